// hxSingleBody: one body as the single-body physics kinds keep it (the static physics and the
// least physics base): its owner, pose, clip model and master binding, with the placing,
// linking and master following they share.
#pragma once

#include "baselib/geometry/Bounds.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"

class hxClipModel;
class hxEntity;
class hxRotation;

// The pose of a body that a master may carry; the local pair is relative to the master while
// bound and equals the world pair otherwise. With the master's frame (mo, ma) a world origin is
// mo + local·ma and a local one (origin - mo)·maᵀ.
struct hxStaticPose {
    hxVec3 origin{0.0f, 0.0f, 0.0f};
    hxMat3 axis = hxMat3::IDENTITY;
    hxVec3 localOrigin{0.0f, 0.0f, 0.0f};
    hxMat3 localAxis = hxMat3::IDENTITY;
};

// Turns a pose by the rotation (r its matrix); a bound pose keeps its local pair relative to the
// master's frame (mo, ma), an unbound one takes the world pair.
void TurnStaticPose(hxStaticPose& pose, const hxRotation& rotation, const hxMat3& r, bool bound, const hxVec3& mo,
                    const hxMat3& ma);
// Takes a pose's local pair from its world pair in the master's frame (mo, ma); without orientate
// the axis stays the world one.
void PoseToMasterFrame(hxStaticPose& pose, bool orientate, const hxVec3& mo, const hxMat3& ma);

class hxSingleBody {
public:
    hxSingleBody() = default;
    hxSingleBody(const hxSingleBody&) = delete;
    hxSingleBody& operator=(const hxSingleBody&) = delete;
    // The clip model goes with the body.
    ~hxSingleBody();

    // With freeOld set a different model held before is destroyed; the new one (or none) is
    // linked at the pose.
    void SetClipModel(hxClipModel* model, bool freeOld);
    // The clip model, or the shared box model without one.
    hxClipModel* ClipModelOrScratch() const;
    // Without a clip model: no contents, zero local bounds, and world bounds that are the point
    // at the origin.
    void AssignContents(int contents);
    int Contents() const;
    const hxBounds& LocalBounds() const;
    const hxBounds& WorldBounds() const;

    // The pose the master carries it to; false when not bound, or when none of the twelve
    // values changed (an unordered comparison counts as a change).
    bool FollowMaster();
    // Relative to the master while bound (the axis only while orientated too).
    void PlaceOrigin(const hxVec3& newOrigin);
    void PlaceAxis(const hxMat3& newAxis);
    void ShiftBy(const hxVec3& translation);
    void TurnBy(const hxRotation& rotation);
    // A master freezes the present pose as the local one (a second one while bound changes
    // nothing); null only releases the body.
    void AttachToMaster(hxEntity* master, bool orientate);

    void SetClipEnabled(bool enabled);
    void Unlink();
    // Links the clip model, when there is one, in the owner's clip world at the pose.
    void Relink();

    hxEntity* owner = nullptr;
    hxStaticPose current;
    hxClipModel* clipModel = nullptr;
    bool bound = false;
    bool orientated = false;

private:
    // The owner's master frame; false (origin zero, identity) without a master.
    bool MasterFrameOf(hxVec3& origin, hxMat3& axis) const;

    // Kept per body rather than shared by every static physics, so that a reference one caller
    // holds is not rewritten by another body's call.
    mutable hxBounds pointBounds = hxBounds::ZERO;
};
