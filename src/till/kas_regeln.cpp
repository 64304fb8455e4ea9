/*
 * Small rules of the till, each function standing alone: counting and totalling receipt lines,
 * choosing how a total is settled, number texts in German form, the check before closing, planning
 * how a receipt's lines are restored, text replacement and payment-kind labels. The number texts
 * all use the German locale without group separators, so they carry a decimal comma and no
 * thousands dots.
 */
#include "till/kas_regeln.h"

#include "core/kb_geld.h"
#include "till/kas_preis.h"

#include <QLocale>

#include <algorithm>

namespace till {

// A line counts only when both quantity and price are non-zero; a zero in either leaves it out.
bool ZaehltMit(double menge, double vk) { return menge != 0 && vk != 0; }

// The overall discount is applied first through MitGesamtRabatt: its deduction goes into rabBetr
// and the remaining amount into total and is returned. A positive amount adds one to anzahl and a
// negative one takes one away. A zero amount takes one away only when inkrementell is false, so p
// = 0 with inkrementell true leaves the count unchanged.
double AddiereZeile(Summe& summe, double p, double rabGes, bool inkrementell)
{
    const GesamtRabattAnteil a = MitGesamtRabatt(p, rabGes);
    summe.rabBetr += a.abzug;
    p = a.betrag;
    summe.total += p;
    if (p > 0)
        ++summe.anzahl;
    else if (!inkrementell || p != 0)
        --summe.anzahl;
    return p;
}

// Only the sign decides: above zero is paid, below zero is paid back, and exactly zero is settled
// directly.
TotalWeg WegDesTotals(double total)
{
    if (total > 0)
        return TotalWeg::Zahlung;
    if (total < 0)
        return TotalWeg::Rueckzahlung;
    return TotalWeg::Direkt;
}

// The amount is rounded by core::RundeBetrag and then written with two decimals and no group
// separator, so 1234.5 gives "1234,50".
QString Betragstext(double betrag)
{
    static const QLocale deutsch(QLocale::German, QLocale::Germany);
    QLocale l = deutsch;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l.toString(core::RundeBetrag(betrag), 'f', 2);
}

namespace {

// A negative number of decimals is treated as 0.
QString Fest(double v, int dezimalen)
{
    static const QLocale deutsch = [] {
        QLocale l(QLocale::German, QLocale::Germany);
        l.setNumberOptions(QLocale::OmitGroupSeparator);
        return l;
    }();
    return deutsch.toString(v, 'f', dezimalen < 0 ? 0 : dezimalen);
}

} // namespace

QString MengenText(double menge, int nachkomma) { return Fest(menge, nachkomma); }

QString PreisText(double vk, const QString& wkz, bool bearbeiten)
{
    const QString t = Fest(vk, 2);
    return bearbeiten || wkz.trimmed().isEmpty() ? t : t + QLatin1Char(' ') + wkz.trimmed();
}

QString RabattText(double rabatt) { return Fest(rabatt, 2); }

// Whichever of comma and dot comes last is the decimal mark, and trailing zeros after it do not
// count. "1.234,50" gives 1, "12,500" gives 1, and "7" gives 0.
int Nachkommastellen(const QString& text)
{
    QString t = text.trimmed();
    const qsizetype komma = std::max(t.lastIndexOf(QLatin1Char(',')), t.lastIndexOf(QLatin1Char('.')));
    if (komma < 0)
        return 0;
    t = t.mid(komma + 1);
    while (t.endsWith(QLatin1Char('0')))
        t.chop(1);
    return int(t.size());
}

// rightJustified pads to 12 characters but does not cut a longer text.
QString DisplayGesamt(double total)
{
    return QStringLiteral("Gesamt  ") + Betragstext(total).rightJustified(12, QLatin1Char(' '));
}

// The checks run in this order, so an open receipt is reported before a signed-on terminal, and
// that before a refused close.
SchliessErgebnis PruefeSchliessen(double total, double inProgress, bool terminalAngemeldet, bool kannSchliessen)
{
    if (total > 0 || inProgress > 0)
        return SchliessErgebnis::OffenerBeleg;
    if (terminalAngemeldet)
        return SchliessErgebnis::TerminalAbmelden;
    if (!kannSchliessen)
        return SchliessErgebnis::Warten;
    return SchliessErgebnis::Erlaubt;
}

// Blank lines (no ISBN and price 0) are skipped. The first filled line with lastRev 0 becomes the
// input line and every line after it is removed; the filled lines before it are reprinted. For
// [A(lastRev 1), blank, B(lastRev 0), C] this gives nachdruck {0}, eingabeZeile 2 and entfernen
// {3}.
WiederherstellungsPlan PlaneWiederherstellung(const std::vector<ZeilenStand>& zeilen)
{
    WiederherstellungsPlan plan;
    const int n = int(zeilen.size());
    for (int i = 0; i < n; ++i) {
        const ZeilenStand& z = zeilen[std::size_t(i)];
        const bool leer = z.isbn.trimmed().isEmpty() && z.vk == 0;
        if (leer)
            continue;
        if (z.lastRev == 0) {
            plan.eingabeZeile = i;
            for (int j = i + 1; j < n; ++j)
                plan.entfernen.push_back(j);
            return plan;
        }
        plan.nachdruck.push_back(i);
    }
    // When no line has lastRev 0, a blank last line becomes the input line; otherwise eingabeZeile
    // keeps the value the plan starts with.
    if (n > 0) {
        const ZeilenStand& letzte = zeilen.back();
        if (letzte.isbn.trimmed().isEmpty() && letzte.vk == 0)
            plan.eingabeZeile = n - 1;
    }
    return plan;
}

// Each search starts again from the beginning of the text. For that reason a replacement that
// contains the search text is refused, because it would match again without end. "a----b" with
// "--" → "-" becomes "a-b".
QString StrTran(const QString& cIn, const QString& cSuch, const QString& cErsetz)
{
    if (cSuch.isEmpty() || cErsetz.contains(cSuch))
        return cIn;
    QString s = cIn;
    for (qsizetype i = s.indexOf(cSuch); i >= 0; i = s.indexOf(cSuch))
        s.replace(i, cSuch.size(), cErsetz);
    return s;
}

// Zero or a negative count gives an empty text; 2 gives "\r\n\r\n".
QString CrLf(int nAnz) { return nAnz <= 0 ? QString() : QStringLiteral("\r\n").repeated(nAnz); }

// The five known kinds map to their configured text, and a blank text falls back to the kind's own
// name. Any other kind is returned unchanged.
QString GibZahlArtTexte(const QString& cZArt, const ZahlArtTexte& texte)
{
    const auto oder = [&](const QString& t) { return t.trimmed().isEmpty() ? cZArt : t.trimmed(); };
    if (cZArt == QLatin1String("Bar"))
        return oder(texte.bar);
    if (cZArt == QLatin1String("Scheck"))
        return oder(texte.scheck);
    if (cZArt == QLatin1String("Karte"))
        return oder(texte.karte);
    if (cZArt == QLatin1String("Gutschein"))
        return oder(texte.gutschein);
    if (cZArt == QLatin1String("Rabatt"))
        return oder(texte.rabatt);
    return cZArt;
}

} // namespace till
