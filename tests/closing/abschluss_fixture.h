// A till over a copy of the demo installation with a small day in its journal (a sale and a
// payout, each with its TSE transaction), the closings table DSFV_AB, and a double of the
// DSFinV-K service that scripts its answers; writers of journal records for more.
#pragma once

#include "closing/abschluss/abschluss.h"
#include "core/kb_struktur.h"
#include "support/buchung_fixture.h"

#include <QFileInfo>

namespace abtest {

using namespace closing;

// Stands in for the DSFinV-K service: each call is appended as text to aufrufe, so a test can
// check which calls the closing made and in what order; no request leaves the process.
struct DienstDouble : AbschlussDienst {
    QStringList aufrufe;
    // Status consumes this list with takeFirst, so { "PENDING" } answers PENDING once and then an
    // empty text for every further poll.
    QStringList zustaende; // answered in order; empty text: state could not be read
    QString fehler;
    bool sendenOk = true;
    bool Anmelden(const QString&, const QString&) override
    {
        aufrufe << "Anmelden";
        return true;
    }
    QString Senden(const AbschlussTexte&, const QString& nr) override
    {
        aufrufe << "Senden " + nr;
        // With sendenOk false, the empty id is the failure signal, and the JSON error text set
        // here is what LetzterFehler returns afterwards.
        if (!sendenOk) {
            fehler = "{\"error\": \"kaputt\",\"message\": [1,2]}";
            return {};
        }
        // On success the id is always exp-1, so later Status, Inhalt and Loeschen calls carry
        // exp-1 in aufrufe.
        return "exp-1";
    }
    QString Status(const QString& id) override
    {
        aufrufe << "Status " + id;
        return zustaende.isEmpty() ? QString() : zustaende.takeFirst();
    }
    QString Inhalt(const QString& id) override
    {
        aufrufe << "Inhalt " + id;
        // Whatever the id, the content read back always reports an ERROR state.
        return "{\"state\": \"ERROR\",\"error\":{\"code\": 1}}";
    }
    void Loeschen(const QString& id) override { aufrufe << "Loeschen " + id; }
    void Vormerken(const QString& ordner, const QString& id) override
    {
        // Only the last part of the folder path is recorded, so the record does not depend on the
        // temporary directory: a folder ending in DSFV_AB with id exp-1 gives "Vormerken DSFV_AB
        // exp-1".
        aufrufe << "Vormerken " + QFileInfo(ordner).fileName() + " " + id;
    }
    QString LetzterFehler() const override { return fehler; }
    void SetzLetzterFehler(const QString& t) override { fehler = t; }
    QString ClientId() const override { return "client-1"; }
};

struct AbschlussUmgebung : buchtest::BuchungsUmgebung {
    DienstDouble dienst;
    // With kleinerTag false, only the empty closings table and the path suffix are set up; the
    // caller writes its own day, as the fake tests do with VollerTag or the posting engine.
    explicit AbschlussUmgebung(bool kleinerTag = true)
    {
        const QString ordner = hau->VAR_ABLPFAD + "DSFV_AB/";
        QDir().mkpath(ordner);
        // The closings table is created empty, so AbSaetze counts only the closings written during
        // this test.
        xb::Table::createTable(ordner + "DSFV_AB.DBF", core::DsfvAbFelder(), core::DsfvAbTags());
        hau->VAR_ABLPFADZS = "/2024";
        if (!kleinerTag)
            return;
        // A small day: one sale, one payout.
        geld(1, "Einnahme", "Bar", 11.9);
        // Two at 5.95 make 11.90, the same sum as the cash taken for receipt 1.
        zeile(1, 2, 5.95);
        prot(1);
        geld(2, "Barausgabe", "Bar", -3, "Porto");
        prot(2);
    }
    void geld(double n, const QString& art, const QString& kennz, double betrag, const QString& grund = {})
    {
        xb::Table& g = dm->tabGeld;
        g.append();
        g.setNumber("BELEGNR", n);
        g.setString("ART", art);
        g.setString("KENNZ", kennz);
        g.setNumber("BETRAG", betrag);
        g.setString("GRUND", grund);
        g.setString("PERSNR", "2");
        g.setDate("DAT", QDate(2024, 3, 5));
        // The receipt number becomes the minute's last digit: receipt 2 is at 10:02:00.
        g.setString("ZEIT", QString("10:0%1:00").arg(int(n)));
        g.post();
    }
    void zeile(double n, double menge, double vk)
    {
        xb::Table& t = dm->tabTag;
        t.append();
        t.setNumber("BELEGNR", n);
        t.setString("ART", "Bon");
        t.setString("GRU", "HW");
        t.setString("ISBN", "10001");
        t.setString("BEZ", "Hammer");
        t.setNumber("MENGE", menge);
        t.setNumber("VK", vk);
        t.setNumber("MWSTSATZ", 19);
        t.setString("PERSNR", "2");
        t.setDate("DAT", QDate(2024, 3, 5));
        t.setString("ZEIT", QString("10:0%1:00").arg(int(n)));
        t.post();
    }
    void zeile(double n, const QString& art, const QString& gru, const QString& isbn, const QString& bez,
        double menge, double vk, double satz)
    {
        xb::Table& t = dm->tabTag;
        t.append();
        t.setNumber("BELEGNR", n);
        t.setString("ART", art);
        t.setString("GRU", gru);
        t.setString("ISBN", isbn);
        t.setString("BEZ", bez);
        t.setNumber("MENGE", menge);
        t.setNumber("VK", vk);
        t.setNumber("MWSTSATZ", satz);
        t.setString("PERSNR", "2");
        t.setDate("DAT", QDate(2024, 3, 5));
        // Here the minute is padded to two digits: receipt 9 is at 11:09:00 and receipt 10 at
        // 11:10:00.
        t.setString("ZEIT", QString("11:%1:00").arg(int(n), 2, 10, QLatin1Char('0')));
        t.post();
    }
    // A whole day: sales at 19 % and 7 %, a voucher sold and one redeemed, a discount, a
    // return, a payout, a deposit, a booked difference and a receipt whose signing failed.
    void VollerTag()
    {
        xb::Table& kv = dm->tabVardat;
        kv.first();
        kv.edit();
        // The first Vardat record names GS as its GSCHGRU, the group the voucher lines of receipts
        // 2 and 3 use; the customer test passes this same field to LiesAbschlussTag.
        kv.setString("GSCHGRU", "GS");
        kv.post();
        zeile(1, "Bon", "HW", "4711", "Hose", 2, 5.95, 19);
        zeile(1, "Bon", "LM", "0815", "Brot", 1, 2.14, 7);
        // Receipt 1 sells 2 × 5.95 + 2.14 = 14.04, paid with 20 in cash less 5.96 change.
        geld(1, "Einnahme", "Bar", 20);
        geld(1, "Rueckgeld", "Bar", -5.96);
        prot(1);
        zeile(2, "Bon", "GS", "GS", "Gutschein", 1, 20, 0);
        geld(2, "Einnahme", "Karte", 20);
        prot(2);
        zeile(3, "Bon", "HW", "4711", "Hose", 1, 10, 19);
        zeile(3, "Bon", "*M*", "** Wertminderung **", "Rabatt 10%", 1, -1, 19);
        zeile(3, "Bon", "GS", "GS", "Gutschein", 1, -5, 0);
        // Receipt 3 is goods of 9 (10 less the discount of 1), paid as 4 in cash and 5 by voucher,
        // beside the voucher line of -5.
        geld(3, "Einnahme", "Bar", 4);
        geld(3, "Einnahme", "Gutschein", 5);
        prot(3);
        // A quantity of -1 is the return; its 5.95 goes back as change.
        zeile(4, "Bon", "HW", "4711", "Hose", -1, 5.95, 19);
        geld(4, "Rueckgeld", "Bar", -5.95);
        prot(4);
        geld(5, "Barausgabe", "Bar", -20, "Porto");
        prot(5);
        geld(6, "Einlage", "Bar", 50);
        prot(6);
        geld(7, "Differenz", "Bar", -0.5);
        prot(7);
        zeile(8, "Bon", "HW", "0001", "Socken", 1, 3, 19);
        geld(8, "Einnahme", "Bar", 3);
        // Receipt 8's protocol row is marked ERROR; the fake test expects it to go out without a
        // signature, leaving 7 tss_tx_id entries for the 8 receipts.
        prot(8, "ERROR");
    }
    // The protocol record of receipt n; its transaction id in the UUID form the till gives its
    // transactions (tx: another one).
    void prot(
        double n, const QString& typ = "FINISHED", const QString& ende = "1709633005", const QString& tx = {})
    {
        xb::Table& p = dm->tabProt;
        p.append();
        p.setNumber("BELEGNR", n);
        p.setString("PROCTYPE", typ);
        // Without tx, the receipt number is padded to 12 digits at the end of a fixed UUID:
        // receipt 8 gives 00000000-0000-4000-8000-000000000008.
        p.setString("TSETRID",
            tx.isEmpty()
                ? QStringLiteral("00000000-0000-4000-8000-%1").arg(qint64(n), 12, 10, QLatin1Char('0'))
                : tx);
        p.setString("STZEIT", "1709633000");
        p.setString("ENDZEIT", ende);
        p.setDate("DATUM", QDate(2024, 3, 5));
        p.setString("ZEIT", "10:00:00");
        p.post();
    }
    QStringList meldungen() const
    {
        QStringList out;
        // Boxes come in the order they were shown, so value(0) in the tests is the first message
        // of the closing.
        for (const auto& b : boxen.shown())
            out << b.caption + ": " + b.text;
        return out;
    }
    double Abschlussnummer()
    {
        till::KassBuchung b;
        // The tests expect 1 here while no closing has been taken and 2 after one was accepted.
        return b.AbschlussNummer(false);
    }
    int AbSaetze()
    {
        xb::Table t;
        t.setDatabaseName(hau->VAR_ABLPFAD + "DSFV_AB/");
        t.setTableName("DSFV_AB.DBF");
        t.open();
        int n = 0;
        // isEmpty is checked before eof, so a table with no rows counts as 0.
        for (t.first(); !t.isEmpty() && !t.eof(); t.next())
            ++n;
        return n;
    }
};

} // namespace abtest
