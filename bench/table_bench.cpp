// The table engine on an article table with three tags (100,000 records; --records=10k,
// 100k, 1M or a number): creating it, opening it, exact seeks, a full scan, appends and
// edits with every tag kept.
//
// The data come from a fixed-seed splitmix64 stream (bench/python_dbf_bench.py draws the
// same records from the same stream). Every benchmark uses manual timing around the measured
// work only; setup (copying the prepared table, opening, closing) is not counted. Counters:
// items_per_second (operations a second), us_per_op (mean microseconds per operation),
// cpu_us_per_op (the same in processor time of the process, user and system) and,
// for the seek, median_us (median of the single seeks' times), and peak_MB: the largest
// resident memory of the process while the benchmark ran (the harness keeps only the
// records' first letters and the 10,000 drawn keys, appends and edits in memory).
#include "xbase/error.h"
#include "xbase/table.h"

#include <benchmark/benchmark.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

int kRecords = 100000;
constexpr int kSeeks = 10000;
constexpr int kAppends = 10000;
constexpr int kEdits = 10000;
const QString kTableName = QStringLiteral("ARTIKEL.DBF");

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Processor time of the process (user and system), for a machine whose other load stretches
// the wall-clock times.
double cpuSeconds()
{
    timespec ts {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

class Rng {
public:
    explicit Rng(std::uint64_t seed)
        : s_(seed)
    {
    }
    std::uint64_t next()
    {
        s_ += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = s_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint64_t below(std::uint64_t n) { return next() % n; }

private:
    std::uint64_t s_;
};

struct Article {
    QString arnr;
    QString bez;
    QString gru;
    double vk = 0;
    QDate datum;
};

struct EditTarget {
    std::uint32_t recno = 0;
    QString bez;
    double vk = 0;
};

const QStringList& words()
{
    static const QStringList w = {
        QStringLiteral("Milch"),
        QStringLiteral("K\u00e4se"),
        QStringLiteral("Brot"),
        QStringLiteral("M\u00fcsli"),
        QStringLiteral("Butter"),
        QStringLiteral("Br\u00f6tchen"),
        QStringLiteral("Wurst"),
        QStringLiteral("S\u00fc\u00dfigkeit"),
        QStringLiteral("Saft"),
        QStringLiteral("\u00c4pfel"),
        QStringLiteral("Tee"),
        QStringLiteral("\u00d6l"),
        QStringLiteral("Kaffee"),
        QStringLiteral("Gr\u00fcntee"),
        QStringLiteral("Zucker"),
        QStringLiteral("Mehl"),
    };
    return w;
}

QString makeBez(Rng& rng)
{
    const int n = 2 + int(rng.below(3));
    QStringList parts;
    for (int i = 0; i < n; ++i)
        parts << words()[int(rng.below(std::uint64_t(words().size())))];
    parts << QString::number(rng.below(1000));
    return parts.join(QLatin1Char(' '));
}

Article makeArticle(Rng& rng, int seq)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    Article a;
    char buf[32];
    const char first = letters[rng.below(52)]; // drawn in this order, as the Python twin does
    const char second = letters[rng.below(52)];
    std::snprintf(buf, sizeof buf, "%c%c-%07d", first, second, seq);
    a.arnr = QString::fromLatin1(buf);
    a.bez = makeBez(rng);
    std::snprintf(buf, sizeof buf, "G%03d", int(rng.below(200)));
    a.gru = QString::fromLatin1(buf);
    a.vk = double(rng.below(1000000)) / 100.0;
    a.datum = QDate(2020, 1, 1).addDays(qint64(rng.below(2000)));
    return a;
}

constexpr std::uint64_t kSeed = 20240601;

// Everything drawn in one order from one stream: the table, the seek keys, the appended
// records, the edits. The table's records are drawn again from the seed when it is built;
// only their article numbers' letters are kept, for the seek keys.
struct Data {
    std::vector<QString> seekKeys;
    std::vector<Article> appends;
    std::vector<EditTarget> edits;

    Data()
    {
        Rng rng(kSeed);
        std::vector<std::array<char, 2>> initials(static_cast<std::size_t>(kRecords));
        for (int i = 0; i < kRecords; ++i) {
            const Article a = makeArticle(rng, i);
            initials[std::size_t(i)] = { char(a.arnr.at(0).toLatin1()), char(a.arnr.at(1).toLatin1()) };
        }
        for (int i = 0; i < kSeeks; ++i) {
            const auto n = std::size_t(rng.below(std::uint64_t(kRecords)));
            char buf[32];
            std::snprintf(buf, sizeof buf, "%c%c-%07d", initials[n][0], initials[n][1], int(n));
            seekKeys.push_back(QString::fromLatin1(buf).toUpper());
        }
        for (int i = 0; i < kAppends; ++i)
            appends.push_back(makeArticle(rng, kRecords + i));
        for (int i = 0; i < kEdits; ++i) {
            EditTarget e;
            e.recno = std::uint32_t(rng.below(std::uint64_t(kRecords)) + 1);
            e.bez = makeBez(rng);
            e.vk = double(rng.below(1000000)) / 100.0;
            edits.push_back(e);
        }
    }
};

const Data& data()
{
    static const Data d;
    return d;
}

// Peak resident memory: reset before a benchmark, read after it (Linux).
void resetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

double peakMemoryMB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
}

xb::FieldList articleFields()
{
    return { xb::field("ARNR", 'C', 20), xb::field("BEZ", 'C', 60), xb::field("GRU", 'C', 4),
        xb::field("VK", 'N', 12, 2), xb::field("DATUM", 'D', 8) };
}

std::vector<xb::TagDef> articleTags()
{
    return { { QStringLiteral("ARNR"), QStringLiteral("UPPER(ARNR)"), {}, false },
        { QStringLiteral("ARBEZ"), QStringLiteral("UPPER(BEZ)"), {}, false },
        { QStringLiteral("ARGRUAR"), QStringLiteral("UPPER(GRU)+UPPER(ARNR)"), {}, false } };
}

void configure(xb::Table& t, const QString& folder, bool exclusive)
{
    t.setDatabaseName(folder);
    t.setTableName(kTableName);
    t.setTagDefs(articleTags());
    t.setIndexName(QStringLiteral("ARNR"));
    t.setExclusive(exclusive);
}

void putArticle(xb::Table& t, const Article& a)
{
    t.setString(QStringLiteral("ARNR"), a.arnr);
    t.setString(QStringLiteral("BEZ"), a.bez);
    t.setString(QStringLiteral("GRU"), a.gru);
    t.setNumber(QStringLiteral("VK"), a.vk);
    t.setDate(QStringLiteral("DATUM"), a.datum);
}

// Creates the table with its tags in folder and appends every record of the data set.
void buildTable(const QString& folder)
{
    xb::Table::createTable(QDir(folder).filePath(kTableName), articleFields(), articleTags());
    xb::Table t;
    configure(t, folder, true);
    t.open();
    Rng rng(kSeed);
    for (int i = 0; i < kRecords; ++i) {
        t.append();
        putArticle(t, makeArticle(rng, i));
        t.post();
    }
    t.close();
}

QTemporaryDir& scratch()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/table_bench-XXXXXX"));
    return dir;
}

