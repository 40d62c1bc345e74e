// A player across a map restart: before the map's entities spawn again it leaves play as for a
// new connection (no powerups, spectating, a respawn asked for), with its animation states and
// its sound emitter gone, so that nothing of the old map plays on.
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/anim/DeclModelDef.h"

void hxPlayer::PrepareForRestart() {
    ClearPowerups();
    Spectate(true);
    respawnPending = true;
    inGame = true;
    ClearAllChannelStates();
    FreeSoundEmitter(true);
}
