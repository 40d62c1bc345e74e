// The client's reliable messages both ways, the other players' user information, and its
// out-of-band traffic: the dispatcher, info answers, master lists and the remote console.
#include "framework/async/AsyncClient.h"

#include "baselib/Lib.h"
#include "baselib/msg/BitMsg.h"
#include "baselib/text/PrintableText.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/GameBinding.h"
#include "framework/session/SessionLocal.h"
#include "framework/async/AsyncMessages.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/async/AsyncRelay.h"
#include "framework/async/NetworkSystem.h"
#include "framework/async/ServerBrowser.h"
#include "framework/async/ServerQueries.h"
#include "framework/async/UserInfoText.h"
#include "matchmod/Game.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// The server's request to send the user information again.
constexpr int SERVER_REL_USER_INFO_REQUEST = 9;
// Characters kept of a player's GUID, without the terminator: ReadGuids cuts longer text to this
// length, and its entries hold one byte more for the closing zero.
constexpr int MAX_CLIENT_GUID_LENGTH = 11;

int CVarInteger(const char* name) { return hxLib::cvarService->GetCVarInteger(name); }
const char* Localized(const char* key) { return hxLib::commonService->GetLocalizedString(key); }

// The text without the characters that would end a quoted command argument or begin another
// command, nor any other control character: the chat line reaches the console and the terminal.
hxStr ChatSafe(const char* text) {
    // Control characters go first, so the loop below has only the quote and the semicolon left to
    // drop. For example, the text a";quit comes out as aquit.
    const hxStr printable = StripControlCharacters(text);
    hxStr out;
    // The second byte stays zero, so each kept character can be appended as a string of its own.
    char one[2] = {0, 0};
    for (const char* c = printable.Text(); *c != '\0'; c++) {
        if (*c == '"' || *c == ';') continue;
        one[0] = *c;
        out.AppendText(one);
    }
    return out;
}

}  // namespace

// Sets variables from a dictionary the server sent, but only those that exist here and carry the
// required flag. A refused name is reported to developers and left out; the other pairs still
// apply. The callers pass CVF_NET_SYNC for the synced variables and CVF_USER_INFO for the player's
// own information.
void hxAsyncClient::SetCVarsFromServer(const hxDict& dict, int requiredFlag) {
    if (cvarSystem == nullptr) return;
    // The server names the variables: it may set only those made to come from it.
    hxDict allowed;
    for (int i = 0; i < dict.Count(); i++) {
        const hxKeyValue* pair = dict.PairAt(i);
        hxCVar* var = cvarSystem->FindCVar(pair->Key().Text());
        if (var != nullptr && (var->GetFlags() & requiredFlag) != 0) {
            allowed.Set(pair->Key().Text(), pair->Value().Text());
        } else {
            hxLib::commonService->DeveloperPrintf("server may not set \"%s\"\n", pair->Key().Text());
        }
    }
    cvarSystem->SetCVarsFromDict(allowed);
}

void hxAsyncClient::ApplySyncedCVars(const hxDict& synced) {
    SetCVarsFromServer(synced, CVF_NET_SYNC);
    // The cheat setting is read after the dictionary has been applied, so a change the server just
    // made to it already counts here.
    if (CVarInteger("net_allowCheats") == 0 && cvarSystem != nullptr) cvarSystem->ResetFlaggedCVars(CVF_CHEAT);
}

