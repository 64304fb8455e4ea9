// The closing dialog driven through its widgets over the real posting engine: a closing with
// and without a difference, the checks before anything is written, a failed upload, a copy
// that fails and the second try, a day the closings table records as sent, an archive file of
// another day, the copy-folder mode, the turnover posting's warning and log, the central
// till's marker, and the question window.

#include "tagesabschluss_fixture.h"
#include "till/buchung/kas_buchung.h"
#include "till/kas_register.h"

#include <QFile>

namespace {

using namespace tagtest;

const QString kStempel = "20240305_101530"; // the day the fixture's clock opened

QStringList TagesDateien(const QString& stempel)
{
    QStringList l;
    for (const char* p : { "BESTAND_", "GELDEA_", "POS_", "PROT_" })
        for (const char* e : { ".dbf", ".nsx", ".smt" })
            if (QByteArray(e) == ".dbf" || (QByteArray(e) == ".nsx" && QByteArray(p) != "BESTAND_")
                || (QByteArray(e) == ".smt" && QByteArray(p) == "PROT_"))
                l << QString("%1%2%3%4").arg(p, "1_", stempel, e);
    l.sort();
    return l;
}

// ---------------------------------------------------------------- the closing

TEST(Tagesabschluss, WithoutDifferenceSendsArchivesAndOpensTheNewDay)
{
    Kasse u;
    u.anfang(100, 20, 30);
    ASSERT_EQ(u.Stempel(), kStempel);
    u.uhr.advance(60 * 1000);
    EXPECT_TRUE(u.Schliessen("108,90")) << u.warnungen().join("\n").toStdString();
    EXPECT_EQ(u.erledigt, QStringList { "Abschließen" });
    EXPECT_TRUE(u.unerwartet.isEmpty());
    // Sent once under closing number 1, recorded.
    EXPECT_EQ(u.dienst.aufrufe.filter("Senden"), QStringList { "Senden 1" });
    EXPECT_EQ(u.AbSaetze(), 1);
    EXPECT_EQ(u.Abschlussnummer(), 2);
    // No difference: nothing posted, no number taken, nothing printed.
    EXPECT_EQ(u.Kv("BELEGNR"), 41);
    EXPECT_TRUE(u.druck.zeilen.isEmpty()) << buchtest::T(u.druck.zeilen);
    // The day's files are in the archive of the year, the current folder holds the new day.
    QStringList imArchiv = u.Dateien(u.archiv);
    EXPECT_EQ(imArchiv, TagesDateien(kStempel));
    const QString neu = u.Stempel();
    EXPECT_EQ(neu, "20240305_101635"); // one minute and the 5 s of the state's wait later
    EXPECT_EQ(u.Dateien(u.aktuell), TagesDateien(neu));
    EXPECT_EQ(u.Bestaende(), "108,90|20|30|0|0|0");
    EXPECT_FALSE(u.LaufDa());
    EXPECT_EQ(u.ArchivGeld(kStempel), (QStringList { "1|Einnahme|Bar|11,90", "2|Barausgabe|Bar|-3" }));
    // The till goes on with the new day.
    EXPECT_TRUE(u.dm->tabTag.active());
    EXPECT_TRUE(u.dm->tabBelege.active());
    EXPECT_TRUE(u.Geld().isEmpty());
}

TEST(Tagesabschluss, WithDifferenceBooksItSignedAndPrintedThenCloses)
{
    Kasse u;
    EXPECT_TRUE(u.Schliessen("100", true)) << u.warnungen().join("\n").toStdString();
    EXPECT_TRUE(u.unerwartet.isEmpty());
    // The difference -8,90 under the next receipt number, with its own TSE transaction.
    EXPECT_EQ(u.ArchivGeld(kStempel),
        (QStringList { "1|Einnahme|Bar|11,90", "2|Barausgabe|Bar|-3", "41|Differenz|Bar|-8,90" }));
    const vdtest::TseAbschluss* t = u.tse.Abschluss(41);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->typ, "OTHER");
    EXPECT_EQ(t->meta, "\"Art\": \"Differenzbuchung\"");
    EXPECT_EQ(t->zahl.at("CASH"), -8.9);
    EXPECT_EQ(u.druck.zeilen, QStringList { "SOLLIST ff" });
    EXPECT_EQ(u.dienst.Anzahl("Senden"), 1);
    EXPECT_EQ(u.Bestaende(), "100|0|0|0|0|0");
}

