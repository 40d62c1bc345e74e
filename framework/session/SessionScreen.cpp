// Screen drawing: what is on the screen each time the engine draws (the loading screen, a GUI,
// a render demo, the game's view or black), the fade wipe, the view-angle graph, the console,
// and the watchdog that opens the main menu when there is nothing to show.
#include "framework/session/SessionLocal.h"

#include "baselib/Lib.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "framework/console/Console.h"
#include "framework/GameBinding.h"
#include "framework/Tools.h"
#include "framework/console/KeyInput.h"
#include "framework/async/AsyncClient.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/async/AsyncServer.h"
#include "framework/async/ServerBrowserLists.h"
#include "framework/decl/DeclManager.h"
#include "gui/UserInterface.h"
#include "renderer/RenderSystem.h"
#include "renderer/world/RenderWorld.h"
#include "sound/SoundSystem.h"
#include "sys/Platform.h"
#include "sys/Sys.h"

// The common frame's timing figures (CommonFrame.cpp).
extern int timeFrontEnd;
// RefreshScreen hands the first two to FinishFrame to be filled in. DrawScreen adds the game
// view's time to the third.
extern int timeBackEnd;
extern int timeDrawing;

namespace {

// Full-screen rectangles here are given in these 640 by 480 units, whatever size StartFrame is
// told the screen has.
constexpr float SCREEN_WIDTH = 640.0f;
constexpr float SCREEN_HEIGHT = 480.0f;
// The count must exceed this, so the menu opens on the sixth empty draw in a row, not the fifth.
constexpr int WATCHDOG_FRAMES = 5;

// Both colour calls set the same opaque black; the flag only picks which of the two setters is
// used. Without a renderer nothing is drawn.
void FillBlack(const hxMaterial* white, bool asVector) {
    if (renderSystem == nullptr) return;
    if (asVector) renderSystem->SetDrawColorVec(hxVec4(0.0f, 0.0f, 0.0f, 1.0f));
    else renderSystem->SetDrawColor(0.0f, 0.0f, 0.0f, 1.0f);
    renderSystem->DrawImageRect(0.0f, 0.0f, SCREEN_WIDTH, SCREEN_HEIGHT, 0.0f, 0.0f, 1.0f, 1.0f, white);
}

}  // namespace

void hxSessionLocal::RefreshScreen(bool outOfSequence) {
    // An editor tool that holds the display keeps the session from drawing over it.
    if (editorTools != nullptr && !editorTools->MayDraw()) return;
    // A nested call returns here, so one StartFrame is never followed by a second before its
    // FinishFrame. Any new return below this point must clear the flag, or the screen stops
    // refreshing for good.
    if (insideRefresh) return;
    insideRefresh = true;
    // A refresh from inside a long step (a load) gives the mouse back until the next frame takes it.
    if (outOfSequence && hxLib::systemService != nullptr) hxLib::systemService->CaptureMouse(false);
    if (renderSystem != nullptr) renderSystem->StartFrame(renderSystem->ScreenWidth(), renderSystem->ScreenHeight());
    DrawScreen();
    if (renderSystem != nullptr) {
        // The timing figures are only asked for when something is there to show them; otherwise
        // the two globals keep their old values.
        if (hxLib::cvarService->GetCVarBool("com_speeds") || debugHudOn) renderSystem->FinishFrame(&timeFrontEnd, &timeBackEnd, nullptr, nullptr);
        else renderSystem->FinishFrame(nullptr, nullptr, nullptr, nullptr);
    }
    insideRefresh = false;
}

