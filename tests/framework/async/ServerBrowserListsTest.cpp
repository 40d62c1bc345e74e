// The browser lists in a GUI's state: row texts, the column cycles of sorting and filtering, the
// sort notice, the game's filters, the friends rows, and the sort itself against std::sort.
#include "framework/async/ServerBrowserLists.h"

#include "framework/async/NetworkSystem.h"

#include "tests/framework/async/ServerBrowserFixture.h"
#include "tests/support/StateGui.h"

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// Drives the browser lists the way a menu would and reads the result back from the GUI state.
// Answers go into the scan through Add, the scan hands them to the lists, and Sort or UpdateFilter
// then decides which rows show and in what order. A visible row and a server's entry in the scan
// are different numbers, joined by RowEntry, so the tests compare names and not positions. Each
// test starts with a LAN scan already running and the lists attached. The last test needs none of
// this and checks the row sort alone.
class ServerBrowserListsTest : public ServerBrowserFixture {
protected:
    void SetUp() override {
        // Has to come first: it creates the browser and sets the clock that the rest of the set-up
        // uses.
        ServerBrowserFixture::SetUp();
        // Labels with their "%s", so the notice shows which record stands where.
        for (const char* key : {"#str_107280", "#str_107281", "#str_107282", "#str_107283", "#str_107284",
                                "#str_107285", "#str_107286", "#str_110016", "#str_123006"}) {
            // Skipping five characters drops "#str_", so "#str_107280" is shown as "107280%s" and
            // the notice can be checked by number.
            TestCommon().languageStrings[key] = std::string(key + 5) + "%s";
        }
        TestCommon().languageStrings["#str_107292"] = "unsorted";
        lists.SetUp(&gui, "serverlist", "friendslist");
        browser->StartLANScan();
    }
    void TearDown() override {
        lists.Shutdown();
        // The browser must let go of the lists before the base class deletes it. After that call
        // the browser pointer is no longer valid.
        browser->UnregisterGUI(&lists);
        ServerBrowserFixture::TearDown();
    }
    // One LAN answer; its entry index.
    int Add(const char* name, int players, int ping = 0, std::initializer_list<std::pair<const char*, const char*>> keys = {}) {
        // The running port number gives every answer its own address, so each one is a new server
        // and not a repeat of an earlier one.
        wzServerEntry entry = Answer(Address(28004 + next++), name, players);
        // Set before the caller's keys, so that a test can put its own limit in place of 8.
        entry.serverInfo.Set("si_maxPlayers", "8");
        for (const auto& [key, value] : keys) entry.serverInfo.Set(key, value);
        // The scan began at 10000, so the answer's ping is the time since then. The clock is set
        // and not advanced, which lets a later answer have a smaller ping: 30 and then 20 puts it
        // at 10030 and then 10020.
        now = 10000 + ping;
        return browser->AddActiveServer(entry);
    }
    // The names of the visible rows, in order.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (int r = 0; r < lists.NumRows(); r++) names.emplace_back(browser->Server(lists.RowEntry(r))->serverInfo.GetString("si_name"));
        return names;
    }
    std::string Row(int row) const { return gui.StateText(("serverlist_item_" + std::to_string(row)).c_str()); }
    // The text of a field of a row (0-8).
    std::string Field(int row, int field) const {
        std::string text = Row(row);
        // Each pass cuts off one field and its tab. The field must exist: with no tab left, npos +
        // 1 wraps to 0 and the text stays as it was.
        for (int i = 0; i < field; i++) text = text.substr(text.find('\t') + 1);
        return text.substr(0, text.find('\t'));
    }

    wzServerScanGUI lists;
    // Destroyed before lists, since members go in reverse order, so TearDown shuts the lists down
    // while the GUI is still there.
    hxStateGui gui;
    int next = 0;
};

// These are the column numbers that Sort takes. From the name on they are one higher than the
// positions in a row's text: the players text is field 6, and field 7 is the game type.
constexpr int PLAYERS = 7;
constexpr int NAME = 4;
constexpr int PING = 5;

