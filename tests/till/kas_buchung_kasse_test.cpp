// The till screen's first showing with the real posting engine: a posting an interruption
// left unfinished is finished without the payment dialog and a new receipt begins; a receipt
// that was never posted is taken up with the tenders already given.
#include "support/buchung_fixture.h"
#include "support/installation.h"
#include "support/kassen_tasten.h"
#include "support/schreib_punkte.h"

#include "core/kb_steuer.h"
#include "till/bildschirm/kb_kas.h"
#include "till/kas_tabellen.h"
#include "till/kas_verdrahtung.h"
#include "till/ordavia/kas_ordavia_lieferschein.h"
#include "xbase/error.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

using namespace buchtest;
using vdtest::KassenZeile;
using vdtest::Taste;
using vdtest::Tippe;

namespace {

class KasseMitBuchung : public ::testing::Test {
protected:
    OhneSyncAktiv ohneSync;
    vdtest::TempDir dir;
    vdsys::ScriptedMessageService boxes;
    vdsys::ScopedMessageService scoped { boxes };
    TseStand tse;
    vdtest::KasProtokoll druck;
    vdtest::KasProtokoll bezahlung; // the payment double's calls
    vdtest::ZahlungDouble* zahlung = nullptr;
    KasDienste dienste;
    std::unique_ptr<ScopedKasDienste> aktiv;
    vdtest::Installation inst { dir.path() };
    std::unique_ptr<core::Tfokbhau>& hau = inst.hau;
    std::unique_ptr<core::TdmKasse>& dm = inst.dm;
    const QString& lokal = inst.lokal;

    void SetUp() override
    {
        vdsys::resetProgramEnd();
        ASSERT_TRUE(inst.Demo());
        dienste.tse = std::make_unique<TseDouble>(tse);
        dienste.buchung = std::make_unique<KassBuchung>();
        // The payment dialog as it ends: the tender record filled (cash, the whole total) and
        // the receipt posted.
        auto z = std::make_unique<vdtest::ZahlungDouble>(bezahlung);
        z->buchen = true;
        z->mwst = vdtest::ZahlungDouble::Mwst::EinKz;
        z->mwstKz = "1";
        z->naechsterBeleg = false;
        zahlung = z.get();
        dienste.zahlung = std::move(z);
        dienste.druck = std::make_unique<DruckDouble>(druck);
        aktiv = std::make_unique<ScopedKasDienste>(dienste);
    }
    void TearDown() override
    {
        KassBuchung::SetzTestHaken({});
        beenden();
        aktiv.reset();
        vdsys::resetProgramEnd();
    }
    // The program ends without closing the till (as a crash would end it).
    void beenden() { inst.Beenden(); }
    Tfokbkas* starte()
    {
        inst.Programm([this](core::Tfokbhau& h, core::TdmKasse&) {
            VerdrahteKasse(h);
            // The TSE client of a new start holds no transaction.
            dienste.tse = std::make_unique<TseDouble>(tse);
        });
        return fokbkas();
    }
    double kv(const char* feld)
    {
        xb::Table& t = dm->tabVardat;
        t.refresh();
        t.first();
        return t.asNumber(feld);
    }
    int zeilen() const
    {
        int n = 0;
        for (dm->tabKasse.first(); !dm->tabKasse.isEmpty() && !dm->tabKasse.eof(); dm->tabKasse.next())
            ++n;
        return n;
    }
};

TEST_F(KasseMitBuchung, AnInterruptedPostingIsFinishedAtTheFirstShowingWithoutThePaymentDialog)
{
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    KassenZeile(*k, "2", "10001");
    KassenZeile(*k, "1", "10002");
    ASSERT_EQ(k->laPos->text(), "2");
    const double total = k->beleg.vTotal;
    // The posting ends after its money record was written.
    KassBuchung::SetzTestHaken([](int s, const QString& name) {
        if (name == "Zahlung 1: GELDEA_")
            throw Absturz { s };
    });
    EXPECT_THROW(k->btTotalClick(), Absturz);
    KassBuchung::SetzTestHaken({});
    EXPECT_EQ(zahlung->aufrufe, 1);
    beenden();

    druck.zeilen.clear();
    boxes.expectWarning();
    k = starte();
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(zahlung->aufrufe, 1); // the payment dialog is not shown again
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown()[0].caption, "Fehler durch fehlerhaften Belegabschluß");
    EXPECT_EQ(
        boxes.shown()[0].text, "Die Buchung von Beleg Nr. 1 wurde unterbrochen und ist jetzt abgeschlossen.");
    EXPECT_EQ(druck.zeilen, QStringList { "FUSSTSE ff weiter" });
    // Posted once, under its number.
    EXPECT_EQ(BuchungsUmgebung::Felder(dm->tabTag, { "BELEGNR", "ISBN", "MENGE" }),
        (QStringList { "1|10001|2", "1|10002|1" }));
    EXPECT_EQ(BuchungsUmgebung::Felder(dm->tabGeld, { "BELEGNR", "ART", "KENNZ" }),
        QStringList { "1|Einnahme|Bar" });
    dm->tabGeld.first();
    EXPECT_EQ(dm->tabGeld.asNumber("BETRAG"), total);
    EXPECT_EQ(tse.abschluesse.size(), 1u);
    EXPECT_EQ(tse.abgelehnt, 0);
    EXPECT_EQ(kv("BELEGNR"), 2);
    EXPECT_EQ(kv("INPROGRESS"), 0);
    EXPECT_FALSE(kasDienste().buchung->HatOffeneBuchung());
    // A new receipt.
    EXPECT_TRUE(k->beleg.lKassKopf);
    EXPECT_EQ(zeilen(), 1);
    xb::Table& z = dm->tabZahl;
    z.first();
    EXPECT_TRUE(z.isEmpty() || z.asNumber("BETRAG1") == 0);
    EXPECT_EQ(QApplication::focusWidget(), k->EditMenge);
}

