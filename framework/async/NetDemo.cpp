// Network demos as the console drives them: what a recording writes after the file header
// (the recorder's block, the user information, the server information, the synchronised
// variables and the game's network state) and how a playback rebuilds it before the client
// frame plays the recorded packets.
#include "framework/async/NetDemo.h"

#include "baselib/Exception.h"
#include "baselib/Lib.h"
#include "baselib/containers/CmdArgs.h"
#include "baselib/containers/Dict.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/files/File.h"
#include "framework/GameBinding.h"
#include "framework/session/SessionLocal.h"
#include "framework/async/AsyncClient.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/async/AsyncRelay.h"
#include "framework/async/AsyncServer.h"
#include "framework/async/Demo.h"
#include "framework/async/MsgChannel.h"
#include "framework/async/NetworkSystem.h"
#include "matchmod/Game.h"
#include "sound/SoundSystem.h"
#include "renderer/RenderSystemLocal.h"
#include "sys/Platform.h"


namespace {

hxCVar demo_snapshotDelay("demo_snapshotDelay", "50", 0x500A, "delay between snapshots for server side demo recordings");
hxCVar demo_prediction("demo_prediction", "26", 0x500A, "prediction when playing back a server demo in milliseconds");
hxCVar demo_execSessCmd("demo_execSessCmd", "1", 0x5009, "execute session commands when replaying demos");

hxCommon* Common() { return hxLib::commonService; }

bool RelayActive() { return networkRoles.relay != nullptr && networkRoles.relay->IsActive(); }

// What playback changed and gives back when it stops.
struct PlaybackSaved {
    hxDict userInfo;
    hxDict serverInfo;
    bool timeDemo = false;
    int startTime = 0;
    int startFrame = 0;
};
// Made on first use and never freed: a static's dictionaries would outlive the string pools.
PlaybackSaved& Saved() {
    static PlaybackSaved* saved = new PlaybackSaved;
    return *saved;
}

void PlaybackStopped() {
    PlaybackSaved& saved = Saved();
    if (saved.timeDemo) {
        const int frames = tr.frameCount - saved.startFrame;
        const int ms = int(Sys_ElapsedMs()) - saved.startTime;
        Common()->Printf("%d frames in %d ms: %.2f fps\n", frames, ms, ms > 0 ? double(frames) * 1000.0 / ms : 0.0);
        if (soundSystem != nullptr) soundSystem->SetMute(false);
    }
    asyncClient.SetPlayingDemo(false, false, false);
    hxAsyncNetwork::clientActive = false;
    if (cvarSystem != nullptr) {
        cvarSystem->SetCVarsFromDict(saved.userInfo);
        cvarSystem->SetCVarsFromDict(saved.serverInfo);
    }
    saved.userInfo.Clear();
    saved.serverInfo.Clear();
    saved.timeDemo = false;
}

// The end of the recorded stream: the session halts, and with it the demo and a relay that
// served the replay to its viewers.
void EndOfStream() { SessionLocal().HaltSession(); }

// A playback replaces the running game once its file is found: the whole session halts, so a
// connection in progress is left too instead of running on without its map.
void HaltSession() { SessionLocal().HaltSession(); }

void WritePacket(int time, const uint8_t* data, int size) { netDemo.WriteMessage(time, data, size); }

void RecordNetDemo_f(const hxCmdArgs& args) { hxNetDemo::StartRecording(args.Argc() > 1 ? args.Argv(1) : nullptr); }

void StopNetDemo_f(const hxCmdArgs&) { hxNetDemo::Stop(); }

bool FromRemoteConsole() { return Common()->IsPrintCaptureFlagged(); }

void PlayNetDemo(const hxCmdArgs& args, bool timeDemo) {
    if (args.Argc() != 2) {
        if (netDemo.State() != 0) {
            Common()->DeveloperWarning("stopping current demo system activity");
            SessionLocal().HaltSession();
        }
        Common()->DeveloperWarning("usage: %s <demo>", args.Argv(0));
        return;
    }
    hxNetDemo::StartPlayback(args.Argv(1), timeDemo, FromRemoteConsole());
}

void PlayNetDemo_f(const hxCmdArgs& args) { PlayNetDemo(args, false); }
void PlayNetTimeDemo_f(const hxCmdArgs& args) { PlayNetDemo(args, true); }

void CompleteDemoName(const hxCmdArgs& args, hxCompletionCallback callback) {
    if (cmdSystem != nullptr)
        cmdSystem->CompleteFileName(args, callback, "demos", 1, hxDemo::Extension(), static_cast<const char*>(nullptr));
}

void Refuse(const char* why) {
    Common()->Printf("%s\n", why);
    SessionLocal().ReleaseMap();
    netDemo.StopIfActive();
}

}  // namespace

