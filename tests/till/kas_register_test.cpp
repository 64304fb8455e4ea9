// Naming of the journal files, and which day KasRegErzeugen continues or begins.
#include "support/kas_umgebung.h"

#include "core/kb_struktur.h"
#include "system/paths.h"
#include "till/kas_register.h"
#include "till/kas_tabellen.h"
#include "xbase/error.h"
#include "xbase/file_io.h"
#include "xbase/file_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

using namespace till;

namespace {

const QString S = "20240305_080709"; // the test clock's stamp
// D serves both as the suffix of an earlier day's files and as an archive name.
const QString D = "20240301_170000"; // an earlier day

TEST(KasRegNamen, Zeitstempel)
{
    // The stamp is yyyyMMdd_hhmmss with zero padding, so 8:07:09 becomes 080709.
    EXPECT_EQ(JournalZeitstempel(QDateTime(QDate(2024, 3, 5), QTime(8, 7, 9))), "20240305_080709");
    EXPECT_EQ(JournalZeitstempel(QDateTime(QDate(2031, 12, 31), QTime(23, 59, 58))), "20311231_235958");
}

TEST(KasRegNamen, Dateinamen)
{
    struct Fall {
        const char* name;
        Journal art;
        bool zentral;
        const char* cAbl;
        const char* erwartet;
    };
    // The till number or ZENTRAL comes after the prefix, followed by the stamp for the current day
    // or by cAbl otherwise. ZEITRAUMDRU shrinks to ZEITRAUM for a till but stays whole for the
    // central one, while LOKAL and archive dates are used as given.
    const Fall faelle[] = {
        { "TagPos", Journal::Pos, false, "", "POS_1_20240305_080709.dbf" },
        { "TagGeld", Journal::Geld, false, "", "GELDEA_1_20240305_080709.dbf" },
        { "TagBestand", Journal::Bestand, false, "", "BESTAND_1_20240305_080709.dbf" },
        { "TagProt", Journal::Prot, false, "", "PROT_1_20240305_080709.dbf" },
        { "ZentralTag", Journal::Pos, true, "", "POS_ZENTRAL_20240305_080709.dbf" },
        { "ZentralAblage", Journal::Geld, true, "20240301_170000", "GELDEA_ZENTRAL_20240301_170000.dbf" },
        { "ZentralZeitraum", Journal::Pos, true, "ZEITRAUMDRU", "POS_ZENTRAL_ZEITRAUMDRU.dbf" },
        { "Zeitraum", Journal::Pos, false, "ZEITRAUM", "POS_1_ZEITRAUM.dbf" },
        { "ZeitraumMitZusatz", Journal::Prot, false, "ZEITRAUMDRU", "PROT_1_ZEITRAUM.dbf" },
        { "Lokal", Journal::Bestand, false, "LOKAL", "BESTAND_1_LOKAL.dbf" },
        { "Archivtag", Journal::Pos, false, "20240301_170000", "POS_1_20240301_170000.dbf" },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(JournalDateiname(f.art, "1", f.zentral, f.cAbl, S), f.erwartet);
    }
}

// Names read back: the stamp from the end, so that a till number holding '_' stays whole.
TEST(KasRegNamen, NamenLesen)
{
    struct Fall {
        const char* name;
        const char* datei;
        const char* erwartet; // art|kassnr|stempel|zeitstempel; empty: refused
    };
    // TillWieEinDatum shows the stamp being cut from the end: "1_20240315" remains as the till
    // number. Prefix and extension match in any case, and the extension may be .nsx or missing.
    // LOKAL and ZEITRAUM are read with zeitstempel false. A Feb 30 date, hour 24, a seven-digit
    // date, an empty till number or an unknown prefix refuses the name.
    const Fall faelle[] = {
        { "Tag", "POS_1_20240315_181500.dbf", "Pos|1|20240315_181500|J" },
        { "TillMitUnterstrich", "POS_A_1_20240315_181500.dbf", "Pos|A_1|20240315_181500|J" },
        { "TillWieEinDatum", "GELDEA_1_20240315_20240315_181500.DBF", "Geld|1_20240315|20240315_181500|J" },
        { "TillEndetMitUnterstrich", "PROT_A__20240315_181500.dbf", "Prot|A_|20240315_181500|J" },
        { "KleinGeschrieben", "bestand_k-2_20240229_000000.dbf", "Bestand|k-2|20240229_000000|J" },
        { "Zentral", "POS_ZENTRAL_20240315_181500.nsx", "Pos|ZENTRAL|20240315_181500|J" },
        { "OhneEndung", "POS_1_2_20240315_181500", "Pos|1_2|20240315_181500|J" },
        { "Lokal", "POS_1_2_LOKAL.dbf", "Pos|1_2|LOKAL|N" },
        { "LokalKlein", "geldea_7_lokal.dbf", "Geld|7|LOKAL|N" },
        { "Zeitraum", "PROT_1_ZEITRAUM.dbf", "Prot|1|ZEITRAUM|N" },
        { "OhneKasse", "POS__20240315_181500.dbf", "" },
        { "NurStempel", "POS_20240315_181500.dbf", "" },
        { "UngueltigesDatum", "POS_1_20240230_181500.dbf", "" },
        { "UngueltigeZeit", "POS_1_20240315_246000.dbf", "" },
        { "KurzerStempel", "POS_1_2024031_181500.dbf", "" },
        { "AnderesPraefix", "EBELEGE_1_20240315_181500.dbf", "" },
        { "Belege", "ebelege.dbf", "" },
        { "NichtsDahinter", "POS_1.dbf", "" },
    };
    // Turns the journal kind into the word used in the expected strings.
    const auto text = [](Journal a) {
        switch (a) {
        case Journal::Pos:
            return "Pos";
        case Journal::Geld:
            return "Geld";
        case Journal::Bestand:
            return "Bestand";
        case Journal::Prot:
            return "Prot";
        case Journal::Belege:
            break;
        }
        return "Belege";
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const std::optional<JournalName> n = JournalNameLesen(f.datei);
        // A refused name yields an empty QString, which matches the empty expectation.
        const QString gelesen = n ? QStringLiteral("%1|%2|%3|%4")
                                        .arg(text(n->art), n->kassnr, n->stempel, n->zeitstempel ? "J" : "N")
                                  : QString();
        EXPECT_EQ(gelesen.toStdString(), f.erwartet);
    }
    // Every name the journal gives is read back as it was built.
    for (const char* kasse : { "1", "A_1", "_", "1_20240315", "ZEITRAUM1" })
        for (Journal art : { Journal::Pos, Journal::Geld, Journal::Bestand, Journal::Prot }) {
            SCOPED_TRACE(kasse);
            const std::optional<JournalName> n = JournalNameLesen(JournalDateiname(art, kasse, false, {}, S));
            ASSERT_TRUE(n.has_value());
            EXPECT_EQ(n->art, art);
            EXPECT_EQ(n->kassnr, kasse);
            EXPECT_EQ(n->stempel, S);
        }
}

TEST(KasRegNamen, AblageNamen)
{
    struct Fall {
        const char* cAbl;
        bool gueltig;
    };
    // Accepted are a date stamp, words and "A-b_9". Refused are empty names and those with "..",
    // either slash, '*', a space, a non-ASCII letter or a dot.
    const Fall faelle[] = { { "20240301_170000", true }, { "LOKAL", true }, { "ZEITRAUMDRU", true },
        { "A-b_9", true }, { "", false }, { "../x", false }, { "a/b", false }, { "a\\b", false },
        { "POS_*", false }, { "a b", false }, { "ä", false }, { "x.dbf", false } };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.cAbl);
        EXPECT_EQ(GueltigerAblageName(f.cAbl), f.gueltig);
    }
}

