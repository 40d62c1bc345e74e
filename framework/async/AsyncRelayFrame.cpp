// The relay's traffic: packets on its port and their out-of-band handshake, the relay frame with
// its game clock, and the messages both ways with each viewer.
#include "framework/async/AsyncRelay.h"

#include "baselib/Lib.h"
#include "baselib/msg/BitMsg.h"
#include "baselib/text/Str.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "framework/files/FileSystem.h"
#include "framework/GameBinding.h"
#include "framework/session/SessionLocal.h"
#include "framework/async/AddressBanKey.h"
#include "framework/async/AsyncClient.h"
#include "framework/async/AsyncMessages.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/async/AsyncServer.h"
#include "framework/async/AsyncUnreliable.h"
#include "framework/async/UserCmdCoding.h"
#include "renderer/world/RenderWorld.h"
#include "sys/Platform.h"
#include "sys/PrintLimit.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

int CVarInteger(const char* name) { return hxLib::cvarService->GetCVarInteger(name); }

bool Verbose() { return CVarInteger("net_verbose") != 0; }

bool SessionIsPure() { return SessionLocal().ServerInfo().GetInt("si_pure") != 0; }

// Never below 1: the frame loop in RunFrame takes this interval off frameResidual until less than
// one is left, and with 0 it would not end.
int Tic() { return std::max(hxLib::commonService->GetGameTicMsec(), 1); }

// Relay frames run again in one frame at most: after a map start the relay's count begins at
// 0 while the server's may be far ahead.
constexpr int MAX_RELAY_CATCHUP_FRAMES = 10;

// The same host, and the same channel number or the same port.
bool SameViewer(const hxRepeaterViewer& viewer, const hxNetAddress& from, int clientId) {
    // The address without its port must match in either case. Channel number 7 coming from a new
    // port is the same viewer, and so is a new channel number coming from the old port. Two
    // viewers behind one address that differ in both are told apart.
    return Sys_CompareNetAdrBase(viewer.channel.GetRemoteAddress(), from) &&
           (viewer.clientId == clientId || viewer.channel.GetRemoteAddress().port == from.port);
}

}  // namespace

// ---- packets ----

bool hxAsyncRepeater::ProcessMessage(const hxNetAddress& from, hxBitMsg& msg) {
    if (msg.GetRemainingReadBits() < 16) return false;
    // The first 16 bits, read as signed, choose the path: -1 marks an out-of-band packet, which
    // also carries the handshake, and other values are the channel number a viewer took when it
    // connected. Only the out-of-band path can return true.
    const int id = msg.ReadBits(-16);
    if (id == -1) return queries.ProcessConnectionlessMessage(from, msg, realTime);
    if (msg.GetRemainingReadBits() < 32) {
        hxLib::commonService->DeveloperPrintf("%s: tiny packet\n", Sys_AddressToText(from));
        return false;
    }
    int index = -1;
    // Found by host and channel number but not by port, so a viewer whose port changed on the way
    // still reaches its slot. Zombie slots match too, which keeps their late packets from being
    // answered with a disconnect notice.
    for (int i = 0; i < maxViewers; i++) {
        const hxRepeaterViewer& viewer = *viewers[size_t(i)];
        if (viewer.state == SCS_FREE) continue;
        if (Sys_CompareNetAdrBase(viewer.channel.GetRemoteAddress(), from) && viewer.clientId == id) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        queries.SendDisconnectNotice(from, realTime);
        return false;
    }
    hxRepeaterViewer& viewer = *viewers[size_t(index)];
    // A new port is believed only after the slot has been quiet for CHANNEL_PORT_CHANGE_QUIET_MS.
    // Until then the packet is dropped before the channel sees it, so a second sender with the
    // same number can't take over a viewer that is still talking.
    if (from.port != viewer.channel.GetRemoteAddress().port &&
        Sys_MsBetween(viewer.lastPacketTime, realTime) < CHANNEL_PORT_CHANGE_QUIET_MS) {
        return false;
    }
    int sequence = 0;
    // A packet the channel doesn't pass on ends here, and so does one for a zombie. Neither
    // refreshes lastPacketTime, so such packets don't put off the timeouts in CheckViewerTimeouts.
    if (!viewer.channel.Process(from, serverTime, msg, sequence)) return false;
    if (viewer.state == SCS_ZOMBIE) return false;
    // Reliable messages come first because they can change the state the unreliable part is judged
    // by: a pure reply moves the viewer to SCS_CONNECTED, and a disconnect drops it.
    ProcessReliableViewerMessages(index);
    // The slot may have been dropped, or the table resized by what the game did.
    hxRepeaterViewer* still = GetViewer(index);
    if (still == nullptr) return false;
    if (still->state != SCS_ZOMBIE) ProcessUnreliableViewerMessage(index, msg);
    // The slot is looked up once more, since the unreliable message can also run game code or drop
    // the viewer.
    if (GetViewer(index) != nullptr) GetViewer(index)->lastPacketTime = realTime;
    return false;
}

// RunFrame's path while the port is open but the relay isn't active, and also PacifierUpdate's. It
// hands on realTime as it stands, so the caller must have brought the clock up to date.
void hxAsyncRepeater::ProcessConnectionlessOnly() {
    queries.ProcessConnectionlessOnly(realTime);
}

void hxAsyncRepeater::Heartbeat(bool force) {
    // The queries run on the process clock, not on the relay's own serverTime, which
    // PrepareViewersForMap sets back to 0 for each map.
    queries.serverTime = realTime;
    queries.Heartbeat(force);
}

// ---- the handshake ----

int hxAsyncRepeater::ValidateChallenge(const hxNetAddress& from, int challenge, int clientId) {
    // Gives the index of the challenge record, or a negative number on which callers just return.
    // A viewer already in the table must first let RECONNECT_TIME_MS pass since its last connect.
    // The first slot that matches decides, and later ones aren't looked at.
    for (int i = 0; i < maxViewers; i++) {
        const hxRepeaterViewer& viewer = *viewers[size_t(i)];
        if (viewer.state == SCS_FREE || !SameViewer(viewer, from, clientId)) continue;
        if (Sys_MsBetween(viewer.lastConnectTime, realTime) < RECONNECT_TIME_MS) {
            int suppressed = 0;
            // The limit is shared with the unknown-message report further down, and the number of
            // lines held back is printed with the next one that gets through.
            if (peerReports.Allow(realTime, suppressed)) {
                if (suppressed > 0) hxLib::commonService->Printf("%d more lines of viewers not shown\n", suppressed);
                hxLib::commonService->Printf("%s: reconnect rejected : too soon\n", Sys_AddressToText(from));
            }
            return -1;
        }
        break;
    }
    return queries.FindChallenge(from, challenge);
}

