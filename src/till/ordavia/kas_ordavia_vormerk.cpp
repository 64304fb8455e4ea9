/*
 * Keeps write-ahead marks for changes to dBase tables that are shared with Ordavia. Before a
 * record is changed, deleted, recalled or appended, a JSON mark with the intended values is
 * written durably to a "vormerk" folder beside the table. After the table commits, the mark is
 * rewritten with ergebnis "ja". Frueher (for a repeated posting) and OffeneEntscheiden (before a
 * new change to the same record) settle undecided marks by checking whether the record's current
 * content shows the change. Mark names BASIS.satz.kasse.beleg.kurz.vm carry the table, record,
 * till, posting key and a hash of the part, so lookups are directory listings. Aufraeumen and
 * Entfernen delete this till's marks.
 */
#include "till/ordavia/kas_ordavia_vormerk.h"

#include "xbase/edit_guard.h"
#include "xbase/error.h"
#include "xbase/file_io.h"
#include "xbase/table.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <cmath>

namespace till {

namespace {

// Lesen throws Corrupt for a mark with another format or version, so changing these makes every
// mark left on disk stop the posting that meets it.
const QString kFormat = QStringLiteral("Vendaro-Vormerkung");
constexpr int kVersion = 1;

QString Basis(const xb::Table& t)
{
    // E.g. the table umsatz.dbf gives UMSATZ, the first part of every mark name.
    return QFileInfo(t.tableName()).completeBaseName().toUpper();
}

QString Kurz(const QString& was)
{
    // The first 20 hex digits of the SHA-1 of the part key, so any text fits a file name without
    // dots.
    return QString::fromLatin1(
        QCryptographicHash::hash(was.toUtf8(), QCryptographicHash::Sha1).toHex().left(20));
}

// A posting key or till number as it may stand in a file name.
QString Sauber(const QString& s)
{
    QString out;
    // Keeps ASCII letters, digits and '-', and turns every other character into '_'; e.g. "K 1.2"
    // gives "K_1_2", so no dot splits the six name parts that Aufraeumen and Entfernen count.
    for (QChar c : s)
        out += (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('-') ? c : QLatin1Char('_');
    return out;
}

} // namespace

struct OrdaviaVormerkung::Marke {
    QString pfad;
    // The full key, used in the log line; the file name holds only the sanitized beleg and the
    // hashed was.
    QString id; // beleg + "/" + was
    QString kasse;
    QString tabelle;
    QString art; // "aendern", "loeschen", "anhaengen"
    std::uint32_t satz = 0; // the record changed or deleted; of an append: the one appended
    std::uint32_t anzahl = 0; // of an append: the record count before it
    SatzAbbild vorher, nachher;
    QString ergebnis; // "", "ja", "nein"

    QByteArray Text() const
    {
        QJsonObject o { { "format", kFormat }, { "version", kVersion }, { "id", id }, { "kasse", kasse },
            { "tabelle", tabelle }, { "art", art }, { "satz", double(satz) }, { "anzahl", double(anzahl) },
            { "vorher", vorher }, { "nachher", nachher }, { "ergebnis", ergebnis } };
        return QJsonDocument(o).toJson(QJsonDocument::Compact);
    }

    // A missing file gives nullopt, as does a short read. Any other engine error is passed on, and
    // content that is not a mark of this format throws Corrupt.
    static std::optional<Marke> Lesen(const QString& pfad)
    {
        QByteArray inhalt;
        try {
            std::unique_ptr<xb::io::File> f
                = xb::io::fileSystem().open(pfad, QFileInfo(pfad).fileName(), false, false);
            const std::int64_t n = f->size();
            inhalt.resize(qsizetype(n));
            if (n > 0 && f->read(inhalt.data(), std::size_t(n), 0) != std::size_t(n))
                return std::nullopt;
        } catch (const xb::XBaseError& e) {
            if (e.kind() == xb::ErrorKind::NotFound)
                return std::nullopt;
            throw;
        }
        QJsonParseError pe;
        const QJsonDocument d = QJsonDocument::fromJson(inhalt, &pe);
        const QJsonObject o = d.object();
        if (pe.error != QJsonParseError::NoError || o.value("format").toString() != kFormat
            || o.value("version").toInt() != kVersion)
            throw xb::XBaseError(xb::ErrorKind::Corrupt, QFileInfo(pfad).fileName(),
                QStringLiteral("Die Vormerkung %1 ist nicht lesbar.").arg(pfad));
        Marke m;
        m.pfad = pfad;
        m.id = o.value("id").toString();
        m.kasse = o.value("kasse").toString();
        m.tabelle = o.value("tabelle").toString();
        m.art = o.value("art").toString();
        m.satz = std::uint32_t(o.value("satz").toDouble());
        m.anzahl = std::uint32_t(o.value("anzahl").toDouble());
        m.vorher = o.value("vorher").toObject();
        m.nachher = o.value("nachher").toObject();
        m.ergebnis = o.value("ergebnis").toString();
        return m;
    }

