// The reports and the archive selection on days the till's own posting engine sold
// (gebuchter_tag.h): the journal rows are what the till writes (ZEIT "hh:mm", the money
// records of change, transfers and the counted difference as the engine books them), not
// rows written in the form a reader expects.
#include "ablage_fixture.h"
#include "closing/berichte/kb_tagesberichte.h"
#include "gebuchter_tag.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using ablagetest::Ablage;
using berichttest::Bericht;
using closing::TAblageAuswahl;

const QDate kTag(2024, 3, 4);

// The goods-group, time, drawer and journal reports wired into the report window for a test.
struct Tagesberichte {
    Tagesberichte() { closing::VerdrahteTagesberichte(); }
    ~Tagesberichte()
    {
        for (const char* v : { "Aktuell", "Ablage" })
            for (const char* n : { "WGUms", "Zeit", "Schub", "Prot" })
                closing::SetzBerichtRoutine(QString(v) + n, {});
        closing::SetzBerichtRoutine("FinanzNL", {});
    }
};

std::string T(const QStringList& l)
{
    return l.join('\n').toStdString();
}

// A line of the financial report's turnover table: the rate with the currency in 11 columns,
// the amount right-aligned in 20.
QString Umsatz(const char* satz, const char* betrag)
{
    return (QString::fromLatin1(satz) + "%: EUR").leftJustified(11)
        + QString::fromLatin1(betrag).rightJustified(20);
}
// "Bar     EUR     " and the amount right-aligned in 15 (Einnahmen, Endbestände).
QString Bestand(const char* name, const char* betrag)
{
    return QString::fromLatin1(name).leftJustified(8) + "EUR     "
        + QString::fromLatin1(betrag).rightJustified(15);
}
// A line of the statistics block: the label and the value right-aligned in 20.
QString Wert(const char* label, const char* wert)
{
    return QString::fromUtf8(label) + QString::fromLatin1(wert).rightJustified(20);
}

QStringList Getrimmt(const QStringList& zeilen)
{
    QStringList out;
    for (const QString& z : zeilen)
        out << z.trimmed();
    return out;
}

// The small day of gebuchter_tag.h sold into the archive's day 04.03.2024 (opening cash
// 100,00), and its closing as the closing records it (the times of the day's first and
// last rows as the till wrote them).
void VerkaufterAblageTag(Ablage& u)
{
    u.TagBeginnen("20240304_080000", kTag);
    u.TagBestand(100, 100);
    const std::vector<double> belege = gebucht::KleinerTag(u, kTag);
    ASSERT_EQ(belege, (std::vector<double> { 41, 42, 43 }));
    EXPECT_EQ(u.dm->tabTag.asString("ZEIT").trimmed(), "10:30"); // the till's short time form
    u.TagEnde();
    u.Abschluss(1, "20240304_080000", kTag, "08:07", kTag, "10:30", 41, 43);
    u.AktuellenTag();
}

// ---------------------------------------------------------------- archive merge

// The report of the closed day alone (the period is that day, the default times 00:00 to
// 23:59): every row of it is merged, whichever way the day is chosen.
TEST(GebuchterTag, TheReportOfOneClosedDayHoldsAllItsSales)
{
    const struct Fall {
        const char* name;
        std::function<int(TAblageAuswahl&)> auswahl;
    } faelle[] = {
        { "PeriodButton",
            [](TAblageAuswahl& a) {
                Ablage::Felder(a, "04.03.2024", "04.03.2024");
                a.btStartClick();
                return a.result();
            } },
        { "ReprintOfTheClosing",
            [](TAblageAuswahl& a) {
                a.Button1Click();
                a.dbgAuswahl->setCurrentIndex(a.modell->index(0, 0));
                a.dbgAuswahlDblClick();
                return a.result();
            } },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        Ablage u;
        VerkaufterAblageTag(u);
        EXPECT_TRUE(u.Archiv("AblageFinanz", f.auswahl)) << T(u.Meldungen());
        const QStringList v = u.Druck().Vorschau();
        // The start and end lines carry the times without the field's trailing blanks.
        EXPECT_TRUE(v.contains("Bericht-Start: 04.03.2024 um: 08:07")) << T(v);
        EXPECT_TRUE(v.contains("Bericht-Ende : 04.03.2024 um: 10:30")) << T(v);
        EXPECT_TRUE(v.contains(Umsatz("19,00", "15,00"))) << T(v);
        EXPECT_TRUE(v.contains(Umsatz("7,00", "12,00"))) << T(v);
        // Cash: 20,00 and 9,00 taken, 10,00 change; the card 8,00.
        EXPECT_TRUE(v.contains(Bestand("Bar", "19,00"))) << T(v);
        EXPECT_TRUE(v.contains(Bestand("Karte", "8,00"))) << T(v);
        EXPECT_TRUE(v.contains(Bestand("Bar", "119,00"))) << T(v);
        EXPECT_TRUE(u.Meldungen().isEmpty()) << T(u.Meldungen());
    }
}

