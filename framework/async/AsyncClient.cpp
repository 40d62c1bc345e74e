// The client's connection: the connect command, the challenge and connect handshake with its
// retries, the pure check, refusals, time-out, disconnect and reconnect.
#include "framework/async/AsyncClient.h"

#include "baselib/Lib.h"
#include "baselib/containers/CmdArgs.h"
#include "baselib/msg/BitMsg.h"
#include "baselib/text/PrintableText.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/console/Console.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "framework/GameBinding.h"
#include "framework/session/SessionLocal.h"
#include "framework/async/AsyncMessages.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/async/Demo.h"
#include "framework/async/AsyncRelay.h"
#include "framework/async/NetworkSystem.h"
#include "framework/async/ServerBrowser.h"
#include "framework/async/ServerQueries.h"
#include "gui/UserInterface.h"
#include "matchmod/Game.h"
#include "renderer/RenderSystem.h"
#include "sound/SoundSystem.h"
#include "sys/Platform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <strings.h>
#include <vector>

hxAsyncClient asyncClient;

int (*hxAsyncClient::clock)() = [] { return int(Sys_ElapsedMs()); };
int (*hxAsyncClient::frameTime)() = [] { return hxLib::commonService->FrameTime(); };

namespace {

int CVarInteger(const char* name) { return hxLib::cvarService->GetCVarInteger(name); }
const char* CVarString(const char* name) { return hxLib::cvarService->GetCVarString(name); }
const char* Localized(const char* key) { return hxLib::commonService->GetLocalizedString(key); }

void RunNow(const char* text) {
    if (cmdSystem != nullptr) cmdSystem->BufferCommandText(CMDMODE_NOW, text);
}

void Append(const char* text) {
    if (cmdSystem != nullptr) cmdSystem->BufferCommandText(CMDMODE_APPEND, text);
}

void Connect_f(const hxCmdArgs& args) {
    if (hxAsyncNetwork::serverActive) {
        hxLib::commonService->Printf("already running a server\n");
        return;
    }
    if (args.Argc() != 2) {
        hxLib::commonService->Printf("USAGE: connect <serverName>\n");
        return;
    }
    asyncClient.ConnectToServerText(args.Argv(1));
}

// Leaving a running server for a client connection would end its map and, on a machine without
// a display, the whole program; with no address stored there is nothing to go back to.
void Reconnect_f(const hxCmdArgs&) {
    if (hxAsyncNetwork::serverActive) {
        hxLib::commonService->Printf("already running a server\n");
        return;
    }
    if (!asyncClient.HasServerAddress()) {
        hxLib::commonService->Printf("no server to reconnect to\n");
        return;
    }
    asyncClient.Reconnect();
}

void CheckNewVersion_f(const hxCmdArgs&) { asyncClient.CheckForUpdate(false); }

void Rcon_f(const hxCmdArgs& args) {
    if (args.Argc() < 2) {
        hxLib::commonService->Printf("USAGE: rcon <command>\n");
        return;
    }
    hxStr command;
    for (int i = 1; i < args.Argc(); i++) {
        if (i > 1) command.AppendText(" ");
        command.AppendText(args.Argv(i));
    }
    asyncClient.RemoteConsole(command.Text());
}

// The answer comes back to this program's client port, which a remote console never sees.
void ServerInfo_f(const hxCmdArgs& args) {
    if (hxLib::commonService->IsPrintCaptureFlagged()) {
        hxLib::commonService->Printf("serverInfo is a network-aware client side command, and as such cannot be "
                                     "executed through rcon\n");
        return;
    }
    hxNetAddress address{};
    if (args.Argc() < 2 || *args.Argv(1) == '\0') {
        if (asyncClient.IsActive()) {
            address = asyncClient.GetServerAddress();
        } else if (networkRoles.server != nullptr && networkRoles.server->IsActive()) {
            // The local server listens where the client port is bound: on "net_ip", or on every
            // interface, loopback included.
            const char* ip = hxLib::cvarService->GetCVarString("net_ip");
            const bool named = ip != nullptr && *ip != '\0' && strcasecmp(ip, "localhost") != 0;
            if (!Sys_TextToAddress(named ? ip : "127.0.0.1", address, true)) {
                hxLib::commonService->Printf("no server found\n");
                return;
            }
            address.port = networkRoles.server->GetServerAddress().port;
        } else {
            hxLib::commonService->Printf("no server found\n");
            return;
        }
    } else if (!Sys_TextToAddress(args.Argv(1), address, true)) {
        hxLib::commonService->Printf("Couldn't get server address for \"%s\"\n", args.Argv(1));
        return;
    }
    if (address.port == 0) address.port = CLIENT_DEFAULT_PORT;
    asyncClient.GetServerInfo(address, true);
}

}  // namespace

