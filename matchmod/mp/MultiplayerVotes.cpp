// Votes: a player proposes one change of a match setting or a player's removal, everybody votes,
// and the server carries a passed vote out 2000 ms later. The server owns the vote; clients hear
// of it through messages 11 and 12 and only show it.
#include "matchmod/mp/MultiplayerGame.h"
#include "matchmod/game/GameLanguageText.h"
#include "matchmod/mp/MatchLookups.h"

#include "baselib/containers/CmdArgs.h"
#include "baselib/msg/BitMsg.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/async/NetworkSystem.h"
#include "framework/files/FileSystem.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/GameMessages.h"
#include "matchmod/player/Player.h"
#include "matchmod/PrintableText.h"

#include <cstdlib>
#include <cstring>

using mp::L;
using mp::PlayerInSlot;
using mp::ServerInfoInt;
using mp::Reply;

namespace {

// The map's source (or its compiled form) and its compiled world are on the search path, as the
// server's map change asks before it ends the running map.
bool MapFilesPresent(const char* path) {
    // Without a file system nothing can be looked up, and the map is then not refused on this
    // ground.
    if (fileSystem == nullptr) return true;
    hxStr map("maps/");
    map.AppendText(path);
    // The extension is removed once so that the others can be added to the same base. For "mp/a"
    // the test wants maps/mp/a.map or maps/mp/a.mapc, and also maps/mp/a.proc or
    // maps/mp/a.MD5WProc.
    map.RemoveExtension();
    hxStr world(map);
    map.AppendText(".map");
    const hxStr compiled = map + "c";
    if (fileSystem->LocateFile(map.Text()) == 0 && fileSystem->LocateFile(compiled.Text()) == 0) return false;
    return fileSystem->LocateFile((world + ".proc").Text()) != 0 ||
           fileSystem->LocateFile((world + ".MD5WProc").Text()) != 0;
}

constexpr int VOTE_MESSAGE_BUFFER = 8192;
constexpr int CAST_MESSAGE_BUFFER = 128;
constexpr int VOTE_TEXT_LIMIT = 1024;
constexpr int VOTE_PASS_DELAY = 2000;

// Limits the client count to the size of the slot arrays, so loops and slot checks based on it
// stay in bounds.
int VoteSlots() { return std::min(std::max(gameLocal.numClients, 0), MAX_CLIENTS); }

// Both limits of the setting are themselves allowed values. With limits of 0 and 60, for example,
// 60 passes and 61 is out of range.
bool OutOfRange(int value, const hxCVar& range) {
    const float v = float(value);
    return v < range.GetMinValue() || v > range.GetMaxValue();
}

// A whole base-10 number, nothing after it but blanks.
bool ParseInteger(const char* text, int& value) {
    // On failure the value is left untouched, so a caller that set it to 0 still has 0. "12"
    // followed by a blank gives 12, while "12x" is refused.
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    while (end != nullptr && (*end == ' ' || *end == '\t')) end++;
    if (end == text || (end != nullptr && *end != '\0')) return false;
    // A number too large for an int is held at the nearest int limit instead of wrapping:
    // "99999999999" becomes 2147483647, which a later range test can then judge.
    value = int(std::clamp<long>(parsed, INT32_MIN, INT32_MAX));
    return true;
}

// The si_voteFlags bit that forbids a single-kind vote; 0 for a kind that cannot be forbidden.
// The game's own menus call every vote as a multi-field one, which the flags already mask: a
// single-kind call must not be a way around them.
int ForbiddingFlag(int kind) {
    switch (kind) {
        case hxMultiplayerGame::VOTEKIND_RESTART: return wzVoteData::VOTEFLAG_RESTART;
        case hxMultiplayerGame::VOTEKIND_TIME_LIMIT: return wzVoteData::VOTEFLAG_TIME_LIMIT;
        case hxMultiplayerGame::VOTEKIND_FRAG_LIMIT: return wzVoteData::VOTEFLAG_FRAG_LIMIT;
        case hxMultiplayerGame::VOTEKIND_GAME_TYPE: return wzVoteData::VOTEFLAG_GAME_TYPE;
        case hxMultiplayerGame::VOTEKIND_KICK: return wzVoteData::VOTEFLAG_KICK;
        case hxMultiplayerGame::VOTEKIND_MAP: return wzVoteData::VOTEFLAG_MAP;
        case hxMultiplayerGame::VOTEKIND_BUYING: return wzVoteData::VOTEFLAG_BUYING;
        case hxMultiplayerGame::VOTEKIND_CAPTURE_LIMIT: return wzVoteData::VOTEFLAG_CAPTURE_LIMIT;
        case hxMultiplayerGame::VOTEKIND_AUTOBALANCE: return wzVoteData::VOTEFLAG_AUTOBALANCE;
        default: return 0;
    }
}

// The longest int, "-2147483648", takes 11 characters and a terminator, so 16 bytes are enough.
hxStr Number(int value) {
    char text[16];
    hxStr::snPrintf(text, sizeof(text), "%d", value);
    return text;
}

void RunNow(const char* command) {
    if (cmdSystem != nullptr) cmdSystem->BufferCommandText(CMDMODE_NOW, command);
}

void Append(const char* command) {
    if (cmdSystem != nullptr) cmdSystem->BufferCommandText(CMDMODE_APPEND, command);
}

// What the engine takes over, with where the request came from.
void RescanServerInfo() { RunNow("rescanSI mp/MultiplayerVotes.cpp\n"); }

}  // namespace

