// Portal entities: the func portal's "start_on" and toggle, the separators' states and how two on
// one portal combine in spawn order, the warning of one that finds no portal, the first vacuum
// entity winning, and a location entity named after itself.
#include "baselib/geometry/Winding.h"
#include "matchmod/mapents/Portal.h"
#include "renderer/RenderWorld.h"
#include "tests/matchmod/game/GameFixture.h"
#include "tests/matchmod/SavedBytes.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<const char*, const char*>>;

// Two areas joined by portal 1, a 64-unit square in the plane x = 100; area 0 below x = 100.
class TwoRoomWorld final : public hxRenderWorld {
public:
    TwoRoomWorld() : door(4) {
        door.SetNumPoints(4);
        const float corners[4][2] = {{-32, -32}, {32, -32}, {32, 32}, {-32, 32}};
        for (int i = 0; i < 4; i++) {
            door[i].x = 100.0f;
            door[i].y = corners[i][0];
            door[i].z = corners[i][1] + 32.0f;
        }
    }
    int NumAreas() const override { return 2; }
    int PointInArea(const hxVec3& p) const override {
        if (p.x < -500.0f) return -1;
        return p.x < 100.0f ? 0 : 1;
    }
    int NumPortals() const override { return 1; }
    int NumPortalsInArea(int) const override { return 1; }
    hxAreaPortal GetPortalInto(int area, int) const override {
        return hxAreaPortal{{area, 1 - area}, &door, states.count(1) ? states.at(1) : 0, 1};
    }
    void SetPortalState(int portal, int state) override { states[portal] = state; }
    int GetPortalState(int portal) const override { return states.count(portal) ? states.at(portal) : 0; }

    hxWinding door;
    std::map<int, int> states;
};

class PortalTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        gameLocal.renderWorld = &world;
        gameLocal.vacuumAreaNum = -1;
        TestCommon().warnings.clear();
    }
    void TearDown() override {
        while (hxEntity* entity = gameLocal.spawnedEntities.First()) delete entity;
        gameLocal.renderWorld = nullptr;
        GameFixture::TearDown();
    }
    template <typename T>
    T* Make(const Pairs& pairs) {
        gameLocal.spawnArgs.Clear();
        for (const auto& [key, value] : pairs) gameLocal.spawnArgs.Set(key, value);
        hxClass* object = T::Type.create();
        object->CallSpawn();
        return static_cast<T*>(object);
    }
    static void Activate(hxEntity* entity) { entity->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr)); }
    int State() const { return world.GetPortalState(1); }

    TwoRoomWorld world;
};

TEST_F(PortalTest, SeparatorsWriteTheirStatesAndCombineInSpawnOrder) {
    const Pairs atDoor = {{"origin", "110 0 32"}};
    const struct {
        const char* name;
        bool vacuumFirst;
        int state;
    } orders[] = {{"vacuum then gravity keeps both", true, 6 | 8}, {"gravity then vacuum: 6 replaces", false, 6}};
    for (const auto& o : orders) {
        SCOPED_TRACE(o.name);
        world.states.clear();
        if (o.vacuumFirst) {
            Make<hxVacuumSeparatorEntity>(atDoor);
            Make<wzGravitySeparatorEntity>(atDoor);
        } else {
            Make<wzGravitySeparatorEntity>(atDoor);
            Make<hxVacuumSeparatorEntity>(atDoor);
        }
        EXPECT_EQ(State(), o.state);
        while (hxEntity* entity = gameLocal.spawnedEntities.First()) delete entity;
    }

    world.states.clear();
    Make<hxLocationSeparatorEntity>(atDoor);
    EXPECT_EQ(State(), 2);
    auto* gravity = Make<wzGravitySeparatorEntity>(atDoor);
    EXPECT_EQ(State(), 10);
    Activate(gravity);
    EXPECT_EQ(State(), 2);
    Activate(gravity);
    EXPECT_EQ(State(), 10);
    auto* vacuum = Make<hxVacuumSeparatorEntity>(atDoor);
    EXPECT_EQ(State(), 6);
    Activate(vacuum);
    EXPECT_EQ(State(), 0);
}

