// Concatenations build each text in one allocation.
#define QT_USE_QSTRINGBUILDER
#include "closing/berichte/kb_journalbericht.h"

#include "closing/berichte/kb_bericht_ausgabe.h"
#include "closing/berichte/kb_bericht_rahmen.h"
#include "core/kb_dm.h"
#include "core/kb_geld.h"
#include "core/kb_hau.h"
#include "core/kb_kvardat.h"
#include "core/lib2.h"
#include "system/clock.h"
#include "till/druck/kas_druck_format.h"
#include "till/regeln/kas_bestand.h"
#include "till/regeln/kas_gutschein.h"
#include "till/regeln/kas_kunde.h"
#include "till/regeln/kas_mwst_summen.h"
#include "till/regeln/kas_preis.h"
#include "xbase/cursor_guard.h"
#include "xbase/error.h"
#include "xbase/table.h"

#include <QApplication>
#include <QProgressBar>
#include <algorithm>
#include <numeric>

namespace closing {

using namespace till::drucktext;

namespace {

QString S(const char* text)
{
    return core::Uebersetze(QString::fromUtf8(text));
}

QString Nr(std::int64_t n)
{
    return QString::number(n);
}

// The column width p is ignored: the amount is written whole as ZahlCent gives it, and the caller
// aligns it (LinksGanz, RechtsGanz, MitteGanz).
QString Betrag(Cent c, int p)
{
    (void)p;
    return ZahlCent(c);
}

// RechtsGanz(Betrag(c), n) written into the line z, without a string of its own (the lines of
// every receipt of a period are built so).
void BetragAn(QString& z, Cent c, int n)
{
    // ab marks where the appended figure starts, so RechtsAb aligns only that part in n columns
    // and leaves the text before it as it stands.
    const qsizetype ab = z.size();
    ZahlCentAn(z, c);
    RechtsAb(z, ab, n);
}

// Left alignment that never cuts: a longer text (a figure) is kept whole.
QString LinksGanz(const QString& t, int n)
{
    // The width is judged on the trimmed text. For example, with n = 14 a 16-character amount
    // comes back trimmed and whole instead of cut by Links.
    return t.trimmed().size() > n ? t.trimmed() : Links(t, n);
}

// Centring that never cuts: a longer text is kept whole (the line then gives way).
QString MitteGanz(const QString& t, int n)
{
    return t.trimmed().size() > n ? t.trimmed() : Mitte(t, n);
}

// Lines of goods group "*S*" or "*M*" are printed as part of the line before them (see Position),
// but their amount still counts in the receipt's sum.
bool IstWertZeile(const TagZeile& z)
{
    return z.gru == QLatin1String("*S*") || z.gru == QLatin1String("*M*");
}

class Journal {
public:
    // Sorts indices into d.zeilen and d.geld rather than the records, so Pos() and Geld() read the
    // data in receipt-number order without copying it.
    Journal(const JournalDaten& d, const JournalEinstellungen& e, JournalAusgabe& aus)
        : d_(d)
        , e_(e)
        , aus_(aus)
        , w_(e.breite)
    {
        // In receipt-number order, the table order kept within a number (a journal mostly
        // stands in that order already).
        const auto ordnen = [](std::vector<std::size_t>& reihe, const auto& saetze) {
            // The index starts as the identity; the is_sorted check skips the sort when the table
            // is already in number order, and stable_sort keeps the table order among equal
            // numbers.
            reihe.resize(saetze.size());
            std::iota(reihe.begin(), reihe.end(), std::size_t(0));
            const auto vor
                = [&](std::size_t a, std::size_t b) { return saetze[a].belegNr < saetze[b].belegNr; };
            if (!std::is_sorted(reihe.begin(), reihe.end(), vor))
                std::stable_sort(reihe.begin(), reihe.end(), vor);
        };
        ordnen(pos_, d.zeilen);
        ordnen(geld_, d.geld);
    }

