// The writing side of snapshots and their acknowledgement. Records move between the pools, the
// slots' snapshot lists and the base arrays by pointer; nothing is allocated per snapshot once
// the pools are warm.
#include "matchmod/game/GameSnapshot.h"

#include "baselib/geometry/Bounds.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "framework/console/CVarSystem.h"
#include "framework/decl/DeclManager.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/physics/Clip.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

// Builds delta-coded entity snapshots for clients, relay viewers and the repeater slot, and turns
// acknowledged ones into the bases of later deltas. The writing methods choose a view, an instance
// and whether to cull, then end in WriteSnapshotForView, which stores a new snapshot at the head
// of the slot's list and codes entities against slot.entityStates. Acknowledgements end in
// ApplySnapshot, which moves the stored records into entityStates. Slots and viewers share the
// same two pools, so a viewer's records must go back before the viewer is dropped; Shutdown
// instead forgets the pointers and releases the pools whole.
hxGameSnapshots gameSnapshots;

// =============================================================================================
// Pools and slots
// =============================================================================================

hxEntityState* hxGameSnapshots::AllocEntityState(int entityNumber) {
    hxEntityState* state = entityStatePool.Alloc();
    state->entityNumber = entityNumber;
    state->next = nullptr;
    // The message works over the record's own buffer, so a record has to change hands by pointer;
    // a bytewise copy would still refer to this buffer.
    state->state.Init(state->stateBuf, sizeof(state->stateBuf));
    state->state.BeginWriting();
    state->state.BeginReading();
    return state;
}

void hxGameSnapshots::FreeEntityState(hxEntityState* state) { entityStatePool.Free(state); }

hxSnapshot* hxGameSnapshots::AllocSnapshot(int sequence) {
    hxSnapshot* snapshot = snapshotPool.Alloc();
    snapshot->sequence = sequence;
    snapshot->firstEntityState = nullptr;
    // The writer only ORs bits into these words, so bits left by an earlier use of the record
    // would show up as visible entities.
    std::memset(snapshot->pvs, 0, sizeof(snapshot->pvs));
    snapshot->next = nullptr;
    return snapshot;
}

// Does not touch the slot's list: the caller unlinks the snapshot first, or the list would lead
// into the pool. Each record's next pointer is read before the record is freed.
void hxGameSnapshots::FreeSnapshot(hxSnapshot* snapshot) {
    while (hxEntityState* state = snapshot->firstEntityState) {
        snapshot->firstEntityState = state->next;
        FreeEntityState(state);
    }
    snapshotPool.Free(snapshot);
}

void hxGameSnapshots::FreeSnapshotsOlderThan(hxClientSnapshotState& slot, int sequence) {
    // link is the address of the pointer that leads to the current snapshot, so the head and a
    // middle element are removed the same way. After a removal it stays put, because it already
    // leads to the following snapshot. The whole list is walked, whatever its order.
    hxSnapshot** link = &slot.snapshots;
    while (hxSnapshot* snapshot = *link) {
        if (snapshot->sequence < sequence) {
            *link = snapshot->next;
            FreeSnapshot(snapshot);
        } else {
            link = &snapshot->next;
        }
    }
}

// With 12, 11 and 10 stored, acknowledging 11 frees 10, moves 11 into the bases and leaves 12
// waiting. Acknowledging 11 again finds nothing and returns false with the bases unchanged. The
// older snapshots are freed even when the sequence itself is not stored.
bool hxGameSnapshots::ApplySnapshot(hxClientSnapshotState& slot, int sequence) {
    FreeSnapshotsOlderThan(slot, sequence);
    hxSnapshot** link = &slot.snapshots;
    while (*link != nullptr && (*link)->sequence != sequence) link = &(*link)->next;
    hxSnapshot* snapshot = *link;
    if (snapshot == nullptr) return false;
    // The snapshot's records become the bases by moving, not copying.
    while (hxEntityState* state = snapshot->firstEntityState) {
        snapshot->firstEntityState = state->next;
        state->next = nullptr;
        // An entity has at most one base, so the old one is freed before it is replaced. Entities
        // without a record in this snapshot keep their base; the writer leaves out unchanged
        // entities and relies on that.
        hxEntityState*& base = slot.entityStates[state->entityNumber];
        if (base != nullptr) FreeEntityState(base);
        base = state;
    }
    // The next snapshot codes its PVS words against these, so they have to change together with
    // the bases.
    std::memcpy(slot.pvs, snapshot->pvs, sizeof(slot.pvs));
    *link = snapshot->next;
    // The loop above has emptied the record list, so only the snapshot itself goes back; its
    // former records now belong to the slot.
    snapshotPool.Free(snapshot);
    return true;
}

