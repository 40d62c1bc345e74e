// The clip world's sector grid: where points fall, linking and unlinking, the touch queries and
// their limits, and clip worlds of two instances sharing the link pool.
#include "matchmod/player/Player.h"
#include "tests/matchmod/physics/ClipFixture.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace {

class ClipGridTest : public ClipFixture {
protected:
    // A floor 6400 units wide on x and y: sectors are 100 units.
    void LoadWideWorld() { LoadWorld({{hxVec3(0, 0, -16), hxVec3(6400, 6400, 0)}}); }
    int SectorX(float x) { return Clip().SectorRange(hxBounds(hxVec3(x, 10, 0), hxVec3(x, 10, 0))).minX; }
    int CountLinks(const hxClipModel& model) {
        int n = 0;
        for (const hxClipLink* link = model.links; link != nullptr; link = link->nextOfModel) n++;
        return n;
    }
    bool Printed(const std::string& text) const { return TestCommon().printed.find(text) != std::string::npos; }
    // The entity a point trace along the path meets first, if any.
    const hxEntity* EntityHit(const hxVec3& from, const hxVec3& to, int mask) {
        hxTrace trace;
        Clip().TraceTranslation(trace, from, to, nullptr, hxMat3::IDENTITY, mask, nullptr);
        const int n = trace.contact.entityNumber;
        return trace.fraction < 1.0f && n >= 0 && n < MAX_GENTITIES ? gameLocal.entities[n] : nullptr;
    }
    int CountTouching(const hxBounds& bounds, int mask) {
        hxClipModel* list[8];
        return Clip().ClipModelsTouchingBounds(bounds, mask, list, 8);
    }
};

TEST_F(ClipGridTest, PointsFallIntoTheSectorWhoseCellHoldsThemAndBordersRoundToEven) {
    LoadWideWorld();
    EXPECT_TRUE(Printed("map bounds are (6400.0, 6400.0, 16.0)\nmax clip sector is (0.0, 0.0, 0.0)\n"));
    EXPECT_FLOAT_EQ(Clip().sectorOffset.x, 50.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float x;
        int sector;
    } cases[] = {{150, 1}, {100, 0}, {300, 2}, {6400, 63}, {-50, 0}, {9000, 63}, {1e30f, 63}, {-inf, 0}, {nan, 0}};
    for (const auto& c : cases) EXPECT_EQ(SectorX(c.x), c.sector) << c.x;
}

// Around every cell border and tie of the grid, and a little outside it, a point's sector is the
// one rounding to nearest (even on a tie) of its scaled coordinate gives, clamped to the grid.
TEST_F(ClipGridTest, EveryPointFallsIntoTheSectorRoundingToNearestEvenGives) {
    LoadWideWorld();
    const float offset = Clip().sectorOffset.x;
    const float scale = Clip().sectorScale.x;
    const auto expected = [&](float x) {
        const float s = std::nearbyint((x - offset) * scale);
        return s >= 0.0f ? static_cast<int>(std::min(s, 63.0f)) : 0;
    };
    int checked = 0;
    for (int k = -3; k <= 67; k++) {
        const float border = offset + (static_cast<float>(k) + 0.5f) / scale;
        float x = border;
        for (int step = 0; step < 8; step++) x = std::nextafter(x, -1e9f);
        for (int step = 0; step < 16; step++, x = std::nextafter(x, 1e9f), checked++) {
            ASSERT_EQ(SectorX(x), expected(x)) << x;
        }
        const float middle = offset + static_cast<float>(k) / scale;
        ASSERT_EQ(SectorX(middle), expected(middle)) << middle;
    }
    EXPECT_EQ(checked, 71 * 16);
}