hxAsyncClient::hxAsyncClient() { Clear(); }

hxAsyncClient::~hxAsyncClient() = default;

void hxAsyncClient::RegisterCommands() {
    if (cmdSystem == nullptr) return;
    cmdSystem->AddCommand("connect", Connect_f, CMDFLAG_SYSTEM, "connects to a server");
    cmdSystem->AddCommand("reconnect", Reconnect_f, CMDFLAG_SYSTEM, "reconnect to the last server we tried to connect to");
    cmdSystem->AddCommand("rcon", Rcon_f, CMDFLAG_SYSTEM, "sends remote console command to server");
    cmdSystem->AddCommand("serverInfo", ServerInfo_f, CMDFLAG_SYSTEM, "shows server info");
    cmdSystem->AddCommand("checkNewVersion", CheckNewVersion_f, CMDFLAG_SYSTEM,
                          "check if a new version of the game is available");
}

bool hxAsyncClient::InitPort() {
    if (port.GetPort() != 0) return true;
    if (!port.Open(-1)) {
        hxLib::commonService->Warning("hxAsyncClient::InitPort: couldn't open client network port.\n");
        return false;
    }
    // A fresh port takes the time of opening as its clock base.
    lastFrameTime = clock();
    LookupNetMenuGui();
    return true;
}

void hxAsyncClient::LookupNetMenuGui() {
    if (uiManager != nullptr) netMenuGui = uiManager->LookupGui("guis/netmenu.gui", true, false, true);
}

void hxAsyncClient::SetStatus(const char* text) {
    statusText = text;
    if (netMenuGui != nullptr) netMenuGui->SetStateText("status", statusText.Text());
}

namespace {

// The session's handler for what the connection GUI answers. Once an abort has left the server,
// the main menu takes over from the stale connection screen.
int NetMenuCommand(const char* command) {
    if (asyncClient.HandleGuiCommand(command) == nullptr) return 0;
    hxSessionLocal& session = SessionLocal();
    if (!asyncClient.IsActive() && session.guiActive != nullptr && session.guiActive == asyncClient.NetMenuGui())
        session.StartMultiplayerMenu("");
    return 1;
}

}  // namespace

void hxAsyncClient::ClosePort() {
    port.Close();
    // A reply to the closed port cannot answer a request of the next one.
    motdRequestAddress = hxNetAddress{};
}

void hxAsyncClient::FlushPort() {
    static uint8_t buffer[MAX_MESSAGE_SIZE];
    hxNetAddress from;
    int size = 0;
    for (int i = 0; i < 100000 && port.GetPort() != 0 && port.ReceivePacket(from, buffer, size, sizeof(buffer)); i++) {
    }
}

void hxAsyncClient::ConnectToServerText(const char* text) {
    hxNetAddress address{};
    // A number is an entry of the server browser's list: the menu's connect names its row so.
    const bool number = text != nullptr && text[0] != '\0' && std::strspn(text, "0123456789") == std::strlen(text);
    if (number) {
        const wzServerEntry* entry = std::strlen(text) <= 6 ? ServerScan().Server(std::atoi(text)) : nullptr;
        if (entry == nullptr) {
            hxLib::commonService->Printf("Couldn't resolve server address \"%s\"\n", text);
            return;
        }
        address = entry->address;
    } else if (text == nullptr || !Sys_TextToAddress(text, address, true)) {
        hxLib::commonService->Printf("Couldn't resolve server address \"%s\"\n", text != nullptr ? text : "");
        return;
    }
    if (address.port == 0) address.port = CLIENT_DEFAULT_PORT;
    hxLib::commonService->Printf("\"%s\" resolved to %s\n", text, Sys_AddressToText(address));
    ConnectToServer(address);
}

void hxAsyncClient::Reconnect() { ConnectToServer(serverAddress); }

