// Threads and their table, the numbered critical sections, the manual-reset event and the
// "Async" timer thread.
#include "sys/Platform.h"

#include "baselib/Lib.h"
#include "tests/support/NullCommon.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

unsigned int Nothing(void*) { return 0; }

unsigned int SetFlag(void* flag) {
    static_cast<std::atomic<int>*>(flag)->store(1);
    return 0;
}

}  // namespace

TEST(ThreadsTest, AnEleventhThreadRunsButIsNotRecorded) {
    TestCommon().Clear();
    hxThreadRecord* table[MAX_THREADS] = {};
    int count = 0;
    hxThreadRecord records[MAX_THREADS];
    for (int i = 0; i < MAX_THREADS; i++) {
        Sys_StartThread(Nothing, nullptr, 0, records[i], "worker", table, &count);
    }
    EXPECT_EQ(count, MAX_THREADS);
    EXPECT_EQ(TestCommon().printed, "");
    std::atomic<int> ran{0};
    hxThreadRecord extra;
    Sys_StartThread(SetFlag, &ran, 2, extra, "extra", table, &count);
    EXPECT_EQ(TestCommon().printed, "WARNING: MAX_THREADS reached\n");
    EXPECT_EQ(count, MAX_THREADS);
    EXPECT_NE(extra.handle, 0u);
    EXPECT_STREQ(extra.name, "extra");
    Sys_WaitForThread(extra);
    EXPECT_EQ(ran.load(), 1);
    EXPECT_EQ(extra.handle, 0u);
    // Waiting again, on a thread long ended, returns at once.
    Sys_WaitForThread(extra);
    for (int i = 0; i < MAX_THREADS; i++) {
        EXPECT_EQ(table[i], &records[i]);
        Sys_WaitForThread(records[i]);
    }
}

TEST(ThreadsTest, SectionsReEnterAndShutOutOtherThreads) {
    Sys_LockSection(CRITICAL_SECTION_ONE);
    Sys_LockSection(CRITICAL_SECTION_ONE);
    std::atomic<bool> entered{false};
    std::thread other([&] {
        Sys_LockSection(CRITICAL_SECTION_ONE);
        entered = true;
        Sys_UnlockSection(CRITICAL_SECTION_ONE);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(entered.load());
    Sys_UnlockSection(CRITICAL_SECTION_ONE);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(entered.load()) << "one unlock of two let the other thread in";
    Sys_UnlockSection(CRITICAL_SECTION_ONE);
    other.join();
    EXPECT_TRUE(entered.load());
    // Out-of-range numbers are ignored rather than trusted.
    Sys_LockSection(7);
    Sys_UnlockSection(-1);
}

TEST(ThreadsTest, TheEventKeepsASignalOnceItExists) {
    // A signal before the first wait is lost: the first wait blocks until the next one.
    Sys_Signal();
    std::atomic<int> woken{0};
    std::atomic<bool> started{false};
    std::thread waiter([&] {
        started = true;
        Sys_WaitForSignal();
        woken++;
        Sys_WaitForSignal();
        woken++;
    });
    while (!started.load()) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(woken.load(), 0);
    // A loaded machine may not have the waiter inside its first wait yet, and a signal before it
    // is lost: signal again, slowly, until it wakes.
    for (int i = 0; i < 25 && woken.load() < 1; i++) {
        Sys_Signal();
        for (int j = 0; j < 40 && woken.load() < 1; j++) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(woken.load(), 1);
    // The event resets after each wait; a signal given meanwhile is kept for the next wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(woken.load(), 1);
    Sys_Signal();
    waiter.join();
    EXPECT_EQ(woken.load(), 2);
}

namespace {

class TickCounter final : public hxNullCommon {
public:
    std::atomic<int> ticks{0};
    int ticMsec = 16;
    void AsyncTick() override { ticks++; }
    int GetGameTicMsec() const override { return ticMsec; }
    void Printf(const char*, ...) override {}
    void VPrintf(const char*, va_list) override {}
    void DeveloperPrintf(const char*, ...) override {}
    void DeveloperWarning(const char*, ...) override {}
    void Warning(const char*, ...) override {}
    void Error(const char*, ...) override {}
    void FatalError(const char*, ...) override {}
};

}  // namespace

TEST(AsyncThreadTest, TicksAtTheTicLengthUntilStopped) {
    TickCounter counter;
    hxCommon* saved = hxLib::commonService;
    hxLib::commonService = &counter;
    Sys_StartAsyncThread();
    std::this_thread::sleep_for(std::chrono::milliseconds(320));
    Sys_StopAsyncThread();
    int ticks = counter.ticks.load();
    // One at once, then 20 periods of 16 ms; a loaded machine may lose a few, none come in a burst.
    EXPECT_GE(ticks, 12);
    EXPECT_LE(ticks, 22);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(counter.ticks.load(), ticks) << "ticks after the stop";
    hxLib::commonService = saved;
    platformState.quitRequested = false;
}

TEST(ThreadsTest, StartedThreadsLeaveTheQuitSignalsToTheMainThread) {
    struct Seen {
        std::atomic<int> blocked{-1};
    } seen;
    hxThreadRecord info;
    Sys_StartThread(
        [](void* p) -> unsigned int {
            sigset_t mask;
            pthread_sigmask(SIG_BLOCK, nullptr, &mask);
            static_cast<Seen*>(p)->blocked = sigismember(&mask, SIGINT) == 1 && sigismember(&mask, SIGTERM) == 1 &&
                                             sigismember(&mask, SIGHUP) == 1;
            return 0;
        },
        &seen, 0, info, "masked", nullptr, nullptr);
    Sys_WaitForThread(info);
    EXPECT_EQ(seen.blocked.load(), 1);
    sigset_t mine;
    pthread_sigmask(SIG_BLOCK, nullptr, &mine);
    EXPECT_EQ(sigismember(&mine, SIGTERM), 0) << "the caller's own mask changed";
}
