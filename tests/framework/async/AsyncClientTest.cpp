// The client: the game folders it takes from a server, and a connected client's reading of the
// snapshots a server's channel sends it (the command blocks, the first snapshot, the clock).
#include "framework/async/AsyncClient.h"

#include "baselib/Exception.h"
#include "baselib/msg/BitMsg.h"
#include "baselib/containers/CmdArgs.h"
#include "framework/console/CmdSystem.h"
#include "framework/files/FileSystem.h"
#include "framework/GameBinding.h"
#include "framework/session/SessionLocal.h"
#include "framework/async/AsyncMessages.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/async/AsyncRelay.h"
#include "framework/async/NetworkSystem.h"
#include "framework/async/ServerQueries.h"
#include "framework/async/UserCmdCoding.h"
#include "framework/async/UserInfoText.h"
#include "tests/support/ClientServerLink.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/FakeNetworkRoles.h"
#include "tests/support/NullGame.h"
#include "tests/support/OutOfBand.h"
#include "tests/support/RealCVars.h"
#include "tests/support/StateGui.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// The engine's game-frame timing that "com_speeds" prints.
extern int timeGameFrame;

namespace {

int fakeNow = 0;
int FakeClock() { return fakeNow; }

// A game whose match frame takes 3 ms of the client's clock.
class hxSlowMatchGame final : public hxNullGame {
public:
    void Init(hxGameAllocFn, hxGameFreeFn, hxGameBlockSizeFn) override {}
    void Shutdown() override {}
    void ClientRunMatchFrame() override { fakeNow += 3; }
};

hxCVar test_userName("test_userName", "player", CVF_USER_INFO, "a user-info variable of the client tests");
hxCVar test_syncedValue("test_syncedValue", "0", CVF_NET_SYNC, "a synced variable of the client tests");
hxCVar test_localOnly("test_localOnly", "mine", CVF_SYSTEM, "a variable no server may set");
// The game declares the client password; a prompt's answer set without it would make a variable
// of its own that nothing frees.
hxCVar test_password("password", "", CVF_GAME | CVF_STATIC | CVF_NOT_CHEAT, "the client password of the client tests");

constexpr int SERVER_ID = 0x0321;
constexpr int INIT_ID = 55;

std::vector<std::string> chatArguments;
void AddChatLine(const hxCmdArgs& args) {
    chatArguments.push_back(std::to_string(args.Argc()) + ":" + (args.Argc() > 1 ? args.Argv(1) : ""));
}

class AsyncClientTest : public testing::Test {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    // The connect's map load makes the variable the absent game would register ("ui_chat"): a
    // fresh system frees it.
    static void TearDownTestSuite() { hxRealCVars::ShutDown(); }

    void SetUp() override {
        hxRealCVars::Set("net_ip", "127.0.0.1");
        hxRealCVars::Set("net_clientPrediction", "10");
        hxRealCVars::Set("net_clientMaxPrediction", "1000");
        savedClock = hxAsyncClient::clock;
        hxAsyncClient::clock = FakeClock;
        fakeNow = 5000;
        savedGame = game;
        game = nullptr;
        TestCommon().Clear();
        ASSERT_NO_FATAL_FAILURE(link.Start());
        link.Connect(SERVER_ID, 0, INIT_ID);
    }
    void TearDown() override {
        asyncClient.DisconnectFromServer();
        asyncClient.ClosePort();
        link.Stop();
        game = savedGame;
        hxAsyncClient::clock = savedClock;
    }

    void OutOfBand(const char* command, const std::function<void(hxBitMsg&)>& fill) { link.OutOfBand(command, fill); }
    // The server's answer to the challenge request, challenge 7, for this client's game folders.
    void AnswerChallenge() {
        OutOfBand("challengeResponse", [](hxBitMsg& m) {
            m.WriteBits(7, 32);
            m.WriteBits(SERVER_ID, -16);
            m.WriteString(hxLib::cvarService->GetCVarString("fs_game_base"));
            m.WriteString(hxLib::cvarService->GetCVarString("fs_game"));
        });
    }
    void Deliver(const std::function<void(hxBitMsg&)>& fill) { link.Deliver(fill); }
    // After a first snapshot, the reliable messages in one packet with "addChatLine" recording
    // the chat lines they make.
    void DeliverReliableWithChat(const std::vector<std::function<void(hxBitMsg&)>>& messages);

