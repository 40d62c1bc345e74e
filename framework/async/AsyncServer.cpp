// The server's port, spawn, map change and frame.
#include "framework/async/AsyncServer.h"

#include "baselib/Lib.h"
#include "baselib/containers/CmdArgs.h"
#include "baselib/msg/BitMsg.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "framework/GameBinding.h"
#include "framework/files/PathValidator.h"
#include "framework/session/SessionLocal.h"
#include "framework/async/AsyncMessages.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/async/AsyncRelay.h"
#include "framework/async/Demo.h"
#include "framework/async/ServerBrowser.h"
#include "framework/async/UserCmdCoding.h"
#include "matchmod/Game.h"
#include "renderer/world/RenderWorld.h"
#include "sound/SoundSystem.h"
#include "sys/Platform.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

hxAsyncServer asyncServer;

// The engine's game-frame timing, printed by "com_speeds".
extern int timeGameFrame;
// Whether the game frame being run is the last one of this frame's batch.
extern bool lastGameFrame;

namespace {

// The session's frame reads it too, by name: one game frame per rendered or served frame.
hxCVar com_syncGameFrame("com_syncGameFrame", "0", CVF_SYSTEM | CVF_BOOL,
                         "run one game frame for every rendered frame");

int CVarInteger(const char* name) { return hxLib::cvarService->GetCVarInteger(name); }

bool ServerIsPure() { return SessionLocal().ServerInfo().GetInt("si_pure") != 0; }

// A program with a window of its own (a listen server) has a player who never reads the
// console: the reason its map did not start goes into a box over the menu it returns to.
void ShowSpawnFailure(const char* text) {
    if (CVarInteger("net_serverDedicated") != 0) return;
    hxSessionLocal& session = SessionLocal();
    if (session.ActiveGui() == nullptr) session.StartMultiplayerMenu("");
    session.MessageBox(MSGBOX_SINGLE_A, text, "#str_100626", false);
}

}  // namespace

int (*hxAsyncServer::clock)() = [] { return int(Sys_ElapsedMs()); };

hxAsyncServer::hxAsyncServer() : queries(port) {
    queries.handshake = this;
    for (int i = 0; i <= MAX_ASYNC_CLIENTS; i++) ClearClient(i);
}

bool hxAsyncServer::InitPort() {
    if (port.GetPort() != 0) return true;
    if (!OpenServerPort(port, "net_port", SERVER_FIRST_PORT, SERVER_PORT_COUNT)) return false;
    openedPortSetting = hxLib::cvarService->GetCVarString("net_port");
    if (hxCVar* setting = hxLib::cvarService->FindCVar("net_port")) setting->ClearModified();
    return true;
}

// The port opens once, at the start, and is the one the players, the master server and the
// server info know until the program ends: rebinding would cut every player off. "net_port" set
// on a running server is said and put back, so nothing reads a port the server is not on.
void hxAsyncServer::KeepPortSetting() {
    if (port.GetPort() == 0 || hxLib::cvarService == nullptr) return;
    hxCVar* setting = hxLib::cvarService->FindCVar("net_port");
    if (setting == nullptr || !setting->IsModified()) return;
    setting->ClearModified();
    if (hxStr::Compare(setting->StringValue(), openedPortSetting.Text()) == 0) return;
    hxLib::commonService->Printf("net_port is read when the server's port opens at the start: the server stays on port "
                                 "%d; start it with \"+set net_port %s\" for that port\n",
                                 port.GetPort(), setting->StringValue());
    setting->SetString(openedPortSetting.Text());
    setting->ClearModified();
}

void hxAsyncServer::ClosePort() {
    port.Close();
    queries.ClearChallenges();
}

