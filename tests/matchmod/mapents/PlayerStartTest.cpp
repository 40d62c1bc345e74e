// Player starts as teleporters: the plain move in single player and in a match (the push along
// the start's facing), spectators, moving entities keeping their speed in the start's frame, the
// staged move after "teleportDelay" plus a quarter second, the camera hold and its release, and
// the two event payloads.
#include "tests/matchmod/mapents/TriggerFixture.h"

#include "baselib/msg/BitMsg.h"
#include "framework/files/File.h"
#include "matchmod/mapents/Misc.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/mapents/Moveable.h"

#include <bit>
#include <cmath>
#include <limits>

namespace {

class PlayerStartTest : public TriggerFixture {
protected:
    void SetUp() override {
        TriggerFixture::SetUp();
        // The world instigates the push.
        world = Witness("world_stand_in", "0 0 -512");
        gameLocal.world = world;
        start = Make<hxPlayerStart>({{"name", "dest"}, {"origin", "300 0 1"}, {"angle", "90"}});
        ASSERT_NE(start, nullptr);
    }
    void TearDown() override {
        gameLocal.world = nullptr;
        TriggerFixture::TearDown();
    }
    hxTestWitness* world = nullptr;
    hxPlayerStart* start = nullptr;
};

TEST_F(PlayerStartTest, APlayerArrivesFacingTheStartAndIsPushedOnlyInAMatch) {
    const struct {
        bool multiplayer;
        const char* push;
        bool pushed;
    } cases[] = {{false, nullptr, false}, {true, nullptr, true}, {true, "0", false}};
    int slot = 0;
    for (const auto& c : cases) {
        gameLocal.isMultiplayer = c.multiplayer;
        if (c.push != nullptr) start->spawnArgs.Set("push", c.push);
        hxPlayer* player = SpawnPlayer(hxVec3(0, 0, 1), slot++);
        ASSERT_NE(player, nullptr);
        start->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(player));
        const hxVec3 at = player->physics->OriginOf(0);
        EXPECT_NEAR(at.x, 300.0f, 0.5f);
        EXPECT_NEAR(at.y, 0.0f, 0.5f);
        EXPECT_NEAR(player->viewAngles.yaw, 90.0f, 0.01f);
        const hxVec3 v = player->physics->LinearVelocityOf(0);
        if (c.pushed) {
            EXPECT_GT(v.y, 100.0f);
            EXPECT_NEAR(v.x, 0.0f, 1e-2f);
        } else {
            EXPECT_NEAR(v.Length(), 0.0f, 1e-3f);
        }
        delete player;
    }
    // A missing activator does nothing.
    start->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
}

TEST_F(PlayerStartTest, AMovingEntityKeepsItsSpeedTurnedIntoTheStartsFrame) {
    auto* crate = Make<hxMoveable>({{"name", "crate"}, {"origin", "0 0 64"}, {"mins", "-8 -8 -8"}, {"maxs", "8 8 8"}});
    ASSERT_NE(crate, nullptr);
    crate->physics->AssignLinearVelocity(hxVec3(100.0f, 0.0f, 0.0f), 0);
    start->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(crate));
    EXPECT_NEAR(crate->physics->OriginOf(0).x, 300.0f, 1e-3f);
    const hxVec3 expected = start->physics->AxisOf(0)[0] * 100.0f;
    const hxVec3 v = crate->physics->LinearVelocityOf(0);
    EXPECT_NEAR(v.x, expected.x, 1e-3f);
    EXPECT_NEAR(v.y, expected.y, 1e-3f);
    EXPECT_NEAR(v.y, 100.0f, 1e-3f);
}

TEST_F(PlayerStartTest, TheStagedMoveHappensAfterTheDelayAndAQuarterSecond) {
    // The player's controls are locked and its view overlaid until it arrives.
    materials.Define("textures/teleport/fx", "{ }");
    start->spawnArgs.Set("mtr_teleportFx", "textures/teleport/fx");
    const hxMaterial* overlay = declManager->FindMaterial("textures/teleport/fx", false);
    ASSERT_NE(overlay, nullptr);
    const struct {
        const char* delay;
        int movedAfterMs;
    } cases[] = {{"2", 2250}, {nullptr, 250}};
    int slot = 0;
    for (const auto& c : cases) {
        start->spawnArgs.Set("visualFx", "1");
        if (c.delay != nullptr) {
            start->spawnArgs.Set("teleportDelay", c.delay);
        } else {
            start->spawnArgs.Delete("teleportDelay");
        }
        hxPlayer* player = SpawnPlayer(hxVec3(0, 0, 1), slot++);
        const int t = gameLocal.gameTime;
        start->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(player));
        EXPECT_EQ(start->teleportStep, 1);
        EXPECT_EQ(player->influenceLevel, 3);
        EXPECT_EQ(player->influenceMaterial, overlay);
        int moved = -1;
        for (int i = 0; i < 200 && moved < 0; i++) {
            Tick();
            if (std::fabs(player->physics->OriginOf(0).x - 300.0f) < 1.0f) {
                moved = gameLocal.gameTime - t;
            } else {
                EXPECT_EQ(player->influenceLevel, 3);
                EXPECT_EQ(player->influenceMaterial, overlay);
            }
        }
        EXPECT_GE(moved, c.movedAfterMs);
        EXPECT_LT(moved, c.movedAfterMs + 2 * FRAME_MSEC);
        EXPECT_EQ(start->teleportStep, 0);
        EXPECT_EQ(player->influenceLevel, 0);
        EXPECT_EQ(player->influenceMaterial, nullptr);
        delete player;
    }
}

