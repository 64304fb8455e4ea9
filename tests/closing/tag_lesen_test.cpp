// The day model's reading of POS_ and GELDEA_: every record keeps its own texts, also where the
// reading hands a value it read before out again (values repeated by the next record, by one a
// few records back, and far apart), and for values that differ only in their blanks or case.

#include "finanzbericht_fixture.h"

#include "closing/abschluss/abschluss_tag.h"
#include "till/regeln/kas_preis.h"

namespace {

using berichttest::Bericht;

// The texts a plain walk over the table gives, field by field.
QList<QStringList> Texte(xb::Table& t, const QStringList& felder)
{
    QList<QStringList> out;
    t.setTag(QString());
    for (t.first(); !t.isEmpty() && !t.eof(); t.next()) {
        QStringList satz;
        for (const QString& f : felder)
            satz << t.asString(f).trimmed();
        out << satz;
    }
    return out;
}

TEST(TagLesen, EveryRecordKeepsItsOwnTexts)
{
    Bericht u;
    // More distinct values than a few, in an order where a value comes back after one record,
    // after several and after many; a blank value; values that differ in blanks or case only.
    const QStringList bez = { "Apfel", "Birne", "Apfel", "Kirsche", "Pflaume", "  Apfel", "apfel", "",
        "Birne", "Quitte", "Traube", "Mango", "Feige", "Apfel", "Kiwi", "Birne ", "Dattel", "Apfel" };
    for (int i = 0; i < bez.size(); ++i) {
        const QString zeit = QStringLiteral("09:%1").arg(i / 3, 2, 10, QLatin1Char('0'));
        u.Zeile({ .beleg = double(1 + i / 3),
            .art = i % 5 == 4 ? "Rechbez" : "Bon",
            .menge = 1,
            .vk = 1.5 + i,
            .mwst = i % 2 ? 7.0 : 19.0,
            .zeit = zeit,
            .gru = i % 4 ? "HW" : "OB",
            .kdnr = i % 6 == 0 ? QString::number(100 + i) : QString(),
            .isbn = QString::number(4711 + i % 7),
            .bez = bez[i],
            .persnr = QString::number(i % 3),
            .mwstKz = i % 2 ? "1" : "2" });
        u.Geld(1 + i / 3, i % 3 ? "Einnahme" : "Rueckgeld", i % 4 ? "Bar" : "Karte", 1 + i, zeit,
            i % 5 ? QString() : QStringLiteral("UMBENT"), i % 7 ? QString() : bez[i]);
    }
    till::Preisfindung preise(till::PreisTabellen::AusModul(*u.dm),
        till::PreisEinstellungen::Lesen(u.dm->tabVardat, u.dm->VardatTable, u.hau.get()),
        vdsys::activeClock());

    const std::vector<closing::TagZeile> zeilen = closing::LiesTagZeilen(u.dm->tabTag, preise);
    const QList<QStringList> pos = Texte(u.dm->tabTag,
        { "ART", "GRU", "ISBN", "BEZ", "PERSNR", "KDNR", "AHZLFDNR", "ZEIT", "MWST", "LAGBES", "RABART" });
    ASSERT_EQ(zeilen.size(), std::size_t(pos.size()));
    for (std::size_t i = 0; i < zeilen.size(); ++i) {
        SCOPED_TRACE(i);
        const closing::TagZeile& z = zeilen[i];
        EXPECT_EQ(QStringList({ z.art, z.gru, z.isbn, z.bez, z.persnr, z.kdnr, z.ahzlfdnr, z.zeit, z.mwst,
                      z.lagbes, z.rabart }),
            pos[qsizetype(i)]);
    }
    EXPECT_EQ(zeilen[5].bez, "Apfel"); // stored with its leading blanks, read trimmed
    EXPECT_EQ(zeilen[6].bez, "apfel");
    EXPECT_EQ(zeilen[7].bez, "");

    const std::vector<closing::TagGeld> geld = closing::LiesTagGeld(u.dm->tabGeld);
    const QList<QStringList> g
        = Texte(u.dm->tabGeld, { "ART", "KENNZ", "GRUND", "PERSNR", "KST", "WKZ", "ZEIT" });
    ASSERT_EQ(geld.size(), std::size_t(g.size()));
    for (std::size_t i = 0; i < geld.size(); ++i) {
        SCOPED_TRACE(i);
        const closing::TagGeld& r = geld[i];
        EXPECT_EQ(QStringList({ r.art, r.kennz, r.grund, r.persnr, r.kst, r.wkz, r.zeit }), g[qsizetype(i)]);
    }
}

} // namespace
