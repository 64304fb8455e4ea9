// The transfer of a till's day to financial accounting: double-entry booking records derived
// from the bound journal (the temporary table "Fibu"), written into the accounting product's
// cash book kb<year>.dbf (which is then recalculated) or into Ordavia's accounting file
// (fakdatfi.dbf; FDFI<year>.DBF in installation variant 64).
//
// Exactly once: a journal record that was transferred carries the transfer date in FIBUDAT,
// and a record that carries it is not transferred again (neither by a second transfer on the
// same day nor by the closing after the checklist's transfer). A transfer keeps its progress
// in fibu.lauf in the till's local folder (doc/fibulauf_format.md): the bookings, the target
// file with its record count before the first write, and the journal records to stamp. A
// transfer cut by a crash or a power loss is finished from that record by the next transfer,
// before anything new is derived: the bookings not yet in the target are appended, the stamps
// set, the cash book recalculated. A transfer appends under the target's append lock, so several
// tills may transfer into one target; an interrupted one finds its written bookings by their
// contents (the accounting product is not expected to change them meanwhile).
//
// Amounts are summed in whole cents; a line's amount is the journal's line amount
// (till::Preisfindung::PosPreisZeile less the receipt discount, the one rule of the closing and
// the reports).
//
// User-interface thread only.
#pragma once

#include <QDate>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace till {
class KasUmfeld;
}

namespace closing {

// One booking record of "Fibu".
struct FibuBuchung {
    QString filiale, kassnr;
    QString butext; // booking text
    double konto = 0; // counter account, 0 when none was found
    QString kdnr; // customer of an invoice or delivery note
    std::int64_t rnr = 0; // invoice number of an invoice or delivery note, else 0
    double betrag = 0;
    QString shkz; // "S": the counter account is debited, "H": credited; empty for invoices
    QString skzrhv; // tax key
    QDate datum;
    QString rhvfibu; // "J" for invoices, discounts, delivery notes, turnover and differences

    bool operator==(const FibuBuchung&) const = default;
};

// Where a transfer writes.
enum class FibuZiel {
    Kassenbuch, // kb<year>.dbf of the accounting folder, recalculated afterwards
    Fibudatei, // fakdatfi.dbf, or FDFI<year>.DBF in variant 64
};

// What the transfer works with.
struct FibuUmfeld {
    // The data module (tabVardat, KVARDAT, open; the day's journal bound), the run-time state
    // (paths, till number, report selector) and the clock. Must outlive the transfer; a
    // transfer without data module or state does nothing (false).
    const till::KasUmfeld& welt;
    // Progress of the writing (0..anzahl); may be empty.
    std::function<void(int position, int anzahl)> fortschritt;
    // The cash account of this transfer in place of KVARDAT kaskonto (the branch closing's
    // mandant account), which stays as it is. Kept in the progress record, so that a transfer
    // finished after an interruption books with the same account.
    std::optional<double> kasKonto;
    // The transfer's test hook: called with the number of target records written so far before
    // each further one and before the stamps (n = the number of bookings); a test ends the
    // process there to stand for a crash. Empty in the program.
    std::function<void(int n)> haken;
};

// The booking records of the records of the bound journal that carry no transfer date, in the
// order the accounting expects them (invoices, delivery notes, turnover per VAT code, payouts,
// withdrawals, deposits, differences). stempelPos / stempelGeld receive the record numbers of
// the POS_ and GELDEA_ records the bookings came from (to be stamped once they are written).
// FKONTEN, the revenue groups and the settings are read; nothing is written. Engine errors are
// passed on.
std::vector<FibuBuchung> FibuWerte(
    const FibuUmfeld& u, std::vector<std::uint32_t>* stempelPos, std::vector<std::uint32_t>* stempelGeld);

// The cash book's debit and credit accounts of a booking: invoice bookings (rnr != 0) debit
// konto (else the till's cash account) and credit the customer's account kundenKonto; other
// bookings debit konto for "S" and the cash account otherwise.
struct SollHaben {
    double soll = 0, haben = 0;
};
SollHaben KontenVon(const FibuBuchung& b, double kaskonto, double kundenKonto);

// Recalculates the cash book <ordner>kb<jahr>.dbf in index order: the running cash balance
// `best`, the cash-book receipt numbers `beleg` (with vardat.dbf kassbeleg "J") and the VAT
// parts `vbetrag` / `mwbetrag` from variable.dbf of the accounting folder. The walk holds the
// cash book's append lock (waiting while another till holds it), so that two tills never
// recalculate at once. Engine errors are passed on.
void Rechnen(int jahr, const QString& ordner);

// The cash book's file name and index tag of a year: "kb2024.dbf", "kb2024".
QString KassenbuchDatei(int jahr);
QString KassenbuchTag(int jahr);

// The transfers as the checklist and the closing run them. Each first finishes a transfer an
// interruption left (fibu.lauf), then transfers what is new, then binds the current day's
// journal again. True when the transfer ran (also when there was nothing new to transfer);
// false after a message (no accounting folder, no cash book, the central till's tables held
// elsewhere, an engine error). fragen: ask "Fortfahren?" first (the checklist; not for a
// branch). ordner: the folder of the cash book (a branch's, KassenbuchOrdnerFiliale); empty:
// the accounting folder of the settings (fibupfad).
bool UebergabeKassenbuch(const FibuUmfeld& u, bool fragen, const QString& ordner = {});
// Nothing happens (true) unless the accounting folder holds fakdatfi.dbf and the cash account
// is set.
bool UebergabeFibudatei(const FibuUmfeld& u);

// <lokal>/fibu.lauf.
QString FibuLaufPfad(const QString& lokal);

} // namespace closing