TEST(Tagesabschluss, CountedZeroAgainstABookCashOf120_50)
{
    Kasse u;
    u.anfang(111.6); // 111,60 + 11,90 - 3,00 = 120,50
    EXPECT_TRUE(u.Schliessen("0", true)) << u.warnungen().join("\n").toStdString();
    EXPECT_TRUE(u.ArchivGeld(kStempel).contains("41|Differenz|Bar|-120,50"));
    EXPECT_EQ(u.Bestaende(), "0|0|0|0|0|0");
}

TEST(Tagesabschluss, ADayOfMoneyRecordsOnlyCanBeClosed)
{
    Kasse u({}, false);
    // Only a deposit: a journal without lines.
    u.geld(1, "Einlage", "Bar", 50);
    u.prot(1);
    EXPECT_TRUE(u.Schliessen("150")) << u.warnungen().join("\n").toStdString();
    EXPECT_EQ(u.Bestaende(), "150|0|0|0|0|0");
}

TEST(Tagesabschluss, AnAnswerNoChangesNothing)
{
    Kasse u;
    EXPECT_FALSE(u.Schliessen("100", false));
    EXPECT_TRUE(u.dienst.aufrufe.isEmpty());
    EXPECT_TRUE(u.Geld().size() == 2);
    EXPECT_EQ(u.Dateien(u.aktuell), TagesDateien(kStempel));
    EXPECT_FALSE(u.LaufDa());
    EXPECT_FALSE(u.hau->lAbfrageJa);
    EXPECT_TRUE(u.erledigt.isEmpty());
}

struct FalscheEingabe {
    const char* name;
    const char* text;
};
void PrintTo(const FalscheEingabe& f, std::ostream* o)
{
    *o << f.name;
}
class GezaehlterBestand : public ::testing::TestWithParam<FalscheEingabe> { };

// The entry is refused with the message; the dialog stays open with the entry in place for
// the cashier to correct, and nothing changes. The corrected entry then closes the day.
TEST_P(GezaehlterBestand, IsRefusedAndNothingChanges)
{
    Kasse u;
    const QString falsch = QString::fromUtf8(GetParam().text);
    bool offen = false, eintragDa = false, fokusDa = false, nichtsGeaendert = false;
    QStringList meldungen;
    u.boxen.handleDialog([&](QDialog& d) {
        auto& w = static_cast<TSollIst&>(d);
        w.show();
        QApplication::processEvents();
        QTest::keyClicks(w.edBarDm, falsch);
        u.boxen.expectWarning();
        QTest::mouseClick(w.btAbschluss, Qt::LeftButton);
        offen = w.isVisible() && w.btAbschluss->isVisible() && !w.GPBar->isVisibleTo(&w);
        eintragDa = w.edBarDm->text() == falsch;
        fokusDa = QApplication::focusWidget() == w.edBarDm;
        meldungen = u.warnungen();
        nichtsGeaendert
            = u.dienst.aufrufe.isEmpty() && !u.LaufDa() && u.Dateien(u.aktuell) == TagesDateien(kStempel);
        w.edBarDm->selectAll();
        QTest::keyClicks(w.edBarDm, "108,90");
        QTest::mouseClick(w.btAbschluss, Qt::LeftButton);
        EXPECT_FALSE(w.isVisible());
        return w.result();
    });
    EXPECT_TRUE(SollIstZeigen(u.welt, [&u] { u.erledigt << "Abschließen"; }));
    EXPECT_TRUE(offen);
    EXPECT_TRUE(eintragDa);
    EXPECT_TRUE(fokusDa);
    EXPECT_EQ(meldungen,
        QStringList {
            "Kassenabschluß: Geben Sie einen gültigen Wert bei \"Gezählter Bestand Bargeld\" ein!" });
    EXPECT_TRUE(nichtsGeaendert);
    EXPECT_EQ(u.erledigt, QStringList { "Abschließen" });
    EXPECT_EQ(u.dienst.aufrufe.filter("Senden"), QStringList { "Senden 1" });
}

