// hxMultiplayerGame: the least match: its game type and whether its server frame has run.
// wzGameLogLocal: the game log the module exports.
#pragma once

#include "baselib/containers/Dict.h"
#include "baselib/containers/List.h"
#include "baselib/text/Str.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/Game.h"
#include "matchmod/mp/ChatBudget.h"

#include <initializer_list>

class hxBitMsg;
class hxCmdArgs;
class hxDeltaBitMsg;
class hxEntity;
class hxFile;
class hxPlayer;
class hxUserInterface;

class hxMultiplayerGame {
public:
    void Reset() {
        gameType = 0;
        ranAFrame = false;
        privateClients.Clear();
        chatHistory = hxStr();
        privatePlayers = 0;
        for (mpPlayerState& state : playerState) state = mpPlayerState{};
        for (auto& times : serverUserInfoChangeTime) {
            for (int& time : times) time = 0;
        }
        for (int& time : nextUserInfoChangeTime) time = 0;
        for (hxChatBudget& budget : chatBudgets) budget.Reset();
        ResetPlayerState();
    }
    void Shutdown() { Reset(); }
    // Back to warmup after a map restart; the least match has no warmup.
    void ResetForRestart() {}

    // True when the current "si_map" does not accept the game type (empty: "si_gameType"). The
    // map accepts "DM" always and a game type its map definition enables with a true key of
    // that name; the full form would also search the maps under "maps/mp".
    bool CheckMapGameType(const char* gameType, bool quick) const;
    // The game type's number from the server info's "si_gameType" (1 "DM" to 8 "DeadZone"); an
    // unknown name is the game's error and keeps the number. The least match makes no match state.
    void SetGameType();
    // A local public chat line (AddChatLine).
    void PrintChatLine(const char* text);

    // ---- What the game core asks of the match ----
    // A client's line needs a player, is shown under the "ui_name" of its user info (the name it
    // sent is not trusted) and takes from its chat budget; a line whose two parts reach
    // CHAT_LINE_LIMIT characters is dropped. -1, the server itself, keeps the name it gives.
    void ProcessChatMessage(int clientNum, bool team, const char* name, const char* text, const char* suffix);
    static constexpr int CHAT_LINE_LIMIT = 240;
    // What a sender over its budget is told, once per flood.
    static constexpr const char* CHAT_LIMIT_NOTICE = "#str_300001";
    // A local chat line: the console, the HUD's history window, the menus' history, a sound.
    void AddChatLine(const char* line, bool team);
    void PrintMessageEvent(int clientNum, int message, int parameter1, int parameter2);
    void PrintMessage(int clientNum, const char* text);
    // The quick voice lines a client may ask for by index.
    int NumVoiceLines() const { return voiceLines.Num(); }
    void ProcessVoiceChat(int, bool, int) {}
    void SendStat(int, int) {}
    void ServerHandleVoiceMuting(int clientNum, int other, bool mute);
    void HandleServerAdminKickPlayer(int clientNum);
    void HandleServerAdminRemoveBan(const char* guid);
    void HandleServerAdminForceTeamSwitch(int clientNum);
    void UpdatePlayerRanks() {}
    // The statistics' record of a weapon hit; the least match counts them.
    void WeaponHit(const hxEntity*, const hxEntity*, int, bool) { weaponHits++; }
    int weaponHits = 0;
    void ReceiveDeathLine(hxEntity*, int, hxEntity*, int, int, bool) {}
    void ServerClientConnect(int clientNum) {
        if (clientNum < 0 || clientNum >= MAX_CLIENTS) return;
        chatBudgets[clientNum].Reset();
        playerState[clientNum] = mpPlayerState{};
        for (int& time : serverUserInfoChangeTime[clientNum]) time = 0;
    }
    void EnterGame(int clientNum);
    // The player leaves play and its entity is deleted.
    void DisconnectClient(int clientNum);
    void AddPrivateClient(int clientId);
    void RemovePrivateClient(int clientId);
    bool IsPrivateClient(int clientId) const { return privateClients.FindIndex(clientId) >= 0; }