TEST(KasRegNamen, JournalOrdnerUndRolle)
{
    struct Fall {
        const char* name;
        bool zentral;
        const char* cAbl;
        bool korr;
        const char* ordner; // below the test folder
        bool ablage;
    };
    // The current day lives in <till>/aktuell, the central till in zentral/aktuell, and a date or
    // ZEITRAUM archive in <till>/ablage with ablage set. LOKAL stays in aktuell. With korr, an
    // archive (even a central one or LOKAL) moves into the till's year folder 2024 below ablage,
    // while korr without cAbl changes nothing.
    const Fall faelle[] = {
        { "Tag", false, "", false, "netz/1/aktuell/", false },
        { "ZentralTag", true, "", false, "netz/zentral/aktuell/", false },
        { "ZentralAblage", true, "20240301_170000", false, "netz/zentral/ablage/", true },
        { "Lokal", false, "LOKAL", false, "netz/1/aktuell/", false },
        { "Archivtag", false, "20240301_170000", false, "netz/1/ablage/", true },
        { "Zeitraum", false, "ZEITRAUM", false, "netz/1/ablage/", true },
        { "KorrekturArchivtag", false, "20240301_170000", true, "netz/1/ablage/2024/", true },
        { "KorrekturZentral", true, "20240301_170000", true, "netz/1/ablage/2024/", true },
        { "KorrekturLokal", false, "LOKAL", true, "netz/1/ablage/2024/", true },
        { "KorrekturOhneWirkungAmTag", false, "", true, "netz/1/aktuell/", false },
    };
    kastest::KassenOrdner u;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const JournalOrdner o = GibJournalOrdner(*u.hau, "1", f.zentral, f.cAbl, f.korr);
        EXPECT_TRUE(o.fehler.isEmpty()) << o.fehler.toStdString();
        EXPECT_EQ(o.pfad, u.pfad(f.ordner));
        EXPECT_EQ(o.ablage, f.ablage);
    }
    // A ".." in the correction path is refused only when korr is set. Clearing VAR_ABLPFAD breaks
    // archive folders but not the current day, and clearing VAR_NETZPFAD breaks the day as well.
    u.hau->VAR_ABLPFADZS = "/../x";
    EXPECT_FALSE(GibJournalOrdner(*u.hau, "1", false, D, true).fehler.isEmpty());
    u.hau->VAR_ABLPFAD.clear();
    EXPECT_FALSE(GibJournalOrdner(*u.hau, "1", false, D, false).fehler.isEmpty());
    EXPECT_TRUE(GibJournalOrdner(*u.hau, "1", false, "", false).fehler.isEmpty());
    u.hau->VAR_NETZPFAD.clear();
    EXPECT_FALSE(GibJournalOrdner(*u.hau, "1", false, "", false).fehler.isEmpty());
}

