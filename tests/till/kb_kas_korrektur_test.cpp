// Corrections of the open receipt through the real till window on the demo installation:
// cancelling chosen lines and all lines, return and free lines, the overall discount, the
// goods-group buttons and the voucher sale with its number.
#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/kb_kvardat.h"
#include "core/kb_steuer.h"
#include "core/lib2.h"
#include "demo_installation.h"
#include "support/installation.h"
#include "support/kas_doubles.h"
#include "support/kassen_tasten.h"
#include "support/temp_dir.h"
#include "system/message_service.h"
#include "system/program.h"
#include "till/bildschirm/kb_kas.h"
#include "till/bildschirm/kb_stornowahl.h"
#include "till/kas_dienste.h"
#include "till/kas_verdrahtung.h"
#include "till/regeln/kas_korrektur.h"
#include "xbase/table.h"

#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

using namespace till;
using vdtest::KassenZeile;
using vdtest::Taste;
using vdtest::Tippe;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

class Korrektur : public ::testing::Test {
protected:
    vdtest::TempDir dir;
    vdsys::ScriptedMessageService boxes;
    std::unique_ptr<vdsys::ScopedMessageService> scoped;
    // The shared doubles: every call goes into one log; each printed line with the
    // quantity, article and price of the line printed.
    vdtest::KasProtokoll log;
    vdtest::KasDoubles doubles { log, 2 };
    vdtest::Installation inst { dir.path() };
    std::unique_ptr<core::Tfokbhau>& hau = inst.hau;
    std::unique_ptr<core::TdmKasse>& dm = inst.dm;
    const QString &lokal = inst.lokal, &netz = inst.netz, &ordavia = inst.ordavia;

