// The till screen through its real window on the demo installation: opening and closing,
// states and menu states, keys and F-keys, line entry with the total, TOTAL, and the
// recovery of an interrupted receipt.
#include "core/kb_dm.h"
#include "core/kb_ftasten.h"
#include "core/kb_geld.h"
#include "core/kb_hau.h"
#include "core/kb_kvardat.h"
#include "core/kb_steuer.h"
#include "core/kb_tasten.h"
#include "core/kb_uebersichten.h"
#include "core/lib2.h"
#include "demo_installation.h"
#include "support/installation.h"
#include "support/kas_doubles.h"
#include "support/kassen_tasten.h"
#include "support/programm_ende.h"
#include "support/temp_dir.h"
#include "system/message_service.h"
#include "system/program.h"
#include "till/bildschirm/kb_kas.h"
#include "till/kas_dienste.h"
#include "till/kas_tabellen.h"
#include "till/kas_verdrahtung.h"
#include "till/regeln/kas_regeln.h"
#include "xbase/table.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

using namespace till;
using vdtest::KassenZeile;
using vdtest::Taste;
using vdtest::Tippe;

namespace {

class Kasse : public ::testing::Test {
protected:
    vdtest::TempDir dir;
    vdsys::ScriptedMessageService boxes;
    std::unique_ptr<vdsys::ScopedMessageService> scoped;
    // The shared doubles of the services and the drawer's: every call goes into one log.
    vdtest::KasProtokoll log;
    vdtest::KasDoubles doubles { log, 3, &log.zeilen };
    vdtest::Installation inst { dir.path() };
    std::unique_ptr<core::Tfokbhau>& hau = inst.hau;
    std::unique_ptr<core::TdmKasse>& dm = inst.dm;
    const QString &lokal = inst.lokal, &netz = inst.netz, &ordavia = inst.ordavia;

    void SetUp() override
    {
        vdsys::resetProgramEnd();
        scoped = std::make_unique<vdsys::ScopedMessageService>(boxes);
        ASSERT_TRUE(inst.Demo());
        doubles.dienste.lade = std::make_unique<vdtest::LadeDouble>(log);
        doubles.Einsetzen();
    }
    void TearDown() override
    {
        inst.Beenden();
        doubles.Aufheben();
        vdsys::resetProgramEnd();
        core::SetzSprache(QString(), nullptr);
    }

    // Starts the main window; its first activation opens the till.
    Tfokbkas* starte()
    {
        inst.Programm([](core::Tfokbhau& h, core::TdmKasse&) { VerdrahteKasse(h); });
        return fokbkas();
    }

    double preisVon(const QString& arnr)
    {
        xb::Table& p = dm->tabArtVK;
        p.setTag("ARNRPLI");
        EXPECT_TRUE(p.seek(arnr.leftJustified(20) + "1  "));
        return p.asNumber("BVK");
    }
    int zeilen() const
    {
        int n = 0;
        xb::Table& t = dm->tabKasse;
        for (t.first(); !t.isEmpty() && !t.eof(); t.next())
            ++n;
        return n;
    }
    int anzahl(const QString& eintrag) const { return int(log.zeilen.count(eintrag)); }
};

TEST_F(Kasse, OpensAtTheFirstActivationInStateKasse)
{
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    EXPECT_TRUE(boxes.shown().isEmpty());
    EXPECT_TRUE(hau->lKasseOpen);
    EXPECT_EQ(hau->cFormActive, "Kasse");
    EXPECT_EQ(core::MenueZustand(), "Kasse");
    EXPECT_TRUE(k->beleg.lKassKopf);
    EXPECT_FALSE(k->btTotal->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), k->EditMenge);
    EXPECT_EQ(k->EditMenge->text(), "1,000"); // the quantity with the decimals of MENGE
    EXPECT_TRUE(dm->tabKasse.active());
    EXPECT_TRUE(dm->tabZahl.active());
    EXPECT_TRUE(dm->tabTag.active()); // the day's journal
    EXPECT_EQ(zeilen(), 1); // the entry line
    // F-keys the till serves.
    EXPECT_FALSE(core::FTasteAn(2));
    EXPECT_TRUE(core::FTasteAn(3));
    EXPECT_EQ(k->MFSPB[2], "f3_f3");
    EXPECT_EQ(k->MHint[4], "Artikelübersicht");
    EXPECT_EQ(core::FTastenKnopf(5)->toolTip(), "Artikelübersicht");
    EXPECT_TRUE(core::FTasteAn(10));
    EXPECT_FALSE(core::FTasteAn(4));
}

