// The HUD targets. The HUD is the local player's vehicle's while he sits in one, else his own;
// without a local player (a dedicated server) or that GUI, their HUD steps do nothing.
#include "matchmod/mapents/TargetHud.h"

#include "framework/Common.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"

namespace {
// An activation that finds a tip already on screen is posted again after this many seconds, as
// often as it takes for the screen to be free.
constexpr float TIP_RETRY_SECONDS = 5.1f;
// With the poll interval below, this target hides its tip no sooner than about 2100 ms after
// showing it: 2000 ms until the position is sampled, then 100 ms until the first distance check.
constexpr int TIP_SAMPLE_MS = 2000;
constexpr int TIP_POLL_MS = 100;

// Looked up anew on each call, because the player can enter or leave a vehicle between two events.
// Either HUD pointer may itself be null, so callers check the result and not just the player.
hxUserInterface* LocalHud() {
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player == nullptr) return nullptr;
    return player->vehicleSeat.IsInVehicle() ? player->vehicleSeat.GetVehicleHud() : player->hud;
}

// Casting a float outside the int range is undefined in C++, so NaN becomes 0 and the rest is
// clamped first. The bounds are 2^31, which a float holds exactly while INT32_MAX it does not.
// 99.9 gives 99, 3e9 gives INT32_MAX.
int TruncatedInt(float value) {
    if (value != value) return 0;
    if (value >= 2147483648.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return static_cast<int>(value);
}
}  // namespace

// =============================================================================================
// Tips
// =============================================================================================

HX_CLASS_DECLARATION_EVENTS(hxTarget, hxTarget_Tip)
HX_EVENT(EV_Activate, hxTarget_Tip::Event_Activate)
HX_EVENT(EV_TipOff, hxTarget_Tip::Event_TipOff)
HX_EVENT(EV_Getplayerpos, hxTarget_Tip::Event_GetPlayerPos)
HX_END_CLASS

void hxTarget_Tip::Save(hxSaveGame* savefile) const { savefile->WriteVec3(tipPlayerOrigin); }

// Must read just what Save writes. The position matters to a game saved while a tip is up, since
// the later distance checks measure from it.
void hxTarget_Tip::Restore(hxRestoreGame* savefile) { savefile->ReadVec3(tipPlayerOrigin); }

void hxTarget_Tip::Event_Activate(hxEntity* activator) {
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player == nullptr) return;
    // The flag belongs to the player, so a tip shown by another target holds this one back too.
    // The retry carries the same activator.
    if (player->tipShown) {
        PostEventAfterSec(&EV_Activate, TIP_RETRY_SECONDS, activator);
        return;
    }
    player->ShowTip(spawnArgs.GetString("text_title", ""), spawnArgs.GetString("text_tip", ""), false);
    // The reference position is taken after a delay, not now, so a player who is still running
    // when the tip appears does not lose it at once.
    PostEventAfterMs(&EV_Getplayerpos, TIP_SAMPLE_MS);
}

// Second step of the tip's chain. Without a player the old position stays and the check is still
// posted; Event_TipOff then finds no player and ends the chain.
void hxTarget_Tip::Event_GetPlayerPos() {
    if (hxPlayer* player = gameLocal.GetLocalPlayer()) tipPlayerOrigin = player->physics->OriginOf(0);
    PostEventAfterMs(&EV_TipOff, TIP_POLL_MS);
}

// Reposts itself until the player has moved away or is gone. Those two returns are the only ways
// the polling ends.
void hxTarget_Tip::Event_TipOff() {
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player == nullptr) return;
    // A straight-line distance in three dimensions, so climbing or falling counts as well. Moving
    // 60 units along one axis and 80 along another gives 100 and hides the tip; exactly 96 keeps
    // it.
    if ((player->physics->OriginOf(0) - tipPlayerOrigin).Length() > WALK_AWAY_DISTANCE) {
        player->HideTip();
        return;
    }
    PostEventAfterMs(&EV_TipOff, TIP_POLL_MS);
}

// =============================================================================================
// Objective, secrets and the exit
// =============================================================================================

