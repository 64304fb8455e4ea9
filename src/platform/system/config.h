// The installation's settings, in place of the Windows registry and the
// database-engine aliases.
//
// All settings of the program are read here and nowhere else, from one INI file
// (QSettings, IniFormat, UTF-8). The file is the one VENDARO_CONFIG names, else
// vendaro/vendaro.ini in the user's configuration folder (~/.config unless
// XDG_CONFIG_HOME says otherwise). A missing file means every setting has its
// default. Each setting is one row of the schema below: key, type, default. Installers find
// every key in doc/einstellungen.md; the SettingsDoc tests hold that page to this schema, so a
// new setting is documented there in the same change.
//
// A value that breaks its type's rule is not used: its default applies and the
// key goes into problems(). Programs show the problems at start and stop, since a
// wrong password or folder must not be guessed around. Problem texts never hold the
// value of a secret, and nothing here logs a value.
//
// Note on the INI format: QSettings reads an unquoted value with commas as a list
// and treats '\' and '"' specially, so a text with commas, backslashes or quotes is
// written in double quotes with \\ for a backslash and \" for a quote, for example
//   command="/opt/support/start \"--name Kasse 1\" \"\""
//
// A Config is a value; once loaded it never changes. Read it from the
// user-interface thread.
#pragma once

#include <QHash>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <span>

namespace vdsys {

enum class Setting {
    TablePassword, // tables/password: the password of the two enciphered credential tables
    OrdaviaFolder, // ordavia/data_folder: Ordavia's root folder (its tables lie in daten/)
    AliasKaslokal, // aliases/kaslokal: the till's local folder, for the starter
    AliasKasnetz, // aliases/kasnetz: the folder shared by all tills, for the starter
    AliasOrdavdat, // aliases/ordavdat: Ordavia's data folder, for the starter
    TempFolder, // folders/temp: folder of the temporary report tables
    TempSubfolders, // folders/temp_subfolders: customer-specific subfolders of the temp folder
    RemoteSupportCommand, // support/command: remote-support program and its arguments
    RemoteSupportAddress, // support/download_address: page opened when no remote-support command is set
    UpdateAddress, // update/download_address: download address of the update package
    Variant64MasterData, // folders/variant64_master_data: master-data folder of installation variant 64
    FeatureNetz, // features/network: several tills share the network folder
    FeatureAuftrag, // features/order_link: Ordavia's own tables are used (with the network)
    FeatureWg, // features/goods_group_only: sale by goods group only
    FeatureBestand, // features/stock: stock keeping per article
    FeatureLager, // features/storage_places: storage places
    FeatureStueck, // features/bills_of_materials: bills of materials
    FeatureGutvw, // features/vouchers: voucher management
    FeatureGastro, // features/restaurant: restaurant variant
    TseBaseUrl, // tse/base_url: https address of the cloud TSE signing API (v2), ending in "/"
    TseDsfinvkUrl, // tse/dsfinvk_url: https address of the cloud DSFinV-K API (v1), ending in "/"
    TseCaFile, // tse/ca_file: PEM file of the CA(s) trusted for the cloud TSE; empty: system store
    TseSetupPassword, // tse/setup_password: typed before a PC is bound to the TSE
    TseDevMarker, // tse/development_marker: file whose existence marks a development machine
    TseTestKeyPrefix, // tse/test_key_prefix: prefix of the service's test keys
    TseBindingFolder, // tse/binding_folder: folder of the PC-binding marker (binding mode L)
    TseBindingFolderRemote, // tse/binding_folder_remote: the same on the remote client's drive (mode R)
    TseLogFolder, // tse/log_folder: folder of the daily TSE protocol logs; empty: klog below the local folder
    ReportPdfFolder, // report/pdf_folder: every report print goes as a PDF file into this folder; empty: the
                     // printer
    DevicesComFolder, // devices/com_folder: folder whose entries COM1, COM2, ... name the serial ports;
                      // empty: /dev/ttyS0, ...
    ClosingCorrectionPassword, // closing/correction_password: access code (lower case) before a stored
                               // closing is sent again
    DevicesParallelPort, // devices/parallel_port: the device of the parallel printer that opens the drawer
                         // (in place of "LPT1:")
    DevicesTerminalPassword, // devices/terminal_password: the card terminal's password, six digits; never
                             // logged or shown
    // filab/mandant1 .. filab/mandant6: the mandant table of the branch closing, one row each:
    // mandant name, its Ordavia folder below Ordavia's root folder, its cash-book folder below
    // the accounting folder, its cash account (INI: Name, Ordaviaordner, Kassenbuchordner, Konto)
    FilabMandant1,
    FilabMandant2,
    FilabMandant3,
    FilabMandant4,
    FilabMandant5,
    FilabMandant6,
    FilabArticleExportFolder, // filab/article_export_folder: the folder offered by the branch closing's
                              // article export
    WindowArea, // window/area: "x, y, width, height" of the screen that the main window takes in place of the
                // whole screen
};

enum class SettingType {
    Text, // any text
    Secret, // a text never logged or shown; the table password has exactly 8 characters
    Folder, // a folder of this system (not a Windows path)
    TextList, // a list of texts (INI: a, b, c)
    Command, // a program and its arguments: blanks separate, double quotes group, "" is an
             // empty argument; nothing else is interpreted and no shell runs it
    Address, // an http, https or file address; empty when not set
    Flag, // true or false (also 1/0, ja/nein, yes/no)
};

struct SettingDef {
    Setting setting;
    const char* key;
    SettingType type;
    QVariant defaultValue; // QString, or QStringList for TextList
};

// The schema, one row per Setting, in enum order.
std::span<const SettingDef> settingSchema();
const SettingDef& settingDef(Setting s);

class Config {
public:
    // All defaults, no file.
    Config();

