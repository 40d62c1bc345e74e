// The browser words: what ends the text, the connect lines they run (typed addresses stay one
// word), and the friends selection reset.
#include "framework/session/SessionLocal.h"

#include "baselib/containers/CmdArgs.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/GameBinding.h"
#include "tests/support/RealCVars.h"
#include "tests/support/SessionDoubles.h"
#include "tests/support/StateGui.h"
#include "tests/support/TestServices.h"

#include "tests/support/NullDecl.h"
#include "tests/framework/async/ServerBrowserFixture.h"
#include "framework/async/ServerBrowserLists.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Menu words are run against a session whose main menu is a bare state GUI: a test writes
// selections and typed text into the GUI's state, hands the words to the session and reads the
// result back from that state or from the recorded command lines. The commands "connect" and
// "menuTestOther" are registered here as recorders, so no connection is made. One fixture works on
// row numbers alone; the other adds a server browser with answers and the sorted lists that turn a
// shown row into a server's index. The recorders share variables across tests, so these are
// cleared before a new command line is checked.
std::vector<std::string> connects;
// Joins the arguments with "|", which makes word boundaries visible: one argument holding a space
// is recorded as "a b", two arguments as "a|b". Argument 0 is the command's own name and is left
// out.
void Connect_f(const hxCmdArgs& args) {
    std::string line;
    for (int i = 1; i < args.Argc(); i++) line += std::string(i > 1 ? "|" : "") + args.Argv(i);
    connects.push_back(line);
}
// Counts runs of the command that some typed addresses carry behind a semicolon or line break. A
// count above 0 means that typed text was run as a command of its own.
int otherRuns = 0;
void Other_f(const hxCmdArgs&) { otherRuns++; }

class SessionMenuBrowserTest : public testing::Test {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() {
        hxRealCVars::Restart();
        hxRealCVars::Stop();
    }
    void SetUp() override {
        hxRealCVars::Restart();
        TestCommon().Clear();
        cmdSystem->AddCommand("connect", Connect_f, CMDFLAG_SYSTEM, "");
        cmdSystem->AddCommand("menuTestOther", Other_f, CMDFLAG_SYSTEM, "");
        connects.clear();
        otherRuns = 0;
        savedDecls = declManager;
        declManager = &noDecls;
        local = std::make_unique<hxSessionLocal>();
        local->guiMainMenu = &menu;
        local->guiActive = &menu;
        savedGame = game;
        game = nullptr;
    }
    void TearDown() override {
        declManager = savedDecls;
        game = savedGame;
    }
    void Run(const char* text) { local->HandleMainMenuCommands(text); }

    hxSessionClock clock;
    hxStateGui menu;
    hxGame* savedGame = nullptr;
    hxNullDeclManager noDecls;
    hxDeclManager* savedDecls = nullptr;
    // As the last member, the session is destroyed first, while the menu it points to still
    // exists. That happens after TearDown, so declManager and game already hold their earlier
    // values by then.
    std::unique_ptr<hxSessionLocal> local;
};

// "chatdone" serves as a probe for whether the words after "connect" still run: it empties
// "chattext". With selection -1 nothing is connected and the "x" is gone; a connect that ends the
// text leaves the "x" in place.
TEST_F(SessionMenuBrowserTest, ConnectWithoutSelectionGoesOn) {
    menu.state.Set("serverList_sel_0", "-1");
    menu.state.Set("chattext", "x");
    Run("connect chatdone");
    EXPECT_TRUE(connects.empty());
    EXPECT_STREQ(menu.state.GetString("chattext"), "");
}

TEST_F(SessionMenuBrowserTest, ConnectToARowEndsTheText) {
    menu.state.Set("serverList_sel_0", "3");
    menu.state.Set("chattext", "x");
    Run("connect chatdone");
    EXPECT_EQ(connects, (std::vector<std::string>{"3"}));
    EXPECT_STREQ(menu.state.GetString("chattext"), "x");
}