void hxAsyncRepeater::ProcessConnect(const hxNetAddress& from, hxBitMsg& msg) {
    // The reads follow the order of the message, so none may be moved or skipped. Protocol and OS
    // come before the version check, and the rest is read only once the protocol is accepted.
    const uint32_t protocol = uint32_t(msg.ReadBits(32));
    const int OS = msg.ReadBits(-16);
    if (!queries.CheckProtocol(from, protocol)) return;
    const uint32_t checksum = uint32_t(msg.ReadBits(32));
    const int challenge = msg.ReadBits(32);
    const int clientId = msg.ReadBits(-16);
    const int rate = msg.ReadBits(32);
    const bool pure = SessionIsPure();
    // Without pure mode the data checksum must match at once. With pure mode the same test waits
    // until after the pak list exchange, so that a viewer with other data is first told which paks
    // to use.
    if (!pure && checksum != dataChecksum) {
        queries.PrintOOB(from, PRINT_REFUSAL, "#str_104842");
        return;
    }
    const int recordIndex = ValidateChallenge(from, challenge, clientId);
    if (recordIndex < 0) return;
    // A reference into the challenge table, not a copy: the OS and the state written here are what
    // ProcessPureMessage and the viewer's next connect find.
    hxServerChallenge& record = queries.ChallengeRecord(recordIndex);
    record.OS = OS;
    char guid[VIEWER_GUID_SIZE];
    msg.ReadString(guid, sizeof(guid));
    // An address ban's form is the server's own, as for players.
    if (IsAddressBanKey(guid)) guid[0] = '\0';

    switch (record.state) {
        case CHALLENGE_LAN_ONLY:
            hxLib::commonService->DeveloperPrintf("%s: not a lan viewer\n", Sys_AddressToText(from));
            queries.PrintOOB(from, PRINT_REFUSAL, "#str_104843");
            return;
        case CHALLENGE_PURE_WAIT:
            // The viewer asked again before its pure reply was accepted. It gets the list once
            // more and the record stays in CHALLENGE_PURE_WAIT.
            SendPureServerMessage(from, record.OS);
            return;
        default:
            break;
    }

    // A viewer coming back takes its own slot: that slot is not one more viewer for the game's
    // limit, or a full relay would refuse the viewer who fills it.
    int index = -1;
    // Slots are searched whatever their state. A slot found here is kept as the final choice, and
    // both searches further down are then skipped.
    for (int i = 0; i < maxViewers && index < 0; i++) {
        if (SameViewer(*viewers[size_t(i)], from, clientId)) index = i;
    }
    int inUse = 0;
    // Zombie and free slots don't count. With 4 slots all in use and the viewer of slot 2 coming
    // back, index is 2 and inUse is 3, so the game sees room for one.
    for (int i = 0; i < maxViewers; i++) inUse += viewers[size_t(i)]->state >= SCS_PUREWAIT && i != index;
    char password[MAX_PASSWORD_LENGTH + 1];
    char privatePassword[MAX_PASSWORD_LENGTH + 1];
    msg.ReadString(password, sizeof(password));
    msg.ReadString(privatePassword, sizeof(privatePassword));
    msg.ReadBits(-16);   // reserved
    // Anybody may say they are a relay; only one that gave the relay password is taken for one
    // (the game decides the same), so the others meet the LAN rule and the pure checks.
    const char* relayPassword = hxLib::cvarService->GetCVarString("g_repeaterPassword");
    // With no relay password set, nobody is accepted as a relay, however the challenge was marked.
    const bool acceptedRelay = record.isRelay && relayPassword != nullptr && relayPassword[0] != '\0' &&
                               ConstantTimeEquals(privatePassword, relayPassword);
    // This concerns only those who claim to be a relay without the password. With net_LANRepeater
    // on, they get in from the local network alone, and not even from there while
    // net_forceInternet is set.
    if (record.isRelay && !acceptedRelay && hxLib::cvarService->GetCVarBool("net_LANRepeater") &&
        !(Sys_IsLocalNetworkAddress(from) && CVarInteger("net_forceInternet") == 0)) {
        hxLib::commonService->DeveloperPrintf("%s: not a lan viewer\n", Sys_AddressToText(from));
        queries.PrintOOB(from, PRINT_REFUSAL, "#str_104843");
        return;
    }
    if (!acceptedRelay && TooManyViewersFrom(from, clientId)) {
        queries.PrintOOB(from, PRINT_REFUSAL, "too many connections from your address");
        return;
    }
    char reason[1024] = "";
    if (game != nullptr) {
        // The game gets the claim, record.isRelay, together with both passwords, and makes its own
        // decision. A result of 0 lets the viewer in. Any other code goes back to the viewer with
        // the reason.
        const int code = game->RepeaterAllowClient(clientId, inUse, Sys_AddressToText(from), guid, record.isRelay,
                                                   password, privatePassword, reason);
        if (code != 0) {
            // The game fills this buffer, so the end is set here before the text is used as a
            // string.
            reason[sizeof(reason) - 1] = '\0';
            hxLib::commonService->DeveloperPrintf("game denied repeater connection for %s\n", Sys_AddressToText(from));
            queries.SendGameRefusal(from, code, reason);
            return;
        }
    }
    // Pure mode takes two connects. The first sends the list and leaves the record in
    // CHALLENGE_PURE_WAIT; ProcessPureMessage turns a good reply into CHALLENGE_PURE_OK; the next
    // connect then passes this point. When there is no list to send, the viewer goes on without
    // the exchange.
    if (pure && record.state != CHALLENGE_PURE_OK) {
        if (SendPureServerMessage(from, OS)) {
            record.state = CHALLENGE_PURE_WAIT;
            return;
        }
    }
    if (pure && checksum != dataChecksum) {
        queries.PrintOOB(from, PRINT_REFUSAL, "#str_104844");
        return;
    }
    hxLib::commonService->Printf("viewer challenge from %s connecting with %d ping\n", Sys_AddressToText(from),
                                 realTime - record.pingTime);
    record.connected = true;

    // The viewer's own slot, if found above, comes first. Next is a slot below SCS_PUREWAIT last
    // used by the same host, such as a zombie that hasn't timed out yet, and then any free slot.
    for (int i = 0; i < maxViewers && index < 0; i++) {
        const hxRepeaterViewer& viewer = *viewers[size_t(i)];
        if (viewer.state < SCS_PUREWAIT && Sys_CompareNetAdrBase(viewer.channel.GetRemoteAddress(), from)) index = i;
    }
    for (int i = 0; i < maxViewers && index < 0; i++) {
        if (viewers[size_t(i)]->state == SCS_FREE) index = i;
    }
    if (index < 0) {
        queries.PrintOOB(from, PRINT_REFUSAL, "#str_104845");
        return;
    }
    hxRepeaterViewer& viewer = *viewers[size_t(index)];
    // The slot's channel starts afresh for this address. From here on ProcessMessage can match the
    // viewer's packets to the slot by the channel's remote address.
    viewer.channel.Init(from, relayId);
    viewer.OS = OS;
    std::memcpy(viewer.guid, guid, sizeof(viewer.guid));
    viewer.guid[VIEWER_GUID_SIZE - 1] = '\0';

    // The answer carries the current game init id, frame and time. The viewer has to send that id
    // back in its unreliable messages before ProcessUnreliableViewerMessage lets it into the game.
    queries.SendConnectResponse(from, REPEATER_CLIENT_NUM, gameInitId, gameFrame, gameTime, queries.serverInfo);

    // The game learns of the viewer through ViewerConnect: the relay mark must be set first.
    viewer.isRelay = acceptedRelay;
    ViewerConnect(index, clientId, rate);
    // ViewerConnect reaches the game, so the slot is looked up again before the reference is used
    // further.
    if (GetViewer(index) != nullptr) {
        // Where the counting starts: game init is taken as sent in message 1, so a viewer that
        // reports a later message with a wrong id gets it sent again. The first snapshot is number
        // 1.
        viewer.gameInitSequence = 1;
        viewer.snapshotSequence = 1;
        viewer.address = from;
    }
    // The handshake is used up. Clearing the record keeps its pure state and relay claim from
    // carrying over to another connect.
    record = hxServerChallenge{};
}

