// The earlier state of a delivery note paid at the till, for the storno of its payment.
#include "till/ordavia/kas_ordavia_lieferschein.h"

#include "core/kb_dm.h"
#include "core/kb_tabellen.h"
#include "till/ordavia/kas_ordavia_intern.h"
#include "xbase/error.h"
#include "xbase/file_io.h"
#include "xbase/table.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace till {

namespace {

// Lesen takes a file only when both its format and version match these values, so changing either
// makes every kept file unknown and its storno is refused at the till.
const QString kFormat = QStringLiteral("Vendaro-Lieferscheinzahlung");
constexpr int kVersion = 1;

// Fixed notation without decimals, e.g. 4711.0 gives "4711"; used both in the file name and in the
// messages.
QString NrText(double nr)
{
    return QString::number(nr, 'f', 0);
}

} // namespace

QString LieferscheinVorherPfad(const QString& lsOrdner, double lsnr)
{
    // E.g. lsOrdner /daten and note 4711 give /daten/lszahlung/4711.json; there is one file per
    // note number, so a later payment of the same number overwrites it.
    return QDir(QDir(lsOrdner).filePath(QStringLiteral("lszahlung")))
        .filePath(NrText(lsnr) + QStringLiteral(".json"));
}

void LieferscheinVorherSchreiben(const QString& lsOrdner, const LieferscheinVorher& v)
{
    // Record numbers are stored as JSON numbers, and Lesen casts them back to uint32.
    QJsonArray zeilen;
    for (std::uint32_t r : v.zeilen)
        zeilen.append(double(r));
    const QJsonObject o { { "format", kFormat }, { "version", kVersion }, { "lieferschein", v.lsnr },
        { "beleg", v.beleg }, { "kasse", v.kasse }, { "geloescht", v.geloescht }, { "felder", v.felder },
        { "kopf", double(v.kopf) }, { "zeilen", zeilen } };
    const QString pfad = LieferscheinVorherPfad(lsOrdner, v.lsnr);
    // The lszahlung folder is created first, since the first payment in a folder finds none.
    xb::io::fileSystem().makeFolder(QFileInfo(pfad).absolutePath(), xb::io::fileLabel(pfad));
    xb::io::writeFileDurably(pfad, QJsonDocument(o).toJson(QJsonDocument::Compact));
}

std::optional<LieferscheinVorher> LieferscheinVorherLesen(const QString& lsOrdner, double lsnr)
{
    // Every failure gives nullopt: no file, a short read, an engine error, bad JSON, another
    // format or version, or another note's number. LieferscheinStornoPruefen reports all of these
    // as a state not known.
    const QString pfad = LieferscheinVorherPfad(lsOrdner, lsnr);
    QByteArray inhalt;
    try {
        xb::io::FileSystem& fs = xb::io::fileSystem();
        if (!fs.exists(pfad))
            return std::nullopt;
        std::unique_ptr<xb::io::File> f = fs.open(pfad, QFileInfo(pfad).fileName(), false, false);
        const std::int64_t n = f->size();
        inhalt.resize(qsizetype(n));
        if (n > 0 && f->read(inhalt.data(), std::size_t(n), 0) != std::size_t(n))
            return std::nullopt;
    } catch (const xb::XBaseError&) {
        return std::nullopt;
    }
    QJsonParseError pe;
    const QJsonObject o = QJsonDocument::fromJson(inhalt, &pe).object();
    if (pe.error != QJsonParseError::NoError || o.value("format").toString() != kFormat
        || o.value("version").toInt() != kVersion || o.value("lieferschein").toDouble() != lsnr)
        return std::nullopt;
    LieferscheinVorher v;
    v.lsnr = lsnr;
    v.beleg = o.value("beleg").toDouble();
    v.kasse = o.value("kasse").toString();
    v.geloescht = o.value("geloescht").toBool();
    v.felder = o.value("felder").toObject();
    v.kopf = std::uint32_t(o.value("kopf").toDouble());
    for (const QJsonValue z : o.value("zeilen").toArray())
        v.zeilen.push_back(std::uint32_t(z.toDouble()));
    return v;
}

void LieferscheinVorherEntfernen(const QString& lsOrdner, double lsnr)
{
    const QString pfad = LieferscheinVorherPfad(lsOrdner, lsnr);
    xb::io::FileSystem& fs = xb::io::fileSystem();
    try {
        if (fs.exists(pfad)) {
            // The folder is flushed after the removal so that the removal itself is durable.
            fs.remove(pfad, QFileInfo(pfad).fileName());
            fs.syncFolder(QFileInfo(pfad).absolutePath(), QFileInfo(pfad).fileName());
        }
    } catch (const xb::XBaseError&) {
        // left behind: the next payment of the number writes it anew
    }
}

// Checks in order that LSDAT1 is present, that the kept state is present and was written by this
// receipt, and that the note is still as the payment left it; the first failing step gives its
// message.
QString LieferscheinStornoPruefen(core::TdmKasse& dm, double lsnr, double beleg)
{
    xb::Table& ls1 = dm.LS1Table;
    const QString nr = NrText(lsnr);
    const QString fehlt
        = QStringLiteral("Der Lieferschein Nr. %1 ist nicht mehr vorhanden. Die Zahlung kann an der "
                         "Kasse nicht storniert werden. Bitte buchen Sie sie in Ordavia zurück.")
              .arg(nr);
    if (!ordavia::Offen(ls1))
        return fehlt;
    const QString ordner = QFileInfo(ls1.filePath()).absolutePath();
    const std::optional<LieferscheinVorher> v = LieferscheinVorherLesen(ordner, lsnr);
    if (!v || v->beleg != beleg)
        return QStringLiteral(
            "Die Zahlung des Lieferscheins Nr. %1 kann an der Kasse nicht storniert werden, da "
            "sein Stand vor der Zahlung nicht bekannt ist. Bitte buchen Sie die Zahlung in "
            "Ordavia zurück.")
            .arg(nr);
    const QString geaendert
        = QStringLiteral("Der Lieferschein Nr. %1 wurde nach der Zahlung geändert. Die Zahlung "
                         "kann an der Kasse nicht storniert werden. Bitte buchen Sie sie in "
                         "Ordavia zurück.")
              .arg(nr);
    // A deleted header is hidden in ls1, so a second table over the same file with deleted records
    // shown looks it up by record number; kopf 0 or any mismatch counts as gone.
    if (v->geloescht) {
        // The deleted header must still be there, deleted, under its number.
        xb::Table alle;
        alle.setDatabaseName(ordner);
        alle.setTableName(QFileInfo(ls1.filePath()).fileName());
        alle.setShowDeleted(true);
        alle.open();
        const bool da = v->kopf != 0 && alle.goTo(v->kopf) && alle.isDeleted()
            && alle.asNumber(QStringLiteral("RNR")) == lsnr;
        alle.close();
        return da ? QString() : fehlt;
    }
    core::SetzIndex(ls1, QStringLiteral("FD1RNR"), QStringLiteral("Kasse"));
    // Read afresh so that changes made by others since the payment are seen.
    ls1.refresh();
    if (!ls1.seek(ordavia::NrSchluessel(lsnr)))
        return fehlt;
    // ZAB must still be "B" and, where the field exists, RECHNR must still be the paying receipt;
    // anything else means the note was changed after the payment.
    if (ls1.asString(QStringLiteral("ZAB")).trimmed().toUpper() != QLatin1String("B")
        || (ls1.hasField(QStringLiteral("RECHNR")) && ls1.asNumber(QStringLiteral("RECHNR")) != beleg))
        return geaendert;
    return {};
}

} // namespace till
