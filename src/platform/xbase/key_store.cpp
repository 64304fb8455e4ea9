/*
 * Keeps one tag's entries in a vector of sorted blocks of whole entries, with a side array holding
 * each block's last entry. A seek binary-searches the side array for the first block whose last
 * entry is not below the key, then searches inside that block; a Pos is a block and an index in
 * it. insert and erase touch one block, split a full one and drop an emptied one, keeping the side
 * array in step; each change takes a fresh version.
 */
#include "xbase/key_store.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cassert>

namespace xb {
namespace {
// Versions are unique across stores, so that a position taken in one store is never taken
// for one of another (a rebuilt tag's) store.
std::uint64_t nextVersion()
{
    // Atomic, so stores in different threads never draw the same number.
    static std::atomic<std::uint64_t> counter { 0 };
    return ++counter;
}
constexpr std::size_t kMaxBlockEntries = 128; // an insert or erase moves at most this many entries

// A block is searched by halving, each probe a cache line far from the last: asking for all
// of its lines at once costs one wait for memory instead of one per probe.
void prefetchBlock(const std::string& b)
{
    const char* p = b.data();
    for (std::size_t off = 0; off < b.size(); off += 64)
        __builtin_prefetch(p + off);
}
}

KeyStore::KeyStore(int keyWidth)
    : keyWidth_(keyWidth)
    , version_(nextVersion())
{
}

// Big-endian, so memcmp orders equal keys by record number: 258 is stored as 00 00 01 02.
void KeyStore::putRecno(char* p, std::uint32_t recno)
{
    p[0] = char(recno >> 24);
    p[1] = char(recno >> 16);
    p[2] = char(recno >> 8);
    p[3] = char(recno);
}

std::uint32_t KeyStore::recnoAt(const Pos& p) const
{
    const auto* e = reinterpret_cast<const unsigned char*>(at(p)) + keyWidth_;
    return (std::uint32_t(e[0]) << 24) | (std::uint32_t(e[1]) << 16) | (std::uint32_t(e[2]) << 8) | e[3];
}

// Copies block b's last entry into slot b of lastEntries_; needed after any change at a block's
// end.
void KeyStore::refreshLast(std::size_t b)
{
    const std::size_t w = std::size_t(entryWidth());
    std::memcpy(lastEntries_.data() + b * w, blocks_[b].data() + blocks_[b].size() - w, w);
}

void KeyStore::clear()
{
    blocks_.clear();
    lastEntries_.clear();
    size_ = 0;
    version_ = nextVersion();
}

void KeyStore::load(const char* sorted, std::size_t n)
{
    clear();
    appendSorted(sorted, n);
}

void KeyStore::reserve(std::size_t n)
{
    const std::size_t blocks = n / (kMaxBlockEntries / 2) + 1;
    blocks_.reserve(blocks);
    lastEntries_.reserve(blocks * std::size_t(entryWidth()));
}

void KeyStore::appendSorted(const char* sorted, std::size_t n)
{
    const std::size_t w = std::size_t(entryWidth());
    // Blocks are filled only to half, leaving room for inserts before a split: 150 entries from
    // empty give blocks of 64, 64 and 22. The last block is topped up first, so loading in pieces
    // gives the same blocks.
    const std::size_t per = kMaxBlockEntries / 2;
    std::size_t i = 0;
    while (i < n) {
        if (blocks_.empty() || blockEntries(blocks_.size() - 1) >= per) {
            blocks_.emplace_back();
            blocks_.back().reserve(per * w);
            lastEntries_.append(w, '\0');
        }
        std::string& b = blocks_.back();
        const std::size_t k = std::min(per - b.size() / w, n - i);
        b.append(sorted + i * w, k * w);
        i += k;
        refreshLast(blocks_.size() - 1);
    }
    size_ += n;
    version_ = nextVersion();
}

int KeyStore::cmpPrefix(const char* entry, const char* key, int len) const
{
    // memcmp's order, eight bytes at a time read as big-endian words: keys are short, and a
    // library call per step of a binary search costs more than the comparison.
    std::size_t n = std::size_t(std::min(len, entryWidth()));
    const auto* a = reinterpret_cast<const unsigned char*>(entry);
    const auto* b = reinterpret_cast<const unsigned char*>(key);
    for (; n >= 8; n -= 8, a += 8, b += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y) {
            // Swapping bytes on a little-endian host makes the first differing byte the most
            // significant, so the word comparison gives memcmp's sign.
            if constexpr (std::endian::native == std::endian::little) {
                x = __builtin_bswap64(x);
                y = __builtin_bswap64(y);
            }
            return x < y ? -1 : 1;
        }
    }
    for (; n > 0; --n, ++a, ++b)
        if (*a != *b)
            return *a < *b ? -1 : 1;
    return 0;
}

