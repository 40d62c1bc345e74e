// The stage split of a mover's profiles and the byte record saves keep them in.
#include "matchmod/mover/MoverProfile.h"

#include "matchmod/physics/Physics.h"

#include <bit>
#include <cmath>

namespace {

// Totals stay well inside int so that rounding up to the frame cannot wrap.
constexpr int64_t MAX_PROFILE_MS = int64_t(1) << 30;

int32_t ClampMs(int64_t ms) {
    if (ms < 0) return 0;
    return int32_t(ms > MAX_PROFILE_MS ? MAX_PROFILE_MS : ms);
}

int32_t ClampMs(double ms) {
    if (!(ms > 0.0)) return 0;   // negative and not-a-number alike
    return ms >= double(MAX_PROFILE_MS) ? int32_t(MAX_PROFILE_MS) : int32_t(ms);
}

void PutLE32(uint32_t v, uint8_t* out) {
    for (int i = 0; i < 4; i++) out[i] = uint8_t(v >> (8 * i));
}

uint32_t GetLE32(const uint8_t* in) {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) v |= uint32_t(in[i]) << (8 * i);
    return v;
}

}  // namespace

void WriteMoverProfileBytes(int32_t stage, int32_t accelMs, int32_t linearMs, int32_t decelMs, const float velocity[3],
                            uint8_t out[MOVER_PROFILE_BYTES]) {
    PutLE32(uint32_t(stage), out);
    PutLE32(uint32_t(accelMs), out + 4);
    PutLE32(uint32_t(linearMs), out + 8);
    PutLE32(uint32_t(decelMs), out + 12);
    for (int i = 0; i < 3; i++) PutLE32(std::bit_cast<uint32_t>(velocity[i]), out + 16 + 4 * i);
}

void ReadMoverProfileBytes(const uint8_t in[MOVER_PROFILE_BYTES], int32_t& stage, int32_t& accelMs, int32_t& linearMs,
                           int32_t& decelMs, float velocity[3]) {
    stage = int32_t(GetLE32(in));
    accelMs = int32_t(GetLE32(in + 4));
    linearMs = int32_t(GetLE32(in + 8));
    decelMs = int32_t(GetLE32(in + 12));
    for (int i = 0; i < 3; i++) velocity[i] = std::bit_cast<float>(GetLE32(in + 16 + 4 * i));
}

hxMoverSplit SplitMoverProfile(hxMoverTiming& timing, bool bySpeed, float distance) {
    // A negative time or ramp can only be stored past a refused script event: it counts as none.
    int64_t total = timing.moveTimeMs > 0 ? timing.moveTimeMs : 1;
    const int32_t askedAccel = ClampMs(int64_t(timing.accelTimeMs));
    const int32_t askedDecel = ClampMs(int64_t(timing.decelTimeMs));
    const int32_t accel = hxPhysics::RoundUpToFrameTime(askedAccel);
    const int32_t decel = hxPhysics::RoundUpToFrameTime(askedDecel);
    total += int64_t(accel - askedAccel) + int64_t(decel - askedDecel);
    timing.accelTimeMs = accel;
    timing.decelTimeMs = decel;

    if (bySpeed && timing.moveSpeed > 0.0f) {
        const double speed = timing.moveSpeed;
        const double dist = std::isfinite(distance) ? std::fabs(double(distance)) : double(MAX_PROFILE_MS);
        const int64_t ramps = int64_t(accel) + decel;
        const double rampDist = 0.5 * double(ramps) * 0.001 * speed;
        total = rampDist >= dist ? ramps : ramps + ClampMs(float((dist - rampDist) * 1000.0 / speed));
    }
    // At least one frame: a time that truncated to 0 would give an unbounded speed.
    timing.moveTimeMs = hxPhysics::RoundUpToFrameTime(ClampMs(total < 1 ? int64_t(1) : total));
    if (timing.moveTimeMs <= 0) timing.moveTimeMs = 1;

    hxMoverSplit split;
    int64_t ramps = int64_t(accel) + decel;
    split.accelMs = accel;
    split.decelMs = decel;
    if (timing.moveTimeMs < ramps) {
        split.accelMs = hxPhysics::RoundUpToFrameTime(int32_t(int64_t(timing.moveTimeMs) * accel / ramps));
        if (split.accelMs > timing.moveTimeMs) split.accelMs = timing.moveTimeMs;
        split.decelMs = timing.moveTimeMs - split.accelMs;
        ramps = timing.moveTimeMs;
    }
    split.linearMs = timing.moveTimeMs - split.accelMs - split.decelMs;
    // The first stage skips empty ones like every later stage does: an overlap split can round
    // the accelerating share to 0, and a stage of length 0 would never report its end.
    if (split.accelMs > 0) {
        split.firstStage = ACCELERATION_STAGE;
    } else if (split.linearMs > 0) {
        split.firstStage = LINEAR_STAGE;
    } else {
        split.firstStage = DECELERATION_STAGE;
    }
    split.scale = float(1000.0 / (double(timing.moveTimeMs) - 0.5 * double(ramps)));
    return split;
}

int32_t NextMoverStage(int32_t stage, int32_t linearMs, int32_t decelMs) {
    switch (stage) {
        case ACCELERATION_STAGE:
            if (linearMs > 0) return LINEAR_STAGE;
            return decelMs <= 0 ? FINISHED_STAGE : DECELERATION_STAGE;
        case LINEAR_STAGE:
            return decelMs <= 0 ? FINISHED_STAGE : DECELERATION_STAGE;
        default:
            return FINISHED_STAGE;
    }
}
