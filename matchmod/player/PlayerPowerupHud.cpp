// The powerup list of a HUD: a slot for every running powerup with its icon and whole seconds
// left, and one flag light for a carried flag whatever its kind.
#include "baselib/text/Str.h"
#include "framework/decl/DeclEntityDef.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"

#include <cstdint>

namespace {

// The three flag kinds share one light instead of a slot.
bool IsFlagKind(int kind) { return kind == 4 || kind == 5 || kind == 6; }

}  // namespace

void hxPlayer::UpdatePowerupHud(hxUserInterface* gui) {
    if (gui == nullptr) return;
    const int now = gameLocal.gameTime;
    gui->ForwardNamedEvent("clearPowerups");
    int slot = 0;
    for (int kind = 0; kind < MAX_POWERUPS; kind++) {
        if (!PowerupActive(kind)) continue;
        const int32_t end = inventory.powerupEndTime[kind];
        if (end != -1 && end <= now) continue;
        if (IsFlagKind(kind)) {
            gui->SetStateInteger("powerup_flag_visible", 1);
            continue;
        }
        const hxDecl* decl = PowerupDef(kind);
        const char* icon = decl != nullptr ? static_cast<const hxDeclEntityDef*>(decl)->dict.GetString("inv_icon") : "";
        char key[32];
        hxStr::snPrintf(key, sizeof(key), "powerup%d_icon", slot);
        gui->SetStateText(key, icon);
        char left[16] = "";
        // The seconds shown count the one running: 0.2 s left shows 1. Times are whole ms, so
        // the difference fits in 64 bits however far apart they are.
        if (end != -1) hxStr::snPrintf(left, sizeof(left), "%d", int((int64_t(end) - now) / 1000) + 1);
        hxStr::snPrintf(key, sizeof(key), "powerup%d_time", slot);
        gui->SetStateText(key, left);
        hxStr::snPrintf(key, sizeof(key), "powerup%d_visible", slot);
        gui->SetStateInteger(key, 1);
        slot++;
    }
}
