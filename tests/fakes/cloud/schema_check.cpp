/*
 * Checks request bodies against JSON Schema draft 7 files read from Qt resources, using valijson
 * plus one added keyword, "decimals". pruefe maps the API name, HTTP method and path to a schema
 * name and an error code, then calls pruefeGegen. pruefeGegen parses the body, fetches the schema
 * through Impl::lade and reports the deepest validation error as a "body/..." path followed by its
 * description. lade parses each schema file once and caches it by name, and it aborts the process
 * on a missing or broken schema instead of letting bodies pass. The cache is filled from const
 * methods, so one instance must not be used from two threads at once.
 */
#include "schema_check.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include <valijson/adapters/qtjson_adapter.hpp>
#include <valijson/constraint_builder.hpp>
#include <valijson/schema.hpp>
#include <valijson/schema_parser.hpp>
#include <valijson/validation_results.hpp>
#include <valijson/validator.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>

namespace fakecloud {

namespace {

// "decimals": n. A number passes when it has at most n decimal places.
class Dezimalstellen : public valijson::constraints::PolyConstraint {
public:
    // n is the number of decimal places allowed; DezimalstellenBauer only builds values from 0 to
    // 9.
    explicit Dezimalstellen(int n)
        : n_(n)
    {
    }
    // Shifts the number n places left and passes it when the result is a whole number within a
    // tolerance. Example: 1.0005 with n = 3 gives about 1000.5, which is 0.5 off a whole number,
    // so it fails; 12.34 with n = 2 gives about 1234 and passes.
    bool validate(const valijson::adapters::Adapter& target, const std::vector<std::string>& context,
        valijson::ValidationResults* results) const override
    {
        double d = 0;
        if (!target.maybeDouble() || !target.asDouble(d))
            return true; // the type is another keyword's concern
        // The decimal text of the number read as a double and shifted: a whole number up to the
        // rounding error of that reading (a few units in the last place), no more.
        const double skaliert = d * std::pow(10.0, n_);
        // The 1e-7 floor covers small values. The relative term covers large ones, where the
        // rounding error of d * 10^n grows: for a scaled value of 1e9 it is about 1.8e-6.
        const double toleranz
            = std::max(1e-7, std::fabs(skaliert) * 8 * std::numeric_limits<double>::epsilon());
        if (std::fabs(skaliert - std::round(skaliert)) <= toleranz)
            return true;
        // valijson may ask only for a yes/no answer and pass no results; the return value still
        // reports the failure.
        if (results)
            results->pushError(context, "must have at most " + std::to_string(n_) + " decimal places");
        return false;
    }

private:
    // valijson copies constraints into storage it allocates itself, so it needs both a
    // placement-new copy and the size of that storage.
    Constraint* cloneInto(void* ptr) const override { return new (ptr) Dezimalstellen(*this); }
    size_t sizeOf() const override { return sizeof(Dezimalstellen); }
    int n_;
};

// Runs while a schema is parsed, once for each "decimals" keyword. A value that is not an integer
// from 0 to 9 throws, and lade turns that into an abort.
class DezimalstellenBauer : public valijson::ConstraintBuilder {
public:
    valijson::constraints::Constraint* make(const valijson::adapters::Adapter& wert) const override
    {
        int64_t n = 0;
        if (!wert.maybeInteger() || !wert.asInteger(n) || n < 0 || n > 9)
            valijson::throwRuntimeError("'decimals' needs a whole number from 0 to 9");
        return new Dezimalstellen(int(n));
    }
};

// "[transactions]", "[0]" -> "transactions/0"; the root's "<root>" is left out.
QString Pfad(const std::vector<std::string>& context)
{
    // The prefix makes every message read "body/...". For example the context "<root>",
    // "[transactions]", "[0]" gives "body/transactions/0".
    QStringList teile { QStringLiteral("body") };
    for (const std::string& c : context) {
        if (c == "<root>")
            continue;
        QString t = QString::fromStdString(c);
        // Strips one pair of brackets; an element without brackets is kept as it is.
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
            t = t.mid(1, t.size() - 2);
        teile << t;
    }
    return teile.join(QLatin1Char('/'));
}

} // namespace

struct SchemaCheck::Impl {
    struct Eintrag {
        QJsonDocument text; // kept: the parsed schema refers into it
        std::unique_ptr<valijson::Schema> schema;
    };
    // The entries are held by shared_ptr, so the reference that lade returns points into the heap
    // and stays valid when the hash grows on later inserts.
    QHash<QString, std::shared_ptr<Eintrag>> schemas;

