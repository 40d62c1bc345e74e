// wzStateThread: the queue of an owner's native state functions, its interrupted states, the
// run-away dump and the save-game record.
#include "matchmod/script/StateThread.h"

#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"

namespace {

constexpr const char* STATE_DUMP_FILE = "statedump.txt";

// The history is a ring of 50 slots that keeps one free, so it remembers 49 steps.
constexpr int STATE_HISTORY_SLOTS = STATE_MAX_STEPS;

void DeleteAll(hxLinkNode<wzStateEntry>& head) {
    while (wzStateEntry* entry = head.First()) delete entry;
}

// Each entry written: its state's name, then flags, delay, blend frames, time and stage.
constexpr int SAVED_ENTRY_MIN_BYTES = 4 + 5 * 4;

}  // namespace

wzStateThread::~wzStateThread() {
    DeleteAll(states);
    DeleteAll(interrupted);
}

int wzStateThread::PostState(const char* stateName, int blendFrames, int delay, int entryFlags) {
    if (owner == nullptr || stateName == nullptr) return 1;
    const hxStateCallback* state = owner->FindStateFunction(stateName);
    if (state == nullptr) return 1;

    auto* entry = new wzStateEntry;
    entry->state = state;
    entry->flags = entryFlags;
    entry->delay = delay;
    entry->parms.blendFrames = blendFrames;
    // States posted from one state function follow each other and run before what was queued
    // behind the current state.
    if ((flags & FLAG_EXECUTING) != 0 && insertPos != nullptr) {
        entry->node.InsertBefore(*insertPos->node.Next());
    } else {
        entry->node.AddToEnd(states);
    }
    insertPos = entry;
    return 0;
}

int wzStateThread::SetState(const char* stateName, int blendFrames, int delay, int entryFlags) {
    Clear(false);
    return PostState(stateName, blendFrames, delay, entryFlags);
}

int wzStateThread::InterruptState(const char* stateName, int blendFrames, int delay, int entryFlags) {
    // The queue goes, in order, ahead of the states interrupted earlier.
    hxLinkNode<wzStateEntry>* front = interrupted.Next();
    while (wzStateEntry* entry = states.First()) entry->node.InsertBefore(*front);
    insertPos = nullptr;
    flags |= FLAG_INTERRUPTED;
    return PostState(stateName, blendFrames, delay, entryFlags);
}

void wzStateThread::Clear(bool immediate) {
    // Taken off the thread first: a last call that posts again leaves its state queued rather
    // than feeding this loop.
    hxLinkNode<wzStateEntry> doomed;
    while (wzStateEntry* entry = states.First()) entry->node.AddToEnd(doomed);
    while (wzStateEntry* entry = interrupted.First()) entry->node.AddToEnd(doomed);
    insertPos = nullptr;
    while (wzStateEntry* entry = doomed.First()) {
        entry->node.Remove();
        if (!immediate && (entry->flags & SFLAG_CLEAR_MASK) != 0 && owner != nullptr) {
            owner->CallStateFunction(*entry->state, entry->parms);
        }
        delete entry;
    }
    insertPos = nullptr;
    flags |= FLAG_CLEARED;
}

bool wzStateThread::CurrentStateIs(const char* stateName) const {
    const wzStateEntry* current = states.First();
    if (current == nullptr || owner == nullptr || stateName == nullptr) return false;
    return current->state == owner->FindStateFunction(stateName);
}

void wzStateThread::ResumeInterrupted() {
    while (wzStateEntry* entry = interrupted.First()) entry->node.AddToEnd(states);
}

int wzStateThread::Execute() {
    int resumptions = 0;
    for (;;) {
        if (!states.InList()) ResumeInterrupted();
        if (!states.InList()) return SRESULT_NOTHING;

        flags |= FLAG_EXECUTING;
        History history[STATE_HISTORY_SLOTS];
        int historyFirst = 0;
        int historyCount = 0;
        int steps = 0;
        // Leaves Execute with the thread no longer marked as running.
        auto stop = [this](int result) {
            insertPos = nullptr;
            flags &= static_cast<uint8_t>(~FLAG_EXECUTING);
            return result;
        };

        for (;;) {
            wzStateEntry* entry = states.First();
            insertPos = entry;
            flags &= static_cast<uint8_t>(~(FLAG_CLEARED | FLAG_INTERRUPTED));

            if ((entry->flags & SFLAG_ONCLEARONLY) != 0) {
                delete entry;
            } else {
                if (entry->parms.time <= 0) entry->parms.time = gameLocal.gameTime;
                // In 64 bits: a delay of up to 2^31 ms past a late start is still ahead.
                const int64_t due = static_cast<int64_t>(entry->parms.time) + entry->delay;
                if (entry->delay != 0 && gameLocal.gameTime < due) {
                    return stop(SRESULT_WAIT);
                }
                const char* stateName = entry->state->name;
                const int stage = entry->parms.stage;
                // A state that answered "wait" is not reported again when it resumes.
                if (lastResult != SRESULT_WAIT) {
                    const char* debug = g_debugState.StringValue();
                    if (debug[0] != '\0' && (debug[0] == '*' || hxStr::CompareNoCase(debug, name.Text()) == 0)) {
                        if (stage != 0) {
                            gameLocal.Printf("%s: %s (%d)\n", name.Text(), stateName, stage);
                        } else {
                            gameLocal.Printf("%s: %s\n", name.Text(), stateName);
                        }
                    }
                    if (historyCount == STATE_HISTORY_SLOTS - 1) {
                        historyFirst = (historyFirst + 1) % STATE_HISTORY_SLOTS;
                        historyCount--;
                    }
                    history[(historyFirst + historyCount) % STATE_HISTORY_SLOTS] = {stateName, stage};
                    historyCount++;
                }

                // The function may clear or replace this thread: it works on a copy of the
                // parameters, and the entry is not touched again after such a change.
                const hxStateParms parms = entry->parms;
                lastResult = owner->CallStateFunction(*entry->state, parms);

                if (lastResult == SRESULT_ERROR) {
                    stop(0);
                    gameLocal.Error("wzStateThread: error reported by state '%s (%d)'", stateName, stage);
                    return SRESULT_ERROR;
                }
                if (lastResult == SRESULT_WAIT) return stop(SRESULT_WAIT);

                if ((flags & (FLAG_CLEARED | FLAG_INTERRUPTED)) != 0) {
                    if (lastResult == SRESULT_DONE_WAIT) return stop(SRESULT_WAIT);
                } else if (lastResult >= SRESULT_DELAY_FIRST) {
                    entry->delay = lastResult - SRESULT_DELAY_FIRST;
                    entry->parms.time = gameLocal.gameTime;
                } else if (lastResult >= SRESULT_STAGE_FIRST) {
                    entry->parms.stage = lastResult - SRESULT_STAGE_FIRST;
                } else {
                    delete entry;
                    if (lastResult == SRESULT_DONE_WAIT) return stop(SRESULT_WAIT);
                }
            }

            steps++;
            if (steps < STATE_MAX_STEPS && states.InList()) continue;
            stop(0);
            if (steps >= STATE_MAX_STEPS) {
                RunAway(history, historyFirst, historyCount);
                // The error returned (an editor tool is active): the thread goes on next time.
                if (states.InList() || !interrupted.InList()) return lastResult;
            } else if (!interrupted.InList()) {
                return lastResult;
            }
            // The interrupted states resume with a new count of steps. A state that sets the queue
            // aside each time it runs would have them resume without end, so one call resumes them
            // at most as often as it may take steps.
            if (++resumptions >= STATE_MAX_STEPS) {
                RunAway(history, historyFirst, historyCount);
                return lastResult;
            }
            break;
        }
    }
}

