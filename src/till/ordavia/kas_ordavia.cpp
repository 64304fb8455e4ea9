// The Ordavia postings of a receipt line: stock, stock journal, inventory count, delivery-note
// and invoice payments.
#include "till/ordavia/kas_ordavia.h"

#include "core/kb_dm.h"
#include "core/kb_geld.h"
#include "core/kb_hau.h"
#include "core/kb_kvardat.h"
#include "core/kb_tabellen.h"
#include "core/kb_tabhilfen.h"
#include "core/lib2.h"
#include "system/clock.h"
#include "till/buchung/kas_buchung_lauf.h"
#include "till/ordavia/kas_ordavia_belege.h"
#include "till/ordavia/kas_ordavia_intern.h"
#include "till/ordavia/kas_ordavia_lieferschein.h"
#include "till/regeln/kas_preis.h"
#include "xbase/error.h"
#include "xbase/file_io.h"
#include "xbase/table.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <algorithm>

namespace till {

namespace ordavia {

QString NrSchluessel(double nr)
{
    return QString::number(qint64(nr)).rightJustified(10, QLatin1Char(' '));
}

// The article key for the ARNR, LATNR, KARNR and inventory tags. The number is trimmed first, so
// blanks around the line's ISBN do not matter. It is also the first part of the LAORT2 key, which
// adds the place as a second field of 20.
QString ArtSchluessel(const QString& arnr)
{
    return SchluesselText(arnr.trimmed(), 20);
}

// Callers take false as "skip this posting". A table that is open already is used as it stands. A
// missing file gives false without an attempt to open it.
bool Offen(xb::Table& t)
{
    if (t.active())
        return true;
    if (!QFileInfo::exists(t.filePath()))
        return false;
    return core::OeffneTabellen({ &t }, true);
}

// A plain record lock whose errors reach the caller. It is passed wherever OrdaviaVormerkung needs
// a locking step for tables other than stock.
void Sperren(xb::Table& t)
{
    core::SatzSperren(t);
}

// Stock locks wait for the other user and never give up. Each RecordLocked failure shows the
// message, and the lock is tried again after OK. Any other table error is rethrown unchanged.
void BestandSperren(xb::Table& t)
{
    for (;;) {
        try {
            core::SatzSperren(t);
            return;
        } catch (const xb::XBaseError& e) {
            if (e.kind() != xb::ErrorKind::RecordLocked)
                throw;
        }
        core::Meldung(QStringLiteral("Daten verbuchen"),
            core::Uebersetze(QStringLiteral("Der Bestand des Artikels kann nicht vermindert werden!"))
                + QLatin1Char('\n')
                + core::Uebersetze(
                    QStringLiteral("Der Artikelstammsatz ist durch einen anderen Anwender gesperrt!"))
                + QLatin1Char('\n')
                + core::Uebersetze(
                    QStringLiteral("Warten Sie bitte einen Moment und drücken Sie dann OK um den "
                                   "Vorgang zu wiederholen!")));
    }
}

// Appends one line "date;time;receipt;text" with CRLF to <lokal>/buchlog/buchlog_<yyyyMMdd>.log,
// one file per receipt day. Nothing is logged when lokal is empty.
void Protokoll(
    const QString& lokal, const QDate& datum, const QString& zeit, double beleg, const QString& text)
{
    if (lokal.isEmpty())
        return;
    const QString ordner = QDir(lokal).filePath(QStringLiteral("buchlog"));
    const QString name
        = QStringLiteral("buchlog_") + datum.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log");
    const QStringList felder { datum.toString(QStringLiteral("dd.MM.yyyy")), zeit,
        QString::number(beleg, 'f', 0), text };
    const QByteArray zeile = felder.join(QLatin1Char(';')).toUtf8() + "\r\n";
    // Errors of the file seam are swallowed, so a failed log line never stops a posting.
    try {
        xb::io::FileSystem& fs = xb::io::fileSystem();
        fs.makeFolder(ordner, name);
        std::unique_ptr<xb::io::File> f = fs.open(QDir(ordner).filePath(name), name, true, false);
        // Writing at the file's current size appends to it.
        f->write(zeile.constData(), std::size_t(zeile.size()), f->size());
    } catch (const xb::XBaseError&) {
    }
}

// The id a posting's marks belong to: "<number>-<yyyyMMdd>-<time without colons>". Receipt 123 at
// "14:05:09" gives "123-", the day as yyyyMMdd, then "-140509".
QString BelegKennung(double beleg, const QDate& datum, const QString& zeit)
{
    QString z = zeit;
    z.remove(QLatin1Char(':'));
    return QStringLiteral("%1-%2-%3")
        .arg(QString::number(beleg, 'f', 0), datum.toString(QStringLiteral("yyyyMMdd")), z);
}

// Reads a numeric field from a record image. A field the image does not hold reads as 0.
double Feld(const SatzAbbild& s, const char* name)
{
    return s.value(QLatin1String(name)).toDouble();
}

// Settings tables are read from their first record, trimmed. A closed table, a missing field or an
// empty table gives an empty string. The table's cursor is left on the first record.
QString Einstellung(xb::Table& t, const char* feld)
{
    const QString f = QString::fromLatin1(feld);
    if (!t.active() || !t.hasField(f))
        return {};
    t.first();
    return t.isEmpty() ? QString() : t.asString(f).trimmed();
}

// Same as Einstellung for numbers, with 0 where Einstellung gives an empty string.
double EinstellungZahl(xb::Table& t, const char* feld)
{
    const QString f = QString::fromLatin1(feld);
    if (!t.active() || !t.hasField(f))
        return 0;
    t.first();
    return t.isEmpty() ? 0 : t.asNumber(f);
}

} // namespace ordavia

using namespace ordavia;

namespace {

// The bool settings of KVARDAT (lbprot, loebezli).
bool Kv(xb::Table& kvardat, const char* feld)
{
    // False for a closed table, a missing field or an empty table. Otherwise the flag of the first
    // record is used, and the cursor is left there.
    const QString f = QString::fromLatin1(feld);
    if (!kvardat.active() || !kvardat.hasField(f))
        return false;
    kvardat.first();
    return !kvardat.isEmpty() && kvardat.asBool(f);
}

} // namespace

// State shared by the postings of one KasOrdavia. k and vm are replaced by each call. beleg and
// ordner last across calls, so that the first call of a new posting knows which marks to remove
// and where.
struct KasOrdavia::Impl {
    // Gives the data module and the state at every call, so they are fetched again by each
    // Beginnen.
    const KasUmfeld* u = nullptr;
    core::TdmKasse* dm = nullptr;
    core::Laufzeitzustand* hau = nullptr;
    // Made anew by each Beginnen for that call's till and log.
    std::unique_ptr<OrdaviaVormerkung> vm;
    QString beleg; // the posting the marks belong to
    QSet<QString> ordner; // folders this process wrote marks into
    // When set, answers KasOrdavia::Parameter in place of the main window's parameter list.
    std::function<QString(int)> parameter;
    // Set from parameter 4 before each posting. When true, the stock journal is written even
    // without LBPROT.
    bool filab = false;

