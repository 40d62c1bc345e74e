// The server's map list: the vote and admin pages filtered by game type, the console listing,
// message 36 both ways with its cut and its throttle, and the map a game type needs.
#include "tests/matchmod/mp/MatchTestFixture.h"
#include "tests/support/StateGui.h"
#include "tests/support/TestFileSystem.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// The pointers are borrowed, so the strings behind path and name must outlive the MapDef. Each
// entry of types is a dictionary key that DeclareMaps sets to "1", spelled as the game type is
// spelled, blanks included.
struct MapDef {
    const char* path;
    const char* name;
    std::vector<const char*> types;
};

// Replaces the whole definition list, so a map's position in the argument is the definition index
// that the tests later compare with serverMapIndices and the row ids.
void DeclareMaps(const std::vector<MapDef>& maps) {
    auto& decls = TestFileSystem().mapDecls;
    decls.clear();
    for (const MapDef& m : maps) {
        hxDict d;
        d.Set("path", m.path);
        d.Set("name", m.name);
        for (const char* type : m.types) d.Set(type, "1");
        decls.push_back(d);
    }
}

// Collects the texts of list_item_0, list_item_1 and so on up to the first key that is missing. A
// row behind a gap is not seen, and rows left from an earlier fill would be, hence the Clear
// before a list is filled again.
std::vector<std::string> Rows(const hxStateGui& gui, const char* list) {
    std::vector<std::string> rows;
    for (int i = 0;; i++) {
        const hxKeyValue* kv = gui.state.FindKey((std::string(list) + "_item_" + std::to_string(i)).c_str());
        if (kv == nullptr) return rows;
        rows.emplace_back(kv->Value().Text());
    }
}

}  // namespace

class MatchMapListTest : public MatchNetFixture {
protected:
    void SetUp() override {
        MatchNetFixture::SetUp();
        // The tests count on these indices: Duel 0, Bases 1, Zone 2, Arena 3. Arena has no plain
        // "DM" or "CTF" key, only "Team DM" and "Arena CTF".
        DeclareMaps({{"mp/duel", "Duel", {"DM", "Tourney"}},
                     {"mp/bases", "Bases", {"CTF"}},
                     {"mp/zone", "Zone", {"DeadZone"}},
                     {"mp/arena", "Arena", {"Arena CTF", "Team DM"}}});
        gameLocal.multiplayerGame.mainGui = &menu;
    }
    void TearDown() override {
        // gameLocal outlives the fixture while menu is a member of it, so the pointer has to go
        // before the fixture does.
        gameLocal.multiplayerGame.mainGui = nullptr;
        gameLocal.multiplayerGame.serverMapIndices.Clear();
        gameLocal.multiplayerGame.mapListRequests = 0;
        // Answer times kept from one test would count against the five-second throttle of the
        // next.
        for (int& t : gameLocal.multiplayerGame.mapListAnswerTimes) t = 0;
        TestFileSystem().mapDecls.clear();
        MatchNetFixture::TearDown();
    }
    hxStateGui menu;
};

TEST_F(MatchMapListTest, PagesShowTheMapsOfTheirGameTypeAndSelectTheCurrentMap) {
    struct Case {
        int typeIndex;
        std::vector<std::string> rows;
    };
    // DM and Team DM show every map of a frag game; DeadZone-only maps show only for DeadZone.
    const Case cases[] = {
        {0, {"Duel", "Bases", "Arena"}}, {2, {"Duel", "Bases", "Arena"}}, {1, {"Duel"}},
        {3, {"Bases"}},                  {4, {"Arena"}},                  {5, {"Zone"}},
    };
    gameLocal.serverInfo.Set("si_map", "mp/arena.map");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeIndex);
        menu.state.Clear();
        gameLocal.multiplayerGame.FillMapListGui("mapList", "mapName", c.typeIndex);
        EXPECT_EQ(Rows(menu, "mapList"), c.rows);
    }
    // The map being played is selected, its extension ignored; row ids are definition indices.
    menu.state.Clear();
    gameLocal.multiplayerGame.FillMapListGui("sa_mapList", "sa_mapName", 0);
    // Arena is in row 2 although its definition index is 3, because Zone is left out of this list.
    // The selection is a row number, not an index.
    EXPECT_EQ(menu.state.GetInt("sa_mapList_sel_0"), 2);
    EXPECT_STREQ(menu.state.GetString("sa_mapName"), "Arena");
    EXPECT_EQ(menu.state.GetInt("sa_mapList_item_1_id"), 1);
    // Without the current map: row 0 named, selection 0.
    gameLocal.serverInfo.Set("si_map", "mp/elsewhere");
    // Tourney lists Duel alone, and "mp/elsewhere" matches no row, so both the selection and the
    // name fall back to the first row.
    gameLocal.multiplayerGame.FillMapListGui("mapList", "mapName", 1);
    EXPECT_EQ(menu.state.GetInt("mapList_sel_0"), 0);
    EXPECT_STREQ(menu.state.GetString("mapName"), "Duel");
}

