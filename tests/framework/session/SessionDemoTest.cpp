// Render demos in process: demo shots and their names, a one-frame demo, the end of a demo, the
// timed playback's result line, and the movie capture's parameter file.
#include "framework/session/SessionLocal.h"

#include "baselib/Exception.h"
#include "framework/console/CmdSystem.h"
#include "framework/files/DemoFile.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/support/RealCVars.h"
#include "tests/support/SessionDoubles.h"
#include "tests/support/StateGui.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include "tests/support/NullDecl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A world whose every render command is one frame: an int that the demo holds.
class FrameWorld final : public hxRenderWorld {
public:
    bool PlayDemoCommand(hxDemoFile* demo, hxRenderViewParms*, hxRenderViewParms*, int*) override {
        int32_t frame = 0;
        return demo->ReadInt(frame) == 4;
    }
};

bool quitQueued = false;

class SessionDemoTest : public testing::Test {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() { hxRealCVars::Stop(); }
    void SetUp() override {
        hxRealCVars::Restart();
        TestCommon().Clear();
        TestFileSystem().Clear();
        local = std::make_unique<hxSessionLocal>();
        local->guiMainMenu = &mainMenu;
        quitQueued = false;
        // The menu's state reads declarations: none here.
        savedDecls = declManager;
        declManager = &noDecls;
    }
    void TearDown() override {
        TestFileSystem().Clear();
        declManager = savedDecls;
    }
    hxNullDeclManager noDecls;
    hxDeclManager* savedDecls = nullptr;

    // A demo of the version record, then the frames, then the given tail bytes.
    void WriteDemo(const char* name, int frames, const std::string& tail = std::string(1, '\0')) {
        hxDemoFile out;
        ASSERT_TRUE(out.OpenForWriting(name));
        out.WriteChar(char(RDEMO_TOKEN_VERSION));
        out.WriteInt(0);
        for (int i = 0; i < frames; i++) {
            out.WriteChar(char(RDEMO_TOKEN_RENDER));
            out.WriteInt(i);
        }
        out.Write(tail.data(), int(tail.size()));
        out.Close();
    }
    void Play(const char* name, FrameWorld& world) {
        auto* demo = new hxDemoFile;
        ASSERT_TRUE(demo->OpenForReading(name));
        local->readDemo = demo;
        local->renderWorld = &world;
        local->demoTic = -1;
        local->demoFramesRead = 0;
    }

    hxSessionClock clock;
    hxStateGui mainMenu;
    std::unique_ptr<hxSessionLocal> local;
};

}  // namespace

TEST_F(SessionDemoTest, ADemoShotHoldsTheVersionAndTheLoadedMap) {
    hxRenderWorldLocal world;
    // A map loads only with its geometry file.
    TestFileSystem().Put("maps/mp/boxroom.proc", "PROC \"4\" 0 nodes { 0 }");
    ASSERT_TRUE(world.InitFromMap("maps/mp/boxroom"));
    local->renderWorld = &world;
    local->StartRecordingRenderDemo("demos/shot_test.demo");
    local->StopRecordingRenderDemo();
    EXPECT_NE(TestCommon().printed.find("recording to demos/shot_test.demo\n"), std::string::npos);
    ASSERT_TRUE(TestFileSystem().Has("demos/shot_test.demo"));

    hxDemoFile in;
    ASSERT_TRUE(in.OpenForReading("demos/shot_test.demo"));
    char token = 0;
    int32_t value = -1;
    ASSERT_EQ(in.ReadChar(token), 1);
    EXPECT_EQ(token, char(RDEMO_TOKEN_VERSION));
    in.ReadInt(value);
    EXPECT_EQ(value, 0);
    ASSERT_EQ(in.ReadChar(token), 1);
    // The sound world's state comes first when a sound system records; it reads its own record.
    if (token == char(RDEMO_TOKEN_SOUND)) {
        ASSERT_NE(soundSystem, nullptr);
        soundSystem->ProcessDemoCommand(1, &in);   // the session's one sound world
        ASSERT_EQ(in.ReadChar(token), 1);
    }
    EXPECT_EQ(token, char(RDEMO_TOKEN_RENDER));
    ASSERT_EQ(in.ReadChar(token), 1);
    EXPECT_EQ(token, char(DC_LOADMAP));
    for (int32_t expected : {0, 224, 216, 0}) {
        in.ReadInt(value);
        EXPECT_EQ(value, expected);
    }
    char name[DEMO_MAP_NAME_BYTES] = {};
    in.Read(name, DEMO_MAP_NAME_BYTES);
    EXPECT_STREQ(name, "maps/mp/boxroom");
    local->renderWorld = nullptr;
}

