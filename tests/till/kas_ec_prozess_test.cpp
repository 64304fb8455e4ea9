// The card payment through the real payment dialog against the simulated terminal program
// (tests/fakes/terminal), on a pseudo-terminal and on loopback TCP. The terminal is a process of
// its own, so these tests run on the machine's clock.
#include "geraete_fixture.h"

#include "system/config.h"
#include "till/geraete/kas_ec.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>

using namespace geraetetest;

namespace {

const QString kAbbruch = "EC-Zahlung: " + QString::fromUtf8(kECAbbruchText);
// Expected when the link drops in the middle of a payment (the "trennen" scenario): the two
// sentences are joined by CRLF, as the till's message box text holds them.
const QString kWeg
    = "EC-Zahlung: Die Verbindung zum EC-Terminal ist unterbrochen. Die Zahlung wurde nicht übernommen.\r\n"
      "Bitte prüfen Sie am EC-Terminal, ob die Zahlung ausgeführt wurde, und stornieren Sie sie dort "
      "gegebenenfalls.";

// Runs the simulated terminal as a separate python3 process, so the till talks to it over a real
// serial device or a real loopback socket. Every wait here polls the event loop against a deadline
// on the machine's clock.
class TerminalProzess : public Geraete {
protected:
    // The terminal process; TearDown terminates it and waits at most five seconds for it to end.
    QProcess fake;
    std::unique_ptr<vdsys::ScopedConfig> config;
    // comOrdner is handed both to the terminal (--seriell) and to the till's config
    // (devices/com_folder), so both sides open their serial device in the same folder; protokoll
    // is the log file the terminal writes, read back by terminalProtokoll().
    QString comOrdner, protokoll;
    // Filled from the terminal's "PORT <n>" line in ueberTcp(), and needed to build the expected
    // "not reachable" message.
    QString tcpPort; // the loopback port the terminal listens on

    void SetUp() override
    {
        Geraete::SetUp();
        uhrAktiv.reset(); // the machine's clock: the terminal runs in real time
        dienste.terminal = std::make_unique<ECTerminalDienst>();
        SetzGeraetePortFabrik({});
        comOrdner = dir.path() + "/com";
        protokoll = dir.path() + "/terminal.log";
        // The settings are written in their own block so the QSettings object is destroyed, and
        // its values are flushed to the file, before Config::load reads the file.
        const QString ini = dir.path() + "/vendaro.ini";
        {
            QSettings s(ini, QSettings::IniFormat);
            s.setValue("devices/com_folder", comOrdner);
            // Test 399 checks that these digits never appear in clear in the terminal's log.
            s.setValue("devices/terminal_password", "123456");
        }
        config = std::make_unique<vdsys::ScopedConfig>(vdsys::Config::load(ini));
    }
    void TearDown() override
    {
        // The till is torn down first, while its terminal process still runs; the process and then
        // the config go after it.
        Geraete::TearDown();
        fake.terminate();
        fake.waitForFinished(5000);
        config.reset();
    }

