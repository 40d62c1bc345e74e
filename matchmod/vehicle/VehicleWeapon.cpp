// wzVehicleWeapon: firing, charges, the muzzle light, the lock-on scan and the save form.
#include "matchmod/vehicle/VehicleWeapon.h"

#include "baselib/math/Math.h"
#include "collision/CollisionModel.h"
#include "framework/decl/DeclManager.h"
#include "gui/UserInterface.h"
#include "matchmod/actor/Actor.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/weapon/GuidedProjectile.h"
#include "matchmod/player/Player.h"
#include "matchmod/weapon/Projectile.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/ai/AI.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/entity/ClientMoveable.h"
#include "matchmod/entity/ClientEffect.h"
#include "matchmod/physics/Physics.h"
#include "matchmod/vehicle/Vehicle.h"
#include "renderer/RenderWorld.h"
#include "renderer/Material.h"

#include <algorithm>
#include <cmath>

// Fires hitscan shots or projectiles from a vehicle seat and keeps the charge, muzzle light and
// target lock that go with them. PostThink refills the charge, refreshes the lock and, while the
// fire button is held and both timers allow it, calls Fire. Fire calls Launch for the shots and
// then counts the ammunition, restarting the charge meter that Ready tests. Launch takes its
// direction from the eye or the joint, and guided projectiles take their target from the lock that
// UpdateLock keeps. Definitions are looked up from the keys, on spawn and again on restore, rather
// than saved.
HX_CLASS_DECLARATION(wzVehiclePart, wzVehicleWeapon)

namespace {
constexpr int FIRE_SOUND_CHANNEL = 6;
constexpr int LOCK_CONTENTS = 0x801;
constexpr float LOCK_JOINT_REACH = 100.0f;
// How far and how long a shot's debug line shows.
constexpr float DEBUG_SHOT_LENGTH = 10000.0f;
constexpr int DEBUG_LIFETIME_MS = 10000;

// The clamp comes before the cast because converting an out-of-range double to an integer is
// undefined. "0.25" gives 250.
int32_t SecondsKeyToMs(const hxDict& args, const char* key, const char* def) {
    const double ms = std::round(static_cast<double>(args.GetFloat(key, def)) * 1000.0);
    return static_cast<int32_t>(std::clamp(ms, -2.0e9, 2.0e9));
}

const hxSoundShader* SoundNamed(const char* name) {
    return name[0] != '\0' && declManager != nullptr ? declManager->FindSound(name, true) : nullptr;
}

hxEntity* OccupantOf(const wzVehiclePosition* seat) { return seat != nullptr ? seat->Driver() : nullptr; }
}  // namespace

// The light and the guide effect live outside this part, so they are released with it.
wzVehicleWeapon::~wzVehicleWeapon() {
    FreeFlashLight();
    StopGuideEffect();
}

// Can be called repeatedly: the handle is set to -1 afterwards, which also tells UpdateFlashLight
// to create a new light.
void wzVehicleWeapon::FreeFlashLight() {
    if (flashLightHandle != -1 && gameLocal.renderWorld != nullptr) gameLocal.renderWorld->FreeLightDef(flashLightHandle);
    flashLightHandle = -1;
}

// Spawn and Restore both call this, as the pointers and the eject joint found here are not in the
// save. The hitscan key wins by being present: "def_projectile" is then not read, and Launch
// chooses between the two by whether hitscanDef is null.
void wzVehicleWeapon::ReadDefinitions() {
    hitscanDef = nullptr;
    projectileDef = nullptr;
    if (spawnArgs.FindKey("def_hitscan") != nullptr) {
        hitscanDef = gameLocal.FindEntityDefDict(spawnArgs.GetString("def_hitscan"), true);
    } else {
        const char* projectile = spawnArgs.GetString("def_projectile", "");
        if (projectile[0] != '\0') projectileDef = gameLocal.FindEntityDefDict(projectile, true);
    }
    fireSound = SoundNamed(spawnArgs.GetString("snd_fire", ""));
    reloadSound = SoundNamed(spawnArgs.GetString("snd_reload", ""));
    const char* brass = spawnArgs.GetString("def_ejectBrass", "");
    brassDef = brass[0] != '\0' ? gameLocal.FindEntityDefDict(brass, false) : nullptr;
    spawnArgs.GetVector("ejectOffset", "0 0 0", brassOffset);
    wzVehicle* owner = Vehicle();
    hxAnimator* animator = owner != nullptr ? owner->AnimatorOf() : nullptr;
    brassJoint = animator != nullptr ? animator->FindJoint(spawnArgs.GetString("joint_view_eject", "eject")) : -1;
    // The delay comes from the brass definition, not the weapon's own keys, and is read only when
    // that definition was found.
    if (brassDef != nullptr) brassDelay = SecondsKeyToMs(*brassDef, "delay", "0.01");
    brassTime = 0;
}