    // A snapshot without entity states; blocks are (client, count) of relayed commands.
    void Snapshot(int sequence, int frame, int ahead, const std::vector<std::pair<int, int>>& blocks = {},
                  int time = -1) {
        Deliver(SnapshotMessage(sequence, frame, ahead, blocks, time));
    }
    static std::function<void(hxBitMsg&)> SnapshotMessage(int sequence, int frame, int ahead,
                                                          const std::vector<std::pair<int, int>>& blocks = {},
                                                          int time = -1) {
        return [=](hxBitMsg& m) {
            m.WriteBits(INIT_ID, 32);
            m.WriteBits(SERVER_UNREL_SNAPSHOT, 8);
            m.WriteBits(sequence, 32);
            m.WriteBits(frame, 32);
            m.WriteBits(time >= 0 ? time : frame * 16, 32);
            m.WriteBits(0, 8);
            m.WriteBits(ahead, -16);
            const hxUserCmd* base = nullptr;
            hxUserCmd cmds[16] = {};
            for (const auto& [client, count] : blocks) {
                m.WriteBits(client, 8);
                m.WriteBits(count, 8);
                for (int i = 0; i < count && i < 16; i++) {
                    cmds[i].forwardmove = int8_t(10 + i);
                    WriteUserCmdDelta(m, cmds[i], base);
                    base = &cmds[i];
                }
            }
            m.WriteBits(CLIENT_LIST_END, 8);
        };
    }

    hxClientServerLink link;
    hxNetAddress& server = link.server;
    hxMsgChannel& channel = link.channel;
    int (*savedClock)() = nullptr;
    hxGame* savedGame = nullptr;
};

}  // namespace

TEST_F(AsyncClientTest, TheFirstSnapshotOnlyEntersTheGame) {
    const int predict = asyncClient.GetPredictTime();
    const int offset = asyncClient.GetPredictOffset();
    Snapshot(1, 100, 0);
    EXPECT_EQ(asyncClient.GetState(), CS_INGAME);
    EXPECT_EQ(asyncClient.GetPredictTime(), predict);
    EXPECT_EQ(asyncClient.GetPredictOffset(), offset);
    EXPECT_EQ(asyncClient.GetSnapshotSequence(), 1);
}

TEST_F(AsyncClientTest, ClockAdjustment) {
    Snapshot(1, 100, 0);
    // The connect answer came with no connect request timed: the prediction starts at its limit.
    ASSERT_EQ(asyncClient.GetPredictTime(), 1000);
    // A lead of exactly net_clientPrediction lowers the prediction by one.
    Snapshot(2, 100, 10);
    EXPECT_EQ(asyncClient.GetPredictTime(), 999);
    // A client behind the snapshot is snapped to its frame and time.
    Snapshot(3, 150, 10);
    EXPECT_EQ(asyncClient.GetGameFrame(), 150);
    EXPECT_EQ(asyncClient.GetGameTime(), 150 * 16);
    // At exactly the predicted lead the offset drops by one: game time 2400, prediction 997.
    ASSERT_EQ(asyncClient.GetPredictTime(), 998);
    const int before = asyncClient.GetPredictOffset();
    Snapshot(4, 150, 10, {}, 2400 - 997);
    EXPECT_EQ(asyncClient.GetPredictTime(), 997);
    EXPECT_EQ(asyncClient.GetGameTime(), 2400);
    EXPECT_EQ(asyncClient.GetPredictOffset(), before - 1);
    // A late client gains one plus a quarter of the error: 40 ms late.
    const int late = asyncClient.GetPredictOffset();
    Snapshot(5, 150, 10, {}, 2400 - 996 + 40);
    EXPECT_EQ(asyncClient.GetPredictOffset(), late + 2 + 10 - 1);
}

// A relay's snapshots come a tic (16 ms) apart: a lead within the tic of the target moves the
// prediction neither way.
TEST_F(AsyncClientTest, ARelayConnectionComparesTheLeadInWholeTics) {
    asyncClient.DisconnectFromServer();
    link.Connect(SERVER_ID, 32, INIT_ID);
    Snapshot(1, 100, 0);
    ASSERT_EQ(asyncClient.GetPredictTime(), 1000);
    Snapshot(2, 100, 10);
    EXPECT_EQ(asyncClient.GetPredictTime(), 1000);
    Snapshot(3, 100, 15);
    EXPECT_EQ(asyncClient.GetPredictTime(), 1000);
    Snapshot(4, 100, 16);
    EXPECT_EQ(asyncClient.GetPredictTime(), 999);
    Snapshot(5, 100, -16);
    EXPECT_EQ(asyncClient.GetPredictTime(), 1000);
}

// A frame that comes late finds many snapshots queued on its port; it takes all of them, so a
// slow client does not fall further behind the server with every frame.
TEST_F(AsyncClientTest, AFrameTakesEveryPacketThatHasCome) {
    Snapshot(1, 100, 0);
    ASSERT_EQ(asyncClient.GetState(), CS_INGAME);
    hxUdpPort sender;
    ASSERT_TRUE(sender.Open(-1));
    hxNetAddress to{};
    ASSERT_TRUE(Sys_TextToAddress("127.0.0.1", to, false));
    to.port = uint16_t(asyncClient.GetPortNumber());
    constexpr int QUEUED = 100;
    for (int s = 2; s <= QUEUED + 1; s++) {
        const std::vector<uint8_t> bytes = link.Packet(SnapshotMessage(s, 100, 10));
        ASSERT_FALSE(bytes.empty());
        sender.SendPacket(to, bytes.data(), int(bytes.size()));
    }
    asyncClient.RunFrame();
    EXPECT_EQ(asyncClient.GetSnapshotSequence(), QUEUED + 1);
}

