// The client's reading of a snapshot: the game part that the server's writer produced, read
// against the bases this client has acknowledged. Entities the server names are created,
// recreated (a different definition or spawn identifier in their slot), updated, or reset to
// their base when carried unchanged; entities it stops sending are asked whether to go. The
// snapshot record stays in the client's slot until its acknowledgement.
#include "baselib/msg/DeltaBitMsg.h"
#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclManager.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/GameSnapshot.h"
#include "matchmod/mapents/Light.h"
#include "matchmod/player/Player.h"
#include "renderer/world/RenderWorld.h"

#include <bit>
#include <climits>
#include <cstdio>

namespace {

constexpr int kDemoPlaying = 2;   // the game's demo state while a demo plays

hxPlayer* PlayerOf(hxEntity* entity) {
    return entity != nullptr && entity->IsType(hxPlayer::Type) ? static_cast<hxPlayer*>(entity) : nullptr;
}

const char* DefSpawnClass(const hxDecl* def) {
    if (def == nullptr) return "";
    return static_cast<const hxDeclEntityDef*>(def)->dict.GetString("spawnclass");
}

const char* DefName(const hxDecl* def) { return def != nullptr ? def->GetName() : ""; }

}  // namespace

hxEntity* hxGameLocal::SpawnSnapshotEntity(int num, int spawnId, int defIndex, int numDefs) {
    // The server's numbering of this slot, so handles to it resolve alike on both sides.
    spawnCount = spawnId;
    if (defIndex < 0 || defIndex >= numDefs) {
        Error("server has %d entityDefs instead of %d", defIndex + 1, numDefs);
        return nullptr;
    }
    const hxDecl* def = declManager->DeclByIndex(DECL_ENTITYDEF, defIndex, false);
    hxDict args;
    args.SetInt("spawn_entnum", num);
    char name[32];
    std::snprintf(name, sizeof(name), "entity%d", num);
    args.Set("name", name);
    if (const hxPlayer* local = GetLocalPlayer()) args.SetInt("instance", local->CurrentInstance());
    args.Set("classname", DefName(def));
    if (def == nullptr || !SpawnEntityDef(args) || entities[num] == nullptr) {
        Error("Failed to spawn entity with classname '%s' of type '%s'", DefName(def), DefSpawnClass(def));
        return nullptr;
    }
    // The server sends only what it synchronises, whoever set its flag there (the world weapon's
    // owner does): without it here the next unchanged snapshot would drop the base the server keeps.
    entities[num]->SetFlag(EF_NETWORK_SYNC, true);
    return entities[num];
}

