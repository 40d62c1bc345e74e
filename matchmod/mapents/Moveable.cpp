// hxMoveable, hxBarrel and hxExplodingBarrel: physics-driven map objects.
#include "matchmod/mapents/Moveable.h"

#include "baselib/geometry/TraceModel.h"
#include "baselib/math/Math.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "collision/CollisionModel.h"
#include "matchmod/EventFamilies.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/script/Thread.h"
#include "renderer/ModelManager.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

// The events family stays first: its numbers are part of the event table.
constinit const hxEventDef EV_BecomeNonSolid(FAMILY_EVENT, "becomeNonSolid");
constinit const hxEventDef EV_SetOwnerFromSpawnArgs(FAMILY_EVENT, "<setOwnerFromSpawnArgs>");
constinit const hxEventDef EV_IsAtRest(FAMILY_EVENT, "isAtRest", nullptr, 'd');
constinit const hxEventDef EV_CanDamage(FAMILY_EVENT, "canDamage", "f");
constinit const hxEventDef EV_SetHealth(FAMILY_EVENT, "setHealth", "f");
constinit const hxEventDef EV_RadiusDamage(FAMILY_EVENT, "<radiusDamage>", "es");
constinit const hxEventDef EV_BarrelRespawn(FAMILY_EVENT, "<respawn>");
constinit const hxEventDef EV_Triggertargets(FAMILY_EVENT, "<triggertargets>");

namespace {
const hxEventDef* const moveableEventList[] = {
    &EV_BecomeNonSolid,
    &EV_SetOwnerFromSpawnArgs,
    &EV_IsAtRest,
    &EV_CanDamage,
    &EV_SetHealth,
    &EV_RadiusDamage,
    &EV_BarrelRespawn,
    &EV_Triggertargets,
};
}  // namespace

constinit const hxEventFamily hxMoveableEvents("hxMoveable", moveableEventList);

namespace {

constexpr float MIN_DENSITY = 0.001f;
constexpr float MAX_DENSITY = 1000.0f;
constexpr float MOVEABLE_LINEAR_FRICTION = 0.6f;
constexpr float MOVEABLE_ANGULAR_FRICTION = 0.6f;
constexpr int IMPACT_EFFECT_PAUSE_MS = 500;
constexpr int IMPACT_EFFECT_SPREAD_MS = 700;

// Toward zero, clamped first: an absurd script value must not overflow the conversion.
int32_t TruncatedHealth(float value) {
    // This test must come before the clamp: std::clamp passes NaN through, and converting NaN to
    // an integer is undefined. Infinities also give 0 here, not the nearest limit.
    if (!std::isfinite(value)) return 0;
    // 2147483520 is the largest float below 2^31; the integer maximum itself would round up to
    // 2147483648 as a float and overflow. Inside the limits the fraction is dropped, so 99.9 gives
    // 99 and -0.5 gives 0.
    return static_cast<int32_t>(std::clamp(value, -2147483520.0f, 2147483520.0f));
}

// Vectors in error texts: fixed decimals, as printf writes them.
hxStr VectorText(const hxVec3& v, int decimals) {
    // Each "*" takes its precision from the int in front of the value, which is why decimals is
    // repeated. (1, 2, 3) with two decimals reads "1.00 2.00 3.00".
    return hxStr(FormatTemp("%.*f %.*f %.*f", decimals, static_cast<double>(v.x), decimals, static_cast<double>(v.y),
                            decimals, static_cast<double>(v.z)));
}

// The axis whose first row is the normal.
hxMat3 AxisAlongNormal(const hxVec3& normal) { return normal.ToMat3(); }

}  // namespace

HX_CLASS_DECLARATION_EVENTS(hxDamagable, hxMoveable)
HX_EVENT(EV_Activate, hxMoveable::Event_Activate)
HX_EVENT(EV_BecomeNonSolid, hxMoveable::Event_BecomeNonSolid)
HX_EVENT(EV_SetOwnerFromSpawnArgs, hxMoveable::Event_SetOwnerFromSpawnArgs)
HX_EVENT(EV_IsAtRest, hxMoveable::Event_IsAtRest)
HX_EVENT(EV_CanDamage, hxMoveable::Event_CanDamage)
HX_EVENT(EV_SetHealth, hxMoveable::Event_SetHealth)
HX_EVENT(EV_RadiusDamage, hxMoveable::Event_RadiusDamage)
HX_END_CLASS


