// The relay beside a server in this process, over 127.0.0.1 and under a fake clock: the viewer
// table's resizes, challenges of viewers and relays, the relayed frames and user commands, and
// the commands that start and list it.
#include "framework/async/AsyncRelay.h"

#include "baselib/msg/BitMsg.h"
#include "framework/console/CVar.h"
#include "framework/console/CmdSystem.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "framework/async/AsyncMessages.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/async/AsyncServer.h"
#include "framework/async/Demo.h"
#include "framework/async/NetDemo.h"
#include "framework/async/UserCmdCoding.h"
#include "sys/Platform.h"
#include "framework/GameBinding.h"
#include "tests/framework/async/AsyncTestClient.h"
#include "tests/support/NullGame.h"
#include "tests/support/SessionDoubles.h"
#include "tests/support/RealCVars.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

// The engine's game-frame timing that "com_speeds" prints.
extern int timeGameFrame;

namespace {

// A game whose relay frames take 2 ms of the test's clock each.
class hxSlowRelayGame final : public hxNullGame {
public:
    void Init(hxGameAllocFn, hxGameFreeFn, hxGameBlockSizeFn) override {}
    void Shutdown() override {}
    void RepeaterRunFrame(const hxPlayerViewPoint*, bool, int) override;
    int frames = 0;
};

// The game's variable, which spawnRepeater reads; the framework tests have no game.
hxCVar si_gameType("si_gameType", "DM", CVF_SERVER_INFO, "game type the relay tests run");
// The game's relay password, which the relay reads to take a viewer for a relay.
hxCVar g_repeaterPassword("g_repeaterPassword", "", CVF_GAME, "relay password the relay tests give");

int fakeNow = 0;
int FakeClock() { return fakeNow; }
// The relay and the server are the process's own and keep their answer limits and print windows
// from case to case: each case starts this long after the last one's clock stopped, past every
// window, as a real clock goes on. A clock put back would land inside the last case's second.
constexpr int CASE_GAP_MS = PEER_REPORT_WINDOW_MS + hxAnswerLimiter::WINDOW_MS;

void hxSlowRelayGame::RepeaterRunFrame(const hxPlayerViewPoint*, bool, int) {
    frames++;
    fakeNow += 2;
}

// A game that finds no map suits its game type.
class hxRefusingMapGame final : public hxNullGame {
public:
    void Init(hxGameAllocFn, hxGameFreeFn, hxGameBlockSizeFn) override {}
    void Shutdown() override {}
    bool IsMapCompatibleWithGameType(const char*, const char*) override { return false; }
};

class AsyncRelayTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        hxRealCVars::Start();
        hxAsyncNetwork::Init();
    }
    // The server's map change makes the variable the absent game would register ("ui_chat"): a
    // fresh system frees it, or a run that ends with the suite reports it leaked.
    static void TearDownTestSuite() { hxRealCVars::ShutDown(); }
    void SetUp() override {
        hxRealCVars::Set("net_ip", "127.0.0.1");
        hxRealCVars::Set("net_port", "-1");
        hxRealCVars::Set("net_repeaterPort", "-1");
        hxRealCVars::Set("ri_maxViewers", "3");
        hxRealCVars::Set("si_pure", Pure() ? "1" : "0");
        hxRealCVars::Set("net_serverMaxUsercmdRelay", "5");
        savedServerClock = hxAsyncServer::clock;
        savedRelayClock = hxAsyncRepeater::clock;
        hxAsyncServer::clock = FakeClock;
        hxAsyncRepeater::clock = FakeClock;
        fakeNow = Sys_MsBetween(-CASE_GAP_MS, fakeNow);
        TestCommon().Clear();
        savedFileSystem = fileSystem;
        fileSystem = &TestFileSystem();
        TestFileSystem().Put("maps/testroom.map", "{\n}\n");
        // A map loads only with its geometry file.
        TestFileSystem().Put("maps/testroom.proc", "PROC \"4\" 0 nodes { 0 }");
        asyncServer.Spawn();
        ASSERT_TRUE(asyncServer.IsActive());
        asyncRepeater.Spawn();
        ASSERT_TRUE(asyncRepeater.IsActive());
    }
    void TearDown() override {
        asyncRepeater.Kill();
        asyncRepeater.Close();
        asyncServer.Kill();
        asyncServer.ClosePort();
        hxAsyncNetwork::serverActive = false;
        fileSystem = savedFileSystem;
        hxAsyncServer::clock = savedServerClock;
        hxAsyncRepeater::clock = savedRelayClock;
    }
    virtual bool Pure() const { return false; }
    static void Frame() {
        fakeNow += 16;
        asyncServer.RunFrame();
        asyncRepeater.RunFrame(false);
    }
    static std::function<void()> Pump() { return [] { Frame(); }; }
    static std::function<int()> Now() {
        return [] { return fakeNow; };
    }
    static uint32_t Checksum() { return declManager != nullptr ? declManager->GetChecksum() : 0; }
    std::unique_ptr<TestClient> Viewer(int id) {
        auto viewer = std::make_unique<TestClient>(asyncRepeater.GetPort(), Pump(), Now(), Checksum());
        viewer->clientId = id;
        return viewer;
    }
    // Connected and in game: the first message of the game initialisation enters it.
    int Watch(TestClient& viewer) {
        const int slot = viewer.Connect();
        if (slot < 0) return -1;
        viewer.SendEmpty();
        for (int i = 0; i < 4; i++) Frame();
        fakeNow += 300;   // past the challenge answers per address and second
        return slot;
    }
    static std::vector<std::string> Drops(TestClient& viewer, int frames = 10) {
        std::vector<std::string> reasons;
        for (int i = 0; i < frames; i++) {
            auto packet = viewer.Receive(1);
            if (!packet) continue;
            for (auto& r : packet->reliable) {
                if (r.empty() || r[0] != SERVER_REL_CLIENT_DROPPED) continue;
                hxBitMsg msg;
                msg.Init(r.data(), int(r.size()));
                msg.curSize = int(r.size());
                msg.BeginReading();
                msg.ReadBits(8);
                EXPECT_EQ(msg.ReadBits(32), REPEATER_CLIENT_NUM);
                reasons.push_back(ReadText(msg));
            }
        }
        return reasons;
    }

    int (*savedServerClock)() = nullptr;
    int (*savedRelayClock)() = nullptr;
    hxFileSystem* savedFileSystem = nullptr;
    // The map changes go through the session.
    hxMapChangeSurroundings surroundings;
};