    void SetUp() override
    {
        vdsys::resetProgramEnd();
        scoped = std::make_unique<vdsys::ScopedMessageService>(boxes);
        boxes.setFailureHandler([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
        ASSERT_TRUE(inst.Demo());
        GutscheinTabellen();
        log.bezahlen = false; // the payment dialog is left unpaid
        doubles.zahlung->naechsterBeleg = false;
        doubles.druck->posMitZeile = true;
        doubles.Einsetzen();
    }
    void TearDown() override
    {
        inst.Beenden();
        doubles.Aufheben();
        vdsys::resetProgramEnd();
    }

    // GSINFO as the posting keeps it, with voucher 4711, in both folders; KVARDAT names the
    // voucher goods group "GS".
    void GutscheinTabellen()
    {
        for (const QString& o : { lokal, ordavia + "daten/" }) {
            vdtest::GutscheinTabelle(o);
            xb::Table g;
            g.setDatabaseName(o);
            g.setTableName("GSINFO.DBF");
            g.open();
            g.append();
            g.setNumber("GSNR", 4711);
            g.setNumber("WERT", 50);
            g.setNumber("AUSBELNR", 3);
            g.post();
            g.close();
        }
        xb::Table kv;
        kv.setDatabaseName(lokal);
        kv.setTableName("KVARDAT.DBF");
        kv.open();
        kv.first();
        kv.edit();
        kv.setString("GSCHGRU", "GS");
        kv.post();
        kv.close();
    }

    // Goods groups (code, description, FELD9) added to the code list, in the till's copy and in
    // Ordavia's folder.
    void Warengruppen(const std::vector<std::tuple<QString, QString, QString>>& gruppen)
    {
        for (const QString& o : { lokal, ordavia + "daten/" }) {
            xb::Table v;
            v.setDatabaseName(o);
            v.setTableName("VARIABLE.DBF");
            v.open();
            for (const auto& [kzc, bez, feld9] : gruppen) {
                v.append();
                v.setNumber("TYPE", 9);
                v.setString("KZC", kzc);
                v.setString("BEZEICH", bez);
                v.setString("FELD9", feld9);
                v.post();
            }
            v.close();
        }
    }

    Tfokbkas* starte(bool gutscheine = false)
    {
        inst.Programm([](core::Tfokbhau& h, core::TdmKasse&) { VerdrahteKasse(h); });
        hau->VAR_GUTVW = gutscheine;
        return fokbkas();
    }

    // Clicks the button of the main window's menu.
    void menue(const QString& knopf)
    {
        for (QPushButton* b : core::cgMenu(*hau)->findChildren<QPushButton*>())
            if (b->text() == knopf) {
                b->click();
                QApplication::processEvents();
                return;
            }
        ADD_FAILURE() << "kein Menüknopf " << knopf.toStdString() << " im Zustand "
                      << core::MenueZustand().toStdString();
    }
    // Quantity|article|price of every kasse.dbf line.
    QStringList kasse() const
    {
        QStringList out;
        xb::Table& t = dm->tabKasse;
        for (t.first(); !t.isEmpty() && !t.eof(); t.next())
            out << QStringLiteral("%1|%2|%3")
                       .arg(t.asNumber("MENGE"))
                       .arg(t.asString("ISBN").trimmed())
                       .arg(t.asNumber("VK"));
        return out;
    }
    QStringList gedruckt() const { return log.zeilen.filter(QRegularExpression("^POS")); }
    // Answers the next input box with the text.
    void eingabe(const QString& text, const QString& erwarteterText = {})
    {
        boxes.handleDialog([text, erwarteterText](QDialog& d) {
            auto* box = qobject_cast<QInputDialog*>(&d);
            EXPECT_NE(box, nullptr);
            if (!box)
                return int(QDialog::Rejected);
            if (!erwarteterText.isEmpty()) {
                EXPECT_EQ(box->labelText(), erwarteterText);
            }
            box->setTextValue(text);
            return int(QDialog::Accepted);
        });
    }
    void abbrechen()
    {
        boxes.handleDialog([](QDialog&) { return int(QDialog::Rejected); });
    }
    QStringList meldungen() const
    {
        QStringList out;
        for (const auto& b : boxes.shown())
            if (b.kind != vdsys::BoxKind::Dialog)
                out << b.caption + ": " + b.text;
        return out;
    }
};

TEST_F(Korrektur, StornoCancelsTheMarkedLinesByNegatedCopies)
{
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    KassenZeile(*k, "2", "10001", "3,00");
    KassenZeile(*k, "1", "10002", "5,00");
    KassenZeile(*k, "4", "10003", "1,00");
    ASSERT_DOUBLE_EQ(k->beleg.vTotal, 15.00);
    log.zeilen.clear();
    QStringList eintraege;
    boxes.handleDialog([&](QDialog& d) {
        auto* w = qobject_cast<TEStornoWahl*>(&d);
        EXPECT_NE(w, nullptr);
        if (!w)
            return int(QDialog::Rejected);
        EXPECT_EQ(w->windowTitle(), "Positionen wählen");
        for (int i = 0; i < w->cbPos->count(); ++i)
            eintraege << w->cbPos->item(i)->text();
        // A click on the entry marks it; a second one takes the mark off again.
        for (int i : { 0, 1, 2, 2 }) {
            const QRect r = w->cbPos->visualItemRect(w->cbPos->item(i));
            QTest::mouseClick(w->cbPos->viewport(), Qt::LeftButton, {}, r.center());
        }
        w->Button1->click();
        return d.result();
    });
    menue("Storno");
    // Every confirmed line is offered; the entry line was deleted when the dialog opened.
    ASSERT_EQ(eintraege.size(), 3);
    EXPECT_TRUE(eintraege[0].startsWith("   2,00*")) << eintraege[0].toStdString();
    EXPECT_TRUE(eintraege[0].endsWith("=        6,00")) << eintraege[0].toStdString();
    EXPECT_TRUE(eintraege[1].endsWith("=        5,00")) << eintraege[1].toStdString();
    // The cancelled lines stay; copies with the quantity negated follow, each printed.
    EXPECT_EQ(
        kasse(), (QStringList { "2|10001|3", "1|10002|5", "4|10003|1", "-2|10001|3", "-1|10002|5", "1||0" }));
    EXPECT_EQ(gedruckt(), (QStringList { "POS -2 10001 3", "POS -1 10002 5" }));
    EXPECT_DOUBLE_EQ(k->beleg.vTotal, 4.00);
    EXPECT_EQ(k->laPos->text(), "1");
    EXPECT_EQ(QApplication::focusWidget(), k->EditMenge);
    EXPECT_TRUE(meldungen().isEmpty()) << meldungen().join('\n').toStdString();
}

// "Jetzt stornieren" with no line marked says so and keeps the dialog open; a line marked
// then is cancelled as usual.
TEST_F(Korrektur, StornoWithNothingMarkedSaysSoAndWaitsForAMark)
{
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    KassenZeile(*k, "2", "10001", "3,00");
    log.zeilen.clear();
    bool offenNachMeldung = false;
    QStringList meldungImDialog;
    boxes.handleDialog([&](QDialog& d) {
        auto* w = qobject_cast<TEStornoWahl*>(&d);
        EXPECT_NE(w, nullptr);
        if (!w)
            return int(QDialog::Rejected);
        w->show();
        QApplication::processEvents();
        boxes.expectWarning();
        w->Button1->click();
        offenNachMeldung = w->isVisible() && w->result() == 0;
        meldungImDialog = meldungen();
        const QRect r = w->cbPos->visualItemRect(w->cbPos->item(0));
        QTest::mouseClick(w->cbPos->viewport(), Qt::LeftButton, {}, r.center());
        w->Button1->click();
        w->hide();
        return d.result();
    });
    menue("Storno");
    EXPECT_TRUE(offenNachMeldung);
    ASSERT_EQ(meldungImDialog.size(), 1);
    EXPECT_TRUE(meldungImDialog[0].startsWith("Positionen wählen: Es ist keine Position markiert."))
        << meldungImDialog[0].toStdString();
    EXPECT_EQ(kasse(), (QStringList { "2|10001|3", "-2|10001|3", "1||0" }));
    EXPECT_EQ(gedruckt(), QStringList { "POS -2 10001 3" });
}

TEST_F(Korrektur, TotalStornoConfirmsTheTypedLineAndLeavesTheTotalAtZero)
{
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    KassenZeile(*k, "2", "10001", "3,00");
    KassenZeile(*k, "1", "10002", "5,00");
    KassenZeile(*k, "3", "10003", "1,50");
    // A fourth line typed whole but not confirmed: TOTAL would confirm it, so does the storno.
    Tippe("1");
    Taste(Qt::Key_Return);
    Tippe("10004");
    Taste(Qt::Key_Return);
    Tippe("2,00");
    log.zeilen.clear();
    menue("Total Storno");
    EXPECT_EQ(kasse(),
        (QStringList { "2|10001|3", "1|10002|5", "3|10003|1.5", "1|10004|2", "-2|10001|3", "-1|10002|5",
            "-3|10003|1.5", "-1|10004|2", "1||0" }));
    EXPECT_EQ(gedruckt(),
        (QStringList {
            "POS 1 10004 2", "POS -2 10001 3", "POS -1 10002 5", "POS -3 10003 1.5", "POS -1 10004 2" }));
    EXPECT_DOUBLE_EQ(k->beleg.vTotal, 0);
    // TOTAL posts the receipt of 0 without payment.
    log.zeilen.clear();
    k->btTotalClick();
    EXPECT_TRUE(log.zeilen.contains("KassBuchen Kassieren")) << log.zeilen.join('\n').toStdString();
    EXPECT_FALSE(log.zeilen.join('\n').contains("Bezahlen"));
}

TEST_F(Korrektur, TotalStornoDiscardsAnIncompleteEntryLine)
{
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    KassenZeile(*k, "2", "10001", "3,00");
    Tippe("5");
    Taste(Qt::Key_Return);
    menue("Total Storno");
    EXPECT_EQ(kasse(), (QStringList { "2|10001|3", "-2|10001|3", "1||0" }));
    EXPECT_DOUBLE_EQ(k->beleg.vTotal, 0);
}

TEST_F(Korrektur, ReturnKeyTurnsTheSignOfTheQuantityEachTime)
{
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    menue("Retour-Taste");
    EXPECT_EQ(kasse(), QStringList { "-1||0" });
    EXPECT_EQ(QApplication::focusWidget(), k->EditArtWg);
    menue("Retour-Taste");
    EXPECT_EQ(kasse(), QStringList { "1||0" });
    menue("Retour-Taste");
    Tippe("10001");
    Taste(Qt::Key_Return);
    Tippe("4,00");
    Taste(Qt::Key_Return);
    EXPECT_EQ(kasse(), (QStringList { "-1|10001|4", "1||0" }));
    EXPECT_DOUBLE_EQ(k->beleg.vTotal, -4.00);
    // A return in the open receipt keeps the entry: "Retour-Taste" is offered there as well.
    menue("Retour-Taste");
    Tippe("3");
    EXPECT_EQ(QApplication::focusWidget(), k->EditArtWg);
}

TEST_F(Korrektur, FreeLineWithAnArticleIsPostedAtOnceWithQuickEntryOn)
{
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    ASSERT_FALSE(k->lSchnellScan);
    Tippe("2");
    Taste(Qt::Key_Return);
    Tippe("10001");
    Taste(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), k->EditVk);
    QTest::mouseClick(k->btGratis, Qt::LeftButton);
    QApplication::processEvents();
    // The price 0 stays: the line is not priced again when it is confirmed.
    EXPECT_EQ(kasse(), (QStringList { "2|10001|0", "1||0" }));
    EXPECT_EQ(gedruckt(), QStringList { "POS 2 10001 0" });
    EXPECT_TRUE(k->lSchnellScan);
    EXPECT_EQ(QApplication::focusWidget(), k->EditMenge);
    EXPECT_EQ(k->laPos->text(), "0"); // a line without price does not count
}

TEST_F(Korrektur, FreeLineWithoutArticleOnlyTakesThePriceAway)
{
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    QTest::mouseClick(k->btGratis, Qt::LeftButton);
    EXPECT_EQ(kasse(), QStringList { "1||0" });
    EXPECT_TRUE(gedruckt().isEmpty());
    EXPECT_FALSE(k->lSchnellScan);
    EXPECT_EQ(QApplication::focusWidget(), k->EditMenge);
}

struct RabattFall {
    const char* name;
    const char* eingabe; // nullptr: the box is cancelled
    double rabatt; // nRabGes afterwards (it was 10)
    double total;
    bool meldung;
};

class KorrekturRabatt : public Korrektur, public ::testing::WithParamInterface<RabattFall> { };

TEST_P(KorrekturRabatt, TakesZeroToHundredAndKeepsThePreviousOtherwise)
{
    const RabattFall& f = GetParam();
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    KassenZeile(*k, "1", "10001", "9,99");
    KassenZeile(*k, "2", "10002", "5,00");
    eingabe("10", "Rabatt:");
    menue("Gesamtrabatt");
    ASSERT_DOUBLE_EQ(k->beleg.nRabGes, 10);
    boxes.handleDialog([&](QDialog& d) {
        auto* box = qobject_cast<QInputDialog*>(&d);
        EXPECT_EQ(box->windowTitle(), "Gesamtrabatt");
        EXPECT_EQ(box->textValue(), "10,00"); // the discount in force
        if (!f.eingabe)
            return int(QDialog::Rejected);
        box->setTextValue(f.eingabe);
        return int(QDialog::Accepted);
    });
    if (f.meldung)
        boxes.expectWarning();
    menue("Gesamtrabatt");
    EXPECT_DOUBLE_EQ(k->beleg.nRabGes, f.rabatt);
    EXPECT_DOUBLE_EQ(k->beleg.vTotal, f.total);
    EXPECT_EQ(meldungen().size(), f.meldung ? 1 : 0) << meldungen().join('\n').toStdString();
    EXPECT_EQ(kasse(), (QStringList { "1|10001|9.99", "2|10002|5", "1||0" }));
}

INSTANTIATE_TEST_SUITE_P(Faelle, KorrekturRabatt,
    ::testing::Values(RabattFall { "Zwanzig", "20", 20, 7.99 + 8.00, false },
        RabattFall { "Null", "0", 0, 19.99, false }, RabattFall { "Hundert", "100", 100, 0, false },
        RabattFall { "KommaZahl", "12,5", 12.5, 8.74 + 8.75, false },
        RabattFall { "UeberHundert", "150", 10, 8.99 + 9.00, true },
        RabattFall { "Negativ", "-5", 10, 8.99 + 9.00, true },
        RabattFall { "Buchstaben", "zehn", 10, 8.99 + 9.00, true },
        RabattFall { "Leer", "", 10, 8.99 + 9.00, false },
        RabattFall { "Abbruch", nullptr, 10, 8.99 + 9.00, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Korrektur, GesamtrabattConfirmsTheTypedLineFirst)
{
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    KassenZeile(*k, "1", "10001", "10,00");
    Tippe("1");
    Taste(Qt::Key_Return);
    Tippe("10002");
    Taste(Qt::Key_Return);
    Tippe("10,00");
    eingabe("50");
    menue("Gesamtrabatt");
    EXPECT_EQ(kasse(), (QStringList { "1|10001|10", "1|10002|10", "1||0" }));
    EXPECT_DOUBLE_EQ(k->beleg.vTotal, 10.00);
    EXPECT_DOUBLE_EQ(k->beleg.nRabBetr, 10.00);
}

TEST_F(Korrektur, GoodsGroupButtonsOfferTheShownGroupsAndAbbruch)
{
    // One group hidden by FELD9 "N", one without a description.
    Warengruppen({ { "VERB", "Verborgen", "N" }, { "OHNE", "", "" } });
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    QStringList knoepfe;
    boxes.handleDialog([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Warengruppen-Auswahl");
        QPushButton* ge = nullptr;
        for (QPushButton* b : d.findChildren<QPushButton*>()) {
            knoepfe << b->accessibleName() + "@" + b->whatsThis();
            EXPECT_EQ(b->size(), QSize(200, 80));
            if (b->whatsThis() == "GE")
                ge = b;
        }
        EXPECT_NE(ge, nullptr);
        if (ge)
            ge->click();
        return d.result();
    });
    QTest::mouseClick(k->btGru, Qt::LeftButton);
    EXPECT_TRUE(knoepfe.contains("Obst@OB"));
    EXPECT_TRUE(knoepfe.contains("Gemüse@GE"));
    EXPECT_TRUE(knoepfe.contains("Abbruch@"));
    EXPECT_FALSE(knoepfe.join(',').contains("VERB"));
    EXPECT_FALSE(knoepfe.join(',').contains("OHNE"));
    // The group became the line; the price is typed next.
    EXPECT_EQ(kasse(), QStringList { "1|GE|0" });
    EXPECT_EQ(QApplication::focusWidget(), k->EditVk);
    Tippe("2,50");
    Taste(Qt::Key_Return);
    EXPECT_EQ(kasse(), (QStringList { "1|GE|2.5", "1||0" }));
    EXPECT_EQ(gedruckt(), QStringList { "POS 1 GE 2.5" });
}

// A caption that does not fit its button at the button's font size is shown whole in a
// smaller one: every word on one line, every line inside the button.
TEST_F(Korrektur, GoodsGroupCaptionsTooLongForTheButtonAreShownWhole)
{
    const QStringList lang { "Reinigungsmittel und Haushaltszubehör",
        "Schreibwaren, Bürobedarf, Zeitschriften und Tageszeitungen aus der Region" };
    Warengruppen({ { "L0", lang[0], "" }, { "L1", lang[1], "" } });
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    QStringList gesehen;
    boxes.handleDialog([&](QDialog& d) {
        for (QPushButton* b : d.findChildren<QPushButton*>()) {
            auto* text = b->findChild<QLabel*>("caption");
            if (!text)
                continue;
            gesehen << text->text();
            const QRect platz = b->rect().marginsRemoved(QMargins(4, 4, 4, 4));
            const QFontMetrics fm(text->font());
            const QRect braucht = fm.boundingRect(platz, Qt::TextWordWrap | Qt::AlignCenter, text->text());
            EXPECT_LE(braucht.width(), platz.width()) << text->text().toStdString();
            EXPECT_LE(braucht.height(), platz.height()) << text->text().toStdString();
            for (const QString& wort : text->text().split(' '))
                EXPECT_LE(fm.horizontalAdvance(wort), platz.width()) << wort.toStdString();
        }
        return QDialog::Rejected;
    });
    QTest::mouseClick(k->btGru, Qt::LeftButton);
    for (const QString& t : lang)
        EXPECT_TRUE(gesehen.contains(t)) << t.toStdString();
    EXPECT_TRUE(gesehen.contains("Obst"));
}

// With a window manager the till's window becomes the active one again only after the
// goods-group page has closed and the till has put the focus into the price field: the
// price typed then replaces what the field shows, and the line is booked at that price.
TEST_F(Korrektur, GoodsGroupPriceTypedWhenTheWindowComesBackIsBooked)
{
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    boxes.handleDialog([](QDialog& d) {
        d.show();
        QApplication::processEvents();
        QApplication::setActiveWindow(nullptr); // the page closes; no window is active yet
        for (QPushButton* b : d.findChildren<QPushButton*>())
            if (b->whatsThis() == "OB")
                b->click();
        d.hide();
        return d.result();
    });
    QTest::mouseClick(k->btGru, Qt::LeftButton);
    QApplication::setActiveWindow(hau.get());
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), k->EditVk);
    vdtest::TippeWieGesehen("4,50");
    Taste(Qt::Key_Return);
    EXPECT_TRUE(meldungen().isEmpty()) << meldungen().join('\n').toStdString();
    EXPECT_EQ(kasse(), (QStringList { "1|OB|4.5", "1||0" }));
    EXPECT_EQ(gedruckt(), QStringList { "POS 1 OB 4.5" });
}

TEST_F(Korrektur, GoodsGroupWindowAbbruchClearsTheArticleField)
{
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    boxes.handleDialog([](QDialog& d) {
        for (QPushButton* b : d.findChildren<QPushButton*>())
            if (b->accessibleName() == "Abbruch")
                b->click();
        return d.result();
    });
    QTest::mouseClick(k->btGru, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), k->EditArtWg);
    EXPECT_TRUE(k->EditArtWg->text().isEmpty());
    EXPECT_EQ(kasse(), QStringList { "1||0" });
}

