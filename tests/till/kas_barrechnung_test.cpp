// The cash invoice of the branch variants through the posting engine: the customer chosen in
// the customer lookup, the invoice written into the local copies of Ordavia's invoice tables,
// its totals, its print through Barverkauf.rtm, and its completion after an interruption.
#include "support/ordavia_fixture.h"

#include "core/kb_berichtausgabe.h"
#include "core/kb_uebersicht.h"
#include "till/ordavia/kas_ordavia_barrechnung.h"
#include "till/ordavia/kas_ordavia_belege.h"
#include "xbase/error.h"

#include <QDialog>

using namespace buchtest;

namespace {

// What the report was given when it printed.
struct Gedruckt {
    QString vorlage;
    QHash<QString, QString> kopf;
    QStringList zeilen; // _fakdat2.dbf at the print: ANR|MENGE|BVK|LRAB|GSUM|BGSUM
    int anzahl = 0;
};

class BerichtDouble : public core::BerichtAusgabe {
public:
    BerichtDouble(Gedruckt& g, QHash<QString, QString> p, QString lokal)
        : g_(g)
        , p_(std::move(p))
        , lokal_(std::move(lokal))
    {
    }
    void loadTemplate(const QString& file) override { g_.vorlage = file; }
    void preview() override { }
    bool print(bool) override
    {
        ++g_.anzahl;
        g_.kopf = p_;
        xb::Table t;
        t.setDatabaseName(lokal_);
        t.setTableName("_fakdat2.dbf");
        t.open();
        g_.zeilen = BuchungsUmgebung::Felder(t, { "ANR", "MENGE", "BVK", "LRAB", "GSUM", "BGSUM" });
        return true;
    }

private:
    Gedruckt& g_;
    QHash<QString, QString> p_;
    QString lokal_;
};

class Barrechnung : public ::testing::Test {
protected:
    OrdaviaUmgebung o;
    Gedruckt druck;

    void SetUp() override
    {
        using xb::field;
        const QString& ao = o.ao;
        xb::FieldList kopf { field("RNR", 'N', 10), field("TITEL", 'C', 1), field("ART", 'C', 30),
            field("DAT", 'D', 8), field("SORTNR", 'C', 15), field("SORT", 'C', 15), field("KNR", 'N', 10),
            field("ZAB", 'C', 3), field("RAB", 'N', 6, 2), field("GRAB", 'N', 6, 2), field("ZUTEXT", 'C', 55),
            field("ZUNETT", 'N', 4), field("ZUSKOT", 'N', 4), field("ZUSKON", 'N', 6, 2),
            field("ZUST", 'C', 3), field("DRUCK", 'C', 1), field("ANREDE", 'C', 40),
            field("BSUMME1", 'N', 12, 2), field("BSUMME2", 'N', 12, 2), field("SUMME1", 'N', 12, 2),
            field("RABGES", 'N', 12, 2), field("SUMME2", 'N', 12, 2), field("MWPROZ1", 'N', 6, 2),
            field("MWBETR1", 'N', 12, 2), field("MWPROZ2", 'N', 6, 2), field("MWBETR2", 'N', 12, 2),
            field("SUMME3", 'N', 12, 2) };
        for (int i = 1; i <= 8; ++i)
            for (const char* p : { "ADR", "AADR", "LADR" })
                kopf.push_back(field(QStringLiteral("%1%2").arg(p).arg(i).toLatin1().constData(), 'C', 40));
        xb::Table::createTable(ao + "FAKDAT1.DBF", kopf);
        xb::Table::createTable(ao + "FAKDAT2.DBF",
            { field("RNR", 'N', 10), field("GRU", 'C', 4), field("ANR", 'C', 20), field("BEZ", 'C', 80),
                field("MENGE", 'N', 12, 3), field("BVK", 'N', 14, 4), field("VK", 'N', 14, 4),
                field("MWKZ", 'C', 6), field("LRAB", 'N', 6, 2), field("RABATT", 'N', 6, 2),
                field("LAGORT", 'C', 20), field("EK", 'N', 12, 4), field("PP", 'N', 6),
                field("GSUM", 'N', 12, 2), field("BGSUM", 'N', 12, 2), field("GEWINN", 'N', 12, 2),
                field("PROZ", 'N', 10, 2) });
        o.Anhaengen("FAKDAT1.DBF", { { "RNR", 900.0 }, { "SORT", "ORDAVIA" } });
        // The customers with their addresses.
        for (const char* e : { "KUNDEN.DBF", "KUNDEN.NSX" })
            QFile::remove(ao + e);
        xb::Table::createTable(ao + "KUNDEN.DBF",
            { field("KDNR", 'N', 10), field("SORT", 'C', 15), field("SORTNR", 'C', 15), field("GRU", 'C', 3),
                field("NAME1", 'C', 40), field("NAME2", 'C', 40), field("STR", 'C', 40),
                field("PLZ", 'C', 10), field("ORT", 'C', 40), field("LAND", 'C', 3), field("PPLZ", 'C', 10),
                field("POFA", 'C', 10), field("ZAB", 'C', 3), field("RAB", 'N', 6, 2),
                field("KDKARTE", 'C', 20), field("ILNK", 'C', 13) },
            { Tag("SORTNR", "UPPER(SORTNR)"), Tag("KDKNR", "STR(KDNR,10)"), Tag("SORT", "UPPER(SORT)"),
                Tag("PLZ", "UPPER(PLZ)"), Tag("ORT", "UPPER(ORT)") });
        o.Anhaengen("KUNDEN.DBF",
            { { "KDNR", 101.0 }, { "SORT", "MUELLER" }, { "SORTNR", "101" }, { "NAME1", "Anna Müller" },
                { "NAME2", "Gärtnerei" }, { "STR", "Hauptstraße 1" }, { "PLZ", "12345" },
                { "ORT", "Musterstadt" }, { "LAND", "D" }, { "RAB", 5.0 } });
        o.Anhaengen("KUNDEN.DBF",
            { { "KDNR", 102.0 }, { "SORT", "SCHAEFER" }, { "SORTNR", "102" }, { "NAME1", "Bernd Schäfer" },
                { "PPLZ", "54321" }, { "POFA", "77" }, { "STR", "Weg 2" }, { "PLZ", "54000" },
                { "ORT", "Beispielheim" }, { "LAND", "A" } });
        xb::Table& k = o.u.dm->tabVardat;
        k.first();
        k.edit();
        k.setString("FILIALE", "KORVELLAN");
        k.post();
        SetzBarrechnungBerichtFabrik([this](const QHash<QString, QString>& p, const QString& lokal) {
            return std::make_unique<BerichtDouble>(druck, p, lokal);
        });
    }
    void TearDown() override { SetzBarrechnungBerichtFabrik({}); }

