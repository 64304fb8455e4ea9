/*
 * Checks a cash point closing's three JSON texts (business-case statement, payment statement,
 * transactions) against one another by searching for the exact key texts of dsf_json.h instead of
 * parsing JSON. Pruefung runs three passes in order: VAT ids and placeholder gross amounts, per
 * business case the sums per VAT id against the lines of the transactions, and per payment type
 * the statement's sums against the transactions' payment sections; each failure adds a message and
 * clears ok. CPClosingOK collects the messages, writes a log of all texts through SchreibeDsfLog
 * and shows one box. GibJSONFeld cuts out one member's raw value.
 */
#include "fiscal/dsf_pruefung.h"

#include "core/kb_hau.h"
#include "fiscal/dsf_json.h"
#include "system/config.h"
#include "system/message_service.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QStringList>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fiscal {

using namespace dsf;

const QString kDsfPruefTitel = QStringLiteral("FEHLER HOTLINE ANRUFEN!");
const QString kDsfParseLog = QStringLiteral("dsfParseError.log");

namespace {

// Joins the messages and separates the log's sections.
const QString kCrLf = QStringLiteral("\r\n");
// The opening balance's business case name, quotes included as quoteAb returns it; the statement
// pass skips it.
const QString kAnfangsbestand = QStringLiteral("\"Anfangsbestand\"");
// 999999900 cents, the gross of 9999999.00 that the messages name as the placeholder.
constexpr qint64 kPlatzhalterCent = 999999900;

// The key texts the builders write (dsf_json.h).
struct Schluessel_ {
    // exclEnde carries the leading comma, so an incl_vat number ends exactly at ,"excl_vat":;
    // lineCase is the business case object of a line with its type key.
    QString type = Schluessel(QStringLiteral("type"));
    QString vatId = Schluessel(QStringLiteral("vat_definition_export_id"));
    QString incl = Schluessel(QStringLiteral("incl_vat"));
    QString exclEnde = QLatin1Char(',') + SchluesselOhneBlank(QStringLiteral("excl_vat"));
    QString lineCase = SchluesselOhneBlank(QStringLiteral("business_case")) + QLatin1Char('{')
        + Schluessel(QStringLiteral("type"));
    QString item = SchluesselOhneBlank(QStringLiteral("item"));
    QString amount = Schluessel(QStringLiteral("amount"));
    QString payTypes = SchluesselOhneBlank(QStringLiteral("payment_types"));
    QString lines = SchluesselOhneBlank(QStringLiteral("lines"));
    QString head = SchluesselOhneBlank(QStringLiteral("head"));
};

const Schluessel_& K()
{
    // Built once on first use; the static initialisation is thread-safe by the language.
    static const Schluessel_ k;
    return k;
}

qsizetype findeVor(const QString& text, const QString& was, qsizetype ab, qsizetype bis)
{
    // bis is clamped to the text; an empty or inverted stretch such as ab 5, bis 3 gives -1
    // without searching.
    bis = qMin(bis, text.size());
    if (ab < 0 || ab >= bis)
        return -1;
    // Searched within [ab, bis) only, so a key missing from a malformed text costs no more
    // than the stretch it was looked for in.
    const qsizetype i = QStringView(text).mid(ab, bis - ab).indexOf(was);
    return i < 0 ? -1 : ab + i;
}

qsizetype naechstes(const QString& text, const QString& was, qsizetype ab)
{
    // Not found gives text.size(), so the result serves directly as an end bound.
    if (ab < 0 || ab > text.size())
        return text.size();
    const qsizetype i = text.indexOf(was, ab);
    return i < 0 ? text.size() : i;
}

// The quoted text at pos, its quotes included ("\"Umsatz\""); an escaped quote does not end
// it. Empty when pos holds no quote or the quote is not closed.
QString quoteAb(const QString& text, qsizetype pos)
{
    if (pos < 0 || pos >= text.size() || text[pos] != QLatin1Char('"'))
        return QString();
    for (qsizetype i = pos + 1; i < text.size(); ++i) {
        // A backslash skips the next character: for "a\"b" the whole text with both outer quotes
        // is returned.
        if (text[i] == QLatin1Char('\\')) {
            ++i;
            continue;
        }
        if (text[i] == QLatin1Char('"'))
            return text.mid(pos, i - pos + 1);
    }
    return QString();
}

// A number text with "." as decimal point, as cents; false when it is no number.
bool zahlCent(QStringView t, qint64* cent)
{
    return TextZuCent(t, cent);
}

// The "incl_vat" amount following the entry key at pos (up to ,"excl_vat":, not beyond bis).
bool inclAb(const QString& text, qsizetype pos, qsizetype bis, qint64* cent)
{
    // The number sits between the incl_vat key and ,"excl_vat":; for "incl_vat":
    // 11.90,"excl_vat":{ the text " 11.90" gives 1190 after TextZuCent trims it.
    const qsizetype i = findeVor(text, K().incl, pos, bis);
    if (i < 0)
        return false;
    const qsizetype a = i + K().incl.size();
    const qsizetype e = findeVor(text, K().exclEnde, a, bis);
    if (e < 0)
        return false;
    return zahlCent(QStringView(text).mid(a, e - a), cent);
}

// The "amount" of a payment entry: after the key up to the next "}", within [pos, bis).
bool amountAb(const QString& text, qsizetype pos, qsizetype bis, qint64* cent)
{
    // The amount must be the last member before its entry's closing brace: "amount": 5.00} gives
    // 500, and a key only after that brace is not found.
    const qsizetype zu = naechstes(text, QStringLiteral("}"), pos);
    const qsizetype i = findeVor(text, K().amount, pos, qMin(bis, zu));
    if (i < 0)
        return false;
    const qsizetype a = i + K().amount.size();
    return zahlCent(QStringView(text).mid(a, zu - a), cent);
}

// The next occurrence of a key at or after a position that only moves forward: each search
// starts where the last one ended, so a whole scan stays linear even when the key is rare.
class Naechstes {
public:
    Naechstes(const QString& text, const QString& was)
        : text_(text)
        , was_(was)
    {
    }
    // Positions must not decrease: a cached hit at or beyond pos is returned without searching,
    // e.g. found 120, then ab(100) gives 120 and ab(130) searches from 130. Once nothing is found
    // the text size is cached and every later call returns it.
    qsizetype ab(qsizetype pos)
    {
        if (gefunden_ >= pos)
            return gefunden_;
        const qsizetype i = pos > text_.size() ? -1 : text_.indexOf(was_, pos);
        gefunden_ = i < 0 ? text_.size() : i;
        return gefunden_;
    }

private:
    // References only: the text and key must outlive the object.
    const QString& text_;
    const QString& was_;
    qsizetype gefunden_ = -1;
};

// gesamt sums the payment statement's entries of the type, positionen the transactions' payment
// sections.
struct Zahlart {
    QString typ;
    qint64 gesamt = 0;
    qint64 positionen = 0;
};

// Holds references to the three texts, which must outlive it; laufen is meant to run once, since
// results only accumulate.
class Pruefung {
public:
    Pruefung(const QString& bc, const QString& pay, const QString& trans)
        : bc_(bc)
        , pay_(pay)
        , trans_(trans)
    {
    }

