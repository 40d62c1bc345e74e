// hxStrPool: sharing by text (with and without case), release with renumbering, foreign strings.
#include "baselib/containers/CmdArgs.h"
#include "baselib/containers/Dict.h"
#include "baselib/containers/StrPool.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Exercises string pools by adding, sharing and releasing texts, then comparing the outcome with
// literal expectations or with a model kept beside the pool. The main evidence is pointer
// identity: two adds that share a record return one address, while Num counts records and
// UserCount the uses of one record. Texts flattens ForEach into a vector, so contents and creation
// order are checked in a single assertion. Pools local to a test are emptied before they go out of
// scope, by Clear or by releasing their uses. The listing test works on the static pools of hxDict
// instead, so it depends on other tests having destroyed their dictionaries.
std::vector<std::string> Texts(const hxStrPool& pool) {
    std::vector<std::string> v;
    pool.ForEach([&v](const hxPoolStr* s) { v.push_back(s->Text()); });
    return v;
}

}  // namespace

TEST(StrPoolTest, KeyPoolSharesCaseVariantsValuePoolDoesNot) {
    hxStrPool keys;
    // The mode is chosen while the pool is empty, so both adds are matched under the same rule.
    keys.SetCaseSensitive(false);
    const hxPoolStr* a = keys.AddString("Model");
    const hxPoolStr* b = keys.AddString("model");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->UserCount(), 2);
    // The first spelling is the one kept; adding a case variant only raises the count.
    EXPECT_STREQ(a->Text(), "Model");
    EXPECT_EQ(a->GetPool(), &keys);
    EXPECT_EQ(keys.Num(), 1);

    hxStrPool values;
    const hxPoolStr* c = values.AddString("Model");
    const hxPoolStr* d = values.AddString("model");
    EXPECT_NE(c, d);
    EXPECT_EQ(values.Num(), 2);
    keys.Clear();
    values.Clear();
    EXPECT_EQ(keys.Num(), 0);
}

TEST(StrPoolTest, ReleaseKeepsOrderAndEveryStringFindable) {
    hxStrPool pool;
    // Records keep their address while others are released, so these pointers serve as identities.
    // s[1] must not be read after its second release.
    const hxPoolStr* s[4];
    const char* names[] = {"alpha", "beta", "a text long enough for a heap block", "delta"};
    for (int i = 0; i < 4; i++) s[i] = pool.AddString(names[i]);
    // "beta" now has two uses: the first FreeString leaves Num at 4, the second removes the record
    // and makes it 3.
    pool.AddString("beta");
    pool.FreeString(s[1]);
    EXPECT_EQ(pool.Num(), 4);
    pool.FreeString(s[1]);
    EXPECT_EQ(pool.Num(), 3);
    EXPECT_EQ(Texts(pool), (std::vector<std::string>{"alpha", "a text long enough for a heap block", "delta"}));
    // "delta" stood behind the removed record and moved from place 3 to place 2, so this add
    // proves that lookup follows the renumbering.
    EXPECT_EQ(pool.AddString("delta"), s[3]);
    EXPECT_EQ(s[3]->UserCount(), 2);
    EXPECT_EQ(pool.AddString(names[2]), s[2]);
    pool.Clear();
}

// Random adds and releases against a map of counts; enough releases to close empty slots.
TEST(StrPoolTest, RandomUseMatchesOracle) {
    for (bool caseSensitive : {true, false}) {
        hxStrPool pool;
        pool.SetCaseSensitive(caseSensitive);
        // Fixed seeds make a failing sequence repeatable.
        std::mt19937 rng(caseSensitive ? 1 : 2);
        // Maps a live text to its record and the uses still held. Entries leave at zero uses,
        // which is why held.size() must equal Num after each step.
        std::map<std::string, std::pair<const hxPoolStr*, int>> held;
        std::vector<std::string> order;  // creation order of live strings
        for (int step = 0; step < 20000; step++) {
            // 400 texts over 20000 steps means about 50 visits to each, enough to share, drop and
            // recreate them repeatedly.
            std::string t = "s" + std::to_string(rng() % 400);
            if (!caseSensitive) {
                for (char& c : t) c = static_cast<char>(tolower(c));
            }
            auto it = held.find(t);
            if (rng() % 2 == 0) {
                const hxPoolStr* p = pool.AddString(t.c_str());
                if (it == held.end()) {
                    held[t] = {p, 1};
                    order.push_back(t);
                } else {
                    ASSERT_EQ(p, it->second.first);
                    it->second.second++;
                }
            } else if (it != held.end()) {
                pool.FreeString(it->second.first);
                // The last release also forgets the address, since a later add may return a
                // different record and must join the end of the order.
                if (--it->second.second == 0) {
                    held.erase(it);
                    order.erase(std::find(order.begin(), order.end(), t));
                }
            }
            ASSERT_EQ(pool.Num(), static_cast<int>(held.size()));
        }
        ASSERT_EQ(Texts(pool), order);
        for (auto& [text, entry] : held) {
            // The count is compared first, because the add that follows raises it by one.
            ASSERT_EQ(entry.first->UserCount(), entry.second);
            ASSERT_EQ(pool.AddString(text.c_str()), entry.first);
        }
        pool.Clear();
    }
}

