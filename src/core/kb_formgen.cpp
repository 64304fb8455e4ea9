/*
 * A designer dialog for the print templates (*.rtm) in one folder. The band tree holds one
 * top-level item per band, in rpt::BandKind order, and under each band its elements, whose kind,
 * value, alignment and size are kept in item data roles. Laden fills the tree and the page fields
 * from an rpt::Template, and Vorlage builds one back from them; Speichern and Vorschau both pass
 * that through writeTemplate and parseTemplate before writing or previewing. The flag laedt_ keeps
 * the code's own changes to widgets from counting as edits, and geaendert_ drives the save
 * question in AenderungenKlaeren before another template opens or the dialog closes.
 */
#include "core/kb_formgen.h"

#include "core/kb_bericht.h"
#include "core/kb_dm.h"
#include "core/kb_fenster.h"
#include "core/kb_hau.h"
#include "core/lib2.h"
#include "report/report_writer.h"
#include "system/message_service.h"
#include "xbase/edit_guard.h"
#include "xbase/table.h"

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace core {
namespace {

const char kCaption[] = "Formulargenerator";
// The item data roles of an element item: kind, value, alignment index and size in mm.
constexpr int kArt = Qt::UserRole, kWert = Qt::UserRole + 1, kAusr = Qt::UserRole + 2,
              kGroesse = Qt::UserRole + 3;

// The order must follow rpt::ElementKind, because the index of cbArt is stored and read back as
// the element kind.
const char* const kArten[] = { "Text", "Feld", "QR-Code", "Linie", "Abstand" };
// Indexed by band number, so there must be one title for each band, in rpt::BandKind order.
const char* const kBandTitel[] = { "Seitenkopf", "Titel", "Zeilen", "Zusammenfassung", "Seitenfuß" };

// What printing fills: the entry as listed, and what a double click inserts.
struct Datum {
    const char* eintrag;
    const char* einfuegen;
};
// Entries whose insert text starts with '{' are put in at the cursor by DatenEinfuegen; the others
// replace the element's value and set its kind.
const Datum kDaten[] = {
    { "TEXT: eine gedruckte Zeile des Belegs (Feld der Zeilentabelle)", "TEXT" },
    { "tse_qr: die TSE-Signatur als QR-Code (Parameter des Kassenbons)", "tse_qr" },
    { "{PAGE}: die Seitennummer", "{PAGE}" },
    { "{PAGES}: die Seitenzahl", "{PAGES}" },
};

// Builds the text shown in the tree for an element, e.g. Qr with "tse_qr" and 30 gives "QR-Code:
// tse_qr (30 mm)"; any other kind value gives an empty text.
QString beschreibung(int art, const QString& wert, double groesse)
{
    switch (rpt::ElementKind(art)) {
    case rpt::ElementKind::Text:
        return QStringLiteral("Text: ") + wert;
    case rpt::ElementKind::Field:
        return QStringLiteral("Feld: ") + wert;
    case rpt::ElementKind::Qr:
        return QStringLiteral("QR-Code: %1 (%2 mm)").arg(wert).arg(groesse);
    case rpt::ElementKind::Rule:
        return QStringLiteral("Linie");
    case rpt::ElementKind::Space:
        return QStringLiteral("Abstand %1 mm").arg(groesse);
    }
    return QString();
}

// A millimetre or point field from 0 to bis with two decimals; the German locale makes it show and
// accept a decimal comma.
QDoubleSpinBox* zahlFeld(QWidget* parent, const char* name, double bis)
{
    auto* s = new QDoubleSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(0, bis);
    s->setDecimals(2);
    s->setLocale(QLocale(QLocale::German));
    return s;
}

// Writes text to path and makes it durable; false with the reason.
bool schreibeDatei(const QString& path, const QByteArray& text, QString* fehler)
{
    QFile f(path);
    // The steps run in order: open and truncate, write all bytes, flush Qt's buffer, then fsync to
    // the disk. The first step that fails stops the chain, and the partial file is removed.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size() || !f.flush()
        || ::fsync(f.handle()) != 0) {
        *fehler = f.errorString();
        f.close();
        QFile::remove(path);
        return false;
    }
    f.close();
    return true;
}

} // namespace

