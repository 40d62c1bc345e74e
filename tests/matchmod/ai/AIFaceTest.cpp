// AI facing: the face commands and their halts, the yaw rule's near-point boundaries, the
// directional rule's choice of walking direction and the fly move's facing from velocity.
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AI.h"
#include "tests/matchmod/entity/EntityFixture.h"

#include <cmath>

// Declared at global scope because inside the unnamed namespace it would name a different
// function, local to this file. The parameter list must match the definition, or the link fails.
int AI_DirectionForOffset(float offset);

namespace {

const hxBounds BOX(hxVec3(-16, -16, 0), hxVec3(16, 16, 64));

class AIFaceTest : public EntityFixture {
protected:
    // FaceEnemyPosition is expected to stamp this time of 3000 as the start of its move.
    void SetUp() override {
        EntityFixture::SetUp();
        aiRegistry.Clear();
        gameLocal.frameMsec = 16;
        gameLocal.gameTime = 3000;
    }
    // The loop ends only because deleting an entity takes it off spawnedEntities, so First() moves
    // on to the next. The entities go before the registry and the base fixture are cleared.
    void TearDown() override {
        while (hxEntity* entity = gameLocal.spawnedEntities.First()) delete entity;
        aiRegistry.Clear();
        EntityFixture::TearDown();
    }
    // The result is not checked for null, so a failed spawn stops the test right here. The health
    // is set directly to keep the AI alive whatever its spawn keys give.
    hxAI* AI() {
        hxAI* ai = Spawn<hxAI>();
        ai->physics->AssignClipBox(BOX, 1.0f);
        ai->physics->PlaceOrigin(hxVec3(0, 0, 0));
        ai->health = 100;
        return ai;
    }
};

// Without an enemy the running move is dropped, with the status telling why. With one, the AI
// counts as done at once while its status is still waiting: it turns on the spot and has no way to
// go. The enemy lies along +y, hence the yaw of 90.
TEST_F(AIFaceTest, FaceEnemyWithoutAnEnemyHaltsNotFoundAndWithOneWaitsDone) {
    hxAI* ai = AI();
    ai->move.command = MOVE_TO_POSITION;
    EXPECT_FALSE(ai->FaceEnemyPosition());
    EXPECT_EQ(ai->move.status, MOVE_STATUS_DEST_NOT_FOUND);
    EXPECT_EQ(ai->move.command, MOVE_NONE);

    hxAI* prey = AI();
    prey->physics->PlaceOrigin(hxVec3(0, 100, 0));
    ai->enemy.ent.Set(prey);
    ai->enemy.lastKnownPosition = hxVec3(0, 100, 0);
    // Both flags are set so that the call can be seen to clear them.
    ai->move.fl.moving = true;
    ai->aifl.simpleThink = true;
    EXPECT_TRUE(ai->FaceEnemyPosition());
    EXPECT_EQ(ai->move.command, MOVE_FACE_ENEMY);
    EXPECT_EQ(ai->move.status, MOVE_STATUS_WAITING);
    EXPECT_TRUE(ai->move.fl.done);
    EXPECT_FALSE(ai->move.fl.moving);
    EXPECT_FALSE(ai->aifl.simpleThink);
    EXPECT_EQ(ai->move.goalEntity.GetEntity(), prey);
    EXPECT_FLOAT_EQ(ai->move.yaw_ideal, 90.0f);
    EXPECT_EQ(ai->move.startTime, 3000);

    EXPECT_TRUE(ai->FaceEntity(prey));
    EXPECT_EQ(ai->move.command, MOVE_FACE_ENTITY);
    EXPECT_FALSE(ai->move.fl.done) << "face entity leaves done clear";
    EXPECT_FALSE(ai->FaceEntity(nullptr));
    EXPECT_EQ(ai->move.status, MOVE_STATUS_DEST_NOT_FOUND);
}

// With an enemy the yaw stays for a squared distance up to 4, so 2 units is kept and 2.01 (4.04)
// turns. Without an enemy the limit is much smaller: 0.2 units (0.04) turns, while 0.1 (0.01) is
// kept.
TEST_F(AIFaceTest, APointWithinTwoUnitsKeepsTheYawUnlessThereIsNoEnemy) {
    hxAI* ai = AI();
    hxAI* prey = AI();
    ai->move.yaw_ideal = 10.0f;
    ai->enemy.ent.Set(prey);
    ai->FacePoint(hxVec3(0, 2, 0));   // squared distance 4: kept
    EXPECT_FLOAT_EQ(ai->move.yaw_ideal, 10.0f);
    ai->FacePoint(hxVec3(0, 2.01f, 0));
    EXPECT_FLOAT_EQ(ai->move.yaw_ideal, 90.0f);
    ai->enemy.ent = hxEntityHandle();
    ai->FacePoint(hxVec3(-0.2f, 0, 0));
    EXPECT_FLOAT_EQ(ai->move.yaw_ideal, 180.0f);
    ai->FacePoint(hxVec3(0, -0.1f, 0));   // squared 0.01: kept
    EXPECT_FLOAT_EQ(ai->move.yaw_ideal, 180.0f);
}

// Forward is strictly less than 45 degrees and backward strictly more than 135, on either side.
// The boundaries themselves go to the sides, with positive offsets to the right and negative ones
// to the left.
TEST_F(AIFaceTest, DirectionBoundariesAt45And135AreNotForwardNorBackward) {
    const struct {
        float offset;
        int dir;
    } cases[] = {{0.0f, MOVEDIR_FORWARD},   {44.9f, MOVEDIR_FORWARD},   {45.0f, MOVEDIR_RIGHT},
                 {-45.0f, MOVEDIR_LEFT},    {135.0f, MOVEDIR_RIGHT},    {-135.0f, MOVEDIR_LEFT},
                 {135.1f, MOVEDIR_BACKWARD}, {-135.1f, MOVEDIR_BACKWARD}, {180.0f, MOVEDIR_BACKWARD}};
    for (const auto& c : cases) EXPECT_EQ(AI_DirectionForOffset(c.offset), c.dir) << c.offset;
}

// The way leads along +x (yaw 0) and the focus lies along +y (yaw 90). The offset of 90 falls in
// the right-hand range, so the AI turns its body to 90 and walks to its right.
TEST_F(AIFaceTest, TheDirectionalRuleFacesTheFocusAndWalksSideways) {
    hxAI* ai = AI();
    ai->combat.fl.aware = true;
    ai->focusType = AIFOCUS_ENEMY;
    ai->move.fl.moving = true;
    ai->move.fl.allowDirectional = true;
    ai->move.command = MOVE_TO_POSITION;
    ai->move.turnRate = 360.0f;
    ai->move.yaw_current = 0.0f;
    ai->lookMax.yaw = 75.0f;
    ai->focusPosition = hxVec3(0, 500, 0);   // focus to the left of a move along +x
    EXPECT_FALSE(ai->FacePointDirectional(hxVec3(100, 0, 0)));
    EXPECT_EQ(ai->move.direction_ideal, MOVEDIR_RIGHT);
    EXPECT_FLOAT_EQ(ai->move.yaw_ideal, 90.0f);
    // Eight units or closer: the old direction stays.
    ai->move.direction_ideal = MOVEDIR_BACKWARD;
    ai->FacePointDirectional(hxVec3(8, 0, 0));
    EXPECT_EQ(ai->move.direction_ideal, MOVEDIR_BACKWARD);
    // The kept direction still shapes the yaw: walking backward along +x means facing 180.
    EXPECT_FLOAT_EQ(ai->move.yaw_ideal, 180.0f);
    // Not applicable (no focus): forward, facing the point.
    ai->focusType = AIFOCUS_NONE;
    ai->FacePointDirectional(hxVec3(0, -100, 0));
    EXPECT_EQ(ai->move.direction_ideal, MOVEDIR_FORWARD);
    // With no focus the body faces the way it walks, and the yaw comes out as -90, not 270.
    EXPECT_FLOAT_EQ(ai->move.yaw_ideal, -90.0f);
}

// A velocity along -x gives yaw 180. The second velocity would give 90, but with move.speed at 0
// the facing stays, although the body itself still moves.
TEST_F(AIFaceTest, UpdateFacingFollowsTheVelocityWithoutAFocus) {
    hxAI* ai = AI();
    ai->move.command = MOVE_TO_POSITION;
    ai->move.turnRate = 0.0f;
    ai->move.speed = 100.0f;
    ai->physics->AssignLinearVelocity(hxVec3(-50, 0, 0));
    ai->UpdateFacing();
    EXPECT_FLOAT_EQ(ai->move.yaw_ideal, 180.0f);
    ai->move.speed = 0.0f;
    ai->physics->AssignLinearVelocity(hxVec3(0, 50, 0));
    ai->UpdateFacing();
    EXPECT_FLOAT_EQ(ai->move.yaw_ideal, 180.0f) << "no speed, no change";
}

}  // namespace