void hxAsyncServer::Spawn() {
    // A running server is left as it is: halting the session first would stop this very server
    // and spawn it anew, throwing its players out. Otherwise the whole session halts, so a
    // connection, a relay or a network demo still running ends before the server starts.
    if (active) return;
    SessionLocal().HaltSession();
    if (!InitPort()) return;
    uint8_t buffer[MAX_MESSAGE_SIZE];
    hxNetAddress from;
    int size = 0;
    for (int i = 0; i < 100000 && port.ReceivePacket(from, buffer, size, sizeof(buffer)); i++) {
    }
    if (CVarInteger("net_allowCheats") == 0 && cvarSystem != nullptr) cvarSystem->ResetFlaggedCVars(CVF_CHEAT);

    queries.ClearChallenges();
    std::memset(userCmds, 0, sizeof(userCmds));
    for (int i = 0; i <= MAX_ASYNC_CLIENTS; i++) ClearClient(i);
    gameInitId = gameFrame = gameTime = gameTimeResidual = 0;
    serverTime = 0;
    // reloadPending stays: the spawn after a reload for the map must not reload again.
    nextAsyncStatsTime = 0;
    rateHistory.Clear();

    hxLib::commonService->Printf("Server spawned on port %i.\n", port.GetPort());
    declChecksum = declManager != nullptr ? declManager->GetChecksum() : 0;
    // Clients must send the same value: a developer can see what they are measured against.
    hxLib::commonService->DeveloperPrintf("declaration checksum 0x%08x\n", unsigned(declChecksum));
    serverId = clock() & 0x7FFF;
    queries.serverId = serverId;
    active = true;
    hxAsyncNetwork::serverActive = true;
    // The sound system starts voice chat only in a network game: the server counts as one now.
    if (soundSystem != nullptr) soundSystem->StartVoiceInput();
    serverAddress = Sys_LocalAddress(0);
    serverAddress.port = uint16_t(port.GetPort());
    realTime = clock();
    ExecuteMapChange();
    queries.nextHeartbeatTime = 0;
}

void hxAsyncServer::Kill() {
    if (!active) return;
    for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) DropClient(i, "#str_107135");
    // The drop notices leave before the port goes quiet.
    for (int round = 0; round < 4; round++) {
        for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
            hxServerClient& client = clients[i];
            if (client.state != SCS_ZOMBIE || i == localClientNum) continue;
            if (client.channel.UnsentFragmentsLeft()) client.channel.SendNextFragment(port, serverTime);
            else SendEmptyToClient(i, true);
        }
        Sys_SleepMs(10);
    }
    localClientNum = -1;
    if (fileSystem != nullptr) fileSystem->ClearPureList();
    active = false;
    queries.mapRunning = false;
    hxAsyncNetwork::serverActive = false;
    // The whole session halts, so a failed map change also ends a server-side network demo and
    // the relay spawned with the server. Inside the session's own halt this only releases the map.
    SessionLocal().HaltSession();
    if (soundSystem != nullptr) soundSystem->StopVoiceInput();
    // Nothing of the run is kept: a static's dictionaries must be empty when the program ends.
    queries.serverInfo.Clear();
    syncedCvars.Clear();
    for (hxDict& info : previousUserInfo) info.Clear();
}

