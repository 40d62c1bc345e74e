// hxList: growth on the granularity grid, ordered removal and insertion, copies, sorting.
#include "baselib/containers/List.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Exercises hxList through its public calls and compares contents by copying them into a
// std::vector. Test lists are built with Append, so even a short one starts with a block of 16,
// and the later capacity checks count on that. Growth by Append lands on a multiple of the
// granularity, while Resize and SetNum can leave a capacity off that grid.
std::vector<int> Items(const hxList<int>& l) {
    std::vector<int> v;
    for (int i = 0; i < l.Num(); i++) v.push_back(l[i]);
    return v;
}

hxList<int> ListOf(std::initializer_list<int> values) {
    hxList<int> l;
    for (int v : values) l.Append(v);
    return l;
}

}  // namespace

TEST(ListTest, GrowsOneGranularityStepAtATime) {
    hxList<int> l;
    EXPECT_EQ(l.NumAllocated(), 0);
    EXPECT_EQ(l.Ptr(), nullptr);
    std::vector<int> capacities;
    for (int i = 0; i < 100; i++) {
        l.Append(i);
        if (capacities.empty() || capacities.back() != l.NumAllocated()) capacities.push_back(l.NumAllocated());
    }
    // A capacity is noted when it changes. Six steps of 16 hold 96 items, so the last four of the
    // 100 need a seventh, giving 112.
    EXPECT_EQ(capacities, (std::vector<int>{16, 32, 48, 64, 80, 96, 112}));
    EXPECT_EQ(l.Allocated(), 112 * sizeof(int));
    EXPECT_EQ(l.Size(), sizeof(l) + 112 * sizeof(int));
    for (int i = 0; i < 100; i++) ASSERT_EQ(l[i], i);
}

TEST(ListTest, ZeroGranularityBecomesSixteenAndOddCapacityReturnsToGrid) {
    hxList<int> zero;
    zero.SetGranularity(0);
    zero.Append(1);
    EXPECT_EQ(zero.GetGranularity(), 16);
    EXPECT_EQ(zero.NumAllocated(), 16);

    hxList<int> odd;
    odd.Resize(20);
    for (int i = 0; i < 20; i++) odd.Append(i);
    EXPECT_EQ(odd.NumAllocated(), 20);
    odd.Append(20);
    // The next multiple of 16 above 20 is 32; adding a whole step to the old capacity would give
    // 36.
    EXPECT_EQ(odd.NumAllocated(), 32);

    hxList<int> seven;
    seven.SetGranularity(7);
    for (int i = 0; i < 8; i++) seven.Append(i);
    EXPECT_EQ(seven.NumAllocated(), 14);
}

TEST(ListTest, Resize) {
    // Zero and negative sizes both empty the list and release its block.
    for (int n : {0, -5}) {
        hxList<int> l = ListOf({1, 2, 3});
        l.Resize(n);
        EXPECT_EQ(l.Num(), 0);
        EXPECT_EQ(l.NumAllocated(), 0);
        EXPECT_EQ(l.Ptr(), nullptr);
    }
    hxList<int> l = ListOf({1, 2, 3});
    const int* block = l.Ptr();
    l.Resize(16);
    // Asking for the present capacity must not reallocate, so the pointer stays the same.
    EXPECT_EQ(l.Ptr(), block);
    // A size below the count drops the elements at the end.
    l.Resize(2);
    EXPECT_EQ(Items(l), (std::vector<int>{1, 2}));
    EXPECT_EQ(l.NumAllocated(), 2);
}

TEST(ListTest, RemoveAndInsertKeepOrder) {
    hxList<int> l = ListOf({10, 11, 12});
    EXPECT_FALSE(l.RemoveIndex(-1));
    EXPECT_FALSE(l.RemoveIndex(3));
    EXPECT_EQ(Items(l), (std::vector<int>{10, 11, 12}));
    EXPECT_TRUE(l.RemoveIndex(0));
    EXPECT_EQ(Items(l), (std::vector<int>{11, 12}));
    EXPECT_EQ(l.NumAllocated(), 16);

    hxList<int> m = ListOf({1, 2, 3});
    // The index is clamped to the list: 99 becomes 3, the end, and -3 becomes 0. The value
    // returned is the index really used.
    EXPECT_EQ(m.Insert(9, 99), 3);
    EXPECT_EQ(m.Insert(0, -3), 0);
    EXPECT_EQ(m.Insert(5, 2), 2);
    EXPECT_EQ(Items(m), (std::vector<int>{0, 1, 5, 2, 3, 9}));
    EXPECT_EQ(m.FindIndex(3), 4);
    EXPECT_EQ(m.FindIndex(42), -1);
    EXPECT_TRUE(m.Remove(5));
    EXPECT_FALSE(m.Remove(42));
    EXPECT_EQ(Items(m), (std::vector<int>{0, 1, 2, 3, 9}));
}

