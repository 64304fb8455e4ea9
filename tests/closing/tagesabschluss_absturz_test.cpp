// A whole day of the till through its windows, at the local fake of the cloud TSE and
// DSFinV-K service over real TLS: a sale typed at the till screen, a payout in the payout
// window, then the closing in the closing dialog with a counted difference. The closing is
// killed at every point of its run (and of the difference's posting) and the till opened
// again: the closing is finished once, sent once, nothing is lost.
//
// The parent starts one fake service and runs this test program as a child twice per point:
// first as the till of the day that ends itself with SIGKILL at the chosen point, then as the
// till opened again (an hour later), which finishes the closing at its opening. The parent
// compares the archived day, the closings table, the counters and the new day with those of a
// day closed without interruption, and counts the closings the service received.
#include "support/buchung_fixture.h"
#include "support/installation.h"
#include "support/kassen_kind.h"
#include "support/kind_prozess.h"
#include "support/tasten.h"

#include "closing/abschluss/abschluss_verdrahtung.h"
#include "closing/abschluss/tagesabschluss.h"
#include "closing/buero/kb_abfrage.h"
#include "closing/buero/kb_barbuero.h"
#include "closing/buero/kb_sollist.h"
#include "core/kb_struktur.h"
#include "fake_cloud_process.h"
#include "system/config.h"
#include "till/bildschirm/kb_kas.h"
#include "xbase/file_io.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMutex>
#include <QProcess>
#include <QPushButton>
#include <QTest>

using namespace buchtest;