// As on the server, one internet host holds at most "net_serverMaxClientsPerAddress" viewer
// slots; a viewer coming back takes its own slot again, and LAN viewers are not counted.
bool hxAsyncRepeater::TooManyViewersFrom(const hxNetAddress& from, int clientId) {
    const int perAddress = CVarInteger("net_serverMaxClientsPerAddress");
    // A limit of 0 or less turns the rule off. Local addresses are exempt unless net_forceInternet
    // makes them count as internet hosts.
    if (perAddress <= 0 || (Sys_IsLocalNetworkAddress(from) && CVarInteger("net_forceInternet") == 0)) return false;
    int held = 0;
    for (int i = 0; i < maxViewers; i++) {
        const hxRepeaterViewer& viewer = *viewers[size_t(i)];
        if (viewer.state < SCS_PUREWAIT || !Sys_CompareNetAdrBase(viewer.channel.GetRemoteAddress(), from)) continue;
        // Finding the viewer's own slot settles the matter at once, even when the host already
        // holds its full number.
        if (SameViewer(viewer, from, clientId)) return false;
        held++;
    }
    // With a limit of 3, a host holding 2 slots may take a third, and one holding 3 is refused.
    if (held < perAddress) return false;
    // A refused viewer asks again every second, and a hostile one as fast as it likes.
    static hxPrintLimit reports(8, 10000);
    int suppressed = 0;
    if (reports.Allow(realTime, suppressed)) {
        if (suppressed > 0) hxLib::commonService->Printf("%d more refused viewers not shown\n", suppressed);
        hxLib::commonService->Printf("%s: viewer refused, %d viewers already connected from that address\n",
                                     Sys_AddressToText(from), held);
    }
    return true;
}

bool hxAsyncRepeater::SendPureServerMessage(const hxNetAddress& to, int OS) {
    uint8_t buffer[MAX_MESSAGE_SIZE];
    hxBitMsg msg;
    StartOutOfBand(msg, buffer, sizeof(buffer), "pureServer");
    // False means that no list could be written and nothing was sent; ProcessConnect then lets the
    // viewer go on. This is the out-of-band form for viewers without a slot, while
    // SendReliablePure serves those that have one.
    if (!hxAsyncServer::WritePureList(msg, OS)) return false;
    hxLib::commonService->DeveloperPrintf("viewer %s: sending pure pak list\n", Sys_AddressToText(to));
    port.SendPacket(to, buffer, msg.curSize);
    return true;
}

void hxAsyncRepeater::ProcessPureMessage(const hxNetAddress& from, hxBitMsg& msg) {
    const int challenge = msg.ReadBits(32);
    const int clientId = msg.ReadBits(-16);
    // The viewer has no slot yet, so it is known only by its challenge. A good reply doesn't
    // connect it: it only marks the record, and the viewer must send its connect again.
    const int index = ValidateChallenge(from, challenge, clientId);
    if (index < 0) return;
    hxServerChallenge& record = queries.ChallengeRecord(index);
    // Only a viewer that was sent the list may answer it, so the check can't be passed ahead of
    // time.
    if (record.state != CHALLENGE_PURE_WAIT) {
        hxLib::commonService->DeveloperPrintf("viewer %s: got pure message, not in CDK_PUREWAIT\n",
                                              Sys_AddressToText(from));
        return;
    }
    hxStr reason;
    // The reply is checked against the OS stored by ProcessConnect, the one the list was written
    // for. After a failure the record stays in CHALLENGE_PURE_WAIT, and the next connect brings
    // the list again.
    if (!hxAsyncServer::VerifyChecksumMessage(Sys_AddressToText(from), msg, reason, record.OS, "viewer")) {
        queries.PrintOOB(from, PRINT_REFUSAL, reason.Text());
        return;
    }
    hxLib::commonService->DeveloperPrintf("viewer %s: passed pure checks\n", Sys_AddressToText(from));
    record.state = CHALLENGE_PURE_OK;
}

void hxAsyncRepeater::ProcessDownloadRequest(const hxNetAddress& from, hxBitMsg& msg) {
    const int challenge = msg.ReadBits(32);
    const int clientId = msg.ReadBits(-16);
    const int request = msg.ReadBits(32);
    const int index = ValidateChallenge(from, challenge, clientId);
    if (index < 0) return;
    // Downloads are offered only between the pak list and a good pure reply. The answer goes out
    // through the relay's own port, from which the viewer got its list.
    if (queries.Challenge(index).state != CHALLENGE_PURE_WAIT) {
        hxLib::commonService->DeveloperPrintf("viewer %s: got download request message, not in CDK_PUREWAIT\n",
                                              Sys_AddressToText(from));
        return;
    }
    hxAsyncServer::AnswerDownloadRequest(port, from, queries.Challenge(index).guid, request, msg, "viewer");
}

void hxAsyncRepeater::WriteClientList(hxBitMsg& msg) {
    // One entry per player: number in 8 bits, ping in 16, rate in 32, then name and clan. With a
    // local server the values come from the server's client table, and the ping is held to the
    // signed 16-bit range, so 40000 goes out as 32767.
    if (LocalServer()) {
        for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
            const hxServerClient* client = asyncServer.Client(i);
            if (client == nullptr || client->state < SCS_CONNECTED) continue;
            const hxDict& info = SessionLocal().UserInfo(i);
            msg.WriteBits(i, 8);
            msg.WriteBits(std::clamp(client->ping, -32768, 32767), -16);
            msg.WriteBits(client->rate, 32);
            msg.WriteString(info.GetString("ui_name", "Player"));
            msg.WriteString(info.GetString("ui_clan", ""));
        }
    } else if (UpstreamClient()) {
        for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
            if (game == nullptr || !game->IsClientInGame(i)) continue;
            const hxDict& info = SessionLocal().UserInfo(i);
            msg.WriteBits(i, 8);
            // Relaying from upstream, ping and rate are written as 0 so that the entries keep the
            // same layout as a local server's.
            msg.WriteBits(0, -16);
            msg.WriteBits(0, 32);
            msg.WriteString(info.GetString("ui_name", "Player"));
            msg.WriteString(info.GetString("ui_clan", ""));
        }
    } else {
        hxLib::commonService->DeveloperWarning("hxAsyncRepeater::WriteInfo on inactive repeater");
    }
    // The end mark is written in every case, even when there is nothing to list, because the
    // reader goes on until it meets it.
    msg.WriteBits(CLIENT_LIST_END, 8);
}

// ---- the frame ----

void hxAsyncRepeater::UpdateClock() {
    const int now = clock();
    // The relay's server time moves by at most 100 ms a call and never backwards: after a stall of
    // 5000 ms it gains 100, while realTime takes the full jump. With a local server RunFrame
    // replaces the value with the server's own.
    serverTime += std::clamp(Sys_MsBetween(realTime, now), 0, 100);
    realTime = now;
    queries.serverTime = realTime;
}