namespace {

TEST_F(AIFaceTest, ABuddyTurnsToWhereItsLeaderLooksWhenTheWayIsOpen) {
    hxAI* ai = AI();
    EXPECT_FALSE(ai->LookAlongLeaderView(false)) << "no leader";
    hxAI* leader = AI();
    leader->physics->PlaceOrigin(hxVec3(-100, 0, 0));
    // The leader looks along +y: 300 units ahead of it is (-100, 300).
    leader->viewAxis = hxAngles(0.0f, 90.0f, 0.0f).ToMat3();
    ai->leader.Set(leader);
    ai->viewAxis = hxMat3::IDENTITY;
    // The angle is measured from the buddy at the origin to the point (-100, 300), about 108.4
    // degrees. It is not the leader's own yaw of 90: the two look at the same spot, not in
    // parallel.
    const float yaw = std::atan2(300.0f, -100.0f) * 180.0f / 3.14159265f;

    ai->move.turnRate = 360.0f;
    ai->move.yaw_current = 0.0f;
    EXPECT_FALSE(ai->LookAlongLeaderView(false)) << "still turning";
    EXPECT_NEAR(ai->move.yaw_ideal, yaw, 0.01f);
    // The call only sets the wanted yaw and reports whether it is reached; the turning itself
    // happens elsewhere.
    EXPECT_EQ(ai->move.yaw_current, 0.0f);

    // With a turn rate of 0 there is no turn to wait for, so the call reports success although the
    // current yaw is still 0.
    ai->move.turnRate = 0.0f;
    ai->move.yaw_ideal = 0.0f;
    EXPECT_TRUE(ai->LookAlongLeaderView(true));
    EXPECT_NEAR(ai->move.yaw_ideal, yaw, 0.01f);

    // Already looking about that way without an enemy: nothing changes.
    ai->viewAxis = hxAngles(0.0f, 100.0f, 0.0f).ToMat3();
    ai->move.yaw_ideal = 33.0f;
    EXPECT_TRUE(ai->LookAlongLeaderView(false));
    EXPECT_EQ(ai->move.yaw_ideal, 33.0f);

    // An aware buddy without an enemy keeps to its leader's view through the combat states.
    ai->viewAxis = hxMat3::IDENTITY;
    ai->combat.fl.aware = true;
    ai->combat.fl.ignoreEnemies = false;
    // The leader stands 100 units away, right at the lower number of this range, so KeepLeader has
    // no distance to make up and turns the buddy instead.
    ai->move.followRange = hxVec2(100.0f, 1000.0f);
    ai->move.yaw_ideal = 0.0f;
    ai->KeepLeader();
    EXPECT_NEAR(ai->move.yaw_ideal, yaw, 0.01f);
}

}  // namespace
