// The built shared object gamex86.so from outside: what it exports, and a load, bind, start
// and stop of its game object with the test doubles as the engine's services.
#include "matchmod/Game.h"

#include "tests/support/NullDecl.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <string>

namespace {

std::string CommandOutput(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "<popen failed>";
    char buffer[256];
    while (fgets(buffer, sizeof(buffer), pipe) != nullptr) out += buffer;
    pclose(pipe);
    return out;
}

// Records the game's registrations, called across the module boundary.
class hxRegistrationDeclManager final : public hxNullDeclManager {
public:
    std::string calls;
    void RegisterDeclType(const char* typeName, int type, hxDeclAllocator allocator) override {
        calls += std::string(typeName) + " " + std::to_string(type) + ";";
        hxDecl* made = allocator();
        if (made == nullptr || made->base != nullptr) calls += "bad allocator;";
        delete made;
    }
    void RegisterDeclFolder(const char* folder, const char* extension, int defaultType, bool checkFileName,
                            bool noSubfolders) override {
        calls += std::string(folder) + " " + extension + " " + std::to_string(defaultType) +
                 (checkFileName ? " 1" : " 0") + (noSubfolders ? " 1;" : " 0;");
    }
};

}  // namespace

TEST(GameModuleTest, ExportsOnlyTheEntryPoint) {
    const std::string symbols = CommandOutput("nm -D --defined-only '" ORVAN_GAME_MODULE "' | awk '{print $3}'");
    EXPECT_EQ(symbols, "GetGameAPI\n");
}

TEST(GameModuleTest, BindsStartsAndStopsThroughTheEntryPoint) {
    void* handle = dlopen(ORVAN_GAME_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto getGameAPI = reinterpret_cast<hxGetGameAPIFn>(dlsym(handle, GAME_API_SYMBOL));
    ASSERT_NE(getGameAPI, nullptr);

    hxGameImport import{};
    import.version = GAME_INTERFACE_VERSION;
    import.common = &TestCommon();
    import.cvarSystem = &TestCVars();
    hxRegistrationDeclManager decls;
    import.declManager = &decls;
    hxGameExport* out = getGameAPI(&import);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->version, 37);
    ASSERT_NE(out->game, nullptr);
    EXPECT_NE(out->gameEdit, nullptr);
    EXPECT_NE(out->gameLog, nullptr);

    TestCommon().Clear();
    out->game->Init(nullptr, nullptr, nullptr);
    const std::string started = TestCommon().printed;
    EXPECT_EQ(started.find("------------- Initializing Game -------------\n"), 0u) << started;
    EXPECT_NE(started.find("game initialized.\n"), std::string::npos) << started;
    EXPECT_EQ(decls.calls, "model 5;export 16;camera 10;def .def 4 0 0;af .af 11 0 0;");

    TestCommon().Clear();
    out->game->Shutdown();
    EXPECT_EQ(TestCommon().printed.find("--------------- Game Shutdown ---------------\n"), 0u);

    EXPECT_EQ(dlclose(handle), 0);
    EXPECT_EQ(dlopen(ORVAN_GAME_MODULE, RTLD_NOW | RTLD_NOLOAD), nullptr);
}
