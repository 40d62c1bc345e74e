// wzVehicleHoverpad: a hover pad's keys, its force ramp, the downward trace and the impulse it
// gives the vehicle, the driver's thrust, the dust effect and loop sound, and its save form.
#include "matchmod/vehicle/VehicleHoverpad.h"

#include "baselib/math/Math.h"
#include "framework/decl/DeclManager.h"
#include "framework/decl/DeclMatType.h"
#include "framework/decl/DeclTable.h"
#include "matchmod/DebugHud.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/entity/ClientEffect.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/physics/Physics.h"
#include "matchmod/vehicle/Vehicle.h"
#include "matchmod/vehicle/VehiclePartSound.h"
#include "matchmod/vehicle/VehiclePosition.h"
#include "renderer/world/RenderWorld.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

// Holds a vehicle up by pushing at one point each frame. Activate moves a force ramp between zero
// and full; PreThink places the pad and samples its velocity; ApplyForces then traces along
// gravity, turns the compression into lift, subtracts damping, adds thrust and applies one impulse
// at the pad's origin. PreThink has to run before ApplyForces in a frame, since origin and
// padVelocity come from it. A pad switched off keeps working on the falling ramp until Settle sets
// atRest, and Activate(true) wakes it. Dust and sound are looked up afresh at each use.
HX_CLASS_DECLARATION(wzVehiclePart, wzVehicleHoverpad)

namespace {
// Rounds to the nearest millisecond, so ".5" gives 500. The clamp comes before the cast because
// converting a double outside the int32_t range is undefined.
int32_t SecondsToMsRounded(float seconds) {
    const double ms = std::round(static_cast<double>(seconds) * 1000.0);
    return static_cast<int32_t>(std::clamp(ms, double(INT32_MIN), double(INT32_MAX)));
}

float FrameSeconds() { return static_cast<float>(gameLocal.frameMsec) * 0.001f; }
float Now() { return static_cast<float>(gameLocal.gameTime); }

}  // namespace

wzVehicleHoverpad::~wzVehicleHoverpad() {
    // The dust is an entity of its own, known here only by handle, so it is stopped while that
    // handle still exists.
    StopDust();
    delete padModel;
    padModel = nullptr;
}

void wzVehicleHoverpad::BuildPadModel(const hxBounds& bounds) {
    // The old model is owned, so a second call, as from Restore, frees it before replacing it.
    delete padModel;
    padModel = new hxClipModel(bounds, 0);
}

void wzVehicleHoverpad::Spawn() {
    height = spawnArgs.GetFloat("height", "70");
    dampen = spawnArgs.GetFloat("dampen", "10");
    forceRandom = spawnArgs.GetFloat("forceRandom", "10");
    thrustForward = spawnArgs.GetFloat("thrustForward", "0");
    thrustLeft = spawnArgs.GetFloat("thrustLeft", "0");
    // Kept as a cosine so that ApplyForces can compare it with a dot product of unit vectors: 20
    // degrees becomes about 0.94, and a smaller dot product means steeper ground.
    maxRestCos = std::cos(spawnArgs.GetFloat("maxRestAngle", "20") * (hxMath::PI / 180.0f));
    fadeTime = static_cast<float>(SecondsToMsRounded(spawnArgs.GetFloat("fadetime", ".5")));
    dustEffect = 0;
    atRest = true;
    hxVec3 maxs;
    hxVec3 mins;
    spawnArgs.GetVector("maxs", "0 0 0", maxs);
    spawnArgs.GetVector("mins", "0 0 0", mins);
    BuildPadModel(hxBounds(mins, maxs));
    force = spawnArgs.GetFloat("force", "1066");
    forceUpTime = SecondsToMsRounded(spawnArgs.GetFloat("forceUpTime", "1"));
    forceDownTime = SecondsToMsRounded(spawnArgs.GetFloat("forceDownTime", "1"));
    const char* tableName = spawnArgs.GetString("forceTable", "linear");
    forceTable = declManager != nullptr ? declManager->FindTable(tableName, false) : nullptr;
    // Without its table the pad has no force: it says so once, here, rather than hover wrongly.
    if (forceTable == nullptr) {
        gameLocal.Warning("vehicle hoverpad: no force table '%s'; the pad gives no lift", tableName);
    }
    // Activate at the end of Spawn reads the ramp's current value, so the ramp needs a defined
    // state first. From zero it then runs zero to zero, and atRest stays true.
    forceRamp.Init(0.0f, 0.0f, 0.0f, 0.0f);
    if (spawnArgs.GetString("snd_loop", "")[0] != '\0' && position != nullptr) {
        // The sound joins the same seat as a part and is remembered by index. Its autoActivate is
        // cleared because UpdateDust decides when it starts.
        soundIndex = position->AddPart(wzVehicleSound::Type, spawnArgs);
        if (wzVehicleSound* sound = LoopSound()) sound->autoActivate = false;
    }
    Activate(false);
}

