// The rules of paying an invoice or a delivery note at the till, without a window: finding
// the invoice (written invoices ABLDAT1 or open items RECHBUCH) and the delivery note with
// its items (LSDAT1, LSDAT2), the amount a delivery note costs, and the amount text of the
// dialogs. The windows are kb_rechbez.h; the receipt lines are written by the till screen.
//
// User-interface thread only. The tables are the data module's; the callers open them.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace xb {
class Table;
}

namespace till {

// An invoice to pay: its number, the customer's sort number and the amount.
struct RechnungZahlDaten {
    double rnr = 0;
    QString sortnr;
    double betrag = 0; // BSUMME2 of a written invoice, OFFEN of an open item
};

// The invoice numbered nr: with op in the open items (RECHBUCH, tag RBRNR, the amount OFFEN),
// else in the written invoices (ABLDAT1, tag FD1RNR, the amount BSUMME2). Nothing when the
// table is closed or holds no such number. Engine errors are passed on.
std::optional<RechnungZahlDaten> RechnungSuchen(xb::Table& quelle, bool op, double nr);
// The same for the current record of the source (as the invoice lookup leaves it).
RechnungZahlDaten RechnungAusSatz(const xb::Table& quelle, bool op);

struct LieferPosten {
    QString anr;
    double menge = 0;
    double bvk = 0;
    QString bez;
    double lrab = 0;
    QString mwkz;
    double bgsum = 0;
};

struct LieferscheinDaten {
    double rnr = 0;
    QString sortnr;
    double grab = 0; // overall discount in percent of the head
    std::vector<LieferPosten> posten;
    double betrag = 0; // sum of the items' BGSUM, less grab percent, rounded
};

// The delivery note numbered nr that may be paid (LSDAT1 under tag FD1Off: printed, not paid,
// not taken by a till), with its items from LSDAT2 (tag FD2RNR). Nothing when there is none.
// Both tables' current records move; engine errors are passed on.
std::optional<LieferscheinDaten> LieferscheinSuchen(xb::Table& kopf, xb::Table& posten, double nr);

// The delivery notes of a receipt, held by this till from TOTAL until their payment is posted
// or left: the locks of their LSDAT1 records, which another till's TOTAL meets, so that two
// tills never take the payment of one note at once. A till that goes down lets them go with
// its process; so does the posting, which writes the notes under the same locks.
class LieferscheinSperren {
public:
    enum class Stand {
        Frei, // every note of the receipt may be paid, and each is held
        Vergeben, // a note was paid by another receipt meanwhile, or is gone
        AndereKasse, // another till holds a note (it is taking its payment)
    };
    LieferscheinSperren() = default;
    ~LieferscheinSperren();
    LieferscheinSperren(const LieferscheinSperren&) = delete;
    LieferscheinSperren& operator=(const LieferscheinSperren&) = delete;

    // Holds the notes that the lines of the receipt in kasse pay (SOKZ "Liefbez", RECHNR), each
    // read again under its lock (kopf is opened when closed; kasse stays on its record). Not
    // Frei: *nr is the note, and none is held.
    Stand Nehmen(xb::Table& kasse, xb::Table& kopf, double* nr);
    // Lets every held note go (also when kopf was closed meanwhile: then there is none).
    void Freigeben();

private:
    xb::Table* kopf_ = nullptr;
    std::vector<std::uint32_t> saetze_;
};

// The amount of a delivery note: sum of the items' gross amounts less grab percent when
// grab > 0, rounded by RundeBetrag.
double LieferscheinBetrag(const std::vector<LieferPosten>& posten, double grab);

// The amount as the dialogs show it: two decimals, thousands separators, the euro sign
// ("1.234,50 €").
QString BetragText(double betrag);
// An amount as the dialogs show it or as a cashier types it, read as meant: the currency
// sign and blanks are dropped; with a comma, dots are thousands separators ("1.234,50");
// without one, a last dot followed by exactly three digits separates thousands ("1.234"),
// any other last dot is the decimal point ("12.50", "12.5"). False for anything else.
bool BetragLesen(const QString& text, double& betrag);

// The document number as the tags STR(RNR,10) hold it.
QString NummerSchluessel(double nr);

} // namespace till
