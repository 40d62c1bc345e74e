// hxAnimBlend: one playing anim in one slot of an animator channel (its times, rate, cycles and
// weight ramp), the pose, movement and bounds it mixes in; and the aligned joint scratch the
// animation code reuses instead of stack arrays sized by a file's joint count.
#pragma once

#include "baselib/geometry/Joint.h"
#include "matchmod/anim/MD5Anim.h"

#include <cstddef>
#include <cstdint>

class hxAnim;
class hxBounds;
class hxDeclModelDef;
class hxEntity;
class hxQuat;
class hxRestoreGame;
class hxSaveGame;
class hxVec3;

// Reused 16-byte aligned joint arrays, one per slot so that callers nested inside one another
// (a frame build, the blends it mixes, a figure pose) never share one. They only grow; the game
// runs on one thread.
enum hxJointScratchSlot : int {
    JOINTSCRATCH_FRAME = 0,     // the animator's working frame
    JOINTSCRATCH_MIX,           // a blend's own pose
    JOINTSCRATCH_MIX_SECOND,    // a blend's further synced clips
    JOINTSCRATCH_POSE,          // the figure pose's base frame
    JOINTSCRATCH_NUM_SLOTS
};
hxJointQuat* JointQuatScratch(hxJointScratchSlot slot, int count);
hxJointMat* JointMatScratch(int count);

class hxAnimBlend {
public:
    hxAnimBlend();

    int AnimIndex() const { return animNum; }
    // The anim the number resolves to through the blend's model definition; null when none.
    const hxAnim* Anim() const;
    int ClipCount() const;
    int BeginTime() const { return animNum != 0 ? startTime : 0; }
    int FinishTime() const { return animNum != 0 ? endTime : 0; }
    int PlayedDuration() const;
    int Cycles() const { return cycles; }
    float PlaybackSpeed() const { return rate; }
    float TargetWeight() const { return blendEndValue; }
    int BlendDuration() const { return blendDuration; }
    // Inline: the animator asks these of every slot several times a frame.
    float WeightAt(int time) const {
        const int64_t d = int64_t(time) - blendStartTime;
        if (d <= 0) return blendStartValue;
        if (d >= blendDuration) return blendEndValue;
        return blendStartValue + (blendEndValue - blendStartValue) * (float(d) / float(blendDuration));
    }
    bool HasFinished(int time) const {
        if (!frameHeld && endTime > 0 && time >= endTime) return true;
        return blendEndValue <= 0.0f && int64_t(time) >= int64_t(blendStartTime) + blendDuration;
    }
    int LocalTimeAt(int time) const;
    int FrameNumberAt(int time) const;
    bool PoseChangedAt(int time) const;
    int AnimDuration() const;
    int FrameCount() const;
    const char* AnimBaseName() const;
    const char* AnimFullName() const;
    bool IsFrameHeld() const { return frameHeld; }
    bool FrameCommandsAllowed() const { return allowFrameCommands; }
    const hxDeclModelDef* ModelDef() const { return modelDef; }

    void MakeIdle(const hxDeclModelDef* def);
    void StartOnce(const hxDeclModelDef* def, int anim, int time, int blendIn, float playRate);
    void StartLooping(const hxDeclModelDef* def, int anim, int time, int blendIn, float playRate);
    void HoldFrame(const hxDeclModelDef* def, int anim, const hxFrameBlend& frame);
    void FadeTo(int time, float weight, int rampTime);
    void FadeOut(int time, int fadeTime);
    void SetCycleCount(int count);
    void SetBeginTime(int time);
    void ChangeRate(int time, float newRate);
    // False (nothing changed) without an anim or for a clip index outside its clips.
    bool SetAnimWeight(int clip, float weight);
    // The first count weights at once, each as SetAnimWeight sets it, with one lookup of the anim:
    // the player's aim sets three on two channels every predicted frame.
    void SetAnimWeights(const float* weights, int count);
    // The weight of one of its synced clips (0-2); 0 outside them.
    float AnimWeight(int clip) const { return clip >= 0 && clip < 3 ? animWeights[clip] : 0.0f; }
    void EnableMovement(bool allow) { allowMove = allow; }
    void EnableFrameCommands(bool allow) { allowFrameCommands = allow; }

    // Mixes the blend's pose into the frame's channel joints; true when it contributed.
    bool MixPose(int time, int channel, int numJoints, hxJointQuat* frame, float& weight, bool removeOrigin,
                 bool overrideWeight, bool debug) const;
    void MixOrigin(int time, hxVec3& position, float& weight, bool removeOrigin) const;
    void MixMoveDelta(int fromTime, int toTime, hxVec3& delta, float& weight) const;
    void MixTurnDelta(int fromTime, int toTime, hxQuat& delta, float& weight) const;
    bool ExtendBounds(int time, hxBounds& bounds, bool removeOrigin) const;
    // Whether ExtendBounds adds the same box as the other's at every time: the same anim played
    // on the same clock, as a channel synced to another plays it. Weights play no part.
    bool SameBoundsAs(const hxAnimBlend& other) const {
        return modelDef == other.modelDef && animNum == other.animNum && startTime == other.startTime &&
               endTime == other.endTime && timeOffset == other.timeOffset && rate == other.rate &&
               cycles == other.cycles && allowMove == other.allowMove && frameHeld == other.frameHeld &&
               (!frameHeld || heldFrame.frame == other.heldFrame.frame);
    }
    void RunFrameCommands(hxEntity* entity, int fromTime, int toTime) const;

    void WriteToSave(hxSaveGame* savefile) const;
    // The model definition is the animator's; an anim number it lacks becomes 0.
    void ReadFromSave(hxRestoreGame* savefile, const hxDeclModelDef* def);

private:
    friend class hxAnimator;

    // False for a blend whose anim has another joint count than the definition (warned).
    bool JointCountsMatch(const hxAnim* anim) const;
    // Local time as seen from the blend's own start plus elapsed ms (frame commands, turning).
    int LocalTimeFromElapsed(int elapsed) const;
    // The same before an endless blend's wrap into one cycle.
    int64_t UnwrappedLocalTime(int elapsed) const;
    // The clip-weighted root offset of every clip at the local time.
    hxVec3 WeightedRootOffset(const hxAnim* anim, int localTime) const;
    void TurnBetween(const hxAnim* anim, int t1, int t2, hxQuat& turn) const;

    const hxDeclModelDef* modelDef = nullptr;
    int32_t startTime = 0;
    int32_t endTime = 0;
    int32_t timeOffset = 0;
    float rate = 1.0f;
    int32_t blendStartTime = 0;
    int32_t blendDuration = 0;
    float blendStartValue = 0.0f;
    float blendEndValue = 0.0f;
    float animWeights[3] = {0.0f, 0.0f, 0.0f};
    int16_t cycles = 1;
    int16_t animNum = 0;
    bool allowMove = true;
    bool allowFrameCommands = true;
    bool frameHeld = false;
    hxFrameBlend heldFrame{0, 0, 0, 0.0f, 0.0f};
};