    void laufen()
    {
        vorpruefung();
        geschaeftsvorfaelle();
        zahlungen();
    }

    // ok turns false only inside fehler, together with a message.
    bool ok = true;
    QStringList meldungen;

private:
    void fehler(const QString& m)
    {
        ok = false;
        meldungen << m;
    }

    // VAT ids without DSFinV-K meaning and the placeholder of a gross amount unequal net + VAT
    // (in the transactions; the statement's is named with its business case). One pass over
    // each text's entries.
    void vorpruefung()
    {
        QStringList gemeldet;
        bool platzhalter = false;
        for (const QString* t : { &bc_, &trans_ }) {
            // The id runs from after the key to the next comma or brace. Only a single digit 1 to
            // 7 is valid, so "8", "10" or an empty id fail; each bad id is reported once across
            // both texts.
            for (qsizetype i = t->indexOf(K().vatId); i >= 0; i = t->indexOf(K().vatId, i + 1)) {
                const qsizetype a = i + K().vatId.size();
                qsizetype e = a;
                while (e < t->size() && t->at(e) != QLatin1Char(',') && t->at(e) != QLatin1Char('}'))
                    ++e;
                const QStringView id = QStringView(*t).mid(a, e - a).trimmed();
                const bool gueltig = id.size() == 1 && id[0] >= QLatin1Char('1') && id[0] <= QLatin1Char('7');
                if (!gueltig && !gemeldet.contains(id)) {
                    gemeldet << id.toString();
                    fehler(QStringLiteral(
                        "Fehler: USt-ID %1 ist keine DSFinV-K-USt-ID (Steuersatz ohne Zuordnung)")
                               .arg(id));
                }
                // Checked only in the transactions and only until the first hit: the incl_vat
                // searched lies after this id and before the next "}" (the bound includes that
                // brace).
                qint64 c = 0;
                if (t == &trans_ && !platzhalter
                    && inclAb(trans_, i, naechstes(trans_, QStringLiteral("}"), i) + 1, &c)
                    && c == kPlatzhalterCent)
                    platzhalter = true;
            }
        }
        if (platzhalter)
            fehler(QStringLiteral("Fehler in transactions: Brutto ungleich Netto + USt (9999999)"));
    }

