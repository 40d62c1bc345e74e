// The registry on the arena as the default pak holds it, loaded through the game interface with
// a joined player and two AI characters of opposite teams facing each other down the corridor:
// the team lists, enemies taken through sight (all round from a cover spot), a reported shot, and
// one AI removed mid-frame.
#include "matchmod/player/Player.h"
#include "matchmod/ai/AAS.h"
#include "matchmod/ai/AASTactical.h"
#include "matchmod/ai/AI.h"
#include "matchmod/script/Event.h"
#include "tests/matchmod/LoadedMapFixture.h"
#include "tests/matchmod/TestMaps.h"

#include <string>
#include <vector>

namespace {

std::vector<const hxActor*> ListFrom(const hxActor* first) {
    std::vector<const hxActor*> actors;
    for (const hxActor* a = first; a != nullptr; a = a->teamNode.NextOwner()) actors.push_back(a);
    return actors;
}

bool Holds(const std::vector<const hxActor*>& list, const hxActor* actor) {
    for (const hxActor* a : list) {
        if (a == actor) return true;
    }
    return false;
}

class AIRegistryArenaTest : public LoadedMapFixture {
protected:
    void SetUp() override {
        LoadedMapFixture::SetUp();
        savedManager = AASFileManager;
        AASFileManager = AASFileManagerService();
        gameLocal.aasList.Append(hxAAS::Create());
        gameLocal.aasNames.Append(hxStr("aas48"));
        decls.DefineEntity("arena_grunt", {{"spawnclass", "hxAI"}, {"eye_height", "56"}, {"health", "100"},
                                           {"mins", "-16 -16 0"}, {"maxs", "16 16 64"}});
    }
    void TearDown() override {
        if (gameLocal.mapFileName.Length() > 0) gameLocal.ShutdownMap();
        gameLocal.aasList.DeleteAll();
        gameLocal.aasNames.Clear();
        AASFileManager = savedManager;
        TestFileSystem().Clear();
        LoadedMapFixture::TearDown();
    }
    // The staged arena with the two grunts added after its own entities: red in room A facing
    // +x, blue in room B facing -x, 1,000 units apart on the corridor's line.
    void LoadArenaWithGrunts() {
        std::string map = PutDefaultPakMap("arena", {".proc", ".aas48", ".map"});
        ASSERT_FALSE(map.empty());
        map += "{\n\"classname\" \"arena_grunt\"\n\"name\" \"red\"\n\"team\" \"0\"\n\"origin\" \"-600 0 1\"\n\"angle\" \"0\"\n}\n";
        map += "{\n\"classname\" \"arena_grunt\"\n\"name\" \"blue\"\n\"team\" \"1\"\n\"origin\" \"400 0 1\"\n\"angle\" \"180\"\n}\n";
        TestFileSystem().Put("maps/mp/arena.map", map);
        ASSERT_EQ(Load("maps/mp/arena"), "");
        red = static_cast<hxAI*>(gameLocal.FindEntity("red"));
        blue = static_cast<hxAI*>(gameLocal.FindEntity("blue"));
        ASSERT_TRUE(red && blue);
        ASSERT_TRUE(red->IsType(hxAI::Type) && blue->IsType(hxAI::Type));
        gameLocal.SetLocalClientNum(0);
        game->SpawnPlayer(0);
        player = gameLocal.GetLocalPlayer();
        ASSERT_NE(player, nullptr);
        // A match's player starts among the spectators; this one joins, beside the shot's line.
        player->Spectate(false);
        player->SpawnAt(hxVec3(-700, 150, 1), hxAngles(0, 0, 0));
    }
    // The error text when the frame ended the map, else empty.
    std::string Frame() {
        hxUserCmd cmds[MAX_CLIENTS] = {};
        try {
            game->RunFrame(cmds, 0, true, gameLocal.frameNum + 1);
        } catch (const hxException&) {
            return TestCommon().LastErrorText();
        }
        return "";
    }

