// The TCP port against a server on loopback, and the address form of a network device.
#include "devices/tcp_port.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

struct AdressFall {
    const char* name;
    const char* text;
    bool ok;
    const char* host;
    // host and port are checked only when ok is expected.
    int port;
};

class TcpAdresse : public ::testing::TestWithParam<AdressFall> { };

TEST_P(TcpAdresse, HostAndPortOrRefused)
{
    const AdressFall& f = GetParam();
    const dev::TcpAddress a = dev::parseTcpAddress(QString::fromUtf8(f.text));
    EXPECT_EQ(a.ok, f.ok);
    if (f.ok) {
        EXPECT_EQ(a.host, QString::fromUtf8(f.host));
        EXPECT_EQ(a.port, f.port);
    }
}

// Blanks and a trailing \r\n around the text are trimmed. Port 0 and 65536 are refused, as are a
// missing or empty part, non-digits, a second colon, and a slash or blank in the host.
INSTANTIATE_TEST_SUITE_P(Adressen, TcpAdresse,
    ::testing::Values(AdressFall { "Ipv4", "127.0.0.1:22000", true, "127.0.0.1", 22000 },
        AdressFall {
            "NameWithBlanksAround", "  terminal-1.laden:20007 \r\n", true, "terminal-1.laden", 20007 },
        AdressFall { "NoPort", "127.0.0.1", false, "", 0 },
        AdressFall { "EmptyPort", "127.0.0.1:", false, "", 0 },
        AdressFall { "NoHost", ":22000", false, "", 0 },
        AdressFall { "PortTooLarge", "127.0.0.1:65536", false, "", 0 },
        AdressFall { "PortZero", "127.0.0.1:0", false, "", 0 },
        AdressFall { "PortNotDigits", "127.0.0.1:22a", false, "", 0 },
        AdressFall { "SecondColon", "127.0.0.1:22000:1", false, "", 0 },
        AdressFall { "HostWithSlash", "evil/host:22000", false, "", 0 },
        AdressFall { "HostWithBlank", "a b:22000", false, "", 0 }),
    [](const auto& i) { return std::string(i.param.name); });

// Runs the event loop until the condition holds or two seconds passed.
template <class F> bool bis(F f)
{
    QDeadlineTimer frist(2000);
    // The condition is checked before each round, so a condition that already holds returns true
    // without running the event loop.
    while (!f()) {
        if (frist.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

class TcpPortTest : public ::testing::Test {
protected:
    QTcpServer server;
    QTcpSocket* peer = nullptr;

    // Port 0 lets the system pick a free port; the tests read it back through serverPort.
    void SetUp() override { ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0)); }

    bool annehmen()
    {
        // Waits up to two seconds, blocking at most 10 ms per round for a new connection. The
        // accepted socket is created as a child of the server.
        if (!bis([&] { return server.hasPendingConnections() || server.waitForNewConnection(10); }))
            return false;
        peer = server.nextPendingConnection();
        return peer != nullptr;
    }
};

TEST_F(TcpPortTest, WritesReadsAndRunsTheReceiveEvent)
{
    dev::TcpPort p(QStringLiteral("127.0.0.1"), server.serverPort());
    int ereignisse = 0;
    p.setReceiveHandler([&] { ++ereignisse; });
    ASSERT_TRUE(p.open()) << p.errorText().toStdString();
    ASSERT_TRUE(annehmen());
    EXPECT_TRUE(p.isOpen());
    EXPECT_EQ(p.freeTransmitSpace(), dev::kDefaultTransmitBuffer);

    // Contains zero bytes, so the explicit length of 10 keeps all of them.
    const QByteArray befehl("\x06\x01\x07\x04\x00\x00\x00\x00\x12\x50", 10);
    ASSERT_EQ(p.write(befehl), befehl.size());
    QByteArray angekommen;
    // Collects until all 10 bytes have arrived, however many pieces TCP splits them into.
    ASSERT_TRUE(bis([&] {
        peer->waitForReadyRead(10);
        angekommen += peer->readAll();
        return angekommen.size() >= befehl.size();
    }));
    EXPECT_EQ(angekommen, befehl);

    peer->write(QByteArray("\x80\x00\x00", 3));
    // Pushes the three bytes out without waiting for the event loop.
    peer->flush();
    QByteArray antwort;
    ASSERT_TRUE(bis([&] {
        antwort += p.readAvailable();
        return antwort.size() >= 3;
    }));
    EXPECT_EQ(antwort, QByteArray("\x80\x00\x00", 3));
    // At least one receive event, since the reply may arrive in one piece or several.
    EXPECT_GE(ereignisse, 1);
}

TEST_F(TcpPortTest, ThePeerClosingIsALostLink)
{
    dev::TcpPort p(QStringLiteral("127.0.0.1"), server.serverPort());
    bool weg = false;
    p.setLinkLostHandler([&] { weg = true; });
    ASSERT_TRUE(p.open());
    ASSERT_TRUE(annehmen());
    peer->close();
    // The lost-link handler runs only through the event loop, hence bis. Afterwards the port is
    // closed, writes return -1, the free space is 0 and an error text is set.
    ASSERT_TRUE(bis([&] { return weg; }));
    EXPECT_FALSE(p.isOpen());
    EXPECT_EQ(p.write("x"), -1);
    EXPECT_EQ(p.freeTransmitSpace(), 0);
    EXPECT_FALSE(p.errorText().isEmpty());
}

TEST_F(TcpPortTest, OwnCloseIsNoLostLinkAndItOpensAgain)
{
    dev::TcpPort p(QStringLiteral("127.0.0.1"), server.serverPort());
    bool weg = false;
    p.setLinkLostHandler([&] { weg = true; });
    ASSERT_TRUE(p.open());
    ASSERT_TRUE(annehmen());
    p.close();
    EXPECT_FALSE(p.isOpen());
    // Processes pending events, so a lost-link call queued by close would have run before the
    // check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(weg);
    // The server is still listening, so the same port object connects again.
    ASSERT_TRUE(p.open());
    EXPECT_TRUE(p.isOpen());
}

TEST_F(TcpPortTest, NobodyListeningFailsAtOnceWithAText)
{
    // The server is closed so that nothing listens on the port it had.
    const quint16 frei = server.serverPort();
    server.close();
    dev::TcpPort p(QStringLiteral("127.0.0.1"), frei, 2000);
    QDeadlineTimer bisHoechstens(3000);
    EXPECT_FALSE(p.open());
    // The check only requires open to return within three seconds.
    EXPECT_FALSE(bisHoechstens.hasExpired());
    EXPECT_FALSE(p.isOpen());
    EXPECT_TRUE(p.errorText().contains(QStringLiteral("127.0.0.1")));
    EXPECT_TRUE(p.readAvailable().isEmpty());
}

} // namespace
