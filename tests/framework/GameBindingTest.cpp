// The engine's binding of the game module, in this process: the built gamex86.so and small test
// modules (a recorder, one answering version 36, one without the entry point) found through the
// test file system's FindDLL.
#include "framework/GameBinding.h"

#include "baselib/Exception.h"
#include "baselib/Lib.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclManager.h"
#include "matchmod/Game.h"
#include "tests/support/CommandNames.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"
#include "tests/support/TextCount.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

namespace {

// Loads real shared libraries into the test process through Com_LoadGameModule and checks what
// binding sets up and what unloading takes away. Load points the test file system at a module and
// turns a raised error into text, while StillLoaded asks the dynamic linker whether the library is
// still mapped. The game pointers, the printed text, the precache hook, commands and variable
// completions are then compared before and after Com_UnloadGameModule. The fixture prepares the
// scripts and declarations that the built module needs before any load.
std::string TestModule(const char* name) { return std::string(ORVAN_TEST_MODULES) + "/" + name + "/gamex86.so"; }

// RTLD_NOLOAD yields a handle for a library already in the process and does not map one that is
// absent. A successful probe still adds a reference, so it must be closed again; otherwise asking
// would itself keep the module loaded.
bool StillLoaded(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    dlclose(handle);
    return true;
}

// Loads the module at the path; the error text, or "" when it bound.
std::string Load(const std::string& path) {
    // This is the path FindDLL will answer with; an empty one stands for a module that was not
    // found.
    TestFileSystem().dllModule = path;
    try {
        Com_LoadGameModule();
    } catch (const hxException& e) {
        return e.GetError();
    }
    return "";
}

class GameBindingTest : public testing::Test {
protected:
    void SetUp() override {
        TestCommon().Clear();
        // What the built module's start needs: its main script and its navigation types.
        TestFileSystem().Put("scripts/main.script", "");
        TestFileSystem().Put("scripts/defs.script", "");
        TestFileSystem().Put("def/aas.def", "entityDef aas_types { \"type\" \"aas48\" }\n");
        declManager->Init();
    }
    void TearDown() override {
        // Unloads first, while the declaration manager is still running. Tests that already
        // unloaded reach this too, which is harmless, as the failure test shows.
        Com_UnloadGameModule();
        declManager->Shutdown();
        TestFileSystem().dllModule.clear();
        TestFileSystem().Clear();
    }
};

}  // namespace

TEST_F(GameBindingTest, TheBuiltModuleBindsStartsAndStops) {
    EXPECT_EQ(Load(ORVAN_GAME_MODULE), "");
    // A copy, since the collected text is cleared below; the shutdown banner must then come from
    // the unload.
    const std::string started = TestCommon().printed;
    EXPECT_NE(started.find(std::string("Loading game DLL: '") + ORVAN_GAME_MODULE + "'\n"), std::string::npos);
    EXPECT_NE(started.find("------------- Initializing Game -------------\n"), std::string::npos) << started;
    ASSERT_NE(game, nullptr);
    EXPECT_NE(gameEdit, nullptr);
    EXPECT_NE(gameLog, nullptr);
    EXPECT_TRUE(StillLoaded(ORVAN_GAME_MODULE));

    TestCommon().Clear();
    Com_UnloadGameModule();
    EXPECT_NE(TestCommon().printed.find("--------------- Game Shutdown ---------------\n"), std::string::npos);
    EXPECT_EQ(game, nullptr);
    EXPECT_EQ(gameEdit, nullptr);
    EXPECT_EQ(gameLog, nullptr);
    EXPECT_FALSE(StillLoaded(ORVAN_GAME_MODULE));
}

TEST_F(GameBindingTest, FailuresFreeTheModuleAndRaiseTheirError) {
    struct Case {
        std::string path;
        const char* error;
    } cases[] = {
        {"", "couldn't find game dynamic library"},
        {TestModule("OldVersionGame"), "wrong game DLL API version"},
        {TestModule("NoEntryGame"), "couldn't find game DLL API"},
        {std::string(ORVAN_TEST_MODULES) + "/no-such-module/gamex86.so", "couldn't load game dynamic library"},
    };
    // The old-version and no-entry modules do get mapped before they are rejected, so for them the
    // check below proves the failure path released the library. The empty path names no library to
    // ask about.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(Load(c.path), c.error);
        EXPECT_EQ(game, nullptr);
        EXPECT_EQ(gameEdit, nullptr);
        if (!c.path.empty()) {
            EXPECT_FALSE(StillLoaded(c.path));
        }
        Com_UnloadGameModule();   // nothing bound: nothing happens
        EXPECT_EQ(game, nullptr);
    }
}