TEST_F(AsyncClientTest, PredictionNeverFallsBelowItsSetting) {
    hxRealCVars::Set("net_clientMaxPrediction", "12");
    Snapshot(1, 100, 0);
    for (int s = 2; s < 8; s++) Snapshot(s, 100, 10);
    EXPECT_EQ(asyncClient.GetPredictTime(), 10);
    Snapshot(8, 100, 0);
    EXPECT_EQ(asyncClient.GetPredictTime(), 11);
}

TEST_F(AsyncClientTest, RelayedCommandBlocks) {
    Snapshot(1, 100, 0);
    Snapshot(2, 200, 0, {{3, 10}, {5, 2}});
    EXPECT_EQ(asyncClient.GetState(), CS_INGAME);
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ(asyncClient.UserCmd(200 + i, 3).gameFrame, 200 + i);
        EXPECT_EQ(asyncClient.UserCmd(200 + i, 3).gameTime, (200 + i) * 16);
        EXPECT_EQ(asyncClient.UserCmd(200 + i, 3).forwardmove, 10 + i);
    }
    // The rest of a client's ring is void.
    EXPECT_EQ(asyncClient.UserCmd(202, 5).gameFrame, 0);
    EXPECT_EQ(asyncClient.UserCmd(201, 5).gameFrame, 201);

    EXPECT_THROW(Snapshot(3, 300, 0, {{4, 11}}), hxException);
    ASSERT_FALSE(TestCommon().errors.empty());
    EXPECT_EQ(TestCommon().errors.back(), "snapshot 3 contains too many user commands for client 4");

    // A block that promises more commands than the message holds.
    link.Connect(SERVER_ID, 0, INIT_ID);
    Snapshot(1, 100, 0);
    EXPECT_THROW(Deliver([](hxBitMsg& m) {
                     SnapshotMessage(2, 200, 0)(m);
                     m.curSize--;   // without the end of the list
                     m.WriteBits(4, 8);
                     m.WriteBits(3, 8);
                     hxUserCmd cmd{};
                     WriteUserCmdDelta(m, cmd, nullptr);
                 }),
                 hxException);
    ASSERT_FALSE(TestCommon().errors.empty());
    EXPECT_EQ(TestCommon().errors.back(), "Invalid movement value");
}

// Voice chat runs with the connection: the connect starts it once the client counts as a network
// game (the sound system refuses otherwise), and leaving the server stops it after the client is
// no longer one.
TEST_F(AsyncClientTest, VoiceInputRunsFromConnectToDisconnect) {
    asyncClient.DisconnectFromServer();
    hxRecordingSoundSystem sound;
    sound.networkGame = [] { return SessionLocal().IsNetworkGame(); };
    hxSoundSystem* const savedSound = soundSystem;
    soundSystem = &sound;
    asyncClient.ConnectToServer(server);
    ASSERT_TRUE(asyncClient.IsActive());
    EXPECT_EQ(sound.voiceInput, std::vector<std::string>{"start net"});
    asyncClient.DisconnectFromServer();
    soundSystem = savedSound;
    EXPECT_EQ(sound.voiceInput, (std::vector<std::string>{"start net", "stop"}));
}

// A reset leaves nothing of the last connection's relay delay: it is taken again at connect.
TEST_F(AsyncClientTest, AResetForgetsTheRelayDelay) {
    asyncClient.DisconnectFromServer();
    hxRealCVars::Set("net_clientRepeaterDelay", "3");
    asyncClient.ConnectToServer(server);
    hxRealCVars::Set("net_clientRepeaterDelay", "0");
    EXPECT_EQ(asyncClient.GetRepeaterDelay(), 3);
    asyncClient.Clear();
    EXPECT_EQ(asyncClient.GetRepeaterDelay(), 0);
}

// A connect allows the render world's debug drawing, which a network game draws too.
TEST_F(AsyncClientTest, AConnectAllowsDebugDrawing) {
    asyncClient.DisconnectFromServer();
    TestCommon().debugDraw = false;
    asyncClient.ConnectToServer(server);
    EXPECT_TRUE(TestCommon().debugDraw);
}