TEST_F(Kasse, MainMenuEntryActivatesTheOpenTillAndReopensAClosedOne)
{
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    ASSERT_TRUE(core::HatMenueHandler("KasseClick"));
    k->btCloseClick();
    QApplication::processEvents();
    EXPECT_EQ(fokbkas(), nullptr);
    EXPECT_FALSE(hau->lKasseOpen);
    EXPECT_EQ(core::MenueZustand(), "Haupt");
    EXPECT_TRUE(hau->cFormActive.isEmpty());
    core::MenueAufbauen(*hau, "Haupt");
    QPushButton* kasse = nullptr;
    for (QPushButton* b : core::cgMenu(*hau)->findChildren<QPushButton*>())
        if (b->text() == "Kasse")
            kasse = b;
    ASSERT_NE(kasse, nullptr);
    kasse->click();
    QApplication::processEvents();
    ASSERT_NE(fokbkas(), nullptr);
    EXPECT_TRUE(hau->lKasseOpen);
    EXPECT_EQ(hau->mdiArea()->subWindowList().size(), 1);
}

TEST_F(Kasse, MainWindowRefusesToCloseWhileTheTillIsOpen)
{
    ASSERT_NE(starte(), nullptr);
    boxes.expectWarning();
    EXPECT_FALSE(hau->close());
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown()[0].caption, "Kasse noch offen");
    EXPECT_NE(fokbkas(), nullptr);
}

TEST_F(Kasse, LinesThroughTheKeysOpenTheReceiptAndAddUp)
{
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    const double p1 = preisVon("10001");
    const double p2 = preisVon("10002");
    KassenZeile(*k, "2", "10001");
    EXPECT_EQ(k->laPos->text(), "1");
    EXPECT_EQ(k->laTotal->text(), QLocale(QLocale::German).toString(2 * p1, 'f', 2));
    EXPECT_FALSE(k->beleg.lKassKopf);
    EXPECT_EQ(core::MenueZustand(), "KasseAktiverBeleg");
    EXPECT_TRUE(k->btTotal->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), k->EditMenge);
    EXPECT_EQ(k->EditMenge->text(), "1,000"); // the quantity with the decimals of MENGE
    EXPECT_TRUE(k->EditArtWg->text().isEmpty());
    // The barcode of the second article, with the price typed over.
    xb::Table& bc = dm->ArtBCTable;
    bc.setTag("ARNR");
    ASSERT_TRUE(bc.seek("10002"));
    KassenZeile(*k, "1", bc.asString("BARCODE").trimmed(), "3,50");
    EXPECT_EQ(k->laPos->text(), "2");
    EXPECT_DOUBLE_EQ(k->beleg.vTotal, core::RundeBetrag(2 * p1 + 3.50));
    (void)p2;
    EXPECT_EQ(zeilen(), 3);
    dm->tabKasse.first();
    EXPECT_EQ(dm->tabKasse.asString("ISBN").trimmed(), "10001");
    EXPECT_EQ(dm->tabKasse.asNumber("MENGE"), 2);
    EXPECT_EQ(dm->tabKasse.asNumber("LASTREV"), 3);
    dm->tabKasse.next();
    EXPECT_EQ(dm->tabKasse.asString("ISBN").trimmed(), "10002");
    EXPECT_EQ(dm->tabKasse.asNumber("VK"), 3.50);
    // One TSE transaction for the receipt, each line printed once.
    EXPECT_EQ(anzahl("StartTrans RECEIPT 7"), 1);
    EXPECT_EQ(anzahl("POS"), 2);
    // The preview list is the printing's to fill; the print double leaves it empty.
    EXPECT_EQ(k->lbBonVor->count(), 0);
}

// While a day whose closing was sent waits for its move into the archive, the till takes no
// line: nothing may go into a day that is in no later closing.
TEST_F(Kasse, ASentDayWaitingForItsMoveTakesNoLine)
{
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    hau->lTagGesendet = true;
    boxes.expectWarning();
    KassenZeile(*k, "2", "10001");
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_TRUE(boxes.shown()[0].text.startsWith("Der Kassenabschluss des Tages ist gesendet"))
        << boxes.shown()[0].text.toStdString();
    EXPECT_TRUE(log.zeilen.filter("StartTrans").isEmpty()) << log.zeilen.join("\n").toStdString();
    EXPECT_TRUE(k->laPos->text().isEmpty() || k->laPos->text() == "0") << k->laPos->text().toStdString();
    EXPECT_EQ(core::MenueZustand(), "Kasse");
    // Once the closing is finished the line waiting in the entry goes in.
    hau->lTagGesendet = false;
    k->btPosOkClick();
    EXPECT_EQ(k->laPos->text(), "1");
    EXPECT_EQ(log.zeilen.filter("StartTrans").size(), 1) << log.zeilen.join("\n").toStdString();
}