// The times of the selection limit the first and the last day of the period from the first
// second of the start minute to the last second of the end minute, on the till's "hh:mm".
TEST(GebuchterTag, TheTimeLimitsOfThePeriodApplyToTheTillsTimes)
{
    const struct Fall {
        const char* name;
        const char *von, *bis;
        const char *umsatz19, *umsatz7, *bar;
    } faelle[] = {
        { "FromTheMinuteAfterTheFirstSale", "08:08", "23:59", "5,00", "12,00", "9,00" },
        { "ToTheMinuteOfTheLastSale", "00:00", "10:30", "15,00", "12,00", "19,00" },
        { "ToTheMinuteBeforeTheLastSale", "00:00", "10:29", "15,00", "3,00", "10,00" },
        { "FromTheMinuteOfTheSecondSale", "08:20", "10:30", "5,00", "12,00", "9,00" },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        Ablage u;
        VerkaufterAblageTag(u);
        EXPECT_TRUE(u.Archiv("AblageFinanz", [&f](TAblageAuswahl& a) {
            Ablage::Felder(a, "04.03.2024", "04.03.2024", f.von, f.bis);
            a.btStartClick();
            return a.result();
        })) << T(u.Meldungen());
        const QStringList v = u.Druck().Vorschau();
        EXPECT_TRUE(v.contains(Umsatz("19,00", f.umsatz19))) << T(v);
        EXPECT_TRUE(v.contains(Umsatz("7,00", f.umsatz7))) << T(v);
        EXPECT_TRUE(v.contains(Bestand("Bar", f.bar))) << T(v);
    }
}

// ---------------------------------------------------------------- time report

// The time report counts the receipts the till posted at 08:07, 08:20 and 10:30, on the
// current day and on an archived one.
TEST(GebuchterTag, TheTimeReportCountsTheTillsReceipts)
{
    const Tagesberichte berichte;
    const QStringList erwartet { "08:00:00 - 08:14:59", Wert("Kunden       :", "1"),
        Wert("Umsatz       :", "10,00"), "08:15:00 - 08:29:59", Wert("Kunden       :", "1"),
        Wert("Umsatz       :", "8,00"), "10:30:00 - 10:44:59", Wert("Umsatz       :", "9,00"),
        "Summe aller Zeitbereiche", Wert("Kunden       :", "3"), Wert("Umsatz       :", "27,00") };
    const auto pruefen = [&](const QStringList& v) {
        int ab = 0;
        for (const QString& z : erwartet) {
            const int i = int(v.indexOf(z, ab));
            EXPECT_GE(i, 0) << z.toStdString() << "\n" << T(v);
            if (i >= 0)
                ab = i + 1;
        }
    };
    {
        SCOPED_TRACE("CurrentDay");
        Bericht u;
        gebucht::KleinerTag(u, QDate(2024, 3, 5));
        EXPECT_TRUE(u.Starten("AktuellZeit")) << T(u.Meldungen());
        pruefen(u.Druck().Vorschau());
    }
    {
        SCOPED_TRACE("ArchivedDay");
        Ablage u;
        VerkaufterAblageTag(u);
        EXPECT_TRUE(u.Archiv("AblageZeit", [](TAblageAuswahl& a) {
            Ablage::Felder(a, "04.03.2024", "04.03.2024");
            a.btStartClick();
            return a.result();
        })) << T(u.Meldungen());
        pruefen(u.Druck().Vorschau());
    }
}

// ---------------------------------------------------------------- the counted difference