void hxGameSnapshots::FreeSlot(hxClientSnapshotState& slot) {
    hxSnapshot** link = &slot.snapshots;
    while (hxSnapshot* snapshot = *link) {
        // A snapshot numbered INT_MAX is stepped over and stays linked with its records. The
        // unreliable queue is not touched either, unlike in ClearAll.
        if (snapshot->sequence != INT_MAX) {
            *link = snapshot->next;
            FreeSnapshot(snapshot);
        } else {
            link = &snapshot->next;
        }
    }
    for (hxEntityState*& base : slot.entityStates) {
        if (base == nullptr) continue;
        FreeEntityState(base);
        // Cleared so that the next snapshot codes the entity without a base instead of reading a
        // record that is back in the pool.
        base = nullptr;
    }
    std::memset(slot.pvs, 0, sizeof(slot.pvs));
}

void hxGameSnapshots::ClearAll(hxClientSnapshotState& slot) {
    while (hxSnapshot* snapshot = slot.snapshots) {
        slot.snapshots = snapshot->next;
        FreeSnapshot(snapshot);
    }
    for (hxEntityState*& base : slot.entityStates) {
        if (base != nullptr) FreeEntityState(base);
        base = nullptr;
    }
    std::memset(slot.pvs, 0, sizeof(slot.pvs));
    slot.unreliableMessages.Init(0);
}

void hxGameSnapshots::Reset() {
    for (hxClientSnapshotState& slot : slots) ClearAll(slot);
    for (auto& viewer : viewers) ClearAll(*viewer);
}

hxClientSnapshotState* hxGameSnapshots::Viewer(int viewer) {
    return viewer >= 0 && viewer < int(viewers.size()) ? viewers[size_t(viewer)].get() : nullptr;
}

void hxGameSnapshots::SetNumViewers(int count) {
    // Must come before the resize: shrinking destroys viewer states, and those have no destructor
    // that would return their records to the pools.
    for (auto& viewer : viewers) ClearAll(*viewer);
    // A negative count would become a huge size in the casts below.
    count = std::max(count, 0);
    viewers.resize(size_t(count));
    for (auto& viewer : viewers) {
        // Growing adds null pointers, which get a state here; the states that remain are reused,
        // already emptied.
        if (viewer == nullptr) viewer = std::make_unique<hxClientSnapshotState>();
    }
    // Every flag falls back to false, so relays among the viewers have to be marked again after
    // this call.
    viewerIsRepeater.assign(size_t(count), false);
}

bool hxGameSnapshots::ViewerIsRepeater(int viewer) const {
    return viewer >= 0 && viewer < int(viewerIsRepeater.size()) && viewerIsRepeater[size_t(viewer)];
}

void hxGameSnapshots::SetViewerIsRepeater(int viewer, bool isRepeater) {
    if (viewer >= 0 && viewer < int(viewerIsRepeater.size())) viewerIsRepeater[size_t(viewer)] = isRepeater;
}

