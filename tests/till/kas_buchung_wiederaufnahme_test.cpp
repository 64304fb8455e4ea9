// A posting interrupted at every point the engine reports — before each step and after each
// write within a step — and then finished by the next start: every record exists exactly
// once with the values of an uninterrupted posting, the counter moved once, the marker is
// cleared, and every TSE transaction was finished once with the same sums.
//
// The interruption is the test hook throwing; the start after it is a new data module over
// the files as they were left, a TSE client that holds nothing and a new engine.
#include "support/buchung_fixture.h"

#include <QFile>
#include <functional>

using namespace buchtest;

namespace {

struct Szenario {
    const char* name;
    bool netz = true;
    QString code = {};
    QString grund = {};
    BuchungsEingaben e = {};
    std::function<void(BuchungsUmgebung&)> vorbereiten = {};
    bool verkauf = false; // the sale's transaction is started before the posting
};

void PrintTo(const Szenario& s, std::ostream* o)
{
    *o << s.name;
}

// What an interruption must not change.
QStringList Zustand(BuchungsUmgebung& u)
{
    QStringList z;
    z << "POS_" << BuchungsUmgebung::Alles(u.dm->tabTag);
    z << "GELDEA_" << BuchungsUmgebung::Alles(u.dm->tabGeld);
    z << "EBELEGE" << BuchungsUmgebung::Alles(u.dm->tabBelege);
    z << "GSINFO" << BuchungsUmgebung::Alles(u.dm->GSTable);
    z << QStringLiteral("KVARDAT %1 %2").arg(u.Kv("BELEGNR")).arg(u.Kv("INPROGRESS"));
    for (const TseAbschluss& a : u.tse.abschluesse) {
        QString t = QStringLiteral("TSE %1 %2 %3").arg(a.typ, N(a.nr), a.meta);
        for (const auto& [satz, b] : a.mwst)
            t += QStringLiteral(" %1=%2").arg(satz).arg(B(b));
        for (const auto& [art, b] : a.zahl)
            t += QStringLiteral(" %1=%2").arg(art, B(b));
        z << t;
    }
    return z;
}

void Vorbereiten(const Szenario& s, BuchungsUmgebung& u)
{
    if (s.vorbereiten)
        s.vorbereiten(u);
}

// The sale: three lines (one with a line discount, one a voucher sold), paid with a voucher,
// a card, a cheque and cash, with change.
void Verkauf(BuchungsUmgebung& u)
{
    u.hau->VAR_GUTVW = true;
    u.Gutschein(4711, 50, 3);
    u.Zeilen({ { "OB", 2, 10.00, "1" }, { "GT", 1, 20.00, "2", 10, "Saft" },
        { "GUT", 1, 15.00, "0", 0, {}, 5000, "GS" } });
    // 20.00 + 18.00 + 15.00 = 53.00
    u.Zahlung({ { "Gutschein", 5, {}, 4711 }, { "Karte", 10, "EC" }, { "Scheck", 8, "SPK" }, { "Bar", 40 } },
        "Bar", -10, 0, { { "1", 1.31, 20 }, { "2", 2.87, 18 }, { "0", 0, 15 } });
}

const Szenario kSzenarien[] = {
    { .name = "Verkauf", .code = "Kassieren", .vorbereiten = Verkauf, .verkauf = true },
    { .name = "VerkaufOhneNetz",
        .netz = false,
        .code = "Kassieren",
        .vorbereiten = Verkauf,
        .verkauf = true },
    { .name = "GutscheinVerkauftUndEingeloest",
        .code = "Kassieren",
        .vorbereiten =
            [](BuchungsUmgebung& u) {
                u.hau->VAR_GUTVW = true;
                u.Zeilen({ { "GUT", 1, 25.00, "0", 0, {}, 5001, "GS" } });
                u.Zahlung({ { "Gutschein", 25, {}, 5001 } }, {}, 0, 0, { { "0", 0, 25 } });
            },
        .verkauf = true },
    { .name = "RueckgeldAufDenselbenGutschein",
        .code = "Kassieren",
        .vorbereiten =
            [](BuchungsUmgebung& u) {
                u.hau->VAR_GUTVW = true;
                u.Gutschein(4711, 50, 3);
                u.Zeilen({ { "GT", 1, 30.00, "2" } });
                u.Zahlung({ { "Gutschein", 50, {}, 4711 } }, "Gutschein", -20, 4711, { { "2", 4.79, 30 } });
            },
        .verkauf = true },
    { .name = "Storno",
        .code = "BONSTORNO",
        .vorbereiten =
            [](BuchungsUmgebung& u) {
                u.Zeilen({ { "GT", -1, 20.00, "2" } }, false);
                u.Zahlung({ { "Karte", -15, "EC" }, { "Bar", -5 } }, {}, 0, 0, { { "2", -3.19, -20 } });
            },
        .verkauf = true },
    { // The storno of receipt 44, whose 3,00 lie partly in a slot naming another till's 44
      // and partly in the sum of slot 3: two slots change.
        .name = "StornoEinerGutscheinEinloesungUeberZweiSlots",
        .code = "BONSTORNO",
        .e = { .stornoVon = 44 },
        .vorbereiten =
            [](BuchungsUmgebung& u) {
                u.hau->VAR_GUTVW = true;
                u.Gutschein(4711, 50, 3);
                for (double betrag : { 2, 1, 1, 3 })
                    u.GutscheinEinloesen(4711, betrag);
                u.GutscheinSlots({ { 0.5, 44 }, { 1, 42 }, { 6, 45 } });
                u.GutscheinStornoVorbereiten(4711, 3);
            } },
    { .name = "Barausgabe", .code = "BARAUSGABE", .e = { 12.5, "Porto", 0, 0 } },
    { .name = "Korrektur", .code = "KORREKTUR", .e = { 30, {}, 1, 0 } },
    { .name = "Abschluss",
        .code = "ABSCHLUSS",
        .e = { 0, {}, 0, 96.5 },
        .vorbereiten =
            [](BuchungsUmgebung& u) {
                vdtest::SetzeFelder(u.dm->tabBestand, { { "SBBAR", 100 } });
            } },
    { .name = "Schublade", .code = "Schub1", .grund = "Wechselgeld" },
    { .name = "BelegeMitUmbuchungen",
        .code = "BELEGE",
        .vorbereiten =
            [](BuchungsUmgebung& u) {
                u.Beleg("Einlage", "Karte", 10, 30, "EC");
                u.Beleg("Entnahme", "Scheck", 5, 31, "SPK");
                u.Beleg("", "Karte", 99, 29, "EC");
                u.Beleg("Umbuchen in Karte", "Scheck", 30, 32, "SPK");
                u.Beleg("Einlage", "Karte", 7, 33, "EC");
                // Two slips alike: either may be taken for the other.
                u.Beleg("Entnahme", "Scheck", 4, 34, "SPK");
                u.Beleg("Entnahme", "Scheck", 4, 34, "SPK");
            } },
};

// Every point the hook reports, of an uninterrupted posting; and its end state.
struct Referenz {
    QStringList punkte;
    QStringList zustand;
    double nr = 0;
};

// An installation prepared for the scenario, reset to that state before each run.
struct Lauffeld {
    explicit Lauffeld(const Szenario& s)
        : sz(s)
        , u(s.netz)
    {
        Vorbereiten(s, u);
        vorher = u.Sichern();
    }

