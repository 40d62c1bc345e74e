// Text, debug jump point, save-game and liquid entities: the text drawn only when "developer" was
// on at spawn (or forced) with arrows to the targets that remain; jump points listed under one
// name twice and the first match taken; the checkpoint command appended; the liquid's touch.
#include "framework/console/CmdSystem.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/edit/DebugHud.h"
#include "matchmod/mapents/DevEntities.h"
#include "tests/matchmod/mapents/TriggerFixture.h"
#include "tests/support/EngineRecorders.h"

#include <string>

namespace {

// Runs four small map entities and reads what they leave behind: the calls a recording render
// world noted, the jump point list of the debug HUD, the console output, or the entity's own
// state. Each test spawns its entity through the fixture and then drives it by hand with frame
// updates, events or touches. The recorder is a member of the fixture, while gameLocal, the
// developer cvar and debugHud outlive a test, so TearDown clears the pointer to the recorder and
// puts the other two back.
class DevEntitiesTest : public TriggerFixture {
protected:
    void SetUp() override {
        TriggerFixture::SetUp();
        gameLocal.renderWorld = &world;
        debugHud.Reset();
    }
    void TearDown() override {
        gameLocal.renderWorld = nullptr;
        developer.SetInteger(0);
        debugHud.Reset();
        TriggerFixture::TearDown();
    }
    hxRecordingRenderWorld world;
};

TEST_F(DevEntitiesTest, TextDrawsOnlyWhenDeveloperWasOnAtSpawnOrItIsForced) {
    ASSERT_STREQ(hxTextEntity::Type.className, "hxTextEntity");
    const struct {
        const char* name;
        int developerAtSpawn;
        const char* force;
        bool draws;
    } cases[] = {
        {"developer on", 1, "0", true},
        {"developer off, on later", 0, "0", false},
        {"forced", 0, "1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder is shared by all cases, so it is emptied first and the count below belongs
        // to this case alone.
        world.calls.clear();
        developer.SetInteger(c.developerAtSpawn);
        auto* text = Make<hxTextEntity>({{"name", "t"}, {"origin", "1 2 3"}, {"text", "hello"}, {"force", c.force}});
        // Developer is on in every case by the time of drawing; "developer off, on later"
        // therefore shows that the value at spawn decides.
        developer.SetInteger(1);
        text->FrameUpdate();
        text->PredictOnClient();
        if (c.draws) {
            // One text from FrameUpdate and one from PredictOnClient; without targets there are no
            // arrows to add.
            ASSERT_EQ(world.calls.size(), 2u);
            // A find at position 0 through rfind is a prefix test. What lies between this prefix
            // and the part checked next is not compared.
            EXPECT_EQ(world.calls[0].rfind("text hello | 1 2 3 | 0.25 | 1 1 1 1 | ", 0), 0u) << world.calls[0];
            EXPECT_NE(world.calls[0].find("| 1 0 nodepth"), std::string::npos) << world.calls[0];
        } else {
            EXPECT_TRUE(world.calls.empty());
            // A text that will not draw does not think at all, so it costs nothing per frame.
            EXPECT_EQ(text->thinkFlags, 0u);
        }
        delete text;
    }
}

TEST_F(DevEntitiesTest, ArrowsGoOnlyToTargetsThatRemain) {
    developer.SetInteger(1);
    hxTestWitness* kept = Witness("kept", "10 0 0");
    hxTestWitness* gone = Witness("gone", "20 0 0");
    auto* text = Make<hxTextEntity>({{"name", "t"}, {"origin", "0 0 0"}, {"text", "x"}, {"target", "kept"},
                                      {"target2", "gone"}});
    // Both targets are resolved while they exist; deleting one afterwards leaves an entry that the
    // drawing has to skip.
    text->ResolveTargets();
    delete gone;
    text->FrameUpdate();
    // The text comes first, then the single arrow to "kept".
    ASSERT_EQ(world.calls.size(), 2u);
    EXPECT_EQ(world.calls[1], "arrow 0 0 1 1 | 0 0 0 | 10 0 0 | 1 0");
    (void)kept;
}

TEST_F(DevEntitiesTest, JumpPointsOfOneNameAreBothListedAndTheJumpTakesTheFirst) {
    ASSERT_STREQ(wzDebugJumpPoint::Type.className, "wzDebugJumpPoint");
    auto* first = Make<wzDebugJumpPoint>({{"name", "spot"}, {"origin", "100 0 0"}});
    // The entity is gone further down, so its end is checked through the handle and not through
    // the raw pointer.
    const hxEntityHandle handle(first);
    gameLocal.spawnArgs.Clear();
    // A second entity of one name is the map's affair; the list keeps both.
    debugHud.RegisterJumpPoint("SPOT", hxVec3(200, 0, 0), hxAngles(0, 90, 0));
    EXPECT_EQ(debugHud.JumpPointCount(), 2);
    // It removes itself at once.
    hxEvent::ServiceEvents();
    EXPECT_EQ(handle.GetEntity(), nullptr);
    hxPlayer* player = SpawnPlayer(hxVec3(0, 0, 1));
    gameLocal.localClientNum = 0;
    debugHud.JumpToNamed("spot");
    // Index 0 is the point the entity registered, at x 100; the one added by hand is at x 200, so
    // the player's position tells them apart.
    EXPECT_EQ(debugHud.CurrentJumpPoint(), 0);
    EXPECT_NEAR(player->physics->OriginOf(0).x, 100.0f, 1e-3f);
    debugHud.JumpToNext();
    EXPECT_NEAR(player->physics->OriginOf(0).x, 200.0f, 1e-3f);
}

TEST_F(DevEntitiesTest, TheSaveEntityAppendsTheCheckpointCommandAndTheLiquidIgnoresTouches) {
    auto* save = Make<wzFuncSaveGame>({{"name", "save"}});
    // Buffered ahead of the activation, so that the order of the two outputs shows where the save
    // command was put.
    cmdSystem->BufferCommandText(CMDMODE_APPEND, "echo before\n");
    save->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    // Appended after what was buffered.
    TestCommon().Clear();
    cmdSystem->RunBuffer();
    const std::string printed = TestCommon().printed;
    EXPECT_NE(printed.find("before"), std::string::npos) << printed;
    EXPECT_NE(printed.find("saveGame"), std::string::npos) << printed;
    // The check for "saveGame" above is needed too: if it were missing, find would give npos, the
    // largest value, and this comparison would still hold.
    EXPECT_LT(printed.find("before"), printed.find("saveGame"));

    auto* liquid = Make<hxLiquid>({{"name", "water"}, {"mins", "-8 -8 -8"}, {"maxs", "8 8 8"}});
    Touch(liquid, save);
    EXPECT_FALSE(liquid->IsConcealed());
}

}  // namespace
