// The session's map change: the game's map from the server info, the level-load phases of a new
// map and of a reload (the effects manager's among them), the loading-screen details, and a world
// that cannot load.
#include "framework/session/SessionLocal.h"
#include "framework/Tools.h"
#include "tests/support/StateGui.h"

#include "baselib/Exception.h"
#include "framework/GameBinding.h"
#include "framework/console/Console.h"
#include "gui/Window.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/async/DownloadServer.h"
#include "framework/decl/DeclManagerLocal.h"
#include "renderer/BSEManagerLocal.h"
#include "renderer/RenderSystemLocal.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/NullConsole.h"
#include "tests/support/NullDecl.h"
#include "tests/support/NullGame.h"
#include "tests/support/RealCVars.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"
#include "tests/support/ToolsRecorder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

class RecordingGame final : public hxNullGame {
public:
    void Init(hxGameAllocFn, hxGameFreeFn, hxGameBlockSizeFn) override {}
    void Shutdown() override {}
    void InitMap(const char* name, hxRenderWorld* world, bool server, bool client, int) override {
        loaded = name;
        hadWorld = world != nullptr;
        isServer = server;
        isClient = client;
        if (fail) throw hxException("broken map");
    }
    void ShutdownMap() override { shutdowns++; }
    void SetServerInfoDict(const hxDict* info) override { serverName = info != nullptr ? info->GetString("si_name") : ""; }

    std::string loaded, serverName;
    bool hadWorld = false, isServer = false, isClient = true, fail = false;
    int shutdowns = 0;
};

class SessionMapChangeTest : public testing::Test {
protected:
    // The map change reads the renderer's variables through their static handles: a system of the
    // suite's own, as one run before it in a shuffled order may have shut its system down under them.
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() { hxRealCVars::ShutDown(); }
    void SetUp() override {
        SessionLocal().ReleaseMap();   // a map an earlier suite's server left up
        saved = game;
        savedDecls = declManager;
        declManager = &decls;
        savedGuis = uiManager;
        uiManager = &guis;
        game = &recorder;
        TestCommon().Clear();
    }
    void TearDown() override {
        SessionLocal().ReleaseMap();
        SessionLocal().ServerInfo().Clear();
        game = saved;
        declManager = savedDecls;
        uiManager = savedGuis;
    }
    RecordingGame recorder;
    hxGame* saved = nullptr;
    hxNullDeclManager decls;
    hxDeclManager* savedDecls = nullptr;
    hxStateGuiManager guis;
    hxUserInterfaceManager* savedGuis = nullptr;
};

}  // namespace

TEST_F(SessionMapChangeTest, ChangeMapAndRelease) {
    hxSessionLocal& s = SessionLocal();
    hxDict info;
    info.Set("si_name", "box");
    info.Set("si_map", "testroom.map");
    s.StoreServerInfo(&info);
    // A map loads only with its geometry file.
    for (const char* name : {"maps/testroom.proc", "maps/other.proc", "maps/broken.proc"}) {
        TestFileSystem().Put(name, "PROC \"4\" 0 nodes { 0 }");
    }
    ASSERT_TRUE(s.ChangeMap()) << TestCommon().LastErrorText() << TestCommon().printed;
    EXPECT_EQ(recorder.loaded, "maps/testroom");
    EXPECT_TRUE(recorder.hadWorld);
    EXPECT_EQ(recorder.serverName, "box");
    EXPECT_TRUE(s.IsMapSpawned());
    EXPECT_NE(TestCommon().printed.find("------------ Map Initialization -------------\nMap: testroom.map\n"),
              std::string::npos);
    EXPECT_NE(TestCommon().printed.find(" msec to load testroom.map\n"), std::string::npos);

    // A second map ends the first.
    s.ServerInfo().Set("si_map", "other");
    ASSERT_TRUE(s.ChangeMap());
    EXPECT_EQ(recorder.shutdowns, 1);
    s.ReleaseMap();
    s.ReleaseMap();
    EXPECT_EQ(recorder.shutdowns, 2);
    EXPECT_FALSE(s.IsMapSpawned());

    // A game error during the load leaves no map up and the session out of its map change.
    recorder.fail = true;
    s.ServerInfo().Set("si_map", "broken");
    EXPECT_FALSE(s.ChangeMap());
    EXPECT_FALSE(s.IsMapSpawned());
    EXPECT_FALSE(s.inMapChange);
    EXPECT_EQ(recorder.shutdowns, 3);
}

