// A day sold through the till's own posting engine, for the tests of the journal's readers
// (reports, archive selection and merge, closing, transfer, branch closing, export): the
// receipt tables are filled as the till screen leaves them at TOTAL and posted by
// KassBuchung::KassBuchen into whatever journal the data module has bound, at the time the
// test's clock is set to. The records are then exactly what the till writes (ZEIT in the
// short form "hh:mm", the amounts, kinds and tenders of the posting), not what a reader
// expects.
#pragma once

#include "fiscal/tse_protokoll.h"
#include "support/buchung_fixture.h"
#include "till/kas_register.h"
#include "till/regeln/kas_bestand.h"

#include <QDateTime>
#include <vector>

namespace gebucht {

using buchtest::BuchungsUmgebung;
using buchtest::MwSt;
using buchtest::Zahl;
using buchtest::Zeile;

// A sale: its lines, its tenders and the change (zaZurueck in the kind, betZurueck negative
// as the payment dialog leaves it); the VAT slots as the receipt foot fills them. Posted at
// wann; the receipt number the posting took. With stornoVon it is the storno of that receipt
// as the till rebuilds it (lines, tenders and VAT negated, no entry line), posted as
// "BONSTORNO".
struct Verkauf {
    QDateTime wann;
    std::vector<Zeile> zeilen;
    std::vector<Zahl> zahlungen;
    QString zaZurueck = {};
    double betZurueck = 0;
    std::vector<MwSt> mwst = {};
    double stornoVon = 0;
};

inline double Verkaufen(BuchungsUmgebung& u, const Verkauf& v)
{
    u.uhr.setNow(v.wann);
    EXPECT_EQ(till::TempTableErzeugen(*u.dm, *u.hau, "Kasse", u.dm->TempTable), till::TempErgebnis::Erzeugt);
    u.Zeilen(v.zeilen, v.stornoVon == 0);
    u.Zahlung(v.zahlungen, v.zaZurueck, v.betZurueck, 0, v.mwst);
    u.VerkaufBegonnen();
    till::BuchungsEingaben e;
    e.stornoVon = v.stornoVon;
    const double n = u.engine().KassBuchen(v.stornoVon == 0 ? "Kassieren" : "BONSTORNO", {}, e);
    EXPECT_GT(n, 0) << "the sale was not posted";
    return n;
}

// The day's PROT_ rows written by the program's protocol writer (fiscal::TseProtokoll) at each
// start and each finish of the TSE double, as the real client writes them from the service's
// answers: without it the double writes none, and the closing and the export find no TSE
// transaction on the day.
struct TseProtokollAn {
    BuchungsUmgebung& u;
    fiscal::TseProtokoll schreiber;
    explicit TseProtokollAn(BuchungsUmgebung& umgebung)
        : u(umgebung)
    {
        u.tseProtokoll = [this](double nr, const QString& tx, int rev, const QJsonDocument& antwort) {
            schreiber.SetProtTableAndFields(&u.dm->tabProt, fiscal::ProtFelder::Standard());
            fiscal::ProtSchritt s;
            s.nBelNr = qint64(nr);
            s.cTransTSSId = tx;
            s.nRevCount = rev;
            s.cClientId = QStringLiteral("client-1");
            EXPECT_TRUE(schreiber.UpdateProt(s, &antwort)) << "PROT_ row of receipt " << nr;
        };
    }
    ~TseProtokollAn() { u.tseProtokoll = {}; }
};

// A cash payout of betrag for grund at wann.
inline double Barausgabe(BuchungsUmgebung& u, const QDateTime& wann, double betrag, const QString& grund)
{
    u.uhr.setNow(wann);
    till::BuchungsEingaben e;
    e.ausBetrag = betrag;
    e.grund = grund;
    return u.engine().KassBuchen("BARAUSGABE", {}, e);
}

// The closing's difference booking: the counted cash against the book cash (SBBAR, brought up
// to date first by the cash balance rule, as the closing dialog does).
inline double Differenz(BuchungsUmgebung& u, const QDateTime& wann, double gezaehlt)
{
    u.uhr.setNow(wann);
    till::KassenbestandErmittlung(*u.dm);
    till::BuchungsEingaben e;
    e.barDm = gezaehlt;
    return u.engine().KassBuchen("ABSCHLUSS", {}, e);
}

// The articles of the days below, one piece: "10001" at 5,00 (19 %, goods group HW) and "0815"
// at 3,00 (7 %, goods group LM).
inline Zeile Hammer()
{
    return { .isbn = "10001", .menge = 1, .vk = 5.00, .mwst = "2", .gru = "HW" };
}
inline Zeile Brot()
{
    return { .isbn = "0815", .menge = 1, .vk = 3.00, .mwst = "1", .gru = "LM" };
}
// The line z with the quantity menge.
inline Zeile Mal(Zeile z, double menge)
{
    z.menge = menge;
    return z;
}

// A small day as a shop sells it, every receipt through the engine, at the times given
// (hh:mm on the day datum):
//   08:07 receipt A: 2 x "10001" at 5,00 (19 %, goods group HW), paid 20,00 cash, 10,00 change
//   08:20 receipt B: 1 x "0815" at 3,00 (7 %, goods group LM) and 1 x "10001" at 5,00, paid by
//                    card 8,00
//   10:30 receipt C: 3 x "0815" at 3,00, paid 9,00 cash
// Cash taken 19,00, card 8,00, turnover 27,00 (19 %: 15,00; 7 %: 12,00).
inline std::vector<double> KleinerTag(BuchungsUmgebung& u, const QDate& datum)
{
    const auto um = [&](int h, int m) { return QDateTime(datum, QTime(h, m, 0)); };
    const Zeile hammer = Hammer();
    const Zeile brot = Brot();
    return {
        Verkaufen(u, { um(8, 7), { Mal(hammer, 2) }, { { "Bar", 20 } }, "Bar", -10, { { "2", 1.60, 10 } } }),
        Verkaufen(u,
            { um(8, 20), { brot, hammer }, { { "Karte", 8, "EC" } }, {}, 0,
                { { "1", 0.20, 3 }, { "2", 0.80, 5 } } }),
        Verkaufen(u, { um(10, 30), { Mal(brot, 3) }, { { "Bar", 9 } }, {}, 0, { { "1", 0.59, 9 } } }),
    };
}

// A KORREKTUR deposit (vorgang 1) of betrag at wann.
inline double Einlage(BuchungsUmgebung& u, const QDateTime& wann, double betrag)
{
    u.uhr.setNow(wann);
    till::BuchungsEingaben e;
    e.vorgang = 1;
    e.ausBetrag = betrag;
    return u.engine().KassBuchen("KORREKTUR", {}, e);
}

// A whole day of every kind the closing and the export tell apart, every receipt through the
// engine (voucher administration on, vouchers in goods group GS), at hh:mm on datum, from
// receipt 41:
//   41 08:07 2 x "10001" at 5,00 (19 %), paid 20,00 cash, 10,00 change
//   42 08:20 "0815" at 3,00 (7 %) and "10001" at 5,00 (19 %), card 8,00 (two rates)
//   43 09:00 voucher 5000 sold for 25,00 (no VAT), paid cash
//   44 09:30 "GT" at 10,00 (19 %), paid with voucher 5000
//   45 10:30 3 x "0815" at 3,00 (7 %), paid 9,00 cash
//   46 11:00 storno of 45
//   47 11:30 payout 4,50 "Porto"
//   48 12:00 deposit 50,00
//   49 18:00 counted 80,00 against a book cash of 80,50: difference -0,50
// Turnover 19 %: 10,00 + 5,00 + 10,00 = 25,00; 7 %: 3,00 + 9,00 - 9,00 = 3,00. Cash: 20 - 10
// + 25 + 9 - 9 - 4,50 + 50 - 0,50 = 80,00; card 8,00; voucher redeemed 10,00.
inline std::vector<double> VollerTag(BuchungsUmgebung& u, const QDate& datum)
{
    const auto um = [&](int h, int m) { return QDateTime(datum, QTime(h, m, 0)); };
    const Zeile hammer = Hammer();
    const Zeile brot = Brot();
    u.hau->VAR_GUTVW = true;
    std::vector<double> n;
    n.push_back(
        Verkaufen(u, { um(8, 7), { Mal(hammer, 2) }, { { "Bar", 20 } }, "Bar", -10, { { "2", 1.60, 10 } } }));
    n.push_back(Verkaufen(u,
        { um(8, 20), { brot, hammer }, { { "Karte", 8, "EC" } }, {}, 0,
            { { "1", 0.20, 3 }, { "2", 0.80, 5 } } }));
    n.push_back(Verkaufen(u,
        { um(9, 0), { { .isbn = "GUT", .menge = 1, .vk = 25.00, .mwst = "0", .gutnr = 5000, .gru = "GS" } },
            { { "Bar", 25 } }, {}, 0, { { "0", 0, 25 } } }));
    n.push_back(Verkaufen(u,
        { um(9, 30), { { .isbn = "GT", .menge = 1, .vk = 10.00, .mwst = "2", .gru = "HW" } },
            { { "Gutschein", 10, {}, 5000 } }, {}, 0, { { "2", 1.60, 10 } } }));
    n.push_back(
        Verkaufen(u, { um(10, 30), { Mal(brot, 3) }, { { "Bar", 9 } }, {}, 0, { { "1", 0.59, 9 } } }));
    Verkauf storno { um(11, 0), { Mal(brot, -3) }, { { "Bar", -9 } }, {}, 0, { { "1", -0.59, -9 } } };
    storno.stornoVon = n.back();
    n.push_back(Verkaufen(u, storno));
    n.push_back(Barausgabe(u, um(11, 30), 4.50, "Porto"));
    n.push_back(Einlage(u, um(12, 0), 50));
    n.push_back(Differenz(u, um(18, 0), 80));
    return n;
}

} // namespace gebucht
