// The player's move step: what each kind of player collides with and how it moves, the eye
// height, the movement flags of the move, the jump's record and sound, the view bob, its step-up
// and landing offsets, the squad direction and what the player runs into.
#include "matchmod/mapents/Item.h"
#include "framework/aas/AASFile.h"
#include "matchmod/ai/AAS.h"
#include "tests/matchmod/player/PlayerFixture.h"
#include "tests/support/AASMaps.h"
#include "tests/support/TestFileSystem.h"

#include <cmath>
#include <memory>

namespace {

class PlayerMoveTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        // A 12-unit step along y 256 to 512, off the lane the player walks from the origin.
        Floor(cmtest::SOLID, {{hxVec3(64, 256, 0), hxVec3(512, 512, 12)}});
        player = SpawnPlayer(hxVec3(0, 0, 0.25f));
    }
    hxPlayer* player = nullptr;
};

// A wall of ladder in front of the player, along x 100 to 108.
class PlayerLadderTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        materials.Define("textures/ladder", "{ solid ladder }");
        Floor(cmtest::SOLID, {{hxVec3(100, -64, 0), hxVec3(108, 64, 400)}}, "textures/ladder");
        player = SpawnPlayer(hxVec3(0, 0, 0.25f));
    }
    hxPlayer* player = nullptr;
};

// The movement asks the actor's ladder query, which the player answers from its physics: walked
// up to the ladder it is on it, and its state byte says so.
TEST_F(PlayerLadderTest, WalkedUpToALadderThePlayerIsOnIt) {
    ASSERT_NE(player, nullptr);
    const hxActor& actor = *player;
    EXPECT_FALSE(actor.OnLadder());
    for (int i = 0; i < 120 && !actor.OnLadder(); i++) Frame(player, 127);
    EXPECT_TRUE(actor.OnLadder());
    EXPECT_NE(player->stateFlags & PLAYER_STATE_ON_LADDER, 0);
    // Backed off, it is on none.
    for (int i = 0; i < 60 && actor.OnLadder(); i++) Frame(player, -127);
    EXPECT_FALSE(actor.OnLadder());
    EXPECT_EQ(player->stateFlags & PLAYER_STATE_ON_LADDER, 0);
}

// Each 32 units climbed on the ladder is a rung heard: 64 units up, two of them; walking up to
// the ladder on the floor is none.
TEST_F(PlayerLadderTest, ClimbingSoundsEachRung) {
    ASSERT_NE(player, nullptr);
    const hxActor& actor = *player;
    for (int i = 0; i < 120 && !actor.OnLadder(); i++) Frame(player, 127);
    ASSERT_TRUE(actor.OnLadder());
    EXPECT_EQ(SoundsNamed("stepladder"), 0);
    player->viewAngles = hxAngles(-60.0f, 0.0f, 0.0f);
    for (int i = 0; i < 400 && player->physicsObj.OriginOf().z < 64.0f; i++) Frame(player, 127);
    ASSERT_GE(player->physicsObj.OriginOf().z, 64.0f);
    ASSERT_LT(player->physicsObj.OriginOf().z, 96.0f);
    EXPECT_EQ(SoundsNamed("stepladder"), 2);
}

struct KindCase {
    const char* what;
    void (*arrange)(hxPlayer*);
    int contents;
    int clipMask;
    int moveType;
};