TEST_F(ClipGridTest, AWorldWithoutExtentGetsUnitSectorsAndAWarning) {
    // The map has no world at all here: no collision model was loaded.
    gameLocal.mapFileName = "maps/none";
    gameLocal.AddClipWorld(0);
    EXPECT_FLOAT_EQ(Clip().sectorScale.x, 1.0f);
    EXPECT_FLOAT_EQ(Clip().sectorScale.y, 1.0f);
    bool warned = false;
    for (const std::string& w : TestCommon().warnings) warned |= w.find("hxClip::Init") != std::string::npos;
    EXPECT_TRUE(warned);
    // Models still link and are found.
    hxEntity* box = BoxThing(hxBounds(hxVec3(-4, -4, -4), hxVec3(4, 4, 4)), hxVec3(10, 20, 0));
    hxEntity* found[4];
    EXPECT_EQ(Clip().EntitiesTouchingBounds(hxBounds(hxVec3(5, 15, -1), hxVec3(6, 16, 1)), -1, found, 4), 1);
    EXPECT_EQ(found[0], box);
}

TEST_F(ClipGridTest, LinkingFilesAModelIntoEverySectorItsBoundsCover) {
    LoadWideWorld();
    // 180 wide centred on a corner of four cells: with the margin it covers 4 sectors.
    BoxThing(hxBounds(hxVec3(-90, -90, 0), hxVec3(90, 90, 10)), hxVec3(1000, 1000, 0), CONTENTS_BODY);
    hxClipModel& model = LastModel();
    EXPECT_EQ(CountLinks(model), 4);
    EXPECT_EQ(model.absoluteBounds, hxBounds(hxVec3(909, 909, -1), hxVec3(1091, 1091, 11)));
    EXPECT_EQ(Clip().SectorAt(9, 9)->contents, CONTENTS_BODY);
    hxClipModel* list[8];
    EXPECT_EQ(Clip().ClipModelsTouchingBounds(hxBounds(hxVec3(850, 850, 0), hxVec3(1150, 1150, 5)), -1, list, 8), 1);

    // Linking again leaves only the new links; unlinking clears the sectors' contents.
    model.LinkIntoSectors(model.entity, 0, hxVec3(3000, 3000, 0), hxMat3::IDENTITY);
    EXPECT_EQ(CountLinks(model), 4);
    EXPECT_EQ(Clip().SectorAt(9, 9)->contents, 0);
    EXPECT_EQ(Clip().SectorAt(9, 9)->links, nullptr);
    model.UnlinkFromSectors();
    model.UnlinkFromSectors();
    EXPECT_FALSE(model.IsLinked());
    EXPECT_EQ(Clip().SectorAt(29, 29)->contents, 0);
    EXPECT_EQ(Clip().NumLinked(), 0);

    // A change of contents reaches the sectors only through the refresh.
    model.LinkIntoSectors(model.entity, 0, hxVec3(3000, 3000, 0), hxMat3::IDENTITY);
    model.SetContents(CONTENTS_WATER);
    EXPECT_EQ(Clip().SectorAt(29, 29)->contents, CONTENTS_WATER);

    // No entity, no link; the same for an entity whose clip world does not exist.
    hxClipModel loose(hxBounds(hxVec3(-1, -1, -1), hxVec3(1, 1, 1)), CONTENTS_SOLID);
    loose.LinkIntoSectors(nullptr, 0, hxVec3(100, 100, 0), hxMat3::IDENTITY);
    EXPECT_FALSE(loose.IsLinked());
    hxEntity* elsewhere = Spawn<hxEntity>();
    elsewhere->AssignClipWorld(5);
    loose.LinkIntoSectors(elsewhere, 0, hxVec3(100, 100, 0), hxMat3::IDENTITY);
    EXPECT_FALSE(loose.IsLinked());
}

