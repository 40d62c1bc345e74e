// How an AI answers an alerting noise: the enemy search's alert step (taken by ear close by, by
// ear and sight further out, else an unaware AI starts to move) and the hear-or-find search.
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AI.h"
#include "matchmod/ai/AITether.h"
#include "tests/matchmod/entity/EntityFixture.h"

namespace {

const hxBounds BOX(hxVec3(-16, -16, 0), hxVec3(16, 16, 64));

// Ear range 1600 (a quarter: 400), sight range 400 (twice: 800); no aware range, so the sight
// search takes nobody by distance alone.
constexpr const char* EAR_RANGE = "1600";
constexpr const char* VIS_RANGE = "400";

class AIEnemyAlertTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        aiRegistry.Clear();
        gameLocal.frameMsec = 16;
        gameLocal.gamePVS.Init(nullptr);
        InPlayerView(true);
    }
    void TearDown() override {
        gameLocal.AlertAI(nullptr);
        gameLocal.FreePlayerPVS();
        gameLocal.gamePVS.Release();
        EntityFixture::TearDown();
    }
    // The fixture's entities all sit in area 0; a player PVS over it holds every AI.
    void InPlayerView(bool inView) {
        gameLocal.FreePlayerPVS();
        if (!inView) return;
        const int area = 0;
        gameLocal.playerPVS = gameLocal.gamePVS.AllocCurrentPVS(&area, 1, PVS_DEFAULT);
        gameLocal.freePlayerPVS = true;
    }
    hxAI* AI(const char* name, const char* team, float x) {
        const std::string origin = std::to_string(x) + " 0 0";
        hxAI* ai = Spawn<hxAI>({{"name", name},
                                {"health", "10"},
                                {"team", team},
                                {"origin", origin.c_str()},
                                {"earRange", EAR_RANGE},
                                {"visRange", VIS_RANGE},
                                {"awareRange", "0"}});
        if (ai == nullptr) return nullptr;
        ai->physics->AssignClipBox(BOX, 1.0f);
        ai->physics->PlaceOrigin(hxVec3(x, 0, 0));
        ai->SetFlag(EF_NEVER_DORMANT, true);
        return ai;
    }
    // A wall across the line of sight half way to x, or far off the line.
    hxStaticEntity* Wall(float x, bool blocks) {
        hxStaticEntity* wall = Thing({});
        wall->physics->AssignClipBox(hxBounds(hxVec3(-5, -500, 0), hxVec3(5, 500, 200)), 1.0f);
        wall->physics->AssignContents(CONTENTS_SOLID | CONTENTS_OPAQUE);
        wall->physics->PlaceOrigin(blocks ? hxVec3(x * 0.5f, 0, 0) : hxVec3(x * 0.5f, 5000, 0));
        return wall;
    }
};

enum class Outcome { Nothing, Taken, Stirred };

struct AlertCase {
    float distance;
    bool seen;
    bool aware;
    bool tethered;
    Outcome expected;
};

// The noise-maker is not on the team lists, so only the alert step can find it.
TEST_F(AIEnemyAlertTest, TheAlertStepTakesByEarOrSightElseAnUnawareAIStirs) {
    const AlertCase cases[] = {
        {390, false, false, false, Outcome::Taken},    // within a quarter of the ear range: by ear alone
        {410, false, false, false, Outcome::Stirred},  // beyond it and unseen
        {410, true, false, false, Outcome::Taken},     // seen within twice the sight range
        {790, true, true, false, Outcome::Taken},
        {810, true, false, false, Outcome::Stirred},   // seen, but beyond twice the sight range
        {810, true, true, false, Outcome::Nothing},    // already aware: it does not stir
        {810, false, false, true, Outcome::Nothing},   // tethered: it does not stir
        {1590, false, false, false, Outcome::Stirred},
        {1610, true, false, false, Outcome::Nothing},  // out of earshot
    };
    int n = 0;
    for (const AlertCase& c : cases) {
        const std::string tag = "case " + std::to_string(n);
        const std::string name = "listener" + std::to_string(n);
        const std::string noisy = "shooter" + std::to_string(n++);
        hxAI* ai = AI(name.c_str(), "1", 0.0f);
        hxAI* shooter = AI(noisy.c_str(), "0", c.distance);
        ASSERT_TRUE(ai && shooter) << tag;
        hxStaticEntity* wall = Wall(c.distance, !c.seen);
        ai->combat.fl.aware = c.aware;
        wzAITether* tether = c.tethered ? Spawn<wzAITether>({{"name", (name + "_tether").c_str()}}) : nullptr;
        if (tether != nullptr) ai->tether.Set(tether);
        ASSERT_EQ(ai->CanSeeEntity(shooter, false), c.seen) << tag;
        gameLocal.AlertAI(shooter);

        const bool found = ai->LookForEnemy(false, false);
        EXPECT_EQ(found, c.expected == Outcome::Taken) << tag;
        EXPECT_EQ(ai->Enemy(), c.expected == Outcome::Taken ? shooter : nullptr) << tag;
        const bool stirred = ai->move.command == MOVE_WANDER;
        EXPECT_EQ(stirred, c.expected == Outcome::Stirred) << tag;
        if (c.expected == Outcome::Stirred) {
            EXPECT_TRUE(ai->move.fl.run) << tag;
            EXPECT_FALSE(ai->move.fl.forceWalk) << tag;
            EXPECT_FALSE(ai->combat.fl.aware) << tag;
        }
        gameLocal.AlertAI(nullptr);
        ai->SetEnemy(nullptr);
        ai->tether = hxEntityHandle();
        delete wall;
        delete tether;
        delete shooter;
        delete ai;
    }
}

