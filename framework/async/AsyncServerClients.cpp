// The server's client slots: routing a packet to its slot, the connection handshake with its
// pure check and download requests, setting up, dropping and timing out slots, and the slot
// queries.
#include "framework/async/AsyncServer.h"

#include "baselib/Lib.h"
#include "baselib/msg/BitMsg.h"
#include "baselib/text/Str.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/files/FileSystem.h"
#include "framework/GameBinding.h"
#include "framework/async/AddressBanKey.h"
#include "framework/session/SessionLocal.h"
#include "framework/async/AsyncMessages.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/async/AsyncRelay.h"
#include "framework/async/AsyncUnreliable.h"
#include "framework/async/DownloadServer.h"
#include "matchmod/Game.h"
#include "sys/PrintLimit.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>

namespace {

// At most eight lines about connects refused for the per-host limit are printed in each ten
// seconds; the limiter counts the others, and the count is printed with the next line let through.
constexpr int PER_ADDRESS_REPORT_BURST = 8;
constexpr int PER_ADDRESS_REPORT_WINDOW_MS = 10000;

int CVarInteger(const char* name) { return hxLib::cvarService->GetCVarInteger(name); }

bool ServerIsPure() { return SessionLocal().ServerInfo().GetInt("si_pure") != 0; }

// The same host, and the same channel number or the same port.
bool SameClient(const hxServerClient& client, const hxNetAddress& from, int clientId) {
    // The host must match in both cases. The same channel number covers a client whose port has
    // changed, the same port covers one that came back with a new number. Two players behind one
    // address differ in both and so stay apart.
    return Sys_CompareNetAdrBase(client.channel.GetRemoteAddress(), from) &&
           (client.clientId == clientId || client.channel.GetRemoteAddress().port == from.port);
}

// A name or reason handed to the console as one argument: nothing in it may end the argument
// or start another command.
void AppendArgumentText(hxStr& out, const char* text) {
    // Double quotes, semicolons and line ends are left out, everything else is copied. A player
    // named a";quit comes out as aquit, so the quoted argument around it stays whole.
    for (const char* c = text; *c != '\0'; c++) {
        if (*c == '"' || *c == ';' || *c == '\n' || *c == '\r') continue;
        const char character[2] = {*c, '\0'};
        out.AppendText(character);
    }
}

// Looks through the registered commands without regard to case; with no command system the answer
// is false.
bool CommandExists(const char* name) {
    // The callback captures nothing, so the wanted name and the result reach it through these
    // statics. Both are set again on each call, and a second call must not start while one is
    // still listing.
    static const char* wanted = nullptr;
    static bool found = false;
    if (cmdSystem == nullptr) return false;
    wanted = name;
    found = false;
    cmdSystem->ListCommandNames([](const char* listed) {
        if (hxStr::CompareNoCase(listed, wanted) == 0) found = true;
    });
    return found;
}

}  // namespace

// ---- routing ----

bool hxAsyncServer::ProcessMessage(const hxNetAddress& from, hxBitMsg& msg) {
    // A packet begins with a 16-bit id, read as signed so that all ones compares equal to -1. That
    // value marks a connectionless message; any other is the channel number the client chose when
    // it connected.
    if (msg.GetRemainingReadBits() < 16) return false;
    const int id = msg.ReadBits(-16);
    if (id == -1) return queries.ProcessConnectionlessMessage(from, msg, realTime);
    // An id with fewer than 32 bits behind it is dropped before a slot is looked for, so its
    // sender gets no disconnect notice either.
    if (msg.GetRemainingReadBits() < 32) {
        hxLib::commonService->DeveloperPrintf("%s: tiny packet\n", Sys_AddressToText(from));
        return false;
    }
    // A slot is found by host and channel number, not by port: an address translator may give a
    // running client a new port. Zombies match too, so their late packets do not fall through to
    // the disconnect notice.
    int clientNum = -1;
    for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
        const hxServerClient& client = clients[i];
        if (client.state == SCS_FREE) continue;
        if (Sys_CompareNetAdrBase(client.channel.GetRemoteAddress(), from) && client.clientId == id) {
            clientNum = i;
            break;
        }
    }
    if (clientNum < 0) {
        // The sender believes it is connected but holds no slot, for example after its slot was
        // freed, so it is told.
        queries.SendDisconnectNotice(from, realTime);
        return false;
    }
    hxServerClient& client = clients[clientNum];
    // A new port is taken only after the slot has been quiet for CHANNEL_PORT_CHANGE_QUIET_MS.
    // Until then packets from another port are dropped before the channel sees them, and they do
    // not renew lastPacketTime, so they cannot put the time-out off.
    if (from.port != client.channel.GetRemoteAddress().port &&
        serverTime - client.lastPacketTime < CHANNEL_PORT_CHANGE_QUIET_MS) {
        return false;
    }
    int sequence = 0;
    if (!client.channel.Process(from, serverTime, msg, sequence)) return false;
    // A zombie's packets still pass through its channel, but their content is ignored and
    // lastPacketTime stays as it was. Renewing it here would keep the slot from being freed for as
    // long as the peer goes on sending.
    if (client.state == SCS_ZOMBIE) return false;
    client.lastPacketTime = serverTime;
    client.heardThisMap = true;
    // Reliable messages come first, and one of them may drop the client. The state is therefore
    // tested again before the unreliable rest of the packet is read.
    ProcessReliableClientMessages(clientNum);
    if (client.state != SCS_ZOMBIE) ProcessUnreliableClientMessage(clientNum, msg);
    return false;
}

// ---- the handshake ----