hxMoveable::~hxMoveable() {
    // The spline belongs to this object alone, so it is freed here. The physics pointer is then
    // let go of while the member body still exists: members are destroyed before the base class
    // destructor runs, which would otherwise find a pointer to a dead body.
    delete initialSpline;
    initialSpline = nullptr;
    InstallPhysics(nullptr);
}

// =============================================================================================
// Spawn
// =============================================================================================

void hxMoveable::Spawn() {
    // The collision shape comes from the first source present: "clipmodel", then "mins" together
    // with "maxs", then "size", then "model". The body is set up completely from the keys before
    // it is installed as the entity's physics.
    hxTraceModel trm;
    hxStr clipName = spawnArgs.GetString("clipmodel", "");
    if (clipName.Length() == 0) {
        hxVec3 mins;
        hxVec3 maxs;
        hxVec3 size;
        if (spawnArgs.FindKey("mins") != nullptr && spawnArgs.FindKey("maxs") != nullptr) {
            spawnArgs.GetVector("mins", "0 0 0", mins);
            spawnArgs.GetVector("maxs", "0 0 0", maxs);
            // Equal corners pass, so a flat box is accepted; only a minimum above its maximum is
            // an error.
            if (mins.x > maxs.x || mins.y > maxs.y || mins.z > maxs.z) {
                gameLocal.Error("Invalid bounds '%s'-'%s' on moveable '%s'", VectorText(mins, 2).Text(),
                                VectorText(maxs, 2).Text(), name.Text());
            }
            trm.SetupBox(hxBounds(mins, maxs));
        } else if (spawnArgs.FindKey("size") != nullptr) {
            spawnArgs.GetVector("size", "0 0 0", size);
            if (size.x < 0.0f || size.y < 0.0f || size.z < 0.0f) {
                gameLocal.Error("Invalid size '%s' on moveable '%s'", VectorText(size, 2).Text(), name.Text());
            }
            // The box is centred on the origin in x and y but stands on it in z: a size of 32 32
            // 48 gives (-16, -16, 0) to (16, 16, 48).
            trm.SetupBox(hxBounds(hxVec3(-size.x * 0.5f, -size.y * 0.5f, 0.0f),
                                  hxVec3(size.x * 0.5f, size.y * 0.5f, size.z)));
        } else {
            clipName = spawnArgs.GetString("model", "");
        }
    }
    // A box built from the keys leaves clipName empty and skips the loader. A named model goes
    // through it, and so does a shape that is still invalid because no key supplied one.
    if (clipName.Length() != 0 || trm.type == SHAPE_INVALID) {
        clipName.ToForwardSlashes();
        if (collisionModelManager == nullptr ||
            !collisionModelManager->TrmFromModel(gameLocal.mapFileName.Text(), clipName.Text(), trm)) {
            // The return leaves Spawn before the body gets a clip model or is installed, so none
            // of the later keys take effect.
            gameLocal.Error("hxMoveable '%s': cannot load collision model %s", name.Text(), clipName.Text());
            return;
        }
    }

    const int shrink = spawnArgs.GetInt("clipshrink", "0");
    if (shrink != 0) {
        // The key counts in quarter units: "clipshrink" 4 shrinks the shape by 1.0, and 1 by 0.25.
        trm.Shrink(static_cast<float>(shrink) * 0.25f);
        // The shrink moves the corners only; the bounds follow them, or the clip-model cache,
        // which tells shapes apart by them, would hand back the unshrunk one.
        trm.bounds.Clear();
        for (int i = 0; i < trm.numVerts; i++) trm.bounds.AddPoint(trm.verts[i]);
    }

    // The lower limit keeps the mass above zero when the key is 0 or negative: a density of 0
    // becomes 0.001.
    const float density = std::clamp(spawnArgs.GetFloat("density", "0.5"), MIN_DENSITY, MAX_DENSITY);
    const float friction = std::clamp(spawnArgs.GetFloat("friction", "0.05"), 0.0f, 1.0f);
    const float bouncyness = std::clamp(spawnArgs.GetFloat("bouncyness", "0.6"), 0.0f, 1.0f);

    unbindOnDeath = spawnArgs.GetInt("unbindondeath", "0") != 0;
    nextImpactEffectTime = 0;
    impactDamageDef = spawnArgs.GetString("def_damage", "");
    // With "damageWhenActive" set the object starts harmless, as HandleImpact deals no damage
    // while canDamage is false.
    canDamage = spawnArgs.GetInt("damageWhenActive", "0") == 0;
    health = spawnArgs.GetInt("health", "0");
    brokenModelName = spawnArgs.GetString("broken", "");

    // Looked up at spawn so that a missing broken model is reported while the map loads and not
    // when the object breaks. Objects without health or without the key skip the lookup.
    if (health != 0 && brokenModelName.Length() != 0 &&
        (renderModelManager == nullptr || renderModelManager->LookupModelNoDefault(brokenModelName.Text()) == nullptr)) {
        gameLocal.Error("hxMoveable '%s' at (%s): cannot load broken model '%s'", name.Text(),
                        VectorText(physics->OriginOf(0), 0).Text(), brokenModelName.Text());
    }
    // Zero or negative health leaves the flag clear, so only a positive "health" key makes the
    // object damageable.
    SetFlag(EF_TAKEDAMAGE, health > 0);

    body.SetOwnerEntity(this);
    body.SetClipModel(new hxClipModel(trm, ClipMaterial()), density, 0, true);
    // Origin and axis are read from the physics object still in place at this point. Both copies
    // have to come before InstallPhysics, after which physics is the body itself and the spawn
    // placement could no longer be read through it.
    body.PlaceOrigin(physics->OriginOf(0), -1);
    body.PlaceAxis(physics->AxisOf(0), -1);
    body.AssignBounciness(bouncyness);
    body.AssignFriction(MOVEABLE_LINEAR_FRICTION, MOVEABLE_ANGULAR_FRICTION, friction);
    body.AssignGravity(gameLocal.GetGravity());
    body.AssignContents(CONTENTS_SOLID, -1);
    body.AssignClipMask(MOVEABLE_CLIP_MASK, -1);
    InstallPhysics(&body);

    // "nodrop" leaves the object at rest exactly where the map places it; otherwise the body is
    // asked to drop to the floor.
    if (spawnArgs.GetInt("nodrop", "0") != 0) {
        body.SettleToRest();
    } else {
        body.RequestDropToFloor();
    }
    if (spawnArgs.GetInt("noimpact", "0") != 0 || spawnArgs.GetInt("notPushable", "0") != 0) body.IgnoreImpacts();
    // Has to follow the solid contents and clip mask assigned above, because it overwrites both.
    if (spawnArgs.GetInt("nonsolid", "0") != 0) MakeNonSolid();
    allowStep = spawnArgs.GetInt("allowStep", "1") != 0;
    // Asked only after the keys above have been applied to the body, so that the flag reflects
    // them.
    SetFlag(EF_IS_AI_OBSTACLE, !body.CanBePushed());

    // Posted, not called: the entity named by "owner" may spawn after this one, and the lookup by
    // name needs it to exist.
    PostEventAfterMs(&EV_SetOwnerFromSpawnArgs, 0);
}