// Sample receipt lines for the preview; each becomes one TEXT record of the sample table, and
// empty strings give empty lines.
QStringList FormularMusterZeilen()
{
    return {
        QStringLiteral("            Musterladen"),
        QStringLiteral("       Hauptstraße 1, 12345 Musterstadt"),
        QString(),
        QStringLiteral("1 Bon 4711   Bed.:Muster"),
        QString(),
        QStringLiteral("OB       2,000* 1,99 EUR        3,98 1"),
        QStringLiteral("  Äpfel Elstar"),
        QStringLiteral("GT       1,000* 2,50 EUR        2,50 2"),
        QStringLiteral("  Geschenkpapier"),
        QStringLiteral("                          -------------"),
        QStringLiteral("Pos. 2     Summe      EUR        6,48"),
        QStringLiteral("Bar        EUR          10,00"),
        QStringLiteral("      Bar Zurück EUR          -3,52"),
        QString(),
        QStringLiteral(" MW 1     7% =     0,26 aus       3,98"),
        QStringLiteral(" MW 2    19% =     0,40 aus       2,50"),
        QString(),
        QStringLiteral("       Datum 15.05.2024 10:00:00"),
    };
}

// Lists the templates of the folder, opens the first and then reopens a template whenever another
// name is chosen.
TfoFormGen::TfoFormGen(const QString& ordner, QWidget* parent)
    : QDialog(parent)
    , ordner_(ordner)
{
    setObjectName(QStringLiteral("foFormGen"));
    setWindowTitle(QString::fromLatin1(kCaption));
    Aufbauen();
    // Both spellings of the suffix are asked for; removeDuplicates drops a file that both patterns
    // return.
    QStringList vorlagen = QDir(ordner_).entryList(
        { QStringLiteral("*.rtm"), QStringLiteral("*.RTM") }, QDir::Files, QDir::Name | QDir::IgnoreCase);
    vorlagen.removeDuplicates();
    // Kassenbon.rtm is always offered, even without a file; opening it then starts from the
    // default template.
    if (!vorlagen.contains(QStringLiteral("Kassenbon.rtm")))
        vorlagen.prepend(QStringLiteral("Kassenbon.rtm"));
    // Moves Kassenbon.rtm to the front and BonStorno.rtm after it: [A.rtm, BonStorno.rtm,
    // Kassenbon.rtm] becomes [Kassenbon.rtm, A.rtm, BonStorno.rtm] and then [Kassenbon.rtm,
    // BonStorno.rtm, A.rtm]. With only Kassenbon.rtm left, min(1, 1) appends BonStorno.rtm.
    for (const char* n : { "Kassenbon.rtm", "BonStorno.rtm" })
        if (vorlagen.removeOne(QString::fromLatin1(n)))
            vorlagen.insert(QString::fromLatin1(n) == QLatin1String("Kassenbon.rtm")
                    ? 0
                    : std::min(1, int(vorlagen.size())),
                QString::fromLatin1(n));
    {
        laedt_ = true;
        cbVorlage->addItems(vorlagen);
        laedt_ = false;
    }
    // The list is never empty here, because Kassenbon.rtm was added if missing.
    Oeffnen(vorlagen.front());
    connect(cbVorlage, &QComboBox::currentTextChanged, this, [this](const QString& n) {
        // Oeffnen sets the box text itself under laedt_; the guard keeps that from opening the
        // template a second time.
        if (!laedt_)
            Oeffnen(n);
    });
    // Runs after every widget exists, so all their texts are translated.
    FormUebersetzen(this);
}

TfoFormGen::~TfoFormGen()
{
    if (TdmKasse* dm = dmKasse())
        OeffneTabellen({ &dm->tabKasse }, false);
}

// The folder and the name are joined directly, so ordner_ must end with a separator.
QString TfoFormGen::Datei() const
{
    return ordner_ + name_;
}