namespace {

const char* kRolle = "VD_TAGAB_ROLLE"; // "tag" or "oeffnen"
const char* kOrdner = "VD_TAGAB_ORDNER";
const char* kPunkt = "VD_TAGAB_PUNKT"; // the hook call to die at; -1: none
// "1": the till of the day loses its power at the point (what was not flushed is lost)
const char* kStrom = "VD_TAGAB_STROM";
const char* kLokal = "VD_TAGAB_LOKAL"; // the till's local folder below the installation ("local")
const char* kKasse = "VD_TAGAB_KASSE"; // the till number ("1")
// "1": the points are the closing's file changes (every write, rename, removal and flush),
// not the calls of its test hooks.
const char* kSchreiben = "VD_TAGAB_SCHREIBEN";

using vdtest::Anhaengen;
using vdtest::Lesen;

// ---------------------------------------------------------------- the child

// The program as main() builds it, the closing wired too, with the TSE at the fake. The
// payment dialog as it ends: card 10,00, cash 20,00 with change, then the posting.
struct Programm : vdtest::KassenKind {
    Programm(
        const QString& o, const QDateTime& jetzt, const QString& lokal = "local", const QString& kasse = "1")
        : KassenKind(o, lokal, kasse, jetzt, [](core::Tfokbhau& hau) { closing::VerdrahteAbschluss(hau); })
    {
        vdtest::ZahlungDouble& z = Doubles();
        z.vorweg = { { "Karte", 10, "EC", 0 } };
        z.bar = 20;
    }
    // Dialogs are not written down.
    void BoxenAufschreiben(const QString& rolle) { KassenKind::BoxenAufschreiben(rolle, false); }
};

using vdtest::Taste;
using vdtest::Tippe;

void Zeile(const QString& menge, const QString& artikel, const QString& preis)
{
    Tippe(menge);
    Taste(Qt::Key_Return);
    Tippe(artikel);
    Taste(Qt::Key_Return);
    Tippe(preis);
    Taste(Qt::Key_Return);
}

class TagesabschlussAbsturzKind : public ::testing::Test {
public:
    void TestBody() override;
};

const bool kKindAngemeldet = vdtest::KindAnmelden<TagesabschlussAbsturzKind>(
    kRolle, "TagesabschlussAbsturzKind", __FILE__, __LINE__);

void TagesabschlussAbsturzKind::TestBody()
{
    const QString rolle = qEnvironmentVariable(kRolle);
    const QString ordner = qEnvironmentVariable(kOrdner);
    const int punkt = qEnvironmentVariableIntValue(kPunkt);
    const std::unique_ptr<xb::io::PowerLossFileSystem> strom = vdtest::StromausfallAufsetzen(
        rolle == QLatin1String("tag") && qEnvironmentVariable(kStrom) == QLatin1String("1"));
    std::unique_ptr<vdtest::SchreibPunkte> schreiben;
    if (rolle == QLatin1String("tag") && qEnvironmentVariable(kSchreiben) == QLatin1String("1")) {
        schreiben = std::make_unique<vdtest::SchreibPunkte>(vdtest::kDateiAenderungen);
        schreiben->Einsetzen();
    }
    const QString lokal
        = qEnvironmentVariableIsEmpty(kLokal) ? QStringLiteral("local") : qEnvironmentVariable(kLokal);
    const QString kasse
        = qEnvironmentVariableIsEmpty(kKasse) ? QStringLiteral("1") : qEnvironmentVariable(kKasse);
    // The till opened again an hour after the day's run.
    Programm p(ordner, rolle == QLatin1String("oeffnen") ? kJetzt.addSecs(3600) : kJetzt, lokal, kasse);
    till::Tfokbkas* k = p.Oeffnen();
    ASSERT_NE(k, nullptr);
    if (rolle == QLatin1String("verkauf")) {
        // Another till selling, receipt after receipt (paid exactly in cash), until the parent
        // says stop.
        auto z = std::make_unique<vdtest::ZahlungDouble>(p.protokoll);
        z->buchen = true;
        z->mwst = vdtest::ZahlungDouble::Mwst::NachZeilen;
        till::kasDienste().zahlung = std::move(z);
        for (int n = 1; n <= 40 && !QFile::exists(ordner + "/stop"); ++n) {
            k->EditMenge->setFocus();
            Zeile("1", "10001", "4,50");
            k->btTotalClick();
            std::printf("BON %d\n", n);
            std::fflush(stdout);
        }
        p.BoxenAufschreiben(rolle + kasse);
        return;
    }
    if (rolle != QLatin1String("tag")) {
        p.BoxenAufschreiben(rolle);
        return;
    }
    // The sale: 9,00 + 12,00 + 8,97 = 29,97, paid 10,00 by card and 20,00 in cash.
    k->EditMenge->setFocus();
    Zeile("2", "10001", "4,50");
    Zeile("1", "10220", "12,00");
    Zeile("3", "10150", "2,99");
    k->btTotalClick();
    // The payout of 3,00 in its window.
    p.boxen.handleDialog([](QDialog& d) {
        auto& w = static_cast<closing::TBarAusgabe&>(d);
        w.show();
        w.edGrund->setEditText("Porto");
        QTest::keyClicks(w.edAusBetrag, "3");
        QTest::mouseClick(w.btBarausgabe, Qt::LeftButton);
        return w.result();
    });
    closing::BarAusgabeZeigen();
    // The closing: 15,00 counted against a book cash of 16,97; the difference confirmed.
    vdtest::AbsturzPunkt absturz(ordner + "/punkte.txt", punkt, strom.get());
    const auto haken = [&](const QString& name) { absturz.Aufruf(absturz.Aufrufe(), name); };
    // The closing in the program's world, with the crash hook at its points.
    const closing::AbschlussUmfeld& programm = closing::ProgrammAbschlussUmfeld();
    closing::FestesAbschlussUmfeld welt(till::ProgrammUmfeld(), programm.Parameter(), programm.Tagesdienst());
    if (schreiben) {
        schreiben->vorher = vdtest::AmPunkt(absturz);
    } else {
        welt.haken = haken;
        till::KassBuchung::SetzTestHaken([&](int, const QString& name) { haken("Buchung " + name); });
    }
    p.boxen.handleDialog([](QDialog& d) {
        auto& w = static_cast<closing::TSollIst&>(d);
        w.show();
        QTest::keyClicks(w.edBarDm, "15,00");
        QTest::mouseClick(w.btAbschluss, Qt::LeftButton);
        return w.result();
    });
    p.boxen.handleDialog([](QDialog& d) {
        auto& f = static_cast<closing::TAbfrageForm&>(d);
        f.show();
        QTest::mouseClick(f.btJa, Qt::LeftButton);
        return f.result();
    });
    QStringList erledigt;
    const bool fertig = closing::SollIstZeigen(welt, [&] { erledigt << "Abschließen"; });
    till::KassBuchung::SetzTestHaken({});
    if (schreiben) {
        schreiben->vorher = {};
        haken(QStringLiteral("fertig"));
    }
    p.BoxenAufschreiben(rolle + (kasse == QLatin1String("1") ? QString() : kasse));
    EXPECT_TRUE(fertig);
    EXPECT_EQ(erledigt, QStringList { "Abschließen" });
}

// ---------------------------------------------------------------- the parent

// Parameter: the till of the day is killed (false) or loses its power (true) at the point.
class TagesabschlussAbsturz : public ::testing::TestWithParam<bool> {
protected:
    vdtest::TempDir dir { vdtest::PunkteBasis() };
    std::unique_ptr<fakecloud::FakeCloudProcess> fake;
    QString vorlage;