const hxMaterial* hxMoveable::ClipMaterial() const {
    // A custom shader wins over the model's own materials. Of the model only the first surface
    // counts, and without a shader or a surface the result is null.
    if (renderEntity.customShader != nullptr) return renderEntity.customShader;
    if (renderEntity.model != nullptr && renderEntity.model->SurfaceCount() > 0) {
        return renderEntity.model->SurfaceAt(0)->material;
    }
    return nullptr;
}

// =============================================================================================
// Save and restore
// =============================================================================================

void hxMoveable::Save(hxSaveGame* savefile) const {
    // Restore reads these values back in exactly this order, so a field added, removed or moved
    // here needs the same change there.
    savefile->WriteStaticObject(body);
    savefile->WriteString(brokenModelName.Text());
    savefile->WriteString(impactDamageDef.Text());
    savefile->WriteInt(nextImpactEffectTime);
    savefile->WriteFloat(impactDamageMinSpeed);
    savefile->WriteFloat(impactDamageMaxSpeed);
    // Of the spline only the start time is saved, with -1 for no spline; Restore rebuilds the rest
    // from the spawn arguments. The clamp at 0 keeps a real start time from being taken for -1.
    int32_t splineStart = -1;
    if (initialSpline != nullptr && initialSpline->keyTimes.Num() > 0) {
        const float first = initialSpline->keyTimes[0];
        splineStart = std::isfinite(first) ? static_cast<int32_t>(std::clamp(first, 0.0f, 2147483520.0f)) : 0;
    }
    savefile->WriteInt(splineStart);
    savefile->WriteVec3(initialSplineDir);
    savefile->WriteBool(unbindOnDeath);
    savefile->WriteBool(allowStep);
    savefile->WriteBool(canDamage);
    savefile->WriteInt(lastInflictor.GetSpawnId());
}