KeyStore::Pos KeyStore::lowerBound(const char* key, int len) const
{
    // First block whose last entry is >= key.
    std::size_t lo = 0, hi = blocks_.size();
    const std::size_t w = std::size_t(entryWidth());
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        // Every entry of an earlier block is at most that block's last entry, which is below the
        // key, so the answer lies in block lo or nowhere.
        if (cmpPrefix(lastOf(mid), key, len) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == blocks_.size())
        return end();
    const auto& b = blocks_[lo];
    prefetchBlock(b);
    std::size_t l = 0, h = b.size() / w;
    while (l < h) {
        const std::size_t mid = (l + h) / 2;
        if (cmpPrefix(b.data() + mid * w, key, len) < 0)
            l = mid + 1;
        else
            h = mid;
    }
    return Pos { std::uint32_t(lo), std::uint32_t(l) };
}

KeyStore::Pos KeyStore::upperBound(const char* key, int len) const
{
    std::size_t lo = 0, hi = blocks_.size();
    const std::size_t w = std::size_t(entryWidth());
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (cmpPrefix(lastOf(mid), key, len) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == blocks_.size())
        return end();
    const auto& b = blocks_[lo];
    prefetchBlock(b);
    std::size_t l = 0, h = b.size() / w;
    while (l < h) {
        const std::size_t mid = (l + h) / 2;
        if (cmpPrefix(b.data() + mid * w, key, len) <= 0)
            l = mid + 1;
        else
            h = mid;
    }
    return Pos { std::uint32_t(lo), std::uint32_t(l) };
}

bool KeyStore::next(Pos& p) const
{
    if (isEnd(p))
        return false;
    Pos q = p;
    // Past a block's last entry the position moves to index 0 of the next block, an entry unless
    // that is end(), since no block is empty.
    if (++q.index >= blockEntries(q.block)) {
        ++q.block;
        q.index = 0;
    }
    if (isEnd(q))
        return false;
    p = q;
    return true;
}

bool KeyStore::prev(Pos& p) const
{
    // From end() prev steps to the very last entry, so a backward scan can start at end().
    if (isEnd(p)) {
        if (blocks_.empty())
            return false;
        p = Pos { std::uint32_t(blocks_.size() - 1), std::uint32_t(blockEntries(blocks_.size() - 1) - 1) };
        return true;
    }
    if (p.index > 0) {
        --p.index;
        return true;
    }
    if (p.block == 0)
        return false;
    --p.block;
    p.index = std::uint32_t(blockEntries(p.block) - 1);
    return true;
}

bool KeyStore::contains(const char* entry) const
{
    const Pos p = lowerBound(entry, entryWidth());
    return !isEnd(p) && std::memcmp(at(p), entry, std::size_t(entryWidth())) == 0;
}

void KeyStore::splitIfFull(std::size_t b)
{
    if (blockEntries(b) < kMaxBlockEntries)
        return;
    const std::size_t w = std::size_t(entryWidth());
    const std::size_t half = blockEntries(b) / 2;
    std::string tail = blocks_[b].substr(half * w);
    blocks_[b].resize(half * w);
    // A zero slot opened at b shifts the old last entry to slot b+1, where it still is the tail's
    // last; refreshLast then writes the front half's new last into slot b.
    blocks_.insert(blocks_.begin() + std::ptrdiff_t(b) + 1, std::move(tail));
    lastEntries_.insert(b * w, w, '\0');
    refreshLast(b);
}

void KeyStore::insert(const char* entry)
{
    const std::size_t w = std::size_t(entryWidth());
    version_ = nextVersion();
    ++size_;
    if (blocks_.empty()) {
        blocks_.emplace_back(entry, w);
        lastEntries_.assign(entry, w);
        return;
    }
    Pos p = lowerBound(entry, entryWidth());
    if (isEnd(p)) { // after the last entry: append to the last block
        blocks_.back().append(entry, w);
        refreshLast(blocks_.size() - 1);
        splitIfFull(blocks_.size() - 1);
        return;
    }
    // The entry goes before the first entry not below it, in that block, so the block's last entry
    // stays and lastEntries_ changes only on a split.
    blocks_[p.block].insert(std::size_t(p.index) * w, entry, w);
    splitIfFull(p.block);
}

bool KeyStore::erase(const char* entry)
{
    const Pos p = lowerBound(entry, entryWidth());
    if (isEnd(p) || std::memcmp(at(p), entry, std::size_t(entryWidth())) != 0)
        return false;
    const std::size_t w = std::size_t(entryWidth());
    blocks_[p.block].erase(std::size_t(p.index) * w, w);
    // An emptied block goes with its slot, keeping every block non-empty as next and prev need; if
    // the erased entry was the block's last, the new last is copied.
    if (blocks_[p.block].empty()) {
        blocks_.erase(blocks_.begin() + p.block);
        lastEntries_.erase(std::size_t(p.block) * w, w);
    } else if (p.index == blockEntries(p.block)) {
        refreshLast(p.block);
    }
    --size_;
    version_ = nextVersion();
    return true;
}

} // namespace xb
