/*
 * Reads a whole till day into an AbschlussTag for the closing: the protocol records, the sale
 * lines, the money movements, customer names for invoice payments, and the opening and closing
 * amounts from till::KassenbestandErmittlung. Each reader walks its table in record order with the
 * index tag cleared and restores the previous tag afterwards. Rows are appended to vectors, and
 * the per-receipt maps zeilenVon and geldVon hold indexes into them. LiesProt also writes: a
 * protocol record without an end time is completed in the table, and its receipt number goes into
 * ergaenzt.
 */
#include "closing/abschluss_tag.h"

#include "core/kb_dm.h"
#include "core/lib2.h"
#include "till/kas_bestand.h"
#include "till/kas_preis.h"
#include "xbase/table.h"

#include <cmath>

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
    return i < 0 ? QString() : t.asString(i).trimmed();
}
double Zahl(const xb::Table& t, int i)
{
    return i < 0 ? 0 : t.asNumber(i);
}
std::int64_t Nummer(const xb::Table& t, int i)
{
    // Rounds to the nearest integer, e.g. 41.9999 gives 42.
    return std::llround(Zahl(t, i));
}

void LiesProt(xb::Table& p, AbschlussTag& tag)
{
    const Felder f { p };
    const int iBeleg = f("BELEGNR"), iTyp = f("PROCTYPE"), iTr = f("TSETRID"), iSt = f("STZEIT"),
              iEnd = f("ENDZEIT"), iZeit = f("ZEIT");
    const QString tagVorher = p.tag();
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
        // Completion sets PROCDATA to kUnbekannt and ENDZEIT to STZEIT. PROCDATA is read only
        // afterwards, so the record carries the new text.
        if (r.endzeit.isEmpty()) {
            p.edit();
            p.setMemoText(QStringLiteral("PROCDATA"), kUnbekannt);
            p.setString(QStringLiteral("ENDZEIT"), p.asString(QStringLiteral("STZEIT")));
            p.post();
            r.endzeit = r.stzeit;
            tag.ergaenzt << r.belegNr;
        }
        r.procdata = p.memoText(QStringLiteral("PROCDATA"));
        tag.prot.push_back(std::move(r));
    }
    p.setTag(tagVorher);
}

void LiesZeilen(xb::Table& t, till::Preisfindung& preise, AbschlussTag& tag)
{
    const Felder f { t };
    const int iBeleg = f("BELEGNR"), iS = f("SBELEGNR"), iArt = f("ART"), iGru = f("GRU"), iIsbn = f("ISBN"),
              iBez = f("BEZ"), iMenge = f("MENGE"), iVk = f("VK"), iBasvk = f("BASVK"), iKrab = f("KRAB"),
              iGrab = f("GRAB"), iMw = f("MWSTSATZ"), iPp = f("PP"), iPers = f("PERSNR"), iRech = f("RECHNR"),
              iKd = f("KDNR");
    const QString tagVorher = t.tag();
    t.setTag(QString());
    for (t.first(); !t.isEmpty() && !t.eof(); t.next()) {
        TagZeile z;
        z.belegNr = Nummer(t, iBeleg);
        z.sBelegNr = Nummer(t, iS);
        z.art = Text(t, iArt);
        z.gru = Text(t, iGru);
        z.isbn = Text(t, iIsbn);
        z.bez = Text(t, iBez);
        z.menge = Zahl(t, iMenge);
        z.vk = Zahl(t, iVk);
        z.basvk = Zahl(t, iBasvk);
        z.krab = Zahl(t, iKrab);
        z.grab = Zahl(t, iGrab);
        z.mwstsatz = Zahl(t, iMw);
        z.pp = Zahl(t, iPp);
        z.persnr = Text(t, iPers);
        z.rechnr = Nummer(t, iRech);
        z.kdnr = Text(t, iKd);
        // The line amount as the posting gave it to the TSE: the till's line amount, less the
        // receipt discount.
        const double a = preise.PosPreisZeile(t, z.krab, z.vk, z.menge);
        z.betrag = till::InCent(till::MitGesamtRabatt(a, z.grab).betrag);
        // The index is taken before push_back, so the third line read gets index 2 in the list of
        // its receipt.
        tag.zeilenVon[z.belegNr].push_back(int(tag.zeilen.size()));
        tag.zeilen.push_back(std::move(z));
    }
    t.setTag(tagVorher);
}

void LiesGeld(xb::Table& g, AbschlussTag& tag)
{
    const Felder f { g };
    const int iBeleg = f("BELEGNR"), iArt = f("ART"), iKennz = f("KENNZ"), iGrund = f("GRUND"),
              iPers = f("PERSNR"), iBetrag = f("BETRAG");
    const QString tagVorher = g.tag();
    g.setTag(QString());
    for (g.first(); !g.isEmpty() && !g.eof(); g.next()) {
        TagGeld r;
        r.belegNr = Nummer(g, iBeleg);
        r.art = Text(g, iArt);
        r.kennz = Text(g, iKennz);
        r.grund = Text(g, iGrund);
        r.persnr = Text(g, iPers);
        r.betrag = till::InCent(Zahl(g, iBetrag));
        tag.geldVon[r.belegNr].push_back(int(tag.geld.size()));
        tag.geld.push_back(std::move(r));
    }
    g.setTag(tagVorher);
}

void LiesKunden(core::TdmKasse& dm, AbschlussTag& tag)
{
    QStringList nummern;
    // Only Rechbez lines whose customer number is not yet named are looked up, each number once.
    for (const TagZeile& z : tag.zeilen)
        if (z.art == QLatin1String("Rechbez") && !z.kdnr.isEmpty() && !tag.kundenName.contains(z.kdnr)
            && !nummern.contains(z.kdnr))
            nummern << z.kdnr;
    if (nummern.isEmpty())
        return;
    xb::Table& k = dm.KundSuch;
    // If the customer table cannot be opened, the names are left out and the reading goes on.
    if (!k.active() && !core::OeffneTabellen({ &k }, true))
        return;
    const QString tagVorher = k.tag();
    k.setTag(QStringLiteral("SORTNR"));
    for (const QString& nr : nummern) {
        // Keys are padded to 15 characters and upper-cased, e.g. k12 seeks K12 followed by 12
        // spaces. A number that is not found gets no name.
        const QString schluessel = nr.leftJustified(15, QLatin1Char(' ')).toUpper();
        if (k.seek(schluessel))
            tag.kundenName.insert(nr, k.asString(QStringLiteral("SORT")).trimmed());
    }
    k.setTag(tagVorher);
}

} // namespace

Cent AbschlussTag::KumArtKennz(const QString& art, const QString& kennz) const
{
    // Sums the cents of every money record whose art and kennz both match, and gives 0 when none
    // do.
    Cent s = 0;
    for (const TagGeld& g : geld)
        if (g.art == art && g.kennz == kennz)
            s += g.betrag;
    return s;
}

AbschlussTag LiesAbschlussTag(const TagQuellen& q)
{
    core::TdmKasse& dm = *q.dm;
    AbschlussTag tag;
    tag.gschgru = q.gschgru.trimmed().toUpper();
    LiesProt(dm.tabProt, tag);
    LiesZeilen(dm.tabTag, *q.preise, tag);
    LiesGeld(dm.tabGeld, tag);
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
