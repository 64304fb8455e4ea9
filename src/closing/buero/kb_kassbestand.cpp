/*
 * Builds and fills the balance window. It has three groups of read-only fields, one per tender;
 * their captions come from KVARDAT and their amounts from till::KassenbestandErmittlung. showEvent
 * translates the form and marks it active, then FormActivate sets the group titles and recomputes.
 * KassenbestandErmittlung clears every field before it starts, so a failure leaves them empty
 * rather than stale. The window's size follows the screen height through FensterSkalieren.
 */
#include "closing/buero/kb_kassbestand.h"

#include "core/kb_dm.h"
#include "core/kb_fenster.h"
#include "core/kb_hau.h"
#include "core/kb_kvardat.h"
#include "core/lib2.h"
#include "system/message_service.h"
#include "till/regeln/kas_regeln.h"
#include "xbase/error.h"

#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace closing {

namespace {

const QString kTitel = QStringLiteral("Kassenbestand");

// Returns an empty string without a data module, or when KVARDAT is closed or empty; Anzeige then
// shows the amount with no currency and no trailing space.
QString Wkz1()
{
    core::TdmKasse* dm = core::dmKasse();
    if (!dm || !dm->tabVardat.active() || dm->tabVardat.isEmpty())
        return QString();
    return core::Kvardat(dm->tabVardat).WKZ1().trimmed();
}

// Without an open, non-empty KVARDAT, a default-constructed text set is passed to GibZahlArtTexte.
QString ZahlArtName(const QString& art)
{
    till::ZahlArtTexte t;
    core::TdmKasse* dm = core::dmKasse();
    if (dm && dm->tabVardat.active() && !dm->tabVardat.isEmpty()) {
        core::Kvardat kv(dm->tabVardat);
        t = { kv.BARTEXT(), kv.SCHECKTEXT(), kv.KARTETEXT(), kv.GUTTEXT(), kv.ZARABTEXT() };
    }
    return till::GibZahlArtTexte(art, t).trimmed();
}

} // namespace

// Scales a window by the screen height against the main window's design height.
void FensterSkalieren(QWidget* w)
{
    core::Tfokbhau* h = core::fokbhau();
    const QScreen* s = QGuiApplication::primaryScreen();
    // A VAR_SCALE of zero or less would divide by zero, so the window keeps its size.
    if (!h || !s || h->VAR_SCALE <= 0)
        return;
    // Example: a 1080-pixel screen with VAR_SCALE 768 gives 108000/768 = 140 (truncated), so the
    // window grows by 40 percent each way. Any result of 100 or less leaves the size as built.
    const int prozent = int(s->geometry().height() * 100 / h->VAR_SCALE);
    if (prozent > 100)
        w->resize(w->width() * prozent / 100, w->height() * prozent / 100);
}

TKassBestand::TKassBestand(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("KassBestand"));
    setWindowTitle(kTitel);
    setModal(true);
    auto* lay = new QVBoxLayout(this);
    auto* zeile = new QHBoxLayout;
    // The index fixes the tender (0 Bar, 1 Scheck, 2 Karte), and KassenbestandErmittlung fills its
    // ab and sb arrays in the same order.
    const char* arten[] = { "Bar", "Scheck", "Karte" };
    for (int i = 0; i < 3; ++i) {
        gruppe[i] = new QGroupBox(QString::fromLatin1(arten[i]), this);
        gruppe[i]->setObjectName(QStringLiteral("gb") + QString::fromLatin1(arten[i]));
        auto* f = new QFormLayout(gruppe[i]);
        edAnfang[i] = new QLineEdit(gruppe[i]);
        edAktuell[i] = new QLineEdit(gruppe[i]);
        for (QLineEdit* e : { edAnfang[i], edAktuell[i] }) {
            e->setReadOnly(true);
            e->setAlignment(Qt::AlignRight);
            e->setMinimumWidth(150);
            // The fields are display only: they are never edited and never take the focus.
            e->setFocusPolicy(Qt::NoFocus);
        }
        edAnfang[i]->setObjectName(QStringLiteral("edAnfang") + QString::fromLatin1(arten[i]));
        edAktuell[i]->setObjectName(QStringLiteral("edAktuell") + QString::fromLatin1(arten[i]));
        f->addRow(QStringLiteral("Anfangsbestand:"), edAnfang[i]);
        f->addRow(QStringLiteral("Bestand aktuell:"), edAktuell[i]);
        zeile->addWidget(gruppe[i]);
    }
    PBar = new QProgressBar(this);
    PBar->setOrientation(Qt::Vertical);
    PBar->setTextVisible(false);
    PBar->hide();
    zeile->addWidget(PBar);
    lay->addLayout(zeile);
    btSchliessen = new QPushButton(QStringLiteral("Schließen"), this);
    btSchliessen->setObjectName(QStringLiteral("btSchliessen"));
    auto* unten = new QHBoxLayout;
    unten->addStretch(1);
    unten->addWidget(btSchliessen);
    lay->addLayout(unten);
    connect(btSchliessen, &QPushButton::clicked, this, &QDialog::accept);
    adjustSize();
    // Scaling runs after adjustSize, so the factor applies to the laid-out natural size.
    FensterSkalieren(this);
}

