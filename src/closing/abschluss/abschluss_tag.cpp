#include "closing/abschluss/abschluss_tag.h"

#include "core/kb_dm.h"
#include "core/kb_zeit.h"
#include "core/lib2.h"
#include "till/regeln/kas_bestand.h"
#include "till/regeln/kas_kunde.h"
#include "till/regeln/kas_preis.h"
#include "xbase/cursor_guard.h"
#include "xbase/edit_guard.h"
#include "xbase/table.h"

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace closing {

namespace {

const QString kUnbekannt = QStringLiteral("Unbekannter Fehler");

// Field indexes looked up once per table, so the walk over a long day does no name search.
struct Felder {
    const xb::Table& t;
    int operator()(const char* name) const { return t.fieldIndex(QString::fromLatin1(name)); }
};

QString Text(const xb::Table& t, int i)
{
    return i < 0 ? QString() : t.asTrimmedString(i);
}

// A text field read along a walk over a table. Over a day a field holds few distinct values
// (kinds, goods groups, VAT codes, times, the articles sold), and the lines of one receipt
// mostly repeat them: a value whose stored bytes were read before is handed out again, shared,
// instead of decoded into a string of its own.
class TextFeld {
public:
    TextFeld(const xb::Table& t, const char* name)
        : i_(t.fieldIndex(QString::fromLatin1(name)))
    {
    }
    QString operator()(const xb::Table& t)
    {
        if (i_ < 0)
            return QString();
        const QByteArrayView b = t.fieldBytes(i_);
        const std::string_view roh(b.data(), std::size_t(b.size()));
        // The values of the last few records first (the lines of a receipt), then all.
        for (const Wert* w : zuletzt_)
            if (w != nullptr && w->first == roh)
                return w->second;
        auto it = werte_.find(roh);
        if (it == werte_.end()) {
            QString text = t.asTrimmedString(i_);
            // Past the bound (a field of free text) a new value is only decoded.
            if (werte_.size() >= kHoechstens)
                return text;
            it = werte_.emplace(std::string(roh), std::move(text)).first;
        }
        zuletzt_[naechster_] = &*it;
        naechster_ = (naechster_ + 1) % zuletzt_.size();
        return it->second;
    }

private:
    static constexpr std::size_t kHoechstens = 1 << 16;
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return qHashBits(s.data(), s.size()); }
    };
    using Wert = std::pair<const std::string, QString>;
    int i_;
    std::unordered_map<std::string, QString, Hash, std::equal_to<>> werte_;
    std::array<const Wert*, 4> zuletzt_ {}; // nodes of werte_, which stay where they are
    std::size_t naechster_ = 0;
};
double Zahl(const xb::Table& t, int i)
{
    return i < 0 ? 0 : t.asNumber(i);
}
std::int64_t Nummer(const xb::Table& t, int i)
{
    return std::llround(Zahl(t, i));
}

// The QR data of a signed receipt: "V0;<client serial>;<process type>;<process data>;
// <transaction number>;<signature counter>;..."; its transaction number, 0 when there is none.
std::int64_t QrTransaktionsNummer(const QString& qr)
{
    const QStringList teile = qr.trimmed().split(QLatin1Char(';'));
    if (teile.size() < 6 || teile[0] != QLatin1String("V0"))
        return 0;
    bool ok = false;
    const qlonglong n = teile[4].trimmed().toLongLong(&ok);
    return ok && n > 0 ? n : 0;
}

void LiesProt(xb::Table& p, AbschlussTag& tag)
{
    const Felder f { p };
    const int iBeleg = f("BELEGNR"), iTyp = f("PROCTYPE"), iTr = f("TSETRID"), iSt = f("STZEIT"),
              iEnd = f("ENDZEIT"), iZeit = f("ZEIT"), iQr = f("QR");
    const xb::CursorGuard zurueck(p);
    p.setTag(QString());
    for (p.first(); !p.isEmpty() && !p.eof(); p.next()) {
        TagProt r;
        r.belegNr = Nummer(p, iBeleg);
        if (r.belegNr == 0) // failed sign-ins are no transaction of the day
            continue;
        r.proctype = Text(p, iTyp);
        r.tsetrid = Text(p, iTr);
        r.stzeit = Text(p, iSt);
        r.endzeit = Text(p, iEnd);
        r.datum = p.asDate(QStringLiteral("DATUM"));
        r.zeit = Text(p, iZeit);
        r.uhrzeit = core::JournalZeit(r.zeit);
        if (r.endzeit.isEmpty()) {
            xb::EditGuard ende(p, xb::EditGuard::Mode::Edit);
            p.setMemoText(QStringLiteral("PROCDATA"), kUnbekannt);
            p.setString(QStringLiteral("ENDZEIT"), p.asString(QStringLiteral("STZEIT")));
            ende.fertig();
            r.endzeit = r.stzeit;
            tag.ergaenzt << r.belegNr;
        }
        r.procdata = p.memoText(QStringLiteral("PROCDATA"));
        if (iQr >= 0)
            r.txNummer = QrTransaktionsNummer(p.memoText(QStringLiteral("QR")));
        tag.prot.push_back(std::move(r));
    }
}

} // namespace

