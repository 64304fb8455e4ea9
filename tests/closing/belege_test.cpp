// The slip correction window, driven by clicks, over the real posting engine (TSE and
// printing doubles): which slips it shows, selection and marks, withdrawals and transfers
// with their money records, slips, TSE transactions and print-outs, the drawer, buttons
// without a slip, a run the engine refuses and a run that fails half-way, and the window's
// changes and a withdrawal under a power cut.

#include "closing/buero/kb_barbuero.h"
#include "closing/buero/kb_belege.h"
#include "devices/memory_port.h"
#include "support/buchung_fixture.h"
#include "till/bildschirm/kb_kas.h"
#include "till/druck/kas_druck.h"
#include "xbase/file_io.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <functional>
#include <stdexcept>

namespace {

using buchtest::BuchungsUmgebung;

// The printing double, with the tender the slip print-out's heading names (cKorrZArt) for
// every slip print code.
class KopfDruck : public vdtest::DruckDouble {
public:
    KopfDruck(vdtest::KasProtokoll& p, core::Tfokbhau& h)
        : vdtest::DruckDouble(p)
        , p_(p)
        , h_(h)
    {
    }
    bool MantelDruck(const QString& code, const till::DruckArgs& a) override
    {
        if (code.startsWith("BELEGE"))
            p_.schreibe("Kopf " + h_.cKorrZArt);
        return vdtest::DruckDouble::MantelDruck(code, a);
    }

private:
    vdtest::KasProtokoll& p_;
    core::Tfokbhau& h_;
};

struct Schalter : BuchungsUmgebung {
    Schalter()
    {
        dienste.lade = std::make_unique<vdtest::LadeDouble>(druck);
        dienste.druck = std::make_unique<KopfDruck>(druck, *hau);
    }
    // A slip of the till, not selected unless told.
    void Slip(const QString& kennz, double betrag, double belegnr, const QString& zeit, bool sel = false,
        const QString& mark = {}, QDate datum = QDate(2024, 3, 5))
    {
        xb::Table& b = dm->tabBelege;
        b.append();
        b.setString("KASSNR", "1");
        b.setDate("DATUM", datum);
        b.setString("ZEIT", zeit);
        b.setNumber("BELEGNR", belegnr);
        b.setString("KENNZ", kennz);
        b.setNumber("BETRAG", betrag);
        b.setString("WKZ", "EUR");
        b.setBool("SEL", sel);
        b.setString("MARK", mark);
        b.post();
    }
    void Texte(const QString& bar, const QString& scheck, const QString& karte)
    {
        xb::Table& kv = dm->tabVardat;
        kv.first();
        kv.edit();
        kv.setString("BARTEXT", bar);
        kv.setString("SCHECKTEXT", scheck);
        kv.setString("KARTETEXT", karte);
        kv.post();
    }
    QStringList meldungen() const
    {
        QStringList out;
        for (const auto& b : boxen.shown())
            out << b.caption + ": " + b.text;
        return out;
    }
    QStringList Tse(const QString& anfang) const
    {
        QStringList out;
        for (const QString& z : tse.aufrufe)
            if (z.startsWith(anfang))
                out << z;
        return out;
    }
    // The grid's rows: date, time, amount, original receipt, and "x" for a selected slip.
    static QStringList Raster(const closing::TEAUBelege& w)
    {
        QStringList out;
        const QAbstractItemModel* m = w.dbgBelege->model();
        for (int r = 0; m && r < m->rowCount(); ++r) {
            QStringList z;
            z << (m->index(r, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked ? "x" : "-");
            for (int c = 1; c < 5; ++c)
                z << m->index(r, c).data().toString();
            out << z.join('|');
        }
        return out;
    }
};

void Klick(QPushButton* b)
{
    ASSERT_TRUE(b->isVisible());
    ASSERT_TRUE(b->isEnabled());
    QTest::mouseClick(b, Qt::LeftButton);
}

// A click on the "." box of a row.
void Haken(closing::TEAUBelege& w, int zeile)
{
    QTableView* g = w.dbgBelege;
    const QRect r = g->visualRect(g->model()->index(zeile, 0));
    ASSERT_TRUE(r.isValid());
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, r.center());
}

// ---------------------------------------------------------------- showing

TEST(BelegKorrektur, ShowsTheSlipsOfTheTenderByDateAndTime)
{
    Schalter u;
    u.Texte("Barzahlung", "EC", "Visa");
    u.Slip("Scheck", 12.5, 30, "11:00:00");
    u.Slip("Karte", 99, 31, "09:00:00");
    u.Slip("Scheck", 40, 28, "08:30:00");
    u.Slip("Scheck", 7, 20, "17:00:00", false, {}, QDate(2024, 3, 4));
    u.hau->cKorrZArt = "Scheck";
    closing::TEAUBelege w;
    w.show();

    EXPECT_EQ(w.windowTitle(), "Korrektur des EC-Bestands");
    EXPECT_EQ(w.btUmbInBel->text(), "Umbuchen in Visa");
    EXPECT_EQ(w.btUmbInBar->text(), "Umbuchen in Barzahlung");
    EXPECT_EQ(w.pos(), QPoint(30, 30));
    EXPECT_EQ(Schalter::Raster(w),
        (QStringList { "-|04.03.2024|17:00:00|7,00|20", "-|05.03.2024|08:30:00|40,00|28",
            "-|05.03.2024|11:00:00|12,50|30" }));
    const QAbstractItemModel* m = w.dbgBelege->model();
    QStringList titel;
    for (int c = 0; c < m->columnCount(); ++c)
        if (!w.dbgBelege->isColumnHidden(c))
            titel << m->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titel, (QStringList { ".", "Datum", "Zeit", "Betrag", "Ursprungsbeleg" }));
    EXPECT_FALSE(u.hau->lMenuActive);

