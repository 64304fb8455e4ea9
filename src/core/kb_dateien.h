// Files: copying a file between folders and appending text to a file.
//
// User-interface thread only; no state of their own.
//
// Folders: on this system '/' separates folders; a folder given here ends in '/'.
#pragma once

#include <QString>

namespace core {

// Copies quellOrdner + quellName to zielOrdner + zielName (joined as they stand: folders end
// in '/'). With ueberschreiben an existing target is replaced (the new file is written beside
// it and renamed over it, so a failed copy leaves the old one); without it an existing
// target fails. False when the source is missing (with meldungen: box "Kopierfehler" /
// "Diese Datei existiert nicht im angegebenen Pfad"), when a folder is empty, or when the
// copy fails (with meldungen: "Kopierfehler" / "Datei konnte nicht kopiert werden!").
bool DateiKopieren(const QString& quellOrdner, const QString& zielOrdner, const QString& quellName,
    const QString& zielName, bool ueberschreiben, bool meldungen);

// Appends text (UTF-8) to the file, creating it when missing; no line end is added. Throws
// std::runtime_error when the file cannot be created, opened or written.
void TextAnhaengen(const QString& datei, const QString& text);

} // namespace core
