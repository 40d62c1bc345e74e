// The force-field entity (its field from the spawn keys, switched by activation) and the jump
// pad, which aims its field so that what it throws lands on its target.
#include "matchmod/mapents/ForceField.h"

#include "baselib/msg/BitMsg.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/GameNetwork.h"
#include "matchmod/mapents/Misc.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/physics/ClipModel.h"
#include "renderer/RenderWorld.h"

#include <cmath>


// Turns spawn keys into a configured force field and applies it once a frame while the entity's
// think flag is set, so that flag is the on/off state. Finding targets replaces the field's vector
// with one worked out from the first live target: the plain offset for a force field, a ballistic
// launch velocity for a jump pad. A pad also compares the field's last apply time with its own
// last effect time to decide when to play the jump and tell clients, who replay it through the
// same routine.
HX_CLASS_DECLARATION_EVENTS(hxEntity, hxForceField)
HX_EVENT(EV_Activate, hxForceField::Event_Activate)
HX_EVENT(EV_Toggle, hxForceField::Event_Toggle)
HX_EVENT(EV_FindTargets, hxForceField::Event_FindTargets)
HX_END_CLASS

HX_CLASS_DECLARATION_EVENTS(hxForceField, wzJumpPad)
HX_EVENT(EV_FindTargets, wzJumpPad::Event_FindTargets)
HX_END_CLASS

namespace {

// The jump effect and sound come at most this often per pad.
constexpr int JUMP_FX_INTERVAL_MS = 100;

}  // namespace

void hxForceField::Spawn() {
    hxVec3 uniform;
    float explosion = 0.0f;
    float implosion = 0.0f;
    // The first lookup that succeeds decides the field's shape, so uniform beats explosion and
    // explosion beats implosion.
    if (spawnArgs.GetVector("uniform", "0 0 0", uniform)) {
        forceField.AssignUniform(uniform);
    } else if (spawnArgs.GetFloat("explosion", "0", explosion)) {
        forceField.AssignExplosion(explosion);
    } else if (spawnArgs.GetFloat("implosion", "0", implosion)) {
        forceField.AssignImplosion(implosion);
    }
    float torque = 0.0f;
    if (spawnArgs.GetFloat("randomTorque", "0", torque)) forceField.AssignRandomTorque(torque);
    // A force beats an impulse when both keys are set; with neither, the field applies as a
    // velocity.
    if (spawnArgs.GetInt("applyForce", "0") != 0) {
        forceField.applyType = APPLY_AS_FORCE;
    } else if (spawnArgs.GetInt("applyImpulse", "0") != 0) {
        forceField.applyType = APPLY_AS_IMPULSE;
    } else {
        forceField.applyType = APPLY_AS_VELOCITY;
    }
    forceField.playerOnly = spawnArgs.GetInt("playerOnly", "0") != 0;
    forceField.monsterOnly = spawnArgs.GetInt("monsterOnly", "0") != 0;
    forceField.fieldOwner = this;
    // Its volume is its own clip model's, taken out of the clip world so it blocks nothing.
    if (physics == nullptr || physics->ClipModelCount() == 0 || physics->ClipModelAt(0) == nullptr) {
        gameLocal.Warning("%s '%s' at (%s) has no volume of its own and stays off", GetClassType()->className,
                          NameText(), physics != nullptr ? physics->OriginOf(0).ToString(0) : "0 0 0");
        // Returning here skips start_on, and Toggle refuses to switch on a field without a clip
        // model, so the entity stays off for good.
        return;
    }
    // The copy has to be made before the next statement takes the model away from the physics
    // object.
    forceField.AssignClipModel(new hxClipModel(*physics->ClipModelAt(0)));
    physics->SetClipModel(nullptr, 1.0f, 0, true);
    if (spawnArgs.GetInt("start_on", "0") != 0) EnableThinking(TH_THINK);
}

void hxForceField::FrameUpdate() {
    if (IsOn()) forceField.ActOnPhysics(gameLocal.gameTime);
    SubmitVisuals();
}

// Switching off needs no check; switching on needs the volume that Spawn hands to the field.
void hxForceField::Toggle() {
    if (IsOn()) {
        DisableThinking(TH_THINK);
    } else if (forceField.ClipModel() != nullptr) {
        EnableThinking(TH_THINK);
    }
}

void hxForceField::Event_Activate(hxEntity*) {
    Toggle();
    float wait = 0.0f;
    // With a wait key the activation is undone later by a second toggle: wait 3 on a field that is
    // off gives three seconds on, while one that is on goes off for three seconds.
    if (spawnArgs.GetFloat("wait", "0", wait)) PostEventAfterSec(&EV_Toggle, wait);
}

void hxForceField::Event_FindTargets() {
    ResolveTargets();
    PruneDeadTargets();
    hxEntity* first = targets.Num() > 0 ? targets[0].GetEntity() : nullptr;
    if (first != nullptr && first->physics != nullptr) {
        // The whole offset becomes the vector, so distance sets strength as well as direction: a
        // target 200 units above gives (0, 0, 200). Without a live target the field from the spawn
        // keys stays.
        forceField.AssignUniform(first->physics->OriginOf(0) - physics->OriginOf(0));
    }
}

void hxForceField::Save(hxSaveGame* savefile) const { savefile->WriteStaticObject(forceField); }

