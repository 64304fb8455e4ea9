// The goods-group, time and drawer-control reports through the report window over a journal
// written by hand, so that every figure can be computed by hand: on the receipt printer (the
// bytes the printer gets), on A4 (the lines of the PDF the template makes), the limits an
// archive selection sets, and that the goods-group report leaves the journal as it was.

#include "finanzbericht_fixture.h"

#include "closing/abschluss/kb_kaabmenu.h"
#include "closing/berichte/kb_tagesberichte.h"
#include "core/kb_steuer.h"
#include "till/regeln/kas_preis.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

namespace {

using berichttest::Bericht;

// The report routines registered as the program registers them, for the test's time.
struct Berichte : Bericht {
    // Registers the report routines the same way the program does, so that Starten reaches the
    // real goods-group, time and drawer reports.
    Berichte() { closing::VerdrahteTagesberichte(); }
    ~Berichte()
    {
        // Resets every routine for both the current-day and the archive variants, plus FinanzNL
        // and the archive selection, to empty. Without this, the next test, which builds its own
        // Berichte, would start with this test's registrations in place.
        for (const char* v : { "Aktuell", "Ablage" })
            for (const char* n : { "WGUms", "Zeit", "Schub", "Prot" })
                closing::SetzBerichtRoutine(QString(v) + n, {});
        closing::SetzBerichtRoutine("FinanzNL", {});
        closing::SetzAblageAuswahl({});
    }
    // An archived report whose selection sets the limits (the current day's tables stand in
    // for the period tables).
    void Ablage(const QString& gruVon, const QString& gruBis, const QString& zeitVon, const QString& zeitBis)
    {
        // The callback captures by value, so the limit strings still exist when the report window
        // runs it later. Returning true lets the selection go ahead with these limits.
        closing::SetzAblageAuswahl([=](closing::TBerichtDrucken& w) {
            w.nBerichtAbschlNr = -1;
            w.cGruVon = gruVon;
            w.cGruBis = gruBis;
            w.cZeitVon = zeitVon;
            w.cZeitBis = zeitBis;
            return true;
        });
    }
};

// Sales in five goods groups, a storno pair, a goods-group sale stored with its group key in
// the article field, a delivery note, an invoice, two drawer openings, a line of amount 0 and a
// line of 99.999.990,00 at 23:59:30.
void Tag(Bericht& u)
{
    // Receipt 1 has two pieces at 9,99 with no group set. The expected reports put these 19,98
    // under HW, and the 09:00 time is the earliest line, so it is the report start in Kopf.
    u.Zeile({ 1, "Bon", 2, 9.99, 19, "09:00:00" });
    // Receipt 1 also has a line in OB with krab 10: 4,60 less 10 % is 4,14, the OB revenue
    // expected. Because receipt 1 spans two groups, it counts once in each group but only once in
    // the sum of customers.
    u.Zeile({ .beleg = 1,
        .art = "Bon",
        .menge = 1,
        .vk = 4.60,
        .mwst = 7,
        .zeit = "09:00:00",
        .gru = "OB",
        .krab = 10 });
    // Receipts 2 and 3 point to each other through sbeleg. Each is 10,00 less a grab of 10 %, so
    // 9,00. The goods-group report drops the pair, but the time report counts it: +9,00 in
    // 09:00–09:14 and -9,00 in 09:15–09:29.
    u.Zeile({ .beleg = 2,
        .art = "Bon",
        .menge = 1,
        .vk = 10,
        .mwst = 19,
        .zeit = "09:10:00",
        .grab = 10,
        .sbeleg = 3 });
    u.Zeile({ .beleg = 3,
        .art = "Bon",
        .menge = -1,
        .vk = 10,
        .mwst = 19,
        .zeit = "09:20:00",
        .grab = 10,
        .sbeleg = 2 });
    // The group key GE sits in the article field with an empty group. The goods-group report still
    // files it under GE: 3 × 1,50 = 4,50, giving 1,50 per piece.
    u.Zeile({ .beleg = 4,
        .art = "Bon",
        .menge = 3,
        .vk = 1.50,
        .mwst = 7,
        .zeit = "09:30:00",
        .gru = "",
        .isbn = "GE" });
    // This delivery note of 50,00 appears in no expected report. If it were counted, the HW
    // figures would change.
    u.Zeile({ .beleg = 5,
        .art = "Liefersch",
        .menge = 1,
        .vk = 50,
        .mwst = 19,
        .zeit = "09:40:00",
        .lifnr = 31001 });
    // The invoice adds 20,00 and one piece to HW in the goods-group report, but it is absent from
    // the time report. This is why the goods-group total is 20,00 higher, at 100000043,62 against
    // 100000023,62.
    u.Zeile({ .beleg = 6,
        .art = "Rechnung",
        .menge = 1,
        .vk = 20,
        .mwst = 19,
        .zeit = "09:50:00",
        .rechnr = 24001 });
    // A drawer opening with no amount. Its persnr and bez become the drawer report line "1
    // Wechselgeld", under the 10:00:00 time stamp.
    u.Zeile({ .beleg = 7,
        .art = "Schub1",
        .menge = 0,
        .vk = 0,
        .mwst = 0,
        .zeit = "10:00:00",
        .gru = "",
        .isbn = "Schub1",
        .bez = "Wechselgeld",
        .persnr = "1" });
    // Receipt 8 is two lines at 10:05:00, 3 + 2 = 5,00 and two pieces. That time is also the edge
    // the start limit "10:05" must include.
    u.Zeile({ 8, "Bon", 1, 3, 19, "10:05:00" });
    u.Zeile({ 8, "Bon", 1, 2, 19, "10:05:00" });
    // A line of amount 0 in group BR. Its group sums to 0, so the goods-group report prints no BR
    // block.
    u.Zeile({ .beleg = 9, .art = "Bon", .menge = 1, .vk = 0, .mwst = 7, .zeit = "10:20:30", .gru = "BR" });
    // 1000 × 99.999,99 = 99.999.990,00 checks that nine-digit sums fit the 40-character columns.
    // The time 23:59:30 checks that the quarter 23:45:00–23:59:59 and an end limit of 23:59 still
    // include it.
    u.Zeile({ .beleg = 10,
        .art = "Bon",
        .menge = 1000,
        .vk = 99999.99,
        .mwst = 19,
        .zeit = "23:59:30",
        .gru = "SW" });
    // The second drawer opening at 23:59:50 is the latest line of the day. Kopf shows it as the
    // report end, so drawer openings count toward the period even where a report leaves them out.
    u.Zeile({ .beleg = 11,
        .art = "Schub2",
        .menge = 0,
        .vk = 0,
        .mwst = 0,
        .zeit = "23:59:50",
        .gru = "",
        .isbn = "Schub2",
        .bez = "Kontrolle",
        .persnr = "2" });
}

// Builds the expected head: the fixture's head lines, the title, the day's first and last line
// times, and the print date and time, with blank lines where the printout has them.
QStringList Kopf(const char* titel)
{
    return Bericht::Kopf()
        + QStringList { "", titel, "", "Bericht-Start: 05.03.2024 um: 09:00:00",
              "Bericht-Ende : 05.03.2024 um: 23:59:50", "", "Datum: 05.03.2024     Uhrzeit: 10:15:30", "",
              "" };
}

// Forty dashes, the same line width passed to ZeitberichtZeilen.
const QString kStrich(40, '-');

// The goods-group report of that day, computed by hand: HW 19,98 + 9,00 - 9,00 + 20,00 (the
// invoice) + 3,00 + 2,00 from three receipts (the storno pair counts none); OB 4,14; GE 4,50
// (the group key in the article field); BR sums to 0 and is left out; the delivery note and the
// drawer openings count nowhere. Six receipts: 1, 4, 6, 8, 9, 10.
const QStringList kWarengruppen {
    "GE Gemüse",
    kStrich,
    "Kunden       :                   1",
    "Stück        :                3,00",
    "Umsatz       :                4,50",
    "Umsatz/Kunden:                4,50",
    "Umsatz/Stück :                1,50",
    "",
    "",
    "HW Haushaltswaren",
    kStrich,
    "Kunden       :                   3",
    "Stück        :                5,00",
    "Umsatz       :               44,98",
    "Umsatz/Kunden:               14,99",
    "Umsatz/Stück :                9,00",
    "",
    "",
    "OB Obst",
    kStrich,
    "Kunden       :                   1",
    "Stück        :                1,00",
    "Umsatz       :                4,14",
    "Umsatz/Kunden:                4,14",
    "Umsatz/Stück :                4,14",
    "",
    "",
    "SW Schreibwaren",
    kStrich,
    "Kunden       :                   1",
    "Stück        :             1000,00",
    "Umsatz       :         99999990,00",
    "Umsatz/Kunden:         99999990,00",
    "Umsatz/Stück :            99999,99",
    "",
    "",
    "Summe aller Warengruppen",
    kStrich,
    "Kunden       :                   6",
    "Stück        :             1009,00",
    "Umsatz       :        100000043,62",
    "Umsatz/Kunden:         16666673,94",
    "Umsatz/Stück :            99108,07",
    "",
};

// The time report of that day: invoices, delivery notes and drawer openings left out; the
// storno pair counts like any sale. Seven receipts: 1, 2, 3, 4, 8, 9, 10.
const QStringList kZeit {
    "09:00:00 - 09:14:59",
    kStrich,
    "Kunden       :                   2",
    "Stück        :                4,00",
    "Umsatz       :               33,12",
    "Umsatz/Kunden:               16,56",
    "Umsatz/Stück :                8,28",
    "",
    "",
    "09:15:00 - 09:29:59",
    kStrich,
    "Kunden       :                   1",
    "Stück        :               -1,00",
    "Umsatz       :               -9,00",
    "Umsatz/Kunden:               -9,00",
    "",
    "",
    "09:30:00 - 09:44:59",
    kStrich,
    "Kunden       :                   1",
    "Stück        :                3,00",
    "Umsatz       :                4,50",
    "Umsatz/Kunden:                4,50",
    "Umsatz/Stück :                1,50",
    "",
    "",
    "10:00:00 - 10:14:59",
    kStrich,
    "Kunden       :                   1",
    "Stück        :                2,00",
    "Umsatz       :                5,00",
    "Umsatz/Kunden:                5,00",
    "Umsatz/Stück :                2,50",
    "",
    "",
    "23:45:00 - 23:59:59",
    kStrich,
    "Kunden       :                   1",
    "Stück        :             1000,00",
    "Umsatz       :         99999990,00",
    "Umsatz/Kunden:         99999990,00",
    "Umsatz/Stück :            99999,99",
    "",
    "",
    "Summe aller Zeitbereiche",
    kStrich,
    "Kunden       :                   7",
    "Stück        :             1008,00",
    "Umsatz       :        100000023,62",
    "Umsatz/Kunden:         14285717,66",
    "Umsatz/Stück :            99206,37",
    "",
};

// One block per drawer opening, each giving the date and time, then the persnr and the text of
// that journal line.
const QStringList kSchubladen {
    "1. Schublade",
    kStrich,
    "05.03.2024  10:00:00",
    "1  Wechselgeld",
    "",
    "",
    "2. Schublade",
    kStrich,
    "05.03.2024  23:59:50",
    "2  Kontrolle",
    "",
    "",
};

// Each receipt-printer printout ends with a form feed and four CR LF pairs.
const QByteArray kEnde = QByteArray("\x0c") + "\r\n\r\n\r\n\r\n";

// These overloads turn line lists and printer bytes into readable failure messages. Latin-1 maps
// each byte to one character, so control bytes stay visible one for one.
std::string T(const QStringList& l)
{
    return l.join('\n').toStdString();
}
std::string T(const QByteArray& b)
{
    return QString::fromLatin1(b).toStdString();
}

// Hashes the whole file, so the test compares the journal before and after as one value instead of
// field by field.
QByteArray Datei(const QString& pfad)
{
    QFile f(pfad);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

struct Fall {
    const char* auswahl;
    const char* titel;
    const QStringList* zeilen;
    // Empty means the preview shows exactly the lines printed.
    QStringList vorschau; // what the preview list shows on the receipt printer
};

TEST(Tagesberichte, OnTheReceiptPrinterAsComputedByHand)
{
    // Only the goods-group report replaces its preview with the two waiting lines. The other two
    // list the printed lines.
    const Fall faelle[] = {
        { "AktuellWGUms", "        Warengruppenbericht 1", &kWarengruppen,
            { "Bericht wird gedruckt!", "BITTE WARTEN..." } },
        { "AktuellZeit", "             Zeitbericht", &kZeit, {} },
        { "AktuellSchub", "         Schubladenkontrolle", &kSchubladen, {} },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.auswahl);
        // A fresh Berichte and journal for each case, so one report's state cannot reach the next.
        Berichte u;
        Tag(u);
        EXPECT_TRUE(u.Starten(f.auswahl)) << T(u.Meldungen());
        const QStringList erwartet = Kopf(f.titel) + *f.zeilen;
        EXPECT_EQ(u.drucker.bytes(), Bericht::Bytes(erwartet) + kEnde) << T(u.drucker.bytes());
        const QStringList vorschau = f.vorschau.isEmpty() ? erwartet : f.vorschau;
        EXPECT_EQ(u.Druck().Vorschau(), vorschau) << T(u.Druck().Vorschau());
        EXPECT_TRUE(u.Meldungen().isEmpty()) << T(u.Meldungen());
        // After printing, the journal table and the printer are both closed again.
        EXPECT_FALSE(u.dm->tabTag.active());
        EXPECT_FALSE(u.drucker.isOpen());
    }
}

TEST(Tagesberichte, OnA4ThroughTheTemplateIntoAPdf)
{
    const Fall faelle[] = {
        { "AktuellWGUms", "        Warengruppenbericht 1", &kWarengruppen, {} },
        { "AktuellZeit", "             Zeitbericht", &kZeit, {} },
        { "AktuellSchub", "         Schubladenkontrolle", &kSchubladen, {} },
    };
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.auswahl);
        Berichte u;
        u.Vorlage();
        Tag(u);
        // With FIBUCRLF set, the report goes through the A4 template. The printer must then get no
        // bytes, and the preview shows only the A4 notice.
        u.Einstellung([](xb::Table& t) { t.setBool("FIBUCRLF", true); });
        EXPECT_TRUE(u.Starten(f.auswahl)) << T(u.Meldungen());
        EXPECT_TRUE(u.drucker.bytes().isEmpty());
        EXPECT_EQ(u.Druck().Vorschau(), QStringList { "Bericht wir auf DinA4 gedruckt" });
        ASSERT_TRUE(u.layout.has_value());
        QStringList erwartet;
        // The layout's detail lines drop trailing blanks, so the expected lines are trimmed the
        // same way before comparing.
        for (QString z : Kopf(f.titel) + *f.zeilen) {
            while (z.endsWith(' '))
                z.chop(1);
            erwartet << z;
        }
        EXPECT_EQ(u.layout->lines(rpt::BandKind::Detail), erwartet)
            << T(u.layout->lines(rpt::BandKind::Detail));
        // Without pdftotext, only the layout lines are checked.
        if (pdftotext.isEmpty())
            continue;
        QProcess p;
        p.start(pdftotext, { "-layout", u.dir.path() + "/finanz.pdf", "-" });
        ASSERT_TRUE(p.waitForFinished(30000));
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        // Checks the first line and the second to last, because the last is empty. Trimming them
        // lets the PDF text's own spacing differ.
        for (const QString& z : { f.zeilen->first(), f.zeilen->at(f.zeilen->size() - 2) })
            if (!z.isEmpty()) {
                EXPECT_TRUE(text.contains(z.trimmed())) << z.toStdString() << "\n" << text.toStdString();
            }
        if (f.zeilen == &kWarengruppen) {
            // The full nine-digit total line must appear in the PDF text.
            EXPECT_TRUE(text.contains("Umsatz       :        100000043,62")) << text.toStdString();
        }
    }
}

