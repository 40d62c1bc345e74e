// The player physics against closed forms on a small world of boxes (16 ms moves, gravity 800):
// free fall, the jump, walking speed, steps, pushing, ladders and water, the snapshot and the
// save record, and the client's command values it must not trust.
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/physics/Physics_Player.h"
#include "tests/matchmod/physics/ClipFixture.h"
#include "tests/matchmod/physics/SavedRecord.h"
#include "tests/matchmod/physics/SnapshotPipe.h"
#include "tests/matchmod/TestMaps.h"

#include <bit>
#include <climits>
#include <fstream>
#include <sstream>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int MOVE_MSEC = 16;
constexpr float DT = 0.016f;
const char* const LADDER = "textures/ladder";

// Opens the state to the tests, and stands in for the push solver with a fixed pushed mass.
class OpenPlayer : public hxPhysics_Player {
public:
    using hxPhysics_Player::current;
    float pushedMass = -1.0f;   // below 0: nothing is pushed
    int pushes = 0;

protected:
    bool PushBlockers(hxTrace& trace, const hxVec3& end, float& mass) override {
        if (pushedMass < 0.0f) return hxPhysics_Player::PushBlockers(trace, end, mass);
        pushes++;
        // The way is cleared to the end.
        trace.fraction = 1.0f;
        trace.endPosition = end;
        mass = pushedMass;
        return true;
    }
};

struct Solid {
    hxVec3 mins;
    hxVec3 maxs;
    const char* material;
};

class PlayerPhysicsTest : public ClipFixture {
protected:
    void SetUp() override {
        ClipFixture::SetUp();
        materials.Define(LADDER, "{ solid ladder }");
        gameLocal.isMultiplayer = true;
        gameLocal.frameMsec = MOVE_MSEC;
    }
    void TearDown() override {
        player.reset();
        pm_usecylinder.SetInteger(1);
        ClipFixture::TearDown();
    }

    // A floor from -1024 to 1024 at z 0 with the extra solids.
    void World(const std::vector<Solid>& solids) {
        cmtest::MapText text;
        text.BeginEntity();
        text.Box(hxVec3(-1024, -1024, -16), hxVec3(1024, 1024, 0), cmtest::SOLID);
        for (const Solid& s : solids) text.Box(s.mins, s.maxs, s.material);
        text.EndEntity();
        TestFileSystem().Put("maps/clip.map", text.Text());
        map = std::make_unique<hxMapFile>();
        ASSERT_TRUE(map->Parse("maps/clip"));
        TestFileSystem().Put("maps/clip.proc", cmtest::EmptyProc(map->GetGeometryCRC()));
        collisionModelManager->LoadMap(map.get(), false);
        gameLocal.mapFileName = map->GetName();
        gameLocal.AddClipWorld(0);
    }