TEST_F(PortalTest, ASeparatorAwayFromEveryPortalWarnsAndStaysInert) {
    const struct {
        const char* name;
        std::string warning;
    } cases[] = {
        {"hxVacuumSeparatorEntity", "VacuumSeparator 'far' didn't contact a portal"},
        {"hxLocationSeparatorEntity", "LocationSeparator 'far' didn't contact a portal"},
        {"wzGravitySeparatorEntity", "GravitySeparator 'far' didn't contact a portal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestCommon().warnings.clear();
        gameLocal.spawnArgs.Clear();
        gameLocal.spawnArgs.Set("origin", "300 0 32");
        gameLocal.spawnArgs.Set("name", "far");
        hxClass* object = hxClass::GetClass(c.name)->create();
        object->CallSpawn();
        ASSERT_FALSE(TestCommon().warnings.empty());
        EXPECT_EQ(TestCommon().warnings.back(), c.warning);
        Activate(static_cast<hxEntity*>(object));
        EXPECT_TRUE(world.states.empty());
        delete object;   // the next one takes the same name
    }
}

TEST_F(PortalTest, AFuncPortalStartsClosedWithStartOnAndActivationToggles) {
    auto* open = Make<hxFuncPortal>({{"origin", "90 0 32"}, {"mins", "-8 -8 -8"}, {"maxs", "8 8 8"}});
    EXPECT_EQ(open->portalNumber, 1);
    EXPECT_FALSE(open->portalClosed);
    EXPECT_EQ(State(), 0);
    delete open;
    auto* portal =
        Make<hxFuncPortal>({{"origin", "90 0 32"}, {"mins", "-8 -8 -8"}, {"maxs", "8 8 8"}, {"start_on", "1"}});
    EXPECT_TRUE(portal->portalClosed);
    EXPECT_EQ(State(), 7);
    Activate(portal);
    EXPECT_EQ(State(), 0);
    Activate(portal);
    EXPECT_EQ(State(), 7);
    // Restoring puts the state back into the render world.
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { portal->hxFuncPortal::Save(&save); });
    world.states.clear();
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    portal->hxFuncPortal::Restore(&restore);
    EXPECT_EQ(State(), 7);
    // Far from the portal nothing happens, without a warning.
    TestCommon().warnings.clear();
    auto* lonely =
        Make<hxFuncPortal>({{"origin", "-300 0 32"}, {"mins", "-8 -8 -8"}, {"maxs", "8 8 8"}, {"start_on", "1"}});
    EXPECT_EQ(lonely->portalNumber, 0);
    Activate(lonely);
    EXPECT_TRUE(TestCommon().warnings.empty());
}

TEST_F(PortalTest, TheFirstVacuumEntityInsideAnAreaWins) {
    Make<hxVacuumEntity>({{"origin", "-900 0 0"}});
    EXPECT_EQ(gameLocal.vacuumAreaNum, -1);
    EXPECT_TRUE(TestCommon().warnings.empty());
    Make<hxVacuumEntity>({{"origin", "200 0 0"}});
    EXPECT_EQ(gameLocal.vacuumAreaNum, 1);
    Make<hxVacuumEntity>({{"origin", "0 0 0"}});
    EXPECT_EQ(gameLocal.vacuumAreaNum, 1);
    ASSERT_EQ(TestCommon().warnings.size(), 1u);
    EXPECT_EQ(TestCommon().warnings[0], "hxVacuumEntity::Spawn: multiple hxVacuumEntity in level");
}

TEST_F(PortalTest, ALocationWithoutItsKeyIsShownUnderTheEntityName) {
    auto* unnamed = Make<hxLocationEntity>({{"name", "location_2"}});
    EXPECT_STREQ(unnamed->LocationName(), "location_2");
    auto* named = Make<hxLocationEntity>({{"name", "location_3"}, {"location", "Yard"}});
    EXPECT_STREQ(named->LocationName(), "Yard");
}

}  // namespace