// ---- KasRegErzeugen

// Writes journal tables of one suffix into folder; records: one record in each.
void legeTag(const QString& ordner, const QString& suffix, const std::vector<Journal>& arten, bool mitSatz,
    const std::map<Journal, QString>& schreibung = {})
{
    // Creates every table with its journal's fields and tags. ebelege.dbf never carries the
    // suffix, and schreibung can replace any name to test case-insensitive lookup.
    QDir().mkpath(ordner);
    for (Journal a : arten) {
        QString name = JournalPraefix(a) + suffix + ".dbf";
        if (a == Journal::Belege)
            name = "ebelege.dbf";
        if (auto it = schreibung.find(a); it != schreibung.end())
            name = it->second;
        xb::Table::createTable(ordner + name, JournalFelder(a, 3), JournalTags(a));
        // With mitSatz each table gets one empty record through open, append, post and close,
        // which turns a table into one "with bookings".
        if (!mitSatz)
            continue;
        xb::Table t;
        t.setDatabaseName(ordner);
        t.setTableName(name);
        t.open();
        t.append();
        t.post();
        t.close();
    }
}

// The four dated journals. Belege is left out because its file name has no suffix.
const std::vector<Journal> kVier { Journal::Pos, Journal::Geld, Journal::Bestand, Journal::Prot };

// Maps every .dbf in the folder, listed without regard to case, to its bytes, so the state before
// and after a call can be compared by name and content.
std::map<QString, QByteArray> dateienVon(const QString& ordner)
{
    std::map<QString, QByteArray> m;
    for (const QString& n : xb::listFilesNoCase(ordner, "*.dbf"))
        m[n] = kastest::inhalt(ordner + n);
    return m;
}

// The defaults describe a plain networked call that is expected to succeed in netz/1/aktuell/.
struct TagFall {
    const char* name = "";
    std::function<void(kastest::KassenOrdner&)> vorher;
    bool netz = true;
    bool zentral = false;
    QString cAbl;
    bool korr = false;
    // expected
    bool ok = true;
    const char* ordner = "netz/1/aktuell/";
    QStringList namen; // tabTag, tabGeld, tabBestand, tabProt, tabBelege
    QStringList neu; // .dbf files the call added to the folder
    const char* meldung = ""; // part of the one box shown on failure
    int posSaetze = -1; // records of tabTag afterwards (-1: not checked)
    int belegSaetze = -1;
    bool neuAufgebaut = false; // existing files rewritten (the period tables)
};

TagFall fall(const char* name)
{
    TagFall c;
    c.name = name;
    return c;
}

// The order matches the fuenf list in pruefeTag: day, money, stock, log, then ebelege.dbf without
// a suffix.
QStringList tag(const QString& suffix)
{
    return { "POS_" + suffix + ".dbf", "GELDEA_" + suffix + ".dbf", "BESTAND_" + suffix + ".dbf",
        "PROT_" + suffix + ".dbf", "ebelege.dbf" };
}

