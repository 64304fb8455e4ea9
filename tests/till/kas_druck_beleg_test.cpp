// A sale printed on the in-memory printer port: header, lines, foot, VAT table and TSE block,
// byte for byte, for each layout width, the printer types' control bytes, the Dutch foot and
// the preview list.
#include "kas_druck_fixture.h"

#include "core/kb_geld.h"
#include "core/kb_text.h"
#include "till/druck/kas_druck_format.h"

#include <QRegularExpression>

using namespace drucktest;

namespace {

// Lines as the printer gets them: umlauts for its code page, code page 1252, CR LF.
QByteArray Druckzeilen(const QStringList& zeilen)
{
    QByteArray b;
    for (const QString& z : zeilen)
        b += Bytes(core::UmlauteNachOem(z)) + "\r\n";
    return b;
}

QString B(int n)
{
    return QString(n, ' ');
}

class Beleg : public Druck {
protected:
    // Two lines with two VAT codes, paid 10,00 in cash.
    void standardBeleg()
    {
        zeile(2, 1.99, "Äpfel Elstar", "1", "OB", "10001");
        zeile(1, 2.50, "Spülmittel", "2", "HW", "10002");
        zahlung({ { "Bar", 10 } }, "Bar", -3.52);
        pos(2);
    }
    // The document of standardBeleg: POS for each line, FUSS, FUSSTSE with the end.
    void druckeBeleg()
    {
        allePos();
        EXPECT_TRUE(druck.MantelDruck("FUSS"));
        EXPECT_TRUE(druck.MantelDruck("FUSSTSE", true));
    }
};

TEST_F(Beleg, FortyColumnsByteForByte)
{
    standardBeleg();
    druckeBeleg();
    const QStringList text = {
        B(15) + "Demo-Laden",
        "",
        "1 Bon 17   Bed.:Anna",
        "",
        // goods group, quantity, price with currency, amount, VAT code; then the text
        "OB    2,000*      1,99 EUR        3,98 1",
        "  Äpfel Elstar",
        "HW    1,000*      2,50 EUR        2,50 2",
        "  Spülmittel",
        B(25) + "-------------",
        "",
        " Pos. 2     Summe      EUR        6,48",
        B(12) + "Bar        EUR       10,00",
        B(12) + "Bar Zurück EUR        3,52",
        "",
        " MW 1      7% =     0,26 aus       3,98",
        " MW 2     19% =     0,40 aus       2,50",
        "",
        B(9) + "Datum 05.03.2024 14:07",
        QString(40, '-'),
        B(17) + "Danke",
        "",
        QString(40, '-'),
        "TSE - Transaktion:" + B(22),
        "KEINE VERBINDUNG ZUR TSE" + B(16),
        QString(40, '-'),
    };
    // drutyp "2" without combined display ends with a form feed.
    EXPECT_EQ(port->bytes(), Druckzeilen(text) + "\x0c");
    EXPECT_TRUE(meldungen().isEmpty()) << meldungen().join('\n').toStdString();
    // The preview list holds the document as text, without control bytes.
    EXPECT_EQ(vorschau(), text);
    // The VAT table went into the tender record.
    xb::Table& z = dm->tabZahl;
    z.last();
    EXPECT_EQ(z.asString("MWKZ1").trimmed(), "1");
    EXPECT_DOUBLE_EQ(z.asNumber("MWBETR1"), 0.26);
    EXPECT_DOUBLE_EQ(z.asNumber("MWBAS1"), 3.98);
    EXPECT_EQ(z.asString("MWKZ2").trimmed(), "2");
    EXPECT_DOUBLE_EQ(z.asNumber("MWBETR2"), 0.40);
    EXPECT_EQ(z.asString("MWKZ3").trimmed(), "");
    EXPECT_EQ(z.asNumber("MWBAS3"), 0);
    // The first line opened the receipt; the display showed each line.
    EXPECT_FALSE(kasse->beleg.lKassKopf);
    EXPECT_EQ(display.zeilen,
        QStringList({ "Display [Äpfel Elstar][2,0*1,99=3,98]", "Display [Spülmittel][1,0*2,50=2,50]" }));
}

struct BreitenFall {
    const char* name;
    int breite;
    QStringList zeilen; // the two line items
    QStringList fuss; // sum, tender, change, VAT lines
};

void PrintTo(const BreitenFall& c, std::ostream* os)
{
    *os << c.name;
}

class Breiten : public Beleg, public ::testing::WithParamInterface<BreitenFall> { };

TEST_P(Breiten, LineItemsAndFootOfTheWidth)
{
    const BreitenFall& f = GetParam();
    setze({ { "DRUSPALTEN", f.breite } });
    standardBeleg();
    druckeBeleg();
    const QStringList alles = vorschau();
    ASSERT_GE(alles.size(), 8);
    EXPECT_EQ(alles.mid(4, 4), f.zeilen);
    // The rule above the sum, an empty line, then the sum.
    const int regel = int(alles.indexOf(B(f.breite - 15) + "-------------"));
    ASSERT_GT(regel, 0);
    EXPECT_EQ(alles.mid(regel + 2, 6), f.fuss);
    // What the printer got is the same text.
    EXPECT_EQ(port->bytes(), Druckzeilen(alles) + "\x0c");
}

INSTANTIATE_TEST_SUITE_P(Faelle, Breiten,
    ::testing::Values(BreitenFall { "W32", 32,
                          { "   2,000*     1,99      3,98 1", "Äpfel Elstar",
                              "   1,000*     2,50      2,50 2", "Spülmittel" },
                          // A sum line wider than W - 2 gives way: its blanks shrink, so that the
                          // position count is not cut.
                          { "Pos. 2    Summe    EUR    6,48", "    Bar        EUR       10,00",
                              "    Bar Zurück EUR        3,52", "", "MW 1     7%=   0,26 v.    3,98",
                              "MW 2    19%=   0,40 v.    2,50" } },
        BreitenFall { "W36", 36,
            { "      2,000*      1,99        3,98 1", "Äpfel Elstar", "      1,000*      2,50        2,50 2",
                "Spülmittel" },
            { ". 2     Summe      EUR        6,48", "        Bar        EUR       10,00",
                "        Bar Zurück EUR        3,52", "", "MW 1     7%=   0,26 v.    3,98",
                "MW 2    19%=   0,40 v.    2,50" } },
        BreitenFall { "W40", 40,
            { "OB    2,000*      1,99 EUR        3,98 1", "  Äpfel Elstar",
                "HW    1,000*      2,50 EUR        2,50 2", "  Spülmittel" },
            { " Pos. 2     Summe      EUR        6,48", B(12) + "Bar        EUR       10,00",
                B(12) + "Bar Zurück EUR        3,52", "", " MW 1      7% =     0,26 aus       3,98",
                " MW 2     19% =     0,40 aus       2,50" } }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

// Amounts wider than their columns: at every width each figure is printed whole (the price
// and the amount of the line, the sum, the tender, the VAT amount and its base), and no line
// is wider than the paper; where a figure does not fit, the line gives way.
struct GrossFall {
    const char* name;
    int breite;
    double betrag;
};

void PrintTo(const GrossFall& c, std::ostream* os)
{
    *os << c.name;
}

class GrosseBetraege : public Beleg, public ::testing::WithParamInterface<GrossFall> { };

TEST_P(GrosseBetraege, AreNeverCut)
{
    const GrossFall& f = GetParam();
    setze({ { "DRUSPALTEN", f.breite } });
    zeile(1, f.betrag, "Teuer", "2", "HW", "10002");
    zahlung({ { "Bar", f.betrag } }, "Bar", 0);
    pos(1);
    druckeBeleg();
    const QStringList alles = vorschau();
    const QString betrag = till::drucktext::Zahl(f.betrag, 7, 2);
    const QString mwst = till::drucktext::Zahl(core::RundeBetrag(f.betrag * 19 / 119), 5, 2);
    int ganz = 0, mwstGanz = 0;
    static const QRegularExpression zahl(QStringLiteral("-?[0-9]+,[0-9]{2}"));
    for (const QString& z : alles) {
        EXPECT_LE(z.size(), f.breite) << z.toStdString();
        for (auto it = zahl.globalMatch(z); it.hasNext();) {
            const QString t = it.next().captured();
            ganz += t == betrag;
            mwstGanz += t == mwst;
            // A figure that is the tail of an expected one lost its leading digits.
            EXPECT_FALSE(t != betrag && betrag.endsWith(t))
                << t.toStdString() << " in \"" << z.toStdString() << "\"";
            EXPECT_FALSE(t != mwst && mwst.endsWith(t))
                << t.toStdString() << " in \"" << z.toStdString() << "\"";
        }
    }
    // Price and amount of the line, the sum, the cash tender, the VAT base.
    EXPECT_EQ(ganz, 5) << alles.join(" | ").toStdString();
    EXPECT_EQ(mwstGanz, 1) << alles.join('\n').toStdString();
    EXPECT_EQ(port->bytes(), Druckzeilen(alles) + "\x0c");
}

INSTANTIATE_TEST_SUITE_P(Faelle, GrosseBetraege,
    ::testing::Values(GrossFall { "W40_9_99", 40, 9.99 }, GrossFall { "W40_99999_99", 40, 99999.99 },
        GrossFall { "W40_12345678_90", 40, 12345678.90 }, GrossFall { "W36_9_99", 36, 9.99 },
        GrossFall { "W36_99999_99", 36, 99999.99 }, GrossFall { "W36_12345678_90", 36, 12345678.90 },
        GrossFall { "W32_9_99", 32, 9.99 }, GrossFall { "W32_99999_99", 32, 99999.99 },
        GrossFall { "W32_12345678_90", 32, 12345678.90 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Passend, AFigureIsNeverCut)
{
    using till::drucktext::Passend;
    const struct {
        const char* name;
        QString zeile;
        int n;
        bool rechts;
        QStringList erwartet;
    } faelle[] = {
        { "fits: right-aligned", "Summe  9,99", 14, true, { "   Summe  9,99" } },
        { "a caption is cut as before", "Gesamt     Summe  9,99", 14, true, { "   Summe  9,99" } },
        { "a count is not cut", "Pos. 2     Summe  9,99", 14, true, { "  Pos. 2 Summe", "          9,99" } },
        { "blanks give way to a figure", "Pos. 1     Summe      EUR   12345678,90", 30, true,
            { "Pos. 1 Summe  EUR  12345678,90" } },
        { "each figure takes a line of its own", "1,000*  12345678,90 EUR  12345678,90", 20, true,
            { "              1,000*", "     12345678,90 EUR", "         12345678,90" } },
        { "left: kept as it stands", "MW 1  7%=  0,26", 20, false, { "MW 1  7%=  0,26" } },
        { "left: figures at the end give way", "MW 2    19%= 1971128,07 v. 12345678,90", 32, false,
            { "MW 2 19%= 1971128,07 v.", QString(21, ' ') + "12345678,90" } },
    };
    for (const auto& f : faelle)
        EXPECT_EQ(Passend(f.zeile, f.n, f.rechts), f.erwartet) << f.name;
}
