// The live-editing tests' room: a floor, a recording render world, and the local player at the
// origin, deleted before the player fixture's own tear-down.
#pragma once

#include "matchmod/player/Player.h"
#include "tests/matchmod/player/PlayerFixture.h"
#include "tests/support/EngineRecorders.h"

class EditPlayerFixture : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
        savedWorld = gameLocal.renderWorld;
        gameLocal.renderWorld = &world;
        player = SpawnPlayer(hxVec3(0, 0, 1), 0);
        ASSERT_NE(player, nullptr);
        gameLocal.localClientNum = 0;
    }
    void TearDown() override {
        delete player;
        gameLocal.renderWorld = savedWorld;
        PlayerFixture::TearDown();
    }

    hxRecordingRenderWorld world;
    hxRenderWorld* savedWorld = nullptr;
    hxPlayer* player = nullptr;
};
