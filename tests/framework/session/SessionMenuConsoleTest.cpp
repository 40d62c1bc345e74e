// The console build's words: the map cycle edits and what "si_mapList" holds, LAN connects that
// end the text, and one button per command.
#include "framework/session/SessionLocal.h"

#include "baselib/containers/CmdArgs.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/GameBinding.h"
#include "framework/console/KeyInput.h"
#include "tests/support/MapDeclManager.h"
#include "tests/support/NullDecl.h"
#include "tests/support/RealCVars.h"
#include "tests/support/SessionDoubles.h"
#include "tests/support/StateGui.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Connect_f is handed to the command system as a plain function and cannot reach a fixture, so
// what it records sits at file scope. SetUp empties it, or one test's connects would show up in
// the next.
std::vector<std::string> connects;
void Connect_f(const hxCmdArgs& args) { connects.emplace_back(args.Argv(1)); }

class SessionMenuConsoleTest : public testing::Test {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() {
        hxRealCVars::Restart();
        hxRealCVars::Stop();
    }
    void SetUp() override {
        hxRealCVars::Restart();
        TestCommon().Clear();
        hxKeyInput::InitKeys();
        cmdSystem->AddCommand("Connect", Connect_f, CMDFLAG_SYSTEM, "");
        connects.clear();
        cvarSystem->SetCVarString("fs_game", "virezorizov");
        // The globals replaced here are put back by TearDown: noDecls is a member and dies with
        // the test, and the process's pointer must not go on pointing at it.
        savedDecls = declManager;
        declManager = &noDecls;
        savedGame = game;
        game = nullptr;
        local = std::make_unique<hxSessionLocal>();
        local->guiMainMenu = &menu;
        local->guiActive = &menu;
    }
    void TearDown() override {
        hxKeyInput::ShutdownKeys();
        declManager = savedDecls;
        game = savedGame;
    }
    // As the GUI dispatch hands a main-menu text over.
    void Run(const char* text) { local->DispatchCommand(&menu, text, false); }
    std::string MapList() { return cvarSystem->GetCVarString("si_mapList"); }

    hxSessionClock clock;
    hxStateGui menu;
    hxNullDeclManager noDecls;
    hxDeclManager* savedDecls = nullptr;
    hxGame* savedGame = nullptr;
    // Declared last and so destroyed first, while the menu it points at still exists.
    std::unique_ptr<hxSessionLocal> local;
};

// Map declarations for the map cache, which is the process's: emptied again at the end.
class SessionMenuConsoleMapsTest : public SessionMenuConsoleTest {
protected:
    void SetUp() override {
        // The base goes first because it saves the process's manager and installs noDecls. Were
        // maps installed before it, maps would be what is saved, and TearDown would put back a
        // pointer to a destroyed member.
        SessionMenuConsoleTest::SetUp();
        declManager = &maps;
    }
    void TearDown() override {
        // The rebuild has to come before the base TearDown, while a manager without maps is
        // installed; after it the cache would be built from the process's manager.
        declManager = &noDecls;
        BuildMapListCache();
        SessionMenuConsoleTest::TearDown();
    }
    // The base class's members are built before this one, so the address of noDecls can be taken
    // here.
    hxMapDeclManager maps{&noDecls};
};

TEST_F(SessionMenuConsoleMapsTest, FilterSeedsAnEmptyCycle) {
    // All three carry the "DM" key, so the filter keeps each of them. The first goes to the empty
    // cycle and the other two stay available.
    for (const char* map : {"mp/one", "mp/two", "mp/three"}) maps.DefineMap(map, {{"DM", "1"}});
    BuildMapListCache();
    cvarSystem->SetCVarString("si_gametype", "DM");
    Run("FilterMPMapList");
    EXPECT_EQ(local->cycleMaps.Num(), 1);
    EXPECT_EQ(local->availableMaps.Num(), 2);
    // Each entry ends with ';', the last one included.
    EXPECT_EQ(MapList(), "mp/one;");
    EXPECT_STREQ(menu.state.GetString("noMaps"), "1");
    EXPECT_STREQ(menu.state.GetString("mapcyclelist_item_0"), "mp/one");
    EXPECT_STREQ(menu.state.GetString("availmaplist_item_0"), "mp/two");
    // Rows count from 0, so two maps fill rows 0 and 1 and row 2 has no key.
    EXPECT_EQ(menu.state.FindKey("availmaplist_item_2"), nullptr);
}

