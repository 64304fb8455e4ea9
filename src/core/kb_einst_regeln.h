// Checks of the values the settings dialog stores in the till's settings record.
//
// Each check returns an empty text when the value may be stored, otherwise the German message
// that tells the user why not (caption of the box: kEinstellungenTitel). Plain functions,
// without a window, so they can be called and tested alone.
#pragma once

#include "core/kb_kvardat.h"

#include <QString>
#include <optional>

namespace core {

inline constexpr const char* kEinstellungenTitel = "Einstellungen";

// The till identification KASSNR: 1 to 10 letters (A-Z, a-z), digits, '-' and '_'. The names
// of the program modes "ZENTRAL" and "FILAB" (any case) are refused: the command line would
// take them as modes.
QString PruefeKassenIdentifikation(const QString& kennung);

// The range a numeric setting may take: serial ports 0 to 20 (0: no device), every other
// number the dialog edits 0 to 99999999 (eight digits, no negative widths, counts, times or
// accounts). std::nullopt for a field the dialog does not edit as a number.
struct ZahlBereich {
    qint64 von;
    qint64 bis;
};
std::optional<ZahlBereich> EinstellungsZahlBereich(KvFeld feld);

// A numeric setting typed as text (blanks around it ignored; an empty text is 0). bezeichnung
// names the entry in the message. On success the number is put into *wert (when not null).
// Refused: a text that is no whole number, a number outside EinstellungsZahlBereich(feld).
QString PruefeEinstellungsZahl(KvFeld feld, const QString& text, const QString& bezeichnung, qint64* wert);

// The card terminal's password (setting devices/terminal_password): exactly six digits 0-9, as
// the terminal takes it (three bytes BCD). The message never repeats the text.
QString PruefeTerminalPasswort(const QString& passwort);

} // namespace core
