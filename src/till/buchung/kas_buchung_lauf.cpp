/*
 * Keeps the progress record of a posting run on disk, so that an interrupted posting can be found
 * and resumed. Table records are turned into JSON maps and back, and the posting data are
 * serialised with a hand-written JSON writer whose output matches QJsonDocument's compact form;
 * they are read back through QJsonObject. LaufText puts those data under a header with format,
 * version, step and name. LaufAblage writes each record in turn into two checksummed slot files
 * with rising sequence numbers. LiesLauf takes the newest whole slot and falls back to the single
 * file of the earlier format only while no slot is whole. Beenden marks the end of a posting with
 * an empty record.
 */
#include "till/buchung/kas_buchung_lauf.h"

#include "xbase/error.h"
#include "xbase/file_io.h"
#include "xbase/table.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace till {
namespace {

// Checked on reading; a record carrying any other format tag is unreadable.
const QString kFormat = QStringLiteral("Vendaro-Buchungslauf");

// Removes trailing blanks only, as xBase pads character fields; leading blanks stay. For example,
// "AB  " becomes "AB".
QString ohneBlanks(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    return s.left(n);
}

QString datumText(const QDate& d)
{
    // An invalid date becomes empty text and empty text an invalid date, so empty date fields
    // survive the round trip.
    return d.isValid() ? d.toString(Qt::ISODate) : QString();
}
QDate textDatum(const QString& s)
{
    return s.isEmpty() ? QDate() : QDate::fromString(s, Qt::ISODate);
}

QString text(const xb::Table& t, const char* feld)
{
    const QString f = QString::fromLatin1(feld);
    // A field the table lacks reads as empty text or 0 instead of failing.
    return t.hasField(f) ? ohneBlanks(t.asString(f)) : QString();
}

double zahl(const xb::Table& t, const char* feld)
{
    const QString f = QString::fromLatin1(feld);
    return t.hasField(f) ? t.asNumber(f) : 0;
}

// Key of a numbered field, for example "ZAHLART3", for QJsonObject lookups.
QString nummeriert(const char* name, int n)
{
    return QString::fromLatin1(name) + QString::number(n);
}

// A JSON object written straight into text, as QJsonDocument writes it compact: members in
// the order of their names, numbers in the shortest form that reads back to the same double
// (integers without a point), texts in UTF-8 with '"', '\\' and the control characters escaped.
// A posting's data (some two hundred members for a receipt of 20 lines) are written once per
// posting; a QJsonObject built member by member and then serialised cost milliseconds of it.
class JsonObjekt {
public:
    JsonObjekt& text(QByteArray name, const QString& v)
    {
        // Escapes the UTF-8 bytes one by one. Bytes of 0x80 and above are copied unchanged,
        // because the check casts to unsigned char first. Names are never escaped, so only plain
        // field names are passed.
        QByteArray t;
        t.reserve(v.size() + 2);
        t += '"';
        for (const char c : v.toUtf8()) {
            switch (c) {
            case '"':
                t += "\\\"";
                break;
            case '\\':
                t += "\\\\";
                break;
            case '\b':
                t += "\\b";
                break;
            case '\f':
                t += "\\f";
                break;
            case '\n':
                t += "\\n";
                break;
            case '\r':
                t += "\\r";
                break;
            case '\t':
                t += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    static const char hex[] = "0123456789abcdef";
                    t += "\\u00";
                    t += hex[(c >> 4) & 0xF];
                    t += hex[c & 0xF];
                } else {
                    t += c;
                }
            }
        }
        t += '"';
        return roh(std::move(name), std::move(t));
    }
    JsonObjekt& zahl(QByteArray name, double v)
    {
        if (!std::isfinite(v))
            return roh(std::move(name), "null");
        if (v == 0)
            return roh(std::move(name), "0"); // -0 as well
        return roh(std::move(name), QByteArray::number(v, 'g', QLocale::FloatingPointShortest));
    }
    JsonObjekt& wahr(QByteArray name, bool v) { return roh(std::move(name), v ? "true" : "false"); }
    // A value already in JSON form.
    JsonObjekt& roh(QByteArray name, QByteArray json)
    {
        glieder_.emplace_back(std::move(name), std::move(json));
        return *this;
    }
    QByteArray Text()
    {
        // Members are sorted by their byte names, so the order of the calls never matters.
        std::sort(
            glieder_.begin(), glieder_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        QByteArray t;
        // Two braces, and per member the two quotes, the colon and a comma.
        qsizetype n = 2;
        for (const auto& [name, wert] : glieder_)
            n += name.size() + wert.size() + 4;
        t.reserve(n);
        t += '{';
        for (const auto& [name, wert] : glieder_) {
            // After the '{' the size is 1, so a comma goes only before the second and later
            // members.
            if (t.size() > 1)
                t += ',';
            t += '"';
            t += name;
            t += "\":";
            t += wert;
        }
        t += '}';
        return t;
    }

private:
    std::vector<std::pair<QByteArray, QByteArray>> glieder_;
};

QByteArray nummeriertB(const char* name, int n)
{
    return QByteArray(name) + QByteArray::number(n);
}

} // namespace

