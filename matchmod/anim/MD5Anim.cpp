// Reading md5anim clips and answering poses, root motion and bounds from them.
#include "matchmod/anim/MD5Anim.h"

#include "baselib/Lib.h"
#include "baselib/math/Math.h"
#include "baselib/simd/Simd.h"
#include "baselib/text/BinaryLexer.h"
#include "framework/Common.h"
#include "framework/files/FileSystem.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/anim/AnimManager.h"
#include "renderer/ModelManager.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>

// The value times the table's reciprocal root with its two refinements: the rounding every
// rebuilt w carries, so poses match bit for bit wherever they are assembled.
float hxQuatW(float x, float y, float z) {
    // Fabs keeps a sum of squares rounded slightly above 1 from giving a negative root. For (0.6,
    // 0, 0) the value is 0.64 and w is 0.8; w is never rebuilt as negative, so the sign of a
    // rotation must be carried by x, y and z.
    const float value = hxMath::Fabs(1.0f - x * x - y * y - z * z);
    return value * hxMath::InvSqrt(value);
}

namespace {

// Joints a pose is built from, reused between calls so no pose sizes a stack array from a file.
std::vector<hxJointQuat>& BlendScratch() {
    // One buffer serves all clips, so poses must be blended on one thread at a time. It keeps
    // joints of earlier calls, and just the entries written by the current call are meaningful.
    static std::vector<hxJointQuat> scratch;
    return scratch;
}

std::vector<int>& IndexScratch() {
    static std::vector<int> scratch;
    return scratch;
}

int BitCount(int bits) {
    int n = 0;
    // Each step clears the lowest set bit, so 41 (binary 101001) counts 3. The mask limits the
    // count to the six component bits.
    for (int b = bits & 63; b != 0; b &= b - 1) n++;
    return n;
}

// Bytes of the file the clip comes from (its token form when only that exists); a count that
// needs more tokens than these bytes could hold (a token and its separator take at least two
// bytes, one in token form) is refused before it sizes anything.
int64_t SourceBytes(const char* fileName) {
    hxFileSystem* fs = hxLib::fileService;
    if (fs == nullptr) return 0;
    // With null buffers ReadFile is used just for the length. A result of 0, as when there is no
    // file service, makes Parse refuse the clip, because even one joint needs 14 tokens.
    int len = fs->ReadFile(fileName, nullptr, nullptr);
    if (len < 0) len = fs->ReadFile((hxStr(fileName) + "c").Text(), nullptr, nullptr);
    return len < 0 ? 0 : len;
}

// Short strings live inside the hxStr object itself and add no heap memory.
size_t StrHeapBytes(const hxStr& s) { return s.Allocated() > hxStr::kInternalSize ? size_t(s.Allocated()) : 0; }

}  // namespace

hxMD5Anim::~hxMD5Anim() { Clear(); }

void hxMD5Anim::Clear() {
    numFrames = 0;
    numJoints = 0;
    numAnimatedComponents = 0;
    animLength = 0;
    frameRate = 24;
    name.SetEmpty();
    totalDelta.Zero();
    rootStill = false;
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity, which
    // MemorySize counts.
    std::vector<hxClipJoint>().swap(jointInfo);
    std::vector<hxBounds>().swap(bounds);
    std::vector<float>().swap(componentFrames);
    // The memo is keyed by time and cycle limit, not by content, so old entries would answer for
    // the next clip loaded here.
    ForgetTimes();
}

bool hxMD5Anim::LoadAgain() {
    // Clear empties `name`, so the file name has to be copied first.
    const hxStr fileName = name;
    Clear();
    return Load(fileName.Text());
}

size_t hxMD5Anim::MemorySize() const {
    return jointInfo.capacity() * sizeof(hxClipJoint) + bounds.capacity() * sizeof(hxBounds) +
           componentFrames.capacity() * sizeof(float) + StrHeapBytes(name);
}

bool hxMD5Anim::Load(const char* fileName) {
    std::unique_ptr<hxBinaryLexer> parser(hxBinaryLexer::Create(0x98));
    // A file that cannot be opened leaves the present contents as they were, since Clear comes
    // after this test.
    if (!parser->LoadFile(fileName, false)) return false;
    hxBinaryLexer& p = *parser;

    Clear();
    name = fileName;
    try {
        Parse(p, SourceBytes(fileName));
    } catch (...) {
        // A clip left half-read would index past its lists: it is emptied, keeping its name.
        const hxStr kept = name;
        Clear();
        name = kept;
        throw;
    }
    parser->FreeSource();
    return true;
}

