// The small GUIs' words: in-game and restart sounds and saves, the console-variable editor's
// rows, and the spawn GUI's two pages.
#include "framework/session/SessionLocal.h"

#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/GameBinding.h"
#include "sound/SoundSystem.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/EntityDefDeclManager.h"
#include "tests/support/RealCVars.h"
#include "tests/support/SessionDoubles.h"
#include "tests/support/StateGui.h"
#include "tests/support/TestServices.h"
#include "tests/support/ToolsRecorder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Filled by the restart hook that SetUp installs. The hook is a lambda without captures, so it
// needs a place at file level to write to; SetUp empties it so that no test sees the restarts of
// an earlier one.
std::vector<std::string> restarts;

// Drives the session's GUI command handlers directly, with doubles in place of the declarations
// and the sound system and with no game at all. The handlers write their results into the state of
// one shared GUI, and the tests read them back from there.
class SessionDevGuisTest : public testing::Test {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() {
        hxRealCVars::Restart();
        hxRealCVars::Stop();
    }
    // The globals are saved here and put back in TearDown, which GoogleTest runs before the
    // fixture's members are destroyed. The session's destructor therefore runs with the original
    // globals in place.
    void SetUp() override {
        hxRealCVars::Restart();
        hxCVarHelp::RegisterStaticEntries();
        TestCommon().Clear();
        local = std::make_unique<hxSessionLocal>();
        local->guiActive = &gui;
        local->mapSpawned = true;
        savedGame = game;
        game = nullptr;
        savedDecls = declManager;
        declManager = &decls;
        savedSound = soundSystem;
        soundSystem = &sound;
        restarts.clear();
        // Joins the three arguments with bars, so one string comparison covers save name, map and
        // filter. An empty filter shows as a bar with nothing behind it.
        hxSessionLocal::restartHook = [](const char* save, const char* map, const char* filter) {
            restarts.push_back(std::string(save) + "|" + map + "|" + filter);
        };
    }
    void TearDown() override {
        game = savedGame;
        declManager = savedDecls;
        soundSystem = savedSound;
        // The hook is a static member and would outlive this fixture, catching restarts in other
        // tests of the same program.
        hxSessionLocal::restartHook = nullptr;
    }
    // Puts the row number into the pattern and reads that key as a number. A key that was never
    // set falls back to "0", so an untouched row counts as hidden.
    bool Visible(const char* pattern, int row) {
        return gui.state.GetInt(SessionFormat(pattern, row).Text(), "0") != 0;
    }
    // Defines entities whose names count up while their labels count down. With a count of 30,
    // def_Monster_00 gets "Label 29" and def_Monster_29 gets "Label 00", so a list left in
    // definition order or sorted by name fails the checks.
    void DefineSpawnables(int count, const char* category) {
        for (int i = 0; i < count; i++) {
            char name[32];
            std::snprintf(name, sizeof(name), "def_%s_%02d", category, i);
            // Labels in reverse order of the names: the list is sorted by label.
            char label[32];
            // The two-digit padding makes text order agree with number order: without it "Label
            // 10" would sort before "Label 2".
            std::snprintf(label, sizeof(label), "Label %02d", count - 1 - i);
            decls.DefineEntity(name, {{"sg_category", category}, {"sg_name", label}});
        }
    }

    hxSessionClock clock;
    hxStateGui gui;
    hxEntityDefDeclManager decls;
    hxRecordingSoundSystem sound;
    hxGame* savedGame = nullptr;
    hxDeclManager* savedDecls = nullptr;
    hxSoundSystem* savedSound = nullptr;
    // Declared last and so destroyed first: the GUI, the clock and the other doubles outlive the
    // session that may still use them.
    std::unique_ptr<hxSessionLocal> local;
};

// A number after "play" is taken as the channel and the next word as the sound. Without a number
// the word itself is the sound and channel 1 is used; "play" with nothing behind it starts no
// sound.
TEST_F(SessionDevGuisTest, InGamePlayChannel) {
    struct Case {
        const char* text;
        const char* call;
    };
    const Case cases[] = {{"play 3 snd", "restart 1 'snd' 3"}, {"play snd", "restart 1 'snd' 1"}, {"play", ""}};
    for (const Case& c : cases) {
        sound.calls.clear();
        local->HandleInGameCommands(c.text);
        EXPECT_EQ(sound.calls.empty() ? std::string() : sound.calls.front(), c.call) << c.text;
    }
    local->HandleInGameCommands("close");
    EXPECT_EQ(local->guiActive, nullptr);
    // Searching backwards from position 0 can match only at the very start, so this checks the
    // entry's prefix and leaves the rest of its text open.
    EXPECT_EQ(gui.activationLog.back().rfind("off ", 0), 0u);
}