void hxGameLocal::ClientReadSnapshot(int clientNum, int sequence, int gameFrame, int newGameTime, int commandCount,
                                     int timeOffset, const hxBitMsg* constMsg) {
    // Client 32 is a relay's link to its source (or a viewer's); nothing else has a slot.
    if (constMsg == nullptr || clientNum < 0 || clientNum >= MAX_SNAPSHOT_SLOTS) return;
    // The lag meter shows this client's own prediction, not a demo's or a relay's.
    const bool playingBack = demoState == kDemoPlaying && (serverDemo || timeDemo || isRepeaterClient);
    if (net_clientLagOMeter.BoolValue() && renderSystem != nullptr && !playingBack && clientNum != MAX_CLIENTS)
        netGraph.AddSample(timeOffset, commandCount);
    // The message is the engine's; reading moves only its read position.
    hxBitMsg& msg = const_cast<hxBitMsg&>(*constMsg);
    hxClientSnapshotState& slot = gameSnapshots.Slot(clientNum);

    isClient = true;
    isServer = false;
    localClientNum = clientNum;
    if (clientNum == MAX_CLIENTS && entities[NO_ENTITY_NUM] == nullptr) {
        // The relay's or viewer's own spectator.
        SpawnPlayer(NO_ENTITY_NUM);
        if (entities[NO_ENTITY_NUM] == nullptr) return;
    }

    // What was drawn for debugging up to the last snapshot's time is done with.
    if (renderWorld != nullptr) renderWorld->ClearDebugOlderThan(gameTime);
    frameNum = gameFrame;
    // The engine's clock predicts on while no snapshot comes; one back from a stall of the server
    // or the line puts the game time back. The latest time reached stays no further ahead than a
    // prediction may reach, or nothing on the client would count as new until it was caught up.
    if (int64_t(realClientTime) > int64_t(newGameTime) + net_clientMaxPrediction.IntegerValue()) {
        realClientTime = newGameTime;
    }
    gameTime = newGameTime;
    previousTime = newGameTime - frameMsec;
    newFrame = true;
    snapshotEntities.Clear();

    // Kept until acknowledged, but no longer than the writer keeps its own: a server that never
    // acknowledges cannot make the client hold every snapshot it ever read.
    gameSnapshots.FreeSnapshotsOlderThan(slot, sequence >= INT_MIN + SNAPSHOT_KEEP ? sequence - SNAPSHOT_KEEP : INT_MIN);
    hxSnapshot* snapshot = gameSnapshots.AllocSnapshot(sequence);
    snapshot->next = slot.snapshots;
    slot.snapshots = snapshot;

    int32_t check = msg.ReadBits(32);
    ProcessUnreliableMessages(msg);
    check = NextSnapshotCheck(check);
    if (msg.ReadBits(32) != check) {
        Error("error after read unreliable");
        return;
    }

    const int numDefs = declManager != nullptr ? declManager->GetNumDecls(DECL_ENTITYDEF) : 0;
    for (;;) {
        const int num = msg.ReadBits(GENTITYNUM_BITS);
        // A message that ends early reads -1: it has no end marker, so it is broken.
        if (num < 0) {
            Error("ClientReadSnapshot: snapshot ends inside its entity records");
            return;
        }
        if (num == GAME_STATE_ENTITY_NUM) break;

        hxEntityState* base = slot.entityStates[num];
        if (base != nullptr) base->state.BeginReading();
        hxEntityState* newState = gameSnapshots.AllocEntityState(num);
        newState->next = snapshot->firstEntityState;
        snapshot->firstEntityState = newState;
        const int startBits = msg.GetNumBitsRead();

        hxDeltaBitMsg delta;
        delta.Init(base != nullptr ? &base->state : nullptr, &newState->state, nullptr, &msg);
        const int spawnId = delta.ReadBits(32 - GENTITYNUM_BITS);
        const int defIndex = delta.ReadBits(-entityDefBits);

        hxEntity* ent = entities[num];
        if (ent == nullptr || ent->entityDefNumber != defIndex || spawnIds[num] != spawnId) {
            if (num < MAX_CLIENTS && ent != nullptr) Warning("ClientReadSnapshot: recycling client entity %d\n", num);
            delete ent;
            ent = nullptr;
            ent = SpawnSnapshotEntity(num, spawnId, defIndex, numDefs);
            if (ent == nullptr) return;
            if (num < MAX_CLIENTS && num >= numClients) numClients = num + 1;
        }

        ent->snapshotNode.AddToEnd(snapshotEntities);
        ent->snapshotSequence = sequence;
        // A stale entity takes part in clipping again before its state is read.
        if (ent->HasFlag(EF_SNAPSHOT_STALE)) ent->physics->LinkClipModels();
        ent->UnpackSnapshot(delta);
        if (num < MAX_CLIENTS && delta.ReadBits(1) != 0) {
            if (hxPlayer* player = PlayerOf(ent)) player->UnpackPrivateSnapshot(delta);
        }
        if (ent->HasFlag(EF_SNAPSHOT_STALE)) {
            ent->OnSnapshotResumed();
            ent->SetFlag(EF_SNAPSHOT_STALE, false);
        }
        ent->snapshotBits = msg.GetNumBitsRead() - startBits;

        check = NextSnapshotCheck(check);
        if (msg.ReadBits(32) != check) {
            Error("write to and read from snapshot out of sync for classname '%s'\n", ent->DefNameOf());
            return;
        }
    }

    // The view's areas pick the current PVS, as on the server.
    const hxEntity* view = FollowedView(clientNum < MAX_CLIENTS ? entities[clientNum] : GetLocalPlayer());
    const hxPVSHandle pvs = AllocViewPVS(view);

    for (int i = 0; i < ENTITY_PVS_SIZE; i++) snapshot->pvs[i] = uint32_t(msg.ReadDelta(int32_t(slot.pvs[i]), 32));
    snapshotEntityCount += snapshotEntities.Num();
    snapshotByteCount += msg.curSize;

    hxEntity* next = nullptr;
    for (hxEntity* ent = spawnedEntities.First(); ent != nullptr; ent = next) {
        next = ent->spawnNode.NextOwner();
        const int num = ent->entityNumber;
        if (num == NO_ENTITY_NUM || ent->snapshotNode.InList()) continue;

        if ((snapshot->pvs[num >> 5] >> (num & 31)) & 1u) {
            // Present and unchanged.
            ent->snapshotNode.AddToEnd(snapshotEntities);
            ent->snapshotSequence = sequence;
            ent->snapshotBits = 0;
            hxEntityState*& base = slot.entityStates[num];
            if (base != nullptr && !ent->HasFlag(EF_NETWORK_SYNC)) {
                Warning("ClientReadSnapshot: entity %d of type %s is not networkSync and has a snapshot base", num,
                        ent->GetClassname());
                gameSnapshots.FreeEntityState(base);
                base = nullptr;
            } else if (base != nullptr) {
                // Back to the last state the server sent, undoing what the client predicted.
                base->state.BeginReading();
                hxDeltaBitMsg delta;
                delta.Init(&base->state, nullptr, nullptr, nullptr);
                delta.ReadBits(32 - GENTITYNUM_BITS);
                delta.ReadBits(-entityDefBits);
                ent->UnpackSnapshot(delta);
            }
            if (ent->HasFlag(EF_SNAPSHOT_STALE)) {
                ent->physics->LinkClipModels();
                ent->OnSnapshotResumed();
                ent->SetFlag(EF_SNAPSHOT_STALE, false);
            }
        } else if (ent->HasFlag(EF_NETWORK_SYNC)) {
            // The server no longer sends it.
            if (num >= MAX_CLIENTS && mapSpawnedFlags[num] != 0 && ent->TeamInCurrentPvs(pvs)) {
                const int warn = net_warnStale.IntegerValue();
                if (warn >= 2 || (warn == 1 && !ent->HasFlag(EF_SNAPSHOT_STALE))) {
                    Warning("client thinks map entity 0x%x (%s) is stale, sequence 0x%x", num, ent->NameText(),
                            sequence);
                }
            }
            if (!ent->HasFlag(EF_SNAPSHOT_STALE)) {
                if (ent->OnSnapshotStale()) {
                    delete ent;
                } else {
                    ent->SetFlag(EF_SNAPSHOT_STALE, true);
                }
            }
        }
    }
    // Global lights light every area: present in every snapshot, in view or not, so their
    // fades and changes run on. Ambient lights are never sent and count as present too.
    auto keepPresent = [this](hxEntity* ent) {
        if (!ent->snapshotNode.InList()) ent->snapshotNode.AddToEnd(snapshotEntities);
        ent->SetFlag(EF_SNAPSHOT_STALE, false);
    };
    for (hxEntity* ent = spawnedEntities.First(); ent != nullptr; ent = ent->spawnNode.NextOwner()) {
        if (ent->IsType(hxLight::Type) && static_cast<hxLight*>(ent)->renderLight.globalLight) keepPresent(ent);
    }
    for (int i = 0; i < ambientLightEntities.Num(); i++) keepPresent(ambientLightEntities[i]);
    gamePVS.FreeCurrentPVS(pvs);

    hxEntityState* base = slot.entityStates[GAME_STATE_ENTITY_NUM];
    if (base != nullptr) base->state.BeginReading();
    hxEntityState* newState = gameSnapshots.AllocEntityState(GAME_STATE_ENTITY_NUM);
    newState->next = snapshot->firstEntityState;
    snapshot->firstEntityState = newState;
    hxDeltaBitMsg delta;
    delta.Init(base != nullptr ? &base->state : nullptr, &newState->state, nullptr, &msg);
    for (float& parm : globalShaderParms) parm = std::bit_cast<float>(delta.ReadBits(32));
    multiplayerGame.ReadNetworkInfo(delta);

    if (clientNum < MAX_CLIENTS && net_clientShowSnapshot.IntegerValue() != 0) DrawSnapshotEntities(clientNum);

    // Events that came reliably run once the snapshot has brought their entities.
    ClientProcessEntityNetworkEventQueue();
}

