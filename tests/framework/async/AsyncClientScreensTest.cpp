// What a player sees while the client joins: the connection screen with its status, which shows
// refusals that do not end the attempt and gives way to the main menu on an abort.
#include "framework/async/AsyncClient.h"

#include "baselib/containers/CmdArgs.h"
#include "baselib/msg/BitMsg.h"
#include "framework/console/CmdSystem.h"
#include "framework/GameBinding.h"
#include "framework/decl/DeclManager.h"
#include "framework/session/SessionLocal.h"
#include "framework/async/AsyncMessages.h"
#include "framework/async/AsyncRelay.h"
#include "framework/async/ServerQueries.h"
#include "gui/UserInterface.h"
#include "sound/SoundSystem.h"
#include "tests/support/ClientServerLink.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/NullDecl.h"
#include "tests/support/RealCVars.h"
#include "tests/support/StateGui.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

int fakeNow = 0;
int FakeClock() { return fakeNow; }

int disconnects = 0;
void Disconnect_f(const hxCmdArgs&) {
    disconnects++;
    asyncClient.DisconnectFromServer();
}

class AsyncClientScreensTest : public testing::Test {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    // A map load makes the variable the absent game would register ("ui_chat"): a fresh system
    // frees it.
    static void TearDownTestSuite() { hxRealCVars::ShutDown(); }

    void SetUp() override {
        hxRealCVars::Set("net_ip", "127.0.0.1");
        hxRealCVars::Set("net_serverDedicated", "0");
        savedClock = hxAsyncClient::clock;
        hxAsyncClient::clock = FakeClock;
        fakeNow = 5000;
        savedGame = game;
        game = nullptr;
        TestCommon().Clear();
        savedActive = SessionLocal().guiActive;
        savedManager = uiManager;
        uiManager = &guis;
        disconnects = 0;
        cmdSystem->AddCommand("disconnect", Disconnect_f, CMDFLAG_SYSTEM, "counts the client's give-ups");
        ASSERT_TRUE(Sys_TextToAddress("127.0.0.1:9", server, false));
    }
    void TearDown() override {
        cmdSystem->RemoveCommand("disconnect");
        asyncClient.DisconnectFromServer();
        asyncClient.Clear();
        asyncClient.ClosePort();
        SessionLocal().guiActive = savedActive;
        uiManager = savedManager;
        game = savedGame;
        hxAsyncClient::clock = savedClock;
    }

    void Refuse(int code, const char* text) {
        ClientOutOfBand(server, "print", [&](hxBitMsg& m) {
            m.WriteBits(PRINT_GAME_REFUSAL, 32);
            m.WriteBits(code, 32);
            m.WriteString(text);
        });
    }

    hxStateGuiManager guis;
    hxNetAddress server{};
    int (*savedClock)() = nullptr;
    hxGame* savedGame = nullptr;
    hxUserInterface* savedActive = nullptr;
    hxUserInterfaceManager* savedManager = nullptr;
};

}  // namespace

TEST_F(AsyncClientScreensTest, TheConnectionScreenShowsTheStatusAndAnAbortLeavesForTheMenu) {
    asyncClient.ConnectToServer(server);
    hxStateGui* screen = guis.Gui("guis/netmenu.gui");
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(SessionLocal().guiActive, screen);
    EXPECT_EQ(std::string(screen->StateText("status")), "#str_106749 localhost:9");
    // A refusal that does not end the attempt is shown, and the client keeps trying.
    Refuse(2, "Server is full.");
    EXPECT_EQ(std::string(screen->StateText("status")), "Server is full.");
    EXPECT_TRUE(asyncClient.IsActive());
    EXPECT_EQ(SessionLocal().guiActive, screen);

    SessionLocal().DispatchCommand(screen, "abort", false);
    EXPECT_EQ(disconnects, 1);
    EXPECT_FALSE(asyncClient.IsActive());
    EXPECT_NE(SessionLocal().guiActive, screen);
}