TEST_F(ServerBrowserListsTest, RowsArriveInAnswerOrderWithTheirTexts) {
    Add("one", 3, 20, {{"si_usepass", "1"}, {"si_map", "maps/mp/arena.map"}, {"si_gametype", "CTF"}});
    Add("two", 1, 400, {{"net_serverDedicated", "1"}, {"si_tv", "1"}, {"ri_numViewers", "2"}, {"ri_maxViewers", "9"}});
    EXPECT_EQ(lists.NumRows(), 2);
    // The last letter of an icon is e when its flag is set and d when it is not: here the password
    // is on, dedicated and relay are off. The map loses its folders but keeps its extension.
    EXPECT_EQ(Row(0), "^ifvd\t^ipse\t^idsd\tone\t20\t^irpd\t3/8\t#str_110014\tarena.map\t");
    // A ping of 400 gets a colour code in front, where 20 had none. A relay shows its viewers,
    // 2/9, in place of its players, 1/8.
    EXPECT_EQ(Row(1), "^ifvd\t^ipdd\t^idse\ttwo\t^c920400\t^irpe\t2/9\t\t\t");
    EXPECT_STREQ(gui.StateText("serverlist_high_index"), "1");
    EXPECT_STREQ(gui.StateText("loadNotice"), "#str_107298");
    // Without a player-limit table this machine takes 4 players: 8 is too big.
    EXPECT_STREQ(gui.StateText("serverlist_item_1_greyed"), "1");
    EXPECT_TRUE(lists.IsTooBig(1));

    // A new scan takes the rows and the variables away.
    browser->StartLANScan();
    EXPECT_EQ(lists.NumRows(), 0);
    // The variable itself must be gone, not merely blank.
    EXPECT_EQ(gui.state.FindKey("serverlist_item_1"), nullptr);
    EXPECT_EQ(gui.state.FindKey("serverlist_high_index"), nullptr);
    EXPECT_STREQ(gui.StateText("serverlist_item_0"), "");
    EXPECT_STREQ(gui.StateText("loadNotice"), "#str_107293");
}

// The menu's list windows read their rows only when told that the state changed: every step of
// a scan that writes rows or notices tells it, or the rows never show.
TEST_F(ServerBrowserListsTest, TheMenuHearsOfEveryChangeToItsLists) {
    // The order matters: the sort and the details of row 0 need the server that the second step
    // adds.
    const struct {
        const char* step;
        std::function<void()> run;
    } steps[] = {
        {"a new scan", [this] { browser->StartLANScan(); }},
        {"a new server", [this] { Add("one", 1); }},
        {"the scan's end", [this] { lists.RefreshComplete(); }},
        {"a sort", [this] { lists.Sort(NAME); }},
        {"the details of a row", [this] { lists.UpdateServerDetails(0); }},
        {"the set-up", [this] { lists.SetUp(&gui, "serverlist", "friendslist"); }},
    };
    for (const auto& s : steps) {
        const int before = gui.stateChanges;
        s.run();
        // Only a rise is asked for, so a step may report its change more than once.
        EXPECT_GT(gui.stateChanges, before) << s.step;
    }
}

TEST_F(ServerBrowserListsTest, FullServersAndBuyingShowInThePlayersAndGameType) {
    const struct {
        int players;
        const char* type;
        const char* buying;
        const char* shownPlayers;
        const char* shownType;
    } cases[] = {
        {9, "DM", "0", "^c920" "9/10", "#str_110011"},   // 9 - 1 >= 10 - 2
        {8, "DM", "1", "8/10", "#str_110011+$"},
        {8, "Tourney", "1", "8/10", "#str_110012"},
        {8, "Arena CTF", "1", "8/10", "ACTF+$"},
        {8, "Mod Type", "0", "8/10", "Mod Type"},
    };
    int row = 0;
    for (const auto& c : cases) {
        Add("s", c.players, 0,
            {{"si_maxPlayers", "10"}, {"si_privatePlayers", "2"}, {"si_numPrivatePlayers", "1"},
             {"si_gametype", c.type}, {"si_isBuyingEnabled", c.buying}});
        // Every server stays in the list, so the row counter has to move on with each case.
        EXPECT_EQ(Field(row, PLAYERS - 1), c.shownPlayers) << c.type;
        EXPECT_EQ(Field(row, PLAYERS), c.shownType) << c.type;
        row++;
    }
}

TEST_F(ServerBrowserListsTest, ThePlayersHeaderCyclesThroughFourStatesAndOff) {
    Add("empty", 0);
    Add("full", 8);
    Add("half", 4);
    lists.Sort(7);
    // The order is by number of players: 8, 4, 0. The second click keeps it and hides the full
    // server; the third turns it round, and the fourth hides the empty one.
    EXPECT_EQ(Names(), (std::vector<std::string>{"full", "half", "empty"}));
    lists.Sort(7);
    EXPECT_EQ(Names(), (std::vector<std::string>{"half", "empty"}));
    lists.Sort(7);
    EXPECT_EQ(Names(), (std::vector<std::string>{"empty", "half", "full"}));
    lists.Sort(7);
    EXPECT_EQ(Names(), (std::vector<std::string>{"half", "full"}));
    EXPECT_EQ(gui.state.FindKey("serverlist_item_2"), nullptr);
    EXPECT_STREQ(gui.StateText("serverlist_high_index"), "2");
    lists.Sort(7);
    // With nothing active, the rows are back in the order in which the answers came, and the
    // hidden one has returned.
    EXPECT_EQ(Names(), (std::vector<std::string>{"empty", "full", "half"}));
    EXPECT_EQ(lists.NumActiveFilters(), 0);
    EXPECT_STREQ(lists.SortNotice(), "unsorted");
    EXPECT_STREQ(gui.StateText("sortNotice"), "unsorted");
}