void hxMoveable::Restore(hxRestoreGame* savefile) {
    savefile->ReadStaticObject(body);
    savefile->ReadString(brokenModelName);
    savefile->ReadString(impactDamageDef);
    savefile->ReadInt(nextImpactEffectTime);
    savefile->ReadFloat(impactDamageMinSpeed);
    savefile->ReadFloat(impactDamageMaxSpeed);
    int32_t splineStart = -1;
    savefile->ReadInt(splineStart);
    delete initialSpline;
    initialSpline = nullptr;
    // Runs after the body has been restored, since it reads the body's axis, and it switches
    // thinking on again for the steering.
    if (splineStart != -1) PrepareInitialSpline(splineStart);
    // Must come after PrepareInitialSpline, which computes a direction from the body's present
    // axis. The saved value replaces it, so that an object saved halfway along its path keeps the
    // alignment it started with.
    savefile->ReadVec3(initialSplineDir);
    savefile->ReadBool(unbindOnDeath);
    savefile->ReadBool(allowStep);
    savefile->ReadBool(canDamage);
    int32_t inflictor = 0;
    savefile->ReadInt(inflictor);
    lastInflictor.SetSpawnId(inflictor);
    // Points physics back at this object's own body, whose state was already read at the top.
    StorePhysicsPointer(&body);
}

// =============================================================================================
// Think, visibility and solidity
// =============================================================================================

void hxMoveable::FrameUpdate() {
    // Stages end on their time or on touching the ground, not only on damage.
    if ((thinkFlags & TH_THINK) != 0) AdvanceStages();
    // Steering lasts while the last key time lies in the future. After that the spline is deleted,
    // and the body keeps the velocities of the last steered frame, as nothing here resets them.
    if ((thinkFlags & TH_THINK) != 0 && initialSpline != nullptr) {
        const int n = initialSpline->keyTimes.Num();
        if (n > 0 && initialSpline->keyTimes[n - 1] > static_cast<float>(gameLocal.gameTime)) {
            SteerAlongSpline();
        } else {
            delete initialSpline;
            initialSpline = nullptr;
        }
    }
    // Taken before the base update so that the test below can tell whether the body moved during
    // this frame.
    const hxVec3 before = body.OriginOf(0);
    hxEntity::FrameUpdate();
    // With "touchtriggers" a moving body touches the triggers it passes through, as articulated
    // figures and vehicles do; a resting one does not keep firing them. Last, as a trigger's
    // reaction may remove this entity.
    if (physics == &body && (body.OriginOf(0) != before || !body.IsResting()) &&
        spawnArgs.GetInt("touchtriggers", "0") != 0) {
        FireTouchedTriggers();
    }
}

