// The text and byte helpers of the receipt printing: number format, alignments, wrapping of
// long values, QR fields and the printer's control sequences.
#include "till/druck/kas_druck_format.h"

#include "core/kb_geld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

using namespace till::drucktext;

namespace {

struct ZahlFall {
    const char* name;
    double x;
    int p, d;
    const char* erwartet;
};

void PrintTo(const ZahlFall& c, std::ostream* os)
{
    *os << c.name;
}

class ZahlFormat : public ::testing::TestWithParam<ZahlFall> { };

TEST_P(ZahlFormat, FixedPointWithDecimalComma)
{
    const ZahlFall& f = GetParam();
    EXPECT_EQ(Zahl(f.x, f.p, f.d), QString::fromLatin1(f.erwartet));
}

INSTANTIATE_TEST_SUITE_P(Faelle, ZahlFormat,
    ::testing::Values(ZahlFall { "Plain", 1.99, 6, 2, "1,99" },
        ZahlFall { "WholeGetsCents", 10, 7, 2, "10,00" },
        ZahlFall { "ManyDigitsKeepCents", 1234567.5, 6, 2, "1234567,50" },
        ZahlFall { "NoExponentForHugeValues", 1e12, 7, 2, "1000000000000,00" },
        ZahlFall { "TinyIsZero", 1e-9, 7, 2, "0,00" },
        ZahlFall { "NegativeZeroHasNoSign", -0.004, 7, 2, "0,00" },
        ZahlFall { "NegativeZeroNoDecimals", -0.4, 10, 0, "0" },
        ZahlFall { "Negative", -3.52, 7, 2, "-3,52" },
        ZahlFall { "RoundsHalfAwayFromZero", 2.675, 7, 2, "2,68" },
        ZahlFall { "RoundsNegativeHalfAway", -2.675, 7, 2, "-2,68" },
        ZahlFall { "QuantityThreeDecimals", 2, 6, 3, "2,000" },
        ZahlFall { "QuantityRounded", 0.0005, 6, 3, "0,001" }, ZahlFall { "NoDecimals", 4711, 10, 0, "4711" },
        ZahlFall { "OneDecimal", 1.25, 3, 1, "1,3" },
        ZahlFall { "NotFinite", std::numeric_limits<double>::infinity(), 7, 2, "0,00" },
        ZahlFall { "NoThousandsSeparator", 12345.6, 8, 2, "12345,60" }),
    [](const auto& info) { return std::string(info.param.name); });

// The text is the one QString::number writes in fixed notation (sign of a zero dropped, decimal
// comma), for amounts and quantities of every size, on both sides of the digits a double
// holds exactly, and for the values a rounding to d decimals makes.
TEST(DruckText, ZahlWritesWhatTheFixedNotationOfQtWrites)
{
    const auto qt = [](double x, int d) {
        QString s = QString::number(x, 'f', d);
        if (s.startsWith(QLatin1Char('-'))
            && s.mid(1).remove(QLatin1Char('0')).remove(QLatin1Char('.')).isEmpty())
            s.remove(0, 1);
        return s.replace(QLatin1Char('.'), QLatin1Char(','));
    };
    std::uint64_t z = 0x9E3779B97F4A7C15ull;
    const auto zufall = [&]() {
        z ^= z << 13;
        z ^= z >> 7;
        z ^= z << 17;
        return z;
    };
    for (int i = 0; i < 200000; ++i) {
        const int d = int(zufall() % 7);
        const int stellen = int(zufall() % 18); // up to 10^17
        const double x = (double(zufall() % 2000001) - 1000000.0) / 1000000.0 * std::pow(10.0, stellen);
        // What Zahl formats: x rounded to d decimals as Zahl rounds it.
        const double f = std::pow(10.0, d);
        const double r = std::floor(std::fabs(x) * f + 0.5 + 1e-9) / f;
        const double gerundet = d == 2 ? core::RundeBetrag(x) : (x < 0 ? -r : r);
        ASSERT_EQ(Zahl(x, 7, d), qt(gerundet, d)) << x << " " << d;
        ASSERT_EQ(Zahl(gerundet, 7, d), qt(gerundet, d)) << gerundet << " " << d;
    }
    // Around 2^40 units of the last decimal, where the digits stop being written from the
    // whole number of units, and around 2^52.
    for (const double x : { 4.5e15, 4.5e13, 4.4999e13, 45035996273704.96, 1e17, -0.0, 0.5, -0.5, 1e300,
             10995116277.76, 10995116277.75, -10995116277.77, 1099511627776.0, 1099511627775.0,
             -1099511627775.5, 109951162777.65, 1099511627.7765 })
        for (int d = 0; d <= 4; ++d) {
            SCOPED_TRACE(d);
            const double f = std::pow(10.0, d);
            const double r = std::floor(std::fabs(x) * f + 0.5 + 1e-9) / f;
            EXPECT_EQ(Zahl(x, 7, d), qt(d == 2 ? core::RundeBetrag(x) : (x < 0 ? -r : r), d)) << x;
        }
}

// Whole cents are written as Zahl writes the amount, also far beyond a field's width.
TEST(DruckText, CentsAsZahlWritesThem)
{
    for (const qint64 c :
        { qint64(0), qint64(1), qint64(-1), qint64(5), qint64(-9), qint64(10), qint64(99), qint64(100),
            qint64(-1250), qint64(2412), qint64(9999999000), qint64(-9999999999), qint64(99999999999999) }) {
        SCOPED_TRACE(c);
        EXPECT_EQ(ZahlCent(c), Zahl(double(c) / 100.0, 7, 2));
    }
    // Beyond the digits a double keeps, the cents stay exact.
    EXPECT_EQ(ZahlCent(123456789012345), "1234567890123,45");
    EXPECT_EQ(ZahlCent(std::numeric_limits<qint64>::min()), "-92233720368547758,08");
}

TEST(DruckText, PlainNumberDropsTrailingZeros)
{
    EXPECT_EQ(KlarZahl(2), "2");
    EXPECT_EQ(KlarZahl(2.5), "2,5");
    EXPECT_EQ(KlarZahl(0.125), "0,125");
    EXPECT_EQ(KlarZahl(-1), "-1");
    EXPECT_EQ(KlarZahl(-0.0000001), "0");
}

TEST(DruckText, AlignmentsKeepTheEndTheyName)
{
    // A longer text keeps its last characters right-aligned and its first left-aligned.
    EXPECT_EQ(Rechts("123456", 4), "3456");
    EXPECT_EQ(Links("123456", 4), "1234");
    EXPECT_EQ(Mitte("123456", 4), "1234");
    EXPECT_EQ(Rechts(" ab ", 5), "   ab");
    EXPECT_EQ(Links(" ab ", 5), "ab   ");
    // Centring puts the blanks before the text only.
    EXPECT_EQ(Mitte("ab", 7), "  ab");
    EXPECT_EQ(Rechts("x", 0), "");
    EXPECT_EQ(Links("x", -3), "");
    EXPECT_EQ(Mitte("x", 0), "");
    EXPECT_EQ(Reihe(3), "---");
    EXPECT_EQ(Reihe(2, '.'), "..");
    EXPECT_EQ(Reihe(-1), "");
}

// A figure aligned in place within a line gives the line that RechtsGanz of it would: a shorter
// text (trimmed) behind blanks, a longer one whole, whatever the line held before it.
TEST(DruckText, AlignedInPlaceAsRechtsGanz)
{
    const struct {
        const char* vorher;
        const char* text;
        int n;
    } faelle[] = { { "", "12,50", 9 }, { "Pos ", "12,50", 9 }, { "ab", "  12,50 EUR ", 13 },
        { "ab", "123456789012", 9 }, { "", "123456789", 9 }, { "x", "", 4 }, { "x", "   ", 4 },
        { "x", "7", 0 }, { "x", "7", -2 }, { "", "\t7\r\n", 3 }, { "Summe", " 1 2 ", 6 } };
    for (const auto& f : faelle) {
        SCOPED_TRACE(std::string(f.vorher) + "|" + f.text + "|" + std::to_string(f.n));
        const QString vorher = QString::fromLatin1(f.vorher), text = QString::fromLatin1(f.text);
        const QString erwartet = vorher + RechtsGanz(text, f.n);
        QString an = vorher;
        RechtsGanzAn(an, text, f.n);
        EXPECT_EQ(an, erwartet);
        QString ab = vorher + text;
        RechtsAb(ab, vorher.size(), f.n);
        EXPECT_EQ(ab, erwartet);
    }
    // What RechtsGanz gives: the trimmed text, padded on the left to n.
    EXPECT_EQ(RechtsGanz(" 12,50 ", 8), "   12,50");
    EXPECT_EQ(RechtsGanz("123456", 4), "123456");
    // A figure written in place into a line, as the receipt lines are built.
    QString zeile = QStringLiteral("HW  ");
    const qsizetype ab = zeile.size();
    ZahlAn(zeile, 1234.5, 8, 2);
    zeile += QStringLiteral(" EUR");
    RechtsAb(zeile, ab, 13);
    EXPECT_EQ(zeile, "HW    1234,50 EUR");
}

struct UmbruchFall {
    const char* name;
    const char* bez;
    const char* daten;
    int breite;
    QStringList erwartet;
};

void PrintTo(const UmbruchFall& c, std::ostream* os)
{
    *os << c.name;
}

class Umbruch : public ::testing::TestWithParam<UmbruchFall> { };

TEST_P(Umbruch, CaptionAndWrappedValue)
{
    const UmbruchFall& f = GetParam();
    EXPECT_EQ(UmbrochenZeilen(f.bez, f.daten, f.breite), f.erwartet);
}

INSTANTIATE_TEST_SUITE_P(Faelle, Umbruch,
    ::testing::Values(UmbruchFall { "FitsOnOneLine", "Sig: ", "abc", 10, { "Sig: abc  " } },
        UmbruchFall {
            "WrapsBehindTheCaption", "Sig: ", "abcdefghijkl", 10, { "Sig: abcde", "     fghij", "     kl" } },
        UmbruchFall { "ExactMultiple", "S:", "abcdefgh", 6, { "S:abcd", "  efgh" } },
        UmbruchFall { "EmptyValueIsTheCaptionLine", "Sig: ", "", 8, { "Sig:    " } },
        // No room behind the caption: one line instead of an endless wrap.
        UmbruchFall { "CaptionAsWideAsTheLine", "Signatur  : ", "abc", 12, { "Signatur  : abc" } },
        UmbruchFall { "CaptionWiderThanTheLine", "Signatur  : ", "abc", 5, { "Signatur  : abc" } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DruckText, QrFieldsByPiece)
{
    const QString qr
        = "V0;SERIAL-1;Kassenbeleg-V1;Beleg^1.00_0.00_0.00_0.00_0.00^1.00:Bar;42;17;"
          "2024-03-05T14:07:01.000Z;2024-03-05T14:07:09.000Z;ecdsa-plain-SHA256;unixTime;SIG==;KEY==";
    EXPECT_EQ(QrFeld(qr, "SER"), "SERIAL-1");
    EXPECT_EQ(QrFeld(qr, "TNR"), "42");
    EXPECT_EQ(QrFeld(qr, "SCO"), "17");
    EXPECT_EQ(QrFeld(qr, "STA"), "2024-03-05T14:07:01.000Z");
    EXPECT_EQ(QrFeld(qr, "FIN"), "2024-03-05T14:07:09.000Z");
    EXPECT_EQ(QrFeld(qr, "ZFO"), "unixTime");
    EXPECT_EQ(QrFeld(qr, "SIG"), "");
    EXPECT_EQ(QrFeld("", "TNR"), "");
    EXPECT_EQ(QrFeld("V0;S;P;D", "TNR"), "");
    // The last piece counts once the closing ';' is added.
    EXPECT_EQ(QrFeld("a;b;c;d;e", "TNR"), "e");
}

TEST(DruckText, ControlSequences)
{
    EXPECT_EQ(ZeilenEnden(2), QByteArray("\r\n\r\n"));
    EXPECT_EQ(ZeilenEnden(0), QByteArray());
    EXPECT_EQ(DokumentStart("e3", 2),
        QByteArray("\x1b"
                   "e3\x1b"
                   "e3"));
    EXPECT_EQ(DokumentStart("e3", 0), QByteArray());
    EXPECT_EQ(Logo(), QByteArray("\x1d\x2f\x30"));
    EXPECT_EQ(TeilSchnitt(1), QByteArray("\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\x1b\x69\r\n"));
    EXPECT_EQ(VollSchnitt(2), QByteArray("\r\n\r\n\x1d\x56\x31"));
    EXPECT_EQ(Seitenvorschub(1), QByteArray("\x0c\r\n"));
    EXPECT_EQ(DruckerWaehlen(), QByteArray("\x1b\x3d\x01", 3));
    EXPECT_EQ(DruckerAbwaehlen(), QByteArray("\x1b\x3d\x00", 3));
    EXPECT_EQ(DisplayRahmenDrucker(), QByteArray("\x04\x01\x3d\x31\x17", 5));
}

TEST(DruckText, QrCodeCommands)
{
    const QByteArray erwartet = QByteArray("\x1d\x28\x6b\x04\x00\x31\x41\x32\x00", 9) // model 2
        + QByteArray("\x1d\x28\x6b\x03\x00\x31\x43\x04", 8) // module size
        + QByteArray("\x1d\x28\x6b\x03\x00\x31\x45\x31", 8) // error correction M
        + QByteArray("\x1d\x28\x6b\x06\x00\x31\x50\x30", 8) + "V0;" // store 3 bytes
        + QByteArray("\x1d\x28\x6b\x03\x00\x31\x51\x30", 8); // print
    EXPECT_EQ(QrCode("V0;"), erwartet);
    // The length of the stored data in two bytes, low first.
    const QByteArray lang(300, 'A');
    const QByteArray b = QrCode(lang);
    EXPECT_EQ(b.mid(25, 8), QByteArray("\x1d\x28\x6b\x2f\x01\x31\x50\x30", 8));
    EXPECT_TRUE(QrCode(QByteArray()).isEmpty());
    EXPECT_TRUE(QrCode(QByteArray(7090, 'A')).isEmpty());
}

} // namespace