void wzVehicleWeapon::Spawn() {
    launchFromJoint = spawnArgs.GetInt("launchFromJoint", "0") != 0;
    lockScanning = spawnArgs.GetInt("lockScanning", "0") != 0;
    lockTime = 0;
    fireDelay = SecondsKeyToMs(spawnArgs, "firedelay", "0");
    spread = spawnArgs.GetFloat("spread", "0");
    launchJointIndex = 0;
    shotCount = spawnArgs.GetInt("count", "1");
    lockRange = spawnArgs.GetFloat("lockrange", "0");
    // -1 means no charge to count: Fire then leaves ammo alone and only applies the fire delay.
    ammoPerCharge = spawnArgs.GetInt("ammopercharge", "-1");
    chargeTime = SecondsKeyToMs(spawnArgs, "chargetime", "0");
    ammo = ammoPerCharge;
    flashLightHandle = -1;
    wzVehicle* owner = Vehicle();
    hxAnimator* animator = owner != nullptr ? owner->AnimatorOf() : nullptr;
    const char* animName = spawnArgs.GetString("anim", "");
    if (animName[0] != '\0' && animator != nullptr) {
        fireAnim = animator->FindAnim(animName);
        fireAnimChannel = spawnArgs.GetInt("animChannel", "0");
    }
    spawnArgs.GetVector("force", "0 0 0", launchForce);
    launchJoints.clear();
    // The part's own joint comes first, followed by "joint2", "joint3" and so on until a key is
    // absent or names an unknown joint. With "joint2" and "joint4" given, only "joint2" is added.
    launchJoints.push_back(joint);
    for (int i = 2; animator != nullptr; i++) {
        char key[32];
        std::snprintf(key, sizeof(key), "joint%d", i);
        const hxKeyValue* kv = spawnArgs.FindKey(key);
        if (kv == nullptr) break;
        const int next = animator->FindJoint(kv->Value().Text());
        if (next < 0) break;
        launchJoints.push_back(next);
    }
    flashLight = hxRenderLightParms();
    spawnArgs.GetVector("flashOffset", "0 0 0", flashOffset);
    flashLight.material = declManager != nullptr
                              ? declManager->FindMaterial(spawnArgs.GetString("mtr_flashShader", "lights/muzzleflash"))
                              : nullptr;
    flashLight.pointLight = spawnArgs.GetInt("flashPointLight", "1") != 0;
    flashLight.detailLevel = 10.0f;
    hxVec3 color;
    spawnArgs.GetVector("flashColor", "0 0 0", color);
    flashLight.shaderParms[0] = color.x;
    flashLight.shaderParms[1] = color.y;
    flashLight.shaderParms[2] = color.z;
    flashLight.shaderParms[3] = 1.0f;
    // A radius of 0, the default, turns the muzzle light off, because UpdateFlashLight returns on
    // it.
    const float radius = static_cast<float>(spawnArgs.GetInt("flashRadius", "0"));
    flashLight.lightRadius.Set(radius, radius, radius);
    // A light that is not a point light needs a target and two side vectors to shape its
    // projection.
    if (!flashLight.pointLight) {
        spawnArgs.GetVector("flashTarget", "0 0 0", flashLight.target);
        spawnArgs.GetVector("flashUp", "0 0 0", flashLight.up);
        spawnArgs.GetVector("flashRight", "0 0 0", flashLight.right);
        flashLight.end = flashLight.target;
    }
    flashTime = SecondsKeyToMs(spawnArgs, "flashTime", "0.25");
    ReadDefinitions();
    lockTarget = hxEntityHandle();
    lockJoint = -1;
    lockOffset.Zero();
    zoomFov = spawnArgs.GetInt("zoomFov", "-1");
    const char* zoomName = spawnArgs.GetString("gui_zoom", "");
    zoomGui = zoomName[0] != '\0' && uiManager != nullptr ? uiManager->LookupGui(zoomName, true, false) : nullptr;
    zoomTime = spawnArgs.GetFloat("zoomTime", ".15");
}

void wzVehicleWeapon::Activate(bool on) {
    wzVehiclePart::Activate(on);
    // Set on switching off as well as on, so a fire button already held when the seat is taken
    // does not shoot at once.
    nextFireTime = gameLocal.gameTime + ACTIVATE_HOLD_MS;
}

// Ready once the meter's start plus its length has passed; it compares as floats because the meter
// stores floats.
bool wzVehicleWeapon::Ready() const {
    return static_cast<float>(gameLocal.gameTime) >= chargeMeter.startTime + chargeMeter.duration;
}

// The meter runs from 0 to 1 over lengthMs from now.
void wzVehicleWeapon::RestartMeter(int lengthMs) {
    chargeMeter.Init(static_cast<float>(gameLocal.gameTime), static_cast<float>(lengthMs), 0.0f, 1.0f);
}