// Steers by velocity and not by placing the body, so collisions still apply. Distance and angle to
// the target are multiplied by the tic rate, which would close the gap in one tic: 2 units off at
// 60 tics per second gives 120 units per second. The spline must not be null here; FrameUpdate
// checks that.
void hxMoveable::SteerAlongSpline() {
    const float now = static_cast<float>(gameLocal.gameTime);
    const float rate = static_cast<float>(gameLocal.ticRate);
    body.AssignLinearVelocity((initialSpline->GetCurrentValue(now) - body.OriginOf(0)) * rate);

    // Turns the stored body-space direction into world space, the reverse of the projection in
    // PrepareInitialSpline. The body then rotates about the axis perpendicular to this direction
    // and the tangent.
    const hxVec3 w = initialSplineDir * body.AxisOf(0);
    const hxVec3 t = initialSpline->GetCurrentFirstDerivative(now);
    hxVec3 turn = w.Cross(t);
    // Parallel directions have a zero cross product. It stays zero, so no spin is applied and
    // there is no division by a zero length.
    if (turn.LengthSqr() != 0.0f) turn.Normalize();
    const float tangentLength = t.Length();
    // A zero tangent has no direction to follow; a cosine of 1 stands for "already aligned" and
    // avoids the division by zero.
    const float cosine = tangentLength > 0.0f ? w * t / tangentLength : 1.0f;
    const float angle = hxMath::ACos16(cosine);
    body.AssignAngularVelocity(turn * angle * rate);
}

// Builds the path from the spawn arguments and starts it at startTime, replacing any path still
// running. Event_Activate passes the current time, Restore the saved start. Without a curve in the
// arguments initialSpline stays null and thinking is not switched on.
void hxMoveable::PrepareInitialSpline(int startTime) {
    delete initialSpline;
    initialSpline = CurveFromSpawnArgs();
    if (initialSpline == nullptr) return;
    const int n = initialSpline->keyTimes.Num();
    if (n == 0) {
        delete initialSpline;
        initialSpline = nullptr;
        return;
    }
    const float span = static_cast<float>(spawnArgs.GetInt("initialSplineTime", "300"));
    // One knot has no spread: it sits at the start time.
    for (int i = 0; i < n; i++) {
        // Spreads the knots evenly over "initialSplineTime", whatever times they had. Four knots
        // over 300 ms get 0, 100, 200 and 300; with a start time of 5000 the shift below makes
        // them 5000 to 5300.
        initialSpline->keyTimes[i] = n > 1 ? static_cast<float>(i) * span / static_cast<float>(n - 1) : 0.0f;
    }
    const float shift = static_cast<float>(startTime) - initialSpline->keyTimes[0];
    for (int i = 0; i < n; i++) initialSpline->keyTimes[i] += shift;
    // The key times were written directly, so the curve is marked as changed and its cached index
    // dropped before the first evaluation below.
    initialSpline->changed = true;
    initialSpline->cachedIndex = -1;

    const hxVec3 tangent = initialSpline->GetCurrentFirstDerivative(static_cast<float>(startTime));
    const hxMat3& axis = body.AxisOf(0);
    // Stores the starting tangent relative to the body, as its dot product with each axis row.
    // With axis[0] at (0, 1, 0), a tangent of (0, 5, 0) becomes (5, 0, 0) and then (1, 0, 0).
    // SteerAlongSpline keeps this side of the body facing along the path.
    initialSplineDir = hxVec3(tangent * axis[0], tangent * axis[1], tangent * axis[2]);
    if (initialSplineDir.LengthSqr() != 0.0f) initialSplineDir.Normalize();
    // FrameUpdate steers only while this flag is set.
    EnableThinking(TH_THINK);
}

void hxMoveable::Conceal() {
    hxEntity::Conceal();
    // Clearing the contents goes with the hiding: an unseen object should not block anything.
    physics->AssignContents(0, -1);
}

void hxMoveable::Reveal() {
    hxEntity::Reveal();
    if (spawnArgs.GetInt("nonsolid", "0") == 0) physics->AssignContents(CONTENTS_SOLID, -1);
}

void hxMoveable::MakeNonSolid() {
    physics->AssignContents(NONSOLID_CONTENTS, -1);
    physics->AssignClipMask(NONSOLID_CLIP_MASK, -1);
}

void hxMoveable::AssignCanDamage(bool enable, float delaySeconds) {
    canDamage = enable;
    if (delaySeconds != 0.0f) PostEventAfterSec(&EV_CanDamage, delaySeconds, enable ? 1.0f : 0.0f);
}

// =============================================================================================
// Impacts and damage
// =============================================================================================

