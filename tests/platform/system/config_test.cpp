/*
 * Tests reading, validating and writing the ini configuration. loadIni writes bytes to a temporary
 * file and loads it, and the parameterized cases check that each setting is either read from the
 * file or falls back to its default with exactly one problem naming the key. Further tests cover
 * the order of the schema, alias lookup, window areas, lists, per-user and per-folder temp
 * folders, the file path taken from the environment, the active config and its scopes, and storing
 * a setting back into the file while keeping its other lines and its mode. EnvGuard restores
 * environment variables that tests change.
 */
#include "app_helpers.h"
#include "support/temp_dir.h"
#include "system/config.h"
#include "system/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

namespace {

using vdsys::Config;
using vdsys::Setting;

// Each call overwrites vendaro.ini in dir, so one TempDir can serve several loads in turn.
Config loadIni(const vdtest::TempDir& dir, const QByteArray& ini)
{
    const QString path = dir.file(QStringLiteral("vendaro.ini"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ini);
    f.close();
    return Config::load(path);
}

struct IniCase {
    const char* name;
    QByteArray ini;
    Setting setting;
    QString expected; // text value (every type but lists)
    const char* problem; // nullptr: no problem; else the key named in the one problem
};

void PrintTo(const IniCase& c, std::ostream* os)
{
    *os << c.name;
}

class ConfigValues : public testing::TestWithParam<IniCase> { };

TEST_P(ConfigValues, ReadFromTheFileOrDefaultWithAProblem)
{
    const IniCase& c = GetParam();
    vdtest::TempDir dir;
    const Config cfg = loadIni(dir, c.ini);
    EXPECT_EQ(cfg.text(c.setting), c.expected);
    if (c.problem) {
        // A refused value must give exactly one problem that mentions the key, and the setting
        // must count as not set, so its text is the default.
        ASSERT_EQ(cfg.problems().size(), 1);
        EXPECT_TRUE(cfg.problems().first().contains(QLatin1String(c.problem)))
            << cfg.problems().first().toStdString();
        EXPECT_FALSE(cfg.isSet(c.setting));
    } else {
        // Joining all problems into the failure message shows every unexpected one at once.
        EXPECT_TRUE(cfg.problems().isEmpty()) << cfg.problems().join(QLatin1Char('\n')).toStdString();
    }
}

// Passwords of 6 and 11 characters are refused while 8-character ones are accepted, and quotes
// keep inner and outer blanks; a comma in a folder stays part of one text; a window area needs
// four numbers and a nonzero width; unknown keys give no problem.
INSTANTIATE_TEST_SUITE_P(Cases, ConfigValues,
    testing::Values(IniCase { "EmptyFileGivesTheBuiltInPassword", "", Setting::TablePassword,
                        QStringLiteral("Lemb0815"), nullptr },
        IniCase { "PasswordFromTheFile", "[tables]\npassword=Xy7!ab#Q\n", Setting::TablePassword,
            QStringLiteral("Xy7!ab#Q"), nullptr },
        IniCase { "PasswordKeepsItsBlanks", "[tables]\npassword=\" ab  cd \"\n", Setting::TablePassword,
            QStringLiteral(" ab  cd "), nullptr },
        IniCase { "ShortPasswordRefused", "[tables]\npassword=geheim\n", Setting::TablePassword,
            QStringLiteral("Lemb0815"), "tables/password" },
        IniCase { "LongPasswordRefused", "[tables]\npassword=geheim12345\n", Setting::TablePassword,
            QStringLiteral("Lemb0815"), "tables/password" },
        IniCase { "OrdaviaFolder", "[ordavia]\ndata_folder=/srv/ordavia\n", Setting::OrdaviaFolder,
            QStringLiteral("/srv/ordavia"), nullptr },
        IniCase { "FolderWithCommaStaysOneText", "[ordavia]\ndata_folder=/srv/ordavia, filiale\n",
            Setting::OrdaviaFolder, QStringLiteral("/srv/ordavia, filiale"), nullptr },
        IniCase { "WindowsFolderRefused", "[aliases]\nkasnetz=\"n:\\\\kasse\"\n", Setting::AliasKasnetz,
            QString(), "aliases/kasnetz" },
        IniCase { "UpdateAddress", "[update]\ndownload_address=https://example.org/update.zip\n",
            Setting::UpdateAddress, QStringLiteral("https://example.org/update.zip"), nullptr },
        IniCase { "AddressOfAnotherSchemeRefused", "[update]\ndownload_address=\"javascript:alert(1)\"\n",
            Setting::UpdateAddress, QString(), "update/download_address" },
        IniCase { "AddressWithoutSchemeRefused", "[support]\ndownload_address=example.org/qs\n",
            Setting::RemoteSupportAddress, QString(), "support/download_address" },
        IniCase { "CommandWithOpenQuoteRefused", "[support]\ncommand=\"/opt/qs \\\"a\"\n",
            Setting::RemoteSupportCommand, QString(), "support/command" },
        IniCase { "WindowArea", "[window]\narea=0, 512, 1280, 512\n", Setting::WindowArea,
            QStringLiteral("0, 512, 1280, 512"), nullptr },
        IniCase { "WindowAreaOfThreeNumbersRefused", "[window]\narea=0, 512, 1280\n", Setting::WindowArea,
            QString(), "window/area" },
        IniCase { "WindowAreaWithoutWidthRefused", "[window]\narea=\"0, 0, 0, 512\"\n", Setting::WindowArea,
            QString(), "window/area" },
        IniCase { "UnknownKeysIgnored", "[tables]\nfoo=1\n[other]\nx=y\n", Setting::TablePassword,
            QStringLiteral("Lemb0815"), nullptr }),
    [](const testing::TestParamInfo<IniCase>& i) { return std::string(i.param.name); });

// The refused password is the input itself, so the test requires the problem text to leave it out.
TEST(Config, ProblemsNeverShowTheRefusedPassword)
{
    vdtest::TempDir dir;
    const Config cfg = loadIni(dir, "[tables]\npassword=Gehe1mXYZ\n");
    ASSERT_EQ(cfg.problems().size(), 1);
    EXPECT_FALSE(cfg.problems().first().contains(QStringLiteral("Gehe1mXYZ")));
}

TEST(Config, MissingFileGivesDefaultsWithoutProblem)
{
    vdtest::TempDir dir;
    // A missing file gives no problems and leaves every setting unset, and folder() is the folder
    // the path names even though the file is absent.
    const Config cfg = Config::load(dir.file(QStringLiteral("nicht-da.ini")));
    EXPECT_TRUE(cfg.problems().isEmpty());
    for (const vdsys::SettingDef& def : vdsys::settingSchema())
        EXPECT_FALSE(cfg.isSet(def.setting)) << def.key;
    EXPECT_EQ(cfg.tablePassword(), QStringLiteral("Lemb0815"));
    EXPECT_EQ(cfg.folder(), dir.path());
}

TEST(Config, UnreadableFileGivesDefaultsAndAProblem)
{
    vdtest::TempDir dir;
    // Loading a folder path makes the read fail, which must give one problem but still all
    // defaults.
    const Config cfg = Config::load(dir.path()); // a folder, not a file
    EXPECT_EQ(cfg.problems().size(), 1);
    EXPECT_EQ(cfg.tablePassword(), QStringLiteral("Lemb0815"));
}

TEST(Config, SchemaHasOneRowPerSettingInOrderWithUniqueKeys)
{
    QStringList keys;
    int i = 0;
    for (const vdsys::SettingDef& def : vdsys::settingSchema()) {
        // Setting values double as indices into the schema: row i must describe the setting whose
        // value is i, and no key may appear twice.
        EXPECT_EQ(int(def.setting), i++);
        EXPECT_FALSE(keys.contains(QString::fromLatin1(def.key))) << def.key;
        keys << QString::fromLatin1(def.key);
    }
}

TEST(Config, AliasesByNameInAnyLetterCase)
{
    vdtest::TempDir dir;
    const Config cfg = loadIni(dir,
        "[aliases]\nkaslokal=/srv/kasse/lokal\nkasnetz=/srv/kasse/netz\n"
        "ordavdat=/srv/ordavia/daten\n");
    // Lookup trims blanks and ignores letter case; an unknown alias gives an empty string.
    EXPECT_EQ(cfg.aliasFolder(QStringLiteral("kaslokal")), QStringLiteral("/srv/kasse/lokal"));
    EXPECT_EQ(cfg.aliasFolder(QStringLiteral("KasNetz")), QStringLiteral("/srv/kasse/netz"));
    EXPECT_EQ(cfg.aliasFolder(QStringLiteral(" ORDAVDAT ")), QStringLiteral("/srv/ordavia/daten"));
    EXPECT_EQ(cfg.aliasFolder(QStringLiteral("Auftrag")), QString());
}

TEST(Config, TheWindowAreaIsARectangleOrEmpty)
{
    vdtest::TempDir dir;
    // The four numbers are x, y, width and height; no value or a non-numeric value gives a null
    // rectangle.
    EXPECT_EQ(loadIni(dir, "[window]\narea=640, 0, 640, 1024\n").windowArea(), QRect(640, 0, 640, 1024));
    EXPECT_TRUE(loadIni(dir, "").windowArea().isNull());
    EXPECT_TRUE(loadIni(dir, "[window]\narea=links\n").windowArea().isNull());
}

TEST(Config, ListsAndCommands)
{
    vdtest::TempDir dir;
    const Config cfg = loadIni(dir,
        "[folders]\ntemp_subfolders=kunde1, kunde 2\n"
        "[support]\ncommand=\"/opt/qs/start \\\"--mit leer\\\" \\\"\\\" x\"\n");
    EXPECT_EQ(cfg.tempSubfolders(), (QStringList { QStringLiteral("kunde1"), QStringLiteral("kunde 2") }));
    // Within the quoted command, escaped quotes group words that contain blanks, and an empty pair
    // gives an empty argument: four arguments in all.
    EXPECT_EQ(cfg.remoteSupportCommand(),
        (QStringList {
            QStringLiteral("/opt/qs/start"), QStringLiteral("--mit leer"), QString(), QStringLiteral("x") }));
    const Config one = loadIni(dir, "[folders]\ntemp_subfolders=kunde1\n");
    EXPECT_EQ(one.tempSubfolders(), QStringList { QStringLiteral("kunde1") });
    // A default-constructed Config has no command and gives an empty list.
    EXPECT_TRUE(Config().remoteSupportCommand().isEmpty());
}

TEST(TempFolder, OwnFolderOfTheUserBelowTheRoot)
{
    vdtest::TempDir dir;
    const QString root = dir.file(QStringLiteral("wurzel"));
    const Config cfg = loadIni(dir, "[folders]\ntemp=" + root.toUtf8() + "\n");
    // The per-user folder is the configured root plus vendaro- and the numeric user id.
    const QString benutzer = root + QStringLiteral("/vendaro-%1").arg(::getuid());
    EXPECT_EQ(cfg.tempFolder(QString()), benutzer);
    const QString folder = cfg.tempFolder(QStringLiteral("/srv/kasse/lokal/"));
    for (const QString& f : { benutzer, folder }) {
        ASSERT_TRUE(QFileInfo(f).isDir()) << f.toStdString();
        // Both folders must exist with no read right for group or others and no write right for
        // others.
        EXPECT_EQ(QFileInfo(f).permissions()
                & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
            QFileDevice::Permissions());
    }
    // With no root configured, the system temp path is used as the root.
    EXPECT_TRUE(Config().tempFolder(QString()).startsWith(QDir::tempPath() + QStringLiteral("/vendaro-")));
}

// Two tills of one user on one machine (two local folders) never share their temporary
// tables: each local folder has its own folder below the user's, whichever way it is written.
TEST(TempFolder, EachLocalFolderHasItsOwnFolderBelowTheUsers)
{
    vdtest::TempDir dir;
    const QString root = dir.file(QStringLiteral("wurzel"));
    const Config cfg = loadIni(dir, "[folders]\ntemp=" + root.toUtf8() + "\n");
    const QString benutzer = root + QStringLiteral("/vendaro-%1").arg(::getuid());
    const QString eins = cfg.tempFolder(QStringLiteral("/srv/kasse/lokal/"));
    const QString zwei = cfg.tempFolder(QStringLiteral("/srv/kasse/lokal2/"));
    EXPECT_NE(eins, zwei);
    for (const QString& f : { eins, zwei }) {
        // Each local folder maps to a folder with a plain name directly below the user's folder.
        EXPECT_EQ(QFileInfo(f).absolutePath(), benutzer) << f.toStdString();
        EXPECT_TRUE(vdsys::isPlainName(QFileInfo(f).fileName())) << f.toStdString();
    }
    // A missing trailing slash and '.' segments do not matter: both spellings map to the same
    // folder as eins.
    EXPECT_EQ(cfg.tempFolder(QStringLiteral("/srv/kasse/lokal")), eins);
    EXPECT_EQ(cfg.tempFolder(QStringLiteral("/srv/kasse/./lokal/")), eins);
}

class EnvGuard {
public:
    // Keeping whether the variable existed lets the destructor unset a variable that was unset
    // before, rather than leaving it set to an empty value.
    explicit EnvGuard(const char* name)
        : name_(name)
        , had_(qEnvironmentVariableIsSet(name))
        , old_(qgetenv(name))
    {
    }
    ~EnvGuard()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

TEST(ConfigFile, VendaroConfigNamesTheFileElseTheUsersConfigFolder)
{
    EnvGuard guard("VENDARO_CONFIG");
    qputenv("VENDARO_CONFIG", "/srv/kasse/vendaro-test.ini");
    EXPECT_EQ(Config::defaultFilePath(), QStringLiteral("/srv/kasse/vendaro-test.ini"));
    // An empty VENDARO_CONFIG is treated like an unset one and falls back to the user's config
    // folder.
    qputenv("VENDARO_CONFIG", "");
    const QString expected = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/vendaro/vendaro.ini");
    EXPECT_EQ(Config::defaultFilePath(), expected);
    qunsetenv("VENDARO_CONFIG");
    EXPECT_EQ(Config::defaultFilePath(), expected);
}

TEST(ActiveConfig, LoadsTheNamedFileOnFirstUseAndScopesRestore)
{
    EnvGuard guard("VENDARO_CONFIG");
    vdtest::TempDir dir;
    const QString path = dir.file(QStringLiteral("aktiv.ini"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[ordavia]\ndata_folder=/srv/ordavia\n");
    f.close();
    qputenv("VENDARO_CONFIG", path.toLocal8Bit());

    // Clearing the active config makes the next activeConfig() call load the file named by
    // VENDARO_CONFIG; the previous config is kept and restored at the end.
    const std::optional<Config> before = vdsys::setActiveConfig(std::nullopt);
    EXPECT_EQ(vdsys::activeConfig().ordaviaFolder(), QStringLiteral("/srv/ordavia"));
    EXPECT_EQ(vdsys::activeConfig().filePath(), path);
    {
        // The scope puts an empty config in place until it ends, and then the loaded one comes
        // back.
        vdsys::ScopedConfig scope(Config {});
        EXPECT_EQ(vdsys::activeConfig().ordaviaFolder(), QString());
    }
    EXPECT_EQ(vdsys::activeConfig().ordaviaFolder(), QStringLiteral("/srv/ordavia"));
    vdsys::setActiveConfig(before);
}

// The mode bits of a file (owner, group, others).
QFileDevice::Permissions modeOf(const QString& path)
{
    // Qt also reports the current user's access as the User bits; masking them out leaves the
    // owner, group and other bits, which can be compared with the mode passed to setPermissions.
    return QFile::permissions(path)
        & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}

// Writing a setting changes its own line (or adds it to its section) and nothing else.
struct WriteCase {
    const char* name;
    QByteArray before;
    QByteArray after;
};

void PrintTo(const WriteCase& c, std::ostream* os)
{
    *os << c.name;
}

class IniWrite : public testing::TestWithParam<WriteCase> { };

TEST_P(IniWrite, OnlyTheSettingsLineChanges)
{
    const WriteCase& c = GetParam();
    // Only the terminal_password line of [devices] is replaced; the same key in [tse] stays as it
    // is, and the new value is written quoted with the blanks around '=' dropped.
    EXPECT_EQ(
        vdsys::iniWithValue(c.before, QStringLiteral("devices/terminal_password"), QStringLiteral("123456")),
        c.after);
}

// A missing key goes after the section's last entry and before its blank line, a missing section
// is appended after a blank line, a file without a final newline gets one, and CRLF endings are
// kept.
INSTANTIATE_TEST_SUITE_P(Cases, IniWrite,
    testing::Values(WriteCase { "ReplacedInItsSection",
                        "; Kommentar\n[devices]\ncom_folder=/tmp\nterminal_password = "
                        "000000\n[tse]\nterminal_password=x\n",
                        "; "
                        "Kommentar\n[devices]\ncom_folder=/"
                        "tmp\nterminal_password=\"123456\"\n[tse]\nterminal_password=x\n" },
        WriteCase { "AddedToItsSection", "[devices]\ncom_folder=/tmp\n\n[tse]\nlog_folder=/k\n",
            "[devices]\ncom_folder=/tmp\nterminal_password=\"123456\"\n\n[tse]\nlog_folder=/k\n" },
        WriteCase { "SectionAdded", "[tse]\nlog_folder=/k",
            "[tse]\nlog_folder=/k\n\n[devices]\nterminal_password=\"123456\"\n" },
        WriteCase { "EmptyFile", "", "[devices]\nterminal_password=\"123456\"\n" },
        WriteCase { "CrLfKept", "[devices]\r\nterminal_password=1\r\n",
            "[devices]\r\nterminal_password=\"123456\"\r\n" }),
    [](const testing::TestParamInfo<WriteCase>& i) { return std::string(i.param.name); });

TEST(StoreSetting, WritesTheActiveFileKeepsItsModeAndReloads)
{
    vdtest::TempDir dir;
    const QString path = dir.file(QStringLiteral("vendaro.ini"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("# von Hand\n[tables]\npassword=Abcd1234\n");
    }
    const QFileDevice::Permissions mode
        = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    // Group read is added so the test can see that the writer keeps an existing mode instead of
    // applying its own.
    QFile::setPermissions(path, mode);
    vdsys::ScopedConfig scoped(Config::load(path));
    QString error;
    // storeSetting writes to the active config's file and then reloads it, so both the new value
    // and the untouched password read back through activeConfig.
    ASSERT_TRUE(vdsys::storeSetting(Setting::DevicesTerminalPassword, QStringLiteral("654321"), &error))
        << error.toStdString();
    EXPECT_EQ(vdsys::activeConfig().text(Setting::DevicesTerminalPassword), QStringLiteral("654321"));
    EXPECT_EQ(vdsys::activeConfig().tablePassword(), QStringLiteral("Abcd1234"));
    EXPECT_EQ(modeOf(path), mode);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(),
        QByteArray("# von Hand\n[tables]\npassword=Abcd1234\n\n[devices]\nterminal_password=\"654321\"\n"));
    // A value its rule refuses is not written; the message does not hold it.
    ASSERT_FALSE(vdsys::storeSetting(Setting::TablePassword, QStringLiteral("kurzGeh"), &error));
    EXPECT_FALSE(error.contains(QStringLiteral("kurzGeh")));
    // After a refusal, the active config still holds the earlier password.
    EXPECT_EQ(vdsys::activeConfig().tablePassword(), QStringLiteral("Abcd1234"));
}

TEST(StoreSetting, ANewFileIsReadableByItsOwnerOnly)
{
    vdtest::TempDir dir;
    // The folder neu does not exist yet, so storing must create both the folder and the file.
    const QString path = dir.path() + QStringLiteral("/neu/vendaro.ini");
    vdsys::ScopedConfig scoped(Config::load(path));
    QString error;
    ASSERT_TRUE(vdsys::storeSetting(Setting::DevicesTerminalPassword, QStringLiteral("111111"), &error))
        << error.toStdString();
    // A file that storeSetting creates gets read and write for its owner only.
    EXPECT_EQ(modeOf(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(Config::load(path).text(Setting::DevicesTerminalPassword), QStringLiteral("111111"));
}

} // namespace