// Falls back to the path when the map has no declaration or the declaration has no name, and to an
// empty string for null. The result can be the caller's own pointer, so the path must outlive its
// use.
const char* hxMultiplayerGame::MapDisplayName(const char* mapPath) {
    const hxDict* decl = fileSystem != nullptr && mapPath != nullptr ? fileSystem->GetMapDeclByName(mapPath) : nullptr;
    if (decl == nullptr) return mapPath != nullptr ? mapPath : "";
    return L(decl->GetString("name", mapPath));
}

// Empties the notice flag and all seven information lines together, so that no line of an earlier
// vote shows under the next one.
void hxMultiplayerGame::ClearHudVoteNotice(hxUserInterface* hud) {
    if (hud == nullptr) return;
    hud->SetStateInteger("voteNotice", 0);
    char key[16];
    for (int i = 1; i <= 7; i++) {
        hxStr::snPrintf(key, sizeof(key), "voteInfo_%d", i);
        hud->SetStateText(key, "");
    }
    hud->NotifyStateChanged(gameLocal.gameTime);
}

void hxMultiplayerGame::ClearVoteNotices(int clientNum) {
    // The value -1 means every slot; any other number clears one player's HUD. The vote flag of
    // the main menu is cleared in both cases.
    if (clientNum == -1) {
        for (int i = 0; i < MAX_CLIENTS; i++) {
            hxPlayer* player = PlayerInSlot(i);
            if (player != nullptr) ClearHudVoteNotice(player->hud);
        }
        // A demo or relay viewer shows the followed player's HUD.
        if (gameLocal.GetFollowedClient() >= 0) {
            hxPlayer* local = gameLocal.GetLocalPlayer();
            if (local != nullptr) ClearHudVoteNotice(local->hud);
        }
    } else {
        hxPlayer* player = PlayerInSlot(clientNum);
        if (player != nullptr) ClearHudVoteNotice(player->hud);
    }
    if (mainGui != nullptr) {
        mainGui->SetStateInteger("vote_going", 0);
        mainGui->NotifyStateChanged(gameLocal.gameTime);
    }
}

// Indexes voteCallTimes without a check, so the caller must have tested the client number, as
// ServerCallVote does.
bool hxMultiplayerGame::AcceptVoteCall(int clientNum) {
    const int last = voteCallTimes[clientNum];
    // A time of 0 means the client has not called a vote yet. When the game clock is behind the
    // stored time, the comparison is skipped, so a clock that started again can't block the client
    // for longer than the interval.
    if (last != 0 && gameLocal.gameTime >= last && gameLocal.gameTime - last < VOTE_CALL_INTERVAL) {
        Reply(clientNum, "#str_104273");
        gameLocal.DeveloperPrintf("client %d: called a vote within %d ms of its last call - ignored\n", clientNum,
                                  VOTE_CALL_INTERVAL);
        return false;
    }
    // Only an accepted call sets the time. A refused call doesn't extend the wait, so repeated
    // tries don't push the next chance further away.
    voteCallTimes[clientNum] = gameLocal.gameTime;
    return true;
}

