/*
 * Tests the file routines of the core library. DateiKopieren is checked for its copy, overwrite
 * and error-box rules over a temporary quelle/ziel folder pair, and for the write steps a copy
 * takes through the xbase file seam. TextAnhaengen is checked for appending and for passing errors
 * on, and FensterLaeuft for instance claims held through lock files. The report routines are
 * driven through a recording BerichtAusgabe. Each test routes message boxes to a
 * ScriptedMessageService: expected warnings are declared before the call, and the shown boxes are
 * checked afterwards.
 */
#include "routinen_helpers.h"

#include "core/kb_berichtausgabe.h"
#include "core/kb_dateien.h"
#include "core/kb_instanz.h"
#include "support/schreib_punkte.h"
#include "support/temp_dir.h"
#include "system/message_service.h"
#include "system/program.h"
#include "xbase/file_io.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using namespace core;

// Reads a whole file. A file that cannot be opened yields the marker "<missing>", which the copy
// cases use as the expected target content when no target may exist.
QByteArray lies(const QString& datei)
{
    QFile f(datei);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Writes inhalt to datei and replaces any earlier content. A failed open fails the test, but
// ASSERT_TRUE only returns from this helper, so the calling test goes on.
void schreibe(const QString& datei, const QByteArray& inhalt)
{
    QFile f(datei);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(inhalt);
}

// ---------------------------------------------------------------- DateiKopieren

enum class Ordner { Gegeben, Leer, ZielFehlt };

// One DateiKopieren case: which files exist before the call, the overwrite and message flags, how
// the folders are passed, and the expected result, box text and target content.
struct KopierFall {
    const char* name;
    bool quelleDa;
    bool zielDa;
    bool ueberschreiben;
    bool meldungen;
    // Gegeben passes both folders. Leer passes an empty source folder. ZielFehlt passes a target
    // folder that was never created.
    Ordner ordner;
    bool ergebnis;
    const char* box; // text of the "Kopierfehler" box, "" for none
    QByteArray zielDanach; // target content afterwards
};
NAMED_CASE(KopierFall)

class Kopieren : public testing::TestWithParam<KopierFall> { };

TEST_P(Kopieren, CopiesOrReports)
{
    const KopierFall& c = GetParam();
    vdtest::TempDir dir;
    QDir(dir.path()).mkdir("quelle");
    QDir(dir.path()).mkdir("ziel");
    // An empty source folder is passed as a null QString. The cases expect the call to refuse it
    // rather than look in the working folder.
    const QString quellOrdner = c.ordner == Ordner::Leer ? QString() : dir.path() + "/quelle/";
    const QString zielOrdner = c.ordner == Ordner::ZielFehlt ? dir.path() + "/fehlt/" : dir.path() + "/ziel/";
    if (c.quelleDa)
        schreibe(dir.path() + "/quelle/KASSE.RTM", "neu");
    if (c.zielDa)
        schreibe(dir.path() + "/ziel/KOPIE.RTM", "alt");
    vdsys::ScriptedMessageService boxen;
    vdsys::ScopedMessageService aktiv(boxen);
    // The warning is declared before the call, as in every box-showing test here; cases with an
    // empty box text declare nothing.
    if (*c.box)
        boxen.expectWarning();

    EXPECT_EQ(DateiKopieren(quellOrdner, zielOrdner, "KASSE.RTM", "KOPIE.RTM", c.ueberschreiben, c.meldungen),
        c.ergebnis);

    if (*c.box) {
        ASSERT_EQ(boxen.shown().size(), 1);
        EXPECT_EQ(boxen.shown()[0].kind, vdsys::BoxKind::Warning);
        EXPECT_EQ(boxen.shown()[0].caption, "Kopierfehler");
        EXPECT_EQ(boxen.shown()[0].text, QString::fromUtf8(c.box));
    } else {
        EXPECT_TRUE(boxen.shown().isEmpty());
    }
    // Reading the target name checks overwrite and refusal at once: "neu" means copied, "alt"
    // means left alone, "<missing>" means never created.
    EXPECT_EQ(lies(dir.path() + "/ziel/KOPIE.RTM"), c.zielDanach);
    // nothing is left beside the target
    EXPECT_EQ(QDir(dir.path() + "/ziel").entryList(QDir::Files).size(), c.zielDanach == "<missing>" ? 0 : 1);
}

// Box text expected when the source is missing or the source folder is empty.
const char* const kFehlt = "Diese Datei existiert nicht im angegebenen Pfad";
// Box text expected when an existing target may not be overwritten, or when the target folder does
// not exist.
const char* const kNicht = "Datei konnte nicht kopiert werden!";

// missing_source_quiet shows that with meldungen false a missing source still gives false, but
// shows no box and leaves the existing target untouched.
INSTANTIATE_TEST_SUITE_P(Faelle, Kopieren,
    testing::Values(KopierFall { "new_target", true, false, true, true, Ordner::Gegeben, true, "", "neu" },
        KopierFall { "replaces_existing", true, true, true, true, Ordner::Gegeben, true, "", "neu" },
        KopierFall { "missing_source_with_messages", false, false, true, true, Ordner::Gegeben, false, kFehlt,
            "<missing>" },
        KopierFall { "missing_source_quiet", false, true, true, false, Ordner::Gegeben, false, "", "alt" },
        KopierFall {
            "existing_without_overwrite", true, true, false, true, Ordner::Gegeben, false, kNicht, "alt" },
        KopierFall {
            "target_folder_missing", true, false, true, true, Ordner::ZielFehlt, false, kNicht, "<missing>" },
        KopierFall { "empty_source_folder_refused", true, false, true, true, Ordner::Leer, false, kFehlt,
            "<missing>" }),
    [](const testing::TestParamInfo<KopierFall>& i) { return std::string(i.param.name); });

// An empty target folder is refused too. The check on the working folder makes sure the empty
// folder was not taken as a relative path.
TEST(Kopieren, EmptyTargetFolderIsRefused)
{
    vdtest::TempDir dir;
    schreibe(dir.file("A.TXT"), "x");
    vdsys::ScriptedMessageService boxen;
    vdsys::ScopedMessageService aktiv(boxen);
    EXPECT_FALSE(DateiKopieren(dir.path() + "/", "", "A.TXT", "B.TXT", true, false));
    EXPECT_FALSE(QFile::exists("B.TXT")) << "nothing in the working folder";
}

// A crash test sees every change of the copy, and a power cut drops what was not flushed.
TEST(Kopieren, TheCopyIsWrittenFlushedAndRenamedThroughTheFileSeam)
{
    vdtest::TempDir dir;
    QDir(dir.path()).mkdir("ziel");
    schreibe(dir.file("KASSE.RTM"), "neu");
    schreibe(dir.file("ziel/KOPIE.RTM"), "alt");
    // Each write step is recorded as its file label plus the step name, before the step happens.
    // The expected order is truncate, write, flush, rename.
    QStringList punkte;
    vdtest::SchreibPunkte haken;
    haken.vorher = [&](const vdtest::Schreibvorgang& v) { punkte << v.label + ' ' + v.Was(); };
    haken.Einsetzen();
    const bool ok
        = DateiKopieren(dir.path() + "/", dir.path() + "/ziel/", "KASSE.RTM", "KOPIE.RTM", true, false);
    // Unsets the seam's file system before the copied target is read back.
    xb::io::setFileSystem(nullptr);
    EXPECT_TRUE(ok);
    EXPECT_EQ(
        punkte.join(", "), "KOPIE.RTM leeren, KOPIE.RTM schreiben, KOPIE.RTM sichern, KOPIE.RTM umbenennen");
    EXPECT_EQ(lies(dir.file("ziel/KOPIE.RTM")), "neu");
    // Listing hidden files as well shows that no temporary file is left beside the renamed copy.
    EXPECT_EQ(QDir(dir.file("ziel")).entryList(QDir::Files | QDir::Hidden), QStringList { "KOPIE.RTM" });
}

// ---------------------------------------------------------------- TextAnhaengen

TEST(TextAnhaengen, CreatesAndAppendsWithoutLineEnd)
{
    vdtest::TempDir dir;
    const QString datei = dir.file("dsfError.log");
    // Two appends with no line end between them. The umlaut checks that the text lands in the file
    // as UTF-8.
    TextAnhaengen(datei, "erste");
    TextAnhaengen(datei, QString::fromUtf8(" Größe"));
    EXPECT_EQ(lies(datei), QString::fromUtf8("erste Größe").toUtf8());
}

TEST(TextAnhaengen, FileErrorIsPassedOn)
{
    vdtest::TempDir dir;
    // A folder, a path under a missing folder and an empty name must each throw
    // std::runtime_error.
    EXPECT_THROW(TextAnhaengen(dir.path(), "x"), std::runtime_error) << "a folder";
    EXPECT_THROW(TextAnhaengen(dir.file("fehlt/log.txt"), "x"), std::runtime_error);
    EXPECT_THROW(TextAnhaengen("", "x"), std::runtime_error);
}

// ---------------------------------------------------------------- FensterLaeuft

class Instanz : public testing::Test {
protected:
    vdtest::TempDir dir;
    // Releases any claims left from an earlier test and points the instance lock files at the
    // temporary folder. TearDown undoes both, so no claim outlives its test.
    void SetUp() override
    {
        LoeseInstanzSperren();
        SetzInstanzOrdner(dir.path());
    }
    void TearDown() override
    {
        LoeseInstanzSperren();
        SetzInstanzOrdner(QString());
    }
    // The lock file as FensterLaeuft is expected to use it: a fixed prefix followed by the class
    // name in lower case.
    QString sperrDatei(const char* name) const
    {
        return vdsys::SingleInstance::lockFileIn(dir.path(), QStringLiteral("vendaro-") + name);
    }
};

TEST_F(Instanz, FirstCallClaimsLaterStartFindsIt)
{
    // The first call claims the lock and answers false, because no other instance holds it. A
    // second SingleInstance on the same file then cannot acquire the lock, and only after
    // LoeseInstanzSperren can it do so.
    EXPECT_FALSE(FensterLaeuft("Tfokbeinst"));
    vdsys::SingleInstance zweiterStart(sperrDatei("tfokbeinst"));
    EXPECT_FALSE(zweiterStart.acquire()) << "the claim is held";
    EXPECT_FALSE(FensterLaeuft("Tfokbeinst")) << "the claiming process asks again";
    LoeseInstanzSperren();
    EXPECT_TRUE(zweiterStart.acquire());
}

TEST_F(Instanz, HeldByAnotherInstance)
{
    vdsys::SingleInstance ersterStart(sperrDatei("tfokbeinst"));
    ASSERT_TRUE(ersterStart.acquire());
    EXPECT_TRUE(FensterLaeuft("Tfokbeinst"));
    // The class name is matched without case, while a different class name has a lock file of its
    // own.
    EXPECT_TRUE(FensterLaeuft("TFOKBEINST")) << "class names compare without case";
    EXPECT_FALSE(FensterLaeuft("TAnForm")) << "another class";
}

TEST_F(Instanz, NameThatIsNoFileNameGivesFalse)
{
    // Names that cannot form a lock file name, a path step or an empty name, give false.
    EXPECT_FALSE(FensterLaeuft("../x"));
    EXPECT_FALSE(FensterLaeuft(""));
}

// ---------------------------------------------------------------- reports

struct Bericht : BerichtAusgabe {
    // Records every call in order, so the tests can check that the template is loaded before it is
    // shown or printed.
    QStringList aufrufe;
    // Makes loadTemplate throw, so the tests can check that the failure becomes a box and a false
    // result.
    bool ladenScheitert = false;
    // Makes print answer as if the user cancelled the dialog.
    bool druckAbgebrochen = false;
    void loadTemplate(const QString& file) override
    {
        aufrufe << "load " + file;
        if (ladenScheitert)
            throw std::runtime_error("Vorlage nicht lesbar");
    }
    void preview() override { aufrufe << "preview"; }
    bool print(bool dialog) override
    {
        aufrufe << (dialog ? "print dialog" : "print default");
        return !druckAbgebrochen;
    }
};

TEST(Bericht, PreviewLoadsThenShows)
{
    vdsys::ScriptedMessageService boxen;
    vdsys::ScopedMessageService aktiv(boxen);
    Bericht b;
    EXPECT_TRUE(BerichtVorschau("/k/Kassenbon.rtm", b));
    EXPECT_EQ(b.aufrufe, (QStringList { "load /k/Kassenbon.rtm", "preview" }));
    EXPECT_TRUE(boxen.shown().isEmpty());
}

TEST(Bericht, FailureIsReportedNotTakenForSuccess)
{
    vdsys::ScriptedMessageService boxen;
    vdsys::ScopedMessageService aktiv(boxen);
    Bericht b;
    b.ladenScheitert = true;
    boxen.expectWarning();
    boxen.expectWarning();
    // One box per failed call. The preview box names the template path and the exception text, and
    // the print box mentions printing. Neither call goes past the load.
    EXPECT_FALSE(BerichtVorschau("/k/Kassenbon.rtm", b));
    EXPECT_FALSE(BerichtAusdrucken("/k/Kassenbon.rtm", b, false));
    EXPECT_EQ(b.aufrufe, (QStringList { "load /k/Kassenbon.rtm", "load /k/Kassenbon.rtm" }));
    ASSERT_EQ(boxen.shown().size(), 2);
    EXPECT_EQ(boxen.shown()[0].caption, "Bericht");
    EXPECT_TRUE(boxen.shown()[0].text.contains("/k/Kassenbon.rtm"));
    EXPECT_TRUE(boxen.shown()[0].text.contains("Vorlage nicht lesbar"));
    EXPECT_TRUE(boxen.shown()[1].text.contains("gedruckt"));
}

TEST(Bericht, PrintWithAndWithoutDialogCancelGivesFalseWithoutBox)
{
    vdsys::ScriptedMessageService boxen;
    vdsys::ScopedMessageService aktiv(boxen);
    Bericht b;
    EXPECT_TRUE(BerichtAusdrucken("/k/a.rtm", b, true));
    EXPECT_TRUE(BerichtAusdrucken("/k/a.rtm", b, false));
    // A cancelled print gives false but shows no box, unlike a load failure.
    b.druckAbgebrochen = true;
    EXPECT_FALSE(BerichtAusdrucken("/k/a.rtm", b, true));
    EXPECT_EQ(b.aufrufe,
        (QStringList { "load /k/a.rtm", "print dialog", "load /k/a.rtm", "print default", "load /k/a.rtm",
            "print dialog" }));
    EXPECT_TRUE(boxen.shown().isEmpty());
}

// Inputs of BerichtMitDruckDialog: the template path and the druckoncl and drutyp settings. The
// folder /kasse/ is fixed in the test.
struct DialogFall {
    const char* name;
    const char* vorlage;
    const char* druckoncl;
    const char* drutyp;
    bool erwartet;
};
NAMED_CASE(DialogFall)

class DruckDialog : public testing::TestWithParam<DialogFall> { };

TEST_P(DruckDialog, Rule)
{
    const DialogFall& c = GetParam();
    EXPECT_EQ(BerichtMitDruckDialog(c.vorlage, c.druckoncl, c.drutyp, "/kasse/"), c.erwartet);
}

// The cases show a dialog for Kassenbon only when druckoncl is L (in either case) and drutyp is 4.
// Finanzbericht always gets one when it lies in the given folder, whatever the settings, and never
// elsewhere.
INSTANTIATE_TEST_SUITE_P(Faelle, DruckDialog,
    testing::Values(DialogFall { "parallel_with_menu", "/kasse/Kassenbon.rtm", "L", "4", true },
        DialogFall { "lower_case_l", "/kasse/Kassenbon.rtm", "l", "4", true },
        DialogFall { "other_printer_type", "/kasse/Kassenbon.rtm", "L", "3", false },
        DialogFall { "not_parallel", "/kasse/Kassenbon.rtm", "S", "4", false },
        DialogFall { "financial_report_always", "/kasse/Finanzbericht.rtm", "", "", true },
        DialogFall { "financial_report_elsewhere", "/anders/Finanzbericht.rtm", "", "", false }),
    [](const testing::TestParamInfo<DialogFall>& i) { return std::string(i.param.name); });

} // namespace
