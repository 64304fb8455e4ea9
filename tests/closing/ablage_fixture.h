// The report window over an archive: archived days written by hand into the archive's year
// folder (each day's POS_, GELDEA_, BESTAND_ and PROT_ as the closing leaves them), the
// closings table DSFV_AB with a record per closed day, the archive selection and the sell-off
// list installed, and the templates of the program in the local folder.
#pragma once

#include "closing/ablage/ablage_auswahl.h"
#include "closing/ablage/kb_ablausw.h"
#include "closing/buero/kb_abfrage.h"
#include "closing/buero/kb_abverkauf.h"
#include "core/kb_struktur.h"
#include "finanzbericht_fixture.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>

namespace ablagetest {

struct Ablage : berichttest::Bericht {
    QString wurzel; // the archive root, <netz>1/ablage/
    std::optional<rpt::Layout> liste; // the sell-off list's layout

    Ablage()
    {
        hau->VAR_ABLPFAD = hau->GibAblPfad();
        hau->VAR_ABLPFADZS = "/2024";
        wurzel = hau->VAR_ABLPFAD;
        QDir().mkpath(wurzel + "DSFV_AB/");
        QFile::remove(wurzel + "DSFV_AB/DSFV_AB.DBF");
        xb::Table::createTable(wurzel + "DSFV_AB/DSFV_AB.DBF", core::DsfvAbFelder(), core::DsfvAbTags());
        Vorlage();
        QFile::remove(lokal + "Abverkaufsliste.rtm");
        EXPECT_TRUE(QFile::copy(":/demo/Abverkaufsliste.rtm", lokal + "Abverkaufsliste.rtm"));
        closing::VerdrahteAblageAuswahl();
        berichte["Abverkaufsliste.rtm"] = [this] {
            return std::make_unique<berichttest::PdfBericht>(dir.path() + "/abverkauf.pdf", liste);
        };
        Einstellung([](xb::Table& t) { t.setString("GSCHGRU", "GS"); });
    }
    ~Ablage()
    {
        closing::SetzAblageAuswahl({});
        closing::SetzBerichtRoutine("AktuellAbverkauf", {});
        closing::SetzBerichtRoutine("AblageAbverkauf", {});
    }

