/*
 * Builds the field lists and tag definitions of the program's five own tables, and finds them by
 * table name. Each builder returns a fresh list on every call. tag() turns a name and a key
 * expression into a TagDef. EigeneStruktur normalises the name with EigenerTabellenName, calls the
 * matching builders and hands the results out only when the name matches.
 * IstVerschluesselteTabelle uses the same normalisation to pick out KVAR2.
 */
#include "core/kb_struktur.h"

namespace core {
namespace {

using xb::field;

// Both strings are read as Latin-1. Every other member of the TagDef keeps the value a
// default-constructed TagDef has.
xb::TagDef tag(const char* name, const char* ausdruck)
{
    xb::TagDef t;
    t.name = QString::fromLatin1(name);
    t.expression = QString::fromLatin1(ausdruck);
    return t;
}

} // namespace

// The order of this list is the file order. The structure update compares fields position by
// position, by name, type and width, so a field inserted in the middle, or a changed width, counts
// as a changed structure and the table is rebuilt.
xb::FieldList KvardatFelder()
{
    return {
        field("MW0", 'N', 8),
        field("MW1", 'N', 8),
        field("MW2", 'N', 8),
        field("MWKZ0", 'C', 3),
        field("MWKZ1", 'C', 3),
        field("MWKZ2", 'C', 3),
        field("ERLOES0", 'C', 6),
        field("ERLOES1", 'C', 6),
        field("ERLOES2", 'C', 6),
        field("FILIALE", 'C', 10),
        field("KASSNR", 'C', 10),
        field("BELEGNR", 'N', 10),
        field("ERECHNR", 'N', 10),
        field("LOEBEZLI", 'L', 1),
        field("PLI", 'C', 6),
        field("WKZ1", 'C', 3),
        field("WKZ2", 'C', 3),
        field("WKURS", 'N', 9, 5),
        field("EUST", 'C', 1),
        field("EUBUCHART", 'C', 1),
        field("EINGRENZ", 'N', 8),
        field("WAEHRUNG", 'C', 3),
        field("AUTOSCAN", 'L', 1),
        field("COMDRUCKER", 'N', 8),
        field("DRUCKONCL", 'C', 1),
        field("COMSCANNER", 'N', 8),
        field("COMLADE", 'N', 8),
        field("COMLADE2", 'N', 8),
        field("COMDISP", 'N', 8),
        field("SCHUBTYP", 'C', 1),
        field("DRUTYP", 'C', 1),
        field("KDZEILE1", 'C', 120),
        field("DRUSCHECK", 'L', 1),
        field("VLB", 'C', 2),
        field("KNO", 'C', 2),
        field("LIB", 'C', 2),
        field("PREISAEND", 'L', 1),
        field("POSENTER", 'L', 1),
        field("WGBUENDIG", 'L', 1),
        field("EINCOM3", 'C', 7),
        field("EINCOM4", 'C', 7),
        field("MERKWGRU", 'L', 1),
        field("DISPVERZ", 'N', 8),
        field("LADEVERZ", 'N', 8),
        field("LADEVERZ2", 'N', 8),
        field("VERKNR", 'C', 5),
        field("GEGEBEN", 'C', 1),
        field("MULTIGRU", 'L', 1),
        field("DISPTYP", 'C', 1),
        field("FORMDRU", 'L', 1),
        field("ZENTKASSE", 'L', 1),
        field("DUPREGUT", 'L', 1),
        field("WGUOGUT", 'L', 1),
        field("BEXEPATH", 'C', 30),
        field("MINBESTOK", 'L', 1),
        field("FIBUKUM", 'L', 1),
        field("KASKONTO", 'N', 8),
        field("DIFKONTO", 'N', 8),
        field("KBPFAD", 'C', 30),
        field("FIBUPFAD", 'C', 120),
        field("FIBUCRLF", 'L', 1),
        field("FADR", 'C', 78),
        field("BANKNAME", 'C', 27),
        field("BLZ", 'C', 8),
        field("KTO", 'C', 10),
        field("IM300", 'L', 1),
        field("LBPROT", 'L', 1),
        field("GSCHGRU", 'C', 4), // goods-group codes are four wide
        // A dBASE field name holds at most ten characters: the search-field setting is
        // stored as SEARCHFIEL.
        field("SEARCHFIEL", 'C', 1),
        field("INPROGRESS", 'N', 10),
        field("DRUSPALTEN", 'N', 8),
        field("DRUBLFANZ", 'N', 8),
        field("DRULFANZ", 'N', 8),
        field("DRUBLF", 'C', 10),
        field("KOZ1", 'C', 40),
        field("KOZ2", 'C', 40),
        field("KOZ3", 'C', 40),
        field("KOZ4", 'C', 40),
        field("KOZ5", 'C', 40),
        field("KOZ6", 'C', 40),
        field("KOZ7", 'C', 40),
        field("FUZ1", 'C', 40),
        field("FUZ2", 'C', 40),
        field("FUZ3", 'C', 40),
        field("WERBETEXT", 'N', 8),
        field("NUMEINGABE", 'L', 1),
        field("BARTEXT", 'C', 10),
        field("SCHECKTEXT", 'C', 10),
        field("KARTETEXT", 'C', 10),
        field("GUTTEXT", 'C', 10),
        field("ZARABTEXT", 'C', 10),
        field("GRABTEXT", 'C', 20),
    };
}

// The list comes with no tags. Its table is the one that IstVerschluesselteTabelle reports as
// enciphered, so the structure update creates it under the table password.
xb::FieldList Kvar2Felder()
{
    return {
        field("CLIENT", 'C', 50),
        field("TSE", 'C', 50),
        field("APIKEY", 'C', 50),
        field("APISECRET", 'C', 50),
        field("ABSCHLNR", 'N', 10),
        field("V2STDAT", 'D', 8),
        field("V2STZEIT", 'C', 15),
    };
}

xb::FieldList KvariableFelder()
{
    return {
        field("TYPE", 'N', 3),
        field("KZN", 'N', 20, 4),
        field("KZC", 'C', 20),
        field("BEZEICH", 'C', 150),
        field("BEZEICH2", 'C', 150),
        field("BEZEICH3", 'C', 150),
        field("WERT1", 'N', 20, 4),
        field("WERT2", 'N', 20, 4),
        field("WERT3", 'N', 20, 4),
        field("WERT4", 'C', 10),
        field("WERT5", 'N', 20, 4),
        field("WERT6", 'N', 20, 4),
        field("WERT7", 'C', 10),
        field("FELD1", 'C', 150),
        field("FELD2", 'C', 150),
        field("FELD3", 'C', 150),
        field("FELD4", 'C', 150),
        field("FELD5", 'C', 150),
        field("FELD6", 'C', 150),
        field("FELD7", 'C', 150),
        field("FELD8", 'C', 150),
        field("FELD9", 'C', 150),
        field("FELD10", 'C', 150),
        field("LOG1", 'L', 1),
        field("GESPERRT", 'L', 1),
    };
}

// The key joins TYPE as a three-character number, KZN as a four-character number and then KZC.
// Rows therefore sort by type first, then by the numeric code, then by the text code.
std::vector<xb::TagDef> KvariableTags()
{
    return { tag("TYPKZNC", "str(type,3)+str(kzn,4)+kzc") };
}

xb::FieldList FkontenFelder()
{
    return {
        field("ART", 'C', 15),
        field("OTEXT", 'C', 15),
        field("TEXT", 'C', 30),
        field("KONTO", 'N', 8),
        field("SKZRHV", 'C', 2),
    };
}

// Two independent tags: one on the numeric account, one on the OTEXT field.
std::vector<xb::TagDef> FkontenTags()
{
    return { tag("KONTO", "KONTO"), tag("OTEXT", "otext") };
}

xb::FieldList DsfvAbFelder()
{
    return {
        field("FILIALE", 'C', 10),
        field("KASSNR", 'C', 10),
        field("PERSNR", 'C', 3),
        field("ABSCHLNR", 'N', 10),
        field("DATUM", 'D', 8),
        field("ZEIT", 'C', 8),
        field("FPFAD", 'M', 10),
        field("FNAME", 'C', 40),
        field("STDATUM", 'D', 8),
        field("STZEIT", 'C', 8),
        field("ENDDATUM", 'D', 8),
        field("ENDZEIT", 'C', 8),
        field("BELVON", 'N', 10),
        field("BELBIS", 'N', 10),
        field("DSFINID", 'C', 60),
    };
}

// dtos gives the date as yyyymmdd, so DATZEIT and STDZ sort by time. ABSCHL and BELEG pad the
// numbers to ten characters so that they sort by value rather than by digit count.
std::vector<xb::TagDef> DsfvAbTags()
{
    return {
        tag("DATZEIT", "dtos(datum)+zeit"),
        tag("ABSCHL", "str(abschlnr,10)"),
        tag("STDZ", "dtos(stdatum)+stzeit"),
        tag("BELEG", "str(belvon,10)"),
    };
}

// The name is trimmed and upper-cased before the suffix test, so " dsfv_ab.dbf " becomes
// "DSFV_AB". Only one suffix is chopped: "X.DBF.DBF" becomes "X.DBF".
QString EigenerTabellenName(const QString& tabelle)
{
    QString n = tabelle.trimmed().toUpper();
    if (n.endsWith(QLatin1String(".DBF")))
        n.chop(4);
    return n;
}

// The structure is built in locals, so on an unknown name neither output is touched. Either
// pointer may be null to fetch only one part; with both null, the call only tests the name.
bool EigeneStruktur(const QString& tabelle, xb::FieldList* felder, std::vector<xb::TagDef>* tags)
{
    const QString n = EigenerTabellenName(tabelle);
    xb::FieldList f;
    std::vector<xb::TagDef> t;
    if (n == QLatin1String("KVARDAT"))
        f = KvardatFelder();
    else if (n == QLatin1String("KVAR2"))
        f = Kvar2Felder();
    else if (n == QLatin1String("KVARIABLE")) {
        f = KvariableFelder();
        t = KvariableTags();
    } else if (n == QLatin1String("FKONTEN")) {
        f = FkontenFelder();
        t = FkontenTags();
    } else if (n == QLatin1String("DSFV_AB")) {
        f = DsfvAbFelder();
        t = DsfvAbTags();
    } else
        return false;
    // For KVARDAT and KVAR2 the tag list is empty, so a non-null tags pointer is overwritten with
    // an empty vector, not left as it was.
    if (felder)
        *felder = std::move(f);
    if (tags)
        *tags = std::move(t);
    return true;
}

// The name is compared after normalisation, so "kvar2.dbf" and "KVAR2" both count. Every other
// table name gives false.
bool IstVerschluesselteTabelle(const QString& tabelle)
{
    return EigenerTabellenName(tabelle) == QLatin1String("KVAR2");
}

} // namespace core
