// The built Orvan from outside, installed into a fresh folder with the built paks and a game
// module of the test's choosing: binding at start-up, its failures, reloads, and the default
// data served from the pak alone.
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TextCount.h"
#include "tests/support/ZipMaker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kBuild = ORVAN_BUILD_ROOT;

// An install folder holding Orvan and the built paks, with its own home for the save path.
class Install {
public:
    // module: a path to copy in as gamex86.so, or "" for none.
    explicit Install(const std::string& module, bool withPaks = true, const std::string& subfolder = "install")
        : temp("run") {
        folder = temp.Path(subfolder.c_str());
        fs::create_directories(folder + "/zvbase");
        fs::create_directories(temp.Path("home"));
        fs::copy_file(kBuild + "/Orvan", folder + "/Orvan");
        if (!module.empty()) fs::copy_file(module, folder + "/gamex86.so");
        if (withPaks) {
            fs::copy_file(kBuild + "/zvbase/pak000.pk4", folder + "/zvbase/pak000.pk4");
            fs::copy_file(kBuild + "/zvbase/game000.pk4", folder + "/zvbase/game000.pk4");
        }
    }
    hxProgramRun Run(std::vector<std::string> args) const {
        args.push_back("+quit");
        return hxRunProgram(folder + "/Orvan", args, Environment(), folder, 120);
    }
    // Types reloadEngine once the start is complete and again after each reload, then quit: a
    // quit already in the command buffer would run inside the reload's configuration scripts.
    hxProgramRun RunReloads(int reloads) const {
        int typed = 0;
        return hxRunProgram(folder + "/Orvan", {}, Environment(), folder, 120,
                            [&typed, reloads](const std::string& out) -> std::string {
                                if (out.find("------ Common Initialization Complete -------") == std::string::npos ||
                                    CountOccurrences(out, "============= ReloadEngine end") < typed) {
                                    return "";
                                }
                                typed++;
                                if (typed <= reloads) return "reloadEngine\n";
                                return typed == reloads + 1 ? "quit\n" : "";
                            });
    }
    std::vector<std::string> Environment() const {
        return {"HOME=" + temp.Path("home"), "XDG_DATA_HOME=" + temp.Path("home"), "ASAN_OPTIONS=detect_leaks=0"};
    }
    std::string SavePath() const { return temp.Path("home") + "/orvan"; }

    hxTestTempFolder temp;
    std::string folder;
};

std::string TestModule(const char* name) { return std::string(ORVAN_TEST_MODULES) + "/" + name + "/gamex86.so"; }

}  // namespace

TEST(GameBindingRunTest, StartUpLoadsTheModuleFromTheProgramFolder) {
    Install install(ORVAN_GAME_MODULE);
    const hxProgramRun run = install.Run({"+set", "developer", "1", "+path"});
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    const std::string& out = run.output;
    const size_t exec = out.find("execing default.cfg");
    const size_t loading = out.find("Loading game DLL: '" + install.folder + "/gamex86.so'\n");
    const size_t init = out.find("------------- Initializing Game -------------\n");
    const size_t done = out.find("------ Common Initialization Complete -------");
    const size_t shutdown = out.find("--------------- Game Shutdown ---------------\n");
    ASSERT_NE(exec, std::string::npos) << out;
    ASSERT_NE(loading, std::string::npos) << out;
    ASSERT_NE(init, std::string::npos) << out;
    ASSERT_NE(done, std::string::npos) << out;
    ASSERT_NE(shutdown, std::string::npos) << out;
    EXPECT_LT(exec, loading);
    EXPECT_LT(loading, init);
    EXPECT_LT(init, done);
    EXPECT_LT(done, shutdown);
    // default.cfg came from the pak: there is no loose copy anywhere.
    EXPECT_FALSE(fs::exists(install.folder + "/zvbase/default.cfg"));
    EXPECT_FALSE(fs::exists(install.SavePath() + "/zvbase/default.cfg"));
    // The code pak holding the same module is the game pak of the pure protocol ("path" lists it).
    const std::string loaded = "/zvbase/game000.pk4 with checksum ";
    const size_t at = out.find(loaded);
    ASSERT_NE(at, std::string::npos) << out;
    const std::string checksum = out.substr(at + loaded.size(), out.find('\n', at) - at - loaded.size());
    EXPECT_NE(out.find("in pak: " + checksum + "\n", done), std::string::npos) << out;
}

