// hxPhysics_StaticMulti: the static physics of an entity of several non-moving pieces (the
// shards of breakable glass), each with its own clip model and pose, moving only as a whole.
// Most operations take a body identifier; -1 means every body.
#pragma once

#include "baselib/containers/List.h"
#include "matchmod/physics/Physics.h"
#include "matchmod/physics/SingleBody.h"

class hxPhysics_StaticMulti : public hxPhysics {
    HX_CLASS_PROTOTYPE(hxPhysics_StaticMulti)

public:
    // One body with the default pose and no clip model.
    hxPhysics_StaticMulti();
    // An owner that still uses it installs no physics of its own first; the forces hear of it;
    // every clip model goes with it.
    ~hxPhysics_StaticMulti() override;
    hxPhysics_StaticMulti(const hxPhysics_StaticMulti&) = delete;
    hxPhysics_StaticMulti& operator=(const hxPhysics_StaticMulti&) = delete;

    void SetOwnerEntity(hxEntity* entity) override { owner = entity; }
    // A negative identifier does nothing.
    void SetClipModel(hxClipModel* model, float density, int id = 0, bool freeOld = true) override;
    hxClipModel* ClipModelAt(int id = 0) const override;
    int ClipModelCount() const override { return clipModels.Num(); }
    void AssignMass(float, int = -1) override {}
    float MassOf(int = -1) const override { return 0.0f; }
    hxVec3 CenterOfMassWorld() const override { return OriginOf(0); }
    void AssignContents(int contents, int id = -1) override;
    int ContentsOf(int id = -1) const override;
    void AssignClipMask(int, int = -1) override {}
    int ClipMaskOf(int = -1) const override { return 0; }
    const hxBounds& LocalBoundsOf(int id = -1) const override;
    const hxBounds& WorldBoundsOf(int id = -1) const override;
    bool Simulate(int stepMsec, int endTimeMsec) override;
    void SyncToTime(int) override {}
    int LastSimTime() const override { return 0; }
    void ImpactInfoAt(int id, const hxVec3& point, hxImpactInfo* info) const override;
    void ApplyImpulseAt(int, const hxVec3&, const hxVec3&) override {}
    void ApplyForceAt(int, const hxVec3&, const hxVec3&) override {}
    void WakeUp() override {}
    void SettleToRest() override {}
    bool IsResting() const override { return true; }
    int RestSinceTime() const override { return 0; }
    bool CanBePushed() const override { return false; }
    bool IsInLiquid() const override { return false; }
    void StashState() override {}
    void UnstashState() override {}
    // With -1 and no bodies these do nothing.
    void PlaceOrigin(const hxVec3& origin, int id = -1) override;
    void PlaceAxis(const hxMat3& axis, int id = -1) override;
    void ShiftBy(const hxVec3& translation, int id = -1) override;
    void TurnBy(const hxRotation& rotation, int id = -1) override;
    const hxVec3& OriginOf(int id = 0) const override;
    const hxMat3& AxisOf(int id = 0) const override;
    void AssignLinearVelocity(const hxVec3&, int = 0) override {}
    void AssignAngularVelocity(const hxVec3&, int = 0) override {}
    const hxVec3& LinearVelocityOf(int = 0) const override;
    const hxVec3& AngularVelocityOf(int = 0) const override;
    void AssignGravity(const hxVec3&) override {}
    const hxVec3& GravityVector() const override;
    const hxVec3& GravityDirection() const override;
    void ClipTranslation(hxTrace& results, const hxVec3& translation, const hxClipModel* model) const override;
    void ClipRotation(hxTrace& results, const hxRotation& rotation, const hxClipModel* model) const override;
    int ContentsTouching(const hxClipModel* model) const override;
    void ClipOff() override;
    void ClipOn() override;
    void UnlinkClipModels() override;
    void LinkClipModels() override;
    bool RefreshContacts() override { return false; }
    int ContactCount() const override { return 0; }
    const hxContactInfo& ContactAt(int index) const override;
    void DropContacts() override {}
    void NoteContactEntity(hxEntity*) override {}
    void ForgetContactEntity(hxEntity*) override {}
    bool TouchesGround() const override { return false; }
    bool StandsOnEntity(int) const override { return false; }
    bool StandsOnClipModel(int, int) const override { return false; }
    hxEntity* OwnerEntity() const override { return owner; }
    void AttachToMaster(hxEntity* master, bool orientated) override;
    void NotePushed(int) override {}
    const hxVec3& PushedLinearVelocity() const override;
    const hxVec3& PushedAngularVelocity() const override;
    const hxTrace* BlockerTrace() const override { return nullptr; }
    hxEntity* BlockerEntity() const override { return nullptr; }
    int LinearMoveEndTime() const override { return 0; }
    int AngularMoveEndTime() const override { return 0; }
    // At most 255 poses travel (the count has 8 bits); the reader decodes exactly the count it
    // reads: poses beyond its own are dropped, its own beyond the count are kept.
    void PackSnapshot(hxDeltaBitMsg& msg) const override;
    void UnpackSnapshot(hxDeltaBitMsg& msg) override;

    // Removes body index (its clip model destroyed with the free flag); later bodies move down.
    void RemoveClipModelAt(int index, bool freeModel);

    static const hxClassType* TypeRecord() { return &Type; }
    void Save(hxSaveGame* savefile) const;
    // Every count is checked against what the file holds; a refused record changes nothing.
    void Restore(hxRestoreGame* savefile);

    int NumBodies() const { return poses.Num(); }
    const hxStaticPose& PoseAt(int id) const { return poses[id]; }
    bool IsBound() const { return bound; }

    // Poses a snapshot carries at most.
    static constexpr int MAX_SNAPSHOT_POSES = 255;

private:
    bool InRange(int id) const { return id >= 0 && id < poses.Num(); }
    void Relink(int id);
    bool MasterFrameOf(hxVec3& origin, hxMat3& axis) const;
    void TurnBody(int id, const hxRotation& rotation, const hxMat3& r);
    void ShiftBody(int id, const hxVec3& translation);

    hxEntity* owner = nullptr;
    hxList<hxStaticPose> poses;
    hxList<hxClipModel*> clipModels;
    bool bound = false;
    bool orientated = false;
};