// Turns one proposal into a running vote. Every check answers the caller and returns before any
// vote state is set, so a refused proposal leaves a running vote as it was. What passes is an
// argument for ExecuteVote and a text for the players.
void hxMultiplayerGame::ServerCallVote(int clientNum, hxBitMsg& msg) {
    if (clientNum < 0 || clientNum >= MAX_CLIENTS) return;
    if (ServerInfoInt("si_allowVoting") == 0) return;
    // The kind and then the text are read in the order in which ClientCallVote writes them.
    const int kind = msg.ReadBits(8);
    char valueText[VOTE_TEXT_LIMIT];
    msg.ReadString(valueText, sizeof(valueText));
    // The value is printed on the server's console and shown to every player; no value a vote
    // takes holds a control character.
    const hxStr printable = StripControlCharacters(valueText);
    const char* value = printable.Text();

    // Comes before the checks of the kind and the value, so a proposal refused further down has
    // still used up the caller's interval.
    if (!AcceptVoteCall(clientNum)) return;
    if (voteKind != VOTEKIND_NONE) {
        Reply(clientNum, "#str_104273");
        gameLocal.DeveloperPrintf("client %d: called vote while voting already in progress - ignored\n", clientNum);
        return;
    }
    if (kind == 9) return;
    auto unknown = [&]() {
        Reply(clientNum, "#str_104297", Number(kind).Text());
        gameLocal.DeveloperPrintf("client %d: unknown vote index %d\n", clientNum, kind);
    };
    // A vote with several fields does not start through this message, so its kind is answered like
    // an unknown one.
    if (kind > VOTEKIND_CONTROL_TIME || kind == VOTEKIND_MULTI) {
        unknown();
        return;
    }
    // The vote is refused only when its bit is set in both si_voteFlags and the mask of
    // forbiddable kinds. A kind for which ForbiddingFlag returns 0 always passes this test.
    if ((ForbiddingFlag(kind) & ServerInfoInt("si_voteFlags") & wzVoteData::VOTEFLAGS_FORBIDDABLE) != 0) {
        Reply(clientNum, "#str_104400");
        gameLocal.DeveloperPrintf("client %d: vote kind %d is forbidden by si_voteFlags\n", clientNum, kind);
        return;
    }

    int number = 0;
    // The value is parsed for every kind, although some use it as text or not at all. A failure
    // therefore refuses nothing here; the cases that need a number test the result themselves.
    const bool numeric = ParseInteger(value, number);
    hxStr argument;
    hxStr text;
    switch (kind) {
        case VOTEKIND_RESTART:
            text = L("#str_104271");
            break;
        case VOTEKIND_TIME_LIMIT:
            // Text that isn't a number leaves 0 here. If the current limit is 0, such a value gets
            // the "already set" reply instead of the range reply, and is refused either way.
            if (number == ServerInfoInt("si_timeLimit")) {
                Reply(clientNum, "#str_104270");
                gameLocal.DeveloperPrintf("client %d: already at the voted Time Limit\n", clientNum);
                return;
            }
            // The limits come from the setting itself, so a vote can't ask for a value outside the
            // range declared for it.
            if (!numeric || OutOfRange(number, si_timeLimit)) {
                Reply(clientNum, "#str_104269");
                gameLocal.DeveloperPrintf("client %d: timelimit value out of range for vote: %s\n", clientNum, value);
                return;
            }
            argument = Number(number);
            text = FillLanguageText(L("#str_104268"), {argument.Text()});
            break;
        case VOTEKIND_FRAG_LIMIT:
            if (number == ServerInfoInt("si_fragLimit")) {
                Reply(clientNum, "#str_104267");
                gameLocal.DeveloperPrintf("client %d: already at the voted Frag Limit\n", clientNum);
                return;
            }
            if (!numeric || OutOfRange(number, si_fragLimit)) {
                Reply(clientNum, "#str_104266");
                gameLocal.DeveloperPrintf("client %d: fraglimit value out of range for vote: %s\n", clientNum, value);
                return;
            }
            argument = Number(number);
            text = FillLanguageText(L("#str_104303"), {L("#str_104265"), argument.Text()});
            break;
        case VOTEKIND_GAME_TYPE: {
            const char* name = wzVoteData::GameTypeName(number);
            if (hxStr::CompareNoCase(name, gameLocal.serverInfo.GetString("si_gameType")) == 0) {
                Reply(clientNum, "#str_104259");
                gameLocal.DeveloperPrintf("client %d: already at the voted Game Type\n", clientNum);
                return;
            }
            // The argument is the type's name and not its number, because ExecuteVote hands this
            // text to CarryOutVotedGameType.
            argument = name;
            text = FillLanguageText(L("#str_104258"), {name});
            break;
        }
        case VOTEKIND_KICK:
            // Only a slot that holds a player can be kicked: the number goes to "kick".
            if (!numeric || number < 0 || number >= VoteSlots() || PlayerInSlot(number) == nullptr) {
                unknown();
                return;
            }
            // The host plays on the server itself, so a vote to remove the host is turned down
            // before it starts.
            if (number == gameLocal.localClientNum) {
                Reply(clientNum, "#str_104257");
                gameLocal.DeveloperPrintf("client %d: called kick for the server host\n", clientNum);
                return;
            }
            argument = Number(number);
            text = FillLanguageText(L("#str_104302"), {argument.Text(), ClientName(number)});
            break;
        case VOTEKIND_MAP: {
            const char* current = gameLocal.serverInfo.GetString("si_map");
            // An empty value is found in every map name, so it ends here as well.
            if (std::strstr(current, value) != nullptr) {
                Reply(clientNum, FillLanguageText(L("#str_104295"), {MapDisplayName(current)}).Text());
                gameLocal.DeveloperPrintf("client %d: already running the voted map: %s\n", clientNum, value);
                return;
            }
            const hxDict* found = nullptr;
            const int maps = fileSystem != nullptr ? fileSystem->GetNumMaps() : 0;
            for (int i = 0; i < maps; i++) {
                const hxDict* decl = fileSystem->GetMapDecl(i);
                if (decl == nullptr) {
                    gameLocal.Warning("hxMultiplayerGame::ServerCallVote() - bad map decl index on vote\n");
                    break;
                }
                // The path is compared without regard to case, and the search stops at the first
                // declaration that matches.
                if (hxStr::CompareNoCase(decl->GetString("path"), value) == 0) {
                    found = decl;
                    break;
                }
            }
            // A declaration without its map's files (a pak left out) would pass the vote and fail
            // the change: the server would only start its own map again.
            if (found != nullptr && !MapFilesPresent(found->GetString("path"))) found = nullptr;
            if (found == nullptr) {
                Reply(clientNum, "#str_104296", value);
                gameLocal.Printf("client %d: map not found: %s\n", clientNum, value);
                return;
            }
            // The restart that carries the vote out refuses a map without the running game type
            // (deathmatch runs anywhere), and si_map would go on naming the map that never came.
            const char* type = gameLocal.serverInfo.GetString("si_gameType");
            if (hxStr::CompareNoCase(type, "DM") != 0 && found->GetInt(type, "0") == 0) {
                Reply(clientNum, "map incompatible with gametype");
                gameLocal.DeveloperPrintf("client %d: map %s does not take game type %s\n", clientNum, value, type);
                return;
            }
            // Takes the path as the declaration spells it and not as the caller typed it, since
            // this text later goes into si_map. The display name falls back to the same path.
            argument = found->GetString("path");
            text = FillLanguageText(L("#str_104256"), {L(found->GetString("name", argument.Text()))});
            break;
        }
        case VOTEKIND_BUYING:
            // The value becomes a boolean setting.
            if (!numeric || (number != 0 && number != 1)) {
                unknown();
                return;
            }
            if (number == ServerInfoInt("si_isBuyingEnabled")) {
                Reply(clientNum, "#str_122013");
                gameLocal.DeveloperPrintf("client %d: already at the voted buying mode\n", clientNum);
                return;
            }
            argument = Number(number);
            text = FillLanguageText(L("#str_122014"), {argument.Text()});
            break;
        case VOTEKIND_NEXT_MAP:
            text = L("#str_104272");
            break;
        case VOTEKIND_CAPTURE_LIMIT:
            if (number == ServerInfoInt("si_captureLimit")) {
                Reply(clientNum, "#str_104401");
                gameLocal.DeveloperPrintf("client %d: already at the voted Capture Limit\n", clientNum);
                return;
            }
            // The range is fixed at 1 to 999 here and isn't read from the setting as it is for the
            // time and frag limits. A limit of 0 can't be voted.
            if (!numeric || number < 1 || number > 999) {
                Reply(clientNum, "#str_104402");
                gameLocal.DeveloperPrintf("client %d: caplimit value out of range for vote: %d\n", clientNum, number);
                return;
            }
            argument = Number(number);
            text = "si_captureLimit";
            break;
        case VOTEKIND_AUTOBALANCE:
            // Both sides are reduced to on or off before the comparison, so a vote for 5 while the
            // setting is 1 counts as no change.
            if ((number != 0) == (ServerInfoInt("si_autobalance") != 0)) {
                Reply(clientNum, "#str_104403");
                gameLocal.DeveloperPrintf("client %d: already at the voted balance teams\n", clientNum);
                return;
            }
            // Stores just 0 or 1, so a proposal of 5 is carried out as 1.
            argument = Number(number != 0 ? 1 : 0);
            text = "si_autobalance";
            break;
        case VOTEKIND_CONTROL_TIME:
            if (number == ServerInfoInt("si_controlTime")) {
                Reply(clientNum, "#str_122017");
                gameLocal.DeveloperPrintf("client %d: already at the voted Control Time\n", clientNum);
                return;
            }
            if (!numeric || OutOfRange(number, si_controlTime)) {
                Reply(clientNum, "#str_122018");
                gameLocal.DeveloperPrintf("client %d: controlTime value out of range for vote: %s\n", clientNum,
                                          value);
                return;
            }
            argument = Number(number);
            text = "si_controlTime";
            break;
        default:
            unknown();
            return;
    }

    // The vote is set up before it is announced: StartVote ends in UpdateVote, which reads the
    // kind and the counts and shows nothing while the kind is VOTEKIND_NONE.
    BeginVote(clientNum, kind, argument.Text());
    StartVote(clientNum, text.Text());
}