void hxGameSnapshots::Shutdown() {
    // The pools' blocks go at once; nothing may point into them afterwards.
    for (hxClientSnapshotState& slot : slots) {
        slot.snapshots = nullptr;
        std::memset(slot.entityStates, 0, sizeof(slot.entityStates));
        std::memset(slot.pvs, 0, sizeof(slot.pvs));
        slot.unreliableMessages.Init(0);
    }
    // Viewer states are dropped without returning their records, which is possible only because
    // both pools are released just below. Viewer then answers null until the table is sized again.
    viewers.clear();
    viewerIsRepeater.clear();
    entityStatePool.Shutdown();
    snapshotPool.Shutdown();
}

// =============================================================================================
// Entity members the writer uses
// =============================================================================================

namespace {

// The box a view sees from: its physics' bounds, or the origin without a view.
hxBounds ViewBoundsOf(const hxEntity* view) {
    return view != nullptr ? view->PhysicsWorldBounds() : hxBounds(hxVec3(0.0f, 0.0f, 0.0f));
}

}  // namespace

hxEntity* hxGameLocal::FollowedView(hxEntity* own) const {
    if (own == nullptr || !own->IsType(hxPlayer::Type)) return own;
    const hxPlayer* player = static_cast<const hxPlayer*>(own);
    const int followed = player->followedClient;
    // Only a spectating player with a followed number in client range looks through another
    // entity. If that client's entry is empty, the view falls back to the player's own entity.
    if (!player->spectating || followed < 0 || followed >= MAX_CLIENTS) return own;
    hxEntity* other = entities[followed];
    return other != nullptr && other != own ? other : own;
}

hxPVSHandle hxGameLocal::AllocViewPVS(const hxEntity* view) {
    return gamePVS.AllocViewPVS(ViewBoundsOf(view));
}

// =============================================================================================
// Map start and shutdown
// =============================================================================================

namespace {

// floor(log2(n)) + 2: wide enough for every index as a signed field, so "none" (-1) fits too.
// A game without entity definitions still gets a width a field can have.
int EntityDefBitsFor(int count) {
    if (count < 1) count = 1;
    // For 1000 definitions bit_width gives 10, so the field has 11 bits and holds -1024 to 1023;
    // 1024 definitions need 12. A count of 0 is raised to 1 and gives 2 bits.
    return int(std::bit_width(unsigned(count))) + 1;
}

}  // namespace

void hxGameLocal::ResetNetworkState() {
    gameSnapshots.Reset();
    // The viewer table of a relay; anything else has no viewers.
    const int maxViewers = isRepeater && cvarSystem != nullptr ? cvarSystem->GetCVarInteger("ri_maxViewers") : 0;
    gameSnapshots.SetNumViewers(maxViewers);
    const int defs = declManager != nullptr ? declManager->GetNumDecls(DECL_ENTITYDEF) : 0;
    // The width goes into every entity's record, so writer and reader must come to the same number
    // of definitions or the bits after this field are misread.
    entityDefBits = EntityDefBitsFor(defs);
    localClientNum = 0;
    newFrame = true;
    snapshotEntities.Clear();
    snapshotEntityCount = 0;
    snapshotByteCount = 0;
    // An entity event of the map before would be delivered by its spawn id to whatever holds
    // that number now.
    ClearEventQueue();
}

void hxGameLocal::FreeNetworkState() {
    gameSnapshots.Shutdown();
    ClearEventQueue();
}

// =============================================================================================
// Writing
// =============================================================================================

namespace {

// The first words of the snapshot just written: which client entities it holds.
void CopyClientsInPVS(const hxClientSnapshotState& slot, unsigned* clientsInPVS, int numPVSClients) {
    if (clientsInPVS == nullptr || slot.snapshots == nullptr) return;
    // Rounds up to whole words: 32 clients take one word, 33 take two. The caller's array needs
    // room for that many. The head of the list is read, so this has to follow the write directly.
    const int words = numPVSClients > 0 ? (numPVSClients + 31) >> 5 : 0;
    for (int i = 0; i < words && i < ENTITY_PVS_SIZE; i++) clientsInPVS[i] = slot.snapshots->pvs[i];
}

}  // namespace