    // ---- an archived day: created in <wurzel><jahr>/ under the key, filled, closed
    QString tagOrdner;
    QDate tagDatum;
    void TagBeginnen(const QString& key, const QDate& datum, const QString& jahr = "2024")
    {
        tagOrdner = wurzel + (jahr.isEmpty() ? QString() : jahr + "/");
        tagDatum = datum;
        QDir().mkpath(tagOrdner);
        hau->VAR_ABLPFAD = tagOrdner;
        ASSERT_TRUE(till::KasRegErzeugen(*dm, *hau, false, key));
        hau->VAR_ABLPFAD = wurzel;
    }
    void TagBestand(double abBar, double sbBar, double abKredit = 0, double sbKredit = 0)
    {
        vdtest::SetzeFelder(dm->tabBestand,
            { { "ABBAR", abBar }, { "SBBAR", sbBar }, { "ABKREDIT", abKredit }, { "SBKREDIT", sbKredit } });
    }
    void TagZeile(double beleg, const QString& zeit, const QString& isbn, const QString& bez, double menge,
        double vk, double mwst, const QString& gru = "HW", const QString& art = "Bon", double sbeleg = 0)
    {
        xb::Table& t = dm->tabTag;
        t.append();
        t.setNumber("BELEGNR", beleg);
        t.setNumber("SBELEGNR", sbeleg);
        t.setString("KASSNR", "1");
        t.setString("ART", art);
        t.setString("GRU", gru);
        t.setString("ISBN", isbn);
        t.setString("BEZ", bez);
        t.setNumber("MENGE", menge);
        t.setNumber("VK", vk);
        t.setNumber("MWSTSATZ", mwst);
        t.setDate("DAT", tagDatum);
        t.setString("ZEIT", zeit);
        t.post();
    }
    void TagGeld(double beleg, const QString& zeit, const QString& art, const QString& kennz, double betrag,
        const QString& grund = {})
    {
        xb::Table& g = dm->tabGeld;
        g.append();
        g.setNumber("BELEGNR", beleg);
        g.setString("KASSNR", "1");
        g.setString("ART", art);
        g.setString("KENNZ", kennz);
        g.setNumber("BETRAG", betrag);
        g.setString("GRUND", grund);
        g.setString("WKZ", "EUR");
        g.setDate("DAT", tagDatum);
        g.setString("ZEIT", zeit);
        g.post();
    }
    void TagProt(double beleg)
    {
        xb::Table& p = dm->tabProt;
        p.append();
        p.setNumber("BELEGNR", beleg);
        p.setString("PROCTYPE", "FINISHED");
        // The UUID form the till gives its transactions.
        p.setString("TSETRID",
            QStringLiteral("00000000-0000-4000-8000-%1").arg(qint64(beleg), 12, 10, QLatin1Char('0')));
        p.setMemoText("SIG", "Signatur " + QString::number(beleg));
        p.setString("STZEIT", "1709633000");
        p.setString("ENDZEIT", "1709633005");
        p.setDate("DATUM", tagDatum);
        p.setString("ZEIT", "10:00:00");
        p.post();
    }
    void TagEnde()
    {
        for (xb::Table* t : { &dm->tabTag, &dm->tabGeld, &dm->tabBestand, &dm->tabProt, &dm->tabBelege })
            t->close();
    }
    // The stored closing of an archived day.
    void Abschluss(double nr, const QString& fname, const QDate& st, const QString& stZeit, const QDate& ende,
        const QString& endZeit, double von, double bis, const QString& id = {}, const QString& fpfad = "2024")
    {
        xb::Table t;
        t.setDatabaseName(wurzel + "DSFV_AB/");
        t.setTableName("DSFV_AB.DBF");
        t.open();
        t.append();
        t.setString("KASSNR", "1");
        t.setNumber("ABSCHLNR", nr);
        t.setDate("DATUM", ende);
        t.setString("ZEIT", endZeit);
        t.setMemoText("FPFAD", fpfad.startsWith('/') ? fpfad : QDir::cleanPath(wurzel + fpfad));
        t.setString("FNAME", fname);
        t.setDate("STDATUM", st);
        t.setString("STZEIT", stZeit);
        t.setDate("ENDDATUM", ende);
        t.setString("ENDZEIT", endZeit);
        t.setNumber("BELVON", von);
        t.setNumber("BELBIS", bis);
        t.setString("DSFINID", id);
        t.post();
        t.close();
    }

