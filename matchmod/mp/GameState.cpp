// The match state machine: the common server steps, state entry, message 21 and the client's
// reactions to a changed state.
#include "matchmod/mp/GameState.h"

#include "baselib/msg/BitMsg.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/async/NetworkSystem.h"
#include "framework/files/File.h"
#include "matchmod/game/GameCommands.h"
#include "matchmod/GameConstants.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/GameMessages.h"
#include "matchmod/player/Player.h"
#include "matchmod/mp/StatManager.h"
#include "matchmod/mp/MessageSenders.h"
#include "sound/SoundSystem.h"

#include <algorithm>

namespace {

// After this long a finished match moves to the next map rather than restarting.
constexpr int SERVER_TIME_LIMIT_MS = 28800000;
// The four fields WriteState writes ahead of a subclass's own data: 56 bits, or 7 bytes.
// UnpackState checks for them before it reads, so the two must change together.
constexpr int HEADER_BITS = 8 + 8 + 8 + 32;
// The client number the writers are given for the repeater: it matches no client.
constexpr int REPEATER_CLIENT_NUM = 4095;

hxMultiplayerGame& Match() { return gameLocal.multiplayerGame; }

// Null for an empty slot and for an entity that is no player. The index is used unchecked, so the
// caller must keep it within 0 to MAX_CLIENTS - 1.
hxPlayer* PlayerAt(int clientNum) {
    hxEntity* entity = gameLocal.entities[clientNum];
    return entity != nullptr && entity->IsType(hxPlayer::Type) ? static_cast<hxPlayer*>(entity) : nullptr;
}

// A key missing from the server info reads as 0, which the rules below take as off or no limit.
int ServerInfoInt(const char* key) { return gameLocal.serverInfo.GetInt(key, "0"); }

bool TeamGame() { return gameLocal.isMultiplayer && hxMultiplayerGame::IsTeamGame(gameLocal.gameType); }

// Falls back to the key itself, so the caller has text to show even without a translation.
const char* Localized(const char* key) {
    const char* text = common != nullptr ? common->GetLocalizedString(key) : nullptr;
    return text != nullptr ? text : key;
}

// Must run before OpenBuying, which hands out weapons from buyCarryOver: once this has cleared it,
// a player gets ammunition but no earlier weapons.
void ResetBuying(hxPlayer* player) {
    player->buyCarryOver = 0;
    player->ResetCash();
}

// Buying opens: everyone gets ammunition and the weapons bought before.
void OpenBuying() {
    if (!Match().IsBuyingEnabled()) return;
    Match().buyingActive = true;
    for (int i = 0; i < MAX_CLIENTS; i++) {
        hxPlayer* player = PlayerAt(i);
        if (player == nullptr) continue;
        GiveItemsToPlayer(player, "ammo", "");
        // The mask lets bits 0 to 27 through. They are added to the inventory, so a weapon already
        // held stays.
        player->inventory.weapons |= player->buyCarryOver & 0x0fffffff;
    }
}

}  // namespace

// =============================================================================================
// The object
// =============================================================================================

wzGameState::wzGameState(bool track) : trackPrevious(track) {
    // The copy is built with false and so holds no copy of its own, which ends the recursion after
    // one level.
    if (track) previousState = new wzGameState(false);
}

wzGameState::~wzGameState() {
    currentState = nextState = nextStateTime = fragLimitTimeout = 0;
    delete previousState;
}

// Swaps the plain copy from the constructor for whatever NewPrevious returns. An object built
// without tracking has no copy and keeps none.
void wzGameState::MakePrevious() {
    if (!trackPrevious) return;
    delete previousState;
    previousState = NewPrevious(false);
}

// Goes through CopyTo, so previousState is not shared between two objects and each deletes its
// own.
wzGameState& wzGameState::operator=(const wzGameState& other) {
    if (this != &other) other.CopyTo(*this);
    return *this;
}

bool wzGameState::operator==(const wzGameState& other) const { return SameAs(other); }

// fragLimitTimeout is left out here, in SameAs and in message 21: it is the server's own timer,
// and starting it does not count as a change to send.
void wzGameState::CopyTo(wzGameState& to) const {
    to.currentState = currentState;
    to.nextState = nextState;
    to.nextStateTime = nextStateTime;
}

bool wzGameState::SameAs(const wzGameState& other) const {
    return currentState == other.currentState && nextState == other.nextState &&
           nextStateTime == other.nextStateTime;
}

