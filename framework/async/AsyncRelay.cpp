// The relay object: its port, spawn and kill, the viewer table with its slot changes and drops,
// the console listings and commands, and the relay as the game-facing interface reaches it.
#include "framework/async/AsyncRelay.h"

#include "baselib/Lib.h"
#include "baselib/msg/BitMsg.h"
#include "baselib/containers/CmdArgs.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/decl/DeclManager.h"
#include "framework/GameBinding.h"
#include "framework/session/SessionLocal.h"
#include "framework/async/AsyncClient.h"
#include "framework/async/AsyncMessages.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/async/AsyncServer.h"
#include "framework/async/AsyncUnreliable.h"
#include "framework/async/NetworkSystem.h"
#include "sys/Platform.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// The one relay of the process: the console commands and the role object at the end of the file
// both act on it.
hxAsyncRepeater asyncRepeater;

namespace {

int CVarInteger(const char* name) { return hxLib::cvarService->GetCVarInteger(name); }

// Goes through "%s" so that a percent sign in the text is printed, not read as a format.
void Print(const char* text) { hxLib::commonService->Printf("%s", text); }

// Whether the process's client holds client number 32: a relay's upstream link or a viewer.
bool ClientIsRelayLink() {
    return asyncClient.IsActive() && asyncClient.GetState() >= CS_CONNECTED &&
           asyncClient.GetClientNum() == REPEATER_CLIENT_NUM;
}

void SpawnRepeater_f(const hxCmdArgs&) {
    // A single-player game type spawns no relay, and the next line makes a second spawn do
    // nothing.
    if (strcasecmp(hxLib::cvarService->GetCVarString("si_gameType"), "singleplayer") == 0) return;
    if (asyncRepeater.IsActive()) return;
    asyncRepeater.Spawn();
}

void KillRepeater_f(const hxCmdArgs&) {
    if (asyncRepeater.IsActive()) asyncRepeater.Kill();
}

void ListViewers_f(const hxCmdArgs&) {
    if (!asyncRepeater.IsActive()) {
        Print("repeater is not running\n");
        return;
    }
    asyncRepeater.ListViewers();
}

void ListRelayInfo_f(const hxCmdArgs&) {
    if (!asyncRepeater.IsActive()) {
        Print("repeater is not running\n");
        return;
    }
    asyncRepeater.PrintRelayInfo();
}

void KickViewer_f(const hxCmdArgs& args) {
    if (!asyncRepeater.IsActive()) {
        Print("repeater is not running\n");
        return;
    }
    // A number outside the table names nobody.
    const char* number = args.Argv(1);
    char* end = nullptr;
    const long slot = std::strtol(number, &end, 10);
    // strtol leaves end at the first character it did not read, so "3x" stops at the x and gets
    // the usage line, as an empty argument does.
    if (*number == '\0' || *end != '\0' || asyncRepeater.GetViewer(int(slot)) == nullptr || slot < 0 ||
        slot >= asyncRepeater.GetMaxViewers()) {
        Print("usage: kickViewer <viewer number> [ban]\n");
        return;
    }
    if (args.Argc() > 2 && strcasecmp(args.Argv(2), "ban") == 0) {
        // A free slot keeps the GUID of the viewer that held it last, maybe long ago: only a
        // viewer present or just gone (a zombie) is banned.
        if (asyncRepeater.GetViewer(int(slot))->state == SCS_FREE) {
            hxLib::commonService->Printf("viewer %d is not connected\n", int(slot));
            return;
        }
        const char* guid = asyncRepeater.GetViewer(int(slot))->guid;
        // Without a GUID there is nothing to put on the ban list, so the viewer is only dropped,
        // with the same reason as a plain kick.
        if (guid[0] == '\0') {
            hxLib::commonService->DeveloperPrintf(
                "hxMultiplayerGame::HandleServerAdminBanPlayer:  viewer %d had bad guid!\n", int(slot));
            asyncRepeater.DropViewer(int(slot), "#str_107134");
            return;
        }
        if (game != nullptr) game->AddToBanList(guid);
        // For a zombie this returns at once: its notice is already queued, and only the ban entry
        // is new.
        asyncRepeater.DropViewer(int(slot), "#str_107239");
        return;
    }
    // A slot that is free or already left: the operator is told, where silence would read as done.
    if (asyncRepeater.GetViewer(int(slot))->state < SCS_PUREWAIT) {
        hxLib::commonService->Printf("viewer %d is not connected\n", int(slot));
        return;
    }
    asyncRepeater.DropViewer(int(slot), "#str_107134");
}

}  // namespace

