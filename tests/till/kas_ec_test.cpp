// The card terminal through the real payment dialog: a terminal on an in-memory serial port or
// TCP link answers as scripted, on the program's manual clock.
#include "geraete_fixture.h"

#include "system/config.h"
#include "till/geraete/kas_ec.h"
#include "till/geraete/kas_zvt.h"

#include <QFile>
#include <QSettings>

using namespace geraetetest;

namespace {

// The serial form: the hex is turned into bytes and wrapped in a zvt::Rahmen frame.
QByteArray R(const char* h)
{
    return zvt::Rahmen(QByteArray::fromHex(QByteArray(h)));
}
// Raw bytes, used for the TCP form and for comparing pieces of what was sent.
QByteArray H(const char* h)
{
    return QByteArray::fromHex(QByteArray(h));
}

// The single-byte line acknowledgement the till sends on the serial line.
const QByteArray kAck(1, 0x06);
// Status information with result 00, amount and currency; with result 05 (declined).
const char* kStatusOk = "040f10 2700 04000000001550 490978 0b000123";
const char* kStatusNein = "040f10 2705 04000000001550 490978 0b000123";
const char* kZwischen = "04ff02 0a01";
const char* kAbschluss = "060f0a 1900 29 69260001 490978";
// Used by TcpApprovedWithCompletion.
const char* kAbschlussAndereId = "060f08 29 12345678 490978";

const QString kAbbruch = "EC-Zahlung: " + QString::fromUtf8(kECAbbruchText);
// Expected when the terminal stays silent: the silent-terminal text and the "please check" text,
// joined by CRLF.
const QString kStumm
    = "EC-Zahlung: " + QString::fromUtf8(kECStummText) + "\r\n" + QString::fromUtf8(kECPruefenText);
const QString kWeg
    = "EC-Zahlung: Die Verbindung zum EC-Terminal ist unterbrochen. Die Zahlung wurde nicht übernommen.\r\n"
      "Bitte prüfen Sie am EC-Terminal, ob die Zahlung ausgeführt wurde, und stornieren Sie sie dort "
      "gegebenenfalls.";

// What the scripted terminal does after the till's authorisation: bytes to send (after the
// clock advanced by nachMs), or the link going down.
struct Antwort {
    // How far the manual clock is advanced before this step is played.
    qint64 nachMs = 0;
    QByteArray bytes;
    // When set, the link is dropped instead, and bytes is ignored.
    bool weg = false;
};

// Plays a scripted terminal on an in-memory port. The TCP factory hands out MemoryPorts, and
// spielen()/naechster() feed each scripted step on the next turn of the event loop.
class Terminal : public Geraete {
protected:
    bool tcp = false;
    bool anmeldungBeantworten = false; // the terminal acknowledges a registration (TCP)
    std::vector<Antwort> skript;
    // Collects every write the till makes once spielen() has been called; the step answers are
    // slices of it.
    QByteArray gesendet; // what the till sent after the registration
    dev::MemoryPort* ecPort = nullptr;

    void SetUp() override
    {
        Geraete::SetUp();
        dienste.terminal = std::make_unique<ECTerminalDienst>();
        // Host and port are ignored; each connect makes a new port and stores it under "tcp", so a
        // reconnect replaces the earlier entry.
        SetzTerminalTcpFabrik([this](const QString&, quint16) {
            auto p = std::make_unique<dev::MemoryPort>();
            ports[QStringLiteral("tcp")] = p.get();
            return std::unique_ptr<dev::BytePort>(std::move(p));
        });
    }
    void TearDown() override
    {
        Geraete::TearDown();
        // The factory is reset here because its lambda captures this, which must not outlive the
        // fixture.
        SetzTerminalTcpFabrik({});
    }

    // ecip is written to ini.ecp exactly as given, with no CRLF added, which lets a test hand in a
    // malformed address.
    Tfokbkas* starteMitTerminal(const char* ecip = nullptr)
    {
        if (tcp || ecip) {
            QFile f(lokal + "ini.ecp");
            f.open(QIODevice::WriteOnly);
            f.write(ecip ? ecip : "127.0.0.1:22000\r\n");
        } else {
            // Without an address, the serial terminal is set up on COMLADE2, device 5.
            setze({ { "COMLADE2", 5 } });
        }
        Tfokbkas* k = starte();
        if (!k)
            return nullptr;
        // The port the till opened, under "tcp" or "comlade2"; it is null if the till never opened
        // one.
        ecPort = ports.value(tcp || ecip ? "tcp" : "comlade2");
        return k;
    }