void wzGameState::Clear() { currentState = nextState = nextStateTime = fragLimitTimeout = 0; }

// Both flags are needed. A player made to spectate, as at the review, without having asked for it
// keeps the frag count.
void wzGameState::PlayerSpectates(hxPlayer* player) {
    if (player == nullptr || !player->spectating || !player->wantSpectate) return;
    const int clientNum = player->entityNumber;
    if (clientNum >= 0 && clientNum < MAX_CLIENTS) Match().playerState[clientNum].fragCount = 0;
}

// =============================================================================================
// Message 21
// =============================================================================================

void wzGameState::PackState(hxBitMsg&) {}

// The order and widths here must match UnpackState. PackState comes last so that a subclass can
// add its data behind the common header.
void wzGameState::WriteState(hxBitMsg& msg) {
    msg.WriteBits(gameLocal.gameType, 8);
    msg.WriteBits(currentState, 8);
    msg.WriteBits(nextState, 8);
    msg.WriteBits(nextStateTime, 32);
    PackState(msg);
}

// False means the message was dropped with the three state fields unchanged, and ReceiveState then
// stops. The size test comes first, so a short message does not even touch serverStateGameType.
bool wzGameState::UnpackState(hxBitMsg& msg) {
    if (msg.GetRemainingReadBits() < HEADER_BITS) {
        gameLocal.DeveloperWarning("wzGameState::UnpackState: message cut short (%d bits). Ignoring",
                                   msg.GetRemainingReadBits());
        return false;
    }
    const int type = msg.ReadBits(8);
    // Stored before the comparison, so the server's game type is known even when the rest of the
    // message is ignored.
    Match().serverStateGameType = type;
    if (type != gameLocal.gameType) {
        gameLocal.DeveloperWarning("wzGameState::UnpackState: client gametype (%d) is out of sync with server (%d). "
                                   "Ignoring",
                                   gameLocal.gameType, type);
        return false;
    }
    currentState = msg.ReadBits(8);
    nextState = msg.ReadBits(8);
    nextStateTime = msg.ReadBits(32);
    return true;
}

// A clientNum of -1 is the broadcast, which is skipped while nothing differs from previousState. A
// send to one client goes out regardless and leaves previousState alone, since the other clients
// have not been told anything.
void wzGameState::SendState(const hxMessageSender& sender, int clientNum) {
    if (clientNum == -1 && previousState != nullptr && SameAs(*previousState)) return;
    static uint8_t buffer[MATCH_STATE_BUFFER];
    hxBitMsg out;
    out.Init(buffer, sizeof(buffer));
    out.BeginWriting();
    out.WriteBits(GAMEMSG_MATCH_STATE, 8);
    WriteState(out);
    sender.Send(out);
    if (clientNum != -1) return;
    // Our own broadcast brings the copy up to date (and shows the listen server's player).
    hxBitMsg back;
    // Reads the bytes just written, from the same buffer. The first 8 bits are the message number,
    // which ReceiveState does not expect, so they are taken off here.
    back.Init(buffer, sizeof(buffer));
    back.curSize = out.curSize;
    back.BeginReading();
    back.ReadBits(8);
    ReceiveState(back);
}

// Sets a fresh copy in place of previousState during the send, so the state is measured against
// that and not against the last broadcast. The real copy then returns untouched, and the next
// broadcast still finds the changes the other clients have yet to hear of.
void wzGameState::SendInitialState(const hxMessageSender& sender, int clientNum) {
    wzGameState* real = previousState;
    previousState = NewPrevious(false);
    SendState(sender, clientNum);
    delete previousState;
    previousState = real;
}

// GameStateChanged must run before the copy: it compares with previousState to tell whether the
// state is new, and after CopyTo the two would be equal. Without a local client the reactions are
// skipped but the copy is still updated.
void wzGameState::ReceiveState(hxBitMsg& msg) {
    if (!UnpackState(msg)) return;
    if (gameLocal.localClientNum >= 0) GameStateChanged();
    if (previousState != nullptr) CopyTo(*previousState);
}

