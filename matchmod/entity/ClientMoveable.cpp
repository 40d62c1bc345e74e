/*
 * Simulates loose debris as rigid bodies that exist on one machine only, and draws it. Spawn
 * builds a collision shape from the spawn arguments and makes rigidBody the entity's physics;
 * FrameUpdate then steps it and passes the new placement to the sound emitter, the trail effect
 * and the render world, in that order. Impacts come back through HandleImpact, which plays a
 * rate-limited bounce sound. SpawnClientMoveables creates whole sets of debris from an entity's
 * keys, and the fade event ends a piece's life by posting its removal.
 */
#include "matchmod/entity/ClientMoveable.h"

#include "baselib/geometry/TraceModel.h"
#include "collision/CollisionModel.h"
#include "framework/decl/DeclManager.h"
#include "matchmod/EventFamilies.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/entity/AnimatedEntity.h"
#include "matchmod/entity/ClientEffect.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/script/Event.h"
#include "renderer/world/RenderWorld.h"
#include "sound/SoundShader.h"
#include "sound/SoundSystem.h"

#include <algorithm>
#include <cmath>

// The "d" stands for the one integer argument, the fade time in milliseconds that Event_FadeOut
// receives.
constinit const hxEventDef EV_FadeOut(FAMILY_EVENT, "<fadeOut>", "d");
constinit const hxEventDef EV_ClearDepthHack(FAMILY_EVENT, "<clearDepthHack>");

