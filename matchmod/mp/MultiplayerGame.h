// hxMultiplayerGame: the match: its game type and state, players' scores and ranks, teams, votes,
// chat, buying and the messages that carry it all to clients.
#pragma once

#include "baselib/containers/Dict.h"
#include "baselib/containers/List.h"
#include "baselib/text/Str.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/Game.h"
#include "matchmod/mp/BuyingConstants.h"
#include "matchmod/mp/ChatBudget.h"
#include "matchmod/mp/GameLog.h"
#include "matchmod/mp/GameState.h"
#include "matchmod/mp/TourneyGUI.h"
#include "matchmod/mp/VoteData.h"
#include "renderer/RenderDefs.h"

#include <initializer_list>

class hxBitMsg;
class hxCmdArgs;
class hxDeltaBitMsg;
class hxEntity;
class wzCTF_AssaultPoint;
class hxFile;
class hxMessageSender;
class hxPlayer;
class hxItem;
class hxListGUI;
class hxMaterial;
class hxUserInterfaceManager;
class hxUserInterface;
struct wzServerAdminData;

class hxMultiplayerGame {
public:
    // Map start: the match data cleared, its GUIs loaded, the carrier lights rebuilt.
    void Reset();
    void Shutdown();
    // Back to warmup after a map restart (server).
    void ResetForRestart();

    // The game type's number from the server info's "si_gameType" (1 "DM" to 8 "DeadZone"); an
    // unknown name is the game's error and keeps the number. The match state follows the type.
    void SetGameType();
    // A local public chat line (AddChatLine).
    void PrintChatLine(const char* text);

    // ---- What the game core asks of the match ----
    // A client's line needs a player, is shown under the "ui_name" of its user info (the name it
    // sent is not trusted) and takes from its chat budget; a line whose two parts reach
    // CHAT_LINE_LIMIT characters is dropped. -1, the server itself, keeps the name it gives.
    void ProcessChatMessage(int clientNum, bool team, const char* name, const char* text, const char* suffix);
    static constexpr int CHAT_LINE_LIMIT = 240;
    // Chat names and texts are read into 128 bytes at either end: a longer part would reach its
    // readers cut, so a line with one is refused as a line too long.
    static constexpr int CHAT_TEXT_LIMIT = 127;
    // What a sender over its budget is told, once per flood.
    static constexpr const char* CHAT_LIMIT_NOTICE = "#str_300001";
    // What the sender of a line too long to pass on is told; the line takes from the budget first.
    static constexpr const char* CHAT_TOO_LONG_NOTICE = "#str_300002";
    // A local chat line: the console, the HUD's history window, the menus' history, a sound.
    void AddChatLine(const char* line, bool team);
    void PrintMessageEvent(int clientNum, int message, int parameter1, int parameter2);
    void PrintMessage(int clientNum, const char* text);
    // Server: message 15; a spectator's or an unknown command is ignored.
    void ProcessVoiceChat(int clientNum, bool team, int position);
    void ServerHandleVoiceMuting(int clientNum, int other, bool mute);
    void HandleServerAdminKickPlayer(int clientNum);
    void HandleServerAdminRemoveBan(const char* guid);
    void HandleServerAdminForceTeamSwitch(int clientNum);
    void UpdatePlayerRanks(int mode = 0);
    // A weapon hit: counted, and recorded by the statistics manager.
    void WeaponHit(const hxEntity* attacker, const hxEntity* victim, int weapon, bool firstHit);
    int weaponHits = 0;
    // A kill line received: shown as ShowKillLine shows it.
    void ReceiveDeathLine(hxEntity* attacker, int attackerScore, hxEntity* victim, int victimScore, int method,
                          bool quad);
    void ServerClientConnect(int clientNum) {
        if (clientNum < 0 || clientNum >= MAX_CLIENTS) return;
        chatBudgets[clientNum].Reset();
        playerState[clientNum] = mpPlayerState{};
        // A reconnect may reuse the slot without a drop: the new connection enters afresh.
        inGame[clientNum] = false;
        for (int& time : serverUserInfoChangeTime[clientNum]) time = 0;
        mapListAnswerTimes[clientNum] = 0;
        voteCallTimes[clientNum] = 0;
    }
    void EnterGame(int clientNum);
    // A client's player entity was made: its record starts afresh and the local player's HUD
    // takes the tourney's parts.
    void SpawnPlayer(int clientNum);
    // The player leaves play and its entity is deleted.
    void DisconnectClient(int clientNum);
    void AddPrivateClient(int clientId);
    void RemovePrivateClient(int clientId);
    bool IsPrivateClient(int clientId) const { return privateClients.FindIndex(clientId) >= 0; }