void hxMD5Anim::Parse(hxBinaryLexer& p, int64_t tokenRoom) {
    p.RequireString("MD5Version");
    const int version = p.ParseInt();
    if (version != VERSION) p.Error("Invalid version %d.  Should be version %d\n", version, VERSION);

    hxToken token;
    p.RequireString("commandline");
    p.ReadToken(&token);

    p.RequireString("numFrames");
    numFrames = p.ParseInt();
    if (numFrames <= 0) p.Error("Invalid number of frames: %d", numFrames);

    p.RequireString("numJoints");
    numJoints = p.ParseInt();
    // The counts are checked before any list is sized by them, and later arithmetic depends on
    // them: the last frame is numFrames - 1, and frameRate is a divisor.
    if (numJoints <= 0 || numJoints > MAX_JOINTS) p.Error("Invalid number of joints: %d", numJoints);

    p.RequireString("frameRate");
    frameRate = p.ParseInt();
    if (frameRate <= 0) p.Error("Invalid frame rate: %d", frameRate);

    p.RequireString("numAnimatedComponents");
    numAnimatedComponents = p.ParseInt();
    // Six is the most a joint can animate: three translation axes and the x, y and z of its
    // rotation.
    if (numAnimatedComponents < 0 || numAnimatedComponents > numJoints * 6) {
        p.Error("Invalid number of animated components: %d", numAnimatedComponents);
    }
    // A joint takes 4 hierarchy and 10 base-frame tokens; a frame 10 bounds tokens and its block.
    if (int64_t(numJoints) * 14 > tokenRoom) p.Error("Invalid number of joints: %d", numJoints);
    // The 14 is ten bounds tokens plus "frame", its number and two braces. A clip of 100 frames
    // with 30 components thus needs room for 4400 tokens. The product is taken in 64 bits so that
    // a huge count cannot wrap past the test.
    if (int64_t(numFrames) * (14 + int64_t(numAnimatedComponents)) > tokenRoom) {
        p.Error("Invalid number of frames: %d", numFrames);
    }

    p.RequireString("hierarchy");
    p.RequireString("{");
    jointInfo.resize(size_t(numJoints));
    for (int i = 0; i < numJoints; i++) {
        p.ReadToken(&token);
        hxClipJoint& joint = jointInfo[size_t(i)];
        // Names are kept as indexes into the shared animationLib; VerifyAgainstModel turns them
        // back into text.
        joint.nameIndex = animationLib.InternJointName(token.Text());
        joint.parentNum = p.ParseInt();
        // A parent must come before its children. For joint 0 this demands a negative parent, and
        // the next test forbids one elsewhere, so joint 0 is the single root that the root-motion
        // code relies on.
        if (joint.parentNum >= i) p.Error("Invalid parent num: %d", joint.parentNum);
        if (i != 0 && joint.parentNum < 0) p.Error("Animations may have only one root joint");
        joint.animBits = p.ParseInt();
        if (joint.animBits & ~63) p.Error("Invalid anim bits: %d", joint.animBits);
        joint.firstComponent = p.ParseInt();
        // The joint's values must lie inside the frame block, not only its first one.
        if (numAnimatedComponents > 0 &&
            (joint.firstComponent < 0 || joint.firstComponent >= numAnimatedComponents ||
             int64_t(joint.firstComponent) + BitCount(joint.animBits) > numAnimatedComponents)) {
            p.Error("Invalid first component: %d", joint.firstComponent);
        }
        // Without components there are no frame values to read. Clearing the bits keeps the joint
        // on its base values and makes the unchecked firstComponent harmless.
        if (numAnimatedComponents == 0) joint.animBits = 0;
    }
    p.RequireString("}");

    p.RequireString("bounds");
    p.RequireString("{");
    bounds.resize(size_t(numFrames));
    for (int i = 0; i < numFrames; i++) {
        p.ParseFloatArray(3, &bounds[size_t(i)][0].x);
        p.ParseFloatArray(3, &bounds[size_t(i)][1].x);
    }
    p.RequireString("}");

    p.RequireString("baseframe");
    p.RequireString("{");
    baseFrame.resize(size_t(numJoints));
    for (int i = 0; i < numJoints; i++) {
        hxJointQuat& joint = baseFrame[size_t(i)];
        float t[3];
        float q[3];
        p.ParseFloatArray(3, t);
        p.ParseFloatArray(3, q);
        joint.translation.Set(t[0], t[1], t[2]);
        // The file holds just x, y and z of the unit quaternion.
        joint.rotation.Set(q[0], q[1], q[2], hxQuatW(q[0], q[1], q[2]));
        joint.unused = 0.0f;
    }
    p.RequireString("}");

    // All frames share one flat array: the value of component c in frame f is at f *
    // numAnimatedComponents + c.
    componentFrames.resize(size_t(numFrames) * size_t(numAnimatedComponents));
    for (int f = 0; f < numFrames; f++) {
        p.RequireString("frame");
        const int num = p.ParseInt();
        // Blocks are stored by loop position, so the frames must come numbered 0, 1, 2 and so on.
        if (num != f) p.Error("Expected frame number %d", f);
        p.RequireString("{");
        float* block = componentFrames.data() + size_t(f) * size_t(numAnimatedComponents);
        for (int k = 0; k < numAnimatedComponents; k++) block[k] = p.ParseFloat();
        p.RequireString("}");
    }

    // Root motion: the root's animated axes become relative to its base position, the cycle's
    // travel is what the last frame reaches.
    totalDelta.Zero();
    // This stays true when every root translation value is +0 to the bit, or none is animated.
    // RootOffset then skips its work with an identical result; a -0 has its sign bit set and
    // clears the flag.
    rootStill = true;
    if (numAnimatedComponents > 0) {
        const hxClipJoint& root = jointInfo[0];
        int component = root.firstComponent;
        for (int axis = 0; axis < 3; axis++) {
            // Values exist for animated axes alone, so `component` advances just for those and is
            // not the same as `axis`.
            if (!(root.animBits & (1 << axis))) continue;
            const float base = baseFrame[0].translation[axis];
            for (int f = 0; f < numFrames; f++) {
                float& value = componentFrames[size_t(f) * size_t(numAnimatedComponents) + size_t(component)];
                // With a base of 4, the values 4, 10 and 28 become 0, 6 and 24, and the cycle's
                // travel on that axis is 24.
                value -= base;
                rootStill = rootStill && std::bit_cast<uint32_t>(value) == 0u;
            }
            totalDelta[axis] = componentFrames[size_t(numFrames - 1) * size_t(numAnimatedComponents) + size_t(component)];
            component++;
        }
    }
    // This must follow the loop, which reads the base. It also drops the constant offset on axes
    // that are not animated, so those stay at 0.
    baseFrame[0].translation.Zero();

    // N frames span N - 1 intervals, rounded up to whole milliseconds: 2 frames at 24 per second
    // give 1023 / 24 = 42, and a single frame gives 0.
    animLength = ((numFrames - 1) * 1000 + frameRate - 1) / frameRate;
}

