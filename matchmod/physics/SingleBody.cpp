// The single body: its clip model linked at its pose, and the pose a master carries.
#include "matchmod/physics/SingleBody.h"

#include "baselib/math/Rotation.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/physics/Clip.h"

// Keeps one body's pose twice, in the world and relative to its master, and relinks the clip model
// after the world pose is set. AttachToMaster converts the world pose into the master's frame;
// from then on FollowMaster rebuilds the world pose from that local one. The body owns its clip
// model and deletes it at the end.
hxSingleBody::~hxSingleBody() {
    delete clipModel;
    clipModel = nullptr;
}

bool hxSingleBody::MasterFrameOf(hxVec3& origin, hxMat3& axis) const {
    if (owner != nullptr && owner->MasterFrame(origin, axis)) return true;
    origin.Zero();
    axis = hxMat3::IDENTITY;
    return false;
}

void hxSingleBody::Relink() {
    if (clipModel != nullptr) clipModel->LinkIntoSectors(owner, 0, current.origin, current.axis, -1);
}

void hxSingleBody::Unlink() {
    if (clipModel != nullptr) clipModel->UnlinkFromSectors();
}

void hxSingleBody::SetClipEnabled(bool enabled) {
    if (clipModel != nullptr) clipModel->enabled = enabled;
}

// Passing the model already held only relinks it. With freeOld false the old model is neither
// deleted nor unlinked here, so the caller has to look after it.
void hxSingleBody::SetClipModel(hxClipModel* model, bool freeOld) {
    if (clipModel != nullptr && clipModel != model && freeOld) delete clipModel;
    clipModel = model;
    Relink();
}

hxClipModel* hxSingleBody::ClipModelOrScratch() const {
    return clipModel != nullptr ? clipModel : &hxClipModel::ScratchBoxModel();
}

void hxSingleBody::AssignContents(int contents) {
    if (clipModel == nullptr) return;
    clipModel->SetContents(contents);
}

int hxSingleBody::Contents() const { return clipModel != nullptr ? clipModel->contents : 0; }

const hxBounds& hxSingleBody::LocalBounds() const { return clipModel != nullptr ? clipModel->bounds : hxBounds::ZERO; }

const hxBounds& hxSingleBody::WorldBounds() const {
    if (clipModel != nullptr) return clipModel->absoluteBounds;
    // The returned reference is to a member that the next call without a model overwrites.
    pointBounds = hxBounds(current.origin);
    return pointBounds;
}

bool hxSingleBody::FollowMaster() {
    if (!bound) return false;
    hxVec3 mo;
    hxMat3 ma;
    MasterFrameOf(mo, ma);
    const hxVec3 oldOrigin = current.origin;
    const hxMat3 oldAxis = current.axis;
    // With the master at (10, 0, 0) and its first axis row (0, 1, 0), a local origin of (2, 0, 0)
    // ends up at (10, 2, 0).
    current.origin = mo + current.localOrigin * ma;
    current.axis = orientated ? current.localAxis * ma : current.localAxis;
    Relink();
    return !(current.origin == oldOrigin) || !(current.axis == oldAxis);
}

void hxSingleBody::PlaceOrigin(const hxVec3& newOrigin) {
    current.localOrigin = newOrigin;
    if (bound) {
        hxVec3 mo;
        hxMat3 ma;
        MasterFrameOf(mo, ma);
        current.origin = mo + newOrigin * ma;
    } else {
        current.origin = newOrigin;
    }
    Relink();
}

void hxSingleBody::PlaceAxis(const hxMat3& newAxis) {
    current.localAxis = newAxis;
    if (bound && orientated) {
        hxVec3 mo;
        hxMat3 ma;
        MasterFrameOf(mo, ma);
        current.axis = newAxis * ma;
    } else {
        current.axis = newAxis;
    }
    Relink();
}

void hxSingleBody::ShiftBy(const hxVec3& translation) {
    current.localOrigin += translation;
    current.origin += translation;
    Relink();
}

void TurnStaticPose(hxStaticPose& pose, const hxRotation& rotation, const hxMat3& r, bool bound, const hxVec3& mo,
                    const hxMat3& ma) {
    pose.origin = rotation.GetOrigin() + (pose.origin - rotation.GetOrigin()) * r;
    pose.axis = pose.axis * r;
    if (bound) {
        pose.localAxis = pose.localAxis * r;
        // The inverse of FollowMaster's formula, so the next follow reproduces the turned origin;
        // ma must be orthonormal for its transpose to serve.
        pose.localOrigin = (pose.origin - mo) * ma.Transpose();
    } else {
        pose.localAxis = pose.axis;
        pose.localOrigin = pose.origin;
    }
}

void PoseToMasterFrame(hxStaticPose& pose, bool orientate, const hxVec3& mo, const hxMat3& ma) {
    const hxMat3 toLocal = ma.Transpose();
    pose.localOrigin = (pose.origin - mo) * toLocal;
    pose.localAxis = orientate ? pose.axis * toLocal : pose.axis;
}

void hxSingleBody::TurnBy(const hxRotation& rotation) {
    hxVec3 mo(0.0f, 0.0f, 0.0f);
    hxMat3 ma = hxMat3::IDENTITY;
    if (bound) MasterFrameOf(mo, ma);
    TurnStaticPose(current, rotation, rotation.ToMat3(), bound, mo, ma);
    Relink();
}

void hxSingleBody::AttachToMaster(hxEntity* master, bool orientate) {
    if (master == nullptr) {
        bound = false;
        return;
    }
    // A body already bound keeps its first frame; it has to be released with null before it can be
    // attached anew.
    if (bound) return;
    hxVec3 mo;
    hxMat3 ma;
    // The frame comes from the owner's own bind, since master is only tested for null. The owner
    // must be bound before this call, or the world frame is used.
    MasterFrameOf(mo, ma);
    PoseToMasterFrame(current, orientate, mo, ma);
    bound = true;
    orientated = orientate;
}