    int gameType = 0;
    bool ranAFrame = false;
    hxList<int> privateClients;
    hxList<hxStr> voiceLines;
    // The chat lines each client may still have passed on (ProcessChatMessage).
    hxChatBudget chatBudgets[MAX_CLIENTS];
    // The user-info throttle: the game time from which each throttled variable may change again.
    int nextUserInfoChangeTime[3] = {0, 0, 0};
    // ---- What the player asks of the match: teams, announcer queue, notices, toggles and the
    // respawn check. The least match is always in warmup and queues announcer sounds by number.
    struct wzGameState {
        static constexpr int WARMUP = 1;
        static constexpr int SUDDEN_DEATH = 4;
        int currentState = WARMUP;
    };
    wzGameState* GameState() { return &gameState; }
    // With "si_autoBalance" the team with fewer playing players (the asker not counted; a tie
    // keeps the request), else the request.
    int AutoBalanceTeam(int requestedTeam, const hxPlayer* player) const;
    void SwitchPlayerTeam(int clientNum, int oldTeam, int newTeam);
    void ScheduleAnnouncerSound(int sound, float time) { announcerQueue.Append(AnnouncerSound{sound, time}); }
    void RemoveAnnouncerSound(int sound);
    void RemoveAnnouncerSoundRange(int first, int last);
    void ClearVoteNotices(int) {}
    void ToggleReady();
    void ToggleSpectate();
    void ToggleTeam();
    // Each server frame: a playing player that wants to spectate joins the spectators, a
    // spectator with a respawn due that does not is put into play.
    void CheckRespawns();
    struct AnnouncerSound {
        int sound = 0;
        float time = 0.0f;
    };
    hxList<AnnouncerSound> announcerQueue;
    wzGameState gameState;
    int lastReadyToggleTime = -1000000;

    // ---- The match state the player's HUD and team rules read --------------------------------
    // Team games are 3-6 and 8 (not 7); the flag games 4-7; game type 2 is the tourney.
    static bool IsTeamGame(int type) { return (type >= 3 && type <= 6) || type == 8; }
    static bool IsFlagGame(int type) { return type >= 4 && type <= 7; }
    static constexpr int GAME_TOURNEY = 2;
    // Buying is allowed now: a match other than the tourney whose "si_isBuyingEnabled" is set.
    bool IsBuyingEnabled() const;
    // Each team's flag: FLAG_DROPPED, FLAG_TAKEN, taken by the other team (3 for team 1's, 4 for
    // team 0's), anything else at base; the client carrying it, -1 for none.
    static constexpr int FLAG_DROPPED = 1;
    static constexpr int FLAG_TAKEN = 2;
    int flagState[2] = {0, 0};
    int flagCarrier[2] = {-1, -1};
    int assaultPointCount = 0;
    // The client has entered the game (EnterGame) and not left it.
    bool IsInGame(int clientNum) const { return clientNum >= 0 && clientNum < MAX_CLIENTS && inGame[clientNum]; }
    bool inGame[MAX_CLIENTS] = {};
    void ResetPlayerState() {
        for (bool& entered : inGame) entered = false;
        for (int team = 0; team < 2; team++) {
            flagState[team] = 0;
            flagCarrier[team] = -1;
        }
        assaultPointCount = 0;
    }

    // ---- Teams and joining, match replication, chat and printed messages ----
    static constexpr int GAMESTATE_WARMUP = 1;
    static constexpr int GAMESTATE_COUNTDOWN = 2;
    static constexpr int GAMESTATE_GAMEON = 3;
    static constexpr int GAMESTATE_SUDDENDEATH = 4;
    // A client whose "si_gameType" named no game type has no match state: every reader of the
    // match's messages and blocks leaves them alone then.
    bool HasMatchState() const;

    // The per-client numbers the snapshot carries.
    struct mpPlayerState {
        int fragCount = 0;
        int teamFragCount = 0;
        int deadZoneScore = 0;
        int wins = 0;
        int ping = 0;
    };
    mpPlayerState playerState[MAX_CLIENTS];
    int teamScore[2] = {0, 0};
    int teamControlTime[2] = {0, 0};
    bool buyingActive = false;
    int deadZoneControlFactor = 0;
    float marinePulse = 0.0f;
    float vornakPulse = 0.0f;
    int matchStartTime = 0;
    // Client numbers, best first.
    hxList<int> rankedPlayers;