    void SetUp() override
    {
        fake = std::make_unique<fakecloud::FakeCloudProcess>(dir.file("cloud"));
        QString fehler;
        ASSERT_TRUE(fake->starte(&fehler)) << fehler.toStdString();
        fake->setzAbschlussZustaende({ "PENDING", "COMPLETED" });
        vorlage = dir.file("vorlage");
        ASSERT_TRUE(demo::SchreibeDemo(vorlage, true, &fehler)) << fehler.toStdString();
    }

    QString Installation(const QString& name)
    {
        const QString o = dir.file(name);
        vdtest::KopiereAlles(vorlage, o);
        EXPECT_TRUE(vdtest::EinstellungenSchreiben(o, *fake));
        return o;
    }

    QProcess::ExitStatus Kind(const QString& rolle, const QString& ordner, int punkt)
    {
        return vdtest::KindLaufen("TagesabschlussAbsturzKind",
            { { kRolle, rolle }, { kOrdner, ordner }, { kPunkt, QString::number(punkt) },
                { kStrom, GetParam() && rolle == QLatin1String("tag") ? "1" : "0" } },
            QStringLiteral("%1 %2").arg(rolle).arg(punkt), ordner + "/boxen_" + rolle + ".txt");
    }

    static QStringList Dump(const QString& pfad, const QStringList& felder)
    {
        if (pfad.isEmpty() || !QFile::exists(pfad))
            return { "fehlt " + QFileInfo(pfad).fileName() };
        xb::Table t;
        t.setDatabaseName(QFileInfo(pfad).path());
        t.setTableName(QFileInfo(pfad).fileName());
        t.open();
        QStringList l = BuchungsUmgebung::Felder(t, felder);
        t.close();
        return l;
    }