// Reads the record under the cursor, field by field according to its type: N and F as numbers, D
// as ISO text or empty, L as bool, M and B as memo text, and anything else as text without
// trailing blanks.
SatzAbbild LiesSatz(const xb::Table& t)
{
    SatzAbbild a;
    for (const xb::FieldDef& f : t.fields()) {
        switch (f.type) {
        case 'N':
        case 'F':
            a.insert(f.name, t.asNumber(f.name));
            break;
        case 'D':
            a.insert(f.name, datumText(t.asDate(f.name)));
            break;
        case 'L':
            a.insert(f.name, t.asBool(f.name));
            break;
        case 'M':
        case 'B':
            a.insert(f.name, t.memoText(f.name));
            break;
        default:
            a.insert(f.name, ohneBlanks(t.asString(f.name)));
            break;
        }
    }
    return a;
}

// Keys without a field of that name are skipped. Numbers given as text are converted, and an empty
// or invalid date clears the field. A number going into a text field uses the field's decimals;
// for example, 3.5 with 2 decimals gives "3.50".
void SchreibSatz(xb::Table& t, const SatzAbbild& abbild)
{
    for (auto it = abbild.begin(); it != abbild.end(); ++it) {
        const int i = t.fieldIndex(it.key());
        if (i < 0)
            continue;
        const xb::FieldDef& f = t.fields()[std::size_t(i)];
        switch (f.type) {
        case 'N':
        case 'F':
            t.setNumber(
                f.name, it.value().isString() ? it.value().toString().toDouble() : it.value().toDouble());
            break;
        case 'D': {
            const QDate d = textDatum(it.value().toString());
            if (d.isValid())
                t.setDate(f.name, d);
            else
                t.clearField(f.name);
            break;
        }
        case 'L':
            t.setBool(f.name, it.value().toBool());
            break;
        case 'M':
        case 'B':
            t.setMemoText(f.name, it.value().toString());
            break;
        default:
            t.setString(f.name,
                it.value().isDouble() ? QString::number(it.value().toDouble(), 'f', f.decimals)
                                      : it.value().toString());
            break;
        }
    }
}

// ---------------------------------------------------------------- receipt line

BuchZeile BuchZeile::Lesen(const xb::Table& k)
{
    // Reads the current record of k; missing fields give empty text or 0.
    BuchZeile z;
    z.GRU = text(k, "GRU");
    z.ISBN = text(k, "ISBN");
    z.BEZ = text(k, "BEZ");
    z.RABART = text(k, "RABART");
    z.MWST = text(k, "MWST");
    z.LAGBES = text(k, "LAGBES");
    z.SOKZ = text(k, "SOKZ");
    z.ORGIBEZ = text(k, "ORGIBEZ");
    z.KDNR = text(k, "KDNR");
    z.ZEITEAN = text(k, "ZEITEAN");
    z.LORT = text(k, "LORT");
    z.WKZ = text(k, "WKZ");
    z.MENGE = zahl(k, "MENGE");
    z.VK = zahl(k, "VK");
    z.RABATT = zahl(k, "RABATT");
    z.RECHNR = zahl(k, "RECHNR");
    z.PP = zahl(k, "PP");
    z.GUTNR = zahl(k, "GUTNR");
    z.BASVK = zahl(k, "BASVK");
    z.LASTREV = zahl(k, "LASTREV");
    return z;
}