    // Closed, the table carries no filter and the menu has Enter again.
    w.close();
    EXPECT_TRUE(u.hau->lMenuActive);
    EXPECT_FALSE(u.dm->tabBelege.filtered());
    EXPECT_EQ(u.Belege().size(), 4);
}

TEST(BelegKorrektur, CardsWithoutTenderTexts)
{
    Schalter u;
    u.Texte("", "", "");
    u.hau->cKorrZArt = "Karte";
    closing::TEAUBelege w;
    w.show();
    EXPECT_EQ(w.windowTitle(), "Korrektur des Karte-Bestands");
    EXPECT_EQ(w.btUmbInBel->text(), "Umbuchen in Scheck");
    EXPECT_EQ(w.btUmbInBar->text(), "Umbuchen in Bar");
}

// ---------------------------------------------------------------- selection and marks

TEST(BelegKorrektur, TheBoxTogglesTheSelectionAndCtrlDelDeletesNothing)
{
    Schalter u;
    u.Slip("Scheck", 10, 30, "09:00:00");
    u.Slip("Scheck", 20, 31, "10:00:00");
    u.hau->cKorrZArt = "Scheck";
    closing::TEAUBelege w;
    w.show();
    Haken(w, 1);
    EXPECT_EQ(Schalter::Raster(w),
        (QStringList { "-|05.03.2024|09:00:00|10,00|30", "x|05.03.2024|10:00:00|20,00|31" }));
    EXPECT_EQ(u.Belege(), (QStringList { "30||Scheck|10||F", "31||Scheck|20||T" })); // posted at once
    Haken(w, 1);
    EXPECT_EQ(u.Belege(), (QStringList { "30||Scheck|10||F", "31||Scheck|20||F" }));

    w.dbgBelege->setFocus();
    w.dbgBelege->setCurrentIndex(w.dbgBelege->model()->index(0, 1));
    QTest::keyClick(w.dbgBelege, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(u.Belege().size(), 2);
    QTest::keyClick(w.dbgBelege, Qt::Key_Space);
    EXPECT_EQ(u.Belege(), (QStringList { "30||Scheck|10||T", "31||Scheck|20||F" }));
}

TEST(BelegKorrektur, ClosingWithoutPostingLeavesNoSlipSelectedOrMarked)
{
    Schalter u;
    u.Slip("Scheck", 10, 30, "09:00:00");
    u.Slip("Scheck", 20, 31, "10:00:00", true, "Entnahme"); // a mark that never reached the engine
    // The deposit of a cash transfer whose slip run failed: the next run books it.
    u.Slip("Scheck", 50, 32, "11:00:00", false, "Einlage");
    u.hau->cKorrZArt = "Scheck";
    closing::TEAUBelege w;
    w.show();
    EXPECT_EQ(
        u.Belege(), (QStringList { "30||Scheck|10||F", "31||Scheck|20||F", "32|Einlage|Scheck|50||F" }));
    Haken(w, 0);
    Haken(w, 1);
    w.close();
    EXPECT_EQ(
        u.Belege(), (QStringList { "30||Scheck|10||F", "31||Scheck|20||F", "32|Einlage|Scheck|50||F" }));
    EXPECT_TRUE(u.Geld().isEmpty());
    EXPECT_TRUE(u.tse.aufrufe.isEmpty());
    EXPECT_FALSE(u.druck.zeilen.contains("OpenLade 1 0"));
}

// ---------------------------------------------------------------- withdrawals

TEST(BelegKorrektur, AllWithdrawnInOneRun)
{
    Schalter u;
    u.Slip("Scheck", 10, 30, "09:00:00");
    u.Slip("Karte", 99, 29, "09:30:00");
    u.Slip("Scheck", 20, 31, "10:00:00");
    u.Slip("Scheck", 5.5, 32, "11:00:00");
    u.hau->cKorrZArt = "Scheck";
    closing::TEAUBelege w;
    w.show();
    Klick(w.Button2);

    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(u.Geld(),
        (QStringList {
            "41|Entnahme|Scheck|-10|||", "41|Entnahme|Scheck|-20|||", "41|Entnahme|Scheck|-5,50|||" }));
    EXPECT_EQ(u.Belege(), QStringList { "29||Karte|99||F" }); // packed: only the card slip is left
    EXPECT_EQ(u.dm->tabBelege.recordCount(), 1u);
    EXPECT_EQ(u.Tse("FinishTrans"),
        QStringList { "FinishTrans OTHER 41 \"Art\": \"Korrektur\",\"Funktion\": \"Entnahme\"" });
    EXPECT_TRUE(u.Tse("UpTransZahl").contains("UpTransZahl OTHER NON_CASH -5,50 41"));
    EXPECT_EQ(u.druck.zeilen,
        (QStringList { "Vorschau leeren", "Kopf Scheck", "BELEGE", "FUSSTSE", "OpenLade 1 0" }));
    EXPECT_FALSE(u.hau->lUmbBuch);
    EXPECT_TRUE(u.unerwartet.isEmpty());
}

TEST(BelegKorrektur, OnlyTheSelectedAreWithdrawn)
{
    Schalter u;
    u.Slip("Karte", 10, 30, "09:00:00");
    u.Slip("Karte", 20, 31, "10:00:00");
    u.hau->cKorrZArt = "Karte";
    closing::TEAUBelege w;
    w.show();
    Haken(w, 1);
    Klick(w.btSetEnt);
    EXPECT_EQ(u.Geld(), QStringList { "41|Entnahme|Karte|-20|||" });
    EXPECT_EQ(u.Belege(), QStringList { "30||Karte|10||F" });
    EXPECT_EQ(u.druck.zeilen,
        (QStringList { "Vorschau leeren", "Kopf Karte", "BELEGE", "FUSSTSE", "OpenLade 1 0" }));
}

// ---------------------------------------------------------------- nothing to work on

struct OhneBeleg {
    const char* name;
    QPushButton* closing::TEAUBelege::*knopf;
    bool slips; // the tender has slips (none selected)
    const char* meldung;
};
void PrintTo(const OhneBeleg& f, std::ostream* o)
{
    *o << f.name;
}

class KeinBeleg : public ::testing::TestWithParam<OhneBeleg> { };

TEST_P(KeinBeleg, SaysSoPostsNothingAndKeepsTheDrawerShut)
{
    const OhneBeleg& f = GetParam();
    Schalter u;
    if (f.slips)
        u.Slip("Scheck", 10, 30, "09:00:00");
    u.Slip("Karte", 20, 31, "10:00:00", true); // selected, but of the other tender
    u.hau->cKorrZArt = "Scheck";
    closing::TEAUBelege w;
    w.show();
    u.boxen.expectWarning();
    Klick(w.*f.knopf);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(u.meldungen(), QStringList { QString("Korrektur: ") + f.meldung });
    EXPECT_TRUE(u.Geld().isEmpty());
    EXPECT_TRUE(u.tse.aufrufe.isEmpty());
    EXPECT_TRUE(u.druck.zeilen.isEmpty());
    EXPECT_EQ(u.Kv("BELEGNR"), 41);
    EXPECT_FALSE(u.hau->lUmbBuch);
    for (const QString& b : u.Belege())
        EXPECT_FALSE(b.contains("Entnahme") || b.contains("Umbuchen")) << b.toStdString();
}

const char* kKeinGewaehlt = "Es ist kein Beleg ausgewählt. Es wurde nichts gebucht.";

INSTANTIATE_TEST_SUITE_P(Faelle, KeinBeleg,
    ::testing::Values(OhneBeleg { "Entnehmen", &closing::TEAUBelege::btSetEnt, true, kKeinGewaehlt },
        OhneBeleg { "UmbuchenInBeleg", &closing::TEAUBelege::btUmbInBel, true, kKeinGewaehlt },
        OhneBeleg { "UmbuchenInBar", &closing::TEAUBelege::btUmbInBar, true, kKeinGewaehlt },
        OhneBeleg { "AlleOhneBelege", &closing::TEAUBelege::Button2, false,
            "Es sind keine Belege vorhanden. Es wurde nichts gebucht." }),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- transfers

struct UmbuchungsFall {
    const char* name;
    const char* kennz;
    bool inBar;
    QStringList geld;
    QStringList belege;
    QString zahlArtZiel;
};
void PrintTo(const UmbuchungsFall& f, std::ostream* o)
{
    *o << f.name;
}

class Umbuchung : public ::testing::TestWithParam<UmbuchungsFall> { };

TEST_P(Umbuchung, TwoPostingsTheRecordsAndTheDrawer)
{
    const UmbuchungsFall& f = GetParam();
    Schalter u;
    u.Texte("Barzahlung", "EC", "Visa");
    u.Slip(f.kennz, 25, 17, "09:00:00");
    u.Slip(f.kennz, 8, 18, "10:00:00");
    u.hau->cKorrZArt = f.kennz;
    closing::TEAUBelege w;
    w.show();
    Haken(w, 0);
    Klick(f.inBar ? w.btUmbInBar : w.btUmbInBel);

    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(u.Geld(), f.geld);
    EXPECT_EQ(u.Belege(), f.belege);
    EXPECT_EQ(u.Tse("FinishTrans"),
        (QStringList { "FinishTrans OTHER 41 \"Art\": \"Korrektur\",\"Funktion\": \"Entnahme\"",
            "FinishTrans OTHER 42 \"Art\": \"Korrektur\",\"Funktion\": \"Einlage\"" }));
    EXPECT_TRUE(u.Tse("UpTransZahl").contains("UpTransZahl OTHER " + f.zahlArtZiel + " 25,00 42"));
    // Both print-outs name the tender whose slip is transferred.
    EXPECT_EQ(u.druck.zeilen,
        (QStringList { "Vorschau leeren", "Kopf " + QString(f.kennz), "BELEGEUMBENT", "FUSSTSE",
            "Kopf " + QString(f.kennz), "BELEGEUMBEIN", "FUSSTSE", "OpenLade 1 0" }));
    EXPECT_FALSE(u.hau->lUmbBuch);
    EXPECT_TRUE(u.unerwartet.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Faelle, Umbuchung,
    ::testing::Values(UmbuchungsFall { "ScheckInKarte", "Scheck", false,
                          { "41|Entnahme|Scheck|-25||UMBENT|", "42|Einlage|Karte|25||UMBEIN|" },
                          { "18||Scheck|8||F", "42||Karte|25||F" }, "NON_CASH" },
        UmbuchungsFall { "KarteInScheck", "Karte", false,
            { "41|Entnahme|Karte|-25||UMBENT|", "42|Einlage|Scheck|25||UMBEIN|" },
            { "18||Karte|8||F", "42||Scheck|25||F" }, "NON_CASH" },
        UmbuchungsFall { "ScheckInBar", "Scheck", true,
            { "41|Entnahme|Scheck|-25||UMBENT|", "42|Einlage|Bar|25||UMBEIN|" }, { "18||Scheck|8||F" },
            "CASH" }),
    [](const auto& info) { return std::string(info.param.name); });

// The print-outs of a transfer as the receipt printer gets them: both documents head with the
// tender whose slip is transferred, the withdrawal names it, the deposit the target.
TEST(BelegKorrektur, TheTransfersPrintOuts)
{
    Schalter u;
    u.Texte("", "EC", "Visa");
    vdtest::SetzeFelder(u.dm->tabVardat,
        { { "DRUCKONCL", "C" }, { "DRUTYP", "2" }, { "DRUSPALTEN", 40 }, { "DRUBLFANZ", 0 },
            { "DRULFANZ", 0 }, { "DRUBLF", "" }, { "IM300", false }, { "FILIALE", "" } });
    auto kasse = std::make_unique<till::Tfokbkas>();
    auto port = std::make_unique<dev::MemoryPort>();
    ASSERT_TRUE(port->open());
    kasse->PrintPort = std::move(port);
    u.dienste.druck = std::make_unique<till::BonDruck>();
    u.Slip("Scheck", 25, 17, "09:00:00");
    u.hau->cKorrZArt = "Scheck";
    closing::TEAUBelege w;
    w.show();
    Haken(w, 0);
    Klick(w.btUmbInBel);
    ASSERT_FALSE(w.isVisible());

    QStringList zeilen;
    for (int i = 0; i < kasse->lbBonVor->count(); ++i)
        zeilen << kasse->lbBonVor->item(i)->text().simplified();
    EXPECT_EQ(zeilen.count("EC-Veränderungen"), 2) << buchtest::T(zeilen);
    EXPECT_TRUE(zeilen.contains("Entnahme EC EUR 25,00")) << buchtest::T(zeilen);
    EXPECT_TRUE(zeilen.contains("Einlage Visa 25,00")) << buchtest::T(zeilen);
    EXPECT_LT(zeilen.indexOf("Entnahme EC EUR 25,00"), zeilen.indexOf("Einlage Visa 25,00"));
    EXPECT_EQ(u.Geld(), (QStringList { "41|Entnahme|Scheck|-25||UMBENT|", "42|Einlage|Karte|25||UMBEIN|" }));
    EXPECT_EQ(u.druck.zeilen, QStringList { "OpenLade 1 0" });
}

// The second posting of a transfer fails: the amount and receipts are named, the slip keeps
// its mark, nothing else is touched, and the engine books the rest when the till opens again.
TEST(BelegKorrektur, TransferWhoseSecondPostingFails)
{
    Schalter u;
    u.Slip("Scheck", 25, 17, "09:00:00");
    u.Slip("Scheck", 8, 18, "10:00:00");
    u.hau->cKorrZArt = "Scheck";
    till::KassBuchung::SetzTestHaken([](int, const QString& name) {
        if (name == "Ziel 1")
            throw std::runtime_error("Platte voll");
    });
    closing::TEAUBelege w;
    w.show();
    Haken(w, 0);
    u.boxen.expectWarning();
    Klick(w.btUmbInBel);

    EXPECT_FALSE(w.isVisible());
    ASSERT_EQ(u.meldungen().size(), 1);
    EXPECT_EQ(u.meldungen()[0],
        "Korrektur: Platte voll\r\n\r\nNicht vollständig gebucht (Buchung Nr. 42):\r\n"
        "Umbuchung von 25,00 (Ursprungsbeleg 17)\r\n\r\nDie Belege bleiben vorgemerkt. Die Buchung wird an "
        "der Kasse mit TOTAL oder beim nächsten Öffnen der Kasse zu Ende geführt.");
    EXPECT_EQ(u.Geld(), QStringList { "41|Entnahme|Scheck|-25||UMBENT|" });
    // The slip is still marked and selected, as the run found it; the other one untouched.
    EXPECT_EQ(u.Belege(), (QStringList { "17|Umbuchen in Karte|Scheck|25||T", "18||Scheck|8||F" }));
    EXPECT_FALSE(u.druck.zeilen.contains("OpenLade 1 0"));
    EXPECT_FALSE(u.hau->lUmbBuch);
    EXPECT_FALSE(u.dm->tabBelege.filtered());

    // Shown again while the run waits: the marks stay.
    u.hau->cKorrZArt = "Scheck";
    w.show();
    w.close();
    EXPECT_EQ(u.Belege(), (QStringList { "17|Umbuchen in Karte|Scheck|25||T", "18||Scheck|8||F" }));

    // The program starts again and finishes the run: the deposit into cards, once.
    till::KassBuchung::SetzTestHaken({});
    u.Neustart();
    EXPECT_EQ(u.engine().OffeneBuchungAbschliessen(), 42);
    EXPECT_EQ(u.Geld(), (QStringList { "41|Entnahme|Scheck|-25||UMBENT|", "42|Einlage|Karte|25||UMBEIN|" }));
    EXPECT_EQ(u.Belege(), (QStringList { "18||Scheck|8||F", "42||Karte|25||F" }));
    EXPECT_EQ(u.tse.Abschluesse(41), 1);
    EXPECT_EQ(u.tse.Abschluesse(42), 1);
    EXPECT_FALSE(u.engine().HatOffeneBuchung());
}

// While an interrupted posting waits, the buttons change no slip: the engine finishes that
// posting from the slips as it found them.
TEST(BelegKorrektur, WhileAnInterruptedPostingWaitsNothingIsMarked)
{
    Schalter u;
    u.Slip("Scheck", 25, 17, "09:00:00");
    u.hau->cKorrZArt = "Scheck";
    till::KassBuchung::SetzTestHaken([](int, const QString& name) {
        if (name == "Geld")
            throw std::runtime_error("Platte voll");
    });
    till::BuchungsEingaben e;
    e.ausBetrag = 5;
    EXPECT_THROW(u.engine().KassBuchen("KORREKTUR", {}, e), std::runtime_error);
    till::KassBuchung::SetzTestHaken({});
    ASSERT_TRUE(u.engine().HatOffeneBuchung());
    u.tse.aufrufe.clear();

    closing::TEAUBelege w;
    w.show();
    Haken(w, 0);
    for (QPushButton* b : { w.btSetEnt, w.Button2, w.btUmbInBel }) {
        u.boxen.expectWarning();
        Klick(b);
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(u.meldungen().last(),
            "Korrektur: Eine unterbrochene Buchung ist noch nicht abgeschlossen. Bitte schließen Sie sie an "
            "der "
            "Kasse mit TOTAL ab. Es wurde nichts gebucht.");
        EXPECT_EQ(u.Belege(), QStringList { "17||Scheck|25||T" });
    }
    EXPECT_FALSE(u.druck.zeilen.contains("OpenLade 1 0"));
    EXPECT_TRUE(u.Tse("FinishTrans").isEmpty());
}

// A deposit slip of a cash transfer whose run failed is booked by the next run as a deposit,
// also when every slip is withdrawn.
TEST(BelegKorrektur, APendingDepositIsBookedAsDeposit)
{
    Schalter u;
    u.Slip("Scheck", 10, 30, "09:00:00");
    u.Slip("Scheck", 50, 32, "11:00:00", false, "Einlage");
    u.hau->cKorrZArt = "Scheck";
    closing::TEAUBelege w;
    w.show();
    Klick(w.Button2);
    EXPECT_EQ(u.Geld(), (QStringList { "41|Entnahme|Scheck|-10|||", "41|Einlage|Scheck|50|||" }));
    EXPECT_EQ(u.Belege(), QStringList { "41||Scheck|50||F" });
    EXPECT_EQ(u.druck.zeilen.last(), "OpenLade 1 0");
}

// ---------------------------------------------------------------- rights

struct RechtFall {
    const char* name;
    int recht;
    std::function<void()> zeigen;
    const char* titel;
};
void PrintTo(const RechtFall& f, std::ostream* o)
{
    *o << f.name;
}

class OhneRecht : public ::testing::TestWithParam<RechtFall> { };

// The windows check the right the till's menu asks for, wherever they are opened from.
TEST_P(OhneRecht, TheWindowIsRefused)
{
    const RechtFall& f = GetParam();
    Schalter u;
    u.hau->cZugriff = QString(70, ' ');
    u.hau->cZugriff[f.recht - 1] = 'N';
    u.boxen.expectWarning();
    f.zeigen();
    EXPECT_EQ(u.meldungen(),
        QStringList { QString(f.titel) + ": Sie haben keine Berechtigung für diese Funktion." });
    EXPECT_EQ(u.boxen.pendingAnswers(), 0);

    // With the right the window runs.
    u.hau->cZugriff = QString(70, ' ');
    u.boxen.handleDialog([](QDialog&) { return int(QDialog::Rejected); });
    f.zeigen();
    ASSERT_EQ(u.boxen.shown().size(), 2);
    EXPECT_EQ(u.boxen.shown()[1].kind, vdsys::BoxKind::Dialog);
}

INSTANTIATE_TEST_SUITE_P(Faelle, OhneRecht,
    ::testing::Values(RechtFall { "Barausgabe", 9, [] { closing::BarAusgabeZeigen(); }, "Barausgabe" },
        RechtFall { "Bargeld", 10, [] { closing::BarKorrekturZeigen(); }, "Kassenkorrektur" },
        RechtFall { "Scheck", 10, [] { closing::BelegKorrekturZeigen("Scheck"); }, "Korrektur" },
        RechtFall { "Karte", 10, [] { closing::BelegKorrekturZeigen("Karte"); }, "Korrektur" }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

// ---------------------------------------------------------------- power cuts

namespace {

// The window's changes to the slips under a power cut: the fixture's tables are opened anew
// through a power-cut file system, and after the cut every table is closed (its writes go to
// the files the cut replaced), the fixture's own file system is put back and the till starts
// again on what the cut left.
struct Stromausfall {
    Schalter& u;
    xb::io::PowerLossFileSystem strom;
    bool gesehen = true; // the till's tables are open through strom

    explicit Stromausfall(Schalter& umgebung)
        : u(umgebung)
    {
        xb::io::setFileSystem(&strom);
        u.Neustart(); // every table of the till seen by the power-cut file system from here on
    }
    // Only what was flushed stays; the till starts again.
    void Schnitt(std::unique_ptr<closing::TEAUBelege>& w)
    {
        strom.restoreDurableState();
        Neustart(w);
    }
    // The files as the cut left them (restoreDurableState called already): the till starts
    // again, its tables through the fixture's file system.
    void Neustart(std::unique_ptr<closing::TEAUBelege>& w)
    {
        Schliessen();
        w.reset();
        u.Neustart();
    }
    ~Stromausfall()
    {
        if (gesehen)
            Schliessen(); // no table may keep a file of strom past it
    }

private:
    void Schliessen()
    {
        for (xb::Table* t : u.dm->Tabellen())
            t->close();
        xb::io::setFileSystem(&u.ohneSync.fs);
        gesehen = false;
    }
};

struct StromFall {
    const char* name;
    std::function<void(closing::TEAUBelege&)> tun;
    QStringList belege; // the slips when the till has started again
};
void PrintTo(const StromFall& f, std::ostream* o)
{
    *o << f.name;
}

class BelegeImStromausfall : public ::testing::TestWithParam<StromFall> { };

// A tick, and the marks cleared when the window is shown, are on the disk once the window has
// made them.
TEST_P(BelegeImStromausfall, WhatTheWindowChangedIsOnTheDisk)
{
    const StromFall& f = GetParam();
    Schalter u;
    u.Slip("Scheck", 10, 30, "09:00:00");
    u.Slip("Scheck", 20, 31, "10:00:00", true, "Entnahme"); // a mark that never reached the engine
    u.dm->tabBelege.commit();
    u.hau->cKorrZArt = "Scheck";
    Stromausfall s(u);
    auto w = std::make_unique<closing::TEAUBelege>();
    w->show();
    f.tun(*w);
    s.Schnitt(w);
    EXPECT_EQ(u.Belege(), f.belege) << buchtest::T(u.Belege());
}

INSTANTIATE_TEST_SUITE_P(Faelle, BelegeImStromausfall,
    ::testing::Values(
        StromFall { "Gezeigt", [](closing::TEAUBelege&) {}, { "30||Scheck|10||F", "31||Scheck|20||F" } },
        StromFall { "Angehakt", [](closing::TEAUBelege& w) { Haken(w, 1); },
            { "30||Scheck|10||F", "31||Scheck|20||T" } }),

    [](const auto& info) { return std::string(info.param.name); });

// A withdrawal of a ticked slip cut by a power loss at every step of its posting: when the till
// has started again and finished what waits, the slip is withdrawn once (its money record, no
// slip left) or not at all (no money record, the slip still there).
TEST(BelegKorrektur, AWithdrawalCutByAPowerLossAtAnyStepIsBookedOnceOrNotAtAll)
{
    const auto lauf = [](int schnitt, int* schritte) {
        Schalter u;
        u.Slip("Scheck", 10, 30, "09:00:00");
        u.Slip("Scheck", 20, 31, "10:00:00");
        u.dm->tabBelege.commit();
        u.hau->cKorrZArt = "Scheck";
        Stromausfall s(u);
        auto w = std::make_unique<closing::TEAUBelege>();
        w->show();
        Haken(*w, 1);
        int aufruf = 0;
        till::KassBuchung::SetzTestHaken([&](int k, const QString&) {
            if (aufruf++ == schnitt) {
                s.strom.restoreDurableState();
                throw buchtest::Absturz { k };
            }
        });
        bool abgebrochen = false;
        try {
            w->btSetEntClick();
        } catch (const buchtest::Absturz&) {
            abgebrochen = true;
        }
        till::KassBuchung::SetzTestHaken({});
        if (schritte)
            *schritte = aufruf;
        if (!abgebrochen)
            return QStringList { "kein Schnitt" };
        s.Neustart(w);
        if (u.engine().HatOffeneBuchung())
            u.engine().OffeneBuchungAbschliessen();
        QStringList belege;
        for (const QString& b : u.Belege()) // a mark left by the cut is the next showing's to clear
            belege << QString(b).replace("|Entnahme|", "||");
        return QStringList { u.Geld().join(';') } << belege.join(';')
                                                  << QString::number(u.tse.Abschluesse(41));
    };
    int schritte = 0;
    EXPECT_EQ(lauf(-1, &schritte), QStringList { "kein Schnitt" });
    ASSERT_GT(schritte, 0);
    const QStringList gebucht { "41|Entnahme|Scheck|-20|||", "30||Scheck|10||F", "1" };
    const QStringList nicht { "", "30||Scheck|10||F;31||Scheck|20||T", "0" };
    for (int i = 0; i < schritte; ++i) {
        const QStringList ist = lauf(i, nullptr);
        EXPECT_TRUE(ist == gebucht || ist == nicht)
            << "cut at step " << i << ": " << ist.join(" # ").toStdString();
    }
}

} // namespace