void hxAsyncRepeater::RunFrame(bool force) {
    UpdateClock();
    // No port means there is nothing to serve. With a port but no active relay, only out-of-band
    // packets are handled.
    if (port.GetPort() == 0) return;
    if (!active) {
        ProcessConnectionlessOnly();
        return;
    }
    // The table is resized here, before this frame takes any reference to a viewer or walks the
    // slots.
    if (hxCVar* count = cvarSystem != nullptr ? cvarSystem->FindCVar("ri_maxViewers") : nullptr) {
        if (count->IsModified()) {
            SetMaxViewers(count->IntegerValue());
            count->ClearModified();
        }
    }
    const int tic = Tic();
    const bool local = LocalServer();
    if (local) {
        // The frames the server ran since the last relay frame, counted by frame: dividing the
        // elapsed server time by the frame interval would lose the remainder every frame, and
        // with it most relay frames and the snapshots they send.
        const int n = std::clamp(asyncServer.GetGameFrame() - gameFrame, 0, MAX_RELAY_CATCHUP_FRAMES);
        // The counters step back by n so that the loop below runs those frames and ends level with
        // the server. Relay at 100, server at 103, interval 16: n is 3, frameResidual 48,
        // gameFrame 100. Relay at 0, server at 500: n is 10 and the relay starts from 490, leaving
        // out the frames before it.
        frameResidual = n * tic;
        gameFrame = asyncServer.GetGameFrame() - n;
        gameTime = asyncServer.GetGameTime() - n * tic;
        serverTime = asyncServer.GetServerTime();
    } else if (UpstreamClient()) {
        // Until the upstream connection is in the game there is no frame to relay, and the call
        // ends before the port is read unless it is forced.
        if (asyncClient.GetState() < CS_INGAME && !force) return;
        const int clientFrame = asyncClient.GetSnapshotGameFrame();
        if (gameFrame == clientFrame) {
            frameResidual = 0;
        } else {
            // However far the client has moved on, one relay frame is run for it. From 200 to 205,
            // gameFrame becomes 204, and the single pass of the loop brings it to 205 with a
            // matching gameTime.
            frameResidual = tic;
            gameFrame = clientFrame - 1;
            gameTime = clientFrame * tic - tic;
        }
    } else {
        hxLib::commonService->Printf("Nothing to repeat - killing repeater\n");
        // Neither a local server nor an upstream client is left, so there is no match to pass on.
        Kill();
        return;
    }

    static uint8_t buffer[MAX_MESSAGE_SIZE];
    // At most 1024 packets are read in one frame, so a flood can't hold up the game; the rest wait
    // for the next frame.
    for (int i = 0; i < 1024; i++) {
        hxNetAddress from;
        int size = 0;
        if (!port.ReceivePacket(from, buffer, size, sizeof(buffer))) break;
        hxBitMsg msg;
        msg.Init(buffer, sizeof(buffer));
        // Init takes the size of the whole buffer, so the received length must be set before
        // reading, or bytes of an earlier packet would count as part of this one.
        msg.curSize = size;
        msg.BeginReading();
        if (ProcessMessage(from, msg)) return;
        // Handling a packet can shut the relay down, and the table must not be used after that.
        if (!active) return;
    }

    // The timeouts are checked after the packets are read, so a viewer whose packet was just
    // waiting in the port isn't dropped as silent.
    Heartbeat(false);
    CheckViewerTimeouts();

    // Only a relay fed from upstream sends changed synced variables from here. The flag is cleared
    // afterwards, so one change goes out once.
    if (!local && cvarSystem != nullptr && (cvarSystem->GetModifiedFlags() & CVF_NET_SYNC) != 0) {
        const hxDict* cvars = cvarSystem->MoveCVarsToDict(CVF_NET_SYNC);
        if (cvars != nullptr) SendSyncedCVarsToAll(*cvars);
        cvarSystem->ClearModifiedFlags(CVF_NET_SYNC);
    }

    // No new game frame means no new snapshot. Packets, the heartbeat and the timeouts have been
    // dealt with by now.
    if (frameResidual == 0 && !force) return;

    while (frameResidual >= tic) {
        if (game != nullptr) {
            const bool timed = hxAsyncNetwork::GameFramesTimed();
            const int start = timed ? clock() : 0;
            // The second argument is true only for the last frame of a batch. With 48 ms left at
            // an interval of 16 the passes see 48, 32 and 16, and only 16 is below 32.
            game->RepeaterRunFrame(viewpoints.data(), frameResidual < 2 * tic, gameFrame);
            if (timed) hxAsyncNetwork::AddGameFrameTime(Sys_MsBetween(start, clock()));
        }
        gameFrame++;
        gameTime += tic;
        frameResidual -= tic;
        for (int i = 0; i < maxViewers; i++) {
            hxRepeaterViewer& viewer = *viewers[size_t(i)];
            if (viewer.state == SCS_FREE) continue;
            // Keeps the smallest lead of the viewer's clock over the relay's since its last view
            // message, which resets it to the largest value. gameTime has already moved on and
            // viewerTime hasn't: with both at 960 and 1000 before a 16 ms frame, the lead is 1000
            // - 976 = 24.
            viewer.aheadTime = std::min(viewer.aheadTime, viewer.viewerTime - gameTime);
            viewer.viewerFrame++;
            viewer.viewerTime += tic;
        }
    }

    // Relayed from upstream, a frame whose commands never arrived repeats the frame before.
    if (!local && UpstreamClient()) asyncClient.DuplicateUsercmds(gameFrame, gameTime);
    if (hxRenderWorld* world = SessionLocal().RenderWorld()) world->PushEntityDefs();
    // The relay's game frames drew for its viewers: the render world may show debug drawings.
    hxLib::commonService->SetDebugDrawEnabled(true);

    const int serverMaxRate = CVarInteger("net_serverMaxClientRate");
    // lastMaxClientRate starts at -1, so a server limit of 0 or more is applied on the first frame
    // that gets here. After that the channels are touched only when the limit changes, each
    // getting the lower of its own rate and the limit.
    const bool rateChanged = serverMaxRate != lastMaxClientRate;
    lastMaxClientRate = serverMaxRate;
    for (int i = 0; i < maxViewers; i++) {
        hxRepeaterViewer& viewer = *viewers[size_t(i)];
        if (viewer.state == SCS_FREE) continue;
        if (rateChanged) viewer.channel.SetMaxOutgoingRate(std::min(viewer.rate, serverMaxRate));
        // A channel that isn't ready to send is passed over for this frame. Otherwise one thing is
        // sent per viewer: a waiting fragment goes before any new message, so a long snapshot is
        // finished before the next is begun.
        if (!viewer.channel.ReadyToSend(serverTime)) continue;
        if (viewer.channel.UnsentFragmentsLeft()) {
            viewer.channel.SendNextFragment(port, serverTime);
        } else if (viewer.state == SCS_INGAME) {
            // SendSnapshot returns false when it isn't due yet, and the ping uses that gap.
            // Viewers not yet in the game get empty messages, which also tell them the current
            // game init id.
            if (!SendSnapshot(i)) SendPing(i);
        } else {
            SendEmpty(i, false);
        }
    }
    if (game != nullptr) game->RepeaterFrameHook();
    ShowAsyncStats();
}

void hxAsyncRepeater::ShowAsyncStats() {
    if (!hxLib::cvarService->GetCVarBool("com_showAsyncStats")) return;
    // The rate history grows on every frame that gets here while the statistics are on. The text
    // is printed only by a dedicated server, and no more than once a second.
    UpdateRateHistory();
    if (CVarInteger("net_serverDedicated") == 0 || Sys_MsBetween(nextStatsTime, realTime) < 0) return;
    hxLib::commonService->Printf("delay = %d msec, total outgoing rate = %d KB/s, total incoming rate = %d KB/s\n",
                                 frameResidual, GetOutgoingRate() >> 10, GetIncomingRate() >> 10);
    for (int i = 0; i < maxViewers; i++) {
        const hxRepeaterViewer& viewer = *viewers[size_t(i)];
        if (viewer.state < SCS_CONNECTED) continue;
        hxLib::commonService->Printf("viewer %d: out rate = %d B/s (% -2.1f%%), in rate = %d B/s (% -2.1f%%)\n", i,
                                     viewer.channel.GetOutgoingRate(), double(viewer.channel.GetOutgoingCompression()),
                                     viewer.channel.GetIncomingRate(), double(viewer.channel.GetIncomingCompression()));
    }
    hxLib::commonService->Printf("%s\n", rateHistory.Text(CVarInteger("net_serverSnapshotDelay")).Text());
    // The difference from -1000 to now is now plus 1000, done by the function that copes with the
    // clock's wrap: at 5000 the next print is due at 6000.
    nextStatsTime = Sys_MsBetween(-1000, realTime);
}

void hxAsyncRepeater::UpdateRateHistory() {
    rateHistory.Add(GetOutgoingRate());
}

