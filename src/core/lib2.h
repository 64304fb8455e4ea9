// Message boxes, translation of window texts, text alignment and the table opener.
//
// All routines run on the user-interface thread. Message boxes go through the program's
// message service (vdsys::messages()), so tests script their answers.
#pragma once

#include <QString>
#include <initializer_list>
#include <vector>

namespace xb {
class Table;
}

namespace core {

// Windows' answers of a question box.
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Which program the routines run in. tellboot and Update never translate, and their opener
// messages name a table by its file name alone.
enum class ProgrammArt { Hauptprogramm, Hilfsprogramm };
void SetzProgrammArt(ProgrammArt art);

// Sets the translation language and the language table (MATRANS.DBF, open, tag IDXDE).
// An empty language or "Deutsch" switches translation off. A language without a field in
// the table gives one warning and German texts; the result is then false.
bool SetzSprache(const QString& sprache, xb::Table* sprachTabelle);
QString Sprache();

// The table password of the credential tables (from the settings; cleared with
// LeereModulZustand).
QString TabellenPasswort();
// Clears language and password, as at the end of the program.
void LeereModulZustand();

void Meldung(const QString& caption, const QString& text);
int FrageJaNein(const QString& caption, const QString& text); // Yes is the default
int FrageJaNeinVorgabeNein(const QString& caption, const QString& text); // No is the default
// A modal box with the warning icon and an OK button; the texts are shown as given (not
// translated).
void Warnung(const QString& caption, const QString& text);

// The text in the current language; never fails. A German text not yet in the language
// table is added to it once.
QString Uebersetze(const QString& text);

QString Wiederhole(const QString& text, int n);
// Right alignment: a text longer than n gives its last n characters; otherwise the trimmed
// text behind fill characters up to n.
QString FuellLinks(const QString& text, int n, QChar fill);
// Left alignment: a text longer than n gives its first n characters; otherwise the trimmed
// text followed by fill characters up to n.
QString FuellRechts(const QString& text, int n, QChar fill);
// Centring: a text longer than n gives its first n characters; otherwise the trimmed text
// behind (n - length) / 2 fill characters, nothing on the right.
QString FuellMitte(const QString& text, int n, QChar fill);
// Replaces the first remaining occurrence of search until none is left. A replacement that
// contains the search text is refused (the text is returned unchanged), since it would never end.
QString ErsetzeAlle(const QString& text, const QString& search, const QString& replacement);

// Opens (oeffnen true) or closes each table in list order. The credential tables
// (kvar2.dbf, kv2stamm.dbf) are opened under the table password, and one found plain with
// records is enciphered; an ordinary table that turns out enciphered, or any table that
// fails, shows the message box with its error code and asks the program to end. Every
// table of the list is still processed, each failure with its own box. Returns false when
// any table failed: the caller then stops before writing anything.
bool OeffneTabellen(const std::vector<xb::Table*>& tabellen, bool oeffnen);
bool OeffneTabellen(std::initializer_list<xb::Table*> tabellen, bool oeffnen);

// Opens, one at a time, every table of the list whose database name is exactly alias.
bool OeffneAliasTabellen(const std::vector<xb::Table*>& modul, const QString& alias);

} // namespace core
