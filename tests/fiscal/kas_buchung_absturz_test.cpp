// A sale killed at every step of its posting, then the till opened again: the posting is
// finished once under its number, at the local fake of the cloud TSE over real TLS.
//
// The parent starts one fake service and runs this test program twice per point, each time
// with the filter on the child's test KassBuchungAbsturzKind.Lauf: first as the till that
// sells a receipt (several lines; voucher, card and cash with change) and ends itself with
// SIGKILL at the chosen point of the posting's test hook; then as the till opened again,
// which finishes the posting at its first showing. The parent then compares the tables with
// those of a sale that was not interrupted and counts the finishes the service received.
// The same child, in the role "wettlauf", is one of several tills started at once to cancel
// the same receipt.
#include "support/buchung_fixture.h"
#include "support/installation.h"
#include "support/kassen_kind.h"
#include "support/kassen_tasten.h"
#include "support/kind_prozess.h"

#include "core/kb_geld.h"
#include "fake_cloud_process.h"
#include "system/config.h"
#include "till/bildschirm/kb_kas.h"
#include "till/kas_dienste.h"
#include "till/regeln/kas_preis.h"
#include "xbase/file_io.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QLineEdit>
#include <QMutex>
#include <QProcess>
#include <QSet>
#include <QTest>
#include <QThread>

#include <map>

using namespace buchtest;

namespace {

// "verkauf", "storno", "auszahlung", "schublade", "wettlauf", "oeffnen" or "weiter" (opened,
// and a receipt the opening shows as left open paid with TOTAL, as its box asks the cashier)
const char* kRolle = "VD_ABSTURZ_ROLLE";
const char* kOrdner = "VD_ABSTURZ_ORDNER"; // the installation
const char* kPunkt = "VD_ABSTURZ_PUNKT"; // the hook call to die at; -1: none
// "1": the selling till loses its power at the point (what was not synced is lost)
const char* kStrom = "VD_ABSTURZ_STROM";
// The till's own folder below the installation ("local" unless set): several tills on one
// network folder each have one.
const char* kLokal = "VD_ABSTURZ_LOKAL";
// "1": the points are the posting's file changes (every write, rename, removal and flush),
// not the steps of its test hook.
const char* kSchreiben = "VD_ABSTURZ_SCHREIBEN";

using vdtest::Anhaengen;
using vdtest::Lesen;

// ---------------------------------------------------------------- the child

// The program as main() builds it, with the TSE at the fake, on the installation's folder.
// The payment dialog as it ends: voucher 4711 with 5.00, card 10.00, cash 20.00 with change,
// the VAT sums by code from the lines, then the posting.
struct Programm : vdtest::KassenKind {
    explicit Programm(const QString& o, const QString& lokal = QStringLiteral("local"))
        : KassenKind(o, lokal, QStringLiteral("1"), kJetzt)
    {
        vdtest::ZahlungDouble& z = Doubles();
        z.vorweg = { { "Gutschein", 5, "", 4711 }, { "Karte", 10, "EC", 0 } };
        z.bar = 20;
        z.naechsterBeleg = false;
    }
};

// The child's run. It is registered only in a process started with its role set (below), so
// a test listing, and with it ctest, never shows it.
class KassBuchungAbsturzKind : public ::testing::Test {
public:
    void TestBody() override;

