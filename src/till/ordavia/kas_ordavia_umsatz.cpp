// Turnover into Ordavia's UMSATZ.DBF: of one receipt after its posting, or of the whole day's
// journal at the closing.
#include "till/ordavia/kas_ordavia.h"

#include "core/kb_dm.h"
#include "core/kb_geld.h"
#include "core/kb_tabellen.h"
#include "core/kb_tabhilfen.h"
#include "core/kb_zustand.h"
#include "system/clock.h"
#include "till/ordavia/kas_ordavia_intern.h"
#include "till/regeln/kas_preis.h"
#include "xbase/cursor_guard.h"
#include "xbase/table.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace till {

using namespace ordavia;

namespace {

// The ART of a receipt's first collected line must be one of these, or BuchUmsatz writes no
// turnover for the whole receipt; the day and branch postings do not use this list.
const QStringList& UmsatzArten()
{
    static const QStringList l { "Bon", "BonStorno", "Rechbez", "LKRechnung", "WertMind", "WertSteig",
        "Schub1", "Schub2", "Liefbez" };
    return l;
}

// The UMSATZ record of the current POS_ line (tabTag); false for lines that write none.
// Positions KundTable and ArtSuch.
bool UmsatzSatz(core::TdmKasse& dm, int version, const QDate& heute, SatzAbbild& s)
{
    xb::Table& p = dm.tabTag;
    const QString art = p.asString(QStringLiteral("ART")).trimmed();
    // Invoice payments and delivery notes never give an UMSATZ record, even though Rechbez passes
    // the list above.
    if (art == QLatin1String("Rechbez") || art == QLatin1String("Liefersch"))
        return false;
    const QString kdnr = p.asString(QStringLiteral("KDNR")).trimmed();
    xb::Table& kd = dm.KundTable;
    if (!kdnr.isEmpty() && Offen(kd)) {
        core::SetzIndex(kd, QStringLiteral("SORTNR"), QStringLiteral("Kasse"));
        // The seek key is padded to 15 characters, and the found SORTNR is compared
        // case-insensitively with kdnr so that a near hit does not count; without a match no
        // customer fields are set.
        if (kd.seek(SchluesselText(kdnr, 15))
            && kd.asString(QStringLiteral("SORTNR")).trimmed().toUpper() == kdnr.toUpper()) {
            s.insert("SORTNR", kdnr);
            s.insert("SORT", kd.asString(QStringLiteral("SORT")).trimmed());
            s.insert("KDNR", kd.asNumber(QStringLiteral("KDNR")));
            if (kd.hasField(QStringLiteral("GRU")))
                s.insert("KUGRU", kd.asString(QStringLiteral("GRU")).trimmed());
        }
    }
    const QString isbn = p.asString(QStringLiteral("ISBN")).trimmed();
    const double pp = p.hasField(QStringLiteral("PP")) ? p.asNumber(QStringLiteral("PP")) : 0;
    double ek = 0;
    xb::Table& a = dm.ArtSuch;
    // When no article is found, EK stays 0 and EKPP is not set.
    if (!isbn.isEmpty() && Offen(a)) {
        core::SetzIndex(a, QStringLiteral("ARNR"), QStringLiteral("Kasse"));
        if (a.seek(ArtSchluessel(isbn))) {
            s.insert("EKPP", a.asNumber(QStringLiteral("EKPP")));
            QString posek = a.asString(QStringLiteral("POSEK")).trimmed();
            // The article's POSEK, or the one in VARDAT when it is blank, picks the purchase
            // price: D takes DEK, K takes KEK and any other value takes EK.
            if (posek.isEmpty())
                posek = Einstellung(dm.VardatTable, "POSEK");
            ek = posek == QLatin1String("D")  ? a.asNumber(QStringLiteral("DEK"))
                : posek == QLatin1String("K") ? a.asNumber(QStringLiteral("KEK"))
                                              : a.asNumber(QStringLiteral("EK"));
        }
    }
    s.insert("PP", pp);
    s.insert("EK", ek);
    const double krab = p.asNumber(QStringLiteral("KRAB"));
    const double menge = p.asNumber(QStringLiteral("MENGE"));
    const double bvk = p.asNumber(QStringLiteral("VK"));
    // VK holds the gross price; e.g. 11.90 at MWSTSATZ 19 gives 11.90 / 119 * 100 = 10.00 net.
    const double vk = bvk / (p.asNumber(QStringLiteral("MWSTSATZ")) + 100) * 100;
    s.insert("RAB", krab);
    s.insert("LRAB", krab);
    const QDate dat = p.asDate(QStringLiteral("DAT"));
    s.insert("DATUM", dat.isValid() ? dat.toString(Qt::ISODate) : QString());
    s.insert("GRU", p.asString(QStringLiteral("GRU")).trimmed());
    s.insert("ANR", isbn);
    s.insert("BEZ", p.asString(QStringLiteral("BEZ")).trimmed());
    s.insert("MENGE", menge);
    s.insert("BVK", bvk);
    s.insert("RNR", p.asNumber(QStringLiteral("BELEGNR")));
    s.insert("MWKZ", p.asString(QStringLiteral("MWST")).trimmed());
    s.insert("VK", vk);
    // Only versions 72 and 100 receive VERABR, the date passed as heute.
    if (version == 72 || version == 100)
        s.insert("VERABR", heute.toString(Qt::ISODate));
    s.insert("TITEL", QStringLiteral("K"));
    // The turnover line-amount rule: the line's price unit when it is at least 1.
    const double einheit = pp >= 1 ? pp : 0;
    double gsum = PosBetrag(krab, vk, menge, einheit);
    double bgsum = PosBetrag(krab, bvk, menge, einheit);
    const double grab = p.asNumber(QStringLiteral("GRAB"));
    if (grab != 0) {
        s.insert("GRAB", grab);
        // GRAB is a percent taken off both sums after the line amount, each result rounded by
        // RundeBetrag; e.g. GSUM 10.00 with GRAB 5 becomes 9.50.
        gsum = core::RundeBetrag((100 - grab) * gsum / 100);
        bgsum = core::RundeBetrag((100 - grab) * bgsum / 100);
    }
    s.insert("GSUM", gsum);
    s.insert("BGSUM", bgsum);
    return true;
}

// Appends the record of the current POS_ line under its id; true when one exists afterwards.
bool Anhaengen(
    OrdaviaVormerkung& vm, xb::Table& ums, const VormerkId& id, bool wiederholung, const SatzAbbild& s)
{
    // Only a repeat looks for an earlier mark. Satz 0 selects the id's append mark, and a decided
    // "ja" means the record is already in UMSATZ, so it is not appended twice. The result is
    // always true.
    if (wiederholung && vm.Frueher(ums, id, Sperren, 0u))
        return true;
    vm.Anhaengen(ums, id, s);
    return true;
}

} // namespace

