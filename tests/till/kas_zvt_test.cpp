// The card terminal's protocol: checksum, amounts, framing and the reading of what comes back.
#include "till/geraete/kas_zvt.h"

#include <gtest/gtest.h>

using namespace till;

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so the blanks only group the bytes
// for reading.
QByteArray hex(const char* h)
{
    return QByteArray::fromHex(QByteArray(h));
}

TEST(Zvt, ChecksumOfTheFramedAcknowledgement)
{
    quint16 lo = 0, hi = 0;
    // The checksum comes back in two out-parameters. The input is the unit followed by the byte
    // 03.
    zvt::CRC16CheckSum(hex("800000 03"), lo, hi);
    EXPECT_EQ(lo, 0xf5);
    EXPECT_EQ(hi, 0x1f);
    // Rahmen wraps the unit between 10 02 and 10 03 and appends the two checksum bytes, low byte
    // first: f5 then 1f.
    EXPECT_EQ(zvt::Rahmen(zvt::Quittung()), hex("1002 800000 1003 f51f"));
    // The negative answer the terminal sends.
    EXPECT_EQ(zvt::Rahmen(hex("846b00")), hex("1002 846b00 1003 f241"));
}

struct BetragFall {
    const char* name;
    double betrag;
    // An empty bcd marks an amount that must be refused, which the test detects by its first
    // character being 0.
    const char* bcd; // "" : refused
};
class ZvtBetrag : public ::testing::TestWithParam<BetragFall> { };
TEST_P(ZvtBetrag, InCentsAsTwelveBcdDigits)
{
    const auto b = zvt::BetragBcd(GetParam().betrag);
    if (*GetParam().bcd == 0) {
        EXPECT_FALSE(b.has_value());
        return;
    }
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->toHex(), QByteArray(GetParam().bcd));
}
// Amounts are rounded to cents and written as twelve digits. 19.999 gives 2000 cents, and
// 12345678.9 gives 1234567890 cents. A negative amount gives no value.
INSTANTIATE_TEST_SUITE_P(Betraege, ZvtBetrag,
    ::testing::Values(BetragFall { "TwelveFifty", 12.50, "000000001250" },
        BetragFall { "Twelve", 12, "000000001200" }, BetragFall { "Ten", 10.00, "000000001000" },
        BetragFall { "OneCent", 0.01, "000000000001" },
        BetragFall { "RoundedToCents", 19.999, "000000002000" },
        BetragFall { "Large", 12345678.9, "001234567890" }, BetragFall { "Negative", -1, "" }),
    [](const auto& i) { return std::string(i.param.name); });

TEST(Zvt, MessagesAsTheTerminalExpectsThem)
{
    const QByteArray b = *zvt::BetragBcd(12.50);
    EXPECT_EQ(zvt::AutorisierungTcp(b), hex("06010704 000000001250"));
    EXPECT_EQ(zvt::AutorisierungSeriell(b), hex("06010a04 000000001250 490978"));
    EXPECT_EQ(zvt::Abmeldung(), hex("060200"));
    // PasswortBcd takes exactly six digits: five digits, or a letter, give no value.
    EXPECT_EQ(zvt::Anmeldung(*zvt::PasswortBcd("123456")), hex("060006 123456 00 0978"));
    EXPECT_FALSE(zvt::PasswortBcd("12345").has_value());
    EXPECT_FALSE(zvt::PasswortBcd("12345a").has_value());
}

TEST(Zvt, EveryDleBetweenStxAndEtxIsSentTwiceAndCountedOnce)
{
    const QByteArray a = zvt::AutorisierungSeriell(*zvt::BetragBcd(10.00));
    const QByteArray r = zvt::Rahmen(a);
    // The checksum covers the unit as built, with 03 appended, and not the doubled bytes of the
    // frame.
    const quint16 crc = zvt::Crc16(a + char(3));
    // The amount 10.00 ends in the byte 10, which the frame carries twice. The checksum follows
    // low byte first.
    EXPECT_EQ(r, hex("1002 06010a04 0000000010 1000 490978 1003") + char(crc & 0xff) + char(crc >> 8));
    // The password too.
    EXPECT_EQ(
        zvt::Rahmen(zvt::Anmeldung(*zvt::PasswortBcd("101010"))).mid(2, 9), hex("060006 1010 1010 1010"));
}

