// The player of a server that runs in a program with a window: slot 0, fed from the machine's
// own input, told to the game and to the joining clients; a dedicated server has none.
#include "framework/async/AsyncServer.h"

#include "baselib/msg/BitMsg.h"
#include "framework/console/CVar.h"
#include "framework/GameBinding.h"
#include "framework/UsercmdGen.h"
#include "framework/async/AsyncMessages.h"
#include "framework/decl/DeclManager.h"
#include "tests/framework/async/AsyncServerFixture.h"
#include "tests/framework/async/AsyncTestClient.h"
#include "tests/support/FakeNetworkRoles.h"
#include "tests/support/NullGame.h"
#include "tests/support/RealCVars.h"
#include "tests/support/ScriptedUsercmdGen.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

// The engine's game-frame timing, printed by "com_speeds".
extern int timeGameFrame;
// The engine's word on whether the game frame being run is the batch's last.
extern bool lastGameFrame;

namespace {

hxCVar ui_localTestHand("ui_localTestHand", "left", CVF_USER_INFO, "a user-info setting of the host");

// What the server tells the game about its players.
class PlayerRecordingGame final : public hxNullGame {
public:
    void Init(hxGameAllocFn, hxGameFreeFn, hxGameBlockSizeFn) override {}
    void Shutdown() override {}
    bool IsMapCompatibleWithGameType(const char*, const char*) override { return true; }
    void SetLocalClientNum(int n) override { localNums.push_back(n); }
    void Forget() {
        localNums.clear();
        connected.clear();
        entered.clear();
        dropped.clear();
        reliableFrom.clear();
        reliableSize.clear();
        hostHand.clear();
        hostCmds.clear();
        friends.clear();
    }
    hxDict* SetClientUserInfo(int n, const hxDict* info, bool) override {
        if (n == 0 && info != nullptr) hostHand.push_back(info->GetString("ui_localTestHand"));
        return n == 0 && correctHost ? &hostCorrection : nullptr;
    }
    bool correctHost = false;
    hxDict hostCorrection;   // what the game makes of the host's user info while correctHost
    void ServerClientConnect(int n, const char*) override { connected.push_back(n); }
    void SetClientGuid(int n, const char* guid) override {
        if (n >= 0 && n < 32) guids[n] = guid != nullptr ? guid : "(null)";
    }
    std::string guids[32];
    void ServerClientEnterGame(int n) override { entered.push_back(n); }
    void ServerClientDrop(int n) override { dropped.push_back(n); }
    void SetFriend(int n, bool isFriend) override { friends.emplace_back(n, isFriend); }
    std::vector<std::pair<int, bool>> friends;
    void ServerProcessClientReliableMessage(int n, const hxBitMsg* msg) override {
        reliableFrom.push_back(n);
        reliableSize.push_back(msg != nullptr ? msg->curSize : -1);
    }
    hxGameReturn RunFrame(const hxUserCmd* cmds, int, bool isLastFrame, int) override {
        hostCmds.push_back(cmds[0]);
        lastFrames.push_back({isLastFrame, lastGameFrame});
        if (clock != nullptr) *clock += frameCostMs;
        return hxGameReturn{};
    }
    int frameCostMs = 0;     // how long each game frame takes on the test's clock
    int* clock = nullptr;

    std::vector<int> localNums, connected, entered, dropped, reliableFrom, reliableSize;
    std::vector<std::string> hostHand;
    std::vector<hxUserCmd> hostCmds;
    std::vector<std::pair<bool, bool>> lastFrames;   // the game's last-frame flag, the engine's
};

class AsyncServerLocalClientTest : public AsyncServerFixture {
protected:
    void SetUp() override {
        AsyncServerFixture::SetUp();
        hxRealCVars::Set("com_syncGameFrame", "0");
        hxRealCVars::Set("com_guid", "HOSTGUID123");
        hxRealCVars::Set("ui_localTestHand", "left");
        const int free = FreePort();
        ASSERT_NE(free, 0);
        hxRealCVars::Set("net_port", std::to_string(free).c_str());
        savedGame = game;
        game = &recorder;
        recorder.clock = &fakeNow;
        savedInput = usercmdGen;
        usercmdGen = &input;
    }
    void TearDown() override {
        if (server) server->Kill();
        server.reset();
        usercmdGen = savedInput;
        game = savedGame;
        hxRealCVars::Set("net_serverDedicated", "1");
        AsyncServerFixture::TearDown();
    }
    void Spawn(const char* dedicated) {
        hxRealCVars::Set("net_serverDedicated", dedicated);
        server = std::make_unique<hxAsyncServer>();
        server->Spawn();
        ASSERT_TRUE(server->IsActive());
    }
    void Frames(int count) {
        for (int i = 0; i < count; i++) {
            fakeNow += 16;
            server->RunFrame();
        }
    }
    static uint32_t Checksum() { return declManager != nullptr ? declManager->GetChecksum() : 0; }