// The relay reads its time through this replaceable pointer; the default is the platform's elapsed
// milliseconds.
int (*hxAsyncRepeater::clock)() = [] { return int(Sys_ElapsedMs()); };

// The query part works on the relay's own port and keeps a pointer back to this object, so the
// relay must stay at one address for as long as it lives.
hxAsyncRepeater::hxAsyncRepeater() : queries(port) {
    queries.handshake = this;
    queries.relay = true;
}

hxAsyncRepeater::~hxAsyncRepeater() = default;

void hxAsyncRepeater::RegisterCommands() {
    if (cmdSystem == nullptr) return;
    cmdSystem->AddCommand("spawnRepeater", SpawnRepeater_f, CMDFLAG_SYSTEM, "spawns a repeater");
    cmdSystem->AddCommand("killRepeater", KillRepeater_f, CMDFLAG_SYSTEM, "kills a repeater");
    cmdSystem->AddCommand("listViewers", ListViewers_f, CMDFLAG_SYSTEM, "list all viewers connected to the repeater");
    cmdSystem->AddCommand("kickViewer", KickViewer_f, CMDFLAG_SYSTEM, "kick a viewer by connection number");
    cmdSystem->AddCommand("listRelayInfo", ListRelayInfo_f, CMDFLAG_SYSTEM, "produce a status summary of the repeater");
}

bool hxAsyncRepeater::InitPort() {
    // Kill leaves the port open, so a relay that is spawned again finds it here and keeps the same
    // port number.
    if (port.GetPort() != 0) return true;
    return OpenServerPort(port, "net_repeaterPort", PORT_REPEATER, REPEATER_PORT_COUNT);
}

// Order matters: the port comes first because a failure there must leave nothing changed, then the
// viewer table, the clock and the id, and the game is told last. Each early return leaves the
// relay inactive.
void hxAsyncRepeater::Spawn() {
    if (active) return;
    if (CVarInteger("net_serverDedicated") == 0) {
        hxLib::commonService->DeveloperWarning(
            "Repeaters must be a non-graphical dedicated server (net_serverDedicated 1).\n");
        return;
    }
    if (!InitPort()) return;
    uint8_t buffer[MAX_MESSAGE_SIZE];
    hxNetAddress from;
    int size = 0;
    // Throws away packets that piled up on the port while no relay read it. The cap ends the loop
    // even if new packets arrive as fast as they are read.
    for (int i = 0; i < 100000 && port.ReceivePacket(from, buffer, size, sizeof(buffer)); i++) {
    }
    queries.ClearChallenges();
    SetMaxViewers(CVarInteger("ri_maxViewers"));
    // The value has just been applied, so its modified flag must not report it as a further
    // change.
    if (hxCVar* count = cvarSystem != nullptr ? cvarSystem->FindCVar("ri_maxViewers") : nullptr) count->ClearModified();
    hxLib::commonService->Printf("Repeater spawned on port %i.\n", port.GetPort());
    dataChecksum = declManager != nullptr ? declManager->GetChecksum() : 0;
    realTime = clock();
    // The id is the low 15 bits of the start time, 0 to 32767: a start at 100000 ms gives 1696.
    // The query part gets the same number.
    relayId = realTime & 0x7FFF;
    queries.serverId = relayId;
    active = true;
    queries.mapRunning = true;
    queries.nextHeartbeatTime = 0;
    nextStatsTime = 0;
    localAddress = Sys_LocalAddress(0);
    localAddress.port = uint16_t(port.GetPort());
    MapLoaded();
    queries.nextHeartbeatTime = 0;
    // The game hears of the relay only now, when the viewer table, the id and the map are in
    // place. It receives the address of the session's server info, not a dictionary of the relay's
    // own.
    if (game != nullptr) {
        game->SetRepeaterState(true, ClientIsRelayLink());
        game->SetServerInfoDict(&SessionLocal().ServerInfo());
    }
}