void hxNetDemo::RegisterCommands() {
    hxMsgChannel::demoPacketWriter = WritePacket;
    netDemo.endOfStream = EndOfStream;
    netDemo.playbackStopped = PlaybackStopped;
    netDemo.beforeHeader = HaltSession;
    if (cmdSystem == nullptr) return;
    cmdSystem->AddCommand("recordNetDemo", RecordNetDemo_f, CMDFLAG_SYSTEM, "recordDemo <name> start recording a network demo");
    cmdSystem->AddCommand("stopNetDemo", StopNetDemo_f, CMDFLAG_SYSTEM, "stop playing/recording a network demo");
    cmdSystem->AddCommand("playNetDemo", PlayNetDemo_f, CMDFLAG_SYSTEM, "playback a network demo", CompleteDemoName);
    cmdSystem->AddCommand("playNetTimeDemo", PlayNetTimeDemo_f, CMDFLAG_SYSTEM, "run a timedemo on a network demo",
                          CompleteDemoName);
}

bool hxNetDemo::StartRecording(const char* name) {
    if (netDemo.State() == DEMO_RECORDING) netDemo.Stop();
    if (netDemo.State() != 0) {
        Common()->DeveloperWarning("demo system is currently busy. can't start recording");
        return false;
    }
    const bool clientActive = asyncClient.IsActive() && !asyncClient.IsPlayingDemo();
    const bool serverActive = asyncServer.IsActive();
    if (!serverActive && !clientActive) {
        Common()->DeveloperWarning("can only record network demos during network games");
        return false;
    }
    const bool relay = RelayActive();
    if (clientActive && asyncClient.GetClientNum() == CLIENT_MAX_CLIENTS && !relay) {
        Common()->DeveloperWarning("can't record network demos from repeaters");
        return false;
    }
    const bool serverDemo = !clientActive;
    const char* side = clientActive ? (relay ? "repeater side" : "client side") : "server side";
    if (!netDemo.StartRecording(name, serverDemo, side)) return false;

    hxFile* file = netDemo.File();
    int clientNum = DEMO_CLIENT;
    if (clientActive) {
        asyncClient.WriteDemoState(file);
        clientNum = asyncClient.GetClientNum();
    } else {
        asyncServer.WriteDemoState(file);
    }
    for (int i = 0; i < SESSION_MAX_CLIENTS; i++) {
        // The recorder's own slot stays empty in the session unless the server corrected it;
        // a playback would then lose the recording player's name.
        const hxDict& info = SessionLocal().UserInfo(i);
        const bool own = clientActive && i == clientNum && info.Count() == 0;
        hxDemo::WriteDict(file, own ? asyncClient.OwnUserInfo() : info);
    }
    hxDemo::WriteDict(file, SessionLocal().ServerInfo());
    if (clientActive) {
        hxDemo::WriteDict(file, asyncClient.SyncedCVars());
    } else {
        const hxDict* synced = cvarSystem != nullptr ? cvarSystem->MoveCVarsToDict(CVF_NET_SYNC) : nullptr;
        hxDemo::WriteDict(file, synced != nullptr ? *synced : hxDict());
    }
    if (game != nullptr) {
        game->SetDemoState(DEMO_RECORDING, serverDemo, false);
        game->WriteDemoNetworkState(file, clientNum);
    }
    return true;
}

void hxNetDemo::Stop() {
    // A playback ends with the whole session, as at the end of its stream.
    if (netDemo.State() == DEMO_PLAYING) {
        SessionLocal().HaltSession();
        return;
    }
    netDemo.Stop();
}

