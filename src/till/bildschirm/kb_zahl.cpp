// The payment dialog: controls, layout and scaling, the showings, keys and buttons; and the
// change dialog.
#include "till/bildschirm/kb_zahl.h"

#include "core/kb_dm.h"
#include "core/kb_fenster.h"
#include "core/kb_hau.h"
#include "core/kb_kvardat.h"
#include "core/kb_steuer.h"
#include "core/lib2.h"
#include "till/bildschirm/kb_kas.h"
#include "till/regeln/kas_regeln.h"
#include "till/regeln/kas_zahlregeln.h"
#include "till/regeln/kas_zahlsatz.h"
#include "xbase/table.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include <array>
#include <vector>

namespace till {
namespace {

// The payment dialog alive now, held as a guarded pointer: it turns null by itself when the dialog
// is deleted, and the destructor also clears it.
QPointer<Tfokbzahl>& aktuell()
{
    static QPointer<Tfokbzahl> d;
    return d;
}

// Design geometry of the dialog (form units before scaling).
constexpr int kRand = 20;
constexpr int kBreite = 666;
// The total bar at the top, and the amount panel 10 units below it.
constexpr QRect kPaTotal { kRand, kRand, kBreite, 60 };
constexpr QRect kPaEin { kRand, kRand + 60 + 10, kBreite, 420 };
constexpr QSize kZahlKnopf { 150, 66 };
// The places of the tender buttons in the amount panel: Bar keeps its own, the four others
// (EC, Karte, Gutschein, Rabatt) take these in turn as far as the operator's rights show them.
constexpr QPoint kBarPlatz { 352, 96 };
// Places are handed out in this order: first row left, first row right, second row left, second
// row right.
constexpr QPoint kPlaetze[4] = { { 352, 186 }, { 512, 186 }, { 352, 262 }, { 512, 262 } };

// The buttons never take focus, so a click leaves the focus in the amount field. They are never
// default, so Enter goes to the event filter instead of pressing one of them.
QPushButton* knopf(const char* name, const QString& text, QWidget* parent)
{
    auto* k = new QPushButton(text, parent);
    k->setObjectName(QString::fromLatin1(name));
    k->setFocusPolicy(Qt::NoFocus);
    k->setAutoDefault(false);
    k->setDefault(false);
    return k;
}

QLabel* etikett(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    return l;
}

// Runs the release of the tender buttons when a handler leaves, also after an error.
class Freigabe {
public:
    // Locks all tender buttons on entry and releases them in the destructor, so a handler that
    // throws does not leave them disabled.
    explicit Freigabe(Tfokbzahl& d)
        : d_(d)
    {
        d_.SperrZahlArten();
    }
    ~Freigabe() { d_.FreigabeZahlArten(); }
    Freigabe(const Freigabe&) = delete;
    Freigabe& operator=(const Freigabe&) = delete;

private:
    Tfokbzahl& d_;
};

} // namespace

// Null when no payment dialog exists.
Tfokbzahl* fokbzahl()
{
    return aktuell().data();
}

// ---------------------------------------------------------------- change dialog

TfokbRZArt::TfokbRZArt(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("fokbRZArt"));
    setWindowTitle(QStringLiteral("Rückgabe - Zahlungsart auswählen"));
    setModal(true);
    paGut = knopf("paGut", QStringLiteral("Gutschein"), this);
    paBar = knopf("paBar", QStringLiteral("Bar"), this);
    QFont f = font();
    f.setPointSize(28);
    f.setBold(true);
    for (QPushButton* p : { paGut, paBar })
        p->setFont(f);
    // Fixed pixel geometry; this dialog is not scaled.
    paGut->setGeometry(20, 20, 460, 160);
    paBar->setGeometry(20, 200, 460, 160);
    resize(500, 380);
    connect(paBar, &QPushButton::clicked, this, [this] { btBarClick(); });
    connect(paGut, &QPushButton::clicked, this, [this] { btGutClick(); });
}

void TfokbRZArt::btBarClick()
{
    // The tender chosen for the change, kept in nRueckIdx for the code that ran the dialog.
    nRueckIdx = kZArtBar;
    accept();
}

void TfokbRZArt::btGutClick()
{
    nRueckIdx = kZArtGutschein;
    accept();
}

