#include "core/kb_strukturupdate.h"

#include "core/kb_struktur.h"
#include "core/lib2.h"
#include "xbase/codepage.h"
#include "xbase/dbf_file.h"
#include "xbase/file_io.h"
#include "xbase/file_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>

namespace core {
namespace {

constexpr int kMaxFelder = 501;
const char* const kFehlerCaption = "Update - Fehler";
const char* const kTauschMarke = "TAUSCH";
const char* const kUmstellText = "DATENSÄTZE KONNTEN NICHT IN NEUE STRUKTUR ÜBERNOMMEN WERDEN\r\n"
                                 "Führen Sie das Update AUF KEINEN FALL sofort noch einmal durch\r\n"
                                 "Sie sollten eine Rücksicherung machen und das Update noch einmal starten";

QString fehlerCaption()
{
    return QString::fromLatin1(kFehlerCaption);
}

QString verbinde(const QString& ordner, const QString& name)
{
    QString o = ordner;
    while (o.size() > 1 && o.endsWith(QLatin1Char('/')))
        o.chop(1);
    if (o.endsWith(QLatin1Char('/')))
        return o + name;
    return o + QLatin1Char('/') + name;
}

// Every write, sync, rename and removal below goes through the engine's file seam, so that
// a crash test sees (and a power-cut test drops) them as it does the tables' own. A rename or
// removal is made durable by syncing the folders it touched.

// Writes a file's data through to the disk; false when it cannot be opened or synced.
bool syncDatei(const QString& pfad)
{
    try {
        xb::io::fileSystem().open(pfad, xb::io::fileLabel(pfad), false, false)->sync();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Writes inhalt as the whole file pfad and syncs it.
bool schreibeDatei(const QString& pfad, const QByteArray& inhalt)
{
    try {
        std::unique_ptr<xb::io::File> f
            = xb::io::fileSystem().open(pfad, xb::io::fileLabel(pfad), true, true);
        f->write(inhalt.constData(), std::size_t(inhalt.size()), 0);
        f->sync();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Removes the file (a missing one is fine) and syncs its folder.
bool entferne(const QString& pfad)
{
    try {
        xb::io::FileSystem& fs = xb::io::fileSystem();
        if (!fs.exists(pfad))
            return true;
        fs.remove(pfad, xb::io::fileLabel(pfad));
    } catch (const std::exception&) {
        return false;
    }
    return xb::io::trySyncFolder(QFileInfo(pfad).absolutePath());
}

// Makes the folder (and those above it) and syncs the folder that holds it.
bool macheOrdner(const QString& pfad)
{
    try {
        xb::io::fileSystem().makeFolder(pfad, xb::io::fileLabel(pfad));
    } catch (const std::exception&) {
        return false;
    }
    return QFileInfo(pfad).isDir() && xb::io::trySyncFolder(QFileInfo(pfad).absolutePath());
}

// Removes the work folder: its files, the marker last, then the folder itself.
bool entferneOrdner(const QString& ordner, const QString& marke)
{
    if (!QFileInfo(ordner).isDir())
        return true;
    for (const QString& d : QDir(ordner).entryList(QDir::Files | QDir::Hidden))
        if (d != marke && !entferne(verbinde(ordner, d)))
            return false;
    if (!entferne(verbinde(ordner, marke)))
        return false;
    // An empty folder that stays is discarded by the next run.
    QDir().rmdir(ordner);
    return true;
}

// Companion file name of a table file: same stem, extension in the letter case of the
// table file's own extension.
QString begleitName(const QString& dbfName, const char* ext)
{
    const QFileInfo fi(dbfName);
    const QString e = QString::fromLatin1(ext);
    const bool gross = fi.suffix() == fi.suffix().toUpper();
    return fi.completeBaseName() + QLatin1Char('.') + (gross ? e.toUpper() : e.toLower());
}

bool dateienGleich(const QString& a, const QString& b)
{
    QFile fa(a);
    QFile fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    while (!fa.atEnd()) {
        const QByteArray x = fa.read(1 << 16);
        const QByteArray y = fb.read(x.size());
        if (x.isEmpty() && fa.error() != QFileDevice::NoError)
            return false;
        if (x != y)
            return false;
    }
    return fb.atEnd();
}

bool kopiere(const QString& quelle, const QString& ziel)
{
    QFile in(quelle);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    try {
        std::unique_ptr<xb::io::File> out
            = xb::io::fileSystem().open(ziel, xb::io::fileLabel(ziel), true, true);
        std::int64_t pos = 0;
        while (!in.atEnd()) {
            const QByteArray block = in.read(1 << 16);
            if (block.isEmpty() && in.error() != QFileDevice::NoError)
                return false;
            out->write(block.constData(), std::size_t(block.size()), pos);
            pos += block.size();
        }
        out->sync();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Replaces ziel by quelle in one step (rename over an existing file); the target's folder is
// synced first, then the source's, so that after a power cut the file is in one of them at
// least.
bool ersetze(const QString& quelle, const QString& ziel)
{
    try {
        xb::io::fileSystem().rename(quelle, ziel, xb::io::fileLabel(ziel));
    } catch (const std::exception&) {
        return false;
    }
    const QString zo = QFileInfo(ziel).absolutePath();
    const QString qo = QFileInfo(quelle).absolutePath();
    return xb::io::trySyncFolder(zo) && (qo == zo || xb::io::trySyncFolder(qo));
}

QByteArray ohneLeerRechts(QByteArray b)
{
    while (!b.isEmpty() && (b.endsWith(' ') || b.endsWith('\0')))
        b.chop(1);
    return b;
}

// Copies field qi of quelle into field zi of ziel. false when the value did not fit
// completely (a text cut short, a text that is no number or date); throws when the engine
// refuses the value (the field then keeps its empty value).
bool feldKopieren(xb::Table& quelle, int qi, xb::Table& ziel, int zi)
{
    const xb::FieldDef qf = quelle.fields()[std::size_t(qi)];
    const xb::FieldDef zf = ziel.fields()[std::size_t(zi)];
    if (qf.isMemo()) {
        const QByteArray b = quelle.blob(qf.name);
        if (b.isEmpty())
            return true;
        if (zf.isMemo()) {
            ziel.setBlob(zf.name, b);
            return true;
        }
        const QByteArray t = ohneLeerRechts(b);
        ziel.setValue(zf.name, xb::Value::fromText(t));
        return zf.type == 'C' ? t.size() <= zf.width : true;
    }
    if (quelle.isEmptyField(qf.name))
        return true; // a blank field stays blank, also a blank number or logical
    if (zf.isMemo()) {
        ziel.setBlob(zf.name,
            qf.type == 'C' ? ohneLeerRechts(quelle.value(qi).text)
                           : xb::toCp1252(quelle.asString(qi).trimmed()));
        return true;
    }
    const bool gleicherTyp = qf.type == zf.type || (qf.isNumeric() && zf.isNumeric());
    if (gleicherTyp && zf.type != 'C') {
        ziel.setValue(zf.name, quelle.value(qi));
        return true;
    }
    if (zf.isNumeric()) {
        bool ok = false;
        const double n
            = quelle.asString(qi).trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (!ok)
            return false;
        ziel.setNumber(zf.name, n);
        return true;
    }
    if (zf.type == 'D') {
        const QString t = quelle.asString(qi).trimmed();
        QDate d = QDate::fromString(t, QStringLiteral("dd.MM.yyyy"));
        if (!d.isValid())
            d = QDate::fromString(t, QStringLiteral("yyyyMMdd"));
        if (!d.isValid())
            return false;
        ziel.setDate(zf.name, d);
        return true;
    }
    if (zf.type == 'L') {
        ziel.setString(zf.name, quelle.asString(qi));
        return true;
    }
    // A text field (or one the engine carries as raw bytes).
    const QByteArray t = qf.type == 'C' ? ohneLeerRechts(quelle.value(qi).text)
                                        : xb::toCp1252(quelle.asString(qi).trimmed());
    ziel.setValue(zf.name, xb::Value::fromText(t));
    return t.size() <= zf.width;
}

} // namespace

TStrukturUpdate::TStrukturUpdate(xb::Table& tempTable, xb::Table& struUpTable)
    : temp_(tempTable)
    , struUp_(struUpTable)
{
}

QString TStrukturUpdate::NeuOrdner(const QString& ordner, const QString& name)
{
    return verbinde(ordner, QStringLiteral(".%1.neu").arg(EigenerTabellenName(name)));
}

void TStrukturUpdate::InitFD()
{
    fd_.clear();
}

bool TStrukturUpdate::AddFD(const QString& name, char typ, int laenge, int dezimalen)
{
    if (int(fd_.size()) >= kMaxFelder)
        return false;
    xb::FieldDef f;
    f.name = name.trimmed().toUpper();
    f.type = typ;
    f.width = laenge;
    f.decimals = dezimalen;
    fd_.push_back(f);
    return true;
}

bool TStrukturUpdate::ordnerGueltig(const QString& ordner, const QString& datei)
{
    if (ordner.trimmed().isEmpty()) {
        Meldung(fehlerCaption(),
            QStringLiteral("KEIN ORDNER FÜR DATEI %1 ANGEGEBEN, UPDATE NICHT MÖGLICH").arg(datei.toUpper()));
        return false;
    }
    if (!QFileInfo(ordner).isDir()) {
        Meldung(fehlerCaption(),
            QStringLiteral("ORDNER %1 FÜR DATEI %2 NICHT VORHANDEN, UPDATE NICHT MÖGLICH")
                .arg(ordner, datei.toUpper()));
        return false;
    }
    return true;
}

bool TStrukturUpdate::TableChanged(const QString& ordner, const QString& datei, const QStringList& tags)
{
    oeffnungsFehler_ = false;
    letzteSaetze_ = 0;
    if (!ordnerGueltig(ordner, datei)) {
        oeffnungsFehler_ = true;
        return false;
    }
    const QString vorhanden = xb::findFileNoCase(ordner, datei);
    if (vorhanden.isEmpty())
        return true;
    bool neu = false;
    temp_.close();
    try {
        temp_.setDatabaseName(ordner);
        temp_.setTableName(vorhanden);
        // No declared tags: the index file's own tags are what is compared.
        temp_.setTagDefs({});
        temp_.setIndexName(QString());
        temp_.setRequiredFields({});
        temp_.setExclusive(true);
        if (!OeffneTabellen({ &temp_ }, true)) {
            oeffnungsFehler_ = true;
        } else {
            const xb::FieldList& ist = temp_.fields();
            letzteSaetze_ = temp_.recordCount();
            if (ist.size() != fd_.size())
                neu = true;
            for (const QString& t : tags)
                if (!IndexVorhanden(t))
                    neu = true;
            for (std::size_t i = 0; !neu && i < ist.size(); ++i) {
                const xb::FieldDef& a = ist[i];
                const xb::FieldDef& b = fd_[i];
                if (a.name.compare(b.name, Qt::CaseInsensitive) != 0
                    || QChar::fromLatin1(a.type).toUpper() != QChar::fromLatin1(b.type).toUpper()
                    || a.width != b.width)
                    neu = true;
            }
        }
    } catch (const std::exception&) {
        Meldung(fehlerCaption(),
            QStringLiteral("DATEI %1 WIRD VERWENDET, UPDATE NICHT MÖGLICH").arg(datei.toUpper()));
        oeffnungsFehler_ = true;
        neu = false;
    }
    temp_.close();
    temp_.setExclusive(false);
    return neu && !oeffnungsFehler_;
}

bool TStrukturUpdate::CreateOneTable(const QString& ordner, const QString& datei)
{
    temp_.close();
    try {
        const QString vorhanden = xb::findFileNoCase(ordner, datei);
        if (!vorhanden.isEmpty())
            xb::dropTable(verbinde(ordner, vorhanden));
        temp_.setDatabaseName(ordner);
        temp_.setTableName(datei);
        temp_.setTagDefs({});
        temp_.setIndexName(QString());
        temp_.setRequiredFields({});
        temp_.setPassword(IstVerschluesselteTabelle(datei) ? TabellenPasswort() : QString());
        temp_.setExclusive(true);
        temp_.createTable(fd_);
        temp_.open();
        return true;
    } catch (const std::exception&) {
        temp_.close();
        temp_.setExclusive(false);
        Meldung(fehlerCaption(), QStringLiteral("DATEI KONNTE NICHT ERSTELLT WERDEN, DIE DATEI IM ZUGRIFF"));
        return false;
    }
}

bool TStrukturUpdate::AddNewIndex(const QString& tag, const QString& ausdruck, bool absteigend)
{
    xb::TagDef t;
    t.name = tag;
    t.expression = ausdruck;
    t.descending = absteigend;
    try {
        temp_.addTag(t);
        return true;
    } catch (const std::exception&) {
        Meldung(fehlerCaption(), QStringLiteral("INDEX %1 KONNTE NICHT ERSTELLT WERDEN").arg(tag.toUpper()));
        return false;
    }
}

bool TStrukturUpdate::IndexVorhanden(const QString& tag) const
{
    return temp_.active() && temp_.hasTag(tag);
}

bool TStrukturUpdate::erstelleNeu(
    const QString& ordner, const QString& datei, const std::vector<xb::TagDef>& tags)
{
    if (!CreateOneTable(ordner, datei))
        return false;
    for (const xb::TagDef& t : tags)
        if (!AddNewIndex(t.name, t.expression, t.descending)) {
            temp_.close();
            temp_.setExclusive(false);
            return false;
        }
    temp_.close();
    temp_.setExclusive(false);
    if (IstVerschluesselteTabelle(datei))
        return OeffneTabellen({ &temp_ }, true) && temp_.isEncrypted();
    try {
        temp_.open();
        return true;
    } catch (const std::exception&) {
        Meldung(fehlerCaption(), QStringLiteral("DATEI KONNTE NICHT ERSTELLT WERDEN, DIE DATEI IM ZUGRIFF"));
        return false;
    }
}

bool TStrukturUpdate::ErstelleDatei(const QString& ordner, const QString& tabelle, bool lErstellen)
{
    const QString name = EigenerTabellenName(tabelle);
    xb::FieldList felder;
    std::vector<xb::TagDef> tags;
    if (!EigeneStruktur(name, &felder, &tags))
        return false;
    InitFD();
    for (const xb::FieldDef& f : felder)
        AddFD(f.name, f.type, f.width, f.decimals);
    QStringList tagNamen;
    for (const xb::TagDef& t : tags)
        tagNamen << t.name;
    const QString datei = name + QStringLiteral(".DBF");
    if (!TableChanged(ordner, datei, tagNamen))
        return false;
    if (!lErstellen)
        return true;
    if (letzteSaetze_ > 0) {
        Meldung(fehlerCaption(),
            QStringLiteral("DATEI %1 ENTHÄLT DATENSÄTZE, SIE WIRD NUR MIT SICHERUNG UMGESTELLT").arg(datei));
        return false;
    }
    return erstelleNeu(ordner, datei, tags);
}

bool TStrukturUpdate::FeldRausRein(xb::Table& quelle, xb::Table& ziel, bool anhaengen)
{
    const auto keinSatz = [&] {
        try {
            ziel.cancel();
        } catch (...) {
        }
        Meldung(fehlerCaption(), QStringLiteral("Es konnte kein neuer Datensatz angelegt werden"));
        return false;
    };
    if (anhaengen) {
        try {
            ziel.append();
        } catch (const std::exception&) {
            return keinSatz();
        }
    }
    const xb::FieldList zf = ziel.fields();
    const xb::FieldList qf = quelle.fields();
    for (std::size_t i = 0; i < zf.size(); ++i) {
        if (zf[i].name.toUpper() == QLatin1String("NUMMER"))
            continue;
        std::vector<int> quellen;
        if (i < qf.size() && qf[i].name == zf[i].name)
            quellen.push_back(int(i));
        else
            for (std::size_t j = 0; j < qf.size(); ++j)
                if (qf[j].name == zf[i].name)
                    quellen.push_back(int(j));
        for (int q : quellen) {
            bool ok = false;
            try {
                ok = feldKopieren(quelle, q, ziel, int(i));
            } catch (const std::exception&) {
                ok = false;
            }
            if (!ok)
                Meldung(fehlerCaption(),
                    QStringLiteral("Datensatz Nummer %1 kann nicht vollständig übernommen werden!")
                        .arg(quelle.recNo()));
        }
    }
    try {
        ziel.post();
    } catch (const std::exception&) {
        return keinSatz();
    }
    return true;
}

bool TStrukturUpdate::DateiNachAlt(const QString& datei, const QString& ordner, const QString& altOrdner)
{
    const QString quelle = verbinde(ordner, datei);
    const QString ziel = verbinde(altOrdner, datei);
    const QString kopie = ziel + QStringLiteral(".kopie");
    bool ok = entferne(kopie) && kopiere(quelle, kopie) && dateienGleich(quelle, kopie);
    if (ok) {
        // A copy under another letter case would be found instead of the new one.
        for (const QString& alt : xb::listFilesNoCase(altOrdner, datei))
            if (alt != datei && alt != xb::io::fileLabel(kopie) && !entferne(verbinde(altOrdner, alt)))
                ok = false;
    }
    ok = ok && ersetze(kopie, ziel);
    if (!ok) {
        entferne(kopie);
        Meldung(fehlerCaption(), QStringLiteral("FEHLER BEIM VERSCHIEBEN"));
    }
    return ok;
}

bool TStrukturUpdate::DateiAltLoeschen(const QString& datei)
{
    if (!QFileInfo::exists(datei))
        return true;
    if (entferne(datei))
        return true;
    Meldung(fehlerCaption(), QStringLiteral("FEHLER BEIM LÖSCHEN DER ALT-DATEI"));
    return false;
}

bool TStrukturUpdate::sichern(
    const QString& ordner, const QString& name, const QString& altOrdner, QString* altDbf)
{
    if (!macheOrdner(altOrdner)) {
        Meldung(fehlerCaption(), QStringLiteral("FEHLER BEIM VERSCHIEBEN"));
        return false;
    }
    const QString dbf = xb::findFileNoCase(ordner, name + QStringLiteral(".DBF"));
    if (!DateiNachAlt(dbf, ordner, altOrdner))
        return false;
    for (const char* ext : { "smt", "nsx" }) {
        const QString begleit = xb::findFileNoCase(ordner, begleitName(dbf, ext));
        if (!begleit.isEmpty()) {
            if (!DateiNachAlt(begleit, ordner, altOrdner))
                return false;
            continue;
        }
        // The backup holds the table as it is now: an older companion file goes.
        for (const QString& alt : xb::listFilesNoCase(altOrdner, begleitName(dbf, ext)))
            if (!DateiAltLoeschen(verbinde(altOrdner, alt)))
                return false;
    }
    *altDbf = verbinde(altOrdner, dbf);
    return true;
}

bool TStrukturUpdate::umfuellen(const QString& altDbf, quint32* kopiert)
{
    *kopiert = 0;
    struUp_.close();
    try {
        const QFileInfo fi(altDbf);
        struUp_.setDatabaseName(fi.absolutePath());
        struUp_.setTableName(fi.fileName());
        struUp_.setTagDefs({});
        struUp_.setIndexName(QString());
        struUp_.setRequiredFields({});
        struUp_.setPassword(temp_.password());
        struUp_.setExclusive(false);
        struUp_.open();
        const int gesamt = int(struUp_.recordCount());
        int position = 0;
        if (DatPBar)
            DatPBar(position, gesamt);
        bool ok = true;
        for (struUp_.first(); ok && !struUp_.isEmpty() && !struUp_.eof(); struUp_.next()) {
            ok = FeldRausRein(struUp_, temp_, true);
            if (ok) {
                ++*kopiert;
                if (DatPBar)
                    DatPBar(++position, gesamt);
            }
        }
        temp_.refresh();
        ok = ok && temp_.recordCount() == *kopiert;
        struUp_.close();
        return ok;
    } catch (const std::exception&) {
        struUp_.close();
        return false;
    }
}

// The marker names the table and the companion files the new table has ("smt", "nsx"), one a
// line, then "ende": a rerun moves those still in the work folder and takes the old table's
// other companion files away, so it never removes a file that the first run already moved in.
bool TStrukturUpdate::tauschen(const QString& neuOrdner, const QString& ordner, const QString& name)
{
    for (const QString& datei : QDir(neuOrdner).entryList(QDir::Files))
        if (!syncDatei(verbinde(neuOrdner, datei)))
            return false;
    if (!xb::io::trySyncFolder(neuOrdner))
        return false;
    const QString neuDbf = xb::findFileNoCase(neuOrdner, name + QStringLiteral(".DBF"));
    if (neuDbf.isEmpty())
        return false;
    QByteArray inhalt = name.toUtf8() + '\n';
    for (const char* ext : { "smt", "nsx" })
        if (!xb::findFileNoCase(neuOrdner, begleitName(neuDbf, ext)).isEmpty())
            inhalt += QByteArray(ext) + '\n';
    inhalt += "ende\n";
    if (!schreibeDatei(verbinde(neuOrdner, QString::fromLatin1(kTauschMarke)), inhalt)
        || !xb::io::trySyncFolder(neuOrdner))
        return false;
    return tauschAbschliessen(ordner, name);
}

// Moves the complete new table from the work folder over the old one: companion files
// first, the table file last, then the work folder goes. Run again after an interruption,
// it moves what is left: a file the marker names that is no longer in the work folder has
// been moved already.
bool TStrukturUpdate::tauschAbschliessen(const QString& ordner, const QString& name)
{
    const QString neu = NeuOrdner(ordner, name);
    const QString markenPfad = verbinde(neu, QString::fromLatin1(kTauschMarke));
    QFile marke(markenPfad);
    if (!marke.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = marke.readAll();
    marke.close();
    QList<QByteArray> zeilen = text.split('\n');
    // The marker is written after every file of the new table is on the disk, so its mere
    // presence means the replacement may go on. One that lacks its end (an older version's,
    // which names the table only): the new table's files are those in the work folder, and
    // no file of the old table is removed.
    const bool altesFormat = !zeilen.contains("ende");
    if (altesFormat)
        for (const char* ext : { "smt", "nsx" })
            if (!xb::findFileNoCase(neu, begleitName(name + QStringLiteral(".DBF"), ext)).isEmpty())
                zeilen << QByteArray(ext);
    const QString neuDbf = xb::findFileNoCase(neu, name + QStringLiteral(".DBF"));
    const QString altDbf = xb::findFileNoCase(ordner, name + QStringLiteral(".DBF"));
    const QString zielDbf
        = altDbf.isEmpty() ? (neuDbf.isEmpty() ? name + QStringLiteral(".DBF") : neuDbf) : altDbf;
    for (const char* ext : { "smt", "nsx" }) {
        const QString neuBegleit = xb::findFileNoCase(neu, begleitName(zielDbf, ext));
        const QString altBegleit = xb::findFileNoCase(ordner, begleitName(zielDbf, ext));
        const QString ziel = verbinde(ordner, altBegleit.isEmpty() ? begleitName(zielDbf, ext) : altBegleit);
        if (zeilen.contains(QByteArray(ext))) {
            if (!neuBegleit.isEmpty() && !ersetze(verbinde(neu, neuBegleit), ziel))
                return false;
        } else if (!altBegleit.isEmpty() && !altesFormat) {
            // The new table has no such file: the old table's goes.
            if (!entferne(ziel))
                return false;
        }
    }
    if (!neuDbf.isEmpty() && !ersetze(verbinde(neu, neuDbf), verbinde(ordner, zielDbf)))
        return false;
    return entferneOrdner(neu, QString::fromLatin1(kTauschMarke));
}

void TStrukturUpdate::umstellFehler(const QString& name, const QString& zusatz)
{
    Meldung(QStringLiteral("Update - Fehler in Datei %1.dbf").arg(name),
        QString::fromUtf8(kUmstellText) + QStringLiteral("\r\n") + zusatz);
}

TStrukturUpdate::Ergebnis TStrukturUpdate::StrukturUpdate(
    const QString& ordner, const QString& name, const QString& altOrdner)
{
    const QString n = EigenerTabellenName(name);
    const QString datei = n + QStringLiteral(".DBF");
    if (!ordnerGueltig(ordner, datei))
        return Ergebnis::Fehler;
    if (altOrdner.trimmed().isEmpty()) {
        Meldung(fehlerCaption(),
            QStringLiteral("KEIN SICHERUNGSORDNER FÜR DATEI %1 ANGEGEBEN, UPDATE NICHT MÖGLICH").arg(datei));
        return Ergebnis::Fehler;
    }
    xb::FieldList felder;
    std::vector<xb::TagDef> tags;
    if (!EigeneStruktur(n, &felder, &tags))
        return Ergebnis::Unveraendert;
    const QString pfad = verbinde(ordner, datei);

    // A work folder left by an earlier run: a replacement that had begun is completed (the
    // new table in it was complete), anything else is discarded (the table itself was
    // never touched).
    const QString neu = NeuOrdner(ordner, n);
    if (QFileInfo(neu).isDir()) {
        if (QFileInfo::exists(verbinde(neu, QString::fromLatin1(kTauschMarke)))) {
            if (!tauschAbschliessen(ordner, n)) {
                umstellFehler(name,
                    QStringLiteral("Die neue Datei liegt im Ordner %1, die Sicherung im Ordner %2.")
                        .arg(neu, altOrdner));
                return Ergebnis::Fehler;
            }
        } else if (!entferneOrdner(neu, QString::fromLatin1(kTauschMarke))) {
            umstellFehler(name, QStringLiteral("Der Arbeitsordner %1 kann nicht entfernt werden.").arg(neu));
            return Ergebnis::Fehler;
        }
    }

    InitFD();
    for (const xb::FieldDef& f : felder)
        AddFD(f.name, f.type, f.width, f.decimals);
    QStringList tagNamen;
    for (const xb::TagDef& t : tags)
        tagNamen << t.name;
    if (!TableChanged(ordner, datei, tagNamen))
        return oeffnungsFehler_ ? Ergebnis::Fehler : Ergebnis::Unveraendert;

    const bool vorhanden = !xb::findFileNoCase(ordner, datei).isEmpty();
    QString altDbf;
    if (vorhanden && !sichern(ordner, n, altOrdner, &altDbf)) {
        umstellFehler(name, QStringLiteral("Die Datei %1 ist unverändert geblieben.").arg(pfad));
        return Ergebnis::Fehler;
    }
    const QString unveraendert = vorhanden
        ? QStringLiteral("Die Datei %1 ist unverändert geblieben, die Sicherung liegt im Ordner %2.")
              .arg(pfad, altOrdner)
        : QStringLiteral("Die Datei %1 wurde nicht angelegt.").arg(pfad);

    quint32 kopiert = 0;
    if (!macheOrdner(neu)) {
        Meldung(fehlerCaption(), QStringLiteral("DATEI KONNTE NICHT ERSTELLT WERDEN, DIE DATEI IM ZUGRIFF"));
        umstellFehler(name, unveraendert);
        return Ergebnis::Fehler;
    }
    const bool neuFertig = erstelleNeu(neu, datei, tags) && (!vorhanden || umfuellen(altDbf, &kopiert));
    temp_.close();
    struUp_.close();
    if (!neuFertig) {
        entferneOrdner(neu, QString::fromLatin1(kTauschMarke));
        umstellFehler(name, unveraendert);
        return Ergebnis::Fehler;
    }
    if (!tauschen(neu, ordner, n)) {
        umstellFehler(name,
            QStringLiteral("Die neue Datei liegt im Ordner %1, die Sicherung im Ordner %2.")
                .arg(neu, altOrdner));
        return Ergebnis::Fehler;
    }
    temp_.setDatabaseName(ordner);
    temp_.setTableName(xb::findFileNoCase(ordner, datei));
    return Ergebnis::Umgestellt;
}

} // namespace core