    void geschaeftsvorfaelle()
    {
        QStringList statementTypen;
        // One pass over the lines: their business cases in order of appearance, and per
        // business case the sums per VAT id of each line's first entry.
        QStringList transTypen;
        // Ten sums per business case, indexed by the digit after the VAT key.
        QHash<QString, std::array<qint64, 10>> linienSummen;
        Naechstes naechsterTyp(trans_, K().type), naechstesItem(trans_, K().item);
        for (qsizetype l = trans_.indexOf(K().lineCase); l >= 0; l = trans_.indexOf(K().lineCase, l + 1)) {
            const qsizetype lp = l + K().lineCase.size();
            const QString ltyp = quoteAb(trans_, lp);
            if (ltyp.isEmpty())
                continue;
            // The first appearance of a case fixes its place in transTypen, the order used for the
            // final missing-case messages.
            auto it = linienSummen.find(ltyp);
            if (it == linienSummen.end()) {
                transTypen << ltyp;
                it = linienSummen.insert(ltyp, std::array<qint64, 10> {});
            }
            // The line's business case ends at the next "type" or at the line's item.
            const qsizetype bis = qMin(naechsterTyp.ab(lp + 1), naechstesItem.ab(lp));
            const qsizetype v = findeVor(trans_, K().vatId, lp, bis);
            if (v < 0)
                continue;
            const qsizetype z = v + K().vatId.size();
            // Only the first character is read; a non-digit gives index 0, so the index always
            // stays within 0 to 9.
            const int id = (z < trans_.size() && trans_[z].isDigit()) ? trans_[z].digitValue() : 0;
            qint64 c = 0;
            // Placeholder amounts stay out of the line sums; vorpruefung reports them.
            if (inclAb(trans_, v, bis, &c) && c != kPlatzhalterCent)
                (*it)[size_t(id)] += c;
        }
        // Each statement entry reaches up to the next type key; t is advanced before the skip so
        // skipped entries cannot repeat.
        for (qsizetype t = bc_.indexOf(K().type); t >= 0;) {
            const qsizetype namePos = t + K().type.size();
            const qsizetype next = bc_.indexOf(K().type, namePos);
            const qsizetype ende = next < 0 ? bc_.size() : next;
            const QString typ = quoteAb(bc_, namePos);
            t = next;
            if (typ.isEmpty() || typ == kAnfangsbestand)
                continue;
            if (!statementTypen.contains(typ))
                statementTypen << typ;

            qint64 gesamt[10] = {};
            bool platzhalter = false;
            // Every VAT id in the entry adds its gross to its index; a placeholder is flagged once
            // per case instead of summed.
            for (qsizetype v = findeVor(bc_, K().vatId, namePos, ende); v >= 0;
                 v = findeVor(bc_, K().vatId, v + 1, ende)) {
                const qsizetype z = v + K().vatId.size();
                const int id = (z < bc_.size() && bc_[z].isDigit()) ? bc_[z].digitValue() : 0;
                qint64 c = 0;
                if (inclAb(bc_, v, ende, &c)) {
                    if (c == kPlatzhalterCent)
                        platzhalter = true;
                    else
                        gesamt[id] += c;
                }
            }
            if (platzhalter)
                fehler(QStringLiteral("Fehler bei business_case: ") + typ + kCrLf
                    + QStringLiteral(" Brutto ungleich Netto + USt (9999999)"));

            // A case absent from the lines compares against zeros. Each of the ten ids gives its
            // own message, e.g. 1190 against 1000 on id 1 reads "(1) Gesamt= 11,9 / Positionen=
            // 10".
            const std::array<qint64, 10> positionen = linienSummen.value(typ, std::array<qint64, 10> {});
            for (int id = 0; id < 10; ++id)
                if (gesamt[id] != positionen[size_t(id)])
                    fehler(QStringLiteral("Fehler bei business_case: ") + typ + kCrLf + QStringLiteral(" (")
                        + QString::number(id) + QStringLiteral(") Gesamt= ") + CentText(gesamt[id])
                        + QStringLiteral(" / Positionen= ") + CentText(positionen[size_t(id)]));
        }
        // A case found in the lines but never in the statement gets its own message; cases only in
        // the statement are covered by the zero comparison above.
        for (const QString& typ : std::as_const(transTypen))
            if (!statementTypen.contains(typ))
                fehler(QStringLiteral("Fehler bei business_case: ") + typ + kCrLf
                    + QStringLiteral(" Keine Summeneintrag im cash_statement gefunden!"));
    }

