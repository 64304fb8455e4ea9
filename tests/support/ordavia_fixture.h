// The posting engine with the till's Ordavia postings, over Ordavia-like tables made here in
// Ordavia's folder of the installation (the fields the postings read and write, the tags the
// catalogue declares): articles with stock, storage places, the stock journal, turnover,
// customers, open invoices and their payments, delivery notes.
#pragma once

#include "support/buchung_fixture.h"

#include "till/ordavia/kas_ordavia.h"

#include <QMap>

namespace buchtest {

// A tag with only a name and a key expression; its other two members are left empty and false.
inline xb::TagDef Tag(const char* name, const char* ausdruck)
{
    return xb::TagDef { name, ausdruck, {}, false };
}

class OrdaviaUmgebung {
public:
    // bestand: stock in the article record (VAR_BESTAND), else per storage place.
    explicit OrdaviaUmgebung(bool bestand = true)
    {
        // The stock mode is set on the main window before the tables are rebuilt and the engine
        // restarted, so both see the chosen mode.
        u.hau->VAR_AUFTRAG = true;
        u.hau->VAR_BESTAND = bestand;
        u.hau->VAR_LAGER = !bestand;
        // ao is the folder that every table below is created in and read from.
        ao = core::TdmKasse::DatenbankOrdner("Auftrag");
        // The article tables are closed first because Tabellen removes and recreates ARTIKEL.DBF
        // and its index and memo files.
        for (xb::Table* t : u.dm->Tabellen())
            if (t == &u.dm->tabArtikel || t == &u.dm->ArtSuch)
                t->close();
        Tabellen();
        // Each posting gets a fresh KasOrdavia whose parameter lookup reads the parameter map at
        // call time, so a test may set parameters after construction; an unset number yields an
        // empty string.
        u.ordavia
            = [this] { return std::make_unique<KasOrdavia>([this](int n) { return parameter.value(n); }); };
        u.Neustart();
    }