// Null when the pad has no sound, no seat, or an index that names some other kind of part. Callers
// test the result, and Restore uses it to validate a loaded index.
wzVehicleSound* wzVehicleHoverpad::LoopSound() const {
    if (position == nullptr || soundIndex < 0 || soundIndex >= position->NumParts()) return nullptr;
    wzVehiclePart* part = position->Part(soundIndex);
    return part->IsType(wzVehicleSound::Type) ? static_cast<wzVehicleSound*>(part) : nullptr;
}

float wzVehicleHoverpad::CurrentForce() { return forceRamp.ValueAt(Now()); }

float wzVehicleHoverpad::ForceFactor(float fraction) const {
    return forceTable != nullptr ? forceTable->TableLookup(fraction) : 0.0f;
}

void wzVehicleHoverpad::Activate(bool on) {
    wzVehiclePart::Activate(on);
    // The new ramp starts from the force of this moment, so switching midway causes no jump. A pad
    // switched off at 533 falls from 533 to 0 over forceDownTime, not from the full 1066.
    const float current = CurrentForce();
    if (on) {
        forceRamp.Init(Now(), static_cast<float>(forceUpTime), current, force);
        atRest = false;
    } else {
        // atRest is left alone here: the pad goes on pushing with the fading force, and
        // ApplyForces decides when it may settle.
        forceRamp.Init(Now(), static_cast<float>(forceDownTime), current, 0.0f);
    }
}

void wzVehicleHoverpad::PreThink() {
    UpdateTransform();
    wzVehicle* owner = Vehicle();
    if (owner == nullptr || owner->physics == nullptr) return;
    hxImpactInfo info;
    // The velocity is taken at the pad's own point, so the body's rotation counts too, and each
    // pad damps its own corner. Without physics the last padVelocity stays.
    owner->physics->ImpactInfoAt(0, origin, &info);
    padVelocity = info.velocity;
}

// Row 0 is the body's down direction, which is why the debug code reads traceAxis[0] as down. On a
// tilted body it differs from the trace direction, which follows gravity.
hxMat3 wzVehicleHoverpad::TraceAxis(const hxMat3& body) { return hxMat3(-body[2], body[0], body[1]); }

float wzVehicleHoverpad::WobblePhase(int gameTime, bool rightOfCenter, bool behindCenter) {
    // The second modulo brings a negative remainder back into the cycle: -1250 becomes 3750. A
    // time of 1250 is a quarter cycle, 90 degrees.
    const int cycle = ((gameTime % WOBBLE_PERIOD_MS) + WOBBLE_PERIOD_MS) % WOBBLE_PERIOD_MS;
    float phase = static_cast<float>(cycle) / static_cast<float>(WOBBLE_PERIOD_MS) * 360.0f;
    // Left front, right front, left rear and right rear pads get offsets of 0, 90, 180 and 270
    // degrees. With one pad in each corner and equal forceRandom, the four sines sum to zero, so
    // the wobble terms rock the body without a common push.
    if (rightOfCenter) phase += 90.0f;
    if (behindCenter) phase += 180.0f;
    return phase;
}