void hxAsyncClient::ConnectToServer(const hxNetAddress& target) {
    // A copy: a reconnect hands in the stored address, which leaving the old server may clear.
    const hxNetAddress address = target;
    // The whole session halts: the server being left hears of it and frees the slot instead of
    // keeping an old one beside the new connection, and a network demo playing or recording ends,
    // or its frames would hold the handshake back and its end would close the new connection.
    SessionLocal().HaltSession();
    ServerScan().CancelScan();
    if (!InitPort()) {
        hxLib::commonService->Printf("Couldn't open client network port.\n");
        return;
    }
    hxCVar* dedicated = cvarSystem != nullptr ? cvarSystem->FindCVar("net_serverDedicated") : nullptr;
    const int spawnRepeater = CVarInteger("net_spawnRepeater");
    if (dedicated != nullptr) {
        if (spawnRepeater >= 2) {
            if (dedicated->IntegerValue() != 1) {
                hxLib::commonService->Printf(
                    "connect: bad net_serverDedicated value (%d) for repeater connect. setting to 1\n",
                    dedicated->IntegerValue());
                dedicated->SetInteger(1);
            }
            if (renderSystem->IsGLStarted()) {
                hxLib::commonService->Printf("connecting a repeater, shutting down OpenGL\n");
                Sys_ShowConsole(1, false);
                renderSystem->StopOpenGL();
            }
            // A relay has nobody to play to.
            if (soundSystem != nullptr) {
                soundSystem->SetMute(true);
                soundSystem->StopHardware();
            }
        } else if (dedicated->IntegerValue() != 0) {
            hxLib::commonService->Printf("connect: bad net_serverDedicated value (%d) for client connect. resetting\n",
                                         dedicated->IntegerValue());
            dedicated->SetInteger(0);
        }
        if (dedicated->IntegerValue() != 0 && ((spawnRepeater & 2) == 0 || dedicated->IntegerValue() != 1)) {
            hxLib::commonService->Printf("Can't connect to a server as dedicated\n");
            return;
        }
    }

    FlushPort();
    serverAddress = address;
    Clear();
    repeaterDelay = std::max(CVarInteger("net_clientRepeaterDelay"), 0);
    // The game's variable: none is made when no game declared it.
    if (hxCVar* chat = cvarSystem != nullptr ? cvarSystem->FindCVar("ui_chat") : nullptr) chat->SetBool(false);
    lastFrameTime = clock();
    // The server tells two clients behind one address apart by this number alone: the processor
    // time of two clients started together can agree, so it is drawn at random.
    clientId = int(std::random_device{}() & 0x7FFF);
    clientDataChecksum = declManager != nullptr ? int(declManager->GetChecksum()) : 0;
    state = CS_CHALLENGING;
    connectAttempts++;
    active = true;
    hxAsyncNetwork::clientActive = true;
    // A relay connect feeds a relay of this program.
    if ((spawnRepeater & 2) != 0) asyncRepeater.Spawn();

    char status[256];
    std::snprintf(status, sizeof(status), "%s %s", Localized("#str_106749"), Sys_AddressToText(address));
    LookupNetMenuGui();
    SetStatus(status);
    ShowNetMenuGui();
    // The client is active by now, so the sound system sees a network game and opens the microphone.
    if (soundSystem != nullptr) soundSystem->StartVoiceInput();
    // A network game draws the render world's debug lines too.
    hxLib::commonService->SetDebugDrawEnabled(true);
}

void hxAsyncClient::ShowNetMenuGui() {
    if (netMenuGui != nullptr && CVarInteger("net_serverDedicated") == 0) SessionLocal().SetGUI(netMenuGui, NetMenuCommand);
}

void hxAsyncClient::SetupConnection() {
    if (realTime - lastConnectTime < CLIENT_SETUP_DELAY_MS) return;
    uint8_t buffer[MAX_PACKET_SIZE];
    hxBitMsg msg;
    if (state == CS_CHALLENGING) {
        if (challengeCount >= CVarInteger("net_challengeLimit")) {
            char text[512];
            std::snprintf(text, sizeof(text), "%s %s (%d)", Localized("#str_107655"), Sys_AddressToText(serverAddress),
                          CVarInteger("net_challengeLimit"));
            SessionLocal().MessageBox(MSGBOX_SINGLE_A, text, "#str_100626");
            challengeCount = 0;
            RunNow("disconnect");
            return;
        }
        challengeCount++;
        lastConnectTime = realTime;
        hxLib::commonService->Printf("Sending challenge to %s\n", Sys_AddressToText(serverAddress));
        StartOutOfBand(msg, buffer, sizeof(buffer), "challenge");
        msg.WriteBits(clientId, 32);
        msg.WriteBits(CVarInteger("net_serverDedicated") == 1 ? 1 : 0, 8);
        port.SendPacket(serverAddress, buffer, msg.curSize);
    } else if (state == CS_CONNECTING) {
        lastConnectTime = realTime;
        hxLib::commonService->Printf("sending connect to %s with challenge 0x%x\n", Sys_AddressToText(serverAddress),
                                     unsigned(serverChallenge));
        StartOutOfBand(msg, buffer, sizeof(buffer), "connect");
        msg.WriteBits(int32_t(ASYNC_PROTOCOL_VERSION), 32);
        msg.WriteBits(0, -16);
        msg.WriteBits(clientDataChecksum, 32);
        msg.WriteBits(serverChallenge, 32);
        msg.WriteBits(int16_t(clientId), -16);
        msg.WriteBits(CVarInteger("net_clientMaxRate"), 32);
        msg.WriteString(CVarString("com_guid"));
        msg.WriteString(CVarString("password"), 64);
        msg.WriteString(CVarString("privatePassword"), 64);
        msg.WriteBits(0, -16);
        port.SendPacket(serverAddress, buffer, msg.curSize);
        if (CVarInteger("net_LANServer") != 0) {
            hxLib::commonService->Printf("net_LANServer is set, connecting in LAN mode\n");
        }
    }
}

