/*
 * Formats receipt amounts and reads the cashier's overall discount with one German locale, and
 * appends a negated copy of a receipt line to kasse.dbf. The locale from deutsch() is built once
 * without group separators, so Zwei and LiesGesamtRabatt share the decimal comma. FeldRRKasse
 * first reads every field of the current record into memory. It then suspends the table's
 * new-record event while it appends and posts the copy, and restores the event on every exit.
 */
#include "till/regeln/kas_korrektur.h"

#include "xbase/edit_guard.h"
#include "xbase/table.h"

#include <QLocale>
#include <cmath>
#include <vector>

namespace till {
namespace {

const QLocale& deutsch()
{
    // Built once on first call; without group separators Zwei(1234.5) gives "1234,50" rather than
    // "1.234,50".
    static const QLocale l = [] {
        QLocale d(QLocale::German, QLocale::Germany);
        d.setNumberOptions(QLocale::OmitGroupSeparator);
        return d;
    }();
    return l;
}

} // namespace

QString Zwei(double v)
{
    // No "-0,00" for an amount that rounds to nothing.
    const QString t = deutsch().toString(v, 'f', 2);
    return t == QLatin1String("-0,00") ? QStringLiteral("0,00") : t;
}

void FeldRRKasse(xb::Table& kasse, bool mengeNegieren)
{
    // One field's snapshot: a memo field keeps its text, any other field its value.
    struct Feld {
        QString name;
        bool memo = false;
        xb::Value wert;
        QString text;
    };
    std::vector<Feld> felder;
    const xb::FieldList& liste = kasse.fields();
    felder.reserve(liste.size());
    // Every value is read before the append, because the append moves the table onto the new empty
    // record.
    for (std::size_t i = 0; i < liste.size(); ++i) {
        Feld f;
        f.name = liste[i].name;
        f.memo = liste[i].type == 'M';
        if (f.memo)
            f.text = kasse.memoText(f.name);
        else
            f.wert = kasse.value(int(i));
        // Matched without regard to case; the value just read is replaced, so a quantity of 2 is
        // written as -2.
        if (mengeNegieren && f.name.compare(QLatin1String("MENGE"), Qt::CaseInsensitive) == 0)
            f.wert = xb::Value::fromNumber(-kasse.asNumber(int(i)));
        felder.push_back(std::move(f));
    }
    // The new-record event of kasse.dbf posts a blank line of quantity 1: the copy is written
    // without it, in one post.
    const xb::Table::Event neu = std::move(kasse.onNewRecord);
    kasse.onNewRecord = nullptr;
    // The destructor puts the event back, also when setValue or fertig throws; it refers to neu,
    // which is declared first and so outlives it.
    struct Zurueck {
        xb::Table& t;
        const xb::Table::Event& e;
        ~Zurueck() { t.onNewRecord = e; }
    } zurueck { kasse, neu };
    xb::EditGuard g(kasse, xb::EditGuard::Mode::Append);
    for (const Feld& f : felder) {
        if (!f.memo)
            kasse.setValue(f.name, f.wert);
        else if (!f.text.isEmpty())
            kasse.setMemoText(f.name, f.text);
    }
    g.fertig();
}

QString StornoListenText(double menge, const QString& bez, double betrag)
{
    // StornoListenText(-2, " Buch ", 25) gives "  -2,00*Buch=       25,00"; a longer amount is not
    // cut, only left unpadded.
    return Zwei(menge).rightJustified(7, QLatin1Char(' ')) + QLatin1Char('*') + bez.trimmed()
        + QLatin1Char('=') + Zwei(betrag).rightJustified(12, QLatin1Char(' '));
}

std::optional<double> LiesGesamtRabatt(const QString& text)
{
    QString t = text.trimmed();
    // A point is taken as the decimal comma, so "7.5" reads as 7,5.
    t.replace(QLatin1Char('.'), QLatin1Char(','));
    bool ok = false;
    const double v = deutsch().toDouble(t, &ok);
    // Both ends count: 0 and 100 are accepted, while NaN and infinity are refused.
    if (!ok || !std::isfinite(v) || v < 0 || v > 100)
        return std::nullopt;
    return v;
}

} // namespace till
