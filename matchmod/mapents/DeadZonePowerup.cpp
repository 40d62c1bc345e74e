#include "matchmod/mapents/DeadZonePowerup.h"

#include "matchmod/GameLocal.h"
#include "matchmod/Player.h"
#include "matchmod/PlayerRules.h"

HX_CLASS_DECLARATION(hxItemPowerup, whDeadZonePowerup)

void whDeadZonePowerup::Spawn() {
    kind = POWERUP_KIND_DEADZONE;
    if (spawnArgs.GetInt("dropped", "0") != 0) return;
    itemPhysics.AssignContents(0);
    Conceal();
}

bool whDeadZonePowerup::Pickup(hxPlayer* player) {
    if (spawnArgs.GetInt("dropped", "0") != 0) return hxItemPowerup::Pickup(player);
    if (player == nullptr || player->health <= 0 || player->spectating || IsConcealed()) return false;
    if (!GiveToPlayer(player)) return false;
    if (gameLocal.isClient) return true;
    itemPhysics.AssignContents(0);
    Conceal();
    placed = false;
    return true;
}
