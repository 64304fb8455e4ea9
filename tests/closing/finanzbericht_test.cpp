// The financial report through the report window: a day whose figures are computed by hand,
// on the receipt printer (the lines and the bytes the printer gets) and on A4 (the lines of
// the PDF the template Finanzbericht.rtm makes); the output-mode rules, the end of the
// document per printer, the failures (no template, printer failing, port not there) and the
// printing state put back after every report.

#include "finanzbericht_fixture.h"

#include "closing/abschluss/kb_kaabmenu.h"
#include "core/kb_steuer.h"
#include "till/druck/kas_druck_format.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

namespace {

using berichttest::Bericht;

// The day of the fixture with every section (berichttest::FinanzTag).
void Tag(Bericht& u)
{
    // Fills the journal, the money table and the opening cash with the fixture's day.
    berichttest::FinanzTag(u);
}

// The report of that day, computed by hand (turnover 19,98 + 9,00 - 9,00 at 19 %, 4,05 at
// 7 %, 25,00 + 30,00 at 0 %; takings in cash 85,00 - 20,00 transferred - 5,97 change; cash
// at the end 100 + 30 - 5,97 + 25 + 30 - 12,50 + 50 - 20 - 0,50).
const QStringList kTagZeilen {
    "",
    "          Finanzbericht 1 1",
    "            Bericht-Nr.: 1",
    "",
    "Bericht-Start: 05.03.2024 um: 09:00:00",
    "Bericht-Ende : 05.03.2024 um: 11:00:00",
    "",
    "Datum: 05.03.2024     Uhrzeit: 10:15:30",
    "",
    "",
    "         Rechnungen (Auftrag)",
    "----------------------------------------",
    "1001        K100                   70,00",
    "----------------------------------------",
    "Gesamt                             70,00",
    "",
    "",
    "           Anfangsbestände",
    "----------------------------------------",
    "Bar EUR                  100,00",
    "Karte EUR                  0,00",
    "Scheck EUR                 0,00",
    "----------------------------------------",
    "Gesamt EUR               100,00",
    "",
    "",
    "           Umsatzübersicht",
    "----------------------------------------",
    "19,00%: EUR               19,98",
    "7,00%: EUR                 4,05",
    "0,00%: EUR                55,00",
    "----------------------------------------",
    "Gesamt EUR                79,03",
    "",
    "",
    "  Bon-Stornos (nicht Umsatzrelevant)",
    "----------------------------------------",
    "Gesamt        -9,00 EUR",
    "",
    "",
    "         bezahlte Rechnungen",
    "----------------------------------------",
    "900         K7                     30,00",
    "----------------------------------------",
    "Gesamt                             30,00",
    "",
    "",
    "              Gutscheine",
    "----------------------------------------",
    "Gutscheinausgabe  EUR     25,00",
    "Gutscheineinnahme EUR      0,00",
    "----------------------------------------",
    "Summe EUR                 25,00",
    "",
    "",
    "              Einnahmen",
    "----------------------------------------",
    "Bar     EUR               59,03",
    "Karte   EUR               20,00",
    "----------------------------------------",
    "Gesamt EUR                79,03",
    "",
    "",
    "             Umbuchungen",
    "----------------------------------------",
    "Bar       -> Karte        20,00 EUR",
    "",
    "",
    "               Einlagen",
    "----------------------------------------",
    "Bar     EUR               50,00",
    "----------------------------------------",
    "Gesamt EUR                50,00",
    "",
    "",
    "              Entnahmen",
    "----------------------------------------",
    "Scheck  EUR              -15,00",
    "----------------------------------------",
    "Gesamt EUR               -15,00",
    "",
    "",
    "             Barausgaben",
    "----------------------------------------",
    "05.03.2024: Porto",
    "Bar     EUR              -12,50",
    "----------------------------------------",
    "Gesamt EUR               -12,50",
    "",
    "",
    "          Differenz Soll-Ist",
    "----------------------------------------",
    "Bar Diff. EUR        -0,50",
    "",
    "",
    "             Endbestände",
    "----------------------------------------",
    "Bar     EUR              196,03",
    "Karte   EUR               20,00",
    "Scheck  EUR              -15,00",
    "----------------------------------------",
    "Gesamt EUR               201,03",
    "",
};

// Form feed and the four feeds of the demo printer (druckoncl "C", no shared display line).
const QByteArray kEnde = QByteArray("\x0c") + "\r\n\r\n\r\n\r\n";

// Joins the lines with newlines for readable failure output.
std::string T(const QStringList& l)
{
    return l.join('\n').toStdString();
}

TEST(Finanzbericht, OnTheReceiptPrinterLineByLineAsComputedByHand)
{
    Bericht u;
    Tag(u);
    // Starten returns what BerichtStartenMitErgebnis returns. The boxes are printed only if that
    // result is false.
    EXPECT_TRUE(u.Starten("AktuellFinanz")) << T(u.Meldungen());

    // The German receipt report is the till's receipt header followed by the report lines.
    const QStringList erwartet = Bericht::Kopf() + kTagZeilen;
    EXPECT_EQ(u.Druck().Vorschau(), erwartet) << T(u.Druck().Vorschau());
    // Each line goes to the port converted by UmlauteNachOem, encoded in code page 1252 and ended
    // by CR LF (for example "Anfangsbestände"), then the end of the document.
    EXPECT_EQ(u.drucker.bytes(), Bericht::Bytes(erwartet) + kEnde);
    EXPECT_TRUE(u.Meldungen().isEmpty()) << T(u.Meldungen());
    EXPECT_FALSE(u.layout.has_value()); // no A4 report
    // The report's port is closed again, the journal bound to the day and closed, the
    // balances of BESTAND_ brought up to date.
    EXPECT_EQ(u.portsGeoeffnet, 1);
    // Exactly one port was handed out, and it is closed after the report.
    EXPECT_FALSE(u.drucker.isOpen());
    EXPECT_FALSE(u.dm->tabTag.active());
    EXPECT_FALSE(u.dm->tabGeld.active());
    EXPECT_FALSE(u.dm->tabBestand.active());
    EXPECT_FALSE(u.dm->tabProt.active());
    // The report leaves BESTAND_ closed, so it must be opened before SBBAR can be read. SBBAR
    // holds the cash end balance printed as "Bar     EUR              196,03".
    u.dm->tabBestand.open();
    u.dm->tabBestand.first();
    EXPECT_DOUBLE_EQ(u.dm->tabBestand.asNumber("SBBAR"), 196.03);
}

TEST(Finanzbericht, OnA4ThroughTheTemplateOfTheProgramIntoAPdf)
{
    Bericht u;
    u.Vorlage();
    Tag(u);
    u.Einstellung([](xb::Table& t) { t.setBool("FIBUCRLF", true); });
    // A copied template together with FIBUCRLF sends the report to A4.
    EXPECT_TRUE(u.Starten("AktuellFinanz")) << T(u.Meldungen());

    // Nothing on the receipt printer, the note alone in the preview list.
    EXPECT_TRUE(u.drucker.bytes().isEmpty());
    EXPECT_EQ(u.Druck().Vorschau(), QStringList { "Bericht wird auf DinA4 gedruckt!" });
    ASSERT_TRUE(u.layout.has_value());
    // The template's field drops trailing blanks; the lines are those of the receipt printer.
    QStringList erwartet;
    for (const QString& z : Bericht::Kopf() + kTagZeilen) {
        QString t = z;
        while (t.endsWith(' '))
            t.chop(1);
        erwartet << t;
    }
    EXPECT_EQ(u.layout->lines(rpt::BandKind::Detail), erwartet);
    // The day's lines need more than one page.
    EXPECT_GE(u.layout->pageCount(), 2);
    EXPECT_EQ(
        u.layout->lines(rpt::BandKind::Footer).last(), QString("Seite %1 von %1").arg(u.layout->pageCount()));
    // The report's temporary table is closed again afterwards.
    EXPECT_EQ(u.dm->Temp2Table.active(), false);

    // When VD_BILDER_ORDNER is set, the PDF is also copied there for viewing. A failed copy is not
    // checked.
    if (const QString kopie = qEnvironmentVariable("VD_BILDER_ORDNER"); !kopie.isEmpty()) {
        QDir().mkpath(kopie);
        QFile::remove(kopie + "/finanzbericht.pdf");
        QFile::copy(u.dir.path() + "/finanz.pdf", kopie + "/finanzbericht.pdf");
    }
    // The PDF's text as a reader extracts it.
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) not installed";
    QProcess p;
    p.start(pdftotext, { "-layout", u.dir.path() + "/finanz.pdf", "-" });
    // Waits up to 30 seconds for the extraction.
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    // Spot checks across the PDF: title, invoice, a turnover rate, transfer, grand total and the
    // page footer.
    for (const char* zeile :
        { "Finanzbericht 1 1", "1001        K100                   70,00", "19,00%: EUR               19,98",
            "Bar       -> Karte        20,00 EUR", "Gesamt EUR               201,03", "Seite 1 von" })
        EXPECT_TRUE(text.contains(QString::fromUtf8(zeile))) << zeile << "\n" << text.toStdString();
}

