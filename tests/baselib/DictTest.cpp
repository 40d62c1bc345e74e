// hxDict: case-free keys, first-setting order, pooled sharing, copies, moves and the checksum.
#include "baselib/Checksum.h"
#include "baselib/containers/Dict.h"
#include "baselib/math/Angles.h"
#include "baselib/math/Math.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

// Builds dictionaries whose strings belong to other pools, as the other deliverable's would.
struct hxDictTestAccess {
    // Adds a pair whose key and value are pooled in the caller's own pools, where Set would use
    // the static pools. It goes straight to AppendPair and looks for no earlier pair with that
    // key, so the caller must pass a new one.
    static void AppendForeign(hxDict& d, hxStrPool& keys, hxStrPool& values, const char* k, const char* v) {
        d.AppendPair(keys.AddString(k), values.AddString(v), KeyHash(k));
    }
    // Half-owned pair: the key counts as a user of hxDict's own key pool while the value belongs
    // to a foreign one. Whoever drops such a pair with Forget must first give the key back by
    // hand.
    static void AppendMixed(hxDict& d, hxStrPool& values, const char* k, const char* v) {
        d.AppendPair(hxDict::keyPool.AddString(k), values.AddString(v), KeyHash(k));
    }
    // The hash covers the characters without the closing NUL. AppendPair takes it ready-made, so
    // both append helpers must compute it just as this does.
    static uint32_t KeyHash(const char* k) { return hxDict::KeyHash(k, std::strlen(k)); }
    // Lets the pairs go without handing them to this deliverable's pools.
    static void Forget(hxDict& d) {
        // Pairs and index go together, since an index left behind would still name positions that
        // no longer exist. With no pairs left, the destructor has no foreign string to release.
        d.args.Clear();
        d.argHash.Free();
    }
    // Gives read-only access, so that a test can tell a released index from one that is merely
    // empty.
    static const hxHashIndex& Hash(const hxDict& d) { return d.argHash; }
};

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Copies the texts in index order, so comparing two results checks order and exact spelling at
// once, and a result stays valid after the dictionary changes or goes away.
Pairs PairsOf(const hxDict& d) {
    Pairs p;
    for (int i = 0; i < d.Count(); i++) p.emplace_back(d.PairAt(i)->Key().Text(), d.PairAt(i)->Value().Text());
    return p;
}

// Each test starts with no recorded messages and must end with both shared pools empty, which
// turns any leaked string reference into a failure of the test.
class DictTest : public testing::Test {
protected:
    // Tests count warnings and errors exactly, so messages left by an earlier test would spoil
    // those counts.
    void SetUp() override { TestCommon().Clear(); }
    void TearDown() override {
        // Every dictionary of a test is gone by now: the pools must be back to empty.
        EXPECT_EQ(hxDict::keyPool.Num(), 0);
        // The pools are static and outlive each test, so a string leaked by one test would fail
        // this check in the tests after it too.
        EXPECT_EQ(hxDict::valuePool.Num(), 0);
    }
};

}  // namespace

// A second Set under another case replaces the value but leaves the key's spelling and position
// alone. Setting an empty or null key does nothing and, unlike a lookup with such a key, gives no
// warning.
TEST_F(DictTest, KeysMatchWithoutCaseAndKeepTheirFirstForm) {
    hxDict d;
    d.Set("Origin", "1 2 3");
    d.Set("origin", "4 5 6");
    EXPECT_EQ(PairsOf(d), (Pairs{{"Origin", "4 5 6"}}));
    EXPECT_STREQ(d.GetString("ORIGIN"), "4 5 6");
    EXPECT_EQ(d.FindKeyIndex("oRiGiN"), 0);
    d.Set("", "x");
    d.Set(nullptr, "x");
    EXPECT_EQ(d.Count(), 1);
    EXPECT_TRUE(TestCommon().warnings.empty());
    EXPECT_TRUE(TestCommon().printed.empty());
    // Only A-Z fold: these are different keys.
    d.Set("\xC9t\xC9", "upper");
    // 0xC9 and 0xE9 differ by 0x20, just as 'A' and 'a' do, so folding by that bit alone would
    // merge the two keys and leave a count of 2 instead of 3.
    d.Set("\xE9t\xE9", "lower");
    EXPECT_EQ(d.Count(), 3);
    EXPECT_EQ(d.PairAt(-1), nullptr);
    EXPECT_EQ(d.PairAt(3), nullptr);
}

