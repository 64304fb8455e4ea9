/*
 * Tests the path helpers, which join a folder and a name, add a trailing slash, map Windows-style
 * paths under a base folder, check that a name stays inside a folder, and require an existing
 * folder. The mapping and checking helpers return a PathResult, which holds either a path or an
 * error message; ok() tells the two apart, and a refusal leaves the path empty. The table cases
 * each name one input shape, so a failing row shows which rule broke.
 */
#include "app_helpers.h"
#include "support/temp_dir.h"
#include "system/paths.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

struct JoinCase {
    const char* name;
    const char* base;
    const char* file;
    const char* joined;
};

void PrintTo(const JoinCase& c, std::ostream* os)
{
    *os << c.name;
}

class JoinPath : public testing::TestWithParam<JoinCase> { };

// Trace: in BothSlashes, the base "/srv/kasse//" and the name "/daten/x" have their slashes
// collapsed to one, giving "/srv/kasse/daten/x". An empty base returns the name unchanged, and an
// empty name returns the base with no slash added.
TEST_P(JoinPath, PutsExactlyOneSlashBetween)
{
    const JoinCase& c = GetParam();
    EXPECT_EQ(
        vdsys::joinPath(QString::fromUtf8(c.base), QString::fromUtf8(c.file)), QString::fromUtf8(c.joined));
}

INSTANTIATE_TEST_SUITE_P(Cases, JoinPath,
    testing::Values(JoinCase { "Plain", "/srv/kasse", "kvardat.dbf", "/srv/kasse/kvardat.dbf" },
        JoinCase { "BaseWithSlash", "/srv/kasse/", "kasse.dbf", "/srv/kasse/kasse.dbf" },
        JoinCase { "BothSlashes", "/srv/kasse//", "/daten/x", "/srv/kasse/daten/x" },
        JoinCase { "Root", "/", "tmp", "/tmp" }, JoinCase { "EmptyBase", "", "kasse.dbf", "kasse.dbf" },
        JoinCase { "EmptyName", "/srv", "", "/srv" }),
    [](const testing::TestParamInfo<JoinCase>& i) { return std::string(i.param.name); });

TEST(TrailingSlash, AddedOnceAndNeverToAnEmptyFolder)
{
    EXPECT_EQ(vdsys::withTrailingSlash(QStringLiteral("/srv/kasse")), QStringLiteral("/srv/kasse/"));
    EXPECT_EQ(vdsys::withTrailingSlash(QStringLiteral("/srv/kasse/")), QStringLiteral("/srv/kasse/"));
    // An empty folder stays empty rather than becoming "/", which would point at the root.
    EXPECT_EQ(vdsys::withTrailingSlash(QString()), QString());
}

struct WinCase {
    const char* name;
    const char* path;
    const char* base;
    const char* result; // nullptr: refused
};

void PrintTo(const WinCase& c, std::ostream* os)
{
    *os << c.name;
}

class FromWindowsPath : public testing::TestWithParam<WinCase> { };

TEST_P(FromWindowsPath, MapsBelowTheBaseOrRefuses)
{
    const WinCase& c = GetParam();
    // On success the error is printed if ok() is false. On refusal, the path must be empty and the
    // error must say why.
    const vdsys::PathResult r = vdsys::fromWindowsPath(QString::fromUtf8(c.path), QString::fromUtf8(c.base));
    if (c.result) {
        EXPECT_TRUE(r.ok()) << r.error.toStdString();
        EXPECT_EQ(r.path, QString::fromUtf8(c.result));
    } else {
        EXPECT_FALSE(r.ok()) << r.path.toStdString();
        EXPECT_TRUE(r.path.isEmpty());
        EXPECT_FALSE(r.error.isEmpty());
    }
}