// After a change of game type both available lists hold the new type's maps, the cycle kept.
TEST_F(SessionMenuConsoleMapsTest, FilterListsTheMapsOfTheCurrentGameType) {
    maps.DefineMap("mp/alpha", {{"DM", "1"}});
    maps.DefineMap("mp/beta", {{"CTF", "1"}});
    maps.DefineMap("mp/gamma", {{"DM", "1"}, {"CTF", "1"}});
    maps.DefineMap("mp/delta", {{"CTF", "1"}});
    BuildMapListCache();
    cvarSystem->SetCVarString("si_gametype", "DM");
    // This map fits both game types. Being in the cycle, it must be missing from the available
    // rows under "DM" and under "CTF" alike.
    local->cycleMaps.Append("mp/gamma");
    Run("Init");
    EXPECT_STREQ(menu.state.GetString("availmaplist_item_0"), "mp/alpha");
    EXPECT_EQ(menu.state.FindKey("availmaplist_item_1"), nullptr);

    cvarSystem->SetCVarString("si_gametype", "CTF");
    // "CTF" fits beta, gamma and delta. Less gamma, which is in the cycle, beta takes over the row
    // that held alpha and delta comes second.
    Run("FilterMPMapList");
    for (const char* list : {"availmaplist", "syslinkavailmaplist"}) {
        SCOPED_TRACE(list);
        EXPECT_STREQ(menu.state.GetString(SessionFormat("%s_item_0", list).Text()), "mp/beta");
        EXPECT_STREQ(menu.state.GetString(SessionFormat("%s_item_1", list).Text()), "mp/delta");
        EXPECT_EQ(menu.state.FindKey(SessionFormat("%s_item_2", list).Text()), nullptr);
    }
    EXPECT_STREQ(menu.state.GetString("mapcyclelist_item_0"), "mp/gamma");
    EXPECT_EQ(MapList(), "");   // nothing was seeded: the cycle was not empty
    EXPECT_EQ(local->availableMaps.Num(), 2);
}

TEST_F(SessionMenuConsoleTest, AddAndRemoveKeepTheCycleReadable) {
    local->cycleMaps.Append("mp/one");
    for (const char* map : {"mp/two", "bad;map", "mp/three"}) local->availableMaps.Append(map);
    // Row 0 is "mp/two". Adding it takes it off the available list, so the same selection means
    // "bad;map" the next time.
    menu.state.Set("availmaplist_sel_0", "0");
    Run("AddMapLive");
    EXPECT_EQ(MapList(), "mp/one;mp/two;");
    EXPECT_STREQ(menu.state.GetString("noMaps"), "0");
    // A name holding ';' is not added: the cycle still splits into the maps it holds.
    menu.state.Set("availmaplist_sel_0", "0");
    Run("AddMapLive");
    EXPECT_EQ(MapList(), "mp/one;mp/two;");
    EXPECT_EQ(local->cycleMaps.Num(), 2);

    menu.state.Set("mapcyclelist_sel_0", "0");
    Run("RemoveMapLive");
    EXPECT_EQ(MapList(), "mp/two;");
    // Removing "mp/one" also moves "si_map" on to the map now first in the cycle.
    EXPECT_STREQ(cvarSystem->GetCVarString("si_map"), "mp/two");
    // The last map stays.
    menu.state.Set("mapcyclelist_sel_0", "0");
    Run("RemoveMapLive");
    EXPECT_EQ(MapList(), "mp/two;");
    EXPECT_EQ(local->cycleMaps.Num(), 1);
    // Out-of-range selections change nothing.
    menu.state.Set("availmaplist_sel_0", "99999999999");
    // The number is too large for a 32-bit integer. It must be refused, not wrapped round to a row
    // that exists.
    Run("AddMapLive");
    EXPECT_EQ(local->cycleMaps.Num(), 1);
}

TEST_F(SessionMenuConsoleTest, LanConnectEndsTheText) {
    menu.state.Set("serverlist_sel_0", "2");
    menu.state.Set("chattext", "x");
    // The selected row number is itself the argument of "Connect". "chatdone" would empty
    // "chattext", so the "x" left behind shows that the word after the connect was not run.
    Run("LANConnect chatdone");
    EXPECT_EQ(connects, (std::vector<std::string>{"2"}));
    EXPECT_STREQ(menu.state.GetString("chattext"), "x");
}

TEST_F(SessionMenuConsoleTest, UnhandledTextGoesToTheMainMenu) {
    menu.state.Set("chattext", "x");
    // False means that no console word was handled, which leaves the text to the main menu.
    // "chatdone" takes that way below and empties "chattext".
    EXPECT_FALSE(local->HandleConsoleMenuCommands(""));
    Run("chatdone");
    EXPECT_STREQ(menu.state.GetString("chattext"), "");
}

TEST_F(SessionMenuConsoleTest, BindMovesACommandToTheNewButton) {
    hxKeyInput::SetBinding(40, "_jump");
    // The settings suite gives the same text to HandleMainMenuCommands, where key 40 keeps the
    // command beside key 66. Dispatched as here, the command leaves key 40.
    Run("bind 66 _jump");
    EXPECT_FALSE(hxKeyInput::IsKeyBoundTo(40, "_jump"));
    EXPECT_TRUE(hxKeyInput::IsKeyBoundTo(66, "_jump"));
}

}  // namespace
