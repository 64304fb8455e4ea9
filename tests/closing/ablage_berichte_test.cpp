// The goods-group, time and journal reports over archived days chosen in the real archive
// selection (ablage_fixture.h: three archived days with their closings): the limits typed there
// reach the reports, the merged period is what they print, and the current day is bound again.

#include "ablage_fixture.h"

#include "closing/berichte/kb_tagesberichte.h"

namespace {

using ablagetest::Ablage;
using berichttest::Bericht;

struct AblageBerichte : Ablage {
    AblageBerichte() { closing::VerdrahteTagesberichte(); }
    ~AblageBerichte()
    {
        for (const char* v : { "Aktuell", "Ablage" })
            for (const char* n : { "WGUms", "Zeit", "Schub", "Prot" })
                closing::SetzBerichtRoutine(QString(v) + n, {});
        closing::SetzBerichtRoutine("FinanzNL", {});
    }
};

std::string T(const QByteArray& b)
{
    return QString::fromLatin1(b).toStdString();
}

const QString kStrich(40, '-');
const QByteArray kEnde = QByteArray("\x0c") + "\r\n\r\n\r\n\r\n";

// 04.03. to 06.03., 09:00 to 09:30: the period holds receipts 1 and 2 of the first day (from
// 09:00 on), all of the second and receipt 6 of the last (up to 09:30:59); the time report
// then leaves out every line outside 09:00:00 to 09:30:59 on each day: 2 (17:00) and 5
// (18:00). Hammer 2 x 5,00 (1), 1 x 5,00 (3), 4 x 5,00 (6).
TEST(BerichteAusDerAblage, TheTimeReportOverThreeArchivedDaysWithTheSelectionsTimes)
{
    AblageBerichte u;
    u.DreiTage();
    u.DreiAbschluesse();
    EXPECT_TRUE(u.Archiv("AblageZeit", [](closing::TAblageAuswahl& a) {
        Ablage::Felder(a, "04.03.2024", "06.03.2024", "09:00", "09:30");
        a.btStartClick();
        return a.result();
    })) << T(u.drucker.bytes());
    const QByteArray b = u.drucker.bytes();
    EXPECT_TRUE(
        b.contains(Bericht::Bytes({ "09:00:00 - 09:14:59", kStrich, "Kunden       :                   2",
                       "Stück        :                6,00", "Umsatz       :               30,00",
                       "Umsatz/Kunden:               15,00", "Umsatz/Stück :                5,00", "", "",
                       "09:30:00 - 09:44:59", kStrich, "Kunden       :                   1",
                       "Stück        :                1,00", "Umsatz       :                5,00",
                       "Umsatz/Kunden:                5,00", "Umsatz/Stück :                5,00", "", "",
                       "Summe aller Zeitbereiche", kStrich, "Kunden       :                   3",
                       "Stück        :                7,00", "Umsatz       :               35,00",
                       "Umsatz/Kunden:               11,67", "Umsatz/Stück :                5,00", "" })
            + kEnde))
        << T(b);
    EXPECT_TRUE(u.AktuellGebunden());
}

// The goods-group range typed in the selection limits the goods-group report of the archive,
// and a current-day report afterwards is not limited by it.
TEST(BerichteAusDerAblage, TheGoodsGroupRangeOfTheSelectionLimitsOnlyThatReport)
{
    AblageBerichte u;
    u.DreiTage();
    u.DreiAbschluesse();
    EXPECT_TRUE(u.Archiv("AblageWGUms", [](closing::TAblageAuswahl& a) {
        Ablage::Felder(a, "04.03.2024", "06.03.2024");
        a.edGruVon->setText("GS");
        a.edGruBis->setText("GS");
        a.btStartClick();
        return a.result();
    }));
    const QByteArray ablage = u.drucker.bytes();
    EXPECT_TRUE(ablage.contains("GS ")) << T(ablage);
    EXPECT_TRUE(ablage.contains(
        Bericht::Bytes({ "Summe aller Warengruppen", kStrich, "Kunden       :                   1",
            "Stück        :                1,00", "Umsatz       :               25,00" })))
        << T(ablage);
    EXPECT_TRUE(u.AktuellGebunden());

    // The current day holds none of the archived lines; its report has no goods group and is
    // not limited (a line of another group is there).
    ASSERT_TRUE(core::OeffneTabellen({ &u.dm->tabTag, &u.dm->tabGeld, &u.dm->tabBestand }, true));
    u.Zeile({ .beleg = 40, .art = "Bon", .menge = 1, .vk = 3, .mwst = 19, .zeit = "12:00:00" });
    u.drucker.clear();
    EXPECT_TRUE(u.Starten("AktuellWGUms"));
    EXPECT_TRUE(u.drucker.bytes().contains("HW ")) << T(u.drucker.bytes());
    EXPECT_FALSE(u.drucker.bytes().contains("GS ")) << T(u.drucker.bytes());
}

// The journal of a single archived day chosen by its closing ("Bericht nachdrucken" and a
// double click is the other way): its receipts, not the current day's.
TEST(BerichteAusDerAblage, TheJournalOfTheArchivedPeriod)
{
    AblageBerichte u;
    u.DreiTage();
    u.DreiAbschluesse();
    EXPECT_TRUE(u.Archiv("AblageProt", [](closing::TAblageAuswahl& a) {
        Ablage::Felder(a, "05.03.2024", "05.03.2024");
        a.btStartClick();
        return a.result();
    }));
    const QByteArray b = u.drucker.bytes();
    for (const char* z : { "1 Bon 3", "1 Bon 4", "1 Bon 5", "A U S G A B E", "Porto" })
        EXPECT_TRUE(b.contains(z)) << z << "\n" << T(b);
    for (const char* z : { "1 Bon 1\r", "1 Bon 2\r", "1 Bon 6\r" })
        EXPECT_FALSE(b.contains(z)) << z << "\n" << T(b);
    EXPECT_TRUE(u.AktuellGebunden());
}

} // namespace
