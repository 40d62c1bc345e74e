// The static move: turns toward its goal in place, never translates, clears the ground flag; a
// dead static AI does nothing.
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AI.h"
#include "tests/matchmod/entity/EntityFixture.h"

namespace {

// Runs one static AI through a table of move commands by calling Move(), checking the yaw it picks
// and that its origin stays put. The rows share that AI, so each row rewrites its inputs, and the
// last row relies on the yaw the third one left. A direct StaticMove() call then covers the dead
// AI.
const hxBounds BOX(hxVec3(-16, -16, 0), hxVec3(16, 16, 64));

class AIStaticMoveTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        gameLocal.frameMsec = 16;
    }
    // The loop ends only because deleting an entity takes it off spawnedEntities; the base
    // teardown runs after the list is empty.
    void TearDown() override {
        while (hxEntity* entity = gameLocal.spawnedEntities.First()) delete entity;
        EntityFixture::TearDown();
    }
    hxAI* AI() {
        hxAI* ai = Spawn<hxAI>();
        ai->physics->AssignClipBox(BOX, 1.0f);
        ai->physics->PlaceOrigin(hxVec3(0, 0, 0));
        ai->health = 100;
        ai->move.moveType = MOVETYPE_STATIC;
        ai->move.turnRate = 0.0f;
        return ai;
    }
};

TEST_F(AIStaticMoveTest, ItTurnsTowardItsGoalInPlace) {
    hxAI* ai = AI();
    hxAI* prey = AI();
    prey->physics->PlaceOrigin(hxVec3(0, -100, 0));
    const struct {
        int command;
        bool withEnemy;
        float yaw;
    } cases[] = {
        {MOVE_TO_ENEMY, true, 180.0f},        // the enemy's last known position, not its origin
        {MOVE_TO_ENEMY, false, 90.0f},        // without the enemy: moveDest
        {MOVE_FACE_ENTITY, false, -90.0f},    // the goal entity
        {MOVE_NONE, false, -90.0f},           // no target: the yaw stays
    };
    for (const auto& c : cases) {
        ai->move.command = c.command;
        // Clears the enemy of the row before, else the second row would still turn to 180 instead
        // of toward moveDest.
        ai->enemy.ent = hxEntityHandle();
        if (c.withEnemy) ai->enemy.ent.Set(prey);
        ai->enemy.lastKnownPosition = hxVec3(-100, 0, 0);
        ai->move.moveDest = hxVec3(0, 100, 0);
        ai->move.goalEntity.Set(prey);
        ai->move.fl.onGround = true;
        // At 100 units a second, a 16 ms frame would shift x by 1.6, so an x of 0 shows the
        // velocity is not applied.
        ai->physics->AssignLinearVelocity(hxVec3(100, 0, 0));
        ai->Move();
        EXPECT_FLOAT_EQ(ai->move.yaw_ideal, c.yaw) << c.command;
        EXPECT_FALSE(ai->move.fl.onGround);
        EXPECT_FLOAT_EQ(ai->physics->OriginOf(0).x, 0.0f);
        EXPECT_FLOAT_EQ(ai->physics->OriginOf(0).y, 0.0f);
    }
    ai->aifl.dead = true;
    ai->move.fl.onGround = true;
    ai->move.command = MOVE_TO_ENEMY;
    // With no enemy held, MOVE_TO_ENEMY would aim here and give yaw 0, so a yaw still at -90 shows
    // the call changed nothing.
    ai->move.moveDest = hxVec3(100, 0, 0);
    ai->StaticMove();
    EXPECT_TRUE(ai->move.fl.onGround) << "a dead static AI does nothing";
    EXPECT_FLOAT_EQ(ai->move.yaw_ideal, -90.0f);
}

}  // namespace