TEST_F(PlayerStartTest, ASpectatorIsMovedButNeverHeldAtTheCamera) {
    hxTestWitness* camera = Witness("cam", "-300 0 64");
    start->spawnArgs.Set("visualEffect", "1");
    start->spawnArgs.Set("visualView", "cam");
    hxPlayer* watcher = SpawnPlayer(hxVec3(0, 0, 1), 0);
    watcher->spectating = true;
    start->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(watcher));
    EXPECT_NEAR(watcher->physics->OriginOf(0).x, 300.0f, 0.5f);
    hxPlayer* player = SpawnPlayer(hxVec3(0, 0, 1), 1);
    start->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(player));
    EXPECT_NEAR(player->physics->OriginOf(0).x, camera->physics->OriginOf(0).x, 0.5f);
}

TEST_F(PlayerStartTest, APlayerHeldAtTheCameraLeavesOntoTheStartAfterItsTimeAndTelefragsWhoStandsThere) {
    gameLocal.isMultiplayer = true;
    decls.DefineEntity("damage_telefrag", {{"damage", "1000"}});
    hxTestWitness* camera = Witness("cam", "-300 0 64");
    start->spawnArgs.Set("visualEffect", "1");
    start->spawnArgs.Set("visualView", "cam");
    hxPlayer* waiting = SpawnPlayer(hxVec3(300, 0, 1), 1);
    ASSERT_NE(waiting, nullptr);
    hxPlayer* player = SpawnPlayer(hxVec3(0, 0, 1), 0);
    ASSERT_NE(player, nullptr);
    const int t = gameLocal.gameTime;
    start->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(player));
    EXPECT_NEAR(player->physics->OriginOf(0).x, camera->physics->OriginOf(0).x, 0.5f);
    EXPECT_EQ(player->cameraViewEntity.GetEntity(), camera);
    EXPECT_EQ(waiting->health, 100);

    int left = -1;
    for (int i = 0; i < 200 && left < 0; i++) {
        Tick();
        if (std::fabs(player->physics->OriginOf(0).x - 300.0f) < 1.0f) left = gameLocal.gameTime - t;
    }
    // Released after "visualEffect" seconds, facing the start's way and pushed along it by the
    // start's "push" (300 when absent), no longer seeing through the camera.
    EXPECT_GE(left, 1000);
    EXPECT_LT(left, 1000 + 2 * FRAME_MSEC);
    EXPECT_EQ(player->cameraViewEntity.GetEntity(), nullptr);
    EXPECT_NEAR(player->viewAngles.yaw, 90.0f, 0.01f);
    EXPECT_GT(player->physics->LinearVelocityOf(0).y, 100.0f);
    // The player it lands on dies of it; no teleport is left in progress.
    EXPECT_LE(waiting->health, 0);
    const hxEventDef* exit = hxEventDef::FindEvent("exitTeleporter");
    ASSERT_NE(exit, nullptr);
    const hxVec3 at = player->physics->OriginOf(0);
    player->ProcessEvent(exit);
    EXPECT_EQ(player->physics->OriginOf(0), at);
}

TEST_F(PlayerStartTest, EventPayloadsRefuseNumbersOutsideTheTableAndPointsThatAreNotFinite) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        int number;
        hxVec3 point;
        int bits;   // of the payload, -1 all
        bool accepted;
    } cases[] = {
        {7, hxVec3(1.5f, -2.0f, 3.25f), -1, true},
        {4095, hxVec3(0, 0, 0), -1, true},
        {3, hxVec3(inf, 0, 0), -1, false},
        {3, hxVec3(0, std::numeric_limits<float>::quiet_NaN(), 0), -1, false},
        {3, hxVec3(1, 2, 3), 40, false},
        {3, hxVec3(1, 2, 3), 8, false},
    };
    for (const auto& c : cases) {
        uint8_t buffer[128];
        hxBitMsg in;
        in.Init(buffer, sizeof(buffer));
        if (c.bits < 0) {
            hxPlayerStart::WriteTeleportPlayer(in, c.number, c.point);
        } else {
            // A payload cut short: only that many bits arrive.
            for (int left = c.bits; left > 0; left -= 8) in.WriteBits(0x5a, left < 8 ? left : 8);
        }
        in.BeginReading();
        int number = -1;
        hxVec3 point;
        EXPECT_EQ(hxPlayerStart::ReadTeleportPlayer(in, number, point), c.accepted) << c.number << " " << c.bits;
        if (c.accepted) {
            EXPECT_EQ(number, c.number);
            EXPECT_EQ(point, c.point);
        }
    }
    // Handled whatever the entity: a missing one is passed over.
    uint8_t buffer[16];
    hxBitMsg msg;
    msg.Init(buffer, sizeof(buffer));
    msg.WriteBits(1234, 12);
    msg.BeginReading();
    EXPECT_TRUE(start->HandleClientEvent(hxPlayerStart::PLAYERSTART_EVENT_TELEPORT_ENTITY, 0, msg));
}

TEST_F(PlayerStartTest, TheStepComesBackFromASave) {
    start->teleportStep = 2;
    hxFile_Memory out;
    {
        hxSaveGame save(&out);
        start->Save(&save);
    }
    auto* copy = Make<hxPlayerStart>({{"name", "copy"}});
    hxFile_Memory in("save");
    in.SetData(out.GetDataPtr(), out.Length());
    hxRestoreGame restore(&in);
    copy->Restore(&restore);
    EXPECT_EQ(copy->teleportStep, 2);
}

}  // namespace