    Referenz Durchlauf()
    {
        Referenz r;
        u.Zuruecksetzen(vorher);
        if (sz.verkauf)
            u.VerkaufBegonnen();
        KassBuchung::SetzTestHaken(
            [&](int k, const QString& name) { r.punkte << QStringLiteral("%1 %2").arg(k).arg(name); });
        r.nr = u.engine().KassBuchen(sz.code, sz.grund, sz.e);
        KassBuchung::SetzTestHaken({});
        r.zustand = Zustand(u);
        EXPECT_EQ(u.tse.abgelehnt, 0);
        return r;
    }

    // Interrupts at the hook's call number abbruch (and, when given, the finishing run again
    // at its call number nochmal), then starts again and finishes.
    void Unterbrochen(const Referenz& r, int abbruch, int nochmal = -1)
    {
        SCOPED_TRACE(QStringLiteral("unterbrochen bei %1%2")
                         .arg(r.punkte.value(abbruch),
                             nochmal >= 0 ? QStringLiteral(", dann bei Aufruf %1").arg(nochmal) : QString())
                         .toStdString());
        u.Zuruecksetzen(vorher);
        if (sz.verkauf)
            u.VerkaufBegonnen();
        int aufruf = 0;
        KassBuchung::SetzTestHaken([&](int k, const QString&) {
            if (aufruf++ == abbruch)
                throw Absturz { k };
        });
        EXPECT_THROW(u.engine().KassBuchen(sz.code, sz.grund, sz.e), Absturz);
        if (nochmal >= 0) {
            u.Neustart();
            aufruf = 0;
            abbruch = nochmal;
            try {
                u.engine().OffeneBuchungAbschliessen();
            } catch (const Absturz&) {
                // interrupted again (unless the finishing run had fewer points)
            }
        }
        KassBuchung::SetzTestHaken({});
        u.Neustart();
        // The last call comes after the progress record is removed: nothing is left to finish.
        if (nochmal < 0) {
            EXPECT_EQ(u.engine().HatOffeneBuchung(), abbruch < r.punkte.size() - 1);
        }
        if (u.engine().HatOffeneBuchung()) {
            EXPECT_EQ(u.engine().OffeneBuchungAbschliessen(), r.nr);
        }
        EXPECT_FALSE(u.engine().HatOffeneBuchung());
        EXPECT_EQ(T(Zustand(u)), T(r.zustand));
        EXPECT_EQ(u.tse.abgelehnt, 0); // no finish was sent a second time
        for (const auto& [nr, starts] : u.tse.starts)
            EXPECT_EQ(starts, 1) << "transaction " << nr;
        EXPECT_TRUE(u.unerwartet.isEmpty());
    }

