// Article entry: recognition of the article field, the discount chain, the unknown-barcode
// questions, the stock warning, the price field's rules and the price-list pick.
#include "preis_fixture.h"

#include "till/bildschirm/kb_vkueber.h"

#include <QTableView>
#include <QTest>

using namespace preistest;
using till::ArtErkannt;
using till::ArtFokus;
using till::KassZeile;

namespace {

// Fixture for article entry: on top of the price fixture's data it adds article A1 with price
// lists 1 and 2, an article whose number looks like a barcode, three barcodes leading to A1 and
// customer 12345, then builds the entry object.
class Erfassung : public PreisFixture {
protected:
    till::ArtDialoge dialoge;
    std::unique_ptr<till::ArtikelErfassung> erf;

    void SetUp() override
    {
        PreisFixture::SetUp();
        // A1 lies in goods group SW, which the pack-barcode test reads back as the line's GRU.
        Artikel("A1", "Artikel eins", Art { .gru = "SW" });
        Preis("A1", "1", 1.99);
        Preis("A1", "2", 1.79);
        Artikel("4000001", "Nummer wie ein Barcode");
        Preis("4000001", "1", 4.00);
        // 4000001 is both an article number and a barcode of A1, so the recognition table can show
        // which of the two wins.
        Barcode("4000001", "A1");
        // As the pack test shows, the third argument is the pack content: this barcode books six
        // pieces of A1 per scan.
        Barcode("4011111", "A1", 6);
        // The fourth argument names a price list: this barcode prices A1 from list 2 (1.79)
        // instead of the default list 1 (1.99).
        Barcode("4022222", "A1", 0, "2");
        Kunde(12345, "12345");
        Erf();
    }
    // Every test that changes a setting in e calls Erf afterwards, so the entry object in erf is
    // always the one built after the change.
    void Erf()
    {
        Neu();
        erf = std::make_unique<till::ArtikelErfassung>(*preis, dialoge);
    }
    // Runs the article field's exit handler; both the line z and the receipt state b are changed
    // in place and read by the assertions.
    till::ArtErgebnis Exit(KassZeile& z, till::BelegZustand& b) { return erf->EditArtWgExit(z, b); }
};

TEST_F(Erfassung, TheArticleFieldRecognisesWhatWasEntered)
{
    struct Fall {
        const char* name;
        const char* eingabe;
        const char* kundeVorher;
        ArtErkannt erkannt;
        const char* isbn;
        const char* bez;
        double menge, pp, vk;
        ArtFokus fokus;
        const char* kunde;
    };
    // Worked cases: " a1 " is trimmed and upper-cased to A1; 4000001 is taken as an article number
    // and not as A1's barcode; pack barcode 4011111 on quantity 2 gives 2 × 6 = 12 pieces, PP 6
    // and focus on the price; a KDK card of an unknown customer is still recognised and its number
    // stored in b.kunde.
    const Fall faelle[] = {
        { "article number", "A1", "", ArtErkannt::Artikel, "A1", "Artikel eins", 2, 0, 1.99, ArtFokus::Bleibt,
            "" },
        { "article number in lower case", " a1 ", "", ArtErkannt::Artikel, "A1", "Artikel eins", 2, 0, 1.99,
            ArtFokus::Bleibt, "" },
        { "article number before barcode", "4000001", "", ArtErkannt::Artikel, "4000001",
            "Nummer wie ein Barcode", 2, 0, 4.00, ArtFokus::Bleibt, "" },
        { "pack barcode of six", "4011111", "", ArtErkannt::Artikel, "A1", "Artikel eins", 12, 6, 1.99,
            ArtFokus::Vk, "" },
        { "barcode with its price list", "4022222", "", ArtErkannt::Artikel, "A1", "Artikel eins", 2, 1, 1.79,
            ArtFokus::Vk, "" },
        { "goods group", "ob", "", ArtErkannt::Warengruppe, "OB", "Obst", 1, 0, 0, ArtFokus::Bleibt, "" },
        { "voucher group", "gs", "", ArtErkannt::Gutschein, "GS", "Gutschein", 1, 0, 0, ArtFokus::Bleibt,
            "" },
        { "customer number", "101", "", ArtErkannt::Kunde, "", "", 2, 0, 0, ArtFokus::Menge, "101" },
        { "customer card", "KDK12345", "", ArtErkannt::Kunde, "", "", 2, 0, 0, ArtFokus::Menge, "12345" },
        { "card of an unknown customer", "kdk99999", "101", ArtErkannt::Kundenkarte, "", "", 2, 0, 0,
            ArtFokus::Menge, "99999" },
        { "unknown entry is searched and keeps the customer", "Birn", "101", ArtErkannt::Suche, "Birn", "", 2,
            0, 0, ArtFokus::ArtWg, "101" },
        { "empty entry takes no goods group", "", "", ArtErkannt::Nichts, "", "", 2, 0, 0, ArtFokus::Bleibt,
            "" },
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        KassZeile z;
        z.ISBN = f.eingabe;
        // Goods-group and voucher lines start at quantity 1, every other case at 2, so a
        // multiplied quantity (12) stands apart from an untouched one.
        z.MENGE = f.erkannt == ArtErkannt::Warengruppe || f.erkannt == ArtErkannt::Gutschein ? 1 : 2;
        till::BelegZustand b;
        b.kunde = f.kundeVorher;
        // Each case gets a fresh line and receipt state, so nothing carries over between cases.
        const till::ArtErgebnis r = Exit(z, b);
        EXPECT_EQ(r.erkannt, f.erkannt) << f.name;
        EXPECT_EQ(z.ISBN, f.isbn) << f.name;
        EXPECT_EQ(z.BEZ, f.bez) << f.name;
        EXPECT_EQ(z.ORGIBEZ, f.bez) << f.name;
        EXPECT_DOUBLE_EQ(z.MENGE, f.menge) << f.name;
        EXPECT_DOUBLE_EQ(z.PP, f.pp) << f.name;
        EXPECT_DOUBLE_EQ(z.VK, f.vk) << f.name;
        EXPECT_EQ(r.fokus, f.fokus) << f.name;
        EXPECT_EQ(b.kunde, f.kunde) << f.name;
    }
}

TEST_F(Erfassung, PackBarcodeOfSixOnQuantityTwoAmountsToTwoPrices)
{
    KassZeile z;
    z.ISBN = "4011111";
    z.MENGE = 2;
    till::BelegZustand b;
    const till::ArtErgebnis r = Exit(z, b);
    EXPECT_TRUE(r.lMengeGeaendert);
    EXPECT_DOUBLE_EQ(b.nBCInhalt, 6);
    EXPECT_DOUBLE_EQ(z.MENGE, 12);
    EXPECT_DOUBLE_EQ(z.PP, 6);
    // PosPreis over 12 pieces with pack content 6 comes to 2 × 1.99: the price counts per pack,
    // not per piece.
    EXPECT_DOUBLE_EQ(preis->PosPreis(z, z.RABATT, z.VK, z.MENGE), 2 * 1.99);
    EXPECT_DOUBLE_EQ(z.BASVK, 1.99);
    EXPECT_EQ(z.LAGBES, "J");
    EXPECT_EQ(z.GRU, "SW");
    EXPECT_EQ(z.MWST, "1");
}

TEST_F(Erfassung, GoodsGroupAndVoucherLinesTakeTheirCodeListData)
{
    KassZeile z;
    z.ISBN = "OB";
    till::BelegZustand b;
    const auto r = Exit(z, b);
    // A goods-group line is expected to set lUpDownEins and to carry LAGBES L where the article
    // line carried J.
    EXPECT_TRUE(r.lUpDownEins);
    EXPECT_EQ(z.GRU, "OB");
    EXPECT_EQ(z.LAGBES, "L");
    EXPECT_EQ(z.MWST, "1");
    EXPECT_DOUBLE_EQ(z.BASVK, 0);

    KassZeile g;
    g.ISBN = "GS";
    // The voucher line keeps its typed amount of 20, and the assertions look only at tax code,
    // currency and base price.
    g.VK = 20;
    Exit(g, b);
    EXPECT_EQ(g.MWST, "0");
    EXPECT_EQ(g.WKZ, "EUR");
    EXPECT_DOUBLE_EQ(g.BASVK, 0);

    // The demo's voucher goods group: "GS" "Gutschein", KVARDAT GSCHGRU.
    e.gutvw = true;
    // After gutvw is set the entry is rebuilt, so the same GS now asks for a voucher number and
    // puts the focus on the price.
    Erf();
    KassZeile v;
    v.ISBN = "GS";
    const auto rv = Exit(v, b);
    EXPECT_EQ(v.BEZ, "Gutschein");
    EXPECT_TRUE(rv.lGutscheinNr);
    EXPECT_EQ(rv.fokus, ArtFokus::Vk);
}

TEST_F(Erfassung, GoodsGroupOnlyModeTakesNoArticles)
{
    // In goods-group-only mode A1 is not taken as an article and the typed text stays in ISBN,
    // while GE is still recognised as a goods group.
    e.wg = true;
    Erf();
    KassZeile z;
    z.ISBN = "A1";
    till::BelegZustand b;
    EXPECT_EQ(Exit(z, b).erkannt, ArtErkannt::Nichts);
    EXPECT_EQ(z.ISBN, "A1");
    z.ISBN = "GE";
    EXPECT_EQ(Exit(z, b).erkannt, ArtErkannt::Warengruppe);
}

TEST_F(Erfassung, UnknownEntriesPositionTheSearchTableByTheSearchField)
{
    struct Fall {
        const char* feld;
        const char* eingabe;
        const char* bez;
    };
    // For each search field the fixture is rebuilt, and the search table's current row after the
    // exit shows where the search landed.
    for (const Fall f :
        { Fall { "B", "birnen", "Birnen Williams" }, Fall { "N", "1001", "Äpfel Elstar Sorte 10" } }) {
        e.searchfield = f.feld;
        Erf();
        KassZeile z;
        z.ISBN = f.eingabe;
        till::BelegZustand b;
        EXPECT_EQ(Exit(z, b).erkannt, ArtErkannt::Suche) << f.feld;
        EXPECT_EQ(dm->ArtSuch.asString("BEZ").trimmed(), f.bez) << f.feld;
    }
}

TEST_F(Erfassung, CustomerPriceListsAndVariant56)
{
    Artikel("V1", "Listenartikel");
    Preis("V1", "0", 4.00);
    Preis("V1", "1", 5.00);
    // Customer KB uses price list B, which V1 does not have; this drives the fallback cases below.
    Kunde(700, "KB", "B");
    struct Fall {
        const char* name;
        int version;
        const char* filiale;
        const char* kunde;
        const char* bcListe;
        double vk;
    };
    // Worked cases: KB's list B is missing, so the lowest list 0 gives 4.00; variant 56 at branch
    // MK tries the default list 1 first and gets 5.00, while at branch XX it falls back to 4.00 as
    // usual; a barcode list 0 without a customer gives 4.00; with nothing set the default list
    // gives 5.00.
    const Fall faelle[] = {
        { "missing customer list takes the lowest list", 0, "", "KB", "", 4.00 },
        { "variant 56 tries the default list first", 56, "MK", "KB", "", 5.00 },
        { "variant 56 elsewhere as usual", 56, "XX", "KB", "", 4.00 },
        { "barcode list without customer", 0, "", "", "0", 4.00 },
        { "default list", 0, "", "", "", 5.00 },
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        e.version = f.version;
        e.filiale = f.filiale;
        Erf();
        KassZeile z;
        z.ISBN = "V1";
        z.MENGE = 1;
        till::BelegZustand b;
        b.kunde = f.kunde;
        b.cBCPliste = f.bcListe;
        Exit(z, b);
        EXPECT_DOUBLE_EQ(z.VK, f.vk) << f.name;
    }
}

TEST_F(Erfassung, TheDiscountChainAndItsCaps)
{
    Gruppe("R8", "acht Prozent", 8);
    KuRab(801, "R8", 3);
    struct Fall {
        const char* name;
        Art art;
        double kundenRab; // 0: no customer
        bool kurabjn;
        int version;
        const char* eingabe;
        double rabatt;
    };
    // Worked cases at a 10.00 price: group R8 gives 8; a customer's 5 replaces it; with kurabjn
    // the customer's per-group rate of 3 (KuRab above) applies; MAXRAB 4 cuts 5 to 4; RABJN J
    // clears everything; in variant 85 a weighed article takes SUBPROV 7 even with RABJN J.
    const Fall faelle[] = {
        { "goods group discount", Art { .gru = "R8" }, 0, false, 0, nullptr, 8 },
        { "customer discount after the group's", Art { .gru = "R8" }, 5, false, 0, nullptr, 5 },
        { "customer discount per goods group", Art { .gru = "R8" }, 5, true, 0, nullptr, 3 },
        { "cut to MAXRAB", Art { .gru = "R8", .maxrab = 4 }, 5, false, 0, nullptr, 4 },
        { "RABJN J clears every discount", Art { .gru = "R8", .rabjn = "J" }, 5, true, 0, nullptr, 0 },
        { "variant 85 weighed article takes SUBPROV",
            Art { .gru = "R8", .rabjn = "J", .vkfgew = true, .subprov = 7 }, 5, false, 85, nullptr, 7 },
        { "no discount anywhere", Art { .gru = "SW" }, 0, false, 0, nullptr, 0 },
    };
    int n = 0;
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        // Each case gets its own article R1, R2 and so on, and where needed its own customer sort
        // number RKn, so earlier cases cannot leak into later ones.
        const QString arnr = QStringLiteral("R%1").arg(++n);
        Artikel(arnr, f.name, f.art);
        Preis(arnr, "1", 10.00);
        till::BelegZustand b;
        if (f.kundenRab > 0) {
            const QString sortnr = QStringLiteral("RK%1").arg(n);
            Kunde(801, sortnr, "1", f.kundenRab);
            b.kunde = sortnr;
        }
        e.kurabjn = f.kurabjn;
        e.version = f.version;
        Erf();
        KassZeile z;
        z.ISBN = arnr;
        z.MENGE = 1;
        Exit(z, b);
        EXPECT_DOUBLE_EQ(z.RABATT, f.rabatt) << f.name;
        // The discount never changes the unit price, which stays 10.00 in every case.
        EXPECT_DOUBLE_EQ(z.VK, 10.00) << f.name;
    }
    EXPECT_FALSE(dm->KuRabTable.active()) << "the discount table is closed again";
}