void hxAsyncClient::ProcessChallengeResponseMessage(const hxNetAddress& from, hxBitMsg& msg) {
    if (state != CS_CHALLENGING) {
        hxLib::commonService->Printf("Unwanted challenge response received.\n");
        return;
    }
    serverChallenge = msg.ReadBits(32);
    serverId = msg.ReadBits(-16);
    char base[1024];
    char folder[1024];
    msg.ReadString(base, sizeof(base));
    msg.ReadString(folder, sizeof(folder));
    if (strcasecmp(base, CVarString("fs_game_base")) == 0 && strcasecmp(folder, CVarString("fs_game")) == 0) {
        hxLib::commonService->Printf("received challenge response 0x%x from %s\n", unsigned(serverChallenge),
                                     Sys_AddressToText(from));
        state = CS_CONNECTING;
        lastConnectTime = CLIENT_NEVER;
        serverAddress = from;
        return;
    }
    // The folders become file-system settings of this program: only a plain folder name is
    // taken, never a path that would reach outside the install.
    if (!hxIsPlainGameFolder(base) || !hxIsPlainGameFolder(folder)) {
        hxLib::commonService->Printf("The server names a game folder that is not a plain folder name (%s-%s).\n",
                                     base, folder);
        RunNow("disconnect");
        return;
    }
    hxLib::commonService->Printf("The server is running a different mod (%s-%s). Restarting..\n", base, folder);
    if (cvarSystem != nullptr) {
        cvarSystem->SetCVarString("fs_game_base", base);
        cvarSystem->SetCVarString("fs_game", folder);
    }
    RunNow("reloadEngine");
    Append("reconnect\n");
}

void hxAsyncClient::ProcessConnectResponseMessage(const hxNetAddress& from, hxBitMsg& msg) {
    if (state >= CS_CONNECTED) {
        hxLib::commonService->Printf("Duplicate connect received.\n");
        return;
    }
    if (state < CS_CONNECTING) {
        hxLib::commonService->Printf("Connect response packet while not connecting.\n");
        return;
    }
    if (!Sys_CompareNetAdrBase(from, serverAddress)) {
        hxLib::commonService->Printf("Connect response from a different server.\n");
        hxLib::commonService->Printf("%s should have been %s\n", Sys_AddressToText(from),
                                     Sys_AddressToText(serverAddress));
        return;
    }
    const int number = msg.ReadBits(32);
    // The number indexes the command ring and the user-information tables.
    if (number < 0 || number > CLIENT_MAX_CLIENTS || msg.GetRemainingReadBits() < 0) {
        hxLib::commonService->Printf("connect response with client number %d from %s: disconnecting\n", number,
                                     Sys_AddressToText(from));
        RunNow("disconnect");
        return;
    }
    hxLib::commonService->Printf("received connect response from %s\n", Sys_AddressToText(from));
    channel.Init(from, clientId);
    clientNum = number;
    state = CS_CONNECTED;
    lastPacketTime = CLIENT_NEVER;
    const int initId = msg.ReadBits(32);
    const int frame = msg.ReadBits(32);
    const int time = msg.ReadBits(32);
    hxDict info;
    msg.ReadDictDelta(info, nullptr);

    isRelayConnection = clientNum == CLIENT_MAX_CLIENTS;
    if (game != nullptr) {
        game->SetRepeaterState(asyncRepeater.IsActive(), isRelayConnection);
        game->SetLocalClientNum(clientNum);
    }
    InitGame(initId, frame, time, info);
    // The delay's copies follow the packets as they arrive, not the map the viewers see.
    if (!delayMode) {
        ackGameInitId = gameInitId;
        ackGameFrame = gameFrame;
    }

    if (asyncRepeater.IsActive()) asyncRepeater.PrepareViewersForMap();
    if (!LoadServerMap(false)) return;
    // The load silenced the world; the new map's is heard.
    if (soundSystem != nullptr) soundSystem->ActivateSoundWorld(true);
    if (asyncRepeater.IsActive()) asyncRepeater.MapLoaded();

    // A relay plays nothing ahead: its viewers see what the server sent.
    const int prediction =
        asyncRepeater.IsActive() ? 0 : std::clamp(realTime - lastConnectTime, 0, CVarInteger("net_clientMaxPrediction"));
    clientPredictTime = prediction;
    predictOffset = prediction;
    gameLoaded = true;
}

