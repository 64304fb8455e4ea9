// The ways into the closing checklist: the till's menu entry and the main menu's closing.
#include "closing/abschluss/kb_kaabmenu.h"
#include "closing/buero/kb_buero.h"
#include "closing/buero/kb_sollist.h"
#include "core/kb_dm.h"
#include "core/kb_fenster.h"
#include "core/kb_hau.h"
#include "core/kb_kvardat.h"
#include "core/kb_steuer.h"
#include "core/lib2.h"
#include "fiscal/tksv.h"
#include "system/message_service.h"
#include "till/bildschirm/kb_kas.h"
#include "till/kas_dienste.h"
#include "till/kas_register.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

namespace closing {

namespace {

const QString kTitel = QStringLiteral("Kassenabschluß");
constexpr int kRechtAbschluss = 13;

// A receipt is open or a posting unfinished: the day cannot be closed now.
bool BelegOffen(till::Tfokbkas& k)
{
    double inProgress = 0;
    if (core::TdmKasse* dm = core::dmKasse(); dm && dm->tabVardat.active() && !dm->tabVardat.isEmpty()) {
        dm->tabVardat.refresh();
        inProgress = core::Kvardat(dm->tabVardat).INPROGRESS();
    }
    return !k.beleg.lKassKopf || k.GezeigtesTotal() != 0 || inProgress > 0
        || till::kasDienste().buchung->HatOffeneBuchung();
}

QMdiSubWindow* Rahmen(const till::Tfokbkas* k)
{
    return k ? qobject_cast<QMdiSubWindow*>(k->parentWidget()) : nullptr;
}

} // namespace

TKaAbMenu& KaAbMenu()
{
    static QPointer<TKaAbMenu> menue;
    if (!menue)
        menue = new TKaAbMenu(core::fokbhau());
    return *menue;
}

bool KassenabschlussZeigen()
{
    if (!BueroRecht(kRechtAbschluss, kTitel))
        return false;
    TKaAbMenu& m = KaAbMenu();
    vdsys::messages().runDialog(m, kTitel);
    return true;
}

void Kassenabschlu1Click()
{
    till::Tfokbkas* k = till::fokbkas();
    core::Tfokbhau* h = core::fokbhau();
    if (!k || !h)
        return;
    if (BelegOffen(*k)) {
        core::Meldung(QStringLiteral("Kassierfehler"),
            core::Uebersetze(QStringLiteral("Bevor Sie die Kasse schließen können müssen Sie den aktuellen "
                                            "Kassiervorgang beenden!")));
        return;
    }
    // The closing of the open day, not a correction of an archived one.
    if (TSollIst* s = SollIst())
        s->lKorr = false;
    if (!KassenabschlussZeigen())
        return;
    h->ausgabeziel.bildschirm = true;
    // The till that opened the checklist closes (subject to its own close rules).
    if (till::Tfokbkas* noch = till::fokbkas())
        noch->btCloseClick();
}

void AbMenu1Click()
{
    core::Tfokbhau* h = core::fokbhau();
    core::TdmKasse* dm = core::dmKasse();
    if (!h || !dm)
        return;
    struct Aktiv {
        core::Tfokbhau* h;
        explicit Aktiv(core::Tfokbhau* hau)
            : h(hau)
        {
            h->lKaAbAktiv = true;
        }
        ~Aktiv() { h->lKaAbAktiv = false; }
    } aktiv(h);

    // The till screen serves the closing with its postings, printing and day tables.
    if (!core::MdiKindOffen(h, QStringLiteral("fokbkas")) && !till::OeffneKasse())
        return;
    till::Tfokbkas* k = till::fokbkas();
    if (!k)
        return;
    if (fiscal::ksv().cAccessToken.isEmpty()) {
        h->ZeigeInfo(core::Uebersetze(QStringLiteral("Anmeldung an die TSE. Bitte warten...")));
        QApplication::processEvents();
        till::KasRegErzeugen(*dm, *h, false, QString());
        QApplication::processEvents();
        till::kasDienste().tse->SendAuth();
        h->ZeigeInfo(QString());
    }
    if (QMdiSubWindow* r = Rahmen(k))
        r->showMinimized();
    else
        k->showMinimized();
    core::cgMenu(*h)->Leeren();
    Kassenabschlu1Click();
    // A till that stayed open (a receipt taken up after an interruption, a refusal) is shown
    // again with its own menu; otherwise the main menu returns.
    QString zustand = QStringLiteral("Haupt");
    if (till::Tfokbkas* offen = till::fokbkas()) {
        if (QMdiSubWindow* r = Rahmen(offen))
            r->showMaximized();
        else
            offen->showMaximized();
        zustand = offen->beleg.lKassKopf ? QStringLiteral("Kasse") : QStringLiteral("KasseAktiverBeleg");
    }
    if (h->schritte.menueAufbauen)
        h->schritte.menueAufbauen(zustand);
    else
        core::MenueAufbauen(*h, zustand);
}

} // namespace closing
