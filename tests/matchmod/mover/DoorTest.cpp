// Binary movers and doors on the 16 ms frame: move teams and their chain, door openings from
// direction, size and lip, opening and closing exactly, half-way reversal, "wait" -1, "toggle",
// locks, "enable" after "disable", and blockers that crush or reverse.
#include "matchmod/actor/Actor.h"
#include "matchmod/ai/AI.h"
#include "matchmod/mover/Door.h"
#include "matchmod/mover/MoverEvents.h"
#include "tests/matchmod/mover/MoverFixture.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// Keeps the doors a test spawns in one list and steps them together, so that Run and Settle
// advance a whole scene. The list does not own its doors: a test that deletes one must also take
// it out, and one that clears the list leaves the doors in the game but no longer stepped. Settle
// casts each entry to hxDoor, so nothing else may go in.
class DoorTest : public MoverFixture {
protected:
    // A door 64 wide along x, 8 deep, 96 tall at the origin.
    hxDoor* Door(const char* name, KeyPairs extra = {}, const char* origin = "0 0 0") {
        // The name, origin and box go in the first list and the test's own keys in the second, so
        // a case states just what differs from the plain door.
        hxDoor* door = SpawnWith<hxDoor>(
            {{"name", name}, {"origin", origin}, {"mins", "-32 -4 -48"}, {"maxs", "32 4 48"}}, extra);
        EXPECT_NE(door, nullptr);
        doors.push_back(door);
        return door;
    }
    void Run(int count) { Frames(doors, count); }
    // Frames until every door rests (at most 5 s).
    void Settle() {
        // 320 frames of 16 ms are 5120 ms. A door still moving by then is left to fail the
        // caller's own checks.
        for (int i = 0; i < 320; i++) {
            bool moving = false;
            for (hxEntity* e : doors) {
                const int s = static_cast<hxDoor*>(e)->moverState;
                moving |= s == BINARY_TO_SECOND || s == BINARY_TO_FIRST;
            }
            // At least two frames run even when all doors are at rest, so an opening or closing
            // that was only scheduled can start before rest is believed.
            if (!moving && i > 1) break;
            Run(1);
        }
        // One more frame puts the physics at the rest position it was given.
        Run(1);
    }
    std::vector<hxEntity*> doors;
};

TEST_F(DoorTest, TeamsChainFromTheFirstSpawnedWhateverTheCase) {
    // The three team names differ only in case and must still form one team, led by m1 because it
    // spawned first.
    hxDoor* m1 = Door("m1", {{"team", "Gate"}});
    hxDoor* m2 = Door("m2", {{"team", "gate"}}, "200 0 0");
    hxDoor* m3 = Door("m3", {{"team", "GATE"}}, "400 0 0");
    hxDoor* alone = Door("alone", {}, "600 0 0");
    EXPECT_EQ(m1->moveLeader, m1);
    EXPECT_EQ(m2->moveLeader, m1);
    EXPECT_EQ(m3->moveLeader, m1);
    // A new member is linked in right behind the leader: m2 gives m1, m2, and m3 then gives m1,
    // m3, m2. Behind the leader the chain therefore runs from newest to oldest.
    EXPECT_EQ(m1->nextInTeam, m3);
    EXPECT_EQ(m3->nextInTeam, m2);
    EXPECT_EQ(m2->nextInTeam, nullptr);
    EXPECT_EQ(alone->moveLeader, alone);
    EXPECT_EQ(alone->nextInTeam, nullptr);
    // One physics bind team.
    EXPECT_EQ(m2->TeamMaster(), m1);
    EXPECT_EQ(m3->TeamMaster(), m1);

    // The chain mends itself when a member goes.
    delete m3;
    // Index 2 is m3, which was just freed, so its pointer must leave the list.
    doors.erase(doors.begin() + 2);
    EXPECT_EQ(m1->nextInTeam, m2);
}

TEST_F(DoorTest, OpeningsFollowDirectionSizeAndLip) {
    struct Case {
        const char* what;
        KeyPairs keys;
        hxVec3 opening;
    };
    // The opening is the box's size along the move less the lip. Without a "lip" key 8 is taken
    // off: 64 - 8 = 56 sideways and 96 - 8 = 88 up or down. With "lip" 0 the door moves its full
    // 64.
    const Case cases[] = {
        {"sideways +x", {{"angle", "0"}}, hxVec3(56, 0, 0)},
        {"sideways -x", {{"angle", "180"}}, hxVec3(-56, 0, 0)},
        {"straight up", {{"movedir", "-1"}}, hxVec3(0, 0, 88)},
        {"straight down", {{"movedir", "-2"}}, hxVec3(0, 0, -88)},
        {"no lip", {{"angle", "0"}, {"lip", "0"}}, hxVec3(64, 0, 0)},
    };
    float y = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string origin = "0 " + std::to_string(int(y)) + " 0";
        // Spaces the cases apart, since the doors of earlier cases stay in the world.
        y += 300.0f;
        hxDoor* door = Door(c.what, c.keys, origin.c_str());
        // No frame has run yet: both positions are already worked out at spawn.
        const hxVec3 d = door->secondPosition - door->firstPosition;
        EXPECT_NEAR(d.x, c.opening.x, 1e-3f);
        EXPECT_NEAR(d.y, c.opening.y, 1e-3f);
        EXPECT_NEAR(d.z, c.opening.z, 1e-3f);
    }
}

