// Server info and client user info: the server-info variables the engine hands the game, their
// republication by a relay, the names a server makes unique, the throttle on the local user's
// team, ready and spectate changes, and the look-ups of a client by number and name.
#include "baselib/containers/CmdArgs.h"
#include "baselib/msg/BitMsg.h"
#include "baselib/text/Str.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "framework/async/NetworkSystem.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/PrintableText.h"
#include "matchmod/player/Player.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int GAMEMSG_SERVERINFO = 8;
constexpr int MAX_GAME_MESSAGE_SIZE = 8192;

struct hxThrottledVar {
    const char* name;
    const char* label;
    int seconds;
};

const hxThrottledVar kThrottled[3] = {
    {"ui_spectate", "#str_106738", 8},
    {"ui_ready", "#str_106737", 5},
    {"ui_team", "#str_101991", 5},
};

// Game message 8: the dictionary as changes against an empty one.
void WriteServerInfoMessage(hxBitMsg& msg, uint8_t* buffer, const hxDict& info) {
    msg.Init(buffer, MAX_GAME_MESSAGE_SIZE);
    msg.BeginWriting();
    msg.WriteBits(GAMEMSG_SERVERINFO, 8);
    msg.WriteDictDelta(info, nullptr);
}

// The language text comes from a pak: it is never used as a format. Its first "%s" takes the
// label and its first "%d" (or "%i") the seconds; "%%" is a percent sign and any other
// conversion stays as written.
hxStr FormatThrottleLine(const char* text, const char* label, int seconds) {
    hxStr line;
    bool labelDone = false;
    bool secondsDone = false;
    for (const char* p = text; *p != '\0'; p++) {
        if (p[0] == '%' && p[1] == '%') {
            line.AppendChar('%');
            p++;
        } else if (p[0] == '%' && p[1] == 's' && !labelDone) {
            line.AppendText(label);
            labelDone = true;
            p++;
        } else if (p[0] == '%' && (p[1] == 'd' || p[1] == 'i') && !secondsDone) {
            char number[16];
            hxStr::snPrintf(number, sizeof(number), "%d", seconds);
            line.AppendText(number);
            secondsDone = true;
            p++;
        } else {
            line.AppendChar(*p);
        }
    }
    return line;
}

}  // namespace

// =============================================================================================
// Server info
// =============================================================================================

void hxGameLocal::SetServerInfoDict(const hxDict* newInfo) {
    // A time limit changed in play (a vote, an admin) moves the end: the warnings queued for the
    // old end would call a minute that is not the last.
    bool timeLimitChanged = false;
    if ((isClient || isListenServer) && multiplayerGame.CurrentMatchState() == GAMESTATE_GAMEON) {
        const int newLimit = newInfo != nullptr ? newInfo->GetInt("si_timelimit") : 0;
        timeLimitChanged = serverInfo.GetInt("si_timelimit") != newLimit;
    }
    if (newInfo != nullptr) {
        serverInfo = *newInfo;
    } else {
        serverInfo.Clear();
    }
    if (timeLimitChanged) {
        multiplayerGame.ClearAnnouncerSounds();
        multiplayerGame.ScheduleTimeLimitWarnings();
    }
    // A client hands the dictionary to the engine's session, which hands it back here: the
    // second call only stores it.
    static bool handingOn = false;
    if (handingOn) return;
    struct Guard {
        Guard() { handingOn = true; }
        ~Guard() { handingOn = false; }
    } guard;

    if (isRepeater) UpdateRepeaterInfo(true);

    if (isServer) {
        uint8_t buffer[MAX_GAME_MESSAGE_SIZE];
        hxBitMsg msg;
        WriteServerInfoMessage(msg, buffer, serverInfo);
        if (networkSystem != nullptr) networkSystem->ServerSendReliableMessage(-1, msg, false);
        return;
    }

    if (isClient) {
        if (networkSystem != nullptr) networkSystem->SetServerInfoDict(serverInfo);
        isTVClient = serverInfo.GetInt("si_tv") == 1;
    }
}

