/*
 * Keeps the code-list helpers: the type list, the TYPKZNC key builder, the lookup and the entry
 * check, a store of edit masks with its translation to Qt input masks, and the writing of standard
 * denominations. VarSchluessel builds the key that SucheVarDaten seeks. PruefVarDaten relies on
 * that lookup, and SchreibeStandardSorten uses the same key for its scope. The masks sit in one
 * hash shared by the whole process, filled by SetzFeldMaske and read by FeldMaske.
 */
#include "core/kb_vardaten.h"

#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/kb_tabellen.h"
#include "core/kb_text.h"
#include "core/lib2.h"
#include "xbase/edit_guard.h"
#include "xbase/table.h"

#include <QHash>
#include <QLabel>

namespace core {
namespace {

constexpr const char* kTag = "TYPKZNC";

QHash<QString, QString>& masken()
{
    // A function-local static is created on first use and is shared by every component and field
    // until the program ends.
    static QHash<QString, QString> m;
    return m;
}

QString maskenSchluessel(const QString& komponente, const QString& feld)
{
    // Both parts are upper-cased, so lookups ignore case; for example, component vari and field
    // kzc both give VARI.KZC.
    return komponente.toUpper() + QLatin1Char('.') + feld.toUpper();
}

bool leererTextSchluessel(const QString& kzc)
{
    // A single blank counts as no text key, just like an empty string.
    return kzc.isEmpty() || kzc == QLatin1String(" ");
}

// STR(n,w) as the tag's expression gives it: right-aligned in w characters, w asterisks when
// the number does not fit (never its last w digits).
QString strSchluessel(int n, int w)
{
    // For n=5 and w=3 the result is "  5". For n=12345 and w=4 it is "****". For n=-12 and w=3 it
    // is "-12", but n=-123 needs 4 characters and gives "***".
    const QString s = QString::number(n);
    return s.size() > w ? QString(w, QLatin1Char('*')) : s.rightJustified(w, QLatin1Char(' '));
}

} // namespace

const std::vector<VarTyp>& VarTypen()
{
    static const std::vector<VarTyp> typen = {
        { 1, "VARI_ANR", "salutations" },
        { 2, "VARI_LAND", "country codes" },
        { 3, "VARI_ZAB", "payment terms" },
        { 301, "VARI_BZAB", "second payment-terms list" },
        { 4, "VARI_ZUST", "persons in charge" },
        { 5, "VARI_KGRU", "customer groups" },
        { 6, "VARI_ERLOESE", "revenue groups and VAT" },
        { 7, "VARI_ME", "quantity units" },
        { 8, "VARI_PREISPER", "price units" },
        { 801, "VARI_EKPP", "price units of the purchase price" },
        { 9, "VARI_WAGRU", "goods groups" },
        { 10, "VARI_KOSTEN", "cost centres" },
        { 11, "VARI_FSPRACHE", "foreign languages" },
        { 12, "VARI_SELKZ", "selection codes" },
        { 13, "VARI_DATANORM", "Datanorm codes" },
        { 14, "VARI_VERTRETER", "agents" },
        { 15, "VARI_MELDETEXT", "message texts" },
        { 16, "VARI_ABRECHTXT", "settlement texts" },
        { 17, "VARI_LIEFERTXT", "delivery texts" },
        { 18, "VARI_WAEHRUNG", "currencies" },
        { 19, "VARI_LISTEN", "lists" },
        { 20, "VARI_PERSONAL", "staff" },
        { 21, "VARI_TEXTBAU", "text blocks" },
        { 22, "VARI_ZUGRIFF", "access codes" },
        { 23, "VARI_LAGERORT", "storage places" },
        { 24, "VARI_MANDANT", "clients" },
        { 25, "VARI_SONDERST", "special codes" },
        { 26, "VARI_EXTRA", "extras" },
        { 27, "VARI_ETIKETT", "labels" },
        { 100, "VARI_SORTEN", "denominations" },
        { 101, "VARI_RABATT", "discount kinds" },
        { 102, "VARI_INSTITUT", "card institutes" },
        { 103, "VARI_BEDIENER", "operators" },
    };
    return typen;
}

int GespeicherterVarTyp(int typ)
{
    // The second payment-terms list and the second price-unit list are stored under the numbers of
    // their first lists.
    if (typ == 301)
        return 3;
    if (typ == 801)
        return 8;
    return typ;
}

xb::Table& VarTabelle(TdmKasse& dm, int typ)
{
    // Any stored type of 103 or more goes to tabVariable, not only 103.
    return GespeicherterVarTyp(typ) >= 103 ? dm.tabVariable : dm.VariTable;
}

QString VarSchluessel(int typ, const QString& kzc, int kzn)
{
    // For example, type 301 with text key EUR and KZN 2 gives "  3", then "   2", then EUR padded
    // to 20. Type 5 with neither key gives "  5", which finds the type's first row.
    QString key = strSchluessel(GespeicherterVarTyp(typ), 3);
    if (!leererTextSchluessel(kzc))
        key += strSchluessel(kzn, 4) + LinksBuendig(kzc, 20, QLatin1Char(' '));
    else if (kzn != 0)
        key += strSchluessel(kzn, 4);
    return key;
}

bool SucheVarDaten(int typ, const QString& kzc, int kzn, xb::Table& tabelle)
{
    // A closed table is opened through the table opener first; if opening fails, the result is
    // false and the table is not moved.
    if (!tabelle.active() && !OeffneTabellen({ &tabelle }, true))
        return false;
    // The tag is set and any filter and scope are removed so that the seek sees every row of the
    // table.
    SetzIndex(tabelle, QString::fromLatin1(kTag));
    tabelle.setFiltered(false);
    tabelle.clearScope();
    tabelle.first();
    // A failed seek returns false at once and leaves the table where the seek left it.
    if (!tabelle.seek(VarSchluessel(typ, kzc, kzn)))
        return false;
    // Only a lookup with no text key and a KZN too wide for 4 characters, such as 12345 or -1000,
    // goes on to the walk below.
    if (!leererTextSchluessel(kzc) || strSchluessel(kzn, 4).front() != QLatin1Char('*'))
        return true;
    // A numeric key too wide for the tag shares its asterisks with every other such key of
    // the type: the row is the one whose KZN holds this key.
    const QString teil = VarSchluessel(typ, kzc, kzn);
    // The walk goes forward from the seek hit through the rows whose type and KZN give the same
    // asterisk prefix. The first row whose KZN equals kzn is the result.
    for (; !tabelle.eof(); tabelle.next()) {
        const int t = int(tabelle.asNumber(QStringLiteral("TYPE")));
        const double n = tabelle.asNumber(QStringLiteral("KZN"));
        // KZN is truncated to int here, and the first row with a different prefix ends the walk.
        if (strSchluessel(t, 3) + strSchluessel(int(n), 4) != teil)
            break;
        if (n == kzn)
            return true;
    }
    // After last, next puts the table at its end, the same state a failed seek leaves.
    tabelle.last();
    tabelle.next(); // not found: at the end, as a failed seek leaves it
    return false;
}

bool PruefVarDaten(int typ, const QString& kzc, const QString& feld, int kzn, QLabel* label,
    xb::Table& tabelle, bool meldung)
{
    // With nothing to check, the label is cleared and the entry is accepted without a lookup.
    if (leererTextSchluessel(kzc) && kzn == 0) {
        if (label)
            label->clear();
        return true;
    }
    // The KVARIABLE filter is switched off even when tabelle is VARIABLE; the filter of tabelle
    // itself is removed inside SucheVarDaten.
    if (TdmKasse* dm = dmKasse(); dm && dm->tabVariable.active())
        dm->tabVariable.setFiltered(false);
    if (SucheVarDaten(typ, kzc, kzn, tabelle)) {
        if (label)
            label->setText(tabelle.asString(feld).trimmed());
        return true;
    }
    if (meldung)
        Warnung(QStringLiteral("Fehler"), QStringLiteral("Ungültige Eingabe"));
    if (label)
        label->clear();
    return false;
}

void SetzFeldMaske(const QString& komponente, const QString& feld, const QString& maske)
{
    masken().insert(maskenSchluessel(komponente, feld), maske);
}

QString FeldMaske(const QString& komponente, const QString& feld)
{
    return masken().value(maskenSchluessel(komponente, feld));
}

QString QtEingabeMaske(const QString& maske)
{
    if (maske.isEmpty())
        return {};
    // Only the first part (the characters) and the third part (the blank) are used; the second
    // part is ignored.
    const QStringList teile = maske.split(QLatin1Char(';'));
    QString out;
    // For example, ">aaa;0; " becomes ">nnn; ", and "LL-00;1;_" becomes "AA\-99;_".
    for (const QChar c : teile.value(0)) {
        switch (c.unicode()) {
        case '>':
            out += QLatin1Char('>');
            break;
        case '<':
            out += QLatin1Char('<');
            break;
        case 'a':
            out += QLatin1Char('n');
            break;
        case 'A':
            out += QLatin1Char('N');
            break;
        case 'c':
            out += QLatin1Char('x');
            break;
        case 'C':
            out += QLatin1Char('X');
            break;
        case 'l':
            out += QLatin1Char('a');
            break;
        case 'L':
            out += QLatin1Char('A');
            break;
        case '9':
            out += QLatin1Char('0');
            break;
        case '0':
            out += QLatin1Char('9');
            break;
        // Any character without a mapping is escaped with a backslash so that Qt takes it as a
        // literal.
        default:
            // A literal character of the mask.
            out += QLatin1Char('\\');
            out += c;
        }
    }
    // With fewer than three parts, value(2) is empty and no blank character is added.
    const QString blank = teile.value(2);
    if (!blank.isEmpty())
        out += QLatin1Char(';') + blank.left(1);
    return out;
}

const std::vector<double>& StandardSorten()
{
    static const std::vector<double> s
        = { 0.01, 0.02, 0.05, 0.10, 0.20, 0.50, 1, 2, 5, 10, 20, 50, 100, 200, 500 };
    return s;
}

bool SchreibeStandardSorten(xb::Table& vari, const QString& waehrung)
{
    const QString wkz = waehrung.trimmed();
    if (!vari.active() || wkz.isEmpty())
        return false;
    SetzIndex(vari, QString::fromLatin1(kTag));
    vari.setFiltered(false);
    // The type-only key is "100", so the scope limits the scan to the rows keyed under type 100.
    const QString typ = VarSchluessel(100, QString(), 0);
    vari.setScope(typ, typ);
    std::vector<std::uint32_t> alte;
    // The isEmpty check ends the loop at once when the scope holds no rows.
    for (vari.first(); !vari.isEmpty() && !vari.eof(); vari.next()) {
        if (vari.asString(QStringLiteral("KZC")).trimmed() == wkz)
            alte.push_back(vari.recNo());
    }
    vari.clearScope();
    for (const std::uint32_t r : alte) {
        // A record number that can no longer be reached is skipped.
        if (vari.goTo(r))
            vari.deleteRecord();
    }
    for (const double wert : StandardSorten()) {
        xb::EditGuard neu(vari, xb::EditGuard::Mode::Append);
        // The data module may stamp and post a new code-list row itself.
        if (vari.state() == xb::Table::State::Browse)
            vari.edit();
        // TYPE 100 and KZN 0 key each row under "100", then "   0", then the currency.
        vari.setNumber(QStringLiteral("TYPE"), 100);
        vari.setNumber(QStringLiteral("KZN"), 0);
        vari.setString(QStringLiteral("KZC"), wkz);
        vari.setNumber(QStringLiteral("WERT1"), wert);
        neu.fertig();
    }
    return true;
}

} // namespace core
