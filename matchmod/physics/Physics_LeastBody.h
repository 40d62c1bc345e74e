// hxPhysics_LeastBody: the one body the kinds that do not simulate yet (figures, splines,
// actors) share until each grows its own: its pose (carried by a master while
// bound) and clip model, velocities, mass and rest state. It places and links but does not
// simulate: a step only follows the master. It is no class of its own in the type registry.
#pragma once

#include "matchmod/physics/Physics_Base.h"
#include "matchmod/physics/SingleBody.h"

class hxPhysics_LeastBody : public hxPhysics_Base {
public:
    void SetOwnerEntity(hxEntity* entity) override {
        owner = entity;
        body.owner = entity;
    }
    void SetClipModel(hxClipModel* model, float, int = 0, bool freeOld = true) override {
        body.SetClipModel(model, freeOld);
    }
    hxClipModel* ClipModelAt(int = 0) const override { return body.ClipModelOrScratch(); }
    int ClipModelCount() const override { return body.clipModel != nullptr ? 1 : 0; }
    void AssignMass(float newMass, int = -1) override { mass = newMass; }
    float MassOf(int = -1) const override { return mass; }
    hxVec3 CenterOfMassWorld() const override { return body.current.origin; }
    void AssignContents(int contents, int = -1) override { body.AssignContents(contents); }
    int ContentsOf(int = -1) const override { return body.Contents(); }
    const hxBounds& LocalBoundsOf(int = -1) const override { return body.LocalBounds(); }
    const hxBounds& WorldBoundsOf(int = -1) const override { return body.WorldBounds(); }
    bool Simulate(int, int endTimeMsec) override {
        lastSimTime = endTimeMsec;
        return body.FollowMaster();
    }
    void SyncToTime(int endTimeMsec) override { lastSimTime = endTimeMsec; }
    int LastSimTime() const override { return lastSimTime; }
    void WakeUp() override { resting = false; }
    void SettleToRest() override;
    bool IsResting() const override { return resting; }
    int RestSinceTime() const override { return restTime; }
    void StashState() override;
    void UnstashState() override;
    void PlaceOrigin(const hxVec3& origin, int = -1) override { body.PlaceOrigin(origin); }
    void PlaceAxis(const hxMat3& axis, int = -1) override { body.PlaceAxis(axis); }
    void ShiftBy(const hxVec3& translation, int = -1) override { body.ShiftBy(translation); }
    void TurnBy(const hxRotation& rotation, int = -1) override { body.TurnBy(rotation); }
    const hxVec3& OriginOf(int = 0) const override { return body.current.origin; }
    const hxMat3& AxisOf(int = 0) const override { return body.current.axis; }
    void AssignLinearVelocity(const hxVec3& velocity, int = 0) override { linearVelocity = velocity; }
    void AssignAngularVelocity(const hxVec3& velocity, int = 0) override { angularVelocity = velocity; }
    const hxVec3& LinearVelocityOf(int = 0) const override { return linearVelocity; }
    const hxVec3& AngularVelocityOf(int = 0) const override { return angularVelocity; }
    void ClipTranslation(hxTrace& results, const hxVec3& translation, const hxClipModel* model) const override;
    void ClipRotation(hxTrace& results, const hxRotation& rotation, const hxClipModel* model) const override;
    int ContentsTouching(const hxClipModel* model) const override;
    void ClipOff() override { body.SetClipEnabled(false); }
    void ClipOn() override { body.SetClipEnabled(true); }
    void UnlinkClipModels() override { body.Unlink(); }
    void LinkClipModels() override { body.Relink(); }
    void AttachToMaster(hxEntity* master, bool orientated) override { body.AttachToMaster(master, orientated); }

    // This layer saves nothing of its own, so the kinds built on it save no level twice.
    void Save(hxSaveGame*) const {}
    void Restore(hxRestoreGame*) {}

protected:
    // Records a contact, as the simulating kinds will.
    void AddContact(const hxContactInfo& contact) { contacts.Append(contact); }

    hxSingleBody body;
    float mass = 1.0f;
    hxVec3 linearVelocity{0.0f, 0.0f, 0.0f};
    hxVec3 angularVelocity{0.0f, 0.0f, 0.0f};
    bool resting = true;
    int restTime = 0;
    int lastSimTime = 0;

private:
    // What StashState keeps aside.
    struct Stash {
        hxStaticPose pose;
        hxVec3 linearVelocity{0.0f, 0.0f, 0.0f};
        hxVec3 angularVelocity{0.0f, 0.0f, 0.0f};
    };
    Stash saved;
};
