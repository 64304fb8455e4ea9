// The demo installation, written through the program's own table code.

#include "demo_installation.h"

#include "core/collate.h"
#include "core/kb_katalog.h"
#include "core/kb_struktur.h"
#include "system/config.h"
#include "xbase/error.h"
#include "xbase/table.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <tuple>

namespace {

using xb::field;
using xb::Table;
using xb::TagDef;

// Set by the four-argument SchreibeDemo to basis + "ordavia/daten/" before any table is written.
// It always ends in a slash, because neu, barrechnung and kopiere append file names to it
// directly.
QString gOrdavia; // Ordavia's data folder (…/ordavia/daten/)

// Creates the file with its fields, tags and optional password, then opens a new Table on it with
// the same tag definitions and password, so the caller can append rows at once. An xb::XBaseError
// from either step goes up to the try block in SchreibeDemo. Where a caller drops the result, the
// table is only created and gets no rows.
std::unique_ptr<Table> neu(const QString& ordner, const QString& datei, const xb::FieldList& felder,
    const std::vector<TagDef>& tags = {}, const QString& passwort = {})
{
    // createTable takes the full path, while the opened Table gets folder and file name
    // separately; both name the same file only if ordner ends in a slash.
    Table::createTable(ordner + datei, felder, tags, passwort);
    auto t = std::make_unique<Table>();
    t->setDatabaseName(ordner);
    t->setTableName(datei);
    t->setTagDefs(tags);
    // An empty passwort, the default, is passed on as it is; in the shown code only the credential
    // table in eigeneTabellen is given one.
    t->setPassword(passwort);
    t->open();
    return t;
}

// Builds a tag from name and key expression only. The third member stays empty, unlike the
// delivery-note tag FD1Off below, which puts a condition there; the fourth is false.
TagDef tag(const char* n, const char* e)
{
    return TagDef { n, e, {}, false };
}

// Appends and posts one row of the code list. TYPE selects the list (7 units, 6 VAT codes, 9 goods
// groups, 100 denominations, 101 and 102 further codes), and TYPE, KZN and KZC together form the
// TYPKZNC key. WERT1 carries a number such as a VAT rate or a denomination's value.
void codeZeile(Table& t, int typ, int kzn, const QString& kzc, const QString& bez, double wert1 = 0,
    const QString& bez2 = {})
{
    t.append();
    t.setNumber("TYPE", typ);
    t.setNumber("KZN", kzn);
    t.setString("KZC", kzc);
    t.setString("BEZEICH", bez);
    t.setString("BEZEICH2", bez2);
    t.setNumber("WERT1", wert1);
    t.post();
}

// One goods group of the demo range: its code, its display name, its VAT code and six base article
// names, each of which is written in twelve kinds.
struct Gruppe {
    const char* kzc;
    const char* name;
    // Refers to the type 6 rows written in ordaviaTabellen, where "1" carries 7 and "2" carries 19
    // percent.
    const char* mwst; // revenue group (VAT code)
    const char* artikel[6];
};

const Gruppe kGruppen[] = {
    { "OB", "Obst", "1", { "Äpfel Elstar", "Birnen Williams", "Bananen", "Orangen", "Zitronen", "Kiwi" } },
    { "GE", "Gemüse", "1",
        { "Möhren", "Kartoffeln festkochend", "Zwiebeln", "Gurke", "Tomaten", "Paprika rot" } },
    { "BR", "Backwaren", "1",
        { "Brötchen", "Vollkornbrot", "Brezel", "Croissant", "Baguette", "Laugenstange" } },
    { "GT", "Getränke", "2",
        { "Mineralwasser 1,0 l", "Apfelschorle 0,5 l", "Orangensaft 1,0 l", "Kaffee 500 g", "Tee Pfefferminz",
            "Kakao" } },
    { "HW", "Haushaltswaren", "2",
        { "Spülmittel", "Küchenrolle", "Müllbeutel 35 l", "Schwamm", "Alufolie", "Kerzen" } },
    { "SW", "Schreibwaren", "2",
        { "Kugelschreiber", "Bleistift HB", "Radiergummi", "Heft kariert", "Ordner breit", "Tesafilm" } },
};

// The same code is written as a type 9 group row in ordaviaTabellen and as GSCHGRU in KVARDAT, so
// the two stay equal only through this constant.
const char* const kGutscheinGruppe = "GS";

void ordaviaTabellen(const QString& o, int artikelAnzahl)
{
    // Prices and stock come from Qt's global generator, so they differ from one installation to
    // the next. Article numbers, names and barcodes depend only on the write order and are fixed.
    auto* rng = QRandomGenerator::global();
    // Code lists: units, revenue groups with their VAT rates, goods groups, denominations.
    auto vari = neu(o, "VARIABLE.DBF", core::KatalogFelder("VARIABLE.DBF"),
        { tag("TYPKZNC", "STR(TYPE,3)+STR(KZN,4)+KZC") });
    vari->setShowDeleted(false);
    codeZeile(*vari, 7, 0, "STK", "Stück");
    codeZeile(*vari, 7, 0, "KG", "Kilogramm");
    codeZeile(*vari, 7, 0, "L", "Liter");
    codeZeile(*vari, 6, 0, "0", "steuerfrei", 0);
    codeZeile(*vari, 6, 0, "1", "ermäßigter Satz", 7);
    codeZeile(*vari, 6, 0, "2", "voller Satz", 19);
    // Each group row carries its VAT code twice: as BEZEICH2 through codeZeile, and in WERT4 by
    // editing the record just posted.
    for (const Gruppe& g : kGruppen) {
        codeZeile(*vari, 9, 0, g.kzc, QString::fromUtf8(g.name), 0, g.mwst);
        vari->edit();
        vari->setString("WERT4", g.mwst); // VAT code of the goods group
        vari->post();
    }
    // The goods group of vouchers (KVARDAT GSCHGRU): a voucher sold is no taxed turnover.
    codeZeile(*vari, 9, 0, kGutscheinGruppe, "Gutschein", 0, "0");
    vari->edit();
    vari->setString("WERT4", "0");
    vari->post();
    // The denominations from 500 down to 0.01 get KZN 1 to 15 in this order. The label has two
    // decimals and a decimal comma: 0.5 gives "0,50 EUR", 500 gives "500,00 EUR". WERT1 keeps the
    // plain value.
    const double sorten[] = { 500, 200, 100, 50, 20, 10, 5, 2, 1, 0.5, 0.2, 0.1, 0.05, 0.02, 0.01 };
    int kzn = 1;
    for (double s : sorten)
        codeZeile(*vari, 100, kzn++, "EUR", QStringLiteral("%1 EUR").arg(s, 0, 'f', 2).replace('.', ','), s);
    codeZeile(*vari, 101, 1, "RAB", "Rabatt");
    codeZeile(*vari, 102, 1, "EC", "EC-Karte");
    codeZeile(*vari, 102, 2, "VISA", "Kreditkarte");

    // VARDAT gets one record of general settings: currency EUR at rate 1 and the shop's address
    // lines.
    auto vardat = neu(o, "VARDAT.DBF", core::KatalogFelder("VARDAT.DBF"));
    vardat->append();
    vardat->setString("EU", "EUR");
    vardat->setNumber("KURS", 1);
    vardat->setNumber("VERSION", 0);
    vardat->setNumber("MNKOMMA", 3);
    vardat->setString("FIRMA1", "Demo-Laden Vendaro");
    vardat->setString("FIRMA2", "Marktstraße 1");
    vardat->setString("FIRMA3", "12345 Musterstadt");
    vardat->setNumber("ARSORTNR", 1000);
    vardat->setNumber("KDSORTNR", 100);
    vardat->post();
    // VARDAT2 gets a single record that is appended and posted with no field set.
    auto vardat2 = neu(o, "VARDAT2.DBF", { field("NUMMER", 'N', 10), field("TEXT", 'C', 60) });
    vardat2->append();
    vardat2->post();

    // Articles, prices, barcodes and stock places are filled by the schreibe lambda below, with
    // one row in each of the four tables per article, linked through ARNR.
    auto art = neu(o, "ARTIKEL.DBF", core::KatalogFelder("ARTIKEL.DBF"),
        { tag("ARNR", "UPPER(ARNR)"), tag("ARGRU", "UPPER(GRU)"), tag("ARBEZ", "UPPER(BEZ)"),
            tag("ARSORT", "UPPER(SORT)"), tag("ARGRU2", "UPPER(GRU2)"), tag("ARTNR", "ARTNR"),
            tag("ARGRUAR", "UPPER(GRU)+UPPER(ARNR)"), tag("ARSOARNR", "UPPER(SORT)+UPPER(ARNR)"),
            tag("ARSASEL", "UPPER(SORT)+UPPER(ARNR)"), tag("ARBEST", "UPPER(BESTNR)") });
    auto preis = neu(o, "ARTPREIS.DBF", core::KatalogFelder("ARTPREIS.DBF"),
        { tag("ARNR", "UPPER(ARNR)"), tag("ARNRPLI", "UPPER(ARNR)+UPPER(PLIST)") });
    auto bc = neu(o, "ARTBC.DBF",
        { field("ARNR", 'C', 20), field("BARCODE", 'C', 30), field("MENGE", 'N', 9, 3),
            field("PLISTE", 'C', 3) },
        { tag("ARNR", "ARNR"), tag("BCODE", "BARCODE") });
    auto lager = neu(o, "LAGER.DBF",
        { field("ARNR", 'C', 20), field("LORT", 'C', 20), field("LFDNR", 'N', 10), field("BEZ", 'C', 80),
            field("IST", 'N', 12, 3) },
        { tag("LATNR", "UPPER(ARNR)"), tag("LAORT2", "UPPER(ARNR)+UPPER(LORT)"),
            tag("LALFD", "STR(LFDNR,10)"), tag("LAORT", "UPPER(LORT)"), tag("LABEZ", "UPPER(BEZ)") });
    // nr counts the articles written. It yields ARTNR, the stock row's LFDNR and ARNR as 10000 +
    // nr, so the first two articles are 10001 and 10002, the components of the set article below.
    int nr = 0;
    const auto schreibe = [&](const Gruppe& g, const QString& bez) {
        ++nr;
        const QString arnr = QStringLiteral("%1").arg(10000 + nr);
        // bounded(49, 2999) returns 49 to 2998 cents, so sales prices run from 0.49 to 29.98; the
        // purchase price EK is 60 percent of that.
        const double vk = double(rng->bounded(49, 2999)) / 100.0;
        art->append();
        art->setString("ARNR", arnr);
        art->setNumber("ARTNR", nr);
        art->setString("SORT", bez.left(15).toUpper());
        art->setString("BEZ", bez);
        art->setString("GRU", g.kzc);
        // Fruit and vegetables (OB, GE) are sold by the kilogram and all other groups by the
        // piece, matching the unit rows KG and STK.
        art->setString("ME", g.kzc == QLatin1String("OB") || g.kzc == QLatin1String("GE") ? "KG" : "STK");
        art->setString("MWKZ", g.mwst);
        art->setNumber("EK", vk * 0.6);
        // A stock of 0 to 199. The stock row further down reads this value back from the article,
        // so both tables hold the same number.
        art->setNumber("IST", rng->bounded(0, 200));
        // The price shown in the article lookup ("VK-Preis"), as Ordavia keeps it beside the
        // price list.
        art->setNumber("DISPVK", vk);
        art->setNumber("DISPBVK", vk);
        // RABJN "J" would bar every discount on the article: the demo's articles all take one.
        art->setString("RABJN", "N");
        art->setString("POSJN", "J");
        art->setString("LAGERJN", "J");
        art->setDate("ANGELEGT", QDate(2024, 1, 2));
        art->post();
        preis->append();
        preis->setString("ARNR", arnr);
        preis->setString("PLIST", "1");
        preis->setNumber("VK", vk);
        preis->setNumber("BVK", vk);
        preis->post();
        bc->append();
        // EAN-13 with a valid check digit, from the in-store range 20…
        QString ean = QStringLiteral("20%1").arg(nr, 10, 10, QLatin1Char('0'));
        int sum = 0;
        for (int i = 0; i < 12; ++i)
            sum += (ean.at(i).digitValue()) * (i % 2 ? 3 : 1);
        ean += QString::number((10 - sum % 10) % 10);
        bc->setString("BARCODE", ean);
        bc->setString("ARNR", arnr);
        bc->setNumber("MENGE", 0);
        bc->post();
        lager->append();
        lager->setString("ARNR", arnr);
        lager->setString("LORT", "Laden");
        lager->setNumber("LFDNR", nr);
        lager->setString("BEZ", bez);
        lager->setNumber("IST", art->asNumber("IST"));
        lager->post();
    };
    // Each base article in several sizes or kinds: some hundred articles in all.
    for (const Gruppe& g : kGruppen)
        for (const char* basis : g.artikel)
            for (int v = 1; v <= 12; ++v)
                schreibe(
                    g, QString::fromUtf8(basis) + (v == 1 ? QString() : QStringLiteral(" Sorte %1").arg(v)));
    // A larger range when asked for: further kinds of the same base articles.
    const int gruppen = int(std::size(kGruppen));
    // The loop above writes 6 groups × 6 base names × 12 kinds = 432 articles. This loop runs only
    // while nr is below artikelAnzahl, so with 0 (the three-argument overload) or any value up to
    // 432 it does nothing. Example i = 7: group 7 % 6 = 1 (GE), base name (7 / 6) % 6 = 1
    // "Kartoffeln festkochend", named "… Art 8".
    for (int i = 0; nr < artikelAnzahl; ++i) {
        const Gruppe& g = kGruppen[i % gruppen];
        const char* basis = g.artikel[(i / gruppen) % 6];
        schreibe(g, QString::fromUtf8(basis) + QStringLiteral(" Art %1").arg(i + 1));
    }
    // The last article is a bill of materials of the first two (sold with
    // features/bills_of_materials, its components leave the stock with it).
    art->last();
    // The set article is whichever record last() lands on. trimmed() drops the padding of the
    // fixed-width character field, so that ARNR can be written into ARTKALK.
    const QString stueckliste = art->asString("ARNR").trimmed();
    art->edit();
    // STKTXT "L" flags the article; its components are the ARTKALK rows written below under the
    // same ARNR.
    art->setString("STKTXT", "L");
    art->post();
    neu(o, "ARTIKEL2.DBF", { field("ARNR", 'C', 20), field("BEZ2", 'C', 80) },
        { tag("ARNR", "UPPER(ARNR)") });
    auto kalk = neu(o, "ARTKALK.DBF", core::KatalogFelder("ARTKALK.DBF"),
        { tag("KARNR", "UPPER(ARNR)"), tag("KANR", "UPPER(ANR)"), tag("KPOS", "UPPER(ARNR)+STR(POS,4)") });
    // Two component rows under the set article: 2 of article 10001 at position 1 and 1 of 10002 at
    // position 2. POS also goes into the KPOS key as STR(POS,4).
    for (const auto& [anr, menge, pos] :
        { std::tuple { "10001", 2.0, 1.0 }, std::tuple { "10002", 1.0, 2.0 } }) {
        kalk->append();
        kalk->setString("ARNR", stueckliste);
        kalk->setString("ANR", anr);
        kalk->setNumber("MENGE", menge);
        kalk->setNumber("POS", pos);
        kalk->post();
    }
    // Quantity scales: ZUAB "Z" marks a surcharge up to MENGE, otherwise a discount (PROZ) or a
    // scale price (VK) from MENGE on; PLIST "APL" applies to every price list.
    neu(o, "ARSTAFF.DBF",
        { field("ARNR", 'C', 20), field("ZUAB", 'C', 1), field("MENGE", 'N', 12, 3), field("PLIST", 'C', 3),
            field("PROZ", 'N', 6, 2), field("VK", 'N', 12, 2) },
        { tag("SARNR", "UPPER(ARNR)") });
    // Promotions, customer discounts, customer prices and voucher data, like the quantity scales
    // above, are created with their tags but without rows.
    neu(o, "ARAKTION.DBF",
        { field("ARNR", 'C', 20), field("DATVON", 'D', 8), field("DATBIS", 'D', 8), field("KUGRU", 'C', 3),
            field("MENGE", 'N', 12, 3), field("RABATT", 'N', 6, 2), field("BVK", 'N', 12, 2) },
        { tag("AKTARNR", "UPPER(ARNR)") });
    neu(o, "KURAB.DBF", { field("KDNR", 'N', 10), field("GRU", 'C', 4), field("RABATT", 'N', 6, 2) },
        { tag("KRKNR", "STR(KDNR,10)+UPPER(GRU)"), tag("KROKNR", "STR(KDNR,10)") });
    neu(o, "KUPREIS.DBF",
        { field("KDNR", 'N', 10), field("ARNR", 'C', 20), field("ABMENGE", 'N', 12, 3), field("DAT", 'D', 8),
            field("LOSGR", 'N', 12, 3), field("BVK", 'N', 12, 2), field("PLISTE", 'C', 3),
            field("RABATT", 'N', 6, 2) },
        { tag("KPKNR", "STR(KDNR,10)+UPPER(ARNR)"),
            tag("KPKAM", "STR(KDNR,10)+UPPER(ARNR)+STR(ABMENGE,12,3)+DTOS(DAT)"),
            tag("KPMKNR", "STR(KDNR,10)") });
    neu(o, "GSINFO.DBF", { field("GSNR", 'N', 10), field("BETRAG", 'N', 12, 2), field("DATUM", 'D', 8) },
        { tag("GSNR", "STR(GSNR,10)") });
    auto kunden = neu(o, "KUNDEN.DBF",
        { field("KDNR", 'N', 10), field("SORT", 'C', 15), field("SORTNR", 'C', 20), field("NAME1", 'C', 40),
            field("NAME2", 'C', 40), field("STR", 'C', 40), field("PLZ", 'C', 10), field("ORT", 'C', 40),
            field("LAND", 'C', 3), field("GRU", 'C', 3), field("KDKARTE", 'C', 20), field("ILNK", 'C', 13),
            field("PLISTE", 'C', 3), field("RAB", 'N', 6, 2), field("GRAB", 'N', 6, 2) },
        { tag("PLZ", "UPPER(PLZ)"), tag("SORT", "UPPER(SORT)"), tag("SORTNR", "UPPER(SORTNR)"),
            tag("KDKNR", "STR(KDNR,10)"), tag("ORT", "UPPER(ORT)"), tag("KDGRU", "UPPER(GRU)"),
            tag("PLZSORT", "UPPER(PLZ)+UPPER(SORT)"), tag("KDKARTE", "UPPER(KDKARTE)"),
            tag("LANDPLZ", "UPPER(LAND)+UPPER(PLZ)"), tag("ILNK", "UPPER(ILNK)") });
    const char* namen[][3] = { { "Müller", "Anna", "Musterstadt" }, { "Schäfer", "Bernd", "Beispielheim" },
        { "Özdemir", "Cem", "Musterstadt" }, { "Weiß", "Doris", "Neudorf" },
        { "Becker", "Emil", "Altdorf" } };
    // Customer numbers come from ++kd, so the five customers get 101 to 105. The street number kd
    // − 99 gives 1 to 5, and the card number is "900" + kd, e.g. "900101".
    int kd = 100;
    for (auto& n : namen) {
        kunden->append();
        kunden->setNumber("KDNR", ++kd);
        kunden->setString("SORT", QString::fromUtf8(n[0]).toUpper());
        kunden->setString("SORTNR", QString::number(kd));
        kunden->setString("NAME1", QString::fromUtf8(n[1]) + QLatin1Char(' ') + QString::fromUtf8(n[0]));
        kunden->setString("STR", QStringLiteral("Hauptstraße %1").arg(kd - 99));
        kunden->setString("PLZ", "12345");
        kunden->setString("ORT", QString::fromUtf8(n[2]));
        kunden->setString("LAND", "D");
        kunden->setString("KDKARTE", QStringLiteral("900%1").arg(kd));
        kunden->setString("PLISTE", "1");
        kunden->post();
    }
    // Turnover and the stock journal, as the till writes them.
    neu(o, "UMSATZ.DBF",
        { field("ANR", 'C', 20), field("DATUM", 'D', 8), field("GRU", 'C', 4), field("KUGRU", 'C', 3),
            field("SORTNR", 'C', 20), field("VER", 'C', 3), field("MENGE", 'N', 12, 3),
            field("BETRAG", 'N', 12, 2), field("SORT", 'C', 15), field("KDNR", 'N', 10),
            field("EKPP", 'N', 6), field("PP", 'N', 6), field("EK", 'N', 12, 4), field("RAB", 'N', 6, 2),
            field("LRAB", 'N', 6, 2), field("BEZ", 'C', 80), field("BVK", 'N', 12, 2), field("RNR", 'N', 10),
            field("MWKZ", 'C', 6), field("VK", 'N', 14, 4), field("VERABR", 'D', 8), field("TITEL", 'C', 1),
            field("GSUM", 'N', 12, 2), field("BGSUM", 'N', 12, 2), field("GRAB", 'N', 6, 2) },
        { tag("UMARNR", "UPPER(ANR)"), tag("UMDAT", "DTOS(DATUM)"), tag("UMGRU", "UPPER(GRU)"),
            tag("UMKGRU", "UPPER(KUGRU)"), tag("UMSORT", "UPPER(SORTNR)"), tag("UMVER", "UPPER(VER)") });
    neu(o, "LAGBUCH.DBF",
        { field("ARNR", 'C', 20), field("BEZ", 'C', 80), field("LORT", 'C', 20), field("STMENGE", 'N', 12, 3),
            field("MENGE", 'N', 12, 3), field("ENDMENGE", 'N', 12, 3), field("BUDAT", 'D', 8),
            field("GRUND", 'C', 3), field("TEXT", 'C', 40), field("TEXT2", 'C', 80), field("ZUAB", 'C', 1),
            field("PREIS", 'N', 12, 2), field("EPREIS", 'N', 12, 2), field("MITKZ", 'C', 3),
            field("LIEF", 'C', 15), field("LINR", 'N', 10), field("ETT", 'N', 3), field("ETTART", 'C', 1),
            field("GRU", 'C', 4), field("WENUM", 'N', 10) },
        { tag("LBLIEF", "UPPER(LIEF)"), tag("LBDAT", "DTOS(BUDAT)"), tag("LBANR", "UPPER(ARNR)"),
            tag("LBLINR", "STR(LINR,10)"), tag("LBETT", "STR(ETT,3)+ETTART"),
            tag("LBGRU", "UPPER(GRU)+UPPER(ARNR)"), tag("LBWENUM", "STR(WENUM)"),
            tag("LBDATAR", "DTOS(BUDAT)+UPPER(ARNR)") });
    // Open invoices of the customers 101 and 102 to pay at the till, with their payments.
    auto rb = neu(o, "RECHBUCH.DBF", core::KatalogFelder("RECHBUCH.DBF"),
        { tag("RBRNR", "STR(RNR,10)"), tag("RBKNR", "STR(KNR,10)"), tag("RBOBNR", "UPPER(OBJNR)"),
            tag("RBSONR", "UPPER(SORTNR)"), tag("RBSORT", "UPPER(SORT)"), tag("RBRDAT", "DTOS(RECHDAT)"),
            tag("RBOFF", "OFFEN"), tag("RBRATE", "STR(RNR,10)+STR(VORLAG,1)") });
    auto ra = neu(o, "RECHAUS.DBF",
        { field("RNR", 'N', 10), field("KNR", 'N', 10), field("SORTNR", 'C', 15), field("SORT", 'C', 15),
            field("OBJNR", 'C', 30), field("KONTO", 'N', 20), field("RGKZ", 'C', 1), field("RDAT", 'D', 8),
            field("VORLAG", 'N', 1), field("BETR", 'N', 12, 2), field("ZAHLUNG", 'N', 12, 2),
            field("ZDAT", 'D', 8), field("ZART", 'C', 10), field("NETTO", 'N', 12, 2),
            field("MWST", 'N', 12, 2), field("OFFEN", 'N', 12, 2), field("SKONTO", 'N', 12, 2),
            field("SONST", 'C', 20), field("ERL", 'C', 1) },
        { tag("RARNR", "STR(RNR,10)"), tag("RAKNR", "STR(KNR,10)"), tag("RAOBNR", "UPPER(OBJNR)"),
            tag("RASONR", "UPPER(SORTNR)"), tag("RASORT", "UPPER(SORT)"),
            tag("RAKONTO", "STR(KONTO,20)+UPPER(RGKZ)+STR(RNR,10)"),
            tag("RAOBJRG", "UPPER(OBJNR)+RGKZ+STR(RNR,10)"), tag("RARDAT", "DTOS(RDAT)"),
            tag("RAZDAT", "DTOS(ZDAT)+ZART"), tag("RARATE", "STR(RNR,10)+STR(VORLAG,1)") });
    // Invoice 24001 belongs to customer 101 and 24002 to customer 102. sort fills SORT in the
    // invoice and archive tables.
    const struct {
        double rnr, knr, netto;
        const char* sort;
    } rechnungen[] = { { 24001, 101, 100.00, "MÜLLER" }, { 24002, 102, 42.50, "SCHÄFER" } };
    for (const auto& r : rechnungen) {
        // VAT rounded to cents: 100.00 · 19 = 1900 gives 19.00 and a gross of 119.00. 42.50 · 19 =
        // 807.5 rounds half away from zero to 808, giving 8.08 and 50.58. RECHBUCH and RECHAUS
        // both get the gross as BETR and OFFEN, so each invoice is fully open.
        const double mwst = std::round(r.netto * 19) / 100;
        rb->append();
        rb->setNumber("RNR", r.rnr);
        rb->setNumber("KNR", r.knr);
        rb->setString("SORTNR", QString::number(r.knr));
        rb->setString("SORT", QString::fromUtf8(r.sort));
        rb->setDate("RECHDAT", QDate(2024, 2, 20));
        rb->setNumber("NETTO", r.netto);
        rb->setNumber("MWST", mwst);
        rb->setNumber("BETR", r.netto + mwst);
        rb->setNumber("OFFEN", r.netto + mwst);
        rb->post();
        ra->append();
        ra->setNumber("RNR", r.rnr);
        ra->setNumber("KNR", r.knr);
        ra->setString("SORTNR", QString::number(r.knr));
        ra->setDate("RDAT", QDate(2024, 2, 20));
        ra->setNumber("BETR", r.netto + mwst);
        ra->setNumber("OFFEN", r.netto + mwst);
        ra->post();
    }
    // The same invoices as Ordavia wrote them (its archive), for the payment without open items.
    auto abl = neu(o, "ABLDAT1.DBF",
        { field("RNR", 'N', 10), field("SORTNR", 'C', 15), field("SORT", 'C', 15), field("DAT", 'D', 8),
            field("ART", 'C', 30), field("TITEL", 'C', 1), field("DRUCK", 'C', 1), field("BUCHKZ", 'C', 1),
            field("BSUMME1", 'N', 12, 2), field("BSUMME2", 'N', 12, 2) },
        { tag("FD1RNR", "STR(RNR,10)"), tag("FD1SORT", "UPPER(SORT)"), tag("FD1DAT", "DTOS(DAT)"),
            tag("FD1ART", "UPPER(ART)") });
    for (const auto& r : rechnungen) {
        // The same rounding as above, so BSUMME1 and BSUMME2 equal the gross written to the
        // open-item tables (119.00 and 50.58).
        const double brutto = r.netto + std::round(r.netto * 19) / 100;
        abl->append();
        abl->setNumber("RNR", r.rnr);
        abl->setString("SORTNR", QString::number(r.knr));
        abl->setString("SORT", QString::fromUtf8(r.sort));
        abl->setDate("DAT", QDate(2024, 2, 20));
        abl->setString("ART", "Rechnung");
        abl->setString("TITEL", "R");
        abl->setString("DRUCK", "D");
        abl->setNumber("BSUMME1", brutto);
        abl->setNumber("BSUMME2", brutto);
        abl->post();
    }
    // Delivery notes to pay at the till (printed, not paid): 31001 with two items, 31002 with
    // an overall discount of 10 percent.
    auto ls1 = neu(o, "LSDAT1.DBF",
        { field("RNR", 'N', 10), field("SORTNR", 'C', 15), field("SORT", 'C', 15), field("DAT", 'D', 8),
            field("ZAB", 'C', 3), field("ART", 'C', 30), field("TITEL", 'C', 1), field("DRUCK", 'C', 1),
            field("BUCHKZ", 'C', 1), field("RECHNR", 'N', 10), field("GRAB", 'N', 6, 2),
            field("SUMME1", 'N', 12, 2), field("SUMME3", 'N', 12, 2) },
        { tag("FD1RNR", "STR(RNR,10)"),
            xb::TagDef {
                "FD1Off", "STR(RNR,10)", "DRUCK = \"D\" .AND. ZAB <> \"B\" .AND. BUCHKZ <> \"K\"", false },
            tag("FD1SORT", "UPPER(SORT)"), tag("FD1ART", "UPPER(ART)") });
    auto ls2 = neu(o, "LSDAT2.DBF",
        { field("RNR", 'N', 10), field("ANR", 'C', 20), field("BEZ", 'C', 80), field("MENGE", 'N', 12, 3),
            field("BVK", 'N', 12, 2), field("LRAB", 'N', 6, 2), field("MWKZ", 'C', 6),
            field("BGSUM", 'N', 12, 2) },
        { tag("FD2RNR", "STR(RNR,10)"), tag("FD2ANR", "UPPER(ANR)") });
    // Delivery note 31001 goes to customer 103 with no overall discount, and 31002 to customer 104
    // with GRAB 10.
    const struct {
        double lnr;
        const char *kd, *sort;
        double grab;
    } scheine[] = { { 31001, "103", "ÖZDEMIR", 0 }, { 31002, "104", "WEIß", 10 } };
    // Both notes get DRUCK "D", ZAB "14" and an empty BUCHKZ, so both meet the condition of the
    // FD1Off tag on LSDAT1.
    for (const auto& l : scheine) {
        ls1->append();
        ls1->setNumber("RNR", l.lnr);
        ls1->setString("SORTNR", l.kd);
        ls1->setString("SORT", QString::fromUtf8(l.sort));
        ls1->setDate("DAT", QDate(2024, 2, 26));
        ls1->setString("ZAB", "14");
        ls1->setString("ART", "Lieferung");
        ls1->setString("TITEL", "L");
        ls1->setString("DRUCK", "D");
        ls1->setNumber("GRAB", l.grab);
        ls1->post();
    }
    const struct {
        double lnr;
        const char *anr, *bez;
        double menge, bvk, lrab;
    } posten[] = { { 31001, "10001", "Demo-Artikel 10001", 5, 2.50, 0 },
        { 31001, "10002", "Demo-Artikel 10002", 2, 4.00, 5 },
        { 31002, "10002", "Demo-Artikel 10002", 2, 4.00, 0 } };
    for (const auto& p : posten) {
        ls2->append();
        ls2->setNumber("RNR", p.lnr);
        ls2->setString("ANR", p.anr);
        ls2->setString("BEZ", QString::fromUtf8(p.bez));
        ls2->setNumber("MENGE", p.menge);
        ls2->setNumber("BVK", p.bvk);
        ls2->setNumber("LRAB", p.lrab);
        ls2->setString("MWKZ", "2");
        // Line total after the line discount, rounded to cents: 5 · 2.50 · 100 / 100 = 12.50, and
        // 2 · 4.00 · 95 / 100 = 7.60 for the item with LRAB 5.
        ls2->setNumber("BGSUM", std::round(p.menge * p.bvk * (100 - p.lrab)) / 100);
        ls2->post();
    }
}

void eigeneTabellen(const QString& l, const QString& netz, const QString& archiv)
{
    // KVARDAT exists only in the local folder. Its rates MW0 to MW2 (0, 7, 19) with the codes
    // MWKZ0 to MWKZ2 repeat the type 6 rows of VARIABLE.DBF.
    auto kvardat = neu(l, core::kKvardatDatei, core::KvardatFelder());
    kvardat->append();
    kvardat->setString("KASSNR", "1");
    kvardat->setString("FILIALE", "1");
    kvardat->setNumber("BELEGNR", 1);
    kvardat->setNumber("MW0", 0);
    kvardat->setNumber("MW1", 7);
    kvardat->setNumber("MW2", 19);
    kvardat->setString("MWKZ0", "0");
    kvardat->setString("MWKZ1", "1");
    kvardat->setString("MWKZ2", "2");
    kvardat->setString("WKZ1", "EUR");
    kvardat->setString("WAEHRUNG", "EUR");
    kvardat->setString("PLI", "1");
    kvardat->setString("KOZ1", "Demo-Laden Vendaro");
    kvardat->setString("KOZ2", "Marktstraße 1");
    kvardat->setString("KOZ3", "12345 Musterstadt");
    kvardat->setString("FUZ1", "Vielen Dank für Ihren Einkauf!");
    kvardat->setString("BARTEXT", "Bar");
    // (vendaro_demo gives the demo run a shop's tender texts: demo::SetzeLadenTexte.)
    kvardat->setString("SCHECKTEXT", "Scheck");
    kvardat->setString("KARTETEXT", "Karte");
    // The voucher group must match the type 9 row written with kGutscheinGruppe in
    // ordaviaTabellen.
    kvardat->setString("GSCHGRU", kGutscheinGruppe);
    kvardat->setString("GUTTEXT", "Gutschein");
    kvardat->setString("ZARABTEXT", "Rabatt");
    // A serial receipt printer of 40 columns that cuts the paper (scripts/demo gives it a
    // pseudo-terminal as port 1).
    kvardat->setString("DRUCKONCL", "C");
    kvardat->setString("DRUTYP", "6");
    kvardat->setNumber("DRUSPALTEN", 40);
    kvardat->setNumber("DRULFANZ", 4);
    kvardat->setNumber("DRUBLFANZ", 0);
    kvardat->setNumber("COMDRUCKER", 0);
    kvardat->post();

    // The credential table, enciphered, holds the credentials of the local fake of the cloud
    // service that scripts/demo starts (its API key and secret are the fake's defaults).
    auto kvar2 = neu(l, core::kKvar2Datei, core::Kvar2Felder(), {}, vdsys::activeConfig().tablePassword());
    kvar2->append();
    kvar2->setString("CLIENT", "5d1c6a3e-8f2b-4c7a-9e10-3b6f2d8a4c01");
    kvar2->setString("TSE", "9a7e4b12-3c5d-4e6f-8a90-1b2c3d4e5f60");
    kvar2->setString("APIKEY", "test-api-key");
    kvar2->setString("APISECRET", "test-api-secret");
    // The closing counter starts at 1, and V2STDAT and V2STZEIT hold the start date and time.
    kvar2->setNumber("ABSCHLNR", 1);
    kvar2->setDate("V2STDAT", QDate(2024, 1, 2));
    kvar2->setString("V2STZEIT", "08:00:00");
    kvar2->post();

    // Each of the two folders gets its own operator table with the same three operators, one set
    // in the local folder and one in the network folder.
    for (const QString& ordner : { l, netz }) {
        auto kvar = neu(ordner, core::kKvariableDatei, core::KvariableFelder(), core::KvariableTags());
        const char* bediener[][3]
            = { { "1", "Chefin", "1111" }, { "2", "Kasse 1", "2222" }, { "3", "Aushilfe", "3333" } };
        for (auto& b : bediener) {
            kvar->append();
            // TYPE 103 rows hold operators: KZC the PIN, WERT4 the operator number and BEZEICH the
            // name.
            kvar->setNumber("TYPE", 103);
            kvar->setNumber("KZN", 0);
            kvar->setString("KZC", b[2]); // plain: stored as a digest at the first login
            kvar->setString("WERT4", b[0]);
            // Worked example: operator "3" gets 19 spaces followed by five N, so positions 20 to
            // 24 deny rights 20 to 24. The other operators get an empty string and are denied
            // nothing.
            kvar->setString("BEZEICH", b[1]);
            // The helper is denied a few rights (an "N" at position n denies right n).
            kvar->setString("BEZEICH2",
                QLatin1String(b[0]) == QLatin1String("3")
                    ? QString(19, QLatin1Char(' ')) + QStringLiteral("NNNNN")
                    : QString());
            kvar->post();
        }
    }
    // The accounts table is created only in the network folder and gets no rows.
    auto fkonten = neu(netz, core::kFkontenDatei, core::FkontenFelder(), core::FkontenTags());
    (void)fkonten;
    // The archive folder is created before its table is written into it.
    QDir().mkpath(archiv);
    neu(archiv, core::kDsfvAbDatei, core::DsfvAbFelder(), core::DsfvAbTags());
    // With features/network the archive lies below the network folder.
    const QString netzArchiv = netz + QStringLiteral("1/ablage/DSFV_AB/");
    QDir().mkpath(netzArchiv);
    neu(netzArchiv, core::kDsfvAbDatei, core::DsfvAbFelder(), core::DsfvAbTags());

    // Three German–English pairs, found by the upper-cased German text through IDXDE.
    auto mat = neu(l, "MATRANS.DBF", { field("DEUTSCH", 'C', 100), field("ENGLISCH", 'C', 100) },
        { tag("IDXDE", "UPPER(DEUTSCH)") });
    const char* uebersetzt[][2]
        = { { "Hauptmenü", "Main menu" }, { "Beenden", "Quit" }, { "Kasse", "Till" } };
    for (auto& u : uebersetzt) {
        mat->append();
        mat->setString("DEUTSCH", QString::fromUtf8(u[0]));
        mat->setString("ENGLISCH", QString::fromUtf8(u[1]));
        mat->post();
    }
    // BMP.DBF stays without rows; HILFE.DBF gets one entry with code 1 and its text in the memo
    // field HI_TEXT.
    neu(l, "BMP.DBF", core::KatalogFelder("BMP.DBF"), { tag("CODE", "ZCODE") });
    auto hilfe = neu(l, "HILFE.DBF", core::KatalogFelder("HILFE.DBF"),
        { tag("CODE", "STR(CODE,10)"), tag("HILFE", "STR(CODE,10)+VAR") });
    hilfe->append();
    hilfe->setString("HI_NAME", "Kasse");
    hilfe->setNumber("CODE", 1);
    hilfe->setMemoText(
        "HI_TEXT", QString::fromUtf8("Artikelnummer oder Barcode eingeben, Enter bestätigt die Zeile."));
    hilfe->post();
}

// Ordavia's invoice tables (empty), whose structure the cash invoice of the branch variants
// copies into the local folder, and that invoice's template in Ordavia's "daten/reports/" (in
// reports/ of each folder the till takes for Ordavia's: with and without the network).
bool barrechnung(const QString& o, const QStringList& reportOrdner, QString* fehler)
{
    // The invoice header fields; the address blocks are appended below.
    xb::FieldList kopf { field("RNR", 'N', 10), field("TITEL", 'C', 1), field("ART", 'C', 30),
        field("DAT", 'D', 8), field("SORTNR", 'C', 15), field("SORT", 'C', 15), field("KNR", 'N', 10),
        field("ZAB", 'C', 3), field("RAB", 'N', 6, 2), field("VER", 'C', 3), field("GRAB", 'N', 6, 2),
        field("ZUTEXT", 'C', 55), field("ZUNETT", 'N', 4), field("ZUSKOT", 'N', 4),
        field("ZUSKON", 'N', 6, 2), field("ZUST", 'C', 3), field("DRUCK", 'C', 1), field("RECFORM", 'C', 30),
        field("RECKO", 'N', 4), field("ANREDE", 'C', 40), field("BSUMME1", 'N', 12, 2),
        field("BSUMME2", 'N', 12, 2), field("SUMME1", 'N', 12, 2), field("RABGES", 'N', 12, 2),
        field("SUMME2", 'N', 12, 2), field("MWPROZ1", 'N', 6, 2), field("MWBETR1", 'N', 12, 2),
        field("MWPROZ2", 'N', 6, 2), field("MWBETR2", 'N', 12, 2), field("MWPROZ3", 'N', 6, 2),
        field("MWBETR3", 'N', 12, 2), field("SUMME3", 'N', 12, 2) };
    // Appends ADR1 to ADR8, AADR1 to AADR8 and LADR1 to LADR8: 24 character fields of 40 each,
    // e.g. "AADR3". The QByteArray from toLatin1 lives until the end of the statement, which
    // covers the call to field.
    for (const char* p : { "ADR", "AADR", "LADR" })
        for (int i = 1; i <= 8; ++i)
            kopf.push_back(
                field(QStringLiteral("%1%2").arg(QLatin1String(p)).arg(i).toLatin1().constData(), 'C', 40));
    // Both invoice tables are only created. SchreibeDemo calls barrechnung before kopiere, so they
    // also reach the local folder.
    neu(o, "FAKDAT1.DBF", kopf, { tag("FD1RNR", "STR(RNR,10)") });
    neu(o, "FAKDAT2.DBF",
        { field("RNR", 'N', 10), field("GRU", 'C', 4), field("ANR", 'C', 20), field("BEZ", 'C', 80),
            field("MENGE", 'N', 12, 3), field("BVK", 'N', 14, 4), field("VK", 'N', 14, 4),
            field("VK2", 'N', 14, 4), field("BVK2", 'N', 14, 4), field("MWKZ", 'C', 6),
            field("LRAB", 'N', 6, 2), field("RABATT", 'N', 6, 2), field("LAGORT", 'C', 20),
            field("VER", 'C', 3), field("ME", 'C', 5), field("EK", 'N', 12, 4), field("GEWICHT", 'N', 10, 3),
            field("PP", 'N', 6), field("GSUM", 'N', 12, 2), field("BGSUM", 'N', 12, 2),
            field("GEWINN", 'N', 12, 2), field("PROZ", 'N', 10, 2), field("AUSW", 'C', 2),
            field("BRECH", 'C', 1) },
        { tag("FD2RNR", "STR(RNR,10)") });
    // Each report folder is created if needed. An old template is removed first because
    // QFile::copy does not overwrite. On a failed copy, fehler names the target and the loop
    // stops, leaving any folder already handled in place.
    for (const QString& r : reportOrdner) {
        QDir().mkpath(r);
        const QString ziel = r + QStringLiteral("Barverkauf.rtm");
        QFile::remove(ziel);
        if (!QFile::copy(QStringLiteral(":/demo/Barverkauf.rtm"), ziel)) {
            if (fehler)
                *fehler = QStringLiteral("Die Vorlage %1 kann nicht geschrieben werden.").arg(ziel);
            return false;
        }
        // A copy taken from the Qt resource system keeps the resource's read-only permissions, so
        // the owner's write permission is set here explicitly.
        QFile::setPermissions(ziel,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                | QFileDevice::ReadOther);
    }
    return true;
}

// Copies only the files directly in von, not its subfolders, replacing files of the same name.
// Failed copies are not reported. Because subfolders are skipped, barrechnung writes the local
// report folder itself.
void kopiere(const QString& von, const QString& nach)
{
    for (const QString& n : QDir(von).entryList(QDir::Files)) {
        QFile::remove(nach + n);
        QFile::copy(von + n, nach + n);
    }
}

} // namespace

