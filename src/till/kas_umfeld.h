// What the till's rules work with: the data module, the run-time state, the installed
// services, the clock and the open till screen (with the receipt being entered), handed to a
// rule at construction instead of being looked up by it.
//
// The program hands its rules ProgrammUmfeld(), which looks each part up at the call (the data
// module, the main window and the services are created, replaced and removed while the
// program runs). Tests and callers that hold the parts themselves hand in a FestesUmfeld, so a
// rule is built and run without a main window.
//
// User-interface thread only.
#pragma once

namespace core {
class TdmKasse;
struct Laufzeitzustand;
}
namespace vdsys {
class Clock;
}

namespace till {

struct BelegZustand;
struct KasDienste;
class KasSchirm;

class KasUmfeld {
public:
    virtual ~KasUmfeld() = default;
    // The data module; null when there is none (the rule then does nothing).
    virtual core::TdmKasse* Dm() const = 0;
    // The run-time state; null when there is none (the rule then does nothing).
    virtual core::Laufzeitzustand* Zustand() const = 0;
    virtual KasDienste& Dienste() const = 0;
    virtual vdsys::Clock& Uhr() const = 0;
    // The open till screen (kas_schirm.h); null while none is open.
    virtual KasSchirm* Kasse() const = 0;
    // The receipt of the open till screen; null while none is open.
    BelegZustand* Beleg() const;
};

// The program's parts: core::dmKasse(), the main window core::fokbhau(), kasDienste(),
// vdsys::activeClock() and the open till screen fokbkas(), each looked up at the call. Lives to
// the end of the program.
const KasUmfeld& ProgrammUmfeld();

// Parts given once; they must outlive the object and every rule it is handed to. kasse may be
// null (no till screen).
class FestesUmfeld final : public KasUmfeld {
public:
    FestesUmfeld(core::TdmKasse& dm, core::Laufzeitzustand& zustand, KasDienste& dienste, vdsys::Clock& uhr,
        KasSchirm* kasse = nullptr)
        : dm_(dm)
        , zustand_(zustand)
        , dienste_(dienste)
        , uhr_(uhr)
        , kasse_(kasse)
    {
    }
    core::TdmKasse* Dm() const override { return &dm_; }
    core::Laufzeitzustand* Zustand() const override { return &zustand_; }
    KasDienste& Dienste() const override { return dienste_; }
    vdsys::Clock& Uhr() const override { return uhr_; }
    KasSchirm* Kasse() const override { return kasse_; }

private:
    core::TdmKasse& dm_;
    core::Laufzeitzustand& zustand_;
    KasDienste& dienste_;
    vdsys::Clock& uhr_;
    KasSchirm* kasse_;
};

} // namespace till