// Returns false and writes nothing without a data module or state, without both auftrag and netz,
// when Parameter(6, "UMSAB") holds, for versions 56 and 73, or when the journal is inactive or
// UMSATZ is missing.
bool KasOrdavia::BuchUmsatz(const OrdaviaKontext& k)
{
    core::TdmKasse* dm = u_.Dm();
    const core::Laufzeitzustand* hau = u_.Zustand();
    if (!dm || !hau || !(k.auftrag && k.netz))
        return false;
    const int version = int(EinstellungZahl(dm->VardatTable, "VERSION"));
    if (Parameter(6, "UMSAB") || version == 56 || version == 73)
        return false;
    xb::Table& p = dm->tabTag;
    xb::Table& ums = dm->UmsTable;
    if (!p.active() || !Offen(ums))
        return false;
    const xb::CursorGuard zurueck(p);
    p.setTag(QStringLiteral("beleg"));
    // The receipt's lines of this posting (receipt numbers are this till's own).
    std::vector<std::uint32_t> saetze;
    // Lines are found by receipt number and kept only when they carry the posting's date and time,
    // so lines of another posting under the same number are left out.
    if (p.seek(NrSchluessel(k.belegNr)))
        for (; !p.eof() && p.asNumber(QStringLiteral("BELEGNR")) == k.belegNr; p.next())
            if (p.asDate(QStringLiteral("DAT")) == k.datum
                && p.asString(QStringLiteral("ZEIT")).trimmed() == k.zeit)
                saetze.push_back(p.recNo());
    // Sorted by record number so that a repeat gives each line the same U index as the first run.
    std::sort(saetze.begin(), saetze.end());
    if (saetze.empty())
        return false;
    p.goTo(saetze.front());
    if (!UmsatzArten().contains(p.asString(QStringLiteral("ART")).trimmed()))
        return false;
    const QString lokal = hau->VAR_LOKALPFAD;
    // The context's till number wins over the state's, and the logger writes each undecidable mark
    // to the day's posting log under this receipt.
    OrdaviaVormerkung vm(k.kassnr.isEmpty() ? hau->VAR_KASSNR : k.kassnr,
        [&](const QString& text) { Protokoll(lokal, k.datum, k.zeit, k.belegNr, text); });
    vm.nach = k.nach;
    const QString beleg = BelegKennung(k.belegNr, k.datum, k.zeit);
    bool geschrieben = false;
    for (std::size_t i = 0; i < saetze.size(); ++i) {
        p.goTo(saetze[i]);
        SatzAbbild s;
        if (!UmsatzSatz(*dm, version, k.datum, s))
            continue;
        // The index counts every collected line, skipped ones too, so ids stay fixed: with three
        // lines of which the second is skipped, the marks are U1 and U3.
        geschrieben |= Anhaengen(vm, ums, { beleg, QStringLiteral("U%1").arg(i + 1) }, k.wiederholung, s);
    }
    return geschrieben;
}

