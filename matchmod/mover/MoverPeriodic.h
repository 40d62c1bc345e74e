// The movers that move by themselves: hxRotater spins while switched on, hxBobber bobs, hxPendulum
// swings at the frequency its length and gravity give, hxRiser shows itself and climbs; their
// base hxMover_Periodic holds the physics, crush damage and blocking.
#pragma once

#include "matchmod/entity/Entity.h"
#include "matchmod/physics/Physics_Parametric.h"

class hxMover_Periodic : public hxEntity {
    HX_CLASS_PROTOTYPE(hxMover_Periodic)

public:
    hxMover_Periodic();
    ~hxMover_Periodic() override;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void FrameUpdate() override;
    void PackSnapshot(hxDeltaBitMsg& msg) const override;
    void UnpackSnapshot(hxDeltaBitMsg& msg) override;

    hxPhysics_Parametric physicsObj;
    float damage = 0.0f;

protected:
    // Owner, a copy of the spawned clip model, solid clip mask, pushing unless "nopush".
    void SetUpPhysics();

    void Event_TeamBlocked(hxEntity* blockedPart, hxEntity* blockingEntity);
    void Event_PartBlocked(hxEntity* blockingEntity);
};

class hxRotater : public hxMover_Periodic {
    HX_CLASS_PROTOTYPE(hxRotater)

public:
    hxRotater();
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    hxEntityHandle activatedBy;

private:
    void Event_Activate(hxEntity* activator);
};

class hxBobber : public hxMover_Periodic {
    HX_CLASS_PROTOTYPE(hxBobber)

public:
    void Spawn();
};

class hxPendulum : public hxMover_Periodic {
    HX_CLASS_PROTOTYPE(hxPendulum)

public:
    void Spawn();
    // Swings per second for a pendulum hanging that far below its origin.
    static float FrequencyForLength(float length);
};

class hxRiser : public hxMover_Periodic {
    HX_CLASS_PROTOTYPE(hxRiser)

public:
    void Spawn();

private:
    void Event_Activate(hxEntity* activator);
};
