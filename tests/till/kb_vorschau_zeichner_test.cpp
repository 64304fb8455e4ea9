// The receipt preview's rows drawn from the cache look exactly as the standard drawing: the
// list is grabbed with the standard item delegate and with the cache (first paint and a
// repaint from the cache), and the images must be equal pixel for pixel.
#include "till/bildschirm/kb_vorschau_zeichner.h"

#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QListWidget>
#include <QStyledItemDelegate>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>

namespace {

// A receipt as the printer writes it: fixed columns, a long line that does not fit the list
// and is shortened with an ellipsis, an empty line, umlauts.
const QStringList kZeilen { QStringLiteral("Vendaro Testladen"), QStringLiteral("Musterstraße 1, 12345 Köln"),
    QString(), QStringLiteral("  1 x Bleistift HB              0,99 A"),
    QStringLiteral("  2 x Radiergummi               1,98 A"),
    QStringLiteral("-1 x Bleistift HB              -0,99 A"),
    QStringLiteral("Summe EUR                        1,98"),
    QStringLiteral("TSE-Signatur: ") + QString(120, QLatin1Char('x')),
    QStringLiteral("Zurück                           8,02") };

struct Fall {
    const char* name;
    std::function<void(QListWidget&)> vorbereiten;
};
[[maybe_unused]] void PrintTo(const Fall& f, std::ostream* os)
{
    *os << f.name;
}

// Rows are cached on a screen of whole-numbered pixel ratio only.
bool Ganzzahlig(const QWidget& w)
{
    return w.devicePixelRatioF() == std::floor(w.devicePixelRatioF());
}

QImage Bild(QListWidget& l)
{
    l.viewport()->update();
    return l.grab().toImage();
}

class VorschauZeichnerTest : public ::testing::TestWithParam<Fall> { };

TEST_P(VorschauZeichnerTest, DrawsEveryRowAsTheStandardDelegateDoes)
{
    QWidget fenster;
    fenster.resize(360, 260);
    auto* l = new QListWidget(&fenster);
    l->setGeometry(0, 0, 360, 260);
    l->setUniformItemSizes(true);
    l->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    l->addItems(kZeilen);
    fenster.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fenster));
    GetParam().vorbereiten(*l);
    QApplication::processEvents();

    const QImage standard = Bild(*l);
    auto* zeilen = new till::VorschauZeichner(l);
    l->setItemDelegate(zeilen);
    const QImage ersteMal = Bild(*l);
    const int gezeichnet = zeilen->Gezeichnet();
    const QImage nochmal = Bild(*l);

    EXPECT_TRUE(ersteMal == standard);
    EXPECT_TRUE(nochmal == standard);
    EXPECT_GT(gezeichnet, 0);
    if (Ganzzahlig(*l) && l->item(0)->icon().isNull() && l->item(0)->background().style() == Qt::NoBrush) {
        // The repaint drew no row anew: every one came from the cache.
        EXPECT_EQ(zeilen->Gezeichnet(), gezeichnet);
        EXPECT_GT(zeilen->AusDemCache(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Faelle, VorschauZeichnerTest,
    ::testing::Values(Fall { "OhneAuswahl", [](QListWidget&) {} },
        Fall { "LetzteZeileAusgewaehlt", [](QListWidget& l) { l.setCurrentRow(l.count() - 1); } },
        Fall { "MitFokus",
            [](QListWidget& l) {
                l.setCurrentRow(3);
                QApplication::setActiveWindow(l.window());
                l.setFocus(Qt::OtherFocusReason);
            } },
        Fall { "GesperrteListe",
            [](QListWidget& l) {
                l.setCurrentRow(2);
                l.setEnabled(false);
            } },
        Fall { "KleineSchrift",
            [](QListWidget& l) {
                QFont f = l.font();
                f.setPointSize(9);
                l.setFont(f);
            } },
        Fall { "MitHintergrund",
            [](QListWidget& l) {
                // Not a plain row: drawn by the standard delegate itself.
                for (int i = 0; i < l.count(); ++i)
                    l.item(i)->setBackground(QColor(250, 240, 200));
            } },
        Fall { "MitSymbol",
            [](QListWidget& l) {
                QPixmap p(8, 8);
                p.fill(Qt::red);
                for (int i = 0; i < l.count(); ++i)
                    l.item(i)->setIcon(QIcon(p));
            } }),
    [](const ::testing::TestParamInfo<Fall>& i) { return std::string(i.param.name); });

TEST(VorschauZeichner, ARowWhoseTextOrStateChangesIsDrawnAnew)
{
    QListWidget l;
    l.resize(300, 200);
    l.addItems(kZeilen);
    auto* zeilen = new till::VorschauZeichner(&l);
    l.setItemDelegate(zeilen);
    l.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&l));
    const bool zaehlt = Ganzzahlig(l);
    Bild(l);
    const int vorher = zeilen->Gezeichnet();
    Bild(l);
    if (zaehlt)
        EXPECT_EQ(zeilen->Gezeichnet(), vorher); // nothing changed: every row from the cache

    l.item(3)->setText(QStringLiteral("  1 x Bleistift 2B              1,09 A"));
    Bild(l);
    if (zaehlt)
        EXPECT_EQ(zeilen->Gezeichnet(), vorher + 1); // only the row whose text changed
    l.setCurrentRow(4);
    const QImage mitCache = Bild(l);
    if (zaehlt)
        EXPECT_GT(zeilen->Gezeichnet(), vorher + 1); // the row now selected

    // What the cache showed after both changes is the standard drawing of the list.
    l.setItemDelegate(new QStyledItemDelegate(&l));
    EXPECT_TRUE(Bild(l) == mitCache);
}

} // namespace
