// The timer and the timing report over a scripted clock.
#include "baselib/Lib.h"
#include "baselib/Timer.h"
#include "sys/Sys.h"
#include "tests/support/NullSys.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// A clock that moves on by a fixed step at every reading.
class ScriptedSys final : public hxNullSys {
public:
    double now = 1000.0;
    double step = 5.0;
    double speed = 1000.0;   // ticks per second: a millisecond is one tick
    int reads = 0;
    int speedQueries = 0;

    void DebugPrint(const char*, ...) override {}
    void DebugPrintArgs(const char*, va_list) override {}
    // A reading returns the time before the step is added, so two readings in a row lie exactly
    // one step apart, using the step in force at the first of them.
    double ReadClockTicks() override {
        reads++;
        double t = now;
        now += step;
        return t;
    }
    double ProcessorSpeedTicks() override {
        speedQueries++;
        return speed;
    }
    int ProcessorFeatures() override { return 2; }
    void SetFlushToZero(bool) override {}
    void SetDenormalsAreZero(bool) override {}
    bool PinMemory(const void*, int) override { return true; }
    bool UnpinMemory(const void*, int) override { return true; }
    int Milliseconds() override { return 0; }
};

class TimerTest : public testing::Test {
protected:
    ScriptedSys clock;
    hxSys* saved = nullptr;
    double savedBase = 0;

    // The system service and the timer's base are static and outlive a test, so both are saved
    // here and put back in TearDown. Otherwise later tests would run on a clock that no longer
    // exists.
    void SetUp() override {
        saved = hxLib::systemService;
        savedBase = hxTimer::baseTicks;
        hxLib::systemService = &clock;
        TestCommon().Clear();
    }
    void TearDown() override {
        hxLib::systemService = saved;
        hxTimer::baseTicks = savedBase;
    }
};

// Fills the total directly, with no clock reading and no base taken off. At the clock's default
// speed the ticks are milliseconds.
hxTimer TimerOf(double ticks) {
    hxTimer t;
    t.clockTicks = ticks;
    return t;
}

}  // namespace

TEST_F(TimerTest, FirstStopCalibratesOnceAndTakesTheBaseOff) {
    // A negative base counts as not yet measured, which makes the first Stop calibrate.
    hxTimer::baseTicks = -1.0;
    hxTimer timer;
    EXPECT_EQ(timer.state, 1);
    EXPECT_EQ(timer.ClockTicks(), 0.0);
    clock.step = 5.0;
    timer.Start();
    EXPECT_EQ(timer.state, 0);
    clock.now += 100.0;     // the timed work
    // Changing the step before Stop does not alter the timed interval: Start read 1000 and moved
    // the clock to 1005, the work moved it to 1105, and that is what Stop reads.
    clock.step = 2.0;       // back-to-back readings during calibration
    timer.Stop();
    EXPECT_EQ(timer.state, 1);
    // Start and Stop take one reading each and the calibration takes 2000. The second Start and
    // Stop below add just two, because the base is known by then.
    EXPECT_EQ(clock.reads, 2 + 2000);
    EXPECT_EQ(hxTimer::baseTicks, 2.0);
    EXPECT_EQ(timer.ClockTicks(), 105.0 - 2.0);

    timer.Start();
    timer.Stop();   // 2 more ticks, base comes off again
    EXPECT_EQ(clock.reads, 2004);
    EXPECT_EQ(timer.ClockTicks(), 103.0 + 2.0 - 2.0);
}

TEST_F(TimerTest, TotalsAtOrBelowTheBaseStayRaw) {
    hxTimer::baseTicks = 10.0;
    struct Case {
        double step, expected;
    };
    // The base comes off only when the total is strictly above it: 10.5 gives 0.5, while 10 stays
    // 10. This keeps a short interval from turning the total negative.
    const Case cases[] = {{4.0, 4.0}, {10.0, 10.0}, {10.5, 0.5}, {0.0, 0.0}};
    for (const Case& c : cases) {
        hxTimer timer;
        clock.step = c.step;
        timer.Start();
        timer.Stop();
        EXPECT_EQ(timer.ClockTicks(), c.expected) << c.step;
        EXPECT_GE(timer.ClockTicks(), 0.0);
    }
    // Intervals add up until Clear; Clear keeps the state.
    hxTimer timer;
    clock.step = 25.0;
    for (int i = 0; i < 3; i++) {
        timer.Start();
        timer.Stop();
    }
    // The base is taken off at each Stop, not once at the end: 25 - 10 = 15, then 15 + 25 - 10 =
    // 30, then 45.
    EXPECT_EQ(timer.ClockTicks(), 3 * (25.0 - 10.0));
    timer.Start();
    timer.Clear();
    EXPECT_EQ(timer.ClockTicks(), 0.0);
    EXPECT_EQ(timer.state, 0);
}

