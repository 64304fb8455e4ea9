// Structures of the receipt, temporary and journal tables as created on disk, and the
// recreation rules of the temporary tables.
#include "support/kas_umgebung.h"

#include "core/kb_katalog.h"
#include "till/kas_register.h"
#include "till/kas_tabellen.h"

#include <QFileInfo>
#include <cmath>
#include <gtest/gtest.h>

using namespace till;
using kastest::beschreibe;
using kastest::beschreibeDatei;

namespace {

// The expected fields of the receipt position journal, in the form "NAME TypeLength.Decimals".
// Both the project's own description and the Python script's first output line are compared with
// this one string, so both must format fields identically.
const char* kPosFelder = "FILIALE C10, KASSNR C10, PERSNR C3, DAT D8, ZEIT C8, ART C10, LAGBES C1, BELEGNR "
                         "N10.0, SBELEGNR N10.0, "
                         "RECHNR N10.0, ERECHNR N10.0, LIFNR N10.0, GUTNR N10.0, KDNR C15, GRU C4, ISBN C20, "
                         "BEZ C80, MENGE N9.3, "
                         "VK N9.2, MWST C6, MWSTSATZ N7.2, KRAB N7.2, RABART C1, GRAB N7.2, RNR N10.0, TITNR "
                         "N10.0, AHZLFDNR C1, "
                         "LORT C20, WKZ C3, FIBUDAT D8, PP N10.0, BASVK N9.2";

// Each tag becomes name=expression, joined with "; ", so the list from JournalTags compares as one
// string. An empty list gives "", as the Bestand case expects.
QString tagText(const std::vector<xb::TagDef>& tags)
{
    QStringList t;
    for (const auto& d : tags)
        t << d.name + "=" + d.expression;
    return t.join("; ");
}

// The tags the index file beside the table holds, read by a table that declares none.
QStringList tagsImIndex(const QString& pfad, const QStringList& namen)
{
    // Folder and file name are set separately from the path. The result keeps the order of namen
    // and drops absent tags, so equality with namen means every tag was found.
    xb::Table t;
    t.setDatabaseName(QFileInfo(pfad).absolutePath());
    t.setTableName(QFileInfo(pfad).fileName());
    t.open();
    QStringList da;
    for (const QString& n : namen)
        if (t.hasTag(n))
            da << n;
    t.close();
    return da;
}

// One expected journal: the trace name, the journal kind, the file name in the till's current
// folder, the field list and the joined tag text.
struct JournalFall {
    const char* name;
    Journal art;
    const char* datei;
    const char* felder;
    const char* tags;
};

TEST(KasTabellen, JournalTabellenHabenIhreFelderUndTags)
{
    kastest::KassenOrdner u;
    // The messages collected by the environment are printed only if creating the registers fails.
    ASSERT_TRUE(KasRegErzeugen(*u.dm, *u.hau, false, QString())) << u.meldungen().join("\n").toStdString();
    // The journal files of till 1 are expected in the "1/aktuell/" folder below the network path.
    const QString ordner = u.netz + "1/aktuell/";
    // Bestand declares no tags, so its tag text is empty and the index check runs on an empty name
    // list; ebelege.dbf is the only file here without the number and time suffix.
    const JournalFall faelle[] = {
        { "Pos", Journal::Pos, "POS_1_20240305_080709.dbf", kPosFelder,
            "beleg=str(belegnr,10); art=upper(art); zent=upper(filiale)+upper(kassnr)+upper(persnr); "
            "datzeit=dtos(dat)+zeit" },
        { "Geld", Journal::Geld, "GELDEA_1_20240305_080709.dbf",
            "FILIALE C10, KASSNR C10, PERSNR C3, DAT D8, ZEIT C8, BELEGNR N10.0, KDNR C15, ART C10, KENNZ "
            "C10, "
            "KST C6, GRUND C20, BETRAG N12.2, INSTITUT C10, WKZ C3, FIBUDAT D8",
            "beleg=str(belegnr,10); art=upper(art); kennz=upper(kennz); "
            "zent=upper(filiale)+upper(kassnr)+upper(persnr); datzeit=dtos(dat)+zeit; "
            "artkennz=upper(art)+upper(kennz)" },
        { "Bestand", Journal::Bestand, "BESTAND_1_20240305_080709.dbf",
            "ABBAR N12.2, ABSCHECK N12.2, ABKREDIT N12.2, ABGUTSCH N12.2, SBBAR N12.2, SBSCHECK N12.2, "
            "SBKREDIT N12.2, SBGUTSCH N12.2, EABBAR N12.2, EABSCHECK N12.2, EABKREDIT N12.2, EABGUTSCH "
            "N12.2, "
            "ESBBAR N12.2, ESBSCHECK N12.2, ESBKREDIT N12.2, ESBGUTSCH N12.2",
            "" },
        { "Prot", Journal::Prot, "PROT_1_20240305_080709.dbf",
            "DATUM D8, ZEIT C8, BELEGNR N10.0, PROCTYPE C20, PROCDATA M10, TSETRID C50, FINSIGZ N3.0, STZEIT "
            "C12, "
            "ENDZEIT C12, SIGALG M10, STATUS M10, SIG M10, PUBKEY M10, QR M10",
            "datzeit=dtos(datum)+zeit; beleg=str(belegnr,10)" },
        { "Belege", Journal::Belege, "ebelege.dbf",
            "MARK C30, FILIALE C10, KASSNR C10, PERSNR C3, DATUM D8, ZEIT C8, BELEGNR N10.0, KENNZ C10, "
            "INSTITUT C10, GRUND C20, BETRAG N12.2, WKZ C3, UKENNZ C10, UWKZ C3, UINSTITUT C10, SEL L1",
            "datzeit=dtos(datum)+zeit; beleg=str(belegnr,10); mark=upper(mark)" },
    };
    // Every table of the data module is closed first, so the readers below open the files
    // themselves rather than sharing them with tables that are still open.
    for (xb::Table* t : u.dm->Tabellen())
        t->close();
    for (const JournalFall& f : faelle) {
        SCOPED_TRACE(f.name);
        const QString pfad = ordner + f.datei;
        // A missing file is recorded as a failure and the case is skipped, so the loop still
        // checks the remaining journals.
        if (!QFileInfo::exists(pfad)) {
            ADD_FAILURE() << "missing " << pfad.toStdString();
            continue;
        }
        EXPECT_EQ(beschreibeDatei(pfad), QString::fromUtf8(f.felder));
        // This compares the tag definitions that JournalTags declares; the next check confirms
        // that the index file on disk actually holds each of them.
        EXPECT_EQ(tagText(JournalTags(f.art)), QString::fromUtf8(f.tags));
        QStringList namen;
        for (const auto& d : JournalTags(f.art))
            namen << d.name;
        EXPECT_EQ(tagsImIndex(pfad, namen), namen);
    }
}

TEST(KasTabellen, PosTabelleLiestSichMitDbfread)
{
    kastest::KassenOrdner u;
    ASSERT_TRUE(KasRegErzeugen(*u.dm, *u.hau, false, QString()));
    // Only ISBN, MENGE and DAT are filled in; MENGE 1.125 fits N9.3 exactly, so it reads back
    // unchanged.
    xb::Table& pos = u.dm->tabTag;
    pos.append();
    pos.setString("ISBN", "4711");
    pos.setNumber("MENGE", 1.125);
    pos.setDate("DAT", QDate(2024, 3, 5));
    pos.post();
    // The path is taken before closing, because the Python process needs the file of this table.
    const QString pfad = pos.filePath();
    // All tables are closed so the external process reads a completed file.
    for (xb::Table* t : u.dm->Tabellen())
        t->close();

    // The script prints two lines. The first lists the fields in the same "NAME TL.D" form as
    // kPosFelder, with decimals only for N and F fields. The second gives the record count, ISBN,
    // MENGE and the date in ISO form.
    const char* script = R"(
import sys
from dbfread import DBF
t = DBF(sys.argv[1])
print(", ".join("%s %s%d%s" % (f.name, f.type, f.length, ("." + str(f.decimal_count)) if f.type in "NF" else "")
                for f in t.fields))
r = list(t)
print(len(r), r[0]["ISBN"], r[0]["MENGE"], r[0]["DAT"].isoformat())
)";
    QString out, err;
    // The file path is the script's only argument; on a nonzero exit its error output is shown.
    ASSERT_EQ(vdtest::runPython(QString::fromLatin1(script), { pfad }, &out, &err), 0) << err.toStdString();
    const QStringList zeilen = out.trimmed().split('\n');
    // The output must be exactly two lines; otherwise the raw output is printed.
    ASSERT_EQ(zeilen.size(), 2) << out.toStdString();
    EXPECT_EQ(zeilen[0], QString::fromLatin1(kPosFelder));
    EXPECT_EQ(zeilen[1], "1 4711 1.125 2024-03-05");
}