// Four prices in one article: list 10.00, scale 9.00, promotion 8.00, customer price 7.00.
TEST_F(Erfassung, ScalesPromotionsAndCustomerPricesRunInThatOrder)
{
    Artikel("O1", "Reihenfolge");
    Preis("O1", "1", 10.00);
    Staffel("O1", "", 1, "1", 10, 0); // 9.00 by the scale
    Aktion("O1", { Heute(), Heute(), "", 0, 0, 8.00 }); // 8.00 by the promotion
    KuPreis(12345, "O1", { 0, {}, 0, 7.00 }); // 7.00 for the customer
    e.kusvkjn = true;
    Erf();
    KassZeile z;
    z.ISBN = "O1";
    z.MENGE = 1;
    till::BelegZustand b;
    Exit(z, b);
    // Without a customer the promotion's 8.00 wins over the scale's 9.00, and BASVK follows VK.
    EXPECT_DOUBLE_EQ(z.VK, 8.00);
    EXPECT_DOUBLE_EQ(z.BASVK, 8.00);
    // With customer 12345 and kusvkjn set, a second exit on the same line replaces 8.00 with the
    // customer price 7.00.
    b.kunde = "12345";
    Exit(z, b);
    EXPECT_DOUBLE_EQ(z.VK, 7.00);
    EXPECT_DOUBLE_EQ(z.BASVK, 7.00);
}

