// The common frame and the asynchronous tick.
#include "framework/CommonLocal.h"

#include "baselib/Exception.h"
#include "baselib/simd/Simd.h"
#include "framework/console/CVar.h"
#include "framework/EventLoop.h"
#include "framework/GameBinding.h"
#include "framework/Tools.h"
#include "framework/session/SessionLocal.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/async/AsyncServer.h"
#include "gui/UserInterface.h"
#include "renderer/RenderSystem.h"
#include "renderer/world/RenderWorld.h"
#include "sound/SoundSystem.h"
#include "sys/Platform.h"

#include <cstring>

namespace {

hxCVar com_preciseTic("com_preciseTic", "1", CVF_BOOL | CVF_SYSTEM, "run one game tick every async thread update");
// A text variable: what is typed stays as typed, and the tick reads it within its range.
hxCVar timescale("timescale", "1", CVF_SYSTEM, "scales the time", 0.1f, 10.0f);
constexpr float MIN_TIMESCALE = 0.1f;
constexpr float MAX_TIMESCALE = 10.0f;
hxCVar com_asyncSound("com_asyncSound", "1", CVF_INTEGER | CVF_SYSTEM,
                      "0: mix sound inline, 1: memory mapped async mix, 2: callback mixing, 3: write async mix",
                      0.0f, 1.0f);
hxCVar com_speeds("com_speeds", "0", CVF_BOOL | CVF_SYSTEM | CVF_NOT_CHEAT, "show engine timings");
hxCVar com_forceGenericSIMD("com_forceGenericSIMD", "0", CVF_BOOL | CVF_SYSTEM | CVF_NOT_CHEAT,
                            "force generic platform independent SIMD");

}  // namespace

// Filled by the session and the network layer during a frame and printed by com_speeds.
int timeGameFrame = 0;
int timeFrontEnd = 0;
int timeBackEnd = 0;
int timeWaiting = 0;
int timeDrawing = 0;
// Whether the game frame being run is the last of the server's batch; true between batches.
bool lastGameFrame = true;

void hxCommonLocal::SelectSimdProcessor() {
    hxSIMD::SelectProcessor("engine", com_forceGenericSIMD.BoolValue());
    com_forceGenericSIMD.ClearModified();
}

// Only a network game ticks at its server's rate: the session keeps the last server's rate after
// the game ends, and a rate above 0 guards the division.
int hxCommonLocal::GetGameTicRate() const {
    if (session != nullptr && session->IsNetworkGame() && session->GameFrameRate() > 0) return session->GameFrameRate();
    return 60;
}

int hxCommonLocal::GetGameTicMsec() const {
    if (session != nullptr && session->IsNetworkGame() && session->GameFrameRate() > 0) {
        return 1000 / session->GameFrameRate();
    }
    return 16;
}

