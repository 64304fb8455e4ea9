// What the closing's rules and its reports work with: the till's world (data module, run-time
// state, the till's services, clock), the program's command line, and the closing's own parts
// that a test replaces (the DSFinV-K service of the daily closing, the postings after an
// accepted closing, the daily closing's test hook, the report that shows a template). Handed to a rule by its
// caller instead of being looked up by the rule, so that the daily closing runs without a main window.
//
// The windows hand their rules ProgrammAbschlussUmfeld(), which looks each part up at the call
// (the main window, the data module and the services are created and replaced while the
// program runs). A test builds a FestesAbschlussUmfeld over parts of its own.
//
// User-interface thread only.
#pragma once

#include "till/kas_umfeld.h"

#include <QString>
#include <functional>
#include <memory>

namespace core {
class Bericht;
struct StartParameters;
}

namespace closing {

class TagesDienst;
class AbschlussBuchungen;

class AbschlussUmfeld : public till::KasUmfeld {
public:
    // The command line (core/start_parameters.h); all parameters empty when there is none.
    virtual const core::StartParameters& Parameter() const = 0;
    // The DSFinV-K service as the daily closing uses it.
    virtual TagesDienst& Tagesdienst() const = 0;
    // The postings after an accepted closing (turnover, accounting records).
    virtual AbschlussBuchungen& Buchungen() const = 0;
    // A named point of the daily closing (after every write of its progress record, at every
    // point of the upload and the move): a test ends the process there. Nothing in the program.
    virtual void Punkt(const QString& name) const = 0;
    // A new report for the preview or print of a template, named by its file name
    // ("Finanzbericht.rtm", "Abverkaufsliste.rtm"): the program's core::Bericht; null when none
    // can be made (the caller says so in a box).
    virtual std::unique_ptr<core::Bericht> Bericht(const QString& vorlage) const = 0;
};

// The program's parts: till::ProgrammUmfeld(), the main window's command line, the service
// over fiscal::ksv(), the default postings, no test hook, core::Bericht. Lives to the end of
// the program.
const AbschlussUmfeld& ProgrammAbschlussUmfeld();

// Parts given once; they must outlive the object and every rule it is handed to. basis may be
// till::ProgrammUmfeld() (the program's tables and state) or a till::FestesUmfeld.
class FestesAbschlussUmfeld final : public AbschlussUmfeld {
public:
    FestesAbschlussUmfeld(const till::KasUmfeld& basis, const core::StartParameters& parameter)
        : basis_(basis)
        , parameter_(parameter)
    {
    }
    FestesAbschlussUmfeld(
        const till::KasUmfeld& basis, const core::StartParameters& parameter, TagesDienst& dienst)
        : dienst(&dienst)
        , basis_(basis)
        , parameter_(parameter)
    {
    }

    // The DSFinV-K service; null: the program's (over fiscal::ksv()).
    TagesDienst* dienst = nullptr;
    // The postings after the closing; null: the defaults.
    AbschlussBuchungen* buchungen = nullptr;
    // The test hook; may be empty.
    std::function<void(const QString& punkt)> haken;
    // Makes the report of a template (by its file name); empty: core::Bericht.
    std::function<std::unique_ptr<core::Bericht>(const QString& vorlage)> bericht;

    core::TdmKasse* Dm() const override { return basis_.Dm(); }
    core::Laufzeitzustand* Zustand() const override { return basis_.Zustand(); }
    till::KasDienste& Dienste() const override { return basis_.Dienste(); }
    vdsys::Clock& Uhr() const override { return basis_.Uhr(); }
    till::KasSchirm* Kasse() const override { return basis_.Kasse(); }
    const core::StartParameters& Parameter() const override { return parameter_; }
    TagesDienst& Tagesdienst() const override;
    AbschlussBuchungen& Buchungen() const override;
    void Punkt(const QString& name) const override
    {
        if (haken)
            haken(name);
    }
    std::unique_ptr<core::Bericht> Bericht(const QString& vorlage) const override;

private:
    const till::KasUmfeld& basis_;
    const core::StartParameters& parameter_;
};

} // namespace closing
