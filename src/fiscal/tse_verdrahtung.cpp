/*
 * Wires the cloud TSE into the program at start. VerdrahteTse installs the global client built
 * from the settings, creates one transaction object on it with the configured log folder, and sets
 * up the till's services with a TSE service bound to that object, making them the till's current
 * services. It then routes both the "KasseClick" menu entry and the main window's till-opening
 * step through KasseMitTseOeffnen, which hands the opening to btKasseClick. The returned
 * TseAnbindung owns the transaction object and the services, and its destructor unhooks everything
 * in reverse order.
 */
#include "fiscal/tse_verdrahtung.h"

#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/kb_steuer.h"
#include "fiscal/kb_export_dsfinvk.h"
#include "fiscal/tksv.h"
#include "fiscal/tse_einrichtung.h"
#include "fiscal/tse_kassendienst.h"
#include "fiscal/tse_transaktion.h"
#include "system/config.h"
#include "till/bildschirm/kb_kas.h"
#include "till/kas_dienste.h"
#include "till/kas_verdrahtung.h"

#include <memory>

namespace fiscal {

TseEinrichtungEinstellungen EinrichtungAusKonfig()
{
    const auto& c = vdsys::activeConfig();
    TseEinrichtungEinstellungen e;
    e.cEinrichtungsPasswort = c.text(vdsys::Setting::TseSetupPassword);
    e.cEntwicklungsMarker = c.text(vdsys::Setting::TseDevMarker);
    e.cTestKeyPrefix = c.text(vdsys::Setting::TseTestKeyPrefix);
    e.cBindungsOrdnerLokal = c.text(vdsys::Setting::TseBindingFolder);
    e.cBindungsOrdnerFern = c.text(vdsys::Setting::TseBindingFolderRemote);
    e.cLogOrdner = c.text(vdsys::Setting::TseLogFolder);
    return e;
}

struct TseAnbindung::Teile {
    std::unique_ptr<TseTransaktion> tx;
    till::KasDienste dienste;
};

TseAnbindung::TseAnbindung()
    : teile(std::make_unique<Teile>())
{
}

// The till's services are unset first so nothing reaches the TSE service during teardown. The
// transaction object, which holds a reference to the client, goes next. Only then is the client
// ended, so no destroyed client is ever referenced.
TseAnbindung::~TseAnbindung()
{
    till::SetzKasDienste(nullptr);
    teile.reset();
    setzKsv(nullptr);
}

namespace {

void KasseMitTseOeffnen(core::Tfokbhau& hau, core::TdmKasse& dm, TseTransaktion& tx)
{
    // The trailing empty members are the callbacks assigned below; the set-up values are read
    // afresh from the settings at each opening.
    KassenOeffnung k { hau, dm, ksv(), tx, EinrichtungAusKonfig(), {}, {}, {}, {}, {}, {} };
    k.kasseErzeugen = [] { return till::OeffneKasse() != nullptr; };
    k.belegUnterwegs = [&dm] { return till::BelegUnterwegs(dm); };
    k.kasseFreigeben = [] {
        if (auto* kas = till::fokbkas()) {
            kas->EnDisablePosEingabe(true);
            kas->show();
        }
    };
    k.menueLeeren = [&hau] {
        if (hau.schritte.menueAufbauen)
            hau.schritte.menueAufbauen(QStringLiteral("Kasse"));
    };
    k.info = [&hau](const QString& text) { hau.ZeigeInfo(text); };
    btKasseClick(k);
}

} // namespace

std::unique_ptr<TseAnbindung> VerdrahteTse(core::Tfokbhau& hau, core::TdmKasse& dm)
{
    auto a = std::make_unique<TseAnbindung>();
    setzKsv(std::make_unique<Tksv>(TksvEinstellungen::ausKonfig(vdsys::activeConfig())));
    auto& t = *a->teile;
    t.tx = std::make_unique<TseTransaktion>(ksv());
    t.tx->Protokoll().SetzLogOrdner(EinrichtungAusKonfig().cLogOrdner);
    till::RichteKasDiensteEin(t.dienste);
    t.dienste.tse = std::make_unique<TseKassenDienst>(*t.tx);
    till::SetzKasDienste(&t.dienste);
    // The handlers capture this raw pointer, so it stays valid only while the returned
    // TseAnbindung is kept alive.
    TseTransaktion* tx = t.tx.get();
    core::SetzMenueHandler(
        QStringLiteral("KasseClick"), [&hau, &dm, tx] { KasseMitTseOeffnen(hau, dm, *tx); }, &hau);
    hau.schritte.kasseOeffnen = [&hau, &dm, tx] { KasseMitTseOeffnen(hau, dm, *tx); };
    core::SetzMenueHandler(
        QStringLiteral("DSFinExp1Click"), [] { DSFinExp1Click(); }, &hau);
    return a;
}

} // namespace fiscal