TEST(Finanzbericht, ForcedToTheReceiptPrinterEvenWithAPrinterDriver)
{
    Bericht u;
    u.Vorlage();
    Tag(u);
    u.Einstellung([](xb::Table& t) { t.setBool("FIBUCRLF", true); });
    u.hau->lForceBelegDruck = true;
    EXPECT_TRUE(u.Starten("AktuellFinanz"));
    EXPECT_FALSE(u.layout.has_value());
    // The header and all the lines reach the port exactly as in the plain receipt-printer run.
    EXPECT_EQ(u.drucker.bytes(), Bericht::Bytes(Bericht::Kopf() + kTagZeilen) + kEnde);
    // Put back as the caller had it.
    EXPECT_TRUE(u.hau->lForceBelegDruck);
}

// No journal records are written. ausgabeziel.normal set to false alone is enough for A4, without
// FIBUCRLF.
TEST(Finanzbericht, LNormalFalseFromTheCallerGivesA4)
{
    Bericht u;
    u.Vorlage();
    u.hau->ausgabeziel.normal = false; // the checklist's "Finanzbericht (DIN A4)"
    EXPECT_TRUE(u.Starten("AktuellFinanz"));
    ASSERT_TRUE(u.layout.has_value());
    EXPECT_TRUE(u.drucker.bytes().isEmpty());
    // The caller's value is left as it was.
    EXPECT_FALSE(u.hau->ausgabeziel.normal);
}

