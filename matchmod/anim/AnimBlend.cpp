// One playing anim of an animator slot: its clock, weight ramp, pose mixing, root movement and
// bounds; and the reused aligned joint scratch of the animation code.
#include "matchmod/anim/AnimBlend.h"

#include "baselib/geometry/Bounds.h"
#include "baselib/heap/Heap.h"
#include "baselib/math/Quat.h"
#include "baselib/simd/Simd.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/Anim.h"
#include "matchmod/anim/DeclModelDef.h"
#include "matchmod/anim/MD5Anim.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

// ---- Joint scratch -----------------------------------------------------------------------------

namespace {

// One growing aligned block; freed at exit by its destructor.
class ScratchBlock {
public:
    ~ScratchBlock() { MemoryFreeAligned(block); }
    // Growing frees the old block before allocating, so joints already in it are lost and earlier
    // pointers into it go stale. Callers fetch the pointer and then fill it; a request that fits
    // returns the same block with whatever the last user left there.
    void* Room(size_t bytes) {
        if (bytes > size) {
            MemoryFreeAligned(block);
            // Room for a few joints more, so a model one joint larger does not reallocate.
            size = bytes + 8 * sizeof(hxJointQuat);
            block = MemoryAllocAligned(size, 0);
        }
        return block;
    }

private:
    void* block = nullptr;
    size_t size = 0;
};

// One block per slot, so growing or overwriting one slot never touches a pose that an outer caller
// still holds in another.
ScratchBlock quatScratch[JOINTSCRATCH_NUM_SLOTS];
ScratchBlock matScratch;

// Float to int toward zero, held inside the int range (out-of-range conversions are undefined).
int TruncToInt(float value) {
    // NaN is the one value unequal to itself; it becomes 0.
    if (!(value == value)) return 0;
    // 2147483520 is the largest float below 2^31, so from there up the answer saturates at INT_MAX
    // instead of reaching an undefined conversion.
    if (value >= 2147483520.0f) return INT_MAX;
    if (value <= -2147483648.0f) return INT_MIN;
    return static_cast<int>(value);
}

int ClampToInt(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX)); }

const hxQuat IDENTITY_QUAT(0.0f, 0.0f, 0.0f, 1.0f);
// The root turned to face the model's forward axis while an anim_turn anim's turn is removed.
const hxQuat TURN_REMOVED_ROOT(-0.70710677f, 0.0f, 0.0f, 0.70710677f);

// For a unit quaternion the conjugate is the inverse rotation, which TurnBetween relies on.
hxQuat Conjugate(const hxQuat& q) { return hxQuat(-q.x, -q.y, -q.z, q.w); }

