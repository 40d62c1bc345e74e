// Navigation portals and obstacles: the state reaches every loaded navigation world, toggles on
// activation, is saved and put back on restore, and changes nothing where no area has the bit.
#include "framework/aas/AASFileLocal.h"
#include "framework/files/File.h"
#include "matchmod/ai/AAS.h"
#include "matchmod/mapents/AasEntities.h"
#include "matchmod/mover/Elevator.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/matchmod/mapents/TriggerFixture.h"
#include "tests/support/AASMaps.h"
#include "tests/support/TestServices.h"

#include <vector>

namespace {

// Compiles one arena into two navigation worlds, lays portals or obstacles over it, and reads the
// outcome twice: from the entity's blocked flag and from whether Routes() still finds a way in
// each world. The worlds sit in the global gameLocal lists, so a test that checks routes calls
// LoadWorlds first and TearDown empties those lists again. Activation, direct calls, an elevator
// and a save and restore are the ways the state is changed here.
constexpr unsigned CRC = 4242;
constexpr int WALKER = TFL_WALK | TFL_AIR;

class AasEntitiesTest : public TriggerFixture {
protected:
    void SetUp() override {
        TriggerFixture::SetUp();
        // The file manager is a global pointer, so the old one is kept here and put back in
        // TearDown; otherwise later tests would go on with this one.
        savedManager = AASFileManager;
        AASFileManager = AASFileManagerService();
    }
    void TearDown() override {
        while (hxEntity* entity = gameLocal.spawnedEntities.First()) delete entity;
        // The worlds were made with new in LoadWorlds and belong to the list from then on. They go
        // after the entities, so no entity outlives the world its state was applied to.
        gameLocal.aasList.DeleteAll();
        gameLocal.aasNames.Clear();
        AASFileManager = savedManager;
        for (const char* name : {"maps/mp/one.aas48", "maps/mp/two.aas96"}) TestFileSystem().files.erase(name);
        TriggerFixture::TearDown();
    }
    // Two navigation worlds over the arena: room A, the door cell, room B.
    void LoadWorlds() {
        for (const char* name : {"maps/mp/one.aas48", "maps/mp/two.aas96"}) {
            TestFileSystem().Put(name, AASCompileText(AASArenaCells(), CRC));
            auto* aas = new hxAASLocal;
            ASSERT_TRUE(aas->Init(name, CRC));
            gameLocal.aasList.Append(aas);
            gameLocal.aasNames.Append(hxStr(name));
        }
    }
    // Whether room A still routes to room B in each world.
    std::vector<bool> Routes() {
        std::vector<bool> out;
        for (int i = 0; i < gameLocal.aasList.Num(); i++) {
            hxAAS* aas = gameLocal.aasList[i];
            int time = 0;
            const hxAASReachability* reach = nullptr;
            // Area 1 is room A and area 3 is room B, with the door cell as the way between them.
            // The result has one entry for each loaded world, in list order.
            out.push_back(aas->RouteToGoalArea(1, aas->AreaMidpoint(1), 3, WALKER, time, &reach));
        }
        return out;
    }
    static void Activate(hxEntity* e) { e->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr)); }
    template <typename T>
    static void SaveAndRestore(T* entity) {
        // The qualified call bypasses virtual dispatch, so T's own Save and Restore run even if
        // the entity is of a class derived from T. Both work on the same entity, whose flag is
        // overwritten by the saved one.
        const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { entity->T::Save(&save); });
        hxFile_Memory file("save");
        file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
        hxRestoreGame restore(&file);
        entity->T::Restore(&restore);
    }
    hxAASFileManager* savedManager = nullptr;
};

// The box spans -8 to 8 in x and y and 24 to 40 in z, which puts it in the door cell.
const Pairs kOverTheDoor = {{"origin", "0 0 32"}, {"mins", "-8 -8 -8"}, {"maxs", "8 8 8"}};

TEST_F(AasEntitiesTest, APortalClosesTheDoorInEveryNavigationWorldAndActivationTogglesIt) {
    LoadWorlds();
    ASSERT_EQ(Routes(), std::vector<bool>({true, true}));
    Pairs keys = kOverTheDoor;
    keys.emplace_back("start_on", "1");
    auto* portal = Make<hxFuncAASPortal>(keys);
    EXPECT_TRUE(portal->blocked);
    EXPECT_EQ(Routes(), std::vector<bool>({false, false}));
    Activate(portal);
    EXPECT_FALSE(portal->blocked);
    EXPECT_EQ(Routes(), std::vector<bool>({true, true}));
    Activate(portal);
    EXPECT_EQ(Routes(), std::vector<bool>({false, false}));
}

