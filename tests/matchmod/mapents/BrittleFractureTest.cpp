// Breakable glass: spawn keys and their clamps, cutting a model into shards and linking them,
// cracking and shattering (islands without a border fall, disabled fracture), released shards
// expiring, the two client events, the snapshot model's rebuild and fading, and a save round trip.
#include "baselib/msg/BitMsg.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/mapents/BrittleFracture.h"
#include "matchmod/physics/ClipModel.h"
#include "tests/matchmod/game/GameFixture.h"
#include "tests/support/NullRenderModel.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/support/TestRenderModel.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// What the glass hands its own model: the surfaces of the last rebuild.
class RecordingModel final : public hxNullRenderModel {
public:
    // Clears the list, so surfaces holds just what was added since the last start.
    void StartEmpty(const char* modelName) override {
        name = modelName;
        surfaces.clear();
        starts++;
    }
    // Copies the surface record but not its geometry. That pointer leads into the triangles kept
    // by GlassModels, so a test can still read the vertices after the rebuild.
    void AppendSurface(const hxModelSurface& surface) override { surfaces.push_back(surface); }
    const char* Name() const override { return name.c_str(); }
    std::string name;
    std::vector<hxModelSurface> surfaces;
    int starts = 0;
};

// Takes the place of the global model manager. It knows one model, the pane to be cut, hands out a
// RecordingModel for each AllocModel(), and keeps whatever it has handed out until the test ends,
// so tests can look at it at any time.
class GlassModels final : public hxNullRenderModelManager {
public:
    hxRenderModel* LookupModel(const char* modelName) override {
        return std::string(modelName) == "models/pane" ? &pane : nullptr;
    }
    hxRenderModel* LookupModelNoDefault(const char* modelName) override { return LookupModel(modelName); }
    hxRenderModel* AllocModel() override {
        made.push_back(std::make_unique<RecordingModel>());
        return made.back().get();
    }
    // Only notes the pointer. The memory stays with made, so a model that was given back can still
    // be read and is not deleted twice.
    void FreeModel(hxRenderModel* model) override { freed.push_back(model); }
    // Returns a pointer into tris, which is a deque because its elements stay in place as it
    // grows. In a vector, a later call could move them and leave earlier surfaces pointing at
    // freed memory.
    hxTriangleSurface* NewSurfaceTriangles(int numVerts, int numIndexes) override {
        Tri& t = tris.emplace_back();
        t.verts.resize(size_t(numVerts));
        t.indexes.resize(size_t(numIndexes));
        // Zeroing comes before the pointers and counts are set; the other way round it would wipe
        // them. Fields not set here read as zero or null.
        std::memset(static_cast<void*>(&t.tri), 0, sizeof(t.tri));
        t.tri.verts = t.verts.data();
        t.tri.indexes = t.indexes.data();
        t.tri.numVerts = numVerts;
        t.tri.numIndexes = numIndexes;
        return &t.tri;
    }

    struct Tri {
        hxTriangleSurface tri;
        std::vector<hxDrawVert> verts;
        std::vector<int> indexes;
    };
    // The model behind "models/pane". PaneOf() fills it, and it has to do so before a glass
    // spawns.
    hxTestRenderModel pane;
    std::vector<std::unique_ptr<RecordingModel>> made;
    std::vector<hxRenderModel*> freed;
    std::deque<Tri> tris;
};

hxDrawVert Vertex(float x, float y, float z, float s = 0.0f, float t = 0.0f) {
    // The braces zero the fields that are not set here, so no vertex carries stray values.
    hxDrawVert v{};
    v.position.Set(x, y, z);
    v.texCoords.Set(s, t);
    return v;
}