// The editor tools hear when a level load begins and ends and when a map is released; a load
// the game ends hears no end.
TEST_F(SessionMapChangeTest, TheToolsHearOfTheLevelLoad) {
    hxToolsRecorder tools;
    hxSessionLocal local;
    TestFileSystem().Put("maps/toolroom.proc", "PROC \"4\" 0 nodes { 0 }");
    local.spawnData.serverInfo.Set("si_map", "toolroom");
    ASSERT_TRUE(local.ChangeMap()) << TestCommon().LastErrorText();
    EXPECT_EQ(tools.calls, (std::vector<std::string>{"ReleaseMap", "BeginLevelLoad", "EndLevelLoad"}));
    tools.calls.clear();
    local.ReleaseMap();
    EXPECT_EQ(tools.calls, std::vector<std::string>{"ReleaseMap"});
    tools.calls.clear();
    recorder.fail = true;
    EXPECT_FALSE(local.ChangeMap());
    ASSERT_GE(tools.calls.size(), 2u);
    EXPECT_EQ(tools.calls[1], "BeginLevelLoad");
    EXPECT_EQ(std::count(tools.calls.begin(), tools.calls.end(), "EndLevelLoad"), 0);
    local.ReleaseMap();
}

namespace {

// An effects manager that notes its level-load steps with the map the game had begun by then.
class LevelLoadEffects final : public wzBSEManager {
public:
    explicit LevelLoadEffects(const RecordingGame& game) : game(game) {}
    void StartLevelLoad() override { steps.push_back("start " + game.loaded); }
    void FinishLevelLoad() override { steps.push_back("finish " + game.loaded); }
    const RecordingGame& game;
    std::vector<std::string> steps;
};

}  // namespace

// A new map's load is bracketed by the effects manager's level load, whose end comes after the
// game has spawned the map (and found the effects its entities name); a reload of the same map
// runs neither step.
TEST_F(SessionMapChangeTest, TheEffectsManagersLevelLoadBracketsANewMapOnly) {
    LevelLoadEffects effects(recorder);
    wzBSEManager* savedBse = bseManager;
    bseManager = &effects;
    for (const char* name : {"maps/first.proc", "maps/second.proc"}) TestFileSystem().Put(name, "PROC \"4\" 0 nodes { 0 }");
    hxSessionLocal local;
    local.spawnData.serverInfo.Set("si_map", "first");
    ASSERT_TRUE(local.ChangeMap()) << TestCommon().LastErrorText();
    EXPECT_EQ(effects.steps, (std::vector<std::string>{"start ", "finish maps/first"}));
    ASSERT_TRUE(local.ChangeMap());
    EXPECT_EQ(effects.steps.size(), 2u);
    local.spawnData.serverInfo.Set("si_map", "second");
    ASSERT_TRUE(local.ChangeMap());
    EXPECT_EQ(effects.steps, (std::vector<std::string>{"start ", "finish maps/first", "start maps/first",
                                                        "finish maps/second"}));
    local.ReleaseMap();
    local.ResetState();
    bseManager = savedBse;
}

namespace {

class RefusingWorld final : public hxRenderWorld {
public:
    bool InitFromMap(const char* name) override {
        loads.emplace_back(name);
        return !refuse;
    }
    std::vector<std::string> loads;
    bool refuse = true;
};

}  // namespace

TEST_F(SessionMapChangeTest, AWorldThatCannotLoadEndsThatMapOnly) {
    hxSessionLocal local;
    RefusingWorld world;
    local.renderWorld = &world;
    local.spawnData.serverInfo.Set("si_map", "mp/gone");
    EXPECT_FALSE(local.ChangeMap());
    ASSERT_FALSE(TestCommon().errors.empty());
    EXPECT_EQ(TestCommon().errors.back(), "couldn't load maps/mp/gone");
    EXPECT_FALSE(local.inMapChange);
    EXPECT_FALSE(local.IsMapSpawned());
    EXPECT_TRUE(recorder.loaded.empty());

    // The next change loads, as a new map.
    world.refuse = false;
    local.spawnData.serverInfo.Set("si_map", "mp/boxroom");
    EXPECT_TRUE(local.ChangeMap());
    EXPECT_EQ(recorder.loaded, "maps/mp/boxroom");
    EXPECT_TRUE(local.IsMapSpawned());
    EXPECT_EQ(local.loadBytesExpected, 209715200);

    // The same map again is a reload, which expects its fixed size.
    EXPECT_TRUE(local.ChangeMap());
    EXPECT_EQ(local.loadBytesExpected, RELOAD_LOAD_BYTES);
    local.ReleaseMap();
    local.renderWorld = nullptr;
}