// The library's start-up made the key pool case-free: dictionaries share the first form.
TEST_F(DictTest, KeyPoolSharesCaseVariantsAcrossDictionaries) {
    EXPECT_FALSE(hxDict::keyPool.IsCaseSensitive());
    EXPECT_TRUE(hxDict::valuePool.IsCaseSensitive());
    hxDict a, b;
    a.Set("Target", "X");
    b.Set("target", "x");
    // Compares pointers, not texts: both dictionaries hold the same pooled key object. The value
    // pool tells case apart, so "X" and "x" below are two objects.
    EXPECT_EQ(a.PairAt(0)->KeyString(), b.PairAt(0)->KeyString());
    EXPECT_STREQ(b.PairAt(0)->Key().Text(), "Target");
    EXPECT_NE(a.PairAt(0)->ValueString(), b.PairAt(0)->ValueString());
}

// Lookups with an empty or null key warn and then act as if the key were absent, while Delete
// ignores such a key silently.
TEST_F(DictTest, EmptyKeyLookupsWarn) {
    hxDict d;
    d.Set("a", "1");
    EXPECT_EQ(d.FindKey(""), nullptr);
    EXPECT_EQ(d.FindKeyIndex(nullptr), -1);
    // GetInt looks the key up through FindKey, so the third warning carries that name, and the
    // result is the default text "7" parsed as a number.
    EXPECT_EQ(d.GetInt("", "7"), 7);
    ASSERT_EQ(TestCommon().warnings.size(), 3u);
    EXPECT_EQ(TestCommon().warnings[0], "hxDict::FindKey: empty key");
    EXPECT_EQ(TestCommon().warnings[1], "hxDict::FindKeyIndex: empty key");
    EXPECT_EQ(TestCommon().warnings[2], "hxDict::FindKey: empty key");
    d.Delete("");
    d.Delete(nullptr);
    EXPECT_EQ(d.Count(), 1);
}

// Setting an equal value must leave the pair on the same pooled string with its count at 1:
// neither a second reference kept nor the only one dropped.
TEST_F(DictTest, SettingTheSameValueKeepsItsPooledString) {
    hxDict d;
    d.Set("k", "a value of more than nineteen characters");
    const hxPoolStr* v = d.PairAt(0)->ValueString();
    d.Set("K", "a value of more than nineteen characters");
    EXPECT_EQ(d.PairAt(0)->ValueString(), v);
    EXPECT_EQ(v->UserCount(), 1);
    d.Set("k", nullptr);  // a null value reads as the empty text
    // The key exists with an empty value, so the default is not used; defaults stand in for absent
    // keys only.
    EXPECT_STREQ(d.GetString("k", "dflt"), "");
}

// Removing the middle pair moves "third" from index 2 to 1, so the lookup index has to be
// corrected along with the pair list.
TEST_F(DictTest, DeleteKeepsOrderAndLookups) {
    hxDict d;
    d.Set("first", "1");
    d.Set("second", "2");
    d.Set("third", "3");
    d.Delete("SECOND");
    EXPECT_EQ(PairsOf(d), (Pairs{{"first", "1"}, {"third", "3"}}));
    EXPECT_STREQ(d.GetString("third"), "3");
    EXPECT_EQ(d.FindKeyIndex("third"), 1);
    EXPECT_EQ(d.FindKey("second"), nullptr);
    d.Delete("absent");
    EXPECT_EQ(d.Count(), 2);
}

