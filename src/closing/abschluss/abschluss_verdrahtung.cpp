/*
 * Registers the main window's menu handlers for the balance, payout, correction and
 * closing-checklist windows. It also wraps the till's opening step, so that a daily closing an
 * interruption left unfinished is completed around it. The report, archive-selection and
 * daily-report wiring is handed on, and the branch-closing step is replaced by the branch closing
 * window.
 */
#include "closing/abschluss/abschluss_verdrahtung.h"

#include "closing/ablage/kb_ablausw.h"
#include "closing/abschluss/kb_kaabmenu.h"
#include "closing/abschluss/tagesabschluss.h"
#include "closing/berichte/kb_bericht_rahmen.h"
#include "closing/berichte/kb_tagesberichte.h"
#include "closing/buero/kb_barbuero.h"
#include "closing/buero/kb_belege.h"
#include "closing/buero/kb_kassbestand.h"
#include "closing/filab/kb_filab.h"
#include "core/kb_hau.h"
#include "core/kb_steuer.h"

namespace closing {

void VerdrahteAbschluss(core::Tfokbhau& hau)
{
    core::SetzMenueHandler(
        QStringLiteral("Kassenbestand1Click"), [] { KassenbestandZeigen(); }, &hau);
    core::SetzMenueHandler(
        QStringLiteral("BarAusgabe1Click"), [] { BarAusgabeZeigen(); }, &hau);
    core::SetzMenueHandler(
        QStringLiteral("Barvernderungen1Click"), [] { BarKorrekturZeigen(); }, &hau);
    core::SetzMenueHandler(
        QStringLiteral("Scheckvernderungen1Click"), [] { BelegKorrekturZeigen(QStringLiteral("Scheck")); },
        &hau);
    core::SetzMenueHandler(
        QStringLiteral("Kreditscheine1Click"), [] { BelegKorrekturZeigen(QStringLiteral("Karte")); }, &hau);
    // A closing an interruption left unfinished is finished when the till opens: its files
    // before the till opens its journal, the rest after it.
    auto oeffnen = hau.schritte.kasseOeffnen;
    hau.schritte.kasseOeffnen = [oeffnen] {
        const AbschlussUmfeld& u = ProgrammAbschlussUmfeld();
        // If finishing fails before the opening, the till's own opening and NachDemOeffnen are
        // both skipped, so the till stays closed.
        if (!Tagesabschluss::VorDemOeffnen(u))
            return;
        if (oeffnen)
            oeffnen();
        Tagesabschluss::NachDemOeffnen(u);
    };
    core::SetzMenueHandler(
        QStringLiteral("Kassenabschlu1Click"), [] { Kassenabschlu1Click(); }, &hau);
    core::SetzMenueHandler(
        QStringLiteral("AbMenu1Click"), [] { AbMenu1Click(); }, &hau);
    VerdrahteBerichte(hau);
    VerdrahteAblageAuswahl();
    VerdrahteTagesberichte();
    // The mode "FILAB" runs the branch closing alone.
    hau.schritte.filialAbschluss = [] { FilAbZeigen(); };
}

} // namespace closing