TEST_F(ServerBrowserListsTest, TheColumnClickedLastDecidesFirst) {
    Add("b", 0, 30);
    Add("a", 0, 20);
    Add("b", 0, 10);
    Add("a", 0, 40);
    // Ping is clicked first, so it only breaks ties once the name is clicked: the two a rows come
    // out as 20, 40 and the two b rows as 10, 30.
    lists.Sort(PING);
    lists.Sort(NAME);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "a", "b", "b"}));
    std::vector<int> pings;
    for (int r = 0; r < lists.NumRows(); r++) pings.push_back(browser->Server(lists.RowEntry(r))->ping);
    EXPECT_EQ(pings, (std::vector<int>{20, 40, 10, 30}));
    EXPECT_STREQ(lists.SortNotice(), "107280^iarr;107282^iarr;");
    // Clicking ping again moves it to the front in its next state.
    lists.Sort(PING);
    // The record of ping's first state, 107282, has been replaced and not joined by the second, so
    // a column appears once in the notice.
    EXPECT_STREQ(lists.SortNotice(), "107283^iarr;107280^iarr;");
    EXPECT_STREQ(gui.StateText("loadNotice"), "#str_110023");
    EXPECT_STREQ(gui.StateText("serverlist_sel_0"), "-1");
    // The clear-sort command empties the active list.
    lists.Sort(-1);
    EXPECT_STREQ(lists.SortNotice(), "unsorted");
}

TEST_F(ServerBrowserListsTest, NamesSortByTheirFirstVisibleCharacter) {
    Add("^1Charlie", 0);
    Add("  bravo", 0);
    Add("Alpha", 0);
    Add("\x80\x81 ^2delta", 0);
    lists.Sort(NAME);
    // Leading spaces, colour codes and the bytes above 0x7f are passed over, leaving A, b, C, d.
    // Case is ignored as well: by plain character codes Charlie would come before bravo.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Alpha", "  bravo", "^1Charlie", "\x80\x81 ^2delta"}));
    lists.Sort(NAME);
    EXPECT_EQ(Names(), (std::vector<std::string>{"\x80\x81 ^2delta", "^1Charlie", "  bravo", "Alpha"}));
}

TEST_F(ServerBrowserListsTest, FilterColumnsHideWhatTheirTestsName) {
    Add("fav", 0);
    Add("locked", 0, 0, {{"si_usePass", "1"}});
    Add("relay", 0, 0, {{"si_tv", "1"}});
    browser->AddToFavoritesList(0);
    const struct {
        int column;
        std::vector<std::string> first;
        std::vector<std::string> second;
    } cases[] = {
        {0, {"fav"}, {"locked", "relay"}},
        {1, {"locked"}, {"fav", "relay"}},
        {6, {"fav", "locked"}, {"relay"}},
    };
    for (const auto& c : cases) {
        lists.Sort(c.column);
        EXPECT_EQ(Names(), c.first) << c.column;
        lists.Sort(c.column);
        EXPECT_EQ(Names(), c.second) << c.column;
        // The third click switches the column off, so the next case starts again from all three
        // servers.
        lists.Sort(c.column);
        EXPECT_EQ(lists.NumRows(), 3) << c.column;
    }
}

// A filter answers true for an entry to hide. The entry number is the one in the scan, so 2 is the
// third server added, "z".
bool HidesAllButTwo(int entry) { return entry != 2; }

