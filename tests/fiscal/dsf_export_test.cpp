// The rules of the DSFinV-K export: the typed days, the windows of the duplicate removal, the
// list query and which closings of a list are deleted.
#include "fiscal/dsf_export.h"

#include <gtest/gtest.h>

namespace {

using fiscal::DublettenPlan;
using fiscal::ExportFenster;
using fiscal::ListenAbschluss;

// Short helper for the dates in the tables.
QDate D(int y, int m, int d)
{
    return QDate(y, m, d);
}

struct DatumsFall {
    const char* name;
    const char* text;
    // Invalid QDate marks that the text is refused.
    QDate erwartet; // invalid: refused
};

class ExportDatum : public ::testing::TestWithParam<DatumsFall> { };

TEST_P(ExportDatum, WirdGelesenOderAbgelehnt)
{
    // LiesExportDatum reads a day.month.year mask; spaces and underscores may fill the day and
    // month fields, while impossible dates, a two-digit year and an empty mask are refused.
    EXPECT_EQ(fiscal::LiesExportDatum(QString::fromUtf8(GetParam().text)), GetParam().erwartet);
}

INSTANTIATE_TEST_SUITE_P(Faelle, ExportDatum,
    ::testing::Values(DatumsFall { "Voll", "05.03.2024", D(2024, 3, 5) },
        DatumsFall { "MaskeMitLuecken", " 5. 3.2024", D(2024, 3, 5) },
        DatumsFall { "MaskeMitUnterstrich", "5_.3_.2024", D(2024, 3, 5) },
        DatumsFall { "Schalttag", "29.02.2024", D(2024, 2, 29) },
        DatumsFall { "KeinSchalttag", "29.02.2023", QDate() },
        DatumsFall { "Monat13", "01.13.2024", QDate() }, DatumsFall { "Tag32", "32.01.2024", QDate() },
        DatumsFall { "LeereMaske", "__.__.____", QDate() }, DatumsFall { "Leer", "", QDate() },
        DatumsFall { "ZweistelligesJahr", "01.01.24", QDate() }),
    [](const auto& i) { return std::string(i.param.name); });

TEST(ExportFensterListe, EinMonatIstEinFenster)
{
    // A range within one month, even a single day, is one window equal to the range.
    EXPECT_EQ(fiscal::ExportFensterListe(D(2024, 1, 1), D(2024, 1, 31)),
        (QList<ExportFenster> { { D(2024, 1, 1), D(2024, 1, 31) } }));
    EXPECT_EQ(fiscal::ExportFensterListe(D(2024, 5, 7), D(2024, 5, 7)),
        (QList<ExportFenster> { { D(2024, 5, 7), D(2024, 5, 7) } }));
}

TEST(ExportFensterListe, HalbesJahrInZweiMonatsFensternUmEinenMonatVersetzt)
{
    // A longer range is cut into windows two months long that start on successive firsts of the
    // month, so each overlaps the next by a month; the last ends at the range's end. 1 Jan to 30
    // Jun gives five.
    EXPECT_EQ(fiscal::ExportFensterListe(D(2024, 1, 1), D(2024, 6, 30)),
        (QList<ExportFenster> { { D(2024, 1, 1), D(2024, 3, 1) }, { D(2024, 2, 1), D(2024, 4, 1) },
            { D(2024, 3, 1), D(2024, 5, 1) }, { D(2024, 4, 1), D(2024, 6, 1) },
            { D(2024, 5, 1), D(2024, 6, 30) } }));
}

TEST(ExportFensterListe, ZweiMonateGenauSindEinFenster)
{
    // The end bound counts inclusively, so 1 Jan to 1 Mar still fits one window.
    EXPECT_EQ(fiscal::ExportFensterListe(D(2024, 1, 1), D(2024, 3, 1)),
        (QList<ExportFenster> { { D(2024, 1, 1), D(2024, 3, 1) } }));
}

TEST(ExportFensterListe, VonNachBisGibtKeinFenster)
{
    // A start after the end, or an invalid start, gives no window.
    EXPECT_TRUE(fiscal::ExportFensterListe(D(2024, 2, 1), D(2024, 1, 31)).isEmpty());
    EXPECT_TRUE(fiscal::ExportFensterListe(QDate(), D(2024, 1, 31)).isEmpty());
}

TEST(AbschlussAbfrage, HatDieFensterzeitenUndKodiertDieWerte)
{
    // 31.12.2023 and 02.03.2024 at midnight, counted as UTC.
    EXPECT_EQ(fiscal::AbschlussAbfrage(
                  QStringLiteral("aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"), { D(2024, 1, 1), D(2024, 3, 1) }),
        QStringLiteral(
            "?client_id=aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee&start_date=1703980800&end_date=1709337600"
            "&order_by=time_creation&order=asc&states=COMPLETED&business_date_start=2024-01-01"
            "&business_date_end=2024-03-01"));
    // A value that is no id cannot add a member to the query.
    EXPECT_TRUE(fiscal::AbschlussAbfrage(QStringLiteral("x&states=DELETED"), { D(2024, 1, 1), D(2024, 1, 2) })
                    .startsWith(QStringLiteral("?client_id=x%26states%3DDELETED&start_date=")));
}

TEST(LiesAbschlussListe, NimmtDieDatenDerAntwort)
{
    QList<ListenAbschluss> l;
    QString fehler;
    // The export number is taken whether sent as a number or a string; state may be missing, and
    // cash_statement is not read.
    ASSERT_TRUE(fiscal::LiesAbschlussListe(
        R"({"data":[{"closing_id":"a","cash_point_closing_export_id":5,"time_creation":100,"state":"COMPLETED",)"
        R"("cash_statement":{"payment":{"full_amount":1}}},{"closing_id":"b","cash_point_closing_export_id":"6",)"
        R"("time_creation":90}],"count":2})",
        &l, &fehler))
        << fehler.toStdString();
    ASSERT_EQ(l.size(), 2);
    EXPECT_EQ(l[0].cClosingId, "a");
    EXPECT_EQ(l[0].cNummer, "5");
    EXPECT_EQ(l[0].nErstellt, 100);
    EXPECT_EQ(l[0].cZustand, "COMPLETED");
    EXPECT_EQ(l[1].cNummer, "6");
    EXPECT_EQ(l[1].nErstellt, 90);
}

TEST(LiesAbschlussListe, LehntUnlesbareAntwortenAb)
{
    // The answers are refused in turn: not JSON, data not an array, an entry without an export
    // number, and an entry without a closing id; each refusal sets an error and leaves the list
    // empty.
    for (const char* antwort : { "<html>502</html>", "{\"data\": 5}", "{\"data\":[{\"closing_id\":\"a\"}]}",
             "{\"data\":[{\"cash_point_closing_export_id\":5}]}" }) {
        QList<ListenAbschluss> l;
        QString fehler;
        EXPECT_FALSE(fiscal::LiesAbschlussListe(QString::fromUtf8(antwort), &l, &fehler)) << antwort;
        EXPECT_FALSE(fehler.isEmpty()) << antwort;
        EXPECT_TRUE(l.isEmpty()) << antwort;
    }
}

struct DublettenFall {
    const char* name;
    // Each entry reads number, closing id, creation time, state.
    QList<ListenAbschluss> liste;
    QStringList loeschen; // closing ids, in order
    // Runs parallel to loeschen: the closing that stays for each one deleted.
    QStringList behalten; // the one kept for each deletion
    // Closing ids listed more than once.
    QStringList doppelt;
};

class Dubletten : public ::testing::TestWithParam<DublettenFall> { };

TEST_P(Dubletten, DerSpaetesteBleibt)
{
    // For each number, the closing created last stays and every other one is planned for deletion,
    // each deletion naming the closing that stays.
    const DublettenPlan p = fiscal::PlaneDubletten(GetParam().liste);
    QStringList loeschen, behalten;
    for (const auto& l : p.loeschen) {
        loeschen << l.cClosingId;
        behalten << l.cBehalten;
    }
    EXPECT_EQ(loeschen, GetParam().loeschen);
    EXPECT_EQ(behalten, GetParam().behalten);
    EXPECT_EQ(p.doppelt, GetParam().doppelt);
}

INSTANTIATE_TEST_SUITE_P(Faelle, Dubletten,
    ::testing::Values(
        DublettenFall { "OhneDubletten", { { "5", "a", 10, {} }, { "6", "b", 20, {} } }, {}, {}, {} },
        DublettenFall {
            "ZweiMitEinerNummer", { { "5", "a", 10, {} }, { "5", "b", 20, {} } }, { "a" }, { "b" }, {} },
        // The list came in another order: the creation time decides.
        DublettenFall {
            "UnsortierteListe", { { "5", "b", 20, {} }, { "5", "a", 10, {} } }, { "a" }, { "b" }, {} },
        // A correction sent days later, with another closing between them.
        DublettenFall { "NichtNebeneinander",
            { { "5", "a", 10, {} }, { "6", "c", 15, {} }, { "5", "b", 30, {} } }, { "a" }, { "b" }, {} },
        DublettenFall { "DreiMitEinerNummer",
            { { "5", "a", 10, {} }, { "5", "b", 20, {} }, { "5", "c", 30, {} } }, { "a", "b" }, { "c", "c" },
            {} },
        DublettenFall { "GleicheIdZweimal", { { "5", "a", 10, {} }, { "5", "a", 10, {} } }, {}, {}, { "a" } },
        // Equal times keep the list's order: the later listed stays.
        DublettenFall {
            "GleicheZeit", { { "7", "a", 10, {} }, { "7", "b", 10, {} } }, { "a" }, { "b" }, {} }),
    [](const auto& i) { return std::string(i.param.name); });

TEST(ExportDateiName, TraegtDieExportId)
{
    // The file name is "DSfinV-K ", the export id and ".tar".
    EXPECT_EQ(fiscal::ExportDateiName(QStringLiteral("0f8e2c1a-1111-4222-8333-944455556666")),
        QStringLiteral("DSfinV-K 0f8e2c1a-1111-4222-8333-944455556666.tar"));
}

} // namespace
