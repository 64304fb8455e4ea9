// "Berichte-Ablage" through the program's own windows, with "Alle Berichte auf DinA4 drucken":
// the main window started and shown, the till screen left for the main menu, the report
// window, the archive selection and the preview each run modally with their own event loop, so
// that every activation the window system sends on the way reaches the windows as in the
// program; and, as on a machine with two tills of one user (or a test run beside the till),
// another program starting meanwhile on its own local folder.
#include "closing/ablage/kb_ablausw.h"
#include "closing/abschluss/abschluss_verdrahtung.h"
#include "closing/berichte/kb_bericht_rahmen.h"
#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/kb_steuer.h"
#include "core/kb_struktur.h"
#include "support/installation.h"
#include "support/temp_dir.h"
#include "system/config.h"
#include "system/message_service.h"
#include "system/program.h"
#include "till/bildschirm/kb_kas.h"
#include "till/kas_dienste.h"
#include "till/kas_register.h"
#include "till/kas_verdrahtung.h"
#include "xbase/table.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

class AblageImFenster : public ::testing::Test {
protected:
    vdtest::TempDir dir;
    vdsys::ScriptedMessageService boxes;
    std::unique_ptr<vdsys::ScopedMessageService> scoped;
    vdtest::Installation inst { dir.path() };
    std::unique_ptr<core::Tfokbhau>& hau = inst.hau;
    std::unique_ptr<core::TdmKasse>& dm = inst.dm;
    QStringList fehler;
    till::KasDienste dienste; // the program's services, without a TSE

    void SetUp() override
    {
        vdsys::resetProgramEnd();
        scoped = std::make_unique<vdsys::ScopedMessageService>(boxes);
        boxes.setFailureHandler([this](const QString& m) {
            fehler << m;
            ADD_FAILURE() << m.toStdString();
        });
        ASSERT_TRUE(inst.Demo());
        inst.Einstellungen({ { "FIBUCRLF", true } }); // "Alle Berichte auf DinA4 drucken"
        inst.Programm([this](core::Tfokbhau& h, core::TdmKasse&) {
            till::RichteKasDiensteEin(dienste);
            till::SetzKasDienste(&dienste);
            till::VerdrahteKasse(h);
            closing::VerdrahteAbschluss(h);
        });
        ASSERT_TRUE(hau->isVisible());
        ArchivTag();
        // The cashier leaves the till screen for the main menu, as with Escape.
        if (till::Tfokbkas* k = till::fokbkas()) {
            QWidget* f = QApplication::focusWidget();
            QTest::keyClick(f && k->isAncestorOf(f) ? f : k, Qt::Key_Escape);
            QApplication::processEvents();
        }
        ASSERT_EQ(till::fokbkas(), nullptr) << "the till screen is still open";
    }
    void TearDown() override
    {
        inst.Beenden();
        closing::LoescheBerichtVerdrahtung(); // the program's reports, wired at its start
        till::SetzKasDienste(nullptr);
        vdsys::resetProgramEnd();
    }

    // A closed day in the archive: 04.03.2024, one sale of 10,00 cash at 09:00, its closing.
    void ArchivTag()
    {
        const QString wurzel = hau->GibAblPfad();
        const QString jahr = wurzel + "2024/";
        QDir().mkpath(jahr);
        const QString ablage = hau->VAR_ABLPFAD;
        hau->VAR_ABLPFAD = jahr;
        ASSERT_TRUE(till::KasRegErzeugen(*dm, *hau, false, "20240304_080000"));
        hau->VAR_ABLPFAD = ablage;
        xb::Table& t = dm->tabTag;
        t.append();
        t.setNumber("BELEGNR", 1);
        t.setString("KASSNR", "1");
        t.setString("ART", "Bon");
        t.setString("GRU", "HW");
        t.setString("ISBN", "10001");
        t.setString("BEZ", "Hammer");
        t.setNumber("MENGE", 2);
        t.setNumber("VK", 5);
        t.setNumber("MWSTSATZ", 19);
        t.setDate("DAT", QDate(2024, 3, 4));
        t.setString("ZEIT", "09:00");
        t.post();
        xb::Table& g = dm->tabGeld;
        g.append();
        g.setNumber("BELEGNR", 1);
        g.setString("KASSNR", "1");
        g.setString("ART", "Einnahme");
        g.setString("KENNZ", "Bar");
        g.setNumber("BETRAG", 10);
        g.setDate("DAT", QDate(2024, 3, 4));
        g.setString("ZEIT", "09:00");
        g.post();
        for (xb::Table* x : { &dm->tabTag, &dm->tabGeld, &dm->tabBestand, &dm->tabProt, &dm->tabBelege })
            x->close();
        ASSERT_TRUE(
            till::KasRegErzeugen(*dm, *hau, false, hau->VAR_NETZ ? QString() : QStringLiteral("LOKAL")));
        xb::Table ab;
        ab.setDatabaseName(wurzel + "DSFV_AB/");
        ab.setTableName("DSFV_AB.DBF");
        ab.open();
        ab.append();
        ab.setString("KASSNR", "1");
        ab.setNumber("ABSCHLNR", 1);
        ab.setDate("DATUM", QDate(2024, 3, 4));
        ab.setString("ZEIT", "09:00");
        ab.setMemoText("FPFAD", QDir::cleanPath(jahr));
        ab.setString("FNAME", "20240304_080000");
        ab.setDate("STDATUM", QDate(2024, 3, 4));
        ab.setString("STZEIT", "09:00");
        ab.setDate("ENDDATUM", QDate(2024, 3, 4));
        ab.setString("ENDZEIT", "09:00");
        ab.setNumber("BELVON", 1);
        ab.setNumber("BELBIS", 1);
        ab.post();
        ab.close();
    }