TEST_F(ServerBrowserListsTest, TheGameFiltersFollowTheBuiltInStatesOfTheirColumn) {
    for (const char* name : {"x", "y", "z"}) Add(name, 0);
    const hxServerFilter mod{10, nullptr, HidesAllButTwo, "#str_123006"};
    // Shares column 7 with the built-in players states, while the other filter has column 10 to
    // itself.
    const hxServerFilter extraPlayers{7, nullptr, HidesAllButTwo, "#str_999999"};
    lists.AddFilter(mod);
    lists.AddFilter(extraPlayers);

    lists.UpdateFilter(mod, true);
    EXPECT_TRUE(lists.IsFilterActive(mod));
    EXPECT_EQ(Names(), (std::vector<std::string>{"z"}));
    EXPECT_STREQ(lists.SortNotice(), "123006^iarr;");
    lists.UpdateFilter(mod, false);
    EXPECT_FALSE(lists.IsFilterActive(mod));
    EXPECT_EQ(lists.NumRows(), 3);
    // A filter the lists do not hold is not activated.
    lists.UpdateFilter(hxServerFilter{10, nullptr, HidesAllButTwo, "#str_unknown"}, true);
    EXPECT_EQ(lists.NumActiveFilters(), 0);

    // The players column runs its four states, then the game's filter, then off.
    for (int i = 0; i < 4; i++) lists.Sort(7);
    // Without a game filter the fifth click would turn the column off; now it reaches the added
    // record, and it takes a sixth to turn it off.
    lists.Sort(7);
    ASSERT_NE(lists.ActiveFilter(0), nullptr);
    EXPECT_STREQ(lists.ActiveFilter(0)->label, "#str_999999");
    EXPECT_EQ(Names(), (std::vector<std::string>{"z"}));
    lists.Sort(7);
    EXPECT_EQ(lists.NumActiveFilters(), 0);

    // Removing takes it out of the active list and the column's.
    lists.UpdateFilter(mod, true);
    // Removed while it is active, so the rows it was hiding must come back without a further call.
    // The second removal finds nothing and says so.
    EXPECT_TRUE(lists.RemoveFilter(mod));
    EXPECT_FALSE(lists.IsFilterActive(mod));
    EXPECT_FALSE(lists.RemoveFilter(mod));
    EXPECT_EQ(lists.NumRows(), 3);
}

TEST_F(ServerBrowserListsTest, TheActiveListHoldsSixtyFourRecords) {
    Add("x", 0);
    const hxServerFilter first{10, nullptr, nullptr, "#first"};
    lists.AddFilter(first);
    lists.UpdateFilter(first, true);
    // All labels are made before any pointer to them is taken, because a growing vector moves its
    // strings. They also have to outlive the loop, as a label is read from the active list after
    // it.
    std::vector<std::string> labels;
    for (int i = 0; i < 70; i++) labels.push_back("#label" + std::to_string(i));
    for (const std::string& label : labels) {
        const hxServerFilter f{10, nullptr, nullptr, label.c_str()};
        lists.AddFilter(f);
        lists.UpdateFilter(f, true);
    }
    // 71 filters are switched on in all. New ones go to the front and the oldest fall off the end,
    // so the first is gone and "#label69" leads.
    EXPECT_EQ(lists.NumActiveFilters(), BROWSER_MAX_ACTIVE_FILTERS);
    EXPECT_FALSE(lists.IsFilterActive(first));
    EXPECT_STREQ(lists.ActiveFilter(0)->label, "#label69");
    lists.Clear();
    EXPECT_EQ(lists.NumActiveFilters(), 0);
}

TEST_F(ServerBrowserListsTest, FriendRowsFollowTheFriendsScan) {
    ASSERT_TRUE(browser->AddToFriendsList("GUIDzzzzzz1", "zed", "b"));
    ASSERT_TRUE(browser->AddToFriendsList("GUIDaaaaaa2", "amy", "a"));
    TestCommon().languageStrings["#str_110024"] = "offline";
    browser->StartFriendsScan();
    ASSERT_EQ(lists.NumFriendRows(), 2);
    EXPECT_EQ(std::string(gui.StateText("friendslist_item_0")).substr(0, 4), "zed ");
    // No server is known for this friend yet, so the address is of the bad type and there is
    // nothing to join.
    EXPECT_EQ(lists.GetFriendServer(0).type, HX_ADDRESS_BAD);

    browser->AddFriend("GUIDaaaaaa2", "amy", "a", "10.0.0.7:28004");
    browser->RunFrame();
    // The friend's server is given first and the scan gets a frame to run before the answer
    // arrives. A result below zero would mean that the answer was not taken.
    EXPECT_GE(browser->AddActiveServer(Answer("10.0.0.7:28004", "amy's server")), 0);
    const std::string row = gui.StateText("friendslist_item_1");
    EXPECT_NE(row.find("\tamy's server\t"), std::string::npos) << row;
    EXPECT_EQ(lists.GetFriendServer(1).port, 28004);

    lists.SortFriendsByClan();
    // FriendRowFriend gives the friend's number in the browser. Amy was added second, so friend 1
    // now stands in row 0.
    EXPECT_EQ(lists.FriendRowFriend(0), 1);
    EXPECT_EQ(std::string(gui.StateText("friendslist_item_0")).substr(0, 4), "amy ");
    lists.SortFriendsByName();
    EXPECT_EQ(lists.FriendRowFriend(0), 1);

    const int changesBefore = gui.stateChanges;
    // The argument is a row, not a friend's number: row 0 shows amy, friend 1, so zed is the one
    // who must remain in the saved list.
    lists.RemoveFromFriendsList(0);
    EXPECT_GT(gui.stateChanges, changesBefore);   // the menu takes the emptied rows at once
    EXPECT_EQ(browser->NumFriends(), 1);
    EXPECT_EQ(std::string(cvarSystem->GetCVarString("g_friendsList")).substr(0, 11), "GUIDzzzzzz1");
    EXPECT_EQ(lists.NumFriendRows(), 1);
}

