// Arbitrary damage definitions dealt to a player: the input is split into a definition's keys
// and values (the keys the damage reads, any text for their values), a scale, an armour, a
// health and the match's state. Whatever the definition says, nothing crashes or overflows,
// health stays within -999 and its start, and armour never grows nor goes below 0.
#include "fuzz/support/FuzzPlayerRoom.h"
#include "fuzz/support/FuzzServices.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

const char* const KEYS[] = {"damage",       "damage_team",      "playerScale", "noGod",          "noArmor",
                            "noTeam",       "knockback",        "knockback_team", "attackerPushScale", "burn",
                            "no_air",       "hl_volumeDB",      "hl_fadeOutTime", "hl_time",      "hl_fadeInTime",
                            "dot_duration", "dot_interval",     "telefrag",    "ignore_player", "lightning_damage_effect",
                            "deathPush",    "deathPushMin",     "deathPushMax"};
constexpr int NUM_KEYS = int(sizeof(KEYS) / sizeof(KEYS[0]));

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    if (FuzzStartGame()) FuzzDecls().DefineEntity("ammo_types", {{"ammo_none", "0"}});
    hxPlayer* player = FuzzRoomPlayer();
    if (player == nullptr || size < 12) return 0;

    const uint8_t state = data[0];
    gameLocal.isMultiplayer = (state & 1) != 0;
    gameLocal.gameType = (state >> 1) & 7;
    gameLocal.serverInfo.Set("si_teamDamage", (state & 16) != 0 ? "1" : "0");
    player->godmode = (state & 32) != 0;
    player->undying = (state & 64) != 0;
    player->team = (state >> 7) & 1;
    const int startHealth = int(int8_t(data[1]));
    player->health = startHealth;
    const int startArmor = data[2];
    player->inventory.armor = startArmor;
    const float scale = std::bit_cast<float>(uint32_t(data[3]) | uint32_t(data[4]) << 8 | uint32_t(data[5]) << 16 |
                                             uint32_t(data[6]) << 24);
    const bool self = (data[7] & 1) != 0;

    // The rest: records of (key index byte, length byte, value text).
    std::vector<std::pair<std::string, std::string>> keys;
    size_t at = 8;
    while (at + 2 <= size && keys.size() < 64) {
        const char* key = KEYS[data[at] % NUM_KEYS];
        size_t length = data[at + 1] % 24;
        at += 2;
        if (length > size - at) length = size - at;
        keys.emplace_back(key, std::string(reinterpret_cast<const char*>(data + at), length));
        at += length;
    }
    FuzzDecls().DefineEntity("damage_fuzz", keys);

    FuzzStep([&] {
        player->ReceiveDamage(self ? player : nullptr, self ? player : nullptr, hxVec3(1.0f, 0.5f, 0.0f),
                              "damage_fuzz", scale, -1);
    });
    if (player->health < -999 || (player->health > startHealth && player->health > 1)) __builtin_trap();
    if (player->inventory.armor < 0 || player->inventory.armor > startArmor) __builtin_trap();

    // Back to a living player for the next input; pending damage events go with it.
    player->CancelEvents(nullptr);
    player->SetStateBits(0);
    player->SetFlag(EF_NOKNOCKBACK, false);
    player->physicsObj.AssignLinearVelocity(hxVec3(0.0f, 0.0f, 0.0f));
    gameLocal.serverInfo.Clear();
    FuzzNet().Clear();
    return 0;
}