// Asked only for a pad that is switched off. It may settle when the body rests, the ramp has run
// out, the vehicle has tipped over while flip ejection is allowed, or it is stalled. With no
// vehicle or physics there is nothing to push, so that counts as settled.
bool wzVehicleHoverpad::ShouldSettle() {
    wzVehicle* owner = Vehicle();
    if (owner == nullptr || owner->physics == nullptr) return true;
    if (owner->physics->IsResting() || CurrentForce() <= 0.0f) return true;
    if ((owner->controlFlags & wzVehicle::VC_ALLOW_FLIP_EJECT) != 0 &&
        wzVehicle::TippedOver(owner->renderEntity.axis.ToAngles())) {
        return true;
    }
    return (owner->statusFlags & wzVehicle::VT_STALLED) != 0;
}

void wzVehicleHoverpad::Settle() {
    if (wzVehicleSound* sound = LoopSound()) {
        sound->FadeTo(static_cast<int>(fadeTime), DecibelsToScale(spawnArgs.GetFloat("fadevolume", "0")),
                      spawnArgs.GetFloat("fadefreqshift", "0.1"));
    }
    StopDust();
    // Keeps ApplyForces from settling again, so the fade is started once for each time the pad is
    // switched off.
    atRest = true;
}

hxMat3 wzVehicleHoverpad::ThrustAxis() const {
    wzVehicle* owner = Vehicle();
    if (owner == nullptr) return hxMat3::IDENTITY;
    const hxMat3 body = owner->physics != nullptr ? owner->physics->AxisOf(0) : hxMat3::IDENTITY;
    int thrustJoint = joint;
    // A pad with no joint of its own borrows "gun_pivot", so its thrust can follow where that
    // joint points.
    if (thrustJoint == -1) {
        hxAnimator* animator = owner->AnimatorOf();
        thrustJoint = animator != nullptr ? animator->FindJoint("gun_pivot") : -1;
    }
    hxVec3 jointOrigin;
    hxMat3 jointAxis;
    // Without a joint to thrust along, the pad thrusts along the body's own axes.
    if (thrustJoint < 0 || !owner->JointWorldTransform(thrustJoint, gameLocal.gameTime, jointOrigin, jointAxis)) {
        return body;
    }
    return jointAxis;
}

