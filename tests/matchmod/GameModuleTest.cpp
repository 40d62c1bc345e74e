// The built shared object gamex86.so from outside: what it exports, and a load, bind, start
// and stop of its game object with the test doubles as the engine's services.
#include "matchmod/Game.h"

#include "sys/Sys.h"
#include "tests/support/EntityDefDeclManager.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <string>

namespace {

// Runs the command through the shell and joins what it writes to standard output. If the pipe
// cannot be opened, the returned text matches no expected output, so the caller's comparison fails
// with a readable reason.
std::string CommandOutput(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "<popen failed>";
    char buffer[256];
    while (fgets(buffer, sizeof(buffer), pipe) != nullptr) out += buffer;
    pclose(pipe);
    return out;
}

}  // namespace

TEST(GameModuleTest, ExportsOnlyTheEntryPoint) {
    // nm lists the dynamic symbols the module itself defines, leaving out those it imports, and
    // awk keeps the third column, the name. Any further export would add a line and fail the
    // comparison.
    const std::string symbols = CommandOutput("nm -D --defined-only '" ORVAN_GAME_MODULE "' | awk '{print $3}'");
    EXPECT_EQ(symbols, "GetGameAPI\n");
}

TEST(GameModuleTest, BindsStartsAndStopsThroughTheEntryPoint) {
    // RTLD_NOW resolves every symbol during the load, so an unresolved function fails here and not
    // in the middle of a later call.
    void* handle = dlopen(ORVAN_GAME_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto getGameAPI = reinterpret_cast<hxGetGameAPIFn>(dlsym(handle, GAME_API_SYMBOL));
    ASSERT_NE(getGameAPI, nullptr);

    hxGameImport import{};
    import.version = GAME_INTERFACE_VERSION;
    import.sys = hxSysInstance();
    import.common = &TestCommon();
    import.cvarSystem = &TestCVars();
    import.fileSystem = &TestFileSystem();
    TestFileSystem().Put("scripts/main.script", "");
    hxEntityDefDeclManager decls;
    decls.DefineEntity("aas_types", {{"type", "aas48"}});
    import.declManager = &decls;
    hxGameExport* out = getGameAPI(&import);
    ASSERT_NE(out, nullptr);
    // A literal number, so a change to the interface version has to be made here as well.
    EXPECT_EQ(out->version, 37);
    ASSERT_NE(out->game, nullptr);
    EXPECT_NE(out->gameEdit, nullptr);
    EXPECT_NE(out->gameLog, nullptr);

    TestCommon().Clear();
    out->game->Init(nullptr, nullptr, nullptr);
    const std::string started = TestCommon().printed;
    const size_t banner = started.find(
        "------------- Initializing Game -------------\n"
        "gamename: Orvan  V1.4.2 MacOSX-universal Jun 19 2007\n"
        "gamedate: Jun 19 2007\n");
    ASSERT_NE(banner, std::string::npos) << started;
    // The search starts at the banner, so these lines must come after it; other output may stand
    // between.
    EXPECT_NE(started.find("...1 aas types\ngame initialized.\n" + std::string(45, '-') + "\n", banner),
              std::string::npos)
        << started;
    EXPECT_EQ(decls.registrations, "model 5;export 16;camera 10;def .def 4 0 0;af .af 11 0 0;");

    TestCommon().Clear();
    out->game->Shutdown();
    EXPECT_EQ(TestCommon().printed,
              "--------------- Game Shutdown ---------------\n" + std::string(45, '-') + "\n");

    TestFileSystem().Clear();
    EXPECT_EQ(dlclose(handle), 0);
    // With RTLD_NOLOAD, dlopen gives a handle only for a module still in memory, so null shows
    // that dlclose really unloaded it.
    EXPECT_EQ(dlopen(ORVAN_GAME_MODULE, RTLD_NOW | RTLD_NOLOAD), nullptr);
}