TEST_F(PlayerMoveTest, EachKindOfPlayerHasItsContentsClipMaskAndMove) {
    const KindCase cases[] = {
        {"alive", [](hxPlayer*) {}, 257, 265, PLAYER_MOVE_NORMAL},
        {"without a combat box", [](hxPlayer* p) { p->combatBox = false; }, 256, 265, PLAYER_MOVE_NORMAL},
        {"noclip", [](hxPlayer* p) { p->noclip = true; }, 0, 265, PLAYER_MOVE_NOCLIP},
        {"spectating", [](hxPlayer* p) { p->spectating = true; }, 0, 9, PLAYER_MOVE_SPECTATOR},
        {"dead", [](hxPlayer* p) { p->health = 0; }, 1040, 9, PLAYER_MOVE_DEAD},
        {"influence level 2", [](hxPlayer* p) { p->influenceLevel = 2; }, 257, 265, PLAYER_MOVE_FROZEN},
        {"objective failed", [](hxPlayer* p) { p->thirdFlags = PLAYER_THIRD_OBJECTIVE_FAILED; }, 257, 265,
         PLAYER_MOVE_FROZEN},
        {"in a cinematic", [](hxPlayer*) { gameLocal.inCinematic = true; }, 257, 265, PLAYER_MOVE_FROZEN},
        {"a camera views for it", [](hxPlayer* p) { p->cameraViewEntity.Set(gameLocal.world != nullptr ? gameLocal.world : p); },
         257, 265, PLAYER_MOVE_FROZEN},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange(player);
        Frame(player);
        EXPECT_EQ(player->physicsObj.ContentsOf(), c.contents);
        EXPECT_EQ(player->physicsObj.ClipMaskOf(), c.clipMask);
        EXPECT_EQ(player->physicsObj.State().moveType, c.moveType);
        player->combatBox = true;
        player->noclip = false;
        player->spectating = false;
        player->health = 100;
        player->influenceLevel = 0;
        player->thirdFlags = 0;
        player->cameraViewEntity = hxEntityHandle();
        gameLocal.inCinematic = false;
    }
}

// On a client, a player of another instance than the local one passes through everything.
TEST_F(PlayerMoveTest, AClientSeesAPlayerOfAnotherInstanceAsASpectator) {
    hxPlayer* other = SpawnPlayer(hxVec3(200, 0, 0.25f), 1);
    ASSERT_NE(other, nullptr);
    gameLocal.isClient = true;
    gameLocal.localClientNum = player->entityNumber;
    Frame(other);
    EXPECT_EQ(other->physicsObj.ContentsOf(), 257);
    other->JoinInstance(1);
    other->AssignClipWorld(0);
    Frame(other);
    EXPECT_EQ(other->physicsObj.ContentsOf(), 0);
    EXPECT_EQ(other->physicsObj.ClipMaskOf(), 9);
    EXPECT_EQ(other->physicsObj.State().moveType, PLAYER_MOVE_SPECTATOR);
}

TEST_F(PlayerMoveTest, TheEyeEasesToItsHeightAndASpectatorsJumps) {
    player->eyeHeight = 0.0f;
    Frame(player);
    EXPECT_NEAR(player->eyeHeight, 68.0f * (1.0f - 0.87f), 1e-4f);
    Frame(player);
    EXPECT_NEAR(player->eyeHeight, 68.0f * (1.0f - 0.87f * 0.87f), 1e-4f);
    player->health = 0;
    Frame(player);
    EXPECT_NEAR(player->eyeHeight, 10.0f * 0.13f + 68.0f * (1.0f - 0.87f * 0.87f) * 0.87f, 1e-3f);
    player->health = 100;
    player->spectating = true;
    Frame(player);
    EXPECT_EQ(player->eyeHeight, 0.0f);
}

TEST_F(PlayerMoveTest, TheAIFindsThePlayerWhereItWasStoredNotOnTheGroundBelowNow) {
    // Above the floor, within the 64 units an actor would search down for its ground.
    player->physicsObj.PlaceOrigin(hxVec3(10.0f, 20.0f, 30.0f));
    const hxActor& actor = *player;
    hxVec3 point;
    int area = -1;
    actor.NavigationLocation(nullptr, point, area);
    EXPECT_EQ(area, 0);
    EXPECT_EQ(point, hxVec3(10.0f, 20.0f, 30.0f));
    EXPECT_EQ(player->navigationLocations.Num(), gameLocal.NumAAS());
}

