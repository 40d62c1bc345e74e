// Snapshot bookkeeping of the game: for each connection slot the snapshots sent but not yet
// acknowledged, the acknowledged base state of every entity and the acknowledged snapshot PVS,
// and the unreliable messages waiting for the next snapshot. Entities are delta-coded against
// their base, so an unchanged acknowledged entity costs nothing on the wire.
#pragma once

#include "baselib/heap/BTree.h"
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/MsgQueue.h"
#include "matchmod/entity/Entity.h"

#include <cstdint>
#include <memory>
#include <vector>

constexpr int ENTITY_PVS_SIZE = MAX_GENTITIES >> 5;      // 128 words, one bit per entity number
constexpr int MAX_ENTITY_STATE_SIZE = 512;
constexpr int GAME_STATE_ENTITY_NUM = MAX_GENTITIES - 1;  // the record of the game-wide state
constexpr int SNAPSHOT_KEEP = 64;                        // sequences kept behind the newest written
constexpr int MAX_SNAPSHOT_SLOTS = MAX_CLIENTS + 1;      // 0-31 the clients, 32 demo or relay source
constexpr int SNAPSHOT_SLOT_REPEATER = MAX_CLIENTS;
constexpr int NUM_GLOBAL_SHADER_PARMS = 12;

// One entity's body as last written, over its own buffer.
struct hxEntityState {
    int entityNumber = 0;
    hxBitMsg state;
    uint8_t stateBuf[MAX_ENTITY_STATE_SIZE];
    hxEntityState* next = nullptr;
};

struct hxSnapshot {
    int sequence = 0;
    hxEntityState* firstEntityState = nullptr;   // newest first; always holds entity 4095
    uint32_t pvs[ENTITY_PVS_SIZE];
    hxSnapshot* next = nullptr;                  // the next older snapshot of the slot
};

struct hxClientSnapshotState {
    hxSnapshot* snapshots = nullptr;                    // newest first
    hxEntityState* entityStates[MAX_GENTITIES] = {};    // acknowledged bases, owned here
    uint32_t pvs[ENTITY_PVS_SIZE] = {};                 // acknowledged snapshot PVS
    hxMsgQueue unreliableMessages;
};

// The records' pools and the 33 slots.
class hxGameSnapshots {
public:
    hxClientSnapshotState& Slot(int slot) { return slots[slot]; }

    hxEntityState* AllocEntityState(int entityNumber);
    void FreeEntityState(hxEntityState* state);
    hxSnapshot* AllocSnapshot(int sequence);
    // With its entity states.
    void FreeSnapshot(hxSnapshot* snapshot);

    // Frees every stored snapshot whose sequence is below the given one.
    void FreeSnapshotsOlderThan(hxClientSnapshotState& state, int sequence);
    // Turns the stored snapshot of exactly this sequence into the bases; false when none.
    bool ApplySnapshot(hxClientSnapshotState& state, int sequence);
    // Snapshots (but those of sequence 2147483647), bases and acknowledged PVS of a slot.
    void FreeSlot(hxClientSnapshotState& state);
    // Everything of a slot, its unreliable queue too: a connection starting afresh.
    void ClearAll(hxClientSnapshotState& slot);

    // A relay's viewer's arrays; null outside the table.
    hxClientSnapshotState* Viewer(int viewer);
    // Sizes the viewer arrays (emptying every viewer's records); a relay's table of "ri_maxViewers".
    void SetNumViewers(int count);
    // The same without emptying the records of the viewers that stay.
    void ResizeViewers(int count);
    // Whether the viewer is itself a relay, as its connection tells.
    bool ViewerIsRepeater(int viewer) const;
    void SetViewerIsRepeater(int viewer, bool isRepeater);

    // Map start: every slot empty, queues included; records stay in their pools.
    void Reset();
    // Map shutdown: the pools release their blocks.
    void Shutdown();

    int EntityStatesInUse() const { return entityStatePool.GetAllocCount(); }
    int SnapshotsInUse() const { return snapshotPool.GetAllocCount(); }

private:
    hxBlockPool<hxEntityState, 256> entityStatePool;
    hxBlockPool<hxSnapshot, 64> snapshotPool;
    hxClientSnapshotState slots[MAX_SNAPSHOT_SLOTS];
    std::vector<std::unique_ptr<hxClientSnapshotState>> viewers;
    std::vector<bool> viewerIsRepeater;
};

extern hxGameSnapshots gameSnapshots;

// The check values framing a snapshot's parts: value k+1 = (value k * 69069 + 1) mod 32768.
inline int32_t NextSnapshotCheck(int32_t check) {
    return int32_t((uint32_t(check) * 69069u + 1u) & 0x7FFFu);
}