    // Clicks the menu button text below the category kategorie of the main window.
    void Menue(const QString& kategorie, const QString& knopf)
    {
        // The category's buttons follow its header in the column; the header folds them out.
        const QList<QPushButton*> knoepfe = core::cgMenu(*hau)->findChildren<QPushButton*>();
        const auto kopf = std::find_if(
            knoepfe.begin(), knoepfe.end(), [&](QPushButton* b) { return b->text() == kategorie; });
        ASSERT_NE(kopf, knoepfe.end()) << kategorie.toStdString();
        const auto ziel
            = std::find_if(kopf, knoepfe.end(), [&](QPushButton* b) { return b->text() == knopf; });
        ASSERT_NE(ziel, knoepfe.end()) << knopf.toStdString();
        if (!(*ziel)->isVisible()) {
            (*kopf)->click();
            QApplication::processEvents();
        }
        if ((*ziel)->isVisible()) {
            (*ziel)->click();
            QApplication::processEvents();
            return;
        }
        for (QPushButton* b : core::cgMenu(*hau)->findChildren<QPushButton*>())
            if (b->text() == knopf && b->isVisible()) {
                b->click();
                QApplication::processEvents();
                return;
            }
        QStringList da;
        for (QPushButton* b : core::cgMenu(*hau)->findChildren<QPushButton*>())
            da << b->text() + (b->isVisible() ? "" : " (verborgen)");
        ADD_FAILURE() << "kein Menüknopf " << knopf.toStdString() << ": " << da.join(", ").toStdString();
    }
};

// The archived day's report of every kind on A4, chosen through the period button of the
// archive selection: each reaches its preview, none finds its line table missing ("Die
// Datenquelle …/_finanz.dbf der Vorlage … wurde nicht gefunden.") because another till of the
// same user deleted it.
TEST_F(AblageImFenster, EveryArchivedReportOnA4ReachesItsPreview)
{
    for (const char* bericht : { "Journal", "Zeit", "Warengruppen", "Schubladen", "Finanz" }) {
        SCOPED_TRACE(bericht);
        bool vorschau = false;
        // Meanwhile another till of this user starts on this machine, with its own local
        // folder: at its start it deletes the line tables of its temporary folder (whenever the
        // report lets events through, once it finds one there).
        const QString andere = vdsys::activeConfig().tempFolder(dir.path() + "/local2/");
        QTimer andereKasse;
        QObject::connect(&andereKasse, &QTimer::timeout, [&] {
            for (const QString& n : QDir(andere).entryList({ "_finanz.*" }, QDir::Files)) {
                QFile::remove(andere + "/" + n);
                andereKasse.stop();
            }
        });
        andereKasse.start(0);
        boxes.handleDialog([](QDialog& d) { return d.exec(); }); // the report window
        boxes.handleDialog([](QDialog& d) { // the archive selection
            auto& a = dynamic_cast<closing::TAblageAuswahl&>(d);
            QTimer::singleShot(0, &a, [&a] {
                a.edDatVon->setText("04.03.2024");
                a.edDatBis->setText("04.03.2024");
                a.btStartClick();
            });
            return a.exec();
        });
        boxes.handleDialog([&vorschau](QDialog& d) { // the preview
            vorschau = true;
            QTimer::singleShot(0, &d, [&d] { d.reject(); });
            return d.exec();
        });
        Menue("Berichte-Ablage", bericht);
        EXPECT_TRUE(vorschau);
        EXPECT_EQ(boxes.pendingAnswers(), 0);
        EXPECT_TRUE(fehler.isEmpty()) << fehler.join("\n").toStdString();
        fehler.clear();
    }
}

} // namespace
