/*
 * Defines the settings schema as a table indexed by Setting and loads an INI file into a Config
 * that keeps only the values passing the schema's checks. Config::load checks each present key
 * with refusal() and records a German problem text in place of a refused value, so text() and
 * list() fall back to the row's default. activeConfig() loads the default file lazily into a
 * static slot that setActiveConfig() replaces. storeSetting() checks a value the same way,
 * rewrites the file's text through iniWithValue() and then reloads the active config from the
 * written file.
 */
#include "system/config.h"

#include <QDir>
#include <QFile>
#include <unistd.h>

#include "system/paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>
#include <array>

namespace vdsys {

namespace {

// One row per Setting in enum order: settingDef() indexes this array by the enum value, so a new
// setting goes in at its enum position and the array size grows with it.
const std::array<SettingDef, 41>& schema()
{
    static const std::array<SettingDef, 41> rows { {
        { Setting::TablePassword, "tables/password", SettingType::Secret, QStringLiteral("Lemb0815") },
        { Setting::OrdaviaFolder, "ordavia/data_folder", SettingType::Folder, QString() },
        { Setting::AliasKaslokal, "aliases/kaslokal", SettingType::Folder, QString() },
        { Setting::AliasKasnetz, "aliases/kasnetz", SettingType::Folder, QString() },
        { Setting::AliasOrdavdat, "aliases/ordavdat", SettingType::Folder, QString() },
        { Setting::TempFolder, "folders/temp", SettingType::Folder, QString() },
        { Setting::TempSubfolders, "folders/temp_subfolders", SettingType::TextList, QStringList() },
        { Setting::RemoteSupportCommand, "support/command", SettingType::Command, QString() },
        { Setting::RemoteSupportAddress, "support/download_address", SettingType::Address, QString() },
        { Setting::UpdateAddress, "update/download_address", SettingType::Address, QString() },
        { Setting::Variant64MasterData, "folders/variant64_master_data", SettingType::Folder, QString() },
        { Setting::FeatureNetz, "features/network", SettingType::Flag, QStringLiteral("false") },
        { Setting::FeatureAuftrag, "features/order_link", SettingType::Flag, QStringLiteral("false") },
        { Setting::FeatureWg, "features/goods_group_only", SettingType::Flag, QStringLiteral("false") },
        { Setting::FeatureBestand, "features/stock", SettingType::Flag, QStringLiteral("false") },
        { Setting::FeatureLager, "features/storage_places", SettingType::Flag, QStringLiteral("false") },
        { Setting::FeatureStueck, "features/bills_of_materials", SettingType::Flag, QStringLiteral("false") },
        { Setting::FeatureGutvw, "features/vouchers", SettingType::Flag, QStringLiteral("false") },
        { Setting::FeatureGastro, "features/restaurant", SettingType::Flag, QStringLiteral("false") },
        { Setting::TseBaseUrl, "tse/base_url", SettingType::Address,
            QStringLiteral("https://kassensichv-middleware.fiskaly.com/api/v2/") },
        { Setting::TseDsfinvkUrl, "tse/dsfinvk_url", SettingType::Address,
            QStringLiteral("https://dsfinvk.fiskaly.com/api/v1/") },
        { Setting::TseCaFile, "tse/ca_file", SettingType::Text, QString() },
        { Setting::TseSetupPassword, "tse/setup_password", SettingType::Secret, QStringLiteral("Tse#Einr1") },
        { Setting::TseDevMarker, "tse/development_marker", SettingType::Folder, QString() },
        { Setting::TseTestKeyPrefix, "tse/test_key_prefix", SettingType::Text, QStringLiteral("test_") },
        { Setting::TseBindingFolder, "tse/binding_folder", SettingType::Folder, QString() },
        { Setting::TseBindingFolderRemote, "tse/binding_folder_remote", SettingType::Folder, QString() },
        { Setting::TseLogFolder, "tse/log_folder", SettingType::Folder, QString() },
        { Setting::ReportPdfFolder, "report/pdf_folder", SettingType::Folder, QString() },
        { Setting::DevicesComFolder, "devices/com_folder", SettingType::Folder, QString() },
        { Setting::ClosingCorrectionPassword, "closing/correction_password", SettingType::Secret,
            QStringLiteral("korrektur#ab") },
        { Setting::DevicesParallelPort, "devices/parallel_port", SettingType::Folder,
            QStringLiteral("/dev/lp0") },
        { Setting::DevicesTerminalPassword, "devices/terminal_password", SettingType::Secret,
            QStringLiteral("000000") },
        { Setting::FilabMandant1, "filab/mandant1", SettingType::TextList, QStringList() },
        { Setting::FilabMandant2, "filab/mandant2", SettingType::TextList, QStringList() },
        { Setting::FilabMandant3, "filab/mandant3", SettingType::TextList, QStringList() },
        { Setting::FilabMandant4, "filab/mandant4", SettingType::TextList, QStringList() },
        { Setting::FilabMandant5, "filab/mandant5", SettingType::TextList, QStringList() },
        { Setting::FilabMandant6, "filab/mandant6", SettingType::TextList, QStringList() },
        { Setting::FilabArticleExportFolder, "filab/article_export_folder", SettingType::Folder, QString() },
        { Setting::WindowArea, "window/area", SettingType::Text, QString() },
    } };
    return rows;
}

// The length refusal() demands of the table password; other secrets may have any length.
constexpr qsizetype kTablePasswordLength = 8;

// The raw INI value as text; an unquoted value with commas arrives as a list.
QString asText(const QVariant& v)
{
    // Joined with ", " so a value read as the list [a, b] becomes the text "a, b".
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QStringLiteral(", "));
    return v.toString();
}

QStringList asList(const QVariant& v)
{
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    // A single value becomes a one-item list after trimming; an empty or blank value gives an
    // empty list rather than one empty item.
    const QString s = v.toString().trimmed();
    return s.isEmpty() ? QStringList() : QStringList { s };
}

// "x, y, width, height" as a rectangle; an empty text gives an empty rectangle, a text of
// another form nullopt.
std::optional<QRect> parseArea(const QString& text)
{
    // Blank means no stored area, which is accepted and gives QRect().
    if (text.trimmed().isEmpty())
        return QRect();
    const QStringList t = text.split(QLatin1Char(','));
    if (t.size() != 4)
        return std::nullopt;
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = t[i].trimmed().toInt(&ok);
        // Negative numbers are refused in all four places: "10, 20, 800, 600" gives QRect(10, 20,
        // 800, 600), "10, 20, 800" and "-5, 0, 800, 600" give nullopt.
        if (!ok || v[i] < 0)
            return std::nullopt;
    }
    // A zero width or height is refused, so only the blank text above yields an empty rectangle.
    if (v[2] == 0 || v[3] == 0)
        return std::nullopt;
    return QRect(v[0], v[1], v[2], v[3]);
}