void TfoFormGen::Aufbauen()
{
    auto* haupt = new QVBoxLayout(this);
    auto* oben = new QHBoxLayout;
    cbVorlage = new QComboBox(this);
    cbVorlage->setObjectName(QStringLiteral("cbVorlage"));
    oben->addWidget(new QLabel(QStringLiteral("Vorlage:"), this));
    oben->addWidget(cbVorlage, 1);
    laQuelle = new QLabel(this);
    laQuelle->setObjectName(QStringLiteral("laQuelle"));
    oben->addWidget(laQuelle, 2);
    haupt->addLayout(oben);

    auto* mitte = new QHBoxLayout;
    trBaender = new QTreeWidget(this);
    trBaender->setObjectName(QStringLiteral("trBaender"));
    trBaender->setHeaderLabel(QStringLiteral("Bänder und Elemente"));
    trBaender->setMinimumSize(360, 300);
    // Band b is top-level item b, which BandItem relies on; its check box shows whether the band
    // is present.
    for (int b = 0; b < rpt::kBandCount; ++b) {
        auto* item = new QTreeWidgetItem(trBaender, { QString::fromUtf8(kBandTitel[b]) });
        item->setData(0, kArt, b);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        item->setExpanded(true);
    }
    mitte->addWidget(trBaender, 3);

    auto* rechts = new QVBoxLayout;
    auto* element = new QGroupBox(QStringLiteral("Element"), this);
    auto* ef = new QFormLayout(element);
    cbArt = new QComboBox(element);
    cbArt->setObjectName(QStringLiteral("cbArt"));
    for (const char* a : kArten)
        cbArt->addItem(QString::fromLatin1(a));
    edWert = new QLineEdit(element);
    edWert->setObjectName(QStringLiteral("edWert"));
    cbAusrichtung = new QComboBox(element);
    cbAusrichtung->setObjectName(QStringLiteral("cbAusrichtung"));
    cbAusrichtung->addItems(
        { QStringLiteral("links"), QStringLiteral("zentriert"), QStringLiteral("rechts") });
    sbGroesse = zahlFeld(element, "sbGroesse", 5000);
    ef->addRow(QStringLiteral("Art:"), cbArt);
    ef->addRow(QStringLiteral("Inhalt:"), edWert);
    ef->addRow(QStringLiteral("Ausrichtung:"), cbAusrichtung);
    ef->addRow(QStringLiteral("Größe (mm):"), sbGroesse);
    auto* knoepfe = new QHBoxLayout;
    btEinfuegen = new QPushButton(QStringLiteral("Einfügen"), element);
    btEinfuegen->setObjectName(QStringLiteral("btEinfuegen"));
    btLoeschen = new QPushButton(QStringLiteral("Löschen"), element);
    btLoeschen->setObjectName(QStringLiteral("btLoeschen"));
    btHoch = new QPushButton(QStringLiteral("Nach oben"), element);
    btHoch->setObjectName(QStringLiteral("btHoch"));
    btRunter = new QPushButton(QStringLiteral("Nach unten"), element);
    btRunter->setObjectName(QStringLiteral("btRunter"));
    for (QPushButton* b : { btEinfuegen, btLoeschen, btHoch, btRunter })
        knoepfe->addWidget(b);
    ef->addRow(knoepfe);
    rechts->addWidget(element);

    auto* daten = new QGroupBox(QStringLiteral("Daten des Drucks (Doppelklick fügt ein)"), this);
    auto* dl = new QVBoxLayout(daten);
    lwDaten = new QListWidget(daten);
    lwDaten->setObjectName(QStringLiteral("lwDaten"));
    lwDaten->setWordWrap(true);
    for (const Datum& d : kDaten) {
        auto* item = new QListWidgetItem(QString::fromUtf8(d.eintrag), lwDaten);
        item->setData(Qt::UserRole, QString::fromLatin1(d.einfuegen));
        item->setToolTip(item->text());
    }
    dl->addWidget(lwDaten);
    rechts->addWidget(daten);

    auto* seite = new QGroupBox(QStringLiteral("Seite und Schrift"), this);
    auto* sf = new QFormLayout(seite);
    sbBreite = zahlFeld(seite, "sbBreite", 1000);
    sbHoehe = zahlFeld(seite, "sbHoehe", 5000);
    sbLinks = zahlFeld(seite, "sbLinks", 500);
    sbOben = zahlFeld(seite, "sbOben", 500);
    sbRechts = zahlFeld(seite, "sbRechts", 500);
    sbUnten = zahlFeld(seite, "sbUnten", 500);
    edSchriftart = new QLineEdit(seite);
    edSchriftart->setObjectName(QStringLiteral("edSchriftart"));
    sbSchrift = zahlFeld(seite, "sbSchrift", 72);
    sf->addRow(QStringLiteral("Breite (mm):"), sbBreite);
    sf->addRow(QStringLiteral("Höhe (mm, 0 = Rolle):"), sbHoehe);
    sf->addRow(QStringLiteral("Rand links / oben:"), [&] {
        auto* w = new QWidget(seite);
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(sbLinks);
        l->addWidget(sbOben);
        return w;
    }());
    sf->addRow(QStringLiteral("Rand rechts / unten:"), [&] {
        auto* w = new QWidget(seite);
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(sbRechts);
        l->addWidget(sbUnten);
        return w;
    }());
    sf->addRow(QStringLiteral("Schriftart:"), edSchriftart);
    sf->addRow(QStringLiteral("Schriftgröße (pt):"), sbSchrift);
    rechts->addWidget(seite);
    mitte->addLayout(rechts, 2);
    haupt->addLayout(mitte, 1);

    auto* unten = new QHBoxLayout;
    btVorschau = new QPushButton(QStringLiteral("Vorschau"), this);
    btVorschau->setObjectName(QStringLiteral("btVorschau"));
    btSpeichern = new QPushButton(QStringLiteral("Speichern"), this);
    btSpeichern->setObjectName(QStringLiteral("btSpeichern"));
    btSchliessen = new QPushButton(QStringLiteral("Schließen"), this);
    btSchliessen->setObjectName(QStringLiteral("btSchliessen"));
    unten->addStretch();
    for (QPushButton* b : { btVorschau, btSpeichern, btSchliessen }) {
        b->setAutoDefault(false);
        unten->addWidget(b);
    }
    haupt->addLayout(unten);

    connect(trBaender, &QTreeWidget::currentItemChanged, this, [this] { ElementAnzeigen(); });
    // Setting an element's data or text also emits itemChanged; only top-level items, the band
    // check boxes, count as edits here.
    connect(trBaender, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* i) {
        if (!laedt_ && !i->parent())
            Geaendert(true);
    });
    // ElementUebernehmen checks laedt_ itself, so these connections need no guard.
    connect(cbArt, &QComboBox::currentIndexChanged, this, [this] { ElementUebernehmen(); });
    connect(edWert, &QLineEdit::textEdited, this, [this] { ElementUebernehmen(); });
    connect(cbAusrichtung, &QComboBox::currentIndexChanged, this, [this] { ElementUebernehmen(); });
    connect(sbGroesse, &QDoubleSpinBox::valueChanged, this, [this] { ElementUebernehmen(); });
    for (QDoubleSpinBox* s : { sbBreite, sbHoehe, sbLinks, sbOben, sbRechts, sbUnten, sbSchrift })
        connect(s, &QDoubleSpinBox::valueChanged, this, [this] {
            if (!laedt_)
                Geaendert(true);
        });
    // textEdited fires only for the user's typing, not for setText, so no laedt_ check is needed.
    connect(edSchriftart, &QLineEdit::textEdited, this, [this] { Geaendert(true); });
    connect(lwDaten, &QListWidget::itemDoubleClicked, this,
        [this](QListWidgetItem* i) { DatenEinfuegen(i->data(Qt::UserRole).toString()); });
    connect(btEinfuegen, &QPushButton::clicked, this, [this] {
        QTreeWidgetItem* cur = trBaender->currentItem();
        // The new element goes into the current band or the band of the current element, and into
        // the Detail band when nothing is selected.
        QTreeWidgetItem* band = cur ? (cur->parent() ? cur->parent() : cur) : BandItem(rpt::BandKind::Detail);
        ElementEinfuegen(rpt::BandKind(band->data(0, kArt).toInt()), rpt::ElementKind::Text, QString());
    });
    connect(btLoeschen, &QPushButton::clicked, this, [this] { ElementLoeschen(); });
    connect(btHoch, &QPushButton::clicked, this, [this] { ElementVerschieben(-1); });
    connect(btRunter, &QPushButton::clicked, this, [this] { ElementVerschieben(1); });
    connect(btVorschau, &QPushButton::clicked, this, [this] { Vorschau(); });
    connect(btSpeichern, &QPushButton::clicked, this, [this] { Speichern(); });
    connect(btSchliessen, &QPushButton::clicked, this, [this] { reject(); });
    resize(900, 620);
}

