// hxIK and hxIK_Walk: the binding to an owner's animator and reference pose, the two-joint solve
// and the bone frame both kinds share, and the walking legs with their save record.
#include "matchmod/anim/IK.h"

#include "baselib/containers/Dict.h"
#include "baselib/geometry/Joint.h"
#include "baselib/geometry/TraceModel.h"
#include "baselib/geometry/Winding.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/mover/Plat.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/physics/Physics.h"
#include "renderer/world/RenderWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Reference poses are sampled at 1 ms, inside the first frame of the pose anim.
constexpr int REFERENCE_POSE_TIME = 1;
// Solid and monster clip: what feet stand on.
constexpr int FOOT_TRACE_MASK = 65;
// A turn of the body this small keeps the pivot foot where it was placed.
constexpr float PIVOT_KEEP_DEGREES = 30.0f;

const hxVec4 DEBUG_CYAN(0.0f, 1.0f, 1.0f, 1.0f);
const hxVec4 DEBUG_RED(1.0f, 0.0f, 0.0f, 1.0f);
const hxVec4 DEBUG_YELLOW(1.0f, 1.0f, 0.0f, 1.0f);
const hxVec4 DEBUG_GREEN(0.0f, 1.0f, 0.0f, 1.0f);

const char* OriginText(const hxEntity* entity) {
    return entity->physics != nullptr ? entity->physics->OriginOf(0).ToString(0) : "0 0 0";
}

}  // namespace

// Square root written as x times its inverse root. Zero and negative input give 0, so a radicand
// that rounding pushes slightly below zero in SolveMiddleJoint does not turn into a NaN.
float hxIK::RootOf(float x) { return x > 0.0f ? x * hxMath::InvSqrt(x) : 0.0f; }

// Takes the components of d along the three rows of r. Multiplying the result by r gives d back
// when r is a pure rotation, which is how Init stores a bend direction relative to a joint and
// Evaluate later turns it with the animated joint. Evaluate also uses it with the owner's axis to
// bring a world vector into model space.
hxVec3 hxIK::JointLocal(const hxMat3& r, const hxVec3& d) { return hxVec3(r[0] * d, r[1] * d, r[2] * d); }

// Two segments and two direction ticks from the middle joint of a limb.
void hxIK::DrawLimb(const hxVec3& start, const hxVec3& middle, const hxVec3& end, const hxVec3& yellowDir,
                    const hxVec3& greenDir) {
    if (gameLocal.renderWorld == nullptr) return;
    gameLocal.renderWorld->DrawDebugLine(DEBUG_CYAN, start, middle, 0, false);
    gameLocal.renderWorld->DrawDebugLine(DEBUG_RED, middle, end, 0, false);
    // Evaluate passes the hip's bend direction as the yellow tick and the knee's as the green one.
    // In the reference pose the two coincide, so an angle between them shows how far the animation
    // has turned the joints against each other.
    gameLocal.renderWorld->DrawDebugLine(DEBUG_YELLOW, middle, middle + yellowDir, 0, false);
    gameLocal.renderWorld->DrawDebugLine(DEBUG_GREEN, middle, middle + greenDir, 0, false);
}

// The columns of the joint matrix's rotation part become the rows of the result, because the rest
// of this code multiplies row vectors from the left, as in v * axis.
hxMat3 hxIK::JointAxis(const hxJointMat& m) {
    return hxMat3(m(0, 0), m(1, 0), m(2, 0), m(0, 1), m(1, 1), m(2, 1), m(0, 2), m(1, 2), m(2, 2));
}

// ---- The base ------------------------------------------------------------------------------

bool hxIK::IsUsable() const { return ready && ik_enable.IntegerValue() != 0; }

// Resolves everything that depends on the owner, and stops at the first missing piece with a
// warning. The owner and animator stay assigned after such a failure, so the return value tells
// whether the binding is complete, not the pointers. An animation handle of 0 means not found.
// This does not set ready; hxIK_Walk::Init does that once its own setup is done.
bool hxIK::BindOwner(hxEntity* newOwner, const char* poseAnimName, const hxVec3& offset) {
    if (newOwner == nullptr) return false;
    owner = newOwner;
    animator = owner->AnimatorOf();
    if (animator == nullptr || animator->ModelDef() == nullptr) {
        gameLocal.Warning("hxIK::Init: IK for entity '%s' at (%s) has no model set.", owner->NameText(),
                          OriginText(owner));
        return false;
    }
    if (animator->ModelDef()->RenderModel() == nullptr) {
        gameLocal.Warning("hxIK::Init: IK for entity '%s' at (%s) uses default model.", owner->NameText(),
                          OriginText(owner));
        return false;
    }
    poseAnim = animator->FindAnim(poseAnimName != nullptr ? poseAnimName : "");
    if (poseAnim == 0) {
        gameLocal.Warning("hxIK::Init: IK for entity '%s' at (%s) has no modified animation.", owner->NameText(),
                          OriginText(owner));
        return false;
    }
    extraOffset = offset;
    return true;
}