HX_CLASS_DECLARATION_EVENTS(hxTarget, hxTarget_SetPrimaryObjective)
HX_EVENT(EV_Activate, hxTarget_SetPrimaryObjective::Event_Activate)
HX_END_CLASS

void hxTarget_SetPrimaryObjective::Event_Activate(hxEntity*) {
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player == nullptr || player->wristcommGui == nullptr) return;
    // Only a missing key selects the localized default. A "text" key that is present but empty
    // clears the objective.
    const hxKeyValue* text = spawnArgs.FindKey("text");
    const char* objective = text != nullptr ? text->Value().Text() : common->GetLocalizedString("#str_104253");
    player->wristcommGui->SetStateText("missionobjective", objective != nullptr ? objective : "");
}

HX_CLASS_DECLARATION_EVENTS(hxTarget, wzTarget_SecretArea)
HX_EVENT(EV_Activate, wzTarget_SecretArea::Event_Activate)
HX_END_CLASS

void wzTarget_SecretArea::Event_Activate(hxEntity*) {
    if (hxPlayer* player = gameLocal.GetLocalPlayer()) player->CountSecretArea();
}

HX_CLASS_DECLARATION_EVENTS(hxTarget, wzTarget_ExitAreaAlert)
HX_EVENT(EV_Activate, wzTarget_ExitAreaAlert::Event_Activate)
HX_END_CLASS

void wzTarget_ExitAreaAlert::Event_Activate(hxEntity*) { gameLocal.ShowExitHint(); }

// =============================================================================================
// Boss bars
// =============================================================================================

HX_CLASS_DECLARATION_EVENTS(hxTarget, wzTarget_BossBattle)
HX_EVENT(EV_Activate, wzTarget_BossBattle::Event_Activate)
HX_EVENT(EV_SetShieldPercent, wzTarget_BossBattle::Event_SetShieldPercent)
HX_EVENT(EV_SetMaxBossHealth, wzTarget_BossBattle::Event_SetMaxBossHealth)
HX_EVENT(EV_AllowShieldBar, wzTarget_BossBattle::Event_AllowShieldBar)
HX_EVENT(EV_AllowShieldWarnBar, wzTarget_BossBattle::Event_AllowShieldWarnBar)
HX_END_CLASS

void wzTarget_BossBattle::Event_Activate(hxEntity*) {
    // Found by name at each activation, so the boss may spawn after this target. The bar needs
    // both boss and player, but the sound below starts without either.
    hxEntity* boss = gameLocal.FindEntity(spawnArgs.GetString("target", ""));
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player != nullptr && boss != nullptr) player->ShowBossBar(boss);
    StartSoundByKey("snd_activate", 0, 0, false, nullptr);
}

void wzTarget_BossBattle::Event_SetMaxBossHealth(float health) {
    if (hxUserInterface* hud = LocalHud()) hud->SetStateInteger("boss_maxhealth", TruncatedInt(health));
}

void wzTarget_BossBattle::Event_AllowShieldBar(float allow) {
    hxUserInterface* hud = LocalHud();
    if (hud == nullptr) return;
    if (allow != 0.0f) {
        hud->ForwardNamedEvent("showBossShieldBar");
        // The same refresh that Event_SetShieldPercent sends, so a bar that has just been shown is
        // also told to update.
        hud->ForwardNamedEvent("updateBossShield");
    } else {
        hud->ForwardNamedEvent("hideBossShieldBar");
    }
}

void wzTarget_BossBattle::Event_AllowShieldWarnBar(float allow) {
    hxUserInterface* hud = LocalHud();
    if (hud == nullptr) return;
    if (allow != 0.0f) {
        hud->ForwardNamedEvent("showBossShieldWarn");
        hud->ForwardNamedEvent("updateBossShield");
    } else {
        hud->ForwardNamedEvent("hideBossShieldWarn");
    }
}

void wzTarget_BossBattle::Event_SetShieldPercent(float percent) {
    hxUserInterface* hud = LocalHud();
    if (hud == nullptr) return;
    // The value is stored before the event goes out, so that a HUD script answering the event
    // reads the new percentage. It is passed on unclamped.
    hud->SetStateReal("boss_shield_percent", percent);
    hud->ForwardNamedEvent("updateBossShield");
}
