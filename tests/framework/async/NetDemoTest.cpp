// Network demos of a connected client: recording its packets, commands and state blocks,
// playing them back through the client frame, the names a remote console may not open, and
// damaged files and failing disks that end the demo and nothing else.
#include "framework/async/NetDemo.h"

#include "baselib/Exception.h"
#include "baselib/msg/BitMsg.h"
#include "baselib/containers/CmdArgs.h"
#include "framework/console/CVar.h"
#include "framework/console/CmdSystem.h"
#include "framework/GameBinding.h"
#include "framework/session/SessionLocal.h"
#include "framework/async/AsyncClient.h"
#include "framework/async/AsyncMessages.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/async/AsyncRelay.h"
#include "framework/async/Demo.h"
#include "framework/async/MsgChannel.h"
#include "tests/support/SessionDoubles.h"
#include "tests/support/ClientServerLink.h"
#include "tests/support/FakeNetworkRoles.h"
#include "tests/support/NullGame.h"
#include "tests/support/OutOfBand.h"
#include "tests/support/RealCVars.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

int fakeNow = 0;
int FakeClock() { return fakeNow; }

constexpr int SERVER_ID = 0x0321;
constexpr int INIT_ID = 55;
// The server-demo flag: after the 16-byte header and the test file system's empty block.
constexpr size_t DEMO_FLAG_AT = 16;

hxCVar test_demoSynced("test_demoSynced", "0", CVF_NET_SYNC, "a synced variable of the demo tests");
hxCVar test_demoLocal("test_demoLocal", "mine", CVF_SYSTEM, "a variable no server, nor its demo, may set");

// Remembers what the client hands it: the demo's network state and the snapshots it reads.
class hxDemoRecordingGame final : public hxNullGame {
public:
    void Init(hxGameAllocFn, hxGameFreeFn, hxGameBlockSizeFn) override {}
    void Shutdown() override {}
    bool ValidateDemoProtocol(int minor, int demoMinor) override { return minor == demoMinor; }
    bool SetDemoState(int state, bool, bool timeDemo) override {
        states.push_back(state);
        return timeDemo;
    }
    void InitMap(const char* name, hxRenderWorld*, bool, bool, int) override { maps.push_back(name); }
    // A client's game hands the server information back to the engine, as the real one does.
    void SetServerInfoDict(const hxDict* info) override {
        serverInfoCalls++;
        if (info != nullptr && serverInfoCalls < 100) SessionLocal().StoreServerInfo(info);
    }
    int serverInfoCalls = 0;
    void WriteDemoNetworkState(hxFile* file, int clientNum) override {
        file->WriteInt(0x600D);
        file->WriteInt(clientNum);
    }
    void ReadDemoNetworkState(int gameTime, hxFile* file, int clientNum) override {
        int32_t mark = 0, written = -1;
        file->ReadInt(mark);
        file->ReadInt(written);
        readState.push_back({gameTime, clientNum, mark, written});
    }
    void ClientReadSnapshot(int, int sequence, int frame, int, int, int, const hxBitMsg*) override {
        snapshots.push_back({sequence, frame});
    }
    struct Read {
        int gameTime, clientNum, mark, written;
    };
    std::vector<int> states;
    std::vector<std::string> maps;
    std::vector<Read> readState;
    std::vector<std::pair<int, int>> snapshots;
};

std::string Word(int32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; i++) s[size_t(i)] = char(uint32_t(v) >> (8 * i));
    return s;
}

class NetDemoTest : public testing::Test {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    // The session makes the variables the absent game would register ("ui_chat"): a fresh system
    // frees them, for a suite that runs last.
    static void TearDownTestSuite() {
        hxRealCVars::Restart();
        hxRealCVars::Stop();
    }

