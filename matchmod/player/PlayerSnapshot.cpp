// The player's public record as the server writes it for every client that sees the player. Its
// reader, and what the client makes of each field, is in PlayerNetwork.cpp; the private block
// in PlayerPrivate.cpp.
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/player/PlayerRecord.h"

#include <algorithm>
#include <cstdint>

namespace {

using namespace player_record;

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
    msg.WriteBits(weaponViewModel.GetSpawnId(), ENTITY_HANDLE_BITS);
    msg.WriteBits(weaponWorldModel.GetSpawnId(), ENTITY_HANDLE_BITS);
    msg.WriteBits(followedClient >= 0 && followedClient <= MAX_CLIENTS ? followedClient : FOLLOWED_NONE,
                  FOLLOWED_BITS);
    msg.WriteBits(weaponGone ? 1 : 0, 1);
    msg.WriteBits(lagged ? 1 : 0, 1);
    msg.WriteBits(isChatting ? 1 : 0, 1);
    msg.WriteBits(enterGameTime, ENTER_TIME_BITS);
    msg.WriteBits(KillerOnWire(lastKiller), KILLER_BITS);
    msg.WriteBits(weapon != nullptr ? 1 : 0, 1);
    if (weapon != nullptr) weapon->WriteToSnapshot(msg);
    msg.WriteBits(inBuyZone ? 1 : 0, 1);
    msg.WriteBits(CashOnWire(cash), CASH_BITS);
}