namespace demo {

// The overload without artikelAnzahl passes 0, which leaves only the 432 base articles.
bool SchreibeDemo(const QString& ordner, bool neuAnlegen, QString* fehler)
{
    return SchreibeDemo(ordner, neuAnlegen, 0, fehler);
}

bool SchreibeDemo(const QString& ordner, bool neuAnlegen, int artikelAnzahl, QString* fehler)
{
    // absolutePath has no trailing slash, so one is added; every folder below is built from basis
    // by appending.
    const QString basis = QDir(ordner).absolutePath() + QLatin1Char('/');
    const QString lokal = basis + QStringLiteral("local/");
    // Without neuAnlegen, an existing KVARDAT.DBF counts as a finished installation and the call
    // returns true without writing anything.
    if (!neuAnlegen && QFile::exists(lokal + QStringLiteral("KVARDAT.DBF")))
        return true;
    // Called before the first table is created or opened, as in every entry point of this file.
    core::SetzSortFolge();
    const QString netz = basis + QStringLiteral("netz/");
    gOrdavia = basis + QStringLiteral("ordavia/daten/");
    for (const QString& d : { lokal, netz, gOrdavia })
        QDir().mkpath(d);
    // The order matters. The tables in the gOrdavia folder, including the invoice tables from
    // barrechnung, must exist before kopiere copies them to the local folder, and the till's own
    // tables are then written in the local folder after that copy.
    try {
        ordaviaTabellen(gOrdavia, artikelAnzahl);
        if (!barrechnung(gOrdavia,
                { gOrdavia + QStringLiteral("reports/"), lokal + QStringLiteral("daten/reports/") }, fehler))
            return false;
        // Without the network, the till works on the copies of Ordavia's tables in its folder.
        kopiere(gOrdavia, lokal);
        // Without network mode the archive lies below the local folder.
        eigeneTabellen(lokal, netz, lokal + QStringLiteral("1/ablage/DSFV_AB/"));
        // The templates of receipts printed after payment (printer mode "L") and of the
        // financial report and the sell-off list on A4.
        for (const char* vorlage :
            { "Kassenbon.rtm", "BonStorno.rtm", "Finanzbericht.rtm", "Abverkaufsliste.rtm" }) {
            // The receipt and report templates go directly into the local folder, with the same
            // remove, copy and permission steps as in barrechnung.
            const QString ziel = lokal + QLatin1String(vorlage);
            QFile::remove(ziel);
            if (!QFile::copy(QStringLiteral(":/demo/") + QLatin1String(vorlage), ziel)) {
                if (fehler)
                    *fehler = QStringLiteral("Die Vorlage %1 kann nicht geschrieben werden.").arg(ziel);
                return false;
            }
            QFile::setPermissions(ziel,
                QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                    | QFileDevice::ReadOther);
        }
    } catch (const xb::XBaseError& e) {
        // Any xb::XBaseError ends the writing and its message goes to fehler. Files written up to
        // that point remain.
        if (fehler)
            *fehler = e.message();
        return false;
    }
    return true;
}

// Sets SCHECKTEXT in the first KVARDAT record to "EC". An empty table is left unchanged and the
// call still returns true. Here the error text comes from what(), the other functions use
// message().
bool SetzeLadenTexte(const QString& ordner, QString* fehler)
{
    core::SetzSortFolge();
    try {
        const QString l = QDir(ordner).absolutePath() + QStringLiteral("/local/");
        Table kv;
        kv.setDatabaseName(l);
        kv.setTableName(QString::fromLatin1(core::kKvardatDatei));
        kv.open();
        kv.first();
        if (!kv.isEmpty()) {
            kv.edit();
            kv.setString("SCHECKTEXT", "EC");
            kv.post();
        }
        kv.close();
        return true;
    } catch (const xb::XBaseError& e) {
        if (fehler)
            *fehler = QString::fromUtf8(e.what());
        return false;
    }
}

// Writes the printer port into the first KVARDAT record, which the demo creates with COMDRUCKER 0.
// An empty table gives false with a message and no change.
bool SetzeDruckerPort(const QString& ordner, int port, QString* fehler)
{
    core::SetzSortFolge();
    try {
        xb::Table t;
        t.setDatabaseName(QDir(ordner).absolutePath() + QStringLiteral("/local/"));
        t.setTableName(core::kKvardatDatei);
        t.open();
        t.first();
        if (t.isEmpty()) {
            if (fehler)
                *fehler = QStringLiteral("KVARDAT enthält keinen Satz.");
            return false;
        }
        t.edit();
        t.setNumber("COMDRUCKER", port);
        t.post();
        t.close();
    } catch (const xb::XBaseError& e) {
        if (fehler)
            *fehler = e.message();
        return false;
    }
    return true;
}

// Builds a second till in local2 from a copy of the first till's local folder. An existing
// local2/KVARDAT.DBF counts as done and the call returns true.
bool SchreibeZweiteKasse(const QString& ordner, QString* fehler)
{
    const QString basis = QDir(ordner).absolutePath() + QLatin1Char('/');
    const QString lokal = basis + QStringLiteral("local/");
    const QString lokal2 = basis + QStringLiteral("local2/");
    if (QFile::exists(lokal2 + QStringLiteral("KVARDAT.DBF")))
        return true;
    core::SetzSortFolge();
    QDir().mkpath(lokal2);
    // The copy includes KVARDAT and the credential table. Both are changed below after the first
    // till's run files are removed.
    kopiere(lokal, lokal2);
    // What belongs to the first till's running program stays its own.
    for (const char* n :
        { ".tellarix.lock", "ini.ecp", "buchung.lauf", "abschluss.lauf", "Kasse.dbf", "ZAHLUNG.DBF" })
        QFile::remove(lokal2 + QLatin1String(n));
    try {
        xb::Table kv;
        kv.setDatabaseName(lokal2);
        kv.setTableName(core::kKvardatDatei);
        kv.open();
        kv.first();
        kv.edit();
        // Till number 2 in the copied settings; everything else stays as the first till had it.
        kv.setString("KASSNR", "2");
        kv.post();
        kv.close();
        // A TSE client of its own at the fake service.
        xb::Table kv2;
        kv2.setDatabaseName(lokal2);
        kv2.setTableName(core::kKvar2Datei);
        // The same table password as at creation in eigeneTabellen; without it the copied
        // credential table is opened without its password.
        kv2.setPassword(vdsys::activeConfig().tablePassword());
        kv2.open();
        kv2.first();
        kv2.edit();
        // A CLIENT value different from the one written for the first till.
        kv2.setString("CLIENT", "5d1c6a3e-8f2b-4c7a-9e10-3b6f2d8a4c02");
        kv2.post();
        kv2.close();
    } catch (const xb::XBaseError& e) {
        if (fehler)
            *fehler = e.message();
        return false;
    }
    return true;
}

} // namespace demo
