// Gravity areas: the list the areas join when they spawn, and the gravity for points, entities
// and client-side entities through the render world's areas and portals.
#include "matchmod/mapents/GravityArea.h"
#include "matchmod/entity/ClientEntity.h"
#include "matchmod/physics/Clip.h"
#include "renderer/world/RenderWorld.h"
#include "tests/matchmod/game/GameFixture.h"
#include "tests/matchmod/SavedBytes.h"

namespace {

// Areas of 100 units along x from 0 (below 0 is the void); areas 1 and 2 are joined by a portal
// that lets gravity (8) through, areas 3 and 4 by one that lets only the view through.
class StripWorld : public hxRenderWorld {
public:
    int NumAreas() const override { return 5; }
    // The range is checked before the division because the cast cuts towards zero: -50 / 100 would
    // become area 0 instead of the void. The upper end is open, so 499 is area 4 and 500 is
    // outside.
    int PointInArea(const hxVec3& point) const override {
        if (point.x < 0.0f || point.x >= 500.0f) return -1;
        return static_cast<int>(point.x / 100.0f);
    }
    // The void is refused before the test for equality, otherwise -1 and -1 would count as
    // connected. An area is connected to itself whatever bits are asked for, and a portal works in
    // both directions.
    bool AreAreasConnected(int a, int b, int connection) const override {
        if (a < 0 || b < 0 || a >= 5 || b >= 5) return false;
        if (a == b) return true;
        const auto joined = [&](int x, int y) { return (a == x && b == y) || (a == y && b == x); };
        if (joined(1, 2)) return (connection & 8) != 0;
        if (joined(3, 4)) return (connection & 1) != 0;
        return false;
    }
};

// Puts the strip of areas in place of the render world and sets a known world gravity. The world
// is a member, so the global pointer to it is cleared before the fixture goes.
class GravityAreaTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        gameLocal.renderWorld = &world;
        gameLocal.gravity.Set(0.0f, 0.0f, -1066.0f);
    }
    void TearDown() override {
        gameLocal.renderWorld = nullptr;
        GameFixture::TearDown();
    }
    // The areas are listed in the order of these calls, and the indices the tests expect rely on
    // that.
    wzGravityArea_Static* Area(const char* origin, const char* gravity) {
        return Spawn<wzGravityArea_Static>({{"origin", origin}, {"gravity", gravity}});
    }
    StripWorld world;
};

// Must stay equal to the gravity set in SetUp, as the lookups that find no area are compared with
// it.
const hxVec3 WORLD_GRAVITY(0.0f, 0.0f, -1066.0f);

TEST_F(GravityAreaTest, WithoutAreasEverythingHasWorldGravity) {
    hxEntity* entity = Spawn<hxEntity>({{"origin", "150 0 0"}});
    wzClientEntity clientEntity;
    clientEntity.spawnArgs.Set("origin", "150 0 0");
    const hxVec3 point(150.0f, 0.0f, 0.0f);
    EXPECT_EQ(gameLocal.GetNumGravityAreas(), 0);
    // The point lies inside render area 1, but no gravity area is listed, so the index is -1 and
    // each lookup falls back to the world's gravity.
    EXPECT_EQ(gameLocal.GetGravityAreaIndexForPoint(&point), -1);
    EXPECT_EQ(gameLocal.GetGravityAreaIndexForEntity(entity), -1);
    EXPECT_FALSE(gameLocal.InGravityArea(entity));
    EXPECT_FALSE(gameLocal.ClientEntityInGravityArea(&clientEntity));
    EXPECT_EQ(gameLocal.GetCurrentGravity(entity), WORLD_GRAVITY);
    EXPECT_EQ(gameLocal.GetCurrentGravityForClientEntity(&clientEntity), WORLD_GRAVITY);
    EXPECT_EQ(gameLocal.GetGravityAtPoint(&point, 0), WORLD_GRAVITY);
}

