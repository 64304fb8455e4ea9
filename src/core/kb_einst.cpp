/*
 * The settings dialog's logic: it builds four pages, each in its own scroll area, loads every
 * bound entry from the till's settings record and, on close, writes back only the entries whose
 * value differs from the loaded one. Each binding keeps its field, widget, kind and the value as
 * loaded. Laden fills the widget and takes that loaded value through Wert, and Speichern compares
 * Wert against it. Speichern checks every change and the terminal password before it writes
 * anything. Aktivieren must run before the dialog is shown. The goods-group filter on VariTable
 * that GruppenLaden sets is removed by done or after the dialog runs.
 */
#include "core/kb_einst.h"

#include "core/kb_dm.h"
#include "core/kb_einst_regeln.h"
#include "core/kb_fenster.h"
#include "core/kb_hau.h"
#include "core/kb_tabhilfen.h"
#include "core/kb_tasten.h"
#include "core/lib2.h"
#include "system/config.h"
#include "system/message_service.h"
#include "xbase/edit_guard.h"
#include "xbase/error.h"
#include "xbase/table.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace core {
namespace {

// Type code passed to FilterVarTyp so that the code list VARIABLE yields only goods groups.
constexpr int kGoodsGroupType = 9;

// Strips trailing spaces only; leading ones stay, so "  ab  " becomes "  ab".
QString OhneEndLeer(QString s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    s.truncate(n);
    return s;
}

// Number as the dialog shows it: whole, without decimals.
QString ZahlText(double v)
{
    // The cast truncates toward zero: 12.9 gives "12" and -3.7 gives "-3".
    return QString::number(qint64(v));
}

// Selects the entry whose data is code; a code not in the list is added as it is, so a stored
// value is shown and kept unless the user picks another.
void WaehleCode(QComboBox* c, const QString& code)
{
    // findData gives -1 when no entry carries that data.
    int i = c->findData(code);
    if (i < 0) {
        c->addItem(code, code);
        i = c->count() - 1;
    }
    c->setCurrentIndex(i);
}

// A page in a scroll area that asks for the page's own size, so that the dialog is as large
// as its pages where the screen allows and scrolls where it does not.
class BlattFlaeche final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override
    {
        // The frame is counted on both sides of the page.
        const int rand = 2 * frameWidth();
        return widget() ? widget()->sizeHint() + QSize(rand, rand) : QScrollArea::sizeHint();
    }
};

QWidget* Blatt(QWidget* seite)
{
    auto* flaeche = new BlattFlaeche;
    flaeche->setFrameShape(QFrame::NoFrame);
    // Lets a page stretch to fill the area when the area is larger than the page.
    flaeche->setWidgetResizable(true);
    flaeche->setWidget(seite);
    return flaeche;
}

} // namespace

