// Helpers of the table file tests: raw file bytes, records from field values, child processes.
#pragma once

#include "xbase/dbf_file.h"
#include "xbase/field_def.h"
#include "xbase/file_io.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <string>

namespace dbftest {

QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);
// Overwrites bytes at off (the file grows when needed).
void patchFile(const QString& path, qint64 off, const QByteArray& bytes);
void truncateFile(const QString& path, qint64 size);

std::uint32_t u32At(const QByteArray& b, int off);
std::uint16_t u16At(const QByteArray& b, int off);

// The fields most tests use: NAME C 20, BETRAG N 10.2, DATUM D, AKTIV L.
xb::FieldList sampleFields();
// A record of sampleFields(): name, amount, date, logical.
std::string sampleRecord(const xb::DbfFile& f, const QString& name, double amount, const QDate& date,
    bool active, bool deleted = false);
// The NAME field of record bytes, trimmed.
QString nameOf(const xb::DbfFile& f, const std::string& rec);
std::string readRec(xb::DbfFile& f, std::uint32_t recno);

// Appends under the header lock (shared mode) or directly (exclusive).
std::uint32_t append(xb::DbfFile& f, const std::string& rec);

// Runs body in a forked child; returns its exit code (body returning normally = 0, an
// exception = 101, a signal = 128 + signal number). The child never returns into the test.
int inChild(const std::function<int()>& body);

// Returns once the coarse monotonic clock has moved on from its value at the call. A seek,
// first() or last() looks at the table file's size and time at most once per tick of that
// clock (1 to 10 ms by the kernel), so a write by another program is seen by the first of
// them after this returns; one in the same tick may still answer from what was read before.
void waitForNextStampTick();

// The real file system with files that offer no mapping (File::readMapped is false), so that
// the engine reads every record with a system call, as on a file system that cannot map.
// Installed for its lifetime.
class UnmappedFileSystem : public xb::io::FileSystem {
public:
    UnmappedFileSystem();
    ~UnmappedFileSystem() override;
    std::unique_ptr<xb::io::File> open(
        const QString& path, const QString& label, bool create, bool truncate) override;
    void rename(const QString& from, const QString& to, const QString& label) override;
    void remove(const QString& path, const QString& label) override;
    void syncFolder(const QString& folder, const QString& label) override;
};

// A pipe between parent and child for step-by-step tests without sleeps.
struct Pipe {
    int rd = -1, wr = -1;
    Pipe();
    ~Pipe();
    void send(char c);
    char receive(); // blocks; '\0' when the other side closed
    void closeRead();
    void closeWrite();
};

} // namespace dbftest