    // The context of the current call. Id, the log lines and the repeat checks all read from it.
    OrdaviaKontext k;

    // Prepares a call: the data module, the marks' writer for the posting, the marks of
    // earlier postings removed.
    bool Beginnen(const OrdaviaKontext& kontext)
    {
        // Both are needed. Without either, ZeileBuchen and BestandBuchen post nothing.
        dm = u->Dm();
        hau = u->Zustand();
        if (!dm || !hau)
            return false;
        k = kontext;
        // Without an id of its own, the posting is identified by receipt number, date and time.
        const QString kennung = k.kennung.isEmpty() ? BelegKennung(k.belegNr, k.datum, k.zeit) : k.kennung;
        // Copied into locals so the log callback captures values of this call and not members that
        // the next call overwrites.
        const QString lokal = hau->VAR_LOKALPFAD;
        const QDate datum = k.datum;
        const QString zeit = k.zeit;
        const double nr = k.belegNr;
        // The marks are written for the context's till, or for the till the program runs as.
        vm = std::make_unique<OrdaviaVormerkung>(k.kassnr.isEmpty() ? hau->VAR_KASSNR : k.kassnr,
            [lokal, datum, zeit, nr](const QString& text) { Protokoll(lokal, datum, zeit, nr, text); });
        // Forwards through the member k, so each report reaches the nach of the current context.
        vm->nach = [this](const QString& was) {
            if (k.nach)
                k.nach(was);
        };
        if (kennung != beleg && !k.kennung.isEmpty()) {
            // A posting of its own id (a branch journal) keeps the marks of the others: a branch
            // day left unfinished may be posted again after another one.
            beleg = kennung;
        } else if (kennung != beleg) {
            // The postings before this one are finished: their marks go.
            QSet<QString> alle = ordner;
            // The Auftrag database folder is added even when this process wrote no mark there yet.
            alle.insert(core::TdmKasse::DatenbankOrdner(QStringLiteral("Auftrag")));
            for (const QString& o : alle)
                if (!o.isEmpty())
                    vm->Aufraeumen(o, kennung);
            // A second line of the same posting keeps beleg and removes nothing, so the marks of
            // its earlier lines stay for a repeated run.
            beleg = kennung;
        }
        return true;
    }

    // One mark per change of a line: line index 2 with was "Bestand" gives "Z3/Bestand" under the
    // posting's id. Every call site therefore passes a distinct was.
    VormerkId Id(const QString& was) const
    {
        return { beleg, QStringLiteral("Z%1/").arg(k.zeile + 1) + was };
    }

    // Remembers the table's folder so that the next new posting removes the marks written there.
    void Merken(const xb::Table& t) { ordner.insert(QFileInfo(t.filePath()).absolutePath()); }

    // A change, or what the interrupted run wrote.
    VormerkErgebnis Aendern(xb::Table& t, const QString& was, const OrdaviaVormerkung::Sperren& sperren,
        const std::function<SatzAbbild(const SatzAbbild&)>& rechnen)
    {
        // On a repeated run, a mark this id left on the current record returns what the
        // interrupted run wrote, and nothing is changed twice. Otherwise vm->Aendern applies
        // rechnen to the record as it is now. Callers return an empty image where they decide
        // against a change.
        Merken(t);
        const VormerkId id = Id(was);
        if (k.wiederholung)
            if (std::optional<VormerkErgebnis> f = vm->Frueher(t, id, sperren, t.recNo()))
                return *f;
        return vm->Aendern(t, id, sperren, rechnen);
    }
    VormerkErgebnis Anhaengen(xb::Table& t, const QString& was, const SatzAbbild& felder)
    {
        // An appended record has no number yet, so a repeated run looks for its mark with record
        // 0.
        Merken(t);
        const VormerkId id = Id(was);
        if (k.wiederholung)
            if (std::optional<VormerkErgebnis> f = vm->Frueher(t, id, Sperren, 0u))
                return *f;
        return vm->Anhaengen(t, id, felder);
    }