constinit const hxVec3 simpleTriPoints[3] = {{-1.0f, -1.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, {2.0f, 0.0f, 0.0f}};

namespace {
const hxEventDef* const clientMoveableEventList[] = {
    &EV_FadeOut,
    &EV_ClearDepthHack,
};

// The triangle a client moveable with the clip model "simpletri" collides as.
constexpr hxVec3 DEBRIS_TRIANGLE[3] = {{-1.0f, -1.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}};
constexpr int GAME_SOUND_WORLD = 1;
constexpr int BOUNCE_SOUND_CHANNEL = 3;
// In milliseconds of game time.
constexpr int BOUNCE_SOUND_INTERVAL = 200;
constexpr float BOUNCE_SOUND_SPEED = 100.0f;
// Keeps a zero or negative "scale" key from flattening or mirroring the drawn axis.
constexpr float MIN_SCALE = 0.001f;
constexpr int DEBRIS_CLIP_MASK = 2;

// Null when the reserved slot is empty or holds another type, so the cast is made only on a proven
// match.
wzClientPhysics* ClientPhysicsEntity() {
    hxEntity* entity = gameLocal.entities[RESERVED_ENTITY_NUM];
    return entity != nullptr && entity->IsType(wzClientPhysics::Type) ? static_cast<wzClientPhysics*>(entity) : nullptr;
}

// The effect can end before the moveable does, so the handle is resolved anew at each use and
// callers must expect null.
wzClientEffect* EffectOf(const hxEntityHandle& handle) {
    wzClientEntity* entity = gameLocal.ClientEntityFromHandle(handle);
    return entity != nullptr && entity->IsType(wzClientEffect::Type) ? static_cast<wzClientEffect*>(entity) : nullptr;
}

}  // namespace

constinit const hxEventFamily wzClientMoveableEvents("wzClientMoveable", clientMoveableEventList);

HX_CLASS_DECLARATION_EVENTS(wzClientEntity, wzClientMoveable)
HX_EVENT(EV_FadeOut, wzClientMoveable::Event_FadeOut)
HX_EVENT(EV_ClearDepthHack, wzClientMoveable::Event_ClearDepthHack)
HX_END_CLASS

wzClientMoveable::wzClientMoveable() { scaleInterpolation.Init(-1.0f, 0.0f, 1.0f, 1.0f); }

wzClientMoveable::~wzClientMoveable() {
    // The render entity and trail are separate objects that would otherwise outlive this one.
    FreeRenderHandles();
    StopTrail();
    // The rigid body frees its clip model; it must not ask the proxy for anything then.
    rigidBody.SetOwnerEntity(nullptr);
    // rigidBody is a member and is destroyed before the base destructor runs. The base frees the
    // physics it finds, so it must not find a pointer to this member.
    if (physics == &rigidBody) physics = nullptr;
}

void wzClientMoveable::StopTrail() {
    if (wzClientEffect* trail = EffectOf(trailEffect)) trail->Stop(false);
    // With the handle cleared, FrameUpdate skips the trail from now on; a piece that is set moving
    // again does not get it back.
    trailEffect = hxEntityHandle();
}

// =============================================================================================
// Spawn
// =============================================================================================

void wzClientMoveable::Spawn() {
    RenderEntityFromSpawnArgs(spawnArgs, renderEntity);

    hxStr name(spawnArgs.GetString("clipmodel", ""));
    // Without a clip model of its own the piece collides as its visible model.
    if (name.Length() == 0) name = spawnArgs.GetString("model", "");
    hxTraceModel trm;
    if (name == "simpletri") {
        trm.SetupPolygon(DEBRIS_TRIANGLE, 3);
    } else {
        name.ToForwardSlashes();
        if (collisionModelManager == nullptr ||
            !collisionModelManager->TrmFromModel(gameLocal.mapFileName.Text(), name.Text(), trm)) {
            // Leaving here means that rigidBody has no clip model and does not become the physics,
            // which is why AssignClipOwner checks the count first.
            gameLocal.Error("wzClientMoveable '%d': cannot load collision model %s", entityNumber, name.Text());
            return;
        }
    }
    const int shrink = spawnArgs.GetInt("clipshrink", "0");
    // The key counts in quarter units: 4 shrinks the shape by 1.0, 2 by 0.5, and 0 leaves it
    // alone.
    if (shrink != 0) trm.Shrink(static_cast<float>(shrink) * 0.25f);

    // The physics code accepts only game entities as owners, so the shared proxy stands in for
    // this client entity.
    rigidBody.SetOwnerEntity(ClientPhysicsEntity());
    // The rigid body takes ownership of the new clip model and frees it. It must have the model
    // before the placement, contents and mask below are applied.
    rigidBody.SetClipModel(new hxClipModel(trm), spawnArgs.GetFloat("density", "0.5"), entityNumber);
    rigidBody.PlaceOrigin(worldOrigin, -1);
    rigidBody.PlaceAxis(worldAxis, -1);
    rigidBody.AssignBounciness(spawnArgs.GetFloat("bouncyness", "0.6"));
    rigidBody.AssignFriction(spawnArgs.GetFloat("linear_friction", "0.6"), spawnArgs.GetFloat("angular_friction", "0.6"),
                             spawnArgs.GetFloat("friction", "0.05"));
    rigidBody.AssignGravity(gameLocal.GetCurrentGravityForClientEntity(this));
    // Contents of 0 share no bit with any mask, so traces that select by contents pass through the
    // debris, while the clip mask below still lets the debris hit other things.
    rigidBody.AssignContents(0, -1);
    rigidBody.AssignClipMask(DEBRIS_CLIP_MASK, -1);
    rigidBody.WakeUp();
    // From here on physics points into this object rather than at a separate allocation; the
    // destructor and Restore both depend on that.
    physics = &rigidBody;

    const wzDeclEffect* trail = gameLocal.GetEffect(spawnArgs, "fx_trail", nullptr);
    if (trail != nullptr) {
        wzClientEffect* played = gameLocal.PlayEffect(trail, rigidBody.CenterOfMassWorld(), worldAxis, true,
                                                      hxVec3(0.0f, 0.0f, 0.0f), false, false, 0,
                                                      hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
        // Kept as a handle and not as a pointer, since the effect may be gone by the time a later
        // frame wants it.
        trailEffect = gameLocal.ClientEntityHandle(played);
    }
    trailAttenuateSpeed = spawnArgs.GetFloat("trailAttenuateSpeed", "200");

    const char* sound = spawnArgs.GetString("snd_bounce", "");
    // A null shader turns bounce sounds off altogether, as HandleImpact tests it first thing after
    // the once-only check.
    bounceSound = sound[0] != '\0' && declManager != nullptr ? declManager->FindSound(sound, false) : nullptr;
    nextBounceTime = 0;
    bounceSoundOnce = spawnArgs.GetInt("bounce_sound_once", "0") != 0;
    bounceSoundPlayed = false;

    const float scale = std::max(spawnArgs.GetFloat("scale", "1.0f"), MIN_SCALE);
    const float seconds = spawnArgs.GetFloat("scale_reset_duration", "0.2");
    // Clamped before the conversion: an absurd key must not overflow it.
    const int duration = static_cast<int>(std::lround(std::clamp(seconds * 1000.0f, 0.0f, 1.0e9f)));
    // Runs from the spawn scale to full size. A scale of 0.5 with the default 0.2 seconds starts
    // at 0.5 and reaches 1 after 200 ms; it affects only the drawing.
    scaleInterpolation.Init(static_cast<float>(gameLocal.gameTime), static_cast<float>(duration), scale, 1.0f);
}

// =============================================================================================
// Placement
// =============================================================================================

void wzClientMoveable::PlaceOrigin(const hxVec3& origin) {
    // The entity and its rigid body each hold a placement, and both must be set, or the next
    // physics step would start from the old position. The base method is not virtual, so a call
    // through a wzClientEntity pointer would not reach the body.
    wzClientEntity::PlaceOrigin(origin);
    rigidBody.PlaceOrigin(origin, -1);
}

void wzClientMoveable::PlaceAxis(const hxMat3& axis) {
    wzClientEntity::PlaceAxis(axis);
    rigidBody.PlaceAxis(axis, -1);
}

void wzClientMoveable::AssignClipOwner(hxEntity* entity) {
    if (rigidBody.ClipModelCount() == 0) return;
    hxClipModel* model = rigidBody.ClipModelAt(0);
    model->entity = entity;
    model->owner = entity;
}

// =============================================================================================
// The frame
// =============================================================================================

void wzClientMoveable::FrameUpdate() {
    // Frozen while a bound master is hidden.
    if (const hxEntity* master = BindMasterEntity()) {
        // Returning before the physics step holds the position, sound, trail and picture together.
        // A master without a model does not freeze the piece.
        if (master->renderEntity.model != nullptr && master->modelDefHandle == -1) return;
    }
    // Comes first because everything below reads the placement and velocity that the step leaves
    // behind.
    RunPhysics();

    if (soundSystem != nullptr) {
        if (hxSoundEmitter* emitter = soundSystem->EmitterForIndex(GAME_SOUND_WORLD, refSound.emitterHandle)) {
            refSound.origin = worldOrigin;
            refSound.velocity = worldVelocity;
            emitter->UpdateEmitter(refSound.origin, refSound.velocity, refSound.listenerId, &refSound.parms);
        }
    }

    if (wzClientEffect* trail = EffectOf(trailEffect)) {
        // A body at rest ends its trail for good instead of leaving it at zero strength.
        if (rigidBody.IsResting()) {
            StopTrail();
        } else {
            const float speed = worldVelocity.Length();
            trail->PlaceOrigin(worldOrigin);
            trail->PlaceAxis(worldAxis);
            // A zero attenuation speed would divide by zero: such a trail is always at full strength.
            const float intensity =
                trailAttenuateSpeed > 0.0f ? std::min(trailAttenuateSpeed, speed) / trailAttenuateSpeed : 1.0f;
            // Strength grows with speed up to the limit: with the default 200, a speed of 50 gives
            // 0.25 and 300 gives 1.
            trail->AssignIntensity(intensity);
        }
    }

    const float scale = scaleInterpolation.ValueAt(static_cast<float>(gameLocal.gameTime));
    renderEntity.origin = worldOrigin;
    // The scale goes into the drawn axis alone; worldAxis and the collision shape keep their size.
    renderEntity.axis = worldAxis * scale;
    if (gameLocal.renderWorld == nullptr) return;
    if (modelDefHandle == -1) {
        modelDefHandle = gameLocal.renderWorld->CreateEntityDef(renderEntity);
    } else {
        gameLocal.renderWorld->UpdateEntityDef(modelDefHandle, renderEntity);
    }
}

// Plays the bounce sound and returns false on every path.
bool wzClientMoveable::HandleImpact(const hxTrace&, const hxVec3& velocity) {
    if (bounceSoundOnce && bounceSoundPlayed) return false;
    // The time must have passed strictly: after a sound at 1000 the limit is 1200, so an impact at
    // 1200 is silent and one at 1201 may sound.
    if (bounceSound == nullptr || nextBounceTime >= gameLocal.gameTime) return false;
    if (velocity.Length() > BOUNCE_SOUND_SPEED) {
        StartSoundShader(bounceSound, BOUNCE_SOUND_CHANNEL, 0);
        // Set only for impacts above the speed limit, so a soft touch neither delays the next
        // sound nor uses up the single one.
        nextBounceTime = gameLocal.gameTime + BOUNCE_SOUND_INTERVAL;
        bounceSoundPlayed = true;
    }
    return false;
}

void wzClientMoveable::FreeRenderHandles() {
    if (modelDefHandle != -1 && gameLocal.renderWorld != nullptr) gameLocal.renderWorld->FreeEntityDef(modelDefHandle);
    modelDefHandle = -1;
}

// =============================================================================================
// Events
// =============================================================================================

void wzClientMoveable::MarkFading(float referenceSeconds) {
    fading = true;
    // In seconds, unlike gameTime: a fade that starts at 12500 ms stores 12.5.
    renderEntity.shaderParms[7] = referenceSeconds;
}

void wzClientMoveable::Event_FadeOut(int duration) {
    renderEntity.noShadow = true;
    MarkFading(static_cast<float>(gameLocal.gameTime) * 0.001f);
    // The entity stays alive and drawn for the fade and is removed after this many milliseconds.
    PostEventAfterMs(&EV_Remove, duration);
}

void wzClientMoveable::Event_ClearDepthHack() { renderEntity.viewSelector5 = 0; }

// =============================================================================================
// Save and restore
// =============================================================================================

void wzClientMoveable::Save(hxSaveGame* savefile) const {
    // Restore reads these values in the same order, so a field added here needs its counterpart at
    // the same place there.
    savefile->WriteRenderEntity(renderEntity);
    savefile->WriteInt(modelDefHandle);
    // The spawn id identifies the trail across a save, which a pointer could not.
    savefile->WriteInt(trailEffect.GetSpawnId());
    savefile->WriteFloat(trailAttenuateSpeed);
    savefile->WriteStaticObject(rigidBody);
    savefile->WriteInt(nextBounceTime);
    savefile->WriteSoundShader(bounceSound);
    savefile->WriteBool(bounceSoundOnce);
    savefile->WriteBool(bounceSoundPlayed);
}

void wzClientMoveable::Restore(hxRestoreGame* savefile) {
    savefile->ReadRenderEntity(renderEntity);
    int32_t handle = -1;
    savefile->ReadInt(handle);
    int32_t trail = 0;
    savefile->ReadInt(trail);
    trailEffect.SetSpawnId(trail);
    savefile->ReadFloat(trailAttenuateSpeed);
    savefile->ReadStaticObject(rigidBody);
    int32_t bounceTime = 0;
    savefile->ReadInt(bounceTime);
    nextBounceTime = bounceTime;
    savefile->ReadSoundShader(bounceSound);
    savefile->ReadBool(bounceSoundOnce);
    savefile->ReadBool(bounceSoundPlayed);
    // The pointer refers to this object's own member, so it is set afresh and not read from the
    // save.
    physics = &rigidBody;
    // A saved handle only tells that the model was in the render world.
    modelDefHandle = -1;
    if (handle != -1 && !savefile->Failed() && gameLocal.renderWorld != nullptr) {
        modelDefHandle = gameLocal.renderWorld->CreateEntityDef(renderEntity);
    }
}

// =============================================================================================
// Debris from "def_" keys
// =============================================================================================

void wzClientMoveable::SpawnClientMoveables(hxEntity* entity, const char* prefix, hxList<wzClientMoveable*>* list) {
    // Appends to the caller's list without clearing it. Every key that starts with the prefix
    // yields one piece: "gib" matches "def_gib", "def_gib1" and "def_gib_head".
    if (entity == nullptr || list == nullptr || prefix == nullptr) return;
    const hxStr keyPrefix(FormatTemp("def_%s", prefix));
    for (const hxKeyValue* kv = entity->spawnArgs.MatchPrefix(keyPrefix.Text()); kv != nullptr;
         kv = entity->spawnArgs.MatchPrefix(keyPrefix.Text(), kv)) {
        // Read again for each key, so a joint placement found for one piece does not carry over to
        // the next.
        hxVec3 origin = entity->physics != nullptr ? entity->physics->OriginOf(0) : hxVec3(0.0f, 0.0f, 0.0f);
        hxMat3 axis = entity->physics != nullptr ? entity->physics->AxisOf(0) : hxMat3::IDENTITY;
        if (entity->IsType(hxAnimatedEntity::Type)) {
            auto* animated = static_cast<hxAnimatedEntity*>(entity);
            // Adding 4 skips "def_", so the key "def_gib1" looks for its joint under "gib1_joint".
            const hxStr jointKey(FormatTemp("%s_joint", kv->Key().Text() + 4));
            const char* jointName = entity->spawnArgs.GetString(jointKey.Text(), "");
            if (jointName[0] != '\0') {
                hxVec3 jointOrigin;
                hxMat3 jointAxis;
                const int joint = animated->animator.FindJoint(jointName);
                if (joint != -1 && animated->JointWorldTransform(joint, gameLocal.gameTime, jointOrigin, jointAxis)) {
                    origin = jointOrigin;
                    axis = jointAxis;
                } else {
                    // A bad joint costs only the exact position; the piece still spawns at the
                    // entity's own placement.
                    gameLocal.Warning("%s refers to invalid joint '%s' on entity '%s'\n", jointKey.Text(), jointName,
                                      entity->NameText());
                }
            }
        }
        const hxDict* def = gameLocal.FindEntityDefDict(kv->Value().Text(), false);
        if (def == nullptr) {
            gameLocal.Warning("%s refers to invalid entity def '%s' on entity '%s'\n", kv->Key().Text(),
                              kv->Value().Text(), entity->NameText());
            // A bad definition ends the whole run: later keys are not tried, but pieces already
            // made stay in the list.
            return;
        }
        wzClientMoveable* moveable = gameLocal.SpawnClientMoveable(*def);
        if (moveable == nullptr) {
            gameLocal.Warning("error spawning client moveable (invalid entity def '%s' on entity '%s')\n",
                              kv->Value().Text(), entity->NameText());
            return;
        }
        // Placed after spawning, because only then does the rigid body have the clip model that
        // has to move along.
        moveable->PlaceOrigin(origin);
        moveable->PlaceAxis(axis);
        list->Append(moveable);
    }
}
