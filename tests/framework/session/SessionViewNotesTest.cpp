// View notes over a memory file system: file names and their numbering, what a note file reads
// back as, refused names, the pop-up lists, the notes list and its export, and row removal.
#include "framework/session/SessionLocal.h"

#include "framework/console/CVarSystem.h"
#include "framework/GameBinding.h"
#include "renderer/RenderSystem.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/NullDecl.h"
#include "tests/support/RealCVars.h"
#include "tests/support/SessionDoubles.h"
#include "tests/support/StateGui.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs the session's view notes end to end with doubles in place of the game, the GUI and the
// disk. The fixture swaps the global game and declManager for its own objects and points the
// session at a GUI whose state keys stand for what the player typed or picked. Input goes in
// through console variables, those keys and note commands. Results come back as files in memory,
// as list keys such as notes_item_0, and as the texts this game double records. The globals must
// be swapped before the session is built and put back after each test.
class ViewGame final : public hxNullGame {
public:
    void Init(hxGameAllocFn, hxGameFreeFn, hxGameBlockSizeFn) override {}
    void Shutdown() override {}
    // On false the outputs stay untouched, and the save gives up before writing. The three
    // coordinates differ in size and sign, so swapped axes or a lost minus show up when the note
    // is read back.
    bool GetClientView(hxVec3* origin, hxMat3* axis, int, hxVec3*, int) override {
        if (!hasView) return false;
        *origin = hxVec3(1.5f, -2.0f, 3.25f);
        *axis = hxMat3(1, 0, 0, 0, 1, 0, 0, 0, 1);
        return true;
    }
    void SetViewComments(const char* text) override { comments.emplace_back(text != nullptr ? text : "<none>"); }
    bool hasView = true;
    std::vector<std::string> comments;
};

class SessionViewNotesTest : public testing::Test {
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
        // The user name becomes part of each note's file name, so it is fixed here for the tests
        // to predict the path.
        cvarSystem->SetCVarString("win_username", "tester");
        savedDecls = declManager;
        declManager = &noDecls;
        savedGame = game;
        game = &view;
        // Built only after the globals above point at the doubles, so whatever the session looks
        // up finds them.
        local = std::make_unique<hxSessionLocal>();
        local->guiActive = &notes;
        // The note commands need a spawned map; with this false, "init" closes the GUI instead of
        // filling it.
        local->mapSpawned = true;
        // The extension is dropped on the way to a path: this map's notes lie under
        // viewnotes/mp/boxroom/.
        local->spawnData.serverInfo.Set("si_map", "mp/boxroom.map");
        // Any question is answered "yes" at once, so no command waits for a player. The hook is
        // static and outlives the fixture, which is why TearDown clears it.
        hxSessionLocal::menuQuestion = [](int, const char*, const char*, const char*) -> const char* { return "yes"; };
    }
    void TearDown() override {
        declManager = savedDecls;
        game = savedGame;
        hxSessionLocal::menuQuestion = nullptr;
        TestFileSystem().Clear();
    }
    // The note files the memory file system holds.
    std::vector<std::string> NoteFiles() {
        std::vector<std::string> names;
        for (const auto& [path, entry] : TestFileSystem().files) {
            // rfind with position 0 can match only at the start, so this is a prefix test.
            // Everything below the folder counts, a screenshot as well as a note.
            if (path.rfind("viewnotes/", 0) == 0) names.push_back(path);
        }
        return names;
    }
    // The text goes in unescaped, so a double quote in category or comments would end the value
    // early. No map or view entry is written; the reader does without them.
    void PutNote(const std::string& name, const std::string& category, const std::string& comments, bool completed) {
        TestFileSystem().Put(name, "\"user\"\t\"someone\"\r\n\"category\"\t\"" + category + "\"\r\n\"completed\"\t\"" +
                                       (completed ? "yes" : "no") + "\"\r\n\"comments\"\t\"" + comments + "\"\r\n");
    }

    hxSessionClock clock;
    hxStateGui notes;
    ViewGame view;
    hxNullDeclManager noDecls;
    hxDeclManager* savedDecls = nullptr;
    hxGame* savedGame = nullptr;
    // Declared last so that it is destroyed first, while the GUI that guiActive points at still
    // exists.
    std::unique_ptr<hxSessionLocal> local;
};

