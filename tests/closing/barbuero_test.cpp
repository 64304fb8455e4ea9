// The payout and the cash correction windows, driven by clicks, over the real posting
// engine (TSE and printing doubles): what is printed, posted and signed, the drawer, the
// reason list, the transfer of cash into cheques or cards, and wrong amounts.

#include "closing/buero/kb_barbuero.h"
#include "core/kb_struktur.h"
#include "support/buchung_fixture.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

using buchtest::BuchungsUmgebung;

// Fixture over the posting environment. It adds a drawer double and sets the cash stock ABBAR to
// 100, so each window starts from "100,00 EUR".
struct Buero : BuchungsUmgebung {
    Buero()
    {
        // The drawer double writes into the same print log as the printer double, so "OpenLade 1
        // 0" shows up among druck.zeilen in print order.
        dienste.lade = std::make_unique<vdtest::LadeDouble>(druck);
        xb::Table& b = dm->tabBestand;
        b.first();
        // A fresh stock table may have no record. Appending or editing the first one means ABBAR
        // is set on the first record either way.
        if (b.isEmpty())
            b.append();
        else
            b.edit();
        b.setNumber("ABBAR", 100);
        b.post();
    }
    void Konten(const QStringList& texte)
    {
        // The FKONTEN file is created anew in the network path, so each call starts from an empty
        // account list.
        const QString datei = hau->VAR_NETZPFAD + core::kFkontenDatei;
        xb::Table::createTable(datei, core::FkontenFelder(), core::FkontenTags());
        xb::Table& fk = dm->FKontTable;
        fk.setDatabaseName(hau->VAR_NETZPFAD);
        fk.setTableName(core::kFkontenDatei);
        fk.setTagDefs(core::FkontenTags());
        fk.open();
        // Each text becomes one record with only OTEXT set. An empty string is stored as well,
        // which the reason-list test needs.
        for (const QString& t : texte) {
            fk.append();
            fk.setString("OTEXT", t);
            fk.post();
        }
        // The table is left closed, so the window has to open it itself; the test below checks
        // that it closes it again.
        fk.close();
    }
    QStringList meldungen() const
    {
        QStringList out;
        // Each message box shown so far, in order, as "caption: text", so one comparison checks
        // both the title and the wording.
        for (const auto& b : boxen.shown())
            out << b.caption + ": " + b.text;
        return out;
    }
    QStringList Tse(const QString& anfang) const
    {
        QStringList out;
        // Keeps only the TSE calls that begin with the prefix (e.g. "FinishTrans"), so a test can
        // ignore the other calls in the log.
        for (const QString& z : tse.aufrufe)
            if (z.startsWith(anfang))
                out << z;
        return out;
    }
};

void Klick(QPushButton* b)
{
    // An ASSERT in a void helper only leaves the helper, so a hidden button stops the click but
    // not the test.
    ASSERT_TRUE(b->isVisible());
    QTest::mouseClick(b, Qt::LeftButton);
}

void Waehle(QRadioButton* r)
{
    ASSERT_TRUE(r->isVisible());
    // The click lands 8 pixels from the left, half-way down, rather than at the widget's centre
    // that mouseClick uses by default.
    QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(8, r->height() / 2));
}

// ---------------------------------------------------------------- payout

TEST(BarAusgabeFenster, PaysOutWithAReasonFromTheList)
{
    Buero u;
    u.Konten({ "Porto", "Reinigung" });
    closing::TBarAusgabe w;
    w.show();
    EXPECT_EQ(w.edBestand->text(), "100,00 EUR");
    ASSERT_EQ(w.edGrund->count(), 2);
    w.edGrund->setCurrentIndex(0);
    QTest::keyClicks(w.edAusBetrag, "20");
    Klick(w.btBarausgabe);

    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Accepted);
    // The payout is posted under receipt 41, the next BELEGNR, with the amount negative and the
    // reason chosen from the list.
    EXPECT_EQ(u.Geld(), QStringList { "41|Barausgabe|Bar|-20|Porto||" });
    EXPECT_EQ(u.Tse("FinishTrans"),
        QStringList { "FinishTrans OTHER 41 \"Art\": \"Barausgabe\",\"Ausgabegrund\": \"Porto\"" });
    // The preview is cleared twice, then the BARAUSGABE print-out and the TSE footer are printed.
    // The drawer opens only after all printing.
    EXPECT_EQ(u.druck.zeilen,
        (QStringList { "Vorschau leeren", "Vorschau leeren", "BARAUSGABE", "FUSSTSE ff", "OpenLade 1 0" }));
    EXPECT_TRUE(u.unerwartet.isEmpty());

    // Shown again, the balance is 20 less.
    w.show();
    // Showing the window again reads the stock anew (100 − 20 = 80) and clears the amount and the
    // reason.
    EXPECT_EQ(w.edBestand->text(), "80,00 EUR");
    EXPECT_TRUE(w.edAusBetrag->text().isEmpty());
    EXPECT_TRUE(w.edGrund->currentText().isEmpty());
}

