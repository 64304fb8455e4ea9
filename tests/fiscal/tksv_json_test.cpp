/*
 * Tests three static helpers of the TSE client. GibJSONWert reads a value at a '/'-separated path
 * from an answer text and gives an empty string whenever nothing usable is there. jsonText quotes
 * a value so that it parses back unchanged inside a JSON body. Adresse joins a base address and a
 * path and trims them. Each table row is one parameterised case, and the test is named after the
 * row's first field through PrintTo and the instantiation's name lambda.
 */
#include "fiscal/tksv.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// One lookup: the raw answer text, the path with '/' between nesting levels, and the text expected
// back (empty when the path reaches nothing usable).
struct JsonWertFall {
    const char* name;
    const char* antwort;
    const char* pfad;
    const char* erwartet;
};

void PrintTo(const JsonWertFall& c, std::ostream* os)
{
    *os << c.name;
}

class GibJSONWertTest : public ::testing::TestWithParam<JsonWertFall> { };

TEST_P(GibJSONWertTest, liestDenWertAmPfad)
{
    const JsonWertFall& f = GetParam();
    EXPECT_EQ(fiscal::Tksv::GibJSONWert(QString::fromUtf8(f.antwort), QString::fromUtf8(f.pfad)),
        QString::fromUtf8(f.erwartet));
}

// Numbers come back as written, e.g. 1700000000 and not in exponent form, and booleans as "true".
// A missing member, null, an array, a parent that is no object, a top-level array, truncated text
// or non-JSON all give an empty string.
const JsonWertFall kJsonWertFaelle[] = {
    { "string_member", R"({"access_token": "abc"})", "access_token", "abc" },
    { "nested_member", R"({"signature": {"value": "S1", "algorithm": "ecdsa"}})", "signature/value", "S1" },
    { "integer_as_written", R"({"time_start": 1700000000})", "time_start", "1700000000" },
    { "fraction", R"({"a": 11.9})", "a", "11.9" },
    { "boolean", R"({"ok": true})", "ok", "true" },
    { "missing_parent", R"({"state": "ACTIVE"})", "signature/value", "" },
    { "parent_not_object", R"({"signature": "x"})", "signature/value", "" },
    { "missing_member", R"({"state": "ACTIVE"})", "access_token", "" },
    { "null_value", R"({"state": null})", "state", "" },
    { "array_value", R"({"list": [1, 2]})", "list", "" },
    { "not_json", "<html>Bad Gateway</html>", "state", "" },
    { "empty_answer", "", "state", "" },
    { "top_level_array", R"([{"state": "X"}])", "state", "" },
    { "truncated", R"({"state": "ACT)", "state", "" },
    { "escaped_string", R"({"m": "a\"b\\c"})", "m", "a\"b\\c" },
    { "umlaut", R"({"firma": "Müller"})", "firma", "Müller" },
};

INSTANTIATE_TEST_SUITE_P(Faelle, GibJSONWertTest, ::testing::ValuesIn(kJsonWertFaelle),
    [](const auto& info) { return std::string(info.param.name); });

struct JsonTextFall {
    const char* name;
    QString wert;
};

void PrintTo(const JsonTextFall& c, std::ostream* os)
{
    *os << c.name;
}

class JsonTextTest : public ::testing::TestWithParam<JsonTextFall> { };

// Whatever the value, the composed member parses back to exactly that value.
TEST_P(JsonTextTest, bleibtEinGueltigerJsonString)
{
    const QString wert = GetParam().wert;
    // The trailing member "n" makes an unescaped quote in the value visible: it would either break
    // the parse or add a member, and the size check of 2 catches the second case.
    const QString body
        = QStringLiteral("{\"m\": ") + fiscal::Tksv::jsonText(wert) + QStringLiteral(",\"n\": \"x\"}");
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(body.toUtf8(), &err);
    ASSERT_EQ(err.error, QJsonParseError::NoError) << body.toStdString();
    EXPECT_EQ(doc.object().value("m").toString(), wert);
    EXPECT_EQ(doc.object().size(), 2);
}

// The "injection" value would add a "state" member if its quotes went through unescaped. "empty"
// is a null QString and must still give a valid empty string.
const JsonTextFall kJsonTextFaelle[] = {
    { "plain", QStringLiteral("Kasse 1") },
    { "quotes", QStringLiteral("Er sagte \"ja\"") },
    { "backslashes", QStringLiteral("c:\\temp\\") },
    { "injection", QStringLiteral("x\",\"state\": \"CANCELLED") },
    { "control_chars", QStringLiteral("a\r\nb\tc") + QChar(0x01) },
    { "umlauts", QStringLiteral("Bäckerei Größe") },
    { "empty", QString() },
};

INSTANTIATE_TEST_SUITE_P(Faelle, JsonTextTest, ::testing::ValuesIn(kJsonTextFaelle),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TksvAdresse, trimsTheJoinedAddress)
{
    // The base's leading blank and the path's trailing blank are both dropped, and the base's
    // trailing '/' joins the path into a single separator.
    EXPECT_EQ(fiscal::Tksv::Adresse(QStringLiteral(" https://h/api/v2/"), QStringLiteral("tss/1 ")),
        QStringLiteral("https://h/api/v2/tss/1"));
}

} // namespace