// ---------------------------------------------------------------- payment dialog

Tfokbzahl::Tfokbzahl(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("fokbzahl"));
    setWindowTitle(QStringLiteral("Zahlungsvorgang"));
    setModal(true);
    Aufbauen();
    // Marks the first showing, when FormShow also translates the form.
    lCreate = true;
    // Registers this dialog as the one fokbzahl() returns.
    aktuell() = this;
}

Tfokbzahl::~Tfokbzahl()
{
    // Clears the registration only while it still points here, so a dialog registered later is
    // kept.
    if (aktuell() == this)
        aktuell() = nullptr;
}

void Tfokbzahl::Aufbauen()
{
    // Each widget is recorded with its design rectangle and point size; Anordnen replays this list
    // to scale the dialog.
    std::vector<Platz>& p = plaetze_;
    const auto setz = [&](QWidget* w, QRect r, int punkt) { p.push_back({ w, r, punkt }); };

    paTotal = new QWidget(this);
    paTotal->setObjectName(QStringLiteral("paTotal"));
    paTotal->setAutoFillBackground(true);
    setz(paTotal, kPaTotal, 12);
    auto* laNoch = etikett(QStringLiteral("noch zu zahlen"), paTotal);
    setz(laNoch, { 12, 14, 250, 32 }, 16);
    laTotal = etikett(QString(), paTotal);
    laTotal->setObjectName(QStringLiteral("laTotal"));
    laTotal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setz(laTotal, { 270, 4, 384, 52 }, 26);

    paEin = new QWidget(this);
    paEin->setObjectName(QStringLiteral("paEin"));
    setz(paEin, kPaEin, 12);
    auto* laGegeben = etikett(QStringLiteral("Gegeben"), paEin);
    setz(laGegeben, { 16, 8, 200, 28 }, 14);
    edGegeben = new QLineEdit(paEin);
    edGegeben->setObjectName(QStringLiteral("edGegeben"));
    edGegeben->setAlignment(Qt::AlignRight);
    edGegeben->setMaxLength(12);
    setz(edGegeben, { 16, 40, 634, 44 }, 20);
    btSetGeld = knopf("btSetGeld", QStringLiteral("Zahlbetrag übernehmen"), paEin);
    setz(btSetGeld, { 16, 96, 320, 66 }, 12);

    tkEingabe = new QWidget(paEin);
    tkEingabe->setObjectName(QStringLiteral("tkEingabe"));
    setz(tkEingabe, { 16, 172, 320, 232 }, 12);
    // The keypad is laid out in rows of three: key i sits at column i%3 and row i/3, so "0" (i 9)
    // is at column 0, row 3. Index 11 is backspace.
    const char* tasten[] = { "7", "8", "9", "4", "5", "6", "1", "2", "3", "0", ",", "\u2190" };
    for (int i = 0; i < 12; ++i) {
        const QString t = QString::fromUtf8(tasten[i]);
        auto* k = knopf("tkTaste", t, tkEingabe);
        k->setObjectName(QStringLiteral("tkTaste%1").arg(i));
        setz(k, { (i % 3) * 108, (i / 3) * 58, 100, 52 }, 16);
        connect(k, &QPushButton::clicked, this, [this, t, i] {
            // The keys do nothing while the amount field is disabled.
            if (!edGegeben->isEnabled())
                return;
            if (i == 11)
                edGegeben->backspace();
            else
                edGegeben->insert(t);
            edGegeben->setFocus(Qt::OtherFocusReason);
        });
    }

    btBar = knopf("btBar", QStringLiteral("Bar"), paEin);
    btKredit = knopf("btKredit", QStringLiteral("Karte"), paEin);
    btEc = knopf("btEc", QStringLiteral("EC"), paEin);
    btGut = knopf("btGut", QStringLiteral("Gutschein"), paEin);
    btRab = knopf("btRab", QStringLiteral("Rabatt"), paEin);
    setz(btBar, { kBarPlatz, kZahlKnopf }, 14);
    // EC, Karte, Gutschein and Rabatt start on the four places in order; KnoepfeNachRechten moves
    // them when some are hidden.
    for (int i = 0; i < 4; ++i)
        setz(std::array<QPushButton*, 4> { btEc, btKredit, btGut, btRab }[std::size_t(i)],
            { kPlaetze[i], kZahlKnopf }, 14);
    btAbort = knopf("btAbort", QStringLiteral("Abbrechen"), paEin);
    setz(btAbort, { 352, 338, 310, 66 }, 14);
    // The buttons that SperrZahlArten and FreigabeZahlArten lock and release together; the keypad
    // keys are not among them.
    zahlKnoepfe_ = { btBar, btEc, btGut, btKredit, btRab, btSetGeld, btAbort };

    paECZahl = etikett(QStringLiteral("EC-ZAHLUNG, BITTE WARTEN..."), this);
    paECZahl->setObjectName(QStringLiteral("paECZahl"));
    paECZahl->setAlignment(Qt::AlignCenter);
    paECZahl->setAutoFillBackground(true);
    QPalette rot = paECZahl->palette();
    rot.setColor(QPalette::Window, Qt::red);
    rot.setColor(QPalette::WindowText, Qt::white);
    paECZahl->setPalette(rot);
    // The red notice takes the amount panel's place; it is hidden after building and again at
    // every FormShow.
    setz(paECZahl, kPaEin, 24);
    paECZahl->hide();

    connect(btBar, &QPushButton::clicked, this, [this] { btBarClick(); });
    connect(btKredit, &QPushButton::clicked, this, [this] { btKreditClick(); });
    connect(btEc, &QPushButton::clicked, this, [this] { btEcClick(); });
    connect(btGut, &QPushButton::clicked, this, [this] { btGutClick(); });
    connect(btRab, &QPushButton::clicked, this, [this] { btRabClick(); });
    connect(btSetGeld, &QPushButton::clicked, this, [this] { btSetGeldClick(); });
    connect(btAbort, &QPushButton::clicked, this, [this] { btAbortClick(); });
    edGegeben->installEventFilter(this);

    rzArt = new TfokbRZArt(this);
    // Laid out at 100% so the dialog has a size before the first FormShow scales it.
    Anordnen(100);
}

