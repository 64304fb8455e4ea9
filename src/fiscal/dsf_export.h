// The DSFinV-K export of a period: the removal of superseded duplicate closings at the
// service, the export triggered and polled, and its archive stored as a file.
//
// The rules (dates, windows, the list query, the duplicates) are plain functions; DsfExport
// runs them against the client and shows its boxes through vdsys::messages(). The window
// TExportDSfinVK (kb_export_dsfinvk.h) hands it the texts of its fields and shows its
// progress.
//
// Files:
// - side files of the duplicate removal in the temporary folder (a folder of this user's own):
//   "listkassab.csv" (the closings of a window, grouped by closing number) and "delkassab.csv"
//   (the closing ids to delete), both deleted after each window, and "dupkassab<from>-<to>.csv"
//   (closing ids listed twice under one number; kept);
// - the permanent log "delkassab.log" in the closings folder (DSFV_AB below the till's archive
//   folder): a line before each deletion and a line with its outcome (doc/dsfinvk_export.md);
//   a deletion whose line cannot be written is not sent;
// - the archive "DSfinV-K <export id>.tar" in the target folder, written beside its final name
//   and renamed into place only when it is complete and on the disk.
//
// User-interface thread only. The secret never reaches a box, a file or a log.
#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace fiscal {

class Tksv;

// Caption of the dialog, and the captions of its boxes.
extern const QString kExportTitel; // "DSfinV-K Export"
extern const QString kExportBoxTitel; // "Kasse"
extern const QString kExportFehlerTitel; // "FEHLER"
// The file of the permanent log of deleted closings, "delkassab.log".
extern const QString kLoeschProtokoll;

// A day typed as dd.mm.yyyy (blanks and the mask's "_" ignored, one or two digits for day and
// month). Invalid when the text is no date.
QDate LiesExportDatum(const QString& cText);

// One window of the duplicate removal.
struct ExportFenster {
    QDate von, bis;
    bool operator==(const ExportFenster&) const = default;
};
// The windows over the period [von, bis]: two months each, the first beginning at von, each
// next one a month later, the last ending at bis (a period of up to two months is one window).
// Empty when von is after bis or a date is invalid.
QList<ExportFenster> ExportFensterListe(const QDate& von, const QDate& bis);

// The query of the list of a window's completed closings of a client ("?client_id=..."),
// values percent-encoded: the creation time from the day before the window to the day after it
// (seconds, DsfSekunden), ordered by creation time ascending, the business dates of the window.
QString AbschlussAbfrage(const QString& cClientId, const ExportFenster& f);

// One closing of the list.
struct ListenAbschluss {
    QString cNummer; // cash_point_closing_export_id
    QString cClosingId; // closing_id
    qint64 nErstellt = 0; // time_creation
    QString cZustand; // state
};
// The closings of a list answer: its array "data", or the answer itself when it is an array.
// False, with a German text in *cFehler, when the answer is no JSON or holds no such list, or
// a closing lacks its closing_id or number.
bool LiesAbschlussListe(const QString& cAntwort, QList<ListenAbschluss>* liste, QString* cFehler);

// What the duplicate removal does with a window's closings. The closings are sorted by
// creation time (stable: the list's order among equal times), then grouped by closing number
// (a number in every group only once, in the order of its first closing). In a group the
// latest closing stays; every earlier one with another closing id is to be deleted; a closing
// id met again in its group is a duplicate listing and is not deleted.
struct DublettenPlan {
    struct Loeschung {
        QString cNummer, cClosingId, cBehalten; // the closing, and the one that stays
    };
    QList<Loeschung> loeschen;
    QStringList doppelt; // closing ids listed twice under one number
    QList<QList<ListenAbschluss>> gruppen; // the groups, each in creation order
};
DublettenPlan PlaneDubletten(const QList<ListenAbschluss>& liste);

// The name of the archive file of an export: "DSfinV-K <export id>.tar".
QString ExportDateiName(const QString& cExportId);

class DsfExport {
public:
    explicit DsfExport(Tksv& k);

    // Where the side files and the log go (empty: DsfLogOrdner(), and the till's closings
    // folder from the main window).
    QString cTempOrdner;
    QString cAbschlussOrdner;
    // Called at every pass of the poll and between the steps with the progress marks ("*",
    // "*-*", ...); shows them and processes pending window messages. May be empty.
    std::function<void(const QString& cMarken)> fortschritt;
    // True when the cashier cancelled; asked at every pass and during the waits. May be empty.
    std::function<bool()> abgebrochen;
    // The wait between two passes, in slices of this many ms (window messages are processed
    // between the slices through fortschritt's caller; the pass keeps its 2000 ms).
    int nWarteScheibeMs = 100;

    enum class Ergebnis {
        Erstellt, // the archive was written (cDatei)
        Eingabe, // a date or the folder was refused; nothing was sent
        Anmeldung, // the sign-in failed
        KeinExport, // the service gave no export id
        Fehler, // the export reached ERROR
        Download, // the download failed or the file could not be written
        Abgebrochen, // cancelled while waiting
    };

    // The export with these credentials into the folder cOrdner. Checks both dates and the
    // folder before any request, signs in, removes duplicate closings, triggers and polls the
    // export, and stores the archive. Every outcome but Erstellt and Abgebrochen shows its box;
    // Erstellt shows "Die Export-Datei <file> wurde erstellt!".
    Ergebnis Ausfuehren(const QString& cKey, const QString& cSecret, const QString& cClientId,
        const QString& cVon, const QString& cBis, const QString& cOrdner);

    // The duplicate removal over [von, bis] (DeleteDoubleCPC); expects a prior dsfSendAuth.
    // A window whose list cannot be had or read is left untouched. Returns the deleted ids;
    // what could not be checked, deleted or logged is added to hinweise (Ausfuehren shows them
    // in one box before the export is triggered). Stops between windows when cancelled.
    QStringList DeleteDoubleCPC(const QString& cClientId, const QDate& von, const QDate& bis);

    // The written archive (after Erstellt), the export id, and the deleted closing ids.
    QString cDatei;
    QString cExportId;
    QStringList geloescht;
    QStringList hinweise;

private:
    bool Abbruch() const { return abgebrochen && abgebrochen(); }
    void Zeige(const QString& cMarken) const;
    bool Warte(int ms) const; // false when cancelled meanwhile
    bool ProtokollZeile(const QString& cZeile, QString* cFehler) const;
    void FensterBereinigen(const QString& cClientId, const ExportFenster& f);
    QString LogOrdner() const;
    QString AbschlussOrdner() const;

    Tksv& k_;
};

} // namespace fiscal
