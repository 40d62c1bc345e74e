// The client-entity base: registration and its default physics, following a bind master, stepping
// physics through the client-physics entity, its sound emitter, saving; and wzClientPhysics.
#include "matchmod/entity/ClientEntity.h"

#include "baselib/geometry/TraceModel.h"
#include "framework/decl/DeclManager.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/entity/AnimatedEntity.h"
#include "matchmod/physics/Clip.h"
#include "matchmod/script/Event.h"
#include "renderer/world/RenderWorld.h"
#include "sound/SoundShader.h"
#include "sound/SoundSystem.h"

#include <memory>

namespace {

// The sound world the game plays in.
constexpr int GAME_SOUND_WORLD = 1;
// Half the edge of the debug box drawn around a client entity.
constexpr float DEBUG_BOX_HALF = 8.0f;
constexpr float DEBUG_TEXT_SCALE = 0.1f;

// Null without a sound system, so callers test the emitter only and need no check of their own for
// a machine without sound.
hxSoundEmitter* GameEmitter(int handle) {
    return soundSystem != nullptr ? soundSystem->EmitterForIndex(GAME_SOUND_WORLD, handle) : nullptr;
}

// The client-physics entity of the map, or null before the map spawned it.
wzClientPhysics* ClientPhysicsEntity() {
    // The slot may be empty or hold another kind of entity, so the type is checked before the
    // cast.
    hxEntity* entity = gameLocal.entities[RESERVED_ENTITY_NUM];
    return entity != nullptr && entity->IsType(wzClientPhysics::Type) ? static_cast<wzClientPhysics*>(entity) : nullptr;
}

}  // namespace

// The base is abstract: its type record refuses to make one.
HX_CLASS_TYPE(hxClass, wzClientEntity, nullptr, hxClass::noStates)

hxClass* wzClientEntity::CreateInstance() {
    gameLocal.Error("Cannot instanciate abstract class %s.", "wzClientEntity");
    return nullptr;
}

HX_CLASS_DECLARATION(hxEntity, wzClientPhysics)

// =============================================================================================
// Construction and registration
// =============================================================================================

// The nodes know their owner from the start: a master's walk over its client entities stops at
// a node without one.
wzClientEntity::wzClientEntity() {
    spawnNode.SetOwner(this);
    bindNode.SetOwner(this);
}

wzClientEntity::~wzClientEntity() {
    // Done while the master handle and node are still intact, so that the master's list of client
    // entities loses this one before anything else is torn down.
    Unbind();
    gameLocal.UnregisterClientEntity(this);
    if (soundSystem != nullptr && refSound.emitterHandle != -1) {
        soundSystem->FreeSoundEmitter(GAME_SOUND_WORLD, refSound.emitterHandle, true);
    }
    refSound.emitterHandle = -1;
    // The physics object deletes its clip model; it must not ask its owner for anything then.
    defaultPhysicsObj.SetOwnerEntity(nullptr);
    // The pointer may refer to the member defaultPhysicsObj, which is destroyed after this body.
    physics = nullptr;
    spawnArgs.Clear();
    // Both nodes are members, never heads, of their lists.
    spawnNode.Remove();
    // Unbind returns early when the master no longer resolves, so the node may still be linked at
    // this point and is removed regardless.
    bindNode.Remove();
}

void wzClientEntity::Spawn() {
    // An effect spawns at construction; a spawn through its class chain after that is not a
    // second registration.
    if (entityNumber != -1) return;
    // Registration comes before the physics setup, which uses the entity number to name this
    // entity in its messages.
    gameLocal.RegisterClientEntity(this);
    spawnNode.SetOwner(this);
    bindNode.SetOwner(this);

    hxVec3 origin;
    hxMat3 axis;
    // Without these keys the entity starts at the zero origin with the identity axis.
    spawnArgs.GetVector("origin", "0 0 0", origin);
    spawnArgs.GetMatrix("axis", "1 0 0 0 1 0 0 0 1", axis);
    InitDefaultPhysics(origin, axis);
    PlaceOrigin(origin);
    PlaceAxis(axis);
}