void Tfokbzahl::Anordnen(int prozent)
{
    // Integer scaling that truncates: at 75%, the width 666 becomes 499.
    const auto s = [prozent](int v) { return v * prozent / 100; };
    for (const Platz& p : plaetze_) {
        p.w->setGeometry(s(p.design.x()), s(p.design.y()), s(p.design.width()), s(p.design.height()));
        QFont f = p.w->font();
        // Point sizes scale too, but never below 6.
        f.setPointSize(std::max(6, s(p.punkt)));
        p.w->setFont(f);
    }
    // The fixed size is the amount panel's far corner plus the margin: 706x530 at 100%.
    setFixedSize(s(kPaEin.right() + 1 + kRand), s(kPaEin.bottom() + 1 + kRand));
}

void Tfokbzahl::KnoepfeNachRechten()
{
    // EC, Karte, Gutschein, Rabatt in this order, with the rights 1 to 4: the permitted ones
    // take the places one after another.
    const std::array<QPushButton*, 4> reihe { btEc, btKredit, btGut, btRab };
    // frei counts the places already taken. With only EC and Gutschein permitted, EC gets
    // (352,186) and Gutschein (512,186).
    int frei = 0;
    for (int i = 0; i < 4; ++i) {
        QPushButton* k = reihe[std::size_t(i)];
        const bool erlaubt = core::HatZugriff(i + 1);
        k->setVisible(erlaubt);
        if (!erlaubt)
            continue;
        // Only the design rectangle changes here; the move shows at the next Anordnen, which
        // FormShow runs after this.
        for (Platz& p : plaetze_)
            if (p.w == k)
                p.design.moveTopLeft(kPlaetze[frei]);
        ++frei;
    }
}

void Tfokbzahl::Zentrieren()
{
    // Centred on the main window's frame, or on the primary screen's free area when there is no
    // main window; an invalid rectangle leaves the position unchanged.
    QWidget* bezug = core::fokbhau();
    const QRect r = bezug
        ? bezug->frameGeometry()
        : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                            : QRect());
    if (r.isValid())
        move(r.center() - QPoint(width() / 2, height() / 2));
}