bool hxAsyncServer::CheckMapFile(const char* mapName, hxStr* reason, bool* addon) {
    char text[512];
    if (addon != nullptr) *addon = false;
    // The name may come from a remote console: it stays below the search path.
    if (!hxIsSafeRelativePath(mapName)) {
        std::snprintf(text, sizeof(text), "Couldn't load %s", mapName);
        hxLib::commonService->Printf("%s\n", text);
        if (reason != nullptr) *reason = text;
        return false;
    }
    if (fileSystem == nullptr) return true;
    // "mp/boxroom.map" names the map "mp/boxroom", as the session loads it.
    hxStr fileName("maps/");
    fileName.AppendText(mapName);
    fileName.RemoveExtension();
    fileName.AppendText(".map");
    hxStr compiled(fileName);
    compiled.AppendText("c");
    const hxStr* where = &fileName;
    int found = fileSystem->LocateFile(fileName.Text());
    if (found == 0) {
        where = &compiled;
        found = fileSystem->LocateFile(compiled.Text());
    }
    if (found == 2) {
        hxLib::commonService->Printf("map %s is in an addon pak - reloading\n", where->Text());
        if (addon != nullptr) *addon = true;
    }
    if (found == 0) {
        std::snprintf(text, sizeof(text), "Can't find map %s", fileName.Text());
        hxLib::commonService->Printf("%s\n", text);
        if (reason != nullptr) *reason = text;
        return false;
    }
    // The map's world is loaded from its compiled form only once everything else is torn down:
    // a map without one would fail there and leave the server with no map.
    hxStr world(fileName);
    world.ReplaceExtension("proc");
    hxStr meshWorld(fileName);
    meshWorld.ReplaceExtension("MD5WProc");
    if (fileSystem->LocateFile(world.Text()) != 0 || fileSystem->LocateFile(meshWorld.Text()) != 0) return true;
    std::snprintf(text, sizeof(text), "map %s has no compiled world: can't find %s", where->Text(), world.Text());
    hxLib::commonService->Printf("%s\n", text);
    if (reason != nullptr) *reason = text;
    return false;
}

