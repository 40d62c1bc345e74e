// Clip worlds: routing by the entity's clip world, its warning, and traces across a box-room
// collision map checked against the collision model's own answers.
#include "baselib/map/MapFile.h"
#include "matchmod/player/Player.h"
#include "matchmod/physics/Clip.h"
#include "tests/collision/CollisionFixture.h"
#include "tests/matchmod/game/GameFixture.h"

#include <memory>
#include <string>

namespace {

// The game calls and WorldTrace get this same mask, so a difference between their answers cannot
// come from the contents asked for. It takes in both the player's body and the solid crate; a
// check that must leave the player out passes CONTENTS_SOLID alone.
constexpr int MASK = CONTENTS_SOLID | CONTENTS_BODY;

// The room can be traced two ways here: through gameLocal, which picks a clip world, and through
// WorldTrace, which asks the collision model directly and serves as the oracle. SetUp adds no clip
// world, so each test must add the ones it uses before it traces.
class ClipWorldTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        cmtest::DefineMaterials(materials);
        declManager = &materials;
        materials.entityDefs = &decls;
        collisionModelManager = &CollisionModelManagerLocal();
        collisionModelManager->Init();
        // A room 512 units wide and 256 high inside 16-unit walls.
        cmtest::MapText text;
        text.BeginEntity();
        // Floor and ceiling run under and over the walls, and the last two walls fit between the
        // first two, so the boxes meet without overlapping. The inside spans -256 to 256 across
        // and 0 to 256 in height; the outer faces lie 16 units further out.
        text.Box(hxVec3(-272, -272, -16), hxVec3(272, 272, 0), cmtest::SOLID);
        text.Box(hxVec3(-272, -272, 256), hxVec3(272, 272, 272), cmtest::SOLID);
        text.Box(hxVec3(-272, -272, 0), hxVec3(-256, 272, 256), cmtest::SOLID);
        text.Box(hxVec3(256, -272, 0), hxVec3(272, 272, 256), cmtest::SOLID);
        text.Box(hxVec3(-256, -272, 0), hxVec3(256, -256, 256), cmtest::SOLID);
        text.Box(hxVec3(-256, 256, 0), hxVec3(256, 272, 256), cmtest::SOLID);
        text.EndEntity();
        TestFileSystem().Put("maps/room.map", text.Text());
        map = std::make_unique<hxMapFile>();
        ASSERT_TRUE(map->Parse("maps/room"));
        // The proc text carries the checksum of the parsed map, so it can only be written after
        // Parse and has to be there before LoadMap.
        TestFileSystem().Put("maps/room.proc", cmtest::EmptyProc(map->GetGeometryCRC()));
        collisionModelManager->LoadMap(map.get(), false);
        gameLocal.mapFileName = map->GetName();
        world = collisionModelManager->LoadModel(map->GetName(), "worldMap");
        ASSERT_NE(world, nullptr);
    }
    // Entities go before the clip worlds, and both before the collision model manager shuts down.
    // The loop asks for the first entity again after each delete, so it ends only once deleting
    // has emptied the list.
    void TearDown() override {
        while (hxEntity* entity = gameLocal.spawnedEntities.First()) delete entity;
        gameLocal.RemoveAllClipWorlds();
        hxClipModel::ReleaseScratchTraceModel();
        hxClipModel::ClearTraceModelCache();
        collisionModelManager->Shutdown();
        map.reset();
        GameFixture::TearDown();
        TestFileSystem().Clear();
    }

    // The collision model's own trace of the shape against the world.
    hxTrace WorldTrace(const hxVec3& start, const hxVec3& end, const hxTraceModel* trm) {
        hxTrace trace;
        // The world model sits at the origin unturned, so start and end are map coordinates. A
        // null trm traces a point.
        collisionModelManager->Translation(&trace, start, end, trm, hxMat3::IDENTITY, MASK, world,
                                           hxVec3(0, 0, 0), hxMat3::IDENTITY);
        return trace;
    }

    hxTestDeclManager materials;
    std::unique_ptr<hxMapFile> map;
    hxCollisionModelHandle world = nullptr;
};

}  // namespace