// Works in two steps: it first asks the server for the user information still missing, then drains
// the channel and hands each message to its handler by the leading id byte. A handler may end the
// connection, so nothing after a handler may assume that the link is still up.
void hxAsyncClient::ProcessReliableServerMessages() {
    const int now = frameTime();
    // One request takes two bytes, the id and the slot, so a request for every slot fits with four
    // bytes to spare.
    uint8_t requestBuffer[CLIENT_MAX_CLIENTS * 2 + 4];
    hxBitMsg request;
    request.Init(requestBuffer, sizeof(requestBuffer));
    request.BeginWriting();
    for (int i = 0; i < CLIENT_MAX_CLIENTS; i++) {
        // A slot marked valid is checked again against what the game holds: without a name or a
        // model the mark is withdrawn and the information is asked for anew. The client's own slot
        // is left out, since its information comes from the local variables.
        if (i != clientNum && userInfoValid[i] && game != nullptr && game->IsClientInGame(i)) {
            const hxDict* info = game->GetClientUserInfo(i);
            if (info == nullptr || *info->GetString("ui_name") == '\0' || *info->GetString("ui_model") == '\0') {
                // This puts the difference tested below at exactly the retry interval, which is
                // not yet greater than it. The request therefore goes out on the first later pass
                // in which the clock has moved on.
                userInfoRequestTime[i] = now - CLIENT_USERINFO_RETRY_MS;
                userInfoValid[i] = false;
            }
        }
        // The time can lie before or after now, hence the absolute value. After a request it lies
        // one interval ahead: the difference shrinks to zero and grows again, so an unanswered
        // slot is asked again only after more than two intervals. With an interval of 1000 and a
        // request at 5000, the stored time is 6000 and the next request comes after 7000.
        if (!userInfoValid[i] && std::abs(userInfoRequestTime[i] - now) > CLIENT_USERINFO_RETRY_MS) {
            request.WriteBits(CLIENT_REL_REQUEST_USER_INFO, 8);
            request.WriteBits(i, 8);
            userInfoRequestTime[i] = now + CLIENT_USERINFO_RETRY_MS;
        }
    }
    // The requests of one pass share a single reliable message; when no slot needs one, nothing is
    // queued.
    if (request.curSize > 0) QueueReliable(request);

    // Static storage keeps a buffer of the largest message size off the stack. Each message
    // overwrites the one before, so a handler must not keep a pointer into it.
    static uint8_t buffer[MAX_MESSAGE_SIZE];
    hxBitMsg msg;
    msg.Init(buffer, sizeof(buffer));
    // Limits the answers to one per pass when several requests for the user information are
    // waiting in the channel.
    bool resent = false;
    // The state is tested before every message because a handler can disconnect; messages still
    // waiting from the old link are then left unread.
    while (state >= CS_CONNECTED && channel.GetReliableMessage(msg)) {
        // The id is read ahead of the relay's forward, so both the forward and the handler below
        // start with the id already taken from the message.
        const int id = msg.ReadBits(8);
        // What the viewers of a relay fed from here need of the upstream's broadcasts.
        if (isRelayConnection && asyncRepeater.IsActive()) asyncRepeater.ForwardUpstreamReliable(msg);
        switch (id) {
            case SERVER_REL_PURE_LIST: ProcessReliableMessagePure(msg); break;
            case SERVER_REL_RELOAD:
                if (CVarInteger("net_verbose") != 0) hxLib::commonService->Printf("got MESSAGE_RELOAD from server\n");
                // A delayed relay keeps its link: the reload reaches its viewers late, not this link.
                if (cmdSystem != nullptr && !delayMode) cmdSystem->BufferCommandText(CMDMODE_APPEND, "reconnect\n");
                break;
            case SERVER_REL_USER_INFO: ReadUserInfoMessage(msg); break;
            case SERVER_REL_SYNCED_VARS: {
                // The delta is read into the same dictionary it builds on, so the old values must
                // be copied out first.
                hxDict previous(Dicts().syncedCVars);
                msg.ReadDictDelta(Dicts().syncedCVars, &previous);
                ApplySyncedCVars(Dicts().syncedCVars);
                break;
            }
            case SERVER_REL_CLIENT_DROPPED: ReadDropNotice(msg); break;
            case SERVER_REL_APPLY_SNAPSHOT: {
                const int sequence = msg.ReadBits(32);
                if (game != nullptr && !game->ClientAckSnapshot(clientNum, sequence)) {
                    // The whole session halts: a network demo or a relay of this client ends
                    // with the connection. The loop stops on the state the halt leaves.
                    SessionLocal().HaltSession();
                    // The halt may already have closed the link; the test avoids a second
                    // disconnect.
                    if (state != CS_DISCONNECTED) DisconnectFromServer();
                    hxLib::commonService->Error("couldn't apply snapshot %d", sequence);
                    return;
                }
                break;
            }
            case SERVER_REL_GAME:
                if (game != nullptr) game->ClientHandleReliableMessage(clientNum, &msg);
                break;
            case SERVER_REL_ENTER_GAME: {
                // The port is read for every client, though only an active relay passes it on.
                const int upstreamPort = msg.ReadBits(32);
                if (isRelayConnection && asyncRepeater.IsActive()) asyncRepeater.SetServerPort(upstreamPort);
                // The order matters: for a player's client this call fills ownUserInfo, which the
                // next line hands to the game.
                SendUserInfoToServer();
                // The slot number can equal CLIENT_MAX_CLIENTS, which is the relay's; it lies past
                // the players and gets no user information in the game.
                if (game != nullptr && clientNum < CLIENT_MAX_CLIENTS) game->SetClientUserInfo(clientNum, &Dicts().ownUserInfo, true);
                // The current values have just been sent, so their modified marks are removed.
                if (cvarSystem != nullptr) cvarSystem->ClearModifiedFlags(CVF_USER_INFO);
                break;
            }
            case SERVER_REL_GUID_LIST: ReadGuids(msg); break;
            case SERVER_REL_USER_INFO_REQUEST:
                // The server's number replaces the local count, and SendUserInfoToServer writes it
                // into the next message. A repeated request in the same pass still sets the number
                // but sends nothing more.
                userInfoSequence = msg.ReadBits(32);
                if (!resent) {
                    resent = true;
                    // With an empty base, the delta written by SendUserInfoToServer holds every
                    // key instead of only the changed ones.
                    Dicts().ownUserInfo.Clear();
                    hxLib::commonService->Printf("re-send requested!\n");
                    SendUserInfoToServer();
                }
                break;
            default:
                hxLib::commonService->DeveloperWarning("unknown reliable server message id %d (size %d)", id,
                                                       msg.GetRemainingReadBits() / 8);
                break;
        }
    }
}

