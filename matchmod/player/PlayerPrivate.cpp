// The owner's private block: hit feedback since the receiver's acknowledged snapshot, view
// smoothing, and the inventory's counts and timers that only the owner (and a client watching
// through its eyes) receives; and when a hit this player dealt gives it feedback.
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "baselib/msg/DeltaRecordReader.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/player/PlayerRecord.h"
#include "matchmod/mp/MultiplayerGame.h"
#include "matchmod/mover/TramCar.h"

#include <array>
#include <cstdint>

namespace {

using namespace player_record;

}  // namespace

void hxPlayer::NoteDamageDealt(hxEntity* victim, hxEntity*, int&) {
    // Actors and tram cars are what a hit marker is for.
    if (victim == nullptr || !(victim->IsType(hxActor::Type) || victim->IsType(wzTramCar::Type)) || victim->health < 1) {
        return;
    }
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
    // The whole block in one run; what the client makes of it follows in order.
    enum { HIT, ARMOR_HIT, BOB, STEP_TIME, STEP_DELTA, WEAPONS, ARMOR, POWERUPS, AMMO,
           POWERUP_END = AMMO + MAX_AMMO, RUN_COUNT = POWERUP_END + MAX_POWERUPS };
    static constexpr auto RUN = [] {
        std::array<hxDeltaRecordField, RUN_COUNT> run{};
        run[HIT] = {1, false};
        run[ARMOR_HIT] = {1, false};
        run[BOB] = {BOB_CYCLE_BITS, true, hxDeltaRecordField::OLD_ZERO};
        run[STEP_TIME] = {32, true, hxDeltaRecordField::OLD_ZERO};
        run[STEP_DELTA] = {32, true, hxDeltaRecordField::OLD_ZERO};
        run[WEAPONS] = {PRIVATE_WEAPONS_BITS, false};
        run[ARMOR] = {ARMOR_BITS, false};
        run[POWERUPS] = {POWERUPS_BITS, false};
        for (int i = 0; i < MAX_AMMO; i++) run[size_t(AMMO + i)] = {AMMO_BITS, false};
        for (int i = 0; i < MAX_POWERUPS; i++) run[size_t(POWERUP_END + i)] = {POWERUP_END_BITS, false};
        return run;
    }();
    int32_t f[RUN_COUNT];
    hxReadDeltaRecord<RUN>(msg, f);
    const bool hit = f[HIT] == 1;
    const bool armorHit = f[ARMOR_HIT] == 1;
    // One feedback a game frame, however many hits the server counted.
    if (hit) ShowHitFeedback(armorHit);
    bobCycle = f[BOB] & 0xFF;
    stepUpTime = f[STEP_TIME];
    stepUpDelta = Float(f[STEP_DELTA]);
    inventory.weapons = f[WEAPONS];
    inventory.armor = f[ARMOR] & 0xFF;
    inventory.powerups = f[POWERUPS];
    // A block older than the client's own last use of ammunition would give back rounds already
    // spent here: the client's counts stand until the server's time has caught up with that use.
    // The fields are still read past.
    const bool holdAmmo = gameLocal.gameTime < inventory.lastAmmoUseTime;
    for (int i = 0; i < MAX_AMMO; i++) {
        const int32_t ammo = f[AMMO + i];
        if (!holdAmmo) inventory.ammo[i] = ammo == AMMO_UNLIMITED_ON_WIRE ? -1 : ammo;
    }
    for (int i = 0; i < MAX_POWERUPS; i++) inventory.powerupEndTime[i] = f[POWERUP_END + i];
    if (gameLocal.isMultiplayer) {
        if ((inventory.weapons & ~lastKnownWeaponMask) != 0) RefreshWeaponDisplay(-1);
        lastKnownWeaponMask = inventory.weapons;
    }
}