INSTANTIATE_TEST_SUITE_P(Faelle, GezaehlterBestand,
    ::testing::Values(FalscheEingabe { "Leer", "" }, FalscheEingabe { "KeineZahl", "hundert" },
        FalscheEingabe { "Negativ", "-5" }, FalscheEingabe { "ZweiKommas", "1,2,3" },
        FalscheEingabe { "Tausenderpunkt", "1.000,00" }, FalscheEingabe { "NurKomma", "," }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Tagesabschluss, CountedCashIsRoundedBeforeTheComparison)
{
    EXPECT_EQ(LiesGezaehltenBestand("108,895"), 108.9);
    EXPECT_EQ(LiesGezaehltenBestand("108.9"), 108.9);
    EXPECT_EQ(LiesGezaehltenBestand(" 0 "), 0.0);
    Kasse u;
    // 108,899 rounds to the book cash: no question, no difference.
    EXPECT_TRUE(u.Schliessen("108,899")) << u.warnungen().join("\n").toStdString();
    EXPECT_EQ(u.Kv("BELEGNR"), 41);
}

TEST(Tagesabschluss, ADayWithoutRecordsIsNotClosed)
{
    Kasse u;
    for (xb::Table* t : { &u.dm->tabTag, &u.dm->tabGeld })
        for (t->first(); !t->isEmpty(); t->first())
            t->deleteRecord();
    EXPECT_FALSE(u.Schliessen("100", std::nullopt, 1));
    EXPECT_EQ(
        u.warnungen(), QStringList { "Kassenabschluß: Es liegen keine Daten für einen Kassenabschluß vor!" });
    EXPECT_TRUE(u.dienst.aufrufe.isEmpty());
}

TEST(Tagesabschluss, NoSignInNoClosing)
{
    Kasse u;
    u.dienst.anmeldenOk = false;
    EXPECT_FALSE(u.Schliessen("100", true, 1));
    EXPECT_EQ(u.warnungen(),
        QStringList { "Kassenabschluß: Keine Verbindung zur TSE. Kassenabschluß nicht möglich!" });
    EXPECT_EQ(u.Geld().size(), 2); // no difference booked
    EXPECT_FALSE(u.LaufDa());
}

TEST(Tagesabschluss, AFailedUploadLeavesTheDayOpenWithItsDifference)
{
    Kasse u;
    u.dienst.sendenOk = false;
    EXPECT_FALSE(u.Schliessen("100", true, 1));
    EXPECT_TRUE(u.warnungen().value(0).contains("Die Datenübermittlung schlug fehl"));
    EXPECT_EQ(u.Dateien(u.aktuell), TagesDateien(kStempel));
    EXPECT_TRUE(u.dm->tabTag.active()); // the till goes on selling on the day
    EXPECT_TRUE(u.Geld().contains("41|Differenz|Bar|-8,90|||"));
    EXPECT_FALSE(u.LaufDa());
    EXPECT_TRUE(u.Dateien(u.archiv).isEmpty());
    EXPECT_EQ(u.Abschlussnummer(), 1);
    // A later closing finds no difference left and sends.
    u.dienst.sendenOk = true;
    EXPECT_TRUE(u.Schliessen("100")) << u.warnungen().join("\n").toStdString();
    EXPECT_EQ(u.ArchivGeld(kStempel).filter("Differenz").size(), 1);
}

TEST(Tagesabschluss, ACopyThatFailsDeletesNothingAndTheSecondTryFinishesWithoutSendingAgain)
{
    Kasse u;
    KopieFehler fehler("/ablage/2024/");
    EXPECT_FALSE(u.Schliessen("100", true, 1));
    ASSERT_EQ(u.warnungen().size(), 1);
    EXPECT_TRUE(u.warnungen()[0].contains("konnte nicht nach")) << u.warnungen()[0].toStdString();
    EXPECT_TRUE(u.warnungen()[0].contains("Es wurde nichts gelöscht")) << u.warnungen()[0].toStdString();
    EXPECT_EQ(u.Dateien(u.aktuell), TagesDateien(kStempel));
    // The day was sent: it stays closed, and the till takes no new receipt into it.
    EXPECT_FALSE(u.dm->tabTag.active());
    EXPECT_TRUE(u.hau->lTagGesendet);
    EXPECT_EQ(u.Stempel(), kStempel);
    EXPECT_TRUE(u.LaufDa());
    EXPECT_EQ(u.dienst.Anzahl("Senden"), 1);
    EXPECT_TRUE(u.erledigt.isEmpty());

    // The second try: the dialog says an interrupted closing is finished; it is not sent again.
    fehler.aktiv = false;
    u.boxen.handleDialog([&](QDialog& d) {
        auto& w = static_cast<TSollIst&>(d);
        w.show();
        EXPECT_TRUE(w.labOffen->isVisible());
        QTest::mouseClick(w.btAbschluss, Qt::LeftButton);
        return w.result();
    });
    EXPECT_TRUE(SollIstZeigen(u.welt, [&] { u.erledigt << "Abschließen"; }))
        << u.warnungen().join("\n").toStdString();
    EXPECT_EQ(u.dienst.Anzahl("Senden"), 1);
    EXPECT_EQ(u.AbSaetze(), 1);
    EXPECT_EQ(u.Dateien(u.archiv), TagesDateien(kStempel));
    EXPECT_EQ(u.ArchivGeld(kStempel).filter("Differenz").size(), 1);
    EXPECT_NE(u.Stempel(), kStempel);
    EXPECT_EQ(u.Bestaende(), "100|0|0|0|0|0");
    EXPECT_FALSE(u.LaufDa());
    EXPECT_FALSE(u.hau->lTagGesendet);
    EXPECT_EQ(u.erledigt, QStringList { "Abschließen" });
}

// A day whose closing was sent but whose move failed takes nothing more until the closing is
// finished: a payout is refused, and after the second try it goes into the new day.
TEST(Tagesabschluss, ASentDayWhoseMoveFailedTakesNoPostingUntilTheClosingIsFinished)
{
    Kasse u;
    KopieFehler fehler("/ablage/2024/");
    EXPECT_FALSE(u.Schliessen("108,90", std::nullopt, 1));
    ASSERT_TRUE(u.hau->lTagGesendet);
    u.boxen.expectWarning(); // "Die Tagesdatenbanken sind nicht geöffnet."
    {
        till::KassBuchung b;
        EXPECT_EQ(b.KassBuchen("Schub1", "Wechselgeld"), 0);
    }
    EXPECT_TRUE(u.warnungen().last().contains("Die Tagesdatenbanken sind nicht geöffnet"))
        << buchtest::T(u.warnungen());
    fehler.aktiv = false;
    u.boxen.handleDialog([&](QDialog& d) {
        auto& w = static_cast<TSollIst&>(d);
        w.show();
        QTest::mouseClick(w.btAbschluss, Qt::LeftButton);
        return w.result();
    });
    EXPECT_TRUE(SollIstZeigen(u.welt, [&] { u.erledigt << "Abschließen"; })) << buchtest::T(u.warnungen());
    EXPECT_FALSE(u.hau->lTagGesendet);
    EXPECT_EQ(u.dienst.Anzahl("Senden"), 1);
    // The archived day holds the sale and the payout only.
    EXPECT_EQ(u.ArchivGeld(kStempel), (QStringList { "1|Einnahme|Bar|11,90", "2|Barausgabe|Bar|-3" }));
    EXPECT_NE(u.Stempel(), kStempel);
}

TEST(Tagesabschluss, ADayTheClosingsTableRecordsAsSentIsNotSentAgain)
{
    Kasse u;
    {
        // The day's closing was sent before (its closing recorded), then the move failed.
        KopieFehler fehler("/ablage/2024/");
        EXPECT_FALSE(u.Schliessen("108,90", std::nullopt, 1));
    }
    // The progress record is lost; the closings table still names the day, which the till's
    // next start opens again.
    QFile::remove(AbschlussLaufPfad(u.lokal));
    u.hau->lTagGesendet = false;
    ASSERT_TRUE(till::KasRegErzeugen(*u.dm, *u.hau, false, QString()));
    EXPECT_TRUE(u.Schliessen("108,90")) << u.warnungen().join("\n").toStdString();
    EXPECT_EQ(u.dienst.Anzahl("Senden"), 1);
    EXPECT_EQ(u.AbSaetze(), 1);
    EXPECT_EQ(u.Dateien(u.archiv), TagesDateien(kStempel));
}

TEST(Tagesabschluss, AnArchiveFileOfAnotherDayIsNeverOverwritten)
{
    Kasse u;
    QDir().mkpath(u.archiv);
    const QString fremd = u.archiv + "GELDEA_1_" + kStempel + ".dbf";
    {
        QFile f(fremd);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ein anderer Tag");
    }
    EXPECT_FALSE(u.Schliessen("108,90", std::nullopt, 1));
    EXPECT_TRUE(u.warnungen().value(0).contains("liegt schon mit anderem Inhalt im Archiv"));
    QFile f(fremd);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "ein anderer Tag");
    EXPECT_EQ(u.Dateien(u.aktuell), TagesDateien(kStempel));
    EXPECT_FALSE(u.dm->tabTag.active()); // sent: it stays closed until it is moved
    EXPECT_TRUE(u.hau->lTagGesendet);
}