    // Prints the title block, then merges the goods receipts and the money-only receipts by
    // receipt number in three phases that must run in this order. Each receipt or group is
    // followed by two empty lines.
    void Drucken(const QDateTime& jetzt)
    {
        Leer();
        Z(Mitte(QStringLiteral("Journal"), w_ - 2));
        Leer();
        Z(QStringLiteral("Datum: ") + jetzt.date().toString(QStringLiteral("dd.MM.yyyy"))
            + QStringLiteral("     Uhrzeit: ") + jetzt.time().toString(QStringLiteral("HH:mm:ss")));
        Leer(2);

        const std::size_t P = pos_.size(), G = geld_.size();
        std::size_t gi = 0;
        // L is the number of the last receipt or money group printed; 0 means none yet, which
        // turns off the gap search in Phase B.
        std::int64_t L = 0;
        // Phase A: the money-only receipts before the first goods receipt.
        if (P > 0)
            while (gi < G && Geld(gi).belegNr < Pos(0).belegNr) {
                L = Geld(gi).belegNr;
                // vorBelegen is true here, so a "Differenz" record before the first goods receipt
                // prints no comparison.
                gi = GeldGruppe(gi, true);
                Leer(2);
            }
        // Phase B: the goods receipts, with the money-only receipts in the gaps between them.
        std::size_t pi = 0;
        while (pi < P) {
            const std::int64_t nr = Pos(pi).belegNr;
            // Only a gap after L can hold a money-only receipt. Example: L = 5 and the next goods
            // receipt is 9; GeldAb(6) finds group 7, which is printed, and L becomes 7. The loop
            // then runs again for the same receipt, and GeldAb(8) finds nothing below 9, so
            // receipt 9 prints.
            if (L > 0 && nr > L + 1) {
                const std::size_t k = GeldAb(L + 1);
                if (k < G && Geld(k).belegNr < nr) {
                    L = Geld(k).belegNr;
                    // gi follows the last group printed, so Phase C starts after it.
                    gi = GeldGruppe(k, false);
                    Leer(2);
                    continue;
                }
            }
            L = nr;
            // [pi, ende) is the run of lines that share one receipt number; the sort in the
            // constructor makes that run contiguous.
            std::size_t ende = pi;
            while (ende < P && Pos(ende).belegNr == nr)
                ++ende;
            // Beleg can move gi past the receipt's own money records, which its foot prints as
            // tenders.
            Beleg(pi, ende, gi);
            Leer(2);
            pi = ende;
        }
        // Phase C: the money records after the position the receipt feet left.
        while (gi < G) {
            // With no goods lines at all, Phase A is skipped and every money group prints here,
            // differences included.
            gi = GeldGruppe(gi, false);
            Leer(2);
        }
    }

private:
    // Held by reference: a Journal must not outlive the data, settings and output it is built on.
    const JournalDaten& d_;
    const JournalEinstellungen& e_;
    JournalAusgabe& aus_;
    const int w_;
    std::vector<std::size_t> pos_, geld_;
    std::vector<Cent>
        barDanach_; // per record of d_.geld: the cash records after it (built when first needed)
    // Counts the goods lines handled so far; it is reported as progress against pos_.size().
    int zeilenGedruckt_ = 0;
    QDate datum_;
    // datum_ and datumText_ cache the date's text for DatumZeit, so consecutive receipts of one
    // day format the date once.
    QString datumText_;

    const TagZeile& Pos(std::size_t i) const { return d_.zeilen[pos_[i]]; }
    const TagGeld& Geld(std::size_t i) const { return d_.geld[geld_[i]]; }

    // The first money record whose number is nr or higher (a soft seek on the tag "beleg").
    std::size_t GeldAb(std::int64_t nr) const
    {
        // Binary search over geld_, which is valid only because the constructor sorted it by
        // belegNr; it returns geld_.size() when no record has the number nr or a higher one.
        return std::size_t(std::lower_bound(geld_.begin(), geld_.end(), nr,
                               [&](std::size_t i, std::int64_t n) { return d_.geld[i].belegNr < n; })
            - geld_.begin());
    }

    // A line fitted into the width without losing a digit (kept on the left).
    void Z(const QString& zeile)
    {
        if (zeile.size() <= w_) { // what Passend gives a line that fits, without the list
            aus_.Zeile(zeile);
            return;
        }
        for (const QString& z : Passend(zeile, w_, false))
            aus_.Zeile(z);
    }
    // A line right-aligned in n columns, giving way as Passend does.
    void R(const QString& zeile, int n)
    {
        // A width of zero or below always goes through Passend.
        if (n > 0 && zeile.size() <= n) {
            aus_.Zeile(Rechts(zeile, n));
            return;
        }
        for (const QString& z : Passend(zeile, n, true))
            aus_.Zeile(z);
    }
    void Leer(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            aus_.Zeile(QString());
    }
    void Rueck(int n)
    {
        // Reverse feeds are sent only in C mode (DRUCKONCL "C"); otherwise the call does nothing.
        if (!e_.cModus)
            return;
        for (int i = 0; i < n; ++i)
            aus_.Rueckvorschub();
    }

