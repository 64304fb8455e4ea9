/*
 * Supplies the do-nothing service defaults, the switch between them and an installed set, and
 * JsonText. kasDienste() gives the set that SetzKasDienste installed, otherwise a default set
 * built on its first call. SetzKasDienste only swaps a pointer and returns the previous one, which
 * ScopedKasDienste restores; the caller keeps ownership of the set.
 */
#include "till/kas_dienste.h"

#include <algorithm>

namespace till {
namespace {

// Remembers only the receipt number started last; a number of 0 or below never counts as started.
class KeineTse : public TseDienst {
public:
    bool HatTransaktion(double belegNr) override { return belegNr == gestartet_ && gestartet_ > 0; }
    void StartTrans(const QString&, int, double belegNr) override { gestartet_ = belegNr; }
    // 1 rather than 0, so lines printed without a TSE do not count as never confirmed.
    int nRevCount() const override { return 1; }

private:
    double gestartet_ = 0;
};

// Both calls report 0: nothing was posted.
class KeineBuchung : public BuchungsDienst {
public:
    double VarNummer(bool) override { return 0; }
    double KassBuchen(const QString&, const QString&) override { return 0; }
};

class KeineZahlung : public ZahlungsDienst {
public:
    // Keeps the total and reports the receipt unpaid; since nothing is posted, Total() keeps
    // giving this total.
    bool Bezahlen(double total) override
    {
        total_ = total;
        return false;
    }
    void ZahlVerarb(int, double total) override { total_ = total; }
    double Total() const override { return total_; }

private:
    double total_ = 0;
};

class KeinDruck : public BonDruckDienst {
public:
    using BonDruckDienst::MantelDruck;
    // Printing counts as succeeded.
    bool MantelDruck(const QString&, const DruckArgs&) override { return true; }
};

class KeinDisplay : public DisplayDienst {
public:
    void DispData(const QString&, const QString&) override { }
};

// The installed set; null means the defaults.
KasDienste*& aktive()
{
    static KasDienste* d = nullptr;
    return d;
}

} // namespace

QString JsonText(const QString& wert)
{
    // Most values (article texts, numbers, ids) need no escape: quoted in one allocation.
    const auto braucht = [](QChar ch) { return ch == u'"' || ch == u'\\' || ch.unicode() < 0x20; };
    // Fast path: the quotes and the text are written straight into a buffer of the final size.
    if (std::none_of(wert.cbegin(), wert.cend(), braucht)) {
        QString out(wert.size() + 2, Qt::Uninitialized);
        QChar* z = out.data();
        z[0] = u'"';
        std::copy(wert.cbegin(), wert.cend(), z + 1);
        z[wert.size() + 1] = u'"';
        return out;
    }
    QString out;
    out.reserve(wert.size() + 2);
    out += QLatin1Char('"');
    for (const QChar ch : wert) {
        switch (ch.unicode()) {
        case '"':
            out += QStringLiteral("\\\"");
            break;
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\b':
            out += QStringLiteral("\\b");
            break;
        case '\f':
            out += QStringLiteral("\\f");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        default:
            if (ch.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(ch.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += ch;
        }
    }
    out += QLatin1Char('"');
    return out;
}

KasDienste::KasDienste()
    : tse(std::make_unique<KeineTse>())
    , buchung(std::make_unique<KeineBuchung>())
    , zahlung(std::make_unique<KeineZahlung>())
    , druck(std::make_unique<KeinDruck>())
    , display(std::make_unique<KeinDisplay>())
    , lade(std::make_unique<LadeDienst>())
    , terminal(std::make_unique<TerminalDienst>())
{
}

KasDienste::~KasDienste() = default;

KasDienste& kasDienste()
{
    // The default set lives to the end of the program and is used again after
    // SetzKasDienste(nullptr).
    static KasDienste vorgabe;
    return aktive() ? *aktive() : vorgabe;
}

KasDienste* SetzKasDienste(KasDienste* dienste)
{
    KasDienste* vorher = aktive();
    aktive() = dienste;
    return vorher;
}

} // namespace till