QTreeWidgetItem* TfoFormGen::BandItem(rpt::BandKind band) const
{
    return trBaender->topLevelItem(int(band));
}

QTreeWidgetItem* TfoFormGen::ElementItem() const
{
    // Only items with a parent are elements; a selected band gives null.
    QTreeWidgetItem* i = trBaender->currentItem();
    return i && i->parent() ? i : nullptr;
}

void TfoFormGen::Geaendert(bool ja)
{
    geaendert_ = ja;
    // The label shows the data source pattern, or "keine" when there is none, and "(geändert)"
    // while there are unsaved changes.
    laQuelle->setText(QStringLiteral("Daten: ")
        + (quelle_ ? rpt::patternText(*quelle_) : QStringLiteral("keine"))
        + (ja ? QStringLiteral("   (geändert)") : QString()));
}

void TfoFormGen::Laden(const rpt::Template& t)
{
    // Every setter below would otherwise mark the template as changed.
    laedt_ = true;
    sbBreite->setValue(t.page.widthMm);
    sbHoehe->setValue(t.page.heightMm);
    sbLinks->setValue(t.page.leftMm);
    sbOben->setValue(t.page.topMm);
    sbRechts->setValue(t.page.rightMm);
    sbUnten->setValue(t.page.bottomMm);
    edSchriftart->setText(t.font.family);
    sbSchrift->setValue(t.font.sizePt);
    quelle_ = t.source;
    ueberschriften_ = t.band(rpt::BandKind::Detail).headings;
    laQuelle->setText(
        QStringLiteral("Daten: ") + (quelle_ ? rpt::patternText(*quelle_) : QStringLiteral("keine")));
    for (int b = 0; b < rpt::kBandCount; ++b) {
        QTreeWidgetItem* band = BandItem(rpt::BandKind(b));
        // The old elements are removed and deleted before the template's elements are added.
        qDeleteAll(band->takeChildren());
        const rpt::Band& tb = t.bands[std::size_t(b)];
        band->setCheckState(0, tb.present ? Qt::Checked : Qt::Unchecked);
        for (const rpt::Element& e : tb.elements) {
            // The value shown and edited is the text pattern for Text, the expression for Field
            // and the parameter for Qr; Rule and Space have none.
            const QString wert = e.kind == rpt::ElementKind::Text ? rpt::patternText(e.text)
                : e.kind == rpt::ElementKind::Field               ? e.expression
                : e.kind == rpt::ElementKind::Qr                  ? e.parameter
                                                                  : QString();
            auto* item = new QTreeWidgetItem(band, { beschreibung(int(e.kind), wert, e.sizeMm) });
            item->setData(0, kArt, int(e.kind));
            item->setData(0, kWert, wert);
            item->setData(0, kAusr, int(e.align));
            item->setData(0, kGroesse, e.sizeMm);
        }
        band->setExpanded(true);
    }
    // Selecting the Detail band leaves no element selected; the explicit ElementAnzeigen below
    // updates the controls even when this selection did not change.
    trBaender->setCurrentItem(BandItem(rpt::BandKind::Detail));
    laedt_ = false;
    ElementAnzeigen();
}

