// The branch closing and the accounting transfer as processes of their own, on one head office's
// folders:
//  - the branch closing (tellarix in the mode "FILAB", started as the program starts it) killed
//    with SIGKILL at each of its write points and run again: every branch day is posted exactly
//    once (turnover, stock, stock journal, cash-book bookings with their balance and numbers),
//    and at every point a day whose files are gone from the branch folder is posted whole;
//  - the branch closing posting a mandant's days while one or two tills sell the same article
//    from that mandant's Ordavia tables: the stock is exact;
//  - two and three tills transferring their days into one cash book at once: every booking is
//    in it once, its running balance and receipt numbers follow its order.
//
// A child is this test program again, started with the role variable set (kind_prozess.h).
#include "filialtage.h"
#include "support/buchung_fixture.h"
#include "support/installation.h"
#include "support/kassen_kind.h"
#include "support/kassen_tasten.h"
#include "support/kind_prozess.h"

#include "closing/abschluss/abschluss_verdrahtung.h"
#include "closing/fibu/fibu_uebergabe.h"
#include "closing/filab/kb_filab.h"
#include "core/kb_struktur.h"
#include "fake_cloud_process.h"
#include "system/config.h"
#include "till/bildschirm/kb_kas.h"
#include "till/kas_umfeld.h"
#include "xbase/file_io.h"

#include <QApplication>
#include <QListWidget>
#include <QMutex>
#include <QProcess>
#include <QThread>

#include <cstdio>
#include <map>