TEST_F(SessionDemoTest, DemoNames) {
    EXPECT_EQ(std::string(local->FindFreeDemoName("demos/shot%03i.demo").Text()), "demos/shot000.demo");
    TestFileSystem().files["demos/shot000.demo"].data = std::make_shared<std::vector<uint8_t>>(4, 0);
    EXPECT_EQ(std::string(local->FindFreeDemoName("demos/shot%03i.demo").Text()), "demos/shot001.demo");

    // A name that leaves the save path is refused before anything is written.
    const size_t before = TestFileSystem().files.size();
    local->StartRecordingRenderDemo("../x.demo");
    EXPECT_NE(TestCommon().printed.find("error opening ../x.demo\n"), std::string::npos);
    EXPECT_EQ(local->writeDemo, nullptr);
    EXPECT_EQ(TestFileSystem().files.size(), before);
    local->StartRecordingRenderDemo("");
    EXPECT_NE(TestCommon().printed.find("hxSessionLocal::StartRecordingRenderDemo: no name specified\n"),
              std::string::npos);

    // Recording toggles: a second start stops it and starts nothing.
    local->StartRecordingRenderDemo("demos/a.demo");
    ASSERT_NE(local->writeDemo, nullptr);
    local->StartRecordingRenderDemo("demos/b.demo");
    EXPECT_EQ(local->writeDemo, nullptr);
    EXPECT_FALSE(TestFileSystem().Has("demos/b.demo"));
}

TEST_F(SessionDemoTest, AOneFrameDemoStaysOnItsFrame) {
    WriteDemo("demos/one.demo", 1);
    FrameWorld world;
    Play("demos/one.demo", world);
    for (int i = 0; i < 5; i++) {
        clock.AdvanceTics(2);
        local->ticLatch = clock.Tic();
        local->AdvanceDemoPlayback(false);
    }
    EXPECT_NE(local->readDemo, nullptr);
    EXPECT_EQ(local->demoFramesRead, 1);
    EXPECT_EQ(local->ActiveGui(), nullptr);
    EXPECT_NE(TestCommon().printed.find("reading a v0 render demo\n"), std::string::npos);
    local->StopDemoPlayback();
    local->renderWorld = nullptr;
}

TEST_F(SessionDemoTest, TheEndOfADemoOpensTheMenuAndACutOneReadsAsTheEnd) {
    struct Case {
        const char* name;
        std::string tail;
    };
    for (const Case& c : {Case{"complete", std::string(1, '\0')}, Case{"cut short", std::string()}}) {
        local->SetGUI(nullptr, nullptr);
        WriteDemo("demos/three.demo", 3, c.tail);
        FrameWorld world;
        Play("demos/three.demo", world);
        for (int i = 0; i < 10 && local->readDemo != nullptr; i++) {
            clock.AdvanceTics(2);
            local->ticLatch = clock.Tic();
            local->AdvanceDemoPlayback(false);
        }
        EXPECT_EQ(local->readDemo, nullptr) << c.name;
        EXPECT_EQ(local->demoFramesRead, 3) << c.name;
        // The file is closed before the line names it.
        EXPECT_NE(TestCommon().printed.find("stopped playing demos/three.demo.\n"), std::string::npos) << c.name;
        EXPECT_EQ(local->ActiveGui(), &mainMenu) << c.name;
        local->renderWorld = nullptr;
    }
}

