// The library frame's reporting through the engine services.
#include "baselib/Lib.h"
#include "baselib/containers/Dict.h"
#include "baselib/heap/Heap.h"
#include "baselib/simd/Simd.h"
#include "sys/Sys.h"
#include "tests/support/NullSys.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

// Drives the library frame from outside. Messages go through the shared test services, whose
// recorded errors and warnings are inspected afterwards; the assertion report is caught by a
// recording system service and a counting SIGINT handler, both swapped in and put back within the
// test. The last test shuts the library down and starts it again, so the process goes on with an
// initialised library.
TEST(LibTest, ErrorCutsLongMessagesAndThrows) {
    TestCommon().Clear();
    std::string longText(3000, 'x');
    EXPECT_THROW(hxLib::Error("%s", longText.c_str()), hxException);
    ASSERT_EQ(TestCommon().errors.size(), 1u);
    // Of the 3000 characters 1023 remain, which is what a 1024-byte buffer holds besides its
    // terminating zero.
    EXPECT_EQ(TestCommon().errors[0].size(), 1023u);
}

TEST(LibTest, WarningGoesThroughDeveloperWarning) {
    TestCommon().Clear();
    hxLib::Warning("value %d", 7);
    ASSERT_EQ(TestCommon().warnings.size(), 1u);
    EXPECT_EQ(TestCommon().warnings[0], "value 7");
}

namespace {

class RecordingSys final : public hxNullSys {
public:
    std::string printed;
    void DebugPrint(const char* fmt, ...) override {
        va_list args;
        va_start(args, fmt);
        DebugPrintArgs(fmt, args);
        va_end(args);
    }
    void DebugPrintArgs(const char* fmt, va_list args) override {
        char text[4096];
        vsnprintf(text, sizeof(text), fmt, args);
        // Appends instead of assigning, so a report made of several print calls is compared as one
        // text.
        printed += text;
    }
    double ReadClockTicks() override { return 0; }
    double ProcessorSpeedTicks() override { return 1; }
    int ProcessorFeatures() override { return 2; }
    void SetFlushToZero(bool) override {}
    void SetDenormalsAreZero(bool) override {}
    bool PinMemory(const void*, int) override { return true; }
    bool UnpinMemory(const void*, int) override { return true; }
    int Milliseconds() override { return 0; }
};

// A signal handler may portably write this type; volatile makes the test read the count afresh
// after the signal.
volatile sig_atomic_t interrupts = 0;
void CountInterrupt(int) { interrupts = interrupts + 1; }

}  // namespace

TEST(LibTest, AssertionReportPrintsWhenItCanAndAlwaysInterrupts) {
    struct sigaction action = {}, previous = {};
    action.sa_handler = CountInterrupt;
    sigemptyset(&action.sa_mask);
    // The handler must be in place before the first report, because the default action of SIGINT
    // ends the process.
    ASSERT_EQ(sigaction(SIGINT, &action, &previous), 0);
    hxSys* saved = hxLib::systemService;

    RecordingSys sys;
    hxLib::systemService = &sys;
    interrupts = 0;
    ReportAssertion("Dict.cpp", 42, "key != NULL");
    EXPECT_EQ(sys.printed, "\n\nASSERTION FAILED!\nDict.cpp(42): 'key != NULL'\n");
    EXPECT_EQ(interrupts, 1);

    // With no service there is nowhere to print, yet the signal still comes: the count goes from 1
    // to 2 and the recorded text stays as it was.
    hxLib::systemService = nullptr;
    ReportAssertion("Dict.cpp", 43, "never printed");
    EXPECT_EQ(interrupts, 2);
    EXPECT_EQ(sys.printed, "\n\nASSERTION FAILED!\nDict.cpp(42): 'key != NULL'\n");

    hxLib::systemService = saved;
    sigaction(SIGINT, &previous, nullptr);
}

TEST(LibTest, ShutDownEndsAndInitRestartsTheLibrary) {
    // Shutdown empties both pools whoever still holds their strings; start-up sets their case.
    hxDict::keyPool.AddString("left behind");
    hxDict::valuePool.AddString("left behind");
    // Both flags are set opposite to what start-up must leave, so the checks after Init can't pass
    // on old values.
    hxDict::keyPool.SetCaseSensitive(true);
    hxDict::valuePool.SetCaseSensitive(false);
    hxLib::ShutDown();
    EXPECT_EQ(hxDict::keyPool.Num(), 0);
    EXPECT_EQ(hxDict::valuePool.Num(), 0);
    EXPECT_EQ(MemoryHeap(), nullptr);
    EXPECT_EQ(activeSIMD, nullptr);
    // The byte-order table outlives the shutdown.
    EXPECT_EQ(BigEndianLong(0x11223344), 0x44332211);
    hxLib::Init();
    ASSERT_NE(MemoryHeap(), nullptr);
    EXPECT_EQ(MemoryHeap()->livePages, 1);
    ASSERT_NE(activeSIMD, nullptr);
    EXPECT_EQ(activeSIMD, genericSIMD);
    // Swapping the bytes of 0x0080 gives 0x8000, which is -32768 as a signed 16-bit number.
    EXPECT_EQ(BigEndianShort(0x0080), -32768);
    EXPECT_FALSE(hxDict::keyPool.IsCaseSensitive());
    EXPECT_TRUE(hxDict::valuePool.IsCaseSensitive());
}
