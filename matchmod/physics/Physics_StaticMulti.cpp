// The static-multi physics: bodies added by clip-model identifier and trimmed, placing one body
// or all of them rigidly, following the master, the combined bounds, the snapshot of every pose
// and the save record.
#include "matchmod/physics/Physics_StaticMulti.h"

#include "baselib/math/Quat.h"
#include "baselib/math/Rotation.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/physics/Clip.h"
#include "matchmod/physics/Force.h"

#include <algorithm>
#include <bit>

// Runs a group of motionless bodies as one physics object. Two parallel lists, poses and
// clipModels, share the body id as index, so each change of length must be made to both. Methods
// taking an id act on that body, and many treat -1 as the whole group, with body 0 as the
// reference for rigid placement. A pose change is followed by Relink so that collision sees it,
// and while bound, Simulate rebuilds world poses from the local ones and the master's frame.
HX_CLASS_DECLARATION(hxPhysics, hxPhysics_StaticMulti)

namespace {

// Step in which both lists allocate; the same value for both keeps their capacities in line.
constexpr int LIST_GRANULARITY = 16;
const hxVec3 kZeroVector(0.0f, 0.0f, 0.0f);
const hxVec3 kGravityDirection(0.0f, 0.0f, -1.0f);
// A saved pose: two vectors and two matrices of 32-bit floats.
constexpr int SAVED_POSE_BYTES = (3 + 9 + 3 + 9) * 4;
// A saved clip-model entry is at least its presence flag.
constexpr int SAVED_CLIP_ENTRY_BYTES = 1;
// Bits of the pose count in a snapshot.
constexpr int POSE_COUNT_BITS = 8;

int32_t FloatBits(float value) { return std::bit_cast<int32_t>(value); }
float BitsFloat(int32_t bits) { return std::bit_cast<float>(bits); }

// Twelve 32-bit fields: origin and axis quaternion plainly, the local pair against them.
void WritePose(hxDeltaBitMsg& msg, const hxStaticPose& pose) {
    const hxCQuat q = pose.axis.ToCompactQuat();
    const hxCQuat lq = pose.localAxis.ToCompactQuat();
    const int32_t world[6] = {FloatBits(pose.origin.x), FloatBits(pose.origin.y), FloatBits(pose.origin.z),
                              FloatBits(q.x), FloatBits(q.y), FloatBits(q.z)};
    const int32_t local[6] = {FloatBits(pose.localOrigin.x), FloatBits(pose.localOrigin.y),
                              FloatBits(pose.localOrigin.z), FloatBits(lq.x), FloatBits(lq.y), FloatBits(lq.z)};
    // World fields come before any delta because they are the bases. For an unbound body at x = 64
    // the local x has the same bits, so the delta has no difference to send.
    for (int32_t bits : world) msg.WriteBits(bits, 32);
    for (int i = 0; i < 6; i++) msg.WriteDelta(world[i], local[i], 32);
}

hxStaticPose ReadPose(hxDeltaBitMsg& msg) {
    int32_t world[6];
    int32_t local[6];
    for (int32_t& bits : world) bits = msg.ReadBits(32);
    for (int i = 0; i < 6; i++) local[i] = msg.ReadDelta(world[i], 32);
    // Built complete and returned by value, so a caller can read a pose from the stream and still
    // discard it.
    hxStaticPose pose;
    pose.origin.Set(BitsFloat(world[0]), BitsFloat(world[1]), BitsFloat(world[2]));
    pose.axis = hxCQuat(BitsFloat(world[3]), BitsFloat(world[4]), BitsFloat(world[5])).ToMat3();
    pose.localOrigin.Set(BitsFloat(local[0]), BitsFloat(local[1]), BitsFloat(local[2]));
    pose.localAxis = hxCQuat(BitsFloat(local[3]), BitsFloat(local[4]), BitsFloat(local[5])).ToMat3();
    return pose;
}

}  // namespace

// Starts with one empty body, so id 0 can be placed before any clip model is set.
hxPhysics_StaticMulti::hxPhysics_StaticMulti() {
    poses.SetGranularity(LIST_GRANULARITY);
    clipModels.SetGranularity(LIST_GRANULARITY);
    poses.Append(hxStaticPose{});
    clipModels.Append(nullptr);
}

