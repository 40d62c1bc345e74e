// Debug drawing: records live until a clear at or past their time, nothing is kept while the
// engine forbids debug drawing, and the shapes' line, polygon and text counts.
#include "baselib/Lib.h"
#include "baselib/geometry/Box.h"
#include "baselib/geometry/Frustum.h"
#include "baselib/geometry/Sphere.h"
#include "baselib/geometry/Winding.h"
#include "framework/console/CVar.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/support/NullCommon.h"
#include "tests/support/RealCVars.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// Draws debug shapes into a world and inspects the lists of lines, polygons and texts that result.
// ClearDebugOlderThan both sets the world's debug time and drops what has expired by then; a
// record drawn afterwards expires at that time plus its own duration. Time 0 is special: it
// empties the lists and releases their storage whatever the records' times. The fixture puts its
// own common service in place, since the world asks that service whether debug drawing is allowed.
extern hxCVar r_debugArrowStep, r_debugSphereSubdivision, r_drawBoundInfo;

namespace {

// A silent common service with a switch for debug drawing, on by default. Printing and warnings
// are swallowed, while an error of either kind fails the test.
class hxDebugCommon final : public hxNullCommon {
public:
    bool DebugDrawEnabled() const override { return enabled; }
    void SetDebugDrawEnabled(bool value) override { enabled = value; }
    void Printf(const char*, ...) override {}
    void VPrintf(const char*, va_list) override {}
    void DeveloperPrintf(const char*, ...) override {}
    void DeveloperWarning(const char*, ...) override {}
    void Warning(const char*, ...) override {}
    void Error(const char*, ...) override { ADD_FAILURE() << "no error is expected"; }
    void FatalError(const char*, ...) override { ADD_FAILURE() << "no error is expected"; }
    bool enabled = true;
};

class RenderWorldDebugTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() { hxRealCVars::Stop(); }
    void SetUp() override {
        saved = hxLib::commonService;
        hxLib::commonService = &common;
    }
    void TearDown() override {
        // The values the line counts of the shapes rest on. The variables are shared by the whole
        // suite, so a test that changes one must not pass it on.
        r_debugArrowStep.SetInteger(120);
        r_drawBoundInfo.SetInteger(0);
        r_debugSphereSubdivision.SetInteger(2);
        // Put back before the fixture's members are destroyed, so the library never points at a
        // dead service.
        hxLib::commonService = saved;
    }
    int Lines() const { return static_cast<int>(world.DebugLines().size()); }
    hxDebugCommon common;
    hxCommon* saved = nullptr;
    hxRenderWorldLocal world;
    const hxVec4 red{1, 0, 0, 1};
};

TEST_F(RenderWorldDebugTest, RecordsLiveUntilAClearAtOrPastTheirTime) {
    world.ClearDebugOlderThan(100);
    world.DrawDebugLine(red, hxVec3(0, 0, 0), hxVec3(1, 0, 0), 0, true);
    world.DrawDebugLine(red, hxVec3(0, 0, 0), hxVec3(2, 0, 0), 50, false);
    ASSERT_EQ(Lines(), 2);
    // Drawn at time 100 with a duration of 0, so it expires at 100; the second line expires at 100
    // + 50.
    EXPECT_EQ(world.DebugLines()[0].lifeTime, 100);
    EXPECT_EQ(world.DebugLines()[1].lifeTime, 150);
    EXPECT_TRUE(world.DebugLines()[0].depthTest);
    // One short of the first line's time, so both stay; at 100 the first goes, as a record
    // expiring exactly then is dropped.
    world.ClearDebugOlderThan(99);
    EXPECT_EQ(Lines(), 2);
    world.ClearDebugOlderThan(100);
    ASSERT_EQ(Lines(), 1);
    EXPECT_EQ(world.DebugLines()[0].end, hxVec3(2, 0, 0));
    EXPECT_EQ(world.DebugLines().capacity(), 1u);   // shrunk to what it keeps
    hxWinding w(3);
    w.SetNumPoints(3);
    world.DrawDebugPolygon(red, w, 10, false);
    world.DrawDebugText("hello", hxVec3(0, 0, 0), 0.5f, red, hxMat3::IDENTITY, 1, 10, false);
    // The last clear set the time to 100, and the polygon lasts 10.
    EXPECT_EQ(world.DebugPolygons()[0].lifeTime, 110);
    EXPECT_EQ(world.DebugTexts()[0].text, "hello");
    // The remaining records expire at 110 and 150, yet time 0 drops them all.
    world.ClearDebugOlderThan(0);
    EXPECT_EQ(Lines(), 0);
    EXPECT_TRUE(world.DebugPolygons().empty());
    EXPECT_TRUE(world.DebugTexts().empty());
    // A clear of everything frees the storage too.
    EXPECT_EQ(world.DebugLines().capacity(), 0u);
    EXPECT_EQ(world.DebugPolygons().capacity(), 0u);
    EXPECT_EQ(world.DebugTexts().capacity(), 0u);
}

