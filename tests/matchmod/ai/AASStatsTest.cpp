// "aasStats" on the arena as the default pak holds it, in a listen server with a living local
// player: the file's name, its figures as the generator wrote them and the routing figures;
// refused for a dead player and answered for an index with no navigation file.
#include "matchmod/game/GameCvars.h"
#include "matchmod/player/Player.h"
#include "matchmod/ai/AAS.h"
#include "tests/matchmod/LoadedMapFixture.h"
#include "tests/matchmod/TestMaps.h"

#include <cstdio>
#include <cstring>
#include <regex>
#include <string>

namespace {

class AASStatsTest : public LoadedMapFixture {
protected:
    void SetUp() override {
        LoadedMapFixture::SetUp();
        savedManager = AASFileManager;
        AASFileManager = AASFileManagerService();
        gameLocal.InitConsoleCommands();
        // As the game's start makes them from "aas_types".
        gameLocal.aasList.Append(hxAAS::Create());
        gameLocal.aasNames.Append(hxStr("aas48"));
        cvarSystem->SetCVarString("net_serverDedicated", "0");
    }
    void TearDown() override {
        if (gameLocal.mapFileName.Length() > 0) gameLocal.ShutdownMap();
        gameLocal.aasList.DeleteAll();
        gameLocal.aasNames.Clear();
        gameLocal.ShutdownConsoleCommands();
        developer.SetInteger(0);
        aas_test.SetInteger(0);
        AASFileManager = savedManager;
        TestFileSystem().Clear();
        LoadedMapFixture::TearDown();
    }
    std::string Output(const char* text) {
        TestCommon().printed.clear();
        cmdSystem->BufferCommandText(CMDMODE_NOW, text);
        return TestCommon().printed;
    }

    hxAASFileManager* savedManager = nullptr;
};

// The count of the first "<section> N {" line of the file's text.
int SectionCount(const std::string& text, const char* section) {
    const size_t at = text.find(std::string("\n") + section + " ");
    int count = -1;
    if (at != std::string::npos) std::sscanf(text.c_str() + at + 1 + std::strlen(section), "%d", &count);
    return count;
}

std::string Figure(int value, const char* what) {
    char line[96];
    std::snprintf(line, sizeof(line), "%6d %s\n", value, what);
    return line;
}

TEST_F(AASStatsTest, ALivingLocalPlayerSeesTheArenasFigures) {
    const std::string text = PutDefaultPakMap("arena", {".map", ".proc", ".aas48"});
    const int generatedAreas = SectionCount(text, "areas");
    ASSERT_GT(generatedAreas, 1);
    ASSERT_EQ(Load("maps/mp/arena"), "");
    ASSERT_TRUE(Printed("[Load AAS]"));
    ASSERT_EQ(WarningsWith("Couldn't load AAS file"), 0);
    gameLocal.SetLocalClientNum(0);
    game->SpawnPlayer(0);
    hxPlayer* player = gameLocal.GetLocalPlayer();
    ASSERT_NE(player, nullptr);
    ASSERT_GT(player->health, 0);
    ASSERT_TRUE(gameLocal.isMultiplayer);
    developer.SetInteger(1);
    cvarSystem->SetCVarString("net_allowCheats", "1");

    hxAAS* aas = gameLocal.GetAAS(0);
    ASSERT_NE(aas, nullptr);
    const hxAASFile* file = aas->AreaFile();
    ASSERT_NE(file, nullptr);
    const std::string fileLines = Figure(static_cast<int>(text.size()) / 1024, "KB file size") +
                                  Figure(generatedAreas, "areas") + Figure(file->MaxTreeDepth(), "max tree depth");
    const std::string stats = Output("aasStats");
    EXPECT_EQ(stats.rfind("[maps/mp/arena.aas48]\n" + fileLines, 0), 0u) << stats;
    // Six file lines, then six routing lines; nothing is cached before a route is asked for.
    const std::regex layout(
        "\\[maps/mp/arena\\.aas48\\]\n"
        " *[0-9]+ KB file size\n *[0-9]+ areas\n *[0-9]+ max tree depth\n *[0-9]+ reachable areas\n"
        " *[0-9]+ reachabilities\n *[0-9]+ KB max routing cache\n"
        "     0 area cache \\(0 KB\\)\n     0 portal cache \\(0 KB\\)\n     0 total cache \\(0 KB\\)\n"
        " *[1-9][0-9]* area travel times \\([0-9]+ KB\\)\n *[1-9][0-9]* area cache entries \\([0-9]+ KB\\)\n" +
        std::string(Figure(generatedAreas, "portal cache entries \\(0 KB\\)")));
    EXPECT_TRUE(std::regex_match(stats, layout)) << stats;
    EXPECT_NE(stats.find(Figure(file->ReachabilityCount(), "reachabilities")), std::string::npos) << stats;

    // A route from room A to room B passes the door: its caches show in the routing lines.
    const int from = aas->AreaAtPoint(hxVec3(-600, 0, 1));
    const int to = aas->AreaAtPoint(hxVec3(650, 0, 49));
    ASSERT_GT(from, 0);
    ASSERT_GT(to, 0);
    EXPECT_GT(aas->TravelTimeToArea(from, hxVec3(-600, 0, 1), to, TFL_WALK | TFL_AIR | TFL_WALKOFFLEDGE | TFL_JUMP), 0);
    const std::string after = Output("aasStats");
    const std::regex cached("(.|\n)*\n *[1-9][0-9]* area cache \\([0-9]+ KB\\)\n *[1-9][0-9]* portal cache (.|\n)*");
    EXPECT_TRUE(std::regex_match(after, cached)) << after;

    // The index comes from "aas_test"; only number 0 has a file.
    aas_test.SetInteger(5);
    EXPECT_EQ(Output("aasStats"), "No aas #5 loaded\n");
    aas_test.SetInteger(0);
    player->health = 0;
    EXPECT_EQ(Output("aasStats"), "You must be alive to use this command.\n");
}

}  // namespace
