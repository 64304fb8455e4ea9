/*
 * Keeps the module's program kind, language and password state in one function-local static, and
 * builds message boxes, translation, padding helpers and the table opener on it. SetzSprache reads
 * the program kind, so SetzProgrammArt must run first for the helper programs to skip translation.
 * Uebersetze looks each text up in the language table under tag IDXDE and appends German texts it
 * does not find. Meldung and the question boxes translate through it. The opener handles the two
 * credential tables apart: they open under TabellenPasswort(), which LeereModulZustand empties for
 * good.
 */
#include "core/lib2.h"

#include "system/config.h"
#include "system/message_service.h"
#include "system/paths.h"
#include "system/program.h"
#include "xbase/edit_guard.h"
#include "xbase/error.h"
#include "xbase/table.h"

#include <algorithm>

namespace core {
namespace {

// sprachFeld is the upper-case field name of the language in the table. passwortGeleert stays set
// once LeereModulZustand has run.
struct Zustand {
    ProgrammArt art = ProgrammArt::Hauptprogramm;
    QString sprache;
    QString sprachFeld;
    xb::Table* tabelle = nullptr;
    bool passwortGeleert = false;
};

Zustand& zustand()
{
    // A function-local static, created on first use and shared by every routine of this module.
    static Zustand z;
    return z;
}

// The IDXDE key width: a text is upper-cased, cut to 60 characters and padded with blanks to 60.
constexpr int kSchluesselLaenge = 60;
const char* const kCaption = "Softwareentwicklung Lemberan";

bool keineUebersetzung(const QString& sprache)
{
    return sprache.isEmpty() || sprache == QLatin1String("Deutsch");
}

QString rechtsGetrimmt(QString s)
{
    int n = int(s.size());
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    s.truncate(n);
    return s;
}

QString ohneFuehrendeLeerzeichen(const QString& s)
{
    int i = 0;
    while (i < s.size() && s.at(i) == QLatin1Char(' '))
        ++i;
    return s.mid(i);
}

} // namespace

void SetzProgrammArt(ProgrammArt art)
{
    zustand().art = art;
}

bool SetzSprache(const QString& sprache, xb::Table* sprachTabelle)
{
    auto& z = zustand();
    // The old language is cleared first, so a refused language leaves translation off, while the
    // table pointer is still stored.
    z.sprache.clear();
    z.sprachFeld.clear();
    z.tabelle = sprachTabelle;
    if (z.art == ProgrammArt::Hilfsprogramm || keineUebersetzung(sprache))
        return true;
    // The language names a table field: " english " is looked up as the field ENGLISH.
    const QString feld = sprache.trimmed().toUpper();
    if (!sprachTabelle || !sprachTabelle->active() || !sprachTabelle->hasField(feld)) {
        Meldung(QStringLiteral("Sprache"),
            QStringLiteral("Die Sprache \"%1\" ist in der Sprachtabelle MATRANS.DBF nicht vorhanden. "
                           "Die Texte werden in Deutsch angezeigt.")
                .arg(sprache));
        return false;
    }
    z.sprache = sprache;
    z.sprachFeld = feld;
    return true;
}

QString Sprache()
{
    return zustand().sprache;
}

QString TabellenPasswort()
{
    // After LeereModulZustand this stays empty even though the settings still hold a password.
    if (zustand().passwortGeleert)
        return {};
    return vdsys::activeConfig().tablePassword();
}

void LeereModulZustand()
{
    auto& z = zustand();
    z.sprache.clear();
    z.sprachFeld.clear();
    z.tabelle = nullptr;
    z.passwortGeleert = true;
}

void Meldung(const QString& caption, const QString& text)
{
    vdsys::messages().warning(Uebersetze(caption), Uebersetze(text));
}

void Warnung(const QString& caption, const QString& text)
{
    vdsys::messages().warning(caption, text);
}

int FrageJaNein(const QString& caption, const QString& text)
{
    // Any answer other than Yes gives IDNO.
    return vdsys::messages().askYesNo(Uebersetze(caption), Uebersetze(text)) == vdsys::Answer::Yes ? IDYES
                                                                                                   : IDNO;
}

int FrageJaNeinVorgabeNein(const QString& caption, const QString& text)
{
    return vdsys::messages().askYesNoDefaultNo(Uebersetze(caption), Uebersetze(text)) == vdsys::Answer::Yes
        ? IDYES
        : IDNO;
}

QString Uebersetze(const QString& text)
{
    const auto& z = zustand();
    if (text.isEmpty() || keineUebersetzung(z.sprache) || z.sprachFeld.isEmpty())
        return text;
    QString arbeit = text;
    // Ampersands are removed before the lookup, so "&Datei" and "Datei" share one row. On a miss,
    // the text is returned with its ampersands.
    arbeit.remove(QLatin1Char('&'));
    xb::Table* t = z.tabelle;
    if (!t || !t->active())
        return text;
    try {
        const QString deutsch = ohneFuehrendeLeerzeichen(arbeit);
        QString schluessel = deutsch.toUpper().left(kSchluesselLaenge);
        schluessel = schluessel.leftJustified(kSchluesselLaenge, QLatin1Char(' '));
        // The tag is set only when another one is active, and the table is left on IDXDE for later
        // calls.
        if (t->tag().compare(QLatin1String("IDXDE"), Qt::CaseInsensitive) != 0)
            t->setTag(QStringLiteral("IDXDE"));
        const int deutschIdx = t->fieldIndex(QStringLiteral("DEUTSCH"));
        if (deutschIdx < 0)
            return text;
        // Only as much of the text as fits in the DEUTSCH field is stored and compared.
        const int breite = t->fields()[std::size_t(deutschIdx)].width;
        const QString gespeichert = deutsch.left(breite);
        // Among the rows of the key, one that holds exactly this text wins.
        QString uebersetzung;
        bool gefunden = false;
        bool genau = false;
        // The first row of the key gives the fallback translation. The scan ends at the first row
        // whose padded key differs.
        if (t->seek(schluessel)) {
            gefunden = true;
            uebersetzung = rechtsGetrimmt(t->asString(z.sprachFeld));
            for (; !t->eof(); t->next()) {
                const QString key = t->asString(deutschIdx)
                                        .toUpper()
                                        .left(kSchluesselLaenge)
                                        .leftJustified(kSchluesselLaenge, QLatin1Char(' '));
                if (key != schluessel)
                    break;
                if (rechtsGetrimmt(t->asString(deutschIdx)) == rechtsGetrimmt(gespeichert)) {
                    genau = true;
                    uebersetzung = rechtsGetrimmt(t->asString(z.sprachFeld));
                    break;
                }
            }
        }
        // Without an exact row, the text is appended with only DEUTSCH set. Texts that merely
        // share a 60-character key are therefore still added, and each is stored once, since the
        // next call finds it.
        if (!genau) {
            xb::EditGuard g(*t, xb::EditGuard::Mode::Append);
            t->setString(QStringLiteral("DEUTSCH"), gespeichert);
            g.fertig();
        }
        // An empty translation field gives back the original text.
        if (gefunden && !uebersetzung.isEmpty())
            return uebersetzung;
        return text;
    } catch (const std::exception&) {
        return text;
    }
}

QString Wiederhole(const QString& text, int n)
{
    return n <= 0 ? QString() : text.repeated(n);
}

namespace {

// pad times fill, then t; t itself when there is nothing to pad and nothing was trimmed.
QString Gepolstert(const QString& text, QStringView t, qsizetype vorne, qsizetype hinten, QChar fill)
{
    if (vorne == 0 && hinten == 0 && t.size() == text.size())
        return text;
    QString s(vorne + t.size() + hinten, Qt::Uninitialized);
    QChar* d = s.data();
    std::fill_n(d, vorne, fill);
    std::copy(t.begin(), t.end(), d + vorne);
    std::fill_n(d + vorne + t.size(), hinten, fill);
    return s;
}

} // namespace

QString FuellLinks(const QString& text, int n, QChar fill)
{
    // Example: FuellLinks(" 42 ", 5, '0') has length 4, which fits. The trimmed "42" gets three
    // fill characters, giving "00042". A longer text keeps its last n characters untrimmed.
    if (text.size() > n)
        return text.right(n);
    const QStringView t = QStringView(text).trimmed();
    return Gepolstert(text, t, qMax<qsizetype>(0, n - t.size()), 0, fill);
}

QString FuellRechts(const QString& text, int n, QChar fill)
{
    if (text.size() > n)
        return text.left(n);
    const QStringView t = QStringView(text).trimmed();
    return Gepolstert(text, t, 0, qMax<qsizetype>(0, n - t.size()), fill);
}

QString FuellMitte(const QString& text, int n, QChar fill)
{
    if (text.size() > n)
        return text.left(n);
    const QStringView t = QStringView(text).trimmed();
    // Example: FuellMitte("ab", 7, '*') computes (7 - 2) / 2 = 2 and gives "**ab", shorter than n
    // because the right side is never padded.
    return Gepolstert(text, t, qMax<qsizetype>(0, (n - t.size()) / 2), 0, fill);
}

QString ErsetzeAlle(const QString& text, const QString& search, const QString& replacement)
{
    // An empty search is refused as well. Each pass searches from the start again, so a new
    // occurrence formed around a replacement is replaced too: "aab" with "ab" -> "b" becomes "ab",
    // then "b".
    if (search.isEmpty() || replacement.contains(search))
        return text;
    QString s = text;
    for (qsizetype i = s.indexOf(search); i >= 0; i = s.indexOf(search))
        s.replace(i, search.size(), replacement);
    return s;
}

namespace {

void oeffnerMeldung(const xb::Table& t, const char* code)
{
    QString datei = t.tableName();
    // Only the main program also names the database. The helper programs show the table's file
    // name alone.
    if (zustand().art == ProgrammArt::Hauptprogramm) {
        // An alias is joined to the name by a backslash, a folder by its own separator.
        const QString db = t.databaseName();
        datei = db.contains(QLatin1Char('/')) ? vdsys::joinPath(db, t.tableName())
                                              : db + QLatin1Char('\\') + t.tableName();
    }
    Meldung(QString::fromLatin1(kCaption),
        QStringLiteral(
            "Fehler beim öffnen der Datei %1 (%2). Rufen Sie die Hotline an. Das Programm wird beendet!")
            .arg(datei, QString::fromLatin1(code)));
    // The end of the program is only requested here, so the calling loop still goes on with its
    // next table.
    vdsys::requestProgramEnd(1);
}

bool istZugangsTabelle(const xb::Table& t)
{
    // Compared in lower case, so the file names match in any case.
    const QString n = t.tableName().toLower();
    return n == QLatin1String("kvar2.dbf") || n == QLatin1String("kv2stamm.dbf");
}

// A credential table found plain with records is enciphered in place; while another user
// has it open this waits for the next opening.
void verschluesselnWennMoeglich(xb::Table& t, const QString& passwort)
{
    const QString pfad = t.filePath();
    // The table is closed before its file is enciphered, then reopened under the password.
    t.close();
    try {
        xb::encipherTable(pfad, passwort);
    } catch (const xb::XBaseError& e) {
        // Any other error passes to the caller's handler, which reports it as CRAC-Err.
        if (e.kind() != xb::ErrorKind::InUse)
            throw;
    }
    t.setPassword(passwort);
    t.open();
}

bool oeffneEine(xb::Table& t, bool oeffnen)
{
    if (!istZugangsTabelle(t)) {
        try {
            // Ordinary tables open without a password. One that turns out enciphered is refused
            // with NO-Err after opening.
            t.setPassword(QString());
            t.setActive(oeffnen);
            if (oeffnen)
                t.refresh();
        } catch (const xb::XBaseError& e) {
            // An enciphered table cannot be read without its password.
            oeffnerMeldung(t, e.kind() == xb::ErrorKind::WrongPassword ? "NO-Err" : "NOAC-Err");
            return false;
        } catch (const std::exception&) {
            oeffnerMeldung(t, "NOAC-Err");
            return false;
        }
        if (oeffnen && t.isEncrypted()) {
            oeffnerMeldung(t, "NO-Err");
            return false;
        }
        return true;
    }
    try {
        const QString passwort = TabellenPasswort();
        t.setPassword(passwort);
        t.setActive(oeffnen);
        if (!oeffnen)
            return true;
        t.refresh();
        t.first();
        // Only a plain table with at least one record is enciphered; an empty plain one stays
        // plain until it holds records.
        if (!t.isEncrypted() && t.recordCount() > 0)
            verschluesselnWennMoeglich(t, passwort);
        return true;
    } catch (const std::exception&) {
        oeffnerMeldung(t, "CRAC-Err");
        return false;
    }
}

} // namespace

bool OeffneTabellen(const std::vector<xb::Table*>& tabellen, bool oeffnen)
{
    bool alle = true;
    // Null entries are skipped and do not count as failures.
    for (xb::Table* t : tabellen)
        if (t && !oeffneEine(*t, oeffnen))
            alle = false;
    return alle;
}

bool OeffneTabellen(std::initializer_list<xb::Table*> tabellen, bool oeffnen)
{
    return OeffneTabellen(std::vector<xb::Table*>(tabellen), oeffnen);
}

bool OeffneAliasTabellen(const std::vector<xb::Table*>& modul, const QString& alias)
{
    bool alle = true;
    for (xb::Table* t : modul)
        if (t && t->databaseName() == alias && !OeffneTabellen({ t }, true))
            alle = false;
    return alle;
}

} // namespace core