int hxAsyncServer::ValidateChallenge(const hxNetAddress& from, int challenge, int clientId) {
    // Returns the index of the challenge record, or a negative number on which each handshake step
    // gives up. A client that already holds a slot, a zombie included, must first let
    // RECONNECT_TIME_MS pass since its last connect: connected at 50000, it is turned away at
    // 51500 and let through at 52000.
    for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
        const hxServerClient& client = clients[i];
        if (client.state == SCS_FREE || !SameClient(client, from, clientId)) continue;
        if (serverTime - client.connectTime < RECONNECT_TIME_MS) {
            int suppressed = 0;
            // The limiter runs on realTime, while the wait itself is measured in serverTime.
            if (peerReports.Allow(realTime, suppressed)) {
                if (suppressed > 0) hxLib::commonService->Printf("%d more lines of clients not shown\n", suppressed);
                hxLib::commonService->Printf("%s: reconnect rejected : too soon\n", Sys_AddressToText(from));
            }
            return -1;
        }
        // Just the first matching slot decides; later ones are not looked at.
        break;
    }
    return queries.FindChallenge(from, challenge);
}

// Runs once for every connect packet, and on a pure server a client needs at least two. The first
// is answered with the pak list and moves the record to CHALLENGE_PURE_WAIT, ProcessPureMessage
// moves it to CHALLENGE_PURE_OK, and the next connect goes on to a slot. The fields are read in
// the order the client wrote them, spread over the whole method, so a read must not be moved past
// another.
void hxAsyncServer::ProcessConnect(const hxNetAddress& from, hxBitMsg& msg) {
    const uint32_t protocol = uint32_t(msg.ReadBits(32));
    if (!queries.CheckProtocol(from, protocol)) return;
    const int OS = msg.ReadBits(-16);
    const uint32_t checksum = uint32_t(msg.ReadBits(32));
    const int challenge = msg.ReadBits(32);
    const int clientId = msg.ReadBits(-16);
    const int rate = msg.ReadBits(32);

    const bool pure = ServerIsPure();
    // Without the pure check the declarations must match at once. A pure server compares them
    // further down, after the paks, so that a client with different paks is told about its paks
    // and not about the declarations that differ because of them.
    if (!pure && checksum != declChecksum) {
        queries.PrintOOB(from, PRINT_REFUSAL, "#str_104842");
        return;
    }
    const int index = ValidateChallenge(from, challenge, clientId);
    if (index < 0) return;
    hxServerChallenge& record = queries.ChallengeRecord(index);
    // Kept in the record because the client's pure reply does not name its OS again, and the
    // game-code paks it is checked against depend on it.
    record.OS = OS;
    char guid[MAX_GUID_LENGTH + 1];
    msg.ReadString(guid, sizeof(guid));
    // The form of an address ban is the server's own: a client claiming it could get another
    // address banned.
    if (IsAddressBanKey(guid)) guid[0] = '\0';

    switch (record.state) {
        case CHALLENGE_LAN_ONLY:
            hxLib::commonService->DeveloperPrintf("%s: not a lan client\n", Sys_AddressToText(from));
            queries.PrintOOB(from, PRINT_REFUSAL, "#str_104843");
            return;
        case CHALLENGE_PURE_WAIT:
            // A connect repeated while the list is awaited gets the list once more, which covers a
            // lost packet.
            SendPureServerMessage(from, record.OS);
            return;
        default:
            break;
    }

    // A reconnecting client takes back its own slot: that slot is not one more player for the
    // game's limit, or a full server would refuse the player who fills it.
    int clientNum = -1;
    // Zombies count as the client's own slot as well, so a player who was just dropped gets the
    // same number back.
    for (int i = 0; i < MAX_ASYNC_CLIENTS && clientNum < 0; i++) {
        if (clients[i].state != SCS_FREE && SameClient(clients[i], from, clientId)) clientNum = i;
    }
    // Zombies are left out, and so is the slot found above: with 16 players of whom one
    // reconnects, the game is told 15.
    int numClients = 0;
    for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
        if (clients[i].state >= SCS_PUREWAIT && i != clientNum) numClients++;
    }
    char password[MAX_PASSWORD_LENGTH + 1];
    char privatePassword[MAX_PASSWORD_LENGTH + 1];
    msg.ReadString(password, sizeof(password));
    msg.ReadString(privatePassword, sizeof(privatePassword));
    char reason[1024] = "";
    if (game != nullptr) {
        const int code = game->ServerAllowClient(clientId, numClients, Sys_AddressToText(from), guid, password,
                                                 privatePassword, reason);
        // Zero lets the client in. Any other code goes back to it with the game's reason, which is
        // cut off at the buffer's end in case the game filled it.
        if (code != 0) {
            reason[sizeof(reason) - 1] = '\0';
            hxLib::commonService->DeveloperPrintf("game denied client connection for %s\n", Sys_AddressToText(from));
            queries.SendGameRefusal(from, code, reason);
            return;
        }
    }
    msg.ReadBits(-16);   // reserved

    // With no pure pak referenced there is no list to send, so SendPureServerMessage returns false
    // and this same connect goes on.
    if (pure && record.state != CHALLENGE_PURE_OK) {
        if (SendPureServerMessage(from, OS)) {
            record.state = CHALLENGE_PURE_WAIT;
            return;
        }
    }
    if (pure && checksum != declChecksum) {
        queries.PrintOOB(from, PRINT_REFUSAL, "#str_104844");
        return;
    }
    // A reconnecting client takes back its own slot; a new one from a host that holds the most
    // slots one host may hold is refused.
    const int perAddress = CVarInteger("net_serverMaxClientsPerAddress");
    // Hosts on the local network are exempt from the limit unless "net_forceInternet" is set, and
    // a limit of zero or less turns it off for everyone.
    const bool lan = Sys_IsLocalNetworkAddress(from) && CVarInteger("net_forceInternet") == 0;
    if (clientNum < 0 && perAddress > 0 && !lan) {
        int held = 0;
        for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
            // Ports are not compared, so all players behind one address count together; zombies do
            // not. With a limit of 3 and 3 slots held, the fourth connect is refused.
            if (clients[i].state >= SCS_PUREWAIT && Sys_CompareNetAdrBase(clients[i].channel.GetRemoteAddress(), from))
                held++;
        }
        if (held >= perAddress) {
            // The refused client asks again every second, and a hostile one as fast as it likes.
            static hxPrintLimit reports(PER_ADDRESS_REPORT_BURST, PER_ADDRESS_REPORT_WINDOW_MS);
            int suppressed = 0;
            if (reports.Allow(realTime, suppressed)) {
                if (suppressed > 0) hxLib::commonService->Printf("%d more refused connects not shown\n", suppressed);
                hxLib::commonService->Printf("%s: connect refused, %d clients already connected from that address\n",
                                             Sys_AddressToText(from), held);
            }
            queries.PrintOOB(from, PRINT_REFUSAL, "too many connections from your address");
            return;
        }
    }
    hxLib::commonService->Printf("challenge from %s connecting with %d ping\n", Sys_AddressToText(from),
                                 serverTime - record.pingTime);
    record.connected = true;

    // Three searches run in order, each only while no slot is found: the client's own slot, then a
    // free or zombie slot last used by the same host, then any free one. A zombie of another host
    // is not taken over; it becomes usable when CheckClientTimeouts frees it.
    for (int i = 0; i < MAX_ASYNC_CLIENTS && clientNum < 0; i++) {
        const hxServerClient& client = clients[i];
        if ((client.state == SCS_FREE || client.state == SCS_ZOMBIE) &&
            Sys_CompareNetAdrBase(client.channel.GetRemoteAddress(), from)) {
            clientNum = i;
        }
    }
    for (int i = 0; i < MAX_ASYNC_CLIENTS && clientNum < 0; i++) {
        if (clients[i].state == SCS_FREE) clientNum = i;
    }
    if (clientNum < 0) {
        queries.PrintOOB(from, PRINT_REFUSAL, "#str_104845");
        return;
    }

    hxServerClient& client = clients[clientNum];
    // The channel is opened before InitClient, which sets rates on it, and the GUID is stored
    // before it too, because InitClient hands it to the game.
    client.channel.Init(from, serverId);
    client.OS = OS;
    // Both arrays hold MAX_GUID_LENGTH + 1 = 12 bytes; the copy takes the slot's size, so the two
    // must be changed together.
    std::memcpy(client.guid, guid, sizeof(client.guid));
    client.guid[MAX_GUID_LENGTH] = '\0';

    queries.SendConnectResponse(from, clientNum, gameInitId, gameFrame, gameTime, SessionLocal().ServerInfo());

    InitClient(clientNum, clientId, rate);
    // Set after InitClient, which puts gameInitSequence to -1 and would undo it.
    client.gameInitSequence = 1;
    client.snapshotSequence = 1;
    client.address = from;
    // The challenge is used up once the slot is set up. A second copy of the same connect packet
    // is stopped even earlier: InitClient has just renewed connectTime, so ValidateChallenge finds
    // it too soon.
    record = hxServerChallenge{};
}