void TfoFormGen::Oeffnen(const QString& name)
{
    // When the user keeps unsaved changes that then fail to save, the current template stays open.
    if (name.isEmpty() || !AenderungenKlaeren())
        return;
    name_ = name;
    rpt::Template t;
    QString grund;
    // The default for a missing or unreadable file: the source {TEMP}/_finanz.dbf and a present
    // Detail band with one left-aligned field TEXT.
    t.source = rpt::TextPattern::parse(QStringLiteral("{TEMP}/_finanz.dbf"), &grund);
    t.bands[std::size_t(rpt::BandKind::Detail)].present = true;
    t.bands[std::size_t(rpt::BandKind::Detail)].elements.push_back(
        rpt::Element { rpt::ElementKind::Field, 0, rpt::Align::Left, {}, QStringLiteral("TEXT"), {}, 0 });
    if (QFile::exists(Datei())) {
        try {
            // A file that reads without error replaces the default completely.
            t = rpt::readTemplateFile(Datei());
        } catch (const std::exception& e) {
            Warnung(QString::fromLatin1(kCaption),
                QString::fromUtf8(e.what()) + QStringLiteral("\r\n")
                    + Uebersetze(
                        QStringLiteral("Die Vorlage wird nicht geöffnet; es wird eine neue begonnen.")));
        }
    }
    Laden(t);
    Geaendert(false);
    // Under laedt_, setting the box text does not reopen the template.
    laedt_ = true;
    cbVorlage->setCurrentText(name_);
    laedt_ = false;
}

bool TfoFormGen::AenderungenKlaeren()
{
    if (!geaendert_)
        return true;
    // Any answer other than yes drops the changes and lets the caller go on.
    if (FrageJaNein(QString::fromLatin1(kCaption),
            Uebersetze(QStringLiteral("Die Änderungen an %1 speichern?")).arg(name_))
        != IDYES) {
        geaendert_ = false;
        return true;
    }
    // After yes, the caller may go on only if the save succeeds.
    return Speichern();
}

void TfoFormGen::reject()
{
    // Closing by the button or by Escape goes through the save question; when the save fails the
    // dialog stays open.
    if (AenderungenKlaeren())
        QDialog::reject();
}

