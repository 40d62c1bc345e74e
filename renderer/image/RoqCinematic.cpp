// ROQCinematic's file handling and its timing: which picture a time asks for, rewinding, looping
// and the end of a stream.
#include "renderer/image/RoqCinematic.h"

#include "baselib/Lib.h"
#include "framework/console/CVar.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "renderer/backend/RenderCVars.h"

#include <cmath>


// CloseVideo frees the frame buffer but not the cell lists, so those are deleted here. Where it
// has closed the file it leaves file null, and nothing is closed twice.
ROQCinematic::~ROQCinematic() {
    CloseVideo();
    // An idle stream keeps its file for a restart; it goes with the object.
    if (file != nullptr && hxLib::fileService != nullptr) hxLib::fileService->CloseFile(file);
    file = nullptr;
    delete[] cellsA;
    delete[] cellsB;
    cellsA = cellsB = nullptr;
}

bool ROQCinematic::OpenVideo(const char* name, bool loop, int) {
    CloseVideo();
    packet = false;
    lengthMs = 100000;
    fileName = name;
    fileName.ToLower();
    if (fileName.FindChar('/') < 0) fileName = hxStr("video/") + fileName;
    fileName.AppendText(".roq");

    file = hxLib::fileService != nullptr ? hxLib::fileService->OpenFileRead(fileName.Text(), true, nullptr) : nullptr;
    if (file == nullptr) return false;
    fileLength = file->Length();
    looping = loop;
    reportedWidth = reportedHeight = 512;
    startTime = 0;
    picture = nullptr;

    uint8_t header[16] = {};
    file->Read(header, 16);
    frameRate = header[6] == 32 ? 31.25f : static_cast<float>(header[6]);
    if ((header[0] | (header[1] << 8)) != kSignature) {
        status = HX_CINEMATIC_PLAYING;   // so that the close below releases the file
        CloseStream();
        return false;
    }
    ReadStreamHeader(header);
    status = HX_CINEMATIC_PLAYING;
    // Decodes ahead to the first picture unless r_skipROQ is set. This needs the playing status
    // just given, since an idle stream yields an empty frame; a video that does not loop then
    // waits, idle, for RestartAtTime.
    FrameForTime(0);
    status = looping ? HX_CINEMATIC_PLAYING : HX_CINEMATIC_IDLE;
    return true;
}

void ROQCinematic::RewindStream() {
    if (file == nullptr) return;
    file->Seek(0, FS_SEEK_SET);
    uint8_t header[16] = {};
    file->Read(header, 16);
    ReadStreamHeader(header);
    status = HX_CINEMATIC_RESTARTED;
}

hxCinematicFrame ROQCinematic::FrameForTime(int t) {
    if (t < 0) t = 0;
    if (r_skipROQ.BoolValue() || status == HX_CINEMATIC_ENDED || status == HX_CINEMATIC_IDLE) return {};
    if (picture == nullptr || startTime == -1) {
        if (startTime == -1) RewindStream();
        startTime = t;
    }
    const double frames = (static_cast<double>(t) - startTime) * static_cast<double>(frameRate) * 0.001;
    // At 30 frames a second, 510 ms after the start gives 15.3 and so frame 15. The range is
    // tested before the cast because a double too large for an int has no defined result.
    wantedFrame = frames > 0.0 && frames < 2147483647.0 ? static_cast<int>(frames) : 0;

    // Pictures build on earlier ones, so going back means decoding again from the start. Replacing
    // RESTARTED with PLAYING lets the loops below run and keeps startTime as it is.
    if (wantedFrame < frameCount) {
        RewindStream();
        picture = nullptr;
        status = HX_CINEMATIC_PLAYING;
    }
    if (picture == nullptr) {
        while (picture == nullptr && status == HX_CINEMATIC_PLAYING) DecodeStep();
        // After a rewind the stream goes on to the frame that was asked for.
        while (frameCount < wantedFrame && status == HX_CINEMATIC_PLAYING) DecodeStep();
    } else {
        while (wantedFrame != frameCount && status == HX_CINEMATIC_PLAYING) DecodeStep();
    }
    // The stream looped while decoding, or was rewound for RestartAtTime. Time now counts from t,
    // so the new pass begins at frame 0.
    if (status == HX_CINEMATIC_RESTARTED) {
        status = HX_CINEMATIC_PLAYING;
        while (picture == nullptr && status == HX_CINEMATIC_PLAYING) DecodeStep();
        startTime = t;
    }
    if (status == HX_CINEMATIC_ENDED) {
        if (looping) {
            RewindStream();
            picture = nullptr;
            if (status == HX_CINEMATIC_RESTARTED) status = HX_CINEMATIC_PLAYING;
            while (picture == nullptr && status == HX_CINEMATIC_PLAYING) DecodeStep();
            startTime = t;
        } else {
            // Idle is set first because CloseStream returns at once on it, which keeps the file
            // open for a restart.
            status = HX_CINEMATIC_IDLE;
            CloseStream();
        }
    }
    return {reportedWidth, reportedHeight, picture, status};
}

void ROQCinematic::CloseVideo() {
    if (frameBuffer != nullptr) {
        FreeFrames();
        status = HX_CINEMATIC_ENDED;
    }
    CloseStream();
}

// The -1 makes the next FrameForTime rewind and take its own time as the start; the argument is
// not used.
void ROQCinematic::RestartAtTime(int) {
    startTime = -1;
    status = HX_CINEMATIC_PLAYING;
}

void ROQCinematic::CloseStream() {
    if (status == HX_CINEMATIC_IDLE) return;
    status = HX_CINEMATIC_IDLE;
    if (file != nullptr && hxLib::fileService != nullptr) hxLib::fileService->CloseFile(file);
    file = nullptr;
    fileName.FreeData();
}
