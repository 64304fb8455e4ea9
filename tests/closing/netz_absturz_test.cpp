// The start-up's two network runs ended at every change they make to a file, once killed
// (SIGKILL) and once as a power cut (every write not yet on the disk lost), then the
// program's next start, compared with the run that was never interrupted:
//   - the central till gathering the days of two tills (parameter 4 "ZENTRAL"), its own day
//     not yet created;
//   - a till's offline journal carried into its network journal (Lokal2Netz), with stock and
//     turnover into Ordavia, its network day not yet created.
// A change is every write, truncation, sync, rename, removal, folder sync and folder creation
// that the run makes through the file seam (the runs make no file change past it).
//
// A child is this test program again (kind_prozess.h): it runs the program's start-up on an
// installation and, with a point given, ends itself right before that change. Points run in
// several children at once.
#include "support/kind_prozess.h"
#include "support/netz_fixture.h"
#include "support/schreib_punkte.h"

#include "till/kas_register.h"

#include <QCoreApplication>
#include <QDialog>
#include <QProcess>
#include <QRegularExpression>

#include <cstdio>
#include <deque>

namespace {

using namespace netztest;
using vdtest::Anhaengen;
using vdtest::Lesen;

const char* kRolle = "VD_NETZAB_ROLLE"; // "zentrale" or "lokal2netz"
const char* kOrdner = "VD_NETZAB_ORDNER";
const char* kPunkt = "VD_NETZAB_PUNKT"; // the change to end before; -1: none, the changes listed
const char* kStrom
    = "VD_NETZAB_STROM"; // "1": a power cut at the point (the run on the power-loss file system)

// ---------------------------------------------------------------- the child

class NetzAbsturzKind : public ::testing::Test {
public:
    void TestBody() override;
};

const bool kKindAngemeldet
    = vdtest::KindAnmelden<NetzAbsturzKind>(kRolle, "NetzAbsturzKind", __FILE__, __LINE__);

void NetzAbsturzKind::TestBody()
{
    const QString rolle = qEnvironmentVariable(kRolle);
    const QString o = qEnvironmentVariable(kOrdner);
    const int punkt = qEnvironmentVariableIsEmpty(kPunkt) ? -1 : qEnvironmentVariableIntValue(kPunkt);
    // The power-loss file system also when nothing is cut, so that the run lists the very
    // changes it makes when a cut is due.
    const bool strom = qEnvironmentVariable(kStrom) == QLatin1String("1");
    vdsys::resetProgramEnd();
    vdsys::ScriptedMessageService boxen;
    boxen.setFailureHandler([](const QString&) {});
    vdsys::ScopedMessageService boxenAktiv(boxen);
    vdsys::ScopedConfig cfg(vdsys::Config::load(o + "/vendaro.ini"));
    // Every run at the same moment: the day files it creates carry the same names.
    vdsys::ManualClock uhr(kJetzt);
    vdsys::ScopedClock uhrAktiv(uhr);

    std::unique_ptr<xb::io::PowerLossFileSystem> stromFs;
    if (strom)
        stromFs = std::make_unique<xb::io::PowerLossFileSystem>();
    vdtest::SchreibPunkte fs(vdtest::kJedeAenderung, stromFs ? stromFs.get() : &xb::io::posixFileSystem());
    vdtest::AbsturzPunkt absturz(o + "/punkte.txt", punkt, stromFs.get());
    bool laeuft = false; // the changes of the network run, not of the rest of the start-up
    fs.vorher = [&](const vdtest::Schreibvorgang& v) {
        if (laeuft)
            absturz.Aufruf(absturz.Aufrufe(), v.Name());
    };
    fs.Einsetzen();
    {
        vdtest::Installation inst { o };
        const QStringList parameter = rolle == QLatin1String("zentrale")
            ? QStringList { inst.lokal, inst.netz, inst.ordavia, "ZENTRAL", "2" }
            : inst.Parameter("1");
        inst.Hauptfenster(parameter);
        till::VerdrahteNetz(*inst.hau);
        inst.hau->schritte.anmelden = [] { return true; };
        inst.hau->schritte.menueAufbauen = [](const QString&) {};
        std::function<void()>& schritt = rolle == QLatin1String("zentrale")
            ? inst.hau->schritte.zentraleSammeln
            : inst.hau->schritte.lokal2Netz;
        const std::function<void()> lauf = schritt;
        schritt = [&] {
            laeuft = true;
            lauf();
            laeuft = false;
        };
        // Nothing else runs: a till's tables can always be taken.
        for (int i = 0; i < 3; ++i)
            boxen.handleDialog([&](QDialog& d) {
                Anhaengen(o + "/boxen.txt", "Dialog " + d.windowTitle());
                return int(QDialog::Accepted);
            });
        const bool ok = inst.hau->Starten();
        for (const vdsys::ShownBox& b : boxen.shown())
            if (b.kind != vdsys::BoxKind::Dialog)
                Anhaengen(o + "/boxen.txt", "Box " + b.caption + ": " + b.text);
        Anhaengen(o + "/boxen.txt", ok ? "fertig" : "abgebrochen");
        inst.Beenden();
    }
    xb::io::setFileSystem(nullptr);
}

// ---------------------------------------------------------------- what a run leaves

// Every record of a table (deleted ones marked), every field as text, memo texts included.
QStringList Saetze(const QString& pfad)
{
    QStringList l;
    try {
        auto t = std::make_unique<xb::Table>();
        t->setDatabaseName(QFileInfo(pfad).path());
        t->setTableName(QFileInfo(pfad).fileName());
        t->setShowDeleted(true);
        t->open();
        for (t->first(); !t->isEmpty() && !t->eof(); t->next()) {
            QStringList z;
            for (const xb::FieldDef& f : t->fields())
                z << (f.type == 'M' ? t->memoText(f.name) : t->asString(f.name));
            l << (t->isDeleted() ? QStringLiteral("* ") : QString()) + z.join(QLatin1Char('|'));
        }
    } catch (const std::exception& e) {
        l << QStringLiteral("nicht lesbar: %1").arg(QString::fromLocal8Bit(e.what()));
    }
    return l;
}

// Selected fields of every record.
QStringList Felder(const QString& pfad, const QStringList& felder)
{
    QStringList l;
    try {
        auto t = Offen(pfad);
        for (t->first(); !t->isEmpty() && !t->eof(); t->next()) {
            QStringList z;
            for (const QString& f : felder)
                z << t->asString(f);
            l << z.join(QLatin1Char('|'));
        }
    } catch (const std::exception& e) {
        l << QStringLiteral("nicht lesbar: %1").arg(QString::fromLocal8Bit(e.what()));
    }
    return l;
}

// The files below a folder (relative names, sorted), and the records of every table among them.
QStringList Ordner(const QString& wurzel, const QString& ordner, bool saetze = true)
{
    QStringList l;
    QDirIterator it(wurzel + ordner, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    QStringList dateien;
    while (it.hasNext()) {
        const QString d = it.next().mid(wurzel.size());
        // A mark's temporary file of a writer that died before it renamed it: each writer has
        // one of its own (named by its process), and no reader reads it.
        if (d.contains(QLatin1String("/vormerk/")) && d.endsWith(QLatin1String(".neu")))
            continue;
        dateien << d;
    }
    dateien.sort();
    for (const QString& d : dateien) {
        l << QStringLiteral("Datei ") + d;
        if (saetze && d.endsWith(QLatin1String(".dbf"), Qt::CaseInsensitive))
            for (const QString& s : Saetze(wurzel + d))
                l << QStringLiteral("  ") + s;
        else if (saetze && d.endsWith(QLatin1String(".txt")))
            l << QStringLiteral("  ") + Lesen(wurzel + d);
    }
    return l;
}

QStringList StandZentrale(const QString& o)
{
    return Ordner(o + "/", "netz");
}

QStringList StandLokal2Netz(const QString& o)
{
    QStringList l = Ordner(o + "/", "netz") + Ordner(o + "/", "local/1/aktuell");
    const QString d = o + "/ordavia/daten/";
    l << Ordner(o + "/", "ordavia/daten", false);
    l << Felder(d + "ARTIKEL.DBF", { "ARNR", "IST" });
    l << Felder(d + "LAGER.DBF", { "ARNR", "LORT", "IST" });
    l << Saetze(d + "UMSATZ.DBF");
    for (const QString& f : QDir(d).entryList({ "LAGBUCH*.DBF", "lagbuch*.dbf" }, QDir::Files))
        l << Saetze(d + f);
    if (QFile::exists(o + "/local/lokal2netz.lauf"))
        l << "lokal2netz.lauf: " + Lesen(o + "/local/lokal2netz.lauf");
    return l;
}

// ---------------------------------------------------------------- the parent

struct Lauf {
    int punkt = -1;
    QString ordner;
    int schritt = 0; // 0 the run ended at the point, 1 the next start, 2 done
    std::unique_ptr<QProcess> p;
    QString fehler; // what ended otherwise
};

class NetzAbsturz : public ::testing::TestWithParam<bool> {
protected:
    vdtest::TempDir dir;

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

    std::unique_ptr<QProcess> Kind(const QString& rolle, const QString& ordner, int punkt, bool strom)
    {
        return vdtest::KindStarten("NetzAbsturzKind",
            { { kRolle, rolle }, { kOrdner, ordner }, { kPunkt, QString::number(punkt) },
                { kStrom, strom ? "1" : "0" } });
    }

    // Runs the reference, then every point (in several children at once): the run ended at the
    // point, then the next start; stand gives what a run leaves, schonFertig whether the ended
    // run had done all of its work, boxenPruefen judges the boxes of the next start. Returns the
    // points that ended otherwise, each with what differed.
    QStringList Durchlaufen(const QString& rolle, const QString& vorlage,
        const std::function<QStringList(const QString&)>& stand,
        const std::function<bool(const QString& ordner)>& schonFertig,
        const std::function<QString(const QString& boxenDanach, bool fertigVorher)>& boxenPruefen,
        int* anzahl)
    {
        const bool strom = GetParam();
        const QString ref = dir.file(rolle + "-ref");
        Kopiere(vorlage, ref);
        {
            auto p = Kind(rolle, ref, -1, strom);
            EXPECT_TRUE(p->waitForFinished(120000));
            EXPECT_EQ(p->exitCode(), 0) << p->readAll().toStdString();
        }
        const QString refBoxen = Lesen(ref + "/boxen.txt");
        EXPECT_EQ(refBoxen, "fertig\n");
        const QStringList erwartet = stand(ref);
        const QStringList punkte = Lesen(ref + "/punkte.txt").split('\n', Qt::SkipEmptyParts);
        *anzahl = int(punkte.size());
        EXPECT_GT(punkte.size(), 20);

        // Points at once (VD_NETZAB_PARALLEL, 3 when not set).
        const int parallel = qEnvironmentVariableIsSet("VD_NETZAB_PARALLEL")
            ? std::max(1, qEnvironmentVariableIntValue("VD_NETZAB_PARALLEL"))
            : 3;
        std::deque<int> offen;
        for (int i = 0; i < punkte.size(); ++i)
            offen.push_back(i);
        std::vector<Lauf> laeufe;
        QStringList falsch;
        const auto beginne = [&](Lauf& l) {
            l.ordner = dir.file(QStringLiteral("%1-%2").arg(rolle).arg(l.punkt));
            Kopiere(vorlage, l.ordner);
            l.schritt = 0;
            l.p = Kind(rolle, l.ordner, l.punkt, strom);
        };
        for (int i = 0; i < parallel && !offen.empty(); ++i) {
            laeufe.emplace_back();
            laeufe.back().punkt = offen.front();
            offen.pop_front();
            beginne(laeufe.back());
        }
        while (!laeufe.empty()) {
            for (auto it = laeufe.begin(); it != laeufe.end();) {
                Lauf& l = *it;
                if (l.p->state() != QProcess::NotRunning && !l.p->waitForFinished(20)) {
                    ++it;
                    continue;
                }
                const QByteArray ausgabe = l.p->readAll();
                if (l.schritt == 0) {
                    if (l.p->exitStatus() != QProcess::CrashExit)
                        l.fehler = QStringLiteral("nicht am Punkt beendet: ")
                            + QString::fromLocal8Bit(ausgabe.right(2000));
                    // Had the run done all of its work? Then the next start is a start like any.
                    const bool fertig = schonFertig(l.ordner);
                    QFile::rename(l.ordner + "/boxen.txt", l.ordner + "/boxen-vorher.txt");
                    l.schritt = fertig ? 11 : 1;
                    l.p = Kind(rolle, l.ordner, -1, false);
                    ++it;
                    continue;
                }
                if (l.fehler.isEmpty() && (l.p->exitStatus() != QProcess::NormalExit || l.p->exitCode() != 0))
                    l.fehler = QStringLiteral("der nächste Start endete mit %1: %2")
                                   .arg(l.p->exitCode())
                                   .arg(QString::fromLocal8Bit(ausgabe.right(2000)));
                if (l.fehler.isEmpty())
                    l.fehler = boxenPruefen(Lesen(l.ordner + "/boxen.txt"), l.schritt == 11);
                if (l.fehler.isEmpty()) {
                    const QStringList jetzt = stand(l.ordner);
                    if (jetzt != erwartet) {
                        QStringList diff;
                        for (int k = 0; k < std::max(jetzt.size(), erwartet.size()) && diff.size() < 6; ++k)
                            if (jetzt.value(k) != erwartet.value(k))
                                diff << QStringLiteral("  erwartet: %1\n  jetzt:    %2")
                                            .arg(erwartet.value(k), jetzt.value(k));
                        l.fehler = QStringLiteral("anderer Stand:\n") + diff.join('\n');
                    }
                }
                if (!l.fehler.isEmpty())
                    falsch << QStringLiteral("%1 (%2): %3").arg(l.punkt).arg(punkte[l.punkt], l.fehler);
                else
                    QDir(l.ordner).removeRecursively();
                if (!offen.empty()) {
                    l.punkt = offen.front();
                    offen.pop_front();
                    l.fehler.clear();
                    beginne(l);
                    ++it;
                } else {
                    it = laeufe.erase(it);
                }
            }
        }
        std::printf("%s, %s: %d Punkte, %d anders\n", qPrintable(rolle), strom ? "Stromausfall" : "Abbruch",
            int(punkte.size()), int(falsch.size()));
        for (const QString& f : falsch.mid(0, 40))
            std::printf("  %s\n", qPrintable(f));
        std::fflush(stdout);
        return falsch;
    }
};

TEST_P(NetzAbsturz, TheCentralGatheringOfTwoTillsEndedAtAnyChangeIsFinishedByTheNextStart)
{
    const QString vorlage = Installation("zvorlage");
    Kopiere(vorlage + "/local/1/ablage/DSFV_AB", vorlage + "/netz/ZENTRAL/ablage/DSFV_AB");
    Journal(vorlage + "/netz/1/aktuell", "1_20240304_080001", "1",
        { { 1, "10001", 1, 1.5 }, { 2, "10002", 2, 2 } });
    Journal(vorlage + "/netz/2/aktuell", "2_20240304_080002", "2",
        { { 1, "10001", 2, 1.5 }, { 2, "10001", 1, 1.5 }, { 3, "10002", 1, 2 } });
    int anzahl = 0;
    const QString daten = QStringLiteral("Box Zentralkasse: Es sind noch Daten in der Zentralkasse! Sie "
                                         "müssen diese Daten erst abschließen um "
                                         "neue Daten in die Zentralkasse zu übernehmen!\n");
    const QStringList falsch = Durchlaufen(
        "zentrale", vorlage, StandZentrale,
        [](const QString& o) {
            const QString z = o + "/netz/ZENTRAL/aktuell";
            try {
                return !QFile::exists(z + "/sammeln.lauf") && Anzahl(Datei(z, "POS_ZENTRAL_*.dbf")) > 0;
            } catch (const std::exception&) {
                return false; // a table that cannot be read: not a finished gathering
            }
        },
        [&](const QString& boxen, bool fertigVorher) {
            // A start after a finished gathering finds the central day open, as every start
            // then does; a start that finishes the gathering says nothing.
            const QString soll = (fertigVorher ? daten : QString()) + "fertig\n";
            return boxen == soll ? QString() : QStringLiteral("Boxen: ") + boxen;
        },
        &anzahl);
    EXPECT_TRUE(falsch.isEmpty()) << falsch.size() << " von " << anzahl;
}

TEST_P(NetzAbsturz, AnOfflineJournalCarriedIntoTheNetworkEndedAtAnyChangeIsFinishedByTheNextStart)
{
    const QString vorlage = Installation("lvorlage");
    Kopiere(vorlage + "/local/1/ablage/DSFV_AB", vorlage + "/netz/1/ablage/DSFV_AB");
    Journal(vorlage + "/local/1/aktuell", "1_LOKAL", "1",
        { { 5, "10001", 2, 1.5 }, { 5, "10002", 1, 2 }, { 6, "10001", 1, 1.5 }, { 7, "10001", 3, 1.5 } });
    int anzahl = 0;
    const QStringList falsch = Durchlaufen(
        "lokal2netz", vorlage, StandLokal2Netz, [](const QString&) { return false; },
        [](const QString& boxen, bool) {
            return boxen == "fertig\n" ? QString() : QStringLiteral("Boxen: ") + boxen;
        },
        &anzahl);
    EXPECT_TRUE(falsch.isEmpty()) << falsch.size() << " von " << anzahl;
}

INSTANTIATE_TEST_SUITE_P(Ende, NetzAbsturz, ::testing::Values(false, true),
    [](const auto& info) { return info.param ? std::string("Stromausfall") : std::string("Abbruch"); });

} // namespace