// DropViewer only queues a notice and marks the viewer a zombie, so sending is done here: four
// rounds with a 10 ms pause after each, about 40 ms in all, before the table is freed.
void hxAsyncRepeater::Kill() {
    if (!active) return;
    for (int i = 0; i < maxViewers; i++) DropViewer(i, "#str_107135");
    // The drop notices leave before the table goes.
    for (int round = 0; round < 4; round++) {
        for (int i = 0; i < maxViewers; i++) {
            hxRepeaterViewer& viewer = *viewers[size_t(i)];
            if (viewer.state != SCS_ZOMBIE) continue;
            // A message still in fragments goes first, one fragment a round; a viewer without any
            // gets an empty message, which carries the queued notice.
            if (viewer.channel.UnsentFragmentsLeft()) viewer.channel.SendNextFragment(port, serverTime);
            else SendEmpty(i, true);
        }
        Sys_SleepMs(10);
    }
    // The viewers are zombies by now, so no second notice is queued, but SetMaxViewers sends each
    // of them one last empty message before its record is destroyed.
    SetMaxViewers(0);
    active = false;
    queries.mapRunning = false;
    // Nothing of the run is kept: a static's dictionaries must be empty when the program ends.
    queries.serverInfo.Clear();
    if (game != nullptr) game->SetRepeaterState(false, ClientIsRelayLink());
}

// Releases the port that Kill keeps. No viewer is told anything here, so a running relay has to be
// killed first if its drop notices are to leave.
void hxAsyncRepeater::Close() {
    port.Close();
    queries.ClearChallenges();
    queries.serverInfo.Clear();
}

// Resizes the viewer table; a negative count becomes 0. Going from 8 to 4 drops viewers 4 to 7 and
// destroys their records, while 0 to 3 stay connected in the same slots. Pointers from GetViewer
// to a removed slot are dead afterwards.
void hxAsyncRepeater::SetMaxViewers(int count) {
    count = std::max(count, 0);
    if (count == maxViewers) return;
    for (int i = count; i < maxViewers; i++) {
        // DropViewer finds its record through GetViewer, which checks against maxViewers, so the
        // old count has to stand until this loop is done.
        DropViewer(i, "#str_123000");
        // The slot goes with the resize: its drop notice leaves now or never.
        if (viewers[size_t(i)]->state == SCS_ZOMBIE && port.GetPort() != 0) SendEmpty(i, true);
    }
    // The records keep their place in memory: a channel owns its compressor and its queues, so
    // only the pointers move to the new table.
    viewers.resize(size_t(count));
    viewpoints.resize(size_t(count));
    for (int i = maxViewers; i < count; i++) {
        viewers[size_t(i)] = std::make_unique<hxRepeaterViewer>();
        viewpoints[size_t(i)] = hxPlayerViewPoint{hxVec3(0.0f, 0.0f, 0.0f), -1};
    }
    const int old = maxViewers;
    // The new count is stored before the clearing: ClearViewer also goes through GetViewer and
    // would skip each new slot as out of range.
    maxViewers = count;
    for (int i = old; i < count; i++) ClearViewer(i);
}

// Gives null for an index outside the table, which the methods taking a viewer number rely on as
// their range check. A free slot still has a record, so a non-null result does not mean that
// somebody is connected.
hxRepeaterViewer* hxAsyncRepeater::GetViewer(int index) {
    return index >= 0 && index < maxViewers ? viewers[size_t(index)].get() : nullptr;
}

const hxRepeaterViewer* hxAsyncRepeater::GetViewer(int index) const {
    return index >= 0 && index < maxViewers ? viewers[size_t(index)].get() : nullptr;
}

// Puts a slot back to free and shuts its channel down. It queues no notice and does not tell the
// game; that is DropViewer's part.
void hxAsyncRepeater::ClearViewer(int index) {
    hxRepeaterViewer* viewer = GetViewer(index);
    if (viewer == nullptr) return;
    viewer->clientId = 0;
    viewer->state = SCS_FREE;
    viewer->aheadTime = 0x7FFFFFFF;
    viewer->rate = viewer->ping = viewer->gameInitSequence = 0;
    viewer->viewerFrame = viewer->viewerTime = 0;
    viewer->channel.Shutdown();
    viewer->lastConnectTime = viewer->lastEmptyTime = viewer->lastPingTime = viewer->lastSnapshotTime = 0;
    viewer->lastSnapshotFrame = viewer->lastPacketTime = 0;
    viewer->snapshotSequence = viewer->acknowledgedSnapshot = 0;
    viewer->guid[0] = '\0';
    viewer->name[0] = '\0';
    viewer->isRelay = false;
}