TEST_F(AsyncRelayTest, ResizingKeepsTheRecordsInPlace) {
    auto first = Viewer(4001);
    auto second = Viewer(4002);
    ASSERT_EQ(first->Connect(), 32);
    ASSERT_EQ(Watch(*first), -1);   // a second connect of the same viewer within 2 s: no answer
    fakeNow += 2500;
    ASSERT_EQ(second->Connect(), 32);
    second->SendEmpty();
    first->SendEmpty();
    for (int i = 0; i < 4; i++) Frame();
    const hxRepeaterViewer* kept = asyncRepeater.GetViewer(0);
    ASSERT_NE(kept, nullptr);
    const int sequence = kept->channel.GetOutgoingSequence();
    EXPECT_EQ(kept->state, SCS_INGAME);
    EXPECT_EQ(asyncRepeater.GetViewer(1)->state, SCS_INGAME);

    // Raising adds free slots; the records that were there are the same records.
    hxRealCVars::Set("ri_maxViewers", "8");
    Frame();
    EXPECT_EQ(asyncRepeater.GetMaxViewers(), 8);
    EXPECT_EQ(asyncRepeater.GetViewer(0), kept);
    EXPECT_EQ(asyncRepeater.GetViewer(7)->state, SCS_FREE);

    // Lowering drops those above with their notice; the one below goes on sending in sequence.
    hxRealCVars::Set("ri_maxViewers", "1");
    Frame();
    EXPECT_EQ(asyncRepeater.GetMaxViewers(), 1);
    EXPECT_EQ(asyncRepeater.GetViewer(1), nullptr);
    EXPECT_EQ(Drops(*second, 2), std::vector<std::string>{"#str_123000"});
    for (int i = 0; i < 20; i++) {
        first->SendEmpty();
        Frame();
    }
    EXPECT_EQ(asyncRepeater.GetViewer(0), kept);
    EXPECT_GT(kept->channel.GetOutgoingSequence(), sequence);
    EXPECT_EQ(kept->state, SCS_INGAME);
}

TEST_F(AsyncRelayTest, ChallengesOfViewersAndRelaysAreApart) {
    auto viewer = Viewer(4100);
    const int plain = viewer->Challenge();
    ASSERT_NE(plain, 0);
    EXPECT_EQ(viewer->Challenge(), plain);
    EXPECT_NE(TestCommon().printed.find("sending viewer challenge 0x"), std::string::npos);
    // The same requester saying it is a relay gets a record of its own.
    viewer->SendOutOfBand("challenge", [&](hxBitMsg& m) {
        m.WriteBits(4100, 32);
        m.WriteBits(1, 8);
    });
    auto answer = viewer->ReceiveOutOfBand();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->command, "challengeResponse");
    EXPECT_NE(answer->msg.ReadBits(32), plain);
    EXPECT_EQ(answer->msg.ReadBits(-16), int16_t(asyncRepeater.GetRelayId()));
}