namespace {

using vdtest::Anhaengen;
using vdtest::Lesen;

const char* kRolle = "VD_FILABP_ROLLE"; // "filab", "kasse" or "fibu"
const char* kOrdner = "VD_FILABP_ORDNER"; // the installation
const char* kWurzel = "VD_FILABP_WURZEL"; // parameter 3 of the branch closing
const char* kPunkt = "VD_FILABP_PUNKT"; // the write point to die at; -1: none
const char* kWarten = "VD_FILABP_WARTEN"; // "1": begin when the parent writes to stdin
const char* kNummer = "VD_FILABP_NR"; // the till number
// "1": the points are the run's file changes through the engine's seam (every write,
// truncation, flush, rename, removal and folder flush), not its test hook and counted writes.
const char* kSchreiben = "VD_FILABP_SCHREIBEN";
const char* kStrom = "VD_FILABP_STROM"; // "1": with kSchreiben, a power cut at the point

std::string T(const QStringList& l)
{
    return l.join('\n').toStdString();
}

std::unique_ptr<xb::Table> Offen(const QString& ordner, const QString& datei, const QString& tag = {})
{
    auto t = std::make_unique<xb::Table>();
    t->setDatabaseName(ordner);
    t->setTableName(datei);
    if (!tag.isEmpty()) {
        t->setTagDefs({ xb::TagDef { tag, QStringLiteral("DTOS(DAT)"), {}, false } });
        t->setIndexName(tag);
    }
    t->open();
    if (!tag.isEmpty())
        t->setTag(tag);
    return t;
}

QString Zahl(double v, int stellen = 2)
{
    return QString::number(v, 'f', stellen);
}

// The changes the branch closing's counted writes are, each handed to the hook after it is made
// (schreib_punkte.h): every write, truncation, rename and removal through the engine's seam. A
// hook may wait a little after each (a network folder is slower than a local disk, and the
// processes contend the longer).
constexpr unsigned kGezaehlteAenderungen
    = vdtest::kSchreiben | vdtest::kKuerzen | vdtest::kUmbenennen | vdtest::kEntfernen;

// ---------------------------------------------------------------- the children

class FilAbProzessKind : public ::testing::Test {
public:
    void TestBody() override;
};

const bool kKindAngemeldet
    = vdtest::KindAnmelden<FilAbProzessKind>(kRolle, "FilAbProzessKind", __FILE__, __LINE__);

// The branch closing as tellarix runs it in the mode "FILAB" on the installation: the start-up,
// the window, "Alle Filialen abschliessen", the end. Its log and boxes go to filab.txt.
void FilAb(const QString& o, bool warten)
{
    const int punkt = qEnvironmentVariableIsEmpty(kPunkt) ? -1 : qEnvironmentVariableIntValue(kPunkt);
    const bool schreibend = qEnvironmentVariable(kSchreiben) == QLatin1String("1");
    vdsys::ScopedConfig cfg(vdsys::Config::load(o + "/vendaro.ini"));
    vdsys::ScriptedMessageService boxen;
    vdsys::ScopedMessageService boxenAktiv(boxen);
    boxen.setFailureHandler([](const QString&) {});
    vdsys::resetProgramEnd();
    std::unique_ptr<xb::io::PowerLossFileSystem> strom
        = vdtest::StromausfallAufsetzen(schreibend && qEnvironmentVariable(kStrom) == QLatin1String("1"));
    std::unique_ptr<vdtest::SchreibPunkte> punkte;
    if (schreibend) {
        punkte = std::make_unique<vdtest::SchreibPunkte>(vdtest::kDateiAenderungen);
        punkte->Einsetzen();
    }
    vdtest::SchreibPunkte fs(kGezaehlteAenderungen, &xb::io::posixFileSystem());
    vdtest::AbsturzPunkt absturz(o + "/punkte.txt", punkt, strom.get());
    int nummer = 0;
    bool laeuft = false; // the points of the run, not of the start-up
    fs.nachher = [&, bremse = warten ? 2 : 0](const vdtest::Schreibvorgang& v) {
        if (bremse > 0)
            QThread::msleep(bremse);
        if (laeuft)
            absturz.Aufruf(nummer++, "schreiben " + v.label);
    };
    if (!schreibend)
        fs.Einsetzen();
    {
        vdtest::Installation inst(o, "local");
        inst.Hauptfenster(
            { inst.lokal, inst.netz, qEnvironmentVariable(kWurzel), "FILAB", "", "", "", o + "/filialen/" });
        closing::VerdrahteAbschluss(*inst.hau);
        // The branch closing in the program's world, with the crash hook at its points.
        closing::FestesAbschlussUmfeld welt(till::ProgrammUmfeld(), inst.hau->Parameter());
        if (!schreibend)
            welt.haken = [&](const QString& p) { absturz.Aufruf(nummer++, p); };
        inst.hau->schritte.filialAbschluss = [&welt] { closing::FilAbZeigen(welt); };
        boxen.handleDialog([&](QDialog& d) {
            auto* w = qobject_cast<closing::TFilAb*>(&d);
            if (!w)
                return int(QDialog::Rejected);
            if (warten) {
                Anhaengen(o + "/filab.txt", "bereit");
                char los = 0;
                if (std::fread(&los, 1, 1, stdin) != 1)
                    return int(QDialog::Rejected);
            }
            laeuft = true;
            if (punkte)
                punkte->vorher = vdtest::AmPunkt(absturz);
            w->Button1Click();
            if (punkte) {
                punkte->vorher = {};
                absturz.Aufruf(absturz.Aufrufe(), QStringLiteral("fertig"));
            }
            laeuft = false;
            for (int i = 0; i < w->lbInfo->count(); ++i)
                Anhaengen(o + "/filab.txt", "Log " + w->lbInfo->item(i)->text());
            return int(QDialog::Accepted);
        });
        inst.hau->Starten();
        for (const vdsys::ShownBox& b : boxen.shown())
            if (b.kind != vdsys::BoxKind::Dialog)
                Anhaengen(o + "/filab.txt", "Box " + b.caption + ": " + b.text);
        inst.Beenden();
    }
    punkte.reset();
    xb::io::setFileSystem(nullptr);
    strom.reset();
}

// A till of the installation selling article 10001 (one piece a receipt, in cash), 20
// receipts, once the parent writes to its standard input. What it posts goes to kasse<n>.txt.
void Kasse(const QString& o, const QString& nr)
{
    const QString protokoll = o + "/kasse" + nr + ".txt";
    // The machine's clock: a till waiting for another's lock really waits.
    vdtest::KassenKind p(o, "local" + nr, nr, std::nullopt);
    vdtest::KasProtokoll zahlProtokoll;
    zahlProtokoll.datei = protokoll;
    auto z = std::make_unique<vdtest::ZahlungDouble>(zahlProtokoll);
    z->buchen = true;
    z->mwst = vdtest::ZahlungDouble::Mwst::NachZeilen;
    z->fehlerAbfangen = true;
    till::kasDienste().zahlung = std::move(z);
    vdtest::KasProtokoll druckProtokoll;
    till::kasDienste().druck = std::make_unique<vdtest::DruckDouble>(druckProtokoll);
    till::Tfokbkas* k = p.Oeffnen();
    for (const vdsys::ShownBox& b : p.boxen.shown())
        Anhaengen(protokoll, "Box " + b.caption + ": " + b.text);
    ASSERT_NE(k, nullptr);
    Anhaengen(protokoll, "bereit");
    till::KassBuchung::SetzTestHaken([](int, const QString&) { QThread::msleep(2); });
    char los = 0;
    ASSERT_EQ(std::fread(&los, 1, 1, stdin), 1u);
    for (int i = 0; i < 20; ++i) {
        if (!k->EditMenge->isEnabled()) {
            Anhaengen(protokoll, "Eingabe gesperrt");
            break;
        }
        k->EditMenge->setFocus();
        vdtest::KassenZeile(*k, "1", "10001");
        k->btTotalClick();
    }
    till::KassBuchung::SetzTestHaken({});
    const int vorher = 0;
    for (int i = vorher; i < int(p.boxen.shown().size()); ++i)
        Anhaengen(protokoll, "Box " + p.boxen.shown()[i].caption + ": " + p.boxen.shown()[i].text);
}

// The day of till nr (a sale and a payout a round, dated nr - 1 days back, so that the tills'
// bookings interleave in the cash book's date order) transferred into the cash book of the
// accounting folder o, round after round, once the parent writes to standard input.
constexpr int kRunden = 12;
void Fibu(const QString& o, const QString& nr)
{
    const int n = nr.toInt();
    buchtest::BuchungsUmgebung u(true);
    // A network folder is slower than a local disk: the tills' transfers overlap the longer.
    vdtest::SchreibPunkte fs(kGezaehlteAenderungen, &xb::io::posixFileSystem());
    fs.nachher = [](const vdtest::Schreibvorgang&) { QThread::msleep(1); };
    fs.Einsetzen();
    vdsys::SystemClock echt;
    vdsys::ScopedClock uhr(echt);
    {
        xb::Table& t = u.dm->tabVardat;
        t.first();
        t.edit();
        t.setString("FIBUPFAD", o + "/fibu/");
        t.setNumber("KASKONTO", 1000);
        t.setString("FILIALE", "F" + nr);
        t.post();
    }
    // The payout accounts: none (the payouts are booked without counter account).
    xb::Table::createTable(u.inst.netz + core::kFkontenDatei, core::FkontenFelder(), core::FkontenTags());
    closing::FibuUmfeld f { till::ProgrammUmfeld(), {}, {}, {} };
    const QDate datum = QDate::currentDate().addDays(1 - n);
    Anhaengen(o + "/fibu" + nr + ".txt", "bereit");
    char los = 0;
    ASSERT_EQ(std::fread(&los, 1, 1, stdin), 1u);
    for (int r = 1; r <= kRunden; ++r) {
        xb::Table& p = u.dm->tabTag;
        p.append();
        p.setNumber("BELEGNR", r);
        p.setString("ART", "Bon");
        p.setString("GRU", "HW");
        p.setString("ISBN", "HW");
        p.setNumber("MENGE", 1);
        p.setNumber("VK", n * 100 + r);
        p.setString("MWST", "2");
        p.setDate("DAT", datum);
        p.post();
        xb::Table& g = u.dm->tabGeld;
        g.append();
        g.setNumber("BELEGNR", r);
        g.setString("ART", "Barausgabe");
        g.setString("KENNZ", "Bar");
        g.setNumber("BETRAG", -(n + r / 100.0));
        g.setString("GRUND", "Porto");
        g.setString("WKZ", "EUR");
        g.setDate("DAT", datum);
        g.post();
        EXPECT_TRUE(closing::UebergabeKassenbuch(f, false)) << "Runde " << r;
    }
    EXPECT_FALSE(QFile::exists(closing::FibuLaufPfad(u.hau->VAR_LOKALPFAD)));
    for (const vdsys::ShownBox& b : u.boxen.shown())
        Anhaengen(o + "/fibu" + nr + ".txt", "Box " + b.caption + ": " + b.text);
}

void FilAbProzessKind::TestBody()
{
    const QString rolle = qEnvironmentVariable(kRolle);
    const QString o = qEnvironmentVariable(kOrdner);
    if (rolle == QLatin1String("filab"))
        FilAb(o, qEnvironmentVariable(kWarten) == QLatin1String("1"));
    else if (rolle == QLatin1String("kasse"))
        Kasse(o, qEnvironmentVariable(kNummer));
    else if (rolle == QLatin1String("fibu"))
        Fibu(o, qEnvironmentVariable(kNummer));
}

// ---------------------------------------------------------------- the head office

// The demo installation with its accounting folder and its branches Nord and Sued
// (demo::SchreibeFibuDemo, demo::SchreibeFilialDemo), in network mode with the order link and
// stock, the mandant table in vendaro.ini.
struct Zentrale {
    QString o;
    explicit Zentrale(const QString& ordner)
        : o(ordner)
    {
    }
    // Writes it below o; weitere: further settings sections; mandanten: the [filab] rows (none:
    // Nord and Sued in their own Ordavia folders below ordavia/).
    static void Anlegen(const QString& o, const QString& weitere = {}, const QString& mandanten = {})
    {
        QString fehler;
        ASSERT_TRUE(demo::SchreibeDemo(o, true, &fehler)) << fehler.toStdString();
        ASSERT_TRUE(demo::SchreibeFibuDemo(o, false, &fehler)) << fehler.toStdString();
        ASSERT_TRUE(demo::SchreibeFilialDemo(o, &fehler)) << fehler.toStdString();
        QFile ini(o + "/vendaro.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write((weitere + "[features]\nnetwork=true\norder_link=true\nstock=true\n[filab]\n"
            + (mandanten.isEmpty() ? QStringLiteral("mandant1=Nord, nord, kassenbuch/nord, 1600\n"
                                                    "mandant2=Sued, sued, kassenbuch/sued, 1610\n")
                                   : mandanten))
                      .toUtf8());
    }
    // A copy of an installation at another place: its till's accounting folder (an absolute
    // path in its settings) pointed at its own, as scripts/demo does on every run.
    static void Kopieren(const QString& von, const QString& nach)
    {
        vdtest::KopiereAlles(von, nach);
        auto kv = Offen(nach + "/local/", "KVARDAT.DBF");
        kv->first();
        kv->edit();
        kv->setString("FIBUPFAD", QDir(nach).absolutePath() + "/fibu/daten/");
        kv->post();
    }
    QString Ordavia(const QString& m) const { return o + "/ordavia/" + m + "/daten/"; }
    QString Filialen() const { return o + "/filialen/"; }
    QStringList Tage() const
    {
        return QDir(Filialen()).entryList({ "POS_*.dbf", "POS_*.DBF" }, QDir::Files, QDir::Name);
    }
};

