// Multi-field votes: several settings proposed and decided as one vote (messages 28 and 29, the
// block of message 12). Counting and timing are the single-kind vote's.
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

#include <algorithm>
#include <cstdlib>

using mp::L;
using mp::PlayerInSlot;
using mp::ServerInfoInt;
using mp::Reply;

namespace {

// Carries one vote over several settings from a console call to its effect. ClientCallVote_f fills
// a wzVoteData and ClientCallMultiVote sends it; ServerCallMultiVote reads it, drops the fields
// the server refuses and passes what is left to ServerStartMultiVote. That stores it in multiVote,
// starts the count and sends it to the clients, while ShowMultiVote puts it in the chat, HUD and
// menu. ExecuteMultiVote later applies multiVote. Throughout, the bits in flags decide which
// fields of the data count, so a field is read for its value only when its bit is set.
constexpr int VOTE_MESSAGE_BUFFER = 8192;
// Highest voteInfo_ number that ShowMultiVote's line loop writes to on the HUD; the menu's list
// has no such cap.
constexpr int HUD_VOTE_LINES = 6;

// Both ends are allowed: with 1 and 999 as bounds, 1 and 999 pass while 0 and 1000 are out. The
// bounds are floats because the cvars give their limits as floats.
bool OutOfRange(int value, float low, float high) { return float(value) < low || float(value) > high; }

// Returns a string by value, so a caller may pass Number(x).Text() on within one expression but
// must not keep that pointer. Sixteen bytes hold the longest int, "-2147483648", with its
// terminator.
hxStr Number(int value) {
    char text[16];
    hxStr::snPrintf(text, sizeof(text), "%d", value);
    return text;
}

void RunNow(const char* command) {
    if (cmdSystem != nullptr) cmdSystem->BufferCommandText(CMDMODE_NOW, command);
}

void SetInt(const char* name, int value) {
    if (cvarSystem != nullptr) cvarSystem->SetCVarInteger(name, value);
}

// The map's declaration holds the game type as a true key.
bool MapSupports(const char* mapPath, const char* gameType) {
    // A map without a declaration, or a missing file system, counts as not supporting the game
    // type, as does a key that is absent or zero.
    const hxDict* decl = fileSystem != nullptr ? fileSystem->GetMapDeclByName(mapPath) : nullptr;
    return decl != nullptr && decl->GetInt(gameType, "0") != 0;
}

// "clientCallVote <field> <value>": which usage line a field without a value prints.
struct CallField {
    const char* name;
    // One VOTEFLAG bit; it picks the case in ClientCallVote_f and then becomes the whole of the
    // sent flags.
    int flag;
    const char* missing;   // null: no value needed
    // Second usage line, null when one line is enough; of the rows below, gametype has one.
    const char* missing2;
};

// Names are matched without regard to case. The tourney limit and the shuffle have flags but no
// row, so this command cannot propose them, although the functions below handle both.
const CallField CALL_FIELDS[] = {
    {"restart", wzVoteData::VOTEFLAG_RESTART, nullptr, nullptr},
    {"timelimit", wzVoteData::VOTEFLAG_TIME_LIMIT, "#str_104406", nullptr},
    {"fraglimit", wzVoteData::VOTEFLAG_FRAG_LIMIT, "#str_104407", nullptr},
    {"gametype", wzVoteData::VOTEFLAG_GAME_TYPE, "#str_104408", "#str_104409"},
    {"kick", wzVoteData::VOTEFLAG_KICK, "#str_104412", nullptr},
    {"map", wzVoteData::VOTEFLAG_MAP, "#str_104413", nullptr},
    {"buying", wzVoteData::VOTEFLAG_BUYING, "#str_122012", nullptr},
    {"capturelimit", wzVoteData::VOTEFLAG_CAPTURE_LIMIT, "#str_104415", nullptr},
    {"autobalance", wzVoteData::VOTEFLAG_AUTOBALANCE, "#str_104416", nullptr},
    {"controlTime", wzVoteData::VOTEFLAG_CONTROL_TIME, "#str_122002", nullptr},
};

void PrintCallUsage() {
    gameLocal.Printf("%s\n", L("#str_104404"));
    gameLocal.Printf("%s\n", L("#str_104405"));
}

}  // namespace

