#include "till/kas_umfeld.h"

#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "system/clock.h"
#include "till/kas_dienste.h"

namespace till {
namespace {

class Programm final : public KasUmfeld {
public:
    core::TdmKasse* Dm() const override { return core::dmKasse(); }
    core::Laufzeitzustand* Zustand() const override { return core::fokbhau(); }
    KasDienste& Dienste() const override { return kasDienste(); }
    vdsys::Clock& Uhr() const override { return vdsys::activeClock(); }
};

} // namespace

const KasUmfeld& ProgrammUmfeld()
{
    static const Programm umfeld;
    return umfeld;
}

} // namespace till