// With "com_speeds" or the game's debug HUD, the client's game frames add their time to the
// engine's game-frame timing; with neither they add nothing.
TEST_F(AsyncClientTest, TimedGameFramesAddToTheEngineTiming) {
    static hxSlowMatchGame slow;   // outlives an early return, which leaves it in place for TearDown
    game = &slow;
    Snapshot(1, 100, 0);
    ASSERT_EQ(asyncClient.GetState(), CS_INGAME);
    const struct {
        const char* speeds;
        bool hud;
        int expected;
    } cases[] = {{"0", false, 0}, {"1", false, 3}, {"0", true, 3}, {"1", true, 3}};
    for (const auto& c : cases) {
        hxRealCVars::Set("com_speeds", c.speeds);
        TestCommon().debugHudActive = c.hud;
        timeGameFrame = 0;
        fakeNow += 16;
        asyncClient.RunFrame();
        EXPECT_EQ(timeGameFrame, c.expected) << c.speeds << " " << c.hud;
    }
    hxRealCVars::Set("com_speeds", "0");
    TestCommon().debugHudActive = false;
    timeGameFrame = 0;
    game = nullptr;
}

// With "net_debugClient" 2 every in-game frame reports its predicted frames: one whose clock
// gave it a tic runs one, and one whose clock stood still runs none and says so.
TEST_F(AsyncClientTest, TheDebugLineCountsEveryFramesPredictedFrames) {
    Snapshot(1, 100, 0);
    ASSERT_EQ(asyncClient.GetState(), CS_INGAME);
    // The first frame catches up with the snapshot; the ones after it run a frame a tic.
    fakeNow += 16;
    asyncClient.RunFrame();
    hxRealCVars::Set("net_debugClient", "2");
    const struct {
        int advance;
        const char* line;
    } cases[] = {{16, "DC: 1 frames: 0 new / 1 old\n"}, {0, "DC: 0 frames: 0 new / 0 old\n"}};
    for (const auto& c : cases) {
        TestCommon().printed.clear();
        fakeNow += c.advance;
        asyncClient.RunFrame();
        EXPECT_NE(TestCommon().printed.find(c.line), std::string::npos) << c.advance << ": " << TestCommon().printed;
    }
    hxRealCVars::Set("net_debugClient", "0");
}

TEST_F(AsyncClientTest, ConnectAnswerOutsideTheSlots) {
    asyncClient.DisconnectFromServer();
    asyncClient.ConnectToServer(server);
    AnswerChallenge();
    for (int number : {33, -1}) {
        TestCommon().Clear();
        OutOfBand("connectResponse", [number](hxBitMsg& m) {
            m.WriteBits(number, 32);
            m.WriteBits(INIT_ID, 32);
            m.WriteBits(0, 32);
            m.WriteBits(0, 32);
            hxDict none;
            m.WriteDictDelta(none, nullptr);
        });
        EXPECT_LT(asyncClient.GetState(), CS_CONNECTED) << number;
        EXPECT_NE(TestCommon().printed.find("connect response with client number " + std::to_string(number)),
                  std::string::npos);
    }
}

TEST_F(AsyncClientTest, UnwantedAnswers) {
    TestCommon().Clear();
    OutOfBand("challengeResponse", [](hxBitMsg& m) {
        m.WriteBits(7, 32);
        m.WriteBits(SERVER_ID, -16);
        m.WriteString("");
        m.WriteString("");
    });
    EXPECT_NE(TestCommon().printed.find("Unwanted challenge response received.\n"), std::string::npos);
    OutOfBand("connectResponse", [](hxBitMsg& m) { m.WriteBits(1, 32); });
    EXPECT_NE(TestCommon().printed.find("Duplicate connect received.\n"), std::string::npos);
    EXPECT_EQ(asyncClient.GetState(), CS_CONNECTED);
    EXPECT_EQ(asyncClient.GetClientNum(), 0);
}

// Only a connection answer from another sender is a bad source; any other command a client does
// not take, from anyone, is ignored. Nothing of it reaches the connection.
TEST_F(AsyncClientTest, MessagesNotTakenAreIgnoredOrFromABadSource) {
    hxNetAddress stranger{};
    ASSERT_TRUE(Sys_TextToAddress("10.1.2.3:27650", stranger, false));
    const std::string strangerText = Sys_AddressToText(stranger);
    const std::string serverText = Sys_AddressToText(server);
    const struct {
        bool fromServer;
        const char* command;
        std::string expected;
    } cases[] = {
        {false, "print", "got message 'print' from bad source: " + strangerText + "\n"},
        {false, "disconnect", "got message 'disconnect' from bad source: " + strangerText + "\n"},
        {false, "whatever", "ignored message from " + strangerText + ": whatever\n"},
        {false, "servers", "ignored message from " + strangerText + ": servers\n"},
        {false, "motdReply", "ignored message from " + strangerText + ": motdReply\n"},
        {true, "whatever", "ignored message from " + serverText + ": whatever\n"},
    };
    for (const auto& c : cases) {
        TestCommon().Clear();
        ClientOutOfBand(c.fromServer ? server : stranger, c.command, [](hxBitMsg& m) { m.WriteBits(0, 32); });
        EXPECT_EQ(TestCommon().printed, c.expected) << c.command;
        EXPECT_EQ(asyncClient.GetState(), CS_CONNECTED) << c.command;
    }
}