TEST_F(GravityAreaTest, AreasJoinOnceAndLeaveWhenDeleted) {
    wzGravityArea_Static* area = Area("150 0 0", "0 0 100");
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->HomeArea(), 1);
    ASSERT_EQ(gameLocal.GetNumGravityAreas(), 1);
    EXPECT_EQ(gameLocal.GetGravityArea(0), area);
    // The area joined the list when it spawned; adding it again must not make a second entry.
    gameLocal.AddGravityArea(area);
    EXPECT_EQ(gameLocal.GetNumGravityAreas(), 1);
    wzGravityArea_Static* other = Area("350 0 0", "1 0 0");
    // The list goes from area, other to other, other. Deleting other must then take out both
    // entries, which leaves none.
    gameLocal.SetGravityArea(0, other);
    EXPECT_EQ(gameLocal.GetGravityArea(0), other);
    EXPECT_EQ(gameLocal.GetGravityArea(1), other);
    delete other;
    EXPECT_EQ(gameLocal.GetNumGravityAreas(), 0);
    // No longer listed since its slot was overwritten, so its deletion must cope with not being
    // found.
    delete area;
}

TEST_F(GravityAreaTest, AStaticAreaGivesItsOneVectorToAllAndOutsideEveryAreaItsAreaIsNone) {
    // Without a "gravity" key the vector stays zero, which makes the area weightless.
    wzGravityArea_Static* weightless = Spawn<wzGravityArea_Static>({{"origin", "250 0 0"}});
    ASSERT_NE(weightless, nullptr);
    hxEntity* entity = Spawn<hxEntity>({{"origin", "250 0 0"}});
    wzClientEntity clientEntity;
    const hxVec3 zero(0, 0, 0);
    EXPECT_EQ(weightless->HomeArea(), 2);
    // The area itself does not look at the position: a point far out in the void gets the same
    // vector. Choosing the area for a point is the work of the lookups in gameLocal.
    EXPECT_EQ(weightless->GravityAtPoint(hxVec3(-900, 0, 0), hxMat3::IDENTITY, 1, nullptr), zero);
    EXPECT_EQ(weightless->GravityForEntity(entity), zero);
    EXPECT_EQ(weightless->GravityForClientEntity(&clientEntity), zero);
    EXPECT_EQ(gameLocal.GetCurrentGravity(entity), zero);
    wzGravityArea_Static* lost = Area("-50 0 0", "0 0 5");
    EXPECT_EQ(lost->HomeArea(), -1);
    // Spawned in the void it has no home area, yet asked directly it still answers, and without
    // needing an entity.
    EXPECT_EQ(lost->GravityForEntity(nullptr), hxVec3(0, 0, 5));
    delete lost;
    delete weightless;
}

