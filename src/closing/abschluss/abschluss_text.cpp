// Concatenations build each text in one allocation.
#define QT_USE_QSTRINGBUILDER

#include "closing/abschluss/abschluss_text.h"

#include "core/kb_zeit.h"
#include "fiscal/dsf_bausteine.h"
#include "fiscal/dsf_json.h"
#include "fiscal/tse_protokoll.h"
#include "till/regeln/kas_gutschein.h"
#include "till/regeln/kas_mwst_summen.h"

#include <QDateTime>
#include <map>

namespace closing {

using namespace fiscal::dsf;
using fiscal::BuCaseVatId;
using fiscal::EndBuCase;
using fiscal::GibBCMwExcl;
using fiscal::GibBCMwKz;
using fiscal::StartBuCase;

namespace {

const QString kKomma = QStringLiteral(",");
// The user of a transaction none of whose records names an operator (PERSNR empty): longer
// than any operator number (three characters), so it never stands for an operator.
const QString kOhneBediener = QStringLiteral("SYSTEM");

double Euro(Cent c)
{
    return double(c) / 100.0;
}
// An amount of the closing: two decimals, "." as decimal point.
QString Betrag(Cent c)
{
    return FestText(Euro(c), 12, 2);
}
QString OhneAnfuehrung(QString s)
{
    return s.remove(QLatin1Char('"'));
}

// The closing's VAT table: the gross by rate, in at most five slots; a line of a sixth rate
// counts in no slot.
till::MwstSummen Faecher()
{
    return till::MwstSummen(till::MwstSummen::Schluessel::Satz, 5);
}
// Adds a line's gross at its rate.
void Addiere(till::MwstSummen& fach, double satz, Cent c)
{
    fach.Zeile(QString(), satz, c);
}

QString VatEintrag(double satz, Cent brutto)
{
    const double b = Euro(brutto);
    if (satz == 99)
        return BuCaseVatId(GibBCMwKz(99), b, b, 0, 10, 2);
    // The VAT is GibBCMwVAT's gross less net, the net rounded once.
    const double netto = GibBCMwExcl(satz, b, true);
    return BuCaseVatId(GibBCMwKz(satz), b, netto, b - netto, 10, 2);
}
QString OhneUStEintrag(Cent c)
{
    return BuCaseVatId(5, Euro(c), Euro(c), 0, 10, 2);
}

// The member "business_case" of a line with its one VAT entry.
QString Geschaeftsfall(const QString& fall, const QString& eintrag)
{
    return SchluesselOhneBlank(QStringLiteral("business_case")) + StartBuCase(fall) + eintrag + EndBuCase();
}

QString Zahlung(const QString& typ, Cent c)
{
    return QLatin1Char('{') + TextFeld(QStringLiteral("type"), typ) + kKomma
        + TextFeld(QStringLiteral("currency_code"), QStringLiteral("EUR")) + kKomma
        + ZahlFeld(QStringLiteral("amount"), Betrag(c)) + QLatin1Char('}');
}

bool IstSchublade(const QString& art)
{
    return art == QLatin1String("Schub1") || art == QLatin1String("Schub2");
}
bool IstGutscheinZeile(const TagZeile& z, const QString& gschgru)
{
    return till::IstGutscheinZeile(z.gru, z.isbn, z.bez, z.mwst, gschgru);
}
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
        if (erste.startsWith(kMarke))
            erste = erste.mid(kMarke.size());
        t = erste.trimmed().left(200).trimmed();
    }
    if (t.isEmpty())
        t = p.procdata.trimmed().left(200).trimmed();
    if (t.isEmpty())
        t = kUnbekannt;
    return t;
}

bool VorPeriode(const TagProt& p, const AbschlussKontext& k)
{
    if (!k.dV2StDat.isValid() || !p.datum.isValid())
        return false;
    return p.datum < k.dV2StDat
        || (p.datum == k.dV2StDat && core::JournalZeitSek(p.zeit) < core::JournalZeitSek(k.cV2StZeit));
}