// ---------------------------------------------------------------- unknown barcode

TEST_F(Erfassung, UnknownBarcodeQuestionsAssignCreateOrLeave)
{
    struct Fall {
        const char* name;
        int version;
        std::vector<vdsys::Answer> antworten;
        // A null auswahl makes the lookup return an empty string, as a cancelled lookup would.
        const char* auswahl; // the lookup's choice; nullptr: cancelled
        bool genommen;
        bool neuerArtikel;
        QStringList boxen;
    };
    const QString zuordnen = QString::fromUtf8("Artikelsuche|Dieser Artikel ist nicht im Artikelstamm "
                                               "enthalten!\r\nWollen Sie diesen Barcode einem bestehenden "
                                               "Artikel zuordnen?");
    const QString erfassen = QString::fromUtf8("Artikelsuche|Dieser Artikel ist nicht im Artikelstamm "
                                               "enthalten!\r\nWollen Sie diesen Artikel jetzt erfassen?");
    const Fall faelle[] = {
        { "assigned to a chosen article", 0, { vdsys::Answer::Yes }, "A1", true, false, { zuordnen } },
        { "lookup cancelled", 0, { vdsys::Answer::Yes }, nullptr, false, false, { zuordnen } },
        { "new article created", 0, { vdsys::Answer::No, vdsys::Answer::Yes }, nullptr, false, true,
            { zuordnen, erfassen } },
        { "neither", 0, { vdsys::Answer::No, vdsys::Answer::No }, nullptr, false, false,
            { zuordnen, erfassen } },
        { "variant 72 only tells", 72, {}, nullptr, false, false,
            { "Product Search|This Article could not be found in the system. Please search manually." } },
    };
    int n = 0;
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        // Each case gets its own barcode, 990001, 990002 and so on, pointing at the missing
        // article GONE, so every case starts from exactly one barcode row that leads nowhere.
        const QString bc = QStringLiteral("99000%1").arg(++n);
        Barcode(bc, "GONE");
        QString neu;
        // The lookup and create hooks capture the loop's current case by reference, so they are
        // set again on every pass.
        dialoge.artikelAuswahl = [&] { return f.auswahl ? QString(f.auswahl) : QString(); };
        dialoge.neuerArtikel = [&](const QString& arnr) {
            neu = arnr;
            // Inside the create hook the article and barcode tables must already stand on the new
            // article's row and on this barcode.
            EXPECT_EQ(dm->tabArtikel.asString("ARNR").trimmed(), arnr);
            EXPECT_EQ(dm->ArtBCTable.asString("BARCODE").trimmed(), bc);
        };
        e.version = f.version;
        Erf();
        for (auto a : f.antworten)
            boxes.answer(a);
        // Variant 72 only shows a warning box and needs no scripted answers.
        if (f.version == 72)
            boxes.expectWarning();
        // Only the boxes this case adds are compared, so the count of earlier boxes is taken
        // first.
        const int vorher = int(boxes.shown().size());
        KassZeile z;
        z.ISBN = bc;
        z.MENGE = 1;
        till::BelegZustand b;
        const till::ArtErgebnis r = Exit(z, b);
        EXPECT_EQ(Boxen().mid(vorher), f.boxen) << f.name;
        EXPECT_EQ(z.ISBN, f.genommen ? QString("A1") : QString()) << f.name;
        EXPECT_EQ(!neu.isEmpty(), f.neuerArtikel) << f.name;
        EXPECT_EQ(r.cNeuerArtikel, neu) << f.name;
        // The barcode now leads to an article exactly when one was assigned or created.
        dm->ArtBCTable.setTag("BCODE");
        int zeilen = 0;
        QString ziel;
        // Walks the BCODE index from the barcode's key, padded to 30, and stops at the first row
        // with another barcode; ziel keeps the article of the last matching row.
        for (bool ok = dm->ArtBCTable.seek(till::SchluesselText(bc, 30)); ok && !dm->ArtBCTable.eof();
             dm->ArtBCTable.next()) {
            if (dm->ArtBCTable.asString("BARCODE").trimmed() != bc)
                break;
            ++zeilen;
            ziel = dm->ArtBCTable.asString("ARNR").trimmed();
        }
        // Assigning or creating adds a second row next to the orphan one, so the expected count is
        // 2; otherwise the orphan row stays alone and the count is 1.
        EXPECT_EQ(zeilen, f.genommen || f.neuerArtikel ? 2 : 1) << f.name;
        if (f.genommen) {
            EXPECT_EQ(ziel, "A1") << f.name;
            EXPECT_DOUBLE_EQ(z.VK, 1.99) << f.name;
            EXPECT_EQ(r.fokus, ArtFokus::Menge) << f.name;
        }
        if (f.neuerArtikel) {
            EXPECT_EQ(ziel, neu) << f.name;
            ASSERT_TRUE(preis->ArtikelSuchen(neu));
            EXPECT_EQ(dm->tabArtikel.asString("ME").trimmed(), "STK");
            EXPECT_EQ(dm->tabArtikel.asString("MWKZ").trimmed(), "2");
            // A created article's ARTNR is expected to equal its record number in the article
            // table.
            EXPECT_DOUBLE_EQ(dm->tabArtikel.asNumber("ARTNR"), dm->tabArtikel.recNo());
            dm->tabArtVK.setTag("ARNR");
            EXPECT_TRUE(dm->tabArtVK.seek(till::SchluesselText(neu, 20)));
        }
    }
    // Every scripted answer of every case must have been used up.
    EXPECT_EQ(boxes.pendingAnswers(), 0);
}