TEST_F(ClipGridTest, SectorsEmptiedAndFilledAgainAreSearchedAgain) {
    // The queries step over sectors with no contents: each change must reach what they look at.
    LoadWideWorld();
    const hxBounds small(hxVec3(-4, -4, -4), hxVec3(4, 4, 4));
    hxEntity* a = BoxThing(small, hxVec3(1040, 1050, 50));
    hxClipModel& first = LastModel();
    hxEntity* b = BoxThing(small, hxVec3(1060, 1050, 50));
    hxClipModel& second = LastModel();
    hxEntity* c = BoxThing(small, hxVec3(5050, 1050, 50));
    hxClipModel& far = LastModel();
    // A trace along a row of sectors long enough to be walked along its path, and a box over it.
    auto hit = [&] { return EntityHit(hxVec3(100, 1050, 50), hxVec3(6000, 1050, 50), -1); };
    auto touching = [&] { return CountTouching(hxBounds(hxVec3(100, 1000, 0), hxVec3(6000, 1100, 100)), -1); };
    const struct {
        const char* step;
        std::function<void()> change;
        const hxEntity* hit;
        int touching;
    } steps[] = {
        {"linked", [] {}, a, 3},
        {"one of two in a sector gone", [&] { first.UnlinkFromSectors(); }, b, 2},
        {"the sector emptied", [&] { second.UnlinkFromSectors(); }, c, 1},
        {"filled again", [&] { first.LinkIntoSectors(a, 0, hxVec3(1040, 1050, 50), hxMat3::IDENTITY); }, a, 2},
        {"moved on", [&] { first.LinkIntoSectors(a, 0, hxVec3(3050, 1050, 50), hxMat3::IDENTITY); }, a, 2},
        {"no contents left in the row",
         [&] {
             first.UnlinkFromSectors();
             far.SetContents(0);
         },
         nullptr, 0},
        {"contents back", [&] {
             far.SetContents(CONTENTS_SOLID);
         },
         c, 1},
    };
    for (const auto& s : steps) {
        s.change();
        EXPECT_EQ(hit(), s.hit) << s.step;
        EXPECT_EQ(touching(), s.touching) << s.step;
    }
}

TEST_F(ClipGridTest, QueriesFindAMaskOnlyWhileSomeSectorHoldsIt) {
    // A query whose mask no sector holds returns at once: every change of a sector's contents
    // must reach that answer, for long paths, short paths and touch boxes alike.
    LoadWideWorld();
    const hxBounds small(hxVec3(-4, -4, -4), hxVec3(4, 4, 4));
    hxEntity* a = BoxThing(small, hxVec3(1040, 1050, 50), CONTENTS_BODY);
    hxClipModel& first = LastModel();
    hxEntity* b = BoxThing(small, hxVec3(1060, 1050, 50), CONTENTS_BODY);
    hxClipModel& second = LastModel();
    auto hit = [&](const hxVec3& from, const hxVec3& to) { return EntityHit(from, to, CONTENTS_OPAQUE); };
    auto touching = [&] {
        return CountTouching(hxBounds(hxVec3(1000, 1000, 0), hxVec3(1100, 1100, 100)), CONTENTS_OPAQUE);
    };
    const auto setContents = [](hxClipModel& model, int contents) {
        model.SetContents(contents);
    };
    const struct {
        const char* step;
        std::function<void()> change;
        const hxEntity* hit;
        int touching;
    } steps[] = {
        {"bodies only", [] {}, nullptr, 0},
        {"the first made opaque", [&] { setContents(first, CONTENTS_OPAQUE | CONTENTS_BODY); }, a, 1},
        {"the second as well", [&] { setContents(second, CONTENTS_OPAQUE); }, a, 2},
        {"the first a body again", [&] { setContents(first, CONTENTS_BODY); }, b, 1},
        {"the second unlinked", [&] { second.UnlinkFromSectors(); }, nullptr, 0},
        {"linked again", [&] { second.LinkIntoSectors(b, 0, hxVec3(1060, 1050, 50), hxMat3::IDENTITY); }, b, 1},
        {"moved away", [&] { second.LinkIntoSectors(b, 0, hxVec3(5060, 5050, 50), hxMat3::IDENTITY); }, nullptr, 0},
    };
    for (const auto& s : steps) {
        s.change();
        EXPECT_EQ(hit(hxVec3(100, 1050, 50), hxVec3(6000, 1050, 50)), s.hit) << s.step << ", a long path";
        EXPECT_EQ(hit(hxVec3(1000, 1050, 50), hxVec3(1100, 1050, 50)), s.hit) << s.step << ", a short path";
        EXPECT_EQ(touching(), s.touching) << s.step;
    }
}

