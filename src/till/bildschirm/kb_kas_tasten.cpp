// The till screen: keys (the till's own rules first, then the shared key routine of the entry
// windows) and the focus changes of the entry fields.
#include "till/bildschirm/kb_kas.h"

#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/kb_kvardat.h"
#include "core/kb_tabellen.h"
#include "core/kb_tabhilfen.h"
#include "core/kb_tasten.h"
#include "xbase/table.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>

namespace till {
namespace {

bool IstEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Disarms the key handling while a key is processed, also when an exception passes.
class Entschaerft {
public:
    explicit Entschaerft(bool& flag)
        : f_(flag)
    {
        f_ = false;
    }
    ~Entschaerft() { f_ = true; }
    Entschaerft(const Entschaerft&) = delete;
    Entschaerft& operator=(const Entschaerft&) = delete;

private:
    bool& f_;
};

} // namespace

bool Tfokbkas::eventFilter(QObject* watched, QEvent* event)
{
    const auto feld = [&]() -> QWidget* {
        for (QWidget* w : { static_cast<QWidget*>(EditMenge), static_cast<QWidget*>(EditArtWg),
                 static_cast<QWidget*>(EditVk), static_cast<QWidget*>(EditRabatt) })
            if (watched == w)
                return w;
        return nullptr;
    };
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut: {
        const auto grund = static_cast<QFocusEvent*>(event)->reason();
        if (fokusSperre_ || grund == Qt::PopupFocusReason)
            break;
        QWidget* f = feld();
        if (grund == Qt::ActiveWindowFocusReason) {
            // The window lost or regained activation (a dialog, a message box, another
            // program): the field keeps what it holds. Only a field that was given the focus
            // while the window was inactive is entered now; the field the focus left then is
            // left now, without the article field's exit, which the code that moved the focus
            // ran as it needed.
            if (event->type() == QEvent::FocusIn && f && f != betreten_) {
                if (QWidget* alt = betreten_) {
                    betreten_ = nullptr;
                    const bool exitVorher = keinExit_;
                    keinExit_ = true;
                    FeldVerlassen(alt);
                    keinExit_ = exitVorher;
                }
                betreten_ = f;
                FeldBetreten(f);
            }
            break;
        }
        if (watched == lbBonVor) {
            if (core::Tfokbhau* h = core::fokbhau())
                h->lMenuActive = event->type() == QEvent::FocusOut;
            break;
        }
        if (f) {
            if (event->type() == QEvent::FocusIn) {
                betreten_ = f;
                FeldBetreten(f);
            } else {
                if (betreten_ == f)
                    betreten_ = nullptr;
                FeldVerlassen(f);
            }
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        if (watched == static_cast<QObject*>(gbKunde)) {
            Kundenauswhlen1Click();
            return true;
        }
        break;
    case QEvent::ContextMenu:
        if (watched == EditArtWg || watched == EditMenge || watched == EditVk || watched == EditRabatt) {
            // The entry panel offers no context menu; the request takes the focus home.
            FokusMenge();
            return true;
        }
        break;
    case QEvent::KeyPress: {
        auto* ke = static_cast<QKeyEvent*>(event);
        if (TasteBearbeiten(watched, ke->key(), ke->modifiers()))
            return true;
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

bool Tfokbkas::TasteBearbeiten(QObject* watched, int key, Qt::KeyboardModifiers mod)
{
    if (!lKeyDown)
        return false;
    core::TdmKasse* dm = core::dmKasse();
    if (!dm || !dm->tabKasse.active())
        return false;
    Entschaerft sperre(lKeyDown);
    xb::Table& k = dm->tabKasse;
    // The field the key was sent to; the application's focus widget is null while the
    // program's window is not the active one (a key can still reach it then).
    QWidget* aktiv = qobject_cast<QWidget*>(watched);
    if (!aktiv)
        aktiv = QApplication::focusWidget();
    const bool enter = IstEnter(key) && !(mod & Qt::ShiftModifier);

    if (enter && aktiv == EditRabatt) {
        EingabenUebernehmen();
        k.last();
        if (k.asNumber(QStringLiteral("MENGE")) == 0 || k.asNumber(QStringLiteral("VK")) == 0)
            EditArtWgExit();
        RabattRegeln();
        btPosOkClick();
        return true;
    }
    bool posEnter = false;
    if (dm->tabVardat.active())
        posEnter = core::Kvardat(dm->tabVardat).POSENTER();
    if (enter && !posEnter && (aktiv == EditMenge || aktiv == EditVk)) {
        EingabenUebernehmen();
        k.last();
        const bool artikel = !k.asString(QStringLiteral("ISBN")).trimmed().isEmpty();
        const double andere
            = aktiv == EditMenge ? k.asNumber(QStringLiteral("VK")) : k.asNumber(QStringLiteral("MENGE"));
        if (artikel && andere != 0) {
            btPosOkClick();
            return true;
        }
    }
    if (key == Qt::Key_Escape) {
        if (GezeigtesTotal() > 0 || aktiv != EditMenge)
            btClearClick();
        else
            btCloseClick();
        return true;
    }

    // The shared key routine of the entry windows, on kasse.dbf. Moving the row takes what
    // the fields hold first; every other key leaves the typing alone.
    if (key == Qt::Key_PageUp || key == Qt::Key_PageDown)
        EingabenUebernehmen();
    int taste = key;
    const bool erledigt = core::DlgTastenSteuer(this, aktiv, taste, mod, true, &k, false);
    if (erledigt && (key == Qt::Key_PageUp || key == Qt::Key_PageDown))
        ZeileAnzeigen();
    return erledigt;
}

void Tfokbkas::RabattRegeln()
{
    core::TdmKasse* dm = core::dmKasse();
    if (!dm || !dm->tabArtikel.active())
        return;
    xb::Table& k = dm->tabKasse;
    xb::Table& art = dm->tabArtikel;
    const QString arnr = k.asString(QStringLiteral("ISBN")).trimmed().toUpper();
    if (arnr.isEmpty() || !core::SetzIndex(art, QStringLiteral("ARNR"), QStringLiteral("Kasse"))
        || !art.seek(arnr.leftJustified(20, QLatin1Char(' '))))
        return;
    double rabatt = k.asNumber(QStringLiteral("RABATT"));
    const double maxRab = art.hasField(QStringLiteral("MAXRAB")) ? art.asNumber(QStringLiteral("MAXRAB")) : 0;
    if (maxRab > 0 && rabatt > maxRab)
        rabatt = maxRab;
    if (art.hasField(QStringLiteral("RABJN"))
        && art.asString(QStringLiteral("RABJN")).trimmed().toUpper() == "J")
        rabatt = 0;
    if (rabatt != k.asNumber(QStringLiteral("RABATT"))) {
        k.edit();
        k.setNumber(QStringLiteral("RABATT"), rabatt);
        k.post();
        ZeileAnzeigen();
    }
}

} // namespace till