TEST_F(AsyncClientTest, AServerSetsOnlyTheVariablesMadeToComeFromIt) {
    Snapshot(1, 100, 0);
    const auto reliable = [&](int number, const hxDict& dict, bool userInfo) {
        uint8_t buffer[1024];
        hxBitMsg msg;
        msg.Init(buffer, sizeof(buffer));
        msg.BeginWriting();
        msg.WriteBits(number, 8);
        if (userInfo) {
            msg.WriteBits(asyncClient.GetClientNum(), 8);
            msg.WriteBits(0, 1);
            msg.WriteBits(int32_t(dict.Checksum()), 32);
        }
        msg.WriteDictDelta(dict, nullptr);
        ASSERT_TRUE(channel.SendReliableMessage(msg));
        Deliver([](hxBitMsg& m) {
            m.WriteBits(INIT_ID, 32);
            m.WriteBits(SERVER_UNREL_EMPTY, 8);
        });
    };
    // Own user information: user-info variables only.
    hxDict info;
    info.Set("test_userName", "renamed");
    info.Set("test_syncedValue", "5");
    info.Set("test_localOnly", "theirs");
    reliable(SERVER_REL_USER_INFO, info, true);
    EXPECT_STREQ(test_userName.StringValue(), "renamed");
    EXPECT_STREQ(test_syncedValue.StringValue(), "0");
    EXPECT_STREQ(test_localOnly.StringValue(), "mine");
    // Synced variables: synced ones only.
    hxDict synced;
    synced.Set("test_syncedValue", "7");
    synced.Set("test_userName", "again");
    synced.Set("test_localOnly", "theirs");
    reliable(SERVER_REL_SYNCED_VARS, synced, false);
    EXPECT_STREQ(test_syncedValue.StringValue(), "7");
    EXPECT_STREQ(test_userName.StringValue(), "renamed");
    EXPECT_STREQ(test_localOnly.StringValue(), "mine");
    EXPECT_EQ(asyncClient.GetState(), CS_INGAME);
}

TEST_F(AsyncClientTest, ConnectionGuiCommands) {
    TestCommon().Clear();
    EXPECT_EQ(asyncClient.HandleGuiCommand("Abort"), nullptr);
    ASSERT_FALSE(TestCommon().warnings.empty());
    EXPECT_EQ(TestCommon().warnings.back(), "hxAsyncClient::HandleGuiCommand: unknown cmd Abort");
    EXPECT_EQ(asyncClient.GetState(), CS_CONNECTED);
    const char* answer = asyncClient.HandleGuiCommand("abort");
    ASSERT_NE(answer, nullptr);
    EXPECT_STREQ(answer, "");
}

TEST_F(AsyncClientTest, ConnectAnswerFromAnotherPortOfTheServer) {
    asyncClient.DisconnectFromServer();
    asyncClient.ConnectToServer(server);
    AnswerChallenge();
    hxNetAddress otherPort = server;
    otherPort.port = uint16_t(server.port + 1);
    uint8_t buffer[256];
    hxBitMsg msg;
    msg.Init(buffer, sizeof(buffer));
    msg.BeginWriting();
    msg.WriteBits(-1, -16);
    msg.WriteString("connectResponse");
    msg.WriteBits(4, 32);
    msg.WriteBits(INIT_ID, 32);
    msg.WriteBits(0, 32);
    msg.WriteBits(0, 32);
    hxDict info;
    info.Set("si_map", "testroom");
    msg.WriteDictDelta(info, nullptr);
    msg.BeginReading();
    asyncClient.ProcessMessage(otherPort, msg);
    EXPECT_EQ(asyncClient.GetState(), CS_CONNECTED);
    EXPECT_EQ(asyncClient.GetClientNum(), 4);
}

TEST_F(AsyncClientTest, PureListsUpTo128Paks) {
    hxFileSystem* saved = fileSystem;
    fileSystem = nullptr;
    for (int paks : {128, 129}) {
        uint8_t buffer[8192];
        hxBitMsg msg;
        msg.Init(buffer, sizeof(buffer));
        msg.BeginWriting();
        for (int i = 0; i < paks; i++) {
            msg.WriteBits(0x1000 + i, 32);
            msg.WriteString("p.pk4");
        }
        msg.WriteBits(0, 32);
        msg.WriteBits(0, 32);
        msg.BeginReading();
        TestCommon().Clear();
        EXPECT_EQ(asyncClient.ProcessPureMessage(msg), paks == 128) << paks;
        EXPECT_EQ(TestCommon().warnings.empty(), paks == 128);
    }
    fileSystem = saved;
}

namespace {

// Reliable messages in one packet, then an empty message.
void DeliverReliable(hxMsgChannel& channel, const std::vector<std::function<void(hxBitMsg&)>>& messages,
                     const std::function<void(const std::function<void(hxBitMsg&)>&)>& deliver) {
    for (const auto& fill : messages) {
        uint8_t buffer[1024];
        hxBitMsg msg;
        msg.Init(buffer, sizeof(buffer));
        msg.BeginWriting();
        fill(msg);
        ASSERT_TRUE(channel.SendReliableMessage(msg));
    }
    deliver([](hxBitMsg& m) {
        m.WriteBits(INIT_ID, 32);
        m.WriteBits(SERVER_UNREL_EMPTY, 8);
    });
}

}  // namespace