void hxForceField::Restore(hxRestoreGame* savefile) {
    savefile->ReadStaticObject(forceField);
    // The owner is this object's own address, so it is set again after loading instead of being
    // taken from the save.
    forceField.fieldOwner = this;
}

// =============================================================================================
// The jump pad
// =============================================================================================

void wzJumpPad::Spawn() {
    // LaunchVelocity computes a velocity, so the pad's field has to apply its vector as one, not
    // as a force or impulse.
    forceField.applyType = APPLY_AS_VELOCITY;
    forceField.fieldOwner = this;
}

bool wzJumpPad::LaunchVelocity(const hxVec3& d, const hxVec3& g, float zeroGravitySpeed, hxVec3& velocity) {
    const float gravity = g.Length();
    if (gravity == 0.0f) {
        // No fall to time the flight by: straight at the target at the pad's speed.
        const float distance = d.Length();
        if (distance == 0.0f) return false;
        velocity = d * (zeroGravitySpeed / distance);
        return true;
    }
    const hxVec3 down = g * (1.0f / gravity);
    const hxVec3 vertical = down * (d * down);
    const hxVec3 horizontal = d - vertical;
    // The time to fall the vertical distance from rest, which is also the time to rise it and
    // stop. With gravity (0, 0, -800) and a target at (300, 0, 100), t is sqrt(200 / 800) = 0.5 s;
    // the velocity is 400 up and 300 / 0.5 = 600 across, so the arc peaks on the target.
    const float t = std::sqrt(2.0f * vertical.Length() / gravity);
    // A target level with the pad gives a zero time, which would divide by zero below.
    if (t == 0.0f) return false;
    const float across = horizontal.Length();
    velocity = g * -t;
    // A target straight overhead has no horizontal direction to normalise, so the upward part
    // stands alone.
    if (across > 0.0f) velocity += horizontal * (1.0f / across) * (across / t);
    return true;
}

bool wzJumpPad::Aim() {
    ResolveTargets();
    PruneDeadTargets();
    hxEntity* first = targets.Num() > 0 ? targets[0].GetEntity() : nullptr;
    // Having no target is not a failure: the pad stays and keeps the field it had.
    if (first == nullptr || first->physics == nullptr) return true;
    const hxVec3 g = gameLocal.GetCurrentGravity(this);
    const hxVec3 d = first->physics->OriginOf(0) - physics->OriginOf(0);
    hxVec3 launch;
    if (!LaunchVelocity(d, g, spawnArgs.GetFloat("speed", "1000"), launch)) {
        PostEventAfterMs(&EV_Remove, 0);
        return false;
    }
    forceField.AssignUniform(launch);
    hxVec3 along = d;
    // The offset cannot be zero here, because LaunchVelocity returns false for a zero offset with
    // or without gravity.
    along.Normalize();
    jumpFxAxis = along.ToMat3();
    return true;
}

void wzJumpPad::AimAllAgain() {
    for (hxEntity* e = gameLocal.spawnedEntities.First(); e != nullptr; e = e->spawnNode.NextOwner()) {
        // Each pad aims when its posted event runs, not during this walk over the entity list.
        if (e->IsType(wzJumpPad::Type)) e->PostEventAfterMs(&EV_FindTargets, 0);
    }
}

void wzJumpPad::PlayJump() {
    StartSoundByKey("snd_jump", JUMP_SOUND_CHANNEL, 0, false, nullptr);
    const char* fx = spawnArgs.GetString("fx_jump", "");
    if (fx[0] == '\0') return;
    if (const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, "fx_jump", nullptr)) {
        gameLocal.PlayEffect(effect, renderEntity.origin, jumpFxAxis, false, hxVec3(0.0f, 0.0f, 0.0f), false, false,
                             0, hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
    }
}

void wzJumpPad::FrameUpdate() {
    if (IsOn()) {
        forceField.ActOnPhysics(gameLocal.gameTime);
        // Compares apply times, not the current time, so an idle pad stays quiet. After an effect
        // at 1000, a throw at 1100 is silent and one at 1101 plays.
        if (forceField.LastApplyTime() > lastJumpFxTime + JUMP_FX_INTERVAL_MS) {
            PlayJump();
            if (gameLocal.isServer) {
                uint8_t buffer[16];
                hxBitMsg msg;
                msg.Init(buffer, sizeof(buffer));
                msg.BeginWriting();
                // Event kind, spawn id and event number take 8 + 32 + 8 bits, six bytes of the
                // sixteen in the buffer.
                msg.WriteBits(UNRELIABLE_EVENT, 8);
                msg.WriteBits(gameLocal.GetSpawnId(this), 32);
                msg.WriteBits(JUMPPAD_EVENT_JUMP, 8);
                const int area =
                    gameLocal.renderWorld != nullptr ? gameLocal.renderWorld->PointInArea(renderEntity.origin) : -1;
                gameLocal.SendUnreliableMessagePVS(msg, this, area, -1);
            }
            // Storing the apply time makes the test above fail until the field has acted again.
            lastJumpFxTime = forceField.LastApplyTime();
        }
    }
    SubmitVisuals();
}

bool wzJumpPad::HandleClientEvent(int event, int time, const hxBitMsg& msg) {
    // Plays the jump without touching the field; other events go on to the base class.
    if (event == JUMPPAD_EVENT_JUMP) {
        PlayJump();
        return true;
    }
    return hxEntity::HandleClientEvent(event, time, msg);
}