float hxMoveable::BounceVolume(float speed) {
    // Above this speed the volume is capped at 1. Below it the factor is 1/320, so the volume
    // rises from 0 at the minimum effect speed by 0.5 for every 160 units of speed. A speed under
    // the minimum would give a negative volume; HandleImpact calls this only above it.
    if (speed > IMPACT_FULL_VOLUME_SPEED) return 1.0f;
    return (speed - IMPACT_EFFECT_MIN_SPEED) * 0.003125f;
}

// Rises with the square root, so light hits already do a good share of the damage. With limits of
// 100 and 500, a speed of 200 gives 10 / 20 = 0.5. Equal limits never reach the division: any
// speed above the minimum is then above the maximum too and returns 1.
float hxMoveable::ImpactDamageScale(float speed) const {
    if (!(speed > impactDamageMinSpeed)) return 0.0f;
    if (speed > impactDamageMaxSpeed) return 1.0f;
    return std::sqrt(speed - impactDamageMinSpeed) / std::sqrt(impactDamageMaxSpeed - impactDamageMinSpeed);
}

bool hxMoveable::HandleImpact(const hxTrace& collision, const hxVec3& velocity) {
    // The exact speed, so the thresholds hold at their values; the direction needs no more than
    // the fast inverse square root.
    const float lengthSqr = velocity.LengthSqr();
    const float speed = std::sqrt(lengthSqr);
    const hxVec3 direction = lengthSqr > 0.0f ? velocity * hxMath::RSqrt(lengthSqr) : hxVec3(0.0f, 0.0f, 0.0f);

    // The pause limits only the effect and the sound. The damage further down is judged on every
    // impact.
    if (speed > IMPACT_EFFECT_MIN_SPEED && gameLocal.gameTime > nextImpactEffectTime) {
        const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, "fx_collide", collision.contact.materialType);
        if (effect != nullptr) {
            PlayEffectAt(effect, collision.contact.point, AxisAlongNormal(collision.contact.normal), false,
                         hxVec3(0.0f, 0.0f, 0.0f), false, false, 0, hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
        }
        // Set before the sound starts, so that this bounce is played at the volume of its own
        // speed.
        AssignSoundVolume(BounceVolume(speed));
        StartSoundByKey("snd_bounce", BOUNCE_SOUND_CHANNEL, 0, false, nullptr);
        // The random part keeps several objects from sounding in step. A remainder of 0 to 699
        // puts the next effect 500 to 1199 ms away.
        nextImpactEffectTime = gameLocal.gameTime + IMPACT_EFFECT_PAUSE_MS +
                               (gameLocal.random.RandomInt() % IMPACT_EFFECT_SPREAD_MS);
    }

    const int hitNumber = collision.contact.entityNumber;
    // The range test comes before the array access, since the contact's entity number is used
    // directly as an index. The slot may also be empty.
    if (canDamage && impactDamageDef.Length() != 0 && hitNumber >= 0 && hitNumber < MAX_GENTITIES &&
        gameLocal.entities[hitNumber] != nullptr && speed > impactDamageMinSpeed) {
        // The owner of the clip model counts as the attacker, while this object is the inflictor.
        // Without a clip model the attacker is null.
        hxEntity* attacker = body.ClipModelAt(0) != nullptr ? body.ClipModelAt(0)->owner : nullptr;
        gameLocal.entities[hitNumber]->ReceiveDamage(this, attacker, direction, impactDamageDef.Text(),
                                                     ImpactDamageScale(speed), -1);
    }
    return false;
}

void hxMoveable::ReceiveDamage(hxEntity* inflictor, hxEntity* attacker, const hxVec3& direction,
                               const char* damageDefName, float damageScale, int location) {
    hxDamagable::ReceiveDamage(inflictor, attacker, direction, damageDefName, damageScale, location);
    // Kept as a handle because the inflictor may be removed before EnterStage asks for it. A null
    // inflictor clears the handle, so a later splash is not credited to an earlier one.
    lastInflictor = inflictor != nullptr ? hxEntityHandle(inflictor) : hxEntityHandle();
}