// Each case builds its own Bericht, so settings from one case never reach the next. warnungen is
// the number of boxes that case expects.
TEST(Finanzbericht, PrintingStateIsPutBackWhateverHappened)
{
    struct Fall {
        const char* name;
        std::function<void(Bericht&)> vorher;
        int warnungen = 0;
    };
    const Fall faelle[] = {
        { "Belegdrucker", [](Bericht&) {} },
        { "DinA4",
            [](Bericht& u) {
                u.Vorlage();
                // The A4 case uses a copied template with DRUCKONCL set to "L".
                u.Einstellung([](xb::Table& t) { t.setString("DRUCKONCL", "L"); });
            } },
        { "DinA4OhneVorlage",
            [](Bericht& u) { u.Einstellung([](xb::Table& t) { t.setBool("FIBUCRLF", true); }); }, 1 },
        { "DruckerFaellt", [](Bericht& u) { u.drucker.setWriteFails(true); }, 1 },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        Bericht u;
        f.vorher(u);
        const core::Ausgabeziel vorher { .normal = true, .bildschirm = false, .drucker = false };
        u.hau->ausgabeziel = vorher;
        u.hau->lForceBelegDruck = false;
        // The result is ignored here; only the state afterwards is checked.
        u.Starten("AktuellFinanz", f.warnungen);
        // Output target and force flag are restored to exactly what was set before the run.
        EXPECT_EQ(u.hau->ausgabeziel, vorher);
        EXPECT_FALSE(u.hau->lForceBelegDruck);
        EXPECT_FALSE(u.drucker.isOpen());
        EXPECT_FALSE(u.dm->tabTag.active());
        // Every expected box was consumed, so the count of warnings per case matches what was
        // shown.
        EXPECT_EQ(u.boxen.pendingAnswers(), 0);
    }
}

// FIBUCRLF without the copied template: the A4 route fails and the run returns false.
TEST(Finanzbericht, MissingTemplateIsReportedAndNotTakenForSuccess)
{
    Bericht u;
    Tag(u);
    u.Einstellung([](xb::Table& t) { t.setBool("FIBUCRLF", true); });
    EXPECT_FALSE(u.Starten("AktuellFinanz", 1));
    ASSERT_EQ(u.Meldungen().size(), 1);
    // The message names the path where the template was looked for, lokal + "Finanzbericht.rtm".
    EXPECT_TRUE(u.Meldungen()[0].startsWith(
        "Bericht: Der Bericht konnte nicht angezeigt werden:\n" + u.lokal + "Finanzbericht.rtm\nDie Vorlage"))
        << T(u.Meldungen());
    EXPECT_FALSE(u.layout.has_value());
}

