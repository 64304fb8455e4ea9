// The byte ports: the in-memory port's contract as the printing relies on it, and the serial
// port over a real pseudo-terminal whose master side plays the device.
#include "devices/memory_port.h"
#include "devices/serial_port.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace {

TEST(MemoryPort, RecordsBytesOnlyWhileOpen)
{
    dev::MemoryPort p;
    EXPECT_FALSE(p.isOpen());
    // While closed, a write returns -1 and the free transmit space reads 0.
    EXPECT_EQ(p.write("x"), -1);
    EXPECT_EQ(p.freeTransmitSpace(), 0);
    ASSERT_TRUE(p.open());
    EXPECT_EQ(p.write(QByteArray("\x1b\x69", 2)), 2);
    EXPECT_EQ(p.write("AB"), 2);
    // The literal is split so that the hex escape \x69 does not swallow the digits A and B. The
    // explicit length is 4.
    EXPECT_EQ(p.bytes(),
        QByteArray("\x1b\x69"
                   "AB",
            4));
    // The in-memory port keeps no bytes pending, so after writes the free space is still the full
    // default.
    EXPECT_EQ(p.freeTransmitSpace(), dev::kDefaultTransmitBuffer);
    p.close();
    EXPECT_EQ(p.write("C"), -1);
    // Bytes written before close stay readable after it.
    EXPECT_EQ(p.bytes().size(), 4);
}

TEST(MemoryPort, FreeSpaceIsSetOrAskedAtEachCall)
{
    dev::MemoryPort p;
    ASSERT_TRUE(p.open());
    p.setFreeSpace(119);
    EXPECT_EQ(p.freeTransmitSpace(), 119);
    // A negative value reads back as 0.
    p.setFreeSpace(-5);
    EXPECT_EQ(p.freeTransmitSpace(), 0);
    int n = 0;
    // The provider is called on every query, so the space reads 100, then 200.
    p.setFreeSpaceProvider([&] { return ++n * 100; });
    EXPECT_EQ(p.freeTransmitSpace(), 100);
    EXPECT_EQ(p.freeTransmitSpace(), 200);
    // An empty provider gives 0.
    p.setFreeSpaceProvider({});
    EXPECT_EQ(p.freeTransmitSpace(), 0);
    // Five queries in all: 119, 0, 100, 200 and 0 each came from one call.
    EXPECT_EQ(p.freeSpaceQueries(), 5);
}

TEST(MemoryPort, RefusedOpenAndFailingWrites)
{
    dev::MemoryPort p;
    p.setOpenResult(false);
    EXPECT_FALSE(p.open());
    EXPECT_FALSE(p.isOpen());
    EXPECT_FALSE(p.errorText().isEmpty());
    p.setOpenResult(true);
    ASSERT_TRUE(p.open());
    // A failing write returns -1 and records nothing.
    p.setWriteFails(true);
    EXPECT_EQ(p.write("x"), -1);
    EXPECT_TRUE(p.bytes().isEmpty());
    p.feed("OK\r");
    // Fed bytes are handed out once; the next read is empty.
    EXPECT_EQ(p.readAvailable(), "OK\r");
    EXPECT_TRUE(p.readAvailable().isEmpty());
}

TEST(SerialPort, DeviceNamesOfPortNumbers)
{
    // Port n maps to /dev/ttyS(n-1), so 1 gives ttyS0, and numbers 0 and below give no device.
    EXPECT_EQ(dev::comPortDeviceName(1), "/dev/ttyS0");
    EXPECT_EQ(dev::comPortDeviceName(4), "/dev/ttyS3");
    EXPECT_EQ(dev::comPortDeviceName(0), "");
    EXPECT_EQ(dev::comPortDeviceName(-1), "");
    // A folder of named ports (links to devices or pseudo-terminals).
    EXPECT_EQ(dev::comPortDeviceName(1, "/run/ports"), "/run/ports/COM1");
    // A trailing slash on the folder is not doubled.
    EXPECT_EQ(dev::comPortDeviceName(3, "/run/ports/"), "/run/ports/COM3");
    // A folder of blanks only falls back to /dev/ttyS.
    EXPECT_EQ(dev::comPortDeviceName(2, "  "), "/dev/ttyS1");
    EXPECT_EQ(dev::comPortDeviceName(0, "/run/ports"), "");
}

