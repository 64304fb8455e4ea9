/*
 * Supplies the daily closing's environment for the running program. Programm passes the till's
 * world on to till::ProgrammUmfeld(). It reads the command line from core::fokbhau() when there is
 * one. It keeps a DSFinV-K service over the current fiscal::ksv() client, and a
 * FestesAbschlussUmfeld without parts of its own falls back to these.
 */
#include "closing/abschluss/abschluss_umfeld.h"

#include "closing/abschluss/tagesabschluss.h"
#include "core/kb_bericht.h"
#include "core/kb_hau.h"
#include "core/start_parameters.h"
#include "fiscal/tksv.h"

#include <memory>

namespace closing {
namespace {

// One postings object, made on first use, shared by the program and by every FestesAbschlussUmfeld
// without its own.
AbschlussBuchungen& StandardBuchungen()
{
    static AbschlussBuchungen standard;
    return standard;
}

class Programm final : public AbschlussUmfeld {
public:
    core::TdmKasse* Dm() const override { return till::ProgrammUmfeld().Dm(); }
    core::Laufzeitzustand* Zustand() const override { return till::ProgrammUmfeld().Zustand(); }
    till::KasDienste& Dienste() const override { return till::ProgrammUmfeld().Dienste(); }
    vdsys::Clock& Uhr() const override { return till::ProgrammUmfeld().Uhr(); }
    till::KasSchirm* Kasse() const override { return till::ProgrammUmfeld().Kasse(); }
    const core::StartParameters& Parameter() const override
    {
        // Returned while core::fokbhau() gives null, so callers always get a reference.
        static const core::StartParameters leer;
        const core::Tfokbhau* h = core::fokbhau();
        return h ? h->Parameter() : leer;
    }
    // The service over the program's one client; made again when the client was replaced.
    TagesDienst& Tagesdienst() const override
    {
        fiscal::Tksv& k = fiscal::ksv();
        // A replaced client has another address, so it gets a new service instead of the one bound
        // to the old client.
        if (!dienst_ || ksv_ != &k) {
            dienst_ = std::make_unique<TksvTagesDienst>(k);
            ksv_ = &k;
        }
        return *dienst_;
    }
    AbschlussBuchungen& Buchungen() const override { return StandardBuchungen(); }
    void Punkt(const QString&) const override { }
    std::unique_ptr<core::Bericht> Bericht(const QString&) const override
    {
        return std::make_unique<core::Bericht>();
    }

private:
    // Mutable because the const Tagesdienst() creates and replaces them.
    mutable std::unique_ptr<TksvTagesDienst> dienst_;
    mutable fiscal::Tksv* ksv_ = nullptr;
};

} // namespace

const AbschlussUmfeld& ProgrammAbschlussUmfeld()
{
    static const Programm umfeld;
    return umfeld;
}

TagesDienst& FestesAbschlussUmfeld::Tagesdienst() const
{
    return dienst ? *dienst : ProgrammAbschlussUmfeld().Tagesdienst();
}

std::unique_ptr<core::Bericht> FestesAbschlussUmfeld::Bericht(const QString& vorlage) const
{
    return bericht ? bericht(vorlage) : std::make_unique<core::Bericht>();
}

AbschlussBuchungen& FestesAbschlussUmfeld::Buchungen() const
{
    return buchungen ? *buchungen : StandardBuchungen();
}

} // namespace closing
