// The one writer of the spacing rule of the DSFinV-K texts, and the amounts in them.
//
// Every cash point closing text (and each request body of the DSFinV-K client) is composed
// as compact JSON with one fixed spacing: keys in double quotes; a member whose value is a
// string or a number has one blank after its colon, a member whose value is an object or
// an array has none; no blank after commas or braces; no line breaks. The closing check
// (dsf_pruefung.h) finds members by exactly these key texts, so builders and check both take
// them from here.
//
// Pure functions; any thread.
#pragma once

#include <QString>
#include <QtGlobal>

namespace fiscal::dsf {

// The key of a member whose value is a string or a number: "\"name\": ".
QString Schluessel(const QString& cName);
// The key of a member whose value is an object or an array: "\"name\":".
QString SchluesselOhneBlank(const QString& cName);

// "\"name\": " + the value as a JSON string literal (every character escaped as JSON needs).
QString TextFeld(const QString& cName, const QString& cWert);
// "\"name\": " + the number text as given (unquoted).
QString ZahlFeld(const QString& cName, const QString& cZahl);
// "\"name\":{" + inhalt + "}".
QString ObjektFeld(const QString& cName, const QString& cInhalt);
// "\"name\":[" + inhalt + "]".
QString ListenFeld(const QString& cName, const QString& cInhalt);
// ObjektFeld and ListenFeld written in place, for a long text composed front to back (a
// closing's transactions): append "\"name\":{" or "\"name\":[" to ziel; the caller appends
// the content and the closing '}' or ']'.
void ObjektAuf(QString& ziel, const QString& cName);
void ListeAuf(QString& ziel, const QString& cName);

// The value fixed-point with nNachkomma decimals and "." as decimal point, taken from its
// decimal text of at most nStellen significant digits (1 to 15) and rounded half away from
// zero ("11.90", "-1.00000"). A value that rounds to zero has no sign. A value with more
// integer digits than nStellen keeps them and its nNachkomma decimals (up to 15 digits in
// all): a figure never loses a digit. Infinity and NaN give zero.
QString FestText(double wert, int nStellen, int nNachkomma);

// The amount in whole cents, rounded half up through the decimal text (Runden2NK with the
// three-digit cut) after floating noise below the 15th significant digit is dropped: so
// 10.00 + 1.90 and 11.90 give the same cents. Non-finite values give 0.
qint64 Cent(double wert);
// A number text with "." as decimal point ("11.90000", "-2.675") as whole cents, by the same
// rule as Cent (the fraction cut after its third digit, a third digit of 5 or more rounding
// away from zero). False when the text is no number.
bool TextZuCent(QStringView text, qint64* cent);
// Shortest decimal text with decimal comma of whole cents ("11,9", "-1", "0").
QString CentText(qint64 cent);

// The text laid out for reading: before "{" or "[" a line break (CR LF) and depth x 5 blanks,
// then the depth rises; before "," the same break; before "]" or "}" the break, then the
// depth falls (never below 0). Used for the diagnostic logs of closings.
QString Eingerueckt(const QString& cText);

} // namespace fiscal::dsf
