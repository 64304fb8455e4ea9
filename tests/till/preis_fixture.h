// The demo installation's Ordavia tables in a fresh folder, opened through a data module, with
// helpers that add the rows a pricing case needs. "Today" is 15.05.2024 on a manual clock.
#pragma once

#include "core/kb_dm.h"
#include "core/lib2.h"
#include "demo_installation.h"
#include "support/temp_dir.h"
#include "system/clock.h"
#include "system/message_service.h"
#include "system/program.h"
#include "till/regeln/kas_artikel.h"
#include "till/regeln/kas_preis.h"
#include "xbase/table.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace preistest {

// The fixed day the manual clock starts on, so date-bound promotions and customer prices give the
// same result on any run.
inline QDate Heute()
{
    return QDate(2024, 5, 15);
}

// Fields of a test article.
struct Art {
    // Defaults that Artikel writes when a test passes no Art.
    QString gru = "OB";
    double pp = 0;
    QString rabjn = "N";
    double maxrab = 0;
    double ist = 100;
    bool vkfgew = false;
    double subprov = 0;
    QString mwkz = "1";
};
// A promotion row.
struct Akt {
    // Parameters in field order: start, end, customer group, quantity, discount, price; an empty
    // QDate is written as it is.
    Akt(QDate v = {}, QDate b = {}, QString k = {}, double m = 0, double r = 0, double p = 0)
        : von(v)
        , bis(b)
        , kugru(std::move(k))
        , menge(m)
        , rabatt(r)
        , bvk(p)
    {
    }
    QDate von, bis;
    QString kugru;
    double menge, rabatt, bvk;
};
// A customer-price row.
struct KuP {
    // Parameters in field order: from-quantity, date, lot size, price, price list, discount; all
    // default to zero or empty.
    KuP(double a = 0, QDate d = {}, double l = 0, double b = 0, QString p = {}, double r = 0)
        : abmenge(a)
        , dat(d)
        , losgr(l)
        , bvk(b)
        , pliste(std::move(p))
        , rabatt(r)
    {
    }
    double abmenge;
    QDate dat;
    double losgr, bvk;
    QString pliste;
    double rabatt;
};

class PreisFixture : public ::testing::Test {
protected:
    vdtest::TempDir dir;
    vdsys::ScriptedMessageService boxes;
    std::unique_ptr<vdsys::ScopedMessageService> scoped;
    // Starts at 10:00 on Heute().
    vdsys::ManualClock uhr { QDateTime(Heute(), QTime(10, 0)) };
    std::unique_ptr<core::TdmKasse> dm;
    till::PreisEinstellungen e;
    std::unique_ptr<till::Preisfindung> preis;
    QString ordner;