// Turns "clientCallVote <field> <value>" into a vote on a single field. "clientCallVote timelimit
// 20" ends with timeLimit 20 and VOTEFLAG_TIME_LIMIT as its one flag. Limits are not checked here;
// the server does that and replies to the caller.
void hxMultiplayerGame::ClientCallVote_f(const hxCmdArgs& args) {
    // Argument 0 is the command itself, so a field name needs a count of at least two.
    if (args.Argc() < 2) {
        PrintCallUsage();
        return;
    }
    const char* name = args.Argv(1);
    const char* value = args.Argc() > 2 ? args.Argv(2) : nullptr;
    const CallField* field = nullptr;
    for (const CallField& f : CALL_FIELDS) {
        if (hxStr::CompareNoCase(name, f.name) == 0) field = &f;
    }
    if (field == nullptr) {
        PrintCallUsage();
        return;
    }
    // The cases below hand value to functions and strings without testing it. This return
    // guarantees it is set for each field but restart, whose case does not use it.
    if (field->missing != nullptr && value == nullptr) {
        gameLocal.Printf("%s\n", L(field->missing));
        if (field->missing2 != nullptr) gameLocal.Printf("%s\n", L(field->missing2));
        return;
    }
    // The server drops a call without a word when it allows no votes: the caller is told here.
    if (ServerInfoInt("si_allowVoting") == 0) {
        gameLocal.Printf("clientCallVote: voting is off on this server (si_allowVoting 0)\n");
        return;
    }
    wzVoteData data;
    // Text that is not a number becomes 0, and the server then judges that 0 like any other value.
    const int number = value != nullptr ? std::atoi(value) : 0;
    switch (field->flag) {
        case wzVoteData::VOTEFLAG_TIME_LIMIT: data.timeLimit = number; break;
        case wzVoteData::VOTEFLAG_FRAG_LIMIT: data.fragLimit = number; break;
        // The type travels as a number; the server turns it back into a name with GameTypeName
        // before comparing it with si_gameType.
        case wzVoteData::VOTEFLAG_GAME_TYPE: data.gameType = wzVoteData::GameTypeNumber(value); break;
        case wzVoteData::VOTEFLAG_KICK:
            // The name is resolved on the caller's side, so the vote carries a client number. A
            // negative result means no match, and nothing is sent.
            data.kickClient = gameLocal.multiplayerGame.GetClientNumFromPlayerName(value);
            if (data.kickClient < 0) {
                gameLocal.Printf("clientCallVote kick: no player is named '%s'\n", value);
                return;
            }
            break;
        case wzVoteData::VOTEFLAG_MAP: data.map = value; break;
        case wzVoteData::VOTEFLAG_BUYING: data.buying = number; break;
        case wzVoteData::VOTEFLAG_CAPTURE_LIMIT: data.captureLimit = number; break;
        case wzVoteData::VOTEFLAG_AUTOBALANCE: data.autoBalance = number; break;
        case wzVoteData::VOTEFLAG_CONTROL_TIME: data.controlTime = number; break;
        default: break;
    }
    data.flags = field->flag;
    gameLocal.multiplayerGame.ClientCallMultiVote(data);
}

void hxMultiplayerGame::ClientCallMultiVote(const wzVoteData& data) {
    // A vote without flags proposes nothing, so no message leaves.
    if (data.flags == 0) return;
    // Static storage keeps 8192 bytes off the stack; each call writes over the previous message,
    // so the function must not be entered twice at once.
    static uint8_t buffer[VOTE_MESSAGE_BUFFER];
    hxBitMsg out;
    out.Init(buffer, sizeof(buffer));
    out.WriteBits(GAMEMSG_CALL_MULTI_VOTE, 8);
    data.WriteCall(out);
    if (networkSystem != nullptr) networkSystem->ClientSendReliableMessage(out);
}