// Reads one player's user information: eight bits of slot, one bit that tells a delta from a full
// set, a 32-bit checksum and the dictionary. Another player's information is compared with the
// checksum and asked for again on a mismatch; the client's own is written back to the local
// variables.
void hxAsyncClient::ReadUserInfoMessage(hxBitMsg& msg) {
    const int n = msg.ReadBits(8);
    const bool delta = msg.ReadBits(1) != 0;
    const uint32_t checksum = uint32_t(msg.ReadBits(32));
    // Tested before the slot is used as an index. The relay's slot is refused here too, unlike in
    // ReadDropNotice, because there is no user information behind it.
    if (n < 0 || n >= CLIENT_MAX_CLIENTS) {
        hxLib::commonService->DeveloperPrintf("user info for client %d dropped\n", n);
        return;
    }
    hxDict& stored = SessionLocal().UserInfo(n);
    hxDict info;
    const hxDict previous(stored);
    // A delta starts from the values stored for the slot, a full set from nothing, so keys left
    // over from an earlier player do not survive a full set.
    msg.ReadDictDelta(info, delta ? &previous : nullptr);
    // Stored before the checksum is compared: after a mismatch the received values stay as the
    // base of the next delta, but the game is not given them.
    stored = info;
    const int now = frameTime();
    if (n != clientNum) {
        // A mismatch starts a new request only if the slot was valid or the last request is old.
        // The answer to a recent request is taken even if it differs, which keeps a lasting
        // difference from causing one request after another. With an interval of 1000, a request
        // at 5000 stores 6000; an answer at 5050 gives a difference of 950 and is accepted.
        if (info.Checksum() != checksum &&
            (userInfoValid[n] || std::abs(userInfoRequestTime[n] - now) > CLIENT_USERINFO_RETRY_MS)) {
            // Sets the time back so that ProcessReliableServerMessages asks again on its next
            // pass, once the clock has moved.
            userInfoRequestTime[n] = now - CLIENT_USERINFO_RETRY_MS;
            userInfoValid[n] = false;
        } else {
            userInfoValid[n] = true;
            if (game != nullptr) game->SetClientUserInfo(n, &stored, true);
        }
        return;
    }
    hxLib::commonService->DeveloperPrintf("local user info modified by server\n");
    // Only variables that belong to the user information are changed, whatever other names the
    // dictionary holds.
    SetCVarsFromServer(info, CVF_USER_INFO);
    // The change came from the server, so it must not stay marked as one made by the player.
    if (cvarSystem != nullptr) cvarSystem->ClearModifiedFlags(CVF_USER_INFO);
    userInfoValid[n] = true;
    if (game != nullptr) game->SetClientUserInfo(n, &stored, true);
}

// Handles the news that a client has left. If it is this client, the session ends and the reason
// is shown over the menu; otherwise the reason goes to the console and the chat, and the slot's
// information is emptied.
void hxAsyncClient::ReadDropNotice(hxBitMsg& msg) {
    const int n = msg.ReadBits(32);
    char text[1024];
    msg.ReadString(text, sizeof(text));
    // 32 is the relay's slot; anything else outside the players names nobody.
    if (n < 0 || n > CLIENT_MAX_CLIENTS) {
        hxLib::commonService->DeveloperPrintf("drop notice for client %d dropped\n", n);
        return;
    }
    // The server may send the key of a localized string instead of plain text, so the text is
    // looked up after its control characters are removed.
    const hxStr shown(hxLib::commonService->GetLocalizedString(StripControlCharacters(text).Text()));
    if (n == clientNum) {
        // The whole session halts, so a network demo this client records or a relay it feeds
        // ends with the connection; the reliable loop stops on the state the halt leaves.
        SessionLocal().HaltSession();
        // HaltSession may have disconnected already, in which case there is nothing left to close.
        if (state != CS_DISCONNECTED) DisconnectFromServer();
        ShowOverMultiplayerMenu(shown.Text(), "#str_104319");
        return;
    }
    hxLib::commonService->Printf("client %d %s\n", n, shown.Text());
    // The relay's slot passes the range test above but has no user information, so its name stays
    // empty and nothing is read past the players.
    const char* name = n < CLIENT_MAX_CLIENTS ? SessionLocal().UserInfo(n).GetString("ui_name") : "";
    // The name and the reason are filtered one by one, and the quotes around them are added
    // unfiltered, so the finished line holds exactly one quoted argument. The name Al"x with the
    // reason "left; bye" gives addChatLine "Alx^0 left bye".
    hxStr line("addChatLine \"");
    line.AppendText(ChatSafe(name).Text());
    line.AppendText("^0 ");
    line.AppendText(ChatSafe(shown.Text()).Text());
    line.AppendText("\"");
    if (cmdSystem != nullptr) cmdSystem->BufferCommandText(CMDMODE_NOW, line.Text());
    // Emptied so that a later delta for this slot does not build on the values of the player who
    // left.
    if (n < CLIENT_MAX_CLIENTS) SessionLocal().UserInfo(n).Clear();
}