// The prepared table, built once and only read (benchmarks that write work on copies).
const QString& baseFolder()
{
    static const QString folder = [] {
        const QString f = scratch().filePath(QStringLiteral("base"));
        QDir().mkpath(f);
        buildTable(f);
        return f;
    }();
    return folder;
}

QString freshCopy(const QString& name)
{
    const QString target = scratch().filePath(name);
    QDir(target).removeRecursively();
    QDir().mkpath(target);
    const QDir src(baseFolder());
    for (const QString& f : src.entryList(QDir::Files))
        QFile::copy(src.filePath(f), QDir(target).filePath(f));
    return target;
}

void setRate(benchmark::State& state, double seconds, std::int64_t ops, double cpu)
{
    state.SetItemsProcessed(ops);
    state.counters["us_per_op"] = ops > 0 ? seconds / double(ops) * 1e6 : 0.0;
    state.counters["cpu_us_per_op"] = ops > 0 ? cpu / double(ops) * 1e6 : 0.0;
    state.counters["peak_MB"] = peakMemoryMB();
}

// ---- benchmarks

void CreateWithTags(benchmark::State& state)
{
    resetPeakMemory();
    data();
    double total = 0;
    double cpu = 0;
    std::int64_t ops = 0;
    int run = 0;
    for (auto _ : state) {
        const QString folder = scratch().filePath(QStringLiteral("create-%1").arg(run++));
        QDir().mkpath(folder);
        const double c0 = cpuSeconds();
        const auto t0 = Clock::now();
        buildTable(folder);
        const double s = secondsSince(t0);
        cpu += cpuSeconds() - c0;
        state.SetIterationTime(s);
        total += s;
        ops += kRecords;
        QDir(folder).removeRecursively();
    }
    setRate(state, total, ops, cpu);
}
BENCHMARK(CreateWithTags)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