    int gameType = 0;
    // The game type of the server's last match state (0 before one): the snapshot's match block
    // is laid out for it, whatever this client runs.
    int serverStateGameType = 0;
    bool ranAFrame = false;
    hxList<int> privateClients;
    // The chat lines each client may still have passed on (ProcessChatMessage).
    hxChatBudget chatBudgets[MAX_CLIENTS];
    // The user-info throttle: the game time from which each throttled variable may change again.
    int nextUserInfoChangeTime[3] = {0, 0, 0};
    // ---- What the player asks of the match: teams, announcer queue, notices, toggles and the
    // respawn check. Announcer sounds are queued by number.
    using wzGameState = ::wzGameState;
    // The match state of the game type; null until SetGameType made one.
    wzGameState* GameState() const { return gameState; }
    // The match state's number; 0 while there is no match state (an unknown game type).
    int CurrentMatchState() const { return gameState != nullptr ? gameState->currentState : 0; }
    // With "si_autoBalance" the team with fewer playing players (the asker not counted; a tie
    // keeps the request), else the request.
    int AutoBalanceTeam(int requestedTeam, const hxPlayer* player) const;
    void SwitchPlayerTeam(int clientNum, int oldTeam, int newTeam);
    void AnnounceTeamJoin(int clientNum);
    void ScheduleAnnouncerSound(int sound, float time, int instance = -1, bool interruptible = false);
    void RemoveAnnouncerSound(int sound);
    void RemoveAnnouncerSoundRange(int first, int last);
    void ToggleReady();
    void ToggleSpectate();
    void ToggleTeam();
    // Each server frame: a playing player that wants to spectate joins the spectators, one that
    // asked to play is put into play when the match state has room for it. The given player
    // (a new game's) is treated as having asked.
    void CheckRespawns(hxPlayer* given = nullptr);
    struct AnnouncerSound {
        int sound = 0;
        float time = 0.0f;
        int instance = -1;   // -1: every instance
        bool interruptible = false;
    };
    hxList<AnnouncerSound> announcerQueue;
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
    // ---- Kill scoring: frags counted per client and method of death -----------------------
    // Methods are weapon slots 0-15, 16 any other death, 17 a telefrag. A killer other than the
    // victim gains the frag; a death with no killer, or by the victim's own hand, is counted as
    // the victim's suicide. lastFrag keeps the last scoring for the kill line.
    static constexpr int FRAG_METHODS = 18;
    // The counting of one scored death, called by ScoreFrag.
    void CountFrag(hxPlayer* victim, hxPlayer* killer, int method);
    void ResetFrags();
    int32_t frags[MAX_CLIENTS] = {};
    int32_t fragsByMethod[MAX_CLIENTS][FRAG_METHODS] = {};
    int32_t deaths[MAX_CLIENTS] = {};
    int32_t suicides[MAX_CLIENTS] = {};
    struct FragRecord {
        int victim = -1;
        int killer = -1;   // -1 none
        int method = -1;
    };
    FragRecord lastFrag;