void AsyncClientTest::DeliverReliableWithChat(const std::vector<std::function<void(hxBitMsg&)>>& messages) {
    Snapshot(1, 100, 0);
    cmdSystem->AddCommand("addChatLine", AddChatLine, CMDFLAG_SYSTEM, "test chat");
    chatArguments.clear();
    TestCommon().Clear();
    DeliverReliable(channel, messages, [this](const std::function<void(hxBitMsg&)>& fill) { Deliver(fill); });
    cmdSystem->RemoveCommand("addChatLine");
}

// A user info past what a server takes was refused there whole, and the player played nameless:
// the client sends the cut that keeps the name and says what it left out.
TEST_F(AsyncClientTest, AnOverLongUserInfoGoesCutWithItsName) {
    cvarSystem->SetCVarString("ui_name", "ann", CVF_USER_INFO);
    test_userName.SetString(std::string(MAX_USER_INFO_TEXT, 'x').c_str());
    TestCommon().Clear();
    asyncClient.SendUserInfoToServer();
    const hxDict sent = asyncClient.OwnUserInfo();
    test_userName.SetString("player");
    EXPECT_STREQ(sent.GetString("ui_name"), "ann");
    EXPECT_EQ(sent.FindKey("test_userName"), nullptr);
    EXPECT_LE(UserInfoText(sent), MAX_USER_INFO_TEXT);
    EXPECT_NE(TestCommon().printed.find("more than a server takes (1024); left out: test_userName\n"), std::string::npos)
        << TestCommon().printed;
    // The made-up "ui_name" goes with the system, which the suite's start would make afresh.
    hxRealCVars::Restart();
}

TEST_F(AsyncClientTest, ReliableMessageEdges) {
    DeliverReliableWithChat({
        [](hxBitMsg& m) {
            m.WriteBits(9, 8);
            m.WriteBits(4, 32);
        },
        [](hxBitMsg& m) {
            m.WriteBits(9, 8);
            m.WriteBits(6, 32);
        },
        [](hxBitMsg& m) {
            m.WriteBits(SERVER_REL_GUID_LIST, 8);
            m.WriteBits(3, 8);
            m.WriteString("ABCDEFGHIJKLMNOP");
        },
        [](hxBitMsg& m) {
            m.WriteBits(SERVER_REL_CLIENT_DROPPED, 8);
            m.WriteBits(2, 32);
            m.WriteString("left\"; quit; \"");
        },
    });
    // Two requests in one packet send the user information once (numbered 4); the later one
    // still sets the sequence.
    size_t count = 0;
    for (size_t at = TestCommon().printed.find("re-send requested!"); at != std::string::npos;
         at = TestCommon().printed.find("re-send requested!", at + 1)) {
        count++;
    }
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(asyncClient.GetUserInfoSequence(), 6);
    EXPECT_STREQ(asyncClient.GetClientGUID(3), "ABCDEFGHIJK");
    // The drop notice is one argument of one command: its quotes and semicolons are gone.
    EXPECT_NE(TestCommon().printed.find("client 2 left\"; quit; \""), std::string::npos);
    ASSERT_EQ(chatArguments.size(), 1u);
    EXPECT_EQ(chatArguments[0], "2:^0 left quit ");
    EXPECT_EQ(asyncClient.GetState(), CS_INGAME);
}

namespace {

// The player at the password prompt: types a text and presses a button, in the prompt's frame.
std::string promptTyped;
std::string promptButton;
int disconnects = 0;
void Disconnect_f(const hxCmdArgs&) { disconnects++; }
void AnswerPrompt(bool, bool) {
    SessionLocal().guiMsg->SetStateText("str_entry", promptTyped.c_str());
    // The box drops a button pressed in its first frame.
    if (!SessionLocal().msgIgnoreButtons) SessionLocal().HandleMsgCommands(promptButton.c_str());
}

}  // namespace