// What the branch closing leaves: per mandant its turnover, stock, stock journal and cash book.
QStringList Stand(const Zentrale& z, const QDate& nurTag = {}, const QString& nurMandant = {})
{
    QStringList out;
    for (const char* m : { "nord", "sued" }) {
        if (!nurMandant.isEmpty() && nurMandant != QLatin1String(m))
            continue;
        const QString a = z.Ordavia(m);
        QStringList ums;
        {
            auto t = Offen(a, "UMSATZ.DBF");
            for (t->first(); !t->isEmpty() && !t->eof(); t->next())
                if (!nurTag.isValid() || t->asDate("DATUM") == nurTag)
                    ums << QString(m) + " UMSATZ " + t->asString("ANR").trimmed() + "|"
                            + Zahl(t->asNumber("MENGE"), 3) + "|" + Zahl(t->asNumber("BVK")) + "|"
                            + t->asDate("DATUM").toString(Qt::ISODate);
        }
        ums.sort();
        out << ums;
        if (!nurTag.isValid()) {
            auto t = Offen(a, "ARTIKEL.DBF");
            for (t->first(); !t->isEmpty() && !t->eof(); t->next())
                if (t->asString("ARNR").trimmed().startsWith("1000"))
                    out << QString(m) + " IST " + t->asString("ARNR").trimmed() + "|"
                            + Zahl(t->asNumber("IST"), 3);
            QStringList lb;
            auto l = Offen(a, "LAGBUCH.DBF");
            for (l->first(); !l->isEmpty() && !l->eof(); l->next())
                lb << QString(m) + " LAGBUCH " + l->asString("ARNR").trimmed() + "|"
                        + Zahl(l->asNumber("MENGE"), 3);
            lb.sort();
            out << lb;
        }
        const QString kbOrdner = z.o + "/fibu/kassenbuch/" + m + "/";
        const int jahr = QDate::currentDate().year();
        auto kb = Offen(kbOrdner, QStringLiteral("kb%1.dbf").arg(jahr), QStringLiteral("kb%1").arg(jahr));
        for (kb->first(); !kb->isEmpty() && !kb->eof(); kb->next())
            if (!nurTag.isValid() || kb->asDate("dat") == nurTag)
                out << QString(m) + " KB "
                        + QStringList { Zahl(kb->asNumber("soll"), 0), Zahl(kb->asNumber("haben"), 0),
                              kb->asString("text").trimmed(), Zahl(kb->asNumber("betrag")),
                              kb->asDate("dat").toString(Qt::ISODate),
                              nurTag.isValid() ? QString() : Zahl(kb->asNumber("best")),
                              nurTag.isValid() ? QString() : kb->asString("beleg").trimmed() }
                              .join('|');
    }
    return out;
}