// Random sets and deletes against an ordered oracle that folds A-Z.
TEST_F(DictTest, RandomUseMatchesOracle) {
    std::mt19937 rng(11);
    hxDict d;
    std::vector<std::pair<std::string, std::string>> oracle;
    // Folds by hand, independent of the library's own folding and of the locale, so that the
    // oracle cannot share a mistake with the code under test.
    auto fold = [](std::string s) {
        for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        return s;
    };
    auto find = [&](const std::string& k) {
        return std::find_if(oracle.begin(), oracle.end(), [&](auto& p) { return fold(p.first) == fold(k); });
    };
    // Sixty numbers in two spellings give 60 distinct keys, and about one step in four deletes.
    // With ten possible values, some sets repeat the value already stored.
    for (int step = 0; step < 5000; step++) {
        std::string key = (rng() % 2 ? "Key" : "key") + std::to_string(rng() % 60);
        if (rng() % 4 == 0) {
            d.Delete(key.c_str());
            auto it = find(key);
            if (it != oracle.end()) oracle.erase(it);
        } else {
            std::string value = "v" + std::to_string(rng() % 10);
            d.Set(key.c_str(), value.c_str());
            auto it = find(key);
            // A known key keeps its first spelling and place. Once deleted, no dictionary here
            // holds the pooled key any more, so a later Set as "key7" after "Key7" takes the new
            // spelling and goes to the end.
            if (it == oracle.end()) oracle.emplace_back(key, value);
            else it->second = value;
        }
        if (step % 250 == 0) {
            ASSERT_EQ(PairsOf(d), oracle);
            // Stored values run from "v0" to "v9", so "none" can only mean that the lookup missed.
            for (auto& [k, v] : oracle) ASSERT_STREQ(d.GetString(fold(k).c_str(), "none"), v.c_str());
        }
    }
    ASSERT_EQ(PairsOf(d), oracle);
}

TEST_F(DictTest, LookupsHoldAsTheDictionaryGrowsAndShrinks) {
    // Through the sizes where a lookup scans the pairs and where it walks the hash, both ways.
    hxDict d;
    std::vector<std::string> keys;
    // An ASSERT leaves just this lambda, not the whole test, so the sizes after a failure are
    // still tried.
    const auto check = [&] {
        for (size_t i = 0; i < keys.size(); i++) {
            std::string upper = keys[i];
            // The cast matters because toupper is undefined for negative values other than EOF,
            // which a plain char may hold.
            for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
            ASSERT_EQ(d.FindKeyIndex(keys[i].c_str()), int(i)) << keys.size() << " " << keys[i];
            ASSERT_EQ(d.FindKeyIndex(upper.c_str()), int(i)) << keys.size() << " " << upper;
        }
        ASSERT_EQ(d.FindKeyIndex("absent"), -1) << keys.size();
        // An absent key that extends a real one: a comparison that stopped at the end of "key_1"
        // would wrongly find it.
        ASSERT_EQ(d.FindKeyIndex("key_1x"), -1) << keys.size();
    };
    for (int n = 0; n < 12; n++) {
        keys.push_back("key_" + std::to_string(n));
        d.Set(keys.back().c_str(), "v");
        check();
    }
    while (!keys.empty()) {
        // Deleting the front pair is the hardest case for the index, as every remaining pair moves
        // down by one; check then expects keys[i] at i again.
        d.Delete(keys.front().c_str());
        keys.erase(keys.begin());
        check();
    }
}

TEST_F(DictTest, NumberSettersWriteThePrintfTexts) {
    // The texts "%i" and "%f" give: extremes, halves at the sixth decimal, tiny and huge values.
    hxDict d;
    // The longest text is the lowest finite float: a sign, 39 digits, a point and 6 decimals make
    // 47 characters, 48 with the NUL.
    char expected[64];
    // INT32_MIN is the special case: its positive counterpart does not fit in an int, so a setter
    // cannot simply negate it and write the digits.
    for (const int value : {0, 1, -1, 42, -42, 1000000, INT32_MAX, INT32_MIN}) {
        d.SetInt("i", value);
        std::snprintf(expected, sizeof(expected), "%i", value);
        EXPECT_STREQ(d.GetString("i"), expected) << value;
    }
    std::vector<float> floats = {0.0f, -0.0f, 1.5f, -1.5f, 0.1f, 1e-7f, 5e-7f, -5e-7f, 0.0000005f, 2.5e-6f,
                                 123456.789f, 1e10f, 3.4028235e38f, -3.4028235e38f, 1.17549435e-38f,
                                 std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN()};
    std::mt19937 rng(3);
    // Random bit patterns rather than random values reach all magnitudes alike, denormals,
    // infinities and NaNs included. The fixed seed makes a failure repeatable.
    for (int i = 0; i < 2000; i++) floats.push_back(std::bit_cast<float>(uint32_t(rng())));
    for (const float value : floats) {
        d.SetFloat("f", value);
        std::snprintf(expected, sizeof(expected), "%f", static_cast<double>(value));
        // Reports the bits because different floats can share one six-decimal text, and NaNs have
        // many patterns.
        ASSERT_STREQ(d.GetString("f"), expected) << std::bit_cast<uint32_t>(value);
    }
}

