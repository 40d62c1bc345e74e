// The frame's debug pass hands the local player's eye to the collision models' own debug output
// every frame, whatever the display variables say, so their timing harness follows the player.
#include "matchmod/game/GameLocal.h"
#include "matchmod/physics/Clip.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/player/Player.h"
#include "tests/matchmod/player/PlayerFixture.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/PortalWorld.h"

#include <string>

namespace {

class GameDebugInfoTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        savedLocal = gameLocal.localClientNum;
        gameLocal.localClientNum = 0;
        gameLocal.renderWorld = &world;
    }
    void TearDown() override {
        gameLocal.renderWorld = nullptr;
        gameLocal.localClientNum = savedLocal;
        PlayerFixture::TearDown();
    }
    // One debug pass with the recorder in place of the collision models.
    void RunDebugPass() {
        hxCollisionModelManager* real = collisionModelManager;
        collisionModelManager = &outlines;
        gameLocal.RunDebugInfo();
        collisionModelManager = real;
    }
    int savedLocal = 0;
    hxRecordingRenderWorld world;
    hxRecordingOutlines outlines;
};

TEST_F(GameDebugInfoTest, TheCollisionModelsGetThePlayersEyeEachPass) {
    hxPlayer* player = SpawnPlayer(hxVec3(40, -20, 1));
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(gameLocal.GetLocalPlayer(), player);
    const std::string expected = "debug output | " + recorders::V(player->EyePoint());
    for (int pass = 1; pass <= 2; pass++) {
        RunDebugPass();
        ASSERT_EQ(int(outlines.calls.size()), pass);
        EXPECT_EQ(outlines.calls.back(), expected);
    }
    delete player;
}

TEST_F(GameDebugInfoTest, WithoutALocalPlayerNothingIsHandedOver) {
    gameLocal.localClientNum = -1;
    RunDebugPass();
    EXPECT_TRUE(outlines.calls.empty());
}

// The trace counters are printed by the debug pass, which a client's predicted frame runs too,
// and only where a local player looks; every pass starts them afresh.
TEST_F(GameDebugInfoTest, TheTraceCountersArePrintedByTheDebugPassForALocalPlayer) {
    hxPlayer* player = SpawnPlayer(hxVec3(40, -20, 1));
    ASSERT_NE(player, nullptr);
    if (gameLocal.GetEntityClipWorld(nullptr) == nullptr) gameLocal.AddClipWorld(0);
    hxClip* clip = gameLocal.GetEntityClipWorld(nullptr);
    ASSERT_NE(clip, nullptr);
    g_showCollisionTraces.SetInteger(1);
    struct Case {
        int local;
        bool printed;
    } cases[] = {{0, true}, {-1, false}};
    for (const Case& c : cases) {
        gameLocal.localClientNum = c.local;
        clip->translationCount = 5;
        TestCommon().Clear();
        RunDebugPass();
        EXPECT_EQ(TestCommon().printed.find("t=5  , r=") != std::string::npos, c.printed) << c.local;
        EXPECT_EQ(clip->translationCount, 0) << c.local;
    }
    g_showCollisionTraces.SetInteger(0);
    delete player;
}

// The PVS shown is the one of the area the player's feet stand in, not the middle of its box,
// which may lie in the area above a low ceiling's portal.
TEST_F(GameDebugInfoTest, ThePVSShownIsTheOneAtThePlayersOrigin) {
    hxPlayer* player = SpawnPlayer(hxVec3(40, -20, 1));
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->physics, nullptr);
    hxPortalWorld areas(1);
    gameLocal.gamePVS.Init(&areas);
    const struct {
        int show;
        size_t queries;
    } cases[] = {{0, 0}, {1, 1}, {2, 1}};
    for (const auto& c : cases) {
        areas.pointQueries.clear();
        g_showPVS.SetInteger(c.show);
        RunDebugPass();
        ASSERT_EQ(areas.pointQueries.size(), c.queries) << c.show;
        if (c.queries != 0) {
            EXPECT_EQ(recorders::V(areas.pointQueries[0]), recorders::V(player->physics->OriginOf(0))) << c.show;
        }
    }
    g_showPVS.SetInteger(0);
    gameLocal.gamePVS.Release();
    delete player;
}

}  // namespace
