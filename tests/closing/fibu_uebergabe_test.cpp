// The transfer of a day to accounting: the booking records derived from a journal written by
// the test (every figure computed by hand), the cash book written and recalculated, Ordavia's
// accounting file, and the guarantees: a record is transferred once, also when a transfer is
// repeated or cut off at any point.
#include "gebuchter_tag.h"
#include "support/buchung_fixture.h"

#include "closing/fibu/fibu_uebergabe.h"
#include "core/kb_struktur.h"
#include "core/kb_tabellen.h"
#include "till/kas_umfeld.h"
#include "xbase/file_io.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

#include <stdexcept>

namespace {

using buchtest::BuchungsUmgebung;

// Thrown by the test hook to stand for the program ending in the middle of a transfer.
struct Abbruch : std::runtime_error {
    Abbruch()
        : std::runtime_error("Abbruch")
    {
    }
};

struct Fibu : BuchungsUmgebung {
    QString fibu = dir.path() + "/fibu/";
    const QString& netz = inst.netz;
    // The program's tables and state, which are the fixture's (also after Neustart()).
    closing::FibuUmfeld u { till::ProgrammUmfeld(), {}, {}, {} };

    Fibu()
        : BuchungsUmgebung(true)
    {
        QDir().mkpath(fibu);
        Einstellung([this](xb::Table& t) {
            t.setString("FIBUPFAD", fibu);
            t.setNumber("KASKONTO", 1000);
            t.setString("FILIALE", "F1");
        });
        Konten();
        Erloesgruppen();
        Kunden();
        Kassenbuch();
    }

    QStringList Meldungen() const
    {
        QStringList out;
        for (const auto& b : boxen.shown())
            out << b.caption + ": " + b.text;
        return out;
    }

    void Einstellung(const std::function<void(xb::Table&)>& fn)
    {
        xb::Table& t = dm->tabVardat;
        t.first();
        t.edit();
        fn(t);
        t.post();
    }

    // FKONTEN in the network folder: payout reasons, discount, difference, money kinds.
    void Konten(bool mitDifferenz = true)
    {
        xb::Table& k = dm->FKontTable;
        k.close();
        const QString datei = netz + "FKONTEN.DBF";
        for (const char* e : { "FKONTEN.DBF", "FKONTEN.nsx", "FKONTEN.NSX" })
            QFile::remove(netz + e);
        xb::Table::createTable(datei, core::FkontenFelder(), core::FkontenTags());
        xb::Table t;
        t.setDatabaseName(netz);
        t.setTableName("FKONTEN.DBF");
        t.setTagDefs(core::FkontenTags());
        t.open();
        struct Z {
            const char *otext, *text;
            double konto;
            const char* skz;
        };
        std::vector<Z> zeilen { { "PORTO", "Porto", 4910, "" }, { "BARAUSGABE", "Sonstiges", 4900, "" },
            { "Rabatt", "Rabatte", 4730, "03" }, { "Bar", "Geldtransit", 1360, "" },
            { "EC", "EC-Karten", 1361, "" } };
        if (mitDifferenz)
            zeilen.push_back({ "KASSENDIFFERENZ", "Kassendifferenz ", 2400, "" });
        for (const Z& z : zeilen) {
            t.append();
            t.setString("OTEXT", z.otext);
            t.setString("TEXT", z.text);
            t.setNumber("KONTO", z.konto);
            t.setString("SKZRHV", z.skz);
            t.post();
        }
        t.close();
    }

    // The demo's revenue groups ("0", "1" 7 %, "2" 19 %) with their accounts and tax keys.
    void Erloesgruppen()
    {
        xb::Table& v = dm->VariTable;
        for (v.first(); !v.eof(); v.next())
            if (int(v.asNumber("TYPE")) == 6) {
                const QString kz = v.asString("KZC").trimmed();
                v.edit();
                v.setNumber("WERT2", kz == "0" ? 8100 : kz == "1" ? 8300 : 8400);
                v.setString("WERT4", kz == "0" ? "01" : kz == "1" ? "02" : "03");
                v.post();
            }
    }