// With one declaration file a map, a new map flushes the declarations and reads both groups of its
// file before its level load; the same map again reads nothing.
TEST_F(SessionMapChangeTest, ANewMapReadsItsOwnDeclarationFile) {
    struct SingleFileDecls final : hxNullDeclManager {
        void FlushDecls() override { calls.push_back("flush"); }
        void OpenSingleDeclFile() override { calls.push_back("open"); }
        void LoadSingleDeclFile() override { calls.push_back("load"); }
        void CloseSingleDeclFile() override { calls.push_back("close"); }
        void StartLevelLoad() override { calls.push_back("start"); }
        std::vector<std::string> calls;
    } single;
    declManager = &single;
    TestFileSystem().Put("maps/mp/boxroom.proc", "PROC \"4\" 0 nodes { 0 }");
    hxSessionLocal local;
    local.spawnData.serverInfo.Set("si_map", "mp/boxroom");
    for (const char* mode : {"0", "1"}) {
        hxRealCVars::Set("com_SingleDeclFile", mode);
        single.calls.clear();
        local.loadedMapName = "";
        EXPECT_TRUE(local.ChangeMap()) << mode;
        const std::vector<std::string> wanted =
            mode[0] == '1' ? std::vector<std::string>{"flush", "open", "load", "load", "close", "start"}
                           : std::vector<std::string>{"start"};
        EXPECT_EQ(single.calls, wanted) << mode;
    }
    single.calls.clear();
    EXPECT_TRUE(local.ChangeMap());
    EXPECT_TRUE(single.calls.empty()) << "a reload";
    hxRealCVars::Set("com_SingleDeclFile", "0");
    local.ReleaseMap();
    declManager = &decls;
}

// The game's map change saves at once unless the map is a developer map; this build's save says
// it refuses.
TEST_F(SessionMapChangeTest, GoingToAMapAsksForTheAutomaticSaveUnlessItIsADeveloperMap) {
    TestFileSystem().Put("maps/mp/boxroom.proc", "PROC \"4\" 0 nodes { 0 }");
    hxSessionLocal local;
    for (const char* devmap : {"1", "0", ""}) {
        if (devmap[0] != '\0') local.spawnData.serverInfo.Set("devmap", devmap);
        else local.spawnData.serverInfo.Delete("devmap");
        TestCommon().printed.clear();
        local.GoToMap("mp/boxroom", "");
        EXPECT_TRUE(local.IsMapSpawned()) << devmap;
        const bool saved = TestCommon().printed.find("Dedicated servers cannot save games.\n") != std::string::npos;
        EXPECT_EQ(saved, devmap[0] != '1') << devmap;
        EXPECT_STREQ(local.spawnData.serverInfo.GetString("si_map"), "mp/boxroom");
    }
    local.SetGUI(nullptr, nullptr);
    local.ReleaseMap();
}

// A map the game cannot load is neither saved nor waited on: no loading screen stays up and the
// sound the load silenced comes back.
TEST_F(SessionMapChangeTest, GoingToAMapThatFailsToLoadNeitherSavesNorWaits) {
    TestFileSystem().Put("maps/mp/boxroom.proc", "PROC \"4\" 0 nodes { 0 }");
    hxRecordingSoundSystem sound;
    hxSoundSystem* const savedSound = soundSystem;
    soundSystem = &sound;
    hxRealCVars::Set("com_skipLevelLoadPause", "0");
    recorder.fail = true;
    hxSessionLocal local;
    TestCommon().printed.clear();
    local.GoToMap("mp/boxroom", "");
    EXPECT_FALSE(local.IsMapSpawned());
    EXPECT_EQ(TestCommon().printed.find("Dedicated servers cannot save games."), std::string::npos);
    EXPECT_EQ(local.ActiveGui(), nullptr);
    EXPECT_FALSE(local.loadScreenWait);
    ASSERT_FALSE(sound.mutes.empty());
    EXPECT_FALSE(sound.mutes.back());
    local.guiLoading = nullptr;
    soundSystem = savedSound;
}