// ---------------------------------------------------------------- stock, price field, discount field

TEST_F(Erfassung, StockWarning)
{
    // L1 has a stock of 1, so quantity 2 takes it below 0 and quantity 1 brings it to exactly 0.
    Artikel("L1", "knapp", Art { .ist = 1 });
    struct Fall {
        const char* name;
        bool bestand, minbestok;
        const char* isbn;
        const char* gru;
        double menge;
        bool warnung;
    };
    // Only the first case warns: reaching 0 is allowed, minbestok allows going below 0, no stock
    // keeping skips the check, and a goods-group line is never checked.
    const Fall faelle[] = {
        { "stock below 0", true, false, "L1", "OB", 2, true },
        { "stock reaching 0", true, false, "L1", "OB", 1, false },
        { "stock may go below 0", true, true, "L1", "OB", 2, false },
        { "no stock keeping", false, false, "L1", "OB", 2, false },
        { "goods-group line", true, false, "OB", "OB", 2, false },
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        e.bestand = f.bestand;
        e.minbestok = f.minbestok;
        Erf();
        if (f.warnung)
            boxes.expectWarning();
        const int vorher = int(boxes.shown().size());
        KassZeile z;
        z.ISBN = f.isbn;
        z.GRU = f.gru;
        z.MENGE = f.menge;
        EXPECT_EQ(erf->CheckIstBest(z), f.warnung) << f.name;
        EXPECT_EQ(Boxen().mid(vorher),
            f.warnung ? QStringList { QString::fromUtf8(
                "Daten verbuchen|Es gibt für diesen Artikel keinen Datenbestand mehr!") }
                      : QStringList())
            << f.name;
    }
}