void hxAsyncRepeater::CheckViewerTimeouts() {
    // The relay keeps time by the process clock, which wraps: quiet times are differences.
    const int zombieLimit = CVarInteger("net_serverZombieTimeout") * 1000;
    // Both limits are set in seconds and compared in milliseconds.
    const int clientLimit = CVarInteger("net_serverClientTimeout") * 1000;
    for (int i = 0; i < maxViewers; i++) {
        hxRepeaterViewer& viewer = *viewers[size_t(i)];
        if (viewer.channel.GetRemoteAddress().type == HX_ADDRESS_BOT) continue;
        const int quiet = Sys_MsBetween(viewer.lastPacketTime, realTime);
        // The last packet lies ahead of the clock, so it is taken as having come now. The slot
        // gets a full timeout from here.
        if (quiet < 0) {
            viewer.lastPacketTime = realTime;
        } else if (viewer.state == SCS_ZOMBIE && quiet > zombieLimit) {
            // A zombie slot is closed and becomes free only after its own quiet time. Until then
            // late packets still find it and are ignored.
            viewer.channel.Shutdown();
            viewer.state = SCS_FREE;
        } else if (viewer.state >= SCS_PUREWAIT && quiet > clientLimit) {
            DropViewer(i, "#str_107137");
        }
    }
}

void hxAsyncRepeater::PacifierUpdate() {
    if (!active) return;
    // The clock is read directly and not through UpdateClock, so the relay's serverTime stands
    // still here while realTime moves on.
    realTime = clock();
    queries.serverTime = realTime;
    ProcessConnectionlessOnly();
    for (int i = 0; i < maxViewers; i++) {
        hxRepeaterViewer& viewer = *viewers[size_t(i)];
        if (viewer.state < SCS_PUREWAIT) continue;
        // Keeps the link alive while no frames run: each viewer gets its next waiting fragment, or
        // else an empty message when one is due. No snapshots are sent from here.
        if (viewer.channel.UnsentFragmentsLeft()) viewer.channel.SendNextFragment(port, serverTime);
        else SendEmpty(i, false);
    }
}

void hxAsyncRepeater::SendReloadToViewers() {
    uint8_t buffer[4];
    hxBitMsg msg;
    msg.Init(buffer, sizeof(buffer));
    msg.BeginWriting();
    msg.WriteBits(SERVER_REL_RELOAD, 8);
    for (int i = 0; i < maxViewers; i++) {
        hxRepeaterViewer& viewer = *viewers[size_t(i)];
        // Relays are left out and keep their slots, so PrepareViewersForMap carries them over to
        // the new map. The other viewers are told to reload and become zombies, which that method
        // skips.
        if (viewer.state < SCS_PUREWAIT || viewer.isRelay) continue;
        SendReliable(i, msg);
        viewer.state = SCS_ZOMBIE;
    }
}

void hxAsyncRepeater::PrepareViewersForMap() {
    // Runs once per map: it may be called before the load, and MapLoaded calls it when that didn't
    // happen. A second run would change the game init id again and turn the game init already sent
    // into an old one.
    if (viewersPrepared) return;
    serverTime = 0;
    queries.nextHeartbeatTime = 0;
    // The id changes with the clock at each map. Viewers' messages still carrying the old id are
    // then recognised as belonging to the game before.
    gameInitId ^= clock();
    gameFrame = gameTime = frameResidual = 0;
    const bool pure = SessionIsPure();
    for (int i = 0; i < maxViewers; i++) {
        hxRepeaterViewer& viewer = *viewers[size_t(i)];
        if (viewer.state < SCS_PUREWAIT) continue;
        // Sets the slot up again with the channel number and rate it already had. It comes after
        // the new id and the zeroed counters, since the game init sent next tells the viewer
        // exactly those values.
        ViewerConnect(i, viewer.clientId, viewer.rate);
        SendGameInit(i);
        // Relays too: MapLoaded sends them the new map's pure list and lets them go on at once.
        if (pure) viewer.state = SCS_PUREWAIT;
    }
    viewersPrepared = true;
}

void hxAsyncRepeater::MapLoaded() {
    if (!viewersPrepared) PrepareViewersForMap();
    viewersPrepared = false;
    const bool pure = SessionIsPure();
    // A relay fed from upstream in pure mode has to bring its own game pak checksums up to date
    // before it can hold viewers to a list. If that fails, it leaves the match with a message and
    // no list goes out.
    if (!LocalServer() && pure && fileSystem != nullptr && !fileSystem->UpdateGamePakChecksums()) {
        if (cmdSystem != nullptr) cmdSystem->BufferCommandText(CMDMODE_APPEND, "disconnect\n");
        SessionLocal().MessageBox(MSGBOX_SINGLE_A, "#str_104337", "#str_104338");
        return;
    }
    if (!pure) return;
    for (int i = 0; i < maxViewers; i++) {
        hxRepeaterViewer& viewer = *viewers[size_t(i)];
        if (viewer.state != SCS_PUREWAIT) continue;
        // A viewer sent the list stays in SCS_PUREWAIT until ProcessReliablePure accepts its
        // reply. Relays, and everyone when there is no list, become connected at once and may
        // enter the game.
        if (!SendReliablePure(i) || viewer.isRelay) viewer.state = SCS_CONNECTED;
    }
}

// ---- what the relay sends ----

bool hxAsyncRepeater::SendEmpty(int index, bool force) {
    hxRepeaterViewer& viewer = *viewers[size_t(index)];
    // force skips only the delay between two empty messages. The return value tells whether one
    // was sent.
    if (!UnreliableDue(viewer.lastEmptyTime, realTime, EMPTY_SEND_DELAY_MS) && !force) return false;
    if (Verbose()) {
        hxLib::commonService->Printf("sending empty to viewer %d: gameInitId = %d, gameFrame = %d, gameTime = %d\n",
                                     index, gameInitId, gameFrame, gameTime);
    }
    SendUnreliableEmpty(viewer.channel, port, serverTime, gameInitId);
    viewer.lastEmptyTime = realTime;
    return true;
}

bool hxAsyncRepeater::SendPing(int index) {
    hxRepeaterViewer& viewer = *viewers[size_t(index)];
    if (!UnreliableDue(viewer.lastPingTime, realTime, PING_SEND_DELAY_MS)) return false;
    if (CVarInteger("net_verbose") == 2) {
        hxLib::commonService->Printf("pinging viewer %d: gameInitId = %d, gameFrame = %d, gameTime = %d\n", index,
                                     gameInitId, gameFrame, gameTime);
    }
    // realTime travels with the ping and comes back in the viewer's reply, from which
    // PingFromReply works out the round trip.
    SendUnreliablePing(viewer.channel, port, serverTime, gameInitId, realTime);
    viewer.lastPingTime = realTime;
    return true;
}

void hxAsyncRepeater::SendGameInit(int index) {
    hxRepeaterViewer& viewer = *viewers[size_t(index)];
    if (Verbose()) {
        hxLib::commonService->Printf("sending gameinit to viewer %d: gameInitId = %d, gameFrame = %d, gameTime = %d\n",
                                     index, gameInitId, gameFrame, gameTime);
    }
    // The number of the message that carried the game init is kept. A viewer that has received a
    // later one and still sends the old id must have missed it, and ProcessUnreliableViewerMessage
    // then sends it again.
    viewer.gameInitSequence = SendUnreliableGameInit(viewer.channel, port, serverTime, gameInitId, gameFrame, gameTime,
                                                     queries.serverInfo);
}