// The loading screen waits as a menu GUI, and the console's out-of-date mark of the last map
// goes with the map.
TEST_F(SessionMapChangeTest, TheLoadingScreenWaitsAsAMenuAndTheConsoleForgetsTheOldMap) {
    TestFileSystem().Put("maps/mp/boxroom.proc", "PROC \"4\" 0 nodes { 0 }");
    class MarkConsole final : public hxNullConsole {
    public:
        void SetProcOutOfDate(bool outOfDate) override { marks.push_back(outOfDate); }
        std::vector<bool> marks;
    } marked;
    hxConsole* const savedConsole = console;
    console = &marked;
    hxRealCVars::Set("com_skipLevelLoadPause", "0");
    hxSessionLocal local;
    local.spawnData.serverInfo.Set("devmap", "1");
    local.GoToMap("mp/boxroom", "");
    ASSERT_FALSE(marked.marks.empty());
    EXPECT_FALSE(marked.marks.front());
    auto* loading = dynamic_cast<hxStateGui*>(local.guiLoading);
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(local.ActiveGui(), loading);
    EXPECT_NE(loading->desktopFlags & HX_WIN_MENUGUI, 0u);
    local.SetGUI(nullptr, nullptr);
    local.ReleaseMap();
    local.guiLoading = nullptr;
    console = savedConsole;
}

// While a build is made, each map change sets the notes page up afresh with no filter; otherwise it
// only marks the page for setting up.
TEST_F(SessionMapChangeTest, MakingABuildSetsTheNotesPageUpAtEachMapChange) {
    TestFileSystem().Put("maps/mp/boxroom.proc", "PROC \"4\" 0 nodes { 0 }");
    hxSessionLocal local;
    hxStateGui notes;
    local.guiTakeNotes2 = &notes;
    local.spawnData.serverInfo.Set("si_map", "mp/boxroom");
    for (const char* making : {"0", "1"}) {
        hxRealCVars::Set("com_makingBuild", making);
        notes.state.Clear();
        notes.state.SetInt("init", 1);
        EXPECT_TRUE(local.ChangeMap()) << making;
        const bool set = making[0] == '1';
        EXPECT_EQ(notes.state.GetInt("init"), set ? 1 : 0) << making;
        EXPECT_STREQ(notes.state.GetString("filterCategoryText"), set ? "None" : "") << making;
        EXPECT_EQ(local.ActiveGui(), nullptr) << making;
    }
    hxRealCVars::Set("com_makingBuild", "0");
    local.ReleaseMap();
    local.guiTakeNotes2 = nullptr;
}

// With "com_updateLoadSize" set, the bytes a load read go into the map's declaration and its
// file, where the next load's progress bar finds them; unset, the file is left alone.
TEST_F(SessionMapChangeTest, TheMeasuredLoadSizeIsWrittenToTheMapsDeclarationFile) {
    const std::string original = "mapDef mp/boxroom {\n\t\"name\"\t\"Box\"\n}\n";
    TestFileSystem().Put("def/maps.def", original);
    hxDeclManagerLocal& dm = declManagerLocal;
    declManager = &dm;
    const auto start = [&dm] {
        dm.Init();
        dm.RegisterDeclFolder("def", ".def", DECL_ENTITYDEF, false, false);
    };
    start();
    hxSessionLocal local;
    hxRealCVars::Set("com_machineSpec", "2");
    hxRealCVars::Set("com_updateLoadSize", "0");
    local.StoreLoadBytes("mp/boxroom", "", 12345);
    EXPECT_EQ(TestFileSystem().Get("def/maps.def"), original);

    hxRealCVars::Set("com_updateLoadSize", "1");
    local.StoreLoadBytes("mp/boxroom", "", 12345);
    const std::string written = TestFileSystem().Get("def/maps.def");
    EXPECT_NE(written.find("\"size2\"\t\t\"12345\""), std::string::npos) << written;
    EXPECT_NE(written.find("\"name\"\t\t\"Box\""), std::string::npos) << written;
    // A fresh manager reads the file back: the size is the map's expected load.
    dm.Shutdown();
    start();
    EXPECT_EQ(local.ExpectedLoadBytes("mp/boxroom", ""), 12345);
    hxRealCVars::Set("com_updateLoadSize", "0");
    hxRealCVars::Set("com_machineSpec", "-1");
    dm.Shutdown();
    declManager = &decls;
}