TEST_F(Erfassung, PriceFieldTakesTheGoodsGroupsTextAndDiscountFieldAppliesTheArticleRules)
{
    KassZeile g;
    g.ISBN = "OB";
    g.GRU = "OB";
    g.BEZ = g.ORGIBEZ = "Obst alt";
    // The first call replaces the stale text with the goods group's "Obst" and returns true; the
    // second call, with that text already in place, returns false.
    EXPECT_TRUE(erf->PreisFeldBetreten(g));
    EXPECT_EQ(g.BEZ, "Obst");
    EXPECT_FALSE(erf->PreisFeldBetreten(g));

    Artikel("D1", "gedeckelt", Art { .maxrab = 5 });
    Artikel("D2", "rabattfrei", Art { .rabjn = "J" });
    Artikel("D3", "gewogen", Art { .vkfgew = true, .subprov = 7 });
    struct Fall {
        const char* name;
        const char* isbn;
        int version;
        double rabatt, erwartet;
        bool sofort;
    };
    // Worked cases: 12 is cut to MAXRAB 5 and 3 stays 3; RABJN J makes 0; in variant 85 the
    // weighed D3 takes SUBPROV 7 and returns true to post the line at once; outside variant 85 the
    // typed 12 stays and nothing is posted.
    const Fall faelle[] = {
        { "cut to MAXRAB", "D1", 0, 12, 5, false },
        { "below MAXRAB", "D1", 0, 3, 3, false },
        { "RABJN J", "D2", 0, 12, 0, false },
        { "variant 85 takes SUBPROV and posts", "D3", 85, 12, 7, true },
        { "SUBPROV only in variant 85", "D3", 0, 12, 12, false },
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        e.version = f.version;
        Erf();
        KassZeile z;
        z.ISBN = f.isbn;
        z.RABATT = f.rabatt;
        EXPECT_EQ(erf->RabattFeldEnter(z), f.sofort) << f.name;
        EXPECT_DOUBLE_EQ(z.RABATT, f.erwartet) << f.name;
    }
}

