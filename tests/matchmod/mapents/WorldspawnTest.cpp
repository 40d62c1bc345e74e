// The world entity: its "call" keys start their functions in key order, a missing function ends
// the map, it refuses both removal events, and a restore applies the map's "gravity".
#include "matchmod/game/GameCvars.h"
#include "matchmod/mapents/Worldspawn.h"
#include "tests/matchmod/script/ScriptFixture.h"

#include <string>

namespace {

// Spawns the world entity over a small compiled script and checks its calls, its refusals and its
// gravity. Each script function appends its own digit to "order", so that one number tells which
// functions ran and in what sequence. TearDown sets the gravity variable back, since it outlives
// the test.
class WorldspawnTest : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        gameLocal.gameTime = 1000;
        gameLocal.frameMsec = 16;
        gameLocal.mapFileName = "maps/nowhere.map";
        TestFileSystem().Put("scripts/defs.script", "");
        program().BeginCompile();
        hxThread::Restart();
        ASSERT_TRUE(program().CompileText("world", "float order;\n"
                                                   "void one() { order = order * 10 + 1; }\n"
                                                   "void two() { order = order * 10 + 2; }\n",
                                          false))
            << TestCommon().printed;
    }
    void TearDown() override {
        g_gravity.SetFloat(1066.0f);
        ScriptFixture::TearDown();
    }
};

}  // namespace

TEST_F(WorldspawnTest, CallKeysStartTheirFunctionsInKeyOrder) {
    hxWorldspawn* world = Spawn<hxWorldspawn>({{"call1", "two"}, {"call2", "one"}});
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(gameLocal.world, world);
    // Spawning only starts the threads; no script code runs before the first frame.
    EXPECT_FLOAT_EQ(Float("order"), 0.0f);
    Frames(1);
    // "two" makes 0 * 10 + 2 = 2, then "one" makes 2 * 10 + 1 = 21. The opposite order would give
    // 12.
    EXPECT_FLOAT_EQ(Float("order"), 21.0f);
    delete world;
    EXPECT_EQ(gameLocal.world, nullptr);
}

TEST_F(WorldspawnTest, ACallOfAMissingFunctionEndsTheMap) {
    EXPECT_EQ(Spawn<hxWorldspawn>({{"call1", "nothere"}}), nullptr);
    ASSERT_FALSE(TestCommon().errors.empty());
    EXPECT_NE(TestCommon().errors.back().find("Function 'nothere' not found in script for 'call1' key on worldspawn"),
              std::string::npos);
}

TEST_F(WorldspawnTest, TheWorldRefusesBothRemovals) {
    hxWorldspawn* world = Spawn<hxWorldspawn>();
    ASSERT_NE(world, nullptr);
    for (const hxEventDef* event : {&EV_Remove, &EV_SafeRemove}) {
        SCOPED_TRACE(event->GetName());
        EXPECT_THROW(world->ProcessEvent(event), hxException);
        EXPECT_NE(TestCommon().errors.back().find("Tried to remove world"), std::string::npos);
    }
    // Deleting the object directly does not pass through the refused events.
    delete world;
}

TEST_F(WorldspawnTest, ARestoreAppliesTheMapGravity) {
    hxWorldspawn* world = Spawn<hxWorldspawn>({{"gravity", "400"}});
    ASSERT_NE(world, nullptr);
    // Spawning leaves the variable alone; only Restore applies the key.
    EXPECT_FLOAT_EQ(g_gravity.FloatValue(), 1066.0f);
    g_gravity.SetFloat(900.0f);
    world->Restore(nullptr);
    EXPECT_FLOAT_EQ(g_gravity.FloatValue(), 400.0f);
    world->spawnArgs.Delete("gravity");
    world->Restore(nullptr);
    // Without the key the default returns, not the 400 applied last.
    EXPECT_FLOAT_EQ(g_gravity.FloatValue(), 1066.0f);
    delete world;
}