TEST(Tagesberichte, TheGoodsGroupReportLeavesTheJournalAsItWas)
{
    Berichte u;
    Tag(u);
    const QString pos = QDir(u.dm->tabTag.databaseName()).filePath(u.dm->tabTag.tableName());
    // Commit first, so the hashed file holds every line Tag wrote, before the report runs.
    u.dm->tabTag.commit();
    const QByteArray vorher = Datei(pos);
    EXPECT_TRUE(u.Starten("AktuellWGUms"));
    EXPECT_EQ(Datei(pos), vorher);
    // The goods-group sale keeps its empty group.
    u.dm->tabTag.open();
    // With no index, goTo(5) counts by record order: lines of receipts 1, 1, 2, 3, 4. So record 5
    // is receipt 4's goods-group line.
    u.dm->tabTag.setTag({});
    u.dm->tabTag.goTo(5);
    EXPECT_EQ(u.dm->tabTag.asString("GRU").trimmed(), "");
    EXPECT_EQ(u.dm->tabTag.asString("ISBN").trimmed(), "GE");
}

TEST(Tagesberichte, LimitsOfAnArchiveSelectionFilterOnlyThatReport)
{
    Berichte u;
    Tag(u);
    // Goods groups "HW" to "OB": GE and SW are left out, and receipts 4 and 10 with them.
    u.Ablage("HW", "OB", "09:15", "23:59");
    EXPECT_TRUE(u.Starten("AblageWGUms")) << T(u.Meldungen());
    const QByteArray ablage = u.drucker.bytes();
    EXPECT_TRUE(ablage.contains("HW Haushaltswaren") && ablage.contains("OB Obst")) << T(ablage);
    EXPECT_FALSE(ablage.contains("GE ") || ablage.contains("SW ")) << T(ablage);
    EXPECT_TRUE(ablage.contains(
        Bericht::Bytes({ "Summe aller Warengruppen", kStrich, "Kunden       :                   3",
            "Stück        :                6,00", "Umsatz       :               49,12" })))
        << T(ablage);

    // The time from 09:15 to 23:59: the first quarter hour is left out, 23:59:30 stays in.
    u.drucker.clear();
    // The same selection limits the time report. The quarter of receipts 1 and 2 disappears, while
    // receipt 10 at 23:59:30 stays.
    EXPECT_TRUE(u.Starten("AblageZeit"));
    const QByteArray zeit = u.drucker.bytes();
    EXPECT_FALSE(zeit.contains("09:00:00 - 09:14:59"));
    EXPECT_TRUE(zeit.contains("23:45:00 - 23:59:59")) << T(zeit);

    // The current day's reports that follow are not limited.
    for (const auto& [auswahl, zeilen] :
        { std::pair { "AktuellWGUms", &kWarengruppen }, std::pair { "AktuellZeit", &kZeit } }) {
        u.drucker.clear();
        EXPECT_TRUE(u.Starten(auswahl));
        EXPECT_TRUE(u.drucker.bytes().contains(Bericht::Bytes(*zeilen))) << auswahl << "\n"
                                                                         << T(u.drucker.bytes());
    }
}

