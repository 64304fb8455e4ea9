/*
 * Builds the field table from the same X-macro list as KvFeld, so each entry's index equals its
 * enum value, and KvardatFeld looks fields up by that cast. Getters check HatSatz and the field's
 * presence, so a missing field reads as 0, "" or false. Setters pass straight to the engine
 * without these checks.
 */
#include "core/kb_kvardat.h"

#include "core/kb_dm.h"
#include "xbase/table.h"

#include <QRegularExpression>
#include <cassert>

namespace core {

const std::array<KvardatFeldInfo, kKvardatFeldAnzahl>& KvardatFeldliste()
{
    static const std::array<KvardatFeldInfo, kKvardatFeldAnzahl> liste = { {
#define VD_KV_INFO(id, name, art) { KvFeld::id, name, KvArt::art },
        VD_KVARDAT_FELDER(VD_KV_INFO)
#undef VD_KV_INFO
    } };
    return liste;
}

const KvardatFeldInfo& KvardatFeld(KvFeld feld)
{
    const auto i = static_cast<std::size_t>(feld);
    // The bound is checked only in debug builds.
    assert(i < kKvardatFeldAnzahl);
    return KvardatFeldliste()[i];
}

QString KvardatFeldname(KvFeld feld)
{
    return QString::fromLatin1(KvardatFeld(feld).name);
}

bool GueltigeKassenIdentifikation(const QString& kennung)
{
    // Example: "K-01" passes, while "KASSE 1" (a space) and any 11-character name fail.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-]{1,10}$"));
    return re.match(kennung).hasMatch();
}

bool Kvardat::HatSatz() const
{
    return t_.active() && !t_.isEmpty() && !t_.eof();
}

void Kvardat::SatzSichern()
{
    if (t_.isEmpty()) {
        // Posting an empty record means later reads find one; first then positions on it, whether
        // it was new or already there.
        t_.append();
        t_.post();
    }
    t_.first();
}

double Kvardat::Zahl(KvFeld feld) const
{
    if (!HatSatz() || !t_.hasField(KvardatFeldname(feld)))
        return 0;
    return t_.asNumber(KvardatFeldname(feld));
}

QString Kvardat::Text(KvFeld feld) const
{
    if (!HatSatz() || !t_.hasField(KvardatFeldname(feld)))
        return {};
    QString s = t_.asString(KvardatFeldname(feld));
    qsizetype n = s.size();
    // Only trailing blanks go: "  12  " becomes "  12".
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    s.truncate(n);
    return s;
}

bool Kvardat::Logisch(KvFeld feld) const
{
    if (!HatSatz() || !t_.hasField(KvardatFeldname(feld)))
        return false;
    return t_.asBool(KvardatFeldname(feld));
}

void Kvardat::SetzZahl(KvFeld feld, double wert)
{
    t_.setNumber(KvardatFeldname(feld), wert);
}
void Kvardat::SetzText(KvFeld feld, const QString& wert)
{
    t_.setString(KvardatFeldname(feld), wert);
}
void Kvardat::SetzLogisch(KvFeld feld, bool wert)
{
    t_.setBool(KvardatFeldname(feld), wert);
}

int Kvardat::Breite(KvFeld feld) const
{
    if (!t_.active())
        return 0;
    const int i = t_.fieldIndex(KvardatFeldname(feld));
    // fieldIndex is negative for a field the open table lacks.
    return i < 0 ? 0 : t_.fields()[std::size_t(i)].width;
}

Kvardat KvardatDesModuls()
{
    assert(dmKasse());
    // The returned accessor refers to the data module's table, so it is usable only while that
    // module exists.
    return Kvardat(dmKasse()->tabVardat);
}

} // namespace core
