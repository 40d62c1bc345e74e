// A map restart clears every entity above the clients, the weapon entities with them: each player
// first gives up its weapon and powerups as a spectator does, and comes back through its respawn,
// which makes the weapon entities anew.
#include "matchmod/Player.h"

void hxPlayer::PrepareForRestart() {
    ClearPowerups();
    Spectate(true);
    respawnPending = true;
    inGame = true;
    animChannels.head.ClearQueue();
    animChannels.torso.ClearQueue();
    animChannels.legs.ClearQueue();
    FreeSoundEmitter(true);
}