std::vector<TagZeile> LiesTagZeilen(xb::Table& t, till::Preisfindung& preise)
{
    std::vector<TagZeile> zeilen;
    const Felder f { t };
    const int iBeleg = f("BELEGNR"), iS = f("SBELEGNR"), iMenge = f("MENGE"), iVk = f("VK"),
              iBasvk = f("BASVK"), iKrab = f("KRAB"), iGrab = f("GRAB"), iMw = f("MWSTSATZ"), iPp = f("PP"),
              iRech = f("RECHNR"), iLif = f("LIFNR"), iGut = f("GUTNR"), iDat = f("DAT"),
              iErech = f("ERECHNR");
    TextFeld art(t, "ART"), gru(t, "GRU"), isbn(t, "ISBN"), bez(t, "BEZ"), pers(t, "PERSNR"), kd(t, "KDNR"),
        ahz(t, "AHZLFDNR"), zeit(t, "ZEIT"), mwst(t, "MWST"), lag(t, "LAGBES"), rabart(t, "RABART");
    // The price unit of a line as Preisfindung::ZeilenPreiseinheit gives it, the article
    // looked up once per article number of the journal (the table does not change meanwhile).
    QHash<QString, std::optional<double>> artikelPP; // nothing: not in ARTIKEL
    const auto Preiseinheit = [&](const QString& isbn, double zeilenPP) {
        auto it = artikelPP.constFind(isbn);
        if (it == artikelPP.constEnd())
            it = artikelPP.insert(
                isbn, preise.ArtikelSuchen(isbn) ? std::optional<double>(preise.GibPP(0.0)) : std::nullopt);
        if (!it.value().has_value())
            return 0.0;
        return zeilenPP > 0 ? till::Preiseinheit(true, zeilenPP, 0) : *it.value();
    };
    const xb::CursorGuard zurueck(t);
    t.setTag(QString());
    zeilen.reserve(t.recordCount());
    for (t.first(); !t.isEmpty() && !t.eof(); t.next()) {
        TagZeile z;
        z.belegNr = Nummer(t, iBeleg);
        z.sBelegNr = Nummer(t, iS);
        z.art = art(t);
        z.gru = gru(t);
        z.isbn = isbn(t);
        z.bez = bez(t);
        z.menge = Zahl(t, iMenge);
        z.vk = Zahl(t, iVk);
        z.basvk = Zahl(t, iBasvk);
        z.krab = Zahl(t, iKrab);
        z.grab = Zahl(t, iGrab);
        z.mwstsatz = Zahl(t, iMw);
        z.pp = Zahl(t, iPp);
        z.persnr = pers(t);
        z.rechnr = Nummer(t, iRech);
        z.kdnr = kd(t);
        z.lifnr = Nummer(t, iLif);
        z.gutnr = Nummer(t, iGut);
        z.ahzlfdnr = ahz(t);
        if (iDat >= 0)
            z.dat = t.value(iDat).date;
        z.zeit = zeit(t);
        z.uhrzeit = core::JournalZeit(z.zeit);
        z.mwst = mwst(t);
        z.lagbes = lag(t);
        z.rabart = rabart(t);
        z.erechnr = Nummer(t, iErech);
        // The line amount as the posting gave it to the TSE: the till's line amount, less the
        // receipt discount (Preisfindung::PosPreisZeile, with the price unit kept for printing).
        z.preiseinheit = Preiseinheit(z.isbn, z.pp);
        const double a = till::PosBetrag(z.krab, z.vk, z.menge, z.preiseinheit);
        z.zeilenBetrag = till::InCent(a);
        z.betrag = till::InCent(till::MitGesamtRabatt(a, z.grab).betrag);
        zeilen.push_back(std::move(z));
    }
    return zeilen;
}