    // ---- The match object: what it holds, its lifecycle, the game types and helpers ----------
    hxMultiplayerGame();
    ~hxMultiplayerGame();
    hxMultiplayerGame(const hxMultiplayerGame&) = delete;
    hxMultiplayerGame& operator=(const hxMultiplayerGame&) = delete;
    // Clears the per-map data; team scores, private players and the team powerups stay.
    void Clear();
    // What a new map or the game's end forgets beside: the game type, clients in game, private
    // clients, chat, the user-info throttle and the frag counts.
    void ClearSession();
    void Precache();
    void ClearMap();
    static const char* GameTypeDisplayName(const char* name);
    const char* UpdateGameTypeDisplayName();
    static const char* MenuGameTypeName(int index);
    static int MenuGameTypeIndex(const char* name);
    bool IsInGame(const hxPlayer* player) const;
    bool WantsRespawn(const hxPlayer* player) const;
    static bool IsValidTeam(int team) { return unsigned(team) < 2u; }
    void SetPlayerVote(int clientNum, int value);
    // The three components of a vector into the GUI's float states named by the format, filled
    // with the index and the component's number 1 to 3.
    static void SetGuiVector(hxUserInterface* gui, const char* format, int index, float x, float y, float z);
    void AddTeamPowerup(int powerup, int duration, int team);
    void RenewTeamPowerups(int team);
    void UpdateTeamPowerups();
    void BeginVote(int caller, int kind, const char* argument);
    // The entity number of a player the per-player operations accept; -1 (with the warning
    // "hxMultiplayerGame::<operation>() - ...") for null or a number above 31.
    static int CheckedPlayerNumber(const hxPlayer* player, const char* operation);
    // The player's frag score, 0 for null.
    int ScoreOf(const hxPlayer* player) const;

    static constexpr int NUM_GAME_TYPES = 8;
    static constexpr int TEAM_MARINE = 0;
    static constexpr int TEAM_VORNAK = 1;
    static constexpr int NUM_TEAM_POWERUPS = 5;
    static constexpr int VOTE_NONE = 14;
    static constexpr int ANNOUNCER_SOUND_COUNT = 57;
    static constexpr int ANNOUNCER_SOUND_NONE = 57;
    // Announcer sounds the match state queues.
    static constexpr int AS_ONE = 0;
    static constexpr int AS_TWO = 1;
    static constexpr int AS_THREE = 2;
    static constexpr int AS_FIGHT = 5;
    static constexpr int AS_SUDDEN_DEATH = 6;
    static constexpr int AS_PREPARE_TO_FIGHT = 15;
    // Printed message events of the match rules.
    static constexpr int MSG_SUDDEN_DEATH = 7;
    static constexpr int MSG_TIME_LIMIT = 10;
    static constexpr int MSG_FRAG_LIMIT = 11;
    static constexpr int MSG_LEAD_LOST = 15;
    static const char* const gameTypeNames[NUM_GAME_TYPES];
    static const char* const teamNames[2];
    static const char* const announcerSounds[ANNOUNCER_SOUND_COUNT];


    // ---- Scores, ranks and kill lines; match frames, announcer and limits; map-start reset ----
    // The per-client record; whether the client is in game is inGame above.
    struct mpPlayerState {
        int ping = 0;
        int fragCount = 0;
        int teamFragCount = 0;
        int deadZoneScore = 0;
        int wins = 0;
        int vote = 0;
        bool scoreBoardUp = false;
    };
    struct mpTeamPowerup {
        int powerup = 0;
        int remainingTime = 0;
        bool grantPending = false;
        int endTime = 0;
    };
    struct mpRankedPlayer {
        hxPlayer* player = nullptr;
        int score = 0;
    };
    struct mpTeamRank {
        int team = 0;
        int score = 0;
    };

