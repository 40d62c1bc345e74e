// The player's two network records: the public one every client that sees the player receives,
// and the private block only its owner (and whoever watches through its eyes) receives. The
// writers only read the player; the readers guard every value that indexes something.
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "framework/decl/DeclManager.h"
#include "matchmod/GameLocal.h"
#include "matchmod/Player.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace {

constexpr int HEALTH_BITS = -16;
constexpr int ARMOR_BITS = 8;
constexpr int DAMAGE_DIR_BITS = 9;
constexpr int DAMAGE_LOCATION_BITS = -16;
constexpr int IDEAL_WEAPON_BITS = -5;
constexpr int WEAPONS_BITS = 16;
constexpr int PRIVATE_WEAPONS_BITS = -16;
constexpr int POWERUPS_BITS = -16;
constexpr int FOLLOWED_BITS = 6;
constexpr int KILLER_BITS = 8;
constexpr int BOB_CYCLE_BITS = 8;
constexpr int AMMO_BITS = 9;

// A followed client is 0-32; the six bits' top value says it follows nobody.
constexpr int FOLLOWED_NONE = 63;
constexpr int KILLER_NONE = 255;
// Unlimited ammo (-1) travels as the field's top value.
constexpr int AMMO_UNLIMITED_ON_WIRE = 511;

int32_t Bits(float f) { return std::bit_cast<int32_t>(f); }
float Float(int32_t i) { return std::bit_cast<float>(i); }

// Truncated towards zero, held inside the int32 range first (the conversion is undefined beyond
// it); 2147483520 is the largest float below 2^31. NaN has no credit.
int32_t CashOnWire(float cash) {
    if (cash != cash) return 0;
    return int32_t(std::clamp(cash, -2147483648.0f, 2147483520.0f));
}

// Only a killer still in its slot is named, and only a client can be one; the reader turns
// anything else into no killer, so nothing else needs the eight bits.
int KillerOnWire(const hxEntityHandle& killer) {
    const hxEntity* entity = killer.GetEntity();
    if (entity == nullptr || entity->entityNumber < 0 || entity->entityNumber >= MAX_CLIENTS) return KILLER_NONE;
    return entity->entityNumber;
}

int EntityDefCount() { return declManager != nullptr ? declManager->GetNumDecls(DECL_ENTITYDEF) : 0; }

}  // namespace

// =============================================================================================
// The public record
// =============================================================================================

void hxPlayer::PackSnapshot(hxDeltaBitMsg& msg) const {
    physicsObj.PackSnapshot(msg);
    PackBindState(msg);
    msg.WriteDelta(0, Bits(deltaViewAngles.pitch), 32);
    msg.WriteDelta(0, Bits(deltaViewAngles.yaw), 32);
    msg.WriteDelta(0, Bits(deltaViewAngles.roll), 32);
    msg.WriteBits(health, HEALTH_BITS);
    msg.WriteBits(inventory.armor, ARMOR_BITS);
    msg.WriteBits(lastDamageDef, gameLocal.entityDefBits);
    msg.WriteBits(hxBitMsg::PackDirection(lastDamageDir, DAMAGE_DIR_BITS), DAMAGE_DIR_BITS);
    msg.WriteBits(lastDamageLocation, DAMAGE_LOCATION_BITS);
    msg.WriteBits(idealWeapon, IDEAL_WEAPON_BITS);
    msg.WriteBits(inventory.weapons, WEAPONS_BITS);
    msg.WriteBits(weaponViewModel.GetSpawnId(), 32);
    msg.WriteBits(weaponWorldModel.GetSpawnId(), 32);
    msg.WriteBits(followedClient >= 0 && followedClient <= MAX_CLIENTS ? followedClient : FOLLOWED_NONE,
                  FOLLOWED_BITS);
    msg.WriteBits(weaponGone ? 1 : 0, 1);
    msg.WriteBits(lagged ? 1 : 0, 1);
    msg.WriteBits(isChatting ? 1 : 0, 1);
    msg.WriteBits(enterGameTime, 32);
    msg.WriteBits(KillerOnWire(lastKiller), KILLER_BITS);
    msg.WriteBits(weapon != nullptr ? 1 : 0, 1);
    if (weapon != nullptr) weapon->WriteToSnapshot(msg);
    msg.WriteBits(inBuyZone ? 1 : 0, 1);
    msg.WriteBits(CashOnWire(cash), 32);
}