TEST_F(ClipGridTest, TouchQueriesSeeFacesButNotGapsAndSkipDisabledOrOtherContents) {
    LoadWideWorld();
    BoxThing(hxBounds(hxVec3(0, 0, 0), hxVec3(10, 10, 10)), hxVec3(500, 500, 0), CONTENTS_BODY);
    hxClipModel& model = LastModel();
    hxClipModel* list[4];
    const struct {
        float minX;   // of a query box 5 wide beside the model on x
        int mask;
        bool enabled;
        int found;
    } cases[] = {
        {512.0f, -1, true, 1},               // linked bounds end at 511, the grown query starts at 511
        {513.0f, -1, true, 0},               // the grown query starts 1 beyond the linked bounds
        {512.0f + 0.1f, -1, true, 0},        // 2.1 short of the model's bounds with both margins
        {505.0f, CONTENTS_SOLID, true, 0},   // other contents
        {505.0f, CONTENTS_BODY, false, 0},   // disabled
        {505.0f, CONTENTS_BODY, true, 1},
    };
    for (const auto& c : cases) {
        model.enabled = c.enabled;
        const hxBounds query(hxVec3(c.minX, 500, 0), hxVec3(c.minX + 5, 505, 5));
        EXPECT_EQ(Clip().ClipModelsTouchingBounds(query, c.mask, list, 4), c.found) << c.minX << " " << c.mask;
    }
    // Cleared bounds find nothing.
    hxBounds cleared;
    cleared.Clear();
    EXPECT_EQ(Clip().ClipModelsTouchingBounds(cleared, -1, list, 4), 0);
}

TEST_F(ClipGridTest, EntityListsStopAtTheirCountWithAWarning) {
    LoadWideWorld();
    for (int i = 0; i < 5; i++) BoxThing(hxBounds(hxVec3(-4, -4, -4), hxVec3(4, 4, 4)), hxVec3(100 + 10.0f * i, 100, 0));
    hxEntity* one = Spawn<hxEntity>();
    for (int i = 0; i < 5; i++) {
        auto model = std::make_unique<hxClipModel>(hxBounds(hxVec3(-4, -4, -4), hxVec3(4, 4, 4)), CONTENTS_SOLID);
        model->LinkIntoSectors(one, i, hxVec3(100 + 10.0f * i, 3000, 0), hxMat3::IDENTITY);
        models.push_back(std::move(model));
    }
    hxEntity* list[8];
    TestCommon().Clear();
    EXPECT_EQ(Clip().EntitiesTouchingBounds(hxBounds(hxVec3(90, 90, -5), hxVec3(150, 110, 5)), -1, list, 3), 3);
    ASSERT_EQ(TestCommon().warnings.size(), 1u);
    EXPECT_NE(TestCommon().warnings[0].find("hxClip::EntitiesTouchingBounds: max count"), std::string::npos);
    TestCommon().Clear();
    EXPECT_EQ(Clip().EntitiesTouchingBounds(hxBounds(hxVec3(90, 2990, -5), hxVec3(150, 3010, 5)), -1, list, 3), 1);
    EXPECT_EQ(list[0], one);
    EXPECT_TRUE(TestCommon().warnings.empty());
    // Players only: the boxes are no players.
    hxPlayer* players[8];
    EXPECT_EQ(Clip().PlayersTouchingBounds(hxBounds(hxVec3(90, 90, -5), hxVec3(150, 110, 5)), -1, players, 8), 0);
}