// ---- Time and frames ---------------------------------------------------------------------------

void hxMD5Anim::TimeToFrameBlend(int time, int cycleLimit, hxFrameBlend& blend) const {
    // These two cases must be handled before the memo: ComputeFrameBlend divides by numFrames - 1,
    // which is 0 for one frame. Times up to 0 hold the first frame at full weight.
    if (numFrames < 2) {
        blend = hxFrameBlend{0, 0, 0, 1.0f, 0.0f};
        return;
    }
    if (time <= 0) {
        blend = hxFrameBlend{0, 0, 1, 1.0f, 0.0f};
        return;
    }
    blend = MemoAt(time, cycleLimit).blend;
}

hxMD5Anim::TimeMemo& hxMD5Anim::MemoAt(int time, int cycleLimit) const {
    // Fibonacci hashing spreads the soldiers' times, a frame apart or not, over the slots.
    const uint32_t slot = (uint32_t(time) * 2654435769u) >> 26;
    static_assert(TIME_MEMO_SLOTS == 64);
    TimeMemo& memo = timeMemo[slot];
    // The cycle limit is part of the key but not of the hash, so one time asked with two limits
    // shares a slot. The newer request replaces the older; a reference to a memo therefore lasts
    // just until the next lookup.
    if (memo.valid && memo.time == time && memo.cycleLimit == cycleLimit) return memo;
    memo.valid = true;
    // The root belongs to the former time and must be marked unknown, or MemoWithRootAt would
    // return it for the new one.
    memo.rootKnown = false;
    memo.time = time;
    memo.cycleLimit = cycleLimit;
    ComputeFrameBlend(time, cycleLimit, memo.blend);
    return memo;
}

