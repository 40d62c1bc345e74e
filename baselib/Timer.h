// hxTimer adds up clock ticks between starts and stops, less the measured cost of one
// start-and-stop; hxTimerReport keeps named totals and prints them.
#pragma once

#include "baselib/containers/List.h"
#include "baselib/text/Str.h"

#include <cstdint>

class hxTimer {
public:
    hxTimer() = default;

    void Start();
    void Stop();
    void Clear() { clockTicks = 0.0; }
    double ClockTicks() const { return clockTicks; }
    double Milliseconds() const;

    // Measures baseTicks: the smallest of 1000 back-to-back start-and-stops.
    static void CalibrateBase();

    int32_t state = 1;       // 0 running, 1 stopped
    double start = 0.0;      // clock reading of the last Start
    double clockTicks = 0.0;

    // Below 0 until measured; the first Stop of the process measures it.
    static double baseTicks;
};

class hxTimerReport {
public:
    hxTimerReport();
    ~hxTimerReport();
    hxTimerReport(const hxTimerReport&) = delete;
    hxTimerReport& operator=(const hxTimerReport&) = delete;

    void SetReportName(const char* name);
    // Appends an entry even when one of that name exists; -1 for a null or empty name.
    int AddReport(const char* name);
    // Adds the timer's ticks into the first entry of that name, ignoring case, or a new one.
    void AddTime(const char* name, const hxTimer& timer);
    void ResetTimers();
    void Clear();
    void PrintReport();

    hxList<hxTimer*> timers;
    hxList<hxStr> names;   // names[i] names timers[i]
    hxStr reportName;
};
