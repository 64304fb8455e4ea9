// The DSFinV-K service of the closing over the program's cloud client (fiscal::Tksv) and the
// pending closings (fiscal/dsf_pending.h).
//
// User-interface thread only; the calls block on the service (see tksv.h for its time-outs).
#pragma once

#include "closing/abschluss/abschluss.h"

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
    // Reads the TSS's transaction list (GET tss/<TSS>/tx, 100 a page, limit and offset) from
    // the day's first transaction number on, page by page, until every transaction asked for
    // was found or the list ends: a day of n transactions costs about n / 100 requests. The
    // first request that fails ends the reading (false; the client's time-outs bound it, and
    // after a time-out the client sends nothing for a while, see tksv.h).
    bool SignierendeClients(const QList<SignierteTransaktion>& tx, QHash<QString, QString>& von) override;

private:
    fiscal::Tksv& k_;
};

} // namespace closing