void OpenWithIndex(benchmark::State& state)
{
    resetPeakMemory();
    xb::Table t;
    configure(t, baseFolder(), false);
    double total = 0;
    double cpu = 0;
    std::int64_t ops = 0;
    for (auto _ : state) {
        const double c0 = cpuSeconds();
        const auto t0 = Clock::now();
        t.open();
        const double s = secondsSince(t0);
        cpu += cpuSeconds() - c0;
        state.SetIterationTime(s);
        total += s;
        ++ops;
        if (t.recNo() == 0)
            state.SkipWithError("open found no record");
        t.close();
    }
    setRate(state, total, ops, cpu);
}
BENCHMARK(OpenWithIndex)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The same open right after a reindex, when the index file is one fresh snapshot with an
// empty change log: the part of an open that does not depend on the log's length.
void OpenReindexed(benchmark::State& state)
{
    resetPeakMemory();
    const QString folder = freshCopy(QStringLiteral("reindexed"));
    xb::Table t;
    configure(t, folder, true);
    t.open();
    t.reindex();
    t.close();
    t.setExclusive(false);
    double total = 0;
    double cpu = 0;
    std::int64_t ops = 0;
    for (auto _ : state) {
        const double c0 = cpuSeconds();
        const auto t0 = Clock::now();
        t.open();
        const double s = secondsSince(t0);
        cpu += cpuSeconds() - c0;
        state.SetIterationTime(s);
        total += s;
        ++ops;
        t.close();
    }
    setRate(state, total, ops, cpu);
}
BENCHMARK(OpenReindexed)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// One iteration is one exact seek; the keys cycle through the 10,000 drawn keys.
void SeekExact(benchmark::State& state)
{
    resetPeakMemory();
    xb::Table t;
    configure(t, baseFolder(), false);
    t.open();
    const auto& keys = data().seekKeys;
    std::vector<double> times;
    times.reserve(std::size_t(state.max_iterations));
    std::size_t i = 0;
    double total = 0;
    // Processor time of the whole loop (the clock reads around each seek included): a read of
    // it around each seek would cost more than the seek.
    const double c0 = cpuSeconds();
    for (auto _ : state) {
        const QString& key = keys[i++ % keys.size()];
        const auto t0 = Clock::now();
        const bool found = t.seek(key);
        const double s = secondsSince(t0);
        state.SetIterationTime(s);
        times.push_back(s);
        total += s;
        if (!found) {
            state.SkipWithError("a drawn key was not found");
            break;
        }
    }
    setRate(state, total, std::int64_t(times.size()), cpuSeconds() - c0);
    if (!times.empty()) {
        auto mid = times.begin() + std::ptrdiff_t(times.size() / 2);
        std::nth_element(times.begin(), mid, times.end());
        state.counters["median_us"] = *mid * 1e6;
    }
    t.close();
}
BENCHMARK(SeekExact)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(kSeeks)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// First to eof on the ARNR tag, reading all five fields of every record.
void FullScan(benchmark::State& state)
{
    resetPeakMemory();
    xb::Table t;
    configure(t, baseFolder(), false);
    t.open();
    double total = 0;
    double cpu = 0;
    std::int64_t ops = 0;
    for (auto _ : state) {
        const double c0 = cpuSeconds();
        const auto t0 = Clock::now();
        std::int64_t n = 0;
        double sum = 0;
        qsizetype chars = 0;
        for (t.first(); !t.eof(); t.next()) {
            chars += t.asString(QStringLiteral("ARNR")).size();
            chars += t.asString(QStringLiteral("BEZ")).size();
            chars += t.asString(QStringLiteral("GRU")).size();
            sum += t.asNumber(QStringLiteral("VK"));
            chars += t.asDate(QStringLiteral("DATUM")).day();
            ++n;
        }
        const double s = secondsSince(t0);
        cpu += cpuSeconds() - c0;
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(chars);
        state.SetIterationTime(s);
        total += s;
        ops += n;
        if (n != kRecords)
            state.SkipWithError("scan did not see every record");
    }
    setRate(state, total, ops, cpu);
}
BENCHMARK(FullScan)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// 10,000 appends on a fresh copy of the prepared table, shared, with the three tags kept.
void Append(benchmark::State& state)
{
    resetPeakMemory();
    double total = 0;
    double cpu = 0;
    std::int64_t ops = 0;
    for (auto _ : state) {
        const QString folder = freshCopy(QStringLiteral("append"));
        xb::Table t;
        configure(t, folder, false);
        t.open();
        const double c0 = cpuSeconds();
        const auto t0 = Clock::now();
        for (const Article& a : data().appends) {
            t.append();
            putArticle(t, a);
            t.post();
        }
        const double s = secondsSince(t0);
        cpu += cpuSeconds() - c0;
        state.SetIterationTime(s);
        total += s;
        ops += kAppends;
        if (t.recordCount() != std::uint32_t(kRecords + kAppends))
            state.SkipWithError("appends missing");
        t.close();
    }
    setRate(state, total, ops, cpu);
}
BENCHMARK(Append)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// 10,000 edits of drawn records (go to the record, edit, new BEZ and VK, post), shared,
// with the three tags kept.
void Edit(benchmark::State& state)
{
    resetPeakMemory();
    double total = 0;
    double cpu = 0;
    std::int64_t ops = 0;
    for (auto _ : state) {
        const QString folder = freshCopy(QStringLiteral("edit"));
        xb::Table t;
        configure(t, folder, false);
        t.open();
        const double c0 = cpuSeconds();
        const auto t0 = Clock::now();
        for (const EditTarget& e : data().edits) {
            t.goTo(e.recno);
            t.edit();
            t.setString(QStringLiteral("BEZ"), e.bez);
            t.setNumber(QStringLiteral("VK"), e.vk);
            t.post();
        }
        const double s = secondsSince(t0);
        cpu += cpuSeconds() - c0;
        state.SetIterationTime(s);
        total += s;
        ops += kEdits;
        t.close();
    }
    setRate(state, total, ops, cpu);
}
BENCHMARK(Edit)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