    mpTeamPowerup teamPowerups[2][NUM_TEAM_POWERUPS] = {};
    hxList<int> assaultPoints;
    hxUserInterface* statSummaryGui = nullptr;
    wzTourneyGUI tourneyGui;
    int deadZoneControlFactor = 0;
    int deadZonePowerupCount = 0;
    float marinePulse = 0.0f;
    float vornakPulse = 0.0f;
    bool buyingActive = false;
    int nextPingUpdateTime = 0;
    mpPlayerState playerState[MAX_CLIENTS] = {};
    // The relay viewer's scoreboard (entity 4095 has no client slot).
    bool viewerScoreBoardUp = false;
    wzGameState* gameState = nullptr;
    int voteKind = VOTE_NONE;
    int voteDeadline = 0;
    int voteActionTime = 0;
    int yesCount = 0;
    int noCount = 0;
    hxStr voteArgument;
    hxStr voteText;
    // The client a running vote would kick, -1 once that player has left: the slot may hold
    // somebody else by the time the vote is carried out.
    int voteKickClient = -1;
    bool localPlayerVoted = false;
    int menuPlayerClients[MAX_CLIENTS] = {};
    hxStr menuPlayerNames[MAX_CLIENTS];
    hxStr gameTypeDisplayName;
    hxList<int> serverMapIndices;
    int mapListRequests = 0;
    int matchStartTime = 0;
    hxUserInterface* buyMenuGui = nullptr;
    hxUserInterface* scoreBoard = nullptr;
    hxUserInterface* mainGui = nullptr;
    hxUserInterface* msgModeGui = nullptr;
    int currentMenu = 0;
    int nextMenu = 0;
    int powerupLightHandles[5] = {-1, -1, -1, -1, -1};
    hxStr chatHistory;
    hxStr adminConsoleHistory;
    int statsSelectionRow = -1;
    int statsSelectionList = 0;
    hxList<mpRankedPlayer> rankedPlayers;
    hxList<hxPlayer*> unrankedPlayers;
    mpTeamRank teamRanks[2] = {};
    int lastSummaryAnnounceTime = 0;
    bool pureReady = false;
    bool announcerInterruptible = false;
    int userInfoChangeTimes[3] = {};
    int nextVoiceChatTime = 0;
    int privatePlayers = 0;
    int currentAnnouncerSound = ANNOUNCER_SOUND_NONE;
    float announcerEndTime = 0.0f;
    int teamScore[2] = {};
    int teamControlTime[2] = {};

    // ---- What the match state asks of the rest of the match --------------------------------
    void ClearTeamScores();
    // At least "si_minPlayers" (never fewer than 2) in-game players who do not want to
    // spectate, both teams manned in a team game, every one of them ready.
    bool AllPlayersReady(hxStr* reason = nullptr) const;
    void SetPlayerScore(hxPlayer* player, int value);
    void SetPlayerTeamScore(hxPlayer* player, int value);
    void RefreshBuyMenu();
    // A purchase the buyer's own state refuses: said on the console and in the buy menu.
    void ShowBuyRefusal(const char* text);
    void StartSummary();
    // The last match's summary closes as the next match starts.
    void CloseSummary();
    void ScheduleTimeLimitWarnings();
    void SendInitialMessages(const hxMessageSender& sender, int clientNum);
    hxPlayer* FragLimitHit();
    hxPlayer* FragLeader();
    bool TimeLimitHit() const;
    // Message 25: the local player's move into another instance; the map is spawned again for it.
    void ClientSetInstance(hxBitMsg& msg);
    int buyMenuRefreshes = 0;

