// The wrist computer's objectives screen of a single-machine game: button 3 opens it over the
// inventory, the weapons owned and the objectives, newest first; map targets and scripts add,
// complete and disable. In a match no objectives GUI is loaded and only the list changes.
#include "matchmod/player/Player.h"
#include "framework/Common.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameLocal.h"

#include <cstdio>

namespace {

const char* Localized(const char* text) { return common != nullptr ? common->GetLocalizedString(text) : text; }

constexpr int OBJECTIVES_BUTTON = 0x08;   // button 3

}  // namespace

void hxPlayer::ToggleObjectives() {
    if (wristcommGui == nullptr || !objectivesEnabled) return;
    const int now = gameLocal.gameTime;
    if (wristcommOpen) {
        wristcommGui->SetActivated(false, now);
        wristcommGui->ForwardNamedEvent("wristcommHide");
    } else {
        FillObjectivesScreen();
        wristcommGui->SetActivated(true, now);
        wristcommGui->ForwardNamedEvent("wristcommShow");
    }
    wristcommOpen = !wristcommOpen;
}

void hxPlayer::FillObjectivesScreen() {
    hxUserInterface* gui = wristcommGui;
    char key[40];
    gui->SetStateInteger("inv_count", inventory.items.Num());
    for (int i = 0; i < inventory.items.Num(); i++) {
        const hxDict* item = inventory.items[i];
        // Items meant for the data pad keep their number empty here.
        if (item->GetInt("inv_pda", "0") != 0) continue;
        std::snprintf(key, sizeof(key), "inv_name_%i", i);
        gui->SetStateText(key, Localized(item->GetString("inv_name")));
        std::snprintf(key, sizeof(key), "inv_icon_%i", i);
        gui->SetStateText(key, item->GetString("inv_icon"));
        std::snprintf(key, sizeof(key), "inv_text_%i", i);
        gui->SetStateText(key, item->GetString("inv_text"));
        if (const hxKeyValue* id = item->FindKey("inv_id")) {
            std::snprintf(key, sizeof(key), "inv_id_%i", i);
            gui->SetStateText(key, id->Value().Text());
        }
    }
    for (int slot = 0; slot < MAX_WEAPONS; slot++) {
        std::snprintf(key, sizeof(key), "def_weapon%d", slot);
        const bool owned = (inventory.weapons & (1 << slot)) != 0 && spawnArgs.GetString(key)[0] != '\0';
        gui->SetStateInteger(key, owned ? 1 : 0);
    }
    UpdateObjectiveInfo();
    // The count it comes from has run down to 0 once the objectives are written.
    gui->SetStateFlag("noObjective", true);
    gui->NotifyStateChanged(gameLocal.gameTime);
}

void hxPlayer::RefreshObjectivesScreen() {
    if (wristcommGui == nullptr || !wristcommOpen) return;
    wristcommOpen = false;
    ToggleObjectives();
}

void hxPlayer::GiveObjective(const char* title, const char* text, const char* screenshot) {
    hxObjectiveInfo objective;
    objective.title = Localized(title != nullptr ? title : "");
    objective.text = Localized(text != nullptr ? text : "");
    objective.screenshot = screenshot != nullptr ? screenshot : "";
    objective.length = objective.text.Length();
    inventory.objectives.Append(objective);
    if (newObjectivesAllowed) ShowObjective("newObjective");
    RefreshObjectivesScreen();
}

void hxPlayer::CompleteObjective(const char* title) {
    const char* localized = Localized(title != nullptr ? title : "");
    for (int i = 0; i < inventory.objectives.Num(); i++) {
        if (inventory.objectives[i].title.CompareNoCase(localized) != 0) continue;
        inventory.objectives.RemoveIndex(i);
        break;
    }
    // A title that matches nothing still tells the screen.
    ShowObjective("newObjectiveComplete");
    RefreshObjectivesScreen();
}

void hxPlayer::Event_DisableObjectives() {
    if (wristcommOpen) ToggleObjectives();
    objectivesEnabled = false;
}

void hxPlayer::CheckObjectivesToggle() {
    const bool down = (usercmd.buttons & OBJECTIVES_BUTTON) != 0;
    const bool cinematic = gameLocal.inCinematic;
    if ((down && !wristcommOpen && !cinematic) || (!down && wristcommOpen) || (wristcommOpen && cinematic)) {
        ToggleObjectives();
    }
}