void hxMultiplayerGame::ClientCallVote(int kind, const char* value) {
    // The static buffer keeps 8192 bytes off the stack. It is shared by all calls of this method,
    // so the message must be finished before the method runs again.
    static uint8_t buffer[VOTE_MESSAGE_BUFFER];
    hxBitMsg out;
    out.Init(buffer, sizeof(buffer));
    out.WriteBits(GAMEMSG_CALL_VOTE, 8);
    // Holds the kind within the 8 bits that the message has for it.
    out.WriteBits(std::clamp(kind, 0, 255), 8);
    out.WriteString(value != nullptr ? value : "");
    if (networkSystem != nullptr) networkSystem->ClientSendReliableMessage(out);
}

// Runs on both sides. The server first sends the caller and the text to the clients; after that
// each side shows the chat lines, the HUD notice and the announcer sound for itself.
void hxMultiplayerGame::StartVote(int caller, const char* text) {
    text = text != nullptr ? text : "";
    if (gameLocal.isServer) {
        static uint8_t buffer[VOTE_MESSAGE_BUFFER];
        hxBitMsg out;
        out.Init(buffer, sizeof(buffer));
        out.WriteBits(GAMEMSG_VOTE_STARTED, 8);
        out.WriteBits(std::clamp(caller, 0, 255), 8);
        out.WriteString(text);
        if (networkSystem != nullptr) networkSystem->ServerSendReliableMessage(-1, out, false);
    }
    voteText = text;
    AddChatLine(FillLanguageText(L("#str_104279"), {ClientName(caller)}).Text(), false);
    AddChatLine(text, false);
    hxPlayer* local = gameLocal.GetLocalPlayer();
    if (local != nullptr) {
        if (local->hud != nullptr) local->hud->SetStateInteger("voteNotice", 1);
        ScheduleAnnouncerSound(AS_VOTE_NOW, float(gameLocal.gameTime));
    }
    // Whoever calls the vote counts as having voted, so the caller sees the counts at once and the
    // other players see them after their own vote.
    localPlayerVoted = caller == gameLocal.localClientNum;
    if (gameLocal.isClient) {
        // The start message carries only the caller and the text, so the client does not learn the
        // real kind from it. Its counts start at one yes, the caller's own, until a status message
        // brings new ones.
        voteKind = 0;
        yesCount = 1;
        noCount = 0;
    }
    UpdateVote(VOTE_STATUS_UPDATE, yesCount, noCount, multiVote);
}