// Spawns glass against its own model manager. A test either describes a pane with PaneOf() and
// lets the spawn cut it, or passes an empty list and adds shards of known shape with
// AddSquareShards(). The second way gives exact positions and neighbours to check against.
class BrittleFractureTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        // The manager is a global, so the old pointer is kept and put back in TearDown();
        // otherwise later tests would use a destroyed object.
        savedModels = renderModelManager;
        renderModelManager = &models;
        gameLocal.gameTime = 10000;
        gameLocal.previousTime = 9984;
    }
    // The entities go while models is still installed, so anything their destructors ask of the
    // manager reaches the object that made their models.
    void TearDown() override {
        while (hxEntity* entity = gameLocal.spawnedEntities.First()) delete entity;
        renderModelManager = savedModels;
        GameFixture::TearDown();
    }

    // A pane in the plane x = 0: the triangles (y, z) given, counter-clockwise seen from +x.
    void PaneOf(const std::vector<std::vector<hxDrawVert>>& triangles) {
        hxTestRenderModel::Surface s;
        for (const auto& tri : triangles) {
            for (const hxDrawVert& v : tri) {
                // Every corner gets a vertex of its own, even where triangles meet, so the shared
                // edges of a pane can be found by position but not by index.
                s.indexes.push_back(int(s.verts.size()));
                s.verts.push_back(v);
            }
        }
        // An empty triangle list still gives the model one surface, with nothing in it to cut.
        models.pane.surfaces = {s};
    }
    // A square of side `size` in the plane x = 0, its lower corner at (y, z), as two triangles.
    static std::vector<std::vector<hxDrawVert>> Square(float y, float z, float size) {
        // Both triangles run through (y, z) and (y + size, z + size), so that diagonal is their
        // one common edge and each holds half the square's area.
        return {{Vertex(0, y, z, 0, 0), Vertex(0, y + size, z, 1, 0), Vertex(0, y + size, z + size, 1, 1)},
                {Vertex(0, y, z, 0, 0), Vertex(0, y + size, z + size, 1, 1), Vertex(0, y, z + size, 0, 1)}};
    }
    // Sets the usual keys and passes extra on to Spawn(). The origin has x = 100, so shards cut
    // from the model lie at x = 100 in the world.
    hxBrittleFracture* Glass(std::initializer_list<std::pair<const char*, const char*>> extra = {}) {
        gameLocal.spawnArgs.Set("model", "models/pane");
        gameLocal.spawnArgs.Set("origin", "100 0 0");
        gameLocal.spawnArgs.Set("name", "glass_1");
        return Spawn<hxBrittleFracture>(extra);
    }
    // Shards added by hand: unit-spaced squares of side 10 centred at (0, 10 i, 10 j) of the pane.
    static void AddSquareShards(hxBrittleFracture* glass, const std::vector<std::pair<int, int>>& cells) {
        for (const auto& [i, j] : cells) {
            hxFixedWinding w;
            w.SetNumPoints(4);
            // The corners are relative to the shard's centre, as a shard's winding is; the clip
            // model's origin carries the position.
            const float corners[4][2] = {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}};
            for (int k = 0; k < 4; k++) {
                w[k].x = 0.0f;
                w[k].y = corners[k][0];
                w[k].z = corners[k][1];
                w[k].s = w[k].t = 0.0f;
            }
            hxClipModel* clip = new hxClipModel(hxBounds(hxVec3(-1, -5, -5), hxVec3(1, 5, 5)), CONTENTS_SOLID);
            // Read before AppendShard() makes the list longer, so the clip model is registered
            // under the index its shard is about to get. Clip identifier and list index have to
            // stay equal.
            const int index = glass->shardList.Num();
            glass->intactPhysics.SetClipModel(clip, 1.0f, index, true);
            // Placed at world x = 0, not at the glass's own x = 100, so tests using these shards
            // give their impact points with x = 0. A spacing of 10 equals the side of a square, so
            // neighbours share a whole edge.
            glass->intactPhysics.PlaceOrigin(hxVec3(0.0f, 10.0f * float(i), 10.0f * float(j)), index);
            glass->AppendShard(clip, w);
        }
        // Linking comes once, after the last shard, since an edge can be matched only when both of
        // its shards are in the list.
        glass->LinkNeighbourShards();
    }
    // An intact shard has releaseTime -1; from 0 up it is the time of release. Shards that have
    // expired are no longer in the list and are not counted.
    static int Released(const hxBrittleFracture* glass) {
        int n = 0;
        for (int i = 0; i < glass->shardList.Num(); i++) n += glass->shardList[i]->releaseTime >= 0 ? 1 : 0;
        return n;
    }

    GlassModels models;
    hxRenderModelManager* savedModels = nullptr;
};

}  // namespace