void wzVehicleWeapon::PostThink() {
    wzVehicle* owner = Vehicle();
    if (!IsActive() || owner == nullptr || (owner->controlFlags & wzVehicle::VC_WEAPON_DISABLED) != 0) return;
    // Comes before the fire test, so a charge that has just finished can be used in the same
    // frame. With ammoPerCharge -1 this writes -1 over -1.
    if (ammo <= 0 && Ready()) ammo = ammoPerCharge;
    UpdateGuide();
    if (position == nullptr || (position->cmd.buttons & 1) == 0) return;
    // Two separate gates: nextFireTime spaces the shots, while the meter also covers the recharge.
    // The time must be past nextFireTime, not equal to it.
    if (gameLocal.gameTime <= nextFireTime || !Ready()) return;
    if (fireAnim != 0) {
        if (hxAnimator* animator = owner->AnimatorOf()) animator->PlayAnim(fireAnimChannel, fireAnim, gameLocal.gameTime, 0);
    }
    // With the key set, the anim above is started but no shot is fired from here. The fire delay
    // below applies either way.
    if (spawnArgs.GetInt("launchOnFrameCommand", "0") == 0) Fire();
    nextFireTime = gameLocal.gameTime + fireDelay;
}

bool wzVehicleWeapon::Fire() {
    // An expired light is freed before Launch, which then makes a new one; one still showing is
    // moved instead.
    if (flashLightHandle != -1 && gameLocal.gameTime >= flashEndTime) FreeFlashLight();
    Launch();
    if (ammo == -1) {
        RestartMeter(fireDelay);
        return true;
    }
    // With 3 shots per charge and a charge time of 2 seconds, the third shot brings ammo to 0 and
    // starts a 2000 ms meter. PostThink sets ammo back to 3 once Ready is true. With no charge
    // time the next PostThink may refill at once.
    ammo--;
    if (ammo > 0) return true;
    ammo = 0;
    if (chargeTime != 0) {
        if (wzVehicle* owner = Vehicle()) owner->StartSoundShaderOnChannel(reloadSound, 0, 0, false, nullptr);
        RestartMeter(chargeTime);
    }
    return true;
}

// Fills both outputs whether or not it succeeds, which is why Launch can ignore the result.
bool wzVehicleWeapon::JointFrame(int32_t jointHandle, hxVec3& jointOrigin, hxMat3& jointAxis) const {
    wzVehicle* owner = Vehicle();
    if (owner != nullptr && jointHandle >= 0 && owner->JointWorldTransform(jointHandle, gameLocal.gameTime, jointOrigin, jointAxis)) {
        return true;
    }
    // No joint: the part's own place on the vehicle.
    jointOrigin = origin;
    jointAxis = axis;
    return false;
}

void wzVehicleWeapon::UpdateFlashLight(const hxVec3& lightOrigin, const hxMat3& lightAxis) {
    if (flashLight.lightRadius.x == 0.0f) return;
    wzVehicle* owner = Vehicle();
    flashLight.origin = lightOrigin;
    flashLight.axis = lightAxis;
    flashLight.shaderParms[4] = -static_cast<float>(gameLocal.gameTime) * 0.001f;
    flashLight.shaderParms[5] = owner != nullptr ? owner->renderEntity.shaderParms[5] : 0.0f;
    // Fire compares this time with the clock, and the light stays until a later shot finds it
    // expired.
    flashEndTime = gameLocal.gameTime + flashTime;
    if (gameLocal.renderWorld == nullptr) return;
    // One light serves the weapon: rapid fire moves the existing one, as a second would overwrite
    // the only handle.
    if (flashLightHandle == -1) {
        flashLightHandle = gameLocal.renderWorld->CreateLightDef(flashLight);
    } else {
        gameLocal.renderWorld->UpdateLightDef(flashLightHandle, flashLight);
    }
}