TEST_F(SessionViewNotesTest, NotesInOneSecondAreNumbered) {
    // The time is written as lower-case hex digits: 0x5f00ab ends up as 5f00ab in the name.
    const hxStr first = hxSessionLocal::NewViewNoteName("mp/boxroom", "tester", 0x5f00ab);
    EXPECT_STREQ(first.Text(), "viewnotes/mp/boxroom/tester-5f00ab.txt");
    // Only the file's existence matters for the numbering; "x" is not a readable note.
    TestFileSystem().Put(first.Text(), "x");
    EXPECT_STREQ(hxSessionLocal::NewViewNoteName("mp/boxroom", "tester", 0x5f00ab).Text(),
                 "viewnotes/mp/boxroom/tester-5f00ab-1.txt");
    // A time past 32 bits keeps all its digits.
    EXPECT_STREQ(hxSessionLocal::NewViewNoteName("m", "u", int64_t(0x123456789)).Text(), "viewnotes/m/u-123456789.txt");
}

TEST_F(SessionViewNotesTest, RefusedNamesWriteNothing) {
    // A parent step, both kinds of slash, a drive colon and an empty name: each could lead the
    // path out of the map's folder or leave no name at all.
    for (const char* user : {"../x", "a/b", "a\\b", "c:x", ""}) {
        EXPECT_EQ(hxSessionLocal::NewViewNoteName("mp/boxroom", user, 1).Length(), 0) << user;
        cvarSystem->SetCVarString("win_username", user);
        // The same name through the whole save. The game double does offer a view here, so the
        // name alone stops the write.
        local->SaveViewNote(nullptr);
    }
    // The map part is checked too, though a plain slash is allowed there, as in mp/boxroom.
    EXPECT_EQ(hxSessionLocal::NewViewNoteName("../../etc", "tester", 1).Length(), 0);
    EXPECT_TRUE(NoteFiles().empty());
    // Looks at the whole file system, since a file written outside viewnotes/ would escape
    // NoteFiles.
    EXPECT_TRUE(TestFileSystem().files.empty());
}

TEST_F(SessionViewNotesTest, SavedNoteReadsBackWithSingleQuotes) {
    // Values are stored between double quotes, so the inner ones have to become single quotes or
    // the value would end after "the ".
    notes.state.Set("note", "the \"door\" sticks");
    notes.state.Set("category", "Art");
    // The GUI marks a completed note with "X"; the file holds "yes".
    notes.state.Set("completed", "X");
    local->SaveViewNote(nullptr);
    const std::vector<std::string> files = NoteFiles();
    ASSERT_EQ(files.size(), 1u);
    // The save takes the current time, so only the part of the name before it can be compared.
    EXPECT_EQ(files[0].rfind("viewnotes/mp/boxroom/tester-", 0), 0u);
    EXPECT_EQ(TestFileSystem().lastWriteBase, "fs_cdpath");
    const std::string text = TestFileSystem().Get(files[0]);
    EXPECT_NE(text.find("\"completed\"\t\"yes\"\r\n\"map\"\t\"mp/boxroom\"\r\n"), std::string::npos) << text;
    // A doubled \r would mean the line ends, already \r\n, were converted a second time on
    // writing.
    EXPECT_EQ(text.find("\r\r"), std::string::npos);
    hxViewNote note;
    ASSERT_TRUE(hxSessionLocal::ReadViewNote(files[0].c_str(), note));
    EXPECT_STREQ(note.comments.Text(), "the 'door' sticks");
    EXPECT_STREQ(note.category.Text(), "Art");
    EXPECT_STREQ(note.user.Text(), "tester");
    EXPECT_TRUE(note.completed);
    EXPECT_FLOAT_EQ(note.origin.y, -2.0f);
    EXPECT_FLOAT_EQ(note.origin.z, 3.25f);
    // One save makes at least two calls: the note's text for the HUD, then null to hide it.
    ASSERT_GE(view.comments.size(), 2u);
    EXPECT_EQ(view.comments.back(), "<none>");   // the HUD text is hidden again
}

// A note longer than a formatted line's buffer keeps its end and its closing quote, so it still
// reads back and stays in the lists.
TEST_F(SessionViewNotesTest, ALongNoteIsWrittenWhole) {
    std::string longNote;
    // Each round adds six characters, so 900 rounds and "END" make 5403.
    for (int i = 0; i < 900; i++) longNote += "word" + std::to_string(i % 10) + " ";
    longNote += "END";
    ASSERT_GT(longNote.size(), 5000u);
    notes.state.Set("note", longNote.c_str());
    local->SaveViewNote(nullptr);
    const std::vector<std::string> files = NoteFiles();
    ASSERT_EQ(files.size(), 1u);
    const std::string text = TestFileSystem().Get(files[0]);
    // The comments come last in the file, so its final six characters are END, the closing quote,
    // \r and \n.
    EXPECT_EQ(text.compare(text.size() - 6, 6, "END\"\r\n"), 0) << text.substr(text.size() - 40);
    hxViewNote note;
    ASSERT_TRUE(hxSessionLocal::ReadViewNote(files[0].c_str(), note));
    EXPECT_EQ(std::string(note.comments.Text()), longNote);
    // The HUD shows the note to its end as well.
    ASSERT_GE(view.comments.size(), 2u);
    // The last call hides the text, so the one before it holds what was shown.
    const std::string& hud = view.comments[view.comments.size() - 2];
    EXPECT_EQ(hud.compare(hud.size() - 4, 4, "END\n"), 0) << hud.substr(hud.size() - 40);
}

