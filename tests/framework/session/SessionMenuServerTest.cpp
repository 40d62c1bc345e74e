// The create-server words: map lists by game type and from disk, player limits, the server
// spawn with its speed and processor questions, and the ban list row.
#include "framework/session/SessionLocal.h"

#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/GameBinding.h"
#include "framework/decl/DeclManager.h"
#include "gui/ListGUILocal.h"
#include "tests/support/EntityDefDeclManager.h"
#include "tests/support/RealCVars.h"
#include "tests/support/SessionDoubles.h"
#include "tests/support/StateGui.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include "baselib/text/Lexer.h"
#include "baselib/text/Token.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// Stands in for the game module. Starting and stopping it does nothing, and the identifiers that
// the session asks it to remove are kept for the test to compare.
class BanGame final : public hxNullGame {
public:
    void Init(hxGameAllocFn, hxGameFreeFn, hxGameBlockSizeFn) override {}
    void Shutdown() override {}
    void PopulateBanListGui(hxUserInterface*) override { populated++; }
    void RemoveFromBanList(const char* guid) override { removed.emplace_back(guid); }
    int populated = 0;
    std::vector<std::string> removed;
};

// One call of the menuQuestion hook, its text copied so that it outlives the call. In the tests
// below kind 2 is the speed question and kind 3 the processor question.
struct Question {
    int kind;
    std::string message;
};

// Gives the session a menu, a map list, a game and declarations of its own, and replaces the
// questions and the processor readings with hooks. The limits then do not depend on the machine
// that runs the tests, and no question waits for a player.
class SessionMenuServerTest : public testing::Test {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() {
        hxRealCVars::Restart();
        hxRealCVars::Stop();
    }
    void SetUp() override {
        hxRealCVars::Restart();
        TestCommon().Clear();
        // The formats carry the number, so a test can read from the message which limit the player
        // was asked about.
        TestCommon().languageStrings["#str_104315"] = "at most %d players";
        TestCommon().languageStrings["#str_100625"] = "processor carries %d";
        TestFileSystem().Clear();
        local = std::make_unique<hxSessionLocal>();
        local->guiMainMenu = &menu;
        local->guiActive = &menu;
        // The list writes its rows into the menu's state under this name, as "mapList_item_0" and
        // "mapList_sel_0", which is where the tests look for them.
        list.Configure(&menu, "mapList");
        local->mainMenuMapList = &list;
        savedGame = game;
        game = &bans;
        savedDecls = declManager;
        declManager = &decls;
        questions.clear();
        answer = "OK";
        // The lambda captures nothing, so the question list and the answer it uses are static
        // members. The pointer it returns leads into answer and holds until a test assigns a new
        // one.
        hxSessionLocal::menuQuestion = [](int kind, const char* message, const char*, const char*) -> const char* {
            questions.push_back({kind, message});
            return answer.c_str();
        };
        savedHz = hxSessionLocal::processorHz;
        savedFlags = hxSessionLocal::processorFlags;
        // A 3 GHz processor without flag 8, which the session looks up in the
        // "MPCPUIntelPlayerLimit" table. A test that wants the other table replaces
        // processorFlags.
        hxSessionLocal::processorHz = [] { return 3.0e9; };
        hxSessionLocal::processorFlags = [] { return 0; };
        cmdSystem->BufferCommandText(CMDMODE_NOW, "");   // nothing pending
    }
    void TearDown() override {
        game = savedGame;
        declManager = savedDecls;
        // Set to null, not to a saved value, so that the lambda no longer receives questions once
        // the test is over.
        hxSessionLocal::menuQuestion = nullptr;
        hxSessionLocal::processorHz = savedHz;
        hxSessionLocal::processorFlags = savedFlags;
        TestFileSystem().Clear();
        // Its dictionaries must go before the base library's string pools at exit.
        TestFileSystem().mapDecls.clear();
    }
    void Run(const char* text) { local->HandleMainMenuCommands(text); }
    // A null name leaves the "name" key out, while "" stores an empty one. The extra keys are set
    // last, so one of them could replace "path" or "name".
    void Map(const char* path, const char* name, std::vector<std::pair<const char*, const char*>> keys) {
        hxDict dict;
        dict.Set("path", path);
        if (name != nullptr) dict.Set("name", name);
        for (const auto& [key, value] : keys) dict.Set(key, value);
        TestFileSystem().mapDecls.push_back(dict);
    }
    int IntVar(const char* name) { return cvarSystem->GetCVarInteger(name); }

