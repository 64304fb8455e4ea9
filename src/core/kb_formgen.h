// The template designer "Formulargenerator": opens a report template of the till's local
// folder (Kassenbon.rtm first; BonStorno.rtm, Finanzbericht.rtm and any other .rtm there),
// edits its page, font and bands with their elements over the data that printing fills (the
// line table's field TEXT, the parameter tse_qr, the page numbers), previews it with sample
// lines, and saves it.
//
// Saving never leaves a template the report layer cannot read: the template is written as
// text (rpt::writeTemplate), parsed, written beside the file as "<name>.neu", read back from
// there, and only then the old file is kept as "<name>.bak" and the new one renamed over it.
// Anything that fails is reported in a box and the old file stays as it was. A template that
// cannot be read is refused with the parser's message when it is opened; the designer then
// starts a new one under that name.
//
// A modal dialog, created for each use (FormularGeneratorZeigen) and freed afterwards; when it
// is freed kasse.dbf is closed through the table opener. User-interface thread only; reads
// fokbhau() and dmKasse().
#pragma once

#include "report/report_template.h"

#include <QDialog>
#include <QString>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace core {

class TfoFormGen : public QDialog {
    Q_OBJECT
public:
    // The templates of ordner (the local folder, with trailing separator).
    explicit TfoFormGen(const QString& ordner, QWidget* parent = nullptr);
    ~TfoFormGen() override;

    // Name the dialog is run under (vdsys::messages().runDialog).
    static constexpr char kDialogName[] = "Formulargenerator";

    // The template file being edited.
    QString Datei() const;
    // Opens the template file name of the folder; a file that cannot be read is refused with
    // a box and a new template of that name is begun. Asks first about unsaved changes.
    void Oeffnen(const QString& name);
    // The template as the designer holds it; nullopt with the reason when a text of it is no
    // valid text (an unbalanced brace).
    std::optional<rpt::Template> Vorlage(QString* fehler) const;
    // Saves as described above; true when the new file is in place.
    bool Speichern();
    // The preview with sample lines (through the report layer's preview dialog).
    bool Vorschau();
    bool Geaendert() const { return geaendert_; }

    // ---- editing (what the controls do)
    // Element kinds as the kind box lists them: Text, Feld, QR-Code, Linie, Abstand.
    void ElementEinfuegen(rpt::BandKind band, rpt::ElementKind art, const QString& wert);
    void ElementLoeschen();
    void ElementVerschieben(int richtung);
    // Selects element n of band (tree).
    void WaehleElement(rpt::BandKind band, int n);

    // ---- controls (object names as given)
    QComboBox* cbVorlage = nullptr;
    QTreeWidget* trBaender = nullptr;
    QComboBox* cbArt = nullptr;
    QLineEdit* edWert = nullptr;
    QComboBox* cbAusrichtung = nullptr;
    QDoubleSpinBox* sbGroesse = nullptr;
    QListWidget* lwDaten = nullptr;
    QDoubleSpinBox *sbBreite = nullptr, *sbHoehe = nullptr, *sbLinks = nullptr, *sbOben = nullptr,
                   *sbRechts = nullptr, *sbUnten = nullptr, *sbSchrift = nullptr;
    QLineEdit* edSchriftart = nullptr;
    QLabel* laQuelle = nullptr;
    QPushButton *btEinfuegen = nullptr, *btLoeschen = nullptr, *btHoch = nullptr, *btRunter = nullptr,
                *btVorschau = nullptr, *btSpeichern = nullptr, *btSchliessen = nullptr;

    // Closing: asks about unsaved changes first (Yes saves, No discards).
    void reject() override;

private:
    QString ordner_;
    QString name_;
    std::optional<rpt::TextPattern> quelle_;
    int ueberschriften_ = 0; // the detail band's headings=N, kept as the template had it
    bool geaendert_ = false;
    bool laedt_ = false;

    void Aufbauen();
    void Laden(const rpt::Template& t);
    QTreeWidgetItem* BandItem(rpt::BandKind band) const;
    QTreeWidgetItem* ElementItem() const;
    void ElementAnzeigen();
    void ElementUebernehmen();
    void DatenEinfuegen(const QString& eintrag);
    void Geaendert(bool ja);
    bool AenderungenKlaeren();
};

// "Formulare/Berichte": refused while the till is open; otherwise the designer over the local
// folder, run modally; kasse.dbf is closed afterwards.
void FormularGeneratorZeigen();

// The sample lines the preview fills the line table with.
QStringList FormularMusterZeilen();

} // namespace core
