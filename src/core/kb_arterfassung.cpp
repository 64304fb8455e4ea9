/*
 * Runs the window that enters a new article's data. The constructor opens the article through
 * art_, fills the fields from its values, and hooks the four code fields (price unit, quantity
 * unit, tax group, goods group) to eventFilter. On entry eventFilter shows the F5 hint, on leaving
 * it checks the code against the variable data, and on a double click it opens the pick list.
 * btOkClick checks everything, stores through art_, refreshes the program's article cursors,
 * closes the window and then hands the article number to the take-over callback. Beenden runs
 * once, on close or destruction: it discards an article that is still open, clears the F-keys and
 * emits geschlossen. ErzeugeArtErfassung returns only a window whose article opened, and
 * ZeigeArtErfassung puts it into the main window's MDI area.
 */
#include "core/kb_arterfassung.h"

#include "core/kb_dm.h"
#include "core/kb_fenster.h"
#include "core/kb_geld.h"
#include "core/kb_hau.h"
#include "core/kb_infof5.h"
#include "core/kb_spaltentitel.h"
#include "core/kb_tabhilfen.h"
#include "core/kb_tasten.h"
#include "core/kb_vardaten.h"
#include "core/lib2.h"
#include "system/clock.h"
#include "xbase/error.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>

namespace core {
namespace {

const char kFehler[] = "Fehler";
const char kUngueltig[] = "Ungültige Eingabe";

QString betragText(double wert)
{
    // German format with two decimals, so 12.5 becomes "12,50".
    return QLocale(QLocale::German).toString(wert, 'f', 2);
}

} // namespace

TArtErfassung::TArtErfassung(const QString& arnr, Uebernahme uebernahme, QWidget* parent)
    : QWidget(parent)
    , uebernahme_(std::move(uebernahme))
{
    setObjectName(QStringLiteral("ArtErfassung"));
    setWindowTitle(QStringLiteral("Artikel neu erfassen"));
    Aufbauen();
    if (TdmKasse* dm = dmKasse()) {
        try {
            // A read error is reported here, and the fields are still filled from what
            // art_.Werte() returns.
            art_.Oeffnen(*dm, arnr);
        } catch (const xb::XBaseError& e) {
            Meldung(QStringLiteral("Artikel neu erfassen"), FehlerText(e));
        }
    }
    const ArtWerte w = art_.Werte();
    edARNR->setText(art_.Arnr());
    edSORT->setText(w.SORT);
    edBEZ->setText(w.BEZ);
    // A price unit of 0 or less shows as an empty field rather than a number.
    edPP->setText(w.PP > 0 ? QString::number(w.PP) : QString());
    edME->setText(w.ME);
    edMWKZ->setText(w.MWKZ);
    edGRU->setText(w.GRU);
    edBVK->setText(betragText(w.BVK));
    // Fills the description labels beside the code fields, without any messages.
    for (QLineEdit* f : { edPP, edME, edMWKZ, edGRU })
        PruefeCodeFeld(f, false);
    // Enter and the arrows move the focus; Escape closes the window, which discards.
    TTastenFilter::Optionen opt;
    opt.pfeile = true;
    InstalliereTastenSteuer(this, opt);
}

TArtErfassung::~TArtErfassung()
{
    // A window destroyed without its close (the program ending) discards as the abort does.
    Beenden();
}

void TArtErfassung::Aufbauen()
{
    auto* gitter = new QGridLayout;
    int zeile = 0;
    // Each call adds one row: the caption in column 0 and the field in column 1. A code field also
    // gets a label in column 2, named "la" plus its name without "ed" (edPP gives laPP), and only
    // these fields get the event filter.
    const auto edit = [&](const char* caption, const char* name, int maxLaenge, QLabel** label) {
        auto* l = new QLabel(QString::fromUtf8(caption), this);
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        if (maxLaenge > 0)
            e->setMaxLength(maxLaenge);
        gitter->addWidget(l, zeile, 0);
        gitter->addWidget(e, zeile, 1);
        if (label) {
            *label = new QLabel(this);
            (*label)->setObjectName(QStringLiteral("la") + QString::fromLatin1(name).mid(2));
            (*label)->setMinimumWidth(200);
            gitter->addWidget(*label, zeile, 2);
            e->installEventFilter(this);
        }
        ++zeile;
        return e;
    };
    edARNR = edit("Artikelnummer:", "edARNR", 20, nullptr);
    // The article number is only shown: it is read-only and kept out of the focus chain.
    edARNR->setReadOnly(true);
    edARNR->setFocusPolicy(Qt::NoFocus);
    edSORT = edit("Kurzbezeichnung:", "edSORT", 15, nullptr);
    edBEZ = edit("Bezeichnung:", "edBEZ", 80, nullptr);
    edBEZ->setMinimumWidth(320);
    edPP = edit("Preiseinheit:", "edPP", 9, &laPP);
    edME = edit("Mengeneinheit:", "edME", 3, &laME);
    edMWKZ = edit("MwSt/Erlösgruppe:", "edMWKZ", 6, &laMWKZ);
    edGRU = edit("Warengruppe:", "edGRU", 4, &laGRU);
    edBVK = edit("Verkaufspreis:", "edBVK", 14, nullptr);
    // Short name and goods group are kept in upper case, as Ordavia keeps them.
    for (QLineEdit* e : { edSORT, edGRU })
        connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
            // The text is rewritten only when its case differs, and the cursor is put back,
            // because setText would move the cursor to the end.
            if (t != t.toUpper()) {
                const int pos = e->cursorPosition();
                e->setText(t.toUpper());
                e->setCursorPosition(pos);
            }
        });
    for (QLineEdit* e : { edPP, edME, edMWKZ, edGRU })
        connect(e, &QLineEdit::textChanged, this, [this, e] { PruefeCodeFeld(e, false); });

    btOk = new QPushButton(QStringLiteral("OK"), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    btAbbruch = new QPushButton(QStringLiteral("Abbrechen"), this);
    btAbbruch->setObjectName(QStringLiteral("btAbbruch"));
    connect(btOk, &QPushButton::clicked, this, [this] { btOkClick(); });
    connect(btAbbruch, &QPushButton::clicked, this, [this] { btAbbruchClick(); });
    auto* knoepfe = new QHBoxLayout;
    knoepfe->addStretch();
    knoepfe->addWidget(btOk);
    knoepfe->addWidget(btAbbruch);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(gitter);
    layout->addStretch();
    layout->addLayout(knoepfe);
    // Tab order from the short name to Abbrechen. The article number is not in it.
    setTabOrder(edSORT, edBEZ);
    setTabOrder(edBEZ, edPP);
    setTabOrder(edPP, edME);
    setTabOrder(edME, edMWKZ);
    setTabOrder(edMWKZ, edGRU);
    setTabOrder(edGRU, edBVK);
    setTabOrder(edBVK, btOk);
    setTabOrder(btOk, btAbbruch);
}

