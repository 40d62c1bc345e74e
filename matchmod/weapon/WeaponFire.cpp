// Firing: one volley from the ammunition to the shots, hitscan shots and the one message per
// volley that lets clients replay them, projectile launches from the owner's body, the placement
// of the weapon models' joints, the muzzle flash, the blood splat on the view model and brass.
#include "matchmod/weapon/Weapon.h"

#include "baselib/geometry/Bounds.h"
#include "baselib/geometry/Plane.h"
#include "baselib/msg/BitMsg.h"
#include "framework/decl/DeclManager.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/GameNetwork.h"
#include "matchmod/player/Player.h"
#include "matchmod/weapon/Projectile.h"
#include "matchmod/mp/StatManager.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/physics/Clip.h"
#include "matchmod/weapon/ViewWeapon.h"
#include "matchmod/ai/AI.h"
#include "renderer/world/RenderWorld.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>

namespace {

// Solid and render models: what the launch point is swept against.
constexpr int LAUNCH_SWEEP_MASK = 2049;
// How far ahead of the muzzle the machine-gun and shotgun spreads aim.
constexpr float SPREAD_AIM_DISTANCE = 131072.0f;
constexpr float RING_JITTER = 0.2f;
constexpr float MACHINEGUN_SPREAD_SCALE = 16.0f;
constexpr float RING_SCALE_OUTER = 14.0f;
constexpr float RING_SCALE_INNER = 6.0f;
// A full turn as the volleys compute it, degrees to radians.
constexpr float FULL_TURN = 360.0f * hxMath::PI / 180.0f;
// The owner field of the hitscan message is 6 bits wide; 63 names no client.
constexpr int OWNER_FIELD_MAX = 63;

const hxVec3 ZERO_VECTOR(0.0f, 0.0f, 0.0f);
const hxVec4 WHITE(1.0f, 1.0f, 1.0f, 1.0f);

// On a client the time of the newest frame reached, which re-run frames do not lower.
int NewestFrameTime() { return std::max(gameLocal.realClientTime, gameLocal.gameTime); }

// Truncation toward zero that stays defined for any float: NaN gives 0, the rest clamps.
int TruncateClamped(float value) {
    if (!(value == value)) return 0;
    return int(std::clamp<double>(double(value), double(INT32_MIN), double(INT32_MAX)));
}

int32_t FloatBits(float value) { return std::bit_cast<int32_t>(value); }

// The direction normalised; a zero vector stays as it is.
hxVec3 Normalised(hxVec3 dir) {
    dir.Normalize();
    return dir;
}

}  // namespace

// ---- One volley ----------------------------------------------------------------------------------

