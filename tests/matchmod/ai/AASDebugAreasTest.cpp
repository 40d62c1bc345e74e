// The navigation display's areas drawn into the render world's own debug records: each face as
// its edge lines and a polygon of the edges' starts, and each floor area's height mark, for a row
// of cells of different heights around a local player.
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/ai/AAS.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/matchmod/player/PlayerFixture.h"
#include "tests/support/AASMaps.h"
#include "tests/support/TestServices.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Draws the navigation areas of a three-cell row into a render world and checks the records left
// there. The fixture redirects the file manager, common service, render world and local client,
// then undoes this in TearDown. The test finds which area each text belongs to, which gives the
// drawing order, and then walks the line and polygon lists with two cursors. For each area it
// expects the arrow's lines first, then one polygon and the edge lines for each face; both cursors
// have to finish at the end of their lists.
constexpr unsigned CRC = 6211;
// The middle of the first cell's 64 by 64 floor, one unit above it.
const hxVec3 IN_FIRST_CELL(32, 32, 1);

class AASDebugAreasTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        savedManager = AASFileManager;
        savedLibCommon = hxLib::commonService;
        AASFileManager = AASFileManagerService();
        hxLib::commonService = &TestCommon();
        TestCommon().SetDebugDrawEnabled(true);
        // Ceilings 128, 100.5 and 64 above one floor, side by side along x.
        std::vector<hxAASBoxCell> cells;
        // The 100.5 is there for the rounding: its mark has to read 100.00.
        const float tops[] = {128.0f, 100.5f, 64.0f};
        for (int i = 0; i < 3; i++) {
            hxAASBoxCell c;
            // Neighbours share a side: cell 1 runs from x 64 to 128, where cell 2 begins.
            c.box = hxBounds(hxVec3(64.0f * i, 0, 0), hxVec3(64.0f * (i + 1), 64, tops[i]));
            cells.push_back(c);
        }
        TestFileSystem().Put("maps/mp/debugrow.aas48", AASCompileText(cells, CRC));
        aas = std::make_unique<hxAASLocal>();
        ASSERT_TRUE(aas->Init("maps/mp/debugrow.aas48", CRC));
        savedLocal = gameLocal.localClientNum;
        // Makes the player spawned by the test the local one, which the test asserts before
        // drawing.
        gameLocal.localClientNum = 0;
        gameLocal.renderWorld = &world;
        aas_showAreaBounds.SetBool(true);
    }
    void TearDown() override {
        aas_showAreaBounds.SetBool(false);
        // The world is a member of this fixture, so the global pointer must not outlive it.
        gameLocal.renderWorld = nullptr;
        gameLocal.localClientNum = savedLocal;
        // Released while the file manager and common service it was loaded under are still
        // installed.
        aas.reset();
        TestFileSystem().files.erase("maps/mp/debugrow.aas48");
        TestCommon().SetDebugDrawEnabled(false);
        hxLib::commonService = savedLibCommon;
        AASFileManager = savedManager;
        PlayerFixture::TearDown();
    }
    std::unique_ptr<hxAASLocal> aas;
    hxAASFileManager* savedManager = nullptr;
    hxCommon* savedLibCommon = nullptr;
    int savedLocal = 0;
    hxRenderWorldLocal world;
};

