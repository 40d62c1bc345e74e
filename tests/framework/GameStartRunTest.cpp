// The built Orvan with the built game module and paks in a fresh folder: what the game's start
// and stop print, a start whose data lacks the navigation types, and reloads that register the
// game's commands again without complaint.
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TextCount.h"
#include "tests/support/ZipMaker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Installs the program, game module and paks into a fresh temporary folder and runs real processes
// there, judging them by exit status and printed text. Each test builds its own install, so a pak
// added by one is not seen by another. Two tests drive the console through Run, which feeds a
// script line by line as the output reaches agreed marks. The test of a failing start calls
// hxRunProgram itself, because the mark that Run waits for never appears there.
class GameInstall {
public:
    GameInstall() : temp("game") {
        folder = temp.Path("install");
        fs::create_directories(folder + "/zvbase");
        fs::create_directories(temp.Path("home"));
        const std::string build = ORVAN_BUILD_ROOT;
        fs::copy_file(build + "/Orvan", folder + "/Orvan");
        fs::copy_file(ORVAN_GAME_MODULE, folder + "/gamex86.so");
        fs::copy_file(build + "/zvbase/pak000.pk4", folder + "/zvbase/pak000.pk4");
        fs::copy_file(build + "/zvbase/game000.pk4", folder + "/zvbase/game000.pk4");
    }
    struct Line {
        std::string text;
        std::string mark;   // typed once the output holds the mark this many times
        int count;
    };
    // Types each line once the start is complete and its mark has appeared often enough.
    hxProgramRun Run(const std::vector<Line>& lines) const {
        // Counts the lines handed over so far. The callback changes it by reference between calls,
        // so it must live outside the lambda.
        size_t typed = 0;
        return hxRunProgram(folder + "/Orvan", {}, Environment(), folder, 120,
                            [&typed, &lines](const std::string& out) -> std::string {
                                // The bounds test stands before the two that index lines, so a
                                // finished script is never read past its end. A count of 0 skips
                                // the mark: {"quit\n", " commands\n", 1} waits for one listing to
                                // end, while {"listGameCmds\n", "", 0} goes out as soon as the
                                // start is complete.
                                if (out.find("------ Common Initialization Complete -------") == std::string::npos ||
                                    typed >= lines.size() ||
                                    (lines[typed].count > 0 && CountOccurrences(out, lines[typed].mark) < lines[typed].count)) {
                                    return "";
                                }
                                // Moves on with each line handed over, so no line is typed twice.
                                return lines[typed++].text;
                            });
    }
    std::vector<std::string> Environment() const {
        // Both variables point into the temporary folder, which keeps the run away from the files
        // of whoever runs the tests.
        return {"HOME=" + temp.Path("home"), "XDG_DATA_HOME=" + temp.Path("home")};
    }

    hxTestTempFolder temp;
    std::string folder;
};

}  // namespace

TEST(GameStartRunTest, StartAndQuitPrintTheGamesBannersInOrder) {
    GameInstall install;
    // The quit waits for the closing words of the command listing, so the whole listing is in the
    // output before the shutdown banner.
    const hxProgramRun run = install.Run({{"listGameCmds\n", "", 0}, {"quit\n", " commands\n", 1}});
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    const std::string& out = run.output;
    // As wide as the banners: 13 dashes, 19 characters of title and 13 dashes make 45.
    const std::string dashes = std::string(45, '-') + "\n";
    const char* inOrder[] = {"------------- Initializing Game -------------\n",
                             "gamename: RUVU 1.4.2\n",
                             "gamedate: ",
                             "...1 aas types\n",
                             "game initialized.\n",
                             "------ Common Initialization Complete -------",
                             "listModelDefs",
                             "--------------- Game Shutdown ---------------\n"};
    // Each search starts where the last text was found, so a text that stands only before its
    // predecessor fails the test.
    size_t at = 0;
    for (const char* text : inOrder) {
        SCOPED_TRACE(text);
        const size_t found = out.find(text, at);
        ASSERT_NE(found, std::string::npos) << out;
        at = found;
    }
    EXPECT_NE(out.find("game initialized.\n" + dashes), std::string::npos) << out;
    // The module's banner names the game and its version, then the day the module was built.
    EXPECT_TRUE(std::regex_search(out, std::regex("gamename: RUVU 1\\.4\\.2\ngamedate: [A-Z][a-z]{2} [ 123][0-9] [0-9]{4}\n")))
        << out;
    EXPECT_EQ(out.find("MacOSX"), std::string::npos);
    EXPECT_NE(out.find("printModelDefs"), std::string::npos);
    EXPECT_EQ(out.find("Unable to find entityDef"), std::string::npos);
}

TEST(GameStartRunTest, DataWithoutNavigationTypesEndsTheStart) {
    GameInstall install;
    // A later pak replaces the default data's definition file with one that lacks them.
    const std::string def = "// no navigation types\n";
    hxWriteBytes(install.folder + "/zvbase/pak001.pk4",
                 hxMakeZip({{"def/aas.def", std::vector<uint8_t>(def.begin(), def.end()), 8, "", ""}}).bytes);
    // The +quit ends the program even if the start should succeed against expectation; the test
    // then fails on the status and the missing message, not on a timeout.
    const hxProgramRun run = hxRunProgram(install.folder + "/Orvan", {"+quit"}, install.Environment(),
                                          install.folder, 120);
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("Unable to find entityDef for 'aas_types'"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Common Initialization Complete"), std::string::npos);
}

TEST(GameStartRunTest, TwoReloadsStartTheGameThreeTimesWithoutComplaint) {
    GameInstall install;
    const char* end = "ReloadEngine end";
    // Each later line waits for one more reload to end, so the second reload cannot overlap the
    // first. One start and two reloads give three initializations; two reloads and the quit give
    // three shutdowns.
    const hxProgramRun run = install.Run({{"reloadEngine\n", "", 0},
                                          {"reloadEngine\n", end, 1},
                                          {"listGameCmds\n", end, 2},
                                          {"quit\n", " commands\n", 1}});
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(CountOccurrences(run.output, "------------- Initializing Game -------------\n"), 3) << run.output;
    EXPECT_EQ(CountOccurrences(run.output, "--------------- Game Shutdown ---------------\n"), 3) << run.output;
    EXPECT_EQ(run.output.find("already defined"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("already exists"), std::string::npos) << run.output;
    // Searching from the last reload's end shows that the commands exist after it, not just after
    // the first start.
    EXPECT_NE(run.output.find("listModelDefs", run.output.rfind("ReloadEngine end")), std::string::npos)
        << run.output;
}