void hxAsyncServer::ExecuteMapChange() {
    // A change to a map that cannot be served (a vote, the map cycle, "nextMap" or a restart after
    // "si_map" was set) is found out before anything is torn down: the running map starts again,
    // its players stay, and "si_map" names it again, so no bad name reaches the configuration.
    if (queries.mapRunning && cvarSystem != nullptr) {
        const hxStr wanted(hxLib::cvarService->GetCVarString("si_map"));
        // The map loaded last, not the served information, which the game rescans before it asks.
        const hxStr served(SessionLocal().previousMapName);
        if (served.Length() > 0 && wanted.CompareNoCase(served.Text()) != 0 && !CheckMapFile(wanted.Text())) {
            hxLib::commonService->Printf("map change to %s refused: the server runs on with %s\n", wanted.Text(),
                                         served.Text());
            cvarSystem->SetCVarString("si_map", served.Text());
        }
    }
    mapMissing = false;
    if (fileSystem != nullptr) fileSystem->ClearPureList();

    // The server information: the server-info variables as they are now.
    hxSessionLocal& sessionLocal = SessionLocal();
    sessionLocal.ServerInfo().Clear();
    if (cvarSystem != nullptr) {
        const hxDict* info = cvarSystem->MoveCVarsToDict(CVF_SERVER_INFO);
        if (info != nullptr) sessionLocal.ServerInfo() = *info;
    }
    sessionLocal.StoreServerInfo(nullptr);
    queries.serverInfo = sessionLocal.ServerInfo();
    const hxStr mapName(sessionLocal.ServerInfo().GetString("si_map"));

    if (game != nullptr &&
        !game->IsMapCompatibleWithGameType(mapName.Text(), sessionLocal.ServerInfo().GetString("si_gameType"))) {
        // The spawn line is already out: the operator must read that no map runs, and how to mend it.
        hxLib::commonService->Printf("map %s does not suit game type %s: the server runs no map; set si_map or "
                                     "si_gameType, or run verifyServerSettings, and spawn again\n",
                                     mapName.Text(), sessionLocal.ServerInfo().GetString("si_gameType"));
        char text[512];
        std::snprintf(text, sizeof(text), "map '%s' and gametype '%s' are not compatible", mapName.Text(),
                      sessionLocal.ServerInfo().GetString("si_gameType"));
        Kill();
        ShowSpawnFailure(text);
        return;
    }
    const bool reloadEngine = CVarInteger("net_serverReloadEngine") != 0;
    if (!reloadPending && reloadEngine && fileSystem != nullptr) fileSystem->ForgetReferencedPaks();
    hxStr reason;
    bool inAddon = false;
    mapMissing = !CheckMapFile(mapName.Text(), &reason, &inAddon);
    if (mapMissing) {
        Kill();
        ShowSpawnFailure(reason.Text());
        return;
    }
    if (!reloadPending && (inAddon || reloadEngine)) {
        ReloadForMap(reloadEngine);
        return;
    }

    reloadPending = false;
    // How long each client has been silent, carried across the clock's reset below.
    int silentMs[MAX_ASYNC_CLIENTS] = {};
    for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) silentMs[i] = std::max(0, serverTime - clients[i].lastPacketTime);
    serverTime = 0;
    queries.serverTime = 0;
    queries.nextHeartbeatTime = 0;
    gameInitId ^= clock();
    gameFrame = gameTime = gameTimeResidual = 0;
    std::memset(userCmds, 0, sizeof(userCmds));

    // A program with a window that serves plays in slot 0; a dedicated server has no player. A
    // dedicated server turned into a listen one while a visitor holds slot 0 keeps the visitor:
    // the host plays from the first map that finds the slot free.
    const bool slotZeroHeld = localClientNum != 0 && clients[0].state >= SCS_PUREWAIT;
    if (CVarInteger("net_serverDedicated") == 0 && !slotZeroHeld) {
        SetupLocalClient(0);
        SetClientGUID(0, hxLib::cvarService->GetCVarString("com_guid"));
    } else {
        if (CVarInteger("net_serverDedicated") == 0)
            hxLib::commonService->Printf("client 0 holds slot 0: the host plays once a map starts with it free\n");
        // A listen server turned dedicated: the host's player leaves rather than stay as a ghost.
        if (localClientNum == 0) DropClient(0, "#str_107135");
        localClientNum = -1;
    }

    const bool pure = ServerIsPure();
    for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
        hxServerClient& client = clients[i];
        if (client.state < SCS_PUREWAIT || i == localClientNum) continue;
        if (client.channel.GetRemoteAddress().type == HX_ADDRESS_BOT) {
            DropClient(i, "#str_107135");
            continue;
        }
        const bool heard = client.heardThisMap;
        InitClient(i, client.clientId, client.rate);
        // A client heard from since the last map start gets the whole time-out to load this one;
        // one that stayed silent through it keeps the silence it has run up.
        if (!heard) client.lastPacketTime = -silentMs[i];
        SendGameInitToClient(i);
        if (pure) client.state = SCS_PUREWAIT;
    }

    if (pure && fileSystem != nullptr && !fileSystem->UpdateGamePakChecksums()) {
        sessionLocal.MessageBox(MSGBOX_SINGLE_A, "#str_104337", "#str_104338");
        Kill();
        return;
    }

    queries.mapRunning = true;
    asyncRepeater.PrepareViewersForMap();
    queries.mapLoading = true;
    const bool changed = sessionLocal.ChangeMap();
    queries.mapLoading = false;
    if (!changed) {
        Kill();
        return;
    }
    if (localClientNum >= 0) {
        LocalClientEnterGame();
        if (game != nullptr) game->SetFriend(localClientNum, ServerScan().IsAFriend(localClientNum));
    } else if (game != nullptr) {
        game->SetLocalClientNum(-1);
    }

    if (pure) {
        if (fileSystem != nullptr) fileSystem->BuildPureList();
        for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
            if (clients[i].state == SCS_PUREWAIT && !SendReliablePureToClient(i)) clients[i].state = SCS_CONNECTED;
        }
    }
    // After the pure list is built: a relay of this program sends its viewers the same list.
    asyncRepeater.MapLoaded();
    // The session's map change silenced the world; the new map plays its sounds from here.
    if (soundSystem != nullptr) soundSystem->ActivateSoundWorld(true);
}