TEST_F(SessionMenuBrowserTest, InetConnectKeepsTheAddressOneWord) {
    menu.state.Set("chattext", "x");
    Run("inetConnect chatdone");   // no address: goes on
    EXPECT_TRUE(connects.empty());
    EXPECT_STREQ(menu.state.GetString("chattext"), "");

    struct Case {
        const char* typed;
        const char* connected;
    };
    // Quotes, semicolons and line breaks are dropped while spaces stay, so the second case arrives
    // as "host menuTestOther". The space in the expected text, where Connect_f would put "|"
    // between two arguments, shows that the address came as a single argument. The line break
    // leaves no space behind, hence "xmenuTestOther".
    const Case cases[] = {
        {"127.0.0.1:27666", "127.0.0.1:27666"},
        {"host; menuTestOther", "host menuTestOther"},
        {"a\"; menuTestOther; \"b", "a menuTestOther b"},
        {"x\nmenuTestOther", "xmenuTestOther"},
    };
    for (const Case& c : cases) {
        connects.clear();
        menu.state.Set("inetGame", c.typed);
        menu.state.Set("chattext", "x");
        Run("inetConnect chatdone");
        EXPECT_EQ(connects, (std::vector<std::string>{c.connected})) << c.typed;
        EXPECT_STREQ(menu.state.GetString("chattext"), "x") << c.typed;
    }
    EXPECT_EQ(otherRuns, 0);
}

// The friend list is empty here, so even index 0 lies outside it. The selection is written again
// for each word because the word before has just reset it to -1.
TEST_F(SessionMenuBrowserTest, FriendSelectionOutsideTheListIsReset) {
    for (const char* word : {"friendConnect", "removeFriend", "updateFriends", "sortFriendsByName", "sortFriendsByClan"}) {
        menu.state.Set("friendslist_sel_0", "0");   // equal to the friend count
        Run(word);
        EXPECT_STREQ(menu.state.GetString("friendslist_sel_0"), "-1") << word;
    }
    EXPECT_TRUE(connects.empty());
}

TEST_F(SessionMenuBrowserTest, FavoriteLabelWithoutSelection) {
    menu.state.Set("serverList_sel_0", "-1");
    Run("InitServerBrowser");
    EXPECT_STREQ(menu.state.GetString("favoriteStatus"), "#str_200292");
}

// The result carries its own surrounding quotes, so an empty text still yields an argument, a pair
// of quotes, instead of vanishing from the command line.
TEST(MenuCommandArgumentTest, Table) {
    const std::pair<const char*, const char*> cases[] = {
        {"plain", "\"plain\""}, {"", "\"\""}, {"a;b", "\"ab\""}, {"a\"b", "\"ab\""}, {"a\r\nb", "\"ab\""}};
    for (const auto& [text, quoted] : cases) EXPECT_STREQ(MenuCommandArgument(text).Text(), quoted) << text;
}

// The row the player picks in a sorted list is the server that row shows, whatever order the
// answers came in.
class SessionMenuSortedBrowserTest : public ServerBrowserFixture {
protected:
    // The base fixture goes first because it provides the browser used at the end. The lists are
    // bound to the menu before the scan starts and before a test adds answers; the name
    // "serverlist" given here is the prefix of the "serverlist_item_N" keys that the tests read.
    void SetUp() override {
        ServerBrowserFixture::SetUp();
        cmdSystem->AddCommand("connect", Connect_f, CMDFLAG_SYSTEM, "");
        connects.clear();
        savedDecls = declManager;
        declManager = &noDecls;
        savedGame = game;
        game = nullptr;
        local = std::make_unique<hxSessionLocal>();
        local->guiMainMenu = &menu;
        local->guiActive = &menu;
        MainMenuServerLists().SetUp(&menu, "serverlist", "friendslist");
        browser->StartLANScan();
    }
    void TearDown() override {
        // The lists were given this fixture's menu, so they are stopped while it still exists.
        StopMainMenuServerLists();
        declManager = savedDecls;
        game = savedGame;
        ServerBrowserFixture::TearDown();
    }

