// The F-key bar: which of the keys F2 to F10 the active window serves, with a code and a hint
// per key.
//
// The bar is a row of buttons SpB_F1 to SpB_F10 in a hidden tool bar of the main window
// (FTastenLeiste); an enabled button means the key is switched on, and the key routines of
// kb_tasten.h (FTasteAn) honour F2, F3 and F5 only then. A window keeps its own set in two
// arrays of ten texts, codes and hints, of which entries 1 to 9 stand for F2 to F10 (entry 0,
// F1, is never set): it sets them when it is created or a field gains the focus
// (SetzFTasten), brings them back on activation (SetzFTastenArray) and clears bar and arrays
// when it closes (LoescheFTasten).
//
// A non-empty code switches its key on and names the key's picture ("f2_neu", "f5_info");
// an empty code switches it off; the code "NIL" leaves the key and the arrays as they are.
//
// User-interface thread only. Without a main window only the arrays change.
#pragma once

#include <QString>
#include <array>

class QAbstractButton;
class QToolBar;

namespace core {

class Tfokbhau;

// A window's F-key texts: entries 1..9 for F2..F10.
using FTastenTexte = std::array<QString, 10>;

// The code that leaves a key unchanged.
inline constexpr char kFTasteNil[] = "NIL";

// Code and hint of one key, as SetzFTasten takes them.
struct FTaste {
    QString code;
    QString hint;
};
// F1, F2, ..., F10 in this order.
using FTastenFolge = std::array<FTaste, 10>;

// The main window's bar: found, or the first time made (hidden, every key off).
QToolBar* FTastenLeiste(Tfokbhau& hau);
// Button SpB_F<n> of the main window's bar (n 1..10); null without main window.
QAbstractButton* FTastenKnopf(int n);

// One key: "NIL" changes nothing; otherwise the button is switched on for a non-empty code
// (its hint the given one, its picture the code) and off for an empty one (hint emptied,
// the key's plain picture "f<n>_f<n>"); the entry of the button's index in codes and hints
// becomes code and hint. The index comes from the button's name, compared without case:
// SpB_F2 1, ... SpB_F10 9, any other button 0. A null button changes nothing.
void SetzFTaste(QAbstractButton* knopf, const QString& code, const QString& hint, FTastenTexte& hints,
    FTastenTexte& codes);
// SetzFTaste for F2 to F10 in this order with the pairs given for them; the pair for F1 is
// ignored. Without main window the arrays are set as the buttons would set them.
void SetzFTasten(const FTastenFolge& tasten, FTastenTexte& codes, FTastenTexte& hints);
// SetzFTaste for F2 to F10 from entries 1 to 9 of the arrays (a window's own set brought back).
void SetzFTastenArray(FTastenTexte& codes, FTastenTexte& hints);
// Every key F2..F10 off and the arrays' entries emptied.
void LoescheFTasten(FTastenTexte& codes, FTastenTexte& hints);

// The picture a button of the bar shows now (its code, or its plain picture).
QString FTastenBild(int n);

} // namespace core