TEST_F(Erfassung, PriceListPickTakesTheChosenGrossPrice)
{
    struct Fall {
        const char* name;
        int taste; // Qt key pressed on the grid's second row
        bool genommen;
    };
    for (const Fall f : { Fall { "Enter takes the row", Qt::Key_Return, true },
             Fall { "Escape closes", Qt::Key_Escape, false } }) {
        // The dialog hook checks the price-list dialog's title and columns, selects its second row
        // (list 2, 1.79), presses the case's key and hands the dialog's result back to the caller.
        boxes.handleDialog([&](QDialog& d) {
            auto* dlg = dynamic_cast<till::TVKUeber*>(&d);
            EXPECT_NE(dlg, nullptr);
            if (!dlg)
                return int(QDialog::Rejected);
            EXPECT_EQ(dlg->windowTitle(), "Artikelpreisauswahl");
            EXPECT_EQ(dlg->Zeilen(), 2);
            EXPECT_EQ(dlg->Grid()->model()->headerData(0, Qt::Horizontal).toString(), "PLI");
            EXPECT_EQ(dlg->Grid()->model()->headerData(1, Qt::Horizontal).toString(), "Brutto-VK Euro");
            dlg->Grid()->setCurrentIndex(dlg->Grid()->model()->index(1, 0));
            QTest::keyClick(dlg->Grid(), Qt::Key(f.taste));
            return dlg->result();
        });
        KassZeile z;
        z.ISBN = "a1";
        // The line starts at 9.00, so a taken row reads 1.79 and an untaken one leaves 9.00 in
        // both VK and BASVK.
        z.VK = z.BASVK = 9.00;
        EXPECT_EQ(till::PreislistenAuswahl(*preis, z), f.genommen) << f.name;
        EXPECT_DOUBLE_EQ(z.VK, f.genommen ? 1.79 : 9.00) << f.name;
        EXPECT_DOUBLE_EQ(z.BASVK, f.genommen ? 1.79 : 9.00) << f.name;
        // After the pick the price table must carry no scope limit.
        EXPECT_TRUE(dm->tabArtVK.scopeBegin().isEmpty()) << f.name << ": the limit is removed";
    }
}