// Writes the length and then the same fields as the network message, but without the message
// number, so ReadDemoState can pass the bytes straight to ReceiveState.
void wzGameState::WriteDemoState(hxFile* file) {
    if (file == nullptr) return;
    uint8_t buffer[MATCH_STATE_BUFFER];
    hxBitMsg msg;
    msg.Init(buffer, sizeof(buffer));
    msg.BeginWriting();
    WriteState(msg);
    file->WriteInt(msg.curSize);
    file->Write(buffer, msg.curSize);
}

void wzGameState::ReadDemoState(hxFile* file) {
    if (file == nullptr) return;
    int32_t size = 0;
    file->ReadInt(size);
    // The length comes from the file and must fit the buffer before anything is read into it. A
    // record under 7 bytes, an empty one included, passes here but is turned away by UnpackState
    // as shorter than the header.
    if (size < 0 || size > MATCH_STATE_BUFFER) {
        gameLocal.Warning("network demo refused: match state record of %d bytes", size);
        return;
    }
    uint8_t buffer[MATCH_STATE_BUFFER];
    const int got = file->Read(buffer, size);
    if (got != size) {
        gameLocal.Warning("network demo refused: match state record cut short");
        return;
    }
    hxBitMsg msg;
    msg.Init(buffer, sizeof(buffer));
    msg.curSize = size;
    msg.BeginReading();
    ReceiveState(msg);
}

// =============================================================================================
// Server rules
// =============================================================================================

void wzGameState::RunCommon() {
    const int now = gameLocal.gameTime;
    // The first run enters warmup, and the switch below already acts on it in the same call.
    if (currentState == GAMESTATE_INACTIVE) NewState(GAMESTATE_WARMUP);
    // The test is strict: a change due at 5000 waits through a frame at 5000 and happens at 5016.
    // nextState is cleared afterwards, because the cases below read an inactive nextState as
    // nothing scheduled yet.
    if (nextState != GAMESTATE_INACTIVE && nextStateTime < now) {
        NewState(nextState);
        nextState = GAMESTATE_INACTIVE;
    }
    const bool tourney = gameLocal.gameType == hxMultiplayerGame::GAME_TOURNEY;
    switch (currentState) {
        case GAMESTATE_GAMEREVIEW:
            // A pending nextState marks the review as already scheduled, so the stats go out once
            // and the end time is not pushed back each frame. With a pause of 20 seconds at time
            // 600000 the review lasts until 620000, in a tourney until 625000.
            if (nextState != GAMESTATE_INACTIVE) break;
            statManagerLocal.SendAllStats(-1);
            nextState = GAMESTATE_NEXTGAME;
            nextStateTime = now + g_gameReviewPause.IntegerValue() * 1000 + (tourney ? 5000 : 0);
            break;
        case GAMESTATE_NEXTGAME: {
            const int serverTime = networkSystem != nullptr ? networkSystem->ServerGetTime() : 0;
            // Tested ahead of the tourney count, so a server past the limit moves on even when the
            // tourney would have stayed on this map.
            if (serverTime > SERVER_TIME_LIMIT_MS) {
                gameLocal.sessionCommand = "nextMap";
                break;
            }
            if (nextState != GAMESTATE_INACTIVE) break;
            // The restart asked for last frame already wants a new map: cycling again would skip one.
            if (gameLocal.sessionCommand.Length() > 0) break;
            bool sameMap = false;
            // The type test guards the cast. With si_tourneyLimit 3, counts 0 to 2 keep the map;
            // at 3 the count starts over and the next map is tried.
            if (tourney && IsType(wzTourneyGameState::TYPE)) {
                auto* state = static_cast<wzTourneyGameState*>(this);
                if (state->tourneyCount < ServerInfoInt("si_tourneyLimit")) sameMap = true;
                else state->tourneyCount = 0;
            }
            // When a new map is coming the state stays at next game until the restart. If the map
            // stays, or NextMap finds no other, play goes back to warmup below.
            if (!sameMap && gameLocal.NextMap()) {
                if (cmdSystem != nullptr) cmdSystem->BufferCommandText(CMDMODE_APPEND, "serverMapRestart\n");
                break;
            }
            NewState(GAMESTATE_WARMUP);
            // The review made all players spectators. Those who did not ask for that are handed to
            // CheckRespawns once warmup has begun.
            for (int i = 0; i < std::min(gameLocal.numClients, MAX_CLIENTS); i++) {
                hxPlayer* player = PlayerAt(i);
                if (player != nullptr && !player->wantSpectate) Match().CheckRespawns(player);
            }
            break;
        }
        case GAMESTATE_WARMUP:
            // Without warmup the match starts at once, except in a tourney, which waits here for
            // ready players.
            if (ServerInfoInt("si_warmup") == 0 && !tourney) {
                NewState(GAMESTATE_GAMEON);
            } else if (Match().AllPlayersReady(nullptr)) {
                NewState(GAMESTATE_COUNTDOWN);
                nextState = GAMESTATE_GAMEON;
                // Set after NewState and before the state is next sent, as clients time their
                // countdown sounds from it. A countdown of 10 seconds begun at 30000 ends at
                // 40000.
                nextStateTime = now + ServerInfoInt("si_countDown") * 1000;
            }
            break;
        default:
            break;
    }
}