    PlayerRecordingGame recorder;
    hxScriptedUsercmdGen input;
    hxGame* savedGame = nullptr;
    hxUsercmdGen* savedInput = nullptr;
    std::unique_ptr<hxAsyncServer> server;
};

}  // namespace

TEST_F(AsyncServerLocalClientTest, TheHostHasSlotZeroOnlyWithoutDedicatedServing) {
    struct Case {
        const char* dedicated;
        int local;
        int slotState;
        std::vector<int> entered;
        int firstRemoteSlot;
    };
    const Case cases[] = {
        {"0", 0, SCS_INGAME, {0}, 1},
        {"1", -1, SCS_FREE, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dedicated);
        recorder.Forget();
        Spawn(c.dedicated);
        EXPECT_EQ(server->GetLocalClientNum(), c.local);
        EXPECT_EQ(server->GetClientState(0), c.slotState);
        ASSERT_FALSE(recorder.localNums.empty());
        EXPECT_EQ(recorder.localNums.back(), c.local);
        EXPECT_EQ(recorder.entered, c.entered);
        if (c.local == 0) {
            EXPECT_STREQ(server->GetClientGUID(0), "HOSTGUID123");
            EXPECT_EQ(recorder.connected, std::vector<int>{0});
            ASSERT_FALSE(recorder.hostHand.empty());
            EXPECT_EQ(recorder.hostHand.back(), "left");
        }
        auto port = server->GetPort();
        TestClient client(port, [this] { Frames(1); }, [] { return fakeNow; }, Checksum());
        EXPECT_EQ(client.Connect(), c.firstRemoteSlot);
        server->Kill();
        EXPECT_EQ(server->GetLocalClientNum(), -1);
        server.reset();
    }
}

TEST_F(AsyncServerLocalClientTest, TheHostPlaysItsOwnInput) {
    Spawn("0");
    input.forward = 127;
    recorder.hostCmds.clear();
    Frames(4);
    ASSERT_GE(recorder.hostCmds.size(), 3u);
    const int frame = server->GetGameFrame() - 1;
    const hxUserCmd& last = recorder.hostCmds.back();
    EXPECT_EQ(last.forwardmove, 127);
    EXPECT_EQ(last.gameFrame, frame);
    EXPECT_EQ(last.gameTime, frame * 16);
    EXPECT_EQ(server->Client(0)->pendingCmdFrame, frame);
    const int moved = server->Client(0)->lastInputTime;

    // Forward released: a different command is input again; held still, the idle time grows.
    input.forward = 0;
    Frames(1);
    EXPECT_EQ(recorder.hostCmds.back().forwardmove, 0);
    const int released = server->Client(0)->lastInputTime;
    EXPECT_GT(released, moved);
    Frames(10);
    EXPECT_EQ(server->Client(0)->lastInputTime, released);
    // The host never times out, having no packets to send.
    EXPECT_EQ(server->Client(0)->lastPacketTime, server->GetServerTime());
}

TEST_F(AsyncServerLocalClientTest, HostReliableMessagesAndSettingsReachTheGameAndOthers) {
    Spawn("0");
    uint8_t buffer[16];
    hxBitMsg msg;
    msg.Init(buffer, sizeof(buffer));
    msg.BeginWriting();
    msg.WriteBits(42, 8);
    msg.WriteBits(7, 16);
    server->LocalClientSendReliableMessage(msg);
    EXPECT_EQ(recorder.reliableFrom, std::vector<int>{0});
    EXPECT_EQ(recorder.reliableSize, std::vector<int>{3});

    TestClient client(server->GetPort(), [this] { Frames(1); }, [] { return fakeNow; }, Checksum());
    ASSERT_EQ(client.Connect(), 1);
    client.SendEmpty();
    Frames(3);
    ASSERT_EQ(server->GetClientState(1), SCS_INGAME);

    // A changed setting of the host: the game has it in the next frame, the joined client too.
    hxRealCVars::Set("ui_localTestHand", "right");
    bool toldClient = false;
    for (int i = 0; i < 40 && !toldClient; i++) {
        client.SendEmpty();
        auto packet = client.Receive(1);
        if (!packet) continue;
        for (auto& r : packet->reliable) {
            if (r.size() < 2 || r[0] != SERVER_REL_USER_INFO || r[1] != 0) continue;
            const std::string text(r.begin(), r.end());
            if (text.find("right") != std::string::npos) toldClient = true;
        }
    }
    EXPECT_TRUE(toldClient);
    ASSERT_FALSE(recorder.hostHand.empty());
    EXPECT_EQ(recorder.hostHand.back(), "right");
}

