/*
 * Builds the field layouts and index tags of the till's tables: the receipt and payment tables,
 * the temporary report lists and the journal tables, along with the number of quantity decimals
 * they use. MengenNachkomma reads that number from the settings record and BegrenzeMengenNachkomma
 * clamps it. The caller passes the result as m into KasseFelder, TempTabellenDefinition and
 * JournalFelder, so every MENGE field of one run gets the same scale. TempListen names the lists
 * that TempTableErzeugen accepts, and TempTabellenDefinition describes most of them.
 * JournalPraefix, JournalFelder and JournalTags together describe each journal kind. Only
 * MengenNachkomma reads state (the current record of dm.VardatTable); the other routines build
 * their result from their arguments alone.
 */
#include "till/kas_tabellen.h"

#include "core/kb_dm.h"

#include <cmath>

namespace till {

using xb::field;

// Keeps the scale within 0 to 7 and truncates any fraction. NaN, either infinity and negative
// values give 0 (so +infinity gives 0, not 7), 12 gives 7, and 2.9 gives 2.
int BegrenzeMengenNachkomma(double mnkomma)
{
    if (!std::isfinite(mnkomma) || mnkomma < 0)
        return 0;
    return mnkomma > 7 ? 7 : int(mnkomma);
}

// Falls back to 3 decimals when the settings table is closed, empty, positioned past its last
// record or has no MNKOMMA field. Otherwise the stored value goes through BegrenzeMengenNachkomma,
// so a stored 9 yields 7.
int MengenNachkomma(const core::TdmKasse& dm)
{
    const xb::Table& v = dm.VardatTable;
    if (!v.active() || v.isEmpty() || v.eof() || !v.hasField(QStringLiteral("MNKOMMA")))
        return 3;
    return BegrenzeMengenNachkomma(v.asNumber(QStringLiteral("MNKOMMA")));
}

// m sets the decimals of MENGE only; every money field keeps 2. The order of the list is the order
// of the fields in the created file, so inserting or moving a field changes the table structure
// that other code reads.
xb::FieldList KasseFelder(int m)
{
    return {
        field("GRU", 'C', 4),
        field("ISBN", 'C', 20),
        field("BEZ", 'C', 80),
        field("MENGE", 'N', 9, m),
        field("VK", 'N', 12, 2),
        field("RABATT", 'N', 7, 2),
        field("RABART", 'C', 3),
        field("MWST", 'C', 6),
        field("LAGBES", 'C', 1),
        field("SOKZ", 'C', 10),
        field("ORGIBEZ", 'C', 80),
        field("RNR", 'N', 10),
        field("TITNR", 'C', 20),
        field("RECHNR", 'N', 10),
        field("KDNR", 'C', 15),
        field("ZEITEAN", 'C', 18),
        field("LORT", 'C', 20),
        field("WKZ", 'C', 3),
        field("SERNR", 'C', 30),
        field("ME", 'C', 4),
        field("PP", 'N', 10),
        field("GUTNR", 'N', 10),
        field("LASTREV", 'N', 3),
        field("BASVK", 'N', 12, 2),
    };
}

namespace {

// Appends n to the base name, e.g. ("BETRAG", 3, 'N', 12, 2) gives the field BETRAG3 of width 12
// with 2 decimals.
xb::FieldDef nummeriert(const char* name, int n, char typ, int breite, int nachkomma = 0)
{
    xb::FieldDef f = field(name, typ, breite, nachkomma);
    f.name += QString::number(n);
    return f;
}

} // namespace

// Payment layout: POS and TOTAL come first, then one group per payment slot, then the change
// fields, then one group per tax slot. The count is 2 + 5*kZahlSlots + 3 + 3*kMwstSlots. With two
// payment slots the order runs ZAHLART1, BETRAG1, WKZ1, INST1, GUTNR1, ZAHLART2, and so on.
xb::FieldList ZahlungFelder()
{
    xb::FieldList f { field("POS", 'N', 2), field("TOTAL", 'N', 12, 2) };
    // Slots are numbered from 1, so the first group ends in 1, not 0.
    for (int n = 1; n <= kZahlSlots; ++n) {
        f.push_back(nummeriert("ZAHLART", n, 'C', 20));
        f.push_back(nummeriert("BETRAG", n, 'N', 12, 2));
        f.push_back(nummeriert("WKZ", n, 'C', 3));
        f.push_back(nummeriert("INST", n, 'C', 10));
        f.push_back(nummeriert("GUTNR", n, 'N', 10));
    }
    f.push_back(field("ZAZURUECK", 'C', 20));
    f.push_back(field("BETZURUECK", 'N', 12, 2));
    f.push_back(field("GUTNRZUR", 'N', 10));
    for (int n = 1; n <= kMwstSlots; ++n) {
        f.push_back(nummeriert("MWKZ", n, 'C', 6));
        f.push_back(nummeriert("MWBETR", n, 'N', 12, 2));
        f.push_back(nummeriert("MWBAS", n, 'N', 12, 2));
    }
    return f;
}

// TempTabellenDefinition answers all of these except "TempAusBestehenderDatei" and "FakTemp", for
// which it returns nullopt.
QStringList TempListen()
{
    return { QStringLiteral("Sorten"), QStringLiteral("WGUms"), QStringLiteral("Zeitbericht"),
        QStringLiteral("Abverkauf"), QStringLiteral("Finanz"), QStringLiteral("Fibu"),
        QStringLiteral("TempAusBestehenderDatei"), QStringLiteral("FakTemp"), QStringLiteral("Kasse"),
        QStringLiteral("Zahlung") };
}

// Fills file name, data-module component, fields and at most one tag for a list name. The name
// must match exactly, so "sorten" is unknown and gives nullopt. m goes into every MENGE field.
std::optional<TempTabelle> TempTabellenDefinition(const QString& liste, int m)
{
    // Each call yields a vector holding exactly one tag, defined with its lower-case name and
    // expression.
    const auto tag = [](const char* name, const char* ausdruck) {
        return std::vector<xb::TagDef> { { QString::fromLatin1(name), QString::fromLatin1(ausdruck), {},
            false } };
    };
    TempTabelle t;
    t.liste = liste;
    if (liste == QLatin1String("Sorten")) {
        t.datei = QStringLiteral("_sorten.dbf");
        t.komponente = QStringLiteral("SortenTable");
        t.felder = { field("SORTE", 'N', 12, 2), field("MENGE", 'N', 7, 0) };
        t.tags = tag("sorten", "str(sorte,12,2)");
        // The active tag is written in upper case while the tag itself is defined in lower case.
        t.aktiverTag = QStringLiteral("SORTEN");
    } else if (liste == QLatin1String("WGUms")) {
        t.datei = QStringLiteral("_wgums.dbf");
        t.komponente = QStringLiteral("TempTable");
        t.felder = { field("GRU", 'C', 4), field("KUNDEN", 'N', 10), field("MENGE", 'N', 9, m),
            field("BETRAG", 'N', 12, 2), field("BELEGNR", 'N', 10) };
        t.tags = tag("wgums", "upper(gru)");
        t.aktiverTag = QStringLiteral("WGUMS");
    } else if (liste == QLatin1String("Zeitbericht")) {
        t.datei = QStringLiteral("_zeitber.dbf");
        t.komponente = QStringLiteral("TempTable");
        t.felder = { field("ZEITVON", 'C', 8), field("ZEITBIS", 'C', 8), field("KUNDEN", 'N', 10),
            field("MENGE", 'N', 9, m), field("BETRAG", 'N', 12, 2), field("BELEGNR", 'N', 10) };
        t.tags = tag("zeit", "zeitvon");
        t.aktiverTag = QStringLiteral("ZEIT");
    } else if (liste == QLatin1String("Abverkauf")) {
        t.datei = QStringLiteral("_abverkauf.dbf");
        t.komponente = QStringLiteral("Temp2Table");
        t.felder = { field("ISBN", 'C', 20), field("BEZ", 'C', 80), field("GRU", 'C', 4),
            field("MENGE", 'N', 9, m), field("IST", 'N', 9, 2) };
        t.tags = tag("isbn", "upper(isbn)");
        t.aktiverTag = QStringLiteral("ISBN");
    } else if (liste == QLatin1String("Finanz")) {
        // Finanz and Fibu define no tags, so aktiverTag stays empty for them.
        t.datei = QStringLiteral("_finanz.dbf");
        t.komponente = QStringLiteral("Temp2Table");
        t.felder = { field("TEXT", 'C', 120), field("TEXT2", 'C', 120), field("TEXT3", 'C', 120),
            field("TEXT4", 'C', 120), field("TEXT5", 'C', 120), field("TEXT6", 'C', 120) };
    } else if (liste == QLatin1String("Fibu")) {
        t.datei = QStringLiteral("_fibu.dbf");
        t.komponente = QStringLiteral("TempTable");
        t.felder = { field("FILIALE", 'C', 10), field("KASSNR", 'C', 10), field("BUTEXT", 'C', 30),
            field("KONTO", 'N', 10), field("KDNR", 'C', 15), field("RNR", 'N', 10),
            field("BETRAG", 'N', 12, 2), field("SHKZ", 'C', 1), field("SKZRHV", 'C', 2),
            field("DATUM", 'D', 8), field("RHVFIBU", 'C', 1) };
    } else if (liste == QLatin1String("Kasse")) {
        // Only Kasse and Zahlung set ort to TempOrt::Lokal; every other list keeps the default
        // place of the TempTabelle.
        t.datei = QString::fromLatin1(kKasseDatei);
        t.komponente = QStringLiteral("tabKasse");
        t.ort = TempOrt::Lokal;
        t.felder = KasseFelder(m);
    } else if (liste == QLatin1String("Zahlung")) {
        t.datei = QString::fromLatin1(kZahlungDatei);
        t.komponente = QStringLiteral("tabZahl");
        t.ort = TempOrt::Lokal;
        t.felder = ZahlungFelder();
    } else {
        return std::nullopt;
    }
    return t;
}

// Journal::Belege has no prefix and yields an empty string, so it cannot be used to build or
// recognise a dated journal file name.
QString JournalPraefix(Journal art)
{
    switch (art) {
    case Journal::Pos:
        return QStringLiteral("POS_");
    case Journal::Geld:
        return QStringLiteral("GELDEA_");
    case Journal::Bestand:
        return QStringLiteral("BESTAND_");
    case Journal::Prot:
        return QStringLiteral("PROT_");
    case Journal::Belege:
        break;
    }
    return {};
}

// Each journal kind has a fixed layout; only POS_ uses m, in MENGE. The final empty return is
// reached only for a value outside the enumeration.
xb::FieldList JournalFelder(Journal art, int m)
{
    switch (art) {
    case Journal::Pos:
        return {
            field("FILIALE", 'C', 10),
            field("KASSNR", 'C', 10),
            field("PERSNR", 'C', 3),
            field("DAT", 'D', 8),
            field("ZEIT", 'C', 8),
            field("ART", 'C', 10),
            field("LAGBES", 'C', 1),
            field("BELEGNR", 'N', 10),
            field("SBELEGNR", 'N', 10),
            field("RECHNR", 'N', 10),
            field("ERECHNR", 'N', 10),
            field("LIFNR", 'N', 10),
            field("GUTNR", 'N', 10),
            field("KDNR", 'C', 15),
            field("GRU", 'C', 4),
            field("ISBN", 'C', 20),
            field("BEZ", 'C', 80),
            field("MENGE", 'N', 9, m),
            field("VK", 'N', 9, 2),
            field("MWST", 'C', 6),
            field("MWSTSATZ", 'N', 7, 2),
            field("KRAB", 'N', 7, 2),
            field("RABART", 'C', 1),
            field("GRAB", 'N', 7, 2),
            field("RNR", 'N', 10),
            field("TITNR", 'N', 10),
            field("AHZLFDNR", 'C', 1),
            field("LORT", 'C', 20),
            field("WKZ", 'C', 3),
            field("FIBUDAT", 'D', 8),
            field("PP", 'N', 10),
            field("BASVK", 'N', 9, 2),
        };
    case Journal::Geld:
        return {
            field("FILIALE", 'C', 10),
            field("KASSNR", 'C', 10),
            field("PERSNR", 'C', 3),
            field("DAT", 'D', 8),
            field("ZEIT", 'C', 8),
            field("BELEGNR", 'N', 10),
            field("KDNR", 'C', 15),
            field("ART", 'C', 10),
            field("KENNZ", 'C', 10),
            field("KST", 'C', 6),
            field("GRUND", 'C', 20),
            field("BETRAG", 'N', 12, 2),
            field("INSTITUT", 'C', 10),
            field("WKZ", 'C', 3),
            field("FIBUDAT", 'D', 8),
        };
    // Sixteen money fields, all 12 wide with 2 decimals, in the order of the name list. BESTAND_
    // also gets no tags from JournalTags.
    case Journal::Bestand: {
        xb::FieldList f;
        for (const char* n : { "ABBAR", "ABSCHECK", "ABKREDIT", "ABGUTSCH", "SBBAR", "SBSCHECK", "SBKREDIT",
                 "SBGUTSCH", "EABBAR", "EABSCHECK", "EABKREDIT", "EABGUTSCH", "ESBBAR", "ESBSCHECK",
                 "ESBKREDIT", "ESBGUTSCH" })
            f.push_back(field(n, 'N', 12, 2));
        return f;
    }
    // The M fields are memo fields stored outside the table file.
    case Journal::Prot:
        return {
            field("DATUM", 'D', 8),
            field("ZEIT", 'C', 8),
            field("BELEGNR", 'N', 10),
            field("PROCTYPE", 'C', 20),
            field("PROCDATA", 'M', 10),
            field("TSETRID", 'C', 50),
            field("FINSIGZ", 'N', 3),
            field("STZEIT", 'C', 12),
            field("ENDZEIT", 'C', 12),
            field("SIGALG", 'M', 10),
            field("STATUS", 'M', 10),
            field("SIG", 'M', 10),
            field("PUBKEY", 'M', 10),
            field("QR", 'M', 10),
        };
    case Journal::Belege:
        return {
            field("MARK", 'C', 30),
            field("FILIALE", 'C', 10),
            field("KASSNR", 'C', 10),
            field("PERSNR", 'C', 3),
            field("DATUM", 'D', 8),
            field("ZEIT", 'C', 8),
            field("BELEGNR", 'N', 10),
            field("KENNZ", 'C', 10),
            field("INSTITUT", 'C', 10),
            field("GRUND", 'C', 20),
            field("BETRAG", 'N', 12, 2),
            field("WKZ", 'C', 3),
            field("UKENNZ", 'C', 10),
            field("UWKZ", 'C', 3),
            field("UINSTITUT", 'C', 10),
            field("SEL", 'L', 1),
        };
    }
    return {};
}

// Key expressions pad numbers with str(...,10) and turn dates into yyyymmdd with dtos. That way
// keys sort as text in numeric and chronological order: datzeit of 15.03.2024 at 18:15:00 reads
// 2024031518:15:00 when ZEIT holds hh:mm:ss.
std::vector<xb::TagDef> JournalTags(Journal art)
{
    const auto t = [](const char* name, const char* ausdruck) {
        return xb::TagDef { QString::fromLatin1(name), QString::fromLatin1(ausdruck), {}, false };
    };
    switch (art) {
    case Journal::Pos:
        // The zent key joins branch, till and staff number in upper case, so lookups must use the
        // same order and padded field widths.
        return { t("beleg", "str(belegnr,10)"), t("art", "upper(art)"),
            t("zent", "upper(filiale)+upper(kassnr)+upper(persnr)"), t("datzeit", "dtos(dat)+zeit") };
    case Journal::Geld:
        return { t("beleg", "str(belegnr,10)"), t("art", "upper(art)"), t("kennz", "upper(kennz)"),
            t("zent", "upper(filiale)+upper(kassnr)+upper(persnr)"), t("datzeit", "dtos(dat)+zeit"),
            t("artkennz", "upper(art)+upper(kennz)") };
    case Journal::Bestand:
        // Bestand has no tags, so its table is only read in record order.
        return {};
    case Journal::Prot:
        return { t("datzeit", "dtos(datum)+zeit"), t("beleg", "str(belegnr,10)") };
    case Journal::Belege:
        return { t("datzeit", "dtos(datum)+zeit"), t("beleg", "str(belegnr,10)"), t("mark", "upper(mark)") };
    }
    return {};
}

} // namespace till