TEST_F(Korrektur, VoucherSaleAsksForANumberNotYetIssued)
{
    Tfokbkas* k = starte(true);
    ASSERT_NE(k, nullptr);
    const QString prompt = "Gutschein Nr. (Letzt Nr. 4711):";
    for (const char* falsch : { "", "0", "12a", "4711" }) {
        eingabe(falsch, prompt);
        boxes.expectWarning();
    }
    eingabe("815", prompt);
    QTest::mouseClick(k->btGut, Qt::LeftButton);
    EXPECT_EQ(meldungen(),
        (QStringList { "Vendaro: Sie müssen eine gültige Gutscheinnummer eingeben!",
            "Vendaro: Sie müssen eine gültige Gutscheinnummer eingeben!",
            "Vendaro: Sie müssen eine gültige Gutscheinnummer eingeben!",
            "Vendaro: Diese Gutscheinnummer wurde bereits ausgegeben!" }));
    EXPECT_EQ(QApplication::focusWidget(), k->EditVk);
    Tippe("25,00");
    Taste(Qt::Key_Return);
    xb::Table& t = dm->tabKasse;
    t.first();
    EXPECT_EQ(t.asString("ISBN").trimmed(), "GS");
    EXPECT_EQ(t.asNumber("GUTNR"), 815);
    EXPECT_EQ(t.asNumber("VK"), 25);
    EXPECT_EQ(t.asString("LAGBES").trimmed(), "L");
    EXPECT_EQ(gedruckt(), QStringList { "POS 1 GS 25" });
    t.last();

    // The same number again on this receipt is refused; a cancelled prompt sells nothing.
    eingabe("815");
    boxes.expectWarning();
    abbrechen();
    QTest::mouseClick(k->btGut, Qt::LeftButton);
    EXPECT_EQ(meldungen().last(), "Vendaro: Diese Gutscheinnummer wurde bereits ausgegeben!");
    EXPECT_EQ(kasse(), (QStringList { "1|GS|25", "1||0" }));
    EXPECT_EQ(QApplication::focusWidget(), k->EditMenge);

    // Once that sale is cancelled on the receipt, the number is free for it again.
    boxes.handleDialog([](QDialog& d) {
        auto* w = qobject_cast<TEStornoWahl*>(&d);
        w->cbPos->item(0)->setCheckState(Qt::Checked);
        w->Button1->click();
        return d.result();
    });
    menue("Storno");
    eingabe("815");
    QTest::mouseClick(k->btGut, Qt::LeftButton);
    dm->tabKasse.last();
    EXPECT_EQ(dm->tabKasse.asNumber("GUTNR"), 815);
}