TEST(BarAusgabeFenster, FreeTextReason)
{
    Buero u;
    closing::TBarAusgabe w;
    w.show();
    EXPECT_EQ(w.edGrund->count(), 0); // no payout accounts: no error, the reason typed
    w.edGrund->setEditText("Blumen");
    // "12,5" with a decimal comma is posted as -12,50.
    w.edAusBetrag->setText("12,5");
    Klick(w.btBarausgabe);
    EXPECT_EQ(u.Geld(), QStringList { "41|Barausgabe|Bar|-12,50|Blumen||" });
}

TEST(BarAusgabeFenster, ReasonListWithoutTheTendersAndEachOnce)
{
    Buero u;
    // Tender names in any letter case, "Kassendifferenz", the duplicate "Porto" and the empty text
    // are all left out. The loop shows the window twice to prove the list is rebuilt, not appended
    // to.
    u.Konten({ "Bar", "Karte", "scheck", "RECHNUNG", "Kassendifferenz", "Porto", "Porto", "Reinigung", "" });
    closing::TBarAusgabe w;
    for (int i = 0; i < 2; ++i) {
        w.show();
        QStringList liste;
        for (int j = 0; j < w.edGrund->count(); ++j)
            liste << w.edGrund->itemText(j);
        EXPECT_EQ(liste, (QStringList { "Porto", "Reinigung" }));
        w.hide();
    }
    EXPECT_FALSE(u.dm->FKontTable.active()); // opened for the list and closed again
}

// FKONTEN also holds the accounts the accounting transfer looks up for the money kinds ("EC")
// and the discount ("Rabatt"), and a shop may key them by its own tender texts: none of them
// is a reason of a payout.
TEST(BarAusgabeFenster, ReasonListWithoutTheAccountsOfMoneyKindsAndDiscount)
{
    Buero u;
    xb::Table& kv = u.dm->tabVardat;
    kv.first();
    kv.edit();
    kv.setString("SCHECKTEXT", "EC-Karte");
    kv.setString("KARTETEXT", "Kredit");
    kv.post();
    // "EC" and "Rabatt" are left out, and so are "ec-karte" and "Kredit", which match the
    // configured tender texts regardless of case. "BARAUSGABE" remains as a reason.
    u.Konten({ "EC", "Rabatt", "BARAUSGABE", "ec-karte", "Kredit", "Porto" });
    closing::TBarAusgabe w;
    w.show();
    QStringList liste;
    for (int j = 0; j < w.edGrund->count(); ++j)
        liste << w.edGrund->itemText(j);
    EXPECT_EQ(liste, (QStringList { "BARAUSGABE", "Porto" }));
}

// ---------------------------------------------------------------- wrong amounts, both windows

struct FalscherBetrag {
    const char* name;
    const char* text;
};
// Lets gtest print a case by its name.
void PrintTo(const FalscherBetrag& f, std::ostream* o)
{
    *o << f.name;
}

class FalscheEingabe : public ::testing::TestWithParam<FalscherBetrag> { };