// With "com_speeds" the game frames' time goes into the engine's timing.
TEST_F(AsyncServerLocalClientTest, TimedGameFramesAddToTheEngineTiming) {
    Spawn("0");
    recorder.frameCostMs = 3;
    for (const bool timed : {false, true}) {
        hxRealCVars::Set("com_speeds", timed ? "1" : "0");
        timeGameFrame = 0;
        const size_t before = recorder.hostCmds.size();
        Frames(4);
        const int frames = int(recorder.hostCmds.size() - before);
        ASSERT_GT(frames, 0);
        EXPECT_EQ(timeGameFrame, timed ? 3 * frames : 0) << timed;
    }
    hxRealCVars::Set("com_speeds", "0");
    recorder.frameCostMs = 0;
    timeGameFrame = 0;
}

// In a batch of game frames the engine core knows which one is the last, the one the game is
// told is; between batches its flag stands.
TEST_F(AsyncServerLocalClientTest, TheEngineKnowsTheBatchsLastGameFrame) {
    Spawn("0");
    Frames(2);
    for (const int msec : {16, 50, 90}) {
        SCOPED_TRACE(msec);
        recorder.lastFrames.clear();
        lastGameFrame = false;
        fakeNow += msec;
        server->RunFrame();
        ASSERT_FALSE(recorder.lastFrames.empty());
        if (msec > 16) {
            EXPECT_GT(recorder.lastFrames.size(), 1u);
        }
        for (size_t i = 0; i < recorder.lastFrames.size(); i++) {
            EXPECT_EQ(recorder.lastFrames[i].first, i + 1 == recorder.lastFrames.size()) << i;
            EXPECT_EQ(recorder.lastFrames[i].second, recorder.lastFrames[i].first) << i;
        }
        EXPECT_TRUE(lastGameFrame);
    }
}

// The game corrects the host's user info: the host's own settings take the correction.
TEST_F(AsyncServerLocalClientTest, TheHostsSettingsFollowTheGamesCorrection) {
    Spawn("0");
    ASSERT_EQ(server->GetLocalClientNum(), 0);
    recorder.hostCorrection.Set("ui_localTestHand", "middle");
    recorder.hostCorrection.Set("si_notAUserSetting", "x");
    recorder.correctHost = true;
    hxDict info;
    info.Set("ui_localTestHand", "right");
    server->SendUserInfoBroadcast(0, info, false);
    recorder.correctHost = false;
    EXPECT_STREQ(cvarSystem->GetCVarString("ui_localTestHand"), "middle");
    EXPECT_EQ(cvarSystem->FindCVar("si_notAUserSetting"), nullptr);
    EXPECT_EQ(cvarSystem->GetModifiedFlags() & CVF_USER_INFO, 0);
}

TEST_F(AsyncServerLocalClientTest, WithoutAHostReliableMessagesAreRefused) {
    Spawn("1");
    uint8_t buffer[4];
    hxBitMsg msg;
    msg.Init(buffer, sizeof(buffer));
    msg.BeginWriting();
    msg.WriteBits(1, 8);
    server->LocalClientSendReliableMessage(msg);
    EXPECT_TRUE(recorder.reliableFrom.empty());
    EXPECT_NE(TestCommon().printed.find("LocalClientSendReliableMessage: no local client\n"), std::string::npos);
}

TEST_F(AsyncServerLocalClientTest, TheHostEntersEveryMapAndKeepsItsSlot) {
    Spawn("0");
    TestClient client(server->GetPort(), [this] { Frames(1); }, [] { return fakeNow; }, Checksum());
    ASSERT_EQ(client.Connect(), 1);
    client.SendEmpty();
    Frames(3);
    ASSERT_EQ(server->GetClientState(1), SCS_INGAME);
    recorder.Forget();

    server->ExecuteMapChange();
    EXPECT_EQ(server->GetLocalClientNum(), 0);
    EXPECT_EQ(server->GetClientState(0), SCS_INGAME);
    EXPECT_STREQ(server->GetClientGUID(0), "HOSTGUID123");
    // The visitor is told of the new map again and enters it by itself; the host at once.
    EXPECT_EQ(server->GetClientState(1), SCS_CONNECTED);
    EXPECT_EQ(recorder.connected, (std::vector<int>{0, 1}));
    EXPECT_EQ(recorder.entered, std::vector<int>{0});
    ASSERT_FALSE(recorder.localNums.empty());
    EXPECT_EQ(recorder.localNums.back(), 0);
}