TEST(Zvt, TheTraceHidesThePassword)
{
    const QByteArray a = zvt::Anmeldung(*zvt::PasswortBcd("101099"));
    // Spur writes bytes as spaced hex and hides the three password bytes as **.
    EXPECT_EQ(zvt::Spur(a), "06 00 06 ** ** ** 00 09 78");
    const QString gerahmt = zvt::Spur(zvt::Rahmen(a));
    // In the frame, password 101099 becomes 10 10 10 10 99, so five bytes are hidden, and "99"
    // must not appear anywhere.
    EXPECT_TRUE(gerahmt.startsWith("10 02 06 00 06 ** ** ** ** ** 00 09 78 10 03")) << gerahmt.toStdString();
    EXPECT_FALSE(gerahmt.contains("99"));
    EXPECT_EQ(zvt::Spur(hex("800000")), "80 00 00");
}

TEST(Zvt, SerialReaderTakesFramesApartAndChecksThem)
{
    const QByteArray status = zvt::Rahmen(hex("040f06 2700 040000001050 490978"));
    QByteArray p = QByteArray(1, zvt::kAck) + status;
    // A leading acknowledge byte comes back alone, and laenge tells the caller how much to remove
    // from its buffer.
    auto s = zvt::NaechstesSeriell(p);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->art, zvt::SeriellStueck::Art::Ack);
    p.remove(0, s->laenge);
    // In pieces: nothing until the checksum is there.
    for (qsizetype n = 1; n < p.size(); ++n)
        EXPECT_FALSE(zvt::NaechstesSeriell(p.left(n)).has_value()) << n;
    s = zvt::NaechstesSeriell(p);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->art, zvt::SeriellStueck::Art::Einheit);
    EXPECT_EQ(s->apdu, hex("040f06 2700 040000001050 490978"));
    EXPECT_EQ(s->laenge, p.size());
    // The doubled DLE comes back single.
    s = zvt::NaechstesSeriell(zvt::Rahmen(hex("0401 10 10")));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->apdu, hex("04011010"));
    // One wrong bit in the checksum.
    QByteArray kaputt = status;
    kaputt[kaputt.size() - 1] = char(kaputt.at(kaputt.size() - 1) ^ 1);
    // A frame with a wrong checksum still comes back, as Kaputt, with laenge covering the whole
    // frame so it can be dropped.
    s = zvt::NaechstesSeriell(kaputt);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->art, zvt::SeriellStueck::Art::Kaputt);
    EXPECT_EQ(s->laenge, kaputt.size());
    EXPECT_EQ(zvt::NaechstesSeriell(QByteArray(1, zvt::kNak))->art, zvt::SeriellStueck::Art::Nak);
    EXPECT_EQ(zvt::NaechstesSeriell(hex("41"))->art, zvt::SeriellStueck::Art::Muell);
}

TEST(Zvt, TcpReaderGoesByTheLengthByte)
{
    // Two leading zero bytes come before the first unit. They are counted in laenge (5) but are
    // not part of apdu.
    QByteArray p = hex("0000 800000 040f02 2700 060f00");
    auto t = zvt::NaechstesTcp(p, false);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->apdu, hex("800000"));
    EXPECT_EQ(t->laenge, 5);
    p.remove(0, t->laenge);
    t = zvt::NaechstesTcp(p, false);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->apdu, hex("040f022700"));
    // A length byte of 05 with only two bytes behind it is incomplete, so there is no value yet.
    EXPECT_FALSE(zvt::NaechstesTcp(hex("040f05 2700"), false).has_value());
    // A length of FF: two bytes follow, low first.
    const QByteArray lang = hex("0401ff 0300 aabbcc");
    t = zvt::NaechstesTcp(lang, false);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->apdu, lang);
    // A single 06 or 15 only when it stood alone for a round.
    EXPECT_FALSE(zvt::NaechstesTcp(hex("15"), false).has_value());
    // The second argument tells whether the lone byte has waited a round. Only then is it read as
    // Nak.
    EXPECT_EQ(zvt::NaechstesTcp(hex("15"), true)->art, zvt::TcpStueck::Art::Nak);
    // A framed unit over TCP.
    t = zvt::NaechstesTcp(zvt::Rahmen(zvt::Quittung()), false);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->apdu, zvt::Quittung());
}

} // namespace