    // Three closed days (04.03. to 06.03.2024) and their closings:
    //  day 1, 04.03.: opening cash 100; receipt 1 at 09:00 (2 x 10001 at 5,00, 19 %, cash),
    //                 receipt 2 at 17:00 (1 x 0815 at 3,00, 7 %, cash)
    //  day 2, 05.03.: opening cash 113; receipt 3 at 09:30 (1 x 10001 at 5,00, card), receipt 4
    //                 at 10:00 a payout of 2,00 ("Porto"), receipt 5 at 18:00 (1 x 0815 at 2,00,
    //                 cash), a voucher sold on receipt 5 (25,00 cash)
    //  day 3, 06.03.: opening cash 138; receipt 6 at 09:00 (4 x 10001 at 5,00, cash)
    void DreiTage()
    {
        TagBeginnen("20240304_080000", QDate(2024, 3, 4));
        TagBestand(100, 113);
        TagZeile(1, "09:00:00", "10001", "Hammer", 2, 5, 19);
        TagGeld(1, "09:00:00", "Einnahme", "Bar", 10);
        TagProt(1);
        TagZeile(2, "17:00:00", "0815", "Brot", 1, 3, 7);
        TagGeld(2, "17:00:00", "Einnahme", "Bar", 3);
        TagProt(2);
        TagEnde();
        TagBeginnen("20240305_080000", QDate(2024, 3, 5));
        TagBestand(113, 138, 0, 5);
        TagZeile(3, "09:30:00", "10001", "Hammer", 1, 5, 19);
        TagGeld(3, "09:30:00", "Einnahme", "Karte", 5);
        TagProt(3);
        TagGeld(4, "10:00:00", "Barausgabe", "Bar", -2, "Porto");
        TagProt(4);
        TagZeile(5, "18:00:00", "0815", "Brot", 1, 2, 7);
        TagZeile(5, "18:00:00", "Gutschein", "Gutschein", 1, 25, 0, "GS");
        TagGeld(5, "18:00:00", "Einnahme", "Bar", 27);
        TagProt(5);
        TagEnde();
        TagBeginnen("20240306_080000", QDate(2024, 3, 6));
        TagBestand(138, 158);
        TagZeile(6, "09:00:00", "10001", "Hammer", 4, 5, 19);
        TagGeld(6, "09:00:00", "Einnahme", "Bar", 20);
        TagProt(6);
        TagEnde();
        AktuellenTag();
    }
    void DreiAbschluesse()
    {
        Abschluss(1, "20240304_080000", QDate(2024, 3, 4), "09:00:00", QDate(2024, 3, 4), "17:00:00", 1, 2);
        Abschluss(2, "20240305_080000", QDate(2024, 3, 5), "09:30:00", QDate(2024, 3, 5), "18:00:00", 3, 5);
        Abschluss(3, "20240306_080000", QDate(2024, 3, 6), "09:00:00", QDate(2024, 3, 6), "09:00:00", 6, 6);
    }
    void AktuellenTag() { ASSERT_TRUE(till::KasRegErzeugen(*dm, *hau, false, QString())); }

    // The report of the selector with the archive selection driven by auswahl (which returns
    // the selection's result); boxen: the script of the boxes and dialogs that follow (the
    // report's own included), queued after the selection.
    bool Archiv(const QString& auswahlName, std::function<int(closing::TAblageAuswahl&)> auswahl,
        std::function<void()> boxen_ = {})
    {
        boxen.handleDialog([](QDialog& d) {
            auto& w = dynamic_cast<closing::TBerichtDrucken&>(d);
            w.FormActivate();
            return w.result();
        });
        boxen.handleDialog([auswahl](QDialog& d) {
            auto& a = dynamic_cast<closing::TAblageAuswahl&>(d);
            EXPECT_EQ(a.windowTitle(), "Selektion der Ablagedaten für den aktuellen Bericht");
            return auswahl(a);
        });
        if (boxen_)
            boxen_();
        return closing::BerichtStartenMitErgebnis(auswahlName, welt);
    }
    static void Felder(closing::TAblageAuswahl& a, const QString& von, const QString& bis,
        const QString& zeitVon = "00:00", const QString& zeitBis = "23:59", const QString& belVon = {},
        const QString& belBis = {})
    {
        a.edDatVon->setText(von);
        a.edDatBis->setText(bis);
        a.edZeitVon->setText(zeitVon);
        a.edZeitBis->setText(zeitBis);
        a.edBelVon->setText(belVon);
        a.edBelBis->setText(belBis);
    }
    // The answer to the question "Nach älteren Ablage-Berichten suchen?".
    void Frage(bool ja)
    {
        boxen.handleDialog([ja](QDialog& d) {
            auto& f = dynamic_cast<closing::TAbfrageForm&>(d);
            ja ? f.btJaClick() : f.btNeinClick();
            return ja ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
    }
    // Whether the journal tables are bound to the current day (its folder).
    bool AktuellGebunden() const
    {
        return dm->tabTag.databaseName().contains("/aktuell")
            && dm->tabTag.tableName().startsWith("POS_1_2024");
    }
};

} // namespace ablagetest