// ---------------------------------------------------------------- copy-folder mode

TEST(TagesabschlussKopieordner, CopiesIntoArchiveAndCopyFolderThenDeletes)
{
    vdtest::TempDir kopie;
    Kasse u({ "", "", "", kopie.path() + "/kopie" });
    ASSERT_TRUE(Tagesabschluss::KopieModus(u.welt));
    EXPECT_TRUE(u.Schliessen("100", true)) << u.warnungen().join("\n").toStdString();
    EXPECT_EQ(u.Dateien(u.archiv), TagesDateien(kStempel));
    EXPECT_EQ(u.Dateien(kopie.path() + "/kopie/"), TagesDateien(kStempel));
    EXPECT_EQ(u.ArchivGeld(kStempel).filter("Differenz").size(), 1); // booked once
    EXPECT_EQ(u.dienst.Anzahl("Senden"), 1);
    EXPECT_NE(u.Stempel(), kStempel);
    EXPECT_EQ(u.Bestaende(), "100|0|0|0|0|0");
    // No checklist mark in this mode.
    EXPECT_TRUE(u.erledigt.isEmpty());
}

TEST(TagesabschlussKopieordner, AFailedUploadRemovesTheCopiesAndLeavesTheDayOpen)
{
    vdtest::TempDir kopie;
    Kasse u({ "", "", "", kopie.path() + "/kopie" });
    u.dienst.sendenOk = false;
    EXPECT_FALSE(u.Schliessen("108,90", std::nullopt, 1));
    EXPECT_EQ(u.Dateien(u.aktuell), TagesDateien(kStempel));
    EXPECT_TRUE(u.Dateien(kopie.path() + "/kopie/").isEmpty());
    EXPECT_TRUE(u.Dateien(u.archiv).isEmpty());
    EXPECT_FALSE(u.LaufDa());
    EXPECT_TRUE(u.dm->tabTag.active());
}

