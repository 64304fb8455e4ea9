/*
 * Implements the till's price finding. It provides field readers that tolerate closed or empty
 * tables and missing fields, the line record KassZeile, and the settings read from KVARDAT and
 * VARDAT. It also holds pure amount rules: the line amount, the price unit, the overall discount,
 * and rounding to five cents. Preisfindung looks up an article's price in a price list and refines
 * it by quantity tiers, promotions and customer prices. Its lookups switch the index and current
 * record of the data module's shared tables. ArtStaffel ends in ArtAktion, and GesamtBetrag totals
 * kasse.dbf with the same line rule MwstDerZeilen uses.
 */
#include "till/regeln/kas_preis.h"

#include "core/kb_dm.h"
#include "core/kb_geld.h"
#include "core/kb_kvardat.h"
#include "core/kb_mwst.h"
#include "core/kb_tabellen.h"
#include "core/kb_vardaten.h"
#include "core/kb_zustand.h"
#include "core/lib2.h"
#include "system/clock.h"
#include "till/regeln/kas_kunde.h"
#include "xbase/edit_guard.h"
#include "xbase/table.h"

#include <cmath>
#include <optional>
#include <vector>

namespace till {

// The field is looked up by its name once, before the (dearer) test for an empty table.
QString FeldText(const xb::Table& t, const char* feld)
{
    // A closed table, an unknown field or an empty table gives an empty string; the text is
    // trimmed.
    if (!t.active())
        return {};
    const int i = t.fieldIndex(QString::fromLatin1(feld));
    if (i < 0 || t.isEmpty())
        return {};
    return t.asString(i).trimmed();
}

// For the same cases the result is 0, so a missing field reads as zero.
double FeldZahl(const xb::Table& t, const char* feld)
{
    if (!t.active())
        return 0;
    const int i = t.fieldIndex(QString::fromLatin1(feld));
    if (i < 0 || t.isEmpty())
        return 0;
    return t.asNumber(i);
}

// Gives a null QDate when the value cannot be read; callers test it with isValid.
QDate FeldDatum(const xb::Table& t, const char* feld)
{
    const QString f = QString::fromLatin1(feld);
    if (!t.active() || t.isEmpty() || !t.hasField(f))
        return {};
    return t.asDate(f);
}

bool FeldLogisch(const xb::Table& t, const char* feld)
{
    const QString f = QString::fromLatin1(feld);
    if (!t.active() || t.isEmpty() || !t.hasField(f))
        return false;
    return t.asBool(f);
}

// Each QChar maps to exactly one QChar, so the length never changes and keys padded by
// SchluesselText keep their width.
QString Gross(const QString& s)
{
    QString out = s;
    for (QChar& c : out)
        c = c.toUpper();
    return out;
}

// "k100 " and "K100" are equal.
bool GleichOhneFall(const QString& a, const QString& b)
{
    return Gross(a.trimmed()) == Gross(b.trimmed());
}

// geoeffnet_ records whether the table was closed before, so that the destructor touches only what
// this object opened.
HilfsTabelle::HilfsTabelle(xb::Table& t)
    : t_(t)
    , geoeffnet_(!t.active())
{
    ok_ = Preisfindung::Offen(t);
}

HilfsTabelle::~HilfsTabelle()
{
    // A table that was already open, or failed to open, is left as it is.
    if (geoeffnet_ && ok_)
        core::OeffneTabellen({ &t_ }, false);
}

// ---------------------------------------------------------------- line and settings

KassZeile KassZeile::Lesen(const xb::Table& k)
{
    KassZeile z;
    // A field is read only when the table has it and is not empty; otherwise the member keeps its
    // default.
    auto s = [&](const char* f, QString& ziel) {
        if (k.hasField(QString::fromLatin1(f)) && !k.isEmpty())
            ziel = k.asString(QString::fromLatin1(f)).trimmed();
    };
    auto n = [&](const char* f, double& ziel) {
        if (k.hasField(QString::fromLatin1(f)) && !k.isEmpty())
            ziel = k.asNumber(QString::fromLatin1(f));
    };
    s("ISBN", z.ISBN);
    s("BEZ", z.BEZ);
    s("ORGIBEZ", z.ORGIBEZ);
    s("GRU", z.GRU);
    s("ME", z.ME);
    s("MWST", z.MWST);
    s("LAGBES", z.LAGBES);
    s("WKZ", z.WKZ);
    n("PP", z.PP);
    n("MENGE", z.MENGE);
    n("VK", z.VK);
    n("BASVK", z.BASVK);
    n("RABATT", z.RABATT);
    n("GUTNR", z.GUTNR);
    return z;
}

void KassZeile::Schreiben(xb::Table& k) const
{
    xb::EditGuard g(k, xb::EditGuard::Mode::Edit); // or the edit or append k is in
    // Fields k does not have are skipped, so one KassZeile can be written to tables with fewer
    // fields.
    auto s = [&](const char* f, const QString& wert) {
        if (k.hasField(QString::fromLatin1(f)))
            k.setString(QString::fromLatin1(f), wert);
    };
    auto n = [&](const char* f, double wert) {
        if (k.hasField(QString::fromLatin1(f)))
            k.setNumber(QString::fromLatin1(f), wert);
    };
    s("ISBN", ISBN);
    s("BEZ", BEZ);
    s("ORGIBEZ", ORGIBEZ);
    s("GRU", GRU);
    s("ME", ME);
    s("MWST", MWST);
    s("LAGBES", LAGBES);
    s("WKZ", WKZ);
    n("PP", PP);
    n("MENGE", MENGE);
    n("VK", VK);
    n("BASVK", BASVK);
    n("RABATT", RABATT);
    n("GUTNR", GUTNR);
    g.fertig();
}

PreisTabellen PreisTabellen::AusModul(core::TdmKasse& dm)
{
    // Only addresses are taken: the tables belong to dm, which must outlive the result.
    PreisTabellen t;
    t.artikel = &dm.tabArtikel;
    t.artSuch = &dm.ArtSuch;
    t.artPreis = &dm.tabArtVK;
    t.artBC = &dm.ArtBCTable;
    t.staffel = &dm.AStTable;
    t.aktion = &dm.AktTable;
    t.kunden = &dm.KundTable;
    t.kuRab = &dm.KuRabTable;
    t.kuPreis = &dm.KuPreisTable;
    t.variable = &dm.VariTable;
    t.vardat = &dm.VardatTable;
    return t;
}

PreisEinstellungen PreisEinstellungen::Lesen(
    xb::Table& kvardat, const xb::Table& vardat, const core::Laufzeitzustand* zustand)
{
    PreisEinstellungen e;
    const core::Kvardat kv(kvardat);
    e.pli = kv.PLI().trimmed();
    e.gschgru = kv.GSCHGRU().trimmed();
    e.searchfield = kv.SEARCHFIELD().trimmed();
    e.filiale = kv.FILIALE().trimmed();
    e.wkz1 = kv.WKZ1().trimmed();
    e.minbestok = kv.MINBESTOK();
    e.version = int(FeldZahl(vardat, "VERSION"));
    // True only for "J" in any case after trimming: "j" counts, "JA" does not.
    e.kurabjn = Gross(FeldText(vardat, "KURABJN")) == QLatin1String("J");
    e.kusvkjn = Gross(FeldText(vardat, "KUSVKJN")) == QLatin1String("J");
    e.mekz = FeldText(vardat, "MEKZ");
    e.mwkz = FeldText(vardat, "MWKZ");
    // Without zustand, wg, gutvw and bestand keep their defaults.
    if (zustand) {
        e.wg = zustand->VAR_WG;
        e.gutvw = zustand->VAR_GUTVW;
        e.bestand = zustand->VAR_BESTAND;
    }
    return e;
}

// ---------------------------------------------------------------- pure rules

QString SchluesselText(const QString& s, int breite)
{
    // Upper-cases and pads on the right, but never cuts: SchluesselText("ab", 5) is "AB   ", and a
    // longer text stays longer than breite.
    QString k = Gross(s);
    if (k.size() < breite)
        k += QString(breite - k.size(), QLatin1Char(' '));
    return k;
}

QString SchluesselKdnr(double kdnr)
{
    // Rounded to a whole number and right-aligned in 10: 42.6 gives "        43".
    return QString::number(static_cast<qlonglong>(std::llround(kdnr))).rightJustified(10, QLatin1Char(' '));
}

double PosBetrag(double nRab, double nVk, double nMenge, double pp)
{
    // VK 20, discount 10 %, quantity 3: net is 18, so with no price unit the amount is 54,00, and
    // with pp 100 it is 3 / 100 × 18 = 0,54.
    const double netto = nVk - nVk / 100.0 * nRab;
    if (pp <= 0)
        return core::RundeBetrag(nMenge * netto);
    return core::RundeBetrag(nMenge / pp * netto);
}

double Preiseinheit(bool artikelGefunden, double zeilenPP, double artikelPP)
{
    if (!artikelGefunden)
        return 0;
    const double pp = std::round(zeilenPP > 0 ? zeilenPP : artikelPP);
    return pp > 1 ? pp : 0;
}

GesamtRabattAnteil MitGesamtRabatt(double p, double rabGes)
{
    // Written with ! so that a NaN discount also leaves p unchanged.
    if (!(rabGes > 0))
        return { p, 0 };
    const double rp = core::RundeBetrag(p);
    // With p 10,004 and 10 %, the rounded 10,00 becomes 9,00 and the deduction is 10,004 - 9,00 =
    // 1,00.
    const double reduziert = core::RundeBetrag(rp - rp / 100.0 * rabGes);
    return { reduziert, core::RundeBetrag(p - reduziert) };
}

double RundenHolland(double nIn, int version)
{
    // Only version 72 rounds; every other version returns the amount unchanged.
    if (version != 72)
        return nIn;
    if (!std::isfinite(nIn)) {
        core::Meldung(QStringLiteral("Kasse"),
            QStringLiteral("Fehler bei Rundung: %1=%2+0+00").arg(nIn).arg(std::trunc(nIn)));
        return nIn;
    }
    const double betrag = std::fabs(nIn);
    const double ganz = std::trunc(betrag);
    // The fraction itself may round to a whole unit: 2,999 gives cent 100, which becomes a carry
    // of 1 and cent 0.
    long long cent = std::llround(core::RundeBetrag(betrag - ganz) * 100.0);
    long long uebertrag = 0;
    if (cent >= 100) { // the fraction rounded up to a whole unit
        uebertrag = 1;
        cent -= 100;
    }
    const long long zehner = cent / 10 * 10;
    // The last cent digit decides: 1 or 2 goes down to the ten, 3, 4, 6 or 7 goes to five, 8 or 9
    // goes up to the next ten, and 0 or 5 is kept. So 12,37 becomes 12,35.
    switch (cent % 10) {
    case 1:
    case 2:
        cent = zehner;
        break;
    case 3:
    case 4:
    case 6:
    case 7:
        cent = zehner + 5;
        break;
    case 8:
    case 9:
        cent = zehner + 10;
        break;
    default:
        break;
    }
    // Rounding up can reach a whole unit again: 12,98 gives 90 + 10 = 100, which becomes 13,00.
    if (cent >= 100) {
        uebertrag += 1;
        cent -= 100;
    }
    const double ergebnis = ganz + double(uebertrag) + double(cent) / 100.0;
    // Rounding works on the magnitude and the sign is put back last, so -12,38 becomes -12,40.
    return core::RundeBetrag(nIn < 0 ? -ergebnis : ergebnis);
}

QString MeldungsZahl(double wert)
{
    QString s = QString::number(wert, 'f', 3);
    // Trailing zeros are chopped, then the point; the test for '.' stops at the integer part. So
    // 2.5 gives "2,5", and 10 gives "10" rather than "1".
    while (s.contains(QLatin1Char('.')) && (s.endsWith(QLatin1Char('0')) || s.endsWith(QLatin1Char('.'))))
        s.chop(1);
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

// ---------------------------------------------------------------- Preisfindung

Preisfindung::Preisfindung(
    const PreisTabellen& tabellen, const PreisEinstellungen& einstellungen, vdsys::Clock& clock)
    : t_(tabellen)
    , e_(einstellungen)
    , clock_(clock)
{
    // Every table pointer must be set; the check runs only in debug builds.
    Q_ASSERT(t_.artikel && t_.artSuch && t_.artPreis && t_.artBC && t_.staffel && t_.aktion && t_.kunden
        && t_.kuRab && t_.kuPreis && t_.variable && t_.vardat);
}

QDate Preisfindung::Heute() const
{
    // Today comes from the injected clock, so every date test here follows that clock.
    return clock_.now().date();
}

bool Preisfindung::Offen(xb::Table& t)
{
    if (t.active())
        return true;
    return core::OeffneTabellen({ &t }, true);
}

bool Preisfindung::ArtikelSuchen(const QString& arnr)
{
    xb::Table& a = *t_.artikel;
    if (arnr.trimmed().isEmpty() || !Offen(a))
        return false;
    // Switches the shared article table to index ARNR; any later user of the table finds it in
    // that order and on the found row.
    core::SetzIndex(a, QStringLiteral("ARNR"), QStringLiteral("Kasse"));
    return a.seek(SchluesselText(arnr.trimmed(), 20));
}

bool Preisfindung::KundeSuchen(const QString& sortnr)
{
    xb::Table& k = *t_.kunden;
    // A number longer than the key would be cut to it and find another customer.
    if (sortnr.trimmed().isEmpty() || sortnr.trimmed().size() > kKundenSchluessel || !Offen(k))
        return false;
    core::SetzIndex(k, QStringLiteral("SORTNR"), QStringLiteral("Kasse"));
    return SucheKunde(k, sortnr);
}

bool Preisfindung::WarengruppeSuchen(const QString& gru)
{
    // An empty code would find the first goods group of the list.
    if (gru.trimmed().isEmpty())
        return false;
    // The code is upper-cased before it is sought in VARIABLE as a goods group.
    return core::SucheVarDaten(kTypWarengruppe, Gross(gru.trimmed()), 0, *t_.variable);
}

// Besides the result, this leaves kunden on the receipt's customer, whose fields the callers read
// next.
bool Preisfindung::MitKunde(const BelegZustand& zustand)
{
    return KundeSuchen(zustand.kunde);
}

QString Preisfindung::MwstKz(const QString& mwstKz)
{
    return core::GibMwstKzZeitraum(mwstKz, Heute(), *t_.variable);
}

bool Preisfindung::Variante56Filiale() const
{
    const QString f = Gross(e_.filiale);
    // Case does not matter for the branch code; any version other than 56 gives false.
    return e_.version == 56
        && (f == QLatin1String("MK") || f == QLatin1String("FR") || f == QLatin1String("HE"));
}

bool Preisfindung::FindPrice(KassZeile& zeile, const QString& cArnr, const QString& cPli)
{
    xb::Table& p = *t_.artPreis;
    if (!Offen(p))
        return false;
    core::SetzIndex(p, QStringLiteral("ARNRPLI"), QStringLiteral("Kasse"));
    const QString artKey = SchluesselText(cArnr.trimmed(), 20);
    // The first try is the exact key of article and price list (20 + 3 characters).
    if (p.seek(artKey + SchluesselText(cPli.trimmed(), 3))) {
        zeile.VK = core::RundeBetrag(p.asNumber(QStringLiteral("BVK")));
        return true;
    }
    // Without a row for the list, the row the seek lands on counts only when its ARNR is the
    // article's own. Its price is then written even in version 56, where the call still reports
    // false.
    p.seek(artKey, true);
    if (!p.eof() && !p.isEmpty() && GleichOhneFall(p.asString(QStringLiteral("ARNR")), cArnr)) {
        zeile.VK = core::RundeBetrag(p.asNumber(QStringLiteral("BVK")));
        return e_.version != 56;
    }
    return false;
}

QString Preisfindung::KundenPreisliste(const BelegZustand& zustand)
{
    // A customer's own list, when not empty, replaces the default list e_.pli.
    if (MitKunde(zustand)) {
        const QString l = FeldText(*t_.kunden, "PLISTE");
        if (!l.isEmpty())
            return l;
    }
    return e_.pli;
}

bool Preisfindung::ArtStaffel(
    KassZeile& zeile, const BelegZustand& zustand, const QString& cArnr, bool lPruef, double nMenge)
{
    bool angewandt = false;
    // Every tier computes from this starting price, not from a price another tier produced.
    const double basis = zeile.VK;
    double vk = zeile.VK;
    const QString liste = Gross(KundenPreisliste(zustand));
    // An article marked RABJN "J" takes no tier; the search also leaves the article table on that
    // article.
    const bool rabattfrei
        = ArtikelSuchen(cArnr) && Gross(FeldText(*t_.artikel, "RABJN")) == QLatin1String("J");
    if (!cArnr.trimmed().isEmpty() && !rabattfrei) {
        HilfsTabelle h(*t_.staffel);
        if (!h.ok())
            return false;
        xb::Table& s = *t_.staffel;
        core::SetzIndex(s, QStringLiteral("SARNR"), QStringLiteral("Kasse"));
        struct Stufe {
            bool zuschlag;
            double menge, proz, vk;
        };
        std::vector<Stufe> stufen;
        const QString key = SchluesselText(cArnr.trimmed(), 20);
        // Rows are read in SARNR order until the first row of another article. Only rows of the
        // customer's list or of list "APL" are kept.
        for (bool ok = s.seek(key); ok && !s.eof(); s.next()) {
            if (!GleichOhneFall(s.asString(QStringLiteral("ARNR")), cArnr))
                break;
            const QString pl = Gross(FeldText(s, "PLIST"));
            if (pl != liste && pl != QLatin1String("APL"))
                continue;
            stufen.push_back({ Gross(FeldText(s, "ZUAB")) == QLatin1String("Z"), FeldZahl(s, "MENGE"),
                FeldZahl(s, "PROZ"), FeldZahl(s, "VK") });
        }
        // Every surcharge tier whose quantity is at least the line's applies in turn, so the last
        // one in index order sets the price.
        for (const Stufe& st : stufen)
            if (st.zuschlag && st.menge >= nMenge) {
                vk = core::RundeBetrag(basis / 100.0 * (100.0 + st.proz));
                angewandt = true;
            }
        double letzte = 0;
        // Among discount tiers, a row applies only above the quantity of the last one applied.
        // With tiers 10 at 5 % and 50 at 10 %, quantity 60 and base 20, the price goes 19,00 and
        // then 18,00.
        for (const Stufe& st : stufen)
            if (!st.zuschlag && st.menge <= nMenge && st.proz != 0 && st.menge > letzte) {
                vk = core::RundeBetrag(basis / 100.0 * (100.0 - st.proz));
                letzte = st.menge;
                angewandt = true;
            }
        for (const Stufe& st : stufen)
            if (st.menge <= nMenge && st.vk != 0 && st.proz == 0 && st.menge > letzte) {
                vk = core::RundeBetrag(st.vk);
                letzte = st.menge;
                angewandt = true;
            }
    }
    // In the check mode only the result is reported; zeile is left untouched.
    if (lPruef)
        return angewandt;
    zeile.VK = vk;
    // Promotions come after the tiers and may replace their price.
    ArtAktion(zeile, zustand);
    return angewandt;
}

void Preisfindung::ArtAktion(KassZeile& zeile, const BelegZustand& zustand)
{
    xb::Table& a = *t_.aktion;
    if (zeile.ISBN.trimmed().isEmpty() || !Offen(a))
        return;
    QString kundenGruppe;
    // Looking up the customer moves kunden; its group is read right after.
    const bool mitKunde = MitKunde(zustand);
    if (mitKunde)
        kundenGruppe = FeldText(*t_.kunden, "GRU");
    core::SetzIndex(a, QStringLiteral("AKTARNR"), QStringLiteral("Kasse"));
    const QDate heute = Heute();
    // Each row that passes every filter overwrites the price, and its discount when above 0, so
    // the last matching row in AKTARNR order wins.
    for (bool ok = a.seek(SchluesselText(zeile.ISBN.trimmed(), 20)); ok && !a.eof(); a.next()) {
        const QString arnr = FeldText(a, "ARNR");
        if (!GleichOhneFall(arnr, zeile.ISBN))
            break;
        if (arnr != zeile.ISBN.trimmed()) // compared as stored
            continue;
        const QDate von = FeldDatum(a, "DATVON");
        const QDate bis = FeldDatum(a, "DATBIS");
        // Both dates are inclusive, and a missing date leaves that side open.
        if (von.isValid() && heute < von)
            continue;
        if (bis.isValid() && heute > bis)
            continue;
        const QString kugru = FeldText(a, "KUGRU");
        // The group is compared only when the receipt has a customer; without one, a row bound to
        // a group still applies.
        if (mitKunde && !kugru.isEmpty() && kugru != kundenGruppe)
            continue;
        const double menge = FeldZahl(a, "MENGE");
        // A MENGE of 0 means no minimum quantity.
        if (menge != 0 && menge > zeile.MENGE)
            continue;
        const double rabatt = FeldZahl(a, "RABATT");
        if (rabatt > 0)
            zeile.RABATT = rabatt;
        zeile.VK = core::RundeBetrag(FeldZahl(a, "BVK"));
    }
}

void Preisfindung::GibKuSondPreis(
    KassZeile& zeile, const QString& eingabe, double nKdnr, const QString& cAnr, double nMenge)
{
    if (!e_.kusvkjn || cAnr.trimmed().isEmpty())
        return;
    HilfsTabelle h(*t_.kuPreis);
    if (!h.ok())
        return;
    xb::Table& k = *t_.kuPreis;
    // The key is the customer number right-aligned in 10, followed by the article padded to 20.
    const QString key = SchluesselKdnr(nKdnr) + SchluesselText(cAnr.trimmed(), 20);
    core::SetzIndex(k, QStringLiteral("KPKNR"), QStringLiteral("Kasse"));
    // The KPKNR seek only tests that a row exists; the rows are then walked in KPKAM order from
    // the same key.
    if (!k.seek(key))
        return;
    core::SetzIndex(k, QStringLiteral("KPKAM"), QStringLiteral("Kasse"));
    struct Zeile {
        double abmenge, losgr, bvk, rabatt;
        QString pliste;
    };
    std::optional<Zeile> gewaehlt;
    const QDate heute = Heute();
    for (bool ok = k.seek(key); ok && !k.eof(); k.next()) {
        if (std::llround(FeldZahl(k, "KDNR")) != std::llround(nKdnr)
            || !GleichOhneFall(FeldText(k, "ARNR"), cAnr))
            break;
        const Zeile z { FeldZahl(k, "ABMENGE"), FeldZahl(k, "LOSGR"), FeldZahl(k, "BVK"),
            FeldZahl(k, "RABATT"), FeldText(k, "PLISTE") };
        const QDate dat = FeldDatum(k, "DAT");
        // A row valid only from a later date never applies today.
        if (z.abmenge <= nMenge && (!dat.isValid() || dat <= heute))
            gewaehlt = z;
        // Reaching a row's lot size selects it whatever its date or ABMENGE, so a row chosen this
        // way can still fail the test below.
        if (z.losgr > 0 && nMenge >= z.losgr)
            gewaehlt = z;
    }
    // The table is left on index KPMKNR whatever the outcome.
    core::SetzIndex(k, QStringLiteral("KPMKNR"), QStringLiteral("Kasse"));
    if (!gewaehlt || nMenge < gewaehlt->abmenge)
        return;
    // Quantity below the chosen row's lot size: the price is not changed, and the cashier is
    // warned unless the quantity is 0.
    if (gewaehlt->losgr > 0 && nMenge < gewaehlt->losgr) {
        if (nMenge != 0)
            core::Meldung(QStringLiteral("ACHTUNG"),
                QStringLiteral("Mindestmenge (=Losgröße) von ") + MeldungsZahl(gewaehlt->losgr)
                    + QStringLiteral(" Einheiten unterschritten!"));
        return;
    }
    if (gewaehlt->bvk != 0)
        zeile.VK = core::RundeBetrag(gewaehlt->bvk);
    // A price list on the row lets FindPrice replace the VK just set.
    if (!gewaehlt->pliste.isEmpty())
        FindPrice(zeile, cAnr, gewaehlt->pliste);
    if (gewaehlt->rabatt != 0) {
        // An article marked RABJN "J" gets no discount. Otherwise MAXRAB caps it, so 15 % with
        // MAXRAB 10 gives 10 %.
        if (ArtikelSuchen(cAnr) && Gross(FeldText(*t_.artikel, "RABJN")) == QLatin1String("J")) {
            zeile.RABATT = 0;
        } else {
            zeile.RABATT = gewaehlt->rabatt;
            const double maxrab = ArtikelSuchen(cAnr) ? FeldZahl(*t_.artikel, "MAXRAB") : 0;
            if (maxrab != 0 && maxrab < zeile.RABATT)
                zeile.RABATT = maxrab;
        }
    }
    // An entry equal to the GSCHGRU setting clears any discount set above.
    if (!eingabe.trimmed().isEmpty() && GleichOhneFall(eingabe, e_.gschgru) && zeile.RABATT != 0)
        zeile.RABATT = 0;
}

double Preisfindung::GibPP(double zeilenPP) const
{
    // Reads PP from the article table's current row, so the article must have been sought first,
    // as ZeilenPreiseinheit does.
    return Preiseinheit(true, zeilenPP, FeldZahl(*t_.artikel, "PP"));
}

double Preisfindung::GibPP(const xb::Table& zeilen) const
{
    return GibPP(FeldZahl(zeilen, "PP"));
}

double Preisfindung::ZeilenPreiseinheit(const QString& isbn, double zeilenPP)
{
    return ArtikelSuchen(isbn) ? GibPP(zeilenPP) : 0;
}

double Preisfindung::PosPreis(const KassZeile& zeile, double nRab, double nVk, double nMenge)
{
    return PosBetrag(nRab, nVk, nMenge, ZeilenPreiseinheit(zeile.ISBN, zeile.PP));
}

double Preisfindung::PosPreisZeile(const xb::Table& zeilen, double nRab, double nVk, double nMenge)
{
    return PosBetrag(nRab, nVk, nMenge, ZeilenPreiseinheit(FeldText(zeilen, "ISBN"), FeldZahl(zeilen, "PP")));
}

double Preisfindung::UmsatzPosPreis(const xb::Table& umsatz, double nRab, double nVk, double nMenge) const
{
    const double pp = FeldZahl(umsatz, "PP");
    // The PP is used as stored, without an article lookup. A PP of 1 divides by 1, which gives the
    // same amount as no unit.
    return PosBetrag(nRab, nVk, nMenge, pp >= 1 ? pp : 0);
}

double Preisfindung::GesamtBetrag(xb::Table& kasse, BelegZustand& zustand)
{
    // The receipt counters are reset even when the table is closed or empty.
    zustand.nRMSumme = 0;
    zustand.nRabBetr = 0;
    double gesamt = 0;
    if (!kasse.active() || kasse.isEmpty())
        return gesamt;
    // The loop moves the table, so the record number is kept and restored at the end.
    const std::uint32_t merk = kasse.recNo();
    for (kasse.first(); !kasse.eof(); kasse.next()) {
        const double menge = FeldZahl(kasse, "MENGE");
        const double vk = FeldZahl(kasse, "VK");
        // A line with zero quantity or zero price adds nothing, not even a discount.
        if (menge == 0 || vk == 0)
            continue;
        const GesamtRabattAnteil a
            = MitGesamtRabatt(PosPreisZeile(kasse, FeldZahl(kasse, "RABATT"), vk, menge), zustand.nRabGes);
        zustand.nRabBetr += a.abzug;
        const double p = a.betrag;
        gesamt += p;
        // In version 72, nRMSumme gathers the lines whose goods group is found and whose FELD2 is
        // not "N". The sum is then rounded to five cents.
        if (e_.version == 72) {
            const QString gru = FeldText(kasse, "GRU");
            if (WarengruppeSuchen(gru) && Gross(FeldText(*t_.variable, "FELD2")) != QLatin1String("N"))
                zustand.nRMSumme += p;
        }
    }
    if (e_.version == 72)
        zustand.nRMSumme = RundenHolland(zustand.nRMSumme, e_.version);
    kasse.goTo(merk);
    return gesamt;
}

} // namespace till