void wzWeapon::FireShots(bool altFire, int shots, float spread, float fuseOffset, float power) {
    wzViewWeapon* view = ViewModel();
    if (view == nullptr) {
        gameLocal.DeveloperWarning("NULL viewmodel %s\n", "Attack");
        return;
    }
    if (view->IsConcealed()) return;

    if (!gameLocal.isClient) {
        if (AmmoAvailable() == 0 || (clipSize != 0 && ammoClip <= 0)) return;
        owner->inventory.UseAmmo(ammoType, ammoRequired);
        // One round a volley, whatever the number of shots.
        if (clipSize != 0 && ammoRequired != 0) {
            lastClipShotTime = gameLocal.gameTime;
            ammoClip--;
        }
        if ((flagsB & WFB_SILENT_FIRE) == 0) gameLocal.AlertAI(owner);
    }

    const int newest = NewestFrameTime();
    const float look = 2.0f * gameLocal.random.RandomFloat() - 1.0f;
    const float startTime = -(float(newest) * 0.001f);
    view->AssignShaderParm(5, look);
    view->AssignShaderParm(4, startTime);
    hxEntity* world = WorldModel();
    if (world != nullptr) {
        world->AssignShaderParm(5, look);
        world->AssignShaderParm(4, startTime);
    }

    hxVec3 muzzleOrigin;
    hxMat3 muzzleAxis;
    if (barrelJointView != -1 && spawnArgs.GetInt("launchFromBarrel", "0") != 0) {
        JointTransform(JOINT_VIEW_MODEL, barrelJointView, muzzleOrigin, muzzleAxis, ZERO_VECTOR);
    } else {
        muzzleOrigin = playerViewOrigin + muzzleOffset * playerViewAxis[0];
        muzzleAxis = playerViewAxis;
    }

    // Kicks add up, but never reach further than kickMaxTime ahead; in 64 bits, as the times are
    // any int32 a definition or a restore gives.
    const int64_t kickEnd = std::min<int64_t>(std::max<int64_t>(kickEndTime, newest) + kickTime,
                                              int64_t(newest) + kickMaxTime);
    kickEndTime = int32_t(std::clamp<int64_t>(kickEnd, INT32_MIN, INT32_MAX));

    if (g_muzzleFlash.BoolValue() && flashJointView != -1 && lights[LIGHT_VIEW_FLASH].lightRadius.x != 0.0f &&
        !g_perfTest_weaponNoFX.BoolValue()) {
        MuzzleFlash();
    }

    if (owner != nullptr && owner->PowerupActive(0)) view->StartSoundByKey("snd_quaddamage", 1, 0, false, nullptr);

    const hxVec4& tint = spawnArgs.GetInt("muzzleTint", "0") != 0 && owner != nullptr ? owner->GetHitscanTint() : WHITE;
    view->PlayEffectOnJoint(gameLocal.GetEffect(view->spawnArgs, "fx_muzzleflash", nullptr), flashJointView,
                            ZERO_VECTOR, hxMat3::IDENTITY, false, ZERO_VECTOR, false, false, 0, tint);
    if (world != nullptr && flashJointWorld != -1) {
        world->PlayEffectOnJoint(gameLocal.GetEffect(DefinitionDict(), "fx_muzzleflash_world", nullptr),
                                 flashJointWorld, ZERO_VECTOR, hxMat3::IDENTITY, false, ZERO_VECTOR, false, false, 0,
                                 tint);
    }

    if (owner != nullptr) owner->WeaponFireFeedback(&DefinitionDict());
    PostAmmoEvents("Attack");

    // Clients learn the shots from snapshots and the hitscan message.
    if (gameLocal.isClient) return;

    // The AI characters of the other side hear the shot pass.
    if (!gameLocal.isMultiplayer && owner != nullptr) aiRegistry.ReactToShot(owner, muzzleOrigin, muzzleAxis[0]);

    hxDict& dict = altFire ? altProjectileDict : projectileDict;
    power *= owner->PowerupModifier(1);
    if ((flagsB & (altFire ? WFB_ALT_HITSCAN : WFB_HITSCAN)) != 0) {
        Hitscan(dict, muzzleOrigin, muzzleAxis, shots, spread);
    } else {
        LaunchProjectiles(dict, muzzleOrigin, muzzleAxis, shots, spread, fuseOffset, power);
    }
    statManagerLocal.WeaponFired(owner, weaponIndex, shots);
}

// ---- Projectiles ---------------------------------------------------------------------------------