void hxAsyncServer::ReloadForMap(bool reloadEngine) {
    if (reloadEngine) {
        hxLib::commonService->Printf("net_serverReloadEngine enabled - doing a full reload\n");
        // A positive value counts the map changes that still reload; a negative one reloads every time.
        const int left = CVarInteger("net_serverReloadEngine");
        if (left > 0) hxLib::cvarService->SetCVarInteger("net_serverReloadEngine", left - 1, 0);
    }
    uint8_t buffer[4];
    hxBitMsg msg;
    msg.Init(buffer, sizeof(buffer));
    msg.BeginWriting();
    msg.WriteBits(SERVER_REL_RELOAD, 8);
    for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
        if (clients[i].state < SCS_PUREWAIT || i == localClientNum) continue;
        SendReliableMessageToClient(i, msg);
        // The reload's shutdown sends what a zombie still has queued, the reload message with it.
        clients[i].state = SCS_ZOMBIE;
    }
    asyncRepeater.SendReloadToViewers();
    // The reload keeps the server's settings as they are now (the map the cycle chose among
    // them) over the configuration and the command line it applies again.
    if (cmdSystem != nullptr && cvarSystem != nullptr) {
        if (const hxDict* info = cvarSystem->MoveCVarsToDict(CVF_SERVER_INFO)) cmdSystem->KeepReloadVariables(*info);
    }
    reloadPending = true;
    if (cmdSystem == nullptr) return;
    cmdSystem->BufferCommandText(CMDMODE_NOW, "writeConfiguration");
    // The reload runs from the command buffer, not inside this frame of the server it shuts
    // down; the spawn follows it with the settings kept above.
    hxCmdArgs spawn;
    spawn.TokenizeString("spawnServer", false);
    cmdSystem->QueueEngineReload(spawn);
}

int hxAsyncServer::UpdateTime() {
    const int now = clock();
    const int step = std::clamp(Sys_MsBetween(realTime, now), 0, SERVER_MAX_CLOCK_STEP);
    serverTime += step;
    queries.serverTime = serverTime;
    realTime = now;
    return step;
}

void hxAsyncServer::ProcessConnectionlessOnly() {
    queries.ProcessConnectionlessOnly(realTime);
}

void hxAsyncServer::PacketsWhileLoading() {
    if (!active) return;
    realTime = clock();
    ProcessConnectionlessOnly();
    for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
        hxServerClient& client = clients[i];
        if (client.state < SCS_PUREWAIT || i == localClientNum) continue;
        if (client.channel.UnsentFragmentsLeft()) client.channel.SendNextFragment(port, serverTime);
        else SendEmptyToClient(i, false);
    }
}

void hxAsyncServer::DuplicateUserCmds(int frame, int time) {
    const int previous = (frame - 1) & (MAX_USERCMD_BACKUP - 1);
    const int current = frame & (MAX_USERCMD_BACKUP - 1);
    for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
        if (clients[i].state == SCS_FREE) continue;
        if (DuplicateUserCmd(userCmds[previous][i], userCmds[current][i], frame, time)) clients[i].numDuplicatedUsercmds++;
    }
}

void hxAsyncServer::BotInput() {
    for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
        hxServerClient& client = clients[i];
        if (client.state == SCS_FREE || client.channel.GetRemoteAddress().type != HX_ADDRESS_BOT) continue;
        if (client.state == SCS_CONNECTED) {
            client.state = SCS_INGAME;
            hxDict& info = SessionLocal().UserInfo(i);
            const hxDict* fromGame = game != nullptr ? game->GetClientUserInfo(i) : nullptr;
            if (fromGame != nullptr) info = *fromGame;
            else hxLib::commonService->DeveloperWarning("No userInfo for bot %d\n", i);
            if (game != nullptr) {
                game->SetClientUserInfo(i, &info, false);
                game->ServerClientEnterGame(i);
            }
            SendUserInfoBroadcast(i, info, true);
        } else if (client.state == SCS_INGAME) {
            const hxUserCmd& previous = userCmds[(gameFrame - 1) & (MAX_USERCMD_BACKUP - 1)][i];
            hxUserCmd& cmd = userCmds[gameFrame & (MAX_USERCMD_BACKUP - 1)][i];
            cmd = previous;
            cmd.gameFrame = gameFrame;
            cmd.gameTime = gameTime;
            cmd.realTime = gameTime;
            if (game != nullptr) game->RequestBotInput(i, &cmd);
            if (UserCmdsDiffer(cmd, previous)) client.lastInputTime = serverTime;
            client.pendingCmdFrame = gameFrame;
            client.pendingCmdTime = gameTime;
            client.lastPacketTime = serverTime;
        }
    }
}