    // What the closing leaves, as far as it must be the same after any interruption.
    struct Stand {
        QStringList zeilen;
        QString differenzTx; // the TSE transaction of the difference booking
    };
    static Stand Lies(const QString& o)
    {
        Stand s;
        const QString aktuell = o + "/local/1/aktuell/";
        const QString archiv = o + "/local/1/ablage/2024/";
        QStringList imArchiv = QDir(archiv).entryList(QDir::Files, QDir::Name);
        s.zeilen << "Archiv: " + imArchiv.join(' ');
        const QString tag = "LOKAL";
        s.zeilen << "POS_"
                 << Dump(archiv + "POS_1_" + tag + ".dbf", { "BELEGNR", "ART", "ISBN", "MENGE", "VK" });
        s.zeilen << "GELDEA_"
                 << Dump(archiv + "GELDEA_1_" + tag + ".dbf", { "BELEGNR", "ART", "KENNZ", "BETRAG" });
        s.zeilen << "BESTAND_ alt"
                 << Dump(archiv + "BESTAND_1_" + tag + ".dbf", { "ABBAR", "SBBAR", "SBSCHECK", "SBKREDIT" });
        s.zeilen << "DSFV_AB"
                 << Dump(o + "/local/1/ablage/DSFV_AB/DSFV_AB.DBF",
                        { "KASSNR", "ABSCHLNR", "FNAME", "STDATUM", "STZEIT", "BELVON", "BELBIS" });
        // (The end of the day is the time of the difference booking, which an interruption
        // before it moves to the next opening.)
        // The new day: one set of day files, with the counted cash as its opening cash.
        const QStringList pos = QDir(aktuell).entryList({ "POS_*.dbf" }, QDir::Files);
        s.zeilen << QStringLiteral("aktuell: %1 POS_, %2 Dateien")
                        .arg(pos.size())
                        .arg(QDir(aktuell).entryList({ "*_*.*" }, QDir::Files).size());
        if (pos.size() == 1) {
            const QString bestand = QString(pos.first()).replace("POS_", "BESTAND_");
            s.zeilen << "BESTAND_ neu"
                     << Dump(aktuell + bestand,
                            { "ABBAR", "ABSCHECK", "ABKREDIT", "SBBAR", "SBSCHECK", "SBKREDIT" });
            s.zeilen << "POS_ neu" << Dump(aktuell + pos.first(), { "BELEGNR" });
        }
        xb::Table kv;
        kv.setDatabaseName(o + "/local/");
        kv.setTableName("KVARDAT.DBF");
        kv.open();
        kv.first();
        s.zeilen
            << QStringLiteral("KVARDAT %1 %2").arg(kv.asNumber("BELEGNR")).arg(kv.asNumber("INPROGRESS"));
        kv.close();
        s.zeilen << QStringLiteral("Laeufe %1 %2")
                        .arg(QFile::exists(LaufDateiPfad(o + "/local/")))
                        .arg(closing::AbschlussLaufVorhanden(o + "/local/"));
        xb::Table prot;
        prot.setDatabaseName(archiv);
        prot.setTableName("PROT_1_" + tag + ".dbf");
        if (QFile::exists(archiv + prot.tableName())) {
            prot.open();
            for (prot.first(); !prot.isEmpty() && !prot.eof(); prot.next())
                if (prot.asNumber("BELEGNR") == 3) {
                    s.differenzTx = prot.asString("TSETRID").trimmed();
                    s.zeilen << "Differenz " + prot.memoText("STATUS").trimmed();
                }
            prot.close();
        }
        return s;
    }

