// Article entry: what the cashier types or scans into the article field becomes a priced
// receipt line. Recognises article numbers, barcodes (with their pack quantity and price
// list), the voucher goods group, goods groups, customer numbers and customer cards; runs
// the discount rules of groups, customers and articles, the quantity scales, promotions and
// customer special prices; asks about unknown barcodes; warns about stock below 0.
//
// The entry works on a KassZeile and the BelegZustand of the screen, never on a window: the
// caller reads the line from kasse.dbf, calls a step and writes the line back
// (KassZeile::Schreiben), then does what the ArtErgebnis asks of the screen (focus, the
// quantity up-down, the caption above the article field, the customer box).
//
// User-interface thread only. Boxes go through the message service (core::Meldung,
// core::FrageJaNein).
#pragma once

#include "till/regeln/kas_preis.h"

#include <QString>
#include <functional>

namespace till {

// What the article field's entry turned out to be.
enum class ArtErkannt {
    Nichts, // empty entry, or nothing found and nothing looked up
    Artikel, // an article by number or barcode
    Gutschein, // the voucher goods group
    Warengruppe, // a goods group
    Kunde, // a customer number (or card of an existing customer): the line is empty again
    Kundenkarte, // "KDK" + a number that names no customer: it became the receipt's customer
    Suche, // unknown: the article search table was positioned on it
    Barcode, // an unknown barcode; the dialog ran (see ArtErgebnis)
};

// Which entry field should have the focus after a step.
enum class ArtFokus { Bleibt, Menge, ArtWg, Vk };

struct ArtErgebnis {
    ArtErkannt erkannt = ArtErkannt::Nichts;
    ArtFokus fokus = ArtFokus::Bleibt;
    bool lMengeGeaendert = false; // MENGE changed by a pack barcode: show it in the quantity field
    bool lUpDownEins = false; // set the quantity up-down to 1
    bool lKundeGeaendert = false; // BelegZustand::kunde changed: show the customer (AktiverKunde)
    bool lGutscheinNr = false; // voucher management: ask for the voucher number, focus the price
    QString cArtikelLabel; // not empty: the caption above the article field
    QString cNeuerArtikel; // the number of an article just created for an unknown barcode
};

// Windows the entry opens, given by the till screen. Each may be empty: then the lookup
// counts as cancelled, and no form opens.
struct ArtDialoge {
    // The article lookup (modal); returns the chosen article number, empty when cancelled.
    std::function<QString()> artikelAuswahl;
    // Opens the new-article form non-modally on the records just appended for arnr (ARTIKEL,
    // ARTPREIS and ARTBC stand on them); the form deletes them when it is aborted.
    std::function<void(const QString& arnr)> neuerArtikel;
};

// The cashier gave the line's article field another entry. When it differs from the line's
// ISBN, the line's article changes: every field the former article or goods group set is
// cleared, so that the steps for the new entry set them anew (BEZ, ORGIBEZ, GRU, ME, MWST,
// LAGBES, WKZ, PP, BASVK, GUTNR, RABATT), and so is a price that came from the former
// article's price list (VK equal to BASVK); the quantity stays, and so does a price the
// cashier typed. ISBN := the entry. True when the article changed.
bool NeueArtikelEingabe(KassZeile& zeile, const QString& eingabe);

class ArtikelErfassung {
public:
    // The pricing (and with it tables, settings and clock) must outlive this object.
    ArtikelErfassung(Preisfindung& preis, ArtDialoge dialoge = {});

    Preisfindung& Preis() { return p_; }

    // Leaving the article field (also run by POS OK, Enter in the discount field, the article
    // and goods-group buttons and after a voucher button): recognise the entry and price the
    // line. Runs the article, goods-group and customer steps (only the goods-group step in
    // goods-group-only mode), then the discounts of group and customer, the article's
    // discount rules, the quantity scales and promotions, the customer special prices and
    // BASVK := VK for article lines. A customer card ("KDK"...) of an unknown customer ends
    // the step after setting the customer.
    ArtErgebnis EditArtWgExit(KassZeile& zeile, BelegZustand& zustand);

    // The steps on their own (each as EditArtWgExit runs it). eingabe is the entry as typed.
    bool ArtikelRepl(KassZeile& zeile, BelegZustand& zustand, ArtErgebnis& ergebnis);
    bool GruRepl(KassZeile& zeile, BelegZustand& zustand, ArtErgebnis& ergebnis);
    // A customer number or card; a failed step keeps the receipt's customer as it was.
    bool KundenRepl(KassZeile& zeile, BelegZustand& zustand, ArtErgebnis& ergebnis);

    // Unknown barcode eingabe: in variant 72 a message; otherwise the question whether to
    // assign the barcode to an existing article (lookup, new ARTBC row, the line takes the
    // article) or to create a new article (ARTIKEL, ARTPREIS and ARTBC rows, the new-article
    // form). True when the line took an article; otherwise ISBN is cleared.
    bool BcNotFound(KassZeile& zeile, const QString& eingabe, ArtErgebnis& ergebnis);

    // Stock warning after POS OK: with stock keeping and without minbestok, an article line
    // whose article's IST minus MENGE is below 0 shows "Es gibt für diesen Artikel keinen
    // Datenbestand mehr!". True when the warning was shown; the sale goes on.
    bool CheckIstBest(const KassZeile& zeile);

    // Entering the price field of a goods-group line (GRU equal to ISBN) whose group exists
    // with another text than ORGIBEZ: BEZ and ORGIBEZ take the group's text. True when changed.
    bool PreisFeldBetreten(KassZeile& zeile);

    // Enter in the discount field: the article's rules once more. Variant 85 with VKFGEW set
    // and SUBPROV above 0: RABATT := SUBPROV and the result is true (post the line at once,
    // nothing else). Otherwise a discount above MAXRAB (when above 0) is cut to it and
    // RABJN "J" gives 0; false.
    bool RabattFeldEnter(KassZeile& zeile);

private:
    Preisfindung& p_;
    ArtDialoge d_;

    void PreisAusListe(KassZeile& zeile, BelegZustand& zustand);
    void GruppenUndKundenRabatt(KassZeile& zeile, BelegZustand& zustand);
    void ArtikelRabattRegeln(KassZeile& zeile, const QString& eingabe);
    // The first article a barcode row of eingabe leads to (the article table stands on it);
    // empty when none.
    QString ArtikelZumBarcode(const QString& eingabe);
    // The current article is held by another user (the new-article form of another till).
    bool ArtikelInErfassung();
    bool IstGutscheinGruppe(const QString& eingabe) const;
    void SuchTabelle(const QString& eingabe);
    bool ArtikelUebernehmen(
        KassZeile& zeile, BelegZustand& zustand, const QString& eingabe, ArtErgebnis& ergebnis);
};

} // namespace till
