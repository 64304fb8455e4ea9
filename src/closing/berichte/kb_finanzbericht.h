// The financial report of a day or an archived period: the lines it prints, computed from the
// journal alone.
//
// FinanzDaten holds what the report reads (the POS_ lines, the GELDEA_ records, the balances
// of BESTAND_); FinanzberichtZeilen turns them into the report's lines from the empty line
// after the receipt header to the last line of "Endbestände". The header itself (the till's
// header texts, with the logo command) and the end of the document are the printer's
// (kb_bericht_rahmen.h). Every amount is summed in whole cents, each line amount rounded first.
//
// Lines are laid out for the width W of the receipt printer; a line wider than W gives way
// without losing a digit (drucktext::Passend), and an amount is never written in exponent
// form nor cut.
//
// Plain functions over values; no table, no window. Thread-neutral.
#pragma once

#include "closing/abschluss/abschluss_tag.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace core {
class TdmKasse;
}

namespace closing {

struct FinanzDaten {
    std::vector<TagZeile> zeilen; // POS_ in table order
    std::vector<TagGeld> geld; // GELDEA_ in table order
    Cent abBar = 0, abScheck = 0, abKredit = 0; // BESTAND_ opening balances
    Cent sbBar = 0, sbScheck = 0, sbKredit = 0; // BESTAND_ current balances
};

// Reads the day's (or period's) POS_ and GELDEA_ and runs the cash balance rule, so that the
// current balances are those of the money records. Needs tabTag, tabGeld and tabBestand open;
// preise gives the line amounts' price units. Engine errors (xb::XBaseError) are passed on.
FinanzDaten LiesFinanzDaten(core::TdmKasse& dm, till::Preisfindung& preise);

struct FinanzEinstellungen {
    int breite = 40; // W: druspalten (40 when not set)
    QString kassnr; // VAR_KASSNR
    QString filiale; // KVARDAT filiale, trimmed
    QString wkz1; // KVARDAT wkz1, trimmed
    QString gschgru; // KVARDAT gschgru: the goods group of vouchers; empty: no voucher lines
    bool zentkasse = false; // "Umsatz nach Zahlungsarten ausweisen"
    bool gutscheinVerwaltung = false; // VAR_GUTVW
    int version = 0; // VARDAT version (installation variant)
    // The printed names of the tenders (GibZahlArtTexte of "Bar", "Karte", "Scheck").
    QString bar = QStringLiteral("Bar"), karte = QStringLiteral("Karte"), scheck = QStringLiteral("Scheck");
};

struct FinanzKopf {
    double abschlussNr = -1; // the closing number of the report; -1 for a free date range
    QString cStart; // "Bericht-Start: " + date + " um: " + time
    QString cEnde; // "Bericht-Ende : " + date + " um: " + time
    QDateTime jetzt; // "Datum: ... Uhrzeit: ..."
};

// The lines of the report after the receipt header, in print order (see the file comment).
// fortschritt, when given, is called with (position, maximum) as the pass over the lines goes.
QStringList FinanzberichtZeilen(const FinanzDaten& d, const FinanzEinstellungen& e, const FinanzKopf& k,
    const std::function<void(int, int)>& fortschritt = {});

// The financial report of the Dutch installation (variant 72), from its first line (it has no
// receipt header): the same figures with Dutch captions, no report number, amounts in narrower
// columns, the money sections in their own order and no section for the counted difference.
QStringList FinanzberichtNLZeilen(const FinanzDaten& d, const FinanzEinstellungen& e, const FinanzKopf& k,
    const std::function<void(int, int)>& fortschritt = {});

// The value of a voucher line: R(R(vk) x menge - krab x (R(vk) x menge / 100)), R being
// core::RundeBetrag, in cents. The line amounts of the other sums are TagZeile::betrag.
Cent GutscheinWert(const TagZeile& z);

} // namespace closing