    // Closings the service accepted, and finishes of a transaction it received.
    int Abschluesse() const
    {
        int n = 0;
        for (const QJsonObject& a : fake->anfragen())
            n += a.value("method").toString() == "PUT"
                && a.value("path").toString().contains("cash_point_closings/");
        return n;
    }
    int Beendet(const QString& tx) const
    {
        int n = 0;
        for (const QJsonObject& a : fake->anfragen())
            n += a.value("method").toString() == "PUT" && a.value("path").toString().endsWith("/tx/" + tx)
                && a.value("body").toString().contains("FINISHED");
        return n;
    }
};

TEST_P(TagesabschlussAbsturz, EveryStepOfTheClosingIsFinishedOnceAtTheNextOpening)
{
    // The day closed without interruption.
    const QString ref = Installation("referenz");
    fake->leereAnfragen();
    ASSERT_EQ(Kind("tag", ref, -1), QProcess::NormalExit);
    ASSERT_EQ(Lesen(ref + "/boxen_tag.txt"), "");
    const Stand soll = Lies(ref);
    EXPECT_EQ(Abschluesse(), 1);
    EXPECT_EQ(Beendet(soll.differenzTx), 1);
    const QString s = soll.zeilen.join('\n');
    // Receipt 1 the sale, 2 the payout, 3 the difference of -1,97 (book cash 0 + 29,97 - 10,00
    // card - 0,03 change - 3,00 payout = 16,97 against 15,00 counted).
    EXPECT_TRUE(s.contains("3|Differenz|Bar|-1,97")) << s.toStdString();
    EXPECT_TRUE(s.contains("2|Barausgabe|Bar|-3")) << s.toStdString();
    EXPECT_TRUE(s.contains("BESTAND_ neu\n15|0|10|0|0|0")) << s.toStdString();
    EXPECT_TRUE(s.contains("aktuell: 1 POS_")) << s.toStdString();
    EXPECT_TRUE(s.contains("Differenz FINISHED")) << s.toStdString();
    EXPECT_TRUE(s.contains("DSFV_AB\n1|1|LOKAL_|05.03.2024|10:15|1|3\n")) << s.toStdString();
    EXPECT_TRUE(s.contains("KVARDAT 4 0")) << s.toStdString();
    EXPECT_TRUE(s.contains("Laeufe 0 0")) << s.toStdString();

    const QStringList punkte = Lesen(ref + "/punkte.txt").split('\n', Qt::SkipEmptyParts);
    ASSERT_GT(punkte.size(), 20);
    // (A wrong point ends the sweep: the figures then count the points up to it.)
    int versucht = 0;
    for (int i = 0; i < punkte.size(); ++i) {
        SCOPED_TRACE(punkte[i].toStdString());
        ++versucht;
        const QString o = Installation(QStringLiteral("lauf%1").arg(i));
        fake->leereAnfragen();
        EXPECT_EQ(Kind("tag", o, i), QProcess::CrashExit);
        EXPECT_EQ(Kind("oeffnen", o, -1), QProcess::NormalExit);
        const Stand ist = Lies(o);
        EXPECT_EQ(T(ist.zeilen), T(soll.zeilen));
        EXPECT_EQ(Abschluesse(), 1);
        EXPECT_EQ(Beendet(ist.differenzTx), 1);
        EXPECT_FALSE(Lesen(o + "/boxen_oeffnen.txt").contains("ACHTUNG"))
            << Lesen(o + "/boxen_oeffnen.txt").toStdString();
        if (HasFailure()) {
            ADD_FAILURE() << Lesen(o + "/boxen_oeffnen.txt").toStdString();
            break;
        }
    }
    vdtest::PunkteBericht("Tagesabschluss-Schritte", GetParam(), versucht, HasFailure() ? 1 : 0);
}

// Every file change of the closing a point (each write, truncation, flush, rename, removal and
// folder flush through the engine's seam, the difference's posting and the new day's tables
// included): the till of the day ends right before it, killed or with the power cut, and the
// till opened again finishes the closing once. The points run in several children at once,
// each group at a fake service of its own. Parameter: the power cut.
class TagesabschlussSchreibpunkte : public TagesabschlussAbsturz {
protected:
    std::vector<std::unique_ptr<fakecloud::FakeCloudProcess>> fakes;