TEST_F(PlayerMoveTest, AJumpIsRecordedAndHeard) {
    gameLocal.isServer = true;
    Frame(player);
    ASSERT_NE(player->stateFlags & PLAYER_STATE_ON_GROUND, 0);
    Frame(player, 0, 0, 127);
    EXPECT_NE(player->movementFlags & PLAYER_MOVEMENT_JUMPED, 0);
    EXPECT_EQ(player->stateFlags & PLAYER_STATE_ON_GROUND, 0);
    EXPECT_EQ(player->weaponKickIndex, 1u);
    EXPECT_EQ(player->weaponKicks[0].time, gameLocal.gameTime);
    EXPECT_EQ(player->weaponKicks[0].direction, hxVec3(0, 0, 200));
    EXPECT_EQ(SoundsNamed("jump"), 1);
    Frame(player, 0, 0, 127);
    EXPECT_EQ(player->movementFlags & PLAYER_MOVEMENT_JUMPED, 0);
    EXPECT_EQ(player->weaponKickIndex, 1u);

    // A client hears only its own player's jump.
    gameLocal.isServer = false;
    gameLocal.isClient = true;
    gameLocal.localClientNum = 5;
    ASSERT_TRUE(FallUntilGround(player));
    Frame(player, 0, 0, 0);
    Frame(player, 0, 0, 127);
    EXPECT_EQ(player->weaponKickIndex, 2u);
    EXPECT_EQ(SoundsNamed("jump"), 1);
}

TEST_F(PlayerMoveTest, WalkingBobsTheViewAndZoomStopsIt) {
    Frame(player);
    for (int i = 0; i < 20; i++) Frame(player, 127);
    EXPECT_GT(player->xySpeed, 5.0f);
    EXPECT_NE(player->stateFlags & PLAYER_STATE_ON_GROUND, 0);
    EXPECT_NE(player->movementFlags & PLAYER_MOVEMENT_FORWARD, 0);
    // Walking, the cycle advances by pm_walkbob x 16 ms a frame.
    const int before = player->bobCycle;
    Frame(player, 127);
    const int n = int(float(before) + 0.3f * 16.0f);
    EXPECT_EQ(player->bobCycle, n & 255);
    EXPECT_EQ(player->bobFoot, (n >> 7) & 1);
    EXPECT_FLOAT_EQ(player->bobFracSin, std::fabs(std::sin(float(n & 127) / 127.0f * hxMath::PI)));
    EXPECT_NE(player->viewBobAngles.pitch, 0.0f);

    player->zoomed = true;
    Frame(player, 127);
    EXPECT_EQ(player->bobCycle, 0);
    EXPECT_EQ(player->bobFracSin, 0.0f);
    EXPECT_EQ(player->viewBobAngles, hxAngles(0, 0, 0));
    // Standing still, nothing bobs.
    player->zoomed = false;
    for (int i = 0; i < 60; i++) Frame(player);
    EXPECT_EQ(player->bobCycle, 0);
    EXPECT_EQ(player->viewBob, hxVec3(0, 0, 0));
}

struct OffsetCase {
    const char* what;
    int sinceStep;      // ms since the last step up (stepUpDelta 12), or -1 for none
    int sinceLanding;   // ms since a landing of offset -16, or -1 for none
    float z;            // the view bob's height
};

// The step-up offset decays over 200 ms; the landing dip goes down over 150 ms and back over 300.
TEST_F(PlayerMoveTest, StepAndLandingOffsetsFadeLinearly) {
    Frame(player);
    const OffsetCase cases[] = {
        {"just stepped", 0, -1, -12.0f},     {"a step 100 ms ago", 100, -1, -6.0f},
        {"a step 200 ms ago", 200, -1, 0.0f}, {"landed 75 ms ago", -1, 75, -8.0f},
        {"landed 150 ms ago", -1, 150, -16.0f}, {"landed 300 ms ago", -1, 300, -8.0f},
        {"landed 450 ms ago", -1, 450, 0.0f},  {"both", 50, 0, -9.0f},
    };
    for (const OffsetCase& c : cases) {
        SCOPED_TRACE(c.what);
        const int now = gameLocal.gameTime;
        player->stepUpDelta = 12.0f;
        player->stepUpTime = c.sinceStep >= 0 ? now - c.sinceStep : now - 10000;
        player->landingOffset = -16;
        player->landingTime = c.sinceLanding >= 0 ? now - c.sinceLanding : now - 10000;
        player->UpdateViewBob(hxVec3(0, 0, 0));
        EXPECT_NEAR(player->viewBob.z, c.z, 1e-4f);
        EXPECT_EQ(player->viewBob.x, 0.0f);
    }
    // Zoomed, the offsets stay.
    player->zoomed = true;
    player->stepUpTime = gameLocal.gameTime - 10000;
    player->landingTime = gameLocal.gameTime - 75;
    player->UpdateViewBob(hxVec3(0, 0, 0));
    EXPECT_NEAR(player->viewBob.z, -8.0f, 1e-4f);
}