    // The player whose place the next frame shows on the local HUD; 0 none.
    hxEntityHandle rankNoticeEntity;
    // Scores stay within these after every set or add; wins likewise.
    static constexpr int SCORE_MIN = -100;
    static constexpr int SCORE_MAX = 999;
    static constexpr int WINS_MAX = 100;
    static constexpr int RANK_DEFAULT = 0;
    static constexpr int RANK_FRAGS = 1;
    static constexpr int RANK_TEAM_FRAGS = 2;
    static constexpr int RANK_FRAGS_AND_TEAM_FRAGS = 3;
    static constexpr int RANK_WINS = 4;
    void AddPlayerScore(hxPlayer* player, int amount);
    void AddPlayerTeamScore(hxPlayer* player, int amount);
    void AddPlayerWin(hxPlayer* player, int amount);
    void SetPlayerWin(hxPlayer* player, int value);
    void SetPlayerDeadZoneScore(hxPlayer* player, float value);
    int GetPlayerScore(const hxPlayer* player) const;
    int GetPlayerTeamScore(const hxPlayer* player) const;
    int GetPlayerWins(const hxPlayer* player) const;
    float GetPlayerDeadZoneScore(const hxPlayer* player) const;
    void AddTeamScore(int team, int amount);
    int TeamFragTotal(int team) const;
    int TeamTeamFragTotal(int team) const;
    // -1 when the player is not ranked (tie left as it was).
    int GetPlayerRank(const hxPlayer* player, bool& tie) const;
    static hxStr BuildRankText(int rank, bool tie, int score);
    void SortTeamRanks();
    // Server: a death scored by the game type's rules, then the kill line to the victim's instance;
    // a killer that is no player (a monster) scores as the world and is named on the line.
    void ScoreFrag(hxPlayer* victim, hxPlayer* attacker, int method, hxEntity* killer = nullptr);
    // A tourney player whose arena is still counting down to its start.
    bool InArenaWarmup(const hxPlayer* player) const;
    void SendKillLine(hxEntity* attacker, hxPlayer* victim, int method, bool quad);
    void ShowKillLine(hxEntity* attacker, int attackerScore, hxPlayer* victim, int victimScore, int method,
                      bool quad);
    // "team=%d score=%d tks=%d" for a connected player's slot, else empty; cut to the size.
    void FormatClientScore(int clientNum, char* buffer, int size) const;

    // The server's match frame (CommonFrame first), and the frame both sides run.
    void RunFrame();
    void CommonFrame();
    void ClearAnnouncerSounds();
    void PlayAnnouncerSounds();
    bool EnoughPlayers() const;
    // With text given, what keeps the match from starting (empty when it may start).
    // The sound shader name of an announcement; "" for 57 and beyond.
    static const char* AnnouncerSoundName(int sound);
    static constexpr int ANNOUNCER_CHANNEL = 15;
    // A started sound is heard from one 4096-frame mix block (at 44.1 kHz) after the call, and the
    // length the sound system reports leaves that lead out.
    static constexpr float ANNOUNCER_START_LEAD_MSEC = 4096.0f * 1000.0f / 44100.0f;

    // The match data back to empty (the GUIs forgotten, not loaded); Reset starts with it.
    // The match GUIs, borrowed from the GUI manager, and the main menu's map list.
    void ClearGuis();
    hxListGUI* mapList = nullptr;
    hxUserInterfaceManager* mapListOwner = nullptr;   // the manager mapList goes back to
    hxEntityHandle flagEntities[2];
    // Bit n: client n holds a private slot.
    // Lights over the carriers of team flags, quad or damage boost, haste and regeneration.
    static constexpr int POWERUP_LIGHTS = 5;
    hxRenderLightParms powerupLights[POWERUP_LIGHTS];
    void UpdatePowerupLights();
    // An item (not a flag) set up again as a flat icon or as its model, as "g_simpleItems" says.
    void SetUpItemVisuals(hxItem* item);

    // ---- Teams and joining, match replication, chat and printed messages ----
    // A client whose "si_gameType" named no game type has no match state: every reader of the
    // match's messages and blocks leaves them alone then.
    bool HasMatchState() const;

