// The session frame: waiting for the next asynchronous tic, deciding how many game tics are
// owed, running them with their user commands (or a command demo's), logging them, and the
// session commands the game answers with.
#include "framework/session/SessionLocal.h"

#include "baselib/Lib.h"
#include "baselib/containers/CmdArgs.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/GameBinding.h"
#include "framework/Tools.h"
#include "framework/console/Console.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "framework/files/PathValidator.h"
#include "gui/UserInterface.h"
#include "renderer/world/RenderWorld.h"
#include "sound/SoundSystem.h"
#include "sys/Sys.h"

#include <cstring>

// The common frame's timing figures (CommonFrame.cpp).
extern int timeGameFrame;
// Set by each Frame that reaches the tic wait to the milliseconds spent there, while timeGameFrame
// is added to by every game tic.
extern int timeWaiting;

namespace {

// A frame never waits longer than this for the timer thread: a clock that stopped (a test, a
// thread that died) must not hang the engine.
constexpr int MAX_TIC_WAIT_MS = 1000;
// Tics owed beyond this are dropped, so a long stall does not end in a burst of game tics.
constexpr int MAX_CATCH_UP_TICS = 10;

// Writes the low byte first by shifting, so a record has the same bytes whatever the machine's
// byte order: 0x1234 is stored as 34 12.
void PutLE16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void PutLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}
uint16_t GetLE16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or more
// would be shifted into the sign bit.
uint32_t GetLE32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Takes the pointer by reference and clears it, which is how later tics see that no command demo
// is open. Without a file system the file object is deleted directly.
void CloseCommandDemo(hxFile*& file) {
    if (hxLib::fileService != nullptr) hxLib::fileService->CloseFile(file);
    else delete file;
    file = nullptr;
}

}  // namespace

// ---- command-demo records ------------------------------------------------------------------

// Offsets as the command lies in memory: 21 and 34-35 are padding, written as zero.
void WriteCommandDemoRecord(const hxUserCmd& cmd, int32_t consistency, uint8_t out[COMMAND_DEMO_RECORD_SIZE]) {
    // Clearing the whole record first keeps the padding bytes fixed, so equal commands give equal
    // records. The last field ends at byte 43, so the record needs at least 44 bytes.
    std::memset(out, 0, COMMAND_DEMO_RECORD_SIZE);
    PutLE32(out + 0, uint32_t(cmd.gameFrame));
    PutLE32(out + 4, uint32_t(cmd.gameTime));
    PutLE32(out + 8, uint32_t(cmd.realTime));
    PutLE32(out + 12, uint32_t(cmd.duplicateCount));
    PutLE16(out + 16, cmd.buttons);
    out[18] = uint8_t(cmd.forwardmove);
    out[19] = uint8_t(cmd.rightmove);
    out[20] = uint8_t(cmd.upmove);
    // The three angles take offsets 22, 24 and 26.
    for (int i = 0; i < 3; i++) PutLE16(out + 22 + 2 * i, uint16_t(cmd.angles[i]));
    PutLE16(out + 28, uint16_t(cmd.mx));
    PutLE16(out + 30, uint16_t(cmd.my));
    out[32] = uint8_t(cmd.impulse);
    out[33] = cmd.flags;
    PutLE32(out + 36, uint32_t(cmd.sampleTic));
    PutLE32(out + 40, uint32_t(consistency));
}

void ReadCommandDemoRecord(const uint8_t in[COMMAND_DEMO_RECORD_SIZE], hxUserCmd& cmd, int32_t& consistency) {
    // Starts from default values, so nothing from an earlier command survives in the caller's
    // object. The offsets below must match those of WriteCommandDemoRecord one for one.
    cmd = hxUserCmd{};
    cmd.gameFrame = int32_t(GetLE32(in + 0));
    cmd.gameTime = int32_t(GetLE32(in + 4));
    cmd.realTime = int32_t(GetLE32(in + 8));
    cmd.duplicateCount = int32_t(GetLE32(in + 12));
    cmd.buttons = GetLE16(in + 16);
    // The cast back to a signed type restores negative moves: -2 was written as 0xFE and reads as
    // -2 again.
    cmd.forwardmove = int8_t(in[18]);
    cmd.rightmove = int8_t(in[19]);
    cmd.upmove = int8_t(in[20]);
    for (int i = 0; i < 3; i++) cmd.angles[i] = int16_t(GetLE16(in + 22 + 2 * i));
    cmd.mx = int16_t(GetLE16(in + 28));
    cmd.my = int16_t(GetLE16(in + 30));
    cmd.impulse = int8_t(in[32]);
    cmd.flags = in[33];
    cmd.sampleTic = int32_t(GetLE32(in + 36));
    consistency = int32_t(GetLE32(in + 40));
}