TEST_F(Kasse, VariantSeventyTwoShowsTheTotalInCashRounding)
{
    for (const QString& ordner : { ordavia + "daten/", lokal }) {
        if (!QFile::exists(ordner + "VARDAT.DBF"))
            continue;
        xb::Table v;
        v.setDatabaseName(ordner);
        v.setTableName("VARDAT.DBF");
        v.open();
        v.first();
        v.edit();
        v.setNumber("VERSION", 72);
        v.post();
    }
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    KassenZeile(*k, "1", "10001", "1,12");
    EXPECT_DOUBLE_EQ(k->beleg.vTotal, 1.10);
    EXPECT_EQ(k->laTotal->text(), "1,10");
    KassenZeile(*k, "1", "10002", "1,06");
    EXPECT_DOUBLE_EQ(k->beleg.vTotal, 2.20); // 2,18 rounds up to the next ten cents
    EXPECT_EQ(k->laTotal->text(), "2,20");
}

// A line whose article is typed over: with article 10001 sold per 100, quantity 3, "10001",
// then back into the article field and another article or a goods group. The line keeps
// nothing the first article set: its price unit, description, goods group and list price
// come from the new entry, and the payment receives the new line's amount.
struct UeberschreibFall {
    const char* name;
    const char* neu; // typed over "10001"
    const char* preis; // typed into the price field, empty: the list price stays
    const char* gru; // goods group of the line afterwards
};

void PrintTo(const UeberschreibFall& c, std::ostream* os)
{
    *os << c.name;
}

class KasseUeberschrieben : public Kasse, public ::testing::WithParamInterface<UeberschreibFall> { };

TEST_P(KasseUeberschrieben, TheLineTakesEverythingFromTheNewEntry)
{
    const UeberschreibFall& f = GetParam();
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    xb::Table& a = dm->tabArtikel;
    a.setTag("ARNR");
    ASSERT_TRUE(a.seek("10001"));
    a.edit();
    a.setNumber("PP", 100);
    a.post();
    const QString ersteBez = a.asString("BEZ").trimmed();
    const double erwartet = QString(f.preis).isEmpty() ? core::RundeBetrag(3 * preisVon(f.neu)) : 3 * 2.00;

    Tippe("3");
    Taste(Qt::Key_Return);
    Tippe("10001");
    Taste(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), k->EditVk);
    dm->tabKasse.last();
    ASSERT_EQ(dm->tabKasse.asNumber("PP"), 100);
    Taste(Qt::Key_Up);
    ASSERT_EQ(QApplication::focusWidget(), k->EditArtWg);
    Tippe(f.neu);
    Taste(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), k->EditVk);
    if (!QString(f.preis).isEmpty())
        Tippe(f.preis);
    Taste(Qt::Key_Return);
    EXPECT_TRUE(boxes.shown().isEmpty());

    xb::Table& t = dm->tabKasse;
    t.first();
    EXPECT_EQ(t.asString("ISBN").trimmed(), f.neu);
    EXPECT_EQ(t.asNumber("PP"), 0);
    EXPECT_EQ(t.asString("GRU").trimmed(), f.gru);
    EXPECT_NE(t.asString("BEZ").trimmed(), ersteBez);
    t.last(); // back on the entry line, as the screen left it
    EXPECT_EQ(k->laTotal->text(), Betragstext(erwartet));
    k->btTotal->click();
    QApplication::processEvents();
    EXPECT_EQ(anzahl("Bezahlen " + vdtest::Betrag(erwartet)), 1) << log.zeilen.join(" | ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Kasse, KasseUeberschrieben,
    ::testing::Values(UeberschreibFall { "AnotherArticle", "10002", "", "OB" },
        UeberschreibFall { "AGoodsGroup", "GE", "2,00", "GE" }),
    [](const auto& info) { return std::string(info.param.name); });