// Writes the turnover of every journal line in physical order at the closing. Each mark is keyed
// by the journal name and the record number and is always treated as a repeat, so a second closing
// appends only the lines still missing.
bool BuchUmsatzTag(core::TdmKasse& dm, const core::Laufzeitzustand& hau,
    const std::function<void(int position, int anzahl)>& fortschritt)
{
    if (!(hau.VAR_AUFTRAG && hau.VAR_NETZ))
        return false;
    xb::Table& p = dm.tabTag;
    xb::Table& ums = dm.UmsTable;
    if (!p.active() || !Offen(ums))
        return false;
    const int version = int(EinstellungZahl(dm.VardatTable, "VERSION"));
    const xb::CursorGuard zurueck(p);
    p.setTag(QString());
    p.refresh();
    const int anzahl = int(p.recordCount());
    const QDate heute = vdsys::activeClock().now().date();
    // Every mark of the day carries the journal file's name: a repeated closing finds the
    // lines it wrote.
    const QString beleg = QStringLiteral("T-") + QFileInfo(p.tableName()).completeBaseName();
    OrdaviaVormerkung vm(hau.VAR_KASSNR,
        [&](const QString& text) { Protokoll(hau.VAR_LOKALPFAD, heute, QString(), 0, text); });
    bool geschrieben = false;
    int position = 0;
    for (p.first(); !p.isEmpty() && !p.eof(); p.next()) {
        ++position;
        // Called for each record, skipped lines included, with position counting up from 1 against
        // the count read after refresh.
        if (fortschritt)
            fortschritt(position, anzahl);
        SatzAbbild s;
        const std::uint32_t r = p.recNo();
        if (!UmsatzSatz(dm, version, heute, s))
            continue;
        // r is read before UmsatzSatz and the journal is put back on it, so next() continues from
        // this line.
        p.goTo(r);
        geschrieben |= Anhaengen(vm, ums, { beleg, QStringLiteral("P%1").arg(r) }, true, s);
    }
    return geschrieben;
}

QString FilialKennung(const QString& posDatei)
{
    // E.g. the journal pos_0815.dbf gives F-POS-0815.
    QString kennung = QStringLiteral("F-") + QFileInfo(posDatei).completeBaseName().toUpper();
    kennung.replace(QLatin1Char('_'), QLatin1Char('-'));
    return kennung;
}