QString TKassBestand::Anzeige(std::int64_t cent, const QString& wkz)
{
    // The cents are turned into an amount by AusCent and formatted by Betragstext; the currency
    // follows after one space. For example, 12500 cents becomes the text for 125.00, then " EUR".
    const QString betrag = till::Betragstext(till::AusCent(cent));
    return wkz.isEmpty() ? betrag : betrag + QLatin1Char(' ') + wkz;
}

bool TKassBestand::KassenbestandErmittlung(bool lPBar)
{
    // The fields are cleared before any check, so every early return leaves them blank.
    for (int i = 0; i < 3; ++i) {
        edAnfang[i]->clear();
        edAktuell[i]->clear();
    }
    core::TdmKasse* dm = core::dmKasse();
    // The rule reads BESTAND_ and GELDEA_ (tabBestand and tabGeld), so both must be open.
    if (!dm || !dm->tabBestand.active() || !dm->tabGeld.active()) {
        core::Meldung(kTitel, core::Uebersetze(QStringLiteral("Die Tagesdatenbanken sind nicht geöffnet.")));
        return false;
    }
    // An empty function means the rule reports no progress (lPBar false).
    std::function<void(int, int)> fortschritt;
    if (lPBar) {
        PBar->show();
        // Each report may carry a new maximum, so the range is reset on every call.
        fortschritt = [this](int pos, int max) {
            PBar->setRange(0, max);
            PBar->setValue(pos);
        };
    }
    bool ok = true;
    try {
        // Only xb::XBaseError is caught here; its text is appended to the box on a new line.
        bestand_ = till::KassenbestandErmittlung(*dm, fortschritt);
    } catch (const xb::XBaseError& f) {
        core::Meldung(kTitel,
            core::Uebersetze(QStringLiteral("Der Kassenbestand konnte nicht ermittelt werden:"))
                + QStringLiteral("\r\n") + QString::fromUtf8(f.what()));
        ok = false;
    }
    // The bar is hidden on both outcomes, before the early return on failure.
    PBar->hide();
    if (!ok)
        return false;
    const QString wkz = Wkz1();
    // bestand_ keeps the whole result for Bestand(). The ab values fill the opening fields and the
    // sb values fill the current ones, index by index.
    const std::int64_t ab[] = { bestand_.abBar, bestand_.abScheck, bestand_.abKredit };
    const std::int64_t sb[] = { bestand_.sbBar, bestand_.sbScheck, bestand_.sbKredit };
    for (int i = 0; i < 3; ++i) {
        edAnfang[i]->setText(Anzeige(ab[i], wkz));
        edAktuell[i]->setText(Anzeige(sb[i], wkz));
    }
    return true;
}

void TKassBestand::FormActivate()
{
    const QString wkz = Wkz1();
    const char* arten[] = { "Bar", "Scheck", "Karte" };
    for (int i = 0; i < 3; ++i)
        gruppe[i]->setTitle(ZahlArtName(QString::fromLatin1(arten[i])) + QLatin1Char(' ') + wkz);
    KassenbestandErmittlung(true);
}

void TKassBestand::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    core::FormUebersetzen(this);
    core::SetzFormAktiv(objectName());
    // FormActivate sets the group titles after FormUebersetzen has run, then recomputes with the
    // progress bar.
    FormActivate();
}

void TKassBestand::keyPressEvent(QKeyEvent* e)
{
    (void)e;
    // Any key, Escape and Enter included, accepts the dialog; the key is not passed on.
    accept();
}

void KassenbestandZeigen()
{
    // A new window is built on the stack for each call and destroyed when the modal run returns;
    // its parent is the active window.
    TKassBestand w(QApplication::activeWindow());
    vdsys::messages().runDialog(w, kTitel);
}

} // namespace closing