    static inline std::vector<Question> questions;
    static inline std::string answer;
    hxSessionClock clock;
    hxStateGui menu;
    hxListGUILocal list;
    BanGame bans;
    hxEntityDefDeclManager decls;
    hxGame* savedGame = nullptr;
    hxDeclManager* savedDecls = nullptr;
    double (*savedHz)() = nullptr;
    int (*savedFlags)() = nullptr;
    std::unique_ptr<hxSessionLocal> local;
};

TEST_F(SessionMenuServerTest, MapScanForSinglePlayerListsDeathmatchMaps) {
    Map("maps/mp/a.map", "Alpha", {{"DM", "1"}});
    Map("maps/mp/b.map", nullptr, {{"CTF", "1"}});
    Map("maps/mp/c.map", "", {{"DM", "1"}});
    cvarSystem->SetCVarString("si_gameType", "singleplayer");
    cvarSystem->SetCVarString("si_map", "maps/mp/c.map");
    // "singleplayer" has no maps of its own in this list, so the scan goes by "DM": a and c fit, b
    // does not. The current map c is the second row, hence selection 1 and an unchanged "si_map".
    Run("MAPScan");
    EXPECT_EQ(list.ItemCount(), 2);
    EXPECT_STREQ(menu.state.GetString("mapList_item_0"), "Alpha");
    EXPECT_STREQ(menu.state.GetString("mapList_item_1"), "maps/mp/c.map");   // "path" stands in for an empty name
    EXPECT_STREQ(menu.state.GetString("mapList_sel_0"), "1");
    EXPECT_STREQ(cvarSystem->GetCVarString("si_map"), "maps/mp/c.map");

    // A map that is not listed falls back to row 0, and "si_map" is rewritten to that row's path,
    // not to the "Alpha" it displays.
    cvarSystem->SetCVarString("si_map", "maps/none.map");
    Run("MAPScan");
    EXPECT_STREQ(menu.state.GetString("mapList_sel_0"), "0");
    EXPECT_STREQ(cvarSystem->GetCVarString("si_map"), "maps/mp/a.map");
}

TEST_F(SessionMenuServerTest, MapDirListsEachMapOnce) {
    // The two forms of b share one row, and a map found only as ".mapc" is listed as ".map". The
    // five files therefore make four rows, sorted, with folders given relative to "maps/".
    TestFileSystem().Put("maps/b.map", "");
    TestFileSystem().Put("maps/b.mapc", "");
    TestFileSystem().Put("maps/A.mapc", "");
    TestFileSystem().Put("maps/mp/arena.mapc", "");
    TestFileSystem().Put("maps/game/level.map", "");
    // The new list ends at row 3. A leftover row 4 would still be shown as a map if the command
    // did not delete it.
    menu.state.Set("mapList_item_4", "stale");
    Run("mapDir");
    const char* expected[] = {"A.map", "b.map", "game/level.map", "mp/arena.map"};
    for (int i = 0; i < 4; i++) {
        EXPECT_STREQ(menu.state.GetString(SessionFormat("mapList_item_%i", i).Text()), expected[i]) << i;
    }
    EXPECT_EQ(menu.state.FindKey("mapList_item_4"), nullptr);
    EXPECT_STREQ(menu.state.GetString("mapList_sel_0"), "0");
}

TEST_F(SessionMenuServerTest, PlayerLimitsStayOrdered) {
    cvarSystem->SetCVarInteger("si_maxPlayers", 4);
    cvarSystem->SetCVarInteger("si_minPlayers", 6);
    // The limit named by the command is the one that gives way: 6 comes down to the maximum of 4.
    // In the second half the maximum of 4 goes up to the minimum of 6.
    Run("checkMinPlayers");
    EXPECT_EQ(IntVar("si_minPlayers"), 4);
    cvarSystem->SetCVarInteger("si_minPlayers", 6);
    Run("checkMaxPlayers");
    EXPECT_EQ(IntVar("si_maxPlayers"), 6);
}

TEST_F(SessionMenuServerTest, StartMultiplayerSpeedClassZero) {
    // With this table the 3 GHz processor carries 8. Once the speed question has brought the
    // players down to 5, the processor has nothing left to ask.
    decls.DefineEntity("MPCPUIntelPlayerLimit", {{"1.0", "8"}});
    cvarSystem->SetCVarInteger("gui_configServerRate", 0);
    cvarSystem->SetCVarInteger("si_maxPlayers", 8);
    cvarSystem->SetCVarBool("net_serverMenuDedicated", false);
    menu.state.Set("chattext", "x");
    Run("startMultiplayer chatdone");
    // Fatal when it fails, because the next lines read the first element.
    ASSERT_FALSE(questions.empty());
    EXPECT_EQ(questions[0].kind, 2);
    EXPECT_EQ(questions[0].message, "at most 5 players");
    EXPECT_EQ(IntVar("si_maxPlayers"), 5);
    EXPECT_EQ(IntVar("net_serverMaxClientRate"), 3686);
    EXPECT_EQ(IntVar("net_serverDedicated"), 0);
    EXPECT_EQ(questions.size(), 1u);   // the processor carries 8
    // The spawn ends the text.
    EXPECT_STREQ(menu.state.GetString("chattext"), "x");
}