bool hxIK::Init(hxEntity* newOwner, const char* poseAnimName, const hxVec3& offset) {
    return BindOwner(newOwner, poseAnimName, offset);
}

// Fills joints with the pose that bone lengths and rest rotations are measured from; count must
// match the size of the array. The offset added here cancels out of those measurements, since Init
// takes differences between joint positions.
bool hxIK::BuildReferencePose(hxJointMat* joints, int count) const {
    if (animator == nullptr || !animator->CreateAnimFrame(animator->AnimAt(poseAnim), count, joints,
                                                          REFERENCE_POSE_TIME)) {
        return false;
    }
    // The model offset is in the frame already; an offset added at the root moves every joint alike.
    for (int j = 0; j < count; j++) joints[j].SetTranslation(joints[j].GetTranslation() + extraOffset);
    return true;
}

// Finds the middle joint of a two-bone limb by the law of cosines, bending it toward dir. It
// returns false when the ends are too far apart or too close for the two lengths; middle is then
// the halfway point, so the caller still has a usable position. Evaluate ignores the result and
// carries on with that point.
bool hxIK::SolveMiddleJoint(const hxVec3& start, const hxVec3& end, const hxVec3& dir, float len0, float len1,
                            hxVec3& middle) {
    const hxVec3 v = end - start;
    const float lengthSqr = v.LengthSqr();
    const float length = RootOf(lengthSqr);
    // Coinciding ends leave no bone direction to solve about: they count as out of reach.
    if (length > len0 + len1 || length < std::fabs(len0 - len1) || length == 0.0f) {
        middle = start + v * 0.5f;
        return false;
    }
    const hxVec3 u = v * (1.0f / length);
    // Only the part of dir at right angles to the line between the ends can bend the limb, so the
    // part along that line is taken out first.
    hxVec3 side = dir - u * (dir * u);
    side.Normalize();
    // x is the distance from start along the line, y the distance out to the side. With lengths 5
    // and 5 and ends 6 apart, x = (36 + 25 - 25) / 2 / 6 = 3 and y = root(25 - 9) = 4, so the
    // joint lies 3 along and 4 out.
    const float x = (lengthSqr + len0 * len0 - len1 * len1) * 0.5f / length;
    const float y = RootOf(len0 * len0 - x * x);
    middle = start + u * x + side * y;
    return true;
}

// Builds a frame whose first row runs along the bone and whose second is the part of dir at right
// angles to it, and returns the bone length. The third row is second cross first, which makes the
// frame left-handed. This does no harm as long as Init and Evaluate build their frames here alike:
// one is multiplied by the transpose of the other, and the mirroring cancels.
float hxIK::BoneFrame(const hxVec3& start, const hxVec3& end, const hxVec3& dir, hxMat3& axis) {
    axis[0] = end - start;
    const float length = axis[0].Normalize();
    axis[1] = dir - axis[0] * (dir * axis[0]);
    axis[1].Normalize();
    axis[2] = axis[1].Cross(axis[0]);
    return length;
}

// The field order here is the record format and must match Restore. The pose animation goes out by
// name instead of by handle, and Restore looks the handle up again in the owner's current
// animator.
void hxIK::Save(hxSaveGame* savefile) const {
    savefile->WriteBool(ready);
    savefile->WriteBool(modsApplied);
    savefile->WriteObject(owner);
    const char* poseName = animator != nullptr ? animator->AnimBaseName(poseAnim) : nullptr;
    savefile->WriteString(poseName != nullptr ? poseName : "");
    savefile->WriteVec3(extraOffset);
}