void wzVehicleHoverpad::ApplyForces() {
    wzVehicle* owner = Vehicle();
    if (owner == nullptr || owner->physics == nullptr || position == nullptr) return;
    // The settle test precedes the atRest exit, so a pad that settles now gives no impulse in this
    // same call.
    if (!IsActive() && !atRest && ShouldSettle()) Settle();
    if (atRest) return;

    hxPhysics* body = owner->physics;
    const hxMat3 bodyAxis = body->AxisOf(0);
    const hxMat3 traceAxis = TraceAxis(bodyAxis);
    const hxVec3 gravityNormal = body->GravityDirection();
    const hxVec3 end = origin + gravityNormal * height;
    hxTrace trace{};
    gameLocal.Translation(owner, trace, origin, end, padModel, traceAxis, HOVER_CONTENTS, owner);
    // Nothing within reach: the pad gives no lift, damping or thrust, so the driver can push only
    // near ground. The dust and sound drop to zero strength, and the null material leaves a
    // running effect in place.
    if (trace.fraction >= 1.0f && trace.endPosition == end) {
        UpdateDust(origin, traceAxis, 0.0f, nullptr);
        return;
    }

    // With height 70 and fraction 0.5, the contact lies 35.07 along the trace and the compression
    // is 34.93. At fraction 0 the bias still leaves d 0.07 long, so the damping below has a
    // direction to work along.
    const hxVec3 contact = origin + (end - origin) * (trace.fraction + CONTACT_BIAS);
    const float compression = height - (contact - origin).Length();
    const hxVec3 d = contact - origin;
    const float dd = d * d;
    // Projects padVelocity onto the trace line and scales it by dampen; sideways motion is
    // untouched. Sinking at 100 with dampen 10 gives 1000 downward, which the impulse subtracts,
    // so it pushes up. When rising, the sign turns and the pad is held back.
    const hxVec3 damping = dd > 0.0f ? d * (((d * padVelocity) / dd) * dampen) : hxVec3(0.0f, 0.0f, 0.0f);

    const hxUserCmd& cmd = position->cmd;
    float wobble = 0.0f;
    // The wobble is for an idle vehicle only; any forward or sideways input removes it. With the
    // defaults it moves the force between 1056 and 1076.
    if (cmd.forwardmove == 0 && cmd.rightmove == 0) {
        const float phase = WobblePhase(gameLocal.gameTime, HasFlag(VP_RIGHT_OF_CENTER), HasFlag(VP_BEHIND_CENTER));
        wobble = std::sin(phase * (hxMath::PI / 180.0f)) * forceRandom;
    }
    const float seconds = FrameSeconds();
    const float mass = body->MassOf(-1);
    // Force acts as an acceleration: times mass and frame time it becomes an impulse, so vehicles
    // of different mass lift alike. At 1066 and a 16 ms frame, a factor of 1 adds about 17 units
    // per second.
    const float magnitude = (CurrentForce() + wobble) * mass * seconds;
    hxVec3 up = -gravityNormal;
    // Lift straight against gravity has no sideways part, so an idle vehicle is not pushed along a
    // gentle slope. On ground steeper than the limit, or while driving forward or back, lift
    // follows the body's up and leans with it. With the 20 degree default, a 30 degree slope has a
    // cosine of 0.87, below 0.94.
    if (up * trace.contact.normal < maxRestCos || (thrustForward != 0.0f && cmd.forwardmove != 0)) up = bodyAxis[2];
    hxVec3 impulse = up * (ForceFactor(compression / height) * magnitude) - damping;

    const float f = static_cast<float>(cmd.forwardmove) / 127.0f;
    const float r = static_cast<float>(cmd.rightmove) / 127.0f;
    // Disabling movement cuts only the thrust; lift and damping still apply, so the vehicle keeps
    // hovering.
    if ((owner->controlFlags & wzVehicle::VC_MOVEMENT_DISABLED) == 0) {
        const hxMat3 thrust = ThrustAxis();
        const int mode = g_vehicleMode.IntegerValue();
        if (thrustForward != 0.0f) {
            const hxVec3 axis = mode == 2 ? thrust[0] : bodyAxis[0];
            impulse += axis * (f * thrustForward * seconds * mass);
        }
        if (thrustLeft != 0.0f) {
            // This branch steers. Pads ahead of and behind the centre push to opposite sides: full
            // right input gives r = 1, so a front pad pushes right, a rear pad left, and the nose
            // turns right. Going backward flips both signs, as with a car's steering.
            if ((owner->controlFlags & wzVehicle::VC_DRIVER_BUTTON8) != 0 || mode == 0) {
                const float reverse = f < 0.0f ? -1.0f : 1.0f;
                const float side = HasFlag(VP_BEHIND_CENTER) ? 1.0f : -1.0f;
                impulse += bodyAxis[1] * (r * reverse * thrustLeft * seconds * mass * side);
            } else {
                // Here the sign does not depend on the pad's place, so pads front and rear push
                // the same way and shift the vehicle instead of turning it.
                impulse -= thrust[2] * (r * thrustLeft * seconds * mass);
            }
        }
    }
    // Applied at the pad's origin, not at the centre of mass, so uneven lift between pads also
    // turns the body and levels or tilts it.
    body->ApplyImpulseAt(0, origin, impulse);
    UpdateDust(contact, trace.contact.normal.ToMat3(), compression / height, trace.contact.materialType);

    if (g_showDebugHud.IntegerValue() == 4 && debugHud.ShownEntity() == owner) {
        // The letters compare the pad with the body's origin, whereas VP_BEHIND_CENTER and
        // VP_RIGHT_OF_CENTER use the centre of mass, so the two can differ.
        const hxVec3 rel = origin - body->OriginOf(0);
        char line[128];
        // Clamped before the cast, since a float too large for int makes the conversion undefined.
        const int impulseLength = static_cast<int>(std::clamp(impulse.Length(), 0.0f, 1.0e9f));
        const int alongTrace = static_cast<int>(std::clamp(padVelocity * traceAxis[0], -1.0e9f, 1.0e9f));
        std::snprintf(line, sizeof(line), "%c%c %d\t%0.1f\t%0.1f\t%d\t", rel * bodyAxis[0] > 0.0f ? 'F' : 'B',
                      rel * bodyAxis[1] < 0.0f ? 'R' : 'L', impulseLength, compression, damping.Length(), alongTrace);
        debugHud.AddListItem("hover", line);
    }
    if (g_debugVehicle.IntegerValue() == 2) DrawDebug(trace, traceAxis, end, f, r);
}

