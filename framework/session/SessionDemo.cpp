// Render demos: recording and stopping, playback paced against the tics (with the timed
// playback's frame rate), demo shots, free demo names, and movie capture as numbered
// screenshots with the parameter file of an outside RoQ encoder.
#include "framework/session/SessionLocal.h"

#include "baselib/Lib.h"
#include "framework/console/CVar.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/console/Console.h"
#include "framework/files/DemoFile.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "framework/files/PathValidator.h"
#include "renderer/RenderSystem.h"
#include "renderer/world/RenderWorld.h"
#include "sound/SoundSystem.h"

#include <algorithm>

namespace {

hxCommon* Common() { return hxLib::commonService; }

constexpr int DEMO_SOUND_WORLD = 1;
constexpr int MAX_DEMO_CATCH_UP = 4;
constexpr int MAX_FREE_DEMO_NAMES = 999;

}  // namespace

void hxSessionLocal::StartRecordingRenderDemo(const char* demoName) {
    if (writeDemo != nullptr) {
        StopRecordingRenderDemo();
        return;
    }
    if (demoName == nullptr || demoName[0] == '\0') {
        Common()->Printf("hxSessionLocal::StartRecordingRenderDemo: no name specified\n");
        return;
    }
    if (readDemo != nullptr) {
        Common()->Printf("hxSessionLocal::StartRecordingRenderDemo: can't write a render demo while playing one back\n");
        return;
    }
    if (console != nullptr) console->Close();
    // The name can come from a remote console: it stays below the save path.
    auto* demo = new hxDemoFile;
    if (!hxIsSafeRelativePath(demoName) || !demo->OpenForWriting(demoName)) {
        Common()->Printf("error opening %s\n", demoName);
        delete demo;
        writeDemo = nullptr;
        return;
    }
    writeDemo = demo;
    R_SetRenderDemoFile(writeDemo);
    Common()->Printf("recording to %s\n", writeDemo->GetName());
    writeDemo->ResetStats();
    writeDemo->WriteChar(char(RDEMO_TOKEN_VERSION));
    writeDemo->WriteInt(0);
    if (soundSystem != nullptr) soundSystem->StartSoundDemoRecording(DEMO_SOUND_WORLD, writeDemo);
    if (renderWorld != nullptr) renderWorld->WriteWorldToDemo(writeDemo);
}

void hxSessionLocal::StopRecordingRenderDemo() {
    if (writeDemo == nullptr) {
        Common()->Printf("hxSessionLocal::StopRecordingRenderDemo: not recording\n");
        return;
    }
    if (soundSystem != nullptr) soundSystem->StopSoundDemoRecording(DEMO_SOUND_WORLD);
    Common()->Printf("stopped recording %s.\n", writeDemo->GetName());
    if (com_profileDemo.BoolValue()) writeDemo->PrintStats();
    R_SetRenderDemoFile(nullptr);
    writeDemo->Close();
    delete writeDemo;
    writeDemo = nullptr;
}

void hxSessionLocal::AdvanceDemoPlayback(bool singleFrameOnly) {
    if (readDemo == nullptr) return;
    if (demoTic == -1) demoTic = ticLatch - 1;
    int skip = 0;
    if (!movieCapture && timedemoMode == 0 && !singleFrameOnly) {
        skip = std::min((ticLatch - demoTic) / 2 - 1, MAX_DEMO_CATCH_UP);
        demoTic = ticLatch - (ticLatch - demoTic) % 2;
    } else {
        demoTic = ticLatch;
    }

    while (skip >= 0) {
        char token = char(RDEMO_TOKEN_FINISHED);
        // A failed read, a truncated file included, reads as the end.
        if (readDemo->ReadChar(token) != 1) token = char(RDEMO_TOKEN_FINISHED);
        const auto kind = static_cast<uint8_t>(token);
        if (kind == RDEMO_TOKEN_FINISHED) {
            // A demo shot keeps showing its one frame.
            if (demoFramesRead != 1) {
                HaltSession();
                // A playback started from the timed result's box has the screen now.
                if (readDemo == nullptr) StartMultiplayerMenu("");
            }
            break;
        }
        if (kind == RDEMO_TOKEN_RENDER) {
            if (renderWorld != nullptr && renderWorld->PlayDemoCommand(readDemo, &demoViews[0], &demoViews[1], &demoViewTime)) {
                skip--;
                demoFramesRead++;
            }
            // The world may have ended the demo (a damaged record closes the file).
            if (readDemo == nullptr) break;
        } else if (kind == RDEMO_TOKEN_SOUND) {
            if (soundSystem != nullptr) soundSystem->ProcessDemoCommand(DEMO_SOUND_WORLD, readDemo);
        } else if (kind == RDEMO_TOKEN_VERSION) {
            int32_t version = 0;
            readDemo->ReadInt(version);
            renderDemoVersion = version;
            Common()->Printf("reading a v%d render demo\n", renderDemoVersion);
            demoCounter = 0;
        } else {
            Common()->Error("Bad render demo token");
        }
    }
    if (com_showDemo.BoolValue()) {
        Common()->Printf("frame:%i DemoTic:%i latched:%i skip:%i\n", demoFramesRead, demoTic, ticLatch, skip);
    }
}