void hxIK::Restore(hxRestoreGame* savefile) {
    savefile->ReadBool(ready);
    savefile->ReadBool(modsApplied);
    hxClass* object = nullptr;
    savefile->ReadObject(object);
    if (object != nullptr && !object->IsType(hxEntity::Type)) {
        savefile->Error("hxIK::Restore: the owner is not an entity");
        object = nullptr;
    }
    owner = static_cast<hxEntity*>(object);
    hxStr poseName;
    savefile->ReadString(poseName);
    savefile->ReadVec3(extraOffset);
    animator = nullptr;
    poseAnim = 0;
    // Without its owner's animator a restored IK has nothing to evaluate on, whatever it saved.
    if (owner == nullptr) {
        ready = false;
        return;
    }
    animator = owner->AnimatorOf();
    if (animator == nullptr || animator->ModelDef() == nullptr) {
        gameLocal.Warning("hxIK::Restore: IK for entity '%s' at (%s) has no model set.", owner->NameText(),
                          OriginText(owner));
        ready = false;
        return;
    }
    // An animation that is no longer found costs only a warning and leaves ready as it was saved.
    // The pose serves Init's measurements, and the walking legs read their lengths and rotations
    // back from the save.
    poseAnim = animator->FindAnim(poseName.Text());
    if (poseAnim == 0) {
        gameLocal.Warning("hxIK::Restore: IK for entity '%s' at (%s) has no modified animation.", owner->NameText(),
                          OriginText(owner));
    }
}

// ---- Walking legs --------------------------------------------------------------------------

hxIK_Walk::hxIK_Walk() {
    // All MAX_LEGS slots get defined values, not only those in use, because Save writes the arrays
    // whole.
    for (int i = 0; i < MAX_LEGS; i++) {
        footJoint[i] = ankleJoint[i] = kneeJoint[i] = hipJoint[i] = dirJoint[i] = -1;
        hipBendLocal[i].Zero();
        kneeBendLocal[i].Zero();
        thighLength[i] = shinLength[i] = 0.0f;
        hipFromThigh[i] = hxMat3::IDENTITY;
        kneeFromShin[i] = hxMat3::IDENTITY;
        lastAnkleHeight[i] = 0.0f;
    }
}

hxIK_Walk::~hxIK_Walk() { delete footClip; }

namespace {

// The key is a printf pattern filled with the leg number counted from 1, so leg index 0 reads
// "ik_foot1". The message receives the joint name from the spawn args, not the key.
int RequiredJoint(const hxAnimator* animator, const hxDict& args, const char* key, int n, const char* message) {
    char name[32];
    std::snprintf(name, sizeof(name), key, n);
    const char* jointName = args.GetString(name, "");
    const int joint = animator->FindJoint(jointName);
    if (joint == -1) gameLocal.Error(message, jointName);
    return joint;
}

// Unlike RequiredJoint, a joint that is not found is returned as -1 without an error, and Init
// falls back to a default direction.
int OptionalJoint(const hxAnimator* animator, const hxDict& args, const char* key, int n) {
    char name[32];
    std::snprintf(name, sizeof(name), key, n);
    return animator->FindJoint(args.GetString(name, ""));
}

// Defaults are given as text so that they pass through the same conversion as spawn args. Text
// that does not start with a number reads as 0, not as the default.
float KeyFloat(const hxDict& args, const char* key, const char* defaultText) {
    return static_cast<float>(std::atof(args.GetString(key, defaultText)));
}

}  // namespace