// Builds the expected field list of zahlung.dbf: POS and TOTAL, then 21 groups of five payment
// fields, three change fields and 9 groups of three tax fields. That makes 2 + 105 + 3 + 27 = 137
// fields.
QString zahlungErwartet()
{
    QStringList t { "POS N2.0", "TOTAL N12.2" };
    for (int n = 1; n <= 21; ++n)
        t << QString("ZAHLART%1 C20").arg(n) << QString("BETRAG%1 N12.2").arg(n) << QString("WKZ%1 C3").arg(n)
          << QString("INST%1 C10").arg(n) << QString("GUTNR%1 N10.0").arg(n);
    t << "ZAZURUECK C20"
      << "BETZURUECK N12.2"
      << "GUTNRZUR N10.0";
    for (int n = 1; n <= 9; ++n)
        t << QString("MWKZ%1 C6").arg(n) << QString("MWBETR%1 N12.2").arg(n)
          << QString("MWBAS%1 N12.2").arg(n);
    return t.join(", ");
}

// One temporary table case: the list name passed to TempTableErzeugen, the data module table it
// must bind, the folder, the file name, the fields and the active tag.
struct TempFall {
    const char* liste;
    const char* komponente;
    bool lokal; // local folder, else the temporary folder
    const char* datei;
    // This is a QString rather than a C string, so the Zahlung case can take the list built at run
    // time.
    QString felder;
    const char* tag; // active tag, "" for none
};