QByteArray BuchZeile::JsonText() const
{
    JsonObjekt o;
    o.text("GRU", GRU).text("ISBN", ISBN).text("BEZ", BEZ).text("RABART", RABART).text("MWST", MWST);
    o.text("LAGBES", LAGBES).text("SOKZ", SOKZ).text("ORGIBEZ", ORGIBEZ).text("KDNR", KDNR);
    o.text("ZEITEAN", ZEITEAN).text("LORT", LORT).text("WKZ", WKZ);
    o.zahl("MENGE", MENGE).zahl("VK", VK).zahl("RABATT", RABATT).zahl("RECHNR", RECHNR).zahl("PP", PP);
    o.zahl("GUTNR", GUTNR).zahl("BASVK", BASVK).zahl("LASTREV", LASTREV);
    return o.Text();
}

QJsonObject BuchZeile::Json() const
{
    // Parsing the fast text back gives the same object the JSON writer produced.
    return QJsonDocument::fromJson(JsonText()).object();
}

BuchZeile BuchZeile::AusJson(const QJsonObject& o)
{
    BuchZeile z;
    // Missing members become empty text or 0, so older records lacking some members still load.
    z.GRU = o.value("GRU").toString();
    z.ISBN = o.value("ISBN").toString();
    z.BEZ = o.value("BEZ").toString();
    z.RABART = o.value("RABART").toString();
    z.MWST = o.value("MWST").toString();
    z.LAGBES = o.value("LAGBES").toString();
    z.SOKZ = o.value("SOKZ").toString();
    z.ORGIBEZ = o.value("ORGIBEZ").toString();
    z.KDNR = o.value("KDNR").toString();
    z.ZEITEAN = o.value("ZEITEAN").toString();
    z.LORT = o.value("LORT").toString();
    z.WKZ = o.value("WKZ").toString();
    z.MENGE = o.value("MENGE").toDouble();
    z.VK = o.value("VK").toDouble();
    z.RABATT = o.value("RABATT").toDouble();
    z.RECHNR = o.value("RECHNR").toDouble();
    z.PP = o.value("PP").toDouble();
    z.GUTNR = o.value("GUTNR").toDouble();
    z.BASVK = o.value("BASVK").toDouble();
    z.LASTREV = o.value("LASTREV").toDouble();
    return z;
}

// ---------------------------------------------------------------- tender record

ZahlDaten ZahlDaten::Lesen(const xb::Table& t)
{
    ZahlDaten z;
    // An inactive or empty table, or one past its end, yields all-zero tender data.
    if (!t.active() || t.isEmpty() || t.eof())
        return z;
    z.POS = zahl(t, "POS");
    z.TOTAL = zahl(t, "TOTAL");
    // Field names count from 1 while the arrays count from 0, so BETRAG1 is slot[0].
    for (int n = 1; n <= kZahlSlots; ++n) {
        ZahlSlot& s = z.slot[std::size_t(n - 1)];
        const QByteArray i = QByteArray::number(n);
        s.ZAHLART = text(t, ("ZAHLART" + i).constData());
        s.BETRAG = zahl(t, ("BETRAG" + i).constData());
        s.WKZ = text(t, ("WKZ" + i).constData());
        s.INST = text(t, ("INST" + i).constData());
        s.GUTNR = zahl(t, ("GUTNR" + i).constData());
    }
    z.ZAZURUECK = text(t, "ZAZURUECK");
    z.BETZURUECK = zahl(t, "BETZURUECK");
    z.GUTNRZUR = zahl(t, "GUTNRZUR");
    for (int n = 1; n <= kMwstSlots; ++n) {
        MwstSlot& m = z.mwst[std::size_t(n - 1)];
        const QByteArray i = QByteArray::number(n);
        m.MWKZ = text(t, ("MWKZ" + i).constData());
        m.MWBETR = zahl(t, ("MWBETR" + i).constData());
        m.MWBAS = zahl(t, ("MWBAS" + i).constData());
    }
    return z;
}

