// What the match's screen files share: a client's name and clan, console variables by name, the
// rows' formatting and the team-game test of the game local.
#pragma once

#include "baselib/text/Str.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/mp/MatchLookups.h"

#include <cstdarg>
#include <cstdio>

namespace mp {

inline const char* UserInfoText(const hxPlayer* player, const char* key) {
    const int c = player != nullptr ? player->entityNumber : -1;
    return c >= 0 && c < MAX_CLIENTS ? gameLocal.userInfo[c].GetString(key, "") : "";
}
inline const char* NameOf(const hxPlayer* player) { return UserInfoText(player, "ui_name"); }
inline const char* ClanOf(const hxPlayer* player) { return UserInfoText(player, "ui_clan"); }

inline const char* CVarText(const char* name) {
    const char* text = cvarSystem != nullptr ? cvarSystem->GetCVarString(name) : nullptr;
    return text != nullptr ? text : "";
}
inline bool CVarBool(const char* name) { return cvarSystem != nullptr && cvarSystem->GetCVarBool(name); }
inline int CVarInt(const char* name) { return cvarSystem != nullptr ? cvarSystem->GetCVarInteger(name) : 0; }
inline void SetCVarText(const char* name, const char* value) {
    if (cvarSystem != nullptr) cvarSystem->SetCVarString(name, value);
}
// Only a variable the engine or the game declared: a name nobody declared is not made here.
inline void SetCVarFlag(const char* name, bool value) {
    if (hxCVar* cvar = cvarSystem != nullptr ? cvarSystem->FindCVar(name) : nullptr) cvar->SetBool(value);
}

// Team games on a multiplayer map: 3-6 and 8.
inline bool InTeamGame() { return gameLocal.isMultiplayer && hxMultiplayerGame::IsTeamGame(gameLocal.gameType); }

// A text of our own format; only the project's formats go here, never a language text.
class hxRowText {
public:
    __attribute__((format(printf, 2, 3))) hxRowText(const char* format, ...) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
    }
    operator const char*() const { return text; }
    const char* Text() const { return text; }

private:
    char text[512];
};

// The whole credits of a float amount, clamped to the int range before truncation.
inline int WholeAmount(float amount) {
    if (!(amount == amount)) return 0;
    if (amount >= 2147483520.0f) return 2147483647;
    if (amount <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<int>(amount);
}

}  // namespace mp
