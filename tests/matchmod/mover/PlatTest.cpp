// Platforms: where they rest from their size and lip, the width of their top trigger, and
// blocking that never turns them back.
#include "matchmod/actor/Actor.h"
#include "matchmod/mover/MoverEvents.h"
#include "matchmod/mover/Plat.h"
#include "matchmod/physics/ClipModel.h"
#include "tests/matchmod/mover/MoverFixture.h"

namespace {

// Spawns platforms from their keys and checks where they rest, the trigger on top of them, and how
// they react to a blocker. The table tests place one platform per row, 400 units apart along x so
// that they do not overlap. The fixture adds nothing of its own and takes spawning and frame steps
// from MoverFixture.
class PlatTest : public MoverFixture {};

TEST_F(PlatTest, APlatformRestsItsHeightLessTheLipBelowItsMapPlace) {
    struct Case {
        const char* what;
        KeyPairs keys;
        float below;
    };
    // The platform is 128 tall and its map place is at z 200. With the default lip of 8 it rests
    // at 200 - 120 = 80. An explicit height is used as it stands, without taking off the lip: 200
    // - 40 = 160.
    const Case cases[] = {
        {"128 tall, lip 8", {}, 120.0f},
        {"128 tall, lip 0", {{"lip", "0"}}, 128.0f},
        {"an explicit height", {{"height", "40"}}, 40.0f},
    };
    float x = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string origin = std::to_string(int(x)) + " 0 200";
        // The step is added before the spawn checks, so the expected positions below subtract 400
        // again.
        x += 400.0f;
        hxPlat* plat = SpawnWith<hxPlat>({{"origin", origin.c_str()}, {"mins", "-64 -64 -64"}, {"maxs", "64 64 64"}},
                                         c.keys);
        ASSERT_NE(plat, nullptr);
        EXPECT_EQ(plat->moverState, BINARY_AT_FIRST);
        EXPECT_EQ(plat->physics->OriginOf(0), hxVec3(x - 400.0f, 0, 200.0f - c.below));
        // The map place is the upper, second position; the platform starts at the lower, first
        // one.
        EXPECT_EQ(plat->secondPosition, hxVec3(x - 400.0f, 0, 200.0f));
    }
}

TEST_F(PlatTest, TheTopTriggerIsInsetOrAStripAcrossTheMiddle) {
    struct Case {
        const char* mins;
        const char* maxs;
        float width;   // along x
        float depth;   // along y
    };
    // The trigger is 33 units in from each edge: 200 - 66 = 134. A side of 60 would come to -6, so
    // the trigger becomes a strip 1 unit wide on that axis, and the other axis is worked out
    // independently.
    const Case cases[] = {
        {"-100 -100 -8", "100 100 8", 134.0f, 134.0f},
        {"-30 -100 -8", "30 100 8", 1.0f, 134.0f},
        {"-100 -30 -8", "100 30 8", 134.0f, 1.0f},
    };
    float x = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mins);
        const std::string origin = std::to_string(int(x)) + " 0 0";
        x += 400.0f;
        hxPlat* plat = SpawnWith<hxPlat>({{"origin", origin.c_str()}, {"mins", c.mins}, {"maxs", c.maxs}}, {});
        ASSERT_NE(plat, nullptr);
        ASSERT_NE(plat->platTrigger, nullptr);
        const hxBounds& b = plat->platTrigger->bounds;
        EXPECT_FLOAT_EQ(b[1].x - b[0].x, c.width);
        EXPECT_FLOAT_EQ(b[1].y - b[0].y, c.depth);
        EXPECT_FLOAT_EQ(b[1].z, 16.0f);   // 8 above the top
        EXPECT_EQ(plat->platTrigger->contents, 4096);
        EXPECT_EQ(plat->platTrigger->clipId, 255);
    }
    hxPlat* untouchable = SpawnWith<hxPlat>(
        {{"origin", "0 900 0"}, {"mins", "-64 -64 -64"}, {"maxs", "64 64 64"}}, {{"no_touch", "1"}});
    ASSERT_NE(untouchable, nullptr);
    EXPECT_EQ(untouchable->platTrigger, nullptr);
}

TEST_F(PlatTest, ABlockedPlatformGoesOnWithItsEndTimeUnchanged) {
    hxPlat* plat = SpawnWith<hxPlat>({{"origin", "0 0 0"}, {"mins", "-64 -64 -64"}, {"maxs", "64 64 64"}}, {});
    ASSERT_NE(plat, nullptr);
    hxActor* rider = Make<Damageable<hxActor>>();
    ASSERT_NE(rider, nullptr);
    plat->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(rider));
    Frames({plat}, 3);
    // The platform must already be on its way up, or the unchanged state and end time below would
    // show nothing.
    ASSERT_EQ(plat->moverState, BINARY_TO_SECOND);
    const int end = plat->physicsObj.LinearMoveEndTime();
    plat->ProcessEvent(&EV_Teamblocked, static_cast<hxEntity*>(plat), static_cast<hxEntity*>(rider));
    EXPECT_EQ(plat->moverState, BINARY_TO_SECOND);
    EXPECT_EQ(plat->physicsObj.LinearMoveEndTime(), end);
    // The activator on record is the platform itself, although the rider was passed with the
    // event.
    EXPECT_EQ(plat->ActivatorEntity(), plat);
}

}  // namespace