    // For example, kassnr "3" and receipt 17 give "3 Bon 17".
    QString Kennung(std::int64_t nr) const { return e_.kassnr + QStringLiteral(" Bon ") + Nr(nr); }
    // "Datum <dd.MM.yyyy>  Zeit <zeit>"; the date's text is kept for the receipts of one day.
    QString DatumZeit(const QDate& dat, const QString& zeit)
    {
        // The isNull test makes the first call build the text even when dat equals the cached
        // default QDate.
        if (dat != datum_ || datumText_.isNull()) {
            datum_ = dat;
            datumText_ = QStringLiteral("Datum ") + dat.toString(QStringLiteral("dd.MM.yyyy"))
                + QStringLiteral("  Zeit ");
        }
        return datumText_ + zeit;
    }
    QString Name(const QString& kennz) const { return till::GibZahlArtTexte(kennz, e_.texte).trimmed(); }

    // A redeemed voucher has a positive quantity, a negative price and is a voucher line by
    // IstGutscheinZeile with the till's voucher group. Beleg neither prints it nor adds it to the
    // sum.
    bool EingeloesterGutschein(const TagZeile& z) const
    {
        return z.menge > 0 && z.vk < 0 && till::IstGutscheinZeile(z.gru, z.isbn, z.bez, z.mwst, e_.gschgru);
    }

    // ---- goods receipts

    void Beleg(std::size_t von, std::size_t bis, std::size_t& gi)
    {
        const TagZeile& erste = Pos(von);
        BelegKopf(erste);
        Cent summe = 0;
        for (std::size_t j = von; j < bis; ++j) {
            aus_.Fortschritt(++zeilenGedruckt_, int(pos_.size()));
            const TagZeile& z = Pos(j);
            if (EingeloesterGutschein(z))
                continue;
            Position(j, bis);
            // The sum is built from betrag, while Position prints zeilenBetrag; value lines add
            // here even though they print nothing of their own.
            summe += z.betrag;
        }
        BelegFuss(von, bis, summe, gi);
    }

    void BelegKopf(const TagZeile& z)
    {
        const int b = e_.rueckvorschub;
        // A reversal notice is printed when the receipt names a reversed receipt whose number is
        // not greater than its own.
        if (z.sBelegNr != 0 && z.sBelegNr <= z.belegNr) {
            Rueck(b);
            Z(Mitte(QStringLiteral("Bon-Storno von Belegnr. ") + Nr(z.sBelegNr), w_));
            Leer(b + 1);
        }
        Rueck(b);
        // The document type picks the title, with its delivery-note, invoice or walk-in invoice
        // number right-aligned in 10 columns; any other type prints no title.
        if (z.art == QLatin1String("Liefersch"))
            Z(QStringLiteral("LIEFERSCHEIN") + RechtsGanz(Nr(z.lifnr), 10));
        else if (z.art == QLatin1String("Rechnung"))
            Z(QStringLiteral("RECHNUNG") + RechtsGanz(Nr(z.rechnr), 10));
        else if (z.art == QLatin1String("LKRechnung"))
            Z(QStringLiteral("RECHNUNG") + RechtsGanz(Nr(z.erechnr), 10));
        else if (z.art == QLatin1String("Rechbez") || z.art == QLatin1String("Liefbez")) {
            Z(QStringLiteral("B A R - Q U I T T U N G"));
            Leer();
        }
        Leer();
        Z(Mitte(Kennung(z.belegNr), w_));
        Leer(2);
        Kunde(z);
    }

