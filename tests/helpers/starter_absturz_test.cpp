// tellboot's preparation (the program files from the network folder, Ordavia's tables, the
// structure update of the till's own tables) ended at each of its write points, once by
// SIGKILL and once as a power cut (every write not yet synced dropped), then tellboot run
// again: the tables, their backups in "alt" and the local folder end as after a run without
// interruption, and the second run shows no box.
//
// The installation has all four of the till's own tables in an older structure (KVARDAT,
// KVARIABLE and the enciphered KVAR2 in the local folder, DSFV_AB with its memo file in the
// closings folder) and newer program files in the network folder. The parent learns the
// points from a run without interruption and runs the points in child processes, several at
// a time (kind_prozess.h); it prints the points tried and those that ended otherwise.
#include "StartUnit.h"
#include "support/absturz_lauf.h"

#include "core/kb_struktur.h"
#include "core/lib2.h"
#include "demo_installation.h"
#include "system/config.h"
#include "system/message_service.h"
#include "system/program.h"
#include "xbase/table.h"

#include <QDir>
#include <QFile>

namespace {

using vdtest::Anhaengen;
using vdtest::Lesen;

const char* kOrdner = "VD_TBABS_ORDNER";
const char* kPunkt = "VD_TBABS_PUNKT"; // the write point to end at; -1: none
const char* kStrom = "VD_TBABS_STROM"; // "1": a power cut at the point
const QString kKasse = QStringLiteral("1");

// ---------------------------------------------------------------- the child

class TellbootAbsturzKind : public ::testing::Test {
public:
    void TestBody() override
    {
        const QString o = qEnvironmentVariable(kOrdner);
        vdtest::AbsturzUmgebung umgebung(
            o, qEnvironmentVariableIntValue(kPunkt), qEnvironmentVariable(kStrom) == "1");
        vdsys::ScopedConfig cfg { vdsys::Config() };
        vdsys::ScriptedMessageService boxen;
        vdsys::ScopedMessageService boxenAktiv(boxen);
        boxen.setFailureHandler([](const QString&) {});
        vdsys::RecordingLauncher starts;
        vdsys::ScopedLauncher startsAktiv(starts);
        vdsys::resetProgramEnd();
        {
            starter::Ttellbootunit t({ o + "/local", o + "/netz", o + "/ordavia", kKasse }, o + "/prog");
            umgebung.Los();
            t.DateiStruUp();
            umgebung.Ende();
        }
        for (const vdsys::ShownBox& b : boxen.shown())
            Anhaengen(o + "/boxen.txt", b.caption + ": " + b.text);
    }
};

const bool kKindAngemeldet
    = vdtest::KindAnmelden<TellbootAbsturzKind>(kOrdner, "TellbootAbsturzKind", __FILE__, __LINE__);

// ---------------------------------------------------------------- the installation

xb::FieldList Ohne(xb::FieldList f, const QStringList& namen)
{
    std::erase_if(f, [&](const xb::FieldDef& d) { return namen.contains(d.name); });
    return f;
}

// Writes pfad anew with the fields felder (and tags), every record of the old table carried
// over field by field by name; fuelle adds records.
void Veralte(const QString& pfad, const xb::FieldList& felder, const std::vector<xb::TagDef>& tags,
    const QString& passwort, const std::function<void(xb::Table&)>& fuelle = {})
{
    std::vector<std::vector<std::pair<QString, QByteArray>>> memos;
    std::vector<std::vector<std::pair<QString, xb::Value>>> saetze;
    if (QFile::exists(pfad)) {
        xb::Table alt;
        alt.setDatabaseName(QFileInfo(pfad).path());
        alt.setTableName(QFileInfo(pfad).fileName());
        alt.setPassword(passwort);
        alt.open();
        for (alt.first(); !alt.isEmpty() && !alt.eof(); alt.next()) {
            saetze.emplace_back();
            memos.emplace_back();
            for (const auto& d : alt.fields()) {
                if (d.isMemo())
                    memos.back().emplace_back(d.name, alt.blob(d.name));
                else
                    saetze.back().emplace_back(d.name, alt.value(d.name));
            }
        }
        alt.close();
        xb::dropTable(pfad);
    }
    xb::Table::createTable(pfad, felder, tags, passwort);
    xb::Table t;
    t.setDatabaseName(QFileInfo(pfad).path());
    t.setTableName(QFileInfo(pfad).fileName());
    t.setTagDefs(tags);
    t.setPassword(passwort);
    t.open();
    for (std::size_t i = 0; i < saetze.size(); ++i) {
        t.append();
        for (const auto& [name, wert] : saetze[i])
            if (t.hasField(name))
                t.setValue(name, wert);
        for (const auto& [name, wert] : memos[i])
            if (t.hasField(name))
                t.setBlob(name, wert);
        t.post();
    }
    if (fuelle)
        fuelle(t);
    t.close();
}

void Schreibe(const QString& pfad, const QByteArray& inhalt, const QDateTime& zeit)
{
    QDir().mkpath(QFileInfo(pfad).path());
    QFile f(pfad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(inhalt);
    ASSERT_TRUE(f.setFileTime(zeit, QFileDevice::FileModificationTime));
}

QString Vorlage(const QString& w)
{
    vdsys::ScopedConfig cfg { vdsys::Config() };
    QString fehler;
    EXPECT_TRUE(demo::SchreibeDemo(w, true, &fehler)) << fehler.toStdString();
    const QString lokal = w + "/local";
    Veralte(lokal + "/KVARDAT.DBF", Ohne(core::KvardatFelder(), { "GRABTEXT", "ZARABTEXT" }), {}, {});
    Veralte(
        lokal + "/KVARIABLE.DBF", Ohne(core::KvariableFelder(), { "GESPERRT" }), core::KvariableTags(), {});
    Veralte(lokal + "/KVAR2.DBF", Ohne(core::Kvar2Felder(), { "V2STZEIT" }), {}, core::TabellenPasswort(),
        [](xb::Table& t) {
            if (t.recordCount() > 0)
                return;
            t.append();
            t.setString("CLIENT", "c-1");
            t.setString("APISECRET", "geheim-4711");
            t.setNumber("ABSCHLNR", 17);
            t.post();
        });
    const QString abschluss = lokal + "/" + kKasse + "/ablage/DSFV_AB";
    QDir().mkpath(abschluss);
    Veralte(abschluss + "/DSFV_AB.DBF", Ohne(core::DsfvAbFelder(), { "DSFINID" }), core::DsfvAbTags(), {},
        [](xb::Table& t) {
            for (int i = 1; i <= 3; ++i) {
                t.append();
                t.setString("KASSNR", "1");
                t.setNumber("ABSCHLNR", i);
                t.setDate("DATUM", QDate(2024, 3, i));
                t.setString("ZEIT", "18:00:00");
                t.setBlob("FPFAD", QStringLiteral("ablage/2024/%1/").arg(i).toUtf8());
                t.setString("FNAME", QStringLiteral("Abschluss_%1.json").arg(i));
                t.post();
            }
        });
    // Newer program files in the network folder.
    const QDateTime neu(QDate(2026, 12, 1), QTime(8, 0));
    Schreibe(w + "/netz/tellarix", QByteArray(70000, 'x'), neu);
    Schreibe(w + "/netz/tellboot", QByteArray(30000, 'y'), neu);
    QDir().mkpath(w + "/prog");
    return w;
}

// ---------------------------------------------------------------- the state compared

QStringList Tabelle(const QString& pfad, const QString& passwort, const std::vector<xb::TagDef>& tags)
{
    if (!QFile::exists(pfad))
        return { "fehlt " + pfad };
    QStringList l;
    try {
        xb::Table t;
        t.setDatabaseName(QFileInfo(pfad).path());
        t.setTableName(QFileInfo(pfad).fileName());
        t.setPassword(passwort);
        t.open();
        QStringList felder;
        for (const auto& d : t.fields())
            felder << QStringLiteral("%1 %2 %3").arg(d.name, QChar::fromLatin1(d.type)).arg(d.width);
        l << felder.join(", ");
        for (const auto& tag : tags)
            l << "Tag " + tag.name + (t.hasTag(tag.name) ? " da" : " fehlt");
        for (t.first(); !t.isEmpty() && !t.eof(); t.next()) {
            QStringList werte;
            for (const auto& d : t.fields())
                werte << (d.isMemo() ? QString::fromUtf8(t.blob(d.name)) : t.asString(d.name).trimmed());
            l << werte.join('|');
        }
        t.close();
    } catch (const std::exception& e) {
        l << "nicht lesbar " + pfad + ": " + QString::fromLocal8Bit(e.what());
    }
    return l;
}

// The till's own tables are compared by their records (a new enciphered table differs in its
// bytes from run to run); every other file by name and content.
bool EigeneTabelle(const QFileInfo& fi)
{
    static const QStringList eigene { "KVARDAT", "KVARIABLE", "KVAR2", "DSFV_AB" };
    return eigene.contains(fi.completeBaseName().toUpper());
}

QStringList Ordner(const QString& pfad)
{
    QStringList l;
    QDirIterator it(
        pfad, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        if (p.endsWith("/punkte.txt") || p.endsWith("/boxen.txt"))
            continue;
        const QFileInfo fi(p);
        QString z = p.mid(pfad.size());
        if (fi.isFile() && !EigeneTabelle(fi)) {
            QFile f(p);
            f.open(QIODevice::ReadOnly);
            z += " " + QString::number(qHash(f.readAll()));
        }
        l << z;
    }
    l.sort();
    return l;
}

QStringList Stand(const QString& o)
{
    const QString lokal = o + "/local";
    const QString pw = core::TabellenPasswort();
    QStringList s;
    for (const QString& wo : { lokal, lokal + "/alt" }) {
        s << "== " + wo.mid(o.size());
        s << Tabelle(wo + "/KVARDAT.DBF", {}, {});
        s << Tabelle(wo + "/KVARIABLE.DBF", {}, core::KvariableTags());
        s << Tabelle(wo + "/KVAR2.DBF", pw, {});
    }
    s << "== DSFV_AB";
    s << Tabelle(lokal + "/" + kKasse + "/ablage/DSFV_AB/DSFV_AB.DBF", {}, core::DsfvAbTags());
    s << Tabelle(lokal + "/alt/DSFV_AB.DBF", {}, core::DsfvAbTags());
    s << "== Dateien" << Ordner(o);
    return s;
}

// ---------------------------------------------------------------- the sweep

class TellbootAbsturz : public ::testing::TestWithParam<bool> { };

TEST_P(TellbootAbsturz, EndsAsWithoutInterruptionAtEveryWritePoint)
{
    vdtest::TempDir dir;
    const QString vorlage = Vorlage(dir.file("vorlage"));
    vdtest::AbsturzSweep sweep(
        "TellbootAbsturzKind", kOrdner, kPunkt, kStrom, GetParam(), dir.path(), vorlage, Stand);
    sweep.Laufen();
    const QString soll = sweep.Soll().join('\n');
    // The reference converted every table, kept every record and backed the old ones up.
    EXPECT_TRUE(soll.contains("GRABTEXT")) << soll.toStdString();
    EXPECT_TRUE(soll.contains("ablage/2024/3/")) << soll.toStdString();
    EXPECT_TRUE(soll.contains("|test-api-key|")) << soll.toStdString();
    EXPECT_FALSE(soll.contains("fehlt")) << soll.toStdString();
    EXPECT_FALSE(soll.contains("nicht lesbar")) << soll.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Art, TellbootAbsturz, ::testing::Values(false, true),
    [](const auto& info) { return std::string(info.param ? "Stromausfall" : "Abbruch"); });

} // namespace