TEST(GameBindingRunTest, ModulesThatDoNotBindEndTheStart) {
    struct Case {
        std::string module;
        const char* error;
    } cases[] = {
        {TestModule("OldVersionGame"), "wrong game DLL API version"},
        {TestModule("NoEntryGame"), "couldn't find game DLL API"},
        {"", "couldn't find game dynamic library"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        Install install(c.module);
        const hxProgramRun run = install.Run({});
        ASSERT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(run.status, 1) << run.output;
        const size_t error = run.output.find(c.error);
        ASSERT_NE(error, std::string::npos) << run.output;
        EXPECT_NE(run.output.find("Error during initialization", error), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Common Initialization Complete"), std::string::npos);
    }
}

TEST(GameBindingRunTest, AModuleOnlyInAPakIsNeitherExtractedNorLoaded) {
    Install install("");
    const hxProgramRun run = install.Run({"+set", "developer", "1"});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("couldn't find game dynamic library"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Loading game DLL"), std::string::npos);
    EXPECT_FALSE(fs::exists(install.SavePath() + "/zvbase/gamex86.so"));
    EXPECT_FALSE(fs::exists(install.SavePath() + "/ruvu/gamex86.so"));
    EXPECT_FALSE(fs::exists(install.folder + "/gamex86.so"));
}

TEST(GameBindingRunTest, AModulePathTooLongForItsBufferIsNotCut) {
    // 255 characters is the most the path may have; a cut path could name some other file.
    Install install(ORVAN_GAME_MODULE, true, std::string(120, 'd') + "/" + std::string(120, 'e'));
    // The paks under so long a folder are not listed; the save path supplies the configuration.
    fs::create_directories(install.SavePath() + "/zvbase");
    hxWriteBytes(install.SavePath() + "/zvbase/default.cfg", {'/', '/', '\n'});
    fs::create_directories(install.SavePath() + "/zvbase/materials");
    const std::string material = "_default { }\n";
    hxWriteBytes(install.SavePath() + "/zvbase/materials/default.mtr",
                 std::vector<uint8_t>(material.begin(), material.end()));
    const hxProgramRun run = install.Run({"+set", "developer", "1"});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("is longer than 255 characters"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("couldn't find game dynamic library"), std::string::npos) << run.output;
}

TEST(GameBindingRunTest, TwoReloadsRunInitThreeTimesWithTheSameMemoryFunctions) {
    {
        Install install(ORVAN_GAME_MODULE);
        const hxProgramRun run = install.RunReloads(2);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(CountOccurrences(run.output, "------------- Initializing Game -------------\n"), 3) << run.output;
        EXPECT_EQ(CountOccurrences(run.output, "--------------- Game Shutdown ---------------\n"), 3) << run.output;
    }
    Install install(TestModule("RecordingGame"));
    const hxProgramRun run = install.RunReloads(2);
    EXPECT_EQ(run.status, 0) << run.output;
    const std::string& out = run.output;
    ASSERT_EQ(CountOccurrences(out, "recorder Init "), 3) << out;
    const size_t first = out.find("recorder Init ");
    const std::string line = out.substr(first, out.find('\n', first) - first + 1);
    EXPECT_EQ(CountOccurrences(out, line), 3) << out;
}

TEST(GameBindingRunTest, WithoutDefaultConfigTheStartFails) {
    Install install(ORVAN_GAME_MODULE, false);
    hxWriteBytes(install.folder + "/zvbase/pak000.pk4", hxMakeZip({{"maps/", {}, 0, "", ""}}).bytes);
    const hxProgramRun run = install.Run({});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("Couldn't load default.cfg  -  Check your working folder."), std::string::npos)
        << run.output;
}

// A new player's keys come from the default configuration: movement, fire, the weapon slots
// and the warmup's ready key, each on the user-command button the generator knows.
TEST(GameBindingRunTest, TheDefaultConfigBindsThePlayersKeys) {
    Install install(ORVAN_GAME_MODULE);
    const hxProgramRun run = install.Run({"+listBinds"});
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    const size_t done = run.output.find("------ Common Initialization Complete -------");
    ASSERT_NE(done, std::string::npos) << run.output;
    const char* lines[] = {
        "w \"_forward\"\n",   "s \"_back\"\n",          "a \"_moveLeft\"\n",    "d \"_moveRight\"\n",
        "SPACE \"_moveUp\"\n", "c \"_moveDown\"\n",     "MOUSE1 \"_attack\"\n", "MOUSE2 \"_zoom\"\n",
        "TAB \"_showScores\"\n", "r \"_impulse13\"\n",  "1 \"_impulse0\"\n",     "F3 \"_impulse17\"\n",
    };
    for (const char* line : lines) EXPECT_NE(run.output.find(line, done), std::string::npos) << line << run.output;
    // A ';' splits configuration lines, comments included: no part of the file runs as a stray command.
    EXPECT_EQ(run.output.find("Unknown command"), std::string::npos) << run.output;
}