TEST_F(ClipWorldTest, ANullEntityUsesClipWorldZeroAndOtherIdentifiersTheirOwn) {
    EXPECT_EQ(gameLocal.GetEntityClipWorld(nullptr), nullptr);   // no map, no clip world
    EXPECT_EQ(gameLocal.AddClipWorld(0), 0);
    EXPECT_EQ(gameLocal.AddClipWorld(1), 1);
    hxClip* first = gameLocal.clipWorlds[0];
    EXPECT_EQ(gameLocal.AddClipWorld(0), 0);   // an existing world stays
    EXPECT_EQ(gameLocal.clipWorlds[0], first);
    EXPECT_EQ(gameLocal.GetEntityClipWorld(nullptr), first);
    hxEntity* entity = Spawn<hxEntity>();
    entity->AssignClipWorld(1);
    EXPECT_EQ(gameLocal.GetEntityClipWorld(entity), gameLocal.clipWorlds[1]);
    // The bounds are the outer faces of the walls, not the room inside: 256 + 16 = 272 at the
    // sides and top, and -16 under the floor.
    EXPECT_EQ(gameLocal.GetWorldBounds(entity), hxBounds(hxVec3(-272, -272, -16), hxVec3(272, 272, 272)));

    // An empty slot inside the range fails silently.
    gameLocal.RemoveClipWorld(1);
    // The second removal meets a slot that is already empty. The list keeps its length of 2, so
    // index 1 stays in range and takes the silent path, not the warning.
    gameLocal.RemoveClipWorld(1);
    EXPECT_EQ(gameLocal.clipWorlds.Num(), 2);
    hxTrace trace;
    // A marker that a miss, which gives 1, would overwrite. The line from z 128 to -64 crosses the
    // floor, so an unchanged 0.25 shows that no trace was run.
    trace.fraction = 0.25f;
    EXPECT_FALSE(gameLocal.TracePoint(entity, trace, hxVec3(0, 0, 128), hxVec3(0, 0, -64), MASK, nullptr));
    EXPECT_EQ(trace.fraction, 0.25f);
    EXPECT_TRUE(TestCommon().warnings.empty());
}

TEST_F(ClipWorldTest, AnIdentifierOutOfRangeWarnsAndHitsNothing) {
    gameLocal.AddClipWorld(0);
    gameLocal.AddClipWorld(1);
    gameLocal.isMultiplayer = true;
    hxEntity* entity = Spawn<hxEntity>();
    gameLocal.isServer = true;
    // Worlds 0 and 1 exist, so 2 is the first identifier past the end.
    entity->SetInstance(2);
    EXPECT_EQ(entity->OwningClipWorld(), 2);
    hxTrace trace;
    trace.fraction = 0.25f;
    EXPECT_FALSE(gameLocal.TracePoint(entity, trace, hxVec3(0, 0, 128), hxVec3(0, 0, -64), MASK, nullptr));
    EXPECT_EQ(trace.fraction, 0.25f);
    ASSERT_EQ(TestCommon().warnings.size(), 1u);
    EXPECT_EQ(TestCommon().warnings[0],
              "hxGameLocal::GetEntityClipWorld() - invalid clip world 2 on entity hxEntity (valid range: 0 - 1)\n");
    hxEntity* touching[4];
    EXPECT_EQ(gameLocal.EntitiesTouchingBounds(entity, hxBounds(hxVec3(-1, -1, -1), hxVec3(1, 1, 1)), MASK,
                                               touching, 4),
              0);
    // The point lies inside the floor slab, where a working clip world would answer
    // CONTENTS_SOLID.
    EXPECT_EQ(gameLocal.Contents(entity, hxVec3(0, 0, -8), nullptr, hxMat3::IDENTITY, MASK, nullptr), 0);
    // Each call looks up the clip world and warns again: the trace, the bounds query and this
    // contents query make three.
    EXPECT_EQ(TestCommon().warnings.size(), 3u);
}

