// hxEventDispatcher: takes the platform's queued events, runs the command buffer between them,
// hands console lines to the command buffer and the rest to the session, and records every
// event into a journal or replays a run from one. It also keeps the engine's millisecond clock.
#pragma once

#include "sys/Sys.h"

#include <cstdint>

class hxFile;

// A journal record on file: five little-endian 32-bit fields, the last one (the payload pointer
// in memory) always 0; the payload bytes follow when the length is above 0.
constexpr int JOURNAL_RECORD_BYTES = 20;

class hxEventDispatcher {
public:
    static constexpr int MAX_PUSHED_EVENTS = 64;

    void Init();
    // Closes both journal files.
    void Shutdown();
    // Delivers events until none is left; returns the type of the last one taken (0).
    int RunEventLoop(bool commandExecution = true);
    // Milliseconds since Init.
    int Milliseconds() const;
    // 0 none, 1 recording, 2 replaying.
    int JournalLevel() const;
    // Queued ahead of the platform's events; false (and nothing queued) when 64 are pending.
    bool PushEvent(const hxSysEvent& event);

    // Where real events come from when not replaying; the platform's queue unless a test sets one.
    void SetEventSource(hxSysEvent (*source)()) { eventSource = source; }
    // Configuration files read while journaling: a 32-bit length and the bytes, per read.
    hxFile* JournalDataFile() const { return journalDataFile; }

private:
    hxSysEvent GetRealEvent();
    hxSysEvent GetEvent();
    void ProcessEvent(const hxSysEvent& event);

    hxFile* journalFile = nullptr;
    hxFile* journalDataFile = nullptr;
    int initialTimeOffset = 0;
    hxSysEvent pushedEvents[MAX_PUSHED_EVENTS] = {};
    int pushedCount = 0;
    int consumedCount = 0;
    hxSysEvent (*eventSource)() = nullptr;
};

extern hxEventDispatcher eventLoop;