void wzVehicleWeapon::Launch() {
    wzVehicle* owner = Vehicle();
    if (owner == nullptr || position == nullptr) return;
    if (launchJoints.empty()) launchJoints.push_back(joint);
    // Keeps the index inside the list, since both can come from a save. The line above makes sure
    // there is at least one joint, so the upper limit is never -1.
    launchJointIndex = std::clamp(launchJointIndex, 0, static_cast<int32_t>(launchJoints.size()) - 1);
    const int32_t launchJoint = launchJoints[static_cast<size_t>(launchJointIndex)];
    hxVec3 jointOrigin;
    hxMat3 jointAxis;
    JointFrame(launchJoint, jointOrigin, jointAxis);
    UpdateFlashLight(jointOrigin + flashOffset * jointAxis, jointAxis);
    // Shots start at the joint or at the seat's eye, but the muzzle light and the hitscan's muzzle
    // point use the joint in both cases.
    const hxVec3 start = launchFromJoint ? jointOrigin : position->eyeOrigin;
    const hxMat3 launchAxis = launchFromJoint ? jointAxis : position->eyeAxis;
    hxEntity* driver = OccupantOf(position);
    const bool driverIsPlayer = driver != nullptr && driver->IsType(hxPlayer::Type);
    // Skipped when a scanning weapon with a player driver already holds a target, as UpdateGuide
    // refreshes that lock while the part thinks. Otherwise the lock is brought up to date just
    // before the shots.
    if (!(lockScanning && lockTarget.GetEntity() != nullptr && driverIsPlayer)) {
        UpdateLock(position->eyeOrigin, position->eyeAxis);
    }
    owner->StartSoundShaderOnChannel(fireSound, FIRE_SOUND_CHANNEL, 0, false, nullptr);
    if (const wzDeclEffect* muzzle = gameLocal.GetEffect(spawnArgs, "fx_muzzleflash", nullptr)) {
        owner->PlayEffectOnJoint(muzzle, launchJoint, hxVec3(0.0f, 0.0f, 0.0f), hxMat3::IDENTITY, false,
                                 hxVec3(0.0f, 0.0f, 0.0f), false, false, 0, hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
    }
    gameLocal.AlertAI(owner);
    // The shots of one launch share joint, start, sound and light, but each draws its own
    // direction.
    for (int shot = 0; shot < shotCount; shot++) {
        // The random angle goes up to spread degrees and its sine is the sideways offset: a spread
        // of 2 gives at most about 0.035. The spin then places that offset anywhere around the aim
        // line.
        const float a = std::sin(gameLocal.random.RandomFloat() * spread * (hxMath::PI / 180.0f));
        const float spin = gameLocal.random.RandomFloat() * 2.0f * hxMath::PI;
        hxVec3 dir = launchAxis[0] + launchAxis[2] * (a * std::sin(spin)) - launchAxis[1] * (a * std::cos(spin));
        if (dir.Length() != 0.0f) dir.Normalize();
        if (g_debugWeapon.IntegerValue() != 0 && gameLocal.renderWorld != nullptr) {
            gameLocal.renderWorld->DrawDebugLine(blueColor, start, start + dir * DEBUG_SHOT_LENGTH, DEBUG_LIFETIME_MS,
                                                 false);
        }
        // Without a hitscan definition the shot is a projectile, which also receives the vehicle's
        // pushed velocity.
        if (hitscanDef != nullptr) {
            HitscanShot(start, dir, jointOrigin);
        } else {
            LaunchProjectile(start, dir, owner->physics != nullptr ? owner->physics->PushedLinearVelocity() : hxVec3());
        }
    }
    // Moves on once per launch, not per shot: three joints are used as 0, 1, 2, 0. The next launch
    // takes the next joint however many shots this one fired.
    launchJointIndex = (launchJointIndex + 1) % static_cast<int32_t>(launchJoints.size());
    // The force is given in launch axes and turned into world space here. Applied at the shot's
    // start, it can turn the vehicle as well as push it.
    if (owner->physics != nullptr) owner->physics->ApplyImpulseAt(0, start, launchForce * launchAxis);
    ApplyRecoil(spawnArgs);
}

void wzVehicleWeapon::ApplyRecoil(const hxDict& args) {
    hxEntity* driver = OccupantOf(position);
    // Returns before EjectBrass too, so a driver who is not a player throws no brass.
    if (driver == nullptr || !driver->IsType(hxPlayer::Type)) return;
    auto* player = static_cast<hxPlayer*>(driver);
    if (args.GetInt("recoilTime", "0") != 0) player->WeaponFireFeedback(&args);
    if (const int shakeTime = args.GetInt("shakeTime", "0"); shakeTime != 0) {
        // Added in 64 bits so that a large shake time cannot overflow the integer clock.
        player->playerView.shakeFinishTime = static_cast<float>(static_cast<int64_t>(gameLocal.gameTime) + shakeTime);
        player->playerView.shakeScale = args.GetFloat("shakeMagnitude", "0");
    }
    EjectBrass();
}

void wzVehicleWeapon::EjectBrass() {
    // One ejection per brass delay: the gate moves on from the time it admitted the last one.
    const int now = gameLocal.gameTime;
    if (brassDef == nullptr || now < brassTime || g_brassTime.FloatValue() <= 0.0f || gameLocal.isMultiplayer ||
        brassJoint == -1 || brassDef->Count() == 0) {
        return;
    }
    wzVehicle* owner = Vehicle();
    hxVec3 jointOrigin;
    hxMat3 jointAxis;
    if (owner == nullptr || !owner->JointWorldTransform(brassJoint, now, jointOrigin, jointAxis)) return;
    // Set before the spawn, so a failed spawn also waits out the delay. The sum is made in 64 bits
    // and capped, since the delay alone may be 2000000000.
    brassTime = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(now) + brassDelay, INT32_MAX));
    wzClientMoveable* brass = gameLocal.SpawnClientMoveable(*brassDef);
    if (brass == nullptr) return;
    hxEntity* driver = OccupantOf(position);
    hxMat3 viewAxis = hxMat3::IDENTITY;
    if (hxPlayer* local = gameLocal.GetLocalPlayer()) {
        if (const hxRenderViewParms* view = local->CameraViewOf()) viewAxis = view->viewAxis;
    }
    // The offset is in the joint's own axes, but the brass is turned to the local player's camera
    // axis, or left unturned without one.
    brass->PlaceOrigin(jointOrigin + brassOffset * jointAxis);
    brass->PlaceAxis(viewAxis);
    brass->AssignClipOwner(driver);
    // The entity number is stored plus one, which leaves 0 to mean that there is no driver.
    brass->renderEntity.viewSelector5 = driver != nullptr ? driver->entityNumber + 1 : 0;
    brass->PostEventAfterMs(&EV_ClearDepthHack, 200);
    // A g_brassTime of 6 gives 1000 ms and 3 gives 500. The same number is used as the wait before
    // the event and as its argument.
    const int fade = static_cast<int>(std::lround(g_brassTime.FloatValue() / 6.0f * 1000.0f));
    brass->PostEventAfterMs(&EV_FadeOut, fade, fade);
    // The range is a share of the value: 100 with a range of 0.2 lands between 80 and 120. A
    // component of 0 stays 0 whatever its range.
    const auto spread = [](float v, float range) { return v + v * range * (2.0f * gameLocal.random.RandomFloat() - 1.0f); };
    hxVec3 linear, linearRange;
    brassDef->GetVector("linear_velocity", "0 0 0", linear);
    brassDef->GetVector("linear_velocity_range", "0 0 0", linearRange);
    for (int i = 0; i < 3; i++) linear[i] = spread(linear[i], linearRange[i]);
    hxAngles angular, angularRange;
    brassDef->GetAngles("angular_velocity", "0 0 0", angular);
    brassDef->GetAngles("angular_velocity_range", "0 0 0", angularRange);
    for (int i = 0; i < 3; i++) angular[i] = spread(angular[i], angularRange[i]);
    // Read after PlaceAxis, so the velocities from the definition are turned with the brass. The
    // driver's own velocity is already in world space and is added unturned.
    const hxMat3 bodyAxis = brass->rigidBody.AxisOf(0);
    const hxVec3 carried = driver != nullptr && driver->physics != nullptr ? driver->physics->LinearVelocityOf(0) : hxVec3();
    brass->rigidBody.AssignLinearVelocity(linear * bodyAxis + carried);
    brass->rigidBody.AssignAngularVelocity(angular.ToAngularVelocity() * bodyAxis);
}

