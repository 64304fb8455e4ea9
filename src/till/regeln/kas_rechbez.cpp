/*
 * Finds invoices and delivery notes by their number key, works out what a note costs, holds the
 * notes a receipt pays under record locks, and writes and reads amount texts. RechnungSuchen and
 * LieferscheinSuchen refresh the table, set the tag through core::SetzIndex, seek
 * NummerSchluessel(nr) and copy the fields of the record found; a field the table lacks reads as 0
 * or "". LieferscheinSperren::Nehmen gathers the notes from the receipt's lines, finds and locks
 * each note's head record and checks it again under the lock. The numbers of the locked records
 * stay in saetze_ until Freigeben, which the destructor also calls.
 */
#include "till/regeln/kas_rechbez.h"

#include "core/kb_geld.h"
#include "core/kb_tabellen.h"
#include "core/lib2.h"
#include "xbase/table.h"

#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace till {
namespace {

// A field the table lacks gives 0 rather than an engine error.
double Zahl(const xb::Table& t, const char* feld)
{
    const QString f = QString::fromLatin1(feld);
    return t.hasField(f) ? t.asNumber(f) : 0;
}

// A field the table lacks gives an empty text; a present one is trimmed.
QString Text(const xb::Table& t, const char* feld)
{
    const QString f = QString::fromLatin1(feld);
    return t.hasField(f) ? t.asString(f).trimmed() : QString();
}

} // namespace

QString NummerSchluessel(double nr)
{
    // No decimals, right-aligned in 10 blanks: 4711 gives six blanks and "4711". A longer number
    // is not cut, so it matches no stored key.
    return QString::number(nr, 'f', 0).rightJustified(10, QLatin1Char(' '));
}

RechnungZahlDaten RechnungAusSatz(const xb::Table& quelle, bool op)
{
    RechnungZahlDaten r;
    r.rnr = Zahl(quelle, "RNR");
    r.sortnr = Text(quelle, "SORTNR");
    // With op the amount still open (OFFEN), else the invoice's total (BSUMME2).
    r.betrag = op ? Zahl(quelle, "OFFEN") : Zahl(quelle, "BSUMME2");
    return r;
}

std::optional<RechnungZahlDaten> RechnungSuchen(xb::Table& quelle, bool op, double nr)
{
    if (!quelle.active())
        return std::nullopt;
    quelle.refresh();
    // The seek below needs the tag set here; a failure to set it gives nothing.
    if (!core::SetzIndex(
            quelle, op ? QStringLiteral("RBRNR") : QStringLiteral("FD1RNR"), QStringLiteral("RechBez")))
        return std::nullopt;
    if (!quelle.seek(NummerSchluessel(nr)))
        return std::nullopt;
    return RechnungAusSatz(quelle, op);
}

double LieferscheinBetrag(const std::vector<LieferPosten>& posten, double grab)
{
    double summe = 0;
    for (const LieferPosten& p : posten)
        summe += p.bgsum;
    // The discount is taken off the sum, and rounding is done once at the end: items 60 and 40
    // under grab 10 give 100 * 90 / 100 = 90. A grab of 0 or less leaves the sum.
    if (grab > 0)
        summe = summe * (100 - grab) / 100;
    return core::RundeBetrag(summe);
}

namespace {

// The notes the receipt's lines pay, once each; kopf is opened for them when closed. Empty
// when there are none (or kopf cannot be opened).
std::vector<double> LieferscheineDesBelegs(xb::Table& kasse, xb::Table& kopf)
{
    std::vector<double> nummern;
    if (!kasse.active() || kasse.isEmpty())
        return nummern;
    // The receipt table's record is kept and restored after the scan, so the caller's current line
    // does not move.
    const std::uint32_t war = kasse.recNo();
    for (kasse.first(); !kasse.eof(); kasse.next()) {
        const double nr = kasse.asNumber(QStringLiteral("RECHNR"));
        // A note paid over several lines is held once; lines with RECHNR 0 or less pay no note.
        if (kasse.asString(QStringLiteral("SOKZ")).trimmed() == QLatin1String("Liefbez") && nr > 0
            && std::find(nummern.begin(), nummern.end(), nr) == nummern.end())
            nummern.push_back(nr);
    }
    kasse.goTo(war);
    // The head table is opened only when there are notes and its file exists; when it cannot be
    // opened the list is emptied, so Nehmen holds nothing and reports Frei.
    if (!nummern.empty() && !kopf.active()
        && (!QFileInfo::exists(kopf.filePath()) || !core::OeffneTabellen({ &kopf }, true)))
        nummern.clear();
    return nummern;
}

} // namespace

LieferscheinSperren::~LieferscheinSperren()
{
    Freigeben();
}