TEST(Tagesberichte, TimeLimitsIncludeTheWholeLastMinute)
{
    struct Fall {
        const char* name;
        const char* von;
        const char* bis;
        QStringList viertel; // the quarter hours printed
    };
    // An end minute includes its whole minute: "09:30" keeps receipt 4 at 09:30:00, and "09:29"
    // drops it. A start of "10:05" keeps receipt 8 at 10:05:00, and "10:06" drops it. Unreadable
    // limits act as no limit. Receipt 9's quarter never prints, since its amount is 0.
    const Fall faelle[] = {
        { "OhneGrenze", "", "", { "09:00", "09:15", "09:30", "10:00", "23:45" } },
        { "Vorgabe", "00:00", "23:59", { "09:00", "09:15", "09:30", "10:00", "23:45" } },
        { "EndeMitLetzterMinute", "", "09:30", { "09:00", "09:15", "09:30" } },
        { "EndeVorDerMinute", "", "09:29", { "09:00", "09:15" } },
        { "AnfangAufDerSekunde", "10:05", "", { "10:00", "23:45" } },
        { "AnfangDanach", "10:06", "", { "23:45" } },
        { "Unlesbar", "abc", "99:99", { "09:00", "09:15", "09:30", "10:00", "23:45" } },
    };
    Bericht u;
    Tag(u);
    // LiesTagZeilen needs a price finding built from the module's tables and settings and the
    // active clock, as the report window uses.
    till::Preisfindung preise(till::PreisTabellen::AusModul(*u.dm),
        till::PreisEinstellungen::Lesen(u.dm->tabVardat, u.dm->VardatTable, u.hau.get()),
        vdsys::activeClock());
    const std::vector<closing::TagZeile> zeilen = closing::LiesTagZeilen(u.dm->tabTag, preise);
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        QStringList gedruckt;
        // Keeps only quarter headings of the form "hh:mm:ss - hh:mm:ss", which are 19 characters
        // with " - " at position 8, and records their start as hh:mm.
        for (const QString& z : closing::ZeitberichtZeilen(zeilen, f.von, f.bis, 40))
            if (z.size() == 19 && z.mid(8, 3) == " - ")
                gedruckt << z.left(5);
        EXPECT_EQ(gedruckt, f.viertel);
    }
}

