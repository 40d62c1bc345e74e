// hxBarrel and hxExplodingBarrel.
#include "matchmod/mapents/Barrel.h"

#include "baselib/math/Math.h"
#include "baselib/math/Rotation.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "framework/decl/DeclManager.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/weapon/Projectile.h"
#include "matchmod/physics/ClipModel.h"

#include <algorithm>
#include <cmath>

namespace {

// |g . a| at or above this: the barrel stands too upright to roll.
constexpr float UPRIGHT_COSINE = 0.7f;
constexpr float DECAL_DEPTH = 128.0f;
constexpr float DECAL_SIZE = 96.0f;
constexpr const char* DECAL_MATERIAL = "textures/decals/genericdamage";

// Seconds to whole milliseconds for an event delay, clamped so an absurd key cannot overflow.
int DelayMs(float seconds) {
    // Clamp passes a NaN through, and converting that to int is undefined, so it is caught first.
    if (!std::isfinite(seconds)) return 0;
    // 2.5 seconds gives 2500. The cap of a thousand million still fits a 32-bit int.
    return static_cast<int>(std::clamp(seconds * 1000.0f, 0.0f, 1.0e9f));
}

}  // namespace

HX_CLASS_DECLARATION(hxMoveable, hxBarrel)

HX_CLASS_DECLARATION_EVENTS(hxBarrel, hxExplodingBarrel)
HX_EVENT(EV_Activate, hxExplodingBarrel::Event_Activate)
HX_EVENT(EV_BarrelRespawn, hxExplodingBarrel::Event_Respawn)
HX_EVENT(EV_Explode, hxExplodingBarrel::Event_Explode)
HX_EVENT(EV_Triggertargets, hxExplodingBarrel::Event_TriggerTargets)
HX_END_CLASS

// =============================================================================================
// hxBarrel
// =============================================================================================

hxBarrel::hxBarrel() { SetFlag(EF_NETWORK_SYNC, true); }

void hxBarrel::Spawn() {
    const hxBounds& bounds = physics->LocalBoundsOf(-1);
    // Half the width along x: bounds from -16 to 16 give a radius of 16. The barrel is taken to
    // roll about its local z, axis row 2.
    rollRadius = (bounds[1].x - bounds[0].x) * 0.5f;
    rollAxisIndex = 2;
    // The last pose starts as the present one, so the first update sees no travel and adds no
    // roll.
    previousOrigin = physics->OriginOf(0);
    previousAxis = physics->AxisOf(0);
    rollAngle = 0.0f;
    rollAxis = hxMat3::IDENTITY;
}

void hxBarrel::Save(hxSaveGame* savefile) const {
    savefile->WriteFloat(rollRadius);
    savefile->WriteInt(rollAxisIndex);
    savefile->WriteVec3(previousOrigin);
    savefile->WriteMat3(previousAxis);
    savefile->WriteFloat(rollAngle);
    savefile->WriteMat3(rollAxis);
}

void hxBarrel::Restore(hxRestoreGame* savefile) {
    savefile->ReadFloat(rollRadius);
    savefile->ReadInt(rollAxisIndex);
    // The index picks an axis row: anything else from a file would read past the matrix.
    if (rollAxisIndex < 0 || rollAxisIndex > 2) rollAxisIndex = 2;
    savefile->ReadVec3(previousOrigin);
    savefile->ReadMat3(previousAxis);
    savefile->ReadFloat(rollAngle);
    savefile->ReadMat3(rollAxis);
}

void hxBarrel::FrameUpdate() {
    if ((thinkFlags & TH_THINK) != 0 && initialSpline != nullptr) {
        const int n = initialSpline->keyTimes.Num();
        // The spline steers while its last key time is still ahead; once that has passed, or if it
        // has no keys, it is freed and plain physics goes on.
        if (n > 0 && initialSpline->keyTimes[n - 1] > static_cast<float>(gameLocal.gameTime)) {
            SteerAlongSpline();
        } else {
            delete initialSpline;
            initialSpline = nullptr;
        }
    }
    UpdateRoll();
}

// The added roll turns just the drawn model; the physics body keeps its own axis.
bool hxBarrel::VisualOffset(hxVec3& origin, hxMat3& axis) const {
    origin.Zero();
    axis = rollAxis;
    return true;
}

void hxBarrel::PredictOnClient() { FrameUpdate(); }

