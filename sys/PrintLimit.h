// A rate limit for diagnostics that outside traffic can set off (an oversized datagram from
// anyone): a few lines per window, the rest counted and named before the next line let through.
#pragma once

#include <cstdint>
#include <mutex>

class hxPrintLimit {
public:
    hxPrintLimit(int burst, int32_t windowMs) : burst(burst), windowMs(windowMs) {}

    // True when the line may print; then `suppressed` is how many were held back since the last
    // printed one (0 otherwise). The first call opens the first window.
    bool Allow(int32_t nowMs, int& suppressed) {
        std::lock_guard<std::mutex> hold(lock);
        suppressed = 0;
        // The process clock wraps after 24.8 days: the time since the window opened is a wrapping
        // difference, and a negative one is a clock that went back.
        const int32_t gone = int32_t(uint32_t(nowMs) - uint32_t(windowStart));
        if (printedInWindow == 0 || gone >= windowMs || gone < 0) {
            windowStart = nowMs;
            printedInWindow = 0;
        }
        if (printedInWindow >= burst) {
            heldBack++;
            return false;
        }
        printedInWindow++;
        suppressed = heldBack;
        heldBack = 0;
        return true;
    }

    // Back to no window and nothing held back.
    void Reset() {
        std::lock_guard<std::mutex> hold(lock);
        windowStart = 0;
        printedInWindow = 0;
        heldBack = 0;
    }

private:
    std::mutex lock;
    int burst;
    int32_t windowMs;
    int32_t windowStart = 0;
    int printedInWindow = 0;
    int heldBack = 0;
};
