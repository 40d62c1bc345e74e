// The game's part in network demos: the demo flags, the protocol check, and the network state a
// demo starts from (acknowledged bases, snapshot PVS words, client entities, stored snapshots
// and the match's block), written when recording starts and rebuilt before playback.
#include "baselib/msg/DeltaBitMsg.h"
#include "framework/console/CmdSystem.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/File.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/GameSnapshot.h"
#include "matchmod/player/Player.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// A demoState of 0 means neither recording nor playing. The writer tests DEMO_RECORDING and the
// reader DEMO_PLAYING.
constexpr int DEMO_RECORDING = 1;
constexpr int DEMO_PLAYING = 2;
// Each stored snapshot is at least its sequence, its count and its PVS words.
constexpr int SNAPSHOT_RECORD_MIN = 8 + ENTITY_PVS_SIZE * 4;
// Each stored entity state is at least its number and its size.
constexpr int STATE_RECORD_MIN = 8;

// Reads a demo's network state; the first value that does not fit the file or its range stops
// it with a reason.
class hxDemoStateReader {
public:
    explicit hxDemoStateReader(hxFile* f) : file(f) {}

    // Both bounds are inclusive. Once a read has failed, later calls return false without touching
    // the file, so callers can chain reads with || and the first reason survives.
    bool Int(int32_t& value, int low, int high, const char* what) {
        if (failed != nullptr) return false;
        if (file->ReadInt(value) != 4) return Fail("the file ends inside the network state");
        if (value < low || value > high) {
            // failed points into this reader's own buffer, so the text is valid only as long as
            // the reader lives.
            std::snprintf(reason, sizeof(reason), "%s %d is outside %d..%d", what, value, low, high);
            failed = reason;
            return false;
        }
        return true;
    }
    bool Bool(bool& value) {
        if (failed != nullptr) return false;
        uint8_t byte = 0;
        if (file->ReadUnsignedChar(byte) != 1) return Fail("the file ends inside the network state");
        value = byte != 0;
        return true;
    }
    bool Bytes(void* out, int size) {
        if (failed != nullptr) return false;
        if (file->Read(out, size) != size) return Fail("the file ends inside the network state");
        return true;
    }
    // count records of at least recordSize bytes each must fit what remains.
    bool Fits(int count, int recordSize, const char* what) {
        if (failed != nullptr) return false;
        // A lower bound, reckoned in 64 bits because a large count times the record size would
        // overflow an int. With 8-byte records, a count of 1000 needs 8000 bytes left in the file.
        const int64_t remaining = int64_t(file->Length()) - file->Tell();
        if (int64_t(count) * recordSize > remaining) {
            std::snprintf(reason, sizeof(reason), "%s %d does not fit the file", what, count);
            failed = reason;
            return false;
        }
        return true;
    }
    // Keeps the pointer, not a copy, so why must outlive the reader; string literals do. It
    // returns false so that a caller can return the call itself.
    bool Fail(const char* why) {
        if (failed == nullptr) failed = why;
        return false;
    }
    // One entity state: number, size and bytes into a fresh record; null when it does not fit.
    hxEntityState* State() {
        int32_t number = 0, size = 0;
        // Both values are checked before anything is allocated, so this way out has nothing to
        // free, and the size is bounded before that many bytes go into stateBuf.
        if (!Int(number, 0, MAX_GENTITIES - 1, "entity number") ||
            !Int(size, 0, MAX_ENTITY_STATE_SIZE, "entity state size")) {
            return nullptr;
        }
        hxEntityState* state = gameSnapshots.AllocEntityState(number);
        if (!Bytes(state->stateBuf, size)) {
            gameSnapshots.FreeEntityState(state);
            return nullptr;
        }
        // The bytes went straight into the buffer, so the message has to be told its length and
        // set to read from the start. The caller owns the returned record.
        state->state.curSize = size;
        state->state.BeginReading();
        return state;
    }

    const char* failed = nullptr;

private:
    hxFile* file;
    char reason[128] = {};
};

// The counterpart of hxDemoStateReader::State: number, size, bytes. A change of order or width
// here must be made there and in STATE_RECORD_MIN.
void WriteState(hxFile* file, const hxEntityState& state) {
    file->WriteInt(state.entityNumber);
    file->WriteInt(state.state.curSize);
    file->Write(state.stateBuf, state.state.curSize);
}

}  // namespace