    void SetUp() override
    {
        TagesabschlussAbsturz::SetUp();
        QString fehler;
        for (int w = 0; w < vdtest::PunkteArbeiter(); ++w) {
            fakes.push_back(
                std::make_unique<fakecloud::FakeCloudProcess>(dir.file(QStringLiteral("cloud%1").arg(w))));
            ASSERT_TRUE(fakes.back()->starte(&fehler)) << fehler.toStdString();
            fakes.back()->setzAbschlussZustaende({ "PENDING", "COMPLETED" });
        }
    }
    QString InstallationBei(const QString& name, fakecloud::FakeCloudProcess& f)
    {
        const QString o = dir.file(name);
        vdtest::KopiereAlles(vorlage, o);
        EXPECT_TRUE(vdtest::EinstellungenSchreiben(o, f));
        return o;
    }
    QProcess::ExitStatus KindSchreibend(const QString& rolle, const QString& ordner, int punkt)
    {
        const bool tag = rolle == QLatin1String("tag");
        return vdtest::KindLaufen("TagesabschlussAbsturzKind",
            { { kRolle, rolle }, { kOrdner, ordner }, { kPunkt, QString::number(punkt) },
                { kStrom, GetParam() && tag ? "1" : "0" }, { kSchreiben, tag ? "1" : "0" } },
            QStringLiteral("%1 %2").arg(rolle).arg(punkt), ordner + "/boxen_" + rolle + ".txt");
    }
    static int AbschluesseBei(const fakecloud::FakeCloudProcess& f)
    {
        int n = 0;
        for (const QJsonObject& a : f.anfragen())
            n += a.value("method").toString() == "PUT"
                && a.value("path").toString().contains("cash_point_closings/");
        return n;
    }
    static int BeendetBei(const fakecloud::FakeCloudProcess& f, const QString& tx)
    {
        int n = 0;
        for (const QJsonObject& a : f.anfragen())
            n += a.value("method").toString() == "PUT" && a.value("path").toString().endsWith("/tx/" + tx)
                && a.value("body").toString().contains("FINISHED");
        return n;
    }
};

TEST_P(TagesabschlussSchreibpunkte, EveryFileChangeOfTheClosingIsFinishedOnceAtTheNextOpening)
{
    const QString ref = InstallationBei("referenz", *fakes[0]);
    fakes[0]->leereAnfragen();
    ASSERT_EQ(KindSchreibend("tag", ref, -1), QProcess::NormalExit);
    ASSERT_EQ(Lesen(ref + "/boxen_tag.txt"), "");
    const Stand soll = Lies(ref);
    ASSERT_EQ(AbschluesseBei(*fakes[0]), 1);
    const QStringList punkte = Lesen(ref + "/punkte.txt").split('\n', Qt::SkipEmptyParts);
    ASSERT_GT(punkte.size(), 20);
    ASSERT_TRUE(punkte.last().endsWith("|fertig"));
    // Until the closing's progress record is in place (renamed, and under the power cut its
    // folder flushed) the closing has not begun: the till opened again holds the day as before.
    int grenze = -1;
    for (int i = 0; i < punkte.size(); ++i)
        if (punkte[i].contains(QStringLiteral("umbenennen abschluss.lauf.neu"))) {
            grenze = i;
            if (GetParam())
                while (grenze < punkte.size() && !punkte[grenze].contains("|ordner sichern"))
                    ++grenze;
            break;
        }
    // The day as it is before the closing: ended at the first point, and at the first write of
    // the progress record. (The dialog stores the book cash it computed, a figure derived from the
    // money records, in the day's balances record before the closing begins.)
    int ersteSatz = 0;
    while (ersteSatz < grenze && !punkte[ersteSatz].contains(QStringLiteral("abschluss.lauf")))
        ++ersteSatz;
    std::vector<Stand> vorher;
    for (const int p : { 0, ersteSatz }) {
        const QString v = InstallationBei(QStringLiteral("vorher%1").arg(p), *fakes[0]);
        fakes[0]->leereAnfragen();
        ASSERT_EQ(KindSchreibend("tag", v, p), QProcess::CrashExit);
        ASSERT_EQ(KindSchreibend("oeffnen", v, -1), QProcess::NormalExit);
        vorher.push_back(Lies(v));
        ASSERT_EQ(AbschluesseBei(*fakes[0]), 0);
    }
    QMutex m;
    QStringList falsch;
    vdtest::PunkteParallel(int(punkte.size()), int(fakes.size()), [&](int i, int w) {
        fakecloud::FakeCloudProcess& f = *fakes[std::size_t(w)];
        QString o;
        {
            QMutexLocker l(&m);
            o = InstallationBei(QStringLiteral("lauf%1").arg(i), f);
        }
        f.leereAnfragen();
        const QProcess::ExitStatus ende = KindSchreibend("tag", o, i);
        const QProcess::ExitStatus offen = KindSchreibend("oeffnen", o, -1);
        QMutexLocker l(&m);
        const Stand ist = Lies(o);
        const QString boxen = Lesen(o + "/boxen_oeffnen.txt");
        const bool wieVorher = i <= grenze && AbschluesseBei(f) == 0
            && (ist.zeilen == vorher[0].zeilen || ist.zeilen == vorher[1].zeilen);
        const bool gut = ende == QProcess::CrashExit && offen == QProcess::NormalExit
            && ((ist.zeilen == soll.zeilen && AbschluesseBei(f) == 1 && BeendetBei(f, ist.differenzTx) == 1)
                || wieVorher)
            && !boxen.contains("ACHTUNG") && !boxen.contains("Fehler beim");
        if (!gut) {
            falsch << punkte[i];
            ADD_FAILURE() << punkte[i].toStdString() << "\n"
                          << T(ist.zeilen) << "\nsoll:\n"
                          << T(soll.zeilen)
                          << (i <= grenze
                                     ? "\nvorher:\n" + T(vorher[0].zeilen) + "\noder:\n" + T(vorher[1].zeilen)
                                     : std::string())
                          << "\nAbschlüsse " << AbschluesseBei(f) << ", Differenz beendet "
                          << BeendetBei(f, ist.differenzTx) << "\nBoxen: " << boxen.toStdString();
        } else {
            QDir(o).removeRecursively();
        }
    });
    vdtest::PunkteBericht("Tagesabschluss", GetParam(), int(punkte.size()), int(falsch.size()));
    for (const QString& x : falsch)
        std::printf("  falsch: %s\n", qPrintable(x));
}

INSTANTIATE_TEST_SUITE_P(Art, TagesabschlussSchreibpunkte, ::testing::Values(false, true),
    [](const auto& info) { return std::string(info.param ? "Stromausfall" : "Abbruch"); });

// Two tills on one network folder: till 1 sells, pays out and closes its day while till 2
// sells receipt after receipt. Till 1's closing takes only its own day; till 2's day is
// untouched and every receipt of it is in its journal.
class TagesabschlussZweiKassen : public ::testing::Test {
protected:
    vdtest::TempDir dir;
    std::unique_ptr<fakecloud::FakeCloudProcess> fake;
    QString o;

