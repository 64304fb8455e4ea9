/*
 * Prints the Dutch financial report from the report window. It sets the progress bar busy, reads
 * the journal's figures through LiesFinanzDaten and builds FinanzEinstellungen from KVARDAT and
 * the runtime state. It then passes the lines of FinanzberichtNLZeilen to a Berichtsdruck, which
 * prints them on the receipt printer or on A4. A read error from the table engine is shown in a
 * box and ends the run with false before anything is printed.
 */
#include "closing/berichte/kb_finanzbericht_nl.h"

#include "closing/berichte/kb_bericht_ausgabe.h"
#include "closing/berichte/kb_bericht_rahmen.h"
#include "closing/berichte/kb_finanzbericht.h"
#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/kb_kvardat.h"
#include "core/lib2.h"
#include "system/clock.h"
#include "till/regeln/kas_preis.h"
#include "till/regeln/kas_regeln.h"
#include "xbase/error.h"
#include "xbase/table.h"

#include <QApplication>
#include <QProgressBar>

namespace closing {

namespace {

QString S(const char* text)
{
    return core::Uebersetze(QString::fromUtf8(text));
}

} // namespace

bool DruckFinanzberichtNL(TBerichtDrucken& w)
{
    core::Laufzeitzustand* h = w.Umfeld().Zustand();
    core::TdmKasse* dm = w.Umfeld().Dm();
    if (!h || !dm)
        return false;
    // A range of 0..0 shows the bar as busy until the progress callback gives it a real range.
    w.PBar->setRange(0, 0);
    w.PBar->show();

    FinanzDaten d;
    try {
        till::Preisfindung preise(till::PreisTabellen::AusModul(*dm),
            till::PreisEinstellungen::Lesen(dm->tabVardat, dm->VardatTable, h), vdsys::activeClock());
        d = LiesFinanzDaten(*dm, preise);
    } catch (const xb::XBaseError& f) {
        w.PBar->hide();
        core::Meldung(S(TBerichtDrucken::kDialogName),
            S("Der Finanzbericht konnte nicht gelesen werden:") + QStringLiteral("\r\n")
                + QString::fromUtf8(f.what()));
        return false;
    }
    core::Kvardat kv(dm->tabVardat);
    const till::ZahlArtTexte texte { kv.BARTEXT(), kv.SCHECKTEXT(), kv.KARTETEXT(), kv.GUTTEXT(),
        kv.ZARABTEXT() };
    FinanzEinstellungen e;
    const int spalten = int(kv.DRUSPALTEN());
    // A width of zero or below falls back to 40 columns.
    e.breite = spalten > 0 ? spalten : 40;
    e.kassnr = h->VAR_KASSNR;
    e.filiale = kv.FILIALE().trimmed();
    e.wkz1 = kv.WKZ1().trimmed();
    e.gschgru = kv.GSCHGRU();
    e.zentkasse = kv.ZENTKASSE();
    e.gutscheinVerwaltung = h->VAR_GUTVW;
    // Fixed to 72, because this path only runs for the Dutch installation.
    e.version = 72;
    e.bar = till::GibZahlArtTexte(QStringLiteral("Bar"), texte).trimmed();
    e.karte = till::GibZahlArtTexte(QStringLiteral("Karte"), texte).trimmed();
    e.scheck = till::GibZahlArtTexte(QStringLiteral("Scheck"), texte).trimmed();
    const FinanzKopf k { w.nBerichtAbschlNr, w.cStart, w.cEnde, vdsys::activeClock().now() };
    // The range is set again on every call, because the maximum is only known inside the pass over
    // the lines.
    const QStringList zeilen = FinanzberichtNLZeilen(d, e, k, [&w](int pos, int max) {
        w.PBar->setRange(0, max);
        w.PBar->setValue(pos);
    });

    BerichtModus m;
    m.hinweisDinA4 = S(TBerichtDrucken::kDinA4Hinweis);
    m.belegDruckErzwingbar = true;
    Berichtsdruck aus(w, m);
    aus.Zeilen(zeilen);
    return aus.Ende();
}

} // namespace closing
