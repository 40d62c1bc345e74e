// PVS areas and the camera view: the areas of the render bounds, the cube around the origin for
// bounds in too many areas, the cache a move clears, the bind team in a current PVS, and the
// entity's view record rebuilt in place.
#include "matchmod/mapents/Misc.h"
#include "matchmod/game/Pvs.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "tests/support/PortalWorld.h"

#include <vector>

namespace {

class EntityPvsTest : public EntityFixture {
protected:
    void TearDown() override {
        gameLocal.gamePVS.Release();
        EntityFixture::TearDown();
    }
    static std::vector<int> Areas(hxEntity* entity) {
        const int* list = entity->PvsAreaList();
        return std::vector<int>(list, list + MAX_PVS_AREAS);
    }
};

TEST_F(EntityPvsTest, TooManyAreasGiveThoseOfTheCubeAroundTheOrigin) {
    hxPortalWorld world(8);
    std::vector<int> boundsAreas;
    std::vector<int> cubeAreas;
    hxBounds cube;
    // The entity's bounds are 400 wide; anything narrower is the cube.
    world.areasOfBox = [&](const hxBounds& box) {
        if (box[1].x - box[0].x > 200.0f) return boundsAreas;
        cube = box;
        return cubeAreas;
    };
    gameLocal.gamePVS.Init(&world);
    hxEntity* wide = Thing({{"name", "wide"}, {"origin", "10 20 30"}});
    wide->renderEntity.bounds = hxBounds(hxVec3(-200, -10, -10), hxVec3(200, 10, 10));

    const struct {
        std::vector<int> bounds;
        std::vector<int> cube;
        int count;
        std::vector<int> list;
    } cases[] = {
        {{5, 2, 7}, {1}, 3, {5, 2, 7, 0}},
        {{0, 1, 2, 3}, {1}, 4, {0, 1, 2, 3}},
        {{0, 1, 2, 3, 4, 5}, {4, 5}, 2, {4, 5, 0, 0}},
        {{0, 1, 2, 3, 4, 5}, {7, 6, 5, 4, 3}, 4, {7, 6, 5, 4}},
        {{}, {1}, 0, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        boundsAreas = c.bounds;
        cubeAreas = c.cube;
        wide->InvalidatePvsAreas();
        EXPECT_EQ(wide->PvsAreaCount(), c.count) << c.bounds.size();
        EXPECT_EQ(Areas(wide), c.list) << c.bounds.size();
    }
    EXPECT_EQ(cube[0], hxVec3(-54, -44, -34));
    EXPECT_EQ(cube[1], hxVec3(74, 84, 94));

    // A point: the areas of the zero-size box, at most four.
    boundsAreas = {};
    cubeAreas = {3, 1, 4, 1, 5};
    wide->PvsAreasAtPoint(hxVec3(1, 2, 3));
    EXPECT_EQ(cube[0], hxVec3(1, 2, 3));
    EXPECT_EQ(cube[1], hxVec3(1, 2, 3));
    EXPECT_EQ(wide->PvsAreaCount(), 4);
    EXPECT_EQ(Areas(wide), (std::vector<int>{3, 1, 4, 1}));
}

TEST_F(EntityPvsTest, TheAreasAreQueriedOnceUntilTheEntityMoves) {
    hxPortalWorld world(2);
    world.boxAreas = {1};
    gameLocal.gamePVS.Init(&world);
    hxEntity* crate = Thing({{"name", "crate"}});
    EXPECT_EQ(crate->numPVSAreas, -1);
    world.boxQueries = 0;
    EXPECT_EQ(crate->PvsAreaCount(), 1);
    EXPECT_EQ(crate->PvsAreaList()[0], 1);
    EXPECT_EQ(world.boxQueries, 1);
    crate->PlaceAt(hxVec3(5, 0, 0));
    EXPECT_EQ(crate->numPVSAreas, -1);
    EXPECT_EQ(crate->PvsAreaCount(), 1);
    EXPECT_EQ(world.boxQueries, 2);
    // A refresh queries whatever the state.
    crate->RefreshPvsAreas();
    EXPECT_EQ(world.boxQueries, 3);
}

TEST_F(EntityPvsTest, ABindTeamIsInViewWhenAnyMemberIs) {
    // Two rooms with no way between them: area 0 below x 1000, area 1 above.
    hxPortalWorld world(2);
    world.areasOfBox = [](const hxBounds& box) {
        return box.GetCenter().x < 1000.0f ? std::vector<int>{0} : std::vector<int>{1};
    };
    gameLocal.gamePVS.Init(&world);
    const hxPVSHandle seen = gameLocal.gamePVS.AllocCurrentPVS(0, PVS_DEFAULT);
    hxEntity* near = Thing({{"name", "near"}, {"origin", "100 0 0"}});
    hxEntity* far = Thing({{"name", "far"}, {"origin", "2000 0 0"}});
    hxEntity* farther = Thing({{"name", "farther"}, {"origin", "3000 0 0"}});
    EXPECT_TRUE(near->TeamInCurrentPvs(seen));
    EXPECT_FALSE(far->TeamInCurrentPvs(seen));

    // Bound to a master in view, it is in view where it stands; so is the whole team.
    far->AttachTo(near, true);
    farther->AttachTo(far, true);
    EXPECT_TRUE(far->TeamInCurrentPvs(seen));
    EXPECT_TRUE(farther->TeamInCurrentPvs(seen));
    EXPECT_EQ(far->PvsAreaList()[0], 1);
    // Unbound again, it is out of view; and a team of its own in room B stays out.
    far->Detach();
    EXPECT_FALSE(far->TeamInCurrentPvs(seen));
    EXPECT_FALSE(farther->TeamInCurrentPvs(seen));

    // A team in view through a member that moved into room A.
    farther->PlaceAt(farther->WorldToMasterLocal(hxVec3(50, 0, 0)));
    EXPECT_TRUE(far->TeamInCurrentPvs(seen));
    gameLocal.gamePVS.FreeCurrentPVS(seen);
}

TEST_F(EntityPvsTest, TheCameraViewIsOneRecordRebuiltEachCall) {
    hxEntity* eye = Thing({{"name", "eye"}, {"origin", "1 2 3"}});
    gameLocal.gameTime = 500;
    gameLocal.globalShaderParms[4] = 0.25f;
    hxRenderViewParms* view = eye->CameraViewOf();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->viewOrigin, hxVec3(1, 2, 3));
    EXPECT_EQ(view->fovX, 120.0f);
    EXPECT_EQ(view->fovY, 120.0f);
    EXPECT_EQ(view->time, 500);
    EXPECT_EQ(view->shaderParms[4], 0.25f);
    view->fovX = 10.0f;

    eye->PlaceAt(hxVec3(4, 5, 6));
    eye->OrientToAngles(hxAngles(0, 90, 0));
    gameLocal.gameTime = 700;
    EXPECT_EQ(eye->CameraViewOf(), view);
    EXPECT_EQ(view->viewOrigin, hxVec3(4, 5, 6));
    EXPECT_EQ(view->viewAxis, hxAngles(0, 90, 0).ToMat3());
    EXPECT_EQ(view->fovX, 120.0f);
    EXPECT_EQ(view->time, 700);
}

}  // namespace