    // The run of the role: the sale of three lines, the storno of that sale's receipt 1, the
    // payout of 3,00 ("Porto") or the drawer opening ("Wechselgeld"); los() right before the
    // posting that is swept.
    static void Buchen(
        Programm& p, till::Tfokbkas& k, const QString& rolle, const std::function<void()>& los);

private:
    static void Wettlauf(Programm& p, till::Tfokbkas& k);
};

void KassBuchungAbsturzKind::Buchen(
    Programm& p, till::Tfokbkas& k, const QString& rolle, const std::function<void()>& los)
{
    if (rolle == QLatin1String("auszahlung") || rolle == QLatin1String("schublade")) {
        los();
        till::BuchungsEingaben e;
        e.ausBetrag = 3;
        e.grund = QStringLiteral("Porto");
        if (rolle == QLatin1String("auszahlung"))
            till::kasDienste().buchung->KassBuchen(QStringLiteral("BARAUSGABE"), QString(), e);
        else
            till::kasDienste().buchung->KassBuchen(QStringLiteral("Schub1"), QStringLiteral("Wechselgeld"));
        return;
    }
    k.EditMenge->setFocus();
    vdtest::KassenZeile(k, "2", "10001", "4,50");
    vdtest::KassenZeile(k, "1", "10220", "12,00");
    vdtest::KassenZeile(k, "3", "10150", "2,99");
    if (rolle == QLatin1String("storno")) {
        k.btTotalClick();
        los();
        p.boxen.answer(vdsys::Answer::Yes); // "Wollen Sie den Beleg jetzt stornieren?"
        k.BonStornoDurchfuehren(QStringLiteral("1"));
    } else {
        los();
        k.btTotalClick();
    }
}

const bool kKindAngemeldet
    = vdtest::KindAnmelden<KassBuchungAbsturzKind>(kRolle, "KassBuchungAbsturzKind", __FILE__, __LINE__);

void KassBuchungAbsturzKind::TestBody()
{
    const QString rolle = qEnvironmentVariable(kRolle);
    const QString ordner = qEnvironmentVariable(kOrdner);
    const int punkt = qEnvironmentVariableIntValue(kPunkt);
    const bool laeuft = rolle == QLatin1String("verkauf") || rolle == QLatin1String("storno")
        || rolle == QLatin1String("auszahlung") || rolle == QLatin1String("schublade");
    const std::unique_ptr<xb::io::PowerLossFileSystem> strom
        = vdtest::StromausfallAufsetzen(laeuft && qEnvironmentVariable(kStrom) == QLatin1String("1"));
    std::unique_ptr<vdtest::SchreibPunkte> schreiben;
    if (laeuft && qEnvironmentVariable(kSchreiben) == QLatin1String("1")) {
        schreiben = std::make_unique<vdtest::SchreibPunkte>(vdtest::kDateiAenderungen);
        schreiben->Einsetzen();
    }
    Programm p(ordner, qEnvironmentVariable(kLokal, QStringLiteral("local")));
    till::Tfokbkas* k = p.Oeffnen();
    p.BoxenAufschreiben(rolle);
    ASSERT_NE(k, nullptr);
    if (rolle == QLatin1String("wettlauf")) {
        Wettlauf(p, *k);
        return;
    }
    if (rolle == QLatin1String("weiter")) {
        const qsizetype gezeigt = p.boxen.shown().size();
        if (till::BelegUnterwegs(*core::dmKasse()) && !till::kasDienste().buchung->HatOffeneBuchung()) {
            k->btTotalClick();
            const QList<vdsys::ShownBox> boxen = p.boxen.shown();
            for (qsizetype i = gezeigt; i < boxen.size(); ++i)
                Anhaengen(ordner + "/boxen_weiter.txt", boxen[i].caption + ": " + boxen[i].text);
        }
        return;
    }
    if (!laeuft)
        return; // opened: an interrupted posting was finished at the first showing
    if (schreiben) {
        // Each file change of the posting a point, and one after the last.
        vdtest::AbsturzPunkt absturz(ordner + "/punkte.txt", punkt, strom.get());
        KassBuchungAbsturzKind::Buchen(p, *k, rolle, [&] { schreiben->vorher = vdtest::AmPunkt(absturz); });
        schreiben->vorher = {};
        absturz.Aufruf(absturz.Aufrufe(), QStringLiteral("fertig"));
        p.BoxenAufschreiben(rolle);
        return;
    }

    k->EditMenge->setFocus();
    vdtest::KassenZeile(*k, "2", "10001", "4,50");
    vdtest::KassenZeile(*k, "1", "10220", "12,00");
    vdtest::KassenZeile(*k, "3", "10150", "2,99");
    vdtest::AbsturzPunkt absturz(ordner + "/punkte.txt", punkt, strom.get());
    const auto haken = [&](int schritt, const QString& name) { absturz.Aufruf(schritt, name); };
    if (rolle == QLatin1String("storno")) {
        // The sale is posted whole; the storno of its receipt 1 is the posting interrupted.
        k->btTotalClick();
        till::KassBuchung::SetzTestHaken(haken);
        p.boxen.answer(vdsys::Answer::Yes); // "Wollen Sie den Beleg jetzt stornieren?"
        k->BonStornoDurchfuehren(QStringLiteral("1"));
    } else {
        till::KassBuchung::SetzTestHaken(haken);
        k->btTotalClick();
    }
    till::KassBuchung::SetzTestHaken({});
    p.BoxenAufschreiben(rolle);
}

// One of several tills started at once on the same till number to cancel receipt 1. Opened,
// it says in bereit_<folder> whether it holds the till's journal ("offen") or was stopped at
// its opening ("beendet"); one that holds it waits for the parent's start and cancels the
// receipt. What it was told goes to boxen_wettlauf_<folder>.txt.
void KassBuchungAbsturzKind::Wettlauf(Programm& p, till::Tfokbkas& k)
{
    const QString& o = p.ordner;
    const QString ich = p.lokalOrdner;
    const auto aufschreiben = [&] {
        for (const vdsys::ShownBox& b : p.boxen.shown())
            Anhaengen(o + "/boxen_wettlauf_" + ich + ".txt", b.caption + ": " + b.text);
    };
    if (vdsys::programEndRequested()) {
        aufschreiben();
        Anhaengen(o + "/bereit_" + ich, "beendet");
        return;
    }
    Anhaengen(o + "/bereit_" + ich, "offen");
    QDeadlineTimer frist(60000);
    while (!QFile::exists(o + "/los") && !frist.hasExpired())
        QThread::msleep(1);
    ASSERT_TRUE(QFile::exists(o + "/los"));
    p.boxen.answer(vdsys::Answer::Yes); // "Wollen Sie den Beleg jetzt stornieren?"
    k.BonStornoDurchfuehren(QStringLiteral("1"));
    aufschreiben();
}

// ---------------------------------------------------------------- the parent

// Parameter: network mode (the journal in netz/1/aktuell, Ordavia's tables in
// ordavia/daten) or local mode (both in the local folder).
class KassBuchungAbsturz : public ::testing::TestWithParam<bool> {
protected:
    bool stromausfall = false; // the selling till loses its power instead of being killed
    vdtest::TempDir dir;
    std::unique_ptr<fakecloud::FakeCloudProcess> fake;
    QString vorlage;

    void SetUp() override
    {
        fake = std::make_unique<fakecloud::FakeCloudProcess>(dir.file("cloud"));
        QString fehler;
        ASSERT_TRUE(fake->starte(&fehler)) << fehler.toStdString();
        vorlage = dir.file("vorlage");
        ASSERT_TRUE(demo::SchreibeDemo(vorlage, true, &fehler)) << fehler.toStdString();
        // The closings table where a till in network mode keeps it.
        vdtest::KopiereAlles(vorlage + "/local/1/ablage/DSFV_AB", vorlage + "/netz/1/ablage/DSFV_AB");
        // Vouchers in the structure the posting keeps them in, with voucher 4711 worth 50.
        for (const QString& ordner : { vorlage + "/local/", vorlage + "/ordavia/daten/" })
            GutscheinTabelle(ordner);
    }
    static void GutscheinTabelle(const QString& lokal)
    {
        vdtest::GutscheinTabelle(lokal);
        xb::Table g;
        g.setDatabaseName(lokal);
        g.setTableName("GSINFO.DBF");
        g.open();
        g.append();
        g.setNumber("GSNR", 4711);
        g.setNumber("WERT", 50);
        g.setNumber("AUSBELNR", 3);
        g.post();
        g.close();
    }

    // A fresh installation for one run.
    QString Installation(const QString& name)
    {
        const QString o = dir.file(name);
        vdtest::KopiereAlles(vorlage, o);
        EXPECT_TRUE(vdtest::EinstellungenSchreiben(o, *fake,
            QStringLiteral("[features]\nvouchers=true\nnetwork=%1\n").arg(GetParam() ? "true" : "false")));
        return o;
    }
    // Runs this program as a child in a role; the exit status.
    QProcess::ExitStatus Kind(const QString& rolle, const QString& ordner, int punkt, int* code = nullptr)
    {
        return vdtest::KindLaufen("KassBuchungAbsturzKind",
            { { kRolle, rolle }, { kOrdner, ordner }, { kPunkt, QString::number(punkt) },
                { kStrom, stromausfall && rolle == QLatin1String("verkauf") ? "1" : "0" } },
            QStringLiteral("%1 %2").arg(rolle).arg(punkt), ordner + "/boxen_" + rolle + ".txt", code);
    }