TEST_F(BrittleFractureTest, SpawnKeysAreReadWithTheirClamps) {
    PaneOf({});
    const struct {
        const char* key;
        const char* value;
        // A pointer to member, so each row names the field its key ends up in and one check serves
        // them all.
        float hxBrittleFracture::*field;
        float expected;
    } cases[] = {
        {"maxShardArea", "50", &hxBrittleFracture::shardAreaLimit, 100.0f},
        {"maxShardArea", "20000", &hxBrittleFracture::shardAreaLimit, 10000.0f},
        {"shardMass", "0", &hxBrittleFracture::pieceMass, 0.001f},
        {"density", "5000", &hxBrittleFracture::pieceDensity, 1000.0f},
        {"friction", "2", &hxBrittleFracture::pieceFriction, 1.0f},
        {"bouncyness", "-1", &hxBrittleFracture::pieceBounce, 0.0f},
        {"decalSize", "12", &hxBrittleFracture::holeSize, 12.0f},
    };
    for (const auto& c : cases) {
        hxBrittleFracture* glass = Glass({{c.key, c.value}});
        ASSERT_NE(glass, nullptr) << c.key;
        EXPECT_FLOAT_EQ(glass->*c.field, c.expected) << c.key << " " << c.value;
        // No row gives a health key, so this is the default.
        EXPECT_EQ(glass->health, 40);
        EXPECT_STREQ(glass->spawnArgs.GetString("bleed", ""), "1");
        // No surface: no shards, yet its own empty model under the callback.
        EXPECT_EQ(glass->shardList.Num(), 0);
        ASSERT_NE(glass->snapshotModel, nullptr);
        EXPECT_STREQ(glass->snapshotModel->Name(), hxBrittleFracture::SNAPSHOT_MODEL_NAME);
        EXPECT_EQ(glass->renderEntity.callback, &hxBrittleFracture::ModelCallback);
        EXPECT_TRUE(glass->renderEntity.noShadow);
        // Each glass is named "glass_1", so the old one goes before the next is spawned.
        delete glass;
    }
}

TEST_F(BrittleFractureTest, ASmallTriangleIsOneShardAtItsCentre) {
    // Area 50: under the 100 floor of "maxShardArea", so never cut.
    PaneOf({{Vertex(0, 0, 0), Vertex(0, 10, 0), Vertex(0, 0, 10)}});
    // The triangle's area is 10 x 10 / 2 = 50, and the requested limit of 50 is raised to 100, so
    // it stays whole.
    hxBrittleFracture* glass = Glass({{"maxShardArea", "50"}});
    ASSERT_NE(glass, nullptr);
    ASSERT_EQ(glass->shardList.Num(), 1);
    const hxGlassShard* shard = glass->shardList[0];
    // The mean of the three corners, (0 + 10 + 0) / 3 in y and likewise in z, moved by the
    // entity's x of 100.
    const hxVec3 centre(100.0f, 10.0f / 3.0f, 10.0f / 3.0f);
    EXPECT_NEAR((shard->clipModel->origin - centre).Length(), 0.0f, 1e-4f);
    EXPECT_EQ(shard->shardWinding.GetNumPoints(), 3);
    EXPECT_EQ(shard->releaseTime, -1);
    // A lone shard shares no edge, so all its edges are border.
    EXPECT_TRUE(shard->touchesBorder);
    EXPECT_EQ(glass->physics, &glass->intactPhysics);
    EXPECT_EQ(glass->intactPhysics.ClipModelAt(0), shard->clipModel);
}