void wzGameState::Run() { RunCommon(); }

namespace {

// The clients hear of a restart before the restart's populate reaches them: a client that
// repopulated first would keep its weapon models on numbers the server's map entities now take,
// and leave over the populate checksum.
void SendMapCheck() {
    uint8_t buffer[16];
    hxBitMsg out;
    out.Init(buffer, sizeof(buffer));
    out.BeginWriting();
    out.WriteBits(GAMEMSG_MAP_CHECK, 8);
    out.WriteBits(0, 1);
    if (networkSystem != nullptr) networkSystem->ServerSendReliableMessage(-1, out, false);
}

}  // namespace

// Does the work of entering a state and sets currentState at the end, so code called from the
// switch still sees the old state. States without a case, such as the countdown, just change the
// number. Scheduling a following state is left to the caller.
void wzGameState::NewState(int newState) {
    hxMultiplayerGame& match = Match();
    const bool tourney = gameLocal.gameType == hxMultiplayerGame::GAME_TOURNEY;
    switch (newState) {
        case GAMESTATE_WARMUP:
            statManagerLocal.Init();
            statManagerLocal.BeginGame();
            if (TeamGame() && ServerInfoInt("si_shuffle") != 0) match.ShuffleTeams();
            match.ClearTeamScores();
            // A tourney keeps its players in the instances they are in; elsewhere all of them are
            // brought together in instance 0.
            if (!tourney) {
                for (int i = 0; i < MAX_CLIENTS; i++) {
                    if (hxPlayer* player = PlayerAt(i)) player->JoinInstance(0);
                }
            }
            break;
        case GAMESTATE_GAMEON: {
            SendMapCheck();
            gameLocal.MapRestart(-1);
            for (int i = 0; i < MAX_CLIENTS; i++) {
                if (hxPlayer* player = PlayerAt(i)) {
                    ResetBuying(player);
                    match.RefreshBuyMenu();
                }
            }
            OpenBuying();
            statManagerLocal.Init();
            statManagerLocal.BeginGame();
            match.matchStartTime = gameLocal.gameTime;
            fragLimitTimeout = 0;
            for (int i = 0; i < MAX_CLIENTS; i++) {
                // The local client shares this process and needs no messages, so the other
                // occupied slots are served.
                if (gameLocal.entities[i] == nullptr || i == gameLocal.localClientNum) continue;
                match.SendInitialMessages(ServerSenderToClient(i), i);
            }
            if (gameLocal.isRepeater) match.SendInitialMessages(RepeaterSenderToViewer(-1), REPEATER_CLIENT_NUM);
            for (int i = 0; i < MAX_CLIENTS; i++) {
                hxPlayer* player = PlayerAt(i);
                if (player == nullptr) continue;
                player->suddenDeathQualified = false;
                match.SetPlayerScore(player, 0);
                match.SetPlayerTeamScore(player, 0);
                // In a tourney the scores are cleared, but instance and spectating are left as
                // they are.
                if (tourney) continue;
                player->JoinInstance(0);
                // Lets back in those who were made to spectate and did not ask for it. In a team
                // game a player without a team is left as he is.
                if (!(TeamGame() && player->team == -1)) player->SwitchSpectating(player->wantSpectate);
            }
            match.ClearTeamScores();
            ui_ready.SetString("Not Ready");
            break;
        }
        case GAMESTATE_SUDDENDEATH: {
            match.PrintMessageEvent(-1, hxMultiplayerGame::MSG_SUDDEN_DEATH, -1, -1);
            for (int i = 0; i < MAX_CLIENTS; i++) {
                if (hxPlayer* player = PlayerAt(i)) player->suddenDeathQualified = false;
            }
            // The map and what players bought survive only in a team game with the restart
            // switched off. Every other sudden death restarts the map and resets cash and weapons.
            const bool keepMap = TeamGame() && ServerInfoInt("si_suddenDeathRestart") == 0;
            if (!keepMap) {
                SendMapCheck();
                gameLocal.MapRestart(-1);
            }
            // Relies on rankedPlayers being ordered with the highest score first, since the loop
            // stops at the first lower one. Scores of 20, 20 and 18 qualify the first two. The
            // flags were cleared above, so none is left from an earlier round.
            if (match.rankedPlayers.Num() > 0) {
                const int top = match.ScoreOf(match.rankedPlayers[0].player);
                for (int i = 0; i < match.rankedPlayers.Num(); i++) {
                    hxPlayer* player = match.rankedPlayers[i].player;
                    if (match.ScoreOf(player) != top) break;
                    if (player != nullptr) player->suddenDeathQualified = true;
                }
            }
            if (!keepMap) {
                for (int i = 0; i < MAX_CLIENTS; i++) {
                    if (hxPlayer* player = PlayerAt(i)) ResetBuying(player);
                }
            }
            OpenBuying();
            // Here the tied leaders play on alone. The others become spectators and lose their
            // ready flags, but wantSpectate is not written, and game on goes by that to let them
            // back in.
            if (gameLocal.gameType == 1) {
                for (int i = 0; i < MAX_CLIENTS; i++) {
                    hxPlayer* player = PlayerAt(i);
                    if (player == nullptr) continue;
                    if (player->suddenDeathQualified) {
                        player->SwitchSpectating(false);
                    } else {
                        player->ready = false;
                        player->isReady = false;
                        player->forcedReady = false;
                        player->SwitchSpectating(true);
                    }
                }
            }
            break;
        }
        case GAMESTATE_GAMEREVIEW:
            statManagerLocal.EndGame();
            // RunCommon schedules the end of the review when nothing is pending, so a leftover
            // nextState would take its place.
            nextState = GAMESTATE_INACTIVE;
            for (int i = 0; i < MAX_CLIENTS; i++) {
                hxPlayer* player = PlayerAt(i);
                if (player == nullptr) continue;
                ResetBuying(player);
                // Ready flags kept from this match would count in the next warmup and could start
                // its countdown at once.
                player->ready = false;
                player->isReady = false;
                player->forcedReady = false;
                player->SwitchSpectating(true);
            }
            break;
        default:
            break;
    }
    currentState = newState;
    // Every state change may change what can be bought and the cash (sudden death and the
    // review reset it): an open buy menu shows the new state.
    match.RefreshBuyMenu();
}