void hxAsyncServer::BroadcastChangedCvars() {
    if (cvarSystem == nullptr) return;
    const int modified = cvarSystem->GetModifiedFlags();
    if ((modified & CVF_NET_SYNC) != 0) {
        const hxDict* cvars = cvarSystem->MoveCVarsToDict(CVF_NET_SYNC);
        if (cvars != nullptr) SendSyncedCvarsBroadcast(*cvars);
        cvarSystem->ClearModifiedFlags(CVF_NET_SYNC);
    }
    if ((modified & CVF_SERVER_INFO) != 0) {
        cvarSystem->ClearModifiedFlags(CVF_SERVER_INFO);
        RescanChangedServerInfo();
    }
    if ((modified & CVF_USER_INFO) != 0) {
        // The host's own settings (name, model, ...) reach the game and the other players.
        if (localClientNum >= 0) {
            if (game != nullptr) game->ThrottleUserInfoChanges();
            if (const hxDict* info = cvarSystem->MoveCVarsToDict(CVF_USER_INFO)) {
                SessionLocal().UserInfo(localClientNum) = *info;
                SendUserInfoBroadcast(localClientNum, *info, false);
            }
        }
        cvarSystem->ClearModifiedFlags(CVF_USER_INFO);
    }
}

// A setting changed on the running server's console ("si_allowVoting 1") reaches its game and its
// players now. The keys that need a new map keep their served values until the map changes: the
// game would otherwise tell its players of a map or game type it never loaded.
void hxAsyncServer::RescanChangedServerInfo() {
    const hxDict* collected = cvarSystem->MoveCVarsToDict(CVF_SERVER_INFO);
    if (collected == nullptr) return;
    hxDict info = *collected;
    hxDict& served = SessionLocal().ServerInfo();
    // "si_map" set on the running server names the next map: a name that finds none is refused at
    // once, before the configuration keeps it and the next change fails on it.
    const char* wanted = info.GetString("si_map");
    const char* current = served.GetString("si_map");
    if (hxStr::CompareNoCase(wanted, current) != 0 && hxStr::CompareNoCase(wanted, checkedMapName.Text()) != 0) {
        if (CheckMapFile(wanted)) {
            checkedMapName = wanted;
        } else {
            hxLib::commonService->Printf("si_map stays \"%s\"\n", current);
            cvarSystem->SetCVarString("si_map", current);
        }
    }
    for (const char* key : {"si_pure", "si_map", "si_gameType", "si_fps"}) {
        if (const hxKeyValue* held = served.FindKey(key)) info.Set(key, held->Value().Text());
    }
    if (info.Count() == served.Count()) {
        bool same = true;
        for (int i = 0; i < info.Count() && same; i++) {
            const hxKeyValue* held = served.FindKey(info.PairAt(i)->Key().Text());
            same = held != nullptr && held->Value() == info.PairAt(i)->Value();
        }
        if (same) return;
    }
    served = info;
    if (game != nullptr) game->SetServerInfoDict(&served);
    queries.serverInfo = served;
}

void hxAsyncServer::SetupLocalClient(int clientNum) {
    localClientNum = clientNum;
    InitClient(clientNum, 0, 0);
    clients[clientNum].channel.Init(hxNetAddress{HX_ADDRESS_BAD, {0, 0, 0, 0}, 0}, serverId);
    clients[clientNum].state = SCS_INGAME;
    hxDict& info = SessionLocal().UserInfo(clientNum);
    info.Clear();
    if (cvarSystem != nullptr) {
        if (const hxDict* own = cvarSystem->MoveCVarsToDict(CVF_USER_INFO)) info = *own;
    }
}

