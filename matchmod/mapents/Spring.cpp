// hxSpring.
#include "matchmod/mapents/Spring.h"

#include "baselib/Lib.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "renderer/world/RenderWorld.h"

// Joins two entities, or an entity and the world, with a spring force and draws it as a line.
// Spawn reads the settings and posts EV_PostSpawn; LinkEntities then finds the ends by name, gives
// their physics to the force and turns thinking on, after which FrameUpdate applies the force.
// Restore links again by the same route.
HX_CLASS_DECLARATION_EVENTS(hxEntity, hxSpring)
HX_EVENT(EV_PostSpawn, hxSpring::LinkEntities)
HX_END_CLASS

void hxSpring::Spawn() {
    id1 = spawnArgs.GetInt("id1", "0");
    id2 = spawnArgs.GetInt("id2", "0");
    spawnArgs.GetVector("point1", "0 0 0", point1);
    spawnArgs.GetVector("point2", "0 0 0", point2);
    const float constant = spawnArgs.GetFloat("constant", "100.0f");
    const float damping = spawnArgs.GetFloat("damping", "10.0f");
    const float restLength = spawnArgs.GetFloat("restlength", "0.0f");
    springForce.AssignSpring(constant, 0.0f, damping, restLength);
    ent1 = hxEntityHandle();
    ent2 = hxEntityHandle();
    // Posted instead of called, so that entities spawned later in the same load can be found by
    // name.
    PostEventAfterMs(&EV_PostSpawn, 0);
}

void hxSpring::LinkEntities() {
    hxEntity* ends[2] = {nullptr, nullptr};
    const char* keys[2] = {"ent1", "ent2"};
    const char* which[2] = {"first", "second"};
    for (int i = 0; i < 2; i++) {
        const char* name = spawnArgs.GetString(keys[i], "");
        // An end without a name is fixed to the world.
        if (name[0] == '\0') {
            ends[i] = gameLocal.world;
            continue;
        }
        ends[i] = gameLocal.FindEntity(name);
        if (ends[i] == nullptr) {
            gameLocal.Error("hxSpring '%s' at (%s): cannot find %s entity '%s'", NameText(),
                            physics->OriginOf(0).ToString(0), which[i], name);
            // The error may return (as warnings while editing): never a missing entity's physics.
            return;
        }
    }
    // Reached only when both names were found, so a spring is never left with one end linked.
    ent1 = hxEntityHandle(ends[0]);
    ent2 = hxEntityHandle(ends[1]);
    springForce.AssignEnds(ends[0] != nullptr ? ends[0]->physics : nullptr, id1, point1,
                           ends[1] != nullptr ? ends[1]->physics : nullptr, id2, point2);
    // Thinking starts only now, so FrameUpdate does not apply the force before its ends are set.
    EnableThinking(TH_THINK);
}

hxVec3 hxSpring::WorldEnd(const hxEntity* entity, const hxVec3& local) {
    // Without an entity or its physics the point is taken as a world position. Otherwise it turns
    // and moves with the entity: (10, 0, 0) on an unrotated entity at (100, 0, 0) gives (110, 0,
    // 0).
    if (entity == nullptr || entity->physics == nullptr) return local;
    return local * entity->physics->AxisOf(0) + entity->physics->OriginOf(0);
}

void hxSpring::FrameUpdate() {
    RunPhysicsStep();
    if ((thinkFlags & TH_THINK) == 0) {
        SubmitVisuals();
        return;
    }
    // An end removed since the link has already taken its physics out of the force.
    const hxEntity* first = ent1.GetEntity();
    const hxEntity* second = ent2.GetEntity();
    springForce.ActOnPhysics(gameLocal.gameTime);
    // Only the line depends on a render world; the force above acts without one.
    if (gameLocal.renderWorld != nullptr) {
        gameLocal.renderWorld->DrawDebugLine(hxVec4(1.0f, 1.0f, 0.0f, 1.0f), WorldEnd(first, point1),
                                             WorldEnd(second, point2), 0, true);
    }
    SubmitVisuals();
}

// The entity handles are not written, because Restore finds both ends again from the "ent1" and
// "ent2" keys.
void hxSpring::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(id1);
    savefile->WriteInt(id2);
    savefile->WriteVec3(point1);
    savefile->WriteVec3(point2);
    savefile->WriteStaticObject(springForce);
}

void hxSpring::Restore(hxRestoreGame* savefile) {
    savefile->ReadInt(id1);
    savefile->ReadInt(id2);
    savefile->ReadVec3(point1);
    savefile->ReadVec3(point2);
    savefile->ReadStaticObject(springForce);
    // After a failed read the ids and points cannot be relied on, so the spring stays unlinked.
    if (savefile->Failed()) return;
    LinkEntities();
}
