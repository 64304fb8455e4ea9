/*
 * Small rules of the till screen that work on plain values: whether a line counts or fits a field,
 * the text of an error, the check of a line, adding a line to the running total, where the total
 * leads, closing the till, restoring the lines and the texts of numbers and payment types. Apart
 * from the engine error's kind and table name and the overall discount through MitGesamtRabatt,
 * each result is computed from the arguments alone. Number texts use the German decimal comma
 * without thousands separators.
 */
#include "till/regeln/kas_regeln.h"

#include "core/kb_geld.h"
#include "till/regeln/kas_preis.h"
#include "xbase/error.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace till {

bool ZaehltMit(double menge, double vk)
{
    // A line counts only when both its quantity and its price are not 0.
    return menge != 0 && vk != 0;
}

bool PasstInFeld(double wert, int breite, int dezimalen)
{
    if (!std::isfinite(wert))
        return false;
    // The fixed-point text, sign included, is measured against the width; a negative dezimalen
    // counts as 0. Width 8 with 2 decimals: 12345.678 gives "12345.68" and fits, -12345.68 has 9
    // characters and does not. A value that is not finite never fits.
    return QString::number(wert, 'f', std::max(0, dezimalen)).size() <= breite;
}

double GroessterFeldwert(int breite, int dezimalen)
{
    // Width 8 with 2 decimals leaves 5 whole digits: 10^5 - 0.01 = 99999.99. Width 3 with 2
    // decimals leaves none and gives 0.
    const int ganz = breite - (dezimalen > 0 ? dezimalen + 1 : 0);
    if (ganz <= 0)
        return 0;
    return std::pow(10.0, ganz) - std::pow(10.0, -std::max(0, dezimalen));
}

QString KassenFehlerText(const std::exception& e)
{
    const auto* xe = dynamic_cast<const xb::XBaseError*>(&e);
    if (!xe)
        return QStringLiteral(
            "Bei der Verarbeitung ist ein Fehler aufgetreten. Bitte versuchen Sie es erneut; "
            "tritt der Fehler wieder auf, rufen Sie bitte Ihre Hotline an.");
    // An error without a table name speaks of "der Kasse".
    const QString tabelle = xe->table().isEmpty() ? QStringLiteral("der Kasse") : xe->table();
    switch (xe->kind()) {
    case xb::ErrorKind::RecordLocked:
        return QStringLiteral(
            "Der Datensatz in %1 wird gerade an einer anderen Kasse bearbeitet. Bitte warten "
            "Sie einen Moment und versuchen Sie es dann erneut.")
            .arg(tabelle);
    case xb::ErrorKind::InUse:
        return QStringLiteral("Die Tabelle %1 wird gerade von einem anderen Programm allein benutzt. Bitte "
                              "versuchen Sie es in einem Moment erneut.")
            .arg(tabelle);
    case xb::ErrorKind::Io:
        return QStringLiteral("Die Tabelle %1 konnte nicht gelesen oder geschrieben werden. Bitte prüfen Sie "
                              "den Datenträger und die Netzwerkverbindung und versuchen Sie es erneut; hilft "
                              "das nicht, rufen Sie bitte Ihre Hotline an.")
            .arg(tabelle);
    case xb::ErrorKind::InvalidArgument:
        return QStringLiteral("Die Eingabe passt nicht in die Tabelle %1 (zu groß oder zu lang). Bitte geben "
                              "Sie einen kleineren Wert ein.")
            .arg(tabelle);
    case xb::ErrorKind::NotFound:
    case xb::ErrorKind::MissingField:
    case xb::ErrorKind::UnsupportedExpression:
    case xb::ErrorKind::Corrupt:
    case xb::ErrorKind::WrongPassword:
        // These kinds, and any kind not listed, leave the switch for the message of a missing or
        // damaged table.
        break;
    }
    return QStringLiteral(
        "Die Tabelle %1 fehlt oder ist beschädigt. Bitte beenden Sie das Programm und rufen "
        "Sie Ihre Hotline an.")
        .arg(tabelle);
}

ZeilenPruefung PruefeZeile(
    const QString& isbn, const QString& gru, const QString& mwst, const QString& sokz, double vk)
{
    const bool ohneNummer = isbn.trimmed().isEmpty();
    // Empty only without a number and without a price; payment lines (Rechbez, Liefbez) are
    // bookable whatever their goods group and VAT code. Any other line needs a number and at least
    // one of goods group or VAT code.
    if (ohneNummer && vk == 0)
        return ZeilenPruefung::Leer;
    if (sokz.trimmed() == QLatin1String("Rechbez") || sokz.trimmed() == QLatin1String("Liefbez"))
        return ZeilenPruefung::Buchbar;
    if (ohneNummer || (gru.trimmed().isEmpty() && mwst.trimmed().isEmpty()))
        return ZeilenPruefung::OhneArtikel;
    return ZeilenPruefung::Buchbar;
}