// The journal records of one receipt: its POS_ lines and GELDEA_ records, as indexes into
// the day's tables in the order of the "beleg" tag.
struct BelegSaetze {
    const std::vector<int>& zeilen;
    const std::vector<int>& geld;
};

BelegSaetze SaetzeVon(const AbschlussTag& tag, std::int64_t belegNr)
{
    static const std::vector<int> keine;
    const auto iz = tag.zeilenVon.constFind(belegNr);
    const auto ig = tag.geldVon.constFind(belegNr);
    return { iz == tag.zeilenVon.cend() ? keine : *iz, ig == tag.geldVon.cend() ? keine : *ig };
}

// What a receipt's records give its transaction before any text is written.
struct BelegSumme {
    till::MwstSummen fach
        = Faecher(); // the gross sums per VAT rate (a cash movement: rate 99 with the money sum)
    std::vector<std::pair<QString, Cent>> zahlungen; // payment type and amount, in order
    QString user; // the last operator named by a line or money record
    Cent summe = 0; // the money records, vouchers taken off (full_amount_incl_vat)
};

// One pass over the receipt's lines, then its money records: VAT slots and drawer openings
// ("Keine"), then the tenders; a receipt without money records is paid "Unbar" 0.00.
BelegSumme Summiere(const AbschlussTag& tag, const BelegSaetze& b)
{
    BelegSumme s;
    for (int i : b.zeilen) {
        const TagZeile& z = tag.zeilen[std::size_t(i)];
        // An invoice paid at the till counts without VAT (rate 99), as in its line's entry.
        Addiere(s.fach, ZeilenSatz(z), z.betrag);
        if (!z.persnr.trimmed().isEmpty())
            s.user = z.persnr.trimmed();
        if (IstSchublade(z.art))
            s.zahlungen.emplace_back(QStringLiteral("Keine"), 0);
    }
    for (int i : b.geld) {
        const TagGeld& g = tag.geld[std::size_t(i)];
        if (!g.persnr.trimmed().isEmpty())
            s.user = g.persnr.trimmed();
        s.summe += g.betrag;
        if (g.kennz == QLatin1String("Bar"))
            s.zahlungen.emplace_back(QStringLiteral("Bar"), g.betrag);
        else if (g.kennz == QLatin1String("Karte"))
            s.zahlungen.emplace_back(QStringLiteral("Kreditkarte"), g.betrag);
        else if (g.kennz == QLatin1String("Scheck"))
            s.zahlungen.emplace_back(QStringLiteral("ECKarte"), g.betrag);
        else if (g.kennz == QLatin1String("Gutschein")) {
            // The voucher's value is carried by the redemption line.
            s.zahlungen.emplace_back(QStringLiteral("Unbar"), 0);
            s.summe -= g.betrag;
        }
    }
    if (b.geld.empty())
        s.zahlungen.emplace_back(QStringLiteral("Unbar"), 0);
    if (!b.geld.empty() && b.zeilen.empty()) {
        // A cash movement counts without VAT, with the money sum.
        Addiere(s.fach, 99, s.summe);
    }
    return s;
}

// The line object of a POS_ line; nr is its lineitem_export_id.
void ZeileAn(QString& out, const TagZeile& z, int nr, const QString& gschgru)
{
    const QString nummer = z.isbn.isEmpty() ? QStringLiteral("LEER") : z.isbn;
    const double satz = ZeilenSatz(z);
    out += QLatin1Char('{') + Geschaeftsfall(GibGeschaeftsvorfall(z, gschgru), VatEintrag(satz, z.betrag))
        + kKomma + TextFeld(QStringLiteral("lineitem_export_id"), QString::number(nr)) + kKomma
        + ZahlFeld(QStringLiteral("storno"), z.storno() ? QStringLiteral("true") : QStringLiteral("false"))
        + kKomma;
    if (IstSchublade(z.art)) {
        out += TextFeld(QStringLiteral("text"),
                   QStringLiteral("Schublade manuell geöffnet, Grund: ") + OhneAnfuehrung(z.bez))
            + kKomma
            + ObjektFeld(QStringLiteral("item"),
                TextFeld(QStringLiteral("number"), nummer) + kKomma
                    + ZahlFeld(QStringLiteral("quantity"), QStringLiteral("1.00")) + kKomma
                    + ZahlFeld(QStringLiteral("price_per_unit"), QStringLiteral("0.00")) + kKomma
                    + ListenFeld(QStringLiteral("base_amounts_per_vat_id"), BuCaseVatId(5, 0, 0, 0, 10, 2)));
    } else {
        const double preis = z.basvk != 0 ? z.basvk : z.vk;
        out += TextFeld(QStringLiteral("text"), OhneAnfuehrung(z.bez)) + kKomma
            + fiscal::BuCaseItemLine(nummer, z.menge, preis, z.pp > 1 ? z.pp : 1, Euro(z.betrag), satz);
    }
    out += QLatin1Char('}');
}

