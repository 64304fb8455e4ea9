#include "closing/berichte/kb_finanzbericht.h"

#include "core/kb_dm.h"
#include "core/kb_geld.h"
#include "till/druck/kas_druck_format.h"
#include "till/regeln/kas_bestand.h"
#include "till/regeln/kas_gutschein.h"
#include "till/regeln/kas_mwst_summen.h"
#include "till/regeln/kas_zahlregeln.h"

#include <QHash>
#include <algorithm>
#include <array>
#include <numeric>

namespace closing {

using namespace till::drucktext;

namespace {

const QString kBar = QStringLiteral("Bar");
const QString kKarte = QStringLiteral("Karte");
const QString kScheck = QStringLiteral("Scheck");

// An amount of whole cents as the report writes it: two decimals, decimal comma, never cut.
QString Betrag(Cent c, int p)
{
    return Zahl(double(c) / 100.0, p, 2);
}

// Lines in print order; every line gives way to the width W without losing a digit.
class Ausgabe {
public:
    explicit Ausgabe(int breite)
        : w_(breite)
    {
    }
    void operator()(const QString& zeile) { zeilen_ << Passend(zeile, w_, false); }
    void Leer(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            zeilen_ << QString();
    }
    // A title: the text centred in W - 2, then a row of dashes.
    void Titel(const QString& text)
    {
        (*this)(Mitte(text, w_ - 2));
        Strich();
    }
    void Strich() { zeilen_ << Reihe(w_); }
    int W() const { return w_; }
    QStringList Zeilen() && { return std::move(zeilen_); }

private:
    int w_;
    QStringList zeilen_;
};

// The turnover per VAT rate: five slots in the order the rates first appear; a sixth rate adds
// to none. With turnover by tender, column 0 is the cash part and column 1 the card part.
constexpr int kSatzPlaetze = 5;

bool IstBelegArt(const TagZeile& z)
{
    return z.art == QLatin1String("Rechnung") || z.art == QLatin1String("Liefersch");
}

bool HatArt(const FinanzDaten& d, const QString& art)
{
    return std::any_of(d.zeilen.begin(), d.zeilen.end(), [&](const TagZeile& z) { return z.art == art; });
}

// The voucher-group lines of the journal (all kinds) that belong to no storno.
bool IstGutscheinZeile(const TagZeile& z, const QString& gschgru)
{
    return till::IstGutscheinZeile(z.gru, z.isbn, z.bez, z.mwst, gschgru) && z.sBelegNr == 0;
}

// The lines of invoices or delivery notes of one kind, one line per document (the lines of
// a kind in journal order, grouped by their number), with the total.
void DruckBelegListe(
    Ausgabe& aus, const FinanzDaten& d, const FinanzEinstellungen& e, const QString& art, bool lManuell)
{
    const bool lieferschein = art == QLatin1String("Liefersch") || art == QLatin1String("Liefbez");
    Cent gesamt = 0;
    bool gefunden = false;
    const std::size_t n = d.zeilen.size();
    for (std::size_t i = 0; i < n;) {
        const TagZeile& erste = d.zeilen[i];
        if (erste.art != art) {
            ++i;
            continue;
        }
        gefunden = true;
        const std::int64_t nummer = lieferschein ? erste.lifnr : erste.rechnr;
        Cent betrag = 0;
        std::size_t j = i;
        for (; j < n; ++j) {
            const TagZeile& z = d.zeilen[j];
            if (z.art != art)
                continue;
            if ((lieferschein ? z.lifnr : z.rechnr) != nummer)
                break;
            betrag += z.betrag;
        }
        // j is the first line of the next document of the kind (or the end).
        i = j;
        const bool manuell = erste.ahzlfdnr == QLatin1String("M");
        if (e.version == 64 && art == QLatin1String("Rechbez") && erste.sBelegNr > 0)
            continue;
        if (lManuell != manuell)
            continue;
        gesamt += betrag;
        aus(Links(QString::number(nummer), 10) + QStringLiteral("  ") + Links(erste.kdnr, 15)
            + QLatin1Char(' ') + RechtsGanz(Betrag(betrag, 10), 12));
    }
    if (!gefunden)
        return;
    aus.Strich();
    aus(Links(QStringLiteral("Gesamt "), 28) + RechtsGanz(Betrag(gesamt, 10), 12));
}

// The records of a kind and tender in the order of their date and time (the tag DATZEIT).
std::vector<const TagGeld*> NachZeit(const std::vector<TagGeld>& geld)
{
    std::vector<const TagGeld*> r;
    r.reserve(geld.size());
    for (const TagGeld& g : geld)
        r.push_back(&g);
    std::stable_sort(r.begin(), r.end(), [](const TagGeld* a, const TagGeld* b) {
        if (a->dat != b->dat)
            return a->dat < b->dat;
        return a->uhrzeit < b->uhrzeit;
    });
    return r;
}

// The cash payouts one by one; returns their total.
Cent DruckBarausgabenListe(Ausgabe& aus, const FinanzDaten& d, const FinanzEinstellungen& e,
    const QString& art, const QString& kennz)
{
    Cent summe = 0;
    for (const TagGeld* g : NachZeit(d.geld)) {
        if (g->art != art || g->kennz != kennz)
            continue;
        aus(g->dat.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(": ") + g->grund);
        aus(Links(e.bar, 8) + QStringLiteral("EUR     ") + RechtsGanz(Betrag(g->betrag, 7), 15));
        summe += g->betrag;
    }
    return summe;
}

QString ZahlArtName(const FinanzEinstellungen& e, const QString& kennz)
{
    if (kennz == kBar)
        return e.bar;
    if (kennz == kKarte)
        return e.karte;
    if (kennz == kScheck)
        return e.scheck;
    return kennz;
}

// The transfers between tenders in the order of their receipt numbers. A transfer is posted as
// its withdrawal half ("UMBENT", the source) followed by its deposit half ("UMBEIN", the target,
// the amount): such a pair of equal amounts is one line. A half without its partner (the day
// ends between them, or a cash correction whose deposit slip is posted later) is a line of its
// own, with the other side empty; it never takes the half of another transfer.
void DruckUmbuchungen(Ausgabe& aus, const FinanzDaten& d, const FinanzEinstellungen& e)
{
    std::vector<const TagGeld*> r;
    for (const TagGeld& g : d.geld)
        if (g.kst == QLatin1String("UMBENT") || g.kst == QLatin1String("UMBEIN"))
            r.push_back(&g);
    std::stable_sort(
        r.begin(), r.end(), [](const TagGeld* a, const TagGeld* b) { return a->belegNr < b->belegNr; });
    const auto zeile = [&](const TagGeld* quelle, const TagGeld* ziel, Cent betrag, const QString& wkz) {
        aus(Links(quelle ? ZahlArtName(e, quelle->kennz) : QString(), 10) + QStringLiteral("-> ")
            + Links(ziel ? ZahlArtName(e, ziel->kennz) : QString(), 10) + RechtsGanz(Betrag(betrag, 7), 8)
            + QLatin1Char(' ') + wkz);
    };
    for (std::size_t i = 0; i < r.size(); ++i) {
        const TagGeld* a = r[i];
        const TagGeld* b = i + 1 < r.size() ? r[i + 1] : nullptr;
        if (a->kst == QLatin1String("UMBENT") && b && b->kst == QLatin1String("UMBEIN")
            && b->betrag == -a->betrag) {
            zeile(a, b, b->betrag, a->wkz);
            ++i;
        } else if (a->kst == QLatin1String("UMBENT")) {
            zeile(a, nullptr, -a->betrag, a->wkz);
        } else {
            zeile(nullptr, a, a->betrag, a->wkz);
        }
    }
}

// One block of "Einnahmen", "Einlagen" or "Entnahmen": a line per tender whose sum is not 0,
// the total when it is not 0. Returns the total. The Dutch report writes its amounts in 10
// columns and its total as "Totaal".
Cent DruckArtBlock(Ausgabe& aus, const FinanzEinstellungen& e, const std::array<Cent, 3>& summen,
    int spalte = 15, const QString& gesamtText = QStringLiteral("Gesamt EUR      "))
{
    const QString* namen[] = { &e.bar, &e.karte, &e.scheck };
    Cent gesamt = 0;
    for (int i = 0; i < 3; ++i) {
        gesamt += summen[std::size_t(i)];
        if (summen[std::size_t(i)] != 0)
            aus(Links(*namen[i], 8) + QStringLiteral("EUR     ")
                + RechtsGanz(Betrag(summen[std::size_t(i)], 7), spalte));
    }
    if (gesamt != 0) {
        aus.Strich();
        aus(gesamtText + RechtsGanz(Betrag(gesamt, 7), spalte));
    }
    return gesamt;
}

// The pass over the lines in the order of their date and time: the turnover per VAT rate, the
// storno receipts and the vouchers sold and redeemed.
struct Umsaetze {
    till::MwstSummen saetze { till::MwstSummen::Schluessel::Satz, kSatzPlaetze };
    Cent storno = 0, gutAusgabe = 0, gutEinnahme = 0;
};

Umsaetze UmsatzPass(const FinanzDaten& d, const FinanzEinstellungen& e, const QString& gschgru,
    const std::function<void(int, int)>& fortschritt)
{
    std::vector<std::size_t> folge(d.zeilen.size());
    std::iota(folge.begin(), folge.end(), std::size_t(0));
    std::stable_sort(folge.begin(), folge.end(), [&](std::size_t a, std::size_t b) {
        const TagZeile& x = d.zeilen[a];
        const TagZeile& y = d.zeilen[b];
        if (x.dat != y.dat)
            return x.dat < y.dat;
        return x.uhrzeit < y.uhrzeit;
    });
    // Turnover by tender: the tender of a receipt is that of its first "Bar" or "Karte"
    // money record (in the order of the records).
    QHash<std::int64_t, bool> istBar; // receipt -> true "Bar", false "Karte"
    if (e.zentkasse)
        for (const TagGeld& g : d.geld)
            if ((g.kennz == kBar || g.kennz == kKarte) && !istBar.contains(g.belegNr))
                istBar.insert(g.belegNr, g.kennz == kBar);

    Umsaetze u;
    const int max = std::max(0, int(folge.size()) - 1);
    int pos = 0;
    for (std::size_t i : folge) {
        const TagZeile& z = d.zeilen[i];
        if (fortschritt && (pos % 256 == 0 || pos == max))
            fortschritt(pos, max);
        ++pos;
        if (!IstBelegArt(z)) {
            if (!e.zentkasse)
                u.saetze.Zeile(z.mwst, z.mwstsatz, z.betrag);
            else if (const auto it = istBar.constFind(z.belegNr); it != istBar.constEnd())
                u.saetze.Zeile(z.mwst, z.mwstsatz, z.betrag, it.value() ? 0 : 1);
            if (z.sBelegNr != 0 && z.sBelegNr < z.belegNr)
                u.storno += z.betrag;
        }
        if (IstGutscheinZeile(z, gschgru)) {
            if (z.vk > 0)
                u.gutAusgabe += GutscheinWert(z);
            else
                u.gutEinnahme += GutscheinWert(z);
        }
    }
    return u;
}

} // namespace

Cent GutscheinWert(const TagZeile& z)
{
    const double p = core::RundeBetrag(z.vk) * z.menge;
    return till::InCent(core::RundeBetrag(p - z.krab * (p / 100.0)));
}

FinanzDaten LiesFinanzDaten(core::TdmKasse& dm, till::Preisfindung& preise)
{
    FinanzDaten d;
    const till::KassenBestand b = till::KassenbestandErmittlung(dm);
    d.abBar = b.abBar;
    d.abScheck = b.abScheck;
    d.abKredit = b.abKredit;
    d.sbBar = b.sbBar;
    d.sbScheck = b.sbScheck;
    d.sbKredit = b.sbKredit;
    d.zeilen = LiesTagZeilen(dm.tabTag, preise);
    d.geld = LiesTagGeld(dm.tabGeld);
    return d;
}

// The invoices and delivery notes written at the till, each kind with its title, where the
// day has any; the same in the German and the Dutch report.
static void DruckAuftragsBelege(Ausgabe& aus, const FinanzDaten& d, const FinanzEinstellungen& e)
{
    const struct {
        const char* art;
        const char* titel;
    } auftrag[] = { { "Rechnung", "Rechnungen (Auftrag)" }, { "Liefersch", "Lieferscheine (Auftrag)" } };
    for (const auto& a : auftrag) {
        if (!HatArt(d, QString::fromLatin1(a.art)))
            continue;
        aus.Titel(QString::fromUtf8(a.titel));
        DruckBelegListe(aus, d, e, QString::fromLatin1(a.art), false);
        aus.Leer(2);
    }
}

// 1, 2, 3, 4: the head, with the report number or, for a period, without one.
static void DruckKopf(Ausgabe& aus, const FinanzEinstellungen& e, const FinanzKopf& k)
{
    const int w = aus.W();
    aus.Leer();
    aus(Mitte(QStringLiteral("Finanzbericht ") + e.kassnr + QLatin1Char(' ') + e.filiale, w - 2));
    if (k.abschlussNr > -1)
        aus(Mitte(QStringLiteral("Bericht-Nr.: ") + QString::number(qint64(k.abschlussNr)), w - 2));
    else
        aus(Mitte(QStringLiteral("Auswertung über Zeitraum"), w - 2));
    aus.Leer();
    aus(k.cStart);
    aus(k.cEnde);
    aus.Leer();
    aus(QStringLiteral("Datum: ") + k.jetzt.date().toString(QStringLiteral("dd.MM.yyyy"))
        + QStringLiteral("     Uhrzeit: ") + k.jetzt.time().toString(QStringLiteral("HH:mm:ss")));
    aus.Leer(2);
}

// The opening balances under titel (7 of the German report, 4 of the Dutch one): a line per
// tender, the figures right-aligned in breite, then the line summe with their sum.
static void DruckAnfangsbestaende(Ausgabe& aus, const FinanzDaten& d, const FinanzEinstellungen& e,
    const QString& titel, int breite, const QString& summe)
{
    aus.Titel(titel);
    aus(Links(e.bar + QStringLiteral(" EUR"), 16) + RechtsGanz(Betrag(d.abBar, 7), breite));
    aus(Links(e.karte + QStringLiteral(" EUR"), 16) + RechtsGanz(Betrag(d.abKredit, 7), breite));
    if (!e.zentkasse)
        aus(Links(e.scheck + QStringLiteral(" EUR"), 16) + RechtsGanz(Betrag(d.abScheck, 7), breite));
    aus.Strich();
    aus(summe + RechtsGanz(Betrag(d.abBar + d.abKredit + d.abScheck, 7), breite));
    aus.Leer(2);
}

// 8, 9: the turnover per VAT rate (at a central till split into cash and card).
static void DruckUmsatzuebersicht(Ausgabe& aus, const Umsaetze& u, const FinanzEinstellungen& e)
{
    aus.Titel(QStringLiteral("Umsatzübersicht"));
    Cent umsatz = 0;
    for (const till::MwstSumme& s : u.saetze.Plaetze()) {
        if (e.zentkasse) {
            const QString satz = RechtsGanz(Zahl(s.satz, 2, 2) + QStringLiteral("%:"), 8);
            aus(Links(e.bar, 8) + satz + RechtsGanz(e.wkz1 + QLatin1Char(' ') + Betrag(s.spalten[0], 8), 23));
            aus(Links(e.karte, 8) + satz
                + RechtsGanz(e.wkz1 + QLatin1Char(' ') + Betrag(s.spalten[1], 8), 23));
        } else {
            aus(Links(Zahl(s.satz, 2, 2) + QStringLiteral("%: ") + e.wkz1, 11)
                + RechtsGanz(Betrag(s.brutto, 8), 20));
        }
        umsatz += s.brutto;
    }
    aus.Strich();
    if (e.zentkasse)
        aus(QStringLiteral("        ") + Links(QStringLiteral("Gesamt"), 8)
            + RechtsGanz(e.wkz1 + QLatin1Char(' ') + Betrag(umsatz, 8), 23));
    else
        aus(Links(QStringLiteral("Gesamt ") + e.wkz1, 11) + RechtsGanz(Betrag(umsatz, 8), 20));
    // 9
    aus.Leer(2);
}

// 10: the storno receipts, where the day has any.
static void DruckStornos(Ausgabe& aus, Cent storno, const FinanzEinstellungen& e)
{
    if (storno != 0) {
        aus.Titel(QStringLiteral("Bon-Stornos (nicht Umsatzrelevant)"));
        aus(Links(QStringLiteral("Gesamt"), 8)
            + RechtsGanz(Betrag(storno, 8) + QLatin1Char(' ') + e.wkz1, 15));
        aus.Leer(2);
    }
}

// 11, 12, 13: the invoices and delivery notes paid at the till.
static void DruckBezahlteBelege(Ausgabe& aus, const FinanzDaten& d, const FinanzEinstellungen& e)
{
    if (HatArt(d, QStringLiteral("Rechbez"))) {
        aus.Titel(QStringLiteral("bezahlte Rechnungen"));
        DruckBelegListe(aus, d, e, QStringLiteral("Rechbez"), false);
        aus.Leer(2);
        if (e.version == 64) {
            aus.Titel(QStringLiteral("manuell bez. Rechnungen"));
            DruckBelegListe(aus, d, e, QStringLiteral("Rechbez"), true);
            aus.Leer(2);
        }
    }
    if (HatArt(d, QStringLiteral("Liefbez"))) {
        aus.Titel(QStringLiteral("bezahlte Lieferscheine"));
        DruckBelegListe(aus, d, e, QStringLiteral("Liefbez"), false);
        aus.Leer(2);
    }
}

// 14: the vouchers sold and redeemed, one by one with voucher management.
static void DruckGutscheine(Ausgabe& aus, const FinanzDaten& d, const FinanzEinstellungen& e,
    const Umsaetze& u, const QString& gschgru)
{
    const Cent gutAusgabe = u.gutAusgabe, gutEinnahme = u.gutEinnahme;
    if (gutAusgabe != 0 || gutEinnahme != 0) {
        aus.Titel(QStringLiteral("Gutscheine"));
        if (!e.gutscheinVerwaltung) {
            aus(QStringLiteral("Gutscheinausgabe  EUR") + RechtsGanz(Betrag(gutAusgabe, 7), 10));
            aus(QStringLiteral("Gutscheineinnahme EUR") + RechtsGanz(Betrag(gutEinnahme, 7), 10));
            aus.Strich();
        } else {
            for (const bool ausgabe : { true, false }) {
                const Cent summe = ausgabe ? gutAusgabe : gutEinnahme;
                if (summe == 0)
                    continue;
                for (const TagZeile& z : d.zeilen)
                    if (IstGutscheinZeile(z, gschgru) && (z.vk > 0) == ausgabe)
                        aus((ausgabe ? QStringLiteral("Ausgabe  EUR") : QStringLiteral("Einnahme EUR"))
                            + RechtsGanz(QString::number(z.gutnr), 9)
                            + RechtsGanz(Betrag(GutscheinWert(z), 7), 10));
                aus.Strich();
                aus((ausgabe ? QStringLiteral("Gutscheinausgabe  EUR")
                             : QStringLiteral("Gutscheineinnahme EUR"))
                    + RechtsGanz(Betrag(summe, 7), 10));
                aus.Strich();
            }
        }
        aus(QStringLiteral("Summe EUR            ") + RechtsGanz(Betrag(gutAusgabe + gutEinnahme, 7), 10));
        aus.Leer(2);
    }
}

// 15 to 20: the money moved by tender: takings, transfers, deposits, withdrawals, cash payouts
// and the counted difference.
static void DruckGeldbewegungen(Ausgabe& aus, const FinanzDaten& d, const FinanzEinstellungen& e)
{
    const auto kum = [&](const char* art, const QString& kennz) {
        return KumArtKennz(d.geld, QString::fromLatin1(art), kennz, false);
    };
    const std::array<QString, 3> tender { kBar, kKarte, kScheck };
    if (!e.zentkasse) {
        // 15: takings, with the net transfers and the change
        aus.Titel(QStringLiteral("Einnahmen"));
        std::array<Cent, 3> s {};
        for (std::size_t i = 0; i < 3; ++i)
            s[i] = kum("Einnahme", tender[i]) + kum("Umbuchung", tender[i]) + kum("Rueckgeld", tender[i]);
        DruckArtBlock(aus, e, s);
        aus.Leer(2);
        // 16: transfers between tenders
        aus.Titel(QStringLiteral("Umbuchungen"));
        DruckUmbuchungen(aus, d, e);
        aus.Leer(2);
        // 17: deposits
        aus.Titel(QStringLiteral("Einlagen"));
        for (std::size_t i = 0; i < 3; ++i)
            s[i] = kum("Einlage", tender[i]);
        if (DruckArtBlock(aus, e, s) != 0)
            aus.Leer(2);
    }
    // 18: withdrawals
    {
        aus.Titel(QStringLiteral("Entnahmen"));
        std::array<Cent, 3> s {};
        for (std::size_t i = 0; i < 3; ++i)
            s[i] = kum("Entnahme", tender[i]);
        if (DruckArtBlock(aus, e, s) != 0)
            aus.Leer(2);
    }
    // 19: cash payouts
    if (kum("Barausgabe", kBar) != 0) {
        aus.Titel(QStringLiteral("Barausgaben"));
        const Cent summe = DruckBarausgabenListe(aus, d, e, QStringLiteral("Barausgabe"), kBar);
        aus.Strich();
        aus(QStringLiteral("Gesamt EUR      ") + RechtsGanz(Betrag(summe, 7), 15));
        aus.Leer(2);
    }
    // 20: the counted difference of the closing
    if (const Cent diff = kum("Differenz", kBar); diff != 0) {
        aus.Titel(QStringLiteral("Differenz Soll-Ist"));
        aus(QStringLiteral("Bar Diff. EUR   ") + RechtsGanz(Betrag(diff, 7), 10));
        aus.Leer(2);
    }
}

// The current balances under titel (21 of the German report, 15 of the Dutch one), laid out as
// the opening balances are.
static void DruckEndbestaende(Ausgabe& aus, const FinanzDaten& d, const FinanzEinstellungen& e,
    const QString& titel, int breite, const QString& summe)
{
    aus.Titel(titel);
    aus(Links(e.bar, 8) + QStringLiteral("EUR     ") + RechtsGanz(Betrag(d.sbBar, 7), breite));
    aus(Links(e.karte, 8) + QStringLiteral("EUR     ") + RechtsGanz(Betrag(d.sbKredit, 7), breite));
    if (!e.zentkasse)
        aus(Links(e.scheck, 8) + QStringLiteral("EUR     ") + RechtsGanz(Betrag(d.sbScheck, 7), breite));
    aus.Strich();
    aus(summe + RechtsGanz(Betrag(d.sbBar + d.sbKredit + d.sbScheck, 7), breite));
    aus.Leer();
}

QStringList FinanzberichtZeilen(const FinanzDaten& d, const FinanzEinstellungen& e, const FinanzKopf& k,
    const std::function<void(int, int)>& fortschritt)
{
    const QString gschgru = e.gschgru.trimmed().toUpper();
    const Umsaetze u = UmsatzPass(d, e, gschgru, fortschritt);

    Ausgabe aus(e.breite);
    DruckKopf(aus, e, k);
    // 5, 6: invoices and delivery notes written at the till
    DruckAuftragsBelege(aus, d, e);
    DruckAnfangsbestaende(
        aus, d, e, QStringLiteral("Anfangsbestände"), 15, QStringLiteral("Gesamt EUR      "));
    DruckUmsatzuebersicht(aus, u, e);
    DruckStornos(aus, u.storno, e);
    DruckBezahlteBelege(aus, d, e);
    DruckGutscheine(aus, d, e, u, gschgru);
    DruckGeldbewegungen(aus, d, e);
    DruckEndbestaende(aus, d, e, QStringLiteral("Endbestände"), 15, QStringLiteral("Gesamt EUR      "));
    return std::move(aus).Zeilen();
}

// The Dutch report. 1: the head, without receipt header and report number.
static void DruckKopfNL(Ausgabe& aus, const FinanzEinstellungen& e, const FinanzKopf& k)
{
    const int w = aus.W();
    aus(Mitte(QStringLiteral("Financiel") + e.filiale, w - 2));
    aus.Leer();
    aus(k.cStart);
    aus(k.cEnde);
    aus.Leer();
    aus(QStringLiteral("Datum: ") + k.jetzt.date().toString(QStringLiteral("dd.MM.yyyy"))
        + QStringLiteral("     TIJD: ") + k.jetzt.time().toString(QStringLiteral("HH:mm:ss")));
    aus.Leer(2);
}

// The Dutch report's sum line: "Totaal EUR" and the figure.
static const QString& TotaalNL()
{
    static const QString totaal = QStringLiteral("Totaal EUR      ");
    return totaal;
}

// The Dutch report. 5: the turnover per VAT rate (with turnover by tender: the part paid in
// cash); 6: the storno receipts.
static void DruckOmzet(Ausgabe& aus, const Umsaetze& u, const FinanzEinstellungen& e)
{
    aus.Titel(QStringLiteral("Omzet"));
    Cent omzet = 0;
    for (const till::MwstSumme& s : u.saetze.Plaetze()) {
        aus(Links(Zahl(s.satz, 2, 2) + QStringLiteral("%:"), 8)
            + RechtsGanz(Betrag(s.spalten[0], 8) + QLatin1Char(' ') + e.wkz1, 22));
        omzet += s.spalten[0];
    }
    aus.Strich();
    aus(Links(QStringLiteral("Totaal"), 8) + RechtsGanz(Betrag(omzet, 8) + QLatin1Char(' ') + e.wkz1, 22));
    aus.Leer(2);

    if (u.storno != 0) {
        aus.Titel(QStringLiteral("Bon-Stornos (nicht Umsatzrelevant)"));
        aus(Links(QStringLiteral("Totaal"), 8)
            + RechtsGanz(Betrag(u.storno, 8) + QLatin1Char(' ') + e.wkz1, 15));
        aus.Leer(2);
    }
}

// The Dutch report. 7, 8: the invoices and delivery notes paid at the till; 9: the vouchers,
// as sums only.
static void DruckBezahltUndKadobon(
    Ausgabe& aus, const FinanzDaten& d, const FinanzEinstellungen& e, const Umsaetze& u)
{
    if (HatArt(d, QStringLiteral("Rechbez"))) {
        aus.Titel(QStringLiteral("bezahlte Rechnungen"));
        DruckBelegListe(aus, d, e, QStringLiteral("Rechbez"), false);
        aus.Leer(2);
    }
    if (HatArt(d, QStringLiteral("Liefbez"))) {
        aus.Titel(QStringLiteral("bezahlte Lieferscheine"));
        DruckBelegListe(aus, d, e, QStringLiteral("Liefbez"), false);
        aus.Leer(2);
    }

    if (u.gutAusgabe != 0 || u.gutEinnahme != 0) {
        aus.Titel(QStringLiteral("Kadobon"));
        aus(QStringLiteral("Omzetkadobon      EUR") + RechtsGanz(Betrag(u.gutAusgabe, 7), 10));
        aus(QStringLiteral("Retourkadobon     EUR") + RechtsGanz(Betrag(u.gutEinnahme, 7), 10));
        aus.Strich();
        aus(QStringLiteral("Totaal EUR           ")
            + RechtsGanz(Betrag(u.gutAusgabe + u.gutEinnahme, 7), 10));
        aus.Leer(2);
    }
}

// The Dutch report. 10 to 14: the money moved by tender: takings, deposits, withdrawals, cash
// payouts, transfers.
static void DruckGeldbewegungenNL(Ausgabe& aus, const FinanzDaten& d, const FinanzEinstellungen& e)
{
    const auto kum = [&](const char* art, const QString& kennz) {
        return KumArtKennz(d.geld, QString::fromLatin1(art), kennz, false);
    };
    const QString& totaal = TotaalNL();
    const std::array<QString, 3> tender { kBar, kKarte, kScheck };
    std::array<Cent, 3> s {};
    if (!e.zentkasse) {
        // 10: takings, with the net transfers and the change
        aus.Titel(QStringLiteral("Ontvangen"));
        for (std::size_t i = 0; i < 3; ++i)
            s[i] = kum("Einnahme", tender[i]) + kum("Umbuchung", tender[i]) + kum("Rueckgeld", tender[i]);
        DruckArtBlock(aus, e, s, 10, totaal);
        aus.Leer(2);
        // 11: deposits
        aus.Titel(QStringLiteral("Inleggen"));
        for (std::size_t i = 0; i < 3; ++i)
            s[i] = kum("Einlage", tender[i]);
        if (DruckArtBlock(aus, e, s, 10, totaal) != 0)
            aus.Leer(2);
    }
    // 12: withdrawals
    aus.Titel(QStringLiteral("Utgave"));
    for (std::size_t i = 0; i < 3; ++i)
        s[i] = kum("Entnahme", tender[i]);
    if (DruckArtBlock(aus, e, s, 10, totaal) != 0)
        aus.Leer(2);
    // 13: cash payouts
    if (kum("Barausgabe", kBar) != 0) {
        aus.Titel(QStringLiteral("Barausgaben"));
        const Cent summe = DruckBarausgabenListe(aus, d, e, QStringLiteral("Barausgabe"), kBar);
        aus.Strich();
        aus(totaal + RechtsGanz(Betrag(summe, 7), 10));
        aus.Leer(2);
    }
    // 14: transfers between tenders
    if (!e.zentkasse) {
        aus.Titel(QStringLiteral("Omgeboekt"));
        DruckUmbuchungen(aus, d, e);
        aus.Leer(2);
    }
}

QStringList FinanzberichtNLZeilen(const FinanzDaten& d, const FinanzEinstellungen& e, const FinanzKopf& k,
    const std::function<void(int, int)>& fortschritt)
{
    const QString gschgru = e.gschgru.trimmed().toUpper();
    const Umsaetze u = UmsatzPass(d, e, gschgru, fortschritt);

    Ausgabe aus(e.breite);
    DruckKopfNL(aus, e, k);
    // 2, 3: invoices and delivery notes written at the till
    DruckAuftragsBelege(aus, d, e);
    DruckAnfangsbestaende(aus, d, e, QStringLiteral("Beginstand"), 10, TotaalNL());
    DruckOmzet(aus, u, e);
    DruckBezahltUndKadobon(aus, d, e, u);
    DruckGeldbewegungenNL(aus, d, e);
    DruckEndbestaende(aus, d, e, QStringLiteral("Eindtotaal"), 10, TotaalNL());
    return std::move(aus).Zeilen();
}

} // namespace closing