TEST_F(SessionDemoTest, NormalPlaybackCatchesUpFiveFramesAtMost) {
    WriteDemo("demos/long.demo", 20);
    FrameWorld world;
    Play("demos/long.demo", world);
    local->ticLatch = clock.Tic();
    local->AdvanceDemoPlayback(false);   // the version and the first frame
    const int before = local->demoFramesRead;
    clock.now += 200;
    local->ticLatch = clock.Tic();
    local->AdvanceDemoPlayback(false);
    EXPECT_EQ(local->demoFramesRead - before, 5);
    local->StopDemoPlayback();
    local->renderWorld = nullptr;
}

TEST_F(SessionDemoTest, AnUnknownTokenEndsTheMap) {
    WriteDemo("demos/bad.demo", 0, std::string(1, '\x09'));
    FrameWorld world;
    Play("demos/bad.demo", world);
    local->ticLatch = clock.Tic();
    local->AdvanceDemoPlayback(false);   // the first frame owes nothing yet
    clock.AdvanceTics(2);
    local->ticLatch = clock.Tic();
    EXPECT_THROW(local->AdvanceDemoPlayback(false), hxException);
    ASSERT_FALSE(TestCommon().errors.empty());
    EXPECT_EQ(TestCommon().errors.back(), "Bad render demo token");
    local->StopDemoPlayback();
    local->renderWorld = nullptr;
}

TEST_F(SessionDemoTest, TimedPlaybackPrintsItsRateAndQuitsInModeTwo) {
    cmdSystem->AddCommand("quit", [](const hxCmdArgs&) { quitQueued = true; }, CMDFLAG_SYSTEM, "");
    WriteDemo("demos/timed.demo", 0);
    FrameWorld world;
    Play("demos/timed.demo", world);
    local->timedemoMode = 2;
    local->timedemoStartMs = clock.now - 12500;
    local->demoFramesRead = 600;
    local->StopDemoPlayback();
    EXPECT_NE(TestCommon().printed.find("600 frames rendered in 12.5 seconds = 48.0 fps\n"), std::string::npos);
    EXPECT_EQ(local->timedemoMode, 0);
    cmdSystem->RunBuffer();
    EXPECT_TRUE(quitQueued);
    cmdSystem->RemoveCommand("quit");
    local->renderWorld = nullptr;
}

TEST_F(SessionDemoTest, AMovieOfAHundredFramesNamesItsRange) {
    local->movieCapture = true;
    local->movieName = "film";
    local->movieFrameCount = 100.0f;
    local->EndMovieCapture();
    EXPECT_FALSE(local->movieCapture);
    ASSERT_TRUE(TestFileSystem().Has("demos/film/film.roqParam"));
    const auto& bytes = *TestFileSystem().files["demos/film/film.roqParam"].data;
    const std::string text(bytes.begin(), bytes.end());
    // The file layer writes its text lines with CR LF.
    EXPECT_EQ(text, "INPUT_DIR demos/film\r\nFILENAME demos/film/film.RoQ\r\n\r\nINPUT\r\nfilm_*.tga [00000-00099]\r\nEND_INPUT\r\n");
    EXPECT_NE(TestCommon().printed.find("captured 100 frames for film.\n"), std::string::npos);
}

