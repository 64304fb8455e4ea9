// The till's TSE service (till::TseDienst) over the program's transaction object.
#pragma once

#include "till/kas_dienste.h"

namespace fiscal {

class TseTransaktion;

class TseKassenDienst : public till::TseDienst {
public:
    // tx must outlive the service.
    explicit TseKassenDienst(TseTransaktion& tx)
        : tx_(tx)
    {
    }
    // The bound protocol table holds a row with transaction id and start time for the receipt.
    bool HatTransaktion(double belegNr) override;
    // retry != 0 keeps the transaction id held. Failures are in the protocol; selling goes on.
    void StartTrans(const QString& art, int retry, double belegNr) override;
    int nRevCount() const override;

private:
    TseTransaktion& tx_;
};

} // namespace fiscal
