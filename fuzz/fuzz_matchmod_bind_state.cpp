// Arbitrary 24-bit bind states, as snapshots carry them, over an arbitrary entity table: the
// input places up to 16 entities (ordinary or articulated-figure ones) at slots it picks, then
// hands them states to unpack in turn. Whatever the states name, no chain of masters closes on
// itself, every bind team is a chain that starts at its master, every packed state fits its 24
// bits, and deleting the entities leaves the tables empty.
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/af/AFEntity.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mapents/Misc.h"
#include "matchmod/script/Event.h"
#include "matchmod/script/Thread.h"
#include "tests/support/AFFigures.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr int MAX_FUZZ_ENTITIES = 16;
constexpr int MAX_STEPS = 256;

hxEntity* SpawnAt(int slot, bool figure, const char* bindConstraint) {
    gameLocal.spawnArgs.Clear();
    gameLocal.spawnArgs.SetInt("spawn_entnum", slot);
    if (figure) gameLocal.spawnArgs.Set("bindConstraint pin", bindConstraint);
    hxClass* object = nullptr;
    const bool done = FuzzStep([&] {
        object = figure ? static_cast<hxClass*>(new hxAFEntity_Base) : static_cast<hxClass*>(new hxStaticEntity);
        object->CallSpawn();
    });
    gameLocal.spawnArgs.Clear();
    if (!done) {
        delete object;
        return nullptr;
    }
    hxEntity* entity = static_cast<hxEntity*>(object);
    if (figure) {
        hxAFEntity_Base* body = static_cast<hxAFEntity_Base*>(entity);
        body->GetAF()->AddBodyOnJoint(BoxBody("torso"), 0);
        body->GetAF()->LoadAssembled(body, "fuzz");
    }
    return entity;
}

void Unpack(hxEntity* entity, int32_t state) {
    uint8_t buffer[8] = {};
    hxBitMsg msg;
    msg.Init(buffer, sizeof(buffer));
    msg.WriteBits(state, hxEntity::BIND_STATE_BITS);
    msg.BeginReading();
    hxDeltaBitMsg delta;
    delta.Init(nullptr, nullptr, nullptr, &msg);
    entity->UnpackBindState(delta);
}

// The invariants of the bind teams and masters.
void Check(hxEntity* const* entities, int count) {
    for (int i = 0; i < count; i++) {
        hxEntity* entity = entities[i];
        if (entity == nullptr) continue;
        if (entity->IsBoundTo(entity)) __builtin_trap();
        const int32_t state = entity->PackedBindState();
        if (state < 0 || state >= (1 << hxEntity::BIND_STATE_BITS)) __builtin_trap();
        hxEntity* master = entity->TeamMaster();
        if (master == nullptr) {
            if (entity->NextTeamMember() != nullptr) __builtin_trap();
            continue;
        }
        if (master->TeamMaster() != master) __builtin_trap();
        bool found = false;
        int steps = 0;
        for (const hxEntity* member = master; member != nullptr; member = member->NextTeamMember()) {
            if (member->TeamMaster() != master || ++steps > MAX_GENTITIES) __builtin_trap();
            found |= member == entity;
        }
        if (!found) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    if (FuzzStartGame()) {
        // One clip world for the whole run, gone before the leak check at exit.
        gameLocal.AddClipWorld(0);
        std::atexit([] { gameLocal.RemoveAllClipWorlds(); });
    }
    if (size < 1) return 0;
    TestCommon().Clear();
    gameLocal.gameState = GAMESTATE_ACTIVE;

    // The table: a count, then two bytes per entity (its slot, below the world's, and whether it
    // is a figure in the top bit).
    size_t at = 0;
    const int count = 1 + data[at++] % MAX_FUZZ_ENTITIES;
    hxEntity* entities[MAX_FUZZ_ENTITIES] = {};
    hxEntityHandle handles[MAX_FUZZ_ENTITIES];
    for (int i = 0; i < count && at + 2 <= size; i++, at += 2) {
        const int value = data[at] | data[at + 1] << 8;
        const int slot = (value & 0x0FFF) % RESERVED_ENTITY_NUM;
        entities[i] = SpawnAt(slot, (value & 0x8000) != 0, (value & 0x4000) != 0 ? "fixed torso" : "hinge torso root");
        handles[i].Set(entities[i]);
    }

    // The states: one byte picking the entity, three bytes of state, least significant first.
    for (int step = 0; step < MAX_STEPS && at + 4 <= size; step++, at += 4) {
        hxEntity* entity = handles[data[at] % count].GetEntity();
        const int32_t state = data[at + 1] | data[at + 2] << 8 | data[at + 3] << 16;
        if (entity == nullptr) continue;
        FuzzStep([&] { Unpack(entity, state); });
        for (int i = 0; i < count; i++) entities[i] = handles[i].GetEntity();
        Check(entities, count);
    }

    for (int i = 0; i < count; i++) {
        if (hxEntity* entity = handles[i].GetEntity()) FuzzStep([&] { delete entity; });
    }
    FuzzStep([] { hxEvent::ServiceEvents(); });
    hxEvent::ClearEventList();
    hxThread::Restart();
    if (gameLocal.spawnedEntities.First() != nullptr || gameLocal.activeEntities.First() != nullptr) __builtin_trap();
    gameLocal.numEntitiesToDeactivate = 0;
    return 0;
}