// Relies on ApplyForces having checked position, which is read here without a test.
void wzVehicleHoverpad::DrawDebug(const hxTrace& trace, const hxMat3& traceAxis, const hxVec3& end, float f,
                                  float r) const {
    hxRenderWorld* world = gameLocal.renderWorld;
    wzVehicle* owner = Vehicle();
    if (world == nullptr || owner == nullptr || owner->physics == nullptr) return;
    // The contact is drawn at the hit itself, without CONTACT_BIAS.
    const hxVec3 contact = origin + (end - origin) * trace.fraction;
    if (padModel != nullptr) {
        hxBounds box = padModel->bounds;
        hxBounds placed;
        placed.FromTransformedBounds(box, hxVec3(0.0f, 0.0f, 0.0f), traceAxis);
        world->DrawDebugBounds(hxVec4(1.0f, 1.0f, 0.0f, 1.0f), placed, contact, 0, false);
    }
    const hxVec3 down = traceAxis[0];
    world->DrawDebugCircle(hxVec4(0.0f, 1.0f, 0.0f, 1.0f), contact, down, 5.0f, 10, 0, false);
    world->DrawDebugCircle(hxVec4(0.0f, 0.0f, 1.0f, 1.0f), origin, down, 5.0f, 10, 0, false);
    world->DrawDebugCircle(hxVec4(0.0f, 0.0f, 1.0f, 1.0f), end, down, 5.0f, 10, 0, false);
    // Runs down the world's z axis, while the white line after it is the real trace; they part
    // when gravity points elsewhere.
    world->DrawDebugLine(hxVec4(1.0f, 0.0f, 1.0f, 1.0f), origin, origin - hxVec3(0.0f, 0.0f, height), 0, false);
    world->DrawDebugLine(hxVec4(1.0f, 1.0f, 1.0f, 1.0f), origin, end, 0, false);
    const hxMat3 bodyAxis = owner->physics->AxisOf(0);
    const hxUserCmd& cmd = position->cmd;
    const float side = HasFlag(VP_BEHIND_CENTER) ? 1.0f : -1.0f;
    const hxVec4 cyan(0.0f, 1.0f, 1.0f, 1.0f);
    if (thrustForward != 0.0f && cmd.forwardmove != 0) {
        world->DrawDebugArrow(cyan, origin, origin + bodyAxis[1] * (50.0f * side * r), 10, 0);
    }
    if (thrustLeft != 0.0f && cmd.rightmove != 0) {
        world->DrawDebugArrow(cyan, origin, origin + bodyAxis[0] * (50.0f * f), 10, 0);
    }
}

// Zero means no effect was started. A handle whose effect has since ended gives null as well,
// which makes UpdateDust start a new one.
wzClientEffect* wzVehicleHoverpad::DustEffect() const {
    if (dustEffect == 0) return nullptr;
    hxEntityHandle handle;
    handle.SetSpawnId(dustEffect);
    wzClientEntity* entity = gameLocal.ClientEntityFromHandle(handle);
    return entity != nullptr && entity->IsType(wzClientEffect::Type) ? static_cast<wzClientEffect*>(entity) : nullptr;
}

void wzVehicleHoverpad::StartDust(const hxVec3& at, const hxMat3& dustAxis, const wzDeclMatType* materialType) {
    StopDust();
    // Recorded even if no effect is found for this material. In that case DustEffect stays null
    // and the next UpdateDust tries again.
    dustMaterialType = materialType;
    const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, "fx_dust", materialType);
    if (effect == nullptr) return;
    wzClientEffect* running =
        gameLocal.PlayEffect(effect, at, dustAxis, true, hxVec3(0.0f, 0.0f, 0.0f), false, false, 0, hxVec4(1, 1, 1, 1));
    dustEffect = running != nullptr ? gameLocal.ClientEntityHandle(running).GetSpawnId() : 0;
}

