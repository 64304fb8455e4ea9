// Shared inside the printing unit (kas_druck*.cpp): the settings a document is printed with
// and the state the printing keeps between calls. Not for other units.
#pragma once

#include "till/druck/kas_druck.h"
#include "till/regeln/kas_belegzustand.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <array>

namespace core {
class TdmKasse;
}

namespace till {

struct BonDruck::Einstellungen {
    // KVARDAT
    QString druckoncl, drutyp, disptyp, drublf;
    int druspalten = 0, drublfanz = 0, drulfanz = 0;
    bool im300 = false;
    std::array<QString, 7> koz;
    std::array<QString, 3> fuz;
    QString grabtext, wkz1, filiale, bankname, blz, kto;
    QString bartext, schecktext, kartetext, guttext;
    double belegnr = 0, inprogress = 0;
    // VARDAT
    int version = 0;
    int mnkomma = 3;

    // Taken from the fields above by Lesen, once: a report asks them at each of its lines.
    bool cModus = false, lModus = false;
    QString filialeGross; // filiale upper-cased

    // "C" mode: druckoncl exactly "C".
    bool CModus() const { return cModus; }
    // "L" mode: druckoncl "L" in any case.
    bool LModus() const { return lModus; }
    // Printer and display share the printer's line.
    bool Kombi() const { return im300; }

    static Einstellungen Lesen(core::TdmKasse* dm);
};

struct BonDruck::Zustand {
    Einstellungen e;
    bool geladen = false;
    // The receipt state without till screen.
    BelegZustand beleg;
    // PrintData's byte buffer, kept from line to line (a report prints a million of them).
    QByteArray zeile;
    // The document being printed: a failure was shown; the QR text of its TSE block.
    bool fehler = false;
    QString qr;
    // A report printed line by line: a line was meant for the receipt printer (output target
    // normal with drucker), and a line reached it.
    bool zumDrucker = false, amDrucker = false;
    // The code being printed ("NDNDRUCK" marks a reprint).
    QString code;
    // A storno's preview ("BONSTORNO_VORSCHAU"): printed as "BONSTORNO", but no form number is
    // drawn for it.
    bool vorschau = false;
};

// Receipt kinds with their form numbers.
inline constexpr int kKassArtRechnung = 1;
inline constexpr int kKassArtLieferschein = 3;
inline constexpr int kKassArtLKRechnung = 999;

// The text of a code-list row of VARIABLE (type below 103) whose text key is kzc (blanks and
// case ignored), field BEZEICH trimmed; found tells whether the row exists. Opens nothing: a
// closed table gives nothing. The table's tag, scope and position are kept.
QString CodeListenText(xb::Table& variable, int typ, const QString& kzc, bool* found = nullptr);
// The rate of a VAT code in per cent (WERT1 of the revenue-group row, type 6, of the code
// mapped for the reduction period of 2020 on datum); 0 when unknown.
double MwstSatz(xb::Table& variable, const QString& code, const QDate& datum);

} // namespace till