// ---------------------------------------------------------------- killed and run again

TEST(FilAbAbsturz, EveryBranchDayIsPostedOnceAndItsFilesGoOnlyAfterItsPosting)
{
    vdtest::TempDir dir { vdtest::PunkteBasis() };
    const QString basis = dir.file("basis");
    Zentrale::Anlegen(basis);
    Zentrale vorlage(basis);
    const QStringList tage = vorlage.Tage();
    ASSERT_EQ(tage.size(), 3);
    const vdtest::KindVariablen rolle { { kRolle, "filab" } };

    // The run without interruption, which also lists the points.
    const QString ref = dir.file("ref");
    Zentrale::Kopieren(basis, ref);
    Zentrale r(ref);
    {
        vdtest::KindVariablen v = rolle;
        v.push_back({ kOrdner, ref });
        v.push_back({ kWurzel, ref + "/ordavia/" });
        v.push_back({ kPunkt, "-1" });
        ASSERT_EQ(vdtest::KindLaufen("FilAbProzessKind", v, "der Lauf ohne Abbruch", ref + "/filab.txt"),
            QProcess::NormalExit);
    }
    ASSERT_TRUE(Lesen(ref + "/filab.txt").contains("Alle Filialdaten wurde verarbeitet"))
        << Lesen(ref + "/filab.txt").toStdString();
    EXPECT_EQ(T(r.Tage()), "");
    const QStringList erwartet = Stand(r);
    // Each day of a mandant carries a date of its own: what a day posts, by its date.
    struct Tag {
        QString pos, mandant;
        QDate datum;
    };
    std::vector<Tag> tagListe;
    for (const QString& t : tage) {
        const auto teile = closing::ZerlegeFilialDatei(t);
        ASSERT_TRUE(teile.has_value());
        tagListe.push_back({ t, teile->mandant.toLower(), teile->datum });
    }
    const QStringList punkte = Lesen(ref + "/punkte.txt").split('\n', Qt::SkipEmptyParts);
    std::printf("%d Punkte\n", int(punkte.size()));
    ASSERT_GT(punkte.size(), 20);

    // Every named point (each removal of the first day, the other days' first removal), and of
    // the plain writes enough to meet each step of the run.
    std::vector<int> auswahl;
    int schreiben = 0;
    for (const QString& p : punkte)
        schreiben += p.section('|', 1).startsWith("schreiben ") ? 1 : 0;
    const int schritt = std::max(1, schreiben / 15);
    int w = 0;
    QString letzterTag;
    for (int i = 0; i < punkte.size(); ++i) {
        const QString name = punkte[i].section('|', 1);
        if (name.startsWith("schreiben ")) {
            if (w++ % schritt == 0)
                auswahl.push_back(i);
            continue;
        }
        const QString tag = name.section(':', 0, 0);
        const bool entfernt = name.contains(": entfernt ");
        if (!entfernt || tag == tage.first().toUpper() || tag != letzterTag)
            auswahl.push_back(i);
        if (entfernt)
            letzterTag = tag;
    }
    std::printf("%d davon geprüft\n", int(auswahl.size()));

    // (A wrong point ends the sweep: the figures then count the points up to it.)
    int versucht = 0;
    for (int i : auswahl) {
        SCOPED_TRACE(punkte[i].toStdString());
        ++versucht;
        const QString run = dir.file(QStringLiteral("lauf%1").arg(i));
        Zentrale::Kopieren(basis, run);
        Zentrale z(run);
        vdtest::KindVariablen v = rolle;
        v.push_back({ kOrdner, run });
        v.push_back({ kWurzel, run + "/ordavia/" });
        v.push_back({ kPunkt, QString::number(i) });
        EXPECT_EQ(vdtest::KindLaufen("FilAbProzessKind", v, "der abgebrochene Lauf", run + "/filab.txt"),
            QProcess::CrashExit);
        // A day whose files are (partly) gone is posted whole already.
        for (const Tag& t : tagListe) {
            const QString rest = QFileInfo(t.pos).completeBaseName().mid(4);
            const QStringList da = QDir(z.Filialen()).entryList({ "*" + rest + ".*" }, QDir::Files);
            const bool ganz = da.filter(QRegularExpression("\\.(dbf|DBF)$")).size() == 4;
            if (!ganz) {
                const QStringList jetzt = Stand(z, t.datum, t.mandant);
                EXPECT_EQ(T(jetzt), T(Stand(r, t.datum, t.mandant))) << t.pos.toStdString() << ": " << T(da);
            }
        }
        v.back() = { kPunkt, "-1" };
        ASSERT_EQ(vdtest::KindLaufen("FilAbProzessKind", v, "der Lauf danach", run + "/filab.txt"),
            QProcess::NormalExit);
        EXPECT_EQ(T(Stand(z)), T(erwartet));
        EXPECT_EQ(T(QDir(z.Filialen()).entryList(QDir::Files)), "");
        EXPECT_TRUE(Lesen(run + "/filab.txt")
                        .endsWith("Box Kassenabschluss - Filialen: Alle Filialdaten wurde verarbeitet\n"))
            << Lesen(run + "/filab.txt").toStdString();
        if (HasFailure())
            break;
        QDir(run).removeRecursively();
    }
    vdtest::PunkteBericht("Filialabschluss-Schritte", false, versucht, HasFailure() ? 1 : 0);
}

