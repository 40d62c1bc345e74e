// The event loop and the journal.
#include "framework/EventLoop.h"

#include "baselib/heap/Heap.h"
#include "framework/console/CVar.h"
#include "framework/console/CmdSystem.h"
#include "framework/console/CmdSystemLocal.h"
#include "framework/Common.h"
#include "framework/files/FileSystem.h"
#include "framework/console/KeyInput.h"
#include "framework/session/Session.h"
#include "sys/Platform.h"

#include <cstring>
#include <string>

// Each pass of the loop runs the command buffer, takes one event, acts on it and frees its
// payload, until an SE_NONE event ends the loop. Pushed events come first, then those of the event
// source or, at com_journal 2, of the journal file. At level 1 what the source returns is also
// written there, SE_NONE included, so a replay ends its loops at the same points. Init must come
// first, as it opens the files and settles the level.
hxEventDispatcher eventLoop;

namespace {

hxCVar com_journal("com_journal", "0", CVF_INIT | CVF_SYSTEM, "1 = record journal, 2 = play back journal", 0.0f,
                   2.0f, hxCmdSystemLocal::CompleteZeroToTwo);

}  // namespace

void hxEventDispatcher::Init() {
    initialTimeOffset = Sys_ElapsedMs();
    // Must precede the read of the level below: the files are opened only here, so a later change
    // of the variable would open none.
    hxLib::commonService->ApplyCommandLineSets("com_journal", false);
    journalFile = nullptr;
    journalDataFile = nullptr;
    pushedCount = 0;
    consumedCount = 0;

    const int level = com_journal.IntegerValue();
    if (level == 1) {
        hxLib::commonService->Printf("Journaling events\n");
        journalFile = hxLib::fileService->OpenFileWrite("journal.dat", "fs_savepath", false);
        journalDataFile = hxLib::fileService->OpenFileWrite("journaldata.dat", "fs_savepath", false);
    } else if (level == 2) {
        hxLib::commonService->Printf("Replaying journaled events\n");
        journalFile = hxLib::fileService->OpenFileRead("journal.dat", true, nullptr);
        journalDataFile = hxLib::fileService->OpenFileRead("journaldata.dat", true, nullptr);
    }
    // The two files stand or fall together. The level must go back to 0 as well, because
    // GetRealEvent chooses replay by the level alone and would then read through a null
    // journalFile.
    if (level != 0 && (journalFile == nullptr || journalDataFile == nullptr)) {
        hxLib::fileService->CloseFile(journalFile);
        hxLib::fileService->CloseFile(journalDataFile);
        journalFile = nullptr;
        journalDataFile = nullptr;
        com_journal.SetInteger(0);
        hxLib::commonService->Printf("Couldn't open journal files\n");
    }
}

void hxEventDispatcher::Shutdown() {
    if (hxLib::fileService != nullptr) {
        hxLib::fileService->CloseFile(journalFile);
        hxLib::fileService->CloseFile(journalDataFile);
    }
    journalFile = nullptr;
    journalDataFile = nullptr;
}

int hxEventDispatcher::Milliseconds() const { return Sys_ElapsedMs() - initialTimeOffset; }

int hxEventDispatcher::JournalLevel() const { return com_journal.IntegerValue(); }

// The counters grow until the next Init; their difference is the number pending. With 70 pushed
// and 10 taken, 60 are pending and the next event goes to slot 70 % 64 = 6. RunEventLoop releases
// the payload with MemoryFree, so it must come from the same heap; when the result is false it
// stays with the caller.
bool hxEventDispatcher::PushEvent(const hxSysEvent& event) {
    if (pushedCount - consumedCount >= MAX_PUSHED_EVENTS) return false;
    pushedEvents[pushedCount % MAX_PUSHED_EVENTS] = event;
    pushedCount++;
    return true;
}

hxSysEvent hxEventDispatcher::GetRealEvent() {
    hxSysEvent ev = {};
    if (com_journal.IntegerValue() == 2) {
        // Field by field: the record's fifth slot stood for a pointer and means nothing on file.
        int32_t fields[5];
        for (int32_t& field : fields) {
            if (journalFile->ReadInt(field) != 4) hxLib::commonService->FatalError("Error reading from journal file");
        }
        ev.type = fields[0];
        ev.value = fields[1];
        ev.value2 = fields[2];
        ev.payloadLength = fields[3];
        ev.payload = nullptr;
        // Tested before allocating, so a damaged length can't claim more than the file holds: with
        // 80 bytes left, 80 is read and 81 is fatal.
        if (ev.payloadLength < 0 || ev.payloadLength > journalFile->Length() - journalFile->Tell()) {
            hxLib::commonService->FatalError("Error reading from journal file");
        }
        if (ev.payloadLength > 0) {
            ev.payload = MemoryAlloc(static_cast<size_t>(ev.payloadLength), 0);
            if (journalFile->Read(ev.payload, ev.payloadLength) != ev.payloadLength) {
                MemoryFree(ev.payload);
                hxLib::commonService->FatalError("Error reading from journal file");
            }
        }
        return ev;
    }

    ev = eventSource != nullptr ? eventSource() : Sys_GetEvent();
    if (com_journal.IntegerValue() == 1 && journalFile != nullptr) {
        const int32_t fields[5] = {ev.type, ev.value, ev.value2, ev.payloadLength, 0};
        for (int32_t field : fields) {
            if (journalFile->WriteInt(field) != 4) hxLib::commonService->FatalError("Error writing to journal file");
        }
        if (ev.payloadLength > 0 && journalFile->Write(ev.payload, ev.payloadLength) != ev.payloadLength) {
            hxLib::commonService->FatalError("Error writing to journal file");
        }
    }
    return ev;
}

hxSysEvent hxEventDispatcher::GetEvent() {
    // Pushed events bypass GetRealEvent, so they are not recorded in the journal.
    if (pushedCount > consumedCount) {
        return pushedEvents[consumedCount++ % MAX_PUSHED_EVENTS];
    }
    return GetRealEvent();
}

void hxEventDispatcher::ProcessEvent(const hxSysEvent& event) {
    // The key state is updated first, and the event still goes on to the session below, which then
    // sees the new state.
    if (event.type == SE_KEY) hxKeyInput::SetKeyDown(event.value, event.value2 != 0);
    if (event.type == SE_CONSOLE) {
        // The payload holds the line and its terminator; take no byte past its length.
        if (event.payload != nullptr && event.payloadLength > 0) {
            const char* text = static_cast<const char*>(event.payload);
            // A payload of "quit" with its zero has length 5 and yields 4 here.
            const size_t length = strnlen(text, static_cast<size_t>(event.payloadLength));
            const std::string line(text, length);
            cmdSystem->BufferCommandText(CMDMODE_APPEND, line.c_str());
            cmdSystem->BufferCommandText(CMDMODE_APPEND, "\n");
        }
    } else if (session != nullptr) {
        session->DispatchSysEvent(&event);
    }
}

int hxEventDispatcher::RunEventLoop(bool commandExecution) {
    for (;;) {
        // Runs before every fetch, so a console line's text gets its run before the next event is
        // taken, and before the loop returns.
        if (commandExecution) cmdSystem->RunBuffer();
        hxSysEvent ev = GetEvent();
        if (ev.type == SE_NONE) {
            if (ev.payload != nullptr) MemoryFree(ev.payload);
            return 0;
        }
        ProcessEvent(ev);
        if (ev.payload != nullptr) MemoryFree(ev.payload);
    }
}