TEST_F(BrittleFractureTest, PanesAreCutBelowTheAreaLimitAndLinkedAcrossSharedEdges) {
    {
        // The quad's two triangles meet on their diagonal: one link, both on the border.
        PaneOf(Square(0, 0, 10));
        hxBrittleFracture* glass = Glass();
        ASSERT_EQ(glass->shardList.Num(), 2);
        const hxGlassShard* a = glass->shardList[0];
        const hxGlassShard* b = glass->shardList[1];
        ASSERT_EQ(a->neighbourShards.Num(), 1);
        EXPECT_EQ(a->neighbourShards[0], b);
        ASSERT_EQ(b->neighbourShards.Num(), 1);
        EXPECT_EQ(b->neighbourShards[0], a);
        // One of the triangle's three edges is shared, the diagonal; the other two are the pane's
        // outline, which is why both shards touch the border.
        int shared = 0;
        for (int k = 0; k < a->edgeShared.Num(); k++) shared += a->edgeShared[k] ? 1 : 0;
        EXPECT_EQ(shared, 1);
        EXPECT_TRUE(a->touchesBorder);
        EXPECT_TRUE(b->touchesBorder);
        delete glass;
    }
    {
        // A 128-unit pane at the default 200: every shard under the limit, the areas summing to
        // the pane's, every link symmetric, and the clip identifiers the list indexes.
        PaneOf(Square(0, 0, 128));
        hxBrittleFracture* glass = Glass();
        // The pane's area is 16384, and pieces under 200 need at least 82 shards to cover it, so
        // 60 is a loose lower bound.
        ASSERT_GT(glass->shardList.Num(), 60);
        float area = 0.0f;
        for (int i = 0; i < glass->shardList.Num(); i++) {
            const hxGlassShard* shard = glass->shardList[i];
            EXPECT_LT(shard->shardWinding.GetArea(), 200.0f);
            // The sum catches both lost and overlapping pieces, which the check on each shard's
            // own area cannot.
            area += shard->shardWinding.GetArea();
            EXPECT_EQ(shard->clipModel->clipId, i);
            for (int k = 0; k < shard->neighbourShards.Num(); k++) {
                // The const_cast only matches the list's pointer type for the search; nothing is
                // written through it.
                EXPECT_GE(shard->neighbourShards[k]->neighbourShards.FindIndex(const_cast<hxGlassShard*>(shard)), 0);
            }
        }
        EXPECT_NEAR(area, 128.0f * 128.0f, 1.0f);
        delete glass;
    }
}

// A pane of a thousand shards: a shard touches the border when one of its edges lies on the
// pane's outline, and (but for the odd sliver whose edge is shorter than the matching tolerance)
// only then, so no shared edge inside is missed however far apart the two shards were cut; every
// link is returned.
TEST_F(BrittleFractureTest, AManyShardPaneLinksEveryInsideEdge) {
    PaneOf(Square(0, 0, 256));
    hxBrittleFracture* glass = Glass({{"maxShardArea", "100"}});
    // Pieces under 100 need at least 656 shards to cover 65536 square units.
    ASSERT_GT(glass->shardList.Num(), 600);
    // Tells whether an edge lies on one side of the pane, given the same coordinate of its two
    // ends. Both ends must be near 0 or both near 256; an edge that merely touches the outline
    // with one end does not count.
    const auto onOutline = [](float a, float b) {
        return (std::fabs(a) < 0.05f && std::fabs(b) < 0.05f) || (std::fabs(a - 256.0f) < 0.05f && std::fabs(b - 256.0f) < 0.05f);
    };
    int links = 0;
    int slivers = 0;
    for (int i = 0; i < glass->shardList.Num(); i++) {
        SCOPED_TRACE(i);
        const hxGlassShard* shard = glass->shardList[i];
        const hxFixedWinding& w = shard->shardWinding;
        // Taking off the entity's x of 100 gives pane coordinates from 0 to 256, which onOutline
        // expects.
        const hxVec3 centre = shard->clipModel->origin - hxVec3(100.0f, 0.0f, 0.0f);
        bool outline = false;
        for (int k = 0; k < w.GetNumPoints(); k++) {
            const hxVec3 a = centre + w[k].ToVec3();
            // The remainder joins the last point to the first, so the closing edge is tested too.
            const hxVec3 b = centre + w[(k + 1) % w.GetNumPoints()].ToVec3();
            outline = outline || onOutline(a.y, b.y) || onOutline(a.z, b.z);
        }
        // An edge on the outline must mark its shard as a border shard. The reverse may fail for a
        // few slivers, so those are counted and limited below.
        EXPECT_TRUE(!outline || shard->touchesBorder);
        slivers += shard->touchesBorder && !outline ? 1 : 0;
        for (int k = 0; k < shard->neighbourShards.Num(); k++) {
            EXPECT_GE(shard->neighbourShards[k]->neighbourShards.FindIndex(const_cast<hxGlassShard*>(shard)), 0);
        }
        links += shard->neighbourShards.Num();
    }
    // One shard in a hundred, rounded down: with 700 shards, at most 7.
    EXPECT_LE(slivers, glass->shardList.Num() / 100);
    // Each link is counted from both of its ends, so this asks for more than two neighbours per
    // shard on average.
    EXPECT_GT(links, 2 * glass->shardList.Num());
    delete glass;
}