    // Chat. The history keeps whole lines, each ending with a newline.
    static constexpr int CHAT_HISTORY_LIMIT = 2048;
    hxStr chatHistory;
    hxUserInterface* mainGui = nullptr;
    hxUserInterface* statSummaryGui = nullptr;
    // Where a text breaks in a window: the index of the last space before the break and of the
    // last character that fits, each -1 for none (lastFit -1: the whole text fits).
    struct TextBreak {
        int lastSpace = -1;
        int lastFit = -1;
    };
    using TextBreakFinder = TextBreak (*)(void* context, const char* text);
    // The pieces a line wraps into; every piece takes at least one character.
    static hxList<hxStr> WrapChatLine(const char* text, TextBreakFinder findBreak, void* context);
    // The history with the line appended, old lines dropped whole to stay within the limit.
    static void AppendChatHistory(hxStr& history, const char* line);
    // A language text with its "%s" and "%d" slots filled in order from the texts given (a "%d"
    // takes the text of a number); "%%" is a percent sign and any other conversion stays as
    // written: the text comes from a data file and is never a printf format.
    static hxStr FillLanguageText(const char* text, std::initializer_list<const char*> values);
    // The "ui_name" of a client 0..31; empty for any other number (255 stands for none).
    const char* ClientName(int clientNum) const;
    void ForceReady();
    // "serverForceReady": every player not yet ready is made ready, with the event for each.
    void ServerForceReady();
    static constexpr const char* SPECTATOR_SUFFIX = "spectating";

    // Teams and joining.
    void JoinTeam(const char* team);
    void ShuffleTeams();
    int NumActualClients(bool countAll, int* team0 = nullptr, int* team1 = nullptr) const;
    int NumTeamClients(int team) const;
    // "CheckTeamBalance <team> <yes event> <no event> <same-team event>": the GUI event that tells
    // the local player whether it may switch to the team.
    void CheckTeamBalance(const hxCmdArgs& args);
    void KillPlayer(int clientNum);
    void DropPlayerWeapon(int clientNum);
    void UpdatePrivatePlayerCount();
    // Bit n: client n holds a private slot.
    uint32_t privatePlayers = 0;
    // The server keeps the clients' own throttle on "ui_spectate", "ui_ready" and "ui_team", which
    // a client may skip: a change before its time is undone in the new user info (true then).
    bool ThrottleClientUserInfo(int clientNum, const hxDict& oldInfo, hxDict& newInfo);
    int serverUserInfoChangeTime[MAX_CLIENTS][3] = {};

    // Replication.
    static constexpr int PLAYER_STATES_END = MAX_CLIENTS;
    static constexpr int PLAYER_STATES_BUFFER = 8192;
    static constexpr int MAX_INSTANCE = 8;
    void WriteNetworkInfo(hxDeltaBitMsg& msg) const;
    void ReadNetworkInfo(hxDeltaBitMsg& msg);
    // The block of message 16 (without its number): every player but the one left out (-1 none).
    void WritePlayerStates(int leftOut, hxBitMsg& msg) const;
    void ClientReadPlayerStates(const hxBitMsg& msg);
    // Message 16 to a client that enters, within the player-state buffer.
    void SendPlayerStates(int clientNum) const;
    void WriteDemoPlayerStates(hxFile* file) const;
    // False (with the reason) when the demo's record cannot be the match's: the demo is refused.
    bool ReadDemoPlayerStates(hxFile* file, hxStr& refusal);
    // Entities beyond the client slots show only in the given instance.
    void RefreshInstanceVisibility(int instance);
    void EnableDamage(bool on);
};

class wzGameLogLocal final : public wzGameLog {
public:
    void Init() { active = true; }
    void Shutdown() { active = false; }
    bool IsActive() const { return active; }
    // Records the key's value for the current frame ("%g").
    void SetFloat(const char* key, float value) {
        if (!active) return;
        char text[32];
        hxStr::snPrintf(text, sizeof(text), "%g", double(value));
        frameValues.Set(key, text);
    }
    const hxDict& FrameValues() const { return frameValues; }

private:
    bool active = false;
    hxDict frameValues;
};

extern wzGameLogLocal gameLogLocal;
