// Receipt printing: the receipt foot (German and Dutch), the VAT table and the TSE block.
#include "core/kb_dm.h"
#include "core/kb_geld.h"
#include "core/kb_zustand.h"
#include "system/clock.h"
#include "till/druck/kas_druck.h"
#include "till/druck/kas_druck_format.h"
#include "till/druck/kas_druck_intern.h"
#include "till/kas_tabellen.h"
#include "till/regeln/kas_bestand.h"
#include "till/regeln/kas_mwst_aufteilung.h"
#include "till/regeln/kas_mwst_summen.h"
#include "till/regeln/kas_preis.h"
#include "till/regeln/kas_regeln.h"
#include "till/regeln/kas_zahlsatz.h"
#include "xbase/codepage.h"
#include "xbase/edit_guard.h"
#include "xbase/error.h"
#include "xbase/table.h"

#include <QHash>
#include <algorithm>
#include <vector>

namespace till {

using namespace drucktext;

namespace {

Preisfindung Preise(core::TdmKasse& dm, const core::Laufzeitzustand* zustand, vdsys::Clock& uhr)
{
    return Preisfindung(
        PreisTabellen::AusModul(dm), PreisEinstellungen::Lesen(dm.tabVardat, dm.VardatTable, zustand), uhr);
}

QString Feld(const char* name, int n)
{
    return QString::fromLatin1(name) + QString::number(n);
}

// A field of a numbered slot of the tender record ("BETRAG", 3: BETRAG3).
QString SlotText(const xb::Table& z, const char* name, int n)
{
    return FeldText(z, (QByteArray(name) + QByteArray::number(n)).constData());
}
double SlotZahl(const xb::Table& z, const char* name, int n)
{
    return FeldZahl(z, (QByteArray(name) + QByteArray::number(n)).constData());
}

// The tender record: zahlung.dbf's last row, null when there is none.
xb::Table* ZahlSatz(core::TdmKasse& dm)
{
    xb::Table& z = dm.tabZahl;
    if (!z.active() || z.isEmpty())
        return nullptr;
    if (z.state() == xb::Table::State::Browse)
        z.last();
    return &z;
}

} // namespace

// ---------------------------------------------------------------- VAT table

void BonDruck::BonMWST()
{
    // Builds the per-VAT-code split of the receipt lines and stores it in the VAT slots of the
    // tender record, where FussMwst later reads it back; an error is reported with Fehler and the
    // foot still prints.
    core::TdmKasse* dm = u_.Dm();
    if (!dm || !dm->tabKasse.active())
        return;
    xb::Table& k = dm->tabKasse;
    Preisfindung preise = Preise(*dm, u_.Zustand(), u_.Uhr());
    // The split of the lines is the one the posting signs (lines without a VAT code have no
    // row in the table).
    MwstAufteilung aufteilung;
    if (!k.isEmpty()) {
        // The walk below moves the cursor through every line, so the current record is remembered
        // and restored once the record numbers are collected.
        const std::uint32_t merk = k.recNo();
        std::vector<std::uint32_t> saetze;
        for (k.first(); !k.eof(); k.next())
            saetze.push_back(k.recNo());
        // MwstDerZeilen works from the collected record numbers and the receipt's overall discount
        // percentage; an empty line table leaves the split with no shares.
        aufteilung = MwstDerZeilen(preise, k, saetze, Beleg().nRabGes);
        k.goTo(merk);
    }
    const std::vector<MwstAnteil>& anteile = aufteilung.anteile;
    std::int64_t mwst[kMwstSlots] = {};
    // Each share's VAT is taken from its gross amount in whole cents, at the rate valid on the
    // clock's current date, not on the receipt's own date.
    for (std::size_t i = 0; i < anteile.size(); ++i) {
        const double satz = MwstSatz(dm->VariTable, anteile[i].kz, u_.Uhr().now().date());
        mwst[i] = MwstAusBrutto(InCent(anteile[i].brutto), satz);
    }
    xb::Table& z = dm->tabZahl;
    if (!z.active())
        return;
    try {
        // With no tender record yet, a new one is appended; otherwise the last record is edited,
        // so the VAT belongs to the receipt's latest tender record.
        const bool neu = z.isEmpty();
        if (!neu)
            z.last();
        xb::EditGuard g(z, neu ? xb::EditGuard::Mode::Append : xb::EditGuard::Mode::Edit);
        // Every slot is written, and slots past the share count are blanked: with two shares,
        // slots 1 and 2 get code, VAT and base, and the rest get an empty code and zeros, so
        // values from an earlier receipt in the same record cannot print.
        for (int n = 1; n <= kMwstSlots; ++n) {
            const bool belegt = n <= int(anteile.size());
            z.setString(Feld("MWKZ", n), belegt ? anteile[std::size_t(n - 1)].kz : QString());
            z.setNumber(Feld("MWBETR", n), belegt ? AusCent(mwst[n - 1]) : 0);
            z.setNumber(Feld("MWBAS", n), belegt ? anteile[std::size_t(n - 1)].brutto : 0);
        }
        g.fertig();
    } catch (const xb::XBaseError& f) {
        Fehler(QStringLiteral("Die Mehrwertsteuer des Belegs konnte nicht gespeichert werden:\r\n")
            + QString::fromUtf8(f.what()));
    }
}

// ---------------------------------------------------------------- foot

void BonDruck::KassFuss(const QString& cKz)
{
    // Version 72 selects the Dutch foot (nl); every other version prints the German one.
    Fuss(cKz, E().version == 72);
}

// Prints the receipt foot in a fixed order: discount line, discount tenders, total, tender lines,
// VAT block, date, bank or delivery block, footer text, and for a German storno the signature
// lines.
void BonDruck::Fuss(const QString& cKz, bool nl)
{
    core::TdmKasse* dm = u_.Dm();
    core::Laufzeitzustand* h = u_.Zustand();
    if (!dm || !h)
        return;
    const Einstellungen& e = E();
    const BelegZustand& b = Beleg();

    // Must run before FussMwst, which prints the VAT slots this call has just written.
    BonMWST();
    // The total of the foot is the lines' own, computed afresh; the receipt's discount amount
    // stays as the till screen keeps it.
    BelegZustand zustand;
    zustand.kunde = h->VAR_KUNDE;
    zustand.nRabGes = b.nRabGes;
    Preisfindung preise = Preise(*dm, u_.Zustand(), u_.Uhr());
    const double total = preise.GesamtBetrag(dm->tabKasse, zustand);
    // The test is on the formatted text: a total that Zahl shows as 0,00 counts as no amount, and
    // then the discount tenders and tender lines are left out.
    const bool mitBetrag = Zahl(total, 7, 2) != QLatin1String("0,00");

    FussRabatt(b.nRabGes);
    xb::Table* z = ZahlSatz(*dm);
    // The Birkenhaag branch layout applies only to the German foot; the branch name is matched
    // without regard to case.
    const bool birkenhaag = !nl && e.filiale.compare(QLatin1String("Birkenhaag"), Qt::CaseInsensitive) == 0;
    if (mitBetrag)
        FussNachlass(z, nl, birkenhaag);
    FussSumme(total, nl);
    if (mitBetrag && z)
        FussZahlung(*z, nl, birkenhaag);
    PrintData(QString(), true);
    // The VAT block prints on every Dutch foot, and on German feet unless the version is 84;
    // without a tender record it is never printed.
    if ((nl || e.version != 84) && z)
        FussMwst(*z, nl);
    FussSchluss(b);
    if (!nl && cKz == QLatin1String("BONSTORNO"))
        FussUnterschrift();
}

void BonDruck::DruckePassend(const QString& zeile, int breite, bool rechts)
{
    // A figure wider than its column is never cut: the line gives way (Passend).
    for (const QString& z : Passend(zeile, breite, rechts))
        PrintData(z, true);
}

// Prints one tender-style line: the name cut to 10 characters, the currency code, an amount
// right-aligned in 10 columns, fitted to two columns less than the paper width.
void BonDruck::TenderZeile(const QString& name, double betrag)
{
    DruckePassend(Links(Links(name, 10) + QLatin1Char(' ') + E().wkz1, 14) + QStringLiteral("  ")
            + RechtsGanz(Zahl(betrag, 7, 2), 10),
        Breite() - 2);
}

void BonDruck::FussRabatt(double nRabGes)
{
    const Einstellungen& e = E();
    const int w = Breite();
    // Opens the foot with a 13-character rule aligned to the right edge.
    PrintData(Rechts(Reihe(13), w - 2), true);
    // The percentage line appears only for a positive overall discount; a blank configured text
    // falls back to the fixed German wording.
    if (nRabGes > 0) {
        PrintData(QString(), true);
        const QString text = e.grabtext.trimmed().isEmpty() ? QStringLiteral("Rabatt auf alle Positionen")
                                                            : e.grabtext.trimmed();
        PrintData(
            Rechts(QStringLiteral("-") + Zahl(nRabGes, 3, 2) + QStringLiteral("% ") + text, w - 2), true);
    }
    PrintData(QString(), true);
}

// Prints the discount as "- Nachlass" lines, in one of two ways depending on the branch and the
// language.
void BonDruck::FussNachlass(xb::Table* z, bool nl, bool birkenhaag)
{
    core::TdmKasse* dm = u_.Dm();
    // Each nonzero slot whose tender kind is Rabatt is printed and then set to zero in the record,
    // so a second foot from the same record prints no Nachlass line for it; a failed write is
    // swallowed because the line is already on paper.
    if (birkenhaag && z) {
        // The discount already stands as a value-reduction line: printed and taken out.
        for (int n = 1; n <= kZahlSlots; ++n) {
            const double betrag = SlotZahl(*z, "BETRAG", n);
            if (betrag == 0 || SlotText(*z, "ZAHLART", n) != QLatin1String("Rabatt"))
                continue;
            TenderZeile(QStringLiteral("- Nachlass"), betrag);
            try {
                xb::EditGuard g(*z, xb::EditGuard::Mode::Edit);
                z->setNumber(Feld("BETRAG", n), 0);
                g.fertig();
            } catch (const xb::XBaseError&) {
            }
        }
    }

    // Only on German feet outside Birkenhaag; the Dutch foot prints no Nachlass line here.
    if (!birkenhaag && !nl && dm->tabKasse.active() && !dm->tabKasse.isEmpty()) {
        // A discount tender stands only as a value-reduction line, which no line printed:
        // it is shown here, so that the lines printed and the sum agree on paper.
        xb::Table& k = dm->tabKasse;
        const std::uint32_t aktuell = k.recNo();
        for (k.first(); !k.eof(); k.next()) {
            // The amount is the negated rounded line value: MENGE 1 and VK -5.00 give
            // -RundeBetrag(-5.00), so the line shows 5,00.
            if (IstWertminderung(k))
                TenderZeile(QStringLiteral("- Nachlass"),
                    -core::RundeBetrag(
                        k.asNumber(QStringLiteral("MENGE")) * k.asNumber(QStringLiteral("VK"))));
        }
        // Record number 0 is not returned to, so the cursor stays where the walk ended.
        if (aktuell)
            k.goTo(aktuell);
    }
}

void BonDruck::FussSumme(double total, bool nl)
{
    // The position count is the receipt state's nPos, not a count of the printed lines.
    DruckePassend(QStringLiteral("Pos. ") + QString::number(Beleg().nPos) + QStringLiteral("     ")
            + Links(nl ? QStringLiteral("totaal") : QStringLiteral("Summe"), 11) + E().wkz1
            + QStringLiteral("  ") + RechtsGanz(Zahl(total, 7, 2), 10),
        Breite() - 2);
}

// Prints one line per nonzero tender slot, then the change line.
void BonDruck::FussZahlung(xb::Table& z, bool nl, bool birkenhaag)
{
    // Voucher numbers replace tender names only on German feet with voucher management switched
    // on.
    const bool gutscheine = !nl && u_.Zustand()->VAR_GUTVW;
    // Every slot with an amount, wherever it stands.
    for (int n = 1; n <= kZahlSlots; ++n) {
        const double betrag = SlotZahl(z, "BETRAG", n);
        if (betrag == 0)
            continue;
        const QString art = SlotText(z, "ZAHLART", n);
        // In Birkenhaag the Rabatt slots were already handled by FussNachlass, so they are never
        // printed twice.
        if (birkenhaag && art == QLatin1String("Rabatt"))
            continue;
        const double gutNr = SlotZahl(z, "GUTNR", n);
        TenderZeile(gutscheine && gutNr > 0 ? QStringLiteral("Gut. ") + QString::number(qint64(gutNr))
                                            : ZahlArtName(art),
            betrag);
    }
    const double gutZur = FeldZahl(z, "GUTNRZUR");
    const QString name = gutscheine && gutZur > 0 ? QStringLiteral("Gut. ") + QString::number(qint64(gutZur))
                                                  : ZahlArtName(FeldText(z, "ZAZURUECK"));
    // The change amount is printed negated: BETZURUECK 2.50 shows as -2,50.
    DruckePassend(Rechts(name, 11) + (nl ? QStringLiteral(" Terug  ") : QStringLiteral(" Zurück ")) + E().wkz1
            + QStringLiteral("  ") + RechtsGanz(Zahl(-FeldZahl(z, "BETZURUECK"), 7, 2), 10),
        Breite() - 2);
}

// Prints one line per VAT slot with a nonzero base; the rate is looked up again for today's date,
// since the slots hold only code, VAT and base.
void BonDruck::FussMwst(xb::Table& z, bool nl)
{
    core::TdmKasse* dm = u_.Dm();
    const int w = Breite();
    const QString mw = nl ? QStringLiteral("Btw  ") : QStringLiteral("MW ");
    for (int n = 1; n <= kMwstSlots; ++n) {
        const double basis = SlotZahl(z, "MWBAS", n);
        if (basis == 0)
            continue;
        const QString code = SlotText(z, "MWKZ", n);
        const double satz = MwstSatz(dm->VariTable, code, u_.Uhr().now().date());
        const double betrag = SlotZahl(z, "MWBETR", n);
        // Paper narrower than 40 columns gets a compact layout with shorter fields; both layouts
        // are fitted without right alignment.
        if (w < 40)
            DruckePassend(Links(mw + code, 7) + QLatin1Char(' ') + RechtsGanz(Zahl(satz, 2, 0), 2)
                    + QStringLiteral("%=") + RechtsGanz(Zahl(betrag, 5, 2), 7) + QStringLiteral(" v.")
                    + RechtsGanz(Zahl(basis, 6, 2), 8),
                w, false);
        else
            DruckePassend(QLatin1Char(' ') + Links(mw + code, 8) + QLatin1Char(' ')
                    + RechtsGanz(Zahl(satz, 2, 0), 2) + QStringLiteral("% =")
                    + RechtsGanz(Zahl(betrag, 6, 2), 9)
                    + (nl ? QStringLiteral(" van ") : QStringLiteral(" aus "))
                    + RechtsGanz(Zahl(basis, 7, 2), 10),
                w, false);
    }
}

void BonDruck::FussSchluss(const BelegZustand& b)
{
    const Einstellungen& e = E();
    const int w = Breite();
    PrintData(QString(), true);
    // A stored time in cNDZeit, when not blank, takes precedence over the clock's current time.
    const QString zeit = !b.cNDZeit.trimmed().isEmpty()
        ? b.cNDZeit.trimmed()
        : u_.Uhr().now().time().toString(QStringLiteral("hh:mm"));
    PrintData(Mitte(QStringLiteral("Datum ") + Datum() + QLatin1Char(' ') + zeit, w), true);

    // A delivery note gets a receipt-of-goods line with a blank line for the signature; an invoice
    // gets the bank name, sort code and account number.
    if (b.nKassArt == kKassArtLieferschein) {
        PrintData(QString(), true);
        PrintData(Links(QStringLiteral("Ware erhalten:"), w), true);
        PrintData(Reihe(15, QLatin1Char(' ')) + Links(Reihe(22, QLatin1Char('_')), w), true);
        PrintData(QString(), true);
    }
    if (b.nKassArt == kKassArtRechnung) {
        PrintData(Reihe(w), true);
        PrintData(Mitte(e.bankname, w), true);
        PrintData(
            Mitte(QStringLiteral("BLZ: ") + e.blz + QStringLiteral("   ") + QStringLiteral("Konto: ") + e.kto,
                w),
            true);
    }
    PrintData(Reihe(w), true);
    // The configured footer text "F" closes the foot after the last rule.
    KopfFussDruck(QStringLiteral("F"));
}

void BonDruck::FussUnterschrift()
{
    // Lines for the customer's signature, on paper only.
    const int w = Breite();
    // The signature lines are kept off the screen copy: screen output is switched off and restored
    // to its previous value afterwards.
    const bool merkScreen = Ziel().bildschirm;
    Ziel().bildschirm = false;
    const QString strich = Rechts(QStringLiteral("     -------------------------------"), w);
    PrintData(QString(), true);
    PrintData(QString(), true);
    PrintData(Links(QStringLiteral("Name:"), w), true);
    PrintData(strich, true);
    PrintData(QString(), true);
    PrintData(Links(QStringLiteral("Adr.:"), w), true);
    PrintData(strich, true);
    PrintData(QString(), true);
    PrintData(strich, true);
    PrintData(QString(), true);
    PrintData(strich, true);
    PrintData(QString(), true);
    PrintData(Links(QStringLiteral("Unterschrift:"), w), true);
    PrintData(Rechts(QStringLiteral("     --------------------------"), w), true);
    Ziel().bildschirm = merkScreen;
}

// ---------------------------------------------------------------- TSE block

void BonDruck::KassFussTSE()
{
    const Einstellungen& e = E();
    const int w = Breite();
    PrintData(Reihe(w), true);
    PrintData(Links(QStringLiteral("TSE - Transaktion:"), w), true);
    xb::Table* p = ProtZeileDesBelegs();
    const QString qr = p ? p->memoText(QStringLiteral("QR")).trimmed() : QString();
    const QString tnr = QrFeld(qr, QStringLiteral("TNR"));
    if (!tnr.isEmpty()) {
        // The row is read here only in the branch where a transaction number was found in its QR
        // text.
        PrintDataAutoCrLF(QStringLiteral("Signatur  : "), p->memoText(QStringLiteral("SIG")).trimmed());
        PrintDataAutoCrLF(QStringLiteral("Trans-Nr  : "), tnr);
        PrintDataAutoCrLF(QStringLiteral("Start     : "), QrFeld(qr, QStringLiteral("STA")));
        PrintDataAutoCrLF(QStringLiteral("Finish    : "), QrFeld(qr, QStringLiteral("FIN")));
        PrintDataAutoCrLF(QStringLiteral("Ser.Nr.   : "), QrFeld(qr, QStringLiteral("SER")));
        PrintDataAutoCrLF(QStringLiteral("SigCount  : "), QrFeld(qr, QStringLiteral("SCO")));
        PrintDataAutoCrLF(QStringLiteral("Zeitformat: "), QrFeld(qr, QStringLiteral("ZFO")));
        PrintDataAutoCrLF(QStringLiteral("Algorithm : "), p->memoText(QStringLiteral("SIGALG")).trimmed());
        PrintDataAutoCrLF(QStringLiteral("PublicKey : "), p->memoText(QStringLiteral("PUBKEY")).trimmed());
    } else {
        PrintData(Links(QStringLiteral("KEINE VERBINDUNG ZUR TSE"), w), true);
    }
    PrintData(Reihe(w), true);
    // Without a transaction number no QR code is handed on or printed.
    if (tnr.isEmpty())
        return;
    // The template prints the code from its parameter; a printer that prints codes gets it here.
    z_->qr = qr;
    // In C mode, printer types 5 and 6 also get the QR code as control codes, built from the text
    // in code page 1252.
    if (e.CModus() && (e.drutyp == QLatin1String("5") || e.drutyp == QLatin1String("6")))
        DruckeSteuerzeichen(QrCode(xb::toCp1252(qr)));
}

} // namespace till