// Reads pairs of slot and GUID until less than a byte is left. Nothing is stored until the whole
// message has passed the checks, so a refused list leaves the known GUIDs as they were.
void hxAsyncClient::ReadGuids(hxBitMsg& msg) {
    struct Entry {
        int n;
        char guid[12];
    };
    Entry entries[CLIENT_MAX_CLIENTS];
    int count = 0;
    // The whole list first: one entry that names nobody drops the message.
    while (msg.GetRemainingReadBits() >= 8) {
        const int n = msg.ReadBits(8);
        char guid[64];
        msg.ReadString(guid, sizeof(guid));
        // The count is tested as well as the slot: a list that repeats slots could hold more
        // entries than the array.
        if (n < 0 || n >= CLIENT_MAX_CLIENTS || count >= CLIENT_MAX_CLIENTS) {
            hxLib::commonService->DeveloperPrintf("GUID list naming client %d dropped\n", n);
            return;
        }
        entries[count].n = n;
        std::memcpy(entries[count].guid, guid, MAX_CLIENT_GUID_LENGTH);
        entries[count].guid[MAX_CLIENT_GUID_LENGTH] = '\0';
        count++;
    }
    // Applied in the order received, so the last entry wins when a slot appears twice.
    for (int i = 0; i < count; i++) {
        std::memcpy(guids[entries[i].n], entries[i].guid, sizeof(guids[0]));
        // IsAFriend is given only the slot number, so the new GUID is put in place before it is
        // asked.
        if (game != nullptr) game->SetFriend(entries[i].n, ServerScan().IsAFriend(entries[i].n));
    }
}

// Sends the variables flagged as user information, cut to what a server accepts. A player's client
// sends the difference from what it sent last; a relay sends the full set each time. Below
// CS_CONNECTED it does nothing.
void hxAsyncClient::SendUserInfoToServer() {
    if (state < CS_CONNECTED) return;
    hxDict info;
    if (cvarSystem != nullptr) {
        const hxDict* vars = cvarSystem->MoveCVarsToDict(CVF_USER_INFO);
        // Copied, because the cut below changes the dictionary.
        if (vars != nullptr) info = *vars;
    }
    // A server takes no user info past its limit, and one it refused left the player nameless
    // for the whole game: the cut keeps the name, and the player learns which keys stayed home.
    hxStr leftOut;
    // Measured before the cut, since the message below reports the player's full length.
    const int64_t length = UserInfoText(info);
    info = FitUserInfo(info, MAX_USER_INFO_TEXT, leftOut);
    if (length > MAX_USER_INFO_TEXT) {
        // The length is limited to the range of an int for the %d. If no whole key was left out
        // although the text was too long, it was the name itself that lost its end.
        hxLib::commonService->Printf("user info of %d characters is more than a server takes (%d); left out: %s\n",
                                     int(std::min<int64_t>(length, INT32_MAX)), MAX_USER_INFO_TEXT,
                                     leftOut.Length() > 0 ? leftOut.Text() : "the end of ui_name");
    }
    uint8_t buffer[MAX_MESSAGE_SIZE];
    hxBitMsg msg;
    msg.Init(buffer, sizeof(buffer));
    msg.BeginWriting();
    msg.WriteBits(CLIENT_REL_USER_INFO, 8);
    msg.WriteBits(userInfoSequence, 32);
    // A relay keeps no record of what it sent, so it passes no base and each key is written.
    msg.WriteDictDelta(info, isRelayConnection ? nullptr : &Dicts().ownUserInfo);
    // The message carries the number before this step; the next one carries a number one higher,
    // unless the server sets another.
    userInfoSequence++;
    QueueReliable(msg);
    // Updated only after the delta has been written: set earlier, the base would equal the new
    // values and the delta would hold no change.
    if (!isRelayConnection) Dicts().ownUserInfo = info;
}

// ---- out of band ----

bool hxAsyncClient::FromRconAddress(const hxNetAddress& from) const {
    return rconAddress.type != HX_ADDRESS_BAD && Sys_CompareNetAdrBase(from, rconAddress) &&
           rconTime + CLIENT_RCON_REPLY_MS >= lastFrameTime;
}

