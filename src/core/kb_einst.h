// The settings dialog "Einstellungen" over the till's settings record (KVARDAT), with its four
// pages "Einstellungen-1", "Einstellungen-2", "Hardware - Einstellungen" and "Kopf-/Fußzeilen".
//
// The hardware page also holds the card terminal's password (setting devices/terminal_password
// of the settings file, vdsys::storeSetting): a masked entry, never shown in clear nor logged.
//
// The dialog edits only the fields it shows, and of those only the ones the user changed: when
// it closes (OK, Escape, the window's close button) it re-reads the record, writes the changed
// fields and posts, so every other field (the receipt number, the walk-in invoice number, the
// posting marker, the currency settings, ...) keeps its bytes. Values are checked first (till
// identification, numeric ranges, see kb_einst_regeln.h); a refused value is named in a box, its
// page and entry get the focus and the dialog stays open with everything typed so far.
//
// While the goods-group choice is filled the code list VARIABLE (dmKasse()->VariTable) is
// filtered to the goods groups (type 9); the filter is removed when the dialog closes.
//
// Runs on the user-interface thread; requires the data module (dmKasse()).
#pragma once

#include "core/kb_kvardat.h"
#include "core/start_parameters.h"

#include <QDialog>
#include <QString>
#include <vector>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QTabWidget;

namespace core {

class Tfokbeinst : public QDialog {
    Q_OBJECT
public:
    explicit Tfokbeinst(QWidget* parent = nullptr);
    ~Tfokbeinst() override;

    // Showing: position left 10, top 50, texts translated. Activation: opens KVARDAT when it
    // is closed (false when that fails: the opener has told the user), appends the record
    // when the table has none, sets the main window's menu flag and clears its combo flag,
    // and loads every entry from the record. Run by EinstellungenZeigen before the dialog runs.
    bool Aktivieren();

    // Checks and writes the changed entries. false when a value was refused or the record
    // could not be written (a box says why; nothing typed is lost).
    bool Speichern();

    // Fills the goods-group choice from VARIABLE, filtered to type 9.
    void GruppenLaden();
    // Removes the goods-group filter from VARIABLE (nothing when it is not set).
    void GruppenFilterEntfernen();

    QTabWidget* Seiten() const { return seiten_; }

    // Closing: the changed values are stored first; a refusal keeps the dialog open.
    void done(int r) override;

protected:
    bool eventFilter(QObject* obj, QEvent* e) override;

private:
    enum class Art { Haken, Zeile, Zahl, ZahlWahl, Code, Gruppe, Wahl };
    struct Bindung {
        KvFeld feld;
        QWidget* w;
        Art art;
        QString bezeichnung; // names the entry in messages
        QString geladen; // the value as loaded, in the form Wert() gives
    };
    std::vector<Bindung> bindungen_;
    QTabWidget* seiten_ = nullptr;
    QLineEdit* belegNr_ = nullptr;
    QComboBox* gruppe_ = nullptr;
    QButtonGroup* suchfeld_ = nullptr;
    // The card terminal's password: a setting of the installation's settings file, not of
    // KVARDAT; shown masked only, written only when changed and valid.
    QLineEdit* terminalPasswort_ = nullptr;
    QString passwortGeladen_;
    bool filterGesetzt_ = false;

    // Building the pages (kb_einst_seiten.cpp).
    QWidget* SeiteEinstellungen1();
    QWidget* SeiteEinstellungen2();
    QWidget* SeiteHardware();
    QWidget* SeiteKopfFuss();
    QWidget* Haken(KvFeld feld, const QString& text);
    QLineEdit* Zeile(KvFeld feld, const QString& bezeichnung);
    QLineEdit* ZahlZeile(KvFeld feld, const QString& bezeichnung);
    QComboBox* ZahlWahl(KvFeld feld, const QString& bezeichnung, const QStringList& werte);
    QComboBox* CodeWahl(KvFeld feld, const QString& bezeichnung, const QStringList& eintraege);

    void Binde(KvFeld feld, QWidget* w, Art art, const QString& bezeichnung);
    void Laden(Bindung& b, const Kvardat& satz);
    QString Wert(const Bindung& b) const;
    void ZeigeFehler(QWidget* w, const QString& text);
    void Skalieren();
};

// The main menu's "Einstellungen": refused while the till screen is open (the main window's
// KasseOffen box); otherwise the one settings dialog (a child of the main window, made on
// first use) is activated and run modally through vdsys::messages().runDialog(…, "fokbeinst").
void EinstellungenZeigen();

// The text of the box "Übergabeparameter": "(1)  " to "(9)  ", "(10) " to "(12) " each followed
// by that command-line parameter, then "(T)  " with the temporary folder and "(C)  " with the
// TSE client id; CR LF after each line.
QString UebergabeparameterText(
    const StartParameters& parameter, const QString& tempPfad, const QString& clientId);
// Shows that box for the main window (fokbhau()): its parameters, VAR_TEMPPFAD and VAR_CL.
void bergabeparameter1Click();

} // namespace core