void wzWeapon::LaunchProjectiles(hxDict& dict, const hxVec3& muzzleOrigin, const hxMat3&, int shots, float spread,
                                 float fuseOffset, float power) {
    if (gameLocal.isClient || owner == nullptr) return;
    const hxBounds ownerBounds = owner->physics->WorldBoundsOf(-1);
    const float spreadRadians = spread * hxMath::PI / 180.0f;
    hxVec3 dirOffset;
    hxVec3 startOffset;
    spawnArgs.GetVector("dirOffset", "0 0 0", dirOffset);
    spawnArgs.GetVector("startOffset", "0 0 0", startOffset);
    if (shots < 1) return;

    const hxMat3& view = playerViewAxis;
    char instance[16];
    std::snprintf(instance, sizeof(instance), "%d", owner->CurrentInstance());
    hxVec3 launchPoint = muzzleOrigin;
    for (int i = 0; i < shots; i++) {
        const float ang = hxMath::Sin(spreadRadians * gameLocal.random.RandomFloat());
        const float spin = FULL_TURN * gameLocal.random.RandomFloat();
        // The view steers the projectiles, not the muzzle axis.
        const hxVec3 dir =
            Normalised(view[0] + view[2] * (ang * hxMath::Sin(spin)) - view[1] * (ang * hxMath::Cos(spin)) + dirOffset);

        dict.Set("instance", instance);
        hxEntity* spawned = nullptr;
        // Only a projectile can be launched: a definition that spawns something else fails as one
        // that spawns nothing.
        if (!gameLocal.SpawnEntityDef(dict, &spawned) || spawned == nullptr || !spawned->IsType(hxProjectile::Type)) {
            gameLocal.Error("failed to spawn projectile for weapon '%s'",
                            weaponDef != nullptr ? weaponDef->GetName() : "");
            return;
        }
        auto* projectile = static_cast<hxProjectile*>(spawned);
        projectile->PrepareToLaunch(owner, muzzleOrigin + startOffset, dir, nullptr,
                                    owner->extraProjPassEntity.GetEntity());

        if (i == 0) {
            // The launch point lies on the owner's box, shrunk by the projectile's extent, where
            // the view ray meets it, swept out to the muzzle so the projectile starts clear of
            // walls the muzzle pokes through.
            hxBounds projBounds;
            projBounds.FromTransformedBounds(projectile->physics->LocalBoundsOf(-1), ZERO_VECTOR,
                                             projectile->physics->AxisOf());
            const hxVec3 p = muzzleOrigin + 2.0f * view[0];
            const hxBounds box(ownerBounds[0] + projBounds[1], ownerBounds[1] + projBounds[0]);
            float scale = 0.0f;
            const hxVec3 q = box.RayIntersection(p, view[0], scale) ? p + scale * view[0] : ownerBounds.GetCenter();
            const hxClipModel* model = projectile->physics->ClipModelAt(0);
            hxTrace trace{};
            trace.fraction = 1.0f;
            trace.endPosition = p;
            gameLocal.Translation(owner, trace, q, p, model, model != nullptr ? model->axis : hxMat3::IDENTITY,
                                  LAUNCH_SWEEP_MASK, owner);
            launchPoint = trace.endPosition;
        }

        projectile->Launch(launchPoint + startOffset, dir, pushVelocity, fuseOffset, power);
        OnProjectileLaunched(projectile);
    }
}

void wzWeapon::OnProjectileLaunched(hxProjectile* projectile) {
    if (owner == nullptr || projectile == nullptr) return;
    owner->projectileShots++;
    projectile->statWeaponIndex = owner->currentWeapon;
}

// ---- Hitscan shots -------------------------------------------------------------------------------

void wzWeapon::ShotgunRingRadii(float spread, int ringRadii[2]) {
    ringRadii[0] = TruncateClamped(spread * RING_SCALE_OUTER);
    ringRadii[1] = TruncateClamped(spread * RING_SCALE_INNER);
}