// Chooses a handler by the command word, ignoring case, and by who sent it. Info answers are taken
// from any sender, lists and version news only from the first master, the message of the day only
// from the address it was asked of, and the connection answers only from the server or the host of
// a recent remote console command.
void hxAsyncClient::ConnectionlessMessage(const hxNetAddress& from, hxBitMsg& msg) {
    char command[2048];
    msg.ReadString(command, sizeof(command));
    if (strcasecmp(command, "infoResponse") == 0) {
        ProcessInfoResponseMessage(from, msg, false);
        return;
    }
    if (strcasecmp(command, "infoResponseVerbose") == 0) {
        ProcessInfoResponseMessage(from, msg, true);
        return;
    }
    hxNetAddress master{};
    // The same words from any other sender fall through to the end and are logged as ignored.
    if (hxAsyncNetwork::GetMasterAddress(0, master) && Sys_CompareNetAdrBase(from, master)) {
        if (strcasecmp(command, "servers") == 0) {
            ProcessServersListMessage(from, msg);
            return;
        }
        if (strcasecmp(command, "friends") == 0) {
            ProcessFriendsListMessage(from, msg);
            return;
        }
        if (strcasecmp(command, "newVersion") == 0) {
            ProcessVersionMessage(from, msg);
            return;
        }
    }
    // Port included: the reply must come from where the request went.
    if (strcasecmp(command, "motdReply") == 0 && motdRequestAddress.type != HX_ADDRESS_BAD &&
        Sys_CompareNetAdrBase(from, motdRequestAddress) && from.port == motdRequestAddress.port) {
        ProcessMotdMessage(msg);
        return;
    }
    // A connection answer from a sender that is not the server is named "bad source": it tells
    // a developer why a connection step did not happen. Anything else is only ignored.
    const bool fromServer = serverAddress.type != HX_ADDRESS_BAD && Sys_CompareNetAdrBase(from, serverAddress);
    // The target of a remote console command need not be the connected server, so its host is
    // accepted for a limited time too.
    const bool fromPeer = fromServer || FromRconAddress(from);
    // Each connection answer handled in the chain below must also stand in this list: a word
    // missing here would skip the test of its sender.
    static const char* const connectionAnswers[] = {"challengeResponse", "connectResponse", "disconnect",
                                                    "print",             "pureServer",      "downloadInfo"};
    bool answer = false;
    for (const char* name : connectionAnswers) answer = answer || strcasecmp(command, name) == 0;
    if (answer && !fromPeer) {
        hxLib::commonService->DeveloperPrintf("got message '%s' from bad source: %s\n", command,
                                              Sys_AddressToText(from));
        return;
    }
    if (strcasecmp(command, "challengeResponse") == 0) ProcessChallengeResponseMessage(from, msg);
    else if (strcasecmp(command, "connectResponse") == 0) ProcessConnectResponseMessage(from, msg);
    else if (strcasecmp(command, "disconnect") == 0) ProcessDisconnectMessage(from);
    else if (strcasecmp(command, "print") == 0) ProcessPrintMessage(from, msg);
    else if (strcasecmp(command, "pureServer") == 0) ProcessPureServerMessage(from, msg);
    else if (strcasecmp(command, "downloadInfo") == 0) ProcessDownloadInfoMessage(from, msg);
    else hxLib::commonService->DeveloperPrintf("ignored message from %s: %s\n", Sys_AddressToText(from), command);
}

// Reads a server's answer to an info query, prints it when wanted and gives it to the server
// browser. An answer that cannot be read or has another protocol goes no further than a console
// line.
void hxAsyncClient::ProcessInfoResponseMessage(const hxNetAddress& from, hxBitMsg& msg, bool verbose) {
    // An answer to the verbose query is printed in full for anyone; a plain one only for a
    // loopback address or with the developer setting on.
    const bool print = from.type == HX_ADDRESS_LOOPBACK || CVarInteger("developer") != 0 || verbose;
    // Made on first use and kept: its dictionary must not outlive the string pools at exit.
    static wzServerEntry& entry = *new wzServerEntry;
    // The entry still holds the previous answer, so the address is replaced and the dictionary
    // emptied before the new one is read.
    entry.address = from;
    entry.serverInfo.Clear();
    uint32_t protocol = 0;
    if (!ReadInfoAnswer(msg, entry, protocol)) {
        // The upper 16 bits of a protocol number are printed before the dot and the lower 16 after
        // it: 0x00020005 shows as 2.5.
        hxLib::commonService->Printf("server %s ignored - protocol %d.%d, expected %d.%d\n", Sys_AddressToText(from),
                                     int(protocol >> 16), int(protocol & 0xFFFF), int(ASYNC_PROTOCOL_VERSION >> 16),
                                     int(ASYNC_PROTOCOL_VERSION & 0xFFFF));
        return;
    }
    if (print) {
        hxLib::commonService->Printf("server IP = %s\n", Sys_AddressToText(from));
        entry.serverInfo.Print();
        for (int i = 0; i < entry.numPlayers; i++) {
            const wzServerEntry::Player& player = entry.players[i];
            hxLib::commonService->Printf("client %2d: %s, ping = %d, rate = %d\n", player.clientNum, player.name,
                                         player.ping, player.rate);
        }
    }
    // The answer to "serverInfo" is for the console alone: with no scan running the browser has
    // no list to add it to, and would warn of an answer it never asked for.
    if (verbose && ServerScan().GetState() == SCAN_IDLE) return;
    const int index = ServerScan().AddActiveServer(entry);
    const char* line = "%d: server %s - protocol %d.%d - %s\n";
    // During a LAN scan each server found is announced to the player; otherwise the line is for
    // developers, unless the answer was printed above.
    if (print || ServerScan().GetState() == SCAN_LAN) {
        hxLib::commonService->Printf(line, index, Sys_AddressToText(from), int(protocol >> 16), int(protocol & 0xFFFF),
                                     entry.serverInfo.GetString("si_name"));
    } else {
        hxLib::commonService->DeveloperPrintf(line, index, Sys_AddressToText(from), int(protocol >> 16),
                                              int(protocol & 0xFFFF), entry.serverInfo.GetString("si_name"));
    }
}