void wzClientEntity::InitDefaultPhysics(const hxVec3& origin, const hxMat3& axis) {
    const hxStr subject(FormatTemp("client entity '%d'", entityNumber));
    std::unique_ptr<hxClipModel> clipModel = hxEntity::DefaultClipModelFromKeys(spawnArgs, subject.Text());

    // Physics objects want a full game entity as owner, which a client entity is not, so the map's
    // client-physics entity stands in. It is null if the map has not spawned that entity yet.
    defaultPhysicsObj.SetOwnerEntity(ClientPhysicsEntity());
    // The physics object takes over the clip model, hence the release from the unique pointer.
    defaultPhysicsObj.SetClipModel(clipModel.release(), 1.0f, 0, true);
    defaultPhysicsObj.PlaceOrigin(origin, -1);
    defaultPhysicsObj.PlaceAxis(axis, -1);
    // Points into this same object, so a client entity must not be copied or moved in memory.
    physics = &defaultPhysicsObj;
    // A client entity's clip model never blocks anything.
    physics->AssignContents(0, -1);
}

// =============================================================================================
// Placement and binding
// =============================================================================================

void wzClientEntity::PlaceOrigin(const hxVec3& origin) {
    // While bound, the value is taken as an offset in the master's frame and stored unconverted.
    // worldOrigin does not change until the next FollowBindMaster.
    if (BindMasterEntity() != nullptr) {
        bindOrigin = origin;
    } else {
        worldOrigin = origin;
    }
}

void wzClientEntity::PlaceAxis(const hxMat3& axis) {
    if (const hxEntity* master = BindMasterEntity()) {
        // Unlike the origin, the axis is given in world terms. The transpose of a rotation is its
        // inverse, so multiplying by the master's axis in FollowBindMaster gives the requested
        // axis back when no joint is bound.
        bindAxis = axis * master->renderEntity.axis.Transpose();
    } else {
        worldAxis = axis;
    }
}

void wzClientEntity::Bind(hxEntity* master, int joint, bool orientated) {
    if (master == nullptr) return;
    // A rebind first takes the node out of the old master's list; an entity is in one such list at
    // a time.
    if (BindMasterEntity() != nullptr) {
        bindMaster = hxEntityHandle();
        bindNode.Remove();
    }
    if (joint != -1 && !master->IsType(hxAnimatedEntity::Type)) {
        gameLocal.Warning("wzClientEntity::Bind: entity '%s' cannot support skeletal models.", master->NameText());
        // The bind still takes place, but to the entity as a whole instead of a joint.
        joint = -1;
    }
    bindMaster.Set(master);
    bindJoint = joint;
    // The present world pose is taken over as the offset, not converted. An entity at (10 0 0)
    // bound to an unrotated master at (100 0 0) ends up at (110 0 0), so set the intended offset
    // before calling Bind.
    bindOrigin = worldOrigin;
    bindAxis = worldAxis;
    bindNode.AddToEnd(master->clientEntities);
    bindOrientated = orientated;
    if (physics != nullptr) physics->AttachToMaster(master, orientated);
    // Brings the world pose up to date at once, so nothing reads the bare offset as a world
    // position until the next frame.
    FollowBindMaster();
}

void wzClientEntity::Unbind() {
    // The world pose is left alone: the entity stays where it last followed the master to.
    if (BindMasterEntity() == nullptr) return;
    bindMaster = hxEntityHandle();
    bindNode.Remove();
}

void wzClientEntity::FollowBindMaster() {
    hxEntity* master = BindMasterEntity();
    if (master == nullptr) return;
    hxVec3 origin;
    hxMat3 axis;
    if (bindJoint == -1) {
        master->RenderTransform(origin, axis);
    } else {
        // A joint from a snapshot or an event may be one the master's model lacks: no frame then,
        // and the entity stays where it was.
        if (!master->IsType(hxAnimatedEntity::Type)) return;
        if (!static_cast<hxAnimatedEntity*>(master)->JointWorldTransform(bindJoint, gameLocal.gameTime, origin, axis)) {
            return;
        }
    }
    // The offset is turned by the master's axis and then added. With the master at (100 0 0)
    // turned 90 degrees to the left, an offset of (10 0 0) becomes (0 10 0) and the result is (100
    // 10 0).
    worldOrigin = origin + bindOrigin * axis;
    worldAxis = bindAxis * axis;
}

// =============================================================================================
// The frame and physics
// =============================================================================================

void wzClientEntity::FrameUpdate() {
    // Following comes first, so that the sound emitter and the visuals use this frame's pose.
    FollowBindMaster();
    UpdateSoundEmitter();
    SubmitVisuals();
}