std::vector<TagFall> tagFaelle()
{
    // These take the environment because its paths exist only once a case builds it.
    const auto aktuell = [](kastest::KassenOrdner& u) { return u.netz + "1/aktuell/"; };
    const auto ablage = [](kastest::KassenOrdner& u) { return u.netz + "1/ablage/"; };
    std::vector<TagFall> f;
    {
        // With nothing in the folder, all five tables are made with the clock's stamp S.
        TagFall c = fall("LeererOrdnerBeginntEinenTag");
        c.namen = tag("1_" + S);
        c.neu = tag("1_" + S);
        f.push_back(c);
    }
    {
        // A complete earlier day is continued under its own suffix D: no file is added and the
        // existing records stay.
        TagFall c = fall("EinTagWirdFortgesetzt");
        c.vorher = [=](kastest::KassenOrdner& u) {
            legeTag(aktuell(u), "1_" + D, kVier, true);
            legeTag(aktuell(u), "", { Journal::Belege }, true);
        };
        c.namen = tag("1_" + D);
        c.posSaetze = 1;
        c.belegSaetze = 1;
        f.push_back(c);
    }
    {
        // The first call makes the S files, then the clock moves on one hour (3600 * 1000 ms). The
        // second call must reopen the S files rather than begin a day stamped 09:07:09.
        TagFall c = fall("ZweiterAufrufAmSelbenTagOeffnetDieselbenDateien");
        c.vorher = [](kastest::KassenOrdner& u) {
            EXPECT_TRUE(KasRegErzeugen(*u.dm, *u.hau, false, QString()));
            for (xb::Table* t : u.dm->Tabellen())
                t->close();
            u.uhr.advance(3600 * 1000);
        };
        c.namen = tag("1_" + S);
        f.push_back(c);
    }
    {
        // The companion tables are found despite different letter case, so only ebelege.dbf is
        // created.
        TagFall c = fall("BegleiterInAndererSchreibung");
        c.vorher = [=](kastest::KassenOrdner& u) {
            legeTag(aktuell(u), "1_" + D, kVier, true,
                { { Journal::Pos, "pos_1_" + D + ".DBF" }, { Journal::Bestand, "Bestand_1_" + D + ".DBF" } });
        };
        c.namen = QStringList { "pos_1_" + D + ".DBF", "GELDEA_1_" + D + ".dbf", "Bestand_1_" + D + ".DBF",
            "PROT_1_" + D + ".dbf", "ebelege.dbf" };
        c.neu = QStringList { "ebelege.dbf" };
        f.push_back(c);
    }
    {
        // Two POS days in one folder stop the call with kMehrereTagesdateien.
        TagFall c = fall("ZweiTageBeendenDasProgramm");
        c.vorher = [=](kastest::KassenOrdner& u) {
            legeTag(aktuell(u), "1_" + D, kVier, true);
            legeTag(aktuell(u), "1_" + S, kVier, false);
        };
        c.ok = false;
        c.meldung = kMehrereTagesdateien;
        f.push_back(c);
    }
    {
        TagFall c = fall("NeuerTagOhneBegleiterBekommtSie");
        // A day whose POS table holds no records gets its missing companions created under D.
        c.vorher = [=](kastest::KassenOrdner& u) { legeTag(aktuell(u), "1_" + D, { Journal::Pos }, false); };
        c.namen = tag("1_" + D);
        c.neu = QStringList { "GELDEA_1_" + D + ".dbf", "BESTAND_1_" + D + ".dbf", "PROT_1_" + D + ".dbf",
            "ebelege.dbf" };
        f.push_back(c);
    }
    {
        // Unlike the case before, the tables hold records, so a missing GELDEA stops the call and
        // the message names the file.
        TagFall c = fall("TagMitBuchungenOhneGeldStoppt");
        c.vorher = [=](kastest::KassenOrdner& u) {
            legeTag(aktuell(u), "1_" + D, { Journal::Pos, Journal::Bestand, Journal::Prot }, true);
        };
        c.ok = false;
        c.meldung = "GELDEA_1_20240301_170000.dbf fehlt";
        f.push_back(c);
    }
    {
        TagFall c = fall("TagMitBuchungenOhneProtStoppt");
        c.vorher = [=](kastest::KassenOrdner& u) {
            legeTag(aktuell(u), "1_" + D, { Journal::Pos, Journal::Geld, Journal::Bestand }, true);
        };
        c.ok = false;
        c.meldung = "PROT_1_20240301_170000.dbf fehlt";
        f.push_back(c);
    }
    {
        // A name that merely contains the day's suffix belongs to another day.
        TagFall c = fall("AehnlicherNameIstKeinBegleiter");
        c.vorher = [=](kastest::KassenOrdner& u) {
            legeTag(aktuell(u), "1_" + D, { Journal::Pos, Journal::Bestand, Journal::Prot }, true);
            // Its name ends in 1_D but begins with X1_, so it is not the day's money table.
            legeTag(aktuell(u), "X1_" + D, { Journal::Geld }, true);
        };
        c.ok = false;
        c.meldung = "GELDEA_1_20240301_170000.dbf fehlt";
        f.push_back(c);
    }
    {
        // Offline with LOKAL and an empty folder, the day begins as 1_LOKAL.
        TagFall c = fall("OhneNetzLeererOrdnerBeginntLokal");
        c.netz = false;
        c.cAbl = "LOKAL";
        c.namen = tag("1_LOKAL");
        c.neu = tag("1_LOKAL");
        f.push_back(c);
    }
    {
        // Offline, an existing dated day is continued instead of a LOKAL one being started.
        TagFall c = fall("OhneNetzNachDemAbschlussGehtDerNeueTagWeiter");
        c.vorher = [=](kastest::KassenOrdner& u) { legeTag(aktuell(u), "1_" + D, kVier, true); };
        c.netz = false;
        c.cAbl = "LOKAL";
        c.namen = tag("1_" + D);
        c.neu = QStringList { "ebelege.dbf" };
        c.posSaetze = 1;
        f.push_back(c);
    }
    {
        // Offline, a dated day and a LOKAL day side by side count as two days.
        TagFall c = fall("OhneNetzZweiTageBeendenDasProgramm");
        c.vorher = [=](kastest::KassenOrdner& u) {
            legeTag(aktuell(u), "1_" + D, kVier, true);
            legeTag(aktuell(u), "1_LOKAL", kVier, true);
        };
        c.netz = false;
        c.cAbl = "LOKAL";
        c.ok = false;
        c.meldung = kMehrereTagesdateien;
        f.push_back(c);
    }
    {
        // With the network up, LOKAL begins its own 1_LOKAL tables next to the dated day and
        // leaves that day's bytes untouched.
        TagFall c = fall("MitNetzLokalIstDasOfflineJournal");
        c.vorher = [=](kastest::KassenOrdner& u) { legeTag(aktuell(u), "1_" + D, kVier, true); };
        c.cAbl = "LOKAL";
        c.namen = tag("1_LOKAL");
        c.neu = tag("1_LOKAL");
        f.push_back(c);
    }
    {
        TagFall c = fall("ZentraleKasse");
        c.zentral = true;
        c.ordner = "netz/zentral/aktuell/";
        c.namen = tag("ZENTRAL_" + S);
        c.neu = tag("ZENTRAL_" + S);
        f.push_back(c);
    }
    {
        // The archive's ebelege.dbf exists with one record and ends with none, while the missing
        // PROT is created empty.
        TagFall c = fall("ArchivtagOhneProtBekommtEinLeeresUndLeereBelege");
        c.vorher = [=](kastest::KassenOrdner& u) {
            legeTag(ablage(u), "1_" + D, { Journal::Pos, Journal::Geld, Journal::Bestand, Journal::Belege },
                true);
        };
        c.cAbl = D;
        c.ordner = "netz/1/ablage/";
        c.namen = tag("1_" + D);
        c.neu = QStringList { "PROT_1_" + D + ".dbf" };
        c.posSaetze = 1;
        c.belegSaetze = 0;
        f.push_back(c);
    }
    {
        TagFall c = fall("ArchivtagMitBuchungenOhneGeldStoppt");
        c.vorher = [=](kastest::KassenOrdner& u) { legeTag(ablage(u), "1_" + D, { Journal::Pos }, true); };
        c.cAbl = D;
        c.ordner = "netz/1/ablage/";
        c.ok = false;
        c.meldung = "GELDEA_1_20240301_170000.dbf fehlt";
        f.push_back(c);
    }
    {
        // The correction opens the day found in the year folder.
        TagFall c = fall("KorrekturImJahresordner");
        c.vorher = [=](kastest::KassenOrdner& u) { legeTag(ablage(u) + "2024/", "1_" + D, kVier, true); };
        c.cAbl = D;
        c.korr = true;
        c.ordner = "netz/1/ablage/2024/";
        c.namen = tag("1_" + D);
        c.neu = QStringList { "ebelege.dbf" };
        c.posSaetze = 1;
        f.push_back(c);
    }
    {
        // ZEITRAUMDRU opens the ZEITRAUM tables as they are, keeping the record and the bytes.
        TagFall c = fall("ZeitraumMitZusatzOeffnetOhneNeuaufbau");
        c.vorher = [=](kastest::KassenOrdner& u) { legeTag(ablage(u), "1_ZEITRAUM", kVier, true); };
        c.cAbl = "ZEITRAUMDRU";
        c.ordner = "netz/1/ablage/";
        c.namen = tag("1_ZEITRAUM");
        c.neu = QStringList { "ebelege.dbf" };
        c.posSaetze = 1;
        f.push_back(c);
    }
    {
        // Plain ZEITRAUM rebuilds the period tables: POS ends empty and the byte comparison is
        // skipped through neuAufgebaut.
        TagFall c = fall("ZeitraumWirdNeuAufgebaut");
        c.vorher = [=](kastest::KassenOrdner& u) { legeTag(ablage(u), "1_ZEITRAUM", kVier, true); };
        c.cAbl = "ZEITRAUM";
        c.ordner = "netz/1/ablage/";
        c.namen = tag("1_ZEITRAUM");
        c.neu = QStringList { "ebelege.dbf" };
        c.posSaetze = 0;
        c.neuAufgebaut = true;
        f.push_back(c);
    }
    {
        TagFall c = fall("KassennummerAusDenEinstellungen");
        // With no till number set, KASSNR is read from KVARDAT in the local folder, so "K7" leads
        // to netz/K7/aktuell/ and the K7_ names.
        c.vorher = [](kastest::KassenOrdner& u) {
            u.hau->VAR_KASSNR.clear();
            xb::Table::createTable(u.lokal + "KVARDAT.DBF", core::KvardatFelder());
            xb::Table& v = u.dm->tabVardat;
            v.setDatabaseName(u.lokal);
            v.open();
            v.append();
            v.setString("KASSNR", "K7");
            v.post();
        };
        c.ordner = "netz/K7/aktuell/";
        c.namen = tag("K7_" + S);
        c.neu = tag("K7_" + S);
        f.push_back(c);
    }
    {
        TagFall c = fall("UngueltigeKassennummer");
        c.vorher = [](kastest::KassenOrdner& u) { u.hau->VAR_KASSNR = "../1"; };
        c.ok = false;
        c.meldung = "Die Kassennummer \"../1\" ist ungültig";
        f.push_back(c);
    }
    {
        TagFall c = fall("UngueltigeAblage");
        c.cAbl = "../../x";
        c.ok = false;
        c.meldung = "Die Ablage \"../../x\" ist ungültig";
        f.push_back(c);
    }
    {
        TagFall c = fall("OhneNetzwerkordner");
        c.vorher = [](kastest::KassenOrdner& u) { u.hau->VAR_NETZPFAD.clear(); };
        c.ok = false;
        c.meldung = "Der Netzwerkordner ist nicht eingestellt";
        f.push_back(c);
    }
    return f;
}

