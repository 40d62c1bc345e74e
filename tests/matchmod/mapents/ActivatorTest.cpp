// Activators, path corners and spawnable entities: the first frame's touch and the stop after it,
// "stay_on", "start_off" and activation, the save record, and the path corners' debug boxes.
#include "framework/files/File.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/mapents/Activator.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/matchmod/mapents/TriggerFixture.h"
#include "tests/support/EngineRecorders.h"

#include <string>
#include <vector>

namespace {

// Puts activators inside or far from a trigger volume whose target is a witness, and takes the
// witness's activation count as proof of a touch. Frame() moves the clock and calls the think
// directly, while the TH_THINK flag tells whether the game would still run it. The path corner
// test uses no activator: it swaps in a render world that records its calls.
class ActivatorTest : public TriggerFixture {
protected:
    void SetUp() override {
        TriggerFixture::SetUp();
        witness = Witness("w1");
        // The witness is spawned first, so that its name can be found when EV_FindTargets resolves
        // the target. A wait of 0 leaves the trigger free to fire in successive frames, which the
        // "stay_on" case counts on.
        trigger = Volume<hxTrigger_Multi>({{"name", "multi"}, {"noClient", "1"}, {"wait", "0"}, {"target", "w1"}});
        ASSERT_NE(trigger, nullptr);
        trigger->ProcessEvent(&EV_FindTargets);
    }
    void TearDown() override {
        // The pointer may still refer to a render world local to a test body, which is gone by
        // now, so it is cleared before the base fixture tears down.
        gameLocal.renderWorld = nullptr;
        ai_showPaths.SetInteger(0);
        TriggerFixture::TearDown();
    }
    hxActivator* Activator(const Pairs& keys, const char* origin = "0 0 32") {
        Pairs all = {{"name", "act"}, {"origin", origin}};
        all.insert(all.end(), keys.begin(), keys.end());
        return Make<hxActivator>(all);
    }
    // A game frame of the activator's own think.
    void Frame(hxActivator* activator) {
        Tick();
        activator->FrameUpdate();
    }
    hxTestWitness* witness = nullptr;
    hxTrigger_Multi* trigger = nullptr;
};

TEST_F(ActivatorTest, ItTouchesInItsFirstFrameAndStopsUnlessToldToStayOn) {
    const struct {
        const char* name;
        Pairs keys;
        size_t firesInThreeFrames;
        bool thinksAfter;
    } cases[] = {
        {"plain: one touch, then off", {}, 1, false},
        {"stay_on: a touch every frame", {{"stay_on", "1"}}, 3, true},
        {"start_off: nothing", {{"start_off", "1"}}, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The witness is shared by the cases, so the count has to start from zero in each.
        witness->activations.clear();
        hxActivator* activator = Activator(c.keys);
        ASSERT_NE(activator, nullptr);
        // It blocks nothing.
        EXPECT_EQ(activator->physics->ContentsOf(-1), 0);
        // The think is called whatever the flag says, so a plain activator's count of 1 also shows
        // that its second and third thinks touch nothing.
        for (int i = 0; i < 3; i++) Frame(activator);
        EXPECT_EQ(witness->activations.size(), c.firesInThreeFrames);
        EXPECT_EQ((activator->thinkFlags & TH_THINK) != 0, c.thinksAfter);
        delete activator;
    }
}

TEST_F(ActivatorTest, ActivationFlipsItAndAnActivatorOutsideTouchesNothing) {
    hxActivator* off = Activator({{"start_off", "1"}});
    off->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    EXPECT_NE(off->thinkFlags & TH_THINK, 0u);
    Frame(off);
    EXPECT_EQ(witness->activations.size(), 1u);
    EXPECT_EQ(off->thinkFlags & TH_THINK, 0u);
    delete off;

    hxActivator* outside = Activator({}, "500 500 32");
    for (int i = 0; i < 3; i++) Frame(outside);
    // The one activation is still that of the first activator; three frames out here added none.
    EXPECT_EQ(witness->activations.size(), 1u);
    // Still looking for a trigger.
    EXPECT_NE(outside->thinkFlags & TH_THINK, 0u);
    outside->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    EXPECT_EQ(outside->thinkFlags & TH_THINK, 0u);
}

TEST_F(ActivatorTest, ARestoredActivatorThinksOnlyWhenItStaysOn) {
    for (const bool stayOn : {false, true}) {
        SCOPED_TRACE(stayOn);
        // Both sources have "start_off" and differ only in "stay_on", so a difference in the think
        // flag after the restore follows from that key.
        hxActivator* source = Activator({{"stay_on", stayOn ? "1" : "0"}, {"start_off", "1"}}, "500 500 32");
        const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { source->hxActivator::Save(&save); });
        delete source;
        // The new activator is never spawned, so its state comes from its constructor and the
        // record alone.
        hxActivator* restored = new hxActivator;
        hxFile_Memory file("save");
        file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
        hxRestoreGame restore(&file);
        restored->hxActivator::Restore(&restore);
        EXPECT_EQ(restored->stayOn, stayOn);
        EXPECT_EQ((restored->thinkFlags & TH_THINK) != 0, stayOn);
        delete restored;
    }
}

TEST_F(ActivatorTest, PathCornersShowAsRedBoxesWhileTheVariableIsOn) {
    hxRecordingRenderWorld world;
    gameLocal.renderWorld = &world;
    auto* corner = Make<hxPathCorner>({{"name", "path_1"}, {"origin", "10 20 30"}});
    Make<hxSpawnableEntity>({{"name", "plain"}, {"origin", "0 0 0"}});
    EXPECT_EQ(corner->thinkFlags & TH_THINK, 0u);
    hxPathCorner::DrawPaths();
    // Two entities exist but one box is drawn: the plain spawnable entity is not a path corner.
    ASSERT_EQ(world.calls.size(), 1u);
    EXPECT_EQ(world.calls[0], "bounds 1 0 0 1 | -4 -4 -8 | 4 4 64 | 10 20 30 | 0 nodepth");
    // The game's debug pass calls it only while "ai_showPaths" is on.
    world.calls.clear();
    SpawnPlayer(hxVec3(0, 0, 1));
    gameLocal.localClientNum = 0;
    gameLocal.RunDebugInfo();
    EXPECT_TRUE(world.calls.empty());
    // The player and the local client stay as they were for the empty run above, so the variable
    // alone accounts for the box.
    ai_showPaths.SetInteger(1);
    gameLocal.RunDebugInfo();
    EXPECT_EQ(world.calls.size(), 1u);
}

}  // namespace