// Simulates through the map's client-physics entity, which lends its identity, bind and pose to
// the physics object for one step. All client entities share that one entity, so the steps must
// not be nested. Nothing moves before the map has spawned it.
void wzClientEntity::RunPhysics() {
    hxPhysics* p = PhysicsOf();
    if (p == nullptr) return;
    wzClientPhysics* proxy = ClientPhysicsEntity();
    if (proxy == nullptr) return;
    proxy->clientEntityNumber = entityNumber;
    hxEntity* master = BindMasterEntity();
    proxy->BorrowBind(master, bindJoint, bindOrientated);
    proxy->InstallPhysics(p);
    if (master != nullptr) {
        // While bound, the step starts from the offset to the master; otherwise it starts from the
        // world pose.
        proxy->AdoptPose(bindOrigin, bindAxis);
    } else {
        proxy->AdoptPose(worldOrigin, worldAxis);
    }
    p->Simulate(gameLocal.gameTime - gameLocal.previousTime, gameLocal.gameTime);
    worldOrigin = p->OriginOf(0);
    worldVelocity = p->LinearVelocityOf(0);
    worldAxis = p->AxisOf(0);
    proxy->RestoreBind();
    proxy->InstallPhysics(nullptr);
    proxy->RestorePose();
    UpdateFromPhysics();
}

// The touching entity is ignored here and in the two methods below; an entity without physics
// leaves info untouched.
void wzClientEntity::ImpactInfoAt(hxEntity*, int id, const hxVec3& point, hxImpactInfo* info) {
    if (physics != nullptr) physics->ImpactInfoAt(id, point, info);
}

void wzClientEntity::ApplyImpulseAt(hxEntity*, int id, const hxVec3& point, const hxVec3& impulse) {
    if (physics != nullptr) physics->ApplyImpulseAt(id, point, impulse);
}

void wzClientEntity::ApplyForceAt(hxEntity*, int id, const hxVec3& point, const hxVec3& force) {
    if (physics != nullptr) physics->ApplyForceAt(id, point, force);
}

void wzClientEntity::DrawDebug() {
    hxRenderWorld* world = gameLocal.renderWorld;
    if (world == nullptr) return;
    const hxVec3 half(DEBUG_BOX_HALF, DEBUG_BOX_HALF, DEBUG_BOX_HALF);
    world->DrawDebugBounds(hxVec4(0.0f, 1.0f, 0.0f, 1.0f), hxBounds(-half, half), worldOrigin, 0, false);
    // Without a local player there is no view to turn the text towards, so only the box is drawn.
    if (const hxPlayer* local = gameLocal.GetLocalPlayer()) {
        world->DrawDebugText(GetClassname(), worldOrigin, DEBUG_TEXT_SCALE, hxVec4(1.0f, 1.0f, 1.0f, 1.0f),
                             local->viewAngles.ToMat3(), 1, 0, false);
    }
}

// =============================================================================================
// Sound
// =============================================================================================

hxSoundEmitter* wzClientEntity::MoveSoundEmitter() {
    // An entity that has not played a sound yet has no emitter; null then tells the caller that
    // nothing was moved.
    hxSoundEmitter* emitter = GameEmitter(refSound.emitterHandle);
    if (emitter == nullptr) return nullptr;
    refSound.origin = worldOrigin;
    // The emitter is always reported as standing still, even when worldVelocity is not zero.
    refSound.velocity.Zero();
    emitter->UpdateEmitter(refSound.origin, refSound.velocity, refSound.listenerId, &refSound.parms);
    return emitter;
}

void wzClientEntity::UpdateSoundEmitter() { MoveSoundEmitter(); }

bool wzClientEntity::StartOnEmitter(const hxSoundShader* shader, int channel, int flags) {
    // An emitter is allocated on the first sound, not at spawn. The test is whether the handle
    // still resolves, so a handle that no longer names an emitter is replaced too.
    if (GameEmitter(refSound.emitterHandle) == nullptr && soundSystem != nullptr) {
        refSound.emitterHandle = soundSystem->AllocSoundEmitter(GAME_SOUND_WORLD);
    }
    // Moved before the sound starts, so that it begins at the current position and not where the
    // emitter was last placed.
    hxSoundEmitter* emitter = MoveSoundEmitter();
    if (emitter == nullptr) return false;
    // Gives a value from 0 up to but not including 1: the masked number is at most 32767, and
    // 16384 gives 0.5.
    const float diversity = static_cast<float>(gameLocal.random.RandomInt() & 0x7fff) * (1.0f / 32768.0f);
    return emitter->StartSound(shader, channel, diversity, flags) != 0;
}