Tfokbeinst::Tfokbeinst(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fokbeinst"));
    setWindowTitle(QStringLiteral("Einstellungen"));
    auto* layout = new QVBoxLayout(this);
    seiten_ = new QTabWidget(this);
    seiten_->setObjectName(QStringLiteral("pcEinstellungen"));
    seiten_->addTab(Blatt(SeiteEinstellungen1()), QStringLiteral("Einstellungen-1"));
    seiten_->addTab(Blatt(SeiteEinstellungen2()), QStringLiteral("Einstellungen-2"));
    seiten_->addTab(Blatt(SeiteHardware()), QStringLiteral("Hardware - Einstellungen"));
    seiten_->addTab(Blatt(SeiteKopfFuss()), QStringLiteral("Kopf-/Fußzeilen"));
    // The dialog opens on the header/footer page (index 3).
    seiten_->setCurrentIndex(3);
    layout->addWidget(seiten_);
    auto* knoepfe = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    knoepfe->setObjectName(QStringLiteral("btOk"));
    connect(knoepfe, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(knoepfe);

    // gruppe_ exists here only because the page builders above created it. The filter refills the
    // goods groups each time that choice gets the focus.
    gruppe_->installEventFilter(this);
    // Enter and the arrows move the focus, Escape closes (and so stores), F1/F3/F5 do nothing.
    TTastenFilter::Optionen tasten;
    tasten.pfeile = true;
    InstalliereTastenSteuer(this, tasten);
    // Scaling comes before the resize below, so sizeHint already reflects the enlarged font.
    Skalieren();
    // The pages ask for their whole size; a screen too small for it gets scroll bars on the
    // page instead of a dialog whose right part and OK button lie off the screen. The room
    // left is what the placing of a dialog keeps for a window frame it cannot know yet.
    if (const QScreen* schirm = parent ? parent->screen() : QGuiApplication::primaryScreen())
        resize(sizeHint().boundedTo(schirm->availableGeometry().size() - QSize(20, 80)));
}

Tfokbeinst::~Tfokbeinst() = default;

void Tfokbeinst::Skalieren()
{
    const Tfokbhau* hau = fokbhau();
    const QScreen* schirm = QGuiApplication::primaryScreen();
    if (!hau || !schirm || hau->VAR_SCALE <= 0)
        return;
    // Integer percent of the screen height against VAR_SCALE: 1080 * 100 / 768 gives 140, so a 10
    // pt font becomes 14 pt.
    const int prozent = schirm->geometry().height() * 100 / hau->VAR_SCALE;
    if (prozent <= 0 || prozent == 100)
        return;
    QFont f = font();
    // A font set in pixels reports no point size (-1) and is left unscaled.
    if (f.pointSizeF() > 0) {
        f.setPointSizeF(f.pointSizeF() * prozent / 100.0);
        setFont(f);
    }
}

void Tfokbeinst::Binde(KvFeld feld, QWidget* w, Art art, const QString& bezeichnung)
{
    // geladen stays empty until Laden fills it.
    bindungen_.push_back(Bindung { feld, w, art, bezeichnung, QString() });
}

bool Tfokbeinst::Aktivieren()
{
    TdmKasse* dm = dmKasse();
    Q_ASSERT(dm);
    move(10, 50);
    FormUebersetzen(this);
    xb::Table& tab = dm->tabVardat;
    if (!tab.active() && !OeffneTabellen({ &tab }, true))
        return false;
    Kvardat satz(tab);
    try {
        // A record still in edit or insert is posted first, so the refresh reads what is stored.
        if (tab.state() != xb::Table::State::Browse)
            tab.post();
        tab.refresh();
        satz.SatzSichern();
    } catch (const xb::XBaseError& e) {
        Meldung(QString::fromLatin1(kEinstellungenTitel),
            QStringLiteral("Die Einstellungen der Kasse können nicht gelesen werden: %1").arg(e.detail()));
        return false;
    }
    if (Tfokbhau* hau = fokbhau()) {
        hau->lMenuActive = true;
        hau->lComboActive = false;
    }
    // Groups are filled before the bindings load, so a stored group code selects its real entry
    // instead of being added as a bare code.
    GruppenLaden();
    belegNr_->setText(ZahlText(satz.BELEGNR()));
    for (Bindung& b : bindungen_)
        Laden(b, satz);
    // The password comes from the settings file, not from the record. The loaded copy lets
    // Speichern tell whether it was changed.
    passwortGeladen_ = vdsys::activeConfig().text(vdsys::Setting::DevicesTerminalPassword);
    terminalPasswort_->setText(passwortGeladen_);
    return true;
}

void Tfokbeinst::Laden(Bindung& b, const Kvardat& satz)
{
    switch (b.art) {
    case Art::Haken:
        static_cast<QCheckBox*>(b.w)->setChecked(satz.Logisch(b.feld));
        break;
    case Art::Zeile: {
        auto* e = static_cast<QLineEdit*>(b.w);
        const int breite = satz.Breite(b.feld);
        // With no known field width, the entry falls back to QLineEdit's own default limit of
        // 32767.
        e->setMaxLength(breite > 0 ? breite : 32767);
        e->setText(satz.Text(b.feld));
        break;
    }
    case Art::Zahl:
        static_cast<QLineEdit*>(b.w)->setText(ZahlText(satz.Zahl(b.feld)));
        break;
    case Art::ZahlWahl:
        static_cast<QComboBox*>(b.w)->setEditText(ZahlText(satz.Zahl(b.feld)));
        break;
    case Art::Code:
    case Art::Gruppe:
        WaehleCode(static_cast<QComboBox*>(b.w), satz.Text(b.feld));
        break;
    case Art::Wahl: {
        const QString code = satz.Text(b.feld);
        // With exclusivity on, Qt will not uncheck the last checked button, so a code matching no
        // button could not clear them all.
        suchfeld_->setExclusive(false);
        for (QAbstractButton* k : suchfeld_->buttons())
            k->setChecked(k->property("code").toString() == code);
        suchfeld_->setExclusive(true);
        break;
    }
    }
    // The loaded value is read back from the widget, so it has the same form Speichern compares.
    // For example, 12.9 loads as "12" and counts as unchanged unless edited.
    b.geladen = Wert(b);
}

QString Tfokbeinst::Wert(const Bindung& b) const
{
    switch (b.art) {
    case Art::Haken:
        // Check boxes compare as "T" or "F"; Speichern turns "T" back into true.
        return static_cast<QCheckBox*>(b.w)->isChecked() ? QStringLiteral("T") : QStringLiteral("F");
    case Art::Zeile:
        return OhneEndLeer(static_cast<QLineEdit*>(b.w)->text());
    case Art::Zahl:
        return static_cast<QLineEdit*>(b.w)->text().trimmed();
    case Art::ZahlWahl:
        return static_cast<QComboBox*>(b.w)->currentText().trimmed();
    case Art::Code:
    case Art::Gruppe:
        // The item data (the code) is compared, not the shown text.
        return static_cast<QComboBox*>(b.w)->currentData().toString();
    case Art::Wahl:
        if (QAbstractButton* k = suchfeld_->checkedButton())
            return k->property("code").toString();
        // An empty string when no search-field button is checked.
        return {};
    }
    return {};
}

void Tfokbeinst::ZeigeFehler(QWidget* w, const QString& text)
{
    // Switches to the page that holds the refused entry before the box is shown.
    for (int i = 0; i < seiten_->count(); ++i)
        if (seiten_->widget(i)->isAncestorOf(w))
            seiten_->setCurrentIndex(i);
    Meldung(QString::fromLatin1(kEinstellungenTitel), text);
    w->setFocus();
}

bool Tfokbeinst::Speichern()
{
    Kvardat satz(dmKasse()->tabVardat);
    struct Aenderung {
        const Bindung* b;
        QString wert;
        qint64 zahl = 0;
    };
    std::vector<Aenderung> aenderungen;
    for (const Bindung& b : bindungen_) {
        const QString wert = Wert(b);
        // Unchanged entries are neither checked nor written.
        if (wert == b.geladen)
            continue;
        Aenderung a { &b, wert };
        QString fehler;
        if (b.art == Art::Zahl || b.art == Art::ZahlWahl)
            fehler = PruefeEinstellungsZahl(b.feld, wert, b.bezeichnung, &a.zahl);
        else if (b.feld == KvFeld::KASSNR)
            fehler = PruefeKassenIdentifikation(wert);
        else if (b.art == Art::Gruppe && satz.Breite(b.feld) > 0 && wert.size() > satz.Breite(b.feld))
            fehler = QStringLiteral("%1: die Warengruppe \"%2\" ist länger als %3 Zeichen und kann nicht "
                                    "gespeichert werden.")
                         .arg(b.bezeichnung, wert)
                         .arg(satz.Breite(b.feld));
        // The first refused value stops the whole save; nothing has been written yet.
        if (!fehler.isEmpty()) {
            ZeigeFehler(b.w, fehler);
            return false;
        }
        aenderungen.push_back(a);
    }
    // The terminal's password is checked with the others, so a wrong one stores nothing.
    const QString passwort = terminalPasswort_->text();
    const bool passwortNeu = passwort != passwortGeladen_;
    if (passwortNeu) {
        const QString fehler = PruefeTerminalPasswort(passwort);
        if (!fehler.isEmpty()) {
            ZeigeFehler(terminalPasswort_, fehler);
            return false;
        }
    }

    if (!aenderungen.empty()) {
        xb::Table& tab = satz.Tabelle();
        try {
            // A closed table is thrown as an error so that it reaches the same message as a failed
            // write.
            if (!tab.active())
                throw xb::XBaseError(
                    xb::ErrorKind::InvalidArgument, tab.componentName(), QStringLiteral("geschlossen"));
            satz.SatzSichern();
            // re-reads the record: fields not changed here keep what is stored now
            xb::EditGuard g(tab, xb::EditGuard::Mode::Edit);
            for (const Aenderung& a : aenderungen) {
                switch (a.b->art) {
                case Art::Haken:
                    satz.SetzLogisch(a.b->feld, a.wert == QLatin1String("T"));
                    break;
                case Art::Zahl:
                case Art::ZahlWahl:
                    satz.SetzZahl(a.b->feld, double(a.zahl));
                    break;
                default:
                    satz.SetzText(a.b->feld, a.wert);
                    break;
                }
            }
            g.fertig();
        } catch (const xb::XBaseError& e) {
            Meldung(QString::fromLatin1(kEinstellungenTitel),
                QStringLiteral("Die Einstellungen konnten nicht gespeichert werden: %1").arg(e.detail()));
            return false;
        }
        // geladen is updated only after a successful write, so a later close does not write the
        // same values again. bindungen_ is not resized meanwhile, so the pointers are still valid.
        for (const Aenderung& a : aenderungen)
            const_cast<Bindung*>(a.b)->geladen = a.wert;
    }

    // The password is stored after the record. If the record fails, the password is not stored; if
    // the password fails, the record is already written.
    if (passwortNeu) {
        QString fehler;
        if (!vdsys::storeSetting(vdsys::Setting::DevicesTerminalPassword, passwort, &fehler)) {
            ZeigeFehler(terminalPasswort_,
                QStringLiteral("Das Passwort des EC-Terminals konnte nicht gespeichert werden: %1")
                    .arg(fehler));
            return false;
        }
        passwortGeladen_ = passwort;
    }
    return true;
}

void Tfokbeinst::GruppenLaden()
{
    TdmKasse* dm = dmKasse();
    // The current selection is kept across the refill; the first entry, with empty text and empty
    // code, stands for no group.
    const QString gewaehlt = gruppe_->currentData().toString();
    gruppe_->clear();
    gruppe_->addItem(QString(), QString());
    xb::Table& vari = dm->VariTable;
    if (vari.active()) {
        try {
            FilterVarTyp(kGoodsGroupType, vari);
            filterGesetzt_ = true;
            // The isEmpty test stops the loop on a filtered table with no rows.
            for (vari.first(); !vari.eof() && !vari.isEmpty(); vari.next()) {
                const QString kzc = vari.asString(QStringLiteral("KZC")).trimmed();
                const QString bez = vari.asString(QStringLiteral("BEZEICH")).trimmed();
                // The code is padded to five characters before the name, so "AB" and "Obst" show
                // as "AB   Obst". The code itself is the item data.
                gruppe_->addItem(kzc.leftJustified(5, QLatin1Char(' ')) + bez, kzc);
            }
        } catch (const xb::XBaseError& e) {
            Meldung(QString::fromLatin1(kEinstellungenTitel),
                QStringLiteral("Die Warengruppen können nicht gelesen werden: %1").arg(e.detail()));
        }
    }
    // A code no longer among the groups is added back as it is and stays selected.
    WaehleCode(gruppe_, gewaehlt);
}

void Tfokbeinst::GruppenFilterEntfernen()
{
    if (!filterGesetzt_)
        return;
    // The flag is cleared before the table is checked, so a closed table does not lead to further
    // attempts.
    filterGesetzt_ = false;
    xb::Table& vari = dmKasse()->VariTable;
    if (!vari.active())
        return;
    try {
        vari.setFilter(QString());
        vari.setFiltered(false);
    } catch (const xb::XBaseError& e) {
        Meldung(QString::fromLatin1(kEinstellungenTitel), e.detail());
    }
}

void Tfokbeinst::done(int r)
{
    // Runs for every close, including Escape, so a refusal keeps the dialog open whatever the
    // result code.
    if (!Speichern())
        return;
    GruppenFilterEntfernen();
    QDialog::done(r);
}

bool Tfokbeinst::eventFilter(QObject* obj, QEvent* e)
{
    // Entering the goods-group choice limits the code list to the goods groups.
    if (e->type() == QEvent::FocusIn && obj == gruppe_)
        GruppenLaden();
    return QDialog::eventFilter(obj, e);
}

void EinstellungenZeigen()
{
    Tfokbhau* hau = fokbhau();
    // No settings while the till screen is open.
    if (hau && hau->KasseOffen())
        return;
    Tfokbeinst* dialog = hau
        ? hau->findChild<Tfokbeinst*>(QStringLiteral("fokbeinst"), Qt::FindDirectChildrenOnly)
        : nullptr;
    // Without a main window the dialog has no parent, and this pointer deletes it on return.
    std::unique_ptr<Tfokbeinst> ohneHauptfenster;
    if (!dialog) {
        dialog = new Tfokbeinst(hau);
        if (!hau)
            ohneHauptfenster.reset(dialog);
    }
    if (!dialog->Aktivieren()) {
        // A failed activation may already have filtered VARIABLE in GruppenLaden, so the filter is
        // removed here too.
        dialog->GruppenFilterEntfernen();
        return;
    }
    vdsys::messages().runDialog(*dialog, QStringLiteral("fokbeinst"));
    dialog->GruppenFilterEntfernen();
}

QString UebergabeparameterText(
    const StartParameters& parameter, const QString& tempPfad, const QString& clientId)
{
    const QString crlf = QStringLiteral("\r\n");
    QString text;
    for (int n = 1; n <= StartParameters::kCount; ++n)
        text += QStringLiteral("(%1)").arg(n).leftJustified(5, QLatin1Char(' ')) + parameter.at(n) + crlf;
    text += QStringLiteral("(T)  ") + tempPfad + crlf;
    text += QStringLiteral("(C)  ") + clientId + crlf;
    return text;
}

void bergabeparameter1Click()
{
    const Tfokbhau* hau = fokbhau();
    Q_ASSERT(hau);
    // Shown as a warning box with a translated title.
    vdsys::messages().warning(Uebersetze(QStringLiteral("Übergabeparameter")),
        UebergabeparameterText(hau->Parameter(), hau->VAR_TEMPPFAD, hau->VAR_CL));
}

} // namespace core
