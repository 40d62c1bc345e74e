// A platform service whose clock the test moves, at the real machine's tick rate (so that rates
// read and kept by the code under test stay right).
#pragma once

#include "tests/support/NullSys.h"

class hxFakeClockSys final : public hxNullSys {
public:
    explicit hxFakeClockSys(double ticksPerSecond) : rate(ticksPerSecond) {}
    double ReadClockTicks() override { return ticks; }
    double ProcessorSpeedTicks() override { return rate; }
    void AdvanceMs(double ms) { ticks += ms * rate * 0.001; }

    double rate;
    double ticks = 1.0e6;
};