TEST_F(AsyncRelayTest, FramesFollowTheServerAndViewersAreDroppedForUserCommands) {
    auto viewer = Viewer(4200);
    ASSERT_EQ(Watch(*viewer), 32);
    TestCommon().debugDraw = false;
    for (int i = 0; i < 10; i++) Frame();
    EXPECT_EQ(asyncRepeater.GetGameFrame(), asyncServer.GetGameFrame());
    // Each relay frame ends its game frames by allowing debug drawing again.
    EXPECT_TRUE(TestCommon().debugDraw);
    // A long pause of the relay: it catches up in one frame to the server's frame.
    fakeNow += 160;
    asyncServer.RunFrame();
    asyncRepeater.RunFrame(false);
    EXPECT_EQ(asyncRepeater.GetGameFrame(), asyncServer.GetGameFrame());

    viewer->Send([](hxBitMsg& m) {
        m.WriteBits(CLIENT_UNREL_USER_CMDS, 8);
        m.WriteBits(0, 32);
        m.WriteBits(0, 8);
    });
    EXPECT_EQ(Drops(*viewer), std::vector<std::string>{"Sent usercmd to repeater"});
    EXPECT_NE(TestCommon().printed.find("viewer 0 Sent usercmd to repeater\n"), std::string::npos);
}

// With "com_speeds" the relay's game frames add their time to the engine's game-frame timing.
TEST_F(AsyncRelayTest, TimedRelayFramesAddToTheEngineTiming) {
    static hxSlowRelayGame slow;   // outlives an early return, which leaves it in place for TearDown
    hxGame* const saved = game;
    game = &slow;
    for (const bool timed : {false, true}) {
        hxRealCVars::Set("com_speeds", timed ? "1" : "0");
        timeGameFrame = 0;
        slow.frames = 0;
        for (int i = 0; i < 5; i++) Frame();
        EXPECT_GT(slow.frames, 0);
        EXPECT_EQ(timeGameFrame, timed ? 2 * slow.frames : 0) << timed;
    }
    hxRealCVars::Set("com_speeds", "0");
    timeGameFrame = 0;
    game = saved;
}

TEST_F(AsyncRelayTest, ViewpointsAndLoadingViewers) {
    auto viewer = Viewer(4500);
    ASSERT_EQ(Watch(*viewer), 32);
    auto viewpoint = [&](int initId, bool follow) {
        viewer->Send(
            [&](hxBitMsg& m) {
                m.WriteBits(CLIENT_UNREL_VIEW_ORIGIN, 8);
                m.WriteBits(asyncRepeater.GetGameFrame(), 32);
                m.WriteBits(follow ? 1 : 0, 1);
                if (follow) {
                    m.WriteBits(3, 5);
                } else {
                    for (float v : {10.0f, -20.0f, 30.5f}) m.WriteBits(int32_t(std::bit_cast<uint32_t>(v)), 32);
                }
            },
            initId);
        for (int i = 0; i < 3; i++) Frame();
    };
    viewpoint(viewer->gameInitId, true);
    EXPECT_EQ(asyncRepeater.ViewPoints()[0].followedClient, 3);
    viewpoint(viewer->gameInitId, false);
    EXPECT_EQ(asyncRepeater.ViewPoints()[0].followedClient, -1);
    EXPECT_EQ(asyncRepeater.ViewPoints()[0].origin, hxVec3(10.0f, -20.0f, 30.5f));
    // A viewer still loading its map is not listened to.
    viewpoint(GAME_INIT_ID_MAP_LOAD, true);
    EXPECT_EQ(asyncRepeater.ViewPoints()[0].followedClient, -1);
    EXPECT_EQ(asyncRepeater.GetViewer(0)->state, SCS_INGAME);
}

// As on the server: another port of a viewer's address takes its stream only once the viewer's
// own port has been quiet.
TEST_F(AsyncRelayTest, AnotherPortTakesTheStreamOnlyOfAQuietViewer) {
    auto viewer = Viewer(4550);
    ASSERT_EQ(Watch(*viewer), 32);
    hxUdpPort stranger;
    ASSERT_TRUE(stranger.Open(-1));
    int forgedSequence = 0x7FFFFF00;
    auto forge = [&] {
        uint8_t buffer[64];
        hxBitMsg forged;
        forged.Init(buffer, sizeof(buffer));
        forged.BeginWriting();
        forged.WriteBits(viewer->clientId, -16);
        forged.WriteBits(forgedSequence++, 32);
        forged.WriteBits(0, 16);
        forged.WriteBits(0, 32);
        stranger.SendPacket(viewer->ServerAddress(), buffer, forged.curSize);
        for (int i = 0; i < 4; i++) Frame();
    };
    auto streamed = [&] {
        int count = 0;
        uint8_t in[MAX_MESSAGE_SIZE];
        hxNetAddress from;
        int size = 0;
        while (stranger.ReceivePacketBlocking(from, in, size, sizeof(in), 20)) {
            count += size >= 2 && !(in[0] == 0xFF && in[1] == 0xFF);
        }
        return count;
    };
    viewer->SendEmpty();
    forge();
    EXPECT_EQ(streamed(), 0);
    fakeNow += CHANNEL_PORT_CHANGE_QUIET_MS + 100;
    forge();
    EXPECT_GT(streamed(), 0);
}

