// The built shared object gamex86.so from outside: what it exports, and a load, bind, start
// and stop of its game object with the engine's command and console-variable systems and the
// test doubles as the engine's other services.
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/async/NetworkSystem.h"
#include "matchmod/Game.h"
#include "sys/Sys.h"
#include "tests/support/CommandNames.h"
#include "tests/support/EntityDefDeclManager.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"
#include "tests/support/TextCount.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <vector>

#include <cstdio>
#include <string>

namespace {

// Loads the built game module, gives its entry point a record of engine services, and runs its
// game object through start and shutdown. The results are judged by the text printed and by the
// commands, declarations and console variables left with the engine. The fixture brings the
// engine's command and variable systems up before the load and takes them down after the unload. A
// test calls getGameAPI with a record from Import before it calls Start. CommandOutput serves only
// the export check, which reads the symbol table through a shell command.
std::string CommandOutput(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    // The message cannot equal an expected symbol list, so a failed launch fails the test.
    if (pipe == nullptr) return "<popen failed>";
    char buffer[256];
    while (fgets(buffer, sizeof(buffer), pipe) != nullptr) out += buffer;
    pclose(pipe);
    return out;
}

// The built module, loaded for the test and bound with the engine's systems.
class GameModuleTest : public testing::Test {
protected:
    void SetUp() override {
        cmdSystem->Init();
        cvarSystem->Init();
        // Empty scripts are enough for a start, but they must exist, as must the "aas_types"
        // definition below.
        TestFileSystem().Put("scripts/main.script", "");
        TestFileSystem().Put("scripts/defs.script", "");
        decls.DefineEntity("aas_types", {{"type", "aas48"}});
        TestCommon().Clear();
        // RTLD_NOW makes an unresolved symbol fail here and not at some later call. RTLD_LOCAL
        // keeps the module's symbols from being used to resolve those of libraries loaded later.
        handle = dlopen(ORVAN_GAME_MODULE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        getGameAPI = reinterpret_cast<hxGetGameAPIFn>(dlsym(handle, GAME_API_SYMBOL));
        ASSERT_NE(getGameAPI, nullptr);
    }
    void TearDown() override {
        // The handle is null when the load failed or when the test has already closed the module.
        if (handle != nullptr) {
            EXPECT_EQ(dlclose(handle), 0);
        }
        // RTLD_NOLOAD gives a handle only if the module is still in memory, so null proves that
        // dlclose really unloaded it.
        EXPECT_EQ(dlopen(ORVAN_GAME_MODULE, RTLD_NOW | RTLD_NOLOAD), nullptr);
        cvarSystem->Shutdown();
        cmdSystem->Shutdown();
        TestFileSystem().Clear();
        decls.Clear();
    }

    // Services not set below, such as rendering and sound, stay null from the value
    // initialisation. The module has to start and stop without them.
    hxGameImport Import(int32_t version = GAME_INTERFACE_VERSION) {
        hxGameImport import{};
        import.version = version;
        import.sys = hxSysInstance();
        import.common = &TestCommon();
        import.cmdSystem = cmdSystem;
        import.cvarSystem = cvarSystem;
        import.fileSystem = &TestFileSystem();
        import.networkSystem = networkSystem;
        import.declManager = &decls;
        return import;
    }

    // Starts the bound game; the error text, or "" when it started.
    std::string Start(hxGame* game) {
        // The engine's error exception becomes plain text here, so a test can compare the reason
        // for a failed start.
        try {
            game->Init(nullptr, nullptr, nullptr);
        } catch (const hxException& e) {
            return e.GetError();
        }
        return "";
    }

    void* handle = nullptr;
    hxGetGameAPIFn getGameAPI = nullptr;
    hxEntityDefDeclManager decls;
};

}  // namespace

TEST(GameModuleExportTest, ExportsOnlyTheEntryPoint) {
    const std::string symbols = CommandOutput("nm -D --defined-only '" ORVAN_GAME_MODULE "' | awk '{print $3}'");
    // The comparison is with the whole output, so one more exported name would fail it.
    EXPECT_EQ(symbols, "GetGameAPI\n");
}

TEST_F(GameModuleTest, StartPrintsItsBannerAndRegistersItsDeclarationsAndCommands) {
    hxGameImport import = Import();
    hxGameExport* out = getGameAPI(&import);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->version, 37);
    ASSERT_NE(out->game, nullptr);
    EXPECT_NE(out->gameEdit, nullptr);
    EXPECT_NE(out->gameLog, nullptr);