void Tfokbzahl::FormShow()
{
    core::TdmKasse* dm = core::dmKasse();
    core::Tfokbhau* h = core::fokbhau();
    if (lCreate)
        core::FormUebersetzen(this);
    // The buttons follow the rights of the operator at the till now (not of the one who was
    // there at the first showing), and the captions the settings as they are now.
    KnoepfeNachRechten();
    bool numEingabe = false;
    // Captions and the keypad choice need the open settings table; without it, the buttons keep
    // their texts and the keypad stays hidden.
    if (dm && dm->tabVardat.active()) {
        core::Kvardat kv(dm->tabVardat);
        const struct {
            QPushButton* k;
            QString text;
            const char* vorgabe;
        } captions[] = { { btBar, kv.BARTEXT(), "Bar" }, { btEc, kv.SCHECKTEXT(), "EC" },
            { btKredit, kv.KARTETEXT(), "Karte" }, { btGut, kv.GUTTEXT(), "Gutschein" },
            { btRab, kv.ZARABTEXT(), "Rabatt" } };
        for (const auto& c : captions)
            c.k->setText(c.text.trimmed().isEmpty() ? core::Uebersetze(QString::fromLatin1(c.vorgabe))
                                                    : c.text.trimmed());
        numEingabe = kv.NUMEINGABE();
    }
    int prozent = 100;
    // The scale is the screen height over VAR_SCALE+150, and never below 10%. A 1080-high screen
    // gives 100% with VAR_SCALE 930 and 75% with VAR_SCALE 1290. The >0 test keeps the divisor
    // from being zero.
    if (const QScreen* schirm = QGuiApplication::primaryScreen(); schirm && h && h->VAR_SCALE + 150 > 0)
        prozent = std::max(10, schirm->geometry().height() * 100 / (h->VAR_SCALE + 150));
    Anordnen(prozent);
    lCreate = false;

    tkEingabe->setVisible(numEingabe);
    // Each showing starts a new payment: nothing paid yet, the panel enabled, the notice hidden
    // and the buttons released.
    nGesZahl = 0;
    paEin->setEnabled(true);
    paECZahl->hide();
    FreigabeZahlArten();
    Zentrieren();
    edGegeben->setEnabled(true);
    edGegeben->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------- buttons and keys

void Tfokbzahl::SperrZahlArten()
{
    for (QPushButton* k : zahlKnoepfe_)
        k->setEnabled(false);
}

void Tfokbzahl::FreigabeZahlArten()
{
    for (QPushButton* k : zahlKnoepfe_)
        k->setEnabled(true);
}

void Tfokbzahl::Knopf(int nZArt)
{
    // A click while beschaeftigt_ is set is dropped.
    if (beschaeftigt_)
        return;
    // The buttons stay locked for the whole of ZahlVerarb and are released when it leaves.
    Freigabe f(*this);
    ZahlVerarb(nZArt);
}

void Tfokbzahl::btBarClick()
{
    Knopf(kZArtBar);
}
void Tfokbzahl::btKreditClick()
{
    Knopf(kZArtKarte);
}
void Tfokbzahl::btEcClick()
{
    Knopf(kZArtScheck);
}
void Tfokbzahl::btRabClick()
{
    Knopf(kZArtRabatt);
}

void Tfokbzahl::btSetGeldClick()
{
    // Copies the total's text as shown; Total() parses that same text.
    edGegeben->setText(laTotal->text());
    edGegeben->setFocus(Qt::OtherFocusReason);
}

double Tfokbzahl::Total() const
{
    return BetragAusText(laTotal->text());
}

bool Tfokbzahl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edGegeben && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter in the amount field pays in cash unless beschaeftigt_ is set, and the key is
            // consumed either way.
            if (!beschaeftigt_)
                ZahlVerarb(kZArtBar);
            return true;
        }
        if (key == Qt::Key_Escape) {
            btAbortClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Tfokbzahl::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Escape:
        btAbortClick();
        e->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // No default button: Enter counts only in the amount field.
        e->accept();
        return;
    default:
        QDialog::keyPressEvent(e);
    }
}

// Every close by reject goes through the abort handler.
void Tfokbzahl::reject()
{
    btAbortClick();
}

} // namespace till