void hxMultiplayerGame::CastVote(int clientNum, bool yes) {
    // Set before the client branch returns, because UpdateVote shows the counts on the HUD only
    // once this is true.
    if (clientNum == gameLocal.localClientNum) localPlayerVoted = true;
    // A client only sends its choice and counts nothing. The new totals come back with the
    // server's next status message.
    if (gameLocal.isClient) {
        uint8_t buffer[CAST_MESSAGE_BUFFER];
        hxBitMsg out;
        out.Init(buffer, sizeof(buffer));
        out.WriteBits(GAMEMSG_CAST_VOTE, 8);
        out.WriteBits(yes ? 1 : 0, 8);
        if (networkSystem != nullptr) networkSystem->ClientSendReliableMessage(out);
        return;
    }
    // A dedicated server has no client of its own to vote for.
    if (clientNum < 0 || clientNum >= MAX_CLIENTS) return;
    if (voteKind == VOTEKIND_NONE) {
        Reply(clientNum, "#str_104275");
        gameLocal.DeveloperPrintf("client %d: cast vote while no vote in progress\n", clientNum);
        return;
    }
    // Only a slot still waiting may vote. The state changes with the count below, so a second vote
    // from the same client is refused and the totals stay at one vote per client.
    if (playerState[clientNum].vote != PLAYER_VOTE_WAIT) {
        Reply(clientNum, "#str_104274");
        gameLocal.DeveloperPrintf("client %d: cast vote - vote %d != PLAYER_VOTE_WAIT\n", clientNum,
                                  playerState[clientNum].vote);
        return;
    }
    if (yes) {
        playerState[clientNum].vote = PLAYER_VOTE_YES;
        yesCount++;
    } else {
        playerState[clientNum].vote = PLAYER_VOTE_NO;
        noCount++;
    }
    // Only publishes the new totals. Whether they decide the vote is left to CheckVote.
    UpdateVote(VOTE_STATUS_UPDATE, yesCount, noCount, multiVote);
}