void hxAsyncServer::LocalClientEnterGame() {
    if (localClientNum < 0 || game == nullptr) return;
    game->SetLocalClientNum(localClientNum);
    game->SetClientUserInfo(localClientNum, &SessionLocal().UserInfo(localClientNum), false);
    game->ServerClientEnterGame(localClientNum);
}

void hxAsyncServer::LocalClientInput() {
    if (localClientNum < 0) return;
    hxServerClient& client = clients[localClientNum];
    const hxUserCmd& previous = userCmds[(gameFrame - 1) & (MAX_USERCMD_BACKUP - 1)][localClientNum];
    hxUserCmd& cmd = userCmds[gameFrame & (MAX_USERCMD_BACKUP - 1)][localClientNum];
    cmd = usercmdGen != nullptr ? usercmdGen->BuildCommand() : hxUserCmd{};
    cmd.gameFrame = gameFrame;
    cmd.gameTime = gameTime;
    cmd.realTime = gameTime + gameTimeResidual - std::max(hxLib::commonService->GetGameTicMsec(), 1) +
                   Sys_MsBetween(realTime, clock());
    if (UserCmdsDiffer(cmd, previous)) client.lastInputTime = serverTime;
    client.pendingCmdFrame = gameFrame;
    client.pendingCmdTime = gameTime;
    client.lastPacketTime = serverTime;
}

void hxAsyncServer::LocalClientSendReliableMessage(const hxBitMsg& msg) {
    if (localClientNum < 0) {
        hxLib::commonService->Printf("LocalClientSendReliableMessage: no local client\n");
        return;
    }
    if (game != nullptr) game->ServerProcessClientReliableMessage(localClientNum, &msg);
}

void hxAsyncServer::RunGameFrames(int tic) {
    bool mapChange = false;
    while (gameTimeResidual >= tic) {
        LocalClientInput();
        BotInput();
        DuplicateUserCmds(gameFrame, gameTime);
        const bool lastFrame = gameTimeResidual < 2 * tic;
        lastGameFrame = lastFrame;
        if (game != nullptr && SessionLocal().MapRunning()) {
            const bool timed = hxLib::cvarService->GetCVarBool("com_speeds");
            const int start = timed ? clock() : 0;
            hxGameReturn ret = game->RunFrame(userCmds[gameFrame & (MAX_USERCMD_BACKUP - 1)], 0, lastFrame, gameFrame);
            if (timed) timeGameFrame += clock() - start;
            ret.sessionCommand[sizeof(ret.sessionCommand) - 1] = '\0';
            if (hxStr::CompareNoCase(ret.sessionCommand, "nextMap") == 0) mapChange = true;
            else hxAsyncNetwork::ExecuteSessionCommand(ret.sessionCommand);
        }
        gameFrame++;
        gameTime += tic;
        gameTimeResidual -= tic;
        for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
            hxServerClient& client = clients[i];
            if (client.state == SCS_FREE) continue;
            client.timeOffset = std::min(client.timeOffset, client.pendingCmdTime - gameTime);
            if (client.pendingCmdFrame < client.newestCmdFrame) {
                client.pendingCmdFrame++;
                client.pendingCmdTime = userCmds[client.pendingCmdFrame & (MAX_USERCMD_BACKUP - 1)][i].gameTime;
            }
        }
        if (mapChange) break;
    }
    if (mapChange) {
        ExecuteMapChange();
        return;
    }
    DuplicateUserCmds(gameFrame, gameTime);
    // What the frames queued reaches the world's areas: the local player draws this world.
    if (hxRenderWorld* world = SessionLocal().RenderWorld()) world->PushEntityDefs();
    lastGameFrame = true;
}

void hxAsyncServer::SendClientMessages() {
    // A lowered limit reaches every channel in the frame it changed.
    const int serverMaxRate = CVarInteger("net_serverMaxClientRate");
    const bool rateChanged = serverMaxRate != lastMaxClientRate;
    lastMaxClientRate = serverMaxRate;
    for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
        hxServerClient& client = clients[i];
        if (client.state == SCS_FREE || i == localClientNum) continue;
        if (rateChanged) client.channel.SetMaxOutgoingRate(std::min(client.rate, serverMaxRate));
        if (!client.channel.ReadyToSend(serverTime)) continue;
        if (client.channel.UnsentFragmentsLeft()) {
            client.channel.SendNextFragment(port, serverTime);
        } else if (client.state == SCS_INGAME) {
            if (!SendSnapshotToClient(i)) SendPingToClient(i);
        } else {
            SendEmptyToClient(i, false);
        }
    }
}

