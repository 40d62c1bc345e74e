// Map instances: their numbering, population and the message that lets a client reproduce an
// instance's entity numbers.
#include "baselib/Checksum.h"
#include "baselib/containers/CmdArgs.h"
#include "baselib/map/MapFile.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "matchmod/edit/EntitySelector.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/Instance.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/player/Player.h"
#include "matchmod/script/Event.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// Sets the values for the length of a population and puts them back however it ends.
class PopulateScope {
public:
    PopulateScope() : savedMinFree(gameLocal.minFreeEntityIndex), savedState(gameLocal.gameState) {
        gameLocal.minFreeEntityIndex = MAX_CLIENTS;
        if (gameLocal.gameState != GAMESTATE_STARTUP) gameLocal.gameState = GAMESTATE_RESTART;
    }
    ~PopulateScope() {
        gameLocal.gameState = savedState;
        gameLocal.minFreeEntityIndex = savedMinFree;
    }
    // The lowest number left to entities spawned in play while this population runs.
    int SavedMinFree() const { return savedMinFree; }
    PopulateScope(const PopulateScope&) = delete;
    PopulateScope& operator=(const PopulateScope&) = delete;

private:
    int savedMinFree;
    int savedState;
};

bool IsTourney() { return hxStr::CompareNoCase(gameLocal.serverInfo.GetString("si_gameType"), "Tourney") == 0; }

// Without a map file the first free number stays at the clients' end (32), not 24: below it the
// spawner would hand out numbers the clients' slots 24-31 own.
void ApplyTourneyRule() {
    const int mapEntities = gameLocal.mapFile != nullptr ? gameLocal.mapFile->GetNumEntities() : 0;
    gameLocal.minFreeEntityIndex = MAX_CLIENTS + 8 * mapEntities;
}

}  // namespace

// =============================================================================================
// wzInstance
// =============================================================================================

wzInstance::wzInstance(int id, bool deferPopulate) : instanceId(id), spawnInstanceId(id) {
    message.Init(messageBuffer, sizeof(messageBuffer));
    message.BeginWriting();
    gameLocal.AddClipWorld(id);
    if (deferPopulate) return;
    // A map error ends the population; no destructor runs for an object whose construction failed.
    try {
        Populate(0);
    } catch (...) {
        delete[] mapEntityNumbers;
        mapEntityNumbers = nullptr;
        gameLocal.RemoveClipWorld(id);
        throw;
    }
}

wzInstance::~wzInstance() {
    delete[] mapEntityNumbers;
    gameLocal.RemoveClipWorld(instanceId);
}

void wzInstance::ResetNumbers() {
    delete[] mapEntityNumbers;
    mapEntityNumbers = nullptr;
    numMapEntities = gameLocal.mapFile != nullptr ? gameLocal.mapFile->GetNumEntities() : -1;
    if (numMapEntities > 0) {
        mapEntityNumbers = new uint16_t[numMapEntities];
        for (int i = 0; i < numMapEntities; i++) mapEntityNumbers[i] = MAP_ENTITY_NOT_SPAWNED;
    }
}