// One case; an ASSERT ends only this case.
void pruefeTag(const TagFall& f)
{
    {
        kastest::KassenOrdner u;
        // Set before vorher runs, so each setup already sees the case's network state.
        u.hau->VAR_NETZ = f.netz;
        if (f.vorher)
            f.vorher(u);
        const QString ordner = u.pfad(f.ordner);
        // The snapshot is taken before the call, so that added files and changed bytes can be
        // found afterwards.
        const auto vorher = dateienVon(ordner);
        // Failing cases must show a warning. It is announced here because the box appears during
        // the call.
        if (!f.ok)
            u.boxen.expectWarning();

        const bool ok = KasRegErzeugen(*u.dm, *u.hau, f.zentral, f.cAbl, f.korr);

        EXPECT_EQ(ok, f.ok);
        // A failure also asks for the program to end; a success must not.
        EXPECT_EQ(vdsys::programEndRequested(), !f.ok);
        core::TdmKasse& dm = *u.dm;
        const std::vector<xb::Table*> fuenf { &dm.tabTag, &dm.tabGeld, &dm.tabBestand, &dm.tabProt,
            &dm.tabBelege };
        if (!f.ok) {
            ASSERT_EQ(u.boxen.shown().size(), 1);
            EXPECT_EQ(u.boxen.shown()[0].caption, "Vendaro");
            EXPECT_TRUE(u.boxen.shown()[0].text.contains(QString::fromUtf8(f.meldung)))
                << u.boxen.shown()[0].text.toStdString();
            // After a failure no journal table stays open, and no folder named 1 appears directly
            // below the test folder.
            for (xb::Table* t : fuenf)
                EXPECT_FALSE(t->active()) << t->componentName().toStdString();
            EXPECT_FALSE(QFileInfo::exists(u.pfad("1")));
        } else {
            EXPECT_TRUE(u.boxen.shown().isEmpty()) << u.meldungen().join("\n").toStdString();
            QStringList namen;
            for (xb::Table* t : fuenf) {
                EXPECT_TRUE(t->active()) << t->componentName().toStdString();
                // withTrailingSlash makes a folder given with or without a final slash compare
                // equal to the expected one.
                EXPECT_EQ(vdsys::withTrailingSlash(t->databaseName()), ordner)
                    << t->componentName().toStdString();
                namen << t->tableName();
            }
            EXPECT_EQ(namen, f.namen);
            // Every success also leaves the till's ablage/DSFV_AB folder in place.
            EXPECT_TRUE(QFileInfo(u.netz + u.hau->VAR_KASSNR + "/ablage/DSFV_AB").isDir());
            if (f.posSaetze >= 0) {
                EXPECT_EQ(int(dm.tabTag.recordCount()), f.posSaetze);
            }
            if (f.belegSaetze >= 0) {
                EXPECT_EQ(int(dm.tabBelege.recordCount()), f.belegSaetze);
            }
        }
        for (xb::Table* t : dm.Tabellen())
            t->close();

        const auto nachher = dateienVon(ordner);
        // New files are the names present after the call but not before. Both lists are sorted
        // without regard to case, so listing order does not matter.
        QStringList neu;
        for (const auto& [name, bytes] : nachher)
            if (!vorher.count(name))
                neu << name;
        neu.sort(Qt::CaseInsensitive);
        QStringList erwartetNeu = f.neu;
        erwartetNeu.sort(Qt::CaseInsensitive);
        EXPECT_EQ(neu, erwartetNeu);
        // Files of a day that existed before are never rebuilt (only the period tables are).
        for (const auto& [name, bytes] : vorher) {
            // ebelege.dbf is skipped because the call may pack or empty it, as BelegePacken and
            // the archive case show.
            if (name.compare("ebelege.dbf", Qt::CaseInsensitive) == 0)
                continue;
            ASSERT_TRUE(nachher.count(name)) << name.toStdString();
            if (!f.neuAufgebaut) {
                EXPECT_EQ(nachher.at(name), bytes) << name.toStdString();
            }
        }
    }
}