    // Ordavia's customers (the demo's fields, which the installation's copy leaves out) with an
    // account (FIBUNR, which the demo's table lacks) for K100.
    void Kunden()
    {
        dm->KundSuch.close();
        dm->KundTable.close();
        const QString o = inst.ordavia + "daten/";
        xb::FieldList felder;
        {
            xb::Table alt;
            alt.setDatabaseName(buchtest::Vorlage() + "/ordavia/daten/");
            alt.setTableName("KUNDEN.DBF");
            alt.open();
            felder = alt.fields();
            alt.close();
        }
        felder.push_back(xb::field("FIBUNR", 'N', 10));
        for (const char* e : { "KUNDEN.DBF", "KUNDEN.nsx", "KUNDEN.NSX" })
            QFile::remove(o + e);
        xb::Table::createTable(o + "KUNDEN.DBF", felder, {});
        xb::Table k;
        k.setDatabaseName(o);
        k.setTableName("KUNDEN.DBF");
        k.open();
        k.append();
        k.setString("SORTNR", "K100");
        k.setString("NAME1", "Müller");
        k.setNumber("FIBUNR", 10100);
        k.post();
        k.close();
    }

    // The accounting product's cash book of 2024 with its settings: cash account 1000,
    // numbered receipts from 41 on, an opening balance of 100, VAT codes 02 (7 %) and 03 (19 %),
    // 05 input VAT (19 %).
    void Kassenbuch(bool belegNummern = true)
    {
        xb::Table::createTable(fibu + "kb2024.dbf",
            { xb::field("soll", 'N', 10), xb::field("haben", 'N', 10), xb::field("opnummer", 'C', 10),
                xb::field("text", 'C', 30), xb::field("betrag", 'N', 12, 2), xb::field("dat", 'D', 8),
                xb::field("mwkz", 'C', 2), xb::field("best", 'N', 12, 2), xb::field("beleg", 'C', 10),
                xb::field("vbetrag", 'N', 12, 2), xb::field("mwbetrag", 'N', 12, 2),
                xb::field("skbetrag", 'N', 12, 2) },
            {});
        xb::Table::createTable(
            fibu + "vardat.dbf", { xb::field("kasse", 'N', 10), xb::field("kassbeleg", 'C', 1) }, {});
        xb::Table v;
        v.setDatabaseName(fibu);
        v.setTableName("vardat.dbf");
        v.open();
        v.append();
        v.setNumber("kasse", 1000);
        v.setString("kassbeleg", belegNummern ? "J" : "N");
        v.post();
        v.close();
        xb::Table::createTable(fibu + "variable.dbf",
            { xb::field("TYPE", 'N', 4), xb::field("KZN", 'N', 12, 2), xb::field("KZC", 'C', 20),
                xb::field("WERT1", 'N', 12, 2), xb::field("WERT4", 'C', 10) },
            {});
        xb::Table w;
        w.setDatabaseName(fibu);
        w.setTableName("variable.dbf");
        w.open();
        struct Z {
            int typ;
            const char* kzc;
            double wert1;
            const char* wert4;
        };
        for (const Z& z : { Z { 1, "2024", 100, "40" }, Z { 4, "02", 7, "" }, Z { 4, "03", 19, "" },
                 Z { 4, "05", 19, "V" } }) {
            w.append();
            w.setNumber("TYPE", z.typ);
            w.setString("KZC", z.kzc);
            w.setNumber("WERT1", z.wert1);
            w.setString("WERT4", z.wert4);
            w.post();
        }
        w.close();
    }

