// The medic's enemy rules over the generated two-room maps, with the PVS built from their
// compiled-map files: an enemy in view blocks even a request and clears it, one behind a wall or
// beyond the range does not; a recent enemy change and an engaged teammate block only the
// automatic heal.
#include "matchmod/player/Player.h"
#include "matchmod/game/Pvs.h"
#include "matchmod/ai/AIMedic.h"
#include "renderer/model/ModelManager.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/matchmod/TestMaps.h"
#include "tests/matchmod/ai/MedicFixture.h"

#include <string>

namespace {

const hxBounds BOX(hxVec3(-16, -16, 0), hxVec3(16, 16, 64));

// Room A is area 0, x and y from -256 to 256 inside; in "joined" room B (area 1) follows along x
// from 272 to 784 through a doorway, in "apart" from 800 to 1312 with no way between them.
constexpr float FLOOR_Z = 1.0f;

class AIMedicEnemiesTest : public MedicFixture {
protected:
    void SetUp() override {
        MedicFixture::SetUp();
        skeleton->Add("medicmodel", AnimatorJoints(), "channel torso ( spine head )\nchannel legs ( leg )\n");
    }
    void TearDown() override {
        gameLocal.gamePVS.Release();
        MedicFixture::TearDown();
    }
    void LoadRooms(const char* map) {
        PutTestMap(map, false);
        // Only the areas and portals are wanted: without a model manager the loader skips the
        // area models (the skeleton's manager makes none).
        hxRenderModelManager* models = renderModelManager;
        renderModelManager = nullptr;
        const bool loaded = world.InitFromMap((std::string("maps/pvs/") + map).c_str());
        renderModelManager = models;
        ASSERT_TRUE(loaded) << map;
        gameLocal.gamePVS.Init(&world);
        ASSERT_EQ(gameLocal.gamePVS.AreaCount(), 2) << map;
    }
    template <typename T>
    T* Standing(const char* name, int team, float x) {
        T* ai = Spawn<T>({{"name", name}, {"model", "medicmodel"}, {"team", team == 0 ? "0" : "1"}});
        if (ai == nullptr) return nullptr;
        ai->physics->AssignClipBox(BOX, 1.0f);
        ai->PlaceAt(hxVec3(x, 0.0f, FLOOR_Z));
        ai->SetFlag(EF_NEVER_DORMANT, true);
        ai->enemy.changeTime = -100000;   // no enemy change lately
        // Alive and on its team, as its wake-up leaves it.
        ai->health = 100;
        aiRegistry.AddToTeam(ai);
        return ai;
    }
    // The area the entity counts in, -1 unless exactly one.
    static int AreaOf(hxEntity* entity) { return entity->PvsAreaCount() == 1 ? entity->PvsAreaList()[0] : -1; }

    hxRenderWorldLocal world;
};

// The enemy search passes over an actor outside the searcher's potentially visible set, even
// within its aware range, where no sight test would be made.
TEST_F(AIMedicEnemiesTest, TheEnemySearchTakesOnlyActorsInItsPotentiallyVisibleSet) {
    const struct {
        const char* map;
        float enemyX;
        bool found;
    } cases[] = {
        {"joined", 600.0f, true},   // room B through the doorway
        {"apart", 850.0f, false},   // room B behind the walls
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.map);
        LoadRooms(c.map);
        if (HasFatalFailure()) return;
        hxAI* searcher = Standing<hxAI>("searcher", 0, 200.0f);
        hxAI* grunt = Standing<hxAI>("grunt", 1, c.enemyX);
        ASSERT_TRUE(searcher && grunt);
        ASSERT_EQ(AreaOf(grunt), 1);
        searcher->combat.awareRange = 2000.0f;
        EXPECT_EQ(searcher->FindEnemy(false, false), c.found ? grunt : nullptr);
        // The highest threat unseen is still the fall-back.
        EXPECT_EQ(searcher->FindEnemy(false, true), grunt);
        delete grunt;
        delete searcher;
        gameLocal.gamePVS.Release();
    }
}

