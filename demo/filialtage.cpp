/*
 * Writes the demo's accounting and branch data below one folder. SchreibeFibuDemo builds the
 * year's cash book, an Ordavia accounting file, the FKONTEN and revenue accounts, and then points
 * the local till's KVARDAT at one of them. SchreibeFilialDemo copies Ordavia's data for the
 * mandants nord and sued and gives each a cash book; when filialen/ holds no POS_*.DBF it also
 * writes three branch days through SchreibeFilialTag. That function borrows the till's journal
 * routine by switching the runtime state's till number and archive paths to the branch for one
 * call. Most steps skip what already exists, so a rerun adds nothing twice.
 */
#include "filialtage.h"

#include "core/collate.h"
#include "core/kb_dm.h"
#include "core/kb_struktur.h"
#include "core/kb_zustand.h"
#include "system/paths.h"
#include "till/buchung/kas_buchung_lauf.h"
#include "till/kas_register.h"
#include "xbase/error.h"
#include "xbase/file_names.h"
#include "xbase/table.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QRegularExpression>
#include <memory>

namespace demo {

// Writes one branch day into ordner: it checks the stamp and mandant, opens that day's files
// through the till's journal routine, appends the sale lines and any payout, and then commits and
// closes the tables. Engine errors come back as false with the message in fehler.
bool SchreibeFilialTag(core::TdmKasse& dm, core::Laufzeitzustand& hau, const QString& ordner,
    const FilialTag& tag, QString* fehler)
{
    auto falsch = [&](const QString& text) {
        if (fehler)
            *fehler = text;
        return false;
    };
    // Only the shape of the time part is checked. The date part must also parse, so a stamp whose
    // month digits are 13 fails at the isValid test below.
    static const QRegularExpression stempelForm(QStringLiteral("^([0-9]{8})_([0-9]{6})$"));
    const QRegularExpressionMatch m = stempelForm.match(tag.stempel);
    const QDate datum = m.hasMatch() ? QDate::fromString(m.captured(1), QStringLiteral("yyyyMMdd")) : QDate();
    if (!datum.isValid())
        return falsch(
            QStringLiteral("Der Zeitstempel \"%1\" hat nicht die Form yyyymmdd_hhmmss.").arg(tag.stempel));
    // One to ten letters, digits or hyphens. "Nord" passes, while "Nord Ost" fails because of the
    // space.
    static const QRegularExpression mandantForm(QStringLiteral("^[A-Za-z0-9-]{1,10}$"));
    if (!mandantForm.match(tag.mandant).hasMatch())
        return falsch(QStringLiteral("Der Mandant \"%1\" ist kein Filialname.").arg(tag.mandant));

    const QString kasse = hau.VAR_KASSNR, ablage = hau.VAR_ABLPFAD, jahr = hau.VAR_ABLPFADZS;
    // Its destructor puts the three saved values back on every exit, including the early false
    // returns and the catch, so the caller's state holds no branch paths afterwards.
    struct Zurueck {
        core::Laufzeitzustand& h;
        QString kasse, ablage, jahr;
        ~Zurueck()
        {
            h.VAR_KASSNR = kasse;
            h.VAR_ABLPFAD = ablage;
            h.VAR_ABLPFADZS = jahr;
        }
    } zurueck { hau, kasse, ablage, jahr };
    // The branch till's number is the mandant; its "archive" is the branch folder itself.
    hau.VAR_KASSNR = tag.mandant;
    hau.VAR_ABLPFAD = ordner;
    hau.VAR_ABLPFADZS.clear();
    // These five tables are committed and closed after writing, and closed in the catch, so the
    // shared dm holds no open day files when the next FilialTag is written.
    const std::initializer_list<xb::Table*> journal { &dm.tabTag, &dm.tabGeld, &dm.tabBestand, &dm.tabProt,
        &dm.tabBelege };
    try {
        // tag.stempel gives the day files their names; a false result ends this day before any row
        // is written.
        if (!till::KasRegErzeugen(dm, hau, false, tag.stempel))
            return falsch(
                QStringLiteral("Die Tagesdateien von %1 konnten nicht angelegt werden.").arg(tag.stempel));
        const QString dat = datum.toString(Qt::ISODate);
        // Sale lines get numbers from 1 upward and the payout gets the next one. With three lines,
        // nr ends at 4, which the payout then uses.
        double nr = 1;
        for (const FilialZeile& z : tag.zeilen) {
            dm.tabTag.append();
            till::SchreibSatz(dm.tabTag,
                till::SatzAbbild { { "BELEGNR", nr++ }, { "DAT", dat }, { "ZEIT", "10:00" }, { "ART", "Bon" },
                    { "ISBN", z.isbn }, { "BEZ", z.isbn }, { "MENGE", z.menge }, { "VK", z.vk },
                    { "MWST", z.mwst }, { "MWSTSATZ", z.mwstsatz }, { "KASSNR", tag.mandant } });
            dm.tabTag.post();
        }
        // The payout is stored as a negative amount, so 12.50 becomes -12.50. A zero payout writes
        // no row at all.
        if (tag.auszahlung != 0) {
            dm.tabGeld.append();
            till::SchreibSatz(dm.tabGeld,
                till::SatzAbbild { { "BELEGNR", nr }, { "DAT", dat }, { "ZEIT", "11:00" },
                    { "ART", "Barausgabe" }, { "KENNZ", "Bar" }, { "BETRAG", -tag.auszahlung },
                    { "GRUND", tag.grund } });
            dm.tabGeld.post();
        }
        // Only active tables are committed, but every table is closed.
        for (xb::Table* t : journal) {
            if (t->active())
                t->commit();
            t->close();
        }
        // The slips' table the routine makes beside an archived day is no branch day file.
        for (const QString& d : xb::listFilesNoCase(ordner, QStringLiteral("EBELEGE.*")))
            QFile::remove(vdsys::joinPath(ordner, d));
    } catch (const xb::XBaseError& e) {
        // No commit here: the tables are only closed before the error is returned.
        for (xb::Table* t : journal)
            t->close();
        return falsch(e.message());
    }
    return true;
}

} // namespace demo