TEST_F(DictTest, TypedSettersAndGetters) {
    hxDict d;
    d.SetInt("i", -42);
    d.SetBool("b", true);
    d.SetFloat("f", 1.5f);
    d.Set("t", "true");
    d.Set("two", "2");
    d.Set("lead", "12abc");
    EXPECT_STREQ(d.GetString("i"), "-42");
    EXPECT_STREQ(d.GetString("b"), "1");
    EXPECT_STREQ(d.GetString("f"), "1.500000");
    // GetBool reads the text as a number: the word "true" counts as 0 and is false, while "2" is
    // nonzero and so true.
    EXPECT_FALSE(d.GetBool("t"));
    EXPECT_TRUE(d.GetBool("two"));
    EXPECT_EQ(d.GetInt("lead"), 12);
    EXPECT_EQ(d.GetFloat("f"), 1.5f);
    int i = 0;
    // The form with an output argument returns whether the key was found, and fills the output
    // with the parsed default when it was not.
    EXPECT_FALSE(d.GetInt("absent", "5", i));
    EXPECT_EQ(i, 5);
    EXPECT_TRUE(d.GetInt("i", "5", i));
    EXPECT_EQ(i, -42);
    float f = 1;
    EXPECT_FALSE(d.GetFloat("absent", nullptr, f));  // a null default reads as empty
    EXPECT_EQ(f, 0.0f);
    EXPECT_STREQ(d.GetString("absent", "dflt"), "dflt");
}

TEST_F(DictTest, VectorAnglesAndMatrixGetters) {
    hxDict d;
    d.Set("two", "1 2");
    d.Set("m", "2 0 0 0 3");
    d.SetVector("v", hxVec3(1.5f, -2.0f, 0.126f));
    // Vector components are written with at most two decimals and no trailing zeros, so 0.126
    // becomes "0.13" and -2.0 becomes "-2". Reading such a text back can lose precision.
    EXPECT_STREQ(d.GetString("v"), "1.5 -2 0.13");

    hxVec3 v(9, 9, 9);
    EXPECT_FALSE(d.GetVector("absent", nullptr, v));
    EXPECT_EQ(v, hxVec3(0, 0, 0));
    EXPECT_TRUE(d.GetVector("two", nullptr, v));
    EXPECT_EQ(v, hxVec3(1, 2, 0));
    EXPECT_FALSE(d.GetVector("absent", "4 5 6", v));
    EXPECT_EQ(v, hxVec3(4, 5, 6));

    hxVec2 v2;
    EXPECT_TRUE(d.GetVec2("two", nullptr, v2));
    EXPECT_EQ(v2, hxVec2(1, 2));
    // Starting from 7 shows that components missing in the text are set to 0 and do not keep their
    // old value.
    hxVec4 v4(7, 7, 7, 7);
    EXPECT_TRUE(d.GetVec4("two", nullptr, v4));
    EXPECT_EQ(v4, hxVec4(1, 2, 0, 0));
    hxAngles a(7, 7, 7);
    EXPECT_FALSE(d.GetAngles("absent", nullptr, a));
    EXPECT_EQ(a.pitch, 0.0f);
    EXPECT_EQ(a.roll, 0.0f);

    hxMat3 m;
    EXPECT_FALSE(d.GetMatrix("absent", nullptr, m));
    EXPECT_EQ(m, hxMat3::IDENTITY);
    EXPECT_TRUE(d.GetMatrix("m", nullptr, m));
    // Five numbers fill the first row and the start of the second. The rest comes from the
    // identity, not from zeros, which is why the last element is 1.
    EXPECT_EQ(m, hxMat3(2, 0, 0, 0, 3, 0, 0, 0, 1));
}

