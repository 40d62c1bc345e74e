// hxPagedMsgQueue: order and tags across pages, peeking, and reuse of pages read empty.
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/PagedMsgQueue.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The vector comes by value so that Init can be given a writable pointer even when the caller
// holds a const one. The bytes are already in place, so curSize is set by hand.
bool AddBytes(hxPagedMsgQueue& q, Bytes bytes, int32_t tag) {
    hxBitMsg msg;
    msg.Init(bytes.data(), int32_t(bytes.size()));
    msg.curSize = int32_t(bytes.size());
    return q.Add(msg, tag);
}

// The static buffer is overwritten by the next call, so the result is copied into bytes before
// returning. After a failed Get the copy still runs on msg.curSize, which lets a test check that
// an empty queue leaves the message empty.
bool GetBytes(hxPagedMsgQueue& q, Bytes& bytes, int32_t& tag) {
    static uint8_t buffer[hxMsgQueue::kRingSize];
    hxBitMsg msg;
    msg.Init(buffer, sizeof(buffer));
    msg.readCount = 5;
    const bool got = q.Get(msg, tag);
    // The 5 is a marker: a successful Get must rewind readCount to 0, and a failed one must leave
    // it alone.
    EXPECT_EQ(msg.readCount, got ? 0 : 5);
    bytes.assign(buffer, buffer + msg.curSize);
    return got;
}

}  // namespace

// The payloads of a and b come to 16400 bytes and need two pages. The negative tag shows that the
// sign survives.
TEST(PagedMsgQueueTest, KeepsOrderAcrossPages) {
    hxPagedMsgQueue q;
    const Bytes a(100, 1), b(16300, 2), c(100, 3);  // b and c each open a new page
    ASSERT_TRUE(AddBytes(q, a, 10));
    ASSERT_TRUE(AddBytes(q, b, -20));
    EXPECT_EQ(q.PageCount(), 2);
    ASSERT_TRUE(AddBytes(q, c, 30));
    EXPECT_EQ(q.PageCount(), 3);
    Bytes got;
    int32_t tag;
    ASSERT_TRUE(GetBytes(q, got, tag));
    EXPECT_EQ(tag, 10);
    EXPECT_EQ(got, a);
    ASSERT_TRUE(GetBytes(q, got, tag));
    EXPECT_EQ(tag, -20);
    EXPECT_EQ(got, b);
    ASSERT_TRUE(GetBytes(q, got, tag));
    EXPECT_EQ(tag, 30);
    EXPECT_EQ(got, c);
    EXPECT_FALSE(GetBytes(q, got, tag));
    EXPECT_TRUE(got.empty());
}

TEST(PagedMsgQueueTest, PeekHoldsTheTagUntilGet) {
    hxPagedMsgQueue q;
    int32_t tag = 0;
    EXPECT_FALSE(q.PeekTag(tag));
    AddBytes(q, Bytes{1, 2}, 77);
    EXPECT_TRUE(q.PeekTag(tag));
    EXPECT_EQ(tag, 77);
    // A message added behind the front must not change what PeekTag reports.
    AddBytes(q, Bytes{3}, 78);
    EXPECT_TRUE(q.PeekTag(tag));
    EXPECT_EQ(tag, 77);
    Bytes got;
    ASSERT_TRUE(GetBytes(q, got, tag));
    EXPECT_EQ(tag, 77);
    EXPECT_EQ(got, (Bytes{1, 2}));
    EXPECT_TRUE(q.PeekTag(tag));
    EXPECT_EQ(tag, 78);
    q.Clear();
    EXPECT_FALSE(q.PeekTag(tag));
    EXPECT_EQ(q.PageCount(), 0);
}

TEST(PagedMsgQueueTest, PagesReadEmptyAreReused) {
    hxPagedMsgQueue q;
    const Bytes big(9000, 4);
    AddBytes(q, big, 1);
    AddBytes(q, big, 2);  // second page
    EXPECT_EQ(q.PageCount(), 2);
    Bytes got;
    int32_t tag;
    GetBytes(q, got, tag);
    GetBytes(q, got, tag);
    // Twenty rounds push 180000 bytes through the queue, yet the page count has to stay at 2.
    for (int round = 0; round < 20; round++) {
        AddBytes(q, big, round);
        ASSERT_TRUE(GetBytes(q, got, tag));
        EXPECT_EQ(tag, round);
    }
    EXPECT_EQ(q.PageCount(), 2);
}

// The fixed seed makes a failure repeatable. Three steps in five add, so the queue tends to grow,
// and zero-length messages occur as well.
TEST(PagedMsgQueueTest, RandomTrafficMatchesDeque) {
    std::mt19937 rng(4);
    hxPagedMsgQueue q;
    std::deque<std::pair<int32_t, Bytes>> oracle;
    int32_t nextTag = 0;
    for (int step = 0; step < 3000; step++) {
        if (rng() % 5 < 3) {
            Bytes m(rng() % (rng() % 10 == 0 ? 9000 : 200));
            for (auto& x : m) x = uint8_t(rng());
            ASSERT_TRUE(AddBytes(q, m, nextTag));
            oracle.emplace_back(nextTag++, m);
        } else {
            int32_t peeked = 0, tag = 0;
            // On an empty queue peek stays false, so peeked is compared only when PeekTag filled
            // it.
            const bool peek = rng() % 2 == 0 && q.PeekTag(peeked);
            Bytes got;
            const bool any = GetBytes(q, got, tag);
            ASSERT_EQ(any, !oracle.empty());
            if (!any) continue;
            if (peek) {
                EXPECT_EQ(peeked, tag);
            }
            ASSERT_EQ(tag, oracle.front().first);
            ASSERT_EQ(got, oracle.front().second);
            oracle.pop_front();
        }
    }
    // About 600 messages averaging some 540 bytes should remain, roughly 324000 bytes, so the
    // bound is loose.
    EXPECT_LE(q.PageCount(), 200);
}

TEST(PagedMsgQueueTest, RefusesMessagesLongerThanAPage) {
    hxPagedMsgQueue q;
    EXPECT_TRUE(AddBytes(q, Bytes(hxPagedMsgQueue::kMaxMessage, 1), 1));
    // A refused message must leave the queue as it was: one Get succeeds below and the next finds
    // nothing.
    EXPECT_FALSE(AddBytes(q, Bytes(hxPagedMsgQueue::kMaxMessage + 1, 2), 2));
    Bytes got;
    int32_t tag;
    ASSERT_TRUE(GetBytes(q, got, tag));
    EXPECT_EQ(tag, 1);
    EXPECT_EQ(int32_t(got.size()), hxPagedMsgQueue::kMaxMessage);
    EXPECT_FALSE(GetBytes(q, got, tag));
}

TEST(PagedMsgQueueTest, ShortDestinationIsAnError) {
    hxPagedMsgQueue q;
    AddBytes(q, Bytes(10, 1), 1);
    uint8_t small[4];
    hxBitMsg msg;
    msg.Init(small, 4);
    int32_t tag;
    EXPECT_THROW(q.Get(msg, tag), hxException);
    EXPECT_EQ(TestCommon().errors.back(), "hxMsgQueue::Get  buffer size of 4 < get size of 10");
}
