// The cash invoice of the branch variants (kas_ordavia_barrechnung.h).
#include "till/ordavia/kas_ordavia_barrechnung.h"
#include "till/ordavia/kas_ordavia_belege.h"

#include "core/kb_bericht.h"
#include "core/kb_berichtausgabe.h"
#include "core/kb_dm.h"
#include "core/kb_geld.h"
#include "core/kb_hau.h"
#include "core/kb_kvardat.h"
#include "core/kb_tabellen.h"
#include "core/kb_tabhilfen.h"
#include "core/kb_uebersichten.h"
#include "core/lib2.h"
#include "till/kas_register.h"
#include "till/ordavia/kas_ordavia.h"
#include "till/ordavia/kas_ordavia_intern.h"
#include "till/regeln/kas_kunde.h"
#include "till/regeln/kas_preis.h"
#include "xbase/cursor_guard.h"
#include "xbase/edit_guard.h"
#include "xbase/error.h"
#include "xbase/table.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <optional>
#include <vector>

namespace till {

using namespace ordavia;

namespace {

// Function-local static that holds the report factory given to SetzBarrechnungBerichtFabrik; until
// one is set it converts to false and BarrechnungAbschliessen falls back to StandardBericht.
BarrechnungBerichtFabrik& Fabrik()
{
    static BarrechnungBerichtFabrik f;
    return f;
}

// The default report output: a core::Bericht with the variable LOCAL set to the local path and
// each entry of parameter passed on as a report parameter under its own key.
std::unique_ptr<core::BerichtAusgabe> StandardBericht(
    const QHash<QString, QString>& parameter, const QString& lokal)
{
    auto b = std::make_unique<core::Bericht>();
    b->setVariable(QStringLiteral("LOCAL"), lokal);
    for (auto it = parameter.begin(); it != parameter.end(); ++it)
        b->setParameter(it.key(), it.value());
    return b;
}

QString Text(const SatzAbbild& s, const char* feld)
{
    return s.value(QLatin1String(feld)).toString();
}

// A setting of VARDAT that is "J" (or the letter given).
bool Ja(xb::Table& vardat, const char* feld, const char* wert = "J")
{
    // Compares the upper-cased setting with wert as given, so wert must itself be upper case;
    // BRUTTO is tested against "B" instead of "J".
    return Einstellung(vardat, feld).toUpper() == QLatin1String(wert);
}

// The payment terms of the key zab (code-list type typ): text, net days, discount days and
// discount per cent. Empty when not found.
SatzAbbild Zahlungsbedingung(xb::Table& vari, int typ, const QString& zab)
{
    // The key is compared trimmed; an empty key or a closed code list gives the empty result, and
    // the caller then merges nothing into the header.
    const QString schluessel = zab.trimmed();
    if (schluessel.isEmpty() || !vari.active())
        return {};
    bool zahl = false;
    const double nr = schluessel.toDouble(&zahl);
    // The guard restores the code list's position; clearing the tag walks all records in natural
    // order, and the first match wins.
    const xb::CursorGuard zurueck(vari);
    vari.setTag(QString());
    SatzAbbild ergebnis;
    for (vari.first(); !vari.isEmpty() && !vari.eof(); vari.next()) {
        if (int(vari.asNumber(QStringLiteral("TYPE"))) != typ)
            continue;
        // A record matches when its KZC equals the key as text, or, for a numeric key, when its
        // KZC is empty and its KZN holds the same number: zab " 14" gives schluessel "14" and nr
        // 14, so either KZC "14" or empty KZC with KZN 14 matches.
        const bool passt = vari.asString(QStringLiteral("KZC")).trimmed() == schluessel
            || (zahl && vari.asString(QStringLiteral("KZC")).trimmed().isEmpty()
                && vari.asNumber(QStringLiteral("KZN")) == nr);
        if (!passt)
            continue;
        // Field mapping: BEZEICH (trimmed, at most 55 characters) is the text, WERT2 the net days,
        // WERT3 the discount days and WERT1 the discount per cent.
        ergebnis = SatzAbbild { { "ZUTEXT", vari.asString(QStringLiteral("BEZEICH")).trimmed().left(55) },
            { "ZUNETT", vari.asNumber(QStringLiteral("WERT2")) },
            { "ZUSKOT", vari.asNumber(QStringLiteral("WERT3")) },
            { "ZUSKON", vari.asNumber(QStringLiteral("WERT1")) } };
        break;
    }
    return ergebnis;
}

// A header field as the template's parameter shows it.
QString Anzeige(const xb::Table& t, const xb::FieldDef& f)
{
    switch (f.type) {
    case 'N':
    case 'F': {
        // Numbers use a comma for the decimal point, no grouping and the field's decimals: 1234.5
        // in a field with 2 decimals shows as "1234,50".
        QLocale l(QLocale::German, QLocale::Germany);
        l.setNumberOptions(QLocale::OmitGroupSeparator);
        return l.toString(t.asNumber(f.name), 'f', f.decimals);
    }
    case 'D':
        return t.asDate(f.name).toString(QStringLiteral("dd.MM.yyyy"));
    case 'L':
        return t.asBool(f.name) ? QStringLiteral("Ja") : QStringLiteral("Nein");
    case 'M':
        return t.memoText(f.name);
    default:
        return t.asString(f.name).trimmed();
    }
}

// Where a component was bound, to bind it back.
struct Bindung {
    // Holds the folder, file and index name of a table; Zurueck closes the table and sets these
    // three back without reopening it.
    QString ordner, datei, tag;
    explicit Bindung(const xb::Table& t)
        : ordner(t.databaseName())
        , datei(t.tableName())
        , tag(t.indexName())
    {
    }
    void Zurueck(xb::Table& t) const
    {
        t.close();
        t.setDatabaseName(ordner);
        t.setTableName(datei);
        t.setIndexName(tag);
    }
};

// What the cash invoice is written from.
struct Barbeleg {
    // Everything BuchFormWAWI and Summieren need to write one cash invoice; the four flags are
    // read from VARDAT before the first line and passed to ad2Rech.
    core::TdmKasse& dm;
    const core::Laufzeitzustand& hau;
    const OrdaviaKontext& k;
    std::optional<SatzAbbild> kunde; // the receipt's customer, when set and found
    bool landjn = false, brutto = false, preisper = false, vk2jn = false;
};

// The document header (cWas "K") and one line of the cash invoice; false for a line that is
// not written (stock flag "X").
bool BuchFormWAWI(Barbeleg& b, xb::Table& ad1, xb::Table& ad2, bool kopf, const BuchZeile& z)
{
    // Lines with stock flag "X" write nothing; the caller keeps kopf set until a line is written,
    // so the header comes with the first line that is not skipped.
    if (z.LAGBES.trimmed().toUpper() == QLatin1String("X"))
        return false;
    // The receipt number serves as invoice number RNR for the header and each of its lines.
    const double rnr = b.k.belegNr;
    if (kopf) {
        xb::EditGuard kopfSatz(ad1, xb::EditGuard::Mode::Append);
        SatzAbbild h;
        if (b.kunde) {
            const SatzAbbild& c = *b.kunde;
            // With a customer, the address fields come from AdressFUeb, then SORTNR, SORT, ZAB,
            // RAB and VER where the customer record has them, the overall discount as GRAB, and
            // the payment terms found for ZAB.
            h = AdressFUeb(c, true, b.landjn);
            for (const char* f : { "SORTNR", "SORT", "ZAB", "RAB", "VER" })
                if (c.contains(QLatin1String(f)))
                    h.insert(QLatin1String(f), c.value(QLatin1String(f)));
            h.insert(QStringLiteral("GRAB"), b.k.rabGes);
            const SatzAbbild zb = Zahlungsbedingung(b.dm.VariTable, b.hau.VARI_ZAB, Text(c, "ZAB"));
            for (auto it = zb.begin(); it != zb.end(); ++it)
                h.insert(it.key(), it.value());
        }
        // The receipt's till number, or the run-time VAR_KASSNR when the receipt has none.
        h.insert(QStringLiteral("ZUST"), b.k.kassnr.isEmpty() ? b.hau.VAR_KASSNR : b.k.kassnr);
        if (b.dm.tabVardat.active() && core::Kvardat(b.dm.tabVardat).FORMDRU())
            h.insert(QStringLiteral("DRUCK"), QStringLiteral("D"));
        h.insert(QStringLiteral("TITEL"), QStringLiteral("R"));
        h.insert(QStringLiteral("RNR"), rnr);
        h.insert(QStringLiteral("ART"), QString());
        h.insert(QStringLiteral("DAT"), b.k.datum.toString(Qt::ISODate));
        h.insert(QStringLiteral("RECFORM"), Einstellung(b.dm.VardatTable, "RECBFORM"));
        h.insert(QStringLiteral("RECKO"), EinstellungZahl(b.dm.VardatTable, "RECHKO"));
        // Both running totals start at zero; each written line adds its rounded BGSUM to them at
        // the end of this function.
        h.insert(QStringLiteral("BSUMME1"), 0.0);
        h.insert(QStringLiteral("BSUMME2"), 0.0);
        SchreibSatz(ad1, h);
        kopfSatz.fertig();
    }

    const double bvk = z.VK;
    // The VAT percentage of the line's code on the receipt date turns the gross price into the net
    // VK: BVK 119 at 19 % gives 119 / 119 * 100 = 100.
    const double satz = gibMwst(z.MWST, b.k.datum, b.dm.VariTable);
    // The invoice of a paid receipt shows what was paid: the line's own discount and VAT code,
    // never a customer's or an article's discount rule that the receipt did not apply.
    const double lrab = z.RABATT;
    // The original description is used when present, else the line's BEZ.
    SatzAbbild l { { "RNR", rnr }, { "GRU", z.GRU.trimmed() }, { "ANR", z.ISBN.trimmed() },
        { "BEZ", z.ORGIBEZ.isEmpty() ? z.BEZ : z.ORGIBEZ }, { "MENGE", z.MENGE }, { "BVK", bvk },
        { "VK", bvk / (satz + 100) * 100 }, { "MWKZ", z.MWST.trimmed() }, { "LAGORT", z.LORT.trimmed() } };
    if (b.kunde)
        l.insert(QStringLiteral("VER"), b.kunde->value(QStringLiteral("VER")));
    xb::Table& art = b.dm.ArtSuch;
    // Unit, purchase price and weight come from the article found by ARNR in ArtSuch, each only
    // when the record has that field; PP is set only when the article was found.
    if (!z.ISBN.trimmed().isEmpty() && Offen(art)) {
        core::SetzIndex(art, QStringLiteral("ARNR"), QStringLiteral("Kasse"));
        if (art.seek(ArtSchluessel(z.ISBN))) {
            const SatzAbbild a = LiesSatz(art);
            for (const char* f : { "ME", "EK", "GEWICHT" })
                if (a.contains(QLatin1String(f)))
                    l.insert(QLatin1String(f), a.value(QLatin1String(f)));
            l.insert(QStringLiteral("PP"), z.PP);
        }
    }
    // LRAB is always written; RABATT only for a positive discount and negated, so a discount of 10
    // is stored as -10.
    l.insert(QStringLiteral("LRAB"), lrab);
    if (lrab > 0)
        l.insert(QStringLiteral("RABATT"), -lrab);
    {
        // The line is appended first and then edited, so that ad2Rech computes the derived amounts
        // from the record as stored, with the VAT rate of the MWKZ just written.
        xb::EditGuard zeile(ad2, xb::EditGuard::Mode::Append);
        SchreibSatz(ad2, l);
        zeile.fertig();
    }
    {
        xb::EditGuard zeile(ad2, xb::EditGuard::Mode::Edit);
        BelegEinstellungen e;
        e.brutto = b.brutto;
        e.preisper = b.preisper;
        e.vk2jn = b.vk2jn;
        SchreibSatz(ad2,
            ad2Rech(LiesSatz(ad2), z.MENGE,
                gibMwst(ad2.asString(QStringLiteral("MWKZ")), b.k.datum, b.dm.VariTable), e));
        zeile.fertig();
    }

    // BGSUM is read back after ad2Rech has filled it, rounded and added to BSUMME1 and BSUMME2 of
    // the header record ad1 is on.
    const double bgsum = core::RundeBetrag(ad2.asNumber(QStringLiteral("BGSUM")));
    xb::EditGuard summen(ad1, xb::EditGuard::Mode::Edit);
    SchreibSatz(ad1,
        SatzAbbild { { "BSUMME1", core::RundeBetrag(ad1.asNumber(QStringLiteral("BSUMME1")) + bgsum) },
            { "BSUMME2", core::RundeBetrag(ad1.asNumber(QStringLiteral("BSUMME2")) + bgsum) } });
    summen.fertig();
    return true;
}

// The totals of the header from its lines: the net sum, the overall discount, the VAT per rate
// (in the header's slots mwproz1/mwbetr1, mwproz2/mwbetr2, ... as far as it has them) and the
// gross total.
void Summieren(Barbeleg& b, xb::Table& ad1, xb::Table& ad2)
{
    // One entry per distinct VAT percentage with the sum of its lines' GSUM; rates are matched by
    // exact equality, and their order is the order of first appearance.
    struct Satz {
        double proz = 0, netto = 0;
    };
    std::vector<Satz> saetze;
    double summe = 0;
    // All records of ad2 are summed in natural order.
    ad2.setTag(QString());
    for (ad2.first(); !ad2.isEmpty() && !ad2.eof(); ad2.next()) {
        const double gsum = ad2.asNumber(QStringLiteral("GSUM"));
        summe += gsum;
        const double proz = gibMwst(ad2.asString(QStringLiteral("MWKZ")), b.k.datum, b.dm.VariTable);
        auto it = std::find_if(saetze.begin(), saetze.end(), [&](const Satz& s) { return s.proz == proz; });
        if (it == saetze.end())
            saetze.push_back({ proz, gsum });
        else
            it->netto += gsum;
    }
    const double summe1 = core::RundeBetrag(summe);
    // rabGes is a per cent of the rounded net sum: summe1 200 and rabGes 5 give rabges 10 and
    // summe2 190; without a positive rabGes no discount is taken and RABGES is not written.
    const double rabges = b.k.rabGes > 0 ? core::RundeBetrag(b.k.rabGes * summe1 / 100) : 0;
    const double summe2 = core::RundeBetrag(summe1 - rabges);
    SatzAbbild h { { "SUMME1", summe1 }, { "SUMME2", summe2 } };
    if (b.k.rabGes > 0)
        h.insert(QStringLiteral("RABGES"), rabges);
    double mwst = 0;
    for (std::size_t i = 0; i < saetze.size(); ++i) {
        // Each rate's share of the discounted net sum.
        const double netto
            = summe1 != 0 ? saetze[i].netto - rabges * saetze[i].netto / summe1 : saetze[i].netto;
        const double betrag = core::RundeBetrag(saetze[i].proz * netto / 100);
        mwst += betrag;
        const QString n = QString::number(i + 1);
        // Slots are filled in the order of the rates; a rate with no MWPROZn field still counts in
        // SUMME3 but only reaches the log.
        if (ad1.hasField(QStringLiteral("MWPROZ") + n)) {
            h.insert(QStringLiteral("MWPROZ") + n, saetze[i].proz);
            h.insert(QStringLiteral("MWBETR") + n, betrag);
        } else {
            Protokoll(b.hau.VAR_LOKALPFAD, b.k.datum, b.k.zeit, b.k.belegNr,
                QStringLiteral("Barrechnung: Mehrwertsteuer %1 % (%2) ohne eigenes Feld im Rechnungskopf")
                    .arg(saetze[i].proz)
                    .arg(betrag, 0, 'f', 2));
        }
    }
    // The gross total is the discounted net sum plus the rounded VAT amounts.
    h.insert(QStringLiteral("SUMME3"), core::RundeBetrag(summe2 + mwst));
    xb::EditGuard summen(ad1, xb::EditGuard::Mode::Edit);
    SchreibSatz(ad1, h);
    summen.fertig();
}

} // namespace

// Replaces the factory used by each following print; an empty function brings back
// StandardBericht.
void SetzBarrechnungBerichtFabrik(BarrechnungBerichtFabrik fabrik)
{
    Fabrik() = std::move(fabrik);
}

// ---------------------------------------------------------------- the postings' hooks

void KasOrdavia::BarrechnungVorbereiten(const OrdaviaKontext& k)
{
    (void)k;
    // Without the data module or the run-time state, or when the customer lookup is missing, its
    // table closed, the lookup not confirmed or no record current, VAR_KUNDE stays as it was.
    core::TdmKasse* dm = u_.Dm();
    core::Laufzeitzustand* hau = u_.Zustand();
    if (!dm || !hau)
        return;
    core::TKundUeb* fenster = core::KundUeb();
    if (!fenster || !Offen(dm->KundTable))
        return;
    xb::Table& kunden = dm->KundTable;
    if (!core::UebersichtZeigen(fenster) || kunden.isEmpty() || kunden.eof())
        return;
    // The chosen customer is the record the lookup's table is on after the dialog.
    hau->VAR_KUNDE = kunden.asString(QStringLiteral("SORTNR")).trimmed();
    // The search cursor follows the choice.
    try {
        // A failure while moving the search cursor is swallowed: the customer is chosen all the
        // same.
        if (dm->KundSuch.active()) {
            core::SetzIndex(dm->KundSuch, kunden.tag(), QStringLiteral("Kasse"));
            dm->KundSuch.goTo(kunden.recNo());
        }
    } catch (const xb::XBaseError&) {
    }
}

void KasOrdavia::BarrechnungAbschliessen(const OrdaviaKontext& k)
{
    core::TdmKasse* dm = u_.Dm();
    core::Laufzeitzustand* hau = u_.Zustand();
    // Without receipt lines there is nothing to write or print.
    if (!dm || !hau || !k.zeilen)
        return;
    const QString titel = QStringLiteral("Barrechnung");
    xb::Table& ad1 = dm->Fak1Table;
    xb::Table& ad2 = dm->Fak2Table;
    // Both invoice files must exist in their bound folder; otherwise the cashier is told and the
    // tables are left untouched.
    if (!QFileInfo::exists(ad1.filePath()) || !QFileInfo::exists(ad2.filePath())) {
        core::Meldung(titel,
            core::Uebersetze(
                QStringLiteral("Die Barrechnung kann nicht gedruckt werden: die Rechnungstabellen "
                               "FAKDAT1.DBF und FAKDAT2.DBF fehlen im Datenordner von Ordavia.")));
        return;
    }
    // The guard's destructor rebinds both tables to their folder, file and index on every exit
    // from here on, also after an early return or a caught error.
    const Bindung b1(ad1), b2(ad2);
    struct Zurueck {
        const Bindung &b1, &b2;
        xb::Table &t1, &t2;
        ~Zurueck()
        {
            b1.Zurueck(t1);
            b2.Zurueck(t2);
        }
    } zurueck { b1, b2, ad1, ad2 };
    // Both tables are closed before the temporary table is made; when that does not report Erzeugt
    // the function leaves and the guard rebinds them.
    ad1.close();
    ad2.close();

    QHash<QString, QString> parameter;
    try {
        // Made anew for each invoice: a repeated completion writes the lines once.
        if (TempTableErzeugen(*dm, *hau, QStringLiteral("FakTemp"), dm->TempTable) != TempErgebnis::Erzeugt)
            return; // the routine has shown its message
        ad2.open();
        Barbeleg b { *dm, *hau, k, std::nullopt };
        b.landjn = Ja(dm->VardatTable, "LANDJN");
        b.brutto = Ja(dm->VardatTable, "BRUTTO", "B");
        b.preisper = Ja(dm->VardatTable, "PREISPER");
        b.vk2jn = Ja(dm->VardatTable, "VK2JN");
        // The address comes from the receipt's customer only when one is set and found.
        const QString kunde = k.kunde.trimmed();
        if (!kunde.isEmpty() && Offen(dm->KundSuch)) {
            xb::Table& ks = dm->KundSuch;
            // The search table's record and tag are remembered, the customer is looked up by
            // SORTNR, and tag and position are restored afterwards; an empty table gives 0 and no
            // goTo.
            const std::uint32_t vorher = ks.isEmpty() ? 0 : ks.recNo();
            const QString tag = ks.tag();
            core::SetzIndex(ks, QStringLiteral("SORTNR"), QStringLiteral("Kasse"));
            ks.refresh();
            if (SucheKunde(ks, kunde))
                b.kunde = LiesSatz(ks);
            core::SetzIndex(ks, tag, QStringLiteral("Kasse"));
            if (vorher)
                ks.goTo(vorher);
        }
        // kopf turns false at the first line written; when every line has stock flag "X" it stays
        // true and nothing is printed.
        bool kopf = true;
        for (const BuchZeile& z : *k.zeilen)
            if (BuchFormWAWI(b, ad1, ad2, kopf, z))
                kopf = false;
        if (kopf) // no line written: nothing to print
            return;
        Summieren(b, ad1, ad2);
        // Each header field, after the totals are in, becomes a report parameter under its
        // lower-case name, formatted by Anzeige.
        for (const xb::FieldDef& f : ad1.fields())
            parameter.insert(f.name.toLower(), Anzeige(ad1, f));
        // A ready line per VAT rate ("mwsttext1", ...; empty for an unused slot), so that a
        // template prints only the rates the invoice has.
        for (int i = 1; ad1.hasField(QStringLiteral("MWPROZ%1").arg(i)); ++i) {
            const QString n = QString::number(i);
            // A slot counts as used when its percentage or its amount is non-zero; the text is
            // built from the formatted parameters, e.g. "MwSt 19,00 %: 27,08".
            const bool belegt = ad1.asNumber(QStringLiteral("MWPROZ") + n) != 0
                || (ad1.hasField(QStringLiteral("MWBETR") + n)
                    && ad1.asNumber(QStringLiteral("MWBETR") + n) != 0);
            parameter.insert(QStringLiteral("mwsttext") + n,
                belegt ? QStringLiteral("MwSt %1 %: %2")
                             .arg(parameter.value(QStringLiteral("mwproz") + n),
                                 parameter.value(QStringLiteral("mwbetr") + n))
                       : QString());
        }
        // The invoice is committed and both tables closed before the report is built; an xbase
        // error anywhere above ends with a message and no print.
        ad1.commit();
        ad2.commit();
        ad1.close();
        ad2.close();
    } catch (const xb::XBaseError& e) {
        // The sale is posted all the same; only its printed copy is missing.
        core::Meldung(titel,
            core::Uebersetze(QStringLiteral("Die Barrechnung konnte nicht geschrieben werden:"))
                + QLatin1Char('\n') + e.message());
        return;
    }
    // The template is looked up by its fixed name in the folder VAR_AUFPFAD.
    const QString vorlage = QDir(hau->VAR_AUFPFAD).filePath(QString::fromLatin1(kBarverkaufVorlage));
    // The installed factory, when set, builds the output from the parameters and the local path; a
    // null result is reported as a warning and nothing is printed.
    std::unique_ptr<core::BerichtAusgabe> bericht
        = Fabrik() ? Fabrik()(parameter, hau->VAR_LOKALPFAD) : StandardBericht(parameter, hau->VAR_LOKALPFAD);
    if (!bericht) {
        core::Warnung(QStringLiteral("Bericht"),
            core::Uebersetze(QStringLiteral("Der Bericht konnte nicht gedruckt werden:"))
                + QStringLiteral("\r\n") + vorlage + QStringLiteral("\r\n")
                + core::Uebersetze(QStringLiteral("Keine Berichtsausgabe eingerichtet.")));
        return;
    }
    core::BerichtAusdrucken(vorlage, *bericht);
}

} // namespace till
