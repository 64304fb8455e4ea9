/*
 * Checks the core's small routines through Google Test: rounding of amounts, conversion by the
 * rate stored in a settings table, umlaut mapping for devices, text slicing and padding, date and
 * journal-time parsing, the VAT period check, clock-driven waiting and line assembly from a serial
 * port. Most groups are value-parameterised. A case struct carries a name that becomes the test
 * suffix, INSTANTIATE_TEST_SUITE_P feeds the cases, and the TEST_P body only calls the routine and
 * compares. Table tests build a fresh DBF in a TempDir, and time tests install a ManualClock
 * through ScopedClock. The serial tests clear the routine's buffered line before and after each
 * case.
 */
#include "routinen_helpers.h"

#include "core/kb_geld.h"
#include "core/kb_mwst.h"
#include "core/kb_seriell.h"
#include "core/kb_text.h"
#include "core/kb_zeit.h"
#include "support/temp_dir.h"
#include "system/clock.h"
#include "xbase/codepage.h"

#include <QDate>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using namespace core;

// ---------------------------------------------------------------- RundeBetrag

struct RundeFall {
    const char* name;
    double betrag;
    double erwartet;
};
NAMED_CASE(RundeFall)

class Runden : public testing::TestWithParam<RundeFall> { };

TEST_P(Runden, ToTwoDecimalsHalfAwayFromZero)
{
    const RundeFall& c = GetParam();
    // RundeBetrag must round half away from zero even when the binary double lies just below the
    // written half, as 2.675 does.
    const double r = RundeBetrag(c.betrag);
    // Exact equality is intended because the rounded value must match the literal bit for bit; the
    // stream prints the actual result on failure.
    EXPECT_EQ(r, c.erwartet) << std::to_string(r);
    // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign bit is checked separately for every case
    // that expects zero, including negative inputs such as -0.004.
    if (c.erwartet == 0.0) {
        EXPECT_FALSE(std::signbit(r)) << "zero must not be -0";
    }
}