    void SetUp() override {
        hxRealCVars::Set("net_ip", "127.0.0.1");
        hxRealCVars::Set("net_serverDedicated", "0");
        hxRealCVars::Set("net_spawnRepeater", "0");
        hxRealCVars::Set("developer", "1");
        savedClock = hxAsyncClient::clock;
        hxAsyncClient::clock = FakeClock;
        fakeNow = 5000;
        savedGame = game;
        game = &testGame;
        hxNetDemo::RegisterCommands();
        TestCommon().Clear();
        TestFileSystem().Clear();
        // A map loads only with its geometry file.
        TestFileSystem().Put("maps/testroom.proc", "PROC \"4\" 0 nodes { 0 }");
        ASSERT_NO_FATAL_FAILURE(link.Start());
    }
    void TearDown() override {
        if (netDemo.State() != 0) hxNetDemo::Stop();
        asyncClient.DisconnectFromServer();
        asyncClient.ClosePort();
        SessionLocal().HaltSession();
        link.Stop();
        game = savedGame;
        hxAsyncClient::clock = savedClock;
        EXPECT_EQ(TestFileSystem().openFiles, 0);
        TestFileSystem().Clear();
        hxRealCVars::Set("net_serverDedicated", "1");
        hxRealCVars::Set("developer", "0");
    }
    bool Printed(const std::string& text) const { return TestCommon().printed.find(text) != std::string::npos; }
    bool Warned(const std::string& text) const {
        for (const std::string& w : TestCommon().warnings) {
            if (w.find(text) != std::string::npos) return true;
        }
        return false;
    }

    void OutOfBand(const char* command, const std::function<void(hxBitMsg&)>& fill) { link.OutOfBand(command, fill); }
    void Deliver(const std::function<void(hxBitMsg&)>& fill) { link.Deliver(fill); }

    // A client connected and in game with one snapshot read (with the relay delay, queued).
    void Connect(bool delayed = false) {
        ASSERT_NO_FATAL_FAILURE(link.Connect(SERVER_ID, 3, INIT_ID));
        Snapshot(1, 100);
        if (delayed) return;
        ASSERT_EQ(asyncClient.GetState(), CS_INGAME);
        fakeNow += 40;
        asyncClient.RunFrame();
        SessionLocal().UserInfo(3).Set("ui_name", "recorder");
        SessionLocal().ServerInfo().Set("si_map", "testroom");
    }

    void Snapshot(int sequence, int frame) {
        Deliver([&](hxBitMsg& msg) {
            msg.WriteBits(INIT_ID, 32);
            msg.WriteBits(SERVER_UNREL_SNAPSHOT, 8);
            msg.WriteBits(sequence, 32);
            msg.WriteBits(frame, 32);
            msg.WriteBits(frame * 16, 32);
            msg.WriteBits(0, 8);
            msg.WriteBits(0, -16);
            msg.WriteBits(CLIENT_LIST_END, 8);
        });
    }
    // Records snapshots 2 and 3 into a client demo and disconnects.
    std::string RecordTwoSnapshots() {
        Connect();
        EXPECT_TRUE(hxNetDemo::StartRecording(nullptr));
        const std::string name = netDemo.FileName();
        fakeNow += 50;
        asyncClient.RunFrame();
        Snapshot(2, 104);
        fakeNow += 50;
        asyncClient.RunFrame();
        Snapshot(3, 108);
        hxNetDemo::Stop();
        asyncClient.DisconnectFromServer();
        asyncClient.ClosePort();
        testGame.snapshots.clear();
        return name;
    }

    // Client frames until playback ends (bounded).
    void PlayOut() {
        for (int i = 0; i < 200 && netDemo.State() == DEMO_PLAYING; i++) {
            fakeNow += 16;
            asyncClient.RunFrame();
        }
    }

    hxClientServerLink link;
    hxNetAddress& server = link.server;
    hxMsgChannel& channel = link.channel;
    hxDemoRecordingGame testGame;
    int (*savedClock)() = nullptr;
    hxGame* savedGame = nullptr;
    // The map changes go through the session.
    hxMapChangeSurroundings surroundings;
};

}  // namespace

TEST_F(NetDemoTest, RecordingsTakeNumberedNamesAndStartWithTheHeader) {
    EXPECT_FALSE(hxNetDemo::StartRecording(nullptr));
    EXPECT_TRUE(Warned("can only record network demos during network games"));
    Connect();
    for (int i = 0; i < 2; i++) {
        ASSERT_TRUE(hxNetDemo::StartRecording(nullptr));
        hxNetDemo::Stop();
    }
    EXPECT_TRUE(Printed("start recording client side network demo to 'demos/demo000.ndmo86'"));
    EXPECT_TRUE(Printed("stopped network demo recording. 'demos/demo000.ndmo86' is "));
    EXPECT_TRUE(Printed("stopped network demo recording. 'demos/demo001.ndmo86' is "));
    for (const char* name : {"demos/demo000.ndmo86", "demos/demo001.ndmo86"}) {
        const std::string bytes = TestFileSystem().Get(name);
        ASSERT_GT(bytes.size(), 16u) << name;
        EXPECT_EQ(bytes.substr(0, 4), "NDMO");
        EXPECT_EQ(bytes.substr(4, 4), Word(12));
    }
    EXPECT_EQ(testGame.states, (std::vector<int>{1, 0, 1, 0}));
}