// =============================================================================================
// Client reactions
// =============================================================================================

void wzGameState::GameStateChanged() {
    hxMultiplayerGame& match = Match();
    hxPlayer* player = gameLocal.GetLocalPlayer();
    // A viewer without a player of its own reacts through the player it follows. The slot is
    // checked first because PlayerAt does not do so.
    if (player == nullptr) {
        const int followed = gameLocal.followedClient;
        if (followed >= 0 && followed < MAX_CLIENTS) player = PlayerAt(followed);
    }
    if (player == nullptr) {
        gameLocal.Warning("wzGameState::GameStateChanged() - NULL local player\n");
        return;
    }
    const int previous = previousState != nullptr ? previousState->currentState : GAMESTATE_INACTIVE;
    // A message may change just nextState or its time. The reactions below belong to entering a
    // state, so they must not repeat for that.
    if (previousState != nullptr && currentState == previous) return;
    const bool tourney = gameLocal.gameType == hxMultiplayerGame::GAME_TOURNEY;
    const int now = gameLocal.gameTime;
    switch (currentState) {
        case GAMESTATE_WARMUP:
        case GAMESTATE_COUNTDOWN:
            match.CloseSummary();
            if (!tourney) player->SetMainNotice(Localized("#str_107706"), true);
            if (soundSystem != nullptr) soundSystem->ActivateSoundWorld(true);
            // Old countdown sounds are removed first, so a second countdown does not play them
            // twice. Coming straight from the inactive state, the notice is shown without the
            // sounds.
            if (currentState == GAMESTATE_COUNTDOWN && !tourney && previous != GAMESTATE_INACTIVE) {
                match.RemoveAnnouncerSound(hxMultiplayerGame::AS_PREPARE_TO_FIGHT);
                match.RemoveAnnouncerSound(hxMultiplayerGame::AS_THREE);
                match.RemoveAnnouncerSound(hxMultiplayerGame::AS_TWO);
                match.RemoveAnnouncerSound(hxMultiplayerGame::AS_ONE);
                match.ScheduleAnnouncerSound(hxMultiplayerGame::AS_PREPARE_TO_FIGHT, float(now));
                // The time came from the server: count back from it without wrapping.
                const int64_t start = nextStateTime;
                // With game on due at 40000, the three calls fall at 37000, 38000 and 39000.
                match.ScheduleAnnouncerSound(hxMultiplayerGame::AS_THREE, float(start - 3000));
                match.ScheduleAnnouncerSound(hxMultiplayerGame::AS_TWO, float(start - 2000));
                match.ScheduleAnnouncerSound(hxMultiplayerGame::AS_ONE, float(start - 1000));
            }
            break;
        case GAMESTATE_GAMEON:
            match.CloseSummary();
            // The flag holds for one game on: it spares the notice now and is cleared, so the next
            // game on wipes the notice as usual.
            if (player->keepMainNotice) {
                player->keepMainNotice = false;
            } else {
                player->SetMainNotice("", false);
                player->SetFragNotice("", false);
            }
            if (!tourney) match.ScheduleAnnouncerSound(hxMultiplayerGame::AS_FIGHT, float(now));
            ui_ready.SetString("Not Ready");
            if (soundSystem != nullptr) soundSystem->ActivateSoundWorld(true);
            break;
        case GAMESTATE_SUDDENDEATH:
            if (soundSystem != nullptr) soundSystem->ActivateSoundWorld(true);
            match.ScheduleAnnouncerSound(hxMultiplayerGame::AS_SUDDEN_DEATH, float(now));
            player->SetMainNotice(Localized("#str_104287"), false);
            break;
        case GAMESTATE_GAMEREVIEW:
            match.buyingActive = false;
            // An arena's header ("<name> vs. <name>") is kept until its game on: the match that
            // ends must not carry its last one into the next.
            if (tourney) {
                player->keepMainNotice = false;
                player->SetMainNotice("", false);
            }
            match.StartSummary();
            break;
        default:
            break;
    }
    // A server has already started its stats in NewState, and a second Init here on a listen
    // server would run after its BeginGame.
    if (!gameLocal.isServer && (currentState == GAMESTATE_WARMUP || currentState == GAMESTATE_GAMEON)) {
        statManagerLocal.Init();
    }
    match.ScheduleTimeLimitWarnings();
}