TEST_F(ClipGridTest, RemovingOneClipWorldLeavesTheOtherAndItsLinks) {
    LoadWideWorld();
    gameLocal.AddClipWorld(1);
    hxEntity* stays = BoxThing(hxBounds(hxVec3(-4, -4, -4), hxVec3(4, 4, 4)), hxVec3(200, 200, 0));
    hxTraceModel box;
    box.SetupBox(hxBounds(hxVec3(-4, -4, -4), hxVec3(4, 4, 4)));
    Thing(box, hxVec3(200, 200, 0), CONTENTS_SOLID, hxMat3::IDENTITY, 1);
    hxClipModel& gone = LastModel();
    EXPECT_EQ(gone.LinkedWorld(), gameLocal.clipWorlds[1]);
    // The world of the removed instance lets go of what is still linked into it; the pool stays.
    gameLocal.RemoveClipWorld(1);
    EXPECT_FALSE(gone.IsLinked());
    EXPECT_GT(clipLinkAllocator.NumBlocks(), 0);
    hxEntity* found[4];
    EXPECT_EQ(Clip().EntitiesTouchingBounds(hxBounds(hxVec3(190, 190, -5), hxVec3(210, 210, 5)), -1, found, 4), 1);
    EXPECT_EQ(found[0], stays);
    // Moving a model is unlink and link: it still works after the other world went.
    models[0]->LinkIntoSectors(stays, 0, hxVec3(400, 400, 0), hxMat3::IDENTITY);
    EXPECT_EQ(Clip().EntitiesTouchingBounds(hxBounds(hxVec3(390, 390, -5), hxVec3(410, 410, 5)), -1, found, 4), 1);
    // The last world takes the pool with it.
    models.clear();
    gameLocal.RemoveAllClipWorlds();
    EXPECT_EQ(clipLinkAllocator.NumBlocks(), 0);
}

TEST_F(ClipGridTest, StatisticsCountTracesAndNeverMotions) {
    LoadWideWorld();
    BoxThing(hxBounds(hxVec3(-4, -4, -4), hxVec3(4, 4, 4)), hxVec3(200, 200, 50));
    Clip().ResetStatistics();
    hxTrace trace;
    hxClipModel& shape = hxClipModel::ScratchBoxModel();
    const hxRotation turn(hxVec3(200, 100, 50), hxVec3(0, 0, 1), 90.0f);
    Clip().TraceTranslation(trace, hxVec3(200, 100, 50), hxVec3(200, 300, 50), nullptr, hxMat3::IDENTITY, -1, nullptr);
    Clip().TraceMotion(trace, hxVec3(200, 100, 50), hxVec3(200, 300, 50), turn, &shape, hxMat3::IDENTITY, -1, nullptr);
    EXPECT_GT(Clip().translationCount, 1);
    EXPECT_GT(Clip().rotationCount, 0);
    EXPECT_EQ(Clip().motionCount, 0);
    TestCommon().Clear();
    Clip().PrintStatistics();
    EXPECT_NE(TestCommon().printed.find("m=0  , render=0  ,"), std::string::npos) << TestCommon().printed;
    Clip().ResetStatistics();
    EXPECT_EQ(Clip().translationCount + Clip().rotationCount + Clip().contentsCount + Clip().contactsCount, 0);
}

}  // namespace

namespace {

class ClipRelinkTest : public ClipFixture {
protected:
    void SetUp() override {
        ClipFixture::SetUp();
        // Sectors 100 units wide, as in the grid tests.
        LoadWorld({{hxVec3(0, 0, -16), hxVec3(6400, 6400, 0)}});
    }
    std::vector<const hxClipLink*> LinksOf(const hxClipModel& model) {
        std::vector<const hxClipLink*> out;
        for (const hxClipLink* link = model.links; link != nullptr; link = link->nextOfModel) out.push_back(link);
        return out;
    }
    // The models of a sector, front first.
    std::vector<const hxClipModel*> SectorModels(int x, int y) {
        std::vector<const hxClipModel*> out;
        for (const hxClipLink* link = Clip().SectorAt(x, y)->links; link != nullptr; link = link->nextInSector) {
            out.push_back(link->clipModel);
        }
        return out;
    }
};

}  // namespace

