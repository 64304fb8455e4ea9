// The posting engine: the receipt-number counter with the crash marker, and the closing
// number.
#include "core/kb_dm.h"
#include "core/kb_kvardat.h"
#include "core/kb_tabhilfen.h"
#include "core/lib2.h"
#include "till/buchung/kas_buchung.h"
#include "till/buchung/kas_buchung_intern.h"
#include "xbase/edit_guard.h"
#include "xbase/table.h"

#include <utility>

namespace till {

double VarNummerIn(xb::Table& v, bool lInkrement, bool sichern)
{
    if (!v.active())
        return 0;
    // The table's afterPost flushes it: set aside while the record is written unflushed.
    struct OhneNachBuchen {
        xb::Table& t;
        xb::Table::Event davor;
        bool aus;
        OhneNachBuchen(xb::Table& t, bool aus)
            : t(t)
            , aus(aus)
        {
            if (aus)
                davor = std::exchange(t.afterPost, nullptr);
        }
        ~OhneNachBuchen()
        {
            if (aus)
                t.afterPost = std::move(davor);
        }
    } ohne(v, !sichern);
    core::Kvardat kv(v);
    v.refresh();
    kv.SatzSichern();
    if (!lInkrement && kv.INPROGRESS() != 0)
        return kv.BELEGNR() > 0 ? kv.BELEGNR() : 1; // nothing to write
    // Read, counted and written under the record's lock: what the number is computed from is
    // what the file holds, whoever else uses the record.
    core::SatzSperren(v);
    xb::EditGuard edit(v, xb::EditGuard::Mode::Edit);
    // Receipt numbers begin at 1.
    const double n = kv.BELEGNR() > 0 ? kv.BELEGNR() : 1;
    if (lInkrement) {
        kv.setzBELEGNR(n + 1);
        kv.setzINPROGRESS(n);
    } else if (kv.INPROGRESS() == 0) {
        kv.setzINPROGRESS(n);
    }
    edit.fertig();
    // On the disk before a TSE transaction relies on the number (unless the progress record
    // names it: see the declaration).
    if (sichern)
        v.commit();
    return n;
}

void MarkerLoeschen(xb::Table& v)
{
    if (!v.active())
        return;
    v.refresh();
    v.first();
    if (v.isEmpty())
        return;
    core::Kvardat kv(v);
    if (kv.INPROGRESS() == 0) {
        // The counter a posting took unflushed may still wait for its flush (a run that finishes
        // a posting after a crash that came after the marker was cleared).
        v.commit();
        return;
    }
    core::SatzSperren(v);
    xb::EditGuard edit(v, xb::EditGuard::Mode::Edit);
    kv.setzINPROGRESS(0);
    edit.fertig();
    // On the disk before the progress record goes: a marker left without it would name a
    // finished posting as interrupted, and a counter taken unflushed would be taken again.
    v.commit();
}

double KassBuchung::VarNummer(bool lInkrement)
{
    core::TdmKasse* dm = u_.Dm();
    return dm ? VarNummerIn(dm->tabVardat, lInkrement) : 0;
}

double KassBuchung::AbschlussNummer(bool lInkrement)
{
    core::TdmKasse* dm = u_.Dm();
    if (!dm)
        return 0;
    xb::Table& kv2 = dm->KVar2;
    const bool warOffen = kv2.active();
    if (!warOffen && !core::OeffneTabellen({ &kv2 }, true))
        return 0;
    double nr = 0;
    try {
        kv2.first();
        if (!kv2.isEmpty()) {
            nr = kv2.asNumber(QStringLiteral("ABSCHLNR"));
            if (lInkrement) {
                kv2.edit();
                kv2.setNumber(QStringLiteral("ABSCHLNR"), nr + 1);
                kv2.post();
                kv2.commit();
            }
        }
    } catch (...) {
        if (!warOffen)
            core::OeffneTabellen({ &kv2 }, false);
        throw;
    }
    if (!warOffen)
        core::OeffneTabellen({ &kv2 }, false);
    return nr;
}

} // namespace till
