// hxMD5Anim: one skeletal clip read from an md5anim file (base pose, animated components per
// frame, per-frame bounds, root motion), and hxFrameBlend, the frame pair a time falls between.
#pragma once

#include "baselib/geometry/Bounds.h"
#include "baselib/geometry/Joint.h"
#include "baselib/math/Quat.h"
#include "baselib/math/Vector.h"
#include "baselib/text/Str.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class hxBinaryLexer;
class hxRenderModel;

struct hxFrameBlend {
    int cycles = 0;
    int frame = 0;
    int nextFrame = 0;
    float frameWeight = 1.0f;
    float nextWeight = 0.0f;
};

// Which components of a joint the frames store, in the order they are stored.
enum hxAnimBits : int {
    ANIM_TX = 1,
    ANIM_TY = 2,
    ANIM_TZ = 4,
    ANIM_QX = 8,
    ANIM_QY = 16,
    ANIM_QZ = 32,
};

struct hxClipJoint {
    int nameIndex = 0;       // into the manager's joint-name pool
    int parentNum = -1;
    int animBits = 0;
    int firstComponent = 0;  // of this joint's values inside a frame's block
};

class hxMD5Anim {
public:
    // More joints than any skeleton of the game has; a larger count is a damaged file.
    static constexpr int MAX_JOINTS = 2048;
    static constexpr int VERSION = 10;

    hxMD5Anim() = default;
    ~hxMD5Anim();
    hxMD5Anim(const hxMD5Anim&) = delete;
    hxMD5Anim& operator=(const hxMD5Anim&) = delete;

    // False when the file cannot be opened (the clip is then unchanged); a malformed file is an
    // engine error that does not come back.
    bool Load(const char* fileName);
    bool LoadAgain();
    void Clear();

    int FrameCount() const { return numFrames; }
    int FrameRate() const { return frameRate; }
    int JointCount() const { return numJoints; }
    int Duration() const { return animLength; }
    int AnimatedComponentCount() const { return numAnimatedComponents; }
    const char* FileName() const { return name.Text(); }
    const hxVec3& TotalDelta() const { return totalDelta; }
    int RefCount() const { return refCount; }
    void AddRef() { refCount++; }
    void ReleaseRef() { refCount--; }
    const hxClipJoint& ClipJointAt(int index) const { return jointInfo[size_t(index)]; }
    const hxJointQuat* BaseFrame() const { return baseFrame.data(); }
    size_t MemorySize() const;

    void TimeToFrameBlend(int time, int cycleLimit, hxFrameBlend& blend) const;
    // The middle of the blend's frame in ms; 0 for a clip of one frame.
    int FrameTime(const hxFrameBlend& blend) const;
    // The joints hold joint-count entries; listed indexes outside the clip are skipped.
    void FramePose(int frameNum, hxJointQuat* joints, const int* index, int numIndexes) const;
    void BlendedPose(const hxFrameBlend& blend, hxJointQuat* joints, const int* index, int numIndexes) const;
    void RootOffset(hxVec3& offset, int time, int cycleLimit) const;
    void RootRotation(hxQuat& rotation, int time, int cycleLimit) const;
    void BoundsAt(hxBounds& bounds, int time, int cycleLimit) const;
    // BoundsAt moved by RootOffset, to the same bits, from one frame blend and root lookup.
    void BoundsMovedWithRootAt(hxBounds& bounds, int time, int cycleLimit) const;
    void VerifyAgainstModel(const hxRenderModel* model) const;

private:
    // Reads the file's sections in order; a malformed one raises the lexer's error.
    void Parse(hxBinaryLexer& p, int64_t tokenRoom);
    // The translation and rotation of the joint in that frame, base values where it stores none.
    void FrameJoint(int frameNum, int jointNum, hxJointQuat& out) const;
    // The root translation at the blend without the cycle term.
    hxVec3 RootTranslationAt(const hxFrameBlend& blend) const;

    // One time's frame blend and, once asked for, its root translation. The soldiers sharing a
    // clip each ask for the same times several times a frame (movement, frame commands, bounds,
    // and the next frame's start): both are pure functions of the time and the clip's data.
    struct TimeMemo {
        int32_t time = 0;
        int32_t cycleLimit = 0;
        bool valid = false;
        bool rootKnown = false;
        hxFrameBlend blend;
        hxVec3 root{0.0f, 0.0f, 0.0f};
    };
    static constexpr int TIME_MEMO_SLOTS = 64;
    // The slot of a time that needs a computed blend, its blend filled in.
    TimeMemo& MemoAt(int time, int cycleLimit) const;
    // The blend and root translation of a time past the early cases of TimeToFrameBlend.
    const TimeMemo& MemoWithRootAt(int time, int cycleLimit) const;
    void BlendAndRootAt(int time, int cycleLimit, hxFrameBlend& blend, hxVec3& root) const;
    void ComputeFrameBlend(int time, int cycleLimit, hxFrameBlend& blend) const;
    void ForgetTimes() const;

    int numFrames = 0;
    int frameRate = 24;
    int animLength = 0;
    int numJoints = 0;
    int numAnimatedComponents = 0;
    std::vector<hxBounds> bounds;
    std::vector<hxClipJoint> jointInfo;
    std::vector<hxJointQuat> baseFrame;
    std::vector<float> componentFrames;
    hxStr name;
    hxVec3 totalDelta{0.0f, 0.0f, 0.0f};
    // The root's animated translation is +0 in every frame: every blend of two frames gives +0,
    // and the root offset is the zero vector at any time.
    bool rootStill = false;
    int refCount = 0;
    mutable std::array<TimeMemo, TIME_MEMO_SLOTS> timeMemo{};
};

// The quaternion's w from its stored x, y and z: never negative.
float hxQuatW(float x, float y, float z);