TEST(KasTabellen, TempTabellenNachListenname)
{
    const TempFall faelle[] = {
        { "Sorten", "SortenTable", false, "_sorten.dbf", "SORTE N12.2, MENGE N7.0", "SORTEN" },
        { "WGUms", "TempTable", false, "_wgums.dbf",
            "GRU C4, KUNDEN N10.0, MENGE N9.3, BETRAG N12.2, BELEGNR N10.0", "WGUMS" },
        { "Zeitbericht", "TempTable", false, "_zeitber.dbf",
            "ZEITVON C8, ZEITBIS C8, KUNDEN N10.0, MENGE N9.3, BETRAG N12.2, BELEGNR N10.0", "ZEIT" },
        { "Abverkauf", "Temp2Table", false, "_abverkauf.dbf",
            "ISBN C20, BEZ C80, GRU C4, MENGE N9.3, IST N9.2", "ISBN" },
        { "Finanz", "Temp2Table", false, "_finanz.dbf",
            "TEXT C120, TEXT2 C120, TEXT3 C120, TEXT4 C120, TEXT5 C120, TEXT6 C120", "" },
        { "Fibu", "TempTable", false, "_fibu.dbf",
            "FILIALE C10, KASSNR C10, BUTEXT C30, KONTO N10.0, KDNR C15, RNR N10.0, BETRAG N12.2, SHKZ C1, "
            "SKZRHV C2, DATUM D8, RHVFIBU C1",
            "" },
        { "Kasse", "tabKasse", true, "kasse.dbf",
            "GRU C4, ISBN C20, BEZ C80, MENGE N9.3, VK N12.2, RABATT N7.2, RABART C3, MWST C6, LAGBES C1, "
            "SOKZ C10, "
            "ORGIBEZ C80, RNR N10.0, TITNR C20, RECHNR N10.0, KDNR C15, ZEITEAN C18, LORT C20, WKZ C3, SERNR "
            "C30, "
            "ME C4, PP N10.0, GUTNR N10.0, LASTREV N3.0, BASVK N12.2",
            "" },
        { "Zahlung", "tabZahl", true, "zahlung.dbf", zahlungErwartet(), "" },
    };
    for (const TempFall& f : faelle) {
        SCOPED_TRACE(f.liste);
        // A fresh environment for each case keeps files from one case out of the next.
        kastest::KassenOrdner u;
        xb::Table& komp = *u.dm->Tabelle(f.komponente);
        // A stale file of the name with another structure and a record is replaced.
        const QString ordner = f.lokal ? u.lokal : u.temp;
        QDir().mkpath(ordner);
        // The stale file has only the field ALT, so a later field match proves that the file was
        // rebuilt and not reused.
        xb::Table::createTable(ordner + f.datei, { xb::field("ALT", 'C', 5) });
        // Any result other than Erzeugt prints the messages and skips the checks of this case.
        if (TempTableErzeugen(*u.dm, *u.hau, f.liste, u.dm->TempTable) != TempErgebnis::Erzeugt) {
            ADD_FAILURE() << u.meldungen().join("\n").toStdString();
            continue;
        }
        EXPECT_TRUE(komp.active());
        EXPECT_FALSE(komp.exclusive());
        // Canonical paths are compared so that different spellings of the same file still match.
        EXPECT_EQ(
            QFileInfo(komp.filePath()).canonicalFilePath(), QFileInfo(ordner + f.datei).canonicalFilePath());
        EXPECT_EQ(beschreibe(komp.fields()), f.felder);
        // The tag name is compared in upper case; "" means that no tag is active.
        EXPECT_EQ(komp.tag().toUpper(), QString::fromLatin1(f.tag));
        EXPECT_EQ(komp.recordCount(), 0u);
        EXPECT_TRUE(u.boxen.shown().isEmpty());
    }
}