    // The terminal answers the authorisation as scripted, each step after its time.
    void spielen()
    {
        ASSERT_NE(ecPort, nullptr);
        // Clears what the port recorded so far (such as the registration), so only the payment's
        // traffic is checked.
        ecPort->clear();
        ecPort->setWriteObserver([this](const QByteArray& b) {
            gesendet += b;
            // A registration is answered with 800000 via singleShot(0), so the answer arrives
            // after the write has returned and not inside the till's own write call.
            if (anmeldungBeantworten && tcp && b.startsWith(H("060006")))
                QTimer::singleShot(0, [this] { ecPort->feed(H("800000")); });
            // The serial authorisation is matched by the first bytes of its framed form, and the
            // TCP one by its raw form; these are the same prefixes that test 693 expects.
            const bool autorisierung = tcp ? b.startsWith(H("060107")) : b.startsWith(H("100206010a"));
            if (!autorisierung)
                return;
            QTimer::singleShot(0, [this] { naechster(); });
        });
    }
    // What the till wrote in answer to each scripted step (the last one completed by antwortenEnde()).
    std::vector<QByteArray> antworten;
    // The offset in gesendet where the current step's replies start; -1 means no step is open.
    qsizetype antwortMarke = -1;
    void antwortenEnde()
    {
        // Closes the open step: everything the till sent since the mark becomes that step's
        // answer.
        if (antwortMarke >= 0)
            antworten.push_back(gesendet.mid(antwortMarke));
        antwortMarke = -1;
    }
    void naechster()
    {
        // An empty script ends the chain of steps; the check on ecPort stops it if no port exists.
        if (skript.empty() || !ecPort)
            return;
        antwortenEnde();
        antwortMarke = gesendet.size();
        const Antwort a = skript.front();
        skript.erase(skript.begin());
        // The manual clock moves before the bytes arrive, so the till sees the step's delay as
        // time already passed.
        uhr.advance(a.nachMs);
        if (a.weg)
            ecPort->dropLink();
        else
            ecPort->feed(a.bytes);
        // The next step waits for the next turn of the event loop, so the till handles each step
        // before the following one arrives.
        QTimer::singleShot(0, [this] { naechster(); });
    }
};

struct EcFall {
    const char* name;
    bool tcp;
    std::vector<Antwort> skript;
    QStringList meldungen;
    bool genommen;
    QByteArray auchGesendet; // part of what the till must have sent after its authorisation
};

void PrintTo(const EcFall& f, std::ostream* os)
{
    *os << f.name;
}

class TerminalZahlung : public Terminal, public ::testing::WithParamInterface<EcFall> { };

// Pays 20 in cash and 15,50 by card. A tender that is not taken leaves 15,50 in the given field.
TEST_P(TerminalZahlung, TakesTheTenderOnlyWhenTheTerminalConfirmedIt)
{
    const EcFall& f = GetParam();
    tcp = f.tcp;
    skript = f.skript;
    Tfokbkas* k = starteMitTerminal();
    ASSERT_NE(k, nullptr);
    ASSERT_TRUE(k->ec && k->ec->Verbunden());
    for (int i = 0; i < 2; ++i)
        zeile(*k, "17,75");
    log.zeilen.clear();
    spielen();
    // Only the time the till waits during the payment counts against the 10 s bound.
    const qint64 vorher = uhr.totalWaited();
    imDialog([&](Tfokbzahl& z) {
        gib(z, "20");
        enter(z);
        gib(z, "15,50");
        z.btEc->click();
        if (!f.genommen) {
            EXPECT_EQ(z.edGegeben->text(), "15,50");
            QTest::keyClick(z.edGegeben, Qt::Key_Escape);
        }
    });
    // One expected warning per expected message.
    for (int i = 0; i < int(f.meldungen.size()); ++i)
        boxes.expectWarning();
    k->btTotal->click();
    EXPECT_EQ(meldungen(), f.meldungen);
    EXPECT_EQ(log.buchungen.size(), f.genommen ? 1u : 0u);
    // The authorisation as the terminal expects it.
    EXPECT_TRUE(gesendet.startsWith(f.tcp ? H("06010704 000000001550") : R("06010a04 000000001550 490978")))
        << gesendet.toHex(' ').toStdString();
    if (!f.auchGesendet.isEmpty()) {
        EXPECT_TRUE(gesendet.contains(f.auchGesendet)) << gesendet.toHex(' ').toStdString();
    }
    // A silent terminal costs seconds.
    EXPECT_LT(uhr.totalWaited() - vorher, 10000);
}

// SerialAnswerInPieces splits the framed status after 5 and 12 bytes, so the till must join three
// pieces. SerialBadChecksumIsNeverSuccess replaces the frame's last byte with 0x00, and the till
// must answer with 0x15. SerialNegativeAnswerRegistersAgain expects a new registration after
// 846b00. TcpSilentTerminal has no steps at all, so the till times out.
INSTANTIATE_TEST_SUITE_P(Faelle, TerminalZahlung,
    ::testing::Values(EcFall { "SerialApproved", false,
                          { { 20, kAck + R("800000") }, { 30, R(kZwischen) }, { 100, R(kStatusOk) },
                              { 10, R(kAbschluss) } },
                          {}, true, kAck + R("800000") },
        EcFall { "SerialIntermediateStatusesKeepItWaiting", false,
            { { 20, kAck }, { 4000, R(kZwischen) }, { 4000, R(kZwischen) }, { 4000, R(kStatusOk) } }, {},
            true, {} },
        EcFall { "SerialAnswerInPieces", false,
            { { 20, kAck }, { 10, R(kStatusOk).left(5) }, { 10, R(kStatusOk).mid(5, 7) },
                { 10, R(kStatusOk).mid(12) } },
            {}, true, {} },
        EcFall { "SerialDeclinedByAbort", false, { { 20, kAck }, { 500, R("061e01 05") } }, { kAbbruch },
            false, kAck + R("800000") },
        EcFall { "SerialDeclinedByStatus", false, { { 20, kAck }, { 500, R(kStatusNein) } }, { kAbbruch },
            false, {} },
        EcFall { "SerialSilentTerminal", false, { { 20, kAck } }, { kStumm }, false, {} },
        EcFall { "SerialBadChecksumIsNeverSuccess", false,
            { { 20, kAck }, { 100, R(kStatusOk).left(R(kStatusOk).size() - 1) + char(0x00) } }, { kStumm },
            false, QByteArray(1, 0x15) },
        EcFall { "SerialLostLink", false, { { 20, kAck }, { 300, {}, true } }, { kWeg }, false, {} },
        EcFall { "SerialNegativeAnswerRegistersAgain", false, { { 20, kAck }, { 100, R("846b00") } },
            { "EC-Gerät: Daten fehlerhaft! Bitte erneut versuchen!" }, false, R("060006 000000 000978") },
        EcFall { "TcpApprovedWithCompletion", true,
            { { 20, H("800000") }, { 50, H(kZwischen) }, { 100, H(kStatusOk) },
                { 10, H(kAbschlussAndereId) } },
            {}, true, H("800000 800000") },
        EcFall { "TcpStatusWithoutCompletionIsNotTaken", true,
            { { 20, H("800000") }, { 100, H(kStatusOk) }, { 100, {}, true } }, { kWeg }, false, {} },
        EcFall { "TcpCommunicationError", true, { { 20, H("849a00") } },
            { "EC-Zahlung: Kommunikationsfehler! Bitte versuchen Sie es erneut, oder wählen Sie eine andere "
              "Zahlungsart" },
            false, {} },
        EcFall { "TcpAnyNegativeAnswer", true, { { 20, H("841100") } }, { kAbbruch }, false, {} },
        EcFall {
            "TcpAbort", true, { { 20, H("800000") }, { 200, H("061e01 05") } }, { kAbbruch }, false, {} },
        EcFall { "TcpLostLink", true, { { 20, H("800000") }, { 300, {}, true } }, { kWeg }, false, {} },
        EcFall { "TcpSilentTerminal", true, {}, { kStumm }, false, {} }),
    [](const auto& i) { return std::string(i.param.name); });

// The terminal waits after each unit it sends for the till's acknowledgement (the line
// acknowledgement 06 and the framed 80 00 00 on the serial line, 80 00 00 over TCP); each
// step's answer is what the till wrote in reply to it.
struct QuittungFall {
    const char* name;
    bool tcp;
    std::vector<Antwort> skript;
    // Each entry is compared with the slice of gesendet for the same step.
    std::vector<QByteArray> antworten; // one per step
    bool genommen;
};

void PrintTo(const QuittungFall& f, std::ostream* os)
{
    *os << f.name;
}

class TerminalQuittung : public Terminal, public ::testing::WithParamInterface<QuittungFall> { };

TEST_P(TerminalQuittung, EveryUnitTheTerminalWaitsOnIsAcknowledged)
{
    const QuittungFall& f = GetParam();
    tcp = f.tcp;
    skript = f.skript;
    Tfokbkas* k = starteMitTerminal();
    ASSERT_NE(k, nullptr);
    for (int i = 0; i < 2; ++i)
        zeile(*k, "17,75");
    spielen();
    imDialog([&](Tfokbzahl& z) {
        gib(z, "20");
        enter(z);
        gib(z, "15,50");
        z.btEc->click();
        if (!f.genommen)
            QTest::keyClick(z.edGegeben, Qt::Key_Escape);
    });
    if (!f.genommen)
        boxes.expectWarning();
    k->btTotal->click();
    // Lets the last deferred naechster() run, so the last step's slice can be closed.
    QApplication::processEvents();
    antwortenEnde();
    // Exactly one answer slice per script step.
    ASSERT_EQ(antworten.size(), f.antworten.size());
    for (size_t i = 0; i < antworten.size(); ++i)
        EXPECT_EQ(antworten[i].toHex(' '), f.antworten[i].toHex(' ')) << "step " << i;
    EXPECT_EQ(log.buchungen.size(), f.genommen ? 1u : 0u);
}

// What the till writes on the serial line for each unit: the line acknowledgement followed by the
// framed 800000.
const QByteArray kSerielleQuittung = kAck + R("800000");

// The first step is the terminal's reply to the authorisation: over TCP the till sends nothing
// back to it, and on the serial line only the line acknowledgement.
INSTANTIATE_TEST_SUITE_P(Faelle, TerminalQuittung,
    ::testing::Values(QuittungFall { "TcpIntermediateStatus", true,
                          { { 20, H("800000") }, { 30, H(kZwischen) }, { 30, H(kZwischen) },
                              { 100, H(kStatusOk) }, { 10, H(kAbschluss) } },
                          { {}, H("800000"), H("800000"), H("800000"), H("800000") }, true },
        QuittungFall { "TcpAbortAfterADeclinedStatus", true,
            { { 20, H("800000") }, { 30, H(kZwischen) }, { 100, H(kStatusNein) }, { 10, H("061e01 05") } },
            { {}, H("800000"), H("800000"), H("800000") }, false },
        // (The serial link takes the payment on the status; the port is closed while the receipt
        // is finished, so the completion is a matter of the process test's terminal.)
        QuittungFall { "SerialIntermediateStatus", false,
            { { 20, kAck + R("800000") }, { 30, R(kZwischen) }, { 30, R(kZwischen) }, { 100, R(kStatusOk) } },
            { kAck, kSerielleQuittung, kSerielleQuittung, kSerielleQuittung }, true },
        QuittungFall { "SerialAbortAfterADeclinedStatus", false,
            { { 20, kAck + R("800000") }, { 30, R(kZwischen) }, { 100, R(kStatusNein) },
                { 10, R("061e01 05") } },
            { kAck, kSerielleQuittung, kSerielleQuittung, kSerielleQuittung }, false }),
    [](const auto& i) { return std::string(i.param.name); });

// A TCP link that went down after the registration: the next card tender connects again,
// registers and only then sends the authorisation; a terminal that stays away costs seconds and
// a message, and the tender is not taken.
struct WiederFall {
    const char* name;
    // Becomes the next open result of the port.
    bool oeffnet; // the connect succeeds
    // Copied into anmeldungBeantworten, which the write observer reads on every write.
    bool antwortet; // the terminal acknowledges the registration
    QStringList meldungen;
    bool genommen;
};

void PrintTo(const WiederFall& f, std::ostream* os)
{
    *os << f.name;
}

class TerminalWieder : public Terminal, public ::testing::WithParamInterface<WiederFall> { };

TEST_P(TerminalWieder, ALostTcpLinkIsSetUpAgainAtTheNextCardTender)
{
    const WiederFall& f = GetParam();
    tcp = true;
    skript = { { 20, H("800000") }, { 50, H(kZwischen) }, { 100, H(kStatusOk) }, { 10, H(kAbschluss) } };
    Tfokbkas* k = starteMitTerminal();
    ASSERT_NE(k, nullptr);
    // Answers the start-up registration, so the till is idle (cEcCommand empty) before the link is
    // dropped.
    ecPort->feed(H("800000"));
    ASSERT_EQ(k->ec->cEcCommand, "");
    ecPort->dropLink();
    ASSERT_FALSE(kasDienste().terminal->Verbunden());
    // After the drop the terminal is no longer connected but still set up, so the next card tender
    // tries to connect again.
    EXPECT_TRUE(kasDienste().terminal->Eingerichtet());
    for (int i = 0; i < 2; ++i)
        zeile(*k, "17,75");
    log.zeilen.clear();
    spielen();
    anmeldungBeantworten = f.antwortet;
    // This applies to the same MemoryPort, so the reconnect reopens it instead of going through
    // the factory.
    ecPort->setOpenResult(f.oeffnet);
    const int oeffnungen = ecPort->openCount();
    const qint64 vorher = uhr.totalWaited();
    imDialog([&](Tfokbzahl& z) {
        gib(z, "20");
        enter(z);
        gib(z, "15,50");
        z.btEc->click();
        if (!f.genommen) {
            EXPECT_EQ(z.edGegeben->text(), "15,50");
            QTest::keyClick(z.edGegeben, Qt::Key_Escape);
        }
    });
    for (int i = 0; i < int(f.meldungen.size()); ++i)
        boxes.expectWarning();
    k->btTotal->click();
    EXPECT_EQ(meldungen(), f.meldungen);
    EXPECT_EQ(log.buchungen.size(), f.genommen ? 1u : 0u);
    // Exactly one connect attempt per tender, whether it succeeds or not.
    EXPECT_EQ(ecPort->openCount(), oeffnungen + 1); // one connect per tender
    if (f.oeffnet) {
        // The registration again, then (when it was answered) the authorisation.
        EXPECT_TRUE(gesendet.startsWith(H("060006 000000 000978"))) << gesendet.toHex(' ').toStdString();
        // The authorisation follows only when the terminal answered the registration.
        EXPECT_EQ(gesendet.contains(H("06010704 000000001550")), f.antwortet)
            << gesendet.toHex(' ').toStdString();
    } else {
        EXPECT_TRUE(gesendet.isEmpty()) << gesendet.toHex(' ').toStdString();
    }
    EXPECT_EQ(kasDienste().terminal->Verbunden(), f.genommen);
    // An unanswered registration must not cost more than its timeout plus one second.
    EXPECT_LT(uhr.totalWaited() - vorher, kECAnmeldungMs + 1000);
}

// Unreachable fails the connect, so nothing is sent; RegistrationUnanswered connects but gets no
// answer to the registration. Each case has its own message.
INSTANTIATE_TEST_SUITE_P(Faelle, TerminalWieder,
    ::testing::Values(WiederFall { "Reconnected", true, true, {}, true },
        WiederFall { "Unreachable", false, false,
            { "EC-Zahlung: Das EC-Terminal unter 127.0.0.1:22000 ist nicht erreichbar. Die Zahlung wurde "
              "nicht "
              "übernommen. Bitte versuchen Sie es erneut, oder wählen Sie eine andere Zahlungsart." },
            false },
        WiederFall { "RegistrationUnanswered", true, false,
            { "EC-Zahlung: Das EC-Terminal unter 127.0.0.1:22000 antwortet nicht auf die Anmeldung. Die "
              "Zahlung "
              "wurde nicht übernommen. Bitte versuchen Sie es erneut, oder wählen Sie eine andere "
              "Zahlungsart." },
            false }),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(Terminal, AnUnreachableTerminalAtTheStartIsTriedAgainAtTheCardTender)
{
    tcp = true;
    // Replaces the SetUp factory with one whose port fails its first open.
    SetzTerminalTcpFabrik([this](const QString&, quint16) {
        auto p = std::make_unique<dev::MemoryPort>();
        p->setOpenResult(false); // not reachable at the start
        ports[QStringLiteral("tcp")] = p.get();
        return std::unique_ptr<dev::BytePort>(std::move(p));
    });
    boxes.expectWarning();
    Tfokbkas* k = starteMitTerminal();
    ASSERT_NE(k, nullptr);
    ASSERT_EQ(meldungen().size(), 1);
    EXPECT_EQ(meldungen().first(),
        "EC-Gerät: Das EC-Terminal unter 127.0.0.1:22000 ist nicht erreichbar. Bei der nächsten EC-Zahlung "
        "wird die "
        "Verbindung erneut versucht.");
    ASSERT_NE(ecPort, nullptr);
    EXPECT_FALSE(kasDienste().terminal->Verbunden());
    EXPECT_TRUE(kasDienste().terminal->Eingerichtet());
    // The terminal is back: the card tender connects, registers and pays.
    ecPort->setOpenResult(true);
    skript = { { 20, H("800000") }, { 100, H(kStatusOk) }, { 10, H(kAbschluss) } };
    for (int i = 0; i < 2; ++i)
        zeile(*k, "17,75");
    spielen();
    anmeldungBeantworten = true;
    imDialog([&](Tfokbzahl& z) {
        // The whole 35,50 by card, so the authorisation below carries 35 50.
        gib(z, "35,50");
        z.btEc->click();
    });
    k->btTotal->click();
    EXPECT_EQ(log.buchungen.size(), 1u);
    // On the reconnect the registration is sent first and the authorisation follows directly after
    // it.
    EXPECT_TRUE(gesendet.startsWith(H("060006 000000 000978 06010704 000000003550")))
        << gesendet.toHex(' ').toStdString();
    EXPECT_TRUE(k->lECAngemeldet);
}

TEST_F(Terminal, RegistrationAtTheFirstActivationWithThePasswordSetting)
{
    const QString ini = dir.path() + "/vendaro.ini";
    {
        QSettings s(ini, QSettings::IniFormat);
        s.setValue("devices/terminal_password", "101099");
    }
    // Installed only after SetUp, and only for this test, so the till reads password 101099 when
    // it starts.
    vdsys::ScopedConfig config(vdsys::Config::load(ini));
    Tfokbkas* k = starteMitTerminal();
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(ecPort->bytes(), R("060006 101099 000978"));
    // Past the frame's first two bytes, each 0x10 byte of the password 101099 is sent twice.
    EXPECT_EQ(ecPort->bytes().mid(2, 9), H("060006 1010 1010 99 00"));
    // The till is still waiting for the answer to its registration.
    EXPECT_EQ(k->ec->cEcCommand, "Anmeldung");
}

TEST_F(Terminal, AMalformedAddressMeansNoTerminalWithAMessage)
{
    boxes.expectWarning();
    Tfokbkas* k = starteMitTerminal("127.0.0.1;22000");
    ASSERT_NE(k, nullptr);
    // A ';' instead of ':' means no TCP port is ever created.
    EXPECT_EQ(ports.value("tcp"), nullptr);
    ASSERT_EQ(meldungen().size(), 1);
    EXPECT_TRUE(
        meldungen().first().startsWith("EC-Gerät: Die Adresse des EC-Terminals in ini.ecp ist ungültig"));
    EXPECT_FALSE(kasDienste().terminal->Verbunden());
}

TEST_F(Terminal, ClosingLogsOffFirstAndClosesOnTheAnswer)
{
    tcp = true;
    Tfokbkas* k = starteMitTerminal();
    ASSERT_NE(k, nullptr);
    QPointer<Tfokbkas> kasse = k;
    ecPort->clear();
    k->btCloseClick();
    // Over TCP, the log-off goes out unframed and the till refuses to close until it is answered.
    EXPECT_EQ(ecPort->bytes(), H("060200"));
    EXPECT_FALSE(k->lKasseCanClose);
    QApplication::processEvents();
    ASSERT_TRUE(kasse);
    // A second close request waits for the answer.
    k->btCloseClick();
    // A second close request sends no second log-off.
    EXPECT_EQ(ecPort->bytes(), H("060200"));
    ecPort->feed(H("800000"));
    EXPECT_TRUE(kasse); // never closed inside its own receive handler
    // The till closes within a few turns of the event loop after the answer.
    for (int i = 0; i < 5 && kasse; ++i)
        QApplication::processEvents();
    EXPECT_FALSE(kasse);
}

TEST_F(Terminal, ALogOffNeverAnsweredLetsTheTillCloseAfterATimeOut)
{
    Tfokbkas* k = starteMitTerminal();
    ASSERT_NE(k, nullptr);
    QPointer<Tfokbkas> kasse = k;
    k->btCloseClick();
    // The serial port still holds the registration, so only its end is checked for the framed
    // log-off.
    EXPECT_TRUE(ecPort->bytes().endsWith(R("060200")));
    QApplication::processEvents();
    ASSERT_TRUE(kasse);
    // Moving the manual clock past the log-off timeout and pumping the terminal lets the till
    // close without ever getting an answer.
    uhr.advance(kECAbmeldungMs);
    k->ec->Pumpen();
    for (int i = 0; i < 5 && kasse; ++i)
        QApplication::processEvents();
    EXPECT_FALSE(kasse);
}

} // namespace