TEST_F(NetDemoTest, AClientDemoPlaysTheRecordedSnapshotsThroughTheClientFrame) {
    const std::string name = RecordTwoSnapshots();
    EXPECT_EQ(name, "demos/demo000.ndmo86");

    TestCommon().Clear();
    ASSERT_TRUE(hxNetDemo::StartPlayback("demo000", false, false));
    EXPECT_TRUE(asyncClient.IsPlayingDemo());
    EXPECT_EQ(asyncClient.GetClientNum(), 3);
    ASSERT_EQ(testGame.maps.size(), 2u);
    EXPECT_EQ(testGame.maps.back(), "maps/testroom");
    // The game's block comes back as it was written, for the recording client.
    ASSERT_EQ(testGame.readState.size(), 1u);
    EXPECT_EQ(testGame.readState[0].mark, 0x600D);
    EXPECT_EQ(testGame.readState[0].written, 3);
    EXPECT_EQ(testGame.readState[0].clientNum, 3);
    EXPECT_STREQ(SessionLocal().UserInfo(3).GetString("ui_name"), "recorder");

    PlayOut();
    EXPECT_EQ(testGame.snapshots, (std::vector<std::pair<int, int>>{{2, 104}, {3, 108}}));
    EXPECT_EQ(netDemo.State(), 0);
    EXPECT_FALSE(asyncClient.IsPlayingDemo());
    EXPECT_TRUE(Printed("stopped demo playback of 'demos/demo000.ndmo86'"));
}

// "connect" while a network demo plays or records ends the demo first: the playback's frames
// would hold the handshake back, and its end would close the new connection under it.
TEST_F(NetDemoTest, AConnectEndsTheDemoThatPlaysOrRecords) {
    RecordTwoSnapshots();
    ASSERT_TRUE(hxNetDemo::StartPlayback("demo000", false, false));
    ASSERT_TRUE(asyncClient.IsPlayingDemo());
    TestCommon().Clear();
    asyncClient.ConnectToServer(server);
    EXPECT_EQ(netDemo.State(), 0);
    EXPECT_FALSE(asyncClient.IsPlayingDemo());
    EXPECT_TRUE(Printed("stopped demo playback of 'demos/demo000.ndmo86'"));
    for (int i = 0; i < 5; i++) {
        fakeNow += 16;
        asyncClient.RunFrame();
    }
    EXPECT_TRUE(Printed("Sending challenge to ")) << TestCommon().printed;
    EXPECT_EQ(asyncClient.GetState(), CS_CHALLENGING);
    EXPECT_TRUE(hxAsyncNetwork::clientActive);

    asyncClient.DisconnectFromServer();
    Connect();
    ASSERT_TRUE(hxNetDemo::StartRecording(nullptr));
    TestCommon().Clear();
    asyncClient.ConnectToServer(server);
    EXPECT_EQ(netDemo.State(), 0);
    EXPECT_TRUE(Printed("stopped network demo recording. 'demos/demo001.ndmo86' is "));
    EXPECT_EQ(asyncClient.GetState(), CS_CHALLENGING);

    // The server's disconnect halts the session too: the recording ends with the connection.
    asyncClient.DisconnectFromServer();
    Connect();
    ASSERT_TRUE(hxNetDemo::StartRecording(nullptr));
    asyncClient.ProcessDisconnectMessage(server);
    EXPECT_EQ(netDemo.State(), 0);
    EXPECT_EQ(asyncClient.GetState(), CS_DISCONNECTED);
}