void hxAsyncClient::ProcessDisconnectMessage(const hxNetAddress& from) {
    if (state == CS_DISCONNECTED) {
        hxLib::commonService->DeveloperPrintf("Disconnect packet while not connected.\n");
        return;
    }
    if (!Sys_CompareNetAdrBase(from, serverAddress)) {
        hxLib::commonService->DeveloperPrintf("Disconnect packet from unknown server.\n");
        return;
    }
    // The whole session halts (the client disconnects within it): a relay or a network demo this
    // client ran ends with the server it followed.
    SessionLocal().HaltSession();
    if (state != CS_DISCONNECTED) DisconnectFromServer();
    ShowOverMultiplayerMenu("#str_104319", nullptr);
}

// A map that fails to load ends this connection, as any map-ending error does: a client left
// connected without its map would report it loaded and run the server's snapshots on no world.
bool hxAsyncClient::LoadServerMap(bool noFadeWipe) {
    if (SessionLocal().ChangeMap(noFadeWipe, false)) return true;
    const hxStr reason(hxLib::commonService->LastErrorText());
    SessionLocal().HaltSession();
    if (state != CS_DISCONNECTED) DisconnectFromServer();
    ShowOverMultiplayerMenu(reason.Text(), nullptr);
    return false;
}

void hxAsyncClient::ShowOverMultiplayerMenu(const char* message, const char* title) {
    // The menu first: the box returns to what was active when it opened.
    if (CVarInteger("net_serverDedicated") == 0) SessionLocal().StartMultiplayerMenu("");
    SessionLocal().MessageBox(MSGBOX_SINGLE_A, message, title);
}

void hxAsyncClient::ProcessPrintMessage(const hxNetAddress& from, hxBitMsg& msg) {
    (void)from;
    const int kind = msg.ReadBits(32);
    const int code = kind == PRINT_GAME_REFUSAL ? msg.ReadBits(32) : 0;
    char text[1024];
    msg.ReadString(text, sizeof(text));
    // A remote console's output holds lines; no other control character of a server's text
    // reaches the console or the terminal.
    const hxStr shown(Localized(StripControlCharacters(text, true).Text()));
    hxLib::commonService->Printf("%s\n", shown.Text());
    if (kind == PRINT_REMOTE_CONSOLE && game != nullptr) game->ShowAdminConsoleText(shown.Text());
    if (kind != PRINT_GAME_REFUSAL && game != nullptr) {
        if (std::strncmp(shown.Text(), Localized("#str_107250"), 10) == 0) {
            game->ReportAdminPasswordResult(true);
            return;
        }
        if (std::strncmp(shown.Text(), Localized("#str_104847"), 10) == 0) {
            game->ReportAdminPasswordResult(false);
            return;
        }
    }
    SetStatus(shown.Text());
    if (kind == PRINT_GAME_REFUSAL) {
        if (code == 3) {
            SessionLocal().MessageBox(MSGBOX_SINGLE_A, shown.Text(), "#str_104323");
            FlushPort();
            RunNow("disconnect");
        } else if (code == 1) {
            // The player types the password into the prompt, which holds the engine until it is
            // answered; what the server sent meanwhile is stale by then. A program that shows no
            // box (a dedicated one) gets no answer, which counts as cancelled.
            if (console != nullptr) console->Close();
            const uint32_t attempt = connectAttempts;
            const char* entered =
                SessionLocal().MessageBox(MSGBOX_PROMPT, shown.Text(), "#str_104321", true, "passprompt_ok");
            // A "connect" or "reconnect" typed while the prompt was up closed it: the new attempt
            // owns the port and the status now, and cancelling would end it unseen. A
            // "disconnect" closed it too, and has left already.
            if (connectAttempts != attempt || !active) return;
            FlushPort();
            SetStatus(Localized("#str_104322"));
            if (entered != nullptr && cvarSystem != nullptr) {
                cvarSystem->SetCVarString("password", "");
                cvarSystem->SetCVarString("password", entered);
            } else {
                RunNow("disconnect");
            }
        }
    } else if (kind == PRINT_BAD_CHALLENGE && state >= CS_CONNECTING) {
        RunNow("reconnect");
    }
}

namespace {

// The server's pak list (and the game pak chosen) that the last pure restart was made for.
std::vector<int32_t> lastPureRestart;

}  // namespace