TEST(TagesabschlussKopieordner, ArchiveHoldsTheProtocolAsSent)
{
    vdtest::TempDir kopie;
    Kasse u({ "", "", "", kopie.path() + "/kopie" });
    // A transaction without end time: the closing completes it before it sends.
    u.prot(3, "ACTIVE", "");
    u.geld(3, "Einlage", "Bar", 5);
    EXPECT_TRUE(u.Schliessen("113,90")) << u.warnungen().join("\n").toStdString();
    xb::Table t;
    t.setDatabaseName(u.archiv);
    t.setTableName("PROT_1_" + kStempel + ".dbf");
    t.open();
    QStringList l = buchtest::BuchungsUmgebung::Felder(t, { "BELEGNR", "ENDZEIT" });
    EXPECT_TRUE(l.contains("3|1709633000")) << buchtest::T(l);
    t.close();
}

struct Kopieparameter {
    const char* name;
    const char* wert;
};
void PrintTo(const Kopieparameter& k, std::ostream* o)
{
    *o << k.name;
}
class OhneKopieordner : public ::testing::TestWithParam<Kopieparameter> { };

TEST_P(OhneKopieordner, RunsTheNormalClosing)
{
    Kasse u({ "", "", "", GetParam().wert });
    EXPECT_FALSE(Tagesabschluss::KopieModus(u.welt));
    EXPECT_TRUE(u.Schliessen("108,90")) << u.warnungen().join("\n").toStdString();
    EXPECT_EQ(u.erledigt, QStringList { "Abschließen" });
}