// A model that moves within the sectors it covers keeps its links but comes to the front of
// each sector, as a full relink would put it; its linked bounds follow the move. Leaving its
// sectors, or a change of contents, relinks it anew.
TEST_F(ClipRelinkTest, AMoveWithinTheSameSectorsKeepsTheLinksInTheOrderOfAFullRelink) {
    const hxBounds box(hxVec3(-20, -20, 0), hxVec3(20, 20, 40));
    BoxThing(box, hxVec3(1000, 1000, 0), CONTENTS_BODY);
    hxClipModel& first = LastModel();
    BoxThing(box, hxVec3(1010, 1000, 0), CONTENTS_SOLID);
    hxClipModel& second = LastModel();
    const std::vector<const hxClipLink*> before = LinksOf(first);
    ASSERT_EQ(before.size(), 4u);
    ASSERT_EQ(SectorModels(9, 9), (std::vector<const hxClipModel*>{&second, &first}));

    first.LinkIntoSectors(first.entity, 0, hxVec3(1005, 1003, 2), hxMat3::IDENTITY);
    EXPECT_EQ(LinksOf(first), before);
    for (int x = 9; x <= 10; x++) {
        for (int y = 9; y <= 10; y++) {
            EXPECT_EQ(SectorModels(x, y), (std::vector<const hxClipModel*>{&first, &second})) << x << " " << y;
            EXPECT_EQ(Clip().SectorAt(x, y)->contents, CONTENTS_BODY | CONTENTS_SOLID);
        }
    }
    EXPECT_EQ(first.absoluteBounds, hxBounds(hxVec3(984, 982, 1), hxVec3(1026, 1024, 43)));
    EXPECT_EQ(Clip().NumLinked(), 2);
    hxClipModel* found[4];
    EXPECT_EQ(Clip().ClipModelsTouchingBounds(hxBounds(hxVec3(1024, 1000, 0), hxVec3(1025, 1001, 1)), CONTENTS_BODY,
                                              found, 4),
              1);

    // Into other sectors: new links, the old sectors keep only the other model.
    first.LinkIntoSectors(first.entity, 0, hxVec3(3000, 3000, 0), hxMat3::IDENTITY);
    EXPECT_EQ(SectorModels(9, 9), (std::vector<const hxClipModel*>{&second}));
    EXPECT_EQ(Clip().SectorAt(9, 9)->contents, CONTENTS_SOLID);
    EXPECT_EQ(SectorModels(29, 29), (std::vector<const hxClipModel*>{&first}));

    // New contents in place: the sectors take them, the old ones go.
    first.contents = CONTENTS_WATER;
    first.LinkIntoSectors(first.entity, 0, hxVec3(3000, 3000, 0), hxMat3::IDENTITY);
    EXPECT_EQ(Clip().SectorAt(29, 29)->contents, CONTENTS_WATER);
    EXPECT_EQ(Clip().NumLinked(), 2);
}

// Models over the same four sectors moving in turn within them, each keeping its links: the
// one that moved last heads every sector, whether the one ahead of it came in anew or by
// keeping its own links, and the sectors hold the models newest first, as full relinks would.
TEST_F(ClipRelinkTest, ModelsKeepingTheirLinksInTurnComeToTheFrontEachTime) {
    const hxBounds box(hxVec3(-20, -20, 0), hxVec3(20, 20, 40));
    const hxVec3 starts[] = {hxVec3(1000, 1000, 0), hxVec3(1010, 1000, 0), hxVec3(1005, 1010, 0)};
    std::vector<hxClipModel*> moved;
    for (const hxVec3& start : starts) {
        BoxThing(box, start, CONTENTS_BODY);
        moved.insert(moved.begin(), &LastModel());
    }
    const std::vector<hxClipModel*> all(moved.rbegin(), moved.rend());
    // Which model moves at each step: again at once, after one other, after both.
    const int turns[] = {0, 0, 1, 0, 2, 2, 1, 1, 0, 2, 0, 1};
    int step = 0;
    for (const int turn : turns) {
        hxClipModel& model = *all[size_t(turn)];
        const hxVec3 nudge(step % 2 == 0 ? 1.0f : -1.0f, 0.5f, 0.0f);
        model.LinkIntoSectors(model.entity, 0, model.origin + nudge, hxMat3::IDENTITY);
        moved.erase(std::find(moved.begin(), moved.end(), &model));
        moved.insert(moved.begin(), &model);
        const std::vector<const hxClipModel*> expected(moved.begin(), moved.end());
        for (int x = 9; x <= 10; x++) {
            for (int y = 9; y <= 10; y++) EXPECT_EQ(SectorModels(x, y), expected) << "step " << step << " at " << x << " " << y;
        }
        step++;
    }
}