QByteArray ZahlDaten::JsonText() const
{
    JsonObjekt o;
    o.zahl("POS", POS).zahl("TOTAL", TOTAL);
    for (int n = 1; n <= kZahlSlots; ++n) {
        const ZahlSlot& s = slot[std::size_t(n - 1)];
        o.text(nummeriertB("ZAHLART", n), s.ZAHLART);
        o.zahl(nummeriertB("BETRAG", n), s.BETRAG);
        o.text(nummeriertB("WKZ", n), s.WKZ);
        o.text(nummeriertB("INST", n), s.INST);
        o.zahl(nummeriertB("GUTNR", n), s.GUTNR);
    }
    o.text("ZAZURUECK", ZAZURUECK).zahl("BETZURUECK", BETZURUECK).zahl("GUTNRZUR", GUTNRZUR);
    for (int n = 1; n <= kMwstSlots; ++n) {
        const MwstSlot& m = mwst[std::size_t(n - 1)];
        o.text(nummeriertB("MWKZ", n), m.MWKZ);
        o.zahl(nummeriertB("MWBETR", n), m.MWBETR);
        o.zahl(nummeriertB("MWBAS", n), m.MWBAS);
    }
    return o.Text();
}

QJsonObject ZahlDaten::Json() const
{
    return QJsonDocument::fromJson(JsonText()).object();
}

ZahlDaten ZahlDaten::AusJson(const QJsonObject& o)
{
    ZahlDaten z;
    z.POS = o.value("POS").toDouble();
    z.TOTAL = o.value("TOTAL").toDouble();
    for (int n = 1; n <= kZahlSlots; ++n) {
        ZahlSlot& s = z.slot[std::size_t(n - 1)];
        s.ZAHLART = o.value(nummeriert("ZAHLART", n)).toString();
        s.BETRAG = o.value(nummeriert("BETRAG", n)).toDouble();
        s.WKZ = o.value(nummeriert("WKZ", n)).toString();
        s.INST = o.value(nummeriert("INST", n)).toString();
        s.GUTNR = o.value(nummeriert("GUTNR", n)).toDouble();
    }
    z.ZAZURUECK = o.value("ZAZURUECK").toString();
    z.BETZURUECK = o.value("BETZURUECK").toDouble();
    z.GUTNRZUR = o.value("GUTNRZUR").toDouble();
    for (int n = 1; n <= kMwstSlots; ++n) {
        MwstSlot& m = z.mwst[std::size_t(n - 1)];
        m.MWKZ = o.value(nummeriert("MWKZ", n)).toString();
        m.MWBETR = o.value(nummeriert("MWBETR", n)).toDouble();
        m.MWBAS = o.value(nummeriert("MWBAS", n)).toDouble();
    }
    return z;
}

// Only the tender slots count; the change amount BETZURUECK does not.
bool ZahlDaten::HatZahlungen() const
{
    for (const ZahlSlot& s : slot)
        if (s.BETRAG != 0)
            return true;
    return false;
}

// ---------------------------------------------------------------- posting data

QByteArray BuchDaten::JsonText() const
{
    // The arrays are joined by hand, and each element except the first is preceded by a comma.
    QByteArray zeilen = "[";
    for (const BuchZeile& z : kasse) {
        if (zeilen.size() > 1)
            zeilen += ',';
        zeilen += z.JsonText();
    }
    zeilen += ']';
    QByteArray slips = "[";
    for (const SatzAbbild& b : belege) {
        if (slips.size() > 1)
            slips += ',';
        // Slip images are free maps, so they go through QJsonDocument's own compact writer.
        slips += QJsonDocument(b).toJson(QJsonDocument::Compact);
    }
    slips += ']';
    JsonObjekt st;
    st.text("kassnr", zustand.kassnr).text("bednummer", zustand.bednummer).text("kunde", zustand.kunde);
    st.zahl("kassArt", zustand.kassArt).zahl("formNr", zustand.formNr);
    st.zahl("rabGes", zustand.rabGes).zahl("rabBetr", zustand.rabBetr);
    st.wahr("gutvw", zustand.gutvw).wahr("auftrag", zustand.auftrag).wahr("netz", zustand.netz);
    st.wahr("umbBuch", zustand.umbBuch).wahr("barrechnung", zustand.barrechnung);
    JsonObjekt ein;
    ein.zahl("ausBetrag", eingaben.ausBetrag).text("grund", eingaben.grund).zahl("vorgang", eingaben.vorgang);
    ein.zahl("barDm", eingaben.barDm).zahl("stornoVon", eingaben.stornoVon);
    JsonObjekt journal;
    journal.text("pos", posDatei).text("geld", geldDatei).text("belege", belegeDatei);
    JsonObjekt o;
    o.text("code", code).text("grund", grund).zahl("beleg", beleg).text("datum", datumText(datum));
    o.text("zeit", zeit).roh("eingaben", ein.Text()).roh("zustand", st.Text()).roh("kasse", zeilen);
    // The writer knows only double numbers, so the line index goes as a double and is cast back in
    // AusJson.
    o.zahl("kasseEingabeZeile", double(kasseEingabeZeile)).roh("zahlung", zahlung.JsonText());
    o.roh("belege", slips).zahl("betrag", betrag).roh("journal", journal.Text());
    return o.Text();
}