TEST(KasRegErzeugen, FortsetzenOderNeuerTag)
{
    for (const TagFall& f : tagFaelle()) {
        SCOPED_TRACE(f.name);
        pruefeTag(f);
    }
}

TEST(KasRegErzeugen, OeffnungsArten)
{
    struct Fall {
        const char* name;
        bool tagDa;
        bool posExklusiv, geldExklusiv;
    };
    // A new day opens POS and GELDEA exclusively and an existing day shares them. BESTAND and PROT
    // are exclusive in both, and Belege is never exclusive.
    const Fall faelle[] = { { "NeuerTag", false, true, true }, { "BestehenderTag", true, false, false } };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        kastest::KassenOrdner u;
        if (f.tagDa)
            legeTag(u.netz + "1/aktuell/", "1_" + D, kVier, true);
        if (!KasRegErzeugen(*u.dm, *u.hau, false, QString())) {
            ADD_FAILURE() << u.meldungen().join("\n").toStdString();
            continue;
        }
        EXPECT_EQ(u.dm->tabTag.exclusive(), f.posExklusiv);
        EXPECT_EQ(u.dm->tabGeld.exclusive(), f.geldExklusiv);
        EXPECT_TRUE(u.dm->tabBestand.exclusive());
        EXPECT_TRUE(u.dm->tabProt.exclusive());
        EXPECT_FALSE(u.dm->tabBelege.exclusive());
        // Another user gets no exclusive hold of the balances while the till has them.
        xb::Table fremd;
        fremd.setDatabaseName(u.dm->tabBestand.databaseName());
        fremd.setTableName(u.dm->tabBestand.tableName());
        // A second open of the balances while the till holds them must throw.
        EXPECT_THROW(fremd.open(), xb::XBaseError);
    }
}