    void SetUp() override
    {
        fake = std::make_unique<fakecloud::FakeCloudProcess>(dir.file("cloud"));
        QString fehler;
        ASSERT_TRUE(fake->starte(&fehler)) << fehler.toStdString();
        fake->setzAbschlussZustaende({ "PENDING", "COMPLETED" });
        o = dir.file("installation");
        ASSERT_TRUE(demo::SchreibeDemo(o, true, &fehler)) << fehler.toStdString();
        ASSERT_TRUE(vdtest::EinstellungenSchreiben(o, *fake, "[features]\nnetwork=true\n"));
        vdsys::ScopedConfig cfg(vdsys::Config::load(o + "/vendaro.ini"));
        for (int n = 1; n <= 2; ++n)
            vdtest::NetzKasseAnlegen(
                o, n, QStringLiteral("5d1c6a3e-8f2b-4c7a-9e10-3b6f2d8a4c%1").arg(n, 2, 10, QLatin1Char('0')));
    }
    std::unique_ptr<QProcess> Starte(const QString& rolle, int kasse)
    {
        return vdtest::KindStarten("TagesabschlussAbsturzKind",
            { { kRolle, rolle }, { kOrdner, o }, { kPunkt, "-1" },
                { kLokal, QStringLiteral("local%1").arg(kasse) }, { kKasse, QString::number(kasse) } },
            true);
    }
    static int Saetze(const QString& ordner, const QString& maske)
    {
        const QStringList l = QDir(ordner).entryList({ maske }, QDir::Files);
        if (l.size() != 1)
            return -int(l.size());
        xb::Table t;
        t.setDatabaseName(ordner);
        t.setTableName(l.first());
        t.open();
        int n = 0;
        for (t.first(); !t.isEmpty() && !t.eof(); t.next())
            ++n;
        t.close();
        return n;
    }
};

TEST_F(TagesabschlussZweiKassen, AClosingTakesOnlyItsOwnDayWhileAnotherTillSells)
{
    const std::unique_ptr<QProcess> p2 = Starte("verkauf", 2);
    QProcess& zwei = *p2;
    ASSERT_TRUE(zwei.waitForStarted(10000));
    // Till 2 has sold its first receipt before till 1 begins.
    QByteArray aus2;
    while (!aus2.contains("BON 1\n") && zwei.waitForReadyRead(60000))
        aus2 += zwei.readAllStandardOutput();
    ASSERT_TRUE(aus2.contains("BON 1\n")) << aus2.toStdString() << zwei.readAllStandardError().toStdString();
    const std::unique_ptr<QProcess> p1 = Starte("tag", 1);
    QProcess& eins = *p1;
    ASSERT_TRUE(eins.waitForStarted(10000));
    ASSERT_TRUE(eins.waitForFinished(120000));
    const QByteArray aus1 = eins.readAllStandardOutput() + eins.readAllStandardError();
    EXPECT_EQ(eins.exitCode(), 0) << aus1.toStdString();
    QFile(o + "/stop").open(QIODevice::WriteOnly);
    ASSERT_TRUE(zwei.waitForFinished(120000));
    aus2 += zwei.readAllStandardOutput();
    EXPECT_EQ(zwei.exitCode(), 0) << aus2.toStdString() << zwei.readAllStandardError().toStdString();
    const int bons = int(aus2.count("BON "));
    EXPECT_GE(bons, 2);
    std::printf("Kasse 2: %d Belege\n", bons);

    EXPECT_EQ(Lesen(o + "/boxen_tag.txt"), "");
    EXPECT_EQ(Lesen(o + "/boxen_verkauf2.txt"), "");
    // Till 1's day is in its archive, a new day open; nothing of till 2 moved.
    const QStringList archiv = QDir(o + "/netz/1/ablage/2024/").entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(archiv.filter("_1_").size(), 8) << archiv.join(' ').toStdString();
    EXPECT_TRUE(archiv.filter("_2_").isEmpty()) << archiv.join(' ').toStdString();
    EXPECT_EQ(Saetze(o + "/netz/1/aktuell/", "POS_*.dbf"), 0);
    EXPECT_EQ(Saetze(o + "/netz/1/ablage/2024/", "POS_1_*.dbf"), 3);
    // Till 2's day holds every receipt it sold.
    EXPECT_EQ(Saetze(o + "/netz/2/aktuell/", "POS_2_*.dbf"), bons);
    EXPECT_EQ(Saetze(o + "/netz/2/aktuell/", "GELDEA_2_*.dbf"), bons);
    EXPECT_FALSE(QDir(o + "/netz/2/ablage/2024").exists());
    int abschluesse = 0;
    for (const QJsonObject& a : fake->anfragen())
        abschluesse += a.value("method").toString() == "PUT"
            && a.value("path").toString().contains("cash_point_closings/");
    EXPECT_EQ(abschluesse, 1);
}

INSTANTIATE_TEST_SUITE_P(Art, TagesabschlussAbsturz, ::testing::Values(false, true),
    [](const auto& info) { return std::string(info.param ? "Stromausfall" : "Abbruch"); });

} // namespace