TEST_F(AasEntitiesTest, ARestoreAppliesTheSavedStateAgain) {
    LoadWorlds();
    // Without "start_on" the portal spawns open, so a single activation closes the door.
    auto* portal = Make<hxFuncAASPortal>(kOverTheDoor);
    Activate(portal);
    ASSERT_EQ(Routes(), std::vector<bool>({false, false}));
    // The worlds forget (a reload); the restore closes the door again.
    gameLocal.SetAASAreaState(portal->physics->WorldBoundsOf(-1), hxFuncAASPortal::AREA_MASK, false);
    ASSERT_EQ(Routes(), std::vector<bool>({true, true}));
    // Only the flag is written here, not the worlds, so the record says open while the routes are
    // open too.
    portal->blocked = false;
    SaveAndRestore(portal);   // saved open: stays open
    EXPECT_EQ(Routes(), std::vector<bool>({true, true}));
    // The worlds are still open at this point, so the closed routes below can only come from the
    // restore.
    portal->blocked = true;
    SaveAndRestore(portal);
    EXPECT_TRUE(portal->blocked);
    EXPECT_EQ(Routes(), std::vector<bool>({false, false}));
}

TEST_F(AasEntitiesTest, AnObstacleOverAreasWithoutItsBitChangesNothingYetKeepsItsFlag) {
    LoadWorlds();
    const struct {
        const char* name;
        Pairs keys;
    } cases[] = {
        {"over the door, which is no obstacle area", kOverTheDoor},
        {"far outside every area", {{"origin", "0 2000 32"}, {"mins", "-8 -8 -8"}, {"maxs", "8 8 8"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* obstacle = Make<hxFuncAASObstacle>(c.keys);
        EXPECT_FALSE(obstacle->blocked);
        Activate(obstacle);
        EXPECT_TRUE(obstacle->blocked);
        EXPECT_EQ(Routes(), std::vector<bool>({true, true}));
        obstacle->SetObstacleState(false);
        EXPECT_FALSE(obstacle->blocked);
        obstacle->SetObstacleState(true);
        SaveAndRestore(obstacle);
        EXPECT_TRUE(obstacle->blocked);
        EXPECT_EQ(Routes(), std::vector<bool>({true, true}));
        delete obstacle;
    }
}

TEST_F(AasEntitiesTest, WithoutNavigationWorldsTheStateStillToggles) {
    auto* portal = Make<hxFuncAASPortal>(kOverTheDoor);
    // No world is loaded, so the activations act on the flag alone: it starts false and flips to
    // true, false and true.
    for (const bool expected : {true, false, true}) {
        Activate(portal);
        EXPECT_EQ(portal->blocked, expected);
    }
}

TEST_F(AasEntitiesTest, AnElevatorSwitchesTheObstaclesItsBoundsTouch) {
    const struct {
        const char* name;
        const char* origin;
        int contents;
        bool switched;
    } cases[] = {
        {"touching, with the obstacle contents", "0 0 8", 0x4000, true},
        {"touching, other contents", "0 0 8", CONTENTS_SOLID, false},
        {"out of reach", "600 0 8", 0x4000, false},
    };
    std::vector<hxFuncAASObstacle*> obstacles;
    for (const auto& c : cases) {
        auto* obstacle = Make<hxFuncAASObstacle>({{"origin", c.origin}, {"mins", "-8 -8 -8"}, {"maxs", "8 8 8"}});
        // The contents are set after the spawn so that each case decides them, whatever the spawn
        // gave the obstacle.
        obstacle->physics->AssignContents(c.contents, -1);
        obstacles.push_back(obstacle);
    }
    // A plain entity with the contents is no obstacle and is left alone.
    Make<hxEntity>({{"origin", "10 0 8"}, {"mins", "-8 -8 -8"}, {"maxs", "8 8 8"}})->physics->AssignContents(0x4000, -1);
    // The lift spans -64 to 64 in x and y and -8 to 8 in z. An obstacle at height 8 spans 0 to 16
    // and overlaps it; the one at x 600 begins at 592, well outside.
    auto* elevator = Make<hxElevator>({{"name", "lift"}, {"origin", "0 0 0"}, {"mins", "-64 -64 -8"}, {"maxs", "64 64 8"}});
    ASSERT_NE(elevator, nullptr);
    elevator->SetObstacleState(true);
    // The obstacles were appended in the order of the cases, so one index serves both.
    for (size_t i = 0; i < obstacles.size(); i++) EXPECT_EQ(obstacles[i]->blocked, cases[i].switched) << cases[i].name;
    elevator->SetObstacleState(false);
    for (auto* obstacle : obstacles) EXPECT_FALSE(obstacle->blocked);
}

}  // namespace
