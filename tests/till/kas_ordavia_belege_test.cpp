// Invoice and delivery-note documents written into Ordavia's tables by the storno of a
// receipt of kind "Rechnung" or "Liefersch": the amounts of a line, the address block, the
// header and lines through the posting engine, each point of the posting interrupted and
// finished once, and the selling till killed in a child process and the posting finished once.
#include "kunden_fixture.h"
#include "support/ordavia_fixture.h"

#include "till/bildschirm/kb_kas.h"
#include "till/ordavia/kas_ordavia_belege.h"

#include <sys/wait.h>
#include <unistd.h>

using namespace buchtest;

namespace {

// ---------------------------------------------------------------- amounts of a line

struct BetragFall {
    // Printed by PrintTo and used as the instance name at 49, so it must be unique and a valid
    // test-name identifier.
    const char* name;
    // The receipt line handed to ad2Rech; a text value such as AUSW "*Z" or BRECH "J" changes how
    // the line is treated.
    SatzAbbild zeile;
    // Quantity of the line, e.g. 250 with PP 100 counts as 2.5 price units.
    double menge;
    // Tax rate in percent: 19 turns net 10.00 into gross 11.90.
    double rate;
    BelegEinstellungen e;
    SatzAbbild soll; // the fields expected (others may be set too)
    QStringList fehlt = {}; // fields that must not be set
};
void PrintTo(const BetragFall& f, std::ostream* o)
{
    *o << f.name;
}

// Parameterised fixture: each BetragFall runs the same body once.
class Belegzeilenbetrag : public ::testing::TestWithParam<BetragFall> { };

// Only the fields named in soll are compared, so ad2Rech may add others without breaking a case;
// fehlt then pins the fields that must stay absent.
TEST_P(Belegzeilenbetrag, FollowsThePriceKindAndTheSettings)
{
    const BetragFall& f = GetParam();
    const SatzAbbild ist = ad2Rech(f.zeile, f.menge, f.rate, f.e);
    for (auto it = f.soll.begin(); it != f.soll.end(); ++it) {
        // ASSERT rather than EXPECT, so a missing field ends the case instead of comparing a
        // default value.
        ASSERT_TRUE(ist.contains(it.key())) << it.key().toStdString();
        // Compared as numbers within 1e-9. In NetPrices, GSUM 18 = 2 x 10 less 10 %, BGSUM 21.42 =
        // 18 x 1.19 and GEWINN 10 = 18 - 2 x 4.
        EXPECT_NEAR(ist.value(it.key()).toDouble(), it.value().toDouble(), 1e-9) << it.key().toStdString();
    }
    // Used for the text line (no GSUM, BGSUM or VK), for the margin cases (no PROZ) and for
    // NetPrices without vk2jn (no VK2 or BVK2).
    for (const QString& n : f.fehlt)
        EXPECT_FALSE(ist.contains(n)) << n.toStdString();
}

// Worked numbers: 10.7 / 1.07 = 10 net; 11.9 / 1.19 = 10 when BRECH marks a gross line; VK2 8 = 10
// less 20 % and GSUM 24 = 3 x 8; 250 / 100 x 5 = 12.5; GEWINN -1 = 3 - 4.
INSTANTIATE_TEST_SUITE_P(Faelle, Belegzeilenbetrag,
    ::testing::Values(
        // Net 10.00 (gross 11.90 at 19 %), 2 pieces, 10 % discount, purchase price 4.
        BetragFall { "NetPrices", { { "VK", 10.0 }, { "BVK", 11.9 }, { "LRAB", 10.0 }, { "EK", 4.0 } }, 2, 19,
            {},
            { { "VK", 10.0 }, { "BVK", 11.9 }, { "GSUM", 18.0 }, { "BGSUM", 21.42 }, { "GEWINN", 10.0 },
                // (10 - 1 - 4) * (100 - 40) / 6
                { "PROZ", 50.0 } },
            { "VK2", "BVK2" } },
        BetragFall { "GrossPricesGiveTheNetPriceFromTheGross", { { "VK", 0.0 }, { "BVK", 10.7 } }, 1, 7,
            { .brutto = true }, { { "VK", 10.0 }, { "BVK", 10.7 }, { "GSUM", 10.0 }, { "BGSUM", 10.7 } } },
        BetragFall { "AGrossLineMarkTakesTheNetFromItsPrice",
            { { "VK", 11.9 }, { "BVK", 0.0 }, { "BRECH", "J" } }, 1, 19, {},
            { { "GSUM", 10.0 }, { "BGSUM", 11.9 }, { "BVK", 11.9 } } },
        BetragFall { "DiscountedUnitPrices", { { "VK", 10.0 }, { "BVK", 11.9 }, { "LRAB", 20.0 } }, 3, 19,
            { .vk2jn = true }, { { "VK2", 8.0 }, { "BVK2", 9.52 }, { "GSUM", 24.0 }, { "BGSUM", 28.56 } } },
        BetragFall { "QuantitiesPerPriceUnit", { { "VK", 5.0 }, { "BVK", 5.0 }, { "PP", 100.0 } }, 250, 0,
            { .preisper = true }, { { "GSUM", 12.5 }, { "BGSUM", 12.5 } } },
        BetragFall { "APurchasePriceAboveThePriceGivesNoMargin",
            { { "VK", 3.0 }, { "BVK", 3.0 }, { "EK", 4.0 } }, 1, 0, {}, { { "GEWINN", -1.0 } }, { "PROZ" } },
        // A negative purchase price with a price of 0: no division by the price.
        BetragFall { "APriceOf0GivesNoMargin", { { "VK", 0.0 }, { "BVK", 0.0 }, { "EK", -1.0 } }, 1, 0, {},
            { { "GSUM", 0.0 }, { "GEWINN", 1.0 } }, { "PROZ" } },
        BetragFall { "ATextLineIsLeftAlone", { { "VK", 5.0 }, { "BVK", 5.0 }, { "AUSW", "*Z" } }, 1, 0, {},
            {}, { "GSUM", "BGSUM", "VK" } }),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- address block

struct AdressFall {
    const char* name;
    SatzAbbild kunde;
    bool landjn;
    QStringList adressen; // ADR1..ADR8
};
void PrintTo(const AdressFall& f, std::ostream* o)
{
    *o << f.name;
}

class Belegadresse : public ::testing::TestWithParam<AdressFall> { };

// All three blocks (ADR, AADR, LADR) are expected to hold the same eight lines for one customer.
TEST_P(Belegadresse, FillsTheEightLinesOfEachBlock)
{
    const AdressFall& f = GetParam();
    // landjn is passed through, and the cases check it: true adds the "D-" prefix even for a
    // German address.
    const SatzAbbild h = AdressFUeb(f.kunde, true, f.landjn);
    QStringList adr, aadr, ladr;
    // A field AdressFUeb did not set reads as an invalid QVariant, whose toString() is empty, so
    // unused lines compare as "".
    for (int i = 1; i <= 8; ++i) {
        adr << h.value(QStringLiteral("ADR%1").arg(i)).toString();
        aadr << h.value(QStringLiteral("AADR%1").arg(i)).toString();
        ladr << h.value(QStringLiteral("LADR%1").arg(i)).toString();
    }
    EXPECT_EQ(adr, f.adressen);
    EXPECT_EQ(aadr, f.adressen);
    EXPECT_EQ(ladr, f.adressen);
    EXPECT_EQ(h.value("ANREDE").toString(), "Sehr geehrte Damen und Herren,");
    // For a customer without KDNR both sides read 0, so the check also holds there.
    EXPECT_EQ(h.value("KNR").toDouble(), f.kunde.value("KDNR").toDouble());
}

INSTANTIATE_TEST_SUITE_P(Faelle, Belegadresse,
    ::testing::Values(AdressFall { "German",
                          { { "KDNR", 101.0 }, { "NAME1", "Müller GmbH" }, { "STR", "Hauptstr. 1" },
                              { "PLZ", "12345" }, { "ORT", "Musterstadt" }, { "LAND", "D" } },
                          false, { "Müller GmbH", "Hauptstr. 1", "", "12345 Musterstadt", "", "", "", "" } },
        AdressFall { "GermanWithCountryPrefix",
            { { "NAME1", "Müller" }, { "NAME2", "Einkauf" }, { "STR", "Weg 2" }, { "PLZ", "12345" },
                { "ORT", "Musterstadt" }, { "LAND", "D" } },
            true, { "Müller", "Einkauf", "Weg 2", "", "D-12345 Musterstadt", "", "", "" } },
        AdressFall { "ForeignWithPostOfficeBox",
            { { "NAME1", "Jansen BV" }, { "NAME3", "z. Hd. Herrn Jansen" }, { "STR", "Kade 4" },
                { "PLZ", "1011" }, { "PPLZ", "1000" }, { "POFA", "4711" }, { "ORT", "Amsterdam" },
                { "LAND", "NL" } },
            false,
            { "Jansen BV", "z. Hd. Herrn Jansen", "Postfach 4711", "", "NL-1000 Amsterdam", "", "", "" } }),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- through the posting engine

// Sets a field of kasse.dbf line n (1, 2, ...).
void Setze(BuchungsUmgebung& u, int n, const char* feld, const QVariant& wert)
{
    // The till's receipt lines, the table the posting reads.
    xb::Table& k = u.dm->tabKasse;
    // Records are numbered from 1; on a failed move the ASSERT returns from Setze before any edit.
    ASSERT_TRUE(k.goTo(std::uint32_t(n)));
    k.edit();
    if (wert.typeId() == QMetaType::QString)
        k.setString(feld, wert.toString());
    else
        k.setNumber(feld, wert.toDouble());
    // Without post the edit would not reach the table the posting reads.
    k.post();
}

// Header columns compared by the tests; o.Lies joins them with "|" and shows numbers with a
// decimal comma.
const QStringList kKopf { "RNR", "TITEL", "ZUST", "DRUCK", "DAT", "SORTNR", "KNR", "SORT", "ZAB", "ZUTEXT",
    "ZUNETT", "ZUSKON", "GRAB", "ADR1", "ADR2", "ADR4", "LADR1", "BSUMME1", "BSUMME2" };
const QStringList kZeile { "RNR", "ANR", "BEZ", "MENGE", "BVK", "VK", "MWKZ", "LRAB", "RABATT", "EK", "GSUM",
    "BGSUM", "LAGORT" };

// Ordavia's document tables (the fields the documents write) and a customer with address and
// payment terms "14".
struct Belege {
    // Recreates the document and customer tables for each test and adds the rows the expected
    // results rely on.
    explicit Belege(OrdaviaUmgebung& o)
        : o(o)
    {
        using xb::field;
        std::vector<xb::FieldDef> kopf { field("RNR", 'N', 10), field("TITEL", 'C', 1), field("ZUST", 'C', 3),
            field("DRUCK", 'C', 1), field("ART", 'C', 30), field("DAT", 'D', 8), field("RECFORM", 'C', 30),
            field("RECKO", 'N', 4), field("SORTNR", 'C', 15), field("KNR", 'N', 10), field("SORT", 'C', 15),
            field("ZAB", 'C', 3), field("RAB", 'N', 6, 2), field("VER", 'C', 3), field("GRAB", 'N', 6, 2),
            field("ZUTEXT", 'C', 55), field("ZUNETT", 'N', 4), field("ZUSKOT", 'N', 4),
            field("ZUSKON", 'N', 6, 2), field("ANREDE", 'C', 40), field("BSUMME1", 'N', 12, 2),
            field("BSUMME2", 'N', 12, 2), field("BUCHKZ", 'C', 1), field("RECHNR", 'N', 10) };
        // ADR1..ADR8, AADR1..AADR8 and LADR1..LADR8, 24 text fields of width 40.
        for (const char* p : { "ADR", "AADR", "LADR" })
            for (int i = 1; i <= 8; ++i)
                kopf.push_back(field(QStringLiteral("%1%2").arg(p).arg(i).toLatin1().constData(), 'C', 40));
        const std::vector<xb::FieldDef> zeile { field("RNR", 'N', 10), field("GRU", 'C', 4),
            field("ANR", 'C', 20), field("BEZ", 'C', 80), field("MENGE", 'N', 12, 3),
            field("BVK", 'N', 12, 2), field("VK", 'N', 14, 4), field("MWKZ", 'C', 6),
            field("LRAB", 'N', 6, 2), field("LAGORT", 'C', 20), field("VER", 'C', 3), field("ME", 'C', 3),
            field("EK", 'N', 12, 4), field("GEWICHT", 'N', 10, 3), field("PP", 'N', 6),
            field("RABATT", 'N', 6, 2), field("GSUM", 'N', 12, 2), field("BGSUM", 'N', 12, 2),
            field("GEWINN", 'N', 12, 2), field("PROZ", 'N', 10, 2), field("BRECH", 'C', 1),
            field("AUSW", 'C', 2) };
        // Old tables and index files are removed first, so a document of an earlier run cannot be
        // counted again.
        for (const char* d : { "FAKDAT1", "FAKDAT2", "LSDAT1", "LSDAT2" })
            for (const char* e : { ".DBF", ".NSX" })
                QFile::remove(o.ao + d + e);
        xb::Table::createTable(o.ao + "FAKDAT1.DBF", kopf, {});
        xb::Table::createTable(o.ao + "FAKDAT2.DBF", zeile, {});
        // Only the delivery-note tables get index tags (on RNR and upper-case ANR); the invoice
        // tables have none.
        xb::Table::createTable(o.ao + "LSDAT1.DBF", kopf, { Tag("FD1RNR", "STR(RNR,10)") });
        xb::Table::createTable(
            o.ao + "LSDAT2.DBF", zeile, { Tag("FD2RNR", "STR(RNR,10)"), Tag("FD2ANR", "UPPER(ANR)") });
        // An invoice Ordavia wrote with the same number: left as it is.
        o.Anhaengen("FAKDAT1.DBF", { { "RNR", 8001.0 }, { "TITEL", "R" }, { "BSUMME1", 5.0 } });

        for (const char* e : { "KUNDEN.DBF", "KUNDEN.NSX" })
            QFile::remove(o.ao + e);
        xb::Table::createTable(o.ao + "KUNDEN.DBF",
            { field("KDNR", 'N', 10), field("SORT", 'C', 15), field("SORTNR", 'C', 15), field("GRU", 'C', 3),
                field("NAME1", 'C', 40), field("NAME2", 'C', 40), field("NAME3", 'C', 40),
                field("STR", 'C', 40), field("PLZ", 'C', 10), field("ORT", 'C', 40), field("LAND", 'C', 3),
                field("PPLZ", 'C', 10), field("POFA", 'C', 10), field("ZAB", 'C', 3), field("RAB", 'N', 6, 2),
                field("VER", 'C', 3), field("KDKARTE", 'C', 20), field("ILNK", 'C', 13) },
            { Tag("SORTNR", "UPPER(SORTNR)"), Tag("KDKNR", "STR(KDNR,10)") });
        // Customer 101 with sort number K101, payment terms "14" and a 5 % discount that the lines
        // without their own discount receive.
        o.Anhaengen("KUNDEN.DBF",
            { { "KDNR", 101.0 }, { "SORT", "MUELLER" }, { "SORTNR", "K101" }, { "NAME1", "Müller GmbH" },
                { "STR", "Hauptstr. 1" }, { "PLZ", "12345" }, { "ORT", "Musterstadt" }, { "LAND", "D" },
                { "ZAB", "14" }, { "RAB", 5.0 }, { "VER", "V1" } });
        // The payment-terms row for key "14": the invoice header expects ZUNETT 30 from WERT2 and
        // ZUSKON 2 from WERT1.
        o.Anhaengen("VARIABLE.DBF",
            { { "TYPE", 3.0 }, { "KZN", 0.0 }, { "KZC", "14" },
                { "BEZEICH", "14 Tage 2 % Skonto, 30 Tage netto" }, { "WERT1", 2.0 }, { "WERT2", 30.0 },
                { "WERT3", 14.0 } });
        // The network flag is one of the two conditions for writing a document, as the test at 319
        // shows.
        o.u.hau->VAR_NETZ = true;
        o.u.Neustart();
    }

    // A storno of a receipt of kind art (1 "Rechnung", 3 "Liefersch") with form number 8001
    // prepared in the receipt tables: 10001 (storage place "Laden") and 10002 with 10 % discount.
    void Vorbereiten(int art, const QString& kunde = "K101", bool ohneErsteZeile = false)
    {
        // A new till object on each call, so kind and form number never carry over.
        kasse = std::make_unique<Tfokbkas>();
        kasse->beleg.nKassArt = art;
        // The same number as Ordavia's invoice appended in the constructor; the tests check that
        // row stays untouched.
        kasse->beleg.snFormNr = 8001;
        // The receipt's customer is a sort number, looked up in the customers' SORTNR.
        o.u.hau->VAR_KUNDE = kunde;
        const QString sokz = GibKassArt(art);
        // Two storno lines with negative quantities: 10001 at 1.07 with no discount, 10002 at 2.14
        // with 10 %; both carry the kind code from GibKassArt.
        o.u.Zeilen({ { "10001", -2, 1.07, "1", 0, "Apfel", 0, "OB", 0, sokz },
                       { "10002", -1, 2.14, "1", 10, "Birne", 0, "OB", 0, sokz } },
            false);
        // "Laden" shows up as LAGORT of the first document line.
        Setze(o.u, 1, "LORT", QString("Laden"));
        if (ohneErsteZeile)
            Setze(o.u, 1, "LAGBES", QString("X"));
        // Cash -4.07 = -2.14 + (-1.93), the second line less its 10 %.
        o.u.Zahlung({ { "Bar", -4.07 } }, {}, 0, 0, { { "1", -0.27, -4.07 } });
    }
    double Stornieren()
    {
        // Marks the sale as begun before the posting runs.
        o.u.VerkaufBegonnen();
        return o.u.engine().KassBuchen("BONSTORNO", {});
    }
    QStringList Kopf(const char* datei) const { return o.Lies(datei, kKopf); }
    QStringList Zeilen(const char* datei) const { return o.Lies(datei, kZeile); }
    // Snapshot of the four document tables and the articles, compared between an interrupted and
    // an uninterrupted run.
    QStringList Stand() const
    {
        QStringList z;
        for (const char* d : { "FAKDAT1.DBF", "FAKDAT2.DBF", "LSDAT1.DBF", "LSDAT2.DBF", "ARTIKEL.DBF" })
            z << d << o.Alles(d);
        return z;
    }

    // Held by reference: a Belege must not outlive its OrdaviaUmgebung.
    OrdaviaUmgebung& o;
    std::unique_ptr<Tfokbkas> kasse;
};

TEST(OrdaviaBeleg, TheStornoOfAnInvoiceWritesItsDocumentWithHeaderAddressAndLines)
{
    OrdaviaUmgebung o;
    Belege b(o);
    // FORMDRU on gives the header's DRUCK value "D".
    o.Kv("FORMDRU", true);
    b.Vorbereiten(1);
    // Header sums: -2 x 1.07 = -2.14 less 5 % = -2.033, rounded -2.03; -2.14 less 10 % = -1.926,
    // rounded -1.93; together -3.96.
    EXPECT_EQ(b.Stornieren(), 41);
    // The header: number, title, till, printed, the customer's address and payment terms; its
    // sums the lines' gross sums: -2 x 1.07 less the customer's 5 % and -1 x 2.14 less 10 %.
    // Ordavia's own invoice of that number stays as it was.
    EXPECT_EQ(T(b.Kopf("FAKDAT1.DBF")),
        T(QStringList { "8001|R|||||0||||0|0|0|||||5|0",
            "8001|R|1|D|05.03.2024|K101|101|MUELLER|14|14 Tage 2 % Skonto, 30 Tage netto|30|2|0|Müller "
            "GmbH|Hauptstr. 1|12345 Musterstadt|Müller GmbH|-3,96|-3,96" }));
    // The lines: gross price, net price at the rate of the line's code, the customer's discount
    // where the line has none, the article's purchase price.
    EXPECT_EQ(T(b.Zeilen("FAKDAT2.DBF")),
        T(QStringList { "8001|10001|Apfel|-2|1,07|1|1|5|-5|0,50|-1,90|-2,03|Laden",
            "8001|10002|Birne|-1|2,14|2|1|10|-10|0,80|-1,80|-1,93|" }));
    // An invoice storno writes nothing into the delivery-note tables.
    EXPECT_TRUE(o.Lies("LSDAT1.DBF", { "RNR" }).isEmpty());
    // The posting log of the day is expected to read as empty.
    EXPECT_EQ(vdtest::Lesen(o.u.lokal + "buchlog/buchlog_20240305.log"), QString());
}

TEST(OrdaviaBeleg, TheStornoOfADeliveryNoteWritesIntoTheDeliveryNoteTables)
{
    OrdaviaUmgebung o;
    Belege b(o);
    b.Vorbereiten(3);
    EXPECT_EQ(b.Stornieren(), 41);
    // Kind 3 writes title "L" with the customer's payment terms "14" and the same gross sum -3.96
    // as the invoice.
    EXPECT_EQ(o.Lies("LSDAT1.DBF", { "RNR", "TITEL", "ZAB", "DRUCK", "BSUMME2" }),
        QStringList { "8001|L|14||-3,96" });
    EXPECT_EQ(
        o.Lies("LSDAT2.DBF", { "RNR", "ANR", "MENGE" }), (QStringList { "8001|10001|-2", "8001|10002|-1" }));
    EXPECT_EQ(o.Lies("FAKDAT1.DBF", { "RNR" }), QStringList { "8001" }); // Ordavia's only
}

TEST(OrdaviaBeleg, WithoutAFoundCustomerTheHeaderHasNoAddress)
{
    // Both an empty customer and a sort number that no customer has.
    for (const QString kunde : { "", "K999" }) {
        SCOPED_TRACE(kunde.toStdString());
        OrdaviaUmgebung o;
        Belege b(o);
        b.Vorbereiten(1, kunde);
        EXPECT_EQ(b.Stornieren(), 41);
        // value(1) is the row after Ordavia's own invoice; BSUMME1 -4.07 is the sum without any
        // customer's discount.
        EXPECT_EQ(o.Lies("FAKDAT1.DBF", { "RNR", "SORTNR", "ZAB", "ADR1", "ANREDE", "BSUMME1" }).value(1),
            "8001|||||-4,07");
        // No customer's discount for the first line.
        EXPECT_EQ(o.Lies("FAKDAT2.DBF", { "ANR", "LRAB", "BGSUM" }),
            (QStringList { "10001|0|-2,14", "10002|10|-1,93" }));
    }
}

// The document's customer is only the one whose sort number is the receipt's customer itself.
class DokumentKunde : public ::testing::TestWithParam<kundentest::KundenFall> { };

TEST_P(DokumentKunde, IsOnlyTheCustomerOfTheNumberItself)
{
    const kundentest::KundenFall& f = GetParam();
    OrdaviaUmgebung o;
    Belege b(o);
    // Fills the customers' table with the case's records, at the case's field width.
    kundentest::KundenNeu(o.u.dm->KundTable, f.breite, f.kunden);
    b.Vorbereiten(1, f.gesucht);
    EXPECT_EQ(b.Stornieren(), 41);
    const QString gefunden = f.gefunden ? QString::fromUtf8(f.gefunden) : QString();
    // A found customer's ADR1 is expected as "Kunde " followed by its sort number; none found
    // leaves both fields empty.
    EXPECT_EQ(o.Lies("FAKDAT1.DBF", { "RNR", "SORTNR", "ADR1" }).value(1),
        "8001|" + gefunden + "|" + (f.gefunden ? "Kunde " + gefunden : QString()));
}

INSTANTIATE_TEST_SUITE_P(Faelle, DokumentKunde, ::testing::ValuesIn(kundentest::Faelle()),
    [](const auto& info) { return "Fall" + std::to_string(info.index); });

TEST(OrdaviaBeleg, ALineNotToBeWrittenLeavesTheHeaderToTheNextOne)
{
    OrdaviaUmgebung o;
    Belege b(o);
    b.Vorbereiten(1, "K101", true);
    EXPECT_EQ(b.Stornieren(), 41);
    EXPECT_EQ(o.Lies("FAKDAT1.DBF", { "RNR", "BSUMME1" }), (QStringList { "8001|5", "8001|-1,93" }));
    EXPECT_EQ(o.Lies("FAKDAT2.DBF", { "ANR" }), QStringList { "10002" });
}

TEST(OrdaviaBeleg, WithoutOrderLinkOrNetworkNoDocumentIsWritten)
{
    // Each run turns off one of the two flags (order link or network); either alone stops the
    // document.
    for (bool auftrag : { false, true }) {
        OrdaviaUmgebung o;
        Belege b(o);
        o.u.hau->VAR_AUFTRAG = auftrag;
        o.u.hau->VAR_NETZ = !auftrag;
        b.Vorbereiten(1);
        EXPECT_EQ(b.Stornieren(), 41);
        EXPECT_EQ(o.Lies("FAKDAT1.DBF", { "RNR" }), QStringList { "8001" });
        EXPECT_TRUE(o.Lies("FAKDAT2.DBF", { "RNR" }).isEmpty());
    }
}

// ---------------------------------------------------------------- exactly once

struct BelegLauf {
    // Records the run that the interrupted runs are measured against.
    BelegLauf()
        : b(o)
    {
        b.Vorbereiten(1);
        // State before the posting; every run starts again from it.
        vorher = o.u.Sichern();
        // A clean run collecting the hook's points in their order; the tests interrupt at each of
        // them.
        punkte = Durchlauf();
        soll = b.Stand();
    }
    QStringList Durchlauf()
    {
        QStringList p;
        // Reset first, so the recording run is also a run from the saved state.
        o.u.Zuruecksetzen(vorher);
        KassBuchung::SetzTestHaken(
            [&](int k, const QString& name) { p << QStringLiteral("%1 %2").arg(k).arg(name); });
        EXPECT_EQ(b.Stornieren(), 41);
        // The hook captures p by reference; it is cleared before p goes out of scope and before
        // later postings run.
        KassBuchung::SetzTestHaken({});
        return p;
    }
    // o must be declared before b: members are built in declaration order and b's constructor uses
    // o.
    OrdaviaUmgebung o;
    Belege b;
    BuchungsUmgebung::Abbild vorher;
    QStringList punkte, soll;
};

TEST(OrdaviaBelegWiederaufnahme, EveryPointOfTheDocumentIsFinishedOnce)
{
    BelegLauf l;
    // Guards that the points of the document are really reached before each one is interrupted.
    ASSERT_EQ(l.punkte.filter("FAKDAT1 vorgemerkt").size(), 3) << T(l.punkte); // header, two sums
    ASSERT_EQ(l.punkte.filter("FAKDAT2 vorgemerkt").size(), 2) << T(l.punkte);
    for (int i = 0; i < l.punkte.size(); ++i) {
        SCOPED_TRACE(l.punkte[i].toStdString());
        l.o.u.Zuruecksetzen(l.vorher);
        l.o.u.VerkaufBegonnen();
        int aufruf = 0;
        // Throws at the i-th call of the hook, so each run stops at a different point.
        KassBuchung::SetzTestHaken([&](int k, const QString&) {
            if (aufruf++ == i)
                throw Absturz { k };
        });
        EXPECT_THROW(l.o.u.engine().KassBuchen("BONSTORNO", {}), Absturz);
        KassBuchung::SetzTestHaken({});
        // The restart stands in for the till opened again after the crash.
        l.o.u.Neustart();
        // An interruption at a point where no posting is left open needs no finishing.
        if (l.o.u.engine().HatOffeneBuchung()) {
            EXPECT_EQ(l.o.u.engine().OffeneBuchungAbschliessen(), 41);
        }
        // Whatever the point, the tables must equal the uninterrupted run: no document missing,
        // none doubled.
        EXPECT_EQ(T(l.b.Stand()), T(l.soll));
        // Stops at the first point that fails, so one fault does not repeat over every later
        // point.
        if (HasFailure())
            break;
    }
}

// The till killed (SIGKILL, in a child process) at every point of the posting; the till
// opened again finishes it: the document exists once, with the sums of an uninterrupted run.
TEST(OrdaviaBelegWiederaufnahme, ATillKilledMidPostingIsFinishedOnceWhenItOpensAgain)
{
    BelegLauf l;
    int getoetet = 0;
    for (int i = 0; i < l.punkte.size(); ++i) {
        SCOPED_TRACE(l.punkte[i].toStdString());
        l.o.u.Zuruecksetzen(l.vorher);
        l.o.u.VerkaufBegonnen();
        // The child runs the posting and dies; the parent checks and finishes it, so the kill
        // never hits the test process.
        const pid_t p = fork();
        ASSERT_GE(p, 0);
        if (p == 0) {
            int aufruf = 0;
            // SIGKILL at the i-th call of the hook: no handler or destructor runs, unlike the
            // exception of the test above.
            KassBuchung::SetzTestHaken([&](int, const QString&) {
                if (aufruf++ == i)
                    ::kill(::getpid(), SIGKILL);
            });
            // Any exception in the child leaves with code 3, which fails the check at 418.
            try {
                l.o.u.engine().KassBuchen("BONSTORNO", {});
            } catch (...) {
                _exit(3);
            }
            _exit(0); // the last point comes after the posting is done
        }
        int status = 0;
        ASSERT_EQ(waitpid(p, &status, 0), p);
        // A run that was killed counts towards getoetet; any other end must be a normal exit with
        // code 0.
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), SIGKILL);
            ++getoetet;
        } else {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0);
        }
        // The parent opens the till again on the files the child left behind.
        l.o.u.Neustart();
        if (l.o.u.engine().HatOffeneBuchung()) {
            EXPECT_EQ(l.o.u.engine().OffeneBuchungAbschliessen(), 41);
        }
        // Once finished, no posting may stay open for a later start.
        EXPECT_FALSE(l.o.u.engine().HatOffeneBuchung());
        EXPECT_EQ(T(l.b.Stand()), T(l.soll));
        if (HasFailure())
            break;
    }
    // Lets at most one run end by a normal exit instead of the kill.
    EXPECT_GE(getoetet, l.punkte.size() - 1);
}

} // namespace
