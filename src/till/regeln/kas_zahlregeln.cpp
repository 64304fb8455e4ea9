/*
 * Implements the payment rules that need neither window nor table: finding a slot among the tender
 * amounts, the tender text of an index, the cent-exact discount cap, reading typed amounts and
 * voucher numbers, and the 20-character customer display lines. Amounts are compared as whole
 * cents after RundeBetrag. Numbers are read through one German locale that rejects thousands
 * separators. In LiesZahlbetrag a point is first turned into a comma, so "1.000" becomes "1,000"
 * and is refused for its three decimals.
 */
#include "till/regeln/kas_zahlregeln.h"

#include "core/kb_geld.h"
#include "till/regeln/kas_regeln.h"

#include <QLocale>

#include <cmath>

namespace till {
namespace {

const QLocale& deutsch()
{
    // Built once, on first use.
    static const QLocale l = [] {
        QLocale d(QLocale::German, QLocale::Germany);
        d.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
        return d;
    }();
    return l;
}

} // namespace

// Example: amounts 5, 3, 0, … give 3 with lNextFree and 2 without it; an all-zero record gives 1
// and 0.
int GibZahlPos(const SlotBetraege& betraege, bool lNextFree)
{
    for (int n = 1; n <= kZahlSlots; ++n) {
        if (betraege[std::size_t(n - 1)] == 0)
            return lNextFree ? n : n - 1;
    }
    return lNextFree ? kZahlSlots + 1 : kZahlSlots;
}

QString GibZahlArt(int nIndex, bool lZurueck)
{
    if (nIndex == -1 || nIndex == kZArtBar)
        return QStringLiteral("Bar");
    if (nIndex == kZArtGutschein)
        return QStringLiteral("Gutschein");
    // Change mode offers only Bar and Gutschein, so the Karte, Scheck and Rabatt indexes give an
    // empty text here.
    if (lZurueck)
        return QString();
    switch (nIndex) {
    case kZArtKarte:
        return QStringLiteral("Karte");
    case kZArtScheck:
        return QStringLiteral("Scheck");
    case kZArtRabatt:
        return QStringLiteral("Rabatt");
    default:
        return QString();
    }
}

QString GibKSVZahlArt(const QString& cKasZArt)
{
    // The tender text as a table field gives it may carry trailing blanks.
    return cKasZArt.trimmed() == QLatin1String("Bar") ? QStringLiteral("CASH") : QStringLiteral("NON_CASH");
}

qint64 InCent(double betrag)
{
    // Rounding to cents first and then taking llround of the product keeps a value such as 0.29,
    // whose product with 100 lies just below 29, at 29 cents.
    return qint64(std::llround(core::RundeBetrag(betrag) * 100.0));
}

bool RabattErlaubt(double faellig, double rabatt)
{
    const qint64 t = InCent(faellig);
    const qint64 a = InCent(rabatt);
    // Example: 12,34 due is 1234 cents; a discount of 1,23 gives 1230 <= 1234 and is allowed,
    // while 1,24 gives 1240 and is refused.
    return t > 0 && a > 0 && a * 10 <= t;
}

Zahlbetrag LiesZahlbetrag(const QString& text)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return { BetragsEingabe::Leer, 0 };
    t.replace(QLatin1Char('.'), QLatin1Char(','));
    const Zahlbetrag ungueltig { BetragsEingabe::Ungueltig, 0 };
    // Digits with one decimal comma and at most two decimals; a sign is refused (an amount
    // of 0 or less is no tender).
    int komma = -1;
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c == QLatin1Char(',')) {
            if (komma >= 0)
                return ungueltig;
            komma = i;
        } else if (!c.isDigit() || c.unicode() > 127) {
            return ungueltig;
        }
    }
    // Example: "1,234" has its comma at index 1 of 5 characters, which leaves 3 decimals, so it is
    // refused.
    if (komma >= 0 && t.size() - komma - 1 > 2)
        return ungueltig;
    if (t == QLatin1String(","))
        return ungueltig;
    bool ok = false;
    const double v = deutsch().toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        return ungueltig;
    // The range is checked after rounding, so "0,00" is refused as 0.
    const double r = core::RundeBetrag(v);
    if (r <= 0 || r > kMaxZahlbetrag)
        return ungueltig;
    return { BetragsEingabe::Gueltig, r };
}

double BetragAusText(const QString& text)
{
    bool ok = false;
    const double v = deutsch().toDouble(text.trimmed(), &ok);
    // Nothing here checks range or decimals: any number the locale reads is returned as it stands.
    return ok && std::isfinite(v) ? v : 0;
}

std::optional<qint64> LiesGutscheinNummer(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t == QLatin1String("0"))
        return std::nullopt;
    static const QString erlaubt = QStringLiteral("0123456789+-,");
    for (const QChar c : t)
        if (!erlaubt.contains(c))
            return std::nullopt;
    // The characters let a sign and a comma through; the number itself must be whole and
    // above 0, and fit the 10 digits of GSNR.
    bool ok = false;
    const double v = deutsch().toDouble(t, &ok);
    // "12,0" passes as 12, while "-5", "0,5" and "12,5" are refused.
    if (!ok || !std::isfinite(v) || v < 1 || v > 9999999999.0 || v != std::floor(v))
        return std::nullopt;
    return qint64(v);
}

double GutscheinRestwert(double wert, double einwert1, double einwert2, double einwert3)
{
    return core::RundeBetrag(wert - einwert1 - einwert2 - einwert3);
}

QString DisplayZeile(DisplayText art, double betrag, bool variante72)
{
    const QString b = Betragstext(betrag);
    switch (art) {
    case DisplayText::Gesamt:
        // Each label plus its right-aligned amount makes 20 characters: 8 + 12, or 9 + 11 for the
        // other two lines.
        return (variante72 ? QStringLiteral("Bedrag  ") : QStringLiteral("Gesamt  "))
            + b.rightJustified(12, QLatin1Char(' '));
    case DisplayText::Gegeben:
        return (variante72 ? QStringLiteral("Gegeven  ") : QStringLiteral("Gegeben  "))
            + b.rightJustified(11, QLatin1Char(' '));
    case DisplayText::Zurueck:
        return (variante72 ? QStringLiteral("Retour   ") : QStringLiteral("Zurück   "))
            + b.rightJustified(11, QLatin1Char(' '));
    }
    return QString();
}

QString DisplayLeer()
{
    return QString(20, QLatin1Char(' '));
}

} // namespace till