// The gates before either branch: a current alert, a hostile noise-maker, the AI in a player's view.
TEST_F(AIEnemyAlertTest, NoAlertStepWithoutACurrentHostileNoiseOrOutOfThePlayersView) {
    hxAI* ai = AI("listener", "1", 0.0f);
    hxAI* shooter = AI("shooter", "0", 100.0f);
    hxAI* friendly = AI("friend", "1", 100.0f);
    ASSERT_TRUE(ai && shooter && friendly);
    const auto heardNothing = [&](const char* why) {
        EXPECT_FALSE(ai->LookForEnemy(false, false)) << why;
        EXPECT_EQ(ai->Enemy(), nullptr) << why;
        EXPECT_NE(ai->move.command, MOVE_WANDER) << why;
    };
    gameLocal.AlertAI(friendly);
    heardNothing("an ally's noise");
    gameLocal.AlertAI(shooter);
    InPlayerView(false);
    heardNothing("out of every player's view");
    InPlayerView(true);
    // The alert lasts through the frame it was raised in and the next one.
    gameLocal.gameTime += 2 * gameLocal.frameMsec;
    heardNothing("an alert of an earlier frame");
    ai->combat.fl.ignoreEnemies = true;
    gameLocal.AlertAI(shooter);
    heardNothing("ignoring enemies");
    EXPECT_FALSE(ai->HearOrFindEnemy());
    ai->combat.fl.ignoreEnemies = false;
    EXPECT_TRUE(ai->LookForEnemy(false, false));
    EXPECT_EQ(ai->Enemy(), shooter);
}

// A noise it cannot place does not end the search: the AI stirs and still takes an ally's enemy.
TEST_F(AIEnemyAlertTest, AfterStirringTheSearchGoesOnToTheAllies) {
    hxAI* ai = AI("listener", "1", 0.0f);
    hxAI* ally = AI("ally", "1", 0.0f);
    hxAI* foe = AI("foe", "0", -300.0f);
    hxAI* shooter = AI("shooter", "0", 1000.0f);
    ASSERT_TRUE(ai && ally && foe && shooter);
    ally->physics->PlaceOrigin(hxVec3(0, 200, 0));
    hxStaticEntity* wall = Wall(1000.0f, true);
    aiRegistry.AddToTeam(ai);
    aiRegistry.AddToTeam(ally);
    ASSERT_TRUE(ally->SetEnemy(foe));
    gameLocal.AlertAI(shooter);
    EXPECT_TRUE(ai->LookForEnemy(false, false));
    EXPECT_EQ(ai->move.command, MOVE_WANDER);
    EXPECT_EQ(ai->Enemy(), foe);
    EXPECT_EQ(ai->enemy.lastVisibleTime, 0);
    delete wall;
}

// The hear-or-find search takes a noise only when it is nearer than the current enemy.
TEST_F(AIEnemyAlertTest, HearOrFindTakesOnlyANoiseNearerThanTheEnemy) {
    hxAI* ai = AI("listener", "1", 0.0f);
    hxAI* foe = AI("foe", "0", 600.0f);
    hxAI* near = AI("near", "0", 500.0f);
    hxAI* far = AI("far", "0", 700.0f);
    hxAI* close = AI("close", "0", 100.0f);
    ASSERT_TRUE(ai && foe && near && far && close);

    // Without an enemy the range is 0: even a noise right beside it is not taken, but it stirs.
    gameLocal.AlertAI(close);
    EXPECT_FALSE(ai->HearOrFindEnemy());
    EXPECT_EQ(ai->Enemy(), nullptr);
    EXPECT_EQ(ai->move.command, MOVE_WANDER);
    EXPECT_TRUE(ai->move.fl.run);

    ASSERT_TRUE(ai->SetEnemy(foe));
    ASSERT_NEAR(ai->enemy.range, 600.0f, 0.5f);
    struct Case {
        hxAI* alerter;
        bool taken;
    };
    for (const Case& c : {Case{far, false}, Case{foe, false}, Case{near, true}}) {
        ai->SetEnemy(foe);
        gameLocal.AlertAI(c.alerter);
        EXPECT_EQ(ai->HearOrFindEnemy(), c.taken) << c.alerter->name.Text();
        EXPECT_EQ(ai->Enemy(), c.taken ? c.alerter : foe) << c.alerter->name.Text();
    }
    gameLocal.AlertAI(nullptr);

    // With an enemy still held, the sight search runs and a visible actor of the other team is taken.
    ai->SetEnemy(foe);
    aiRegistry.AddToTeam(close);
    EXPECT_TRUE(ai->HearOrFindEnemy());
    EXPECT_EQ(ai->Enemy(), close);
}

}  // namespace
