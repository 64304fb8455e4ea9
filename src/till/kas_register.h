// Creation and binding of the till's own tables: the receipt and temporary tables
// (TempTableErzeugen) and the journal tables of a till and period (KasRegErzeugen).
//
// Plain routines over the data module and the main window's state, so that the till screen,
// the closing, the reports and the accounting transfer call them alike (the till screen
// offers them as its own methods). The current time comes from vdsys::activeClock().
// User-interface thread only.
//
// Failure contract of both: a refused value or folder, a table that cannot be created or
// opened, shows one warning box (through core::Meldung or the table opener) and asks the
// program to end (vdsys::requestProgramEnd); the routine then reports the failure and the
// caller stops before writing anything.
#pragma once

#include "till/kas_tabellen.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace core {
class TdmKasse;
struct Laufzeitzustand;
} // namespace core

namespace xb {
class Table;
}

namespace till {

inline constexpr const char* kMeldungTitel = "Vendaro";
// Shown when the current day's folder holds more than one POS_ file.
inline constexpr const char* kMehrereTagesdateien
    = "Fehler beim öffnen der Tagesdatenbanken. Programm wird abgebrochen. Hotline anrufen!";

// ---- temporary and receipt tables

enum class TempErgebnis {
    Erzeugt, // created anew and open on its component
    UnbekannteListe, // unknown list name: nothing was done
    Fehler, // message shown, program end requested
};

// Recreates the table of the list cListe (see TempListen()) and leaves its component open
// shared, with its tag active where it has one. Old files of the name (.dbf, .nsx, .smt, in
// any case of the name) are deleted first. Folders: hau.VAR_TEMPPFAD (created when missing)
// or, for "Kasse", "Zahlung", "TempAusBestehenderDatei" and "FakTemp", hau.VAR_LOKALPFAD
// (which must exist); an empty folder is refused.
//  - "Kasse": an existing kasse.dbf is first copied over kasslast.dbf; a failed copy is silent.
//  - "Fibu": _fibu.dbf, _fibu.nsx, _fibu2.dbf, _fibu2.nsx are deleted; when _fibu.dbf still
//    exists afterwards the table is created as _fibu2.dbf.
//  - "TempAusBestehenderDatei": TempTable becomes _kopie.dbf with the fields of quelle in its
//    order (quelle is opened for this when closed, and closed again; it may be TempTable).
//  - "FakTemp": Fak1Table and Fak2Table are bound to _fakdat1.dbf / _fakdat2.dbf with the
//    structures of the files they were bound to (Ordavia's FAKDAT1 and FAKDAT2), keeping
//    their tag lists; Fak1Table is left open, Fak2Table closed. The caller binds both back.
// quelle is read only for "TempAusBestehenderDatei".
TempErgebnis TempTableErzeugen(
    core::TdmKasse& dm, const core::Laufzeitzustand& hau, const QString& cListe, xb::Table& quelle);

// ---- journal naming

// yyyymmdd_hhmmss.
QString JournalZeitstempel(const QDateTime& zeit);
// A cAbl that may become part of a file name: 1 to 40 letters, digits, '-' and '_'.
bool GueltigerAblageName(const QString& cAbl);
// The file name of a journal table (POS_, GELDEA_, BESTAND_, PROT_):
//   cAbl empty:  <prefix><kassnr>_<stempel>.dbf, with lZentral <prefix>ZENTRAL_<stempel>.dbf;
//   cAbl given:  with lZentral <prefix>ZENTRAL_<cAbl>.dbf; cAbl beginning with "ZEITRAUM"
//                <prefix><kassnr>_ZEITRAUM.dbf; otherwise <prefix><kassnr>_<cAbl>.dbf.
// kassnr and cAbl are expected checked (GueltigeKassenIdentifikation, GueltigerAblageName).
QString JournalDateiname(
    Journal art, const QString& kassnr, bool lZentral, const QString& cAbl, const QString& stempel);

// The parts of a journal file name as JournalDateiname builds it.
struct JournalName {
    Journal art = Journal::Pos; // Pos, Geld, Bestand or Prot
    QString kassnr; // the till number ("ZENTRAL" for the central till's day), as in the name
    QString stempel; // yyyymmdd_hhmmss, "LOKAL" or "ZEITRAUM" (upper case)
    bool zeitstempel = false; // stempel is a date and time
};
// Reads a journal file name <prefix><kassnr>_<stempel>[.<extension>]: the prefix "POS_",
// "GELDEA_", "BESTAND_" or "PROT_" (any letter case); the stamp taken from the end of the name
// (before the first '.'): yyyymmdd_hhmmss with a valid date and time, or "LOKAL" or "ZEITRAUM"
// (any case); the till number whatever lies between, non-empty (so a till number holding '_'
// stays whole: POS_A_1_20240315_181500.dbf is till "A_1" of 15.03.2024 18:15:00). The
// extension is not looked at. nullopt for any other name. Every reader of journal file names
// goes through this.
std::optional<JournalName> JournalNameLesen(const QString& dateiname);

// The journal folder of a call and its role.
struct JournalOrdner {
    QString pfad; // with trailing '/'; empty on error
    bool ablage = false; // an archive folder (EBELEGE there is always emptied), not a current day
    QString fehler; // German text when the folder cannot be named
};
// cAbl empty: <netz>zentral/aktuell/ (lZentral) or <netz><kassnr>/aktuell/ (current day).
// cAbl given: <netz>zentral/ablage/ (lZentral), <netz><kassnr>/aktuell/ ("LOKAL", current
// day), otherwise hau.VAR_ABLPFAD; in correction mode (lKorr) in all three cases
// hau.VAR_ABLPFAD followed by the year folder hau.VAR_ABLPFADZS. Refused: an empty network
// or archive folder, a year folder that is no plain name.
JournalOrdner GibJournalOrdner(
    const core::Laufzeitzustand& hau, const QString& kassnr, bool lZentral, const QString& cAbl, bool lKorr);

// ---- journal tables

// The number the till works under, for its journal folders and file names wherever they are
// looked for: hau.VAR_KASSNR (parameter 4, or else KVARDAT kassnr, as the start-up fixed it),
// or, while that is empty, the KASSNR of the open settings record (tabVardat). The offline
// journal that a till writes without the network and the transfer that carries it into the
// network journal both ask this routine, so that they look in the same folder. Not checked.
QString KassenNummer(const core::TdmKasse& dm, const core::Laufzeitzustand& hau);

// Binds tabTag, tabGeld, tabBestand, tabProt and tabBelege to the journal of a till and
// period and opens them, creating the tables that are absent. Returns true when all five are
// open; false after the failure contract above, with all five closed.
//
// lZentral: the central till's journal. cAbl: empty for the current day, "LOKAL" for the
// offline journal, "ZEITRAUM..." for a merged period, or the stamp suffix of an archived day.
// lKorr: the closing runs in correction mode (the journal lies in the year folder).
//
// The till number is hau.VAR_KASSNR, or when empty the KASSNR of the open settings record
// (tabVardat, then stored in VAR_KASSNR); it must pass core::GueltigeKassenIdentifikation.
// The network folder, the journal folder and <netz><kassnr>/ablage/DSFV_AB are created.
//
// Which day: for the current day (cAbl empty, and "LOKAL" without network mode) the POS_
// files of the folder decide: none begins a new day named by the clock's stamp (by "LOKAL"
// for a till without network mode), one is the day that goes on, more than one shows
// kMehrereTagesdateien and ends the program. Any other cAbl names its files directly.
// The companions GELDEA_, BESTAND_ and PROT_ carry the POS_ file's name after "POS_" and
// are looked up without regard to case.
//
// What is created: a table only when its file is absent; an existing file is opened as it
// is (never deleted or rebuilt), except that cAbl exactly "ZEITRAUM" rebuilds the four period
// tables. A missing companion is created when POS_ holds no records (or was just created),
// and a missing PROT_ also for an archived day; otherwise the missing file is named in a
// message and the program ends. EBELEGE.DBF is kept in a current-day folder and created
// empty in an archive folder; after opening it is packed (into a new file that replaces the
// old one) when it holds deleted records, and left open shared.
//
// Open modes: BESTAND_ and PROT_ exclusive; POS_ and GELDEA_ exclusive when this call created
// them, otherwise in the mode their component already had.
bool KasRegErzeugen(
    core::TdmKasse& dm, core::Laufzeitzustand& hau, bool lZentral, const QString& cAbl, bool lKorr = false);

} // namespace till