    // Chat. The history keeps whole lines, each ending with a newline.
    static constexpr int CHAT_HISTORY_LIMIT = 2048;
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
    // Those of them waiting for a respawn.
    int NumTeamClientsFlagged(int team) const;
    // "CheckTeamBalance <team> <yes event> <no event> <same-team event>": the GUI event that tells
    // the local player whether it may switch to the team.
    void CheckTeamBalance(const hxCmdArgs& args);
    void KillPlayer(int clientNum);
    void DropPlayerWeapon(int clientNum);
    void UpdatePrivatePlayerCount();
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
    void WriteDemoPlayerStates(hxFile* file) const;
    // False (with the reason) when the demo's record cannot be the match's: the demo is refused.
    bool ReadDemoPlayerStates(hxFile* file, hxStr& refusal);
    // Entities beyond the client slots show only in the given instance.
    void RefreshInstanceVisibility(int instance);
    // Client: every player shown when in the instance, hidden otherwise.
    void ShowPlayersOfInstance(int instance);
    void ClientMovePlayerToInstance(hxPlayer* player, int instance);
    void EnableDamage(bool on);
    // Whole matches: a started match left without enough players ends (a tourney warms up again).
    void CheckAbortGame();

    // ---- Votes: single-kind votes (messages 9-12) and multi-field votes (28, 29) ------------
    static constexpr int VOTEKIND_RESTART = 0;
    static constexpr int VOTEKIND_TIME_LIMIT = 1;
    static constexpr int VOTEKIND_FRAG_LIMIT = 2;
    static constexpr int VOTEKIND_GAME_TYPE = 3;
    static constexpr int VOTEKIND_KICK = 4;
    static constexpr int VOTEKIND_MAP = 5;
    static constexpr int VOTEKIND_BUYING = 6;
    static constexpr int VOTEKIND_NEXT_MAP = 7;
    static constexpr int VOTEKIND_CAPTURE_LIMIT = 8;
    static constexpr int VOTEKIND_AUTOBALANCE = 10;
    static constexpr int VOTEKIND_MULTI = 11;
    static constexpr int VOTEKIND_CONTROL_TIME = 12;
    static constexpr int VOTEKIND_NONE = VOTE_NONE;
    static constexpr int PLAYER_VOTE_NONE = 0;
    static constexpr int PLAYER_VOTE_NO = 1;
    static constexpr int PLAYER_VOTE_YES = 2;
    static constexpr int PLAYER_VOTE_WAIT = 3;
    static constexpr int VOTE_STATUS_UPDATE = 0;
    static constexpr int VOTE_STATUS_FAILED = 1;
    static constexpr int VOTE_STATUS_PASSED = 2;
    static constexpr int VOTE_STATUS_ABANDONED = 3;
    static constexpr int VOTE_STATUS_CARRIED_OUT = 4;
    static constexpr int AS_VOTE_FAILED = 7;
    static constexpr int AS_VOTE_PASSED = 8;
    static constexpr int AS_VOTE_NOW = 9;
    static constexpr int MULTI_VOTE_DURATION = 30000;
    // Server: message 9 from a client, checked; the caller hears why a call is refused.
    void ServerCallVote(int clientNum, hxBitMsg& msg);
    void ClientCallVote(int kind, const char* value);
    // A client sends its vote; the server counts it (a client that may not vote is told so).
    void CastVote(int clientNum, bool yes);
    // Both sides: a vote begins (the server announces it with message 11).
    void StartVote(int caller, const char* text);
    // Both sides: the counts or the end of the vote (the server sends message 12).
    void UpdateVote(int status, int yes, int no, const wzVoteData& data);
    // Server, each frame: the tally, and a passed vote carried out 2000 ms after it passed.
    void CheckVote();
    void ExecuteVote();
    // The HUD vote notice of one client, or of all for -1, and the menu's running vote.
    void ClearVoteNotices(int clientNum);
    static void ClearHudVoteNotice(hxUserInterface* hud);
    // The localized "name" of a map's declaration; the path itself without one.
    static const char* MapDisplayName(const char* mapPath);
    static void ClientVote_f(const hxCmdArgs& args);
    static void ClientCallVote_f(const hxCmdArgs& args);
    void ClientCallMultiVote(const wzVoteData& data);
    void ServerCallMultiVote(int clientNum, hxBitMsg& msg);
    // False when the caller is not in the game (nothing starts then).
    bool ServerStartMultiVote(int clientNum, const wzVoteData& data);
    void ShowMultiVote(int caller, const wzVoteData& data);
    void ExecuteMultiVote();
    // The client whose player's "ui_name" is the name; -1 (with a developer warning) for none.
    int GetClientNumFromPlayerName(const char* name) const;
    // Keeps "si_map" on a map whose definition plays the game type (empty: "si_gameType"): true
    // when the map had to change. Check-only answers whether it would have to (never for "DM").
    // With no map for the game type it warns and answers false: the server keeps its map.
    bool EnsureMapForGameType(const char* gameType, bool checkOnly);
    // The server's maps: serverMapIndices filled (false on a client still waiting for them).
    bool ObtainMapList(int requestBit);
    void ServerSendMapList(int clientNum);
    void ClientReadMapList(hxBitMsg& msg);
    void FillMapListGui(const char* listName, const char* nameVariable, int typeIndex);
    void RefreshVoteMapList();
    void RefreshAdminMapList();
    void PrintMapList();
    static void ListMaps_f(const hxCmdArgs& args);
    int mapListAnswerTimes[MAX_CLIENTS] = {};
    // A client may call one vote every VOTE_CALL_INTERVAL ms (game time of its last call).
    static constexpr int VOTE_CALL_INTERVAL = 10000;
    int voteCallTimes[MAX_CLIENTS] = {};
    // False (with the in-progress reply) for a call too soon after the client's last one.
    bool AcceptVoteCall(int clientNum);
    wzVoteData multiVote;