TEST(ListTest, AppendAndInsertOfOwnElementSurviveGrowth) {
    // Strings too long for an inline buffer own heap memory, so reading the argument from a
    // released block would be likely to show.
    hxList<std::string> l;
    for (int i = 0; i < 16; i++) l.Append("element number " + std::to_string(i) + " long enough to allocate");
    l.Append(l[3]);  // this append reallocates the block that holds its argument
    EXPECT_EQ(l[16], l[3]);
    // The shift moves the argument itself from index 16 to 17 while it is being inserted. The old
    // element 3 ends at index 4, hence the comparison with l[4].
    l.Insert(l[16], 0);
    EXPECT_EQ(l[0], l[4]);
    EXPECT_EQ(l.Num(), 18);
}

TEST(ListTest, CopyKeepsCountCapacityAndGranularityAndOwnsItsElements) {
    hxList<std::string> a;
    a.SetGranularity(16);
    a.Append("x");
    a.Append("y");
    a.Append("z");
    hxList<std::string> b;
    b.Append("old");
    b = a;
    EXPECT_EQ(b.Num(), 3);
    EXPECT_EQ(b.NumAllocated(), 16);
    EXPECT_EQ(b.GetGranularity(), 16);
    a[0] = "changed";
    a.Clear();
    EXPECT_EQ(b[0], "x");
    hxList<std::string> c(b);
    b = b;
    EXPECT_EQ(c.Num(), 3);
    EXPECT_EQ(c[2], "z");
}

TEST(ListTest, SetGranularityRebuildsOntoGrid) {
    hxList<int> l = ListOf({1});
    // Removal empties the list but keeps the block of 16; setting the granularity, even to the
    // same value, then releases it.
    l.RemoveIndex(0);
    l.SetGranularity(16);
    EXPECT_EQ(l.Ptr(), nullptr);
    EXPECT_EQ(l.NumAllocated(), 0);

    hxList<int> m = ListOf({1, 2, 3, 4, 5});
    m.SetGranularity(4);
    // Five elements in steps of 4 need 8 places, so the block shrinks from 16.
    EXPECT_EQ(m.NumAllocated(), 8);
    EXPECT_EQ(Items(m), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(ListTest, SortAndDeleteAll) {
    hxList<int> l = ListOf({5, 3, 9, 1, 7});
    // Subtraction gives the right sign for small values like these; it could overflow for numbers
    // far apart.
    l.Sort([](const int* a, const int* b) { return *a - *b; });
    EXPECT_EQ(Items(l), (std::vector<int>{1, 3, 5, 7, 9}));

    hxList<std::string> s;
    // Short and long strings are mixed because a string may point into its own inline buffer,
    // which swapping raw bytes would break.
    for (const char* t : {"pear", "apple", "a much longer text than an inline buffer holds", "fig"}) s.Append(t);
    s.Sort([](const std::string* a, const std::string* b) { return a->compare(*b); });
    EXPECT_EQ(s[0], "a much longer text than an inline buffer holds");
    EXPECT_EQ(s[3], "pear");

    hxList<int> empty;
    empty.Sort([](const int*, const int*) { return 0; });
    EXPECT_EQ(empty.Num(), 0);

    // Static because a local struct can't use an automatic variable of the function around it.
    static int destroyed = 0;
    struct Counted {
        ~Counted() { destroyed++; }
    };
    hxList<Counted*> p;
    p.Append(new Counted);
    p.Append(new Counted);
    p.DeleteAll();
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(p.Num(), 0);
    EXPECT_EQ(p.NumAllocated(), 0);
}

TEST(ListTest, SetNumExactAndGrowOnly) {
    hxList<int> l = ListOf({1, 2, 3, 4, 5});
    // With false as second argument the storage may grow but not shrink: 8 fits in 16, 20 gets
    // exactly 20 and not 32, and going down to 2 keeps 20.
    l.SetNum(8, false);
    EXPECT_EQ(l.Num(), 8);
    EXPECT_EQ(l.NumAllocated(), 16);  // already room: storage kept
    l.SetNum(20, false);
    EXPECT_EQ(l.NumAllocated(), 20);
    EXPECT_EQ((std::vector<int>(l.Ptr(), l.Ptr() + 5)), (std::vector<int>{1, 2, 3, 4, 5}));
    l.SetNum(2, false);
    EXPECT_EQ(l.Num(), 2);
    EXPECT_EQ(l.NumAllocated(), 20);
    // Without the second argument the storage is fitted to the count, here from 20 down to 3. The
    // elements that were in use keep their values.
    l.SetNum(3);
    EXPECT_EQ(l.Num(), 3);
    EXPECT_EQ(l.NumAllocated(), 3);
    EXPECT_EQ(l[0], 1);
    EXPECT_EQ(l[1], 2);
    l.SetNum(0);
    EXPECT_EQ(l.Num(), 0);
    EXPECT_EQ(l.NumAllocated(), 0);
    EXPECT_EQ(l.Ptr(), nullptr);
}