// Climbing the 12-unit step the view starts 12 lower and catches up.
TEST_F(PlayerMoveTest, AStepUpIsSmoothed) {
    hxPlayer* climber = SpawnPlayer(hxVec3(0, 384, 0.25f), 1);
    Frame(climber);
    bool stepped = false;
    for (int i = 0; i < 60 && !stepped; i++) {
        Frame(climber, 127);
        stepped = climber->stepUpTime == gameLocal.gameTime;
    }
    ASSERT_TRUE(stepped);
    EXPECT_NEAR(climber->stepUpDelta, 12.0f, 0.3f);
    // Less the bob's height, which lifts the view.
    EXPECT_NEAR(climber->viewBob.z - climber->bobFracSin * climber->xySpeed * 0.005f, -climber->stepUpDelta, 1e-3f);
}

struct SquadCase {
    const char* what;
    hxVec3 start;
    bool flashlight;
    bool onGroundMoving;
    hxVec3 expected;
};

TEST_F(PlayerMoveTest, TheSquadDirectionFollowsTheViewOrTheWalk) {
    const SquadCase cases[] = {
        {"from nothing", hxVec3(0, 0, 0), false, false, hxVec3(0, 50, 0)},
        {"turning slowly", hxVec3(100, 0, 0), false, false, hxVec3(99.5f, 0.5f, 0)},
        {"with the flashlight", hxVec3(100, 0, 0), true, false, hxVec3(95, 5, 0)},
        {"walking", hxVec3(100, 0, 0), false, true, hxVec3((39 * 100 + 80) / 40.0f, 0, 0)},
        // (1990, 10) before it is cut to 1024 long.
        {"long", hxVec3(2000, 0, 0), false, false, hxVec3(1023.987f, 5.1456f, 0)},
    };
    player->viewAngles = hxAngles(30, 90, 0);   // pitch does not count
    for (const SquadCase& c : cases) {
        SCOPED_TRACE(c.what);
        player->squadDirection = c.start;
        player->flashlightOn = c.flashlight;
        SetPlayerFlag(player->stateFlags, PLAYER_STATE_ON_GROUND, c.onGroundMoving);
        player->physicsObj.AssignLinearVelocity(c.onGroundMoving ? hxVec3(80, 0, 0) : hxVec3(0, 0, 0));
        player->UpdateSquadDirection();
        EXPECT_NEAR(player->squadDirection.x, c.expected.x, 0.5f);
        EXPECT_NEAR(player->squadDirection.y, c.expected.y, 2e-3f);
        EXPECT_EQ(player->squadDirection.z, 0.0f);
    }
}

TEST_F(PlayerMoveTest, FiringBlinksMarksAndPointsTheSquad) {
    player->viewAngles = hxAngles(0, 0, 0);
    player->blinkTime = 5000;
    player->WeaponFireFeedback(nullptr);
    EXPECT_EQ(player->blinkTime, 0);
    EXPECT_NE(player->movementFlags & PLAYER_MOVEMENT_WEAPON_FIRED, 0);
    EXPECT_NEAR(player->squadDirection.x, 100.0f, 1e-3f);
    player->viewAngles = hxAngles(0, 90, 0);
    hxDict weaponArgs;
    player->WeaponFireFeedback(&weaponArgs);
    EXPECT_NEAR(player->squadDirection.x, 50.0f, 1e-3f);
    EXPECT_NEAR(player->squadDirection.y, 50.0f, 1e-3f);
}