QJsonObject BuchDaten::Json() const
{
    return QJsonDocument::fromJson(JsonText()).object();
}

BuchDaten BuchDaten::AusJson(const QJsonObject& o)
{
    BuchDaten d;
    d.code = o.value("code").toString();
    d.grund = o.value("grund").toString();
    d.beleg = o.value("beleg").toDouble();
    d.datum = textDatum(o.value("datum").toString());
    d.zeit = o.value("zeit").toString();
    const QJsonObject ein = o.value("eingaben").toObject();
    d.eingaben.ausBetrag = ein.value("ausBetrag").toDouble();
    d.eingaben.grund = ein.value("grund").toString();
    d.eingaben.vorgang = ein.value("vorgang").toInt();
    d.eingaben.barDm = ein.value("barDm").toDouble();
    d.eingaben.stornoVon = ein.value("stornoVon").toDouble();
    const QJsonObject st = o.value("zustand").toObject();
    d.zustand.kassnr = st.value("kassnr").toString();
    d.zustand.bednummer = st.value("bednummer").toString();
    d.zustand.kunde = st.value("kunde").toString();
    d.zustand.kassArt = st.value("kassArt").toInt();
    d.zustand.formNr = st.value("formNr").toInt();
    d.zustand.rabGes = st.value("rabGes").toDouble();
    d.zustand.rabBetr = st.value("rabBetr").toDouble();
    d.zustand.gutvw = st.value("gutvw").toBool();
    d.zustand.auftrag = st.value("auftrag").toBool();
    d.zustand.netz = st.value("netz").toBool();
    d.zustand.umbBuch = st.value("umbBuch").toBool();
    d.zustand.barrechnung = st.value("barrechnung").toBool();
    for (const QJsonValue& z : o.value("kasse").toArray())
        d.kasse.push_back(BuchZeile::AusJson(z.toObject()));
    d.kasseEingabeZeile = std::uint32_t(o.value("kasseEingabeZeile").toDouble());
    d.zahlung = ZahlDaten::AusJson(o.value("zahlung").toObject());
    for (const QJsonValue& b : o.value("belege").toArray())
        d.belege.push_back(b.toObject());
    d.betrag = o.value("betrag").toDouble();
    const QJsonObject j = o.value("journal").toObject();
    d.posDatei = j.value("pos").toString();
    d.geldDatei = j.value("geld").toString();
    d.belegeDatei = j.value("belege").toString();
    return d;
}

QJsonValue GsinfoAbbild::Json() const
{
    // An unset image becomes null, and AusJson treats every non-object as unset, so gesetzt
    // survives the round trip.
    if (!gesetzt)
        return QJsonValue(QJsonValue::Null);
    return QJsonObject { { "gsnr", gsnr }, { "vorhanden", vorhanden }, { "felder", felder },
        { "geschrieben", geschrieben } };
}

GsinfoAbbild GsinfoAbbild::AusJson(const QJsonValue& v)
{
    GsinfoAbbild g;
    if (!v.isObject())
        return g;
    const QJsonObject o = v.toObject();
    g.gesetzt = true;
    g.gsnr = o.value("gsnr").toDouble();
    g.vorhanden = o.value("vorhanden").toBool();
    g.felder = o.value("felder").toObject();
    g.geschrieben = o.value("geschrieben").toBool(); // absent: not known to be written
    return g;
}