    // ---- stock
    void KaStaLagBuch(const BuchZeile& z);
    // The components of the bill of materials of article arnr for nMenge pieces (a component
    // that is a bill of materials itself: its components, its row quantity multiplied in).
    void StueckAbBuch(const QString& arnr, double nMenge);
    // weg is taken by value, so every branch of the recursion carries only its own ancestors.
    // gemeldet is shared, so the cashier sees at most one message per line.
    void Komponenten(
        const QString& arnr, double faktor, const QString& pfad, QStringList weg, bool& gemeldet);
    void KomponenteAbbuchen(const QString& arnr, double menge, const QString& pfad);
    void LagerMitbuchen(const QString& arnr, const QString& lort, double menge, const QString& was);
    void LagKontr(const BuchZeile& z, const QString& lort, double vorher, double nachher);
    void Inventurmengenverarbeitung(const BuchZeile& z, double nMenge, const QString& lort);
    // ---- invoice and delivery-note documents (kas_ordavia_belege.cpp)
    void Dokument(const BuchZeile& z)
    {
        // Document tables report their folders through Merken as well, so their marks are removed
        // with the others.
        BelegSchreiber s { *dm, *hau, *vm, k, beleg, [this](const xb::Table& t) { Merken(t); } };
        DokumentZeileBuchen(s, z);
    }
    // ---- payments
    void Lieferschein(const BuchZeile& z);
    // The note's fields before this payment marks it, kept for its storno.
    void LieferscheinZahlungMerken(const xb::Table& ls1, double nr, const SatzAbbild& jetzt);
    void LieferscheinFehlt(double nr);
    // Another receipt paid the note first: logged, and the cashier told.
    void LieferscheinDoppelt(double nr, double andererBeleg);
    // The storno of a payment: the note as it was before it.
    void LieferscheinStorno(double nr);
    void Rechnung(const BuchZeile& z);
};

// umfeld is kept by reference and by pointer, so it must outlive this object.
KasOrdavia::KasOrdavia(std::function<QString(int n)> parameter, const KasUmfeld& umfeld)
    : u_(umfeld)
    , d(std::make_unique<Impl>())
{
    d->u = &umfeld;
    d->parameter = std::move(parameter);
}

// An exact comparison with parameter n. The injected function answers first; otherwise the main
// window's list is used, and without a main window the answer is false.
bool KasOrdavia::Parameter(int n, const char* wert) const
{
    const QString w = QString::fromLatin1(wert);
    if (d->parameter)
        return d->parameter(n) == w;
    core::Tfokbhau* h = core::fokbhau();
    return h && h->Parameter().at(n) == w;
}

// Defined here, where Impl is complete, as the unique_ptr member requires.
KasOrdavia::~KasOrdavia() = default;

// Order of a line's postings: stock when bestand is set, then the line's documents, then the
// payment of a delivery note ("Liefbez"), then, with parameter 7 "OP", of an invoice ("Rechbez").
void KasOrdavia::ZeileBuchen(const OrdaviaKontext& k, const BuchZeile& zeile, bool bestand)
{
    if (!d->Beginnen(k))
        return;
    // Read again for every line, so a change of parameter 4 takes effect at the next posting.
    d->filab = Parameter(4, "FILAB");
    if (bestand)
        d->KaStaLagBuch(zeile);
    d->Dokument(zeile);
    if (zeile.SOKZ == QLatin1String("Liefbez"))
        d->Lieferschein(zeile);
    if (zeile.SOKZ == QLatin1String("Rechbez") && Parameter(7, "OP"))
        d->Rechnung(zeile);
}

// Only the stock part of ZeileBuchen, with the same preparation.
void KasOrdavia::BestandBuchen(const OrdaviaKontext& k, const BuchZeile& zeile)
{
    if (!d->Beginnen(k))
        return;
    d->filab = Parameter(4, "FILAB");
    d->KaStaLagBuch(zeile);
}

// ---------------------------------------------------------------- stock

void KasOrdavia::Impl::KaStaLagBuch(const BuchZeile& z)
{
    // ArtSuch must end on the line's article: LagKontr takes TEXT2 from it. An article that is not
    // found posts no stock at all.
    xb::Table& art = dm->ArtSuch;
    if (!Offen(art))
        return;
    core::SetzIndex(art, QStringLiteral("ARNR"), QStringLiteral("Kasse"));
    art.refresh();
    if (!art.seek(ArtSchluessel(z.ISBN)))
        return;
    // Subtracted from IST: a sale of 3 takes 10 down to 7, and a return with MENGE -2 takes 10 up
    // to 12.
    const double nMenge = z.MENGE;
    const QString bez = art.asString(QStringLiteral("BEZ")).trimmed();
    double vorher = 0, nachher = 0;
    QString lort;
    // With VAR_BESTAND, stock lives in the article's IST and the place record follows it.
    // Otherwise it lives in the storage-place record of the line's place.
    if (hau->VAR_BESTAND) {
        const VormerkErgebnis e
            = Aendern(art, QStringLiteral("Bestand"), BestandSperren, [&](const SatzAbbild& jetzt) {
                  return SatzAbbild { { "IST", core::RundeBetrag(Feld(jetzt, "IST") - nMenge) } };
              });
        // Before and after come from the mark's images when this run wrote the change or an
        // earlier run did. Otherwise both are the unchanged IST.
        vorher = e.geschrieben || e.frueher ? Feld(e.vorher, "IST") : art.asNumber(QStringLiteral("IST"));
        nachher = e.geschrieben || e.frueher ? Feld(e.nachher, "IST") : vorher;
        // The inventory row moves by the negated quantity, down for a sale.
        Inventurmengenverarbeitung(z, -nMenge, QString());
        LagerMitbuchen(art.asString(QStringLiteral("ARNR")).trimmed(), z.LORT.trimmed(), nMenge,
            QStringLiteral("Lager"));
    } else {
        xb::Table& lager = dm->tabLager;
        if (!Offen(lager))
            return;
        lort = z.LORT.trimmed();
        lager.refresh();
        bool gefunden;
        // With a place, the LAORT2 key matches article and place. Without one, LATNR finds the
        // article's first place record.
        if (!lort.isEmpty()) {
            core::SetzIndex(lager, QStringLiteral("LAORT2"), QStringLiteral("Kasse"));
            gefunden = lager.seek(ArtSchluessel(z.ISBN) + SchluesselText(lort, 20));
        } else {
            core::SetzIndex(lager, QStringLiteral("LATNR"), QStringLiteral("Kasse"));
            gefunden = lager.seek(ArtSchluessel(z.ISBN));
        }
        // A sale at a place the article has no record for gets one, appended with its own mark so
        // that a repeated run does not append it again.
        if (!gefunden) {
            Anhaengen(lager, QStringLiteral("Lagerort"),
                SatzAbbild { { "ARNR", art.asString(QStringLiteral("ARNR")).trimmed() },
                    { "GRU", art.asString(QStringLiteral("GRU")).trimmed() }, { "BEZ", bez },
                    { "LORT", lort } });
        }
        // Used when nothing changes, so the stock journal shows the stock unchanged.
        vorher = nachher = lager.asNumber(QStringLiteral("IST"));
        // A zero quantity changes neither the place nor the inventory.
        if (nMenge != 0) {
            const VormerkErgebnis e
                = Aendern(lager, QStringLiteral("Lager"), BestandSperren, [&](const SatzAbbild& jetzt) {
                      return SatzAbbild { { "IST", core::RundeBetrag(Feld(jetzt, "IST") - nMenge) } };
                  });
            if (e.geschrieben || e.frueher) {
                vorher = Feld(e.vorher, "IST");
                nachher = Feld(e.nachher, "IST");
            }
            Inventurmengenverarbeitung(z, -nMenge, lort);
        }
    }
    // The stock journal is written when KVARDAT's LBPROT is set or parameter 4 is FILAB.
    if (Kv(dm->tabVardat, "LBPROT") || filab)
        LagKontr(z, lort, vorher, nachher);
    // An article whose STKTXT is "L" is booked itself above and, with VAR_STUECK, also has its
    // components booked. This comes after LagKontr because Komponenten moves ArtSuch.
    if (hau->VAR_STUECK && art.asString(QStringLiteral("STKTXT")).trimmed().toUpper() == QLatin1String("L"))
        StueckAbBuch(art.asString(QStringLiteral("ARNR")).trimmed(), nMenge);
}

// ---------------------------------------------------------------- bills of materials

void KasOrdavia::Impl::StueckAbBuch(const QString& arnr, double nMenge)
{
    // A zero quantity, or a table of bills of materials that cannot be opened, books no
    // components.
    xb::Table& kalk = dm->ArtKalkTable;
    if (nMenge == 0 || !Offen(kalk))
        return;
    bool gemeldet = false;
    Komponenten(arnr, nMenge, QString(), {}, gemeldet);
    // The article of the line is current again.
    xb::Table& art = dm->ArtSuch;
    core::SetzIndex(art, QStringLiteral("ARNR"), QStringLiteral("Kasse"));
    // Komponenten left ArtSuch on some component, so it is set back on the line's article.
    art.seek(ArtSchluessel(arnr));
}

void KasOrdavia::Impl::Komponenten(
    const QString& arnr, double faktor, const QString& pfad, QStringList weg, bool& gemeldet)
{
    // Compared upper-case and trimmed, so "ab1 " and "AB1" count as the same article in the cycle
    // check.
    const QString gross = arnr.trimmed().toUpper();
    // If A lists B and B lists A, the path is [A, B] when A comes up again, and the recursion
    // stops there.
    if (weg.contains(gross)) {
        // A bill of materials that contains itself would never end.
        if (!gemeldet)
            core::Meldung(QStringLiteral("Daten verbuchen"),
                core::Uebersetze(QStringLiteral("Die Stückliste des Artikels %1 enthält sich selbst. Ihre "
                                                "Bestandteile werden nicht abgebucht."))
                    .arg(weg.first()));
        gemeldet = true;
        // Logged at every cycle found, while the cashier is told only once.
        Protokoll(hau->VAR_LOKALPFAD, k.datum, k.zeit, k.belegNr,
            QStringLiteral("Stückliste %1 enthält sich selbst (%2)").arg(weg.first(), gross));
        return;
    }
    // Only this branch's copy grows, so the same component under two different parents is not
    // taken for a cycle.
    weg << gross;
    // The rows of the parent, read first (a cursor of its own, no master link).
    xb::Table& kalkModul = dm->ArtKalkTable;
    // A cursor of its own, with all rows read and the table closed before any recursion. Nested
    // calls therefore neither move this loop nor the module's ArtKalkTable.
    xb::Table kalk;
    kalk.setDatabaseName(QFileInfo(kalkModul.filePath()).absolutePath());
    kalk.setTableName(QFileInfo(kalkModul.filePath()).fileName());
    kalk.setTagDefs(kalkModul.tagDefs());
    kalk.open();
    kalk.setTag(QStringLiteral("KARNR"));
    std::vector<std::pair<QString, double>> zeilen;
    // The parent's rows follow each other in KARNR order as long as ARNR matches case-blind.
    if (kalk.seek(ArtSchluessel(arnr)))
        for (; !kalk.eof() && kalk.asString(QStringLiteral("ARNR")).trimmed().toUpper() == gross; kalk.next())
            zeilen.emplace_back(
                kalk.asString(QStringLiteral("ANR")).trimmed(), kalk.asNumber(QStringLiteral("MENGE")));
    kalk.close();
    xb::Table& art = dm->ArtSuch;
    for (std::size_t j = 0; j < zeilen.size(); ++j) {
        const auto& [anr, menge] = zeilen[j];
        // The row's position path: the second row under the first row of the top list gives
        // "/1/2". The same component in two rows therefore gets two distinct marks.
        const QString unter = pfad + QStringLiteral("/%1").arg(j + 1);
        core::SetzIndex(art, QStringLiteral("ARNR"), QStringLiteral("Kasse"));
        const bool da = art.seek(ArtSchluessel(anr));
        // Quantities multiply down the tree: 2 sold, a row of 3 and a sub-row of 4 take 24 of the
        // sub-component. A component ArtSuch does not hold is skipped without a word.
        if (da && art.asString(QStringLiteral("STKTXT")).trimmed().toUpper() == QLatin1String("L"))
            Komponenten(anr, faktor * menge, unter, weg, gemeldet);
        else if (da)
            KomponenteAbbuchen(anr, faktor * menge, unter);
    }
}

void KasOrdavia::Impl::KomponenteAbbuchen(const QString& arnr, double menge, const QString& pfad)
{
    // The mark is "Stk" plus the row path. With neither VAR_LAGER nor VAR_BESTAND, nothing is
    // booked.
    if (menge == 0)
        return;
    const QString was = QStringLiteral("Stk") + pfad;
    if (hau->VAR_LAGER) {
        xb::Table& lager = dm->tabLager;
        if (!Offen(lager))
            return;
        core::SetzIndex(lager, QStringLiteral("LATNR"), QStringLiteral("Kasse"));
        lager.refresh();
        // Only the article's places whose KZ is empty are used, or all of them when the table has
        // no KZ field. Their numbers are gathered before anything is changed.
        std::vector<std::uint32_t> saetze;
        if (lager.seek(ArtSchluessel(arnr)))
            for (;
                 !lager.eof() && lager.asString(QStringLiteral("ARNR")).trimmed().toUpper() == arnr.toUpper();
                 lager.next())
                if (!lager.hasField(QStringLiteral("KZ"))
                    || lager.asString(QStringLiteral("KZ")).trimmed().isEmpty())
                    saetze.push_back(lager.recNo());
        if (saetze.empty())
            return;
        // Each place gives what it holds, in order; what is left comes off the first one.
        double rest = menge;
        for (std::uint32_t r : saetze) {
            if (rest <= 0)
                break;
            // Every place has its own mark, ending in its record number.
            lager.goTo(r);
            const VormerkErgebnis e = Aendern(
                lager, was + QStringLiteral("/%1").arg(r), BestandSperren, [&](const SatzAbbild& jetzt) {
                    const double ist = Feld(jetzt, "IST");
                    // A place never gives more than its positive stock. A place at zero or below
                    // gives nothing, and its record stays as it is.
                    const double nimm = std::min(std::max(ist, 0.0), rest);
                    if (nimm <= 0)
                        return SatzAbbild {};
                    return SatzAbbild { { "IST", core::RundeBetrag(ist - nimm) } };
                });
            // The rest shrinks by what the images show was taken, so a repeated run also counts
            // what the interrupted run took.
            if (e.geschrieben || e.frueher)
                rest = core::RundeBetrag(rest - (Feld(e.vorher, "IST") - Feld(e.nachher, "IST")));
        }
        // A negative quantity (a return) skips the loop, and all of it goes back onto the first
        // place.
        if (rest != 0) {
            lager.goTo(saetze.front());
            // Copied so the lambda sees the value this decision was made with.
            const double r0 = rest;
            Aendern(lager, was + QStringLiteral("/Rest"), BestandSperren, [&](const SatzAbbild& jetzt) {
                return SatzAbbild { { "IST", core::RundeBetrag(Feld(jetzt, "IST") - r0) },
                    { "TEXT",
                        QStringLiteral("-") + QLocale(QLocale::German).toString(r0)
                            + QStringLiteral(" Stückliste") } };
            });
        }
    } else if (hau->VAR_BESTAND) {
        // Without storage places, the article's own IST is changed, and its place record follows
        // under the mark suffix "/Lager".
        xb::Table& art = dm->ArtSuch;
        core::SetzIndex(art, QStringLiteral("ARNR"), QStringLiteral("Kasse"));
        art.refresh();
        if (!art.seek(ArtSchluessel(arnr)))
            return;
        Aendern(art, was, BestandSperren, [&](const SatzAbbild& jetzt) {
            return SatzAbbild { { "IST", core::RundeBetrag(Feld(jetzt, "IST") - menge) } };
        });
        LagerMitbuchen(arnr, QString(), menge, was + QStringLiteral("/Lager"));
    }
}

// With the stock kept in the article record, Ordavia's storage-place record of the article
// (of the place given, else its first one), when Ordavia keeps one, moves with it: the two
// stock tables never disagree. No record is made for it.
void KasOrdavia::Impl::LagerMitbuchen(
    const QString& arnr, const QString& lort, double menge, const QString& was)
{
    // A zero quantity, an empty article number or a closed place table leaves things as they are.
    xb::Table& lager = dm->tabLager;
    if (menge == 0 || arnr.isEmpty() || !Offen(lager))
        return;
    lager.refresh();
    bool gefunden;
    if (!lort.isEmpty()) {
        core::SetzIndex(lager, QStringLiteral("LAORT2"), QStringLiteral("Kasse"));
        gefunden = lager.seek(ArtSchluessel(arnr) + SchluesselText(lort, 20));
    } else {
        core::SetzIndex(lager, QStringLiteral("LATNR"), QStringLiteral("Kasse"));
        gefunden = lager.seek(ArtSchluessel(arnr));
    }
    if (!gefunden)
        return;
    // Each caller passes its own was, so the follow-up write has a mark distinct from the main
    // one.
    Aendern(lager, was, BestandSperren, [&](const SatzAbbild& jetzt) {
        return SatzAbbild { { "IST", core::RundeBetrag(Feld(jetzt, "IST") - menge) } };
    });
}

void KasOrdavia::Impl::LagKontr(const BuchZeile& z, const QString& lort, double vorher, double nachher)
{
    xb::Table& lb = dm->LagBTable;
    // BIGDBYEAR, set as a number other than 0 or as "J", selects the yearly stock journal of the
    // receipt's year in place of LagBTable.
    if (EinstellungZahl(dm->Vardat2Table, "BIGDBYEAR") != 0
        || Einstellung(dm->Vardat2Table, "BIGDBYEAR") == QLatin1String("J")) {
        if (!core::OeffneLagBuchJahr(k.datum.year(), lb, true))
            return;
    } else if (!Offen(lb)) {
        return;
    }
    // EPREIS is VK divided by KURS when KURS is positive, otherwise VK. VK 11.00 with KURS 1.1
    // gives 10.00.
    const double kurs = EinstellungZahl(dm->VardatTable, "KURS");
    const double preis = z.VK;
    const QString bem = QString::number(k.belegNr, 'f', 0);
    // STMENGE and ENDMENGE are the stock before and after, MENGE the negated line quantity, and
    // TEXT the receipt number.
    SatzAbbild s { { "ARNR", z.ISBN.trimmed() }, { "BEZ", z.ORGIBEZ.isEmpty() ? z.BEZ : z.ORGIBEZ },
        { "LORT", lort }, { "STMENGE", vorher }, { "MENGE", -z.MENGE }, { "ENDMENGE", nachher },
        { "BUDAT", k.datum.toString(Qt::ISODate) }, { "GRUND", QStringLiteral("KAS") }, { "TEXT", bem },
        { "TEXT2", dm->ArtSuch.asString(QStringLiteral("BEZ")).trimmed() }, { "ZUAB", QStringLiteral("K") },
        { "PREIS", preis }, { "EPREIS", core::RundeBetrag(kurs > 0 ? preis / kurs : preis) },
        { "MITKZ", QString() }, { "LIEF", QString() } };
    // The mark keeps a repeated run from adding the journal line twice.
    Anhaengen(lb, QStringLiteral("Lagerbuch"), s);
}

void KasOrdavia::Impl::Inventurmengenverarbeitung(const BuchZeile& z, double nMenge, const QString& lort)
{
    xb::Table& v2 = dm->Vardat2Table;
    // A switch counts as on when it is "J" or "T" or a number other than 0.
    const auto an = [&](const char* f) {
        return Einstellung(v2, f) == QLatin1String("J") || Einstellung(v2, f) == QLatin1String("T")
            || EinstellungZahl(v2, f) != 0;
    };
    // Both INVAKTIV and INVNEU must be on.
    if (!Offen(v2) || !an("INVAKTIV") || !an("INVNEU"))
        return;
    // INVJAHR names the count year. Without it, or without VAR_AUFPFAD, there is no inventory file
    // to change.
    const int jahr = int(EinstellungZahl(dm->VardatTable, "INVJAHR"));
    if (jahr == 0 || hau->VAR_AUFPFAD.isEmpty())
        return;
    // The count file is <VAR_AUFPFAD>/daten/inventur/inv<year>.dbf, and the line is skipped when
    // it does not exist.
    const QString ordner = QDir(hau->VAR_AUFPFAD).filePath(QStringLiteral("daten/inventur"));
    const QString datei = QStringLiteral("inv%1.dbf").arg(jahr);
    if (!QFileInfo::exists(QDir(ordner).filePath(datei)))
        return;
    xb::Table& inv = dm->InvStrTable;
    const QString tag = QStringLiteral("inv%1").arg(jahr);
    // Opened again only when it is closed or points at another file, for example after INVJAHR
    // changed. Its one tag, inv<year>, is built on UPPER(ARNR).
    if (!inv.active()
        || QFileInfo(inv.filePath()).absoluteFilePath()
            != QFileInfo(QDir(ordner).filePath(datei)).absoluteFilePath()) {
        inv.close();
        inv.setDatabaseName(ordner);
        inv.setTableName(datei);
        inv.setTagDefs({ xb::TagDef { tag, QStringLiteral("UPPER(ARNR)"), {}, false } });
        inv.setIndexName(QString());
        if (!core::OeffneTabellen({ &inv }, true))
            return;
    }
    inv.setTag(tag);
    inv.refresh();
    // The row of the line's article (of that place, with storage places).
    if (!inv.seek(ArtSchluessel(z.ISBN)))
        return;
    // With a place, only the article's row of that place (compared case-blind) is changed. No such
    // row means no change.
    if (!lort.isEmpty()) {
        bool gefunden = false;
        for (; !inv.eof()
             && inv.asString(QStringLiteral("ARNR")).trimmed().toUpper() == z.ISBN.trimmed().toUpper();
             inv.next()) {
            if (inv.asString(QStringLiteral("LORT")).trimmed().toUpper() == lort.toUpper()) {
                gefunden = true;
                break;
            }
        }
        if (!gefunden)
            return;
    }
    // Only a counted row (DAT set or IST above 0) not marked ZURUECK follows the sale: counted 20,
    // sold 3, becomes 17.
    Aendern(inv, QStringLiteral("Inventur"), Sperren, [&](const SatzAbbild& jetzt) {
        const bool gezaehlt = !jetzt.value("DAT").toString().isEmpty() || Feld(jetzt, "IST") > 0;
        if (!gezaehlt || !jetzt.value("ZURUECK").toString().isEmpty())
            return SatzAbbild {};
        return SatzAbbild { { "IST", Feld(jetzt, "IST") + nMenge } };
    });
}

// ---------------------------------------------------------------- payments

namespace {

// The net amount of the receipt's lines of kind sokz for document nr (every line amount by
// the line-amount rule, signed): the amount a receipt pays on it.
double NettoDesBelegs(const std::vector<BuchZeile>& zeilen, const QString& sokz, double nr)
{
    // Only the receipt lines of the same kind and the same document number are added, so a receipt
    // that pays two notes pays each with its own lines.
    double summe = 0;
    for (const BuchZeile& z : zeilen)
        if (z.SOKZ == sokz && z.RECHNR == nr)
            summe += PosBetrag(z.RABATT, z.VK, z.MENGE, 0);
    return core::RundeBetrag(summe);
}

// The line is the first of its document on the receipt.
bool ErsteZeile(const OrdaviaKontext& k, const BuchZeile& z)
{
    // Without the receipt's line list, every line counts as the first one.
    if (!k.zeilen)
        return true;
    // Only the lines before this one are compared, so exactly one line per document and kind posts
    // its payment.
    for (int i = 0; i < k.zeile && i < int(k.zeilen->size()); ++i) {
        const BuchZeile& v = (*k.zeilen)[std::size_t(i)];
        if (v.SOKZ == z.SOKZ && v.RECHNR == z.RECHNR)
            return false;
    }
    return true;
}

} // namespace

void KasOrdavia::Impl::Lieferschein(const BuchZeile& z)
{
    // The payment is posted once, at the first line of the note, with the net of all its lines.
    if (!ErsteZeile(k, z))
        return;
    const double nr = z.RECHNR;
    const double netto
        = k.zeilen ? NettoDesBelegs(*k.zeilen, z.SOKZ, nr) : PosBetrag(z.RABATT, z.VK, z.MENGE, 0);
    // A zero net posts nothing. A negative net is the storno of an earlier payment.
    if (netto <= 0) {
        if (netto < 0)
            LieferscheinStorno(nr);
        return;
    }
    xb::Table& ls1 = dm->LS1Table;
    if (!Offen(ls1))
        return;
    core::SetzIndex(ls1, QStringLiteral("FD1RNR"), QStringLiteral("Kasse"));
    // LOEBEZLI set: a paid note is deleted. Otherwise it is marked paid.
    const bool loeschen = Kv(dm->tabVardat, "LOEBEZLI");
    ls1.refresh();
    const bool da = ls1.seek(NrSchluessel(nr));
    if (!loeschen) {
        // Paid, and by which receipt: the marks a till gives the delivery note it took.
        const bool buchkz = ls1.hasField(QStringLiteral("BUCHKZ"));
        const bool rechnr = ls1.hasField(QStringLiteral("RECHNR"));
        const double beleg = k.belegNr;
        // A note missing from LS1 is logged, and the cashier is told only when another receipt
        // deleted it.
        if (!da) {
            LieferscheinFehlt(nr);
            return;
        }
        // Read again under the lock: another till may have posted a payment of the same note
        // meanwhile (both took it onto an open receipt). This receipt is signed already and
        // stays; the note keeps the first payment's marks, and the cashier is told.
        double andererBeleg = -1;
        Aendern(ls1, QStringLiteral("Lieferschein"), Sperren, [&](const SatzAbbild& jetzt) {
            // A note paid already (ZAB "B"), or taken by another receipt's BUCHKZ "K", is left as
            // it is. Its RECHNR, 0 without the field, is kept as the other payer.
            const double von = rechnr ? Feld(jetzt, "RECHNR") : 0;
            if (jetzt.value(QLatin1String("ZAB")).toString().trimmed().toUpper() == QLatin1String("B")
                || (buchkz
                    && jetzt.value(QLatin1String("BUCHKZ")).toString().trimmed().toUpper()
                        == QLatin1String("K")
                    && von != 0 && von != beleg)) {
                andererBeleg = von;
                return SatzAbbild {};
            }
            // The fields as they were before this payment are saved for a later storno, and only
            // when the table has RECHNR.
            if (rechnr)
                LieferscheinZahlungMerken(ls1, nr, jetzt);
            SatzAbbild s { { "ZAB", QStringLiteral("B") } };
            if (buchkz)
                s.insert(QStringLiteral("BUCHKZ"), QStringLiteral("K"));
            if (rechnr)
                s.insert(QStringLiteral("RECHNR"), beleg);
            return s;
        });
        // A note marked by this receipt itself (a repeated run) raises no message. A note paid
        // without RECHNR gives 0 and the message without a receipt number.
        if (andererBeleg >= 0 && andererBeleg != beleg)
            LieferscheinDoppelt(nr, andererBeleg);
        return;
    }
    // Deleted with its lines: the lines first, the header last.
    const QString ordner = QFileInfo(ls1.filePath()).absolutePath();
    // In delete mode a missing header is silent only on a repeated run whose saved state belongs
    // to this receipt.
    if (!da) {
        // A repeated posting whose deletion of the header was done finds it gone.
        const std::optional<LieferscheinVorher> frueher = LieferscheinVorherLesen(ordner, nr);
        if (!(k.wiederholung && frueher && frueher->beleg == k.belegNr))
            LieferscheinFehlt(nr);
        return;
    }
    xb::Table& ls2 = dm->LS2Table;
    LieferscheinVorher vorher;
    vorher.lsnr = nr;
    vorher.beleg = k.belegNr;
    vorher.kasse = k.kassnr;
    vorher.geloescht = true;
    // The header's record number lets the storno find it again after deletion.
    vorher.kopf = ls1.recNo();
    if (Offen(ls2)) {
        core::SetzIndex(ls2, QStringLiteral("FD2RNR"), QStringLiteral("Kasse"));
        ls2.refresh();
        std::vector<std::uint32_t> saetze;
        // The line numbers are gathered first, because deleting them moves the cursor out of the
        // index.
        if (ls2.seek(NrSchluessel(nr)))
            for (; !ls2.eof() && ls2.asNumber(QStringLiteral("RNR")) == nr; ls2.next())
                saetze.push_back(ls2.recNo());
        // What the storno of the payment brings back, kept before the first deletion (a
        // repeated posting keeps the list of the first run, whose deletions it finishes).
        const std::optional<LieferscheinVorher> frueher = LieferscheinVorherLesen(ordner, nr);
        if (!frueher || frueher->beleg != k.belegNr || !frueher->geloescht) {
            vorher.zeilen = saetze;
            LieferscheinVorherSchreiben(ordner, vorher);
        }
        // Lines deleted already are skipped, and each line has its own mark "LSZeile<record>". The
        // header is deleted only after them, so a run cut off here still finds the header and
        // finishes its lines.
        for (std::uint32_t r : saetze) {
            ls2.goTo(r);
            if (ls2.isDeleted())
                continue;
            Merken(ls2);
            vm->Loeschen(ls2, Id(QStringLiteral("LSZeile%1").arg(r)), Sperren);
        }
    } else {
        const std::optional<LieferscheinVorher> frueher = LieferscheinVorherLesen(ordner, nr);
        if (!frueher || frueher->beleg != k.belegNr || !frueher->geloescht)
            LieferscheinVorherSchreiben(ordner, vorher);
    }
    Merken(ls1);
    vm->Loeschen(ls1, Id(QStringLiteral("Lieferschein")), Sperren);
}

void KasOrdavia::Impl::LieferscheinZahlungMerken(const xb::Table& ls1, double nr, const SatzAbbild& jetzt)
{
    // Only ZAB, BUCHKZ and RECHNR, where the image holds them, are kept. This state does not mark
    // the note as deleted.
    LieferscheinVorher v;
    v.lsnr = nr;
    v.beleg = k.belegNr;
    v.kasse = k.kassnr;
    for (const char* f : { "ZAB", "BUCHKZ", "RECHNR" })
        if (jetzt.contains(QLatin1String(f)))
            v.felder.insert(QLatin1String(f), jetzt.value(QLatin1String(f)));
    LieferscheinVorherSchreiben(QFileInfo(ls1.filePath()).absolutePath(), v);
}

void KasOrdavia::Impl::LieferscheinFehlt(double nr)
{
    // Logged every time. The cashier is told only when the saved state shows that a different
    // receipt deleted the note.
    Protokoll(hau->VAR_LOKALPFAD, k.datum, k.zeit, k.belegNr,
        QStringLiteral("Lieferschein %1 nicht gefunden: Zahlung nicht in Ordavia vermerkt")
            .arg(nr, 0, 'f', 0));
    // Deleted by another receipt's payment a moment before (paid notes deleted).
    const std::optional<LieferscheinVorher> v
        = LieferscheinVorherLesen(QFileInfo(dm->LS1Table.filePath()).absolutePath(), nr);
    if (v && v->geloescht && v->beleg != k.belegNr)
        LieferscheinDoppelt(nr, v->beleg);
}

void KasOrdavia::Impl::LieferscheinDoppelt(double nr, double andererBeleg)
{
    const QString n = QString::number(nr, 'f', 0);
    const QString b = QString::number(andererBeleg, 'f', 0);
    Protokoll(hau->VAR_LOKALPFAD, k.datum, k.zeit, k.belegNr,
        QStringLiteral("Lieferschein %1 bereits bezahlt (Beleg %2): Zahlung nicht in Ordavia vermerkt")
            .arg(n, b));
    // A positive other receipt number is named; otherwise the text says only that the note was
    // paid meanwhile.
    core::Meldung(QStringLiteral("Lieferschein bezahlen"),
        (andererBeleg > 0
                ? core::Uebersetze(QStringLiteral("Der Lieferschein Nr. %1 wurde inzwischen mit Beleg Nr. "
                                                  "%2 bezahlt (an einer anderen Kasse)."))
                      .arg(n, b)
                : core::Uebersetze(QStringLiteral("Der Lieferschein Nr. %1 wurde inzwischen bezahlt."))
                      .arg(n))
            + QLatin1Char('\n')
            + core::Uebersetze(
                QStringLiteral("Diese Zahlung ist gebucht, beim Lieferschein aber nicht vermerkt. Bitte "
                               "klären Sie sie in Ordavia.")));
}

void KasOrdavia::Impl::LieferscheinStorno(double nr)
{
    xb::Table& ls1 = dm->LS1Table;
    if (!Offen(ls1))
        return;
    const QString ordner = QFileInfo(ls1.filePath()).absolutePath();
    const auto nicht = [&](const QString& grund) {
        Protokoll(hau->VAR_LOKALPFAD, k.datum, k.zeit, k.belegNr,
            QStringLiteral("Lieferschein %1: Storno der Zahlung nicht in Ordavia gebucht (%2)")
                .arg(QString::number(nr, 'f', 0), grund));
    };
    // Without a saved state, nothing can be restored.
    const std::optional<LieferscheinVorher> v = LieferscheinVorherLesen(ordner, nr);
    if (!v) {
        // A repeated posting finds it removed when the storno was done.
        if (!k.wiederholung)
            nicht(QStringLiteral("Stand vor der Zahlung unbekannt"));
        return;
    }
    // Deleted by the payment: the header at its saved record, which must still carry the number,
    // and the saved lines that are deleted and carry it too, are brought back.
    if (v->geloescht) {
        // The header and the lines the payment deleted, taken back.
        if (!ls1.goTo(v->kopf) || ls1.asNumber(QStringLiteral("RNR")) != nr) {
            nicht(QStringLiteral("nicht mehr vorhanden"));
            return;
        }
        if (ls1.isDeleted()) {
            Merken(ls1);
            vm->Wiederherstellen(ls1, Id(QStringLiteral("Lieferschein zurueck")), Sperren);
        }
        xb::Table& ls2 = dm->LS2Table;
        if (Offen(ls2))
            for (std::uint32_t r : v->zeilen)
                if (ls2.goTo(r) && ls2.isDeleted() && ls2.asNumber(QStringLiteral("RNR")) == nr) {
                    Merken(ls2);
                    vm->Wiederherstellen(ls2, Id(QStringLiteral("LSZeile%1 zurueck").arg(r)), Sperren);
                }
        // The state goes once the storno is done, so a second storno finds nothing to restore.
        LieferscheinVorherEntfernen(ordner, nr);
        return;
    }
    core::SetzIndex(ls1, QStringLiteral("FD1RNR"), QStringLiteral("Kasse"));
    ls1.refresh();
    if (!ls1.seek(NrSchluessel(nr))) {
        nicht(QStringLiteral("nicht mehr vorhanden"));
        return;
    }
    // Only a note still as the payment left it gets its earlier state back.
    bool geaendert = false;
    const bool rechnr = ls1.hasField(QStringLiteral("RECHNR"));
    // Only a note that is still ZAB "B" and whose RECHNR, where present, is the saved receipt gets
    // the saved fields back.
    Aendern(ls1, QStringLiteral("Lieferschein zurueck"), Sperren, [&](const SatzAbbild& jetzt) {
        if (jetzt.value(QLatin1String("ZAB")).toString().trimmed().toUpper() != QLatin1String("B")
            || (rechnr && Feld(jetzt, "RECHNR") != v->beleg)) {
            geaendert = true;
            return SatzAbbild {};
        }
        return v->felder;
    });
    // When the note was changed after the payment, the saved state stays and only a log line is
    // written.
    if (geaendert) {
        nicht(QStringLiteral("nach der Zahlung geändert"));
        return;
    }
    // The state goes only after a successful restore.
    LieferscheinVorherEntfernen(ordner, nr);
}

void KasOrdavia::Impl::Rechnung(const BuchZeile& z)
{
    // One posting per invoice and receipt, with the net of its lines: a positive amount is a
    // payment, a negative one a reversal.
    if (!ErsteZeile(k, z))
        return;
    const double nr = z.RECHNR;
    const double x = k.zeilen ? NettoDesBelegs(*k.zeilen, z.SOKZ, nr) : PosBetrag(z.RABATT, z.VK, z.MENGE, 0);
    if (x == 0)
        return;
    xb::Table& rb = dm->RBTable;
    // The open item in RB is required. The settlement record in RA is changed only when RA opens.
    if (!Offen(rb))
        return;
    xb::Table& ra = dm->RATable;
    const bool mitRa = Offen(ra);
    const QString datum = k.datum.toString(Qt::ISODate);
    core::SetzIndex(rb, QStringLiteral("RBRNR"), QStringLiteral("Kasse"));

    // Paid in full before the interruption: the open item is gone already.
    if (k.wiederholung) {
        // A repeated run whose full payment already deleted the open item finishes only the RA
        // settlement, taken from the image of the deleted item.
        if (std::optional<VormerkErgebnis> f
            = vm->Frueher(rb, Id(QStringLiteral("Offen weg")), Sperren, std::nullopt)) {
            if (mitRa) {
                core::SetzIndex(ra, QStringLiteral("RARNR"), QStringLiteral("Kasse"));
                ra.refresh();
                if (ra.seek(NrSchluessel(nr)))
                    Aendern(ra, QStringLiteral("Ausgleich"), Sperren, [&](const SatzAbbild&) {
                        return SatzAbbild { { "ZAHLUNG", Feld(f->vorher, "BETR") }, { "SKONTO", 0.0 },
                            { "ZDAT", datum }, { "ZART", QStringLiteral("Kasse") }, { "SONST", QString() },
                            { "NETTO", Feld(f->vorher, "NETTO") }, { "MWST", Feld(f->vorher, "MWST") },
                            { "OFFEN", 0.0 }, { "ERL", QStringLiteral("J") } };
                    });
            }
            return;
        }
    }
    // The storno of a payment in full: the open item comes back as it was before it.
    const auto zurueck = [&](std::uint32_t satz, bool frueher) {
        if (!frueher) {
            rb.goTo(satz);
            Merken(rb);
            vm->Wiederherstellen(rb, Id(QStringLiteral("Offen zurueck")), Sperren);
        }
        rb.goTo(satz);
        const SatzAbbild rbSatz = LiesSatz(rb);
        if (!mitRa)
            return;
        core::SetzIndex(ra, QStringLiteral("RARNR"), QStringLiteral("Kasse"));
        ra.refresh();
        if (ra.seek(NrSchluessel(nr)))
            Aendern(ra, QStringLiteral("Ausgleich zurueck"), Sperren, [&](const SatzAbbild&) {
                return SatzAbbild { { "ZAHLUNG",
                                        core::RundeBetrag(Feld(rbSatz, "BETR") - Feld(rbSatz, "OFFEN")) },
                    { "ZDAT", datum }, { "ZART", QStringLiteral("Kasse") },
                    { "OFFEN", Feld(rbSatz, "OFFEN") }, { "ERL", QString() } };
            });
    };
    // A repeated reversal whose item came back already repeats only the RA step.
    if (x < 0 && k.wiederholung)
        if (std::optional<VormerkErgebnis> f
            = vm->Frueher(rb, Id(QStringLiteral("Offen zurueck")), Sperren, std::nullopt)) {
            zurueck(f->satz, true);
            return;
        }
    rb.refresh();
    // For a reversal without a live open item, a second cursor that also shows deleted records
    // finds the highest record number of that invoice, its last deletion.
    if (!rb.seek(NrSchluessel(nr)) && x < 0) {
        // Paid in full: the open item was deleted; its last deleted record of the number.
        xb::Table alle;
        alle.setDatabaseName(QFileInfo(rb.filePath()).absolutePath());
        alle.setTableName(QFileInfo(rb.filePath()).fileName());
        alle.setTagDefs(rb.tagDefs());
        alle.setShowDeleted(true);
        alle.open();
        alle.setTag(QStringLiteral("RBRNR"));
        std::uint32_t geloescht = 0;
        if (alle.seek(NrSchluessel(nr)))
            for (; !alle.eof() && alle.asNumber(QStringLiteral("RNR")) == nr; alle.next())
                if (alle.isDeleted())
                    geloescht = std::max(geloescht, alle.recNo());
        alle.close();
        if (geloescht) {
            zurueck(geloescht, false);
            return;
        }
    }
    // No open item and nothing to restore: only a log line.
    if (rb.eof() || rb.isEmpty() || rb.asNumber(QStringLiteral("RNR")) != nr) {
        Protokoll(hau->VAR_LOKALPFAD, k.datum, k.zeit, k.belegNr,
            QStringLiteral("Rechnung %1 nicht offen: Zahlung %2 nicht in Ordavia gebucht")
                .arg(nr, 0, 'f', 0)
                .arg(x, 0, 'f', 2));
        return;
    }
    // Read and decided under the lock of the open item: part payment, rest paid, or reversal.
    bool ganz = false;
    double offenVorher = 0;
    VormerkErgebnis e = Aendern(rb, QStringLiteral("Offen"), Sperren, [&](const SatzAbbild& jetzt) {
        const double offen = Feld(jetzt, "OFFEN");
        offenVorher = offen;
        // A payment of at least the open amount settles the item in full; the item then stays as
        // it is, and it is deleted below.
        if (x > 0 && !(offen > x)) {
            ganz = true;
            return SatzAbbild {};
        }
        // A part payment: OFFEN 100 with 30 paid gives TEILZ +30 and OFFEN 70. A reversal of 15
        // raises OFFEN from 40 to 55.
        return SatzAbbild { { "TEILZ", core::RundeBetrag(Feld(jetzt, "TEILZ") + x) },
            { "OFFEN", core::RundeBetrag(offen - x) } };
    });
    if (ganz) {
        // An overpayment, for example OFFEN 80 with 100 paid, is logged and still settled in full.
        if (x > offenVorher)
            Protokoll(hau->VAR_LOKALPFAD, k.datum, k.zeit, k.belegNr,
                QStringLiteral("Rechnung %1 überzahlt: offen %2, gezahlt %3")
                    .arg(nr, 0, 'f', 0)
                    .arg(offenVorher, 0, 'f', 2)
                    .arg(x, 0, 'f', 2));
        // The item is read before it is deleted, so RA gets its BETR, NETTO and MWST.
        const SatzAbbild rbSatz = LiesSatz(rb);
        if (mitRa) {
            core::SetzIndex(ra, QStringLiteral("RARNR"), QStringLiteral("Kasse"));
            ra.refresh();
            if (ra.seek(NrSchluessel(nr)))
                Aendern(ra, QStringLiteral("Ausgleich"), Sperren, [&](const SatzAbbild&) {
                    return SatzAbbild { { "ZAHLUNG", Feld(rbSatz, "BETR") }, { "SKONTO", 0.0 },
                        { "ZDAT", datum }, { "ZART", QStringLiteral("Kasse") }, { "SONST", QString() },
                        { "NETTO", Feld(rbSatz, "NETTO") }, { "MWST", Feld(rbSatz, "MWST") },
                        { "OFFEN", 0.0 }, { "ERL", QStringLiteral("J") } };
                });
        }
        Merken(rb);
        // The mark "Offen weg" is the one a repeated run looks for above.
        vm->Loeschen(rb, Id(QStringLiteral("Offen weg")), Sperren);
        return;
    }
    // When nothing was written now or before, RA is not touched.
    if (!e.geschrieben && !e.frueher)
        return;
    const SatzAbbild rbSatz = LiesSatz(rb);
    if (mitRa) {
        core::SetzIndex(ra, QStringLiteral("RARNR"), QStringLiteral("Kasse"));
        ra.refresh();
        if (ra.seek(NrSchluessel(nr)))
            Aendern(ra, QStringLiteral("Teilzahlung"), Sperren, [&](const SatzAbbild& jetzt) {
                // RA's payment grows by the amount, and its OFFEN shrinks by it.
                return SatzAbbild { { "ZAHLUNG", core::RundeBetrag(Feld(jetzt, "ZAHLUNG") + x) },
                    { "ZDAT", datum }, { "ZART", QStringLiteral("Kasse") },
                    { "NETTO", Feld(rbSatz, "NETTO") }, { "MWST", Feld(rbSatz, "MWST") },
                    { "OFFEN", core::RundeBetrag(Feld(jetzt, "OFFEN") - x) } };
            });
    }
}

} // namespace till