TEST_F(Erfassung, LineIsReadFromAndWrittenToTheReceiptTable)
{
    const QString datei = dir.file("kasse.dbf");
    // A minimal receipt table with only the five fields that the line writes back.
    xb::Table::createTable(datei,
        { xb::field("ISBN", 'C', 30), xb::field("BEZ", 'C', 80), xb::field("MENGE", 'N', 12, 3),
            xb::field("VK", 'N', 12, 2), xb::field("PP", 'N', 12, 2) });
    xb::Table k;
    k.setDatabaseName(dir.path() + "/");
    k.setTableName("kasse.dbf");
    k.open();
    k.append();
    // The stored row holds only the pack barcode and quantity 2; the exit must turn it into A1, 12
    // pieces, PP 6 and 1.99.
    k.setString("ISBN", "4011111");
    k.setNumber("MENGE", 2);
    k.post();
    KassZeile z = KassZeile::Lesen(k);
    till::BelegZustand b;
    Exit(z, b);
    z.Schreiben(k);
    // Writing the line leaves the table back in Browse state, with no edit left open.
    EXPECT_EQ(k.state(), xb::Table::State::Browse);
    const KassZeile w = KassZeile::Lesen(k);
    EXPECT_EQ(w.ISBN, "A1");
    EXPECT_EQ(w.BEZ, "Artikel eins");
    EXPECT_DOUBLE_EQ(w.MENGE, 12);
    EXPECT_DOUBLE_EQ(w.PP, 6);
    EXPECT_DOUBLE_EQ(w.VK, 1.99);
    k.close();
}

} // namespace