    void Kunde(const TagZeile& z)
    {
        const QString& art = z.art;
        // A walk-in invoice prints dotted lines in place of an address.
        if (art == QLatin1String("LKRechnung")) {
            // A walk-in invoice: the address is written by hand.
            Z(QStringLiteral("  ") + Links(Reihe(31, QLatin1Char('.')), w_));
            Z(QStringLiteral("  ") + Links(Reihe(31, QLatin1Char('.')), w_));
            Z(QStringLiteral("  ")
                + Links(Reihe(9, QLatin1Char('.')) + QLatin1Char(' ') + Reihe(20, QLatin1Char('.')), w_));
            Leer(2);
            return;
        }
        // Only invoices, delivery notes and their payments print a customer block.
        if (art != QLatin1String("Liefersch") && art != QLatin1String("Rechnung")
            && art != QLatin1String("Rechbez") && art != QLatin1String("Liefbez"))
            return;
        // The key is upper-cased, like the keys LiesKunden stores.
        const auto it = d_.kunden.constFind(z.kdnr.toUpper());
        // A customer that is not found prints its number and no address.
        const JournalKunde k
            = it != d_.kunden.constEnd() ? it.value() : JournalKunde { z.kdnr, {}, {}, {}, {} };
        Z(QStringLiteral("  Kunde: ") + Links(k.sortnr, 15) + Reihe(w_ - 13, QLatin1Char(' ')));
        Leer();
        Z(QStringLiteral("  ") + Links(Links(k.name1, 31), w_));
        Z(QStringLiteral("  ") + Links(Links(k.str, 31), w_));
        Z(QStringLiteral("  ") + Links(Links(QString(k.plz + QLatin1Char(' ') + k.ort).trimmed(), 31), w_));
        Leer(2);
    }

    void Position(std::size_t j, std::size_t bis)
    {
        const TagZeile& z = Pos(j);
        // The payment of an invoice or delivery note prints one line with the document number and
        // amount, and no position.
        if (z.art == QLatin1String("Rechbez") || z.art == QLatin1String("Liefbez")) {
            Leer();
            const bool rech = z.art == QLatin1String("Rechbez");
            Z((rech ? QStringLiteral("  Rechng. ") + Nr(z.rechnr)
                    : QStringLiteral("  Lschein.") + Nr(z.lifnr))
                + QStringLiteral(" Betrag: ") + Betrag(z.zeilenBetrag, 6));
            return;
        }
        // A surcharge or value-reduction line stands within the line before it.
        if (IstWertZeile(z))
            return;
        double vk = z.vk;
        Cent betrag = z.zeilenBetrag;
        // Only the line directly after can be merged. For example, vk 10.00 with a following value
        // line of vk 2.00 prints as one position at 12.00, and both lines' amounts are added
        // together.
        if (j + 1 < bis && IstWertZeile(Pos(j + 1))) {
            vk += Pos(j + 1).vk;
            betrag += Pos(j + 1).zeilenBetrag;
        }
        till::PosiDaten p;
        p.nMenge = z.menge;
        p.nVk = core::RundeBetrag(vk);
        p.cBez = z.bez;
        p.cGru = z.gru;
        p.cMwst = z.mwst;
        // The position's price is passed in currency units, from whole cents.
        p.nPPreis = double(betrag) / 100.0;
        p.nRabSatz = z.krab;
        p.cLagBes = z.lagbes;
        p.cIsbn = z.isbn;
        p.cRabart = z.rabart;
        p.pp = z.preiseinheit;
        p.gutNr = double(z.gutnr);
        aus_.Position(p);
    }