void hxGameLocal::WriteSnapshotForClient(hxClientSnapshotState* slot, int sequence, hxBitMsg* msg,
                                         hxEntity* viewEntity, int ownClient, int instance, bool usePVS,
                                         const hxBounds* viewBounds, int lastSnapshotFrame) {
    if (slot == nullptr || msg == nullptr) return;
    // A missing view is passed on as -1, which the writer treats differently from an entity number
    // that matches nothing; see the private part of client entities there.
    WriteSnapshotForView(slot, sequence, msg, viewEntity != nullptr ? viewEntity->entityNumber : -1, ownClient,
                         instance, usePVS, lastSnapshotFrame, viewBounds);
}

// With PVS culling the view sees what the PVS of the areas its bounds touch holds; without
// bounds, a point at the origin.
void hxGameLocal::WriteSnapshotForView(hxClientSnapshotState* slot, int sequence, hxBitMsg* msg, int viewEntityNum,
                                       int ownClient, int instance, bool usePVS, int lastSnapshotFrame,
                                       const hxBounds* viewBounds) {
    // Sequences come from the engine; one near the bottom of the range keeps everything.
    const int oldest = sequence >= INT_MIN + SNAPSHOT_KEEP ? sequence - SNAPSHOT_KEEP : INT_MIN;
    // Bounds the list when the receiver stays silent: writing sequence 100 frees everything below
    // 36. A late acknowledgement of a freed snapshot then finds nothing.
    gameSnapshots.FreeSnapshotsOlderThan(*slot, oldest);
    hxSnapshot* snapshot = gameSnapshots.AllocSnapshot(sequence);
    snapshot->next = slot->snapshots;
    slot->snapshots = snapshot;

    hxPVSHandle pvs;
    // The handle exists only with culling and is given back after the entity loop under the same
    // condition.
    if (usePVS) pvs = gamePVS.AllocViewPVS(viewBounds != nullptr ? *viewBounds : hxBounds(hxVec3(0.0f, 0.0f, 0.0f)));

    int32_t check = random.RandomInt();
    // The first check value is random and each later one follows from the one before, so a reader
    // using the same formula can tell whether it is still in step. A value of 1 is followed by
    // 69070 mod 32768 = 3534.
    msg->WriteBits(check, 32);
    // The queue is only written here; the callers empty it after the snapshot, so that its
    // messages are not repeated in the next one.
    slot->unreliableMessages.WriteTo(*msg);
    check = NextSnapshotCheck(check);
    msg->WriteBits(check, 32);

    for (hxEntity* ent = spawnedEntities.First(); ent != nullptr; ent = ent->spawnNode.NextOwner()) {
        const int num = ent->entityNumber;
        // This number ends the entity list on the wire, so a record carrying it would be read as
        // the end.
        if (num == GAME_STATE_ENTITY_NUM) continue;
        // The bases of one slot lie scattered over the pool: ask for the next one early.
        if (const hxEntity* following = ent->spawnNode.NextOwner()) {
            const int next = following->entityNumber;
            if (next >= 0 && next < MAX_GENTITIES && slot->entityStates[next] != nullptr) {
                __builtin_prefetch(&slot->entityStates[next]->state);
                __builtin_prefetch(slot->entityStates[next]->stateBuf);
            }
        }
        // The viewed entity and the client's own one pass even outside the PVS. The instance test
        // that follows has no such exception.
        if (usePVS && !ent->TeamInCurrentPvs(pvs) && num != viewEntityNum && num != ownClient) continue;
        if (ent->CurrentInstance() != instance) continue;
        const uint32_t bit = 1u << (num & 31);
        // Entity 70 is bit 6 of word 2. A map-spawned entity gets its bit even when it is not
        // network-synced, so the receiver learns of its visibility without a record.
        if (mapSpawnedFlags[num] != 0) snapshot->pvs[num >> 5] |= bit;
        if (!ent->HasFlag(EF_NETWORK_SYNC)) continue;
        snapshot->pvs[num >> 5] |= bit;

        int32_t savedSize = 0;
        int32_t savedBit = 0;
        // Saved before the number is written, so that an unchanged entity can be taken back
        // entirely.
        msg->SaveWriteState(savedSize, savedBit);
        msg->WriteBits(num, GENTITYNUM_BITS);

        hxEntityState* base = slot->entityStates[num];
        // The same base serves every snapshot until an acknowledgement replaces it, so reading has
        // to start over each time.
        if (base != nullptr) base->state.BeginReading();
        hxEntityState* newState = gameSnapshots.AllocEntityState(num);
        hxDeltaBitMsg delta;
        delta.Init(base != nullptr ? &base->state : nullptr, &newState->state, msg, nullptr);
        // A number reused by a new entity comes with another spawn id, which differs from the base
        // and so counts as a change.
        delta.WriteBits(spawnIds[num], 32 - GENTITYNUM_BITS);
        // A negative width marks a signed field, which lets -1 stand for no definition.
        delta.WriteBits(ent->entityDefNumber, -entityDefBits);
        ent->PackSnapshot(delta);
        if (num < MAX_CLIENTS) {
            // One extra bit on client entities tells the reader whether the private part follows.
            // A negative view number sends it for every client entity, as the repeater slot needs;
            // otherwise only the viewed and the own client carry it.
            if (viewEntityNum < 0 || num == viewEntityNum || num == ownClient) {
                delta.WriteBits(1, 1);
                if (ent->IsType(hxPlayer::Type))
                    static_cast<const hxPlayer*>(ent)->PackPrivateSnapshot(lastSnapshotFrame, delta);
            } else {
                delta.WriteBits(0, 1);
            }
        }

        if (delta.HasChanged()) {
            newState->next = snapshot->firstEntityState;
            snapshot->firstEntityState = newState;
            check = NextSnapshotCheck(check);
            msg->WriteBits(check, 32);
        } else {
            // Not even its number is left behind.
            msg->RestoreWriteState(savedSize, savedBit);
            // No acknowledgement will need this record: the receiver still holds the same state as
            // the base.
            gameSnapshots.FreeEntityState(newState);
        }
    }

    // Ends the entity list and at the same time serves as the number of the game state record,
    // which follows the PVS words.
    msg->WriteBits(GAME_STATE_ENTITY_NUM, GENTITYNUM_BITS);
    for (int i = 0; i < ENTITY_PVS_SIZE; i++) {
        msg->WriteDelta(int32_t(slot->pvs[i]), int32_t(snapshot->pvs[i]), 32);
    }
    if (usePVS) gamePVS.FreeCurrentPVS(pvs);

    hxEntityState* base = slot->entityStates[GAME_STATE_ENTITY_NUM];
    if (base != nullptr) base->state.BeginReading();
    hxEntityState* newState = gameSnapshots.AllocEntityState(GAME_STATE_ENTITY_NUM);
    // Kept without a HasChanged test, unlike the entities' records, so that a written snapshot
    // always has a game state to become the next base.
    newState->next = snapshot->firstEntityState;
    snapshot->firstEntityState = newState;
    hxDeltaBitMsg delta;
    delta.Init(base != nullptr ? &base->state : nullptr, &newState->state, msg, nullptr);
    // The floats travel as raw bit patterns, so they arrive exactly and compare bit for bit with
    // the base.
    for (float parm : globalShaderParms) delta.WriteBits(std::bit_cast<int32_t>(parm), 32);
    multiplayerGame.WriteNetworkInfo(delta);
}