// A server that drops this client, or a snapshot the game cannot apply, halts the whole session:
// the network demo the client records ends with the connection.
TEST_F(NetDemoTest, BeingDroppedOrAnUnappliedSnapshotEndsTheRecording) {
    const struct {
        const char* name;
        std::function<void(hxBitMsg&)> message;
        bool raises;
    } cases[] = {
        {"dropped",
         [](hxBitMsg& m) {
             m.WriteBits(SERVER_REL_CLIENT_DROPPED, 8);
             m.WriteBits(3, 32);
             m.WriteString("kicked");
         },
         false},
        {"unapplied snapshot",   // the test's game applies none
         [](hxBitMsg& m) {
             m.WriteBits(SERVER_REL_APPLY_SNAPSHOT, 8);
             m.WriteBits(1, 32);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Connect());
        ASSERT_TRUE(hxNetDemo::StartRecording(nullptr));
        uint8_t bytes[64];
        hxBitMsg reliable;
        reliable.Init(bytes, sizeof(bytes));
        reliable.BeginWriting();
        c.message(reliable);
        ASSERT_TRUE(channel.SendReliableMessage(reliable));
        const auto deliver = [&] {
            Deliver([](hxBitMsg& m) {
                m.WriteBits(INIT_ID, 32);
                m.WriteBits(SERVER_UNREL_EMPTY, 8);
            });
        };
        if (c.raises) {
            EXPECT_THROW(deliver(), hxException);
        } else {
            deliver();
        }
        EXPECT_EQ(netDemo.State(), 0);
        EXPECT_TRUE(Printed("stopped network demo recording. "));
        EXPECT_EQ(asyncClient.GetState(), CS_DISCONNECTED);
        EXPECT_FALSE(hxAsyncNetwork::clientActive);
        TestCommon().Clear();
        asyncClient.ClosePort();
    }
}

// A client demo keeps the synced variables as its server sent them, names it had no right to
// set included: playing the file back sets no more than that server could have.
TEST_F(NetDemoTest, PlaybackSetsOnlyTheVariablesTheServerMaySet) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    hxDict synced;
    synced.Set("test_demoSynced", "7");
    synced.Set("test_demoLocal", "theirs");
    uint8_t bytes[256];
    hxBitMsg reliable;
    reliable.Init(bytes, sizeof(bytes));
    reliable.BeginWriting();
    reliable.WriteBits(SERVER_REL_SYNCED_VARS, 8);
    reliable.WriteDictDelta(synced, nullptr);
    ASSERT_TRUE(channel.SendReliableMessage(reliable));
    Deliver([](hxBitMsg& m) {
        m.WriteBits(INIT_ID, 32);
        m.WriteBits(SERVER_UNREL_EMPTY, 8);
    });
    ASSERT_STREQ(test_demoSynced.StringValue(), "7");
    ASSERT_STREQ(test_demoLocal.StringValue(), "mine");
    ASSERT_TRUE(hxNetDemo::StartRecording(nullptr));
    hxNetDemo::Stop();
    asyncClient.DisconnectFromServer();
    asyncClient.ClosePort();
    hxRealCVars::Set("test_demoSynced", "0");

    ASSERT_TRUE(hxNetDemo::StartPlayback("demo000", false, false));
    EXPECT_STREQ(test_demoSynced.StringValue(), "7");
    EXPECT_STREQ(test_demoLocal.StringValue(), "mine");
}

// A playback that ends, at the end of its stream or by "stopNetDemo", halts the whole session:
// a relay running beside the replay stops with it, its viewers told, not a frame later.
TEST_F(NetDemoTest, AnEndedPlaybackStopsTheRelayBesideIt) {
    RecordTwoSnapshots();
    const struct {
        const char* name;
        std::function<void()> end;
    } cases[] = {
        {"end of stream", [this] { PlayOut(); }},
        {"stopNetDemo", [] { cmdSystem->BufferCommandText(CMDMODE_NOW, "stopNetDemo"); }},
    };
    hxRealCVars::Set("net_repeaterPort", "-1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(hxNetDemo::StartPlayback("demo000", false, false));
        hxRealCVars::Set("net_serverDedicated", "1");
        asyncRepeater.Spawn();
        hxRealCVars::Set("net_serverDedicated", "0");
        ASSERT_TRUE(asyncRepeater.IsActive());
        c.end();
        EXPECT_EQ(netDemo.State(), 0);
        EXPECT_FALSE(asyncClient.IsPlayingDemo());
        EXPECT_FALSE(asyncRepeater.IsActive());
        asyncRepeater.Kill();
        asyncRepeater.Close();
    }
}