    void Tabellen()
    {
        using xb::field;
        // Removing the table, index and memo files gives createTable a clean start.
        for (const char* e : { "ARTIKEL.DBF", "ARTIKEL.NSX", "ARTIKEL.SMT" })
            QFile::remove(ao + e);
        xb::Table::createTable(
            ao + "ARTIKEL.DBF", core::KatalogFelder("ARTIKEL.DBF"), { Tag("ARNR", "UPPER(ARNR)") });
        // Article 10001 holds 50 in its record, the same as its two storage places below (30 +
        // 20), so both stock modes start from the same total.
        Anhaengen("ARTIKEL.DBF",
            { { "ARNR", "10001" }, { "BEZ", "Apfel" }, { "GRU", "OB" }, { "MWKZ", "1" }, { "IST", 50.0 },
                { "EK", 0.5 }, { "DEK", 0.4 }, { "POSEK", "D" } });
        Anhaengen("ARTIKEL.DBF",
            { { "ARNR", "10002" }, { "BEZ", "Birne" }, { "GRU", "OB" }, { "MWKZ", "1" }, { "IST", 10.0 },
                { "EK", 0.8 } });
        Anhaengen("ARTIKEL.DBF",
            { { "ARNR", "ZEHNER" }, { "BEZ", "ZEHNER" }, { "GRU", "HW" }, { "MWKZ", "2" }, { "PP", 10.0 },
                { "IST", 1000.0 } });
        xb::Table::createTable(ao + "LAGER.DBF",
            { field("ARNR", 'C', 20), field("GRU", 'C', 4), field("BEZ", 'C', 80), field("LORT", 'C', 20),
                field("IST", 'N', 12, 3), field("LFDNR", 'N', 10), field("KZ", 'C', 1),
                field("TEXT", 'C', 40) },
            { Tag("LATNR", "UPPER(ARNR)"), Tag("LAORT2", "UPPER(ARNR)+UPPER(LORT)"),
                Tag("LALFD", "STR(LFDNR,10)"), Tag("LAORT", "UPPER(LORT)"), Tag("LABEZ", "UPPER(BEZ)") });
        Anhaengen("LAGER.DBF", { { "ARNR", "10001" }, { "LORT", "Laden" }, { "IST", 30.0 } });
        Anhaengen("LAGER.DBF", { { "ARNR", "10001" }, { "LORT", "Keller" }, { "IST", 20.0 } });
        xb::Table::createTable(ao + "LAGBUCH.DBF",
            { field("ARNR", 'C', 20), field("BEZ", 'C', 80), field("LORT", 'C', 20),
                field("STMENGE", 'N', 12, 3), field("MENGE", 'N', 12, 3), field("ENDMENGE", 'N', 12, 3),
                field("BUDAT", 'D', 8), field("GRUND", 'C', 3), field("TEXT", 'C', 40),
                field("TEXT2", 'C', 80), field("ZUAB", 'C', 1), field("PREIS", 'N', 12, 2),
                field("EPREIS", 'N', 12, 2), field("MITKZ", 'C', 3), field("LIEF", 'C', 15),
                field("LINR", 'N', 10), field("ETT", 'N', 3), field("ETTART", 'C', 1), field("GRU", 'C', 4),
                field("WENUM", 'N', 10) },
            { Tag("LBANR", "UPPER(ARNR)"), Tag("LBDAT", "DTOS(BUDAT)") });
        xb::Table::createTable(ao + "UMSATZ.DBF",
            { field("SORTNR", 'C', 15), field("SORT", 'C', 15), field("KDNR", 'N', 10),
                field("KUGRU", 'C', 3), field("EKPP", 'N', 6), field("PP", 'N', 6), field("EK", 'N', 12, 4),
                field("RAB", 'N', 6, 2), field("LRAB", 'N', 6, 2), field("DATUM", 'D', 8),
                field("GRU", 'C', 4), field("ANR", 'C', 20), field("BEZ", 'C', 80),
                field("MENGE", 'N', 12, 3), field("BVK", 'N', 12, 2), field("RNR", 'N', 10),
                field("MWKZ", 'C', 6), field("VK", 'N', 14, 4), field("VERABR", 'D', 8),
                field("TITEL", 'C', 1), field("GSUM", 'N', 12, 2), field("BGSUM", 'N', 12, 2),
                field("GRAB", 'N', 6, 2), field("VER", 'C', 3) },
            { Tag("UMARNR", "UPPER(ANR)"), Tag("UMDAT", "DTOS(DATUM)") });
        xb::Table::createTable(ao + "KUNDEN.DBF",
            { field("KDNR", 'N', 10), field("SORT", 'C', 15), field("SORTNR", 'C', 15), field("GRU", 'C', 3),
                field("NAME1", 'C', 40), field("PLZ", 'C', 10), field("ORT", 'C', 40), field("LAND", 'C', 3),
                field("KDKARTE", 'C', 20), field("ILNK", 'C', 13) },
            { Tag("SORTNR", "UPPER(SORTNR)"), Tag("KDKNR", "STR(KDNR,10)") });
        // Customer 101; the invoice, its payment record and both delivery notes refer to it
        // through KNR or SORTNR "101".
        Anhaengen("KUNDEN.DBF",
            { { "KDNR", 101.0 }, { "SORT", "MUELLER" }, { "SORTNR", "101" }, { "GRU", "PRI" } });
        xb::Table::createTable(ao + "RECHBUCH.DBF", core::KatalogFelder("RECHBUCH.DBF"),
            { Tag("RBRNR", "STR(RNR,10)"), Tag("RBKNR", "STR(KNR,10)") });
        // Invoice 5001: 100 net plus 19 VAT gives 119, all of it still open.
        Anhaengen("RECHBUCH.DBF",
            { { "RNR", 5001.0 }, { "KNR", 101.0 }, { "SORTNR", "101" }, { "BETR", 119.0 }, { "NETTO", 100.0 },
                { "MWST", 19.0 }, { "OFFEN", 119.0 } });
        xb::Table::createTable(ao + "RECHAUS.DBF",
            { field("RNR", 'N', 10), field("KNR", 'N', 10), field("SORTNR", 'C', 15),
                field("ZAHLUNG", 'N', 12, 2), field("ZDAT", 'D', 8), field("ZART", 'C', 10),
                field("NETTO", 'N', 12, 2), field("MWST", 'N', 12, 2), field("OFFEN", 'N', 12, 2),
                field("SKONTO", 'N', 12, 2), field("SONST", 'C', 20), field("ERL", 'C', 1),
                field("BETR", 'N', 12, 2), field("OBJNR", 'C', 30), field("SORT", 'C', 15),
                field("KONTO", 'N', 20), field("RGKZ", 'C', 1), field("RDAT", 'D', 8),
                field("VORLAG", 'N', 1) },
            { Tag("RARNR", "STR(RNR,10)"), Tag("RAKNR", "STR(KNR,10)") });
        Anhaengen(
            "RECHAUS.DBF", { { "RNR", 5001.0 }, { "KNR", 101.0 }, { "BETR", 119.0 }, { "OFFEN", 119.0 } });
        // Delivery notes 7001 (sum 40) and 7002 (sum 5); their lines in LSDAT2 are linked by RNR.
        xb::Table::createTable(ao + "LSDAT1.DBF",
            { field("RNR", 'N', 10), field("SORTNR", 'C', 15), field("ZAB", 'C', 3),
                field("SUMME1", 'N', 12, 2), field("SORT", 'C', 15), field("ART", 'C', 30),
                field("DRUCK", 'C', 1), field("BUCHKZ", 'C', 1), field("RECHNR", 'N', 10) },
            { Tag("FD1RNR", "STR(RNR,10)") });
        Anhaengen(
            "LSDAT1.DBF", { { "RNR", 7001.0 }, { "SORTNR", "101" }, { "ZAB", "14" }, { "SUMME1", 40.0 } });
        Anhaengen(
            "LSDAT1.DBF", { { "RNR", 7002.0 }, { "SORTNR", "101" }, { "ZAB", "14" }, { "SUMME1", 5.0 } });
        xb::Table::createTable(ao + "LSDAT2.DBF",
            { field("RNR", 'N', 10), field("ANR", 'C', 20), field("MENGE", 'N', 12, 3) },
            { Tag("FD2RNR", "STR(RNR,10)"), Tag("FD2ANR", "UPPER(ANR)") });
        // 7001 carries 4 × 10001 and 1 × 10002; 7002 carries 1 × 10002.
        Anhaengen("LSDAT2.DBF", { { "RNR", 7001.0 }, { "ANR", "10001" }, { "MENGE", 4.0 } });
        Anhaengen("LSDAT2.DBF", { { "RNR", 7001.0 }, { "ANR", "10002" }, { "MENGE", 1.0 } });
        Anhaengen("LSDAT2.DBF", { { "RNR", 7002.0 }, { "ANR", "10002" }, { "MENGE", 1.0 } });
    }