// The lines of a cash movement (money records and no POS_ line): one per business case of
// its money records, in the order of their first record, numbered from 1.
void GeldbewegungAn(QString& out, const AbschlussTag& tag, const std::vector<int>& geld)
{
    QStringList faelle;
    QHash<QString, Cent> betraege;
    QHash<QString, QString> texte;
    for (int i : geld) {
        const TagGeld& g = tag.geld[std::size_t(i)];
        const QString fall = GibGeschaeftsvorfall(g);
        if (!faelle.contains(fall)) {
            faelle << fall;
            texte.insert(
                fall, OhneAnfuehrung(g.grund.isEmpty() ? g.art : g.art + QLatin1Char(' ') + g.grund));
        }
        betraege[fall] += g.betrag;
    }
    int nr = 1;
    for (const QString& fall : std::as_const(faelle)) {
        const Cent s = betraege.value(fall);
        if (nr > 1)
            out += kKomma;
        out += QLatin1Char('{') + Geschaeftsfall(fall, OhneUStEintrag(s)) + kKomma
            + TextFeld(QStringLiteral("lineitem_export_id"), QString::number(nr)) + kKomma
            + ZahlFeld(QStringLiteral("storno"), QStringLiteral("false")) + kKomma
            + TextFeld(QStringLiteral("text"), texte.value(fall)) + kKomma
            + ObjektFeld(QStringLiteral("item"),
                TextFeld(QStringLiteral("number"), QStringLiteral("SYSTEM")) + kKomma
                    + ZahlFeld(QStringLiteral("quantity"), QStringLiteral("1.00")) + kKomma
                    + ZahlFeld(QStringLiteral("price_per_unit"), Betrag(s)) + kKomma
                    + ListenFeld(QStringLiteral("base_amounts_per_vat_id"), OhneUStEintrag(s)))
            + QLatin1Char('}');
        ++nr;
    }
}

// The buyer of a receipt: the walk-in customer, or for an invoice paid at the till the
// invoice's customer (by number, with the sort name when the customer table holds it) and a
// reference to the invoice.
struct Kaeufer {
    QString id = QStringLiteral("LK");
    QString name = QStringLiteral("Laufkunde");
    QString referenz; // invoice number; empty: no reference
};

Kaeufer KaeuferVon(const AbschlussTag& tag, const TagZeile* erste)
{
    Kaeufer k;
    if (erste && GibGeschaeftsvorfall(*erste, tag.gschgru) == QLatin1String("Forderungsaufloesung")) {
        k.referenz = QString::number(erste->rechnr);
        if (!erste->kdnr.isEmpty()) {
            k.id = erste->kdnr;
            if (tag.kundenName.contains(erste->kdnr))
                k.name = tag.kundenName.value(erste->kdnr);
        }
    }
    return k;
}