// Every file change of the branch closing a point (each write, truncation, flush, rename,
// removal and folder flush through the engine's seam): the run ends right before it, killed or
// with the power cut, and the next run finishes it: every day posted once, the branch folder
// empty, and the till's own cash account in KVARDAT as it was. The points run in several
// children at once. Parameter: the power cut.
class FilAbSchreibpunkte : public ::testing::TestWithParam<bool> { };

TEST_P(FilAbSchreibpunkte, EveryFileChangeOfTheRunIsFinishedOnceByTheNextRun)
{
    vdtest::TempDir dir { vdtest::PunkteBasis() };
    const QString basis = dir.file("basis");
    Zentrale::Anlegen(basis);
    const auto kaskonto = [](const QString& o) {
        auto t = Offen(o + "/local/", "KVARDAT.DBF");
        t->first();
        return t->asNumber("KASKONTO");
    };
    const double konto = kaskonto(basis);
    const auto variablen = [&](const QString& o, int punkt, bool schreibend) {
        return vdtest::KindVariablen { { kRolle, "filab" }, { kOrdner, o }, { kWurzel, o + "/ordavia/" },
            { kPunkt, QString::number(punkt) }, { kSchreiben, schreibend ? "1" : "0" },
            { kStrom, schreibend && GetParam() ? "1" : "0" } };
    };
    const QString ref = dir.file("ref");
    Zentrale::Kopieren(basis, ref);
    Zentrale r(ref);
    ASSERT_EQ(vdtest::KindLaufen(
                  "FilAbProzessKind", variablen(ref, -1, true), "der Lauf ohne Abbruch", ref + "/filab.txt"),
        QProcess::NormalExit);
    ASSERT_TRUE(Lesen(ref + "/filab.txt").contains("Alle Filialdaten wurde verarbeitet"));
    const QStringList erwartet = Stand(r);
    EXPECT_EQ(kaskonto(ref), konto);
    const QStringList punkte = Lesen(ref + "/punkte.txt").split('\n', Qt::SkipEmptyParts);
    ASSERT_GT(punkte.size(), 20);
    ASSERT_TRUE(punkte.last().endsWith("|fertig"));
    QMutex m;
    QStringList falsch;
    // ctest runs this program alone: a child a processor.
    vdtest::PunkteParallel(
        int(punkte.size()), vdtest::PunkteArbeiter(QThread::idealThreadCount()), [&](int i, int) {
            const QString run = dir.file(QStringLiteral("lauf%1").arg(i));
            {
                QMutexLocker l(&m);
                Zentrale::Kopieren(basis, run);
            }
            const QProcess::ExitStatus ende = vdtest::KindLaufen(
                "FilAbProzessKind", variablen(run, i, true), "der abgebrochene Lauf", run + "/filab.txt");
            const QProcess::ExitStatus danach = vdtest::KindLaufen(
                "FilAbProzessKind", variablen(run, -1, false), "der Lauf danach", run + "/filab.txt");
            QMutexLocker l(&m);
            Zentrale z(run);
            const QStringList ist = Stand(z);
            const QStringList rest = QDir(z.Filialen()).entryList(QDir::Files);
            const double k = kaskonto(run);
            const QString log = Lesen(run + "/filab.txt");
            const bool gut = ende == QProcess::CrashExit && danach == QProcess::NormalExit && ist == erwartet
                && rest.isEmpty() && k == konto
                && log.endsWith("Box Kassenabschluss - Filialen: Alle Filialdaten wurde verarbeitet\n");
            if (!gut) {
                falsch << punkte[i];
                ADD_FAILURE() << punkte[i].toStdString() << "\n"
                              << T(ist) << "\nsoll:\n"
                              << T(erwartet) << "\nRest: " << T(rest) << "\nKASKONTO " << k << "\n"
                              << log.toStdString();
            } else {
                QDir(run).removeRecursively();
            }
        });
    vdtest::PunkteBericht("Filialabschluss", GetParam(), int(punkte.size()), int(falsch.size()));
    for (const QString& x : falsch)
        std::printf("  falsch: %s\n", qPrintable(x));
}