void hxAsyncRepeater::WriteRelayedUserCmds(hxBitMsg& msg, unsigned mask) {
    // How many frames of commands one player may add to a snapshot, held to the range from 1 to
    // MAX_USERCMD_RELAY.
    const int relay = std::clamp(CVarInteger("net_serverMaxUsercmdRelay"), 1, MAX_USERCMD_RELAY);
    const hxUserCmd* base = nullptr;
    hxUserCmd previous{};
    for (int j = 0; j < MAX_ASYNC_CLIENTS; j++) {
        if ((mask & (1u << j)) == 0) continue;
        if (LocalServer()) {
            const hxServerClient* client = asyncServer.Client(j);
            if (client == nullptr || client->state == SCS_FREE) continue;
            // At least one command is sent, even if nothing newer has come. At frame 100 with a
            // limit of 5, a newest command at 107 gives min(107, 105) - 100 = 5, and one at 100
            // gives 0, raised to 1.
            const int count = std::max(std::min(client->newestCmdFrame, gameFrame + relay) - gameFrame, 1);
            msg.WriteBits(j, 8);
            msg.WriteBits(count, 8);
            for (int f = gameFrame; f < gameFrame + count; f++) {
                const hxUserCmd& cmd = asyncServer.UserCmd(f, j);
                // Each command is coded against the one written just before it, even when that
                // belonged to another player; only the first has no base. The reader must decode
                // them in the same order, so a player can't be left out after being written.
                WriteUserCmdDelta(msg, cmd, base);
                previous = cmd;
                base = &previous;
            }
        } else {
            int count = 0;
            while (count < relay) {
                const hxUserCmd& cmd = asyncClient.UserCmd(gameFrame + count, j);
                // Counts the unbroken run of commands that really arrived from upstream. An empty
                // entry or a repeated one ends it, so filled-in commands aren't passed on as real
                // ones. A player with none is left out.
                if (cmd.gameTime == 0 || cmd.duplicateCount != 0) break;
                count++;
            }
            if (count == 0) continue;
            msg.WriteBits(j, 8);
            msg.WriteBits(count, 8);
            for (int f = gameFrame; f < gameFrame + count; f++) {
                const hxUserCmd& cmd = asyncClient.UserCmd(f, j);
                WriteUserCmdDelta(msg, cmd, base);
                previous = cmd;
                base = &previous;
            }
        }
    }
}

bool hxAsyncRepeater::SendSnapshot(int index) {
    hxRepeaterViewer& viewer = *viewers[size_t(index)];
    // The delay applies only with a local server. Relaying from upstream, the pace is set by the
    // frames that arrive from there.
    if (LocalServer() && Sys_MsBetween(viewer.lastSnapshotTime, realTime) < CVarInteger("net_repeaterSnapshotDelay"))
        return false;
    if (CVarInteger("net_verbose") == 2) {
        hxLib::commonService->Printf("sending snapshot to viewer %d: gameInitId = %d, gameFrame = %d, gameTime = %d\n",
                                     index, gameInitId, gameFrame, gameTime);
    }
    static hxMessageBuffer out;
    hxBitMsg& msg = out.msg;
    msg.BeginWriting();
    // The message buffer is static and used for every viewer, so the overflow mark of the last
    // snapshot has to be cleared. Overflow is allowed here because it is tested once everything
    // has been written.
    msg.allowOverflow = true;
    msg.overflowed = false;
    msg.WriteBits(gameInitId, 32);
    msg.WriteBits(SERVER_UNREL_SNAPSHOT, 8);
    msg.WriteBits(viewer.snapshotSequence, 32);
    msg.WriteBits(gameFrame, 32);
    msg.WriteBits(gameTime, 32);
    msg.WriteBits(0, 8);
    msg.WriteBits(std::clamp(viewer.aheadTime, -32768, 32767), -16);
    unsigned mask[1] = {0};
    if (game != nullptr) {
        // The game writes its part for this viewer's viewpoint and sets a bit in the mask for each
        // player whose commands should follow. Without a game the mask stays 0 and no commands are
        // written.
        game->RepeaterWriteViewerSnapshot(index, viewer.snapshotSequence, &msg, mask, MAX_ASYNC_CLIENTS,
                                          &viewpoints[size_t(index)], viewer.lastSnapshotFrame);
    }
    WriteRelayedUserCmds(msg, mask[0]);
    msg.WriteBits(CLIENT_LIST_END, 8);
    // A snapshot that doesn't fit is not sent in part. The time and the sequence move on all the
    // same, so the next try comes with a new number at the usual pace.
    if (msg.overflowed) hxLib::commonService->Warning("snapshot for viewer %d does not fit in a message", index);
    else viewer.channel.SendMessage(port, serverTime, msg);
    viewer.lastSnapshotTime = realTime;
    viewer.lastSnapshotFrame = gameFrame;
    viewer.snapshotSequence++;
    return true;
}

void hxAsyncRepeater::SendReliable(int index, const hxBitMsg& msg) {
    hxRepeaterViewer* viewer = GetViewer(index);
    if (viewer == nullptr || viewer->state == SCS_FREE) return;
    // A viewer whose reliable queue takes no more can't be kept in step and is dropped, with the
    // queue emptied first. Callers must therefore expect the slot to have changed state when this
    // returns.
    if (!viewer->channel.SendReliableMessage(msg)) {
        viewer->channel.ClearReliableMessages();
        DropViewer(index, "#str_107136");
    }
}

void hxAsyncRepeater::SendReliableToAll(const hxBitMsg& msg) {
    if (!active) return;
    for (int i = 0; i < maxViewers; i++) {
        // Viewers still in SCS_PUREWAIT are left out. They miss nothing lasting, as user
        // information and synced variables are sent in full when a viewer enters the game.
        if (viewers[size_t(i)]->state >= SCS_CONNECTED) SendReliable(i, msg);
    }
}

bool hxAsyncRepeater::SendReliablePure(int index) {
    hxMessageBuffer out;
    out.msg.WriteBits(SERVER_REL_PURE_LIST, 8);
    // The viewer's reply brings this id back, so ProcessReliablePure can tell an answer to this
    // list from one to the list of an earlier map.
    out.msg.WriteBits(gameInitId, 32);
    if (!hxAsyncServer::WritePureList(out.msg, viewers[size_t(index)]->OS)) return false;
    hxLib::commonService->DeveloperPrintf("viewer %d: sending pure pak list (reliable channel) @ gameInitId %d\n", index,
                                          gameInitId);
    SendReliable(index, out.msg);
    return true;
}

void hxAsyncRepeater::SendClientInfo(int index, int client, const hxDict& info) {
    hxRepeaterViewer* viewer = GetViewer(index);
    if (viewer == nullptr || viewer->state < SCS_CONNECTED) return;
    hxMessageBuffer out;
    out.msg.WriteBits(SERVER_REL_USER_INFO, 8);
    out.msg.WriteBits(client, 8);
    out.msg.WriteBits(0, 1);
    out.msg.WriteBits(int32_t(info.Checksum()), 32);
    // With no base the whole dictionary is written, so the viewer needs nothing from an earlier
    // message. The checksum before it is taken over the same dictionary.
    out.msg.WriteDictDelta(info, nullptr);
    SendReliable(index, out.msg);
}

void hxAsyncRepeater::SendSyncedCVars(int index, const hxDict& cvars) {
    hxRepeaterViewer* viewer = GetViewer(index);
    if (viewer == nullptr || viewer->state < SCS_CONNECTED) return;
    hxMessageBuffer out;
    out.msg.WriteBits(SERVER_REL_SYNCED_VARS, 8);
    // The full set for one viewer on entering the game. The changes sent later by
    // SendSyncedCVarsToAll build on it.
    out.msg.WriteDictDelta(cvars, nullptr);
    SendReliable(index, out.msg);
}