// --records=N (10k, 100k, 1M or a number) is taken out before the benchmark library sees
// the arguments.
bool takeRecordsOption(int& argc, char** argv)
{
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strncmp(a, "--records=", 10) == 0) {
            std::string v(a + 10);
            long mult = 1;
            if (!v.empty() && (v.back() == 'k' || v.back() == 'K'))
                mult = 1000;
            else if (!v.empty() && (v.back() == 'm' || v.back() == 'M'))
                mult = 1000000;
            if (mult != 1)
                v.pop_back();
            char* end = nullptr;
            const long n = std::strtol(v.c_str(), &end, 10) * mult;
            if (v.empty() || *end != '\0' || n < 1000 || n > 10000000) {
                std::fprintf(stderr, "table_bench: bad --records=%s (10k, 100k, 1M or a number)\n", a + 10);
                return false;
            }
            kRecords = int(n);
            continue;
        }
        argv[out++] = argv[i];
    }
    argc = out;
    return true;
}

int main(int argc, char** argv)
{
    if (!takeRecordsOption(argc, argv))
        return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    int rc = 0;
    try {
        data();
        baseFolder(); // built before any benchmark runs, so profiles of one benchmark show only it
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "table_bench: %s\n", e.what());
        rc = 1;
    }
    benchmark::Shutdown();
    return rc;
}
