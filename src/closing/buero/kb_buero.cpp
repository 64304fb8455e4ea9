/*
 * Holds the helpers the cash office's dialogs share: an event filter that drops Return and Enter
 * while the main window reports lMenuActive, the emptying of both receipt previews, and the right
 * test that shows a box when it refuses.
 */
#include "closing/buero/kb_buero.h"

#include "core/kb_hau.h"
#include "core/kb_steuer.h"
#include "core/kb_tasten.h"
#include "core/lib2.h"
#include "till/bildschirm/kb_kas.h"
#include "till/kas_dienste.h"

#include <QDialog>
#include <QKeyEvent>
#include <QListWidget>

namespace closing {

namespace {

class MenueEnterFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress) {
            const int k = static_cast<QKeyEvent*>(e)->key();
            core::Tfokbhau* h = core::fokbhau();
            // Returning true ends the key here, so the dialog never sees it; without a main
            // window, or with another key, the event goes on unchanged.
            if ((k == Qt::Key_Return || k == Qt::Key_Enter) && h && h->lMenuActive)
                return true;
        }
        return QObject::eventFilter(o, e);
    }
};

} // namespace

void BueroTastensteuerung(QDialog* d)
{
    // The filter is a child of the dialog, so it is deleted along with it.
    d->installEventFilter(new MenueEnterFilter(d));
    core::TTastenFilter::Optionen opt;
    opt.pfeile = false;
    // Arrow keys are left to the widgets (pfeile false), and Enter moves the focus on.
    opt.enterWeiter = true;
    core::InstalliereTastenSteuer(d, opt);
}

void BueroVorschauLeeren()
{
    if (till::Tfokbkas* k = till::fokbkas(); k && k->lbBonVor)
        k->lbBonVor->clear();
    till::kasDienste().druck->VorschauLeeren();
}

bool BueroRecht(int recht, const QString& titel)
{
    if (core::HatZugriff(recht))
        return true;
    core::Meldung(
        titel, core::Uebersetze(QStringLiteral("Sie haben keine Berechtigung für diese Funktion.")));
    return false;
}

} // namespace closing