void hxPlayer::UnpackSnapshot(hxDeltaBitMsg& msg) {
    physicsObj.UnpackSnapshot(msg);
    UnpackBindState(msg);
    deltaViewAngles.pitch = Float(msg.ReadDelta(0, 32));
    deltaViewAngles.yaw = Float(msg.ReadDelta(0, 32));
    deltaViewAngles.roll = Float(msg.ReadDelta(0, 32));
    health = msg.ReadBits(HEALTH_BITS);
    inventory.armor = msg.ReadBits(ARMOR_BITS) & 0xFF;
    const int damageDef = msg.ReadBits(gameLocal.entityDefBits);
    lastDamageDef = damageDef >= 0 && damageDef < EntityDefCount() ? damageDef : -1;
    lastDamageDir = hxBitMsg::UnpackDirection(msg.ReadBits(DAMAGE_DIR_BITS), DAMAGE_DIR_BITS);
    lastDamageLocation = msg.ReadBits(DAMAGE_LOCATION_BITS);
    const int ideal = msg.ReadBits(IDEAL_WEAPON_BITS);
    idealWeapon = ideal >= -1 && ideal < MAX_WEAPONS ? ideal : -1;
    inventory.weapons = msg.ReadBits(WEAPONS_BITS);
    weaponViewModel.SetSpawnId(msg.ReadBits(32));
    weaponWorldModel.SetSpawnId(msg.ReadBits(32));
    const int followed = msg.ReadBits(FOLLOWED_BITS);
    followedClient = followed >= 0 && followed <= MAX_CLIENTS ? followed : -1;
    weaponGone = msg.ReadBits(1) != 0;
    lagged = msg.ReadBits(1) != 0;
    isChatting = msg.ReadBits(1) != 0;
    enterGameTime = msg.ReadBits(32);
    const int killer = msg.ReadBits(KILLER_BITS);
    const hxEntity* killerEntity = killer >= 0 && killer < MAX_CLIENTS ? gameLocal.entities[killer] : nullptr;
    lastKiller = killerEntity != nullptr ? hxEntityHandle(killerEntity) : hxEntityHandle();
    if (msg.ReadBits(1) != 0) {
        if (weapon != nullptr) weapon->ReadFromSnapshot(msg);
        else wzWeapon::SkipClipInSnapshot(msg);
    }
    inBuyZone = msg.ReadBits(1) != 0;
    cash = float(msg.ReadBits(32));
}

// =============================================================================================
// The private block
// =============================================================================================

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
    for (int i = 0; i < MAX_POWERUPS; i++) msg.WriteBits(inventory.powerupEndTime[i], 32);
}

void hxPlayer::UnpackPrivateSnapshot(hxDeltaBitMsg& msg) {
    const bool hit = msg.ReadBits(1) == 1;
    const bool armorHit = msg.ReadBits(1) == 1;
    // One feedback a game frame, however many hits the server counted.
    if (hit && lastHitFeedbackFrame < gameLocal.frameNum) {
        lastHitFeedbackFrame = gameLocal.frameNum;
        lastHitWasArmor = armorHit;
    }
    bobCycle = msg.ReadDelta(0, BOB_CYCLE_BITS) & 0xFF;
    stepUpTime = msg.ReadDelta(0, 32);
    stepUpDelta = Float(msg.ReadDelta(0, 32));
    inventory.weapons = msg.ReadBits(PRIVATE_WEAPONS_BITS);
    inventory.armor = msg.ReadBits(ARMOR_BITS) & 0xFF;
    inventory.powerups = msg.ReadBits(POWERUPS_BITS);
    for (int i = 0; i < MAX_AMMO; i++) {
        const int32_t ammo = msg.ReadBits(AMMO_BITS);
        inventory.ammo[i] = ammo == AMMO_UNLIMITED_ON_WIRE ? -1 : ammo;
    }
    for (int i = 0; i < MAX_POWERUPS; i++) inventory.powerupEndTime[i] = msg.ReadBits(32);
}