TEST(Tagesberichte, NoDataPrintsTheHeadAndTheEmptySummary)
{
    Berichte u;
    // An empty journal still prints the head and the summary block with zero customers, pieces and
    // revenue. The per-customer and per-piece lines are absent, since there is nothing to divide
    // by.
    EXPECT_TRUE(u.Starten("AktuellWGUms"));
    EXPECT_TRUE(u.drucker.bytes().endsWith(
        Bericht::Bytes({ "Summe aller Warengruppen", kStrich, "Kunden       :                   0",
            "Stück        :                0,00", "Umsatz       :                0,00", "" })
        + kEnde))
        << T(u.drucker.bytes());
    u.drucker.clear();
    EXPECT_TRUE(u.Starten("AktuellSchub"));
    // With no openings, both drawer blocks are printed with empty bodies.
    EXPECT_TRUE(u.drucker.bytes().endsWith(
        Bericht::Bytes({ "1. Schublade", kStrich, "", "", "2. Schublade", kStrich, "", "" }) + kEnde));
}

TEST(Tagesberichte, TheChecklistsGoodsGroupButtonPrintsTheReport)
{
    Berichte u;
    Tag(u);
    closing::TKaAbMenu w;
    w.BerichtStarten
        = [&u](const QString& auswahl) { return closing::BerichtStartenMitErgebnis(auswahl, u.welt); };
    w.show();
    // The report window opens as a dialog. FormActivate runs it, and then its result is returned.
    u.boxen.handleDialog([](QDialog& d) {
        dynamic_cast<closing::TBerichtDrucken&>(d).FormActivate();
        return d.result();
    });
    QTest::mouseClick(w.btWgBericht, Qt::LeftButton);
    EXPECT_EQ(
        u.drucker.bytes(), Bericht::Bytes(Kopf("        Warengruppenbericht 1") + kWarengruppen) + kEnde);
    // After the report prints, the checklist ticks its goods-group box.
    EXPECT_TRUE(w.cbWgBericht->isChecked());
    EXPECT_TRUE(u.Meldungen().isEmpty()) << T(u.Meldungen());
}