    // Sums per payment type over the payment sections of the transactions, in one pass.
    QHash<QString, qint64> transaktionsSummen() const
    {
        // The cursors move forward because sections are visited in text order, so the scan stays
        // linear.
        QHash<QString, qint64> summen;
        Naechstes naechsteLines(trans_, K().lines), naechsterHead(trans_, K().head);
        for (qsizetype s = trans_.indexOf(K().payTypes); s >= 0;) {
            const qsizetype a = s + K().payTypes.size();
            const qsizetype next = trans_.indexOf(K().payTypes, a);
            // The section ends at its transaction's lines, and never runs into the next
            // transaction (one without lines).
            const qsizetype bis
                = qMin(qMin(naechsteLines.ab(a), naechsterHead.ab(a)), next < 0 ? trans_.size() : next);
            for (qsizetype t = findeVor(trans_, K().type, a, bis); t >= 0;
                 t = findeVor(trans_, K().type, t + 1, bis)) {
                const QString typ = quoteAb(trans_, t + K().type.size());
                qint64 c = 0;
                if (!typ.isEmpty() && amountAb(trans_, t, bis, &c))
                    summen[typ] += c;
            }
            s = next;
        }
        return summen;
    }

    void zahlungen()
    {
        QList<Zahlart> arten;
        const QHash<QString, qint64> summen
            = pay_.indexOf(K().type) >= 0 ? transaktionsSummen() : QHash<QString, qint64> {};
        for (qsizetype t = pay_.indexOf(K().type); t >= 0; t = pay_.indexOf(K().type, t + 1)) {
            const QString typ = quoteAb(pay_, t + K().type.size());
            if (typ.isEmpty())
                continue;
            qint64 c = 0;
            // Entries without a readable amount are skipped entirely and add no type.
            if (!amountAb(pay_, t, pay_.size(), &c))
                continue;
            // Linear search keeps the types in first-appearance order for the messages.
            qsizetype i = 0;
            while (i < arten.size() && arten[i].typ != typ)
                ++i;
            if (i == arten.size()) {
                // positionen is 0 for a type the transactions lack; types found only in the
                // transactions raise no message.
                arten.append(Zahlart { typ, 0, summen.value(typ) });
            }
            arten[i].gesamt += c;
        }
        for (const Zahlart& z : std::as_const(arten))
            if (z.gesamt != z.positionen)
                fehler(QStringLiteral("Fehler bei payment_type: ") + z.typ + QStringLiteral(": Gesamt= ")
                    + CentText(z.gesamt) + QStringLiteral(" / Positionen= ") + CentText(z.positionen));
    }

    const QString& bc_;
    const QString& pay_;
    const QString& trans_;
};

} // namespace

QString DsfLogOrdner()
{
    // The till's own temporary path wins when it is set and not blank; otherwise the configured
    // temporary folder.
    if (const core::Tfokbhau* h = core::fokbhau(); h && !h->VAR_TEMPPFAD.trimmed().isEmpty())
        return h->VAR_TEMPPFAD;
    return vdsys::activeConfig().tempFolder(QString());
}