// Reads the leg setup from the owner's spawn args and measures the reference pose, so that
// Evaluate needs only joint handles, two bone lengths per leg and the stored rotations.
bool hxIK_Walk::Init(hxEntity* newOwner, const char* poseAnimName, const hxVec3& offset) {
    if (newOwner == nullptr) return false;
    const hxDict& args = newOwner->spawnArgs;
    // A negative count is no legs: saved as it is, it would be refused on restore.
    numLegs = std::clamp(std::atoi(args.GetString("ik_numLegs", "0")), 0, MAX_LEGS);
    // An entity without legs is a success, but it returns before binding an owner and without
    // setting ready.
    if (numLegs == 0) return true;
    if (!BindOwner(newOwner, poseAnimName, offset)) return false;

    std::vector<hxJointMat> pose(static_cast<size_t>(animator->JointCount()));
    // If the pose cannot be built, every joint gets the same matrix. All bone lengths then come
    // out as 0, and SolveMiddleJoint treats any real distance as out of reach.
    if (!BuildReferencePose(pose.data(), animator->JointCount())) pose.assign(pose.size(), hxJointMat{});

    legMask = 0;
    for (int i = 0; i < numLegs; i++) {
        const int n = i + 1;
        footJoint[i] = RequiredJoint(animator, args, "ik_foot%d", n, "hxIK_Walk::Init: invalid foot joint '%s'");
        ankleJoint[i] = RequiredJoint(animator, args, "ik_ankle%d", n, "hxIK_Walk::Init: invalid ankle joint '%s'");
        kneeJoint[i] = RequiredJoint(animator, args, "ik_knee%d", n, "hxIK_Walk::Init: invalid knee joint '%s'\n");
        hipJoint[i] = RequiredJoint(animator, args, "ik_hip%d", n, "hxIK_Walk::Init: invalid hip joint '%s'\n");
        dirJoint[i] = OptionalJoint(animator, args, "ik_dir%d", n);
        legMask |= 1 << i;
    }
    waistJoint = animator->FindJoint(args.GetString("ik_waist", ""));
    if (waistJoint == -1) {
        gameLocal.Error("hxIK_Walk::Init: invalid waist joint '%s'\n", args.GetString("ik_waist", ""));
    }

    const auto position = [&pose](int joint) { return pose[static_cast<size_t>(joint)].GetTranslation(); };
    for (int i = 0; i < numLegs; i++) {
        lastAnkleHeight[i] = 0.0f;
        const hxVec3 hip = position(hipJoint[i]);
        const hxVec3 knee = position(kneeJoint[i]);
        const hxVec3 ankle = position(ankleJoint[i]);
        const hxMat3 hipAxis = JointAxis(pose[static_cast<size_t>(hipJoint[i])]);
        const hxMat3 kneeAxis = JointAxis(pose[static_cast<size_t>(kneeJoint[i])]);
        // The bend direction points from the knee to the direction joint, or along the model's x
        // axis if there is none. It is stored relative to both the hip and the knee, so each copy
        // later follows its own joint's animation.
        const hxVec3 dir = dirJoint[i] != -1 ? position(dirJoint[i]) - knee : hxVec3(1.0f, 0.0f, 0.0f);
        hipBendLocal[i] = JointLocal(hipAxis, dir);
        kneeBendLocal[i] = JointLocal(kneeAxis, dir);
        thighLength[i] = RootOf((knee - hip).LengthSqr());
        shinLength[i] = RootOf((ankle - knee).LengthSqr());
        hxMat3 frame;
        BoneFrame(hip, knee, dir, frame);
        // Stores the joint's rotation relative to its bone frame. Evaluate multiplies this by the
        // solved bone frame to get the new joint rotation; if the bone has not moved, frame
        // transpose times frame cancels and the original joint axis comes out.
        hipFromThigh[i] = hipAxis * frame.Transpose();
        BoneFrame(knee, ankle, dir, frame);
        kneeFromShin[i] = kneeAxis * frame.Transpose();
    }

    smoothing = KeyFloat(args, "ik_smoothing", "0.75");
    waistSmoothing = KeyFloat(args, "ik_waistSmoothing", "0.75");
    footShift = KeyFloat(args, "ik_footShift", "0");
    waistShift = KeyFloat(args, "ik_waistShift", "0");
    minWaistFloorDist = KeyFloat(args, "ik_minWaistFloorDist", "0");
    minWaistAnkleDist = KeyFloat(args, "ik_minWaistAnkleDist", "0");
    footUpTrace = KeyFloat(args, "ik_footUpTrace", "32");
    footDownTrace = KeyFloat(args, "ik_footDownTrace", "32");
    tiltWaist = std::atoi(args.GetString("ik_tiltWaist", "0")) != 0;
    usePivot = std::atoi(args.GetString("ik_usePivot", "0")) != 0;

    // The foot is a flat square centred on its position: size 4 gives h = 2 and corners at plus
    // and minus 2. A size of 0 or less builds no polygon and leaves footClip as it was.
    const float h = KeyFloat(args, "ik_footSize", "4") * 0.5f;
    if (h > 0.0f) {
        const hxVec3 points[4] = {hxVec3(h, h, 0.0f), hxVec3(-h, h, 0.0f), hxVec3(-h, -h, 0.0f), hxVec3(h, -h, 0.0f)};
        hxTraceModel trm;
        trm.SetupPolygon(points, 4);
        // footClip is owned by this object. Init may run again, so the former model has to go
        // before the pointer is replaced.
        delete footClip;
        footClip = new hxClipModel(trm);
    }
    ready = true;
    return true;
}

void hxIK_Walk::EnableAllLegs() {
    // A negative count gives no legs; the shift stays inside the int.
    legMask = numLegs > 0 ? static_cast<int32_t>((1u << std::min(numLegs, MAX_LEGS)) - 1u) : 0;
    // Clearing the history makes the next Evaluate only record heights, so the legs do not blend
    // from positions of long ago.
    historyValid = false;
}

void hxIK_Walk::DisableAllLegs() {
    legMask = 0;
    historyValid = false;
}