TEST_F(SessionMenuServerTest, DeclinedSpeedQuestionEndsOnlyTheWord) {
    // An empty answer declines. The player count stays at 8 and no server is spawned, so the rest
    // of the text is still read and "chatdone" empties "chattext".
    answer = "";
    cvarSystem->SetCVarInteger("gui_configServerRate", 0);
    cvarSystem->SetCVarInteger("si_maxPlayers", 8);
    menu.state.Set("chattext", "x");
    Run("startMultiplayer chatdone");
    EXPECT_EQ(IntVar("si_maxPlayers"), 8);
    EXPECT_STREQ(menu.state.GetString("chattext"), "");
}

TEST_F(SessionMenuServerTest, LanServerSkipsTheSpeedQuestion) {
    cvarSystem->SetCVarBool("net_menuLANServer", true);
    cvarSystem->SetCVarBool("net_serverMenuDedicated", true);
    cvarSystem->SetCVarInteger("gui_configServerRate", 0);
    // Speed class 0 would ask about anything over 5 players, yet 16 go through. No processor table
    // is defined either, which for a listen server means a limit of 4; this dedicated one is not
    // held to it.
    cvarSystem->SetCVarInteger("si_maxPlayers", 16);
    Run("startMultiplayer");
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(IntVar("net_serverMaxClientRate"), 25600);
    EXPECT_EQ(IntVar("si_maxPlayers"), 16);
    EXPECT_EQ(IntVar("net_serverDedicated"), 1);
}

TEST_F(SessionMenuServerTest, ProcessorTable) {
    // "classname" is not a clock speed and must not count as a row. The other keys are speeds in
    // GHz, each with the number of players carried from that speed upwards.
    decls.DefineEntity("MPCPUIntelPlayerLimit", {{"classname", "x"}, {"1.0", "6"}, {"2.5", "8"}, {"3.5", "14"}});
    decls.DefineEntity("MPCPUAMDPlayerLimit", {{"5.0", "16"}});
    struct Case {
        double hz;
        int flags;
        int limit;
    };
    // 3.0 GHz reaches the 2.5 row but not 3.5, giving 8. 0.5 lies below every row and gets the
    // floor of 4. 4.0 reaches 3.5, so 14 less 4 is 10. With flag 8 the other table starts at 5.0,
    // which 3.0 does not reach, so 4 again.
    const Case cases[] = {{3.0e9, 0, 8}, {0.5e9, 0, 4}, {4.0e9, 0, 10}, {3.0e9, 8, 4}};
    for (const Case& c : cases) {
        // The cast result is used unchecked, which holds because both tables are defined at the
        // top of the test.
        const hxDict* table = &dynamic_cast<hxDeclEntityDef*>(decls.FindType(
            DECL_ENTITYDEF, c.flags & 8 ? "MPCPUAMDPlayerLimit" : "MPCPUIntelPlayerLimit", false, false))->dict;
        int limit = ProcessorPlayerLimit(table, c.hz * 1e-9);
        // ProcessorPlayerLimit returns the bare table value, so the reduction for the renderer is
        // repeated here. It applies from 12 upwards: 14 becomes 10, while 8 stays.
        if (limit >= 12) limit -= 4;   // the renderer here is never "ARB2"
        EXPECT_EQ(limit, c.limit) << c.hz;
    }
    EXPECT_EQ(ProcessorPlayerLimit(nullptr, 3.0), 4);

    // The listen server asks with the processor limit and spawns with it.
    cvarSystem->SetCVarInteger("gui_configServerRate", 5);
    // Speed class 5 raises no question about 12 players, so the processor question is the only
    // one. It offers the 8 of the 2.5 row.
    cvarSystem->SetCVarInteger("si_maxPlayers", 12);
    answer = "yes";
    Run("startMultiplayer");
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].kind, 3);
    EXPECT_EQ(questions[0].message, "processor carries 8");
    EXPECT_EQ(IntVar("si_maxPlayers"), 8);
}