// ---- the frame -----------------------------------------------------------------------------

void hxSessionLocal::UpdateMouseCapture() {
    if (hxLib::systemService == nullptr) return;
    const bool editorActive = hxLib::commonService != nullptr && hxLib::commonService->IsEditorActive();
    const bool consoleOpen = console != nullptr && console->Active();
    // The game holds the mouse only while neither the console nor an editor is open.
    hxLib::systemService->CaptureMouse(!consoleOpen && !editorActive);
}

// A network game's frame runs in the network layer, never in Frame: an open console on a
// connected client would otherwise leave the pointer with the game.
void hxSessionLocal::ApplyMultiplayerSettings() { UpdateMouseCapture(); }

void hxSessionLocal::Frame() {
    // With asynchronous sound off, mixing is done here. It comes ahead of the editor's early
    // return, so sound is mixed in those frames too.
    if (hxLib::cvarService->GetCVarInteger("com_asyncSound") == 0 && soundSystem != nullptr) {
        soundSystem->MixSamples(msSource());
    }

    // An open level or GUI editor runs the frame itself.
    const bool editorActive = hxLib::commonService != nullptr && hxLib::commonService->IsEditorActive();
    if (editorActive && editorTools->IsToolActive(TOOL_LEVEL_EDITOR | TOOL_GUI_EDITOR) != 0) return;
    UpdateMouseCapture();

    if (movieCapture) WriteMovieFrames();

    // Tic wait. The counts are compared and subtracted as 32-bit signed values.
    const int now = ticSource();
    // If the tic clock has gone back, the latch follows it; otherwise the wait would last until
    // the clock caught up with the old value.
    if (ticLatch > now) ticLatch = now;
    // By default one new tic is awaited. The settings below replace this in turn, and the last one
    // that applies wins: com_fixedTic overrides the rest and removes the wait.
    int minTic = ticLatch + 1;
    if (com_minTics.IntegerValue() > 1) minTic = lastRunTic + com_minTics.IntegerValue();
    if (readDemo != nullptr) {
        // A timed demo, or one with a single frame read so far, does not wait; otherwise playback
        // waits until two tics past demoTic.
        minTic = (timedemoMode != 0 || demoFramesRead == 1) ? ticLatch : demoTic + 2;
    } else if (writeDemo != nullptr) {
        minTic = lastRunTic + 2;
    }
    if (com_fixedTic.IntegerValue() != 0) minTic = ticLatch;
    const int waitStart = msSource();
    ticLatch = ticSource();
    // The difference is tested rather than the two values, so the sign tells which is ahead. The
    // limit counts sleeps of one millisecond, so it holds even when the clocks stand still.
    for (int waited = 0; ticLatch - minTic < 0 && waited < MAX_TIC_WAIT_MS; waited++) {
        sleepMs(1);
        ticLatch = ticSource();
    }
    timeWaiting = msSource() - waitStart;

    GuiFrameEvents();

    // Demo playback takes the place of the game: no user command is built and no game tic runs in
    // such a frame.
    if (readDemo != nullptr) {
        AdvanceDemoPlayback(false);
        return;
    }

    // The command is built and thrown away, because each of these cases returns below before a
    // game tic could use it.
    if (!mapSpawned || guiActive != nullptr) (void)UsercmdGenLocal().BuildCommand();
    if (!mapSpawned || loadScreenWait) {
        if (game != nullptr) game->RunIdleFrame();
        return;
    }
    if (guiActive != nullptr) {
        // Marks the tics as run while a GUI is up, so closing it does not leave the game owing all
        // the time spent there.
        lastRunTic = ticLatch;
        return;
    }
    if (IsNetworkGame()) return;

    // User info goes to the game only after a change. The flag is cleared last, so the same change
    // is not sent again next frame.
    if (cvarSystem != nullptr && (cvarSystem->GetModifiedFlags() & CVF_USER_INFO) != 0) {
        if (const hxDict* info = cvarSystem->MoveCVarsToDict(CVF_USER_INFO)) spawnData.clientUserInfo[0] = *info;
        if (game != nullptr) game->SetClientUserInfo(0, &spawnData.clientUserInfo[0], hxAsyncNetwork::clientActive);
        cvarSystem->ClearModifiedFlags(CVF_USER_INFO);
    }

    int numCmdsToRun = ticLatch - lastRunTic;
    if (hitchMs != 0) {
        // Time lost to a hitch is not made up. If a tic were 16 ms, a hitch of 100 ms would skip 6
        // whole tics, and the remainder is discarded.
        const int skip = hitchMs / TicMsec();
        hitchMs = 0;
        lastRunTic += skip;
        numCmdsToRun -= skip;
    }
    // From here on the number of tics is steered through lastRunTic, and the loop below takes its
    // count from it. After 25 owed tics, lastRunTic is set so that 10 remain.
    if (numCmdsToRun > MAX_CATCH_UP_TICS) lastRunTic = ticLatch - MAX_CATCH_UP_TICS;

    if (writeDemo != nullptr) {
        // Recording runs exactly two tics per frame, which is what the wait above asked for; fewer
        // is an error.
        if (numCmdsToRun < 2) hxLib::commonService->Error("hxSessionLocal::Frame: numCmdsToRun < fixedTic");
        lastRunTic = ticLatch - 2;
    } else if (com_fixedTic.IntegerValue() > 0) {
        lastRunTic = ticLatch - com_fixedTic.IntegerValue();
    } else if (movieCapture) {
        lastRunTic = ticLatch - com_aviDemoTics.IntegerValue();
    }

    if (hxLib::cvarService->GetCVarBool("com_syncGameFrame")) syncOneFrame = true;
    // Overrides all choices above with a single tic. The request is used up here, and the tic
    // itself may raise it again.
    if (syncOneFrame) {
        lastRunTic = ticLatch - 1;
        syncOneFrame = false;
    }

    if (com_showTics.BoolValue()) hxLib::commonService->Printf("%i ", ticLatch - lastRunTic);

    // Counted before the loop, because RunOneGameTic moves lastRunTic forward with every live
    // command.
    const int n = ticLatch - lastRunTic;
    for (int i = 0; i < n; i++) {
        lastTicOfFrame = i == n - 1;
        RunOneGameTic(1);
        // A tic may end the map or ask for synchronisation. The remaining tics are then not run,
        // and a requested sync makes the next frame that gets this far run just one.
        if (!mapSpawned || syncOneFrame) break;
    }

    if (renderWorld != nullptr) renderWorld->PushEntityDefs();
    // Left true between frames, so a tic run outside this loop counts as the last of its frame.
    lastTicOfFrame = true;
    debugHudOn = game != nullptr && game->IsDebugHudOn();
}

