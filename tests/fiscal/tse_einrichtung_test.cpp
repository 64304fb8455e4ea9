// Rules of the TSE set-up at till opening.
#include "fiscal/tse_einrichtung.h"
#include "support/temp_dir.h"
#include "system/message_service.h"

#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace fiscal;

namespace {

// Both values are 20 distinct characters, so the slice that MarkerZeile takes can be read off
// directly.
const QString kClient = QStringLiteral("0123456789ABCDEFGHIJ");
const QString kTss = QStringLiteral("abcdefghijklmnopqrst");

TEST(Einrichtung, MarkerZeileAusZeichenZehnBisNeunzehn)
{
    // Index 9 to 18 of the client id ("9ABCDEFGHI"), then a slash and a backslash, then index 9 to
    // 18 of the TSS id ("jklmnopqrs").
    EXPECT_EQ(MarkerZeile(kClient, kTss), "9ABCDEFGHI/\\jklmnopqrs");
}

struct ModusFall {
    const char* name;
    const char* parameter;
    bool bindung, fern, neu;
};

void PrintTo(const ModusFall& c, std::ostream* os)
{
    *os << c.name;
}
class Bindungsmodus : public ::testing::TestWithParam<ModusFall> { };
TEST_P(Bindungsmodus, AusParameterZwoelf)
{
    const BindungsModus m = GibBindungsModus(QString::fromLatin1(GetParam().parameter));
    EXPECT_EQ(m.lBindung, GetParam().bindung);
    EXPECT_EQ(m.lFern, GetParam().fern);
    EXPECT_EQ(m.lNeu, GetParam().neu);
}
// An upper-case L or R turns binding on, and R also sets remote. A "new" after L sets neu. A
// lower-case l or any other letter leaves every flag off, so the test is case-sensitive.
INSTANTIATE_TEST_SUITE_P(Faelle, Bindungsmodus,
    ::testing::Values(ModusFall { "Leer", "", false, false, false },
        ModusFall { "Lokal", "L", true, false, false }, ModusFall { "Fern", "R", true, true, false },
        ModusFall { "LokalNeu", "Lnew", true, false, true },
        ModusFall { "KleinesL", "lnew", false, false, false },
        ModusFall { "Anderes", "Xnew", false, false, false }),
    [](const auto& info) { return std::string(info.param.name); });

// The marker and the development rule against files in a temporary folder.
struct MarkerFall {
    const char* name;
    const char* markerInhalt; // null: no marker file
    bool entwicklung; // the development marker exists
    bool kassenPc;
};

void PrintTo(const MarkerFall& c, std::ostream* os)
{
    *os << c.name;
}
class Kassenpc : public ::testing::TestWithParam<MarkerFall> { };
TEST_P(Kassenpc, MarkerVorhandenFehltOderFalsch)
{
    vdtest::TempDir dir;
    const QString marker = dir.file("tx.cfg"), entw = dir.file("entwicklung");
    // The marker file is written only when content is given. The development marker is created
    // empty, since only its existence is tested.
    if (GetParam().markerInhalt) {
        QFile f(marker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(GetParam().markerInhalt);
    }
    if (GetParam().entwicklung) {
        QFile f(entw);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(IstKassenPc(marker, entw, kClient, kTss), GetParam().kassenPc);
}
INSTANTIATE_TEST_SUITE_P(Faelle, Kassenpc,
    ::testing::Values(MarkerFall { "Passend", "9ABCDEFGHI/\\jklmnopqrs", false, true },
        MarkerFall { "Fehlt", nullptr, false, false }, MarkerFall { "Falsch", "anderer PC", false, false },
        MarkerFall { "EntwicklungOhneMarker", nullptr, true, true },
        MarkerFall { "EntwicklungFalscherMarker", "anderer PC", true, true }),
    [](const auto& info) { return std::string(info.param.name); });

struct KeyFall {
    const char* name;
    bool entwicklung;
    const char* key;
    bool erlaubt;
};

void PrintTo(const KeyFall& c, std::ostream* os)
{
    *os << c.name;
}
class TestKey : public ::testing::TestWithParam<KeyFall> { };
TEST_P(TestKey, NurTestschluesselAufDerEntwicklungsmaschine)
{
    vdtest::TempDir dir;
    const QString entw = dir.file("entwicklung");
    if (GetParam().entwicklung) {
        QFile f(entw);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // With the prefix "test_": outside development any key passes. On the development machine only
    // keys with the prefix pass, so "live_123" is refused.
    EXPECT_EQ(CheckKey4Test(entw, QString::fromLatin1(GetParam().key), "test_"), GetParam().erlaubt);
}
INSTANTIATE_TEST_SUITE_P(Faelle, TestKey,
    ::testing::Values(KeyFall { "EchterKeyImBetrieb", false, "live_123", true },
        KeyFall { "TestKeyEntwicklung", true, "test_123", true },
        KeyFall { "EchterKeyEntwicklung", true, "live_123", false }),
    [](const auto& info) { return std::string(info.param.name); });

struct PruefFall {
    const char* name;
    PruefDaten d;
    EinrichtungsErgebnis ergebnis;
    const char* text;
};

void PrintTo(const PruefFall& c, std::ostream* os)
{
    *os << c.name;
}
// voll is the smallest set-up that opens the till. mit changes a single field from it, so each
// case tests exactly one rule.
PruefDaten voll()
{
    PruefDaten d;
    d.lStartDatum = true;
    d.cKey = "k";
    d.cSecret = "s";
    d.cClientId = "c";
    d.cTSSId = "t";
    return d;
}
PruefDaten mit(std::function<void(PruefDaten&)> f)
{
    PruefDaten d = voll();
    f(d);
    return d;
}
class Pruefen : public ::testing::TestWithParam<PruefFall> { };
TEST_P(Pruefen, EntscheidetUeberDieOeffnung)
{
    const Pruefung p = PruefeEinrichtung(GetParam().d);
    EXPECT_EQ(p.ergebnis, GetParam().ergebnis);
    EXPECT_EQ(p.cText.toStdString(), GetParam().text);
}
INSTANTIATE_TEST_SUITE_P(Faelle, Pruefen,
    ::testing::Values(PruefFall { "Vollstaendig", voll(), EinrichtungsErgebnis::Oeffnen, "" },
        PruefFall { "OhneStartdatum", mit([](PruefDaten& d) { d.lStartDatum = false; }),
            EinrichtungsErgebnis::ProgrammEnde,
            "Die Umstellung auf die zertifizierte TSE ist felgeschlagen! Bitte melden Sie sich bei Ihrer "
            "Hotline" },
        PruefFall { "FremderPc", mit([](PruefDaten& d) { d.lBindung = true; }),
            EinrichtungsErgebnis::ProgrammEnde,
            "Kein Kassen-PC. Sie können die Kasse nur an dem dafür vorgesehen Kassen-PC starten." },
        PruefFall { "GebundenerPc", mit([](PruefDaten& d) { d.lBindung = d.lKassenPc = true; }),
            EinrichtungsErgebnis::Oeffnen, "" },
        PruefFall { "OhneSecret", mit([](PruefDaten& d) { d.cSecret.clear(); }),
            EinrichtungsErgebnis::KasseZu, "Sie müssen erst die TSE vollständig einrichten!" },
        PruefFall { "OhneTss", mit([](PruefDaten& d) { d.cTSSId.clear(); }), EinrichtungsErgebnis::KasseZu,
            "Sie müssen erst die TSE vollständig einrichten!" },
        PruefFall { "EchterKeyAufEntwicklung", mit([](PruefDaten& d) { d.lKeyErlaubt = false; }),
            EinrichtungsErgebnis::ProgrammEnde, "TESTUMGEBUNG! Echte TSE NICHT erlaubt!" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GetPassword, MaskiertEnterUebernimmtEscapeLeert)
{
    vdsys::ScriptedMessageService boxen;
    vdsys::ScopedMessageService scoped(boxen);
    // The two handlers answer the two GetPassword calls below in the order they were queued.
    boxen.handleDialog([](QDialog& d) {
        auto* e = d.findChild<QLineEdit*>();
        EXPECT_EQ(e->echoMode(), QLineEdit::Password);
        QTest::keyClicks(e, "geheim");
        // Return accepts the dialog, so the first call returns true with the typed text in pw.
        QTest::keyClick(&d, Qt::Key_Return);
        return d.result();
    });
    boxen.handleDialog([](QDialog& d) {
        QTest::keyClicks(d.findChild<QLineEdit*>(), "halb");
        // Escape rejects the dialog, so the second call returns false and empties pw. This drops
        // both the half-typed "halb" and the earlier "geheim".
        QTest::keyClick(&d, Qt::Key_Escape);
        return d.result();
    });
    QString pw;
    EXPECT_TRUE(GetPassword("TSE einrichten", "API-Secret:", nullptr, pw));
    EXPECT_EQ(pw, "geheim");
    EXPECT_FALSE(GetPassword("TSE einrichten", "API-Secret:", nullptr, pw));
    EXPECT_TRUE(pw.isEmpty());
}

} // namespace