// Makes a sliding barrel look as if it rolls. The distance covered across its axis is compared
// with the turn the body really made, and whatever is lacking is added to rollAngle, which
// VisualOffset shows.
void hxBarrel::UpdateRoll() {
    // Read before the step, because the step itself may change it. A barrel that was at rest skips
    // the roll and keeps its stored pose, so later travel is still measured from there.
    const bool wasResting = PhysicsResting();
    AdvanceStages();
    RunPhysicsStep();
    if (wasResting) {
        SubmitVisuals();
        return;
    }
    const hxVec3& origin = physics->OriginOf(0);
    const hxMat3& axis = physics->AxisOf(0);
    if (physics->TouchesGround()) {
        const hxVec3& g = physics->GravityDirection();
        const hxVec3& a = axis[rollAxisIndex];
        hxVec3 d = origin - previousOrigin;
        // Takes out the part of the travel along gravity, leaving the movement over level ground.
        d -= g * (d * g);
        const float lengthSqr = d.LengthSqr();
        // The length test also guards the division below. The dot product is 1 for a barrel
        // standing on end and 0 for one lying flat.
        if (lengthSqr > 0.0f && std::fabs(g * a) < UPRIGHT_COSINE) {
            const float len = std::sqrt(lengthSqr);
            d /= len;
            // Travel across the axis counts in full and travel along it not at all: 10 units with
            // |d . a| of 0.6 count as 4.
            const float rolled = (1.0f - std::fabs(d * a)) * len;
            // An axis at right angles to the roll axis, row 0 for roll axis 2. The angle between
            // its old and new directions is the turn the body made in this step.
            const int i = (rollAxisIndex + 1) % 3;
            const float c = previousAxis[i] * axis[i];
            // Rounding can push the dot product slightly past 1 or -1, where acos gives NaN.
            const float turned = c <= -1.0f ? hxMath::PI : (c >= 1.0f ? 0.0f : std::acos(c));
            if (rolled > rollRadius * turned) {
                // The missing arc over the radius, in degrees. With radius 16, 10 units rolled and
                // 0.25 radians turned, 10 - 4 leaves 6 units, which is 0.375 radians or about 21.5
                // degrees.
                const float extra = (rolled - rollRadius * turned) * 180.0f / (rollRadius * hxMath::PI);
                // The cross product lies across the axis, so its sign against the travel tells
                // which way the barrel rolls.
                if (g.Cross(a) * d < 0.0f) {
                    rollAngle += extra;
                } else {
                    rollAngle -= extra;
                }
                hxVec3 unit(0.0f, 0.0f, 0.0f);
                unit[rollAxisIndex] = 1.0f;
                // Rebuilt from the total angle each time, so rounding does not pile up in the
                // matrix.
                rollAxis = hxRotation(hxVec3(0.0f, 0.0f, 0.0f), unit, rollAngle).ToMat3();
            }
        }
    }
    // Stored in the air too, so a barrel that lands does not count its flight as rolling.
    previousOrigin = origin;
    previousAxis = axis;
    SubmitVisuals();
}

// =============================================================================================
// hxExplodingBarrel
// =============================================================================================

hxExplodingBarrel::hxExplodingBarrel() = default;

void hxExplodingBarrel::Spawn() {
    health = spawnArgs.GetInt("health", "5");
    SetFlag(EF_TAKEDAMAGE, true);
    // Respawn puts the barrel back in this pose, wherever it has been pushed since.
    homeOrigin = physics->OriginOf(0);
    homeAxis = physics->AxisOf(0);
    explodeState = BARREL_INTACT;
    particleHandle = -1;
    lightHandle = -1;
    particleTime = 0;
    lightTime = 0;
    timeKeyValue = spawnArgs.GetFloat("time", "0");
    particleEntity = hxRenderEntityParms{};
    burnLight = hxRenderLightParms{};
    blastEndTime = 0;
    const char* splash = SplashDamageName();
    // Looked up now so the declaration is at hand before the blast needs it; the result itself is
    // not used.
    if (splash[0] != '\0' && declManager != nullptr) declManager->FindType(DECL_ENTITYDEF, splash, false);
}

void hxExplodingBarrel::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(explodeState);
    savefile->WriteVec3(homeOrigin);
    savefile->WriteMat3(homeAxis);
    savefile->WriteInt(particleHandle);
    savefile->WriteInt(lightHandle);
    savefile->WriteRenderEntity(particleEntity);
    savefile->WriteRenderLight(burnLight);
    savefile->WriteInt(particleTime);
    savefile->WriteInt(lightTime);
    savefile->WriteFloat(timeKeyValue);
    savefile->WriteInt(blastEndTime);
}

