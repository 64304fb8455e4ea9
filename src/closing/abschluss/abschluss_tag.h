// One journal day as the cash point closing reads it: the TSE transactions of PROT_, the
// receipt lines of POS_ and the money records of GELDEA_ with every amount in whole cents,
// the opening and current balances of BESTAND_, and the sums per kind and tender of the
// money records.
//
// LiesAbschlussTag reads the day once (one pass over each table); the texts of the closing
// are then built from this model alone (abschluss_text.h), so a 2,000-receipt day costs one
// read of its tables.
//
// User-interface thread only.
#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTime>
#include <cstdint>
#include <map>
#include <vector>

namespace core {
class TdmKasse;
}
namespace till {
class Preisfindung;
}
namespace xb {
class Table;
}

namespace closing {

using Cent = std::int64_t;

// A PROT_ record: one TSE transaction of a receipt number.
struct TagProt {
    std::int64_t belegNr = 0;
    QString proctype; // "FINISHED", "ERROR", "ACTIVE", ... (trimmed)
    QString procdata; // memo
    QString tsetrid; // trimmed
    QString stzeit, endzeit; // seconds since 1970 as stored (trimmed)
    QDate datum;
    QString zeit; // trimmed
    QTime uhrzeit; // zeit through core::JournalZeit ("hh:mm" or "hh:mm:ss"; invalid: none)
    // The TSS's number of the transaction: the fifth field of the QR data (QR memo) that the
    // service's answer gave; 0 when the record holds none.
    std::int64_t txNummer = 0;
};

// A POS_ line.
struct TagZeile {
    std::int64_t belegNr = 0, sBelegNr = 0;
    QString art, gru, isbn, bez, persnr, kdnr, ahzlfdnr; // trimmed
    QString mwst, lagbes, rabart; // VAT code, stock flag, discount kind (trimmed)
    double menge = 0, vk = 0, basvk = 0, krab = 0, grab = 0, mwstsatz = 0, pp = 0;
    std::int64_t rechnr = 0, erechnr = 0, lifnr = 0, gutnr = 0;
    QDate dat;
    QString zeit; // trimmed, as stored (the till writes "hh:mm")
    QTime uhrzeit; // zeit through core::JournalZeit ("hh:mm" or "hh:mm:ss"; invalid: none)
    double preiseinheit = 0; // the price unit the amount is divided by (0: per unit)
    Cent zeilenBetrag = 0; // the line amount before the receipt discount, as the line prints it
    Cent betrag = 0; // the line amount (price unit, line and receipt discount), rounded
    // The receipt is the storno receipt of an earlier one.
    bool storno() const { return sBelegNr > 0 && belegNr > sBelegNr; }
};

// A GELDEA_ record.
struct TagGeld {
    std::int64_t belegNr = 0;
    QString art, kennz, grund, persnr, kst, wkz; // trimmed
    Cent betrag = 0;
    QDate dat;
    QString zeit; // trimmed, as stored
    QTime uhrzeit; // zeit through core::JournalZeit (invalid: none)
};

// The sum of the money records of kind art and tender kennz (exact comparison). A record that
// is one half of a transfer between tenders (KST "UMBENT" or "UMBEIN") counts only with
// lAbschluss. art "Umbuchung" gives the net transfer of the tender: the "Einlage" records of
// kennz with KST "UMBEIN" plus its "Entnahme" records with KST "UMBENT". The one rule of these
// sums for the closing and the reports.
Cent KumArtKennz(const std::vector<TagGeld>& geld, const QString& art, const QString& kennz, bool lAbschluss);

struct AbschlussTag {
    std::vector<TagProt> prot; // table order; receipt number 0 (failed sign-ins) left out
    std::vector<TagZeile> zeilen; // table order
    std::vector<TagGeld> geld; // table order
    // Indexes into zeilen and geld per receipt number, in the order of the "beleg" tag.
    QHash<std::int64_t, std::vector<int>> zeilenVon, geldVon;
    Cent abBar = 0, abScheck = 0, abKredit = 0, sbBar = 0, sbScheck = 0, sbKredit = 0;
    QString gschgru; // goods group of vouchers, trimmed and upper-cased
    // Sort names of the customers of invoices paid at the till, by customer number (KDNR).
    QHash<QString, QString> kundenName;
    // Receipts whose PROT_ record had no end time: completed with "Unbekannter Fehler" and
    // the start time as end time (in the table and in this model).
    QList<std::int64_t> ergaenzt;

    // Sum of the money records of kind art and tender kennz (exact comparison), transfers
    // included: KumArtKennz(geld, art, kennz, true).
    Cent KumArtKennz(const QString& art, const QString& kennz) const;
};

// What the reading needs beside the journal tables.
struct TagQuellen {
    core::TdmKasse* dm = nullptr; // tabProt, tabTag, tabGeld, tabBestand open; KundSuch
    till::Preisfindung* preise = nullptr; // the line amount's price unit (article lookup)
    QString gschgru; // KVARDAT GSCHGRU
};

// The lines of POS_ and the money records of GELDEA_ in table order, with the amounts as the
// closing and the reports take them. The tables' tags are kept. Engine errors are passed on.
std::vector<TagZeile> LiesTagZeilen(xb::Table& pos, till::Preisfindung& preise);
std::vector<TagGeld> LiesTagGeld(xb::Table& geld);

// Reads the day. PROT_ records without end time are completed and posted first (the only
// change the closing makes to the day). Runs the cash balance rule, so the current balances
// are those of the money records. Engine errors (xb::XBaseError) are passed on.
AbschlussTag LiesAbschlussTag(const TagQuellen& q);

} // namespace closing