const hxMD5Anim::TimeMemo& hxMD5Anim::MemoWithRootAt(int time, int cycleLimit) const {
    TimeMemo& memo = MemoAt(time, cycleLimit);
    // The root is worked out on first demand, since callers of TimeToFrameBlend have no use for
    // it.
    if (!memo.rootKnown) {
        memo.root = RootTranslationAt(memo.blend);
        memo.rootKnown = true;
    }
    return memo;
}

void hxMD5Anim::BlendAndRootAt(int time, int cycleLimit, hxFrameBlend& blend, hxVec3& root) const {
    // These cases bypass the memo as in TimeToFrameBlend. The root answered here lies within one
    // cycle; callers that want the whole path add totalDelta for the completed cycles.
    if (numFrames < 2 || time <= 0) {
        TimeToFrameBlend(time, cycleLimit, blend);
        root = RootTranslationAt(blend);
        return;
    }
    const TimeMemo& memo = MemoWithRootAt(time, cycleLimit);
    blend = memo.blend;
    root = memo.root;
}

void hxMD5Anim::ForgetTimes() const {
    for (TimeMemo& memo : timeMemo) memo.valid = false;
}

void hxMD5Anim::ComputeFrameBlend(int time, int cycleLimit, hxFrameBlend& blend) const {
    // In 64 bits: a long game time times the rate passes the int range. The usual product fits
    // 32 bits, whose division is the cheaper and gives the same quotients for values not below 0.
    const int64_t s = int64_t(time) * frameRate;
    int64_t k;
    int64_t cycles;
    int64_t frame;
    if (s >= 0 && s <= INT32_MAX) {
        const uint32_t k32 = uint32_t(s) / 1000u;
        // A cycle has one step fewer than it has frames, because the last frame is where the next
        // cycle begins.
        const uint32_t span = uint32_t(numFrames - 1);
        k = k32;
        cycles = k32 / span;
        frame = k32 % span;
    } else {
        k = s / 1000;
        cycles = k / (numFrames - 1);
        frame = k % (numFrames - 1);
    }
    if (cycleLimit > 0 && cycles >= cycleLimit) {
        // Past the limit the clip holds its last frame. The cycle count is one less than the limit
        // because that frame already contains a full cycle's travel: with limit 2, one totalDelta
        // plus the last frame's reach makes two. A limit of 0 or less repeats without end.
        blend = hxFrameBlend{cycleLimit - 1, numFrames - 1, numFrames - 1, 1.0f, 0.0f};
        return;
    }
    blend.cycles = int(std::min<int64_t>(cycles, INT32_MAX));
    blend.frame = int(frame);
    blend.nextFrame = blend.frame + 1;
    if (blend.nextFrame >= numFrames) blend.nextFrame = 0;
    blend.nextWeight = float(s % 1000) * 0.001f;
    blend.frameWeight = 1.0f - blend.nextWeight;
}

int hxMD5Anim::FrameTime(const hxFrameBlend& blend) const {
    // One frame has no span to place a middle in.
    if (numFrames < 2) return 0;
    // The answer is the middle of the frame, which keeps it clear of rounding at the edges: frame
    // 3 at 24 per second gives 125 + 20 = 145 ms, which maps back to frame 3. Completed cycles are
    // ignored.
    int frame = blend.frame % (numFrames - 1);
    if (frame < 0) frame += numFrames - 1;
    return frame * 1000 / frameRate + 500 / frameRate;
}

void hxMD5Anim::FrameJoint(int frameNum, int jointNum, hxJointQuat& out) const {
    const hxClipJoint& joint = jointInfo[size_t(jointNum)];
    const hxJointQuat& base = baseFrame[size_t(jointNum)];
    // Neither index is checked here; callers must pass a frame and joint that exist.
    const float* block = componentFrames.data() + size_t(frameNum) * size_t(numAnimatedComponents) + size_t(joint.firstComponent);
    out.translation = base.translation;
    out.rotation = base.rotation;
    for (int axis = 0; axis < 3; axis++) {
        // Values are packed without gaps, translation before rotation. A joint animating x, z and
        // the rotation's y reads three consecutive floats in that order, and its other parts keep
        // the base values.
        if (joint.animBits & (ANIM_TX << axis)) out.translation[axis] = *block++;
    }
    if (joint.animBits & (ANIM_QX | ANIM_QY | ANIM_QZ)) {
        for (int axis = 0; axis < 3; axis++) {
            if (joint.animBits & (ANIM_QX << axis)) out.rotation[axis] = *block++;
        }
        // w has to be rebuilt after a component changes, or the quaternion would lose its unit
        // length. An unanimated rotation keeps the base w.
        out.rotation.w = hxQuatW(out.rotation.x, out.rotation.y, out.rotation.z);
    }
}