TEST_F(AsyncRelayTest, AViewerGuidInTheFormOfAnAddressBanIsDropped) {
    auto viewer = Viewer(4560);
    viewer->guid = "ip:0A000005";
    ASSERT_EQ(Watch(*viewer), 32);
    ASSERT_NE(asyncRepeater.GetViewer(0), nullptr);
    EXPECT_STREQ(asyncRepeater.GetViewer(0)->guid, "");
}

// A viewer's integers and floats at the ends of their ranges: a ping reply of a time the relay
// cannot have sent, a viewpoint of a frame it has not run or of no point change nothing, and
// no sum overflows in the frames after them (the sanitizer build halts on one).
TEST_F(AsyncRelayTest, ExtremeValuesFromAViewerAreDropped) {
    auto viewer = Viewer(4600);
    ASSERT_EQ(Watch(*viewer), 32);
    auto viewpoint = [](std::function<int()> frame, float x) {
        return [=](hxBitMsg& m) {
            m.WriteBits(CLIENT_UNREL_VIEW_ORIGIN, 8);
            m.WriteBits(frame(), 32);
            m.WriteBits(0, 1);
            for (float v : {x, 2.0f, 3.0f}) m.WriteBits(int32_t(std::bit_cast<uint32_t>(v)), 32);
        };
    };
    auto pingReply = [](int time) {
        return [=](hxBitMsg& m) {
            m.WriteBits(CLIENT_UNREL_PING_REPLY, 8);
            m.WriteBits(time, 32);
        };
    };
    auto now = [] { return asyncRepeater.GetGameFrame(); };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* what;
        std::function<void(hxBitMsg&)> body;
    } cases[] = {
        {"ping reply of the oldest time", pingReply(INT_MIN)},
        {"ping reply of the latest time", pingReply(INT_MAX)},
        {"viewpoint of the largest frame", viewpoint([] { return INT_MAX; }, 1.0f)},
        {"viewpoint of the smallest frame", viewpoint([] { return INT_MIN; }, 1.0f)},
        {"viewpoint of the next frame", viewpoint([now] { return now() + 1; }, 1.0f)},
        {"viewpoint of a frame before the first", viewpoint([] { return -1; }, 1.0f)},
        {"viewpoint at no number", viewpoint(now, nan)},
        {"viewpoint at no end", viewpoint(now, -inf)},
    };
    const hxRepeaterViewer& record = *asyncRepeater.GetViewer(0);
    const int ping = record.ping;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int frameBehind = asyncRepeater.GetGameFrame() - record.viewerFrame;
        viewer->Send(c.body);
        for (int i = 0; i < 5; i++) Frame();
        EXPECT_EQ(record.state, SCS_INGAME);
        EXPECT_EQ(record.ping, ping);
        EXPECT_EQ(asyncRepeater.GetGameFrame() - record.viewerFrame, frameBehind);
        EXPECT_EQ(asyncRepeater.ViewPoints()[0].origin, hxVec3(0.0f, 0.0f, 0.0f));
    }
    // A frame the relay has run is taken.
    viewer->Send(viewpoint(now, 1.0f));
    for (int i = 0; i < 2; i++) Frame();
    EXPECT_EQ(asyncRepeater.ViewPoints()[0].origin, hxVec3(1.0f, 2.0f, 3.0f));

    // A rate of nothing takes the server's limit.
    auto other = Viewer(4601);
    other->rate = INT_MIN;
    ASSERT_EQ(Watch(*other), 32);
    ASSERT_NE(asyncRepeater.GetViewer(1), nullptr);
    EXPECT_EQ(asyncRepeater.GetViewer(1)->rate, 10000);
}

