// The timed profiles of a mover: how a requested time, speed and ramps become stages of
// accelerating, constant speed and decelerating, and the 28-byte record saves hold them in.
#pragma once

#include "baselib/math/Angles.h"
#include "baselib/math/Vector.h"

#include <cstdint>

enum hxMoverStage : int32_t {
    ACCELERATION_STAGE = 0,
    LINEAR_STAGE = 1,
    DECELERATION_STAGE = 2,
    FINISHED_STAGE = 3,
};

enum hxMoverCommand : int32_t {
    MOVER_NONE = 0,
    MOVER_ROTATING = 1,
    MOVER_MOVING = 2,
    MOVER_SPLINE = 3,
};

struct hxMoverMoveProfile {
    int32_t stage = ACCELERATION_STAGE;
    int32_t accelMs = 0;
    int32_t linearMs = 0;
    int32_t decelMs = 0;
    hxVec3 velocity{0.0f, 0.0f, 0.0f};
};

struct hxMoverRotationProfile {
    int32_t stage = ACCELERATION_STAGE;
    int32_t accelMs = 0;
    int32_t linearMs = 0;
    int32_t decelMs = 0;
    hxAngles velocity{0.0f, 0.0f, 0.0f};
};

// Four int32 then three float32, little-endian: the record's layout in save files, written field
// by field so that neither padding nor the host's byte order enters it.
constexpr int MOVER_PROFILE_BYTES = 28;
void WriteMoverProfileBytes(int32_t stage, int32_t accelMs, int32_t linearMs, int32_t decelMs, const float velocity[3],
                            uint8_t out[MOVER_PROFILE_BYTES]);
void ReadMoverProfileBytes(const uint8_t in[MOVER_PROFILE_BYTES], int32_t& stage, int32_t& accelMs, int32_t& linearMs,
                           int32_t& decelMs, float velocity[3]);

// The times a move or rotation asks for, and what starting it makes of them.
struct hxMoverTiming {
    int32_t moveTimeMs = 0;
    int32_t accelTimeMs = 0;
    int32_t decelTimeMs = 0;
    float moveSpeed = 0.0f;   // translations only; 0 keeps the time
};

struct hxMoverSplit {
    int32_t firstStage = ACCELERATION_STAGE;
    int32_t accelMs = 0;
    int32_t linearMs = 0;
    int32_t decelMs = 0;
    // Multiplies the whole distance into the full speed per second of the trapezoid.
    float scale = 0.0f;
};

// Snaps the ramps to the frame (the total grows by what they gained), lets a positive speed
// decide the time over the distance, and splits the total into stages; timing keeps the ramps as
// snapped and the total actually used. Every profile lasts at least one frame and every stage it
// begins with has a length, so each profile finishes and its speed stays finite, whatever was
// asked (a negative time or ramp, a speed too high for the distance, ramps that overlap).
// A rotation passes bySpeed false: it never looks at the speed.
hxMoverSplit SplitMoverProfile(hxMoverTiming& timing, bool bySpeed, float distance);

// The stage after a finished one, skipping stages of length 0.
int32_t NextMoverStage(int32_t stage, int32_t linearMs, int32_t decelMs);