// A command line split into program and arguments: blanks separate, double quotes
// group (and "" is an empty argument that keeps its place). nullopt when a quote is
// left open. Nothing else is interpreted; no shell ever sees the text.
std::optional<QStringList> splitCommand(const QString& text)
{
    QStringList out;
    QString current;
    bool inQuotes = false;
    // started marks that a quote or a character was seen since the last separator, so a quote pair
    // with nothing inside still gives an empty argument while runs of blanks give none: prog "a b"
    // "" gives [prog, a b, ""].
    bool started = false;
    for (QChar c : text) {
        // Quotes toggle grouping and are dropped; they may sit inside a word, so ab"c d"e gives
        // the one argument abc de.
        if (c == QLatin1Char('"')) {
            inQuotes = !inQuotes;
            started = true;
        } else if (!inQuotes && (c == QLatin1Char(' ') || c == QLatin1Char('\t'))) {
            if (started)
                out << current;
            current.clear();
            started = false;
        } else {
            current += c;
            started = true;
        }
    }
    // An odd number of quotes makes the whole command unusable: refusal() reports it and
    // remoteSupportCommand() gives an empty list.
    if (inQuotes)
        return std::nullopt;
    if (started)
        out << current;
    return out;
}

// Checks one value against its row; returns an empty text when it is usable.
QString refusal(const SettingDef& def, const QVariant& value)
{
    // Every type is checked on its text form, so a value QSettings read as a list is checked as
    // "a, b".
    const QString text = asText(value);
    switch (def.type) {
    case SettingType::Secret:
        // Only the table password has a length rule; every other secret passes whatever it holds,
        // empty included.
        if (def.setting == Setting::TablePassword && text.size() != kTablePasswordLength)
            return QStringLiteral("muss genau %1 Zeichen haben").arg(kTablePasswordLength);
        return QString();
    case SettingType::Folder:
        // Any backslash is taken as a Windows path; paths with forward slashes and the empty text
        // pass.
        if (text.contains(QLatin1Char('\\')))
            return QStringLiteral("ist ein Windows-Pfad; bitte einen Ordner dieses Systems angeben");
        return QString();
    case SettingType::Command:
        if (!splitCommand(text))
            return QStringLiteral("hat ein Anführungszeichen, das nicht geschlossen wird");
        return QString();
    case SettingType::Address: {
        // An empty address is allowed; a non-empty one must parse in strict mode and use http,
        // https or file.
        if (text.trimmed().isEmpty())
            return QString();
        const QUrl url(text.trimmed(), QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid()
            || (scheme != QLatin1String("http") && scheme != QLatin1String("https")
                && scheme != QLatin1String("file")))
            return QStringLiteral("ist keine http-, https- oder file-Adresse");
        // The two TSE addresses also demand https, so an http or file address that passes the
        // general check is still refused for them.
        if ((def.setting == Setting::TseBaseUrl || def.setting == Setting::TseDsfinvkUrl)
            && scheme != QLatin1String("https"))
            return QStringLiteral("ist keine https-Adresse");
        return QString();
    }
    case SettingType::Flag: {
        const QString t = text.trimmed().toLower();
        // Spellings compare after trimming and lowering; flag() later reads true, 1, ja and yes as
        // true and the rest of this list as false.
        static const QStringList known = { "true", "false", "1", "0", "ja", "nein", "yes", "no" };
        if (!known.contains(t))
            return QStringLiteral("ist weder true noch false");
        return QString();
    }
    case SettingType::Text:
        // Of the text settings only the window area has a form to check; the others take any text.
        if (def.setting == Setting::WindowArea && !parseArea(text))
            return QStringLiteral("ist nicht \"x, y, Breite, Höhe\" in Bildpunkten (vier ganze Zahlen, "
                                  "Breite und Höhe über 0)");
        return QString();
    case SettingType::TextList:
        return QString();
    }
    return QString();
}

} // namespace

