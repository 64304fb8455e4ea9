// One amount for a receipt line wherever it is shown, printed, posted or signed: a line typed
// at the real till screen and paid goes through the running total, the printed line, the
// foot with its VAT table, the posting into the day's journal and the TSE transaction, and
// all of them carry the same amount, for every kind of price unit.
#include "support/buchung_fixture.h"
#include "support/installation.h"
#include "support/tasten.h"

#include "core/kb_steuer.h"
#include "till/bildschirm/kb_kas.h"
#include "till/druck/kas_druck.h"
#include "till/kas_verdrahtung.h"
#include "till/regeln/kas_preis.h"

#include "core/kb_geld.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using namespace buchtest;
using vdtest::Taste;
using vdtest::Tippe;

namespace {

struct BetragFall {
    const char* name;
    const char* eingabe; // typed into the article field
    double artikelPP; // PP of article 10001
    double zeilenPP; // < 0: as the entry sets it; else written into the line before POS OK
    double erwartet; // 3 at 5,00
};

void PrintTo(const BetragFall& c, std::ostream* os)
{
    *os << c.name;
}

class Zeilenbetrag : public ::testing::TestWithParam<BetragFall> {
protected:
    OhneSyncAktiv ohneSync;
    vdtest::TempDir dir;
    vdsys::ScriptedMessageService boxes;
    vdsys::ScopedMessageService scoped { boxes };
    TseStand tse;
    vdtest::KasProtokoll bezahlung; // the payment double's calls
    vdtest::ZahlungDouble* zahlung = nullptr;
    KasDienste dienste;
    std::unique_ptr<ScopedKasDienste> aktiv;
    vdtest::Installation inst { dir.path() };
    std::unique_ptr<core::Tfokbhau>& hau = inst.hau;
    std::unique_ptr<core::TdmKasse>& dm = inst.dm;

    void SetUp() override
    {
        vdsys::resetProgramEnd();
        ASSERT_TRUE(inst.Demo());
        for (const QString& ordner : { inst.lokal, inst.ordavia + "daten/" }) {
            xb::Table a;
            a.setDatabaseName(ordner);
            a.setTableName("ARTIKEL.DBF");
            if (!QFile::exists(ordner + "ARTIKEL.DBF"))
                continue;
            a.open();
            for (a.first(); !a.eof(); a.next())
                if (a.asString("ARNR").trimmed() == "10001") {
                    a.edit();
                    a.setNumber("PP", GetParam().artikelPP);
                    a.post();
                }
            a.close();
        }
        dienste.tse = std::make_unique<TseDouble>(tse);
        dienste.buchung = std::make_unique<KassBuchung>();
        // What the payment dialog leaves behind for a paid receipt: the foot printed (which
        // fills the VAT table of the tender record), cash for the whole total, the receipt
        // posted.
        auto z = std::make_unique<vdtest::ZahlungDouble>(bezahlung);
        z->buchen = true;
        z->fuss = true;
        zahlung = z.get();
        dienste.zahlung = std::move(z);
        dienste.druck = std::make_unique<BonDruck>();
        aktiv = std::make_unique<ScopedKasDienste>(dienste);
    }
    void TearDown() override
    {
        inst.Beenden();
        aktiv.reset();
        vdsys::resetProgramEnd();
    }
    Tfokbkas* starte()
    {
        inst.Programm([](core::Tfokbhau& h, core::TdmKasse&) { VerdrahteKasse(h); });
        return fokbkas();
    }
    // The amount printed last on a line ("... 15,00 1": the amount before the VAT code, or
    // the line's last figure).
    static double betragAus(const QString& zeile)
    {
        static const QRegularExpression zahl(QStringLiteral("-?[0-9.]*[0-9],[0-9]{2}"));
        double wert = -1;
        for (auto it = zahl.globalMatch(zeile); it.hasNext();) {
            QString t = it.next().captured();
            t.remove('.').replace(',', '.');
            wert = t.toDouble();
        }
        return wert;
    }
};

TEST_P(Zeilenbetrag, ScreenPrintFootPostingAndTseAgree)
{
    const BetragFall& f = GetParam();
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    ASSERT_EQ(QApplication::focusWidget(), k->EditMenge);
    Tippe("3");
    Taste(Qt::Key_Return);
    Tippe(f.eingabe);
    Taste(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), k->EditVk);
    Tippe("5,00");
    if (f.zeilenPP >= 0) {
        xb::Table& t = dm->tabKasse;
        t.last();
        t.edit();
        t.setNumber("PP", f.zeilenPP);
        t.post();
    }
    Taste(Qt::Key_Return); // POS OK: counted and printed
    ASSERT_EQ(k->laPos->text(), "1");
    EXPECT_TRUE(boxes.shown().isEmpty());