    const Szenario& sz;
    BuchungsUmgebung u;
    BuchungsUmgebung::Abbild vorher;
};

class Wiederaufnahme : public ::testing::TestWithParam<Szenario> { };

TEST_P(Wiederaufnahme, EveryPointOfThePostingIsFinishedOnce)
{
    Lauffeld l(GetParam());
    const Referenz r = l.Durchlauf();
    ASSERT_GT(r.nr, 0);
    ASSERT_TRUE(r.punkte.last().endsWith("fertig"));
    for (int i = 0; i < r.punkte.size(); ++i)
        l.Unterbrochen(r, i);
}

INSTANTIATE_TEST_SUITE_P(Szenarien, Wiederaufnahme, ::testing::ValuesIn(kSzenarien),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WiederaufnahmeEinzeln, TheFinishingRunInterruptedAgainIsFinishedByTheNextStart)
{
    Lauffeld l(kSzenarien[0]);
    const Referenz r = l.Durchlauf();
    for (int i = 0; i + 1 < r.punkte.size(); i += 3)
        for (int j : { 0, 2, 5 })
            l.Unterbrochen(r, i, j);
}

TEST(WiederaufnahmeEinzeln, TheSaleOfTheFirstRunIsWhatTheRecordsSay)
{
    // The reference itself, worked out by hand: 53.00 covered by 5 + 10 + 8 + 40 less 10 change.
    BuchungsUmgebung u;
    Verkauf(u);
    u.VerkaufBegonnen();
    EXPECT_EQ(u.engine().KassBuchen("Kassieren", {}), 41);
    EXPECT_EQ(u.Geld(),
        (QStringList { "41|Einnahme|Gutschein|5|4711||", "41|Einnahme|Karte|10|||EC",
            "41|Einnahme|Scheck|8|||SPK", "41|Einnahme|Bar|40|||", "41|Rueckgeld|Bar|-10|||" }));
    EXPECT_EQ(u.Pos(),
        (QStringList { "41|Bon|OB|OB|2|10|1|7|0|0|0", "41|Bon|GT|Saft|1|20|2|19|10|0|0",
            "41|Bon|GUT|GUT|1|15|0|0|0|0|5000", "41|Bon|Gutschein|Gutschein|1|-5||0|0|0|4711" }));
    EXPECT_EQ(u.Belege(), (QStringList { "41||Karte|10|EC|F", "41||Scheck|8|SPK|F" }));
    EXPECT_EQ(u.Gs(), (QStringList { "4711|50|3|5|41|0|0|0|0", "5000|15|41|0|0|0|0|0|0" }));
    ASSERT_EQ(u.tse.abschluesse.size(), 1u);
    EXPECT_EQ(u.tse.abschluesse[0].mwst, (std::map<double, double> { { 0, 15 }, { 7, 20 }, { 19, 18 } }));
    EXPECT_EQ(u.tse.abschluesse[0].zahl, (std::map<QString, double> { { "CASH", 30 }, { "NON_CASH", 23 } }));
}

TEST(WiederaufnahmeEinzeln, AnUnreadableProgressRecordIsKeptAndReported)
{
    BuchungsUmgebung u;
    {
        QFile f(LaufDateiPfad(u.lokal));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\"format\":\"Vendaro-Buchungslauf\",\"version\":1,\"schri");
    }
    ASSERT_TRUE(u.engine().HatOffeneBuchung());
    u.boxen.expectWarning();
    EXPECT_EQ(u.engine().OffeneBuchungAbschliessen(), 0);
    EXPECT_TRUE(u.LaufDa());
    ASSERT_EQ(u.boxen.shown().size(), 1);
    EXPECT_TRUE(u.boxen.shown()[0].text.contains("Hotline")) << u.boxen.shown()[0].text.toStdString();
    // Nothing else is posted until it is dealt with.
    u.boxen.expectWarning();
    EXPECT_EQ(u.engine().KassBuchen("Schub1", "x"), 0);
    EXPECT_TRUE(u.Pos().isEmpty());
}