TEST_F(SessionViewNotesTest, TheScreenshotLiesBesideTheNoteWhenOpenGLRuns) {
    hxRecordingRenderSystem screen;
    hxRenderSystem* savedRender = renderSystem;
    renderSystem = &screen;
    // Set to a known value, so that the check at the end can tell whether the save restored it.
    cvarSystem->SetCVarBool("con_noPrint", false);
    // Without OpenGL only the note is written.
    local->SaveViewNote(nullptr);
    EXPECT_EQ(screen.captures, 0);
    screen.glStarted = true;
    // Both saves may fall within one second, in which case this note gets a numbered name and the
    // screenshot has to carry the same number.
    local->SaveViewNote(nullptr);
    // Put back before the first ASSERT, which could leave the test early with the global pointing
    // at a dead local object.
    renderSystem = savedRender;
    EXPECT_EQ(screen.captures, 1);
    std::vector<std::string> shots;
    for (const auto& [path, entry] : TestFileSystem().files) {
        // The size test comes first because size() - 4 is unsigned and would wrap for a shorter
        // path.
        if (path.size() > 4 && path.compare(path.size() - 4, 4, ".jpg") == 0) shots.push_back(path);
    }
    ASSERT_EQ(shots.size(), 1u);
    const std::vector<std::string> notes = NoteFiles();
    // Swaps the ending to get the name the note must have: tester-5f00ab.jpg asks for
    // tester-5f00ab.txt.
    std::string beside = shots[0].substr(0, shots[0].size() - 4) + ".txt";
    EXPECT_NE(std::find(notes.begin(), notes.end(), beside), notes.end()) << shots[0];
    EXPECT_EQ(TestFileSystem().lastWriteBase, "fs_cdpath");
    const std::string jpeg = TestFileSystem().Get(shots[0]);
    ASSERT_GT(jpeg.size(), 2u);
    // The cast is needed because char may be signed, and 0xFF would then compare as -1. FF D8 are
    // the bytes that start a JPEG file.
    EXPECT_EQ(static_cast<unsigned char>(jpeg[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(jpeg[1]), 0xD8);
    // The console's quiet switch is back as it was.
    EXPECT_FALSE(cvarSystem->GetCVarBool("con_noPrint"));
}

TEST_F(SessionViewNotesTest, NoLocalPlayerWritesNothing) {
    view.hasView = false;
    local->SaveViewNote(nullptr);
    EXPECT_TRUE(TestFileSystem().files.empty());
    // Nor is anything sent to the HUD, not even the call that hides the text.
    EXPECT_TRUE(view.comments.empty());
}

TEST_F(SessionViewNotesTest, ReaderTable) {
    struct Case {
        const char* text;
        bool read;
        bool completed;
    };
    // "yes" is matched by case, so "Yes" reads but leaves the note open. An unknown key, a key
    // without its value, a view cut off after two numbers and an empty text are all refused. Keys
    // may be left out, as in the last row.
    const Case cases[] = {
        {"\"completed\"\t\"yes\"\r\n", true, true},
        {"\"completed\"\t\"Yes\"\r\n", true, false},
        {"\"unknown\"\t\"x\"\r\n", false, false},
        {"\"user\"", false, false},
        {"\"view\"\t( 1 2 )", false, false},
        {"", false, false},
        {"\"map\"\t\"mp/x\"\r\n\"comments\"\t\"ok\"\r\n", true, false},
    };
    for (const Case& c : cases) {
        // A fresh note for each row, so a completed flag can't carry over from the row before.
        hxViewNote note;
        EXPECT_EQ(hxSessionLocal::ReadViewNoteText(c.text, int(std::strlen(c.text)), note), c.read) << c.text;
        EXPECT_EQ(note.completed, c.completed) << c.text;
    }
}

TEST_F(SessionViewNotesTest, PopupsFromTheChoiceVariables) {
    cvarSystem->SetCVarString("viewnotes_categories", "Art;Code");
    cvarSystem->SetCVarString("viewnotes_names", "Ann");
    local->HandleNoteCommands("init");
    EXPECT_STREQ(notes.state.GetString("pop_category_item_0"), "Art");
    EXPECT_STREQ(notes.state.GetString("pop_category_item_1"), "Code");
    EXPECT_EQ(notes.state.FindKey("pop_category_item_2"), nullptr);
    // The filter list starts with an added "None", which moves every choice down by one: "Code" is
    // item 1 above and item 2 here.
    EXPECT_STREQ(notes.state.GetString("pop_filterCategory_item_0"), "None");
    EXPECT_STREQ(notes.state.GetString("pop_filterCategory_item_2"), "Code");
    EXPECT_EQ(notes.state.FindKey("pop_filterCategory_item_3"), nullptr);
    // With nothing picked yet, the category starts as the first choice.
    EXPECT_STREQ(notes.state.GetString("category"), "Art");

    hxStateGui list;
    // The minus has to stay with its number: "-1;2" gives two rows, not three. The last argument
    // is the prefix of the row keys.
    local->FillGuiListFromChoiceText(&list, "-1;2", false, "l");
    EXPECT_STREQ(list.state.GetString("l_item_0"), "-1");
    EXPECT_STREQ(list.state.GetString("l_item_1"), "2");
}

TEST_F(SessionViewNotesTest, ListFiltersAndEmptyComments) {
    PutNote("viewnotes/mp/boxroom/a.txt", "Art", "", false);
    PutNote("viewnotes/mp/boxroom/b.txt", "Code", "fix it", true);
    PutNote("viewnotes/mp/boxroom/.hidden.txt", "Art", "hidden", false);
    // The key is unknown to the reader, so the file is left out of the list. With the dot file
    // skipped as well, four files give two rows.
    TestFileSystem().Put("viewnotes/mp/boxroom/bad.txt", "\"nonsense\"\t\"x\"\r\n");
    local->HandleNoteCommands("init");
    EXPECT_STREQ(notes.state.GetString("notes_item_0"), "< Empty >");
    EXPECT_STREQ(notes.state.GetString("notes_item_1"), "fix it");
    EXPECT_EQ(notes.state.FindKey("notes_item_2"), nullptr);

    notes.state.Set("pop_filterCompleted_sel_0", "2");   // "Completed"
    local->HandleNoteCommands("update_filterCompleted");
    EXPECT_STREQ(notes.state.GetString("notes_item_0"), "fix it");
    // The list shrank from two rows to one, so the old second row's key must be gone or the GUI
    // would still show it.
    EXPECT_EQ(notes.state.FindKey("notes_item_1"), nullptr);
}

TEST_F(SessionViewNotesTest, ExportOfAnEmptyListIsTheHeader) {
    local->HandleNoteCommands("init");
    local->HandleNoteCommands("export");
    // The export is named after the map and lies beside its notes folder, not inside it among the
    // notes.
    EXPECT_EQ(TestFileSystem().Get("viewnotes/mp/boxroom.txt"),
              "Assigned To\tReporter\tCategory\tCompleted\tDate\tLocation\tComments\r\n");
    EXPECT_EQ(TestFileSystem().lastWriteBase, "fs_savepath");
}

TEST_F(SessionViewNotesTest, RemovingTheLastRowMovesNothing) {
    // The letter is both file name and comment, so a row's text tells which file it stands for.
    for (const char* name : {"a", "b", "c"}) PutNote(std::string("viewnotes/mp/boxroom/") + name + ".txt", "Art", name, false);
    local->HandleNoteCommands("init");
    // Rows count from 0, so 2 is the last one, c.
    notes.state.Set("notes_sel_0", "2");
    local->HandleNoteCommands("remove");
    EXPECT_FALSE(TestFileSystem().Has("viewnotes/mp/boxroom/c.txt"));
    EXPECT_STREQ(notes.state.GetString("notes_item_1"), "b");
    EXPECT_EQ(notes.state.FindKey("notes_item_2"), nullptr);
    // A row has a text key and a file key; both must go, or the row would still lead to a deleted
    // file.
    EXPECT_EQ(notes.state.FindKey("notes_file_2"), nullptr);
    // "next" on the last row does nothing.
    notes.state.Set("notes_sel_0", "1");
    local->HandleNoteCommands("next");
    EXPECT_STREQ(notes.state.GetString("notes_sel_0"), "1");
}

TEST_F(SessionViewNotesTest, WithoutAMapTheGuiCloses) {
    local->mapSpawned = false;
    local->HandleNoteCommands("init");
    EXPECT_EQ(local->guiActive, nullptr);
}

}  // namespace