bool hxNetDemo::StartPlayback(const char* name, bool timeDemo, bool fromRemoteConsole) {
    // The session halts with the demo: a recording client left connected without its map would
    // run on with nothing to show.
    if (netDemo.State() != 0) {
        Common()->DeveloperWarning("stopping current demo system activity");
        SessionLocal().HaltSession();
    }
    if (name == nullptr || name[0] == '\0') {
        Common()->DeveloperWarning("usage: %s <demo>", timeDemo ? "playNetTimeDemo" : "playNetDemo");
        return false;
    }
    if (!netDemo.StartPlayback(name, !fromRemoteConsole)) return false;
    const bool serverDemo = netDemo.IsServerDemo();
    PlaybackSaved& saved = Saved();
    if (cvarSystem != nullptr) {
        if (const hxDict* info = cvarSystem->MoveCVarsToDict(CVF_USER_INFO)) saved.userInfo = *info;
        if (const hxDict* info = cvarSystem->MoveCVarsToDict(CVF_SERVER_INFO)) saved.serverInfo = *info;
    }

    if (timeDemo && serverDemo) {
        Common()->Printf("cannot run a network timedemo on a server network demo recording. only client network demos.\n");
        netDemo.Stop();
        return false;
    }
    const int spawnRepeater = hxLib::cvarService->GetCVarInteger("net_spawnRepeater");
    const int dedicated = hxLib::cvarService->GetCVarInteger("net_serverDedicated");
    if (spawnRepeater >= 2 || dedicated == 1) {
        if (spawnRepeater >= 2)
            Common()->Printf("net_spawnRepeater indicates a repeater needs to be spawned to relay the demo replay\n");
        if (dedicated == 1)
            Common()->Printf("playing a demo in a dedicated server setup implies spawning a repeater to relay\n");
        if (!serverDemo) {
            Common()->Printf("this is not a server demo, it can not be replayed over a repeater\n");
            netDemo.Stop();
            return false;
        }
        if (dedicated != 1) {
            Common()->Printf("spawning repeater, bad net_serverDedicated value (%d). setting to 1\n", dedicated);
            hxLib::cvarService->SetCVarInteger("net_serverDedicated", 1);
        }
        // The relay serves the replay as a dedicated program does: no window, no sound.
        if (renderSystem != nullptr && renderSystem->IsGLStarted()) {
            Common()->Printf("spawning a repeater, shutting down OpenGL\n");
            Sys_ShowConsole(1, false);
            renderSystem->StopOpenGL();
        }
        if (soundSystem != nullptr) {
            soundSystem->SetMute(false);
            soundSystem->StopHardware();
        }
        asyncRepeater.Spawn();
        if (!asyncRepeater.IsActive()) {
            netDemo.Stop();
            return false;
        }
    }

    hxFile* file = netDemo.File();
    const int gameTime = asyncClient.ReadDemoState(file, serverDemo);
    if (asyncClient.GetState() != CS_INGAME) {
        Refuse("damaged network demo: the client block does not fit the file");
        return false;
    }
    asyncClient.SetPlayingDemo(true, serverDemo, timeDemo);
    hxAsyncNetwork::clientActive = true;
    hxDict userInfo[SESSION_MAX_CLIENTS];
    hxDict serverInfo;
    hxDict synced;
    bool dictsFit = true;
    for (hxDict& info : userInfo) dictsFit = dictsFit && hxDemo::ReadDict(file, info);
    dictsFit = dictsFit && hxDemo::ReadDict(file, serverInfo) && hxDemo::ReadDict(file, synced);
    if (!dictsFit) {
        Refuse("damaged network demo: a dictionary does not fit the file");
        return false;
    }
    for (int i = 0; i < SESSION_MAX_CLIENTS; i++) SessionLocal().UserInfo(i) = userInfo[i];

    if (RelayActive()) asyncRepeater.PrepareViewersForMap();
    SessionLocal().StoreServerInfo(&serverInfo);
    if (game != nullptr) game->SetServerInfoDict(&SessionLocal().ServerInfo());
    try {
        if (!SessionLocal().ChangeMap()) {
            Refuse("the demo's map did not load");
            return false;
        }
        asyncClient.CheckDemoDeclChecksum();
        if (game != nullptr) {
            game->SetDemoState(DEMO_PLAYING, serverDemo, timeDemo);
            for (int i = 0; i < SESSION_MAX_CLIENTS; i++) game->SetClientUserInfo(i, &SessionLocal().UserInfo(i), false);
        }
        // A demo file comes from anywhere and keeps what its server sent: it sets no more than
        // that server could have.
        asyncClient.ApplySyncedCVars(synced);
        if (game != nullptr) game->ReadDemoNetworkState(gameTime, file, asyncClient.GetClientNum());
    } catch (hxException&) {
        // The error was printed; the session stops with the demo.
        SessionLocal().HaltSession();
        return false;
    }
    // The game refuses a network state that does not fit by stopping the demo.
    if (netDemo.State() != DEMO_PLAYING) return false;
    saved.timeDemo = timeDemo;
    if (timeDemo) {
        saved.startTime = int(Sys_ElapsedMs());
        // Frames drawn, not game frames: a time demo measures the renderer.
        saved.startFrame = tr.frameCount;
        // Frames as fast as they go would play the sounds as a rattle; the report unmutes.
        if (soundSystem != nullptr) soundSystem->SetMute(true);
    }
    if (RelayActive()) asyncRepeater.MapLoaded();
    return true;
}
