// The network layer's front: its console variables and commands, master-server addresses and
// its least frame.
#include "framework/async/AsyncNetwork.h"

#include "baselib/Lib.h"
#include "baselib/containers/CmdArgs.h"
#include "baselib/containers/Completion.h"
#include "framework/console/Console.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "framework/GameBinding.h"
#include "framework/UsercmdGen.h"
#include "framework/session/SessionLocal.h"
#include "framework/files/PathValidator.h"
#include "framework/async/AddressBanKey.h"
#include "framework/async/AsyncClient.h"
#include "framework/async/AsyncRelay.h"
#include "framework/async/AsyncServer.h"
#include "framework/async/Demo.h"
#include "framework/async/DownloadServer.h"
#include "framework/async/NetDemo.h"
#include "framework/async/NetworkSystem.h"
#include "framework/async/ServerBrowser.h"
#include "sys/Net.h"
#include "renderer/RenderSystem.h"
#include "sound/SoundSystem.h"
#include "sys/Platform.h"
#include "matchmod/Game.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

bool hxAsyncNetwork::serverActive = false;
bool hxAsyncNetwork::clientActive = false;
int hxAsyncNetwork::demoState = 0;

namespace {

// A spawn that failed with no server running, seen once the start's commands have run; and
// whether this process ever served a map (a later failure leaves an operator at the console).
bool startSpawnFailed = false;
bool servedAMap = false;

hxCVar net_verbose("net_verbose", "0", 0x500A, "1 = verbose output, 2 = even more verbose output", 0.0f, 2.0f);
hxCVar net_allowCheats("net_allowCheats", "0", 0x1809, "Allow cheats in network game");
hxCVar net_challengeLimit("net_challengeLimit", "30", 0x100A,
                          "Limit the number of challenges sent to a server before giving up.");
hxCVar net_debugClient("net_debugClient", "0", 0x500A, "Show client networking information. 1: light 2: verbose");
hxCVar net_forceInternet("net_forceInternet", "0", 0x1009, "Forces a server to consider all clients as net clients");
hxCVar net_debugStartLevel("net_debugStartLevel", "0", 0x5009, "Forces a new frame time log");
hxCVar net_debugPlayerCount("net_debugPlayerCount", "0", 0x500A, "Current count by Think() of players in session");
hxCVar net_serverDedicated("net_serverDedicated", "1", 0x1540A, "", 0.0f, 2.0f);
hxCVar net_serverMenuDedicated("net_serverMenuDedicated", "0", 0x2500A, "");
hxCVar net_serverSnapshotDelay("net_serverSnapshotDelay", "80", 0x500A, "delay between snapshots in milliseconds");
hxCVar net_repeaterSnapshotDelay("net_repeaterSnapshotDelay", "80", 0x500A, "delay between snapshots in milliseconds");
hxCVar net_serverMaxClientRate("net_serverMaxClientRate", "10000", 0x2500A,
                               "maximum rate to each client in bytes/sec.  For Internet servers this value is "
                               "calculated on the go for optimal results.");
hxCVar net_clientMaxRate("net_clientMaxRate", "16000", 0x2500A,
                         "maximum rate requested by client from server in bytes/sec");
hxCVar net_serverMaxUsercmdRelay("net_serverMaxUsercmdRelay", "5", 0x500A,
                                 "maximum number of usercmds from other clients the server relays to a client", 1.0f,
                                 10.0f, CompleteIntegerRange<1, 10>);
hxCVar net_serverZombieTimeout("net_serverZombieTimeout", "5", 0x500A, "disconnected client timeout in seconds");
hxCVar net_serverClientTimeout("net_serverClientTimeout", "60", 0x500A, "client time out in seconds");
// Otherwise one host could take every slot, a player's or a relay viewer's; a LAN party's
// machines have addresses of their own.
hxCVar net_serverMaxClientsPerAddress("net_serverMaxClientsPerAddress", "4", 0x500A,
                                      "most clients, and most relay viewers, from one internet address (0 = no limit; "
                                      "LAN clients are not counted)");
hxCVar net_clientServerTimeout("net_clientServerTimeout", "60", 0x500A, "server time out in seconds");
hxCVar net_serverRunning("net_serverRunning", "0", 0x5009, "");
hxCVar net_serverDrawClient("net_serverDrawClient", "-1", 0x100A, "number of client for which to draw view on server");
hxCVar net_serverRemoteConsolePassword("net_serverRemoteConsolePassword", "", 0x5008, "remote console password");
hxCVar net_clientPrediction("net_clientPrediction", "10", 0x2100A, "additional client side prediction in milliseconds");
hxCVar net_clientMaxPrediction("net_clientMaxPrediction", "1000", 0x500A,
                               "maximum number of milliseconds a client can predict ahead of server.");
hxCVar net_clientUsercmdBackup("net_clientUsercmdBackup", "1", 0x500A, "number of usercmds to resend", 0.0f, 5.0f);
hxCVar net_clientUsercmdPacking("net_clientUsercmdPacking", "2", 0x2100A,
                                "number of new usercmds to send to the server in each packet. ignored if "
                                "net_LANServer is on (no packing, treated as == 1)",
                                1.0f, 8.0f);
hxCVar net_clientUseroriginTime("net_clientUseroriginTime", "100", 0x2100A,
                                "milliseconds between sending userorigins to the repeater. ignored if net_LANServer "
                                "is on (userorigins are sent every frame)",
                                0.0f, 1000.0f);
hxCVar net_clientRemoteConsoleAddress("net_clientRemoteConsoleAddress", "localhost", 0x5008, "remote console address");
hxCVar net_clientRemoteConsolePassword("net_clientRemoteConsolePassword", "", 0x5008, "remote console password");
// No master or message-of-the-day server is named by default: a server announces itself to
// no outside host until its operator says so.
hxCVar net_master0("net_master0", "", 0x11008, "");
hxCVar net_master1("net_master1", "", 0x21008, "1st master server address");
hxCVar net_master2("net_master2", "", 0x21008, "2nd master server address");
hxCVar net_master3("net_master3", "", 0x21008, "3rd master server address");
hxCVar net_master4("net_master4", "", 0x21008, "4th master server address");
hxCVar net_motd("net_motd", "", 0x11008, "motd server address");
hxCVar net_menuLANServer("net_menuLANServer", "0", 0x25009, "menu cvar for config of lan servers");
hxCVar net_LANServer("net_LANServer", "0", 0x25009, "config LAN games only - affects clients and servers");
hxCVar net_LANRepeater("net_LANRepeater", "0", 0x25009, "config LAN viewing only - affects repeaters");
hxCVar net_spawnRepeater("net_spawnRepeater", "0", 0x2500A,
                         "automatically spawn repeater when: 0 - never, 1 - server is spawned, 2 - client is "
                         "spawned, 3 - client or server is spawned",
                         0.0f, 3.0f);
hxCVar net_serverReloadEngine("net_serverReloadEngine", "0", 0x500A,
                              "perform a full reload on next map restart (including flushing referenced pak files) "
                              "- decreased if > 0");
hxCVar net_serverAllowServerMod("net_serverAllowServerMod", "0", 0x25009, "allow server-side mods");
hxCVar net_clientDownload("net_clientDownload", "1", 0x2100A,
                          "client pk4 downloads policy: 0 - never, 1 - ask, 2 - always (will still prompt for "
                          "binary code)");
hxCVar net_reportUsageStatistics("net_reportUsageStatistics", "1", 0x2100A,
                                 "0 never report usage statistics, 1 ask before reporting, 2 report without asking");
hxCVar net_motdMessage("net_motdMessage", "", 0x1008, "");
hxCVar ri_maxViewers("ri_maxViewers", "0", 0x102108A, "max number of viewers allowed on the repeater");
hxCVar net_repeaterPort("net_repeaterPort", "0", 0x500A, "local IP port number for repeater");
hxCVar net_httpProxy("net_httpProxy", "", 0x5008, "http proxy host:port");
hxCVar net_httpProxyMode("net_httpProxyMode", "1", 0x2500A,
                         "0 - no proxy, 1 - system proxy setting at start-up, 2 - use net_httpProxy", 0.0f, 2.0f);

struct MasterRecord {
    hxCVar* var;
    hxNetAddress address;
    bool resolved;
};
MasterRecord masters[MAX_MASTER_SERVERS] = {
    {&net_master0, {}, false}, {&net_master1, {}, false}, {&net_master2, {}, false},
    {&net_master3, {}, false}, {&net_master4, {}, false},
};
MasterRecord motd = {&net_motd, {}, false};

// When the previous network frame ended, for the wait up to the next tic.
int lastFrameEnd = 0;

void Print(const char* text) { hxLib::commonService->Printf("%s", text); }

bool Resolve(MasterRecord& record, int defaultPort, const char* failure, int index) {
    const char* text = record.var->StringValue();
    if (text == nullptr || *text == '\0') return false;
    if (record.resolved && !record.var->IsModified()) return record.address.type != HX_ADDRESS_BAD;
    record.var->ClearModified();
    record.resolved = true;
    hxNetAddress address{};
    if (!Sys_TextToAddress(text, address, true)) {
        if (index >= 0) hxLib::commonService->Printf(failure, index, text);
        else hxLib::commonService->Printf(failure, text);
        record.address = hxNetAddress{};
        return false;
    }
    if (address.port == 0) address.port = uint16_t(defaultPort);
    record.address = address;
    return true;
}

void Kick_f(const hxCmdArgs& args) {
    if (!hxAsyncNetwork::serverActive) {
        Print("server is not running\n");
        return;
    }
    // A number outside the client slots names nobody.
    const char* number = args.Argv(1);
    char* end = nullptr;
    const long slot = std::strtol(number, &end, 10);
    if (*number == '\0' || *end != '\0' || slot < 0 || slot > 31) {
        Print("usage: kick <client number> [ban]\n");
        return;
    }
    if (int(slot) == asyncServer.GetLocalClientNum()) {
        Print("can't kick the host\n");
        return;
    }
    // A slot that is free or already left: the operator is told, where silence would read as done.
    const bool present = asyncServer.GetClientState(int(slot)) >= SCS_PUREWAIT;
    if (args.Argc() > 2 && strcasecmp(args.Argv(2), "ban") == 0) {
        // A free slot keeps the GUID of whoever held it last, maybe long ago and never seen by
        // this operator: only a player present or just gone (a zombie) is banned.
        if (asyncServer.GetClientState(int(slot)) == SCS_FREE) {
            hxLib::commonService->Printf("client %d is not connected\n", int(slot));
            return;
        }
        const char* guid = asyncServer.GetClientGUID(int(slot));
        char addressKey[12] = "";
        if (guid == nullptr || *guid == '\0') {
            // A client that sent no GUID is banned by its address, or the ban would hold nobody.
            const bool playing = asyncServer.GetClientState(int(slot)) >= SCS_CONNECTED;
            const char* address = Sys_AddressToText(asyncServer.GetClientAddress(int(slot)));
            if (!playing || !FormatAddressBanKey(address, addressKey)) {
                hxLib::commonService->DeveloperPrintf(
                    "hxMultiplayerGame::HandleServerAdminBanPlayer:  client %d had bad guid!\n", int(slot));
                if (!present) hxLib::commonService->Printf("client %d is not connected\n", int(slot));
                return;
            }
            hxLib::commonService->Printf("client %d has no GUID: banning its address %s as %s\n", int(slot), address,
                                         addressKey);
            guid = addressKey;
        }
        if (game != nullptr) game->AddToBanList(guid);
        // The player of a slot that was just left is banned all the same. The GUID is named: it is
        // what lifts the ban once the player is gone.
        if (!present) hxLib::commonService->Printf("client %d is not connected; GUID %s banned\n", int(slot), guid);
        else hxLib::commonService->Printf("client %d banned: GUID %s\n", int(slot), guid);
        asyncServer.DropClient(int(slot), "#str_107239");
        return;
    }
    if (!present) {
        hxLib::commonService->Printf("client %d is not connected\n", int(slot));
        return;
    }
    asyncServer.DropClient(int(slot), "#str_107134");
}

void SpawnServer_f(const hxCmdArgs& args) {
    // "si_map" is archived: a name that finds no map would fail the next start as well, so the
    // variable takes the name only once its map is found. Without a name on a running server the
    // map is "si_map"'s, checked alike: set wrong, it would end the running map and leave none.
    // With no server running, the spawn's own check refuses it and shows why to a player.
    const bool named = args.Argc() > 1;
    const char* wanted = named ? args.Argv(1) : hxLib::cvarService->GetCVarString("si_map");
    const bool missing = (named || asyncServer.IsActive()) && !asyncServer.CheckMapFile(wanted);
    if (missing) {
        // Refused before anything is torn down: a mistyped name leaves the running map and its
        // players as they are.
        if (asyncServer.IsActive() && !named) {
            cvarSystem->SetCVarString("si_map", SessionLocal().previousMapName);
        }
        hxLib::commonService->Printf("si_map stays \"%s\"\n", hxLib::cvarService->GetCVarString("si_map"));
        if (asyncServer.IsActive()) hxLib::commonService->Printf("the server runs on with its map\n");
        else startSpawnFailed = true;
        return;
    }
    if (args.Argc() > 1) cvarSystem->SetCVarString("si_map", args.Argv(1));
    // The base folder is no game of its own: the server serves the game folder, which takes an
    // engine reload, after which the same command runs again with the settings kept.
    const char* folder = hxLib::cvarService->GetCVarString("fs_game");
    if (folder[0] == '\0' || strcasecmp(folder, FS_BASE_GAME_FOLDER) == 0) {
        cvarSystem->SetCVarString("fs_game", FS_DEFAULT_GAME_FOLDER);
        cmdSystem->BufferCommandText(CMDMODE_NOW, "writeConfiguration");
        if (const hxDict* info = cvarSystem->MoveCVarsToDict(CVF_SERVER_INFO)) cmdSystem->KeepReloadVariables(*info);
        hxCmdArgs spawn;
        spawn.TokenizeString("spawnServer", false);
        cmdSystem->QueueEngineReload(spawn);
        return;
    }
    if (strcasecmp(hxLib::cvarService->GetCVarString("si_gameType"), "singleplayer") == 0)
        cvarSystem->SetCVarString("si_gameType", "DM");
    const int dedicated = hxLib::cvarService->GetCVarInteger("net_serverDedicated");
    const bool glRunning = renderSystem != nullptr && renderSystem->IsGLStarted();
    if (dedicated != 1 && !glRunning) {
        hxLib::commonService->DeveloperWarning("OpenGL is not running, net_serverDedicated == %d", dedicated);
    } else if (dedicated == 1) {
        // A program turned into a dedicated server gives up its window, its drawing and its sound.
        if (glRunning) {
            Sys_ShowConsole(1, false);
            renderSystem->StopOpenGL();
        }
        if (soundSystem != nullptr) {
            soundSystem->SetMute(true);
            soundSystem->StopHardware();
        }
    }
    // The program serves or plays, not both: a client's connection ends before its server starts.
    if (asyncClient.IsActive()) asyncClient.DisconnectFromServer();
    // A running server takes the new settings through a restart; spawning again would only halt
    // its map and leave it serving none.
    if (asyncServer.IsActive()) {
        cmdSystem->BufferCommandText(CMDMODE_NOW, "serverMapRestart");
    } else {
        asyncServer.Spawn();
        // A dedicated server without a port serves nobody: it ends, so a supervisor sees the failure.
        if (dedicated == 1 && !asyncServer.IsActive() && asyncServer.GetPort() == 0) {
            hxLib::commonService->FatalError("a dedicated server that cannot open its port has nothing to serve");
            return;
        }
        if (asyncServer.IsActive() && (hxLib::cvarService->GetCVarInteger("net_spawnRepeater") & 1) != 0) {
            asyncRepeater.Spawn();
        }
        // Only a missing map ends the start: a map of another game type leaves the operator a
        // server to mend with the setting the refusal names.
        if (!asyncServer.IsActive() && asyncServer.StartMapMissing()) startSpawnFailed = true;
    }
    if (asyncServer.IsActive()) servedAMap = true;
    // The declarations the map parsed, for servers that start from one prepared file.
    if (declManager != nullptr && hxLib::cvarService->GetCVarBool("com_WriteSingleDeclFile")) {
        declManager->WriteSingleDeclFile();
    }
}


void Heartbeat_f(const hxCmdArgs&) {
    if (!hxAsyncNetwork::serverActive) {
        Print("server is not running\n");
        return;
    }
    asyncServer.Queries().Heartbeat(true);
}

void ListClients_f(const hxCmdArgs&) {
    if (!hxAsyncNetwork::serverActive && asyncRepeater.IsActive()) {
        Print("this is a TV repeater; remapping to the listViewers command\n");
        asyncRepeater.ListViewers();
        return;
    }
    if (!hxAsyncNetwork::serverActive) {
        Print("server is not running\n");
        return;
    }
    asyncServer.ListClients();
}

void UpdateUI_f(const hxCmdArgs& args) {
    if (args.Argc() != 2) {
        hxLib::commonService->DeveloperWarning("hxAsyncNetwork::UpdateUI_f: wrong arguments\n");
        return;
    }
    if (!hxAsyncNetwork::serverActive) {
        hxLib::commonService->DeveloperWarning("hxAsyncNetwork::UpdateUI_f: server is not active\n");
        return;
    }
    const int slot = std::atoi(args.Argv(1));
    if (slot < 0 || slot >= MAX_ASYNC_CLIENTS) return;
    asyncServer.UpdateUI(slot);
}

void WriteServerConfig_f(const hxCmdArgs& args) {
    if (args.Argc() < 2) {
        Print("USAGE: WriteServerConfig <filename>\n");
        return;
    }
    // The name may come through the remote console: it stays inside the save path.
    const char* name = args.Argv(1);
    if (!hxIsSafeRelativePath(name) || fileSystem == nullptr) {
        hxLib::commonService->Printf("Couldn't write %s.\n", name);
        return;
    }
    // Nor over a file the server keeps: its ban list, its log, or its whole configuration, which
    // the server-info variables alone would replace.
    if (hxIsProgramDataFile(name) || hxStr::ComparePaths(name, "OrvanConfig.cfg") == 0) {
        hxLib::commonService->Printf("Couldn't write %s: the program keeps its own data in it.\n", name);
        return;
    }
    // Written as the configuration is: beside the old file, checked, and renamed over it.
    hxLib::commonService->WriteFlaggedVariables(CVF_SERVER_INFO, "seta", name);
}

}  // namespace