TEST_F(DictTest, RandomPrefixValue) {
    hxDict d;
    d.Set("snd_a", "a");
    d.Set("other", "x");
    d.Set("snd_b", "b");
    d.Set("SND_c", "c");
    hxRandom r(5);
    EXPECT_STREQ(d.RandomPrefixValue("none", r, "dflt"), "dflt");
    // With no candidate the generator is not advanced, so the seed stays 5 and later random picks
    // are unaffected.
    EXPECT_EQ(r.GetSeed(), 5);
    const char* expected[] = {"a", "b", "c"};
    // The generator advances once: seed * 69069 + 1, candidate (seed AND 0x7FFF) modulo the count.
    uint32_t seed = 5;
    for (int i = 0; i < 20; i++) {
        // Unsigned arithmetic wraps as intended. First round: 5 * 69069 + 1 = 345346, its low 15
        // bits are 17666, and 17666 % 3 = 2 picks "c".
        seed = seed * 69069u + 1u;
        const int pick = int(seed & 0x7FFFu) % 3;
        EXPECT_STREQ(d.RandomPrefixValue("snd_", r, "dflt"), expected[pick]);
        EXPECT_EQ(uint32_t(r.GetSeed()), seed);
    }
}

TEST_F(DictTest, MatchPrefixWalk) {
    hxDict d;
    d.Set("target", "a");
    d.Set("other", "b");
    d.Set("Target_null", "c");
    const hxKeyValue* m = d.MatchPrefix("target");
    ASSERT_EQ(m, d.PairAt(0));
    // Passing the last match continues the scan after it: "other" at index 1 is skipped and
    // "Target_null" matches whatever its case. An empty prefix, used below, matches any pair.
    m = d.MatchPrefix("TARGET", m);
    ASSERT_EQ(m, d.PairAt(2));
    EXPECT_EQ(d.MatchPrefix("target", m), nullptr);
    EXPECT_EQ(d.MatchPrefix("", d.PairAt(0)), d.PairAt(1));
    hxDict other;
    other.Set("x", "y");
    // A pair of another dictionary restarts the scan at index 1.
    EXPECT_EQ(d.MatchPrefix("", other.PairAt(0)), d.PairAt(1));
}

TEST_F(DictTest, CopySetDefaultsAndAssign) {
    // The pooled key "a" exists before the source's "A", so it is the form both share.
    auto source = [](hxDict& src) {
        src.Set("A", "2");
        src.Set("b", "3");
    };
    {
        hxDict d, src;
        d.Set("a", "1");
        source(src);
        // Copy overwrites values of keys already present and appends the others at the end;
        // SetDefaults, tested next, only does the appending.
        d.Copy(src);
        EXPECT_EQ(PairsOf(d), (Pairs{{"a", "2"}, {"b", "3"}}));
        d.Copy(d);
        EXPECT_EQ(d.Count(), 2);
    }
    {
        hxDict d, src;
        d.Set("a", "1");
        source(src);
        d.SetDefaults(src);
        EXPECT_EQ(PairsOf(d), (Pairs{{"a", "1"}, {"b", "3"}}));
    }
    hxDict src;
    source(src);
    {
        hxDict d;
        d.Set("zzz", "gone");
        d = src;
        EXPECT_EQ(PairsOf(d), PairsOf(src));
        // Copies share the pooled texts.
        EXPECT_EQ(d.PairAt(1)->KeyString(), src.PairAt(1)->KeyString());
        // One use each for src and d. When the block ends, d and e give their uses back, so the
        // count returns to 1.
        EXPECT_EQ(src.PairAt(1)->ValueString()->UserCount(), 2);
        EXPECT_EQ(d.FindKeyIndex("b"), 1);
        d.Assign(d);
        EXPECT_EQ(PairsOf(d), PairsOf(src));
        hxDict e(d);
        EXPECT_EQ(PairsOf(e), PairsOf(src));
    }
    EXPECT_EQ(src.PairAt(1)->ValueString()->UserCount(), 1);
}

