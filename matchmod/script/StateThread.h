// wzStateThread: a queue of named native state functions of one owner object, run one after
// another frame by frame; the answer of each function says whether it is done, waits, moves to
// another stage or is delayed. A second list keeps interrupted states until the queue runs empty.
#pragma once

#include "baselib/text/Str.h"
#include "matchmod/LinkList.h"
#include "matchmod/script/Class.h"

#include <cstdint>

class hxSaveGame;
class hxRestoreGame;

// What a state function is handed.
struct hxStateParms {
    int32_t blendFrames = 0;   // given by the poster, typically an animation blend length in frames
    int32_t time = -1;         // game time at which the state started; -1 until it first runs
    int32_t stage = 0;
};

// State function answers as Execute reads them: 1 error, 3 done and stop for this frame, 4 wait,
// 6 to 25 a stage, 26 and above a delay in milliseconds, any other value up to 5 done.
constexpr int SRESULT_ERROR = 1;
constexpr int SRESULT_DONE = 2;
constexpr int SRESULT_DONE_WAIT = 3;
constexpr int SRESULT_WAIT = 4;
constexpr int SRESULT_NOTHING = 5;   // Execute's answer when nothing was queued
constexpr int SRESULT_STAGE_FIRST = 6;
constexpr int SRESULT_STAGE_LAST = 25;
constexpr int SRESULT_DELAY_FIRST = 26;

inline int SRESULT_STAGE(int stage) { return SRESULT_STAGE_FIRST + stage; }
inline int SRESULT_DELAY(int ms) { return SRESULT_DELAY_FIRST + ms; }

// Entry flags given by the poster.
constexpr int SFLAG_ONCLEAR = 1;       // the function is called once more when the thread is cleared
constexpr int SFLAG_ONCLEARONLY = 2;   // dropped without running at the front; called when cleared
constexpr int SFLAG_CLEAR_MASK = SFLAG_ONCLEAR | SFLAG_ONCLEARONLY;

// The steps one Execute may take before it counts as a run-away loop.
constexpr int STATE_MAX_STEPS = 50;

struct wzStateEntry {
    wzStateEntry() : node(this) {}

    const hxStateCallback* state = nullptr;
    hxLinkNode<wzStateEntry> node;
    int32_t flags = 0;
    int32_t delay = 0;   // ms, 0 for none
    hxStateParms parms;
};

class wzStateThread {
public:
    // Thread flags.
    static constexpr uint8_t FLAG_CLEARED = 1;
    static constexpr uint8_t FLAG_INTERRUPTED = 2;   // the queue was interrupted or replaced
    static constexpr uint8_t FLAG_EXECUTING = 4;

    wzStateThread() = default;
    // Deletes every entry without calling a state function.
    ~wzStateThread();
    wzStateThread(const wzStateThread&) = delete;
    wzStateThread& operator=(const wzStateThread&) = delete;

    void SetOwner(hxClass* newOwner) { owner = newOwner; }
    void SetName(const char* newName) { name = newName; }
    const char* GetName() const { return name.Text(); }

    // 1 when the owner has no state function of the name (nothing changes), else 0.
    int PostState(const char* stateName, int blendFrames = 0, int delay = 0, int flags = 0);
    // Clears, then posts: a name without a function leaves the thread empty.
    int SetState(const char* stateName, int blendFrames = 0, int delay = 0, int flags = 0);
    // Sets the whole queue aside, ahead of what was interrupted before, then posts.
    int InterruptState(const char* stateName, int blendFrames = 0, int delay = 0, int flags = 0);
    // Unless immediate, the entries flagged for it get one last call.
    void Clear(bool immediate = false);
    // Whether the first queued state is the named one; false on an empty queue.
    bool CurrentStateIs(const char* stateName) const;
    bool IsIdle() const { return !states.InList() && !interrupted.InList(); }
    int Execute();

    // Read access for callers and tests.
    int NumStates() const { return states.Num(); }
    const wzStateEntry* FirstState() const { return states.First(); }
    const wzStateEntry* FirstInterrupted() const { return interrupted.First(); }
    const wzStateEntry* NextEntry(const wzStateEntry* entry) const { return entry->node.NextOwner(); }
    int LastResult() const { return lastResult; }
    uint8_t Flags() const { return flags; }

    void Save(hxSaveGame* savefile) const;
    // Resolves every saved name on the owner; a name it lacks is a restore error.
    void Restore(hxRestoreGame* savefile, hxClass* newOwner);

private:
    struct History {
        const char* state;
        int32_t stage;
    };

    // Moves the interrupted entries, in order, to the end of the queue.
    void ResumeInterrupted();
    // The dump file and the console lines of the recorded steps, then the game error.
    void RunAway(const History* history, int first, int count);

    uint8_t flags = 0;
    hxStr name;
    hxClass* owner = nullptr;
    hxLinkNode<wzStateEntry> states;
    hxLinkNode<wzStateEntry> interrupted;
    wzStateEntry* insertPos = nullptr;
    int32_t lastResult = SRESULT_DONE;
};