TEST(SerialPort, AMissingDeviceStaysClosedWithAText)
{
    dev::SerialPort p("/nonexistent/ttyVendaro");
    EXPECT_FALSE(p.open());
    EXPECT_FALSE(p.isOpen());
    EXPECT_TRUE(p.errorText().contains("/nonexistent/ttyVendaro"));
    EXPECT_EQ(p.write("x"), -1);
    EXPECT_EQ(p.freeTransmitSpace(), 0);
    // A port with no device name fails to open as well.
    dev::SerialPort leer(QString {});
    EXPECT_FALSE(leer.open());
}

// A pseudo-terminal: the serial port opens the slave side, the test reads the master side.
class Pty : public ::testing::Test {
protected:
    int master = -1;
    QString slave;

    void SetUp() override
    {
        // O_NOCTTY keeps the test process from taking the pseudo-terminal as its controlling
        // terminal.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0) << "posix_openpt: " << errno;
        // grantpt and unlockpt must succeed before the slave named by ptsname can be opened by the
        // serial port.
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        const char* name = ptsname(master);
        ASSERT_NE(name, nullptr);
        slave = QString::fromLocal8Bit(name);
        termios t {};
        ASSERT_EQ(tcgetattr(master, &t), 0);
        // Raw mode, so the terminal adds no echo and changes no byte, for example no \n becomes
        // \r\n. This makes exact byte comparison possible.
        cfmakeraw(&t);
        ASSERT_EQ(tcsetattr(master, TCSANOW, &t), 0);
    }
    void TearDown() override
    {
        // SetUp may have stopped before posix_openpt succeeded, leaving master at -1.
        if (master >= 0)
            ::close(master);
    }
    // Reads from the master until n bytes came or nothing arrives for two seconds.
    QByteArray lies(int n)
    {
        // Reads up to 512 bytes at a time, so the result can be longer than n. It is shorter than
        // n if a two-second poll times out, or a read fails or ends.
        QByteArray out;
        while (out.size() < n) {
            pollfd pf { master, POLLIN, 0 };
            if (poll(&pf, 1, 2000) <= 0)
                break;
            char buf[512];
            const ssize_t r = ::read(master, buf, sizeof buf);
            if (r <= 0)
                break;
            out.append(buf, int(r));
        }
        return out;
    }
};

TEST_F(Pty, BytesWrittenArriveUnchangedAtTheDevice)
{
    dev::SerialSettings s;
    s.baudRate = 115200;
    dev::SerialPort p(slave, s);
    ASSERT_TRUE(p.open()) << p.errorText().toStdString();
    EXPECT_TRUE(p.isOpen());
    EXPECT_EQ(p.freeTransmitSpace(), dev::kDefaultTransmitBuffer);
    // Control bytes, a line end and code page bytes above 0x7f pass untouched (raw line).
    const QByteArray zeile("\x1b\x3d\x01"
                           "Gr\x94\xe1"
                           "e\r\n\x1d\x56\x31\x0c\n",
        14);
    // The whole line is accepted at once. After waitForBytesWritten the free space is back to the
    // full default, since nothing is pending in the port.
    ASSERT_EQ(p.write(zeile), zeile.size());
    EXPECT_TRUE(p.waitForBytesWritten(2000));
    EXPECT_EQ(p.freeTransmitSpace(), dev::kDefaultTransmitBuffer);
    EXPECT_EQ(lies(zeile.size()), zeile);
    p.close();
    EXPECT_FALSE(p.isOpen());
    EXPECT_EQ(p.write("x"), -1);
}