// ---------------------------------------------------------------- the file

QString LaufDateiPfad(const QString& lokalPfad)
{
    return QDir(lokalPfad).filePath(QString::fromLatin1(kLaufDatei));
}

QByteArray LaufText(int schritt, const QString& name, const GsinfoAbbild& gsinfo, const QByteArray& datenJson,
    bool barrechnungGedruckt)
{
    // The constant part is spliced in as it was written once; the small rest is composed here.
    QJsonObject kopf { { "format", kFormat }, { "version", kLaufVersion }, { "schritt", schritt },
        { "name", name }, { "gsinfo", gsinfo.Json() } };
    // The member is written only when true; a reader takes its absence as false.
    if (barrechnungGedruckt)
        kopf.insert("barrechnung", true);
    QByteArray t = QJsonDocument(kopf).toJson(QJsonDocument::Compact);
    // kopf always has members, so replacing '}' with a comma and "daten" gives valid JSON:
    // {"format":…,"version":…} becomes {…,"daten":{…}}.
    t.chop(1); // the closing brace
    t += ",\"daten\":";
    t += datenJson;
    t += '}';
    return t;
}

void LaufSchreiben(const QString& pfad, const QByteArray& text)
{
    // Writer of the earlier single-file format. It writes a ".neu" file, syncs it and renames it
    // over the record, so a reader sees either the old whole file or the new one.
    xb::io::FileSystem& fs = xb::io::fileSystem();
    const QString label = QString::fromLatin1(kLaufDatei);
    const QString neu = pfad + QStringLiteral(".neu");
    {
        std::unique_ptr<xb::io::File> f = fs.open(neu, label, true, true);
        f->write(text.constData(), std::size_t(text.size()), 0);
        f->sync();
    }
    fs.rename(neu, pfad, label);
    // Until the folder is flushed a power loss may bring back the previous record, and with it
    // a step whose writes are done already (a voucher redeemed twice).
    fs.syncFolder(QFileInfo(pfad).absolutePath(), label);
}

namespace {

// The record's text as a record (both formats carry the same JSON object).
LaufStand LaufAusText(const QByteArray& inhalt, Lauf& lauf, QString* fehler)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(inhalt, &pe);
    const QJsonObject o = doc.object();
    // The text must parse to an object with this format tag, this version and a "daten" object.
    if (pe.error != QJsonParseError::NoError || !doc.isObject() || o.value("format").toString() != kFormat
        || o.value("version").toInt() != kLaufVersion || !o.value("daten").isObject()) {
        if (fehler)
            *fehler = pe.error != QJsonParseError::NoError
                ? pe.errorString()
                : QStringLiteral("kein Buchungslauf der Version %1").arg(kLaufVersion);
        return LaufStand::Unlesbar;
    }
    lauf.schritt = o.value("schritt").toInt();
    lauf.name = o.value("name").toString();
    lauf.gsinfo = GsinfoAbbild::AusJson(o.value("gsinfo"));
    lauf.daten = BuchDaten::AusJson(o.value("daten").toObject());
    lauf.barrechnungGedruckt = o.value("barrechnung").toBool(); // absent: not printed
    // A record that parses but lacks a code, a positive number, a valid date or a non-negative
    // step is also unreadable.
    if (lauf.daten.code.isEmpty() || lauf.daten.beleg <= 0 || !lauf.daten.datum.isValid()
        || lauf.schritt < 0) {
        if (fehler)
            *fehler = QStringLiteral("unvollständiger Buchungslauf");
        return LaufStand::Unlesbar;
    }
    return LaufStand::Gelesen;
}

// ---- the two slots
//
// A slot file holds one slot from byte 0 (little-endian numbers):
//   0  8  "VDBLAUF2"
//   8  8  the sequence number (the newest whole slot wins)
//  16  4  n, the length of the record's text; 0: no posting under way
//  20  4  CRC-32 (IEEE 802.3, as zlib) of bytes 8 to 19 and the text
//  24  n  the text
// Bytes after them are left from longer records and mean nothing.

constexpr char kSlotKennung[8] = { 'V', 'D', 'B', 'L', 'A', 'U', 'F', '2' };
// Size of the slot header in the layout above; the text starts here.
constexpr std::size_t kSlotKopf = 24;

