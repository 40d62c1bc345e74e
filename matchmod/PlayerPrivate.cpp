// The owner's private block: hit feedback since the receiver's acknowledged snapshot, view
// smoothing, and the inventory's counts and timers that only the owner (and a client watching
// through its eyes) receives; and when a hit this player dealt gives it feedback.
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "matchmod/GameLocal.h"
#include "matchmod/Player.h"
#include "matchmod/PlayerRecord.h"
#include "matchmod/mp/MultiplayerGame.h"

#include <cstdint>

namespace {

using namespace player_record;

}  // namespace

void hxPlayer::NoteDamageDealt(hxEntity* victim, hxEntity*, int&) {
    if (victim == nullptr || !victim->IsType(hxActor::Type) || victim->health < 1) return;
    bool armorHit = false;
    if (gameLocal.isMultiplayer && victim->IsType(hxPlayer::Type)) {
        const hxPlayer* player = static_cast<const hxPlayer*>(victim);
        if (player == this) return;
        if (hxMultiplayerGame::IsTeamGame(gameLocal.gameType) && player->team == team) return;
        armorHit = player->inventory.armor >= 1;
    }
    ShowHitFeedback(armorHit);
}

void hxPlayer::PackPrivateSnapshot(int lastSnapshotFrame, hxDeltaBitMsg& msg) const {
    msg.WriteBits(lastHitFeedbackFrame > lastSnapshotFrame ? 1 : 0, 1);
    msg.WriteBits(lastHitWasArmor ? 1 : 0, 1);
    msg.WriteDelta(0, bobCycle, BOB_CYCLE_BITS);
    msg.WriteDelta(0, stepUpTime, 32);
    msg.WriteDelta(0, Bits(stepUpDelta), 32);
    // Signed 16 bits: a player owning weapon 15 (or holding powerup 15) draws the bit message's
    // overflow warning, and the low 16 bits, all that is wanted, still travel.
    msg.WriteBits(inventory.weapons, PRIVATE_WEAPONS_BITS);
    msg.WriteBits(inventory.armor, ARMOR_BITS);
    msg.WriteBits(inventory.powerups, POWERUPS_BITS);
    for (int i = 0; i < MAX_AMMO; i++) {
        const int32_t ammo = inventory.ammo[i];
        msg.WriteBits(ammo == -1 ? AMMO_UNLIMITED_ON_WIRE : ammo, AMMO_BITS);
    }
    for (int i = 0; i < MAX_POWERUPS; i++) msg.WriteBits(inventory.powerupEndTime[i], POWERUP_END_BITS);
}

void hxPlayer::UnpackPrivateSnapshot(hxDeltaBitMsg& msg) { ReadPrivateState(msg); }

void hxPlayer::ReadPrivateState(hxDeltaBitMsg& msg) {
    const bool hit = msg.ReadBits(1) == 1;
    const bool armorHit = msg.ReadBits(1) == 1;
    // One feedback a game frame, however many hits the server counted.
    if (hit) ShowHitFeedback(armorHit);
    bobCycle = msg.ReadDelta(0, BOB_CYCLE_BITS) & 0xFF;
    stepUpTime = msg.ReadDelta(0, 32);
    stepUpDelta = Float(msg.ReadDelta(0, 32));
    inventory.weapons = msg.ReadBits(PRIVATE_WEAPONS_BITS);
    inventory.armor = msg.ReadBits(ARMOR_BITS) & 0xFF;
    inventory.powerups = msg.ReadBits(POWERUPS_BITS);
    // During the hold the client's own counts stand; the fields are still read past.
    const bool holdAmmo = gameLocal.gameTime < ammoPredictionHoldTime;
    for (int i = 0; i < MAX_AMMO; i++) {
        const int32_t ammo = msg.ReadBits(AMMO_BITS);
        if (!holdAmmo) inventory.ammo[i] = ammo == AMMO_UNLIMITED_ON_WIRE ? -1 : ammo;
    }
    for (int i = 0; i < MAX_POWERUPS; i++) inventory.powerupEndTime[i] = msg.ReadBits(POWERUP_END_BITS);
    if (gameLocal.isMultiplayer) {
        if ((inventory.weapons & ~lastKnownWeaponMask) != 0) RefreshWeaponDisplay(-1);
        lastKnownWeaponMask = inventory.weapons;
    }
}