    // Returns the cached entry, or loads, parses and caches it. An unreadable resource, text that
    // is not a JSON object, or a schema that valijson rejects aborts the process.
    const Eintrag& lade(const QString& name)
    {
        auto it = schemas.find(name);
        if (it != schemas.end())
            return **it;
        QFile f(QStringLiteral(":/fakecloud/schemas/") + name + QStringLiteral(".json"));
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "fake cloud: no schema %s\n", qPrintable(name));
            std::abort();
        }
        QJsonParseError err;
        auto e = std::make_shared<Eintrag>();
        e->text = QJsonDocument::fromJson(f.readAll(), &err);
        if (err.error != QJsonParseError::NoError || !e->text.isObject()) {
            std::fprintf(stderr, "fake cloud: schema %s is no JSON object: %s\n", qPrintable(name),
                qPrintable(err.errorString()));
            std::abort();
        }
        e->schema = std::make_unique<valijson::Schema>();
        valijson::SchemaParser parser(valijson::SchemaParser::kDraft7);
        // The builder is registered on each new parser so that every schema file can use
        // "decimals".
        parser.addConstraintBuilder("decimals", new DezimalstellenBauer); // the parser deletes it
        try {
            const valijson::adapters::QtJsonAdapter wurzel(e->text.object());
            parser.populateSchema(wurzel, *e->schema);
        } catch (const std::exception& x) {
            std::fprintf(stderr, "fake cloud: schema %s: %s\n", qPrintable(name), x.what());
            std::abort();
        }
        return **schemas.insert(name, e);
    }
};

SchemaCheck::SchemaCheck()
    : d_(std::make_unique<Impl>())
{
}

SchemaCheck::~SchemaCheck() = default;

SchemaBefund SchemaCheck::pruefeGegen(const QString& schema, const QByteArray& body) const
{
    SchemaBefund b;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    if (err.error != QJsonParseError::NoError) {
        b.ok = false;
        b.code = QStringLiteral("E_BAD_REQUEST");
        b.message = QStringLiteral("body is not valid JSON: ") + err.errorString();
        return b;
    }
    // valijson gets the document as an object, or otherwise as an array.
    const QJsonValue wert = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    const Impl::Eintrag& e = d_->lade(schema);
    // With strong types no value is coerced, so a string such as "1.00" in place of a number
    // fails.
    valijson::Validator v(valijson::Validator::kStrongTypes);
    valijson::ValidationResults ergebnis;
    const valijson::adapters::QtJsonAdapter ziel(wert);
    // On success the default result is returned: ok, with an empty code and message.
    if (v.validate(*e.schema, ziel, &ergebnis))
        return b;
    // The most specific complaint: the one deepest in the body (the first of those).
    b.ok = false;
    b.code = QStringLiteral("E_BAD_REQUEST");
    // The error with the longest context wins. Because the test is a strict ">", the first one
    // wins a tie, and the first error always fills the empty message. Example: errors at depths 2
    // and 6 give the message of the depth-6 error.
    std::size_t tiefe = 0;
    for (const valijson::ValidationResults::Error& f : ergebnis) {
        if (b.message.isEmpty() || f.context.size() > tiefe) {
            tiefe = f.context.size();
            b.message = Pfad(f.context) + QStringLiteral(": ") + QString::fromStdString(f.description);
        }
    }
    return b;
}

// Picks the schema from the path alone; a path with no matching branch passes unchecked.
SchemaBefund SchemaCheck::pruefe(
    const QString& api, const QByteArray& method, const QString& rest, const QByteArray& body) const
{
    // These methods are passed without looking at the body.
    if (method == "GET" || method == "DELETE")
        return {};
    const QStringList p = rest.split(QLatin1Char('/'));
    QString schema;
    QString code = QStringLiteral("E_BAD_REQUEST");
    // "auth" is matched on the whole path, whatever the API is.
    if (rest == QLatin1String("auth")) {
        schema = QStringLiteral("auth");
    } else if (api == QLatin1String("sign") && p.value(0) == QLatin1String("tss")) {
        // The order matters. "tss/<id>" is a TSS body. Any path of three or more parts that ends
        // in "metadata" is checked for metadata before the tx, client and export shapes are tried.
        // Admin paths are checked, except logout.
        if (p.size() == 2)
            schema = QStringLiteral("sign_tss");
        else if (p.size() >= 3 && p.last() == QLatin1String("metadata"))
            schema = QStringLiteral("metadata");
        else if (p.size() == 4 && p[2] == QLatin1String("tx")) {
            schema = QStringLiteral("sign_tx");
            // Transaction bodies are refused with their own code instead of E_BAD_REQUEST.
            code = QStringLiteral("E_TX_UPSERT");
        } else if (p.size() == 4 && p[2] == QLatin1String("client"))
            schema = QStringLiteral("sign_client");
        else if (p.size() == 4 && p[2] == QLatin1String("export"))
            schema = QStringLiteral("sign_export");
        else if (p.size() >= 3 && p[2] == QLatin1String("admin") && p.value(3) != QLatin1String("logout"))
            schema = QStringLiteral("sign_admin");
    } else if (api == QLatin1String("dsfinvk")) {
        if (p.size() == 2 && p[0] == QLatin1String("cash_point_closings"))
            schema = QStringLiteral("dsfinvk_cash_point_closing");
        else if (p.size() == 2 && p[0] == QLatin1String("exports"))
            schema = QStringLiteral("dsfinvk_export");
    }
    if (schema.isEmpty())
        return {};
    // An export may be triggered without a body.
    if (body.trimmed().isEmpty() && (schema == QLatin1String("sign_export")))
        return {};
    SchemaBefund b = pruefeGegen(schema, body);
    // The route's code replaces the one from pruefeGegen, so a body that is not JSON on a tx path
    // is also reported as E_TX_UPSERT.
    if (!b.ok)
        b.code = code;
    return b;
}

} // namespace fakecloud
