// The cash balance rule and the balance window.

#include "closing/buero/kb_kassbestand.h"
#include "tag_fixture.h"
#include "till/regeln/kas_bestand.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QTest>

namespace {

using abtest::Tag;

// Moves tabBestand to its first record and reads the named field as a number, so the tests check
// the stored balance record as well as the returned struct.
double Feld(Tag& t, const char* name)
{
    t.dm->tabBestand.first();
    return t.dm->tabBestand.asNumber(name);
}

TEST(Kassenbestand, OhneGeldsaetzeGleichAnfangsbestand)
{
    Tag t;
    t.anfang(100, 20, 30);
    const till::KassenBestand k = till::KassenbestandErmittlung(*t.dm);
    // The struct holds cents and the table holds units: a start of 100 becomes 10000 here but
    // stays 100 in SBBAR.
    EXPECT_EQ(k.sbBar, 10000);
    EXPECT_EQ(k.sbScheck, 2000);
    EXPECT_EQ(k.sbKredit, 3000);
    EXPECT_DOUBLE_EQ(Feld(t, "SBBAR"), 100);
    EXPECT_DOUBLE_EQ(Feld(t, "SBSCHECK"), 20);
    EXPECT_DOUBLE_EQ(Feld(t, "SBKREDIT"), 30);
}

TEST(Kassenbestand, BarEinnahmeRueckgeldUndAusgabe)
{
    Tag t;
    t.anfang(100);
    t.geld(1, "Bon", "Bar", 50);
    t.geld(1, "Bon", "Bar", -5);
    t.geld(2, "Barausgabe", "Bar", -20, "Porto");
    const till::KassenBestand k = till::KassenbestandErmittlung(*t.dm);
    // 100 + 50 - 5 - 20 = 125, so the result is 12500 cents.
    EXPECT_EQ(k.sbBar, 12500);
    EXPECT_DOUBLE_EQ(Feld(t, "SBBAR"), 125);
}

TEST(Kassenbestand, JedeArtInIhrenBestandGutscheinInKeinen)
{
    Tag t;
    t.anfang(10, 1, 2);
    t.geld(1, "Bon", "Scheck", 7.5);
    t.geld(2, "Bon", "Karte", 12.25);
    t.geld(3, "Bon", "Gutschein", 99);
    t.geld(4, "Bon", "Rabatt", 3);
    t.geld(5, "Bon", "bar", 1000); // kinds compare exactly
    const till::KassenBestand k = till::KassenbestandErmittlung(*t.dm);
    // Only the exact kind "Bar" counts as cash, so the start of 10 stays 1000 cents, and
    // Gutschein, Rabatt and "bar" add nothing anywhere.
    EXPECT_EQ(k.sbBar, 1000);
    // 1 + 7.5 = 8.5 gives 850, and 2 + 12.25 = 14.25 gives 1425 below.
    EXPECT_EQ(k.sbScheck, 850);
    EXPECT_EQ(k.sbKredit, 1425);
}

TEST(Kassenbestand, LeereBestandstabelleBekommtEinenSatz)
{
    Tag t;
    ASSERT_TRUE(t.dm->tabBestand.isEmpty());
    const till::KassenBestand k = till::KassenbestandErmittlung(*t.dm);
    // The run adds a record to an empty balance table, and that record holds zeros.
    EXPECT_FALSE(t.dm->tabBestand.isEmpty());
    EXPECT_EQ(k.sbBar, 0);
    EXPECT_DOUBLE_EQ(Feld(t, "SBBAR"), 0);
}

TEST(Kassenbestand, VieleCentBetraegeOhneRundungsfehler)
{
    Tag t;
    t.anfang(0);
    for (int i = 0; i < 1000; ++i)
        t.geld(i + 1, "Bon", "Bar", 0.1);
    const till::KassenBestand k = till::KassenbestandErmittlung(*t.dm);
    EXPECT_EQ(k.sbBar, 10000);
    // A thousand additions of 0.1 must give exactly 10000 cents and exactly 100.0, so this uses an
    // exact comparison rather than a tolerance.
    EXPECT_EQ(Feld(t, "SBBAR"), 100.0);
}

TEST(Kassenbestand, FortschrittUeberAlleGeldsaetze)
{
    Tag t;
    t.anfang(0);
    for (int i = 0; i < 3; ++i)
        t.geld(i + 1, "Bon", "Bar", 1);
    QList<QPair<int, int>> schritte;
    till::KassenbestandErmittlung(*t.dm, [&](int p, int m) { schritte << qMakePair(p, m); });
    // Three money records are expected to report four steps, the first (0, 2) and the last (3, 2).
    ASSERT_EQ(schritte.size(), 4);
    EXPECT_EQ(schritte.first(), qMakePair(0, 2));
    EXPECT_EQ(schritte.last(), qMakePair(3, 2));
}

TEST(KassBestandFenster, ZeigtAnfangsUndAktuellenBestand)
{
    Tag t;
    t.anfang(100, 0, 5);
    t.geld(1, "Bon", "Bar", 25.5);
    closing::TKassBestand w;
    ASSERT_TRUE(w.KassenbestandErmittlung(false));
    // Index 0 is cash and index 2 is credit; the text uses a decimal comma, so 100 + 25.5 shows as
    // "125,50".
    EXPECT_EQ(w.edAnfang[0]->text(), "100,00");
    EXPECT_EQ(w.edAktuell[0]->text(), "125,50");
    EXPECT_EQ(w.edAktuell[2]->text(), "5,00");
    EXPECT_TRUE(w.PBar->isHidden());
}

TEST(KassBestandFenster, OhneTagestabellenEineMeldung)
{
    Tag t;
    t.dm->tabGeld.close();
    t.boxen.expectWarning();
    closing::TKassBestand w;
    // With tabGeld closed, the run fails and shows exactly one warning.
    EXPECT_FALSE(w.KassenbestandErmittlung(false));
    ASSERT_EQ(t.meldungen().size(), 1);
    EXPECT_EQ(t.meldungen()[0], "Kassenbestand: Die Tagesdatenbanken sind nicht geöffnet.");
}

TEST(KassBestandFenster, JedeTasteSchliesst)
{
    Tag t;
    closing::TKassBestand w;
    w.show();
    // Any key, here A, closes the window as Accepted.
    QTest::keyClick(&w, Qt::Key_A);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Accepted);
}

} // namespace