// The history stays valid here and in DisableOneLeg, so a single leg blends in or out through the
// smoothing. The shift is masked to 31 because shifting a 32-bit value by 32 or more, or by a
// negative count, is undefined.
void hxIK_Walk::EnableOneLeg(int leg) {
    legMask = static_cast<int32_t>(static_cast<uint32_t>(legMask) | (1u << (leg & 31)));
}

void hxIK_Walk::DisableOneLeg(int leg) {
    legMask = static_cast<int32_t>(static_cast<uint32_t>(legMask) & ~(1u << (leg & 31)));
}

namespace {

// The contacts of the physics include an entity of the lift class.
bool StandsOnPlat(const hxPhysics* physics) {
    for (int i = 0; i < physics->ContactCount(); i++) {
        const int number = physics->ContactAt(i).entityNumber;
        if (number < 0 || number >= MAX_GENTITIES) continue;
        const hxEntity* entity = gameLocal.entities[number];
        if (entity != nullptr && entity->IsType(hxPlat::Type)) return true;
    }
    return false;
}

// Degrees wrapped into (-180, 180].
float WrapDelta(float delta) {
    if (delta >= 360.0f || delta < 0.0f) delta -= 360.0f * std::floor(delta / 360.0f);
    if (delta > 180.0f) delta -= 360.0f;
    return delta;
}

void DrawFoot(const hxClipModel* clip, const hxTrace& trace) {
    const hxTraceModel* trm = clip->GetTraceModel();
    if (trm == nullptr || gameLocal.renderWorld == nullptr) return;
    hxFixedWinding winding;
    winding.SetNumPoints(trm->numVerts);
    for (int i = 0; i < trm->numVerts; i++) {
        winding[i] = hxVec5(trm->verts[i].x, trm->verts[i].y, trm->verts[i].z, 0.0f, 0.0f);
    }
    gameLocal.renderWorld->DrawDebugWinding(DEBUG_RED, winding, trace.endPosition, trace.endOrientation, 0, false);
}

}  // namespace

