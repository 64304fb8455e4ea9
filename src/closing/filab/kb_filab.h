// The branch closing "Kassenabschluss - Filialen": the head office's window that processes the
// day files of branch tills (POS_<mandant>_<yyyymmdd>_<hhmmss>.DBF with their GELDEA_, BESTAND_
// and PROT_ companions) lying in the branch folder, command-line parameter 8. The program
// shows it alone in the mode "FILAB" and ends after it (kb_hau.cpp, abschluss_verdrahtung.cpp).
//
// "Alle Filialen abschliessen" posts each branch day into the Ordavia tables of its mandant
// (turnover and stock, till::BuchUmsatzFiliale) and its cash-book entries into the mandant's
// cash book (TKaAbMenu::Akt2Kb for a branch), then deletes its files (FilialenAbschliessen);
// in installation variant 7 it posts into the installation's own Ordavia tables and moves the
// files into the year's archive of the till number "FILAB" (FilialenUebernehmen), and
// "Artikelexport" copies the article master data into a folder.
//
// Nothing is lost: a day's files are deleted only after its day was posted (and, in variant 7,
// after each copy in the archive was read back equal); a run cut off while it removes a day's
// files finishes that removal at its next start (<POS_ file>.erledigt in the branch folder, see
// FilialenAbschliessen); a day that fails stops the run there
// and keeps its files and those of the days after it; a set with a missing or unreadable table,
// a name of another form and an unknown mandant are skipped with a log line and stay. Without
// the order link in network mode nothing would be posted: the run is refused.
//
// User-interface thread only.
#pragma once

#include "closing/abschluss/abschluss_umfeld.h"
#include "closing/filab/filab_mandanten.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QAction;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace closing {

class TFilAb : public QDialog {
    Q_OBJECT
public:
    // The mandant table is read from the active settings (vdsys::activeConfig()). u: the world
    // the branch closing works in (its test hook among it); it must outlive the window.
    explicit TFilAb(QWidget* parent = nullptr, const AbschlussUmfeld& u = ProgrammAbschlussUmfeld());

    // The upper-cased names of the four day files being processed.
    QString cDbPos, cDbGeld, cDbBest, cDbProt;

    QPushButton* Button1 = nullptr; // "Alle Filialen abschliessen"
    QPushButton* Button2 = nullptr; // "Artikelexport", variant 7 only
    QLabel* labInfo = nullptr; // the branch day being processed
    QListWidget* lbInfo = nullptr; // the processing log
    QProgressBar* pb = nullptr; // files
    QProgressBar* PBar = nullptr; // lines of the day being posted
    QAction* bergabeparameterTEST1 = nullptr; // context menu "Übergabeparameter TEST"

    // The mandant table (MandantenLesen) and the rows it refused.
    std::vector<FilAbMandant> mandanten;
    QStringList mandantenFehler;

    // Ordavia's data folder of a mandant: parameter 3 + its Ordavia folder + "daten/"; empty
    // when the mandant is not in the table.
    QString GibAufMandVz(const QString& cMandName) const;
    // The mandant's cash-book folder + "/"; empty when not in the table.
    QString GibKbMandVz(const QString& cMandName) const;
    // The mandant's cash account becomes the one of this day's cash-book transfer (nKasKonto);
    // KVARDAT kaskonto is not changed, so that no interruption can leave it changed.
    void SetzKasKonto(const QString& cMandName);
    // The cash account of the branch day being transferred; none before the first day.
    std::optional<double> nKasKonto;

    void FilialenAbschliessen();
    void FilialenUebernehmen();

    void Button1Click();
    void Button2Click();
    void bergabeparameterTEST1Click();

    // The command-line parameter n of the program (by default the main window's); tests give
    // their own.
    std::function<QString(int n)> Parameter;

    // The step that other parts carry out (tests replace it): the cash-book transfer of the
    // bound branch day into the folder (by default KaAbMenu().Akt2Kb(true, ordner)); false
    // when it failed (the run stops at that day).
    std::function<bool(const QString& ordner)> Kassenbuch;

    // The world's test hook (AbschlussUmfeld::Punkt) is called at the branch closing's write
    // points with "<POS_ file>: " and the point: "archiviert" (the day's copy in the archive),
    // "gebucht" (turnover and stock), "Kassenbuch" (its bookings), "erledigt" (the removal
    // record written) and "entfernt <file>" after each file removed.
    const AbschlussUmfeld& Umfeld() const { return u_; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    struct Lauf;
    void Log(const QString& text);
    const AbschlussUmfeld& u_;
    bool gezeigt_ = false;
};

// The window of the mode "FILAB", shown modally (one per program run), in the world u.
void FilAbZeigen(const AbschlussUmfeld& u = ProgrammAbschlussUmfeld());

} // namespace closing