// A pure server's new map waits for its pak list: the sound goes quiet, the connection screen
// comes back with a box, and the box's button gives up the connect.
TEST_F(AsyncClientScreensTest, APureServersGameInitWaitsOnTheConnectionScreen) {
    hxSessionLocal& session = SessionLocal();
    hxStateGui box;
    const bool wasInitialized = session.initialized;
    hxUserInterface* const wasMsg = session.guiMsg;
    session.initialized = true;
    session.guiMsg = &box;
    hxRecordingSoundSystem sound;
    hxSoundSystem* const savedSound = soundSystem;
    soundSystem = &sound;
    hxClientServerLink link;
    ASSERT_NO_FATAL_FAILURE(link.Start());
    ASSERT_NO_FATAL_FAILURE(link.Connect(0x0321, 2, 55));
    hxStateGui* screen = guis.Gui("guis/netmenu.gui");
    ASSERT_NE(screen, nullptr);
    sound.mutes.clear();

    link.Deliver([](hxBitMsg& m) {
        m.WriteBits(56, 32);
        m.WriteBits(SERVER_UNREL_GAME_INIT, 8);
        m.WriteBits(10, 32);
        m.WriteBits(160, 32);
        hxDict info;
        info.Set("si_map", "testroom");
        info.Set("si_pure", "1");
        m.WriteDictDelta(info, nullptr);
    });
    EXPECT_EQ(sound.mutes, std::vector<bool>{true});
    EXPECT_EQ(session.guiActive, &box);
    EXPECT_EQ(session.guiMsgRestore, screen);
    EXPECT_EQ(std::string(box.StateText("message")), "#str_104317");
    session.HandleMsgCommands("mid");
    EXPECT_EQ(disconnects, 1);
    EXPECT_FALSE(asyncClient.IsActive());

    link.Stop();
    soundSystem = savedSound;
    session.guiMsg = wasMsg;
    session.initialized = wasInitialized;
}

