// The archive selection "Selektion der Ablagedaten für den aktuellen Bericht" (TAblageAuswahl):
// shown by the report window for every report of the archive (selectors beginning with
// "Ablage"), it lets the user choose the archived period of the report and merges it into the
// period tables (ablage_auswahl.h), which the report then reads; and its closings grid's
// popup entry "FB CAU" corrects a stored closing (sends it anew to the DSFinV-K service).
//
//  - "Zeitraumbericht drucken": both dates needed; the stored closings that overlap the limits
//    (DSFV_AB, filtered by bound values), or, when none does and the user agrees, the archived
//    days of the archive folder; the period report ("Auswertung über Zeitraum").
//  - "Bericht nachdrucken": shows the matching closings; a double click on one prints the
//    report of that closing ("Bericht-Nr."); a double click on a listed day prints that day.
//  - "FB CAU" (right 13): the access code (setting closing/correction_password) asked once;
//    the closing chosen before the question is the one corrected; its folder and day name
//    must lie below the archive root and have the day-name form, and all four day files must
//    be there (else refused with a box, nothing sent); the service must hold the closing as
//    "COMPLETED" or "DELETED" (else nothing happens); then the closing is rebuilt from the
//    archived day and checked, and only then the old one deleted at the service (unless it
//    is "DELETED" already) and the new one sent ("Korrektur abgeschlossen" or "Fehler").
//
// Whatever happens the journal tables are bound to the current day again when no report is
// to run (an abandoned selection, a correction); after a report the report window does it.
//
// Modal (vdsys::messages().runDialog under kDialogName). User-interface thread only.
#pragma once

#include "closing/ablage/ablage_auswahl.h"
#include "closing/abschluss/abschluss_umfeld.h"

#include <QDialog>
#include <QString>
#include <vector>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTableView;

namespace xb {
class TableModel;
}

namespace closing {

class TBerichtDrucken;

class TAblageAuswahl : public QDialog {
    Q_OBJECT
public:
    static constexpr char kDialogName[] = "Selektion der Ablagedaten für den aktuellen Bericht";

    // berichtAuswahl: the report selector ("AblageWGUms" shows the goods-group range). u: the
    // world the selection and the correction of a stored closing work in; it must outlive the
    // window.
    explicit TAblageAuswahl(const QString& berichtAuswahl, QWidget* parent = nullptr,
        const AbschlussUmfeld& u = ProgrammAbschlussUmfeld());
    ~TAblageAuswahl() override;

    double nBerichtAbschlNr = -1; // closing number of the report; -1: a period
    QString cBerichtVersion = QStringLiteral("N"); // "N" closings, "A" archived days
    bool lStart = false; // the report is to run after the dialog

    QLineEdit *edDatVon = nullptr, *edDatBis = nullptr, *edZeitVon = nullptr, *edZeitBis = nullptr;
    QLineEdit *edBelVon = nullptr, *edBelBis = nullptr, *edGruVon = nullptr, *edGruBis = nullptr;
    QLabel* laVon = nullptr; // "Beleg von:" or "WG von:"
    QPushButton* btStart = nullptr; // "Zeitraumbericht drucken"
    QPushButton* Button1 = nullptr; // "Bericht nachdrucken"
    QGroupBox* GroupBox1 = nullptr;
    QTableView* dbgAuswahl = nullptr; // the closings
    xb::TableModel* modell = nullptr;
    QAction* FBCAU1 = nullptr; // "FB CAU"
    QListWidget* lbAblage = nullptr; // the archived days
    QProgressBar* GBar = nullptr; // days
    QProgressBar* DatPBar = nullptr; // rows
    QLabel* labDatei = nullptr; // the day being merged
    QWidget* tkEingabe = nullptr;

    void btStartClick();
    void Button1Click();
    // On the grid's current closing / the list's current day.
    void dbgAuswahlDblClick();
    void lbAblageDblClick();
    // The correction of the grid's current closing; true when it was sent and accepted.
    bool FBCAU1Click();

    // Chooses the closings (or, asked, the archived days); true when there is something.
    bool FuellAblage();
    void Ausfuehren();
    // Merges the chosen days; true when the period tables are ready.
    bool Start();

    // The limits as read by the last FuellAblage or Start.
    const AblageGrenzen& Grenzen() const { return grenzen_; }
    // The listed days (newest first; list row = index + 1).
    const std::vector<AblageTag>& Tage() const { return tage_; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    bool GrenzenLesen(const QString& titel);
    void Auswahlraster(bool sichtbar);
    void TagesListe(const std::vector<AblageTag>& tage);
    bool AbOeffnen();
    const AbschlussUmfeld& u_;
    QString berichtAuswahl_;
    AblageGrenzen grenzen_;
    std::vector<AblageTag> tage_;
    bool abOffen_ = false;
};

// The values of the selection that started the report running now: the limits and the
// goods-group range ("WG von" / "bis", for the goods-group report over the archive). Emptied
// when a selection begins; meaningful only while an "Ablage" report runs.
struct AblageWerte {
    AblageGrenzen grenzen;
    QString gruVon, gruBis;
};
const AblageWerte& LetzteAblageWerte();

// The hook of the report window (SetzAblageAuswahl): shows the dialog; true when the period
// tables are built and the report is to run (the window's cDruAbl, nBerichtAbschlNr and
// cBerichtVersion are set); otherwise the current day is bound again.
bool AblageAuswahlZeigen(TBerichtDrucken& w);

// Installs the hook and the sell-off list's routine. Called once at start.
void VerdrahteAblageAuswahl();

} // namespace closing