TEST(KasTabellen, MengenNachkommaKommtAusOrdaviasEinstellungen)
{
    struct Fall {
        const char* name;
        double wert;
        int erwartet;
    };
    // BegrenzeMengenNachkomma keeps values within 0 to 7: 12 gives 7, while -1 and NaN give 0.
    const Fall faelle[] = { { "Null", 0, 0 }, { "Zwei", 2, 2 }, { "Sieben", 7, 7 }, { "ZuGross", 12, 7 },
        { "Negativ", -1, 0 }, { "KeineZahl", std::nan(""), 0 } };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(BegrenzeMengenNachkomma(f.wert), f.erwartet);
    }

    kastest::KassenOrdner u;
    EXPECT_EQ(MengenNachkomma(*u.dm), 3); // settings record not open
    xb::Table& v = u.dm->VardatTable;
    // This creates the settings table with its catalog fields in the local folder and stores
    // MNKOMMA 2 in one record.
    xb::Table::createTable(u.lokal + "VARDAT.DBF", core::KatalogFelder("VARDAT.DBF"));
    v.setDatabaseName(u.lokal);
    v.open();
    v.append();
    v.setNumber("MNKOMMA", 2);
    v.post();
    // With the record present, the setting 2 is used, so WGUms gets MENGE N9.2 instead of the N9.3
    // it has with the default of 3.
    EXPECT_EQ(MengenNachkomma(*u.dm), 2);
    ASSERT_EQ(TempTableErzeugen(*u.dm, *u.hau, "WGUms", u.dm->TempTable), TempErgebnis::Erzeugt);
    EXPECT_EQ(beschreibe(u.dm->TempTable.fields()),
        "GRU C4, KUNDEN N10.0, MENGE N9.2, BETRAG N12.2, BELEGNR N10.0");
}

