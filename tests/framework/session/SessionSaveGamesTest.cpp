// The save-game menus over a memory file system: the list newest first, the four save words,
// the refusals of this build, deletion and the quick-save step back, and refused names.
#include "framework/session/SessionLocal.h"

#include "baselib/containers/CmdArgs.h"
#include "framework/console/CVarSystem.h"
#include "tests/support/RealCVars.h"
#include "tests/support/SessionDoubles.h"
#include "tests/support/StateGui.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include "tests/support/NullDecl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

namespace {

// Runs the save-game menu against files held in memory. PutSave lays down saves, FillLoadGameList
// turns them into the session's list and the menu's "loadgame_" keys, and Word passes one command
// to HandleSaveGameMenuCommand. That command reads the typed name or the selected row from the
// menu state and answers through keys, named events, files or console text. A row number means
// something only after the list was filled, so tests that pick a row fill it first. Saving and
// loading end in a printed refusal here, which serves as the sign that the step was reached.
class SessionSaveGamesTest : public testing::Test {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() {
        hxRealCVars::Restart();
        hxRealCVars::Stop();
    }
    void SetUp() override {
        hxRealCVars::Restart();
        TestCommon().Clear();
        TestFileSystem().Clear();
        savedDecls = declManager;
        declManager = &noDecls;
        local = std::make_unique<hxSessionLocal>();
        local->guiMainMenu = &menu;
        local->guiActive = &menu;
    }
    void TearDown() override {
        declManager = savedDecls;
        TestFileSystem().Clear();
    }
    // A save trio; an empty description writes no ".txt".
    void PutSave(const std::string& base, uint32_t time, const std::string& description = "") {
        TestFileSystem().Put("savegames/" + base + ".save", "game", time);
        TestFileSystem().Put("savegames/" + base + ".tga", "shot", time);
        if (!description.empty()) TestFileSystem().Put("savegames/" + base + ".txt", description, time);
    }
    // Runs one word through the save words; true when they took it.
    bool Word(const char* text) {
        const hxCmdArgs args(text, false);
        // Index 0 is the word itself, so the search for arguments starts at 1, where "saveGame 1"
        // has its "1".
        int next = 1;
        return local->HandleSaveGameMenuCommand(args, next);
    }
    std::string Key(const char* key) { return menu.state.GetString(key); }