TEST_F(GameBindingTest, EveryLoadInitialisesWithTheSameMemoryFunctions) {
    const std::string recorder = TestModule("RecordingGame");
    // The printed text is not cleared between rounds, so the counts below cover all three loads.
    for (int load = 0; load < 3; load++) {
        ASSERT_EQ(Load(recorder), "");
        Com_UnloadGameModule();
        EXPECT_FALSE(StillLoaded(recorder));
    }
    const std::string& out = TestCommon().printed;
    EXPECT_EQ(CountOccurrences(out, "recorder Init "), 3) << out;
    EXPECT_EQ(CountOccurrences(out, "recorder Shutdown\n"), 3);
    const size_t first = out.find("recorder Init ");
    // The first Init line must occur three times unchanged, meaning each load reported the same
    // functions. Appending the newline to the search keeps a line from matching a longer one that
    // merely begins with it. "(nil)" is how glibc prints a null pointer.
    const std::string line = out.substr(first, out.find('\n', first) - first);
    EXPECT_EQ(CountOccurrences(out, line + "\n"), 3) << out;
    EXPECT_EQ(line.find("(nil)"), std::string::npos) << line;
}

TEST_F(GameBindingTest, ParsedEntityDefinitionsReachTheBoundModulesPrecacheUntilItUnloads) {
    EXPECT_EQ(hxDeclEntityDef::precacheDictMedia, nullptr);
    ASSERT_EQ(Load(TestModule("RecordingGame")), "");
    ASSERT_NE(hxDeclEntityDef::precacheDictMedia, nullptr);
    TestFileSystem().Put("def/crate.def", "entityDef precached_crate { \"model\" \"models/crate.lwo\" }\n");
    declManager->RegisterDeclFolder("def", ".def", DECL_ENTITYDEF, false, false);
    // Looking the definition up parses it, and parsing calls the hook. The fixture's aas_types
    // lies in the same folder, so a count of one also shows that the lookup precached just the
    // requested definition.
    ASSERT_NE(declManager->FindType(DECL_ENTITYDEF, "precached_crate", false), nullptr);
    EXPECT_EQ(CountOccurrences(TestCommon().printed, "recorder precache\n"), 1) << TestCommon().printed;
    Com_UnloadGameModule();
    // The hook points into the module's code, so it has to be cleared before a later parse could
    // call into unmapped memory.
    EXPECT_EQ(hxDeclEntityDef::precacheDictMedia, nullptr);
}

TEST_F(GameBindingTest, NothingOfTheFreedModuleStaysRegistered) {
    // The real console-variable system, so a completion can be watched.
    hxCVarSystem* saved = hxLib::cvarService;
    hxLib::cvarService = cvarSystem;
    if (!cvarSystem->IsInitialized()) cvarSystem->Init();
    // Static because the variable system keeps referring to it after the test returns. CVF_GAME
    // marks it as the game's: unloading must drop its completion function, which in a real module
    // would be code about to be unmapped, while the variable itself stays findable.
    static hxCVar gameVariable("g_bindingTestVariable", "0", CVF_GAME | CVF_INTEGER, "a game variable", 0.0f, 3.0f,
                               [](const hxCmdArgs&, hxCompletionCallback) {});
    cvarSystem->RegisterCVar(&gameVariable);
    ASSERT_NE(cvarSystem->FindCVar("g_bindingTestVariable")->GetCompletion(), nullptr);

    ASSERT_EQ(Load(TestModule("RecordingGame")), "");
    EXPECT_TRUE(HasCommand("recorderCommand"));
    Com_UnloadGameModule();
    EXPECT_FALSE(HasCommand("recorderCommand"));
    EXPECT_EQ(cvarSystem->FindCVar("g_bindingTestVariable")->GetCompletion(), nullptr);
    hxLib::cvarService = saved;
}