// The relay keeps time by the process clock, which wraps after 24.8 days of running: a relay left
// running that long keeps its viewers across the wrap and still beats once in five minutes,
// where the turned-over comparisons dropped every viewer and beat in every frame.
TEST_F(AsyncRelayTest, TheClockWrapDropsNoViewerAndFloodsNoMaster) {
    hxRealCVars::Set("net_master0", "127.0.0.1:9");
    hxRealCVars::Set("net_LANRepeater", "0");
    fakeNow = INT_MAX - 20000;
    Frame();
    auto viewer = Viewer(4650);
    ASSERT_EQ(Watch(*viewer), 32);
    TestCommon().Clear();
    const int frames = 70000 / 16;
    for (int i = 0; i < frames; i++) {
        fakeNow = Sys_MsBetween(-16, fakeNow);
        asyncServer.RunFrame();
        asyncRepeater.RunFrame(false);
        if (i % 32 == 0) {
            viewer->SendEmpty();
            while (viewer->Poll()) {
            }
        }
    }
    ASSERT_LT(fakeNow, 0);
    ASSERT_NE(asyncRepeater.GetViewer(0), nullptr);
    EXPECT_EQ(asyncRepeater.GetViewer(0)->state, SCS_INGAME);
    const std::string& printed = TestCommon().printed;
    int beats = 0;
    for (size_t at = printed.find("Sending heartbeat"); at != std::string::npos;
         at = printed.find("Sending heartbeat", at + 1))
        beats++;
    EXPECT_LE(beats, 2);
    hxRealCVars::Set("net_master0", "");
}

// One internet host holds at most "net_serverMaxClientsPerAddress" viewer slots, as it does
// player slots; a viewer of that host coming back still gets its own slot.
TEST_F(AsyncRelayTest, OneHostHoldsAtMostItsShareOfViewerSlots) {
    hxRealCVars::Set("net_serverMaxClientsPerAddress", "2");
    hxRealCVars::Set("net_forceInternet", "1");
    auto first = Viewer(4700);
    auto second = Viewer(4701);
    auto third = Viewer(4702);
    ASSERT_EQ(Watch(*first), 32);
    ASSERT_EQ(Watch(*second), 32);
    TestCommon().Clear();
    EXPECT_EQ(third->Connect(), -1);
    EXPECT_NE(TestCommon().printed.find("viewer refused, 2 viewers already connected from that address"),
              std::string::npos);
    int inUse = 0;
    for (int i = 0; i < 3; i++) inUse += asyncRepeater.GetViewer(i)->state >= SCS_PUREWAIT;
    EXPECT_EQ(inUse, 2);

    fakeNow += 2500;   // past the too-soon reconnect
    EXPECT_EQ(first->Connect(), 32);
    // Counted from the LAN, the same host is not held back.
    hxRealCVars::Set("net_forceInternet", "0");
    fakeNow += 1100;
    EXPECT_EQ(third->Connect(), 32);
    hxRealCVars::Set("net_serverMaxClientsPerAddress", "4");
}

// A viewer's messages of unknown type print a burst of lines in each window, not one per packet.
TEST_F(AsyncRelayTest, AViewersUnknownMessagesPrintABurst) {
    auto viewer = Viewer(4750);
    ASSERT_EQ(Watch(*viewer), 32);
    // The relay outlives each test: its lines begin a window of their own.
    fakeNow += PEER_REPORT_WINDOW_MS;
    TestCommon().Clear();
    constexpr int sent = 20;
    for (int i = 0; i < sent; i++) {
        viewer->Send([](hxBitMsg& m) { m.WriteBits(77, 8); });
        Frame();
    }
    const std::string& printed = TestCommon().printed;
    int lines = 0;
    for (size_t at = printed.find("unknown unreliable message 77 from viewer 0"); at != std::string::npos;
         at = printed.find("unknown unreliable message 77 from viewer 0", at + 1))
        lines++;
    EXPECT_EQ(lines, PEER_REPORT_BURST);
    EXPECT_EQ(asyncRepeater.GetViewer(0)->state, SCS_INGAME);
}

TEST_F(AsyncRelayTest, ListingsAndKicks) {
    auto viewer = Viewer(4300);
    ASSERT_EQ(Watch(*viewer), 32);
    TestCommon().Clear();
    cmdSystem->BufferCommandText(CMDMODE_NOW, "listViewers");
    EXPECT_NE(TestCommon().printed.find(" 0  in game   ???\n"), std::string::npos) << TestCommon().printed;
    cmdSystem->BufferCommandText(CMDMODE_NOW, "kickViewer 7");
    EXPECT_NE(TestCommon().printed.find("usage: kickViewer <viewer number> [ban]\n"), std::string::npos);
    cmdSystem->BufferCommandText(CMDMODE_NOW, "kickViewer 0");
    EXPECT_EQ(Drops(*viewer), std::vector<std::string>{"#str_107134"});
    TestCommon().Clear();
    cmdSystem->BufferCommandText(CMDMODE_NOW, "listViewers");
    EXPECT_NE(TestCommon().printed.find(" 0  zombie    ???\n"), std::string::npos) << TestCommon().printed;
    cmdSystem->BufferCommandText(CMDMODE_NOW, "listRelayInfo");
    EXPECT_NE(TestCommon().printed.find("relaying locally. server port: " + std::to_string(asyncServer.GetPort()) +
                                        ", local relay port: " + std::to_string(asyncRepeater.GetPort())),
              std::string::npos);
    EXPECT_NE(TestCommon().printed.find("0 relays connected\n"), std::string::npos);

    // Killed, the relay answers no more and its commands say so.
    asyncRepeater.Kill();
    TestCommon().Clear();
    cmdSystem->BufferCommandText(CMDMODE_NOW, "listViewers");
    EXPECT_EQ(TestCommon().printed, "repeater is not running\n");
    hxRealCVars::Set("si_gameType", "SinglePlayer");
    cmdSystem->BufferCommandText(CMDMODE_NOW, "spawnRepeater");
    EXPECT_FALSE(asyncRepeater.IsActive());
    hxRealCVars::Set("si_gameType", "DM");
    cmdSystem->BufferCommandText(CMDMODE_NOW, "spawnRepeater");
    EXPECT_TRUE(asyncRepeater.IsActive());
}