// Pairs that another dictionary's copy, defaults, assignment or transfer brought in are found in
// either case, past the few pairs a lookup scans, and so are the pairs that were there before.
TEST_F(DictTest, PairsBroughtInAreFoundWithoutCase) {
    enum { COPY, DEFAULTS, ASSIGN, TRANSFER };
    for (const int how : {COPY, DEFAULTS, ASSIGN, TRANSFER}) {
        hxDict src, d;
        for (int i = 0; i < 40; i++) src.Set(("Key_" + std::to_string(i)).c_str(), ("v" + std::to_string(i)).c_str());
        d.Set("own", "o");
        d.Set("KEY_3", "mine");
        if (how == COPY) d.Copy(src);
        if (how == DEFAULTS) d.SetDefaults(src);
        if (how == ASSIGN) d = src;
        if (how == TRANSFER) d.TransferKeyValues(src);
        // Copy and SetDefaults keep "own" and merge "KEY_3" with "Key_3", giving 1 + 40 = 41.
        // Assignment and transfer replace the old pairs, leaving 40.
        EXPECT_EQ(d.Count(), how == ASSIGN || how == TRANSFER ? 40 : 41) << how;
        for (int i = 0; i < 40; i++) {
            const std::string expected = how == DEFAULTS && i == 3 ? "mine" : "v" + std::to_string(i);
            EXPECT_STREQ(d.GetString(("kEY_" + std::to_string(i)).c_str(), "none"), expected.c_str()) << how << " " << i;
        }
        EXPECT_STREQ(d.GetString("OWN", "none"), how == ASSIGN || how == TRANSFER ? "none" : "o") << how;
        // Deletes a brought-in pair and then looks up the last one, whose position has moved, to
        // show that the index still works after the bulk change.
        d.Delete("key_0");
        EXPECT_EQ(d.FindKey("Key_0"), nullptr) << how;
        EXPECT_STREQ(d.GetString("KEY_39", "none"), "v39") << how;
    }
}

// A transfer replaces the destination's pairs with the source's. Transferring to itself changes
// nothing, and transferring from an empty dictionary empties the destination.
TEST_F(DictTest, TransferMovesReferencesAndEmptiesTheSource) {
    hxDict src;
    for (int i = 0; i < 20; i++) src.Set(("key" + std::to_string(i)).c_str(), "v");
    const hxPoolStr* v = src.PairAt(0)->ValueString();
    EXPECT_EQ(v->UserCount(), 20);
    hxDict dst;
    dst.Set("old", "x");
    dst.TransferKeyValues(src);
    EXPECT_EQ(src.Count(), 0);
    EXPECT_FALSE(hxDictTestAccess::Hash(src).IsAllocated());
    EXPECT_EQ(dst.Count(), 20);
    // Still 20, as before the transfer: the references changed hands without new ones being added.
    EXPECT_EQ(v->UserCount(), 20);
    EXPECT_EQ(dst.FindKey("old"), nullptr);
    EXPECT_STREQ(dst.GetString("KEY19"), "v");
    dst.TransferKeyValues(dst);
    EXPECT_EQ(dst.Count(), 20);
    hxDict none;
    dst.TransferKeyValues(none);
    EXPECT_EQ(dst.Count(), 0);
}