TEST_F(ClipWorldTest, TracesStopWhereTheCollisionModelsOwnTraceDoes) {
    gameLocal.AddClipWorld(0);
    hxTrace trace;
    // A point traced to itself hits nothing.
    EXPECT_FALSE(gameLocal.TracePoint(nullptr, trace, hxVec3(10, 20, 30), hxVec3(10, 20, 30), MASK, nullptr));
    EXPECT_EQ(trace.fraction, 1.0f);

    // The last case separates the shapes: the point ends at z 200, below the ceiling at 256, and
    // misses, while the 72-unit box would reach 272 and hits after about 56 of its 72 units.
    const struct {
        hxVec3 start;
        hxVec3 end;
    } cases[] = {
        {hxVec3(0, 0, 128), hxVec3(0, 0, -128)},
        {hxVec3(-100, 30, 40), hxVec3(400, 90, 200)},
        {hxVec3(0, 0, 128), hxVec3(0, 0, 200)},
    };
    const hxBounds box(hxVec3(-16, -16, 0), hxVec3(16, 16, 72));
    hxTraceModel trm;
    trm.SetupBox(box);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.end.x << " " << c.end.z);
        const hxTrace pointOracle = WorldTrace(c.start, c.end, nullptr);
        EXPECT_EQ(gameLocal.TracePoint(nullptr, trace, c.start, c.end, MASK, nullptr), pointOracle.fraction < 1.0f);
        // Compared exactly, without a tolerance, because both sides should put the same question
        // to the same collision model.
        EXPECT_EQ(trace.fraction, pointOracle.fraction);
        EXPECT_EQ(trace.endPosition, pointOracle.endPosition);

        const hxTrace boxOracle = WorldTrace(c.start, c.end, &trm);
        EXPECT_EQ(gameLocal.TraceBounds(nullptr, trace, c.start, c.end, box, MASK, nullptr), boxOracle.fraction < 1.0f);
        EXPECT_EQ(trace.fraction, boxOracle.fraction);
        hxTrace engineSide;
        EXPECT_EQ(gameLocal.ClipTraceBounds(&engineSide, c.start, c.end, &box, MASK), boxOracle.fraction < 1.0f);
        EXPECT_EQ(engineSide.fraction, boxOracle.fraction);
        // Null bounds turn the call into a point trace, so the point's oracle applies.
        EXPECT_EQ(gameLocal.ClipTraceBounds(&engineSide, c.start, c.end, nullptr, MASK), pointOracle.fraction < 1.0f);
        EXPECT_EQ(engineSide.fraction, pointOracle.fraction);
    }
    EXPECT_TRUE(gameLocal.TracePoint(nullptr, trace, hxVec3(0, 0, 128), hxVec3(0, 0, -128), MASK, nullptr));
    EXPECT_NEAR(trace.endPosition.z, 0.0f, 0.5f);   // the collision model stops short by its epsilon
    EXPECT_EQ(trace.contact.entityNumber, WORLD_ENTITY_NUM);
}