// Builds a template from the widgets; on the first Text element whose pattern does not parse it
// returns nullopt and describes the element in *fehler.
std::optional<rpt::Template> TfoFormGen::Vorlage(QString* fehler) const
{
    rpt::Template t;
    t.name = name_;
    t.page.widthMm = sbBreite->value();
    t.page.heightMm = sbHoehe->value();
    t.page.leftMm = sbLinks->value();
    t.page.topMm = sbOben->value();
    t.page.rightMm = sbRechts->value();
    t.page.bottomMm = sbUnten->value();
    t.font.family = edSchriftart->text().trimmed();
    t.font.sizePt = sbSchrift->value();
    t.source = quelle_;
    for (int b = 0; b < rpt::kBandCount; ++b) {
        QTreeWidgetItem* band = BandItem(rpt::BandKind(b));
        rpt::Band& tb = t.bands[std::size_t(b)];
        // A band with elements is written as present even when its box is unchecked.
        tb.present = band->checkState(0) == Qt::Checked || band->childCount() > 0;
        // The Detail headings are not edited here; the ones from the loaded template are written
        // back unchanged.
        if (rpt::BandKind(b) == rpt::BandKind::Detail)
            tb.headings = ueberschriften_;
        for (int i = 0; i < band->childCount(); ++i) {
            QTreeWidgetItem* item = band->child(i);
            rpt::Element e;
            e.kind = rpt::ElementKind(item->data(0, kArt).toInt());
            e.align = rpt::Align(item->data(0, kAusr).toInt());
            e.sizeMm = item->data(0, kGroesse).toDouble();
            const QString wert = item->data(0, kWert).toString();
            switch (e.kind) {
            case rpt::ElementKind::Text: {
                QString grund;
                const std::optional<rpt::TextPattern> p = rpt::TextPattern::parse(wert, &grund);
                if (!p) {
                    if (fehler)
                        *fehler = QStringLiteral("%1, %2, Element %3: %4")
                                      .arg(QString::fromUtf8(kBandTitel[b]))
                                      .arg(wert)
                                      .arg(i + 1)
                                      .arg(grund);
                    return std::nullopt;
                }
                e.text = *p;
                break;
            }
            case rpt::ElementKind::Field:
                e.expression = wert;
                break;
            case rpt::ElementKind::Qr:
                e.parameter = wert;
                break;
            default:
                break;
            }
            tb.elements.push_back(e);
        }
    }
    return t;
}

bool TfoFormGen::Speichern()
{
    const QString caption = QString::fromLatin1(kCaption);
    QString fehler;
    const std::optional<rpt::Template> t = Vorlage(&fehler);
    if (!t) {
        Warnung(caption, QStringLiteral("Die Vorlage %1 ist fehlerhaft: %2").arg(name_, fehler));
        return false;
    }
    const QString text = rpt::writeTemplate(*t);
    try {
        // The text is parsed again before anything is written, so a text that parseTemplate
        // refuses is never saved.
        rpt::parseTemplate(text, name_);
    } catch (const std::exception& e) {
        Warnung(caption,
            QString::fromUtf8(e.what()) + QStringLiteral("\r\n")
                + Uebersetze(QStringLiteral("Die Vorlage wurde nicht gespeichert.")));
        return false;
    }
    // Saving writes a ".neu" file, reads it back, copies the old file to ".bak", then renames
    // ".neu" over the template; each failure removes ".neu" and leaves the old file in place.
    const QString datei = Datei();
    const QString neu = datei + QStringLiteral(".neu");
    const QString sicherung = datei + QStringLiteral(".bak");
    if (!schreibeDatei(neu, text.toUtf8(), &fehler)) {
        Warnung(caption,
            Uebersetze(QStringLiteral("Die Vorlage %1 konnte nicht geschrieben werden: %2"))
                .arg(neu, fehler));
        return false;
    }
    // What lies on the disk is read back as printing reads it before it replaces the old file.
    try {
        rpt::readTemplateFile(neu);
    } catch (const std::exception& e) {
        QFile::remove(neu);
        Warnung(caption,
            QString::fromUtf8(e.what()) + QStringLiteral("\r\n")
                + Uebersetze(QStringLiteral("Die Vorlage wurde nicht gespeichert.")));
        return false;
    }
    if (QFile::exists(datei)) {
        // The old backup is removed first, because QFile::copy does not overwrite an existing
        // file.
        QFile::remove(sicherung);
        if (!QFile::copy(datei, sicherung)) {
            QFile::remove(neu);
            Warnung(caption,
                Uebersetze(QStringLiteral("Die Sicherung %1 konnte nicht angelegt werden; die Vorlage wurde "
                                          "nicht gespeichert."))
                    .arg(sicherung));
            return false;
        }
    }
    // On POSIX, rename within one folder replaces the old file in one step, so a reader sees
    // either the old or the new template.
    if (std::rename(QFile::encodeName(neu).constData(), QFile::encodeName(datei).constData()) != 0) {
        QFile::remove(neu);
        Warnung(
            caption, Uebersetze(QStringLiteral("Die Vorlage %1 konnte nicht ersetzt werden.")).arg(datei));
        return false;
    }
    // The folder is synced so that the rename itself reaches the disk; if the folder cannot be
    // opened this step is left out, and the save still counts as done.
    const int ordnerFd = ::open(QFile::encodeName(ordner_).constData(), O_RDONLY | O_DIRECTORY);
    if (ordnerFd >= 0) {
        ::fsync(ordnerFd);
        ::close(ordnerFd);
    }
    // The change flag is cleared only after every step has succeeded.
    Geaendert(false);
    return true;
}