TEST_F(MatchMapListTest, TheConsoleListingHasAColumnPerGameTypeButDeadZone) {
    gameLocal.multiplayerGame.PrintMapList();
    const std::string& printed = TestCommon().printed;
    // The type columns take 20 characters before the path: Duel fills the first and the last of
    // them, Arena two in between.
    EXPECT_NE(printed.find("DM              Trn mp/duel              Duel\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("   TDM     ACTF     mp/arena             Arena\n"), std::string::npos) << printed;
    // The leading line break pins the row's start: Zone is still listed, with all 20 type
    // characters blank, as DeadZone has no column.
    EXPECT_NE(printed.find("\n                    mp/zone              Zone\n"), std::string::npos) << printed;
}

TEST_F(MatchMapListTest, AClientAsksOnceAndTheAnswerRunsWhatWaited) {
    gameLocal.isServer = false;
    gameLocal.isClient = true;
    net.sent.clear();
    // A client has no list of its own yet, so both calls leave their work pending in
    // mapListRequests and the answer has to finish it. The second call finds a request under way
    // and sends nothing.
    gameLocal.multiplayerGame.PrintMapList();
    gameLocal.multiplayerGame.FillMapListGui("mapList", "mapName", 0);
    EXPECT_EQ(net.sent.size(), 1u);   // one request for both
    EXPECT_EQ(gameLocal.multiplayerGame.mapListRequests, 4);
    EXPECT_NE(TestCommon().printed.find("Requesting map list...\n"), std::string::npos);

    // The answer: one unknown path dropped, case ignored, the empty string ends it.
    uint8_t buffer[256];
    hxBitMsg answer;
    answer.Init(buffer, sizeof(buffer));
    answer.WriteBits(GAMEMSG_MAP_LIST, 8);
    for (const char* path : {"MP/ZONE", "mp/missing", "mp/duel", "", "mp/bases"}) answer.WriteString(path);
    // The type byte stays in the message, since ClientHandleReliableMessage reads it to choose the
    // handler.
    answer.BeginReading();
    gameLocal.ClientHandleReliableMessage(0, &answer);
    const hxList<int>& indices = gameLocal.multiplayerGame.serverMapIndices;
    // The indices keep the order of the answer, not that of the definitions: "MP/ZONE" gives 2,
    // then "mp/duel" gives 0. "mp/bases" stands after the empty string and is never taken.
    ASSERT_EQ(indices.Num(), 2);
    EXPECT_EQ(indices[0], 2);
    EXPECT_EQ(indices[1], 0);
    EXPECT_EQ(gameLocal.multiplayerGame.mapListRequests, 0);
    EXPECT_NE(TestCommon().printed.find("mp/zone"), std::string::npos);
    // The roles are put back by hand, as this class's TearDown does not touch them.
    gameLocal.isClient = false;
    gameLocal.isServer = true;
}

TEST_F(MatchMapListTest, TheServerAnswersEveryFiveSecondsAndCutsWhatDoesNotFit) {
    Players(2);
    auto request = [&](int client) {
        uint8_t buffer[8];
        hxBitMsg msg;
        msg.Init(buffer, sizeof(buffer));
        msg.WriteBits(GAMEMSG_MAP_LIST, 8);
        msg.BeginReading();
        gameLocal.ServerProcessClientReliableMessage(client, &msg);
    };
    auto answers = [&]() {
        int n = 0;
        // The check for an empty message comes first because bytes[0] may not be read without it.
        // Messages of other types in net.sent are not counted.
        for (const auto& sent : net.sent) n += !sent.bytes.empty() && sent.bytes[0] == GAMEMSG_MAP_LIST;
        return n;
    };
    gameLocal.gameTime = 10000;
    request(1);
    request(1);
    EXPECT_EQ(answers(), 1);
    // A gap of exactly 5000 is enough: the request at 10000 is answered, its repeat at the same
    // time is not, and the one at 15000 is.
    gameLocal.gameTime += 5000;
    request(1);
    EXPECT_EQ(answers(), 2);

    // 400 paths of 30 characters do not fit in 8192 bytes: the list stops whole.
    std::vector<MapDef> many;
    std::vector<std::string> paths;
    // Adding 100 keeps the number at three digits, so every path has 3 + 24 + 3 = 30 characters.
    // The vector is filled before the next loop takes c_str(), because growing it could move the
    // strings.
    for (int i = 0; i < 400; i++) paths.push_back("mp/" + std::string(24, 'a') + std::to_string(100 + i));
    for (const std::string& p : paths) many.push_back({p.c_str(), "", {"DM"}});
    DeclareMaps(many);
    net.sent.clear();
    gameLocal.gameTime += 5000;
    request(1);
    ASSERT_EQ(net.sent.size(), 1u);
    EXPECT_LE(net.sent[0].bytes.size(), 8192u);
    hxBitMsg in = Reader(net.sent[0].bytes);
    in.ReadBits(8);
    int count = 0;
    char path[1024];
    for (;;) {
        in.ReadString(path, sizeof(path));
        if (path[0] == '\0') break;
        // Comparing by position shows that only the tail is lost: no path is skipped and none is
        // cut in the middle.
        EXPECT_EQ(std::string(path), paths[size_t(count)]);
        count++;
    }
    // With a terminator each path takes 31 bytes, so 400 would need 12400 and 8192 have room for
    // at most 264.
    EXPECT_GT(count, 200);
    EXPECT_LT(count, 400);
    EXPECT_TRUE(Warned("cut to"));
}

TEST_F(MatchMapListTest, AGameTypeKeepsOrFindsItsMap) {
    si_map.SetString("mp/duel");
    si_gameType.SetString("CTF");
    // Check-only: a map without the key passes only for deathmatch.
    EXPECT_TRUE(gameLocal.multiplayerGame.EnsureMapForGameType("", true));
    EXPECT_FALSE(gameLocal.multiplayerGame.EnsureMapForGameType("Tourney", true));
    si_gameType.SetString("DM");
    EXPECT_FALSE(gameLocal.multiplayerGame.EnsureMapForGameType("CTF", true));

    // ".map" and ".mapc" of one name are one candidate; the only CTF map is picked.
    auto file = [](const char* name) { TestFileSystem().files[name] = hxTestFileSystem::Entry{std::make_shared<std::vector<uint8_t>>(), 0}; };
    file("maps/mp/duel.map");
    file("maps/mp/bases.map");
    file("maps/mp/bases.mapc");
    EXPECT_TRUE(gameLocal.multiplayerGame.EnsureMapForGameType("CTF", false));
    EXPECT_STREQ(si_map.StringValue(), "mp/bases");
    // No map plays it: a warning, the map kept, no error.
    EXPECT_FALSE(gameLocal.multiplayerGame.EnsureMapForGameType("DeadZone", false));
    EXPECT_STREQ(si_map.StringValue(), "mp/bases");
    EXPECT_TRUE(Warned("No maps found for game type: DeadZone."));
    for (const char* name : {"maps/mp/duel.map", "maps/mp/bases.map", "maps/mp/bases.mapc"}) TestFileSystem().files.erase(name);
    si_map.SetString("");
    si_gameType.SetString("DM");
}

TEST_F(MatchMapListTest, AReadPathTakesTheFirstDefinitionEvenAfterTheDefinitionsChange) {
    // Sends the paths through ClientReadMapList and returns the indices it stored. No type byte is
    // written, because this method starts at the first path; the empty string ends the list.
    const auto read = [](std::vector<const char*> paths) {
        uint8_t buffer[512];
        hxBitMsg msg;
        msg.Init(buffer, sizeof(buffer));
        for (const char* path : paths) msg.WriteString(path);
        msg.WriteString("");
        msg.BeginReading();
        gameLocal.multiplayerGame.ClientReadMapList(msg);
        const hxList<int>& got = gameLocal.multiplayerGame.serverMapIndices;
        return std::vector<int>(got.Ptr(), got.Ptr() + got.Num());
    };
    DeclareMaps({{"mp/duel", "Duel", {"DM"}}, {"MP/DUEL", "Again", {"DM"}}, {"mp/bases", "Bases", {"CTF"}}});
    // "mp/Duel" matches definitions 0 and 1 when case is ignored, and the lower index wins.
    // "mp/none" matches nothing and leaves no entry.
    EXPECT_EQ(read({"mp/Duel", "mp/bases", "mp/none"}), (std::vector<int>{0, 2}));
    // The same count of other definitions: the paths are found where they now are.
    DeclareMaps({{"mp/bases", "Bases", {"CTF"}}, {"mp/zone", "Zone", {"DeadZone"}}, {"mp/duel", "Duel", {"DM"}}});
    // Lookup results kept from the earlier three definitions would still place mp/duel at 0; it is
    // now at 2. The result also shows that each read replaces the previous indices instead of
    // adding to them.
    EXPECT_EQ(read({"mp/duel", "mp/zone", "MP/BASES"}), (std::vector<int>{2, 1, 0}));
    DeclareMaps({{"mp/zone", "Zone", {"DeadZone"}}});
    EXPECT_EQ(read({"mp/duel", "mp/zone"}), (std::vector<int>{0}));
}