TEST_F(ClipWorldTest, EntityBoxesAreHitTouchedAndPassedOver) {
    gameLocal.AddClipWorld(0);
    // The spawn argument fixes the entity number at 1, which the contact check below relies on.
    hxPlayer* player = Spawn<hxPlayer>({{"spawn_entnum", "1"}});
    hxEntity* crate = Spawn<hxEntity>();
    PlaceBox(player, hxBounds(hxVec3(-16, -16, 0), hxVec3(16, 16, 72)), CONTENTS_BODY, hxVec3(100, 0, 0));
    PlaceBox(crate, hxBounds(hxVec3(-8, -8, -8), hxVec3(8, 8, 8)), CONTENTS_SOLID, hxVec3(-100, 0, 32));

    hxTrace trace;
    // The player's near face is at x 100 - 16 = 84, so the hit comes at about 84 of the 200 units.
    EXPECT_TRUE(gameLocal.TracePoint(nullptr, trace, hxVec3(0, 0, 32), hxVec3(200, 0, 32), MASK, nullptr));
    // The collision model stops a trace a quarter unit short of the surface it meets.
    EXPECT_NEAR(trace.fraction, 84.0f / 200.0f, 0.3f / 200.0f);
    EXPECT_EQ(trace.contact.entityNumber, 1);
    EXPECT_EQ(gameLocal.GetTraceEntity(trace), player);
    EXPECT_EQ(trace.contact.normal, hxVec3(-1, 0, 0));
    // Passed over, the trace goes on to the wall.
    EXPECT_TRUE(gameLocal.TracePoint(nullptr, trace, hxVec3(0, 0, 32), hxVec3(300, 0, 32), MASK, player));
    EXPECT_NEAR(trace.endPosition.x, 256.0f, 0.5f);
    EXPECT_FALSE(gameLocal.TranslationEntities(nullptr, trace, hxVec3(0, 0, 32), hxVec3(200, 0, 32), nullptr,
                                               hxMat3::IDENTITY, CONTENTS_SOLID, nullptr));
    // A box sweep meets the crate earlier by its half width.
    EXPECT_TRUE(gameLocal.TraceBounds(nullptr, trace, hxVec3(0, 0, 32), hxVec3(-200, 0, 32),
                                      hxBounds(hxVec3(-4, -4, -4), hxVec3(4, 4, 4)), MASK, nullptr));
    // The crate's near face is at x -92 and the sweep's half width is 4, leaving 88 of 200 units.
    EXPECT_NEAR(trace.fraction, 88.0f / 200.0f, 0.3f / 200.0f);

    const hxBounds around(hxVec3(-120, -20, 0), hxVec3(120, 20, 40));
    hxEntity* touching[4];
    EXPECT_EQ(gameLocal.EntitiesTouchingBounds(nullptr, around, MASK, touching, 4), 2);
    EXPECT_EQ(gameLocal.EntitiesTouchingBounds(nullptr, around, CONTENTS_SOLID, touching, 4), 1);
    EXPECT_EQ(touching[0], crate);
    hxPlayer* players[4];
    ASSERT_EQ(gameLocal.PlayersTouchingBounds(nullptr, around, MASK, players, 4), 1);
    EXPECT_EQ(players[0], player);
    hxClipModel* models[4];
    // Two models match, but the list has room for one, so the count stops at the capacity.
    EXPECT_EQ(gameLocal.ClipModelsTouchingBounds(nullptr, around, MASK, models, 1), 1);
    EXPECT_EQ(gameLocal.Contents(nullptr, hxVec3(100, 0, 10), nullptr, hxMat3::IDENTITY, MASK, nullptr),
              CONTENTS_BODY);
    EXPECT_EQ(gameLocal.Contents(nullptr, hxVec3(0, 0, -8), nullptr, hxMat3::IDENTITY, MASK, nullptr),
              CONTENTS_SOLID);
    // The call takes no capacity, so the array is sized for the largest possible number of
    // entities.
    hxEntity* within[MAX_GENTITIES];
    EXPECT_EQ(gameLocal.EntitiesWithinRadius(hxVec3(90, 0, 0), 20.0f, within), 1);

    hxEntity* spot = Spawn<hxEntity>({{"origin", "100 0 0"}});
    hxEntity* freeSpot = Spawn<hxEntity>({{"origin", "0 100 0"}});
    // The player's own box is the one standing at this spot, so the player passed in counts as an
    // occupant.
    EXPECT_TRUE(gameLocal.SpotIsOccupied(player, spot));
    EXPECT_FALSE(gameLocal.SpotIsOccupied(player, freeSpot));
}