TEST_F(SessionMapChangeTest, TheLoadingImageIsSortedAsAGuiImage) {
    hxRecordingDeclManager materials(&decls);
    declManager = &materials;
    hxSessionLocal local;
    local.SetUpLoadingScreen("mp/noDecl", "");
    ASSERT_NE(local.guiLoading, nullptr);
    const std::string image = local.guiLoading->StateText("loading_bkgnd");
    EXPECT_EQ(image, "gfx/guis/loadscreens/generic");
    EXPECT_EQ(materials.SortOf(image), recorders::F(hxMaterial::SORT_GUI));
    local.guiLoading = nullptr;
}

// A reset after a map change frees the world the session made for it; the next change makes one.
TEST_F(SessionMapChangeTest, AResetFreesTheSessionsOwnWorld) {
    TestFileSystem().Put("maps/mp/boxroom.proc", "PROC \"4\" 0 nodes { 0 }");
    hxSessionLocal local;
    const int before = tr.worlds.Num();
    local.spawnData.serverInfo.Set("si_map", "mp/boxroom");
    ASSERT_TRUE(local.ChangeMap());
    ASSERT_NE(local.renderWorld, nullptr);
    EXPECT_EQ(tr.worlds.Num(), before + 1);
    local.ReleaseMap();
    local.ResetState();
    EXPECT_EQ(local.renderWorld, nullptr);
    EXPECT_EQ(tr.worlds.Num(), before);

    local.spawnData.serverInfo.Set("si_map", "mp/boxroom");
    ASSERT_TRUE(local.ChangeMap());
    EXPECT_NE(local.renderWorld, nullptr);
    EXPECT_EQ(tr.worlds.Num(), before + 1);
    local.ReleaseMap();
}

namespace {

int pacifierClock = 0;
int PacifierClock() { return pacifierClock += 200; }

}  // namespace

// While a map loads the download server goes on answering: an admitted client's connection is
// taken by the loading screen's updates, as the network frame would take it.
TEST_F(SessionMapChangeTest, TheLoadingScreenKeepsTheDownloadServerAnswering) {
    hxRealCVars::Set("net_ip", "127.0.0.1");
    hxRealCVars::Set("net_httpServerPort", "65535");   // the system picks a free port
    hxAsyncNetwork::serverActive = true;
    downloadServer.Start();
    ASSERT_TRUE(downloadServer.IsActive());
    downloadServer.AllowClient(hxNetAddress{HX_ADDRESS_LOOPBACK, {127, 0, 0, 1}, 0});
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(downloadServer.ListenSocket().address.port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)), 0);

    hxSessionLocal local;
    local.inMapChange = true;
    int (*const savedClock)() = hxSessionLocal::msSource;
    hxSessionLocal::msSource = PacifierClock;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (downloadServer.ReadingCount() == 0 && std::chrono::steady_clock::now() < deadline) {
        local.LoadPacifier();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    hxSessionLocal::msSource = savedClock;
    EXPECT_EQ(downloadServer.ReadingCount(), 1);
    close(fd);
    downloadServer.Close();
    hxAsyncNetwork::serverActive = false;
}

namespace {

int fakeMs = 0;
int FakeMs() { return fakeMs; }
int OneTic() { return 1; }
void NoSleep(int) {}

// Counts the one-second loop's passes by their volume refresh; the clock passes the deadline
// during the third.
class PassCountingSound final : public hxSoundSystem {
public:
    void RefreshVolumeFromCvar() override {
        if (++passes == 3) fakeMs = 2000;
    }
    int passes = 0;
};

}  // namespace

// The loop before the load runs until its second has passed and then ten passes more.
TEST_F(SessionMapChangeTest, TheSecondOfFramesEndsTenPassesAfterItsDeadline) {
    hxSessionLocal local;
    PassCountingSound sound;
    hxSoundSystem* const savedSound = soundSystem;
    soundSystem = &sound;
    int (*const savedTics)() = hxSessionLocal::ticSource;
    int (*const savedMs)() = hxSessionLocal::msSource;
    void (*const savedSleep)(int) = hxSessionLocal::sleepMs;
    hxSessionLocal::ticSource = OneTic;
    hxSessionLocal::msSource = FakeMs;
    hxSessionLocal::sleepMs = NoSleep;
    fakeMs = 0;
    local.RunFramesForOneSecond();
    hxSessionLocal::ticSource = savedTics;
    hxSessionLocal::msSource = savedMs;
    hxSessionLocal::sleepMs = savedSleep;
    soundSystem = savedSound;
    EXPECT_EQ(sound.passes, 3 + 10);
}