INSTANTIATE_TEST_SUITE_P(Betraege, Runden,
    testing::Values(RundeFall { "half_stored_below_rounds_up", 2.675, 2.68 },
        RundeFall { "below_half", 2.674, 2.67 }, RundeFall { "cut_after_third_decimal", 2.6749, 2.67 },
        RundeFall { "one_point_005", 1.005, 1.01 }, RundeFall { "zero_point_125", 0.125, 0.13 },
        RundeFall { "negative_half", -2.675, -2.68 }, RundeFall { "carry_into_integer", 19.995, 20.00 },
        RundeFall { "integer", 10, 10.00 }, RundeFall { "sum_with_binary_noise", 0.1 + 0.2, 0.30 },
        RundeFall { "tiny_residue", 5.6E-17, 0 }, RundeFall { "negative_tiny_residue", -5.6E-17, 0 },
        RundeFall { "below_one_hundred_thousandth", 0.000009, 0 },
        RundeFall { "negative_rounds_to_zero", -0.004, 0 },
        RundeFall { "negative_third_decimal_5", -0.005, -0.01 }, RundeFall { "zero", 0.0, 0 },
        RundeFall { "negative_zero", -0.0, 0 }, RundeFall { "large_amount", 123456789.125, 123456789.13 },
        RundeFall { "third_decimal_4_after_cut", 1.0049999, 1.00 }, RundeFall { "nine_carry", 9.999, 10.00 }),
    [](const testing::TestParamInfo<RundeFall>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- WaehrungUmrechnen

struct KursFall {
    const char* name;
    // Operator text handed to the routine: "/" divides the amount by the rate, "*" multiplies, and
    // an empty operator divides as well.
    const char* op;
    double kurs;
    double betrag;
    double erwartet;
};
NAMED_CASE(KursFall)

class Umrechnen : public testing::TestWithParam<KursFall> { };

TEST_P(Umrechnen, ByTheRateOfTheSettingsRecord)
{
    const KursFall& c = GetParam();
    vdtest::TempDir dir;
    // A settings table with only a numeric KURS field holding the rate, created in a temporary
    // folder so each case starts fresh.
    routinentest::erzeuge(dir.file("VARDAT.DBF"), { xb::field("KURS", 'N', 12, 5) });
    xb::Table vardat;
    routinentest::binde(vardat, dir.path(), "VARDAT.DBF");
    vardat.open();
    vardat.append();
    vardat.setNumber("KURS", c.kurs);
    vardat.post();
    // With rate 1.95583 and amount 10, "/" gives 10 / 1.95583 = 5.1129..., rounded to 5.11, and
    // "*" gives 19.5583, rounded to 19.56. A rate of zero or below leaves the amount unchanged.
    EXPECT_DOUBLE_EQ(WaehrungUmrechnen(vardat, "V", QString::fromLatin1(c.op), c.betrag), c.erwartet);
    EXPECT_DOUBLE_EQ(WaehrungUmrechnen(vardat, "", QString::fromLatin1(c.op), c.betrag), c.erwartet)
        << "the kind does not change the result";
}

INSTANTIATE_TEST_SUITE_P(Kurse, Umrechnen,
    testing::Values(KursFall { "divide", "/", 1.95583, 10, 5.11 },
        KursFall { "divide_by_zero_rate", "/", 0, 10, 10.00 },
        KursFall { "empty_operator_divides", "", 2, 10, 5.00 }, KursFall { "multiply", "*", 2, 10, 20.00 },
        KursFall { "multiply_zero_rate_keeps_amount", "*", 0, 10, 10.00 },
        KursFall { "negative_rate_keeps_amount", "/", -2, 10, 10.00 },
        KursFall { "multiply_rounds", "*", 1.95583, 10, 19.56 },
        KursFall { "negative_amount", "/", 1.95583, -10, -5.11 }),
    [](const testing::TestParamInfo<KursFall>& i) { return std::string(i.param.name); });

TEST(Umrechnen, WithoutRateFieldGivesZero)
{
    vdtest::TempDir dir;
    routinentest::erzeuge(dir.file("VARDAT.DBF"), { xb::field("FIRMA1", 'C', 20) });
    xb::Table vardat;
    routinentest::binde(vardat, dir.path(), "VARDAT.DBF");
    vardat.open();
    routinentest::satz(vardat, { { "FIRMA1", "x" } });
    // Without a KURS field the routine returns zero rather than the amount, both while the table
    // is open with a record and after it has been closed.
    EXPECT_EQ(WaehrungUmrechnen(vardat, "V", "/", 10), 0.0);
    vardat.close();
    EXPECT_EQ(WaehrungUmrechnen(vardat, "V", "/", 10), 0.0) << "closed table";
}

TEST(Umrechnen, EmptySettingsTableKeepsAmount)
{
    vdtest::TempDir dir;
    routinentest::erzeuge(dir.file("VARDAT.DBF"), { xb::field("KURS", 'N', 12, 5) });
    xb::Table vardat;
    routinentest::binde(vardat, dir.path(), "VARDAT.DBF");
    vardat.open();
    // The KURS field exists but no record was appended, and here the amount comes back unchanged,
    // unlike the missing-field case, which gives zero.
    EXPECT_EQ(WaehrungUmrechnen(vardat, "V", "*", 10), 10.0);
}

// ---------------------------------------------------------------- UmlauteNachOem

struct OemFall {
    const char* name;
    const char* text; // UTF-8
    // Bytes the device is expected to receive, compared in hex form.
    QByteArray geraet;
};
NAMED_CASE(OemFall)

class Umlaute : public testing::TestWithParam<OemFall> { };

TEST_P(Umlaute, DeviceReceivesCodePage437Bytes)
{
    const OemFall& c = GetParam();
    // The QString from UmlauteNachOem is turned into bytes with toCp1252, so each of its
    // characters must already stand for the wanted device byte. Spaced hex makes a mismatch
    // readable byte by byte.
    EXPECT_EQ(xb::toCp1252(UmlauteNachOem(QString::fromUtf8(c.text))).toHex(' '), c.geraet.toHex(' '));
}

// Only the seven German umlauts and sharp s are expected to change; plain ASCII, other accented
// letters and the empty string come through unchanged.
INSTANTIATE_TEST_SUITE_P(Texte, Umlaute,
    testing::Values(OemFall { "groesse", "Größe", QByteArray("\x47\x72\x94\xE1\x65", 5) },
        OemFall { "all_seven", "äÄüÜöÖß", QByteArray("\x84\x8E\x81\x9A\x94\x99\xE1", 7) },
        OemFall { "plain_ascii_unchanged", "Bon 12,50", QByteArray("Bon 12,50") },
        OemFall { "other_accents_unchanged", "é", QByteArray("\xE9", 1) },
        OemFall { "empty", "", QByteArray() }),
    [](const testing::TestParamInfo<OemFall>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- text helpers

struct TeilFall {
    const char* name;
    const char* text;
    char trenner;
    // Piece number counted from 1; 0 and numbers past the last closed piece give an empty string.
    int n;
    const char* erwartet;
};
NAMED_CASE(TeilFall)

class TeilString : public testing::TestWithParam<TeilFall> { };

TEST_P(TeilString, NthPiece)
{
    const TeilFall& c = GetParam();
    EXPECT_EQ(
        GibTeilString(QString::fromUtf8(c.text), QLatin1Char(c.trenner), c.n), QString::fromUtf8(c.erwartet));
}

// A piece counts only when a separator follows it. In "12,345" the second piece is therefore
// empty, while in ",,x," the third piece is "x" because empty pieces keep their place.
INSTANTIATE_TEST_SUITE_P(Stuecke, TeilString,
    testing::Values(TeilFall { "second_of_text_ending_in_separator", "12,345,", ',', 2, "345" },
        TeilFall { "second_without_separator", "12", ',', 2, "" },
        TeilFall { "first", "12,345,", ',', 1, "12" },
        TeilFall { "last_part_without_trailing_separator", "12,345", ',', 2, "" },
        TeilFall { "beyond_the_pieces", "a,b,", ',', 3, "" },
        TeilFall { "empty_pieces", ",,x,", ',', 3, "x" }, TeilFall { "zero", "a,b,", ',', 0, "" },
        TeilFall { "other_separator", "1;2;3;", ';', 3, "3" }),
    [](const testing::TestParamInfo<TeilFall>& i) { return std::string(i.param.name); });

struct BuendigFall {
    const char* name;
    // Selects RechtsBuendig when true and LinksBuendig otherwise.
    bool rechts;
    const char* text;
    int breite;
    char fuell;
    const char* erwartet;
};
NAMED_CASE(BuendigFall)

class Buendig : public testing::TestWithParam<BuendigFall> { };

TEST_P(Buendig, FitsTextToWidth)
{
    const BuendigFall& c = GetParam();
    const QString t = QString::fromUtf8(c.text);
    const QString r = c.rechts ? RechtsBuendig(t, c.breite, QLatin1Char(c.fuell))
                               : LinksBuendig(t, c.breite, QLatin1Char(c.fuell));
    EXPECT_EQ(r, QString::fromUtf8(c.erwartet));
}

// Right alignment trims the text and pads in front when it fits, so " 7 " with '0' at width 3
// gives "007". Overlong text keeps its last characters untrimmed, so "12  " becomes "2  ". Left
// alignment trims, fills behind and keeps the first characters. A negative width gives an empty
// string.
INSTANTIATE_TEST_SUITE_P(Breiten, Buendig,
    testing::Values(BuendigFall { "right_pads_with_blanks", true, "42", 4, ' ', "  42" },
        BuendigFall { "right_longer_keeps_last", true, "12345", 3, ' ', "345" },
        BuendigFall { "right_trims_first", true, " 7 ", 3, '0', "007" },
        BuendigFall { "right_longer_untrimmed_counts", true, "12  ", 3, ' ', "2  " },
        BuendigFall { "right_exact", true, "abcd", 4, ' ', "abcd" },
        BuendigFall { "left_trims_and_fills", false, " ab ", 4, '*', "ab**" },
        BuendigFall { "left_longer_keeps_first", false, "12345", 3, ' ', "123" },
        BuendigFall { "left_empty", false, "", 2, '-', "--" },
        BuendigFall { "negative_width", false, "ab", -1, ' ', "" }),
    [](const testing::TestParamInfo<BuendigFall>& i) { return std::string(i.param.name); });

struct KleinFall {
    const char* name;
    // Computed while the case list is built, before any test runs; the test body only compares.
    QString ergebnis;
    QString erwartet;
};
NAMED_CASE(KleinFall)

class Kleinigkeiten : public testing::TestWithParam<KleinFall> { };

TEST_P(Kleinigkeiten, GiveTheirText)
{
    EXPECT_EQ(GetParam().ergebnis, GetParam().erwartet);
}

// MitBackslash appends a slash only when one is missing and turns an empty path into a single
// slash. GibZeilenumbrueche emits CR LF pairs, and an invalid QDate formats as empty text.
INSTANTIATE_TEST_SUITE_P(Texte, Kleinigkeiten,
    testing::Values(KleinFall { "links_teil", LinksTeil("Kasse", 3), "Kas" },
        KleinFall { "links_teil_longer_than_text", LinksTeil("ab", 5), "ab" },
        KleinFall { "links_teil_negative", LinksTeil("ab", -1), "" },
        KleinFall { "wiederholen", ZeichenWiederholen("ab", 3), "ababab" },
        KleinFall { "wiederholen_zero", ZeichenWiederholen("ab", 0), "" },
        KleinFall { "wiederholen_negative", ZeichenWiederholen("ab", -2), "" },
        KleinFall { "zeilenumbrueche", GibZeilenumbrueche(2), "\r\n\r\n" },
        KleinFall { "zeilenumbrueche_none", GibZeilenumbrueche(0), "" },
        KleinFall { "backslash_empty", MitBackslash(""), "/" },
        KleinFall { "backslash_appended", MitBackslash("/daten/kasse"), "/daten/kasse/" },
        KleinFall { "backslash_present", MitBackslash("/daten/kasse/"), "/daten/kasse/" },
        KleinFall { "datum_jjjjmmtt", DatumAlsJJJJMMTT(QDate(2020, 7, 1)), "20200701" },
        KleinFall { "datum_jjjjmmtt_end_of_year", DatumAlsJJJJMMTT(QDate(1999, 12, 31)), "19991231" },
        KleinFall { "datum_jjjjmmtt_empty", DatumAlsJJJJMMTT(QDate()), "" }),
    [](const testing::TestParamInfo<KleinFall>& i) { return std::string(i.param.name); });

TEST(Datum, Jahr)
{
    EXPECT_EQ(GibJahr(QDate(2021, 1, 1)), 2021);
    // An invalid date yields year 0.
    EXPECT_EQ(GibJahr(QDate()), 0);
}

// The time of a journal row in every form a writer leaves it: the till's "hh:mm", "hh:mm:ss",
// a field's trailing blanks, the "0"-padding of a variant-72 period table; no time for the
// rest.
TEST(Datum, JournalZeit)
{
    // Accepted and rejected forms: "00010:30" reads as 10:30, while "100:30", hour 25, a one-digit
    // minute and letters give an invalid time.
    const struct {
        const char* name;
        const char* feld;
        QTime zeit;
    } faelle[] = {
        { "TillShortForm", "08:07", QTime(8, 7) },
        { "TrailingBlanks", "08:07   ", QTime(8, 7) },
        { "WithSeconds", "23:59:30", QTime(23, 59, 30) },
        { "OneDigitHour", "8:07", QTime(8, 7) },
        { "PaddedToEight", "00010:30", QTime(10, 30) },
        { "Midnight", "00:00", QTime(0, 0) },
        { "EmptyMask", "  :  ", QTime() },
        { "Empty", "", QTime() },
        { "HourOutOfRange", "25:00", QTime() },
        { "MinutesOfOneDigit", "10:3", QTime() },
        { "Text", "ab:cd", QTime() },
        { "ThreeDigitHour", "100:30", QTime() },
    };
    for (const auto& f : faelle) {
        // Names the failing case in the output, since all cases run inside one test.
        SCOPED_TRACE(f.name);
        EXPECT_EQ(JournalZeit(QString::fromLatin1(f.feld)), f.zeit);
        // JournalZeitSek must agree with JournalZeit: the same time as HH:mm:ss when it is valid,
        // and an empty string otherwise.
        EXPECT_EQ(JournalZeitSek(QString::fromLatin1(f.feld)),
            f.zeit.isValid() ? f.zeit.toString("HH:mm:ss") : QString());
    }
}

// ---------------------------------------------------------------- VAT reduction period

struct PeriodeFall {
    const char* name;
    QDate datum;
    bool erwartet;
};
NAMED_CASE(PeriodeFall)

class MwstSenkung : public testing::TestWithParam<PeriodeFall> { };

TEST_P(MwstSenkung, BothDaysIncluded)
{
    // Both the first and the last day of the period count, and the days directly around it do not.
    EXPECT_EQ(IstMwstSenkung2020(GetParam().datum), GetParam().erwartet);
}

INSTANTIATE_TEST_SUITE_P(Tage, MwstSenkung,
    testing::Values(PeriodeFall { "first_day", QDate(2020, 7, 1), true },
        PeriodeFall { "last_day", QDate(2020, 12, 31), true },
        PeriodeFall { "day_before", QDate(2020, 6, 30), false },
        PeriodeFall { "day_after", QDate(2021, 1, 1), false },
        PeriodeFall { "middle", QDate(2020, 9, 15), true }),
    [](const testing::TestParamInfo<PeriodeFall>& i) { return std::string(i.param.name); });

TEST(MwstSenkungHeute, EmptyDateMeansToday)
{
    // The clock starts inside the period, so calling without a date must use the clock's current
    // day. After the clock moves out of the period, an explicit invalid QDate must behave the same
    // way.
    vdsys::ManualClock uhr(QDateTime(QDate(2020, 8, 1), QTime(10, 0)));
    // Keeps uhr installed as the clock the routines read until the end of the scope.
    vdsys::ScopedClock aktiv(uhr);
    EXPECT_TRUE(IstMwstSenkung2020());
    uhr.setNow(QDateTime(QDate(2024, 8, 1), QTime(10, 0)));
    EXPECT_FALSE(IstMwstSenkung2020(QDate()));
}

// ---------------------------------------------------------------- waiting

TEST(Warten, GoesThroughTheClockWithoutSleeping)
{
    vdsys::ManualClock uhr;
    vdsys::ScopedClock aktiv(uhr);
    const QDateTime vorher = uhr.now();
    // WarteMs must wait through the installed clock. The manual clock records one 250 ms wait and
    // advances its time by exactly that amount, so the test takes no real time.
    WarteMs(250);
    EXPECT_EQ(uhr.waits(), QList<int> { 250 });
    EXPECT_EQ(vorher.msecsTo(uhr.now()), 250);
}

// ---------------------------------------------------------------- serial line

class Port : public SerielleSchnittstelle {
public:
    QList<QByteArray> lieferungen;
    // Hands out one queued delivery per call and an empty array once the queue is used up, which
    // simulates data arriving in chunks.
    QByteArray readAvailable() override
    {
        return lieferungen.isEmpty() ? QByteArray() : lieferungen.takeFirst();
    }
};

struct ZeilenFall {
    const char* name;
    QList<QByteArray> lieferungen;
    QStringList erwartet; // one result per read
};
NAMED_CASE(ZeilenFall)

class SerielleZeile : public testing::TestWithParam<ZeilenFall> {
protected:
    // LiesSerielleZeile keeps partial input between calls, so the buffer is cleared before and
    // after each case to keep the cases independent.
    void SetUp() override { LeereSerielleZeile(); }
    void TearDown() override { LeereSerielleZeile(); }
};

TEST_P(SerielleZeile, LastCompletedLine)
{
    const ZeilenFall& c = GetParam();
    Port port;
    port.lieferungen = c.lieferungen;
    QStringList ergebnisse;
    // Calls the reader once per expected result and collects what each call returns.
    for (int i = 0; i < c.erwartet.size(); ++i)
        ergebnisse << LiesSerielleZeile(port);
    EXPECT_EQ(ergebnisse, c.erwartet);
}

// A carriage return ends a line and a line feed is dropped. Each call returns the last line
// completed so far, or an empty string. Text after the last CR waits for the next call, so "7\r8"
// then "9\r" give "7" then "89".
INSTANTIATE_TEST_SUITE_P(Empfang, SerielleZeile,
    testing::Values(ZeilenFall { "line_in_two_reads", { "123", "45\r\n" }, { "", "12345" } },
        ZeilenFall { "last_of_several", { "1\r2\r" }, { "2" } },
        ZeilenFall { "empty_line_gives_nothing", { "\r\n" }, { "" } },
        ZeilenFall { "line_feed_dropped_inside", { "4\n2\r" }, { "42" } },
        ZeilenFall { "nothing_received", {}, { "" } },
        ZeilenFall { "rest_waits_for_next_call", { "7\r8", "9\r" }, { "7", "89" } },
        ZeilenFall { "code_page_1252", { QByteArray("\xC4\r", 2) }, { QString::fromUtf8("Ä") } }),
    [](const testing::TestParamInfo<ZeilenFall>& i) { return std::string(i.param.name); });

} // namespace