// Both sides use this to show a vote's state; the server also sends it to the clients first. The
// final statuses end the vote on a client here, while on the server CheckVote resets the kind.
void hxMultiplayerGame::UpdateVote(int status, int yes, int no, const wzVoteData& data) {
    if (gameLocal.isServer) {
        static uint8_t buffer[VOTE_MESSAGE_BUFFER];
        hxBitMsg out;
        out.Init(buffer, sizeof(buffer));
        out.WriteBits(GAMEMSG_VOTE_STATUS, 8);
        out.WriteBits(std::clamp(status, 0, 255), 8);
        out.WriteBits(std::clamp(yes, 0, 255), 8);
        out.WriteBits(std::clamp(no, 0, 255), 8);
        // A byte tells the reader whether a block with the fields follows. The block is written
        // only for a vote with several fields, so reader and writer stay in step.
        if (voteKind == VOTEKIND_MULTI) {
            out.WriteBits(1, 8);
            multiVote.WriteBlock(out);
        } else {
            out.WriteBits(0, 8);
        }
        if (networkSystem != nullptr) networkSystem->ServerSendReliableMessage(-1, out, false);
    } else if (&data != &multiVote) {
        multiVote = data;
    }

    // Placed after the sending, so the clients are told of an abandoned vote even though CheckVote
    // has already reset the kind. The server itself then only clears its menu flag.
    if (voteKind == VOTEKIND_NONE) {
        if (mainGui != nullptr) mainGui->SetStateInteger("vote_going", 0);
        return;
    }
    hxPlayer* local = gameLocal.GetLocalPlayer();
    switch (status) {
        case VOTE_STATUS_UPDATE:
            // The counts stay hidden on the HUD until the local player has voted.
            if (local != nullptr && local->hud != nullptr && localPlayerVoted) {
                char line[512];
                hxStr::snPrintf(line, sizeof(line), "^:%s\n%s: %d %s: %d", L("#str_107724"), L("#str_107703"), yes,
                                L("#str_107704"), no);
                local->hud->SetStateText("voteNoticeText", line);
            }
            if (mainGui != nullptr) mainGui->SetStateFlag("playerVoted", localPlayerVoted);
            break;
        case VOTE_STATUS_FAILED:
            AddChatLine(L("#str_104278"), false);
            if (local != nullptr) ScheduleAnnouncerSound(AS_VOTE_FAILED, float(gameLocal.gameTime));
            if (gameLocal.isClient) voteKind = VOTEKIND_NONE;
            break;
        // A client keeps its kind here, because a passed vote is still waiting to be carried out
        // and a further status follows.
        case VOTE_STATUS_PASSED:
            AddChatLine(L("#str_104277"), false);
            if (local != nullptr) ScheduleAnnouncerSound(AS_VOTE_PASSED, float(gameLocal.gameTime));
            break;
        case VOTE_STATUS_ABANDONED:
            AddChatLine(L("#str_104276"), false);
            if (gameLocal.isClient) voteKind = VOTEKIND_NONE;
            break;
        case VOTE_STATUS_CARRIED_OUT:
            if (gameLocal.isClient) voteKind = VOTEKIND_NONE;
            break;
        default:
            break;
    }
    // The server's totals are already current, but a client has to take them from the message
    // before the menu text below is built from them.
    if (gameLocal.isClient) {
        yesCount = yes;
        noCount = no;
    }
    // These statuses take the notice off the HUDs and the menu, and the return keeps the count
    // from being written again afterwards.
    if (status == VOTE_STATUS_FAILED || status == VOTE_STATUS_PASSED || status == VOTE_STATUS_CARRIED_OUT) {
        ClearVoteNotices(-1);
        return;
    }
    if (mainGui != nullptr) {
        mainGui->SetStateText("voteCount",
                              FillLanguageText(L("#str_104435"), {Number(yesCount).Text(), Number(noCount).Text()}).Text());
    }
}