void wzVehicleHoverpad::StopDust() {
    if (wzClientEffect* running = DustEffect()) running->Stop(false);
    dustEffect = 0;
}

void wzVehicleHoverpad::UpdateDust(const hxVec3& at, const hxMat3& dustAxis, float fraction,
                                   const wzDeclMatType* materialType) {
    // A null material means the trace hit nothing or the surface has none; it does not restart a
    // running effect. A different, non-null one does, so the dust suits the ground below.
    if (DustEffect() == nullptr || (materialType != nullptr && materialType != dustMaterialType)) {
        StartDust(at, dustAxis, materialType);
    }
    if (wzClientEffect* running = DustEffect()) {
        running->AssignIntensity(fraction);
        running->PlaceOrigin(at);
        running->PlaceAxis(dustAxis);
    }
    if (wzVehicleSound* sound = LoopSound()) {
        // A sound that is not yet playing is only started here; its levels follow from the next
        // call on.
        if (sound->IsPlaying()) {
            sound->SetLevels(fraction, fraction);
        } else {
            sound->Play();
        }
    }
}

// Restore reads these values in the same order, so a change here needs the same change there. The
// model is stored as its box alone, and a missing one as a box of zero size.
void wzVehicleHoverpad::Save(hxSaveGame* savefile) const {
    savefile->WriteFloat(height);
    savefile->WriteFloat(dampen);
    savefile->WriteBool(atRest);
    const hxVec3 zero(0.0f, 0.0f, 0.0f);
    savefile->WriteBounds(padModel != nullptr ? padModel->bounds : hxBounds(zero));
    savefile->WriteInterpolate(forceRamp);
    savefile->WriteFloat(force);
    savefile->WriteTable(forceTable);
    savefile->WriteFloat(forceRandom);
    savefile->WriteFloat(fadeTime);
    savefile->WriteVec3(padVelocity);
    savefile->WriteFloat(thrustForward);
    savefile->WriteFloat(thrustLeft);
    savefile->WriteFloat(maxRestCos);
    savefile->WriteInt(soundIndex);
    savefile->WriteInt(forceUpTime);
    savefile->WriteInt(forceDownTime);
    savefile->WriteInt(dustEffect);
    savefile->WriteMaterialType(dustMaterialType);
}

void wzVehicleHoverpad::Restore(hxRestoreGame* savefile) {
    savefile->ReadFloat(height);
    savefile->ReadFloat(dampen);
    savefile->ReadBool(atRest);
    hxBounds bounds;
    savefile->ReadBounds(bounds);
    // The box becomes a trace model: a broken one from the file is refused, not swept.
    for (int i = 0; i < 3; i++) {
        if (!std::isfinite(bounds[0][i]) || !std::isfinite(bounds[1][i]) || bounds[0][i] > bounds[1][i]) {
            savefile->Error("vehicle hoverpad box is not a box");
            return;
        }
    }
    BuildPadModel(bounds);
    savefile->ReadInterpolate(forceRamp);
    savefile->ReadFloat(force);
    savefile->ReadTable(forceTable);
    savefile->ReadFloat(forceRandom);
    savefile->ReadFloat(fadeTime);
    savefile->ReadVec3(padVelocity);
    savefile->ReadFloat(thrustForward);
    savefile->ReadFloat(thrustLeft);
    savefile->ReadFloat(maxRestCos);
    savefile->ReadInt(soundIndex);
    savefile->ReadInt(forceUpTime);
    savefile->ReadInt(forceDownTime);
    savefile->ReadInt(dustEffect);
    savefile->ReadMaterialType(dustMaterialType);
    // LoopSound goes through position, so the seat and its sound part have to exist by now;
    // otherwise an index other than -1 is refused.
    if (soundIndex != -1 && LoopSound() == nullptr) {
        savefile->Error("vehicle hoverpad sound part %d is not a sound part of its seat", soundIndex);
    }
}
