// The statistics queue's ring against a deque: appends past the end of its array, runs taken
// from the front and from inside, growth while wrapped, and clearing.
#include "matchmod/mp/StatAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>

namespace {

// Compares block numbers, since the tests store a running number there and leave the record
// pointer null. The length is an ASSERT, so a mismatch returns before the loop can read past the
// deque.
void ExpectSame(const wzStatQueue& queue, const std::deque<int>& oracle) {
    ASSERT_EQ(queue.Num(), int(oracle.size()));
    for (int i = 0; i < queue.Num(); i++) EXPECT_EQ(queue[i].block, oracle[size_t(i)]) << i;
}

TEST(StatQueueTest, KeepsTheOrderOfADequeThroughWrapsAndGrowth) {
    // A fixed seed repeats the same steps on every run, so a failing step can be reproduced.
    std::mt19937 rng(49);
    wzStatQueue queue;
    queue.SetGranularity(8);
    std::deque<int> oracle;
    int next = 0;
    for (int step = 0; step < 4000; step++) {
        SCOPED_TRACE(step);
        const int op = int(rng() % 10);
        // Six steps in ten append one entry; the others take 0 to 5. The queue therefore stays
        // short and its front keeps moving round the small array.
        if (op < 6) {
            queue.Append({nullptr, next});
            oracle.push_back(next++);
        } else {
            // Operations 6 to 8 take from the front, 9 from a random place. An empty queue uses 0,
            // as a remainder by zero is undefined.
            const int first = op < 9 || oracle.empty() ? 0 : int(rng() % oracle.size());
            const int count = int(rng() % 6);
            queue.RemoveRange(first, count);
            const int taken = std::min<int>(count, std::max<int>(int(oracle.size()) - first, 0));
            if (first < int(oracle.size())) oracle.erase(oracle.begin() + first, oracle.begin() + first + taken);
        }
        ExpectSame(queue, oracle);
        EXPECT_EQ(queue.NumAllocated() % 8, 0);
    }
    queue.Clear();
    EXPECT_EQ(queue.Num(), 0);
    EXPECT_EQ(queue.NumAllocated(), 0);
}

TEST(StatQueueTest, RangesOutsideTheQueueTakeNothingOrOnlyWhatIsThere) {
    const struct {
        int first, count;
        // A negative start takes nothing, even where the range would reach entry 0; a start of 2
        // with a count of 9 takes just entries 2 and 3.
        std::deque<int> left;
    } cases[] = {
        {-1, 2, {0, 1, 2, 3}}, {4, 1, {0, 1, 2, 3}}, {1, 0, {0, 1, 2, 3}},
        {2, 9, {0, 1}},        {0, 4, {}},           {1, 2, {0, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first * 100 + c.count);
        wzStatQueue queue;
        for (int i = 0; i < 4; i++) queue.Append({nullptr, i});
        queue.RemoveRange(c.first, c.count);
        ExpectSame(queue, c.left);
    }
}

}  // namespace