// A refused amount leaves the window open with one warning. There are no money records and no TSE
// calls, only preview clears are printed, the drawer stays shut and the receipt counter stays at
// 41.
void ErwarteNichtsGebucht(Buero& u, QDialog& w)
{
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(u.meldungen(), QStringList { "Korrektur: Sie müssen einen gültigen Betrag eingeben!" });
    EXPECT_TRUE(u.Geld().isEmpty());
    EXPECT_TRUE(u.tse.aufrufe.isEmpty());
    EXPECT_FALSE(u.druck.zeilen.contains("OpenLade 1 0"));
    for (const QString& z : u.druck.zeilen)
        EXPECT_EQ(z, "Vorschau leeren");
    EXPECT_EQ(u.Kv("BELEGNR"), 41);
}

TEST_P(FalscheEingabe, PayoutPostsNothing)
{
    Buero u;
    closing::TBarAusgabe w;
    w.show();
    w.edGrund->setEditText("Porto");
    w.edAusBetrag->setText(QString::fromUtf8(GetParam().text));
    // The warning is announced to the box double before the click that raises it.
    u.boxen.expectWarning();
    Klick(w.btBarausgabe);
    ErwarteNichtsGebucht(u, w);
}

TEST_P(FalscheEingabe, CorrectionPostsNothing)
{
    // Checks both the withdrawal (0) and the deposit (1), each in a fresh environment, so the
    // first run leaves nothing behind for the second.
    for (int vorgang : { 0, 1 }) {
        Buero u;
        closing::TEAUBarGeld w;
        w.show();
        Waehle(w.rbVorgang[vorgang]);
        w.edAusBetrag->setText(QString::fromUtf8(GetParam().text));
        u.boxen.expectWarning();
        Klick(w.btBarKorr);
        ErwarteNichtsGebucht(u, w);
        // The button stays enabled after the refusal, so the user can enter a new amount.
        EXPECT_TRUE(w.btBarKorr->isEnabled());
    }
}