void hxAsyncServer::RunFrame() {
    const int msec = UpdateTime();
    if (port.GetPort() == 0) return;
    if (!active) {
        ProcessConnectionlessOnly();
        return;
    }
    const int tic = std::max(hxLib::commonService->GetGameTicMsec(), 1);
    gameTimeResidual += msec;
    // A dedicated server says when a frame came a whole tic late: the operator sees a stall.
    if (localClientNum < 0 && msec >= tic) hxLib::commonService->Printf("hitch (%d msec)\n", msec);
    static uint8_t buffer[MAX_MESSAGE_SIZE];
    // Packets as they come while waiting for the next tic; a typed console line is looked at
    // between waits of at most a few milliseconds. At most a tic's worth of waits, however the
    // clock behaves.
    for (int rounds = 0; rounds <= tic; rounds++) {
        const int wait = std::clamp(tic - gameTimeResidual - 1, 0, 5);
        hxNetAddress from;
        int size = 0;
        const bool got = port.ReceivePacketBlocking(from, buffer, size, sizeof(buffer), wait);
        gameTimeResidual += UpdateTime();
        if (got) {
            hxBitMsg msg;
            msg.Init(buffer, sizeof(buffer));
            msg.curSize = size;
            msg.BeginReading();
            if (ProcessMessage(from, msg)) return;
            if (!active) return;
            break;
        }
        if (gameTimeResidual >= tic) break;
        if (Sys_WaitConsoleInput(0)) break;
    }

    queries.Heartbeat(false);
    CheckClientTimeouts();

    if (serverTime > SERVER_MAP_RESTART_TIME) {
        ExecuteMapChange();
        return;
    }
    BroadcastChangedCvars();
    for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
        if (clients[i].state >= SCS_CONNECTED) SendPendingUserInfo(i);
    }

    if (com_syncGameFrame.BoolValue()) gameTimeResidual = tic;
    RunGameFrames(tic);
    if (!active) return;

    SendClientMessages();
    if (netDemo.State() == DEMO_RECORDING && netDemo.IsServerDemo()) SendSnapshotToClient(DEMO_CLIENT);
    ShowAsyncStats();
}

void hxAsyncServer::UpdateRateHistory() {
    rateHistory.Add(GetOutgoingRate());
}

hxStr hxAsyncServer::GetRateHistoryText() const {
    return rateHistory.Text(CVarInteger("net_serverSnapshotDelay"));
}

void hxAsyncServer::ShowAsyncStats() {
    if (!hxLib::cvarService->GetCVarBool("com_showAsyncStats")) return;
    UpdateRateHistory();
    if (CVarInteger("net_serverDedicated") == 0 || serverTime < nextAsyncStatsTime) return;
    hxLib::commonService->Printf("delay = %d msec, total outgoing rate = %d KB/s, total incoming rate = %d KB/s\n",
                                 gameTimeResidual, GetOutgoingRate() / 1024, GetIncomingRate() / 1024);
    for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
        const int out = GetClientOutgoingRate(i);
        const int in = GetClientIncomingRate(i);
        if (out == -1 || in == -1) continue;
        hxLib::commonService->Printf("client %d: out rate = %d B/s (% -2.1f%%), in rate = %d B/s (% -2.1f%%)\n", i, out,
                                     double(GetClientOutgoingCompression(i)), in,
                                     double(GetClientIncomingCompression(i)));
    }
    hxLib::commonService->Printf("%s\n", GetRateHistoryText().Text());
    nextAsyncStatsTime = serverTime + 1000;
}