void hxAsyncClient::ProcessServersListMessage(const hxNetAddress& from, hxBitMsg& msg) {
    hxNetAddress master{};
    // The dispatcher has made the same test; repeated here, it holds for any other caller of this
    // handler.
    if (!hxAsyncNetwork::GetMasterAddress(0, master) || !Sys_CompareNetAdrBase(from, master)) {
        hxLib::commonService->DeveloperPrintf("received a server list from %s - not a valid master\n",
                                              Sys_AddressToText(from));
        return;
    }
    // One record is 48 bits, four address bytes and a 16-bit port. A list of 20 bytes gives three
    // servers, and the last two bytes are left unread.
    while (msg.GetRemainingReadBits() >= 48) {
        int ip[4];
        for (int& octet : ip) octet = msg.ReadBits(8);
        const int serverPort = msg.ReadBits(16);
        char text[64];
        std::snprintf(text, sizeof(text), "%i.%i.%i.%i:%i", ip[0], ip[1], ip[2], ip[3], serverPort);
        ServerScan().AddServer(text);
    }
}

void hxAsyncClient::ProcessFriendsListMessage(const hxNetAddress& from, hxBitMsg& msg) {
    hxNetAddress master{};
    if (!hxAsyncNetwork::GetMasterAddress(0, master) || !Sys_CompareNetAdrBase(from, master)) {
        hxLib::commonService->DeveloperPrintf("received a friends list from %s - not a valid master\n",
                                              Sys_AddressToText(from));
        return;
    }
    // The records start with a string and vary in length, so the loop can ask only for one more
    // byte; whether the address was complete is tested after it has been read.
    while (msg.GetRemainingReadBits() >= 8) {
        char guid[FRIEND_GUID_LENGTH + 1];
        char name[FRIEND_NAME_LENGTH + 1];
        char clan[FRIEND_CLAN_LENGTH + 1];
        msg.ReadString(guid, sizeof(guid));
        int ip[4];
        for (int& octet : ip) octet = msg.ReadBits(8);
        const int serverPort = msg.ReadBits(16);
        // A record cut short by the end of the packet is dropped.
        if (ip[3] < 0 || serverPort < 0) break;
        // The two strings follow the port in the packet and must be read in this order, guid,
        // address, port, name, clan, or the next record would start at the wrong place.
        msg.ReadString(name, sizeof(name));
        msg.ReadString(clan, sizeof(clan));
        char text[64];
        std::snprintf(text, sizeof(text), "%i.%i.%i.%i:%i", ip[0], ip[1], ip[2], ip[3], serverPort);
        ServerScan().AddFriend(guid, name, clan, text);
    }
}

// Looks for servers on the local network by broadcasting one info query to sixteen ports. The
// answers come back through ConnectionlessMessage as info responses.
void hxAsyncClient::GetLANServers() {
    if (!InitPort()) return;
    if (cvarSystem != nullptr) cvarSystem->SetCVarBool("net_LANServer", true);
    uint8_t buffer[64];
    hxBitMsg msg;
    StartOutOfBand(msg, buffer, sizeof(buffer), "getInfo");
    msg.WriteBits(ServerScan().GetChallenge(), 32);
    hxNetAddress broadcast{};
    broadcast.type = HX_ADDRESS_BROADCAST;
    // Two runs of eight ports: the default port plus 0 to 7, and plus 100 to 107. The same packet
    // is used for each.
    for (int base : {CLIENT_DEFAULT_PORT, CLIENT_DEFAULT_PORT + 100}) {
        for (int i = 0; i < 8; i++) {
            broadcast.port = uint16_t(base + i);
            port.SendPacket(broadcast, buffer, msg.curSize);
        }
    }
}

// Asks the first master for its server list, with the game directory, the player's name and clan,
// and the browser's filters. The answer comes back as "servers" and is read by
// ProcessServersListMessage.
void hxAsyncClient::GetNETServers(const char* playerName, const char* clan) {
    if (!InitPort()) {
        hxLib::commonService->DeveloperWarning("hxAsyncClient::GetNETServers() - Error initializing client port\n");
        return;
    }
    if (cvarSystem != nullptr) cvarSystem->SetCVarBool("net_LANServer", false);
    uint8_t buffer[MAX_PACKET_SIZE];
    hxBitMsg msg;
    StartOutOfBand(msg, buffer, sizeof(buffer), "getServers");
    // The top bit is set on top of the version in this query, while GetFriends sends the version
    // without it. The cast keeps the bits as they are for a function that takes a signed value.
    msg.WriteBits(int32_t(ASYNC_PROTOCOL_VERSION | 0x80000000u), 32);
    msg.WriteString(hxLib::cvarService->GetCVarString("fs_game"));
    // A null name or clan is written as an empty string, so the fields after it keep their places.
    msg.WriteString(playerName != nullptr ? playerName : "");
    msg.WriteString(clan != nullptr ? clan : "");
    // Each filter has two bits, enough for the values 0 to 3.
    msg.WriteBits(CVarInteger("gui_filter_password"), 2);
    msg.WriteBits(CVarInteger("gui_filter_players"), 2);
    msg.WriteBits(CVarInteger("gui_filter_gameType"), 2);
    hxNetAddress master{};
    if (hxAsyncNetwork::GetMasterAddress(0, master)) port.SendPacket(master, buffer, msg.curSize);
}