bool hxGameLocal::SetDemoState(int state, bool isServerDemo, bool isTimeDemo) {
    // The end of a server recording frees what slot 32 kept for it.
    if (demoState == DEMO_RECORDING && state == 0 && serverDemo) ServerClientDrop(SNAPSHOT_SLOT_REPEATER);
    // The drop above depends on the old demoState and serverDemo, so they are overwritten only
    // after it.
    demoState = state;
    serverDemo = isServerDemo;
    timeDemo = isTimeDemo;
    return timeDemo;
}

bool hxGameLocal::ValidateDemoProtocol(int minor, int demoMinor) {
    // The demo's number is kept even when the check fails; only an exact match passes.
    demoProtocol = demoMinor;
    return minor == demoMinor;
}

// The file carries no section marks. ReadDemoNetworkState must read the same sections in the same
// order: base states, PVS words, client entities, stored snapshots, match block.
void hxGameLocal::WriteDemoNetworkState(hxFile* file, int clientNum) {
    if (file == nullptr || clientNum < 0 || clientNum >= MAX_SNAPSHOT_SLOTS) return;
    hxClientSnapshotState& slot = gameSnapshots.Slot(clientNum);
    // A server recording leaves out the base states, PVS words and snapshots. That choice is not
    // written to the file; the reader derives it from its own demo flags, so the two conditions
    // must agree.
    const bool withStates = !(demoState == DEMO_RECORDING && serverDemo);
    if (withStates) {
        // A flag is written for every entity number, present or not, so the position in the file
        // tells which number a state belongs to.
        for (int i = 0; i < MAX_GENTITIES; i++) {
            const hxEntityState* base = slot.entityStates[i];
            file->WriteBool(base != nullptr);
            if (base != nullptr) WriteState(file, *base);
        }
        // The PVS words come from the slots of all the clients, not just from the slot being
        // recorded.
        for (int c = 0; c < MAX_CLIENTS; c++) {
            for (uint32_t word : gameSnapshots.Slot(c).pvs) file->WriteInt(int32_t(word));
        }
    }
    int count = 0;
    for (int c = 0; c < MAX_CLIENTS; c++) count += entities[c] != nullptr ? 1 : 0;
    file->WriteInt(count);
    for (int c = 0; c < MAX_CLIENTS; c++) {
        if (entities[c] == nullptr) continue;
        file->WriteInt(c);
        file->WriteInt(spawnIds[c]);
    }
    if (withStates) {
        // The count stands before the records, so the list is walked once to count and once to
        // write. The same goes for the entity states of each snapshot.
        int snapshots = 0;
        for (const hxSnapshot* s = slot.snapshots; s != nullptr; s = s->next) snapshots++;
        file->WriteInt(snapshots);
        for (const hxSnapshot* s = slot.snapshots; s != nullptr; s = s->next) {
            file->WriteInt(s->sequence);
            int states = 0;
            for (const hxEntityState* e = s->firstEntityState; e != nullptr; e = e->next) states++;
            file->WriteInt(states);
            for (const hxEntityState* e = s->firstEntityState; e != nullptr; e = e->next) WriteState(file, *e);
            for (uint32_t word : s->pvs) file->WriteInt(int32_t(word));
        }
    }
    multiplayerGame.WriteDemoPlayerStates(file);
}