TEST_F(BrittleFractureTest, IslandsWithoutABorderShardFallWithTheShatter) {
    PaneOf({});
    const struct {
        std::vector<std::pair<int, int>> released;
        bool centreFalls;
    } cases[] = {
        {{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}}, true},
        {{{0, 0}, {2, 0}, {0, 2}, {2, 2}}, false},
    };
    for (const auto& c : cases) {
        hxBrittleFracture* glass = Glass();
        // Listed row by row with i running fastest, so shard (i, j) has index j * 3 + i and the
        // centre (1, 1) is number 4.
        AddSquareShards(glass, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}});
        hxGlassShard* centre = glass->shardList[4];
        EXPECT_FALSE(centre->touchesBorder);
        // Shards that meet only at a corner are not neighbours, so the four diagonal ones do not
        // count.
        EXPECT_EQ(centre->neighbourShards.Num(), 4);
        for (int k = 0; k < 9; k++) EXPECT_EQ(glass->shardList[k]->touchesBorder, k != 4) << k;
        for (const auto& [i, j] : c.released) {
            glass->ReleaseShard(glass->shardList[j * 3 + i], hxVec3(0, 0, 0), hxVec3(0, 0, 0), 0.0f, gameLocal.gameTime);
        }
        // ReleaseShard() drops just the shard it is given. Looking for pieces left hanging is this
        // separate step, run after the releases.
        glass->ReleaseLooseIslands(hxVec3(0, 0, 0), hxVec3(0, 0, 0), gameLocal.gameTime);
        EXPECT_EQ(centre->releaseTime >= 0, c.centreFalls);
        // The first row ends with 8 + 1 = 9 released and the second with 4, so no side shard falls
        // along.
        EXPECT_EQ(Released(glass), int(c.released.size()) + (c.centreFalls ? 1 : 0));
        delete glass;
    }
}

TEST_F(BrittleFractureTest, AShatterCracksReleasesNearShardsAndLeavesTheEntryEmpty) {
    PaneOf({});
    hxBrittleFracture* glass = Glass();
    // In a single row every shard has free edges above and below, so each touches the border and
    // none can fall as an island. What is released below is therefore the work of the radius
    // alone.
    AddSquareShards(glass, {{0, 0}, {1, 0}, {2, 0}, {3, 0}});

    // Far from every centre: nothing released (each still reaches the border), yet cracked.
    glass->ShatterAt(hxVec3(0, 500, 0), hxVec3(10, 0, 0), gameLocal.gameTime);
    EXPECT_TRUE(glass->IsCracked());
    EXPECT_EQ(Released(glass), 0);
    // The whole pane changes its contents once cracked, even though no shard has left it.
    EXPECT_EQ(glass->intactPhysics.ContentsOf(0), hxBrittleFracture::CRACKED_CONTENTS);

    // At shard 0 with radius 40: shards 0..3 lie 0, 10, 20, 30 away.
    glass->shatterRadiusMax = 15.0f;
    glass->linearScale = 0.1f;
    glass->ShatterAt(hxVec3(0, 0, 0), hxVec3(100, 0, 0), gameLocal.gameTime);
    EXPECT_EQ(Released(glass), 2);
    EXPECT_GE(glass->shardList[0]->releaseTime, 0);
    EXPECT_GE(glass->shardList[1]->releaseTime, 0);
    EXPECT_LT(glass->shardList[2]->releaseTime, 0);
    // Released shards leave the intact physics and their neighbours' lists.
    EXPECT_EQ(glass->shardList[2]->neighbourShards.Num(), 1);
    EXPECT_EQ(glass->shardList[1]->neighbourShards.Num(), 0);
    // The same clip model has moved from the shared physics into the shard's own body, where it
    // sits at index 0. Its clipId, checked next, still gives the shard's place in the list.
    EXPECT_EQ(glass->shardList[1]->bodyPhysics.ClipModelAt(0), glass->shardList[1]->clipModel);
    EXPECT_EQ(glass->shardList[1]->clipModel->clipId, 1);
    // The push: linearScale x magnitude along the impulse.
    EXPECT_GT(glass->shardList[0]->bodyPhysics.LinearVelocityOf(0).x, 0.0f);
    // Without this flag the released shards would have no physics run on them.
    EXPECT_TRUE((glass->thinkFlags & TH_PHYSICS) != 0);
}

