// wzPhysics_Particle: a point-like body that does not turn by itself (projectiles, dropped
// items). It flies under gravity bouncing off what it hits, slides on the ground with contact
// friction, may drop to the floor once, and enters water once and for all.
#pragma once

#include "matchmod/physics/Physics_Base.h"

#include <cstdint>

// The simulated state of one particle body.
struct wzParticleState {
    int32_t restTime = -1;
    hxVec3 localOrigin{0.0f, 0.0f, 0.0f};
    hxMat3 localAxis = hxMat3::IDENTITY;
    hxVec3 pushVelocity{0.0f, 0.0f, 0.0f};
    hxVec3 origin{0.0f, 0.0f, 0.0f};
    hxVec3 velocity{0.0f, 0.0f, 0.0f};
    bool onGround = false;
    bool inWater = false;
};

class wzPhysics_Particle : public hxPhysics_Base {
    HX_CLASS_PROTOTYPE(wzPhysics_Particle)

public:
    wzPhysics_Particle();
    ~wzPhysics_Particle() override;
    wzPhysics_Particle(const wzPhysics_Particle&) = delete;
    wzPhysics_Particle& operator=(const wzPhysics_Particle&) = delete;

    void AssignFriction(float linear, float angular, float contact);
    // A bounciness outside 0..1 is ignored; the allow flag is always taken.
    void AssignBounciness(float newBounciness, bool allow);
    void DropToFloor() {
        dropToFloor = true;
        testSolid = true;
    }
    bool DropToFloorPending() const { return dropToFloor; }
    // The extra entity the slide traces pass through (null for none).
    void SetPassEntity(const hxEntity* entity) { passEntity = hxEntityHandle(entity); }

    void SetClipModel(hxClipModel* model, float density, int id = 0, bool freeOld = true) override;
    hxClipModel* ClipModelAt(int = 0) const override { return clipModel; }
    int ClipModelCount() const override { return 1; }
    void AssignContents(int contents, int = -1) override;
    int ContentsOf(int = -1) const override;
    const hxBounds& LocalBoundsOf(int = -1) const override;
    const hxBounds& WorldBoundsOf(int = -1) const override;
    // False when resting or for a step that is not positive.
    bool Simulate(int stepMsec, int endTimeMsec) override;
    void SyncToTime(int) override {}
    int LastSimTime() const override;
    void WakeUp() override;
    void SettleToRest() override;
    bool IsResting() const override { return current.restTime >= 0; }
    int RestSinceTime() const override { return current.restTime; }
    bool CanBePushed() const override { return !hasMaster; }
    bool IsInLiquid() const override { return current.inWater; }
    void StashState() override { saved = current; }
    void UnstashState() override;
    void PlaceOrigin(const hxVec3& origin, int id = -1) override;
    void PlaceAxis(const hxMat3& axis, int id = -1) override;
    void ShiftBy(const hxVec3& translation, int id = -1) override;
    void TurnBy(const hxRotation& rotation, int id = -1) override;
    const hxVec3& OriginOf(int = 0) const override;
    const hxMat3& AxisOf(int = 0) const override;
    void AssignLinearVelocity(const hxVec3& velocity, int id = 0) override;
    const hxVec3& LinearVelocityOf(int = 0) const override { return current.velocity; }
    void ClipTranslation(hxTrace& results, const hxVec3& translation, const hxClipModel* model) const override;
    void ClipRotation(hxTrace& results, const hxRotation& rotation, const hxClipModel* model) const override;
    int ContentsTouching(const hxClipModel* model) const override;
    void ClipOff() override;
    void ClipOn() override;
    void UnlinkClipModels() override;
    void LinkClipModels() override;
    bool RefreshContacts() override;
    void AttachToMaster(hxEntity* master, bool orientated) override;
    // A push of 0 ms (or less) leaves the push velocity as it was.
    void NotePushed(int deltaTimeMsec) override;
    const hxVec3& PushedLinearVelocity() const override { return current.pushVelocity; }
    void PackSnapshot(hxDeltaBitMsg& msg) const override;
    void UnpackSnapshot(hxDeltaBitMsg& msg) override;
    void DrawDebug() const override;

    static const hxClassType* TypeRecord() { return &Type; }
    void Save(hxSaveGame* savefile) const;
    // Reads into fresh records first, so a refused record changes nothing.
    void Restore(hxRestoreGame* savefile);

    const wzParticleState& CurrentState() const { return current; }
    float Bounciness() const { return bounciness; }
    bool IsBound() const { return hasMaster; }

    // Water hits a slide may retry; a further one ends it.
    static constexpr int MAX_WATER_RETRIES = 3;

private:
    void Sweep(hxTrace& trace, const hxVec3& start, const hxVec3& end, const hxEntity* pass2) const;
    void LinkAt(const hxVec3& origin);
    void ProbeGround();
    void SlideMove(hxVec3& origin, hxVec3& velocity, const hxVec3& move);
    bool MasterFrameOf(hxVec3& origin, hxMat3& axis) const;

    hxEntityHandle passEntity;
    wzParticleState current;
    wzParticleState saved;
    float linearFriction = 0.6f;
    float angularFriction = 0.6f;
    float contactFriction = 0.0f;
    float bounciness = 0.5f;
    bool allowBounce = true;
    hxClipModel* clipModel = nullptr;
    bool dropToFloor = false;
    bool testSolid = false;
    bool hasMaster = false;
    bool reserved = false;
    mutable hxBounds pointBounds = hxBounds::ZERO;
};