// Starts a slot's record for a new viewer. The GUID, the address and the relay flag are not
// touched here, and the name stays empty until it is set elsewhere.
void hxAsyncRepeater::ViewerConnect(int index, int clientId, int rate) {
    hxRepeaterViewer* viewer = GetViewer(index);
    if (viewer == nullptr) return;
    viewer->clientId = clientId;
    viewer->state = SCS_CONNECTED;
    viewer->aheadTime = 0x7FFFFFFF;
    viewer->gameInitSequence = -1;
    viewer->viewerFrame = viewer->viewerTime = 0;
    viewer->channel.ResetRate();
    const int serverMaxRate = CVarInteger("net_serverMaxClientRate");
    viewer->rate = PeerRate(rate, serverMaxRate);
    // The channel never gets more than the server's limit: with a limit of 16000, a viewer rate of
    // 25000 still gives 16000.
    viewer->channel.SetMaxOutgoingRate(std::min(serverMaxRate, viewer->rate));
    viewer->ping = 0;
    // These times start at the present, not at zero, or a new viewer would look as if it had been
    // silent since the clock began.
    viewer->lastConnectTime = viewer->lastEmptyTime = viewer->lastPingTime = realTime;
    viewer->lastSnapshotTime = viewer->lastPacketTime = realTime;
    viewer->lastSnapshotFrame = 0;
    viewer->acknowledgedSnapshot = 0;
    // The slot's last viewer may have left a viewpoint behind; the new one starts at the origin
    // with -1.
    viewpoints[size_t(index)] = hxPlayerViewPoint{hxVec3(0.0f, 0.0f, 0.0f), -1};
    viewer->name[0] = '\0';
    // Called last, so that the game finds a complete record if it asks about this viewer.
    if (game != nullptr) game->RepeaterViewerConnect(index);
}

// Queues the drop notice and leaves the slot a zombie, so that the channel survives long enough to
// deliver it. A free slot or a zombie returns at once, so a second drop neither repeats the notice
// nor tells the game twice.
void hxAsyncRepeater::DropViewer(int index, const char* reason) {
    hxRepeaterViewer* viewer = GetViewer(index);
    if (viewer == nullptr || viewer->state <= SCS_ZOMBIE) return;
    uint8_t buffer[MAX_MESSAGE_SIZE];
    hxBitMsg msg;
    msg.Init(buffer, sizeof(buffer));
    msg.BeginWriting();
    msg.WriteBits(SERVER_REL_CLIENT_DROPPED, 8);
    // The notice names the client number that viewers share, not the slot: a viewer knows itself
    // by that number.
    msg.WriteBits(REPEATER_CLIENT_NUM, 32);
    msg.WriteString(reason, 1024);
    if (!viewer->channel.SendReliableMessage(msg)) {
        // The notice of a full queue fits the emptied one.
        viewer->channel.ClearReliableMessages();
        // The viewer now leaves for another reason than the caller gave, and the console line
        // below prints this one too.
        reason = "#str_107136";
        // Rewinds the same buffer, so the second notice replaces the first instead of following
        // it.
        msg.BeginWriting();
        msg.WriteBits(SERVER_REL_CLIENT_DROPPED, 8);
        msg.WriteBits(REPEATER_CLIENT_NUM, 32);
        msg.WriteString(reason, 1024);
        viewer->channel.SendReliableMessage(msg);
    }
    hxLib::commonService->Printf("viewer %d %s\n", index, hxLib::commonService->GetLocalizedString(reason));
    // Set before the game is told: if the game drops the same viewer from inside its callback,
    // that call ends at the state check.
    viewer->state = SCS_ZOMBIE;
    if (game != nullptr) game->RepeaterViewerDrop(index);
}

void hxAsyncRepeater::SetRelayInfo(const hxDict& info) { queries.serverInfo = info; }

void hxAsyncRepeater::ListViewers() {
    for (int i = 0; i < maxViewers; i++) {
        const hxRepeaterViewer& viewer = *viewers[size_t(i)];
        if (viewer.state == SCS_FREE) continue;
        const char* state = viewer.state == SCS_ZOMBIE      ? "zombie"
                            : viewer.state == SCS_CONNECTED ? "connected"
                            : viewer.state == SCS_INGAME    ? "in game"
                                                            : "unknown";
        hxLib::commonService->Printf("%2d  %-9s %s\n", i, state, viewer.name[0] != '\0' ? viewer.name : "???");
    }
}