// Where the server ends the connection, or falls silent, the player is left at the multiplayer
// menu with a box that says why; a box still open (the pure wait) gives way to the time-out's.
TEST_F(AsyncClientScreensTest, AnEndedConnectionLeavesTheMenuUnderItsReason) {
    hxSessionLocal& session = SessionLocal();
    hxStateGui box, menu;
    const bool wasInitialized = session.initialized;
    hxUserInterface* const wasMsg = session.guiMsg;
    hxUserInterface* const wasMenu = session.guiMainMenu;
    session.initialized = true;
    session.guiMsg = &box;
    // The menu lists the saved games with their images: declarations of none.
    hxNullDeclManager noDecls;
    hxDeclManager* const savedDecls = declManager;
    declManager = &noDecls;
    hxClientServerLink link;
    ASSERT_NO_FATAL_FAILURE(link.Start());
    const struct {
        const char* name;
        std::function<void()> end;
        const char* message;
        hxUserInterface* under;   // what the box returns to
    } cases[] = {
        {"disconnect", [&] { link.OutOfBand("disconnect", [](hxBitMsg&) {}); }, "#str_104319", &menu},
        {"dropped",
         [&] {
             link.channel.SendReliableMessage([] {
                 static uint8_t bytes[32];
                 hxBitMsg m;
                 m.Init(bytes, sizeof(bytes));
                 m.BeginWriting();
                 m.WriteBits(SERVER_REL_CLIENT_DROPPED, 8);
                 m.WriteBits(2, 32);
                 m.WriteString("kicked");
                 return m;
             }());
             link.Deliver([](hxBitMsg& m) {
                 m.WriteBits(55, 32);
                 m.WriteBits(SERVER_UNREL_EMPTY, 8);
             });
         },
         "kicked", &menu},
        {"time-out",
         [&] {
             hxRealCVars::Set("net_clientServerTimeout", "1");
             fakeNow += 50;
             asyncClient.RunFrame();
             link.Deliver([](hxBitMsg& m) {
                 m.WriteBits(55, 32);
                 m.WriteBits(SERVER_UNREL_EMPTY, 8);
             });
             session.guiActive = &menu;
             session.MessageBox(MSGBOX_SINGLE_B, "#str_104317", "#str_104318", false, "pure_abort");
             for (int i = 0; i < 40 && asyncClient.IsActive(); i++) {
                 fakeNow += 100;
                 asyncClient.RunFrame();
             }
             hxRealCVars::Set("net_clientServerTimeout", "60");
         },
         "#str_104328", &menu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The map loads without a loading screen, which the menu's presence would bring.
        session.guiMainMenu = wasMenu;
        ASSERT_NO_FATAL_FAILURE(link.Connect(0x0321, 2, 55));
        session.guiMainMenu = &menu;
        session.guiActive = nullptr;
        c.end();
        EXPECT_FALSE(asyncClient.IsActive());
        EXPECT_EQ(session.guiActive, &box);
        EXPECT_EQ(std::string(box.StateText("message")), c.message);
        EXPECT_EQ(session.guiMsgRestore, c.under);
        session.CloseMessageBox();
        asyncClient.ClosePort();
    }
    link.Stop();
    declManager = savedDecls;
    session.guiMainMenu = wasMenu;
    session.guiMsg = wasMsg;
    session.initialized = wasInitialized;
}

// A relay connect has nobody to play to: the sound hardware stops, and the relay, fed by the
// link, predicts nothing.
TEST_F(AsyncClientScreensTest, ARepeaterConnectGivesUpTheSoundAndThePrediction) {
    hxRecordingSoundSystem sound;
    hxSoundSystem* const savedSound = soundSystem;
    soundSystem = &sound;
    hxRealCVars::Set("net_spawnRepeater", "2");
    hxRealCVars::Set("net_repeaterPort", "-1");
    hxClientServerLink link;
    ASSERT_NO_FATAL_FAILURE(link.Start());
    ASSERT_NO_FATAL_FAILURE(link.Connect(0x0321, 32, 55));
    EXPECT_EQ(sound.hardwareStops, 1);
    ASSERT_FALSE(sound.mutes.empty());
    EXPECT_TRUE(sound.mutes.front());
    EXPECT_TRUE(asyncRepeater.IsActive());
    EXPECT_EQ(asyncClient.GetPredictTime(), 0);

    asyncClient.DisconnectFromServer();
    asyncRepeater.Kill();
    asyncRepeater.Close();
    link.Stop();
    hxRealCVars::Set("net_spawnRepeater", "0");
    hxRealCVars::Set("net_serverDedicated", "0");
    soundSystem = savedSound;
}

// Each map a client loads is heard once loaded: the load silences the world it leaves.
TEST_F(AsyncClientScreensTest, TheNewMapsSoundWorldPlaysOnceLoaded) {
    hxRecordingSoundSystem sound;
    hxSoundSystem* const savedSound = soundSystem;
    soundSystem = &sound;
    hxClientServerLink link;
    ASSERT_NO_FATAL_FAILURE(link.Start());
    ASSERT_NO_FATAL_FAILURE(link.Connect(0x0321, 2, 55));
    ASSERT_FALSE(sound.worldActivations.empty());
    EXPECT_TRUE(sound.worldActivations.back());
    sound.worldActivations.clear();
    link.Deliver([](hxBitMsg& m) {
        m.WriteBits(56, 32);
        m.WriteBits(SERVER_UNREL_GAME_INIT, 8);
        m.WriteBits(10, 32);
        m.WriteBits(160, 32);
        hxDict info;
        info.Set("si_map", "testroom");
        m.WriteDictDelta(info, nullptr);
    });
    ASSERT_FALSE(sound.worldActivations.empty());
    EXPECT_TRUE(sound.worldActivations.back());
    link.Stop();
    soundSystem = savedSound;
}