// Each polygon record owns its points: drawn from inline or heap windings, through the list's
// growth, the dropping of older records between newer ones, and a copy of the list.
TEST_F(RenderWorldDebugTest, PolygonRecordsKeepTheirOwnPointsThroughGrowthAndDropping) {
    constexpr int COUNT = 40;
    // Gives each corner of each polygon its own coordinates, so a point that ends up in the wrong
    // record shows: corner 3 of polygon 2 is (2, 3, 23).
    auto pointOf = [](int polygon, int corner) {
        const float p = static_cast<float>(polygon);
        const float c = static_cast<float>(corner);
        return hxVec3(p, c, p * 10.0f + c);
    };
    for (int i = 0; i < COUNT; i++) {
        hxFixedWinding inlinePoints;
        hxWinding heapPoints;
        // Even polygons come from a winding with inline storage and odd ones from the heap, so
        // copying is tested from both kinds. Sizes run from 3 to 7 points.
        hxWinding& w = i % 2 == 0 ? static_cast<hxWinding&>(inlinePoints) : heapPoints;
        for (int c = 0; c < 3 + i % 5; c++) w.insertPoint(pointOf(i, c), w.GetNumPoints());
        // Odd polygons outlive even ones.
        world.DrawDebugPolygon(red, w, i % 2 == 0 ? 10 : 20, false);
        // Spoils the source after drawing: a record that merely pointed at it would show this
        // corner.
        w[0] = hxVec3(-1, -1, -1);
    }
    auto check = [&](const std::vector<int>& expected, const char* when) {
        const auto& records = world.DebugPolygons();
        ASSERT_EQ(records.size(), expected.size()) << when;
        for (size_t r = 0; r < records.size(); r++) {
            const int i = expected[r];
            ASSERT_EQ(records[r].winding.GetNumPoints(), 3 + i % 5) << when << " " << i;
            for (int c = 0; c < 3 + i % 5; c++) {
                EXPECT_EQ(records[r].winding[c].ToVec3(), pointOf(i, c)) << when << " " << i;
            }
        }
    };
    std::vector<int> all, odd;
    for (int i = 0; i < COUNT; i++) {
        all.push_back(i);
        if (i % 2 != 0) odd.push_back(i);
    }
    check(all, "drawn");
    const auto copied = world.DebugPolygons();
    // Even polygons expire at 10 and odd ones at 20, so this drops every second record and the
    // kept ones have to close up.
    world.ClearDebugOlderThan(10);
    check(odd, "after the older ones dropped");
    EXPECT_EQ(world.DebugPolygons().capacity(), odd.size());
    // The 20 dropped windings are kept for reuse by later polygons.
    ASSERT_EQ(world.SpareDebugWindingCount(), static_cast<size_t>(COUNT / 2));
    // New polygons, some larger than any dropped one, are drawn into the dropped ones' storage
    // beside the kept ones.
    std::vector<int> again = odd;
    for (int i = COUNT; i < COUNT + COUNT / 2; i++) {
        hxWinding w;
        // A number divisible by 3 gets nine extra points: polygon 54 has 3 + 4 + 9 = 16, more than
        // the 7 a reused winding held at most, so its storage has to grow.
        for (int c = 0; c < 3 + i % 5 + (i % 3 == 0 ? 9 : 0); c++) w.insertPoint(pointOf(i, c), w.GetNumPoints());
        world.DrawDebugPolygon(red, w, 0, false);
        again.push_back(i);
    }
    // Twenty new polygons have used up the twenty spares.
    EXPECT_EQ(world.SpareDebugWindingCount(), 0u);
    const auto& records = world.DebugPolygons();
    ASSERT_EQ(records.size(), again.size());
    for (size_t r = 0; r < records.size(); r++) {
        const int i = again[r];
        const int corners = 3 + i % 5 + (i >= COUNT && i % 3 == 0 ? 9 : 0);
        ASSERT_EQ(records[r].winding.GetNumPoints(), corners) << i;
        for (int c = 0; c < corners; c++) EXPECT_EQ(records[r].winding[c].ToVec3(), pointOf(i, c)) << i;
    }
    ASSERT_EQ(copied.size(), static_cast<size_t>(COUNT));
    // Polygon 0 was dropped and its storage handed on, but the copied list still holds its points.
    EXPECT_EQ(copied[0].winding[1].ToVec3(), pointOf(0, 1));
    // Time 0 frees every record's storage, the spares' too.
    world.ClearDebugOlderThan(0);
    EXPECT_TRUE(world.DebugPolygons().empty());
    EXPECT_EQ(world.SpareDebugWindingCount(), 0u);
}

