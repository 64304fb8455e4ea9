#include "core/kb_mwst.h"

#include "core/kb_dm.h"
#include "core/kb_tabellen.h"
#include "core/kb_text.h"
#include "core/lib2.h"
#include "system/clock.h"
#include "xbase/error.h"
#include "xbase/table.h"

namespace core {
namespace {

constexpr int kTypErloese = 6;

// Positions the code list on the revenue-group row of the VAT code, as the code-list lookup
// does: opened when closed, tag TYPKZNC, filter and scope removed, key type in 3 + "0" in 4 +
// text key in 20.
bool sucheErloesgruppe(xb::Table& variable, const QString& kz)
{
    if (!variable.active() && !OeffneTabellen({ &variable }, true))
        return false;
    if (!variable.active())
        return false;
    if (!SetzIndex(variable, QStringLiteral("TYPKZNC"), QString()))
        return false;
    // The seek reads the table afresh and finds the row wherever the cursor stands: a filter
    // or scope is removed only when one is set (each removal moves to the first record).
    if (variable.filtered())
        variable.setFiltered(false);
    if (!variable.scopeBegin().isEmpty() || !variable.scopeEnd().isEmpty())
        variable.clearScope();
    const QString schluessel = RechtsBuendig(QString::number(kTypErloese), 3, QLatin1Char(' '))
        + RechtsBuendig(QStringLiteral("0"), 4, QLatin1Char(' ')) + LinksBuendig(kz, 20, QLatin1Char(' '));
    return variable.seek(schluessel);
}

} // namespace

bool IstMwstSenkung2020(const QDate& datum)
{
    const QDate tag = datum.isValid() ? datum : vdsys::activeClock().now().date();
    return tag >= QDate(2020, 7, 1) && tag <= QDate(2020, 12, 31);
}

QString GibMwstKzZeitraum(const QString& mwstKz, const QDate& datum, xb::Table& variable)
{
    if (!IstMwstSenkung2020(datum) || mwstKz.trimmed().isEmpty())
        return mwstKz;
    try {
        if (!sucheErloesgruppe(variable, mwstKz) || !variable.hasField(QStringLiteral("FELD11")))
            return mwstKz;
        const QString ersatz = variable.asString(QStringLiteral("FELD11")).trimmed();
        if (ersatz.isEmpty() || !sucheErloesgruppe(variable, ersatz))
            return mwstKz;
        return ersatz;
    } catch (const xb::XBaseError&) {
        // A code list that cannot be read gives no substitute.
        return mwstKz;
    }
}

double GibMwstSatz(const QString& mwstKz, const QDate& datum, xb::Table& variable)
{
    const QString kz = GibMwstKzZeitraum(mwstKz.trimmed(), datum, variable).trimmed();
    if (kz.isEmpty())
        return 0;
    try {
        if (!sucheErloesgruppe(variable, kz) || !variable.hasField(QStringLiteral("WERT1")))
            return 0;
        return variable.asNumber(QStringLiteral("WERT1"));
    } catch (const xb::XBaseError&) {
        return 0;
    }
}

QString GibMwstKzZeitraum(const QString& mwstKz, const QDate& datum)
{
    TdmKasse* dm = dmKasse();
    if (!dm)
        return mwstKz;
    return GibMwstKzZeitraum(mwstKz, datum, dm->VariTable);
}

} // namespace core