void hxSessionLocal::StopDemoPlayback() {
    if (readDemo == nullptr) {
        timedemoMode = 0;
        return;
    }
    const int now = msSource();
    EndMovieCapture();
    if (com_profileDemo.BoolValue()) readDemo->PrintStats();
    readDemo->Close();
    if (soundSystem != nullptr) soundSystem->StopEmittersByIndex(DEMO_SOUND_WORLD);
    Common()->Printf("stopped playing %s.\n", readDemo->GetName());
    delete readDemo;
    readDemo = nullptr;

    if (timedemoMode != 0) {
        const float seconds = float(now - timedemoStartMs) * 0.001f;
        const float fps = seconds > 0.0f ? float(demoFramesRead) / seconds : 0.0f;
        const hxStr line = SessionFormat("%i frames rendered in %3.1f seconds = %3.1f fps\n", demoFramesRead,
                                         double(seconds), double(fps));
        Common()->Printf("%s", line.Text());
        // Cleared before the box waits: a playback started from it sets its own mode.
        const int mode = timedemoMode;
        timedemoMode = 0;
        if (mode == 2) {
            if (cmdSystem != nullptr) cmdSystem->BufferCommandText(CMDMODE_APPEND, "quit\n");
        } else {
            if (soundSystem != nullptr) soundSystem->SetMute(true);
            MessageBox(MSGBOX_SINGLE_A, line.Text(), "Time Demo Results", true);
            if (soundSystem != nullptr) soundSystem->SetMute(false);
        }
    }
}

hxStr hxSessionLocal::FindFreeDemoName(const char* pattern) {
    for (int i = 0; i < MAX_FREE_DEMO_NAMES; i++) {
        hxStr name = SessionFormat(pattern, i);
        if (hxLib::fileService == nullptr || hxLib::fileService->ReadFile(name.Text(), nullptr, nullptr) <= 0) return name;
    }
    return SessionFormat(pattern, MAX_FREE_DEMO_NAMES - 1);
}

hxStr hxSessionLocal::DemoFileName(const char* name) {
    hxStr file = SessionFormat("demos/%s", name);
    // Only a dot in the file name itself counts as an extension, not one of a folder or "..".
    const int slash = std::max(file.FindLast('/'), file.FindLast('\\'));
    if (file.FindLast('.') <= slash) file.AppendText(".demo");
    return file;
}

void hxSessionLocal::RecordDemo(const char* name) {
    if (writeDemo != nullptr) {
        StopRecordingRenderDemo();
        return;
    }
    const hxStr file = name == nullptr || name[0] == '\0' ? FindFreeDemoName("demos/demo%03i.demo") : DemoFileName(name);
    StartRecordingRenderDemo(file.Text());
}

bool hxSessionLocal::StartPlayingRenderDemo(const char* name, int mode, bool capture) {
    if (name == nullptr || name[0] == '\0') return false;
    // Playback halts the session: on a dedicated server it would end the players' game to draw
    // nothing.
    if (hxLib::cvarService->GetCVarInteger("net_serverDedicated") != 0) {
        Common()->Printf("hxSessionLocal::StartPlayingRenderDemo: can't play a render demo on a dedicated server\n");
        return false;
    }
    const hxStr file = DemoFileName(name);
    // The name can come from a remote console: only files below the game folders are read.
    auto* demo = new hxDemoFile;
    if (!hxIsSafeRelativePath(file.Text()) || !demo->OpenForReading(file.Text())) {
        Common()->Printf("couldn't open %s\n", file.Text());
        delete demo;
        return false;
    }
    // The demo takes the screen from whatever ran: a map, a game on a server, a recording, a
    // waiting box (the last timed result's), whose loop would otherwise run the playback nested
    // inside it, hidden from its button.
    CloseMessageBox();
    HaltSession();
    SetGUI(nullptr, nullptr);
    if (console != nullptr) console->Close();
    if (soundSystem != nullptr) soundSystem->ActivateSoundWorld(true);
    readDemo = demo;
    demoTic = -1;
    demoFramesRead = 0;
    timedemoMode = mode;
    timedemoStartMs = msSource();
    if (capture) {
        if (movieCapture) EndMovieCapture();
        // The movie is named for the demo file, without its folders and extension.
        hxStr movie;
        file.FileNameOf(movie);
        if (movie.FindLast('.') > 0) movie.RemoveExtension();
        StartMovieCapture(movie.Text());
    }
    return true;
}