int TArtErfassung::CodeTyp(const QWidget* feld) const
{
    // Code types in the variable data: 8 price unit, 7 quantity unit, 6 tax/revenue group, 9 goods
    // group. Any other field gives 0, which skips all code handling.
    if (feld == edPP)
        return 8;
    if (feld == edME)
        return 7;
    if (feld == edMWKZ)
        return 6;
    if (feld == edGRU)
        return 9;
    return 0;
}

QLabel* TArtErfassung::CodeLabel(const QWidget* feld) const
{
    if (feld == edPP)
        return laPP;
    if (feld == edME)
        return laME;
    if (feld == edMWKZ)
        return laMWKZ;
    if (feld == edGRU)
        return laGRU;
    return nullptr;
}

bool TArtErfassung::PruefeCodeFeld(QLineEdit* feld, bool meldung)
{
    const int typ = CodeTyp(feld);
    TdmKasse* dm = dmKasse();
    // With no code field or no data module there is nothing to check, and the field is accepted.
    if (!typ || !dm)
        return true;
    QLabel* label = CodeLabel(feld);
    const QString text = feld->text().trimmed();
    // An empty code is allowed and clears its description.
    if (text.isEmpty()) {
        label->clear();
        return true;
    }
    if (typ == 8) {
        // The price unit is the numeric key: a whole number above 0.
        bool ok = false;
        const int kzn = text.toInt(&ok);
        if (!ok || kzn <= 0) {
            label->clear();
            if (meldung)
                Warnung(QString::fromUtf8(kFehler), QString::fromUtf8(kUngueltig));
            return false;
        }
        return PruefVarDaten(typ, QString(), QStringLiteral("BEZEICH"), kzn, label, dm->VariTable, meldung);
    }
    // Every other code is looked up by its text. PruefVarDaten fills the label from BEZEICH and
    // gives the result.
    return PruefVarDaten(typ, text, QStringLiteral("BEZEICH"), 0, label, dm->VariTable, meldung);
}