    void SetUp() override
    {
        vdsys::resetProgramEnd();
        // The scoped service routes message boxes to the scripted one for the test's lifetime, and
        // its reported failures become gtest failures.
        scoped = std::make_unique<vdsys::ScopedMessageService>(boxes);
        boxes.setFailureHandler([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
        QString fehler;
        // Writes the demo installation into the temp dir; a failure ends SetUp with the error
        // text.
        ASSERT_TRUE(demo::SchreibeDemo(dir.path(), true, &fehler)) << fehler.toStdString();
        ordner = dir.path() + "/local/";
        // All three database names point at the same local folder before the data module is made.
        for (const char* a : { "Lokal", "Netz", "Auftrag" })
            core::TdmKasse::SetzDatenbankOrdner(QString::fromLatin1(a), ordner);
        dm = std::make_unique<core::TdmKasse>();
        // Registers the module globally; TearDown clears this before the module is freed.
        core::SetzDmKasse(dm.get());
        // ARSTAFF, KURAB and KUPREIS stay closed: the rules open and close them.
        ASSERT_TRUE(
            core::OeffneTabellen({ &dm->tabArtikel, &dm->ArtSuch, &dm->tabArtVK, &dm->ArtBCTable,
                                     &dm->AktTable, &dm->KundTable, &dm->VariTable, &dm->VardatTable },
                true));
        // e must be filled before Neu, which hands it to Preisfindung.
        e.pli = "1";
        e.wkz1 = "EUR";
        e.gschgru = "GS";
        e.mekz = "STK";
        e.mwkz = "2";
        Neu();
    }
    void TearDown() override
    {
        // preis is dropped first since it was built on the module's tables; then the tables are
        // closed, the registration is cleared and the module is freed.
        preis.reset();
        for (xb::Table* t : dm->Tabellen())
            t->close();
        core::SetzDmKasse(nullptr);
        dm.reset();
        // Fails any test that requested the program end.
        EXPECT_FALSE(vdsys::programEndRequested());
        vdsys::resetProgramEnd();
    }

    // Takes the settings in e anew.
    void Neu() { preis = std::make_unique<till::Preisfindung>(till::PreisTabellen::AusModul(*dm), e, uhr); }

    // Appends a row to a table (opened for it and closed again when it was closed).
    static void Zeile(xb::Table& t, const std::function<void(xb::Table&)>& felder)
    {
        // A table that was closed, such as ARSTAFF, KURAB or KUPREIS per SetUp, is opened for the
        // append and closed again, so the rules still find it closed.
        const bool zu = !t.active();
        if (zu) {
            ASSERT_TRUE(core::OeffneTabellen({ &t }, true));
        }
        t.append();
        // Calls edit when append left the table in Browse state, so the setters write into a
        // record being edited.
        if (t.state() == xb::Table::State::Browse)
            t.edit();
        felder(t);
        t.post();
        if (zu)
            core::OeffneTabellen({ &t }, false);
    }

    void Artikel(const QString& arnr, const QString& bez) { Artikel(arnr, bez, Art()); }
    void Artikel(const QString& arnr, const QString& bez, const Art& a)
    {
        Zeile(dm->tabArtikel, [&](xb::Table& t) {
            t.setString("ARNR", arnr);
            t.setString("BEZ", bez);
            t.setString("GRU", a.gru);
            t.setString("ME", "STK");
            t.setString("MWKZ", a.mwkz);
            t.setNumber("PP", a.pp);
            t.setString("RABJN", a.rabjn);
            t.setNumber("MAXRAB", a.maxrab);
            t.setNumber("IST", a.ist);
            t.setBool("VKFGEW", a.vkfgew);
            t.setNumber("SUBPROV", a.subprov);
            t.setString("LAGERJN", "j");
        });
    }
    void Preis(const QString& arnr, const QString& pli, double bvk)
    {
        Zeile(dm->tabArtVK, [&](xb::Table& t) {
            t.setString("ARNR", arnr);
            t.setString("PLIST", pli);
            t.setNumber("BVK", bvk);
        });
    }
    // menge 0 and an empty price list are written when the test gives none.
    void Barcode(const QString& bc, const QString& arnr, double menge = 0, const QString& pliste = {})
    {
        Zeile(dm->ArtBCTable, [&](xb::Table& t) {
            t.setString("BARCODE", bc);
            t.setString("ARNR", arnr);
            t.setNumber("MENGE", menge);
            t.setString("PLISTE", pliste);
        });
    }
    void Staffel(
        const QString& arnr, const QString& zuab, double menge, const QString& plist, double proz, double vk)
    {
        Zeile(dm->AStTable, [&](xb::Table& t) {
            t.setString("ARNR", arnr);
            t.setString("ZUAB", zuab);
            t.setNumber("MENGE", menge);
            t.setString("PLIST", plist);
            t.setNumber("PROZ", proz);
            t.setNumber("VK", vk);
        });
    }
    void Aktion(const QString& arnr, const Akt& a)
    {
        Zeile(dm->AktTable, [&](xb::Table& t) {
            t.setString("ARNR", arnr);
            t.setDate("DATVON", a.von);
            t.setDate("DATBIS", a.bis);
            t.setString("KUGRU", a.kugru);
            t.setNumber("MENGE", a.menge);
            t.setNumber("RABATT", a.rabatt);
            t.setNumber("BVK", a.bvk);
        });
    }
    // Defaults: price list 1, no discount and no group; NAME1 is made from the sort number.
    void Kunde(double kdnr, const QString& sortnr, const QString& pliste = "1", double rab = 0,
        const QString& gru = {})
    {
        Zeile(dm->KundTable, [&](xb::Table& t) {
            t.setNumber("KDNR", kdnr);
            t.setString("SORTNR", sortnr);
            t.setString("NAME1", "Kunde " + sortnr);
            t.setString("PLISTE", pliste);
            t.setNumber("RAB", rab);
            t.setString("GRU", gru);
        });
    }
    void KuRab(double kdnr, const QString& gru, double rabatt)
    {
        Zeile(dm->KuRabTable, [&](xb::Table& t) {
            t.setNumber("KDNR", kdnr);
            t.setString("GRU", gru);
            t.setNumber("RABATT", rabatt);
        });
    }
    void KuPreis(double kdnr, const QString& arnr, const KuP& k)
    {
        Zeile(dm->KuPreisTable, [&](xb::Table& t) {
            t.setNumber("KDNR", kdnr);
            t.setString("ARNR", arnr);
            t.setNumber("ABMENGE", k.abmenge);
            t.setDate("DAT", k.dat);
            t.setNumber("LOSGR", k.losgr);
            t.setNumber("BVK", k.bvk);
            t.setString("PLISTE", k.pliste);
            t.setNumber("RABATT", k.rabatt);
        });
    }
    void Gruppe(const QString& kzc, const QString& bez, double wert1, const QString& wert4 = "2",
        const QString& feld2 = {})
    {
        // Writes a VariTable row of TYPE 9 with the given code, name and values.
        Zeile(dm->VariTable, [&](xb::Table& t) {
            t.setNumber("TYPE", 9);
            t.setString("KZC", kzc);
            t.setString("BEZEICH", bez);
            t.setNumber("WERT1", wert1);
            t.setString("WERT4", wert4);
            t.setString("FELD2", feld2);
        });
    }
    // Boxes shown so far, as "caption|text".
    QStringList Boxen() const
    {
        // Lists every box shown so far in order, as caption and text joined by a bar.
        QStringList out;
        for (const auto& b : boxes.shown())
            out << b.caption + "|" + b.text;
        return out;
    }
};

} // namespace preistest