// The other deliverable's pooled strings may be copied in, never moved in.
TEST_F(DictTest, TransferAcrossDeliverablesIsRefused) {
    hxStrPool theirKeys, theirValues;
    theirKeys.SetCaseSensitive(false);
    // Variant 0 holds just a foreign pair, 1 an own pair followed by a foreign one, and 2 an own
    // pair followed by an own key with a foreign value. A check of the first pair or of keys alone
    // would miss the last two.
    for (int variant = 0; variant < 3; variant++) {
        hxDict foreign;
        if (variant == 0) {
            hxDictTestAccess::AppendForeign(foreign, theirKeys, theirValues, "name", "theirs");
        } else {
            foreign.Set("own", "pair");  // a first pair of our own does not make the rest ours
            if (variant == 1) hxDictTestAccess::AppendForeign(foreign, theirKeys, theirValues, "name", "theirs");
            else hxDictTestAccess::AppendMixed(foreign, theirValues, "name", "theirs");
        }
        hxDict d;
        d.Set("mine", "1");
        TestCommon().Clear();
        EXPECT_THROW(d.TransferKeyValues(foreign), hxTestFatalError);
        ASSERT_EQ(TestCommon().errors.size(), 1u);
        EXPECT_EQ(TestCommon().errors[0], "hxDict::TransferKeyValues: can't transfer values across a DLL boundary");
        // The refusal comes before anything moves: the destination keeps its pair and the source
        // keeps its full count.
        EXPECT_EQ(PairsOf(d), (Pairs{{"mine", "1"}}));
        EXPECT_EQ(foreign.Count(), variant == 0 ? 1 : 2);

        // Assign, Copy and SetDefaults take the texts into our own pools.
        hxDict a, c, s;
        a = foreign;
        c.Copy(foreign);
        s.SetDefaults(foreign);
        for (const hxDict* x : {&a, &c, &s}) {
            ASSERT_EQ(PairsOf(*x), PairsOf(foreign));
            for (int i = 0; i < x->Count(); i++) {
                EXPECT_EQ(x->PairAt(i)->KeyString()->GetPool(), &hxDict::keyPool);
                EXPECT_EQ(x->PairAt(i)->ValueString()->GetPool(), &hxDict::valuePool);
            }
        }
        // The own pair must leave by the normal route to release its pooled strings. This also
        // moves the remaining pair to index 0, where the next line expects it.
        if (variant != 0) foreign.Delete("own");
        // In variant 2 the key belongs to our pool, and Forget releases nothing, so without this
        // TearDown would find the key still pooled.
        if (variant == 2) hxDict::keyPool.FreeString(foreign.PairAt(0)->KeyString());
        hxDictTestAccess::Forget(foreign);
    }
    theirKeys.Clear();
    theirValues.Clear();
}

// The checksum depends on the pairs and not on the order of setting: keys and values are joined in
// sorted key order, with no separators or NULs, and run through the CRC.
TEST_F(DictTest, ChecksumIsCrcOfSortedPairs) {
    hxDict empty;
    EXPECT_EQ(empty.Checksum(), 0u);
    hxDict a, b;
    a.Set("b", "2");
    a.Set("a", "1");
    a.Set("C", "3");
    b.Set("C", "3");
    b.Set("a", "1");
    b.Set("b", "2");
    EXPECT_EQ(a.Checksum(), b.Checksum());
    // Sorted with case: "C" orders before "a".
    EXPECT_EQ(a.Checksum(), Crc32Block("C3a1b2", 6));
    b.Set("b", "B");
    // Key "B" finds the existing "b", so the value returns to "2" under the old spelling and the
    // checksum is restored.
    b.Set("B", "2");
    EXPECT_EQ(a.Checksum(), b.Checksum());
    b.Set("a", "1 ");
    EXPECT_NE(a.Checksum(), b.Checksum());
    hxDict c;
    c.Set("C", "3");
    c.Set("a", "1");
    c.Set("b", "2");
    c.Set("C", "3");
    EXPECT_EQ(a.Checksum(), c.Checksum());
    c.Set("c", "3");
    EXPECT_EQ(a.Checksum(), c.Checksum());
    c.Set("a", "A");
    EXPECT_NE(a.Checksum(), c.Checksum());

    // Signed characters with the NUL compared: "x" orders after "x\xB7".
    hxDict s;
    s.Set("x", "1");
    s.Set("x\xB7", "2");
    // As a signed char 0xB7 is -73, below the NUL that ends "x", so the longer key comes first.
    // The literal is split because "\xB72" would read the 2 as part of the escape.
    EXPECT_EQ(s.Checksum(), Crc32Block("x\xB7" "2x1", 5));
}