void hxCommonLocal::Frame() {
    try {
        if (hxLib::cvarService->GetCVarBool("r_videoSettingsFailed") && !editorFocus) {
            // The video mode the settings asked for did not start: the player is told, and the
            // menu drops its aspect choice. The box does not wait for its answer: a waiting box
            // holds the frame, and a client started with "+connect" would never join.
            hxSessionLocal& local = SessionLocal();
            if (hxUserInterface* gui = local.ActiveGui()) gui->ForwardNamedEvent("forceAspect0");
            local.MessageBox(MSGBOX_SINGLE_A, GetLocalizedString("#str_104853"), GetLocalizedString("#str_100626"), false);
            hxLib::cvarService->SetCVarBool("r_videoSettingsFailed", false, 0);
        }

        // A line typed on the terminal becomes a console event, run by this frame's event loop.
        Sys_ReadConsoleLine();

        WriteConfigurationIfModified();
        if (com_forceGenericSIMD.IsModified()) SelectSimdProcessor();
        ApplyLanguageSelection();
        if (game != nullptr) gameDebugHud = game->IsDebugHudOn();

        eventLoop.RunEventLoop(true);

        frameTime = TicCount() * GetGameTicMsec();
        comFrameTime = frameTime;
        // A network client's debug drawings are the game's to drop, as it reads each snapshot.
        if (!hxAsyncNetwork::clientActive && session != nullptr && session->RenderWorld() != nullptr) {
            // The model viewer keeps every drawing while it is open.
            const bool modelViewer = editorTools->IsToolActive(TOOL_MODEL_VIEWER) != 0;
            session->RenderWorld()->ClearDebugOlderThan(modelViewer ? 0 : frameTime);
        }

        soundSystem->RefreshVolumeFromCvar();
        hxAsyncNetwork::RunFrame();

        if (session != nullptr) {
            if (session->IsNetworkGame()) {
                if (hxLib::cvarService->GetCVarInteger("net_serverDedicated") != 1) {
                    session->ApplyMultiplayerSettings();
                    session->RefreshScreen(false);
                }
            } else {
                session->Frame();
                session->RefreshScreen(false);
            }
        }

        R_RestoreSavedSMPState();
        Com_StartGraphicsIfClient();   // a "connect" made this process a client

        if (com_speeds.BoolValue() || gameDebugHud) {
            const int now = Milliseconds();
            const int total = now - lastSpeedsTime;
            lastSpeedsTime = now;
            if (com_speeds.BoolValue()) {
                Printf("frame:%i all:%3i gfr:%3i rf:%3i bk:%3i w:(%d)\n", frameCount, total, timeGameFrame,
                       timeFrontEnd, timeBackEnd, timeWaiting);
            }
            timeWaiting = 0;
            timeGameFrame = 0;
            timeDrawing = 0;
        }

        frameCount++;
        hxLib::frameNumber = frameCount;

        if (!Sys_FPUStackIsEmpty()) {
            Printf("%s", Sys_FPUStateText());
            FatalError("hxCommon::Frame: the FPU stack is not empty at the end of the frame\n");
        }
    } catch (hxException&) {
        // The error was printed; the map ends now and the next frame starts as usual. A server
        // left without its map serves nothing: it stops, as when its map fails to load.
        HaltSessionAfterError();
        if (hxAsyncNetwork::serverActive && !SessionLocal().MapRunning()) asyncServer.Kill();
    }
}

void hxCommonLocal::LoadingFrame(bool executeCommands, bool runNetwork) {
    soundSystem->RefreshVolumeFromCvar();
    if (runNetwork) hxAsyncNetwork::RunFrame();
    if (session != nullptr) {
        session->Frame();
        session->RefreshScreen(false);
    }
    Sys_ReadConsoleLine();
    eventLoop.RunEventLoop(executeCommands);
    frameTime = TicCount() * GetGameTicMsec();
    comFrameTime = frameTime;
}

void hxCommonLocal::AsyncTick() {
    if (shuttingDown.load()) return;

    const int now = Milliseconds();
    const int ticMsec = GetGameTicMsec();
    if (lastTicTime == 0) lastTicTime = now - ticMsec;

    if (com_preciseTic.IntegerValue() == 0) {
        RunAsyncTic();
        return;
    }

    int ticLength = ticMsec;
    // A scale of 0 (or text that reads as none) would make a tic endless.
    float scale = timescale.FloatValue();
    if (!(scale >= MIN_TIMESCALE)) scale = MIN_TIMESCALE;
    if (scale > MAX_TIMESCALE) scale = MAX_TIMESCALE;
    if (scale != 1.0f) {
        // In single precision, so 16 ms at 0.1 is 160 ms, not 159.
        const float scaled = static_cast<float>(ticMsec) / scale;
        ticLength = scaled >= 1.0f ? static_cast<int>(scaled) : 1;
    }

    // After a stall at normal speed at most 10 tics are caught up.
    if (scale == 1.0f && lastTicTime + MAX_RESYNC_TICS * ticMsec < now) {
        lastTicTime = now - MAX_RESYNC_TICS * ticMsec;
    }

    while (lastTicTime + ticLength <= now) {
        RunAsyncTic();
        lastTicTime += ticLength;
    }
}

void hxCommonLocal::RunAsyncTic() {
    const int tic = ticCount.load(std::memory_order_relaxed);
    hxAsyncStats& stat = asyncStats[tic & (MAX_ASYNC_STATS - 1)];
    memset(&stat, 0, sizeof(stat));
    stat.startMs = Milliseconds();
    stat.sinceLastMs = stat.startMs - asyncStats[(tic - 1) & (MAX_ASYNC_STATS - 1)].startMs;

    if (com_asyncSound.IntegerValue() == 1) {
        Sys_LockSection(CRITICAL_SECTION_ZERO);
        soundSystem->MixSamples(stat.startMs);
        Sys_UnlockSection(CRITICAL_SECTION_ZERO);
    }

    ticCount.fetch_add(1, std::memory_order_release);
    stat.durationMs = Milliseconds() - stat.startMs;
}