// The member "head" of the transaction; erste is the receipt's first line (nullptr: none),
// which gives the buyer and the storno flag.
void KopfAn(QString& out, const AbschlussTag& tag, const AbschlussKontext& k,
    const QHash<QString, QString>& clientVon, const TagProt& p, const QString& typ, const QString& user,
    const TagZeile* erste)
{
    const Kaeufer kaeufer = KaeuferVon(tag, erste);
    const bool storno = erste && erste->storno();
    const QString txId = p.tsetrid.toLower();
    ObjektAuf(out, QStringLiteral("head"));
    out += TextFeld(QStringLiteral("type"), typ) + kKomma
        + ZahlFeld(QStringLiteral("storno"), storno ? QStringLiteral("true") : QStringLiteral("false"))
        + kKomma + ZahlFeld(QStringLiteral("number"), QString::number(p.belegNr)) + kKomma
        + ZahlFeld(QStringLiteral("timestamp_start"), Zeitstempel(p.stzeit, p)) + kKomma
        + ZahlFeld(QStringLiteral("timestamp_end"), Zeitstempel(p.endzeit, p)) + kKomma
        + ObjektFeld(QStringLiteral("user"),
            TextFeld(QStringLiteral("user_export_id"), user.isEmpty() ? kOhneBediener : user))
        + kKomma
        + ObjektFeld(QStringLiteral("buyer"),
            TextFeld(QStringLiteral("name"), OhneAnfuehrung(kaeufer.name)) + kKomma
                + TextFeld(QStringLiteral("buyer_export_id"), kaeufer.id) + kKomma
                + TextFeld(QStringLiteral("type"), QStringLiteral("Kunde")));
    if (!kaeufer.referenz.isEmpty())
        out += kKomma
            + ListenFeld(QStringLiteral("references"),
                QLatin1Char('{') + TextFeld(QStringLiteral("type"), QStringLiteral("ExterneRechnung"))
                    + kKomma + TextFeld(QStringLiteral("external_export_id"), kaeufer.referenz)
                    + QLatin1Char('}'));
    out += kKomma + TextFeld(QStringLiteral("tx_id"), txId) + kKomma
        + TextFeld(QStringLiteral("transaction_export_id"), QString::number(p.belegNr)) + kKomma
        + TextFeld(QStringLiteral("closing_client_id"), clientVon.value(txId, k.cClientId))
        + QLatin1Char('}');
}

// The member "data": the money sum, the payments, the VAT list and the lines. The service
// needs all four members, an empty list included.
void DatenAn(QString& out, const AbschlussTag& tag, const BelegSaetze& b, const BelegSumme& s)
{
    ObjektAuf(out, QStringLiteral("data"));
    out += ZahlFeld(QStringLiteral("full_amount_incl_vat"), Betrag(s.summe)) + kKomma;
    ListeAuf(out, QStringLiteral("payment_types"));
    for (std::size_t i = 0; i < s.zahlungen.size(); ++i) {
        if (i > 0)
            out += kKomma;
        out += Zahlung(s.zahlungen[i].first, s.zahlungen[i].second);
    }
    out += QLatin1String("],");
    ListeAuf(out, QStringLiteral("amounts_per_vat_id"));
    bool erster = true;
    for (const till::MwstSumme& f : s.fach.Plaetze()) {
        if (!erster)
            out += kKomma;
        erster = false;
        out += VatEintrag(f.satz, f.brutto);
    }
    out += QLatin1String("],");
    ListeAuf(out, QStringLiteral("lines"));
    int nr = 1;
    for (int i : b.zeilen) {
        if (nr > 1)
            out += kKomma;
        ZeileAn(out, tag.zeilen[std::size_t(i)], nr++, tag.gschgru);
    }
    if (!b.geld.empty() && b.zeilen.empty())
        GeldbewegungAn(out, tag, b.geld);
    out += QLatin1String("]}");
}

// The member "security": the TSS's transaction id, or why there is none (the transaction was
// not finished, or it was signed before the current TSE period).
void SicherheitAn(QString& out, const AbschlussKontext& k, const TagProt& p)
{
    ObjektAuf(out, QStringLiteral("security"));
    if (p.proctype != QLatin1String("FINISHED"))
        out += TextFeld(QStringLiteral("error_message"), FehlerText(p));
    else if (VorPeriode(p, k))
        out += TextFeld(QStringLiteral("error_message"), QStringLiteral("V1 Transaction"));
    else
        out += TextFeld(QStringLiteral("tss_tx_id"), p.tsetrid.toLower());
    out += QLatin1Char('}');
}

