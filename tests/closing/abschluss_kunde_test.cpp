// The customer of a journal line: only the customer whose sort number is the line's number,
// never one whose key merely begins with it; in the table itself and as the closing names the
// buyer of an invoice paid at the till.
#include "abschluss_fixture.h"

#include "closing/abschluss/abschluss_tag.h"
#include "closing/abschluss/abschluss_text.h"
#include "core/kb_kvardat.h"
#include "system/clock.h"
#include "till/regeln/kas_kunde.h"
#include "till/regeln/kas_preis.h"
#include "xbase/field_def.h"
#include "xbase/table.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

namespace {

// A customer table as Ordavia's KUNDEN in ordner, with the fields its tags name and its sort
// number breite wide, holding the customers nummern (SORT is "Kunde " and the number); tag
// SORTNR when mitTag.
void LegeKundenAn(
    const QString& ordner, int breite, const std::vector<const char*>& nummern, bool mitTag = true)
{
    std::vector<xb::TagDef> tags;
    if (mitTag)
        tags.push_back(xb::TagDef { "SORTNR", "UPPER(SORTNR)", {}, false });
    xb::Table::createTable(ordner + "/KUNDEN.DBF",
        { xb::field("KDNR", 'N', 10), xb::field("SORT", 'C', 30), xb::field("SORTNR", 'C', breite),
            xb::field("PLZ", 'C', 10), xb::field("ORT", 'C', 40), xb::field("GRU", 'C', 3),
            xb::field("KDKARTE", 'C', 20), xb::field("LAND", 'C', 3), xb::field("ILNK", 'C', 20) },
        tags);
    xb::Table t;
    t.setDatabaseName(ordner);
    t.setTableName("KUNDEN.DBF");
    t.setTagDefs(tags);
    t.open();
    for (const char* n : nummern) {
        t.append();
        t.setString("SORTNR", n);
        t.setString("SORT", QStringLiteral("Kunde ") + n);
        t.post();
    }
}

// That table in a folder of its own, open.
struct Kunden {
    Kunden(int breite, const std::vector<const char*>& nummern, bool mitTag = true)
    {
        EXPECT_TRUE(dir.isValid());
        LegeKundenAn(dir.path(), breite, nummern, mitTag);
        t.setDatabaseName(dir.path());
        t.setTableName("KUNDEN.DBF");
        if (mitTag)
            t.setTagDefs({ xb::TagDef { "SORTNR", "UPPER(SORTNR)", {}, false } });
        t.open();
    }
    QTemporaryDir dir;
    xb::Table t;
};

TEST(SucheKunde, OnlyTheCustomerOfTheNumberItself)
{
    const struct {
        const char* name;
        int breite;
        std::vector<const char*> kunden;
        const char* gesucht;
        const char* gefunden; // SORTNR of the customer found; null: none
    } faelle[] = {
        { "the number itself, beside a longer one", 20, { "123", "12" }, "12", "12" },
        { "customer 12 does not find customer 123", 20, { "123" }, "12", nullptr },
        { "nor customer 120 or 12A", 20, { "12A", "120" }, "12", nullptr },
        { "a number of the key's 15 characters does not find a longer one", 20, { "1234567890123456" },
            "123456789012345", nullptr },
        { "a number longer than a 15-character key is not cut to another", 15, { "123456789012345" },
            "1234567890123456", nullptr },
        { "a 16-character number in a wider key", 20, { "12345678901234567", "1234567890123456" },
            "1234567890123456", "1234567890123456" },
        { "case and blanks around the number do not count", 20, { "K100" }, " k100 ", "K100" },
        { "an empty number finds nothing, not a customer without one", 20, { "", "1" }, "  ", nullptr },
        { "an empty table", 20, {}, "12", nullptr },
    };
    for (const auto& f : faelle) {
        Kunden k(f.breite, f.kunden);
        const bool gefunden = till::SucheKunde(k.t, QString::fromUtf8(f.gesucht));
        EXPECT_EQ(gefunden, f.gefunden != nullptr) << f.name;
        if (gefunden && f.gefunden) {
            EXPECT_EQ(k.t.asString("SORTNR").trimmed(), QString::fromUtf8(f.gefunden)) << f.name;
            EXPECT_EQ(k.t.asString("SORT").trimmed(), QStringLiteral("Kunde ") + f.gefunden) << f.name;
        }
    }
}

TEST(SucheKunde, LeavesTheTableOnItsTagAndATableWithoutItFindsNothing)
{
    Kunden k(20, { "7", "12" });
    k.t.setTag(QString());
    ASSERT_TRUE(till::SucheKunde(k.t, "12"));
    EXPECT_EQ(k.t.tag(), "SORTNR");

    Kunden ohne(20, { "12" }, false);
    EXPECT_FALSE(till::SucheKunde(ohne.t, "12"));
}

// Invoices of customer 12 (with customer 123 beside it) and of customer 123456789012345, which
// the customer table does not hold, though it holds 1234567890123456: the closing names the
// first by its sort name and the second as a walk-in customer under its own number.
TEST(SucheKunde, TheClosingNamesTheBuyerOfTheNumberOnly)
{
    abtest::AbschlussUmgebung u(false);
    LegeKundenAn(u.dir.path() + "/ordavia/daten/", 20, { "123", "12", "1234567890123456" });
    xb::Table& t = u.dm->tabTag;
    const struct {
        double beleg;
        const char* kdnr;
        double rechnr;
    } rechnungen[] = { { 1, "12", 4711 }, { 2, "123456789012345", 4712 } };
    for (const auto& r : rechnungen) {
        t.append();
        t.setNumber("BELEGNR", r.beleg);
        t.setString("ART", "Rechbez");
        t.setString("KDNR", r.kdnr);
        t.setNumber("RECHNR", r.rechnr);
        t.setNumber("MENGE", 1);
        t.setNumber("VK", 50);
        t.setDate("DAT", QDate(2024, 3, 5));
        t.setString("ZEIT", "11:00:00");
        t.post();
        u.geld(r.beleg, "Einnahme", "Bar", 50);
        u.prot(r.beleg);
    }
    till::Preisfindung preise(till::PreisTabellen::AusModul(*u.dm),
        till::PreisEinstellungen::Lesen(u.dm->tabVardat, u.dm->VardatTable, u.hau.get()),
        vdsys::activeClock());
    const closing::AbschlussTag tag
        = closing::LiesAbschlussTag({ u.dm.get(), &preise, core::Kvardat(u.dm->tabVardat).GSCHGRU() });
    EXPECT_EQ(tag.kundenName.value("12").toStdString(), "Kunde 12");
    EXPECT_FALSE(tag.kundenName.contains("123456789012345"))
        << tag.kundenName.value("123456789012345").toStdString();
    const QString trans = closing::BaueAbschlussTexte(tag, { "client-1", {}, {} }).cTrans;
    EXPECT_TRUE(trans.contains("\"buyer\":{\"name\": \"Kunde 12\",\"buyer_export_id\": \"12\","))
        << trans.toStdString();
    EXPECT_TRUE(
        trans.contains("\"buyer\":{\"name\": \"Laufkunde\",\"buyer_export_id\": \"123456789012345\","))
        << trans.toStdString();
}

} // namespace