void FilialMarkenEntfernen(
    const core::Laufzeitzustand& hau, const QString& ordaviaDaten, const QString& posDatei)
{
    // No logger is given: only this till's marks under the branch key are removed, from the data
    // folder's vormerk and from inventur/vormerk.
    OrdaviaVormerkung vm(hau.VAR_KASSNR, {});
    const QString kennung = FilialKennung(posDatei);
    vm.Entfernen(ordaviaDaten, kennung);
    vm.Entfernen(QDir(ordaviaDaten).filePath(QStringLiteral("inventur")), kennung);
}

// Works like BuchUmsatzTag, but for a branch journal. Each line whose article exists first books
// its stock through a KasOrdavia built from parameter, with wiederholung set, and then its
// turnover under the mark P<record>, both under the branch key.
bool BuchUmsatzFiliale(core::TdmKasse& dm, const core::Laufzeitzustand& hau,
    const std::function<void(int position, int anzahl)>& fortschritt, std::function<QString(int n)> parameter)
{
    if (!(hau.VAR_AUFTRAG && hau.VAR_NETZ))
        return false;
    xb::Table& p = dm.tabTag;
    xb::Table& ums = dm.UmsTable;
    if (!p.active() || !Offen(ums))
        return false;
    const int version = int(EinstellungZahl(dm.VardatTable, "VERSION"));
    const xb::CursorGuard zurueck(p);
    p.setTag(QString());
    p.refresh();
    const int anzahl = int(p.recordCount());
    const QDate heute = vdsys::activeClock().now().date();
    // One posting per branch journal: turnover and stock marks under its file name.
    const QString kennung = FilialKennung(p.tableName());
    OrdaviaVormerkung vm(hau.VAR_KASSNR,
        [&](const QString& text) { Protokoll(hau.VAR_LOKALPFAD, heute, QString(), 0, text); });
    KasOrdavia bestand(std::move(parameter));
    bool geschrieben = false;
    int position = 0;
    for (p.first(); !p.isEmpty() && !p.eof(); p.next()) {
        ++position;
        if (fortschritt)
            fortschritt(position, anzahl);
        const std::uint32_t r = p.recNo();
        const QString art = p.asString(QStringLiteral("ART")).trimmed();
        // These lines book neither stock nor turnover.
        if (art == QLatin1String("Rechbez") || art == QLatin1String("Liefersch"))
            continue;
        const QString isbn = p.asString(QStringLiteral("ISBN")).trimmed();
        xb::Table& a = dm.ArtSuch;
        if (!isbn.isEmpty() && Offen(a)) {
            core::SetzIndex(a, QStringLiteral("ARNR"), QStringLiteral("Kasse"));
            if (a.seek(ArtSchluessel(isbn))) {
                BuchZeile z;
                z.ISBN = isbn;
                z.BEZ = p.asString(QStringLiteral("BEZ")).trimmed();
                z.MENGE = p.asNumber(QStringLiteral("MENGE"));
                z.VK = p.asNumber(QStringLiteral("VK"));
                // Version 7 books every line at location Selb; other versions take the line's
                // LORT.
                z.LORT = version == 7 ? QStringLiteral("Selb") : p.asString(QStringLiteral("LORT")).trimmed();
                OrdaviaKontext k;
                k.belegNr = p.asNumber(QStringLiteral("BELEGNR"));
                k.datum = p.asDate(QStringLiteral("DAT")).isValid() ? p.asDate(QStringLiteral("DAT")) : heute;
                k.zeit = p.asString(QStringLiteral("ZEIT")).trimmed();
                k.kennung = kennung;
                // zeile is the zero-based record number, e.g. record 12 gives 11.
                k.zeile = int(r) - 1;
                k.wiederholung = true;
                k.auftrag = k.netz = true;
                k.kassnr = hau.VAR_KASSNR;
                bestand.BestandBuchen(k, z);
                // The journal is put back on the line before its turnover is read.
                p.goTo(r);
            }
        }
        SatzAbbild s;
        if (!UmsatzSatz(dm, version, heute, s))
            continue;
        p.goTo(r);
        geschrieben |= Anhaengen(vm, ums, { kennung, QStringLiteral("P%1").arg(r) }, true, s);
    }
    return geschrieben;
}

} // namespace till