// The transaction object of the receipt of p (its records b), of transaction type typ,
// appended to out.
void TransaktionAn(QString& out, const AbschlussTag& tag, const AbschlussKontext& k,
    const QHash<QString, QString>& clientVon, const TagProt& p, const BelegSaetze& b, const QString& typ)
{
    const BelegSumme s = Summiere(tag, b);
    const TagZeile* erste = b.zeilen.empty() ? nullptr : &tag.zeilen[std::size_t(b.zeilen.front())];
    out += QLatin1Char('{');
    KopfAn(out, tag, k, clientVon, p, typ, s.user, erste);
    out += kKomma;
    DatenAn(out, tag, b, s);
    out += kKomma;
    SicherheitAn(out, k, p);
    out += QLatin1Char('}');
}

QString Fall(const QString& name, const QStringList& eintraege)
{
    return StartBuCase(name) + eintraege.join(kKomma) + EndBuCase();
}

QStringList SlotEintraege(const till::MwstSummen& s)
{
    QStringList e;
    for (const till::MwstSumme& f : s.Plaetze())
        if (f.brutto != 0)
            e << VatEintrag(f.satz, f.brutto);
    return e;
}

QString Kassenbericht(const AbschlussTag& tag)
{
    till::MwstSummen umsatz = Faecher(), forderung = Faecher(), rabatt = Faecher();
    Cent gutKauf = 0, gutEinl = 0;
    double gutSatz = 0;
    QStringList weitereNamen; // business cases of lines that none of the fixed ones holds
    std::map<QString, till::MwstSummen> weitere;
    for (const TagZeile& z : tag.zeilen) {
        const QString fall = GibGeschaeftsvorfall(z, tag.gschgru);
        if (IstGutscheinZeile(z, tag.gschgru)) {
            (fall == QLatin1String("MehrzweckgutscheinKauf") ? gutKauf : gutEinl) += z.betrag;
            gutSatz = z.mwstsatz;
        } else if (fall == QLatin1String("Rabatt")) {
            Addiere(rabatt, ZeilenSatz(z), z.betrag);
        } else if (fall == QLatin1String("Forderungsaufloesung")) {
            Addiere(forderung, ZeilenSatz(z), z.betrag);
        } else if (fall == QLatin1String("Umsatz")) {
            Addiere(umsatz, z.mwstsatz, z.betrag);
        } else if (!fall.isEmpty() && fall != QLatin1String("Geldtransit")) {
            auto [it, neu] = weitere.try_emplace(fall, Faecher());
            if (neu)
                weitereNamen << fall;
            Addiere(it->second, ZeilenSatz(z), z.betrag);
        }
    }
    QStringList faelle;
    faelle << Fall(QStringLiteral("Anfangsbestand"), { OhneUStEintrag(tag.abBar) });
    faelle << Fall(QStringLiteral("Umsatz"), SlotEintraege(umsatz));
    faelle << Fall(QStringLiteral("Forderungsaufloesung"), SlotEintraege(forderung));
    faelle << Fall(QStringLiteral("Rabatt"), SlotEintraege(rabatt));
    for (const QString& f : weitereNamen)
        faelle << Fall(f, SlotEintraege(weitere.at(f)));
    faelle << Fall(QStringLiteral("MehrzweckgutscheinKauf"), { VatEintrag(gutSatz, gutKauf) });
    faelle << Fall(QStringLiteral("MehrzweckgutscheinEinloesung"), { VatEintrag(gutSatz, gutEinl) });
    const Cent d = tag.KumArtKennz(QStringLiteral("Differenz"), QStringLiteral("Bar"));
    if (d != 0)
        faelle << Fall(QStringLiteral("DifferenzSollIst"), { OhneUStEintrag(d) });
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
    const Cent bar = tag.sbBar - tag.abBar, karte = tag.sbKredit - tag.abKredit,
               scheck = tag.sbScheck - tag.abScheck;
    QStringList arten;
    if (bar != 0)
        arten << Zahlung(QStringLiteral("Bar"), bar);
    if (karte != 0)
        arten << Zahlung(QStringLiteral("Kreditkarte"), karte);
    if (scheck != 0)
        arten << Zahlung(QStringLiteral("ECKarte"), scheck);
    if (arten.isEmpty())
        arten << Zahlung(QStringLiteral("Bar"), 0);
    return ZahlFeld(QStringLiteral("full_amount"), Betrag(bar + karte + scheck)) + kKomma
        + ZahlFeld(QStringLiteral("cash_amount"), Betrag(bar)) + kKomma
        + ListenFeld(QStringLiteral("cash_amounts_by_currency"),
            QLatin1Char('{') + TextFeld(QStringLiteral("currency_code"), QStringLiteral("EUR")) + kKomma
                + ZahlFeld(QStringLiteral("amount"), Betrag(bar)) + QLatin1Char('}'))
        + kKomma + ListenFeld(QStringLiteral("payment_types"), arten.join(kKomma));
}

} // namespace