// Rebuilds the slot, spawns the client entities, then unpacks the base states into entities. Time,
// role and slot contents change while reading, and a refusal does not restore them.
void hxGameLocal::ReadDemoNetworkState(int newGameTime, hxFile* file, int clientNum) {
    if (file == nullptr) return;
    hxDemoStateReader in(file);
    auto refuse = [&](const char* why) {
        Printf("network demo refused: %s\n", why);
        // The engine's demo ends with the session it runs in.
        if (cmdSystem != nullptr) cmdSystem->BufferCommandText(CMDMODE_NOW, "stopNetDemo");
    };
    // Tested before the number is used to pick a slot or becomes localClientNum.
    if (clientNum < 0 || clientNum >= MAX_SNAPSHOT_SLOTS) {
        refuse("its client number is outside 0..32");
        return;
    }
    hxClientSnapshotState& slot = gameSnapshots.Slot(clientNum);

    isClient = true;
    isServer = false;
    localClientNum = clientNum;
    // Client 32 has no entity among the client numbers; its player sits at NO_ENTITY_NUM and must
    // exist before GetLocalPlayer is asked for it below.
    if (clientNum == MAX_CLIENTS && entities[NO_ENTITY_NUM] == nullptr) SpawnPlayer(NO_ENTITY_NUM);
    gameTime = newGameTime;
    previousTime = newGameTime;
    realClientTime = 0;
    // PlayEffect returns null while newFrame is false, so effects raised during the restore depend
    // on this.
    newFrame = true;
    snapshotEntities.Clear();

    // The two forms differ only when demoState is not DEMO_PLAYING: then an ordinary client
    // expects the states and a repeater client does not. During playback both expect them unless
    // it is a server demo.
    const bool withStates = isRepeaterClient ? (demoState == DEMO_PLAYING && !serverDemo)
                                             : !(demoState == DEMO_PLAYING && serverDemo);
    if (withStates) {
        for (int i = 0; i < MAX_GENTITIES && in.failed == nullptr; i++) {
            bool present = false;
            if (!in.Bool(present)) break;
            // A reference to the slot's pointer. The old base is freed and the pointer nulled
            // before the new state is read, so a failed read leaves no pointer to freed memory.
            hxEntityState*& base = slot.entityStates[i];
            if (base != nullptr) gameSnapshots.FreeEntityState(base);
            base = nullptr;
            if (!present) continue;
            hxEntityState* state = in.State();
            if (state == nullptr) break;
            // The state is not in the slot yet, so it has to be freed here.
            if (state->entityNumber != i) {
                gameSnapshots.FreeEntityState(state);
                in.Fail("a base state is stored under another entity number");
                break;
            }
            base = state;
        }
        for (int c = 0; c < MAX_CLIENTS && in.failed == nullptr; c++) {
            for (uint32_t& word : gameSnapshots.Slot(c).pvs) {
                int32_t value = 0;
                // The range admits every 32-bit value, so only a short file can stop this. The
                // break leaves the inner loop; the outer one ends on in.failed.
                if (!in.Int(value, INT32_MIN, INT32_MAX, "PVS word")) break;
                word = uint32_t(value);
            }
        }
    }

    int32_t count = 0;
    if (in.Int(count, 0, MAX_CLIENTS, "client entity count")) {
        for (int32_t k = 0; k < count; k++) {
            int32_t client = 0, spawnId = 0;
            if (!in.Int(client, 0, MAX_CLIENTS - 1, "client number") || !in.Int(spawnId, INT32_MIN, INT32_MAX, "spawn id"))
                break;
            if (entities[client] == nullptr) SpawnPlayer(client);
            spawnIds[client] = spawnId;
            // One past the last client read. The writer goes upward, so clients 0, 2 and 5 give 6,
            // not 3.
            numClients = client + 1;
        }
    }

    if (withStates && in.failed == nullptr) {
        int32_t snapshots = 0;
        // The range alone would let a huge count through; Fits rejects it before any snapshot is
        // allocated.
        if (in.Int(snapshots, 0, INT32_MAX, "snapshot count") && in.Fits(snapshots, SNAPSHOT_RECORD_MIN, "snapshot count")) {
            // Points at the link to fill next, so an empty list needs no special case. Loaded
            // snapshots follow those already in the slot, in file order.
            hxSnapshot** tail = &slot.snapshots;
            while (*tail != nullptr) tail = &(*tail)->next;
            for (int32_t k = 0; k < snapshots && in.failed == nullptr; k++) {
                int32_t sequence = 0, states = 0;
                if (!in.Int(sequence, INT32_MIN, INT32_MAX, "snapshot sequence") ||
                    !in.Int(states, 0, MAX_GENTITIES, "snapshot entity count") ||
                    !in.Fits(states, STATE_RECORD_MIN, "snapshot entity count")) {
                    break;
                }
                // Linked in before its states are read, so the slot's list holds it even if the
                // file ends halfway through.
                hxSnapshot* snapshot = gameSnapshots.AllocSnapshot(sequence);
                *tail = snapshot;
                tail = &snapshot->next;
                hxEntityState** stateTail = &snapshot->firstEntityState;
                for (int32_t e = 0; e < states; e++) {
                    hxEntityState* state = in.State();
                    // After this break in.failed is set, so the PVS loop below stops at its first
                    // word and the outer loop ends too.
                    if (state == nullptr) break;
                    *stateTail = state;
                    stateTail = &state->next;
                }
                for (uint32_t& word : snapshot->pvs) {
                    int32_t value = 0;
                    if (!in.Int(value, INT32_MIN, INT32_MAX, "PVS word")) break;
                    word = uint32_t(value);
                }
            }
        }
    }
    // Base states are unpacked into entities only when everything up to here was read without
    // failure.
    if (in.failed != nullptr) {
        refuse(in.failed);
        return;
    }

    if (withStates) {
        const int numDefs = declManager != nullptr ? declManager->GetNumDecls(DECL_ENTITYDEF) : 0;
        // The state at GAME_STATE_ENTITY_NUM is no entity and is handled after the loop.
        for (int num = 0; num < GAME_STATE_ENTITY_NUM; num++) {
            hxEntityState* base = slot.entityStates[num];
            if (base == nullptr) continue;
            base->state.BeginReading();
            hxDeltaBitMsg delta;
            delta.Init(&base->state, nullptr, nullptr, nullptr);
            // The spawn id and definition index lead each state. UnpackSnapshot goes on with the
            // same delta, so these reads must come first and in this order.
            const int spawnId = delta.ReadBits(32 - GENTITYNUM_BITS);
            const int defIndex = delta.ReadBits(-entityDefBits);
            hxEntity* ent = entities[num];
            // An entity is reused only if both definition and spawn id match. If the number holds
            // spawn id 7 and the state says 8, the old entity is deleted and a new one spawned.
            if (ent == nullptr || ent->entityDefNumber != defIndex || spawnIds[num] != spawnId) {
                delete ent;
                ent = nullptr;
                ent = SpawnSnapshotEntity(num, spawnId, defIndex, numDefs);
                if (ent == nullptr) return;
            }
            ent->snapshotNode.AddToEnd(snapshotEntities);
            ent->UnpackSnapshot(delta);
            // Only client entities carry this extra bit, which tells whether a private part
            // follows.
            if (num < MAX_CLIENTS && delta.ReadBits(1) != 0) {
                if (ent->IsType(hxPlayer::Type)) static_cast<hxPlayer*>(ent)->UnpackPrivateSnapshot(delta);
            }
            ent->OnSnapshotResumed();
            ent->SetFlag(EF_SNAPSHOT_STALE, false);
        }
        if (hxEntityState* global = slot.entityStates[GAME_STATE_ENTITY_NUM]) {
            global->state.BeginReading();
            hxDeltaBitMsg delta;
            delta.Init(&global->state, nullptr, nullptr, nullptr);
            // Floats are stored as their raw 32 bits. The match's network info follows them in the
            // same message.
            for (float& parm : globalShaderParms) parm = std::bit_cast<float>(delta.ReadBits(32));
            multiplayerGame.ReadNetworkInfo(delta);
        }
    }
    // The spectate switch sets the view, physics and visibility up as well. The demo viewer of
    // client 32 (entity 4095) has no client slot and no user info of one: it can only spectate.
    if (!(isRepeaterClient && demoState == DEMO_PLAYING && !serverDemo)) {
        if (hxPlayer* local = GetLocalPlayer()) {
            // Client 32 is tested first, so userInfo is not indexed with its number.
            const bool wanted = clientNum == MAX_CLIENTS ||
                                strcasecmp(userInfo[clientNum].GetString("ui_spectate"), "Spectate") == 0;
            local->Spectate(wanted);
        }
    }
    hxStr refusal;
    // The match's block was written last, so the file must stand right after the snapshots here.
    if (!multiplayerGame.ReadDemoPlayerStates(file, refusal)) refuse(refusal.Text());
}

bool hxGameLocal::DemoViewInPVS(const int* areas, int count) {
    // An empty area list counts as visible.
    if (areas == nullptr || count <= 0) return true;
    // The PVS at the followed client's entity, or the local player's.
    const hxEntity* view = followedClient >= 0 && followedClient < MAX_CLIENTS ? entities[followedClient] : nullptr;
    if (view == nullptr) view = GetLocalPlayer();
    const hxPVSHandle pvs = AllocViewPVS(view);
    bool sees = false;
    // The loop ends at the first visible area but does not return, so the PVS handle is freed on
    // the way out.
    for (int i = 0; i < count && !sees; i++) sees = gamePVS.InCurrentPVS(pvs, areas[i]);
    gamePVS.FreeCurrentPVS(pvs);
    return sees;
}
