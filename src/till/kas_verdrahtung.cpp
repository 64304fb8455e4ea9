/*
 * Fills the till's service set and ties the till to the main window. RichteKasDiensteEin puts a
 * new object into each of six service slots. VerdrahteKasse opens the till from the menu entry
 * "KasseClick" and from the opening step, sends goods groups from the pick list to the open till
 * screen, and adds the network steps.
 */
#include "till/kas_verdrahtung.h"

#include "core/kb_infof5.h"

#include "core/kb_hau.h"
#include "core/kb_steuer.h"
#include "till/bildschirm/kb_kas.h"
#include "till/bildschirm/kb_zahl.h"
#include "till/buchung/kas_buchung.h"
#include "till/druck/kas_druck.h"
#include "till/geraete/kas_ec.h"
#include "till/geraete/kas_geraete.h"
#include "till/kas_dienste.h"
#include "till/netz/kas_netz.h"
#include "till/ordavia/kas_ordavia.h"

namespace till {

void RichteKasDiensteEin(KasDienste& dienste)
{
    // The posting service owns the KasOrdavia object it is built with.
    dienste.buchung = std::make_unique<KassBuchung>(std::make_unique<KasOrdavia>());
    dienste.zahlung = std::make_unique<ZahlDialogDienst>();
    dienste.druck = std::make_unique<BonDruck>();
    dienste.lade = std::make_unique<KasLade>();
    dienste.display = std::make_unique<KasDisplay>();
    dienste.terminal = std::make_unique<ECTerminalDienst>();
}

void VerdrahteKasse(core::Tfokbhau& hau)
{
    core::SetzMenueHandler(
        QStringLiteral("KasseClick"), [] { OeffneKasse(); }, &hau);
    hau.schritte.kasseOeffnen = [] { OeffneKasse(); };
    // A goods group taken from the pick list outside the article forms goes into the till.
    core::SetzF5Kasse([](const QString& kzc) {
        // With no till screen open, the chosen goods group is dropped.
        if (Tfokbkas* k = fokbkas())
            k->WarengruppeGewaehlt(kzc);
    });
    VerdrahteNetz(hau);
}

} // namespace till
