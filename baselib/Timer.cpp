// Clock-tick timing through the system object, and the timing report.
#include "baselib/Timer.h"

#include "baselib/Lib.h"
#include "framework/Common.h"
#include "sys/Sys.h"

// Adds up clock ticks between Start and Stop, takes the cost of the measurement off, and gathers
// named totals into a printed report. That cost is shared by all timers and is measured by the
// first Stop that finds it negative. The report keeps names and timers in parallel arrays, so one
// index selects both halves of an entry.
double hxTimer::baseTicks = -1.0;

void hxTimer::Start() {
    state = 0;
    start = hxLib::systemService->ReadClockTicks();
}

void hxTimer::Stop() {
    clockTicks += hxLib::systemService->ReadClockTicks() - start;
    // Runs after the interval has been read, so the calibration's own time is not counted in it.
    if (baseTicks < 0.0) CalibrateBase();
    // A total at or below the base stays as measured, so it never turns negative.
    if (clockTicks > baseTicks) clockTicks -= baseTicks;
    state = 1;
}

double hxTimer::Milliseconds() const {
    // The divisor is ticks per millisecond: at 3,000,000,000 ticks per second, 6,000,000 ticks
    // give 2.
    return clockTicks / (hxLib::systemService->ProcessorSpeedTicks() * 0.001);
}

void hxTimer::CalibrateBase() {
    // 0 while measuring: the stops below take nothing off and do not calibrate again.
    baseTicks = 0.0;
    double smallest = -1.0;
    for (int i = 0; i < 1000; i++) {
        hxTimer timer;
        timer.Clear();
        timer.Start();
        timer.Stop();
        double sample = timer.ClockTicks();
        // The smallest sample is kept because interruptions can only lengthen one.
        if (smallest < 0.0 || sample < smallest) smallest = sample;
    }
    baseTicks = smallest;
}

hxTimerReport::hxTimerReport() {
    timers.SetGranularity(16);
    names.SetGranularity(16);
}

hxTimerReport::~hxTimerReport() { Clear(); }

void hxTimerReport::SetReportName(const char* name) {
    reportName = name != nullptr ? name : "Timer Report";
}

int hxTimerReport::AddReport(const char* name) {
    if (name == nullptr || name[0] == '\0') return -1;
    // Both appends belong together, or the indices of names and timers drift apart.
    names.Append(hxStr(name));
    // The report owns the timer; Clear releases it through DeleteAll.
    return timers.Append(new hxTimer);
}

void hxTimerReport::AddTime(const char* name, const hxTimer& timer) {
    if (name == nullptr || name[0] == '\0') return;   // no entry has such a name
    for (int i = 0; i < names.Num(); i++) {
        if (hxStr::CompareNoCase(names[i].Text(), name) == 0) {
            timers[i]->clockTicks += timer.ClockTicks();
            return;
        }
    }
    int index = AddReport(name);
    // AddReport cannot return -1 here, as the name was checked above.
    timers[index]->Clear();
    timers[index]->clockTicks = timer.ClockTicks();
}

void hxTimerReport::ResetTimers() {
    // Keeps the entries and their names, unlike Clear.
    for (int i = 0; i < timers.Num(); i++) timers[i]->Clear();
}

void hxTimerReport::Clear() {
    timers.DeleteAll();
    names.Clear();
    reportName.SetEmpty();
}

void hxTimerReport::PrintReport() {
    hxCommon* common = hxLib::commonService;
    common->Printf("Timing Report for %s\n", reportName.Text());
    common->Printf("-------------------------------\n");
    // The seconds factor and the running total are single precision.
    const double secondsPerMillisecond = static_cast<double>(0.001f);
    float totalMilliseconds = 0.0f;
    for (int i = 0; i < names.Num(); i++) {
        double milliseconds = timers[i]->Milliseconds();
        common->Printf("%s consumed %5.2f seconds\n", names[i].Text(),
                       milliseconds * secondsPerMillisecond);
        totalMilliseconds =
            static_cast<float>(static_cast<double>(totalMilliseconds) + timers[i]->Milliseconds());
    }
    float totalSeconds = totalMilliseconds * 0.001f;
    common->Printf("Total time for report %s was %5.2f\n\n", reportName.Text(),
                   static_cast<double>(totalSeconds));
}