TEST_F(KasseMitBuchung, AFinishingRunThatFailsIsReportedAndTriedAgainAtTheNextOpening)
{
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    KassenZeile(*k, "1", "10001");
    KassBuchung::SetzTestHaken([](int s, const QString& name) {
        if (name == "Zeile 1")
            throw Absturz { s };
    });
    EXPECT_THROW(k->btTotalClick(), Absturz);
    beenden();

    // The disk fails while the posting is finished.
    druck.zeilen.clear();
    KassBuchung::SetzTestHaken(
        [](int, const QString&) { throw xb::XBaseError(xb::ErrorKind::Io, "POS_", "write failed"); });
    boxes.expectWarning();
    k = starte();
    ASSERT_NE(k, nullptr);
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_TRUE(
        boxes.shown()[0].text.startsWith("Die unterbrochene Buchung konnte nicht abgeschlossen werden: "))
        << boxes.shown()[0].text.toStdString();
    EXPECT_TRUE(kasDienste().buchung->HatOffeneBuchung());
    EXPECT_TRUE(druck.zeilen.isEmpty());
    beenden();

    KassBuchung::SetzTestHaken({});
    boxes.expectWarning();
    ASSERT_NE(starte(), nullptr);
    EXPECT_FALSE(kasDienste().buchung->HatOffeneBuchung());
    EXPECT_EQ(BuchungsUmgebung::Felder(dm->tabTag, { "BELEGNR", "ISBN" }), QStringList { "1|10001" });
    EXPECT_EQ(tse.abschluesse.size(), 1u);
}