// Sends the GUIDs of the friends list to the first master, which answers with "friends". It sends
// nothing if this client has no GUID, if no friend's GUID was written or if there is no master
// address.
void hxAsyncClient::GetFriends() {
    // The port first, as for every query: the browser's frame runs only while it is open.
    if (!InitPort()) return;
    const char* own = hxLib::cvarService->GetCVarString("com_guid");
    if (own == nullptr || *own == '\0') {
        hxLib::commonService->DeveloperWarning("hxAsyncClient::GetFriends() - client does not have a guid\n");
        return;
    }
    uint8_t buffer[MAX_PACKET_SIZE];
    hxBitMsg msg;
    StartOutOfBand(msg, buffer, sizeof(buffer), "getFriends");
    msg.WriteBits(int32_t(ASYNC_PROTOCOL_VERSION), 32);
    int written = 0;
    const int count = ServerScan().FriendCount();
    for (int i = 0; i < count; i++) {
        char guid[FRIEND_GUID_LENGTH + 1];
        // GUIDs written before a malformed entry are still sent: if the third entry is bad, the
        // packet holds the first two. The count taken before the loop no longer fits the list
        // then, so the loop must end.
        if (!ServerScan().GetFriendGUID(i, guid)) {
            hxLib::commonService->DeveloperWarning("hxAsyncClient::GetFriends() - Bad guid '%s'\n", guid);
            // A malformed entry clears the whole list.
            break;
        }
        // Room for a full GUID and its terminator is required before writing, so the packet never
        // ends in half a GUID; friends that do not fit are left out.
        if (msg.GetRemainingWriteBits() < (FRIEND_GUID_LENGTH + 1) * 8) break;
        msg.WriteString(guid);
        written++;
    }
    hxNetAddress master{};
    if (written == 0 || !hxAsyncNetwork::GetMasterAddress(0, master)) {
        hxLib::commonService->DeveloperWarning("hxAsyncClient::GetFriends() - No valid guids written, not transmitting\n");
        return;
    }
    port.SendPacket(master, buffer, msg.curSize);
}

// Asks for the message of the day and sends the usage statistics with the request, if the player
// allows it. With net_reportUsageStatistics at 0 nothing is sent, at 1 the player is asked first,
// and at another value such as 2 it goes out without a question.
void hxAsyncClient::SendMotdRequest() {
    hxSessionLocal& session = SessionLocal();
    if (!session.StatsPromptPending() || CVarInteger("net_reportUsageStatistics") == 0) return;
    // A message already kept by ProcessMotdMessage makes another request needless.
    if (hxLib::cvarService->GetCVarString("net_motdMessage")[0] != '\0') return;
    if (CVarInteger("net_reportUsageStatistics") == 1) {
        const char* title = "#str_110019";
        const char* answer = session.MessageBox(MSGBOX_PAIR_B, Localized("#str_110020"), title, true, "yes");
        // No answer at all ends the call and leaves the setting alone, so the question can come
        // again; an empty answer is a refusal and is stored as 0.
        if (answer == nullptr) return;
        if (answer[0] == '\0') {
            hxLib::cvarService->SetCVarInteger("net_reportUsageStatistics", 0);
            return;
        }
        answer = session.MessageBox(MSGBOX_PAIR_B, Localized("#str_110021"), title, true, "yes");
        // An empty answer to the second question stores 2, which skips both questions from then
        // on. Any other answer keeps 1, and the statistics are sent this time either way.
        if (answer != nullptr && answer[0] == '\0') hxLib::cvarService->SetCVarInteger("net_reportUsageStatistics", 2);
    }
    if (!InitPort() || cvarSystem == nullptr) return;
    const hxNetAddress motd = hxAsyncNetwork::GetMOTDAddress();
    if (motd.type == HX_ADDRESS_BAD) return;
    uint8_t buffer[MAX_PACKET_SIZE];
    hxBitMsg msg;
    StartOutOfBand(msg, buffer, sizeof(buffer), "motdStats");
    // Lets a dictionary that is too large set the overflow mark tested below, so the request can
    // be given up with a warning.
    msg.allowOverflow = true;
    msg.WriteDictDelta(*cvarSystem->MoveCVarsToDict(CVF_MOTD_STATS), nullptr);
    if (msg.overflowed) {
        hxLib::commonService->DeveloperWarning("hxAsyncClient::SendMotdRequest() - statistics do not fit a packet\n");
        return;
    }
    port.SendPacket(motd, buffer, msg.curSize);
    // Kept so that ConnectionlessMessage can match the reply by host and port.
    motdRequestAddress = motd;
    // Cleared only once the request is on its way; each earlier return leaves it pending for a
    // later call.
    session.SetStatsPromptPending(false);
}

void hxAsyncClient::ProcessMotdMessage(hxBitMsg& msg) {
    char text[1024];
    msg.ReadString(text, sizeof(text));
    // Shown and kept as text only.
    const hxStr shown = StripControlCharacters(text, true);
    hxLib::commonService->DeveloperPrintf("Master Message of the Day: %s\n", shown.Text());
    // Besides keeping the text, a value that is not empty stops SendMotdRequest from asking again.
    // The menu is filled after it, so that it can use the new text.
    hxLib::cvarService->SetCVarString("net_motdMessage", shown.Text());
    SessionLocal().FillMainMenuGuiState();
}

