// A player's hit feedback and its cursor GUI: the crosshair flash, the hit sound and the aim pulse
// when it hurts somebody, once a game frame, seen also by a spectator who follows it; and the
// name of the character in focus on the cursor.
#include "matchmod/player/Player.h"

#include "framework/Common.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AIMedic.h"
#include "sound/SoundSystem.h"

namespace {

// Shown for a character whose definition names nobody.
constexpr const char* DEFAULT_CHARACTER_NAME = "Kane";

const char* Localized(const char* text) { return common != nullptr ? common->GetLocalizedString(text) : text; }

}  // namespace

hxUserInterface* hxPlayer::CursorGui() {
    if (cursor == nullptr && uiManager != nullptr) {
        const hxKeyValue* key = spawnArgs.FindKey("cursor");
        if (key != nullptr) {
            // In a match every player gets a copy of his own: a shared one would show a remote
            // player's hit marks and crosshair events on the host's crosshair.
            const bool unique = gameLocal.isMultiplayer;
            cursor = uiManager->LookupGui(key->Value().Text(), true, unique, false);
        }
    }
    return cursor;
}

void hxPlayer::ShowHitFeedback(bool armorHit) {
    if (lastHitFeedbackFrame >= gameLocal.frameNum) return;
    lastHitFeedbackFrame = gameLocal.frameNum;
    lastHitWasArmor = armorHit;

    hxUserInterface* gui = cursor;
    bool followerSees = false;
    hxPlayer* local = gameLocal.GetLocalPlayer();
    if (local != nullptr && local != this && local->spectating && local->followedClient == entityNumber) {
        gui = local->CursorGui();
        followerSees = true;
    }
    if (gui != nullptr) gui->ForwardNamedEvent("weaponHit");
    if (!followerSees && entityNumber != gameLocal.localClientNum && entityNumber != NO_ENTITY_NUM) return;

    // An armour hit sounds only where the definition names an armour sound; one given empty
    // falls back to the ordinary hit sound.
    const char* sound = "";
    if (armorHit) {
        if (const hxKeyValue* armor = spawnArgs.FindKey("snd_armorHit")) {
            sound = armor->Value().Length() > 0 ? armor->Value().Text() : spawnArgs.GetString("snd_weaponHit");
        }
    } else {
        sound = spawnArgs.GetString("snd_weaponHit");
    }
    if (sound[0] != '\0' && soundSystem != nullptr) soundSystem->PlayLocalSound(1, sound, -1);

    if (aimedClient != -1 && mpHud != nullptr) mpHud->ForwardNamedEvent("aim_hit");
}

void hxPlayer::ShowFocusCharacter(hxEntity* character) {
    if (cursor == nullptr || character == nullptr) return;
    cursor->SetStateText("npc", Localized(character->spawnArgs.GetString("npc_name", DEFAULT_CHARACTER_NAME)));
    cursor->SetStateText("npcdesc", Localized(character->spawnArgs.GetString("npc_description", "")));
    int medicTech = 0;
    if (character->IsType(wzAIMedic::Type)) medicTech = static_cast<const wzAIMedic*>(character)->IsTech() ? 2 : 1;
    cursor->SetStateInteger("npc_medictech", medicTech);
}