// Places the feet on the floor for one frame. It takes the animated pose, traces the floor under
// each foot, shifts the ankles, moves the waist so that the legs can reach, solves the knees and
// hands the result to the animator as joint overrides. Nothing happens outside a new game frame,
// which keeps the smoothing from advancing twice in one.
void hxIK_Walk::Evaluate() {
    if (owner == nullptr || animator == nullptr || owner->physics == nullptr || !gameLocal.newFrame ||
        legMask == 0 || numLegs <= 0) {
        return;
    }
    const int legs = std::min(numLegs, MAX_LEGS);
    const int t = gameLocal.gameTime;
    const hxPhysics* physics = owner->physics;

    // Heights are dot products with this vector throughout, so the code follows the direction of
    // gravity and does not assume that z is up.
    const hxVec3 up = -physics->GravityDirection();
    const hxVec3 origin = physics->OriginOf(0);
    const hxMat3& axis = owner->renderEntity.axis;
    const float originHeight = up * origin;
    const hxVec3 modelOrigin = origin + extraOffset * axis;
    animator->BuildFrame(t, false);

    // Joints the animator cannot answer stay at the model origin.
    const auto jointAt = [&](int joint, hxVec3& position, hxMat3& rotation) {
        position.Zero();
        rotation = hxMat3::IDENTITY;
        animator->JointTransformAt(joint, t, position, rotation);
    };

    hxVec3 footPos[MAX_LEGS];
    int lowestLeg = 0;
    float lowestHeight = 1e30f;
    for (int i = 0; i < legs; i++) {
        hxVec3 f;
        hxMat3 r;
        jointAt(footJoint[i], f, r);
        footPos[i] = modelOrigin + f * axis;
        const float height = up * footPos[i];
        if (height < lowestHeight) {
            lowestHeight = height;
            lowestLeg = i;
        }
    }

    // The lowest foot is held at a fixed world point while the body turns, so it does not slide. A
    // new point is taken when another foot becomes the lowest or the heading has moved too far
    // from the one stored with the point.
    if (usePivot) {
        const float heading = axis[0].ToYaw();
        bool keep = false;
        if (lowestLeg == pivotLeg) {
            keep = std::fabs(WrapDelta(heading - pivotHeading)) <= PIVOT_KEEP_DEGREES;
            if (keep) footPos[pivotLeg] = pivotPoint;
        }
        if (!keep) {
            pivotLeg = lowestLeg;
            pivotHeading = heading;
            hxVec3 f;
            hxMat3 r;
            jointAt(footJoint[lowestLeg], f, r);
            pivotPoint = modelOrigin + f * axis;
            footPos[lowestLeg] = pivotPoint;
        }
    }

    float floorHeight[MAX_LEGS] = {};
    for (int i = 0; i < legs; i++) {
        // The floor height of a leg outside the mask stays 0 and is not read later, because the
        // shift below tests the same bit.
        if ((legMask & (1 << i)) == 0) continue;
        const hxVec3 start = footPos[i] + up * footUpTrace;
        const hxVec3 end = footPos[i] - up * footDownTrace;
        hxTrace result{};
        gameLocal.Translation(owner, result, start, end, footClip, hxMat3::IDENTITY, FOOT_TRACE_MASK, owner);
        floorHeight[i] = up * result.endPosition;
        if (ik_debug.IntegerValue() != 0 && footClip != nullptr) DrawFoot(footClip, result);
    }

    const bool onGround = physics->TouchesGround();
    const bool onPlat = StandsOnPlat(physics);

    hxVec3 ankle[MAX_LEGS];
    hxMat3 ankleRot[MAX_LEGS];
    float smallestShift = 1e30f;
    float highestAnkle = -1e30f;
    for (int i = 0; i < legs; i++) {
        // The animation is taken to stand on a floor at the owner's origin height, so only the
        // difference from it moves the leg. With the origin at 64, the floor at 56 and no foot
        // shift, the ankle goes down by 8. In the air, or with the leg switched off, the target is
        // the plain animation.
        float shift = onGround && (legMask & (1 << i)) != 0 ? floorHeight[i] - originHeight + footShift : 0.0f;
        // Taken before smoothing, so the waist aims for the lowest real floor and gets its own
        // smoothing later. A switched-off leg counts with 0.
        smallestShift = std::min(smallestShift, shift);
        hxVec3 a;
        jointAt(ankleJoint[i], a, ankleRot[i]);
        ankle[i] = modelOrigin + a * axis;
        const float ankleHeight = up * ankle[i];
        // Smoothing is the share of the old gap that remains each frame: from 10 toward 14 with
        // 0.75, the ankle lands at 14 - 4 * 0.75 = 11. It is skipped on a lift, where the floor
        // itself moves and the feet would trail behind it.
        if (historyValid && !onPlat) shift -= (shift + ankleHeight - lastAnkleHeight[i]) * smoothing;
        highestAnkle = std::max(highestAnkle, shift + ankleHeight);
        lastAnkleHeight[i] = shift + ankleHeight;
        ankle[i] += up * shift;
    }

    hxVec3 w;
    hxMat3 waistRot;
    jointAt(waistJoint, w, waistRot);
    const hxVec3 waist = modelOrigin + w * axis;
    // The waist follows the foot that has to go lowest; otherwise that leg might be too short to
    // reach its floor.
    waistDisplacement = up * (smallestShift + waistShift);
    // Only a waist on its way down is checked against the floor. The trace reaches past the target
    // by the required distance, and any shortfall is added back.
    if (minWaistFloorDist > 0.0f && up * waistDisplacement < 0.0f) {
        hxTrace result{};
        gameLocal.Translation(owner, result, waist, waist + waistDisplacement - up * minWaistFloorDist, footClip, axis,
                              FOOT_TRACE_MASK, owner);
        const float gap = up * (waist + waistDisplacement - result.endPosition);
        if (gap < minWaistFloorDist) waistDisplacement += up * (minWaistFloorDist - gap);
    }
    // Keeps the waist above the highest ankle: with the waist at 40, that ankle at 30 and a
    // minimum of 16, the gap is 10 and the waist rises by 6.
    if (minWaistAnkleDist > 0.0f) {
        const float gap = up * (waist + waistDisplacement) - highestAnkle;
        if (gap < minWaistAnkleDist) waistDisplacement += up * (minWaistAnkleDist - gap);
    }
    if (historyValid) waistDisplacement -= up * ((up * (waist + waistDisplacement) - lastWaistHeight) * waistSmoothing);
    lastWaistHeight = up * (waist + waistDisplacement);

    // The first pass after a reset has no earlier heights to blend from. It only stores them and
    // leaves the pose alone; overrides start with the next evaluation.
    if (!historyValid) {
        historyValid = true;
        return;
    }

    const hxMat3 axisT = axis.Transpose();
    hxMat3 hipRot[MAX_LEGS];
    hxMat3 kneeRot[MAX_LEGS];
    for (int i = 0; i < legs; i++) {
        hxVec3 h, k;
        hxMat3 rh, rk;
        jointAt(hipJoint[i], h, rh);
        jointAt(kneeJoint[i], k, rk);
        // The hip is carried along by the waist displacement, since the waist override below moves
        // it. The ankle is already at its final place, so only the knee remains to be solved.
        const hxVec3 hip = modelOrigin + waistDisplacement + h * axis;
        const hxVec3 hipDir = hipBendLocal[i] * rh * axis;
        const hxVec3 kneeDir = kneeBendLocal[i] * rk * axis;
        hxVec3 knee;
        SolveMiddleJoint(hip, ankle[i], kneeDir, thighLength[i], shinLength[i], knee);
        if (ik_debug.IntegerValue() != 0) DrawLimb(hip, knee, ankle[i], hipDir, kneeDir);
        hxMat3 frame;
        BoneFrame(hip, knee, hipDir, frame);
        // The bone frame is in world space. The transposed owner axis takes the owner's rotation
        // out again, because the overrides are in model space like the rotations read from the
        // animator.
        hipRot[i] = hipFromThigh[i] * frame * axisT;
        BoneFrame(knee, ankle[i], kneeDir, frame);
        kneeRot[i] = kneeFromShin[i] * frame * axisT;
    }

    // The waist keeps its animated rotation and only changes position. The ankles below also get
    // their animated rotation back, so the feet do not turn with the corrected shins.
    animator->SetJointRotation(waistJoint, JOINTMOD_WORLD_OVERRIDE, waistRot);
    animator->SetJointOffset(waistJoint, JOINTMOD_WORLD_OVERRIDE,
                             JointLocal(axis, waist + waistDisplacement - modelOrigin));
    for (int i = 0; i < legs; i++) {
        animator->SetJointRotation(hipJoint[i], JOINTMOD_WORLD_OVERRIDE, hipRot[i]);
        animator->SetJointRotation(kneeJoint[i], JOINTMOD_WORLD_OVERRIDE, kneeRot[i]);
        animator->SetJointRotation(ankleJoint[i], JOINTMOD_WORLD_OVERRIDE, ankleRot[i]);
    }
    modsApplied = true;
}