INSTANTIATE_TEST_SUITE_P(Art, FilAbSchreibpunkte, ::testing::Values(false, true),
    [](const auto& info) { return std::string(info.param ? "Stromausfall" : "Abbruch"); });

// ---------------------------------------------------------------- beside selling tills

class FilAbNebenKassen : public ::testing::TestWithParam<int> { };

TEST_P(FilAbNebenKassen, TheStockOfAnArticleSoldAtTheTillsAndInTheBranchDaysIsExact)
{
    const int kassen = GetParam() - 1; // beside the branch closing
    vdtest::TempDir dir;
    fakecloud::FakeCloudProcess fake(dir.file("cloud"));
    QString fehler;
    ASSERT_TRUE(fake.starte(&fehler)) << fehler.toStdString();
    const QString o = dir.file("installation");
    // The mandant Nord is this installation's Ordavia database itself, where its tills sell;
    // the branch closing's own database (parameter 3 "daten/") is a copy.
    Zentrale::Anlegen(
        o, fake.tseEinstellungen(o + "/klog"), "mandant1=Nord, ordavia, kassenbuch/nord, 1600\n");
    Zentrale z(o);
    vdtest::KopiereAlles(o + "/ordavia/daten", o + "/daten");
    {
        vdsys::ScopedConfig cfg(vdsys::Config::load(o + "/vendaro.ini"));
        for (int n = 1; n <= kassen; ++n) {
            vdtest::NetzKasseAnlegen(
                o, n, QStringLiteral("5d1c6a3e-8f2b-4c7a-9e10-3b6f2d8a4c%1").arg(n, 2, 10, QLatin1Char('0')));
            auto kv = Offen(o + QStringLiteral("/local%1/").arg(n), "KVARDAT.DBF");
            kv->first();
            kv->edit();
            kv->setString("KASSNR", QString::number(n));
            kv->post();
        }
    }
    // Three days of Nord selling 10001 (15 pieces each) in place of the demo's days.
    for (const QString& d : QDir(z.Filialen()).entryList(QDir::Files))
        QFile::remove(z.Filialen() + d);
    {
        core::TdmKasse dm;
        core::Laufzeitzustand hau;
        hau.VAR_NETZPFAD = dir.file("filialnetz") + "/";
        for (const char* stempel : { "_080000", "_120000", "_160000" }) {
            demo::FilialTag t { "Nord", QDate::currentDate().toString("yyyyMMdd") + stempel, {} };
            for (int i = 0; i < 15; ++i)
                t.zeilen.push_back({ "10001", 1, 1.49 });
            ASSERT_TRUE(demo::SchreibeFilialTag(dm, hau, z.Filialen(), t, &fehler)) << fehler.toStdString();
        }
    }
    auto ist = [&] {
        auto a = Offen(o + "/ordavia/daten/", "ARTIKEL.DBF");
        for (a->first(); !a->eof(); a->next())
            if (a->asString("ARNR").trimmed() == "10001")
                return a->asNumber("IST");
        return -1.0;
    };
    const double vorher = ist();

    std::vector<std::unique_ptr<QProcess>> prozesse;
    prozesse.push_back(vdtest::KindStarten(
        "FilAbProzessKind", { { kRolle, "filab" }, { kOrdner, o }, { kWurzel, o + "/" }, { kWarten, "1" } }));
    for (int n = 1; n <= kassen; ++n)
        prozesse.push_back(vdtest::KindStarten(
            "FilAbProzessKind", { { kRolle, "kasse" }, { kOrdner, o }, { kNummer, QString::number(n) } }));
    auto bereit = [&](const QString& datei, QProcess& p) {
        for (int i = 0; i < 600 && !Lesen(datei).contains("bereit"); ++i)
            p.waitForReadyRead(100);
        return Lesen(datei).contains("bereit");
    };
    ASSERT_TRUE(bereit(o + "/filab.txt", *prozesse[0])) << prozesse[0]->readAll().toStdString();
    for (int n = 1; n <= kassen; ++n)
        ASSERT_TRUE(bereit(o + QStringLiteral("/kasse%1.txt").arg(n), *prozesse[std::size_t(n)]))
            << prozesse[std::size_t(n)]->readAll().toStdString();
    for (auto& p : prozesse)
        p->write("g");
    for (auto& p : prozesse) {
        EXPECT_TRUE(p->waitForFinished(180000));
        const QByteArray ausgabe = p->readAll();
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0) << ausgabe.toStdString();
    }

    // The branch closing posted every day; every till posted every receipt, without a box.
    const QStringList filab = Lesen(o + "/filab.txt").split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(filab.filter("Kassenbucheinträge gebucht").size(), 3) << T(filab);
    EXPECT_EQ(filab.filter("Box ").join('\n').toStdString(),
        "Box Kassenabschluss - Filialen: Alle Filialdaten wurde verarbeitet");
    EXPECT_EQ(T(z.Tage()), "");
    for (int n = 1; n <= kassen; ++n) {
        QStringList zeilen;
        for (const QString& l :
            Lesen(o + QStringLiteral("/kasse%1.txt").arg(n)).split('\n', Qt::SkipEmptyParts))
            if (!l.startsWith("Bezahlen "))
                zeilen << l;
        QStringList soll { "bereit" };
        for (int b = 1; b <= 20; ++b)
            soll << QStringLiteral("Beleg %1").arg(b);
        EXPECT_EQ(T(zeilen), T(soll)) << "Kasse " << n;
    }
    EXPECT_DOUBLE_EQ(ist(), vorher - 20 * kassen - 45);
    // The branch days' turnover, each line once.
    int umsatz = 0;
    {
        auto u = Offen(o + "/ordavia/daten/", "UMSATZ.DBF");
        for (u->first(); !u->isEmpty() && !u->eof(); u->next())
            umsatz += u->asString("ANR").trimmed() == "10001" && u->asNumber("BVK") == 1.49 ? 1 : 0;
    }
    EXPECT_EQ(umsatz, 45);
}

