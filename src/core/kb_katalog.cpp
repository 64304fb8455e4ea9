// Field lists of the tables the program binds by name. Generated once from the table
// catalogue; the widths of numeric fields that the catalogue leaves to the table files
// are the ones new tables get (12.2, and 4.0 for small whole numbers).
#include "core/kb_katalog.h"

namespace core {

namespace {

// Each entry is name, type letter, width and decimals, in that order, handed unchanged to
// xb::field by liste. The article table uses the letters C, N, D, M and L, with every D field 8
// wide, every M field 10 and every L field 1.
const KatalogFeld kArtikel[] = {
    {"ARNR", 'C', 20, 0}, {"SORT", 'C', 15, 0}, {"BEZ", 'C', 80, 0}, {"STKTXT", 'C', 1, 0},
    {"KOST", 'C', 9, 0}, {"GRU", 'C', 4, 0}, {"ME", 'C', 3, 0}, {"MWKZ", 'C', 6, 0}, {"MWKZ2", 'C', 6, 0},
    {"PP", 'N', 12, 2}, {"EKPP", 'N', 12, 2}, {"ANZEK", 'N', 12, 2}, {"GESEK", 'N', 12, 2},
    {"EK", 'N', 12, 2}, {"DEK", 'N', 12, 2}, {"KEK", 'N', 12, 2}, {"GEWICHT", 'N', 12, 2},
    {"EIGEN", 'C', 1, 0}, {"RABJN", 'C', 1, 0}, {"SKOJN", 'C', 1, 0}, {"POSJN", 'C', 1, 0},
    {"POSEK", 'C', 1, 0}, {"PROVJN", 'C', 1, 0}, {"SPERRE", 'C', 1, 0}, {"SUBPROV", 'N', 12, 2},
    {"MAXRAB", 'N', 12, 2}, {"LORT", 'C', 20, 0}, {"IST", 'N', 12, 2}, {"SOLL", 'N', 12, 2},
    {"MIND", 'N', 12, 2}, {"LAGERJN", 'C', 1, 0}, {"INVJN", 'C', 1, 0}, {"INVWERT", 'N', 12, 2},
    {"ABSCHLAG", 'N', 12, 2}, {"TEXT", 'M', 10, 0}, {"PTEXT", 'M', 10, 0}, {"EZDATUM", 'D', 8, 0},
    {"LZDATUM", 'D', 8, 0}, {"ANGELEGT", 'D', 8, 0}, {"GEAENDERT", 'D', 8, 0}, {"LRD", 'D', 8, 0},
    {"ARTNR", 'N', 12, 2}, {"BEM", 'M', 10, 0}, {"AUSWART", 'M', 10, 0}, {"VARTEXT1", 'C', 80, 0},
    {"VARTEXT2", 'C', 80, 0}, {"RES", 'N', 12, 2}, {"BEST", 'N', 12, 2}, {"VERFUEG", 'N', 12, 2},
    {"RUECK", 'N', 12, 2}, {"MENGEJEVE", 'N', 12, 2}, {"OSBESTAND", 'C', 1, 0}, {"OSARTIKEL", 'C', 1, 0},
    {"OSBILD", 'C', 150, 0}, {"GRU2", 'C', 3, 0}, {"DISPVK", 'N', 12, 2}, {"DISPBVK", 'N', 12, 2},
    {"EKCODE", 'C', 7, 0}, {"ETTART", 'C', 1, 0}, {"FARBE", 'C', 20, 0}, {"GROESSE", 'C', 7, 0},
    {"HPNR", 'N', 12, 2}, {"VKFGEW", 'L', 1, 0}, {"FRACHTJEVE", 'N', 12, 2}, {"EKRABATT1", 'N', 12, 2},
    {"EKRABATT2", 'N', 12, 2}, {"EKSKONTO", 'N', 12, 2}, {"EKUGRENZE", 'N', 12, 2}, {"EURAB", 'L', 1, 0},
    {"BESTNR", 'C', 20, 0}, {"VARTEXT3", 'C', 80, 0}, {"VARTEXT4", 'C', 80, 0}, {"ZUTATEN", 'M', 10, 0},
    {"SEL", 'L', 1, 0}, {"SPERRKZ", 'C', 3, 0}, {"CAD", 'C', 1, 0}, {"PDM", 'C', 1, 0},
};

// ARNR has the same width of 20 characters as in the article table.
const KatalogFeld kArtpreis[] = {
    {"ARNR", 'C', 20, 0}, {"PLIST", 'C', 3, 0}, {"VK", 'N', 12, 2}, {"AUFPROZ", 'N', 12, 2},
    {"SPANNE", 'N', 12, 2}, {"KALKEK", 'N', 4, 0}, {"KALKKZ", 'C', 1, 0}, {"BVK", 'N', 12, 2},
    {"FREMDWAH", 'C', 3, 0}, {"F_VK", 'N', 12, 2}, {"F_BVK", 'N', 12, 2}, {"LADENBVK", 'N', 12, 2},
};

// The code table read by the pick list: TYPE is N 4.0, KZC is C 20 and KZN is N 12.2. WERT4 and
// WERT7 are character fields while the other WERT fields are numeric.
const KatalogFeld kVariable[] = {
    {"TYPE", 'N', 4, 0}, {"KZN", 'N', 12, 2}, {"KZC", 'C', 20, 0}, {"BEZEICH", 'C', 150, 0},
    {"BEZEICH2", 'C', 150, 0}, {"BEZEICH3", 'C', 150, 0}, {"WERT1", 'N', 12, 2}, {"WERT2", 'N', 12, 2},
    {"WERT3", 'N', 12, 2}, {"WERT4", 'C', 10, 0}, {"WERT5", 'N', 12, 2}, {"WERT6", 'N', 12, 2},
    {"WERT7", 'C', 10, 0}, {"FELD1", 'C', 50, 0}, {"FELD2", 'C', 50, 0}, {"FELD3", 'C', 50, 0},
    {"FELD4", 'C', 50, 0}, {"FELD5", 'C', 50, 0}, {"FELD6", 'C', 50, 0}, {"FELD7", 'C', 50, 0},
    {"FELD8", 'C', 50, 0}, {"FELD9", 'C', 50, 0}, {"FELD10", 'C', 50, 0}, {"LOG1", 'L', 1, 0},
    {"GESPERRT", 'L', 1, 0}, {"WERT8", 'N', 12, 2}, {"WERT9", 'N', 12, 2}, {"WERT10", 'N', 12, 2},
    {"WERT11", 'N', 12, 2}, {"WERT12", 'N', 12, 2}, {"WERT13", 'N', 12, 2}, {"WERT14", 'N', 12, 2},
    {"WERT15", 'N', 12, 2}, {"WERT16", 'N', 12, 2}, {"FELD11", 'C', 50, 0},
};

// The longest list here; its MWKZ field is C 6, the same width as the article's MWKZ.
const KatalogFeld kVardat[] = {
    {"EURODEB", 'C', 1, 0}, {"DM", 'C', 3, 0}, {"EU", 'C', 3, 0}, {"DMEU", 'C', 1, 0}, {"KURS", 'N', 12, 2},
    {"EURECHKZ", 'N', 4, 0}, {"ANGNR", 'N', 12, 2}, {"AUFNR", 'N', 12, 2}, {"LIFNR", 'N', 12, 2},
    {"OLSNR", 'N', 12, 2}, {"RECHNR", 'N', 12, 2}, {"LAGNR", 'N', 12, 2}, {"BESTNR", 'N', 12, 2},
    {"KFZLFDNR", 'N', 12, 2}, {"BEZ2NAM", 'C', 10, 0}, {"ARTANZ", 'C', 1, 0}, {"PREISPER", 'C', 1, 0},
    {"KOSTBUCH", 'C', 1, 0}, {"VKKALK", 'C', 1, 0}, {"EKKALK", 'N', 4, 0}, {"VKEING", 'C', 1, 0},
    {"LAGERBUCH", 'C', 1, 0}, {"ISTAEND", 'C', 1, 0}, {"PREISLI", 'C', 1, 0}, {"LSDRU", 'C', 1, 0},
    {"LSRNR", 'C', 1, 0}, {"ETTDRU", 'C', 1, 0}, {"BANKABB", 'C', 3, 0}, {"BANKEIN", 'C', 3, 0},
    {"BANKGUT", 'C', 3, 0}, {"ZAHLART", 'C', 3, 0}, {"ZAHLKZ", 'C', 3, 0}, {"ZAHLMIN", 'C', 3, 0},
    {"BETRMIN", 'N', 4, 0}, {"TEXTPFAD", 'C', 40, 0}, {"FIBUPFAD", 'C', 40, 0}, {"FIBUKD", 'C', 1, 0},
    {"RABKTO", 'N', 12, 2}, {"FNRKNR", 'C', 1, 0}, {"FIBUPNAM", 'C', 12, 0}, {"FIBUBNAM", 'C', 12, 0},
    {"DRUAKTDAT", 'C', 1, 0}, {"POSADD", 'C', 1, 0}, {"ALTTOBEZ2", 'C', 1, 0}, {"POSART", 'C', 1, 0},
    {"SKOJN", 'C', 1, 0}, {"MELDEJN", 'C', 1, 0}, {"MEKZ", 'C', 3, 0}, {"MWKZ", 'C', 6, 0},
    {"KTOSFORD", 'N', 12, 2}, {"ADRETI", 'C', 5, 0}, {"ABSENDER", 'C', 50, 0}, {"VERSION", 'N', 4, 0},
    {"PERAUFJN", 'C', 1, 0}, {"TERAUFJN", 'C', 1, 0}, {"TERANGJN", 'C', 1, 0}, {"FORMJN", 'C', 1, 0},
    {"DRUCKJN", 'C', 1, 0}, {"VALUTAJN", 'C', 1, 0}, {"SUBJN", 'C', 1, 0}, {"SUBNACH", 'C', 1, 0},
    {"PROVJN", 'C', 1, 0}, {"PROVNACH", 'C', 1, 0}, {"ZUSTJN", 'C', 1, 0}, {"LSLOJN", 'C', 1, 0},
    {"ABLZUR3", 'C', 1, 0}, {"DURCHEK", 'C', 1, 0}, {"LAGZAEHL", 'C', 1, 0}, {"KWDAT", 'C', 1, 0},
    {"UEBERANZ", 'C', 1, 0}, {"ZWINULL", 'C', 1, 0}, {"TEXTJN", 'C', 1, 0}, {"POSTXTJN", 'C', 1, 0},
    {"WERBE1", 'C', 55, 0}, {"WERBE2", 'C', 55, 0}, {"KT1", 'C', 20, 0}, {"KT2", 'C', 20, 0},
    {"KT3", 'C', 20, 0}, {"KT4", 'C', 20, 0}, {"RNREING", 'C', 1, 0}, {"INVJAHR", 'N', 4, 0},
    {"INVAB", 'N', 12, 2}, {"INVLAUS", 'C', 1, 0}, {"INVEKAB", 'C', 1, 0}, {"INVGRU", 'C', 1, 0},
    {"INVWERT", 'C', 3, 0}, {"STAFFELVK", 'C', 1, 0}, {"VK2JN", 'C', 1, 0}, {"SKUMJN", 'C', 1, 0},
    {"WKZ1", 'C', 17, 0}, {"WKZ2", 'C', 17, 0}, {"WKZ3", 'C', 17, 0}, {"WKZ4", 'C', 17, 0},
    {"LSTEXTJN", 'C', 1, 0}, {"ART2TXT", 'C', 1, 0}, {"KOPIEJN", 'C', 1, 0}, {"POSEK", 'C', 1, 0},
    {"LTEXTLI", 'C', 1, 0}, {"LTEXTRE", 'C', 1, 0}, {"SUBPROV", 'C', 1, 0}, {"KUMENU", 'N', 4, 0},
    {"ARMENU", 'N', 4, 0}, {"LIMENU", 'N', 4, 0}, {"VEMENU", 'N', 4, 0}, {"ANGMENU", 'N', 4, 0},
    {"AUFMENU", 'N', 4, 0}, {"LSMENU", 'N', 4, 0}, {"FAKMENU", 'N', 4, 0}, {"BEMENU", 'N', 4, 0},
    {"ZAMENU", 'N', 4, 0}, {"PROMENU", 'N', 4, 0}, {"SNMENU", 'N', 4, 0}, {"EINCOM3", 'C', 7, 0},
    {"EINCOM4", 'C', 7, 0}, {"ETICODE", 'C', 1, 0}, {"SCANPORT", 'N', 4, 0}, {"BCPRTTYP", 'N', 4, 0},
    {"KUBANK", 'C', 1, 0}, {"LSVOLLANZ", 'C', 1, 0}, {"VMTEXTJN", 'C', 1, 0}, {"KFAKEKWARN", 'C', 1, 0},
    {"ZWERLGRUJN", 'C', 1, 0}, {"LSBUCHJN", 'C', 1, 0}, {"RECHDEL", 'C', 1, 0}, {"KDETIONR", 'C', 1, 0},
    {"SERIDJN", 'C', 1, 0}, {"GUTLAGKORR", 'C', 1, 0}, {"ARTTEXTAUS", 'C', 1, 0}, {"WAEHEING", 'C', 1, 0},
    {"TXTLOGO", 'C', 60, 0}, {"RGTEXTJN", 'C', 1, 0}, {"BKONTRLRG", 'C', 1, 0}, {"BUCHTEXT", 'N', 4, 0},
    {"ADRESSWJN", 'C', 1, 0}, {"SNBEZ", 'C', 10, 0}, {"FIRMA1", 'C', 30, 0}, {"FIRMA2", 'C', 30, 0},
    {"FIRMA3", 'C', 30, 0}, {"FIRMA4", 'C', 30, 0}, {"ANWENDER", 'C', 20, 0}, {"LANDJN", 'C', 1, 0},
    {"ANGKO", 'N', 4, 0}, {"AUFKO", 'N', 4, 0}, {"PRODKO", 'N', 4, 0}, {"LIFKO", 'N', 4, 0},
    {"RECHKO", 'N', 4, 0}, {"BESTKO", 'N', 4, 0}, {"RLSKO", 'N', 4, 0}, {"PROVKO", 'N', 4, 0},
    {"SUBKO", 'N', 4, 0}, {"SPAUFKO", 'N', 4, 0}, {"ANGFORM", 'C', 30, 0}, {"ANGFORME", 'C', 30, 0},
    {"ANGFORM1", 'C', 30, 0}, {"ANGFORM2", 'C', 30, 0}, {"ANGBFORM", 'C', 30, 0}, {"ANGBFORME", 'C', 30, 0},
    {"ANGBFORM1", 'C', 30, 0}, {"ANGBFORM2", 'C', 30, 0}, {"AUFFORM", 'C', 30, 0}, {"AUFFORME", 'C', 30, 0},
    {"AUFFORM1", 'C', 30, 0}, {"AUFFORM2", 'C', 30, 0}, {"AUFBFORM", 'C', 30, 0}, {"AUFBFORME", 'C', 30, 0},
    {"AUFBFORM1", 'C', 30, 0}, {"AUFBFORM2", 'C', 30, 0}, {"PRODFORM", 'C', 30, 0}, {"LIFFORM", 'C', 30, 0},
    {"LIFFORME", 'C', 30, 0}, {"LIFFORM1", 'C', 30, 0}, {"LIFFORM2", 'C', 30, 0}, {"RECFORM", 'C', 30, 0},
    {"RECFORME", 'C', 30, 0}, {"RECFORM1", 'C', 30, 0}, {"RECFORM2", 'C', 30, 0}, {"RECBFORM", 'C', 30, 0},
    {"RECBFORME", 'C', 30, 0}, {"RECBFORM1", 'C', 30, 0}, {"RECBFORM2", 'C', 30, 0},
    {"GUTFORM", 'C', 30, 0}, {"GUTFORME", 'C', 30, 0}, {"GUTFORM1", 'C', 30, 0}, {"GUTFORM2", 'C', 30, 0},
    {"GUTBFORM", 'C', 30, 0}, {"GUTBFORME", 'C', 30, 0}, {"GUTBFORM1", 'C', 30, 0},
    {"GUTBFORM2", 'C', 30, 0}, {"BRIFORM", 'C', 30, 0}, {"BESTFORM", 'C', 30, 0}, {"RLSFORM", 'C', 30, 0},
    {"ABRFORM", 'C', 30, 0}, {"ABRFORME", 'C', 30, 0}, {"ABRFORM1", 'C', 30, 0}, {"ABRFORM2", 'C', 30, 0},
    {"ABRBFORM", 'C', 30, 0}, {"ABRBFORME", 'C', 30, 0}, {"ABRBFORM1", 'C', 30, 0},
    {"ABRBFORM2", 'C', 30, 0}, {"PROVFORM", 'C', 30, 0}, {"SUBFORM", 'C', 30, 0}, {"ABGFORM", 'C', 30, 0},
    {"ABGFORME", 'C', 30, 0}, {"ABGFORM1", 'C', 30, 0}, {"ABGFORM2", 'C', 30, 0}, {"ABGBFORM", 'C', 30, 0},
    {"ABGBFORME", 'C', 30, 0}, {"ABGBFORM1", 'C', 30, 0}, {"ABGBFORM2", 'C', 30, 0},
    {"SPAUFFORM", 'C', 30, 0}, {"BRUTTO", 'C', 1, 0}, {"FRECH", 'C', 1, 0}, {"KUSVKJN", 'C', 1, 0},
    {"KURABJN", 'C', 1, 0}, {"MNKOMMA", 'N', 4, 0}, {"PNKOMMA", 'N', 4, 0}, {"ENKOMMA", 'N', 4, 0},
    {"GNKOMMA", 'N', 4, 0}, {"KDSORTNR", 'N', 12, 2}, {"ARSORTNR", 'N', 12, 2}, {"LISORTNR", 'N', 12, 2},
    {"VESORTNR", 'N', 12, 2}, {"VTSORTNR", 'N', 12, 2}, {"PLI", 'C', 3, 0}, {"FIBUENAM", 'C', 12, 0},
    {"CHRJN", 'C', 1, 0}, {"JAHRANZ", 'N', 12, 2}, {"GEWICHT", 'C', 1, 0}, {"PROJECTJN", 'C', 1, 0},
    {"PROJLFDJN", 'C', 1, 0}, {"LARTKONDI", 'C', 1, 0}, {"BUEROART", 'C', 1, 0}, {"ARTERLKTO", 'C', 1, 0},
    {"POS", 'N', 4, 0}, {"POSMENG", 'C', 1, 0}, {"MTEXT", 'C', 6, 0}, {"VTEXT", 'C', 6, 0},
    {"EURECHSUPO", 'C', 1, 0}, {"ADRAUSVERT", 'C', 1, 0}, {"KKOPIEJN", 'C', 1, 0}, {"KUMLIFART", 'L', 1, 0},
    {"VERSKSTJN", 'C', 1, 0}, {"VERSKSTMW", 'C', 6, 0}, {"LASTSICH", 'D', 8, 0}, {"BEZ2POSANZ", 'C', 1, 0},
    {"RABKTO2", 'N', 12, 2}, {"RABMW", 'N', 12, 2}, {"RABMW2", 'N', 12, 2}, {"ANRWGKU", 'L', 1, 0},
    {"KRABSPLIT", 'L', 1, 0}, {"MONITOR", 'N', 12, 2}, {"KONTENDREH", 'L', 1, 0}, {"VERSKTO", 'N', 12, 2},
    {"RTEXT", 'C', 6, 0}, {"LTEXT", 'C', 6, 0}, {"VD_LFDNR", 'N', 12, 2}, {"OBJNRJN", 'C', 1, 0},
    {"PROJNR", 'N', 12, 2}, {"GUTHABNR", 'N', 12, 2}, {"FIBUKNAM", 'C', 12, 0},
};

// Only N, C and D fields appear in this table.
const KatalogFeld kRechbuch[] = {
    {"MWST", 'N', 12, 2}, {"BETR", 'N', 12, 2}, {"KNR", 'N', 12, 2}, {"SORTNR", 'C', 15, 0},
    {"SORT", 'C', 15, 0}, {"OBJNR", 'C', 30, 0}, {"RNR", 'N', 12, 2}, {"RECHDAT", 'D', 8, 0},
    {"ZIELDAT", 'D', 8, 0}, {"ZIEL", 'N', 4, 0}, {"TAGE", 'N', 4, 0}, {"EIN", 'C', 3, 0},
    {"NETTO", 'N', 12, 2}, {"TEILZ", 'N', 12, 2}, {"OFFEN", 'N', 12, 2}, {"SKONT", 'N', 12, 2},
    {"SKBETR", 'N', 12, 2}, {"ZAHL", 'N', 12, 2}, {"DRUCK", 'C', 1, 0}, {"MDAT1", 'D', 8, 0},
    {"MDAT2", 'D', 8, 0}, {"MDAT3", 'D', 8, 0}, {"LMADAT", 'D', 8, 0}, {"NMADAT", 'D', 8, 0},
    {"MAHNST", 'N', 4, 0}, {"VORLAG", 'N', 4, 0}, {"MAHNIST", 'N', 4, 0}, {"MAHNSP", 'C', 1, 0},
    {"RB", 'C', 1, 0}, {"OPDRU", 'C', 1, 0}, {"BANK", 'N', 4, 0}, {"MGEB1", 'N', 12, 2},
    {"MGEB2", 'N', 12, 2}, {"MGEB3", 'N', 12, 2}, {"MZINS", 'N', 12, 2}, {"MBETR", 'N', 12, 2},
    {"GEBUCHT", 'C', 1, 0}, {"MGEB4", 'N', 12, 2},
};

// ARNR and GRU have the same widths as in the article table.
const KatalogFeld kInvstru[] = {
    {"ARNR", 'C', 20, 0}, {"BEZ1", 'C', 80, 0}, {"BEZ2", 'C', 80, 0}, {"BEZ3", 'C', 80, 0},
    {"GRU", 'C', 4, 0}, {"GRU2", 'C', 10, 0}, {"EIGEN", 'C', 1, 0}, {"LORT", 'C', 20, 0},
    {"SOLL", 'N', 12, 2}, {"SOLL2", 'N', 12, 2}, {"IST", 'N', 12, 2}, {"IST2", 'N', 12, 2},
    {"WERT", 'N', 12, 2}, {"PP", 'N', 12, 2}, {"EKPP", 'N', 12, 2}, {"ABSCHLAG", 'N', 12, 2},
    {"ETTSTK", 'N', 4, 0}, {"DAT", 'D', 8, 0}, {"DIFF", 'N', 12, 2}, {"GESWERT", 'N', 12, 2},
    {"DWERT", 'N', 12, 2}, {"ZURUECK", 'D', 8, 0}, {"GEWICHT", 'N', 12, 2},
};

// ARNR and ANR are both C 20, and ME is C 3 as in the article table.
const KatalogFeld kArtkalk[] = {
    {"ARNR", 'C', 20, 0}, {"ANR", 'C', 20, 0}, {"BEZ", 'C', 80, 0}, {"BEZ2", 'C', 80, 0},
    {"BEZ3", 'C', 80, 0}, {"MENGE", 'N', 12, 2}, {"VK", 'N', 12, 2}, {"EK", 'N', 12, 2},
    {"IST", 'N', 12, 2}, {"POS", 'N', 4, 0}, {"ME", 'C', 3, 0},
};

// The only table with a field of type letter 'B'.
const KatalogFeld kBmp[] = {
    {"NUMMER", 'N', 12, 2}, {"ZCODE", 'C', 10, 0}, {"BMP", 'B', 10, 0},
};

// HI_TEXT is the only memo field here.
const KatalogFeld kHilfe[] = {
    {"HI_NAME", 'C', 40, 0}, {"HI_TEXT", 'M', 10, 0}, {"CODE", 'N', 12, 2}, {"VAR", 'C', 20, 0},
};

// N is deduced from the array, so reserve allocates exactly one slot per entry; each call builds a
// new list and copies nothing shared.
template <std::size_t N> xb::FieldList liste(const KatalogFeld (&a)[N])
{
    xb::FieldList l;
    l.reserve(N);
    for (const auto& f : a)
        l.push_back(xb::field(f.name, f.typ, f.breite, f.dezimalen));
    return l;
}

} // namespace

xb::FieldList KatalogFelder(const QString& datei)
{
    // Upper-casing lets "artikel.dbf" and "Artikel.DBF" both match; a name with a folder part does
    // not match any entry.
    const QString d = datei.toUpper();
    if (d == QLatin1String("ARTIKEL.DBF"))
        return liste(kArtikel);
    if (d == QLatin1String("ARTPREIS.DBF"))
        return liste(kArtpreis);
    if (d == QLatin1String("VARIABLE.DBF"))
        return liste(kVariable);
    if (d == QLatin1String("VARDAT.DBF"))
        return liste(kVardat);
    if (d == QLatin1String("RECHBUCH.DBF"))
        return liste(kRechbuch);
    if (d == QLatin1String("INVSTRU.DBF"))
        return liste(kInvstru);
    if (d == QLatin1String("ARTKALK.DBF"))
        return liste(kArtkalk);
    if (d == QLatin1String("BMP.DBF"))
        return liste(kBmp);
    if (d == QLatin1String("HILFE.DBF"))
        return liste(kHilfe);
    // Any other file name gives an empty field list.
    return {};
}

} // namespace core