    ASSERT_EQ(Start(out->game), "");
    // Copied, because the recorded text is cleared further down while this part is still being
    // examined.
    const std::string started = TestCommon().printed;
    const size_t banner = started.find(
        "------------- Initializing Game -------------\n"
        "gamename: RUVU 1.4.2\ngamedate: " + std::string(cvarSystem->GetCVarString("gamedate")) + "\n");
    // The later search begins at this position, so it has to be a valid one.
    ASSERT_NE(banner, std::string::npos) << started;
    // The module's own definitions only, numbered while it loaded.
    EXPECT_NE(started.find("Initializing event system\n...532 event definitions\n"), std::string::npos) << started;
    EXPECT_NE(started.find("...1 aas types\ngame initialized.\n" + std::string(45, '-') + "\n", banner),
              std::string::npos)
        << started;
    // One string holds every registration, so their order is checked as well as their content.
    EXPECT_EQ(decls.registrations, "model 5;export 16;camera 10;def .def 4 0 0;af .af 11 0 0;");
    EXPECT_EQ(std::string(cvarSystem->GetCVarString("g_version")),
              "Orvan  V1.4.2 linux-x86_64 " + std::string(cvarSystem->GetCVarString("gamedate")));
    EXPECT_STREQ(cvarSystem->GetCVarString("gamename"), "RUVU 1.4.2");

    TestCommon().Clear();
    // CMDMODE_NOW runs the command before the call returns, so its output can be read on the next
    // line.
    cmdSystem->BufferCommandText(CMDMODE_NOW, "listGameCmds");
    EXPECT_NE(TestCommon().printed.find("listModelDefs"), std::string::npos) << TestCommon().printed;
    EXPECT_NE(TestCommon().printed.find("printModelDefs"), std::string::npos);
    // The 118 console commands and the two model-definition commands; "reloadFAS" is registered
    // as a system command, without the game's flag.
    EXPECT_NE(TestCommon().printed.find("\n120 commands\n"), std::string::npos) << TestCommon().printed;
    EXPECT_TRUE(HasCommand("reloadFAS"));
    EXPECT_NE(TestCommon().printed.find("  god                   enables god mode\n"), std::string::npos);
    cmdSystem->BufferCommandText(CMDMODE_NOW, "listModelDefs");
    cmdSystem->BufferCommandText(CMDMODE_NOW, "printModelDefs x");
    // The module's two commands only pass the request on; the declaration manager records what it
    // was asked.
    EXPECT_EQ(decls.listings, "list 5;print 5;");

    TestCommon().Clear();
    out->game->Shutdown();
    // The match's shutdown ends the statistics with their record pool's use.
    EXPECT_EQ(TestCommon().printed,
              "--------------- Game Shutdown ---------------\n"
              "wzStatAllocator:  dump of usage stats\n"
              "\t0 total bytes handed out in 0 requests\n"
              "\tbegin game:      0;  end game:        0\n"
              "\tplayer hit:      0;  player kill:     0\n"
              "\tplayer death:    0;\n"
              "\tdamage dealt:    0;  damage taken:    0\n"
              "\tstat team:       0\n"
              "\tflag capture:    0;\n"
              "\tflag drop:       0;  flag return:     0\n"
                  "------------ Game Map Shutdown --------------\n" + std::string(45, '-') +
                  "\nShutdown event system\n" + std::string(45, '-') + "\n");
    // Shutdown must withdraw the commands, because their functions vanish with the module.
    EXPECT_FALSE(HasCommand("listModelDefs"));
    EXPECT_FALSE(HasCommand("printModelDefs"));
    EXPECT_FALSE(HasCommand("reloadFAS"));
    EXPECT_FALSE(HasCommand("god"));
    EXPECT_FALSE(HasCommand("buy"));
}