hxPhysics_StaticMulti::~hxPhysics_StaticMulti() {
    // Done while the bodies still exist, and only if the owner really uses this object; an owner
    // with another physics installed keeps it.
    if (owner != nullptr && owner->physics == this) owner->InstallPhysics(nullptr);
    hxForce::NotifyPhysicsRemoved(this);
    // The object owns its clip models, so they are deleted here; clearing the list alone would
    // leak them.
    clipModels.DeleteAll();
    poses.Clear();
}

void hxPhysics_StaticMulti::Relink(int id) {
    hxClipModel* model = clipModels[id];
    // Passes the body id along with the pose, so the link ties the model to its place in the
    // lists. Empty bodies are skipped, which lets callers relink any valid id without testing.
    if (model != nullptr) model->LinkIntoSectors(owner, id, poses[id].origin, poses[id].axis, -1);
}

bool hxPhysics_StaticMulti::MasterFrameOf(hxVec3& origin, hxMat3& axis) const {
    // Without an owner or a master frame the outputs become zero and identity, so callers may
    // ignore the result: world = 0 + local * identity is then just the local pose.
    if (owner != nullptr && owner->MasterFrame(origin, axis)) return true;
    origin.Zero();
    axis = hxMat3::IDENTITY;
    return false;
}

void hxPhysics_StaticMulti::SetClipModel(hxClipModel* model, float, int id, bool freeOld) {
    // Negative ids are refused, including the -1 that means all bodies elsewhere: a model belongs
    // to one body.
    if (id < 0) return;
    // Bodies are added one id at a time (a pane's thousands of shards): grow by doubling.
    if (id >= poses.NumAllocated()) {
        // With 16 entries allocated, id 16 gives max(17, 32) = 32, and id 100 gives max(101, 32) =
        // 101. Growing by a fixed step would copy the lists far more often when bodies arrive one
        // by one.
        const int capacity = std::max(id + 1, poses.NumAllocated() * 2);
        poses.Resize(capacity);
        clipModels.Resize(capacity);
    }
    // Fills any gap with empty bodies at default poses: setting id 3 on a list of one creates 1, 2
    // and 3, of which 1 and 2 have no model.
    while (poses.Num() <= id) {
        poses.Append(hxStaticPose{});
        clipModels.Append(nullptr);
    }
    // Setting the same model again must not delete it, as it is stored and linked right after.
    // With freeOld false the old model passes to the caller.
    if (clipModels[id] != nullptr && clipModels[id] != model && freeOld) delete clipModels[id];
    clipModels[id] = model;
    Relink(id);
    // Trailing empty bodies go; body 0 always stays.
    int last = 0;
    // Finds the last body with a model. With models at 0 and 2 only, clearing 2 leaves last = 0
    // and both lists shrink to one entry. The trimmed poses are lost too, so set a body's model
    // before placing it.
    for (int i = clipModels.Num() - 1; i >= 1; i--) {
        if (clipModels[i] != nullptr) {
            last = i;
            break;
        }
    }
    poses.SetNum(last + 1, false);
    clipModels.SetNum(last + 1, false);
}

hxClipModel* hxPhysics_StaticMulti::ClipModelAt(int id) const {
    if (InRange(id) && clipModels[id] != nullptr) return clipModels[id];
    // Never null: a missing model or a bad id yields the shared scratch box, which callers must
    // not delete or take for a body of this object.
    return &hxClipModel::ScratchBoxModel();
}

void hxPhysics_StaticMulti::AssignContents(int contents, int id) {
    // -1 reaches every body that has a model; other ids outside the list are ignored.
    if (id == -1) {
        for (int i = 0; i < clipModels.Num(); i++) {
            if (clipModels[i] == nullptr) continue;
            clipModels[i]->SetContents(contents);
        }
    } else if (InRange(id) && clipModels[id] != nullptr) {
        clipModels[id]->SetContents(contents);
    }
}

int hxPhysics_StaticMulti::ContentsOf(int id) const {
    if (id == -1) {
        // The group's contents are the union of the bits: models with 1 and 4 report 5.
        int contents = 0;
        for (int i = 0; i < clipModels.Num(); i++) {
            if (clipModels[i] != nullptr) contents |= clipModels[i]->contents;
        }
        return contents;
    }
    if (InRange(id) && clipModels[id] != nullptr) return clipModels[id]->contents;
    return 0;
}

