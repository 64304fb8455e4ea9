// The DSFinV-K service of the closing over the program's cloud client (fiscal::Tksv) and the
// pending closings (fiscal/dsf_pending.h).
//
// User-interface thread only; the calls block on the service (see tksv.h for its time-outs).
#pragma once

#include "closing/abschluss.h"

namespace fiscal {
class Tksv;
}

namespace closing {

class TksvAbschlussDienst : public AbschlussDienst {
public:
    // k must outlive this object.
    explicit TksvAbschlussDienst(fiscal::Tksv& k);

    bool Anmelden(const QString& cKey, const QString& cSecret) override;
    QString Senden(const AbschlussTexte& t, const QString& cClosingID) override;
    QString Status(const QString& cExportId) override;
    QString Inhalt(const QString& cExportId) override;
    void Loeschen(const QString& cExportId) override;
    // A closing that cannot be entered into pending.dbf is reported in a box; the closing
    // stays accepted (the service holds it).
    void Vormerken(const QString& cOrdner, const QString& cExportId) override;
    QString LetzterFehler() const override;
    void SetzLetzterFehler(const QString& t) override;
    QString ClientId() const override;
    // GET tss/<TSS>/tx/<tx id> at the signing API, its "client_id"; empty when either id is no
    // UUID or the request fails.
    QString SignierenderClient(const QString& cTxId) override;

private:
    fiscal::Tksv& k_;
};

} // namespace closing