// A receipt interrupted before it was posted, with a tender already given.
class KasseUnterbrochen : public KasseMitBuchung {
protected:
    void bereite(double kartenBetrag)
    {
        xb::Table::createTable(lokal + kKasseDatei, KasseFelder(3));
        xb::Table t;
        t.setDatabaseName(lokal);
        t.setTableName(kKasseDatei);
        t.open();
        t.append();
        t.setString("ISBN", "10001");
        t.setNumber("MENGE", 1);
        t.setNumber("VK", 12.00);
        t.setNumber("LASTREV", 1);
        t.post();
        t.close();
        xb::Table::createTable(lokal + kZahlungDatei, ZahlungFelder());
        t.setTableName(kZahlungDatei);
        t.open();
        t.append();
        t.setNumber("TOTAL", 12.00);
        t.setString("ZAHLART1", kartenBetrag != 0 ? "Karte" : "");
        t.setNumber("BETRAG1", kartenBetrag);
        t.post();
        t.close();
        t.setTableName("KVARDAT.DBF");
        t.open();
        t.first();
        t.edit();
        t.setNumber("INPROGRESS", 1);
        t.post();
        t.close();
    }
};

TEST_F(KasseUnterbrochen, TendersAlreadyGivenAreKeptForThePaymentDialog)
{
    bereite(10.00);
    boxes.expectWarning();
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_TRUE(boxes.shown()[0].text.startsWith("Der Beleg Nr. 1 wurde nicht vollständig abgeschlossen."));
    xb::Table& z = dm->tabZahl;
    z.first();
    ASSERT_FALSE(z.isEmpty());
    EXPECT_EQ(z.asString("ZAHLART1").trimmed(), "Karte");
    EXPECT_EQ(z.asNumber("BETRAG1"), 10.00);
    EXPECT_EQ(k->laTotal->text(), "12,00");
    EXPECT_TRUE(dm->tabGeld.isEmpty()); // nothing was posted
}

TEST_F(KasseUnterbrochen, WithoutTendersTheTenderRecordStartsEmpty)
{
    bereite(0);
    boxes.expectWarning();
    ASSERT_NE(starte(), nullptr);
    xb::Table& z = dm->tabZahl;
    z.first();
    EXPECT_TRUE(z.isEmpty());
}

} // namespace

namespace {

// A write of the rebuilt receipt that fails (the disk full, say) leaves no line half-built in
// the open receipt: the line being written is cancelled, so nothing later posts it.
TEST_F(KasseMitBuchung, AFailedWriteWhileAReceiptIsRebuiltLeavesNoLinePending)
{
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    for (int i = 0; i < 2; ++i) {
        xb::Table& t = dm->tabTag;
        t.append();
        t.setNumber("BELEGNR", 7);
        t.setString("ART", "Bon");
        t.setString("ISBN", "10001");
        t.setString("BEZ", "Demo-Artikel 10001");
        t.setNumber("MENGE", 1);
        t.setNumber("VK", 2.5);
        t.post();
    }
    vdtest::SchreibPunkte punkte(vdtest::kSchreiben);
    punkte.Einsetzen();
    k->TempTableErzeugen(QStringLiteral("Kasse")); // kasse.dbf opened through the seam above
    const QString kasse = QFileInfo(dm->tabKasse.filePath()).fileName();
    int schreiben = 0;
    punkte.vorher = [&](const vdtest::Schreibvorgang& v) {
        // The second line's write fails.
        if (v.label.compare(kasse, Qt::CaseInsensitive) == 0 && ++schreiben == 2)
            throw xb::XBaseError(xb::ErrorKind::Io, v.label, QStringLiteral("write: no space left"));
    };
    EXPECT_THROW(k->BonVorschau(QStringLiteral("ND"), 7), xb::XBaseError);
    punkte.scharf = false;
    EXPECT_EQ(dm->tabKasse.state(), xb::Table::State::Browse) << "the failed line is still pending";
    EXPECT_LE(zeilen(), 1);
}

// The storno of a paid invoice is rebuilt for posting (its payment goes back to the open
// item); that of a paid delivery note whose earlier state was not kept is refused with a message.
TEST_F(KasseMitBuchung, TheStornoOfAnInvoicePaymentIsRebuiltThatOfADeliveryNotePaymentRefused)
{
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    for (auto [nr, art] : { std::pair { 7.0, "Rechbez" }, std::pair { 8.0, "Liefbez" } }) {
        xb::Table& t = dm->tabTag;
        t.append();
        t.setNumber("BELEGNR", nr);
        t.setString("ART", art);
        t.setString("ISBN", "R5001");
        t.setString("BEZ", "Zahlung");
        t.setNumber("MENGE", 1);
        t.setNumber("VK", 25);
        t.setNumber("RECHNR", 5001);
        t.setString("KDNR", "101");
        t.post();
    }
    EXPECT_TRUE(k->BonVorschau(QString(), 7));
    EXPECT_TRUE(BuchungsUmgebung::Felder(dm->tabKasse, { "SOKZ", "MENGE", "VK", "RECHNR", "KDNR" })
                    .contains("Rechbez|-1|25|5001|101"))
        << T(BuchungsUmgebung::Felder(dm->tabKasse, { "SOKZ", "MENGE", "VK", "RECHNR", "KDNR" }));
    boxes.expectWarning();
    EXPECT_FALSE(k->BonVorschau(QString(), 8));
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown()[0].text,
        "Die Zahlung des Lieferscheins Nr. 5001 kann an der Kasse nicht storniert werden, da sein Stand vor "
        "der "
        "Zahlung nicht bekannt ist. Bitte buchen Sie die Zahlung in Ordavia zurück.");
}