// Checks the proposed fields one by one. A bad field loses its flag and the caller gets a reply,
// while the other fields stay in the vote; it starts if at least one flag is left. The order of
// the checks matters for the map and the game type, which depend on each other.
void hxMultiplayerGame::ServerCallMultiVote(int clientNum, hxBitMsg& msg) {
    if (clientNum < 0 || clientNum >= MAX_CLIENTS) return;
    if (ServerInfoInt("si_allowVoting") == 0) return;
    // One vote runs at a time, since multiVote and the counts have room for a single one.
    if (voteKind != VOTEKIND_NONE) {
        Reply(clientNum, "#str_104273");
        gameLocal.DeveloperPrintf("client %d: called vote while voting already in progress - ignored\n", clientNum);
        return;
    }
    // Every announced field is read before the forbidden ones are dropped: the call's layout
    // follows the flags it carries.
    wzVoteData data;
    const int announced = msg.ReadBits(-16);
    data.ReadCallFields(msg, announced);
    if (!AcceptVoteCall(clientNum)) return;
    // A bit set in si_voteFlags forbids that field, but just where VOTEFLAGS_FORBIDDABLE has the
    // bit too. With 0110 announced and 0010 both forbidden and forbiddable, 0100 remains.
    data.flags = announced & ~(ServerInfoInt("si_voteFlags") & wzVoteData::VOTEFLAGS_FORBIDDABLE);
    // Remembers that the caller has already been told why a field was dropped, which decides the
    // reply at the end.
    bool refused = false;
    // Clearing a flag that is already clear changes nothing, so two checks in one block may both
    // refuse the same field; the caller then gets both replies.
    auto refuse = [&](int flag, const char* key) {
        data.flags &= ~flag;
        refused = true;
        if (key != nullptr) Reply(clientNum, key);
    };
    const hxStr currentMap = gameLocal.serverInfo.GetString("si_map");
    const hxStr currentType = gameLocal.serverInfo.GetString("si_gameType");

    if (data.flags & wzVoteData::VOTEFLAG_KICK) {
        // The target must be a slot in use: below the client count, capped at MAX_CLIENTS, and
        // with a player in it.
        if (data.kickClient >= std::min(gameLocal.numClients, MAX_CLIENTS) || PlayerInSlot(data.kickClient) == nullptr) {
            refuse(wzVoteData::VOTEFLAG_KICK, "#str_104297");
        } else if (data.kickClient == gameLocal.localClientNum) {
            refuse(wzVoteData::VOTEFLAG_KICK, "#str_104257");
            gameLocal.DeveloperPrintf("client %d: called kick for the server host\n", clientNum);
        }
    }
    if (data.flags & wzVoteData::VOTEFLAG_MAP) {
        // A refused map no longer takes part in the game type check below. Voting the current map
        // with a new type therefore leaves a vote on the type alone, and CarryOutVotedGameType
        // finds out at the end whether the map suits it.
        if (hxStr::CompareNoCase(data.map.Text(), currentMap.Text()) == 0) {
            refuse(wzVoteData::VOTEFLAG_MAP, FillLanguageText(L("#str_104295"), {MapDisplayName(currentMap.Text())}).Text());
        }
        if (fileSystem == nullptr || fileSystem->GetMapDeclByName(data.map.Text()) == nullptr) {
            refuse(wzVoteData::VOTEFLAG_MAP, "Selected map does not exist on the server");
        }
    }
    // Comes after the map's own checks, because the type is compared with the proposed map only if
    // that map is still in the vote. If the map's declaration lacks the type, the type is dropped
    // here and the map gets its second test below.
    if (data.flags & wzVoteData::VOTEFLAG_GAME_TYPE) {
        const char* name = wzVoteData::GameTypeName(data.gameType);
        if (hxStr::CompareNoCase(name, currentType.Text()) == 0) {
            refuse(wzVoteData::VOTEFLAG_GAME_TYPE, "#str_104259");
            gameLocal.DeveloperPrintf("client %d: already at the voted Game Type\n", clientNum);
        } else if ((data.flags & wzVoteData::VOTEFLAG_MAP) && !MapSupports(data.map.Text(), name)) {
            refuse(wzVoteData::VOTEFLAG_GAME_TYPE, "gametype incompatible with map");
        }
    }
    // Asked again after the game type's checks: a refused game type leaves the map to be played
    // with the current one.
    if ((data.flags & wzVoteData::VOTEFLAG_MAP) && !(data.flags & wzVoteData::VOTEFLAG_GAME_TYPE) &&
        !MapSupports(data.map.Text(), currentType.Text())) {
        refuse(wzVoteData::VOTEFLAG_MAP, "map incompatible with gametype");
    }
    if (data.flags & wzVoteData::VOTEFLAG_TIME_LIMIT) {
        // The bounds come from the cvar itself, so a change to its declared range carries over to
        // votes.
        if (OutOfRange(data.timeLimit, si_timeLimit.GetMinValue(), si_timeLimit.GetMaxValue())) {
            refuse(wzVoteData::VOTEFLAG_TIME_LIMIT, "#str_104269");
            gameLocal.DeveloperPrintf("client %d: timelimit value out of range for vote: %d\n", clientNum, data.timeLimit);
        }
        // A vote for the value already in force would change nothing, so it is refused too; the
        // other settings follow the same rule.
        if (data.timeLimit == si_timeLimit.IntegerValue()) refuse(wzVoteData::VOTEFLAG_TIME_LIMIT, "#str_104270");
    }
    if (data.flags & wzVoteData::VOTEFLAG_TOURNEY_LIMIT) {
        if (OutOfRange(data.tourneyLimit, 1.0f, 999.0f)) refuse(wzVoteData::VOTEFLAG_TOURNEY_LIMIT, "#str_104261");
        // This limit is looked up by name through the cvar system, not through a cvar object,
        // hence the null test.
        if (cvarSystem != nullptr && data.tourneyLimit == cvarSystem->GetCVarInteger("si_tourneyLimit")) {
            refuse(wzVoteData::VOTEFLAG_TOURNEY_LIMIT, "#str_104260");
        }
    }
    if (data.flags & wzVoteData::VOTEFLAG_CAPTURE_LIMIT) {
        if (OutOfRange(data.captureLimit, 1.0f, 999.0f)) {
            refuse(wzVoteData::VOTEFLAG_CAPTURE_LIMIT, "#str_104402");
            gameLocal.DeveloperPrintf("client %d: caplimit value out of range for vote: %d\n", clientNum,
                                      data.captureLimit);
        }
        if (data.captureLimit == si_captureLimit.IntegerValue()) refuse(wzVoteData::VOTEFLAG_CAPTURE_LIMIT, "#str_104401");
    }
    if (data.flags & wzVoteData::VOTEFLAG_FRAG_LIMIT) {
        if (OutOfRange(data.fragLimit, si_fragLimit.GetMinValue(), si_fragLimit.GetMaxValue())) {
            refuse(wzVoteData::VOTEFLAG_FRAG_LIMIT, "#str_104266");
            gameLocal.DeveloperPrintf("client %d: fraglimit value out of range for vote: %d\n", clientNum, data.fragLimit);
        }
        if (data.fragLimit == si_fragLimit.IntegerValue()) refuse(wzVoteData::VOTEFLAG_FRAG_LIMIT, "#str_104267");
    }
    if (data.flags & wzVoteData::VOTEFLAG_BUYING) {
        // The value becomes a boolean setting.
        if (data.buying != 0 && data.buying != 1) refuse(wzVoteData::VOTEFLAG_BUYING, "#str_104297");
        else if (data.buying == (si_isBuyingEnabled.BoolValue() ? 1 : 0)) refuse(wzVoteData::VOTEFLAG_BUYING, "#str_122013");
    }
    if ((data.flags & wzVoteData::VOTEFLAG_AUTOBALANCE) && data.autoBalance == (si_autobalance.BoolValue() ? 1 : 0)) {
        refuse(wzVoteData::VOTEFLAG_AUTOBALANCE, "#str_104403");
    }
    if ((data.flags & wzVoteData::VOTEFLAG_CONTROL_TIME) && data.controlTime == si_controlTime.IntegerValue()) {
        refuse(wzVoteData::VOTEFLAG_CONTROL_TIME, "#str_122017");
    }

    // Nothing is left to vote on. If a check refused a field, its reply has gone out already; the
    // general reply is for a call that was empty or whose fields si_voteFlags all removed.
    if (data.flags == 0) {
        if (!refused) Reply(clientNum, "#str_104400");
        return;
    }
    // Clients get the vote as a message; this call shows it on the server's own screen, and
    // ShowMultiVote returns at once on a dedicated server.
    if (ServerStartMultiVote(clientNum, data)) ShowMultiVote(clientNum, data);
}