bool wzClientEntity::StartSound(const char* key, int channel, int flags, bool, int* length) {
    if (length != nullptr) *length = 0;
    // Only the key's prefix is checked, and a mismatch just warns: the sound is still looked up
    // and played.
    if (hxStr::CompareLimited(key, "snd_", 4) != 0 && hxStr::CompareLimited(key, "lipsync_", 8) != 0) {
        common->Warning("Non precached sound '%s'", key);
    }
    const char* value = spawnArgs.GetString(key);
    // A missing or empty key is no error; the caller simply learns that nothing was started.
    if (value[0] == '\0') return false;
    // Reports success without starting anything when this is not a new frame, so the same sound is
    // not started twice for one frame.
    if (!gameLocal.newFrame) return true;
    const hxSoundShader* shader = declManager != nullptr ? declManager->FindSound(value, true) : nullptr;
    if (shader == nullptr) return false;
    return StartOnEmitter(shader, channel, flags);
}

bool wzClientEntity::StartSoundShader(const hxSoundShader* shader, int channel, int flags) {
    if (shader == nullptr) return false;
    MoveSoundEmitter();
    return StartOnEmitter(shader, channel, flags);
}

// =============================================================================================
// Save and restore
// =============================================================================================

void wzClientEntity::Save(hxSaveGame* savefile) const {
    // Written in the order Restore reads. The master is stored as a spawn id, since a pointer
    // would not survive the load.
    savefile->WriteInt(entityNumber);
    savefile->WriteVec3(worldOrigin);
    savefile->WriteVec3(worldVelocity);
    savefile->WriteMat3(worldAxis);
    savefile->WriteInt(bindMaster.GetSpawnId());
    savefile->WriteVec3(bindOrigin);
    savefile->WriteMat3(bindAxis);
    savefile->WriteJoint(bindJoint);
    savefile->WriteRefSound(refSound);
}

void wzClientEntity::Restore(hxRestoreGame* savefile) {
    int32_t number = -1;
    savefile->ReadInt(number);
    entityNumber = number;
    savefile->ReadVec3(worldOrigin);
    savefile->ReadVec3(worldVelocity);
    savefile->ReadMat3(worldAxis);
    int32_t master = 0;
    savefile->ReadInt(master);
    bindMaster.SetSpawnId(master);
    savefile->ReadVec3(bindOrigin);
    savefile->ReadMat3(bindAxis);
    int32_t joint = -1;
    savefile->ReadJoint(joint);
    bindJoint = joint;
    savefile->ReadRefSound(refSound);
    // The game core's tables are read before objects restore, so a master that was saved resolves.
    if (hxEntity* restoredMaster = bindMaster.GetEntity()) bindNode.AddToEnd(restoredMaster->clientEntities);
}

// =============================================================================================
// wzClientPhysics
// =============================================================================================

bool wzClientPhysics::HandleImpact(const hxTrace& trace, const hxVec3& velocity) {
    // The number is the one set by the latest RunPhysics. Its slot may be empty by now, so both
    // the range and the pointer are checked; false means that no client entity handled the impact.
    if (clientEntityNumber < 0 || clientEntityNumber >= MAX_GENTITIES) return false;
    wzClientEntity* client = gameLocal.clientEntities[clientEntityNumber];
    return client != nullptr && client->HandleImpact(trace, velocity);
}

void wzClientPhysics::BorrowBind(hxEntity* master, int joint, bool orientated) {
    borrowedMaster = master;
    borrowedJoint = joint;
    // Has to be read before SetFlag below overwrites the flag.
    savedOrientated = HasFlag(EF_BIND_ORIENTATED);
    bindMaster.Set(master);
    bindJoint = joint;
    SetFlag(EF_BIND_ORIENTATED, orientated);
}

void wzClientPhysics::RestoreBind() {
    bindMaster.Set(borrowedMaster);
    bindJoint = borrowedJoint;
    SetFlag(EF_BIND_ORIENTATED, savedOrientated);
}

void wzClientPhysics::AdoptPose(const hxVec3& origin, const hxMat3& axis) {
    if (physics == nullptr) return;
    // The old pose is saved before the new one is written over it; there is room for one saved
    // pose, so calls cannot be nested.
    savedOrigin = physics->OriginOf(0);
    savedAxis = physics->AxisOf(0);
    physics->PlaceOrigin(origin, -1);
    physics->PlaceAxis(axis, -1);
}

void wzClientPhysics::RestorePose() {
    if (physics == nullptr) return;
    physics->PlaceOrigin(savedOrigin, -1);
    physics->PlaceAxis(savedAxis, -1);
}