    // The journal tables of the till.
    static QString Aktuell(const QString& ordner)
    {
        return ordner + (GetParam() ? "/netz/1/aktuell/" : "/local/1/aktuell/");
    }
    static QString Journal(const QString& ordner, const char* praefix)
    {
        const QString a = Aktuell(ordner);
        const QStringList l = QDir(a).entryList({ QString::fromLatin1(praefix) + "*.dbf" }, QDir::Files);
        return l.isEmpty() ? QString() : a + l.first();
    }
    static QStringList Dump(const QString& pfad)
    {
        if (pfad.isEmpty() || !QFile::exists(pfad))
            return { "fehlt" };
        xb::Table t;
        t.setDatabaseName(QFileInfo(pfad).path());
        t.setTableName(QFileInfo(pfad).fileName());
        t.open();
        QStringList l = BuchungsUmgebung::Alles(t);
        t.close();
        return l;
    }
    struct Stand {
        QStringList tabellen; // POS_, GELDEA_, EBELEGE, GSINFO, KVARDAT
        QString transaktion; // the sale's transaction id (PROT_)
        QString status;
        bool laufDa = false;
    };
    static Stand Lies(const QString& o, double nr = 1)
    {
        Stand s;
        s.tabellen << "POS_" << Dump(Journal(o, "POS_")) << "GELDEA_" << Dump(Journal(o, "GELDEA_"))
                   << "EBELEGE" << Dump(Aktuell(o) + "ebelege.dbf") << "GSINFO"
                   << Dump(o + (GetParam() ? "/ordavia/daten/GSINFO.DBF" : "/local/GSINFO.DBF"));
        xb::Table kv;
        kv.setDatabaseName(o + "/local/");
        kv.setTableName("KVARDAT.DBF");
        kv.open();
        kv.first();
        s.tabellen
            << QStringLiteral("KVARDAT %1 %2").arg(kv.asNumber("BELEGNR")).arg(kv.asNumber("INPROGRESS"));
        kv.close();
        xb::Table prot;
        const QString p = Journal(o, "PROT_");
        prot.setDatabaseName(QFileInfo(p).path());
        prot.setTableName(QFileInfo(p).fileName());
        prot.open();
        for (prot.first(); !prot.isEmpty() && !prot.eof(); prot.next())
            if (prot.asNumber("BELEGNR") == nr) {
                s.transaktion = prot.asString("TSETRID").trimmed();
                s.status = prot.memoText("STATUS").trimmed();
            }
        prot.close();
        s.laufDa = LaufOffen(LaufDateiPfad(o + "/local/"));
        return s;
    }
    // The protocol row of receipt 1 back to the state after the start: the finish's answer is lost.
    static void AntwortVergessen(const QString& o)
    {
        const QString p = Journal(o, "PROT_");
        xb::Table prot;
        prot.setDatabaseName(QFileInfo(p).path());
        prot.setTableName(QFileInfo(p).fileName());
        prot.open();
        for (prot.first(); !prot.isEmpty() && !prot.eof(); prot.next())
            if (prot.asNumber("BELEGNR") == 1) {
                ASSERT_EQ(prot.memoText("STATUS").trimmed(), "FINISHED");
                prot.edit();
                prot.setMemoText("STATUS", "ACTIVE");
                prot.setMemoText("PROCTYPE", "ACTIVE");
                prot.setNumber("FINSIGZ", 2);
                prot.post();
            }
        prot.close();
    }

    // Finishes of the transaction that the service received.
    int Abschluesse(const QString& tx) const
    {
        int n = 0;
        for (const QJsonObject& a : fake->anfragen())
            if (a.value("method").toString() == "PUT" && a.value("path").toString().endsWith("/tx/" + tx)
                && a.value("body").toString().contains("FINISHED"))
                ++n;
        return n;
    }