// A relink at the very placement it was linked at keeps the links and comes to the front as
// ever; a new box, axis or origin in place (the same sectors) gives the linked bounds of that
// placement, never those of the last one.
TEST_F(ClipRelinkTest, ARelinkInPlaceTakesAChangedBoxOrAxis) {
    const hxBounds box(hxVec3(-20, -20, 0), hxVec3(20, 20, 40));
    BoxThing(box, hxVec3(1000, 1000, 0), CONTENTS_BODY);
    hxClipModel& first = LastModel();
    BoxThing(box, hxVec3(1010, 1000, 0), CONTENTS_SOLID);
    hxClipModel& second = LastModel();
    const std::vector<const hxClipLink*> before = LinksOf(first);
    first.LinkIntoSectors(first.entity, 0, first.origin, first.axis);
    EXPECT_EQ(LinksOf(first), before);
    EXPECT_EQ(SectorModels(9, 9), (std::vector<const hxClipModel*>{&first, &second}));

    const hxMat3 turned = hxAngles(0.0f, 90.0f, 0.0f).ToMat3();
    const struct {
        hxBounds bounds;
        hxMat3 axis;
        hxVec3 origin;
    } placements[] = {
        {hxBounds(hxVec3(-10, -20, 0), hxVec3(20, 20, 30)), hxMat3::IDENTITY, hxVec3(1000, 1000, 0)},
        {hxBounds(hxVec3(-10, -20, 0), hxVec3(20, 20, 30)), turned, hxVec3(1000, 1000, 0)},
        {hxBounds(hxVec3(-10, -20, 0), hxVec3(20, 20, 30)), turned, hxVec3(1000, 1000, -0.0f)},
        {hxBounds(hxVec3(-10, -20, 0), hxVec3(20, 20, 30)), turned, hxVec3(1001, 1000, 0)},
    };
    for (const auto& p : placements) {
        first.bounds = p.bounds;
        first.LinkIntoSectors(first.entity, 0, p.origin, p.axis);
        hxBounds expected;
        expected.FromTransformedBounds(p.bounds, p.origin, p.axis);
        expected[0] -= CLIP_BOUNDS_MARGIN;
        expected[1] += CLIP_BOUNDS_MARGIN;
        EXPECT_EQ(first.absoluteBounds, expected) << p.origin.x << " " << p.axis[0].x;
        EXPECT_EQ(LinksOf(first), before);
    }
}

namespace {

// Every sector's models front first and its contents, and each model's own links in order.
struct GridPicture {
    std::vector<std::vector<const hxClipModel*>> sectorModels;
    std::vector<int> sectorContents;
    std::vector<std::vector<const hxClipSector*>> modelSectors;
    bool operator==(const GridPicture&) const = default;
};

}  // namespace

