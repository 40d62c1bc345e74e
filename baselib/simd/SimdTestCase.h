// What the SIMD check routines share: the clock, timing one operation as the best of its runs,
// the comparison rules, the random input and the two timing lines of a case.
#pragma once

#include "baselib/Lib.h"
#include "baselib/math/Math.h"
#include "baselib/simd/Simd.h"
#include "baselib/simd/SimdTest.h"
#include "baselib/text/Str.h"
#include "framework/Common.h"

#include <cmath>
#include <cstdint>
#include <time.h>

namespace hxSIMDTestDetail {

// Runs per timed case; the library's own tests shorten it.
extern int timingRuns;
constexpr int RUNS = 2048;
constexpr int COUNT = 1024;
constexpr int RANDOM_SEED = 1013904223;
extern const char* const SEPARATOR;

// Nanoseconds of the monotonic clock; the printed "clcks" are these units.
inline uint64_t ReadClock() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

// Best of RUNS runs of call, each after prepare (outside the timed interval); a run that
// measured 0 leaves no best, so the next one replaces it. Low 32 bits of the best.
template <typename Prepare, typename Call>
int TimeRuns(Prepare&& prepare, Call&& call) {
    uint64_t best = 0;
    for (int i = 0; i < timingRuns; i++) {
        prepare();
        uint64_t t0 = ReadClock();
        call();
        uint64_t t1 = ReadClock();
        uint64_t d = t1 - t0;
        if (best == 0 || d < best) {
            best = d;
        }
    }
    return static_cast<int>(static_cast<uint32_t>(best));
}

template <typename Call>
int TimeRuns(Call&& call) {
    return TimeRuns([] {}, call);
}

// Tolerance rule. A processor that produces NaN where the reference has a value must not pass;
// the same result on both sides (equal infinities, NaN from both) does.
inline bool Differs(float a, float b, float tolerance) {
    if (a == b || (std::isnan(a) && std::isnan(b))) return false;
    return !(std::fabs(a - b) <= tolerance);
}
// Strict rule: the difference must stay below the tolerance.
inline bool DiffersStrict(float a, float b, float tolerance) { return !(std::fabs(a - b) < tolerance); }
// Exact rule: equal as floats (0 and -0 alike); NaN fails.
inline bool DiffersExact(float a, float b) { return !(a == b); }

inline bool DiffersAny(const float* a, const float* b, int n, float tolerance) {
    for (int i = 0; i < n; i++) {
        if (Differs(a[i], b[i], tolerance)) {
            return true;
        }
    }
    return false;
}

inline const char* Verdict(bool failed) { return failed ? "^1X" : "ok"; }

// s in [-1, 1) scaled by k.
inline float RandomSigned(hxRandom& random, float k) { return random.RandomFloatSigned() * k; }

inline void Print(const char* text) { hxLib::commonService->Printf("%s", text); }

// The reference line, then the tested line with its verdict and percentage.
inline void PrintReference(const char* word, int count, int referenceClocks) {
    PrintTiming(FormatTemp("generic->%s", word), count, referenceClocks, 0);
}
inline void PrintTested(const char* word, bool failed, int count, int clocks, int referenceClocks) {
    PrintTiming(FormatTemp("   simd->%s %s", word, Verdict(failed)), count, clocks, referenceClocks);
}

// One case in the standard order: time the reference (prepare(0), call(referenceSIMD, 0)), print
// it, let between() save what the tested run will overwrite, time the tested processor, compare.
template <typename Prepare, typename Call, typename Between, typename Compare>
void RunCase(const char* word, int count, Prepare&& prepare, Call&& call, Between&& between,
             Compare&& failed) {
    int ref = TimeRuns([&] { prepare(0); }, [&] { call(referenceSIMD, 0); });
    PrintReference(word, count, ref);
    between();
    int tst = TimeRuns([&] { prepare(1); }, [&] { call(testedSIMD, 1); });
    PrintTested(word, failed(), count, tst, ref);
}

template <typename Call, typename Compare>
void RunCase(const char* word, int count, Call&& call, Compare&& failed) {
    RunCase(word, count, [](int) {}, call, [] {}, failed);
}

}  // namespace hxSIMDTestDetail
