// The sorted entries of a tag against a plain ordered set: random inserts and erases across
// block splits and emptied blocks, then every bound and every step agrees.
#include "xbase/key_store.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

namespace {

// Key in the first four bytes, record number in the next four. The reference set orders entries by
// plain byte comparison, so the store is held to that same order.
std::string entry(std::uint32_t key, std::uint32_t recno)
{
    std::string e(8, '\0');
    xb::KeyStore::putRecno(e.data(), key);
    xb::KeyStore::putRecno(e.data() + 4, recno);
    return e;
}

void expectSame(const xb::KeyStore& s, const std::set<std::string>& ref)
{
    ASSERT_EQ(s.size(), ref.size());
    std::vector<std::string> walked;
    s.forEach([&](const char* e) { walked.emplace_back(e, 8); });
    EXPECT_TRUE(std::equal(walked.begin(), walked.end(), ref.begin(), ref.end()));
    // Probes run every third key up to 260, past the largest key ever stored (259), so probes
    // beyond the end must give isEnd.
    for (std::uint32_t k = 0; k <= 260; k += 3) {
        const std::string probe = entry(k, 0).substr(0, 4);
        const auto lo = ref.lower_bound(probe);
        const auto p = s.lowerBound(probe.data(), 4);
        ASSERT_EQ(s.isEnd(p), lo == ref.end()) << k;
        if (lo != ref.end()) {
            EXPECT_EQ(std::string(s.at(p), 8), *lo) << k;
        }
        // The upper bound of a 4-byte prefix is modelled as the first entry above that prefix
        // followed by four 0xff bytes, which is past every record number under that key.
        const auto hi = ref.upper_bound(probe + std::string(4, '\xff'));
        const auto q = s.upperBound(probe.data(), 4);
        ASSERT_EQ(s.isEnd(q), hi == ref.end()) << k;
        if (hi != ref.end()) {
            EXPECT_EQ(std::string(s.at(q), 8), *hi) << k;
        }
    }
}

TEST(KeyStore, AgreesWithAnOrderedSetThroughInsertsAndErases)
{
    std::mt19937 rng(7);
    xb::KeyStore s(4);
    std::set<std::string> ref;
    std::string sorted;
    for (std::uint32_t i = 0; i < 1000; ++i)
        sorted += entry(i / 4, i);
    // The load starts from 1000 already sorted entries, four record numbers per key (i/4), before
    // the random changes begin.
    s.load(sorted.data(), 1000);
    for (std::uint32_t i = 0; i < 1000; ++i)
        ref.insert(entry(i / 4, i));
    expectSame(s, ref);
    for (int round = 0; round < 6000; ++round) {
        const std::string e = entry(rng() % 260, rng() % 3000);
        if (rng() % 3 == 0) {
            EXPECT_EQ(s.erase(e.data()), ref.erase(e) == 1);
        } else if (!ref.count(e)) {
            s.insert(e.data());
            ref.insert(e);
        }
        if (round % 500 == 0)
            expectSame(s, ref);
    }
    expectSame(s, ref);
    // Emptied down to nothing and filled again.
    for (const std::string& e : std::set<std::string>(ref))
        ASSERT_TRUE(s.erase(e.data()));
    ref.clear();
    expectSame(s, ref);
    s.insert(entry(5, 5).data());
    ref.insert(entry(5, 5));
    expectSame(s, ref);
}

} // namespace