// A quantity is kept exactly as typed up to the decimals of kasse.dbf's MENGE field (VARDAT
// mnkomma); more decimals get a message and leave the line's quantity as it was.
struct MengenFall {
    const char* name;
    int mnkomma;
    const char* eingabe;
    double gespeichert;
    const char* gezeigt;
    bool meldung;
};

void PrintTo(const MengenFall& c, std::ostream* os)
{
    *os << c.name;
}

class KasseMenge : public Kasse, public ::testing::WithParamInterface<MengenFall> { };

TEST_P(KasseMenge, KeptAsTypedOrRefusedWithAMessage)
{
    const MengenFall& f = GetParam();
    for (const QString& ordner : { ordavia + "daten/", lokal }) {
        xb::Table v;
        v.setDatabaseName(ordner);
        v.setTableName("VARDAT.DBF");
        if (!QFile::exists(ordner + "VARDAT.DBF"))
            continue;
        v.open();
        v.first();
        v.edit();
        v.setNumber("MNKOMMA", f.mnkomma);
        v.post();
        v.close();
    }
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    if (f.meldung)
        boxes.expectWarning();
    Tippe(f.eingabe);
    Taste(Qt::Key_Return);
    dm->tabKasse.last();
    EXPECT_DOUBLE_EQ(dm->tabKasse.asNumber("MENGE"), f.gespeichert);
    EXPECT_EQ(k->EditMenge->text(), f.gezeigt);
    ASSERT_EQ(boxes.shown().size(), f.meldung ? 1 : 0);
    if (f.meldung) {
        EXPECT_TRUE(boxes.shown()[0].text.startsWith(QStringLiteral("Die Menge \"%1\"").arg(f.eingabe)))
            << boxes.shown()[0].text.toStdString();
    }
    // Left again without a change, the quantity stays exactly what it is.
    k->EditMenge->setFocus();
    QApplication::processEvents();
    Taste(Qt::Key_Return);
    dm->tabKasse.last();
    EXPECT_DOUBLE_EQ(dm->tabKasse.asNumber("MENGE"), f.gespeichert);
}