namespace {

// The texts of a vote's fields, in the order the HUD and the menu list them.
hxList<hxStr> MultiVoteLines(const hxMultiplayerGame& match, const wzVoteData& data) {
    // Indexed by "value != 0", so entry 0 is the text for off and entry 1 the text for on.
    const char* yesNo[2] = {L("#str_104342"), L("#str_104341")};
    hxList<hxStr> lines;
    // The sequence of tests below is the display order; moving one moves its line in the chat, HUD
    // and menu together.
    const int f = data.flags;
    if (f & wzVoteData::VOTEFLAG_KICK) lines.Append(FillLanguageText(L("#str_104422"), {match.ClientName(data.kickClient)}));
    if (f & wzVoteData::VOTEFLAG_RESTART) lines.Append(L("#str_104423"));
    if (f & wzVoteData::VOTEFLAG_BUYING) lines.Append(FillLanguageText(L("#str_122011"), {yesNo[data.buying != 0]}));
    if (f & wzVoteData::VOTEFLAG_AUTOBALANCE) {
        lines.Append(FillLanguageText(L("#str_104427"), {yesNo[data.autoBalance != 0]}));
    }
    if (f & wzVoteData::VOTEFLAG_CONTROL_TIME) {
        lines.Append(FillLanguageText(L("#str_122009"), {Number(data.controlTime).Text()}));
    }
    if (f & wzVoteData::VOTEFLAG_SHUFFLE) lines.Append(L("#str_110010"));
    if (f & wzVoteData::VOTEFLAG_MAP) lines.Append(FillLanguageText(L("#str_104429"), {hxMultiplayerGame::MapDisplayName(data.map.Text())}));
    if (f & wzVoteData::VOTEFLAG_GAME_TYPE) {
        static const char* const TYPE_KEYS[] = {"#str_110011", "#str_110012", "#str_110013", "#str_110014",
                                                "#str_110015"};
        const int t = data.gameType;
        // Type 5 has a literal name, 1 to 4 pick their own key, and everything else falls back to
        // entry 0: 3 gives "#str_110014", while 9 or -1 gives "#str_110011". The range test keeps
        // the index inside the table.
        const char* type = t == 5 ? "DeadZone" : L(TYPE_KEYS[t >= 1 && t <= 4 ? t : 0]);
        lines.Append(FillLanguageText(L("#str_104430"), {type}));
    }
    if (f & wzVoteData::VOTEFLAG_TIME_LIMIT) lines.Append(FillLanguageText(L("#str_104431"), {Number(data.timeLimit).Text()}));
    if (f & wzVoteData::VOTEFLAG_TOURNEY_LIMIT) {
        lines.Append(FillLanguageText(L("#str_104432"), {Number(data.tourneyLimit).Text()}));
    }
    if (f & wzVoteData::VOTEFLAG_CAPTURE_LIMIT) {
        lines.Append(FillLanguageText(L("#str_104433"), {Number(data.captureLimit).Text()}));
    }
    if (f & wzVoteData::VOTEFLAG_FRAG_LIMIT) lines.Append(FillLanguageText(L("#str_104434"), {Number(data.fragLimit).Text()}));
    return lines;
}

}  // namespace