    // Durable before it returns. Another till may decide the same mark at the same time: each
    // writer has a temporary file of its own, and both write the same decision.
    void Schreiben() const { xb::io::writeFileDurably(pfad, Text()); }
};

// Compares only the fields werte names that t has, so empty werte always match. Numbers allow half
// a unit of the last decimal: with 2 decimals the limit is 0.005 + 1e-9, so 10.004 matches 10.00.
// Text is first formatted with the field's decimals, cut to its width and stripped of trailing
// blanks, e.g. width 5 cuts "ABCDEFG" to "ABCDE". Other types compare as strings.
bool GleicheWerte(const xb::Table& t, const SatzAbbild& werte, const SatzAbbild& satz)
{
    for (auto it = werte.begin(); it != werte.end(); ++it) {
        const int i = t.fieldIndex(it.key());
        if (i < 0)
            continue;
        const xb::FieldDef& f = t.fields()[std::size_t(i)];
        const QJsonValue ist = satz.value(f.name);
        if (f.type == 'N' || f.type == 'F') {
            const double soll
                = it.value().isString() ? it.value().toString().toDouble() : it.value().toDouble();
            const double toleranz = 0.5 * std::pow(10.0, -f.decimals) + 1e-9;
            if (std::fabs(soll - ist.toDouble()) > toleranz)
                return false;
        } else if (f.type == 'L') {
            if (it.value().toBool() != ist.toBool())
                return false;
        } else if (f.type == 'C') {
            QString soll = it.value().isDouble() ? QString::number(it.value().toDouble(), 'f', f.decimals)
                                                 : it.value().toString();
            soll = soll.left(f.width);
            while (soll.endsWith(QLatin1Char(' ')))
                soll.chop(1);
            if (soll != ist.toString())
                return false;
        } else if (it.value().toString() != ist.toString()) {
            return false;
        }
    }
    return true;
}

// The till number is sanitized once, since it stands in every mark name and in the matching done
// by Aufraeumen and Entfernen.
OrdaviaVormerkung::OrdaviaVormerkung(QString kasse, std::function<void(const QString&)> log)
    : kasse_(Sauber(kasse))
    , log_(std::move(log))
{
}

QString OrdaviaVormerkung::Ordner(const xb::Table& t)
{
    // The vormerk folder lies beside the table file, so tills sharing the table share its marks.
    return QDir(QFileInfo(t.filePath()).absolutePath()).filePath(QStringLiteral("vormerk"));
}

QString OrdaviaVormerkung::Name(const xb::Table& t, const QString& satz, const VormerkId& id) const
{
    // E.g. UMSATZ.neu.<till>.<posting>.<hash>.vm for an append, or the record number in place of
    // neu for other marks.
    return QDir(Ordner(t)).filePath(
        QStringLiteral("%1.%2.%3.%4.%5.vm").arg(Basis(t), satz, kasse_, Sauber(id.beleg), Kurz(id.was)));
}

QString OrdaviaVormerkung::Eigene(const xb::Table& t, const VormerkId& id) const
{
    // The record part is a wildcard, so this till's mark of id is found at any record; when there
    // are several, the first one listed is taken.
    const QStringList l = QDir(Ordner(t)).entryList(
        { QStringLiteral("%1.*.%2.%3.%4.vm").arg(Basis(t), kasse_, Sauber(id.beleg), Kurz(id.was)) },
        QDir::Files);
    return l.isEmpty() ? QString() : QDir(Ordner(t)).filePath(l.first());
}

void OrdaviaVormerkung::Nach(const xb::Table& t, const char* was) const
{
    // When nach is set, it receives the table name plus a step word; an empty word marks the point
    // just before commit.
    if (nach)
        nach(Basis(t) + (*was ? QStringLiteral(" ") + QLatin1String(was) : QString()));
}

// Deletion and recall marks are decided by the deleted flag; changes are decided by comparing the
// record first with nachher, then with vorher. The decision is written back before returning, and
// true means the change happened.
bool OrdaviaVormerkung::Entscheiden(xb::Table& t, Marke& m)
{
    // t is on the record m names, locked and read afresh.
    if (m.art == QLatin1String("loeschen")) {
        m.ergebnis = t.isDeleted() ? QStringLiteral("ja") : QStringLiteral("nein");
    } else if (m.art == QLatin1String("wiederherstellen")) {
        m.ergebnis = t.isDeleted() ? QStringLiteral("nein") : QStringLiteral("ja");
    } else {
        const SatzAbbild jetzt = LiesSatz(t);
        if (!t.isDeleted() && GleicheWerte(t, m.nachher, jetzt)) {
            m.ergebnis = QStringLiteral("ja");
        } else if (!t.isDeleted() && GleicheWerte(t, m.vorher, jetzt)) {
            m.ergebnis = QStringLiteral("nein");
        } else {
            // Changed by someone who does not know the marks (Ordavia itself): taken as written.
            m.ergebnis = QStringLiteral("ja");
            if (log_)
                log_(QStringLiteral("Vormerkung %1 (%2 Satz %3) nicht entscheidbar, als gebucht genommen")
                         .arg(m.id, m.tabelle)
                         .arg(m.satz));
        }
    }
    m.Schreiben();
    Nach(t, "entschieden");
    return m.ergebnis == QLatin1String("ja");
}

// Undecided marks of any till on this record are settled before a new change; otherwise they would
// later be compared with the values this change wrote and fall into the undecidable case.
void OrdaviaVormerkung::OffeneEntscheiden(xb::Table& t, std::uint32_t satz)
{
    const QDir ordner(Ordner(t));
    if (!ordner.exists())
        return;
    const QStringList l
        = ordner.entryList({ QStringLiteral("%1.%2.*.vm").arg(Basis(t)).arg(satz) }, QDir::Files, QDir::Name);
    for (const QString& name : l) {
        std::optional<Marke> m = Marke::Lesen(ordner.filePath(name));
        // Decided marks and appends are left alone; an append's name holds neu rather than a
        // record number, so it rarely matches here.
        if (!m || !m->ergebnis.isEmpty() || m->art == QLatin1String("anhaengen"))
            continue;
        Entscheiden(t, *m);
    }
}

std::optional<VormerkErgebnis> OrdaviaVormerkung::Frueher(
    xb::Table& t, const VormerkId& id, const Sperren& sperren, std::optional<std::uint32_t> satz)
{
    QString pfad;
    // An absent satz searches for this till's mark of id at any record, 0 selects the append mark,
    // and any other value selects the mark of that record.
    if (!satz)
        pfad = Eigene(t, id);
    else
        pfad = Name(t, *satz == 0 ? QStringLiteral("neu") : QString::number(*satz), id);
    if (pfad.isEmpty() || !xb::io::fileSystem().exists(pfad))
        return std::nullopt;
    std::optional<Marke> m = Marke::Lesen(pfad);
    if (!m)
        return std::nullopt;
    // An undecided mark is decided now and rewritten; only a "ja" gives a result, with t placed on
    // the record.
    if (m->ergebnis.isEmpty()) {
        t.refresh();
        if (m->art == QLatin1String("anhaengen")) {
            const std::uint32_t n = t.recordCount();
            m->ergebnis = QStringLiteral("nein");
            // The append counts as done when a live record after the count saved in the mark
            // equals nachher, and the first match is taken; e.g. anzahl 120 with 123 records now
            // checks records 121 to 123.
            for (std::uint32_t r = m->anzahl + 1; r <= n; ++r) {
                if (t.goTo(r) && !t.isDeleted() && GleicheWerte(t, m->nachher, LiesSatz(t))) {
                    m->ergebnis = QStringLiteral("ja");
                    m->satz = r;
                    break;
                }
            }
            m->Schreiben();
        } else {
            if (!t.goTo(m->satz))
                return std::nullopt;
            // The record is locked for the decision and released by cancel, on the throwing path
            // too.
            sperren(t);
            try {
                Entscheiden(t, *m);
            } catch (...) {
                t.cancel();
                throw;
            }
            t.cancel();
        }
    }
    if (m->ergebnis != QLatin1String("ja"))
        return std::nullopt;
    if (m->satz)
        t.goTo(m->satz);
    VormerkErgebnis e;
    e.frueher = true;
    e.satz = m->satz;
    e.vorher = m->vorher;
    e.nachher = m->nachher;
    return e;
}

// The order is: lock, settle older marks, compute, write the undecided mark durably, write and
// commit the record, then rewrite the mark as "ja". A break between these steps leaves an
// undecided mark that Frueher or OffeneEntscheiden later settles from the record.
VormerkErgebnis OrdaviaVormerkung::Aendern(xb::Table& t, const VormerkId& id, const Sperren& sperren,
    const std::function<SatzAbbild(const SatzAbbild& jetzt)>& rechnen)
{
    const std::uint32_t satz = t.recNo();
    sperren(t);
    VormerkErgebnis e;
    {
        xb::EditGuard g(t, xb::EditGuard::Mode::Edit); // the edit sperren took
        OffeneEntscheiden(t, satz);
        const SatzAbbild jetzt = LiesSatz(t);
        const SatzAbbild neu = rechnen(jetzt);
        // There is nothing to do when rechnen returns no fields or only the values already there:
        // no mark is written and geschrieben stays false.
        if (neu.isEmpty() || GleicheWerte(t, neu, jetzt))
            return e;
        Marke m;
        m.id = id.beleg + QLatin1Char('/') + id.was;
        m.kasse = kasse_;
        m.tabelle = t.tableName();
        m.art = QStringLiteral("aendern");
        m.satz = satz;
        // vorher keeps only the fields that neu changes, taken from the record as read.
        for (auto it = neu.begin(); it != neu.end(); ++it)
            m.vorher.insert(it.key(), jetzt.value(it.key()));
        m.nachher = neu;
        m.pfad = Name(t, QString::number(satz), id);
        QDir().mkpath(Ordner(t));
        m.Schreiben();
        Nach(t, "vorgemerkt");
        SchreibSatz(t, neu);
        g.fertig();
        Nach(t, "");
        // On the disk before the mark says so.
        t.commit();
        m.ergebnis = QStringLiteral("ja");
        m.Schreiben();
        Nach(t, "erledigt");
        e.geschrieben = true;
        e.satz = satz;
        e.vorher = m.vorher;
        e.nachher = m.nachher;
    }
    return e;
}

VormerkErgebnis OrdaviaVormerkung::Vorgemerkt(xb::Table& t, const VormerkId& id, const Sperren& sperren,
    const QString& art, const std::function<void()>& schreiben)
{
    // Shared by deletion and recall: the whole record is kept as vorher, and an error before the
    // mark is written releases the edit before it is passed on.
    const std::uint32_t satz = t.recNo();
    sperren(t);
    Marke m;
    try {
        OffeneEntscheiden(t, satz);
        m.id = id.beleg + QLatin1Char('/') + id.was;
        m.kasse = kasse_;
        m.tabelle = t.tableName();
        m.art = art;
        m.satz = satz;
        m.vorher = LiesSatz(t);
        m.pfad = Name(t, QString::number(satz), id);
        QDir().mkpath(Ordner(t));
        m.Schreiben();
        Nach(t, "vorgemerkt");
    } catch (...) {
        if (t.state() != xb::Table::State::Browse)
            t.cancel();
        throw;
    }
    schreiben();
    Nach(t, "");
    t.commit();
    m.ergebnis = QStringLiteral("ja");
    m.Schreiben();
    Nach(t, "erledigt");
    VormerkErgebnis e;
    e.geschrieben = true;
    e.satz = satz;
    e.vorher = m.vorher;
    return e;
}

VormerkErgebnis OrdaviaVormerkung::Loeschen(xb::Table& t, const VormerkId& id, const Sperren& sperren)
{
    return Vorgemerkt(t, id, sperren, QStringLiteral("loeschen"), [&] {
        // The engine deletes only a record it locks itself.
        t.cancel();
        sperren(t);
        t.cancel();
        t.deleteRecord();
    });
}

VormerkErgebnis OrdaviaVormerkung::Wiederherstellen(xb::Table& t, const VormerkId& id, const Sperren& sperren)
{
    // The edit taken by sperren is cancelled before the recall, as it is for deletion.
    return Vorgemerkt(t, id, sperren, QStringLiteral("wiederherstellen"), [&] {
        t.cancel();
        t.recall();
    });
}

VormerkErgebnis OrdaviaVormerkung::Anhaengen(xb::Table& t, const VormerkId& id, const SatzAbbild& felder)
{
    // No lock is taken: the mark stores the record count after refresh, and Frueher looks for the
    // appended record only beyond that count.
    t.refresh();
    Marke m;
    m.id = id.beleg + QLatin1Char('/') + id.was;
    m.kasse = kasse_;
    m.tabelle = t.tableName();
    m.art = QStringLiteral("anhaengen");
    m.anzahl = t.recordCount();
    m.nachher = felder;
    m.pfad = Name(t, QStringLiteral("neu"), id);
    QDir().mkpath(Ordner(t));
    m.Schreiben();
    Nach(t, "vorgemerkt");
    {
        xb::EditGuard g(t, xb::EditGuard::Mode::Append);
        SchreibSatz(t, felder);
        g.fertig();
    }
    Nach(t, "");
    t.commit();
    // The appended record's number is set after commit and kept in the mark so that a later
    // Frueher can position on it.
    m.satz = t.recNo();
    m.ergebnis = QStringLiteral("ja");
    m.Schreiben();
    Nach(t, "erledigt");
    VormerkErgebnis e;
    e.geschrieben = true;
    e.satz = m.satz;
    e.nachher = felder;
    return e;
}

void OrdaviaVormerkung::Aufraeumen(const QString& ordnerPfad, const QString& beleg)
{
    const QDir ordner(QDir(ordnerPfad).filePath(QStringLiteral("vormerk")));
    if (!ordner.exists())
        return;
    const QString eigen = Sauber(beleg);
    xb::io::FileSystem& fs = xb::io::fileSystem();
    for (const QString& name : ordner.entryList({ QStringLiteral("*.vm") }, QDir::Files)) {
        const QStringList teile = name.split(QLatin1Char('.'));
        // BASIS.satz.kasse.beleg.kurz.vm
        if (teile.size() != 6 || teile[2] != kasse_ || teile[3] == eigen)
            continue;
        try {
            fs.remove(ordner.filePath(name), name);
        } catch (const xb::XBaseError&) {
            // left for the next time
        }
    }
}

void OrdaviaVormerkung::Entfernen(const QString& ordnerPfad, const QString& beleg)
{
    const QDir ordner(QDir(ordnerPfad).filePath(QStringLiteral("vormerk")));
    if (!ordner.exists())
        return;
    const QString eigen = Sauber(beleg);
    xb::io::FileSystem& fs = xb::io::fileSystem();
    for (const QString& name : ordner.entryList({ QStringLiteral("*.vm") }, QDir::Files)) {
        const QStringList teile = name.split(QLatin1Char('.'));
        if (teile.size() != 6 || teile[2] != kasse_ || teile[3] != eigen)
            continue;
        try {
            fs.remove(ordner.filePath(name), name);
        } catch (const xb::XBaseError&) {
        }
    }
}

} // namespace till
