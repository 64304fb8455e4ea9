// The request bodies the fake accepts: each body of the signing API v2 and of the DSFinV-K
// API v1 is checked against the service's published request schema before the fake acts on
// it. The schemas are JSON Schema (draft 7) files in schemas/, embedded as Qt resources, and
// checked with valijson; docs/cloud_contract.md in the project says where they differ from the
// service's own texts.
//
// Two keywords are the fake's own, because the validator cannot check them as written:
//   "decimals": n   a number has at most n decimal places (the service writes multipleOf
//                   0.00001 or 0.001; valijson tests multipleOf on binary fractions and refuses
//                   12.34);
//   "pattern" next to "format": "uuid" (valijson checks no uuid format).
//
// Not thread-safe; one instance per server.
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

namespace fakecloud {

struct SchemaBefund {
    bool ok = true;
    // Set when !ok: the service's error code ("E_TX_UPSERT", "E_BAD_REQUEST") and a message
    // naming the member, "body/transactions/0/data/lines/0/lineitem_export_id: ...".
    QString code;
    QString message;
};

class SchemaCheck {
public:
    SchemaCheck();
    ~SchemaCheck();
    SchemaCheck(const SchemaCheck&) = delete;
    SchemaCheck& operator=(const SchemaCheck&) = delete;

    // The body of a request; api "sign" or "dsfinvk", rest the path below the API's base
    // ("tss/<id>/tx/<id>", "cash_point_closings/<id>"). A request that takes no body (GET,
    // DELETE) and a path the service has no body schema for pass. A body that is not JSON
    // fails like a schema violation.
    SchemaBefund pruefe(
        const QString& api, const QByteArray& method, const QString& rest, const QByteArray& body) const;

    // The check of one schema file of schemas/ (without ".json") on a body; for tests.
    SchemaBefund pruefeGegen(const QString& schema, const QByteArray& body) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace fakecloud
