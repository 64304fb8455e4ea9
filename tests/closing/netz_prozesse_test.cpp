// Tills on one network folder, each a process of its own (this test program again, its
// child test NetzKind.Lauf registered only in a child):
//   - an offline journal posted into the network journal, the poster killed at points across
//     all of its writes and started again: every line, stock movement, turnover, money record
//     and TSE row reaches the network once;
//   - Ordavia's articles copied into a till's local folder over and over while another till
//     writes their stock: every copy is a whole table, the writing till never fails;
//   - the central till gathering three tills while one of them is still open: it waits (the
//     box offered with "Abbrechen") until that till ends, then gathers all three, and the
//     central closing built from its journal keeps the colliding receipt numbers of the
//     tills apart.
#include "support/netz_fixture.h"

#include "closing/abschluss/abschluss_tag.h"
#include "closing/abschluss/abschluss_text.h"
#include "core/kb_kvardat.h"
#include "core/lib2.h"
#include "till/kas_register.h"
#include "till/regeln/kas_preis.h"
#include "xbase/error.h"
#include "xbase/file_io.h"

#include <QCoreApplication>
#include <QDialog>
#include <QProcess>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

namespace {

using namespace netztest;

const char* kArtVar = "VD_NETZKIND"; // what the child does
const char* kOrdnerVar = "VD_NETZKIND_ORDNER";
const char* kAbsturzVar = "VD_NETZKIND_ABSTURZ"; // ends the child after this many writes
constexpr int kAbsturz = 41;

void Notiere(const QString& datei, const QString& text)
{
    QFile f(datei);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write((text + "\n").toUtf8());
}
QString Lies(const QString& datei)
{
    QFile f(datei);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// ---------------------------------------------------------------- the child

class NetzKind : public ::testing::Test {
public:
    void TestBody() override;
};

const bool kKindAngemeldet = [] {
    if (qEnvironmentVariableIsEmpty(kArtVar))
        return false;
    ::testing::RegisterTest("NetzKind", "Lauf", nullptr, nullptr, __FILE__, __LINE__,
        []() -> ::testing::Test* { return new NetzKind; });
    return true;
}();

void NetzKind::TestBody()
{
    const QString art = qEnvironmentVariable(kArtVar);
    const QString o = qEnvironmentVariable(kOrdnerVar);
    const QString protokoll = o + "/protokoll-" + art + ".txt";
    vdsys::resetProgramEnd();
    vdsys::ScriptedMessageService boxen;
    boxen.setFailureHandler([](const QString&) {});
    vdsys::ScopedMessageService boxenAktiv(boxen);
    vdsys::ScopedConfig cfg(vdsys::Config::load(o + "/vendaro.ini"));
    std::unique_ptr<xb::io::CrashingFileSystem> absturz;
    if (!qEnvironmentVariableIsEmpty(kAbsturzVar)) {
        absturz = std::make_unique<xb::io::CrashingFileSystem>(
            qEnvironmentVariable(kAbsturzVar).toLong(), kAbsturz);
        xb::io::setFileSystem(absturz.get());
    }
    char los = 0;
    if (art == "verkauf") {
        // A till selling: the stock of its articles written under their record locks.
        auto a = Offen(o + "/ordavia/daten/ARTIKEL.DBF");
        Notiere(protokoll, "bereit");
        ASSERT_EQ(std::fread(&los, 1, 1, stdin), 1u);
        int geschrieben = 0;
        for (int runde = 0; runde < 40; ++runde)
            for (a->first(); !a->eof(); a->next()) {
                for (int versuch = 0;; ++versuch) {
                    try {
                        a->edit();
                        break;
                    } catch (const xb::XBaseError& e) {
                        ASSERT_EQ(e.kind(), xb::ErrorKind::RecordLocked);
                        ASSERT_LT(versuch, 1000);
                    }
                }
                a->setNumber("IST", a->asNumber("IST") - 1);
                a->post();
                ++geschrieben;
            }
        Notiere(protokoll, QStringLiteral("geschrieben %1").arg(geschrieben));
        return;
    }
    if (art == "offen") {
        // Till 2 with its day open, until told to end.
        vdtest::Installation inst { o, "local2" };
        core::Tfokbhau& hau = inst.Zustand(true, "2");
        ASSERT_TRUE(till::KasRegErzeugen(*inst.dm, hau, false, QString()));
        Notiere(protokoll, "bereit");
        ASSERT_EQ(std::fread(&los, 1, 1, stdin), 1u);
        inst.Beenden();
        Notiere(protokoll, "beendet");
        return;
    }
    // The program's start-up with its network steps: "lokal2netz" as till 1, "zentrale" as
    // the central till of three tills.
    vdtest::Installation inst { o };
    const QStringList parameter = art == "zentrale"
        ? QStringList { inst.lokal, inst.netz, inst.ordavia, "ZENTRAL", "3" }
        : inst.Parameter("1");
    inst.Hauptfenster(parameter);
    till::VerdrahteNetz(*inst.hau);
    inst.hau->schritte.anmelden = [] { return true; };
    inst.hau->schritte.menueAufbauen = [](const QString&) {};
    // The central till's box: the parent says when to try again.
    for (int i = 0; i < 5; ++i)
        boxen.handleDialog([&](QDialog& d) {
            Notiere(protokoll, "Box " + d.windowTitle());
            char c = 0;
            if (std::fread(&c, 1, 1, stdin) != 1 || c == 'a')
                return int(QDialog::Rejected);
            return int(QDialog::Accepted);
        });
    const bool ok = inst.hau->Starten();
    for (const auto& b : boxen.shown())
        if (b.kind != vdsys::BoxKind::Dialog)
            Notiere(protokoll, "Meldung " + b.caption + ": " + b.text);
    Notiere(protokoll, ok ? "fertig" : "abgebrochen");
    if (absturz)
        Notiere(o + "/schreibvorgaenge.txt", QString::number(absturz->writes()));
    inst.Beenden();
}

// ---------------------------------------------------------------- the parent

std::unique_ptr<QProcess> Kind(const QString& art, const QString& ordner, long absturz = 0)
{
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert(kArtVar, art);
    env.insert(kOrdnerVar, ordner);
    if (absturz > 0)
        env.insert(kAbsturzVar, QString::number(absturz));
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->start(QCoreApplication::applicationFilePath(), { "--gtest_filter=NetzKind.Lauf" });
    EXPECT_TRUE(p->waitForStarted(10000));
    return p;
}

// Waits until the child's protocol holds text (the child writes it; nothing else to wait on).
bool Warte(QProcess& p, const QString& protokoll, const QString& text)
{
    for (int i = 0; i < 600; ++i) {
        if (Lies(protokoll).contains(text))
            return true;
        if (p.state() == QProcess::NotRunning)
            return Lies(protokoll).contains(text);
        p.waitForReadyRead(100);
    }
    return false;
}

int Ende(QProcess& p, std::string* ausgabe = nullptr)
{
    if (p.state() != QProcess::NotRunning) {
        EXPECT_TRUE(p.waitForFinished(120000));
    }
    if (ausgabe)
        *ausgabe = p.readAll().toStdString();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

class NetzProzesse : public ::testing::Test {
protected:
    vdtest::TempDir dir;
    QString vorlage;

    // A demo installation in network mode with the order link and stock in the articles.
    QString Installation(const QString& name)
    {
        const QString o = dir.file(name);
        QString fehler;
        EXPECT_TRUE(demo::SchreibeDemo(o, true, &fehler)) << fehler.toStdString();
        QFile ini(o + "/vendaro.ini");
        EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[features]\nnetwork=true\norder_link=true\nstock=true\n");
        ini.close();
        return o;
    }
};

const QList<Zeile> kOffline = { { 5, "10001", 2, 1.5 }, { 5, "10002", 1, 2 }, { 6, "10001", 1, 1.5 },
    { 7, "10001", 3, 1.5 }, { 8, "10002", 2, 2 } };

TEST_F(NetzProzesse, AnOfflineJournalKilledAnywhereInItsTransferIsPostedOnce)
{
    vorlage = Installation("vorlage");
    Kopiere(vorlage + "/local/1/ablage/DSFV_AB", vorlage + "/netz/1/ablage/DSFV_AB");
    Journal(vorlage + "/local/1/aktuell", "1_LOKAL", "1", kOffline);
    // The till's network day exists already (its creation is not what is tested here).
    {
        vdsys::ScopedConfig cfg(vdsys::Config::load(vorlage + "/vendaro.ini"));
        vdtest::Installation inst { vorlage };
        core::Tfokbhau& hau = inst.Zustand(true, "1");
        ASSERT_TRUE(till::KasRegErzeugen(*inst.dm, hau, false, QString()));
        inst.Beenden();
    }
    const double ist1 = Bestand(vorlage + "/ordavia/daten/", "10001");
    const double ist2 = Bestand(vorlage + "/ordavia/daten/", "10002");
    const int umsatz = Anzahl(vorlage + "/ordavia/daten/UMSATZ.DBF");

    // How many writes the whole start-up makes.
    const QString trocken = dir.file("trocken");
    Kopiere(vorlage, trocken);
    {
        auto p = Kind("lokal2netz", trocken, 1000000);
        std::string aus;
        ASSERT_EQ(Ende(*p, &aus), 0) << aus;
    }
    const long alle = Lies(trocken + "/schreibvorgaenge.txt").trimmed().toLong();
    ASSERT_GT(alle, 20);

    // Killed after the nth write, then started again: the result is the same every time.
    std::vector<long> punkte;
    // Every point with VD_NETZ_ALLE_PUNKTE set, else some two dozen spread over the run.
    const long schritt = qEnvironmentVariableIsSet("VD_NETZ_ALLE_PUNKTE") ? 1L : std::max(1L, alle / 24);
    for (long n = 1; n <= alle; n += schritt)
        punkte.push_back(n);
    punkte.push_back(alle - 1);
    for (long n : punkte) {
        SCOPED_TRACE(n);
        const QString o = dir.file(QStringLiteral("lauf%1").arg(n));
        Kopiere(vorlage, o);
        {
            auto p = Kind("lokal2netz", o, n);
            EXPECT_EQ(Ende(*p), kAbsturz);
        }
        {
            auto p = Kind("lokal2netz", o);
            std::string aus;
            ASSERT_EQ(Ende(*p, &aus), 0) << aus;
        }
        const QString prot = Lies(o + "/protokoll-lokal2netz.txt");
        ASSERT_TRUE(prot.endsWith("fertig\n")) << prot.toStdString();
        ASSERT_FALSE(prot.contains("Meldung")) << prot.toStdString();
        const QString a = o + "/netz/1/aktuell";
        EXPECT_EQ(Anzahl(Datei(a, "POS_*.dbf")), kOffline.size());
        EXPECT_EQ(Anzahl(Datei(a, "GELDEA_*.dbf")), 4);
        EXPECT_EQ(Anzahl(Datei(a, "PROT_*.dbf")), 4);
        EXPECT_EQ(Anzahl(Datei(a, "EBELEGE.DBF")), 2);
        EXPECT_DOUBLE_EQ(Bestand(o + "/ordavia/daten/", "10001"), ist1 - 6);
        EXPECT_DOUBLE_EQ(Bestand(o + "/ordavia/daten/", "10002"), ist2 - 3);
        EXPECT_EQ(Anzahl(o + "/ordavia/daten/UMSATZ.DBF"), umsatz + kOffline.size());
        EXPECT_TRUE(QDir(o + "/local/1/aktuell").entryList(QDir::Files).isEmpty());
        QDir(o).removeRecursively();
    }
}

TEST_F(NetzProzesse, TheCentralGatheringKilledAnywhereGathersEveryTillOnceAndLosesNothing)
{
    vorlage = Installation("zvorlage");
    Kopiere(vorlage + "/local/1/ablage/DSFV_AB", vorlage + "/netz/ZENTRAL/ablage/DSFV_AB");
    const QList<QList<Zeile>> tage = { { { 1, "10001", 1, 1.5 }, { 2, "10002", 2, 2 } },
        { { 1, "10001", 2, 1.5 }, { 2, "10001", 1, 1.5 }, { 3, "10002", 1, 2 } },
        { { 1, "10002", 4, 2 }, { 2, "10001", 1, 1.5 } } };
    for (int k = 1; k <= 3; ++k)
        Journal(vorlage + QStringLiteral("/netz/%1/aktuell").arg(k),
            QStringLiteral("%1_20240304_08000%1").arg(k), QString::number(k), tage[k - 1]);
    // The central day exists already (its creation is not what is tested here).
    {
        vdsys::ScopedConfig cfg(vdsys::Config::load(vorlage + "/vendaro.ini"));
        vdtest::Installation inst { vorlage };
        core::Tfokbhau& hau = inst.Zustand(true, "ZENTRAL");
        ASSERT_TRUE(till::KasRegErzeugen(*inst.dm, hau, false, QString()));
        inst.Beenden();
    }
    const QString trocken = dir.file("ztrocken");
    Kopiere(vorlage, trocken);
    {
        auto p = Kind("zentrale", trocken, 1000000);
        std::string aus;
        ASSERT_EQ(Ende(*p, &aus), 0) << aus;
    }
    const long alle = Lies(trocken + "/schreibvorgaenge.txt").trimmed().toLong();
    ASSERT_GT(alle, 10);
    const QStringList erwartet { "100000001", "100000002", "200000001", "200000002", "200000003", "300000001",
        "300000002" };
    const auto nummern = [](const QString& pfad) {
        QStringList l;
        auto t = Offen(pfad);
        for (t->first(); !t->isEmpty() && !t->eof(); t->next())
            l << QString::number(t->asNumber("BELEGNR"), 'f', 0);
        return l;
    };
    const long schritt = qEnvironmentVariableIsSet("VD_NETZ_ALLE_PUNKTE") ? 1L : std::max(1L, alle / 24);
    for (long n = 1; n < alle; n += schritt) {
        SCOPED_TRACE(n);
        const QString o = dir.file(QStringLiteral("zlauf%1").arg(n));
        Kopiere(vorlage, o);
        {
            auto p = Kind("zentrale", o, n);
            EXPECT_EQ(Ende(*p), kAbsturz);
        }
        // Whatever the interruption left: each till's records are in its day files or in the
        // central journal, never in both and never twice.
        {
            auto p = Kind("zentrale", o);
            std::string aus;
            ASSERT_EQ(Ende(*p, &aus), 0) << aus;
        }
        const QString z = o + "/netz/ZENTRAL/aktuell";
        ASSERT_EQ(nummern(Datei(z, "POS_ZENTRAL_*.dbf")), erwartet);
        EXPECT_EQ(nummern(Datei(z, "GELDEA_ZENTRAL_*.dbf")), erwartet);
        EXPECT_EQ(nummern(Datei(z, "PROT_ZENTRAL_*.dbf")), erwartet);
        EXPECT_EQ(Anzahl(Datei(z, "EBELEGE.DBF")), 3);
        EXPECT_EQ(Anzahl(Datei(z, "BESTAND_ZENTRAL_*.dbf")), 1);
        EXPECT_FALSE(QFile::exists(z + "/sammeln.lauf"));
        for (int k = 1; k <= 3; ++k) {
            const QString a = o + QStringLiteral("/netz/%1/aktuell").arg(k);
            EXPECT_TRUE(QDir(a).entryList(QDir::Files).isEmpty()) << k;
            EXPECT_EQ(
                Anzahl(Datei(o + QStringLiteral("/netz/%1/ablage").arg(k), "POS_*.dbf")), tage[k - 1].size())
                << k;
        }
        QDir(o).removeRecursively();
    }
}

TEST_F(NetzProzesse, MasterDataIsCopiedWholeWhileAnotherTillWritesIt)
{
    const QString o = Installation("kopie");
    const QString daten = o + "/ordavia/daten/";
    const int artikel = Anzahl(daten + "ARTIKEL.DBF");
    auto verkauf = Kind("verkauf", o);
    ASSERT_TRUE(Warte(*verkauf, o + "/protokoll-verkauf.txt", "bereit")) << verkauf->readAll().toStdString();
    verkauf->write("g");
    verkauf->waitForBytesWritten();
    // The local copy held open by this till all along, as a till working on it would.
    auto gehalten = Offen(o + "/local/ARTIKEL.DBF");
    int kopien = 0;
    while (verkauf->state() != QProcess::NotRunning && kopien < 200) {
        QString fehler;
        if (till::TabelleKopieren(daten, o + "/local/", "artikel", false, &fehler)) {
            ++kopien;
            auto t = Offen(o + "/local/ARTIKEL.DBF");
            ASSERT_EQ(int(t->recordCount()), artikel);
            int gelesen = 0;
            for (t->first(); !t->eof(); t->next()) {
                ASSERT_FALSE(t->asString("ARNR").trimmed().isEmpty());
                ++gelesen;
            }
            ASSERT_EQ(gelesen, artikel);
        } else {
            // A copy that caught a write in the middle is refused; the old copy stays whole.
            ASSERT_EQ(Anzahl(o + "/local/ARTIKEL.DBF"), artikel) << fehler.toStdString();
        }
        verkauf->waitForFinished(1);
    }
    std::string aus;
    EXPECT_EQ(Ende(*verkauf, &aus), 0) << aus;
    EXPECT_TRUE(
        Lies(o + "/protokoll-verkauf.txt").contains(QStringLiteral("geschrieben %1").arg(40 * artikel)));
    EXPECT_GT(kopien, 0);
    gehalten->refresh();
    int gelesen = 0;
    for (gehalten->first(); !gehalten->eof(); gehalten->next())
        ++gelesen;
    EXPECT_EQ(gelesen, artikel);
}

TEST_F(NetzProzesse, TheCentralTillWaitsForAnOpenTillThenGathersThreeTillsApartIntoItsClosing)
{
    const QString o = Installation("zentrale");
    Kopiere(o + "/local/1/ablage/DSFV_AB", o + "/netz/ZENTRAL/ablage/DSFV_AB");
    Kopiere(o + "/local", o + "/local2");
    const QList<QList<Zeile>> tage = { { { 1, "10001", 1, 1.5 }, { 2, "10002", 2, 2 } },
        { { 1, "10001", 2, 1.5 }, { 2, "10001", 1, 1.5 }, { 3, "10002", 1, 2 } },
        { { 1, "10002", 4, 2 }, { 2, "10001", 1, 1.5 } } };
    for (int k = 1; k <= 3; ++k)
        Journal(o + QStringLiteral("/netz/%1/aktuell").arg(k), QStringLiteral("%1_20240304_08000%1").arg(k),
            QString::number(k), tage[k - 1]);

    auto offen = Kind("offen", o);
    ASSERT_TRUE(Warte(*offen, o + "/protokoll-offen.txt", "bereit")) << offen->readAll().toStdString();
    auto zentrale = Kind("zentrale", o);
    const QString zprot = o + "/protokoll-zentrale.txt";
    ASSERT_TRUE(Warte(*zentrale, zprot, "Box Zentralkasse")) << zentrale->readAll().toStdString();
    // Asked again while till 2 still runs: asked once more.
    zentrale->write("w");
    zentrale->waitForBytesWritten();
    for (int i = 0; i < 600 && Lies(zprot).count("Box Zentralkasse") < 2; ++i)
        zentrale->waitForReadyRead(100);
    ASSERT_EQ(Lies(zprot).count("Box Zentralkasse"), 2) << Lies(zprot).toStdString();
    EXPECT_TRUE(Datei(o + "/netz/ZENTRAL/aktuell", "POS_*.dbf").isEmpty()
        || Anzahl(Datei(o + "/netz/ZENTRAL/aktuell", "POS_*.dbf")) == 0);
    // Till 2 ends; the central till tries again and gathers.
    offen->write("e");
    offen->waitForBytesWritten();
    EXPECT_EQ(Ende(*offen), 0);
    zentrale->write("w");
    zentrale->waitForBytesWritten();
    std::string aus;
    ASSERT_EQ(Ende(*zentrale, &aus), 0) << aus;
    EXPECT_TRUE(Lies(zprot).endsWith("fertig\n")) << Lies(zprot).toStdString();
    for (int k = 1; k <= 3; ++k)
        EXPECT_TRUE(Datei(o + QStringLiteral("/netz/%1/aktuell").arg(k), "POS_*.dbf").isEmpty()) << k;

    // The central closing from the gathered journal: seven receipts, seven transactions.
    vdsys::ScriptedMessageService boxen;
    boxen.setFailureHandler([](const QString&) {});
    vdsys::ScopedMessageService boxenAktiv(boxen);
    vdsys::ScopedConfig cfg(vdsys::Config::load(o + "/vendaro.ini"));
    vdtest::Installation inst { o };
    core::Tfokbhau& hau = inst.Zustand(true, "ZENTRAL");
    core::TdmKasse& dm = *inst.dm;
    inst.Datenbanken(true);
    ASSERT_TRUE(core::OeffneTabellen({ &dm.tabVardat, &dm.VardatTable, &dm.VariTable, &dm.tabArtikel,
                                         &dm.tabArtVK, &dm.ArtBCTable, &dm.KundTable, &dm.KundSuch },
        true));
    ASSERT_TRUE(till::KasRegErzeugen(dm, hau, false, QString()));
    EXPECT_EQ(dm.tabTag.recordCount(), 7u);
    till::Preisfindung preise(till::PreisTabellen::AusModul(dm),
        till::PreisEinstellungen::Lesen(dm.tabVardat, dm.VardatTable, &hau), vdsys::activeClock());
    const closing::AbschlussTag tag = closing::LiesAbschlussTag({ &dm, &preise, QString() });
    const closing::AbschlussTexte t = closing::BaueAbschlussTexte(
        tag, { QStringLiteral("zentral"), QDate(2020, 1, 1), QStringLiteral("00:00:00") });
    EXPECT_EQ(t.transaktionen, 7);
    EXPECT_TRUE(t.fehler.isEmpty()) << t.fehler.join("\n").toStdString();
    for (const char* nr :
        { "100000001", "100000002", "200000001", "200000002", "200000003", "300000001", "300000002" })
        EXPECT_TRUE(t.cTrans.contains(QString::fromLatin1(nr))) << nr;
    EXPECT_EQ(t.cFirstTrans, "100000001");
    EXPECT_EQ(t.cLastTrans, "300000002");
    inst.Beenden();
}

} // namespace