void hxGameLocal::UpdateRepeaterInfo(bool send) {
    if (!isRepeater) return;

    repeaterInfo = serverInfo;
    repeaterInfo.Set("si_tv", "1");
    repeaterInfo.Set("si_usePass", ri_useViewerPass.BoolValue() ? "1" : "0");

    // A relay of a relay keeps the first server's own name and page.
    if (ri_name.StringValue()[0] != '\0') {
        if (serverInfo.GetString("ri_origName")[0] == '\0') {
            repeaterInfo.Set("ri_origName", serverInfo.GetString("si_name"));
        }
        repeaterInfo.Set("si_name", ri_name.StringValue());
    }
    if (si_serverURL.StringValue()[0] != '\0') {
        if (serverInfo.GetString("ri_origServerURL")[0] == '\0') {
            repeaterInfo.Set("ri_origServerURL", serverInfo.GetString("si_serverURL"));
        }
        repeaterInfo.Set("si_serverURL", si_serverURL.StringValue());
    }

    if (cvarSystem != nullptr) {
        if (const hxDict* relayVars = cvarSystem->MoveCVarsToDict(CVF_REPEATER_INFO)) repeaterInfo.Copy(*relayVars);
    }
    if (networkSystem == nullptr) return;
    networkSystem->RepeaterSetInfoDict(repeaterInfo);

    if (send) {
        uint8_t buffer[MAX_GAME_MESSAGE_SIZE];
        hxBitMsg msg;
        WriteServerInfoMessage(msg, buffer, repeaterInfo);
        networkSystem->RepeaterSendReliableMessage(-1, msg, false, -1);
    }
}

bool hxGameLocal::ServerInfoNeedsMapChange() const {
    if (cvarSystem == nullptr) return false;
    const hxDict* current = cvarSystem->MoveCVarsToDict(CVF_SERVER_INFO);
    if (current == nullptr) return false;
    static const char* const kMapKeys[] = {"si_pure", "si_map", "si_fps"};
    for (int i = 0; i < current->Count(); i++) {
        const hxKeyValue* kv = current->PairAt(i);
        const hxKeyValue* held = serverInfo.FindKey(kv->Key().Text());
        if (held == nullptr) return true;
        for (const char* key : kMapKeys) {
            if (hxStr::CompareNoCase(kv->Key().Text(), key) == 0 &&
                hxStr::CompareNoCase(kv->Value().Text(), held->Value().Text()) != 0) {
                return true;
            }
        }
    }
    return false;
}

// =============================================================================================
// User info
// =============================================================================================

hxDict* hxGameLocal::SetClientUserInfo(int clientNum, const hxDict* newInfo, bool client) {
    isClient = client;
    if (clientNum < 0 || clientNum >= MAX_CLIENTS) return nullptr;

    bool modified = false;
    if (newInfo != nullptr) {
        const hxDict previous = userInfo[clientNum];
        userInfo[clientNum] = *newInfo;
        // A change the client's own throttle should have held back is undone and sent back.
        if (!isClient && isMultiplayer &&
            multiplayerGame.ThrottleClientUserInfo(clientNum, previous, userInfo[clientNum])) {
            modified = true;
        }
    } else {
        userInfo[clientNum].Clear();
    }

    if (!isClient) {
        // A long name would leave no room for the player's chat lines: it is cut before the marks
        // that make it unique.
        hxStr name = LimitPlayerName(StripControlCharacters(userInfo[clientNum].GetString("ui_name")).Text());
        if (name.Length() != int(std::strlen(userInfo[clientNum].GetString("ui_name")))) modified = true;
        // A name that reads as a number would be taken for a client number by the commands.
        if (hxStr::IsNumeric(name.Text())) {
            name.AppendChar('_');
            modified = true;
        }
        for (int i = 0; i < numClients && i < MAX_CLIENTS; i++) {
            if (i == clientNum || entities[i] == nullptr || !entities[i]->IsType(hxPlayer::Type)) continue;
            // A colour escape does not make a name another: it reads the same on every screen, and
            // "kick" and "kill" find names without their colours.
            if (hxStr::CompareNoCaseIgnoringColors(name.Text(), userInfo[i].GetString("ui_name")) != 0) continue;
            name.AppendChar('_');
            modified = true;
            i = -1;   // every other name again
        }
        if (modified) userInfo[clientNum].Set("ui_name", name.Text());
    } else {
        // A name the server sends is shown as the server prints names: without control characters.
        const char* given = userInfo[clientNum].GetString("ui_name");
        const int givenLength = int(std::strlen(given));
        const hxStr printable = StripControlCharacters(given);
        if (printable.Length() != givenLength) userInfo[clientNum].Set("ui_name", printable.Text());
    }

    if (entities[clientNum] != nullptr && entities[clientNum]->IsType(hxPlayer::Type)) {
        if (static_cast<hxPlayer*>(entities[clientNum])->ApplyUserInfo(userInfo[clientNum])) modified = true;
    }
    if (!isClient) multiplayerGame.EnterGame(clientNum);

    if (!modified) return nullptr;
    correctedUserInfo = userInfo[clientNum];
    return &correctedUserInfo;
}

const hxDict* hxGameLocal::GetClientUserInfo(int clientNum) {
    if (!IsClientInGame(clientNum)) return nullptr;
    return &userInfo[clientNum];
}