void wzVehicleWeapon::HitscanShot(const hxVec3& start, const hxVec3& dir, const hxVec3& muzzle) {
    hxEntity* driver = OccupantOf(position);
    // The AI is told of the shot only in single player with a player at the gun; the type check is
    // what permits the cast to hxActor.
    if (!gameLocal.isMultiplayer && driver != nullptr && driver->IsType(hxPlayer::Type)) {
        aiRegistry.ReactToShot(static_cast<hxActor*>(driver), start, dir);
    }
    int areas[2] = {-1, -1};
    // hitscanDef is used without a test, so the caller must have checked it, as Launch does.
    gameLocal.HitScan(*hitscanDef, start, dir, muzzle, driver, 1.0f, Vehicle(), areas);
}

void wzVehicleWeapon::LaunchProjectile(const hxVec3& start, const hxVec3& dir, const hxVec3& pushVelocity) {
    if (projectileDef == nullptr) return;
    hxEntity* spawned = nullptr;
    if (!gameLocal.SpawnEntityDef(*projectileDef, &spawned) || spawned == nullptr) return;
    if (!spawned->IsType(hxProjectile::Type)) {
        // The entity was spawned here and nothing else will use it, so one of the wrong type is
        // removed before returning.
        delete spawned;
        return;
    }
    hxEntity* driver = OccupantOf(position);
    if (!gameLocal.isMultiplayer && driver != nullptr && driver->IsType(hxPlayer::Type)) {
        aiRegistry.ReactToShot(static_cast<hxActor*>(driver), start, dir);
    }
    auto* projectile = static_cast<hxProjectile*>(spawned);
    // Preparing with the driver and the vehicle comes before the launch itself.
    projectile->PrepareToLaunch(driver, start, dir, Vehicle(), nullptr);
    projectile->Launch(start, dir, pushVelocity, 0.0f, 1.0f);
    if (!projectile->IsType(hxGuidedProjectile::Type)) return;
    auto* guided = static_cast<hxGuidedProjectile*>(projectile);
    hxEntity* target = lockTarget.GetEntity();
    // With "guideTowardsDir" set, a lock counts only if it has both a target and a joint. Anything
    // less follows the seat's line of sight instead.
    if (spawnArgs.GetInt("guideTowardsDir", "0") != 0 && (target == nullptr || lockJoint == -1) && position != nullptr) {
        guided->SetGuideLine(position->eyeOrigin, position->eyeAxis[0]);
    } else if (target == nullptr) {
        guided->SetGuidePoint(lockOffset);
    } else {
        guided->SetGuideEntity(target, lockJoint, lockOffset);
        // The target is told which projectile is coming, which happens only when it is guided at
        // an entity.
        target->NoteGuidedThreat(guided);
    }
}