TEST_F(BrittleFractureTest, DisabledFractureHoldsUntilActivated) {
    PaneOf(Square(0, 0, 10));
    hxBrittleFracture* glass = Glass({{"disableFracture", "1"}});
    gameLocal.world = Spawn<hxEntity>({{"name", "world_stand_in"}});
    // Health is already used up when OnKilled() comes, yet the disabled glass must hold.
    glass->health = 0;
    glass->OnKilled(nullptr, nullptr, 40, hxVec3(1, 0, 0), 0);
    EXPECT_FALSE(glass->IsCracked());
    // One activation both lifts the block and cracks the glass; no further hit is needed.
    glass->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    EXPECT_FALSE(glass->fractureDisabled);
    EXPECT_TRUE(glass->IsCracked());
    // The entity is deleted in TearDown(), so the global pointer is cleared before it can dangle.
    gameLocal.world = nullptr;
}

TEST_F(BrittleFractureTest, ReleasedShardsExpireAndTheLastTakesThePaneAlong) {
    PaneOf({});
    hxBrittleFracture* glass = Glass();
    // Shards 0 and 1 are neighbours; shard 2 stands apart at y = 50.
    AddSquareShards(glass, {{0, 0}, {1, 0}, {5, 0}});
    const int releasedAt = gameLocal.gameTime;
    glass->ReleaseShard(glass->shardList[0], hxVec3(0, 0, 0), hxVec3(0, 0, 0), 0.0f, releasedAt);
    // Kept as pointers because the indexes change once shard 0 is gone.
    hxGlassShard* second = glass->shardList[1];
    hxGlassShard* third = glass->shardList[2];

    gameLocal.previousTime = gameLocal.gameTime;
    // At exactly the end of its life the released shard is still in the list; the update 16 ms
    // later removes it.
    gameLocal.gameTime = releasedAt + hxBrittleFracture::RELEASED_LIFE_MS;
    glass->FrameUpdate();
    EXPECT_EQ(glass->shardList.Num(), 3);
    gameLocal.previousTime = gameLocal.gameTime;
    gameLocal.gameTime += 16;
    glass->FrameUpdate();
    ASSERT_EQ(glass->shardList.Num(), 2);
    // Later identifiers shift down by one.
    EXPECT_EQ(glass->shardList[0], second);
    EXPECT_EQ(second->clipModel->clipId, 0);
    EXPECT_EQ(third->clipModel->clipId, 1);
    // The shared physics has to be renumbered together with the list, or an index would lead to
    // another shard's clip model.
    EXPECT_EQ(glass->intactPhysics.ClipModelAt(1), third->clipModel);
}