void hxExplodingBarrel::Restore(hxRestoreGame* savefile) {
    savefile->ReadInt(explodeState);
    // A state from a file outside the five is taken as intact.
    if (explodeState < BARREL_INTACT || explodeState > BARREL_BLOWN_UP) explodeState = BARREL_INTACT;
    savefile->ReadVec3(homeOrigin);
    savefile->ReadMat3(homeAxis);
    savefile->ReadInt(particleHandle);
    savefile->ReadInt(lightHandle);
    savefile->ReadRenderEntity(particleEntity, &spawnArgs);
    savefile->ReadRenderLight(burnLight);
    savefile->ReadInt(particleTime);
    savefile->ReadInt(lightTime);
    savefile->ReadFloat(timeKeyValue);
    savefile->ReadInt(blastEndTime);
    const char* splash = SplashDamageName();
    if (splash[0] != '\0' && declManager != nullptr) declManager->FindType(DECL_ENTITYDEF, splash, false);
}

void hxExplodingBarrel::FrameUpdate() {
    UpdateRoll();
    // A client takes the state from snapshots, so the changes below are left to the server.
    if (gameLocal.isClient) return;
    if (explodeState == BARREL_BLOWING_UP && gameLocal.gameTime > blastEndTime) explodeState = BARREL_BLOWN_UP;
    // Thinking goes on just while the barrel burns or its blast lasts.
    if (explodeState != BARREL_BURNING && explodeState != BARREL_BLOWING_UP) DisableThinking(TH_THINK);
}

void hxExplodingBarrel::ReceiveDamage(hxEntity* inflictor, hxEntity* attacker, const hxVec3& direction,
                                      const char* damageDefName, float damageScale, int location) {
    const hxDict* def = gameLocal.FindEntityDefDict(damageDefName, false);
    if (def == nullptr) {
        gameLocal.Error("Unknown damageDef '%s'\n", damageDefName);
        return;
    }
    // Damage with a radius lights a short fuse instead of lowering health, so barrels in a row go
    // off one after another and not inside each other's damage calls. A barrel without contents,
    // as after its blast, or one bound to a master takes the ordinary path.
    if (def->FindKey("radius") != nullptr && physics->ContentsOf(-1) != 0 && AttachMaster() == nullptr) {
        PostEventAfterMs(&EV_Explode, SPLASH_FUSE_MS);
        return;
    }
    hxEntity::ReceiveDamage(inflictor, attacker, direction, damageDefName, damageScale, location);
}

void hxExplodingBarrel::OnKilled(hxEntity*, hxEntity*, int, const hxVec3&, int) {
    // Stops a second kill while it burns or after it blew up. BARREL_BURNT_OUT is not in the list,
    // since Event_Explode sets it to get through here.
    if (IsConcealed() || explodeState == BARREL_BURNING || explodeState == BARREL_BLOWING_UP ||
        explodeState == BARREL_BLOWN_UP) {
        return;
    }
    const float burn = spawnArgs.GetFloat("burn", "0");
    // With a "burn" time the first kill only lights the barrel and posts the blast. That event
    // returns here with the state burnt out, which skips this branch.
    if (burn > 0.0f && explodeState == BARREL_INTACT) {
        explodeState = BARREL_BURNING;
        PostEventAfterMs(&EV_Explode, DelayMs(burn));
        StartSoundByKey("snd_burn", 0, 0, false, nullptr);
        if (const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, "fx_burn", nullptr)) {
            PlayEffectAt(effect, physics->OriginOf(0), (-physics->GravityDirection()).ToMat3(), true,
                         hxVec3(0.0f, 0.0f, 0.0f), true, false, 0, hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
        }
        return;
    }

    explodeState = BARREL_BLOWING_UP;
    blastEndTime = gameLocal.gameTime + spawnArgs.GetInt("explode_lapse", "1000");
    // Hidden before the effects, because PlayExplosionEffects shows the barrel again when it has a
    // wreck model.
    Conceal();
    // Without contents the barrel no longer blocks anything, and splash damage cannot light its
    // fuse again.
    physics->AssignContents(0, -1);
    const char* splash = SplashDamageName();
    // Posted, so the blast reaches its neighbours after this kill has been dealt with in full.
    if (splash[0] != '\0') PostEventAfterMs(&EV_RadiusDamage, 0, static_cast<hxEntity*>(this), splash);
    PlayExplosionEffects();
    physics->SettleToRest();
    // Several hits may each have lit a fuse; those and any pending activation are dropped now that
    // it has gone off.
    CancelEvents(&EV_Explode);
    CancelEvents(&EV_Activate);
    const float respawn = spawnArgs.GetFloat("respawn", "0");
    if (respawn > 0.0f) {
        PostEventAfterMs(&EV_BarrelRespawn, DelayMs(respawn));
    } else {
        PostEventAfterMs(&EV_Remove, REMOVE_AFTER_MS);
    }
    if (spawnArgs.GetInt("triggerTargets", "0") != 0) FireTargets(this);
}