TEST_F(GameModuleTest, ARestartRegistersAgainWithoutComplaint) {
    hxGameImport import = Import();
    hxGame* game = getGameAPI(&import)->game;
    ASSERT_EQ(Start(game), "");
    game->Shutdown();
    TestCommon().Clear();
    // Two of the three keys begin with "type", hence the two aas types expected below. The changed
    // definition also shows that the second start reads it anew.
    decls.DefineEntity("aas_types", {{"type", "aas48"}, {"other", "x"}, {"type2", "aas96"}});
    ASSERT_EQ(Start(game), "");
    EXPECT_EQ(TestCommon().printed.find("already defined"), std::string::npos) << TestCommon().printed;
    EXPECT_EQ(CountOccurrences(TestCommon().printed, "...2 aas types\n"), 1) << TestCommon().printed;
    EXPECT_TRUE(HasCommand("listModelDefs"));
    game->Shutdown();
}

TEST_F(GameModuleTest, MissingStartDataEndsTheStart) {
    hxGameImport import = Import();
    hxGame* game = getGameAPI(&import)->game;
    decls.Clear();
    EXPECT_EQ(Start(game), "Unable to find entityDef for 'aas_types'");
    // Shutdown has to cope with a start that broke off halfway, and it clears the way for the next
    // attempt.
    game->Shutdown();
    TestFileSystem().Clear();
    // Definitions and scripts are both gone by now, and the complaint is about the script, so the
    // scripts are looked for first.
    EXPECT_EQ(Start(game), "Couldn't load scripts/main.script\n");
    game->Shutdown();
}

TEST_F(GameModuleTest, AnotherVersionLeavesTheModuleWithoutInterfaces) {
    hxGameImport import = Import(36);
    hxGameExport* out = getGameAPI(&import);
    EXPECT_EQ(out->version, 37);
    // With no common interface the shutdown does nothing at all.
    out->game->Shutdown();
    EXPECT_EQ(TestCommon().printed, "");
    // A later call of the right version takes the pointers.
    hxGameImport right = Import();
    // The refused call and the accepted one return the same record, so a pointer from the first
    // stays usable.
    EXPECT_EQ(getGameAPI(&right), out);
    out->game->Shutdown();
    EXPECT_NE(TestCommon().printed.find("--------------- Game Shutdown ---------------\n"), std::string::npos);
}

// Once the module is gone, the cvar system holds none of its functions or texts: the editor
// entries carry their own texts, and no variable the module declared keeps its completion.
TEST_F(GameModuleTest, AnUnloadedModuleLeavesNoCompletionsOrHelpTextsBehind) {
    hxGameImport import = Import();
    hxGame* game = getGameAPI(&import)->game;
    ASSERT_EQ(Start(game), "");
    ASSERT_NE(cvarSystem->FindCVar("com_forceGenericSIMD"), nullptr);
    // Completions are present while the module runs, so finding null later means they were taken
    // away.
    EXPECT_NE(cvarSystem->FindCVar("g_debugTriggers")->GetCompletion(), nullptr);
    EXPECT_NE(cvarSystem->FindCVar("com_forceGenericSIMD")->GetCompletion(), nullptr);
    game->Shutdown();
    // A second start registers nothing twice; a shutdown again clears what it gave back.
    ASSERT_EQ(Start(game), "");
    game->Shutdown();
    EXPECT_EQ(dlclose(handle), 0);
    // Stops TearDown from closing the same handle a second time.
    handle = nullptr;

    for (const char* name : {"g_skill", "com_forceGenericSIMD", "developer", "g_debugTriggers", "si_gameType",
                             "r_fixedHorizFOV", "g_forceModel", "pm_modelView", "ui_ready"}) {
        // The variables themselves outlive the module; only what pointed into it must be gone.
        const hxCVar* record = cvarSystem->FindCVar(name);
        ASSERT_NE(record, nullptr) << name;
        EXPECT_EQ(record->GetCompletion(), nullptr) << name;
    }
    std::vector<std::string> names;
    // The texts are read after the unload. An entry still pointing into the module's memory would
    // be reading an address no longer mapped.
    for (const hxCVarHelp* e = cvarSystem->GetCVarEditEntries(-1); e != nullptr; e = e->next) {
        names.push_back(std::string(e->cvarName) + "|" + e->label + "|" + e->optionLabels + "|" + e->optionValues);
    }
    ASSERT_EQ(names.size(), 30u);
    EXPECT_EQ(names.front(), "g_showHud|Show Player HUD|Off;On|0;1");
    EXPECT_EQ(names[14], "aas_showAreas|Show AAS areas|Off;Single Current;Single All;Complete|0;1;2;3");
}
