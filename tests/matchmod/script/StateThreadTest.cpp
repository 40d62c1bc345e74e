// State threads: the result codes, stages and delays, posting order inside a state, interrupted
// states resuming in order, the run-away dump, clearing, and the save-game record.
#include "tests/matchmod/game/GameFixture.h"
#include "tests/matchmod/SavedBytes.h"

#include "baselib/Exception.h"
#include "framework/files/File.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/script/StateThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Every call of a state function as "name" or "name<stage>".
std::vector<std::string> ran;
// What a state answers; done when it has no entry.
std::map<std::string, std::function<int(const hxStateParms&)>> answers;

// Stands in for a game object whose states are scripted per test. The state functions below hand
// over to Answer, which logs the call and then looks up the reply by name, so a test sets a
// state's behaviour by filling the answers map.
class StateThreadOwner : public hxClass {
    HX_CLASS_PROTOTYPE(StateThreadOwner)

public:
    int Answer(const char* state, const hxStateParms& parms) {
        // Logged before the answer runs, so a state that clears or interrupts its own thread is
        // already in the list. Stage 0 adds no number: a call at stage 0 gives "A", one at stage
        // 19 gives "A19".
        ran.push_back(parms.stage != 0 ? std::string(state) + std::to_string(parms.stage) : std::string(state));
        const auto found = answers.find(state);
        return found != answers.end() ? found->second(parms) : SRESULT_DONE;
    }
    int State_A(const hxStateParms& p) { return Answer("A", p); }
    int State_B(const hxStateParms& p) { return Answer("B", p); }
    int State_C(const hxStateParms& p) { return Answer("C", p); }
    int State_P(const hxStateParms& p) { return Answer("P", p); }
    int State_Q(const hxStateParms& p) { return Answer("Q", p); }
    int State_R(const hxStateParms& p) { return Answer("R", p); }
    // The one state whose log name differs from its table name: it is posted as "Idle" and appears
    // in ran as "S".
    int State_S(const hxStateParms& p) { return Answer("S", p); }
};

}  // namespace

// Ties the names that tests post to the member functions. The pair of null pointers ends the
// table, so new states go above it.
const hxStateCallback stateThreadOwnerStates[] = {
    {"A", static_cast<hxStateFunc>(&StateThreadOwner::State_A)},
    {"B", static_cast<hxStateFunc>(&StateThreadOwner::State_B)},
    {"C", static_cast<hxStateFunc>(&StateThreadOwner::State_C)},
    {"P", static_cast<hxStateFunc>(&StateThreadOwner::State_P)},
    {"Q", static_cast<hxStateFunc>(&StateThreadOwner::State_Q)},
    {"R", static_cast<hxStateFunc>(&StateThreadOwner::State_R)},
    {"Idle", static_cast<hxStateFunc>(&StateThreadOwner::State_S)},
    {nullptr, nullptr},
};
HX_CLASS_TYPE(hxClass, StateThreadOwner, nullptr, stateThreadOwnerStates)
HX_CLASS_CREATE(StateThreadOwner)

namespace {

class StateThreadTest : public GameFixture {
protected:
    // The log and the answers are globals shared by the tests, so they are emptied here before a
    // state can run. The thread name "main" comes back in the error texts and debug lines that the
    // tests compare.
    void SetUp() override {
        GameFixture::SetUp();
        ran.clear();
        answers.clear();
        gameLocal.gameTime = 5000;
        owner = new StateThreadOwner;
        thread.SetOwner(owner);
        thread.SetName("main");
    }
    void TearDown() override {
        // Emptied while the owner still exists. Answers may capture locals of a test body that has
        // already returned, so a state must not be called from here; Clear(true) drops even
        // SFLAG_ONCLEAR entries without calling them.
        thread.Clear(true);
        delete owner;
        g_debugState.SetString("0");
        TestCommon().editorActive = false;
        GameFixture::TearDown();
    }
    // The queue or the interrupted list as state names.
    static std::vector<std::string> Names(const wzStateThread& from, bool interruptedList) {
        std::vector<std::string> names;
        const wzStateEntry* entry = interruptedList ? from.FirstInterrupted() : from.FirstState();
        for (; entry != nullptr; entry = from.NextEntry(entry)) names.emplace_back(entry->state->name);
        return names;
    }
    // The answers of a state in turn; the last one repeats.
    static std::function<int(const hxStateParms&)> Sequence(std::vector<int> results) {
        // The position is held by a shared pointer, so copies of the returned function advance
        // together, and the lambda can change it without being mutable.
        auto next = std::make_shared<size_t>(0);
        return [results, next](const hxStateParms&) {
            // The list must not be empty, since the index is capped at size minus one. With two
            // answers the third call has *next at 2, and min(2, 1) picks the last answer again.
            const int result = results[std::min(*next, results.size() - 1)];
            (*next)++;
            return result;
        };
    }