bool hxAsyncClient::ProcessPureMessage(hxBitMsg& msg) {
    int32_t checksums[CLIENT_MAX_PURE_PAKS + 1] = {};
    hxStr names[CLIENT_MAX_PURE_PAKS];
    int count = 0;
    for (;;) {
        const int32_t checksum = msg.ReadBits(32);
        if (checksum == 0 || msg.GetRemainingReadBits() < 0) break;
        if (count >= CLIENT_MAX_PURE_PAKS) {
            hxLib::commonService->Warning("MAX_PURE_PAKS ( %d ) exceeded in hxAsyncClient::ProcessPureMessage\n",
                                          CLIENT_MAX_PURE_PAKS);
            return false;
        }
        char name[1024];
        msg.ReadString(name, sizeof(name));
        checksums[count] = checksum;
        names[count] = name;
        count++;
    }
    int32_t gamePaks[CLIENT_MAX_GAMEPAK_CHECKSUMS + 1] = {};
    for (int i = 0; i < CLIENT_MAX_GAMEPAK_CHECKSUMS; i++) {
        gamePaks[i] = msg.ReadBits(32);
        if (gamePaks[i] == 0 || msg.GetRemainingReadBits() < 0) {
            gamePaks[i] = 0;
            break;
        }
    }
    if (fileSystem == nullptr) return true;
    int32_t missing[FS_MAX_PURE_PAKS] = {};
    int32_t missingGamePak = 0;
    int32_t chosenGamePak = 0;
    const int reply = fileSystem->SetPureServerChecksums(checksums, gamePaks, missing, &missingGamePak, &chosenGamePak);
    switch (reply) {
        case PURE_REPLY_OK:
            lastPureRestart.clear();
            return true;
        case PURE_REPLY_RESTART: {
            RunNow("disconnect");
            // Only a restart of the file system puts the server's order in place, and only an
            // engine reload restarts it; a plain reconnect would be sent the same list for ever.
            // Should the same list still not match after its reload, another would not either.
            std::vector<int32_t> wanted(checksums, checksums + count);
            wanted.push_back(chosenGamePak);
            if (wanted == lastPureRestart) {
                lastPureRestart.clear();
                hxLib::commonService->Printf("the paks still differ from the pure server's after a restart\n");
                return false;
            }
            lastPureRestart = wanted;
            fileSystem->SetRestartChecksums(checksums, chosenGamePak);
            // The relay's viewers reload with it, and its own settings outlive the game module.
            if (asyncRepeater.IsActive()) {
                asyncRepeater.PrepareViewersForMap();
                asyncRepeater.SendReloadToViewers();
                if (cmdSystem != nullptr && cvarSystem != nullptr) {
                    if (const hxDict* relaySettings = cvarSystem->MoveCVarsToDict(CVF_REPEATER_INFO))
                        cmdSystem->KeepReloadVariables(*relaySettings);
                }
            }
            hxLib::commonService->Printf("reloading the engine for the pure server's paks\n");
            if (cmdSystem != nullptr) cmdSystem->QueueEngineReload(hxCmdArgs("reconnect", false));
            return false;
        }
        case PURE_REPLY_MISSING: {
            hxStr list;
            int missingCount = 0;
            for (int i = 0; i < FS_MAX_PURE_PAKS && missing[i] != 0; i++) {
                const char* name = "";
                for (int k = 0; k < count; k++) {
                    if (checksums[k] == missing[i]) name = names[k].Text();
                }
                char item[1100];
                std::snprintf(item, sizeof(item), "%s(0x%x) ", name, unsigned(missing[i]));
                list.AppendText(item);
                missingCount++;
            }
            if (CVarInteger("net_clientDownload") != 0) {
                if (state < CS_CONNECTED) {
                    hxLib::commonService->Printf("missing %d paks: %s\n", missingCount + (missingGamePak != 0 ? 1 : 0),
                                                 list.Text());
                    if (missingGamePak != 0) {
                        hxLib::commonService->Printf("missing game code pak: 0x%x\n", unsigned(missingGamePak));
                    }
                    const int request = ComputeDownloadRequestId(missing, missingCount, missingGamePak);
                    uint8_t buffer[MAX_PACKET_SIZE];
                    hxBitMsg out;
                    StartOutOfBand(out, buffer, sizeof(buffer), "downloadRequest");
                    out.WriteBits(serverChallenge, 32);
                    out.WriteBits(int16_t(clientId), -16);
                    out.WriteBits(request, 32);
                    out.WriteBits(missingGamePak, 32);
                    for (int i = 0; i < missingCount; i++) out.WriteBits(missing[i], 32);
                    out.WriteBits(0, 32);
                    port.SendPacket(serverAddress, buffer, out.curSize);
                } else {
                    RunNow("reconnect");
                }
            } else {
                char text[4096];
                std::snprintf(text, sizeof(text), "%s %s\n%s %d: %s", Localized("#str_106750"),
                              Sys_AddressToText(serverAddress), Localized("#str_106751"), missingCount, list.Text());
                hxStr message(text);
                if (missingGamePak != 0) {
                    std::snprintf(text, sizeof(text), "\n%s 0x%x", Localized("#str_107210"), unsigned(missingGamePak));
                    message.AppendText(text);
                }
                hxLib::commonService->Printf("%s\n", message.Text());
                RunNow("disconnect");
                SessionLocal().MessageBox(MSGBOX_SINGLE_A, message.Text(), "#str_106735");
            }
            return false;
        }
        default:
            hxLib::commonService->Printf("%s %s\n", Localized("#str_107211"), Sys_AddressToText(serverAddress));
            RunNow("disconnect");
            return false;
    }
}