    // ---- the journal
    void Pos(double beleg, const QString& art, double menge, double vk, const QString& mwst, double grab = 0,
        const QString& gru = "HW", const QString& isbn = "HW", double rechnr = 0, const QString& kdnr = {})
    {
        xb::Table& t = dm->tabTag;
        t.append();
        t.setNumber("BELEGNR", beleg);
        t.setString("ART", art);
        t.setString("GRU", gru);
        t.setString("ISBN", isbn);
        t.setNumber("MENGE", menge);
        t.setNumber("VK", vk);
        t.setString("MWST", mwst);
        t.setNumber("GRAB", grab);
        t.setNumber("RECHNR", rechnr);
        t.setString("KDNR", kdnr);
        t.setDate("DAT", QDate(2024, 3, 5));
        t.post();
    }
    void Geld(double beleg, const QString& art, const QString& kennz, double betrag,
        const QString& grund = {}, const QString& kst = {}, const QString& wkz = "EUR")
    {
        xb::Table& g = dm->tabGeld;
        g.append();
        g.setNumber("BELEGNR", beleg);
        g.setString("ART", art);
        g.setString("KENNZ", kennz);
        g.setNumber("BETRAG", betrag);
        g.setString("GRUND", grund);
        g.setString("KST", kst);
        g.setString("WKZ", wkz);
        g.setDate("DAT", QDate(2024, 3, 5));
        g.post();
    }
    // A day with every kind of booking.
    void Tag()
    {
        Pos(1, "Bon", 2, 10.00, "2"); // 20,00
        Pos(1, "Bon", 1, 3.33, "1", 10); // 3,33 less 10 % = 3,00
        Pos(2, "Bon", 3, 1.10, "2"); // 3,30
        Pos(2, "Bon", 1, 5.00, ""); // no VAT code: the first group's ("0")
        Pos(3, "Rechbez", 1, 119.00, "2", 0, "*R*", "24001", 24001, "K100");
        Pos(3, "Rechbez", 1, -4.00, "2", 0, "*M*", "** Wertminderung **", 24001, "K100");
        Pos(4, "Liefbez", 2, 12.50, "2", 0, "HW", "31001", 31001, "K100");
        Geld(1, "Verkauf", "Bar", 23.00);
        Geld(5, "Barausgabe", "Bar", -20.00, "Porto");
        Geld(6, "Barausgabe", "Bar", -7.50, "Blumen");
        Geld(7, "Entnahme", "Bar", -50.00, "Bank");
        Geld(8, "Einlage", "Bar", 30.00, "Wechselgeld");
        Geld(9, "Entnahme", "Bar", -15.00, {}, "UMBENT");
        Geld(9, "Einlage", "Karte", 15.00, {}, "UMBEIN");
        Geld(10, "Differenz", "Bar", -5.00);
    }

    static QString Text(const closing::FibuBuchung& b)
    {
        return QStringList { b.butext, QString::number(b.konto, 'f', 0), b.kdnr, QString::number(b.rnr),
            QString::number(b.betrag, 'f', 2), b.shkz, b.skzrhv, b.rhvfibu }
            .join('|');
    }
    QStringList Buchungen(
        std::vector<std::uint32_t>* pos = nullptr, std::vector<std::uint32_t>* geld = nullptr)
    {
        QStringList out;
        for (const closing::FibuBuchung& b : closing::FibuWerte(u, pos, geld))
            out << Text(b);
        return out;
    }