TEST_F(Korrektur, VoucherSaleWithoutVoucherManagementAsksNoNumber)
{
    Tfokbkas* k = starte(false);
    ASSERT_NE(k, nullptr);
    QTest::mouseClick(k->btGut, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), k->EditVk);
    EXPECT_EQ(kasse(), QStringList { "1|GS|0" });
    EXPECT_TRUE(meldungen().isEmpty());
}

} // namespace

namespace {

// The copy of a line takes every field of it, the quantity negated, in one write: the
// table's new-record event (a blank line of quantity 1) does not run for it.
TEST(FeldRRKasse, CopiesEveryFieldWithTheQuantityNegated)
{
    vdtest::TempDir dir;
    const xb::FieldList felder { xb::field("ISBN", 'C', 20), xb::field("MENGE", 'N', 9, 3),
        xb::field("VK", 'N', 12, 2), xb::field("RABATT", 'N', 7, 2), xb::field("SOKZ", 'C', 10),
        xb::field("GUTNR", 'N', 10), xb::field("LASTREV", 'N', 3), xb::field("DAT", 'D', 8),
        xb::field("JN", 'L', 1), xb::field("NOTIZ", 'M', 10) };
    xb::Table::createTable(dir.path() + "/kasse.dbf", felder);
    xb::Table k;
    k.setDatabaseName(dir.path());
    k.setTableName("kasse.dbf");
    k.open();
    int neue = 0;
    k.onNewRecord = [&neue](xb::Table&) { ++neue; };
    k.append();
    k.setString("ISBN", "10001");
    k.setNumber("MENGE", 2.5);
    k.setNumber("VK", 3.99);
    k.setNumber("RABATT", 10);
    k.setString("SOKZ", "Rechbez");
    k.setNumber("GUTNR", 815);
    k.setNumber("LASTREV", 4);
    k.setDate("DAT", QDate(2024, 3, 5));
    k.setBool("JN", true);
    k.setMemoText("NOTIZ", "Notiz zur Zeile");
    k.post();
    ASSERT_EQ(neue, 1);
    k.first();
    FeldRRKasse(k);
    EXPECT_EQ(neue, 1);
    EXPECT_TRUE(k.onNewRecord != nullptr); // the event is back for the next line
    EXPECT_EQ(k.recNo(), 2u);
    EXPECT_EQ(k.asString("ISBN").trimmed(), "10001");
    EXPECT_DOUBLE_EQ(k.asNumber("MENGE"), -2.5);
    EXPECT_DOUBLE_EQ(k.asNumber("VK"), 3.99);
    EXPECT_DOUBLE_EQ(k.asNumber("RABATT"), 10);
    EXPECT_EQ(k.asString("SOKZ").trimmed(), "Rechbez");
    EXPECT_DOUBLE_EQ(k.asNumber("GUTNR"), 815);
    EXPECT_DOUBLE_EQ(k.asNumber("LASTREV"), 4);
    EXPECT_EQ(k.asDate("DAT"), QDate(2024, 3, 5));
    EXPECT_TRUE(k.asBool("JN"));
    EXPECT_EQ(k.memoText("NOTIZ"), "Notiz zur Zeile");
    k.first();
    EXPECT_DOUBLE_EQ(k.asNumber("MENGE"), 2.5); // the original stays
    k.close();
}

TEST(StornoListenText, QuantityTextAndAmountInTheirColumns)
{
    EXPECT_EQ(StornoListenText(2, "Äpfel Elstar ", 6), "   2,00*Äpfel Elstar=        6,00");
    EXPECT_EQ(StornoListenText(-1.5, "Brot", -1234567.89), "  -1,50*Brot= -1234567,89");
    // A figure wider than its column is never cut.
    EXPECT_EQ(StornoListenText(12345678, "X", 1e10), "12345678,00*X=10000000000,00");
}

// The dialog is as wide as its longest entry: a long description and wide amounts show whole,
// also when the list scrolls vertically.
TEST(TEStornoWahl, LongEntriesShowWholeBesideTheScrollBar)
{
    QStringList eintraege;
    for (int i = 0; i < 40; ++i)
        eintraege << StornoListenText(-12345.5, QString(80, QChar('W')), -1234567.89);
    TEStornoWahl d(eintraege, {});
    d.show();
    QApplication::processEvents();
    EXPECT_GT(d.cbPos->verticalScrollBar()->maximum(), 0); // more entries than fit
    EXPECT_EQ(d.cbPos->horizontalScrollBar()->maximum(), 0);
    EXPECT_GE(d.cbPos->viewport()->width(), d.cbPos->sizeHintForColumn(0));
}

} // namespace