// Makes the vote current on the server and announces it. Returns false, with nothing stored or
// sent, if the caller is not in the game, and ServerCallMultiVote then shows nothing either.
bool hxMultiplayerGame::ServerStartMultiVote(int clientNum, const wzVoteData& data) {
    if (!IsInGame(clientNum)) {
        gameLocal.Printf("ignore vote called by client %d: not in game\n", clientNum);
        return false;
    }
    // The server's own copy, which ExecuteMultiVote reads when the vote is carried out; the
    // caller's data is a local variable and is gone by then.
    multiVote = data;
    BeginVote(clientNum, VOTEKIND_MULTI, "");
    // Kept beside multiVote.kickClient so that ExecuteMultiVote can compare the two: if they
    // differ by then, the kick is skipped. -1 stands for a vote without a kick.
    voteKickClient = (data.flags & wzVoteData::VOTEFLAG_KICK) != 0 ? data.kickClient : -1;
    voteDeadline = gameLocal.gameTime + MULTI_VOTE_DURATION;
    static uint8_t buffer[VOTE_MESSAGE_BUFFER];
    hxBitMsg out;
    out.Init(buffer, sizeof(buffer));
    out.WriteBits(GAMEMSG_VOTE_DISPLAY, 8);
    // The caller's number is sent in eight bits, so it is clamped to what a byte can hold.
    out.WriteBits(std::clamp(clientNum, 0, 255), 8);
    data.WriteDisplay(out);
    if (networkSystem != nullptr) networkSystem->ServerSendReliableMessage(-1, out, false);
    return true;
}

