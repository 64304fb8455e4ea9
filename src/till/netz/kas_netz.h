// Several tills on one network folder: the start-up's three network routines.
//
//   Lokal2Netz           the journal a till wrote while it worked without the network
//                        (<local>/<till>/aktuell/POS_<till>_LOKAL.dbf and its companions GELDEA_,
//                        PROT_, BESTAND_ and EBELEGE.DBF) is posted into the till's network
//                        journal, with the stock and turnover of its receipts into Ordavia;
//   UpdateNetz           the local copies of Ordavia's tables (with the order link) and of
//                        KVARIABLE are refreshed when the source is newer (CheckFDate);
//   ZentralkasseSammeln  the central till ("ZENTRAL") gathers the day journals of the tills
//                        1..n into its own journal and moves their day files into their
//                        archive folders; refused while its journal holds a day not closed.
//
// Every one of them can be interrupted (a crash, a power cut, "Abbrechen") and run again
// without writing anything twice or losing anything:
//   - the offline transfer appends per receipt (number, date, time) only the records that the
//     network journal does not hold yet, books stock and turnover through Ordavia's postings,
//     whose marks make each write happen once, and deletes the offline files (with .nsx and
//     .smt) only when every record is in the network journal;
//   - a master-data copy is written beside, checked, and renamed into place (the old copy stays
//     on failure, a line in UpdateNetz.log says why); a till with the old table open keeps it;
//   - the gathering holds every till's tables exclusively from the check until the files are
//     moved, records each step in sammeln.lauf of the central folder before it makes it
//     (doc/architecture.md, "sammeln.lauf"), gathers every day a till's folder holds and the till's
//     slips, copies the day files into the archive and checks them before it removes them
//     (each day's POS_ first), and finishes what an interruption left before anything else;
//     a start that finished such a gathering says nothing more, as a gathering not cut off;
//   - a day's tables (the central day, a till's network day) are made beside their folder and
//     moved in whole (TagBereitstellen);
//   - every file these runs write, rename or remove goes through the table engine's file
//     seam and is synced, so that a power cut leaves them as the disk holds them.
//
// In the central journal the receipts of till i carry the number i * 100000000 + their own
// number (BELEGNR of POS_, GELDEA_, PROT_ and EBELEGE, SBELEGNR of POS_), so that receipts of
// different tills stay apart there and in the central closing.
//
// User-interface thread only; the data module and the main window's state are given.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

namespace core {
class TdmKasse;
class Tfokbhau;
struct Laufzeitzustand;
} // namespace core

namespace till {

// The number a receipt of till index kasse gets in the central journal.
inline constexpr double kZentralFaktor = 100000000.0;
double ZentralBelegNr(int kasse, double belegNr);

// ---- master-data copies

// True when zielOrdner/zielDatei is missing or its file date is earlier than
// quellOrdner/quellDatei's (names without regard to case).
bool CheckFDate(const QString& quellOrdner, const QString& zielOrdner, const QString& zielDatei,
    const QString& quellDatei);
// The table's .dbf, .nsx and .smt from quelle into ziel: when nurWennNeuer, only when
// CheckFDate says so for the .dbf. Each file is copied beside its target and checked, the
// copied table's header and size checked, then all are renamed into place. The source is
// read under its header lock when it can be opened, so that no till writes it meanwhile.
// false (old files kept) after a failure; fehler gets its text.
bool TabelleKopieren(const QString& quelle, const QString& ziel, const QString& tabelle, bool nurWennNeuer,
    QString* fehler = nullptr);
// CheckAndCopyAll and CopyAll: failures are written to UpdateNetz.log in the local folder of
// the main window's state (logOrdner), never shown.
bool CheckAndCopyAll(
    const QString& quelle, const QString& ziel, const QString& tabelle, const QString& logOrdner);
bool CopyAll(const QString& quelle, const QString& ziel, const QString& tabelle, const QString& logOrdner);

// With order link and network: Ordavia's artikel, artpreis, lager, variable, vardat, kunden,
// artbc, artkalk, arstaff, araktion into the local folder; always kvariable from the network
// folder.
void UpdateNetz(const core::Laufzeitzustand& hau);

// ---- a day's tables

// Makes sure that the current-day folder ordner (".../aktuell/") holds a whole day. First a day
// whose making an interruption cut off is finished: made whole beside the folder (in
// "aktuell.neu", marked complete there), it is moved in, or, when it was not complete, its
// remains are removed (the empty folder stays). Then, with anlegen and no POS_ file in ordner, the day's
// POS_, GELDEA_, BESTAND_ and PROT_ of till kassnr (named by the clock's stamp) and EBELEGE.DBF when missing
// are made there and moved in, the companions first and POS_ last, so that the day's POS_ is
// never seen without them and no table is ever seen half made. Every step through the file
// seam and durable. false (fehler set) when a file operation fails.
bool TagBereitstellen(core::TdmKasse& dm, const QString& ordner, const QString& kassnr, bool anlegen,
    QString* fehler = nullptr);

// ---- offline journal

// The offline journal's folder of the till kassnr: <local><kassnr>/aktuell/.
QString OfflineOrdner(const core::Laufzeitzustand& hau, const QString& kassnr);

// Posts the offline journal into the till's network journal (see above): every day of the
// offline folder of the number the till works under (KassenNummer, the number its offline
// journal was written under), the offline day POS_<till>_LOKAL and a day that a closing without
// the network began (POS_<till>_<stamp>) alike; a day without its GELDEA_ stays unposted.
// Returns true when there was nothing to do or all of it is done; false after a message (the
// offline files stay). The journal components of dm are closed afterwards.
bool Lokal2Netz(core::TdmKasse& dm, core::Laufzeitzustand& hau);

// ---- central till

// The gathering of the tills 1..anzahl (see above). ohneDaten: the login's box "Zentralkasse
// ohne Daten sammeln". Returns false when it was given up ("Abbrechen": the program is asked to
// end) or failed after a message; VAR_KASSNR is "ZENTRAL" afterwards in every case.
// fortschritt (may be empty) gets (records copied, records) of each till's POS_ table as it is
// gathered, and (-1, -1) when the gathering is over.
bool ZentralkasseSammeln(core::TdmKasse& dm, core::Laufzeitzustand& hau, int anzahl, bool ohneDaten,
    const std::function<void(int position, int anzahl)>& fortschritt = {});

// Fills the main window's network steps.
void VerdrahteNetz(core::Tfokbhau& hau);

} // namespace till