// Models walking across sector edges (small ones over one to four sectors, one over 35 whose
// moves often reach past an 8 x 8 window of sectors, a wide one over more than a relink keeps
// links for, now and then a change of contents or a jump across the map) leave the grid as
// unlinking and linking the moved model anew would: each step is checked against that full relink.
TEST_F(ClipRelinkTest, CrossingSectorEdgesLeavesTheGridAsAFullRelink) {
    const hxBounds sizes[] = {
        hxBounds(hxVec3(-20, -20, 0), hxVec3(20, 20, 40)),
        hxBounds(hxVec3(-60, -40, 0), hxVec3(60, 40, 40)),
        hxBounds(hxVec3(-5, -5, 0), hxVec3(5, 5, 10)),
        hxBounds(hxVec3(-450, -350, 0), hxVec3(450, 350, 40)),
        hxBounds(hxVec3(-320, -220, 0), hxVec3(320, 220, 40)),
    };
    constexpr int MODELS = 10;
    std::vector<hxVec3> at;
    for (int i = 0; i < MODELS; i++) {
        at.emplace_back(1000.0f + 37.0f * float(i), 1000.0f + 23.0f * float(i % 3), 0.0f);
        BoxThing(sizes[i % 5], at.back(), i % 2 == 0 ? CONTENTS_BODY : CONTENTS_SOLID);
    }
    auto picture = [&] {
        GridPicture p;
        for (int y = 0; y < CLIP_SECTORS_PER_AXIS; y++) {
            for (int x = 0; x < CLIP_SECTORS_PER_AXIS; x++) {
                p.sectorModels.push_back(SectorModels(x, y));
                p.sectorContents.push_back(Clip().SectorAt(x, y)->contents);
            }
        }
        for (const auto& model : models) {
            std::vector<const hxClipSector*> sectors;
            for (const hxClipLink* link : LinksOf(*model)) sectors.push_back(link->sector);
            p.modelSectors.push_back(sectors);
        }
        return p;
    };
    uint32_t seed = 12345u;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    int shifted = 0;
    // Shifts whose old and new sectors together fit 8 x 8 sectors, and those that do not.
    int withinWindow = 0;
    int beyondWindow = 0;
    for (int step = 0; step < 600; step++) {
        const int i = int(next() % MODELS);
        hxClipModel& model = *models[size_t(i)];
        hxVec3& origin = at[size_t(i)];
        const float reach = next() % 12 == 0 ? 2000.0f : 80.0f;
        origin.x = std::clamp(origin.x + float(int(next() % 161) - 80) * reach / 80.0f, 600.0f, 5800.0f);
        origin.y = std::clamp(origin.y + float(int(next() % 161) - 80) * reach / 80.0f, 600.0f, 5800.0f);
        if (next() % 16 == 0) model.contents = model.contents == CONTENTS_BODY ? CONTENTS_SOLID : CONTENTS_BODY;
        const hxClipSectorRange before = Clip().SectorRange(model.absoluteBounds);
        model.LinkIntoSectors(model.entity, 0, at[size_t(i)], hxMat3::IDENTITY);
        const hxClipSectorRange after = Clip().SectorRange(model.absoluteBounds);
        if (before.minX != after.minX || before.minY != after.minY || before.maxX != after.maxX ||
            before.maxY != after.maxY) {
            shifted++;
            const int width = std::max(before.maxX, after.maxX) - std::min(before.minX, after.minX) + 1;
            const int height = std::max(before.maxY, after.maxY) - std::min(before.minY, after.minY) + 1;
            (width <= 8 && height <= 8 ? withinWindow : beyondWindow)++;
        }
        const GridPicture moved = picture();
        model.UnlinkFromSectors();
        model.LinkIntoSectors(model.entity, 0, at[size_t(i)], hxMat3::IDENTITY);
        ASSERT_TRUE(moved == picture()) << "step " << step << " model " << i;
        ASSERT_EQ(Clip().NumLinked(), MODELS);
    }
    EXPECT_GT(shifted, 300);
    EXPECT_GT(withinWindow, 150);
    EXPECT_GT(beyondWindow, 50);
    // Queries see the same: every sector's contents bits are found where they lie.
    hxClipModel* found[MODELS];
    for (int i = 0; i < MODELS; i++) {
        const hxClipModel& model = *models[size_t(i)];
        const hxBounds& b = model.absoluteBounds;
        EXPECT_GE(Clip().ClipModelsTouchingBounds(hxBounds(b[0] + hxVec3(2, 2, 2), b[1] - hxVec3(2, 2, 2)),
                                                  model.contents, found, MODELS),
                  1);
    }
}