    // Opens, appends one record and closes each time, so every record is on disk before the next
    // call.
    void Anhaengen(const char* datei, const SatzAbbild& s)
    {
        xb::Table t;
        t.setDatabaseName(ao);
        t.setTableName(datei);
        t.open();
        t.append();
        SchreibSatz(t, s);
        t.post();
        t.close();
    }

    // A KVARDAT switch.
    void Kv(const char* feld, bool wert)
    {
        // Edits the first record of the data module's open table, so the change goes through the
        // running module instead of a separately opened file.
        xb::Table& k = u.dm->tabVardat;
        k.first();
        k.edit();
        k.setBool(feld, wert);
        k.post();
    }

    // The records of an Ordavia table, some fields.
    QStringList Lies(const char* datei, const QStringList& felder) const
    {
        // A separate table object reads the file as it is now on disk.
        xb::Table t;
        t.setDatabaseName(ao);
        t.setTableName(datei);
        t.open();
        QStringList l = BuchungsUmgebung::Felder(t, felder);
        t.close();
        return l;
    }
    QStringList Alles(const char* datei) const
    {
        xb::Table t;
        t.setDatabaseName(ao);
        t.setTableName(datei);
        t.open();
        QStringList l = BuchungsUmgebung::Alles(t);
        t.close();
        return l;
    }
    double Ist(const QString& arnr) const
    {
        // Compares the first field exactly and reads the second with the German locale, which
        // takes a decimal comma; -1 when no record has arnr.
        for (const QString& z : Lies("ARTIKEL.DBF", { "ARNR", "IST" }))
            if (z.section('|', 0, 0) == arnr)
                return QLocale(QLocale::German).toDouble(z.section('|', 1, 1));
        return -1;
    }

    // What the Ordavia postings leave.
    QStringList Stand() const
    {
        QStringList z;
        // Each table name is followed by its records, in a fixed order, so two states can be
        // compared as plain lists.
        for (const char* d : { "ARTIKEL.DBF", "LAGER.DBF", "LAGBUCH.DBF", "UMSATZ.DBF", "RECHBUCH.DBF",
                 "RECHAUS.DBF", "LSDAT1.DBF", "LSDAT2.DBF" })
            z << d << Alles(d);
        return z;
    }

    // Declared first among the data members, so it is built before the constructor body sets ao.
    BuchungsUmgebung u;
    QString ao; // Ordavia's data folder
    // Keyed by parameter number; read by each KasOrdavia through the lookup set in the
    // constructor.
    QMap<int, QString> parameter; // command-line parameters
};

} // namespace buchtest