TEST_F(SessionMenuServerTest, RemoveBanTakesTheIdentifierAfterTheTab) {
    struct Case {
        const char* row;
        const char* removed;   // null: nothing removed
    };
    // The identifier is found by the tab and not by a fixed column, so the length of the name does
    // not matter. A row without a tab, or with nothing after it, removes nobody.
    const Case cases[] = {
        {"3:  Somebody\tGUID-3", "GUID-3"},
        {"12:  A very long player name\tGUID-12", "GUID-12"},
        {"3:  no tab here", nullptr},
        {"3\t", nullptr},
        {"1:  x\t", nullptr},
    };
    for (const Case& c : cases) {
        bans.removed.clear();
        menu.state.Set("sa_banList_sel_0", "0");
        menu.state.Set("sa_banList_item_0", c.row);
        Run("handleServerAdminRemoveBan");
        if (c.removed == nullptr) {
            EXPECT_TRUE(bans.removed.empty()) << c.row;
        } else {
            EXPECT_EQ(bans.removed, (std::vector<std::string>{c.removed})) << c.row;
        }
    }
}

// The pairs of the named entity definition in the shipped definition files; empty when none
// defines it.
std::vector<std::pair<std::string, std::string>> ShippedEntityDef(const char* wanted) {
    namespace fs = std::filesystem;
    // Looks only at files directly in this folder, in no particular order, and returns the first
    // match. A missing folder throws and so fails the test instead of passing for an empty result.
    for (const auto& entry : fs::directory_iterator(fs::path(ORVAN_SOURCE_ROOT) / "data/zvbase/def")) {
        if (entry.path().extension() != ".def") continue;
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        hxLexer lexer(LEXF_SUPPRESS_ERRORS | LEXF_NO_STRING_JOINING);
        if (!lexer.LoadMemory(text.c_str(), int(text.size()), entry.path().c_str())) continue;
        hxToken token;
        while (lexer.ReadToken(&token)) {
            // The second read happens only after "entityDef" has matched, so it takes the
            // definition's name. Any other token is skipped by itself.
            if (token.CompareNoCase("entityDef") != 0 || !lexer.ReadToken(&token)) continue;
            const bool found = token.CompareNoCase(wanted) == 0;
            std::vector<std::pair<std::string, std::string>> pairs;
            // The body is read for unwanted definitions too, so the search goes on after the
            // closing brace and no key or value in it can be mistaken for a new definition.
            if (!lexer.ReadToken(&token) || token != "{") continue;
            hxToken value;
            // The brace is tested before the value is read. In the other order the end of the body
            // would swallow the first token of the next definition.
            while (lexer.ReadToken(&token) && token != "}" && lexer.ReadToken(&value))
                pairs.emplace_back(token.Text(), value.Text());
            if (found) return pairs;
        }
    }
    return {};
}

// The shipped tables are what a listen server's player limit rests on: without them every
// processor carries the floor of 4.
TEST_F(SessionMenuServerTest, ShippedProcessorTablesAscendAndRaiseTheLimit) {
    for (const char* name : {"MPCPUIntelPlayerLimit", "MPCPUAMDPlayerLimit"}) {
        const auto pairs = ShippedEntityDef(name);
        ASSERT_FALSE(pairs.empty()) << name;
        double previous = 0.0;
        for (const auto& [key, value] : pairs) {
            // Text that is not a number converts to 0.0, which is not above the starting value. A
            // key such as "classname" would therefore fail here, as would two equal or descending
            // speeds.
            const double clock = std::atof(key.c_str());
            EXPECT_GT(clock, previous) << name << " " << key;
            previous = clock;
        }
        decls.DefineEntity(name, pairs);
    }
    // A 3 GHz processor (the fixture's), first as the first table's, then as the second's.
    for (const int flags : {0, 8}) {
        questions.clear();
        // The plus signs turn both lambdas into plain function pointers. Without them the two arms
        // of the conditional would have unrelated types.
        hxSessionLocal::processorFlags = flags == 8 ? +[] { return 8; } : +[] { return 0; };
        cvarSystem->SetCVarBool("net_serverMenuDedicated", false);
        cvarSystem->SetCVarInteger("gui_configServerRate", 5);
        // Set anew in each round, because accepting the question lowers it. It has to exceed the
        // table's limit, or nothing would be asked.
        cvarSystem->SetCVarInteger("si_maxPlayers", 32);
        answer = "yes";
        Run("startMultiplayer");
        ASSERT_EQ(questions.size(), 1u) << flags;
        // The exact limit is left open. It must lie above the floor that a missing table gives,
        // and the number in the question must be the one the server is spawned with.
        EXPECT_GT(IntVar("si_maxPlayers"), 4) << flags;
        EXPECT_EQ(questions[0].message, "processor carries " + std::to_string(IntVar("si_maxPlayers")));
    }
}

}  // namespace