bool hxGameLocal::IsClientInGame(int clientNum) {
    return clientNum >= 0 && clientNum < MAX_CLIENTS && entities[clientNum] != nullptr &&
           entities[clientNum]->IsType(hxPlayer::Type);
}

void hxGameLocal::ThrottleUserInfoChanges() {
    if (localClientNum < 0 || localClientNum >= MAX_CLIENTS || cvarSystem == nullptr) return;
    const hxDict& info = userInfo[localClientNum];
    for (int row = 0; row < 3; row++) {
        const hxThrottledVar& var = kThrottled[row];
        const hxStr value(cvarSystem->GetCVarString(var.name));
        const hxStr held(info.GetString(var.name));
        if (hxStr::CompareNoCase(value.Text(), held.Text()) == 0) continue;
        int& nextAllowed = multiplayerGame.nextUserInfoChangeTime[row];
        if (realClientTime < nextAllowed) {
            const int seconds = (nextAllowed - gameTime) / 1000 + 1;
            const hxStr line = FormatThrottleLine(common->GetLocalizedString("#str_104299"),
                                                  common->GetLocalizedString(var.label), seconds);
            multiplayerGame.PrintChatLine(line.Text());
            cvarSystem->SetCVarString(var.name, held.Text());
        } else {
            nextAllowed = gameTime + var.seconds * 1000;
        }
    }
}

hxDict* hxGameLocal::GetClientPersistentInfo(int clientNum) {
    if (clientNum < 0 || clientNum >= MAX_CLIENTS) return nullptr;
    persistentInfo[clientNum].Clear();
    hxEntity* entity = entities[clientNum];
    if (entity != nullptr && entity->IsType(hxPlayer::Type)) static_cast<hxPlayer*>(entity)->SavePersistentInfo();
    return &persistentInfo[clientNum];
}

void hxGameLocal::SetClientPersistentInfo(int clientNum, const hxDict* info) {
    if (clientNum < 0 || clientNum >= MAX_CLIENTS) return;
    if (info != nullptr) {
        persistentInfo[clientNum] = *info;
    } else {
        persistentInfo[clientNum].Clear();
    }
}

// Nothing is written for an empty slot; a slot holding something else than a player has an
// empty text.
void hxGameLocal::CopyClientUserInfo(int clientNum, const char* key, char out[64]) {
    if (clientNum < 0 || clientNum >= MAX_CLIENTS || entities[clientNum] == nullptr) return;
    if (IsClientInGame(clientNum)) {
        hxStr::Copynz(out, userInfo[clientNum].GetString(key), 64);
    } else {
        out[0] = '\0';
    }
}

void hxGameLocal::GetClientName(int clientNum, char out[64]) { CopyClientUserInfo(clientNum, "ui_name", out); }
void hxGameLocal::GetClientClan(int clientNum, char out[64]) { CopyClientUserInfo(clientNum, "ui_clan", out); }

int hxGameLocal::GetNextClientNum(int clientNum) const {
    const int n = numClients;
    if (n <= 0) return 0;
    int tried = 0;
    for (int i = 1; i <= n; i++) {
        // Kept non-negative whatever slot the caller starts from.
        tried = ((clientNum + i) % n + n) % n;
        if (entities[tried] != nullptr && entities[tried]->IsType(hxPlayer::Type)) return tried;
    }
    return tried;
}

hxPlayer* hxGameLocal::GetClientByCmdArgs(const hxCmdArgs& args) const {
    const char* text = args.Argv(1);
    if (text[0] == '\0') return nullptr;
    auto playerAt = [this](int slot) -> hxPlayer* {
        hxEntity* entity = entities[slot];
        return entity != nullptr && entity->IsType(hxPlayer::Type) ? static_cast<hxPlayer*>(entity) : nullptr;
    };
    if (hxStr::IsNumeric(text)) {
        const int number = std::atoi(text);
        if (number == MAX_CLIENTS) return nullptr;
        // A number of no slot names nobody: taken as slot 0 it had "kick" or "kill" strike a
        // bystander (a name that begins with digits, "42_", arrives split, as 42).
        const bool inSlots = number >= 0 && number < numClients && number < MAX_CLIENTS;
        if (inSlots || number == NO_ENTITY_NUM) {
            if (hxPlayer* player = playerAt(number)) return player;
        }
    } else {
        for (int i = 0; i < numClients && i < MAX_CLIENTS; i++) {
            hxPlayer* player = playerAt(i);
            if (player != nullptr &&
                hxStr::CompareNoCaseIgnoringColors(userInfo[i].GetString("ui_name"), text) == 0) {
                return player;
            }
        }
    }
    Printf("Player '%s' not found\n", text);
    return nullptr;
}