TEST_F(AASDebugAreasTest, EachFaceIsItsLinesAndAPolygonAndEachFloorItsHeight) {
    Floor();
    hxPlayer* player = SpawnPlayer(IN_FIRST_CELL);
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(gameLocal.GetLocalPlayer(), player);
    const hxAASFile* file = aas->GetFile();
    // Three cells plus area 0, which the search below leaves out by starting at 1.
    ASSERT_EQ(file->AreaCount(), 4);

    // Drawn twice, the second time into lists that already hold the first frame's records: the
    // polygons keep their own points while the list grows.
    aas->DebugShowAreas(IN_FIRST_CELL, 0);
    const size_t firstLines = world.DebugLines().size();
    const size_t firstPolygons = world.DebugPolygons().size();
    aas->DebugShowAreas(IN_FIRST_CELL, 0);
    // Exactly double: the second pass adds the same records and the first pass's are still held.
    ASSERT_EQ(world.DebugLines().size(), 2 * firstLines);
    ASSERT_EQ(world.DebugPolygons().size(), 2 * firstPolygons);

    // The marks name the areas in the order they were drawn.
    std::vector<int> drawn;
    for (const auto& text : world.DebugTexts()) {
        int found = 0;
        for (int a = 1; a < file->AreaCount(); a++) {
            const hxAASArea& area = file->AreaAt(a);
            const hxVec3 top(area.center.x, area.center.y, area.ceiling);
            // A mark sits midway between the area's centre and its ceiling. The areas lie side by
            // side, so no two midpoints coincide, and the same arithmetic as the drawing allows an
            // exact comparison.
            if (text.origin == (area.center + top) * 0.5f) found = a;
        }
        ASSERT_NE(found, 0) << text.text;
        drawn.push_back(found);
    }
    ASSERT_EQ(drawn.size(), 6u) << "every area of the row, each frame";

    // The height arrow's lines, as many as one arrow draws now.
    hxRenderWorldLocal scratch;
    // The count is measured, not written down, so a change in how arrows are drawn does not break
    // this test. Only the number of lines is used; it is taken to be the same for every height.
    scratch.DrawDebugArrow(hxVec4(0, 1, 1, 1), hxVec3(0, 0, 0), hxVec3(0, 0, 10), 1, 0);
    const size_t arrowLines = scratch.DebugLines().size();
    ASSERT_GE(arrowLines, 1u);

    // Both cursors run on across areas and frames and are never reset, so one extra or missing
    // record shifts everything after it.
    size_t line = 0;
    size_t polygon = 0;
    const hxVec4 grey(0.5f, 0.5f, 0.5f, 1.0f);
    for (size_t d = 0; d < drawn.size(); d++) {
        const hxAASArea& area = file->AreaAt(drawn[d]);
        // Only floor areas get a mark, so this has to hold for text d to belong to drawn[d].
        ASSERT_NE(area.flags & AREA_FLOOR, 0);
        char expected[32];
        // Rounded down before printing: 100.5 becomes 100 and prints as "100.00".
        const double height = std::floor(area.ceiling - area.center.z);
        std::snprintf(expected, sizeof(expected), "%4.2f", height);
        EXPECT_EQ(world.DebugTexts()[d].text, expected) << drawn[d];
        // Steps over the arrow, which is drawn before the area's faces.
        line += arrowLines;
        for (int f = 0; f < area.numFaces; f++) {
            // A stored face index can be negative; its absolute value is the place in the face
            // list.
            const hxAASFace& face = file->FaceAt(std::abs(file->FaceIndexAt(area.firstFace + f)));
            ASSERT_GE(face.numEdges, 2);
            ASSERT_LT(polygon, world.DebugPolygons().size());
            const auto& record = world.DebugPolygons()[polygon++];
            EXPECT_FLOAT_EQ(record.colour.w, 0.2f);
            EXPECT_TRUE(record.depthTest);
            // Each edge gives only its start, since its end is the start of the next: four edges
            // make four points.
            ASSERT_EQ(record.winding.GetNumPoints(), face.numEdges);
            for (int e = 0; e < face.numEdges; e++) {
                hxVec3 a;
                hxVec3 b;
                // The edge index is passed on as stored, sign included, unlike the face index
                // above, so that a and b come in the order they were drawn.
                aas->EdgeEndpoints(file->EdgeIndexAt(face.firstEdge + e), a, b);
                ASSERT_LT(line, world.DebugLines().size());
                const auto& drawnLine = world.DebugLines()[line++];
                EXPECT_TRUE(drawnLine.start == a && drawnLine.end == b) << drawn[d] << " face " << f;
                EXPECT_TRUE(drawnLine.colour == grey);
                EXPECT_TRUE(record.winding[e].ToVec3() == a) << drawn[d] << " face " << f << " point " << e;
                EXPECT_EQ(record.winding[e].s, 0.0f);
                EXPECT_EQ(record.winding[e].t, 0.0f);
            }
        }
    }
    // With the comparisons above, this shows that nothing was drawn beyond the expected lines.
    EXPECT_EQ(line, world.DebugLines().size());
    EXPECT_EQ(polygon, world.DebugPolygons().size());
    world.ClearDebugOlderThan(0);
    // Deleted here, while the render world and the navigation set are still in place.
    delete player;
}

}  // namespace