// The server calls this from OnKilled and a client on a state change in UnpackSnapshot, so it
// deals with looks and sound and leaves the state alone.
void hxExplodingBarrel::PlayExplosionEffects() {
    StartSoundByKey("snd_explode", 0, 0, false, nullptr);
    const char* wreck = spawnArgs.GetString("model_damage", "");
    if (wreck[0] != '\0') {
        // The wreck takes the barrel's place and is shown; without this key the barrel stays
        // hidden.
        AssignModel(wreck);
        Reveal();
    }
    StopEffectByKey("fx_burn", false);
    const hxVec3 origin = physics->OriginOf(0);
    if (const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, "fx_explode", nullptr)) {
        gameLocal.PlayEffect(effect, origin, (-physics->GravityDirection()).ToMat3(), false, hxVec3(0.0f, 0.0f, 0.0f),
                             true, false, 0, hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
    }
    gameLocal.ProjectDecal(origin, physics->GravityVector(), DECAL_DEPTH, true, DECAL_SIZE, DECAL_MATERIAL,
                           gameLocal.random.RandomFloat() * 360.0f);
}

void hxExplodingBarrel::Respawn() {
    const char* model = spawnArgs.GetString("model", "");
    // The blast may have swapped in the wreck model, so the whole one is put back.
    if (model[0] != '\0') AssignModel(model);
    health = spawnArgs.GetInt("health", "5");
    // A "health" key of 0 or less brings the barrel back unable to take damage.
    SetFlag(EF_TAKEDAMAGE, health > 0);
    body.PlaceOrigin(homeOrigin, -1);
    body.PlaceAxis(homeAxis, -1);
    // The blast cleared the contents; without them the barrel would not be solid and splash damage
    // would not light its fuse.
    body.AssignContents(CONTENTS_SOLID, -1);
    body.RequestDropToFloor();
    explodeState = BARREL_INTACT;
    Reveal();
    RefreshVisualsAndSound();
}

// UnpackSnapshot reads in this same order and with the same bit counts; a change to one must be
// made to the other.
void hxExplodingBarrel::PackSnapshot(hxDeltaBitMsg& msg) const {
    body.PackSnapshot(msg);
    msg.WriteBits(IsConcealed() ? 1 : 0, 1);
    msg.WriteBits(explodeState, STATE_BITS);
}

void hxExplodingBarrel::UnpackSnapshot(hxDeltaBitMsg& msg) {
    body.UnpackSnapshot(msg);
    if (msg.HasChanged()) RefreshVisualsAndSound();
    // The hidden bit is applied before the state, so a wreck that the explosion effects reveal
    // below is not hidden again by this snapshot.
    if (msg.ReadBits(1) != 0) {
        Conceal();
    } else {
        Reveal();
    }
    const int32_t state = msg.ReadBits(STATE_BITS);
    // The blast lasts a while: a client that first sees it under way still sees it.
    if (state != explodeState) {
        explodeState = state;
        // Played on the change of state alone, so later snapshots of the same blast do not repeat
        // it.
        if (state == BARREL_BLOWING_UP) PlayExplosionEffects();
    }
}

void hxExplodingBarrel::Event_Activate(hxEntity* activator) {
    // Activation counts as a kill without damage, so a "burn" time still applies and a barrel
    // already burning ignores it.
    OnKilled(activator, activator, 0, hxVec3(0.0f, 0.0f, 0.0f), 0);
}

void hxExplodingBarrel::Event_Explode() {
    // Fuses from several hits may all arrive; once the barrel has left these two states the rest
    // do nothing.
    if (explodeState != BARREL_INTACT && explodeState != BARREL_BURNING) return;
    // This state passes OnKilled's first test and fails its burn test, so the call goes straight
    // to the blast, even for an intact barrel with a "burn" time.
    explodeState = BARREL_BURNT_OUT;
    OnKilled(nullptr, nullptr, 0, hxVec3(0.0f, 0.0f, 0.0f), 0);
}