// Can be chained: Crc32(0, …) starts a checksum, and passing the previous result continues it over
// further bytes. The table is built once, on the first call.
std::uint32_t Crc32(std::uint32_t crc, const char* p, std::size_t n)
{
    static const std::array<std::uint32_t, 256> tafel = [] {
        std::array<std::uint32_t, 256> t {};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i)
        crc = tafel[(crc ^ std::uint8_t(p[i])) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Stores the low bytes of v, least significant first. For example, v 0x0102 with 4 bytes gives 02
// 01 00 00.
void Setze(char* p, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = char(std::uint8_t(v >> (8 * i)));
}

// The inverse of Setze: reads bytes little-endian into a number.
std::uint64_t Hole(const char* p, int bytes)
{
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= std::uint64_t(std::uint8_t(p[i])) << (8 * i);
    return v;
}

QString SlotPfad(const QString& pfad, int slot)
{
    // Slot 0 is the ".1" file, and any other slot the ".2" file.
    return pfad + (slot == 0 ? QStringLiteral(".1") : QStringLiteral(".2"));
}

QString SlotLabel(int slot)
{
    return QString::fromLatin1(kLaufDatei) + (slot == 0 ? QStringLiteral(".1") : QStringLiteral(".2"));
}

struct Slot {
    // Also set for a file that is not a whole slot, which lets LiesLauf tell a damaged slot from
    // one never written.
    bool datei = false; // the file exists and holds bytes
    bool ganz = false; // a whole slot
    std::uint64_t nummer = 0;
    // The record's text; empty in a whole slot means no posting is under way.
    QByteArray text;
};

Slot SlotLesen(const QString& pfad, int slot)
{
    Slot s;
    const std::optional<QByteArray> gelesen = xb::io::readWholeFile(SlotPfad(pfad, slot), SlotLabel(slot));
    if (!gelesen)
        return s;
    const QByteArray& inhalt = *gelesen;
    s.datei = !inhalt.isEmpty();
    if (std::size_t(inhalt.size()) < kSlotKopf || std::memcmp(inhalt.constData(), kSlotKennung, 8) != 0)
        return s;
    const char* k = inhalt.constData();
    const std::uint64_t n = Hole(k + 16, 4);
    // The size is known to be at least 24 here, so the subtraction cannot wrap; a length beyond
    // the bytes read marks the slot as not whole.
    if (n > std::uint64_t(inhalt.size()) - kSlotKopf)
        return s;
    // The checksum covers the sequence number, the length and the text, but not the identifier or
    // the checksum field itself.
    std::uint32_t crc = Crc32(0, k + 8, 12);
    crc = Crc32(crc, k + kSlotKopf, std::size_t(n));
    if (crc != std::uint32_t(Hole(k + 20, 4)))
        return s;
    s.ganz = true;
    s.nummer = Hole(k + 8, 8);
    s.text = inhalt.mid(qsizetype(kSlotKopf), qsizetype(n));
    return s;
}

} // namespace

LaufStand LiesLauf(const QString& pfad, Lauf& lauf, QString* fehler)
{
    Slot s[2];
    try {
        s[0] = SlotLesen(pfad, 0);
        s[1] = SlotLesen(pfad, 1);
    } catch (const xb::XBaseError& e) {
        if (fehler)
            *fehler = e.message();
        return LaufStand::Unlesbar;
    }
    if (s[0].ganz || s[1].ganz) {
        // The whole slot with the higher number wins, and a single whole slot wins alone.
        const Slot& neu = !s[1].ganz || (s[0].ganz && s[0].nummer > s[1].nummer) ? s[0] : s[1];
        return neu.text.isEmpty() ? LaufStand::Keiner : LaufAusText(neu.text, lauf, fehler);
    }
    if (s[0].datei && s[1].datei) {
        // One interrupted write leaves the other slot whole.
        if (fehler)
            *fehler = QStringLiteral("keiner der beiden Speicherplätze ist vollständig");
        return LaufStand::Unlesbar;
    }
    // No slot written whole yet (a first write cut short is no record): the earlier format.
    std::optional<QByteArray> inhalt;
    try {
        inhalt = xb::io::readWholeFile(pfad, QString::fromLatin1(kLaufDatei));
    } catch (const xb::XBaseError& e) {
        if (fehler)
            *fehler = e.message();
        return LaufStand::Unlesbar;
    }
    // No file at all means no posting is under way.
    if (!inhalt)
        return LaufStand::Keiner;
    return LaufAusText(*inhalt, lauf, fehler);
}

bool LaufOffen(const QString& pfad)
{
    Lauf l;
    // An unreadable record also counts as open; only Keiner means nothing to resume.
    return LiesLauf(pfad, l, nullptr) != LaufStand::Keiner;
}

bool LaufVorhanden(const QString& pfad)
{
    // Checks the earlier-format file only, not the slot files.
    return xb::io::fileSystem().exists(pfad);
}

LaufAblage::LaufAblage(QString pfad)
    : pfad_(std::move(pfad))
{
}

LaufAblage::~LaufAblage() = default;

void LaufAblage::Ablegen(const QByteArray& text)
{
    xb::io::FileSystem& fs = xb::io::fileSystem();
    // The first write of an object reads both slots once; later writes alternate from the state
    // kept in memory. For example, .1 whole with 7 and .2 whole with 8 gives slot 0 next with
    // number 9; only .1 whole with 5 gives slot 1 with 6; no whole slot gives slot 0 with 1.
    if (!bekannt_) {
        // The next write goes over the slot that does not hold the newest whole record.
        const Slot a = SlotLesen(pfad_, 0);
        const Slot b = SlotLesen(pfad_, 1);
        const bool bNeuer = b.ganz && (!a.ganz || b.nummer > a.nummer);
        naechster_ = bNeuer ? 0 : a.ganz ? 1 : 0;
        nummer_ = std::max(a.ganz ? a.nummer : 0, b.ganz ? b.nummer : 0) + 1;
        bekannt_ = true;
    }
    const QString p = SlotPfad(pfad_, naechster_);
    // Checked before the open below can create the file.
    const bool neu = !fs.exists(p);
    QByteArray slot(qsizetype(kSlotKopf), '\0');
    std::memcpy(slot.data(), kSlotKennung, 8);
    Setze(slot.data() + 8, nummer_, 8);
    Setze(slot.data() + 16, std::uint64_t(text.size()), 4);
    std::uint32_t crc = Crc32(0, slot.constData() + 8, 12);
    crc = Crc32(crc, text.constData(), std::size_t(text.size()));
    Setze(slot.data() + 20, crc, 4);
    slot += text;
    {
        // Written from byte 0 and synced before returning, so the other slot still holds the
        // previous whole record if this write is cut short.
        std::unique_ptr<xb::io::File> f = fs.open(p, SlotLabel(naechster_), true, false);
        f->write(slot.constData(), std::size_t(slot.size()), 0);
        f->sync();
    }
    // A slot file made now is lost in a power cut until its folder is flushed.
    if (neu)
        fs.syncFolder(QFileInfo(p).absolutePath(), SlotLabel(naechster_));
    // The next write goes to the other slot with a higher number, so the slot just written stays
    // as the fallback.
    naechster_ = 1 - naechster_;
    ++nummer_;
}

void LaufAblage::Schreiben(const QByteArray& text)
{
    // An empty text in a slot means the posting is finished; only Beenden writes one.
    if (text.isEmpty())
        throw xb::XBaseError(xb::ErrorKind::InvalidArgument, QString::fromLatin1(kLaufDatei),
            QStringLiteral("empty progress record"));
    Ablegen(text);
}

void LaufAblage::Beenden()
{
    Ablegen(QByteArray());
    // A record of the earlier format, finished now, goes; the slots say already that no
    // posting is under way, so a power cut that brings it back leaves it unread.
    if (xb::io::fileSystem().exists(pfad_))
        LaufEntfernen(pfad_);
}

void LaufEntfernen(const QString& pfad)
{
    if (!LaufVorhanden(pfad))
        return;
    xb::io::FileSystem& fs = xb::io::fileSystem();
    const QString label = QString::fromLatin1(kLaufDatei);
    fs.remove(pfad, label);
    // The folder is flushed so that the removal survives a power cut.
    fs.syncFolder(QFileInfo(pfad).absolutePath(), label);
}

} // namespace till
