// Small lookups the match's files share: a language key's text, the player in a client slot and
// an integer of the server info.
#pragma once

#include "framework/Common.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"

namespace mp {

// The key itself when the language has no text for it.
inline const char* Localized(const char* key) {
    const char* text = common != nullptr && key != nullptr ? common->GetLocalizedString(key) : nullptr;
    return text != nullptr ? text : (key != nullptr ? key : "");
}

// Null for an empty slot, a number outside the slots or something that is not a player.
inline hxPlayer* PlayerInSlot(int slot) {
    hxEntity* entity = slot >= 0 && slot < MAX_CLIENTS ? gameLocal.entities[slot] : nullptr;
    return entity != nullptr && entity->IsType(hxPlayer::Type) ? static_cast<hxPlayer*>(entity) : nullptr;
}

inline const char* L(const char* key) { return Localized(key); }

// A missing key reads as 0.
inline int ServerInfoInt(const char* key) { return gameLocal.serverInfo.GetInt(key, "0"); }

// A refusal or notice to one client as a server chat line; the client looks the key up.
inline void Reply(int clientNum, const char* key, const char* suffix = "") {
    gameLocal.ServerSendChatMessage(clientNum, "server", key, suffix);
}

// A passed vote's game type as the multi-field vote carries it out: the variable set, then
// restart in place, or change to a map that has the type; with no such map back to "DM".
void CarryOutVotedGameType(const char* name, bool& restart, bool& changeMap);

}  // namespace mp