double ZeilenSatz(const TagZeile& z)
{
    return z.art == QLatin1String("Rechbez") && z.mwstsatz == 0 ? 99 : z.mwstsatz;
}

QString GibGeschaeftsvorfall(const TagZeile& z, const QString& gschgru)
{
    if (IstGutscheinZeile(z, gschgru)) {
        if (z.storno())
            return z.vk < 0 || z.menge < 0 ? QStringLiteral("MehrzweckgutscheinKauf")
                                           : QStringLiteral("MehrzweckgutscheinEinloesung");
        return z.vk <= 0 ? QStringLiteral("MehrzweckgutscheinEinloesung")
                         : QStringLiteral("MehrzweckgutscheinKauf");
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

QString GibGeschaeftsvorfall(const TagGeld& g)
{
    const QString& a = g.art;
    if (a == QLatin1String("Barausgabe"))
        return QStringLiteral("Auszahlung");
    if (a == QLatin1String("Differenz"))
        return QStringLiteral("DifferenzSollIst");
    if (g.kennz == QLatin1String("Bar")) {
        if (a == QLatin1String("Umbuchung") || a == QLatin1String("Einlage")
            || a == QLatin1String("Entnahme"))
            return QStringLiteral("Geldtransit");
        return QString();
    }
    if ((a == QLatin1String("Umbuchung") && g.betrag >= 0) || a == QLatin1String("Einlage"))
        return QStringLiteral("Einzahlung");
    if ((a == QLatin1String("Umbuchung") && g.betrag < 0) || a == QLatin1String("Entnahme"))
        return QStringLiteral("Auszahlung");
    return QString();
}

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

AbschlussTexte BaueAbschlussTexte(
    const AbschlussTag& tag, const AbschlussKontext& k, const QHash<QString, QString>& clientVon)
{
    AbschlussTexte t;
    if (!tag.prot.empty()) {
        t.cFirstTrans = QString::number(tag.prot.front().belegNr);
        t.cLastTrans = QString::number(tag.prot.back().belegNr);
    }
    QString trans;
    trans.reserve(int(tag.zeilen.size()) * 1000 + int(tag.prot.size()) * 1200);
    for (const TagProt& p : tag.prot) {
        const BelegSaetze b = SaetzeVon(tag, p.belegNr);
        const TagZeile* z = b.zeilen.empty() ? nullptr : &tag.zeilen[std::size_t(b.zeilen.front())];
        const TagGeld* g = b.geld.empty() ? nullptr : &tag.geld[std::size_t(b.geld.front())];
        const QString typ = GibVorgangsTyp(z, g);
        if (typ.isEmpty()) {
            t.fehler << QStringLiteral("Bonnummer %1 kein gültiger Belegtyp. Bitte Hotline anrufen!")
                            .arg(p.belegNr);
            continue;
        }
        if (t.transaktionen++ > 0)
            trans += QStringLiteral(", ");
        TransaktionAn(trans, tag, k, clientVon, p, b, typ);
    }
    t.cTrans = trans;
    t.cBC = Kassenbericht(tag);
    t.cPay = Zahlungsbericht(tag);
    return t;
}

} // namespace closing