// A viewer that sent no GUID cannot be banned: the kick still drops it, as a plain kick, and the
// missing GUID is a developer's note.
TEST_F(AsyncRelayTest, ABanOfAViewerWithoutAGuidKicksIt) {
    auto viewer = Viewer(4310);
    viewer->guid = "";
    ASSERT_EQ(Watch(*viewer), 32);
    TestCommon().Clear();
    cmdSystem->BufferCommandText(CMDMODE_NOW, "kickViewer 0 BAN");
    EXPECT_EQ(Drops(*viewer), std::vector<std::string>{"#str_107134"});
    EXPECT_NE(TestCommon().developerPrinted.find(
                  "hxMultiplayerGame::HandleServerAdminBanPlayer:  viewer 0 had bad guid!\n"),
              std::string::npos)
        << TestCommon().printed;
}

// What an upstream server broadcasts reaches the relay's viewers: user information, another
// client's drop and the GUID table; the relay's own drop and the link's other messages do not.
TEST_F(AsyncRelayTest, TheUpstreamsBroadcastsReachTheViewers) {
    auto viewer = Viewer(4400);
    ASSERT_EQ(Watch(*viewer), 32);
    const struct {
        std::vector<uint8_t> bytes;
        bool passed;
    } cases[] = {
        {{SERVER_REL_USER_INFO, 3, 0, 0, 0, 0, 0}, true},
        {{SERVER_REL_SYNCED_VARS, 0, 0}, true},
        {{SERVER_REL_CLIENT_DROPPED, 5, 0, 0, 0, 'x', 0}, true},
        {{SERVER_REL_CLIENT_DROPPED, REPEATER_CLIENT_NUM, 0, 0, 0, 'x', 0}, false},
        {{SERVER_REL_GUID_LIST, 0, 'A', 'B', 'C', 0, 7, 'D', 0}, true},
        {{SERVER_REL_APPLY_SNAPSHOT, 1, 0, 0, 0}, false},
    };
    for (const auto& c : cases) {
        hxBitMsg msg;
        std::vector<uint8_t> bytes = c.bytes;
        msg.Init(bytes.data(), int(bytes.size()));
        msg.curSize = int(bytes.size());
        msg.BeginReading();
        asyncRepeater.ForwardUpstreamReliable(msg);
        bool seen = false;
        for (int i = 0; i < 10 && !seen; i++) {
            auto packet = viewer->Receive(1);
            if (!packet) continue;
            for (auto& r : packet->reliable) seen = seen || r == c.bytes;
        }
        EXPECT_EQ(seen, c.passed) << int(c.bytes[0]) << " " << int(c.bytes[1]);
    }
}

// The server's broadcasts reach the viewers whole: a viewer joined late never had the base of a
// delta. The GUID of a newly entered player reaches them too.
TEST_F(AsyncRelayTest, TheServersBroadcastsReachTheViewersWhole) {
    auto viewer = Viewer(4500);
    ASSERT_EQ(Watch(*viewer), 32);
    std::vector<std::vector<uint8_t>> got;
    const auto collect = [&] {
        for (int i = 0; i < 10; i++) {
            auto packet = viewer->Receive(1);
            if (!packet) continue;
            for (auto& r : packet->reliable) {
                if (!r.empty() && (r[0] == SERVER_REL_USER_INFO || r[0] == SERVER_REL_GUID_LIST)) got.push_back(r);
            }
        }
    };
    hxDict info;
    info.Set("ui_name", "first");
    asyncServer.SendUserInfoBroadcast(3, info, false);
    info.Set("ui_name", "second");
    asyncServer.SendUserInfoBroadcast(3, info, false);
    asyncServer.SendGuids(3);
    collect();
    int userInfos = 0, guidLists = 0;
    for (const auto& r : got) {
        ASSERT_GE(r.size(), 3u);
        EXPECT_EQ(r[1], 3);
        if (r[0] == SERVER_REL_GUID_LIST) {
            guidLists++;
            continue;
        }
        userInfos++;
        // The delta flag is the first bit after the client number.
        EXPECT_EQ(r[2] & 1, 0) << "message " << userInfos;
        hxBitMsg msg;
        std::vector<uint8_t> bytes = r;
        msg.Init(bytes.data(), int(bytes.size()));
        msg.curSize = int(bytes.size());
        msg.BeginReading();
        msg.ReadBits(8);
        msg.ReadBits(8);
        msg.ReadBits(1);
        msg.ReadBits(32);
        hxDict read;
        msg.ReadDictDelta(read, nullptr);
        EXPECT_STREQ(read.GetString("ui_name"), userInfos == 1 ? "first" : "second");
    }
    EXPECT_EQ(userInfos, 2);
    EXPECT_EQ(guidLists, 1);
}