void hxAsyncRepeater::SendSyncedCVarsToAll(const hxDict& cvars) {
    // The viewers' copy, made on first use and never freed: a static's dictionary would be
    // destroyed after the base library's string pools.
    static hxDict* viewersCopy = new hxDict;
    hxDict& base = *viewersCopy;
    const hxDict current(cvars);
    hxMessageBuffer out;
    out.msg.WriteBits(SERVER_REL_SYNCED_VARS, 8);
    // Only the difference from the last set sent to all is written, and that set is then replaced.
    // A viewer that joined in between had the full values from SendSyncedCVars.
    out.msg.WriteDictDelta(current, &base);
    SendReliableToAll(out.msg);
    base = current;
}

void hxAsyncRepeater::SendApplySnapshot(int index, int sequence) {
    uint8_t buffer[16];
    hxBitMsg msg;
    msg.Init(buffer, sizeof(buffer));
    msg.BeginWriting();
    msg.WriteBits(SERVER_REL_APPLY_SNAPSHOT, 8);
    // Tells the viewer which of its acknowledged snapshots the game has accepted; sent from
    // ProcessUnreliableViewerMessage.
    msg.WriteBits(sequence, 32);
    SendReliable(index, msg);
}

void hxAsyncRepeater::SendServerPort(int index) {
    uint8_t buffer[16];
    hxBitMsg msg;
    msg.Init(buffer, sizeof(buffer));
    msg.BeginWriting();
    msg.WriteBits(SERVER_REL_ENTER_GAME, 8);
    // Relaying from upstream there is no server in this process, and 0 is sent for its port.
    msg.WriteBits(LocalServer() ? asyncServer.GetPort() : 0, 32);
    SendReliable(index, msg);
}

namespace {

// [6][flag][target][the game's bytes], or the bytes as they are when ready.
void WrapGameMessage(hxBitMsg& out, const hxBitMsg& msg, bool ready, int flag, int target) {
    if (!ready) {
        out.WriteBits(SERVER_REL_GAME, 8);
        out.WriteBits(flag, 8);
        // The target is written as a signed byte, so it is held to -128 to 127, and negative
        // targets keep their meaning.
        out.WriteBits(std::clamp(target, -128, 127), -8);
    }
    // The game may hand over a message opened for writing or only for reading, so the bytes are
    // taken from whichever pointer is set.
    const uint8_t* data = msg.writeData != nullptr ? msg.writeData : msg.readData;
    // What doesn't fit after the prefix is cut off: with room for 1000 bytes and 3 already
    // written, a message of 1200 gives 997. A negative size counts as 0.
    const int length = std::min(std::max(msg.curSize, 0), out.maxSize - out.curSize);
    if (data != nullptr && length > 0) out.WriteData(data, length);
}

}  // namespace

void hxAsyncRepeater::SendReliableGameMessage(int index, const hxBitMsg& msg, bool ready, int target) {
    hxMessageBuffer out;
    WrapGameMessage(out.msg, msg, ready, 0, target);
    if (index >= 0 && index < maxViewers) {
        // An index inside the table means that viewer alone. If it isn't in the game yet nothing
        // is sent, and the message isn't kept for later.
        if (viewers[size_t(index)]->state == SCS_INGAME) SendReliable(index, out.msg);
        return;
    }
    for (int i = 0; i < maxViewers; i++) {
        if (viewers[size_t(i)]->state == SCS_INGAME) SendReliable(i, out.msg);
    }
}

void hxAsyncRepeater::ForwardUpstreamReliable(const hxBitMsg& msg) {
    if (!active || msg.readData == nullptr || msg.curSize < 1) return;
    // The number is read straight from the first byte, which leaves the caller's own read position
    // as it was. Other kinds of message concern only this link and stop here.
    const int id = msg.readData[0];
    // The GUID table too: without it a viewer's friend marks and client GUIDs stay empty.
    if (id != SERVER_REL_USER_INFO && id != SERVER_REL_SYNCED_VARS && id != SERVER_REL_CLIENT_DROPPED &&
        id != SERVER_REL_GUID_LIST) {
        return;
    }
    hxBitMsg copy;
    // Init wants a writable pointer, but the copy shares the caller's bytes and is only read from.
    copy.Init(const_cast<uint8_t*>(msg.readData), msg.curSize);
    copy.curSize = msg.curSize;
    copy.BeginReading();
    copy.ReadBits(8);
    // This link's own drop is not the viewers' news.
    if (id == SERVER_REL_CLIENT_DROPPED && copy.ReadBits(32) == REPEATER_CLIENT_NUM) return;
    SendReliableToAll(copy);
}

// ---- what viewers send ----