// The mod filter's way: the game adds its record and switches it through the network interface;
// the interface answers the game's queries from the browser.
bool NotModB(int entry) {
    const hxScannedServer* server = networkSystem->GetScannedServer(entry);
    // True hides the entry. A number without a server is hidden too, and "B" would count as "b"
    // because case is ignored.
    return server == nullptr || hxStr::CompareNoCase(server->serverInfo.GetString("fs_game"), "b") != 0;
}

TEST_F(ServerBrowserListsTest, GameFiltersReachTheListsThroughTheNetworkInterface) {
    // networkRoles is shared by the whole process, so the previous browser role is kept and put
    // back at the end of the test.
    hxNetBrowserRole* savedRole = networkRoles.browser;
    networkRoles.browser = &ServerBrowserRole();
    Add("with b", 2, 0, {{"fs_game", "b"}});
    Add("with A", 0, 0, {{"fs_game", "A"}});
    Add("base", 0);
    ASSERT_EQ(networkSystem->GetNumScannedServers(), 3);
    EXPECT_STREQ(networkSystem->GetScannedServer(1)->serverInfo.GetString("fs_game"), "A");
    EXPECT_EQ(networkSystem->GetScannedServer(0)->numPlayers, 2);
    // The numbers run from 0 to the count less one, so asking for 3 out of 3 gives null and not a
    // stale record.
    EXPECT_EQ(networkSystem->GetScannedServer(3), nullptr);

    const hxServerFilter mod{10, nullptr, NotModB, "#str_123006"};
    networkSystem->AddServerFilter(mod);
    networkSystem->UpdateServerFilter(mod, true);
    EXPECT_TRUE(networkSystem->IsServerFilterActive(mod));
    EXPECT_EQ(Names(), (std::vector<std::string>{"with b"}));
    networkSystem->UpdateServerFilter(mod, false);
    EXPECT_EQ(lists.NumRows(), 3);
    EXPECT_TRUE(networkSystem->RemoveServerFilter(mod));
    networkRoles.browser = savedRole;
    // As the network's shutdown does: the copy's strings must not outlive the pools.
    networkSystem->ClearScannedServerCache();
}

TEST(BrowserSortRowsTest, OrdersLikeStdSortWithManyEqualKeys) {
    // A fixed seed gives the same keys on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int n : {0, 1, 2, 6, 7, 8, 40, 41, 500, 5000}) {
        std::vector<int> keys(static_cast<size_t>(n));
        // Only 23 different keys, 0 to 22, so that 5000 rows hold over two hundred of each on
        // average. The small range also means the subtraction in the comparison cannot overflow.
        for (int& k : keys) k = int(random() % 23);
        std::vector<int> rows(static_cast<size_t>(n));
        // The sort moves row numbers and leaves the keys where they are, so it starts from the
        // rows in plain order.
        for (int i = 0; i < n; i++) rows[size_t(i)] = i;
        BrowserSortRows(rows.data(), n, [&](int a, int b) { return keys[size_t(a)] - keys[size_t(b)]; });
        std::vector<int> got;
        // Keys are compared and not row numbers, because the order among equal keys is left open.
        for (int r : rows) got.push_back(keys[size_t(r)]);
        std::vector<int> expected = keys;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(got, expected) << n;
        // Done last because it destroys the order just checked. A row lost or doubled by the sort
        // would leave a number that does not match its place, even where the keys looked right.
        std::sort(rows.begin(), rows.end());
        for (int i = 0; i < n; i++) ASSERT_EQ(rows[size_t(i)], i);   // a permutation
    }
}

}  // namespace