// The network layer's end stops the server before the relay: the viewers hear that the players
// left before they are dropped themselves.
TEST_F(AsyncRelayTest, AtTheEndTheViewersHearOfThePlayersFirst) {
    TestClient player(asyncServer.GetPort(), Pump(), Now(), Checksum());
    ASSERT_EQ(player.Connect(), 0);
    player.SendEmpty();
    auto viewer = Viewer(4600);
    ASSERT_EQ(Watch(*viewer), 32);
    hxAsyncNetwork::Shutdown();
    std::vector<int> dropped;
    for (int i = 0; i < 10; i++) {
        auto packet = viewer->Receive(1);
        if (!packet) continue;
        for (auto& r : packet->reliable) {
            if (r.size() < 5 || r[0] != SERVER_REL_CLIENT_DROPPED) continue;
            dropped.push_back(r[1]);
        }
    }
    EXPECT_EQ(dropped, (std::vector<int>{0, REPEATER_CLIENT_NUM}));
}

TEST_F(AsyncRelayTest, NothingToRepeatEndsTheRelay) {
    // The server's end halts the session, and the relay spawned with it goes along.
    asyncServer.Kill();
    EXPECT_FALSE(asyncRepeater.IsActive());
    // A relay with no source at all kills itself at its first frame.
    asyncRepeater.Spawn();
    ASSERT_TRUE(asyncRepeater.IsActive());
    Frame();
    EXPECT_FALSE(asyncRepeater.IsActive());
    EXPECT_NE(TestCommon().printed.find("Nothing to repeat - killing repeater\n"), std::string::npos);
}

// A map change that fails ends the server with the whole session: the relay spawned with it and
// a server-side network demo it records end at once, the recording closed whole.
TEST_F(AsyncRelayTest, AFailedMapChangeEndsTheRelayAndTheServerDemo) {
    const int openFiles = TestFileSystem().openFiles;
    ASSERT_TRUE(hxNetDemo::StartRecording(nullptr));
    ASSERT_EQ(netDemo.State(), DEMO_RECORDING);
    const std::string name = netDemo.FileName();
    hxRefusingMapGame refusing;
    hxGame* const saved = game;
    game = &refusing;
    asyncServer.ExecuteMapChange();
    game = saved;
    EXPECT_FALSE(asyncServer.IsActive());
    EXPECT_NE(TestCommon().printed.find("does not suit game type"), std::string::npos);
    EXPECT_FALSE(asyncRepeater.IsActive());
    EXPECT_EQ(netDemo.State(), 0);
    EXPECT_NE(TestCommon().printed.find("stopped network demo recording. '" + name + "' is "), std::string::npos)
        << TestCommon().printed;
    EXPECT_EQ(TestFileSystem().openFiles, openFiles);
    // A recording left open would be the next case's.
    if (netDemo.State() != 0) netDemo.Stop();
}

}  // namespace

namespace {

// A pure relay with two referenced paks and one game-code pak.
class AsyncRelayPureTest : public AsyncRelayTest {
protected:
    bool Pure() const override { return true; }
    void SetUp() override {
        TestFileSystem().pureChecksums = {0x1111, 0x2222};
        TestFileSystem().gamePakChecksums = {0x3333};
        TestFileSystem().paksByChecksum = {{0x1111, {"pak001.pk4", 100}}, {0x2222, {"pak002.pk4", 200}}};
        AsyncRelayTest::SetUp();
    }
    void TearDown() override {
        AsyncRelayTest::TearDown();
        hxRealCVars::Set("si_pure", "0");
        TestFileSystem().pureChecksums.clear();
        TestFileSystem().gamePakChecksums.clear();
        TestFileSystem().paksByChecksum.clear();
    }
    // The viewer's answer to the pure list: its paks in that order, then its game pak.
    static void SendPaks(TestClient& viewer, int challenge, std::initializer_list<int32_t> paks) {
        viewer.SendOutOfBand("pureClient", [&](hxBitMsg& m) {
            m.WriteBits(challenge, 32);
            m.WriteBits(viewer.clientId, -16);
            for (int32_t c : paks) m.WriteBits(c, 32);
            m.WriteBits(0, 32);
            m.WriteBits(0x3333, 32);
        });
    }
};

}  // namespace