// Picks one source per draw, and the first match wins: map change, load wait, test GUI, active
// GUI, demo playback, running map, and last the empty screen. The overlays at the end are drawn
// whichever branch ran.
void hxSessionLocal::DrawScreen() {
    const int now = comFrameTime;
    // Stays true in every branch that counts as having something to show; only the last one clears
    // it, which keeps the empty-draw count running.
    bool toTail = true;
    MainMenuServerLists().UpdateTooltip(guiActive != nullptr && guiActive == guiMainMenu);
    if (inMapChange) {
        if (guiLoading != nullptr) guiLoading->DrawFrame(now);
        if (guiActive != nullptr && guiActive == guiMsg) guiMsg->DrawFrame(now);
    } else if (loadScreenWait) {
        if (guiActive != nullptr) {
            // A message box is drawn over the GUI it will return to, so that one goes first as its
            // background.
            if (guiActive == guiMsg && guiMsgRestore != nullptr) guiMsgRestore->DrawFrame(now);
            guiActive->DrawFrame(now);
        } else {
            // The wait ends once no GUI is active any more. Sound comes back and pending input is
            // dropped, so keys pressed during the load do not reach the game. The map itself is
            // drawn from the next call on.
            loadScreenWait = false;
            if (soundSystem != nullptr) soundSystem->ActivateSoundWorld(true);
            ClearInputEvents();
            hxKeyInput::ClearKeyStates();
        }
    } else if (guiTest != nullptr) {
        guiTest->DrawFrame(now);
    } else if (guiActive != nullptr && guiActive->StateInteger("gameDraw") == 0) {
        // These GUIs are worked in with the map in sight, so the game's view is drawn first and
        // the GUI over it.
        if ((guiActive == guiTakeNotes2 || guiActive == guiTakeNotes || guiActive == guiTakeNotesQA ||
             guiActive == guiEditCvars || guiActive == guiSpawn) &&
            !com_skipGameDraw.BoolValue() && game != nullptr) {
            game->DrawClientView(LocalClientNumber());
        }
        if (guiActive == guiMsg && guiMsgRestore != nullptr) guiMsgRestore->DrawFrame(now);
        if (IsNetworkGame() && game != nullptr && game->IsClientPlaying(LocalClientNumber()) && cvarSystem != nullptr) {
            cvarSystem->SetCVarBool("ui_chat", true);
            cvarSystem->SetModifiedFlags(CVF_USER_INFO);
        }
        guiActive->DrawFrame(now);
    } else if (readDemo != nullptr) {
        if (renderWorld != nullptr) {
            // When a second view is present it is rendered before the main one, so the main view
            // ends up on top.
            if (demoViewTime != 0) renderWorld->RenderScene(&demoViews[1], 0);
            renderWorld->RenderScene(&demoViews[0], 0);
        }
        if (renderSystem != nullptr) renderSystem->DrawDemoGuiModel();
    } else if (mapSpawned) {
        bool drew = false;
        const int client = LocalClientNumber();
        // A client number of -1 means there is no player to draw. The flag then stays false and
        // the screen is filled with black, so no stale picture is left.
        if (!com_skipGameDraw.BoolValue() && client >= 0 && game != nullptr) {
            const int start = msSource();
            drew = game->DrawClientView(client);
            timeDrawing += msSource() - start;
        }
        if (!drew) FillBlack(whiteMaterial, true);
        if (writeDemo != nullptr && renderSystem != nullptr) renderSystem->WriteGuiModelToDemo();
    } else {
        toTail = false;
        if (hxLib::cvarService->GetCVarInteger("com_allowConsole") == 1) {
            if (console != nullptr) console->Draw(true);
        } else {
            // Counts draws with nothing to show. The count goes back to 0 as soon as another
            // branch runs, so only an unbroken run of them opens the menu.
            emptyDrawCount++;
            if (emptyDrawCount > WATCHDOG_FRAMES) {
                hxLib::commonService->DeveloperWarning("hxSession: triggering mainmenu watchdog");
                emptyDrawCount = 0;
                StartMultiplayerMenu("");
            }
            FillBlack(whiteMaterial, false);
        }
    }
    if (toTail && emptyDrawCount != 0) {
        hxLib::commonService->DeveloperPrintf("hxSession: %d empty frame draws\n", emptyDrawCount);
        emptyDrawCount = 0;
    }
    // The order sets what covers what: the wipe lies over the picture, the angle graph over the
    // wipe, and the console over both.
    DrawWipe();
    DrawAngleGraph();
    if (console != nullptr) console->Draw(false);
}

// Returns the slot whose view is drawn, or -1 when a server has none to show. Callers must be
// ready for -1 before using it as an index.
int hxSessionLocal::LocalClientNumber() {
    if (hxAsyncNetwork::clientActive) return asyncClient.GetClientNum();
    if (hxAsyncNetwork::serverActive) {
        // The host's own slot, which the server sets up first (so 0), and -1 until it has: a bare 0
        // would then draw whichever player holds slot 0.
        if (hxLib::cvarService->GetCVarInteger("net_serverDedicated") == 0) return asyncServer.GetLocalClientNum();
        // A dedicated server has no player of its own, so it watches the slot named by the cvar,
        // and only while that client is in the game.
        const int drawn = hxLib::cvarService->GetCVarInteger("net_serverDrawClient");
        return asyncServer.IsClientInGame(drawn) ? drawn : -1;
    }
    return 0;
}