void wzStateThread::RunAway(const History* history, int first, int count) {
    fileSystem->RemoveFile(STATE_DUMP_FILE, "fs_savepath");
    hxFile* dump = fileSystem->OpenFileWrite(STATE_DUMP_FILE, "fs_savepath", false);
    for (int i = 0; i < count; i++) {
        const History& step = history[(first + i) % STATE_HISTORY_SLOTS];
        if (step.stage != 0) {
            gameLocal.Printf("wzStateThread: %s (%d)\n", step.state, step.stage);
            if (dump != nullptr) dump->Printf("wzStateThread: %s (%d)\n", step.state, step.stage);
        } else {
            gameLocal.Printf("wzStateThread: %s\n", step.state);
            if (dump != nullptr) dump->Printf("wzStateThread: %s\n", step.state);
        }
    }
    if (dump != nullptr) fileSystem->CloseFile(dump);
    gameLocal.Error("wzStateThread: run away state loop '%s'", name.Text());
}

// ---- Save games ---------------------------------------------------------------------------------

namespace {

void SaveEntries(hxSaveGame* savefile, const hxLinkNode<wzStateEntry>& head) {
    savefile->WriteInt(head.Num());
    for (const wzStateEntry* entry = head.First(); entry != nullptr; entry = entry->node.NextOwner()) {
        savefile->WriteString(entry->state->name);
        savefile->WriteInt(entry->flags);
        savefile->WriteInt(entry->delay);
        savefile->WriteInt(entry->parms.blendFrames);
        savefile->WriteInt(entry->parms.time);
        savefile->WriteInt(entry->parms.stage);
    }
}

// False when the reader failed or a name has no state function on the owner.
bool RestoreEntries(hxRestoreGame* savefile, hxLinkNode<wzStateEntry>& head, const hxClass* owner,
                    const char* threadName) {
    const int count = savefile->ReadCount("wzStateThread entries", SAVED_ENTRY_MIN_BYTES);
    if (savefile->Failed()) return false;
    for (int i = 0; i < count; i++) {
        hxStr stateName;
        int32_t entryFlags = 0;
        int32_t delay = 0;
        hxStateParms parms;
        savefile->ReadString(stateName);
        savefile->ReadInt(entryFlags);
        savefile->ReadInt(delay);
        savefile->ReadInt(parms.blendFrames);
        savefile->ReadInt(parms.time);
        savefile->ReadInt(parms.stage);
        if (savefile->Failed()) return false;
        const hxStateCallback* state = owner != nullptr ? owner->FindStateFunction(stateName.Text()) : nullptr;
        if (state == nullptr) {
            savefile->Error("wzStateThread::Restore: state thread '%s' has no state '%s'", threadName,
                            stateName.Text());
            return false;
        }
        auto* entry = new wzStateEntry;
        entry->state = state;
        entry->flags = entryFlags;
        entry->delay = delay;
        entry->parms = parms;
        entry->node.AddToEnd(head);
    }
    return true;
}

}  // namespace

void wzStateThread::Save(hxSaveGame* savefile) const {
    savefile->WriteString(name.Text());
    savefile->WriteInt(lastResult);
    savefile->WriteByte(flags);
    SaveEntries(savefile, states);
    SaveEntries(savefile, interrupted);
}

void wzStateThread::Restore(hxRestoreGame* savefile, hxClass* newOwner) {
    Clear(true);
    owner = newOwner;
    savefile->ReadString(name);
    savefile->ReadInt(lastResult);
    savefile->ReadByte(flags);
    if (savefile->Failed()) return;
    if (!RestoreEntries(savefile, states, owner, name.Text())) return;
    RestoreEntries(savefile, interrupted, owner, name.Text());
}