TEST(StrPoolTest, ForeignStringsAreCopiedAndNeverFreedHere) {
    hxStrPool ours, theirs;
    const hxPoolStr* mine = ours.AddString("shared");
    const hxPoolStr* foreign = theirs.AddString("shared");
    // An equal text already lives in ours, so its record gains the use (1 to 2) and the foreign
    // count stays at 1.
    const hxPoolStr* copy = ours.ShareString(foreign);
    EXPECT_EQ(copy, mine);
    EXPECT_EQ(mine->UserCount(), 2);
    EXPECT_EQ(foreign->UserCount(), 1);
    const hxPoolStr* other = ours.ShareString(theirs.AddString("other"));
    EXPECT_NE(other->GetPool(), &theirs);
    EXPECT_STREQ(other->Text(), "other");

    // A string of another pool with an equal text must not cost ours its life.
    ours.FreeString(foreign);
    // mine has two uses, so two releases matched by text alone would have removed it. The count of
    // 2 shows that the owning pool decides.
    ours.FreeString(foreign);
    EXPECT_EQ(mine->UserCount(), 2);
    EXPECT_EQ(ours.Num(), 2);
    EXPECT_EQ(ours.ShareString(mine), mine);
    EXPECT_EQ(mine->UserCount(), 3);
    ours.Clear();
    theirs.Clear();
}

TEST(StrPoolTest, SizeCountsRecordsTablesAndHeapBlocks) {
    hxStrPool pool;
    const size_t empty = pool.Size();
    EXPECT_EQ(empty / 1024, 8u);
    EXPECT_GE(empty, 2048u * 4);
    const hxPoolStr* shortText = pool.AddString("short");
    EXPECT_EQ(shortText->Size(), sizeof(hxPoolStr));
    // These 39 characters and the NUL need 40 bytes, which round up to a 64-byte block; "short"
    // fits inside its record and adds nothing.
    const hxPoolStr* longText = pool.AddString("a text of more than nineteen characters");
    EXPECT_EQ(longText->Size(), sizeof(hxPoolStr) + 64);
    // Measures what a list of record pointers allocates for 16 entries, the growth expected of the
    // pool after its first adds, without hard-coding a pointer size.
    hxList<hxPoolStr*> grown;
    grown.Resize(16);
    EXPECT_EQ(pool.Size(), empty + grown.Allocated() + 2 * sizeof(hxPoolStr) + 64);
    pool.Clear();
}

TEST(StrPoolTest, ListingsAndMemoryUsage) {
    ASSERT_EQ(hxDict::keyPool.Num(), 0) << "a test left dictionaries behind";
    const hxCmdArgs none;
    TestCommon().Clear();
    hxDict::ShowMemoryUsage(none);
    char expected[128];
    snprintf(expected, sizeof(expected), "%5d KB in 0 keys\n%5d KB in 0 values\n",
             static_cast<int>(hxDict::keyPool.Size() / 1024), static_cast<int>(hxDict::valuePool.Size() / 1024));
    EXPECT_EQ(TestCommon().printed, expected);

    {
        // The dictionary must be destroyed at the end of this scope, because the last listing
        // expects zero keys again.
        hxDict d;
        d.Set("beta", "1");
        d.Set("Alpha", "1");
        d.Set("alpha2", "Zed");
        TestCommon().Clear();
        hxDict::ListKeys(none);
        EXPECT_EQ(TestCommon().printed, "Alpha\nalpha2\nbeta\n    3 keys\n");
        TestCommon().Clear();
        // Three pairs give two values: both "1" entries share one record.
        hxDict::ListValues(none);
        EXPECT_EQ(TestCommon().printed, "1\nZed\n    2 values\n");
    }
    TestCommon().Clear();
    hxDict::ListKeys(none);
    EXPECT_EQ(TestCommon().printed, "    0 keys\n");
}