// Undoes exactly what Evaluate sets: rotation and offset of the waist, and rotation of hip, knee
// and ankle. A joint newly overridden there has to be cleared here too. Without applied overrides
// the call does nothing.
void hxIK_Walk::ResetJointMods() {
    if (owner == nullptr || animator == nullptr || !modsApplied) return;
    animator->SetJointRotation(waistJoint, JOINTMOD_NONE, hxMat3::IDENTITY);
    animator->SetJointOffset(waistJoint, JOINTMOD_NONE, hxVec3(0.0f, 0.0f, 0.0f));
    for (int i = 0; i < std::min(numLegs, MAX_LEGS); i++) {
        animator->SetJointRotation(hipJoint[i], JOINTMOD_NONE, hxMat3::IDENTITY);
        animator->SetJointRotation(kneeJoint[i], JOINTMOD_NONE, hxMat3::IDENTITY);
        animator->SetJointRotation(ankleJoint[i], JOINTMOD_NONE, hxMat3::IDENTITY);
    }
    modsApplied = false;
}

// ---- Save and restore: the arrays go whole, value by value ----------------------------------

namespace {

// The array size is deduced from the argument, so each helper handles the full declared array
// whatever numLegs is. This keeps the record the same length for every leg count.
template <int N>
void WriteInts(hxSaveGame* savefile, const int32_t (&values)[N]) {
    for (int32_t v : values) savefile->WriteInt(v);
}
template <int N>
void ReadInts(hxRestoreGame* savefile, int32_t (&values)[N]) {
    for (int32_t& v : values) savefile->ReadInt(v);
}
template <int N>
void WriteFloats(hxSaveGame* savefile, const float (&values)[N]) {
    for (float v : values) savefile->WriteFloat(v);
}
template <int N>
void ReadFloats(hxRestoreGame* savefile, float (&values)[N]) {
    for (float& v : values) savefile->ReadFloat(v);
}
template <int N>
void WriteVecs(hxSaveGame* savefile, const hxVec3 (&values)[N]) {
    for (const hxVec3& v : values) savefile->WriteVec3(v);
}
template <int N>
void ReadVecs(hxRestoreGame* savefile, hxVec3 (&values)[N]) {
    for (hxVec3& v : values) savefile->ReadVec3(v);
}
template <int N>
void WriteMats(hxSaveGame* savefile, const hxMat3 (&values)[N]) {
    for (const hxMat3& m : values) savefile->WriteMat3(m);
}
template <int N>
void ReadMats(hxRestoreGame* savefile, hxMat3 (&values)[N]) {
    for (hxMat3& m : values) savefile->ReadMat3(m);
}

}  // namespace

