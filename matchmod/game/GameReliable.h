// Reliable game messages: the queue of entity events that message 18 fills, and the rule by
// which a relay or a server-demo playback reads the two bytes in front of each message.
#pragma once

#include "matchmod/mp/MessageSenders.h"

#include <cstdint>

class hxBitMsg;

constexpr int MAX_EVENT_PARAM_SIZE = 128;
// A client's events may run at most this far ahead of the server's clock.
constexpr int MAX_EVENT_LEAD_MS = 1000;
// Events one client may have waiting at a time.
constexpr int MAX_QUEUED_EVENTS_PER_CLIENT = 64;

// Message 18 as queued until its time comes.
struct hxEntityNetEvent {
    int32_t spawnId = 0;
    int32_t event = 0;
    int32_t time = 0;
    int32_t paramsSize = 0;
    uint8_t params[MAX_EVENT_PARAM_SIZE] = {};
    int32_t sender = -1;   // the client it came from on a server, -1 from the server
    hxEntityNetEvent* next = nullptr;
    hxEntityNetEvent* prev = nullptr;
};

// Oldest at start, newest at end; records come from blocks of 32 and go back to a free list.
class hxEventQueue {
public:
    hxEventQueue() = default;
    hxEventQueue(const hxEventQueue&) = delete;
    hxEventQueue& operator=(const hxEventQueue&) = delete;
    ~hxEventQueue() { Shutdown(); }

    hxEntityNetEvent* Alloc();
    void Free(hxEntityNetEvent* event);
    void Append(hxEntityNetEvent* event);
    // Before `at`, or at the end when at is null.
    void InsertBefore(hxEntityNetEvent* event, hxEntityNetEvent* at);
    void Unlink(hxEntityNetEvent* event);
    // Every record back to the free list.
    void Clear();
    // The blocks themselves released.
    void Shutdown();
    int Num() const { return count; }

    hxEntityNetEvent* start = nullptr;
    hxEntityNetEvent* end = nullptr;

private:
    static constexpr int BLOCK_SIZE = 32;
    struct Block {
        hxEntityNetEvent records[BLOCK_SIZE];
        Block* next = nullptr;
    };
    Block* blocks = nullptr;
    hxEntityNetEvent* freeList = nullptr;
    int count = 0;
};

// What a reader of relay-prefixed messages does with one message.
enum class hxPrefixAction {
    PROCESS,        // for the reader (to it, or to everybody)
    FORWARD_ONLY,   // a relay passes it on without reading it
    DROP,
};

struct hxPrefixDecision {
    hxPrefixAction action = hxPrefixAction::PROCESS;
    // -1 to everybody; else the client it was sent to (excluded false) or kept from (true).
    int client = -1;
    bool excluded = false;
};

// Target mode 0 sends to one client (outside 0..31: everybody), 1 to everybody but that
// client, any other mode to everybody. `followed` is the client the reader shows (-1 itself).
hxPrefixDecision DecideRelayPrefix(int mode, int client, int followed, bool isRelay);