// False means that there was no list and nothing was sent; ProcessConnect relies on this to tell
// waiting for a reply from going on.
bool hxAsyncServer::SendPureServerMessage(const hxNetAddress& to, int OS) {
    uint8_t buffer[MAX_MESSAGE_SIZE];
    hxBitMsg msg;
    StartOutOfBand(msg, buffer, sizeof(buffer), "pureServer");
    if (!WritePureList(msg, OS)) return false;
    hxLib::commonService->DeveloperPrintf("client %s: sending pure pak list\n", Sys_AddressToText(to));
    port.SendPacket(to, buffer, msg.curSize);
    return true;
}

// The message holds pak checksums ended by 0, then the checksum of one game-code pak. The list
// must equal the server's own in content and in order; the first difference fills reason, which
// goes back to the sender.
bool hxAsyncServer::VerifyChecksumMessage(const char* source, hxBitMsg& msg, hxStr& reason, int OS, const char* role) {
    const bool viewer = std::strcmp(role, "viewer") == 0;
    int32_t given[FS_MAX_PURE_PAKS];
    int count = 0;
    for (;;) {
        const int32_t value = msg.ReadBits(32);
        // A client's list ends within the 127 values a pure list holds, its 0 among them; a
        // viewer's may name 128 paks before its 0.
        const bool tooLong = viewer ? count == FS_MAX_PURE_PAKS && value != 0 : count == FS_MAX_PURE_PAKS - 1;
        // Tested before the value is stored, so given is never written past its end. With
        // FS_MAX_PURE_PAKS at 128, a client may name 126 paks and then its 0; after a 127th pak
        // the next value is refused whatever it is.
        if (tooLong) {
            hxLib::commonService->DeveloperWarning("MAX_PURE_PAKS ( %d ) exceeded in %s::ProcessPureMessage\n",
                                                   FS_MAX_PURE_PAKS, viewer ? "hxAsyncRepeater" : "hxAsyncServer");
            reason = "#str_107144";
            return false;
        }
        if (value == 0 || msg.GetRemainingReadBits() < 0) break;
        given[count++] = value;
        // A message that ran out reads as -1 for ever; the count above ends it.
    }
    const int32_t gamePak = msg.ReadBits(32);
    int32_t checksums[FS_MAX_PURE_PAKS] = {};
    int32_t gamePakChecksums[FS_MAX_GAMEPAK_CHECKSUMS] = {};
    // Both arrays start as zeros, so without a file system no game-code pak is known and the check
    // below refuses.
    if (fileSystem != nullptr) fileSystem->GetPureListChecksums(checksums, OS, gamePakChecksums);
    bool gamePakKnown = false;
    // There may be several accepted game-code paks for one OS, listed up to the first 0; matching
    // one of them is enough.
    for (int i = 0; i < FS_MAX_GAMEPAK_CHECKSUMS && gamePakChecksums[i] != 0; i++) {
        if (gamePakChecksums[i] == gamePak) gamePakKnown = true;
    }
    if (!gamePakKnown) {
        hxLib::commonService->Printf("%s %s: invalid game code pak ( 0x%x )\n", role, source, unsigned(gamePak));
        reason = "#str_107145";
        return false;
    }
    // The index outlives the loop, as the check for extra paks needs it. Against a server list A,
    // B, C the reply A, C fails at index 1 with B missing, while A, B, C, D passes the loop and
    // fails after it, since 3 is less than the count of 4.
    int i = 0;
    for (; i < FS_MAX_PURE_PAKS - 1 && checksums[i] != 0; i++) {
        // The count is tested first because given holds nothing meaningful from there on.
        if (i >= count || given[i] != checksums[i]) {
            char name[FS_MAX_DOWNLOAD_PATH] = "";
            // The name only makes the message readable; a checksum that the file system cannot
            // name is shown as UNKNOWN.
            if (fileSystem == nullptr || fileSystem->GetPakLengthForChecksum(checksums[i], name) <= 0 || name[0] == '\0')
                std::strcpy(name, "UNKNOWN");
            hxLib::commonService->DeveloperPrintf("%s %s: pak missing ( 0x%x - %s )\n", role, source,
                                                  unsigned(checksums[i]), name);
            char text[FS_MAX_DOWNLOAD_PATH + 64];
            std::snprintf(text, sizeof(text), "pak missing ( 0x%x - %s )\n", unsigned(checksums[i]), name);
            reason = text;
            return false;
        }
    }
    if (i < count) {
        hxLib::commonService->DeveloperPrintf("%s %s: extra pak file referenced ( 0x%x )\n", role, source,
                                              unsigned(given[i]));
        char text[64];
        std::snprintf(text, sizeof(text), "extra pak file referenced ( 0x%x )\n", unsigned(given[i]));
        reason = text;
        return false;
    }
    return true;
}

