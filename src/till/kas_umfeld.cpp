#include "till/kas_umfeld.h"

#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "system/clock.h"
#include "till/kas_dienste.h"
#include "till/kas_schirm.h"
// The program's parts are wired here: this file, not the rules, knows the till screen.
#include "till/bildschirm/kb_kas.h"

namespace till {
namespace {

class Programm final : public KasUmfeld {
public:
    core::TdmKasse* Dm() const override { return core::dmKasse(); }
    core::Laufzeitzustand* Zustand() const override { return core::fokbhau(); }
    KasDienste& Dienste() const override { return kasDienste(); }
    vdsys::Clock& Uhr() const override { return vdsys::activeClock(); }
    KasSchirm* Kasse() const override { return fokbkas(); }
};

} // namespace

BelegZustand* KasUmfeld::Beleg() const
{
    KasSchirm* k = Kasse();
    return k ? &k->Beleg() : nullptr;
}

const KasUmfeld& ProgrammUmfeld()
{
    static const Programm umfeld;
    return umfeld;
}

} // namespace till