TEST(Tagesberichte, TheMainMenusEntriesLeadToTheReports)
{
    Berichte u;
    Tag(u);
    // Menu handlers are cleared before wiring and again at the end, so no other test sees this
    // test's menu.
    core::LoescheMenueHandler();
    closing::VerdrahteBerichte(*u.hau);
    core::MenueAufbauen(*u.hau, "Haupt");
    QStringList gesehen;
    const auto antwort = [&] {
        u.boxen.handleDialog([](QDialog& d) {
            dynamic_cast<closing::TBerichtDrucken&>(d).FormActivate();
            return d.result();
        });
    };
    for (core::TMenueKategorie* k : core::cgMenu(*u.hau)->Kategorien())
        if (k->Caption() == "Berichte")
            for (QPushButton* b : k->Knoepfe())
                if (b->text() == "Warengruppen" || b->text() == "Zeit" || b->text() == "Schublade") {
                    u.drucker.clear();
                    // A dialog handler is queued before each click, because every button opens its
                    // own report window.
                    antwort();
                    b->click();
                    // Each report is recognised by a line only it prints.
                    if (u.drucker.bytes().contains("Summe aller Warengruppen")
                        || u.drucker.bytes().contains("Summe aller Zeitbereiche")
                        || u.drucker.bytes().contains("2. Schublade"))
                        gesehen << b->text();
                }
    EXPECT_EQ(gesehen, (QStringList { "Warengruppen", "Zeit", "Schublade" }));
    core::LoescheMenueHandler();
}

} // namespace