LieferscheinSperren::Stand LieferscheinSperren::Nehmen(xb::Table& kasse, xb::Table& kopf, double* nr)
{
    // Locks of an earlier call are released first, and kopf_ is set before any lock so that
    // Freigeben can always reach the table the locks were taken in.
    Freigeben();
    kopf_ = &kopf;
    xb::Table ohnePosten;
    for (const double n : LieferscheineDesBelegs(kasse, kopf)) {
        Stand st = Stand::Frei;
        // Not found under FD1Off: the note is paid, taken or gone.
        if (!LieferscheinSuchen(kopf, ohnePosten, n)) {
            st = Stand::Vergeben;
        } else {
            const std::uint32_t r = kopf.recNo();
            if (!kopf.tryLockRecord(r)) {
                st = Stand::AndereKasse;
            } else {
                // The record is recorded before the check under the lock, so the Freigeben below
                // releases this lock too when that check fails.
                saetze_.push_back(r);
                // Read again under the lock: another till may have posted its payment between the
                // look and the lock.
                if (!LieferscheinSuchen(kopf, ohnePosten, n) || kopf.recNo() != r)
                    st = Stand::Vergeben;
            }
        }
        // The first note that cannot be held ends the call and releases every lock taken so far,
        // including those of earlier notes: the caller holds all notes or none.
        if (st != Stand::Frei) {
            Freigeben();
            if (nr)
                *nr = n;
            return st;
        }
    }
    return Stand::Frei;
}

void LieferscheinSperren::Freigeben()
{
    // With the table closed nothing is unlocked, but the list is still emptied.
    if (kopf_ && kopf_->active())
        for (const std::uint32_t r : saetze_)
            kopf_->unlockRecord(r);
    saetze_.clear();
}

std::optional<LieferscheinDaten> LieferscheinSuchen(xb::Table& kopf, xb::Table& posten, double nr)
{
    if (!kopf.active())
        return std::nullopt;
    kopf.refresh();
    if (!core::SetzIndex(kopf, QStringLiteral("FD1Off"), QStringLiteral("LiefBez")))
        return std::nullopt;
    const QString schluessel = NummerSchluessel(nr);
    if (!kopf.seek(schluessel))
        return std::nullopt;
    LieferscheinDaten l;
    l.rnr = Zahl(kopf, "RNR");
    l.sortnr = Text(kopf, "SORTNR");
    l.grab = Zahl(kopf, "GRAB");
    // Items are read only when the items table is open; otherwise the list stays empty and the
    // amount comes out 0.
    if (posten.active()) {
        posten.refresh();
        if (core::SetzIndex(posten, QStringLiteral("FD2RNR"), QStringLiteral("LiefBez"))
            && posten.seek(schluessel))
            for (; !posten.eof() && posten.asNumber(QStringLiteral("RNR")) == l.rnr; posten.next()) {
                LieferPosten p;
                p.anr = Text(posten, "ANR");
                p.menge = Zahl(posten, "MENGE");
                p.bvk = Zahl(posten, "BVK");
                p.bez = Text(posten, "BEZ");
                p.lrab = Zahl(posten, "LRAB");
                p.mwkz = Text(posten, "MWKZ");
                p.bgsum = Zahl(posten, "BGSUM");
                l.posten.push_back(p);
            }
    }
    l.betrag = LieferscheinBetrag(l.posten, l.grab);
    return l;
}

QString BetragText(double betrag)
{
    // 1234.5 gives "1.234,50 €".
    static const QLocale deutsch(QLocale::German, QLocale::Germany);
    return deutsch.toString(betrag, 'f', 2) + QStringLiteral(" €");
}

bool BetragLesen(const QString& text, double& betrag)
{
    QString t = text;
    t.remove(QStringLiteral("€"));
    t.remove(QStringLiteral("EUR"), Qt::CaseInsensitive);
    t.remove(QRegularExpression(QStringLiteral("\\s")));
    if (t.isEmpty())
        return false;
    // After the currency sign and blanks are dropped only a sign, digits, dots and commas may
    // remain: "12a" is refused.
    static const QRegularExpression form(QStringLiteral("^[-+]?[0-9.,]+$"));
    if (!form.match(t).hasMatch())
        return false;
    if (t.contains(QLatin1Char(','))) {
        // More than one comma, or a dot after the comma, is refused: "1,234.50" is false.
        if (t.count(QLatin1Char(',')) > 1 || t.lastIndexOf(QLatin1Char('.')) > t.indexOf(QLatin1Char(',')))
            return false;
        // "1.234,50" becomes "1234.50".
        t.remove(QLatin1Char('.'));
        t.replace(QLatin1Char(','), QLatin1Char('.'));
    } else if (t.contains(QLatin1Char('.'))) {
        const int letzter = t.lastIndexOf(QLatin1Char('.'));
        // "1.234" has three digits after its last dot and reads 1234; "1.234.5" keeps only its
        // last dot and reads 1234.5.
        const bool tausender = t.size() - letzter - 1 == 3;
        if (tausender) {
            t.remove(QLatin1Char('.'));
        } else {
            QString vorn = t.left(letzter);
            vorn.remove(QLatin1Char('.'));
            t = vorn + t.mid(letzter);
        }
    }
    bool ok = false;
    const double v = t.toDouble(&ok);
    // A text such as "+" or "." fails the conversion and is refused; betrag is written only on
    // success.
    if (!ok || !std::isfinite(v))
        return false;
    betrag = v;
    return true;
}

} // namespace till
