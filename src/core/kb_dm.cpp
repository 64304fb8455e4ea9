/*
 * Sets up the till's data module. Each table member is bound to a file, a database alias, the tags
 * declared for that file, an initial index and the fields the program reads from it. The
 * constructor first configures the catalogued tables, then wires their event hooks, then builds
 * named table models that Datenquelle hands out. dmKasse returns the module last registered with
 * SetzDmKasse; the destructor clears that registration only while it still points to itself.
 * GibTagStartEnde finds the first and last receipt of the day's position and money tables.
 */
#include "core/kb_dm.h"

#include "core/kb_hau.h"
#include "core/kb_katalog.h"
#include "core/kb_struktur.h"

#include <QHash>

namespace core {
namespace {

// Set by SetzDmKasse and cleared by the registered module's destructor; it is not owned here.
TdmKasse* gDm = nullptr;

using Tags = std::vector<xb::TagDef>;

// A tag with no filter condition, ascending unless descending is asked for.
xb::TagDef tag(const char* name, const char* expr, bool descending = false)
{
    return xb::TagDef { QString::fromLatin1(name), QString::fromLatin1(expr), QString(), descending };
}

// A filtered tag: it indexes only the records for which bedingung holds, and it is always
// ascending.
xb::TagDef tagFuer(const char* name, const char* expr, const char* bedingung)
{
    return xb::TagDef { QString::fromLatin1(name), QString::fromLatin1(expr), QString::fromLatin1(bedingung),
        false };
}

// The tags every component of a file declares, by file name.
Tags tagsOf(const QString& datei)
{
    // File names are compared in upper case, so "artikel.dbf" finds the ARTIKEL.DBF tags. A file
    // that is not listed gets an empty tag list.
    const QString d = datei.toUpper();
    if (d == QLatin1String("ARTIKEL.DBF"))
        return { tag("ARNR", "UPPER(ARNR)"), tag("ARGRU", "UPPER(GRU)"), tag("ARBEZ", "UPPER(BEZ)"),
            tag("ARSORT", "UPPER(SORT)"), tag("ARGRU2", "UPPER(GRU2)"), tag("ARTNR", "ARTNR"),
            tag("ARGRUAR", "UPPER(GRU)+UPPER(ARNR)"), tag("ARSOARNR", "UPPER(SORT)+UPPER(ARNR)"),
            tag("ARSASEL", "UPPER(SORT)+UPPER(ARNR)"), tag("ARBEST", "UPPER(BESTNR)") };
    if (d == QLatin1String("ARTIKEL2.DBF"))
        return { tag("ARNR", "UPPER(ARNR)") };
    if (d == QLatin1String("ARTPREIS.DBF"))
        return { tag("ARNR", "UPPER(ARNR)"), tag("ARNRPLI", "UPPER(ARNR)+UPPER(PLIST)") };
    if (d == QLatin1String("ARTBC.DBF"))
        return { tag("ARNR", "ARNR"), tag("BCODE", "BARCODE") };
    // STR(n,10) right-aligns a number in ten characters, so keys such as LALFD sort numerically
    // when compared as text. UPPER makes text keys ignore case.
    if (d == QLatin1String("LAGER.DBF"))
        return { tag("LATNR", "UPPER(ARNR)"), tag("LAORT2", "UPPER(ARNR)+UPPER(LORT)"),
            tag("LALFD", "STR(LFDNR,10)"), tag("LAORT", "UPPER(LORT)"), tag("LABEZ", "UPPER(BEZ)") };
    if (d == QLatin1String("VARIABLE.DBF"))
        return { tag("TYPKZNC", "STR(TYPE,3)+STR(KZN,4)+KZC") };
    if (d == QLatin1String("KVARIABLE.DBF"))
        return KvariableTags();
    if (d == QLatin1String("FKONTEN.DBF"))
        return FkontenTags();
    if (d == QLatin1String("DSFV_AB.DBF"))
        return DsfvAbTags();
    if (d == QLatin1String("KUNDEN.DBF"))
        return { tag("PLZ", "UPPER(PLZ)"), tag("SORT", "UPPER(SORT)"), tag("SORTNR", "UPPER(SORTNR)"),
            tag("KDKNR", "STR(KDNR,10)"), tag("ORT", "UPPER(ORT)"), tag("KDGRU", "UPPER(GRU)"),
            tag("PLZSORT", "UPPER(PLZ)+UPPER(SORT)"), tag("KDKARTE", "UPPER(KDKARTE)"),
            tag("LANDPLZ", "UPPER(LAND)+UPPER(PLZ)"), tag("ILNK", "UPPER(ILNK)") };
    if (d == QLatin1String("KURAB.DBF"))
        return { tag("KRKNR", "STR(KDNR,10)+UPPER(GRU)"), tag("KROKNR", "STR(KDNR,10)") };
    if (d == QLatin1String("ARAKTION.DBF"))
        return { tag("AKTARNR", "UPPER(ARNR)") };
    if (d == QLatin1String("ARSTAFF.DBF"))
        return { tag("SARNR", "UPPER(ARNR)") };
    // A combined key sorts by customer, then article, then ABMENGE (STR with three decimals), then
    // DTOS(DAT). DTOS gives yyyymmdd, so dates sort in time order.
    if (d == QLatin1String("KUPREIS.DBF"))
        return { tag("KPKNR", "STR(KDNR,10)+UPPER(ARNR)"),
            tag("KPKAM", "STR(KDNR,10)+UPPER(ARNR)+STR(ABMENGE,12,3)+DTOS(DAT)"),
            tag("KPMKNR", "STR(KDNR,10)") };
    if (d == QLatin1String("ARTKALK.DBF"))
        return { tag("KARNR", "UPPER(ARNR)"), tag("KANR", "UPPER(ANR)"),
            tag("KPOS", "UPPER(ARNR)+STR(POS,4)") };
    if (d == QLatin1String("GSINFO.DBF"))
        return { tag("GSNR", "STR(GSNR,10)") };
    // The delivery notes that may be paid at the till: printed, not paid, not taken by a till.
    if (d == QLatin1String("LSDAT1.DBF"))
        return { tag("FD1RNR", "STR(RNR,10)"),
            tagFuer("FD1Off", "STR(RNR,10)", "DRUCK = \"D\" .AND. ZAB <> \"B\" .AND. BUCHKZ <> \"K\""),
            tag("FD1SORT", "UPPER(SORT)"), tag("FD1ART", "UPPER(ART)") };
    if (d == QLatin1String("ABLDAT1.DBF"))
        return { tag("FD1RNR", "STR(RNR,10)"), tag("FD1SORT", "UPPER(SORT)"), tag("FD1DAT", "DTOS(DAT)"),
            tag("FD1ART", "UPPER(ART)") };
    if (d == QLatin1String("LSDAT2.DBF"))
        return { tag("FD2RNR", "STR(RNR,10)"), tag("FD2ANR", "UPPER(ANR)") };
    if (d == QLatin1String("RECHBUCH.DBF"))
        return { tag("RBRNR", "STR(RNR,10)"), tag("RBKNR", "STR(KNR,10)"), tag("RBOBNR", "UPPER(OBJNR)"),
            tag("RBSONR", "UPPER(SORTNR)"), tag("RBSORT", "UPPER(SORT)"), tag("RBRDAT", "DTOS(RECHDAT)"),
            tag("RBOFF", "OFFEN"), tag("RBRATE", "STR(RNR,10)+STR(VORLAG,1)") };
    if (d == QLatin1String("RECHAUS.DBF"))
        return { tag("RARNR", "STR(RNR,10)"), tag("RAKNR", "STR(KNR,10)"), tag("RAOBNR", "UPPER(OBJNR)"),
            tag("RASONR", "UPPER(SORTNR)"), tag("RASORT", "UPPER(SORT)"),
            tag("RAKONTO", "STR(KONTO,20)+UPPER(RGKZ)+STR(RNR,10)"),
            tag("RAOBJRG", "UPPER(OBJNR)+RGKZ+STR(RNR,10)"), tag("RARDAT", "DTOS(RDAT)"),
            tag("RAZDAT", "DTOS(ZDAT)+ZART"), tag("RARATE", "STR(RNR,10)+STR(VORLAG,1)") };
    // UMLP and UMARD are descending over their whole key. Within one SORTNR or ANR, the later
    // DATUM therefore comes first, and the first part of the key also runs backwards.
    if (d == QLatin1String("UMSATZ.DBF"))
        return { tag("UMARNR", "UPPER(ANR)"), tag("UMDAT", "DTOS(DATUM)"), tag("UMGRU", "UPPER(GRU)"),
            tag("UMKGRU", "UPPER(KUGRU)"), tag("UMSORT", "UPPER(SORTNR)"), tag("UMVER", "UPPER(VER)"),
            tag("UMLP", "UPPER(SORTNR)+DTOS(DATUM)", true), tag("UMARD", "UPPER(ANR)+DTOS(DATUM)", true) };
    if (d == QLatin1String("LAGBUCH.DBF"))
        return { tag("LBLIEF", "UPPER(LIEF)"), tag("LBDAT", "DTOS(BUDAT)"), tag("LBANR", "UPPER(ARNR)"),
            tag("LBLINR", "STR(LINR,10)"), tag("LBETT", "STR(ETT,3)+ETTART"),
            tag("LBGRU", "UPPER(GRU)+UPPER(ARNR)"), tag("LBWENUM", "STR(WENUM)"),
            tag("LBDATAR", "DTOS(BUDAT)+UPPER(ARNR)") };
    if (d == QLatin1String("BMP.DBF"))
        return { tag("CODE", "ZCODE") };
    if (d == QLatin1String("HILFE.DBF"))
        return { tag("CODE", "STR(CODE,10)"), tag("HILFE", "STR(CODE,10)+VAR") };
    if (d == QLatin1String("MATRANS.DBF"))
        return { tag("IDXDE", "UPPER(DEUTSCH)") };
    return {};
}

// Field names in the order of the field list.
QStringList names(const xb::FieldList& l)
{
    QStringList out;
    for (const auto& f : l)
        out << f.name;
    return out;
}

// The 25 KVARIABLE fields the program binds: 13 named ones, FELD1 to FELD10, then LOG1 and
// GESPERRT.
QStringList kvariableGebunden()
{
    QStringList l { "TYPE", "KZN", "KZC", "BEZEICH", "BEZEICH2", "BEZEICH3", "WERT1", "WERT2", "WERT3",
        "WERT4", "WERT5", "WERT6", "WERT7" };
    for (int i = 1; i <= 10; ++i)
        l << QStringLiteral("FELD%1").arg(i);
    l << "LOG1"
      << "GESPERRT";
    return l;
}

// Code-list type of a new record: the sub-lists 301 and 801 are stored under 3 and 8.
int gespeicherterTyp(int typ)
{
    // For example, a new record of list 301 is stored with TYPE 3; any type other than 301 and 801
    // is stored as it is.
    if (typ == 301)
        return 3;
    if (typ == 801)
        return 8;
    return typ;
}

int aktuellerTyp()
{
    // The main window's current code-list type, or 0 when there is no main window.
    return fokbhau() ? fokbhau()->VARI_ACT : 0;
}

} // namespace

TdmKasse* dmKasse()
{
    return gDm;
}
void SetzDmKasse(TdmKasse* dm)
{
    gDm = dm;
}

void TdmKasse::SetzDatenbankOrdner(const QString& alias, const QString& ordner)
{
    // The folder belongs to the alias in xb::Databases, so it applies to every table that names
    // that alias.
    xb::Databases::setFolder(alias, ordner);
}
QString TdmKasse::DatenbankOrdner(const QString& alias)
{
    return xb::Databases::folder(alias);
}

// tabVariable and tabVardat have their own field lists. Other components are mapped to their file
// and take that file's catalogue fields, so ArtSuch and tabArtikel get the same list. An unknown
// component gets an empty list.
QStringList TdmKasse::GebundeneFelder(const QString& komponente)
{
    static const QHash<QString, QString> datei = { { "tabBMP", "BMP.DBF" }, { "HilfeTable", "HILFE.DBF" },
        { "tabArtikel", "ARTIKEL.DBF" }, { "ArtSuch", "ARTIKEL.DBF" }, { "tabArtVK", "ARTPREIS.DBF" },
        { "ArtVKSuch", "ARTPREIS.DBF" }, { "VariTable", "VARIABLE.DBF" }, { "VardatTable", "VARDAT.DBF" },
        { "RBTable", "RECHBUCH.DBF" }, { "InvStrTable", "INVSTRU.DBF" }, { "ArtKalkTable", "ARTKALK.DBF" } };
    if (komponente == QLatin1String("tabVariable"))
        return kvariableGebunden();
    if (komponente == QLatin1String("tabVardat"))
        return names(KvardatFelder());
    const auto it = datei.constFind(komponente);
    return it == datei.cend() ? QStringList() : names(KatalogFelder(it.value()));
}

TdmKasse::TdmKasse()
{
    struct Eintrag {
        xb::Table& t;
        const char* datei;
        const char* alias;
        const char* tag;
    };
    // Each entry gives the table member, its file, its database alias and its initial index tag.
    // _FINANZ.DBF and _SORTEN.DBF name no alias. Members not listed here, such as tabTag, tabGeld,
    // TempTable or KbTable, are not configured by this loop.
    const Eintrag katalog[] = {
        { tabKasse, "Kasse.dbf", "Lokal", "" },
        { tabZahl, "ZAHLUNG.DBF", "Lokal", "" },
        { tabVardat, "KVARDAT.DBF", "Lokal", "" },
        { KVar2, "KVAR2.DBF", "Lokal", "" },
        { tabVariable, "KVARIABLE.DBF", "Lokal", "TYPKZNC" },
        { FKontTable, "FKONTEN.DBF", "Netz", "" },
        { tabAb, "DSFV_AB.DBF", "DSFINVK", "" },
        { tabBMP, "BMP.DBF", "Lokal", "CODE" },
        { HilfeTable, "HILFE.DBF", "Lokal", "CODE" },
        { LangTable, "MATRANS.DBF", "Lokal", "IDXDE" },
        { tabArtikel, "ARTIKEL.DBF", "Auftrag", "ARNR" },
        { ArtSuch, "ARTIKEL.DBF", "Auftrag", "" },
        { tabArtikel2, "ARTIKEL2.DBF", "Auftrag", "ARNR" },
        { tabArtVK, "ARTPREIS.DBF", "Auftrag", "ARNRPLI" },
        { ArtVKSuch, "ARTPREIS.DBF", "Auftrag", "" },
        { ArtBCTable, "ARTBC.DBF", "Auftrag", "ARNR" },
        { ArtBCSuch, "ARTBC.DBF", "Auftrag", "" },
        { tabLager, "LAGER.DBF", "Auftrag", "LATNR" },
        { VardatTable, "VARDAT.DBF", "Auftrag", "" },
        { Vardat2Table, "VARDAT2.DBF", "Auftrag", "" },
        { VariTable, "VARIABLE.DBF", "Auftrag", "TYPKZNC" },
        { KundTable, "KUNDEN.DBF", "Auftrag", "" },
        { KundSuch, "KUNDEN.DBF", "Auftrag", "" },
        { KuRabTable, "KURAB.DBF", "Auftrag", "KRKNR" },
        { KuPreisTable, "KUPREIS.DBF", "Auftrag", "" },
        { AStTable, "ARSTAFF.DBF", "Auftrag", "" },
        { AktTable, "ARAKTION.DBF", "Auftrag", "AKTARNR" },
        { ArtKalkTable, "ARTKALK.DBF", "Auftrag", "KARNR" },
        { GSTable, "GSINFO.DBF", "Auftrag", "GSNR" },
        { LS1Table, "LSDAT1.DBF", "Auftrag", "" },
        { LS2Table, "LSDAT2.DBF", "Auftrag", "FD2RNR" },
        { Fak1Table, "FAKDAT1.DBF", "Auftrag", "" },
        { Fak2Table, "FAKDAT2.DBF", "Auftrag", "" },
        { Abl1Table, "ABLDAT1.DBF", "Auftrag", "" },
        { RBTable, "RECHBUCH.DBF", "Auftrag", "RBRNR" },
        { RATable, "RECHAUS.DBF", "Auftrag", "RARNR" },
        { UmsTable, "UMSATZ.DBF", "Auftrag", "" },
        { LagBTable, "LAGBUCH.DBF", "Auftrag", "" },
        { InvStrTable, "INVSTRU.DBF", "Auftrag", "" },
        { Temp2Table, "_FINANZ.DBF", "", "" },
        { SortenTable, "_SORTEN.DBF", "", "SORTEN" },
    };
    // The tag definitions are set before the index name is chosen. The required fields are looked
    // up by the table's componentName, not by its file.
    for (const Eintrag& e : katalog) {
        e.t.setTableName(QString::fromLatin1(e.datei));
        e.t.setDatabaseName(QString::fromLatin1(e.alias));
        e.t.setTagDefs(tagsOf(QString::fromLatin1(e.datei)));
        e.t.setIndexName(QString::fromLatin1(e.tag));
        e.t.setRequiredFields(GebundeneFelder(e.t.componentName()));
    }
    // The hooks are wired after every catalogued table is configured.
    Verdrahten();

    // Pairs each data-source name with its table. Datenquelle looks them up by this exact name.
    const std::pair<const char*, xb::Table*> quellen[] = {
        { "dsKasse", &tabKasse },
        { "dsZahl", &tabZahl },
        { "dsArtikel", &tabArtikel },
        { "dsArtikel2", &tabArtikel2 },
        { "dsVariable", &tabVariable },
        { "dsVardat", &tabVardat },
        { "dsBMP", &tabBMP },
        { "dsArtVK", &tabArtVK },
        { "dsLager", &tabLager },
        { "VardatDataSource", &VardatTable },
        { "VariDS", &VariTable },
        { "TempDS", &TempTable },
        { "Temp2DS", &Temp2Table },
        { "KundDataSource", &KundTable },
        { "dsTag", &tabTag },
        { "dsBestand", &tabBestand },
        { "dsGeld", &tabGeld },
        { "dsBelege", &tabBelege },
        { "dsProt", &tabProt },
        { "LS1DS", &LS1Table },
        { "LS2DS", &LS2Table },
        { "Fak1DS", &Fak1Table },
        { "Fak2DS", &Fak2Table },
        { "LagBDS", &LagBTable },
        { "ArtBcDS", &ArtBCTable },
        { "dsGesTag", &tabGesTag },
        { "dsGesGeld", &tabGesGeld },
        { "dsGesBest", &tabGesBest },
        { "dsGesProt", &tabGesProt },
        { "Abl1DS", &Abl1Table },
        { "FKontDS", &FKontTable },
        { "KbDS", &KbTable },
        { "HilfeDS", &HilfeTable },
        { "SortenDS", &SortenTable },
        { "RBDS", &RBTable },
        { "AKDS", &ArtKalkTable },
        { "tabAbDS", &tabAb },
    };
    for (const auto& [name, t] : quellen) {
        // quellen_ and quellenNamen_ are filled in step, so index i of one belongs to index i of
        // the other.
        quellen_.push_back(std::make_unique<xb::TableModel>(*t));
        quellenNamen_.push_back(QString::fromLatin1(name));
    }
}

TdmKasse::~TdmKasse()
{
    // The registration is cleared only while it is still this module, so a module registered later
    // is not unset.
    if (gDm == this)
        gDm = nullptr;
}

void TdmKasse::Verdrahten()
{
    // Shared tables: refresh and commit after posting, so other tills see the change at once.
    const auto nachBuchen = [](xb::Table& t) {
        // Runs after each post on the shared tables listed below.
        t.refresh();
        t.commit();
    };
    for (xb::Table* t :
        { &tabArtikel, &tabArtikel2, &AStTable, &AktTable, &GSTable, &tabArtVK, &ArtBCTable, &tabLager,
            &KundTable, &KuRabTable, &KuPreisTable, &VardatTable, &VariTable, &tabVardat, &tabVariable })
        t->afterPost = nachBuchen;
    // Refresh before scrolling, so the record moved to is read afresh.
    const auto vorScroll = [](xb::Table& t) { t.refresh(); };
    for (xb::Table* t : { &tabArtikel, &tabArtikel2, &AStTable, &AktTable, &GSTable, &tabArtVK, &KundTable,
             &KuRabTable, &KuPreisTable, &VariTable })
        t->beforeScroll = vorScroll;
    // While code list 103 is current, the entry is saved by RechteSpeichern before leaving a
    // record. This happens only when the table has records and the callback is set.
    tabVariable.beforeScroll = [this](xb::Table& t) {
        if (aktuellerTyp() == 103 && !t.isEmpty() && RechteSpeichern)
            RechteSpeichern();
    };
    tabKasse.onNewRecord = [](xb::Table& t) {
        // A new till line starts with MENGE 1 and is posted at once.
        t.setNumber(QStringLiteral("MENGE"), 1);
        t.post();
    };
    tabVariable.onNewRecord = [](xb::Table& t) {
        const int typ = aktuellerTyp();
        // With no current type (0 or less), the new record gets no TYPE and is not posted. Here
        // 801 becomes 8, but 301 stays 301, unlike in VariTable.
        if (typ <= 0)
            return;
        t.setNumber(QStringLiteral("TYPE"), typ == 801 ? 8 : typ);
        t.post();
    };
    VariTable.onNewRecord = [this](xb::Table& t) {
        // While lDatUeber is set, new records get no TYPE and are not posted. Otherwise 301 is
        // stored as 3 and 801 as 8.
        if (lDatUeber)
            return;
        t.setNumber(QStringLiteral("TYPE"), gespeicherterTyp(aktuellerTyp()));
        t.post();
    };
}

std::vector<xb::Table*> TdmKasse::Tabellen()
{
    // Every table member of the module, including those the constructor does not configure;
    // Tabelle searches this list.
    return { &tabKasse, &tabZahl, &tabVardat, &KVar2, &tabVariable, &FKontTable, &tabAb, &tabBMP, &HilfeTable,
        &LangTable, &tabArtikel, &ArtSuch, &tabArtikel2, &tabArtVK, &ArtVKSuch, &ArtBCTable, &ArtBCSuch,
        &tabLager, &VardatTable, &Vardat2Table, &VariTable, &KundTable, &KundSuch, &KuRabTable, &KuPreisTable,
        &AStTable, &AktTable, &ArtKalkTable, &GSTable, &LS1Table, &LS2Table, &Fak1Table, &Fak2Table,
        &Abl1Table, &RBTable, &RATable, &UmsTable, &LagBTable, &InvStrTable, &tabTag, &tabGeld, &tabBestand,
        &tabProt, &tabBelege, &tabGesTag, &tabGesGeld, &tabGesBest, &tabGesProt, &tabGesBel, &TempTable,
        &Temp2Table, &SortenTable, &KbTable };
}

xb::Table* TdmKasse::Tabelle(const QString& komponente)
{
    // The first table whose componentName matches, ignoring case, is returned; nullptr when none
    // matches.
    for (xb::Table* t : Tabellen())
        if (t->componentName().compare(komponente, Qt::CaseInsensitive) == 0)
            return t;
    return nullptr;
}

xb::TableModel* TdmKasse::Datenquelle(const QString& name)
{
    // The name must match exactly, including case; nullptr when it is unknown.
    for (std::size_t i = 0; i < quellenNamen_.size(); ++i)
        if (quellenNamen_[i] == name)
            return quellen_[i].get();
    return nullptr;
}

void GibTagStartEnde(TdmKasse* dm, QString& start, QString& ende, double& ersteNr, double& letzteNr)
{
    // The outputs are reset first, so every early return leaves empty texts and zero numbers.
    start.clear();
    ende.clear();
    ersteNr = letzteNr = 0;
    if (!dm || !dm->tabTag.active() || !dm->tabGeld.active())
        return;
    xb::Table& pos = dm->tabTag;
    xb::Table& geld = dm->tabGeld;
    // Both tables are switched to their DATZEIT tag, so first and last follow that order. The
    // previous tag is not restored.
    pos.setTag(QStringLiteral("DATZEIT"));
    geld.setTag(QStringLiteral("DATZEIT"));
    // Builds "dd.MM.yyyy_" from DAT, then the trimmed ZEIT, then a final '_'.
    const auto text = [](xb::Table& t) {
        return t.asDate(QStringLiteral("DAT")).toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char('_')
            + t.asString(QStringLiteral("ZEIT")).trimmed() + QLatin1Char('_');
    };
    const bool posLeer = pos.isEmpty();
    const bool geldLeer = geld.isEmpty();
    if (posLeer && geldLeer)
        return;
    pos.first();
    geld.first();
    const double posErste = posLeer ? 0 : pos.asNumber(QStringLiteral("BELEGNR"));
    const double geldErste = geldLeer ? 0 : geld.asNumber(QStringLiteral("BELEGNR"));
    // The position table gives the start when the money table is empty or its first BELEGNR is
    // higher; ties go to the money table. Example: first numbers 100 (positions) and 98 (money)
    // give the money start, with ersteNr 98.
    if (!posLeer && (geldLeer || geldErste > posErste)) {
        start = text(pos);
        ersteNr = posErste;
    } else {
        start = text(geld);
        ersteNr = geldErste;
    }
    pos.last();
    geld.last();
    const double posLetzte = posLeer ? 0 : pos.asNumber(QStringLiteral("BELEGNR"));
    const double geldLetzte = geldLeer ? 0 : geld.asNumber(QStringLiteral("BELEGNR"));
    // The position table gives the end only when its last BELEGNR is higher or the money table is
    // empty; ties go to money. Example: last numbers 150 (positions) and 152 (money) give the
    // money end, with letzteNr 152.
    if (!posLeer && (geldLeer || posLetzte > geldLetzte)) {
        ende = text(pos);
        letzteNr = posLetzte;
    } else {
        ende = text(geld);
        letzteNr = geldLetzte;
    }
}

} // namespace core