// One record for the whole class, rebuilt at each call.
const hxBounds& hxPhysics_StaticMulti::WorldBoundsOf(int id) const {
    // An empty body reports zero bounds, as does a bad id; only -1 goes on to the combined box.
    if (InRange(id)) return clipModels[id] != nullptr ? clipModels[id]->absoluteBounds : hxBounds::ZERO;
    if (id != -1) return hxBounds::ZERO;
    static hxBounds combined;
    // Starts inside out so that the first model replaces both corners. If no body has a model, the
    // result stays inverted, with minimum 1e30 above maximum -1e30, and callers should expect
    // that.
    combined = hxBounds(hxVec3(1e30f, 1e30f, 1e30f), hxVec3(-1e30f, -1e30f, -1e30f));
    for (int i = 0; i < clipModels.Num(); i++) {
        const hxClipModel* model = clipModels[i];
        if (model == nullptr) continue;
        for (int axis = 0; axis < 3; axis++) {
            combined[0][axis] = std::min(combined[0][axis], model->absoluteBounds[0][axis]);
            combined[1][axis] = std::max(combined[1][axis], model->absoluteBounds[1][axis]);
        }
    }
    return combined;
}

const hxBounds& hxPhysics_StaticMulti::LocalBoundsOf(int id) const {
    if (InRange(id)) return clipModels[id] != nullptr ? clipModels[id]->bounds : hxBounds::ZERO;
    if (id != -1) return hxBounds::ZERO;
    static hxBounds local;
    // Copies the combined world box, then moves it by the origin of the first model found. A world
    // range of 90 to 130 with that origin at 100 becomes -10 to 30. The box is shifted but not
    // rotated back. The static record is shared, so the next call for -1 on any object overwrites
    // it.
    local = WorldBoundsOf(-1);
    for (int i = 0; i < clipModels.Num(); i++) {
        if (clipModels[i] == nullptr) continue;
        local[0] -= clipModels[i]->origin;
        local[1] -= clipModels[i]->origin;
        break;
    }
    return local;
}

bool hxPhysics_StaticMulti::Simulate(int, int) {
    // An unbound group has nothing to follow, so it reports no movement; a bound one reports true
    // even when its master stood still.
    if (!bound) return false;
    hxVec3 mo;
    hxMat3 ma;
    MasterFrameOf(mo, ma);
    for (int i = 0; i < poses.Num(); i++) {
        hxStaticPose& pose = poses[i];
        // The local offset is turned by the master's axis before the master's origin is added.
        // With an unturned master at (100, 0, 0), a local origin of (10, 0, 0) lands at (110, 0,
        // 0).
        pose.origin = mo + pose.localOrigin * ma;
        // A body that is not orientated still circles a turning master through its origin, but
        // keeps its own facing.
        pose.axis = orientated ? pose.localAxis * ma : pose.localAxis;
        Relink(i);
    }
    return true;
}

void hxPhysics_StaticMulti::ImpactInfoAt(int, const hxVec3&, hxImpactInfo* info) const {
    if (info != nullptr) *info = hxImpactInfo{};
}

void hxPhysics_StaticMulti::PlaceOrigin(const hxVec3& origin, int id) {
    if (InRange(id)) {
        hxStaticPose& pose = poses[id];
        // The given origin is in the master's frame while bound and in world space otherwise.
        // Storing it as the local origin keeps the next Simulate from undoing the placement.
        pose.localOrigin = origin;
        if (bound) {
            hxVec3 mo;
            hxMat3 ma;
            MasterFrameOf(mo, ma);
            pose.origin = mo + origin * ma;
        } else {
            pose.origin = origin;
        }
        Relink(id);
        return;
    }
    // Only -1 moves the group; a bad id does nothing, and an empty list has no body 0 to measure
    // from.
    if (id != -1 || poses.Num() == 0) return;
    hxVec3 target = origin;
    if (bound) {
        hxVec3 mo;
        hxMat3 ma;
        MasterFrameOf(mo, ma);
        target = mo + origin * ma;
    }
    // The step that brings body 0 to the target is applied to every body, so their spacing is
    // kept. Unbound bodies at x = 0 and 10, placed at 5, end at 5 and 15.
    ShiftBy(target - poses[0].origin, -1);
}