    void BelegFuss(std::size_t von, std::size_t bis, Cent summe, std::size_t& gi)
    {
        // The last line of the receipt supplies its discount rate, number, date, time and type.
        const TagZeile& z = Pos(bis - 1);
        R(Reihe(13), w_ - 2);
        // A receipt-wide discount rate above zero prints a line with the till's GRABTEXT, or a
        // default caption when that text is blank.
        if (z.grab > 0) {
            Leer();
            const QString text = e_.grabtext.trimmed().isEmpty()
                ? QStringLiteral("Rabatt auf alle Positionen")
                : e_.grabtext.trimmed();
            R(QStringLiteral("-") + Zahl(z.grab, 3, 2) + QStringLiteral("% ") + text, w_ - 2);
        }
        Leer();
        QString zeile;
        zeile.reserve(w_ + 8);
        // "Summe" is padded to 11 columns, followed by the currency and the amount right-aligned
        // in 10 columns; the whole line is then right-aligned in w_ - 2.
        zeile += Links(QStringLiteral("Summe"), 11) + e_.wkz1 + QStringLiteral("  ");
        BetragAn(zeile, summe, 10);
        R(zeile, w_ - 2);
        // Tender lines print, and gi moves past the receipt's money records, only when the sum is
        // not zero.
        if (summe != 0) {
            const std::size_t ab = GeldAb(z.belegNr);
            std::size_t k = ab;
            // With alle, all four tender codes are looked up; without it, only "Bar" and
            // "Gutschein" are. A code with no configured text prints as the code itself, so change
            // given in "Karte" prints "Karte".
            const auto text = [&](const QString& kennz, bool alle) {
                const struct {
                    const char* art;
                    const QString& text;
                } t[] = { { "Bar", e_.texte.bar }, { "Gutschein", e_.texte.gutschein },
                    { "Scheck", e_.texte.scheck }, { "Karte", e_.texte.karte } };
                for (int i = 0; i < (alle ? 4 : 2); ++i)
                    if (kennz == QLatin1String(t[i].art) && !t[i].text.trimmed().isEmpty())
                        return t[i].text.trimmed();
                return kennz;
            };
            // This pass prints the "Einnahme" lines and also finds k, the end of this receipt's
            // money records.
            for (; k < geld_.size() && Geld(k).belegNr == z.belegNr; ++k) {
                const TagGeld& g = Geld(k);
                if (g.art == QLatin1String("Einnahme")) {
                    zeile = Links(Links(text(g.kennz, true), 10) + QLatin1Char(' ') + g.wkz, 14)
                        + QLatin1Char(' ');
                    BetragAn(zeile, g.betrag, 10);
                    R(zeile, w_ - 2);
                }
            }
            // A second pass over the same records prints every "Rueckgeld" after all takings; the
            // stored amount is negated for print.
            for (std::size_t r = ab; r < k; ++r) {
                const TagGeld& g = Geld(r);
                if (g.art == QLatin1String("Rueckgeld")) {
                    zeile = Rechts(text(g.kennz, false), 11) + QStringLiteral(" Zurück ") + e_.wkz1
                        + QStringLiteral("  ");
                    BetragAn(zeile, -g.betrag, 10);
                    R(zeile, w_ - 2);
                }
            }
            gi = k;
        }
        Leer();
        Mwst(von, bis);
        Leer();
        Z(Mitte(DatumZeit(z.dat, z.zeit), w_));
        if (z.art == QLatin1String("Liefersch")) {
            Leer();
            Z(Links(QStringLiteral("Ware erhalten:"), w_));
            Z(Reihe(15, QLatin1Char(' ')) + Links(Reihe(22, QLatin1Char('_')), w_));
            Leer();
        }
        if (z.art == QLatin1String("Rechnung")) {
            Z(Reihe(w_));
            Z(Mitte(e_.bankname, w_));
            Z(Mitte(
                QStringLiteral("BLZ: ") + e_.blz + QStringLiteral("   ") + QStringLiteral("Konto: ") + e_.kto,
                w_));
        }
        Z(Reihe(w_));
    }

    // The receipt's VAT lines: its first three VAT codes (a fourth adds to none), each at the
    // rate of its first line.
    void Mwst(std::size_t von, std::size_t bis)
    {
        till::MwstSummen summen(till::MwstSummen::Schluessel::Kennzeichen, 3);
        for (std::size_t j = von; j < bis; ++j) {
            const TagZeile& z = Pos(j);
            summen.Zeile(z.mwst, z.mwstsatz, z.betrag);
        }
        for (const till::MwstSumme& s : summen.Plaetze()) {
            // Unused or zero places print no line.
            if (s.brutto == 0)
                continue;
            QString zeile;
            zeile.reserve(w_ + 8);
            // The layout is code in 8 columns, rate in 2, "% =", tax in 9, " aus ", gross in 10; Z
            // folds the line if that exceeds the width.
            zeile += QLatin1Char(' ') + Links(QStringLiteral("MWST ") + s.kz, 8) + QLatin1Char(' ');
            const qsizetype ab = zeile.size();
            ZahlAn(zeile, s.satz, 2, 0);
            RechtsAb(zeile, ab, 2);
            zeile += QStringLiteral("% =");
            BetragAn(zeile, s.Steuer(), 9);
            zeile += QStringLiteral(" aus ");
            BetragAn(zeile, s.brutto, 10);
            Z(zeile);
        }
    }

    // ---- money-only receipts