TEST_F(DoorTest, ATeamOpensTogetherAndClosesBackExactly) {
    hxDoor* d1 = Door("door_1", {{"team", "gate"}, {"angle", "0"}}, "32 0 48");
    hxDoor* d2 = Door("door_2", {{"team", "gate"}, {"angle", "180"}}, "-32 0 48");
    Run(1);
    // Sent to d2, which is not the leader, to show that an event on one member moves the whole
    // team.
    d2->ProcessEvent(&EV_Open);
    EXPECT_EQ(d1->moverState, BINARY_TO_SECOND);
    EXPECT_EQ(d2->moverState, BINARY_TO_SECOND);
    Settle();
    EXPECT_EQ(d1->moverState, BINARY_AT_SECOND);
    // Yaw 180's forward vector leaves a few millionths on y.
    EXPECT_EQ(d1->physics->OriginOf(0), hxVec3(88, 0, 48));
    EXPECT_EQ(d2->physics->OriginOf(0).x, -88.0f);
    EXPECT_NEAR(d2->physics->OriginOf(0).y, 0.0f, 1e-4f);
    EXPECT_TRUE(d1->IsOpen());

    d1->ProcessEvent(&EV_Close);
    Settle();
    EXPECT_EQ(d1->moverState, BINARY_AT_FIRST);
    // Compared exactly, with no tolerance: the trip out and back may leave no rounding error in
    // the rest position, or doors would creep with use.
    EXPECT_EQ(d1->physics->OriginOf(0), hxVec3(32, 0, 48));
    EXPECT_EQ(d2->physics->OriginOf(0), hxVec3(-32, 0, 48));
}

TEST_F(DoorTest, ActivationHalfWayReversesWithTheTimeTravelled) {
    // 56 units at 100 a second: 560 ms.
    hxDoor* door = Door("door", {{"speed", "100"}, {"wait", "-1"}});
    Run(1);
    door->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    Run(1);   // the open scheduled with no delay starts
    ASSERT_EQ(door->moverState, BINARY_TO_SECOND);
    const int started = door->stateChangeTime;
    Run(10);
    // Read before the second activation, which starts a new move. Ten more frames of 16 ms make
    // this about 160 ms of the 560.
    const int travelled = door->physicsObj.LastSimTime() - started;
    door->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    EXPECT_EQ(door->moverState, BINARY_TO_FIRST);
    // The way back must take as long as the way out has taken so far, not the full 560 ms, so the
    // door keeps its speed and does not jump.
    EXPECT_EQ(door->physicsObj.LinearMoveEndTime() - door->physicsObj.LastSimTime(), travelled);
    Settle();
    EXPECT_EQ(door->moverState, BINARY_AT_FIRST);
    EXPECT_EQ(door->physics->OriginOf(0), hxVec3(0, 0, 0));
}

TEST_F(DoorTest, WaitToggleAndContinuousDecideTheReturn) {
    struct Case {
        const char* what;
        KeyPairs keys;
        bool returnsAlone;      // back at position 1 within 5 s of opening, untouched
        bool activationCloses;  // activation at position 2 starts the return at once
    };
    const Case cases[] = {
        {"wait -1 stays open", {{"wait", "-1"}}, false, false},
        {"toggle stays open and activation closes", {{"wait", "1"}, {"toggle", "1"}}, false, true},
        {"wait 1 returns", {{"wait", "1"}}, true, false},
    };
    float y = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Earlier doors are no longer stepped but stay in the game, which lets the first one be
        // found by name after the loop.
        doors.clear();
        const std::string origin = "0 " + std::to_string(int(y)) + " 0";
        y += 300.0f;
        hxDoor* door = Door(c.what, c.keys, origin.c_str());
        Run(1);
        door->ProcessEvent(&EV_Open);
        Settle();
        ASSERT_EQ(door->moverState, BINARY_AT_SECOND);
        // Long enough for the one second "wait" and the trip back, so a door that is still open
        // here is staying open.
        Run(160);   // 2.56 s
        EXPECT_EQ(door->moverState == BINARY_AT_FIRST, c.returnsAlone);
        // A door that returned by itself is skipped, as activating it would open it again.
        if (door->moverState == BINARY_AT_SECOND) {
            door->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
            Run(1);
            EXPECT_EQ(door->moverState == BINARY_TO_FIRST, c.activationCloses);
        }
    }
    // "<returntopos1>" closes even a door that never returns by itself.
    hxDoor* held = static_cast<hxDoor*>(gameLocal.FindEntity("wait -1 stays open"));
    ASSERT_NE(held, nullptr);
    held->ProcessEvent(&EV_Returntopos1);
    // No frame runs between the event and this check, so the return has to start within the event
    // itself.
    EXPECT_EQ(held->moverState, BINARY_TO_FIRST);
}