// The save's name is built from "Autosave", the map and the filter, with a space between them.
// With the filter "ctf" it is "Autosave mp/boxroom ctf"; with an empty one it ends after the map,
// without a trailing space.
TEST_F(SessionDevGuisTest, RestartLoadsTheAutosave) {
    local->spawnData.serverInfo.Set("si_map", "mp/boxroom");
    local->spawnData.serverInfo.Set("si_entityFilter", "ctf");
    local->HandleRestartMenuCommands("restart");
    local->spawnData.serverInfo.Set("si_entityFilter", "");
    local->HandleRestartMenuCommands("restart");
    EXPECT_EQ(restarts, (std::vector<std::string>{"Autosave mp/boxroom ctf|mp/boxroom|ctf", "Autosave mp/boxroom|mp/boxroom|"}));
    // "quit" ends the text: "restart" after it never runs.
    local->HandleRestartMenuCommands("quit restart");
    EXPECT_EQ(restarts.size(), 2u);
    // The save words come first.
    local->HandleRestartMenuCommands("loadGame");
    EXPECT_EQ(restarts.size(), 2u);
}

TEST_F(SessionDevGuisTest, EditorRowsOfACategory) {
    // Constructing the entries is enough to make them known to the editor, so the array itself is
    // not used again. All three carry the same last value and therefore appear in the same
    // selection.
    const hxCVarHelp entries[] = {
        {"sdg_a", "A", "Off;On", "0;1", 16},
        {"sdg_b", "B", "Off;On", "0;1", 16},
        {"sdg_c", "C", "Low;High", "0;1", 16},
    };
    (void)entries;
    local->HandleEditCVarsCommands("SelectAI");
    // Goes through all 22 rows, not just the three filled ones, because a selection also has to
    // hide the rows it does not use.
    for (int row = 1; row <= 22; row++) EXPECT_EQ(Visible("cvar%dVisible", row), row <= 3) << row;
    EXPECT_STREQ(gui.state.GetString("cvar1"), "sdg_a");
    EXPECT_STREQ(gui.state.GetString("cvar3Friendly"), "C");
    EXPECT_STREQ(gui.state.GetString("cvar3Choices"), "Low;High");

    // No entries: every row hidden.
    local->HandleEditCVarsCommands("SelectPhysics");
    // Rows 1 to 3 were visible after the selection before, so this also proves that old rows are
    // cleared.
    for (int row = 1; row <= 22; row++) EXPECT_FALSE(Visible("cvar%dVisible", row)) << row;
}

// The first "init" sends the GUI its start event and a second one sends nothing more. Once no map
// is spawned, even an ordinary selection word closes the editor.
TEST_F(SessionDevGuisTest, EditorInitOnceAndClosesWithoutAMap) {
    local->guiEditCvars = &gui;
    local->HandleEditCVarsCommands("init");
    EXPECT_EQ(gui.namedEvents, (std::vector<std::string>{"ActivateGame"}));
    local->HandleEditCVarsCommands("init");
    EXPECT_EQ(gui.namedEvents.size(), 1u);
    local->mapSpawned = false;
    local->HandleEditCVarsCommands("SelectGame");
    EXPECT_EQ(local->guiActive, nullptr);
}