// Passing only marks the challenge record; no slot is taken here, and the client must send its
// connect again. After a failure the record stays in CHALLENGE_PURE_WAIT, the state in which
// ProcessDownloadRequest accepts a request for the paks that differ.
void hxAsyncServer::ProcessPureMessage(const hxNetAddress& from, hxBitMsg& msg) {
    const int challenge = msg.ReadBits(32);
    const int clientId = msg.ReadBits(-16);
    const int index = ValidateChallenge(from, challenge, clientId);
    if (index < 0) return;
    hxServerChallenge& record = queries.ChallengeRecord(index);
    if (record.state != CHALLENGE_PURE_WAIT) {
        hxLib::commonService->DeveloperPrintf("client %s: got pure message, not in CDK_PUREWAIT\n",
                                              Sys_AddressToText(from));
        return;
    }
    hxStr reason;
    if (!VerifyChecksumMessage(Sys_AddressToText(from), msg, reason, record.OS)) {
        queries.PrintOOB(from, PRINT_REFUSAL, reason.Text());
        return;
    }
    hxLib::commonService->DeveloperPrintf("client %s: passed pure checks\n", Sys_AddressToText(from));
    record.state = CHALLENGE_PURE_OK;
}

void hxAsyncServer::ProcessDownloadRequest(const hxNetAddress& from, hxBitMsg& msg) {
    const int challenge = msg.ReadBits(32);
    const int clientId = msg.ReadBits(-16);
    const int request = msg.ReadBits(32);
    const int index = ValidateChallenge(from, challenge, clientId);
    if (index < 0) return;
    const hxServerChallenge& record = queries.Challenge(index);
    // Downloads are answered only between the sending of the pak list and a passed check.
    if (record.state != CHALLENGE_PURE_WAIT) {
        hxLib::commonService->DeveloperPrintf("client %s: got download request message, not in CDK_PUREWAIT\n",
                                              Sys_AddressToText(from));
        return;
    }
    // The request number goes back unchanged in the answer, so the client can tell which request
    // is meant.
    AnswerDownloadRequest(port, from, record.guid, request, msg, "client");
}