hxQuat Product(const hxQuat& a, const hxQuat& b) {
    return hxQuat(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                  a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

// Subtracts in 64 bits because two far apart 32-bit times could overflow an int; the result is
// then held to the int range.
int ElapsedSince(int time, int start) { return ClampToInt(int64_t(time) - start); }

// An endless blend's unwrapped local time folded into one cycle of its anim; any other as it is.
int WrapLocalTime(int64_t local, const hxAnim* anim, int cycles) {
    // Without an anim, or with one of zero length, the time passes through unfolded, which also
    // keeps the divisions below from dividing by zero.
    const int length = anim != nullptr ? anim->Duration() : 0;
    if (cycles < 0 && length > 0) {
        // A local time not below 0 that fits 32 bits takes the cheaper division, same remainder.
        if (local >= 0 && local <= INT32_MAX) {
            local = uint32_t(local) % uint32_t(length);
        } else {
            // The C++ remainder keeps the sign of the dividend: -250 in a 1000 ms anim gives -250,
            // and adding the length makes it 750.
            local %= length;
            if (local < 0) local += length;
        }
    }
    // A blend with a finite cycle count arrives here unfolded and may lie beyond one duration; the
    // clip calls receive the cycle count along with it.
    return ClampToInt(local);
}

}  // namespace

hxJointQuat* JointQuatScratch(hxJointScratchSlot slot, int count) {
    // A count of zero or less still gets room for one joint.
    return static_cast<hxJointQuat*>(quatScratch[slot].Room(size_t(std::max(count, 1)) * sizeof(hxJointQuat)));
}

// All callers share this single block, so a later call may overwrite or move the matrices an
// earlier one returned.
hxJointMat* JointMatScratch(int count) {
    return static_cast<hxJointMat*>(matScratch.Room(size_t(std::max(count, 1)) * sizeof(hxJointMat)));
}

// ---- Queries -----------------------------------------------------------------------------------

hxAnimBlend::hxAnimBlend() { MakeIdle(nullptr); }

const hxAnim* hxAnimBlend::Anim() const {
    // Number 0 stands for no anim, so valid numbers run from 1 to AnimCount() - 1.
    if (modelDef == nullptr || animNum < 1 || animNum >= modelDef->AnimCount()) return nullptr;
    return modelDef->AnimAt(animNum);
}

int hxAnimBlend::ClipCount() const {
    const hxAnim* anim = Anim();
    return anim != nullptr ? anim->ClipCount() : 0;
}

int hxAnimBlend::PlayedDuration() const {
    if (animNum == 0) return 0;
    if (endTime < 0) return -1;
    // Cancels the offset that SetCycleCount took out of the end time. With start 1000, offset 200
    // and two cycles of 500 ms the end is 1800, and 1800 - 1000 + 200 gives back 1000.
    return ClampToInt(int64_t(endTime) - startTime + timeOffset);
}

int64_t hxAnimBlend::UnwrappedLocalTime(int elapsed) const {
    // Normal speed stays in integers: a float holds whole milliseconds exactly only up to
    // 16777216, so a long running loop would lose precision.
    if (rate == 1.0f) return int64_t(elapsed) + timeOffset;
    return int64_t(TruncToInt(rate * float(elapsed))) + timeOffset;
}

int hxAnimBlend::LocalTimeFromElapsed(int elapsed) const {
    return WrapLocalTime(UnwrappedLocalTime(elapsed), Anim(), cycles);
}

int hxAnimBlend::LocalTimeAt(int time) const {
    const hxAnim* anim = Anim();
    if (anim == nullptr) return 0;
    // A held blend ignores the clock; its frame is turned into milliseconds at 24 frames a second,
    // so frame 12 gives 500.
    if (frameHeld) return heldFrame.frame * 1000 / 24;
    return WrapLocalTime(UnwrappedLocalTime(ElapsedSince(time, startTime)), anim, cycles);
}

int hxAnimBlend::FrameNumberAt(int time) const {
    const hxAnim* anim = Anim();
    if (anim == nullptr || anim->MD5AnimAt(0) == nullptr) return 1;
    if (frameHeld) return heldFrame.frame;
    hxFrameBlend fb;
    anim->MD5AnimAt(0)->TimeToFrameBlend(WrapLocalTime(UnwrappedLocalTime(ElapsedSince(time, startTime)), anim, cycles),
                                         cycles, fb);
    // Clip frames count from 0 and frame numbers from 1.
    return fb.frame + 1;
}

bool hxAnimBlend::PoseChangedAt(int time) const {
    if (animNum == 0) return false;
    if (endTime > 0 && endTime < time) return false;
    // While the weight is still ramping, even a still pose changes the mix; a ramp with equal ends
    // does not count.
    if (int64_t(time) < int64_t(blendStartTime) + blendDuration && blendStartValue != blendEndValue) return true;
    const hxAnim* anim = Anim();
    const bool oneFrame = anim != nullptr && anim->FrameCount() == 1;
    if (!frameHeld && !oneFrame) return true;
    // What remains is a single still pose, which counts as new just at its start time.
    return time == startTime;
}

int hxAnimBlend::AnimDuration() const {
    const hxAnim* anim = Anim();
    return anim != nullptr ? anim->Duration() : 0;
}

int hxAnimBlend::FrameCount() const {
    const hxAnim* anim = Anim();
    return anim != nullptr ? anim->FrameCount() : 0;
}

const char* hxAnimBlend::AnimBaseName() const {
    const hxAnim* anim = Anim();
    return anim != nullptr ? anim->BaseName() : "";
}

const char* hxAnimBlend::AnimFullName() const {
    const hxAnim* anim = Anim();
    return anim != nullptr ? anim->FullName() : "";
}

// ---- Starting, ramps and clocks ----------------------------------------------------------------

void hxAnimBlend::MakeIdle(const hxDeclModelDef* def) {
    modelDef = def;
    startTime = 0;
    endTime = 0;
    timeOffset = 0;
    rate = 1.0f;
    blendStartTime = 0;
    blendDuration = 0;
    blendStartValue = 0.0f;
    blendEndValue = 0.0f;
    animWeights[0] = animWeights[1] = animWeights[2] = 0.0f;
    cycles = 1;
    animNum = 0;
    allowMove = true;
    allowFrameCommands = true;
    frameHeld = false;
    heldFrame = hxFrameBlend{0, 0, 0, 0.0f, 0.0f};
}

// The anim must have been found through modelDef, which is used here unchecked. An anim without a
// first clip is refused without a warning.
bool hxAnimBlend::JointCountsMatch(const hxAnim* anim) const {
    const hxMD5Anim* clip = anim->MD5AnimAt(0);
    if (clip == nullptr) return false;
    if (modelDef->JointCount() != clip->JointCount()) {
        gameLocal.Warning("Model '%s' has different # of joints (%d) than anim '%s' (%d)", modelDef->ModelName(),
                          modelDef->JointCount(), clip->FileName(), clip->JointCount());
        return false;
    }
    return true;
}

void hxAnimBlend::StartOnce(const hxDeclModelDef* def, int anim, int time, int blendIn, float playRate) {
    MakeIdle(def);
    // Anim() looks up the member, so the number is stored for the lookup. Clamping before
    // narrowing and comparing afterwards rejects a number that does not fit: 70000 becomes 32767
    // and fails the comparison, where a plain cast would have picked anim 4464.
    animNum = int16_t(std::clamp(anim, 0, int(INT16_MAX)));
    const hxAnim* a = anim == animNum ? Anim() : nullptr;
    // Back to 0 until the checks pass, so an early return leaves the blend idle.
    animNum = 0;
    if (a == nullptr || !JointCountsMatch(a)) return;
    animNum = int16_t(anim);
    startTime = time;
    endTime = ClampToInt(int64_t(time) + a->Duration());
    cycles = 1;
    animWeights[0] = 1.0f;
    blendStartValue = 0.0f;
    blendEndValue = 1.0f;
    // Starting the ramp one millisecond early gives the blend some weight at its very first time:
    // with a blendIn of 200 it is 1/200 there, and with 0 it is 1 at once. Starting at time itself
    // would make WeightAt return 0.
    blendStartTime = time - 1;
    blendDuration = blendIn;
    const float r = playRate * a->Rate();
    // Must come after the clock is set, because ChangeRate reads the local time from it and
    // recomputes the end: a 1000 ms anim started at 5000 ends at 6000, or at 5500 with rate 2.
    if (r != 1.0f) ChangeRate(time, r);
}

void hxAnimBlend::StartLooping(const hxDeclModelDef* def, int anim, int time, int blendIn, float playRate) {
    MakeIdle(def);
    animNum = int16_t(std::clamp(anim, 0, int(INT16_MAX)));
    const hxAnim* a = anim == animNum ? Anim() : nullptr;
    animNum = 0;
    if (a == nullptr || !JointCountsMatch(a)) return;
    animNum = int16_t(anim);
    animWeights[0] = 1.0f;
    endTime = -1;
    cycles = -1;
    if (a->OptionFlags().bits & ANIMFLAG_RANDOM_CYCLE_START) {
        // The factor is 1/32768, so a draw of 16384 gives 0.5 and puts the start of a 1000 ms anim
        // 500 ms into the past, beginning the loop halfway through.
        const float f = float(gameLocal.random.RandomInt()) * 0.000030517578f;
        startTime = TruncToInt(float(time) - f * float(a->Duration()));
    } else {
        startTime = time;
    }
    blendStartValue = 0.0f;
    blendEndValue = 1.0f;
    blendStartTime = time - 1;
    blendDuration = blendIn;
    const float r = playRate * a->Rate();
    // ChangeRate keeps the current local time, so a random starting point survives the change of
    // speed.
    if (r != 1.0f) ChangeRate(time, r);
}

// The weight ramp stays flat at 0 as MakeIdle left it, so WeightAt gives 0 until a later call such
// as FadeTo raises it.
void hxAnimBlend::HoldFrame(const hxDeclModelDef* def, int anim, const hxFrameBlend& frame) {
    MakeIdle(def);
    animNum = int16_t(std::clamp(anim, 0, int(INT16_MAX)));
    const hxAnim* a = anim == animNum ? Anim() : nullptr;
    animNum = 0;
    if (a == nullptr || !JointCountsMatch(a)) return;
    heldFrame = frame;
    animNum = int16_t(anim);
    frameHeld = true;
    // Both frame indexes are held inside the anim; one with a single frame or none gives 0 for
    // both.
    const int last = std::max(a->FrameCount() - 1, 0);
    heldFrame.frame = std::clamp(heldFrame.frame, 0, last);
    heldFrame.nextFrame = std::clamp(heldFrame.nextFrame, 0, last);
}

void hxAnimBlend::FadeTo(int time, float weight, int rampTime) {
    // Read before the ramp fields below are overwritten, so a fade begun in the middle of another
    // continues from the weight reached instead of jumping.
    blendStartValue = WeightAt(time);
    blendEndValue = weight;
    blendStartTime = time - 1;
    blendDuration = rampTime;
    // Fading to zero also ends the blend when the ramp is done; any other target leaves the end
    // time alone.
    if (weight == 0.0f) endTime = ClampToInt(int64_t(time) + rampTime);
}

void hxAnimBlend::FadeOut(int time, int fadeTime) {
    // No fade time drops the anim at once but keeps the model definition.
    if (fadeTime == 0) {
        MakeIdle(modelDef);
        return;
    }
    blendStartValue = WeightAt(time);
    blendEndValue = 0.0f;
    blendStartTime = time - 1;
    blendDuration = fadeTime;
    endTime = ClampToInt(int64_t(time) + fadeTime);
}

void hxAnimBlend::SetCycleCount(int count) {
    const hxAnim* anim = Anim();
    if (anim == nullptr) {
        cycles = -1;
        endTime = 0;
        return;
    }
    if (count < 0) {
        cycles = -1;
        endTime = -1;
        return;
    }
    // A count of 0 plays once, and the upper limit keeps the value inside the 16-bit field.
    cycles = int16_t(std::clamp(count == 0 ? 1 : count, 1, int(INT16_MAX)));
    const int64_t length = anim->Duration();
    if (rate == 1.0f) {
        // The local time is time - startTime + timeOffset; this is the time at which it reaches
        // length * cycles.
        endTime = ClampToInt(int64_t(startTime) - timeOffset + length * cycles);
    } else if (rate == 0.0f) {
        // A stopped clock never reaches an end, and the division below would be by zero.
        endTime = -1;
    } else {
        // At another rate the played length shrinks or stretches: start 1000, offset 0, two cycles
        // of 500 ms at rate 2 end at 1500.
        endTime = TruncToInt(float(int64_t(startTime) - timeOffset) + float(length * cycles) / rate);
    }
}

void hxAnimBlend::SetBeginTime(int time) {
    startTime = time;
    // The end follows the new start. This also replaces an end time that a fade had set, so a fade
    // belongs after this call.
    SetCycleCount(cycles);
}

void hxAnimBlend::ChangeRate(int time, float newRate) {
    if (newRate == rate) return;
    // The local time is taken under the old rate, and the offset is then solved so that the new
    // rate gives the same value at this moment, which keeps the pose from jumping. Start 0,
    // changed from rate 1 to 2 at 1000: local 1000, offset 1000 - 2000 = -1000. At 1500 the local
    // time is 3000 - 1000 = 2000.
    const int local = LocalTimeAt(time);
    const int64_t elapsed = int64_t(time) - startTime;
    if (newRate == 1.0f) {
        timeOffset = ClampToInt(local - elapsed);
    } else {
        timeOffset = TruncToInt(float(local) - float(elapsed) * newRate);
    }
    rate = newRate;
    // Recomputes the end from the new rate and offset, replacing one set by a fade.
    SetCycleCount(cycles);
}

bool hxAnimBlend::SetAnimWeight(int clip, float weight) {
    const hxAnim* anim = Anim();
    if (anim == nullptr || clip < 0 || clip >= anim->ClipCount()) return false;
    animWeights[clip] = weight;
    return true;
}

void hxAnimBlend::SetAnimWeights(const float* weights, int count) {
    const hxAnim* anim = Anim();
    if (anim == nullptr) return;
    // Weights beyond the anim's clips are ignored, and clips beyond count keep the weight they
    // had.
    const int clips = std::min(count, anim->ClipCount());
    for (int clip = 0; clip < clips; clip++) animWeights[clip] = weights[clip];
}

// ---- Mixing ------------------------------------------------------------------------------------

bool hxAnimBlend::MixPose(int time, int channel, int numJoints, hxJointQuat* frame, float& weight, bool removeOrigin,
                          bool overrideWeight, bool debug) const {
    const hxAnim* anim = Anim();
    if (anim == nullptr) return false;
    const float w = WeightAt(time);
    if (weight > 0.0f) {
        // Once the frame holds something, an ended or weightless blend is skipped. As the first
        // contributor it is still written, so the frame gets a pose.
        if ((endTime >= 0 && time >= endTime) || w == 0.0f) return false;
        // Setting the earlier share to 1 - w makes the final fraction exactly w, whatever had
        // gathered before. A w of 1 leaves 0 here, so this pose then replaces the earlier one.
        if (overrideWeight) weight = 1.0f - w;
    }
    // Every clip writes its whole skeleton: one of another size would not fit the frame.
    for (int i = 0; i < anim->ClipCount(); i++) {
        const hxMD5Anim* clip = anim->MD5AnimAt(i);
        if (clip != nullptr && clip->JointCount() != numJoints) return false;
    }
    // Only the first contribution to channel 0 may go straight into the frame. Otherwise the
    // clip's whole-skeleton write would destroy joints already mixed or belonging to another
    // channel.
    hxJointQuat* working = (channel != 0 || weight != 0.0f) ? JointQuatScratch(JOINTSCRATCH_MIX, numJoints) : frame;
    const int count = modelDef->NumJointsOnChannel(channel);
    const int* joints = modelDef->GetChannelJoints(channel);

    hxFrameBlend fb = heldFrame;
    const hxMD5Anim* first = anim->MD5AnimAt(0);
    if (!frameHeld) {
        // The frame position comes from the first clip and is used for all of them, which keeps
        // synced clips in step.
        first->TimeToFrameBlend(WrapLocalTime(UnwrappedLocalTime(ElapsedSince(time, startTime)), anim, cycles), cycles,
                                fb);
    }
    if (anim->ClipCount() <= 1) {
        first->BlendedPose(fb, working, joints, count);
    } else {
        hxJointQuat* second = JointQuatScratch(JOINTSCRATCH_MIX_SECOND, numJoints);
        float m = 0.0f;
        hxJointQuat* target = working;
        for (int i = 0; i < anim->ClipCount(); i++) {
            const float wi = animWeights[i];
            const hxMD5Anim* clip = anim->MD5AnimAt(i);
            if (wi <= 0.0f || clip == nullptr) continue;
            m += wi;
            clip->BlendedPose(fb, target, joints, count);
            // A running mean: each further clip is mixed in by its share of the weight so far.
            // Weights 0.5, 0.25 and 0.25 give steps of 1/3 and then 1/4, which ends at the
            // original proportions without needing them to sum to 1.
            if (target != working) activeSIMD->BlendJoints(working, second, wi / m, joints, count);
            target = second;
        }
        // No clip had a weight, so no pose was built and the frame must not be mixed with leftover
        // scratch.
        if (m == 0.0f) return false;
    }

    if (removeOrigin) {
        // The root's movement is reported by MixMoveDelta under the same allowMove flag; left in
        // the pose it would be counted in both.
        if (allowMove) working[0].translation.Zero();
        if (anim->OptionFlags().bits & ANIMFLAG_ANIM_TURN) working[0].rotation = TURN_REMOVED_ROOT;
    }

    if (weight != 0.0f) {
        weight += w;
        // The new pose enters by its share of the total: a frame at weight 1 joined by w 0.5 moves
        // one third of the way.
        activeSIMD->BlendJoints(frame, working, w / weight, joints, count);
    } else {
        weight = w;
        // On channel 0 the pose was built in the frame itself. For other channels just the listed
        // joints are copied, leaving the rest of the skeleton as it was.
        if (channel != 0) {
            for (int i = 0; i < count; i++) {
                const int j = joints[i];
                frame[j].rotation = working[j].rotation;
                frame[j].translation = working[j].translation;
            }
        }
    }

    if (debug) {
        if (frameHeld) {
            gameLocal.Printf("  %s: '%s', %d, %.2f%%\n", channelNames[channel], anim->FullName(), heldFrame.frame,
                             double(w * 100.0f));
        } else {
            gameLocal.Printf("  %s: '%s', %.3f, %.2f%%\n", channelNames[channel], anim->FullName(),
                             double(float(fb.frame) + fb.nextWeight), double(w * 100.0f));
        }
    }
    return true;
}

hxVec3 hxAnimBlend::WeightedRootOffset(const hxAnim* anim, int localTime) const {
    hxVec3 sum(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < anim->ClipCount(); i++) {
        hxVec3 offset;
        // The clip weights are used as they are, not divided by their sum as in MixPose, so
        // weights adding up to 2 would double the offset.
        if (anim->RootOffset(offset, i, localTime, cycles)) sum += offset * animWeights[i];
    }
    return sum;
}

namespace {

// The running weighted mean of the blends' values: each moves it by its share of the weight.
void Accumulate(hxVec3& mean, float& weight, const hxVec3& value, float w) {
    if (weight != 0.0f) {
        // For example, a mean of 10 at weight 1 joined by 20 at weight 3 moves by 3/4 of the
        // difference, to 17.5.
        mean += (value - mean) * (w / (weight + w));
        weight += w;
    } else {
        // The first value replaces whatever the caller's variable held.
        mean = value;
        weight = w;
    }
}

}  // namespace

void hxAnimBlend::MixOrigin(int time, hxVec3& position, float& weight, bool removeOrigin) const {
    if (frameHeld || (endTime > 0 && endTime < time)) return;
    const hxAnim* anim = Anim();
    // With the origin removed, a moving blend gives its movement through MixMoveDelta and adds
    // nothing here.
    if (anim == nullptr || (allowMove && removeOrigin)) return;
    const float w = WeightAt(time);
    if (w == 0.0f) return;
    const int local = WrapLocalTime(UnwrappedLocalTime(ElapsedSince(time, startTime)), anim, cycles);
    Accumulate(position, weight, WeightedRootOffset(anim, local), w);
}

void hxAnimBlend::MixMoveDelta(int fromTime, int toTime, hxVec3& delta, float& weight) const {
    // The end is compared with the start of the step, so a blend that ends within it still adds
    // its last stretch.
    if (frameHeld || !allowMove || (endTime > 0 && endTime < fromTime)) return;
    const hxAnim* anim = Anim();
    if (anim == nullptr) return;
    const float w = WeightAt(toTime);
    if (w == 0.0f) return;
    const int t1 = WrapLocalTime(UnwrappedLocalTime(ElapsedSince(fromTime, startTime)), anim, cycles);
    int t2 = WrapLocalTime(UnwrappedLocalTime(ElapsedSince(toTime, startTime)), anim, cycles);
    // The loop restarted within the step. In a 1000 ms anim a step from 900 to 1100 wraps to 900
    // and 100; adding the duration gives 1100, so the difference runs forward over the seam. One
    // seam is covered, so the step is taken to be shorter than a cycle.
    if (t2 < t1) t2 = ClampToInt(int64_t(t2) + anim->Duration());
    Accumulate(delta, weight, WeightedRootOffset(anim, t2) - WeightedRootOffset(anim, t1), w);
}

void hxAnimBlend::TurnBetween(const hxAnim* anim, int t1, int t2, hxQuat& turn) const {
    hxQuat q1 = IDENTITY_QUAT;
    hxQuat q2 = IDENTITY_QUAT;
    float m = 0.0f;
    for (int i = 0; i < anim->ClipCount(); i++) {
        const float wi = animWeights[i];
        if (wi <= 0.0f) continue;
        hxQuat r1;
        hxQuat r2;
        anim->RootRotation(r1, i, t1, cycles);
        anim->RootRotation(r2, i, t2, cycles);
        // Tested before the weight is added: the first weighted clip sets both rotations, and
        // later ones are slerped in by their share, as MixPose does with poses.
        const bool firstClip = m == 0.0f;
        m += wi;
        if (firstClip) {
            q1 = r1;
            q2 = r2;
        } else {
            q1.Slerp(q1, r1, wi / m);
            q2.Slerp(q2, r2, wi / m);
        }
    }
    // The rotation that leads from the first orientation to the second. If no clip has a weight
    // both are still the identity, and so is the turn.
    turn = Product(Conjugate(q1), q2);
}

void hxAnimBlend::MixTurnDelta(int fromTime, int toTime, hxQuat& delta, float& weight) const {
    if (frameHeld || !allowMove || (endTime > 0 && endTime < fromTime)) return;
    const hxAnim* anim = Anim();
    if (anim == nullptr || !(anim->OptionFlags().bits & ANIMFLAG_ANIM_TURN)) return;
    const float w = WeightAt(toTime);
    if (w == 0.0f) return;
    const int t1 = WrapLocalTime(UnwrappedLocalTime(ElapsedSince(fromTime, startTime)), anim, cycles);
    int t2 = WrapLocalTime(UnwrappedLocalTime(ElapsedSince(toTime, startTime)), anim, cycles);
    if (t2 < t1) t2 = ClampToInt(int64_t(t2) + anim->Duration());
    hxQuat d;
    TurnBetween(anim, t1, t2, d);
    if (weight != 0.0f) {
        // The same running mean as Accumulate, with a slerp since rotations cannot be averaged by
        // components.
        delta.Slerp(delta, d, w / (weight + w));
        weight += w;
    } else {
        delta = d;
        weight = w;
    }
}

bool hxAnimBlend::ExtendBounds(int time, hxBounds& bounds, bool removeOrigin) const {
    if (endTime > 0 && endTime < time) return false;
    const hxAnim* anim = Anim();
    if (anim == nullptr || WeightAt(time) == 0.0f) return false;
    const int local = frameHeld ? heldFrame.frame * 1000 / 24
                                : WrapLocalTime(UnwrappedLocalTime(ElapsedSince(time, startTime)), anim, cycles);
    // The box follows the root's travel unless the caller removes the origin of a blend that is
    // allowed to move, matching how MixPose strips the root translation.
    const bool moveWithRoot = !(allowMove && removeOrigin);
    for (int i = 0; i < anim->ClipCount(); i++) {
        const hxMD5Anim* clip = anim->MD5AnimAt(i);
        if (clip == nullptr) continue;
        hxBounds b;
        if (moveWithRoot) {
            clip->BoundsMovedWithRootAt(b, local, cycles);
        } else {
            clip->BoundsAt(b, local, cycles);
        }
        // The boxes are joined without regard to clip weights, so a synced clip at weight 0 widens
        // the result too.
        bounds.AddBounds(b);
    }
    return true;
}

void hxAnimBlend::RunFrameCommands(hxEntity* entity, int fromTime, int toTime) const {
    if (!allowFrameCommands || entity == nullptr || frameHeld || (endTime > 0 && endTime < fromTime)) return;
    const hxAnim* anim = Anim();
    // A step that ends at or before the start has played nothing yet.
    if (anim == nullptr || !anim->HasCommands() || toTime <= startTime) return;
    const hxMD5Anim* first = anim->MD5AnimAt(0);
    if (first == nullptr) return;
    const int elapsed = ElapsedSince(fromTime, startTime);
    const int64_t unwrapped = UnwrappedLocalTime(elapsed);
    const int t1 = WrapLocalTime(unwrapped, anim, cycles);
    int t2 = WrapLocalTime(UnwrappedLocalTime(ElapsedSince(toTime, startTime)), anim, cycles);
    // After a loop restart the later time is moved past the earlier one, as in MixMoveDelta.
    if (t2 < t1) t2 = ClampToInt(int64_t(t2) + anim->Duration());
    hxFrameBlend f1;
    hxFrameBlend f2;
    first->TimeToFrameBlend(t1, cycles, f1);
    first->TimeToFrameBlend(t2, cycles, f2);
    // Frame 0's commands run too when the blend had not begun at the from time. A from time on a
    // later cycle's start wraps to 0 as well, but the step that ended there ran them already.
    const bool fromStart = unwrapped <= 0;
    // The first frame is excluded and the last included, so adjoining steps do not repeat a
    // command: a step from frame 3 to 5 runs 4 and 5, and the next begins after 5. Passing -1 lets
    // frame 0 in.
    anim->ExecuteFrameCommands(entity, fromStart ? -1 : f1.frame, f2.frame);
}

// ---- Save and restore --------------------------------------------------------------------------

void hxAnimBlend::WriteToSave(hxSaveGame* savefile) const {
    // The values are stored without names, so their order and widths here must match ReadFromSave
    // exactly.
    savefile->WriteInt(startTime);
    savefile->WriteInt(endTime);
    savefile->WriteInt(timeOffset);
    savefile->WriteFloat(rate);
    savefile->WriteInt(blendStartTime);
    savefile->WriteInt(blendDuration);
    savefile->WriteFloat(blendStartValue);
    savefile->WriteFloat(blendEndValue);
    for (float w : animWeights) savefile->WriteFloat(w);
    savefile->WriteShort(cycles);
    savefile->WriteShort(animNum);
    savefile->WriteBool(allowMove);
    savefile->WriteBool(allowFrameCommands);
    savefile->WriteBool(frameHeld);
}

void hxAnimBlend::ReadFromSave(hxRestoreGame* savefile, const hxDeclModelDef* def) {
    // Sets the definition, which is not in the save, and gives idle values to whatever the reads
    // below do not fill.
    MakeIdle(def);
    savefile->ReadInt(startTime);
    savefile->ReadInt(endTime);
    savefile->ReadInt(timeOffset);
    savefile->ReadFloat(rate);
    savefile->ReadInt(blendStartTime);
    savefile->ReadInt(blendDuration);
    savefile->ReadFloat(blendStartValue);
    savefile->ReadFloat(blendEndValue);
    for (float& w : animWeights) savefile->ReadFloat(w);
    savefile->ReadShort(cycles);
    savefile->ReadShort(animNum);
    // A number that cannot belong to this definition turns the blend into one without an anim.
    if (def == nullptr) {
        animNum = 0;
    } else if (animNum < 0 || animNum > def->AnimCount()) {
        const hxRenderModel* model = def->RenderModel();
        gameLocal.Warning("Anim number %d out of range for model '%s' during save game", animNum,
                          model != nullptr ? def->ModelName() : "");
        animNum = 0;
    }
    // Still read after the number was reset, so the save position stays right for whatever
    // follows.
    savefile->ReadBool(allowMove);
    savefile->ReadBool(allowFrameCommands);
    savefile->ReadBool(frameHeld);
}
