// hxPhysics_Static: the physics of what does not move by itself: one body with at most one clip
// model, its pose, and an optional master that carries it. Every entity embeds one as its
// default physics.
#pragma once

#include "matchmod/physics/Physics.h"
#include "matchmod/physics/SingleBody.h"

// Answers the whole hxPhysics interface for something that never moves by itself. Calls that
// place, turn, bind or link go straight to the one hxSingleBody, while those about mass, forces,
// contacts, rest and pushing are empty or return fixed values. Simulate is the only per-frame work
// and merely follows a master. Body ids are accepted throughout but make no difference, because
// there is just one body. Default arguments follow the static type of the call, so a call through
// hxPhysics uses the defaults declared there.
class hxPhysics_Static : public hxPhysics {
    HX_CLASS_PROTOTYPE(hxPhysics_Static)

public:
    hxPhysics_Static() = default;
    // An owner that still uses this object falls back to no physics of its own first; the
    // forces hear of it; the clip model goes with it.
    ~hxPhysics_Static() override;

    // Only stores the pointer; it does not install this object as the entity's physics. The
    // destructor tests the two separately.
    void SetOwnerEntity(hxEntity* entity) override { body.owner = entity; }
    void SetClipModel(hxClipModel* model, float density, int id = 0, bool freeOld = true) override;
    // Callers get a model even when none is set, so a returned pointer does not prove that the
    // body has one; ClipModelCount tells the two cases apart.
    hxClipModel* ClipModelAt(int = 0) const override { return body.ClipModelOrScratch(); }
    int ClipModelCount() const override { return body.clipModel != nullptr ? 1 : 0; }
    void AssignMass(float, int = -1) override {}
    // Zero stands for every id, and AssignMass leaves it so; code that divides by mass must check
    // first.
    float MassOf(int = -1) const override { return 0.0f; }
    // This is the pose origin, not the middle of the bounds. A box reaching from 0 to 64 above its
    // origin still reports the point at its foot.
    hxVec3 CenterOfMassWorld() const override { return body.current.origin; }
    void AssignContents(int contents, int = -1) override { body.AssignContents(contents); }
    int ContentsOf(int = -1) const override { return body.Contents(); }
    void AssignClipMask(int, int = -1) override {}
    // Assigned masks are discarded and this stays 0, yet the sweeps still test against a fixed
    // mask of their own.
    int ClipMaskOf(int = -1) const override { return 0; }
    const hxBounds& LocalBoundsOf(int = -1) const override { return body.LocalBounds(); }
    const hxBounds& WorldBoundsOf(int = -1) const override { return body.WorldBounds(); }
    // Both time arguments are ignored: the pose follows from the master alone, not from elapsed
    // time.
    bool Simulate(int, int) override { return body.FollowMaster(); }
    void SyncToTime(int) override {}
    int LastSimTime() const override { return 0; }
    void ImpactInfoAt(int id, const hxVec3& point, hxImpactInfo* info) const override;
    void ApplyImpulseAt(int, const hxVec3&, const hxVec3&) override {}
    void ApplyForceAt(int, const hxVec3&, const hxVec3&) override {}
    void WakeUp() override {}
    void SettleToRest() override {}
    // At rest even while a master carries it, so this cannot be used to tell whether the pose is
    // changing.
    bool IsResting() const override { return true; }
    int RestSinceTime() const override { return 0; }
    bool CanBePushed() const override { return false; }
    bool IsInLiquid() const override { return false; }
    // Nothing is stashed, so UnstashState does not bring back an earlier pose. A caller that needs
    // one must keep the origin and axis itself.
    void StashState() override {}
    void UnstashState() override {}
    void PlaceOrigin(const hxVec3& origin, int = -1) override { body.PlaceOrigin(origin); }
    void PlaceAxis(const hxMat3& axis, int = -1) override { body.PlaceAxis(axis); }
    void ShiftBy(const hxVec3& translation, int = -1) override { body.ShiftBy(translation); }
    void TurnBy(const hxRotation& rotation, int = -1) override { body.TurnBy(rotation); }
    // A reference into the live pose: it changes with the next placement or master update, so copy
    // it to compare before and after.
    const hxVec3& OriginOf(int = 0) const override { return body.current.origin; }
    const hxMat3& AxisOf(int = 0) const override { return body.current.axis; }
    void AssignLinearVelocity(const hxVec3&, int = 0) override {}
    void AssignAngularVelocity(const hxVec3&, int = 0) override {}
    const hxVec3& LinearVelocityOf(int = 0) const override;
    const hxVec3& AngularVelocityOf(int = 0) const override;
    // Ignored, because GravityVector reads the cvars and there is no gravity stored per object.
    void AssignGravity(const hxVec3&) override {}
    const hxVec3& GravityVector() const override;
    const hxVec3& GravityDirection() const override;
    void ClipTranslation(hxTrace& results, const hxVec3& translation, const hxClipModel* model) const override;
    void ClipRotation(hxTrace& results, const hxRotation& rotation, const hxClipModel* model) const override;
    int ContentsTouching(const hxClipModel* model) const override;
    void ClipOff() override { body.SetClipEnabled(false); }
    void ClipOn() override { body.SetClipEnabled(true); }
    void UnlinkClipModels() override { body.Unlink(); }
    void LinkClipModels() override { body.Relink(); }
    // False together with a ContactCount of 0 means that a loop over contacts never reaches
    // ContactAt.
    bool RefreshContacts() override { return false; }
    int ContactCount() const override { return 0; }
    const hxContactInfo& ContactAt(int index) const override;
    void DropContacts() override {}
    void NoteContactEntity(hxEntity*) override {}
    void ForgetContactEntity(hxEntity*) override {}
    bool TouchesGround() const override { return false; }
    bool StandsOnEntity(int) const override { return false; }
    bool StandsOnClipModel(int, int) const override { return false; }
    hxEntity* OwnerEntity() const override { return body.owner; }
    // A null master is how the interface asks for release; orientated chooses whether the master's
    // rotation is taken on as well as its position.
    void AttachToMaster(hxEntity* master, bool orientated) override { body.AttachToMaster(master, orientated); }
    void NotePushed(int) override {}
    const hxVec3& PushedLinearVelocity() const override;
    const hxVec3& PushedAngularVelocity() const override;
    // Null here and in BlockerEntity, since this object makes no moves of its own that could be
    // blocked.
    const hxTrace* BlockerTrace() const override { return nullptr; }
    hxEntity* BlockerEntity() const override { return nullptr; }
    int LinearMoveEndTime() const override { return 0; }
    int AngularMoveEndTime() const override { return 0; }
    void PackSnapshot(hxDeltaBitMsg& msg) const override;
    void UnpackSnapshot(hxDeltaBitMsg& msg) override;

    static const hxClassType* TypeRecord() { return &Type; }
    void Save(hxSaveGame* savefile) const;
    // Reads into a fresh pose and clip model first, so a refused record changes nothing.
    void Restore(hxRestoreGame* savefile);

    bool IsBound() const { return body.bound; }
    bool IsOrientated() const { return body.orientated; }
    const hxStaticPose& Pose() const { return body.current; }

private:
    // Owner, clip model, current pose and the two binding flags all live here; the class keeps no
    // second copy to hold in step.
    hxSingleBody body;
    // Mutable because the const ContactAt clears it before returning a reference to it.
    mutable hxContactInfo noContact{};
};
