// WeaponNapalmGun: the napalm gun. Its view model shows the clip as five cylinders that slide
// along their joints as the clip empties; every normal shot is followed by a short cycle (its
// "Reload" state, which loads nothing) and the real reload is "EmptyReload". Zoomed it fires the
// alternate attack and idles with "altidle".
#pragma once

#include "baselib/math/Interpolate.h"
#include "matchmod/weapon/Weapon.h"

class WeaponNapalmGun : public wzWeapon {
    HX_CLASS_PROTOTYPE(WeaponNapalmGun)

public:
    static const hxStateCallback napalmStates[];
    static constexpr int NUM_CYLINDERS = 5;
    static constexpr int CYLINDER_OFFSET_MODE = 1;
    enum { CYLINDER_SNAP = 0, CYLINDER_MOVE = 1, CYLINDER_STILL = 2 };

    WeaponNapalmGun();
    ~WeaponNapalmGun() override = default;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void Think() override;
    void ResetForNewViewer() override { cylinderState = CYLINDER_SNAP; }
    // The framework's muzzle kick unless zoomed.
    virtual void MuzzleKick(hxVec3& origin, hxMat3& axis) const;

    // Where cylinder i rests for the clip ammo now.
    float CylinderTarget(int cylinder) const;
    // "cylinderMoveTime" truncated, clamped into what an int holds.
    static int32_t MoveTimeFrom(float value);

    int32_t cylinderState = CYLINDER_SNAP;
    float cylinderOffsets[NUM_CYLINDERS] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    hxInterpolate<float> cylinderInterpolations[NUM_CYLINDERS];
    int32_t cylinderJoints[NUM_CYLINDERS] = {-1, -1, -1, -1, -1};
    int32_t cylinderMoveTime = 500;
    int32_t lastAmmo = 0;
    bool zoomIdle = false;

private:
    int State_Idle(const hxStateParms& parms);
    int State_Fire(const hxStateParms& parms);
    int State_Reload(const hxStateParms& parms);
    int State_EmptyReload(const hxStateParms& parms);
    int State_MoveCylinder(const hxStateParms&) {
        cylinderState = CYLINDER_MOVE;
        return SRESULT_DONE;
    }
    int State_ResetCylinder(const hxStateParms&) {
        cylinderState = CYLINDER_SNAP;
        return SRESULT_DONE;
    }
};