void hxPhysics_StaticMulti::PlaceAxis(const hxMat3& axis, int id) {
    if (InRange(id)) {
        hxStaticPose& pose = poses[id];
        pose.localAxis = axis;
        // The master's axis counts only when the group is orientated, matching what Simulate does
        // each frame.
        if (bound && orientated) {
            hxVec3 mo;
            hxMat3 ma;
            MasterFrameOf(mo, ma);
            pose.axis = axis * ma;
        } else {
            pose.axis = axis;
        }
        Relink(id);
        return;
    }
    if (id != -1 || poses.Num() == 0) return;
    hxMat3 target = axis;
    if (bound) {
        hxVec3 mo;
        hxMat3 ma;
        MasterFrameOf(mo, ma);
        target = axis * ma;
    }
    // Vectors multiply from the left here, so old axis * (transposed old axis * target) = target:
    // the product is the turn still missing. The transpose serves as the inverse, which needs a
    // pure rotation in body 0.
    hxRotation rotation = (poses[0].axis.Transpose() * target).ToRotation();
    // Turning about body 0's origin leaves that body in place while the others swing round it;
    // another centre would shift the whole group.
    rotation.SetOrigin(poses[0].origin);
    TurnBy(rotation, -1);
}

void hxPhysics_StaticMulti::ShiftBody(int id, const hxVec3& translation) {
    // Local and world origin move together, so an unbound body keeps them equal, as the snapshot's
    // deltas expect.
    poses[id].localOrigin += translation;
    poses[id].origin += translation;
    Relink(id);
}

void hxPhysics_StaticMulti::ShiftBy(const hxVec3& translation, int id) {
    if (InRange(id)) {
        ShiftBody(id, translation);
    } else if (id == -1) {
        for (int i = 0; i < poses.Num(); i++) ShiftBody(i, translation);
    }
}

void hxPhysics_StaticMulti::TurnBody(int id, const hxRotation& rotation, const hxMat3& r) {
    hxVec3 mo(0.0f, 0.0f, 0.0f);
    hxMat3 ma = hxMat3::IDENTITY;
    // An unbound body is turned with a zero origin and identity axis, so no master is asked for a
    // frame.
    if (bound) MasterFrameOf(mo, ma);
    TurnStaticPose(poses[id], rotation, r, bound, mo, ma);
    Relink(id);
}

void hxPhysics_StaticMulti::TurnBy(const hxRotation& rotation, int id) {
    // The matrix is worked out once and shared by every body instead of being derived again inside
    // the loop.
    const hxMat3 r = rotation.ToMat3();
    if (InRange(id)) {
        TurnBody(id, rotation, r);
    } else if (id == -1) {
        for (int i = 0; i < poses.Num(); i++) TurnBody(i, rotation, r);
    }
}

const hxVec3& hxPhysics_StaticMulti::OriginOf(int id) const {
    // Ids outside the list, -1 among them, fall back to body 0, which stands for the group; only
    // an empty list gives the constant.
    if (InRange(id)) return poses[id].origin;
    return poses.Num() > 0 ? poses[0].origin : kZeroVector;
}

const hxMat3& hxPhysics_StaticMulti::AxisOf(int id) const {
    if (InRange(id)) return poses[id].axis;
    return poses.Num() > 0 ? poses[0].axis : hxMat3::IDENTITY;
}

const hxVec3& hxPhysics_StaticMulti::LinearVelocityOf(int) const { return kZeroVector; }
const hxVec3& hxPhysics_StaticMulti::AngularVelocityOf(int) const { return kZeroVector; }
const hxVec3& hxPhysics_StaticMulti::PushedLinearVelocity() const { return kZeroVector; }
const hxVec3& hxPhysics_StaticMulti::PushedAngularVelocity() const { return kZeroVector; }

// One record for the class: the single-player gravity taken once, the match's at every call.
const hxVec3& hxPhysics_StaticMulti::GravityVector() const {
    // Set from g_gravity at the first call and kept; the object has no gravity of its own.
    static hxVec3 gravity(0.0f, 0.0f, -g_gravity.FloatValue());
    if (gameLocal.isMultiplayer) gravity.Set(0.0f, 0.0f, -g_mp_gravity.FloatValue());
    return gravity;
}

const hxVec3& hxPhysics_StaticMulti::GravityDirection() const { return kGravityDirection; }

