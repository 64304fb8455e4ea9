#include "core/kb_strukturupdate.h"

#include "core/kb_struktur.h"
#include "core/lib2.h"
#include "xbase/codepage.h"
#include "xbase/dbf_file.h"
#include "xbase/file_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <unistd.h>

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

// Writes a file's data through to the disk; false when it cannot be opened or synced.
bool syncDatei(const QString& pfad)
{
    QFile f(pfad);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    return ::fsync(f.handle()) == 0;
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
    QFile out(ziel);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    while (!in.atEnd()) {
        const QByteArray block = in.read(1 << 16);
        if (block.isEmpty() && in.error() != QFileDevice::NoError)
            return false;
        if (out.write(block) != block.size())
            return false;
    }
    if (!out.flush() || ::fsync(out.handle()) != 0)
        return false;
    out.close();
    return out.error() == QFileDevice::NoError;
}

// Replaces ziel by quelle in one step (rename over an existing file).
bool ersetze(const QString& quelle, const QString& ziel)
{
    return std::rename(QFile::encodeName(quelle).constData(), QFile::encodeName(ziel).constData()) == 0;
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
    QFile::remove(kopie);
    bool ok = kopiere(quelle, kopie) && dateienGleich(quelle, kopie);
    if (ok) {
        // A copy under another letter case would be found instead of the new one.
        for (const QString& alt : xb::listFilesNoCase(altOrdner, datei))
            if (alt != datei && !QFile::remove(verbinde(altOrdner, alt)))
                ok = false;
    }
    ok = ok && ersetze(kopie, ziel);
    if (!ok) {
        QFile::remove(kopie);
        Meldung(fehlerCaption(), QStringLiteral("FEHLER BEIM VERSCHIEBEN"));
    }
    return ok;
}

bool TStrukturUpdate::DateiAltLoeschen(const QString& datei)
{
    if (!QFileInfo::exists(datei))
        return true;
    if (QFile::remove(datei))
        return true;
    Meldung(fehlerCaption(), QStringLiteral("FEHLER BEIM LÖSCHEN DER ALT-DATEI"));
    return false;
}

bool TStrukturUpdate::sichern(
    const QString& ordner, const QString& name, const QString& altOrdner, QString* altDbf)
{
    if (!QDir().mkpath(altOrdner) || !QFileInfo(altOrdner).isDir()) {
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

bool TStrukturUpdate::tauschen(const QString& neuOrdner, const QString& ordner, const QString& name)
{
    for (const QString& datei : QDir(neuOrdner).entryList(QDir::Files))
        if (!syncDatei(verbinde(neuOrdner, datei)))
            return false;
    QFile marke(verbinde(neuOrdner, QString::fromLatin1(kTauschMarke)));
    if (!marke.open(QIODevice::WriteOnly | QIODevice::Truncate) || marke.write(name.toUtf8()) < 0
        || !marke.flush() || ::fsync(marke.handle()) != 0)
        return false;
    marke.close();
    return tauschAbschliessen(ordner, name);
}

// Moves the complete new table from the work folder over the old one: companion files
// first, the table file last, then the work folder goes. Run again after an interruption,
// it moves what is left.
bool TStrukturUpdate::tauschAbschliessen(const QString& ordner, const QString& name)
{
    const QString neu = NeuOrdner(ordner, name);
    const QString neuDbf = xb::findFileNoCase(neu, name + QStringLiteral(".DBF"));
    const QString altDbf = xb::findFileNoCase(ordner, name + QStringLiteral(".DBF"));
    const QString zielDbf
        = altDbf.isEmpty() ? (neuDbf.isEmpty() ? name + QStringLiteral(".DBF") : neuDbf) : altDbf;
    for (const char* ext : { "smt", "nsx" }) {
        const QString neuBegleit = xb::findFileNoCase(neu, begleitName(zielDbf, ext));
        const QString altBegleit = xb::findFileNoCase(ordner, begleitName(zielDbf, ext));
        const QString ziel = verbinde(ordner, altBegleit.isEmpty() ? begleitName(zielDbf, ext) : altBegleit);
        if (!neuBegleit.isEmpty()) {
            if (!ersetze(verbinde(neu, neuBegleit), ziel))
                return false;
        } else if (!neuDbf.isEmpty() && !altBegleit.isEmpty()) {
            if (!QFile::remove(ziel))
                return false;
        }
    }
    if (!neuDbf.isEmpty() && !ersetze(verbinde(neu, neuDbf), verbinde(ordner, zielDbf)))
        return false;
    return QDir(neu).removeRecursively();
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
        } else
            QDir(neu).removeRecursively();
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

    QDir().mkpath(neu);
    quint32 kopiert = 0;
    const bool neuFertig = erstelleNeu(neu, datei, tags) && (!vorhanden || umfuellen(altDbf, &kopiert));
    temp_.close();
    struUp_.close();
    if (!neuFertig) {
        if (QFileInfo(neu).isDir())
            QDir(neu).removeRecursively();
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