TEST(WiederaufnahmeEinzeln, TheRecordIsWrittenBeforeTheFirstWriteAndNamesTheStep)
{
    BuchungsUmgebung u;
    Verkauf(u);
    u.VerkaufBegonnen();
    Lauf gelesen;
    QString fehler;
    KassBuchung::SetzTestHaken([&](int k, const QString& name) {
        if (k == 0 && name == "Nummer") {
            ASSERT_EQ(LiesLauf(LaufDateiPfad(u.lokal), gelesen, &fehler), LaufStand::Gelesen)
                << fehler.toStdString();
            EXPECT_EQ(u.Kv("BELEGNR"), 41); // the record comes first
            EXPECT_TRUE(u.Pos().isEmpty());
        }
    });
    u.engine().KassBuchen("Kassieren", {});
    KassBuchung::SetzTestHaken({});
    EXPECT_EQ(gelesen.schritt, 0);
    EXPECT_EQ(gelesen.name, "Nummer");
    const BuchDaten& d = gelesen.daten;
    EXPECT_EQ(d.code, "Kassieren");
    EXPECT_EQ(d.beleg, 41);
    EXPECT_EQ(d.datum, QDate(2024, 3, 5));
    EXPECT_EQ(d.zeit, "10:15");
    ASSERT_EQ(d.kasse.size(), 3u);
    EXPECT_EQ(d.kasse[1].BEZ, "Saft");
    EXPECT_EQ(d.kasse[1].RABATT, 10);
    EXPECT_EQ(d.zahlung.slot[3].ZAHLART, "Bar");
    EXPECT_EQ(d.zahlung.BETZURUECK, -10);
    EXPECT_TRUE(d.zustand.gutvw);
    EXPECT_EQ(d.zustand.bednummer, "2");
    EXPECT_FALSE(u.LaufDa());
}