void hxPhysics_StaticMulti::ClipTranslation(hxTrace& results, const hxVec3&, const hxClipModel*) const {
    // No sweep is done for a group: the caller gets a default trace and a warning, so the result
    // says nothing about obstacles.
    results = hxTrace{};
    gameLocal.Warning("hxPhysics_StaticMulti::ClipTranslation called");
}

void hxPhysics_StaticMulti::ClipRotation(hxTrace& results, const hxRotation&, const hxClipModel*) const {
    results = hxTrace{};
    gameLocal.Warning("hxPhysics_StaticMulti::ClipRotation called");
}

int hxPhysics_StaticMulti::ContentsTouching(const hxClipModel* model) const {
    int contents = 0;
    for (int i = 0; i < clipModels.Num(); i++) {
        // Each model is tested by itself and the bits are joined, so the answer does not tell
        // which body touched.
        if (clipModels[i] != nullptr) contents |= ContentsTouchedBy(owner, clipModels[i], model);
    }
    return contents;
}

void hxPhysics_StaticMulti::ClipOff() {
    for (int i = 0; i < clipModels.Num(); i++) {
        // Only the flag changes; the models stay linked, so ClipOn needs no relinking.
        if (clipModels[i] != nullptr) clipModels[i]->enabled = false;
    }
}

void hxPhysics_StaticMulti::ClipOn() {
    for (int i = 0; i < clipModels.Num(); i++) {
        if (clipModels[i] != nullptr) clipModels[i]->enabled = true;
    }
}

void hxPhysics_StaticMulti::UnlinkClipModels() {
    for (int i = 0; i < clipModels.Num(); i++) {
        // Takes the models out of the sectors but keeps them and their poses, from which
        // LinkClipModels can link them again.
        if (clipModels[i] != nullptr) clipModels[i]->UnlinkFromSectors();
    }
}

void hxPhysics_StaticMulti::LinkClipModels() {
    for (int i = 0; i < clipModels.Num(); i++) Relink(i);
}

const hxContactInfo& hxPhysics_StaticMulti::ContactAt(int) const {
    static hxContactInfo noContact;
    // Reset at each call because the one record is shared by all objects of the class.
    noContact = hxContactInfo{};
    return noContact;
}

void hxPhysics_StaticMulti::AttachToMaster(hxEntity* master, bool orientate) {
    // Release keeps the world poses as they are, so the bodies stay where the master left them.
    // The orientated flag keeps its old value, but the pose code consults it only while bound.
    if (master == nullptr) {
        bound = false;
        return;
    }
    // A second attach is ignored, so changing masters or the orientated setting takes a release
    // with null first.
    if (bound) return;
    hxVec3 mo;
    hxMat3 ma;
    // The frame comes from the owner and not from the master argument, so the owner must already
    // know its master when this is called.
    MasterFrameOf(mo, ma);
    for (int i = 0; i < poses.Num(); i++) PoseToMasterFrame(poses[i], orientate, mo, ma);
    bound = true;
    orientated = orientate;
}

void hxPhysics_StaticMulti::RemoveClipModelAt(int index, bool freeModel) {
    if (!InRange(index)) return;
    // With freeModel false the model is not deleted, and the caller becomes responsible for it.
    if (clipModels[index] != nullptr && freeModel) delete clipModels[index];
    // Both lists lose the same index, so they stay parallel. Later bodies move down by one: after
    // removing 1, the former body 2 answers to id 1, and ids held by callers have to be adjusted.
    clipModels.RemoveIndex(index);
    poses.RemoveIndex(index);
}

void hxPhysics_StaticMulti::PackSnapshot(hxDeltaBitMsg& msg) const {
    // Bodies past the limit are left out; the count is sent first so that the reader knows how
    // many poses follow.
    const int count = std::min(poses.Num(), MAX_SNAPSHOT_POSES);
    msg.WriteBits(count, POSE_COUNT_BITS);
    for (int i = 0; i < count; i++) WritePose(msg, poses[i]);
}

void hxPhysics_StaticMulti::UnpackSnapshot(hxDeltaBitMsg& msg) {
    // Holding fewer bodies than the writer (a shard removed here first) must not shift the rest.
    const int count = msg.ReadBits(POSE_COUNT_BITS) & ((1 << POSE_COUNT_BITS) - 1);
    for (int i = 0; i < count; i++) {
        // Each pose is read even when there is no body to take it: with 5 sent and 3 held, the
        // last two are read and dropped, so the message stays aligned for what follows.
        const hxStaticPose pose = ReadPose(msg);
        if (i < poses.Num()) poses[i] = pose;
    }
}