// Returns 0 when stat fails, so a missing file never looks like the old one.
ino_t inode(const QString& pfad)
{
    struct stat st { };
    return ::stat(QFile::encodeName(pfad).constData(), &st) == 0 ? st.st_ino : 0;
}

TEST(KasRegErzeugen, BelegePacken)
{
    struct Fall {
        const char* name;
        int saetze;
        int geloescht;
        bool ersetzt; // a new file took the old one's place
    };
    // Packing replaces the file (giving a new inode) only when it held deleted records, as in 3
    // records with 2 deleted leaving 1. Otherwise the file stays byte for byte.
    const Fall faelle[]
        = { { "MitGeloeschten", 3, 2, true }, { "OhneGeloeschte", 2, 0, false }, { "Leer", 0, 0, false } };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        kastest::KassenOrdner u;
        const QString ordner = u.netz + "1/aktuell/";
        legeTag(ordner, "1_" + D, kVier, false);
        legeTag(ordner, "", { Journal::Belege }, false);
        {
            xb::Table b;
            b.setDatabaseName(ordner);
            b.setTableName("ebelege.dbf");
            b.setTagDefs(JournalTags(Journal::Belege));
            b.open();
            for (int i = 1; i <= f.saetze; ++i) {
                b.append();
                b.setNumber("BELEGNR", i);
                b.setString("MARK", "Einlage");
                b.post();
            }
            for (int i = 0; i < f.geloescht; ++i) {
                b.first();
                b.deleteRecord();
            }
            b.close();
        }
        const QByteArray vorher = kastest::inhalt(ordner + "ebelege.dbf");
        const ino_t alt = inode(ordner + "ebelege.dbf");

        if (!KasRegErzeugen(*u.dm, *u.hau, false, QString())) {
            ADD_FAILURE() << u.meldungen().join("\n").toStdString();
            continue;
        }
        xb::Table& b = u.dm->tabBelege;
        EXPECT_TRUE(b.active());
        EXPECT_FALSE(b.exclusive());
        EXPECT_EQ(int(b.recordCount()), f.saetze - f.geloescht);
        QList<double> nummern;
        // isEmpty ends the loop at once in the Leer case.
        for (b.first(); !b.eof() && !b.isEmpty(); b.next())
            nummern << b.asNumber("BELEGNR");
        EXPECT_EQ(nummern.size(), f.saetze - f.geloescht);
        b.close();
        EXPECT_EQ(inode(ordner + "ebelege.dbf") != alt, f.ersetzt);
        if (!f.ersetzt) {
            EXPECT_EQ(kastest::inhalt(ordner + "ebelege.dbf"), vorher);
        }
    }
}

// A file system that stops a run at its nth file change (before it is made): with the power
// cut, only what was flushed before it is on the disk. Stands for a kill or a power cut while
// the till creates its day's tables.
struct Abbruch { };
// Each change point (a creating or truncating open, write, truncate, sync, rename, remove, folder
// sync) goes through Punkt. The change with index n, counted from 0, throws Abbruch before it is
// made, and every later open throws too. With a PowerLossFileSystem, its durable state is restored
// first, which imitates a power cut.
class AbbruchNach : public xb::io::FileSystem {
public:
    // The power-loss file system is used underneath when given, the POSIX one otherwise.
    AbbruchNach(int n, xb::io::PowerLossFileSystem* strom)
        : n_(n)
        , strom_(strom)
        , unter_(strom ? static_cast<xb::io::FileSystem&>(*strom) : xb::io::posixFileSystem())
    {
    }
    void Punkt()
    {
        // Once fired, Punkt lets later changes through on files already open; only open keeps
        // throwing.
        if (aus_ || zaehler_++ != n_)
            return;
        aus_ = true;
        erreicht = true;
        if (strom_)
            strom_->restoreDurableState();
        throw Abbruch {};
    }
    bool erreicht = false;
    std::unique_ptr<xb::io::File> open(const QString& p, const QString& l, bool c, bool t) override
    {
        if (aus_)
            throw Abbruch {};
        // A plain open of an existing file is not a change point, so only creating or truncating
        // opens count.
        if (t || (c && !unter_.exists(p)))
            Punkt();
        // Every opened file is wrapped, so its writes, truncates and syncs count as well.
        return std::make_unique<Datei>(*this, unter_.open(p, l, c, t));
    }
    void rename(const QString& a, const QString& b, const QString& l) override
    {
        Punkt();
        unter_.rename(a, b, l);
    }
    void remove(const QString& p, const QString& l) override
    {
        Punkt();
        unter_.remove(p, l);
    }
    void syncFolder(const QString& f, const QString& l) override
    {
        Punkt();
        unter_.syncFolder(f, l);
    }
    bool exists(const QString& p) override { return unter_.exists(p); }

private:
    // Reads, size and locks are passed straight through; only the calls that change the file pass
    // Punkt first.
    struct Datei : xb::io::File {
        AbbruchNach& fs;
        std::unique_ptr<xb::io::File> f;
        Datei(AbbruchNach& s, std::unique_ptr<xb::io::File> d)
            : fs(s)
            , f(std::move(d))
        {
        }
        std::size_t read(void* b, std::size_t n, std::int64_t o) override { return f->read(b, n, o); }
        void write(const void* b, std::size_t n, std::int64_t o) override
        {
            fs.Punkt();
            f->write(b, n, o);
        }
        std::int64_t size() override { return f->size(); }
        void truncate(std::int64_t s) override
        {
            fs.Punkt();
            f->truncate(s);
        }
        void sync() override
        {
            fs.Punkt();
            f->sync();
        }
        bool tryLock(std::int64_t o, xb::io::LockType t) override { return f->tryLock(o, t); }
        void lock(std::int64_t o, xb::io::LockType t) override { f->lock(o, t); }
        void unlock(std::int64_t o) override { f->unlock(o); }
        const QString& label() const override { return f->label(); }
    };
    int n_;
    int zaehler_ = 0;
    bool aus_ = false;
    xb::io::PowerLossFileSystem* strom_;
    xb::io::FileSystem& unter_;
};

