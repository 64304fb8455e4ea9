// Text helpers: folder separators, pieces of a separated text, alignment in columns, line
// ends, and the umlauts for devices that show an 8-bit DOS code page.
//
// Functions of their arguments alone; they keep no state.
//
// Folders: on this system '/' separates folders. Routines that the program names after the
// Windows backslash (MitBackslash) keep their names and work with '/'.
#pragma once

#include <QChar>
#include <QString>

namespace core {

// Appends '/' when the last character is not '/'; an empty path gives "/". (The routine is
// named after the Windows separator; on this system '/' separates folders.) Callers check a
// folder with vdsys::requireFolder() before any file operation.
QString MitBackslash(const QString& pfad);

// The n-th piece of text cut at separator: n times the part before the first separator is
// taken and the text goes on after it. When no separator is left, the piece is empty and the
// text stays. So "12,345," with ',' and 2 gives "345", "12" with 2 gives "" (the part after the
// last separator comes back only when the text ends with one). n <= 0 gives "".
QString GibTeilString(const QString& text, QChar trenner, int n);

QString LinksTeil(const QString& text, int n); // the first n characters ("" for n <= 0)
QString ZeichenWiederholen(const QString& text, int n); // the text n times ("" for n <= 0)
// Right alignment: a text longer than breite gives its last breite characters; otherwise the
// text trimmed of blanks, behind fill characters up to breite.
QString RechtsBuendig(const QString& text, int breite, QChar fuell);
// Left alignment: a longer text gives its first breite characters; otherwise the trimmed
// text followed by fill characters up to breite.
QString LinksBuendig(const QString& text, int breite, QChar fuell);
QString GibZeilenumbrueche(int n); // n times CR LF

// Replaces ä Ä ü Ü ö Ö ß by the characters whose code page 1252 bytes are the code page
// 437/850 bytes of the replaced ones (ä -> U+201E = 0x84, ...), so that a device fed with the
// text's CP1252 bytes shows the umlauts. Other characters stay. ü becomes U+0081, for which
// code page 1252 has no character: xb::toCp1252 writes it as the byte 0x81 (it keeps the five
// unassigned bytes as the control characters of the same value), so the text must reach the
// device through that encoder, not one that writes '?' for it.
QString UmlauteNachOem(const QString& text);

} // namespace core
