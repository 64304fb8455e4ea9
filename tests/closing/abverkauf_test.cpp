// The sell-off list of the current day through the report window: what counts (article lines
// of every kind, storno lines with their sign, article numbers in any letter case as one) and
// what does not (goods-group sales, vouchers, value reductions, drawer openings); the stock
// at the time of the list; the A4 list from Abverkaufsliste.rtm; a missing template and a sum
// that does not fit its field reported in a box, the list table closed in every case.

#include "ablage_fixture.h"

namespace {

using ablagetest::Ablage;

std::string T(const QStringList& l)
{
    return l.join('\n').toStdString();
}

void Bestand(Ablage& u, const char* arnr, double ist)
{
    xb::Table& art = u.dm->tabArtikel;
    art.setTag("ARNR");
    ASSERT_TRUE(art.seek(arnr));
    art.edit();
    art.setNumber("IST", ist);
    art.post();
}

// The current day: an article sold in two letter cases and partly cancelled, an article of the
// article table, and the lines that never show.
void Tag(Ablage& u)
{
    u.tagDatum = QDate(2024, 3, 5);
    u.TagZeile(1, "09:00:00", "abc1", "Schraube", 2, 0.5, 19);
    u.TagZeile(1, "09:00:00", "10001", "Hammer", 1, 5, 19);
    u.TagZeile(2, "09:10:00", "ABC1", "SCHRAUBE", 3, 0.5, 19, "HW", "Bon", 3);
    u.TagZeile(3, "09:20:00", "ABC1", "SCHRAUBE", -1, 0.5, 19, "HW", "Bon", 2); // the storno
    u.TagZeile(4, "09:30:00", "HW", "Haushalt", 1, 9.99, 19); // by goods group
    u.TagZeile(4, "09:30:00", "Gutschein", "Gutschein", 1, 20, 0, "GS");
    u.TagZeile(4, "09:30:00", "** Wertminderung **", "Rabatt 10%", 1, -1, 19, "*M*");
    u.TagZeile(4, "09:30:00", "** Wertsteigerung **", "Aufschlag", 1, 1, 19, "*S*");
    u.TagZeile(5, "09:40:00", "Schub1", "Wechselgeld", 0, 0, 0, "", "Schub1");
    u.TagZeile(6, "09:50:00", "10001", "Hammer", 2, 5, 19, "HW", "Rechnung");
}

TEST(Abverkauf, TheLinesThatCountSummedPerArticleBesideTheStock)
{
    Ablage u;
    Bestand(u, "10001", 17);
    Tag(u);
    EXPECT_TRUE(u.Starten("AktuellAbverkauf")) << T(u.Meldungen());
    ASSERT_TRUE(u.liste.has_value()) << T(u.Meldungen());
    EXPECT_EQ(u.liste->lines(rpt::BandKind::Detail),
        (QStringList {
            "abc1                 Schraube                                 HW           4,000         0,00",
            "10001                Hammer                                   HW           3,000        "
            "17,00" }));
    const QStringList kopf = u.liste->lines(rpt::BandKind::Header);
    EXPECT_EQ(kopf.mid(0, 4),
        (QStringList { "Abverkaufsliste Kasse 1", "Bericht-Nr.: 1", "Bericht-Start: 05.03.2024 um: 09:00:00",
            "Bericht-Ende : 05.03.2024 um: 09:50:00" }));
    EXPECT_EQ(u.liste->lines(rpt::BandKind::Footer).last(), "Seite 1 von 1");
    EXPECT_TRUE(u.Meldungen().isEmpty()) << T(u.Meldungen());
    EXPECT_FALSE(u.dm->Temp2Table.active());
    EXPECT_TRUE(u.drucker.bytes().isEmpty()); // never line by line
    EXPECT_TRUE(u.AktuellGebunden());

    if (const QString kopie = qEnvironmentVariable("VD_BILDER_ORDNER"); !kopie.isEmpty()) {
        QDir().mkpath(kopie);
        QFile::remove(kopie + "/abverkaufsliste.pdf");
        QFile::copy(u.dir.path() + "/abverkauf.pdf", kopie + "/abverkaufsliste.pdf");
    }
}

TEST(Abverkauf, WhichLinesBelongInTheList)
{
    struct Fall {
        const char* isbn;
        const char* gru;
        const char* art;
        bool drin;
    };
    for (const Fall& f : { Fall { "10001", "HW", "Bon", true }, Fall { "10001", "HW", "Rechbez", true },
             Fall { "hw", "HW", "Bon", false }, Fall { "Gutschein", "GS", "Bon", false },
             Fall { "** Wertminderung **", "*M*", "Bon", false },
             Fall { "** Wertsteigerung **", "*S*", "Bon", false }, Fall { "Schub1", "", "Schub1", false },
             Fall { "Schub2", "", "Schub2", false } })
        EXPECT_EQ(closing::GehoertInAbverkauf(f.isbn, f.gru, f.art), f.drin) << f.isbn << " " << f.art;
}

TEST(Abverkauf, AMissingTemplateIsNamedInABox)
{
    Ablage u;
    Tag(u);
    QFile::remove(u.lokal + "Abverkaufsliste.rtm");
    EXPECT_FALSE(u.Starten("AktuellAbverkauf", 1));
    ASSERT_FALSE(u.Meldungen().isEmpty());
    EXPECT_TRUE(u.Meldungen().last().startsWith(
        "Bericht: Der Bericht konnte nicht angezeigt werden:\n" + u.lokal + "Abverkaufsliste.rtm"))
        << T(u.Meldungen());
    EXPECT_FALSE(u.dm->Temp2Table.active());
    EXPECT_TRUE(u.AktuellGebunden());
}

TEST(Abverkauf, ASumThatDoesNotFitItsFieldIsReportedNotCut)
{
    Ablage u;
    u.tagDatum = QDate(2024, 3, 5);
    u.TagZeile(1, "09:00:00", "10001", "Hammer", 60000, 1, 19);
    u.TagZeile(2, "09:10:00", "10001", "Hammer", 60000, 1, 19);
    EXPECT_FALSE(u.Starten("AktuellAbverkauf", 1));
    ASSERT_FALSE(u.Meldungen().isEmpty());
    EXPECT_TRUE(u.Meldungen().last().contains("Die Menge 120000,000 des Artikels 10001 passt nicht"))
        << T(u.Meldungen());
    EXPECT_FALSE(u.liste.has_value());
    EXPECT_FALSE(u.dm->Temp2Table.active());
}

} // namespace