    // Every point of the posting once, the next opening after it, and the comparison.
    void JederSchritt();
};

// The TSE client id of the demo installation.
const QString kDemoClient = QStringLiteral("5d1c6a3e-8f2b-4c7a-9e10-3b6f2d8a4c01");

// The power cut at the same points: only what the posting synced is on the disk.
class KassBuchungStromausfall : public KassBuchungAbsturz {
protected:
    KassBuchungStromausfall() { stromausfall = true; }
};

TEST_P(KassBuchungAbsturz, EveryStepOfTheSaleIsFinishedOnceAtTheNextOpening)
{
    JederSchritt();
}

TEST_P(KassBuchungStromausfall, EveryStepOfTheSaleIsFinishedOnceAfterThePowerCameBack)
{
    JederSchritt();
}

void KassBuchungAbsturz::JederSchritt()
{
    // The sale without interruption: its end state and the points of the posting.
    const QString ref = Installation("referenz");
    fake->leereAnfragen();
    ASSERT_EQ(Kind("verkauf", ref, -1), QProcess::NormalExit);
    ASSERT_EQ(Lesen(ref + "/boxen_verkauf.txt"), "");
    const Stand soll = Lies(ref);
    ASSERT_FALSE(soll.transaktion.isEmpty());
    EXPECT_EQ(soll.status, "FINISHED");
    EXPECT_EQ(Abschluesse(soll.transaktion), 1);
    EXPECT_FALSE(soll.laufDa);
    EXPECT_EQ(Lesen(ref + "/boxen_verkauf.txt"), "");
    // 9.00 + 12.00 + 8.97 = 29.97, paid 5 + 10 + 20, change 5.03.
    {
        xb::Table g;
        const QString p = Journal(ref, "GELDEA_");
        g.setDatabaseName(QFileInfo(p).path());
        g.setTableName(QFileInfo(p).fileName());
        g.open();
        EXPECT_EQ(BuchungsUmgebung::Felder(g, { "BELEGNR", "ART", "KENNZ", "BETRAG", "GRUND" }),
            (QStringList { "1|Einnahme|Gutschein|5|4711", "1|Einnahme|Karte|10|", "1|Einnahme|Bar|20|",
                "1|Rueckgeld|Bar|-5,03|" }));
    }
    EXPECT_TRUE(soll.tabellen.contains("KVARDAT 2 0"));

    const QStringList punkte = Lesen(ref + "/punkte.txt").split('\n', Qt::SkipEmptyParts);
    ASSERT_GT(punkte.size(), 10);
    ASSERT_TRUE(punkte.last().endsWith("|fertig"));
    // Every point: before each step, after each write within one, and after the end. At the
    // finish of the transaction once more with its answer taken out of the protocol again, as
    // when the finish reached the service but the till ended before it recorded the answer.
    // In network mode (a second time over the same engine) the steps only, except under the
    // power cut: the posting's tables lie in other folders there, each flushed on its own.
    std::vector<std::pair<int, bool>> laeufe;
    for (int i = 0; i < punkte.size(); ++i) {
        if (GetParam() && !stromausfall && punkte[i].contains(':'))
            continue;
        laeufe.emplace_back(i, false);
        if (punkte[i].endsWith("TSE-Abschluss: TSE"))
            laeufe.emplace_back(i, true);
    }
    for (const auto& [i, antwortVerloren] : laeufe) {
        SCOPED_TRACE(punkte[i].toStdString() + (antwortVerloren ? " (Antwort verloren)" : ""));
        const QString o = Installation(QStringLiteral("lauf%1%2").arg(i).arg(antwortVerloren ? "v" : ""));
        fake->leereAnfragen();
        EXPECT_EQ(Kind("verkauf", o, i), QProcess::CrashExit);
        if (antwortVerloren)
            AntwortVergessen(o);
        const Stand zwischen = Lies(o);
        const bool fertig = punkte[i].endsWith("|fertig");
        EXPECT_EQ(zwischen.laufDa, !fertig);
        EXPECT_EQ(Kind("oeffnen", o, -1), QProcess::NormalExit);
        const Stand ist = Lies(o);
        EXPECT_EQ(T(ist.tabellen), T(soll.tabellen));
        EXPECT_EQ(ist.transaktion, zwischen.transaktion); // the same transaction, finished
        EXPECT_EQ(ist.status, "FINISHED");
        EXPECT_EQ(Abschluesse(ist.transaktion), 1);
        // Nothing of this till is left open at the service.
        EXPECT_EQ(fake->offeneTransaktionen(kDemoClient), QStringList());
        EXPECT_FALSE(ist.laufDa);
        // The payment dialog ran once, in the first run.
        EXPECT_EQ(Lesen(o + "/protokoll.txt").count("Bezahlen"), 1);
        EXPECT_EQ(Lesen(o + "/boxen_verkauf.txt"), "");
        EXPECT_EQ(Lesen(o + "/boxen_oeffnen.txt"),
            fertig
                ? QString()
                : QStringLiteral("Fehler durch fehlerhaften Belegabschluß: Die Buchung von Beleg Nr. 1 wurde "
                                 "unterbrochen und ist jetzt abgeschlossen.\n"));
    }
}

// The storno of a receipt killed at every step of its posting: the next opening finishes it
// once; the receipt is cancelled once, both receipts name each other, the annulation's
// transaction is finished once, the voucher and the slip of the receipt are taken back once.
TEST_P(KassBuchungAbsturz, EveryStepOfAStornoIsFinishedOnceAtTheNextOpening)
{
    const QString ref = Installation("stornoreferenz");
    fake->leereAnfragen();
    ASSERT_EQ(Kind("storno", ref, -1), QProcess::NormalExit);
    const Stand soll = Lies(ref, 2);
    ASSERT_FALSE(soll.transaktion.isEmpty());
    EXPECT_EQ(soll.status, "FINISHED");
    EXPECT_EQ(Abschluesse(soll.transaktion), 1);
    EXPECT_FALSE(soll.laufDa);
    EXPECT_EQ(Lesen(ref + "/boxen_storno.txt"), "Bon-Storno: Wollen Sie den Beleg jetzt stornieren?\n")
        << Lesen(ref + "/boxen_storno.txt").toStdString();
    EXPECT_TRUE(soll.tabellen.contains("KVARDAT 3 0"));
    {
        xb::Table t;
        const QString p = Journal(ref, "POS_");
        t.setDatabaseName(QFileInfo(p).path());
        t.setTableName(QFileInfo(p).fileName());
        t.open();
        // Receipt 1 (three lines and its voucher line) names 2; receipt 2 names 1 on every line.
        EXPECT_EQ(BuchungsUmgebung::Felder(t, { "BELEGNR", "SBELEGNR", "MENGE" }),
            (QStringList { "1|2|2", "1|2|1", "1|2|3", "1|2|1", "2|1|-2", "2|1|-1", "2|1|-3", "2|1|1" }))
            << T(BuchungsUmgebung::Felder(t, { "BELEGNR", "SBELEGNR", "MENGE" }));
        t.close();
    }
    // The voucher has its 5.00 back; the card slip left the drawer.
    EXPECT_TRUE(soll.tabellen.join('\n').contains("4711|50|3|")) << T(soll.tabellen);
    const QStringList punkte = Lesen(ref + "/punkte.txt").split('\n', Qt::SkipEmptyParts);
    ASSERT_GT(punkte.size(), 5);
    ASSERT_TRUE(punkte.first().startsWith("0|Verknuepfen"));
    ASSERT_TRUE(punkte.last().endsWith("|fertig"));
    for (int i = 0; i < punkte.size(); ++i) {
        if (GetParam() && punkte[i].contains(':'))
            continue;
        SCOPED_TRACE(punkte[i].toStdString());
        const QString o = Installation(QStringLiteral("storno%1").arg(i));
        fake->leereAnfragen();
        EXPECT_EQ(Kind("storno", o, i), QProcess::CrashExit);
        const Stand zwischen = Lies(o, 2);
        const bool fertig = punkte[i].endsWith("|fertig");
        EXPECT_EQ(zwischen.laufDa, !fertig);
        EXPECT_EQ(Kind("oeffnen", o, -1), QProcess::NormalExit);
        const Stand ist = Lies(o, 2);
        EXPECT_EQ(T(ist.tabellen), T(soll.tabellen));
        EXPECT_EQ(ist.status, "FINISHED");
        EXPECT_EQ(Abschluesse(ist.transaktion), 1);
        EXPECT_EQ(fake->offeneTransaktionen(kDemoClient), QStringList());
        EXPECT_FALSE(ist.laufDa);
        EXPECT_EQ(Lesen(o + "/boxen_oeffnen.txt"),
            fertig
                ? QString()
                : QStringLiteral("Fehler durch fehlerhaften Belegabschluß: Die Buchung von Beleg Nr. 2 wurde "
                                 "unterbrochen und ist jetzt abgeschlossen.\n"))
            << Lesen(o + "/boxen_oeffnen.txt").toStdString();
        if (HasFailure())
            break;
    }
}

// The storno of the receipt (17,97 at 7 % and 12,00 at 19 %, paid 5,00 by voucher, 10,00 by
// card and the rest in cash) signs the negated VAT split of that receipt, not its total at 0 %.
TEST_P(KassBuchungAbsturz, TheStornoSignsTheNegatedVatSplitOfTheReceiptItCancels)
{
    const QString ref = Installation("stornomwst");
    fake->leereAnfragen();
    ASSERT_EQ(Kind("storno", ref, -1), QProcess::NormalExit);
    const Stand soll = Lies(ref, 2);
    QString body;
    for (const QJsonObject& a : fake->anfragen())
        if (a.value("method").toString() == "PUT"
            && a.value("path").toString().endsWith("/tx/" + soll.transaktion)
            && a.value("body").toString().contains("FINISHED"))
            body = a.value("body").toString();
    EXPECT_TRUE(
        body.contains("\"amounts_per_vat_rate\": [{\"vat_rate\": \"REDUCED_1\",\"amount\": \"-17.97\"},"
                      "{\"vat_rate\": \"NORMAL\",\"amount\": \"-12.00\"}]"))
        << body.toStdString();
    EXPECT_FALSE(body.contains("\"NULL\"")) << body.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Modus, KassBuchungAbsturz, ::testing::Values(false, true),
    [](const auto& info) { return std::string(info.param ? "Netz" : "Lokal"); });

// Every file change of a posting (each write, truncation, flush, rename, removal and folder
// flush through the engine's seam) a point: the child ends right before it, killed or with
// the power cut (only what was flushed before it on the disk), and the till opened again
// finishes the posting once. Parameter: the run ("verkauf", "storno", "auszahlung",
// "schublade") and the power cut. Local mode. The points run in several children at once,
// each group at a fake service of its own.
struct Schreiblauf {
    const char* rolle;
    bool strom;
};

class KassBuchungSchreibpunkte : public ::testing::TestWithParam<Schreiblauf> {
protected:
    vdtest::TempDir dir;
    QString vorlage;
    std::vector<std::unique_ptr<fakecloud::FakeCloudProcess>> fakes;