// A delivery-note payment whose note is still as the payment left it, its earlier state kept:
// rebuilt, each line naming the note; a note removed since is refused with a message.
TEST_F(KasseMitBuchung, TheStornoOfADeliveryNotePaymentWhoseStateWasKeptIsRebuilt)
{
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    xb::Table& ls = dm->LS1Table;
    ASSERT_TRUE(ls.active() || core::OeffneTabellen({ &ls }, true));
    const QString ordner = QFileInfo(ls.filePath()).absolutePath();
    // Receipt 8 paid delivery note 31001.
    ls.setTag(QString());
    for (ls.first(); !ls.eof(); ls.next())
        if (ls.asNumber("RNR") == 31001) {
            ls.edit();
            ls.setString("ZAB", "B");
            ls.setString("BUCHKZ", "K");
            ls.setNumber("RECHNR", 8);
            ls.post();
        }
    LieferscheinVorher v;
    v.lsnr = 31001;
    v.beleg = 8;
    v.felder = SatzAbbild { { "ZAB", "14" }, { "BUCHKZ", "" }, { "RECHNR", 0.0 } };
    LieferscheinVorherSchreiben(ordner, v);
    xb::Table& t = dm->tabTag;
    t.append();
    t.setNumber("BELEGNR", 8);
    t.setString("ART", "Liefbez");
    t.setString("ISBN", "10001");
    t.setString("BEZ", "Demo-Artikel 10001");
    t.setNumber("MENGE", 5);
    t.setNumber("VK", 2.5);
    t.setNumber("LIFNR", 31001);
    t.setString("KDNR", "103");
    t.post();
    EXPECT_TRUE(k->BonVorschau(QString(), 8));
    EXPECT_TRUE(BuchungsUmgebung::Felder(dm->tabKasse, { "SOKZ", "MENGE", "RECHNR", "KDNR" })
                    .contains("Liefbez|-5|31001|103"))
        << T(BuchungsUmgebung::Felder(dm->tabKasse, { "SOKZ", "MENGE", "RECHNR", "KDNR" }));
    EXPECT_TRUE(boxes.shown().isEmpty());
    // Removed in Ordavia since.
    for (ls.first(); !ls.eof(); ls.next())
        if (ls.asNumber("RNR") == 31001) {
            ls.deleteRecord();
            break;
        }
    k->TempTableErzeugen(QStringLiteral("Kasse"));
    boxes.expectWarning();
    EXPECT_FALSE(k->BonVorschau(QString(), 8));
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_TRUE(boxes.shown()[0].text.startsWith("Der Lieferschein Nr. 31001 ist nicht mehr vorhanden."))
        << boxes.shown()[0].text.toStdString();
}

} // namespace