// =============================================================================================
// Deathmatch and team deathmatch
// =============================================================================================

void wzGameState::RunGraceTimer(const char* message, int leader) {
    // Called each frame while someone leads. A fragLimitTimeout of 0 means no timer runs, so the
    // first call starts it and prints the message, whose %d takes the leader. The first call past
    // the end starts the review. A change of leader does not restart the timer, and the final
    // message names the leader passed in last.
    const int now = gameLocal.gameTime;
    if (fragLimitTimeout == 0) {
        gameLocal.DeveloperPrintf(message, leader);
        fragLimitTimeout = now + FRAG_LIMIT_GRACE_MS;
    }
    if (fragLimitTimeout >= now) return;
    NewState(GAMESTATE_GAMEREVIEW);
    Match().PrintMessageEvent(-1, hxMultiplayerGame::MSG_FRAG_LIMIT, leader, -1);
}

void wzDMGameState::Run() {
    // May change currentState, so the rules below work on the state as it is after this call.
    RunCommon();
    hxMultiplayerGame& match = Match();
    const int fragLimit = ServerInfoInt("si_fragLimit");
    if (currentState == GAMESTATE_GAMEON) {
        hxPlayer* winner = match.FragLimitHit();
        hxPlayer* first = match.rankedPlayers.Num() > 0 ? match.rankedPlayers[0].player : nullptr;
        hxPlayer* second = match.rankedPlayers.Num() > 1 ? match.rankedPlayers[1].player : nullptr;
        if (winner != nullptr) {
            RunGraceTimer("enter FragLimit timeout, player %d is leader\n", winner->entityNumber);
            return;
        }
        // It takes two ranked players to tie, so a match with one or none goes to the review when
        // time runs out.
        const bool tied = first != nullptr && second != nullptr && match.ScoreOf(first) == match.ScoreOf(second);
        // A timer is running but nobody holds a winning score any more. A tie at the limit, say 20
        // to 20 with limit 20, goes to sudden death; otherwise play goes on. The timer is cleared
        // after NewState either way, or sudden death would inherit it and cut short its first
        // leader's grace time.
        if (fragLimitTimeout != 0) {
            if (tied && match.ScoreOf(first) >= fragLimit) NewState(GAMESTATE_SUDDENDEATH);
            fragLimitTimeout = 0;
            return;
        }
        if (match.TimeLimitHit()) {
            match.PrintMessageEvent(-1, hxMultiplayerGame::MSG_TIME_LIMIT, -1, -1);
            if (!tied) {
                NewState(GAMESTATE_GAMEREVIEW);
            } else {
                fragLimitTimeout = 0;
                NewState(GAMESTATE_SUDDENDEATH);
            }
            return;
        }
        // Gives a tie at the limit one more frame. If it still stands on the next run, the branch
        // above sees the timer set and starts sudden death; if one player has pulled ahead, the
        // same timer runs on for him.
        if (tied && fragLimit > 0 && match.ScoreOf(first) >= fragLimit) {
            fragLimitTimeout = gameLocal.gameTime + FRAG_LIMIT_GRACE_MS;
        }
    } else if (currentState == GAMESTATE_SUDDENDEATH) {
        // Losing the lead cancels the timer, and the next leader gets the full grace time.
        // Clearing it also keeps the message from repeating each frame.
        hxPlayer* leader = match.FragLeader();
        if (leader == nullptr) {
            if (fragLimitTimeout != 0) {
                match.PrintMessageEvent(-1, hxMultiplayerGame::MSG_LEAD_LOST, -1, -1);
                fragLimitTimeout = 0;
            }
            return;
        }
        RunGraceTimer("enter sudden death FragLeader timeout, player %d is leader\n", leader->entityNumber);
    }
}

