// hxForceField: the map entity of a force field. Its field, configured from its spawn keys and
// shaped by a copy of its own clip model, acts on what lies inside each frame while it is on.
// wzJumpPad: a force field that throws what touches it in an arc onto its target.
#pragma once

#include "baselib/math/Matrix.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/physics/Force_Field.h"

#include <cstdint>

class hxForceField : public hxEntity {
    HX_CLASS_PROTOTYPE(hxForceField)

public:
    void Spawn();
    // The field acts at the game time while on, then the visuals.
    void FrameUpdate() override;

    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void Toggle();
    bool IsOn() const { return (thinkFlags & TH_THINK) != 0; }
    const hxForce_Field& Field() const { return forceField; }

protected:
    hxForce_Field forceField;

private:
    void Event_Activate(hxEntity* activator);
    void Event_Toggle() { Toggle(); }
    void Event_FindTargets();
};

class wzJumpPad : public hxForceField {
    HX_CLASS_PROTOTYPE(wzJumpPad)

public:
    static constexpr int JUMPPAD_EVENT_JUMP = 5;
    static constexpr int JUMP_SOUND_CHANNEL = 7;

    void Spawn();
    void FrameUpdate() override;
    bool HandleClientEvent(int event, int time, const hxBitMsg& msg) override;
    // Aims the field at the first target under the gravity at the pad; false when the pad
    // removed itself (a target level with it).
    bool Aim();
    // The world gravity changed: every pad is posted "<findTargets>" to aim again.
    static void AimAllAgain();

    // The launch velocity onto a point d away under gravity g; false when the flight takes no
    // time. Zero gravity throws along d at the given speed.
    static bool LaunchVelocity(const hxVec3& d, const hxVec3& g, float zeroGravitySpeed, hxVec3& velocity);

    int32_t lastJumpFxTime = -1;
    hxMat3 jumpFxAxis = hxMat3::IDENTITY;

private:
    void PlayJump();
    void Event_FindTargets() { Aim(); }
};
