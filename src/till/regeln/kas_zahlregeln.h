// The rules of a payment that need no window and no table: the tender slots of the tender
// record, the tender kind texts, the cap of a discount tender, the amount typed by the
// cashier, a voucher number typed for a redemption, and the texts of the customer display.
//
// Plain functions over plain values. Thread-neutral.
#pragma once

#include "till/kas_tabellen.h"

#include <QString>
#include <array>
#include <optional>

namespace till {

// Tender indexes of the payment dialog; the texts are those of GibZahlArt.
constexpr int kZArtBar = 0; // "Bar"
constexpr int kZArtKarte = 1; // "Karte"
constexpr int kZArtScheck = 2; // "Scheck" (the EC button, driving the card terminal)
constexpr int kZArtGutschein = 3; // "Gutschein"
constexpr int kZArtRabatt = 4; // "Rabatt"

// The amounts BETRAG1..BETRAG21 of the tender record; a slot is used when its amount is not 0.
using SlotBetraege = std::array<double, kZahlSlots>;

// With lNextFree the first slot (1..21) whose amount is 0, 22 when all 21 are used (no slot
// left); otherwise the last used slot before it (0 when none is used). Slots are filled from
// 1 without gaps, so the walk stops at the first unused one.
int GibZahlPos(const SlotBetraege& betraege, bool lNextFree);

// The tender text of an index. Tender mode: 0 "Bar", 1 "Karte", 2 "Scheck", 3 "Gutschein",
// 4 "Rabatt". Change mode (lZurueck): only 0 "Bar" and 3 "Gutschein". Index -1 gives "Bar" in
// both modes; every other index gives "".
QString GibZahlArt(int nIndex, bool lZurueck);

// The TSE payment type of a tender text: "Bar" gives "CASH", every other text "NON_CASH".
QString GibKSVZahlArt(const QString& cKasZArt);

// The amount in whole cents (after RundeBetrag).
qint64 InCent(double betrag);

// A discount tender is allowed up to 10 % of the amount due, compared in whole cents:
// exactly 10 % is allowed, one cent more is not. A discount of 0 or less, or an amount due of
// 0 or less, is never allowed.
bool RabattErlaubt(double faellig, double rabatt);

// The largest amount the cashier may type as one tender.
inline constexpr double kMaxZahlbetrag = 10000;

enum class BetragsEingabe {
    Leer, // nothing typed (blanks only)
    Ungueltig, // not a number, more than two decimals, 0 or less, or above kMaxZahlbetrag
    Gueltig,
};
struct Zahlbetrag {
    BetragsEingabe art = BetragsEingabe::Leer;
    double wert = 0; // the amount when Gueltig, rounded to cents
};
// The amount as the cashier types it, read in the German form by the one fixed locale: a
// decimal comma (a point is taken as the comma; no thousands separators), at most two
// decimals, above 0 and at most kMaxZahlbetrag.
Zahlbetrag LiesZahlbetrag(const QString& text);

// A label's amount text (Betragstext of kas_regeln.h) read back; 0 when empty or no number.
double BetragAusText(const QString& text);

// A voucher number typed for a redemption: the number, or nullopt when the text is empty,
// "0", holds characters other than "0123456789+-,", or is no whole number above 0 that fits
// the voucher number field (10 digits).
std::optional<qint64> LiesGutscheinNummer(const QString& text);

// The remaining value of a voucher: issued value less the three redeemed amounts.
double GutscheinRestwert(double wert, double einwert1, double einwert2, double einwert3);

// The lines of the customer display around a payment, each 20 characters:
//   Gesamt  - "Gesamt  " + amount right-aligned in 12 (variant 72: "Bedrag  ")
//   Gegeben - "Gegeben  " + amount right-aligned in 11 (variant 72: "Gegeven  ")
//   Zurueck - "Zurück   " + amount right-aligned in 11 (variant 72: "Retour   ")
// Amounts with two decimals and a decimal comma.
enum class DisplayText { Gesamt, Gegeben, Zurueck };
QString DisplayZeile(DisplayText art, double betrag, bool variante72);
// An empty display line (20 blanks).
QString DisplayLeer();

} // namespace till