    // Starts the terminal; the first line it prints ("READY <device>" or "PORT <n>").
    QString starteTerminal(QStringList args)
    {
        // A --verzug of the caller's comes later and wins.
        args = QStringList { QStringLiteral(VENDARO_ZVT_TERMINAL), "--log", protokoll, "--verzug", "30" }
            + args;
        // Runs the script named by VENDARO_ZVT_TERMINAL; the defaults come first so that a
        // caller's own options of the same name override them.
        fake.start("/usr/bin/python3", args);
        // On a failed start the empty string comes back, and the callers' READY/PORT expectations
        // then fail with it.
        if (!fake.waitForStarted(20000))
            return {};
        // Polls for up to 30 s until a whole line is ready; after the deadline readLine() may
        // return a partial or empty line, which the caller's check then reports.
        QDeadlineTimer frist(30000);
        while (!fake.canReadLine() && !frist.hasExpired())
            fake.waitForReadyRead(200);
        return QString::fromLatin1(fake.readLine()).trimmed();
    }
    // Starts the terminal on serial device 5 in comOrdner and gives the till COMLADE2 = 5, so both
    // ends use the same device number; then starts the till.
    Tfokbkas* seriell(const char* szenario, QStringList mehr = {})
    {
        const QString zeile
            = starteTerminal(QStringList { "--seriell", comOrdner, "5", "--szenario", szenario } + mehr);
        EXPECT_TRUE(zeile.startsWith("READY")) << zeile.toStdString();
        setze({ { "COMLADE2", 5 } });
        return starte();
    }
    Tfokbkas* ueberTcp(const char* szenario, QStringList mehr = {})
    {
        // "--tcp 0" lets the system choose a free port; the chosen one comes back on the "PORT
        // <n>" line.
        const QString zeile = starteTerminal(QStringList { "--tcp", "0", "--szenario", szenario } + mehr);
        EXPECT_TRUE(zeile.startsWith("PORT")) << zeile.toStdString();
        // mid(5) drops the five characters "PORT ", leaving the port number.
        tcpPort = zeile.mid(5);
        QFile f(lokal + "ini.ecp");
        f.open(QIODevice::WriteOnly);
        f.write(("127.0.0.1:" + zeile.mid(5)).toLatin1() + "\r\n");
        f.close();
        return starte();
    }
    // Two lines, then 20 cash and 15,50 by card; true when the card tender was taken.
    bool zahle(Tfokbkas& k, int warnungen = 0)
    {
        // Two lines of 17,75 make 35,50, so 20 in cash leaves 15,50 for the card.
        zeile(k, "17,75");
        zeile(k, "17,75");
        bool genommen = false;
        imDialog([&](Tfokbzahl& z) {
            gib(z, "20");
            enter(z);
            gib(z, "15,50");
            z.btEc->click();
            // An empty given field after the card button is the sign that the tender was taken;
            // otherwise Escape leaves the dialog.
            genommen = z.edGegeben->text().isEmpty();
            if (!genommen)
                QTest::keyClick(z.edGegeben, Qt::Key_Escape);
        });
        // The warnings have to be expected before the total click, because the dialog and the card
        // payment both run inside that click.
        for (int i = 0; i < warnungen; ++i)
            boxes.expectWarning();
        k.btTotal->click();
        // A taken card tender only counts when exactly one booking was written as well.
        return genommen && log.buchungen.size() == 1;
    }
    QString terminalProtokoll() const
    {
        QFile f(protokoll);
        // A missing log reads as empty, so the waits below simply keep polling.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Waits (processing events) until the terminal's log holds the text.
    bool imProtokoll(const QString& text)
    {
        // Events are processed while waiting, so the till's port handlers can run and answer the
        // terminal.
        QDeadlineTimer frist(20000);
        while (!terminalProtokoll().contains(text) && !frist.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return terminalProtokoll().contains(text);
    }
    // Waits until the till noticed that the link went down.
    bool linkWeg(Tfokbkas& k)
    {
        QDeadlineTimer frist(20000);
        while (k.ec->Verbunden() && !frist.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return !k.ec->Verbunden();
    }
};

// The registration is logged with its password masked as "** ** **"; the clear digits 12 34 56 of
// the configured password must not appear. The logged authorisation carries the card amount's
// digits 15 50.
TEST_F(TerminalProzess, SerialApprovedWithIntermediateStatus)
{
    Tfokbkas* k = seriell("zwischenstatus");
    ASSERT_NE(k, nullptr);
    ASSERT_TRUE(k->ec && k->ec->Verbunden());
    ASSERT_TRUE(imProtokoll("< 06 00 06 ** ** ** 00 09 78"));
    EXPECT_FALSE(terminalProtokoll().contains("12 34 56"));
    EXPECT_TRUE(zahle(*k));
    EXPECT_TRUE(meldungen().isEmpty()) << meldungen().join('|').toStdString();
    EXPECT_TRUE(terminalProtokoll().contains("< 06 01 0A 04 00 00 00 00 15 50 49 09 78"));
}

// The terminal waits for the acknowledgement of each unit it sends and breaks the payment off
// without it; a declined card is followed by the terminal's abort, which is acknowledged too.
struct QuittungsFall {
    // The name given by PrintTo and used as the generated test name.
    const char* name;
    bool tcp;
    const char* szenario;
    // Whether the card tender is taken; when it is not, one warning and the abort message are
    // expected.
    bool genommen;
};

void PrintTo(const QuittungsFall& f, std::ostream* os)
{
    *os << f.name;
}

class TerminalQuittungen : public TerminalProzess, public ::testing::WithParamInterface<QuittungsFall> { };

TEST_P(TerminalQuittungen, EveryUnitIsAcknowledgedAsTheTerminalWaitsForIt)
{
    const QuittungsFall& f = GetParam();
    // With --quittung-ms 3000, the terminal waits three seconds for each acknowledgement before
    // breaking the payment off.
    Tfokbkas* k = f.tcp ? ueberTcp(f.szenario, { "--quittung-ms", "3000" })
                        : seriell(f.szenario, { "--quittung-ms", "3000" });
    ASSERT_NE(k, nullptr);
    ASSERT_TRUE(k->ec && k->ec->Verbunden());
    EXPECT_EQ(zahle(*k, f.genommen ? 0 : 1), f.genommen);
    EXPECT_EQ(meldungen(), f.genommen ? QStringList() : QStringList({ kAbbruch }));
    // The last unit's acknowledgement is in the log before the test looks.
    ASSERT_TRUE(imProtokoll(f.genommen ? "> 06 0F" : "> 06 1E"));
    QDeadlineTimer frist(5000);
    // The till's own last acknowledgement ("<" marks what the till sent) must end the log; this
    // waits up to five more seconds for it.
    while (!terminalProtokoll().trimmed().endsWith("< 80 00 00") && !frist.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    const QString p = terminalProtokoll();
    // A complete run leaves no "-- keine" entry in the terminal's log.
    EXPECT_FALSE(p.contains("-- keine")) << p.toStdString();
    EXPECT_TRUE(p.trimmed().endsWith("< 80 00 00")) << p.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Faelle, TerminalQuittungen,
    ::testing::Values(QuittungsFall { "TcpIntermediateStatuses", true, "zwischenstatus", true },
        QuittungsFall { "TcpDeclinedCardThenAbort", true, "verweigert", false },
        QuittungsFall { "SerialIntermediateStatuses", false, "zwischenstatus", true },
        QuittungsFall { "SerialDeclinedCardThenAbort", false, "verweigert", false }),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(TerminalProzess, SerialDeclined)
{
    Tfokbkas* k = seriell("abgelehnt");
    ASSERT_NE(k, nullptr);
    EXPECT_FALSE(zahle(*k, 1));
    EXPECT_EQ(meldungen(), QStringList({ kAbbruch }));
}

// The till answers the damaged frame with NAK and takes the repeated one, so the payment still
// goes through without any message.
TEST_F(TerminalProzess, SerialDamagedFrameIsNotTakenAndItsRepeatIs)
{
    Tfokbkas* k = seriell("kaputt");
    ASSERT_NE(k, nullptr);
    EXPECT_TRUE(zahle(*k));
    EXPECT_TRUE(terminalProtokoll().contains("< NAK"));
    EXPECT_TRUE(meldungen().isEmpty()) << meldungen().join('|').toStdString();
}

TEST_F(TerminalProzess, TcpApprovedAfterASlowAnswer)
{
    // --verzug 300 comes after the default 30 and so overrides it; the till must still wait for
    // the slower answer.
    Tfokbkas* k = ueberTcp("langsam", { "--verzug", "300" });
    ASSERT_NE(k, nullptr);
    ASSERT_TRUE(k->ec && k->ec->Verbunden());
    EXPECT_TRUE(zahle(*k));
    EXPECT_TRUE(meldungen().isEmpty()) << meldungen().join('|').toStdString();
    // Status and completion were acknowledged.
    EXPECT_TRUE(terminalProtokoll().contains("< 06 01 07 04 00 00 00 00 15 50"));
    // At least two acknowledgements: one for the status and one for the completion.
    EXPECT_GE(terminalProtokoll().count("< 80 00 00"), 2);
}

TEST_F(TerminalProzess, TcpLostLinkEndsThePaymentUnconfirmed)
{
    Tfokbkas* k = ueberTcp("trennen");
    ASSERT_NE(k, nullptr);
    EXPECT_FALSE(zahle(*k, 1));
    EXPECT_EQ(meldungen(), QStringList({ kWeg }));
}

TEST_F(TerminalProzess, TcpLinkDroppedByTheTerminalIsSetUpAgainForTheNextCardPayment)
{
    // The terminal drops the link right after the registration; the till must notice this before
    // the payment begins.
    Tfokbkas* k = ueberTcp("genehmigt", { "--trennen-nach-anmeldung" });
    ASSERT_NE(k, nullptr);
    ASSERT_TRUE(imProtokoll("-- getrennt"));
    ASSERT_TRUE(linkWeg(*k));
    EXPECT_TRUE(zahle(*k));
    EXPECT_TRUE(meldungen().isEmpty()) << meldungen().join('|').toStdString();
    const QString p = terminalProtokoll();
    const QString anmeldung = "< 06 00 06 ** ** ** 00 09 78";
    // The registration appears exactly twice: once at the start and once on the new connection.
    EXPECT_EQ(p.count(anmeldung), 2) << p.toStdString();
    // Registered on the new connection before the authorisation.
    EXPECT_LT(p.lastIndexOf(anmeldung), p.indexOf("< 06 01 07 04 00 00 00 00 15 50")) << p.toStdString();
    EXPECT_TRUE(k->ec->Verbunden());
}

TEST_F(TerminalProzess, TcpTerminalThatStaysAwayCostsSecondsAndAMessage)
{
    Tfokbkas* k = ueberTcp("genehmigt");
    ASSERT_NE(k, nullptr);
    // The kill comes only after the registration answer was sent, so the till is connected when
    // the process disappears.
    ASSERT_TRUE(imProtokoll("> 80 00 00"));
    fake.kill();
    fake.waitForFinished(5000);
    ASSERT_TRUE(linkWeg(*k));
    QElapsedTimer uhr;
    uhr.start();
    EXPECT_FALSE(zahle(*k, 1));
    // Measured on the machine's clock: a terminal that stays away must fail the payment in under
    // 15 s.
    EXPECT_LT(uhr.elapsed(), 15000);
    EXPECT_EQ(meldungen(),
        QStringList({ "EC-Zahlung: Das EC-Terminal unter 127.0.0.1:" + tcpPort
            + " ist nicht erreichbar. Die Zahlung wurde nicht übernommen. Bitte versuchen Sie es erneut, "
              "oder "
              "wählen Sie eine andere Zahlungsart." }));
    // No authorisation is ever sent, because the connect fails first.
    EXPECT_FALSE(terminalProtokoll().contains("< 06 01"));
}

TEST_F(TerminalProzess, TcpLogOffNeverAnsweredClosesTheTillAfterItsTimeOut)
{
    Tfokbkas* k = ueberTcp("genehmigt", { "--abmeldung-stumm" });
    ASSERT_NE(k, nullptr);
    // The QPointer becomes null once the till window is destroyed, which is how the test detects
    // that it closed.
    QPointer<Tfokbkas> kasse = k;
    // The registration's answer first (an answer is not told apart from another).
    ASSERT_TRUE(imProtokoll("> 80 00 00"));
    QDeadlineTimer angemeldet(20000);
    // The till is closed only after the registration finished, which shows as cEcCommand leaving
    // "Anmeldung".
    while (k->ec->cEcCommand == "Anmeldung" && !angemeldet.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(k->ec->cEcCommand, "");
    k->btCloseClick();
    ASSERT_TRUE(imProtokoll("< 06 02 00"));
    EXPECT_TRUE(kasse);
    // The test waits for the log-off timeout plus ten seconds of margin; the till must close
    // itself even though the terminal never answers.
    QDeadlineTimer frist(kECAbmeldungMs + 10000);
    while (kasse && !frist.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(kasse);
}

} // namespace
