// The statistics window on a summary GUI that is only its state: the lists per side, the
// selection, the panel and the request for stale statistics.
#include "tests/matchmod/mp/StatsFixture.h"

#include "tests/support/StateGui.h"

namespace {

// Each test fills the match's ranked and unranked lists, lets the statistics manager write the
// window, and reads the result back as strings from the GUI's state. SetupStatWindow or ShowStats
// comes first, because it fixes which client stands in which row; SelectStats and
// GetSelectedPlayer then resolve a row and a list number by those rows. List 0 is the deathmatch
// list or team 1, list 1 is team 2. Messages caught in net.sent show whether a client asked for
// statistics. With delta and echo added there are five players: slots 0 and 3 on team 0, the
// others on team 1.
class StatWindowTest : public StatsFixture {
protected:
    void SetUp() override {
        StatsFixture::SetUp();
        Players({"delta", "echo"}, {0, 1});
        for (hxPlayer* player : players) Arm(player);
    }
    // The list keeps the order given here, not that of the scores. Slot 0 gets 10 and slot 4 gets
    // 6, so a row's score tells which slot it came from.
    void Rank(std::initializer_list<int> slots) {
        match().rankedPlayers.Clear();
        for (int slot : slots) match().rankedPlayers.Append({players[slot], 10 - slot});
    }
    std::string Var(const char* key) const { return gui.state.GetString(key); }
    // Counts since net.sent was last cleared, so a test that wants only its own requests clears it
    // after setting the window up.
    int Requests() const {
        int count = 0;
        for (const auto& sent : net.sent) count += sent.kind == "client" && sent.bytes[0] == GAMEMSG_PLAYER_STATS;
        return count;
    }
    hxStateGui gui;
};

}  // namespace

TEST_F(StatWindowTest, TeamListsFollowTheRanksOfEachSide) {
    SetTeamGame();
    // This order splits into 0, 3 for team 0 and 2, 4, 1 for team 1. Echo with 6 stands above
    // bravo with 9, since the rows are not sorted by score.
    Rank({2, 0, 4, 1, 3});
    // The masks hold one bit per client: bit 2 changes only charlie's first code to ^ifde, and bit
    // 4 only echo's second to ^ivcd.
    players[0]->friendsMask = 1u << 2;
    players[0]->mutedClients = 1u << 4;
    stats().SetupStatWindow(&gui, false);
    EXPECT_EQ(Var("team_1_names_item_0"), "^ifdd\t^ivce\talpha\t10\t");
    EXPECT_EQ(Var("team_1_names_item_1"), "^ifdd\t^ivce\tdelta\t7\t");
    EXPECT_EQ(Var("team_1_names_item_2"), "");
    EXPECT_EQ(Var("team_2_names_item_0"), "^ifde\t^ivce\tcharlie\t8\t");
    EXPECT_EQ(Var("team_2_names_item_1"), "^ifdd\t^ivcd\techo\t6\t");
    EXPECT_EQ(Var("team_2_names_item_2"), "^ifdd\t^ivce\tbravo\t9\t");
    EXPECT_EQ(Var("num_marine_players"), "2");
    EXPECT_EQ(Var("num_vornak_players"), "3");
    EXPECT_EQ(Var("ctf_awards"), "0");
    EXPECT_EQ(Var("gametype"), "3");
    // The local player's row is selected and shown.
    EXPECT_EQ(Var("team_1_names_sel_0"), "0");
    EXPECT_EQ(Var("team_2_names_sel_0"), "-1");
    EXPECT_EQ(Var("stat_frags"), "0");
    // -5 is neither a row nor the -1 of an empty selection, so the checks hold only if the call
    // writes both outputs.
    int row = -5, list = -5;
    EXPECT_EQ(stats().GetSelectedPlayer(row, list), 0);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(list, 0);
}