// Everything here is matched by place. names, sizes, the list given to the game and the addresses
// in its reply share one order, and an unknown pak keeps its place with an empty name and size 0.
// Removing such a gap would give every later pak its neighbour's address.
void hxAsyncServer::AnswerDownloadRequest(hxUdpPort& port, const hxNetAddress& from, const char* guid, int request,
                                          hxBitMsg& msg, const char* role) {
    // The game pak's place first, then at most 127 others: a longer list is cut there.
    hxStr names[MAX_DOWNLOAD_PAKS];
    int sizes[MAX_DOWNLOAD_PAKS] = {};
    int count = 0;
    char path[FS_MAX_DOWNLOAD_PATH];
    const int32_t gamePak = msg.ReadBits(32);
    if (gamePak != 0) {
        path[0] = '\0';
        sizes[0] = fileSystem != nullptr ? fileSystem->ValidateDownloadPakForChecksum(gamePak, path, true) : 0;
        if (sizes[0] <= 0) {
            hxLib::commonService->DeveloperWarning("%s requested unknown game pak 0x%x", role, unsigned(gamePak));
            sizes[0] = 0;
        } else {
            names[0] = path;
        }
    }
    // Place 0 belongs to the game pak even when none was asked for. A request for no game pak, a
    // known pak a.pk4 and an unknown one is joined as ";a.pk4;", three places of which two are
    // empty.
    count = 1;
    // The list ends at a 0, at fewer than 32 bits left or at the last place, whichever comes
    // first, so a cut-off message does not add paks.
    while (count < MAX_DOWNLOAD_PAKS && msg.GetRemainingReadBits() >= 32) {
        const int32_t checksum = msg.ReadBits(32);
        if (checksum == 0) break;
        path[0] = '\0';
        sizes[count] = fileSystem != nullptr ? fileSystem->ValidateDownloadPakForChecksum(checksum, path, false) : 0;
        if (sizes[count] <= 0) {
            hxLib::commonService->DeveloperWarning("%s requested an unknown pak 0x%x", role, unsigned(checksum));
            sizes[count] = 0;
        } else {
            names[count] = path;
        }
        count++;
    }
    hxStr joined;
    for (int i = 0; i < count; i++) {
        if (i > 0) joined.AppendText(";");
        joined.AppendText(names[i].Text());
    }
    // A relay tells how many of the asked-for paks it has; the server tells the places asked for.
    int logged = count;
    if (std::strcmp(role, "viewer") == 0) logged = int(std::count_if(sizes, sizes + count, [](int size) { return size > 0; }));
    hxLib::commonService->DeveloperPrintf("got download request for %d paks - %s\n", logged, joined.Text());

    uint8_t buffer[MAX_MESSAGE_SIZE];
    hxBitMsg out;
    StartOutOfBand(out, buffer, sizeof(buffer), "downloadInfo");
    out.WriteBits(request, 32);
    char reply[1024] = "";
    // The game forms its URLs from "net_httpServerBaseURL": for this request it names an address
    // this client can reach, never 0.0.0.0.
    const hxStr generalURL(hxLib::cvarService->GetCVarString("net_httpServerBaseURL"));
    // The setting is changed only while the built-in download server runs; otherwise the game sees
    // the operator's own address.
    const bool ownURL = downloadServer.IsActive() && cvarSystem != nullptr;
    if (ownURL) cvarSystem->SetCVarString("net_httpServerBaseURL", downloadServer.BaseURLFor(from).Text(), 0);
    const bool handled = game != nullptr && game->HandleDownloadRequest(Sys_AddressToText(from), guid, joined.Text(), reply);
    // Put back right after the game's call and before the first return, or this client's address
    // would stay in the setting for later requests.
    if (ownURL) cvarSystem->SetCVarString("net_httpServerBaseURL", generalURL.Text(), 0);
    if (!handled) {
        hxLib::commonService->DeveloperPrintf("game: no downloads\n");
        // The first byte after the request number is the kind of answer: 1 a redirect, 2 a list of
        // paks, 3 no downloads.
        out.WriteBits(3, 8);
        port.SendPacket(from, buffer, out.curSize);
        return;
    }
    reply[sizeof(reply) - 1] = '\0';
    // The reply: the operation, then its fields, separated by ';'.
    hxStr fields[MAX_DOWNLOAD_PAKS + 1];
    int numFields = 0;
    {
        const char* start = reply;
        for (;;) {
            // Empty fields are kept, since each one stands for a place. In "2;;URL" field 1 is
            // empty and belongs to the game pak, and field 2 is the address of names[1].
            const char* end = std::strchr(start, ';');
            hxStr field;
            for (const char* c = start; c != (end != nullptr ? end : start + std::strlen(start)); c++) {
                const char one[2] = {*c, '\0'};
                field.AppendText(one);
            }
            // One field for the operation and one for each of the 128 places; fields beyond that
            // are read over and dropped.
            if (numFields <= MAX_DOWNLOAD_PAKS) fields[numFields++] = field;
            if (end == nullptr) break;
            start = end + 1;
        }
    }
    // Text that is not a number gives 0, which is neither operation and ends below without an
    // answer being sent.
    const int op = std::atoi(fields[0].Text());
    if (op == 1) {
        hxLib::commonService->DeveloperPrintf("download request: redirect to URL %s\n", numFields > 1 ? fields[1].Text() : "");
        out.WriteBits(1, 8);
        out.WriteString(numFields > 1 ? fields[1].Text() : "");
        port.SendPacket(from, buffer, out.curSize);
        return;
    }
    if (op != 2) {
        hxLib::commonService->DeveloperPrintf("wrong op type %d\n", op);
        return;
    }
    // This 2 is the kind of answer. In the entries that follow, a leading 0 means a pak without a
    // download, 1 a pak with address and size, and the 2 after the loop ends the list.
    out.WriteBits(2, 8);
    int numPaks = 0;
    int totalSize = 0;
    for (int i = 0; i < count; i++) {
        const char* address = i + 1 < numFields ? fields[i + 1].Text() : "";
        // Each entry is built in a buffer of its own, so it goes into the answer whole or not at
        // all.
        uint8_t entryBuffer[MAX_MESSAGE_SIZE];
        hxBitMsg entry;
        entry.Init(entryBuffer, sizeof(entryBuffer));
        entry.BeginWriting();
        if (sizes[i] == 0 || *address == '\0') {
            entry.WriteBits(0, 8);
            entry.WriteString(names[i].Text());
        } else {
            entry.WriteBits(1, 8);
            entry.WriteString(names[i].Text());
            entry.WriteString(address);
            entry.WriteBits(sizes[i], 32);
        }
        // More than 5 bytes must remain after the entry, which keeps room for the end mark. With
        // 105 bytes left an entry of 100 is left out and the list ends there; with 106 left it
        // still goes in.
        if (out.GetRemainingWriteBits() / 8 - entry.curSize <= 5) break;
        out.WriteData(entryBuffer, entry.curSize);
        // Counted once sent: the log line tells what the client was offered, not what was asked.
        if (sizes[i] != 0 && *address != '\0') {
            numPaks++;
            totalSize += sizes[i];
        }
    }
    out.WriteBits(2, 8);
    hxLib::commonService->DeveloperPrintf("download request: download %d paks, %d bytes\n", numPaks, totalSize);
    port.SendPacket(from, buffer, out.curSize);
    // Only an answer that offers a download lets its sender fetch from the built-in server.
    if (numPaks > 0) downloadServer.AllowClient(from);
}