// A view over the function-local static table, valid for the rest of the run.
std::span<const SettingDef> settingSchema()
{
    return std::span<const SettingDef>(schema().data(), schema().size());
}

const SettingDef& settingDef(Setting s)
{
    const auto& rows = schema();
    // The assert checks that the row at the enum's index is that setting's row; a release build
    // returns whatever row sits there.
    Q_ASSERT(rows[std::size_t(s)].setting == s);
    return rows[std::size_t(s)];
}

Config::Config() = default;

Config Config::load(const QString& filePath)
{
    Config c;
    c.filePath_ = filePath;
    const QFileInfo info(filePath);
    // A missing file is no problem: the Config keeps its path, holds no values and every setting
    // reports its default. An unreadable file or an INI error adds one problem and likewise loads
    // nothing.
    if (!info.exists())
        return c;
    if (!info.isFile() || !info.isReadable()) {
        c.problems_ << QStringLiteral("%1: die Einstellungsdatei kann nicht gelesen werden").arg(filePath);
        return c;
    }
    QSettings ini(filePath, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        c.problems_ << QStringLiteral("%1: die Einstellungsdatei kann nicht gelesen werden").arg(filePath);
        return c;
    }
    // Only keys named in the schema are read; other keys in the file are ignored, and a refused
    // value is reported and left out so its default applies.
    for (const SettingDef& def : schema()) {
        const QString key = QString::fromLatin1(def.key);
        if (!ini.contains(key))
            continue;
        const QVariant raw = ini.value(key);
        const QString why = refusal(def, raw);
        if (!why.isEmpty()) {
            c.problems_ << QStringLiteral("%1: %2 %3").arg(filePath, key, why);
            continue;
        }
        // Lists keep their items, secrets are stored exactly as read with blanks included, and
        // every other value is stored trimmed.
        if (def.type == SettingType::TextList)
            c.values_.insert(int(def.setting), asList(raw));
        else if (def.type == SettingType::Secret)
            c.values_.insert(int(def.setting), asText(raw));
        else
            c.values_.insert(int(def.setting), asText(raw).trimmed());
    }
    return c;
}

QRect Config::windowArea() const
{
    // Empty text and text that does not parse both give QRect().
    return parseArea(text(Setting::WindowArea)).value_or(QRect());
}

QString Config::defaultFilePath()
{
    // VENDARO_CONFIG, when set and non-empty, names the file directly; otherwise the user's config
    // location is used, with ~/.config when Qt reports none.
    const QString env = qEnvironmentVariable("VENDARO_CONFIG");
    if (!env.isEmpty())
        return env;
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/vendaro/vendaro.ini");
}

QString Config::folder() const
{
    // The folder holding the settings file, absolute even for a relative path; empty for a Config
    // that was not loaded from a path.
    return filePath_.isEmpty() ? QString() : QFileInfo(filePath_).absolutePath();
}

