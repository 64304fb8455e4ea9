/*
 * Reads and writes the tender record of zahlung.dbf, and adds or removes value-reduction lines in
 * kasse.dbf. The readers position through Positioniert and fill a SlotBetraege for the pure rules
 * of kas_zahlregeln. The writers first settle the record with ZahlSatzSichern and then write
 * inside Schreibe, which posts when the writes finish. BuchUmsMinderung takes over the empty entry
 * line at the end of the receipt and always leaves a fresh empty entry line behind it.
 */
#include "till/regeln/kas_zahlsatz.h"

#include "core/kb_dm.h"
#include "core/kb_geld.h"
#include "core/kb_kvardat.h"
#include "till/buchung/kas_buchung.h"
#include "till/kas_dienste.h"
#include "xbase/edit_guard.h"
#include "xbase/table.h"

#include <algorithm>
#include <vector>

namespace till {
namespace {

QString feld(const char* name, int n)
{
    // Example: feld("BETRAG", 7) gives the field name BETRAG7.
    return QString::fromLatin1(name) + QString::number(n);
}

bool Positioniert(xb::Table& z)
{
    // A closed or empty table reads as an empty record. In Browse the cursor moves to the first
    // record, while a record in edit or append is read where it stands.
    if (!z.active() || z.isEmpty())
        return false;
    if (z.state() == xb::Table::State::Browse)
        z.first();
    return true;
}

// Runs the writes of fn on the record in edit state and posts; an engine error cancels.
template <typename Fn> void Schreibe(xb::Table& t, Fn fn)
{
    // When fn throws, fertig is never reached, so the pending edit is not posted.
    xb::EditGuard g(t, xb::EditGuard::Mode::Edit); // or the edit or append t is in
    fn();
    g.fertig();
}

bool LeereZeile(const xb::Table& k)
{
    // The same rule as ZeilenStand::leer: a blank article and a price of 0.
    return k.asString(QStringLiteral("ISBN")).trimmed().isEmpty() && k.asNumber(QStringLiteral("VK")) == 0;
}

void AnhaengenLeer(xb::Table& k)
{
    k.append();
    k.post();
    k.last();
}

} // namespace

SlotBetraege LiesSlotBetraege(xb::Table& zahlung)
{
    // Starts as all zeros, which GibZahlPos reads as no slot used.
    SlotBetraege b {};
    if (!Positioniert(zahlung))
        return b;
    for (int n = 1; n <= kZahlSlots; ++n)
        b[std::size_t(n - 1)] = zahlung.asNumber(feld("BETRAG", n));
    return b;
}

int GibZahlPos(xb::Table& zahlung, bool lNextFree)
{
    return GibZahlPos(LiesSlotBetraege(zahlung), lNextFree);
}

double SummeAllerSlots(xb::Table& zahlung)
{
    double s = 0;
    for (double b : LiesSlotBetraege(zahlung))
        s += b;
    return core::RundeBetrag(s);
}

double SummeErfassterZahlungen(xb::Table& zahlung)
{
    if (!Positioniert(zahlung))
        return 0;
    double s = 0;
    for (int n = 1; n <= kZahlSlots; ++n) {
        // Field texts are trimmed because a table field may carry trailing blanks.
        if (zahlung.asString(feld("ZAHLART", n)).trimmed() != QLatin1String("Rabatt"))
            s += zahlung.asNumber(feld("BETRAG", n));
    }
    return core::RundeBetrag(s);
}

double SummeFuerGutschein(xb::Table& zahlung, double nummer)
{
    // A number of 0 or less returns 0, so slots with no voucher number (GUTNR 0) are never summed.
    if (!Positioniert(zahlung) || nummer <= 0)
        return 0;
    double s = 0;
    for (int n = 1; n <= kZahlSlots; ++n) {
        if (zahlung.asString(feld("ZAHLART", n)).trimmed() == QLatin1String("Gutschein")
            && zahlung.asNumber(feld("GUTNR", n)) == nummer)
            s += zahlung.asNumber(feld("BETRAG", n));
    }
    return core::RundeBetrag(s);
}

void ZahlSatzSichern(xb::Table& zahlung)
{
    // A pending edit is posted first, so isEmpty and first act on stored records.
    if (zahlung.state() != xb::Table::State::Browse)
        zahlung.post();
    if (zahlung.isEmpty()) {
        zahlung.append();
        zahlung.post();
    }
    zahlung.first();
}

void SchreibeSlot(xb::Table& zahlung, int n, const QString& zahlArt, double betrag)
{
    // Slot numbers run from 1 to 21.
    Q_ASSERT(n >= 1 && n <= kZahlSlots);
    ZahlSatzSichern(zahlung);
    Schreibe(zahlung, [&] {
        zahlung.setString(feld("ZAHLART", n), zahlArt);
        zahlung.setNumber(feld("BETRAG", n), betrag);
    });
}

void SchreibeSlotGutNr(xb::Table& zahlung, int n, double gutNr)
{
    Q_ASSERT(n >= 1 && n <= kZahlSlots);
    ZahlSatzSichern(zahlung);
    Schreibe(zahlung, [&] { zahlung.setNumber(feld("GUTNR", n), gutNr); });
}

void ZahlSatzLeeren(xb::Table& zahlung)
{
    // A pending edit is cancelled here rather than posted, so its values are dropped.
    if (zahlung.state() != xb::Table::State::Browse)
        zahlung.cancel();
    // Deletes from the front until no visible record is left, then appends the single empty record
    // that the readers expect.
    for (zahlung.first(); !zahlung.isEmpty(); zahlung.first())
        zahlung.deleteRecord();
    zahlung.append();
    zahlung.post();
    zahlung.first();
}

// ---------------------------------------------------------------- value reduction

void BuchUmsMinderung(xb::Table& kasse, double nBetrag, const QString& wkz, int lastRev,
    const std::function<double(const QString& mwstKz)>& mwstSatz)
{
    if (kasse.state() != xb::Table::State::Browse)
        kasse.post();
    if (kasse.isEmpty())
        AnhaengenLeer(kasse);
    kasse.last();
    if (!LeereZeile(kasse)) {
        // The entry line holds something the cashier typed: it is kept.
        AnhaengenLeer(kasse);
    }
    const std::uint32_t ziel = kasse.recNo();

    QString sokz, kdnr, zeitEan, mwst;
    double rechNr = 0;
    // When no line comes before ziel, the record number stays the same, so SOKZ, RECHNR, KDNR,
    // ZEITEAN and the fall-back MWST stay empty.
    kasse.prior();
    if (kasse.recNo() != ziel) {
        sokz = kasse.asString(QStringLiteral("SOKZ"));
        rechNr = kasse.asNumber(QStringLiteral("RECHNR"));
        mwst = kasse.asString(QStringLiteral("MWST")).trimmed();
        kdnr = kasse.asString(QStringLiteral("KDNR"));
        zeitEan = kasse.asString(QStringLiteral("ZEITEAN"));
    }

    // The lowest VAT rate of the receipt's lines; the first line with it wins.
    double niedrigster = 99;
    for (kasse.first(); !kasse.eof(); kasse.next()) {
        if (kasse.recNo() == ziel)
            break;
        const QString kz = kasse.asString(QStringLiteral("MWST")).trimmed();
        if (kz.isEmpty())
            continue;
        const double satz = mwstSatz(kz);
        // A strictly lower rate is needed, so of two lines at the same rate the first keeps its
        // code. Example: codes at 19, 7 and 7 give the code of the second line. When no line has a
        // code, MWST stays as copied above.
        if (satz < niedrigster) {
            niedrigster = satz;
            mwst = kz;
        }
    }

    kasse.goTo(ziel);
    Schreibe(kasse, [&] {
        const QString text = QString::fromLatin1(kWertminderung);
        kasse.setString(QStringLiteral("ISBN"), text);
        kasse.setString(QStringLiteral("BEZ"), text);
        kasse.setString(QStringLiteral("ORGIBEZ"), text);
        kasse.setString(QStringLiteral("GRU"), QString::fromLatin1(kWertminderungGru));
        kasse.setString(QStringLiteral("LAGBES"), QStringLiteral("L"));
        kasse.setNumber(QStringLiteral("MENGE"), 1);
        // The negative price lowers the receipt total by nBetrag.
        kasse.setNumber(QStringLiteral("VK"), -nBetrag);
        kasse.setString(QStringLiteral("MWST"), mwst);
        kasse.setString(QStringLiteral("WKZ"), wkz);
        kasse.setString(QStringLiteral("SOKZ"), sokz);
        kasse.setNumber(QStringLiteral("RECHNR"), rechNr);
        kasse.setString(QStringLiteral("KDNR"), kdnr);
        kasse.setString(QStringLiteral("ZEITEAN"), zeitEan);
        kasse.setNumber(QStringLiteral("LASTREV"), lastRev);
    });
    AnhaengenLeer(kasse);
}

void BuchUmsMinderung(double nBetrag)
{
    core::TdmKasse* dm = core::dmKasse();
    // Without the data module or an open kasse.dbf, nothing is booked and no error is raised.
    if (!dm || !dm->tabKasse.active())
        return;
    QString wkz;
    if (dm->tabVardat.active())
        wkz = core::Kvardat(dm->tabVardat).WKZ1();
    // At least 1, because a LASTREV of 0 marks a line that was never confirmed.
    // PlaneWiederherstellung would make such a line the entry line again.
    const int rev = std::max(1, kasDienste().tse->nRevCount());
    BuchUmsMinderung(dm->tabKasse, nBetrag, wkz, rev, [](const QString& kz) { return gibMwst(kz); });
}

bool IstWertminderung(const xb::Table& kasse)
{
    const QString text = QString::fromLatin1(kWertminderung);
    // All three fields must match, so an article line that merely carries the text is not removed.
    return kasse.asString(QStringLiteral("ISBN")).trimmed() == text
        && kasse.asString(QStringLiteral("BEZ")).trimmed() == text
        && kasse.asString(QStringLiteral("GRU")).trimmed() == QLatin1String(kWertminderungGru);
}

int WertminderungenLoeschen(xb::Table& kasse)
{
    if (!kasse.active())
        return 0;
    if (kasse.state() != xb::Table::State::Browse)
        kasse.post();
    std::vector<std::uint32_t> weg;
    // Record numbers are collected first and deleted afterwards, so the walk with next() runs over
    // a table that does not change under it.
    for (kasse.first(); !kasse.isEmpty() && !kasse.eof(); kasse.next())
        if (IstWertminderung(kasse))
            weg.push_back(kasse.recNo());
    for (std::uint32_t nr : weg) {
        kasse.goTo(nr);
        kasse.deleteRecord();
    }
    // Leaves the cursor on the last line, the entry line, when any lines remain.
    if (!kasse.isEmpty())
        kasse.last();
    return int(weg.size());
}

} // namespace till