    // Reads filePath. A missing file gives all defaults without a problem; an
    // unreadable or malformed one gives all defaults and a problem.
    static Config load(const QString& filePath);
    // VENDARO_CONFIG when set and not empty, else <config folder>/vendaro/vendaro.ini.
    static QString defaultFilePath();

    const QString& filePath() const { return filePath_; }
    // The folder of filePath() (empty for a Config without file).
    QString folder() const;
    // One German line per refused value or file problem, naming the file and the key;
    // empty when all is well.
    const QStringList& problems() const { return problems_; }

    // True when the file gave a usable value for s.
    bool isSet(Setting s) const { return values_.contains(int(s)); }
    // The value of a text-like setting (every type but TextList).
    QString text(Setting s) const;
    // The value of a TextList setting.
    QStringList list(Setting s) const;

    // Built-in default "Lemb0815", an installation setting like any other.
    QString tablePassword() const { return text(Setting::TablePassword); }
    QString ordaviaFolder() const { return text(Setting::OrdaviaFolder); }
    // Folder of an engine alias: "kaslokal", "kasnetz" or "ordavdat", in any letter
    // case; empty for an alias that is not set or not known.
    QString aliasFolder(const QString& alias) const;
    // The folder of the temporary report tables: a folder of this user's own (mode 0700),
    // "vendaro-<uid>", below the setting's root or the system's temporary folder; for a local
    // folder its own folder below that, "kasse-<16 hex digits of the SHA-1 of the local
    // folder's absolute path>" (mode 0700), so that the tills of one user on one machine never
    // share their temporary tables. Created.
    QString tempFolder(const QString& localFolder) const;
    QStringList tempSubfolders() const { return list(Setting::TempSubfolders); }
    // Program and arguments of the remote-support command; empty when not set.
    QStringList remoteSupportCommand() const;
    QString remoteSupportAddress() const { return text(Setting::RemoteSupportAddress); }
    QString updateAddress() const { return text(Setting::UpdateAddress); }
    // The part of the screen the main window takes (window/area); empty when not set.
    QRect windowArea() const;
    // A Flag setting.
    bool flag(Setting s) const;

private:
    QString filePath_;
    QHash<int, QVariant> values_; // only the usable values the file gave
    QStringList problems_;
};

// The active settings. Loaded from Config::defaultFilePath() on first use unless
// setActiveConfig() came first.
const Config& activeConfig();
// Replaces the active settings (nullopt: load again on next use) and returns the
// previous ones (nullopt when they had not been loaded yet).
std::optional<Config> setActiveConfig(std::optional<Config> c);

// Writes one setting (any type but TextList) into the file of the active settings and makes the
// file's values the active settings. Only the setting's own line changes (or is added, in its
// section): every other line of the file, comments included, keeps its bytes, and the file's
// owner and mode stay; a file not there yet is created (with its folder), readable and writable
// by its owner only. The value must pass its row's rule. False with *error (German, never
// holding the value) when the value is refused, the active settings have no file, or the file
// cannot be read or written; the file and the active settings are then unchanged.
bool storeSetting(Setting s, const QString& value, QString* error);
// The text of an INI file with key ("section/name") set to value, as storeSetting writes it (the
// value in double quotes, '\\' and '"' escaped; CR LF when the file uses it).
QByteArray iniWithValue(const QByteArray& ini, const QString& key, const QString& value);

// Installs settings for the lifetime of this object and restores the previous ones.
class ScopedConfig {
public:
    explicit ScopedConfig(Config c)
        : previous_(setActiveConfig(std::move(c)))
    {
    }
    ~ScopedConfig() { setActiveConfig(std::move(previous_)); }
    ScopedConfig(const ScopedConfig&) = delete;
    ScopedConfig& operator=(const ScopedConfig&) = delete;

private:
    std::optional<Config> previous_;
};

} // namespace vdsys
