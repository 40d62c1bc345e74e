// hxHashIndex: lazy allocation, chain order, renumbering removal, growth, spread, copies.
#include "baselib/containers/HashIndex.h"
#include "baselib/text/Str.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace {

std::vector<int> Chain(const hxHashIndex& h, int key) {
    std::vector<int> v;
    for (int i = h.First(key); i != -1; i = h.Next(i)) v.push_back(i);
    return v;
}

}  // namespace

TEST(HashIndexTest, NothingAllocatedUntilFirstAdd) {
    hxHashIndex h(1024, 1024);
    EXPECT_FALSE(h.IsAllocated());
    for (int key : {0, 1, -1, 123456, INT32_MIN}) EXPECT_EQ(h.First(key), -1);
    EXPECT_EQ(h.Next(7), -1);
    EXPECT_EQ(h.Allocated(), 2048u * 4);
    h.Remove(3, 3);
    h.RemoveIndex(3, 3);
    EXPECT_FALSE(h.IsAllocated());
    h.Add(77, 5);
    EXPECT_TRUE(h.IsAllocated());
    EXPECT_EQ(h.HashSize(), 1024);
    EXPECT_EQ(h.IndexSize(), 1024);
    EXPECT_EQ(Chain(h, 77), (std::vector<int>{5}));
    h.Free();
    EXPECT_FALSE(h.IsAllocated());
    EXPECT_EQ(h.First(77), -1);
    EXPECT_EQ(h.IndexSize(), 1024);
}

TEST(HashIndexTest, ChainTableGrowsByGranularity) {
    hxHashIndex h(1024, 1024);
    h.Add(1, 0);
    h.Add(2, 1500);
    EXPECT_EQ(h.IndexSize(), 2048);
    for (int i = 1024; i < 2048; i++) ASSERT_EQ(h.Next(i), -1) << i;
    EXPECT_EQ(Chain(h, 2), (std::vector<int>{1500}));

    hxHashIndex small(128, 16);
    small.SetGranularity(16);
    for (int i = 0; i < 17; i++) small.Add(i, i);
    EXPECT_EQ(small.IndexSize(), 32);
    EXPECT_EQ(small.HashSize(), 128);

    hxHashIndex lazy(16, 4);
    lazy.ResizeIndex(10);
    EXPECT_FALSE(lazy.IsAllocated());
    EXPECT_EQ(lazy.IndexSize(), 1024);
}