void hxMD5Anim::FramePose(int frameNum, hxJointQuat* joints, const int* index, int numIndexes) const {
    if (numJoints <= 0) return;
    // The full base frame is written first, so `joints` must have room for numJoints entries even
    // when few are indexed; joints not listed stay in the base pose.
    activeSIMD->Memcpy(joints, baseFrame.data(), numJoints * int(sizeof(hxJointQuat)));
    // Frame 0 and frames out of range are answered by the base frame alone.
    if (frameNum <= 0 || frameNum >= numFrames || numAnimatedComponents == 0) return;
    for (int i = 0; i < numIndexes; i++) {
        const int j = index[i];
        if (j < 0 || j >= numJoints || jointInfo[size_t(j)].animBits == 0) continue;
        FrameJoint(frameNum, j, joints[j]);
    }
}

void hxMD5Anim::BlendedPose(const hxFrameBlend& blend, hxJointQuat* joints, const int* index, int numIndexes) const {
    if (numJoints <= 0) return;
    activeSIMD->Memcpy(joints, baseFrame.data(), numJoints * int(sizeof(hxJointQuat)));
    if (numAnimatedComponents == 0) return;
    const int frame = std::clamp(blend.frame, 0, numFrames - 1);
    const int nextFrame = std::clamp(blend.nextFrame, 0, numFrames - 1);

    std::vector<hxJointQuat>& blendJoints = BlendScratch();
    std::vector<int>& list = IndexScratch();
    // The scratch buffer grows but does not shrink. The blend is limited to the joints in `list`,
    // so leftovers in other entries are not used.
    if (blendJoints.size() < size_t(numJoints)) blendJoints.resize(size_t(numJoints));
    list.clear();
    for (int i = 0; i < numIndexes; i++) {
        const int j = index[i];
        if (j < 0 || j >= numJoints || jointInfo[size_t(j)].animBits == 0) continue;
        list.push_back(j);
        FrameJoint(frame, j, joints[j]);
        FrameJoint(nextFrame, j, blendJoints[size_t(j)]);
    }
    if (!list.empty()) {
        // `joints` holds the current frame and is blended in place towards the next one.
        activeSIMD->BlendJoints(joints, blendJoints.data(), blend.nextWeight, list.data(), int(list.size()));
    }
    // Frame values cover a single cycle, so completed ones are added: travel 24, 2 cycles and a
    // reach of 6 put the root at 54. Joint 0 is moved even if the index list lacks it.
    if (blend.cycles != 0) joints[0].translation += totalDelta * float(blend.cycles);
}

hxVec3 hxMD5Anim::RootTranslationAt(const hxFrameBlend& blend) const {
    hxVec3 offset = baseFrame.empty() ? hxVec3(0.0f, 0.0f, 0.0f) : baseFrame[0].translation;
    if (jointInfo.empty() || numAnimatedComponents == 0) return offset;
    const hxClipJoint& root = jointInfo[0];
    // The root's translation components lead its block, in axis order.
    const size_t stride = size_t(numAnimatedComponents);
    // The frames are used unclamped, so the blend must have been computed for this clip.
    const float* now = componentFrames.data() + size_t(blend.frame) * stride + size_t(root.firstComponent);
    const float* next = componentFrames.data() + size_t(blend.nextFrame) * stride + size_t(root.firstComponent);
    int component = 0;
    for (int axis = 0; axis < 3; axis++) {
        if (!(root.animBits & (ANIM_TX << axis))) continue;
        offset[axis] = blend.frameWeight * now[component] + blend.nextWeight * next[component];
        component++;
    }
    return offset;
}

void hxMD5Anim::RootOffset(hxVec3& offset, int time, int cycleLimit) const {
    offset = baseFrame.empty() ? hxVec3(0.0f, 0.0f, 0.0f) : baseFrame[0].translation;
    if (jointInfo.empty() || !(jointInfo[0].animBits & (ANIM_TX | ANIM_TY | ANIM_TZ))) return;
    // The base translation is zero after loading and the travel of a cycle too: the full path
    // below would give +0 on every axis.
    if (rootStill) return;
    hxFrameBlend blend;
    BlendAndRootAt(time, cycleLimit, blend, offset);
    // RootTranslationAt reaches just into the current cycle; this adds the finished ones, as
    // BlendedPose does.
    if (blend.cycles != 0) offset += totalDelta * float(blend.cycles);
}