// Works in two steps: it first drops a lock that is no longer valid, then traces along the view
// for a new one. A successful trace renews lockTime, so a target kept in view stays locked.
void wzVehicleWeapon::UpdateLock(const hxVec3& from, const hxMat3& along) {
    hxEntity* target = lockTarget.GetEntity();
    // A target that was removed, or died, drops the lock like an old one.
    if (lockTime < gameLocal.gameTime - LOCK_HOLD_MS || (target != nullptr && target->health < 1) ||
        (target == nullptr && lockTarget.GetSpawnId() != 0)) {
        // Target, joint and offset are cleared together because the offset only has meaning for
        // that joint.
        lockTarget = hxEntityHandle();
        lockJoint = -1;
        lockOffset.Zero();
    }
    // A range of 0, the default, switches the scan off. The expiry above still runs, and a NaN
    // range returns here too.
    if (!(lockRange > 0.0f)) return;
    const hxVec3 end = from + along[0] * lockRange;
    hxTrace trace{};
    gameLocal.TracePoint(Vehicle(), trace, from, end, LOCK_CONTENTS, nullptr);
    const bool towardsDir = spawnArgs.GetInt("guideTowardsDir", "0") != 0;
    if (g_debugVehicle.IntegerValue() == 2 && gameLocal.renderWorld != nullptr) {
        gameLocal.renderWorld->DrawDebugArrow(greenColor, from, end, 3, DEBUG_LIFETIME_MS);
        gameLocal.renderWorld->DrawDebugArrow(whiteColor, from, trace.endPosition, 4, DEBUG_LIFETIME_MS);
    }
    if (trace.fraction < 1.0f) {
        const int number = trace.contact.entityNumber;
        // The number comes from the trace and is checked before it indexes the entity table.
        hxEntity* hit = number >= 0 && number < MAX_GENTITIES ? gameLocal.entities[number] : nullptr;
        const bool candidate = hit != nullptr && (hit->IsType(hxActor::Type) || hit->IsType(hxProjectile::Type)) &&
                               hit->health > 0;
        // Hitting a wall or a dead target does not clear the lock, so it survives short
        // interruptions until LOCK_HOLD_MS has passed.
        if (!candidate) return;
        int bestJoint = -1;
        // Starting at the reach means that joints 100 units or more from the hit point never win.
        // If none is nearer, bestJoint stays -1 and the lock is on the entity without a joint.
        float bestDistance = LOCK_JOINT_REACH;
        hxVec3 bestOffset(0.0f, 0.0f, 0.0f);
        hxAnimator* animator = hit->AnimatorOf();
        if (animator != nullptr && hit->spawnArgs.MatchPrefix("lockJoint") != nullptr) {
            // Keys count from 1 and the first empty one ends the search, while a name the model
            // does not know is only skipped.
            for (int i = 1;; i++) {
                char key[32];
                std::snprintf(key, sizeof(key), "lockJoint%d", i);
                const char* name = hit->spawnArgs.GetString(key, "");
                if (name[0] == '\0') break;
                const int j = animator->FindJoint(name);
                if (j < 0 || !hit->IsType(hxAnimatedEntity::Type)) continue;
                hxVec3 jointOrigin;
                hxMat3 jointAxis;
                if (!static_cast<hxAnimatedEntity*>(hit)->JointWorldTransform(j, gameLocal.gameTime, jointOrigin, jointAxis)) {
                    continue;
                }
                std::snprintf(key, sizeof(key), "lockJointOffset%d", i);
                hxVec3 jointOffset;
                hit->spawnArgs.GetVector(key, "0 0 0", jointOffset);
                // Measured from the joint plus its offset to the point the trace hit. Distances of
                // 40, 25 and 130 pick the second joint; on a tie the earlier one stays.
                const float d = (jointOrigin + jointOffset * jointAxis - trace.endPosition).Length();
                if (d < bestDistance) {
                    bestDistance = d;
                    bestJoint = j;
                    bestOffset = jointOffset;
                }
            }
        }
        // With "guideTowardsDir" a target without a near joint is not locked, and any older lock
        // runs on until it expires.
        if (!towardsDir || bestJoint != -1) {
            lockTarget = hxEntityHandle(hit);
            lockJoint = bestJoint;
            lockOffset = bestOffset;
            lockTime = gameLocal.gameTime;
        }
    } else if (towardsDir && lockTarget.GetEntity() == nullptr) {
        lockOffset = trace.endPosition;
    }
}

