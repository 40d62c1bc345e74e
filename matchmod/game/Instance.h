// wzInstance: one copy of the map's entities in the shared world. A server spawns the map file
// again for each instance, with instance-suffixed names and its own block of entity numbers, and
// tells the instance's clients how to reproduce the numbers; a client checks its own result
// against the server's checksum.
#pragma once

#include "baselib/msg/BitMsg.h"
#include "matchmod/game/GameMessages.h"

#include <cstdint>

class hxPlayer;

// A map entity that did not spawn (the world, an inhibited or failed one).
constexpr uint16_t MAP_ENTITY_NOT_SPAWNED = 0xFFFF;

class wzInstance {
public:
    wzInstance(int id, bool deferPopulate);
    ~wzInstance();
    wzInstance(const wzInstance&) = delete;
    wzInstance& operator=(const wzInstance&) = delete;

    // Spawns the map into the instance; a client compares its numbers with serverChecksum
    // (0: no comparison).
    void Populate(uint32_t serverChecksum = 0);
    void PopulateOrSpawn();
    // The client's side of the instance message, after its message number and identifier.
    void ReadFromMessage(const hxBitMsg& msg);
    void BuildMessage();
    void SendMessageTo(const hxPlayer* player) const;
    void PrintMapNumbers() const;

    void SetSpawnInstanceId(int number) { spawnInstanceId = number; }
    int GetInstanceId() const { return instanceId; }
    int GetSpawnCount() const { return spawnCount; }
    int GetNumMapEntities() const { return numMapEntities; }
    const uint16_t* GetMapEntityNumbers() const { return mapEntityNumbers; }
    // The folded MD5 of the number array, two little-endian bytes per entry.
    uint32_t MapEntityChecksum() const;
    const hxBitMsg& Message() const { return message; }

private:
    void ResetNumbers();

    int instanceId = 0;
    // Server: the entity number its map entities were spawned from.
    int firstIndex = 32;
    int spawnInstanceId = 0;
    uint16_t* mapEntityNumbers = nullptr;
    int numMapEntities = 0;
    int spawnCount = 1;
    hxBitMsg message;
    uint8_t messageBuffer[8192];
};
