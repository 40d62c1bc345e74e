// The least match: the map and game-type check, and local chat lines on the console.
#include "matchmod/MultiplayerGame.h"

#include "baselib/text/Str.h"
#include "framework/DeclEntityDef.h"
#include "framework/DeclManager.h"
#include "matchmod/GameCvars.h"
#include "matchmod/GameLocal.h"

bool hxMultiplayerGame::CheckMapGameType(const char* type, bool) const {
    const char* checked = type != nullptr && type[0] != '\0' ? type : si_gameType.StringValue();
    if (hxStr::CompareNoCase(si_gameType.StringValue(), "DM") == 0) return false;
    if (declManager == nullptr) return true;
    // Map definitions are entity-definition records; their type information stays in the engine.
    const auto* mapDef =
        static_cast<const hxDeclEntityDef*>(declManager->FindType(DECL_MAPDEF, si_map.StringValue(), false, false));
    return mapDef == nullptr || !mapDef->dict.GetBool(checked);
}

void hxMultiplayerGame::PrintChatLine(const char* text) const { gameLocal.Printf("%s\n", text); }