TEST_F(Pty, ALongWriteCountsAgainstTheTransmitBufferUntilItLeaves)
{
    dev::SerialPort p(slave);
    ASSERT_TRUE(p.open()) << p.errorText().toStdString();
    // More than a pseudo-terminal takes at once while nobody reads.
    QByteArray viel(200000, 'x');
    // 200000 bytes are accepted in one call even though the device is not reading. Right after,
    // the free space reads 0.
    ASSERT_EQ(p.write(viel), viel.size());
    EXPECT_EQ(p.freeTransmitSpace(), 0);
    QByteArray gelesen;
    while (gelesen.size() < viel.size()) {
        // Gives the port up to 50 ms to push more bytes into the line.
        p.waitForBytesWritten(50);
        // Waits up to two seconds for at least one byte; if none comes, the loop ends and the size
        // check fails.
        const QByteArray teil = lies(1);
        if (teil.isEmpty())
            break;
        gelesen += teil;
        pollfd pf { master, POLLIN, 0 };
        // Then drains whatever is already waiting, without blocking.
        while (poll(&pf, 1, 0) > 0) {
            char buf[4096];
            const ssize_t r = ::read(master, buf, sizeof buf);
            if (r <= 0)
                break;
            gelesen.append(buf, int(r));
        }
    }
    EXPECT_EQ(gelesen.size(), viel.size());
    // Once every byte has been read, the free space is back to the full default.
    EXPECT_EQ(p.freeTransmitSpace(), dev::kDefaultTransmitBuffer);
}

TEST_F(Pty, ReadsWhatTheDeviceSends)
{
    dev::SerialPort p(slave);
    ASSERT_TRUE(p.open()) << p.errorText().toStdString();
    ASSERT_EQ(::write(master, "4711\r", 5), 5);
    QByteArray got;
    // Up to 200 rounds with a poll of at most 10 ms each, giving the bytes time to cross to the
    // slave before each read.
    for (int i = 0; i < 200 && got.size() < 5; ++i) {
        pollfd pf { master, POLLOUT, 0 };
        poll(&pf, 1, 10);
        got += p.readAvailable();
    }
    EXPECT_EQ(got, "4711\r");
}

} // namespace

