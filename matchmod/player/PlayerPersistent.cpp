// The player's persistent information: the keys that carry its inventory, health and weapon
// from one map to the next, and their reader; and what a restored player rebuilds instead of
// reading it from the save.
#include "framework/console/CVarSystem.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "sound/SoundSystem.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int GAME_SOUND_WORLD = 1;
constexpr int HEARING_LOSS_CLASS = 0;
// A restored hearing loss fades back over this long; without one the fade is all but instant.
constexpr float HEARING_LOSS_RESTORE_SECONDS = 3.0f;
constexpr float NO_HEARING_LOSS_SECONDS = 0.05f;
// The damage a restored player may take, looked up once so the first hit finds them.
constexpr const char* RESTORE_PRECACHE[] = {"damage_fatalfall", "damage_hardfall", "damage_softfall",
                                            "damage_noair",     "damage_suicide",  "damage_telefrag",
                                            "dmg_shellshock",   "dmg_shellshock_nohl"};

}  // namespace

void hxPlayer::SavePersistentInfo() {
    // Entity number 4095 has no client and so no dictionary.
    if (entityNumber < 0 || entityNumber >= MAX_CLIENTS) return;
    hxDict& info = gameLocal.persistentInfo[entityNumber];
    info.Clear();
    inventory.WritePersistentInfo(info);
    info.SetInt("health", health);
    info.SetInt("current_weapon", currentWeapon);
}

void hxPlayer::RestorePersistentInfo() {
    if (entityNumber < 0 || entityNumber >= MAX_CLIENTS) return;
    hxDict& info = gameLocal.persistentInfo[entityNumber];
    // A match starts every life from the definition.
    if (gameLocal.isMultiplayer) info.Clear();
    for (int i = 0; i < info.Count(); i++) {
        const hxKeyValue* pair = info.PairAt(i);
        spawnArgs.Set(pair->Key().Text(), pair->Value().Text());
    }
    inventory.ReadPersistentInfo(spawnArgs, this);
    health = spawnArgs.GetInt("health", "100");
    if (!gameLocal.isClient) idealWeapon = spawnArgs.GetInt("current_weapon", "0");
}

void hxPlayer::RebuildAfterRestore() {
    // The saved command's angles are dropped: the delta alone keeps the view where it was, and no
    // impulse fires on the first frame.
    for (int16_t& angle : usercmd.angles) angle = 0;
    cmdAngles = hxAngles(0.0f, 0.0f, 0.0f);
    deltaViewAngles = viewAngles;
    spawnAnglesSet = true;
    usercmd.flags = 0;
    oldCmdFlags = 0;
    entityDragger.Reset();

    // The physics read back is the one to go on with, as it was saved: its owner, master and
    // contacts came with it, so it is only pointed at.
    StorePhysicsPointer(&physicsObj);
    ApplyMovementCvars();

    char key[32];
    std::snprintf(key, sizeof(key), "minRestoreHealth%d", g_skill.IntegerValue());
    health = std::max(health, spawnArgs.GetInt(key, "0"));

    const bool hearingLoss = HasStateBit(PLAYER_STATEBIT_HEARING_LOSS);
    const float seconds = hearingLoss ? HEARING_LOSS_RESTORE_SECONDS : NO_HEARING_LOSS_SECONDS;
    if (soundSystem != nullptr) soundSystem->FadeSoundClasses(GAME_SOUND_WORLD, HEARING_LOSS_CLASS, 0.0f, seconds);
    PostEventAfterSec(&EV_FinishHearingLoss, seconds, 0.0f);

    SetupCombatModel();
    // From the client's user info; entity 4095 has none and takes the key's default.
    const hxDict* info = UserInfo();
    showGun = info != nullptr && info->GetBool("ui_showGun", "0");
    for (const char* name : RESTORE_PRECACHE) gameLocal.FindEntityDef(name, false);
}
