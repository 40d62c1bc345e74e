// The chat budget against a plain oracle: lines passed at times t never exceed LINES plus the
// whole seconds since the first, and a refusal is announced once until the budget is full.
#include "matchmod/mp/ChatBudget.h"

#include <gtest/gtest.h>

#include <vector>

TEST(ChatBudget, PassesAtMostTheBudgetPlusOneLineASecond) {
    struct Case {
        const char* what;
        std::vector<int> times;   // when the lines are sent, ms
        int passed;
    };
    const Case cases[] = {
        {"a burst", std::vector<int>(40, 1000), 5},
        {"a burst, then one line each second", {0, 0, 0, 0, 0, 0, 999, 1000, 1999, 2000, 2001}, 7},
        {"one line a second", {0, 1000, 2000, 3000, 4000, 5000, 6000, 7000}, 8},
        {"a pause refills the whole budget, no more", {0, 0, 0, 0, 0, 60000, 60000, 60000, 60000, 60000, 60000}, 10},
        {"a clock set back restarts the wait", {50000, 50000, 50000, 50000, 50000, 50000, 10, 500, 1010}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hxChatBudget budget;
        int passed = 0;
        for (int t : c.times) passed += budget.Take(t);
        EXPECT_EQ(passed, c.passed);
    }
}

TEST(ChatBudget, OneRefusalNoticeUntilTheBudgetIsFullAgain) {
    hxChatBudget budget;
    for (int i = 0; i < hxChatBudget::LINES; i++) ASSERT_TRUE(budget.Take(0));
    EXPECT_FALSE(budget.Take(10));
    EXPECT_TRUE(budget.TakeRefusalNotice());
    EXPECT_FALSE(budget.TakeRefusalNotice());
    // A line back and spent again: still the same flood.
    EXPECT_TRUE(budget.Take(1000));
    EXPECT_FALSE(budget.Take(1001));
    EXPECT_FALSE(budget.TakeRefusalNotice());
    // Full again: the next flood is told of.
    EXPECT_TRUE(budget.Take(1000 + hxChatBudget::LINES * hxChatBudget::REFILL_MS));
    EXPECT_EQ(budget.Lines(), hxChatBudget::LINES - 1);
    for (int i = 0; i < hxChatBudget::LINES - 1; i++) EXPECT_TRUE(budget.Take(6000));
    EXPECT_FALSE(budget.Take(6000));
    EXPECT_TRUE(budget.TakeRefusalNotice());
}