// ---- one game tic --------------------------------------------------------------------------

void hxSessionLocal::RunOneGameTic(int frameFlag) {
    // Every client slot starts zeroed, and only slot 0, the local player, is filled in below.
    hxUserCmd cmds[SESSION_MAX_CLIENTS] = {};
    int32_t expected = 0;
    bool fromDemo = false;

    if (commandDemoFile != nullptr) {
        uint8_t record[COMMAND_DEMO_RECORD_SIZE];
        // A record cut short ends the demo as the end of the file does: no half command runs.
        if (commandDemoFile->Read(record, COMMAND_DEMO_RECORD_SIZE) != COMMAND_DEMO_RECORD_SIZE) {
            hxLib::commonService->Printf("Command demo completed at logIndex %i\n", logIndex);
            CloseCommandDemo(commandDemoFile);
            // When a movie was being captured from the command demo, the end of the demo ends the
            // capture and the session too.
            if (movieCapture) {
                EndMovieCapture();
                Shutdown();
                // The session is shut down: no game is left to run this tic's frame in.
                return;
            }
        } else {
            ReadCommandDemoRecord(record, cmds[0], expected);
            fromDemo = true;
        }
    }
    // Also reached in the tic where a command demo ran out without a movie capture: play carries
    // on with live input. A recorded command does not advance lastRunTic.
    if (!fromDemo) {
        cmds[0] = UsercmdGenLocal().BuildCommand();
        lastRunTic++;
    }

    // Zeroed, so without a game there is no session command and no sync request.
    hxGameReturn ret{};
    if (game != nullptr) {
        const int start = msSource();
        ret = game->RunFrame(cmds, editorTools->IsToolActive(-1), frameFlag != 0 && lastTicOfFrame, -1);
        timeGameFrame += msSource() - start;
    }
    // Forces a terminator, so the string reads below stay within the buffer whatever the game
    // wrote.
    ret.sessionCommand[sizeof(ret.sessionCommand) - 1] = '\0';

    // The game's hash after the tic must equal the recorded one. A difference means the replay has
    // diverged from the recording, so the session halts before the tic is logged.
    if (fromDemo && ret.consistencyHash != expected) {
        hxLib::commonService->Printf("Consistency failure on logIndex %i\n", logIndex);
        HaltSession();
        return;
    }

    // Once the log is full, logIndex stays at COMMAND_LOG_ENTRIES and further tics are not
    // recorded.
    if (logIndex < COMMAND_LOG_ENTRIES) {
        commandLog[logIndex].cmd = cmds[0];
        commandLog[logIndex].consistencyHash = ret.consistencyHash;
        logIndex++;
    }

    // Overwritten by each tic, so the request comes from the latest one. Frame checks it right
    // after this call.
    syncOneFrame = ret.syncNextGameFrame;

    if (ret.sessionCommand[0] == '\0') return;
    const hxCmdArgs args(ret.sessionCommand, false);
    const char* word = args.Argv(0);
    if (hxStr::CompareNoCase(word, "map") == 0 || hxStr::CompareNoCase(word, "devmap") == 0) {
        // The name goes into a file name: it stays below the search path.
        if (!hxIsSafeRelativePath(args.Argv(1))) {
            hxLib::commonService->Printf("Couldn't load %s\n", args.Argv(1));
            return;
        }
        if (hxStr::CompareNoCase(word, "map") == 0) {
            // On "map" the players' persistent state is fetched while the old game is still there,
            // before GoToMap. A client without any is cleared so that stale values do not carry
            // over. "devmap" leaves the stored state as it is.
            for (int i = 0; i < clientCount && i < SESSION_MAX_CLIENTS; i++) {
                const hxDict* info = game != nullptr ? game->GetClientPersistentInfo(i) : nullptr;
                if (info != nullptr) spawnData.clientPersistentInfo[i] = *info;
                else spawnData.clientPersistentInfo[i].Clear();
            }
            // The key is removed or set here to match the command word, so a "map" after a
            // "devmap" does not inherit it.
            spawnData.serverInfo.Delete("devmap");
        } else {
            spawnData.serverInfo.Set("devmap", "1");
        }
        const hxStr mapName(args.Argv(1));
        const hxStr filter(args.Argv(2));
        GoToMap(mapName.Text(), filter.Text());
    } else if (hxStr::CompareNoCase(word, "died") == 0) {
        // The map is released before the restart menu opens, and the menu's cursor is put at the
        // origin.
        ReleaseMap();
        SetGUI(guiRestartMenu, nullptr);
        if (guiRestartMenu != nullptr) guiRestartMenu->PlaceCursor(0.0f, 0.0f);
    } else if (hxStr::CompareNoCase(word, "disconnect") == 0) {
        // The recording is stopped ahead of the disconnect, in the same piece of command text.
        if (cmdSystem != nullptr) cmdSystem->BufferCommandText(CMDMODE_INSERT, "stoprecording ; disconnect");
    } else if (hxStr::CompareNoCase(word, "objectiveFailed") == 0) {
        // Only raises a flag; the map keeps running.
        objectiveFailed = true;
    } else if (hxStr::CompareNoCase(word, "endOfGame") == 0) {
        // Without a game-over GUI the end of the game falls back to leaving the session as
        // "disconnect" does.
        if (guiGameOver != nullptr) SetGUI(guiGameOver, nullptr);
        else if (cmdSystem != nullptr) cmdSystem->BufferCommandText(CMDMODE_INSERT, "stoprecording ; disconnect");
    }
}