TEST_F(NetDemoTest, ATruncatedDemoEndsPlaybackCleanly) {
    const std::string bytes = TestFileSystem().Get(RecordTwoSnapshots());
    // Cut inside the last message record: the first snapshot plays, then the stream ends.
    const std::string full = bytes;
    int32_t streamEnd = 0;   // the header's user-command offset: right after the stream's end mark
    std::memcpy(&streamEnd, full.data() + 12, 4);
    ASSERT_GT(streamEnd, 40);
    TestFileSystem().Put("demos/cut.ndmo86", full.substr(0, size_t(streamEnd) - 4 - 10));
    TestCommon().Clear();
    ASSERT_TRUE(hxNetDemo::StartPlayback("cut", false, false));
    PlayOut();
    EXPECT_EQ(netDemo.State(), 0);
    EXPECT_EQ(testGame.snapshots, (std::vector<std::pair<int, int>>{{2, 104}}));
    EXPECT_TRUE(Printed("stopped demo playback of 'demos/cut.ndmo86'"));

    // Cut inside the client's block: refused before any map loads.
    TestFileSystem().Put("demos/short.ndmo86", full.substr(0, 200));
    TestCommon().Clear();
    const size_t maps = testGame.maps.size();
    EXPECT_FALSE(hxNetDemo::StartPlayback("short", false, false));
    EXPECT_EQ(netDemo.State(), 0);
    EXPECT_EQ(testGame.maps.size(), maps);
    EXPECT_FALSE(asyncClient.IsPlayingDemo());
}

