// The player's frame places its first-person view before the weapon update, so that a weapon
// (the lightning gun's beam, hitscan) aims where the command looks and not from the origin.
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "tests/matchmod/player/PlayerFixture.h"

#include <cmath>

namespace {

int16_t Steps(float degrees) { return int16_t(std::lround(degrees * 65536.0f / 360.0f)); }

class PlayerFrameAimTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
        gameLocal.frameUserCmds = cmds;
    }
    void TearDown() override {
        gameLocal.frameUserCmds = nullptr;
        PlayerFixture::TearDown();
    }
    void Step(hxPlayer* player) {
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime += FRAME_MSEC;
        gameLocal.frameNum++;
        player->FrameUpdate();
    }

    hxUserCmd cmds[MAX_CLIENTS + 1] = {};
};

}  // namespace

TEST_F(PlayerFrameAimTest, EachFramePlacesTheFirstPersonViewAtTheEyeAlongTheView) {
    hxPlayer* player = SpawnPlayer(hxVec3(40, -20, 1), 0);
    ASSERT_NE(player, nullptr);
    struct Case {
        float pitch, yaw;
    };
    for (const Case c : {Case{0, 0}, Case{0, 90}, Case{20, -135}, Case{-30, 170}}) {
        cmds[0].angles[0] = Steps(c.pitch);
        cmds[0].angles[1] = Steps(c.yaw);
        Step(player);
        Step(player);
        hxVec3 eye;
        hxMat3 axis;
        player->EyePositionAndAxis(eye, axis);
        const hxVec3 forward = player->viewAngles.ToForward();
        EXPECT_NEAR((player->firstPersonViewOrigin - eye).Length(), 0.0f, 1e-3f) << c.yaw;
        EXPECT_GT(player->firstPersonViewOrigin.z, 10.0f) << c.yaw;
        EXPECT_NEAR((player->firstPersonViewAxis[0] - forward).Length(), 0.0f, 1e-3f) << c.yaw;
        // The view differs from frame to frame only by the command's turn.
        EXPECT_NEAR(player->firstPersonViewAxis[0].Length(), 1.0f, 1e-3f) << c.yaw;
    }
    delete player;
}
