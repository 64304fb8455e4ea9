// The till's postings into Ordavia's tables through the posting engine: stock per article and
// per storage place, the stock journal, turnover, invoice and delivery-note payments; each
// interrupted at every point and finished once; another till's write deciding a cut one.
#include "support/ordavia_fixture.h"

#include "core/kb_tabhilfen.h"
#include "till/ordavia/kas_ordavia_vormerk.h"

#include <sys/wait.h>
#include <unistd.h>

using namespace buchtest;

namespace {

// Sets a field of kasse.dbf line n (1, 2, ...).
void Setze(BuchungsUmgebung& u, int n, const char* feld, const QVariant& wert)
{
    // tabKasse holds the receipt's lines, addressed by record number from 1. The ASSERT_TRUE
    // returns from this helper only, so a missing line leaves the field unset and the calling test
    // goes on, marked failed.
    xb::Table& k = u.dm->tabKasse;
    ASSERT_TRUE(k.goTo(std::uint32_t(n)));
    k.edit();
    if (wert.typeId() == QMetaType::QString)
        k.setString(feld, wert.toString());
    else
        k.setNumber(feld, wert.toDouble());
    // The edit is posted here, so the value is in the record before the next goTo or the posting
    // reads it.
    k.post();
}

// A sale: 2 x 10001 at 1.50 (at the storage place "Laden"), 1 x 10002 at 2.00 with 10 %
// discount, an article that is not in ARTIKEL.
void Verkauf(OrdaviaUmgebung& o)
{
    // Each line gives article, quantity, price and tax code, and the second also a 10 % discount.
    // XYZ has no article record, so it shows in turnover but not in stock or in the stock journal.
    o.u.Zeilen({ { "10001", 2, 1.50, "1" }, { "10002", 1, 2.00, "1", 10 }, { "XYZ", 1, 3.00, "1" } });
    Setze(o.u, 1, "LORT", QString("Laden"));
    // 7.80 is 2 x 1.50 + 2.00 less 10 % (1.80) + 3.00. The one tax entry, of code "1", carries
    // 0.51 on the full 7.80.
    o.u.Zahlung({ { "Bar", 7.80 } }, {}, 0, 0, { { "1", 0.51, 7.80 } });
    // The posting itself is left to the caller, so a test can install a test hook between this and
    // KassBuchen.
    o.u.VerkaufBegonnen();
}

TEST(OrdaviaBuchung, ASaleBooksTheStockOfTheArticleRecordAndItsTurnover)
{
    OrdaviaUmgebung o;
    // LBPROT is on, and the LAGBUCH journal rows checked below are expected under it.
    o.Kv("LBPROT", true);
    Verkauf(o);
    // 41 is the receipt number KassBuchen returns for the first posting of a fresh environment;
    // later postings of the same environment give 42 and 43.
    EXPECT_EQ(o.u.engine().KassBuchen("Kassieren", {}), 41);
    // The start stocks 50 and 10 show as STMENGE in the journal below: 50 - 2 = 48 and 10 - 1 = 9.
    EXPECT_EQ(o.Ist("10001"), 48);
    EXPECT_EQ(o.Ist("10002"), 9);
    // A journal row holds the stock before, the movement and the stock after (50, -2, 48), the
    // reason KAS and the receipt number as TEXT. XYZ has no article record and so gets no row.
    EXPECT_EQ(
        o.Lies("LAGBUCH.DBF", { "ARNR", "STMENGE", "MENGE", "ENDMENGE", "GRUND", "TEXT", "ZUAB", "PREIS" }),
        (QStringList { "10001|50|-2|48|KAS|41|K|1,50", "10002|10|-1|9|KAS|41|K|2" }));
    // The article's purchase price by its posek ("D": dek); gsum net, bgsum gross.
    EXPECT_EQ(o.Lies("UMSATZ.DBF",
                  { "ANR", "MENGE", "BVK", "RNR", "EK", "RAB", "GSUM", "BGSUM", "TITEL", "DATUM" }),
        (QStringList { "10001|2|1,50|41|0,40|0|2,80|3|K|05.03.2024",
            "10002|1|2|41|0,80|10|1,68|1,80|K|05.03.2024", "XYZ|1|3|41|0|0|2,80|3|K|05.03.2024" }));
    // The marks written during the posting stay after it ends.
    // TheMarksOfAPostingGoWhenTheNextOneBegins shows that they go when the next posting begins.
    EXPECT_FALSE(
        QDir(o.ao + "vormerk").entryList({ "*.vm" }, QDir::Files).isEmpty()); // kept until the next posting
}

// Stock kept in the article record: the storage record of the line's place moves with it (the
// article's total is the sum of its places), an article without one gets none.
TEST(OrdaviaBuchung, WithStockInTheArticleRecordItsStorageRecordMovesWithIt)
{
    OrdaviaUmgebung o;
    o.u.Zeilen({ { "10001", 2, 1.50, "1" }, { "10001", 3, 1.50, "1" }, { "10002", 1, 2.00, "1" } });
    Setze(o.u, 2, "LORT", QString("Keller"));
    // 9.50 is 2 x 1.50 + 3 x 1.50 + 2.00.
    o.u.Zahlung({ { "Bar", 9.50 } }, {}, 0, 0, { { "1", 0.62, 9.50 } });
    o.u.VerkaufBegonnen();
    EXPECT_EQ(o.u.engine().KassBuchen("Kassieren", {}), 41);
    // 50 - 2 - 3 = 45 in the article record. Its places go from 30 and 20, which sum to 50, to 28
    // and 17.
    EXPECT_EQ(o.Ist("10001"), 45);
    // 10002 has no storage record. Its article record moves to 9, and LAGER gets no row for it,
    // since the expectation lists 10001 only.
    EXPECT_EQ(o.Ist("10002"), 9);
    // Without a place the article's first storage record, with one that place's.
    EXPECT_EQ(o.Lies("LAGER.DBF", { "ARNR", "LORT", "IST" }),
        (QStringList { "10001|Laden|28", "10001|Keller|17" }));
}

// The same sale posted with the Ordavia postings built from the given parts alone: the main
// window gone and no data module installed for the program.
TEST(OrdaviaBuchung, ASaleBooksStockAndTurnoverThroughTheGivenPartsWithoutAMainWindow)
{
    OrdaviaUmgebung o;
    o.Kv("LBPROT", true);
    Verkauf(o);
    // A copy of the runtime state, taken while hau still exists, so it outlives the reset below.
    core::Laufzeitzustand zustand = static_cast<const core::Laufzeitzustand&>(*o.u.hau);
    // umfeld bundles the data module, this state, the services and the clock, and both the
    // postings and the engine get it. The parameter lambda reads o.parameter by reference, so o
    // must outlive engine.
    FestesUmfeld umfeld(*o.u.dm, zustand, o.u.dienste, o.u.uhr);
    KassBuchung engine(
        std::make_unique<KasOrdavia>([&o](int n) { return o.parameter.value(n); }, umfeld), umfeld);
    o.u.hau.reset();
    core::SetzDmKasse(nullptr);
    // Both globals are asserted null before the posting, so the results below come only from the
    // parts given to umfeld.
    ASSERT_EQ(core::fokbhau(), nullptr);
    ASSERT_EQ(core::dmKasse(), nullptr);

    EXPECT_EQ(engine.KassBuchen("Kassieren", {}), 41);
    EXPECT_EQ(o.Ist("10001"), 48);
    EXPECT_EQ(o.Ist("10002"), 9);
    EXPECT_EQ(
        o.Lies("LAGBUCH.DBF", { "ARNR", "STMENGE", "MENGE", "ENDMENGE", "GRUND", "TEXT", "ZUAB", "PREIS" }),
        (QStringList { "10001|50|-2|48|KAS|41|K|1,50", "10002|10|-1|9|KAS|41|K|2" }));
    EXPECT_EQ(o.Lies("UMSATZ.DBF", { "ANR", "MENGE", "RNR", "GSUM", "DATUM" }),
        (QStringList {
            "10001|2|41|2,80|05.03.2024", "10002|1|41|1,68|05.03.2024", "XYZ|1|41|2,80|05.03.2024" }));
    // Exactly one TSE closing is recorded for receipt 41, also without the main window.
    EXPECT_EQ(o.u.tse.Abschluesse(41), 1);
}

TEST(OrdaviaBuchung, TheMarksOfAPostingGoWhenTheNextOneBegins)
{
    OrdaviaUmgebung o;
    Verkauf(o);
    // The first posting, receipt 41, leaves its marks behind; the second sale becomes receipt 42.
    o.u.engine().KassBuchen("Kassieren", {});
    o.u.Neustart(false);
    o.u.Zeilen({ { "10002", 1, 2.00, "1" } });
    o.u.Zahlung({ { "Bar", 2 } }, {}, 0, 0, { { "1", 0.13, 2 } });
    o.u.VerkaufBegonnen();
    o.u.engine().KassBuchen("Kassieren", {});
    // Every mark file that is left carries receipt 42 and the posting date, so none of receipt
    // 41's marks remain.
    for (const QString& n : QDir(o.ao + "vormerk").entryList({ "*.vm" }, QDir::Files))
        EXPECT_TRUE(n.contains(".42-20240305-")) << n.toStdString();
    // 10 - 1 (receipt 41) - 1 (receipt 42) = 8.
    EXPECT_EQ(o.Ist("10002"), 8);
}

TEST(OrdaviaBuchung, WithoutOrderLinkOrNetworkNothingIsBooked)
{
    // Case 0 turns off VAR_AUFTRAG and case 1 turns off VAR_NETZ. In both the receipt is still
    // posted as 41, but stock and turnover are left untouched.
    for (int fall = 0; fall < 2; ++fall) {
        OrdaviaUmgebung o;
        if (fall == 0)
            o.u.hau->VAR_AUFTRAG = false;
        else
            o.u.hau->VAR_NETZ = false;
        Verkauf(o);
        EXPECT_EQ(o.u.engine().KassBuchen("Kassieren", {}), 41);
        EXPECT_EQ(o.Ist("10001"), 50);
        EXPECT_EQ(o.Lies("UMSATZ.DBF", { "ANR" }), QStringList());
    }
}

TEST(OrdaviaBuchung, PerStoragePlaceTheLineOfThePlaceOrTheFirstOrANewOneIsBooked)
{
    // Built with false: the sale moves LAGER rows, while the article record of 10001 keeps 50, as
    // checked at the end.
    OrdaviaUmgebung o(false);
    o.u.Zeilen({ { "10001", 2, 1.50, "1" }, { "10001", 5, 1.50, "1" }, { "10002", 1, 2.00, "1" } });
    Setze(o.u, 1, "LORT", QString("Keller"));
    o.u.Zahlung({ { "Bar", 12.50 } }, {}, 0, 0, { { "1", 0.82, 12.50 } });
    o.u.VerkaufBegonnen();
    EXPECT_EQ(o.u.engine().KassBuchen("Kassieren", {}), 41);
    // Keller goes 20 - 2 = 18, and the placeless line takes the first record, Laden, 30 - 5 = 25.
    // 10002 has no storage record and gets a new one at -1, with BEZ Birne and GRU OB.
    EXPECT_EQ(o.Lies("LAGER.DBF", { "ARNR", "LORT", "IST", "BEZ", "GRU" }),
        (QStringList { "10001|Laden|25||", "10001|Keller|18||", "10002||-1|Birne|OB" }));
    EXPECT_EQ(o.Ist("10001"), 50); // the article record keeps its stock
}

// BuchUmsatz over journal lines written here: one receipt (number 99) of the posting's date
// and time.
struct UmsatzFall {
    // The name shows in the generated test name and through PrintTo.
    const char* name;
    SatzAbbild zeile; // over BELEGNR 99, DAT, ZEIT, ART "Bon", ISBN 10002, MENGE 1, MWST "1", MWSTSATZ 19
    QStringList erwartet; // SORTNR|SORT|KDNR|KUGRU|ANR|MENGE|BVK|VK|GRAB|GSUM|BGSUM
};
// gtest prints a parameter through a PrintTo found beside its type. Printing only the name keeps
// failure messages short.
void PrintTo(const UmsatzFall& f, std::ostream* o)
{
    *o << f.name;
}
class Umsatz : public ::testing::TestWithParam<UmsatzFall> { };

TEST_P(Umsatz, OfOneReceipt)
{
    OrdaviaUmgebung o;
    // Receipt 99, order link and network both on, till 1, and the same date and time as DAT and
    // ZEIT of the journal line.
    OrdaviaKontext k;
    k.belegNr = 99;
    k.auftrag = k.netz = true;
    k.kassnr = "1";
    k.datum = QDate(2024, 3, 5);
    k.zeit = "10:15";
    // The base journal line of receipt 99. Each case adds fields such as VK, GRAB or KDNR, or sets
    // ART to "Rechnung" or "Rechbez" in place of "Bon".
    SatzAbbild s { { "BELEGNR", 99.0 }, { "DAT", "2024-03-05" }, { "ZEIT", "10:15" }, { "ART", "Bon" },
        { "ISBN", "10002" }, { "MENGE", 1.0 }, { "MWST", "1" }, { "MWSTSATZ", 19.0 } };
    for (auto it = GetParam().zeile.begin(); it != GetParam().zeile.end(); ++it)
        s.insert(it.key(), it.value());
    // The line is appended to tabTag directly, so BuchUmsatz reads it without a posting of the
    // engine.
    xb::Table& t = o.u.dm->tabTag;
    t.append();
    SchreibSatz(t, s);
    t.post();
    // The parameter lookup gives an empty string for every number.
    KasOrdavia ordavia([](int) { return QString(); });
    // BuchUmsatz reports true exactly in the cases that expect a turnover row.
    EXPECT_EQ(ordavia.BuchUmsatz(k), !GetParam().erwartet.isEmpty());
    EXPECT_EQ(
        o.Lies("UMSATZ.DBF",
            { "SORTNR", "SORT", "KDNR", "KUGRU", "ANR", "MENGE", "BVK", "VK", "GRAB", "GSUM", "BGSUM" }),
        GetParam().erwartet);
}

// 20.00 / 1.19 = 16.8067, so VK is 16,81. GRAB 10 gives GSUM 16.81 x 0.9 = 15.129 -> 15,13 and
// BGSUM 20 x 0.9 = 18. A customer who is found gives 11.90 / 1.19 = 10 and fills the first fields.
// An unknown KDNR 999 leaves KDNR 0 and the others empty.
INSTANTIATE_TEST_SUITE_P(Faelle, Umsatz,
    ::testing::Values(
        // 20.00 gross at 19 %: net 16.8067 -> 16.81; 10 % overall discount off both sums.
        UmsatzFall { "OverallDiscountOfTen", { { "VK", 20.0 }, { "GRAB", 10.0 } },
            { "||0||10002|1|20|16,81|10|15,13|18" } },
        UmsatzFall { "CustomerFound", { { "VK", 11.9 }, { "KDNR", "101" } },
            { "101|MUELLER|101|PRI|10002|1|11,90|10|0|10|11,90" } },
        UmsatzFall { "CustomerNotFound", { { "VK", 11.9 }, { "KDNR", "999" } },
            { "||0||10002|1|11,90|10|0|10|11,90" } },
        UmsatzFall { "InvoiceReceiptWritesNone", { { "VK", 20.0 }, { "ART", "Rechnung" } }, {} },
        UmsatzFall { "InvoicePaymentLineWritesNone", { { "VK", 20.0 }, { "ART", "Rechbez" } }, {} }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OrdaviaBuchung, TurnoverOfSingleReceiptsIsSkippedWhenTheDayIsPostedAtTheClosing)
{
    // UMSAB in parameter 6 moves turnover to the closing: the receipt books stock but writes no
    // UMSATZ rows.
    OrdaviaUmgebung o;
    o.parameter[6] = "UMSAB";
    o.u.Neustart();
    Verkauf(o);
    EXPECT_EQ(o.u.engine().KassBuchen("Kassieren", {}), 41);
    EXPECT_EQ(o.Lies("UMSATZ.DBF", { "ANR" }), QStringList());
    EXPECT_EQ(o.Ist("10001"), 48);
    // The closing's day turnover writes the day's lines, once also when it is repeated.
    EXPECT_TRUE(BuchUmsatzTag(*o.u.dm, *o.u.hau));
    EXPECT_TRUE(BuchUmsatzTag(*o.u.dm, *o.u.hau));
    EXPECT_EQ(o.Lies("UMSATZ.DBF", { "ANR", "RNR" }), (QStringList { "10001|41", "10002|41", "XYZ|41" }));
}

} // namespace

namespace {

// ---------------------------------------------------------------- interrupted and finished

// A sale with every Ordavia posting: stock of two articles (journal on), a part payment of
// invoice 5001 (25.00 of 119.00), a delivery note 7001 paid, turnover.
void VerkaufMitZahlungen(OrdaviaUmgebung& o)
{
    // OP in parameter 7 switches invoice payments on. Without it the invoice tables stay as they
    // were, as in WithoutParameterOPNothing.
    o.parameter[7] = "OP";
    o.Kv("LBPROT", true);
    o.u.Zeilen({ { "10001", 2, 1.50, "1" },
        { "R5001", 1, 25.00, "0", 0, "Rechnung 5001", 0, {}, 0, "Rechbez" }, { "10002", 1, 2.00, "1" },
        { "L7001", 1, 40.00, "0", 0, "Lieferschein 7001", 0, {}, 0, "Liefbez" } });
    Setze(o.u, 2, "RECHNR", 5001.0);
    Setze(o.u, 2, "KDNR", QString("101"));
    Setze(o.u, 4, "RECHNR", 7001.0);
    Setze(o.u, 4, "KDNR", QString("101"));
    // 70.00 = 3.00 + 25.00 + 2.00 + 40.00, split into 5.00 on tax code "1" and 65.00 on code "0".
    o.u.Zahlung({ { "Bar", 70.00 } }, {}, 0, 0, { { "1", 0.33, 5 }, { "0", 0, 65 } });
}

// Prepares the sale once and saves the snapshot vorher. Each run resets to that snapshot, so every
// cut point starts from the same files.
struct OrdaviaLauf {
    OrdaviaLauf()
    {
        VerkaufMitZahlungen(o);
        o.u.Neustart();
        vorher = o.u.Sichern();
    }
    QStringList Zustand()
    {
        // Besides the tables of o.Stand, the state includes the tabTag dump and the KVARDAT values
        // BELEGNR and INPROGRESS. A finished recovery must therefore leave those as a clean run
        // does.
        QStringList z = o.Stand();
        z << "POS_" << BuchungsUmgebung::Alles(o.u.dm->tabTag);
        z << QStringLiteral("KVARDAT %1 %2").arg(o.u.Kv("BELEGNR")).arg(o.u.Kv("INPROGRESS"));
        return z;
    }
    QStringList Durchlauf()
    {
        // Records each hook call as "k name" in call order. The cut loops index by this count and
        // order.
        QStringList punkte;
        o.u.Zuruecksetzen(vorher);
        o.u.VerkaufBegonnen();
        KassBuchung::SetzTestHaken(
            [&](int k, const QString& name) { punkte << QStringLiteral("%1 %2").arg(k).arg(name); });
        // The uninterrupted run must end as receipt 41.
        EXPECT_EQ(o.u.engine().KassBuchen("Kassieren", {}), 41);
        KassBuchung::SetzTestHaken({});
        return punkte;
    }
    OrdaviaUmgebung o;
    BuchungsUmgebung::Abbild vorher;
};

TEST(OrdaviaWiederaufnahme, EveryPointOfTheOrdaviaPostingsIsFinishedOnce)
{
    OrdaviaLauf l;
    // soll is taken right after the clean run, before any reset.
    const QStringList punkte = l.Durchlauf();
    const QStringList soll = l.Zustand();
    // What the sale did.
    EXPECT_EQ(l.o.Ist("10001"), 48);
    // 119 - 25 = 94 open; NETTO 100 is 119 / 1.19.
    EXPECT_EQ(l.o.Lies("RECHBUCH.DBF", { "RNR", "TEILZ", "OFFEN" }), QStringList { "5001|25|94" });
    EXPECT_EQ(l.o.Lies("RECHAUS.DBF", { "RNR", "ZAHLUNG", "ZART", "OFFEN", "NETTO", "ZDAT" }),
        QStringList { "5001|25|Kasse|94|100|05.03.2024" });
    // Note 7001 is marked B and kept, like the LOEBEZLI false case of the delivery-note tests.
    EXPECT_EQ(l.o.Lies("LSDAT1.DBF", { "RNR", "ZAB" }), (QStringList { "7001|B", "7002|14" }));
    // The invoice payment line R5001 writes no turnover row, as in InvoicePaymentLineWritesNone,
    // while the note's line L7001 does.
    EXPECT_EQ(l.o.Lies("UMSATZ.DBF", { "ANR" }), (QStringList { "10001", "10002", "L7001" }));
    // Exactly two article records are marked, one per stock line.
    ASSERT_TRUE(punkte.filter("ARTIKEL vorgemerkt").size() == 2) << T(punkte);
    for (int i = 0; i < punkte.size(); ++i) {
        SCOPED_TRACE(punkte[i].toStdString());
        l.o.u.Zuruecksetzen(l.vorher);
        l.o.u.VerkaufBegonnen();
        // aufruf counts hook calls, and the i-th call throws Absturz. This cuts the posting at the
        // point recorded as punkte[i], as long as the run takes the same path as the recording
        // run.
        int aufruf = 0;
        KassBuchung::SetzTestHaken([&](int k, const QString&) {
            if (aufruf++ == i)
                throw Absturz { k };
        });
        EXPECT_THROW(l.o.u.engine().KassBuchen("Kassieren", {}), Absturz);
        KassBuchung::SetzTestHaken({});
        // After Neustart, an open posting is finished and must still be receipt 41. A cut that
        // left no open posting must already match soll.
        l.o.u.Neustart();
        if (l.o.u.engine().HatOffeneBuchung()) {
            EXPECT_EQ(l.o.u.engine().OffeneBuchungAbschliessen(), 41);
        }
        // Whether the posting was finished now or before the cut, the files must equal those of
        // the uninterrupted run.
        EXPECT_EQ(T(l.Zustand()), T(soll));
        // Stops at the first failing point, so one broken point does not flood the output.
        if (HasFailure())
            break;
    }
}

} // namespace

namespace {

// ---------------------------------------------------------------- several tills

// Another till's sale of one piece of 10001 on its receipt nr, through its own postings.
void AndereKasseVerkauft(double nr, const QString& kasse = "2")
{
    // A separate KasOrdavia with an empty parameter lookup writes directly to the tables, as
    // another till would, without this till's engine.
    KasOrdavia andere([](int) { return QString(); });
    OrdaviaKontext k;
    // nr keeps its receipts apart from this till's 41, and kasse names the till.
    k.belegNr = nr;
    k.kassnr = kasse;
    k.auftrag = k.netz = true;
    k.datum = QDate(2024, 3, 5);
    k.zeit = "10:20";
    k.zeile = 0;
    BuchZeile z;
    z.ISBN = "10001";
    z.MENGE = 1;
    z.VK = 1.5;
    // One line: 1 x 10001 at 1.50, with k.zeile 0.
    andere.ZeileBuchen(k, z, true);
}

// The posting of this till is cut around its stock write of 10001 (2 pieces); another till
// sells one piece before this till is opened again, and decides the cut write by the record.
TEST(OrdaviaImNetz, AWriteCutByACrashIsDecidedByTheNextTillAndFinishedOnce)
{
    for (const char* punkt : { "Zeile 1: ARTIKEL vorgemerkt", "Zeile 1: ARTIKEL" }) {
        SCOPED_TRACE(punkt);
        OrdaviaUmgebung o;
        Verkauf(o);
        KassBuchung::SetzTestHaken([&](int k, const QString& name) {
            if (name == QLatin1String(punkt))
                throw Absturz { k };
        });
        EXPECT_THROW(o.u.engine().KassBuchen("Kassieren", {}), Absturz);
        KassBuchung::SetzTestHaken({});
        o.u.Neustart();
        // Another till sells 1 x 10001 while this till's posting is still open.
        AndereKasseVerkauft(7);
        // Cut after the mark, only the other sale is on disk: 50 - 1 = 49. Cut after the write,
        // this till's 2 pieces are on disk too: 50 - 2 - 1 = 47.
        EXPECT_EQ(o.Ist("10001"), QByteArray(punkt).endsWith("vorgemerkt") ? 49 : 47);
        ASSERT_TRUE(o.u.engine().HatOffeneBuchung());
        EXPECT_EQ(o.u.engine().OffeneBuchungAbschliessen(), 41);
        // Either way the result is 47. The finish books the 2 pieces only in the first case,
        // although the other sale moved the stock in between.
        EXPECT_EQ(o.Ist("10001"), 47);
        EXPECT_EQ(o.Ist("10002"), 9);
    }
}

// A clock for the tills of the process test: a wait gives the processor to the others.
class AbgebendeUhr : public vdsys::Clock {
public:
    // Every process sees the same fixed time. wait gives up the processor with sched_yield instead
    // of sleeping, so a till retrying a lock lets the holder go on.
    QDateTime now() const override { return kJetzt; }
    void wait(int) override { sched_yield(); }
};

// Two and three tills (processes) sell the same article at once: every movement is booked,
// one after the other (each journal record continues the stock the one before left).
class OrdaviaKassen : public ::testing::TestWithParam<int> { };

TEST_P(OrdaviaKassen, TillsSellingOneArticleAtOnceLoseNoStockMovement)
{
    // Sales per till; with 3 tills, 60 pieces leave 50 - 60 = -10.
    constexpr int kJe = 20;
    const int kassen = GetParam();
    OrdaviaUmgebung o;
    o.Kv("LBPROT", true);
    // The parent's open tables are closed before fork, so each child opens its own and no child
    // shares the parent's open files.
    for (xb::Table* t : { &o.u.dm->ArtSuch, &o.u.dm->tabLager, &o.u.dm->LagBTable })
        t->close();
    int start[2];
    // Each child blocks on one byte from this pipe. The parent writes one 'g' per child, so all
    // children start at once.
    ASSERT_EQ(pipe(start), 0);
    std::vector<pid_t> kinder;
    for (int c = 0; c < kassen; ++c) {
        const pid_t p = fork();
        ASSERT_GE(p, 0);
        if (p == 0) {
            int rc = 0;
            try {
                o.u.boxen.setFailureHandler([](const QString&) {}); // a lock warning is answered OK
                AbgebendeUhr uhr;
                // The clock is active for this scope in the child only.
                vdsys::ScopedClock aktiv(uhr);
                char z;
                if (read(start[0], &z, 1) != 1)
                    _exit(2);
                // Receipt numbers are 1000 x (c + 1) + i: till 1 uses 1000 to 1019 and till 2 uses
                // 2000 to 2019, so no two sales share a number.
                for (int i = 0; i < kJe; ++i)
                    AndereKasseVerkauft(1000 * (c + 1) + i, QString::number(c + 1));
            } catch (const std::exception& e) {
                // A child's gtest failures do not reach the parent, so an exception is written to
                // fehler<c>.txt, which the parent expects to be empty.
                QFile f(o.u.dir.file(QStringLiteral("fehler%1.txt").arg(c)));
                if (f.open(QIODevice::WriteOnly))
                    f.write(core::FehlerText(e).toUtf8());
                rc = 5;
            }
            // _exit ends the child without running the atexit handlers and static destructors of
            // the copied process. The exit code is 0 on success, 2 when no start byte came and 5
            // on an exception.
            _exit(rc);
        }
        kinder.push_back(p);
    }
    const std::string los(std::size_t(kassen), 'g');
    ASSERT_EQ(write(start[1], los.data(), los.size()), ssize_t(los.size()));
    // Each child must have exited by itself with 0.
    for (pid_t p : kinder) {
        int status = 0;
        ASSERT_EQ(waitpid(p, &status, 0), p);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    close(start[0]);
    close(start[1]);
    for (int c = 0; c < kassen; ++c)
        EXPECT_EQ(vdtest::Lesen(o.u.dir.file(QStringLiteral("fehler%1.txt").arg(c))), QString());
    EXPECT_EQ(o.Ist("10001"), 50 - kassen * kJe);
    const QStringList journal = o.Lies("LAGBUCH.DBF", { "STMENGE", "ENDMENGE" });
    // One journal row per sale: kassen x 20.
    ASSERT_EQ(journal.size(), kassen * kJe);
    QSet<int> vorher;
    // Every row moves one piece, so ENDMENGE = STMENGE - 1. Collecting STMENGE shows whether two
    // sales read the same stock.
    for (const QString& z : journal) {
        const int v = z.section('|', 0, 0).toInt(), n = z.section('|', 1, 1).toInt();
        EXPECT_EQ(n, v - 1) << z.toStdString();
        vorher.insert(v);
    }
    // All values must be distinct. With 2 tills the rows start at 50, 49, ... 11 in some order,
    // each once.
    EXPECT_EQ(vorher.size(), kassen * kJe); // no stock read twice
}

INSTANTIATE_TEST_SUITE_P(Kassen, OrdaviaKassen, ::testing::Values(2, 3));

} // namespace

namespace {

// ---------------------------------------------------------------- invoice and delivery-note payments

// Receipt lines paying invoice 5001 (open 119.00 of 119.00): amount and quantity per line.
struct ZahlFall {
    const char* name;
    std::vector<std::pair<double, double>> zeilen; // VK, MENGE
    // Parameter 7 for this case; an empty value turns invoice payments off.
    QString op = "OP";
    // The invoice paid; 5999 is one without an open item.
    double rechnr = 5001;
    QStringList rechbuch; // RNR|TEILZ|OFFEN
    QStringList rechaus; // RNR|ZAHLUNG|ZART|OFFEN|ERL|NETTO|MWST
    // An empty value means the posting log must be empty.
    QString log = {}; // a text the posting log holds
};
void PrintTo(const ZahlFall& f, std::ostream* o)
{
    *o << f.name;
}

// Posts the lines as one receipt paying invoice rechnr (a storno when code is "BONSTORNO").
double RechnungBezahlen(OrdaviaUmgebung& o, const std::vector<std::pair<double, double>>& zeilen,
    double rechnr, const QString& code = "Kassieren")
{
    // One R line per (VK, MENGE) pair, all for invoice rechnr. summe is what the cash payment
    // covers, e.g. {{20,1},{5,1}} gives 25 and {{25,1},{25,-1}} gives 0.
    std::vector<Zeile> z;
    double summe = 0;
    for (const auto& [vk, menge] : zeilen) {
        z.push_back({ "R" + N(rechnr), menge, vk, "0", 0, "Rechnung " + N(rechnr), 0, {}, 0, "Rechbez" });
        summe += vk * menge;
    }
    o.u.Zeilen(z);
    // Lines are numbered from 1 in tabKasse, hence i + 1. Every line gets the invoice number and
    // customer 101.
    for (std::size_t i = 0; i < zeilen.size(); ++i) {
        Setze(o.u, int(i + 1), "RECHNR", rechnr);
        Setze(o.u, int(i + 1), "KDNR", QString("101"));
    }
    o.u.Zahlung({ { "Bar", summe } }, {}, 0, 0, { { "0", 0, summe } });
    o.u.VerkaufBegonnen();
    // Returns the receipt number, 41 for the first posting of an environment.
    return o.u.engine().KassBuchen(code, {});
}

class Rechnungszahlung : public ::testing::TestWithParam<ZahlFall> { };

TEST_P(Rechnungszahlung, SettlesTheOpenItemByTheNetAmountOfItsLines)
{
    const ZahlFall& f = GetParam();
    OrdaviaUmgebung o;
    // The parameter is set before Neustart, as in the other OP tests.
    o.parameter[7] = f.op;
    o.u.Neustart();
    EXPECT_EQ(RechnungBezahlen(o, f.zeilen, f.rechnr), 41);
    EXPECT_EQ(o.Lies("RECHBUCH.DBF", { "RNR", "TEILZ", "OFFEN" }), f.rechbuch);
    EXPECT_EQ(
        o.Lies("RECHAUS.DBF", { "RNR", "ZAHLUNG", "ZART", "OFFEN", "ERL", "NETTO", "MWST" }), f.rechaus);
    const QString log = vdtest::Lesen(o.u.lokal + "buchlog/buchlog_20240305.log");
    // Without an expected text the log must be empty; with one, the log only has to contain it.
    if (f.log.isEmpty())
        EXPECT_EQ(log, QString());
    else
        EXPECT_TRUE(log.contains(f.log)) << log.toStdString();
}

// Invoice 5001 as set up: nothing paid, 119 open in RECHBUCH, and no payment fields in RECHAUS.
const QStringList kUnveraendertRb { "5001|0|119" };
const QStringList kUnveraendertRa { "5001|0||119||0|0" };

// A part payment leaves 119 - 25 = 94 open, with NETTO 119 / 1.19 = 100 and MWST 19. Paying 119
// removes the RECHBUCH row and sets ERL J. Paying 130 does the same with ZAHLUNG 119 and logs the
// excess. A net zero receipt, a missing OP or an invoice without an open item leave both tables
// unchanged.
INSTANTIATE_TEST_SUITE_P(Faelle, Rechnungszahlung,
    ::testing::Values(ZahlFall { "PartPayment", { { 25, 1 } }, "OP", 5001, { "5001|25|94" },
                          { "5001|25|Kasse|94||100|19" } },
        ZahlFall { "TwoLinesOfOneInvoiceSettleTheirSum", { { 20, 1 }, { 5, 1 } }, "OP", 5001,
            { "5001|25|94" }, { "5001|25|Kasse|94||100|19" } },
        ZahlFall {
            "TheRestRemovesTheOpenItem", { { 119, 1 } }, "OP", 5001, {}, { "5001|119|Kasse|0|J|100|19" } },
        ZahlFall { "AnOverpaymentIsLogged", { { 130, 1 } }, "OP", 5001, {}, { "5001|119|Kasse|0|J|100|19" },
            "Rechnung 5001 überzahlt: offen 119.00, gezahlt 130.00" },
        ZahlFall {
            "NetZeroDoesNothing", { { 25, 1 }, { 25, -1 } }, "OP", 5001, kUnveraendertRb, kUnveraendertRa },
        ZahlFall { "WithoutParameterOPNothing", { { 25, 1 } }, "", 5001, kUnveraendertRb, kUnveraendertRa },
        ZahlFall { "AnUnknownInvoiceIsLeftAloneAndLogged", { { 25, 1 } }, "OP", 5999, kUnveraendertRb,
            kUnveraendertRa, "Rechnung 5999 nicht offen" }),
    [](const auto& info) { return std::string(info.param.name); });

// The storno of a payment (its lines with negated quantity) takes it back: a part payment is
// reversed, a payment in full brings the open item back as it was.
TEST(Rechnungsstorno, ReversesAPartPaymentOrBringsBackTheOpenItemPaidInFull)
{
    // With 25, a part payment of 25 follows the 10 (84 open) and its storno goes back to 109 open.
    // With 119, a rest of 109 settles the invoice and the storno brings the open item back.
    for (double betrag : { 25.0, 119.0 }) {
        SCOPED_TRACE(betrag);
        OrdaviaUmgebung o;
        o.parameter[7] = "OP";
        o.u.Neustart();
        // An earlier part payment of 10.00 at the till.
        EXPECT_EQ(RechnungBezahlen(o, { { 10, 1 } }, 5001), 41);
        o.u.Neustart(false);
        // rest is 109 when the second payment is to settle the invoice (10 + 109 = 119), otherwise
        // 25.
        const double rest = betrag == 119 ? 109 : betrag;
        EXPECT_EQ(RechnungBezahlen(o, { { rest, 1 } }, 5001), 42);
        const QStringList rbVorher = o.Lies("RECHBUCH.DBF", { "RNR", "TEILZ", "OFFEN" });
        // The RECHBUCH row is gone exactly when the invoice was paid in full.
        EXPECT_EQ(rbVorher.isEmpty(), betrag == 119);
        o.u.Neustart(false);
        // The storno repeats the second payment's line with quantity -1, as receipt 43.
        EXPECT_EQ(RechnungBezahlen(o, { { rest, -1 } }, 5001, "BONSTORNO"), 43);
        // Both cases end at the state after receipt 41: 10 paid, 109 open and ERL empty.
        EXPECT_EQ(o.Lies("RECHBUCH.DBF", { "RNR", "TEILZ", "OFFEN" }), QStringList { "5001|10|109" });
        EXPECT_EQ(
            o.Lies("RECHAUS.DBF", { "RNR", "ZAHLUNG", "OFFEN", "ERL" }), QStringList { "5001|10|109|" });
    }
}

// Delivery note 7001 (payment terms "14", two lines) paid at the till.
TEST(Lieferscheinzahlung, MarksTheDeliveryNotePaidOrDeletesItWithItsLines)
{
    for (bool loeschen : { false, true }) {
        SCOPED_TRACE(loeschen);
        OrdaviaUmgebung o;
        // LOEBEZLI decides between marking the paid note and deleting it.
        o.Kv("LOEBEZLI", loeschen);
        o.u.Zeilen({ { "L7001", 1, 40.00, "0", 0, "Lieferschein 7001", 0, {}, 0, "Liefbez" } });
        Setze(o.u, 1, "RECHNR", 7001.0);
        o.u.Zahlung({ { "Bar", 40 } }, {}, 0, 0, { { "0", 0, 40 } });
        o.u.VerkaufBegonnen();
        EXPECT_EQ(o.u.engine().KassBuchen("Kassieren", {}), 41);
        if (loeschen) {
            // Deleting removes 7001 with its lines, leaving 7002 and its one line.
            EXPECT_EQ(o.Lies("LSDAT1.DBF", { "RNR", "ZAB" }), QStringList { "7002|14" });
            EXPECT_EQ(o.Lies("LSDAT2.DBF", { "RNR", "ANR" }), QStringList { "7002|10002" });
        } else {
            // Marking sets ZAB to B and keeps all 3 LSDAT2 lines: two of 7001 and one of 7002.
            EXPECT_EQ(o.Lies("LSDAT1.DBF", { "RNR", "ZAB" }), (QStringList { "7001|B", "7002|14" }));
            EXPECT_EQ(o.Lies("LSDAT2.DBF", { "RNR" }).size(), 3);
        }
    }
}

} // namespace

namespace {

// The storno of a payment in full interrupted at every point: the open item comes back once.
TEST(OrdaviaWiederaufnahme, TheStornoOfAPaymentInFullIsFinishedOnce)
{
    OrdaviaUmgebung o;
    o.parameter[7] = "OP";
    o.u.Neustart();
    // Receipt 41 pays 119 in full, so the open item is gone before the storno.
    ASSERT_EQ(RechnungBezahlen(o, { { 119, 1 } }, 5001), 41);
    o.u.Neustart(false);
    // The storno lines: R5001 at 119 with quantity -1, paid with -119 cash.
    const auto vorbereiten = [&] {
        o.u.Zeilen({ { "R5001", -1, 119, "0", 0, "Rechnung 5001", 0, {}, 0, "Rechbez" } });
        Setze(o.u, 1, "RECHNR", 5001.0);
        o.u.Zahlung({ { "Bar", -119 } }, {}, 0, 0, { { "0", 0, -119 } });
    };
    vorbereiten();
    // The restart comes after the lines are written, so the snapshot below holds them.
    o.u.Neustart();
    const BuchungsUmgebung::Abbild vorher = o.u.Sichern();
    QStringList punkte;
    o.u.VerkaufBegonnen();
    KassBuchung::SetzTestHaken(
        [&](int k, const QString& name) { punkte << QStringLiteral("%1 %2").arg(k).arg(name); });
    // The clean storno runs as receipt 42, and soll is taken from its result.
    ASSERT_EQ(o.u.engine().KassBuchen("BONSTORNO", {}), 42);
    KassBuchung::SetzTestHaken({});
    const QStringList soll = o.Stand();
    // The open item is back with 119 open.
    ASSERT_EQ(o.Lies("RECHBUCH.DBF", { "RNR", "OFFEN" }), QStringList { "5001|119" });
    // The RECHBUCH writes give at least three points, so the loop also cuts inside them.
    ASSERT_TRUE(punkte.filter("RECHBUCH").size() >= 3) << T(punkte);
    for (int i = 0; i < punkte.size(); ++i) {
        SCOPED_TRACE(punkte[i].toStdString());
        o.u.Zuruecksetzen(vorher);
        o.u.VerkaufBegonnen();
        int aufruf = 0;
        KassBuchung::SetzTestHaken([&](int k, const QString&) {
            if (aufruf++ == i)
                throw Absturz { k };
        });
        EXPECT_THROW(o.u.engine().KassBuchen("BONSTORNO", {}), Absturz);
        KassBuchung::SetzTestHaken({});
        o.u.Neustart();
        if (o.u.engine().HatOffeneBuchung()) {
            EXPECT_EQ(o.u.engine().OffeneBuchungAbschliessen(), 42);
        }
        EXPECT_EQ(T(o.Stand()), T(soll));
        if (HasFailure())
            break;
    }
}

} // namespace

namespace {

// ---------------------------------------------------------------- bills of materials

// Article SET is a bill of materials of 2 x 10001 and 1 x SUB; SUB one of 3 x 10002.
void Stueckliste(OrdaviaUmgebung& o, bool selbst = false)
{
    // With VAR_STUECK set, the components of SET are booked along with it, as the next test
    // checks.
    o.u.hau->VAR_STUECK = true;
    o.Anhaengen("ARTIKEL.DBF", { { "ARNR", "SET" }, { "BEZ", "Set" }, { "STKTXT", "L" }, { "IST", 5.0 } });
    o.Anhaengen(
        "ARTIKEL.DBF", { { "ARNR", "SUB" }, { "BEZ", "Teilset" }, { "STKTXT", "L" }, { "IST", 0.0 } });
    // ARTKALK is created with tags on ARNR, on ANR, and on ARNR plus POS. The rows below carry POS
    // 1 and 2.
    xb::Table::createTable(o.ao + "ARTKALK.DBF", core::KatalogFelder("ARTKALK.DBF"),
        { Tag("KARNR", "UPPER(ARNR)"), Tag("KANR", "UPPER(ANR)"), Tag("KPOS", "UPPER(ARNR)+STR(POS,4)") });
    o.Anhaengen("ARTKALK.DBF", { { "ARNR", "SET" }, { "ANR", "10001" }, { "MENGE", 2.0 }, { "POS", 1.0 } });
    o.Anhaengen("ARTKALK.DBF", { { "ARNR", "SET" }, { "ANR", "SUB" }, { "MENGE", 1.0 }, { "POS", 2.0 } });
    o.Anhaengen("ARTKALK.DBF", { { "ARNR", "SUB" }, { "ANR", "10002" }, { "MENGE", 3.0 }, { "POS", 1.0 } });
    // With selbst, SUB also lists SET, so SET contains itself through SUB.
    if (selbst)
        o.Anhaengen("ARTKALK.DBF", { { "ARNR", "SUB" }, { "ANR", "SET" }, { "MENGE", 1.0 }, { "POS", 2.0 } });
    o.u.Neustart();
    // Two sets at 9.90 make 19.80.
    o.u.Zeilen({ { "SET", 2, 9.90, "1" } });
    o.u.Zahlung({ { "Bar", 19.80 } }, {}, 0, 0, { { "1", 1.30, 19.80 } });
    o.u.VerkaufBegonnen();
}

TEST(OrdaviaStueckliste, ComponentsAreBookedWithTheQuantitiesOfTheirRowsMultipliedAlongThePath)
{
    OrdaviaUmgebung o;
    Stueckliste(o);
    EXPECT_EQ(o.u.engine().KassBuchen("Kassieren", {}), 41);
    // SET itself goes from 5 to 3.
    EXPECT_EQ(o.Ist("SET"), 3);
    EXPECT_EQ(o.Ist("10001"), 46); // 2 sets x 2
    EXPECT_EQ(o.Ist("10002"), 4); // 2 sets x 1 SUB x 3
}

TEST(OrdaviaStueckliste, ABillOfMaterialsThatContainsItselfIsRefusedWithAMessage)
{
    OrdaviaUmgebung o;
    Stueckliste(o, true);
    o.u.boxen.expectWarning();
    // The receipt is still posted as 41; only the loop is reported.
    EXPECT_EQ(o.u.engine().KassBuchen("Kassieren", {}), 41);
    ASSERT_EQ(o.u.boxen.shown().size(), 1u);
    EXPECT_EQ(o.u.boxen.shown()[0].text,
        "Die Stückliste des Artikels SET enthält sich selbst. Ihre Bestandteile werden nicht abgebucht.");
    // These are the same stocks as without the loop: 10001 goes down by 4, and 10002 by 6 (10 - 6
    // = 4).
    EXPECT_EQ(o.Ist("SET"), 3);
    EXPECT_EQ(o.Ist("10001"), 46); // the components before the loop
    EXPECT_EQ(o.Ist("10002"), 4);
}

// Per storage place: a component kept in two places of 3 and 5, 6 needed: 0 and 2 remain;
// with more needed than there is, the rest comes off the first place, marked.
TEST(OrdaviaStueckliste, PerStoragePlaceEachPlaceGivesWhatItHoldsAndTheRestComesOffTheFirst)
{
    for (double saetze : { 1.0, 2.0 }) {
        SCOPED_TRACE(saetze);
        OrdaviaUmgebung o(false);
        o.u.hau->VAR_STUECK = true;
        o.Anhaengen("ARTIKEL.DBF", { { "ARNR", "KIT" }, { "BEZ", "Kit" }, { "STKTXT", "L" } });
        o.Anhaengen("ARTIKEL.DBF", { { "ARNR", "SCHRAUBE" }, { "BEZ", "Schraube" } });
        xb::Table::createTable(o.ao + "ARTKALK.DBF", core::KatalogFelder("ARTKALK.DBF"),
            { Tag("KARNR", "UPPER(ARNR)"), Tag("KANR", "UPPER(ANR)"),
                Tag("KPOS", "UPPER(ARNR)+STR(POS,4)") });
        // One KIT needs 6 SCHRAUBE, and places A and B hold 3 and 5.
        o.Anhaengen("ARTKALK.DBF", { { "ARNR", "KIT" }, { "ANR", "SCHRAUBE" }, { "MENGE", 6.0 } });
        o.Anhaengen("LAGER.DBF", { { "ARNR", "SCHRAUBE" }, { "LORT", "A" }, { "IST", 3.0 } });
        o.Anhaengen("LAGER.DBF", { { "ARNR", "SCHRAUBE" }, { "LORT", "B" }, { "IST", 5.0 } });
        o.Anhaengen("LAGER.DBF", { { "ARNR", "KIT" }, { "LORT", "A" }, { "IST", 4.0 } });
        o.u.Neustart();
        o.u.Zeilen({ { "KIT", saetze, 5, "1" } });
        o.u.Zahlung({ { "Bar", 5 * saetze } }, {}, 0, 0, { { "1", 0.33 * saetze, 5 * saetze } });
        o.u.VerkaufBegonnen();
        EXPECT_EQ(o.u.engine().KassBuchen("Kassieren", {}), 41);
        const QStringList lager = o.Lies("LAGER.DBF", { "ARNR", "LORT", "IST", "TEXT" });
        // One set: A gives its 3 (0 left) and B gives the other 3 (5 - 3 = 2). Two sets need 12: A
        // and B give 3 and 5, and the remaining 4 comes off A, which ends at -4 with TEXT "-4
        // Stückliste".
        if (saetze == 1)
            EXPECT_EQ(lager.filter("SCHRAUBE"), (QStringList { "SCHRAUBE|A|0|", "SCHRAUBE|B|2|" }));
        else
            EXPECT_EQ(
                lager.filter("SCHRAUBE"), (QStringList { "SCHRAUBE|A|-4|-4 Stückliste", "SCHRAUBE|B|0|" }));
    }
}

// ---------------------------------------------------------------- inventory count

// The running count of 2024 (VARDAT2 invaktiv and invneu, VARDAT invjahr): a counted row of the
// line's article follows the sale; a row not counted, or taken over, stays.
TEST(OrdaviaInventur, ACountedRowOfTheArticleFollowsTheSale)
{
    OrdaviaUmgebung o;
    using xb::field;
    // INVAKTIV and INVNEU both J switch the running count on.
    xb::Table::createTable(o.ao + "VARDAT2.DBF", { field("INVAKTIV", 'C', 1), field("INVNEU", 'C', 1) }, {});
    o.Anhaengen("VARDAT2.DBF", { { "INVAKTIV", "J" }, { "INVNEU", "J" } });
    {
        xb::Table v;
        v.setDatabaseName(o.ao);
        v.setTableName("VARDAT.DBF");
        v.open();
        v.first();
        v.edit();
        // INVJAHR 2024 selects inv2024.dbf in the inventory directory.
        v.setNumber("INVJAHR", 2024);
        v.post();
    }
    const QString inv = o.u.inst.ordavia + "daten/inventur/";
    QDir().mkpath(inv);
    xb::Table::createTable(inv + "inv2024.dbf", core::KatalogFelder("INVSTRU.DBF"), {});
    // Appends one count row to inv2024.dbf, opening and closing the table each time.
    const auto zeile = [&](const char* arnr, double ist, const char* dat, const char* zurueck) {
        xb::Table t;
        t.setDatabaseName(inv);
        t.setTableName("inv2024.dbf");
        t.open();
        t.append();
        SchreibSatz(t, { { "ARNR", arnr }, { "IST", ist }, { "DAT", dat }, { "ZURUECK", zurueck } });
        t.post();
        t.close();
    };
    // Counted at 12 on a date; after 2 are sold it holds 10.
    zeile("10001", 12, "2024-03-01", "");
    zeile("10002", 0, "", ""); // not counted
    zeile("ZEHNER", 7, "", "2024-03-02"); // taken over
    o.u.Neustart();
    o.u.Zeilen({ { "10001", 2, 1.50, "1" }, { "10002", 1, 2, "1" }, { "ZEHNER", 10, 1, "2" } });
    o.u.Zahlung({ { "Bar", 6 } }, {}, 0, 0, { { "1", 0.33, 5 }, { "2", 0.16, 1 } });
    o.u.VerkaufBegonnen();
    EXPECT_EQ(o.u.engine().KassBuchen("Kassieren", {}), 41);
    xb::Table t;
    t.setDatabaseName(inv);
    t.setTableName("inv2024.dbf");
    t.open();
    // 10001 follows the sale (12 - 2 = 10). 10002, without DAT, stays 0. ZEHNER, with ZURUECK set,
    // stays 7 although 10 were sold.
    EXPECT_EQ(
        BuchungsUmgebung::Felder(t, { "ARNR", "IST" }), (QStringList { "10001|10", "10002|0", "ZEHNER|7" }));
}

} // namespace

namespace {

// A bill of materials per storage place interrupted at every point: each place gives once.
TEST(OrdaviaWiederaufnahme, TheComponentsOfABillOfMaterialsAreBookedOnce)
{
    OrdaviaUmgebung o(false);
    o.u.hau->VAR_STUECK = true;
    o.Anhaengen("ARTIKEL.DBF", { { "ARNR", "KIT" }, { "BEZ", "Kit" }, { "STKTXT", "L" } });
    o.Anhaengen("ARTIKEL.DBF", { { "ARNR", "SCHRAUBE" }, { "BEZ", "Schraube" } });
    xb::Table::createTable(o.ao + "ARTKALK.DBF", core::KatalogFelder("ARTKALK.DBF"),
        { Tag("KARNR", "UPPER(ARNR)"), Tag("KANR", "UPPER(ANR)"), Tag("KPOS", "UPPER(ARNR)+STR(POS,4)") });
    // KIT needs 6 SCHRAUBE and 1 x 10002, so two KITs need 12 screws from places holding 3 and 5.
    o.Anhaengen("ARTKALK.DBF", { { "ARNR", "KIT" }, { "ANR", "SCHRAUBE" }, { "MENGE", 6.0 } });
    o.Anhaengen("ARTKALK.DBF", { { "ARNR", "KIT" }, { "ANR", "10002" }, { "MENGE", 1.0 } });
    o.Anhaengen("LAGER.DBF", { { "ARNR", "SCHRAUBE" }, { "LORT", "A" }, { "IST", 3.0 } });
    o.Anhaengen("LAGER.DBF", { { "ARNR", "SCHRAUBE" }, { "LORT", "B" }, { "IST", 5.0 } });
    o.u.Neustart();
    o.u.Zeilen({ { "KIT", 2, 5, "1" } });
    o.u.Zahlung({ { "Bar", 10 } }, {}, 0, 0, { { "1", 0.65, 10 } });
    // The snapshot holds the sale before any posting, and each cut run starts from it.
    const BuchungsUmgebung::Abbild vorher = o.u.Sichern();
    QStringList punkte;
    o.u.VerkaufBegonnen();
    KassBuchung::SetzTestHaken(
        [&](int k, const QString& name) { punkte << QStringLiteral("%1 %2").arg(k).arg(name); });
    ASSERT_EQ(o.u.engine().KassBuchen("Kassieren", {}), 41);
    KassBuchung::SetzTestHaken({});
    const QStringList soll = o.Stand();
    // A and B give 3 and 5, and the remaining 4 comes off A: -4 and 0, in the clean run and after
    // every cut.
    ASSERT_EQ(o.Lies("LAGER.DBF", { "ARNR", "IST" }).filter("SCHRAUBE"),
        (QStringList { "SCHRAUBE|-4", "SCHRAUBE|0" }));
    for (int i = 0; i < punkte.size(); ++i) {
        SCOPED_TRACE(punkte[i].toStdString());
        o.u.Zuruecksetzen(vorher);
        o.u.VerkaufBegonnen();
        int aufruf = 0;
        KassBuchung::SetzTestHaken([&](int k, const QString&) {
            if (aufruf++ == i)
                throw Absturz { k };
        });
        EXPECT_THROW(o.u.engine().KassBuchen("Kassieren", {}), Absturz);
        KassBuchung::SetzTestHaken({});
        o.u.Neustart();
        if (o.u.engine().HatOffeneBuchung()) {
            EXPECT_EQ(o.u.engine().OffeneBuchungAbschliessen(), 41);
        }
        EXPECT_EQ(T(o.Stand()), T(soll));
        if (HasFailure())
            break;
    }
}

} // namespace

namespace {

// The same sale under a power cut at every point: only what the postings flushed is on the
// disk when the till opens again.
TEST(OrdaviaWiederaufnahme, EveryPointOfTheOrdaviaPostingsIsFinishedOnceAfterAPowerCut)
{
    // The same sale and points as the crash test, now with a file system that can drop writes that
    // were never flushed.
    OrdaviaLauf l;
    const QStringList punkte = l.Durchlauf();
    const QStringList soll = l.Zustand();
    for (int i = 0; i < punkte.size(); ++i) {
        SCOPED_TRACE(punkte[i].toStdString());
        {
            // strom stays installed for the whole cut run. The block ends only after the ordinary
            // file system is set again, so nothing still points to strom when it is destroyed.
            xb::io::PowerLossFileSystem strom;
            xb::io::setFileSystem(&strom);
            l.o.u.Zuruecksetzen(l.vorher);
            l.o.u.VerkaufBegonnen();
            int aufruf = 0;
            KassBuchung::SetzTestHaken([&](int k, const QString&) {
                if (aufruf++ == i) {
                    // Files go back to what was flushed before the throw, as a power cut would
                    // leave them; writes not made durable are lost.
                    strom.restoreDurableState();
                    throw Absturz { k };
                }
            });
            EXPECT_THROW(l.o.u.engine().KassBuchen("Kassieren", {}), Absturz);
            KassBuchung::SetzTestHaken({});
            // Every table is closed while strom is still installed, so their handles are released
            // through it before the switch.
            for (xb::Table* t : l.o.u.dm->Tabellen())
                t->close();
            // The environment's ohneSync file system takes over for the restart and the recovery.
            xb::io::setFileSystem(&l.o.u.ohneSync.fs);
        }
        l.o.u.Neustart();
        // An open posting found on the restored disk must be finished as 41, and the state must
        // then equal that of the clean run.
        if (l.o.u.engine().HatOffeneBuchung()) {
            EXPECT_EQ(l.o.u.engine().OffeneBuchungAbschliessen(), 41);
        }
        EXPECT_EQ(T(l.Zustand()), T(soll));
        if (HasFailure())
            break;
    }
}

} // namespace