void hxAsyncRepeater::ProcessUnreliableViewerMessage(int index, hxBitMsg& msg) {
    hxRepeaterViewer& viewer = *viewers[size_t(index)];
    if (viewer.state == SCS_ZOMBIE) return;
    const bool verbose = Verbose();
    const int lastReceived = msg.ReadBits(32);
    const int initId = msg.ReadBits(32);
    // The viewer is still loading a map. There is nothing to answer until it sends a real game
    // init id.
    if (initId == GAME_INIT_ID_MAP_LOAD) {
        if (verbose) {
            hxLib::commonService->Printf("ignore unreliable msg from viewer %d, gameInitId == HX_MAP_LOAD\n", index);
        }
        return;
    }
    if (initId != gameInitId) {
        // If the game init went out as message 40, a viewer reporting 38 may still receive it and
        // is ignored. One reporting 41 with the wrong id has missed it and gets it again.
        // SendGameInit then notes the new number, so the next old packet doesn't start another
        // one.
        if (lastReceived > viewer.gameInitSequence) {
            viewer.state = SCS_CONNECTED;
            SendGameInit(index);
            if (SessionIsPure()) {
                // The viewer goes through the pure check again for the current game. As in
                // MapLoaded, a relay or a missing list skips the wait.
                viewer.state = SCS_PUREWAIT;
                if (!SendReliablePure(index) || viewer.isRelay) viewer.state = SCS_CONNECTED;
            }
        } else if (verbose) {
            hxLib::commonService->Printf("ignore unreliable msg from viewer %d, wrong gameInit, old sequence\n", index);
        }
        return;
    }
    viewer.acknowledgedSnapshot = msg.ReadBits(32);
    if (viewer.state == SCS_CONNECTED) {
        // The first message with the right id enters the viewer into the game. The state must be
        // set before the sends below, because SendReliableGameMessage passes over viewers that
        // aren't in SCS_INGAME, and the game's initial messages would be lost. A viewer in
        // SCS_PUREWAIT gets neither branch and keeps waiting.
        viewer.state = SCS_INGAME;
        if (LocalServer()) {
            for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
                if (asyncServer.GetClientState(i) >= SCS_CONNECTED) SendClientInfo(index, i, SessionLocal().UserInfo(i));
            }
        } else {
            for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
                // Only players whose information has come from upstream and isn't empty are passed
                // on.
                if (asyncClient.UserInfoValid(i) && SessionLocal().UserInfo(i).Count() > 0)
                    SendClientInfo(index, i, SessionLocal().UserInfo(i));
            }
        }
        hxDict synced;
        if (LocalServer()) {
            if (cvarSystem != nullptr) {
                const hxDict* cvars = cvarSystem->MoveCVarsToDict(CVF_NET_SYNC);
                if (cvars != nullptr) synced = *cvars;
            }
        } else {
            synced = asyncClient.SyncedCVars();
        }
        SendSyncedCVars(index, synced);
        SendServerPort(index);
        if (game != nullptr) {
            // The game comes last, after the viewer has been sent the players, the variables and
            // the port.
            game->RepeaterViewerEnter(index);
            game->RepeaterSendInitialMessages(index);
        }
    } else if (viewer.state == SCS_INGAME) {
        // The game decides whether the acknowledged snapshot is one the viewer should now apply,
        // and the viewer is told so on the reliable channel.
        if (game != nullptr && game->RepeaterAckViewerSnapshot(index, viewer.acknowledgedSnapshot)) {
            SendApplySnapshot(index, viewer.acknowledgedSnapshot);
        }
    }
    // The sends and game calls above can drop the viewer, for instance when its reliable queue is
    // full. The rest of the message is then left unread.
    if (GetViewer(index) == nullptr || viewer.state == SCS_ZOMBIE) return;

    const int type = msg.ReadBits(8);
    switch (type) {
        case CLIENT_UNREL_EMPTY:
            if (verbose) hxLib::commonService->Printf("received empty message for viewer %d\n", index);
            break;
        case CLIENT_UNREL_PING_REPLY:
            if (!PingFromReply(realTime, msg.ReadBits(32), viewer.ping) && verbose) {
                hxLib::commonService->Printf("viewer %d: ping reply with a time not sent, ignored\n", index);
            }
            break;
        case CLIENT_UNREL_USER_CMDS:
            // A viewer only watches. Player commands from it are a breach of the protocol and end
            // the connection.
            DropViewer(index, "Sent usercmd to repeater");
            break;
        case CLIENT_UNREL_VIEW_ORIGIN: {
            if (viewer.state == SCS_PUREWAIT) break;
            const int frame = msg.ReadBits(32);
            // Begins as a free view, with no followed client. One bit then selects the form: set,
            // 5 bits name a player from 0 to 31; clear, three raw 32-bit floats give the position.
            hxPlayerViewPoint point{hxVec3(0.0f, 0.0f, 0.0f), -1};
            if (msg.ReadBits(1) == 1) {
                point.followedClient = msg.ReadBits(5);
            } else {
                point.origin.x = std::bit_cast<float>(uint32_t(msg.ReadBits(32)));
                point.origin.y = std::bit_cast<float>(uint32_t(msg.ReadBits(32)));
                point.origin.z = std::bit_cast<float>(uint32_t(msg.ReadBits(32)));
            }
            // A message cut short changes nothing, nor does a frame the relay has not run (the
            // viewer reports the last it received), whose time would run off the 32-bit range,
            // or a free view that is no point.
            if (msg.GetRemainingReadBits() < 0 || frame < 0 || frame > gameFrame) break;
            if (!std::isfinite(point.origin.x) || !std::isfinite(point.origin.y) || !std::isfinite(point.origin.z)) {
                break;
            }
            viewer.viewerFrame = frame;
            // The product is formed unsigned, so a very high frame number wraps instead of
            // overflowing a signed int.
            viewer.viewerTime = int(uint32_t(frame) * uint32_t(Tic()));
            viewpoints[size_t(index)] = point;
            // The lead is measured anew from this report: the next relay frame takes its own value
            // as the first minimum.
            viewer.aheadTime = 0x7FFFFFFF;
            break;
        }
        default: {
            int suppressed = 0;
            if (peerReports.Allow(realTime, suppressed)) {
                if (suppressed > 0) hxLib::commonService->Printf("%d more lines of viewers not shown\n", suppressed);
                hxLib::commonService->Printf("unknown unreliable message %d from viewer %d\n", type, index);
            }
            break;
        }
    }
}

void hxAsyncRepeater::ProcessReliablePure(int index, hxBitMsg& msg) {
    hxRepeaterViewer& viewer = *viewers[size_t(index)];
    const int initId = msg.ReadBits(32);
    // A reply to an earlier map's list is dropped without harm to the viewer, which still has the
    // current list to answer.
    if (initId != gameInitId) {
        hxLib::commonService->DeveloperPrintf("viewer %d: ignoring reliable pure from an old gameInit (%d)\n", index,
                                              initId);
        return;
    }
    // Only a waiting viewer is expected to reply. Relays are excepted because MapLoaded made them
    // connected without waiting, so their reply arrives in a later state.
    if (viewer.state != SCS_PUREWAIT && !viewer.isRelay) {
        hxLib::commonService->DeveloperPrintf("viewer %d: got reliable pure while != SCS_PUREWAIT, sending a reload\n",
                                              index);
        uint8_t reload[4];
        hxBitMsg out;
        out.Init(reload, sizeof(reload));
        out.BeginWriting();
        out.WriteBits(SERVER_REL_RELOAD, 8);
        SendReliable(index, out);
        // Sending the reload can itself drop the viewer, and a dropped slot must not be brought
        // back to SCS_CONNECTED.
        if (GetViewer(index) != nullptr && viewer.state != SCS_ZOMBIE) viewer.state = SCS_CONNECTED;
        return;
    }
    char source[16];
    std::snprintf(source, sizeof(source), "%d", index);
    hxStr reason;
    // Relays are checked here as well: they were let through early, but a bad reply still drops
    // them.
    if (!hxAsyncServer::VerifyChecksumMessage(source, msg, reason, viewer.OS, "viewer")) {
        DropViewer(index, reason.Text());
        return;
    }
    hxLib::commonService->DeveloperPrintf("viewer %d: passed pure checks (reliable channel)\n", index);
    // Not in the game yet: the viewer's next unreliable message with the current game init id
    // takes it there.
    viewer.state = SCS_CONNECTED;
}

void hxAsyncRepeater::ProcessReliableViewerMessages(int index) {
    // One static buffer serves all messages, and each GetReliableMessage overwrites the last. A
    // handler has to finish with its message before the loop goes round.
    static uint8_t buffer[MAX_MESSAGE_SIZE];
    hxBitMsg msg;
    msg.Init(buffer, sizeof(buffer));
    for (;;) {
        // Looked up afresh for each message, because the one before may have dropped the viewer or
        // led the game to resize the table. The loop ends when the slot is gone, is free or a
        // zombie, or has nothing more waiting.
        hxRepeaterViewer* viewer = GetViewer(index);
        if (viewer == nullptr || viewer->state <= SCS_ZOMBIE || !viewer->channel.GetReliableMessage(msg)) return;
        const int id = msg.ReadBits(8);
        switch (id) {
            case CLIENT_REL_PURE_REPLY:
                ProcessReliablePure(index, msg);
                break;
            case CLIENT_REL_USER_INFO: {
                msg.ReadBits(32);   // the viewer's sequence: a relay takes every change
                hxDict info;
                msg.ReadDictDelta(info, nullptr);
                // The game may answer with its own version of the user information, and the name
                // is then taken from that. Without one, the name the viewer sent is used.
                const hxDict* fromGame = game != nullptr ? game->SetViewerUserInfo(index, &info) : nullptr;
                const char* name = (fromGame != nullptr ? fromGame : &info)->GetString("ui_name", "");
                if (GetViewer(index) == nullptr) return;
                // A longer name is cut to 63 characters and its end mark.
                std::snprintf(viewer->name, sizeof(viewer->name), "%s", name);
                break;
            }
            case CLIENT_REL_DISCONNECT:
                DropViewer(index, "#str_107138");
                break;
            case CLIENT_REL_REQUEST_USER_INFO: {
                // Only one of the 32 players has user info to send.
                const int wanted = msg.ReadBits(8);
                if (wanted >= 0 && wanted < MAX_ASYNC_CLIENTS) {
                    SendClientInfo(index, wanted, SessionLocal().UserInfo(wanted));
                } else {
                    hxLib::commonService->DeveloperPrintf("viewer %d: user info asked for client %d\n", index, wanted);
                }
                break;
            }
            default:
                // Numbers the relay doesn't know belong to the game, which gets the message
                // already read past the number.
                if (game != nullptr) game->RepeaterProcessViewerReliableMessage(index, &msg);
                break;
        }
    }
}
