// The navigation display's pull tools with a local player on the arena: the pull sets a floor
// speed of 100 toward the route, ends at the goal area's center, and the random pull then picks
// a new area in the same frame.
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/ai/AAS.h"
#include "tests/matchmod/player/PlayerFixture.h"
#include "tests/support/AASMaps.h"

#include <cmath>
#include <memory>

namespace {

constexpr unsigned CRC = 6205;

class AASDebugPullTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        savedManager = AASFileManager;
        AASFileManager = AASFileManagerService();
        TestFileSystem().Put("maps/mp/arena.aas48", AASCompileText(AASArenaCells(), CRC));
        aas = std::make_unique<hxAASLocal>();
        ASSERT_TRUE(aas->Init("maps/mp/arena.aas48", CRC));
        Floor();
        savedLocal = gameLocal.localClientNum;
        gameLocal.localClientNum = 0;
    }
    void TearDown() override {
        aas_pullPlayer.SetInteger(0);
        aas_randomPullPlayer.SetInteger(0);
        gameLocal.localClientNum = savedLocal;
        aas.reset();
        AASFileManager = savedManager;
        PlayerFixture::TearDown();
    }
    std::unique_ptr<hxAASLocal> aas;
    hxAASFileManager* savedManager = nullptr;
    int savedLocal = 0;
};

TEST_F(AASDebugPullTest, APullWalksThePlayerTowardTheAreaUntilItsCenterIsReached) {
    hxPlayer* player = SpawnPlayer(hxVec3(-300, 0, 1));
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(gameLocal.GetLocalPlayer(), player);
    const int roomB = aas->AreaAtPoint(hxVec3(150, 0, 1));
    aas_pullPlayer.SetInteger(roomB);
    aas->DebugTest(player->physics->OriginOf(0));
    const hxVec3 v = player->physics->LinearVelocityOf(0);
    EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y), 100.0f, 0.01f);
    EXPECT_GT(v.x, 0.0f);   // toward the door

    // Standing on the area's center: the pull is over, and a random pull picks another area.
    const hxVec3 center = aas->GetFile()->AreaAt(roomB).center;
    player->physicsObj.PlaceOrigin(hxVec3(center.x, center.y, 1));
    player->physics->AssignLinearVelocity(hxVec3(0, 0, 0), 0);
    aas_randomPullPlayer.SetInteger(1);
    aas->DebugTest(player->physics->OriginOf(0));
    const int chosen = aas_pullPlayer.IntegerValue();
    EXPECT_GT(chosen, 0);
    EXPECT_NE(aas->GetFile()->AreaAt(chosen).flags & (AREA_REACHABLE_WALK | AREA_REACHABLE_FLY), 0);
}

}  // namespace
