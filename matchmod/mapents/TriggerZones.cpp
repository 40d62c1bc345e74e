// The buy and control zones of the multi trigger: the flags a touching player gets, the roster
// of one frame's touches and the evaluation that tells the dead-zone match who holds the zone.
#include "matchmod/mapents/Trigger.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/mp/MultiplayerGame.h"

namespace {

constexpr int GAMETYPE_DEADZONE = 8;
constexpr int POWERUP_KIND_DEADZONE = 12;

}  // namespace

int hxTrigger_Multi::ZoneSituationCode(int previous, int controller) {
    switch (controller) {
        case 0: return previous == -1 ? 4 : previous == 1 ? 9 : previous == 2 ? 12 : 0;
        case 1: return previous == -1 ? 6 : previous == 0 ? 8 : previous == 2 ? 13 : 0;
        case -1: return (previous == 0 || previous == 2) ? 5 : previous == 1 ? 7 : 0;
        case 2: return (previous == 0 || previous == -1) ? 10 : previous == 1 ? 11 : 0;
        default: return 0;
    }
}

void hxTrigger_Multi::NoteZoneTouch(hxPlayer* player) {
    if (buyZone != 0 && (buyZone == player->team + 1 || buyZone == 3)) {
        player->inBuyZone = true;
        player->inBuyZoneThisFrame = true;
    }
    if (controlZone > 0 && (player->PowerupActive(POWERUP_KIND_DEADZONE) ||
                            spawnArgs.GetInt("requiresDeadZonePowerup", "1") == 0)) {
        zonePlayers.Append(player);
    }
}

void hxTrigger_Multi::FrameUpdate() {
    if (controlZone <= 0) return;
    if (!gameLocal.isMultiplayer || gameLocal.gameType != GAMETYPE_DEADZONE) {
        // Nothing evaluates the roster here, so it is emptied every frame to stay bounded.
        zonePlayers.Clear();
        return;
    }
    EvaluateControlZone();
}

void hxTrigger_Multi::EvaluateControlZone() {
    const bool needsPowerup = spawnArgs.GetInt("requiresDeadZonePowerup", "1") != 0;
    // A player the roster lists may have left the game since its touch.
    auto present = [](const hxPlayer* p) {
        return p != nullptr && p->entityNumber >= 0 && p->entityNumber < MAX_CLIENTS &&
               gameLocal.entities[p->entityNumber] == p;
    };
    int controller = -1;
    int count = 0;
    for (int i = 0; i < zonePlayers.Num(); i++) {
        hxPlayer* p = zonePlayers[i];
        if (!present(p)) continue;
        if (needsPowerup && !p->PowerupActive(POWERUP_KIND_DEADZONE)) continue;
        if (i == 0) controller = p->team;
        if (controller != 2 && p->team == controller) {
            count += needsPowerup ? 1 : 0;
        } else {
            count = 0;
            controller = 2;
        }
    }
    if (controlZone != controller + 1 && controlZone != 3) {
        count = 0;
        controller = -1;
    }
    const int code = ZoneSituationCode(zoneController, controller);
    hxMultiplayerGame& match = gameLocal.multiplayerGame;
    for (int i = 0; i < zonePlayers.Num(); i++) {
        hxPlayer* p = zonePlayers[i];
        if (!present(p)) continue;
        if ((!needsPowerup || p->PowerupActive(POWERUP_KIND_DEADZONE)) && p->team == controller) {
            match.AddDeadZoneControlTime(p);
        }
    }
    match.ControlZoneUpdate(controller, count, code, this);
    zonePlayers.Clear();
    zoneController = controller;
}