    // Yes to the question; in the customer lookup the customer sortnr is chosen (empty:
    // Escape).
    void Fragen(const QString& sortnr)
    {
        o.u.boxen.answer(vdsys::Answer::Yes);
        o.u.boxen.handleDialog([sortnr](QDialog& d) {
            auto* f = qobject_cast<core::TUebersicht*>(&d);
            EXPECT_NE(f, nullptr);
            if (!f || sortnr.isEmpty())
                return int(QDialog::Rejected);
            xb::Table& t = f->Tabelle();
            t.setTag("SORTNR");
            EXPECT_TRUE(t.seek(sortnr.leftJustified(15)));
            f->Waehlen();
            return int(QDialog::Accepted);
        });
    }
    // 2 x 10001 at 1.50 (VAT code 1), 1 x 10002 at 2.00 with 10 % discount (VAT code 2).
    void Verkauf()
    {
        o.u.Zeilen({ { "10001", 2, 1.50, "1" }, { "10002", 1, 2.00, "2", 10 } });
        o.u.Zahlung({ { "Bar", 4.80 } });
        o.u.VerkaufBegonnen();
    }
    double Satz(const char* kz) { return gibMwst(kz, kJetzt.date(), o.u.dm->VariTable); }
};

TEST_F(Barrechnung, TheChosenCustomerGetsAnInvoiceOfTheReceiptsLinesPrintedFromOrdaviasTemplate)
{
    Verkauf();
    Fragen("101");
    const double n = o.u.engine().KassBuchen("Kassieren", "");
    ASSERT_GT(n, 0);
    EXPECT_EQ(o.u.hau->VAR_KUNDE, "101");
    ASSERT_EQ(druck.anzahl, 1);
    EXPECT_EQ(druck.vorlage, o.u.hau->VAR_AUFPFAD + "daten/reports/Barverkauf.rtm");
    const auto& h = druck.kopf;
    EXPECT_EQ(h.value("rnr"), QString::number(n, 'f', 0));
    EXPECT_EQ(h.value("titel"), "R");
    EXPECT_EQ(h.value("dat"), "05.03.2024");
    EXPECT_EQ(h.value("sortnr"), "101");
    EXPECT_EQ(h.value("knr"), "101");
    EXPECT_EQ(h.value("zust"), o.u.hau->VAR_KASSNR);
    EXPECT_EQ(h.value("anrede"), "Sehr geehrte Damen und Herren,");
    const QStringList adresse { h.value("adr1"), h.value("adr2"), h.value("adr3"), h.value("adr4"),
        h.value("adr5"), h.value("adr6") };
    EXPECT_EQ(
        adresse, QStringList({ "Anna Müller", "Gärtnerei", "Hauptstraße 1", "", "12345 Musterstadt", "" }));
    EXPECT_EQ(h.value("ladr1"), "Anna Müller");
    EXPECT_EQ(h.value("aadr5"), "12345 Musterstadt");
    // The lines with the receipt's own discount only (not the customer's 5 %).
    ASSERT_EQ(druck.zeilen.size(), 2);
    // ANR|MENGE|BVK|LRAB|GSUM|BGSUM; VAT code 1 is 7 %, code 2 19 %.
    EXPECT_EQ(druck.zeilen[0], "10001|2|1,50|0|2,80|3");
    EXPECT_EQ(druck.zeilen[1], "10002|1|2|10|1,51|1,80");
    // Totals: the gross total is what the receipt cost, the VAT per rate.
    const double r1 = Satz("1"), r2 = Satz("2");
    ASSERT_NE(r1, r2);
    const double n1 = 3.00 / (1 + r1 / 100), n2 = 1.80 / (1 + r2 / 100);
    const QLocale de(QLocale::German);
    EXPECT_EQ(h.value("bsumme2"), "4,80");
    EXPECT_EQ(h.value("summe1"), de.toString(core::RundeBetrag(n1) + core::RundeBetrag(n2), 'f', 2));
    EXPECT_EQ(h.value("mwproz1"), de.toString(r1, 'f', 2));
    EXPECT_EQ(h.value("mwproz2"), de.toString(r2, 'f', 2));
    EXPECT_EQ(h.value("summe3"), "4,80");
    // Ordavia's own invoice tables are untouched and the components bound back to them.
    EXPECT_EQ(o.Lies("FAKDAT1.DBF", { "RNR" }), QStringList({ "900" }));
    EXPECT_TRUE(o.Lies("FAKDAT2.DBF", { "RNR" }).isEmpty());
    EXPECT_EQ(QFileInfo(o.u.dm->Fak1Table.filePath()).absoluteFilePath(),
        QFileInfo(o.ao + "FAKDAT1.DBF").absoluteFilePath());
    EXPECT_EQ(QFileInfo(o.u.dm->Fak2Table.filePath()).absoluteFilePath(),
        QFileInfo(o.ao + "FAKDAT2.DBF").absoluteFilePath());
    EXPECT_FALSE(o.u.LaufDa());
}

// Without a customer chosen the invoice has no address, whatever customer the lookup's table
// was left on; a customer with a post-office box abroad gets the box and the country.
TEST_F(Barrechnung, TheAddressComesOnlyFromTheReceiptsCustomer)
{
    Verkauf();
    Fragen("");
    ASSERT_GT(o.u.engine().KassBuchen("Kassieren", ""), 0);
    ASSERT_EQ(druck.anzahl, 1);
    EXPECT_TRUE(o.u.hau->VAR_KUNDE.isEmpty());
    EXPECT_EQ(druck.kopf.value("adr1"), "");
    EXPECT_EQ(druck.kopf.value("sortnr"), "");
    EXPECT_EQ(druck.kopf.value("summe3"), "4,80");

    const SatzAbbild kunde { { "NAME1", "Bernd Schäfer" }, { "PPLZ", "54321" }, { "POFA", "77" },
        { "STR", "Weg 2" }, { "PLZ", "54000" }, { "ORT", "Beispielheim" }, { "LAND", "A" } };
    const SatzAbbild a = AdressFUeb(kunde, false, false);
    EXPECT_EQ(a.value("ADR2").toString(), "Postfach 77");
    EXPECT_EQ(a.value("ADR4").toString(), "A-54321 Beispielheim");
    EXPECT_FALSE(a.contains("SORTNR"));
    // A German address gets its country only with landjn.
    const SatzAbbild d { { "NAME1", "X" }, { "STR", "S" }, { "PLZ", "12345" }, { "ORT", "O" },
        { "LAND", "D" } };
    EXPECT_EQ(AdressFUeb(d, true, false).value("ADR4").toString(), "12345 O");
    EXPECT_EQ(AdressFUeb(d, true, true).value("ADR4").toString(), "D-12345 O");
}

// Interrupted before the invoice was printed, the posting finished at the next opening prints
// it once, with each line once.
TEST_F(Barrechnung, AnInterruptedPostingPrintsTheInvoiceOnceWhenFinished)
{
    Verkauf();
    Fragen("101");
    KassBuchung::SetzTestHaken([](int, const QString& name) {
        if (name == "Barrechnung")
            throw Absturz {};
    });
    EXPECT_THROW(o.u.engine().KassBuchen("Kassieren", ""), Absturz);
    KassBuchung::SetzTestHaken({});
    EXPECT_EQ(druck.anzahl, 0);
    o.u.hau->VAR_KUNDE.clear(); // the new process knows the customer from the progress record only
    o.u.Neustart();
    ASSERT_GT(o.u.engine().OffeneBuchungAbschliessen(), 0);
    ASSERT_EQ(druck.anzahl, 1);
    EXPECT_EQ(druck.zeilen.size(), 2);
    EXPECT_EQ(druck.kopf.value("sortnr"), "101");
    EXPECT_EQ(druck.kopf.value("summe3"), "4,80");
}

// Printed once, the invoice is not printed again by the posting finished later: neither when
// a receipt line failed (the invoice is printed all the same before the posting gives up) nor
// when the till went down after the print, in a step that stores no progress of its own.
struct NachDemDruck {
    const char* name;
    // Called for every step; gedruckt: the step "Barrechnung" has come (its print is next).
    void (*haken)(const QString& schritt, bool& gedruckt);
    bool absturz; // the till goes down (else a line fails with an error)
};

void PrintTo(const NachDemDruck& f, std::ostream* os)
{
    *os << f.name;
}

class BarrechnungEinmal : public Barrechnung, public ::testing::WithParamInterface<NachDemDruck> { };

TEST_P(BarrechnungEinmal, APrintedInvoiceIsNotPrintedAgainWhenThePostingIsFinished)
{
    const NachDemDruck& f = GetParam();
    Verkauf();
    Fragen("101");
    bool gedruckt = false;
    KassBuchung::SetzTestHaken([&f, &gedruckt](int, const QString& name) { f.haken(name, gedruckt); });
    if (f.absturz) {
        EXPECT_THROW(o.u.engine().KassBuchen("Kassieren", ""), Absturz);
    } else {
        o.u.boxen.expectWarning();
        try {
            o.u.engine().KassBuchen("Kassieren", "");
        } catch (const xb::XBaseError&) {
        }
    }
    KassBuchung::SetzTestHaken({});
    ASSERT_EQ(druck.anzahl, 1);
    ASSERT_TRUE(o.u.LaufDa());
    o.u.hau->VAR_KUNDE.clear();
    o.u.Neustart();
    ASSERT_GT(o.u.engine().OffeneBuchungAbschliessen(), 0);
    EXPECT_EQ(druck.anzahl, 1);
    EXPECT_EQ(druck.zeilen.size(), 2);
    EXPECT_FALSE(o.u.LaufDa());
}

INSTANTIATE_TEST_SUITE_P(Faelle, BarrechnungEinmal,
    ::testing::Values(NachDemDruck { "ALineFails",
                          [](const QString& schritt, bool&) {
                              if (schritt == "Zeile 2")
                                  throw xb::XBaseError(xb::ErrorKind::Io, "POS_", "write failed");
                          },
                          false },
        NachDemDruck { "DownAfterThePrint",
            [](const QString& schritt, bool& gedruckt) {
                if (schritt == "Barrechnung")
                    gedruckt = true;
                else if (gedruckt)
                    throw Absturz {};
            },
            true }),
    [](const ::testing::TestParamInfo<NachDemDruck>& i) { return std::string(i.param.name); });

// Without Ordavia's invoice tables there is nothing to copy: a message, and the sale is posted.
TEST_F(Barrechnung, WithoutOrdaviasInvoiceTablesTheSaleIsPostedAndTheUserTold)
{
    for (const char* e : { "FAKDAT1.DBF", "FAKDAT2.DBF" })
        QFile::remove(o.ao + e);
    Verkauf();
    Fragen("101");
    o.u.boxen.expectWarning();
    ASSERT_GT(o.u.engine().KassBuchen("Kassieren", ""), 0);
    EXPECT_EQ(druck.anzahl, 0);
    EXPECT_EQ(o.u.boxen.pendingAnswers(), 0);
    EXPECT_FALSE(o.u.LaufDa());
}

} // namespace