QString Config::text(Setting s) const
{
    // For single-value settings only: a stored value wins, otherwise the row's default converted
    // to text.
    Q_ASSERT(settingDef(s).type != SettingType::TextList);
    const auto it = values_.constFind(int(s));
    return it != values_.constEnd() ? it->toString() : settingDef(s).defaultValue.toString();
}

QStringList Config::list(Setting s) const
{
    Q_ASSERT(settingDef(s).type == SettingType::TextList);
    const auto it = values_.constFind(int(s));
    return it != values_.constEnd() ? it->toStringList() : settingDef(s).defaultValue.toStringList();
}

QString Config::aliasFolder(const QString& alias) const
{
    // Aliases compare without case and surrounding blanks; an unknown alias gives an empty folder,
    // the same as a known alias whose folder is not set.
    const QString a = alias.trimmed().toLower();
    if (a == QLatin1String("kaslokal"))
        return text(Setting::AliasKaslokal);
    if (a == QLatin1String("kasnetz"))
        return text(Setting::AliasKasnetz);
    if (a == QLatin1String("ordavdat"))
        return text(Setting::AliasOrdavdat);
    return QString();
}

QString Config::tempFolder(const QString& localFolder) const
{
    // Creates the folder with any missing parents and sets it to owner-only, also when it already
    // existed with a wider mode; the path is returned either way.
    const auto eigenerOrdner = [](const QString& folder) {
        QDir().mkpath(folder);
        QFile::setPermissions(
            folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return folder;
    };
    // A folder of this user's own (mode 0700) below the configured root, so no other user
    // of the machine reads or replaces the temporary tables.
    QString root = text(Setting::TempFolder);
    if (root.trimmed().isEmpty())
        root = QDir::tempPath();
    // The user id in the name keeps users apart on a shared root: uid 1000 gets vendaro-1000 below
    // it.
    const QString folder = eigenerOrdner(joinPath(root, QStringLiteral("vendaro-%1").arg(::getuid())));
    if (localFolder.trimmed().isEmpty())
        return folder;
    // Below it one folder per local folder: the program running on one local folder (its lock
    // file makes it the only one) deletes and rewrites its temporary tables at its start and
    // at every report, which must never touch those of a till on another local folder run by
    // the same user (two tills on one machine, a test run beside the till).
    const QByteArray pfad = QDir::cleanPath(QFileInfo(localFolder.trimmed()).absoluteFilePath()).toUtf8();
    // The name is "kasse-" plus the first 16 hex digits of the SHA-1 of the cleaned absolute path,
    // so one local folder maps to one subfolder whether it was given relative or with a trailing
    // slash.
    const QString name = QStringLiteral("kasse-")
        + QString::fromLatin1(QCryptographicHash::hash(pfad, QCryptographicHash::Sha1).toHex().left(16));
    return eigenerOrdner(joinPath(folder, name));
}

QStringList Config::remoteSupportCommand() const
{
    // An unclosed quote gives an empty list, the same as no command set.
    return splitCommand(text(Setting::RemoteSupportCommand)).value_or(QStringList());
}

namespace {

std::optional<Config>& slot()
{
    // Empty until activeConfig() first asks or setActiveConfig() fills it.
    static std::optional<Config> c;
    return c;
}

} // namespace

const Config& activeConfig()
{
    auto& c = slot();
    // The default file is loaded once, on first use; later changes to it are seen only through
    // setActiveConfig() or storeSetting().
    if (!c)
        c = Config::load(Config::defaultFilePath());
    return *c;
}

std::optional<Config> setActiveConfig(std::optional<Config> c)
{
    std::optional<Config> previous = std::move(slot());
    // Passing nullopt empties the slot, so the next activeConfig() loads the default file again.
    slot() = std::move(c);
    return previous;
}

bool Config::flag(Setting s) const
{
    // Any text other than the four true spellings counts as false, an empty default included.
    const QString t = text(s).trimmed().toLower();
    return t == QLatin1String("true") || t == QLatin1String("1") || t == QLatin1String("ja")
        || t == QLatin1String("yes");
}

QByteArray iniWithValue(const QByteArray& ini, const QString& key, const QString& value)
{
    // key is "section/name"; the value is always written quoted with backslashes and quotes
    // escaped, so a"b becomes name="a\"b".
    const qsizetype slash = key.indexOf(QLatin1Char('/'));
    const QByteArray section = key.left(slash).toUtf8();
    const QByteArray name = key.mid(slash + 1).toUtf8();
    QString quoted = value;
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    // The existing line-end style is kept: CRLF when any line has one, else LF.
    const QByteArray eol = ini.contains("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
    const QByteArray line = name + "=\"" + quoted.toUtf8() + "\"";

    // Splitting on LF and dropping the empty piece after a final line end gives the lines; the CRs
    // stripped below come back through the join with eol.
    QList<QByteArray> lines = ini.isEmpty() ? QList<QByteArray>() : ini.split('\n');
    const bool endsWithEol = ini.endsWith('\n');
    if (endsWithEol)
        lines.removeLast();
    for (QByteArray& l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    auto isHeader = [](const QByteArray& l) {
        const QByteArray t = l.trimmed();
        return t.startsWith('[') && t.endsWith(']');
    };
    bool inSection = false;
    bool replaced = false;
    qsizetype insertAt = -1; // the first line of the section's first instance
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray t = lines[i].trimmed();
        if (isHeader(lines[i])) {
            // Section names compare after trimming inside the brackets, byte for byte and with
            // case; the section stays open until the next header.
            inSection = t.mid(1, t.size() - 2).trimmed() == section;
            if (inSection && insertAt < 0)
                insertAt = i + 1;
            continue;
        }
        if (!inSection)
            continue;
        const qsizetype eq = t.indexOf('=');
        // Every matching key in every instance of the section is replaced, so duplicates all take
        // the new value; a line starting with '=' never matches.
        if (eq > 0 && t.left(eq).trimmed() == name) {
            lines[i] = line;
            replaced = true;
        }
    }
    if (!replaced) {
        if (insertAt >= 0) {
            // After the last non-blank line of the first instance of the section.
            qsizetype end = insertAt;
            for (qsizetype i = insertAt; i < lines.size() && !isHeader(lines[i]); ++i)
                if (!lines[i].trimmed().isEmpty())
                    end = i + 1;
            lines.insert(end, line);
        } else {
            // A missing section is appended at the end, after a blank line unless the text already
            // ends with one: an empty ini gives "[tse]", then ca_file="x" and a line end.
            if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
                lines << QByteArray();
            lines << "[" + section + "]" << line;
        }
    }
    QByteArray out = lines.join(eol);
    // A final line end is written when the input had one or a line was added, so an appended line
    // is never left unterminated.
    if (endsWithEol || !replaced)
        out += eol;
    return out;
}

bool storeSetting(Setting s, const QString& value, QString* error)
{
    const SettingDef& def = settingDef(s);
    const QString key = QString::fromLatin1(def.key);
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // Lists have no one-line form here, and iniWithValue() needs exactly one '/' to split section
    // from name.
    if (def.type == SettingType::TextList || key.count(QLatin1Char('/')) != 1)
        return fail(QStringLiteral("%1 kann hier nicht gespeichert werden").arg(key));
    const QString why = refusal(def, value);
    if (!why.isEmpty())
        return fail(QStringLiteral("%1 %2").arg(key, why));
    // The file written is the one the active config came from, so an unset active config first
    // loads the default file.
    const QString path = activeConfig().filePath();
    if (path.isEmpty())
        return fail(
            QStringLiteral("Es ist keine Einstellungsdatei bestimmt; %1 wurde nicht gespeichert").arg(key));
    const QFileInfo info(path);
    // An existing path is resolved through symlinks so the save replaces the linked file and not
    // the link.
    const QString target = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    QByteArray old;
    std::optional<QFileDevice::Permissions> mode;
    if (info.exists()) {
        QFile f(target);
        if (!f.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("%1: die Einstellungsdatei kann nicht gelesen werden").arg(path));
        old = f.readAll();
        mode = f.permissions();
    } else if (!QDir().mkpath(info.absolutePath())) {
        return fail(QStringLiteral("%1: der Ordner kann nicht angelegt werden").arg(info.absolutePath()));
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file as it was.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("%1: die Einstellungsdatei kann nicht geschrieben werden").arg(path));
    out.write(iniWithValue(old, key, value));
    if (!out.commit())
        return fail(QStringLiteral("%1: die Einstellungsdatei kann nicht geschrieben werden").arg(path));
    // The old file's mode is set again on the written file; a new file gets owner read and write
    // only.
    QFile::setPermissions(target, mode.value_or(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // Reloading from the written file makes activeConfig() show the new value together with the
    // rest of the file, and its problem list becomes whatever this load finds.
    setActiveConfig(Config::load(path));
    return true;
}

} // namespace vdsys