// ---- wipes ---------------------------------------------------------------------------------

void hxSessionLocal::BeginWipe(const char* materialName, bool hold) {
    // Closed before the DrawScreen call below, which ends by drawing the console.
    if (console != nullptr) console->Close();
    if (renderSystem != nullptr) renderSystem->CropRenderSize(640, 480, true, false);
    if (renderWorld != nullptr) renderWorld->PushEntityDefs();
    lastTicOfFrame = true;
    DrawScreen();
    if (renderSystem != nullptr) renderSystem->UnCrop();
    wipeMaterial = declManager != nullptr ? declManager->FindMaterial(materialName, false) : nullptr;
    wipeStartTic = ticSource();
    // Seconds become tics, rounded down: with 1 second and 16 ms tics, 1000 / 16 = 62.5 gives 62.
    // A setting of 0 makes start and stop equal, which DrawWipe takes as no wipe.
    wipeStopTic = wipeStartTic + int(1000.0f * com_wipeSeconds.FloatValue() / float(TicMsec()));
    wipeHold = hold;
}

// Blocks until the wipe has run its length, redrawing the screen all the while.
void hxSessionLocal::FinishWipe() {
    // With the tic counter still at 0 the loop below could wait for a tic that never comes, so the
    // wipe is dropped and the screen drawn once.
    if (ticSource() == 0) {
        wipeStopTic = 0;
        RefreshScreen(true);
        return;
    }
    while (ticSource() - wipeStopTic < 0) {
        // Keeps these repeated redraws from adding up to the watchdog's limit and opening the menu
        // in the middle of a wipe.
        emptyDrawCount = 0;
        RefreshScreen(true);
        // A screen between tics is the same screen: sleep instead of spinning.
        sleepMs(1);
    }
}

void hxSessionLocal::DrawWipe() {
    // Equal or reversed ends mean there is no wipe. This also keeps the division below from
    // dividing by zero.
    if (wipeStartTic >= wipeStopTic) return;
    const int now = ticSource();
    // A held wipe goes on being drawn after its stop tic; others end there.
    if (!wipeHold && now >= wipeStopTic) return;
    if (renderSystem == nullptr) return;
    // Runs from 0 at the start to 1 at the stop tic: with start 100 and stop 162, tic 131 gives 31
    // / 62 = 0.5.
    const float alpha = float(now - wipeStartTic) / float(wipeStopTic - wipeStartTic);
    renderSystem->SetDrawColor(1.0f, 1.0f, 1.0f, alpha);
    renderSystem->DrawImageRect(0.0f, 0.0f, SCREEN_WIDTH, SCREEN_HEIGHT, 0.0f, 0.0f, 1.0f, 1.0f, wipeMaterial);
}

void hxSessionLocal::DrawAngleGraph() {
    if (!com_showAngles.BoolValue() || renderSystem == nullptr) return;
    renderSystem->SetDrawColor(0.1f, 0.1f, 0.1f, 1.0f);
    renderSystem->DrawImageRect(0.0f, 352.0f, 192.0f, 128.0f, 0.0f, 0.0f, 1.0f, 1.0f, whiteMaterial);
    renderSystem->SetDrawColor(0.9f, 0.9f, 0.9f, 1.0f);
    for (int i = 0; i < 60; i++) {
        // Bars run from oldest to newest: the first shows tic ticLatch - 60, the last ticLatch -
        // 1.
        const hxUserCmd cmd = UsercmdGenLocal().TicCmd(ticLatch - 60 + i);
        // Takes the high byte of the 16-bit angle and keeps its low seven bits, so the height is 0
        // to 127 and repeats every half turn: 0x4000 and 0xC000 both give 64.
        const int v = (uint16_t(cmd.angles[1]) >> 8) & 127;
        // Bars stand 3 units apart on the bottom edge, the last at x 177, and at most 127 high, so
        // they stay inside the 192 by 128 panel.
        renderSystem->DrawImageRect(float(3 * i), float(480 - v), 1.0f, float(v), 0.0f, 0.0f, 1.0f, 1.0f, whiteMaterial);
    }
}
