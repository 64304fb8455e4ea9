// The closing texts of a day built in memory, against texts written by hand.

#include "closing/abschluss/abschluss_text.h"
#include "fiscal/dsf_pruefung.h"
#include "support/temp_dir.h"
#include "system/message_service.h"

#include <gtest/gtest.h>

namespace {

using namespace closing;

// Builds a journal line whose amount is quantity × price in whole cents, for example 2 × 5.95 →
// 1190. Every line gets operator "1", and the type defaults to "Bon".
TagZeile Zeile(std::int64_t beleg, const QString& gru, const QString& isbn, const QString& bez, double menge,
    double vk, double satz, const QString& art = "Bon")
{
    TagZeile z;
    z.belegNr = beleg;
    z.art = art;
    z.gru = gru;
    z.isbn = isbn;
    z.bez = bez;
    z.menge = menge;
    z.vk = vk;
    z.mwstsatz = satz;
    z.persnr = "1";
    z.betrag = std::llround(menge * vk * 100);
    return z;
}

// Builds an AbschlussTag in memory. zeilenVon and geldVon map each receipt number to the positions
// of its rows in zeilen and geld.
struct TagBau {
    AbschlussTag tag;
    // Only FINISHED rows get a TSE transaction id, "AAAA-n". Start and end times are 10 s apart
    // per receipt and 5 s long: for n = 3 they are 1709629030 and 1709629035.
    void prot(std::int64_t n, const QString& typ = "FINISHED", const QString& daten = {})
    {
        TagProt p;
        p.belegNr = n;
        p.proctype = typ;
        p.procdata = daten;
        p.tsetrid = typ == "FINISHED" ? QString("AAAA-%1").arg(n) : QString();
        p.stzeit = QString::number(1709629000 + n * 10);
        p.endzeit = QString::number(1709629005 + n * 10);
        p.datum = QDate(2024, 3, 5);
        p.zeit = "09:10:00";
        tag.prot.push_back(p);
    }
    void zeile(const TagZeile& z)
    {
        // The position is taken before the push, so it is the index the new row is about to
        // occupy.
        tag.zeilenVon[z.belegNr].push_back(int(tag.zeilen.size()));
        tag.zeilen.push_back(z);
    }
    void geld(std::int64_t n, const QString& art, const QString& kennz, Cent c, const QString& grund = {})
    {
        TagGeld g;
        g.belegNr = n;
        g.art = art;
        g.kennz = kennz;
        g.betrag = c;
        g.grund = grund;
        g.persnr = "1";
        tag.geldVon[n].push_back(int(tag.geld.size()));
        tag.geld.push_back(g);
        // Only Bar, Karte and Scheck move the closing balances. A Gutschein payment changes none
        // of them.
        if (kennz == "Bar")
            tag.sbBar += c;
        else if (kennz == "Karte")
            tag.sbKredit += c;
        else if (kennz == "Scheck")
            tag.sbScheck += c;
    }
};

// Sales at 19 % and 7 %, a voucher sold and one redeemed, a discount, a return, a payout, a
// deposit, a booked difference and a receipt whose signing failed.
TagBau Tag()
{
    TagBau b;
    b.tag.gschgru = "GS";
    // The opening and closing cash both start at 100.00. Each Bar record then adds to the closing
    // value only.
    b.tag.abBar = b.tag.sbBar = 10000;
    b.prot(1);
    b.zeile(Zeile(1, "HW", "4711", "Hose", 2, 5.95, 19));
    b.zeile(Zeile(1, "LM", "0815", "Brot", 1, 2.14, 7));
    // The goods are 11.90 + 2.14 = 14.04, and paying 20.00 less 5.96 change gives the same 14.04
    // in cash.
    b.geld(1, "Einnahme", "Bar", 2000);
    b.geld(1, "Rueckgeld", "Bar", -596);
    b.prot(2);
    b.zeile(Zeile(2, "GS", "GS", "Gutschein", 1, 20, 0));
    b.geld(2, "Einnahme", "Karte", 2000);
    b.prot(3);
    b.zeile(Zeile(3, "HW", "4711", "Hose", 1, 10, 19));
    b.zeile(Zeile(3, "*M*", "** Wertminderung **", "Rabatt 10%", 1, -1, 19));
    // The receipt is 10.00 less the 1.00 discount, which leaves 9.00 at 19 %. The -5.00 voucher
    // redemption makes 4.00, paid in cash beside 5.00 by voucher.
    b.zeile(Zeile(3, "GS", "GS", "Gutschein", 1, -5, 0));
    b.geld(3, "Einnahme", "Bar", 400);
    b.geld(3, "Einnahme", "Gutschein", 500);
    b.prot(4);
    b.zeile(Zeile(4, "HW", "4711", "Hose \"Retoure\"", -1, 5.95, 19));
    b.geld(4, "Rueckgeld", "Bar", -595);
    b.prot(5);
    b.geld(5, "Barausgabe", "Bar", -2000, "Porto");
    b.prot(6);
    b.geld(6, "Einlage", "Bar", 5000);
    b.prot(7);
    b.geld(7, "Differenz", "Bar", -50);
    // Only the first line of this text should reach error_message, without its "Fehler:" label.
    b.prot(8, "ERROR", "Fehler: Anmeldung an die TSE fehlgeschlagen.\r\n{\"state\": \"FINISHED\"}");
    b.zeile(Zeile(8, "HW", "0001", "Socken", 1, 3, 19));
    b.geld(8, "Einnahme", "Bar", 300);
    return b;
}

// The TSE period starts well before the day, so no transaction of Tag() is marked as V1.
const AbschlussKontext kKontext { "client-1", QDate(2024, 1, 1), "00:00:00" };

// Returns the n-th transaction (counting from 1) by finding the n-th head. It cuts just before the
// ", " that precedes the next head, and the last transaction runs to the end of the text.
QString Transaktion(const QString& alle, int n)
{
    const QString anfang = QString("{\"head\":{\"type\": ");
    int pos = -1;
    for (int i = 0; i < n; ++i)
        pos = alle.indexOf(anfang, pos + 1);
    const int ende = alle.indexOf(", " + anfang, pos);
    return alle.mid(pos, ende < 0 ? -1 : ende - pos);
}

// The expected head uses the receipt number both as number and as transaction_export_id. Its
// timestamps are those written by TagBau::prot, and it shows the walk-in buyer and operator "1".
QString Kopf(int n, const QString& typ, const QString& tx)
{
    return QString(
        "{\"head\":{\"type\": \"%1\",\"storno\": false,\"number\": %2,\"timestamp_start\": %3,"
        "\"timestamp_end\": %4,\"user\":{\"user_export_id\": \"1\"},\"buyer\":{\"name\": \"Laufkunde\","
        "\"buyer_export_id\": \"LK\",\"type\": \"Kunde\"},\"tx_id\": \"%5\",\"transaction_export_id\": "
        "\"%2\","
        "\"closing_client_id\": \"client-1\"},")
        .arg(typ)
        .arg(n)
        .arg(1709629000 + n * 10)
        .arg(1709629005 + n * 10)
        .arg(tx);
}

TEST(AbschlussTexte, KassenberichtUndZahlung)
{
    const AbschlussTexte t = BaueAbschlussTexte(Tag().tag, kKontext);
    EXPECT_EQ(t.cFirstTrans, "1");
    EXPECT_EQ(t.cLastTrans, "8");
    EXPECT_EQ(t.transaktionen, 8);
    const QString v = "{\"vat_definition_export_id\": %1,\"incl_vat\": %2,\"excl_vat\": %3,\"vat\": %4}";
    // Umsatz at 19 % is 11.90 + 10.00 − 5.95 + 3.00 = 18.95, which splits into 15.92 net. The
    // Einlage of 50.00 appears as Geldtransit and the Barausgabe as Auszahlung −20.00.
    const QString bc = QString("{\"type\": \"Anfangsbestand\",\"amounts_per_vat_id\":[")
        + v.arg(5).arg("100.00", "100.00", "0.00") + "]},{\"type\": \"Umsatz\",\"amounts_per_vat_id\":["
        + v.arg(1).arg("18.95", "15.92", "3.03") + "," + v.arg(2).arg("2.14", "2.00", "0.14")
        + "]},{\"type\": \"Forderungsaufloesung\",\"amounts_per_vat_id\":[]},"
        + "{\"type\": \"Rabatt\",\"amounts_per_vat_id\":[" + v.arg(1).arg("-1.00", "-0.84", "-0.16") + "]},"
        + "{\"type\": \"MehrzweckgutscheinKauf\",\"amounts_per_vat_id\":["
        + v.arg(6).arg("20.00", "20.00", "0.00") + "]},"
        + "{\"type\": \"MehrzweckgutscheinEinloesung\",\"amounts_per_vat_id\":["
        + v.arg(6).arg("-5.00", "-5.00", "0.00")
        + "]},{\"type\": \"DifferenzSollIst\",\"amounts_per_vat_id\":["
        + v.arg(5).arg("-0.50", "-0.50", "0.00") + "]},"
        + "{\"type\": \"Einzahlung\",\"amounts_per_vat_id\":[" + v.arg(5).arg("0.00", "0.00", "0.00") + "]},"
        + "{\"type\": \"Geldtransit\",\"amounts_per_vat_id\":[" + v.arg(5).arg("50.00", "50.00", "0.00")
        + "]}," + "{\"type\": \"Auszahlung\",\"amounts_per_vat_id\":["
        + v.arg(5).arg("-20.00", "-20.00", "0.00") + "]}";
    EXPECT_EQ(t.cBC.toStdString(), bc.toStdString());
    // Cash is 14.04 + 4.00 − 5.95 − 20.00 + 50.00 − 0.50 + 3.00 = 44.59, plus 20.00 by card. The
    // 5.00 voucher payment is in no payment type.
    const QString pay
        = "\"full_amount\": 64.59,\"cash_amount\": 44.59,\"cash_amounts_by_currency\":[{\"currency_code\": "
          "\"EUR\",\"amount\": 44.59}],\"payment_types\":[{\"type\": \"Bar\",\"currency_code\": \"EUR\","
          "\"amount\": 44.59},{\"type\": \"Kreditkarte\",\"currency_code\": \"EUR\",\"amount\": 20.00}]";
    EXPECT_EQ(t.cPay.toStdString(), pay.toStdString());
}

TEST(AbschlussTexte, BelegMitRabattUndGutscheinEinloesung)
{
    const AbschlussTexte t = BaueAbschlussTexte(Tag().tag, kKontext);
    // The TSE id AAAA-3 shows up lower-cased in both tx_id and tss_tx_id. Line base amounts carry
    // five decimals, for example 10 / 1.19 = 8.40336.
    const QString erwartet = Kopf(3, "Beleg", "aaaa-3")
        + "\"data\":{\"full_amount_incl_vat\": 4.00,\"payment_types\":[{\"type\": \"Bar\",\"currency_code\": "
          "\"EUR\","
          "\"amount\": 4.00},{\"type\": \"Unbar\",\"currency_code\": \"EUR\",\"amount\": 0.00}],"
          "\"amounts_per_vat_id\":[{\"vat_definition_export_id\": 1,\"incl_vat\": 9.00,\"excl_vat\": "
          "7.56,\"vat\": 1.44},"
          "{\"vat_definition_export_id\": 6,\"incl_vat\": -5.00,\"excl_vat\": -5.00,\"vat\": "
          "0.00}],\"lines\":["
          "{\"business_case\":{\"type\": \"Umsatz\",\"amounts_per_vat_id\":[{\"vat_definition_export_id\": 1,"
          "\"incl_vat\": 10.00,\"excl_vat\": 8.40,\"vat\": 1.60}]},\"lineitem_export_id\": \"1\",\"storno\": "
          "false,"
          "\"text\": \"Hose\",\"item\":{\"number\": \"4711\",\"quantity\": 1.00000,\"price_per_unit\": 10.00,"
          "\"quantity_factor\": 1.000,\"base_amounts_per_vat_id\":[{\"vat_definition_export_id\": 1,"
          "\"incl_vat\": 10.00000,\"excl_vat\": 8.40336,\"vat\": 1.59664}]}},"
          "{\"business_case\":{\"type\": \"Rabatt\",\"amounts_per_vat_id\":[{\"vat_definition_export_id\": 1,"
          "\"incl_vat\": -1.00,\"excl_vat\": -0.84,\"vat\": -0.16}]},\"lineitem_export_id\": "
          "\"2\",\"storno\": false,"
          "\"text\": \"Rabatt 10%\",\"item\":{\"number\": \"** Wertminderung **\",\"quantity\": 1.00000,"
          "\"price_per_unit\": -1.00,\"quantity_factor\": 1.000,\"base_amounts_per_vat_id\":[{"
          "\"vat_definition_export_id\": 1,\"incl_vat\": -1.00000,\"excl_vat\": -0.84034,\"vat\": "
          "-0.15966}]}},"
          "{\"business_case\":{\"type\": \"MehrzweckgutscheinEinloesung\",\"amounts_per_vat_id\":[{"
          "\"vat_definition_export_id\": 6,\"incl_vat\": -5.00,\"excl_vat\": -5.00,\"vat\": 0.00}]},"
          "\"lineitem_export_id\": \"3\",\"storno\": false,\"text\": \"Gutschein\",\"item\":{\"number\": "
          "\"GS\","
          "\"quantity\": 1.00000,\"price_per_unit\": -5.00,\"quantity_factor\": "
          "1.000,\"base_amounts_per_vat_id\":[{"
          "\"vat_definition_export_id\": 6,\"incl_vat\": -5.00000,\"excl_vat\": -5.00000,\"vat\": "
          "0.00000}]}}]},"
          "\"security\":{\"tss_tx_id\": \"aaaa-3\"}}";
    EXPECT_EQ(Transaktion(t.cTrans, 3).toStdString(), erwartet.toStdString());
}

TEST(AbschlussTexte, BarausgabeAlsGeldbewegung)
{
    const AbschlussTexte t = BaueAbschlussTexte(Tag().tag, kKontext);
    const QString e5
        = "{\"vat_definition_export_id\": 5,\"incl_vat\": -20.00,\"excl_vat\": -20.00,\"vat\": 0.00}";
    // A payout becomes an AVSonstige transaction with item number SYSTEM. Its text joins the type
    // and the reason, and its quantity has two decimals, not five.
    const QString erwartet = Kopf(5, "AVSonstige", "aaaa-5")
        + "\"data\":{\"full_amount_incl_vat\": -20.00,\"payment_types\":[{\"type\": "
          "\"Bar\",\"currency_code\": \"EUR\","
          "\"amount\": -20.00}],\"amounts_per_vat_id\":["
        + e5 + "],\"lines\":[{\"business_case\":{\"type\": \"Auszahlung\",\"amounts_per_vat_id\":[" + e5
        + "]},\"lineitem_export_id\": \"1\",\"storno\": false,\"text\": \"Barausgabe "
          "Porto\",\"item\":{\"number\": "
          "\"SYSTEM\",\"quantity\": 1.00,\"price_per_unit\": -20.00,\"base_amounts_per_vat_id\":["
        + e5 + "]}}]},\"security\":{\"tss_tx_id\": \"aaaa-5\"}}";
    EXPECT_EQ(Transaktion(t.cTrans, 5).toStdString(), erwartet.toStdString());
}

TEST(AbschlussTexte, FehlgeschlagenesSignierenMitFehlertext)
{
    const AbschlussTexte t = BaueAbschlussTexte(Tag().tag, kKontext);
    const QString t8 = Transaktion(t.cTrans, 8);
    // The failed receipt carries its error text and, having no TSE id, no tss_tx_id.
    EXPECT_TRUE(t8.endsWith("\"security\":{\"error_message\": \"Anmeldung an die TSE fehlgeschlagen.\"}}"))
        << t8.toStdString();
    EXPECT_FALSE(t8.contains("tss_tx_id"));
}

// The error text of a transaction that was not finished: its protocol text's first line
// without quotes and without a leading "Fehler:" label, at most 200 characters.
struct FehlerFall {
    const char* name;
    QString procdata;
    QString text;
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const FehlerFall& f, std::ostream* os)
{
    *os << f.name;
}

class Fehlertext : public ::testing::TestWithParam<FehlerFall> { };

TEST_P(Fehlertext, KommtGanzUndHoechstens200ZeichenLang)
{
    TagBau b = Tag();
    // The last protocol row of Tag() is receipt 8, the failed one, so only its text changes.
    b.tag.prot.back().procdata = GetParam().procdata;
    const QString t8 = Transaktion(BaueAbschlussTexte(b.tag, kKontext).cTrans, 8);
    EXPECT_TRUE(t8.endsWith("\"security\":{\"error_message\": \"" + GetParam().text + "\"}}"))
        << t8.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Faelle, Fehlertext,
    ::testing::Values(FehlerFall { "MitMarke", "Fehler: Anmeldung an die TSE fehlgeschlagen.\r\n{}",
                          "Anmeldung an die TSE fehlgeschlagen." },
        FehlerFall { "HttpStatusBleibtGanz",
            "HTTP 500 Internal Server Error: {\"code\":\"E_X\"}\r\n{\"state\": \"ACTIVE\"}",
            "HTTP 500 Internal Server Error: {code:E_X}" },
        FehlerFall { "Unbekannt", "Unbekannter Fehler", "Unbekannter Fehler" },
        FehlerFall { "Leer", "", "Unbekannter Fehler" }, FehlerFall { "NurDieMarke", "Fehler:", "Fehler:" },
        FehlerFall { "Ueber200Zeichen", QString(300, QLatin1Char('x')), QString(200, QLatin1Char('x')) }),
    [](const ::testing::TestParamInfo<FehlerFall>& i) { return std::string(i.param.name); });

// A receipt none of whose records names an operator goes out under "SYSTEM"; a record without
// one does not take the operator of the others away.
TEST(AbschlussTexte, BelegOhneBedienerHatDenBenutzerSystem)
{
    TagBau b = Tag();
    // All records of receipt 1 lose their operator, so it goes out as SYSTEM. Receipt 3 loses it
    // on only one money record and keeps "1".
    for (int i : b.tag.zeilenVon[1])
        b.tag.zeilen[std::size_t(i)].persnr.clear();
    for (int i : b.tag.geldVon[1])
        b.tag.geld[std::size_t(i)].persnr.clear();
    b.tag.geld[std::size_t(b.tag.geldVon[3].back())].persnr.clear();
    const QString t = BaueAbschlussTexte(b.tag, kKontext).cTrans;
    EXPECT_TRUE(Transaktion(t, 1).contains("\"user\":{\"user_export_id\": \"SYSTEM\"}"))
        << Transaktion(t, 1).toStdString();
    EXPECT_TRUE(Transaktion(t, 3).contains("\"user\":{\"user_export_id\": \"1\"}"))
        << Transaktion(t, 3).toStdString();
}

TEST(AbschlussTexte, AnfuehrungszeichenEntferntUndMengeMitNachkomma)
{
    TagBau b = Tag();
    // Quantity −1.25 at 5.95 is −7.4375, stored as −744 cents. The quantity shows with five
    // decimals.
    b.tag.zeilen[b.tag.zeilenVon[4][0]].menge = -1.25;
    b.tag.zeilen[b.tag.zeilenVon[4][0]].betrag = -744;
    const QString t4 = Transaktion(BaueAbschlussTexte(b.tag, kKontext).cTrans, 4);
    EXPECT_TRUE(t4.contains("\"text\": \"Hose Retoure\"")) << t4.toStdString();
    EXPECT_TRUE(t4.contains("\"quantity\": -1.25000")) << t4.toStdString();
}

TEST(AbschlussTexte, DerTagBestehtDiePruefung)
{
    vdtest::TempDir dir;
    vdsys::ScriptedMessageService boxen;
    // While aktiv is in scope, message boxes go to the scripted double instead of the screen.
    vdsys::ScopedMessageService aktiv { boxen };
    const AbschlussTexte t = BaueAbschlussTexte(Tag().tag, kKontext);
    QString meldungen;
    EXPECT_TRUE(
        fiscal::CPClosingOK(t.cFirstTrans, t.cLastTrans, t.cBC, t.cPay, t.cTrans, dir.path(), &meldungen))
        << meldungen.toStdString();
}

TEST(AbschlussTexte, BelegOhneJournalsaetzeIstKeineTransaktion)
{
    TagBau b = Tag();
    // Receipt 9 has a protocol row but no lines or money records. It yields one error, adds no
    // transaction and leaves the count at 8.
    b.prot(9);
    const AbschlussTexte t = BaueAbschlussTexte(b.tag, kKontext);
    EXPECT_EQ(t.fehler, QStringList { "Bonnummer 9 kein gültiger Belegtyp. Bitte Hotline anrufen!" });
    EXPECT_EQ(t.transaktionen, 8);
    EXPECT_FALSE(t.cTrans.contains("\"number\": 9,"));
}

TEST(AbschlussTexte, MehrereGeschaeftsfaelleEinerGeldbewegung)
{
    TagBau b;
    b.prot(1);
    // One receipt moves 10.00 from card to cash. The card side becomes an Auszahlung and the cash
    // side a Geldtransit, as line item 2.
    b.geld(1, "Umbuchung", "Karte", -1000);
    b.geld(1, "Umbuchung", "Bar", 1000);
    const QString t = BaueAbschlussTexte(b.tag, kKontext).cTrans;
    EXPECT_TRUE(t.contains("{\"business_case\":{\"type\": \"Auszahlung\"")) << t.toStdString();
    EXPECT_TRUE(t.contains("\"lineitem_export_id\": \"2\",\"storno\": false,\"text\": \"Umbuchung\""))
        << t.toStdString();
    EXPECT_TRUE(t.contains("{\"business_case\":{\"type\": \"Geldtransit\"")) << t.toStdString();
}

TEST(AbschlussTexte, OhneDifferenzKeinDifferenzfallUndNurBarNull)
{
    TagBau b;
    // With the opening and closing cash equal there is no difference case. Einzahlung is still
    // listed, and payment types hold only Bar 0.00.
    b.tag.abBar = b.tag.sbBar = 5000;
    const AbschlussTexte t = BaueAbschlussTexte(b.tag, kKontext);
    EXPECT_FALSE(t.cBC.contains("DifferenzSollIst"));
    EXPECT_TRUE(t.cBC.contains("Einzahlung"));
    EXPECT_TRUE(t.cPay.endsWith(
        "\"payment_types\":[{\"type\": \"Bar\",\"currency_code\": \"EUR\",\"amount\": 0.00}]"));
}

TEST(AbschlussTexte, VorDerTsePeriodeV1Transaction)
{
    TagBau b = Tag();
    // The period starts the day after the receipts, so the first transaction is marked as V1.
    const AbschlussTexte t = BaueAbschlussTexte(b.tag, { "client-1", QDate(2024, 3, 6), "00:00:00" });
    EXPECT_TRUE(Transaktion(t.cTrans, 1).endsWith("\"security\":{\"error_message\": \"V1 Transaction\"}}"));
}

// The protocol row's time in either form the journal holds ("hh:mm" or "hh:mm:ss") against the
// start of the TSE period, and as the time stamp of a row without stored seconds.
TEST(AbschlussTexte, DieZeitDesProtokollsInBeidenFormen)
{
    const struct {
        const char* zeit;
        const char* periode;
        bool v1;
        qint64 sekunden; // of 05.03.2024 00:00 as if UTC
    } faelle[] = {
        { "09:10", "09:10:00", false, 9 * 3600 + 600 },
        { "09:10", "09:10:30", true, 9 * 3600 + 600 },
        { "09:10:45", "09:10:30", false, 9 * 3600 + 645 },
        { "09:10   ", "09:11", true, 9 * 3600 + 600 },
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(std::string(f.zeit) + " / " + f.periode);
        TagBau b;
        b.prot(1);
        b.tag.prot[0].zeit = f.zeit;
        b.tag.prot[0].stzeit.clear();
        b.geld(1, "Barausgabe", "Bar", -100, "Porto");
        const QString t
            = Transaktion(BaueAbschlussTexte(b.tag, { "client-1", QDate(2024, 3, 5), f.periode }).cTrans, 1);
        EXPECT_EQ(t.endsWith("\"security\":{\"error_message\": \"V1 Transaction\"}}"), f.v1)
            << t.toStdString();
        // 1709596800 is 05.03.2024 00:00 UTC, so "09:10" gives 1709596800 + 33000 = 1709629800.
        EXPECT_TRUE(t.contains(QString("\"timestamp_start\": %1,").arg(1709596800 + f.sekunden)))
            << t.toStdString();
    }
}

TEST(AbschlussTexte, Satz99BeendetDieUStListeNicht)
{
    TagBau b;
    b.prot(1);
    // A zero-rate line of an invoice paid at the till goes under VAT id 5. The 19 % line after it
    // still gets its entry at id 1.
    b.zeile(Zeile(1, "", "R1", "Rechnung 12", 1, 50, 0, "Rechbez"));
    b.zeile(Zeile(1, "HW", "4711", "Hose", 1, 10, 19, "Rechbez"));
    b.geld(1, "Einnahme", "Bar", 6000);
    const QString t = BaueAbschlussTexte(b.tag, kKontext).cTrans;
    // Both lines of the invoice paid at the till count without VAT; a 99 slot ends nothing.
    EXPECT_TRUE(t.contains(
        "\"amounts_per_vat_id\":[{\"vat_definition_export_id\": 5,\"incl_vat\": 50.00,\"excl_vat\": "
        "50.00,\"vat\": 0.00},{\"vat_definition_export_id\": 1,\"incl_vat\": 10.00,"))
        << t.toStdString();
}

TEST(AbschlussTexte, SechsterSatzZaehltInKeinenUStEintrag)
{
    TagBau b;
    b.prot(1);
    // Six lines at six different rates give five VAT entries, none with id 3, while all six still
    // appear as lines.
    const double saetze[] = { 19, 7, 0, 16, 5, 10.7 };
    for (double s : saetze)
        b.zeile(Zeile(1, "HW", "1", "Ware", 1, 1, s));
    b.geld(1, "Einnahme", "Bar", 600);
    const QString t = BaueAbschlussTexte(b.tag, kKontext).cTrans;
    const int vat = t.indexOf("\"amounts_per_vat_id\":[{\"vat_definition_export_id\"");
    const QString liste = t.mid(vat, t.indexOf("],\"lines\"", vat) - vat);
    EXPECT_EQ(liste.count("vat_definition_export_id"), 5) << liste.toStdString();
    EXPECT_FALSE(liste.contains("\"vat_definition_export_id\": 3,"));
    EXPECT_EQ(t.count("\"lineitem_export_id\": "), 6); // listed as a line all the same
}

} // namespace