void hxAsyncNetwork::Init() {
    lastFrameEnd = Sys_ElapsedMs();
    networkRoles.server = &AsyncServerRole();
    networkRoles.client = &AsyncClientRole();
    networkRoles.browser = &ServerBrowserRole();
    networkRoles.relay = &AsyncRelayRole();
    hxAsyncClient::RegisterCommands();
    RegisterServerBrowserCommands();
    hxNetDemo::RegisterCommands();
    if (cmdSystem != nullptr) {
        cmdSystem->AddCommand("spawnServer", SpawnServer_f, CMDFLAG_SYSTEM, "spawns a server", CompleteMapName);
        cmdSystem->AddCommand("heartbeat", Heartbeat_f, CMDFLAG_SYSTEM, "send a heartbeat to the the master servers");
        cmdSystem->AddCommand("kick", Kick_f, CMDFLAG_SYSTEM, "kick a client by connection number");
        cmdSystem->AddCommand("updateUI", UpdateUI_f, CMDFLAG_SYSTEM,
                              "internal - cause a sync down of game-modified userinfo");
        cmdSystem->AddCommand("WriteServerConfig", WriteServerConfig_f, CMDFLAG_SYSTEM,
                              "Writes all server related cvars out to the filename provided");
        cmdSystem->AddCommand("listClients", ListClients_f, CMDFLAG_SYSTEM, "list all clients connected to the server");
    }
    hxAsyncRepeater::RegisterCommands();
    if (net_httpProxyMode.IntegerValue() == 1) {
        char proxy[128];
        if (Sys_GetProxyServer(proxy, sizeof(proxy))) net_httpProxy.SetString(proxy);
    }
}