void wzVehicleWeapon::UpdateGuide() {
    wzVehicle* owner = Vehicle();
    hxEntity* driver = OccupantOf(position);
    // An empty seat, a destroyed vehicle or a weapon that does not scan must also take down an
    // effect left from before.
    if (driver == nullptr || owner == nullptr || owner->health <= 0 || !lockScanning) {
        StopGuideEffect();
        return;
    }
    if (!driver->IsType(hxPlayer::Type)) return;
    // The lock is refreshed for any player driver, before the check below limits the effect to the
    // local one.
    UpdateLock(position->eyeOrigin, position->eyeAxis);
    // The guide effect shows only to a local driver.
    hxPlayer* local = gameLocal.GetLocalPlayer();
    if (driver != local) return;
    hxEntity* target = lockTarget.GetEntity();
    // UpdateLock also accepts projectiles. Such a lock stays valid for guidance but shows no
    // effect, and the cast to hxActor below relies on this test.
    if (target == nullptr || !target->IsType(hxActor::Type)) {
        StopGuideEffect();
        return;
    }
    hxVec3 point;
    hxMat3 jointAxis;
    if (lockJoint == -1 || !target->IsType(hxAnimatedEntity::Type) ||
        !static_cast<hxAnimatedEntity*>(target)->JointWorldTransform(lockJoint, gameLocal.gameTime, point, jointAxis)) {
        hxVec3 eye;
        hxMat3 eyeAxis;
        static_cast<hxActor*>(target)->EyePositionAndAxis(eye, eyeAxis);
        const hxVec3 centre = target->physics != nullptr ? target->physics->WorldBoundsOf(-1).GetCenter() : eye;
        // Without a usable joint the effect sits midway between the target's eye and the centre of
        // its bounds: heights of 70 and 36 give 53.
        point = (eye + centre) * 0.5f;
    } else if (lockOffset != hxVec3(0.0f, 0.0f, 0.0f)) {
        point += lockOffset * jointAxis;
    }
    const hxRenderViewParms* view = local->CameraViewOf();
    const hxMat3 viewAxis = view != nullptr ? view->viewAxis : hxMat3::IDENTITY;
    hxEntityHandle ref;
    ref.SetSpawnId(guideEffect);
    wzClientEntity* running = guideEffect != 0 ? gameLocal.ClientEntityFromHandle(ref) : nullptr;
    // An effect still running is moved to the new point, which avoids restarting it each frame. If
    // it has ended, the handle is cleared and a new one is played.
    if (running != nullptr && running->IsType(wzClientEffect::Type)) {
        running->PlaceOrigin(point);
        running->PlaceAxis(viewAxis);
        return;
    }
    guideEffect = 0;
    const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, "fx_guide", nullptr);
    wzClientEffect* made = effect != nullptr ? gameLocal.PlayEffect(effect, point, viewAxis, true, hxVec3(0.0f, 0.0f, 0.0f),
                                                                   false, false, 0, hxVec4(1.0f, 1.0f, 1.0f, 1.0f))
                                             : nullptr;
    if (made == nullptr) return;
    // Entity numbers start at 0, so the view id is the driver's number plus one.
    made->renderEffect.showOnlyInViewId = driver->entityNumber + 1;
    made->renderEffect.depthHackViewId = driver->entityNumber + 1;
    // Kept as a spawn id, not a pointer: the effect may end by itself, and the lookup then shows
    // that it is gone.
    guideEffect = gameLocal.ClientEntityHandle(made).GetSpawnId();
}

// Harmless when nothing is playing: an id of 0 skips the lookup, and an effect that has already
// ended is not touched.
void wzVehicleWeapon::StopGuideEffect() {
    if (guideEffect != 0) {
        hxEntityHandle ref;
        ref.SetSpawnId(guideEffect);
        wzClientEntity* running = gameLocal.ClientEntityFromHandle(ref);
        if (running != nullptr && running->IsType(wzClientEffect::Type)) static_cast<wzClientEffect*>(running)->Stop(false);
    }
    guideEffect = 0;
}