    StateThreadOwner* owner = nullptr;
    wzStateThread thread;
};

TEST_F(StateThreadTest, ANewThreadHasNothingToRunAndNoCurrentState) {
    EXPECT_EQ(thread.Execute(), SRESULT_NOTHING);
    EXPECT_TRUE(ran.empty());
    // An empty run reports SRESULT_NOTHING to the caller, yet the stored last result still reads
    // SRESULT_DONE.
    EXPECT_EQ(thread.LastResult(), SRESULT_DONE);
    EXPECT_FALSE(thread.CurrentStateIs("A"));

    // A name without a state function changes nothing.
    EXPECT_EQ(thread.PostState("Missing"), 1);
    EXPECT_TRUE(thread.IsIdle());
    // Posted in lower case and found as "A": state names are matched without regard to case.
    ASSERT_EQ(thread.PostState("a"), 0);
    EXPECT_TRUE(thread.CurrentStateIs("A"));
    EXPECT_FALSE(thread.CurrentStateIs("B"));
    // Unlike PostState, a failed SetState is not without effect: the queued A is gone although no
    // new state took its place.
    EXPECT_EQ(thread.SetState("Missing"), 1);
    EXPECT_TRUE(thread.IsIdle());

    // Only interrupted states left: the queue is empty, so no state is current.
    ASSERT_EQ(thread.PostState("P"), 0);
    // The queue is set aside even though the new name is not found, so P moves to the interrupted
    // list and nothing replaces it. The run-away test further down builds on this.
    EXPECT_EQ(thread.InterruptState("Missing"), 1);
    EXPECT_EQ(thread.NumStates(), 0);
    EXPECT_EQ(Names(thread, true), std::vector<std::string>{"P"});
    EXPECT_FALSE(thread.CurrentStateIs("P"));
    EXPECT_TRUE(ran.empty());
}

TEST_F(StateThreadTest, ResultsMoveStagesAndEndStates) {
    // One row per kind of answer. A and B are always queued together, so whether B appears in ran
    // shows if the thread went on within the same call, and leftQueued shows whether A was
    // removed.
    struct Case {
        std::vector<int> results;   // the answers of A in turn
        std::vector<std::string> ran;
        int executeResult;
        int leftQueued;
    };
    // Plain 0 and 5 end A just as SRESULT_DONE does. A zero delay calls A again within the same
    // Execute, still at stage 0. The last two rows both return SRESULT_WAIT but differ in the
    // queue: SRESULT_DONE_WAIT removes A and leaves B, while SRESULT_WAIT keeps both.
    const Case cases[] = {
        {{SRESULT_STAGE(0), SRESULT_DONE}, {"A", "A", "B"}, SRESULT_DONE, 0},
        {{SRESULT_STAGE(1), SRESULT_DONE}, {"A", "A1", "B"}, SRESULT_DONE, 0},
        {{SRESULT_STAGE(19), 5}, {"A", "A19", "B"}, SRESULT_DONE, 0},
        {{0}, {"A", "B"}, SRESULT_DONE, 0},
        {{SRESULT_DELAY(0), SRESULT_DONE}, {"A", "A", "B"}, SRESULT_DONE, 0},
        // Done, and stop for this frame: the next state waits for the next call.
        {{SRESULT_DONE_WAIT}, {"A"}, SRESULT_WAIT, 1},
        {{SRESULT_WAIT}, {"A"}, SRESULT_WAIT, 2},
    };
    for (const Case& c : cases) {
        // The waiting rows leave entries behind, which would otherwise run ahead of the next row's
        // A.
        thread.Clear(true);
        ran.clear();
        answers["A"] = Sequence(c.results);
        ASSERT_EQ(thread.PostState("A"), 0);
        ASSERT_EQ(thread.PostState("B"), 0);
        EXPECT_EQ(thread.Execute(), c.executeResult) << c.results[0];
        EXPECT_EQ(ran, c.ran) << c.results[0];
        EXPECT_EQ(thread.NumStates(), c.leftQueued) << c.results[0];
    }
    // After "done and stop", the next call runs the next state.
    thread.Clear(true);
    ran.clear();
    answers["A"] = Sequence({SRESULT_DONE_WAIT});
    thread.PostState("A");
    thread.PostState("B");
    EXPECT_EQ(thread.Execute(), SRESULT_WAIT);
    EXPECT_EQ(thread.Execute(), SRESULT_DONE);
    EXPECT_EQ(ran, (std::vector<std::string>{"A", "B"}));
}

TEST_F(StateThreadTest, ADelayedStateResumesNoEarlierThanItsDelay) {
    std::vector<int> times;
    answers["A"] = [&times](const hxStateParms& p) {
        // p.time holds the moment the state first ran and is not renewed by the delay: the first
        // call gives 5000 - 5000 = 0, the second 6000 - 5000 = 1000.
        times.push_back(gameLocal.gameTime - p.time);
        return times.size() == 1 ? SRESULT_DELAY(1000) : SRESULT_DONE;
    };
    ASSERT_EQ(thread.PostState("A"), 0);
    EXPECT_EQ(thread.Execute(), SRESULT_WAIT);
    EXPECT_EQ(ran.size(), 1u);
    gameLocal.gameTime += 999;
    EXPECT_EQ(thread.Execute(), SRESULT_WAIT);
    EXPECT_EQ(ran.size(), 1u);
    // The limit is inclusive. At 5999 the state still waits, and at 6000, exactly 1000 ms after
    // its start, it runs.
    gameLocal.gameTime += 1;
    EXPECT_EQ(thread.Execute(), SRESULT_DONE);
    EXPECT_EQ(ran.size(), 2u);
    EXPECT_EQ(times, (std::vector<int>{0, 1000}));
    EXPECT_TRUE(thread.IsIdle());

    // The longest delay a result can give, from a late start, lies beyond the int32 range.
    gameLocal.gameTime = 2000000000;
    answers["B"] = Sequence({INT32_MAX, SRESULT_DONE});
    ASSERT_EQ(thread.PostState("B"), 0);
    EXPECT_EQ(thread.Execute(), SRESULT_WAIT);
    // The clock now stands at its largest value, and B is still not due. A due time summed in 32
    // bits would have wrapped to a negative number and let B run at once.
    gameLocal.gameTime = INT32_MAX;
    EXPECT_EQ(thread.Execute(), SRESULT_WAIT);
    EXPECT_EQ(ran.back(), "B");
    // A second call of B would have answered SRESULT_DONE and emptied the queue, so one remaining
    // entry shows that B ran just once.
    EXPECT_EQ(thread.NumStates(), 1);
}

TEST_F(StateThreadTest, StatesPostedInsideAStateRunInPostingOrderBeforeTheRest) {
    // C is already queued when P runs, so plain appending would give P, C, A, B. Posts made by a
    // running state go in behind it instead, one after the other and ahead of what was waiting.
    answers["P"] = [this](const hxStateParms&) {
        thread.PostState("A");
        thread.PostState("B", 4);
        return SRESULT_DONE;
    };
    // Checks that the blend frames given to PostState reach the state. Any other value answers
    // SRESULT_ERROR, which makes Execute throw.
    answers["B"] = [](const hxStateParms& p) { return p.blendFrames == 4 ? SRESULT_DONE : SRESULT_ERROR; };
    thread.PostState("P");
    thread.PostState("C");
    EXPECT_EQ(thread.Execute(), SRESULT_DONE);
    EXPECT_EQ(ran, (std::vector<std::string>{"P", "A", "B", "C"}));
}

TEST_F(StateThreadTest, InterruptedStatesResumeInOrderWhenTheQueueRunsEmpty) {
    ASSERT_EQ(thread.PostState("R"), 0);
    ASSERT_EQ(thread.InterruptState("P"), 0);
    ASSERT_EQ(thread.PostState("Q"), 0);
    EXPECT_EQ(Names(thread, false), (std::vector<std::string>{"P", "Q"}));
    ASSERT_EQ(thread.InterruptState("A"), 0);
    EXPECT_EQ(Names(thread, false), std::vector<std::string>{"A"});
    // The newest batch goes in front of the older one and keeps its own order: P and Q, set aside
    // last, come before R.
    EXPECT_EQ(Names(thread, true), (std::vector<std::string>{"P", "Q", "R"}));
    EXPECT_TRUE(thread.Flags() & wzStateThread::FLAG_INTERRUPTED);

    EXPECT_EQ(thread.Execute(), SRESULT_DONE);
    EXPECT_EQ(ran, (std::vector<std::string>{"A", "P", "Q", "R"}));
    EXPECT_TRUE(thread.IsIdle());
    EXPECT_EQ(thread.Flags() & wzStateThread::FLAG_EXECUTING, 0);
}

TEST_F(StateThreadTest, AStateThatReplacesItsThreadIsNotTouchedAgain) {
    // The entry that ran is deleted by SetState; the sanitizer build sees any later use.
    answers["A"] = [this](const hxStateParms&) {
        // SetState discards the whole queue, including P. The stage 3 that A then returns belongs
        // to an entry that no longer exists and must be dropped, so the log shows neither "A3" nor
        // "P".
        thread.SetState("B");
        return SRESULT_STAGE(3);
    };
    answers["C"] = [this](const hxStateParms&) {
        // C moves to the interrupted list while it is still running, so its "done" does not remove
        // it. The "stop" half of the answer still holds, and Q waits for the next call.
        thread.InterruptState("Q");
        return SRESULT_DONE_WAIT;
    };
    thread.PostState("A");
    thread.PostState("P");
    EXPECT_EQ(thread.Execute(), SRESULT_DONE);
    EXPECT_EQ(ran, (std::vector<std::string>{"A", "B"}));

    // Interrupted from inside with "done and stop": the frame ends, the entry stays set aside.
    ran.clear();
    thread.PostState("C");
    EXPECT_EQ(thread.Execute(), SRESULT_WAIT);
    EXPECT_EQ(ran, std::vector<std::string>{"C"});
    EXPECT_EQ(Names(thread, true), std::vector<std::string>{"C"});
    EXPECT_EQ(thread.Execute(), SRESULT_WAIT);   // Q runs, then C again, which interrupts again
    EXPECT_EQ(ran, (std::vector<std::string>{"C", "Q", "C"}));
}

TEST_F(StateThreadTest, ClearingCallsTheFlaggedStatesOnceAndFrontDropsTheClearOnlyOnes) {
    thread.PostState("A", 0, 0, SFLAG_ONCLEAR);
    thread.PostState("B", 0, 0, SFLAG_ONCLEARONLY);
    thread.PostState("C");
    // Sets A, B and C aside before the clear, which shows that clearing reaches the interrupted
    // list too. C and P carry no flag and are dropped without a call.
    thread.InterruptState("P", 0, 0, 0);
    thread.Clear(false);
    EXPECT_EQ(ran, (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(thread.IsIdle());
    EXPECT_TRUE(thread.Flags() & wzStateThread::FLAG_CLEARED);

    ran.clear();
    thread.PostState("A", 0, 0, SFLAG_ONCLEAR);
    thread.Clear(true);
    EXPECT_TRUE(ran.empty());

    // An SFLAG_ONCLEARONLY state that reaches the front in a normal run is removed without being
    // called, and C follows in the same Execute.
    thread.PostState("B", 0, 0, SFLAG_ONCLEARONLY);
    thread.PostState("C");
    EXPECT_EQ(thread.Execute(), SRESULT_DONE);
    EXPECT_EQ(ran, std::vector<std::string>{"C"});
}

TEST_F(StateThreadTest, AnErrorResultIsAGameErrorNamingStateAndStage) {
    answers["A"] = Sequence({SRESULT_STAGE(2), SRESULT_ERROR});
    thread.PostState("A");
    try {
        thread.Execute();
        FAIL() << "no error";
    } catch (const hxException& e) {
        EXPECT_STREQ(e.GetError(), "wzStateThread: error reported by state 'A (2)'");
    }
    // The flag has to come down even when Execute is left by an exception.
    EXPECT_EQ(thread.Flags() & wzStateThread::FLAG_EXECUTING, 0);
}

TEST_F(StateThreadTest, ARunAwayLoopDumpsItsLastStepsAndIsAGameError) {
    int calls = 0;
    answers["A"] = [&calls](const hxStateParms& p) {
        calls++;
        // Alternates between stages 0 and 1, so the state never ends and the dump lines can be
        // told apart.
        return SRESULT_STAGE(p.stage == 0 ? 1 : 0);
    };
    thread.PostState("A");
    TestFileSystem().Put("statedump.txt", "an older dump that goes\n");
    try {
        thread.Execute();
        FAIL() << "no error";
    } catch (const hxException& e) {
        EXPECT_STREQ(e.GetError(), "wzStateThread: run away state loop 'main'");
    }
    EXPECT_EQ(calls, STATE_MAX_STEPS);
    // The ring keeps the last 49 steps: the first step (stage 0) is gone, so the dump starts
    // with stage 1.
    std::string expected;
    // Step 0 runs at stage 0, step 1 at stage 1, step 2 at stage 0 again, so odd steps print the
    // stage and even ones the bare name.
    for (int step = 1; step < STATE_MAX_STEPS; step++) {
        expected += step % 2 == 1 ? "wzStateThread: A (1)\n" : "wzStateThread: A\n";
    }
    ASSERT_TRUE(TestFileSystem().Has("statedump.txt"));
    // The file layer writes its text lines with carriage returns.
    std::string dumped = TestFileSystem().Get("statedump.txt");
    std::erase(dumped, '\r');
    EXPECT_EQ(dumped, expected);
    EXPECT_EQ(TestFileSystem().lastWriteBase, "fs_savepath");
    EXPECT_NE(TestCommon().printed.find(expected), std::string::npos);
    EXPECT_EQ(thread.Flags() & wzStateThread::FLAG_EXECUTING, 0);

    // A state answering a zero delay forever counts its steps too; when the error returns, the
    // thread stops for this call.
    TestCommon().editorActive = true;
    calls = 0;
    answers["A"] = [&calls](const hxStateParms&) {
        calls++;
        return SRESULT_DELAY(0);
    };
    thread.SetState("A");
    // The result is the state's own last answer, not SRESULT_WAIT or SRESULT_DONE, and A stays
    // queued.
    EXPECT_EQ(thread.Execute(), SRESULT_DELAY(0));
    EXPECT_EQ(calls, STATE_MAX_STEPS);
    EXPECT_EQ(thread.NumStates(), 1);
}

TEST_F(StateThreadTest, AStateThatKeepsSettingItsQueueAsideIsARunAwayLoop) {
    // Interrupting with a name the owner lacks empties the queue each time, so every step ends
    // the queue and resumes the interrupted state.
    int calls = 0;
    answers["P"] = [this, &calls](const hxStateParms&) {
        calls++;
        // P itself is set aside here, so the SRESULT_DONE that follows does not end it. The
        // emptied queue brings P back, and the step count must carry on across such resumptions
        // for the loop to be caught.
        thread.InterruptState("Missing");
        return SRESULT_DONE;
    };
    thread.PostState("P");
    try {
        thread.Execute();
        FAIL() << "no error";
    } catch (const hxException& e) {
        EXPECT_STREQ(e.GetError(), "wzStateThread: run away state loop 'main'");
    }
    EXPECT_EQ(calls, STATE_MAX_STEPS);
    EXPECT_EQ(thread.Flags() & wzStateThread::FLAG_EXECUTING, 0);

    // A few resumptions in one call are ordinary.
    calls = 0;
    answers["P"] = [this, &calls](const hxStateParms&) {
        // Calls 1 to 3 set P aside and resume it; call 4 leaves the queue alone, so its
        // SRESULT_DONE ends P.
        if (++calls < 4) thread.InterruptState("Missing");
        return SRESULT_DONE;
    };
    thread.SetState("P");
    EXPECT_EQ(thread.Execute(), SRESULT_DONE);
    EXPECT_EQ(calls, 4);
    EXPECT_TRUE(thread.IsIdle());
}

TEST_F(StateThreadTest, DebugOutputNamesEachStateOnceAcrossWaits) {
    g_debugState.SetString("*");
    // A runs at stage 2 twice, once before and once after the wait. The log therefore has three
    // calls while the debug output has two lines: a repeat at an unchanged stage is not printed
    // again.
    answers["A"] = Sequence({SRESULT_STAGE(2), SRESULT_WAIT, SRESULT_DONE});
    thread.PostState("A");
    EXPECT_EQ(thread.Execute(), SRESULT_WAIT);
    EXPECT_EQ(thread.Execute(), SRESULT_DONE);
    EXPECT_EQ(ran, (std::vector<std::string>{"A", "A2", "A2"}));
    EXPECT_EQ(TestCommon().printed, "main: A\nmain: A (2)\n");

    TestCommon().Clear();
    g_debugState.SetString("other");
    thread.PostState("B");
    thread.Execute();
    EXPECT_EQ(TestCommon().printed, "");
    // The filter is compared with the thread name without regard to case. "*" matched it above,
    // and "other" printed nothing.
    g_debugState.SetString("MAIN");
    thread.PostState("B");
    thread.Execute();
    EXPECT_EQ(TestCommon().printed, "main: B\n");
}

// ---- Save games ---------------------------------------------------------------------------------

// Restores into the thread; the error text, or empty when the restore went through.
std::string RestoreInto(wzStateThread& into, hxClass* owner, const std::vector<uint8_t>& bytes) {
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    try {
        into.Restore(&restore, owner);
    } catch (const hxException& e) {
        return e.GetError();
    }
    return restore.Failed() ? "failed" : "";
}

TEST_F(StateThreadTest, ASavedThreadComesBackWithItsQueueStagesAndDelays) {
    answers["A"] = Sequence({SRESULT_STAGE(3), SRESULT_DELAY(500), SRESULT_DONE});
    thread.PostState("A", 7, 0, SFLAG_ONCLEAR);
    thread.PostState("B", 2, 40);
    thread.InterruptState("C", 1);
    thread.PostState("P");
    // Sets C and P aside in front of A and B, giving C, P, A, B. The A posted next is a separate
    // entry with its own stage and delay, so the save holds two entries of the same state.
    ASSERT_EQ(thread.InterruptState("Idle"), 0);
    thread.PostState("A", 7, 0, SFLAG_ONCLEAR);
    ASSERT_EQ(thread.Execute(), SRESULT_WAIT);   // Idle done, A to stage 3, then delayed 500 ms
    ASSERT_EQ(ran, (std::vector<std::string>{"S", "A", "A3"}));

    const std::vector<uint8_t> bytes = Saved([this](hxSaveGame& save) { thread.Save(&save); });
    StateThreadOwner* other = new StateThreadOwner;
    wzStateThread restored;
    EXPECT_EQ(RestoreInto(restored, other, bytes), "");
    EXPECT_STREQ(restored.GetName(), "main");
    EXPECT_EQ(restored.LastResult(), thread.LastResult());
    EXPECT_EQ(restored.Flags(), thread.Flags());
    EXPECT_EQ(Names(restored, false), Names(thread, false));
    EXPECT_EQ(Names(restored, true), (std::vector<std::string>{"C", "P", "A", "B"}));
    EXPECT_EQ(Names(restored, true), Names(thread, true));
    const wzStateEntry* saved = thread.FirstState();
    const wzStateEntry* back = restored.FirstState();
    ASSERT_NE(back, nullptr);
    // The state is looked up by name on the new owner, so the entry points into that owner's
    // table.
    EXPECT_EQ(back->state, other->FindStateFunction("A"));
    EXPECT_EQ(back->flags, saved->flags);
    EXPECT_EQ(back->delay, 500);
    EXPECT_EQ(back->parms.blendFrames, 7);
    EXPECT_EQ(back->parms.time, saved->parms.time);
    EXPECT_EQ(back->parms.stage, 3);
    const wzStateEntry* b = restored.NextEntry(restored.NextEntry(restored.NextEntry(restored.FirstInterrupted())));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->delay, 40);
    EXPECT_EQ(b->parms.blendFrames, 2);
    // B has not run yet, so it has no start time; -1 marks that, and its delay of 40 is still
    // whole.
    EXPECT_EQ(b->parms.time, -1);

    // Written again, the record is the same.
    EXPECT_EQ(Saved([&restored](hxSaveGame& save) { restored.Save(&save); }), bytes);

    // The restored thread goes on where the saved one stood: A resumes after its delay, the
    // interrupted states follow, and B waits out its own delay.
    gameLocal.gameTime += 500;
    ran.clear();
    answers["A"] = Sequence({SRESULT_DONE});
    // At 5500 the delayed A is due and ends at stage 3. C, P and the second A, which starts at
    // stage 0, follow in the same call. B's delay begins when B reaches the front, so the call
    // ends waiting on it.
    EXPECT_EQ(restored.Execute(), SRESULT_WAIT);
    EXPECT_EQ(ran, (std::vector<std::string>{"A3", "C", "P", "A"}));
    EXPECT_EQ(Names(restored, false), std::vector<std::string>{"B"});
    delete other;
}

TEST_F(StateThreadTest, ARestoredStateTheOwnerLacksIsARestoreErrorNamingIt) {
    // A record written by hand: thread name, last result, flag byte, entry count, then per entry a
    // name and five integers, and last the count of a second, empty list. It has to follow the
    // layout that Save writes.
    const std::vector<uint8_t> bytes = Saved([](hxSaveGame& save) {
        save.WriteString("legs");
        save.WriteInt(SRESULT_DONE);
        save.WriteByte(0);
        save.WriteInt(2);
        // The owner knows A, so the restore gets past the first entry and fails on the second.
        for (const char* name : {"A", "Vanished"}) {
            save.WriteString(name);
            for (int i = 0; i < 5; i++) save.WriteInt(0);
        }
        save.WriteInt(0);
    });
    wzStateThread restored;
    const std::string error = RestoreInto(restored, owner, bytes);
    EXPECT_NE(error.find("Vanished"), std::string::npos) << error;
    EXPECT_NE(error.find("legs"), std::string::npos) << error;

    // A count beyond what the file holds is refused before anything is made.
    const std::vector<uint8_t> huge = Saved([](hxSaveGame& save) {
        save.WriteString("legs");
        save.WriteInt(SRESULT_DONE);
        save.WriteByte(0);
        // Claims 1073741824 entries while the record ends right after the count.
        save.WriteInt(1 << 30);
    });
    wzStateThread other;
    EXPECT_NE(RestoreInto(other, owner, huge), "");
    EXPECT_TRUE(other.IsIdle());
}

}  // namespace