// ---------------------------------------------------------------- the demo's folders

namespace demo {

namespace {

// Opens datei in ordner with the given index tags and hands ownership to the caller; the callers
// here close it explicitly.
std::unique_ptr<xb::Table> Offen(
    const QString& ordner, const QString& datei, const std::vector<xb::TagDef>& tags = {})
{
    auto t = std::make_unique<xb::Table>();
    t->setDatabaseName(ordner);
    t->setTableName(datei);
    t->setTagDefs(tags);
    t->open();
    return t;
}

// The accounting product's cash book of the year in ordner with its settings and code list.
void Kassenbuch(const QString& ordner, int jahr, double kasse)
{
    // ordner must end in a slash, because file names are appended to it directly. The settings and
    // code-list tables are written only together with a new kb<year>.dbf.
    QDir().mkpath(ordner);
    const QString kb = QStringLiteral("kb%1.dbf").arg(jahr);
    if (QFile::exists(ordner + kb))
        return;
    xb::Table::createTable(ordner + kb,
        { xb::field("soll", 'N', 10), xb::field("haben", 'N', 10), xb::field("opnummer", 'C', 10),
            xb::field("text", 'C', 30), xb::field("betrag", 'N', 12, 2), xb::field("dat", 'D', 8),
            xb::field("mwkz", 'C', 2), xb::field("best", 'N', 12, 2), xb::field("beleg", 'C', 10),
            xb::field("vbetrag", 'N', 12, 2), xb::field("mwbetrag", 'N', 12, 2),
            xb::field("skbetrag", 'N', 12, 2) },
        {});
    xb::Table::createTable(ordner + QStringLiteral("vardat.dbf"),
        { xb::field("kasse", 'N', 10), xb::field("kassbeleg", 'C', 1) }, {});
    {
        auto vp = Offen(ordner, QStringLiteral("vardat.dbf"));
        xb::Table& v = *vp;
        v.append();
        v.setNumber(QStringLiteral("kasse"), kasse);
        v.setString(QStringLiteral("kassbeleg"), QStringLiteral("J"));
        v.post();
        v.close();
    }
    xb::Table::createTable(ordner + QStringLiteral("variable.dbf"),
        { xb::field("TYPE", 'N', 4), xb::field("KZN", 'N', 12, 2), xb::field("KZC", 'C', 20),
            xb::field("WERT1", 'N', 12, 2), xb::field("WERT4", 'C', 10) },
        {});
    auto wp = Offen(ordner, QStringLiteral("variable.dbf"));
    xb::Table& w = *wp;
    struct Z {
        int typ;
        QString kzc;
        double wert1;
        const char* wert4;
    };
    // The opening cash of the year 500,00, receipts numbered on from 100; VAT keys 02 (7 %), 03 (19 %).
    for (const Z& z : { Z { 1, QString::number(jahr), 500, "100" }, Z { 4, QStringLiteral("02"), 7, "" },
             Z { 4, QStringLiteral("03"), 19, "" } }) {
        w.append();
        w.setNumber(QStringLiteral("TYPE"), z.typ);
        w.setString(QStringLiteral("KZC"), z.kzc);
        w.setNumber(QStringLiteral("WERT1"), z.wert1);
        w.setString(QStringLiteral("WERT4"), QString::fromLatin1(z.wert4));
        w.post();
    }
    w.close();
}

// The payout accounts and the money kinds' accounts, when FKONTEN holds none.
void Konten(const QString& netz)
{
    // Creates the table when it is missing. Rows are added only when it is empty, so accounts
    // already there are kept and the seven rows are never doubled.
    if (!QFile::exists(netz + QString::fromLatin1(core::kFkontenDatei)))
        xb::Table::createTable(
            netz + QString::fromLatin1(core::kFkontenDatei), core::FkontenFelder(), core::FkontenTags());
    auto tp = Offen(netz, QString::fromLatin1(core::kFkontenDatei), core::FkontenTags());
    xb::Table& t = *tp;
    if (t.recordCount() > 0) {
        t.close();
        return;
    }
    struct Z {
        const char *otext, *text;
        double konto;
    };
    for (const Z& z : { Z { "PORTO", "Porto", 4910 }, Z { "BARAUSGABE", "Sonstige Ausgaben", 4900 },
             Z { "Rabatt", "Rabatte", 4730 }, Z { "KASSENDIFFERENZ", "Kassendifferenz", 2400 },
             Z { "Bar", "Geldtransit", 1360 }, Z { "Karte", "Kreditkarten", 1362 },
             Z { "EC", "EC-Karten", 1361 } }) {
        t.append();
        t.setString(QStringLiteral("OTEXT"), QString::fromLatin1(z.otext));
        t.setString(QStringLiteral("TEXT"), QString::fromUtf8(z.text));
        t.setNumber(QStringLiteral("KONTO"), z.konto);
        t.post();
    }
    t.close();
}

// The revenue groups' accounts and tax keys (code list type 6) where they have none.
void Erloeskonten(const QString& ordavia)
{
    // A folder without VARIABLE.DBF is left alone.
    if (!QFile::exists(ordavia + QStringLiteral("VARIABLE.DBF")))
        return;
    auto vp = Offen(ordavia, QStringLiteral("VARIABLE.DBF"));
    xb::Table& v = *vp;
    // The isEmpty test guards the first pass on a table without rows.
    for (v.first(); !v.isEmpty() && !v.eof(); v.next()) {
        // Only type 6 rows whose WERT2 is still zero are changed; accounts already set are kept.
        if (int(v.asNumber(QStringLiteral("TYPE"))) != 6 || v.asNumber(QStringLiteral("WERT2")) != 0)
            continue;
        const QString kz = v.asString(QStringLiteral("KZC")).trimmed();
        v.edit();
        // KZC "0" gives 8100 and key "01", and "1" gives 8300 and "02". Any other value, such as
        // "2", gives 8400 and "03".
        v.setNumber(QStringLiteral("WERT2"),
            kz == QLatin1String("0")       ? 8100
                : kz == QLatin1String("1") ? 8300
                                           : 8400);
        v.setString(QStringLiteral("WERT4"),
            kz == QLatin1String("0")       ? QStringLiteral("01")
                : kz == QLatin1String("1") ? QStringLiteral("02")
                                           : QStringLiteral("03"));
        v.post();
    }
    v.close();
}

// Copies the plain files of one folder, not subfolders, and never overwrites a file present in
// nach. Both paths must end in a slash.
void Kopiere(const QString& von, const QString& nach)
{
    QDir().mkpath(nach);
    for (const QString& n : QDir(von).entryList(QDir::Files))
        if (!QFile::exists(nach + n))
            QFile::copy(von + n, nach + n);
}

} // namespace

bool SchreibeFibuDemo(const QString& ordner, bool fibudatei, QString* fehler)
{
    // An absolute path with a trailing slash, so the subfolders below can be appended to it
    // directly.
    const QString basis = QDir(ordner).absolutePath() + QLatin1Char('/');
    const QString lokal = basis + QStringLiteral("local/");
    core::SetzSortFolge();
    try {
        const int jahr = QDate::currentDate().year();
        // The year's cash book uses cash account 1600, the same value KASKONTO gets below when it
        // is unset.
        Kassenbuch(basis + QStringLiteral("fibu/daten/"), jahr, 1600);
        const QString fd = basis + QStringLiteral("fibu/ordavia/");
        QDir().mkpath(fd);
        if (!QFile::exists(fd + QStringLiteral("fakdatfi.dbf")))
            xb::Table::createTable(fd + QStringLiteral("fakdatfi.dbf"),
                { xb::field("rnr", 'C', 10), xb::field("fibunr", 'N', 10), xb::field("erlkto", 'N', 10),
                    xb::field("buchtext", 'C', 30), xb::field("betrag", 'N', 12, 2),
                    xb::field("datum", 'D', 8), xb::field("mwkz", 'C', 2), xb::field("rgkz", 'C', 1),
                    xb::field("stschl", 'C', 2), xb::field("bdat", 'D', 8) },
                {});
        // The network folder's FKONTEN serves network mode; the local one a single till.
        Konten(basis + QStringLiteral("netz/"));
        Konten(lokal);
        // Revenue accounts go both into Ordavia's data and into the local till's copy.
        for (const QString& o : { basis + QStringLiteral("ordavia/daten/"), lokal })
            Erloeskonten(o);
        auto kvp = Offen(lokal, QString::fromLatin1(core::kKvardatDatei));
        xb::Table& kv = *kvp;
        kv.first();
        // KVARDAT needs an existing record to edit; when it has none, this ends as an error
        // instead.
        if (kv.isEmpty()) {
            if (fehler)
                *fehler = QStringLiteral("KVARDAT enthält keinen Satz.");
            return false;
        }
        kv.edit();
        // With fibudatei the till points at fibu/ordavia/, which holds fakdatfi.dbf; otherwise it
        // points at the cash book's folder.
        kv.setString(QStringLiteral("FIBUPFAD"), fibudatei ? fd : basis + QStringLiteral("fibu/daten/"));
        // A cash account that was already set is kept.
        if (kv.asNumber(QStringLiteral("KASKONTO")) == 0)
            kv.setNumber(QStringLiteral("KASKONTO"), 1600);
        kv.post();
        kv.close();
    } catch (const xb::XBaseError& e) {
        if (fehler)
            *fehler = e.message();
        return false;
    }
    return true;
}

bool SchreibeFilialDemo(const QString& ordner, QString* fehler)
{
    const QString basis = QDir(ordner).absolutePath() + QLatin1Char('/');
    core::SetzSortFolge();
    const QString filialen = basis + QStringLiteral("filialen/");
    QDir().mkpath(filialen);
    try {
        const int jahr = QDate::currentDate().year();
        // Each branch mandant gets its own copy of Ordavia's data and its own cash book: nord with
        // account 1600, sued with 1610.
        for (const auto& [mandant, konto] : { std::pair { "nord", 1600.0 }, std::pair { "sued", 1610.0 } }) {
            const QString m = QString::fromLatin1(mandant);
            Kopiere(
                basis + QStringLiteral("ordavia/daten/"), basis + QStringLiteral("ordavia/%1/daten/").arg(m));
            Erloeskonten(basis + QStringLiteral("ordavia/%1/daten/").arg(m));
            Kassenbuch(basis + QStringLiteral("fibu/kassenbuch/%1/").arg(m), jahr, konto);
        }
    } catch (const xb::XBaseError& e) {
        if (fehler)
            *fehler = e.message();
        return false;
    }
    // Any POS_*.DBF already in filialen/ counts as existing branch days and stops the writing
    // here, which keeps a rerun from adding them again.
    if (!xb::listFilesNoCase(filialen, QStringLiteral("POS_*.DBF")).isEmpty())
        return true;
    // The branch tills' journal routine needs a network folder; what it makes there is dropped.
    QTemporaryDir netz;
    core::TdmKasse dm;
    core::Laufzeitzustand hau;
    hau.VAR_NETZPFAD = netz.path() + QLatin1Char('/');
    const QDate heute = QDate::currentDate();
    const QString gestern = heute.addDays(-1).toString(QStringLiteral("yyyyMMdd"));
    const QString tag = heute.toString(QStringLiteral("yyyyMMdd"));
    // Three days in all: Nord yesterday with a payout of 12.50, Nord today, and Sued today with a
    // payout of 7.80. The lines with "2" and 19 carry a VAT key and rate of their own.
    const FilialTag tage[] = {
        { QStringLiteral("Nord"), gestern + QStringLiteral("_181500"),
            { { QStringLiteral("10001"), 3, 1.49 }, { QStringLiteral("10002"), 2, 2.29 },
                { QStringLiteral("10019"), 1, 3.99, QStringLiteral("2"), 19 } },
            12.50 },
        { QStringLiteral("Nord"), tag + QStringLiteral("_181000"),
            { { QStringLiteral("10001"), 5, 1.49 }, { QStringLiteral("10003"), 1, 0.99 } } },
        { QStringLiteral("Sued"), tag + QStringLiteral("_190500"),
            { { QStringLiteral("10002"), 4, 2.29 },
                { QStringLiteral("10020"), 2, 4.49, QStringLiteral("2"), 19 } },
            7.80 },
    };
    // The first failing day stops the loop; days already written remain in the folder.
    for (const FilialTag& t : tage)
        if (!SchreibeFilialTag(dm, hau, filialen, t, fehler))
            return false;
    return true;
}

} // namespace demo
