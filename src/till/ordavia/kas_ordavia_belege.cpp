// Invoice and delivery-note documents in Ordavia's tables: header, lines, amounts, address.
#include "till/ordavia/kas_ordavia_belege.h"

#include "core/kb_dm.h"
#include "core/kb_geld.h"
#include "core/kb_kvardat.h"
#include "core/kb_tabellen.h"
#include "core/kb_zustand.h"
#include "core/lib2.h"
#include "till/ordavia/kas_ordavia_intern.h"
#include "till/regeln/kas_kunde.h"
#include "till/regeln/kas_preis.h"
#include "xbase/table.h"

#include <QFileInfo>
#include <optional>

namespace till {

using namespace ordavia;

namespace {

// A field the record lacks reads as an empty text, so callers can compare with "" without checking
// for it first.
QString Text(const SatzAbbild& s, const char* feld)
{
    return s.value(QLatin1String(feld)).toString().trimmed();
}

// The divisor of a net price from a gross one, 1 + rate/100; 1 for a rate that would make it
// 0 or less (no such VAT rate exists, and a division by it would give nonsense).
double Teiler(double rate)
{
    // Example: rate 19 gives 1.19, so a gross 119.00 becomes a net 100.00; rate -100 would give 0
    // and falls back to 1.
    const double t = 1 + rate / 100;
    return t > 0 ? t : 1;
}

// The customer with the sort number kunde (KUNDEN, tag SORTNR), read through a cursor of its
// own so that the customer tables of the windows stay where they are.
std::optional<SatzAbbild> KundeLesen(core::TdmKasse& dm, const QString& kunde)
{
    const QString nr = kunde.trimmed();
    // A blank sort number opens no table at all.
    if (nr.isEmpty())
        return std::nullopt;
    const QString pfad = dm.KundTable.filePath();
    if (!QFileInfo::exists(pfad))
        return std::nullopt;
    // The cursor gets the customer table's folder, file name and tag definitions so SucheKunde can
    // search by tag; it is closed at the end whether or not the customer was found.
    xb::Table t;
    t.setDatabaseName(QFileInfo(pfad).absolutePath());
    t.setTableName(QFileInfo(pfad).fileName());
    t.setTagDefs(dm.KundTable.tagDefs());
    t.open();
    std::optional<SatzAbbild> s;
    if (SucheKunde(t, nr))
        s = LiesSatz(t);
    t.close();
    return s;
}

// The payment terms zab of the code lists (type 3, the key's text part): its row, or nothing.
std::optional<SatzAbbild> ZahlungsbedingungLesen(core::TdmKasse& dm, const QString& zab)
{
    // A blank code reads nothing and leaves VariTable where it was.
    if (zab.trimmed().isEmpty())
        return std::nullopt;
    xb::Table& v = dm.VariTable;
    if (!Offen(v))
        return std::nullopt;
    // Switches the shared VariTable to index TYPKZNC; after a hit its cursor stays on the
    // payment-terms row.
    core::SetzIndex(v, QStringLiteral("TYPKZNC"), QStringLiteral("Kasse"));
    v.refresh();
    // The key is type right-justified to 3, a 0 right-justified to 4 and the code left-justified
    // to 20. Example: code "14T" gives "  3", then "   0", then "14T" and 17 blanks, 27 characters
    // in all.
    const QString schluessel = QString::number(3).rightJustified(3, QLatin1Char(' '))
        + QString::number(0).rightJustified(4, QLatin1Char(' '))
        + zab.trimmed().leftJustified(20, QLatin1Char(' '));
    if (!v.seek(schluessel))
        return std::nullopt;
    return LiesSatz(v);
}

BelegEinstellungen EinstellungenLesen(core::TdmKasse& dm)
{
    // When VARDAT cannot be opened, every flag keeps its default false.
    BelegEinstellungen e;
    xb::Table& v = dm.VardatTable;
    if (!Offen(v))
        return e;
    // Each flag compares one letter without regard to case, so "b" counts as gross too.
    e.brutto = Einstellung(v, "BRUTTO").toUpper() == QLatin1String("B");
    e.preisper = Einstellung(v, "PREISPER").toUpper() == QLatin1String("J");
    e.vk2jn = Einstellung(v, "VK2JN").toUpper() == QLatin1String("J");
    e.landjn = Einstellung(v, "LANDJN").toUpper() == QLatin1String("J");
    return e;
}

bool Filialvariante(xb::Table& kvardat)
{
    if (!kvardat.active())
        return false;
    // Moves KVARDAT to its first record; FILIALE is compared trimmed and in upper case.
    kvardat.first();
    const QString f = core::Kvardat(kvardat).FILIALE().trimmed().toUpper();
    return f == QLatin1String("KORVELLAN") || f == QLatin1String("QZV");
}

} // namespace

// ---------------------------------------------------------------- amounts

SatzAbbild ad2Rech(const SatzAbbild& zeile, double nMenge, double rate, const BelegEinstellungen& e)
{
    if (Text(zeile, "AUSW") == QLatin1String("*Z"))
        return {};
    double vk = Feld(zeile, "VK");
    double bvk = Feld(zeile, "BVK");
    const QString brech = Text(zeile, "BRECH").toUpper();
    const double lrab = Feld(zeile, "LRAB");
    const double ek = Feld(zeile, "EK");
    const double pp = Feld(zeile, "PP");

    // m is the net unit price. BRECH "J" or "B" marks VK as gross, so it is divided. Example: VK
    // 119 at rate 19 gives m = 100.
    double m = (brech == QLatin1String("J") || brech == QLatin1String("B")) ? vk / Teiler(rate) : vk;
    if (e.brutto) {
        // With gross prices the net price comes from BVK and replaces VK.
        m = bvk / Teiler(rate);
        vk = m;
    }
    double g;
    // Net prices with a positive rate rebuild the gross price from m, e.g. 100 at 19 gives 119.
    // Otherwise BVK stays the gross price as stored.
    if (!e.brutto && rate > 0) {
        g = m + rate * m / 100;
        bvk = g;
    } else {
        g = bvk;
    }
    // Example with price units: MENGE 250 and PP 100 give q = 2.5.
    double q = nMenge;
    if (e.preisper && pp > 0)
        q /= pp;

    SatzAbbild aus { { "VK", vk }, { "BVK", bvk } };
    double gsum, bgsum;
    if (!e.vk2jn) {
        // The discount is taken off the totals. Example: m 100, g 119, q 2, LRAB 10 give GSUM 180
        // and BGSUM 214.2.
        gsum = m * q - lrab * (m * q) / 100;
        bgsum = q * g - lrab * (q * g) / 100;
    } else {
        // Same totals as above, but the discounted unit prices are kept: VK2 90, BVK2 107.1.
        const double vk2 = m / 100 * (100 - lrab);
        gsum = q * vk2;
        const double bvk2 = g - lrab * g / 100;
        bgsum = q * bvk2;
        aus.insert(QStringLiteral("VK2"), vk2);
        aus.insert(QStringLiteral("BVK2"), bvk2);
    }
    aus.insert(QStringLiteral("GSUM"), gsum);
    aus.insert(QStringLiteral("BGSUM"), bgsum);
    // Example: GSUM 180 less 2 × EK 60 gives GEWINN 60.
    aus.insert(QStringLiteral("GEWINN"), gsum - q * ek);
    // The margin in per cent of the net price: only for a price above 0 and above the
    // purchase price (else it would divide by 0).
    if (m - ek > 0 && m > 0)
        aus.insert(QStringLiteral("PROZ"), (m - m / 100 * lrab - ek) * (100 - ek * 100 / m) / (m - ek));
    return aus;
}

// ---------------------------------------------------------------- address

SatzAbbild AdressFUeb(const SatzAbbild& kunde, bool lKund, bool landjn)
{
    QString strasse, plz;
    const QString pofa = Text(kunde, "POFA"), pplz = Text(kunde, "PPLZ");
    // A post-office box replaces the street only when both PPLZ and POFA are filled; PPLZ then
    // becomes the postcode.
    if (!pplz.isEmpty() && !pofa.isEmpty()) {
        strasse = QStringLiteral("Postfach ") + pofa;
        plz = pplz;
    } else {
        strasse = Text(kunde, "STR");
        plz = Text(kunde, "PLZ");
    }
    const QString land = kunde.value(QLatin1String("LAND")).toString();
    // LAND is padded to two characters, so only "D" or "D" followed by a blank counts as German.
    // Example: LAND "A" with PLZ 1010 gives "A-1010"; "D" without landjn gets no prefix.
    const bool deutsch = land.leftJustified(2, QLatin1Char(' ')).left(2) == QLatin1String("D ");
    if (!land.trimmed().isEmpty() && (!deutsch || landjn))
        plz = land.trimmed() + QLatin1Char('-') + plz;

    SatzAbbild h { { "ANREDE", QStringLiteral("Sehr geehrte Damen und Herren,") } };
    if (lKund) {
        h.insert(QStringLiteral("SORTNR"), Text(kunde, "SORTNR"));
        h.insert(QStringLiteral("KNR"), Feld(kunde, "KDNR"));
        h.insert(QStringLiteral("SORT"), Text(kunde, "SORT"));
    }
    // NAME1 is always the first line, even when empty. NAME2 and NAME3 appear only when filled,
    // followed by the street, an empty line, and postcode with town. So 4 to 6 of the 8 slots are
    // used, and the rest read empty.
    QStringList zeilen { Text(kunde, "NAME1") };
    for (const char* f : { "NAME2", "NAME3" })
        if (!Text(kunde, f).isEmpty())
            zeilen << Text(kunde, f);
    zeilen << strasse << QString() << (plz.trimmed() + QLatin1Char(' ') + Text(kunde, "ORT")).trimmed();
    for (int i = 1; i <= 8; ++i) {
        const QString z = zeilen.value(i - 1);
        const QString n = QString::number(i);
        // The same text goes into all three address blocks.
        h.insert(QStringLiteral("ADR") + n, z);
        h.insert(QStringLiteral("AADR") + n, z);
        h.insert(QStringLiteral("LADR") + n, z);
    }
    return h;
}

// ---------------------------------------------------------------- the writer

VormerkId BelegSchreiber::Id(const QString& was, bool jeZeile) const
{
    // Per-line ids carry the receipt line. Example: zeile 0 with "Dokument/Zeile" gives
    // "Z1/Dokument/Zeile". Without jeZeile the id is the bare text.
    return { beleg, jeZeile ? QStringLiteral("Z%1/").arg(k.zeile + 1) + was : was };
}

VormerkErgebnis BelegSchreiber::Aendern(
    xb::Table& t, const QString& was, const std::function<SatzAbbild(const SatzAbbild&)>& rechnen)
{
    // merken runs first so that t's folder holds the marks before anything is written there.
    if (merken)
        merken(t);
    const VormerkId id = Id(was);
    // On a repetition, an earlier write with this id at the current record is returned instead of
    // changing the record again.
    if (k.wiederholung)
        if (std::optional<VormerkErgebnis> f = vm.Frueher(t, id, ordavia::Sperren, t.recNo()))
            return *f;
    // rechnen receives the record as it is under the lock, so it adds to the current values rather
    // than to stale ones.
    return vm.Aendern(t, id, ordavia::Sperren, rechnen);
}

VormerkErgebnis BelegSchreiber::Anhaengen(xb::Table& t, const QString& was, const SatzAbbild& felder)
{
    if (merken)
        merken(t);
    // The header is one write of the posting, a line one of its receipt line.
    const VormerkId id = Id(was, was != QLatin1String("Dokument/Kopf"));
    if (k.wiederholung)
        if (std::optional<VormerkErgebnis> f = vm.Frueher(t, id, ordavia::Sperren, 0u))
            return *f;
    return vm.Anhaengen(t, id, felder);
}

bool BuchFormWAWI(BelegSchreiber& s, xb::Table& Ad1, xb::Table& Ad2, const QString& cWas,
    const QString& cMwKz, const QString& cLiText, double nAbwBetrag, const BuchZeile& z)
{
    if (z.LAGBES.trimmed().toUpper() == QLatin1String("X"))
        return false;
    core::TdmKasse& dm = s.dm;
    const OrdaviaKontext& k = s.k;
    // The settings and the customer are read anew for every line.
    const BelegEinstellungen e = EinstellungenLesen(dm);
    // The customer's data only when a customer is set and found.
    const std::optional<SatzAbbild> kunde = KundeLesen(dm, k.kunde);

    double rnr = 0;
    QString titel;
    // Kind 1 is titled "R" and kind 3 "L", both with the form number. Other kinds are numbered
    // only in the branch variants ("R", receipt number); otherwise the title is empty and the
    // number is 0.
    if (k.kassArt == 1 || k.kassArt == 3) {
        titel = k.kassArt == 1 ? QStringLiteral("R") : QStringLiteral("L");
        rnr = k.formNr;
    } else if (Filialvariante(dm.tabVardat)) {
        titel = QStringLiteral("R");
        rnr = k.belegNr;
    }

    // ---- the header
    std::optional<std::uint32_t> kopfSatz;
    // Only "K" appends a header. Any other cWas finds this posting's header through its mark;
    // without one, kopfSatz stays empty.
    if (cWas == QLatin1String("K")) {
        SatzAbbild h;
        if (kunde) {
            h = AdressFUeb(*kunde, true, e.landjn);
            for (const char* f : { "SORTNR", "SORT", "ZAB", "VER" })
                h.insert(QLatin1String(f), Text(*kunde, f));
            h.insert(QStringLiteral("RAB"), Feld(*kunde, "RAB"));
            // GRAB is set only when a customer was found.
            h.insert(QStringLiteral("GRAB"), k.rabGes);
            if (const std::optional<SatzAbbild> zab = ZahlungsbedingungLesen(dm, Text(*kunde, "ZAB"))) {
                h.insert(QStringLiteral("ZUTEXT"), Text(*zab, "BEZEICH").left(55));
                h.insert(QStringLiteral("ZUNETT"), Feld(*zab, "WERT2"));
                h.insert(QStringLiteral("ZUSKOT"), Feld(*zab, "WERT3"));
                h.insert(QStringLiteral("ZUSKON"), Feld(*zab, "WERT1"));
            }
        }
        // The context's till number wins; the runtime state's is used only when it is empty.
        h.insert(QStringLiteral("ZUST"), k.kassnr.isEmpty() ? s.hau.VAR_KASSNR : k.kassnr);
        if (dm.tabVardat.active()) {
            dm.tabVardat.first();
            // DRUCK "D" follows FORMDRU of VARDAT's first record.
            if (core::Kvardat(dm.tabVardat).FORMDRU())
                h.insert(QStringLiteral("DRUCK"), QStringLiteral("D"));
        }
        if (!titel.isEmpty())
            h.insert(QStringLiteral("TITEL"), titel);
        h.insert(QStringLiteral("RNR"), rnr);
        h.insert(QStringLiteral("ART"), cLiText);
        h.insert(QStringLiteral("DAT"), k.datum.toString(Qt::ISODate));
        // VARDAT is opened for the two settings read next.
        Offen(dm.VardatTable);
        h.insert(QStringLiteral("RECFORM"), Einstellung(dm.VardatTable, "RECBFORM"));
        h.insert(QStringLiteral("RECKO"), EinstellungZahl(dm.VardatTable, "RECHKO"));
        // The appended header's record number (on a repetition, the earlier one's) is kept for the
        // sum at the end.
        kopfSatz = s.Anhaengen(Ad1, QStringLiteral("Dokument/Kopf"), h).satz;
    } else if (std::optional<VormerkErgebnis> f
        = s.vm.Frueher(Ad1, s.Id(QStringLiteral("Dokument/Kopf"), false), ordavia::Sperren, 0u)) {
        kopfSatz = f->satz;
    }

    // ---- the line
    const double bvk = nAbwBetrag != 0 ? nAbwBetrag : z.VK;
    const double rate = gibMwst(cMwKz, k.datum, dm.VariTable);
    // The discount is the line's own, else the customer's RAB, else 0.
    double lrab = z.RABATT != 0 ? z.RABATT : (kunde ? Feld(*kunde, "RAB") : 0.0);
    SatzAbbild zeile { { "RNR", rnr }, { "GRU", z.GRU.trimmed() }, { "ANR", z.ISBN.trimmed() },
        { "BEZ", z.ORGIBEZ.isEmpty() ? z.BEZ : z.ORGIBEZ }, { "MENGE", z.MENGE }, { "BVK", bvk },
        { "VK", bvk / Teiler(rate) }, { "MWKZ", cMwKz.trimmed() }, { "LAGORT", z.LORT.trimmed() } };
    if (kunde)
        zeile.insert(QStringLiteral("VER"), Text(*kunde, "VER"));
    xb::Table& art = dm.ArtSuch;
    if (!z.ISBN.trimmed().isEmpty() && Offen(art)) {
        core::SetzIndex(art, QStringLiteral("ARNR"), QStringLiteral("Kasse"));
        art.refresh();
        if (art.seek(ArtSchluessel(z.ISBN))) {
            const SatzAbbild a = LiesSatz(art);
            // RABJN "J" removes the discount; MAXRAB caps it, e.g. 15 becomes 10.
            if (Text(a, "RABJN").toUpper() == QLatin1String("J"))
                lrab = 0;
            const double maxrab = Feld(a, "MAXRAB");
            if (maxrab > 0 && lrab > maxrab)
                lrab = maxrab;
            zeile.insert(QStringLiteral("ME"), Text(a, "ME"));
            // The article's VAT code overrides cMwKz, so the rate is looked up again below when
            // the two differ.
            zeile.insert(QStringLiteral("MWKZ"), Text(a, "MWKZ"));
            zeile.insert(QStringLiteral("EK"), Feld(a, "EK"));
            zeile.insert(QStringLiteral("GEWICHT"), Feld(a, "GEWICHT"));
            // The line's price unit wins; the article's is used only when the line has none.
            zeile.insert(QStringLiteral("PP"), z.PP > 0 ? z.PP : Feld(a, "PP"));
        }
    }
    zeile.insert(QStringLiteral("LRAB"), lrab);
    // RABATT holds the discount as a negative value, and only when there is one.
    if (lrab > 0)
        zeile.insert(QStringLiteral("RABATT"), -lrab);
    const double zeilenRate = zeile.value(QLatin1String("MWKZ")).toString() == cMwKz.trimmed()
        ? rate
        : gibMwst(zeile.value(QLatin1String("MWKZ")).toString(), k.datum, dm.VariTable);
    // The line built here has no AUSW field, so ad2Rech always returns amounts, and they overwrite
    // VK and BVK.
    const SatzAbbild betraege = ad2Rech(zeile, z.MENGE, zeilenRate, e);
    for (auto it = betraege.begin(); it != betraege.end(); ++it)
        zeile.insert(it.key(), it.value());
    s.Anhaengen(Ad2, QStringLiteral("Dokument/Zeile"), zeile);

    // ---- the header's sums, under its lock
    const double b = core::RundeBetrag(Feld(zeile, "BGSUM"));
    // Without a reachable header the line stays written and only the sum is logged as missing; the
    // posting continues (true).
    if (!kopfSatz || *kopfSatz == 0 || !Ad1.goTo(*kopfSatz)) {
        Protokoll(s.hau.VAR_LOKALPFAD, k.datum, k.zeit, k.belegNr,
            QStringLiteral("Beleg %1: Kopf in %2 nicht gefunden, Summe der Zeile %3 nicht gebucht")
                .arg(rnr, 0, 'f', 0)
                .arg(QFileInfo(Ad1.filePath()).fileName())
                .arg(k.zeile + 1));
        return true;
    }
    // A zero sum makes no change. Example: BSUMME1 100.00 with b 23.80 becomes 123.80. The mark is
    // per line, so each line's sum is added once.
    if (b != 0)
        s.Aendern(Ad1, QStringLiteral("Dokument/Summe"), [&](const SatzAbbild& jetzt) {
            return SatzAbbild { { "BSUMME1", core::RundeBetrag(Feld(jetzt, "BSUMME1") + b) },
                { "BSUMME2", core::RundeBetrag(Feld(jetzt, "BSUMME2") + b) } };
        });
    return true;
}

void DokumentZeileBuchen(BelegSchreiber& s, const BuchZeile& z)
{
    const OrdaviaKontext& k = s.k;
    // Only kinds 1 and 3, and only with both the order link and network mode on.
    if ((k.kassArt != 1 && k.kassArt != 3) || !k.auftrag || !k.netz)
        return;
    const auto geschrieben
        = [](const BuchZeile& l) { return l.LAGBES.trimmed().toUpper() != QLatin1String("X"); };
    if (!geschrieben(z))
        return;
    // The header comes with the first line that is written.
    bool erste = true;
    if (k.zeilen) {
        for (int i = 0; i < k.zeile && i < int(k.zeilen->size()); ++i)
            if (geschrieben((*k.zeilen)[std::size_t(i)]))
                erste = false;
    } else {
        erste = k.zeile <= 0;
    }
    const bool rechnung = k.kassArt == 1;
    // Kind 1 writes invoices (Fak tables); kind 3 writes delivery notes (LS tables).
    xb::Table& ad1 = rechnung ? s.dm.Fak1Table : s.dm.LS1Table;
    xb::Table& ad2 = rechnung ? s.dm.Fak2Table : s.dm.LS2Table;
    const bool offen1 = ad1.active(), offen2 = ad2.active();
    // Opened for the line, closed after it (unless someone else had them open).
    struct Schliessen {
        xb::Table& t;
        bool war;
        ~Schliessen()
        {
            if (!war && t.active())
                t.close();
        }
    } s1 { ad1, offen1 }, s2 { ad2, offen2 };
    // The message names ad2's file when ad1 is open, else ad1's.
    if (!Offen(ad1) || !Offen(ad2)) {
        Protokoll(s.hau.VAR_LOKALPFAD, k.datum, k.zeit, k.belegNr,
            QStringLiteral("%1 %2: %3 fehlt, Zeile %4 nicht in Ordavia geschrieben")
                .arg(rechnung ? QStringLiteral("Rechnung") : QStringLiteral("Lieferschein"))
                .arg(k.formNr)
                .arg(QFileInfo(ad1.active() ? ad2.filePath() : ad1.filePath()).fileName())
                .arg(k.zeile + 1));
        return;
    }
    // ART stays empty. The line's own VK is passed as nAbwBetrag, so BuchFormWAWI uses the line's
    // price either way.
    BuchFormWAWI(s, ad1, ad2, erste ? QStringLiteral("K") : QStringLiteral("P"), z.MWST, QString(), z.VK, z);
}

} // namespace till
