// The system event queue that the common event loop drains once per frame, and the smaller
// ring of key transitions that the user-command generator polls. Both belong to the main thread.
#include "sys/Platform.h"

#include "baselib/Lib.h"
#include "baselib/heap/Heap.h"
#include "framework/Common.h"

#include <cstdint>

namespace {

hxSysEvent eventQueue[MAX_QUED_EVENTS];
// Ever-growing counters; the ring index is the counter & 255, and the difference is what is queued.
uint32_t postedCount = 0;
uint32_t takenCount = 0;

struct hxKeyTransition {
    int16_t key;
    uint8_t down;
};
hxKeyTransition keyRing[256];
int keyWrite = 0;
int keyRead = 0;
int keyFree = MAX_KEY_TRANSITIONS;

void Print(const char* fmt, int value) {
    if (hxLib::commonService != nullptr) {
        hxLib::commonService->Printf(fmt, value);
    }
}

}  // namespace

void Sys_QueEvent(int type, int value, int value2, int ptrLength, void* ptr) {
    if (postedCount - takenCount >= MAX_QUED_EVENTS) {
        if (hxLib::commonService != nullptr) hxLib::commonService->Printf("Sys_QueEvent: overflow\n");
        Sys_PurgeMouseEvents();
        // The oldest event goes even when the purge made room (unless nothing is left).
        if (postedCount != takenCount) {
            hxSysEvent& oldest = eventQueue[takenCount & (MAX_QUED_EVENTS - 1)];
            MemoryFree(oldest.payload);
            oldest.payload = nullptr;
            takenCount++;
        }
    }
    hxSysEvent& event = eventQueue[postedCount & (MAX_QUED_EVENTS - 1)];
    event.type = type;
    event.value = value;
    event.value2 = value2;
    event.payloadLength = ptrLength;
    event.payload = ptr;
    postedCount++;
}

void Sys_PurgeMouseEvents() {
    uint32_t write = takenCount;
    for (uint32_t read = takenCount; read != postedCount; read++) {
        const hxSysEvent& event = eventQueue[read & (MAX_QUED_EVENTS - 1)];
        if (event.type == SE_MOUSE) continue;
        if (write != read) eventQueue[write & (MAX_QUED_EVENTS - 1)] = event;
        write++;
    }
    Print("Sys_PurgeMouseEvents: %d events purged\n", static_cast<int>(postedCount - write));
    postedCount = write;
}

hxSysEvent Sys_GetEvent() {
    if (postedCount != takenCount) {
        hxSysEvent event = eventQueue[takenCount & (MAX_QUED_EVENTS - 1)];
        eventQueue[takenCount & (MAX_QUED_EVENTS - 1)].payload = nullptr;
        takenCount++;
        return event;
    }
    return hxSysEvent{};
}

void Sys_ClearEvents() {
    // What was queued is discarded with its payloads, which nobody will take now.
    for (uint32_t i = takenCount; i != postedCount; i++) {
        hxSysEvent& event = eventQueue[i & (MAX_QUED_EVENTS - 1)];
        MemoryFree(event.payload);
        event.payload = nullptr;
    }
    postedCount = 0;
    takenCount = 0;
}

int Sys_QueuedEvents() {
    return static_cast<int>(postedCount - takenCount);
}

// ---- the key-transition ring, behind slots 25-27 ----

void Sys_QueueKeyTransition(int key, bool down) {
    if (keyFree <= 0) return;
    keyRing[keyWrite].key = static_cast<int16_t>(key);
    keyRing[keyWrite].down = down ? 1 : 0;
    keyWrite = (keyWrite + 1) & 255;
    keyFree--;
}

int Sys_QueuedKeyTransitions() {
    return MAX_KEY_TRANSITIONS - keyFree;
}

bool Sys_PopKeyTransition(int& key, bool& down) {
    if (keyFree >= MAX_KEY_TRANSITIONS) return false;
    key = keyRing[keyRead].key;
    down = keyRing[keyRead].down != 0;
    keyRead = (keyRead + 1) & 255;
    keyFree++;
    return true;
}