INSTANTIATE_TEST_SUITE_P(Prozesse, FilAbNebenKassen, ::testing::Values(2, 3),
    [](const auto& info) { return std::to_string(info.param) + "Prozesse"; });

// ---------------------------------------------------------------- one cash book, several tills

class FibuNebeneinander : public ::testing::TestWithParam<int> { };

TEST_P(FibuNebeneinander, EveryBookingIsInTheCashBookOnceWithItsBalanceAndNumber)
{
    const int kassen = GetParam();
    vdtest::TempDir dir;
    const QString o = dir.path();
    const QString fibu = o + "/fibu/";
    const int jahr = QDate::currentDate().year();
    QDir().mkpath(fibu);
    // The accounting product's cash book: cash account 1000, numbered receipts from 41 on, an
    // opening balance of 100.
    xb::Table::createTable(fibu + QStringLiteral("kb%1.dbf").arg(jahr),
        { xb::field("soll", 'N', 10), xb::field("haben", 'N', 10), xb::field("opnummer", 'C', 10),
            xb::field("text", 'C', 30), xb::field("betrag", 'N', 12, 2), xb::field("dat", 'D', 8),
            xb::field("mwkz", 'C', 2), xb::field("best", 'N', 12, 2), xb::field("beleg", 'C', 10),
            xb::field("vbetrag", 'N', 12, 2), xb::field("mwbetrag", 'N', 12, 2) },
        {});
    xb::Table::createTable(
        fibu + "vardat.dbf", { xb::field("kasse", 'N', 10), xb::field("kassbeleg", 'C', 1) }, {});
    {
        auto v = Offen(fibu, "vardat.dbf");
        v->append();
        v->setNumber("kasse", 1000);
        v->setString("kassbeleg", "J");
        v->post();
    }
    xb::Table::createTable(fibu + "variable.dbf",
        { xb::field("TYPE", 'N', 4), xb::field("KZC", 'C', 20), xb::field("WERT1", 'N', 12, 2),
            xb::field("WERT4", 'C', 10) },
        {});
    {
        auto v = Offen(fibu, "variable.dbf");
        v->append();
        v->setNumber("TYPE", 1);
        v->setString("KZC", QString::number(jahr));
        v->setNumber("WERT1", 100);
        v->setString("WERT4", "40");
        v->post();
    }

    std::vector<std::unique_ptr<QProcess>> prozesse;
    for (int n = 1; n <= kassen; ++n)
        prozesse.push_back(vdtest::KindStarten(
            "FilAbProzessKind", { { kRolle, "fibu" }, { kOrdner, o }, { kNummer, QString::number(n) } }));
    for (int n = 1; n <= kassen; ++n) {
        QProcess& p = *prozesse[std::size_t(n - 1)];
        const QString datei = o + QStringLiteral("/fibu%1.txt").arg(n);
        for (int i = 0; i < 600 && !Lesen(datei).contains("bereit"); ++i)
            p.waitForReadyRead(100);
        ASSERT_TRUE(Lesen(datei).contains("bereit")) << p.readAll().toStdString();
    }
    for (auto& p : prozesse)
        p->write("g");
    for (auto& p : prozesse) {
        EXPECT_TRUE(p->waitForFinished(180000));
        const QByteArray ausgabe = p->readAll();
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0) << ausgabe.toStdString();
    }
    for (int n = 1; n <= kassen; ++n)
        EXPECT_EQ(Lesen(o + QStringLiteral("/fibu%1.txt").arg(n)).toStdString(), "bereit\n");

    // Every booking once: the sale (credit revenue, debit cash) and the payout of each round.
    std::map<QString, int> gesehen;
    auto kb = Offen(fibu, QStringLiteral("kb%1.dbf").arg(jahr), QStringLiteral("kb%1").arg(jahr));
    double bestand = 100;
    long long beleg = 40;
    int saetze = 0;
    for (kb->first(); !kb->isEmpty() && !kb->eof(); kb->next()) {
        ++saetze;
        const QString satz = QStringList { Zahl(kb->asNumber("soll"), 0), Zahl(kb->asNumber("haben"), 0),
            Zahl(kb->asNumber("betrag")), kb->asDate("dat").toString(Qt::ISODate) }
                                 .join('|');
        ++gesehen[satz];
        if (kb->asNumber("soll") == 1000)
            bestand += kb->asNumber("betrag");
        else if (kb->asNumber("haben") == 1000)
            bestand -= kb->asNumber("betrag");
        EXPECT_EQ(Zahl(kb->asNumber("best")), Zahl(bestand)) << satz.toStdString();
        EXPECT_EQ(kb->asString("beleg").trimmed(), QString::number(++beleg)) << satz.toStdString();
    }
    std::map<QString, int> soll;
    for (int n = 1; n <= kassen; ++n) {
        const QString dat = QDate::currentDate().addDays(1 - n).toString(Qt::ISODate);
        for (int r = 1; r <= kRunden; ++r) {
            ++soll[QStringList { "1000", "0", Zahl(n * 100 + r), dat }.join('|')];
            ++soll[QStringList { "0", "1000", Zahl(n + r / 100.0), dat }.join('|')];
        }
    }
    auto text = [](const std::map<QString, int>& m) {
        QStringList l;
        for (const auto& [k, v] : m)
            l << k + " x" + QString::number(v);
        return T(l);
    };
    EXPECT_EQ(text(gesehen), text(soll));
    EXPECT_EQ(saetze, kassen * kRunden * 2);
}

INSTANTIATE_TEST_SUITE_P(Kassen, FibuNebeneinander, ::testing::Values(2, 3),
    [](const auto& info) { return std::to_string(info.param) + "Kassen"; });

} // namespace
