// The till's lookup of the customer entered or carried by a card: only the customer whose sort
// number is the number itself, never one whose key merely begins with it.
#include "kunden_fixture.h"
#include "preis_fixture.h"
#include "till/regeln/kas_kunde.h"

namespace {

using kundentest::KundenFall;

class KundeDerNummer : public preistest::PreisFixture, public ::testing::WithParamInterface<KundenFall> { };

TEST_P(KundeDerNummer, TheTillFindsOnlyTheCustomerOfTheNumberItself)
{
    const KundenFall& f = GetParam();
    xb::Table& k = dm->KundTable;
    kundentest::KundenNeu(k, f.breite, f.kunden);
    const bool gefunden = preis->KundeSuchen(QString::fromUtf8(f.gesucht));
    ASSERT_EQ(gefunden, f.gefunden != nullptr);
    if (f.gefunden) {
        EXPECT_EQ(k.asString("SORTNR").trimmed(), f.gefunden);
        EXPECT_EQ(k.asString("NAME1").trimmed(), QStringLiteral("Kunde ") + f.gefunden);
    }
    // The routine it uses says the same.
    EXPECT_EQ(till::SucheKunde(k, QString::fromUtf8(f.gesucht)), gefunden);
}

INSTANTIATE_TEST_SUITE_P(Faelle, KundeDerNummer, ::testing::ValuesIn(kundentest::Faelle()),
    [](const auto& info) { return "Fall" + std::to_string(info.index); });

} // namespace