namespace {

// The reports read the tables the report window has bound: for an archive selection the
// period tables it merged (here two archived days written into them by hand), never the
// current day's.
TEST(Tagesberichte, AnArchivedPeriodAcrossTwoDaysIsReadFromThePeriodTables)
{
    Berichte u;
    Tag(u); // the current day, which the archived report must not show
    // The tag "LOKAL" is used when the till runs without a network path, and an empty tag
    // otherwise.
    const QString tag = u.hau->VAR_NETZ ? QString() : QStringLiteral("LOKAL");
    // The period tables lie in the archive folder the report window binds after every report.
    u.hau->VAR_ABLPFAD = u.hau->GibAblPfad();
    ASSERT_TRUE(till::KasRegErzeugen(*u.dm, *u.hau, false, "ZEITRAUM"));
    u.Zeile({ .beleg = 20,
        .art = "Bon",
        .menge = 1,
        .vk = 7,
        .mwst = 19,
        .zeit = "09:00:00",
        .dat = QDate(2024, 3, 4) });
    u.Zeile({ .beleg = 31,
        .art = "Bon",
        .menge = 2,
        .vk = 1.5,
        .mwst = 19,
        .zeit = "09:05:00",
        .dat = QDate(2024, 3, 5) });
    ASSERT_TRUE(till::KasRegErzeugen(*u.dm, *u.hau, false, tag));
    closing::SetzAblageAuswahl([](closing::TBerichtDrucken& w) {
        // The selection reads from the period tables, under the name the report window merges them
        // into.
        w.cDruAbl = "ZEITRAUMDRU";
        w.nBerichtAbschlNr = -1;
        w.cZeitVon = "00:00";
        w.cZeitBis = "23:59";
        return true;
    });
    // The head spans both archived days, from receipt 20 on 04.03 to receipt 31 on 05.03. This
    // shows the current day's 23:59:50 is not read.
    const QStringList kopf = Bericht::Kopf()
        + QStringList { "", "             Zeitbericht", "", "Bericht-Start: 04.03.2024 um: 09:00:00",
              "Bericht-Ende : 05.03.2024 um: 09:05:00", "", "Datum: 05.03.2024     Uhrzeit: 10:15:30", "",
              "" };
    EXPECT_TRUE(u.Starten("AblageZeit")) << T(u.Meldungen());
    // Both receipts fall in the 09:00 quarter although their dates differ. The figures are 7,00 +
    // 2 × 1,50 = 10,00, three pieces and two customers, so 10,00 / 3 = 3,33 per piece.
    EXPECT_EQ(u.drucker.bytes(),
        Bericht::Bytes(kopf
            + QStringList { "09:00:00 - 09:14:59", kStrich, "Kunden       :                   2",
                "Stück        :                3,00", "Umsatz       :               10,00",
                "Umsatz/Kunden:                5,00", "Umsatz/Stück :                3,33", "", "",
                "Summe aller Zeitbereiche", kStrich, "Kunden       :                   2",
                "Stück        :                3,00", "Umsatz       :               10,00",
                "Umsatz/Kunden:                5,00", "Umsatz/Stück :                3,33", "" })
            + kEnde)
        << T(u.drucker.bytes());
    u.drucker.clear();
    EXPECT_TRUE(u.Starten("AblageProt"));
    EXPECT_TRUE(u.drucker.bytes().contains("1 Bon 20") && u.drucker.bytes().contains("1 Bon 31"))
        << T(u.drucker.bytes()) << T(u.Meldungen());
    // Receipt 3 exists only in the current day, so it must not appear in the archived protocol.
    EXPECT_FALSE(u.drucker.bytes().contains("1 Bon 3\r\n")) << T(u.drucker.bytes());

    // Afterwards the current day is bound again and its report is the day's.
    u.drucker.clear();
    // After the archive reports, the current day's tables are bound again, and its time report is
    // the full one.
    EXPECT_TRUE(u.Starten("AktuellZeit"));
    EXPECT_EQ(u.drucker.bytes(), Bericht::Bytes(Kopf("             Zeitbericht") + kZeit) + kEnde);
}

} // namespace