TEST_F(TimerTest, MillisecondsUseTheReportedSpeed) {
    clock.speed = 2.5e9;
    // 5e6 ticks at 2.5e9 ticks per second are 2 ms.
    hxTimer t = TimerOf(5e6);
    EXPECT_DOUBLE_EQ(t.Milliseconds(), 5e6 / (2.5e9 * 0.001));
    EXPECT_EQ(clock.speedQueries, 1);
}

TEST_F(TimerTest, NewReportPrintsHeaderAndZeroTotal) {
    hxTimerReport report;
    EXPECT_STREQ(report.reportName.Text(), "");
    report.PrintReport();
    EXPECT_EQ(TestCommon().printed,
              "Timing Report for \n-------------------------------\nTotal time for report  was  0.00\n\n");
    // A null name selects the default title, whereas a report that was never named prints an empty
    // one.
    report.SetReportName(nullptr);
    EXPECT_STREQ(report.reportName.Text(), "Timer Report");
    report.SetReportName("load");
    EXPECT_STREQ(report.reportName.Text(), "load");
}

TEST_F(TimerTest, ReportAddsByNameIgnoringCase) {
    hxTimerReport report;
    report.SetReportName("frame");
    EXPECT_EQ(report.AddReport(""), -1);
    EXPECT_EQ(report.AddReport(nullptr), -1);
    EXPECT_EQ(report.names.Num(), 0);
    EXPECT_EQ(report.timers.Num(), 0);

    report.AddTime("Physics", TimerOf(1500));
    report.AddTime("PHYSICS", TimerOf(250));
    report.AddTime("", TimerOf(999));
    report.AddTime(nullptr, TimerOf(999));
    // AddReport appends without looking for the same name and returns the new index. AddTime adds
    // to the first match, so THINK reaches entry 1 and entry 2 stays at zero.
    EXPECT_EQ(report.AddReport("think"), 1);
    EXPECT_EQ(report.AddReport("think"), 2);   // a second entry of the same name
    report.AddTime("THINK", TimerOf(2000));
    ASSERT_EQ(report.names.Num(), 3);
    EXPECT_EQ(report.timers[1]->ClockTicks(), 2000.0);
    EXPECT_EQ(report.timers[2]->ClockTicks(), 0.0);

    TestCommon().Clear();
    clock.speedQueries = 0;
    report.PrintReport();
    // Physics holds 1500 + 250 = 1750 ms under the spelling that was added first. The refused
    // empty and null names add nothing to the total.
    EXPECT_EQ(TestCommon().printed,
              "Timing Report for frame\n"
              "-------------------------------\n"
              "Physics consumed  1.75 seconds\n"
              "think consumed  2.00 seconds\n"
              "think consumed  0.00 seconds\n"
              "Total time for report frame was  3.75\n\n");
    EXPECT_EQ(clock.speedQueries, 6);   // asked for every conversion

    // ResetTimers zeroes the times and keeps the entries. Clear, further down, also drops the
    // entries, their storage and the report's name.
    report.ResetTimers();
    TestCommon().Clear();
    report.PrintReport();
    EXPECT_NE(TestCommon().printed.find("Physics consumed  0.00 seconds\n"), std::string::npos);
    EXPECT_EQ(report.names.Num(), 3);

    report.Clear();
    EXPECT_EQ(report.names.Num(), 0);
    EXPECT_EQ(report.timers.Num(), 0);
    EXPECT_EQ(report.timers.NumAllocated(), 0);
    EXPECT_STREQ(report.reportName.Text(), "");
}

// The seconds go through 0.001 in single precision and the total is a single-precision sum.
TEST_F(TimerTest, ReportRoundsLikeSinglePrecision) {
    hxTimerReport report;
    report.SetReportName("r");
    // 16777216 is 2^24, above which neighbouring floats are 2 apart, so both the 0.1 before it and
    // the 1.0 after it vanish from the sum.
    const double ms[] = {0.1, 16777216.0, 1.0};
    report.AddTime("a", TimerOf(ms[0]));
    report.AddTime("b", TimerOf(ms[1]));
    report.AddTime("c", TimerOf(ms[2]));
    float total = 0.0f;
    // Each addition is done in double and rounded to float at once; rounding only at the end would
    // keep the small terms for longer.
    for (double m : ms) total = static_cast<float>(static_cast<double>(total) + m);
    char line[128];
    std::snprintf(line, sizeof(line), "Total time for report r was %5.2f\n\n",
                  static_cast<double>(total * 0.001f));
    report.PrintReport();
    const std::string& out = TestCommon().printed;
    EXPECT_EQ(out.substr(out.size() - std::string(line).size()), line);
    // An entry's line multiplies in double by the widened 0.001f, while the total above is
    // multiplied in float.
    std::snprintf(line, sizeof(line), "b consumed %5.2f seconds\n",
                  16777216.0 * static_cast<double>(0.001f));
    EXPECT_NE(out.find(line), std::string::npos);
    // Single precision drops the 1 ms added to 2^24 ms.
    EXPECT_EQ(total, 16777216.0f);
}