void hxAsyncClient::ListServers() {
    const wzServerScan& browser = ServerScan();
    for (int i = 0; i < browser.NumServers(); i++) {
        const wzServerEntry* entry = browser.Server(i);
        hxLib::commonService->Printf("%3d: %s %dms (%s)\n", i, entry->serverInfo.GetString("si_name"), entry->ping,
                                     Sys_AddressToText(entry->address));
    }
}

// Sends an info query to one address. The verbose form asks for the answer that
// ProcessInfoResponseMessage prints in full and, while no scan runs, keeps out of the browser's
// list.
void hxAsyncClient::GetServerInfo(const hxNetAddress& address, bool verbose) {
    if (!InitPort()) return;
    uint8_t buffer[64];
    hxBitMsg msg;
    StartOutOfBand(msg, buffer, sizeof(buffer), verbose ? "getInfoVerbose" : "getInfo");
    msg.WriteBits(ServerScan().GetChallenge(), 32);
    port.SendPacket(address, buffer, msg.curSize);
    hxLib::commonService->DeveloperPrintf("hxAsyncClient::GetServerInfo() - Sending getInfo to %s\n",
                                          Sys_AddressToText(address));
}

// Sends a command with the console password to the connected server or, when this client is not
// active, to the address in net_clientRemoteConsoleAddress.
void hxAsyncClient::RemoteConsole(const char* command) {
    if (!InitPort()) return;
    hxNetAddress target{};
    if (active) {
        target = serverAddress;
    } else {
        const char* text = hxLib::cvarService->GetCVarString("net_clientRemoteConsoleAddress");
        // If the address cannot be resolved, the call ends before the remembered address and time
        // change, so replies to an earlier command are still accepted.
        if (!Sys_TextToAddress(text, target, true)) {
            hxLib::commonService->Printf("can't resolve %s\n", text);
            return;
        }
    }
    if (target.port == 0) target.port = CLIENT_DEFAULT_PORT;
    // Recorded before sending: FromRconAddress needs both values to let the reply through.
    rconAddress = target;
    rconTime = lastFrameTime;
    uint8_t buffer[MAX_PACKET_SIZE];
    hxBitMsg msg;
    StartOutOfBand(msg, buffer, sizeof(buffer), "rcon");
    msg.WriteString(hxLib::cvarService->GetCVarString("net_clientRemoteConsolePassword"));
    msg.WriteString(command);
    port.SendPacket(target, buffer, msg.curSize);
}

// ---- the role behind the game-facing interface ----

namespace {

// Gives the game-facing interface its answers by passing each call to the one asyncClient. It
// holds no state of its own, so it cannot disagree with the client.
class hxAsyncClientRole final : public hxNetClientRole {
public:
    bool IsActive() const override { return asyncClient.IsActive(); }
    // True from CS_CONNECTED upwards, while IsInGame below asks for one exact state.
    bool IsConnected() const override { return asyncClient.GetState() >= CS_CONNECTED; }
    bool IsInGame() const override { return asyncClient.GetState() == CS_INGAME; }
    int GetPrediction() const override { return asyncClient.GetPrediction(); }
    int GetTimeSinceLastPacket() const override { return asyncClient.GetTimeSinceLastPacket(); }
    int GetOutgoingRate() const override { return asyncClient.GetOutgoingRate(); }
    int GetIncomingRate() const override { return asyncClient.GetIncomingRate(); }
    float GetIncomingReceived() const override { return asyncClient.Channel().GetIncomingReceivedPackets(); }
    float GetIncomingDropped() const override { return asyncClient.Channel().GetIncomingDroppedPackets(); }
    hxNetAddress GetServerAddress() const override { return asyncClient.GetServerAddress(); }
    bool SendReliableMessage(const hxBitMsg& msg) override { return asyncClient.SendReliableGameMessage(msg); }
    const char* GetClientGUID(int n) const override { return asyncClient.GetClientGUID(n); }
    void GetPortStatistics(int& bytesSent, int& packetsSent, int& bytesReceived, int& packetsReceived) const override {
        // A client without a port is not running: nothing to count.
        bytesSent = packetsSent = bytesReceived = packetsReceived = 0;
        // The counters were set to zero first, so the caller gets defined values on this early
        // return too.
        if (!asyncClient.IsPortOpen()) return;
        hxUdpPort& p = asyncClient.Port();
        bytesSent = p.sentBytes;
        packetsSent = p.sentPackets;
        bytesReceived = p.receivedBytes;
        packetsReceived = p.receivedPackets;
    }
    void SetServerInfoDict(const hxDict& info) override { SessionLocal().StoreServerInfo(&info); }
};

hxAsyncClientRole clientRole;

}  // namespace

// Hands out the one static object by its interface; it lives as long as the program, and callers
// must not delete it.
hxNetClientRole& AsyncClientRole() { return clientRole; }