TEST_F(RenderWorldDebugTest, NothingIsKeptWhileDebugDrawingIsOff) {
    // The shapes must leave nothing behind either, though they are made of many lines.
    common.enabled = false;
    world.DrawDebugLine(red, hxVec3(0, 0, 0), hxVec3(1, 0, 0), 0, true);
    world.DrawDebugSphere(red, hxSphere(hxVec3(0, 0, 0), 5), 0, true);
    world.DrawDebugAxis(hxVec3(0, 0, 0), hxMat3::IDENTITY);
    world.DrawDebugText("x", hxVec3(0, 0, 0), 1, red, hxMat3::IDENTITY, 0, 0, false);
    EXPECT_EQ(Lines(), 0);
    EXPECT_TRUE(world.DebugTexts().empty());
}

TEST_F(RenderWorldDebugTest, ShapeLineCounts) {
    const struct {
        const char* what;
        std::function<void(hxRenderWorldLocal&)> draw;
        // Expected counts. At step 120 an arrow is its shaft and two lines for each of 360 / 120 =
        // 3 head steps, 7 in all. Bounds and a box have 12 edges, and a circle has one line per
        // step, so none for 0 steps.
        int lines, polygons, texts;
    } cases[] = {
        {"sphere at subdivision 2", [&](auto& w) { w.DrawDebugSphere(red, hxSphere(hxVec3(0, 0, 0), 8), 0, true); }, 64, 0, 0},
        {"bounds", [&](auto& w) { w.DrawDebugBounds(red, hxBounds(hxVec3(0, 0, 0), hxVec3(1, 2, 3)), hxVec3(0, 0, 0), 0, true); }, 12, 0, 0},
        {"cleared bounds", [&](auto& w) { hxBounds b; b.Clear(); w.DrawDebugBounds(red, b, hxVec3(0, 0, 0), 0, true); }, 0, 0, 0},
        {"arrow, step 120", [&](auto& w) { w.DrawDebugArrow(red, hxVec3(0, 0, 0), hxVec3(0, 0, 50), 4, 0); }, 7, 0, 0},
        {"circle of 12 steps", [&](auto& w) { w.DrawDebugCircle(red, hxVec3(0, 0, 0), hxVec3(0, 0, 1), 5, 12, 0, true); }, 12, 0, 0},
        {"circle of no steps", [&](auto& w) { w.DrawDebugCircle(red, hxVec3(0, 0, 0), hxVec3(0, 0, 1), 5, 0, 0, true); }, 0, 0, 0},
        {"box", [&](auto& w) { w.DrawDebugBox(red, hxBox(hxVec3(0, 0, 0), hxVec3(1, 1, 1), hxMat3::IDENTITY), 0); }, 12, 0, 0},
        {"cone", [&](auto& w) { w.DrawDebugCone(red, hxVec3(0, 0, 0), hxVec3(0, 0, 10), 0, 4, 0); }, 36, 0, 0},
        {"truncated cone", [&](auto& w) { w.DrawDebugCone(red, hxVec3(0, 0, 0), hxVec3(0, 0, 10), 2, 4, 0); }, 54, 0, 0},
        {"axis", [&](auto& w) { w.DrawDebugAxis(hxVec3(0, 0, 0), hxMat3::IDENTITY); }, 42, 0, 0},
        {"fan without an outer part", [&](auto& w) { w.DrawDebugFrustumShape(red, hxVec3(0, 0, 0), hxMat3::IDENTITY, 0.8f, 10, 0.5f, 0, 2.0f, 0); }, 0, 2, 0},
        {"fan with an outer part", [&](auto& w) { w.DrawDebugFrustumShape(red, hxVec3(0, 0, 0), hxMat3::IDENTITY, 0.8f, 10, 0.5f, 20, 0.5f, 0); }, 0, 4, 0},
    };
    for (const auto& c : cases) {
        // Empties the lists, so each case is counted by itself.
        world.ClearDebugOlderThan(0);
        c.draw(world);
        EXPECT_EQ(Lines(), c.lines) << c.what;
        EXPECT_EQ(static_cast<int>(world.DebugPolygons().size()), c.polygons) << c.what;
        EXPECT_EQ(static_cast<int>(world.DebugTexts().size()), c.texts) << c.what;
    }
    // The fan keeps the colour's own alpha for an alpha of 2, else takes the alpha given.
    world.ClearDebugOlderThan(0);
    world.DrawDebugFrustumShape(hxVec4(1, 0, 0, 0.75f), hxVec3(0, 0, 0), hxMat3::IDENTITY, 0.8f, 10, 0.5f, 0, 2.0f, 0);
    EXPECT_FLOAT_EQ(world.DebugPolygons()[0].colour.w, 0.75f);
    EXPECT_EQ(world.DebugPolygons()[0].winding.GetNumPoints(), 7);
    world.DrawDebugFrustumShape(hxVec4(1, 0, 0, 0.75f), hxVec3(0, 0, 0), hxMat3::IDENTITY, 0.8f, 10, 0.5f, 0, 0.25f, 0);
    // The first fan made polygons 0 and 1, so the second one starts at 2.
    EXPECT_FLOAT_EQ(world.DebugPolygons()[2].colour.w, 0.25f);
}