// Writes the base record first, then the leg data in the exact order Restore reads it. The values
// are not tagged, so a field added or moved in one must be added or moved in the other.
void hxIK_Walk::Save(hxSaveGame* savefile) const {
    hxIK::Save(savefile);
    savefile->WriteClipModel(footClip);
    savefile->WriteInt(numLegs);
    savefile->WriteInt(legMask);
    WriteInts(savefile, footJoint);
    WriteInts(savefile, ankleJoint);
    WriteInts(savefile, kneeJoint);
    WriteInts(savefile, hipJoint);
    WriteInts(savefile, dirJoint);
    savefile->WriteInt(waistJoint);
    WriteVecs(savefile, hipBendLocal);
    WriteVecs(savefile, kneeBendLocal);
    WriteFloats(savefile, thighLength);
    WriteFloats(savefile, shinLength);
    WriteMats(savefile, hipFromThigh);
    WriteMats(savefile, kneeFromShin);
    for (float v : {smoothing, waistSmoothing, footShift, waistShift, minWaistFloorDist, minWaistAnkleDist, footUpTrace,
                    footDownTrace}) {
        savefile->WriteFloat(v);
    }
    savefile->WriteBool(tiltWaist);
    savefile->WriteBool(usePivot);
    savefile->WriteInt(pivotLeg);
    savefile->WriteFloat(pivotHeading);
    savefile->WriteVec3(pivotPoint);
    savefile->WriteBool(historyValid);
    savefile->WriteFloat(lastWaistHeight);
    WriteFloats(savefile, lastAnkleHeight);
    savefile->WriteVec3(waistDisplacement);
}

void hxIK_Walk::Restore(hxRestoreGame* savefile) {
    hxIK::Restore(savefile);
    // The old clip model is released before the pointer is overwritten, as this object owns it.
    delete footClip;
    footClip = nullptr;
    savefile->ReadClipModel(footClip);
    int32_t legs = 0;
    savefile->ReadInt(legs);
    // The error may return (an editor is open): the object keeps no legs then.
    const bool legsFit = legs >= 0 && legs <= MAX_LEGS;
    // Numbers outside 0 to MAX_LEGS would index past the arrays. Reading goes on after the error
    // so that the rest of the record is still consumed in step.
    numLegs = legsFit ? legs : 0;
    if (!legsFit) savefile->Error("hxIK_Walk::Restore: %d legs", legs);
    savefile->ReadInt(legMask);
    ReadInts(savefile, footJoint);
    ReadInts(savefile, ankleJoint);
    ReadInts(savefile, kneeJoint);
    ReadInts(savefile, hipJoint);
    ReadInts(savefile, dirJoint);
    savefile->ReadInt(waistJoint);
    ReadVecs(savefile, hipBendLocal);
    ReadVecs(savefile, kneeBendLocal);
    ReadFloats(savefile, thighLength);
    ReadFloats(savefile, shinLength);
    ReadMats(savefile, hipFromThigh);
    ReadMats(savefile, kneeFromShin);
    for (float* v : {&smoothing, &waistSmoothing, &footShift, &waistShift, &minWaistFloorDist, &minWaistAnkleDist,
                     &footUpTrace, &footDownTrace}) {
        savefile->ReadFloat(*v);
    }
    savefile->ReadBool(tiltWaist);
    savefile->ReadBool(usePivot);
    int32_t pivot = -1;
    savefile->ReadInt(pivot);
    // The pivot leg indexes the foot positions in Evaluate. -1 means no pivot yet and never equals
    // a lowest leg, so the next evaluation with the pivot in use picks a fresh one.
    pivotLeg = pivot >= -1 && pivot < MAX_LEGS ? pivot : -1;
    if (pivotLeg != pivot) savefile->Error("hxIK_Walk::Restore: pivot leg %d", pivot);
    savefile->ReadFloat(pivotHeading);
    savefile->ReadVec3(pivotPoint);
    // The history is restored together with the last heights, so smoothing continues from the
    // saved pose without a recording pass.
    savefile->ReadBool(historyValid);
    savefile->ReadFloat(lastWaistHeight);
    ReadFloats(savefile, lastAnkleHeight);
    savefile->ReadVec3(waistDisplacement);
}
