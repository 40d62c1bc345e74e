// The navigation debug display over the arena: the area line printed once per area entered, the
// travel-time line that overwrites itself, the walk route's arrows, and a set without a file.
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AAS.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "tests/support/AASMaps.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/TestServices.h"

#include <memory>
#include <string>

namespace {

constexpr unsigned CRC = 6203;

class AASDebugTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        savedManager = AASFileManager;
        AASFileManager = AASFileManagerService();
        TestFileSystem().Put("maps/mp/arena.aas48", AASCompileText(AASArenaCells(), CRC));
        aas = std::make_unique<hxAASLocal>();
        ASSERT_TRUE(aas->Init("maps/mp/arena.aas48", CRC));
        gameLocal.renderWorld = &world;
    }
    void TearDown() override {
        for (hxCVar* var : {&aas_showAreas, &aas_goalArea, &aas_showPath, &aas_showWallEdges}) var->SetInteger(0);
        gameLocal.renderWorld = nullptr;
        aas.reset();
        AASFileManager = savedManager;
        EntityFixture::TearDown();
    }
    static int Count(const std::string& text, const std::string& part) {
        int n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
        return n;
    }
    int Calls(const std::string& prefix) const {
        int n = 0;
        for (const std::string& call : world.calls) n += call.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    std::unique_ptr<hxAASLocal> aas;
    hxAASFileManager* savedManager = nullptr;
    hxRecordingRenderWorld world;
};

TEST_F(AASDebugTest, TheAreaLineIsPrintedOnceAndAgainOnlyInAnotherArea) {
    aas_showAreas.SetInteger(1);
    const int roomA = aas->AreaAtPoint(hxVec3(-300, 0, 1));
    const int roomB = aas->AreaAtPoint(hxVec3(150, 0, 1));
    TestCommon().printed.clear();
    aas->DebugTest(hxVec3(-300, 0, 1));
    aas->DebugTest(hxVec3(-290, 10, 1));
    const std::string lineA = "area " + std::to_string(roomA) + ": AREA_REACHABLE_WALK \n";
    EXPECT_EQ(Count(TestCommon().printed, lineA), 1) << TestCommon().printed;
    aas->DebugTest(hxVec3(150, 0, 1));
    EXPECT_EQ(Count(TestCommon().printed, "area " + std::to_string(roomB) + ": "), 1) << TestCommon().printed;
    // The door is a cluster portal.
    aas->DebugTest(hxVec3(0, 0, 1));
    EXPECT_NE(TestCommon().printed.find("AREACONTENTS_CLUSTERPORTAL "), std::string::npos) << TestCommon().printed;
    // Each frame draws the area's face edges.
    EXPECT_GT(Calls("line "), 0);
}

TEST_F(AASDebugTest, TheAreaLineIsPrintedAgainInTheSameAreaOfTheNextMap) {
    aas_showAreas.SetInteger(1);
    const int roomA = aas->AreaAtPoint(hxVec3(-300, 0, 1));
    aas->DebugTest(hxVec3(-300, 0, 1));
    // A map change lets the file go and loads the next one, here with the same areas.
    aas->Shutdown();
    ASSERT_TRUE(aas->Init("maps/mp/arena.aas48", CRC));
    TestCommon().printed.clear();
    aas->DebugTest(hxVec3(-300, 0, 1));
    EXPECT_EQ(Count(TestCommon().printed, "area " + std::to_string(roomA) + ": "), 1) << TestCommon().printed;
}

TEST_F(AASDebugTest, TheTravelTimeLineStartsWithACarriageReturn) {
    aas_showAreas.SetInteger(1);
    // Room B: walking reaches it through the door (the platform would need a jump).
    aas_goalArea.SetInteger(aas->AreaAtPoint(hxVec3(150, 0, 1)));
    TestCommon().printed.clear();
    aas->DebugTest(hxVec3(-300, 0, 1));
    aas->DebugTest(hxVec3(-300, 0, 1));
    EXPECT_EQ(Count(TestCommon().printed, "\rtt = "), 2) << TestCommon().printed;
    EXPECT_NE(TestCommon().printed.find(" to area "), std::string::npos);
    // An area number at or past the file's area count is ignored.
    aas_goalArea.SetInteger(aas->GetFile()->AreaCount());
    TestCommon().printed.clear();
    aas->DebugTest(hxVec3(-300, 0, 1));
    EXPECT_EQ(Count(TestCommon().printed, "\rtt = "), 0);
}

TEST_F(AASDebugTest, TheWalkPathDrawsEachCrossingAndTheFirstMove) {
    const int roomB = aas->AreaAtPoint(hxVec3(150, 0, 1));
    aas_showPath.SetInteger(roomB);
    aas->DebugTest(hxVec3(-300, 0, 1));
    using namespace recorders;
    const std::string green = "arrow " + V4(hxVec4(0, 1, 0, 1));
    const std::string cyan = "arrow " + V4(hxVec4(0, 1, 1, 1));
    const std::string blue = "arrow " + V4(hxVec4(0, 0, 1, 1));
    // Room A to the door, the door to room B: two crossings.
    EXPECT_EQ(Calls(green), 2);
    EXPECT_EQ(Calls(cyan), 2);
    EXPECT_EQ(Calls(blue), 1);
}

TEST_F(AASDebugTest, ASetWithoutAFileDrawsAndPrintsNothing) {
    hxAASLocal empty;
    aas_showAreas.SetInteger(1);
    aas_showWallEdges.SetInteger(1);
    TestCommon().printed.clear();
    empty.DebugTest(hxVec3(-300, 0, 1));
    empty.DebugShowWalkPath(hxVec3(-300, 0, 1), 2, hxVec3(0, 0, 0));
    EXPECT_TRUE(world.calls.empty());
    EXPECT_TRUE(TestCommon().printed.empty());
}

}  // namespace
