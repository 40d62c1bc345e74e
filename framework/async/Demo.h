// hxDemo: the network demo file pair: the demo file (header, message records, user-command
// stream) and, while recording, the user-command side file that is appended when it stops. The
// client, the server and the game write their own blocks through File().
#pragma once

#include "baselib/text/Str.h"
#include "framework/UsercmdGen.h"

#include <cstdint>

class hxDict;
class hxFile;

constexpr int32_t DEMO_IDENT = 0x4F4D444E;   // the bytes "NDMO"
constexpr int32_t DEMO_VERSION = 12;
constexpr int DEMO_RECORDING = 1;
constexpr int DEMO_FILE_SLOTS = 999;
constexpr int DEMO_USERCMD_RECORD_SIZE = 29;   // gameFrame .. flags, packed

class hxDemo {
public:
    hxDemo() { Reset(); }
    hxDemo(const hxDemo&) = delete;
    hxDemo& operator=(const hxDemo&) = delete;

    // Opens the demo and side files under "fs_savepath" and writes the header and the
    // server-demo flag; false, idle, on a refusal.
    // side names the recorder in the start message; null: by serverDemo.
    bool StartRecording(const char* name, bool serverDemo, const char* side = nullptr);
    // Opens the demo with a second handle, checks the header and reads the server-demo flag.
    // A name that is not a safe search-path name is opened as an OS path only when allowed.
    bool StartPlayback(const char* name, bool allowOSPath = false);
    void Stop();
    void StopIfActive();
    void Reset();

    void WriteHeader(hxFile* demoFile);
    // 1 accepted, 0 or -1 refused.
    int ReadHeader(hxFile* demoFile);
    void WriteMessage(int time, const void* data, int size);
    // The next record once its time is below now + lookahead; the end of the stream, a short
    // read or a record larger than capacity ends playback.
    bool PlayMessage(int now, void* buffer, int& size, int capacity, int lookahead);
    void WriteUserCmd(const hxUserCmd& cmd);
    // The recorded command of the frame, when the stream holds one.
    bool GetUserCmd(int frame, hxUserCmd& cmd);

    static void WriteDict(hxFile* demoFile, const hxDict& dict);
    // False, with the dictionary as far as it was read, when a count does not fit the file.
    static bool ReadDict(hxFile* demoFile, hxDict& dict);
    static void WriteUserCmdRecord(hxFile* out, const hxUserCmd& cmd);
    // False at the end of the stream (-1) or of the file.
    static bool ReadUserCmdRecord(hxFile* in, hxUserCmd& cmd);
    // A record's fields after its game frame (the last DEMO_USERCMD_RECORD_SIZE - 4 bytes) into
    // the command; the fields a record does not hold are left as they are.
    static void UnpackUserCmdFields(const uint8_t* rest, hxUserCmd& cmd);
    // "demos/" + name with the network-demo extension when free, else the first free numbered
    // name; empty when all slots are taken.
    static hxStr RecordingName(const char* name);
    static const char* Extension();

    int State() const { return demoState; }
    bool IsServerDemo() const { return serverDemo; }
    hxFile* File() { return file; }
    const char* FileName() const { return fileName.Text(); }

    // Called when playback ends at the end of the stream (the session halts, which stops the
    // demo), and when a playback stops; either may be null.
    void (*endOfStream)() = nullptr;
    void (*playbackStopped)() = nullptr;
    // Called once a playback's file is open, before its header is read (the session halts).
    void (*beforeHeader)() = nullptr;

private:
    void EndOfStream();
    bool ReadUserCmd(hxUserCmd& cmd);
    void CloseFiles();

    int demoState = 0;
    hxFile* file = nullptr;
    int userCmdOffsetPosition = 0;
    int userCmdOffset = 0;
    hxFile* userCmdFile = nullptr;
    hxUserCmd bufferedUserCmd{};
    int nextMessageTime = -1;
    bool serverDemo = false;
    hxStr fileName;
};

// The process's one demo system.
extern hxDemo netDemo;