void hxGameLocal::ServerWriteClientSnapshot(int clientNum, int sequence, hxBitMsg* msg, unsigned* clientsInPVS,
                                            int numPVSClients, int lastSnapshotFrame) {
    if (clientNum < 0 || clientNum >= MAX_CLIENTS || msg == nullptr) return;
    hxClientSnapshotState& slot = gameSnapshots.Slot(clientNum);

    hxEntity* own = entities[clientNum];
    hxEntity* view = FollowedView(own);
    // Taken from the client's own entity, not from the one it follows; a followed player in
    // another instance is therefore not written.
    const int instance = own != nullptr ? own->CurrentInstance() : 0;
    const hxBounds viewBounds = ViewBoundsOf(view);

    WriteSnapshotForClient(&slot, sequence, msg, view, clientNum, instance, true, &viewBounds, lastSnapshotFrame);
    slot.unreliableMessages.Init(0);
    CopyClientsInPVS(slot, clientsInPVS, numPVSClients);
}

void hxGameLocal::RepeaterWriteViewerSnapshot(int viewerNum, int sequence, hxBitMsg* msg, unsigned* clientsInPVS,
                                              int numPVSClients, const hxPlayerViewPoint* viewPoint,
                                              int lastSnapshotFrame) {
    hxClientSnapshotState* slot = gameSnapshots.Viewer(viewerNum);
    if (slot == nullptr || msg == nullptr || viewPoint == nullptr) return;
    if (gameSnapshots.ViewerIsRepeater(viewerNum)) {
        // A relay gets all of instance 0 without culling, and the view of -1 includes every
        // player's private part.
        WriteSnapshotForView(slot, sequence, msg, -1, NO_ENTITY_NUM, 0, false, lastSnapshotFrame);
    } else {
        const int followed = viewPoint->followedClient;
        // Following nobody gives NO_ENTITY_NUM rather than -1, because a negative view would send
        // the private part of all players.
        const int view = followed < 0 || followed >= MAX_GENTITIES ? NO_ENTITY_NUM : followed;
        // The followed player's box, else the view point itself.
        const hxEntity* player = followed >= 0 && followed < MAX_CLIENTS ? entities[followed] : nullptr;
        const hxBounds viewBounds = player != nullptr && player->IsType(hxPlayer::Type)
                                        ? player->PhysicsWorldBounds()
                                        : hxBounds(viewPoint->origin);
        WriteSnapshotForView(slot, sequence, msg, view, NO_ENTITY_NUM, 0, true, lastSnapshotFrame, &viewBounds);
    }
    slot->unreliableMessages.Init(0);
    CopyClientsInPVS(*slot, clientsInPVS, numPVSClients);
}