// Trace for ParentRelative: backslashes turn into slashes, and ".." leaves the base's last folder,
// giving a sibling folder that keeps its trailing slash. Drive letters are dropped and the rest is
// placed under the base. A path that starts with a slash is only normalized. Network paths, blank
// input, and drive or relative paths without a base are refused.
INSTANTIATE_TEST_SUITE_P(Cases, FromWindowsPath,
    testing::Values(WinCase { "DriveFolder", "c:\\temp\\", "/var/lib/vendaro", "/var/lib/vendaro/temp/" },
        WinCase { "DriveFolderWithoutSlash", "C:\\temp", "/var/lib/vendaro", "/var/lib/vendaro/temp" },
        WinCase { "DriveRelative", "D:ablage\\2024", "/data", "/data/ablage/2024" },
        WinCase { "DriveRoot", "c:\\", "/data", "/data/" },
        WinCase { "ParentRelative", "..\\daten\\", "/srv/ordavia/kasse", "/srv/ordavia/daten/" },
        WinCase { "Relative", "daten", "/srv/ordavia", "/srv/ordavia/daten" },
        WinCase { "RootedWithoutDrive", "\\tempfilab\\", "/data", "/data/tempfilab/" },
        WinCase { "DeepMasterDataFolder", "A:\\Ordavia\\ordavdat\\daten", "/mnt/a",
            "/mnt/a/Ordavia/ordavdat/daten" },
        WinCase { "DoubledBackslashesCollapse", "c:\\\\temp\\\\\\x", "/data", "/data/temp/x" },
        WinCase { "SurroundingBlanksIgnored", "  c:\\temp\\  ", "/data", "/data/temp/" },
        WinCase { "LinuxPathKept", "/srv/kasse/netz/", "/data", "/srv/kasse/netz/" },
        WinCase { "LinuxPathKeptWithoutBase", "/srv/kasse/./netz", "", "/srv/kasse/netz" },
        WinCase { "NetworkPathRefused", "\\\\server\\share\\kasse", "/data", nullptr },
        WinCase { "EmptyRefused", "", "/data", nullptr }, WinCase { "BlankRefused", "   ", "/data", nullptr },
        WinCase { "DriveWithoutBaseRefused", "c:\\temp\\", "", nullptr },
        WinCase { "RelativeWithoutBaseRefused", "..\\daten\\", "", nullptr }),
    [](const testing::TestParamInfo<WinCase>& i) { return std::string(i.param.name); });

// plain and inside are separate rules: a subfolder path or "." is not a plain name but still stays
// inside the folder, while "c:x" is an ordinary name here.
struct NameCase {
    const char* name;
    const char* file;
    bool plain; // isPlainName
    bool inside; // accepted by fileInFolder
};

void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.name;
}

class FileNames : public testing::TestWithParam<NameCase> { };

TEST_P(FileNames, OnlyNamesThatStayInsideTheFolderAreAccepted)
{
    const NameCase& c = GetParam();
    // Each case gets its own fresh, existing folder, so fileInFolder is tested against a real
    // directory.
    vdtest::TempDir dir;
    const QString name = QString::fromUtf8(c.file);
    EXPECT_EQ(vdsys::isPlainName(name), c.plain);
    const vdsys::PathResult r = vdsys::fileInFolder(dir.path(), name);
    EXPECT_EQ(r.ok(), c.inside) << r.error.toStdString();
    if (c.inside) {
        // An accepted name is appended unchanged after a single slash.
        EXPECT_EQ(r.path, dir.path() + QLatin1Char('/') + name);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FileNames,
    testing::Values(NameCase { "Table", "KVARDAT.DBF", true, true },
        NameCase { "Subfolder", "ablage/2024", false, true }, NameCase { "Empty", "", false, false },
        NameCase { "Dot", ".", false, true }, NameCase { "Parent", "..", false, false },
        NameCase { "EscapesUpwards", "ablage/../../etc", false, false },
        NameCase { "Absolute", "/etc/passwd", false, false }, NameCase { "Backslash", "..\\x", false, false },
        NameCase { "DriveColon", "c:x", false, true }, NameCase { "ControlCharacter", "a\nb", false, false }),
    [](const testing::TestParamInfo<NameCase>& i) { return std::string(i.param.name); });

// A folder that is null, blank, missing or a regular file fails requireFolder with an error, and
// fileInFolder refuses each of them too.
TEST(RequireFolder, RefusesAnEmptyOrMissingFolderBeforeAnyFileIsTouched)
{
    vdtest::TempDir dir;
    EXPECT_TRUE(vdsys::requireFolder(dir.path()).ok());
    for (const QString& bad : { QString(), QStringLiteral("  "), dir.file(QStringLiteral("fehlt")) }) {
        const vdsys::PathResult r = vdsys::requireFolder(bad);
        EXPECT_FALSE(r.ok()) << bad.toStdString();
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_FALSE(vdsys::fileInFolder(bad, QStringLiteral("_finanz.dbf")).ok());
    }
    QFile plain(dir.file(QStringLiteral("datei")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_FALSE(vdsys::requireFolder(plain.fileName()).ok()) << "a file is not a folder";
    EXPECT_TRUE(vdsys::requireFolder(dir.path()).error.isEmpty());
    // The empty folder must not become the working folder.
    EXPECT_TRUE(vdsys::fileInFolder(QString(), QStringLiteral("x")).path.isEmpty());
}

} // namespace