// The closing books the difference between the counted and the book cash (55,00 against
// 55,24). The slip printed with it names the posting's own number and the counted cash; the
// journal shows the same comparison afterwards, with the book cash before the difference.
TEST(GebuchterTag, TheCountedDifferenceIsShownAsCountedOnTheSlipAndInTheJournal)
{
    const Tagesberichte berichte;
    Bericht u;
    u.Anfang(26.24);
    gebucht::KleinerTag(u, QDate(2024, 3, 5));
    gebucht::Barausgabe(u, QDateTime(QDate(2024, 3, 5), QTime(11, 0)), 0.01, "Porto");
    // Book cash 26,24 + 19,00 - 0,01 = 45,23; counted 45,00.
    u.hau->ausgabeziel.bildschirm = true;
    u.hau->ausgabeziel.drucker = true;
    u.Druck().VorschauLeeren();
    const double n = gebucht::Differenz(u, QDateTime(QDate(2024, 3, 5), QTime(18, 5)), 45.00);
    ASSERT_EQ(n, 45);
    EXPECT_EQ(u.BuchungsUmgebung::Geld().last(), "45|Differenz|Bar|-0,23|||");
    const QStringList slip = u.Druck().Vorschau();
    ASSERT_GT(slip.size(), 10) << T(slip);
    // The identity line names the difference's own receipt, not the next one (46).
    EXPECT_TRUE(std::any_of(slip.begin(), slip.end(), [](const QString& z) {
        return z.contains("1 Bon 45");
    })) << T(slip);
    EXPECT_FALSE(std::any_of(slip.begin(), slip.end(), [](const QString& z) { return z.contains("Bon 46"); }))
        << T(slip);
    const int bar = int(slip.indexOf("Bar     EUR"));
    ASSERT_GE(bar, 0) << T(slip);
    EXPECT_EQ(slip[bar + 1], "     45,23      45,00      -0,23") << T(slip);
    u.hau->ausgabeziel.bildschirm = false;
    u.hau->ausgabeziel.drucker = false;

    // A sale after the difference (the closing failed and the day went on) moves the balance,
    // not the comparison.
    gebucht::Verkaufen(
        u, { QDateTime(QDate(2024, 3, 5), QTime(18, 30)), { { "0815", 1, 3.00, "1" } }, { { "Bar", 3 } } });
    u.drucker.clear();
    EXPECT_TRUE(u.Starten("AktuellProt")) << T(u.Meldungen());
    const QByteArray journal = u.drucker.bytes();
    const int i = int(journal.indexOf("SOLL-IST-VERGLEICH"));
    ASSERT_GE(i, 0) << journal.toStdString();
    const int barJ = int(journal.indexOf("Bar     EUR", i));
    ASSERT_GT(barJ, i) << journal.mid(i, 400).toStdString();
    EXPECT_EQ(journal.indexOf(Bericht::Bytes({ "Bar     EUR", "     45,23      45,00      -0,23" }), i), barJ)
        << journal.mid(i, 400).toStdString();
}

// ---------------------------------------------------------------- transfers

// A cash withdrawal posted as the first half of a transfer whose deposit slip was never
// posted, then a complete transfer of cash into the card balance (withdrawal, then the
// deposit slip): the lone half stands alone and the pair is one line.
TEST(GebuchterTag, ALoneTransferHalfDoesNotBreakThePairsAfterIt)
{
    Bericht u;
    u.hau->lUmbBuch = true;
    u.uhr.setNow(QDateTime(QDate(2024, 3, 5), QTime(9, 0)));
    till::BuchungsEingaben e;
    e.vorgang = 0;
    e.ausBetrag = 20;
    ASSERT_GT(u.engine().KassBuchen("KORREKTUR", {}, e), 0);
    e.ausBetrag = 30;
    const double n = u.engine().KassBuchen("KORREKTUR", {}, e);
    ASSERT_GT(n, 0);
    u.Beleg("Einlage", "Karte", 30, n);
    ASSERT_GT(u.engine().KassBuchen("BELEGE", {}), 0);
    u.hau->lUmbBuch = false;
    EXPECT_EQ(u.BuchungsUmgebung::Geld(),
        (QStringList { "41|Entnahme|Bar|-20||UMBENT|", "42|Entnahme|Bar|-30||UMBENT|",
            "43|Einlage|Karte|30||UMBEIN|" }));

    EXPECT_TRUE(u.Starten("AktuellFinanz")) << T(u.Meldungen());
    const QStringList v = Getrimmt(u.Druck().Vorschau());
    const int i = int(v.indexOf("Umbuchungen"));
    ASSERT_GE(i, 0) << T(v);
    EXPECT_EQ(v.mid(i + 2, 2),
        (QStringList { "Bar       ->              20,00", "Bar       -> Karte        30,00" }))
        << T(v);
}

// ---------------------------------------------------------------- a report that reached no printer