TEST_F(GravityAreaTest, LookupsFollowAreasAndGravityPortals) {
    Area("150 0 0", "0 0 100");    // area 1, joined to 2 for gravity
    Area("250 0 0", "0 0 200");    // area 2: area 1 is listed first and wins there
    Area("350 0 0", "0 0 300");    // area 3, joined to 4 only for the view
    // At x 250 the point is in area 2, home of the second entry, but the first entry reaches it
    // through the gravity portal and is found earlier, so the index is 0. At 450 the portal to
    // area 3 passes only the view, so nothing is found. Area 0 at x 50 has no portal, and -50 is
    // the void.
    struct Case {
        float x;
        int index;
        hxVec3 gravity;
    } cases[] = {
        {150.0f, 0, hxVec3(0, 0, 100)}, {250.0f, 0, hxVec3(0, 0, 100)}, {350.0f, 2, hxVec3(0, 0, 300)},
        {450.0f, -1, WORLD_GRAVITY},    {50.0f, -1, WORLD_GRAVITY},     {-50.0f, -1, WORLD_GRAVITY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        const hxVec3 point(c.x, 0.0f, 0.0f);
        EXPECT_EQ(gameLocal.GetGravityAreaIndexForPoint(&point), c.index);
        EXPECT_EQ(gameLocal.GetGravityAtPoint(&point, 7), c.gravity);

        hxEntity* entity = Spawn<hxEntity>();
        // The entity is spawned without an origin and put in place through its physics, which is
        // the position the lookup has to use.
        PlaceBox(entity, hxBounds(hxVec3(-1, -1, -1), hxVec3(1, 1, 1)), 0, point);
        EXPECT_EQ(gameLocal.GetGravityAreaIndexForEntity(entity), c.index);
        EXPECT_EQ(gameLocal.InGravityArea(entity), c.index >= 0);
        EXPECT_EQ(gameLocal.GetCurrentGravity(entity), c.gravity);
        delete entity;

        // Where its physics is, not where it spawned.
        wzClientEntity clientEntity;
        clientEntity.spawnArgs.SetVector("origin", point + hxVec3(100.0f, 0.0f, 0.0f));
        // Without physics it is in no gravity area, even when its origin key is: for x 50 that key
        // says 150, inside area 1.
        EXPECT_FALSE(gameLocal.ClientEntityInGravityArea(&clientEntity));
        clientEntity.InitDefaultPhysics(point, hxMat3::IDENTITY);
        EXPECT_EQ(gameLocal.ClientEntityInGravityArea(&clientEntity), c.index >= 0);
        EXPECT_EQ(gameLocal.GetCurrentGravityForClientEntity(&clientEntity), c.gravity);
    }
}

TEST_F(GravityAreaTest, ClearingTheMapEmptiesTheList) {
    Area("150 0 0", "0 0 100");
    Area("250 0 0", "0 0 200");
    ASSERT_EQ(gameLocal.GetNumGravityAreas(), 2);
    gameLocal.MapClear(true);
    EXPECT_EQ(gameLocal.GetNumGravityAreas(), 0);
}

// A client changing instance spawns the map's areas and lights again: one kept over the change
// must not count twice.
TEST_F(GravityAreaTest, AnInstanceChangeEmptiesTheListsAlsoOfEntitiesKeptOverIt) {
    wzGravityArea_Static* kept = Area("150 0 0", "0 0 100");
    ASSERT_NE(kept, nullptr);
    // This flag carries the entity over the clearing, which is why the lists cannot rely on
    // deletions to become empty.
    kept->SetFlag(EF_KEEP_ON_CLEAR, true);
    // Any entity will do here: the list only needs an entry that survives the change.
    gameLocal.ambientLightEntities.Append(kept);
    ASSERT_EQ(gameLocal.GetNumGravityAreas(), 1);
    gameLocal.ClearMapForInstance();
    // The entity is still in its slot, so the empty lists below come from clearing them and not
    // from its removal.
    EXPECT_EQ(gameLocal.entities[kept->entityNumber], kept);
    EXPECT_EQ(gameLocal.GetNumGravityAreas(), 0);
    EXPECT_EQ(gameLocal.ambientLightEntities.Num(), 0);
}

}  // namespace

TEST_F(GravityAreaTest, TheBaseIsAbstractAndEachKindKeepsItsRecord) {
    // Errors return as warnings here, so the creation's answer is seen.
    TestCommon().editorActive = true;
    TestCommon().warnings.clear();
    // The base has no usable creator: asking for one gives null and a message instead of an
    // object.
    EXPECT_EQ(hxClass::GetClass("wzGravityArea")->create(), nullptr);
    ASSERT_FALSE(TestCommon().warnings.empty());
    EXPECT_EQ(TestCommon().warnings.back(), "Cannot instanciate abstract class wzGravityArea.");
    // Set back at once, so that errors in the rest of the test are no longer turned into warnings.
    TestCommon().editorActive = false;

    wzGravityArea_Static* area = Area("350 0 0", "1 2 3");
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) {
        // The qualified calls write the part of each class separately, base first. The restoring
        // below has to read in the same order, or the fields would be taken from the wrong bytes.
        area->wzGravityArea::Save(&save);
        area->wzGravityArea_Static::Save(&save);
    });
    // Spawned with home area 1 and zero gravity, so the 3 and the vector 1 2 3 expected at the end
    // can only come from the record.
    wzGravityArea_Static* copy = Area("150 0 0", "0 0 0");
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    copy->wzGravityArea::Restore(&restore);
    copy->wzGravityArea_Static::Restore(&restore);
    EXPECT_EQ(copy->HomeArea(), 3);
    EXPECT_EQ(copy->fixedGravity, hxVec3(1, 2, 3));
}