double AddiereZeile(Summe& summe, double p, double rabGes, bool inkrementell)
{
    // The overall discount is taken first; the reduced amount is what is added and returned.
    const GesamtRabattAnteil a = MitGesamtRabatt(p, rabGes);
    summe.rabBetr += a.abzug;
    p = a.betrag;
    summe.total += p;
    // The counter rises for a positive amount and falls for a negative one; an amount of 0 lowers
    // it only when the line is not added incrementally.
    if (p > 0)
        ++summe.anzahl;
    else if (!inkrementell || p != 0)
        --summe.anzahl;
    return p;
}

TotalWeg WegDesTotals(double total)
{
    if (total > 0)
        return TotalWeg::Zahlung;
    if (total < 0)
        return TotalWeg::Rueckzahlung;
    return TotalWeg::Direkt;
}

QString Betragstext(double betrag)
{
    static const QLocale deutsch(QLocale::German, QLocale::Germany);
    QLocale l = deutsch;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    // Rounded first, then shown with two decimals: 1234.567 gives "1234,57".
    return l.toString(core::RundeBetrag(betrag), 'f', 2);
}

namespace {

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

QString MengenText(double menge, int nachkomma)
{
    return Fest(menge, nachkomma);
}

QString PreisText(double vk, const QString& wkz, bool bearbeiten)
{
    const QString t = Fest(vk, 2);
    // While editing, or without a currency text, only the number: "12,50"; else with the trimmed
    // currency text after a blank.
    return bearbeiten || wkz.trimmed().isEmpty() ? t : t + QLatin1Char(' ') + wkz.trimmed();
}

QString RabattText(double rabatt)
{
    return Fest(rabatt, 2);
}

int Nachkommastellen(const QString& text)
{
    QString t = text.trimmed();
    // The decimal mark is the last comma or dot; trailing zeros are not counted. "1,250" gives 2,
    // "3," and "3" give 0.
    const qsizetype komma = std::max(t.lastIndexOf(QLatin1Char(',')), t.lastIndexOf(QLatin1Char('.')));
    if (komma < 0)
        return 0;
    t = t.mid(komma + 1);
    while (t.endsWith(QLatin1Char('0')))
        t.chop(1);
    return int(t.size());
}

QString DisplayGesamt(double total)
{
    // 12.5 gives "Gesamt  " followed by "12,50" right-aligned in 12.
    return QStringLiteral("Gesamt  ") + Betragstext(total).rightJustified(12, QLatin1Char(' '));
}

SchliessErgebnis PruefeSchliessen(
    double total, double inProgress, bool terminalAngemeldet, bool kannSchliessen)
{
    // An open receipt wins over a signed-in terminal, and both over a close that is not yet
    // possible.
    if (total > 0 || inProgress > 0)
        return SchliessErgebnis::OffenerBeleg;
    if (terminalAngemeldet)
        return SchliessErgebnis::TerminalAbmelden;
    if (!kannSchliessen)
        return SchliessErgebnis::Warten;
    return SchliessErgebnis::Erlaubt;
}

WiederherstellungsPlan PlaneWiederherstellung(const std::vector<ZeilenStand>& zeilen)
{
    WiederherstellungsPlan plan;
    const int n = int(zeilen.size());
    for (int i = 0; i < n; ++i) {
        const ZeilenStand& z = zeilen[std::size_t(i)];
        // Empty lines are passed over. The first filled line without a revision becomes the input
        // line and every line after it is removed; the filled lines before it are reprinted.
        if (z.leer())
            continue;
        if (z.lastRev == 0) {
            plan.eingabeZeile = i;
            for (int j = i + 1; j < n; ++j)
                plan.entfernen.push_back(j);
            return plan;
        }
        plan.nachdruck.push_back(i);
    }
    // With no such line, an empty last line becomes the input line; otherwise eingabeZeile keeps
    // the plan's default.
    if (n > 0) {
        if (zeilen.back().leer())
            plan.eingabeZeile = n - 1;
    }
    return plan;
}

QString StrTran(const QString& cIn, const QString& cSuch, const QString& cErsetz)
{
    // An empty search text, or a replacement that contains it, would loop without end, so the
    // input is returned unchanged.
    if (cSuch.isEmpty() || cErsetz.contains(cSuch))
        return cIn;
    QString s = cIn;
    // The search restarts from the beginning after each replacement, so replacements can meet
    // again: "aaa" with "aa" replaced by "a" gives "a".
    for (qsizetype i = s.indexOf(cSuch); i >= 0; i = s.indexOf(cSuch))
        s.replace(i, cSuch.size(), cErsetz);
    return s;
}

QString CrLf(int nAnz)
{
    return nAnz <= 0 ? QString() : QStringLiteral("\r\n").repeated(nAnz);
}

QString GibZahlArtTexte(const QString& cZArt, const ZahlArtTexte& texte)
{
    // The configured text is used when it is not blank, else the type's own name; the type is
    // matched with its case, and an unknown type is returned as given.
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