void hxMD5Anim::RootRotation(hxQuat& rotation, int time, int cycleLimit) const {
    if (baseFrame.empty()) {
        rotation.Set(0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    rotation = baseFrame[0].rotation;
    if (jointInfo.empty() || !(jointInfo[0].animBits & (ANIM_QX | ANIM_QY | ANIM_QZ))) return;
    hxFrameBlend blend;
    TimeToFrameBlend(time, cycleLimit, blend);
    hxJointQuat a;
    hxJointQuat b;
    FrameJoint(blend.frame, 0, a);
    FrameJoint(blend.nextFrame, 0, b);
    // The rotation is interpolated directly between the two frames and needs no cycle correction,
    // unlike the translation.
    rotation.Slerp(a.rotation, b.rotation, blend.nextWeight);
}

namespace {

// The two blended frames' bounds, taken back by the root's translation.
void FrameBoundsLessRoot(const std::vector<hxBounds>& frames, const hxFrameBlend& blend, const hxVec3& root, hxBounds& out) {
    out = frames[size_t(blend.frame)];
    // The boxes are joined, not interpolated, so the result encloses both frames whatever the
    // weights.
    out.AddBounds(frames[size_t(blend.nextFrame)]);
    // A root at 6 turns an extent of 2 to 10 on that axis into -4 to 4.
    out[0] -= root;
    out[1] -= root;
}

}  // namespace

void hxMD5Anim::BoundsAt(hxBounds& out, int time, int cycleLimit) const {
    if (bounds.empty()) {
        out.Zero();
        return;
    }
    hxFrameBlend blend;
    hxVec3 root;
    // Neither the stored boxes nor this root include completed cycles, so they can be subtracted
    // without using blend.cycles.
    BlendAndRootAt(time, cycleLimit, blend, root);
    FrameBoundsLessRoot(bounds, blend, root, out);
}

void hxMD5Anim::BoundsMovedWithRootAt(hxBounds& out, int time, int cycleLimit) const {
    hxVec3 offset = baseFrame.empty() ? hxVec3(0.0f, 0.0f, 0.0f) : baseFrame[0].translation;
    const bool rootMoves = !jointInfo.empty() && (jointInfo[0].animBits & (ANIM_TX | ANIM_TY | ANIM_TZ));
    if (bounds.empty()) {
        out.Zero();
        if (rootMoves) RootOffset(offset, time, cycleLimit);
    } else {
        hxFrameBlend blend;
        hxVec3 root;
        BlendAndRootAt(time, cycleLimit, blend, root);
        FrameBoundsLessRoot(bounds, blend, root, out);
        if (rootMoves) {
            // The root from the lookup above is reused, which gives RootOffset's result without a
            // second lookup. The box thus ends up moved by the completed cycles' travel.
            offset = root;
            if (blend.cycles != 0) offset += totalDelta * float(blend.cycles);
        }
    }
    out[0] += offset;
    out[1] += offset;
}

void hxMD5Anim::VerifyAgainstModel(const hxRenderModel* model) const {
    if (model == nullptr) return;
    if (model->JointCount() != numJoints) {
        gameLocal.Error("Model '%s' has different # of joints (%d) than anim '%s' (%d)", model->Name(),
                        model->JointCount(), name.Text(), numJoints);
        // Error can return while an editor is active; with differing joint counts the comparison
        // stops here.
        if (common != nullptr && common->IsEditorActive()) return;
    }
    // The smaller count keeps the index valid for both joint lists.
    const int count = std::min(numJoints, model->JointCount());
    for (int i = 0; i < count; i++) {
        const hxClipJoint& joint = jointInfo[size_t(i)];
        // The text is compared because the clip's index refers to animationLib, not to the model's
        // joint list.
        if (hxStr::Compare(model->JointNameAt(i), animationLib.JointNameAt(joint.nameIndex)) != 0) {
            gameLocal.Error("Model '%s''s joint names don't match anim '%s''s", model->Name(), name.Text());
        }
        if (model->JointParent(i) != joint.parentNum) {
            gameLocal.Error("Model '%s' has different joint hierarchy than anim '%s'", model->Name(), name.Text());
        }
    }
}
