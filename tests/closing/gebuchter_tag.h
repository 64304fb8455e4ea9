// A day sold through the till's own posting engine, for the tests of the journal's readers
// (reports, archive selection and merge, closing, transfer, branch closing, export): the
// receipt tables are filled as the till screen leaves them at TOTAL and posted by
// KassBuchung::KassBuchen into whatever journal the data module has bound, at the time the
// test's clock is set to. The records are then exactly what the till writes (ZEIT in the
// short form "hh:mm", the amounts, kinds and tenders of the posting), not what a reader
// expects.
#pragma once

#include "buchung_fixture.h"
#include "till/kas_bestand.h"
#include "till/kas_register.h"

#include <QDateTime>
#include <vector>

namespace gebucht {

using buchtest::BuchungsUmgebung;
using buchtest::MwSt;
using buchtest::Zahl;
using buchtest::Zeile;

// A sale: its lines, its tenders and the change (zaZurueck in the kind, betZurueck negative
// as the payment dialog leaves it); the VAT slots as the receipt foot fills them. Posted at
// wann; the receipt number the posting took.
struct Verkauf {
    QDateTime wann;
    std::vector<Zeile> zeilen;
    std::vector<Zahl> zahlungen;
    QString zaZurueck = {};
    double betZurueck = 0;
    std::vector<MwSt> mwst = {};
};

inline double Verkaufen(BuchungsUmgebung& u, const Verkauf& v)
{
    u.uhr.setNow(v.wann);
    EXPECT_EQ(till::TempTableErzeugen(*u.dm, *u.hau, "Kasse", u.dm->TempTable), till::TempErgebnis::Erzeugt);
    u.Zeilen(v.zeilen);
    u.Zahlung(v.zahlungen, v.zaZurueck, v.betZurueck, 0, v.mwst);
    u.VerkaufBegonnen();
    const double n = u.engine().KassBuchen("Kassieren", {});
    EXPECT_GT(n, 0) << "the sale was not posted";
    return n;
}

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
    const Zeile hammer { .isbn = "10001", .menge = 1, .vk = 5.00, .mwst = "2", .gru = "HW" };
    const Zeile brot { .isbn = "0815", .menge = 1, .vk = 3.00, .mwst = "1", .gru = "LM" };
    const auto mal = [](Zeile z, double menge) {
        z.menge = menge;
        return z;
    };
    return {
        Verkaufen(u, { um(8, 7), { mal(hammer, 2) }, { { "Bar", 20 } }, "Bar", -10, { { "2", 1.60, 10 } } }),
        Verkaufen(u,
            { um(8, 20), { brot, hammer }, { { "Karte", 8, "EC" } }, {}, 0, { { "1", 0.20, 3 }, { "2", 0.80, 5 } } }),
        Verkaufen(u, { um(10, 30), { mal(brot, 3) }, { { "Bar", 9 } }, {}, 0, { { "1", 0.59, 9 } } }),
    };
}

} // namespace gebucht
