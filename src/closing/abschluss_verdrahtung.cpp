#include "closing/abschluss_verdrahtung.h"

#include "closing/kb_barbuero.h"
#include "closing/kb_belege.h"
#include "closing/kb_kaabmenu.h"
#include "closing/kb_bericht_rahmen.h"
#include "closing/kb_kassbestand.h"
#include "closing/tagesabschluss.h"
#include "core/kb_hau.h"
#include "core/kb_dm.h"
#include "core/kb_steuer.h"
#include "till/kas_ordavia.h"

namespace closing {

namespace {

// The closing's postings into Ordavia: the day's turnover through the till's turnover
// posting (each journal line once, also when the closing is repeated).
class OrdaviaAbschlussBuchungen : public AbschlussBuchungen {
public:
    bool TagesUmsatz(bool wiederholung) override
    {
        (void)wiederholung; // the turnover posting always looks for what it wrote
        core::TdmKasse* dm = core::dmKasse();
        core::Tfokbhau* h = core::fokbhau();
        return dm && h && till::BuchUmsatzTag(*dm, *h);
    }
};

} // namespace

void VerdrahteAbschluss(core::Tfokbhau& hau)
{
    static OrdaviaAbschlussBuchungen buchungen;
    SetzAbschlussBuchungen(&buchungen);
    core::SetzMenueHandler(QStringLiteral("Kassenbestand1Click"), [] { KassenbestandZeigen(); }, &hau);
    core::SetzMenueHandler(QStringLiteral("BarAusgabe1Click"), [] { BarAusgabeZeigen(); }, &hau);
    core::SetzMenueHandler(QStringLiteral("Barvernderungen1Click"), [] { BarKorrekturZeigen(); }, &hau);
    core::SetzMenueHandler(
        QStringLiteral("Scheckvernderungen1Click"), [] { BelegKorrekturZeigen(QStringLiteral("Scheck")); }, &hau);
    core::SetzMenueHandler(
        QStringLiteral("Kreditscheine1Click"), [] { BelegKorrekturZeigen(QStringLiteral("Karte")); }, &hau);
    // A closing an interruption left unfinished is finished when the till opens: its files
    // before the till opens its journal, the rest after it.
    auto oeffnen = hau.schritte.kasseOeffnen;
    hau.schritte.kasseOeffnen = [oeffnen] {
        if (!Tagesabschluss::VorDemOeffnen())
            return;
        if (oeffnen)
            oeffnen();
        Tagesabschluss::NachDemOeffnen();
    };
    core::SetzMenueHandler(QStringLiteral("Kassenabschlu1Click"), [] { Kassenabschlu1Click(); }, &hau);
    core::SetzMenueHandler(QStringLiteral("AbMenu1Click"), [] { AbMenu1Click(); }, &hau);
    VerdrahteBerichte(hau);
}

} // namespace closing