hxVec3 wzWeapon::HitscanShotDirection(const hxVec3& muzzleOrigin, int shot, int shots, float spread,
                                      const int ringRadii[2]) const {
    const hxMat3& view = playerViewAxis;
    // The style comes from the definition itself, not from its modifications.
    const hxDict& def = DefinitionDict();
    hxVec3 dir;
    if (def.GetInt("machinegunSpreadStyle", "0") != 0) {
        const float r1 = gameLocal.random.RandomFloat();
        const float r2 = gameLocal.random.RandomFloat();
        const float r3 = gameLocal.random.RandomFloat();
        const float a = hxMath::TWO_PI * r1;
        const float s = hxMath::Sin(a) * (2.0f * r2 - 1.0f) * spread * MACHINEGUN_SPREAD_SCALE;
        const float c = hxMath::Cos(a) * (2.0f * r3 - 1.0f) * spread * MACHINEGUN_SPREAD_SCALE;
        const hxVec3 end = muzzleOrigin + SPREAD_AIM_DISTANCE * view[0] + c * view[1] + s * view[2];
        dir = end - muzzleOrigin;
    } else if (def.GetInt("shotgunSpreadStyle", "0") != 0) {
        // The first half of the volley on the outer ring, the rest twice round the inner one.
        const int half = shots - shots / 2;
        float radius;
        float angle;
        if (shot < half) {
            radius = float(ringRadii[0]);
            angle = float(shot) * hxMath::TWO_PI / float(half);
        } else {
            radius = float(ringRadii[1]);
            angle = (float(shot - half) * hxMath::TWO_PI / float(shots)) * 2.0f;
        }
        const float r1 = gameLocal.random.RandomFloat();
        const float r2 = gameLocal.random.RandomFloat();
        const float c = (hxMath::Cos(angle) + (2.0f * r1 - 1.0f) * RING_JITTER) * radius;
        const float s = (hxMath::Sin(angle) + (2.0f * r2 - 1.0f) * RING_JITTER) * radius;
        const hxVec3 end = muzzleOrigin + SPREAD_AIM_DISTANCE * view[0] + c * view[1] + s * view[2];
        dir = end - muzzleOrigin;
    } else {
        const float ang = hxMath::Sin(spread * hxMath::PI / 180.0f * gameLocal.random.RandomFloat());
        const float spin = FULL_TURN * gameLocal.random.RandomFloat();
        dir = view[0] + view[2] * (ang * hxMath::Sin(spin)) - view[1] * (ang * hxMath::Cos(spin));
    }
    return Normalised(dir);
}

void wzWeapon::Hitscan(const hxDict& dict, const hxVec3& muzzleOrigin, const hxMat3&, int shots, float spread) {
    hxVec3 fxOffset;
    dict.GetVector("fxOriginOffset", "0 0 0", fxOffset);
    hxVec3 fxOrigin;
    hxMat3 fxAxis;
    JointTransform(JOINT_VIEW_MODEL, flashJointView, fxOrigin, fxAxis, fxOffset);

    const bool sends = gameLocal.isServer;
    uint8_t buffer[MAX_UNRELIABLE_MESSAGE];
    hxBitMsg msg;
    msg.Init(buffer, sizeof(buffer));
    msg.BeginWriting();
    if (sends) {
        const int ownerNumber = owner != nullptr ? owner->entityNumber : 0;
        msg.WriteBits(UNRELIABLE_HITSCAN, 8);
        msg.WriteBits(hitscanDefIndex, 32);
        msg.WriteBits(ownerNumber >= 0 && ownerNumber <= OWNER_FIELD_MAX ? ownerNumber : OWNER_FIELD_MAX, 6);
        for (int i = 0; i < 3; i++) msg.WriteBits(FloatBits(muzzleOrigin[i]), 32);
        for (int i = 0; i < 3; i++) msg.WriteBits(FloatBits(fxOrigin[i]), 32);
    }
    if (shots < 1) return;

    if (sends) {
        // Every traced shot must reach the clients: a volley the message cannot hold is cut.
        const int fit = (MAX_UNRELIABLE_MESSAGE * 8 - HITSCAN_HEADER_BITS) / HITSCAN_DIRECTION_BITS;
        if (shots > fit) {
            gameLocal.DeveloperWarning("wzWeapon::Hitscan: %d shots of weapon '%s' cut to the %d its message holds\n",
                                       shots, weaponDef != nullptr ? weaponDef->GetName() : "", fit);
            shots = fit;
        }
    }

    int ringRadii[2];
    ShotgunRingRadii(spread, ringRadii);
    int areas[2] = {-1, -1};
    for (int i = 0; i < shots; i++) {
        const hxVec3 dir = HitscanShotDirection(muzzleOrigin, i, shots, spread, ringRadii);
        gameLocal.HitScan(dict, muzzleOrigin, dir, fxOrigin, owner, 1.0f, nullptr, areas);
        if (sends) msg.WriteBits(hxBitMsg::PackDirection(dir, HITSCAN_DIRECTION_BITS), HITSCAN_DIRECTION_BITS);
    }
    if (sends) gameLocal.SendUnreliableMessagePVS(msg, owner, areas[0], areas[1]);
}

// ---- Joints, muzzle flash, blood splat, brass ------------------------------------------------------

