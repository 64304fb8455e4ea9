// A day journal written by the test itself: a main window's state and a data module over a
// fresh folder, the day's journal tables (POS_, GELDEA_, BESTAND_, PROT_) created by the till's
// own routine, and small writers of journal records.
#pragma once

#include "support/kas_umgebung.h"
#include "till/kas_register.h"

#include <QDate>

namespace abtest {

struct Tag : kastest::KassenOrdner {
    Tag()
    {
        EXPECT_TRUE(till::KasRegErzeugen(*dm, *hau, false, QString()))
            << meldungen().join("\n").toStdString();
    }

    // One money record.
    void geld(double beleg, const QString& art, const QString& kennz, double betrag,
        const QString& grund = {}, const QString& persnr = "1", const QString& zeit = "09:00:00")
    {
        xb::Table& g = dm->tabGeld;
        g.append();
        g.setNumber("BELEGNR", beleg);
        g.setString("ART", art);
        g.setString("KENNZ", kennz);
        g.setNumber("BETRAG", betrag);
        g.setString("GRUND", grund);
        g.setString("PERSNR", persnr);
        g.setDate("DAT", QDate(2024, 3, 5));
        g.setString("ZEIT", zeit);
        g.post();
    }
    void anfang(double bar, double scheck = 0, double kredit = 0)
    {
        xb::Table& b = dm->tabBestand;
        b.first();
        if (b.isEmpty())
            b.append();
        else
            b.edit();
        b.setNumber("ABBAR", bar);
        b.setNumber("ABSCHECK", scheck);
        b.setNumber("ABKREDIT", kredit);
        b.post();
    }
};

} // namespace abtest
