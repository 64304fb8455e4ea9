// Concatenations build each fragment in one allocation.
#define QT_USE_QSTRINGBUILDER

#include "fiscal/dsf_bausteine.h"

#include "fiscal/dsf_json.h"
#include "fiscal/tse_betrag.h"

#include <QLocale>
#include <cmath>

namespace fiscal {

using namespace dsf;

namespace {

// The rate in hundredths of a per cent, so 10.7 and 10.70000001 compare equal.
qint64 satzHundertstel(double mw)
{
    // A non-finite rate gives -1, which matches no case of GibBCMwKz and so yields id 0. For 10.7
    // the product lies a hair off 1070, and llround makes it exactly 1070.
    return std::isfinite(mw) ? qint64(std::llround(mw * 100.0)) : -1;
}

QString ohneEndBlanks(const QString& s)
{
    // Only plain blanks are dropped, and only at the end; tabs and leading blanks stay, and an
    // empty or all-blank text gives an empty one.
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == QLatin1Char(' '))
        --n;
    return s.left(n);
}

} // namespace

int GibBCMwKz(double mw)
{
    // Rates count only to two decimals: 19.004 gives 1900 and id 1. 19.006 gives 1901, which
    // matches no case and gives 0.
    switch (satzHundertstel(mw)) {
    case 1900:
    case 1600:
        return 1;
    case 700:
    case 500:
        return 2;
    case 1070:
        return 3;
    case 550:
        return 4;
    case 9900:
        return 5;
    case 0:
        return 6;
    default:
        return 0;
    }
}

QString KeineMwKzMeldung(double mw)
{
    // The shortest round-trip text is used, so 12.5 reads "12.5" and not "12.500000". The decimal
    // point then becomes the German comma.
    QString satz = QString::number(mw, 'g', QLocale::FloatingPointShortest);
    satz.replace(QLatin1Char('.'), QLatin1Char(','));
    return QStringLiteral("Der Steuersatz %1 % hat keine DSFinV-K-USt-ID.").arg(satz);
}

double GibBCMwExcl(double mw, double ums, bool lRund)
{
    // Rate 99 is counted as 0, so the net equals the gross. For mw 19 and ums 11.90 the net is
    // 11.90 / 1.19 = 10.00.
    const double satz = satzHundertstel(mw) == 9900 ? 0.0 : mw;
    const double netto = ums / (1.0 + satz / 100.0);
    return lRund ? Runden2NK(netto, true) : netto;
}

double GibBCMwVAT(double mw, double ums, bool lRund)
{
    // The VAT is taken from the same net, so net plus VAT gives back ums up to floating-point
    // error. When lRund, only the net was rounded.
    return ums - GibBCMwExcl(mw, ums, lRund);
}

QString StartBuCase(const QString& cType)
{
    return QLatin1Char('{') + TextFeld(QStringLiteral("type"), cType) + QLatin1Char(',')
        + SchluesselOhneBlank(QStringLiteral("amounts_per_vat_id")) + QLatin1Char('[');
}

QString EndBuCase()
{
    return QStringLiteral("]}");
}

QString BuCaseVatId(int vatDef, double Incl_vat, double Excl_vat, double vat, int nVkSt, int nNkSt)
{
    // Gross and net plus VAT are compared in whole cents, so sub-cent floating-point noise does
    // not trigger the placeholder.
    const bool passt = Cent(Incl_vat) == Cent(Excl_vat + vat);
    const QString brutto = passt ? FestText(Incl_vat, nVkSt, nNkSt) : FestText(9999999.0, nVkSt, nNkSt);
    return QLatin1Char('{') + ZahlFeld(QStringLiteral("vat_definition_export_id"), QString::number(vatDef))
        + QLatin1Char(',') + ZahlFeld(QStringLiteral("incl_vat"), brutto) + QLatin1Char(',')
        + ZahlFeld(QStringLiteral("excl_vat"), FestText(Excl_vat, nVkSt, nNkSt)) + QLatin1Char(',')
        + ZahlFeld(QStringLiteral("vat"), FestText(vat, nVkSt, nNkSt)) + QLatin1Char('}');
}

QString BuCaseItemLine(
    const QString& cItemNr, double nQuant, double nPrice, double nLiPP, double nPosGesamt, double nMwstSa)
{
    // The negated test also catches NaN, as well as 0 and negative price units, which all become
    // 1.
    if (!(nLiPP >= 1))
        nLiPP = 1;
    double basis = 0;
    double einzel = 0;
    // With nQuant 3, nPrice 2.50, nLiPP 1 and total 7.00, the base is 7.50 and the unit price 7.00
    // / 3 = 2.33; the -0.50 gap becomes a discount entry.
    if (nQuant != 0) {
        basis = nQuant * nPrice / nLiPP;
        einzel = nPosGesamt * nLiPP / nQuant;
    } else {
        // With quantity 0 both divisions by nQuant are avoided. The base stays 0, so any nonzero
        // total becomes an extra amount.
        einzel = nPosGesamt * nLiPP;
    }
    const int id = GibBCMwKz(nMwstSa);
    const QString basisEintrag = BuCaseVatId(
        id, basis, GibBCMwExcl(nMwstSa, basis, false), GibBCMwVAT(nMwstSa, basis, false), 12, 5);

    QString t = SchluesselOhneBlank(QStringLiteral("item")) + QLatin1Char('{')
        + TextFeld(QStringLiteral("number"), ohneEndBlanks(cItemNr)) + QLatin1Char(',')
        + ZahlFeld(QStringLiteral("quantity"), FestText(nQuant, 12, 5)) + QLatin1Char(',')
        + ZahlFeld(QStringLiteral("price_per_unit"), FestText(einzel, 10, 2)) + QLatin1Char(',')
        + ZahlFeld(QStringLiteral("quantity_factor"), FestText(1.0 / nLiPP, 10, 3)) + QLatin1Char(',')
        + ListenFeld(QStringLiteral("base_amounts_per_vat_id"), basisEintrag);

    const qint64 tc = Cent(nPosGesamt);
    const qint64 bc = Cent(basis);
    const qint64 d = tc - bc;
    // A zero line total writes no difference entry, even when the base amount is nonzero.
    if (tc != 0 && d != 0) {
        const double diff = nPosGesamt - basis;
        const QString eintrag = BuCaseVatId(
            id, diff, GibBCMwExcl(nMwstSa, diff, false), GibBCMwVAT(nMwstSa, diff, false), 12, 5);
        // The difference is a discount when its sign is opposite to the total's, so the total lies
        // nearer zero than the base; otherwise it is an extra amount.
        const bool rabatt = (tc > 0 && d < 0) || (tc < 0 && d > 0);
        t += QLatin1Char(',')
            + ListenFeld(
                rabatt ? QStringLiteral("discounts_per_vat_id") : QStringLiteral("extra_amounts_per_vat_id"),
                eintrag);
    }
    t += QLatin1Char('}');
    return t;
}

} // namespace fiscal