// Refused inputs: empty, only spaces, not a number, zero, negative, three decimals, a thousands
// dot, and a value too large.
INSTANTIATE_TEST_SUITE_P(Faelle, FalscheEingabe,
    ::testing::Values(FalscherBetrag { "Leer", "" }, FalscherBetrag { "NurLeerzeichen", "   " },
        FalscherBetrag { "KeineZahl", "zwanzig" }, FalscherBetrag { "Null", "0" },
        FalscherBetrag { "NullMitKomma", "0,00" }, FalscherBetrag { "Negativ", "-20" },
        FalscherBetrag { "DreiNachkommastellen", "1,005" }, FalscherBetrag { "Tausenderpunkt", "1.000,00" },
        FalscherBetrag { "ZuGross", "99999999999" }),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- cash correction

struct KorrekturFall {
    const char* name;
    int vorgang;
    const char* betrag;
    QString geld;
    QString funktion;
};
void PrintTo(const KorrekturFall& f, std::ostream* o)
{
    *o << f.name;
}

class BarKorrektur : public ::testing::TestWithParam<KorrekturFall> { };

TEST_P(BarKorrektur, PostsPrintsAndOpensTheDrawer)
{
    const KorrekturFall& f = GetParam();
    Buero u;
    closing::TEAUBarGeld w;
    w.show();
    // The amount block is shown only once an operation has been chosen.
    EXPECT_FALSE(w.pnBetrag->isVisible());
    Waehle(w.rbVorgang[f.vorgang]);
    EXPECT_TRUE(w.pnBetrag->isVisible());
    EXPECT_FALSE(w.rgUmbZArt->isVisible());
    EXPECT_EQ(w.edBestand->text(), "100,00 EUR");
    QTest::keyClicks(w.edAusBetrag, f.betrag);
    Klick(w.btBarKorr);

    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(u.Geld(), QStringList { f.geld });
    EXPECT_EQ(u.Tse("FinishTrans"),
        QStringList { "FinishTrans OTHER 41 \"Art\": \"Korrektur\",\"Funktion\": \"" + f.funktion + "\"" });
    EXPECT_EQ(u.druck.zeilen,
        (QStringList { "Vorschau leeren", "Vorschau leeren", "KORREKTUR", "FUSSTSE ff", "OpenLade 1 0" }));
    EXPECT_TRUE(u.Belege().isEmpty());
}

// "7.25" with a dot is accepted as 7,25, whereas "1.000,00" is refused in the cases above.
INSTANTIATE_TEST_SUITE_P(Faelle, BarKorrektur,
    ::testing::Values(KorrekturFall { "Entnahme", 0, "30", "41|Entnahme|Bar|-30|||", "Entnahme" },
        KorrekturFall { "Einlage", 1, "25,5", "41|Einlage|Bar|25,50|||", "Einlage" },
        KorrekturFall { "EinlageMitPunkt", 1, "7.25", "41|Einlage|Bar|7,25|||", "Einlage" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BarKorrekturFenster, TransferOfCashIntoCards)
{
    Buero u;
    // cKorrZArt is set beforehand, so the test can check that the transfer leaves it unchanged.
    u.hau->cKorrZArt = "Scheck";
    closing::TEAUBarGeld w;
    w.show();
    Waehle(w.rbVorgang[closing::TEAUBarGeld::Umbuchung]);
    EXPECT_TRUE(w.rgUmbZArt->isVisible());
    EXPECT_FALSE(w.pnBetrag->isVisible());
    Waehle(w.rbUmbZArt[1]);
    EXPECT_TRUE(w.pnBetrag->isVisible());
    w.edAusBetrag->setText("50");
    Klick(w.btBarKorr);

    EXPECT_FALSE(w.isVisible());
    // A transfer makes two postings: the cash withdrawal under 41 tagged UMBENT, and the card
    // deposit under 42 tagged UMBEIN.
    EXPECT_EQ(u.Geld(), (QStringList { "41|Entnahme|Bar|-50||UMBENT|", "42|Einlage|Karte|50||UMBEIN|" }));
    // The card slip deposited, taken into the stock under the second number.
    EXPECT_EQ(u.Belege(), QStringList { "42||Karte|50||F" });
    EXPECT_EQ(u.Tse("FinishTrans"),
        (QStringList { "FinishTrans OTHER 41 \"Art\": \"Korrektur\",\"Funktion\": \"Entnahme\"",
            "FinishTrans OTHER 42 \"Art\": \"Korrektur\",\"Funktion\": \"Einlage\"" }));
    // The card deposit is reported to the TSE as NON_CASH 50,00 under receipt 42.
    EXPECT_TRUE(u.Tse("UpTransZahl").contains("UpTransZahl OTHER NON_CASH 50,00 42"))
        << buchtest::T(u.tse.aufrufe);
    EXPECT_EQ(u.druck.zeilen.first(), "Vorschau leeren");
    EXPECT_EQ(u.druck.zeilen.mid(2, 3), (QStringList { "KORREKTUR", "FUSSTSE ff", "BELEGE" }));
    EXPECT_EQ(u.druck.zeilen.last(), "OpenLade 1 0");
    // The drawer opens once for both postings, after the slip print-out.
    EXPECT_EQ(u.druck.zeilen.count("OpenLade 1 0"), 1);
    // The flags are as they were.
    EXPECT_FALSE(u.hau->lUmbBuch);
    EXPECT_EQ(u.hau->cKorrZArt, "Scheck");
    EXPECT_TRUE(u.unerwartet.isEmpty());
}

TEST(BarKorrekturFenster, ChoosingAnOperationShowsWhatItNeeds)
{
    Buero u;
    closing::TEAUBarGeld w;
    w.show();
    EXPECT_EQ(w.rbUmbZArt[0]->text(), "Scheck");
    EXPECT_EQ(w.rbUmbZArt[1]->text(), "Karte");
    Waehle(w.rbVorgang[closing::TEAUBarGeld::Umbuchung]);
    Waehle(w.rbUmbZArt[0]);
    EXPECT_TRUE(w.pnBetrag->isVisible());
    Waehle(w.rbVorgang[closing::TEAUBarGeld::Einlage]);
    EXPECT_FALSE(w.rgUmbZArt->isVisible());
    EXPECT_TRUE(w.pnBetrag->isVisible());
    // Shown again: nothing chosen, the amount block hidden.
    w.hide();
    w.show();
    // -1 means no operation or target is chosen after the window is shown again.
    EXPECT_EQ(w.GewaehlterVorgang(), -1);
    EXPECT_EQ(w.GewaehltesZiel(), -1);
    EXPECT_FALSE(w.pnBetrag->isVisible());
    EXPECT_FALSE(w.rgUmbZArt->isVisible());
}

} // namespace
