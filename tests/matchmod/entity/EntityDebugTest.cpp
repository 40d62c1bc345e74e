// The entity's debug values and its debug drawing: the box colour by contents, the grown box of
// a point entity, the text area, and the axis lines the local player never gets.
#include "matchmod/player/Player.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "tests/support/EngineRecorders.h"

#include <map>
#include <string>
#include <vector>

namespace {

class EntityDebugTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        gameLocal.renderWorld = &world;
        gameLocal.spawnArgs.Set("spawn_entnum", "0");
        player = Spawn<hxPlayer>();
        gameLocal.numClients = 1;
        gameLocal.localClientNum = 0;
    }
    void TearDown() override {
        gameLocal.renderWorld = nullptr;
        EntityFixture::TearDown();
    }
    int Count(const std::string& prefix) const {
        int n = 0;
        for (const std::string& call : world.calls) n += call.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    hxRecordingRenderWorld world;
    hxPlayer* player = nullptr;
};

TEST_F(EntityDebugTest, TheBoxColourFollowsTheContents) {
    struct Case {
        int contents;
        const char* colour;
    } cases[] = {
        {0x1000, "bounds 1 0.5 0 1"},   // trigger: orange
        {0x1000 | 0x100, "bounds 0 1 1 1"},   // a body wins over the trigger: cyan
        {0x1000 | 0x1, "bounds 1 0.5 0 1"},
        {0x1, "bounds 0 1 0 1"},
        {0x4, "bounds 0.5 0.5 0.5 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contents);
        hxStaticEntity* thing = Thing({{"name", "box"}});
        // World bounds of a clip model stand one unit out from the box.
        PlaceBox(thing, hxBounds(hxVec3(-4, -4, -4), hxVec3(4, 4, 4)), c.contents, hxVec3(100, 0, 0));
        world.calls.clear();
        thing->DrawEntityDebug();
        ASSERT_FALSE(world.calls.empty());
        EXPECT_EQ(world.calls[0], std::string(c.colour) + " | 95 -5 -5 | 105 5 5 | 0 0 0 | 0 nodepth");
        delete thing;
    }
}

TEST_F(EntityDebugTest, APointEntityGetsASixteenUnitGreyBoxAndTextNeedsTheTextArea) {
    hxStaticEntity* point = Thing({{"name", "spot"}, {"origin", "10 20 30"}});
    point->DrawEntityDebug();
    ASSERT_EQ(Count("bounds"), 1);
    EXPECT_EQ(world.calls[0], "bounds 0.5 0.5 0.5 1 | 2 12 22 | 18 28 38 | 0 0 0 | 0 nodepth");
    EXPECT_EQ(Count("text spot |"), 1);
    EXPECT_EQ(Count("text #"), 1);
    EXPECT_EQ(Count("line"), 3);

    // A given colour takes the place of the contents' colour, with the same growth.
    world.calls.clear();
    const hxVec4 pink(1.0f, 0.0f, 1.0f, 1.0f);
    point->DrawEntityDebug(nullptr, nullptr, &pink);
    EXPECT_EQ(world.calls[0], "bounds 1 0 1 1 | 2 12 22 | 18 28 38 | 0 0 0 | 0 nodepth");

    // Outside the text area: the box only. Outside the area: nothing.
    world.calls.clear();
    const hxBounds far(hxVec3(500, 500, 500), hxVec3(600, 600, 600));
    point->DrawEntityDebug(nullptr, &far, nullptr);
    EXPECT_EQ(world.calls.size(), 1u);
    world.calls.clear();
    point->DrawEntityDebug(&far, nullptr, nullptr);
    EXPECT_TRUE(world.calls.empty());
}

TEST_F(EntityDebugTest, TheLocalPlayerAndItsTeamGetNoAxisLines) {
    player->DrawEntityDebug();
    EXPECT_EQ(Count("line"), 0);
    hxStaticEntity* carried = Thing({{"name", "carried"}});
    carried->AttachTo(player, true);
    world.calls.clear();
    carried->DrawEntityDebug();
    EXPECT_EQ(Count("line"), 0);
    EXPECT_EQ(Count("text carried"), 1);

    gameLocal.localClientNum = 5;   // no local player: nothing at all
    world.calls.clear();
    carried->DrawEntityDebug();
    EXPECT_TRUE(world.calls.empty());
}

TEST_F(EntityDebugTest, DebugValuesListTheEntityInOrder) {
    hxStaticEntity* thing = Thing({{"name", "crate"}, {"origin", "1 2 3"}});
    thing->health = 25;
    std::vector<std::pair<std::string, std::string>> values;
    thing->EnumDebugValues(
        [](const char* label, const char* key, const char* value, void* data) {
            EXPECT_STREQ(label, "hxEntity");
            static_cast<std::vector<std::pair<std::string, std::string>>*>(data)->emplace_back(key, value);
        },
        &values);
    ASSERT_EQ(values.size(), 17u);
    EXPECT_EQ(values[0], (std::pair<std::string, std::string>("health", "25")));
    EXPECT_EQ(values[1].second, "crate");
    EXPECT_EQ(values[3], (std::pair<std::string, std::string>("origin", "1 2 3")));
    EXPECT_EQ(values[4].second, "false");
    EXPECT_EQ(values[12], (std::pair<std::string, std::string>("bindMaster", "<none>")));
    EXPECT_EQ(values[13], (std::pair<std::string, std::string>("bindJoint", "-1")));
    EXPECT_EQ(values[16].first, "teamChain");
}

}  // namespace
