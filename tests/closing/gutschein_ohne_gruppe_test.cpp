// A voucher taken at the payment while no voucher goods group is set (KVARDAT GSCHGRU empty,
// as in the demo): the real till screen and payment dialog, the real posting, then the cash
// point closing read from the day's journal. The redemption reaches the closing as a voucher
// redemption, never as turnover, and carries the whole voucher amount even under an overall
// discount.
#include "support/zahl_fixture.h"

#include "closing/abschluss/abschluss_tag.h"
#include "closing/abschluss/abschluss_text.h"
#include "core/kb_kvardat.h"
#include "till/buchung/kas_buchung.h"
#include "till/regeln/kas_preis.h"

#include <QInputDialog>

namespace {

using namespace zahltest;

struct OhneGruppeFall {
    const char* name;
    const char* gesamtrabatt; // typed into "Gesamtrabatt" ("": none)
    const char* bar; // the cash tender after the voucher's 5,00
    const char* umsatz; // the cash statement's turnover entry
};
void PrintTo(const OhneGruppeFall& f, std::ostream* o)
{
    *o << f.name;
}

class GutscheinOhneWarengruppe : public Zahlung, public ::testing::WithParamInterface<OhneGruppeFall> {
protected:
    void SetUp() override
    {
        Zahlung::SetUp();
        // The real posting in place of the double.
        dienste.buchung = std::make_unique<till::KassBuchung>();
    }
};

TEST_P(GutscheinOhneWarengruppe, TheRedemptionReachesTheClosingAsARedemption)
{
    const OhneGruppeFall& f = GetParam();
    Tfokbkas* k = beleg({ "20,00" });
    ASSERT_NE(k, nullptr);
    // An installation without a voucher goods group (the demo has one).
    xb::Table& v = dm->tabVardat;
    v.first();
    v.edit();
    v.setString("GSCHGRU", "");
    v.post();
    ASSERT_TRUE(core::Kvardat(dm->tabVardat).GSCHGRU().trimmed().isEmpty());
    ASSERT_FALSE(hau->VAR_GUTVW);
    if (*f.gesamtrabatt) {
        const QString r = QString::fromLatin1(f.gesamtrabatt);
        boxes.handleDialog([r](QDialog& d) {
            auto* box = qobject_cast<QInputDialog*>(&d);
            EXPECT_NE(box, nullptr);
            if (!box)
                return int(QDialog::Rejected);
            box->setTextValue(r);
            return int(QDialog::Accepted);
        });
        k->Gesamtrabatt1Click();
    }
    const QString bar = QString::fromLatin1(f.bar);
    imDialog([bar](Tfokbzahl& z) {
        gib(z, "5");
        z.btGut->click();
        gib(z, bar);
        z.btBar->click();
    });
    k->btTotal->click();
    EXPECT_TRUE(meldungen().isEmpty()) << meldungen().join('\n').toStdString();

    // The posting's voucher line: no goods group, no receipt discount.
    dm->tabTag.refresh();
    QStringList gutscheinZeilen;
    for (dm->tabTag.first(); !dm->tabTag.isEmpty() && !dm->tabTag.eof(); dm->tabTag.next())
        if (dm->tabTag.asString("ISBN").trimmed() == "Gutschein")
            gutscheinZeilen << dm->tabTag.asString("GRU").trimmed() + "|" + betrag(dm->tabTag.asNumber("VK"))
                    + "|" + betrag(dm->tabTag.asNumber("GRAB"));
    EXPECT_EQ(gutscheinZeilen, QStringList { "|-5,00|0,00" });

    // The closing of the day.
    till::Preisfindung preise(till::PreisTabellen::AusModul(*dm),
        till::PreisEinstellungen::Lesen(dm->tabVardat, dm->VardatTable, hau.get()), vdsys::activeClock());
    const closing::AbschlussTag tag
        = closing::LiesAbschlussTag({ dm.get(), &preise, core::Kvardat(dm->tabVardat).GSCHGRU() });
    const closing::AbschlussTexte t = closing::BaueAbschlussTexte(tag, { "client-1", {}, {} });
    const QString einloesung = "{\"type\": \"MehrzweckgutscheinEinloesung\",\"amounts_per_vat_id\":[{"
                               "\"vat_definition_export_id\": 6,\"incl_vat\": -5.00,";
    EXPECT_TRUE(t.cBC.contains(einloesung)) << t.cBC.toStdString();
    EXPECT_TRUE(t.cBC.contains(QString::fromLatin1(f.umsatz))) << t.cBC.toStdString();
    // Turnover is the sale alone: nothing negative in it.
    const int ab = t.cBC.indexOf("{\"type\": \"Umsatz\"");
    ASSERT_GE(ab, 0);
    const QString umsatzFall = t.cBC.mid(ab, t.cBC.indexOf("]}", ab) - ab);
    EXPECT_FALSE(umsatzFall.contains("-")) << umsatzFall.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Faelle, GutscheinOhneWarengruppe,
    ::testing::Values(OhneGruppeFall { "OhneRabatt", "", "15",
                          "{\"type\": \"Umsatz\",\"amounts_per_vat_id\":[{\"vat_definition_export_id\": "
                          "2,\"incl_vat\": 20.00," },
        OhneGruppeFall { "MitGesamtrabatt", "10", "13",
            "{\"type\": \"Umsatz\",\"amounts_per_vat_id\":[{\"vat_definition_export_id\": 2,\"incl_vat\": "
            "18.00," }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