void hxAsyncRepeater::PrintRelayInfo() {
    // A server running in this process takes precedence: the upstream address is printed only when
    // there is none and the client is a relay link.
    if (!LocalServer() && ClientIsRelayLink()) {
        hxLib::commonService->Printf("relaying from: %s (relay port), server port: %d, local relay port: %d\n",
                                     Sys_AddressToText(asyncClient.GetServerAddress()), serverPort, port.GetPort());
    } else {
        hxLib::commonService->Printf("relaying locally. server port: %d, local relay port: %d\n", asyncServer.GetPort(),
                                     port.GetPort());
    }
    hxLib::commonService->Printf("private viewers: %d/%d\n", CVarInteger("ri_numPrivateViewers"),
                                 CVarInteger("ri_privateViewers"));
    hxLib::commonService->Printf("viewers: %d/%d\n", CVarInteger("ri_numViewers"), CVarInteger("ri_maxViewers"));
    int relays = 0;
    for (int i = 0; i < maxViewers; i++) {
        const hxRepeaterViewer& viewer = *viewers[size_t(i)];
        // A relay that was dropped is a zombie, below SCS_CONNECTED, and is no longer listed or
        // counted.
        if (viewer.state < SCS_CONNECTED || !viewer.isRelay) continue;
        hxLib::commonService->Printf("relay: %s\n", Sys_AddressToText(viewer.address));
        relays++;
    }
    hxLib::commonService->Printf("%d relays connected\n", relays);
}

// Sums the channels of connected viewers; what a zombie's channel still sends is left out.
int hxAsyncRepeater::GetOutgoingRate() const {
    int sum = 0;
    for (int i = 0; i < maxViewers; i++) {
        if (viewers[size_t(i)]->state >= SCS_CONNECTED) sum += viewers[size_t(i)]->channel.GetOutgoingRate();
    }
    return sum;
}

int hxAsyncRepeater::GetIncomingRate() const {
    int sum = 0;
    for (int i = 0; i < maxViewers; i++) {
        if (viewers[size_t(i)]->state >= SCS_CONNECTED) sum += viewers[size_t(i)]->channel.GetIncomingRate();
    }
    return sum;
}

bool hxAsyncRepeater::LocalServer() const { return asyncServer.IsActive(); }

bool hxAsyncRepeater::UpstreamClient() const { return asyncClient.IsActive(); }

// ---- the relay behind the game-facing interface ----

namespace {

// Lets the game side reach the relay through an interface. It holds no state of its own: each call
// goes to asyncRepeater, so it may be used before a spawn and after a kill, when the table is
// empty.
class hxAsyncRelayRole final : public hxNetRelayRole {
public:
    bool IsActive() const override { return asyncRepeater.IsActive(); }
    // This is the size of the table, not the number of viewers present: a caller walks the slots
    // and asks each for its state.
    int GetNumViewers() const override { return asyncRepeater.GetMaxViewers(); }
    int GetViewerState(int viewer) const override {
        const hxRepeaterViewer* record = asyncRepeater.GetViewer(viewer);
        // A number outside the table reads as a free slot, so a caller needs no range check of its
        // own.
        return record != nullptr ? record->state : SCS_FREE;
    }
    int GetViewerId(int viewer) const override {
        const hxRepeaterViewer* record = asyncRepeater.GetViewer(viewer);
        return record != nullptr ? record->clientId : 0;
    }
    const char* GetViewerGUID(int viewer) const override {
        const hxRepeaterViewer* record = asyncRepeater.GetViewer(viewer);
        // Null means that there is no such slot; a slot whose GUID is not set gives an empty
        // string instead.
        return record != nullptr ? record->guid : nullptr;
    }
    void SendReliableMessage(int viewer, const hxBitMsg& msg) override { asyncRepeater.SendReliable(viewer, msg); }
    // The server's copies are game messages with their prefix: for the viewers in the game.
    void QueueServerReliableMessage(const hxBitMsg& msg) override {
        asyncRepeater.SendReliableGameMessage(-1, msg, true, -1);
    }
    void SetInfoDict(const hxDict& info) override { asyncRepeater.SetRelayInfo(info); }
};

hxAsyncRelayRole relayRole;

}  // namespace

// The class is local to this file, so callers get only the interface. The object is static, and
// the reference stays valid across spawns and kills.
hxNetRelayRole& AsyncRelayRole() { return relayRole; }
