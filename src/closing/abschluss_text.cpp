// Concatenations build each text in one allocation.
#define QT_USE_QSTRINGBUILDER

#include "closing/abschluss_text.h"

#include "core/kb_zeit.h"
#include "fiscal/dsf_bausteine.h"
#include "fiscal/dsf_json.h"
#include "fiscal/tse_protokoll.h"
#include "till/kas_gutschein.h"

#include <QDateTime>
#include <array>

namespace closing {

using namespace fiscal::dsf;
using fiscal::BuCaseVatId;
using fiscal::EndBuCase;
using fiscal::GibBCMwExcl;
using fiscal::GibBCMwKz;
using fiscal::GibBCMwVAT;
using fiscal::StartBuCase;

namespace {

const QString kKomma = QStringLiteral(",");
// The user of a transaction none of whose records names an operator (PERSNR empty): longer
// than any operator number (three characters), so it never stands for an operator.
const QString kOhneBediener = QStringLiteral("SYSTEM");

// Cents to euros by dividing by 100: 1999 cents give 19.99.
double Euro(Cent c)
{
    return double(c) / 100.0;
}
// An amount of the closing: two decimals, "." as decimal point.
QString Betrag(Cent c)
{
    return FestText(Euro(c), 12, 2);
}
// The parameter is a copy, so the caller's text keeps its quotes. The returned copy has every
// double quote removed, as the line, reason and buyer texts below need.
QString OhneAnfuehrung(QString s)
{
    return s.remove(QLatin1Char('"'));
}

// Five VAT fach: a rate and a gross sum; a free slot has the rate -1.
struct Slots {
    // Slots fill from the front in the order the rates first appear, and a slot keeps its rate
    // once taken. Rates are compared exactly.
    std::array<double, 5> satz { -1, -1, -1, -1, -1 };
    std::array<Cent, 5> brutto {};
    // The slot of the rate, else the first free one (taking the rate); -1 when all five hold
    // other rates.
    int Platz(double s)
    {
        for (int i = 0; i < 5; ++i)
            if (satz[i] == s)
                return i;
        for (int i = 0; i < 5; ++i)
            if (satz[i] == -1) {
                satz[i] = s;
                return i;
            }
        return -1;
    }
    // Example: rates 19, 7, 19 in that order give slot 0 = 19 holding both amounts and slot 1 = 7.
    // When all five slots hold other rates, a sixth rate finds no slot, and its amount goes into
    // no sum.
    void Addiere(double s, Cent c)
    {
        if (const int i = Platz(s); i >= 0)
            brutto[i] += c;
    }
};

// Rate 99 marks an amount without VAT (see ZeilenSatz): the gross is written twice and the VAT is
// 0. Any other rate writes the gross together with the amounts GibBCMwExcl and GibBCMwVAT derive
// from it and the rate.
QString VatEintrag(double satz, Cent brutto)
{
    const double b = Euro(brutto);
    if (satz == 99)
        return BuCaseVatId(GibBCMwKz(99), b, b, 0, 10, 2);
    return BuCaseVatId(GibBCMwKz(satz), b, GibBCMwExcl(satz, b, true), GibBCMwVAT(satz, b, true), 10, 2);
}
// Entry under VAT id 5, with the amount written twice and a VAT of 0. It is used for cash stock,
// cash movements and differences.
QString OhneUStEintrag(Cent c)
{
    return BuCaseVatId(5, Euro(c), Euro(c), 0, 10, 2);
}

// The member "business_case" of a line with its one VAT entry.
QString Geschaeftsfall(const QString& fall, const QString& eintrag)
{
    return SchluesselOhneBlank(QStringLiteral("business_case")) + StartBuCase(fall) + eintrag + EndBuCase();
}

// One payment object; the currency is always EUR.
QString Zahlung(const QString& typ, Cent c)
{
    return QLatin1Char('{') + TextFeld(QStringLiteral("type"), typ) + kKomma
        + TextFeld(QStringLiteral("currency_code"), QStringLiteral("EUR")) + kKomma
        + ZahlFeld(QStringLiteral("amount"), Betrag(c)) + QLatin1Char('}');
}

// Only the two numbered drawer kinds. A plain "Schublade" does not count here;
// GibGeschaeftsvorfall checks it separately.
bool IstSchublade(const QString& art)
{
    return art == QLatin1String("Schub1") || art == QLatin1String("Schub2");
}
bool IstGutscheinZeile(const TagZeile& z, const QString& gschgru)
{
    return till::IstGutscheinZeile(z.gru, z.isbn, z.bez, z.mwst, gschgru);
}
// A value reduction line, recognised by its group and ISBN text rather than by its kind.
bool IstRabattZeile(const TagZeile& z)
{
    return z.gru == QLatin1String("*M*") && z.isbn == QLatin1String("** Wertminderung **");
}

// A stored time stamp as it goes into the closing: the stored number of seconds, or, when the
// field holds none, the record's date and time counted as seconds.
QString Zeitstempel(const QString& gespeichert, const TagProt& p)
{
    bool ok = false;
    gespeichert.toLongLong(&ok);
    // Example: "12345" parses and is returned unchanged. An empty or non-numeric field falls back
    // to p.datum with p.zeit, or with midnight when the time does not parse.
    if (ok)
        return gespeichert;
    const QTime t = core::JournalZeit(p.zeit);
    return QString::number(fiscal::LokaleSekunden(QDateTime(p.datum, t.isValid() ? t : QTime(0, 0))));
}

// The error text of a transaction that was not finished: the first line of its protocol text
// without double quotes and without a leading "Fehler:" label, at most 200 characters (the
// service's limit); else the whole text, else "Unbekannter Fehler". Only the label is cut: the
// line "HTTP 500 Internal Server Error ..." keeps its first characters.
QString FehlerText(const TagProt& p)
{
    static const QString kUnbekannt = QStringLiteral("Unbekannter Fehler");
    static const QString kMarke = QStringLiteral("Fehler:");
    QString t;
    if (p.procdata != kUnbekannt) {
        QString erste = p.procdata.section(QLatin1Char('\r'), 0, 0);
        erste.remove(QLatin1Char('"'));
        erste = erste.trimmed();
        // Example: "Fehler: TSE nicht erreichbar" followed by CR and more text gives "TSE nicht
        // erreichbar".
        if (erste.startsWith(kMarke))
            erste = erste.mid(kMarke.size());
        t = erste.trimmed().left(200).trimmed();
    }
    // This is reached when the first line was empty or held only the label. The whole trimmed
    // text, line breaks included, is then used.
    if (t.isEmpty())
        t = p.procdata.trimmed().left(200).trimmed();
    if (t.isEmpty())
        t = kUnbekannt;
    return t;
}

// True when the record lies before the period start given by dV2StDat and cV2StZeit; on the start
// date itself, the time in seconds decides. When either date is invalid, the result is false.
bool VorPeriode(const TagProt& p, const AbschlussKontext& k)
{
    if (!k.dV2StDat.isValid() || !p.datum.isValid())
        return false;
    return p.datum < k.dV2StDat
        || (p.datum == k.dV2StDat && core::JournalZeitSek(p.zeit) < core::JournalZeitSek(k.cV2StZeit));
}

// Builds one transaction object with head, data and security from the journal lines and money
// records filed under the protocol record's receipt number. Either list may be missing, and then
// counts as empty.
QString Transaktion(const AbschlussTag& tag, const AbschlussKontext& k, const QHash<QString, QString>& clientVon,
    const TagProt& p, const QString& typ)
{
    static const std::vector<int> keine;
    const auto iz = tag.zeilenVon.constFind(p.belegNr);
    const auto ig = tag.geldVon.constFind(p.belegNr);
    const std::vector<int>& zeilen = iz == tag.zeilenVon.cend() ? keine : *iz;
    const std::vector<int>& geld = ig == tag.geldVon.cend() ? keine : *ig;
    // Gross per VAT rate for amounts_per_vat_id. The line loop fills it; a pure cash movement
    // overwrites it below.
    Slots fach;
    QStringList zahlungen, linien;
    // The last non-empty PERSNR wins: lines first, then money records.
    QString user;
    // lineitem_export_id runs 1, 2, 3 … across the item lines and then across the cash movement
    // lines.
    int zaehler = 1;
    // Only money records add to the full amount; line amounts feed the VAT slots only.
    Cent summe = 0;
    for (int i : zeilen) {
        const TagZeile& z = tag.zeilen[std::size_t(i)];
        // An invoice paid at the till counts without VAT (rate 99), as in its line's entry.
        fach.Addiere(ZeilenSatz(z), z.betrag);
        if (!z.persnr.trimmed().isEmpty())
            user = z.persnr.trimmed();
        const QString nummer = z.isbn.isEmpty() ? QStringLiteral("LEER") : z.isbn;
        const double satz = ZeilenSatz(z);
        const bool schublade = IstSchublade(z.art);
        QString l = QLatin1Char('{')
            + Geschaeftsfall(GibGeschaeftsvorfall(z, tag.gschgru), VatEintrag(satz, z.betrag))
            + kKomma + TextFeld(QStringLiteral("lineitem_export_id"), QString::number(zaehler)) + kKomma
            + ZahlFeld(QStringLiteral("storno"), z.storno() ? QStringLiteral("true") : QStringLiteral("false")) + kKomma;
        // A manual drawer opening is written as an item of quantity 1 and price 0 with the reason
        // text. Each such line also adds a payment of type Keine with 0.
        if (schublade) {
            l += TextFeld(QStringLiteral("text"), QStringLiteral("Schublade manuell geöffnet, Grund: ") + OhneAnfuehrung(z.bez))
                + kKomma
                + ObjektFeld(QStringLiteral("item"),
                    TextFeld(QStringLiteral("number"), nummer) + kKomma
                        + ZahlFeld(QStringLiteral("quantity"), QStringLiteral("1.00")) + kKomma
                        + ZahlFeld(QStringLiteral("price_per_unit"), QStringLiteral("0.00")) + kKomma
                        + ListenFeld(QStringLiteral("base_amounts_per_vat_id"), BuCaseVatId(5, 0, 0, 0, 10, 2)));
            zahlungen << Zahlung(QStringLiteral("Keine"), 0);
        } else {
            // The base price wins over the sale price when it is set, and the price unit is at
            // least 1.
            const double preis = z.basvk != 0 ? z.basvk : z.vk;
            l += TextFeld(QStringLiteral("text"), OhneAnfuehrung(z.bez)) + kKomma
                + fiscal::BuCaseItemLine(nummer, z.menge, preis, z.pp > 1 ? z.pp : 1, Euro(z.betrag), satz);
        }
        l += QLatin1Char('}');
        linien << l;
        ++zaehler;
    }
    for (int i : geld) {
        const TagGeld& g = tag.geld[std::size_t(i)];
        if (!g.persnr.trimmed().isEmpty())
            user = g.persnr.trimmed();
        summe += g.betrag;
        if (g.kennz == QLatin1String("Bar"))
            zahlungen << Zahlung(QStringLiteral("Bar"), g.betrag);
        else if (g.kennz == QLatin1String("Karte"))
            zahlungen << Zahlung(QStringLiteral("Kreditkarte"), g.betrag);
        else if (g.kennz == QLatin1String("Scheck"))
            zahlungen << Zahlung(QStringLiteral("ECKarte"), g.betrag);
        else if (g.kennz == QLatin1String("Gutschein")) {
            // The voucher's value is carried by the redemption line.
            zahlungen << Zahlung(QStringLiteral("Unbar"), 0);
            // Example: a voucher payment of 20.00 adds 2000 above and removes it here, so the full
            // amount holds only the other payments.
            summe -= g.betrag;
        }
    }
    // A transaction without money records still gets one payment, Unbar with 0.
    if (geld.empty())
        zahlungen << Zahlung(QStringLiteral("Unbar"), 0);
    if (!geld.empty() && zeilen.empty()) {
        // A cash movement: one line per business case of its money records.
        QStringList faelle;
        // faelle keeps the order in which the cases first appear, while the hashes hold each
        // case's summed amount and the text of its first record.
        QHash<QString, Cent> betraege;
        QHash<QString, QString> texte;
        for (int i : geld) {
            const TagGeld& g = tag.geld[std::size_t(i)];
            const QString fall = GibGeschaeftsvorfall(g);
            if (!faelle.contains(fall)) {
                faelle << fall;
                texte.insert(fall,
                    OhneAnfuehrung(g.grund.isEmpty() ? g.art : g.art + QLatin1Char(' ') + g.grund));
            }
            betraege[fall] += g.betrag;
        }
        for (const QString& fall : faelle) {
            const Cent s = betraege.value(fall);
            linien << QLatin1Char('{')
                    + Geschaeftsfall(fall, OhneUStEintrag(s))
                    + kKomma + TextFeld(QStringLiteral("lineitem_export_id"), QString::number(zaehler)) + kKomma
                    + ZahlFeld(QStringLiteral("storno"), QStringLiteral("false")) + kKomma
                    + TextFeld(QStringLiteral("text"), texte.value(fall)) + kKomma
                    + ObjektFeld(QStringLiteral("item"),
                        TextFeld(QStringLiteral("number"), QStringLiteral("SYSTEM")) + kKomma
                            + ZahlFeld(QStringLiteral("quantity"), QStringLiteral("1.00")) + kKomma
                            + ZahlFeld(QStringLiteral("price_per_unit"), Betrag(s)) + kKomma
                            + ListenFeld(QStringLiteral("base_amounts_per_vat_id"), OhneUStEintrag(s)))
                    + QLatin1Char('}');
            ++zaehler;
        }
        // Without lines all slots are free, so slot 0 takes the whole total without VAT (rate 99).
        // That total already leaves voucher payments out.
        fach.satz[0] = 99;
        fach.brutto[0] = summe;
    }
    QStringList mwst;
    // Every used slot is listed, including zero sums. The daily report in SlotEintraege drops zero
    // sums.
    for (int s = 0; s < 5; ++s)
        if (fach.satz[s] != -1)
            mwst << VatEintrag(fach.satz[s], fach.brutto[s]);

    // Buyer and storno flag from the first line.
    const TagZeile* erste = zeilen.empty() ? nullptr : &tag.zeilen[std::size_t(zeilen.front())];
    // The walk-in customer is the default. Only a first line that settles an invoice sets the
    // reference and, when it has a customer number, the buyer.
    QString kaeuferId = QStringLiteral("LK"), kaeuferName = QStringLiteral("Laufkunde"), referenz;
    if (erste && GibGeschaeftsvorfall(*erste, tag.gschgru) == QLatin1String("Forderungsaufloesung")) {
        referenz = QString::number(erste->rechnr);
        if (!erste->kdnr.isEmpty()) {
            kaeuferId = erste->kdnr;
            // An unknown customer number keeps the default name but uses the number as the id.
            if (tag.kundenName.contains(erste->kdnr))
                kaeuferName = tag.kundenName.value(erste->kdnr);
        }
    }
    const bool storno = erste && erste->storno();
    // Lower-cased and used alike for tx_id, tss_tx_id and the client lookup. A tx id missing from
    // clientVon takes k.cClientId.
    const QString txId = p.tsetrid.toLower();

    QString head = TextFeld(QStringLiteral("type"), typ) + kKomma
        + ZahlFeld(QStringLiteral("storno"), storno ? QStringLiteral("true") : QStringLiteral("false")) + kKomma
        + ZahlFeld(QStringLiteral("number"), QString::number(p.belegNr)) + kKomma
        + ZahlFeld(QStringLiteral("timestamp_start"), Zeitstempel(p.stzeit, p)) + kKomma
        + ZahlFeld(QStringLiteral("timestamp_end"), Zeitstempel(p.endzeit, p)) + kKomma
        + ObjektFeld(QStringLiteral("user"),
            TextFeld(QStringLiteral("user_export_id"), user.isEmpty() ? kOhneBediener : user))
        + kKomma
        + ObjektFeld(QStringLiteral("buyer"),
            TextFeld(QStringLiteral("name"), OhneAnfuehrung(kaeuferName)) + kKomma
                + TextFeld(QStringLiteral("buyer_export_id"), kaeuferId) + kKomma
                + TextFeld(QStringLiteral("type"), QStringLiteral("Kunde")));
    // references appears only for a settled invoice.
    if (!referenz.isEmpty())
        head += kKomma
            + ListenFeld(QStringLiteral("references"),
                QLatin1Char('{') + TextFeld(QStringLiteral("type"), QStringLiteral("ExterneRechnung")) + kKomma
                    + TextFeld(QStringLiteral("external_export_id"), referenz) + QLatin1Char('}'));
    head += kKomma + TextFeld(QStringLiteral("tx_id"), txId) + kKomma
        + TextFeld(QStringLiteral("transaction_export_id"), QString::number(p.belegNr)) + kKomma
        + TextFeld(QStringLiteral("closing_client_id"), clientVon.value(txId, k.cClientId));

    // The service needs all four members, an empty list included.
    QString daten = ZahlFeld(QStringLiteral("full_amount_incl_vat"), Betrag(summe)) + kKomma
        + ListenFeld(QStringLiteral("payment_types"), zahlungen.join(kKomma)) + kKomma
        + ListenFeld(QStringLiteral("amounts_per_vat_id"), mwst.join(kKomma)) + kKomma
        + ListenFeld(QStringLiteral("lines"), linien.join(kKomma));

    QString sicherheit;
    // Security holds exactly one member: the error text of an unfinished transaction, a fixed text
    // for finished ones before the period start, or else the TSE transaction id.
    if (p.proctype != QLatin1String("FINISHED"))
        sicherheit = TextFeld(QStringLiteral("error_message"), FehlerText(p));
    else if (VorPeriode(p, k))
        sicherheit = TextFeld(QStringLiteral("error_message"), QStringLiteral("V1 Transaction"));
    else
        sicherheit = TextFeld(QStringLiteral("tss_tx_id"), txId);

    return QLatin1Char('{') + ObjektFeld(QStringLiteral("head"), head) + kKomma + ObjektFeld(QStringLiteral("data"), daten)
        + kKomma + ObjektFeld(QStringLiteral("security"), sicherheit) + QLatin1Char('}');
}

// One business case with its entries joined by commas; an empty list gives a case without entries.
QString Fall(const QString& name, const QStringList& eintraege)
{
    return StartBuCase(name) + eintraege.join(kKomma) + EndBuCase();
}

// Only used slots with a non-zero sum. A rate whose amounts cancel out drops out.
QStringList SlotEintraege(const Slots& s)
{
    QStringList e;
    for (int i = 0; i < 5; ++i)
        if (s.satz[i] != -1 && s.brutto[i] != 0)
            e << VatEintrag(s.satz[i], s.brutto[i]);
    return e;
}

// Builds the day's business case report from all journal lines and the money totals. Lines are
// sorted into cases by GibGeschaeftsvorfall. Voucher lines are summed apart, and lines whose case
// is Geldtransit or empty are left out. The cash movement cases come from KumArtKennz totals, not
// from lines.
QString Kassenbericht(const AbschlussTag& tag)
{
    Slots umsatz, forderung, rabatt;
    Cent gutKauf = 0, gutEinl = 0;
    // The rate of the last voucher line seen serves both voucher cases, or 0 when there was no
    // such line.
    double gutSatz = 0;
    QStringList weitereNamen; // business cases of lines that none of the fixed ones holds
    QHash<QString, Slots> weitere;
    for (const TagZeile& z : tag.zeilen) {
        const QString fall = GibGeschaeftsvorfall(z, tag.gschgru);
        // The conditional picks which voucher counter the amount goes to.
        if (IstGutscheinZeile(z, tag.gschgru)) {
            (fall == QLatin1String("MehrzweckgutscheinKauf") ? gutKauf : gutEinl) += z.betrag;
            gutSatz = z.mwstsatz;
        } else if (fall == QLatin1String("Rabatt")) {
            rabatt.Addiere(ZeilenSatz(z), z.betrag);
        } else if (fall == QLatin1String("Forderungsaufloesung")) {
            forderung.Addiere(ZeilenSatz(z), z.betrag);
        } else if (fall == QLatin1String("Umsatz")) {
            // Turnover lines keep their own rate. ZeilenSatz differs only for Rechbez lines, and
            // those land in Forderungsaufloesung.
            umsatz.Addiere(z.mwstsatz, z.betrag);
        } else if (!fall.isEmpty() && fall != QLatin1String("Geldtransit")) {
            // weitereNamen keeps the order of first appearance, which the hash does not.
            if (!weitere.contains(fall))
                weitereNamen << fall;
            weitere[fall].Addiere(ZeilenSatz(z), z.betrag);
        }
    }
    QStringList faelle;
    // The opening cash stock is always written.
    faelle << Fall(QStringLiteral("Anfangsbestand"), { OhneUStEintrag(tag.abBar) });
    faelle << Fall(QStringLiteral("Umsatz"), SlotEintraege(umsatz));
    faelle << Fall(QStringLiteral("Forderungsaufloesung"), SlotEintraege(forderung));
    faelle << Fall(QStringLiteral("Rabatt"), SlotEintraege(rabatt));
    for (const QString& f : weitereNamen)
        faelle << Fall(f, SlotEintraege(weitere.value(f)));
    // Both voucher cases are written even when their sum is 0.
    faelle << Fall(QStringLiteral("MehrzweckgutscheinKauf"), { VatEintrag(gutSatz, gutKauf) });
    faelle << Fall(QStringLiteral("MehrzweckgutscheinEinloesung"), { VatEintrag(gutSatz, gutEinl) });
    const Cent d = tag.KumArtKennz(QStringLiteral("Differenz"), QStringLiteral("Bar"));
    // DifferenzSollIst appears only when the cash difference is non-zero.
    if (d != 0)
        faelle << Fall(QStringLiteral("DifferenzSollIst"), { OhneUStEintrag(d) });
    // Example: card deposits of 50.00 and cheque deposits of 20.00 give an Einzahlung of 70.00.
    // Cash deposits and withdrawals are added as stored into Geldtransit.
    const Cent einzahlung = tag.KumArtKennz(QStringLiteral("Einlage"), QStringLiteral("Karte"))
        + tag.KumArtKennz(QStringLiteral("Einlage"), QStringLiteral("Scheck"));
    const Cent transit = tag.KumArtKennz(QStringLiteral("Einlage"), QStringLiteral("Bar"))
        + tag.KumArtKennz(QStringLiteral("Entnahme"), QStringLiteral("Bar"));
    const Cent auszahlung = tag.KumArtKennz(QStringLiteral("Entnahme"), QStringLiteral("Karte"))
        + tag.KumArtKennz(QStringLiteral("Entnahme"), QStringLiteral("Scheck"))
        + tag.KumArtKennz(QStringLiteral("Barausgabe"), QStringLiteral("Bar"));
    faelle << Fall(QStringLiteral("Einzahlung"), { OhneUStEintrag(einzahlung) });
    faelle << Fall(QStringLiteral("Geldtransit"), { OhneUStEintrag(transit) });
    faelle << Fall(QStringLiteral("Auszahlung"), { OhneUStEintrag(auszahlung) });
    return faelle.join(kKomma);
}

QString Zahlungsbericht(const AbschlussTag& tag)
{
    const Cent bar = tag.sbBar - tag.abBar, karte = tag.sbKredit - tag.abKredit, scheck = tag.sbScheck - tag.abScheck;
    QStringList arten;
    if (bar != 0)
        arten << Zahlung(QStringLiteral("Bar"), bar);
    if (karte != 0)
        arten << Zahlung(QStringLiteral("Kreditkarte"), karte);
    if (scheck != 0)
        arten << Zahlung(QStringLiteral("ECKarte"), scheck);
    // When nothing changed, one Bar entry of 0 keeps the list from being empty.
    if (arten.isEmpty())
        arten << Zahlung(QStringLiteral("Bar"), 0);
    // full_amount is the sum of the three changes; cash_amount and the single EUR entry hold the
    // cash change only.
    return ZahlFeld(QStringLiteral("full_amount"), Betrag(bar + karte + scheck)) + kKomma
        + ZahlFeld(QStringLiteral("cash_amount"), Betrag(bar)) + kKomma
        + ListenFeld(QStringLiteral("cash_amounts_by_currency"),
            QLatin1Char('{') + TextFeld(QStringLiteral("currency_code"), QStringLiteral("EUR")) + kKomma
                + ZahlFeld(QStringLiteral("amount"), Betrag(bar)) + QLatin1Char('}'))
        + kKomma + ListenFeld(QStringLiteral("payment_types"), arten.join(kKomma));
}

} // namespace

// An invoice settlement at rate 0 gets the rate 99, which VatEintrag writes without VAT. Every
// other line keeps its rate.
double ZeilenSatz(const TagZeile& z)
{
    return z.art == QLatin1String("Rechbez") && z.mwstsatz == 0 ? 99 : z.mwstsatz;
}

// Order decides: voucher lines first, then value reduction lines, then the line kind. An unknown
// kind gives an empty case, which the daily report skips.
QString GibGeschaeftsvorfall(const TagZeile& z, const QString& gschgru)
{
    if (IstGutscheinZeile(z, gschgru)) {
        // A cancelled voucher line with a negative price or quantity counts as a purchase,
        // otherwise as a redemption. An uncancelled line with a price of 0 or less is a
        // redemption; for example, vk -20.00 gives MehrzweckgutscheinEinloesung.
        if (z.storno())
            return z.vk < 0 || z.menge < 0 ? QStringLiteral("MehrzweckgutscheinKauf")
                                           : QStringLiteral("MehrzweckgutscheinEinloesung");
        return z.vk <= 0 ? QStringLiteral("MehrzweckgutscheinEinloesung") : QStringLiteral("MehrzweckgutscheinKauf");
    }
    if (IstRabattZeile(z))
        return QStringLiteral("Rabatt");
    const QString& a = z.art;
    if (a == QLatin1String("Bon") || a == QLatin1String("Rechnung") || a == QLatin1String("LKRechnung")
        || a == QLatin1String("Liefersch") || a == QLatin1String("Liefbez"))
        return QStringLiteral("Umsatz");
    if (a == QLatin1String("Rechbez"))
        return QStringLiteral("Forderungsaufloesung");
    if (a == QLatin1String("Schublade") || IstSchublade(a))
        return QStringLiteral("Geldtransit");
    if (a == QLatin1String("WertMind"))
        return QStringLiteral("Rabatt");
    if (a == QLatin1String("WertSteig"))
        return QStringLiteral("Aufschlag");
    if (a == QLatin1String("Anzahlung"))
        return QStringLiteral("Anzahlungseinstellung");
    return QString();
}

// Payouts and differences are decided by kind alone. Cash records only know transit. For other
// means of payment, a rebooking splits by sign: a card Umbuchung of -50.00 gives Auszahlung, one
// of +50.00 gives Einzahlung. Anything else gives an empty case.
QString GibGeschaeftsvorfall(const TagGeld& g)
{
    const QString& a = g.art;
    if (a == QLatin1String("Barausgabe"))
        return QStringLiteral("Auszahlung");
    if (a == QLatin1String("Differenz"))
        return QStringLiteral("DifferenzSollIst");
    if (g.kennz == QLatin1String("Bar")) {
        if (a == QLatin1String("Umbuchung") || a == QLatin1String("Einlage") || a == QLatin1String("Entnahme"))
            return QStringLiteral("Geldtransit");
        return QString();
    }
    if ((a == QLatin1String("Umbuchung") && g.betrag >= 0) || a == QLatin1String("Einlage"))
        return QStringLiteral("Einzahlung");
    if ((a == QLatin1String("Umbuchung") && g.betrag < 0) || a == QLatin1String("Entnahme"))
        return QStringLiteral("Auszahlung");
    return QString();
}

// A line decides first; a money record is only consulted when there is no line. An empty result
// marks the receipt as having no valid type.
QString GibVorgangsTyp(const TagZeile* z, const TagGeld* g)
{
    if (z) {
        const QString& a = z->art;
        if (a == QLatin1String("Bon") || a == QLatin1String("Liefbez"))
            return QStringLiteral("Beleg");
        if (a == QLatin1String("Rechnung") || a == QLatin1String("LKRechnung"))
            return QStringLiteral("AVRechnung");
        static const QStringList sonstige { "Liefersch", "Rechbez", "Schublade", "WertMind", "WertSteig",
            "Anzahlung", "GutStorno", "BonStorno", "Schub1", "Schub2" };
        return sonstige.contains(a) ? QStringLiteral("AVSonstige") : QString();
    }
    if (g) {
        static const QStringList sonstige { "Umbuchung", "Einlage", "Entnahme", "Barausgabe", "Differenz" };
        return sonstige.contains(g->art) ? QStringLiteral("AVSonstige") : QString();
    }
    return QString();
}

// Writes the closing's three texts. The transactions come in protocol order, followed by the
// business case report and the payment report. Receipts without a valid type are skipped and
// reported in fehler.
AbschlussTexte BaueAbschlussTexte(const AbschlussTag& tag, const AbschlussKontext& k, const QHash<QString, QString>& clientVon)
{
    AbschlussTexte t;
    if (!tag.prot.empty()) {
        // The first and last protocol numbers, skipped receipts included.
        t.cFirstTrans = QString::number(tag.prot.front().belegNr);
        t.cLastTrans = QString::number(tag.prot.back().belegNr);
    }
    QString trans;
    // A rough size estimate, so the text seldom has to grow while appending.
    trans.reserve(int(tag.zeilen.size()) * 1000 + int(tag.prot.size()) * 1200);
    for (const TagProt& p : tag.prot) {
        const auto iz = tag.zeilenVon.constFind(p.belegNr);
        const auto ig = tag.geldVon.constFind(p.belegNr);
        const TagZeile* z = iz == tag.zeilenVon.cend() || iz->empty() ? nullptr : &tag.zeilen[std::size_t(iz->front())];
        const TagGeld* g = ig == tag.geldVon.cend() || ig->empty() ? nullptr : &tag.geld[std::size_t(ig->front())];
        const QString typ = GibVorgangsTyp(z, g);
        if (typ.isEmpty()) {
            t.fehler << QStringLiteral("Bonnummer %1 kein gültiger Belegtyp. Bitte Hotline anrufen!").arg(p.belegNr);
            continue;
        }
        // transaktionen counts only written transactions, so the separator goes before every one
        // but the first.
        if (t.transaktionen++ > 0)
            trans += QStringLiteral(", ");
        trans += Transaktion(tag, k, clientVon, p, typ);
    }
    t.cTrans = trans;
    t.cBC = Kassenbericht(tag);
    t.cPay = Zahlungsbericht(tag);
    return t;
}

} // namespace closing