bool SchreibeDsfLog(const QString& cDatei, const QString& cInhalt, QString* cFehler)
{
    const QByteArray name = QFile::encodeName(cDatei);
    // O_NOFOLLOW refuses a symbolic link as the file itself, O_TRUNC empties an existing file, and
    // a new one gets mode 0600.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (cFehler)
            *cFehler = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Sets 0600 also on an existing file, whose mode open leaves unchanged.
    bool ok = ::fchmod(fd, 0600) == 0;
    const QByteArray daten = cInhalt.toUtf8();
    qsizetype geschrieben = 0;
    // Repeats partial writes and retries on EINTR; a write of 0 bytes counts as failure and ends
    // the loop.
    while (ok && geschrieben < daten.size()) {
        const ssize_t n = ::write(fd, daten.constData() + geschrieben, size_t(daten.size() - geschrieben));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            geschrieben += n;
    }
    // errno is taken before close; when it is zero the message falls back to EIO.
    const int err = errno;
    if (::close(fd) != 0)
        ok = false;
    if (!ok && cFehler)
        *cFehler = QString::fromLocal8Bit(std::strerror(err ? err : EIO));
    return ok;
}

bool CPClosingOK(const QString& cFirstTrans, const QString& cLastTrans, const QString& cBC,
    const QString& cPay, const QString& cTrans, const QString& cLogOrdner, QString* cMeldungen)
{
    (void)cFirstTrans;
    (void)cLastTrans;
    Pruefung p(cBC, cPay, cTrans);
    p.laufen();
    const QString meldungen = p.meldungen.join(kCrLf);
    if (cMeldungen)
        *cMeldungen = meldungen;
    // Always true here, since fehler sets ok and a message together.
    if (p.meldungen.isEmpty())
        return p.ok;

    // The log holds the messages, both statements as given and the transactions laid out by
    // Eingerueckt.
    const QString inhalt = QStringLiteral("Meldungen:") + kCrLf + meldungen + kCrLf
        + QStringLiteral("Summe business_case:") + kCrLf + cBC + kCrLf + QStringLiteral("Summe Zahlungen:")
        + kCrLf + cPay + kCrLf + QStringLiteral("Transaktionen:") + kCrLf + Eingerueckt(cTrans);
    QString box = meldungen;
    // A blank folder argument falls back to DsfLogOrdner; a failed log write adds a line to the
    // box, which is shown in every case.
    const QString ordner = cLogOrdner.trimmed().isEmpty() ? DsfLogOrdner() : cLogOrdner;
    QString grund;
    if (ordner.trimmed().isEmpty()) {
        box += kCrLf
            + QStringLiteral("Das Protokoll %1 konnte nicht geschrieben werden: kein temporärer Ordner.")
                  .arg(kDsfParseLog);
    } else if (!SchreibeDsfLog(QDir(ordner).filePath(kDsfParseLog), inhalt, &grund)) {
        box += kCrLf
            + QStringLiteral("Das Protokoll %1 konnte nicht geschrieben werden: %2")
                  .arg(QDir(ordner).filePath(kDsfParseLog), grund);
    }
    vdsys::messages().warning(kDsfPruefTitel, box);
    return false;
}

QString GibJSONFeld(const QString& cText, const QString& cName)
{
    // The key without a blank after the colon matches only members written that way, which
    // dsf_json.h reserves for object and array values.
    const QString key = SchluesselOhneBlank(cName);
    const qsizetype i = cText.indexOf(key);
    if (i < 0)
        return QString();
    const qsizetype a = i + key.size();
    const qsizetype e = cText.indexOf(QStringLiteral(",\""), a);
    // The value runs to the next ,"; without one, to the end less its last character. For
    // {"a":{"b": 1},"c": 2} and "a" it is {"b": 1}, which turns into {b: 1} once every quote is
    // removed.
    QString wert = e >= 0 ? cText.mid(a, e - a) : cText.mid(a, qMax<qsizetype>(0, cText.size() - a - 1));
    wert.remove(QLatin1Char('"'));
    return wert;
}

} // namespace fiscal