    QStringList Kb()
    {
        xb::Table t;
        t.setDatabaseName(fibu);
        t.setTableName("kb2024.dbf");
        t.open();
        QStringList out;
        for (t.first(); !t.isEmpty() && !t.eof(); t.next())
            out << QStringList { QString::number(t.asNumber("soll"), 'f', 0),
                QString::number(t.asNumber("haben"), 'f', 0), t.asString("opnummer").trimmed(),
                t.asString("text").trimmed(), QString::number(t.asNumber("betrag"), 'f', 2),
                t.asDate("dat").toString("dd.MM.yyyy"), t.asString("mwkz").trimmed(),
                QString::number(t.asNumber("best"), 'f', 2), t.asString("beleg").trimmed(),
                QString::number(t.asNumber("vbetrag"), 'f', 2),
                QString::number(t.asNumber("mwbetrag"), 'f', 2) }
                       .join('|');
        return out;
    }
    // FIBUDAT of every record of a journal table, in record order ("-" when empty).
    static QString Stempel(xb::Table& t)
    {
        QString s;
        const QString tag = t.tag();
        t.setTag(QString());
        t.refresh();
        for (t.first(); !t.isEmpty() && !t.eof(); t.next())
            s += t.asDate("FIBUDAT").isValid() ? "X" : "-";
        t.setTag(tag);
        return s;
    }
};

const QStringList kTagesBuchungen {
    "Zahlung Rg: 24001|0|K100|24001|115.00|||J", // 119,00 and the value reduction of 4,00
    "Rabatt Rg: 24001|4730|K100|24001|4.00||03|J", "bezahlter Lieferschein|0|K100|31001|25.00|||J",
    "voller Satz|8400||0|23.30|H|03|J", // 20,00 + 3,30
    "ermäßigter Satz|8300||0|3.00|H|02|J", "steuerfrei|8100||0|5.00|H|01|J",
    "Porto|4910||0|20.00|S||", // the reason's own account
    "Blumen|4900||0|7.50|S||", // no account of its own: "BARAUSGABE"
    "Geldtransit Entnahme EUR|1360||0|50.00|S||", "Geldtransit Zugang EUR|1360||0|30.00|H||",
    "Kassendifferenz|2400||0|5.00|S||J", // a shortage
};

TEST(FibuWerte, EveryKindOfBookingOfADayAsComputedByHand)
{
    Fibu f;
    f.Tag();
    std::vector<std::uint32_t> pos, geld;
    EXPECT_EQ(f.Buchungen(&pos, &geld), kTagesBuchungen) << buchtest::T(f.Buchungen());
    // Every line of a sale, invoice or delivery note is stamped; of the money records the sale's
    // own and the two halves of the transfer are not booked and not stamped.
    EXPECT_EQ(pos.size(), 7u);
    EXPECT_EQ(geld, (std::vector<std::uint32_t> { 2, 3, 4, 5, 8 }));
    // The journal keeps its empty VAT code: the fallback is the booking's alone.
    f.dm->tabTag.goTo(4);
    EXPECT_EQ(f.dm->tabTag.asString("MWST").trimmed(), "");
}

// A day the till's posting engine sold (times "hh:mm", change as its own money record): the
// turnover per VAT code, the payout on its reason's account and the shortage the closing
// booked; the sales' own money records are not booked.
TEST(FibuWerte, ADaySoldThroughTheTillsPostingGivesItsBookings)
{
    Fibu f;
    vdtest::SetzeFelder(f.dm->tabBestand, { { "ABBAR", 100 } });
    gebucht::KleinerTag(f, QDate(2024, 3, 5)); // 19 %: 15,00, 7 %: 12,00; cash 19,00
    gebucht::Barausgabe(f, QDateTime(QDate(2024, 3, 5), QTime(11, 0)), 20, "Porto");
    // Book cash 100 + 19 - 20 = 99,00; counted 94,00.
    ASSERT_GT(gebucht::Differenz(f, QDateTime(QDate(2024, 3, 5), QTime(18, 0)), 94), 0);
    EXPECT_EQ(f.Buchungen(),
        (QStringList { "voller Satz|8400||0|15.00|H|03|J", "ermäßigter Satz|8300||0|12.00|H|02|J",
            "Porto|4910||0|20.00|S||", "Kassendifferenz|2400||0|5.00|S||J" }))
        << buchtest::T(f.Buchungen());
}

TEST(FibuWerte, MissingAccountsKeepTheDirectionAndAreLogged)
{
    Fibu f;
    f.Konten(false);
    f.Geld(1, "Differenz", "Bar", 2.50); // a surplus
    f.Geld(2, "Entnahme", "Karte", -12.00); // a money kind without account
    EXPECT_EQ(f.Buchungen(), (QStringList { "|0||0|12.00|S||", "|0||0|2.50|H||J" }));
    QFile log(f.lokal + "buchlog/buchlog_20240305.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains("KASSENDIFFERENZ")) << text.toStdString();
    EXPECT_TRUE(text.contains("Karte")) << text.toStdString();
}

TEST(FibuWerte, ASecondCurrencyIsConvertedBeforeItIsBooked)
{
    Fibu f;
    f.Einstellung([](xb::Table& t) { t.setString("WKZ2", "CHF"); });
    xb::Table& v = f.dm->VardatTable;
    v.first();
    v.edit();
    v.setNumber("KURS", 1.5);
    v.post();
    f.Geld(1, "Einlage", "Bar", 10.00, {}, {}, "CHF");
    f.Geld(2, "Einlage", "Bar", 10.00, {}, {}, "EUR");
    EXPECT_EQ(f.Buchungen(),
        (QStringList {
            "Geldtransit Zugang CHF|1360||0|15.00|H||", "Geldtransit Zugang EUR|1360||0|10.00|H||" }));
}

TEST(FibuWerte, ADayOfSalesOnlyGivesOneTurnoverPerVatCodeWithASum)
{
    Fibu f;
    f.Pos(1, "Bon", 1, 9.99, "2");
    f.Pos(2, "Bon", 1, -9.99, "2"); // returned: the code's sum is 0
    f.Pos(3, "Bon", 2, 0.70, "1");
    EXPECT_EQ(f.Buchungen(), (QStringList { "ermäßigter Satz|8300||0|1.40|H|02|J" }));
}

TEST(Kassenbuch, WrittenRecalculatedAndStampedOnce)
{
    Fibu f;
    f.Tag();
    ASSERT_TRUE(closing::UebergabeKassenbuch(f.u, false)) << buchtest::T(f.Meldungen());
    const QStringList erwartet {
        // soll|haben|op|text|betrag|dat|mwkz|best|beleg|vbetrag|mwbetrag
        "1000|10100|24001|Zahlung Rg: 24001|115.00|05.03.2024||215.00|41|0.00|0.00",
        "4730|10100|24001|Rabatt Rg: 24001|4.00|05.03.2024|03|215.00|42|0.00|0.64",
        "1000|10100|31001|bezahlter Lieferschein|25.00|05.03.2024||240.00|43|0.00|0.00",
        "1000|8400||voller Satz|23.30|05.03.2024|03|263.30|44|0.00|3.72",
        "1000|8300||ermäßigter Satz|3.00|05.03.2024|02|266.30|45|0.00|0.20",
        "1000|8100||steuerfrei|5.00|05.03.2024|01|271.30|46|0.00|0.00",
        "4910|1000||Porto|20.00|05.03.2024||251.30|47|0.00|0.00",
        "4900|1000||Blumen|7.50|05.03.2024||243.80|48|0.00|0.00",
        "1360|1000||Geldtransit Entnahme EUR|50.00|05.03.2024||193.80|49|0.00|0.00",
        "1000|1360||Geldtransit Zugang EUR|30.00|05.03.2024||223.80|50|0.00|0.00",
        "2400|1000||Kassendifferenz|5.00|05.03.2024||218.80|51|0.00|0.00",
    };
    EXPECT_EQ(f.Kb(), erwartet) << buchtest::T(f.Kb());
    EXPECT_EQ(Fibu::Stempel(f.dm->tabTag), "XXXXXXX");
    EXPECT_EQ(Fibu::Stempel(f.dm->tabGeld), "-XXXX--X");
    EXPECT_FALSE(QFile::exists(closing::FibuLaufPfad(f.lokal)));

    // A second transfer on the same day finds nothing new; a new sale is booked alone, and the
    // whole year is numbered and balanced again.
    ASSERT_TRUE(closing::UebergabeKassenbuch(f.u, false));
    EXPECT_EQ(f.Kb(), erwartet);
    f.Pos(11, "Bon", 1, 2.00, "2");
    ASSERT_TRUE(closing::UebergabeKassenbuch(f.u, false));
    const QStringList danach = f.Kb();
    ASSERT_EQ(danach.size(), erwartet.size() + 1);
    EXPECT_EQ(danach.last(), "1000|8400||voller Satz|2.00|05.03.2024|03|220.80|52|0.00|0.32");
}

TEST(Kassenbuch, TheChecklistAsksFirstAndNoStopsIt)
{
    Fibu f;
    f.Tag();
    f.boxen.answer(vdsys::Answer::No);
    EXPECT_FALSE(closing::UebergabeKassenbuch(f.u, true));
    EXPECT_TRUE(f.Kb().isEmpty());
    EXPECT_EQ(Fibu::Stempel(f.dm->tabTag), "-------");
}

TEST(Kassenbuch, AMissingCashBookIsNamedAndNothingIsStamped)
{
    Fibu f;
    f.Tag();
    QFile::remove(f.fibu + "kb2024.dbf");
    f.boxen.expectWarning();
    EXPECT_FALSE(closing::UebergabeKassenbuch(f.u, false));
    ASSERT_FALSE(f.boxen.shown().isEmpty());
    EXPECT_TRUE(f.boxen.shown().last().text.contains("kb2024.dbf"))
        << f.boxen.shown().last().text.toStdString();
    EXPECT_EQ(Fibu::Stempel(f.dm->tabTag), "-------");
}

// The transfer cut off before each cash-book record and before the stamps, then run again:
// the cash book and the journal are exactly those of an uninterrupted transfer. Cut off as
// when the program ends (what was written stays), and by a power loss (what was not flushed to
// the disk is lost: the power-loss file system puts back the durable state).
class KassenbuchAbbruch : public ::testing::TestWithParam<bool> { };

TEST_P(KassenbuchAbbruch, ATransferCutOffAtAnyPointIsFinishedOnceByTheNext)
{
    const bool stromausfall = GetParam();
    QStringList ganz;
    QString ganzPos, ganzGeld;
    {
        Fibu f;
        f.Tag();
        ASSERT_TRUE(closing::UebergabeKassenbuch(f.u, false));
        ganz = f.Kb();
        ganzPos = Fibu::Stempel(f.dm->tabTag);
        ganzGeld = Fibu::Stempel(f.dm->tabGeld);
    }
    for (int punkt = 0; punkt <= kTagesBuchungen.size(); ++punkt) {
        SCOPED_TRACE(punkt);
        Fibu f;
        f.Tag();
        xb::io::PowerLossFileSystem strom;
        if (stromausfall) {
            // The tables are opened anew through it, so that it sees every write that follows.
            xb::io::setFileSystem(&strom);
            f.Neustart();
        }
        f.u.haken = [punkt](int n) {
            if (n == punkt)
                throw Abbruch();
        };
        EXPECT_THROW(closing::UebergabeKassenbuch(f.u, false), Abbruch);
        f.u.haken = {};
        EXPECT_TRUE(QFile::exists(closing::FibuLaufPfad(f.lokal)));
        if (stromausfall) {
            f.inst.TabellenSchliessen();
            strom.restoreDurableState();
            xb::io::setFileSystem(&f.ohneSync.fs);
        }
        f.Neustart();
        ASSERT_TRUE(closing::UebergabeKassenbuch(f.u, false)) << buchtest::T(f.Meldungen());
        EXPECT_EQ(f.Kb(), ganz) << buchtest::T(f.Kb());
        EXPECT_EQ(Fibu::Stempel(f.dm->tabTag), ganzPos);
        EXPECT_EQ(Fibu::Stempel(f.dm->tabGeld), ganzGeld);
        EXPECT_FALSE(QFile::exists(closing::FibuLaufPfad(f.lokal)));
    }
}

INSTANTIATE_TEST_SUITE_P(Art, KassenbuchAbbruch, ::testing::Values(false, true),
    [](const auto& info) { return info.param ? "Stromausfall" : "Abbruch"; });

// Another till appends to the cash book after this till's transfer was cut off: the next transfer
// finds its own records by their contents, writes only the missing ones and keeps the other's.
TEST(Kassenbuch, ABookingAnotherTillAppendedAfterTheCutIsNotTakenForOurs)
{
    Fibu f;
    f.Tag();
    f.u.haken = [](int n) {
        if (n == 3)
            throw Abbruch();
    };
    EXPECT_THROW(closing::UebergabeKassenbuch(f.u, false), Abbruch);
    f.u.haken = {};
    {
        xb::Table kb;
        kb.setDatabaseName(f.fibu);
        kb.setTableName("kb2024.dbf");
        kb.open();
        kb.append();
        kb.setNumber("soll", 1000);
        kb.setNumber("haben", 8400);
        kb.setString("text", "Kasse 2");
        kb.setNumber("betrag", 7.00);
        kb.setDate("dat", QDate(2024, 3, 5));
        kb.post();
        kb.close();
    }
    f.Neustart();
    ASSERT_TRUE(closing::UebergabeKassenbuch(f.u, false)) << buchtest::T(f.Meldungen());
    QStringList texte;
    for (const QString& z : f.Kb())
        texte << z.section('|', 3, 4);
    EXPECT_EQ(texte,
        (QStringList { "Zahlung Rg: 24001|115.00", "Rabatt Rg: 24001|4.00", "bezahlter Lieferschein|25.00",
            "Kasse 2|7.00", "voller Satz|23.30", "ermäßigter Satz|3.00", "steuerfrei|5.00", "Porto|20.00",
            "Blumen|7.50", "Geldtransit Entnahme EUR|50.00", "Geldtransit Zugang EUR|30.00",
            "Kassendifferenz|5.00" }))
        << buchtest::T(f.Kb());
}

TEST(Fibudatei, WrittenWithTheAccountingFileAndTheCashAccount)
{
    Fibu f;
    f.Tag();
    xb::Table::createTable(f.fibu + "fakdatfi.dbf",
        { xb::field("rnr", 'C', 10), xb::field("fibunr", 'N', 10), xb::field("erlkto", 'N', 10),
            xb::field("buchtext", 'C', 30), xb::field("betrag", 'N', 12, 2), xb::field("datum", 'D', 8),
            xb::field("mwkz", 'C', 2), xb::field("rgkz", 'C', 1), xb::field("stschl", 'C', 2),
            xb::field("bdat", 'D', 8) },
        {});
    ASSERT_TRUE(closing::UebergabeFibudatei(f.u));
    xb::Table t;
    t.setDatabaseName(f.fibu);
    t.setTableName("fakdatfi.dbf");
    t.open();
    QStringList zeilen;
    for (t.first(); !t.isEmpty() && !t.eof(); t.next())
        zeilen << QStringList { t.asString("rnr").trimmed(), QString::number(t.asNumber("fibunr"), 'f', 0),
            QString::number(t.asNumber("erlkto"), 'f', 0), t.asString("buchtext").trimmed(),
            QString::number(t.asNumber("betrag"), 'f', 2), t.asString("stschl").trimmed(), t.asString("rgkz"),
            t.asDate("bdat").toString("dd.MM.yyyy") }
                      .join('|');
    ASSERT_EQ(zeilen.size(), kTagesBuchungen.size()) << buchtest::T(zeilen);
    EXPECT_EQ(zeilen[0], "24001|1000|10100|Zahlung Rg: 24001|115.00||K|05.03.2024");
    EXPECT_EQ(zeilen[6], "|4910|1000|Porto|20.00||K|05.03.2024");
    EXPECT_EQ(zeilen[3], "|1000|8400|voller Satz|23.30|03|K|05.03.2024");
    // The closing after it finds every record transferred.
    ASSERT_TRUE(closing::UebergabeFibudatei(f.u));
    t.refresh();
    EXPECT_EQ(int(t.recordCount()), kTagesBuchungen.size());
}

TEST(Fibudatei, NothingWithoutTheFileOrWithoutACashAccount)
{
    Fibu f;
    f.Tag();
    EXPECT_TRUE(closing::UebergabeFibudatei(f.u));
    EXPECT_EQ(Fibu::Stempel(f.dm->tabTag), "-------");
    xb::Table::createTable(
        f.fibu + "fakdatfi.dbf", { xb::field("rnr", 'C', 10), xb::field("betrag", 'N', 12, 2) }, {});
    f.Einstellung([](xb::Table& t) { t.setNumber("KASKONTO", 0); });
    EXPECT_TRUE(closing::UebergabeFibudatei(f.u));
    EXPECT_EQ(Fibu::Stempel(f.dm->tabTag), "-------");
}

} // namespace
