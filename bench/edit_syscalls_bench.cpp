// The floor of an edit in shared mode: the system calls one edit of a table with tags must
// make, alone, on a file in the temporary folder, with no engine work around them.
//
// An edit takes the record lock, then under the header lock looks at the file's stamp (to
// see writes of other programs), stores the header's change counter into the shared mapping
// of the file's first page (no call), writes the record, takes the stamp of its own write,
// appends its index log record, and lets both locks go in one call: seven calls. The record
// is read through the file mapping, without a call. What table_bench's edit costs beyond
// this figure is the engine's own.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::int64_t kLockBase = std::int64_t(1) << 62;
constexpr int kRecordLength = 105;
constexpr int kRecords = 100000;

void setLock(int fd, std::int64_t off, short type, int cmd)
{
    struct flock fl { };
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = off;
    fl.l_len = 1;
    if (::fcntl(fd, cmd, &fl) != 0)
        std::abort();
}

struct Files {
    QTemporaryDir dir { QDir::tempPath() + QStringLiteral("/edit_syscalls-XXXXXX") };
    int table = -1;
    int index = -1;
    Files()
    {
        table = ::open(
            QFile::encodeName(dir.filePath(QStringLiteral("T.DBF"))).constData(), O_RDWR | O_CREAT, 0644);
        index = ::open(
            QFile::encodeName(dir.filePath(QStringLiteral("T.NSX"))).constData(), O_RDWR | O_CREAT, 0644);
        const std::string blank(std::size_t(kRecordLength) * 1000, ' ');
        for (int i = 0; i < kRecords / 1000; ++i)
            if (::write(table, blank.data(), blank.size()) != ssize_t(blank.size()))
                std::abort();
    }
    ~Files()
    {
        ::close(table);
        ::close(index);
    }
};

void CallsOfAnEdit(benchmark::State& state)
{
    Files f;
    const std::string rec(kRecordLength, 'x');
    const std::string log(39, 'l');
    std::int64_t logEnd = 0;
    std::uint64_t r = 1;
    struct stat st;
    void* head = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, f.table, 0);
    if (head == MAP_FAILED)
        std::abort();
    for (auto _ : state) {
        r = r * 6364136223846793005ull + 1442695040888963407ull;
        const std::int64_t recno = std::int64_t((r >> 33) % kRecords);
        setLock(f.table, kLockBase + 1 + recno, F_WRLCK, F_OFD_SETLK);
        setLock(f.table, kLockBase, F_WRLCK, F_OFD_SETLKW);
        ::fstat(f.table, &st);
        std::memcpy(head, rec.data(), 32);
        benchmark::DoNotOptimize(::pwrite(f.table, rec.data(), rec.size(), 32 + recno * kRecordLength));
        ::fstat(f.table, &st);
        benchmark::DoNotOptimize(::pwrite(f.index, log.data(), log.size(), logEnd));
        logEnd = (logEnd + std::int64_t(log.size())) % (std::int64_t(4) << 20);
        // The header's lock byte and the record's, with nothing of ours between them.
        struct flock fl { };
        fl.l_type = F_UNLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = kLockBase;
        fl.l_len = recno + 2;
        if (::fcntl(f.table, F_OFD_SETLK, &fl) != 0)
            std::abort();
    }
    ::munmap(head, 4096);
}
BENCHMARK(CallsOfAnEdit)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// Each kind of call of an edit alone, for where the time goes: a lock byte taken and let go
// (two calls), the stamp (fstat), a write of a record, of an index log record; and the
// pwrite of the header's counter that the store into the mapping saves.
void LockAndUnlock(benchmark::State& state)
{
    Files f;
    std::int64_t recno = 0;
    for (auto _ : state) {
        recno = (recno + 7919) % kRecords;
        setLock(f.table, kLockBase + 1 + recno, F_WRLCK, F_OFD_SETLK);
        setLock(f.table, kLockBase + 1 + recno, F_UNLCK, F_OFD_SETLK);
    }
}
BENCHMARK(LockAndUnlock)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

void Stamp(benchmark::State& state)
{
    Files f;
    struct stat st;
    for (auto _ : state)
        benchmark::DoNotOptimize(::fstat(f.table, &st));
}
BENCHMARK(Stamp)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);

void WriteHeaderCounter(benchmark::State& state)
{
    Files f;
    const std::string rec(32, 'h');
    for (auto _ : state)
        benchmark::DoNotOptimize(::pwrite(f.table, rec.data(), rec.size(), 0));
}
BENCHMARK(WriteHeaderCounter)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

void WriteRecord(benchmark::State& state)
{
    Files f;
    const std::string rec(kRecordLength, 'x');
    std::int64_t recno = 0;
    for (auto _ : state) {
        recno = (recno + 7919) % kRecords;
        benchmark::DoNotOptimize(::pwrite(f.table, rec.data(), rec.size(), 32 + recno * kRecordLength));
    }
}
BENCHMARK(WriteRecord)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

void WriteIndexLog(benchmark::State& state)
{
    Files f;
    const std::string log(39, 'l');
    std::int64_t logEnd = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(::pwrite(f.index, log.data(), log.size(), logEnd));
        logEnd = (logEnd + std::int64_t(log.size())) % (std::int64_t(4) << 20);
    }
}
BENCHMARK(WriteIndexLog)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// One system call that does nothing, for scale.
void BareSystemCall(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(::getppid());
}
BENCHMARK(BareSystemCall)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
