/*
 * Keeps the record of begun TSE transactions as one JSON object in a file in the till's folder.
 * Liste reads and checks the whole file on each call and hides the ids marked through Erledigt.
 * Eintragen and Austragen take that list, change it and hand it whole to schreiben, which writes
 * it durably and then forgets the marked ids, since the list it wrote no longer holds them.
 * Without a folder, reads give an empty list and changes return true without writing.
 */
#include "fiscal/tse_absicht.h"

#include "xbase/error.h"
#include "xbase/file_io.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <optional>

namespace fiscal {

namespace {

// Written by schreiben and compared by Liste: a file with another tag is refused as a whole.
const QString kFormat = QStringLiteral("Vendaro-TSE-Absicht");

QJsonObject json(const TseAbsicht& a)
{
    return QJsonObject { { "tx", a.cTx }, { "tss", a.cTss }, { "client", a.cClient },
        { "beleg", double(a.nBelNr) }, { "typ", a.cTyp } };
}

} // namespace

void TseAbsichten::SetzOrdner(const QString& ordner)
{
    ordner_ = ordner.trimmed();
}

QString TseAbsichten::Pfad() const
{
    return ordner_.isEmpty() ? QString() : QDir(ordner_).filePath(QString::fromLatin1(kAbsichtDatei));
}

QList<TseAbsicht> TseAbsichten::Liste(QString* fehler) const
{
    QList<TseAbsicht> l;
    if (ordner_.isEmpty())
        return l;
    const QString pfad = Pfad();
    std::optional<QByteArray> inhalt;
    try {
        inhalt = xb::io::readWholeFile(pfad, QString::fromLatin1(kAbsichtDatei));
    } catch (const xb::XBaseError& e) {
        if (fehler)
            *fehler = e.message();
        return l;
    }
    if (!inhalt)
        return l;
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(*inhalt, &pe);
    const QJsonObject o = doc.object();
    // A failed parse leaves doc.object() empty, so any of these tests alone refuses the file.
    if (pe.error != QJsonParseError::NoError || o.value("format").toString() != kFormat
        || o.value("version").toInt() != kAbsichtVersion || !o.value("transaktionen").isArray()) {
        if (fehler)
            *fehler = QStringLiteral("Die Datei %1 ist keine TSE-Absicht der Version %2.")
                          .arg(pfad)
                          .arg(kAbsichtVersion);
        return l;
    }
    for (const QJsonValue& v : o.value("transaktionen").toArray()) {
        const QJsonObject e = v.toObject();
        TseAbsicht a;
        a.cTx = e.value("tx").toString();
        a.cTss = e.value("tss").toString();
        a.cClient = e.value("client").toString();
        a.nBelNr = qint64(e.value("beleg").toDouble());
        a.cTyp = e.value("typ").toString();
        // Entries without an id are dropped, and marked ones are hidden, so the next write leaves
        // both out of the file.
        if (!a.cTx.isEmpty() && !erledigt_.contains(a.cTx))
            l << a;
    }
    return l;
}

bool TseAbsichten::schreiben(const QList<TseAbsicht>& l, QString* fehler)
{
    QJsonArray liste;
    for (const TseAbsicht& a : l)
        liste.append(json(a));
    const QJsonObject o { { "format", kFormat }, { "version", kAbsichtVersion }, { "transaktionen", liste } };
    const QByteArray text = QJsonDocument(o).toJson(QJsonDocument::Compact);
    try {
        // Durable once it returns: a power loss must not bring back the record without the entry.
        xb::io::writeFileDurably(Pfad(), text, QString::fromLatin1(kAbsichtDatei));
    } catch (const xb::XBaseError& e) {
        if (fehler)
            *fehler = e.message();
        return false;
    }
    // The list written came from Liste(): the finished entries are out of the record now.
    erledigt_.clear();
    return true;
}

void TseAbsichten::Erledigt(const QString& cTx)
{
    if (!ordner_.isEmpty() && !cTx.isEmpty())
        erledigt_.insert(cTx);
}

bool TseAbsichten::Eintragen(const TseAbsicht& a, QString* fehler)
{
    if (ordner_.isEmpty())
        return true;
    // An unreadable record counts as empty here, so the write that follows holds only the new
    // entry.
    QList<TseAbsicht> l = Liste();
    // Walking backwards lets removeAt drop every entry with that id without skipping one;
    // appending afterwards keeps the list oldest first.
    for (qsizetype i = l.size() - 1; i >= 0; --i)
        if (l[i].cTx == a.cTx)
            l.removeAt(i);
    l << a;
    return schreiben(l, fehler);
}

bool TseAbsichten::Austragen(const QString& cTx, QString* fehler)
{
    if (ordner_.isEmpty() || cTx.isEmpty())
        return true;
    QList<TseAbsicht> l = Liste();
    const qsizetype vorher = l.size();
    for (qsizetype i = l.size() - 1; i >= 0; --i)
        if (l[i].cTx == cTx)
            l.removeAt(i);
    // No matching entry means no write, so marked ids stay hidden and remain in the file.
    if (l.size() == vorher)
        return true;
    return schreiben(l, fehler);
}

} // namespace fiscal