void hxAsyncNetwork::Shutdown() {
    // A recording in progress is finished, not lost.
    netDemo.StopIfActive();
    // The interface's copy of a scanned server holds pooled strings, which go before its static.
    if (networkSystem != nullptr) networkSystem->ClearScannedServerCache();
    ServerScan().Reset();
    ShutdownClient();
    // The server first: its players' drop notices still reach the relay's viewers.
    asyncServer.Kill();
    asyncServer.ClosePort();
    serverActive = false;
    asyncRepeater.Kill();
    asyncRepeater.Close();
    downloadServer.Close();
}

void hxAsyncNetwork::StartServerPort() {}

void hxAsyncNetwork::ShutdownClient() {
    asyncClient.DisconnectFromServer();
    asyncClient.ClosePort();
    clientActive = false;
}

void hxAsyncNetwork::RunFrame() {
    // Keys typed into the open console must not move or fire the player of a network game; the
    // network's block is reason 1, beside the session's own.
    UsercmdGenLocal().SetInputBlocked(1, console != nullptr && console->Active());
    // The start's commands have all run: a dedicated server that tried to serve and has no map
    // serves nobody, and ends so that a supervisor sees it.
    if (startSpawnFailed) {
        startSpawnFailed = false;
        if (!servedAMap && !asyncServer.IsActive() && hxLib::cvarService->GetCVarInteger("net_serverDedicated") == 1) {
            hxLib::commonService->FatalError(
                "a dedicated server whose start map \"%s\" cannot be served has nothing to serve",
                hxLib::cvarService->GetCVarString("si_map"));
            return;
        }
    }
    asyncServer.KeepPortSetting();
    asyncClient.RunFrame();
    asyncServer.RunFrame();
    // A relay fed from upstream runs from the client's snapshots.
    if (asyncServer.IsActive() || !asyncClient.IsActive() || !asyncRepeater.IsActive()) asyncRepeater.RunFrame(false);
    downloadServer.RunFrame();
    // A running server waits for its tic at its port.
    if (asyncServer.IsActive()) {
        lastFrameEnd = Sys_ElapsedMs();
        net_serverRunning.SetBool(true);
        return;
    }
    // A client with an open port waits for its tic at its port.
    if (asyncClient.IsPortOpen()) {
        lastFrameEnd = Sys_ElapsedMs();
        net_serverRunning.SetBool(serverActive || clientActive);
        return;
    }
    const int ticMsec = hxLib::commonService->GetGameTicMsec();
    int wait = lastFrameEnd + ticMsec - Sys_ElapsedMs();
    if (wait > ticMsec) wait = ticMsec;   // the clock went back
    if (wait > 0) Sys_WaitConsoleInput(wait);
    lastFrameEnd = Sys_ElapsedMs();
    net_serverRunning.SetBool(serverActive || clientActive);
}