TEST_F(StatWindowTest, ASpectatorSeesTheFollowedClientSelected) {
    const struct {
        const char* what;
        int gameType;
        const char* selection;
        const char* row;
    } cases[] = {
        {"deathmatch", 1, "dm_names_sel_0", "2"},
        {"team deathmatch", 3, "team_2_names_sel_0", "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gui.state.Clear();
        gameLocal.gameType = c.gameType;
        players[0]->spectating = true;
        players[0]->followedClient = 4;
        // Client 4 is third in the whole list and also third on its side after bravo and charlie,
        // so both cases expect row 2, under different keys.
        Rank({1, 2, 4, 3});
        match().unrankedPlayers.Clear();
        match().unrankedPlayers.Append(players[0]);
        stats().ShowStats(&gui, true);
        EXPECT_EQ(Var("stat_visible"), "1");
        EXPECT_EQ(huds[0]->state.GetInt("stat_visible"), 1);
        EXPECT_EQ(Var(c.selection), c.row);
        EXPECT_EQ(Var("spec_names_item_0"), "^ifdd\t^ivce\talpha\t");
        int row = -1, list = -1;
        EXPECT_EQ(stats().GetSelectedPlayer(row, list), 4);
    }
    stats().ShowStats(&gui, false);
    EXPECT_EQ(Var("stat_visible"), "0");
    // The default of 1 makes a missing key fail: hiding the window has to write the 0.
    EXPECT_EQ(huds[0]->state.GetInt("stat_visible", "1"), 0);
}

TEST_F(StatWindowTest, ASelectionBeyondTheListWarnsAndClearsThePanel) {
    Rank({0, 1, 2, 3, 4});
    stats().SetupStatWindow(&gui, false);
    // The panel must be filled first, or the empty strings below would prove nothing.
    ASSERT_EQ(Var("stat_frags"), "0");
    stats().SelectStats(6, 0);
    EXPECT_TRUE(std::any_of(TestCommon().warnings.begin(), TestCommon().warnings.end(), [](const std::string& w) {
        return w.find("invalid selection '6'") != std::string::npos;
    }));
    EXPECT_EQ(Var("stat_frags"), "");
    EXPECT_EQ(Var("stat_0_pct"), "");
    EXPECT_EQ(Var("impressive"), "");
    EXPECT_EQ(Var("eg_award0"), "0");
    EXPECT_EQ(Var("dm_names_sel_0"), "0") << "the old selection stays";
}

// The rows keep the players listed when the window was set up; one who has left since is no
// selection, however the row is chosen, and the rows of those still here still select.
TEST_F(StatWindowTest, TheRowOfAPlayerWhoLeftIsNoSelection) {
    const struct {
        const char* what;
        bool teams;
        // In deathmatch the rows equal the slots, so charlie is row 2 and delta row 3. In the team
        // game list 1 reads charlie, echo, bravo, so charlie is row 0 and echo, who stays, row 1.
        int row, list;
        const char* selectionKey;
        int liveRow;
    } cases[] = {
        {"deathmatch", false, 2, 0, "dm_names_sel_0", 3},
        {"team game", true, 0, 1, "team_2_names_sel_0", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gui.state.Clear();
        TestCommon().warnings.clear();
        if (c.teams) SetTeamGame();
        Rank({2, 0, 4, 1, 3});
        // Rank replaces the whole list, so only the team game keeps the order above.
        if (!c.teams) Rank({0, 1, 2, 3, 4});
        stats().SetupStatWindow(&gui, false);
        ASSERT_EQ(Var("stat_frags"), "0");
        // charlie leaves: the match's own lists drop the player at once.
        delete players[2];
        players[2] = nullptr;
        match().rankedPlayers.Clear();
        match().unrankedPlayers.Clear();
        stats().SelectStats(c.row, c.list);
        EXPECT_TRUE(std::any_of(TestCommon().warnings.begin(), TestCommon().warnings.end(), [&](const std::string& w) {
            return w.find("invalid selection '" + std::to_string(c.row) + "'") != std::string::npos;
        }));
        EXPECT_EQ(Var("stat_frags"), "");
        // SelectStats refused the row, so it is written straight into the GUI, the other way a
        // selection can arrive. GetSelectedPlayer still reports the row but gives -1 for the
        // client.
        gui.state.Set(c.selectionKey, std::to_string(c.row).c_str());
        int row = -5, list = -5;
        EXPECT_EQ(stats().GetSelectedPlayer(row, list), -1);
        EXPECT_EQ(row, c.row);
        stats().SelectStats(c.liveRow, c.list);
        EXPECT_EQ(Var(c.selectionKey), std::to_string(c.liveRow));
        EXPECT_EQ(Var("stat_frags"), "0");
        // The next case has charlie again, in the same slot.
        gameLocal.gameType = 1;
        players[2] = SpawnPlayer(hxVec3(200, 0, 0.25f), 2);
        ASSERT_NE(players[2], nullptr);
        players[2]->spectating = false;
        // Without team 1 the next case would not find charlie at row 0 of list 1.
        players[2]->team = 1;
        players[2]->hud = Hud(2);
        players[2]->mpHud = MpHud(2);
        match().EnterGame(2);
        Arm(players[2]);
    }
}

TEST_F(StatWindowTest, ThePanelShowsAccuracyAwardsAndScore) {
    Rank({0, 1, 2, 3, 4});
    stats().SetupStatWindow(&gui, false);
    gui.state.Set("eg_award5_text", "earlier");
    // The numbers are changed after the setup, and still show, because SelectStats reads them when
    // it is called.
    wzPlayerStats& s = stats().playerStats[3];
    // A percentage is hits over shots for the slot in its key: 1 of 3 gives 33%, 4 of 4 gives
    // 100%, and slot 0 without a shot gives 0%.
    s.weaponShots[MACHINEGUN] = 3;
    s.weaponHits[MACHINEGUN] = 1;
    s.weaponShots[RAILGUN] = 4;
    s.weaponHits[RAILGUN] = 4;
    s.inGameAwards[IGA_HOLY_SHIT] = 2;
    s.kills = 6;
    s.deaths = 2;
    for (int award : {EGA_NO_KILLS, EGA_ACCURACY, EGA_MOST_SUICIDES}) s.endGameAwards.Append(award);
    TestCommon().languageStrings["#str_107267"] = "Accuracy";
    // The score comes from the match's fragCount, the frags from the statistics' kills; 4 and 6
    // keep the two apart.
    match().playerState[3].fragCount = 4;
    stats().SelectStats(3, 0);
    EXPECT_EQ(Var("dm_names_sel_0"), "3");
    EXPECT_EQ(Var("stat_1_pct"), "33%");
    EXPECT_EQ(Var("stat_8_pct"), "100%");
    EXPECT_EQ(Var("stat_0_pct"), "0%");
    EXPECT_EQ(Var("holy_shit"), "2");
    EXPECT_EQ(Var("capture"), "0");
    EXPECT_EQ(Var("stat_frags"), "6");
    EXPECT_EQ(Var("stat_deaths"), "2");
    EXPECT_EQ(Var("stat_score"), "4");
    // Three awards switch on slots 0 to 2 in the order appended, so slot 1 is EGA_ACCURACY. The
    // text of the unused slot 5 is left as it was.
    for (int i = 0; i <= 10; i++) {
        EXPECT_EQ(Var(("eg_award" + std::to_string(i)).c_str()), i < 3 ? "1" : "0") << i;
    }
    EXPECT_EQ(Var("eg_award1_text"), "Accuracy");
    EXPECT_EQ(Var("eg_award5_text"), "earlier");
    EXPECT_EQ(Var("friend_button"), "#str_200248");
}

TEST_F(StatWindowTest, AClientAsksOnceForStaleStatisticsAndShowsTheAnswer) {
    Rank({0, 1, 2, 3, 4});
    gameLocal.isServer = false;
    gameLocal.isClient = true;
    gameLocal.gameTime = 20000;
    stats().playerStats[0].lastUpdateTime = 19000;
    stats().playerStats[1].lastUpdateTime = 14000;   // six seconds old
    stats().SetupStatWindow(&gui, false);
    // Drops whatever the setup sent, so the next count is that of SelectStats alone.
    net.sent.clear();
    stats().SelectStats(1, 0);
    ASSERT_EQ(Requests(), 1);
    EXPECT_EQ(net.sent.back().bytes[1], 1);
    EXPECT_EQ(Var("stat_frags"), "0") << "still the local player's panel";

    // The server's answer shows the panel without another request.
    wzPlayerStats answer;
    answer.kills = 9;
    uint8_t buffer[wzStatManager::STATS_BUFFER];
    hxBitMsg msg;
    msg.Init(buffer, sizeof(buffer));
    msg.BeginWriting();
    // The client number in 8 bits comes before the stat block, the order in which ReceiveStat
    // takes them.
    msg.WriteBits(1, 8);
    wzStatManager::WriteStatBlock(answer, msg);
    msg.BeginReading();
    stats().ReceiveStat(msg);
    // net.sent still holds the first request, so a count of 1 means that showing the answer sent
    // nothing more.
    EXPECT_EQ(Requests(), 1);
    EXPECT_EQ(Var("stat_frags"), "9");
}

// The match frame asks again for the selected player's statistics once they are five seconds old.
TEST_F(StatWindowTest, TheMatchFrameAsksAgainForAStaleSelection) {
    Rank({0, 1, 2, 3, 4});
    gameLocal.isServer = false;
    gameLocal.isClient = true;
    gameLocal.gameTime = 20000;
    stats().SetupStatWindow(&gui, false);
    ASSERT_NE(match().GameState(), nullptr);
    match().statsSelectionRow = 1;
    match().statsSelectionList = 0;
    const struct {
        int updated;
        // At time 20000 an update at 16000 is 4000 ms old and sends nothing; one at 14000 is 6000
        // ms old and sends one request.
        int requests;
    } cases[] = {{16000, 0}, {14000, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.updated);
        stats().playerStats[1].lastUpdateTime = c.updated;
        net.sent.clear();
        match().CommonFrame();
        EXPECT_EQ(Requests(), c.requests);
    }
    match().statsSelectionRow = -1;
}
