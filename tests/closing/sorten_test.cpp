// The denomination count window.

#include "closing/buero/kb_sorten.h"
#include "core/kb_vardaten.h"
#include "support/buchung_fixture.h"
#include "xbase/table_model.h"

#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace {

// Each test gets a posting environment whose VariTable holds the standard denominations for EUR,
// which the window reads as the main currency when it fills its grid.
struct SortenUmgebung : buchtest::BuchungsUmgebung {
    SortenUmgebung() { EXPECT_TRUE(core::SchreibeStandardSorten(dm->VariTable, "EUR")); }
};

TEST(SortenZaehlen, FuelltJedeSorteDerHauptwaehrung)
{
    SortenUmgebung u;
    closing::TSortenZaehlen w;
    w.show();
    QAbstractItemModel* m = w.dbgSorten->model();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->rowCount(), 15);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), "Sorte");
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), "Anzahl");
    EXPECT_EQ(m->data(m->index(0, 0)).toString(), "0,01");
    EXPECT_EQ(m->data(m->index(14, 0)).toString(), "500,00");
    EXPECT_FALSE(m->flags(m->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(m->flags(m->index(0, 1)) & Qt::ItemIsEditable);
    // The cursor starts on the count cell of the first row, so the cashier can type a count at
    // once.
    EXPECT_EQ(w.dbgSorten->currentIndex(), m->index(0, 1));
    EXPECT_EQ(w.Summe(), 0);
}

// Return advances only when the current row's count is above zero; with a count of 0 the cursor
// stays on row 0.
TEST(SortenZaehlen, EnterGehtNurBeiAnzahlUeberNullWeiter)
{
    SortenUmgebung u;
    closing::TSortenZaehlen w;
    w.show();
    QAbstractItemModel* m = w.dbgSorten->model();
    QTest::keyClick(w.dbgSorten, Qt::Key_Return);
    EXPECT_EQ(w.dbgSorten->currentIndex().row(), 0);
    w.SetzAnzahl(0, 3);
    QTest::keyClick(w.dbgSorten, Qt::Key_Return);
    EXPECT_EQ(w.dbgSorten->currentIndex().row(), 1);
    EXPECT_EQ(m->data(m->index(0, 1)).toString(), "3");
}

TEST(SortenZaehlen, AnzahlNurGanzUndNichtNegativ)
{
    SortenUmgebung u;
    closing::TSortenZaehlen w;
    w.show();
    QAbstractItemModel* m = w.dbgSorten->model();
    // The model refuses negative and non-numeric counts and any edit in the denomination column.
    EXPECT_FALSE(m->setData(m->index(1, 1), "-2"));
    EXPECT_FALSE(m->setData(m->index(1, 1), "zwei"));
    EXPECT_FALSE(m->setData(m->index(1, 0), "7"));
    EXPECT_TRUE(m->setData(m->index(1, 1), "2"));
}

TEST(SortenZaehlen, OkDrucktDieZaehlungUndSchliesst)
{
    SortenUmgebung u;
    closing::TSortenZaehlen w;
    w.show();
    w.SetzAnzahl(14, 2); // 2 x 500
    w.SetzAnzahl(3, 7); // 7 x 0.10
    // Summe is in cents: 2 x 50000 + 7 x 10 = 100070, which is 1000,70.
    EXPECT_EQ(w.Summe(), 100070);
    // Cleared so the check below sees only what the OK click printed.
    u.druck.zeilen.clear();
    EXPECT_TRUE(w.btOkClick());
    EXPECT_EQ(u.druck.zeilen, QStringList { "SORTEN ff" });
    EXPECT_EQ(w.result(), QDialog::Accepted);
    // The print reads the count table.
    xb::Table& s = u.dm->SortenTable;
    double summe = 0;
    // Recomputes the total from the stored table as denomination times quantity, matching Summe's
    // 100070 cents.
    for (s.first(); !s.eof(); s.next())
        summe += s.asNumber("SORTE") * s.asNumber("MENGE");
    EXPECT_DOUBLE_EQ(summe, 1000.70);
}

TEST(SortenZaehlen, WaehrungOhneSortenGibtLeereZaehlung)
{
    SortenUmgebung u;
    closing::TSortenZaehlen w;
    w.show();
    // Only EUR denominations were written, so filling for CHF succeeds but yields no rows and a
    // zero sum.
    ASSERT_TRUE(w.SortenFuellen("CHF"));
    EXPECT_EQ(w.dbgSorten->model()->rowCount(), 0);
    EXPECT_EQ(w.Summe(), 0);
}

TEST(SortenZaehlen, AbbrechenDrucktNichts)
{
    SortenUmgebung u;
    closing::TSortenZaehlen w;
    w.show();
    u.druck.zeilen.clear();
    w.btAbbrechen->click();
    EXPECT_FALSE(u.druck.zeilen.contains("SORTEN ff"));
    EXPECT_EQ(w.result(), QDialog::Rejected);
}

} // namespace