// ---- slots ----

void hxAsyncServer::ClearUserCmds(int clientNum) {
    // Clears one client's column through the whole ring, so that no command of the slot's former
    // player is run for the new one.
    for (int f = 0; f < MAX_USERCMD_BACKUP; f++) userCmds[f][clientNum] = hxUserCmd{};
}

// Makes a slot ready for a new player or bot, whatever it held before. The caller must have set
// the GUID already, as it is passed to the game. The game is called last, when the slot counts as
// connected and its old user info and commands are gone.
void hxAsyncServer::InitClient(int clientNum, int clientId, int rate) {
    hxServerClient& client = clients[clientNum];
    if (clientNum < MAX_ASYNC_CLIENTS) SessionLocal().UserInfo(clientNum).Clear();
    client.clientId = clientId;
    client.state = SCS_CONNECTED;
    client.timeOffset = INT_MAX;
    client.gameInitSequence = -1;
    client.pendingCmdFrame = client.pendingCmdTime = client.newestCmdFrame = 0;
    client.channel.ResetRate();
    const int serverMaxRate = CVarInteger("net_serverMaxClientRate");
    // The client's wish goes through PeerRate first, and the channel's limit is then held to the
    // server's own maximum, whatever the client asked for.
    client.rate = PeerRate(rate, serverMaxRate);
    client.channel.SetMaxOutgoingRate(std::min(serverMaxRate, client.rate));
    client.ping = 0;
    // All timers start now: connectTime begins the wait before a reconnect, and lastPacketTime
    // gives the newcomer a full time-out before its first packet is due.
    client.connectTime = client.lastEmptyTime = client.lastPingTime = client.lastSnapshotTime = serverTime;
    client.lastPacketTime = client.lastInputTime = serverTime;
    client.heardThisMap = false;
    client.lastSnapshotFrame = client.acknowledgeSnapshotSequence = client.numDuplicatedUsercmds = 0;
    client.userInfoSequence = 0;
    // Dated one delay back so that the first user info need not wait: at a server time of 5000 the
    // last broadcast counts as sent at 4000.
    client.lastUserInfoTime = serverTime - USER_INFO_BROADCAST_DELAY_MS;
    client.userInfoPending = client.userInfoToSender = false;
    // The record after the 32 slots has no user commands, no user info and no player in the game.
    if (clientNum < MAX_ASYNC_CLIENTS) {
        ClearUserCmds(clientNum);
        previousUserInfo[clientNum].Clear();
        if (game != nullptr) {
            // The game keeps the GUID of each slot as the engine knows it.
            game->SetClientGuid(clientNum, client.guid);
            game->ServerClientConnect(clientNum, client.guid);
        }
    }
}

// Empties a slot at once and tells nobody, neither the peer nor the game; DropClient is the way to
// end a connection with notice. The user info timers and flags are left as they are, since
// InitClient sets them for the next holder.
void hxAsyncServer::ClearClient(int clientNum) {
    hxServerClient& client = clients[clientNum];
    client.clientId = 0;
    client.state = SCS_FREE;
    client.rate = client.ping = client.gameInitSequence = 0;
    client.pendingCmdFrame = client.pendingCmdTime = client.newestCmdFrame = 0;
    client.connectTime = client.lastEmptyTime = client.lastPingTime = client.lastSnapshotTime = 0;
    client.lastPacketTime = client.lastInputTime = 0;
    client.heardThisMap = false;
    client.lastSnapshotFrame = client.snapshotSequence = client.acknowledgeSnapshotSequence = 0;
    client.numDuplicatedUsercmds = 0;
    client.timeOffset = INT_MAX;
    client.channel.Shutdown();
    client.guid[0] = '\0';
}

// Returns the slot number, or -1 when none is free; zombie slots are not taken. The address type
// given to the channel is what CheckClientTimeouts later knows a bot by.
int hxAsyncServer::AllocateBot() {
    for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
        hxServerClient& client = clients[i];
        if (client.state != SCS_FREE) continue;
        // Set before InitClient, which gives the game the GUID: a bot has none, and the former
        // player's must not be passed on.
        client.OS = -1;
        client.guid[0] = '\0';
        InitClient(i, 0, 0);
        client.channel.Init(hxNetAddress{HX_ADDRESS_BOT, {0, 0, 0, 0}, 0}, serverId);
        return i;
    }
    return -1;
}

void hxAsyncServer::SendReliableMessageToClient(int clientNum, const hxBitMsg& msg) {
    // The local player has no peer to send to, and the demo record is outside the range accepted
    // here.
    if (clientNum == localClientNum || clientNum < 0 || clientNum >= MAX_ASYNC_CLIENTS) return;
    hxServerClient& client = clients[clientNum];
    // Zombies are still sent to, because DropClient marks the slot before it queues the notice for
    // that same client.
    if (client.state == SCS_FREE) return;
    if (!client.channel.SendReliableMessage(msg)) {
        // The queue has no room left, so it is emptied before the drop; otherwise the drop notice
        // itself would not fit. That notice comes back through this method, and should it fail
        // too, DropClient returns at once for a zombie.
        client.channel.ClearReliableMessages();
        DropClient(clientNum, "#str_107136");
    }
}

