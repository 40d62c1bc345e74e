// hxPlayerStart: where players enter the match (its "team" key names the team that may use it)
// and where teleporters deliver what they send. It leaves the game-local spawn lists when it is
// deleted, so no list holds a spot of a cleared map.
#pragma once

#include "matchmod/entity/Entity.h"

#include <cstdint>

class hxBitMsg;
class hxPlayer;

extern const hxEventDef EV_TeleportStage;

class hxPlayerStart : public hxEntity {
    HX_CLASS_PROTOTYPE(hxPlayerStart)

public:
    static constexpr int PLAYERSTART_EVENT_TELEPORT_PLAYER = 5;
    static constexpr int PLAYERSTART_EVENT_TELEPORT_ENTITY = 6;

    ~hxPlayerStart() override;
    void Spawn() { teleportStep = 0; }
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    bool HandleClientEvent(int event, int time, const hxBitMsg& msg) override;

    // activated: from an activation (false when a client replays the server's event); departure:
    // the point the server sent for a player, zero when none.
    void TransportEntity(hxEntity* entity, bool activated, const hxVec3& departure);
    void RunTeleportStage(hxPlayer* player);

    // The payload of each event, written field by field.
    static void WriteTeleportPlayer(hxBitMsg& msg, int entityNumber, const hxVec3& departure);
    // False for an entity number outside the table or a point that is not finite.
    static bool ReadTeleportPlayer(hxBitMsg& msg, int& entityNumber, hxVec3& departure);
    static bool ReadTeleportEntity(hxBitMsg& msg, int& entityNumber);

    int32_t teleportStep = 0;

private:
    // The camera case or the direct case, as the player arrives.
    void PlacePlayer(hxPlayer* player);
    void PlayTeleportEffects(hxEntity* entity, const hxVec3& departure, bool enter, bool arrive) const;
    void Event_Activate(hxEntity* activator);
    void Event_TeleportStage(hxEntity* player);
};