// Without a current stage nothing is shown: the entity's own wound effects are not used.
void hxMoveable::ShowDamageEffect(const hxTrace& collision, const hxVec3&, const char*, hxEntity*) {
    if (stageDefinition == nullptr) return;
    if (const wzDeclEffect* effect = gameLocal.GetEffect(*stageDefinition, "fx_impact", nullptr)) {
        PlayEffectAt(effect, collision.contact.point, AxisAlongNormal(collision.contact.normal), true,
                     hxVec3(0.0f, 0.0f, 0.0f), true, false, 0, hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
    }
}

// =============================================================================================
// Snapshots
// =============================================================================================

void hxMoveable::PackSnapshot(hxDeltaBitMsg& msg) const { body.PackSnapshot(msg); }

void hxMoveable::UnpackSnapshot(hxDeltaBitMsg& msg) {
    body.UnpackSnapshot(msg);
    // An unchanged message leaves the body where it was, so the visuals and sound are refreshed
    // only when something arrived.
    if (msg.HasChanged()) RefreshVisualsAndSound();
}

// =============================================================================================
// Events
// =============================================================================================

void hxMoveable::Event_Activate(hxEntity*) {
    Reveal();
    // "noimpact" therefore holds only until the first activation, while "notPushable" keeps its
    // effect afterwards.
    if (spawnArgs.GetInt("notPushable", "0") == 0) body.AllowImpacts();
    body.WakeUp();

    hxVec3 velocity;
    spawnArgs.GetVector("init_velocity", "0 0 0", velocity);
    const float velocityDelay = spawnArgs.GetFloat("init_velocityDelay", "0");
    // Without a delay the velocity is set at once, even when the key is missing, so activation
    // then stops any linear motion the body had. The angular velocity below follows the same rule.
    if (velocityDelay == 0.0f) {
        body.AssignLinearVelocity(velocity);
    } else {
        PostEventAfterSec(&EV_SetLinearVelocity, velocityDelay, velocity);
    }
    hxVec3 angular;
    spawnArgs.GetVector("init_avelocity", "0 0 0", angular);
    const float angularDelay = spawnArgs.GetFloat("init_avelocityDelay", "0");
    if (angularDelay == 0.0f) {
        body.AssignAngularVelocity(angular);
    } else {
        PostEventAfterSec(&EV_SetAngularVelocity, angularDelay, angular);
    }
    // While a spline runs, FrameUpdate overwrites both velocities set above; they last only for
    // objects without a path.
    PrepareInitialSpline(gameLocal.gameTime);
    AdvanceStages();
}

void hxMoveable::Event_SetOwnerFromSpawnArgs() {
    if (spawnArgs.FindKey("owner") == nullptr) return;
    hxEntity* owner = gameLocal.FindEntity(spawnArgs.GetString("owner", ""));
    // The entity event of that name, whichever file defines it.
    if (const hxEventDef* setOwner = hxEventDef::FindEvent("setOwner")) ProcessEvent(setOwner, owner);
}

// The answer goes back to the calling script as 1 or 0.
void hxMoveable::Event_IsAtRest() { hxThread::ReturnInt(body.IsResting() ? 1 : 0); }

// Script values come as floats: 50.7 stores 50, and a value that is not finite stores 0.
void hxMoveable::Event_SetHealth(float value) { health = TruncatedHealth(value); }

// The splash is posted as an event, so the blast does not go off in the middle of the stage
// change, which may itself come from damage. An empty "def_splash_damage" means no blast. The last
// inflictor is credited if it still exists, otherwise this object.
void hxMoveable::EnterStage() {
    const char* splash = stageDefinition != nullptr ? stageDefinition->GetString("def_splash_damage", "") : "";
    if (splash[0] != '\0') {
        hxEntity* attacker = lastInflictor.GetEntity();
        PostEventAfterMs(&EV_RadiusDamage, 0, attacker != nullptr ? attacker : this, splash);
    }
    hxDamagable::EnterStage();
}

void hxMoveable::Event_RadiusDamage(hxEntity* attacker, const char* damageDefName) {
    // The centre is the body's origin when the event runs, not when it was posted. The damage goes
    // out at full scale, with this object as the inflictor.
    gameLocal.RadiusDamage(body.OriginOf(0), this, attacker, this, this, damageDefName, 1.0f);
}