// Ends a connection but keeps the slot as a zombie, so that its channel can still deliver the
// notice; CheckClientTimeouts closes the channel and frees the slot later. A slot that is free or
// already a zombie is left alone, so calling this twice does no harm.
void hxAsyncServer::DropClient(int clientNum, const char* reason) {
    if (clientNum < 0 || clientNum >= MAX_ASYNC_CLIENTS) return;
    hxServerClient& client = clients[clientNum];
    if (client.state <= SCS_ZOMBIE) return;
    // Zombie first: a full queue met while telling the others must not drop this slot again.
    client.state = SCS_ZOMBIE;
    if (clientNum != localClientNum) {
        uint8_t buffer[MAX_MESSAGE_SIZE];
        hxBitMsg msg;
        msg.Init(buffer, sizeof(buffer));
        msg.BeginWriting();
        // The dropped client and the others get the same message; the number in it tells each
        // whether it is the one meant.
        msg.WriteBits(SERVER_REL_CLIENT_DROPPED, 8);
        msg.WriteBits(clientNum, 32);
        // The reason travels untranslated, so a string id such as "#str_107137" stays an id; the
        // translation below serves this machine's console and chat line.
        msg.WriteString(reason, 1024);
        SendReliableMessageToClient(clientNum, msg);
        for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
            if (i != clientNum && clients[i].state >= SCS_CONNECTED) SendReliableMessageToClient(i, msg);
        }
        asyncRepeater.SendReliableToAll(msg);
    }
    const char* translated = hxLib::commonService->GetLocalizedString(reason);
    hxLib::commonService->Printf("client %d %s\n", clientNum, translated);
    // The command is looked up first, so a server on which nothing registers it does not buffer an
    // unknown command.
    if (CommandExists("addChatLine")) {
        hxStr line("addChatLine \"");
        // The name comes from the player, so it goes through the filter before it is put between
        // the quotes.
        AppendArgumentText(line, SessionLocal().UserInfo(clientNum).GetString("ui_name"));
        line.AppendText("^0 ");
        AppendArgumentText(line, translated);
        line.AppendText("\"");
        cmdSystem->BufferCommandText(CMDMODE_NOW, line.Text());
    }
    if (game != nullptr) game->ServerClientDrop(clientNum);
}

// Both settings are in seconds. Both limits count from the last accepted packet, not from the
// drop: with a zombie time of 5 and a last packet at 10000, the slot is freed once the clock is
// past 15000. A client dropped for silence has often used up that time already and is then freed
// at the next call.
void hxAsyncServer::CheckClientTimeouts() {
    const int zombieLimit = serverTime - CVarInteger("net_serverZombieTimeout") * 1000;
    const int clientLimit = serverTime - CVarInteger("net_serverClientTimeout") * 1000;
    for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
        hxServerClient& client = clients[i];
        // No packets come from the player on this machine, so silence means nothing there.
        if (i == localClientNum) continue;
        // A bot is never dropped for silence; only its zombie slot is timed, and there is no peer
        // whose channel needs closing.
        if (client.channel.GetRemoteAddress().type == HX_ADDRESS_BOT) {
            if (client.state == SCS_ZOMBIE && client.lastPacketTime < zombieLimit) client.state = SCS_FREE;
            continue;
        }
        // The server clock can be set back. A last packet at 900000 against a clock restarted at 0
        // would keep a vanished client for 15 minutes beyond its time-out, so the stamp is pulled
        // back to now.
        if (client.lastPacketTime > serverTime) {
            client.lastPacketTime = serverTime;
        } else if (client.state == SCS_ZOMBIE && client.lastPacketTime < zombieLimit) {
            client.channel.Shutdown();
            client.state = SCS_FREE;
        } else if (client.state >= SCS_PUREWAIT && client.lastPacketTime < clientLimit) {
            DropClient(i, "#str_107137");
        }
    }
}

// ---- queries ----

const hxServerClient* hxAsyncServer::Client(int clientNum) const {
    // Number 32 is accepted, unlike in the methods that change slots, because it is the demo
    // record; anything outside 0 to 32 gives null.
    if (clientNum < 0 || clientNum > MAX_ASYNC_CLIENTS) return nullptr;
    return &clients[clientNum];
}

int hxAsyncServer::GetClientState(int clientNum) const {
    const hxServerClient* client = Client(clientNum);
    return client != nullptr ? client->state : SCS_FREE;
}

namespace {

// Takes null as well, so the queries below can pass on what Client returned without a test of
// their own.
bool Connected(const hxServerClient* client) { return client != nullptr && client->state >= SCS_CONNECTED; }

}  // namespace

bool hxAsyncServer::IsClientInGame(int clientNum) const { return GetClientState(clientNum) == SCS_INGAME; }

int hxAsyncServer::GetClientPing(int clientNum) const {
    const hxServerClient* client = Client(clientNum);
    // A ping no real client would show stands for no client.
    return Connected(client) ? client->ping : 99999;
}

int hxAsyncServer::GetClientOutgoingRate(int clientNum) const {
    const hxServerClient* client = Client(clientNum);
    // With no client the answer is -1, which a caller can tell from a connected client that is
    // sending nothing at 0.
    return Connected(client) ? client->channel.GetOutgoingRate() : -1;
}

int hxAsyncServer::GetClientIncomingRate(int clientNum) const {
    const hxServerClient* client = Client(clientNum);
    return Connected(client) ? client->channel.GetIncomingRate() : -1;
}

