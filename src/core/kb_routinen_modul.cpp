// The routines of the library that read the data module's tables.
#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/kb_routinen.h"

namespace core {

double WaehrungUmrechnen(const QString& art, const QString& op, double betrag)
{
    const TdmKasse* dm = dmKasse();
    // Without a data module the conversion gives 0, not the amount.
    if (!dm)
        return 0;
    return WaehrungUmrechnen(dm->VardatTable, art, op, betrag);
}

bool BerichtAusdrucken(const QString& vorlage, BerichtAusgabe& bericht)
{
    QString druckoncl;
    QString drutyp;
    if (const TdmKasse* dm = dmKasse()) {
        const xb::Table& t = dm->tabVardat;
        // The print settings come from the current record only when the table is open, has records
        // and has the field. Otherwise they stay empty, and BerichtMitDruckDialog decides from the
        // template path alone.
        if (t.active() && !t.isEmpty()) {
            if (t.hasField(QStringLiteral("druckoncl")))
                druckoncl = t.asString(QStringLiteral("druckoncl"));
            if (t.hasField(QStringLiteral("drutyp")))
                drutyp = t.asString(QStringLiteral("drutyp"));
        }
    }
    const Tfokbhau* h = fokbhau();
    const QString lokal = h ? h->VAR_LOKALPFAD : QString();
    return BerichtAusdrucken(vorlage, bericht, BerichtMitDruckDialog(vorlage, druckoncl, drutyp, lokal));
}

QString GibMwstKzZeitraum(const QString& mwstKz, const QDate& datum)
{
    TdmKasse* dm = dmKasse();
    // Without a data module the code is returned unchanged.
    if (!dm)
        return mwstKz;
    return GibMwstKzZeitraum(mwstKz, datum, dm->VariTable);
}

void SatzKopieren(xb::Table& quelle, xb::Table& ziel, bool anhaengen)
{
    TdmKasse* dm = dmKasse();
    // Without a data module, nullptr is passed in place of the lDatUeber pointer.
    SatzKopieren(quelle, ziel, anhaengen, dm ? &dm->lDatUeber : nullptr);
}

} // namespace core