void hxPhysics_StaticMulti::Save(hxSaveGame* savefile) const {
    savefile->WriteObject(owner);
    savefile->WriteInt(poses.Num());
    for (int i = 0; i < poses.Num(); i++) {
        savefile->WriteVec3(poses[i].origin);
        savefile->WriteMat3(poses[i].axis);
        savefile->WriteVec3(poses[i].localOrigin);
        savefile->WriteMat3(poses[i].localAxis);
    }
    // The model count repeats the pose count on purpose of checking: Restore refuses a record
    // where the two differ.
    savefile->WriteInt(clipModels.Num());
    for (int i = 0; i < clipModels.Num(); i++) savefile->WriteClipModel(clipModels[i]);
    savefile->WriteBool(bound);
    savefile->WriteBool(orientated);
}

void hxPhysics_StaticMulti::Restore(hxRestoreGame* savefile) {
    hxClass* ownerObject = nullptr;
    savefile->ReadObject(ownerObject);
    // Checked before anything is stored, since the cast to hxEntity further down relies on it; a
    // null owner is allowed.
    if (!savefile->Failed() && ownerObject != nullptr && !ownerObject->IsType(hxEntity::Type)) {
        savefile->Error("hxPhysics_StaticMulti::Restore: owner is not an entity");
    }
    if (savefile->Failed()) return;
    const int numPoses = savefile->ReadCount("hxPhysics_StaticMulti::Restore poses", SAVED_POSE_BYTES);
    // A negative count means that ReadCount refused it. Nothing has been changed so far, so
    // returning keeps the object as it was.
    if (numPoses < 0) return;
    hxList<hxStaticPose> readPoses;
    readPoses.SetGranularity(LIST_GRANULARITY);
    readPoses.SetNum(numPoses);
    for (int i = 0; i < numPoses; i++) {
        savefile->ReadVec3(readPoses[i].origin);
        savefile->ReadMat3(readPoses[i].axis);
        savefile->ReadVec3(readPoses[i].localOrigin);
        savefile->ReadMat3(readPoses[i].localAxis);
    }
    if (savefile->Failed()) return;
    const int numModels = savefile->ReadCount("hxPhysics_StaticMulti::Restore clip models", SAVED_CLIP_ENTRY_BYTES);
    if (numModels < 0) return;
    // Every body has one entry of each list.
    if (numModels != numPoses) {
        savefile->Error("hxPhysics_StaticMulti::Restore: %d clip models for %d poses", numModels, numPoses);
        return;
    }
    hxList<hxClipModel*> readModels;
    readModels.SetGranularity(LIST_GRANULARITY);
    readModels.SetNum(numModels);
    // Every slot is nulled first, so a failure halfway leaves only null or owned pointers for
    // DeleteAll to free.
    for (int i = 0; i < numModels; i++) readModels[i] = nullptr;
    bool readBound = false;
    bool readOrientated = false;
    try {
        for (int i = 0; i < numModels && !savefile->Failed(); i++) savefile->ReadClipModel(readModels[i]);
        savefile->ReadBool(readBound);
        savefile->ReadBool(readOrientated);
    } catch (...) {
        // Until the hand-over below, the models read so far belong only to this local list. They
        // are freed before the exception travels on, or they would leak.
        readModels.DeleteAll();
        throw;
    }
    if (savefile->Failed()) {
        readModels.DeleteAll();
        return;
    }
    // From here on no read can fail, so the object changes from its old state to the new one
    // without stopping in between.
    owner = static_cast<hxEntity*>(ownerObject);
    // The restored clip models linked themselves again; the ones held before go.
    clipModels.DeleteAll();
    clipModels.SetGranularity(LIST_GRANULARITY);
    poses.SetNum(numPoses);
    clipModels.SetNum(numModels);
    for (int i = 0; i < numPoses; i++) {
        poses[i] = readPoses[i];
        // Ownership passes to clipModels with the pointer, so readModels must not delete its
        // entries after this loop.
        clipModels[i] = readModels[i];
    }
    bound = readBound;
    orientated = readOrientated;
}