TEST(Finanzbericht, PrinterFailingIsReportedOnceAndNotTakenForSuccess)
{
    Bericht u;
    Tag(u);
    u.drucker.setWriteFails(true);
    // Writes fail: one box, and the result is false.
    EXPECT_FALSE(u.Starten("AktuellFinanz", 1));
    ASSERT_EQ(u.Meldungen().size(), 1) << T(u.Meldungen());
    EXPECT_TRUE(u.Meldungen()[0].startsWith(
        "Druckfehler: Der Ausdruck konnte nicht an den Drucker gesendet werden."));
    // The lines still reached the preview list.
    EXPECT_EQ(u.Druck().Vorschau(), Bericht::Kopf() + kTagZeilen);
}

TEST(Finanzbericht, PortThatCannotBeOpenedIsReportedAndTheReportGoesOn)
{
    Bericht u;
    Tag(u);
    // The port cannot be opened: one box, and the result stays true.
    u.drucker.setOpenResult(false);
    EXPECT_TRUE(u.Starten("AktuellFinanz", 1));
    EXPECT_EQ(u.Meldungen(), QStringList { "Schnittstelle: Fehler beim öffnen von comdrucker" });
    // The lines still reach the preview list, but no bytes reach the port.
    EXPECT_EQ(u.Druck().Vorschau(), Bericht::Kopf() + kTagZeilen);
    EXPECT_TRUE(u.drucker.bytes().isEmpty());
}

// No records and no opening cash are written. Start and end times are blank and every balance is
// 0,00. Sections without entries are left out. Einnahmen and Umbuchungen keep their heading, while
// Einlagen, Entnahmen and Endbestände follow each other without blank lines.
TEST(Finanzbericht, EmptyDayPrintsTheFixedSectionsWithZeros)
{
    Bericht u;
    EXPECT_TRUE(u.Starten("AktuellFinanz"));
    const QStringList erwartet = Bericht::Kopf()
        + QStringList {
              "",
              "          Finanzbericht 1 1",
              "            Bericht-Nr.: 1",
              "",
              "Bericht-Start:  um: ",
              "Bericht-Ende :  um: ",
              "",
              "Datum: 05.03.2024     Uhrzeit: 10:15:30",
              "",
              "",
              "           Anfangsbestände",
              "----------------------------------------",
              "Bar EUR                    0,00",
              "Karte EUR                  0,00",
              "Scheck EUR                 0,00",
              "----------------------------------------",
              "Gesamt EUR                 0,00",
              "",
              "",
              "           Umsatzübersicht",
              "----------------------------------------",
              "----------------------------------------",
              "Gesamt EUR                 0,00",
              "",
              "",
              "              Einnahmen",
              "----------------------------------------",
              "",
              "",
              "             Umbuchungen",
              "----------------------------------------",
              "",
              "",
              "               Einlagen",
              "----------------------------------------",
              "              Entnahmen",
              "----------------------------------------",
              "             Endbestände",
              "----------------------------------------",
              "Bar     EUR                0,00",
              "Karte   EUR                0,00",
              "Scheck  EUR                0,00",
              "----------------------------------------",
              "Gesamt EUR                 0,00",
              "",
          };
    EXPECT_EQ(u.Druck().Vorschau(), erwartet) << T(u.Druck().Vorschau());
}

// ---------------------------------------------------------------- end of the document