// The engine's game-frame timing, printed by "com_speeds" and cleared each engine frame.
extern int timeGameFrame;

bool hxAsyncNetwork::GameFramesTimed() {
    if (hxLib::cvarService != nullptr && hxLib::cvarService->GetCVarBool("com_speeds")) return true;
    return hxLib::commonService != nullptr && hxLib::commonService->DebugHudActive();
}

void hxAsyncNetwork::AddGameFrameTime(int ms) { timeGameFrame += ms; }

void hxAsyncNetwork::ExecuteSessionCommand(const char* command) {
    if (command == nullptr || *command == '\0') return;
    // The game asks for its match menu (the summary at a match's end, the chat line, the buy menu).
    if (strcasecmp(command, "game_startmenu") == 0) {
        if (game != nullptr) SessionLocal().SetGUI(game->GetMatchGui(), nullptr);
        return;
    }
    if (strcasecmp(command, "nextMap") == 0 && asyncServer.IsActive()) asyncServer.ExecuteMapChange();
}

bool hxAsyncNetwork::GetMasterAddress(int index, hxNetAddress& address) {
    if (index < 0 || index >= MAX_MASTER_SERVERS) return false;
    if (!Resolve(masters[index], MASTER_SERVER_PORT, "Failed to resolve master%d: %s\n", index)) return false;
    address = masters[index].address;
    return true;
}

hxNetAddress hxAsyncNetwork::GetMasterAddress0() { return masters[0].address; }

hxNetAddress hxAsyncNetwork::GetMOTDAddress() {
    if (!Resolve(motd, MOTD_SERVER_PORT, "Failed to resolve motd: %s\n", -1)) return hxNetAddress{};
    return motd.address;
}
