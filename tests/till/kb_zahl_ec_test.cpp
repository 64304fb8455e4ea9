// The payment dialog and the card terminal: the tender counts only when the terminal
// confirmed it; the wait ends on a lost link, a failed start, or the cashier's answer after a
// silence; a confirmed card payment is not cancelled without a question.
#include "support/zahl_fixture.h"

using namespace zahltest;

namespace {

using vdsys::Answer;
using Schritt = TerminalDouble::Schritt;

// Every text below is caption and message joined as meldungen() shows them. This one is for a card
// start that throws, even after the terminal has confirmed.
const QString kFehler = "EC-Zahlung: FEHLER BEI DER EC-ZAHLUNG ODER IN FOLGE DER EC-ZAHLUNG";
// Shown both when the port is gone and when the terminal itself reports that the link is lost.
const QString kWeg
    = "EC-Zahlung: Die Verbindung zum EC-Terminal ist unterbrochen. Die Zahlung wurde nicht übernommen.\r\n"
      "Bitte prüfen Sie am EC-Terminal, ob die Zahlung ausgeführt wurde, und stornieren Sie sie dort "
      "gegebenenfalls.";
// The only question in the cases. The parameterized test answers it from fragen and expects every
// other box as a warning.
const QString kStille
    = "EC-Zahlung: Das EC-Terminal hat seit 120 Sekunden nichts gemeldet. Weiter auf das EC-Terminal "
      "warten?\r\nWenn Sie nicht weiter warten, wird die Zahlung nicht übernommen. Prüfen Sie dann am "
      "EC-Terminal, ob die Zahlung ausgeführt wurde, und stornieren Sie sie dort gegebenenfalls.";

// A step that only counts a sign of life and sets no result, so the case "Confirmed" still needs
// its later Bestaetigt step.
void erfolg(TerminalDouble& t, Tfokbkas&)
{
    // The status information with result 00; the completion is awaited.
    ++t.lebenszeichen;
}

// A refusal with the terminal's reason, with and without a caption of its own.
void datenFehlerhaft(TerminalDouble& t, Tfokbkas&)
{
    // With a caption of its own, the box uses the terminal's caption.
    t.ergebnis
        = { TerminalErgebnis::Art::Abgelehnt, "EC-Gerät", "Daten fehlerhaft! Bitte erneut versuchen!" };
}
void keineAntwort(TerminalDouble& t, Tfokbkas&)
{
    // With no caption, the box falls back to "EC-Zahlung", as the case
    // "RefusedWithAReasonWithoutCaption" expects.
    t.ergebnis = { TerminalErgebnis::Art::Abgelehnt, {},
        "Das EC-Terminal reagiert nicht mehr. Vorgang wird abgebrochen!" };
}
// The terminal reports the lost link itself, while its port still counts as open.
void linkVerloren(TerminalDouble& t, Tfokbkas&)
{
    // Only the kind of result changes; the rest of the result is left as it was.
    t.ergebnis.art = TerminalErgebnis::Art::Unterbrochen;
}

// verbunden is whether a terminal is linked, wirft makes the start throw, and schritte are the
// timed steps the terminal plays. genommen is whether the card tender is booked, ecGestartet
// whether ECZahlung was logged, and mindestensGewartetMs is the least time that must pass on the
// fake clock.
struct EcFall {
    const char* name;
    bool verbunden;
    bool wirft;
    std::vector<Schritt> schritte;
    std::vector<Answer> fragen; // answers to the questions, in order
    QStringList meldungen; // every box, in order
    bool genommen;
    bool ecGestartet;
    qint64 mindestensGewartetMs;
    bool aufgegeben; // the dialog gave the payment up (told the terminal to forget it)
};

void PrintTo(const EcFall& c, std::ostream* os)
{
    *os << c.name;
}

// The Zahlung fixture with an EcFall as parameter.
class ZahlungEc : public Zahlung, public ::testing::WithParamInterface<EcFall> { };

TEST_P(ZahlungEc, TakesTheCardTenderOnlyWhenTheTerminalConfirmedIt)
{
    const EcFall& f = GetParam();
    terminal->verbunden = f.verbunden;
    terminal->wirft = f.wirft;
    terminal->schritte = f.schritte;
    Tfokbkas* k = beleg({ "35,50" });
    ASSERT_NE(k, nullptr);
    const qint64 vorher = uhr.totalWaited();
    imDialog([&](Tfokbzahl& z) {
        // 20 in cash is entered, then 15,50 is put on the card, so with 35,50 due the card covers
        // the rest.
        gib(z, "20");
        enter(z);
        gib(z, "15,50");
        z.btEc->click();
        // A payment that was taken closes the dialog by itself, so no Escape is sent.
        if (f.genommen)
            return;
        // Not taken: the amount stays in the field, nothing is due less, the dialog waits.
        EXPECT_EQ(z.edGegeben->text(), "15,50");
        EXPECT_EQ(z.laTotal->text(), "15,50");
        EXPECT_EQ(belegt(), QStringList({ "Bar 20,00" }));
        EXPECT_TRUE(z.isVisible());
        EXPECT_TRUE(z.btEc->isEnabled());
        EXPECT_TRUE(z.paEin->isEnabled());
        EXPECT_TRUE(z.paECZahl->isHidden());
        EXPECT_TRUE(z.edGegeben->isEnabled());
        // Escape closes the dialog without a question, since no card payment was confirmed.
        QTest::keyClick(z.edGegeben, Qt::Key_Escape);
    });
    // Boxes are scripted in the order the case lists them, before the dialog runs.
    // pendingAnswers() at 0 then shows that every answer was used.
    std::size_t frage = 0;
    for (const QString& m : f.meldungen) {
        if (m == kStille)
            boxes.answer(f.fragen.at(frage++));
        else
            boxes.expectWarning();
    }
    // The whole payment, including the terminal's timed steps, runs inside this click.
    k->btTotal->click();

    EXPECT_EQ(meldungen(), f.meldungen);
    EXPECT_EQ(boxes.pendingAnswers(), 0);
    EXPECT_EQ(log.zeilen.contains("ECZahlung 15,50"), f.ecGestartet);
    // Waiting is measured on the fake clock uhr; for example, the silence case passes at least
    // 120000 ms before it asks.
    EXPECT_GE(uhr.totalWaited() - vorher, f.mindestensGewartetMs);
    EXPECT_FALSE(k->lECActiv);
    // Telling the terminal to forget the payment and logging ECAbbrechen always happen together.
    EXPECT_EQ(terminal->abgebrochen, f.aufgegeben);
    EXPECT_EQ(log.zeilen.contains("ECAbbrechen"), f.aufgegeben);
    if (f.genommen) {
        ASSERT_EQ(log.buchungen.size(), 1u);
        // The card tender is booked as "Scheck" next to the cash.
        EXPECT_EQ(log.buchungen[0].belegt, QStringList({ "Bar 20,00", "Scheck 15,50" }));
        EXPECT_TRUE(k->beleg.lKassKopf);
    } else {
        EXPECT_TRUE(log.buchungen.empty());
        EXPECT_FALSE(k->beleg.lKassKopf);
    }
}

// In SilenceAndTheCashierWaitsOn, the question comes at 120000 ms, Yes goes on waiting, and the
// confirmation at 130000 is taken. In SignsOfLife, no gap between steps (60000, 120000, 180000,
// 230000) reaches 120000 ms, so no question is asked. With no link, the card is taken and
// ECZahlung is never logged.
INSTANTIATE_TEST_SUITE_P(Zahlung, ZahlungEc,
    ::testing::Values(
        EcFall { "Confirmed", true, false, { { 50, erfolg }, { 120, TerminalDouble::Bestaetigt } }, {}, {},
            true, true, 120, false },
        EcFall { "RefusedByTheTerminal", true, false, { { 80, TerminalDouble::Abgebrochen } }, {}, {}, false,
            true, 80, false },
        EcFall { "RefusedWithTheTerminalsReason", true, false, { { 80, datenFehlerhaft } }, {},
            { "EC-Gerät: Daten fehlerhaft! Bitte erneut versuchen!" }, false, true, 80, false },
        EcFall { "RefusedWithAReasonWithoutCaption", true, false, { { 5000, keineAntwort } }, {},
            { "EC-Zahlung: Das EC-Terminal reagiert nicht mehr. Vorgang wird abgebrochen!" }, false, true,
            5000, false },
        EcFall { "LinkDownTakesItWithoutTheTerminal", false, false, {}, {}, {}, true, false, 0, false },
        EcFall { "ErrorWhileStartingIsNotTaken", true, true, {}, {}, { kFehler }, false, true, 0, true },
        EcFall { "LostLinkEndsTheWait", true, false, { { 500, TerminalDouble::Weg } }, {}, { kWeg }, false,
            true, 500, true },
        EcFall { "LostLinkReportedByTheTerminalEndsTheWait", true, false, { { 500, linkVerloren } }, {},
            { kWeg }, false, true, 500, true },
        EcFall { "SilenceAndTheCashierStops", true, false, {}, { Answer::No }, { kStille }, false, true,
            120000, true },
        EcFall { "SilenceAndTheCashierWaitsOn", true, false, { { 130000, TerminalDouble::Bestaetigt } },
            { Answer::Yes }, { kStille }, true, true, 130000, false },
        EcFall { "SignsOfLifeKeepItWaitingWithoutAQuestion", true, false,
            { { 60000, TerminalDouble::Zwischenstatus }, { 120000, TerminalDouble::Zwischenstatus },
                { 180000, TerminalDouble::Zwischenstatus }, { 230000, TerminalDouble::Bestaetigt } },
            {}, {}, true, true, 230000, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Zahlung, WhileTheTerminalWorksTheRedPanelShowsAndNothingElseIsPossible)
{
    terminal->verbunden = true;
    // The state seen inside the 50 ms step, checked only after the dialog has closed.
    struct Stand {
        bool rot = false, einAus = false, knoepfeAus = false, aktiv = false, offen = false;
    } stand;
    terminal->schritte
        = { { 50,
                [&](TerminalDouble& t, Tfokbkas& k) {
                    Tfokbzahl* z = fokbzahl();
                    stand.rot = z->paECZahl->isVisible();
                    stand.einAus = !z->paEin->isEnabled();
                    stand.knoepfeAus
                        = !z->btBar->isEnabled() && !z->btAbort->isEnabled() && !z->btSetGeld->isEnabled();
                    // Both the till's flag and the terminal's running result must hold while it
                    // waits.
                    stand.aktiv = k.lECActiv && t.Ergebnis().art == TerminalErgebnis::Art::Laeuft;
                    // Escape while waiting does not cancel.
                    QTest::keyClick(z, Qt::Key_Escape);
                    stand.offen = !z->Abgebrochen();
                } },
              { 100, TerminalDouble::Bestaetigt } };
    Tfokbkas* k = beleg({ "9,99" });
    ASSERT_NE(k, nullptr);
    imDialog([](Tfokbzahl& z) {
        // SetGeld fills in the whole 9,99 due, so the card pays all of it.
        z.btSetGeld->click();
        z.btEc->click();
    });
    k->btTotal->click();
    EXPECT_TRUE(stand.rot);
    EXPECT_TRUE(stand.einAus);
    EXPECT_TRUE(stand.knoepfeAus);
    EXPECT_TRUE(stand.aktiv);
    EXPECT_TRUE(stand.offen);
    ASSERT_EQ(log.buchungen.size(), 1u);
    EXPECT_EQ(log.buchungen[0].belegt, QStringList({ "Scheck 9,99" }));
    // The terminal's serial port is closed for the finish and opened again after it.
    const qsizetype zu = log.zeilen.indexOf("PortSchliessen");
    const qsizetype auf = log.zeilen.indexOf("PortOeffnen");
    ASSERT_GE(zu, 0);
    EXPECT_GT(auf, log.zeilen.indexOf("FUSSTSE ff"));
}

TEST_F(Zahlung, ErrorAfterTheTerminalConfirmedKeepsTheConfirmedPayment)
{
    terminal->verbunden = true;
    // The terminal confirms while the start is still running, then the start fails.
    struct Werfend : TerminalDouble {
        using TerminalDouble::TerminalDouble;
        void ECZahlung(double b) override
        {
            TerminalDouble::ECZahlung(b);
            Bestaetigt(*this, *fokbkas());
            throw std::runtime_error("Antwort nicht gelesen");
        }
    };
    // The terminal is replaced before the receipt starts, so the fixture's own terminal pointer no
    // longer refers to this one; that is why verbunden is set on t.
    auto t = std::make_unique<Werfend>(log, uhr);
    t->verbunden = true;
    dienste.terminal = std::move(t);
    Tfokbkas* k = beleg({ "9,99" });
    ASSERT_NE(k, nullptr);
    imDialog([](Tfokbzahl& z) {
        z.btSetGeld->click();
        z.btEc->click();
    });
    boxes.expectWarning();
    k->btTotal->click();
    EXPECT_EQ(meldungen(), QStringList({ kFehler }));
    ASSERT_EQ(log.buchungen.size(), 1u);
    // Despite the error box, the confirmed card payment is booked.
    EXPECT_EQ(log.buchungen[0].belegt, QStringList({ "Scheck 9,99" }));
}

TEST_F(Zahlung, CancelAfterAConfirmedCardPaymentAsksFirst)
{
    terminal->verbunden = true;
    terminal->schritte = { { 50, TerminalDouble::Bestaetigt } };
    Tfokbkas* k = beleg({ "35,50" });
    ASSERT_NE(k, nullptr);
    imDialog([](Tfokbzahl& z) {
        gib(z, "15,50");
        z.btEc->click();
        // After the confirmation, 35,50 less 15,50 leaves 20,00 due.
        EXPECT_EQ(z.laTotal->text(), "20,00");
        QTest::keyClick(z.edGegeben, Qt::Key_Escape); // No: the payment goes on
        EXPECT_FALSE(z.Abgebrochen());
        EXPECT_TRUE(z.isVisible());
        EXPECT_EQ(z.laTotal->text(), "20,00");
        z.btAbort->click(); // Yes: cancelled
        EXPECT_TRUE(z.Abgebrochen());
    });
    // The answers are used in order: No to the Escape, then Yes to the Abort button.
    boxes.answer(Answer::No);
    boxes.answer(Answer::Yes);
    k->btTotal->click();
    const QString frage
        = "Zahlungsvorgang abbrechen: In diesem Zahlungsvorgang hat das EC-Terminal bereits eine "
          "Kartenzahlung bestätigt. Wird der Zahlungsvorgang abgebrochen, muss diese Zahlung am "
          "EC-Terminal storniert werden.\r\nZahlungsvorgang trotzdem abbrechen?";
    EXPECT_EQ(meldungen(), QStringList({ frage, frage }));
    // The question's default is No.
    ASSERT_GE(boxes.shown().size(), 2);
    // The question shown with Abort has No as its default.
    EXPECT_EQ(boxes.shown()[1].kind, vdsys::BoxKind::QuestionNoFirst);
    EXPECT_TRUE(log.buchungen.empty());
    // Cancelling removes the tenders, so nothing is booked and no receipt header is written.
    EXPECT_TRUE(belegt().isEmpty());
    EXPECT_FALSE(k->beleg.lKassKopf);
}

TEST_F(Zahlung, CancelAfterACardTenderTakenWithoutTheTerminalAsksNothing)
{
    Tfokbkas* k = beleg({ "35,50" });
    ASSERT_NE(k, nullptr);
    // The terminal is not linked, so the card tender is taken without it, and cancelling asks
    // nothing.
    imDialog([](Tfokbzahl& z) {
        gib(z, "15,50");
        z.btEc->click();
        EXPECT_EQ(z.laTotal->text(), "20,00");
        QTest::keyClick(z.edGegeben, Qt::Key_Escape);
        EXPECT_TRUE(z.Abgebrochen());
    });
    k->btTotal->click();
    EXPECT_TRUE(meldungen().isEmpty());
    EXPECT_FALSE(log.zeilen.contains("ECZahlung 15,50"));
}

TEST_F(Zahlung, AFullTenderRecordRefusesTheCardBeforeTheTerminalIsAsked)
{
    terminal->verbunden = true;
    terminal->schritte = { { 50, TerminalDouble::Bestaetigt } };
    Tfokbkas* k = beleg({ "30,00" });
    ASSERT_NE(k, nullptr);
    // kZahlSlots cash tenders of 1,00 fill every slot before the dialog opens.
    QList<QPair<QString, double>> voll;
    for (int i = 0; i < kZahlSlots; ++i)
        voll.append({ "Bar", 1.0 });
    erfasst(voll);
    imDialog([](Tfokbzahl& z) {
        gib(z, "9");
        z.btEc->click();
        // 30,00 less the recorded slots leaves 9,00 due, and the refused card does not lower it.
        EXPECT_EQ(z.laTotal->text(), "9,00");
        QTest::keyClick(z.edGegeben, Qt::Key_Escape);
    });
    boxes.expectWarning();
    k->btTotal->click();
    EXPECT_EQ(meldungen(),
        QStringList({ "Zahlungsarten erfassen: Es können nur 21 Zahlungsarten erfasst werden" }));
    EXPECT_FALSE(log.zeilen.contains("ECZahlung 9,00"));
    EXPECT_TRUE(log.buchungen.empty());
}

} // namespace
