#include "xbase/record_cache.h"

#include "xbase/dbf_file.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace xb {

namespace {
// Buffers of cached pages that closed or emptied caches gave back, for the next cache to
// fill: memory the system hands out anew costs a page fault per 4 KiB, more than reading the
// records into it. Bounded; shared by every table of the process.
class PagePool {
public:
    static std::string take(std::size_t bytes)
    {
        std::string s;
        {
            std::lock_guard<std::mutex> l(mutex());
            auto& f = buffers();
            if (!f.empty()) {
                s = std::move(f.back());
                f.pop_back();
                held() -= s.capacity();
            }
        }
        s.resize(bytes);
        return s;
    }
    static void give(std::string& s)
    {
        std::string b;
        b.swap(s);
        std::lock_guard<std::mutex> l(mutex());
        if (held() + b.capacity() <= kMaxBytes) {
            held() += b.capacity();
            buffers().push_back(std::move(b));
        }
    }

private:
    static constexpr std::size_t kMaxBytes = std::size_t(16) << 20;
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& buffers()
    {
        static std::vector<std::string> v;
        return v;
    }
    static std::size_t& held()
    {
        static std::size_t n = 0;
        return n;
    }
};
} // namespace

RecordCache::~RecordCache()
{
    clear();
}

void RecordCache::reset(int recordLength)
{
    clear();
    pages_.clear();
    recordLength_ = recordLength;
    pageRecords_
        = std::uint32_t(std::max<std::size_t>(1, kPageBytes / std::size_t(std::max(1, recordLength))));
    runRecords_ = std::uint32_t(std::max<std::size_t>(1, kRunBytes / std::size_t(std::max(1, recordLength))));
}

void RecordCache::clear()
{
    for (const std::uint32_t p : cachedPages_)
        PagePool::give(pages_[p]);
    cachedPages_.clear();
    cachedBytes_ = 0;
    runCount_ = 0;
    loneRecno_ = 0;
}

void RecordCache::dropPage(std::uint32_t page)
{
    cachedBytes_ -= pages_[page].size();
    PagePool::give(pages_[page]);
    cachedPages_.erase(std::find(cachedPages_.begin(), cachedPages_.end(), page));
}

const char* RecordCache::record(DbfFile& dbf, std::uint32_t n)
{
    if (n == 0 || n > dbf.recordCount())
        return nullptr;
    const std::size_t len = std::size_t(recordLength_);
    const std::uint32_t page = (n - 1) / pageRecords_;
    const std::size_t off = std::size_t(n - 1 - page * pageRecords_) * len;
    if (page < pages_.size() && off + len <= pages_[page].size())
        return pages_[page].data() + off;
    // Where the file's mapping gives the record without a system call, that is all it costs:
    // no page is read (a page costs copying all its records, which a seek does not look at),
    // and none is kept. A walk through a table that fits the cache reads pages all the same:
    // it comes to every record of each page, and a record of a cached page costs least.
    const bool fits = std::uint64_t(dbf.recordCount()) * len <= kMaxBytes;
    if (runCount_ != 0 && n >= runFirst_ && n - runFirst_ < runCount_)
        return run_.data() + std::size_t(n - runFirst_) * len;
    if (n == loneRecno_)
        return lone_.data();
    one_.resize(len);
    if (!walking_ || !fits) {
        if (dbf.readRecordMapped(n, one_.data()))
            return one_.data();
    }
    // A table larger than the cache, read through the file: pages would push each other out
    // before their other records are asked for. A seek reads its record alone. A walk reads a
    // record with the few around it (a read of some 4 KiB costs little more than a read of one
    // record), and only a walk that goes on from them in the file's order reads the page
    // that follows.
    if (!fits && !walking_) {
        loneRecno_ = 0;
        lone_.resize(len);
        dbf.readRecord(n, lone_.data());
        loneRecno_ = n;
        return lone_.data();
    }
    if (!fits && !(runCount_ != 0 && n == runFirst_ + runCount_)) {
        runFirst_ = (n - 1) / runRecords_ * runRecords_ + 1;
        runCount_ = 0;
        const std::uint32_t count = std::min(runRecords_, dbf.recordCount() - runFirst_ + 1);
        run_.resize(std::size_t(count) * len);
        dbf.readRecords(runFirst_, count, run_.data());
        runCount_ = count;
        return run_.data() + std::size_t(n - runFirst_) * len;
    }
    if (page < pages_.size() && !pages_[page].empty())
        dropPage(page); // read before the table grew
    const std::uint32_t first = page * pageRecords_ + 1;
    const std::uint32_t count = std::min(pageRecords_, dbf.recordCount() - first + 1);
    if (cachedBytes_ + std::size_t(count) * len > kMaxBytes)
        clear();
    if (pages_.size() <= page)
        pages_.resize(std::size_t(page) + 1);
    std::string bytes = PagePool::take(std::size_t(count) * len);
    try {
        dbf.readRecords(first, count, bytes.data());
    } catch (...) {
        PagePool::give(bytes);
        throw;
    }
    cachedBytes_ += bytes.size();
    cachedPages_.push_back(page);
    pages_[page] = std::move(bytes);
    return pages_[page].data() + off;
}

void RecordCache::patch(std::uint32_t n, const char* bytes)
{
    if (n == 0)
        return;
    const std::size_t len = std::size_t(recordLength_);
    if (runCount_ != 0 && n >= runFirst_ && n - runFirst_ < runCount_)
        std::memcpy(run_.data() + std::size_t(n - runFirst_) * len, bytes, len);
    if (n == loneRecno_)
        std::memcpy(lone_.data(), bytes, len);
    const std::uint32_t page = (n - 1) / pageRecords_;
    const std::size_t off = std::size_t((n - 1) % pageRecords_) * len;
    const bool cached = page < pages_.size() && !pages_[page].empty();
    // An append: the record follows the ones its page holds, or begins a page. The page
    // grows by it instead of being read again.
    if ((cached ? off == pages_[page].size() : off == 0) && cachedBytes_ + len <= kMaxBytes) {
        if (!cached) {
            if (pages_.size() <= page)
                pages_.resize(std::size_t(page) + 1);
            pages_[page] = PagePool::take(0);
            cachedPages_.push_back(page);
        }
        pages_[page].append(bytes, len);
        cachedBytes_ += len;
        return;
    }
    if (!cached)
        return;
    if (off + len <= pages_[page].size())
        std::memcpy(pages_[page].data() + off, bytes, len);
    else
        dropPage(page);
}

} // namespace xb