void hxGameLocal::DrawSnapshotEntities(int clientNum) {
    const hxEntity* self = entities[clientNum];
    if (self == nullptr || renderWorld == nullptr) return;
    const int show = net_clientShowSnapshot.IntegerValue();
    const hxClientSnapshotState& slot = gameSnapshots.Slot(clientNum);
    const float radius = net_clientShowSnapshotRadius.FloatValue();
    const hxBounds own = self->PhysicsWorldBounds();
    const hxBounds near(own[0] - hxVec3(radius, radius, radius), own[1] + hxVec3(radius, radius, radius));
    const hxMat3 textAxis = GetLocalPlayer() != nullptr ? GetLocalPlayer()->viewAngles.ToMat3() : hxMat3::IDENTITY;
    for (hxLinkNode<hxEntity>* node = snapshotEntities.Next(); node != &snapshotEntities; node = node->Next()) {
        const hxEntity* ent = node->Owner();
        const hxBounds bounds = ent->PhysicsWorldBounds();
        if (!bounds.IntersectsBounds(near)) continue;
        const hxEntityState* base =
            ent->entityNumber >= 0 && ent->entityNumber < MAX_GENTITIES ? slot.entityStates[ent->entityNumber] : nullptr;
        const int baseBits = base != nullptr ? base->state.GetNumBitsWritten() : 0;
        // 1: only what this snapshot changed, 2: only what has a base, 3: everything.
        if ((show == 1 && ent->snapshotBits == 0) || (show == 2 && baseBits == 0)) continue;
        renderWorld->DrawDebugBounds(whiteColor, bounds, hxVec3(0.0f, 0.0f, 0.0f), 0, false);
        char text[256];
        hxStr::snPrintf(text, sizeof(text), "%d: %s (%d,%d bytes of %d,%d)\n", ent->entityNumber, ent->NameText(),
                        ent->snapshotBits >> 3, ent->snapshotBits & 7, baseBits >> 3, baseBits & 7);
        renderWorld->DrawDebugText(text, bounds.GetCenter(), 0.1f, whiteColor, textAxis, 1, 0, false);
    }
}

void hxGameLocal::RepeaterReadServerSnapshot(int sequence, int gameFrame, int newGameTime, const hxBitMsg* msg) {
    // The source never hears back from a relay: the previous snapshot is taken as received,
    // as the writer of slot 32 does.
    if (sequence != INT_MIN) ClientAckSnapshot(MAX_CLIENTS, sequence - 1);
    ClientReadSnapshot(MAX_CLIENTS, sequence, gameFrame, newGameTime, 0, 0, msg);
}

void hxGameLocal::ViewerReadSnapshot(int sequence, int gameFrame, int newGameTime, int timeOffset,
                                     const hxBitMsg* msg) {
    ClientReadSnapshot(MAX_CLIENTS, sequence, gameFrame, newGameTime, 0, timeOffset, msg);
}