int hxAsyncClient::ComputeDownloadRequestId(const int32_t* checksums, int count, int gamePakChecksum) {
    count = std::clamp(count, 0, CLIENT_MAX_PURE_PAKS);
    const int stored = count + (gamePakChecksum != 0 ? 1 : 0);
    if (downloadRequestId != -1 && stored == downloadRequestCount && gamePakChecksum == downloadRequestGamePak &&
        std::memcmp(checksums, downloadRequestList, size_t(count) * 4) == 0) {
        return downloadRequestId;
    }
    std::memset(downloadRequestList, 0, sizeof(downloadRequestList));
    std::memcpy(downloadRequestList, checksums, size_t(count) * 4);
    downloadRequestCount = stored;
    downloadRequestGamePak = gamePakChecksum;
    downloadRequestId = int((uint32_t(clock()) * 3533u + 1u) & 0x7FFFu);
    return downloadRequestId;
}

void hxAsyncClient::ProcessPureServerMessage(const hxNetAddress&, hxBitMsg& msg) {
    if (state != CS_CONNECTING) {
        hxLib::commonService->Printf("clientState != CS_CONNECTING, pure msg ignored\n");
        return;
    }
    if (!ProcessPureMessage(msg)) return;
    uint8_t buffer[MAX_PACKET_SIZE];
    hxBitMsg out;
    StartOutOfBand(out, buffer, sizeof(buffer), "pureClient");
    out.WriteBits(serverChallenge, 32);
    out.WriteBits(int16_t(clientId), -16);
    int32_t checksums[FS_MAX_PURE_PAKS] = {};
    int32_t gamePaks[FS_MAX_GAMEPAK_CHECKSUMS] = {};
    if (fileSystem != nullptr) fileSystem->GetPureListChecksums(checksums, -1, gamePaks);
    for (int i = 0; i < FS_MAX_PURE_PAKS - 1 && checksums[i] != 0; i++) out.WriteBits(checksums[i], 32);
    out.WriteBits(0, 32);
    out.WriteBits(gamePaks[0], 32);
    port.SendPacket(serverAddress, buffer, out.curSize);
    // The server admits only a connect that follows the checked lists: it goes out in the next
    // frame, behind them, not after the second of a resend.
    lastConnectTime = CLIENT_NEVER;
}

void hxAsyncClient::ProcessReliableMessagePure(hxBitMsg& msg) {
    // The connection is made: the connection GUI (or any menu) gives way to the game.
    SessionLocal().SetGUI(nullptr, nullptr);
    // The pure check leads to another map load: a recording ends before it.
    if (netDemo.State() == DEMO_RECORDING) netDemo.Stop();
    const int initId = msg.ReadBits(32);
    if (initId != gameInitId) {
        hxLib::commonService->DeveloperPrintf("ignoring pure server checksum from an outdated gameInitId (%d)\n", initId);
        return;
    }
    if (!ProcessPureMessage(msg)) return;
    if (CVarInteger("net_verbose") != 0) {
        hxLib::commonService->Printf("received new pure server info. ExecuteMapChange and report back\n");
    }
    if (asyncRepeater.IsActive()) asyncRepeater.PrepareViewersForMap();
    if (!LoadServerMap(true)) return;
    if (asyncRepeater.IsActive()) asyncRepeater.MapLoaded();

    uint8_t buffer[MAX_MESSAGE_SIZE];
    hxBitMsg out;
    out.Init(buffer, sizeof(buffer));
    out.BeginWriting();
    out.WriteBits(CLIENT_REL_PURE_REPLY, 8);
    out.WriteBits(gameInitId, 32);
    int32_t checksums[FS_MAX_PURE_PAKS] = {};
    int32_t gamePaks[FS_MAX_GAMEPAK_CHECKSUMS] = {};
    if (fileSystem != nullptr) fileSystem->GetPureListChecksums(checksums, -1, gamePaks);
    for (int i = 0; i < FS_MAX_PURE_PAKS - 1 && checksums[i] != 0; i++) out.WriteBits(checksums[i], 32);
    out.WriteBits(0, 32);
    out.WriteBits(gamePaks[0], 32);
    QueueReliable(out);
    if (soundSystem != nullptr) soundSystem->ActivateSoundWorld(true);
    gameLoaded = true;
}