void TArtErfassung::FeldBetreten(QLineEdit* feld)
{
    static const char* const hints[]
        = { "Preiseinheit-Info / Auswahlliste", "Mengeneinheit-Info / Auswahlliste",
              "Mwst/Erlösgruppen-Info / Auswahlliste", "Warengruppen-Info / Auswahlliste" };
    const int typ = CodeTyp(feld);
    // Picks the hint by code type: 8 gives 0, 7 gives 1, 6 gives 2, and 9 or anything else gives
    // 3.
    const int i = typ == 8 ? 0 : typ == 7 ? 1 : typ == 6 ? 2 : 3;
    FTastenFolge f;
    // Every F-key is set to nil except F5, which offers the info and pick list for this field.
    for (FTaste& t : f)
        t.code = QString::fromLatin1(kFTasteNil);
    f[4] = FTaste { QStringLiteral("f5_info"), QString::fromUtf8(hints[i]) };
    SetzFTasten(f, MFSPB, MHint);
    SetzVariAkt(typ);
    // Only the quantity unit field rechecks its label on entry.
    if (typ == 7)
        PruefeCodeFeld(feld, false);
}

bool TArtErfassung::FeldVerlassen(QLineEdit* feld)
{
    // A failing code leaves the F5 hint and the current variable type in place. eventFilter then
    // moves the focus back.
    if (!PruefeCodeFeld(feld, true))
        return false;
    FTastenFolge f;
    for (FTaste& t : f)
        t.code = QString::fromLatin1(kFTasteNil);
    f[4] = FTaste {};
    SetzFTasten(f, MFSPB, MHint);
    SetzVariAkt(0);
    return true;
}

void TArtErfassung::CodeAuswahl(QLineEdit* feld)
{
    const int typ = CodeTyp(feld);
    if (!typ)
        return;
    SetzVariAkt(typ);
    // The QPointer makes the pick list write nothing if the field is gone by the time a value is
    // chosen.
    QPointer<QLineEdit> ziel(feld);
    ZeigeF5Info(this, [ziel](const QString&, const QString& wert) {
        if (ziel)
            ziel->setText(wert);
    });
}

