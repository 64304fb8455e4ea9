/*
 * Checks values typed into the settings dialog and returns an empty text when a value may be
 * stored, otherwise a German message. The till identification check refuses the two mode names
 * itself and leaves the format to GueltigeKassenIdentifikation. The number check takes its bounds
 * from EinstellungsZahlBereich, so a field must be listed there before it can be checked as a
 * number.
 */
#include "core/kb_einst_regeln.h"

#include <QRegularExpression>

namespace core {

QString PruefeKassenIdentifikation(const QString& kennung)
{
    // Both checks run on the trimmed text, so " Zentral " counts as the mode name and gets the
    // first message, whatever the format check would have said.
    const QString k = kennung.trimmed();
    if (k.compare(QLatin1String("ZENTRAL"), Qt::CaseInsensitive) == 0
        || k.compare(QLatin1String("FILAB"), Qt::CaseInsensitive) == 0)
        return QStringLiteral(
            "Die Kassen-Identifikation \"%1\" ist der Name einer Betriebsart des Programms und "
            "kann nicht als Kassennummer gespeichert werden.")
            .arg(k);
    if (!GueltigeKassenIdentifikation(k))
        return QStringLiteral(
            "Die Kassen-Identifikation \"%1\" ist ungültig: erlaubt sind 1 bis 10 Buchstaben "
            "(A-Z), Ziffern, '-' und '_'.")
            .arg(k);
    return {};
}

// Only fields listed here have a range; any other field gets std::nullopt, which
// PruefeEinstellungsZahl does not accept.
std::optional<ZahlBereich> EinstellungsZahlBereich(KvFeld feld)
{
    switch (feld) {
    case KvFeld::COMDISP:
    case KvFeld::COMSCANNER:
    case KvFeld::COMDRUCKER:
    case KvFeld::COMLADE:
    case KvFeld::COMLADE2:
        return ZahlBereich { 0, 20 };
    case KvFeld::EINGRENZ:
    case KvFeld::KASKONTO:
    case KvFeld::WERBETEXT:
    case KvFeld::DISPVERZ:
    case KvFeld::LADEVERZ:
    case KvFeld::DRUSPALTEN:
    case KvFeld::DRUBLFANZ:
    case KvFeld::DRULFANZ:
        return ZahlBereich { 0, 99999999 };
    default:
        return std::nullopt;
    }
}

QString PruefeEinstellungsZahl(KvFeld feld, const QString& text, const QString& bezeichnung, qint64* wert)
{
    const auto bereich = EinstellungsZahlBereich(feld);
    Q_ASSERT(bereich);
    const QString t = text.trimmed();
    // The port range is recognised by its upper bound 20, so only the five COM fields get the "0 =
    // kein Gerät" hint.
    const QString hinweis = bereich->bis == 20 ? QStringLiteral(" (0 = kein Gerät)") : QString();
    // At most 18 digits keeps toLongLong within qint64, so the conversion cannot overflow; a
    // 19-digit text is refused as no whole number.
    static const QRegularExpression ganz(QStringLiteral("^[+-]?[0-9]{1,18}$"));
    qint64 n = 0;
    // An empty or all-blank text skips parsing and leaves n at 0, which lies inside both ranges,
    // so it is stored as 0.
    if (!t.isEmpty()) {
        if (!ganz.match(t).hasMatch())
            return QStringLiteral(
                "%1: \"%2\" ist keine ganze Zahl. Bitte geben Sie eine Zahl von %3 bis %4 ein%5.")
                .arg(bezeichnung, t)
                .arg(bereich->von)
                .arg(bereich->bis)
                .arg(hinweis);
        n = t.toLongLong();
    }
    // A sign passes the pattern, so "-5" becomes -5 and is refused only here; "100000000" is
    // refused here against 99999999.
    if (n < bereich->von || n > bereich->bis)
        return QStringLiteral(
            "%1: %2 liegt außerhalb des erlaubten Bereichs. Bitte geben Sie eine Zahl von %3 bis "
            "%4 ein%5.")
            .arg(bezeichnung)
            .arg(n)
            .arg(bereich->von)
            .arg(bereich->bis)
            .arg(hinweis);
    // *wert is written only on success; after a refusal it keeps whatever the caller put there.
    if (wert)
        *wert = n;
    return {};
}

QString PruefeTerminalPasswort(const QString& passwort)
{
    // The length is counted in QChar units and only '0' to '9' pass, so "12345a" and "1234567" are
    // both refused with the same text.
    bool ok = passwort.size() == 6;
    for (const QChar c : passwort)
        ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (ok)
        return QString();
    return QStringLiteral("Passwort EC-Terminal: das Passwort muss aus genau 6 Ziffern (0 bis 9) bestehen.");
}

} // namespace core