bool TfoFormGen::Vorschau()
{
    const QString caption = QStringLiteral("Bericht");
    QString fehler;
    const std::optional<rpt::Template> t = Vorlage(&fehler);
    if (!t) {
        Warnung(caption, QStringLiteral("Die Vorlage %1 ist fehlerhaft: %2").arg(name_, fehler));
        return false;
    }
    try {
        // The designer's own text is checked as a saved one would be.
        rpt::Template geprueft = rpt::parseTemplate(rpt::writeTemplate(*t), name_);
        // The temporary folder and the sample table in it are removed when muster goes out of
        // scope at the end of the try block.
        QTemporaryDir muster;
        if (!muster.isValid())
            throw std::runtime_error("Kein temporärer Ordner für die Musterdaten.");
        const QString tabelle = muster.filePath(QStringLiteral("_finanz.dbf"));
        // A single character field TEXT of width 100 holds each sample line, matching the default
        // source's field.
        xb::Table::createTable(tabelle, { xb::field("TEXT", 'C', 100) });
        {
            xb::Table z;
            z.setDatabaseName(muster.path() + QLatin1Char('/'));
            z.setTableName(QStringLiteral("_finanz.dbf"));
            z.open();
            for (const QString& zeile : FormularMusterZeilen()) {
                // Each sample line is appended as one record through an EditGuard and confirmed
                // with fertig().
                xb::EditGuard neu(z, xb::EditGuard::Mode::Append);
                z.setString(QStringLiteral("TEXT"), zeile);
                neu.fertig();
            }
            z.close();
        }
        Bericht b;
        b.report().setTemplate(geprueft);
        // TEMP points at the temporary folder, so the default source {TEMP}/_finanz.dbf finds the
        // sample table.
        b.setVariable(QStringLiteral("TEMP"), muster.path());
        b.setVariable(QStringLiteral("LOCAL"), ordner_);
        // A fixed sample value for the tse_qr parameter, so QR elements have data to show.
        b.setParameter(QStringLiteral("tse_qr"),
            QStringLiteral(
                "V0;Muster-Kasse;Kassenbeleg-V1;Beleg^6.48_0.00_0.00_0.00_0.00^6.48:Bar;42;7;"
                "2024-05-15T10:00:00.000Z;2024-05-15T10:00:01.000Z;ecdsa-plain-SHA256;unixTime;MUSTER;"));
        // The preview runs while muster still exists, because the report reads the table from it.
        b.preview();
    } catch (const std::exception& e) {
        Warnung(caption, QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

void TfoFormGen::ElementAnzeigen()
{
    QTreeWidgetItem* i = ElementItem();
    laedt_ = true;
    // The element controls are usable only while an element is selected; a band selection disables
    // them.
    for (QWidget* w : std::initializer_list<QWidget*> {
             cbArt, edWert, cbAusrichtung, sbGroesse, btLoeschen, btHoch, btRunter })
        w->setEnabled(i != nullptr);
    if (i) {
        cbArt->setCurrentIndex(i->data(0, kArt).toInt());
        edWert->setText(i->data(0, kWert).toString());
        cbAusrichtung->setCurrentIndex(i->data(0, kAusr).toInt());
        sbGroesse->setValue(i->data(0, kGroesse).toDouble());
    } else {
        edWert->clear();
    }
    laedt_ = false;
}

void TfoFormGen::ElementUebernehmen()
{
    QTreeWidgetItem* i = ElementItem();
    // Changes that the code makes while showing an element are not written back.
    if (laedt_ || !i)
        return;
    // The index of cbArt is stored as the kind, which relies on kArten following rpt::ElementKind.
    const int art = cbArt->currentIndex();
    i->setData(0, kArt, art);
    i->setData(0, kWert, edWert->text());
    i->setData(0, kAusr, cbAusrichtung->currentIndex());
    i->setData(0, kGroesse, sbGroesse->value());
    i->setText(0, beschreibung(art, edWert->text(), sbGroesse->value()));
    Geaendert(true);
}

void TfoFormGen::ElementEinfuegen(rpt::BandKind band, rpt::ElementKind art, const QString& wert)
{
    QTreeWidgetItem* b = BandItem(band);
    QTreeWidgetItem* cur = ElementItem();
    // The new element goes after the current one when that one is in the same band, otherwise at
    // the end; with the second Detail element selected, pos is 2.
    const int pos = cur && cur->parent() == b ? b->indexOfChild(cur) + 1 : b->childCount();
    // New QR codes start at 30 mm and spaces at 3 mm; other kinds have no size.
    const double groesse = art == rpt::ElementKind::Qr ? 30 : art == rpt::ElementKind::Space ? 3 : 0;
    auto* item = new QTreeWidgetItem({ beschreibung(int(art), wert, groesse) });
    item->setData(0, kArt, int(art));
    item->setData(0, kWert, wert);
    item->setData(0, kAusr, int(rpt::Align::Left));
    item->setData(0, kGroesse, groesse);
    b->insertChild(pos, item);
    // The band is checked because it now has an element; this emits itemChanged, which marks the
    // template as changed.
    b->setCheckState(0, Qt::Checked);
    b->setExpanded(true);
    trBaender->setCurrentItem(item);
    Geaendert(true);
}

void TfoFormGen::ElementLoeschen()
{
    QTreeWidgetItem* i = ElementItem();
    if (!i)
        return;
    QTreeWidgetItem* b = i->parent();
    // The item is taken out and deleted; the selection then goes to its band, which disables the
    // element controls.
    delete b->takeChild(b->indexOfChild(i));
    trBaender->setCurrentItem(b);
    Geaendert(true);
}

void TfoFormGen::ElementVerschieben(int richtung)
{
    QTreeWidgetItem* i = ElementItem();
    if (!i)
        return;
    QTreeWidgetItem* b = i->parent();
    const int von = b->indexOfChild(i);
    const int nach = von + richtung;
    // A move past either end of the band does nothing.
    if (nach < 0 || nach >= b->childCount())
        return;
    // The same item is taken out and put back, so its data stays with it.
    b->takeChild(von);
    b->insertChild(nach, i);
    trBaender->setCurrentItem(i);
    Geaendert(true);
}

// Selects element n of a band; an n outside the band changes nothing.
void TfoFormGen::WaehleElement(rpt::BandKind band, int n)
{
    QTreeWidgetItem* b = BandItem(band);
    if (n >= 0 && n < b->childCount())
        trBaender->setCurrentItem(b->child(n));
}

void TfoFormGen::DatenEinfuegen(const QString& eintrag)
{
    if (!ElementItem())
        return;
    // A placeholder such as "{PAGE}" is inserted at the cursor into the existing value; any other
    // entry replaces the value and sets the kind, Field for "TEXT" and Qr for everything else.
    if (eintrag.startsWith(QLatin1Char('{'))) {
        edWert->insert(eintrag);
    } else {
        edWert->setText(eintrag);
        if (eintrag == QLatin1String("TEXT"))
            cbArt->setCurrentIndex(int(rpt::ElementKind::Field));
        else
            cbArt->setCurrentIndex(int(rpt::ElementKind::Qr));
    }
    // Called even when the kind did not change, because setText does not trigger the write-back
    // that typing would.
    ElementUebernehmen();
}

void FormularGeneratorZeigen()
{
    Tfokbhau* h = fokbhau();
    // The designer does not open without a main window or while the till is open.
    if (!h || h->KasseOffen())
        return;
    // The dialog lives on the stack and works on the main window's local folder.
    TfoFormGen d(h->VAR_LOKALPFAD, h);
    vdsys::messages().runDialog(d, QString::fromLatin1(TfoFormGen::kDialogName));
}

} // namespace core
