/*
 * Handles the article field of a till line: when the cashier leaves it, EditArtWgExit decides what
 * the entry is (goods group only, when e.wg is set; otherwise article number or barcode, then
 * goods group, customer, customer card, or a search), then applies discounts, voucher handling,
 * quantity scales and customer prices to the line. All tables come from the Preisfindung p_, and
 * most steps read the current record that an earlier ArtikelSuchen, WarengruppeSuchen or
 * KundeSuchen left, so the order of lookups matters. An unknown barcode goes to BcNotFound, which
 * can add the barcode to an existing article or create a new article under the barcode table's
 * append lock. The remaining methods check the quantity, price and discount fields once the line
 * has been entered.
 */
#include "till/regeln/kas_artikel.h"

#include "core/kb_tabellen.h"
#include "core/kb_tabhilfen.h"
#include "core/lib2.h"
#include "xbase/edit_guard.h"
#include "xbase/error.h"
#include "xbase/table.h"

#include <cmath>
#include <vector>

namespace till {
namespace {

// Shown by ArtikelUebernehmen when the article's group equals the configured voucher group.
const QString kWarnGutscheinGruppe
    = QStringLiteral("Die Warengruppe dieses Artikels entspricht der Gutscheinwarengruppe!\r\n"
                     "Der Umsatz dieses Artikels wird auf dem Bericht den Gutscheinen zugeordnet.\r\n"
                     "Wählen Sie eine andere Warengruppe um das zu verhindern.");
// First question in BcNotFound; "yes" leads to picking an existing article, "no" leads to the
// second question below.
const QString kBcZuordnen = QStringLiteral("Dieser Artikel ist nicht im Artikelstamm enthalten!\r\nWollen "
                                           "Sie diesen Barcode einem bestehenden Artikel zuordnen?");
const QString kBcErfassen = QStringLiteral(
    "Dieser Artikel ist nicht im Artikelstamm enthalten!\r\nWollen Sie diesen Artikel jetzt erfassen?");
// %1 is the article number that ArtikelZumBarcode found after the append lock was taken.
const QString kBcInzwischen
    = QStringLiteral("Dieser Barcode wurde inzwischen an einer anderen Kasse als Artikel %1 erfasst.");
// Shown when ArtikelInErfassung finds the found article's record locked.
const QString kBcInErfassung
    = QStringLiteral("Der Artikel zu diesem Barcode wird gerade an einer anderen Kasse "
                     "erfasst.\r\nBitte scannen Sie ihn erneut, wenn er dort gespeichert ist.");

// Trims first, so " j " counts; only a text that Gross turns into exactly "J" does, so "JA" does
// not.
bool istJ(const QString& s)
{
    return Gross(s.trimmed()) == QLatin1String("J");
}

} // namespace

// Returns false and leaves the line untouched when the trimmed entry equals the current one.
// Otherwise every field returns to KassZeile's defaults except quantity and a price the cashier
// typed.
bool NeueArtikelEingabe(KassZeile& zeile, const QString& eingabe)
{
    const QString neu = eingabe.trimmed();
    if (neu == zeile.ISBN.trimmed())
        return false;
    KassZeile frisch;
    frisch.ISBN = neu;
    frisch.MENGE = zeile.MENGE;
    // BASVK is the price after pricing, 0 for goods-group lines: an equal VK is the list's.
    frisch.VK = zeile.BASVK != 0 && zeile.VK == zeile.BASVK ? 0 : zeile.VK;
    zeile = frisch;
    return true;
}

// Holds p_ as a reference, so the Preisfindung must outlive this object.
ArtikelErfassung::ArtikelErfassung(Preisfindung& preis, ArtDialoge dialoge)
    : p_(preis)
    , d_(std::move(dialoge))
{
}

// The comparison with gschgru ignores case.
bool ArtikelErfassung::IstGutscheinGruppe(const QString& eingabe) const
{
    // An empty entry is never the voucher group, even while none is set.
    return !eingabe.trimmed().isEmpty() && GleichOhneFall(eingabe, p_.Einstellungen().gschgru);
}

// ---------------------------------------------------------------- leaving the article field

ArtErgebnis ArtikelErfassung::EditArtWgExit(KassZeile& zeile, BelegZustand& zustand)
{
    const PreisEinstellungen& e = p_.Einstellungen();
    ArtErgebnis r;
    zeile.ISBN = zeile.ISBN.trimmed();
    // Kept apart because the article and group steps overwrite zeile.ISBN with the stored article
    // number or group code; later steps still need the typed text.
    const QString eingabe = zeile.ISBN;

    // 1. what the entry is
    if (e.wg) {
        // In group mode the return value is ignored: an entry that is no group stays in the field
        // and the steps below still run.
        GruRepl(zeile, zustand, r);
    } else if (!ArtikelRepl(zeile, zustand, r) && r.erkannt != ArtErkannt::Barcode
        && !GruRepl(zeile, zustand, r) && !KundenRepl(zeile, zustand, r) && !eingabe.isEmpty()) {
        // Reached only for a non-empty entry that no step took and that started no barcode dialog.
        // A "KDK" entry here is therefore a card whose customer KundenRepl did not find.
        const QString gross = Gross(eingabe);
        if (gross.startsWith(QLatin1String("KDK"))) {
            // Up to 30 characters after the prefix, trimmed only for the length check: "KDK 12345"
            // gives "12345".
            const QString nr = gross.mid(3, 30).trimmed();
            if (nr.size() > kKundenSchluessel) {
                // No customer can carry it: the receipt's customer stays as it was.
                core::Meldung(QStringLiteral("Kundenkarte"),
                    core::Uebersetze(QStringLiteral("Der Kunde %1 wurde nicht gefunden.")).arg(nr));
                zeile.ISBN.clear();
                r.fokus = ArtFokus::ArtWg;
                return r;
            }
            // A card of a customer that does not exist still names the receipt's customer.
            zustand.kunde = gross.mid(3, 30);
            zeile.ISBN.clear();
            r.erkannt = ArtErkannt::Kundenkarte;
            r.fokus = ArtFokus::Menge;
            r.lKundeGeaendert = true;
            return r;
        }
        // Only positions the search table; the line keeps its entry and focus stays on the article
        // field.
        SuchTabelle(eingabe);
        r.erkannt = ArtErkannt::Suche;
        r.fokus = ArtFokus::ArtWg;
    }

    // 2. discounts of goods group and customer; 3. the article's discount rules
    GruppenUndKundenRabatt(zeile, zustand);
    // Given the typed entry, so the voucher test sees what was typed and not the article number it
    // became.
    ArtikelRabattRegeln(zeile, eingabe);

    // 5. voucher management: the screen asks for the voucher number of the sale
    if (e.gutvw && !e.gschgru.isEmpty() && GleichOhneFall(zeile.GRU, e.gschgru)) {
        // GRU equals gschgru both for a voucher entry (GruRepl) and for an article filed under the
        // voucher group.
        r.lGutscheinNr = true;
        r.fokus = ArtFokus::Vk;
    }

    // 6. quantity scales and promotions
    p_.ArtStaffel(zeile, zustand, zeile.ISBN, false, zeile.MENGE);

    // 7. customer special price
    const bool v56 = e.version == 56;
    // GibKuSondPreis gets KDNR from the customer table's current record. In variant 56, customers
    // whose number starts with "H" get no special price.
    if (p_.MitKunde(zustand)) {
        if (!(v56 && Gross(zustand.kunde).startsWith(QLatin1Char('H'))))
            p_.GibKuSondPreis(
                zeile, eingabe, FeldZahl(*p_.Tabellen().kunden, "KDNR"), zeile.ISBN, zeile.MENGE);
    }
    // 8. variant 56: the prices of the branch customer "E0"
    if (v56 && !Gross(zustand.kunde).startsWith(QLatin1Char('H'))) {
        // Also runs when there is no customer, since an empty number never starts with "H".
        // KundeSuchen moves the customer table to "E0", so KDNR below is E0's.
        const QString filiale = Gross(e.filiale);
        for (const char* code : { "MK", "FR", "HE" }) {
            if (filiale == QLatin1String(code) && p_.KundeSuchen(QStringLiteral("E0"))) {
                p_.GibKuSondPreis(
                    zeile, eingabe, FeldZahl(*p_.Tabellen().kunden, "KDNR"), zeile.ISBN, zeile.MENGE);
                // Stops after the first code that matches and finds "E0"; at most one code can
                // equal filiale.
                break;
            }
        }
    }

    // 9. article lines remember the price before manual changes
    if (!zeile.ISBN.isEmpty() && !GleichOhneFall(zeile.ISBN, zeile.GRU))
        zeile.BASVK = zeile.VK;
    return r;
}

// Precedence by order of overwriting: the group's WERT1, then the customer's RAB when above 0,
// then the kuRab row for customer and group. Example: WERT1 10, RAB 5, kuRab 8 gives 8; without a
// kuRab row, 5; with RAB 0, 10.
void ArtikelErfassung::GruppenUndKundenRabatt(KassZeile& zeile, BelegZustand& zustand)
{
    if (p_.WarengruppeSuchen(zeile.GRU)) {
        const double wert1 = FeldZahl(*p_.Tabellen().variable, "WERT1");
        if (wert1 != 0)
            zeile.RABATT = wert1;
    }
    if (!p_.MitKunde(zustand))
        return;
    xb::Table& kunden = *p_.Tabellen().kunden;
    const double rab = FeldZahl(kunden, "RAB");
    if (rab > 0)
        zeile.RABATT = rab;
    if (!p_.Einstellungen().kurabjn || zeile.GRU.trimmed().isEmpty())
        return;
    const double kdnr = FeldZahl(kunden, "KDNR");
    HilfsTabelle h(*p_.Tabellen().kuRab);
    // Without h being ok the per-group customer rate is skipped and the earlier rate stays.
    if (!h.ok())
        return;
    xb::Table& kr = *p_.Tabellen().kuRab;
    core::SetzIndex(kr, QStringLiteral("KRKNR"), QStringLiteral("Kasse"));
    // Key: the customer number's key followed by the trimmed group padded to 3 characters.
    if (kr.seek(SchluesselKdnr(kdnr) + SchluesselText(zeile.GRU.trimmed(), 3)))
        zeile.RABATT = FeldZahl(kr, "RABATT");
}

// ISBN is already the stored article number here. Example: RABATT 15, MAXRAB 10 gives 10; MAXRAB 0
// means no cap; RABJN "J" clears it.
void ArtikelErfassung::ArtikelRabattRegeln(KassZeile& zeile, const QString& eingabe)
{
    if (zeile.ISBN.isEmpty() || !p_.ArtikelSuchen(zeile.ISBN))
        return;
    xb::Table& a = *p_.Tabellen().artikel;
    const double subprov = FeldZahl(a, "SUBPROV");
    // Variant 85 weighed articles with SUBPROV above 0 take SUBPROV as the discount and skip the
    // other rules.
    if (p_.Einstellungen().version == 85 && FeldLogisch(a, "VKFGEW") && subprov > 0) {
        zeile.RABATT = subprov;
        return;
    }
    if (zeile.RABATT != 0) {
        const double maxrab = FeldZahl(a, "MAXRAB");
        if (istJ(FeldText(a, "RABJN")))
            zeile.RABATT = 0;
        else if (maxrab != 0 && maxrab < zeile.RABATT)
            zeile.RABATT = maxrab;
    }
    // The typed entry equal to the voucher group always ends with no discount.
    if (IstGutscheinGruppe(eingabe) && zeile.RABATT != 0)
        zeile.RABATT = 0;
}

void ArtikelErfassung::SuchTabelle(const QString& eingabe)
{
    xb::Table& s = *p_.Tabellen().artSuch;
    if (!Preisfindung::Offen(s))
        return;
    // searchfield "N" chooses the number index; anything else the name index.
    const bool nachNummer = Gross(p_.Einstellungen().searchfield) == QLatin1String("N");
    core::SetzIndex(
        s, nachNummer ? QStringLiteral("ARNR") : QStringLiteral("ARBEZ"), QStringLiteral("Kasse"));
    // Soft seek positions on the nearest key when there is no exact one.
    core::WeichSuchen(s, Gross(eingabe));
}

// ---------------------------------------------------------------- article step

bool ArtikelErfassung::ArtikelRepl(KassZeile& zeile, BelegZustand& zustand, ArtErgebnis& r)
{
    zeile.ISBN = zeile.ISBN.trimmed();
    if (zeile.ISBN.isEmpty())
        return false;
    const QString eingabe = zeile.ISBN;
    // Not an article number: the entry is tried as a barcode.
    if (!p_.ArtikelSuchen(eingabe)) {
        xb::Table& bc = *p_.Tabellen().artBC;
        if (!Preisfindung::Offen(bc))
            return false;
        core::SetzIndex(bc, QStringLiteral("BCODE"), QStringLiteral("Kasse"));
        struct BcZeile {
            QString arnr, pliste;
            double menge;
        };
        std::vector<BcZeile> zeilen;
        // The BCODE index keeps equal barcodes together, so the scan stops at the first different
        // one; the key is the entry padded to 30.
        for (bool ok = bc.seek(SchluesselText(eingabe, 30)); ok && !bc.eof(); bc.next()) {
            if (!GleichOhneFall(FeldText(bc, "BARCODE"), eingabe))
                break;
            zeilen.push_back({ FeldText(bc, "ARNR"), FeldText(bc, "PLISTE"), FeldZahl(bc, "MENGE") });
        }
        // No barcode row: false, and EditArtWgExit goes on with the group step.
        if (zeilen.empty())
            return false;
        // The first row whose article exists wins; its successful ArtikelSuchen leaves the article
        // table on it for ArtikelUebernehmen.
        const BcZeile* treffer = nullptr;
        for (const BcZeile& z : zeilen)
            if (p_.ArtikelSuchen(z.arnr)) {
                treffer = &z;
                break;
            }
        if (!treffer) {
            // BcNotFound returns true only when it positioned the article table on a mapped or
            // existing article.
            if (!BcNotFound(zeile, eingabe, r))
                return false;
        } else {
            zeile.ISBN = treffer->arnr;
            zeile.PP = 1;
            // A pack barcode multiplies the quantity: MENGE 2 with pack 6 gives 12 and PP 6; a
            // pack of 2.5 gives PP 2.
            if (treffer->menge > 0) {
                zeile.MENGE *= treffer->menge;
                zustand.nBCInhalt = treffer->menge;
                zeile.PP = std::trunc(treffer->menge);
                r.lMengeGeaendert = true;
            }
            if (!treffer->pliste.isEmpty())
                zustand.cBCPliste = treffer->pliste;
            r.fokus = ArtFokus::Vk;
        }
    }
    return ArtikelUebernehmen(zeile, zustand, eingabe, r);
}

// The list without customer is the barcode's list when one was set, else the default pli.
void ArtikelErfassung::PreisAusListe(KassZeile& zeile, BelegZustand& zustand)
{
    const PreisEinstellungen& e = p_.Einstellungen();
    const QString& arnr = zeile.ISBN;
    const QString ohneKunde = zustand.cBCPliste.trimmed().isEmpty() ? e.pli : zustand.cBCPliste;
    if (p_.Variante56Filiale()) {
        if (p_.MitKunde(zustand)) {
            // Variant 56 branch: the customer's list, falling back to pli when FindPrice reports
            // no price; no customer uses the list without customer.
            if (!p_.FindPrice(zeile, arnr, FeldText(*p_.Tabellen().kunden, "PLISTE")))
                p_.FindPrice(zeile, arnr, e.pli);
        } else {
            p_.FindPrice(zeile, arnr, ohneKunde);
        }
        return;
    }
    QString liste = ohneKunde;
    // Otherwise a non-empty customer list replaces it, and FindPrice runs once with its result
    // unused.
    if (p_.MitKunde(zustand)) {
        const QString kl = FeldText(*p_.Tabellen().kunden, "PLISTE");
        if (!kl.isEmpty())
            liste = kl;
    }
    p_.FindPrice(zeile, arnr, liste);
}

// Reads the article from the artikel table's current record, which the caller's last successful
// ArtikelSuchen left; always returns true.
bool ArtikelErfassung::ArtikelUebernehmen(
    KassZeile& zeile, BelegZustand& zustand, const QString& eingabe, ArtErgebnis& r)
{
    const PreisEinstellungen& e = p_.Einstellungen();
    xb::Table& a = *p_.Tabellen().artikel;
    const QString arnr = FeldText(a, "ARNR");
    const QString bez = FeldText(a, "BEZ");
    const QString gru = FeldText(a, "GRU");
    const QString me = FeldText(a, "ME");
    const QString mwkz = FeldText(a, "MWKZ");
    const QString lagerjn = FeldText(a, "LAGERJN");
    const QString rabjn = FeldText(a, "RABJN");
    const double maxrab = FeldZahl(a, "MAXRAB");
    const double pp = FeldZahl(a, "PP");

    r.erkannt = ArtErkannt::Artikel;
    const QString filiale = Gross(e.filiale);
    if (filiale == QLatin1String("KORVELLAN") || filiale == QLatin1String("QZV"))
        r.cArtikelLabel = QStringLiteral("Artikel (") + bez + QStringLiteral(")");
    // A barcode or differently written number in the field becomes the stored article number.
    zeile.ISBN = arnr;

    PreisAusListe(zeile, zustand);

    zeile.LAGBES = Gross(lagerjn);
    zeile.GRU = gru;
    zeile.ME = me;
    if (!e.gschgru.isEmpty() && GleichOhneFall(gru, e.gschgru))
        core::Meldung(QStringLiteral("Warnung"), kWarnGutscheinGruppe);
    zeile.BEZ = bez;
    zeile.ORGIBEZ = bez;
    zeile.MWST = p_.MwstKz(mwkz);
    // The article's PP applies only when no pack barcode set a PP above 1.
    if (pp > 0 && zeile.PP <= 1)
        zeile.PP = pp;

    // Customer RAB unless RABJN is "J", capped by MAXRAB; a non-zero group WERT1 then overrides
    // without a cap. Example: RAB 12, MAXRAB 10, WERT1 15 gives 15.
    if (p_.MitKunde(zustand)) {
        if (!istJ(rabjn))
            zeile.RABATT = FeldZahl(*p_.Tabellen().kunden, "RAB");
        if (maxrab > 0 && maxrab < zeile.RABATT)
            zeile.RABATT = maxrab;
    }
    if (p_.WarengruppeSuchen(gru)) {
        const double wert1 = FeldZahl(*p_.Tabellen().variable, "WERT1");
        if (wert1 != 0)
            zeile.RABATT = wert1;
    }
    if (IstGutscheinGruppe(eingabe) && zeile.RABATT != 0)
        zeile.RABATT = 0;
    return true;
}

// ---------------------------------------------------------------- goods-group and customer steps

bool ArtikelErfassung::GruRepl(KassZeile& zeile, BelegZustand& zustand, ArtErgebnis& r)
{
    // The voucher group is tested before the goods-group table.
    const PreisEinstellungen& e = p_.Einstellungen();
    xb::Table& v = *p_.Tabellen().variable;
    const QString eingabe = zeile.ISBN.trimmed();
    QString mwst;
    bool genommen = false;
    if (IstGutscheinGruppe(eingabe)) {
        zeile.ISBN = e.gschgru;
        // Without a group record the line is named "Gutschein" with tax code "0".
        if (p_.WarengruppeSuchen(e.gschgru)) {
            const QString bez = FeldText(v, "BEZEICH");
            const QString wert4 = FeldText(v, "WERT4");
            zeile.BEZ = bez;
            zeile.ORGIBEZ = bez;
            mwst = p_.MwstKz(wert4);
        } else {
            zeile.BEZ = QStringLiteral("Gutschein");
            zeile.ORGIBEZ = zeile.BEZ;
            mwst = QStringLiteral("0");
        }
        zeile.LAGBES = QStringLiteral("L");
        zeile.WKZ = e.wkz1;
        zeile.GRU = e.gschgru;
        // BASVK 0 marks a group line, as NeueArtikelEingabe relies on.
        zeile.BASVK = 0;
        if (p_.MitKunde(zustand))
            zeile.RABATT = FeldZahl(*p_.Tabellen().kunden, "RAB");
        r.erkannt = ArtErkannt::Gutschein;
        r.lUpDownEins = true;
        genommen = true;
    } else if (p_.WarengruppeSuchen(eingabe)) {
        const QString kzc = FeldText(v, "KZC");
        const QString bez = FeldText(v, "BEZEICH");
        const QString wert4 = FeldText(v, "WERT4");
        mwst = p_.MwstKz(wert4);
        // Both ISBN and GRU become the group's KZC, which later tells group lines by GRU equal to
        // ISBN.
        zeile.ISBN = kzc;
        zeile.GRU = kzc;
        zeile.BEZ = bez;
        zeile.ORGIBEZ = bez;
        zeile.LAGBES = QStringLiteral("L");
        zeile.BASVK = 0;
        r.erkannt = ArtErkannt::Warengruppe;
        r.lUpDownEins = true;
        genommen = true;
    }
    // Written in every case: when nothing matched the tax code becomes empty.
    zeile.MWST = mwst;
    return genommen;
}

bool ArtikelErfassung::KundenRepl(KassZeile& zeile, BelegZustand& zustand, ArtErgebnis& r)
{
    QString nr = zeile.ISBN.trimmed();
    if (nr.isEmpty())
        return false;
    // The prefix is removed after trimming, so "KDK 5" is looked up as " 5".
    if (Gross(nr.left(3)) == QLatin1String("KDK"))
        nr = nr.mid(3);
    // An entry that names no customer leaves the receipt's customer as it was.
    if (!p_.KundeSuchen(nr))
        return false;
    // Set only when the number differs from the receipt's current customer.
    r.lKundeGeaendert = zustand.kunde != nr;
    zustand.kunde = nr;
    zeile.ISBN.clear();
    r.erkannt = ArtErkannt::Kunde;
    r.fokus = ArtFokus::Menge;
    return true;
}

// ---------------------------------------------------------------- unknown barcode

bool ArtikelErfassung::BcNotFound(KassZeile& zeile, const QString& eingabe, ArtErgebnis& r)
{
    const PreisTabellen& t = p_.Tabellen();
    // Set first, so EditArtWgExit skips the group and customer steps whatever the outcome.
    r.erkannt = ArtErkannt::Barcode;
    if (p_.Einstellungen().version == 72) {
        core::Meldung(QStringLiteral("Product Search"),
            QStringLiteral("This Article could not be found in the system. Please search manually."));
        zeile.ISBN.clear();
        return false;
    }
    try {
        if (core::FrageJaNein(QStringLiteral("Artikelsuche"), kBcZuordnen) == core::IDYES) {
            // No chooser, or an empty choice, falls through to the end: nothing is taken.
            const QString gewaehlt = d_.artikelAuswahl ? d_.artikelAuswahl().trimmed() : QString();
            if (!gewaehlt.isEmpty() && p_.ArtikelSuchen(gewaehlt) && Preisfindung::Offen(*t.artBC)) {
                const QString arnr = FeldText(*t.artikel, "ARNR");
                xb::EditGuard bc(*t.artBC, xb::EditGuard::Mode::Append);
                t.artBC->setString(QStringLiteral("ARNR"), arnr);
                t.artBC->setString(QStringLiteral("BARCODE"), eingabe);
                bc.fertig();
                // Looked up again so the artikel table stands on the article when
                // ArtikelUebernehmen reads it.
                p_.ArtikelSuchen(arnr);
                zeile.ISBN = arnr;
                r.fokus = ArtFokus::Menge;
                return true;
            }
        } else if (core::FrageJaNein(QStringLiteral("Artikelsuche"), kBcErfassen) == core::IDYES
            && Preisfindung::Offen(*t.artikel) && Preisfindung::Offen(*t.artPreis)
            && Preisfindung::Offen(*t.artBC) && Preisfindung::Offen(*t.vardat)) {
            xb::Table& a = *t.artikel;
            // Under the barcode table's append lock another till cannot create the article for
            // this barcode between the look below and the barcode row appended here. The new
            // article's record stays locked by the new-article form until it is completed.
            core::AnhaengSperre sperre;
            sperre.Nehmen(*t.artBC);
            // Re-read under the lock so records other tills appended are seen.
            a.refresh();
            const QString vorhanden = ArtikelZumBarcode(eingabe);
            if (!vorhanden.isEmpty()) {
                // Released before anything waits on the cashier or probes a record lock.
                sperre.Freigeben();
                if (ArtikelInErfassung()) {
                    core::Meldung(QStringLiteral("Artikelsuche"), kBcInErfassung);
                    zeile.ISBN.clear();
                    return false;
                }
                core::Meldung(QStringLiteral("Artikelsuche"), kBcInzwischen.arg(vorhanden));
                p_.ArtikelSuchen(vorhanden);
                zeile.ISBN = vorhanden;
                r.fokus = ArtFokus::Menge;
                return true;
            }
            // The next number is taken from vardat; a pending edit on the article table is
            // cancelled before the append.
            const QString arnr = core::GibNaechsteSortNr(a, *t.vardat);
            if (a.state() != xb::Table::State::Browse)
                a.cancel();
            {
                xb::EditGuard neu(a, xb::EditGuard::Mode::Append);
                a.setString(QStringLiteral("ARNR"), arnr);
                a.setString(QStringLiteral("ME"), p_.Einstellungen().mekz);
                a.setString(QStringLiteral("MWKZ"), p_.Einstellungen().mwkz);
                neu.fertig();
            }
            {
                xb::EditGuard nummer(a, xb::EditGuard::Mode::Edit);
                // The second edit stores the record number that the append got as ARTNR.
                a.setNumber(QStringLiteral("ARTNR"), a.recNo());
                nummer.fertig();
            }
            {
                xb::EditGuard preis(*t.artPreis, xb::EditGuard::Mode::Append);
                t.artPreis->setString(QStringLiteral("ARNR"), arnr);
                preis.fertig();
            }
            {
                xb::EditGuard bc(*t.artBC, xb::EditGuard::Mode::Append);
                t.artBC->setString(QStringLiteral("ARNR"), arnr);
                t.artBC->setString(QStringLiteral("BARCODE"), eingabe);
                bc.fertig();
            }
            // Reported to the caller even though the line itself takes nothing.
            r.cNeuerArtikel = arnr;
            // The form locks the new records before another till may look at the barcode.
            if (d_.neuerArtikel)
                d_.neuerArtikel(arnr);
        }
    } catch (const xb::XBaseError& e) {
        // The new-article form may hold the new records in edit when it fails.
        for (xb::Table* tab : { t.artikel, t.artPreis, t.artBC })
            if (tab->active() && tab->state() != xb::Table::State::Browse)
                tab->cancel();
        // vardat is not among the cancelled tables; its edit state is left as it is.
        core::Meldung(QStringLiteral("Artikelsuche"), e.message());
    }
    // Nothing taken (a new article is completed in its own form): the line stays in edit
    // with the article field empty and focused.
    zeile.ISBN.clear();
    // Reached by every path that did not return earlier.
    r.fokus = ArtFokus::ArtWg;
    return false;
}

// Article numbers are collected before any ArtikelSuchen, so the barcode scan finishes first.
// Returns the first existing article's stored number, or an empty text.
QString ArtikelErfassung::ArtikelZumBarcode(const QString& eingabe)
{
    const PreisTabellen& t = p_.Tabellen();
    xb::Table& bc = *t.artBC;
    core::SetzIndex(bc, QStringLiteral("BCODE"), QStringLiteral("Kasse"));
    QStringList arnrs;
    for (bool ok = bc.seek(SchluesselText(eingabe, 30)); ok && !bc.eof(); bc.next()) {
        if (!GleichOhneFall(FeldText(bc, "BARCODE"), eingabe))
            break;
        arnrs << FeldText(bc, "ARNR");
    }
    for (const QString& arnr : arnrs)
        if (p_.ArtikelSuchen(arnr))
            return FeldText(*t.artikel, "ARNR");
    return QString();
}

// Probes the current article record's lock by trying to edit it. Errors other than RecordLocked
// propagate, into BcNotFound's catch when called from there.
bool ArtikelErfassung::ArtikelInErfassung()
{
    xb::Table& a = *p_.Tabellen().artikel;
    try {
        a.edit();
    } catch (const xb::XBaseError& e) {
        if (e.kind() == xb::ErrorKind::RecordLocked)
            return true;
        throw;
    }
    // The edit succeeded, so it is cancelled at once to leave the record as it was.
    a.cancel();
    return false;
}

// ---------------------------------------------------------------- after POS OK, fields

bool ArtikelErfassung::CheckIstBest(const KassZeile& zeile)
{
    // Only with stock tracking on and minbestok off, and only for article lines.
    const PreisEinstellungen& e = p_.Einstellungen();
    if (!e.bestand || e.minbestok)
        return false;
    if (zeile.ISBN.trimmed().isEmpty() || GleichOhneFall(zeile.ISBN, zeile.GRU)
        || !p_.ArtikelSuchen(zeile.ISBN))
        return false;
    // Example: IST 3, MENGE 5 gives -2: message and true; IST 5, MENGE 5 gives 0: false.
    if (FeldZahl(*p_.Tabellen().artikel, "IST") - zeile.MENGE >= 0)
        return false;
    core::Meldung(QStringLiteral("Daten verbuchen"),
        QStringLiteral("Es gibt für diesen Artikel keinen Datenbestand mehr!"));
    return true;
}

bool ArtikelErfassung::PreisFeldBetreten(KassZeile& zeile)
{
    // Only group lines, where GRU equals ISBN, and only when the group exists.
    if (zeile.GRU.trimmed().isEmpty() || !GleichOhneFall(zeile.GRU, zeile.ISBN)
        || !p_.WarengruppeSuchen(zeile.GRU))
        return false;
    const QString bez = FeldText(*p_.Tabellen().variable, "BEZEICH");
    // True only when the group's name differs from ORGIBEZ; then both names are replaced.
    if (zeile.ORGIBEZ.trimmed() == bez)
        return false;
    zeile.BEZ = bez;
    zeile.ORGIBEZ = bez;
    return true;
}

// Returns true only for the variant 85 weighed-article rule. Otherwise the MAXRAB cap comes before
// RABJN, which ends at 0 either way, and false is returned.
bool ArtikelErfassung::RabattFeldEnter(KassZeile& zeile)
{
    if (!p_.ArtikelSuchen(zeile.ISBN))
        return false;
    xb::Table& a = *p_.Tabellen().artikel;
    const double subprov = FeldZahl(a, "SUBPROV");
    if (p_.Einstellungen().version == 85 && FeldLogisch(a, "VKFGEW") && subprov > 0) {
        zeile.RABATT = subprov;
        return true;
    }
    const double maxrab = FeldZahl(a, "MAXRAB");
    if (maxrab > 0 && zeile.RABATT > maxrab)
        zeile.RABATT = maxrab;
    if (istJ(FeldText(a, "RABJN")))
        zeile.RABATT = 0;
    return false;
}

} // namespace till