// The creation of a new day's tables stopped at each of its file changes, by a kill and by a
// power cut: the next opening finds either no day (and begins one) or a whole one, never a
// half-made table that it cannot open.
TEST(KasRegErzeugen, ADayCutWhileItsTablesAreMadeOpensAtTheNextStart)
{
    // For both kinds of cut, n rises from 0 until a run finishes without reaching its nth change.
    // Every change point of a new day's creation is thus cut once, and the last run is an uncut
    // one.
    for (const bool stromausfall : { false, true }) {
        bool erreicht = true;
        for (int n = 0; erreicht; ++n) {
            SCOPED_TRACE(
                QStringLiteral("%1 %2").arg(stromausfall ? "Stromausfall" : "Abbruch").arg(n).toStdString());
            kastest::KassenOrdner u;
            // The till's folders exist before (the earlier day's, say).
            ASSERT_TRUE(QDir().mkpath(u.netz + "1/aktuell"));
            ASSERT_TRUE(QDir().mkpath(u.netz + "1/ablage/DSFV_AB"));
            {
                std::unique_ptr<xb::io::PowerLossFileSystem> strom;
                if (stromausfall)
                    strom = std::make_unique<xb::io::PowerLossFileSystem>();
                AbbruchNach fs(n, strom.get());
                xb::io::setFileSystem(&fs);
                try {
                    // Only Abbruch is caught; any other exception escapes and fails the test.
                    KasRegErzeugen(*u.dm, *u.hau, false, QString());
                } catch (const Abbruch&) {
                }
                erreicht = fs.erreicht;
                // Closing errors are swallowed because, after the cut, the file system refuses
                // every open.
                for (xb::Table* t : u.dm->Tabellen())
                    try {
                        t->close();
                    } catch (...) {
                    }
                // The default file system is restored before the second call, which stands for the
                // next start.
                xb::io::setFileSystem(nullptr);
            }
            // The cut call may have requested program end; clearing it lets the second call's
            // result be judged on its own.
            vdsys::resetProgramEnd();
            EXPECT_TRUE(u.boxen.shown().isEmpty()) << u.meldungen().join("\n").toStdString();
            EXPECT_TRUE(KasRegErzeugen(*u.dm, *u.hau, false, QString()))
                << u.meldungen().join("\n").toStdString();
            EXPECT_TRUE(u.boxen.shown().isEmpty()) << u.meldungen().join("\n").toStdString();
            EXPECT_TRUE(u.dm->tabTag.active() && u.dm->tabGeld.active() && u.dm->tabBestand.active()
                && u.dm->tabProt.active() && u.dm->tabBelege.active());
            // The next start must leave exactly one POS table and no file whose name starts with
            // neu~.
            EXPECT_EQ(xb::listFilesNoCase(u.netz + "1/aktuell/", "POS_*.dbf").size(), 1);
            EXPECT_TRUE(xb::listFilesNoCase(u.netz + "1/aktuell/", "neu~*").isEmpty());
            for (xb::Table* t : u.dm->Tabellen())
                t->close();
            // The first failing n ends the test, so one fault is not repeated for every later n.
            if (HasFailure())
                return;
        }
    }
}

// The opener's message names a table in a folder by its path, without a stray separator.
TEST(KasRegErzeugen, TheOpenersMessageNamesTheDayTableByItsPath)
{
    kastest::KassenOrdner u;
    ASSERT_TRUE(KasRegErzeugen(*u.dm, *u.hau, false, QString()));
    const QString pos = u.dm->tabTag.filePath();
    for (xb::Table* t : u.dm->Tabellen())
        t->close();
    {
        QFile f(pos);
        // Overwriting the day's POS table with a few bytes makes the next opening fail.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("kaputt");
    }
    u.boxen.expectWarning();
    EXPECT_FALSE(KasRegErzeugen(*u.dm, *u.hau, false, QString()));
    ASSERT_EQ(u.boxen.shown().size(), 1);
    const QString text = u.boxen.shown()[0].text;
    // The message must carry the table's full path as filePath gives it, and no mixed separator
    // such as "/\".
    EXPECT_TRUE(text.contains("Fehler beim öffnen der Datei " + pos + " (NOAC-Err)")) << text.toStdString();
    EXPECT_FALSE(text.contains("/\\")) << text.toStdString();
}

} // namespace
