// The navigation display's problem edges with a local player on the arena's areas over an open
// floor: a wall in the walker's way marks its edge, while moveables in the way are passed through
// for the test and left with the clip they had.
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/ai/AAS.h"
#include "matchmod/mapents/Moveable.h"
#include "matchmod/physics/ClipModel.h"
#include "tests/matchmod/player/PlayerFixture.h"
#include "tests/support/AASMaps.h"
#include "tests/support/EngineRecorders.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr unsigned CRC = 6207;
const hxVec3 IN_ROOM_A(-300, 0, 1);

class AASDebugProblemsTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        savedManager = AASFileManager;
        AASFileManager = AASFileManagerService();
        TestFileSystem().Put("maps/mp/arena.aas48", AASCompileText(AASArenaCells(), CRC));
        aas = std::make_unique<hxAASLocal>();
        ASSERT_TRUE(aas->Init("maps/mp/arena.aas48", CRC));
        savedLocal = gameLocal.localClientNum;
        gameLocal.localClientNum = 0;
        gameLocal.renderWorld = &world;
    }
    void TearDown() override {
        aas_showProblemAreas.SetInteger(0);
        aas_showAreas.SetInteger(0);
        aas_test.SetInteger(0);
        gameLocal.aasList.Clear();
        gameLocal.renderWorld = nullptr;
        gameLocal.localClientNum = savedLocal;
        aas.reset();
        AASFileManager = savedManager;
        PlayerFixture::TearDown();
    }
    int Calls(const std::string& prefix) const {
        int n = 0;
        for (const std::string& call : world.calls) n += call.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    int YellowLines() const { return Calls("line " + recorders::V4(hxVec4(1, 1, 0, 1))); }
    // A loose 16-unit crate on room A's floor edge along its y 256 side.
    hxMoveable* CrateOnTheEdge(const char* name) {
        return Spawn<hxMoveable>({{"name", name}, {"size", "16 16 16"}, {"origin", "-300 250 8"}});
    }
    std::unique_ptr<hxAASLocal> aas;
    hxAASFileManager* savedManager = nullptr;
    int savedLocal = 0;
    hxRecordingRenderWorld world;
};

TEST_F(AASDebugProblemsTest, AWallInTheWalkersWayMarksItsEdgeInBothModes) {
    // Across room A's floor edge at x -512, wider and taller than the walker.
    Floor(cmtest::SOLID, {{hxVec3(-600, -100, 0), hxVec3(-400, 100, 200)}});
    hxPlayer* player = SpawnPlayer(IN_ROOM_A);
    ASSERT_NE(player, nullptr);
    for (const int mode : {1, 2}) {
        world.calls.clear();
        aas_showProblemAreas.SetInteger(mode);
        aas->DebugTest(IN_ROOM_A);
        EXPECT_GT(YellowLines(), 0) << mode;
        // The walker's width either side of each marked edge, in the file's colour.
        EXPECT_EQ(Calls("line " + recorders::V4(hxVec4(0.5f, 0.5f, 0.5f, 1))), 2 * YellowLines()) << mode;
    }
    delete player;
}

TEST_F(AASDebugProblemsTest, MoveablesInTheWayArePassedAndKeepTheClipTheyHad) {
    Floor();
    hxPlayer* player = SpawnPlayer(IN_ROOM_A);
    ASSERT_NE(player, nullptr);
    hxMoveable* on = CrateOnTheEdge("on");
    hxMoveable* off = CrateOnTheEdge("off");
    ASSERT_TRUE(on != nullptr && off != nullptr);
    off->physics->ClipOff();
    // With its clip on the crate stops a sweep along the edge.
    hxTrace trace{};
    gameLocal.Translation(player, trace, hxVec3(-400, 250, 8), hxVec3(-200, 250, 8), nullptr, hxMat3::IDENTITY,
                          0x111, player);
    ASSERT_LT(trace.fraction, 1.0f);

    for (const int mode : {1, 2}) {
        world.calls.clear();
        aas_showProblemAreas.SetInteger(mode);
        aas->DebugTest(IN_ROOM_A);
        EXPECT_EQ(YellowLines(), 0) << "an open floor has no problem edges, mode " << mode;
        EXPECT_TRUE(on->physics->ClipModelAt(0)->enabled) << mode;
        EXPECT_FALSE(off->physics->ClipModelAt(0)->enabled) << mode;
    }
    delete off;
    delete on;
    delete player;
}

// The value 3 is the frame's: every navigation set shows its areas or its problem edges, even
// with "aas_test" pointing at no set.
TEST_F(AASDebugProblemsTest, TheValueThreeShowsEverySetFromTheFramesDebugPass) {
    Floor(cmtest::SOLID, {{hxVec3(-600, -100, 0), hxVec3(-400, 100, 200)}});
    hxPlayer* player = SpawnPlayer(IN_ROOM_A);
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(gameLocal.GetLocalPlayer(), player);
    gameLocal.aasList.Append(aas.get());
    aas_test.SetInteger(-1);
    const std::string fileLine = "line " + recorders::V4(hxVec4(0.5f, 0.5f, 0.5f, 1));
    struct Case {
        hxCVar* var;
        const std::string prefix;
    } cases[] = {{&aas_showAreas, fileLine}, {&aas_showProblemAreas, "line " + recorders::V4(hxVec4(1, 1, 0, 1))}};
    for (const Case& c : cases) {
        world.calls.clear();
        gameLocal.RunDebugInfo();
        EXPECT_EQ(Calls(c.prefix), 0) << c.var->GetName() << " off";
        c.var->SetInteger(3);
        gameLocal.RunDebugInfo();
        c.var->SetInteger(0);
        EXPECT_GT(Calls(c.prefix), 0) << c.var->GetName();
    }
    delete player;
}

}  // namespace