TEST(Finanzbericht, EndOfTheDocumentPerPrinter)
{
    // druckoncl, im300 and lfanz are written to DRUCKONCL, IM300 and DRULFANZ. ende is the byte
    // tail expected after the last line.
    struct Fall {
        const char* name;
        const char* druckoncl;
        bool im300;
        int lfanz;
        QByteArray ende;
    };
    // The Seriell case ends with a form feed and two CR LF for lfanz 2. The SeriellMitDisplay case
    // ends with three CR LF, for lfanz 3, followed by a fixed sequence. The Andere case ends with
    // TeilSchnitt(1).
    const Fall faelle[] = {
        { "SeriellMitDisplay", "C", true, 3, QByteArray("\r\n\r\n\r\n\x1d\x56\x31") },
        { "Seriell", "C", false, 2, QByteArray("\x0c\r\n\r\n") },
        { "Andere", "P", false, 1, till::drucktext::TeilSchnitt(1) },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        Bericht u;
        u.Einstellung([&](xb::Table& t) {
            t.setString("DRUCKONCL", f.druckoncl);
            t.setBool("IM300", f.im300);
            t.setNumber("DRULFANZ", f.lfanz);
        });
        EXPECT_TRUE(u.Starten("AktuellFinanz"));
        QByteArray b = u.drucker.bytes();
        // The select sequences are removed before comparing. The second one is built with an
        // explicit length of 3, because its last byte is NUL and a plain C string would stop
        // before it.
        if (f.im300) // a shared line selects the printer around every write
            b.replace(QByteArray("\x1b\x3d\x01"), "").replace(QByteArray("\x1b\x3d\x00", 3), "");
        // The empty day ends with its total line and an empty line, hence the two CR LF before
        // ende. On failure, the last 60 bytes are printed in hex.
        EXPECT_TRUE(b.endsWith("Gesamt EUR                 0,00\r\n\r\n" + f.ende))
            << b.right(60).toHex().toStdString();
    }
}

} // namespace

// ---------------------------------------------------------------- the report selector

namespace {

// The report window as the program starts it: no routine and no archive selection that
// another test of this process wired (the program's whole wiring, say) is left.
struct Rahmen : Bericht {
    // Clears the report wiring both when starting and when ending, so routines wired by other
    // tests in this process neither help nor leak.
    Rahmen() { closing::LoescheBerichtVerdrahtung(); }
    ~Rahmen() { closing::LoescheBerichtVerdrahtung(); }
};

TEST(BerichtRahmen, TheMainMenusReportEntriesLeadToTheReportWindow)
{
    Rahmen u;
    // Menu handlers are cleared before and after, so only VerdrahteBerichte's entries are checked.
    core::LoescheMenueHandler();
    closing::VerdrahteBerichte(*u.hau);
    // Handlers exist for Aktuell1Click through Aktuell6Click and for Ablage1Click through
    // Ablage6Click.
    for (int i = 1; i <= 6; ++i) {
        EXPECT_TRUE(core::HatMenueHandler(QString("Aktuell%1Click").arg(i))) << i;
        EXPECT_TRUE(core::HatMenueHandler(QString("Ablage%1Click").arg(i))) << i;
    }
    QString gesehen;
    // A stub routine for AktuellSchub records which report was active and the window's start text,
    // instead of printing.
    closing::SetzBerichtRoutine("AktuellSchub", [&](closing::TBerichtDrucken& w) {
        gesehen = core::fokbhau()->cBerichtAktiv + " " + w.cStart;
        return true;
    });
    u.boxen.handleDialog([](QDialog& d) {
        dynamic_cast<closing::TBerichtDrucken&>(d).FormActivate();
        return d.result();
    });
    // Builds the main menu, then finds the "Schublade" button in the "Berichte" category.
    core::MenueAufbauen(*u.hau, "Haupt");
    QPushButton* knopf = nullptr;
    for (core::TMenueKategorie* k : core::cgMenu(*u.hau)->Kategorien())
        if (k->Caption() == "Berichte")
            for (QPushButton* b : k->Knoepfe())
                if (b->text() == "Schublade")
                    knopf = b;
    ASSERT_NE(knopf, nullptr);
    knopf->click();
    // The stub is removed before the checks, so it is gone even if one of them fails.
    closing::SetzBerichtRoutine("AktuellSchub", {});
    // The start text has a blank date and time because the journal is empty, as in the empty-day
    // report.
    EXPECT_EQ(gesehen, "AktuellSchub Bericht-Start:  um: ");
    core::LoescheMenueHandler();
}

TEST(BerichtRahmen, AReportOfTheListNotBuiltYetSaysSo)
{
    Rahmen u;
    // With the wiring cleared, AktuellWGUms has no routine: one box, and the result is false.
    EXPECT_FALSE(u.Starten("AktuellWGUms", 1));
    EXPECT_EQ(u.Meldungen(),
        QStringList { "Bericht drucken: Dieser Bericht ist in diesem Programmstand noch nicht verfügbar." });
    EXPECT_TRUE(u.drucker.bytes().isEmpty());
}

TEST(BerichtRahmen, AnUnknownSelectorRunsNoReport)
{
    Rahmen u;
    // An unknown selector gives false with no box, no preview lines and no bytes.
    EXPECT_FALSE(u.Starten("AktuellIrgendwas"));
    EXPECT_TRUE(u.Meldungen().isEmpty());
    EXPECT_TRUE(u.drucker.bytes().isEmpty());
    EXPECT_TRUE(u.Druck().Vorschau().isEmpty());
}

TEST(BerichtRahmen, AnArchivedPeriodGoesThroughTheArchiveSelection)
{
    Rahmen u;
    // Without the selection: a box, no report.
    EXPECT_FALSE(u.Starten("AblageFinanz", 1));
    EXPECT_EQ(u.Meldungen(),
        QStringList { "Bericht drucken: Die Auswahl aus der Ablage ist in diesem Programmstand noch nicht "
                      "verfügbar." });
    EXPECT_EQ(u.portsGeoeffnet, 0);

    // A selection left without a report: nothing.
    int gefragt = 0;
    // A selection that returns false is asked once, and then no report runs and no box is shown.
    closing::SetzAblageAuswahl([&](closing::TBerichtDrucken&) {
        ++gefragt;
        return false;
    });
    EXPECT_FALSE(u.Starten("AblageFinanz"));
    EXPECT_EQ(gefragt, 1);
    EXPECT_EQ(u.portsGeoeffnet, 0);

    // A free date range over the current day's tables (standing in for the period tables).
    closing::SetzAblageAuswahl([](closing::TBerichtDrucken& w) {
        // An nBerichtAbschlNr of -1 makes the report a free date range over the current day's
        // tables.
        w.nBerichtAbschlNr = -1;
        return true;
    });
    EXPECT_TRUE(u.Starten("AblageFinanz"));
    EXPECT_TRUE(u.Druck().Vorschau().contains("       Auswertung über Zeitraum"));
    // The selection is cleared so later tests start without it.
    closing::SetzAblageAuswahl({});
}

TEST(BerichtRahmen, EscapeClosesTheWindowWhenNoReportRuns)
{
    Rahmen u;
    closing::TBerichtDrucken w;
    w.show();
    // Escape closes the idle window as rejected.
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Rejected);
}

} // namespace

