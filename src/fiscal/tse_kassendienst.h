// The till's TSE service (till::TseDienst) over the program's transaction object. The
// credentials and the archive folder are read from the run-time state of the KasUmfeld it is
// given (kas_umfeld.h), so a TSE step runs without a main window.
#pragma once

#include "till/kas_dienste.h"
#include "till/kas_umfeld.h"

namespace fiscal {

class TseTransaktion;

class TseKassenDienst : public till::TseDienst {
public:
    // tx and umfeld must outlive the service; the program's parts by default.
    explicit TseKassenDienst(TseTransaktion& tx, const till::KasUmfeld& umfeld = till::ProgrammUmfeld())
        : tx_(tx)
        , u_(umfeld)
    {
    }
    // The bound protocol table holds a row with transaction id and start time for the receipt,
    // and its transaction was not cancelled.
    bool HatTransaktion(double belegNr) override;
    // retry != 0 keeps the transaction id held. Failures are in the protocol; selling goes on.
    void StartTrans(const QString& art, int retry, double belegNr) override;
    int nRevCount() const override;

    bool UpTransPos(const QString& typ, const QString& bez, double menge, double preis, double belegNr,
        const QString& meta) override;
    bool UpTransMwst(
        const QString& typ, double satz, double mwstBetrag, double brutto, double belegNr) override;
    bool UpTransZahl(const QString& typ, const QString& zahlArt, double betrag, double belegNr) override;
    bool FinishTrans(const QString& typ, double belegNr, const QString& meta) override;
    bool InitBelegArrays(double belegNr) override;
    // With VAR_KEY and VAR_SECRET of the run-time state; false without one.
    bool SendAuth() override;
    // The pending closings in the folder DSFV_AB of the run-time state's archive folder, signed
    // in with VAR_KEY and VAR_SECRET (dsf_pending.h). Nothing without an archive folder.
    void OffeneAbschluesseAbschliessen() override;
    bool HatOffeneTransaktion() const override;
    // A row at revision 1 (a start without answer) is checked with the service first
    // (TseTransaktion::StartNachfragen).
    bool TransaktionAufnehmen(double belegNr) override;
    // The protocol row says "FINISHED"; otherwise, when the row names a transaction, the
    // service is asked for its state and a FINISHED answer is written into the protocol.
    bool IstAbgeschlossen(double belegNr) override;

private:
    TseTransaktion& tx_;
    const till::KasUmfeld& u_;
};

} // namespace fiscal
