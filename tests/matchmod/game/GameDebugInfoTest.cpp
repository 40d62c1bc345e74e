// The frame's debug pass hands the local player's eye to the collision models' own debug output
// every frame, whatever the display variables say, so their timing harness follows the player.
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "tests/matchmod/player/PlayerFixture.h"
#include "tests/support/EngineRecorders.h"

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

}  // namespace
