// Text and byte helpers of the receipt printing: the number format of printed amounts, the
// alignments the layouts are written in, the wrapping of long TSE values, the fields of the
// TSE QR text, and the printer's control sequences.
//
// Pure functions; no table, no window, no port. Thread-neutral.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace till::drucktext {

// A number in fixed-point notation with d decimals and the decimal comma, no thousands
// separator. Never an exponent and never fewer decimals than d, however large the value (p,
// the significant digits the layouts name, is not allowed to cut cents); a value that rounds
// to zero prints without a minus sign. With d = 2 the value is rounded by core::RundeBetrag
// first, otherwise half away from zero at the d-th decimal. A value that is not finite prints
// as 0. Zahl(1234567.5, 6, 2) gives "1234567,50", Zahl(-0.004, 7, 2) gives "0,00".
QString Zahl(double x, int p, int d);
// Zahl(x, p, d) appended to out (a line built in one string).
void ZahlAn(QString& out, double x, int p, int d);
// An amount of whole cents as Zahl(cent / 100.0, p, 2) writes it, from the integer itself (no
// rounding to do, and exact also beyond the 15 digits a double keeps): ZahlCent(-1250) gives
// "-12,50", ZahlCent(0) "0,00". For sums kept in cents.
QString ZahlCent(qint64 cent);
// ZahlCent(cent) appended to out.
void ZahlCentAn(QString& out, qint64 cent);
// A number without trailing decimal zeros ("2", "2,5", "0,125"), for a quantity printed as a
// plain number.
QString KlarZahl(double x);

// Right alignment in n (core::FuellLinks): a longer text keeps its last n characters, else
// the trimmed text behind blanks. "" for n <= 0.
QString Rechts(const QString& t, int n);
// Right alignment in n that never cuts: a text longer than n is kept whole (a figure moves into
// the space beside it), a shorter one is Rechts(t, n). For the figures of a layout line.
QString RechtsGanz(const QString& t, int n);
// RechtsGanz(t, n) appended to out.
void RechtsGanzAn(QString& out, QStringView t, int n);
// RechtsGanz in place: what out holds from position ab on becomes RechtsGanz of it, so that a
// figure and its currency written into a line are aligned without a string of their own.
void RechtsAb(QString& out, qsizetype ab, int n);
// A layout line fitted into n columns without losing a digit. rechts: right-aligned and cut
// on the left as Rechts does; otherwise kept as it stands and cut on the right.
// While what a cut takes away holds no digit (blanks, a caption's letters), the line is cut
// so. Otherwise the line gives way: runs of two and more blanks shrink, the longest first,
// down to one blank, until it fits; when even that is not enough, it breaks before its last
// figure, which takes a line of its own, right-aligned in n (a figure longer than n stays
// whole), and the rest is fitted again. One line in the list for a line that fits.
// Passend("Pos. 1     Summe      EUR   12345678,90", 30) gives
// { "Pos. 1 Summe EUR   12345678,90" }.
QStringList Passend(const QString& zeile, int n, bool rechts = true);

// Left alignment in n (core::FuellRechts): a longer text keeps its first n characters, else
// the trimmed text followed by blanks. "" for n <= 0.
QString Links(const QString& t, int n);
// Centring in n (core::FuellMitte): a longer text keeps its first n characters, else the
// trimmed text behind (n - length) / 2 blanks, nothing on the right. "" for n <= 0.
QString Mitte(const QString& t, int n);
// n times c ("" for n <= 0).
QString Reihe(int n, QChar c = QLatin1Char('-'));

// The lines of a caption with a long value wrapped to the width: the first line is the
// caption and the first w characters of the value left-aligned in w (w = breite - length of
// the caption); each further piece of w characters follows on its own line behind as many
// blanks as the caption is long. An empty value gives the caption line alone. When the width
// leaves no room behind the caption (w <= 0), caption and value are one line.
QStringList UmbrochenZeilen(const QString& bez, const QString& daten, int breite);

// One field of the TSE QR text: the text with a closing ';' is cut at ';', and the field
// names a piece (1-based): "SER" 2, "TNR" 5, "SCO" 6, "STA" 7, "FIN" 8, "ZFO" 10. Any other
// name, and a piece the text does not have, give "".
QString QrFeld(const QString& qr, const QString& feld);

// ---- control sequences of the receipt printer
// n times CR LF.
QByteArray ZeilenEnden(int n);
// The document start command: ESC followed by the text (code page 1252), n times.
QByteArray DokumentStart(const QString& blf, int n);
// The stored logo: 1D 2F 30.
QByteArray Logo();
// Partial cut after feeds: 9 x CR LF, 1B 69, then n x CR LF.
QByteArray TeilSchnitt(int n);
// Full cut: n x CR LF, then 1D 56 31.
QByteArray VollSchnitt(int n);
// Form feed: 0C, then n x CR LF.
QByteArray Seitenvorschub(int n);
// Printer and display share one line: select the printer before a line (1B 3D 01), the
// display after it (1B 3D 00), and the display frame that selects the printer on a display of
// type "2" (04 01 3D 31 17).
QByteArray DruckerWaehlen();
QByteArray DruckerAbwaehlen();
QByteArray DisplayRahmenDrucker();
// A QR code (model 2, module size 4, error correction M) of the data in the printer's
// command set (GS ( k): select the model, set size and correction, store the data, print it.
// Empty when the data is empty or longer than a symbol holds (7089 bytes).
QByteArray QrCode(const QByteArray& daten);

} // namespace till::drucktext
