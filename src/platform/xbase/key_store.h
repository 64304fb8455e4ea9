// The sorted entries of one index tag, kept in memory.
//
// An entry is the encoded key (fixed width, compared with memcmp) followed by the record
// number as four big-endian bytes, so equal keys order by record number. Entries live in
// blocks of bounded size (a two-level sorted array): inserts and erases move at most one
// block, seeks are two binary searches, and loading sorted entries is a plain copy.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace xb {

class KeyStore {
public:
    struct Pos {
        std::uint32_t block = 0;
        std::uint32_t index = 0;
        bool operator==(const Pos& o) const { return block == o.block && index == o.index; }
    };

    explicit KeyStore(int keyWidth = 0);

    int keyWidth() const { return keyWidth_; }
    int entryWidth() const { return keyWidth_ + 4; }
    std::size_t size() const { return size_; }
    // Advances whenever entries are added or removed; positions taken before are stale.
    std::uint64_t version() const { return version_; }

    void clear();
    // Replaces the contents with n entries that are already sorted.
    void load(const char* sortedEntries, std::size_t n);
    // Adds n entries after the last one (they are sorted and not less than it): loading in
    // pieces.
    void appendSorted(const char* sortedEntries, std::size_t n);
    // Makes room for n entries loaded with appendSorted.
    void reserve(std::size_t n);
    void insert(const char* entry);
    bool erase(const char* entry);
    bool contains(const char* entry) const;

    Pos begin() const { return Pos { 0, 0 }; }
    Pos end() const { return Pos { std::uint32_t(blocks_.size()), 0 }; }
    bool isEnd(const Pos& p) const { return p.block >= blocks_.size(); }
    // First entry whose first len bytes compare >= key (len may exceed the entry width:
    // the key is then cut; len == entryWidth() compares key and record number).
    Pos lowerBound(const char* key, int len) const;
    // First entry whose first len bytes compare > key.
    Pos upperBound(const char* key, int len) const;
    // Moves to the next / previous entry; false (and unchanged) at the ends.
    bool next(Pos& p) const;
    bool prev(Pos& p) const;
    const char* at(const Pos& p) const
    {
        return blocks_[p.block].data() + std::size_t(p.index) * entryWidth();
    }
    std::uint32_t recnoAt(const Pos& p) const;

    // Calls f(entry) for every entry in order.
    template <class F> void forEach(F&& f) const
    {
        for (const auto& b : blocks_)
            for (std::size_t off = 0; off < b.size(); off += std::size_t(entryWidth()))
                f(b.data() + off);
    }

    // Calls f(entries, bytes) for every block in order.
    template <class F> void forEachBlock(F&& f) const
    {
        for (const auto& b : blocks_)
            f(b.data(), b.size());
    }

    static void putRecno(char* entryEnd4, std::uint32_t recno);

private:
    int keyWidth_;
    std::vector<std::string> blocks_; // each holds whole entries; none is empty
    std::string lastEntries_; // the last entry of every block, side by side: the
                              // first search runs through one compact array
    std::size_t size_ = 0;
    std::uint64_t version_;

    std::size_t blockEntries(std::size_t b) const { return blocks_[b].size() / std::size_t(entryWidth()); }
    int cmpPrefix(const char* entry, const char* key, int len) const;
    void splitIfFull(std::size_t b);
    void refreshLast(std::size_t b);
    const char* lastOf(std::size_t b) const { return lastEntries_.data() + b * std::size_t(entryWidth()); }
};

} // namespace xb