namespace {

TEST(MemoryPort, RecordsLinesAndRunsTheEvents)
{
    dev::MemoryPort p;
    int empfangen = 0;
    bool weg = false;
    p.setReceiveHandler([&] { ++empfangen; });
    p.setLinkLostHandler([&] { weg = true; });
    // Setting DTR fails while closed and is not recorded among the events.
    EXPECT_FALSE(p.setDataTerminalReady(true));
    // A feed while closed runs no receive handler; the events list below names no feed at all.
    p.feed("vorher"); // nothing runs while closed
    EXPECT_EQ(empfangen, 0);
    ASSERT_TRUE(p.open());
    EXPECT_TRUE(p.setDataTerminalReady(true));
    EXPECT_TRUE(p.setRequestToSend(false));
    p.write(QByteArray("A", 1));
    p.feed("x");
    EXPECT_EQ(empfangen, 1);
    EXPECT_TRUE(p.dataTerminalReady());
    // Dropping the link runs the lost-link handler, closes the port and records "close".
    p.dropLink();
    EXPECT_TRUE(weg);
    EXPECT_FALSE(p.isOpen());
    // Neither the DTR refused while closed nor the dataTerminalReady query adds an event. The
    // write shows its byte 'A' in hex as 41.
    EXPECT_EQ(p.events(), QStringList({ "open", "dtr 1", "rts 0", "write 41", "close" }));
}

// The event list names every write with its bytes, whenever it is read: read in between,
// and after clear() has emptied the bytes the test reads.
TEST(MemoryPort, TheEventsNameEveryWriteWhenReadAndAfterClear)
{
    dev::MemoryPort p;
    ASSERT_TRUE(p.open());
    p.write(QByteArray("\x1b\x3d\x01", 3));
    EXPECT_EQ(p.events(), QStringList({ "open", "write 1b 3d 01" }));
    // clear empties the recorded bytes but not the events, so the first write remains in the list.
    p.clear();
    p.write(QByteArray("AB\r\n"));
    // An empty write is still recorded, as "write " with nothing after it.
    p.write(QByteArray());
    EXPECT_TRUE(p.setRequestToSend(true));
    p.close();
    EXPECT_EQ(p.bytes(), QByteArray("AB\r\n"));
    EXPECT_EQ(p.events(),
        QStringList({ "open", "write 1b 3d 01", "write 41 42 0d 0a", "write ", "rts 1", "close" }));
}

TEST(SerialPort, PortNumbersAboveTheSettingsRangeHaveNoDevice)
{
    // Port 20 is the last with a device; 21 gives none, with or without a folder.
    EXPECT_EQ(dev::comPortDeviceName(20), "/dev/ttyS19");
    EXPECT_EQ(dev::comPortDeviceName(21), "");
    EXPECT_EQ(dev::comPortDeviceName(20, "/run/ports"), "/run/ports/COM20");
    EXPECT_EQ(dev::comPortDeviceName(21, "/run/ports"), "");
}

TEST_F(Pty, TheReceiveEventRunsWhenTheDeviceSends)
{
    dev::SerialPort p(slave);
    QByteArray got;
    // Set before open. The handler itself reads, so the received bytes come only through the
    // receive event.
    p.setReceiveHandler([&] { got += p.readAvailable(); });
    ASSERT_TRUE(p.open()) << p.errorText().toStdString();
    // Two separate writes from the device. The loop below runs the event loop for up to two
    // seconds until all 7 bytes have arrived.
    ASSERT_EQ(::write(master, "\x10\x02", 2), 2);
    ASSERT_EQ(::write(master, "4711\r", 5), 5);
    QDeadlineTimer frist(2000);
    while (got.size() < 7 && !frist.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(got,
        QByteArray("\x10\x02"
                   "4711\r",
            7));
}

TEST_F(Pty, AWriterThatWaitsWithoutWindowMessagesSeesTheSpaceGrow)
{
    dev::SerialPort p(slave);
    ASSERT_TRUE(p.open()) << p.errorText().toStdString();
    QByteArray viel(200000, 'x');
    ASSERT_EQ(p.write(viel), viel.size());
    EXPECT_EQ(p.freeTransmitSpace(), 0);
    // The device reads; the writer only asks for the space (no event loop runs).
    qint64 gelesen = 0;
    int frei = 0;
    QDeadlineTimer frist(5000);
    // No event loop runs here. Each round drains the master without blocking and then asks for the
    // free space, which must reach the full default within five seconds by that query alone.
    while (frei < dev::kDefaultTransmitBuffer && !frist.hasExpired()) {
        pollfd pf { master, POLLIN, 0 };
        while (poll(&pf, 1, 0) > 0) {
            char buf[8192];
            const ssize_t r = ::read(master, buf, sizeof buf);
            if (r <= 0)
                break;
            gelesen += r;
        }
        frei = p.freeTransmitSpace();
    }
    EXPECT_EQ(frei, dev::kDefaultTransmitBuffer);
    // What the device has not read yet waits in the line, not in the port.
    gelesen += lies(int(viel.size() - gelesen)).size();
    EXPECT_EQ(gelesen, viel.size());
}

TEST_F(Pty, APseudoTerminalRefusesModemLinesAndStaysUsable)
{
    dev::SerialPort p(slave);
    ASSERT_TRUE(p.open());
    // The results are ignored on purpose: a pseudo-terminal refuses modem lines, and the port must
    // still be open and write.
    p.setDataTerminalReady(true);
    p.setRequestToSend(true);
    EXPECT_TRUE(p.isOpen());
    ASSERT_EQ(p.write("A"), 1);
    EXPECT_TRUE(p.waitForBytesWritten(2000));
    EXPECT_EQ(lies(1), "A");
}

} // namespace
