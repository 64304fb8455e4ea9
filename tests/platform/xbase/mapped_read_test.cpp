// Compares against a file mapping that another program shortens: a clean false, never SIGBUS.
#include "dbf_test_helpers.h"

#include "support/temp_dir.h"
#include "xbase/file_io.h"
#include "xbase/mapped_read.h"

#include <QFile>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr std::size_t kPage = 4096;

struct Mapping {
    int fd = -1;
    void* base = MAP_FAILED;
    std::size_t length = 0;
    Mapping(const QString& path, std::size_t len)
        : length(len)
    {
        fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
        base = ::mmap(nullptr, len, PROT_READ, MAP_SHARED, fd, 0);
    }
    ~Mapping()
    {
        if (base != MAP_FAILED)
            ::munmap(base, length);
        ::close(fd);
    }
    const char* at(std::size_t off) const { return static_cast<const char*>(base) + off; }
};

TEST(MappedRead, ComparesWhatTheFileHoldsNow)
{
    vdtest::TempDir dir;
    dbftest::writeFile(dir.file("f"), QByteArray(2 * kPage, 'a'));
    Mapping m(dir.file("f"), 2 * kPage);
    ASSERT_NE(m.base, MAP_FAILED);
    int r = 99;
    ASSERT_TRUE(xb::io::compareMapped(m.at(kPage), "aaaa", 4, &r));
    EXPECT_EQ(r, 0);
    dbftest::patchFile(dir.file("f"), qint64(kPage), "bbbb");
    ASSERT_TRUE(xb::io::compareMapped(m.at(kPage), "aaaa", 4, &r));
    EXPECT_GT(r, 0) << "the mapping follows writes at once";
}

TEST(MappedRead, APageTheFileLostIsFalseAndTheNextReadWorks)
{
    vdtest::TempDir dir;
    dbftest::writeFile(dir.file("f"), QByteArray(4 * kPage, 'a'));
    Mapping m(dir.file("f"), 4 * kPage);
    ASSERT_NE(m.base, MAP_FAILED);
    dbftest::truncateFile(dir.file("f"), qint64(kPage));
    for (int round = 0; round < 3; ++round) { // the guard holds again after a fault
        SCOPED_TRACE(round);
        int r = 0;
        EXPECT_FALSE(xb::io::compareMapped(m.at(2 * kPage), "aaaa", 4, &r));
        EXPECT_TRUE(xb::io::compareMapped(m.at(10), "aaaa", 4, &r));
        EXPECT_EQ(r, 0);
    }
}

TEST(MappedRead, ASigbusOutsideAGuardedReadStillEndsTheProcess)
{
    vdtest::TempDir dir;
    dbftest::writeFile(dir.file("f"), QByteArray(2 * kPage, 'a'));
    const QString path = dir.file("f");
    const int rc = dbftest::inChild([&] {
        Mapping m(path, 2 * kPage);
        int r = 0;
        xb::io::compareMapped(m.at(0), "aaaa", 4, &r); // installs the guard's handler
        dbftest::truncateFile(path, 0);
        volatile char c = *m.at(kPage);
        (void)c;
        return 0;
    });
    EXPECT_EQ(rc, 128 + SIGBUS);
}

// The header of a table stored through the writable mapping of the first page: other
// readers see it at once, the data written after it move the file's time, and a file
// shortened to nothing under the mapping gets the bytes by a write instead of SIGBUS.
TEST(MappedWrite, HeadIsStoredAndSeenByEveryReader)
{
    vdtest::TempDir dir;
    dbftest::writeFile(dir.file("f"), QByteArray(2 * kPage, 'a'));
    auto f = xb::io::posixFileSystem().open(dir.file("f"), QStringLiteral("f"), false, false);
    const xb::io::FileStamp before = f->stamp();
    f->writeHead("header-bytes", 12);
    EXPECT_EQ(dbftest::readFile(dir.file("f")).left(14), QByteArray("header-bytesaa"));
    EXPECT_TRUE(f->headIs("header-bytes", 12));
    dbftest::waitForNextStampTick();
    f->write("data", 4, qint64(kPage));
    EXPECT_NE(f->stamp(), before) << "the data's write moves the stamp";
    f->sync();

    dbftest::truncateFile(dir.file("f"), 0);
    for (int round = 0; round < 2; ++round) { // the guard holds again after a fault
        SCOPED_TRACE(round);
        f->writeHead("again", 5);
        EXPECT_EQ(dbftest::readFile(dir.file("f")), QByteArray("again"));
        dbftest::truncateFile(dir.file("f"), 0);
    }
}

} // namespace
