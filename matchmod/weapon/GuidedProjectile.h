// hxGuidedProjectile: a projectile that turns towards a guide target while it flies: an entity
// (optionally one of its joints), a fixed point, or a line. Its turn rate ramps up after launch,
// guidance may wait for a delay with a speed curve of its own, a wobble can be added around the
// aim point, and guidance ends when the target dies or is passed at close range.
#pragma once

#include "baselib/math/Interpolate.h"
#include "matchmod/weapon/Projectile.h"

#include <cstdint>

class hxGuidedProjectile : public hxProjectile {
    HX_CLASS_PROTOTYPE(hxGuidedProjectile)

public:
    enum GuideMode : int32_t { GuideNone = 0, GuideEntity = 1, GuidePoint = 2, GuideLine = 3 };
    // The frame update's debug arrows.
    static constexpr float DEBUG_ARROW_LENGTH = 50.0f;
    static constexpr int DEBUG_ARROW_SIZE = 10;
    // Passing the aim point within min_dist at a larger angle than this (cosine) ends homing.
    static constexpr float PASSED_TARGET_COS = 0.7f;

    hxGuidedProjectile();

    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void Launch(const hxVec3& start, const hxVec3& dir, const hxVec3& pushVelocity, float timeSinceFire,
                float power) override;
    void FrameUpdate() override;
    void OnKilled(hxEntity* inflictor, hxEntity* attacker, int damage, const hxVec3& dir, int location) override;
    // The unit velocity turned towards the unit direction by at most the rate (degrees); a
    // target straight behind leaves it as it is.
    static hxVec3 TurnTowards(const hxVec3& v, const hxVec3& dir, float maxDegrees);
    // Direction and distance to the aim point now; false while there is nothing to steer to.
    virtual bool SteerTowardsTarget(hxVec3& dir, float& dist);

    // Setting the guide target; the entity is told it is homed on.
    void SetGuideEntity(hxEntity* target, int joint, const hxVec3& offset);
    void SetGuidePoint(const hxVec3& point);
    void SetGuideLine(const hxVec3& point, const hxVec3& unitDir);
    // Homing ends; a target that still exists is told so.
    void EndGuidance();

    // ---- Members, in the design's order -------------------------------------------------------
    int32_t guideMode = GuideNone;
    hxEntityHandle guideEntity;
    hxVec3 guideLineDir{0.0f, 0.0f, 0.0f};
    hxVec3 guidePoint{0.0f, 0.0f, 0.0f};
    int32_t guideJoint = -1;
    float minDist = 0.0f;
    int32_t nextDriftChange = 0;
    int32_t driftRate = 0;
    float driftRange = 0.0f;
    float driftRadius = 0.0f;
    float driftDiversity = 0.0f;
    float driftAngle = 0.0f;
    float driftRotate = 0.0f;
    float driftProjectRange = 0.0f;
    hxInterpolate<float> turnRate;
    int32_t guideLaunchTime = 0;
    int32_t guideDelay = 0;
    int32_t driftDelay = 0;

private:
    // The aim point of an entity target; false when the target is gone or dead (homing ended).
    bool EntityAimPoint(hxVec3& aim);
};