TEST(KasTabellen, KasseSichertDenVorigenBonInKasslast)
{
    kastest::KassenOrdner u;
    // Without kasse.dbf nothing is copied and kasslast.dbf is left alone.
    ASSERT_EQ(TempTableErzeugen(*u.dm, *u.hau, "Kasse", u.dm->TempTable), TempErgebnis::Erzeugt);
    EXPECT_FALSE(QFileInfo::exists(u.lokal + "kasslast.dbf"));

    xb::Table& k = u.dm->tabKasse;
    k.append(); // the new-record event posts MENGE 1
    // edit is needed because the new-record event has already posted the record.
    k.edit();
    k.setString("ISBN", "4711");
    k.post();
    // Now kasse.dbf holds one record. That record is copied to kasslast.dbf, and kasse.dbf is
    // recreated empty.
    ASSERT_EQ(TempTableErzeugen(*u.dm, *u.hau, "Kasse", u.dm->TempTable), TempErgebnis::Erzeugt);
    EXPECT_EQ(k.recordCount(), 0u);
    xb::Table last;
    last.setDatabaseName(u.lokal);
    last.setTableName("kasslast.dbf");
    last.open();
    ASSERT_EQ(last.recordCount(), 1u);
    // ISBN is trimmed because the C20 field comes back padded with spaces.
    EXPECT_EQ(last.asString("ISBN").trimmed(), "4711");
    EXPECT_EQ(last.asNumber("MENGE"), 1.0);
}

TEST(KasTabellen, FibuWeichtAufFibu2AusWennFibuBleibt)
{
    kastest::KassenOrdner u;
    QDir().mkpath(u.temp);
    // A leftover _fibu2.dbf is removed when _fibu.dbf can be created in the usual way.
    xb::Table::createTable(u.temp + "_fibu2.dbf", { xb::field("ALT", 'C', 5) });
    ASSERT_EQ(TempTableErzeugen(*u.dm, *u.hau, "Fibu", u.dm->TempTable), TempErgebnis::Erzeugt);
    EXPECT_EQ(u.dm->TempTable.tableName(), "_fibu.dbf");
    EXPECT_FALSE(QFileInfo::exists(u.temp + "_fibu2.dbf"));

    // A _fibu.dbf that cannot be removed (here a folder of that name) leads to _fibu2.dbf.
    u.dm->TempTable.close();
    // The table is closed and the file and its index are removed first, so a folder can take the
    // file's name.
    QFile::remove(u.temp + "_fibu.dbf");
    QFile::remove(u.temp + "_fibu.nsx");
    QDir().mkpath(u.temp + "_fibu.dbf");
    ASSERT_EQ(TempTableErzeugen(*u.dm, *u.hau, "Fibu", u.dm->TempTable), TempErgebnis::Erzeugt);
    EXPECT_EQ(u.dm->TempTable.tableName(), "_fibu2.dbf");
    EXPECT_TRUE(u.dm->TempTable.active());
}

TEST(KasTabellen, KopieUebernimmtDieFelderDerGegebenenTabelle)
{
    kastest::KassenOrdner u;
    // The source covers character, numeric with decimals, date, memo and logical fields.
    const xb::FieldList quelle { xb::field("NAME", 'C', 12), xb::field("BETRAG", 'N', 11, 3),
        xb::field("AM", 'D', 8), xb::field("NOTIZ", 'M', 10), xb::field("JA", 'L', 1) };
    xb::Table::createTable(u.pfad("quelle.dbf"), quelle);
    xb::Table q;
    q.setDatabaseName(u.dir.path());
    q.setTableName("quelle.dbf");
    // The source table q is passed in place of TempTable, and the copy is written to _kopie.dbf.
    ASSERT_EQ(TempTableErzeugen(*u.dm, *u.hau, "TempAusBestehenderDatei", q), TempErgebnis::Erzeugt);
    EXPECT_FALSE(q.active()); // opened only to read its structure
    EXPECT_EQ(u.dm->TempTable.tableName(), "_kopie.dbf");
    EXPECT_EQ(beschreibe(u.dm->TempTable.fields()), beschreibe(quelle));

    // The temporary table may be its own source.
    ASSERT_EQ(
        TempTableErzeugen(*u.dm, *u.hau, "TempAusBestehenderDatei", u.dm->TempTable), TempErgebnis::Erzeugt);
    // After the table is recreated from its own file, its fields still equal those of quelle.
    EXPECT_EQ(beschreibe(u.dm->TempTable.fields()), beschreibe(quelle));
}