float hxAsyncServer::GetClientOutgoingCompression(int clientNum) const {
    const hxServerClient* client = Client(clientNum);
    return Connected(client) ? client->channel.GetOutgoingCompression() : 0.0f;
}

float hxAsyncServer::GetClientIncomingCompression(int clientNum) const {
    const hxServerClient* client = Client(clientNum);
    return Connected(client) ? client->channel.GetIncomingCompression() : 0.0f;
}

float hxAsyncServer::GetClientIncomingPacketLoss(int clientNum) const {
    const hxServerClient* client = Client(clientNum);
    return Connected(client) ? client->channel.GetIncomingPacketLoss() : 0.0f;
}

hxNetAddress hxAsyncServer::GetClientAddress(int clientNum) const {
    const hxServerClient* client = Client(clientNum);
    // Being connected is not enough here: until the client is in the game the answer is an empty
    // address.
    if (client == nullptr || client->state != SCS_INGAME) return hxNetAddress{};
    return client->address;
}

const char* hxAsyncServer::GetClientGUID(int clientNum) const {
    const hxServerClient* client = Client(clientNum);
    // Does not ask for a connected slot. The pointer leads into the slot itself, so its text
    // changes when the slot is cleared or given to another client; copy it to keep it.
    return client != nullptr ? client->guid : "";
}

void hxAsyncServer::SetClientGUID(int clientNum, const char* guid) {
    if (clientNum < 0 || clientNum >= MAX_ASYNC_CLIENTS || clients[clientNum].state != SCS_INGAME || guid == nullptr) {
        hxLib::commonService->DeveloperWarning("hxAsyncServer::SetClientGUID() - Invalid client num '%d' specified",
                                               clientNum);
        return;
    }
    // A longer GUID is cut to 11 characters, and strncpy then writes no terminator, so the next
    // line sets it. The game is told afterwards, so its copy matches the cut one.
    std::strncpy(clients[clientNum].guid, guid, MAX_GUID_LENGTH);
    clients[clientNum].guid[MAX_GUID_LENGTH] = '\0';
    if (game != nullptr) game->SetClientGuid(clientNum, clients[clientNum].guid);
}

int hxAsyncServer::GetNumClients() const {
    int count = 0;
    // Bots and the local player count; zombies and the demo record do not.
    for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) count += clients[i].state >= SCS_CONNECTED;
    return count;
}

int hxAsyncServer::GetOutgoingRate() const {
    int sum = 0;
    // The demo record is not part of the sum, as the loop ends before it.
    for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
        if (clients[i].state >= SCS_CONNECTED) sum += clients[i].channel.GetOutgoingRate();
    }
    return sum;
}

int hxAsyncServer::GetIncomingRate() const {
    int sum = 0;
    for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
        if (clients[i].state >= SCS_CONNECTED) sum += clients[i].channel.GetIncomingRate();
    }
    return sum;
}

void hxAsyncServer::ListClients() {
    for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
        const hxServerClient& client = clients[i];
        // Zombies are listed too, which shows the operator why a slot is not yet free.
        if (client.state == SCS_FREE) continue;
        const char* state = client.state == SCS_ZOMBIE      ? "zombie"
                            : client.state == SCS_CONNECTED ? "connected"
                            : client.state == SCS_INGAME    ? "in game"
                                                            : "unknown";
        const char* name = SessionLocal().UserInfo(i).GetString("ui_name", "???");
        hxLib::commonService->Printf("%2d  %-9s %s\n", i, state, name);
        // On a line of its own, so the slot's line keeps its form: the GUID is what a ban holds
        // and what lifts it.
        const char* guid = GetClientGUID(i);
        hxLib::commonService->Printf("    GUID %s\n", guid != nullptr && guid[0] != '\0' ? guid : "none");
    }
}

void hxAsyncServer::WriteClientList(hxBitMsg& msg) {
    for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
        const hxServerClient& client = clients[i];
        if (client.state < SCS_CONNECTED) continue;
        const hxDict& info = SessionLocal().UserInfo(i);
        msg.WriteBits(i, 8);
        // The field is a signed 16-bit one: a ping of 40000 would be read back as -25536, so it is
        // held at 32767.
        msg.WriteBits(std::clamp(client.ping, -32768, 32767), -16);
        msg.WriteBits(client.channel.GetMaxOutgoingRate(), 32);
        msg.WriteString(info.GetString("ui_name", "Player"));
        msg.WriteString(info.GetString("ui_clan", ""));
    }
    // No count is sent ahead; the reader takes this value, where the next slot number would stand,
    // as the end. It must therefore never equal a slot number from 0 to 31.
    msg.WriteBits(CLIENT_LIST_END, 8);
}

bool hxAsyncServer::IsConnectedAddress(const hxNetAddress& from) const {
    for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
        const hxServerClient& client = clients[i];
        if (client.state < SCS_CONNECTED) continue;
        const hxNetAddress& to = client.channel.GetRemoteAddress();
        // The port must match here, unlike in ProcessMessage: another program on a player's host
        // is not that player's connection.
        if (to.type == from.type && Sys_CompareNetAdrBase(to, from) && to.port == from.port) return true;
    }
    return false;
}

void hxAsyncServer::UpdateUI(int clientNum) {
    // The game's copy is sent, not the session's, so corrections made by the game reach everybody,
    // the client itself included.
    const hxDict* info = game != nullptr ? game->GetClientUserInfo(clientNum) : nullptr;
    if (info == nullptr) {
        hxLib::commonService->DeveloperWarning("hxAsyncServer::UpdateUI: no info from game\n");
        return;
    }
    SendUserInfoBroadcast(clientNum, *info, true);
}