    hxSessionClock clock;
    hxStateGui menu;
    hxNullDeclManager noDecls;
    hxDeclManager* savedDecls = nullptr;
    std::unique_ptr<hxSessionLocal> local;
};

TEST_F(SessionSaveGamesTest, ListedNewestFirstWithDescriptions) {
    PutSave("older", 1000, "\"Older one\" \"first save\"");
    // No ".txt" goes with this one, so its row shows the file's base name instead of a
    // description.
    PutSave("newer", 1001);
    // A time past 2038 stays above the others: nothing narrows it to a signed 32-bit value.
    PutSave("future", 0xF0000000u, "\"Future\" \"far ahead\"");
    local->FillLoadGameList();
    ASSERT_EQ(local->loadGameList.Num(), 3);
    EXPECT_STREQ(local->loadGameList[0].Text(), "future");
    EXPECT_STREQ(local->loadGameList[1].Text(), "newer");
    EXPECT_STREQ(local->loadGameList[2].Text(), "older");
    EXPECT_EQ(Key("loadgame_item_0"), "far ahead");
    EXPECT_EQ(Key("loadgame_item_1"), "newer");
    EXPECT_EQ(Key("loadgame_item_2"), "first save");
    EXPECT_EQ(Key("loadgame_listdef_count"), "3");
    // Filling the list selects nothing, so the picture is the generic one until a row is chosen.
    EXPECT_EQ(Key("loadgame_sel_0"), "-1");
    EXPECT_EQ(Key("loadgame_shot"), "gfx/guis/loadscreens/generic");
}

TEST_F(SessionSaveGamesTest, EmptyListRemovesTheTerminatingKey) {
    menu.state.Set("loadgame_item_0", "stale");
    menu.state.Set("saveGameName", "typed");
    local->FillLoadGameList();
    // The key behind the last row is removed, which for no rows is item 0. FindKey is asked
    // because it tells a missing key from an empty one.
    EXPECT_EQ(menu.state.FindKey("loadgame_item_0"), nullptr);
    EXPECT_EQ(Key("loadgame_listdef_count"), "0");
    EXPECT_EQ(Key("saveGameName"), "");
}

TEST_F(SessionSaveGamesTest, SaveGameOverwriteQuestions) {
    // The mark has to be the fourth token, so the unused picture is held open by an empty pair of
    // quotes.
    PutSave("auto", 10, "\"Auto\" \"autosave\" \"\" NOOVERWRITE");
    PutSave("mine", 11, "\"Mine\" \"my save\"");
    PutSave("bare", 12);
    struct Case {
        const char* name;
        const char* text;
        const char* event;   // "" for none
        bool saved;          // reached the save (and its refusal)
    };
    // An existing save raises a question, or an error if it carries the mark. The argument 1
    // stands for a yes: "mine" then goes straight to the save. A new name needs no question, and
    // an empty name does nothing at all.
    const Case cases[] = {
        {"auto", "saveGame", "autosaveOverwriteError", false},
        {"mine", "saveGame", "saveGameOverwrite", false},
        {"bare", "saveGame", "saveGameOverwrite", false},
        {"mine", "saveGame 1", "", true},
        {"fresh", "saveGame", "", true},
        {"", "saveGame", "", false},
    };
    for (const Case& c : cases) {
        menu.namedEvents.clear();
        TestCommon().Clear();
        menu.state.Set("saveGameName", c.name);
        // The word counts as taken even when nothing is saved.
        EXPECT_TRUE(Word(c.text));
        EXPECT_EQ(menu.namedEvents.empty() ? std::string() : menu.namedEvents.back(), c.event) << c.name;
        EXPECT_EQ(TestCommon().printed.find("Dedicated servers cannot save games.") != std::string::npos, c.saved)
            << c.name;
    }
    // Nothing was written by this build.
    EXPECT_FALSE(TestFileSystem().Has("savegames/fresh.save"));
}

TEST_F(SessionSaveGamesTest, QuotesBecomeSingleQuotes) {
    PutSave("a'b", 5);
    menu.state.Set("saveGameName", "a\"b");
    Word("saveGame");
    // The scrubbed name found the existing save with single quotes.
    ASSERT_EQ(menu.namedEvents.size(), 1u);
    EXPECT_EQ(menu.namedEvents[0], "saveGameOverwrite");
}

TEST_F(SessionSaveGamesTest, LoadRefusedOnThisBuild) {
    PutSave("one", 5);
    // loadGame looks the row up in the filled list; without this call row 0 would not exist.
    local->FillLoadGameList();
    menu.state.Set("loadgame_sel_0", "0");
    EXPECT_TRUE(Word("loadGame"));
    EXPECT_NE(TestCommon().printed.find("Dedicated servers cannot load games."), std::string::npos);
    EXPECT_TRUE(TestFileSystem().Has("savegames/one.save"));
}

// A client or a listen server refuses as the dedicated server does: this build writes no save
// that a load could read, and nothing starts a map for one.
TEST_F(SessionSaveGamesTest, EveryProgramRefusesToLoad) {
    PutSave("one", 5);
    local->FillLoadGameList();
    for (const char* dedicated : {"0", "1", "2"}) {
        SCOPED_TRACE(dedicated);
        cvarSystem->SetCVarString("net_serverDedicated", dedicated);
        TestCommon().printed.clear();
        EXPECT_FALSE(local->LoadGame("one"));
        // Compared whole, not searched: the refusal is the one thing printed, with no message from
        // a load begun before it.
        EXPECT_EQ(TestCommon().printed, "Dedicated servers cannot load games.\n");
        EXPECT_FALSE(local->IsRestoringSave());
        EXPECT_FALSE(local->IsMapSpawned());
    }
    cvarSystem->SetCVarInteger("net_serverDedicated", 1);
}

TEST_F(SessionSaveGamesTest, RowsOutOfRangeAreIgnoredButHandled) {
    PutSave("one", 5);
    local->FillLoadGameList();
    // With one save only row 0 exists: "1" equals the count, and the long numbers do not fit 32
    // bits.
    for (const char* row : {"1", "-1", "99999999999", "-99999999999"}) {
        menu.state.Set("loadgame_sel_0", row);
        EXPECT_TRUE(Word("deleteGame")) << row;
        // Set again because filling the list puts the selection back to -1, and loadGame has to be
        // tried with this very row.
        menu.state.Set("loadgame_sel_0", row);
        EXPECT_TRUE(Word("loadGame")) << row;
        EXPECT_TRUE(Word("updateSaveGameInfo")) << row;
    }
    EXPECT_TRUE(TestFileSystem().Has("savegames/one.save"));
    // The refusal of LoadGame was not printed, so the bad rows were stopped before it.
    EXPECT_EQ(TestCommon().printed.find("cannot load"), std::string::npos);
    // A word that is not one of the save words gives false, which leaves it to the caller.
    EXPECT_FALSE(Word("startGame"));
}

TEST_F(SessionSaveGamesTest, UpdateInfoWithAndWithoutDescription) {
    PutSave("plain", 5);
    PutSave("told", 4, "\"^1Red ^7name\" \"what happened\" \"gfx/shot\"");
    local->FillLoadGameList();   // plain first, told second
    menu.state.Set("loadgame_sel_0", "0");
    Word("updateSaveGameInfo");
    // Without a description file the base name serves as both name and description, and the
    // picture is the save's own ".tga".
    EXPECT_EQ(Key("saveGameName"), "plain");
    EXPECT_EQ(Key("saveGameDescription"), "plain");
    EXPECT_EQ(Key("loadgame_shot"), "savegames/plain.tga");
    EXPECT_NE(Key("saveGameDate"), "");

    menu.state.Set("loadgame_sel_0", "1");
    Word("updateSaveGameInfo");
    // The colour codes ^1 and ^7 are taken out of the name. The third token replaces the save's
    // own picture.
    EXPECT_EQ(Key("saveGameName"), "Red name");
    EXPECT_EQ(Key("saveGameDescription"), "what happened");
    EXPECT_EQ(Key("loadgame_shot"), "gfx/shot");
}

// The save file's time shows as a date and a time in keys of their own.
TEST_F(SessionSaveGamesTest, UpdateInfoSplitsTheFileTimeIntoDateAndTime) {
    const char* savedZone = std::getenv("TZ");
    // Copied at once, because the pointer from getenv may no longer hold the old value after
    // setenv.
    const std::string zone = savedZone != nullptr ? savedZone : "";
    setenv("TZ", "UTC", 1);
    // Makes the C library read the changed zone; the same call at the end makes it read the
    // restored one.
    tzset();
    const std::string language = cvarSystem->GetCVarString("sys_lang");
    // The language decides how the date is written; English puts the month first and uses a
    // twelve-hour clock, so 22:13 becomes "10:13pm".
    cvarSystem->SetCVarString("sys_lang", "english");
    PutSave("timed", 1700000000u);   // 14 November 2023, 22:13:20 UTC
    local->FillLoadGameList();
    menu.state.Set("loadgame_sel_0", "0");
    Word("updateSaveGameInfo");
    EXPECT_EQ(Key("saveGameDate"), "11/14/2023");
    EXPECT_EQ(Key("saveGameTime"), "10:13pm");
    cvarSystem->SetCVarString("sys_lang", language.c_str());
    // A zone that was not set is removed again, since an empty TZ is not the same as none.
    if (savedZone != nullptr) {
        setenv("TZ", zone.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

TEST_F(SessionSaveGamesTest, DeleteRemovesTheTrioAndStepsTheQuickSave) {
    struct Case {
        const char* last;      // "com_lastQuicksave" before
        const char* deleted;
        const char* after;
    };
    // Deleting the last quick save steps the cvar back to the slot before it, so that 2 becomes 1.
    // Deleting any other save leaves it alone.
    const Case cases[] = {
        {"Quick0", "quick0", "Quick3"},   // any case, 0 wraps to 3
        {"Quick2", "Quick2", "Quick1"},
        {"Quick2", "Other", "Quick2"},
    };
    for (const Case& c : cases) {
        PutSave(c.deleted, 5, "\"x\" \"y\"");
        cvarSystem->SetCVarString("com_lastQuicksave", c.last);
        EXPECT_TRUE(local->DeleteSaveGame(c.deleted));
        EXPECT_STREQ(cvarSystem->GetCVarString("com_lastQuicksave"), c.after) << c.deleted;
        for (const char* ext : {".save", ".tga", ".txt"})
            EXPECT_FALSE(TestFileSystem().Has(std::string("savegames/") + c.deleted + ext)) << ext;
    }
    // True does not say that a file was removed: a save that never existed gives it too, and so do
    // the refused names in the next test.
    EXPECT_TRUE(local->DeleteSaveGame("never-there"));
}

TEST_F(SessionSaveGamesTest, RefusedNamesTouchNothing) {
    // This is where "savegames/../x.save" would lead, and the next file is where "sub/x" would;
    // both must still be there at the end.
    TestFileSystem().Put("x.save", "outside");
    TestFileSystem().Put("savegames/sub/x.save", "deeper");
    // The names hold a step upwards, both kinds of slash, a colon, a line break, the bare dots and
    // nothing at all.
    for (const char* name : {"../x", "sub/x", "sub\\x", "c:x", "a\nb", "..", ""}) {
        EXPECT_FALSE(hxSessionLocal::IsSafeSaveGameName(name)) << name;
        EXPECT_TRUE(local->DeleteSaveGame(name));
        menu.namedEvents.clear();
        menu.state.Set("saveGameName", name);
        // The argument skips the overwrite question, so the check of the name is what has to stop
        // the save.
        Word("saveGame 1");
        EXPECT_TRUE(menu.namedEvents.empty());
    }
    EXPECT_TRUE(TestFileSystem().Has("x.save"));
    EXPECT_TRUE(TestFileSystem().Has("savegames/sub/x.save"));
    EXPECT_EQ(TestCommon().printed.find("cannot save"), std::string::npos);
    EXPECT_TRUE(hxSessionLocal::IsSafeSaveGameName("Quick0"));
    EXPECT_TRUE(hxSessionLocal::IsSafeSaveGameName("it's mine"));
}

TEST(SaveDescriptionTest, Tokens) {
    hxStr tokens[4];
    const char text[] = "\"Name\" desc \"gfx/a\" nooverwrite extra";
    // The length leaves out the closing zero. Quotes are optional for a single word, and the fifth
    // word is dropped because the array holds four.
    EXPECT_EQ(hxSessionLocal::ReadSaveDescription(text, int(sizeof(text) - 1), tokens), 4);
    EXPECT_STREQ(tokens[0].Text(), "Name");
    EXPECT_STREQ(tokens[1].Text(), "desc");
    EXPECT_STREQ(tokens[2].Text(), "gfx/a");
    EXPECT_STREQ(tokens[3].Text(), "nooverwrite");
    const char broken[] = "\"unterminated";
    // The array still holds the tokens of the first text; the fourth must come back empty, or an
    // old "nooverwrite" would stick to another save.
    hxSessionLocal::ReadSaveDescription(broken, int(sizeof(broken) - 1), tokens);
    EXPECT_STREQ(tokens[3].Text(), "");
    EXPECT_EQ(hxSessionLocal::ReadSaveDescription(nullptr, 0, tokens), 0);
}

}  // namespace

namespace {

TEST_F(SessionSaveGamesTest, OpeningAMenuFillsItsList) {
    PutSave("one", 5);
    hxStateGui restart;
    local->guiRestartMenu = &restart;
    // Making the restart menu active is enough to fill the list, and the rows go into that menu's
    // own state.
    local->SetGUI(&restart, nullptr);
    EXPECT_STREQ(restart.state.GetString("loadgame_item_0"), "one");
    EXPECT_STREQ(restart.state.GetString("loadgame_listdef_count"), "1");
    // The restart GUI ends with this function while the session lives on with the fixture, so it
    // must not stay active.
    local->guiActive = nullptr;
}

}  // namespace