TEST_F(DoorTest, LockedTwoUnlocksOnTheFirstActivationAndOpensOnTheSecond) {
    hxDoor* door = Door("door", {{"locked", "2"}});
    Run(2);
    EXPECT_EQ(door->LockedValue(), 2);
    door->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    Run(1);
    // The first activation is spent on the lock: 2 goes straight to 0 and the door stays shut.
    EXPECT_EQ(door->LockedValue(), 0);
    EXPECT_EQ(door->moverState, BINARY_AT_FIRST);
    // The state alone would not show an opening scheduled for the next frame, so the pending flag
    // must be clear too.
    EXPECT_FALSE(door->openPending);
    door->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    Run(1);
    EXPECT_EQ(door->moverState, BINARY_TO_SECOND);
}

TEST_F(DoorTest, LockingThroughTheLeaderLocksAndClosesTheWholeTeam) {
    hxDoor* d1 = Door("door_1", {{"team", "gate"}});
    hxDoor* d2 = Door("door_2", {{"team", "gate"}, {"angle", "180"}}, "-64 0 0");
    Run(1);
    d1->ProcessEvent(&EV_Open);
    // Gets both doors moving, so the lock has to turn them back half-way rather than find them
    // shut.
    Run(3);
    d1->ProcessEvent(&EV_Lock, 1);
    EXPECT_EQ(d1->LockedValue(), 1);
    EXPECT_EQ(d2->LockedValue(), 1);
    // Parm 7 follows the lock, 0 when locked and 1 when unlocked. It is checked on d2 because the
    // event went to d1.
    EXPECT_EQ(d2->renderEntity.shaderParms[7], 0.0f);
    EXPECT_EQ(d1->moverState, BINARY_TO_FIRST);
    EXPECT_EQ(d2->moverState, BINARY_TO_FIRST);
    // A locked door refuses activation's opening only until unlocked: "locked" 1 unlocks and opens.
    Settle();
    d1->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    EXPECT_EQ(d2->LockedValue(), 0);
    EXPECT_EQ(d2->renderEntity.shaderParms[7], 1.0f);
}

TEST_F(DoorTest, EnableAfterDisableLetsTheTeamBeActivatedAgain) {
    hxDoor* d1 = Door("door_1", {{"team", "gate"}});
    hxDoor* d2 = Door("door_2", {{"team", "gate"}}, "-64 0 0");
    Run(1);
    // Disabling and enabling go through d2, while the activations go to d1, so the flag has to
    // reach the whole team.
    d2->ProcessEvent(&EV_Disable);
    EXPECT_FALSE(d1->isEnabled);
    EXPECT_FALSE(d2->isEnabled);
    d1->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    EXPECT_FALSE(d1->openPending);
    d2->ProcessEvent(&EV_Enable);
    EXPECT_TRUE(d1->isEnabled);
    EXPECT_TRUE(d2->isEnabled);
    d1->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    // Activation only schedules the opening. No frame has run, so the pending flag shows it and
    // moverState would not yet.
    EXPECT_TRUE(d1->openPending);
}