// Shows a started vote to the local player: chat first, then HUD and menu. It runs on the server
// after ServerStartMultiVote and also has a path for clients, which take their copy of the vote
// here.
void hxMultiplayerGame::ShowMultiVote(int caller, const wzVoteData& data) {
    if (cvarSystem != nullptr && cvarSystem->GetCVarInteger("net_serverDedicated") != 0) return;
    AddChatLine(FillLanguageText(L("#str_104279"), {ClientName(caller)}).Text(), false);
    // The chat says what the vote is about, as a single-kind vote's second line does.
    const hxList<hxStr> lines = MultiVoteLines(*this, data);
    hxStr asked;
    for (int m = 0; m < lines.Num(); m++) {
        if (m > 0) asked.AppendText(" ");
        asked.AppendText(lines[m].Text());
    }
    if (asked.Length() > 0) AddChatLine(asked.Text(), false);
    hxPlayer* local = gameLocal.GetLocalPlayer();
    hxUserInterface* hud = local != nullptr ? local->hud : nullptr;
    if (hud != nullptr) hud->SetStateInteger("voteNotice", 1);
    if (local != nullptr) ScheduleAnnouncerSound(AS_VOTE_NOW, float(gameLocal.gameTime));
    // The caller's own call counts as a yes, so on the caller's machine the player has already
    // voted.
    localPlayerVoted = caller == gameLocal.localClientNum;
    // A client starts its displayed count at 1 to 0, the one yes being the caller's. On the server
    // these members hold the real count and must be left alone.
    if (gameLocal.isClient) {
        voteKind = 0;
        yesCount = 1;
        noCount = 0;
    }
    multiVote = data;

    if (hud != nullptr && mainGui != nullptr) {
        mainGui->SetStateInteger("vote_going", 1);
        const char* yesKey = common != nullptr ? common->GetKeyForBinding("_impulse28") : "";
        const char* noKey = common != nullptr ? common->GetKeyForBinding("_impulse29") : "";
        hud->SetStateText("voteNoticeText", FillLanguageText(L("#str_107242"), {yesKey, noKey}).Text());
        char key[32];
        for (int m = 0; m < lines.Num(); m++) {
            // HUD lines count from 1 and menu items from 0, so the first text goes to voteInfo_1
            // and voteData_item_0.
            hxStr::snPrintf(key, sizeof(key), "voteInfo_%d", std::min(m + 1, HUD_VOTE_LINES));
            hud->SetStateText(key, lines[m].Text());
            hxStr::snPrintf(key, sizeof(key), "voteData_item_%d", m);
            mainGui->SetStateText(key, lines[m].Text());
        }
        if (lines.Num() >= HUD_VOTE_LINES) hud->SetStateText("voteInfo_7", "...");
        // Removes the menu entry right after the last one. With three lines, items 0 to 2 are set
        // and item 3 goes, so a longer earlier vote does not carry on from there.
        hxStr::snPrintf(key, sizeof(key), "voteData_item_%d", lines.Num());
        mainGui->RemoveStateKey(key);
        mainGui->SetStateInteger("vote_going", 1);
        mainGui->SetStateText("voteCount",
                              FillLanguageText(L("#str_104435"), {Number(yesCount).Text(), Number(noCount).Text()}).Text());
    }
    // Stands outside the GUI block and after the counts and multiVote are set, because it is given
    // all three and also runs without a HUD.
    UpdateVote(VOTE_STATUS_UPDATE, yesCount, noCount, multiVote);
}

