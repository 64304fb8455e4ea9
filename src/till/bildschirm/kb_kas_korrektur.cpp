// The till screen: corrections of the open receipt. A cancelled line is answered by a copy
// with the quantity negated (FeldRRKasse), printed like any line; returns, free lines, the
// overall discount, the goods-group buttons and the voucher sale.
#include "till/bildschirm/kb_kas.h"

#include "core/kb_dialogbau.h"
#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/kb_kvardat.h"
#include "core/kb_tabhilfen.h"
#include "core/lib2.h"
#include "system/clock.h"
#include "system/message_service.h"
#include "till/bildschirm/kb_stornowahl.h"
#include "till/regeln/kas_gutschein.h"
#include "till/regeln/kas_korrektur.h"
#include "till/regeln/kas_preis.h"
#include "xbase/table.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace till {
namespace {

// Yields null when there is no data module or the receipt table is not open, so callers need only
// test one pointer.
xb::Table* kasse()
{
    core::TdmKasse* dm = core::dmKasse();
    return dm && dm->tabKasse.active() ? &dm->tabKasse : nullptr;
}

bool OhneArtikel(const xb::Table& k)
{
    return k.asString(QStringLiteral("ISBN")).trimmed().isEmpty();
}

// The line amount of the current line, by the one rule of the till.
double ZeilenBetrag(const xb::Table& k)
{
    core::TdmKasse* dm = core::dmKasse();
    Preisfindung preis(PreisTabellen::AusModul(*dm),
        PreisEinstellungen::Lesen(dm->tabVardat, dm->VardatTable, core::fokbhau()), vdsys::activeClock());
    // The amount uses the line's discount, unit price and quantity, so cancel lists show the same
    // figure the receipt does.
    return preis.PosPreisZeile(k, k.asNumber(QStringLiteral("RABATT")), k.asNumber(QStringLiteral("VK")),
        k.asNumber(QStringLiteral("MENGE")));
}

// The goods-group buttons: 200 x 80 from (10, 10), 10 apart, rows wrapping at the width.
constexpr int kKnopfB = 200;
// Example on a 1024-pixel-wide screen: buttons start at x 10, 220, 430 and 640; the next would
// reach 1050, so it wraps to x 10, y 100.
constexpr int kKnopfH = 80;
constexpr int kRand = 10;
constexpr int kKnopfRand = 4; // between the button's edge and its caption
constexpr int kKleinsteSchrift = 6; // points: the smallest a caption shrinks to

// The button itself has no caption text; the caption is a label laid over it that ignores the
// mouse, so clicks reach the button.
QPushButton* WgKnopf(QWidget* fenster, const QString& caption, int left, int top)
{
    QPushButton* b = core::ErzeugeKnopf(left, top, kKnopfB, kKnopfH, QString(), fenster, fenster);
    // A button's caption does not wrap: a label inside it does.
    auto* text = new QLabel(caption, b);
    text->setObjectName(QStringLiteral("caption"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont f(QStringLiteral("Arial Narrow"), 22);
    f.setBold(true);
    // A caption too long for the button at that size is shown whole in a smaller one: every
    // word on a line of its own at most, all lines inside the button.
    const QRect platz = QRect(0, 0, kKnopfB, kKnopfH)
                            .marginsRemoved(QMargins(kKnopfRand, kKnopfRand, kKnopfRand, kKnopfRand));
    const QStringList woerter = caption.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A size fits when every single word fits the width and the whole wrapped caption fits in the
    // 192 x 72 inner area.
    const auto passt = [&](const QFont& probe) {
        const QFontMetrics fm(probe);
        for (const QString& w : woerter)
            if (fm.horizontalAdvance(w) > platz.width())
                return false;
        const QRect r = fm.boundingRect(platz, Qt::TextWordWrap | Qt::AlignCenter, caption);
        return r.width() <= platz.width() && r.height() <= platz.height();
    };
    // Shrinks one point at a time from 22; at 6 points the caption is used even if it still
    // overflows.
    while (f.pointSize() > kKleinsteSchrift && !passt(f))
        f.setPointSize(f.pointSize() - 1);
    text->setFont(f);
    auto* l = new QVBoxLayout(b);
    l->setContentsMargins(kKnopfRand, kKnopfRand, kKnopfRand, kKnopfRand);
    l->addWidget(text);
    b->setAccessibleName(caption);
    // The buttons take no focus, so the keyboard focus stays where it was.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

// Only an unconfirmed line (LASTREV 0) is touched: one with an article and a non-zero quantity
// times price is confirmed, any other, e.g. quantity 2 at price 0, is deleted.
void Tfokbkas::EingabeZeileAbschliessen()
{
    xb::Table* k = kasse();
    if (!k)
        return;
    EingabenUebernehmen();
    if (k->isEmpty())
        return;
    k->last();
    if (k->asNumber(QStringLiteral("LASTREV")) != 0)
        return; // no entry line: the last line is a confirmed one
    const double mal = k->asNumber(QStringLiteral("MENGE")) * k->asNumber(QStringLiteral("VK"));
    if (!OhneArtikel(*k) && mal != 0) {
        btPosOkClick();
        k->last();
        // POS OK appends the next entry line; the correction works on the confirmed ones.
        if (k->asNumber(QStringLiteral("LASTREV")) == 0 && OhneArtikel(*k))
            k->deleteRecord();
    } else {
        k->deleteRecord();
    }
}

// ---------------------------------------------------------------- Storno

void Tfokbkas::btStornoClick()
{
    xb::Table* k = kasse();
    if (!k || !EditMenge->isEnabled())
        return;
    EingabenUebernehmen();
    // The entry line is deleted once, when the dialog opens; a confirmed line never is.
    if (!k->isEmpty()) {
        k->last();
        if (k->asNumber(QStringLiteral("LASTREV")) == 0)
            k->deleteRecord();
    }
    // Record numbers are taken before the dialog, so the dialog's row i maps to saetze[i] while
    // cancel copies are appended behind them.
    std::vector<std::uint32_t> saetze;
    QStringList texte;
    for (k->first(); !k->isEmpty() && !k->eof(); k->next()) {
        saetze.push_back(k->recNo());
        texte << StornoListenText(
            k->asNumber(QStringLiteral("MENGE")), k->asString(QStringLiteral("BEZ")), ZeilenBetrag(*k));
    }
    TEStornoWahl dialog(
        texte,
        [&](const std::vector<int>& markiert) {
            for (int i : markiert) {
                // Indices out of range or records that can no longer be reached are skipped.
                if (i < 0 || std::size_t(i) >= saetze.size() || !k->goTo(saetze[std::size_t(i)]))
                    continue;
                try {
                    // The first failing cancel stops the rest of the marked lines; those already
                    // done stay cancelled.
                    FeldRRKasse(*k);
                } catch (const std::exception& e) {
                    core::Meldung(QStringLiteral("Storno"), core::FehlerText(e));
                    return;
                }
                ShowTotal(true, true);
            }
        },
        this);
    vdsys::messages().runDialog(dialog, QStringLiteral("Positionen wählen"));
    // A record left in edit by the dialog is posted before totals are shown.
    if (k->state() != xb::Table::State::Browse)
        k->post();
    ShowTotal(true, false);
    NeueLeereZeile();
    keinExit_ = true;
    FokusMenge();
    keinExit_ = false;
}

void Tfokbkas::TotalStorno1Click()
{
    xb::Table* k = kasse();
    if (!k || !EditMenge->isEnabled())
        return;
    EingabeZeileAbschliessen();
    if (!k->isEmpty()) {
        k->last();
        if (OhneArtikel(*k) && k->asNumber(QStringLiteral("LASTREV")) == 0)
            k->deleteRecord();
    }
    // Collecting all record numbers first limits the cancel to the lines that existed before; the
    // negated copies it appends are not cancelled again.
    std::vector<std::uint32_t> saetze;
    for (k->first(); !k->isEmpty() && !k->eof(); k->next())
        saetze.push_back(k->recNo());
    for (std::uint32_t r : saetze) {
        if (!k->goTo(r))
            continue;
        try {
            FeldRRKasse(*k);
        } catch (const std::exception& e) {
            core::Meldung(QStringLiteral("Total Storno"), core::FehlerText(e));
            break;
        }
        ShowTotal(false, true);
    }
    NeueLeereZeile();
    keinExit_ = true;
    FokusMenge();
    keinExit_ = false;
}

// ---------------------------------------------------------------- return, free line

void Tfokbkas::Retour1Click()
{
    xb::Table* k = kasse();
    if (!k || !EditMenge->isEnabled())
        return;
    keinExit_ = true;
    FokusMenge();
    keinExit_ = false;
    EingabenUebernehmen();
    // On an empty receipt a blank line is made first, so there is a last record to turn.
    if (k->isEmpty())
        NeueLeereZeile();
    k->last();
    k->edit();
    // Negates the quantity: 3 becomes -3, and a second press gives 3 again.
    k->setNumber(QStringLiteral("MENGE"), -k->asNumber(QStringLiteral("MENGE")));
    k->post();
    ZeileAnzeigen();
    cMerkMenge = EditMenge->text();
    EditArtWg->setFocus(Qt::OtherFocusReason);
}

void Tfokbkas::btGratisClick()
{
    xb::Table* k = kasse();
    if (!k || !btGratis->isEnabled() || !EditMenge->isEnabled())
        return;
    EingabenUebernehmen();
    if (k->isEmpty())
        NeueLeereZeile();
    k->last();
    k->edit();
    k->setNumber(QStringLiteral("VK"), 0);
    k->post();
    ZeileAnzeigen();
    // A free line with an article and a quantity is confirmed at once, and fast scan is switched
    // on if it was off.
    if (!OhneArtikel(*k) && k->asNumber(QStringLiteral("MENGE")) != 0) {
        ohneExit_ = true;
        btPosOkClick();
        ohneExit_ = false;
        if (!lSchnellScan)
            btSchnellClick();
        return;
    }
    keinExit_ = true;
    FokusMenge();
    keinExit_ = false;
}

// ---------------------------------------------------------------- overall discount

void Tfokbkas::Gesamtrabatt1Click()
{
    xb::Table* k = kasse();
    if (!k || !EditMenge->isEnabled())
        return;
    EingabeZeileAbschliessen();
    QInputDialog box(this);
    box.setWindowTitle(core::Uebersetze(QStringLiteral("Gesamtrabatt")));
    box.setLabelText(core::Uebersetze(QStringLiteral("Rabatt:")));
    box.setInputMode(QInputDialog::TextInput);
    // The box opens with the current discount, so an empty entry or a cancel keeps it unchanged.
    box.setTextValue(Zwei(beleg.nRabGes));
    const bool ok = vdsys::messages().runDialog(box, QStringLiteral("Gesamtrabatt")) == QDialog::Accepted;
    if (ok && !box.textValue().trimmed().isEmpty()) {
        // Input LiesGesamtRabatt rejects leaves the old discount in force, and the message names
        // it.
        if (const std::optional<double> r = LiesGesamtRabatt(box.textValue()))
            beleg.nRabGes = *r;
        else
            core::Meldung(QStringLiteral("Gesamtrabatt"),
                core::Uebersetze(QStringLiteral("Der Gesamtrabatt muss eine Zahl von 0 bis 100 sein. "
                                                "Es gilt weiter der bisherige Rabatt von %1 %."))
                    .arg(Zwei(beleg.nRabGes)));
    }
    ShowTotal(true, false);
    k->last();
    // A fresh entry line is added unless the last line already is an empty, unconfirmed one.
    if (k->isEmpty() || !OhneArtikel(*k) || k->asNumber(QStringLiteral("LASTREV")) != 0)
        NeueLeereZeile();
    keinExit_ = true;
    FokusMenge();
    keinExit_ = false;
}

// ---------------------------------------------------------------- goods-group buttons

void Tfokbkas::btGruClick()
{
    core::TdmKasse* dm = core::dmKasse();
    core::Tfokbhau* h = core::fokbhau();
    if (!dm || !h || !btGru->isEnabled() || !EditMenge->isEnabled())
        return;
    // Without a primary screen the window is laid out for 1024 x 768.
    const QRect bild = QGuiApplication::primaryScreen()
        ? QGuiApplication::primaryScreen()->availableGeometry()
        : QRect(0, 0, 1024, 768);
    QDialog* fenster = core::ErzeugeFormular(
        0, 0, bild.width(), bild.height(), core::Uebersetze(QStringLiteral("Warengruppen-Auswahl")), this);
    fenster->setObjectName(QStringLiteral("Warengruppen-Auswahl"));
    // Automatic delete on close is off, so the explicit delete after the dialog is the only one.
    fenster->setAttribute(Qt::WA_DeleteOnClose, false);
    fenster->setAutoFillBackground(true);
    QPalette pal = fenster->palette();
    pal.setColor(QPalette::Window, Qt::yellow);
    fenster->setPalette(pal);
    fenster->setWindowState(Qt::WindowMaximized);
    wgFenster_ = fenster;
    const int breite = bild.width();

    int left = kRand, top = kRand, inReihe = 0;
    const auto platz = [&](int& l, int& t) {
        if (inReihe > 0 && left + kKnopfB > breite) {
            left = kRand;
            top += kKnopfH + kRand;
            inReihe = 0;
        }
        l = left;
        t = top;
        left += kKnopfB + kRand;
        ++inReihe;
    };
    QString gewaehlt;
    bool abbruch = false;
    xb::Table& v = dm->VariTable;
    if (v.active() || core::OeffneTabellen({ &v }, true)) {
        v.setTag(QStringLiteral("TYPKZNC"));
        v.setFiltered(false);
        const int typ = h->VARI_WAGRU > 0 ? h->VARI_WAGRU : kTypWarengruppe;
        // The index key holds the type right-aligned in three characters, e.g. 7 seeks "  7"; the
        // loop stops at the first record of another type.
        const QString anfang = QString::number(typ).rightJustified(3, QLatin1Char(' '));
        for (bool da = v.seek(anfang, true);
             da && !v.eof() && qint64(v.asNumber(QStringLiteral("TYPE"))) == typ; v.next()) {
            const QString kzc = v.asString(QStringLiteral("KZC")).trimmed();
            const QString bez = v.asString(QStringLiteral("BEZEICH")).trimmed();
            // Entries with no code, no name, or FELD9 equal to "N" in either case get no button.
            if (kzc.isEmpty() || bez.isEmpty()
                || v.asString(QStringLiteral("FELD9"))
                        .trimmed()
                        .compare(QLatin1String("N"), Qt::CaseInsensitive)
                    == 0)
                continue;
            int l = 0, t = 0;
            platz(l, t);
            QPushButton* b = WgKnopf(fenster, bez, l, t);
            b->setObjectName(QStringLiteral("wg_") + kzc);
            b->setWhatsThis(kzc); // the goods group is the button's help keyword
            // gewaehlt is captured by reference; this is sound because the dialog runs to its end
            // before this method returns.
            connect(b, &QPushButton::clicked, fenster, [fenster, kzc, &gewaehlt] {
                gewaehlt = kzc;
                fenster->accept();
            });
        }
    }
    // "Abbruch": placed as the next button, then centred; below a row that holds others.
    int l = 0, t = 0;
    // Computed before placing: true when the current row already has buttons and Abbruch still
    // fits in it.
    const bool reiheHatAndere = inReihe > 0 && left + kKnopfB <= breite;
    platz(l, t);
    QPushButton* ab = WgKnopf(fenster, core::Uebersetze(QStringLiteral("Abbruch")), l, t);
    ab->setObjectName(QStringLiteral("btAbbruch"));
    if (reiheHatAndere)
        t += kKnopfH + 40;
    // Abbruch is centred horizontally; in a shared row it moves 120 pixels down (button height
    // plus 40), e.g. x 412 on a 1024-pixel-wide screen.
    ab->move((breite - kKnopfB) / 2, t);
    connect(ab, &QPushButton::clicked, fenster, [fenster, &abbruch] {
        abbruch = true;
        fenster->reject();
    });
    vdsys::messages().runDialog(*fenster, QStringLiteral("Warengruppen-Auswahl"));
    delete fenster;
    wgFenster_ = nullptr;
    // Without a choice, whether by Abbruch or by closing the window, the article field is emptied
    // and gets the focus.
    if (!gewaehlt.isEmpty()) {
        WarengruppeGewaehlt(gewaehlt);
    } else {
        keinExit_ = true;
        EditArtWg->setFocus(Qt::OtherFocusReason);
        keinExit_ = false;
        EditArtWg->clear();
        EingabenUebernehmen();
    }
    (void)abbruch;
}

void Tfokbkas::WarengruppeGewaehlt(const QString& kzc)
{
    xb::Table* k = kasse();
    if (!k)
        return;
    if (!k->isEmpty())
        k->last();
    EingabenUebernehmen();
    if (k->isEmpty())
        NeueLeereZeile();
    // ladeFelder_ is raised only while the code is written into the field.
    ladeFelder_ = true;
    EditArtWg->setText(kzc);
    ladeFelder_ = false;
    EingabenUebernehmen();
    EditArtWgExit();
    k->last();
    // The code is recognised like a typed one; a last line without an article afterwards ends the
    // method.
    if (OhneArtikel(*k))
        return; // the line was discarded (a cancelled voucher number)
    keinExit_ = true;
    EditVk->setFocus(Qt::OtherFocusReason);
    keinExit_ = false;
}

// ---------------------------------------------------------------- voucher sale

void Tfokbkas::btGutClick()
{
    core::TdmKasse* dm = core::dmKasse();
    if (!dm || !btGut->isEnabled() || !EditMenge->isEnabled())
        return;
    // Without a voucher goods group nothing is sold and a message says so.
    const QString gschgru = core::Kvardat(dm->tabVardat).GSCHGRU().trimmed();
    if (gschgru.isEmpty()) {
        core::Meldung(QStringLiteral("Vendaro"),
            core::Uebersetze(
                QStringLiteral("In den Einstellungen ist keine Gutschein-Warengruppe eingetragen.")));
        return;
    }
    WarengruppeGewaehlt(gschgru);
    xb::Table* k = kasse();
    if (!k || k->isEmpty())
        return;
    k->last();
    if (OhneArtikel(*k))
        return;
    // A sold voucher line gets the first currency code from the settings.
    k->edit();
    k->setString(QStringLiteral("WKZ"), core::Kvardat(dm->tabVardat).WKZ1().trimmed());
    k->post();
}

bool Tfokbkas::GutscheinNummerFragen()
{
    const std::optional<GutscheinEinloesung> g = GetGSNr(QStringLiteral("P"));
    if (g)
        return true;
    // Without a number no voucher is sold: the line goes.
    btClearClick();
    return false;
}

} // namespace till