bool wzWeapon::JointTransform(JointModel model, int joint, hxVec3& origin, hxMat3& axis, const hxVec3& offset) const {
    if (model == JOINT_VIEW_MODEL) {
        if (ViewModel() != nullptr && viewAnimator != nullptr &&
            viewAnimator->JointTransformAt(joint, gameLocal.gameTime, origin, axis)) {
            origin += offset.x * axis[0] + offset.y * axis[1] + offset.z * axis[2];
            // Foreshortening squeezes the model along the view, so the joint comes with it.
            origin = viewModelOrigin + foreshorten * origin.x * viewModelAxis[0] + origin.y * viewModelAxis[1] +
                     origin.z * viewModelAxis[2];
            axis = axis * viewModelAxis;
            return true;
        }
    } else {
        hxEntity* world = WorldModel();
        if (world != nullptr && worldAnimator != nullptr &&
            worldAnimator->JointTransformAt(joint, gameLocal.gameTime, origin, axis)) {
            origin += offset.x * axis[0] + offset.y * axis[1] + offset.z * axis[2];
            const hxMat3& worldAxis = world->physics->AxisOf();
            origin = world->physics->OriginOf() + origin * worldAxis;
            axis = axis * worldAxis;
            return true;
        }
    }
    origin = viewModelOrigin + offset.x * viewModelAxis[0] + offset.y * viewModelAxis[1] + offset.z * viewModelAxis[2];
    axis = viewModelAxis;
    return false;
}

bool wzWeapon::BloodSplat(float size) {
    wzViewWeapon* view = ViewModel();
    if (view == nullptr) {
        gameLocal.DeveloperWarning("NULL viewmodel %s\n", "BloodSplat");
        return false;
    }
    // One splat until the weapon is put away.
    if ((flagsB & WFB_BLOOD_SPLAT_DONE) != 0) return true;
    flagsB |= WFB_BLOOD_SPLAT_DONE;
    if (view->modelDefHandle < 0) return false;
    hxVec3 origin;
    hxMat3 axis;
    if (!JointTransform(JOINT_VIEW_MODEL, ejectJointView, origin, axis, ZERO_VECTOR)) return false;
    // A splat of no size would divide the texture planes by zero.
    if (size == 0.0f) return false;

    const float r1 = gameLocal.random.RandomFloat();
    const float r2 = gameLocal.random.RandomFloat();
    const float r3 = gameLocal.random.RandomFloat();
    const float r4 = gameLocal.random.RandomFloat();
    const float r5 = gameLocal.random.RandomFloat();
    const float r6 = gameLocal.random.RandomFloat();
    origin.x -= 10.0f * r1;
    origin.y += r2;
    origin.z -= 2.0f * r3;

    const hxVec3 n = Normalised(hxVec3(2.0f * r5 - 1.0f, -r4, 1.0f));
    const hxVec3 p = n.x == 0.0f && n.y == 0.0f ? hxVec3(1.0f, 0.0f, 0.0f) : Normalised(hxVec3(n.y, -n.x, 0.0f));
    const hxVec3 m(-n.x, -n.y, n.z);
    const hxVec3 q = p.Cross(m);
    const float angle = hxMath::TWO_PI * r6;
    const float sine = hxMath::Sin16(angle);
    const float cosine = hxMath::Cos16(angle);
    const hxVec3 s = (-sine * q + cosine * p) / size;
    const hxVec3 t = (-cosine * q - sine * p) / size;
    const hxPlane planes[2] = {hxPlane(s, 0.5f - origin * s), hxPlane(t, 0.5f - origin * t)};

    const hxMaterial* material =
        declManager != nullptr ? declManager->FindMaterial(BLOOD_SPLAT_MATERIAL, true) : nullptr;
    if (gameLocal.renderWorld != nullptr) gameLocal.renderWorld->ProjectOverlay(view->modelDefHandle, planes, material);
    return true;
}

// Brass casings are not ejected in the multiplayer game: the state is done at once.
int wzWeapon::State_EjectBrass(const hxStateParms&) { return SRESULT_DONE; }
