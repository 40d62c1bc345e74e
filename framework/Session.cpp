// The engine's session pointer and the least session: the server information, the clients'
// user information, the server's map run through the game, and printed message boxes. It is a
// network game while the network server or client runs.
#include "framework/Session.h"

#include "baselib/Exception.h"
#include "baselib/Lib.h"
#include "framework/CVar.h"
#include "framework/CVarSystem.h"
#include "framework/CmdSystem.h"
#include "framework/Common.h"
#include "framework/GameBinding.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/async/AsyncServer.h"
#include "framework/async/Demo.h"
#include "matchmod/Game.h"
#include "renderer/RenderWorldLocal.h"
#include "sys/Platform.h"

hxSession* session = nullptr;

namespace {

hxSessionLocal sessionLocal;
// The areas and portals of the running map, for the game's queries.
hxRenderWorldLocal renderWorld;

// The game runs this after it changed server-info variables (a map restart, a vote), so that
// the running server's game and its info answers show them.
void RescanSI_f(const hxCmdArgs&) {
    hxSessionLocal& local = SessionLocal();
    local.ServerInfo().Clear();
    if (cvarSystem != nullptr) {
        if (const hxDict* info = cvarSystem->MoveCVarsToDict(CVF_SERVER_INFO)) local.ServerInfo() = *info;
    }
    if (!hxAsyncNetwork::serverActive) return;
    if (game != nullptr) game->SetServerInfoDict(&local.ServerInfo());
    asyncServer.Queries().serverInfo = local.ServerInfo();
    Sys_SetConsoleTitle(hxLib::cvarService->GetCVarString("si_name"));
}

}  // namespace

bool hxSessionLocal::IsNetworkGame() const { return hxAsyncNetwork::serverActive || hxAsyncNetwork::clientActive; }

void hxSessionLocal::Init() {
    session = this;
    if (cmdSystem != nullptr)
        cmdSystem->AddCommand("rescanSI", RescanSI_f, CMDFLAG_SYSTEM, "internal - rescan serverinfo cvars and tell game");
}

void hxSessionLocal::Shutdown() {
    HaltSession();
    if (cmdSystem != nullptr && session == this) cmdSystem->RemoveCommand("rescanSI");
    if (session == this) session = nullptr;
}

void hxSessionLocal::Stop() {
    HaltSession();
    // An error ends a demo with the game it ran in.
    netDemo.StopIfActive();
}

void hxSessionLocal::HaltSession() {
    if (!mapRunning) return;
    mapRunning = false;
    if (game != nullptr) game->ShutdownMap();
    renderWorld.FreeWorld();
}

void hxSessionLocal::StoreServerInfo(const hxDict& info) {
    // A client's game hands the dictionary back through the network interface: storing it is
    // all that is left to do then.
    static bool storing = false;
    if (&info != &ServerInfo()) ServerInfo() = info;
    if (storing || game == nullptr) return;
    struct Storing {
        Storing() { storing = true; }
        ~Storing() { storing = false; }
    } mark;
    game->SetServerInfoDict(&ServerInfo());
}

bool hxSessionLocal::ChangeMap(const char* mapName, bool asClient) {
    HaltSession();
    if (game == nullptr) {
        // Without a game module the map is only a name: the server still runs its frames.
        mapRunning = true;
        return true;
    }
    game->SetServerInfoDict(&ServerInfo());
    mapRunning = true;
    try {
        renderWorld.InitFromMap(mapName);
        game->InitMap(mapName, &renderWorld, !asClient, asClient, int(Sys_ElapsedMs()));
    } catch (hxException&) {
        // The game printed its error and unwound; the map is not up.
        Stop();
        return false;
    }
    return true;
}

const char* hxSessionLocal::MessageBox(int type, const char* message, const char* title, bool, const char*) {
    if (title != nullptr && *title != '\0') hxLib::commonService->Printf("%s: ", hxLib::commonService->GetLocalizedString(title));
    hxLib::commonService->Printf("%s\n", message != nullptr ? hxLib::commonService->GetLocalizedString(message) : "");
    (void)type;
    return nullptr;
}

hxSessionLocal& SessionLocal() { return sessionLocal; }

void SessionUpdateLoadingScreen() {}

namespace {

bool procOutOfDate = false;

}  // namespace

void SetProcOutOfDate(bool outOfDate) { procOutOfDate = outOfDate; }

bool ProcOutOfDate() { return procOutOfDate; }