TEST_F(RenderWorldDebugTest, ArrowHeadsAndBoundInfoFollowTheirSettings) {
    r_debugArrowStep.SetInteger(10);
    world.DrawDebugArrow(red, hxVec3(0, 0, 0), hxVec3(0, 0, 50), 4, 0);
    // At so small a step only the shaft is drawn.
    EXPECT_EQ(Lines(), 1);
    r_debugArrowStep.SetInteger(60);
    world.DrawDebugArrow(red, hxVec3(0, 0, 0), hxVec3(0, 0, 50), 4, 0);
    // The earlier shaft, the new shaft, and two lines for each of 360 / 60 = 6 head steps.
    EXPECT_EQ(Lines(), 1 + 1 + 12);

    world.ClearDebugOlderThan(0);
    r_drawBoundInfo.SetInteger(1);
    world.DrawDebugBounds(red, hxBounds(hxVec3(0, 0, 0), hxVec3(3, 4, 12)), hxVec3(10, 0, 0), 0, true);
    // The texts come on top of the usual twelve edges and do not replace any.
    EXPECT_EQ(Lines(), 12);
    ASSERT_EQ(world.DebugTexts().size(), 20u);
    EXPECT_FALSE(world.DebugTexts()[0].depthTest);
    EXPECT_FLOAT_EQ(world.DebugTexts()[0].scale, 0.05f);
    // The vertical edge of corner 0 is 12 long, to the fast distance's precision.
    EXPECT_NEAR(std::stof(world.DebugTexts()[4].text), 12.0f, 0.05f);

    // The sphere cache keeps its level until a clear with time 0.
    world.ClearDebugOlderThan(5);
    // The clear at 5 has removed the bounds' lines, so the count taken next is the sphere's alone,
    // at subdivision 2.
    world.DrawDebugSphere(red, hxSphere(hxVec3(0, 0, 0), 8), 0, true);
    const int atTwo = Lines();
    r_debugSphereSubdivision.SetInteger(3);
    world.DrawDebugSphere(red, hxSphere(hxVec3(0, 0, 0), 8), 0, true);
    // The setting is now 3, but the second sphere still has as many lines as the first.
    EXPECT_EQ(Lines(), 2 * atTwo);
    world.ClearDebugOlderThan(0);
    world.DrawDebugSphere(red, hxSphere(hxVec3(0, 0, 0), 8), 0, true);
    // The clear at 0 let the new setting in: one more level gives four times the lines, 64 * 4.
    EXPECT_EQ(Lines(), 256);
}

}  // namespace