bool hxGameLocal::RepeaterAckViewerSnapshot(int viewerNum, int sequence) {
    hxClientSnapshotState* slot = gameSnapshots.Viewer(viewerNum);
    return slot != nullptr && gameSnapshots.ApplySnapshot(*slot, sequence);
}

void hxGameLocal::ServerWriteRepeaterSnapshot(int sequence, hxBitMsg* msg, int lastSnapshotFrame) {
    if (msg == nullptr) return;
    hxClientSnapshotState& slot = gameSnapshots.Slot(SNAPSHOT_SLOT_REPEATER);
    // Nobody acknowledges this slot: the previous snapshot is taken as received.
    if (sequence != INT_MIN) gameSnapshots.ApplySnapshot(slot, sequence - 1);
    // With the step above, snapshot 50 is coded against 49. If 49 is not stored, the earlier bases
    // remain in use. The INT_MIN test keeps the subtraction from overflowing.
    WriteSnapshotForView(&slot, sequence, msg, -1, -1, 0, false, lastSnapshotFrame);
    slot.unreliableMessages.Init(0);
}

bool hxGameLocal::ServerAckSnapshot(int clientNum, int sequence) {
    // The limit is one higher than for writing to clients, so that slot 32 can be acknowledged
    // here too.
    if (clientNum < 0 || clientNum >= MAX_SNAPSHOT_SLOTS) return false;
    return gameSnapshots.ApplySnapshot(gameSnapshots.Slot(clientNum), sequence);
}

bool hxGameLocal::ClientAckSnapshot(int clientNum, int sequence) {
    if (clientNum < 0 || clientNum >= MAX_SNAPSHOT_SLOTS) return false;
    return gameSnapshots.ApplySnapshot(gameSnapshots.Slot(clientNum), sequence);
}
