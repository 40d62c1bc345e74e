// Where the first-person weapon sits relative to the eye: the gun offsets, the weapon's own view
// offset, a lag after starts and stops of movement, a drift after recent turning, a dip after
// landing, the bob tilt and an idle sway. The eye itself is placed by the view.
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/weapon/Weapon.h"

#include <algorithm>
#include <cmath>

namespace {

// The landing dip: down over 150 ms, back up over the next 300 ms.
constexpr int LAND_DIP_DOWN_MS = 150;
constexpr int LAND_DIP_END_MS = 450;
constexpr float LAND_DIP_UPRIGHT = 0.25f;
constexpr float LAND_DIP_LOOKING_DOWN = 0.05f;

}  // namespace

void hxPlayer::WeaponViewPosition(hxVec3& origin, hxMat3& axis) {
    const int now = gameLocal.gameTime;
    const hxVec3& eye = firstPersonViewOrigin;
    const hxMat3& eyeAxis = firstPersonViewAxis;

    hxVec3 gunOffset(g_gunX.FloatValue(), g_gunY.FloatValue(), g_gunZ.FloatValue());
    if (g_weaponFovEffect.IntegerValue() != 0 && g_fov.FloatValue() > 90.0f) {
        gunOffset.z += (g_fov.FloatValue() - 90.0f) * -0.1f;
    }
    hxVec3 offset(0.0f, 0.0f, 0.0f);
    hxAngles weaponAngles(0.0f, 0.0f, 0.0f);
    if (weapon != nullptr) {
        offset = weapon->viewModelOffset;
        weaponAngles = weapon->viewModelAngles;
    }
    const hxPlayer* local = gameLocal.GetLocalPlayer();
    const bool watched = local == this || (local != nullptr && local->spectating && local->followedClient == entityNumber);
    if (watched) offset += gunOffset;

    // Movement lag: each recent start or stop pulls the gun back and lets it return.
    const hxVec3 lag = WeaponKickOffset();
    origin = eye + (offset.x + lag.x) * eyeAxis[0] + (offset.y + lag.y) * eyeAxis[1] + (offset.z + lag.z) * eyeAxis[2];

    hxAngles angles(xySpeed * bobFracSin * 0.005f + g_gunPitch.FloatValue(), g_gunYaw.FloatValue(),
                    g_gunRoll.FloatValue());
    angles += weaponAngles;

    // Turn drift over the logged view angles; nothing before the log is full.
    const hxVec3 drift = WeaponLagOffset();
    const float driftScale = gameLocal.isMultiplayer ? g_mpWeaponAngleScale.FloatValue() : 1.0f;
    angles.pitch += drift.x * driftScale;
    angles.yaw += drift.y * driftScale;
    angles.roll += drift.z * driftScale;

    // Landing dip along gravity, smaller the further down the player looks.
    const hxVec3 gravity = physicsObj.GravityDirection();
    const float down = std::clamp(gravity * viewAngles.ToForward(), 0.0f, 1.0f);
    const float k = LAND_DIP_UPRIGHT + (LAND_DIP_LOOKING_DOWN - LAND_DIP_UPRIGHT) * down;
    const int64_t sinceLanding = int64_t(now) - landingTime;
    float dip = 0.0f;
    if (sinceLanding >= 0 && sinceLanding < LAND_DIP_DOWN_MS) {
        dip = float(landingOffset) * k * float(sinceLanding) / float(LAND_DIP_DOWN_MS);
    } else if (sinceLanding >= LAND_DIP_DOWN_MS && sinceLanding < LAND_DIP_END_MS) {
        dip = float(landingOffset) * k * float(LAND_DIP_END_MS - sinceLanding) /
              float(LAND_DIP_END_MS - LAND_DIP_DOWN_MS);
    }
    origin -= gravity * dip;

    if (!noclip) {
        const float sway = std::sin(float(now) * 0.001f) * (0.5f * xySpeed + 40.0f) * 0.01f;
        angles.pitch += sway;
        angles.yaw += sway;
        angles.roll += sway;
    }
    axis = angles.ToMat3() * eyeAxis;
}
