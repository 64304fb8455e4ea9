// Receipt printing: the cash office's print-outs (payout, manual drawer opening, cash
// correction, cheque and card voucher changes, denomination count, counted-versus-book
// comparison), the duplicate from the preview list and the stored receipts (reprint, storno).
#include "core/kb_dm.h"
#include "core/kb_geld.h"
#include "core/kb_zustand.h"
#include "system/clock.h"
#include "till/druck/kas_druck.h"
#include "till/druck/kas_druck_format.h"
#include "till/druck/kas_druck_intern.h"
#include "till/kas_schirm.h"
#include "till/regeln/kas_preis.h"
#include "xbase/cursor_guard.h"
#include "xbase/error.h"
#include "xbase/table.h"

#include <vector>

namespace till {

using namespace drucktext;

namespace {

// The clock's current time as hours and minutes, used on every cash-office print-out.
QString Uhrzeit(const vdsys::Clock& uhr)
{
    return uhr.now().time().toString(QStringLiteral("hh:mm"));
}

} // namespace

// ---------------------------------------------------------------- payout, drawer, correction

void BonDruck::DruckBarAusgabe(const DruckArgs& a)
{
    const int w = Breite();
    PrintData(Mitte(QStringLiteral("A U S G A B E"), w - 2), true);
    PrintData(QString(), true);
    PrintData(BelegIdent(), true);
    PrintData(QString(), true);
    // The amount is left-justified in 14 columns and then centred together with its label.
    PrintData(
        Mitte(QStringLiteral("Bar-Ausgabe  ") + Links(Zahl(a.kasse.ausBetrag, 10, 2), 14), w - 2), true);
    PrintData(Mitte(a.kasse.grund, w - 2), true);
    PrintData(QString(), true);
    PrintData(Mitte(QStringLiteral("Datum ") + Datum() + QLatin1Char(' ') + Uhrzeit(u_.Uhr()), w), true);
}

void BonDruck::DruckLade(const DruckArgs& a)
{
    const int w = Breite();
    PrintData(Mitte(QStringLiteral("SCHUBLADE MANUELL GEÖFFNET"), w - 2), true);
    PrintData(QString(), true);
    PrintData(BelegIdent(), true);
    PrintData(QString(), true);
    PrintData(Mitte(QStringLiteral("GRUND: ") + a.cLiText, w - 2), true);
    PrintData(QString(), true);
    PrintData(Mitte(QStringLiteral("Datum ") + Datum() + QLatin1Char(' ') + Uhrzeit(u_.Uhr()), w), true);
}

void BonDruck::DruckKorrektur(const DruckArgs& a)
{
    const int w = Breite();
    // A transfer leaves the cash as a withdrawal.
    const QString vorgang = a.kasse.vorgang == 1 ? QStringLiteral("Einlage") : QStringLiteral("Entnahme");
    PrintData(Mitte(vorgang.toUpper(), w - 2), true);
    PrintData(QString(), true);
    PrintData(BelegIdent(), true);
    PrintData(QString(), true);
    PrintData(Mitte(QStringLiteral("Bar-") + vorgang + QStringLiteral("  ")
                      + Links(Zahl(a.kasse.ausBetrag, 10, 2), 14),
                  w - 2),
        true);
    PrintData(QString(), true);
    PrintData(Mitte(QStringLiteral("Datum ") + Datum() + QLatin1Char(' ') + Uhrzeit(u_.Uhr()), w), true);
}

// ---------------------------------------------------------------- cheque and card vouchers

void BonDruck::DruckBelege(const QString& cKz)
{
    core::TdmKasse* dm = u_.Dm();
    core::Laufzeitzustand* h = u_.Zustand();
    const int w = Breite();
    // The voucher kind is Karte only when cKorrZArt, trimmed, is exactly Karte; otherwise, and
    // when there is no runtime state, it is Scheck.
    const QString art = h && h->cKorrZArt.trimmed() == QLatin1String("Karte") ? QStringLiteral("Karte")
                                                                              : QStringLiteral("Scheck");
    PrintData(Mitte(ZahlArtName(art) + QStringLiteral("-Veränderungen"), w - 2), true);
    PrintData(QString(), true);
    PrintData(BelegIdent(), true);
    PrintData(QString(), true);
    // The vouchers are read only while the table is browsing; the cursor guard puts the record
    // back after the walk.
    if (dm && dm->tabBelege.active() && dm->tabBelege.state() == xb::Table::State::Browse) {
        xb::Table& b = dm->tabBelege;
        const xb::CursorGuard zurueck(b, xb::CursorGuard::Record);
        try {
            b.setTag(QStringLiteral("mark"));
            for (b.first(); !b.isEmpty() && !b.eof(); b.next()) {
                const QString mark = FeldText(b, "MARK");
                const QString betrag = Links(Zahl(FeldZahl(b, "BETRAG"), 10, 2), 14);
                const QString wkz = FeldText(b, "WKZ");
                // Deposits and withdrawals print their mark, currency code and amount; the case of
                // the mark is not checked.
                if (GleichOhneFall(mark, QStringLiteral("Einlage"))
                    || GleichOhneFall(mark, QStringLiteral("Entnahme"))) {
                    PrintData(
                        Mitte(mark + QLatin1Char(' ') + wkz + QStringLiteral("  ") + betrag, w - 2), true);
                } else if (Gross(mark).startsWith(QLatin1String("UMBUCHEN"))) {
                    PrintData(QString(), true);
                    if (cKz == QLatin1String("BELEGEUMBENT"))
                        PrintData(
                            Mitte(QStringLiteral("Entnahme ") + ZahlArtName(FeldText(b, "KENNZ")).trimmed()
                                    + QLatin1Char(' ') + wkz + QLatin1Char(' ') + betrag,
                                w - 2),
                            true);
                    else if (cKz == QLatin1String("BELEGEUMBEIN"))
                        PrintData(
                            Mitte(QStringLiteral("Einlage ") + mark.mid(11) + QStringLiteral("  ") + betrag,
                                w - 2),
                            true);
                }
            }
        } catch (const xb::XBaseError& f) {
            Fehler(
                QStringLiteral("Die Belege konnten nicht gelesen werden:\r\n") + QString::fromUtf8(f.what()));
        }
    }
    PrintData(QString(), true);
    PrintData(Mitte(QStringLiteral("Datum ") + Datum() + QLatin1Char(' ') + Uhrzeit(u_.Uhr()), w), true);
}

// ---------------------------------------------------------------- denomination count

void BonDruck::DruckSorten(const DruckArgs& a)
{
    core::TdmKasse* dm = u_.Dm();
    const int w = Breite();
    PrintData(BelegIdent(), true);
    PrintData(QString(), true);
    DokumentStartWennC();
    PrintData(Mitte(QStringLiteral("SORTENZÄHLUNG ") + a.cWKz.trimmed(), w - 2), true);
    PrintData(QString(), true);
    // The three 12-column headings and two spaces make 38 characters, the width of both rules.
    PrintData(Rechts(QStringLiteral("Anzahl"), 12) + QLatin1Char(' ') + Rechts(QStringLiteral("Sorte"), 12)
            + QLatin1Char(' ') + Rechts(QStringLiteral("Summe"), 12),
        true);
    PrintData(Reihe(38), true);
    double summe = 0;
    if (dm && dm->SortenTable.active() && dm->SortenTable.state() == xb::Table::State::Browse) {
        xb::Table& s = dm->SortenTable;
        for (s.first(); !s.isEmpty() && !s.eof(); s.next()) {
            const double anzahl = FeldZahl(s, "MENGE");
            const double sorte = FeldZahl(s, "SORTE");
            // Each row is rounded before it is added, so the total is the sum of the printed
            // figures: 3 × 0.50 gives 1.50.
            const double betrag = core::RundeBetrag(anzahl * sorte);
            summe += betrag;
            PrintData(Rechts(Zahl(anzahl, 7, 0), 12) + QLatin1Char(' ') + Rechts(Zahl(sorte, 7, 2), 12)
                    + QLatin1Char(' ') + Rechts(Zahl(betrag, 7, 2), 12),
                true);
        }
    }
    PrintData(Reihe(38), true);
    PrintData(Links(QStringLiteral("Gesamt"), 12) + QLatin1Char(' ') + Rechts(Zahl(summe, 12, 2), 25), true);
    PrintData(QString(), true);
    PrintData(
        Mitte(QStringLiteral("Datum ") + Datum() + QStringLiteral("  Zeit ") + Uhrzeit(u_.Uhr()), w), true);
    PrintData(Mitte(Reihe(w), w), true);
}

// ---------------------------------------------------------------- counted against book

void BonDruck::DruckSollIst(const DruckArgs& a)
{
    core::TdmKasse* dm = u_.Dm();
    const int w = Breite();
    DokumentStartWennC();
    PrintData(Mitte(QStringLiteral("SOLL-IST-VERGLEICH ") + E().filiale, w - 2), true);
    PrintData(QString(), true);
    PrintData(BelegIdent(a.nBelegNr), true);
    PrintData(QString(), true);
    PrintData(QStringLiteral("Art"), true);
    PrintData(Rechts(QStringLiteral("Soll"), 10) + QLatin1Char(' ') + Rechts(QStringLiteral("Ist"), 10)
            + QLatin1Char(' ') + Rechts(QStringLiteral("Differenz"), 10),
        true);
    PrintData(Reihe(w), true);
    xb::Table* bestand
        = dm && dm->tabBestand.active() && !dm->tabBestand.isEmpty() ? &dm->tabBestand : nullptr;
    // Only cash has a counted value, from the arguments; card and cheque count as 0, so their
    // difference is minus the book value.
    const struct {
        const char* art;
        const char* feld;
        double ist;
    } bloecke[]
        = { { "Bar", "SBBAR", a.kasse.barDm }, { "Karte", "SBKREDIT", 0 }, { "Scheck", "SBSCHECK", 0 } };
    for (const auto& blk : bloecke) {
        const bool bar = &blk == &bloecke[0];
        // The book cash comes from a.barBuch when it is given, otherwise from the stock row's
        // field; with no stock row it is 0. For example, book 100.00 and counted 98.50 give a
        // difference of -1,50.
        const double soll = bar && a.barBuch ? *a.barBuch : bestand ? FeldZahl(*bestand, blk.feld) : 0;
        PrintData(Links(ZahlArtName(QString::fromLatin1(blk.art)), 8) + QStringLiteral("EUR"), true);
        PrintData(Rechts(Zahl(soll, 7, 2), 10) + QLatin1Char(' ') + Rechts(Zahl(blk.ist, 7, 2), 10)
                + QLatin1Char(' ') + Rechts(Zahl(core::RundeBetrag(blk.ist - soll), 7, 2), 10),
            true);
        PrintData(QString(), true);
    }
    PrintData(Mitte(QStringLiteral("Datum ") + Datum() + QLatin1Char(' ') + Uhrzeit(u_.Uhr()), w), true);
    KassFussTSE();
}

// ---------------------------------------------------------------- duplicate and stored receipts

void BonDruck::DruckNachdruck()
{
    core::Laufzeitzustand* h = u_.Zustand();
    const Einstellungen& e = E();
    const int w = Breite();
    // The document as the preview list holds it.
    QStringList zeilen;
    KasSchirm* k = u_.Kasse();
    // With the till open, the lines come from the till screen's preview; otherwise from the copy
    // the printer holds in vorschau_.
    if (h->lKasseOpen && k)
        zeilen = k->VorschauZeilen();
    else
        zeilen = vorschau_;
    const bool merkScreen = Ziel().bildschirm;
    Ziel().bildschirm = false;
    DokumentStartWennC();
    PrintData(Mitte(QStringLiteral("D U P L I K A T"), w), true);
    // drublfanz + 1 blank lines separate the heading from the document.
    for (int i = 0; i < e.drublfanz + 1; ++i)
        PrintData(QString(), true);
    for (const QString& z : zeilen)
        PrintData(z, true);
    Ziel().bildschirm = merkScreen;
}

// Reprints a stored receipt from the line table: every line with a nonzero quantity, then the
// header if it is still due, then the foot, and the TSE block for NDNDRUCK.
void BonDruck::DruckGespeichert(const QString& cKz, const DruckArgs& a)
{
    core::TdmKasse* dm = u_.Dm();
    if (!dm || !dm->tabKasse.active())
        return;
    xb::Table& k = dm->tabKasse;
    std::vector<std::uint32_t> zeilen;
    // The record numbers are collected first, so the printing loop works from a fixed list instead
    // of walking the table's cursor while KassPosition runs.
    for (k.first(); !k.isEmpty() && !k.eof(); k.next())
        if (FeldZahl(k, "MENGE") != 0)
            zeilen.push_back(k.recNo());
    for (std::uint32_t satz : zeilen) {
        k.goTo(satz);
        KassPosition(cKz, a);
    }
    // A receipt without lines still gets its header.
    BelegZustand& b = Beleg();
    // The flag is cleared after printing, so the header cannot print a second time for this
    // receipt.
    if (b.lKassKopf) {
        KassKopf(cKz, a);
        b.lKassKopf = false;
    }
    KassFuss(cKz);
    if (cKz == QLatin1String("NDNDRUCK"))
        KassFussTSE();
}

} // namespace till