TEST_F(BrittleFractureTest, ClientEventsShatterAndStampButRefuseBadValues) {
    PaneOf({});
    hxBrittleFracture* glass = Glass();
    AddSquareShards(glass, {{0, 0}, {1, 0}, {5, 0}});
    // Packs each float as its 32-bit pattern, so even a NaN arrives unchanged. The message refers
    // to the caller's buffer, which therefore has to outlive the call; a buffer inside the lambda
    // would be gone when the glass reads it.
    auto message = [](const std::vector<float>& values, std::vector<uint8_t>& buffer) {
        hxBitMsg msg;
        buffer.assign(64, 0);
        msg.Init(buffer.data(), int(buffer.size()));
        for (float v : values) msg.WriteBits(std::bit_cast<int32_t>(v), 32);
        msg.BeginReading();
        return msg;
    };
    std::vector<uint8_t> bytes;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN in the second vector, or a message with three of the six values as below, is refused
    // without cracking the glass. The event still returns true, since it was recognised.
    EXPECT_TRUE(glass->HandleClientEvent(GLASS_EVENT_SHATTER, gameLocal.gameTime,
                                         message({0, 0, 0, nan, 0, 0}, bytes)));
    EXPECT_FALSE(glass->IsCracked());
    EXPECT_TRUE(glass->HandleClientEvent(GLASS_EVENT_SHATTER, gameLocal.gameTime, message({0, 0, 0}, bytes)));
    EXPECT_FALSE(glass->IsCracked());

    // A decal 40 across at shard 1's centre, facing the pane: on shard 1 and on shard 0 beside
    // it, never on shard 2 far off.
    glass->holeSize = 40.0f;
    EXPECT_TRUE(glass->HandleClientEvent(GLASS_EVENT_DECAL, gameLocal.gameTime - 100,
                                         message({0, 10, 0, -1, 0, 0}, bytes)));
    EXPECT_EQ(glass->shardList[1]->decalWindings.Num(), 1);
    EXPECT_EQ(glass->shardList[0]->decalWindings.Num(), 1);
    EXPECT_EQ(glass->shardList[2]->decalWindings.Num(), 0);
    // A small one: its square's corners lie inside shard 1, so some decal point is in 0..1.
    glass->holeSize = 4.0f;
    glass->HandleClientEvent(GLASS_EVENT_DECAL, gameLocal.gameTime, message({0, 10, 0, -1, 0, 0}, bytes));
    ASSERT_EQ(glass->shardList[1]->decalWindings.Num(), 2);
    EXPECT_EQ(glass->shardList[2]->decalWindings.Num(), 0);
    const hxFixedWinding& small = *glass->shardList[1]->decalWindings[1];
    // The decal's winding keeps the shard's own four corners and differs in its texture
    // coordinates. With 0 to 1 spanning 4 units about the centre, a corner 5 units out lies at 0.5
    // plus or minus 1.25 when the square is aligned with the pane: 1.75 or -0.75.
    ASSERT_EQ(small.GetNumPoints(), 4);
    for (int k = 0; k < 4; k++) {
        // The shard's corners lie 5 units out: beyond the 4-unit square on every side.
        EXPECT_TRUE(small[k].s < 0.0f || small[k].s > 1.0f || small[k].t < 0.0f || small[k].t > 1.0f) << k;
    }

    // The event carries a time 6 s in the past, beyond the 5 s at which ShardFade() reaches 0, and
    // is carried out all the same.
    EXPECT_TRUE(glass->HandleClientEvent(GLASS_EVENT_SHATTER, gameLocal.gameTime - 6000,
                                         message({0, 10, 0, 0, 0, 0}, bytes)));
    EXPECT_TRUE(glass->IsCracked());
    // Release drops the decals.
    EXPECT_EQ(glass->shardList[1]->decalWindings.Num(), 0);
}