bool TArtErfassung::eventFilter(QObject* watched, QEvent* event)
{
    auto* feld = qobject_cast<QLineEdit*>(watched);
    if (feld && CodeTyp(feld)) {
        switch (event->type()) {
        case QEvent::FocusIn:
            FeldBetreten(feld);
            break;
        case QEvent::FocusOut: {
            const auto grund = static_cast<QFocusEvent*>(event)->reason();
            // Only a move within the window checks; the window losing the focus does not.
            if (grund == Qt::ActiveWindowFocusReason || grund == Qt::PopupFocusReason || geschlossen_)
                break;
            if (!FeldVerlassen(feld)) {
                QPointer<QLineEdit> zurueck(feld);
                // The refocus is queued with a zero timer, so it runs after the focus change in
                // progress has finished.
                QTimer::singleShot(0, this, [zurueck] {
                    if (zurueck)
                        zurueck->setFocus(Qt::OtherFocusReason);
                });
            }
            break;
        }
        case QEvent::MouseButtonDblClick:
            CodeAuswahl(feld);
            // The double click is consumed, so the line edit does not also select a word.
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool TArtErfassung::btOkClick()
{
    TdmKasse* dm = dmKasse();
    // Without an open article or a data module nothing is stored and the window stays open.
    if (!art_.Offen() || !dm)
        return false;
    // The code fields once more: a field never entered or filled by the pick list was not
    // checked on leaving.
    for (QLineEdit* f : { edPP, edME, edMWKZ, edGRU }) {
        if (!PruefeCodeFeld(f, true)) {
            f->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    bool ok = false;
    // The price is read as a German-format number. An unreadable or negative value stops here with
    // the focus on the price field.
    const double bvk = DeutscheZahl(edBVK->text().trimmed(), &ok);
    if (!ok || bvk < 0) {
        Warnung(QString::fromUtf8(kFehler), QString::fromUtf8(kUngueltig));
        edBVK->setFocus(Qt::OtherFocusReason);
        return false;
    }
    ArtWerte w;
    w.SORT = edSORT->text().trimmed();
    w.BEZ = edBEZ->text().trimmed();
    // The field has already been checked, so an empty price unit gives 0 through toInt.
    w.PP = edPP->text().trimmed().toInt();
    w.ME = edME->text().trimmed();
    w.MWKZ = edMWKZ->text().trimmed();
    // The goods group is upper-cased again, because a value set by the pick list bypasses the
    // textEdited hook.
    w.GRU = edGRU->text().trimmed().toUpper();
    w.BVK = RundeBetrag(bvk);
    const QString arnr = art_.Arnr();
    try {
        // Any std::exception from storing is reported, and the window stays open with gespeichert_
        // false.
        art_.Speichern(w, vdsys::activeClock().now().date(), dm->VariTable);
    } catch (const std::exception& e) {
        Meldung(QStringLiteral("Artikel neu erfassen"), FehlerText(e));
        return false;
    }
    // Set before the close, so the geschlossen signal emitted by Beenden reports true.
    gespeichert_ = true;
    // The program's own cursors see the article as stored.
    for (xb::Table* t : { &dm->tabArtikel, &dm->tabArtVK, &dm->ArtSuch })
        if (t->active() && t->state() == xb::Table::State::Browse)
            t->refresh();
    // The callback is copied first, so calling it does not depend on this window after the close.
    const Uebernahme uebernahme = uebernahme_;
    if (QWidget* sub = parentWidget(); qobject_cast<QMdiSubWindow*>(sub))
        sub->close();
    else
        close();
    // The take-over runs after the close, with the article number read before storing.
    if (uebernahme)
        uebernahme(arnr);
    return true;
}

void TArtErfassung::btAbbruchClick()
{
    if (QWidget* sub = parentWidget(); qobject_cast<QMdiSubWindow*>(sub))
        sub->close();
    else
        close();
}

void TArtErfassung::Beenden()
{
    // Runs only once, because both closeEvent and the destructor call it.
    if (geschlossen_)
        return;
    geschlossen_ = true;
    // An article still open is discarded. Errors are reported rather than thrown, since this also
    // runs from the destructor.
    if (art_.Offen()) {
        try {
            art_.Verwerfen();
        } catch (const std::exception& e) {
            Meldung(QStringLiteral("Artikel neu erfassen"), FehlerText(e));
        }
    }
    LoescheFTasten(MFSPB, MHint);
    SetzVariAkt(0);
    // The main form is made active again only while the main window exists.
    if (fokbhau())
        SetzFormAktiv(QStringLiteral("Kasse"));
    emit geschlossen(gespeichert_);
}

void TArtErfassung::closeEvent(QCloseEvent* e)
{
    Beenden();
    e->accept();
}

void TArtErfassung::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    SetzFormAktiv(QStringLiteral("ArtErfassung"));
    FormUebersetzen(this);
    QPointer<QLineEdit> sort(edSORT);
    // The short name gets the focus after the show has finished, through a zero timer.
    QTimer::singleShot(0, this, [sort] {
        if (sort)
            sort->setFocus(Qt::OtherFocusReason);
    });
}

TArtErfassung* ErzeugeArtErfassung(const QString& arnr, TArtErfassung::Uebernahme uebernahme)
{
    // Needs both the main window and the data module, and otherwise returns nullptr.
    if (!fokbhau() || !dmKasse())
        return nullptr;
    auto* f = new TArtErfassung(arnr, std::move(uebernahme));
    // A window whose article did not open is deleted and reported instead of returned.
    if (!f->Offen()) {
        delete f;
        Meldung(QStringLiteral("Artikel neu erfassen"),
            Uebersetze(
                QStringLiteral("Der Artikel %1 kann nicht erfasst werden: er wurde nicht gefunden oder wird "
                               "an einer anderen Kasse bearbeitet."))
                .arg(arnr.trimmed()));
        return nullptr;
    }
    return f;
}

void ZeigeArtErfassung(TArtErfassung* f)
{
    Tfokbhau* h = fokbhau();
    if (!h || !f)
        return;
    QMdiSubWindow* sub = h->mdiArea()->addSubWindow(f);
    // The sub-window is deleted on close, together with the form inside it.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->show();
    h->mdiArea()->setActiveSubWindow(sub);
}

} // namespace core