void wzTeamDMGameState::Run() {
    RunCommon();
    hxMultiplayerGame& match = Match();
    const int limit = ServerInfoInt("si_fragLimit");
    const int s0 = match.teamScore[0];
    const int s1 = match.teamScore[1];
    int leading = -1;
    // Without a limit leading stays -1, and neither of the branches that start the timer in game
    // on can be taken.
    if (limit > 0) {
        if (s0 >= limit) leading = 0;
        else if (s1 >= limit) leading = 1;
    }
    const bool tied = s0 == s1;
    if (currentState == GAMESTATE_GAMEON) {
        if (leading >= 0 && !tied) {
            RunGraceTimer("enter FragLimit timeout, team %d is leader\n", leading);
        } else if (fragLimitTimeout != 0) {
            // A score that fell back below the limit keeps the timer until a tie or a new leader.
            if (tied) {
                // A tie at the limit goes to sudden death, a tie below it back to normal play. The
                // timer is cleared after the state change so that sudden death starts without one.
                if (limit > 0 && s0 >= limit) NewState(GAMESTATE_SUDDENDEATH);
                fragLimitTimeout = 0;
            }
        } else if (match.TimeLimitHit()) {
            match.PrintMessageEvent(-1, hxMultiplayerGame::MSG_TIME_LIMIT, -1, -1);
            if (!tied) {
                NewState(GAMESTATE_GAMEREVIEW);
            } else {
                fragLimitTimeout = 0;
                NewState(GAMESTATE_SUDDENDEATH);
            }
        } else if (tied && leading >= 0) {
            // As in deathmatch, this marks the tie: if the scores are still level on the next run,
            // the branch for a running timer starts sudden death.
            fragLimitTimeout = gameLocal.gameTime + FRAG_LIMIT_GRACE_MS;
        }
    } else if (currentState == GAMESTATE_SUDDENDEATH) {
        // Any difference in score counts here, whatever the limit: 31 to 30 starts the timer, and
        // a return to level scores cancels it.
        if (s0 != s1) {
            RunGraceTimer("enter sudden death FragLeader timeout, team %d is leader\n", s1 >= s0 ? 1 : 0);
        } else if (fragLimitTimeout != 0) {
            match.PrintMessageEvent(-1, hxMultiplayerGame::MSG_LEAD_LOST, -1, -1);
            fragLimitTimeout = 0;
        }
    }
}