    // ---- Flags, buying and cash awards, assault points and the dead zone -------------------
    static constexpr int MSG_CAPTURE_LIMIT = 12;
    static constexpr int AS_ENEMY_SCORE = 23;
    static constexpr int AS_YOU_SCORE = 24;
    static constexpr int AS_YOU_HAVE_FLAG = 30;
    static constexpr int AS_YOUR_TEAM_HAS_FLAG = 31;
    static constexpr int AS_ENEMY_HAS_FLAG = 32;
    static constexpr int AS_YOUR_TEAM_DROPS_FLAG = 33;
    static constexpr int AS_ENEMY_DROPS_FLAG = 34;
    static constexpr int AS_YOUR_FLAG_RETURNED = 35;
    static constexpr int AS_ENEMY_RETURNS_FLAG = 36;
    static constexpr int AS_TOURNEY_ADVANCE = 37;
    static constexpr int AS_TOURNEY_DONE = 47;
    static constexpr int AS_TOURNEY_START = 48;
    static constexpr int AS_TOURNEY_ELIMINATED = 49;
    static constexpr int AS_TOURNEY_WON = 50;
    // The flag game's state, null in any other game type.
    wzCTFGameState* CTFState() const;
    whDZGameState* DeadZoneState() const;
    wzTourneyGameState* TourneyState() const;
    // Whether a flag brought home by the team scores: always with one flag; with two, only once
    // the team holds the assault point next to the enemy base (or the map has none).
    bool CanCapture(int team) const;
    // The team's next point to take: from the marine end for team 0, from the Vornak end for any
    // other, the first listed point the team does not own; null when it owns them all.
    wzCTF_AssaultPoint* GetFrontAssaultPoint(int team) const;
    bool IsBuyingAllowedNow() const { return IsBuyingEnabled() && buyingActive; }
    void SetFlagEntity(hxEntity* flag, int team);
    hxEntity* GetFlagEntity(int team) const;
    void GiveTeamCash(int team, int amount);
    // The game-mode cash of the winning team (-1 a tie), then the review.
    void AwardGameModeCash(int team);
    void FlagCaptured(hxPlayer* player);
    void PlayGlobalItemAcquireSound(int defIndex);
    void AddDeadZoneControlTime(hxPlayer* player);
    void ControlZoneUpdate(int holder, int count, int code, hxEntity* zone);
    wzBuyingConstants buyingConstants;
    // Voice commands and muting (messages 15 and 26).
    void ClientVoiceChat(const hxCmdArgs& args, bool team);
    void ClientVoiceMute(int clientNum, bool mute);
    static void ClientVoiceChat_f(const hxCmdArgs& args);
    static void ClientVoiceChatTeam_f(const hxCmdArgs& args);
    static void ClientVoiceMute_f(const hxCmdArgs& args);
    // Administration, the chat entry and the weapon drop; the admin console page's output.
    void HandleServerAdminBanPlayer(int clientNum);
    static void RemoveClientFromBanList_f(const hxCmdArgs& args);
    static void ForceTeamChange_f(const hxCmdArgs& args);
    void MessageMode(const hxCmdArgs& args);
    static void ClientMessageMode_f(const hxCmdArgs& args);
    void ClientDropWeapon();
    static void ClientDropWeapon_f(const hxCmdArgs& args);
    void AddAdminConsoleText(const char* text);
    // The clock of the HUD: the countdown, else the time left (or gone without a limit), at most
    // 31 characters in a buffer that the next call overwrites.
    const char* GetTimeLeftText() const;