    void SetUp() override
    {
        QString fehler;
        for (int w = 0; w < vdtest::PunkteArbeiter(); ++w) {
            fakes.push_back(
                std::make_unique<fakecloud::FakeCloudProcess>(dir.file(QStringLiteral("cloud%1").arg(w))));
            ASSERT_TRUE(fakes.back()->starte(&fehler)) << fehler.toStdString();
        }
        vorlage = dir.file("vorlage");
        ASSERT_TRUE(demo::SchreibeDemo(vorlage, true, &fehler)) << fehler.toStdString();
        vdtest::GutscheinTabelle(vorlage + "/local/");
        xb::Table g;
        g.setDatabaseName(vorlage + "/local/");
        g.setTableName("GSINFO.DBF");
        g.open();
        g.append();
        g.setNumber("GSNR", 4711);
        g.setNumber("WERT", 50);
        g.setNumber("AUSBELNR", 3);
        g.post();
        g.close();
    }
    QString Installation(const QString& name, fakecloud::FakeCloudProcess& fake)
    {
        const QString o = dir.file(name);
        vdtest::KopiereAlles(vorlage, o);
        EXPECT_TRUE(vdtest::EinstellungenSchreiben(
            o, fake, QStringLiteral("[features]\nvouchers=true\nnetwork=false\n")));
        return o;
    }
    QProcess::ExitStatus Kind(const QString& rolle, const QString& ordner, int punkt)
    {
        const bool lauf = rolle != QLatin1String("oeffnen") && rolle != QLatin1String("weiter");
        return vdtest::KindLaufen("KassBuchungAbsturzKind",
            { { kRolle, rolle }, { kOrdner, ordner }, { kPunkt, QString::number(punkt) },
                { kStrom, GetParam().strom && lauf ? "1" : "0" }, { kSchreiben, lauf ? "1" : "0" } },
            QStringLiteral("%1 %2").arg(rolle).arg(punkt), ordner + "/boxen_" + rolle + ".txt");
    }
    static QStringList Dump(const QString& pfad)
    {
        if (pfad.isEmpty() || !QFile::exists(pfad))
            return { "fehlt" };
        xb::Table t;
        t.setDatabaseName(QFileInfo(pfad).path());
        t.setTableName(QFileInfo(pfad).fileName());
        t.open();
        QStringList l = BuchungsUmgebung::Alles(t);
        t.close();
        return l;
    }
    // The journal, the slips, the vouchers, the counter, the TSE protocol's transactions and
    // their states, the progress record.
    static QStringList Lies(const QString& o)
    {
        const QString a = o + "/local/1/aktuell/";
        const auto journal = [&](const char* praefix) {
            const QStringList l = QDir(a).entryList({ QString::fromLatin1(praefix) + "*.dbf" }, QDir::Files);
            return l.size() == 1 ? a + l.first() : QString();
        };
        QStringList s;
        s << "POS_" << Dump(journal("POS_")) << "GELDEA_" << Dump(journal("GELDEA_")) << "EBELEGE"
          << Dump(a + "ebelege.dbf") << "GSINFO" << Dump(o + "/local/GSINFO.DBF");
        xb::Table kv;
        kv.setDatabaseName(o + "/local/");
        kv.setTableName("KVARDAT.DBF");
        kv.open();
        kv.first();
        s << QStringLiteral("KVARDAT %1 %2").arg(kv.asNumber("BELEGNR")).arg(kv.asNumber("INPROGRESS"));
        kv.close();
        const QString p = journal("PROT_");
        if (!p.isEmpty()) {
            xb::Table prot;
            prot.setDatabaseName(QFileInfo(p).path());
            prot.setTableName(QFileInfo(p).fileName());
            prot.open();
            for (prot.first(); !prot.isEmpty() && !prot.eof(); prot.next())
                s << QStringLiteral("PROT %1 %2 %3")
                         .arg(prot.asNumber("BELEGNR"))
                         .arg(prot.asString("PROCTYPE").trimmed(), prot.memoText("STATUS").trimmed());
            prot.close();
        }
        s << QStringLiteral("Lauf %1").arg(LaufOffen(LaufDateiPfad(o + "/local/")));
        return s;
    }
    // The finishes each transaction received at the fake, as "<count>".
    static QStringList Abschluesse(const fakecloud::FakeCloudProcess& fake)
    {
        std::map<QString, int> n;
        for (const QJsonObject& a : fake.anfragen())
            if (a.value("method").toString() == "PUT" && a.value("path").toString().contains("/tx/")
                && a.value("body").toString().contains("FINISHED"))
                ++n[a.value("path").toString().section('/', -1)];
        QStringList out;
        for (const auto& [tx, k] : n)
            out << QString::number(k);
        return out;
    }
};

// What is right at each point:
//  - after the progress record is in place (renamed, and under the power cut its folder
//    flushed): the next opening finishes the posting, once ("Die Buchung von Beleg Nr. …
//    wurde unterbrochen und ist jetzt abgeschlossen."), and the tables are those of the posting
//    without interruption;
//  - before it the posting has not begun. A payout or drawer opening (and a storno, whose
//    receipt is rebuilt by the till) stands as before it;
//  - a sale before it: the receipt is open again with its lines and tenders, the opening says
//    "Der Beleg Nr. 1 wurde nicht vollständig abgeschlossen. Bitte schließen Sie den Beleg jetzt
//    ab!", and the cashier's TOTAL posts it, so the tables are again those of the posting
//    without interruption and its transaction is finished once;
//  - a sale cut by a power loss before TOTAL put its lines on the disk (the lines typed are not
//    flushed one by one): the receipt is gone, nothing of it is posted, and its transaction is
//    cancelled at the service, not left open; the receipt is typed anew;
//  - at no point is a transaction of the till left ACTIVE at the service.
TEST_P(KassBuchungSchreibpunkte, EveryFileChangeOfThePostingIsFinishedOnceAtTheNextOpening)
{
    const QString rolle = QString::fromLatin1(GetParam().rolle);
    const bool verkauf = rolle == QLatin1String("verkauf");
    // The sale's next opening goes on as the cashier does: a receipt left open is paid.
    const QString oeffnen = verkauf ? QStringLiteral("weiter") : QStringLiteral("oeffnen");
    const QString ref = Installation("referenz", *fakes[0]);
    fakes[0]->leereAnfragen();
    ASSERT_EQ(Kind(rolle, ref, -1), QProcess::NormalExit);
    ASSERT_EQ(Lesen(ref + "/boxen_" + rolle + ".txt"),
        rolle == "storno" ? "Bon-Storno: Wollen Sie den Beleg jetzt stornieren?\n" : "");
    const QStringList soll = Lies(ref);
    const QStringList sollAbschluesse = Abschluesse(*fakes[0]);
    const QStringList punkte = Lesen(ref + "/punkte.txt").split('\n', Qt::SkipEmptyParts);
    ASSERT_GT(punkte.size(), 5);
    ASSERT_TRUE(punkte.last().endsWith("|fertig"));
    const QString unterbrochen
        = QStringLiteral("Fehler durch fehlerhaften Belegabschluß: Die Buchung von Beleg Nr. ");
    const QString offenerBeleg = QStringLiteral(
        "Fehler durch fehlerhaften Belegabschluß: Der Beleg Nr. 1 wurde nicht vollständig abgeschlossen.\n"
        "Bitte schließen Sie den Beleg jetzt ab!\n");
    // Until the posting's first progress record is in its slot (written, and under the power
    // cut flushed, with the folder of a slot file made now) the posting has not begun: the till
    // opened again stands as before it. grenze: the last point that may leave it so. A sale's
    // lines are on the disk once the flush of kasse.dbf at TOTAL is done: under the power cut,
    // a point up to that flush (verloren) may leave the receipt gone.
    int grenze = -1;
    for (int i = 0; i < punkte.size(); ++i)
        if (punkte[i].contains(QStringLiteral("schreiben buchung.lauf."))) {
            grenze = i;
            if (GetParam().strom) {
                while (grenze < punkte.size() && !punkte[grenze].contains("|sichern buchung.lauf."))
                    ++grenze;
                if (grenze + 1 < punkte.size() && punkte[grenze + 1].contains("|ordner sichern"))
                    ++grenze;
            }
            break;
        }
    int verloren = -1;
    if (verkauf && GetParam().strom)
        for (int i = 0; i < punkte.size() && verloren < 0; ++i)
            if (punkte[i].contains(QStringLiteral("sichern kasse.dbf")))
                verloren = i;
    if (verkauf)
        ASSERT_EQ(verloren >= 0, GetParam().strom) << T(punkte);
    const QString v = Installation("vorher", *fakes[0]);
    fakes[0]->leereAnfragen();
    ASSERT_EQ(Kind(rolle, v, 0), QProcess::CrashExit);
    ASSERT_EQ(Kind(oeffnen, v, -1), QProcess::NormalExit);
    const QStringList vorher = Lies(v);
    const QStringList vorherAbschluesse = Abschluesse(*fakes[0]);
    if (verkauf && GetParam().strom) {
        // The receipt lost, its transaction cancelled.
        EXPECT_TRUE(vorher.contains("PROT 1 CANCELLED CANCELLED")) << T(vorher);
        EXPECT_TRUE(vorher.contains("POS_") && vorher[vorher.indexOf("POS_") + 1] == "GELDEA_") << T(vorher);
    }

    QMutex m;
    QStringList falsch;
    vdtest::PunkteParallel(int(punkte.size()), int(fakes.size()), [&](int i, int w) {
        fakecloud::FakeCloudProcess& fake = *fakes[std::size_t(w)];
        QString o;
        {
            QMutexLocker l(&m);
            o = Installation(QStringLiteral("lauf%1").arg(i), fake);
        }
        fake.leereAnfragen();
        const QProcess::ExitStatus ende = Kind(rolle, o, i);
        const QProcess::ExitStatus offen = Kind(oeffnen, o, -1);
        QMutexLocker l(&m);
        const QStringList ist = Lies(o);
        const QString boxen = Lesen(o + "/boxen_" + oeffnen + ".txt").remove(QLatin1Char('\r'));
        const QStringList aktiv = fake.offeneTransaktionen(kDemoClient);
        bool gut = false;
        if (verkauf) {
            const bool gebucht = ist == soll && Abschluesse(fake) == sollAbschluesse
                && (boxen.isEmpty() || (boxen.startsWith(unterbrochen) && boxen.count('\n') == 1)
                    || (i <= grenze && boxen == offenerBeleg));
            const bool weg = i <= verloren && ist == vorher && Abschluesse(fake) == vorherAbschluesse
                && boxen == offenerBeleg;
            gut = gebucht || weg;
        } else {
            const bool wieVorher = i <= grenze && ist == vorher && Abschluesse(fake) == vorherAbschluesse;
            gut = ((ist == soll && Abschluesse(fake) == sollAbschluesse) || wieVorher)
                && (boxen.isEmpty() || (boxen.startsWith(unterbrochen) && boxen.count('\n') == 1));
        }
        gut = gut && ende == QProcess::CrashExit && offen == QProcess::NormalExit && aktiv.isEmpty();
        if (!gut) {
            falsch << punkte[i];
            ADD_FAILURE() << punkte[i].toStdString() << "\n"
                          << T(ist) << "\nsoll:\n"
                          << T(soll) << "\nTSE-Abschlüsse " << T(Abschluesse(fake)) << " soll "
                          << T(sollAbschluesse) << "\nTSE offen: " << T(aktiv)
                          << "\nBoxen: " << boxen.toStdString();
        } else {
            QDir(o).removeRecursively();
        }
    });
    std::printf("%s %s: %d Punkte, %d falsch\n", GetParam().rolle,
        GetParam().strom ? "Stromausfall" : "Abbruch", int(punkte.size()), int(falsch.size()));
    for (const QString& f : falsch)
        std::printf("  falsch: %s\n", qPrintable(f));
}

INSTANTIATE_TEST_SUITE_P(Laeufe, KassBuchungSchreibpunkte,
    ::testing::Values(Schreiblauf { "verkauf", false }, Schreiblauf { "verkauf", true },
        Schreiblauf { "storno", false }, Schreiblauf { "storno", true }, Schreiblauf { "auszahlung", false },
        Schreiblauf { "auszahlung", true }, Schreiblauf { "schublade", false },
        Schreiblauf { "schublade", true }),
    [](const auto& info) {
        return std::string(info.param.rolle) + (info.param.strom ? "Stromausfall" : "Abbruch");
    });
INSTANTIATE_TEST_SUITE_P(Modus, KassBuchungStromausfall, ::testing::Values(false, true),
    [](const auto& info) { return std::string(info.param ? "Netz" : "Lokal"); });

// In network mode another till redeems on the same voucher between the crash and the next
// opening: the opening adds the receipt's own redemption once and keeps the other's.
class KassBuchungAbsturzImNetz : public KassBuchungAbsturz {
protected:
    static QString Gutscheine(const QString& o) { return o + "/ordavia/daten/GSINFO.DBF"; }
    // Another till's redemption of 2.00 on its receipt 7, in the first free slot.
    static void AndereKasseLoestEin(const QString& o)
    {
        xb::Table g;
        g.setDatabaseName(QFileInfo(Gutscheine(o)).path());
        g.setTableName(QFileInfo(Gutscheine(o)).fileName());
        g.open();
        g.first();
        ASSERT_EQ(g.asNumber("GSNR"), 4711);
        buchtest::AndereKasseLoestEin(g);
    }
    // The redemptions of voucher 4711 as "amount/receipt", sorted.
    static QStringList Einloesungen(const QString& o)
    {
        xb::Table g;
        g.setDatabaseName(QFileInfo(Gutscheine(o)).path());
        g.setTableName(QFileInfo(Gutscheine(o)).fileName());
        g.open();
        g.first();
        QStringList out;
        for (int i = 1; i <= 3; ++i)
            if (const double w = g.asNumber(QStringLiteral("EINWERT%1").arg(i)); w != 0)
                out << QStringLiteral("%1/%2").arg(w).arg(g.asNumber(QStringLiteral("EINBELNR%1").arg(i)));
        out.sort();
        return out;
    }
};

TEST_P(KassBuchungAbsturzImNetz, AnotherTillsLaterRedemptionOfTheVoucherStays)
{
    const QString ref = Installation("referenz");
    fake->leereAnfragen();
    ASSERT_EQ(Kind("verkauf", ref, -1), QProcess::NormalExit);
    const Stand soll = Lies(ref);
    ASSERT_EQ(Einloesungen(ref), QStringList { "5/1" });
    const QStringList punkte = Lesen(ref + "/punkte.txt").split('\n', Qt::SkipEmptyParts);
    int geprueft = 0;
    for (int i = 0; i < punkte.size(); ++i) {
        // Before the voucher step, within it (before and after the voucher is written and
        // marked), and the step after it.
        if (!punkte[i].contains("|Zahlung 1") && !punkte[i].endsWith("|Zahlung 2"))
            continue;
        ++geprueft;
        SCOPED_TRACE(punkte[i].toStdString());
        const QString o = Installation(QStringLiteral("netzlauf%1").arg(i));
        fake->leereAnfragen();
        EXPECT_EQ(Kind("verkauf", o, i), QProcess::CrashExit);
        const Stand zwischen = Lies(o);
        ASSERT_TRUE(zwischen.laufDa);
        AndereKasseLoestEin(o);
        EXPECT_EQ(Kind("oeffnen", o, -1), QProcess::NormalExit);
        const Stand ist = Lies(o);
        EXPECT_EQ(Einloesungen(o), (QStringList { "2/7", "5/1" }));
        // The journal and the counter as after the sale without interruption.
        for (const char* tabelle : { "POS_", "GELDEA_", "EBELEGE" }) {
            const auto teil = [&](const QStringList& l) {
                const qsizetype a = l.indexOf(QLatin1String(tabelle));
                qsizetype e = a + 1;
                while (e < l.size() && !QStringList { "POS_", "GELDEA_", "EBELEGE", "GSINFO" }.contains(l[e]))
                    ++e;
                return l.mid(a, e - a);
            };
            EXPECT_EQ(T(teil(ist.tabellen)), T(teil(soll.tabellen)));
        }
        EXPECT_EQ(ist.tabellen.last(), soll.tabellen.last()); // KVARDAT
        EXPECT_EQ(ist.status, "FINISHED");
        EXPECT_EQ(Abschluesse(ist.transaktion), 1);
        EXPECT_FALSE(ist.laufDa);
    }
    EXPECT_GE(geprueft, 5);
}

// Two and three tills on one network folder under the same till number (each with a local
// folder of its own, copied after the sale) are started at once to cancel receipt 1. A receipt
// lives in its till's journal, whose BESTAND_ and PROT_ the till holds exclusively: one till
// opens it and cancels the receipt, once, linked both ways, its annulation finished at the
// service; every other till is told at its opening that the journal is in use, ends, and
// writes nothing (its counter, its marker, no progress record).
TEST_P(KassBuchungAbsturzImNetz, TillsCancellingTheSameReceiptAtOnceOneWins)
{
    for (int kassen : { 2, 3 }) {
        SCOPED_TRACE(QStringLiteral("%1 Kassen").arg(kassen).toStdString());
        const QString o = Installation(QStringLiteral("wettlauf%1").arg(kassen));
        ASSERT_EQ(Kind("verkauf", o, -1), QProcess::NormalExit);
        QStringList lokale { "local" };
        for (int j = 2; j <= kassen; ++j) {
            lokale << QStringLiteral("local%1").arg(j);
            vdtest::KopiereAlles(o + "/local", o + "/" + lokale.last());
        }
        fake->leereAnfragen();
        std::vector<std::unique_ptr<QProcess>> kinder;
        for (const QString& lokal : lokale) {
            auto p = vdtest::KindStarten("KassBuchungAbsturzKind",
                { { kRolle, "wettlauf" }, { kOrdner, o }, { kPunkt, "-1" }, { kLokal, lokal } });
            ASSERT_TRUE(p->waitForStarted(10000));
            kinder.push_back(std::move(p));
        }
        // All opened (or stopped at their opening), then the start for the open ones at once.
        const auto alleBereit = [&] {
            for (const QString& lokal : lokale)
                if (Lesen(o + "/bereit_" + lokal).isEmpty())
                    return false;
            return true;
        };
        QDeadlineTimer frist(60000);
        while (!alleBereit() && !frist.hasExpired())
            QThread::msleep(10);
        ASSERT_TRUE(alleBereit());
        QStringList offen;
        for (const QString& lokal : lokale)
            if (Lesen(o + "/bereit_" + lokal).trimmed() == "offen")
                offen << lokal;
        ASSERT_EQ(offen.size(), 1) << T(offen);
        Anhaengen(o + "/los", "1");
        for (std::size_t i = 0; i < kinder.size(); ++i) {
            QProcess& p = *kinder[i];
            EXPECT_TRUE(p.state() == QProcess::NotRunning || p.waitForFinished(120000));
            EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(p.exitCode(), 0) << lokale[qsizetype(i)].toStdString() << ":\n"
                                       << p.readAll().toStdString();
        }

        // One storno receipt, linked both ways, with the receipt's lines negated once.
        xb::Table t;
        const QString pfad = Journal(o, "POS_");
        t.setDatabaseName(QFileInfo(pfad).path());
        t.setTableName(QFileInfo(pfad).fileName());
        t.open();
        const QStringList journal = BuchungsUmgebung::Felder(t, { "BELEGNR", "SBELEGNR", "MENGE" });
        t.close();
        EXPECT_EQ(journal,
            (QStringList { "1|2|2", "1|2|1", "1|2|3", "1|2|1", "2|1|-2", "2|1|-1", "2|1|-3", "2|1|1" }))
            << T(journal);
        // One annulation at the service, finished; nothing left open.
        const Stand ist = Lies(o, 2);
        EXPECT_EQ(ist.status, "FINISHED");
        EXPECT_EQ(Abschluesse(ist.transaktion), 1);
        EXPECT_EQ(fake->offeneTransaktionen(kDemoClient), QStringList());
        for (const QString& lokal : lokale) {
            SCOPED_TRACE(lokal.toStdString());
            const QString boxen = Lesen(o + "/boxen_wettlauf_" + lokal + ".txt");
            const bool gewonnen = lokal == offen.first();
            if (gewonnen) {
                EXPECT_EQ(boxen, "Bon-Storno: Wollen Sie den Beleg jetzt stornieren?\n");
            } else {
                EXPECT_TRUE(boxen.contains("Fehler beim öffnen der Datei")
                    && boxen.contains("Das Programm wird beendet!"))
                    << boxen.toStdString();
                EXPECT_FALSE(boxen.contains("stornieren")) << boxen.toStdString();
            }
            // No posting left under way; the counter moved on only where the storno was posted.
            EXPECT_FALSE(LaufOffen(LaufDateiPfad(o + "/" + lokal + "/")));
            xb::Table kv;
            kv.setDatabaseName(o + "/" + lokal + "/");
            kv.setTableName("KVARDAT.DBF");
            kv.open();
            kv.first();
            EXPECT_EQ(kv.asNumber("INPROGRESS"), 0);
            EXPECT_EQ(kv.asNumber("BELEGNR"), gewonnen ? 3 : 2);
            kv.close();
        }
        if (HasFailure())
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Modus, KassBuchungAbsturzImNetz, ::testing::Values(true),
    [](const auto&) { return std::string("Netz"); });

} // namespace