TEST_F(DoorTest, ADoorKeepsAIOutOfItsSphereOutsideMatchesUnlessNoavoid) {
    const struct {
        const char* what;
        bool multiplayer;
        KeyPairs keys;
        bool added;
    } cases[] = {
        {"single player", false, {}, true},
        {"noavoid", false, {{"noavoid", "1"}}, false},
        {"in a match", true, {}, false},
    };
    float x = 0.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Must be set before the door spawns, because the sphere is added or left out at spawn.
        gameLocal.isMultiplayer = c.multiplayer;
        const int before = aiRegistry.avoids.Num();
        const std::string origin = std::to_string(int(x)) + " 100 48";
        x += 300.0f;
        Door(c.what, c.keys, origin.c_str());
        // The flag is global, so it is reset before the ASSERT, whose failure would leave the test
        // at once.
        gameLocal.isMultiplayer = false;
        ASSERT_EQ(aiRegistry.avoids.Num(), before + (c.added ? 1 : 0));
        if (!c.added) continue;
        const wzAIAvoidSphere& sphere = aiRegistry.avoids[before];
        // x was already moved on for the next case, so 300 is taken off again to get this door's
        // own origin. The box is symmetrical, so that origin is also its middle.
        EXPECT_NEAR(sphere.origin.x, x - 300.0f, 1e-3f);
        EXPECT_NEAR(sphere.origin.y, 100.0f, 1e-3f);
        EXPECT_NEAR(sphere.origin.z, 48.0f, 1e-3f);
        // The farthest corner of the 64 x 8 x 96 box from its middle.
        EXPECT_NEAR(sphere.radius, std::sqrt(32.0f * 32.0f + 4.0f * 4.0f + 48.0f * 48.0f), 1e-3f);
        EXPECT_EQ(sphere.team, -1);
        // Drops this case's sphere, so the list is back to its earlier length for the next one.
        aiRegistry.avoids.SetNum(before);
    }
}

TEST_F(DoorTest, BlockersAreCrushedRemovedOrMakeTheDoorReverse) {
    enum Outcome { REVERSED, CRUSHED, REMOVED, KEPT_PUSHING };
    struct Case {
        const char* what;
        // A maker and not a finished entity, so each blocker is created only once its door is
        // already closing.
        std::function<hxEntity*(MoverFixture&)> make;
        bool takeDamage;
        int health;
        bool crusher;
        Outcome outcome;
    };
    // The dead AI are cleared out of the way, crushed or removed depending on "gib", and the door
    // closes on. A live actor turns the door back unless it is a crusher, which keeps closing.
    const Case cases[] = {
        {"dead AI with gib", [](MoverFixture& t) { return t.Make<Damageable<hxAI>>({{"gib", "1"}}); }, true, 0, false,
         CRUSHED},
        {"dead AI without gib", [](MoverFixture& t) { return t.Make<Damageable<hxAI>>(); }, true, 0, false, REMOVED},
        {"live actor", [](MoverFixture& t) { return t.Make<Damageable<hxActor>>(); }, true, 100, false, REVERSED},
        {"live actor under a crusher", [](MoverFixture& t) { return t.Make<Damageable<hxActor>>(); }, true, 100, true,
         KEPT_PUSHING},
    };
    float y = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        doors.clear();
        const std::string origin = "0 " + std::to_string(int(y)) + " 0";
        y += 300.0f;
        // With "wait" -1 the door stays open until told to close, so the closing starts at a known
        // moment.
        hxDoor* door = Door(c.what, {{"crusher", c.crusher ? "1" : "0"}, {"wait", "-1"}}, origin.c_str());
        Run(1);
        door->ProcessEvent(&EV_Open);
        Settle();
        door->ProcessEvent(&EV_Close);
        Run(1);
        ASSERT_EQ(door->moverState, BINARY_TO_FIRST);
        hxEntity* blocker = c.make(*this);
        ASSERT_NE(blocker, nullptr);
        blocker->SetFlag(EF_TAKEDAMAGE, c.takeDamage);
        blocker->health = c.health;
        // The event may remove the blocker, after which the raw pointer must not be touched. The
        // handle then gives null instead.
        const hxEntityHandle handle(blocker);
        // Sent by hand with the door and its blocker, so the door's answer is tested without a
        // real collision.
        door->ProcessEvent(&EV_Teamblocked, static_cast<hxEntity*>(door), blocker);
        EXPECT_EQ(handle.GetEntity() == nullptr, c.outcome == REMOVED);
        // For a removed blocker the cast gets null and yields null, so the damage check is
        // skipped.
        if (const DamageLog* log = dynamic_cast<const DamageLog*>(handle.GetEntity())) {
            EXPECT_EQ(log->damage, c.outcome == CRUSHED ? "damage_moverCrush" : "");
        }
        EXPECT_EQ(door->moverState, c.outcome == REVERSED ? BINARY_TO_SECOND : BINARY_TO_FIRST);
        // The door counts as blocked for both live actors, even where a crusher keeps its
        // direction. A dead AI does not leave it blocked.
        EXPECT_EQ(door->isBlocked, c.outcome == REVERSED || c.outcome == KEPT_PUSHING);
        // The remaining blocker goes before the next case, so each case ends without one.
        if (handle.GetEntity() != nullptr) delete handle.GetEntity();
    }
}

}  // namespace