INSTANTIATE_TEST_SUITE_P(Faelle, OhneKopieordner,
    ::testing::Values(Kopieparameter { "N", "N" }, Kopieparameter { "OhneTrenner", "kopie" },
        Kopieparameter { "Leer", "" }),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- turnover, central till

struct UmsatzFall {
    const char* name;
    QStringList parameter;
    int variante;
    bool warnung;
};
void PrintTo(const UmsatzFall& f, std::ostream* o)
{
    *o << f.name;
}
class Tagesumsatz : public ::testing::TestWithParam<UmsatzFall> { };

TEST_P(Tagesumsatz, WithoutAPostingItWarnsAndLogs)
{
    const UmsatzFall& f = GetParam();
    Kasse u(f.parameter);
    if (f.variante)
        vdtest::SetzeFelder(u.dm->VardatTable, { { "VERSION", f.variante } });
    EXPECT_TRUE(u.Schliessen("108,90", std::nullopt, f.warnung ? 1 : 0))
        << u.warnungen().join("\n").toStdString();
    const QString log = vdtest::Lesen(u.lokal + "BuchUmsatz.log");
    if (f.warnung) {
        EXPECT_EQ(u.warnungen(),
            QStringList { "Vendaro: ACHTUNG! Es wurden keine Umsätze an Ordavia übergeben, falls dies kein "
                          "Leerabschluss war, kontaktieren Sie bitte Ihre Hotline!" });
        EXPECT_TRUE(
            log.startsWith("\r\n\r\nFehler beim Umsatz buchen am: 05.03.2024\r\n--> tabtag.DataBaseName: "))
            << log.toStdString();
        EXPECT_EQ(log.count("\r\n"), 15);
        EXPECT_TRUE(log.endsWith("\r\n"));
    } else {
        EXPECT_TRUE(u.warnungen().isEmpty());
        EXPECT_TRUE(log.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Faelle, Tagesumsatz,
    ::testing::Values(UmsatzFall { "UMSAB", { "", "UMSAB" }, 0, true },
        UmsatzFall { "Variante56", {}, 56, true }, UmsatzFall { "Variante73", {}, 73, true },
        UmsatzFall { "Variante64MitUMSAB", { "", "UMSAB" }, 64, false },
        UmsatzFall { "NichtGewuenscht", {}, 0, false }),
    [](const auto& info) { return std::string(info.param.name); });

struct UmsatzBuchung : AbschlussBuchungen {
    QStringList aufrufe;
    bool TagesUmsatz(const AbschlussUmfeld&, bool w) override
    {
        aufrufe << QString("Umsatz %1").arg(w);
        return true;
    }
    void Buchhaltung(const AbschlussUmfeld&, bool w) override { aufrufe << QString("Fibu %1").arg(w); }
};

TEST(Tagesumsatz2, APostingInstalledIsCalledOnceAndFibuAfterIt)
{
    Kasse u({ "", "UMSAB" });
    UmsatzBuchung b;
    u.welt.buchungen = &b;
    EXPECT_TRUE(u.Schliessen("108,90")) << u.warnungen().join("\n").toStdString();
    EXPECT_EQ(b.aufrufe, (QStringList { "Umsatz 0", "Fibu 0" }));
    EXPECT_TRUE(u.warnungen().isEmpty());
}

TEST(Tagesabschluss, TheCentralTillRemovesItsMarker)
{
    Kasse u;
    const QString offen = u.hau->VAR_NETZPFAD + "ZENTRAL/aktuell/offen.txt";
    QDir().mkpath(QFileInfo(offen).path());
    QFile(offen).open(QIODevice::WriteOnly);
    {
        // Parameter 4 "ZENTRAL" with the till number kept.
        core::Laufzeitzustand z = *u.hau;
        u.hau.reset();
        u.hau = std::make_unique<core::Tfokbhau>(
            core::StartParameters::fromArguments({ u.lokal, u.inst.netz, u.inst.ordavia, "ZENTRAL" }));
        static_cast<core::Laufzeitzustand&>(*u.hau) = z;
        u.parameter = u.hau->Parameter();
    }
    EXPECT_TRUE(u.Schliessen("108,90")) << u.warnungen().join("\n").toStdString();
    EXPECT_FALSE(QFile::exists(offen));
}

// ---------------------------------------------------------------- the question window

TEST(AbfrageForm, JaNeinAndEscape)
{
    Kasse u;
    struct Fall {
        const char* name;
        std::function<void(TAbfrageForm&)> tun;
        bool ja;
    };
    const std::vector<Fall> faelle {
        { "Ja", [](TAbfrageForm& f) { QTest::mouseClick(f.btJa, Qt::LeftButton); }, true },
        { "Nein", [](TAbfrageForm& f) { QTest::mouseClick(f.btNein, Qt::LeftButton); }, false },
        { "Escape", [](TAbfrageForm& f) { QTest::keyClick(&f, Qt::Key_Escape); }, false },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        u.hau->lAbfrageJa = true; // an earlier answer does not count
        u.boxen.handleDialog([&](QDialog& d) {
            auto& form = static_cast<TAbfrageForm&>(d);
            EXPECT_FALSE(u.hau->lAbfrageJa);
            form.show();
            EXPECT_EQ(form.Label1->text(), "Weiter?");
            EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
            EXPECT_LT(form.btJa->x(), form.btNein->x());
            f.tun(form);
            return form.result();
        });
        EXPECT_EQ(Abfrage("Weiter?"), f.ja);
        EXPECT_EQ(u.hau->lAbfrageJa, f.ja);
    }
}

} // namespace
