// The corpus of GUI files: each loads without a parse error, keeps its windows, and survives
// frames, events, input and a save and restore.
#include "tests/gui/GuiFixture.h"

#include "framework/files/File.h"
#include "sys/Sys.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using CorpusTest = GuiTest;

// Reads GUI files from disk and hands their text to the fixture's loader, so the real parser,
// scripts and drawing run on them. One pass takes the corpus folder whole, one checks the values a
// single file must produce, and one cuts the default files short at many offsets. The recorded
// warnings and errors are the main verdict, so they are cleared before each load in the two folder
// passes.
std::string ReadText(const std::filesystem::path& path) {
    // Binary mode keeps the line ends as they are on disk. A file that can't be opened gives an
    // empty text, not an error.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(CorpusTest, EveryFileLoadsAndRuns) {
    const std::filesystem::path folder = std::filesystem::path(ORVAN_TEST_DATA) / ".." / "gui" / "corpus";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".gui") continue;
        // Counted so that an empty folder, where the loop checks nothing, fails at the end.
        files++;
        SCOPED_TRACE(entry.path().filename().string());
        TestCommon().Clear();
        hxUserInterfaceLocal* gui = Load("guis/" + entry.path().filename().string(), ReadText(entry.path()));
        ASSERT_NE(gui, nullptr);
        // Other warnings are let through; just these four kinds fail the file. The search is for
        // exact text, so the spelling here has to stay the same as in the message.
        for (const std::string& w : TestCommon().warnings) {
            EXPECT_EQ(w.find("Couldn't load gui"), std::string::npos) << w;
            EXPECT_EQ(w.find("Unexpected"), std::string::npos) << w;
            EXPECT_EQ(w.find("Uknown script call"), std::string::npos) << w;
            EXPECT_EQ(w.find("incorrect number"), std::string::npos) << w;
        }
        EXPECT_TRUE(TestCommon().errors.empty()) << (TestCommon().errors.empty() ? "" : TestCommon().errors[0]);
        EXPECT_GT(gui->Desktop()->ChildCount(), 0);
        gui->SetStateText("count", "4");
        // Draws at 0, 400 and 800 ms, so timed scripts and transitions get a chance to run before
        // the click at 1300.
        for (int frame = 0; frame < 3; frame++) gui->DrawFrame(frame * 400);
        for (const char* name : {"wave", "again"}) gui->ForwardNamedEvent(name);
        // Runs each script slot by number, including those the file gives no script for, which
        // must do no harm.
        for (int i = 0; i < HX_SCRIPT_COUNT; i++) gui->Desktop()->RunEventScript(i);
        const hxSysEvent click{SE_KEY, 319, 1, 0, nullptr};
        gui->ProcessEvent(&click, 1300);
        hxFile_Memory saved("corpus");
        gui->SaveStateToSaveGame(&saved);
        // Writing leaves the position at the end, so without this the load would find nothing to
        // read.
        saved.Rewind();
        // The state goes back into the GUI it came from, which checks that reading accepts what
        // writing produced.
        EXPECT_TRUE(gui->LoadStateFromSaveGame(&saved));
    }
    EXPECT_GT(files, 0);
}

TEST_F(CorpusTest, TheEveryKeywordFileSetsWhatItNames) {
    const std::filesystem::path path = std::filesystem::path(ORVAN_TEST_DATA) / ".." / "gui" / "corpus" / "every_keyword.gui";
    hxUserInterfaceLocal* gui = Load("guis/every.gui", ReadText(path));
    hxWindow* desktop = gui->Desktop();
    EXPECT_NE(desktop->flags & HX_WIN_MENUGUI, 0u);
    EXPECT_NE(desktop->flags & HX_WIN_ALWAYSTHINK, 0u);
    EXPECT_NE(desktop->flags & HX_WIN_HASBORDER, 0u);
    EXPECT_STREQ(desktop->Comment(), "the corpus desktop");
    EXPECT_EQ(desktop->textAlignx, 1.0f);
    // These keys feed the file's expressions, so they have to be set before the registers are
    // computed.
    gui->SetStateText("flag", "1");
    gui->SetStateText("alpha", "1");
    // Variables are read before the pass writes back, so one defined from another lags a pass.
    desktop->ComputeRegisters(-1, true);
    desktop->ComputeRegisters(-1, true);
    const struct {
        const char* name;
        float value;
    } values[] = {{"sum", 1.0f}, {"logic", 1.0f}, {"pick", 10.0f},
                  // The scripts that name "colour" take it off its expression: it stays 0.
                  {"component", 640.0f + 0.0f + 2.0f}};
    for (const auto& v : values) {
        hxWinVar* var = desktop->FindVariable(v.name, false);
        // A missing variable ends the test here, before the next line would use the null pointer.
        ASSERT_NE(var, nullptr) << v.name;
        EXPECT_FLOAT_EQ(var->FloatValue(), v.value) << v.name;
    }
    EXPECT_TRUE(decls.Found("sound gui_click"));
    ASSERT_NE(Child(gui, "choice"), nullptr);
    EXPECT_STREQ(Child(gui, "choice")->FindVariable("values", false)->Text(), "1;2");
}

// Every GUI file of the default data, cut short at many points as a broken download or a failing
// disk leaves it: each loads without an error, and once drawn says nothing more frame after frame.
TEST_F(CorpusTest, EveryDefaultGuiCutShortLoadsAndDrawsQuietly) {
    const std::filesystem::path folder = std::filesystem::path(ORVAN_TEST_DATA) / ".." / ".." / "data" / "zvbase" / "guis";
    int loads = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".gui") continue;
        const std::string text = ReadText(entry.path());
        // The first cut is at 0, an empty file. A step of 97 lands at varied places, inside words
        // and quotes as well as between them, and keeps the number of loads low: a text of 1000
        // bytes gives 11, the last cut at 970.
        for (size_t cut = 0; cut < text.size(); cut += 97) {
            SCOPED_TRACE(entry.path().filename().string() + " cut at " + std::to_string(cut));
            TestCommon().Clear();
            hxUserInterfaceLocal* gui = nullptr;
            ASSERT_NO_THROW(gui = Load("guis/cut.gui", text.substr(0, cut)));
            ASSERT_NE(gui, nullptr);
            loads++;
            gui->Activate(true, 0);
            gui->DrawFrame(16);
            // The first frame may still report what the cut left broken. From here the count must
            // stand still, or a damaged file would fill the console as long as it is on screen.
            const size_t warned = TestCommon().warnings.size();
            gui->DrawFrame(32);
            gui->DrawFrame(48);
            EXPECT_EQ(TestCommon().warnings.size(), warned) << TestCommon().warnings.back();
            const hxSysEvent click{SE_KEY, 319, 1, 0, nullptr};
            gui->ProcessEvent(&click, 64);
            // Checked after the click, so it covers the load, the three frames and the input
            // together.
            EXPECT_TRUE(TestCommon().errors.empty());
        }
    }
    // Fails if the folder is empty or nearly so, when the loops above would prove little.
    EXPECT_GT(loads, 100);
}

}  // namespace