TEST(WiederaufnahmeEinzeln, TheVoucherStepKeepsTheBeforeImageOfItsRecord)
{
    BuchungsUmgebung u;
    Verkauf(u);
    u.VerkaufBegonnen();
    Lauf gelesen;
    KassBuchung::SetzTestHaken([&](int, const QString& name) {
        if (name == "Zahlung 1: GSINFO")
            LiesLauf(LaufDateiPfad(u.lokal), gelesen, nullptr);
    });
    u.engine().KassBuchen("Kassieren", {});
    KassBuchung::SetzTestHaken({});
    EXPECT_EQ(gelesen.name, "Zahlung 1");
    ASSERT_TRUE(gelesen.gsinfo.gesetzt);
    EXPECT_EQ(gelesen.gsinfo.gsnr, 4711);
    EXPECT_TRUE(gelesen.gsinfo.vorhanden);
    EXPECT_EQ(gelesen.gsinfo.felder.value("EINWERT1").toDouble(), 0); // as it was before the step
    EXPECT_EQ(gelesen.gsinfo.felder.value("WERT").toDouble(), 50);
}

} // namespace

namespace {

// Another till redeems 2.00 of voucher 4711 on its own receipt 7, as its posting does: the
// first free slot, under the record's lock, on another table object of the same file.
void AndereKasseLoestEin(const QString& pfad)
{
    xb::Table g;
    g.setDatabaseName(QFileInfo(pfad).path());
    g.setTableName(QFileInfo(pfad).fileName());
    g.setTagDefs({ xb::TagDef { "GSNR", "STR(GSNR,10)", {}, false } });
    g.setIndexName("GSNR");
    g.open();
    ASSERT_TRUE(g.seek(QString::number(4711).rightJustified(10, ' ')));
    buchtest::AndereKasseLoestEin(g);
    g.close();
}

// The redemptions of voucher 4711 as "amount/receipt", in slot order.
QStringList Einloesungen(BuchungsUmgebung& u)
{
    QStringList out;
    xb::Table& g = u.dm->GSTable;
    g.refresh();
    EXPECT_TRUE(g.seek(QString::number(4711).rightJustified(10, ' ')));
    for (int i = 1; i <= 3; ++i) {
        const double w = g.asNumber(QStringLiteral("EINWERT%1").arg(i));
        if (w != 0)
            out << QStringLiteral("%1/%2").arg(w).arg(g.asNumber(QStringLiteral("EINBELNR%1").arg(i)));
    }
    return out;
}

} // namespace

// A posting interrupted around its voucher redemption, another till redeeming on the same
// voucher before this till opens again: the finish adds this receipt's redemption once and
// keeps the other's.
TEST(WiederaufnahmeEinzeln, TheFinishKeepsAnotherTillsLaterChangeOfTheVoucher)
{
    Lauffeld l(kSzenarien[0]);
    const Referenz r = l.Durchlauf();
    int geprueft = 0;
    for (int i = 0; i < r.punkte.size(); ++i) {
        if (!r.punkte[i].contains(QLatin1String("Zahlung 1")))
            continue;
        ++geprueft;
        SCOPED_TRACE(r.punkte[i].toStdString());
        BuchungsUmgebung& u = l.u;
        u.Zuruecksetzen(l.vorher);
        u.VerkaufBegonnen();
        int aufruf = 0;
        KassBuchung::SetzTestHaken([&](int k, const QString&) {
            if (aufruf++ == i)
                throw Absturz { k };
        });
        EXPECT_THROW(u.engine().KassBuchen("Kassieren", {}), Absturz);
        KassBuchung::SetzTestHaken({});
        const QString pfad = u.dm->GSTable.filePath();
        u.Neustart();
        AndereKasseLoestEin(pfad);
        ASSERT_TRUE(u.engine().HatOffeneBuchung());
        EXPECT_EQ(u.engine().OffeneBuchungAbschliessen(), 41);
        QStringList e = Einloesungen(u);
        e.sort();
        EXPECT_EQ(e, (QStringList { "2/7", "5/41" }));
        EXPECT_TRUE(u.unerwartet.isEmpty());
    }
    EXPECT_GE(geprueft, 5); // before the step, its journal records, the voucher, its mark
}