    // Prints the group of money records at k (one receipt number); returns the position after
    // it. vorBelegen: before the first goods receipt, where a difference prints nothing.
    std::size_t GeldGruppe(std::size_t k, bool vorBelegen)
    {
        const std::int64_t nr = Geld(k).belegNr;
        // Walks every record of the same number; k ends on the first record of the next number.
        while (k < geld_.size() && Geld(k).belegNr == nr) {
            const TagGeld& g = Geld(k);
            if (g.art == QLatin1String("Barausgabe")) {
                Ausgabe(g);
            } else if (g.art == QLatin1String("Differenz")) {
                if (!vorBelegen)
                    SollIst(g);
            } else if (g.art == QLatin1String("Einlage") || g.art == QLatin1String("Entnahme")) {
                Bewegung(g, nullptr);
            } else {
                // A transfer of two records: the second one is its target.
                const TagGeld* ziel
                    = k + 1 < geld_.size() && Geld(k + 1).belegNr == nr ? &Geld(k + 1) : nullptr;
                Bewegung(g, ziel);
                if (ziel)
                    ++k;
            }
            ++k;
        }
        return k;
    }

    void Ausgabe(const TagGeld& g)
    {
        Z(Mitte(QStringLiteral("A U S G A B E"), w_ - 2));
        Leer();
        Z(Kennung(g.belegNr));
        Leer();
        // MitteGanz and LinksGanz keep an amount whole even when the line is wider than its
        // columns.
        Z(MitteGanz(QStringLiteral("Bar-Ausgabe ") + g.wkz + QStringLiteral("  ")
                + LinksGanz(Betrag(g.betrag, 10), 14),
            w_ - 2));
        Z(Mitte(g.grund, w_ - 2));
        Leer();
        Z(Mitte(DatumZeit(g.dat, g.zeit), w_));
        Z(Mitte(Reihe(w_), w_));
    }

    void Bewegung(const TagGeld& g, const TagGeld* ziel)
    {
        // The title is the record's type upper-cased.
        Z(Mitte(g.art.toUpper(), w_ - 2));
        Leer();
        Z(Kennung(g.belegNr));
        Leer();
        if (g.art == QLatin1String("Einlage") || g.art == QLatin1String("Entnahme")) {
            Z(MitteGanz(Name(g.kennz) + QLatin1Char('-') + g.art + QLatin1Char(' ') + g.wkz
                    + QStringLiteral("  ") + LinksGanz(Betrag(g.betrag, 10), 14),
                w_ - 2));
        } else {
            Z(MitteGanz(Name(g.kennz) + QLatin1Char(' ') + g.wkz + QStringLiteral("  ")
                    + LinksGanz(Betrag(g.betrag, 10), 14),
                w_ - 2));
            if (ziel) {
                Leer();
                Z(Mitte(QStringLiteral("wurde umgebucht in"), w_ - 2));
                Leer();
                Z(MitteGanz(Name(ziel->kennz) + QLatin1Char(' ') + g.wkz + QStringLiteral("  ")
                        + LinksGanz(Betrag(ziel->betrag, 10), 14),
                    w_ - 2));
            }
        }
        Leer();
        Z(Mitte(DatumZeit(g.dat, g.zeit), w_));
        Z(Mitte(Reihe(w_), w_));
    }

    // The sum of the cash records ("Bar") that follow g in table order (the order of posting).
    Cent BarDanach(const TagGeld& g)
    {
        // Built once per Journal: barDanach_[i] is the sum of the cash records from i to the end
        // in table order, with a trailing 0. Example: cash amounts 5, -2, 3 give [6, 1, 3, 0], and
        // BarDanach of the first record is 1.
        if (barDanach_.empty()) {
            barDanach_.assign(d_.geld.size() + 1, 0);
            for (std::size_t i = d_.geld.size(); i-- > 0;)
                barDanach_[i]
                    = barDanach_[i + 1] + (d_.geld[i].kennz == QLatin1String("Bar") ? d_.geld[i].betrag : 0);
        }
        // The index is recovered from the record's address in d_.geld; GeldGruppe passes
        // references that come from Geld(), which point into it.
        const std::size_t i = std::size_t(&g - d_.geld.data());
        return i < d_.geld.size() ? barDanach_[i + 1] : 0;
    }