TEST_F(AsyncRelayPureTest, ViewersAndSelfDeclaredRelaysPassThePureCheck) {
    // A viewer that says it is a relay, without the relay password, is checked like any viewer.
    auto viewer = Viewer(4400);
    viewer->SendOutOfBand("challenge", [&](hxBitMsg& m) {
        m.WriteBits(4400, 32);
        m.WriteBits(1, 8);
    });
    auto answer = viewer->ReceiveOutOfBand();
    ASSERT_TRUE(answer);
    const int challenge = answer->msg.ReadBits(32);
    viewer->SendConnect(challenge);
    answer = viewer->ReceiveOutOfBand();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->command, "pureServer");

    // Its download request is answered as the server answers one: no game, no downloads.
    viewer->SendOutOfBand("downloadRequest", [&](hxBitMsg& m) {
        m.WriteBits(challenge, 32);
        m.WriteBits(4400, -16);
        m.WriteBits(9, 32);
        m.WriteBits(0, 32);
        m.WriteBits(0x1111, 32);
        m.WriteBits(0, 32);
    });
    answer = viewer->ReceiveOutOfBand();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->command, "downloadInfo");
    EXPECT_EQ(answer->msg.ReadBits(32), 9);
    EXPECT_EQ(answer->msg.ReadBits(8), 3);
    // Two places, the game pak's empty: one pak found.
    EXPECT_NE(TestCommon().printed.find("got download request for 1 paks - ;pak001.pk4\n"), std::string::npos)
        << TestCommon().printed;

    // Paks in another order are refused; the right list lets the next connect through.
    SendPaks(*viewer, challenge, {0x2222, 0x1111});
    answer = viewer->ReceiveOutOfBand();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->msg.ReadBits(32), PRINT_REFUSAL);
    EXPECT_EQ(ReadText(answer->msg), "pak missing ( 0x1111 - pak001.pk4 )\n");
    SendPaks(*viewer, challenge, {0x1111, 0x2222});
    EXPECT_FALSE(viewer->ReceiveOutOfBand(3));
    EXPECT_EQ(viewer->Connect(challenge), 32);
    // Not taken for a relay: listed as none.
    TestCommon().Clear();
    viewer->SendEmpty();
    for (int i = 0; i < 4; i++) Frame();
    cmdSystem->BufferCommandText(CMDMODE_NOW, "listRelayInfo");
    EXPECT_NE(TestCommon().printed.find("0 relays connected\n"), std::string::npos);
}

// A relay watching a pure relay loads each new map with the paks it must use: the map change
// sends it the new pure list like any viewer, and it goes on without waiting for its answer.
TEST_F(AsyncRelayPureTest, ARelayViewerGetsThePureListOfEachNewMap) {
    hxRealCVars::Set("g_repeaterPassword", "relay-secret");
    auto relay = Viewer(4410);
    relay->asRelay = true;
    relay->privatePassword = "relay-secret";
    const int challenge = relay->Challenge();
    relay->SendConnect(challenge);
    auto answer = relay->ReceiveOutOfBand();
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->command, "pureServer");
    SendPaks(*relay, challenge, {0x1111, 0x2222});
    EXPECT_FALSE(relay->ReceiveOutOfBand(3));
    ASSERT_EQ(relay->Connect(challenge), 32);
    relay->SendEmpty();
    for (int i = 0; i < 4; i++) Frame();
    ASSERT_NE(asyncRepeater.GetViewer(0), nullptr);
    ASSERT_TRUE(asyncRepeater.GetViewer(0)->isRelay);

    const int oldInitId = relay->gameInitId;
    asyncServer.ExecuteMapChange();
    hxRealCVars::Set("g_repeaterPassword", "");
    ASSERT_TRUE(asyncRepeater.IsActive());
    int pureInitId = 0;
    bool gotPure = false;
    // Until the viewer's next empty message, which carries the reliable ones, half a second on.
    for (int i = 0; i < 60 && !gotPure; i++) {
        auto packet = relay->Receive(1);
        if (!packet) continue;
        for (auto& r : packet->reliable) {
            if (r.empty() || r[0] != SERVER_REL_PURE_LIST) continue;
            hxBitMsg msg;
            msg.Init(r.data(), int(r.size()));
            msg.curSize = int(r.size());
            msg.BeginReading();
            msg.ReadBits(8);
            pureInitId = msg.ReadBits(32);
            gotPure = true;
        }
    }
    ASSERT_TRUE(gotPure);
    EXPECT_NE(pureInitId, oldInitId);
    // A relay is not held back until it answers.
    EXPECT_EQ(asyncRepeater.GetViewer(0)->state, SCS_CONNECTED);
}