// A server that wants a password asks for it: the prompt holds the connection until the player
// answers, a typed password goes into "password" for the next connect request, and a cancel
// disconnects.
TEST_F(AsyncClientTest, APasswordPromptWaitsForThePlayersAnswer) {
    hxSessionLocal& session = SessionLocal();
    hxStateGui prompt;
    const bool wasInitialized = session.initialized;
    hxUserInterface* const wasMsg = session.guiMsg;
    void (*const wasModal)(bool, bool) = hxSessionLocal::modalFrame;
    const std::string wasDedicated = hxLib::cvarService->GetCVarString("net_serverDedicated");
    session.initialized = true;
    session.guiMsg = &prompt;
    hxSessionLocal::modalFrame = AnswerPrompt;
    hxRealCVars::Set("net_serverDedicated", "0");
    cmdSystem->AddCommand("disconnect", Disconnect_f, CMDFLAG_SYSTEM, "counts the test's disconnects");

    const struct {
        const char* button;
        const char* typed;
        const char* password;
        int disconnects;
    } cases[] = {{"left", "hunter2", "hunter2", 0}, {"right", "hunter2", "old", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        asyncClient.DisconnectFromServer();
        asyncClient.ConnectToServer(server);
        hxRealCVars::Set("password", "old");
        promptTyped = c.typed;
        promptButton = c.button;
        disconnects = 0;
        prompt.namedEvents.clear();
        OutOfBand("print", [](hxBitMsg& m) {
            m.WriteBits(PRINT_GAME_REFUSAL, 32);
            m.WriteBits(1, 32);
            m.WriteString("a password is needed");
        });
        EXPECT_NE(std::find(prompt.namedEvents.begin(), prompt.namedEvents.end(), "Prompt"), prompt.namedEvents.end());
        EXPECT_EQ(prompt.state.GetString("visible_entry"), std::string("1"));
        EXPECT_STREQ(hxLib::cvarService->GetCVarString("password"), c.password);
        EXPECT_EQ(disconnects, c.disconnects);
        // The box gives the screen back to what showed before it: the connection screen.
        EXPECT_EQ(session.ActiveGui(), asyncClient.NetMenuGui());
    }

    cmdSystem->RemoveCommand("disconnect");
    hxRealCVars::Set("net_serverDedicated", wasDedicated.c_str());
    hxSessionLocal::modalFrame = wasModal;
    session.guiMsg = wasMsg;
    session.initialized = wasInitialized;
}

// A hostile server's texts reach the console and the terminal without their control characters:
// no escape sequence drives the player's terminal and no carriage return overwrites a line. The
// remote console's output keeps its lines; colour escapes stay.
TEST_F(AsyncClientTest, AServersPrintsLoseTheirControlCharacters) {
    const struct {
        int kind;
        const char* sent;
        const char* printed;
    } cases[] = {
        {PRINT_REMOTE_CONSOLE, "\x1b]0;owned\x07one\nt\rwo\x1b[2J^1red", "]0;ownedone\ntwo[2J^1red\n"},
        {PRINT_REFUSAL, "\x1b[6n\x7f\x01refused", "[6nrefused\n"},
    };
    for (const auto& c : cases) {
        TestCommon().Clear();
        OutOfBand("print", [&](hxBitMsg& m) {
            m.WriteBits(c.kind, 32);
            m.WriteString(c.sent);
        });
        EXPECT_NE(TestCommon().printed.find(c.printed), std::string::npos) << TestCommon().printed;
        EXPECT_EQ(TestCommon().printed.find('\x1b'), std::string::npos);
        EXPECT_EQ(TestCommon().printed.find('\r'), std::string::npos);
    }
}

// A player's name and a drop reason from the server go into the chat line without escapes.
TEST_F(AsyncClientTest, ADropNoticesChatLineLosesItsControlCharacters) {
    DeliverReliableWithChat({
        [](hxBitMsg& m) {
            hxDict info;
            info.Set("ui_name", "\x1b[2Jbob");
            m.WriteBits(SERVER_REL_USER_INFO, 8);
            m.WriteBits(2, 8);
            m.WriteBits(0, 1);
            m.WriteBits(int32_t(info.Checksum()), 32);
            m.WriteDictDelta(info, nullptr);
        },
        [](hxBitMsg& m) {
            m.WriteBits(SERVER_REL_CLIENT_DROPPED, 8);
            m.WriteBits(2, 32);
            m.WriteString("left\x1b]0;owned\x07\r");
        },
    });
    ASSERT_EQ(chatArguments.size(), 1u);
    EXPECT_EQ(chatArguments[0], "2:[2Jbob^0 left]0owned");   // and no ";"
    EXPECT_NE(TestCommon().printed.find("client 2 left]0;owned\n"), std::string::npos) << TestCommon().printed;
}

// A relay fed through this client's link keeps the port its upstream announces for the match
// server, which its status print gives.
TEST_F(AsyncClientTest, ARelayLinkKeepsTheUpstreamServersPort) {
    asyncClient.DisconnectFromServer();
    const std::string dedicated = cvarSystem->GetCVarString("net_serverDedicated");
    hxRealCVars::Set("net_serverDedicated", "1");
    hxRealCVars::Set("net_repeaterPort", "-1");
    // The relay connect spawns the relay: a connect halts the session, which stops one run before.
    hxRealCVars::Set("net_spawnRepeater", "2");
    link.Connect(SERVER_ID, 32, INIT_ID);
    ASSERT_TRUE(asyncRepeater.IsActive());
    DeliverReliableWithChat({[](hxBitMsg& m) {
        m.WriteBits(SERVER_REL_ENTER_GAME, 8);
        m.WriteBits(27123, 32);
    }});
    TestCommon().Clear();
    asyncRepeater.PrintRelayInfo();
    EXPECT_NE(TestCommon().printed.find("server port: 27123, local relay port: " +
                                        std::to_string(asyncRepeater.GetPort())),
              std::string::npos)
        << TestCommon().printed;
    asyncRepeater.Kill();
    asyncRepeater.Close();
    hxRealCVars::Set("net_spawnRepeater", "0");
    hxRealCVars::Set("net_serverDedicated", dedicated.c_str());
}

// A relay link that its server drops halts the session at once: the relay it feeds goes with the
// link, its viewers told, instead of running on a frame without a source.
TEST_F(AsyncClientTest, ARelayLinkDroppedByItsServerTakesTheRelayWithIt) {
    asyncClient.DisconnectFromServer();
    const std::string dedicated = cvarSystem->GetCVarString("net_serverDedicated");
    hxRealCVars::Set("net_serverDedicated", "1");
    hxRealCVars::Set("net_repeaterPort", "-1");
    hxRealCVars::Set("net_spawnRepeater", "2");
    link.Connect(SERVER_ID, REPEATER_CLIENT_NUM, INIT_ID);
    ASSERT_TRUE(asyncRepeater.IsActive());
    DeliverReliableWithChat({[](hxBitMsg& m) {
        m.WriteBits(SERVER_REL_CLIENT_DROPPED, 8);
        m.WriteBits(REPEATER_CLIENT_NUM, 32);
        m.WriteString("kicked");
    }});
    EXPECT_EQ(asyncClient.GetState(), CS_DISCONNECTED);
    EXPECT_FALSE(asyncRepeater.IsActive());
    EXPECT_FALSE(hxAsyncNetwork::clientActive);
    asyncRepeater.Kill();
    asyncRepeater.Close();
    hxRealCVars::Set("net_spawnRepeater", "0");
    hxRealCVars::Set("net_serverDedicated", dedicated.c_str());
}

// The game's packet loss comes from the running client's channel: one packet of three lost is a
// third, the figure the console shows too, and a client without a connection has none.
TEST_F(AsyncClientTest, TheGamesPacketLossIsTheChannelsShareOfDroppedPackets) {
    hxScopedNetworkRoles roles(nullptr, &AsyncClientRole());
    EXPECT_EQ(networkSystem->ClientGetIncomingPacketLoss(), 0.0f);
    Snapshot(1, 100, 0);
    EXPECT_EQ(networkSystem->ClientGetIncomingPacketLoss(), 0.0f);
    // Sent by the server and lost on the way.
    ASSERT_FALSE(link.Packet(SnapshotMessage(2, 100, 0)).empty());
    Snapshot(3, 100, 0);
    ASSERT_EQ(asyncClient.GetSnapshotSequence(), 3);
    EXPECT_FLOAT_EQ(networkSystem->ClientGetIncomingPacketLoss(), 100.0f / 3.0f);
    EXPECT_FLOAT_EQ(networkSystem->ClientGetIncomingPacketLoss(), asyncClient.GetIncomingPacketLoss());
    asyncClient.DisconnectFromServer();
    EXPECT_EQ(networkSystem->ClientGetIncomingPacketLoss(), 0.0f);
}

// The server's map that fails to load here ends the connection, whichever message brought it: a
// client left connected on no map would report it loaded and enter the game at the next snapshot.
TEST_F(AsyncClientTest, AMapThatFailsToLoadLeavesTheServer) {
    hxDict info;
    info.Set("si_map", "mp/absent");   // no geometry file: the render world cannot load it

    TestCommon().Clear();
    Deliver([&](hxBitMsg& m) {
        m.WriteBits(INIT_ID + 1, 32);
        m.WriteBits(SERVER_UNREL_GAME_INIT, 8);
        m.WriteBits(200, 32);
        m.WriteBits(3200, 32);
        m.WriteDictDelta(info, nullptr);
    });
    EXPECT_EQ(asyncClient.GetState(), CS_DISCONNECTED);
    EXPECT_FALSE(hxAsyncNetwork::clientActive);
    // The player is told why, over the menu.
    EXPECT_NE(TestCommon().printed.find("MessageBox:  - couldn't load maps/mp/absent"), std::string::npos)
        << TestCommon().printed;

    asyncClient.ConnectToServer(server);
    AnswerChallenge();
    ASSERT_EQ(asyncClient.GetState(), CS_CONNECTING);
    OutOfBand("connectResponse", [&](hxBitMsg& m) {
        m.WriteBits(0, 32);
        m.WriteBits(INIT_ID, 32);
        m.WriteBits(100, 32);
        m.WriteBits(1600, 32);
        m.WriteDictDelta(info, nullptr);
    });
    EXPECT_EQ(asyncClient.GetState(), CS_DISCONNECTED);
    EXPECT_FALSE(SessionLocal().IsMapSpawned());
}