// ---------------------------------------------------------------- from the closing checklist

namespace {

TEST(FinanzberichtAusDerListe, TheChecklistsTwoButtonsPrintOnTheReceiptPrinterAndOnA4)
{
    Bericht u;
    u.Vorlage();
    Tag(u);
    // A printer with a driver: the report would go to A4 from the menu.
    u.Einstellung([](xb::Table& t) { t.setBool("FIBUCRLF", true); });
    closing::TKaAbMenu w;
    // The checklist's report call is routed to the fixture's world.
    w.BerichtStarten
        = [&u](const QString& auswahl) { return closing::BerichtStartenMitErgebnis(auswahl, u.welt); };
    w.show();
    u.boxen.handleDialog([](QDialog& d) {
        dynamic_cast<closing::TBerichtDrucken&>(d).FormActivate();
        return d.result();
    });
    // The receipt button prints on the receipt printer even though FIBUCRLF would send a menu call
    // to A4.
    QTest::mouseClick(w.btFiBericht, Qt::LeftButton);
    EXPECT_EQ(u.drucker.bytes(), Bericht::Bytes(Bericht::Kopf() + kTagZeilen) + kEnde);
    EXPECT_FALSE(u.layout.has_value());
    EXPECT_TRUE(w.cbFiBericht->isChecked());

    u.boxen.handleDialog([](QDialog& d) {
        dynamic_cast<closing::TBerichtDrucken&>(d).FormActivate();
        return d.result();
    });
    // The A4 button produces the PDF from the same day.
    QTest::mouseClick(w.btFiDinA4, Qt::LeftButton);
    ASSERT_TRUE(u.layout.has_value());
    EXPECT_EQ(u.layout->lines(rpt::BandKind::Detail).mid(4, 2),
        (QStringList { "", "          Finanzbericht 1 1" }));
    // The checklist's state afterwards: the flags as it leaves them, the journal bound again.
    EXPECT_FALSE(u.hau->lForceBelegDruck);
    EXPECT_TRUE(u.hau->ausgabeziel.normal);
    // After the checklist's runs the journal is left open, unlike after a direct Starten.
    EXPECT_TRUE(u.dm->tabTag.active());
    EXPECT_TRUE(u.Meldungen().isEmpty()) << T(u.Meldungen());
}

} // namespace