// Sets the voted type and decides between a restart and a map change. The two flags are the
// caller's and may already be true, so they are written only where the outcome is known.
void mp::CarryOutVotedGameType(const char* name, bool& restart, bool& changeMap) {
    if (cvarSystem != nullptr) cvarSystem->SetCVarString("si_gameType", name);
    // DM is never tested against the map; a restart is enough for it.
    if (hxStr::CompareNoCase(name, "DM") == 0) {
        restart = true;
    } else if (gameLocal.multiplayerGame.EnsureMapForGameType(name, false)) {
        changeMap = true;
    } else {
        restart = true;
    }
    // Read after EnsureMapForGameType, so the test below judges the map that is set by then.
    const char* map = cvarSystem != nullptr ? cvarSystem->GetCVarString("si_map") : "";
    if (hxStr::CompareNoCase(name, "DM") != 0 && !MapSupports(map, name)) {
        gameLocal.Warning("server voted to gametype with no maps; resetting gametype to DM.");
        if (cvarSystem != nullptr) cvarSystem->SetCVarString("si_gameType", "DM");
        restart = true;
        // Also cancels a map change asked for earlier in the same vote. If CTF was voted and
        // si_map does not declare it, the result is DM with a restart on the spot.
        changeMap = false;
    }
}

// Applies the fields of multiVote in a fixed order. Settings are written first, while the rescan,
// restart and map change are noted in three booleans and done at the end, so several fields share
// one restart.
void hxMultiplayerGame::ExecuteMultiVote() {
    const wzVoteData& v = multiVote;
    if (v.flags == 0) return;
    bool restart = (v.flags & wzVoteData::VOTEFLAG_RESTART) != 0;
    bool rescan = false;
    bool changeMap = false;
    char command[320];
    hxStr::snPrintf(command, sizeof(command), "rescanSI mp/MultiplayerMultiVote.cpp\n");

    if (v.flags & wzVoteData::VOTEFLAG_BUYING) {
        SetInt("si_isBuyingEnabled", v.buying);
        // Buying needs both: a rescan for the changed setting and a restart of the map.
        restart = rescan = true;
    }
    if (v.flags & wzVoteData::VOTEFLAG_AUTOBALANCE) {
        SetInt("si_autobalance", v.autoBalance);
        rescan = true;
    }
    if (v.flags & wzVoteData::VOTEFLAG_CONTROL_TIME) {
        SetInt("si_controlTime", v.controlTime);
        RunNow("rescanSI\n");
    }
    if (v.flags & wzVoteData::VOTEFLAG_SHUFFLE) {
        // Balancing is turned off in the server info while players are moved and turned on again
        // after the loop; otherwise it would be on during the single moves, when the teams are
        // briefly uneven.
        const bool balanced = ServerInfoInt("si_autoBalance") != 0;
        if (balanced) gameLocal.serverInfo.Set("si_autoBalance", "0");
        // The team that is behind gets the first ranked player; on equal scores it is team 1. With
        // 3 to 5, ranks 0, 2 and 4 go to team 0 and ranks 1, 3 and 5 to team 1.
        const int teamA = teamScore[0] < teamScore[1] ? 0 : 1;
        for (int rank = 0; rank < rankedPlayers.Num(); rank++) {
            hxPlayer* player = rankedPlayers[rank].player;
            if (player == nullptr) continue;
            const int team = rank % 2 == 0 ? teamA : 1 - teamA;
            if (player->team == team) continue;
            const int clientNum = player->entityNumber;
            // The entity number indexes userInfo next, so it must be a client slot.
            if (clientNum < 0 || clientNum >= MAX_CLIENTS) continue;
            gameLocal.userInfo[clientNum].Set("ui_team", teamNames[team]);
            char update[32];
            hxStr::snPrintf(update, sizeof(update), "updateUI %d\n", clientNum);
            RunNow(update);
        }
        if (balanced) gameLocal.serverInfo.Set("si_autoBalance", "1");
    }
    if ((v.flags & wzVoteData::VOTEFLAG_KICK) && v.kickClient != voteKickClient) {
        gameLocal.DeveloperPrintf("vote to kick client %d: the player has left\n", v.kickClient);
    } else if (v.flags & wzVoteData::VOTEFLAG_KICK) {
        char kick[32];
        hxStr::snPrintf(kick, sizeof(kick), "kick %d\n", v.kickClient);
        RunNow(kick);
    }
    if (v.flags & wzVoteData::VOTEFLAG_MAP) {
        // Must come before the game type, whose handling reads si_map and should see the voted
        // map, not the one being played.
        if (cvarSystem != nullptr) cvarSystem->SetCVarString("si_map", v.map.Text());
        changeMap = true;
    }
    if (v.flags & wzVoteData::VOTEFLAG_GAME_TYPE) {
        mp::CarryOutVotedGameType(wzVoteData::GameTypeName(v.gameType), restart, changeMap);
    }
    if (v.flags & wzVoteData::VOTEFLAG_TIME_LIMIT) {
        SetInt("si_timeLimit", v.timeLimit);
        rescan = true;
    }
    if (v.flags & wzVoteData::VOTEFLAG_TOURNEY_LIMIT) {
        SetInt("si_tourneyLimit", v.tourneyLimit);
        rescan = true;
    }
    if (v.flags & wzVoteData::VOTEFLAG_CAPTURE_LIMIT) {
        SetInt("si_captureLimit", v.captureLimit);
        rescan = true;
    }
    if (v.flags & wzVoteData::VOTEFLAG_FRAG_LIMIT) {
        SetInt("si_fragLimit", v.fragLimit);
        // The frag limit rescans by itself and the other settings through the rescan flag; the
        // else keeps it to one run here when both apply. It follows the last SetInt so that it
        // covers them all.
        RunNow(command);
    } else if (rescan) {
        RunNow(command);
    }
    // A map change wins over a restart, since loading the next map makes a restart of this one
    // pointless.
    if (changeMap) {
        gameLocal.sessionCommand = "nextMap";
    } else if (restart || gameLocal.ServerInfoNeedsRestart()) {
        // Ended by a newline, so that a command appended after it is not run on into its line.
        if (cmdSystem != nullptr) cmdSystem->BufferCommandText(CMDMODE_APPEND, "serverMapRestart\n");
    }
}
