// Pages of a table's records kept in memory for one cursor, where the file cannot be read
// through its mapping.
//
// A table file that the engine reads through a shared mapping (a plain table on a POSIX file
// system) is not cached for seeks, nor for walks through a table larger than the cache: a
// record is copied out of the mapping when asked for, which costs no system call, so it is
// what the file holds at that moment. Otherwise (and for a walk, where pages pay):
// A page is some 16 KiB of consecutive records read at once: random seeks touch pages far
// apart, and a system call costs more than copying the records it brings. The cache knows
// nothing of who wrote the file: its owner empties it (clear) whenever the table may have
// changed under it (another user's write seen, a refresh), puts its own writes in (patch),
// and so the bytes handed out are what the file held at the owner's last check.
//
// Bounded: past kMaxBytes the cache is emptied and fills again. In a table larger than
// that, a seek reads its record alone, and a walk reads a record with the run of some 4 KiB
// of records around it (one read of the file, which costs little more than a read of the
// record alone), kept until the next run; only a walk that goes on past a run in the file's
// order reads pages. The buffers of emptied
// pages go to a pool shared by every cache of the process (bounded as well), so a fresh
// cache costs no page faults.
//
// Thread safety: one thread per cache; the pool behind it is thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace xb {

class DbfFile;

class RecordCache {
public:
    static constexpr std::size_t kPageBytes = 16384;
    static constexpr std::size_t kRunBytes = 4096;
    static constexpr std::size_t kMaxBytes = std::size_t(16) << 20;

    RecordCache() = default;
    ~RecordCache();
    RecordCache(const RecordCache&) = delete;
    RecordCache& operator=(const RecordCache&) = delete;

    // Empties the cache and sets it up for records of recordLength bytes.
    void reset(int recordLength);
    // Record n's bytes (recordLength of them), its page read from dbf when not cached; null
    // when n is 0 or past dbf.recordCount(). The pointer stays valid until the next call of
    // any non-const member. Read errors of dbf (Corrupt, Io) pass through.
    const char* record(DbfFile& dbf, std::uint32_t n);
    // Puts bytes, which the file now holds as record n, into its page when that page is
    // cached and holds n. A record right after the last one its cached page holds, or the
    // first of a page not cached (an append of ours), extends or begins that page. A page
    // read before the table grew past n is dropped instead.
    void patch(std::uint32_t n, const char* bytes);
    // Asks the processor to fetch record n's bytes when its page is cached (a walk's next
    // record, while the caller reads the fields of this one).
    void prefetch(std::uint32_t n) const
    {
        if (n == 0)
            return;
        const std::uint32_t page = (n - 1) / pageRecords_;
        const std::size_t off = std::size_t(n - 1 - page * pageRecords_) * std::size_t(recordLength_);
        if (page < pages_.size() && off + std::size_t(recordLength_) <= pages_[page].size()) {
            const char* p = pages_[page].data() + off;
            for (std::size_t at = 0; at < std::size_t(recordLength_); at += 64)
                __builtin_prefetch(p + at);
        }
    }
    // Empties the cache.
    void clear();
    // Whether the owner walks through the records (steps, scans) rather than looking up single
    // ones (seeks): a walk reads whole pages where they fit the cache.
    void setWalking(bool walking) { walking_ = walking; }
    bool walking() const { return walking_; }

    std::uint32_t recordsPerPage() const { return pageRecords_; }
    std::size_t bytesHeld() const { return cachedBytes_; }

private:
    int recordLength_ = 0;
    std::uint32_t pageRecords_ = 1;
    std::vector<std::string> pages_; // by page number; empty: not cached
    std::vector<std::uint32_t> cachedPages_; // the page numbers that hold bytes
    std::size_t cachedBytes_ = 0;
    std::string one_; // the last record read through the file's mapping
    // In a table larger than the cache: the last record a lookup read alone through the file
    // (a loop that asks for the first record at every step of a walk reads it once).
    std::string lone_;
    std::uint32_t loneRecno_ = 0; // 0: none
    bool walking_ = false;
    // In a table larger than the cache: the records read last through the file, a run of some
    // kRunBytes that holds the record asked for.
    std::string run_;
    std::uint32_t runFirst_ = 0;
    std::uint32_t runCount_ = 0; // 0: none
    std::uint32_t runRecords_ = 1;

    void dropPage(std::uint32_t page);
};

} // namespace xb