TEST_F(BrittleFractureTest, TheCallbackRebuildsOncePerTimeAndFadesReleasedShards) {
    PaneOf({});
    hxBrittleFracture* glass = Glass();
    AddSquareShards(glass, {{0, 0}, {1, 0}});
    // With the entity's colour at 1, vertex colours below 255 can come only from fading.
    glass->renderEntity.shaderParms[0] = glass->renderEntity.shaderParms[1] = glass->renderEntity.shaderParms[2] = 1.0f;
    hxRenderViewParms view{};
    // The cast holds because GlassModels::AllocModel() makes nothing but RecordingModel objects.
    RecordingModel* model = static_cast<RecordingModel*>(glass->snapshotModel);

    // Nothing changed, or no view: no rebuild.
    EXPECT_FALSE(hxBrittleFracture::ModelCallback(&glass->renderEntity, &view));
    glass->snapshotDirty = true;
    EXPECT_FALSE(hxBrittleFracture::ModelCallback(&glass->renderEntity, nullptr));

    ASSERT_TRUE(hxBrittleFracture::ModelCallback(&glass->renderEntity, &view));
    ASSERT_EQ(model->surfaces.size(), 2u);
    EXPECT_EQ(model->surfaces[0].surfaceId, 0);
    EXPECT_EQ(model->surfaces[1].surfaceId, 1);
    // Two squares: two triangles each, vertices of their own, in world space.
    EXPECT_EQ(model->surfaces[0].geometry->numVerts, 12);
    EXPECT_EQ(model->surfaces[0].geometry->numIndexes, 12);
    // Surface 1 is added even with no vertices in it, so the model has two surfaces either way.
    EXPECT_EQ(model->surfaces[1].geometry->numVerts, 0);
    EXPECT_EQ(model->surfaces[0].geometry->verts[0].color[3], 255);
    // The second shard is centred at y = 10 and reaches 5 further.
    EXPECT_FLOAT_EQ(model->surfaces[0].geometry->bounds[1].y, 15.0f);
    // A second view in the same game time shares the rebuild.
    glass->snapshotDirty = true;
    EXPECT_FALSE(hxBrittleFracture::ModelCallback(&glass->renderEntity, &view));

    // Fading: opaque to 2 s after the release, half at 3.5 s.
    const struct {
        int since;
        float fade;
    } fades[] = {{0, 1.0f}, {2000, 1.0f}, {3500, 0.5f}, {5000, 0.0f}};
    hxGlassShard probe;
    probe.releaseTime = 1000;
    // The fade falls in a straight line from 2000 to 5000 ms after release: at 3500 it is (5000 -
    // 3500) / 3000 = 0.5.
    for (const auto& f : fades) EXPECT_FLOAT_EQ(hxBrittleFracture::ShardFade(probe, 1000 + f.since), f.fade) << f.since;
    // A shard that was never released stays opaque at any time; -1 must not be read as a release
    // long ago.
    probe.releaseTime = -1;
    EXPECT_FLOAT_EQ(hxBrittleFracture::ShardFade(probe, 99999), 1.0f);

    glass->ReleaseShard(glass->shardList[0], hxVec3(0, 0, 0), hxVec3(0, 0, 0), 0.0f, gameLocal.gameTime - 3500);
    // The clock has to move, or the once-per-time rule would refuse this rebuild.
    gameLocal.gameTime += 16;
    glass->snapshotDirty = true;
    ASSERT_TRUE(hxBrittleFracture::ModelCallback(&glass->renderEntity, &view));
    const hxDrawVert& faded = model->surfaces[0].geometry->verts[0];
    // The shard is now 3516 ms past release: (5000 - 3516) / 3000 is about 0.495, or 126 of 255,
    // hence the tolerance of 2. Red fades along with alpha, as the next check shows.
    EXPECT_NEAR(faded.color[3], 127, 2);
    EXPECT_NEAR(faded.color[0], 127, 2);

    // An entity number without an entity is a game error.
    hxRenderEntityParms stray = glass->renderEntity;
    stray.entityNum = MAX_GENTITIES - 3;
    EXPECT_THROW(hxBrittleFracture::ModelCallback(&stray, &view), hxException);
}

TEST_F(BrittleFractureTest, ASaveKeepsShardsNeighboursDecalsAndReleasedBodies) {
    PaneOf({});
    hxBrittleFracture* glass = Glass();
    // The three shards end up in different states: shard 0 released, shard 1 intact and linked,
    // shard 2 intact with a decal.
    AddSquareShards(glass, {{0, 0}, {1, 0}, {2, 0}});
    glass->holeSize = 4.0f;
    // The 4-unit decal covers y from 18 to 22, inside shard 2, which spans 15 to 25.
    glass->StampDecal(hxVec3(0, 20, 0), hxVec3(-1, 0, 0), gameLocal.gameTime, nullptr);
    glass->ReleaseShard(glass->shardList[0], hxVec3(0, 0, 0), hxVec3(1, 0, 0), 50.0f, gameLocal.gameTime);

    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { glass->Save(&save); });
    // Spawned from the empty pane, so it has no shards before Restore(), and under its own name
    // because the first glass is still there.
    hxBrittleFracture* copy = Glass({{"name", "glass_2"}});
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    copy->Restore(&restore);
    ASSERT_EQ(copy->shardList.Num(), 3);
    EXPECT_GE(copy->shardList[0]->releaseTime, 0);
    // A released shard must get its clip model back in its own body, and an intact one in the
    // shared physics under its list index.
    EXPECT_EQ(copy->shardList[0]->clipModel, copy->shardList[0]->bodyPhysics.ClipModelAt(0));
    EXPECT_EQ(copy->shardList[1]->clipModel, copy->intactPhysics.ClipModelAt(1));
    ASSERT_EQ(copy->shardList[1]->neighbourShards.Num(), 1);
    // The link has to lead to the copy's own shard, not to the original's, which is still alive in
    // this test.
    EXPECT_EQ(copy->shardList[1]->neighbourShards[0], copy->shardList[2]);
    EXPECT_EQ(copy->shardList[2]->decalWindings.Num(), 1);
    // The physics object is a member of the entity, so the pointer must be set to the copy's own
    // member again.
    EXPECT_EQ(copy->physics, &copy->intactPhysics);
    EXPECT_FLOAT_EQ(copy->holeSize, 4.0f);
}