    // The generated movement room.
    void MovementRoom() {
        for (const char* name : {"textures/boxroom/floor", "textures/boxroom/ceiling", "textures/boxroom/wall"}) {
            materials.Define(name, "{ solid }");
        }
        for (const char* ext : {".map", ".proc"}) {
            std::ifstream in(std::string(ORVAN_TEST_MAPS) + "/maps/test/movement" + ext, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            ASSERT_FALSE(text.str().empty()) << ext;
            TestFileSystem().Put(std::string("maps/test/movement") + ext, text.str());
        }
        map = std::make_unique<hxMapFile>();
        ASSERT_TRUE(map->Parse("maps/test/movement"));
        collisionModelManager->LoadMap(map.get(), false);
        gameLocal.mapFileName = map->GetName();
        gameLocal.AddClipWorld(0);
    }

    OpenPlayer& Player(const hxVec3& origin) {
        owner = Spawn<hxEntity>();
        player = std::make_unique<OpenPlayer>();
        player->SetOwnerEntity(owner);
        player->AssignGravity(hxVec3(0, 0, -800));
        player->SetClipModel(new hxClipModel(hxBounds(hxVec3(-16, -16, 0), hxVec3(16, 16, 77)), CONTENTS_BODY),
                             1.0f, 0, true);
        player->AssignClipMask(MASK_PLAYERSOLID);
        player->AssignSpeeds(160.0f, 80.0f);
        player->AssignStepHeight(16.0f);
        player->AssignJumpHeight(48.0f);
        player->PlaceOrigin(origin);
        return *player;
    }

    // Moves the player n times with the command (forward, right, up) looking along the yaw.
    void Move(int n, int forward = 0, int right = 0, int up = 0, float yaw = 0.0f, float pitch = 0.0f) {
        hxUserCmd cmd{};
        cmd.forwardmove = int8_t(forward);
        cmd.rightmove = int8_t(right);
        cmd.upmove = int8_t(up);
        for (int i = 0; i < n; i++) {
            player->AcceptCommand(cmd, hxAngles(pitch, yaw, 0.0f));
            player->Simulate(MOVE_MSEC, 0);
        }
    }
    // Falls onto the floor and stands.
    void Settle() {
        for (int i = 0; i < 50 && !player->IsWalking(); i++) Move(1);
        ASSERT_TRUE(player->IsWalking());
        Move(2);
    }

    hxEntity* owner = nullptr;
    std::unique_ptr<OpenPlayer> player;
};

TEST_F(PlayerPhysicsTest, AFreeFallIsHalfGTSquared) {
    World({});
    Player(hxVec3(0, 0, 200));
    for (int k = 1; k <= 20; k++) {
        Move(1);
        const float t = float(k) * DT;
        EXPECT_NEAR(player->OriginOf(0).z, 200.0f - 0.5f * 800.0f * t * t, 1e-3f) << k;
        EXPECT_NEAR(player->LinearVelocityOf(0).z, -800.0f * t, 1e-3f) << k;
    }
    EXPECT_FALSE(player->IsWalking());
}

TEST_F(PlayerPhysicsTest, AJumpLeavesAt277AndPeaks48Up) {
    World({});
    Player(hxVec3(0, 0, 1));
    Settle();
    const float ground = player->OriginOf(0).z;
    Move(1, 0, 0, 127);
    EXPECT_TRUE(player->JumpedThisFrame());
    EXPECT_TRUE(player->JumpHeldUnbound());
    // The move that jumps already spends one frame of gravity.
    EXPECT_NEAR(player->LinearVelocityOf(0).z, std::sqrt(2.0f * 48.0f * 800.0f) - 800.0f * DT, 0.05f);
    float peak = player->OriginOf(0).z;
    for (int i = 0; i < 60; i++) {
        Move(1, 0, 0, 127);
        EXPECT_FALSE(player->JumpedThisFrame()) << "held jump, move " << i;
        peak = std::max(peak, player->OriginOf(0).z);
    }
    EXPECT_NEAR(peak - ground, 48.0f, 0.25f);
    EXPECT_TRUE(player->IsWalking());
    // Up move 9 releases the held jump; the next press jumps again.
    Move(1, 0, 0, 9);
    EXPECT_FALSE(player->JumpHeldUnbound());
    Move(1, 0, 0, 10);
    EXPECT_TRUE(player->JumpedThisFrame());
}

TEST_F(PlayerPhysicsTest, NoJumpWithoutAJumpHeight) {
    World({});
    Player(hxVec3(0, 0, 1));
    Settle();
    player->AssignJumpHeight(0.0f);
    Move(1, 0, 0, 127);
    EXPECT_FALSE(player->JumpedThisFrame());
    EXPECT_EQ(player->LinearVelocityOf(0), hxVec3(0, 0, 0));
    EXPECT_TRUE(player->IsWalking());
}

TEST_F(PlayerPhysicsTest, WalkSpeedHoldsFromThreeTenthsOfASecond) {
    World({});
    Player(hxVec3(0, 0, 1));
    Settle();
    for (int k = 1; k <= 40; k++) {
        Move(1, 127);
        const hxVec3& v = player->LinearVelocityOf(0);
        if (float(k) * DT >= 0.3f) {
            EXPECT_NEAR(v.x, 160.0f, 0.01f) << k;
            EXPECT_NEAR(v.y, 0.0f, 0.01f) << k;
        }
    }
    // Diagonal is no faster (but for the fast square roots); released, friction stops it within a
    // second.
    Move(30, 127, 127, 0);
    EXPECT_NEAR(hxVec3(player->LinearVelocityOf(0).x, player->LinearVelocityOf(0).y, 0).Length(), 160.0f, 0.2f);
    Move(60);
    EXPECT_EQ(player->LinearVelocityOf(0), hxVec3(0, 0, 0));
}

TEST_F(PlayerPhysicsTest, ACommandOfMinus128CountsAsMinus127) {
    World({});
    hxVec3 ends[2];
    const int moves[2] = {-128, -127};
    for (int i = 0; i < 2; i++) {
        Player(hxVec3(0, 0, 1));
        Settle();
        Move(20, moves[i], moves[i]);
        ends[i] = player->OriginOf(0);
    }
    EXPECT_EQ(std::bit_cast<uint32_t>(ends[0].x), std::bit_cast<uint32_t>(ends[1].x));
    EXPECT_EQ(std::bit_cast<uint32_t>(ends[0].y), std::bit_cast<uint32_t>(ends[1].y));
}

struct StepCase {
    float height;
    bool climbed;
};

class PlayerStepTest : public PlayerPhysicsTest, public testing::WithParamInterface<StepCase> {};

// Walking into a step: one of 12 is climbed in one move, one of 24 stops the player.
TEST_P(PlayerStepTest, AStepIsClimbedInOneMoveOrStops) {
    const StepCase c = GetParam();
    World({{hxVec3(64, -512, 0), hxVec3(512, 512, c.height), cmtest::SOLID}});
    Player(hxVec3(0, 0, 1));
    Settle();
    int climbs = 0;
    for (int i = 0; i < 60; i++) {
        Move(1, 127);
        if ((player->State().moveFlags & MOVE_FLAG_STEPPED_UP) != 0) {
            climbs++;
            EXPECT_NEAR(player->StepRiseOf(), c.height, 0.05f);
            EXPECT_TRUE(player->SteppedThisFrame());
        }
    }
    // Sweeps end a quarter unit off what they hit.
    if (c.climbed) {
        EXPECT_EQ(climbs, 1);
        EXPECT_NEAR(player->OriginOf(0).z, c.height, 0.3f);
        EXPECT_GT(player->OriginOf(0).x, 64.0f);
    } else {
        EXPECT_EQ(climbs, 0);
        EXPECT_NEAR(player->OriginOf(0).x, 48.0f, 0.3f);
        EXPECT_NEAR(player->OriginOf(0).z, 0.0f, 0.3f);
    }
}

INSTANTIATE_TEST_SUITE_P(Heights, PlayerStepTest, testing::Values(StepCase{12.0f, true}, StepCase{24.0f, false}));

TEST_F(PlayerPhysicsTest, WalkingOffALowLedgeFollowsItDown) {
    World({{hxVec3(-512, -512, 0), hxVec3(64, 512, 12), cmtest::SOLID}});
    Player(hxVec3(0, 0, 13));
    Settle();
    bool down = false;
    for (int i = 0; i < 40; i++) {
        Move(1, 127);
        if ((player->State().moveFlags & MOVE_FLAG_STEPPED_DOWN) != 0) {
            down = true;
            EXPECT_NEAR(player->StepRiseOf(), -12.0f, 0.05f);
            break;
        }
    }
    EXPECT_TRUE(down);
}

// The generated room: the 12-unit step is climbed, the ramp walked up to its top, the ledge and
// the 24-unit step stop the player, and the lane from the spawn spot ends at the east wall.
TEST_F(PlayerPhysicsTest, WalkingTheMovementRoom) {
    MovementRoom();
    struct Case {
        const char* what;
        hxVec3 start;
        float yaw;
        hxVec3 end;   // within 0.5; x -1 where the player walks on to the far wall
    };
    const Case cases[] = {
        {"12-unit step", hxVec3(-100, -32, 1), 0.0f, hxVec3(-1, -32, 12)},
        {"24-unit step", hxVec3(-100, 64, 1), 0.0f, hxVec3(-16, 64, 0)},
        {"ledge", hxVec3(0, 208, 1), 180.0f, hxVec3(-48, 208, 0)},
        {"ramp", hxVec3(-30, 208, 1), 0.0f, hxVec3(240, 208, 48)},
        {"lane to the east wall", hxVec3(-200, -160, 1), 0.0f, hxVec3(240, -160, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Player(c.start);
        Settle();
        Move(250, 127, 0, 0, c.yaw);
        const hxVec3& at = player->OriginOf(0);
        if (c.end.x != -1.0f) {
            EXPECT_NEAR(at.x, c.end.x, 0.5f);
        }
        EXPECT_NEAR(at.y, c.end.y, 0.5f);
        EXPECT_NEAR(at.z, c.end.z, 0.5f);
    }
}

// The default map as the pak holds it: each hall's steps climb to its gallery, the corridor runs
// through both doorways from hall to hall, and a player walking off a gallery lands in its hall.
TEST_F(PlayerPhysicsTest, WalkingTheDefaultMap) {
    for (const char* name : {"textures/orvan/floor_tiles", "textures/orvan/floor_concrete", "textures/orvan/floor_grating",
                             "textures/orvan/floor_plate", "textures/orvan/brick", "textures/orvan/concrete_red",
                             "textures/orvan/metalplate_dark", "textures/orvan/concrete"}) {
        materials.Define(name, "{ solid }");
    }
    PutDefaultPakMap("zvdm1", {".map", ".proc"});
    map = std::make_unique<hxMapFile>();
    ASSERT_TRUE(map->Parse("maps/mp/zvdm1"));
    collisionModelManager->LoadMap(map.get(), false);
    gameLocal.mapFileName = map->GetName();
    gameLocal.AddClipWorld(0);
    struct Case {
        const char* what;
        hxVec3 start;
        float yaw;
        hxVec3 end;   // within 0.5
    };
    // The halls' inner walls stand at x -320 and 320, their far walls at -1024 and 1024, the
    // galleries' fronts at -768 and 768, 120 up; the player is 32 wide.
    const Case cases[] = {
        {"east steps to the far wall", hxVec3(400, -368, 1), 0.0f, hxVec3(1008, -368, 120)},
        {"west steps to the far wall", hxVec3(-400, 368, 1), 180.0f, hxVec3(-1008, 368, 120)},
        {"corridor to the east gallery's front", hxVec3(-400, 0, 1), 0.0f, hxVec3(752, 0, 0)},
        {"off the east gallery to the inner wall", hxVec3(900, 200, 121), 180.0f, hxVec3(336, 200, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Player(c.start);
        Settle();
        Move(500, 127, 0, 0, c.yaw);
        const hxVec3& at = player->OriginOf(0);
        EXPECT_NEAR(at.x, c.end.x, 0.5f);
        EXPECT_NEAR(at.y, c.end.y, 0.5f);
        EXPECT_NEAR(at.z, c.end.z, 0.5f);
    }
}

// Outside multiplayer the ground move pushes what it walks into, slowed by the mass it moved.
TEST_F(PlayerPhysicsTest, PushedMassSlowsThePlayerOutsideMultiplayer) {
    struct Case {
        bool multiplayer;
        float mass;
        float factor;
    };
    const Case cases[] = {{false, 15.0f, 1.0f}, {false, 495.0f, 0.5f}, {false, 970.0f, 0.0f}, {true, 495.0f, 1.0f}};
    World({});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.multiplayer << " " << c.mass);
        gameLocal.isMultiplayer = c.multiplayer;
        // The crate is an entity in the player's way.
        BoxThing(hxBounds(hxVec3(-8, -64, 0), hxVec3(8, 64, 64)), hxVec3(25.0f, 0, 0));
        Player(hxVec3(0, 0, 1));
        Settle();
        player->AssignLinearVelocity(hxVec3(150, 0, 0));
        player->pushedMass = c.mass;
        Move(1, 127);
        if (c.multiplayer) {
            EXPECT_EQ(player->pushes, 0);
            continue;
        }
        EXPECT_EQ(player->pushes, 1);
        // Before the collision move the velocity was the walk speed along x.
        EXPECT_NEAR(player->LinearVelocityOf(0).x, 160.0f * c.factor, 0.05f);
        models.back()->UnlinkFromSectors();
    }
}

TEST_F(PlayerPhysicsTest, ALadderIsClimbedAtUpTo100) {
    gameLocal.isMultiplayer = false;
    World({{hxVec3(100, -64, 0), hxVec3(108, 64, 400), LADDER}});
    Player(hxVec3(0, 0, 1));
    Settle();
    // Walking up to the ladder looking up, forward held.
    for (int i = 0; i < 80 && !player->LadderContact(); i++) Move(1, 127, 0, 0, 0.0f, -45.0f);
    ASSERT_TRUE(player->LadderContact());
    Move(60, 127, 0, 0, 0.0f, -45.0f);
    EXPECT_TRUE(player->LadderContact());
    EXPECT_NEAR(player->LinearVelocityOf(0).z, 100.0f, 0.5f);
    EXPECT_GT(player->OriginOf(0).z, 50.0f);
    // In multiplayer there are no ladders.
    gameLocal.isMultiplayer = true;
    Move(1, 127, 0, 0, 0.0f, -45.0f);
    EXPECT_FALSE(player->LadderContact());
}

TEST_F(PlayerPhysicsTest, WaterLevelsAndSwimming) {
    gameLocal.isMultiplayer = false;
    World({{hxVec3(-512, -512, 0), hxVec3(512, 512, 200), cmtest::WATER}});
    struct Case {
        float z;
        int level;
    };
    // Feet at z + 1, waist at z + 38.5, head at z + 76 against the surface at 200.
    for (const Case c : {Case{198.5f, 1}, Case{161.0f, 2}, Case{123.5f, 3}, Case{125.5f, 2}}) {
        SCOPED_TRACE(c.z);
        Player(hxVec3(0, 0, c.z));
        Move(1);
        EXPECT_EQ(player->WaterLevelOf(), c.level);
        EXPECT_NE(player->WaterTypeOf() & CONTENTS_WATER, 0);
    }
    // Under water the player sinks slowly instead of falling; swimming up rises.
    Player(hxVec3(0, 0, 100));
    Move(30);
    EXPECT_GT(player->LinearVelocityOf(0).z, -60.5f);
    Move(30, 0, 0, 127);
    EXPECT_GT(player->LinearVelocityOf(0).z, 0.0f);
    // In multiplayer water is not measured.
    gameLocal.isMultiplayer = true;
    Move(1);
    EXPECT_EQ(player->WaterLevelOf(), 0);
}

// The kinds of movement that are not walking: noclip passes through walls, a spectator flies
// without gravity, a corpse slows down where it lies.
TEST_F(PlayerPhysicsTest, NoclipSpectatorAndCorpse) {
    World({{hxVec3(64, -512, 0), hxVec3(80, 512, 400), cmtest::SOLID}});
    Player(hxVec3(0, 0, 1));
    Settle();
    player->AssignMovementType(PLAYER_MOVE_NOCLIP);
    Move(60, 127);
    EXPECT_GT(player->OriginOf(0).x, 100.0f);

    Player(hxVec3(0, 0, 100));
    player->AssignMovementType(PLAYER_MOVE_SPECTATOR);
    Move(30);
    EXPECT_EQ(player->OriginOf(0), hxVec3(0, 0, 100));
    Move(30, 127);
    EXPECT_GT(player->OriginOf(0).x, 10.0f);
    EXPECT_FLOAT_EQ(player->OriginOf(0).z, 100.0f);

    Player(hxVec3(0, 0, 1));
    Settle();
    player->AssignMovementType(PLAYER_MOVE_DEAD);
    const hxVec3 lying = player->OriginOf(0);
    player->AssignLinearVelocity(hxVec3(50, 0, 0));
    Move(1, 127);
    EXPECT_NEAR(player->LinearVelocityOf(0).x, 30.0f, 1e-3f);
    Move(2, 127);
    EXPECT_EQ(player->LinearVelocityOf(0), hxVec3(0, 0, 0));
    EXPECT_EQ(player->OriginOf(0), lying);
}

// Crouching lowers the box to the crouch height and the crouch speed; under a low ceiling
// releasing crouch keeps the player down until there is room to stand.
TEST_F(PlayerPhysicsTest, CrouchingUnderALowCeiling) {
    World({{hxVec3(100, -512, 60), hxVec3(400, 512, 80), cmtest::SOLID}});
    Player(hxVec3(0, 0, 1));
    Settle();
    Move(1, 0, 0, -127);
    EXPECT_TRUE(player->FlagZeroSetUnbound());
    EXPECT_EQ(player->ClipModelAt(0)->bounds[1].z, 49.0f);
    Move(120, 127, 0, -127);
    EXPECT_NEAR(player->LinearVelocityOf(0).x, 80.0f, 0.01f);
    EXPECT_GT(player->OriginOf(0).x, 120.0f);
    Move(5, 0, 0, 0);
    EXPECT_TRUE(player->FlagZeroSetUnbound());
    EXPECT_EQ(player->ClipModelAt(0)->bounds[1].z, 49.0f);
    // Out from under it, it stands.
    Move(150, -127, 0, 0);
    EXPECT_FALSE(player->FlagZeroSetUnbound());
    EXPECT_EQ(player->ClipModelAt(0)->bounds[1].z, 77.0f);
}

// Waist-deep facing a low bank with room above it, the player is thrown out of the water.
TEST_F(PlayerPhysicsTest, AJumpOutOfWater) {
    gameLocal.isMultiplayer = false;
    World({{hxVec3(-512, -512, 0), hxVec3(20, 512, 50), cmtest::WATER},
           {hxVec3(20, -512, 0), hxVec3(100, 512, 8), cmtest::SOLID}});
    Player(hxVec3(0, 0, 1));
    Move(1, 127);
    EXPECT_NE(player->State().moveFlags & MOVE_FLAG_WATERJUMP_TIMER, 0);
    EXPECT_EQ(player->State().moveTimer, 2000);
    EXPECT_NEAR(player->LinearVelocityOf(0).x, 200.0f, 0.01f);
    EXPECT_NEAR(player->LinearVelocityOf(0).z, 350.0f - 800.0f * DT - DT, 0.01f);
    // Falling again ends the water jump.
    for (int i = 0; i < 60 && (player->State().moveFlags & MOVE_FLAG_WATERJUMP_TIMER) != 0; i++) Move(1, 127);
    EXPECT_EQ(player->State().moveFlags & MOVE_FLAG_WATERJUMP_TIMER, 0);
    EXPECT_GT(player->OriginOf(0).x, 20.0f);
}

TEST_F(PlayerPhysicsTest, TheSnapshotRoundTripsBitForBit) {
    World({});
    OpenPlayer& sent = Player(hxVec3(12.5f, -3.25f, 7.0f));
    sent.current.velocity.Set(1.5f, -0.0f, 1e-30f);
    sent.current.localOrigin.Set(3, 4, 5);
    sent.current.pushVelocity.Set(-7, 0.125f, 9);
    sent.current.lastPushVelocity.Set(1, 1, 1);
    sent.current.stepRise = 11.75f;
    sent.current.moveType = PLAYER_MOVE_NOCLIP;
    sent.current.moveFlags = 0xA5;
    sent.current.moveTimer = -250;
    sent.current.slideTimer = 2000;

    OpenPlayer received;
    received.current.lastPushVelocity.Set(8, 8, 8);
    SnapshotRoundTrip(sent, received);

    const hxPlayerMoveState& a = sent.current;
    const hxPlayerMoveState& b = received.current;
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(std::bit_cast<uint32_t>(a.origin[i]), std::bit_cast<uint32_t>(b.origin[i])) << i;
        EXPECT_EQ(std::bit_cast<uint32_t>(a.velocity[i]), std::bit_cast<uint32_t>(b.velocity[i])) << i;
        EXPECT_EQ(std::bit_cast<uint32_t>(a.localOrigin[i]), std::bit_cast<uint32_t>(b.localOrigin[i])) << i;
        EXPECT_EQ(std::bit_cast<uint32_t>(a.pushVelocity[i]), std::bit_cast<uint32_t>(b.pushVelocity[i])) << i;
    }
    EXPECT_EQ(std::bit_cast<uint32_t>(a.stepRise), std::bit_cast<uint32_t>(b.stepRise));
    EXPECT_EQ(b.moveType, a.moveType);
    EXPECT_EQ(b.moveFlags, a.moveFlags);
    EXPECT_EQ(b.moveTimer, a.moveTimer);
    EXPECT_EQ(b.slideTimer, a.slideTimer);
    EXPECT_EQ(b.lastPushVelocity, hxVec3(8, 8, 8));
}

TEST_F(PlayerPhysicsTest, ASlideTimerAtTheTopOfItsRangeGrowsNoFurtherInTheAir) {
    // A snapshot may carry any 32-bit timer; falling through the air adds twice the frame to it.
    World({});
    OpenPlayer& falling = Player(hxVec3(0, 0, 200));
    falling.current.slideTimer = INT32_MAX;
    falling.current.velocity.Set(0, 0, -300);
    Move(1);
    EXPECT_EQ(falling.current.slideTimer, 2000);
}

TEST_F(PlayerPhysicsTest, PushesOfNoDurationAndBoundStepsOfNoLengthKeepTheVelocity) {
    World({});
    OpenPlayer& p = Player(hxVec3(0, 0, 1));
    p.AssignLinearVelocity(hxVec3(3, 4, 0));
    p.StashState();
    p.ShiftBy(hxVec3(10, 0, 0));
    p.NotePushed(0);
    EXPECT_EQ(p.current.pushVelocity, hxVec3(0, 0, 0));
    // A push of 100 ms across gravity and down: only the part across counts.
    p.StashState();
    p.ShiftBy(hxVec3(10, 0, -10));
    p.NotePushed(100);
    EXPECT_NEAR(p.current.pushVelocity.x, 100.0f, 1e-3f);
    EXPECT_EQ(p.current.pushVelocity.z, 0.0f);

    hxEntity* master = Spawn<hxEntity>();
    owner->AttachTo(master, false);
    p.AttachToMaster(master, false);
    EXPECT_FALSE(p.CanBePushed());
    p.Simulate(0, 0);
    EXPECT_EQ(p.LinearVelocityOf(0), hxVec3(3, 4, 0));
    owner->Detach();
}

TEST_F(PlayerPhysicsTest, KnockbackAndImpulses) {
    World({});
    OpenPlayer& p = Player(hxVec3(0, 0, 1));
    p.StartKnockback(300);
    p.StartKnockback(900);
    EXPECT_EQ(p.current.moveTimer, 300);
    p.ApplyImpulseAt(0, hxVec3(0, 0, 0), hxVec3(100, 0, 0));
    EXPECT_NEAR(p.LinearVelocityOf(0).x, 1.0f, 1e-6f);
    p.AssignMovementType(PLAYER_MOVE_NOCLIP);
    p.ApplyImpulseAt(0, hxVec3(0, 0, 0), hxVec3(100, 0, 0));
    EXPECT_NEAR(p.LinearVelocityOf(0).x, 1.0f, 1e-6f);
    // A frozen player does not move, nor do its timers run.
    p.AssignMovementType(PLAYER_MOVE_FROZEN);
    Move(5, 127);
    EXPECT_EQ(p.current.moveTimer, 300);
    EXPECT_EQ(p.OriginOf(0), hxVec3(0, 0, 1));
}

TEST_F(PlayerPhysicsTest, TheSaveRecordRoundTripsAndAShortOneIsRefused) {
    World({});
    OpenPlayer& p = Player(hxVec3(0, 0, 1));
    Settle();
    Move(10, 127, 30, 0, 20.0f);
    const std::vector<uint8_t> bytes = SavedRecord([&](hxSaveGame& save) { p.Save(&save); });

    OpenPlayer restored;
    ASSERT_TRUE(RestoredRecord(bytes, [&](hxRestoreGame& restore) { restored.Restore(&restore); }));
    const std::vector<uint8_t> again = SavedRecord([&](hxSaveGame& save) { restored.Save(&save); });
    EXPECT_EQ(again, bytes);
    EXPECT_EQ(restored.State().origin, p.State().origin);
    EXPECT_TRUE(restored.IsWalking());

    const std::vector<uint8_t> shortRecord(bytes.begin(), bytes.begin() + bytes.size() / 2);
    OpenPlayer refused;
    EXPECT_FALSE(RestoredRecord(shortRecord, [&](hxRestoreGame& restore) { refused.Restore(&restore); }));
}

}  // namespace

// The player's mass sits at its origin, where it moves, not at the unused body's place.
TEST_F(PlayerPhysicsTest, TheCentreOfMassFollowsTheOrigin) {
    OpenPlayer& moved = Player(hxVec3(0, 0, 40));
    EXPECT_EQ(moved.CenterOfMassWorld(), hxVec3(0, 0, 40));
    Move(5);
    EXPECT_EQ(moved.CenterOfMassWorld(), moved.OriginOf(0));
    EXPECT_LT(moved.CenterOfMassWorld().z, 40.0f);
}
