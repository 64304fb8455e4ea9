// Update: the folders proposed from the settings, the confirmation, the copies into the local
// and network folders and of tellboot into the folder above the local one, each checked and
// renamed into place.
#include "upfort.h"
#include "uphaupt.h"

#include "support/temp_dir.h"
#include "system/config.h"
#include "system/message_service.h"
#include "system/program.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

using update::TFortschritt;
using update::TUpdateform;

// Parent folders are created first, so a path below a folder that does not yet exist can be
// written. A failing ASSERT_TRUE leaves only this helper, not the calling test.
void Schreibe(const QString& pfad, const QByteArray& inhalt)
{
    QDir().mkpath(QFileInfo(pfad).path());
    QFile f(pfad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(inhalt);
}

// A file that cannot be opened reads as empty, so tests that must tell a missing file from an
// empty one use QFile::exists instead.
QByteArray Lies(const QString& pfad)
{
    QFile f(pfad);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test gets a fresh temporary folder holding a package, a local and a network folder, and
// settings that name those two folders. Message boxes go to the scripted service.
struct UpdateLauf : ::testing::Test {
    vdtest::TempDir dir;
    vdsys::ScriptedMessageService boxen;
    // Declared after boxen, so it is built after the service it points at and destroyed before it.
    vdsys::ScopedMessageService boxenAktiv { boxen };
    QString paket, lokal, netz;
    std::unique_ptr<vdsys::ScopedConfig> cfg;

    void SetUp() override
    {
        // Reset both here and in TearDown, because several tests check programEndRequested, and an
        // end requested by an earlier test must not show up in the next.
        vdsys::resetProgramEnd();
        paket = dir.file("paket");
        lokal = dir.file("vendaro/lokal");
        netz = dir.file("vendaro/daten");
        QDir().mkpath(lokal);
        QDir().mkpath(netz);
        // kaslokal ends in a slash and kasnetz does not. ProposesTheFoldersOfTheSettings expects
        // both fields without the slash.
        Schreibe(dir.file("vendaro.ini"),
            ("[aliases]\nkaslokal=" + lokal + "/\nkasnetz=" + netz
                + "\n[support]\ncommand=/opt/x/fernhilfe\n")
                .toUtf8());
        // Held through a pointer because the settings can only be loaded once vendaro.ini has been
        // written above.
        cfg = std::make_unique<vdsys::ScopedConfig>(vdsys::Config::load(dir.file("vendaro.ini")));
        // Each package file holds "neu " plus its own name, so every copy can be matched to its
        // source by content.
        for (const char* n : { "tellarix", "tellboot", "matrans.dbf", "matrans.nsx",
                 "Benutzerhandbuch Vendaro.pdf", "fernhilfe" })
            Schreibe(paket + "/" + n, QByteArray("neu ") + n);
        // The execute bit on the package's tellarix lets the Yes test check that it survives the
        // copy into the local folder.
        QFile::setPermissions(
            paket + "/tellarix", QFile::permissions(paket + "/tellarix") | QFileDevice::ExeOwner);
        // What the folders hold before.
        Schreibe(lokal + "/tellarix", "alt");
        // Upper case on purpose: the package has matrans.dbf in lower case, and the copy must
        // replace this file rather than add a second one.
        Schreibe(lokal + "/MATRANS.DBF", "alt");
        // KVARDAT.DBF is not in the package, so the update must leave it as it is.
        Schreibe(lokal + "/KVARDAT.DBF", "kasse");
    }
    void TearDown() override { vdsys::resetProgramEnd(); }
};

TEST_F(UpdateLauf, ProposesTheFoldersOfTheSettings)
{
    TUpdateform f(paket);
    f.show();
    EXPECT_EQ(f.edPath->text(), lokal);
    EXPECT_EQ(f.edNPath->text(), netz);
    EXPECT_EQ(f.windowTitle(), "Update-Routine     Vendaro für Windows");
    // The folder is passed with a trailing slash; the network field shows it without one.
    f.UpDirChange(dir.file("woanders/"));
    EXPECT_EQ(f.edNPath->text(), dir.file("woanders"));
}

TEST_F(UpdateLauf, YesCopiesThePackageIntoBothFoldersAndTellbootAboveTheLocalFolder)
{
    TUpdateform f(paket);
    f.show();
    boxen.answer(vdsys::Answer::Yes);
    bool knopf = false;
    QStringList fehler;
    // The progress dialog is not shown. The callback runs its copy at once and records the error
    // list and Fertig's result.
    boxen.handleDialog([&](QDialog& d) {
        auto& fort = dynamic_cast<TFortschritt&>(d);
        fehler = fort.DateiStruUp();
        knopf = fort.Fertig();
        return int(QDialog::Accepted);
    });
    f.btStartClick();
    EXPECT_TRUE(knopf);
    EXPECT_TRUE(fehler.isEmpty()) << fehler.join("\n").toStdString();
    ASSERT_GE(boxen.shown().size(), 1);
    EXPECT_EQ(boxen.shown()[0].caption, "Update von Ordalis für Windows");
    EXPECT_TRUE(boxen.shown()[0].text.contains(lokal + "/struprot.txt protokolliert."));
    EXPECT_TRUE(boxen.shown()[0].text.endsWith("Wollen Sie das Update jetzt starten?"));
    for (const char* n : { "tellarix", "tellboot", "Benutzerhandbuch Vendaro.pdf" })
        EXPECT_EQ(Lies(lokal + "/" + n), QByteArray("neu ") + n) << n;
    // A file of another letter case is replaced under its own name.
    EXPECT_EQ(Lies(lokal + "/MATRANS.DBF"), "neu matrans.dbf");
    EXPECT_FALSE(QFile::exists(lokal + "/matrans.dbf"));
    EXPECT_TRUE(QFileInfo(lokal + "/tellarix").isExecutable());
    for (const char* n : { "tellarix", "tellboot", "fernhilfe" })
        EXPECT_EQ(Lies(netz + "/" + n), QByteArray("neu ") + n) << n;
    // matrans.dbf reaches the local folder only. The network folder gets tellarix, tellboot and
    // fernhilfe.
    EXPECT_FALSE(QFile::exists(netz + "/matrans.dbf"));
    // dir/vendaro is the folder above the local folder dir/vendaro/lokal.
    EXPECT_EQ(Lies(dir.file("vendaro/tellboot")), "neu tellboot");
    // Tables are not the update's business.
    EXPECT_EQ(Lies(lokal + "/KVARDAT.DBF"), "kasse");
    EXPECT_TRUE(vdsys::programEndRequested());
}

TEST_F(UpdateLauf, NoEndsWithoutCopying)
{
    TUpdateform f(paket);
    f.show();
    // Even when the confirmation is refused, the program end is still requested.
    boxen.answer(vdsys::Answer::No);
    f.btStartClick();
    EXPECT_EQ(Lies(lokal + "/tellarix"), "alt");
    EXPECT_FALSE(QFile::exists(netz + "/tellarix"));
    EXPECT_TRUE(vdsys::programEndRequested());
}

TEST_F(UpdateLauf, AnEmptyFolderIsRefusedBeforeAnythingIsTouched)
{
    // Each pass builds a new form and clears only one of the two fields. Either empty field is
    // refused with the same text, and no end is requested.
    for (const bool lokalLeer : { true, false }) {
        SCOPED_TRACE(lokalLeer);
        TUpdateform f(paket);
        f.show();
        (lokalLeer ? f.edPath : f.edNPath)->clear();
        boxen.expectWarning();
        f.btStartClick();
        ASSERT_FALSE(boxen.shown().isEmpty());
        EXPECT_EQ(boxen.shown().last().caption, "Fehler");
        EXPECT_EQ(boxen.shown().last().text, "Sie müssen die Pfade füllen!");
        EXPECT_FALSE(vdsys::programEndRequested());
        EXPECT_EQ(Lies(lokal + "/tellarix"), "alt");
    }
}

// A folder that does not exist (a typing error in the path) is named before anything is
// copied: neither the network folder nor the starter is updated without the local folder.
struct FehltFall {
    // Used by PrintTo and the test name generator.
    const char* name;
    const char* lokal; // below the test's folder
    const char* netz;
    // Relative to the test folder. The error message must contain this full path.
    const char* ordner; // the folder named
    const char* was;
};
// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const FehltFall& f, std::ostream* os)
{
    *os << f.name;
}

// Reuses UpdateLauf's folders and settings for each parameter case.
class UpdateOrdnerFehlt : public UpdateLauf, public ::testing::WithParamInterface<FehltFall> { };

TEST_P(UpdateOrdnerFehlt, NothingIsCopiedAndTheFolderIsNamed)
{
    const FehltFall& f = GetParam();
    const QString l = dir.file(f.lokal);
    const QString n = dir.file(f.netz);
    TUpdateform fenster(paket);
    fenster.show();
    fenster.edPath->setText(l);
    fenster.edNPath->setText(n);
    boxen.expectWarning();
    bool kopiert = false;
    // Set only if a progress dialog is opened; it must stay false, since the refusal comes before
    // the copy.
    boxen.handleDialog([&](QDialog&) {
        kopiert = true;
        return int(QDialog::Accepted);
    });
    fenster.btStartClick();
    // Exactly one box: the error appears in place of the confirmation, not after it.
    ASSERT_EQ(boxen.shown().size(), 1);
    EXPECT_EQ(boxen.shown()[0].caption, "Fehler");
    EXPECT_EQ(boxen.shown()[0].text,
        QString::fromUtf8(f.was) + " " + dir.file(f.ordner)
            + " ist nicht vorhanden. Bitte prüfen Sie den Pfad; es wurde nichts kopiert.");
    EXPECT_FALSE(kopiert);
    EXPECT_FALSE(vdsys::programEndRequested());
    EXPECT_FALSE(QFile::exists(netz + "/tellarix"));
    EXPECT_FALSE(QFile::exists(dir.file("vendaro/tellboot")));
    EXPECT_EQ(Lies(lokal + "/tellarix"), "alt");

    // The progress window refuses the same before its first copy.
    TFortschritt fort(paket, l, n);
    EXPECT_FALSE(fort.DateiStruUp().isEmpty());
    EXPECT_FALSE(QFile::exists(netz + "/tellarix"));
    EXPECT_FALSE(QFile::exists(dir.file("vendaro/tellboot")));
    EXPECT_EQ(Lies(lokal + "/tellarix"), "alt");
    EXPECT_TRUE(fort.laFehler->text().contains(dir.file(f.ordner)));
}

// Each case misspells one folder ("lokall", "datne") and names that one in the expected message.
INSTANTIATE_TEST_SUITE_P(Faelle, UpdateOrdnerFehlt,
    ::testing::Values(FehltFall { "LokalerOrdnerFehlt", "vendaro/lokall", "vendaro/daten", "vendaro/lokall",
                          "Der lokale Datenpfad" },
        FehltFall {
            "NetzOrdnerFehlt", "vendaro/lokal", "vendaro/datne", "vendaro/datne", "Der Netzwerk-Datenpfad" }),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(UpdateLauf, APackageWithoutTheRemoteSupportProgramCopiesTheRest)
{
    // Without fernhilfe in the package, the run reports no error and the network folder gets no
    // fernhilfe.
    QFile::remove(paket + "/fernhilfe");
    TFortschritt fort(paket, lokal, netz);
    EXPECT_TRUE(fort.DateiStruUp().isEmpty());
    EXPECT_EQ(Lies(netz + "/tellarix"), "neu tellarix");
    EXPECT_FALSE(QFile::exists(netz + "/fernhilfe"));
}

TEST_F(UpdateLauf, AFileThatCannotBeReplacedIsNamedAndTheRestIsCopied)
{
    // A folder stands where the network folder's tellarix would go: it cannot be replaced.
    QDir().mkpath(netz + "/tellarix/inhalt");
    TFortschritt fort(paket, lokal, netz);
    const QStringList fehler = fort.DateiStruUp();
    // Only the blocked target appears in the list, and the folder standing there keeps its
    // content.
    EXPECT_EQ(fehler, QStringList { netz + "/tellarix" });
    EXPECT_TRUE(QFileInfo(netz + "/tellarix/inhalt").isDir());
    EXPECT_EQ(Lies(netz + "/tellboot"), "neu tellboot");
    EXPECT_EQ(Lies(lokal + "/tellarix"), "neu tellarix");
    // No hidden file matching .*.neu may remain beside the targets after the failed copy.
    EXPECT_TRUE(QDir(netz).entryList({ ".*.neu" }, QDir::Files | QDir::Hidden).isEmpty());
}

TEST(UpdateOrdner, TellbootGoesIntoTheFolderAboveTheLocalOne)
{
    // The parent of the local folder is returned. A trailing slash makes no difference, and both
    // the root and an empty path give an empty string.
    EXPECT_EQ(TUpdateform::StarterOrdner("/x/lokal"), "/x");
    EXPECT_EQ(TUpdateform::StarterOrdner("/x/lokal/"), "/x");
    EXPECT_EQ(TUpdateform::StarterOrdner("/"), "");
    EXPECT_EQ(TUpdateform::StarterOrdner(""), "");
}

} // namespace