TEST_F(SessionDemoTest, TheDemoCommandsOpenAPlaybackThatRunsToItsResult) {
    cmdSystem->AddCommand("quit", [](const hxCmdArgs&) { quitQueued = true; }, CMDFLAG_SYSTEM, "");
    WriteDemo("demos/three.demo", 3);
    FrameWorld world;
    local->renderWorld = &world;
    local->SetGUI(&mainMenu, nullptr);

    // Names that cannot be read start nothing and leave the menu up; nor does a dedicated server,
    // whose players' game a playback would end.
    hxRealCVars::Set("net_serverDedicated", "1");
    EXPECT_FALSE(local->StartPlayingRenderDemo("three", 0, false));
    EXPECT_NE(TestCommon().printed.find("can't play a render demo on a dedicated server\n"), std::string::npos);
    hxRealCVars::Set("net_serverDedicated", "0");
    for (const char* bad : {"none", "../three", ""}) {
        EXPECT_FALSE(local->StartPlayingRenderDemo(bad, 2, false)) << bad;
        EXPECT_EQ(local->readDemo, nullptr) << bad;
        EXPECT_EQ(local->ActiveGui(), &mainMenu) << bad;
    }
    EXPECT_NE(TestCommon().printed.find("couldn't open demos/none.demo\n"), std::string::npos);

    // The timed playback that quits: one frame per session frame, then the rate and "quit".
    ASSERT_TRUE(local->StartPlayingRenderDemo("three", 2, false));
    ASSERT_NE(local->readDemo, nullptr);
    EXPECT_EQ(local->timedemoMode, 2);
    EXPECT_EQ(local->ActiveGui(), nullptr);
    for (int i = 0; i < 10 && local->readDemo != nullptr; i++) {
        local->ticLatch = clock.Tic();
        local->AdvanceDemoPlayback(false);
    }
    EXPECT_EQ(local->readDemo, nullptr);
    EXPECT_NE(TestCommon().printed.find("stopped playing demos/three.demo.\n"), std::string::npos);
    EXPECT_NE(TestCommon().printed.find("3 frames rendered in "), std::string::npos);
    cmdSystem->RunBuffer();
    EXPECT_TRUE(quitQueued);

    // A plain playback with the extension given, which a second playback replaces.
    ASSERT_TRUE(local->StartPlayingRenderDemo("three.demo", 0, false));
    EXPECT_EQ(local->timedemoMode, 0);
    TestCommon().Clear();
    ASSERT_TRUE(local->StartPlayingRenderDemo("three", 1, false));
    EXPECT_NE(TestCommon().printed.find("stopped playing demos/three.demo.\n"), std::string::npos);
    EXPECT_NE(local->readDemo, nullptr);
    EXPECT_EQ(local->timedemoMode, 1);
    local->timedemoMode = 0;
    local->StopDemoPlayback();

    // A captured playback is a movie named for the demo file, without folder or extension.
    ASSERT_TRUE(local->StartPlayingRenderDemo("three.demo", 0, true));
    EXPECT_TRUE(local->movieCapture);
    EXPECT_EQ(std::string(local->movieName.Text()), "three");
    local->EndMovieCapture();
    local->StopDemoPlayback();
    cmdSystem->RemoveCommand("quit");
    local->renderWorld = nullptr;
}

// What a user types while the timed result waits for its button: another timed playback.
hxSessionLocal* boxSession = nullptr;
int boxFrames = 0;
void StartDemoInsideTheBox(bool, bool) {
    if (++boxFrames == 2) boxSession->StartPlayingRenderDemo("three", 2, false);
    // A box nobody can close any more ends the test rather than hanging it.
    if (boxFrames > 100) boxSession->HandleMsgCommands("stop");
}

TEST_F(SessionDemoTest, APlaybackStartedFromTheResultBoxClosesItAndRuns) {
    hxStateGui msgGui;
    hxRealCVars::Set("net_serverDedicated", "0");
    local->initialized = true;
    local->guiMsg = &msgGui;
    boxSession = local.get();
    boxFrames = 0;
    void (*savedFrame)(bool, bool) = hxSessionLocal::modalFrame;
    hxSessionLocal::modalFrame = StartDemoInsideTheBox;

    WriteDemo("demos/three.demo", 3);
    FrameWorld world;
    local->renderWorld = &world;
    ASSERT_TRUE(local->StartPlayingRenderDemo("three", 1, false));
    for (int i = 0; i < 10 && boxFrames == 0; i++) {
        local->ticLatch = clock.Tic();
        local->AdvanceDemoPlayback(false);
    }
    hxSessionLocal::modalFrame = savedFrame;
    EXPECT_LT(boxFrames, 100);
    // The second playback keeps its mode and the screen: no menu replaces it.
    ASSERT_NE(local->readDemo, nullptr);
    EXPECT_EQ(local->timedemoMode, 2);
    EXPECT_EQ(local->ActiveGui(), nullptr);
    local->timedemoMode = 0;
    local->StopDemoPlayback();
    local->guiMsg = nullptr;
    local->renderWorld = nullptr;
}