// Moves the server's vote through its two phases: first it waits for a decision, then for the
// delay to run out. It has to be called again and again while a vote runs, because nothing else
// here acts on the deadline.
void hxMultiplayerGame::CheckVote() {
    if (voteKind == VOTEKIND_NONE) return;
    // A voteActionTime of 0 means the vote is still undecided; any other value is the time after
    // which the passed vote is carried out.
    if (voteActionTime == 0) {
        int voters = 0;
        for (int i = 0; i < VoteSlots(); i++) {
            // Counts everyone who may vote, including those who haven't answered yet. A slot
            // without a player or with PLAYER_VOTE_NONE is left out.
            if (PlayerInSlot(i) != nullptr && playerState[i].vote != PLAYER_VOTE_NONE) voters++;
        }
        // Also keeps the divisions below from dividing by zero.
        if (voters == 0) {
            voteKind = VOTEKIND_NONE;
            UpdateVote(VOTE_STATUS_ABANDONED, yesCount, noCount, multiVote);
            return;
        }
        // The share is taken of all voters and not of the votes cast. With 8 voters, 5 yes votes
        // pass at 0.625 but 4 do not at 0.5. Four no votes fail the vote before the deadline,
        // since a majority is then out of reach.
        if (float(yesCount) / float(voters) > 0.5f) {
            UpdateVote(VOTE_STATUS_PASSED, yesCount, noCount, multiVote);
            // Being no longer 0, this also keeps later calls from deciding the vote and announcing
            // it again. A vote passed at 10000 is carried out at the first check after 12000.
            voteActionTime = gameLocal.gameTime + VOTE_PASS_DELAY;
        } else if (gameLocal.gameTime > voteDeadline || float(noCount) / float(voters) >= 0.5f) {
            // Sent before the kind is reset, because UpdateVote would otherwise return before the
            // chat line and the announcer sound.
            UpdateVote(VOTE_STATUS_FAILED, yesCount, noCount, multiVote);
            voteKind = VOTEKIND_NONE;
        }
        return;
    }
    if (voteActionTime < gameLocal.gameTime) {
        // Set back to 0 so that the next vote starts undecided.
        voteActionTime = 0;
        UpdateVote(VOTE_STATUS_CARRIED_OUT, 0, 0, multiVote);
        // The kind must still be set here, since ExecuteVote chooses its action by it. It is
        // cleared only afterwards.
        ExecuteVote();
        voteKind = VOTEKIND_NONE;
    }
}