    // ---- The match on a client's screen: scoreboard, HUD, summary, buy menu and menus ----
    // Menu numbers of currentMenu and nextMenu.
    static constexpr int MENU_NONE = 0;
    static constexpr int MENU_MAIN = 1;
    static constexpr int MENU_MSGMODE = 2;
    static constexpr int MENU_SUMMARY = 3;
    static constexpr int MENU_BUY = 4;
    // The scoreboard lists show at most this many rows (the row counts are clamped to it).
    static constexpr int SCOREBOARD_ROWS = 16;
    void UpdateScoreboard(hxUserInterface* gui);
    void UpdateDMScoreboard(hxUserInterface* gui);
    void UpdateTeamScoreboard(hxUserInterface* gui);
    void FillTestScoreboard(hxUserInterface* gui);
    void ShowScoreboard(hxPlayer* player);
    // The place as a coloured text, the tie text first; empty for null.
    hxStr GetPlaceText(const hxPlayer* player) const;
    // The client's view and the open menu, or the scoreboard; false with nothing to draw.
    bool Draw(int clientNum);
    void UpdateHud(hxUserInterface* gui);
    void UpdateMainGui();
    void UpdateSummary(hxUserInterface* gui);
    hxStr BuildSummaryRow(const hxPlayer* player, int score);
    void UpdateBuyMenuItems();
    void PrepareBuyMenu();
    // The console command "buyMenu": the session opens the buy menu next.
    void OpenBuyMenu();
    hxUserInterface* StartMenu();
    void CloseMenu();
    void UpdatePlayerModelGui(hxUserInterface* gui);
    const hxMaterial* UpdateLevelShot();
    // The words of one menu command text; the result is the session's next command (null none),
    // owned by the match until the next call.
    const char* HandleGuiCommands(const char* text);
    // The team scores the dead-zone pulse saw last (set on its first update).
    bool pulseScoresSeen = false;
    int pulseScores[2] = {0, 0};

    // ---- The main menu's server-admin page: direct on a server, the remote console elsewhere ----
    // True when something was changed or scheduled (always on a client); a server may move the
    // record's map and restart flag.
    bool ApplyServerAdminSettings(wzServerAdminData& data);
    // The page's commands; the bool ones answer whether the menu closes.
    void AdminConsoleCommand(hxUserInterface* gui, const char* word);
    void InitServerAdmin();
    void ServerAdminUpdateMap();
    void InitServerAdminPlayer();
    bool HandleServerAdminPage();
    bool HandleServerAdminKickRow();
    bool HandleServerAdminBanRow();
    bool HandleServerAdminRemoveBanRow();
    bool HandleServerAdminSwitchTeamsRow();
};