TEST_F(SessionDevGuisTest, SpawnGuiMatchesTheCategoryAndSortsLabelsWithoutCase) {
    // Labels sharing long prefixes, differing in case, one a prefix of another, and one with a
    // byte above 127 (which sorts below the end of a text).
    const struct {
        const char* name;
        const char* category;
        const char* label;
    } defs[] = {{"d_b", "monster", "Imp Lord"},       {"d_a", "MONSTER", "imp"},          {"d_c", "Monster", "IMP lord\xE9"},
                {"d_d", "Monsters", "Imp A"},         {"d_e", "Item", "Imp B"},           {"d_f", "monSter", "imp Knight"},
                {"d_g", "Monster", "Zombie"},         {"d_h", "Monster", "apple"},        {"d_i", "Monster", "Imp lord "}};
    for (const auto& d : defs) decls.DefineEntity(d.name, {{"sg_category", d.category}, {"sg_name", d.label}});
    // Keys in other cases, in a short definition and in one of many keys.
    decls.DefineEntity("d_j", {{"model", "m"}, {"SG_Name", "Imp Lord!"}, {"Sg_Category", "Monster"}});
    decls.DefineEntity("d_k", {{"k1", "1"}, {"k2", "2"}, {"k3", "3"}, {"k4", "4"}, {"k5", "5"}, {"k6", "6"},
                               {"k7", "7"}, {"k8", "8"}, {"SG_CATEGORY", "monster"}, {"sg_NAME", "Zebra"}});
    decls.DefineEntity("d_l", {{"k1", "1"}, {"k2", "2"}, {"k3", "3"}, {"k4", "4"}, {"k5", "5"}, {"k6", "6"},
                               {"k7", "7"}, {"k8", "8"}, {"sg_category", "Monster"}});   // no label: never listed
    local->HandleSpawnGuiCommands("select Monster");
    // "apple" leads and "imp" precedes the longer labels it begins. The three that continue "imp
    // lord" follow "Imp Lord" itself or, for the high byte, come before it; a space sorts before
    // "!", so d_i precedes d_j. "Zebra" and "Zombie" close the list. d_d is left out because
    // "Monsters" is not the whole category word, and d_e because it is an item.
    const char* expected[] = {"d_h", "d_a", "d_f", "d_c", "d_b", "d_i", "d_j", "d_k", "d_g"};
    for (int row = 1; row <= 9; row++) {
        EXPECT_STREQ(gui.state.GetString(SessionFormat("spawn%dDef", row).Text()), expected[row - 1]) << row;
        EXPECT_TRUE(Visible("spawn%dVisible", row)) << row;
    }
    EXPECT_FALSE(Visible("spawn%dVisible", 10));
}

// Each page holds 22 rows, the first numbered 1 to 22 and the second 51 to 72. Thirty definitions
// fill the first page and run on for eight rows, 51 to 58; the remaining rows of the second page
// must be hidden.
TEST_F(SessionDevGuisTest, SpawnGuiPages) {
    DefineSpawnables(30, "Monster");
    local->HandleSpawnGuiCommands("select Monster");
    for (int row = 1; row <= 22; row++) EXPECT_TRUE(Visible("spawn%dVisible", row)) << row;
    for (int row = 51; row <= 58; row++) EXPECT_TRUE(Visible("spawn%dVisible", row)) << row;
    for (int row = 59; row <= 72; row++) EXPECT_FALSE(Visible("spawn%dVisible", row)) << row;
    EXPECT_STREQ(gui.state.GetString("spawn1Friendly"), "Label 00");
    EXPECT_STREQ(gui.state.GetString("spawn1Def"), "def_Monster_29");
    EXPECT_EQ(TestCommon().printed.find("not added"), std::string::npos);
}

// Two pages of 22 rows take 44 of the 50 labelled definitions, which leaves 6 to report. The one
// without a label is not counted, or the message would say 7.
TEST_F(SessionDevGuisTest, SpawnGuiReportsWhatDidNotFit) {
    DefineSpawnables(50, "Item");
    decls.DefineEntity("unnamed", {{"sg_category", "Item"}});   // no "sg_name": never listed
    local->HandleSpawnGuiCommands("select Item");
    EXPECT_TRUE(Visible("spawn%dVisible", 72));
    EXPECT_NE(TestCommon().printed.find("hxSessionLocal::PopulateSpawnGUI: 6 definitions not added\n"), std::string::npos);
}

// The editor tools hear of the fill under the spawn list's own flag, once for each selection.
TEST_F(SessionDevGuisTest, SpawnGuiFillIsAnnouncedToTheTools) {
    hxToolsRecorder tools;
    DefineSpawnables(2, "Monster");
    local->HandleSpawnGuiCommands("select Monster");
    EXPECT_EQ(tools.calls, (std::vector<std::string>{"InitTool 524288 none", "EndTool 524288"}));
    EXPECT_TRUE(Visible("spawn%dVisible", 2));
    // Emptied so that the last check sees only what "close" causes, which is no call to the tools.
    tools.calls.clear();
    local->HandleSpawnGuiCommands("close");
    EXPECT_TRUE(tools.calls.empty());
}

// "init" alone fills the list with the monsters, without a "select" word. Two definitions give two
// visible rows and a hidden third, and the list itself is switched on.
TEST_F(SessionDevGuisTest, SpawnGuiInitSelectsMonsters) {
    local->guiSpawn = &gui;
    DefineSpawnables(2, "Monster");
    local->HandleSpawnGuiCommands("init");
    EXPECT_EQ(gui.namedEvents, (std::vector<std::string>{"ActivateMonsters"}));
    EXPECT_TRUE(Visible("spawn%dVisible", 2));
    EXPECT_FALSE(Visible("spawn%dVisible", 3));
    EXPECT_STREQ(gui.state.GetString("spawnListVisible"), "1");
}

}  // namespace