    void SollIst(const TagGeld& g)
    {
        const Cent d = g.betrag;
        Rueck(e_.rueckvorschub);
        Z(Mitte(QStringLiteral("SOLL-IST-VERGLEICH ") + e_.filiale, w_ - 2));
        Leer();
        Z(Kennung(g.belegNr));
        Leer();
        Z(QStringLiteral("Art"));
        Z(Rechts(QStringLiteral("Soll"), 10) + QLatin1Char(' ') + Rechts(QStringLiteral("Ist"), 10)
            + QLatin1Char(' ') + Rechts(QStringLiteral("Differenz"), 10));
        Z(Mitte(Reihe(w_), w_));
        const auto zeile = [&](const QString& art, Cent soll, Cent ist, Cent diff) {
            Z(Links(Name(art), 8) + QStringLiteral("EUR"));
            Z(RechtsGanz(Betrag(soll, 7), 10) + QLatin1Char(' ') + RechtsGanz(Betrag(ist, 7), 10)
                + QLatin1Char(' ') + RechtsGanz(Betrag(diff, 7), 10));
            Leer();
        };
        // The counted cash is the cash balance once the difference is booked: the current
        // balance less the cash moved after it. The book cash is that less the difference.
        const Cent ist = d_.sbBar - BarDanach(g);
        zeile(QStringLiteral("Bar"), ist - d, ist, d);
        // Card and cheque show their current balance as Soll, 0 as Ist and the negated balance as
        // the difference.
        zeile(QStringLiteral("Karte"), d_.sbKredit, 0, -d_.sbKredit);
        zeile(QStringLiteral("Scheck"), d_.sbScheck, 0, -d_.sbScheck);
        Z(Mitte(DatumZeit(g.dat, g.zeit), w_));
        Z(Mitte(Reihe(w_), w_));
    }
};

// The lines through the report's output.
class DruckAusgabe : public JournalAusgabe {
public:
    DruckAusgabe(Berichtsdruck& d, QProgressBar* balken, QByteArray rueck)
        : d_(d)
        , balken_(balken)
        , rueck_(std::move(rueck))
    {
    }
    void Zeile(const QString& zeile) override { d_.Zeile(zeile); }
    void Position(const till::PosiDaten& p) override { d_.Position(p); }
    void Rueckvorschub() override { d_.Steuerzeichen(rueck_); }
    // Example: 100000 lines step every 500 lines and 1000 lines every 256; the last line always
    // updates the bar.
    void Fortschritt(int zeile, int zeilen) override
    {
        // A step every 256 lines, or every 200th part of a long period (each step repaints).
        if (zeile % std::max(256, zeilen / 200) != 0 && zeile != zeilen)
            return;
        // The range ends at zeilen - 1 and the value is zeile - 1, so the last line fills the bar.
        balken_->setRange(0, std::max(0, zeilen - 1));
        balken_->setValue(zeile - 1);
    }

private:
    Berichtsdruck& d_;
    QProgressBar* balken_;
    QByteArray rueck_;
};

QString Feld(const xb::Table& t, const char* name)
{
    const QString n = QString::fromLatin1(name);
    // A field the table lacks reads as an empty text.
    return t.hasField(n) ? t.asString(n).trimmed() : QString();
}

// The customers of the journal's invoices and delivery notes, by the upper-cased number.
void LiesKunden(core::TdmKasse& dm, JournalDaten& d)
{
    // Collects each customer number once, upper-cased, for the document types that print a
    // customer.
    QStringList nummern;
    for (const TagZeile& z : d.zeilen)
        if ((z.art == QLatin1String("Liefersch") || z.art == QLatin1String("Rechnung")
                || z.art == QLatin1String("Rechbez") || z.art == QLatin1String("Liefbez"))
            && !z.kdnr.isEmpty() && !nummern.contains(z.kdnr.toUpper()))
            nummern << z.kdnr.toUpper();
    if (nummern.isEmpty())
        return;
    xb::Table& k = dm.KundSuch;
    // If the customer table cannot be opened, no customers are read, and the receipts print only
    // the number.
    if (!k.active() && !core::OeffneTabellen({ &k }, true))
        return;
    const xb::CursorGuard zurueck(k);
    k.setTag(QStringLiteral("SORTNR"));
    for (const QString& nr : nummern) {
        // A number that is not found gets no entry; Kunde then prints only the number.
        if (!till::SucheKunde(k, nr))
            continue;
        JournalKunde c;
        c.sortnr = Feld(k, "SORTNR");
        c.name1 = Feld(k, "NAME1");
        // The street comes from STR, or from STRASSE where the table has no STR.
        c.str = k.hasField(QStringLiteral("STR")) ? Feld(k, "STR") : Feld(k, "STRASSE");
        c.plz = Feld(k, "PLZ");
        c.ort = Feld(k, "ORT");
        d.kunden.insert(nr, c);
    }
}

} // namespace

// Runs the whole layout on values alone, so any JournalAusgabe can take the lines.
void JournalZeilen(
    const JournalDaten& d, const JournalEinstellungen& e, const QDateTime& jetzt, JournalAusgabe& aus)
{
    Journal(d, e, aus).Drucken(jetzt);
}

bool DruckJournal(TBerichtDrucken& w)
{
    core::Laufzeitzustand* h = w.Umfeld().Zustand();
    core::TdmKasse* dm = w.Umfeld().Dm();
    auto* druck = w.Druck();
    if (!h || !dm || !druck)
        return false;
    // The bar stays busy while the tables are read; DruckAusgabe sets a real range later.
    w.PBar->setRange(0, 0);
    w.PBar->show();

    JournalDaten d;
    try {
        till::Preisfindung preise(till::PreisTabellen::AusModul(*dm),
            till::PreisEinstellungen::Lesen(dm->tabVardat, dm->VardatTable, h), vdsys::activeClock());
        // Any table engine error in this block ends the run with a box, before the output is
        // opened.
        d.zeilen = LiesTagZeilen(dm->tabTag, preise);
        d.geld = LiesTagGeld(dm->tabGeld);
        // These balances are the current balances that SollIst's comparisons start from.
        const till::KassenBestand b = till::KassenbestandErmittlung(*dm);
        d.sbBar = b.sbBar;
        d.sbKredit = b.sbKredit;
        d.sbScheck = b.sbScheck;
        LiesKunden(*dm, d);
    } catch (const xb::XBaseError& f) {
        w.PBar->hide();
        core::Meldung(S(TBerichtDrucken::kDialogName),
            S("Das Journal konnte nicht gelesen werden:") + QStringLiteral("\r\n")
                + QString::fromUtf8(f.what()));
        return false;
    }

    core::Kvardat kv(dm->tabVardat);
    JournalEinstellungen e;
    e.kassnr = h->VAR_KASSNR;
    e.filiale = kv.FILIALE().trimmed();
    e.wkz1 = kv.WKZ1().trimmed();
    // Trimmed and upper-cased for the voucher test in EingeloesterGutschein.
    e.gschgru = kv.GSCHGRU().trimmed().toUpper();
    e.grabtext = kv.GRABTEXT();
    e.texte = { kv.BARTEXT(), kv.SCHECKTEXT(), kv.KARTETEXT(), kv.GUTTEXT(), kv.ZARABTEXT() };
    e.bankname = kv.BANKNAME().trimmed();
    e.blz = kv.BLZ().trimmed();
    e.kto = kv.KTO().trimmed();
    e.cModus = kv.DRUCKONCL().trimmed() == QLatin1String("C");
    // The printer command BLFANZ gives the count of reverse feeds used around receipt heads and
    // comparisons.
    e.rueckvorschub = druck->DruckBefehl(QStringLiteral("BLFANZ"));

    BerichtModus m;
    m.hinweisDinA4 = S("Bericht wird auf DinA4 gedruckt");
    m.ohneVorschau = true;
    Berichtsdruck aus(w, m);
    // The width comes from the output once it is built, so it matches the printer or A4 page
    // chosen.
    e.breite = aus.Breite();
    // Lets the window repaint, with the bar, before the long pass over the lines.
    QApplication::processEvents();
    // When the output is not ready, nothing is printed, but Ende is still called and gives the
    // result.
    if (aus.Bereit()) {
        aus.Kopf();
        // The BLF command's bytes are what each reverse feed sends.
        DruckAusgabe ziel(aus, w.PBar, druck->DruckBefehlS(QStringLiteral("BLF")).toLatin1());
        JournalZeilen(d, e, vdsys::activeClock().now(), ziel);
    }
    return aus.Ende();
}

} // namespace closing