TEST_F(NetDemoTest, DamagedClientBlocksAndDictionariesRefuseTheDemo) {
    const std::string bytes = TestFileSystem().Get(RecordTwoSnapshots());
    // The client block follows the header, the test file system's empty block and the flag.
    const size_t block = DEMO_FLAG_AT + 1;
    struct Case {
        size_t at;
        std::string word;
        const char* message;
    } cases[] = {
        {block + 12, Word(40), "demo client block names client 40"},
        {block + 24, Word(9), "address type 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::string damaged = bytes;
        damaged.replace(c.at, 4, c.word);
        TestFileSystem().Put("demos/bad.ndmo86", damaged);
        TestCommon().Clear();
        EXPECT_FALSE(hxNetDemo::StartPlayback("bad", false, false));
        EXPECT_TRUE(Printed(c.message));
        EXPECT_EQ(netDemo.State(), 0);
        EXPECT_FALSE(asyncClient.IsPlayingDemo());
    }
}

TEST_F(NetDemoTest, OnlyTheLocalConsoleOpensAnOSPath) {
    TestFileSystem().Put("/data/old.ndmo86", Word(0x4F4D444E) + Word(11) + Word(0x00020056) + Word(0));
    EXPECT_FALSE(hxNetDemo::StartPlayback("/data/old.ndmo86", false, true));
    EXPECT_TRUE(Printed("file not found: /data/old.ndmo86"));
    EXPECT_FALSE(Printed("trying an OS path"));
    TestCommon().Clear();
    EXPECT_FALSE(hxNetDemo::StartPlayback("/data/old.ndmo86", false, false));
    EXPECT_TRUE(Printed("trying an OS path"));
    EXPECT_TRUE(Printed("hxDemo::ReadHeader: expected DEMO_VERSION 12, got 11"));
    // Names out of the tree are never recorded to.
    Connect();
    EXPECT_FALSE(hxNetDemo::StartRecording("../../outside"));
    EXPECT_EQ(netDemo.State(), 0);
}

TEST_F(NetDemoTest, AShortReadWhileFinishingEndsTheRecordingOnly) {
    Connect();
    ASSERT_TRUE(hxNetDemo::StartRecording("cut"));
    fakeNow += 50;
    asyncClient.RunFrame();
    TestFileSystem().readLimit = 0;
    hxNetDemo::Stop();
    EXPECT_TRUE(Warned("Short read in hxDemo::Stop ( end recording )"));
    EXPECT_EQ(netDemo.State(), 0);
    EXPECT_EQ(testGame.states.back(), 0);
    TestFileSystem().readLimit = -1;
    // The client goes on, and the next recording starts afresh.
    EXPECT_EQ(asyncClient.GetState(), CS_INGAME);
    EXPECT_TRUE(hxNetDemo::StartRecording("again"));
}

TEST_F(NetDemoTest, ATimeDemoOfAServerDemoAndAClientDemoOverARelayAreRefused) {
    const std::string name = RecordTwoSnapshots();
    hxRealCVars::Set("net_serverDedicated", "1");
    EXPECT_FALSE(hxNetDemo::StartPlayback("demo000", false, false));
    EXPECT_TRUE(Printed("this is not a server demo, it can not be replayed over a repeater"));
    EXPECT_EQ(netDemo.State(), 0);
    hxRealCVars::Set("net_serverDedicated", "0");

    std::string server = TestFileSystem().Get(name);
    server[DEMO_FLAG_AT] = '\1';
    TestFileSystem().Put("demos/server.ndmo86", server);
    TestCommon().Clear();
    EXPECT_FALSE(hxNetDemo::StartPlayback("server", true, false));
    EXPECT_TRUE(Printed("cannot run a network timedemo on a server network demo recording. only client network demos."));
    EXPECT_EQ(netDemo.State(), 0);
}

TEST_F(NetDemoTest, TheRelayDelayHoldsSnapshotsWhileAcknowledgementsAndPingsGoAtOnce) {
    hxFakeRelayRole relay;
    hxScopedNetworkRoles roles(networkRoles.server, networkRoles.client, &relay);
    hxRealCVars::Set("net_clientRepeaterDelay", "2");
    // The server's side of the link: a port of the test's own, where the client's answers arrive.
    hxUdpPort serverPort;
    ASSERT_TRUE(serverPort.Open(-1));
    server.port = uint16_t(serverPort.GetPort());
    Connect(true);
    hxRealCVars::Set("net_clientRepeaterDelay", "0");
    EXPECT_EQ(asyncClient.GetRepeaterDelay(), 2);
    EXPECT_TRUE(asyncClient.InDelayMode());
    EXPECT_TRUE(asyncClient.IsSpooling());
    EXPECT_EQ(asyncClient.DelayQueueLength(), 1);
    EXPECT_TRUE(testGame.snapshots.empty());

    // A later snapshot waits too, but its acknowledgement copies move at once.
    Snapshot(2, 105);
    EXPECT_EQ(asyncClient.DelayQueueLength(), 2);
    EXPECT_EQ(asyncClient.GetAckSnapshotSequence(), 2);
    EXPECT_EQ(asyncClient.GetAckGameFrame(), 105);
    EXPECT_TRUE(testGame.snapshots.empty());

    // A ping is answered when it arrives.
    Deliver([](hxBitMsg& msg) {
        msg.WriteBits(INIT_ID, 32);
        msg.WriteBits(SERVER_UNREL_PING, 8);
        msg.WriteBits(4242, 32);
    });
    int answered = -1;
    for (int tries = 0; tries < 40 && answered == -1; tries++) {
        uint8_t buffer[MAX_MESSAGE_SIZE];
        hxNetAddress from;
        int size = 0;
        if (!serverPort.ReceivePacketBlocking(from, buffer, size, sizeof(buffer), 25)) continue;
        hxBitMsg in;
        in.Init(buffer, sizeof(buffer));
        in.curSize = size;
        in.BeginReading();
        if (in.ReadBits(-16) == -1) continue;   // the handshake's out-of-band packets
        int sequence = 0;
        if (!channel.Process(from, 0, in, sequence)) continue;
        in.ReadBits(32);
        in.ReadBits(32);
        in.ReadBits(32);
        if (in.ReadBits(8) == CLIENT_UNREL_PING_REPLY) answered = in.ReadBits(32);
    }
    EXPECT_EQ(answered, 4242);

    // The game sees the snapshots once two seconds of frames have passed, not before.
    for (int ms = 0; ms < 1900; ms += 100) {
        fakeNow += 100;
        asyncClient.RunFrame();
    }
    EXPECT_TRUE(testGame.snapshots.empty());
    for (int ms = 0; ms < 300; ms += 100) {
        fakeNow += 100;
        asyncClient.RunFrame();
    }
    EXPECT_EQ(testGame.snapshots, (std::vector<std::pair<int, int>>{{1, 100}, {2, 105}}));
    EXPECT_EQ(asyncClient.GetState(), CS_INGAME);
    EXPECT_FALSE(asyncClient.IsSpooling());
    EXPECT_TRUE(Printed("finished spooling 2 seconds"));
    EXPECT_EQ(asyncClient.DelayQueueLength(), 0);
}

namespace {

int reconnects = 0;
void CountReconnect(const hxCmdArgs&) { reconnects++; }
bool reconnectListed = false;
void SeeReconnect(const char* name) { reconnectListed = reconnectListed || std::strcmp(name, "reconnect") == 0; }

}  // namespace

// A relay showing the match late keeps its link through the server's reload notice: its viewers
// are still watching what came before it.
TEST_F(NetDemoTest, TheRelayDelayTakesNoReloadNotice) {
    hxFakeRelayRole relay;
    hxScopedNetworkRoles roles(networkRoles.server, networkRoles.client, &relay);
    hxRealCVars::Set("net_clientRepeaterDelay", "1");
    hxRealCVars::Set("net_verbose", "1");
    Connect(true);
    hxRealCVars::Set("net_clientRepeaterDelay", "0");
    ASSERT_TRUE(asyncClient.InDelayMode());
    reconnectListed = false;
    cmdSystem->ListCommandNames(SeeReconnect);
    cmdSystem->RemoveCommand("reconnect");
    cmdSystem->AddCommand("reconnect", CountReconnect, CMDFLAG_SYSTEM, "counted by the test");
    reconnects = 0;
    uint8_t buffer[4];
    hxBitMsg reload;
    reload.Init(buffer, sizeof(buffer));
    reload.BeginWriting();
    reload.WriteBits(SERVER_REL_RELOAD, 8);
    ASSERT_TRUE(channel.SendReliableMessage(reload));
    Snapshot(2, 104);
    for (int ms = 0; ms < 1500; ms += 100) {
        fakeNow += 100;
        asyncClient.RunFrame();
    }
    cmdSystem->RunBuffer();
    EXPECT_TRUE(Printed("got MESSAGE_RELOAD from server"));
    EXPECT_EQ(reconnects, 0);
    cmdSystem->RemoveCommand("reconnect");
    if (reconnectListed) hxAsyncClient::RegisterCommands();
    hxRealCVars::Set("net_verbose", "0");
}

// A new map under the relay delay is shown as late as the old one: its snapshots wait the delay
// from their arrival, on the new map's own timeline.
TEST_F(NetDemoTest, TheRelayDelayHoldsTheNewMapAsLongAsTheOld) {
    hxFakeRelayRole relay;
    hxScopedNetworkRoles roles(networkRoles.server, networkRoles.client, &relay);
    hxRealCVars::Set("net_clientRepeaterDelay", "1");
    Connect(true);
    hxRealCVars::Set("net_clientRepeaterDelay", "0");
    ASSERT_TRUE(asyncClient.InDelayMode());
    constexpr int NEW_INIT_ID = INIT_ID + 1;
    Deliver([](hxBitMsg& msg) {
        msg.WriteBits(NEW_INIT_ID, 32);
        msg.WriteBits(SERVER_UNREL_GAME_INIT, 8);
        msg.WriteBits(2, 32);
        msg.WriteBits(32, 32);
        hxDict info;
        info.Set("si_map", "testroom");
        msg.WriteDictDelta(info, nullptr);
    });
    for (int ms = 0; ms < 500; ms += 100) {
        fakeNow += 100;
        asyncClient.RunFrame();
    }
    Deliver([](hxBitMsg& msg) {
        msg.WriteBits(NEW_INIT_ID, 32);
        msg.WriteBits(SERVER_UNREL_SNAPSHOT, 8);
        msg.WriteBits(2, 32);
        msg.WriteBits(34, 32);
        msg.WriteBits(34 * 16, 32);
        msg.WriteBits(0, 8);
        msg.WriteBits(0, -16);
        msg.WriteBits(CLIENT_LIST_END, 8);
    });
    const auto newMapSeen = [this] {
        return std::count(testGame.snapshots.begin(), testGame.snapshots.end(), std::pair<int, int>{2, 34}) > 0;
    };
    for (int i = 0; i < 30 && asyncClient.GetGameInitId() != NEW_INIT_ID; i++) {
        fakeNow += 100;
        asyncClient.RunFrame();
    }
    ASSERT_EQ(asyncClient.GetGameInitId(), NEW_INIT_ID);
    EXPECT_FALSE(newMapSeen());
    for (int ms = 0; ms < 300; ms += 100) {
        fakeNow += 100;
        asyncClient.RunFrame();
    }
    EXPECT_FALSE(newMapSeen());
    for (int ms = 0; ms < 400; ms += 100) {
        fakeNow += 100;
        asyncClient.RunFrame();
    }
    EXPECT_TRUE(newMapSeen());
}

// Storing is all the session does; its callers hand the dictionary to the game, so a client
// game that hands it back cannot start a loop.
TEST_F(NetDemoTest, ServerInformationIsStoredWithoutReachingTheGame) {
    hxDict info;
    info.Set("si_map", "testroom");
    SessionLocal().StoreServerInfo(&info);
    EXPECT_EQ(testGame.serverInfoCalls, 0);
    EXPECT_STREQ(SessionLocal().ServerInfo().GetString("si_map"), "testroom");
}

TEST_F(NetDemoTest, DemoScaleChangesTheSpeedFromNowWithoutAJump) {
    RecordTwoSnapshots();
    ASSERT_TRUE(hxNetDemo::StartPlayback("demo000", false, false));
    hxRealCVars::Set("demo_scale", "0.5");
    EXPECT_EQ(asyncClient.AdvanceDemoTime(100), 0);   // the change itself moves nothing
    const int start = asyncClient.GetRealTime();
    int advanced = 0;
    for (int i = 0; i < 10; i++) {
        fakeNow += 20;
        advanced += asyncClient.AdvanceDemoTime(100);
    }
    EXPECT_EQ(advanced, 100);   // 200 ms of clock at half speed
    EXPECT_EQ(asyncClient.GetRealTime() - start, 100);
    hxRealCVars::Set("demo_scale", "1");
    fakeNow += 20;
    EXPECT_EQ(asyncClient.AdvanceDemoTime(100), 0);
    fakeNow += 20;
    EXPECT_EQ(asyncClient.AdvanceDemoTime(100), 20);
    // A step is never more than the maximum.
    fakeNow += 500;
    EXPECT_EQ(asyncClient.AdvanceDemoTime(100), 100);
}

TEST_F(NetDemoTest, ATimeDemoPlaysAsFastAsItGoesAndReportsItsFrames) {
    RecordTwoSnapshots();
    ASSERT_TRUE(hxNetDemo::StartPlayback("demo000", true, false));
    // The clock does not move: a time demo plays one tic per frame regardless.
    for (int i = 0; i < 200 && netDemo.State() == DEMO_PLAYING; i++) asyncClient.RunFrame();
    EXPECT_EQ(netDemo.State(), 0);
    EXPECT_EQ(testGame.snapshots, (std::vector<std::pair<int, int>>{{2, 104}, {3, 108}}));
    EXPECT_TRUE(Printed(" frames in "));
    EXPECT_TRUE(Printed(" fps"));
}

// A time demo plays muted and gives the sound back with its report, which comes before the
// line that ends every playback; an ordinary playback is heard.
struct MuteCase {
    bool timeDemo;
    bool mutedWhilePlaying;
};

class NetDemoMuteTest : public NetDemoTest, public testing::WithParamInterface<MuteCase> {
protected:
    void SetUp() override {
        NetDemoTest::SetUp();
        savedSound = soundSystem;
        soundSystem = &sound;
    }
    void TearDown() override {
        NetDemoTest::TearDown();
        soundSystem = savedSound;
    }
    hxRecordingSoundSystem sound;
    hxSoundSystem* savedSound = nullptr;
};

TEST_P(NetDemoMuteTest, ATimeDemoIsMutedUntilItsReport) {
    const MuteCase c = GetParam();
    RecordTwoSnapshots();
    ASSERT_TRUE(hxNetDemo::StartPlayback("demo000", c.timeDemo, false));
    ASSERT_FALSE(sound.mutes.empty());
    EXPECT_EQ(sound.mutes.back(), c.mutedWhilePlaying);
    TestCommon().Clear();
    PlayOut();
    EXPECT_EQ(netDemo.State(), 0);
    EXPECT_FALSE(sound.mutes.back());
    const std::string& printed = TestCommon().printed;
    const size_t stopped = printed.find("stopped demo playback of 'demos/demo000.ndmo86'");
    ASSERT_NE(stopped, std::string::npos) << printed;
    const size_t report = printed.find(" fps\n");
    if (c.timeDemo) {
        EXPECT_LT(report, stopped) << printed;
    }
    else EXPECT_EQ(report, std::string::npos) << printed;
}

INSTANTIATE_TEST_SUITE_P(Playbacks, NetDemoMuteTest,
                         testing::Values(MuteCase{true, true}, MuteCase{false, false}));