TEST_F(PlayerMoveTest, RunningIntoAnEntityTouchesIt) {
    hxItem* item = Spawn<hxItem>({{"name", "item"}});
    hxTrace trace{};
    trace.contact.entityNumber = item->entityNumber;
    EXPECT_FALSE(player->HandleImpact(trace, hxVec3(0, 0, 0)));
    trace.contact.entityNumber = MAX_GENTITIES + 7;   // from the collision code: never trusted
    EXPECT_FALSE(player->HandleImpact(trace, hxVec3(0, 0, 0)));
    trace.contact.entityNumber = -3;
    EXPECT_FALSE(player->HandleImpact(trace, hxVec3(0, 0, 0)));
}

}  // namespace

// A dead player's move takes the push its death armed, once per new game frame only.
TEST_F(PlayerMoveTest, ADeadPlayersMoveTakesItsTimedPush) {
    const bool newFrames[] = {true, false};
    for (bool newFrame : newFrames) {
        SCOPED_TRACE(newFrame);
        player->physicsObj.PlaceOrigin(hxVec3(0, 0, 0.25f));
        player->health = 0;
        player->deathPushTime = gameLocal.gameTime + 1000;
        player->deathPushForce = hxVec3(0, 5000, 0);
        player->physicsObj.AssignLinearVelocity(hxVec3(0, 0, 0));
        gameLocal.newFrame = newFrame;
        Frame(player);
        gameLocal.newFrame = true;
        if (newFrame) {
            EXPECT_GT(player->physicsObj.LinearVelocityOf().y, 0.0f);
        } else {
            EXPECT_EQ(player->physicsObj.LinearVelocityOf().y, 0.0f);
        }
    }
}

namespace {

// The move test's floor under the arena's navigation file as the game's one file.
class PlayerNavigationTest : public PlayerMoveTest {
protected:
    static constexpr unsigned CRC = 4242;
    static constexpr const char* NAME = "maps/clip.aas48";
    void SetUp() override {
        PlayerMoveTest::SetUp();
        savedManager = AASFileManager;
        AASFileManager = AASFileManagerService();
        TestFileSystem().Put(NAME, AASCompileText(AASArenaCells(), CRC));
        aas = std::make_unique<hxAASLocal>();
        ASSERT_TRUE(aas->Init(NAME, CRC));
        gameLocal.aasList.Append(aas.get());
    }
    void TearDown() override {
        gameLocal.aasList.Clear();
        aas.reset();
        TestFileSystem().files.erase(NAME);
        AASFileManager = savedManager;
        PlayerMoveTest::TearDown();
    }
    std::unique_ptr<hxAASLocal> aas;
    hxAASFileManager* savedManager = nullptr;
};

}  // namespace

// Stood on the floor just past the end of the arena's first room, the player is in no area: the
// search finds the room beside it, and the stored point is one that room holds, on spawn and on
// each later move alike.
TEST_F(PlayerNavigationTest, TheStoredPointLiesInTheAreaFound) {
    ASSERT_NE(player, nullptr);
    const hxVec3 past(-520.0f, 0.0f, 0.0f);
    ASSERT_EQ(aas->AreaAtPoint(past), 0);
    for (const bool onMove : {false, true}) {
        SCOPED_TRACE(onMove ? "move" : "spawn");
        player->physicsObj.PlaceOrigin(past + hxVec3(0.0f, 0.0f, 0.25f));
        for (int i = 0; i < 60 && !player->physicsObj.IsWalking(); i++) Frame(player);
        ASSERT_TRUE(player->physicsObj.IsWalking());
        player->navigationLocations.SetNum(0);
        if (onMove) {
            Frame(player);
        } else {
            player->SetNavigationLocations();
        }
        ASSERT_EQ(player->navigationLocations.Num(), 1);
        const int area = player->navigationLocations[0].area;
        const hxVec3 point = player->navigationLocations[0].point;
        ASSERT_NE(area, 0);
        EXPECT_EQ(aas->AreaAtPoint(point), area) << point.x << " " << point.y << " " << point.z;
        // Moved no further than into the room's edge.
        EXPECT_LT((point - past).Length(), 16.0f);
        // What the actors ask for is that pair.
        hxVec3 asked;
        int askedArea = -1;
        player->NavigationLocation(aas.get(), asked, askedArea);
        EXPECT_EQ(askedArea, area);
        EXPECT_EQ(asked, point);
    }
}