uint32_t wzInstance::MapEntityChecksum() const {
    const int count = numMapEntities > 0 ? numMapEntities : 0;
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * 2);
    for (int i = 0; i < count; i++) {
        bytes[2 * i] = static_cast<uint8_t>(mapEntityNumbers[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>(mapEntityNumbers[i] >> 8);
    }
    return BlockChecksumMD5(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void wzInstance::Populate(uint32_t serverChecksum) {
    PopulateScope scope;
    ResetNumbers();
    if (!gameLocal.isClient) {
        gameLocal.firstFreeIndex = gameLocal.GetInstanceFirstIndex(instanceId);
        // An instance made during play starts past every entity in use: a client reproduces the
        // numbers from the first one alone, and it may not have the server's entities in between.
        // Where the numbers below a floor are kept for the instances (a tourney's arenas), only
        // those below it count: a client keeps its players' weapons above it, not always at the
        // server's numbers, and an instance placed among them would spawn elsewhere there.
        if (instanceId > 0) {
            const int floor = scope.SavedMinFree();
            const int top = floor > MAX_CLIENTS ? std::min(floor - 1, int(MAX_NORMAL_ENTITY_NUM)) : MAX_NORMAL_ENTITY_NUM;
            for (int i = top; i >= gameLocal.firstFreeIndex; i--) {
                if (gameLocal.entities[i] != nullptr) {
                    gameLocal.firstFreeIndex = i + 1;
                    break;
                }
            }
        }
        firstIndex = gameLocal.firstFreeIndex;
        gameLocal.SpawnMapEntities(spawnInstanceId, mapEntityNumbers, &spawnCount);
        if (gameLocal.isMultiplayer) {
            BuildMessage();
            for (int i = 0; i < MAX_CLIENTS; i++) {
                const hxEntity* entity = gameLocal.entities[i];
                if (entity == nullptr || !entity->IsType(hxPlayer::Type)) continue;
                if (entity->CurrentInstance() != instanceId) continue;
                if (networkSystem != nullptr) networkSystem->ServerSendReliableMessage(i, message, true);
            }
        }
    } else {
        gameLocal.firstFreeIndex = gameLocal.GetInstanceFirstIndex(instanceId);
        gameLocal.spawnCount = spawnCount;
        gameLocal.SpawnMapEntities(spawnInstanceId, mapEntityNumbers, nullptr);
        const uint32_t checksum = MapEntityChecksum();
        if (serverChecksum != 0 && checksum != serverChecksum) {
            gameLocal.Error("client side map populate checksum ( 0x%x ) doesn't match server's ( 0x%x )", checksum,
                            serverChecksum);
            return;
        }
    }

    for (int i = 0; i < numMapEntities; i++) {
        const uint16_t number = mapEntityNumbers[i];
        if (number >= MAX_GENTITIES) continue;
        hxEntity* entity = gameLocal.entities[number];
        if (entity == nullptr) continue;
        entity->PostEventAfterMs(&EV_FindTargets, 0);
        entity->PostEventAfterMs(&EV_PostSpawn, 0);
    }
}

void wzInstance::PopulateOrSpawn() {
    if (gameLocal.isMultiplayer) {
        Populate(0);
    } else {
        gameLocal.SpawnMapEntities(0, nullptr, nullptr);
    }
}

void wzInstance::ReadFromMessage(const hxBitMsg& msg) {
    hxBitMsg& in = const_cast<hxBitMsg&>(msg);
    const int receivedSpawnCount = in.ReadBits(-16);
    const int firstIndex = in.ReadBits(32);
    const uint32_t checksum = static_cast<uint32_t>(in.ReadBits(32));
    delete[] mapEntityNumbers;
    mapEntityNumbers = nullptr;
    numMapEntities = 0;
    // Numbers from the network: outside the map entities' range they would put entities past
    // the tables or onto the reserved numbers.
    if (firstIndex < MAX_CLIENTS || firstIndex > MAX_NORMAL_ENTITY_NUM || receivedSpawnCount < 1) {
        gameLocal.Error("client side map populate checksum ( 0x%x ) doesn't match server's ( 0x%x )", 0u, checksum);
        return;
    }
    spawnCount = receivedSpawnCount;
    gameLocal.clientInstanceFirstIndex = firstIndex;
    Populate(checksum);
}

void wzInstance::BuildMessage() {
    message.Init(messageBuffer, sizeof(messageBuffer));
    message.BeginWriting();
    message.WriteBits(GAMEMSG_SET_INSTANCE, 8);
    message.WriteBits(instanceId, 8);
    message.WriteBits(spawnCount, -16);
    message.WriteBits(firstIndex, 32);
    message.WriteBits(static_cast<int32_t>(MapEntityChecksum()), 32);
}

void wzInstance::SendMessageTo(const hxPlayer* player) const {
    if (player == nullptr) return;
    // The local player of a listen server shares this process's entities: no message, the match
    // shows it this instance's entities and hides the others'.
    if (gameLocal.isListenServer && player->entityNumber == gameLocal.localClientNum) {
        gameLocal.multiplayerGame.RefreshInstanceVisibility(instanceId);
        return;
    }
    if (networkSystem != nullptr) networkSystem->ServerSendReliableMessage(player->entityNumber, message, true);
}

void wzInstance::PrintMapNumbers() const {
    gameLocal.Printf("Instance: %d\n", instanceId);
    gameLocal.Printf("Num Map Entities: %d\n", numMapEntities);
    for (int i = 0; i < numMapEntities; i++) gameLocal.Printf("%d\n", mapEntityNumbers[i]);
}

// =============================================================================================
// The game-local side
// =============================================================================================

int hxGameLocal::GetInstanceFirstIndex(int id) const {
    if (isClient) return clientInstanceFirstIndex;
    if (id <= 0) return MAX_CLIENTS;
    if (id - 1 < instanceFirstIndices.Num()) return instanceFirstIndices[id - 1];
    return MAX_CLIENTS;
}

void hxGameLocal::RecordInstanceFirstIndex(int id) {
    instanceFirstIndices.SetGranularity(16);
    while (instanceFirstIndices.Num() <= id) instanceFirstIndices.Append(MAX_CLIENTS);
    instanceFirstIndices[id] = firstFreeIndex;
}

wzInstance* hxGameLocal::AddInstance(int id, bool deferPopulate) {
    if (id == -1) id = instances.Num();
    if (id < 0) return nullptr;
    while (instances.Num() <= id) instances.Append(nullptr);

    if (instances[id] != nullptr) {
        DeveloperPrintf("hxGameLocal::AddInstance(): Instance %d already exists\n", id);
    } else {
        // Listed before it populates, so a map error leaves it for the shutdown to delete.
        instances[id] = new wzInstance(id, true);
        if (!deferPopulate) {
            instances[id]->Populate(0);
            if (!isClient) RecordInstanceFirstIndex(id);
        }
        DeveloperPrintf("hxGameLocal::AddInstance(): Adding instance %d\n", id);
    }
    if (!isClient && IsTourney()) ApplyTourneyRule();
    return instances[id];
}

void hxGameLocal::RemoveInstance(int id) {
    if (id < 0 || id >= instances.Num()) return;
    delete instances[id];
    instances[id] = nullptr;
}

void hxGameLocal::ClearInstances() {
    if (gameState == GAMESTATE_UNINITIALIZED) return;
    for (int i = 0; i < instances.Num(); i++) delete instances[i];
    instances.Clear();
    hxClipModel::ReleaseScratchTraceModel();
}

void hxGameLocal::PopulateInstances(int index) {
    // A match is drawn with specular shading. A dedicated server draws nothing, and a set while
    // the variable is off already would only be refused as a cheat at every map load.
    if (isMultiplayer && cvarSystem != nullptr && !cvarSystem->GetCVarBool("net_serverDedicated") &&
        cvarSystem->GetCVarBool("r_skipSpecular")) {
        cvarSystem->SetCVarBool("r_skipSpecular", false);
    }
    minFreeEntityIndex = MAX_CLIENTS;
    if (index == -1) {
        firstFreeIndex = MAX_CLIENTS;
        for (int i = 0; i < instances.Num(); i++) {
            if (instances[i] == nullptr) continue;
            instances[i]->PopulateOrSpawn();
            if (!isClient) RecordInstanceFirstIndex(i);
        }
    } else if (index >= 0 && index < instances.Num() && instances[index] != nullptr) {
        instances[index]->PopulateOrSpawn();
    }
    if (!isClient && IsTourney()) ApplyTourneyRule();

    SpreadLocations();
    InitializeSpawns();
    Printf("------------ Processing events --------------\n");
    hxEvent::ServiceEvents();
}

void hxGameLocal::ClearMapForInstance() {
    // The server removed the weapon entities of a player who went to spectate; kept here, they
    // would hold numbers the server gives this instance's map entities.
    for (int i = 0; i < MAX_CLIENTS; i++) {
        hxEntity* entity = entities[i];
        if (entity == nullptr || !entity->IsType(hxPlayer::Type)) continue;
        auto* player = static_cast<hxPlayer*>(entity);
        if (!player->spectating || player->weapon != nullptr) continue;
        for (hxEntityHandle* model : {&player->weaponViewModel, &player->weaponWorldModel}) {
            hxEntity* kept = model->GetEntity();
            if (kept != nullptr && kept != player && kept->entityNumber >= MAX_CLIENTS) delete kept;
            *model = hxEntityHandle();
        }
    }
    for (int i = 0; i < MAX_GENTITIES; i++) {
        if (clientEntities[i] != nullptr) delete clientEntities[i];
        clientEntities[i] = nullptr;
        clientSpawnIds[i] = -1;
    }
    for (int i = MAX_CLIENTS; i < MAX_GENTITIES; i++) {
        hxEntity* entity = entities[i];
        if (entity == nullptr || entity->HasFlag(EF_KEEP_ON_CLEAR)) continue;
        delete entity;
        entities[i] = nullptr;
        spawnIds[i] = -1;
    }
    if (world != nullptr && entities[WORLD_ENTITY_NUM] != world) world = nullptr;

    entityHash.Clear();
    for (int i = 0; i < MAX_CLIENTS; i++) {
        if (entities[i] != nullptr && entities[i]->name.Length() > 0) AddEntityToHash(entities[i]->name.Text(), entities[i]);
    }

    portalSkyEntity = nullptr;
    mapTextEntities.Clear();
    delete frameCommandThread;
    frameCommandThread = nullptr;
    DeleteEntitySelector();
    FreeLocations();
    if (isMultiplayer) {
        for (int team = 0; team < 2; team++) {
            teamSpawnSpots[team].Clear();
            currentTeamSpawnSpots[team].Clear();
        }
        multiplayerGame.ClearMap();
    }
    // The instance's own areas and lights join again as they spawn; an entity kept over the
    // change would otherwise be listed beside its new copy.
    gravityAreas.Clear();
    ambientLightEntities.Clear();
}

void hxGameLocal::ListMapEntities_f(const hxCmdArgs& args) {
    const int id = args.Argc() > 1 ? std::atoi(args.Argv(1)) : 0;
    if (id < 0 || id >= gameLocal.instances.Num() || gameLocal.instances[id] == nullptr) {
        gameLocal.Printf("Instance %d does not exist\n", id);
        return;
    }
    gameLocal.instances[id]->PrintMapNumbers();
}

void hxGameLocal::FreeInstancesAndSpots() {
    for (int i = 0; i < instances.Num(); i++) delete instances[i];
    instances.Clear();
    instanceFirstIndices.Clear();
    clientInstanceFirstIndex = MAX_CLIENTS;
    spawnSpots.Clear();
    for (int team = 0; team < 2; team++) {
        teamSpawnSpots[team].Clear();
        currentTeamSpawnSpots[team].Clear();
    }
    FreeLocations();
}