    hxAASFileManager* savedManager = nullptr;
    hxAI* red = nullptr;
    hxAI* blue = nullptr;
    hxPlayer* player = nullptr;
};

TEST_F(AIRegistryArenaTest, OppositeTeamsMeetThroughSightAShotReachesTheOtherSideAndARemovalLeavesNoLink) {
    LoadArenaWithGrunts();
    if (HasFatalFailure()) return;
    ASSERT_EQ(player->team, 0);
    red->WakeUp();
    blue->WakeUp();

    // Both in their team's list, the player with red.
    const std::vector<const hxActor*> team0 = ListFrom(aiRegistry.FirstOfTeam(0));
    const std::vector<const hxActor*> team1 = ListFrom(aiRegistry.FirstOfTeam(1));
    EXPECT_TRUE(Holds(team0, red));
    EXPECT_TRUE(Holds(team0, player));
    EXPECT_EQ(team1, std::vector<const hxActor*>{blue});

    // Far beyond their awareness range, so only sight can give them each other; the player
    // takes no part in it.
    ASSERT_GT((red->physicsObj.OriginOf(0) - blue->physicsObj.OriginOf(0)).Length(), red->combat.awareRange * 4.0f);
    player->SetFlag(EF_NOTARGET, true);
    EXPECT_TRUE(red->CanSeeEntity(blue, true));
    EXPECT_TRUE(blue->CanSeeEntity(red, true));
    // Turned away, neither sees the other within its field of view.
    const hxMat3 facing = red->viewAxis;
    red->viewAxis = hxAngles(0.0f, 180.0f, 0.0f).ToMat3();
    EXPECT_FALSE(red->CanSeeEntity(blue, true));
    red->viewAxis = facing;
    EXPECT_TRUE(red->LookForEnemy(false, true));
    EXPECT_TRUE(blue->LookForEnemy(false, true));
    EXPECT_EQ(red->enemy.ent.GetEntity(), blue);
    EXPECT_EQ(blue->enemy.ent.GetEntity(), red);
    // Each is on the other's list of those who hold it as enemy.
    EXPECT_EQ(red->enemyList.First(), blue);
    EXPECT_EQ(blue->enemyList.First(), red);

    // The player fires down the corridor's line through both bodies: only blue hears it.
    // Marked, so the shot's time is told apart whatever the clock reads.
    const float redShotAt = -1.0f;
    red->combat.shotAtTime = redShotAt;
    blue->combat.shotAtTime = -1.0f;
    aiRegistry.ReactToShot(player, hxVec3(-700, 0, 32), hxVec3(1, 0, 0));
    EXPECT_EQ(red->combat.shotAtTime, redShotAt);
    EXPECT_EQ(blue->combat.shotAtTime, static_cast<float>(gameLocal.gameTime));
    // Blue took red as its enemy less than a second ago: it keeps it.
    EXPECT_EQ(blue->enemy.ent.GetEntity(), red);

    // Blue goes while a frame runs (its removal is an event the frame services). Nothing keeps
    // pointing at it: the team list, red's enemy and red's attacker list are empty of it, and
    // the frames after run clean under the sanitizers.
    // The player watches from the spectators: this map's data has no weapons for his frames.
    player->Spectate(true);
    blue->PostEventAfterMs(&EV_Remove, 0);
    ASSERT_EQ(Frame(), "");
    EXPECT_EQ(gameLocal.FindEntity("blue"), nullptr);
    EXPECT_EQ(aiRegistry.FirstOfTeam(1), nullptr);
    EXPECT_EQ(red->enemyList.First(), nullptr);
    EXPECT_FALSE(red->enemyNode.InList());
    EXPECT_EQ(red->enemy.ent.GetEntity(), nullptr);
    aiRegistry.ReactToShot(player, hxVec3(-700, 0, 32), hxVec3(1, 0, 0));
    EXPECT_EQ(red->combat.shotAtTime, redShotAt);
    EXPECT_EQ(red->FindEnemy(true, false), nullptr);
    EXPECT_EQ(Frame(), "");
}

TEST_F(AIRegistryArenaTest, AtItsCoverSpotAnAISearchesWithoutItsViewConeAndOnTheWayThereWithIt) {
    LoadArenaWithGrunts();
    if (HasFatalFailure()) return;
    red->WakeUp();
    blue->WakeUp();
    player->SetFlag(EF_NOTARGET, true);
    red->viewAxis = hxAngles(0.0f, 180.0f, 0.0f).ToMat3();   // its back to blue
    ASSERT_FALSE(red->CanSeeEntity(blue, true));
    ASSERT_TRUE(red->CanSeeEntity(blue, false));

    // A cover spot under red's feet, reserved; the move there not yet done.
    hxAASFeature spot;
    spot.x = -600;
    red->combat.tacticalCurrent = AITACTICAL_COVER;
    red->aasSensor->Reserve(&spot);
    red->move.fl.done = false;
    EXPECT_FALSE(red->LookForEnemy(false, true));
    EXPECT_EQ(red->enemy.ent.GetEntity(), nullptr);

    red->move.fl.done = true;
    ASSERT_FALSE(red->aifl.action);
    EXPECT_TRUE(red->LookForEnemy(false, true));
    EXPECT_EQ(red->enemy.ent.GetEntity(), blue);
    red->aasSensor->Reserve(nullptr);
}

}  // namespace