// Lookups compare the pooled string's folded key before its text: keys with the same weighted
// sum ("aca" and "bab"; "xACAy" and "xbaby"; bytes of 128 and more) stay apart, case variants
// and the pooled text itself still find their pair, and foreign-pool keys are found as well.
TEST_F(DictTest, LookupsThroughFoldedKeysMatchTheTextComparison) {
    ASSERT_EQ(hxHashIndex::TextHash("aca", 3, false), hxHashIndex::TextHash("bab", 3, false));
    ASSERT_EQ(hxHashIndex::TextHash("xACAy", 5, false), hxHashIndex::TextHash("xbaby", 5, false));
    // Different keys of one hash and length, short and past a word.
    ASSERT_EQ(hxDictTestAccess::KeyHash("x@y"), hxDictTestAccess::KeyHash("x`y"));
    // Brackets and braces differ by 0x20, the same bit that separates upper from lower case. These
    // assertions guard the test itself: without equal hashes, the lookups below would no longer
    // exercise collisions.
    ASSERT_EQ(hxDictTestAccess::KeyHash("spawn_flags[1]"), hxDictTestAccess::KeyHash("spawn_flags{1}"));
    hxDict d;
    d.Set("aca", "1");
    EXPECT_EQ(d.FindKey("bab"), nullptr);
    d.Set("bab", "2");
    d.Set("xACAy", "3");
    d.Set("\xE9\xE8" "a", "4");
    d.Set("x@y", "5");
    d.Set("spawn_flags[1]", "6");
    const struct {
        const char* key;
        const char* value;  // null: absent
    } cases[] = {{"aca", "1"}, {"ACA", "1"}, {"bab", "2"}, {"BaB", "2"}, {"xacay", "3"}, {"xbaby", nullptr},
                 {"\xE9\xE8" "a", "4"}, {"\xE9\xE8" "A", "4"}, {"\xC9\xE8" "a", nullptr}, {"acab", nullptr}, {"ac", nullptr},
                 {"X@Y", "5"}, {"x`y", nullptr}, {"SPAWN_FLAGS[1]", "6"}, {"spawn_flags{1}", nullptr}};
    for (const auto& c : cases) {
        const hxKeyValue* kv = d.FindKey(c.key);
        if (c.value == nullptr) {
            EXPECT_EQ(kv, nullptr) << c.key;
        } else {
            ASSERT_NE(kv, nullptr) << c.key;
            EXPECT_STREQ(kv->Value().Text(), c.value) << c.key;
        }
    }
    // The pooled text itself as the key.
    for (int i = 0; i < d.Count(); i++) EXPECT_EQ(d.FindKeyIndex(d.PairAt(i)->Key().Text()), i);

    // Keys from another pool, with case or without.
    for (const bool caseSensitive : {true, false}) {
        hxStrPool theirKeys, theirValues;
        // Matching must ignore case even if the pool holding the key does not, so both kinds of
        // pool are tried.
        theirKeys.SetCaseSensitive(caseSensitive);
        hxDict foreign;
        hxDictTestAccess::AppendForeign(foreign, theirKeys, theirValues, "Name", "theirs");
        hxDictTestAccess::AppendForeign(foreign, theirKeys, theirValues, "aca", "a");
        ASSERT_NE(foreign.FindKey("nAME"), nullptr) << caseSensitive;
        EXPECT_STREQ(foreign.FindKey("name")->Value().Text(), "theirs");
        EXPECT_EQ(foreign.FindKey("bab"), nullptr);
        EXPECT_EQ(foreign.FindKeyIndex("ACA"), 1);
        // Must run before foreign is destroyed, or its destructor would meet strings that are not
        // from hxDict's pools.
        hxDictTestAccess::Forget(foreign);
        theirKeys.Clear();
        theirValues.Clear();
    }
}

TEST_F(DictTest, PrintAndAllocated) {
    hxDict d;
    d.Set("classname", "light");
    d.Set("origin", "a value long enough to leave the inline buffer");
    TestCommon().Clear();
    d.Print();
    EXPECT_EQ(TestCommon().printed, "classname = light\norigin = a value long enough to leave the inline buffer\n");
    // The sum takes in 16 pair slots, the index, the two pairs again, four pooled strings (two
    // keys and two values) and 64 bytes for the one long text.
    const size_t expected = 16 * sizeof(hxKeyValue) + (128 + 16) * 4 + 2 * sizeof(hxKeyValue) +
                            4 * sizeof(hxPoolStr) + 64;
    EXPECT_EQ(d.Allocated(), expected);
    hxDict empty;
    // An empty dictionary still reports the index part, (128 + 16) * 4 = 576 bytes.
    EXPECT_EQ(empty.Allocated(), (128u + 16u) * 4);
}