INSTANTIATE_TEST_SUITE_P(Kasse, KasseMenge,
    ::testing::Values(MengenFall { "FourDecimalsAreKeptExactly", 4, "1,2345", 1.2345, "1,2345", false },
        MengenFall { "MoreDecimalsThanTheFieldHoldsAreRefused", 4, "1,23456", 1, "1,0000", true },
        MengenFall { "TrailingZerosAreNoDecimals", 3, "2,5000", 2.5, "2,500", false },
        MengenFall { "WholeQuantitiesOnly", 0, "2,5", 1, "1", true },
        MengenFall { "AWholeQuantity", 0, "3", 3, "3", false },
        MengenFall { "TooLargeForTheLineIsRefusedInGerman", 3, "999999999", 1, "1,000", true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Kasse, ThePriceShowsItsCurrencyExceptWhileEdited)
{
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    const QString preis = Betragstext(preisVon("10001"));
    Tippe("2");
    Taste(Qt::Key_Return);
    Tippe("10001");
    Taste(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), k->EditVk);
    EXPECT_EQ(k->EditVk->text(), preis);
    EXPECT_EQ(k->EditRabatt->text(), "0,00");
    Taste(Qt::Key_Up);
    ASSERT_EQ(QApplication::focusWidget(), k->EditArtWg);
    EXPECT_EQ(k->EditVk->text(), preis + " EUR");
    // The price read back from its shown form is the same price.
    Taste(Qt::Key_Return);
    Tippe("3,10");
    Taste(Qt::Key_Return);
    EXPECT_TRUE(boxes.shown().isEmpty());
    EXPECT_EQ(k->laTotal->text(), "6,20");
}

// While the program's window is not the active one the application has no focus widget, and
// a key can still reach a field: Enter then moves on from the field the key was sent to.
TEST_F(Kasse, EnterMovesOnFromTheFieldTheKeyReachedWithoutAnActiveWindow)
{
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    ASSERT_EQ(QApplication::focusWidget(), k->EditMenge);
    k->EditMenge->clearFocus();
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    QTest::keyClick(k->EditMenge, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(k->EditArtWg->hasFocus());
}

TEST_F(Kasse, PosOkOnAnEmptyLineDoesNothing)
{
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    k->btPosOk->click();
    QApplication::processEvents();
    EXPECT_TRUE(log.zeilen.isEmpty());
    EXPECT_EQ(zeilen(), 1);
    EXPECT_TRUE(k->beleg.lKassKopf);
}

// A price reaches the line while the article field holds nothing the till recognised (the
// focus came to the price field past its entry check, or an unknown number was typed and
// POS OK pressed): POS OK refuses it with a message, nothing is printed or started, and the
// line stays for the cashier. TOTAL does not close the receipt past it.
struct OhneArtikelFall {
    const char* name;
    const char* artikel; // typed into the article field without leaving it
    bool total; // TOTAL instead of POS OK
};

void PrintTo(const OhneArtikelFall& c, std::ostream* os)
{
    *os << c.name;
}

class KasseOhneArtikel : public Kasse, public ::testing::WithParamInterface<OhneArtikelFall> { };

TEST_P(KasseOhneArtikel, IsNeverConfirmed)
{
    const OhneArtikelFall& f = GetParam();
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    KassenZeile(*k, "1", "10001");
    const int vorher = anzahl("POS");
    const double total = k->beleg.vTotal;
    vdtest::Tippe(k->EditArtWg, f.artikel);
    vdtest::Tippe(k->EditVk, "9999");
    boxes.expectWarning();
    (f.total ? k->btTotal : k->btPosOk)->click();
    QApplication::processEvents();
    ASSERT_EQ(boxes.shown().size(), 1) << f.name;
    EXPECT_EQ(boxes.shown()[0].caption, "Kassier-Fehler");
    EXPECT_TRUE(boxes.shown()[0].text.startsWith("Die Position hat keinen Artikel"))
        << boxes.shown()[0].text.toStdString();
    EXPECT_EQ(anzahl("POS"), vorher);
    EXPECT_EQ(anzahl("Bezahlen " + vdtest::Betrag(total + 9999)), 0);
    EXPECT_DOUBLE_EQ(k->beleg.vTotal, total);
    xb::Table& t = dm->tabKasse;
    t.last();
    EXPECT_EQ(t.asNumber("LASTREV"), 0); // still the entry line
    EXPECT_EQ(t.asNumber("VK"), 9999);
    EXPECT_EQ(QApplication::focusWidget(), k->EditArtWg);
    EXPECT_TRUE(k->EditMenge->isEnabled()); // no payment began
}

INSTANTIATE_TEST_SUITE_P(Kasse, KasseOhneArtikel,
    ::testing::Values(OhneArtikelFall { "PriceWithAnEmptyArticleField", "", false },
        OhneArtikelFall { "PriceWithAnUnknownArticleNumber", "XQ4711", false },
        OhneArtikelFall { "TotalWithAnUnknownArticleNumber", "XQ4711", true }),
    [](const auto& info) { return std::string(info.param.name); });

// An entry that is no article, barcode, goods group or customer is refused with a message;
// the field keeps it for the cashier to correct, and the line stays unconfirmed.
TEST_F(Kasse, AnUnknownArticleNumberIsRefusedWithAMessage)
{
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    Tippe("1");
    Taste(Qt::Key_Return);
    Tippe("XQ4711");
    boxes.expectWarning();
    Taste(Qt::Key_Return);
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown()[0].caption, "Vendaro");
    EXPECT_TRUE(boxes.shown()[0].text.startsWith("Die Artikelnummer/Warengruppe \"XQ4711\" gibt es nicht."))
        << boxes.shown()[0].text.toStdString();
    EXPECT_EQ(QApplication::focusWidget(), k->EditArtWg);
    EXPECT_EQ(k->EditArtWg->text(), "XQ4711");
    EXPECT_EQ(anzahl("POS"), 0);
    EXPECT_TRUE(k->beleg.lKassKopf);
}

// Entering a field selects what it shows, so that a typed value replaces it: at the till's
// first opening too.
TEST_F(Kasse, AQuantityTypedAtTheFirstOpeningReplacesTheOneShown)
{
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    ASSERT_EQ(QApplication::focusWidget(), k->EditMenge);
    ASSERT_EQ(k->EditMenge->text(), "1,000");
    vdtest::TippeWieGesehen("2");
    Taste(Qt::Key_Return);
    EXPECT_TRUE(boxes.shown().isEmpty()) << boxes.shown()[0].text.toStdString();
    dm->tabKasse.last();
    EXPECT_EQ(dm->tabKasse.asNumber("MENGE"), 2);
}

// The till fills the main window and offers no minimise button; minimised in the middle of
// a receipt all the same, it comes back whole with the receipt as it was.
TEST_F(Kasse, IsNotLeftMinimisedInTheMiddleOfAReceipt)
{
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    auto* sub = qobject_cast<QMdiSubWindow*>(k->parentWidget());
    ASSERT_NE(sub, nullptr);
    EXPECT_FALSE(sub->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(sub->isMaximized());
    KassenZeile(*k, "1", "10001");
    const QString total = k->laTotal->text();
    sub->showMinimized();
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_TRUE(sub->isMaximized());
    EXPECT_FALSE(sub->isMinimized());
    EXPECT_EQ(k->laTotal->text(), total);
}

// On a screen narrower than the till needs, the main window's area scrolls: TOTAL, C and the
// discount field can always be brought into view.
TEST_F(Kasse, StaysWithinReachOnANarrowScreen)
{
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    hau->resize(600, 500);
    QApplication::processEvents();
    QMdiArea* mdi = hau->mdiArea();
    QWidget* sicht = mdi->viewport();
    for (QWidget* w : { static_cast<QWidget*>(k->btTotal), static_cast<QWidget*>(k->btClear),
             static_cast<QWidget*>(k->EditRabatt) }) {
        const QRect r(w->mapTo(sicht, QPoint(0, 0)), w->size());
        const bool sichtbar = sicht->rect().contains(r);
        const bool erreichbar = sichtbar
            || (r.right() > sicht->width()
                && mdi->horizontalScrollBar()->maximum() >= r.right() - sicht->width())
            || (r.bottom() > sicht->height()
                && mdi->verticalScrollBar()->maximum() >= r.bottom() - sicht->height());
        EXPECT_TRUE(erreichbar) << w->objectName().toStdString() << " bei " << r.x() << "," << r.y() << " in "
                                << sicht->width() << "x" << sicht->height();
    }
}

// The customer box shows the customer's names as the table holds them, umlauts included.
TEST_F(Kasse, TheCustomerBoxShowsTheNamesWithTheirUmlauts)
{
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    xb::Table& kunden = dm->KundTable;
    kunden.setTag("SORTNR");
    ASSERT_TRUE(kunden.seek(QStringLiteral("103").leftJustified(15)));
    const QString name = kunden.asString("NAME1").trimmed();
    ASSERT_EQ(name, "Cem Özdemir");
    Tippe("1");
    Taste(Qt::Key_Return);
    Tippe("103"); // a customer number typed into the article field
    Taste(Qt::Key_Return);
    EXPECT_EQ(hau->VAR_KUNDE, "103");
    EXPECT_TRUE(k->gbKunde->isVisible());
    EXPECT_EQ(k->gbKunde->title(), "Kunde: 103");
    EXPECT_EQ(k->labKunde->text(), "Cem Özdemir");
}

TEST_F(Kasse, UpDownStepsTheQuantityOfTheLine)
{
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    k->udMenge->stepUp();
    k->udMenge->stepUp();
    k->udMenge->stepDown();
    dm->tabKasse.last();
    EXPECT_EQ(dm->tabKasse.asNumber("MENGE"), 2);
    EXPECT_EQ(k->EditMenge->text(), "2,000");
}

struct EscapeFall {
    const char* name;
    bool mitZeile; // one confirmed line first
    bool imArtikelfeld; // Escape from the article field with an unconfirmed article typed
    bool bleibtOffen;
};

void PrintTo(const EscapeFall& c, std::ostream* os)
{
    *os << c.name;
}

class KasseEscape : public Kasse, public ::testing::WithParamInterface<EscapeFall> { };

TEST_P(KasseEscape, DiscardsTheLineOrClosesTheTill)
{
    const EscapeFall& f = GetParam();
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    if (f.mitZeile)
        KassenZeile(*k, "1", "10001");
    if (f.imArtikelfeld) {
        Taste(Qt::Key_Return);
        Tippe("10003");
    }
    const QString totalVorher = k->laTotal->text();
    Taste(Qt::Key_Escape);
    QApplication::processEvents();
    if (!f.bleibtOffen) {
        EXPECT_EQ(fokbkas(), nullptr);
        EXPECT_FALSE(hau->lKasseOpen);
        EXPECT_EQ(core::MenueZustand(), "Haupt");
        return;
    }
    ASSERT_EQ(fokbkas(), k);
    EXPECT_TRUE(boxes.shown().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), k->EditMenge);
    EXPECT_TRUE(k->EditArtWg->text().isEmpty());
    EXPECT_EQ(k->laTotal->text(), totalVorher);
    EXPECT_EQ(zeilen(), f.mitZeile ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(Kasse, KasseEscape,
    ::testing::Values(EscapeFall { "EmptyTillCloses", false, false, false },
        EscapeFall { "OpenReceiptDiscardsTheEntryLine", true, false, true },
        EscapeFall { "ArticleFieldDiscardsTheTypedArticle", false, true, true },
        EscapeFall { "ArticleFieldDuringAReceipt", true, true, true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Kasse, CloseIsRefusedDuringAnOpenReceipt)
{
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    KassenZeile(*k, "1", "10001");
    boxes.expectWarning();
    k->btCloseClick();
    QApplication::processEvents();
    ASSERT_EQ(fokbkas(), k);
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown()[0].caption, "Kassierfehler");
    EXPECT_EQ(boxes.shown()[0].text,
        "Bevor Sie die Kasse schließen können müssen Sie den aktuellen Kassiervorgang beenden!");
    EXPECT_TRUE(hau->lKasseOpen);
}

TEST_F(Kasse, PriceFieldWithoutArticleDiscardsTheLine)
{
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    boxes.expectWarning();
    k->EditVk->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(
        boxes.shown()[0].text, "Diese Artikelnummer/Warengruppe exisitiert nicht, Vorgang abgebrochen!");
    EXPECT_EQ(QApplication::focusWidget(), k->EditMenge);
    EXPECT_EQ(zeilen(), 1);
}

TEST_F(Kasse, TotalWithAnIncompleteLineSaysSoAndGoesOn)
{
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    KassenZeile(*k, "1", "10001", "2,00");
    Taste(Qt::Key_Return);
    Tippe("unbekannt");
    boxes.expectWarning();
    k->btTotal->click();
    QApplication::processEvents();
    ASSERT_GE(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown()[0].caption, "Kassier-Fehler");
    EXPECT_EQ(boxes.shown()[0].text, "Die Position wurde nicht vollständig erfasst");
    EXPECT_EQ(anzahl("Bezahlen 2,00"), 1); // the incomplete line is not counted
}

struct TotalFall {
    const char* name;
    QStringList preise;
    bool bezahlt;
    QStringList erwartet; // log after the lines were printed
};

void PrintTo(const TotalFall& c, std::ostream* os)
{
    *os << c.name;
}

class KasseTotal : public Kasse, public ::testing::WithParamInterface<TotalFall> { };

TEST_P(KasseTotal, RoutesTheReceipt)
{
    const TotalFall& f = GetParam();
    log.bezahlen = f.bezahlt;
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    for (const QString& p : f.preise)
        KassenZeile(*k, "1", "10001", p);
    const int gedruckt = int(log.zeilen.size());
    k->btTotal->click();
    QApplication::processEvents();
    EXPECT_EQ(log.zeilen.mid(gedruckt), f.erwartet);
    EXPECT_TRUE(boxes.shown().isEmpty());
    if (f.bezahlt) {
        // The next receipt begins.
        EXPECT_TRUE(k->beleg.lKassKopf);
        EXPECT_EQ(core::MenueZustand(), "Kasse");
        EXPECT_FALSE(k->btTotal->isEnabled());
        EXPECT_TRUE(k->EditMenge->isEnabled());
        EXPECT_EQ(zeilen(), 1);
        EXPECT_EQ(QApplication::focusWidget(), k->EditMenge);
    } else {
        // Left unpaid: the receipt stays open with its lines.
        EXPECT_FALSE(k->beleg.lKassKopf);
        EXPECT_TRUE(k->EditMenge->isEnabled());
        EXPECT_EQ(zeilen(), int(f.preise.size()) + 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Kasse, KasseTotal,
    ::testing::Values(TotalFall { "PositiveGoesToThePayment", { "2,50", "1,25" }, true, { "Bezahlen 3,75" } },
        TotalFall { "PaymentLeftUnpaidKeepsTheReceipt", { "2,50" }, false, { "Bezahlen 2,50" } },
        TotalFall { "NegativeIsPaidBackInCash", { "-2,50" }, true, { "ZahlVerarb 0 -2,50" } },
        TotalFall { "ZeroIsPostedDirectly", { "2,50", "-2,50" }, true,
            { "FUSS", "KassBuchen Kassieren", "FUSSTSE ff" } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Kasse, DrawerOpeningWithAReasonIsPrintedAndPosted)
{
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    boxes.handleDialog([](QDialog& d) {
        auto* e = d.findChild<QLineEdit*>();
        if (e)
            e->setText("Wechselgeld");
        return int(QDialog::Accepted);
    });
    k->Schubladeffnen1Click();
    // The drawer opens first: the opening is what the print-out and the posting record.
    EXPECT_EQ(log.zeilen,
        QStringList({ "OpenLade 1 0", "LADE Wechselgeld", "KassBuchen Schub1 Wechselgeld", "FUSSTSE ff" }));
    log.zeilen.clear();
    boxes.handleDialog([](QDialog&) { return int(QDialog::Accepted); }); // empty reason
    k->Schubladeffnen1Click();
    EXPECT_TRUE(log.zeilen.isEmpty());
}

// An interrupted receipt: two confirmed lines and one that was typed but never confirmed.
class KasseWiederherstellung : public Kasse {
protected:
    void bereite(double inProgress)
    {
        const QString pfad = lokal + QString::fromLatin1(kKasseDatei);
        xb::Table::createTable(pfad, KasseFelder(3));
        xb::Table t;
        t.setDatabaseName(lokal);
        t.setTableName(QString::fromLatin1(kKasseDatei));
        t.open();
        const struct {
            const char* isbn;
            double menge, vk, rev;
        } z[] = { { "10001", 1, 2.00, 1 }, { "10002", 2, 1.50, 2 }, { "10003", 3, 4.00, 0 } };
        for (const auto& r : z) {
            t.append();
            t.setString("ISBN", r.isbn);
            t.setString("BEZ", QString("Artikel ") + r.isbn);
            // Goods group and VAT code, as the article entry gives every article line.
            t.setString("GRU", "OB");
            t.setString("MWST", "1");
            t.setNumber("MENGE", r.menge);
            t.setNumber("VK", r.vk);
            t.setNumber("LASTREV", r.rev);
            t.post();
        }
        t.close();
        xb::Table kv;
        kv.setDatabaseName(lokal);
        kv.setTableName("KVARDAT.DBF");
        kv.open();
        kv.first();
        kv.edit();
        kv.setNumber("INPROGRESS", inProgress);
        kv.post();
        kv.close();
    }
};

TEST_F(KasseWiederherstellung, ConfirmedLinesAreReprintedAndTheUnconfirmedOneIsTheEntryLine)
{
    bereite(5);
    boxes.expectWarning();
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown()[0].caption, "Fehler durch fehlerhaften Belegabschluß");
    EXPECT_EQ(boxes.shown()[0].text,
        "Der Beleg Nr. 5 wurde nicht vollständig abgeschlossen.\r\nBitte schließen Sie den Beleg jetzt ab!");
    // The first line in continuation mode, the second as usual; the third not at all.
    EXPECT_EQ(log.zeilen, QStringList({ "POS weiter", "POS" }));
    EXPECT_EQ(k->laPos->text(), "2");
    EXPECT_EQ(k->laTotal->text(), "5,00");
    EXPECT_FALSE(k->beleg.lKassKopf);
    EXPECT_EQ(core::MenueZustand(), "KasseAktiverBeleg");
    EXPECT_TRUE(k->btTotal->isEnabled());
    EXPECT_EQ(zeilen(), 3);
    EXPECT_EQ(QApplication::focusWidget(), k->EditMenge);
    EXPECT_EQ(k->EditArtWg->text(), "10003");
    EXPECT_EQ(k->EditMenge->text(), "3,000");
    EXPECT_EQ(k->EditVk->text(), "4,00 EUR"); // shown with its currency while not edited

    // A posting is still under way: the till does not close.
    boxes.expectWarning();
    k->btCloseClick();
    EXPECT_EQ(fokbkas(), k);

    // Confirming the entry line counts it now.
    Taste(Qt::Key_Return);
    EXPECT_EQ(k->laPos->text(), "3");
    EXPECT_EQ(k->laTotal->text(), "17,00");
    EXPECT_EQ(zeilen(), 4);
}

TEST_F(KasseWiederherstellung, WithoutMarkerTheReceiptTablesStartEmpty)
{
    bereite(0);
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    EXPECT_TRUE(boxes.shown().isEmpty());
    EXPECT_TRUE(log.zeilen.isEmpty());
    EXPECT_EQ(zeilen(), 1);
    EXPECT_EQ(k->laTotal->text(), "0,00");
    EXPECT_TRUE(k->beleg.lKassKopf);
}

} // namespace