void hxMultiplayerGame::ExecuteVote() {
    ClearVoteNotices(-1);
    // Converted once for all the numeric kinds. For a map or a game type the result has no
    // meaning, and those cases use the text.
    const int value = std::atoi(voteArgument.Text());
    char command[320];
    // Shared by the time and frag limits. Whether a restart is needed is asked after the setting
    // is changed but before the rescan, and the answer is kept, so the rescan can't alter it.
    auto setAndRescan = [&](const char* name) {
        if (cvarSystem != nullptr) cvarSystem->SetCVarInteger(name, value);
        const bool needsRestart = gameLocal.ServerInfoNeedsRestart();
        RescanServerInfo();
        if (needsRestart) gameLocal.sessionCommand = "nextMap";
    };
    switch (voteKind) {
        case VOTEKIND_RESTART:
            Append("serverMapRestart\n");
            break;
        case VOTEKIND_TIME_LIMIT:
            setAndRescan("si_timeLimit");
            break;
        case VOTEKIND_FRAG_LIMIT:
            setAndRescan("si_fragLimit");
            break;
        case VOTEKIND_GAME_TYPE: {
            // A restart alone is refused on a map without the type, and the type would stay
            // asked for: the server info would name a game the match does not run.
            bool restart = false;
            bool changeMap = false;
            mp::CarryOutVotedGameType(voteArgument.Text(), restart, changeMap);
            if (changeMap) {
                gameLocal.sessionCommand = "nextMap";
            } else {
                Append("serverMapRestart\n");
            }
            break;
        }
        case VOTEKIND_KICK:
            // A slot can be taken by someone else between the call and the kick. If client 3
            // leaves and another player gets slot 3, the number alone would remove the wrong
            // player.
            if (voteKickClient != value) {
                gameLocal.DeveloperPrintf("vote to kick client %d: the player has left\n", value);
                break;
            }
            hxStr::snPrintf(command, sizeof(command), "kick %d\n", value);
            RunNow(command);
            break;
        case VOTEKIND_MAP:
            // Uses the declared path stored by ServerCallVote. The setting is written before the
            // restart is queued, so the restart finds the new map.
            if (cvarSystem != nullptr) cvarSystem->SetCVarString("si_map", voteArgument.Text());
            Append("serverMapRestart\n");
            break;
        case VOTEKIND_BUYING:
            if (cvarSystem != nullptr) cvarSystem->SetCVarString("si_isBuyingEnabled", voteArgument.Text());
            Append("serverMapRestart\n");
            break;
        case VOTEKIND_NEXT_MAP:
            Append("serverNextMap\n");
            break;
        case VOTEKIND_CAPTURE_LIMIT:
            // Unlike the time and frag limits, this always asks for "nextMap", without a rescan or
            // a test whether a restart is needed.
            if (cvarSystem != nullptr) cvarSystem->SetCVarInteger("si_captureLimit", value);
            gameLocal.sessionCommand = "nextMap";
            break;
        case VOTEKIND_AUTOBALANCE:
            if (cvarSystem != nullptr) cvarSystem->SetCVarInteger("si_autobalance", value);
            // A rescan is enough for this setting; the running map goes on.
            RescanServerInfo();
            break;
        case VOTEKIND_MULTI:
            // The values of such a vote are in multiVote, so voteArgument isn't used for it.
            ExecuteMultiVote();
            break;
        case VOTEKIND_CONTROL_TIME:
            if (cvarSystem != nullptr) cvarSystem->SetCVarInteger("si_controlTime", value);
            gameLocal.sessionCommand = "nextMap";
            break;
        default:
            break;
    }
}

void hxMultiplayerGame::ClientVote_f(const hxCmdArgs& args) {
    if (args.Argc() < 2) {
        gameLocal.Printf("%s\n", L("#str_104418"));
        return;
    }
    // Only "yes", in any case, counts as yes. Every other word is cast as a no, so a mistyped
    // answer is a vote against.
    const bool yes = hxStr::CompareNoCase(args.Argv(1), "yes") == 0;
    gameLocal.multiplayerGame.CastVote(gameLocal.localClientNum, yes);
}

bool hxGameLocal::ServerInfoNeedsRestart() const { return ServerInfoNeedsMapChange(); }