bool hxAsyncClient::CheckTimeout() {
    if (lastPacketTime > 0 && realTime - lastPacketTime > CVarInteger("net_clientServerTimeout") * 1000) {
        // A box still open (the pure wait) would refuse the time-out's own.
        SessionLocal().CloseMessageBox();
        RunNow("disconnect");
        SessionLocal().MessageBox(MSGBOX_SINGLE_A, "#str_104328", "#str_104329");
        return true;
    }
    return false;
}

void hxAsyncClient::DisconnectFromServer() {
    if (state >= CS_CONNECTED) {
        if (game != nullptr) game->ReportPasswordValid();
        if (fileSystem != nullptr) fileSystem->ClearPureList();
        uint8_t buffer[32];
        hxBitMsg msg;
        msg.Init(buffer, sizeof(buffer));
        msg.BeginWriting();
        msg.WriteBits(CLIENT_REL_DISCONNECT, 8);
        msg.WriteString("disconnect");
        // A warning, not the map-ending error: leaving runs inside the session's halt, after an
        // error and at shutdown too, and an error thrown there would leave the rest of the halt
        // undone. The server times the slot out instead of hearing of the leave.
        if (!channel.SendReliableMessage(msg)) {
            hxLib::commonService->Warning("client->server reliable messages overflow\n");
        } else {
            for (int i = 0; i < 3; i++) SendEmptyToServer(true, false);
        }
        gameLoaded = false;
    }
    channel.Shutdown();
    state = CS_DISCONNECTED;
    predictOffset = 0;
    active = false;
    hxAsyncNetwork::clientActive = false;
    if (soundSystem != nullptr) soundSystem->StopVoiceInput();
    if (clientNum >= 0 && clientNum < CLIENT_MAX_CLIENTS) guids[clientNum][0] = '\0';
    // Nothing of the run is kept: a static's dictionaries must be empty when the program ends.
    Dicts().syncedCVars.Clear();
    Dicts().ownUserInfo.Clear();
}

const char* hxAsyncClient::HandleGuiCommand(const char* command) {
    if (command != nullptr && (std::strcmp(command, "abort") == 0 || std::strcmp(command, "pure_abort") == 0)) {
        hxLib::commonService->DeveloperPrintf("connection aborted\n");
        RunNow("disconnect aborted");
        return "";
    }
    hxLib::commonService->Warning("hxAsyncClient::HandleGuiCommand: unknown cmd %s", command != nullptr ? command : "");
    return nullptr;
}

void hxAsyncClient::KeepAliveDuringLoad() {
    if (!active) return;
    lastFrameTime = clock();
    if (state >= CS_CONNECTED) SendEmptyToServer(false, true);
    // What arrives while the map loads waits for the relay's delay.
    if (networkRoles.relay != nullptr && networkRoles.relay->IsActive() && !demoPlaying) {
        if (!delayMode) spooling = true;
        delayMode = true;
        // In delay mode a packet is only queued: the viewers' stream keeps coming in while the
        // map loads. Bounded, so a flood cannot hold the load.
        static uint8_t buffer[MAX_MESSAGE_SIZE];
        for (int packets = 0; packets < CLIENT_MAX_PACKETS_PER_FRAME && port.GetPort() != 0; packets++) {
            hxNetAddress from;
            int size = 0;
            if (!port.ReceivePacket(from, buffer, size, sizeof(buffer))) break;
            hxBitMsg msg;
            msg.Init(buffer, sizeof(buffer));
            msg.curSize = size;
            msg.BeginReading();
            ProcessMessage(from, msg);
        }
    }
}

void hxAsyncClient::QueueReliable(const hxBitMsg& msg) {
    if (!channel.SendReliableMessage(msg)) hxLib::commonService->Error("client->server reliable messages overflow\n");
}

// The network system has already put the game message behind its message number.
bool hxAsyncClient::SendReliableGameMessage(const hxBitMsg& msg) {
    if (state < CS_CONNECTED) return false;
    return channel.SendReliableMessage(msg);
}