// The checklist's "Finanzbericht (Belegdrucker)" on a till whose printer is a printer with a
// driver ("L"): the lines reach no printer, which the report says; it has not succeeded.
TEST(GebuchterTag, AReceiptPrinterReportThatReachedNoPrinterSaysSo)
{
    Bericht u;
    gebucht::KleinerTag(u, QDate(2024, 3, 5));
    u.Einstellung([](xb::Table& t) { t.setString("DRUCKONCL", "L"); });
    u.hau->lForceBelegDruck = true;
    EXPECT_FALSE(u.Starten("AktuellFinanz", 1));
    u.hau->lForceBelegDruck = false;
    EXPECT_TRUE(u.drucker.bytes().isEmpty());
    ASSERT_EQ(u.Meldungen().size(), 1);
    EXPECT_TRUE(
        u.Meldungen().first().startsWith("Druckfehler: Der Bericht wurde auf keinem Drucker ausgegeben."))
        << T(u.Meldungen());
}

// ---------------------------------------------------------------- A4 for an archived period

// "Alle Berichte auf DinA4 drucken": every report of an archived period goes through the
// template like the current day's, its lines read from the line table.
TEST(GebuchterTag, EveryReportOfAnArchivedPeriodPrintsOnA4)
{
    const Tagesberichte berichte;
    const struct Fall {
        const char* auswahl;
        QString zeile;
    } faelle[] = {
        { "AblageFinanz", Umsatz("19,00", "15,00") },
        { "AblageZeit", "08:15:00 - 08:29:59" },
        { "AblageWGUms", "Summe aller Warengruppen" },
        { "AblageProt", "Journal" },
        { "AblageSchub", "1. Schublade" },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.auswahl);
        Ablage u;
        VerkaufterAblageTag(u);
        u.Einstellung([](xb::Table& t) { t.setBool("FIBUCRLF", true); });
        EXPECT_TRUE(u.Archiv(f.auswahl, [](TAblageAuswahl& a) {
            Ablage::Felder(a, "04.03.2024", "04.03.2024");
            a.btStartClick();
            return a.result();
        })) << T(u.Meldungen());
        EXPECT_TRUE(u.Meldungen().isEmpty()) << T(u.Meldungen());
        ASSERT_TRUE(u.layout.has_value());
        const QStringList zeilen = Getrimmt(u.layout->lines(rpt::BandKind::Detail));
        EXPECT_TRUE(zeilen.contains(f.zeile.trimmed())) << T(zeilen);
    }
}

// ---------------------------------------------------------------- goods groups and drawers

// The goods-group report counts each receipt once per group and once in the sum; the drawer
// report lists the opening the till posted, with the time as the till wrote it.
TEST(GebuchterTag, GoodsGroupAndDrawerReportsReadTheTillsRows)
{
    const Tagesberichte berichte;
    Bericht u;
    gebucht::KleinerTag(u, QDate(2024, 3, 5));
    u.uhr.setNow(QDateTime(QDate(2024, 3, 5), QTime(11, 42)));
    ASSERT_GT(u.engine().KassBuchen("Schub1", "Wechselgeld"), 0);

    u.drucker.clear();
    EXPECT_TRUE(u.Starten("AktuellWGUms")) << T(u.Meldungen());
    const QByteArray wg = u.drucker.bytes();
    // A group's head line, its dashes, then its figures.
    const auto block = [&](const QByteArray& kopf, const QStringList& werte) {
        const int i = int(wg.indexOf("\r\n" + kopf));
        ASSERT_GE(i, 0) << kopf.toStdString() << "\n" << wg.toStdString();
        const int strich = int(wg.indexOf("\r\n", wg.indexOf("\r\n", i + 2) + 2));
        EXPECT_EQ(wg.mid(strich + 2, Bericht::Bytes(werte).size()), Bericht::Bytes(werte))
            << wg.toStdString();
    };
    block("HW ",
        { Wert("Kunden       :", "2"), Wert("Stück        :", "3,00"), Wert("Umsatz       :", "15,00") });
    block("LM ",
        { Wert("Kunden       :", "2"), Wert("Stück        :", "4,00"), Wert("Umsatz       :", "12,00") });
    block("Summe aller Warengruppen",
        { Wert("Kunden       :", "3"), Wert("Stück        :", "7,00"), Wert("Umsatz       :", "27,00") });

    u.drucker.clear();
    EXPECT_TRUE(u.Starten("AktuellSchub")) << T(u.Meldungen());
    EXPECT_TRUE(u.drucker.bytes().contains(
        Bericht::Bytes({ "1. Schublade", QString(40, '-'), "05.03.2024  11:42", "2  Wechselgeld" })))
        << u.drucker.bytes().toStdString();
}

} // namespace