// Many generated names: the bucket table grows under them, every name is still found by any
// case variant (without case) or only by itself (with case), and releasing them all in a
// scattered order leaves the survivors findable and then an empty pool.
TEST(StrPoolTest, ManyNamesStayFindableAsTheTableGrows) {
    hxStrPool keys, values;
    keys.SetCaseSensitive(false);
    const int n = 20000;
    std::vector<std::string> names;
    std::vector<const hxPoolStr*> held;
    for (int i = 0; i < n; i++) {
        // 100003 is prime and larger than n, so the products leave distinct remainders and no two
        // names collide; i = 13 gives 102947 % 100003 = 2944.
        names.push_back("pooled_Name_" + std::to_string(i * 7919 % 100003));
        held.push_back(keys.AddString(names.back().c_str()));
        values.AddString(names.back().c_str());
    }
    ASSERT_EQ(keys.Num(), n);
    ASSERT_EQ(values.Num(), n);
    for (int i = 0; i < n; i++) {
        std::string upper = names[i];
        for (char& c : upper) c = char(hxStr::ToUpper(c));
        ASSERT_EQ(keys.AddString(upper.c_str()), held[i]) << upper;
        EXPECT_STREQ(held[i]->Text(), names[i].c_str());
        EXPECT_EQ(held[i]->UserCount(), 2);
        // With case the upper-case form is a new text, so this pool ends with 2 * n records while
        // keys stays at n.
        const hxPoolStr* v = values.AddString(upper.c_str());
        EXPECT_STREQ(v->Text(), upper.c_str());
    }
    EXPECT_EQ(keys.Num(), n);
    EXPECT_EQ(values.Num(), 2 * n);
    std::mt19937 rng(8);
    std::vector<int> order(n);
    for (int i = 0; i < n; i++) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    for (int k = 0; k < n; k++) {
        const int i = order[k];
        // Two uses are held, one from creation and one from the upper-case add, so removal takes
        // two releases.
        keys.FreeString(held[i]);
        keys.FreeString(held[i]);
        if (k % 1000 == 0 && k + 1 < n) {
            // The next name in the order still has both uses, and this add and release leave its
            // count unchanged. The k + 1 < n test keeps the index inside order.
            const int j = order[k + 1];
            EXPECT_EQ(keys.AddString(names[j].c_str()), held[j]);
            keys.FreeString(held[j]);
        }
    }
    EXPECT_EQ(keys.Num(), 0);
    values.Clear();
    EXPECT_EQ(values.Num(), 0);
}

// Names dropped in bulk close their slots (the pool moves its survivors down), and the table
// grows again under new names: survivors, newcomers and re-added names are all found, each once,
// and the creation order holds throughout.
TEST(StrPoolTest, SurvivorsOfACompactionStayFindableThroughLaterGrowth) {
    for (bool caseSensitive : {true, false}) {
        hxStrPool pool;
        pool.SetCaseSensitive(caseSensitive);
        std::vector<std::string> order;
        std::vector<const hxPoolStr*> held;
        for (int i = 0; i < 3000; i++) held.push_back(pool.AddString(("first_" + std::to_string(i)).c_str()));
        for (int i = 0; i < 3000; i++) {
            if (i % 10 == 0) {
                order.push_back("first_" + std::to_string(i));
            } else {
                // The pointer left in held is dead from here on; later code reads only entries
                // with i % 10 == 0.
                pool.FreeString(held[size_t(i)]);
            }
        }
        ASSERT_EQ(pool.Num(), 300);
        ASSERT_EQ(Texts(pool), order);
        for (int i = 0; i < 5000; i++) {
            order.push_back("second_" + std::to_string(i));
            pool.AddString(order.back().c_str());
        }
        ASSERT_EQ(pool.Num(), 5300);
        ASSERT_EQ(Texts(pool), order);
        for (int i = 0; i < 3000; i++) {
            const std::string name = "first_" + std::to_string(i);
            const hxPoolStr* s = pool.AddString(name.c_str());
            // Survivors gain a second use in place, while released names return as new records at
            // the end: 5300 + 2700 = 8000.
            if (i % 10 == 0) {
                ASSERT_EQ(s, held[size_t(i)]) << name;
                ASSERT_EQ(s->UserCount(), 2);
            } else {
                ASSERT_EQ(s->UserCount(), 1) << name;
                order.push_back(name);
            }
        }
        ASSERT_EQ(pool.Num(), 8000);
        ASSERT_EQ(Texts(pool), order);
        pool.Clear();
    }
}