TEST(HashIndexTest, NewestFirstAndRemoval) {
    hxHashIndex h(16, 16);
    for (int i = 0; i < 3; i++) h.Add(4, i);
    EXPECT_EQ(Chain(h, 4), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(Chain(h, 4 + 16), (std::vector<int>{2, 1, 0}));  // only the low bits choose the bucket

    hxHashIndex r = h;
    r.RemoveIndex(4, 1);
    EXPECT_EQ(Chain(r, 4), (std::vector<int>{1, 0}));
    EXPECT_EQ(r.Next(2), -1);

    h.Add(5, 3);
    h.Remove(4, 3);  // not in this chain: no link changes, its own link cleared
    EXPECT_EQ(Chain(h, 4), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(Chain(h, 5), (std::vector<int>{3}));
    EXPECT_EQ(h.Next(3), -1);
    h.Remove(4, 1);
    EXPECT_EQ(Chain(h, 4), (std::vector<int>{2, 0}));

    // indexes from outside the table are ignored rather than written
    h.Remove(4, -1);
    h.Remove(4, 1 << 20);
    h.RemoveIndex(4, 1 << 20);
    h.Add(4, -7);
    EXPECT_EQ(Chain(h, 4), (std::vector<int>{2, 0}));
    EXPECT_EQ(h.Next(-5), -1);
    EXPECT_EQ(h.Next(1 << 20), -1);
}

// RemoveIndex keeps the index in step with a list from which the element was removed.
TEST(HashIndexTest, RenumberingMatchesListRemovalAgainstOracle) {
    std::mt19937 rng(7);
    hxHashIndex h(64, 16);
    h.SetGranularity(16);
    std::vector<int> keys;  // keys[i] is the key of element i
    for (int step = 0; step < 3000; step++) {
        if (keys.empty() || rng() % 3 != 0) {
            const int key = static_cast<int>(rng() % 500);
            h.Add(key, static_cast<int>(keys.size()));
            keys.push_back(key);
        } else {
            const int i = static_cast<int>(rng() % keys.size());
            h.RemoveIndex(keys[i], i);
            keys.erase(keys.begin() + i);
        }
        if (step % 100 == 0) {
            std::set<int> seen;
            for (int key = 0; key < 500; key++) {
                for (int i : Chain(h, key)) {
                    ASSERT_LT(i, static_cast<int>(keys.size()));
                    ASSERT_EQ(keys[i] & 63, key & 63);
                    seen.insert(i);
                }
            }
            ASSERT_EQ(seen.size(), keys.size());
        }
    }
}

TEST(HashIndexTest, Spread) {
    hxHashIndex h(4, 16);
    EXPECT_EQ(h.GetSpread(), 100);
    h.Add(1, 0);
    EXPECT_EQ(h.GetSpread(), 100);
    hxHashIndex one(4, 16);
    for (int i = 0; i < 8; i++) one.Add(0, i);
    EXPECT_EQ(one.GetSpread(), 0);
    hxHashIndex even(4, 16);
    for (int i = 0; i < 8; i++) even.Add(i, i);
    EXPECT_EQ(even.GetSpread(), 100);
    hxHashIndex skew(4, 16);  // counts 5, 1, 1, 1, average 2: error 2
    for (int i = 0; i < 5; i++) skew.Add(0, i);
    for (int i = 5; i < 8; i++) skew.Add(i - 4, i);
    EXPECT_EQ(skew.GetSpread(), 100 - 200 / 8);
}

TEST(HashIndexTest, AssignmentCopiesTablesAndState) {
    hxHashIndex a(32, 16);
    a.SetGranularity(16);
    for (int i = 0; i < 20; i++) a.Add(i % 3, i);
    hxHashIndex b(8, 8);
    b.Add(1, 1);
    b = a;
    EXPECT_EQ(b.HashSize(), 32);
    EXPECT_EQ(b.IndexSize(), 32);
    EXPECT_EQ(b.Granularity(), 16);
    for (int k = 0; k < 3; k++) EXPECT_EQ(Chain(b, k), Chain(a, k));
    a.Free();
    EXPECT_EQ(Chain(b, 0).size(), 7u);

    hxHashIndex empty(128, 16);
    b = empty;
    EXPECT_FALSE(b.IsAllocated());
    EXPECT_EQ(b.HashSize(), 128);
    EXPECT_EQ(b.IndexSize(), 16);
    b.Add(5, 0);
    EXPECT_EQ(Chain(b, 5), (std::vector<int>{0}));

    hxHashIndex c(b);
    b = b;
    EXPECT_EQ(Chain(c, 5), (std::vector<int>{0}));
}

TEST(HashIndexTest, KeyOfTextAgainstClosedForm) {
    hxHashIndex wide(1 << 16, 16);
    EXPECT_EQ(wide.KeyOfText("ab", true), 23303);
    EXPECT_EQ(wide.KeyOfText("AB", false), 23303);
    EXPECT_NE(wide.KeyOfText("AB", true), 23303);
    EXPECT_EQ(wide.KeyOfText("", true), 0);
    EXPECT_EQ(wide.KeyOfText("", false), 0);
    EXPECT_EQ(wide.KeyOfText("Key", false), wide.KeyOfText("key", false));
    EXPECT_NE(wide.KeyOfText("Key", true), wide.KeyOfText("key", true));

    // Brute force in 64 bits with signed characters; the case table folds 0xC9 to 0xE9.
    const char* texts[] = {"classname", "\xE9t\xC9", "origin_Z", "\x80\xFF", "model"};
    for (int size : {128, 1024, 1 << 20}) {
        hxHashIndex h(size, 16);
        for (const char* t : texts) {
            for (bool caseSensitive : {true, false}) {
                int64_t sum = 0;
                for (int i = 0; t[i] != '\0'; i++) {
                    const char c = caseSensitive ? t[i] : hxStr::ToLower(t[i]);
                    sum += static_cast<int64_t>(i + 119) * static_cast<signed char>(c);
                }
                const int expected = static_cast<int>(static_cast<uint32_t>(sum)) & (size - 1);
                EXPECT_EQ(h.KeyOfText(t, caseSensitive), expected) << t << " " << caseSensitive;
            }
        }
        EXPECT_EQ(h.KeyOfText("\xC9", false), h.KeyOfText("\xE9", true));
    }
}

// The word-at-a-time key against the character sum: every length up to 48 at every start offset,
// over ASCII texts (with capitals and the characters around A-Z) and texts with bytes of 128-255
// in any word, with and without case; the text's own length form gives the unmasked sum.
TEST(HashIndexTest, KeyOfTextWordsMatchTheCharacterSum) {
    std::mt19937 rng(11);
    const char ascii[] = "@AZ[`az{_09 .Mm";
    hxHashIndex full(1 << 30, 16);
    for (int trial = 0; trial < 3; trial++) {
        for (size_t length = 0; length <= 48; length++) {
            for (size_t offset = 0; offset < 8; offset++) {
                char buffer[64];
                for (size_t i = 0; i < length; i++) {
                    char c = ascii[rng() % (sizeof(ascii) - 1)];
                    if (trial == 1 && rng() % 9 == 0) c = char(0x80 + rng() % 128);
                    if (trial == 2) c = char(1 + rng() % 255);
                    buffer[offset + i] = c;
                }
                buffer[offset + length] = '\0';
                const char* t = buffer + offset;
                for (bool caseSensitive : {true, false}) {
                    uint32_t sum = 0;
                    for (size_t i = 0; i < length; i++) {
                        const char c = caseSensitive ? t[i] : hxStr::ToLower(t[i]);
                        sum += uint32_t(i + 119) * uint32_t(int32_t(static_cast<signed char>(c)));
                    }
                    ASSERT_EQ(hxHashIndex::TextHash(t, length, caseSensitive), sum) << length << " at " << offset;
                    ASSERT_EQ(full.KeyOfText(t, caseSensitive), int(sum & ((1u << 30) - 1)));
                }
            }
        }
    }
}

// Keys of texts taken while unallocated find their entries after the tables exist, also for a
// bucket count that is no power of two and after a reset to more buckets.
TEST(HashIndexTest, TextKeysTakenBeforeAllocationStillFind) {
    const char* texts[] = {"classname", "origin", "model", "target", "angle", "spawnflags", "name", "light"};
    auto fill = [&texts](hxHashIndex& h) {
        for (int i = 0; i < 8; i++) h.Add(h.KeyOfText(texts[i], true), i);
    };
    auto findsAll = [&texts](const hxHashIndex& h) {
        for (int i = 0; i < 8; i++) {
            bool found = false;
            for (int j = h.First(h.KeyOfText(texts[i], true)); j != -1; j = h.Next(j)) found |= (j == i);
            if (!found) return false;
        }
        return true;
    };
    hxHashIndex odd(100, 16);
    fill(odd);
    EXPECT_TRUE(findsAll(odd));

    hxHashIndex grown(4, 16);
    fill(grown);
    grown.Reset(1024, 16);
    EXPECT_EQ(grown.First(grown.KeyOfText("origin", true)), -1);
    fill(grown);
    EXPECT_TRUE(findsAll(grown));
    EXPECT_EQ(grown.HashSize(), 1024);
}

TEST(HashIndexTest, ClearEmptiesChainsAndKeepsTheTables) {
    hxHashIndex h(1024, 1024);
    h.Clear();  // nothing allocated yet: stays so
    EXPECT_FALSE(h.IsAllocated());
    for (int i = 0; i < 3000; i++) h.Add(i * 7, i);
    const int indexSize = h.IndexSize();
    h.Clear();
    EXPECT_TRUE(h.IsAllocated());
    EXPECT_EQ(h.IndexSize(), indexSize);
    for (int i = 0; i < 3000; i++) ASSERT_EQ(h.First(i * 7), -1) << i;
    for (int i = 0; i < indexSize; i++) ASSERT_EQ(h.Next(i), -1) << i;
    h.Add(5, 9);
    EXPECT_EQ(Chain(h, 5), (std::vector<int>{9}));
}

// FindFirst walks the chain that First and Next give: every match position, a key with no
// chain, an unallocated index, and chains after removals.
TEST(HashIndexTest, FindFirstFollowsFirstAndNext) {
    hxHashIndex index(16, 8);
    EXPECT_EQ(index.FindFirst(3, [](int) { return true; }), -1);
    for (int i = 0; i < 200; i++) index.Add(i * 7, i);
    index.Remove(7 * 19, 19);
    index.RemoveIndex(7 * 40, 40);
    for (int key = 0; key < 64; key++) {
        std::vector<int> chain;
        for (int i = index.First(key); i != -1; i = index.Next(i)) chain.push_back(i);
        EXPECT_EQ(index.FindFirst(key, [](int) { return false; }), -1);
        for (size_t at = 0; at < chain.size(); at++) {
            int visited = 0;
            const int found = index.FindFirst(key, [&](int i) {
                visited++;
                return i == chain[at];
            });
            EXPECT_EQ(found, chain[at]);
            EXPECT_EQ(visited, int(at) + 1);
        }
    }
}

// Many more indexes than buckets: every key's chain still lists exactly the indexes added under
// that key, latest first, through adds, removals with and without renumbering, and copies; the
// bucket count, text keys and spread are those of the buckets the caller gave.
TEST(HashIndexTest, SplitBucketsKeepEachKeysChain) {
    hxHashIndex h(16, 16);
    h.SetGranularity(16);
    std::vector<int> keyOf;   // by index, the oracle list
    std::mt19937 random(7);
    const auto check = [&](const hxHashIndex& index) {
        std::map<int, std::vector<int>> expected;
        for (int i = static_cast<int>(keyOf.size()) - 1; i >= 0; i--) expected[keyOf[size_t(i)]].push_back(i);
        for (const auto& [key, list] : expected) {
            std::vector<int> same;
            for (int i : Chain(index, key)) {
                ASSERT_EQ(keyOf[size_t(i)] & 15, key & 15) << "index " << i << " outside the key's bucket";
                if (keyOf[size_t(i)] == key) same.push_back(i);
            }
            ASSERT_EQ(same, list) << "key " << key;
        }
    };
    for (int i = 0; i < 3000; i++) {
        // Keys repeat, so a chain holds several indexes of one key.
        const int key = static_cast<int>(random() % 1500) * 7919 - 4000000;
        h.Add(key, i);
        keyOf.push_back(key);
    }
    check(h);
    EXPECT_EQ(h.HashSize(), 16);
    EXPECT_EQ(h.KeyOfText("ab", true), 23303 & 15);
    // The spread over the caller's 16 buckets, counted from the oracle.
    {
        std::vector<int> counts(16, 0);
        for (int key : keyOf) counts[size_t(key & 15)]++;
        const int total = static_cast<int>(keyOf.size());
        const int average = total / 16;
        int error = 0;
        for (int c : counts) error += std::abs(c - average) > 1 ? std::abs(c - average) - 1 : 0;
        EXPECT_EQ(h.GetSpread(), 100 - error * 100 / total);
    }
    for (int n = 0; n < 400; n++) {
        const int i = static_cast<int>(random() % keyOf.size());
        // Removal by the key masked to the caller's buckets, as a text key is.
        h.RemoveIndex(keyOf[size_t(i)] & 15, i);
        keyOf.erase(keyOf.begin() + i);
    }
    check(h);
    hxHashIndex copy(4, 4);
    copy = h;
    check(copy);
    for (int n = 0; n < 200; n++) {
        const int i = static_cast<int>(random() % keyOf.size());
        h.Remove(keyOf[size_t(i)], i);
        keyOf[size_t(i)] = INT32_MIN;   // no longer filed: no chain lists it
    }
    std::vector<int> filed;
    for (int key : keyOf) filed.push_back(key);
    for (size_t i = 0; i < filed.size(); i++) {
        if (filed[i] == INT32_MIN) continue;
        const std::vector<int> chain = Chain(h, filed[i]);
        ASSERT_NE(std::find(chain.begin(), chain.end(), static_cast<int>(i)), chain.end()) << i;
        for (int j : chain) ASSERT_NE(filed[size_t(j)], INT32_MIN) << j;
    }
    h.Clear();
    for (int key : {0, 7919, -4000000}) EXPECT_EQ(h.First(key), -1);
}

// Only the low bits choose the bucket, however many indexes are filed: a key that agrees with the
// one an index was added under in those bits finds it, and removal under it unlinks it. The
// bucket table keeps its size, so Allocated stays (buckets + chain entries) * 4.
TEST(HashIndexTest, LowBitsAloneChooseTheBucketAtAnyFill) {
    hxHashIndex h(16, 16);
    h.SetGranularity(16);
    const int n = 4000;
    for (int i = 0; i < n; i++) h.Add(i * 7919 + 0x12340000, i);
    EXPECT_EQ(h.HashSize(), 16);
    EXPECT_EQ(h.Allocated(), (16u + static_cast<size_t>(h.IndexSize())) * 4u);
    for (int i : {0, 1, 17, 1234, n - 1}) {
        const int added = i * 7919 + 0x12340000;
        for (int other : {added & 15, added ^ 0x7fff0000, added + 16 * 977}) {
            const std::vector<int> chain = Chain(h, other);
            EXPECT_EQ(chain.size(), static_cast<size_t>(n / 16)) << other;
            EXPECT_NE(std::find(chain.begin(), chain.end(), i), chain.end()) << i << " under " << other;
        }
    }
    // Removed under a key that agrees only in the low bits.
    const int key = 1234 * 7919 + 0x12340000;
    h.Remove((key & 15) | 0x40000000, 1234);
    const std::vector<int> chain = Chain(h, key);
    EXPECT_EQ(std::find(chain.begin(), chain.end(), 1234), chain.end());
    EXPECT_EQ(chain.size(), static_cast<size_t>(n / 16 - 1));
    EXPECT_EQ(h.GetSpread(), 100);
}