// The game holds the GUID of each slot: the host's own, and what a visitor sent, cut to 11.
TEST_F(AsyncServerLocalClientTest, TheGameIsToldTheGuidOfTheHostAndOfAVisitor) {
    Spawn("0");
    EXPECT_EQ(recorder.guids[0], "HOSTGUID123");
    TestClient client(server->GetPort(), [this] { Frames(1); }, [] { return fakeNow; }, Checksum());
    ASSERT_EQ(client.Connect(), 1);
    EXPECT_EQ(recorder.guids[1], "ABCDEFGHIJK");
}

// The server's role changed by the operator between maps: the visitor in slot 0 keeps it, and a
// host who stops serving from a window leaves rather than linger in its slot.
TEST_F(AsyncServerLocalClientTest, ARoleChangeBetweenMapsKeepsTheVisitorsSlot) {
    Spawn("1");
    TestClient client(server->GetPort(), [this] { Frames(1); }, [] { return fakeNow; }, Checksum());
    ASSERT_EQ(client.Connect(), 0);
    client.SendEmpty();
    Frames(3);
    ASSERT_EQ(server->GetClientState(0), SCS_INGAME);
    const hxNetAddress visitor = server->Client(0)->channel.GetRemoteAddress();
    recorder.Forget();

    hxRealCVars::Set("net_serverDedicated", "0");
    server->ExecuteMapChange();
    EXPECT_EQ(server->GetLocalClientNum(), -1);
    EXPECT_EQ(server->GetClientState(0), SCS_CONNECTED);
    EXPECT_TRUE(Sys_CompareNetAdrBase(server->Client(0)->channel.GetRemoteAddress(), visitor));
    EXPECT_EQ(server->Client(0)->channel.GetRemoteAddress().port, visitor.port);
    EXPECT_TRUE(recorder.entered.empty());
    EXPECT_NE(TestCommon().printed.find("client 0 holds slot 0"), std::string::npos);

    // Once the visitor's slot is free the host takes it at the next map.
    server->DropClient(0, "#str_107134");
    Frames(400);   // past the zombie time-out
    ASSERT_EQ(server->GetClientState(0), SCS_FREE);
    server->ExecuteMapChange();
    EXPECT_EQ(server->GetLocalClientNum(), 0);
    EXPECT_EQ(server->GetClientState(0), SCS_INGAME);

    // Turned dedicated again, the host's player is dropped, and the game is told.
    hxRealCVars::Set("net_serverDedicated", "1");
    recorder.Forget();
    server->ExecuteMapChange();
    EXPECT_EQ(server->GetLocalClientNum(), -1);
    EXPECT_LE(server->GetClientState(0), SCS_ZOMBIE);
    EXPECT_EQ(recorder.dropped, std::vector<int>{0});
}

// The host's friends list marks a player who enters a listen server; a dedicated server, with
// nobody at the machine, tells the game nothing.
TEST_F(AsyncServerLocalClientTest, AnEnteringPlayerIsTheHostsFriendOnlyOnAListenServer) {
    // The friends list is looked up through the engine's roles: the player's slot and GUID.
    hxFakeServerRole role;
    role.slots[0].state = role.slots[1].state = SCS_INGAME;
    role.slots[0].guid = role.slots[1].guid = "ABCDEFGHIJK";
    hxScopedNetworkRoles roles(&role);
    const std::string savedFriends = cvarSystem->GetCVarString("g_friendsList");
    hxRealCVars::Set("g_friendsList", "ABCDEFGHIJK");
    const struct {
        const char* dedicated;
        int slot;
        std::vector<std::pair<int, bool>> told;
    } cases[] = {
        {"0", 1, {{1, true}}},
        {"1", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dedicated);
        Spawn(c.dedicated);
        TestClient client(server->GetPort(), [this] { Frames(1); }, [] { return fakeNow; }, Checksum());
        ASSERT_EQ(client.Connect(), c.slot);
        recorder.Forget();
        client.SendEmpty();
        Frames(3);
        ASSERT_EQ(server->GetClientState(c.slot), SCS_INGAME);
        EXPECT_EQ(recorder.friends, c.told);
        server->Kill();
        server.reset();
    }
    hxRealCVars::Set("g_friendsList", savedFriends.c_str());
}