std::vector<TagGeld> LiesTagGeld(xb::Table& g)
{
    std::vector<TagGeld> geld;
    const Felder f { g };
    const int iBeleg = f("BELEGNR"), iBetrag = f("BETRAG"), iDat = f("DAT");
    TextFeld art(g, "ART"), kennz(g, "KENNZ"), grund(g, "GRUND"), pers(g, "PERSNR"), kst(g, "KST"),
        wkz(g, "WKZ"), zeit(g, "ZEIT");
    const xb::CursorGuard zurueck(g);
    g.setTag(QString());
    geld.reserve(g.recordCount());
    for (g.first(); !g.isEmpty() && !g.eof(); g.next()) {
        TagGeld r;
        r.belegNr = Nummer(g, iBeleg);
        r.art = art(g);
        r.kennz = kennz(g);
        r.grund = grund(g);
        r.persnr = pers(g);
        r.kst = kst(g);
        r.wkz = wkz(g);
        if (iDat >= 0)
            r.dat = g.value(iDat).date;
        r.zeit = zeit(g);
        r.uhrzeit = core::JournalZeit(r.zeit);
        r.betrag = till::InCent(Zahl(g, iBetrag));
        geld.push_back(std::move(r));
    }
    return geld;
}

namespace {

void LiesKunden(core::TdmKasse& dm, AbschlussTag& tag)
{
    QStringList nummern;
    for (const TagZeile& z : tag.zeilen)
        if (z.art == QLatin1String("Rechbez") && !z.kdnr.isEmpty() && !tag.kundenName.contains(z.kdnr)
            && !nummern.contains(z.kdnr))
            nummern << z.kdnr;
    if (nummern.isEmpty())
        return;
    xb::Table& k = dm.KundSuch;
    if (!k.active() && !core::OeffneTabellen({ &k }, true))
        return;
    const xb::CursorGuard zurueck(k);
    k.setTag(QStringLiteral("SORTNR"));
    for (const QString& nr : nummern) {
        if (till::SucheKunde(k, nr))
            tag.kundenName.insert(nr, k.asString(QStringLiteral("SORT")).trimmed());
    }
}

} // namespace

Cent KumArtKennz(const std::vector<TagGeld>& geld, const QString& art, const QString& kennz, bool lAbschluss)
{
    const auto umbuchung = [](const TagGeld& g) {
        return g.kst == QLatin1String("UMBENT") || g.kst == QLatin1String("UMBEIN");
    };
    Cent s = 0;
    if (art == QLatin1String("Umbuchung")) {
        for (const TagGeld& g : geld)
            if (g.kennz == kennz
                && ((g.art == QLatin1String("Einlage") && g.kst == QLatin1String("UMBEIN"))
                    || (g.art == QLatin1String("Entnahme") && g.kst == QLatin1String("UMBENT"))))
                s += g.betrag;
        return s;
    }
    for (const TagGeld& g : geld)
        if (g.art == art && g.kennz == kennz && (lAbschluss || !umbuchung(g)))
            s += g.betrag;
    return s;
}

Cent AbschlussTag::KumArtKennz(const QString& art, const QString& kennz) const
{
    return closing::KumArtKennz(geld, art, kennz, true);
}

AbschlussTag LiesAbschlussTag(const TagQuellen& q)
{
    core::TdmKasse& dm = *q.dm;
    AbschlussTag tag;
    tag.gschgru = q.gschgru.trimmed().toUpper();
    LiesProt(dm.tabProt, tag);
    tag.zeilen = LiesTagZeilen(dm.tabTag, *q.preise);
    for (int i = 0; i < int(tag.zeilen.size()); ++i)
        tag.zeilenVon[tag.zeilen[std::size_t(i)].belegNr].push_back(i);
    tag.geld = LiesTagGeld(dm.tabGeld);
    for (int i = 0; i < int(tag.geld.size()); ++i)
        tag.geldVon[tag.geld[std::size_t(i)].belegNr].push_back(i);
    LiesKunden(dm, tag);
    const till::KassenBestand b = till::KassenbestandErmittlung(dm);
    tag.abBar = b.abBar;
    tag.abScheck = b.abScheck;
    tag.abKredit = b.abKredit;
    tag.sbBar = b.sbBar;
    tag.sbScheck = b.sbScheck;
    tag.sbKredit = b.sbKredit;
    return tag;
}

} // namespace closing
