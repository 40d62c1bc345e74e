// The collision reports: model statistics, the memory report's file name, the timing harness's
// figures and the draw mask of the debug drawing.
#include "tests/collision/CollisionFixture.h"

#include "framework/MemInfo.h"
#include "renderer/world/RenderWorld.h"
#include "tests/support/RealCVars.h"

#include <set>
#include <string>
#include <vector>

namespace {

using namespace cmtest;

// Render world that keeps what the collision debug drawing sends it, so a test can check lines,
// arrows, labels and windings without rendering. The tests create it as a local and install it
// with SetSessionRenderWorld, so that pointer must be cleared before the next test draws.
class LineRecorder final : public hxRenderWorld {
public:
    std::vector<std::pair<hxVec3, hxVec3>> lines;
    int arrows = 0;
    int texts = 0;
    std::vector<std::string> textStrings;
    int windings = 0;
    // Only the end points are kept, in the order they were passed. Colour, lifetime and depth test
    // are dropped, so the tests can judge position and number but not looks.
    void DrawDebugLine(const hxVec4&, const hxVec3& a, const hxVec3& b, int, bool) override { lines.push_back({a, b}); }
    void DrawDebugArrow(const hxVec4&, const hxVec3&, const hxVec3&, int, int) override { arrows++; }
    void DrawDebugText(const char* text, const hxVec3&, float, const hxVec4&, const hxMat3&, int, int, bool) override {
        texts++;
        textStrings.push_back(text);
    }
    void DrawDebugWinding(const hxVec4&, const hxWinding&, const hxVec3&, const hxMat3&, int, bool) override {
        windings++;
    }
};

class ReportTest : public CollisionTest {
protected:
    // Console variables start once for the whole suite, so a value set by one test would carry
    // into the next. TearDown puts back every variable the tests change.
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() { hxRealCVars::Stop(); }
    void TearDown() override {
        // The recorder was a local of the test body and is already destroyed here, so the session
        // must not keep pointing at it.
        SetSessionRenderWorld(nullptr);
        for (const char* name : {"cm_testCollision", "cm_testTranslation", "cm_testRotation", "cm_testReset"}) {
            hxRealCVars::Set(name, "0");
        }
        hxRealCVars::Set("cm_testModel", "0");
        hxRealCVars::Set("cm_testTimes", "1000");
        hxRealCVars::Set("cm_drawMask", "none");
        for (const char* name : {"cm_drawFilled", "cm_drawNormals", "cm_drawIndices"}) hxRealCVars::Set(name, "0");
        CollisionTest::TearDown();
    }
    // A floor slab with its top at z = 0 and a 60-unit water cube standing on it. The floor
    // reaches x = -256 to 256 and the water only 100 to 160, so a line's x can tell floor from
    // water. All brushes are in worldspawn, which gives one model with index 0.
    hxCollisionModelLocal* LoadRoom() {
        MapText m;
        m.BeginEntity();
        m.Box(hxVec3(-256, -256, -16), hxVec3(256, 256, 0), SOLID);
        m.Box(hxVec3(100, 100, 0), hxVec3(160, 160, 60), WATER);
        m.EndEntity();
        return LoadWorld(m.Text(), "room");
    }
};

TEST_F(ReportTest, ModelStatisticsLines) {
    hxCollisionModelLocal* world = LoadRoom();
    ASSERT_NE(world, nullptr);
    // The counts are overwritten so that the expected text doesn't depend on how the room was
    // built. Sizes are cut down to whole KB: 5000 / 1024 = 4.88 is printed as 4.
    world->numVertices = 1500;
    world->numEdges = 100;
    world->memoryBytes = 5000;
    // Drops anything printed while loading, since the vertex line is expected at position 0 of the
    // output.
    TestCommon().Clear();
    cm.PrintModelStats(world);
    const std::string& out = TestCommon().printed;
    EXPECT_EQ(out.find("  1500 vertices (35 KB)\n"), 0u);
    EXPECT_NE(out.find("   100 edges (3 KB)\n"), std::string::npos);
    EXPECT_NE(out.find(" polygon edges ("), std::string::npos);
    EXPECT_NE(out.find(" contained polygons removed\n"), std::string::npos);
    EXPECT_NE(out.find("     4 KB total memory used\n"), std::string::npos);

    TestCommon().Clear();
    cm.ListModels();
    EXPECT_NE(TestCommon().printed.find("   0:     4 KB   maps/room/worldMap\n"), std::string::npos);
    EXPECT_NE(TestCommon().printed.find("   4 KB in 1 models\n"), std::string::npos);
}

TEST_F(ReportTest, MemoryReportNamesOnlySafePaths) {
    ASSERT_NE(LoadRoom(), nullptr);
    for (const char* name : {"../outside", "/tmp/absolute", "maps/../../up"}) {
        TestFileSystem().lastWriteBase.clear();
        hxMemInfo info;
        info.fileName = name;
        // No real count is negative, so finding -7 afterwards shows that the refused call left the
        // info untouched.
        info.collisionItemCount = -7;
        cm.WriteMemoryReport(&info);
        EXPECT_EQ(TestFileSystem().lastWriteBase, "") << name;
        EXPECT_FALSE(TestFileSystem().Has(std::string(name) + "_coll.txt")) << name;
        EXPECT_EQ(info.collisionItemCount, -7) << name;
    }
    hxMemInfo info;
    info.fileName = "maps/room";
    cm.WriteMemoryReport(&info);
    EXPECT_EQ(info.collisionItemCount, 1);
    EXPECT_NE(TestFileSystem().Get("maps/room_coll.txt").find(": maps/room/worldMap\r\n"), std::string::npos);
}

TEST_F(ReportTest, HarnessFiguresAndModelIndex) {
    ASSERT_NE(LoadRoom(), nullptr);
    hxRealCVars::Set("cm_testCollision", "1");
    hxRealCVars::Set("cm_testTranslation", "1");
    // The count fills four columns: 3 is padded with three blanks, 9999 just fits, and 20000 is
    // shortened to 20K with one blank in front.
    const struct {
        const char* times;
        const char* shown;
    } cases[] = {{"20000", " 20K translations: "}, {"9999", "9999 translations: "}, {"3", "   3 translations: "}};
    for (const auto& c : cases) {
        hxRealCVars::Set("cm_testTimes", c.times);
        TestCommon().Clear();
        cm.DebugOutput(hxVec3(0, 0, 0), hxMat3::IDENTITY);
        EXPECT_EQ(TestCommon().printed.find(c.shown), 0u) << TestCommon().printed;
    }
    // A model number outside the list runs nothing.
    for (const char* index : {"1", "-1", "99999"}) {
        // Only index 0 exists, so 1 is the first number past the end. The test switches are still
        // on from the loop above, so empty output comes from the index alone.
        hxRealCVars::Set("cm_testModel", index);
        TestCommon().Clear();
        cm.DebugOutput(hxVec3(0, 0, 0), hxMat3::IDENTITY);
        EXPECT_EQ(TestCommon().printed, "") << index;
    }
}

TEST_F(ReportTest, DrawMaskWaterDrawsOnlyWater) {
    hxCollisionModelLocal* world = LoadRoom();
    ASSERT_NE(world, nullptr);
    LineRecorder recorder;
    SetSessionRenderWorld(&recorder);
    // Baseline with the mask at none. It must include floor edges, or the smaller count under the
    // water mask would prove nothing.
    cm.DrawModel(world, hxVec3(0, 0, 0), hxMat3::IDENTITY, hxVec3(0, 0, 500), hxMat3::IDENTITY, 0.0f);
    const size_t all = recorder.lines.size();
    EXPECT_GT(all, 0u);
    bool outsideWater = false;
    for (const auto& line : recorder.lines) {
        if (line.first.x < 100.0f || line.first.x > 160.0f) outsideWater = true;
    }
    EXPECT_TRUE(outsideWater);

    hxRealCVars::Set("cm_drawMask", "water");
    recorder.lines.clear();
    cm.DrawModel(world, hxVec3(0, 0, 0), hxMat3::IDENTITY, hxVec3(0, 0, 500), hxMat3::IDENTITY, 0.0f);
    // Without at least one line the loop below would pass without checking anything.
    ASSERT_GT(recorder.lines.size(), 0u);
    EXPECT_LT(recorder.lines.size(), all);
    for (const auto& line : recorder.lines) {
        for (const hxVec3& p : {line.first, line.second}) {
            // The bounds are inclusive because the box corners lie exactly on them.
            EXPECT_TRUE(p.x >= 100.0f && p.x <= 160.0f && p.y >= 100.0f && p.y <= 160.0f && p.z >= 0.0f &&
                        p.z <= 60.0f)
                << p.x << " " << p.y << " " << p.z;
        }
    }
}

TEST_F(ReportTest, EdgesOnceNearTheViewerAndTheDrawingOptions) {
    hxCollisionModelLocal* world = LoadRoom();
    ASSERT_NE(world, nullptr);
    LineRecorder recorder;
    SetSessionRenderWorld(&recorder);
    cm.DrawModel(world, hxVec3(0, 0, 0), hxMat3::IDENTITY, hxVec3(0, 0, 500), hxMat3::IDENTITY, 0.0f);
    // every edge at most once, each one a different pair of corners
    for (size_t i = 0; i < recorder.lines.size(); i++) {
        for (size_t j = i + 1; j < recorder.lines.size(); j++) {
            // Both directions are compared, so an edge drawn again from its other end also counts
            // as a repeat.
            const auto& a = recorder.lines[i];
            const auto& b = recorder.lines[j];
            EXPECT_FALSE((a.first == b.first && a.second == b.second) || (a.first == b.second && a.second == b.first));
        }
    }
    const size_t all = recorder.lines.size();

    // Near the water box with a small radius, the far floor corners are not drawn.
    recorder.lines.clear();
    // The viewer is at the centre of the water box. The nearest floor corner is 126 units away
    // along both x and y, well beyond the radius of 40.
    cm.DrawModel(world, hxVec3(0, 0, 0), hxMat3::IDENTITY, hxVec3(130, 130, 30), hxMat3::IDENTITY, 40.0f);
    EXPECT_GT(recorder.lines.size(), 0u);
    EXPECT_LT(recorder.lines.size(), all);

    // Moved and turned with the model.
    recorder.lines.clear();
    cm.DrawModel(world, hxVec3(1000, 0, 0), hxMat3::IDENTITY, hxVec3(0, 0, 500), hxMat3::IDENTITY, 0.0f);
    // The floor's lowest x is -256, so the moved model starts at 744. A line drawn without the
    // offset would have x of 256 at most and fail.
    for (const auto& line : recorder.lines) EXPECT_GE(line.first.x, 1000.0f - 256.0f);

    hxRealCVars::Set("cm_drawFilled", "1");
    hxRealCVars::Set("cm_drawNormals", "4");
    hxRealCVars::Set("cm_drawIndices", "1");
    recorder.lines.clear();
    cm.DrawModel(world, hxVec3(0, 0, 0), hxMat3::IDENTITY, hxVec3(0, 0, 500), hxMat3::IDENTITY, 0.0f);
    // Filled drawing sends windings in place of edge lines, with one arrow and one label for each.
    EXPECT_TRUE(recorder.lines.empty());
    EXPECT_GT(recorder.windings, 0);
    EXPECT_EQ(recorder.arrows, recorder.windings);
    EXPECT_EQ(recorder.texts, recorder.windings);
    // Each polygon is labelled with its place in the model's polygon array, not its primitive.
    std::set<int> labels;
    // The set drops duplicates, so a size equal to the winding count means every polygon had its
    // own number. stoi throws if a label doesn't start with a number.
    for (const std::string& text : recorder.textStrings) labels.insert(std::stoi(text));
    EXPECT_EQ(static_cast<int>(labels.size()), recorder.windings);
    ASSERT_FALSE(labels.empty());
    // The set is sorted, so its first and last elements bound all labels. The check above keeps
    // both dereferences valid.
    EXPECT_GE(*labels.begin(), 0);
    EXPECT_LT(*labels.rbegin(), world->numPolygons);
}

}  // namespace