    hxSessionClock clock;
    hxStateGui menu;
    hxGame* savedGame = nullptr;
    hxNullDeclManager noDecls;
    hxDeclManager* savedDecls = nullptr;
    std::unique_ptr<hxSessionLocal> local;
};

// Sorting gives alpha, bravo, charlie, delta, which are answers 1, 2, 0, 3. Picking row 0 must
// therefore run "connect 1", not "connect 0".
TEST_F(SessionMenuSortedBrowserTest, ConnectNamesTheServerOfTheRowShown) {
    const char* const names[] = {"charlie", "alpha", "bravo", "delta"};
    for (int i = 0; i < 4; i++) browser->AddActiveServer(Answer(Address(28004 + i), names[i], 1));
    // Ordered by name (column 4), no row keeps its answer's place but the last.
    MainMenuServerLists().Sort(4);
    ASSERT_EQ(MainMenuServerLists().NumRows(), 4);
    // Guards the test itself: in an unsorted list row and server index are equal, and the loop
    // would pass without any translation between them.
    ASSERT_NE(MainMenuServerLists().RowEntry(0), 0);
    for (int row = 0; row < 4; row++) {
        SCOPED_TRACE(row);
        const std::string shown = menu.StateText(("serverlist_item_" + std::to_string(row)).c_str());
        menu.state.Set("serverList_sel_0", std::to_string(row).c_str());
        connects.clear();
        local->HandleMainMenuCommands("connect");
        ASSERT_EQ(connects.size(), 1u);
        const wzServerEntry* entry = browser->Server(std::stoi(connects[0]));
        ASSERT_NE(entry, nullptr);
        // The tabs on both sides make the name match a whole column of the row's text, not a part
        // of another one.
        EXPECT_NE(shown.find(std::string("\t") + entry->serverInfo.GetString("si_name") + "\t"), std::string::npos)
            << shown;
    }
}

// The console build's LAN connect, on a list its "Init" sorted by ping, names the server of the
// row too; a row the lists do not show goes on as it is.
TEST_F(SessionMenuSortedBrowserTest, LanConnectNamesTheServerOfTheRowShown) {
    const int pings[] = {90, 30, 60, 10};
    const char* const names[] = {"charlie", "alpha", "bravo", "delta"};
    // The ping is the time from the scan's start to the answer.
    const int start = now;
    // Each time is set from the scan's start, so the clock also moves backwards between answers.
    // Lowest ping first, the rows are delta, alpha, bravo, charlie, or answers 3, 1, 2, 0: only
    // the first and last rows differ from their answer's index.
    for (int i = 0; i < 4; i++) {
        now = start + pings[i];
        browser->AddActiveServer(Answer(Address(28004 + i), names[i], 1));
    }
    local->HandleConsoleMenuCommands("Init");
    ASSERT_EQ(MainMenuServerLists().NumRows(), 4);
    ASSERT_NE(MainMenuServerLists().RowEntry(0), 0);
    for (int row = 0; row < 4; row++) {
        SCOPED_TRACE(row);
        const std::string shown = menu.StateText(("serverlist_item_" + std::to_string(row)).c_str());
        menu.state.Set("serverlist_sel_0", std::to_string(row).c_str());
        connects.clear();
        EXPECT_TRUE(local->HandleConsoleMenuCommands("LANConnect"));
        ASSERT_EQ(connects.size(), 1u);
        const wzServerEntry* entry = browser->Server(std::stoi(connects[0]));
        ASSERT_NE(entry, nullptr);
        EXPECT_NE(shown.find(std::string("\t") + entry->serverInfo.GetString("si_name") + "\t"), std::string::npos)
            << shown;
    }
    // The four rows are 0 to 3, so 7 has no server to be translated to and reaches the command
    // unchanged.
    menu.state.Set("serverlist_sel_0", "7");
    connects.clear();
    local->HandleConsoleMenuCommands("LANConnect");
    EXPECT_EQ(connects, std::vector<std::string>{"7"});
}

}  // namespace
