// The posting engine: the postings of the cash office — payout, cash correction, the slip
// run, the closing's difference booking — and the manual drawer opening. Each is a
// transaction of kind "OTHER" started within the posting.
#include "core/kb_dm.h"
#include "core/kb_geld.h"
#include "core/kb_kvardat.h"
#include "core/kb_zustand.h"
#include "core/lib2.h"
#include "till/buchung/kas_buchung_intern.h"
#include "till/regeln/kas_zahlregeln.h"
#include "xbase/table.h"

namespace till {
namespace {

// Builds the inside of a JSON object without its braces: an "Art" member and then one further
// member. Only wert goes through JsonText, while art and feld are inserted exactly as written, so
// callers pass fixed texts. For example, Meta("Barausgabe", "Ausgabegrund", g) yields "Art":
// "Barausgabe","Ausgabegrund": followed by JsonText(g).
QString Meta(const QString& art, const QString& feld, const QString& wert)
{
    return QStringLiteral("\"Art\": \"") + art + QStringLiteral("\",\"") + feld + QStringLiteral("\": ")
        + JsonText(wert);
}

// The TSE metadata of the correction postings: Art "Korrektur" plus the function. The cash
// correction and the slip run both use it.
QString Korrektur(const QString& funktion)
{
    return Meta(QStringLiteral("Korrektur"), QStringLiteral("Funktion"), funktion);
}

} // namespace

// Short form of the call: default print arguments with only lFF set.
void Buchungslauf::Drucken(Stand st, const QString& code, bool lFF)
{
    DruckArgs a;
    a.lFF = lFF;
    Drucken(st, code, a);
}

void Buchungslauf::Drucken(Stand st, const QString& code, const DruckArgs& args)
{
    // A step that Schritt reports as done already is not printed again, so a run resumed after an
    // interruption prints each slip once.
    if (st == Stand::Erledigt)
        return;
    // A failed print only shows a message; the posting goes on and its records stay written.
    if (!dienste_.druck->MantelDruck(code, args))
        core::Meldung(QStringLiteral("Drucken"),
            core::Uebersetze(QStringLiteral("Der Druck \"%1\" ist fehlgeschlagen.")).arg(code));
}

double Buchungslauf::AndereBeginnen(double nr, bool mitAnmeldung)
{
    // The number is asked for, the transaction started for it, then the number taken.
    GruppeBeginnen(nr, QStringLiteral("OTHER"), false);
    // The TSE-Start step decides whether the number is asked for (and, for the closing, the
    // authentication sent). On a resumed run both are skipped, but TseStarten still receives the
    // step state.
    const Stand st = Schritt(QStringLiteral("TSE-Start"));
    if (st != Stand::Erledigt) {
        NummerFragen();
        if (mitAnmeldung)
            dienste_.tse->SendAuth();
    }
    TseStarten(st);
    Schritt(QStringLiteral("Nummer"));
    NummerNehmen(nr);
    return nr;
}

double Buchungslauf::BuchBarAusgabe()
{
    // The payout is booked as a negative cash amount. For example, betrag 25.00 becomes -25.00 in
    // the money record and in both TSE updates.
    const double n = AndereBeginnen(d_.beleg, false);
    const double b = d_.betrag;
    const QString grund = d_.eingaben.grund;
    Schritt(QStringLiteral("Geld"));
    Satz g = GeldSatz(n, QStringLiteral("Barausgabe"), QStringLiteral("Bar"), -b);
    // The reason and the customer of the run's state go onto the money record.
    g("GRUND", grund)("KDNR", d_.zustand.kunde);
    JournalSatz(J::Geld, n, g);
    // The lambda captures b and n by copy, so the TSE updates use the values of this posting.
    Tse([=](TseDienst& t) {
        t.UpTransMwst(QStringLiteral("OTHER"), 0, 0, -b, n);
        t.UpTransZahl(QStringLiteral("OTHER"), QStringLiteral("CASH"), -b, n);
    });
    // TseAbschliessen gets the step state, so a finished TSE transaction is not finished twice
    // after a resume.
    const Stand st = Schritt(QStringLiteral("TSE-Abschluss"));
    TseAbschliessen(st, QStringLiteral("OTHER"),
        Meta(QStringLiteral("Barausgabe"), QStringLiteral("Ausgabegrund"), grund));
    return n;
}

double Buchungslauf::BuchBarKorrektur()
{
    // Only vorgang 1 counts as a deposit; every other value books a withdrawal. For example,
    // betrag 50 with vorgang 2 gives b = -50.
    const bool einlage = d_.eingaben.vorgang == 1;
    const QString funktion = einlage ? QStringLiteral("Einlage") : QStringLiteral("Entnahme");
    const double n = AndereBeginnen(d_.beleg, false);
    const double b = einlage ? d_.betrag : -d_.betrag;
    Schritt(QStringLiteral("Geld"));
    Satz g = GeldSatz(n, funktion, QStringLiteral("Bar"), b);
    // With umbBuch set, the record also gets the cost field KST: UMBEIN for a deposit, UMBENT for
    // a withdrawal.
    if (d_.zustand.umbBuch)
        g("KST", einlage ? QStringLiteral("UMBEIN") : QStringLiteral("UMBENT"));
    JournalSatz(J::Geld, n, g);
    Tse([=](TseDienst& t) {
        t.UpTransMwst(QStringLiteral("OTHER"), 0, 0, b, n);
        t.UpTransZahl(QStringLiteral("OTHER"), QStringLiteral("CASH"), b, n);
    });
    const Stand st = Schritt(QStringLiteral("TSE-Abschluss"));
    TseAbschliessen(st, QStringLiteral("OTHER"), Korrektur(funktion));
    return n;
}

double Buchungslauf::BuchAbschluss()
{
    const double d = d_.betrag; // counted minus book, not 0
    // Only the closing passes true, so it alone sends the TSE authentication before starting.
    const double n = AndereBeginnen(d_.beleg, true);
    Schritt(QStringLiteral("Geld"));
    JournalSatz(J::Geld, n, GeldSatz(n, QStringLiteral("Differenz"), QStringLiteral("Bar"), d));
    Tse([=](TseDienst& t) {
        t.UpTransMwst(QStringLiteral("OTHER"), 0, 0, d, n);
        t.UpTransZahl(QStringLiteral("OTHER"), QStringLiteral("CASH"), d, n);
    });
    Stand st = Schritt(QStringLiteral("TSE-Abschluss"));
    TseAbschliessen(st, QStringLiteral("OTHER"), QStringLiteral("\"Art\": \"Differenzbuchung\""));
    // The print has its own step, so a run that stopped after printing does not print the slip
    // again.
    st = Schritt(QStringLiteral("Druck"));
    // The slip follows the posting: it names the posting's own number, the counted cash and
    // the book cash the difference was booked against (all kept in the run, so a posting
    // finished after a crash prints the same slip).
    DruckArgs a;
    a.lFF = true;
    a.kasse = d_.eingaben;
    a.nBelegNr = n;
    // The book cash is recovered from the counted cash and the difference. For example, barDm
    // 500.00 and d 1.50 give barBuch 498.50.
    a.barBuch = core::RundeBetrag(d_.eingaben.barDm - d);
    Drucken(st, QStringLiteral("SOLLIST"), a);
    return n;
}

double Buchungslauf::BuchSchubKontrolle()
{
    // Refers to the run's data directly; code is passed twice to StdKRegiData below.
    const QString& code = d_.code;
    const QString grund = d_.grund;
    const double n = AndereBeginnen(d_.beleg, false);
    const Stand st = Schritt(QStringLiteral("Schublade"));
    // A register record with the drawer code and reason and zero amounts, tied to the Schublade
    // step's state.
    StdKRegiData(Satz {}, n, QString(), QString(), code, grund, 0, 0, QString(), 0, code, QString(),
        QString(), 0, 0, st);
    // The drawer opening is still a TSE transaction, with amount 0.
    Tse([=](TseDienst& t) {
        t.UpTransMwst(QStringLiteral("OTHER"), 0, 0, 0, n);
        t.UpTransZahl(QStringLiteral("OTHER"), QStringLiteral("CASH"), 0, n);
    });
    const Stand fertig = Schritt(QStringLiteral("TSE-Abschluss"));
    TseAbschliessen(fertig, QStringLiteral("OTHER"),
        Meta(QStringLiteral("Schublade manuell geöffnet"), QStringLiteral("Grund"), grund));
    return n;
}

namespace {

// The tender a transfer slip moves to: the text of MARK from its 13th character on
// (after "Umbuchen in "), by name or by the tender's display text.
QString ZielArt(const QString& mark, const core::Kvardat& kv)
{
    // Skips the first 12 characters of the original (not upper-cased) text, so the comparisons
    // below are case-sensitive. For example, "Umbuchen in Scheck" gives "Scheck".
    const QString z = mark.mid(12).trimmed();
    const auto ist = [&](const char* name, const QString& text) {
        // An empty display text is ignored, so an empty target never matches an unset tender text.
        return z == QLatin1String(name) || (!text.trimmed().isEmpty() && z == text.trimmed());
    };
    if (z == QLatin1String("Bargeld") || ist("Bar", kv.BARTEXT()))
        return QStringLiteral("Bar");
    if (ist("Scheck", kv.SCHECKTEXT()))
        return QStringLiteral("Scheck");
    if (ist("Karte", kv.KARTETEXT()))
        return QStringLiteral("Karte");
    // Any other target is returned as written and used as the tender code.
    return z;
}

// LiesSatz reads fields only, so without "_recno" the stored image can be compared with a freshly
// read record.
SatzAbbild OhneSatznummer(SatzAbbild a)
{
    a.remove(QStringLiteral("_recno"));
    return a;
}

} // namespace

// One transaction covers all slips up to the first transfer. From that transfer on, umbuchung
// stays set, and every later slip starts a transaction of its own. For example, with beleg 100 and
// the slips withdrawal, "Umbuchen in Karte", withdrawal: the first slip gets 100, the transfer's
// withdrawal 101 and its deposit 102, and the last slip 103 under the header BELEGEUMBENT.
double Buchungslauf::BuchBelKorrektur()
{
    core::Kvardat kv(dm_.tabVardat);
    double n = 0;
    int gruppen = 0; // numbers taken so far: the run's numbers follow each other
    bool offen = false; // a transaction is open and not finished
    bool umbuchung = false;
    QString letzteFunktion;

    // The TSE footer is printed with the same step state as the closing, so it is skipped exactly
    // when the closing was done already.
    const auto abschliessen = [&](const QString& funktion) {
        const Stand st = Schritt(QStringLiteral("TSE-Abschluss"));
        TseAbschliessen(st, QStringLiteral("OTHER"), Korrektur(funktion));
        Drucken(st, QStringLiteral("FUSSTSE"));
        offen = false;
    };
    // Clearing the preview happens only on a step not yet done, and only where the caller asks for
    // it.
    const auto neueNummer = [&](const QString& kopf, bool vorschauLeeren) {
        // Every transaction the run starts is finished: an open one before the next begins.
        if (offen)
            abschliessen(letzteFunktion);
        const Stand st = Schritt(QStringLiteral("Kopf"));
        if (vorschauLeeren && st != Stand::Erledigt)
            dienste_.druck->VorschauLeeren();
        Drucken(st, kopf);
        // The post-increment gives the run consecutive numbers beleg, beleg+1, and so on, in the
        // order the transactions start.
        n = AndereBeginnen(d_.beleg + gruppen++, false);
        offen = true;
    };

    xb::Table& belege = dm_.tabBelege;
    for (std::size_t j = 0; j < d_.belege.size(); ++j) {
        const SatzAbbild& b = d_.belege[j];
        const QString markText = b.value("MARK").toString();
        const QString mark = markText.trimmed().toUpper();
        const bool transfer = mark.startsWith(QLatin1String("UMBUCHEN"));
        const bool einlage = mark == QLatin1String("EINLAGE");
        if (transfer)
            umbuchung = true;
        if (!offen || umbuchung)
            neueNummer(umbuchung ? QStringLiteral("BELEGEUMBENT") : QStringLiteral("BELEGE"), true);

        const QString kennz = b.value("KENNZ").toString();
        // Amounts are rounded before booking. Only EINLAGE slips are positive; withdrawals and
        // transfers are booked negative.
        const double betrag = core::RundeBetrag(b.value("BETRAG").toDouble());
        const double signiert = einlage ? betrag : -betrag;
        // Each slip's booking is its own numbered step, so a resume continues with the first slip
        // not yet done.
        Schritt(QStringLiteral("Beleg %1").arg(j + 1));
        Satz g
            = GeldSatz(n, einlage ? QStringLiteral("Einlage") : QStringLiteral("Entnahme"), kennz, signiert);
        g("WKZ", b.value("WKZ").toString());
        if (d_.zustand.umbBuch)
            g("KST", einlage ? QStringLiteral("UMBEIN") : QStringLiteral("UMBENT"));
        JournalSatz(J::Geld, n, g);
        const QString tseArt = GibKSVZahlArt(kennz);
        const double nr = n;
        Tse([=](TseDienst& t) {
            t.UpTransMwst(QStringLiteral("OTHER"), 0, 0, signiert, nr);
            t.UpTransZahl(QStringLiteral("OTHER"), tseArt, signiert, nr);
        });
        // Remembered for the closing that the next slip or the end of the loop makes.
        letzteFunktion = einlage ? QStringLiteral("Einlage")
            : transfer           ? QStringLiteral("Umbuchen")
                                 : QStringLiteral("Entnahme");

        // A transfer is two transactions. The withdrawal is closed at once as "Entnahme", then a
        // new number carries the deposit into the target tender, and that one is closed as well,
        // so offen is false afterwards.
        if (transfer) {
            abschliessen(QStringLiteral("Entnahme"));
            neueNummer(QStringLiteral("BELEGEUMBEIN"), false);
            const QString ziel = ZielArt(markText, kv);
            Schritt(QStringLiteral("Ziel %1").arg(j + 1));
            Satz e = GeldSatz(n, QStringLiteral("Einlage"), ziel, betrag);
            if (d_.zustand.umbBuch)
                e("KST", QStringLiteral("UMBEIN"));
            JournalSatz(J::Geld, n, e);
            const QString zielArt = GibKSVZahlArt(ziel);
            const double zn = n;
            Tse([=](TseDienst& t) {
                t.UpTransMwst(QStringLiteral("OTHER"), 0, 0, betrag, zn);
                t.UpTransZahl(QStringLiteral("OTHER"), zielArt, betrag, zn);
            });
            // Only check and card targets also get a voucher through BuchEinBeleg.
            if (ziel == QLatin1String("Scheck") || ziel == QLatin1String("Karte"))
                BuchEinBeleg(n, ziel, b.value("INSTITUT").toString(), betrag);
            abschliessen(QStringLiteral("Einlage"));
        }

        // The slip itself, found as it was when the run began (after an interruption the
        // table may have been packed, and a slip already changed is no longer found so).
        Schritt(QStringLiteral("Beleg %1 erledigt").arg(j + 1));
        const SatzAbbild soll = OhneSatznummer(b);
        bool gefunden = false;
        const std::uint32_t hinweis = std::uint32_t(b.value("_recno").toDouble());
        // Fast path: the remembered record number, accepted only if that record is not deleted and
        // still equals the stored image.
        if (hinweis != 0 && belege.goTo(hinweis) && !belege.isDeleted() && LiesSatz(belege) == soll)
            gefunden = true;
        // Otherwise the table is scanned in record order with its tag cleared, and the tag is
        // restored afterwards. The scan stops at the first equal record.
        if (!gefunden) {
            const QString tag = belege.tag();
            belege.setTag(QString());
            std::uint32_t satz = 0;
            for (belege.first(); satz == 0 && !belege.isEmpty() && !belege.eof(); belege.next())
                if (LiesSatz(belege) == soll)
                    satz = belege.recNo();
            belege.setTag(tag);
            gefunden = satz != 0 && belege.goTo(satz);
        }
        // A slip that is not found (changed already by an interrupted run) is left untouched, and
        // Nach is not called for it.
        if (gefunden) {
            // Deposit slips stay, cleared of mark and selection and carrying the posting number;
            // every other slip is deleted.
            if (einlage) {
                belege.edit();
                belege.setString(QStringLiteral("MARK"), QString());
                belege.setBool(QStringLiteral("SEL"), false);
                belege.setNumber(QStringLiteral("BELEGNR"), n);
                belege.post();
            } else {
                belege.deleteRecord();
            }
            Nach("EBELEGE");
        }
    }
    // The last transaction still open is closed with the function of the last slip.
    if (offen)
        abschliessen(letzteFunktion);
    // Returns the number of the last transaction started, or 0 if there were no slips.
    return n;
}

} // namespace till