TEST_F(AIMedicEnemiesTest, AnEnemyInViewBlocksEvenARequestAndOneOutOfViewOrRangeDoesNot) {
    const struct {
        const char* map;
        float medicX;
        float enemyX;
        int enemyArea;
        bool blocks;
    } cases[] = {
        {"joined", -200.0f, 600.0f, 1, true},   // through the doorway, 800 away
        {"joined", -200.0f, 100.0f, 0, true},   // the same room
        {"apart", 200.0f, 850.0f, 1, false},    // 650 away, behind the walls
        {"joined", -254.0f, 775.0f, 1, false},  // in view, 1029 away
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.map) + " enemy at " + std::to_string(c.enemyX));
        LoadRooms(c.map);
        if (HasFatalFailure()) return;
        wzAIMedic* medic = Standing<wzAIMedic>("doc", 0, c.medicX);
        hxAI* grunt = Standing<hxAI>("grunt", 1, c.enemyX);
        hxPlayer* player = Patient(36, hxVec3(c.medicX + 40.0f, 0.0f, FLOOR_Z));
        ASSERT_TRUE(medic && grunt && player);
        ASSERT_EQ(AreaOf(medic), 0);
        ASSERT_EQ(AreaOf(grunt), c.enemyArea);
        medic->enemy.ent.Set(grunt);

        // A request (the player talks to the medic at 36): taken unless the enemy blocks it,
        // and a block clears the request.
        medic->SetLeaderAndSpeak(player);
        EXPECT_EQ(medic->Patient() != nullptr, !c.blocks);
        EXPECT_EQ(medic->emergencyOverride, !c.blocks);
        // The automatic check at 35 follows the same rule. Dropping a patient chooses tactics
        // again, which may choose the enemy anew: the enemy and its time are set back.
        if (medic->Patient() != nullptr) medic->DropPatient();
        medic->emergencyOverride = false;
        medic->combat.fl.ignoreEnemies = false;
        medic->enemy.ent.Set(grunt);
        medic->enemy.changeTime = -100000;
        player->health = 35;
        EXPECT_EQ(medic->CanSeekPatient(), !c.blocks);

        delete player;
        delete grunt;
        delete medic;
        gameLocal.gamePVS.Release();
    }
}

TEST_F(AIMedicEnemiesTest, ARecentEnemyOrAnEngagedTeammateBlocksOnlyTheAutomaticHeal) {
    constexpr float MEDIC_X = -200.0f;
    LoadRooms("joined");
    if (HasFatalFailure()) return;
    wzAIMedic* medic = Standing<wzAIMedic>("doc", 0, MEDIC_X);
    hxAI* buddy = Standing<hxAI>("buddy", 0, MEDIC_X);
    hxAI* grunt = Standing<hxAI>("grunt", 1, 600.0f);
    hxPlayer* player = Patient(35, hxVec3(MEDIC_X + 40.0f, 0.0f, FLOOR_Z));
    ASSERT_TRUE(medic && buddy && grunt && player);
    ASSERT_EQ(AreaOf(grunt), 1);

    const struct {
        const char* what;
        int changeAgo;    // ms since the medic chose an enemy
        float buddyAway;  // along x from the medic; 0 for a teammate without an enemy
        bool automatic;   // whether the automatic heal may start
    } cases[] = {
        {"nothing", 100000, 0.0f, true},
        {"enemy chosen 5000 ms ago", 5000, 0.0f, false},
        {"enemy chosen 5001 ms ago", 5001, 0.0f, true},
        {"teammate engaged 100 away", 100000, 100.0f, false},
        {"teammate engaged 700 away", 100000, 700.0f, true},   // beyond the buddy range of 640
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The last case's drop chose tactics again: no enemy of the medic's own.
        medic->enemy.ent.Set(nullptr);
        medic->enemy.changeTime = gameLocal.gameTime - c.changeAgo;
        buddy->enemy.ent.Set(c.buddyAway > 0.0f ? grunt : nullptr);
        buddy->enemyList.Clear();
        if (c.buddyAway > 0.0f) buddy->AddEnemy(grunt);
        buddy->PlaceAt(hxVec3(MEDIC_X + c.buddyAway, 0.0f, FLOOR_Z));
        medic->emergencyOverride = false;
        EXPECT_EQ(medic->IsSafeToHeal(), c.automatic);
        EXPECT_EQ(medic->CanSeekPatient(), c.automatic);
        // A request heals in spite of them.
        player->health = 36;
        medic->SetLeaderAndSpeak(player);
        EXPECT_EQ(medic->Patient(), player);
        if (medic->Patient() != nullptr) medic->DropPatient();
        player->health = 35;
    }
}

}  // namespace