    // 1. the running total on the screen, which goes to the payment
    EXPECT_DOUBLE_EQ(k->beleg.vTotal, f.erwartet) << "screen";
    // 2. the printed line
    QStringList vorschau;
    for (int i = 0; i < k->lbBonVor->count(); ++i)
        vorschau << k->lbBonVor->item(i)->text();
    const QStringList posZeilen = vorschau.filter("* ");
    ASSERT_EQ(posZeilen.size(), 1) << T(vorschau);
    EXPECT_DOUBLE_EQ(betragAus(posZeilen[0]), f.erwartet) << "printed line: " << posZeilen[0].toStdString();

    k->btTotal->click();
    QApplication::processEvents();
    // 3. the foot and its VAT table
    QStringList fuss;
    for (int i = 0; i < k->lbBonVor->count(); ++i)
        fuss << k->lbBonVor->item(i)->text();
    const QStringList summenZeile = fuss.filter("Summe");
    ASSERT_EQ(summenZeile.size(), 1) << T(fuss);
    EXPECT_DOUBLE_EQ(betragAus(summenZeile[0]), f.erwartet) << "foot";
    EXPECT_DOUBLE_EQ(zahlung->mwbas, f.erwartet) << "VAT table";
    // 4. the posting: the journal line's amount as the posting reckons it
    xb::Table& pos = dm->tabTag;
    pos.first();
    ASSERT_FALSE(pos.isEmpty());
    Preisfindung preis(PreisTabellen::AusModul(*dm),
        PreisEinstellungen::Lesen(dm->tabVardat, dm->VardatTable, hau.get()), vdsys::activeClock());
    EXPECT_DOUBLE_EQ(
        preis.PosPreisZeile(pos, pos.asNumber("KRAB"), pos.asNumber("VK"), pos.asNumber("MENGE")), f.erwartet)
        << "journal";
    // 5. the TSE: the gross of the VAT rate and the line sent (quantity in price units × price)
    ASSERT_EQ(tse.abschluesse.size(), 1u) << T(tse.aufrufe);
    double brutto = 0;
    for (const auto& [satz, b] : tse.abschluesse[0].mwst)
        brutto += b;
    EXPECT_DOUBLE_EQ(brutto, f.erwartet) << "TSE VAT";
    const QStringList tseZeilen = tse.aufrufe.filter(QRegularExpression("^UpTransPos RECEIPT "));
    ASSERT_EQ(tseZeilen.size(), 1) << T(tse.aufrufe);
    const QStringList teile = tseZeilen[0].split(' ');
    ASSERT_GE(teile.size(), 5);
    const double tseMenge = teile[teile.size() - 3].toDouble();
    const double tsePreis = QLocale(QLocale::German).toDouble(teile[teile.size() - 2]);
    EXPECT_DOUBLE_EQ(core::RundeBetrag(tseMenge * tsePreis), f.erwartet)
        << "TSE line " << tseZeilen[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(Preiseinheiten, Zeilenbetrag,
    ::testing::Values(BetragFall { "PriceUnit0IsPerPiece", "10001", 0, -1, 15.00 },
        BetragFall { "PriceUnit1IsPerPiece", "10001", 1, -1, 15.00 },
        BetragFall { "PriceUnit6", "10001", 6, -1, 2.50 },
        BetragFall { "PriceUnit100", "10001", 100, -1, 0.15 },
        BetragFall { "PriceUnit2Point5CountsAsThree", "10001", 2.5, -1, 5.00 },
        BetragFall { "ArticlePriceUnitWhenTheLineHasNone", "10001", 100, 0, 0.15 },
        BetragFall { "LinePriceUnitBeforeTheArticles", "10001", 100, 6, 2.50 },
        BetragFall { "MissingArticleHasNoPriceUnit", "OB", 0, 100, 15.00 }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