// ---- movie capture -------------------------------------------------------------------------

void hxSessionLocal::StartMovieCapture(const char* name) {
    if (movieCapture) {
        EndMovieCapture();
        return;
    }
    hxStr movie = name != nullptr ? name : "";
    if (movie.Length() == 0) {
        for (int i = 0; i < MAX_FREE_DEMO_NAMES; i++) {
            movie = SessionFormat("game%03i", i);
            const hxStr param = SessionFormat("demos/%s/%s.roqParam", movie.Text(), movie.Text());
            if (hxLib::fileService == nullptr || hxLib::fileService->ReadFile(param.Text(), nullptr, nullptr) <= 0) break;
        }
    }
    // One folder under demos/, named by a user or a remote console: no path of its own.
    if (!hxIsSafeRelativePath(movie.Text()) || movie.FindChar('/') >= 0 || movie.FindChar('\\') >= 0) {
        Common()->Printf("aviGame: bad movie name '%s'\n", movie.Text());
        return;
    }
    movieName = movie;
    movieFrameCount = 0.0f;
    movieFramesWritten = 0;
    const hxStr sound = SessionFormat("demos/%s/%s", movie.Text(), movie.Text());
    if (soundSystem != nullptr) soundSystem->StartCaptureToRaw(DEMO_SOUND_WORLD, sound.Text(), "");
    movieCapture = true;
    Common()->Printf("capturing demos/%s/\n", movie.Text());
}

void hxSessionLocal::WriteMovieFrames() {
    if (!movieCapture || renderSystem == nullptr) return;
    auto shotName = [this] {
        return SessionFormat("demos/%s/%s_%05i.tga", movieName.Text(), movieName.Text(), movieFramesWritten);
    };
    hxStr name = shotName();
    const int tics = std::max(com_aviDemoTics.IntegerValue(), 1);
    movieFrameCount += 30.0f / ((1000.0f / float(TicMsec())) / float(tics));
    if (int(movieFrameCount) != movieFramesWritten + 1) {
        const int owed = int(movieFrameCount - float(movieFramesWritten));
        for (int k = 0; k < owed; k++) {
            renderSystem->CaptureScreenshotToTGA(name.Text(), com_aviDemoWidth.IntegerValue(),
                                                 com_aviDemoHeight.IntegerValue(), com_aviDemoSamples.IntegerValue());
            movieFramesWritten++;
            name = shotName();
        }
    }
    movieFramesWritten = int(movieFrameCount);
    if (console != nullptr) console->ClearNotifyText();
    renderSystem->CaptureScreenshotToTGA(name.Text(), com_aviDemoWidth.IntegerValue(), com_aviDemoHeight.IntegerValue(),
                                         com_aviDemoSamples.IntegerValue());
}

void hxSessionLocal::EndMovieCapture() {
    if (!movieCapture) return;
    if (soundSystem != nullptr) soundSystem->StopCaptureAndWriteWav(DEMO_SOUND_WORLD);
    const char* n = movieName.Text();
    const hxStr paramName = SessionFormat("demos/%s/%s.roqParam", n, n);
    hxFile* file = nullptr;
    if (hxLib::fileService != nullptr && hxIsSafeRelativePath(paramName.Text()))
        file = hxLib::fileService->OpenFileWrite(paramName.Text(), "fs_savepath", false);
    if (file != nullptr) {
        const int last = int(movieFrameCount - 1.0f);
        file->Printf("INPUT_DIR demos/%s\n", n);
        file->Printf("FILENAME demos/%s/%s.RoQ\n", n, n);
        file->Printf("\nINPUT\n");
        file->Printf("%s_*.tga [00000-%05i]\n", n, last);
        file->Printf("END_INPUT\n");
        hxLib::fileService->CloseFile(file);
    }
    Common()->Printf("captured %i frames for %s.\n", int(movieFrameCount), n);
    movieCapture = false;
}