TEST(KasTabellen, FakTempBindetBeideRechnungstabellenAnLeereKopien)
{
    kastest::KassenOrdner u;
    // Two invoice tables, a header and its lines, are created in a separate source folder.
    const QString auftrag = u.pfad("ordavia/daten/");
    QDir().mkpath(auftrag);
    const xb::FieldList kopf { xb::field("RNR", 'N', 10), xb::field("KNR", 'N', 10),
        xb::field("TEXT", 'M', 10) };
    const xb::FieldList zeilen { xb::field("RNR", 'N', 10), xb::field("ANR", 'C', 20),
        xb::field("MENGE", 'N', 12, 3) };
    xb::Table::createTable(auftrag + "FAKDAT1.DBF", kopf);
    xb::Table::createTable(auftrag + "FAKDAT2.DBF", zeilen);
    u.dm->Fak1Table.setDatabaseName(auftrag);
    u.dm->Fak2Table.setDatabaseName(auftrag);
    u.dm->Fak1Table.open();
    // One header record shows that the local copy starts empty while the source keeps its record.
    u.dm->Fak1Table.append();
    u.dm->Fak1Table.setNumber("RNR", 5);
    u.dm->Fak1Table.post();

    // Afterwards Fak1Table is open on an empty _fakdat1.dbf in the local folder. Fak2Table points
    // at _fakdat2.dbf but stays closed, so its structure is read from the file.
    ASSERT_EQ(TempTableErzeugen(*u.dm, *u.hau, "FakTemp", u.dm->TempTable), TempErgebnis::Erzeugt);
    EXPECT_TRUE(u.dm->Fak1Table.active());
    EXPECT_EQ(u.dm->Fak1Table.filePath(), u.lokal + "_fakdat1.dbf");
    EXPECT_EQ(beschreibe(u.dm->Fak1Table.fields()), beschreibe(kopf));
    EXPECT_EQ(u.dm->Fak1Table.recordCount(), 0u);
    EXPECT_FALSE(u.dm->Fak2Table.active());
    EXPECT_EQ(u.dm->Fak2Table.filePath(), u.lokal + "_fakdat2.dbf");
    EXPECT_EQ(beschreibeDatei(u.lokal + "_fakdat2.dbf"), beschreibe(zeilen));
    // Ordavia's own invoice is untouched.
    xb::Table orig;
    orig.setDatabaseName(auftrag);
    orig.setTableName("FAKDAT1.DBF");
    orig.open();
    EXPECT_EQ(orig.recordCount(), 1u);
}

TEST(KasTabellen, FehlerUndUnbekannteListen)
{
    struct Fall {
        const char* name;
        const char* liste;
        bool ohneTemp;
        bool ohneLokal;
        TempErgebnis erwartet;
        bool meldung;
    };
    // List names are matched case-sensitively, so "sorten" is unknown. Unknown lists return
    // without a message. Missing folders show one warning, request the program end and return
    // Fehler.
    const Fall faelle[] = {
        { "UnbekannteListe", "Gibtsnicht", false, false, TempErgebnis::UnbekannteListe, false },
        { "ListennameMitAndererSchreibung", "sorten", false, false, TempErgebnis::UnbekannteListe, false },
        { "OhneTempOrdner", "Sorten", true, false, TempErgebnis::Fehler, true },
        { "OhneLokalenOrdner", "Kasse", false, true, TempErgebnis::Fehler, true },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        kastest::KassenOrdner u;
        if (f.ohneTemp)
            u.hau->VAR_TEMPPFAD.clear();
        if (f.ohneLokal)
            u.hau->VAR_LOKALPFAD = u.pfad("fehlt/");
        if (f.meldung)
            u.boxen.expectWarning();
        EXPECT_EQ(TempTableErzeugen(*u.dm, *u.hau, f.liste, u.dm->TempTable), f.erwartet);
        EXPECT_EQ(u.boxen.shown().size(), f.meldung ? 1 : 0);
        EXPECT_EQ(vdsys::programEndRequested(), f.meldung);
        // The call must not create the missing local folder.
        EXPECT_FALSE(QFileInfo::exists(u.pfad("fehlt")));
    }
}

} // namespace