void wzVehicleWeapon::UpdateCrosshair(hxUserInterface* gui) {
    if (gui == nullptr) return;
    const char* image = spawnArgs.GetString("mtr_crosshair", "");
    gui->SetStateText("crossImage", image);
    // Drawn over the HUD's other pieces.
    if (image[0] != '\0' && declManager != nullptr) {
        if (const hxMaterial* material = declManager->FindMaterial(image, true)) {
            // This changes the declared material itself, so the sort applies wherever that
            // material is drawn.
            const_cast<hxMaterial*>(material)->SetSort(-2.0f);
        }
    }
    gui->SetStateText("crossColor", g_crosshairColor.StringValue());
    gui->SetStateInteger("crossOffsetX", spawnArgs.GetInt("crosshairOffsetX", "0"));
    gui->SetStateInteger("crossOffsetY", spawnArgs.GetInt("crosshairOffsetY", "0"));
    // Called last, after the state values above have been set.
    gui->NotifyStateChanged(gameLocal.gameTime);
}

// Restore must read in exactly this order. Definitions, sounds and the brass values are left out
// because ReadDefinitions finds them again.
void wzVehicleWeapon::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(nextFireTime);
    savefile->WriteInt(fireDelay);
    savefile->WriteInt(shotCount);
    savefile->WriteFloat(spread);
    savefile->WriteBool(launchFromJoint);
    savefile->WriteBool(lockScanning);
    savefile->WriteInt(lockTime);
    savefile->WriteFloat(lockRange);
    savefile->WriteInt(static_cast<int32_t>(launchJoints.size()));
    for (int32_t j : launchJoints) savefile->WriteJoint(j);
    savefile->WriteInt(launchJointIndex);
    savefile->WriteVec3(launchForce);
    savefile->WriteInt(ammoPerCharge);
    savefile->WriteInt(chargeTime);
    savefile->WriteInt(ammo);
    savefile->WriteInterpolate(chargeMeter);
    // The light's parameters go in before its handle, since Restore needs them to create the light
    // anew.
    savefile->WriteRenderLight(flashLight);
    savefile->WriteInt(flashLightHandle);
    savefile->WriteInt(flashEndTime);
    savefile->WriteInt(flashTime);
    savefile->WriteVec3(flashOffset);
    savefile->WriteInt(fireAnim);
    savefile->WriteInt(fireAnimChannel);
    savefile->WriteInt(lockTarget.GetSpawnId());
    savefile->WriteJoint(lockJoint);
    savefile->WriteVec3(lockOffset);
    savefile->WriteInt(guideEffect);
    savefile->WriteInt(zoomFov);
    savefile->WriteUserInterface(zoomGui, true);
    savefile->WriteFloat(zoomTime);
}

void wzVehicleWeapon::Restore(hxRestoreGame* savefile) {
    savefile->ReadInt(nextFireTime);
    savefile->ReadInt(fireDelay);
    savefile->ReadInt(shotCount);
    savefile->ReadFloat(spread);
    savefile->ReadBool(launchFromJoint);
    savefile->ReadBool(lockScanning);
    savefile->ReadInt(lockTime);
    savefile->ReadFloat(lockRange);
    const int count = savefile->ReadCount("vehicle weapon joints", 4);
    // A refused count ends the restore here, before it is used to size the list.
    if (count < 0) return;
    launchJoints.assign(static_cast<size_t>(count), -1);
    for (int32_t& j : launchJoints) savefile->ReadJoint(j);
    savefile->ReadInt(launchJointIndex);
    savefile->ReadVec3(launchForce);
    savefile->ReadInt(ammoPerCharge);
    savefile->ReadInt(chargeTime);
    savefile->ReadInt(ammo);
    savefile->ReadInterpolate(chargeMeter);
    savefile->ReadRenderLight(flashLight);
    // The saved handle belonged to the render world of the time, so only whether it was -1
    // matters. A light that existed is created again from the parameters just read and gets a new
    // handle.
    int32_t savedLight = -1;
    savefile->ReadInt(savedLight);
    flashLightHandle = -1;
    if (savedLight != -1 && !savefile->Failed() && gameLocal.renderWorld != nullptr) {
        flashLightHandle = gameLocal.renderWorld->CreateLightDef(flashLight);
    }
    savefile->ReadInt(flashEndTime);
    savefile->ReadInt(flashTime);
    savefile->ReadVec3(flashOffset);
    savefile->ReadInt(fireAnim);
    savefile->ReadInt(fireAnimChannel);
    // Reads keys, not the save, so its place among the reads does not shift them. It also resets
    // brassTime to 0.
    ReadDefinitions();
    int32_t id = 0;
    savefile->ReadInt(id);
    // The lock comes back as a spawn id and is resolved to an entity on use, so the target need
    // not have been restored yet.
    lockTarget.SetSpawnId(id);
    savefile->ReadJoint(lockJoint);
    savefile->ReadVec3(lockOffset);
    savefile->ReadInt(guideEffect);
    savefile->ReadInt(zoomFov);
    savefile->ReadUserInterface(zoomGui);
    savefile->ReadFloat(zoomTime);
}
