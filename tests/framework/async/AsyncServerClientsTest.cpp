// The server's client slots over 127.0.0.1: the handshake and its refusals, entering the game
// with its reliable messages, snapshots, reconnects, drops, zombies and time-outs, user
// commands, and what a client may ask for.
#include "framework/async/AsyncServer.h"

#include "baselib/msg/BitMsg.h"
#include "framework/decl/DeclManager.h"
#include "framework/GameBinding.h"
#include "framework/files/FileSystem.h"
#include "framework/session/Session.h"
#include "framework/async/AsyncMessages.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/async/AsyncUnreliable.h"
#include "framework/async/Demo.h"
#include "framework/async/DownloadServer.h"
#include "framework/async/MsgChannel.h"
#include "framework/async/UserCmdCoding.h"
#include "sys/Net.h"
#include "tests/framework/async/AsyncServerFixture.h"
#include "tests/framework/async/AsyncTestClient.h"
#include "tests/support/NullGame.h"
#include "tests/support/RealCVars.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// "si_map" ("testroom") is the static variable of AsyncServerTest.cpp.

class AsyncServerClientsTest : public AsyncServerFixture {
protected:
    void SetUp() override {
        AsyncServerFixture::SetUp();
        hxRealCVars::Set("net_serverZombieTimeout", "5");
        hxRealCVars::Set("net_serverClientTimeout", "60");
        const int free = FreePort();
        ASSERT_NE(free, 0);
        hxRealCVars::Set("net_port", std::to_string(free).c_str());
        server = std::make_unique<hxAsyncServer>();
        server->Spawn();
        ASSERT_TRUE(server->IsActive());
    }
    void TearDown() override {
        server->Kill();
        server.reset();
        AsyncServerFixture::TearDown();
    }
    std::function<void()> Pump() {
        return [this] {
            fakeNow += 16;
            server->RunFrame();
        };
    }
    static std::function<int()> Now() {
        return [] { return fakeNow; };
    }
    static uint32_t Checksum() { return declManager != nullptr ? declManager->GetChecksum() : 0; }
    void Frames(int count) {
        for (int i = 0; i < count; i++) {
            fakeNow += 16;
            server->RunFrame();
        }
    }
    // Frames with time passing and nobody sending.
    void Run(int ms) {
        for (int t = 0; t < ms; t += 100) {
            fakeNow += 100;
            server->RunFrame();
        }
    }
    // The client's messages until one carries a reliable message numbered id.
    std::vector<uint8_t> WaitReliable(TestClient& client, int id, int frames = 40) {
        for (int i = 0; i < frames; i++) {
            auto packet = client.Receive(1);
            if (!packet) continue;
            for (auto& r : packet->reliable) {
                if (!r.empty() && r[0] == id) return r;
            }
        }
        return {};
    }

    std::unique_ptr<hxAsyncServer> server;
};

std::string Text(const Packet& p) { return ReadText(p.msg); }

}  // namespace

TEST_F(AsyncServerClientsTest, HandshakeRefusals) {
    TestClient client(server->GetPort(), Pump(), Now(), Checksum());
    const int challenge = client.Challenge();
    ASSERT_NE(challenge, 0);
    EXPECT_EQ(client.Challenge(), challenge);   // the same number until it connects

    // Another protocol.
    client.SendConnect(challenge, 0x00020055);
    auto answer = client.Receive();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->command, "print");
    EXPECT_EQ(answer->msg.ReadBits(32), PRINT_PROTOCOL);
    EXPECT_EQ(Text(*answer), "server uses protocol 2.86\n");

    // A wrong challenge, and the right one from another port.
    client.SendConnect(challenge + 1);
    answer = client.Receive();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->msg.ReadBits(32), PRINT_BAD_CHALLENGE);
    EXPECT_EQ(Text(*answer), "#str_104840");
    TestClient other(server->GetPort(), Pump(), Now(), Checksum());
    other.SendConnect(challenge);
    answer = other.Receive();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->msg.ReadBits(32), PRINT_BAD_CHALLENGE);

    // A relay asking is refused with the game's code 3.
    client.SendOutOfBand("challenge", [](hxBitMsg& m) {
        m.WriteBits(99, 32);
        m.WriteBits(1, 8);
    });
    answer = client.Receive();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->msg.ReadBits(32), PRINT_GAME_REFUSAL);
    EXPECT_EQ(answer->msg.ReadBits(32), 3);
    EXPECT_EQ(Text(*answer), "#str_123003");
    EXPECT_EQ(server->GetNumClients(), 0);
}

// The refusals a sender gets without a valid challenge: a flood within one second is answered a
// few times only, and the next second again.
TEST_F(AsyncServerClientsTest, HandshakeRefusalsAreLimitedPerAddress) {
    struct Case {
        const char* command;
        int kind;
    };
    // Fields read past the end are zeros: protocol 0, challenge 0.
    const Case cases[] = {{"connect", PRINT_PROTOCOL}, {"pureClient", PRINT_BAD_CHALLENGE},
                          {"downloadRequest", PRINT_BAD_CHALLENGE}};
    TestClient client(server->GetPort(), Pump(), Now(), Checksum());
    for (const Case& c : cases) {
        // A frame reads one waiting packet.
        auto refusals = [&](int packets) {
            int count = 0;
            for (int i = 0; i < packets; i++) {
                fakeNow += 1;
                server->RunFrame();
            }
            while (auto got = client.Poll()) {
                count += got->outOfBand && got->command == "print" && got->msg.ReadBits(32) == c.kind;
            }
            return count;
        };
        fakeNow += hxAnswerLimiter::WINDOW_MS;
        for (int i = 0; i < 30; i++) client.SendOutOfBand(c.command, [](hxBitMsg&) {});
        EXPECT_EQ(refusals(30), hxAnswerLimiter::PER_ADDRESS) << c.command;
        fakeNow += hxAnswerLimiter::WINDOW_MS;
        client.SendOutOfBand(c.command, [](hxBitMsg&) {});
        EXPECT_EQ(refusals(1), 1) << c.command;
    }
}

TEST_F(AsyncServerClientsTest, ConnectEnterGameAndSnapshots) {
    TestClient client(server->GetPort(), Pump(), Now(), Checksum());
    ASSERT_EQ(client.Connect(), 0);
    EXPECT_EQ(client.gameInitId, server->GetGameInitId());
    EXPECT_EQ(server->GetClientState(0), SCS_CONNECTED);
    EXPECT_STREQ(server->GetClientGUID(0), "ABCDEFGHIJK");   // 11 characters kept

    client.SendEmpty();
    // Enter game: the synced variables, the port and the GUID lists come reliably.
    std::vector<std::vector<uint8_t>> reliable;
    for (int i = 0; i < 20 && reliable.size() < 4; i++) {
        auto packet = client.Receive(1);
        if (packet) reliable.insert(reliable.end(), packet->reliable.begin(), packet->reliable.end());
    }
    EXPECT_EQ(server->GetClientState(0), SCS_INGAME);
    ASSERT_GE(reliable.size(), 4u);
    EXPECT_EQ(reliable[0][0], SERVER_REL_SYNCED_VARS);
    const int port = server->GetPort();
    EXPECT_EQ(reliable[1], (std::vector<uint8_t>{SERVER_REL_ENTER_GAME, uint8_t(port), uint8_t(port >> 8), 0, 0}));
    const std::vector<uint8_t> pair = {SERVER_REL_GUID_LIST, 0, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 0};
    EXPECT_EQ(reliable[2], pair);   // this client's GUID, to every connected client
    EXPECT_EQ(reliable[3], pair);   // every connected client's, to this one

    // Snapshots: sequence numbers from 1, and with nobody else in view the single end byte.
    int sequence = 0;
    for (int i = 0; i < 40 && sequence < 2; i++) {
        auto packet = client.Receive(1);
        if (!packet || packet->outOfBand) continue;
        hxBitMsg& m = packet->msg;
        ASSERT_EQ(m.ReadBits(32), server->GetGameInitId());
        const int type = m.ReadBits(8);
        if (type != SERVER_UNREL_SNAPSHOT) continue;
        EXPECT_EQ(m.ReadBits(32), sequence + 1);
        const int frame = m.ReadBits(32);
        const int time = m.ReadBits(32);
        EXPECT_EQ(time, frame * 16);
        m.ReadBits(8);
        m.ReadBits(-16);
        EXPECT_EQ(m.ReadBits(8), CLIENT_LIST_END);
        EXPECT_EQ(m.GetRemainingReadBits(), 0);
        sequence++;
    }
    EXPECT_EQ(sequence, 2);

    // The server information lists the client.
    hxBitMsg info;
    uint8_t buffer[MAX_MESSAGE_SIZE];
    info.Init(buffer, sizeof(buffer));
    info.BeginWriting();
    server->WriteClientList(info);
    info.BeginReading();
    EXPECT_EQ(info.ReadBits(8), 0);
}

TEST_F(AsyncServerClientsTest, ReconnectTooSoonThenSameSlot) {
    TestClient client(server->GetPort(), Pump(), Now(), Checksum());
    ASSERT_EQ(client.Connect(), 0);
    TestClient second(server->GetPort(), Pump(), Now(), Checksum());
    second.clientId = 777;
    ASSERT_EQ(second.Connect(), 1);

    // Within 2000 ms the same client gets no answer at all.
    const int challenge = client.Challenge();
    client.SendConnect(challenge);
    EXPECT_FALSE(client.ReceiveOutOfBand(4));
    EXPECT_NE(TestCommon().printed.find("reconnect rejected : too soon"), std::string::npos);

    Run(2100);
    EXPECT_EQ(client.Connect(), 0);
}

TEST_F(AsyncServerClientsTest, DisconnectSilenceAndZombies) {
    TestClient client(server->GetPort(), Pump(), Now(), Checksum());
    ASSERT_EQ(client.Connect(), 0);
    client.SendEmpty();
    Frames(4);
    ASSERT_EQ(server->GetClientState(0), SCS_INGAME);

    // The client says it leaves: every connected slot is told, the slot turns zombie.
    client.SendReliable({CLIENT_REL_DISCONNECT, 'd', 'i', 's', 'c', 'o', 'n', 'n', 'e', 'c', 't', 0});
    client.SendEmpty();
    const std::vector<uint8_t> dropped = WaitReliable(client, SERVER_REL_CLIENT_DROPPED);
    ASSERT_GE(dropped.size(), 5u);
    EXPECT_EQ(std::string(dropped.begin() + 5, dropped.end() - 1), "#str_107138");
    EXPECT_EQ(server->GetClientState(0), SCS_ZOMBIE);
    EXPECT_NE(TestCommon().printed.find("client 0 #str_107138"), std::string::npos);

    // A zombie that keeps sending is not refreshed: it is freed after the zombie time-out.
    for (int i = 0; i < 40; i++) {
        client.SendEmpty();
        Run(100);
    }
    EXPECT_EQ(server->GetClientState(0), SCS_ZOMBIE);
    Run(1200);
    EXPECT_EQ(server->GetClientState(0), SCS_FREE);

    // A silent client is dropped after the client time-out.
    hxRealCVars::Set("net_serverClientTimeout", "2");
    TestClient silent(server->GetPort(), Pump(), Now(), Checksum());
    silent.clientId = 4321;
    Run(2100);
    ASSERT_EQ(silent.Connect(), 0);
    Run(2200);
    EXPECT_EQ(server->GetClientState(0), SCS_ZOMBIE);
    EXPECT_NE(TestCommon().printed.find("client 0 #str_107137"), std::string::npos);
}

// A map change gives a client the whole time-out to load the map once; a client that has sent
// nothing since is not kept by the next changes, however fast they come.
TEST_F(AsyncServerClientsTest, MapChangesDoNotKeepAVanishedClient) {
    hxRealCVars::Set("net_serverClientTimeout", "2");
    TestClient gone(server->GetPort(), Pump(), Now(), Checksum());
    gone.clientId = 1111;
    ASSERT_EQ(gone.Connect(), 0);
    gone.SendEmpty();
    Frames(4);
    ASSERT_EQ(server->GetClientState(0), SCS_INGAME);
    TestClient staying(server->GetPort(), Pump(), Now(), Checksum());
    staying.clientId = 2222;
    ASSERT_EQ(staying.Connect(), 1);

    // Each map lasts less than the time-out; the staying client sends on every map.
    struct Step {
        int runMs;
        int goneState;   // after the run, before the next map change
    };
    const Step steps[] = {{1500, SCS_CONNECTED}, {300, SCS_CONNECTED}, {300, SCS_ZOMBIE}};
    for (const Step& step : steps) {
        server->ExecuteMapChange();
        staying.gameInitId = server->GetGameInitId();
        for (int t = 0; t < step.runMs; t += 100) {
            staying.SendEmpty();
            Run(100);
        }
        EXPECT_EQ(server->GetClientState(0), step.goneState) << step.runMs;
        EXPECT_GE(server->GetClientState(1), SCS_CONNECTED) << step.runMs;
    }
    EXPECT_NE(TestCommon().printed.find("client 0 #str_107137"), std::string::npos);
    EXPECT_EQ(TestCommon().printed.find("client 1 #str_107137"), std::string::npos);
}

TEST_F(AsyncServerClientsTest, FullReliableQueueDropsTheClient) {
    TestClient client(server->GetPort(), Pump(), Now(), Checksum());
    ASSERT_EQ(client.Connect(), 0);
    std::vector<uint8_t> big(4000, 0x55);
    big[0] = SERVER_REL_GAME;
    hxBitMsg msg;
    msg.Init(big.data(), int(big.size()));
    msg.curSize = int(big.size());
    for (int i = 0; i < 100 && server->GetClientState(0) != SCS_ZOMBIE; i++) server->SendReliableMessageToClient(0, msg);
    EXPECT_EQ(server->GetClientState(0), SCS_ZOMBIE);
    EXPECT_NE(TestCommon().printed.find("client 0 #str_107136"), std::string::npos);
}

TEST_F(AsyncServerClientsTest, UnknownSenderIsToldToDisconnect) {
    TestClient stranger(server->GetPort(), Pump(), Now(), Checksum());
    const uint8_t packet[] = {0x34, 0x12, 1, 0, 0, 0, 0, 0};
    stranger.port.SendPacket(stranger.ServerAddress(), packet, sizeof(packet));
    auto answer = stranger.Receive();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->command, "disconnect");

    // A flood within one second is told a few times only (each notice is longer than the
    // packet); the next second it is told again. A frame reads one waiting packet.
    fakeNow += hxAnswerLimiter::WINDOW_MS;
    auto notices = [&](int packets) {
        int count = 0;
        for (int i = 0; i < packets; i++) {
            fakeNow += 1;
            server->RunFrame();
        }
        while (auto got = stranger.Poll()) count += got->outOfBand && got->command == "disconnect";
        return count;
    };
    for (int i = 0; i < 30; i++) stranger.port.SendPacket(stranger.ServerAddress(), packet, sizeof(packet));
    EXPECT_EQ(notices(30), hxAnswerLimiter::PER_ADDRESS);
    fakeNow += hxAnswerLimiter::WINDOW_MS;
    stranger.port.SendPacket(stranger.ServerAddress(), packet, sizeof(packet));
    EXPECT_EQ(notices(1), 1);
}

// A packet with a client's channel number and a later sequence from another port of its address
// took the client's stream: the channel follows a port that changed, and the client's own
// packets looked old from then on. A port may change only once the client's own has gone quiet.
TEST_F(AsyncServerClientsTest, AnotherPortTakesTheStreamOnlyOfAQuietClient) {
    TestClient client(server->GetPort(), Pump(), Now(), Checksum());
    ASSERT_EQ(client.Connect(), 0);
    client.SendEmpty();
    Frames(4);
    ASSERT_EQ(server->GetClientState(0), SCS_INGAME);

    hxUdpPort stranger;
    ASSERT_TRUE(stranger.Open(-1));
    int forgedSequence = 0x7FFFFF00;
    auto forge = [&] {
        uint8_t buffer[64];
        hxBitMsg forged;
        forged.Init(buffer, sizeof(buffer));
        forged.BeginWriting();
        forged.WriteBits(client.clientId, -16);
        forged.WriteBits(forgedSequence++, 32);
        forged.WriteBits(0, 16);   // no reliable part
        forged.WriteBits(0, 32);
        stranger.SendPacket(client.ServerAddress(), buffer, forged.curSize);
    };
    // Channel packets (not out-of-band ones) that reached the stranger.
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

    forge();
    Frames(4);
    EXPECT_EQ(streamed(), 0);
    client.SendEmpty();
    Frames(2);
    EXPECT_EQ(server->GetClientState(0), SCS_INGAME);

    // Quiet for longer than a router keeps a mapping waiting: the new port is the client's.
    Run(CHANNEL_PORT_CHANGE_QUIET_MS + 100);
    forge();
    Frames(4);
    EXPECT_GT(streamed(), 0);
}

// The form of an address ban is the server's own: a client sending it as its GUID is kept as one
// without a GUID, so a ban of it bans its own address and no other.
TEST_F(AsyncServerClientsTest, AGuidInTheFormOfAnAddressBanIsDropped) {
    const struct {
        const char* sent;
        const char* kept;
    } cases[] = {{"ip:0A000005", ""}, {"IP:7F000001", ""}, {"ipGUID00001", "ipGUID00001"}};
    int id = 5100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        TestClient client(server->GetPort(), Pump(), Now(), Checksum());
        client.clientId = id++;
        client.guid = c.sent;
        const int slot = client.Connect();
        ASSERT_GE(slot, 0);
        EXPECT_STREQ(server->GetClientGUID(slot), c.kept);
    }
}

TEST_F(AsyncServerClientsTest, UserCommandsAndRequests) {
    TestClient client(server->GetPort(), Pump(), Now(), Checksum());
    ASSERT_EQ(client.Connect(), 0);
    client.SendEmpty();
    Frames(4);
    ASSERT_EQ(server->GetClientState(0), SCS_INGAME);
    const int frame = server->GetGameFrame();

    auto sendCommands = [&](int newest, int count, bool truncate, int forward) {
        client.Send([&](hxBitMsg& m) {
            m.WriteBits(CLIENT_UNREL_USER_CMDS, 8);
            m.WriteBits(newest, 32);
            m.WriteBits(count, 4);
            m.WriteBits(0, 4);
            hxUserCmd previous{};
            for (int k = 0; k < count; k++) {
                hxUserCmd cmd{};
                cmd.forwardmove = int8_t(forward);
                cmd.angles[0] = int16_t(k);
                WriteUserCmdDelta(m, cmd, k == 0 ? nullptr : &previous);
                previous = cmd;
            }
            if (truncate) m.curSize -= 2;
        });
        Frames(2);
    };

    // Cut short: nothing of it is stored.
    sendCommands(frame + 3, 3, true, 5);
    EXPECT_NE(server->UserCmd(frame + 1, 0).forwardmove, 5);
    // Whole: stored at their frames.
    sendCommands(frame + 3, 3, false, 7);
    EXPECT_EQ(server->UserCmd(frame + 3, 0).forwardmove, 7);
    EXPECT_EQ(server->UserCmd(frame + 3, 0).angles[0], 2);
    // Far ahead: read and dropped, the ring keeps the frames to come.
    const int now = server->GetGameFrame();
    sendCommands(now + MAX_USERCMD_AHEAD + 50, 2, false, 9);
    EXPECT_NE(server->UserCmd(now + MAX_USERCMD_AHEAD + 50, 0).forwardmove, 9);

    // User info of a slot nobody holds, or out of range, is not sent; a connected one's is.
    client.SendReliable({CLIENT_REL_REQUEST_USER_INFO, 5});
    client.SendReliable({CLIENT_REL_REQUEST_USER_INFO, 200});
    client.SendReliable({CLIENT_REL_REQUEST_USER_INFO, 0});
    client.SendEmpty();
    int userInfos = 0;
    int about = -1;
    for (int i = 0; i < 20; i++) {
        auto packet = client.Receive(1);
        if (!packet) continue;
        for (auto& r : packet->reliable) {
            if (r[0] == SERVER_REL_USER_INFO) {
                userInfos++;
                about = r[1];
            }
        }
    }
    EXPECT_EQ(userInfos, 1);
    EXPECT_EQ(about, 0);
}

// Every integer a client sends, at the ends of the 32-bit range: what names no frame or time
// the server can have sent is dropped, the client stays in game, and no sum overflows (the
// sanitizer build halts on one).
TEST_F(AsyncServerClientsTest, ExtremeValuesFromAClientAreDropped) {
    TestClient client(server->GetPort(), Pump(), Now(), Checksum());
    ASSERT_EQ(client.Connect(), 0);
    client.SendEmpty();
    Frames(4);
    ASSERT_EQ(server->GetClientState(0), SCS_INGAME);

    auto commands = [](int newest, int count, int packed) {
        return [=](hxBitMsg& m) {
            m.WriteBits(CLIENT_UNREL_USER_CMDS, 8);
            m.WriteBits(newest, 32);
            m.WriteBits(count, 4);
            m.WriteBits(packed, 4);
            hxUserCmd previous{};
            for (int k = 0; k < count; k++) {
                hxUserCmd cmd{};
                cmd.forwardmove = 9;   // a mark no command of the ring holds
                WriteUserCmdDelta(m, cmd, k == 0 ? nullptr : &previous);
                previous = cmd;
            }
        };
    };
    auto pingReply = [](int time) {
        return [=](hxBitMsg& m) {
            m.WriteBits(CLIENT_UNREL_PING_REPLY, 8);
            m.WriteBits(time, 32);
        };
    };
    struct Case {
        const char* what;
        std::function<void(hxBitMsg&)> body;
        int lastReceived = 0;
        int snapshotAck = 0;
    };
    const Case cases[] = {
        {"ping reply of the oldest time", pingReply(INT_MIN)},
        {"ping reply of the latest time", pingReply(INT_MAX)},
        {"ping reply from the future", pingReply(fakeNow + 5000)},
        {"ping reply older than a ping can be", pingReply(fakeNow - 40000)},
        {"newest frame the largest, no commands", commands(INT_MAX, 0, 0)},
        {"newest frame the largest", commands(INT_MAX, 15, 15)},
        {"newest frame the smallest, one command", commands(INT_MIN, 1, 0)},
        {"newest frame the smallest, packed", commands(INT_MIN, 15, 15)},
        {"newest frame one past the smallest", commands(INT_MIN + 1, 2, 1)},
        {"negative frames", commands(-1, 15, 0)},
        {"acknowledged sequences at the ends", [](hxBitMsg& m) { m.WriteBits(CLIENT_UNREL_EMPTY, 8); }, INT_MAX,
         INT_MIN},
        {"acknowledged sequences the other way", [](hxBitMsg& m) { m.WriteBits(CLIENT_UNREL_EMPTY, 8); }, INT_MIN,
         INT_MAX},
    };
    const int ping = server->GetClientPing(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        client.lastSequence = c.lastReceived;
        client.snapshotAck = c.snapshotAck;
        client.Send(c.body);
        Frames(3);
        EXPECT_EQ(server->GetClientState(0), SCS_INGAME);
        EXPECT_EQ(server->GetClientPing(0), ping);
        for (int f = 0; f < MAX_USERCMD_BACKUP; f++) EXPECT_NE(server->UserCmd(f, 0).forwardmove, 9) << f;
    }
    // Reliable numbers at the ends: a user-info sequence that is not the next is ignored, a
    // client number outside the slots names nobody.
    std::vector<uint8_t> info = {CLIENT_REL_USER_INFO, 0xFF, 0xFF, 0xFF, 0x7F, 'k', 0, 'v', 0, 0, 0};
    client.SendReliable(info);
    info[1] = info[2] = info[3] = 0;
    info[4] = 0x80;
    client.SendReliable(info);
    client.SendReliable({CLIENT_REL_REQUEST_USER_INFO, 0xFF});
    client.SendEmpty();
    Frames(3);
    EXPECT_EQ(server->GetClientState(0), SCS_INGAME);
    EXPECT_EQ(server->Client(0)->userInfoSequence, 0);

    // The checks let a true answer through: a reply to a ping sent 40 ms ago is a ping of 40.
    client.lastSequence = client.snapshotAck = 0;
    client.Send(pingReply(fakeNow - 40));
    Frames(1);
    EXPECT_EQ(server->GetClientPing(0), 40 + 16);   // the frame ran before the server read it
    // And the commands of the coming frames are stored.
    const int frame = server->GetGameFrame();
    client.Send(commands(frame + 2, 2, 0));
    Frames(1);
    EXPECT_EQ(server->UserCmd(frame + 2, 0).forwardmove, 9);
}

// One client changing its user info without pause: the others get it at most once in the
// broadcast delay, the newest each time, so their queues hold a copy a second; a user info
// longer than any player's settings is not taken.
TEST_F(AsyncServerClientsTest, UserInfoFloodReachesTheOthersOnceADelay) {
    TestClient changer(server->GetPort(), Pump(), Now(), Checksum());
    TestClient other(server->GetPort(), Pump(), Now(), Checksum());
    other.clientId = 1235;
    ASSERT_EQ(changer.Connect(), 0);
    fakeNow += 300;   // past the challenge answers per address and second
    ASSERT_EQ(other.Connect(), 1);
    changer.SendEmpty();
    other.SendEmpty();
    Frames(4);
    ASSERT_EQ(server->GetClientState(1), SCS_INGAME);

    auto userInfo = [](int sequence, const std::string& value) {
        hxMessageBuffer out;
        out.msg.WriteBits(CLIENT_REL_USER_INFO, 8);
        out.msg.WriteBits(sequence, 32);
        hxDict info;
        info.Set("k", value.c_str());
        out.msg.WriteDictDelta(info, nullptr);
        return std::vector<uint8_t>(out.msg.writeData, out.msg.writeData + out.msg.curSize);
    };
    // The checksums of what the other client hears of client 0, one per message.
    std::vector<int32_t> heard;
    auto listen = [&](int ms) {
        for (int t = 0; t < ms; t += 16) {
            Frames(1);
            while (auto packet = other.Poll()) {
                for (auto& r : packet->reliable) {
                    hxBitMsg m;
                    m.Init(r.data(), int(r.size()));
                    m.curSize = int(r.size());
                    m.BeginReading();
                    if (m.ReadBits(8) != SERVER_REL_USER_INFO || m.ReadBits(8) != 0) continue;
                    m.ReadBits(1);
                    heard.push_back(m.ReadBits(32));
                }
            }
            other.SendEmpty();
            // The changer reads the acknowledgements, so its queue of changes empties.
            while (changer.Poll()) {
            }
        }
    };
    const int start = fakeNow;
    for (int k = 0; k < 30; k++) {
        changer.SendReliable(userInfo(k, "value " + std::to_string(k)));
        changer.SendEmpty();
        listen(48);
    }
    listen(3 * USER_INFO_BROADCAST_DELAY_MS);
    const int seconds = (fakeNow - start) / USER_INFO_BROADCAST_DELAY_MS;
    EXPECT_GE(heard.size(), 2u);
    EXPECT_LE(heard.size(), size_t(seconds + 1));
    EXPECT_EQ(server->Client(0)->userInfoSequence, 30);
    hxDict newest;
    newest.Set("k", "value 29");
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), int32_t(newest.Checksum()));

    changer.SendReliable(userInfo(30, std::string(MAX_USER_INFO_TEXT, 'v')));
    changer.SendEmpty();
    listen(300);
    EXPECT_EQ(server->Client(0)->userInfoSequence, 30);
    changer.SendReliable(userInfo(30, std::string(MAX_USER_INFO_TEXT - 1, 'v')));   // with "k", just fits
    changer.SendEmpty();
    listen(300);
    EXPECT_EQ(server->Client(0)->userInfoSequence, 31);
}

// A rate of 0 or less asks for nothing: the slot takes the server's limit.
TEST_F(AsyncServerClientsTest, ConnectRatesOfNothingTakeTheServerLimit) {
    for (const int rate : {INT_MIN, -1, 0}) {
        SCOPED_TRACE(rate);
        TestClient client(server->GetPort(), Pump(), Now(), Checksum());
        client.clientId = 1000 - rate % 1000;
        client.rate = rate;
        const int slot = client.Connect();
        ASSERT_GE(slot, 0);
        EXPECT_EQ(server->Client(slot)->rate, 10000);
        EXPECT_EQ(server->Client(slot)->channel.GetMaxOutgoingRate(), 10000);
        fakeNow += 300;   // past the challenge answers per address and second
    }
}

namespace {

// A pure server with two referenced paks and one game-code pak.
class AsyncServerPureTest : public AsyncServerClientsTest {
protected:
    void SetUp() override {
        hxRealCVars::Set("si_pure", "1");
        TestFileSystem().pureChecksums = {0x1111, 0x2222};
        TestFileSystem().gamePakChecksums = {0x3333};
        TestFileSystem().paksByChecksum = {{0x1111, {"pak001.pk4", 100}}, {0x2222, {"pak002.pk4", 200}}};
        AsyncServerClientsTest::SetUp();
    }
    void TearDown() override {
        AsyncServerClientsTest::TearDown();
        hxRealCVars::Set("si_pure", "0");
        TestFileSystem().pureChecksums.clear();
        TestFileSystem().gamePakChecksums.clear();
        TestFileSystem().paksByChecksum.clear();
    }
    static void WritePaks(hxBitMsg& m, const std::vector<int32_t>& paks, int32_t gamePak) {
        for (int32_t c : paks) m.WriteBits(c, 32);
        m.WriteBits(0, 32);
        m.WriteBits(gamePak, 32);
    }
    // Connects into the pure wait: a download request is answered only there.
    static void ReachPureWait(TestClient& client, int& challenge) {
        challenge = client.Challenge();
        client.SendConnect(challenge);
        const auto answer = client.ReceiveOutOfBand();
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->command, "pureServer");
    }
    // A download request, id 9, of the paks with the checksums.
    static void SendDownloadRequest(TestClient& client, int challenge, const std::vector<int32_t>& paks) {
        client.SendOutOfBand("downloadRequest", [&](hxBitMsg& m) {
            m.WriteBits(challenge, 32);
            m.WriteBits(client.clientId, -16);
            m.WriteBits(9, 32);
            m.WriteBits(0, 32);
            for (int32_t c : paks) m.WriteBits(c, 32);
            m.WriteBits(0, 32);
        });
    }
};

}  // namespace

TEST_F(AsyncServerPureTest, PureCheckDownloadsAndTheMapChange) {
    TestClient client(server->GetPort(), Pump(), Now(), Checksum());
    const int challenge = client.Challenge();
    client.SendConnect(challenge);
    auto answer = client.ReceiveOutOfBand();
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->command, "pureServer");
    const std::string list("\x11\x11\0\0pak001.pk4\0\x22\x22\0\0pak002.pk4\0\0\0\0\0\x33\x33\0\0\0\0\0\0", 42);
    EXPECT_EQ(std::string(answer->bytes.begin() + 13, answer->bytes.end()), list);

    // A download request names at most 127 paks after the game pak's place.
    client.SendOutOfBand("downloadRequest", [&](hxBitMsg& m) {
        m.WriteBits(challenge, 32);
        m.WriteBits(client.clientId, -16);
        m.WriteBits(7, 32);
        m.WriteBits(0, 32);
        for (int i = 0; i < 200; i++) m.WriteBits(0x1111, 32);
        m.WriteBits(0, 32);
    });
    answer = client.ReceiveOutOfBand();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->command, "downloadInfo");
    EXPECT_EQ(answer->msg.ReadBits(32), 7);
    EXPECT_EQ(answer->msg.ReadBits(8), 3);   // no game to offer downloads
    EXPECT_NE(TestCommon().printed.find("got download request for 128 paks"), std::string::npos);

    // The lists must match in order; the game-code pak must be one of the server's.
    struct Case {
        std::vector<int32_t> paks;
        int32_t gamePak;
        const char* reason;
    };
    const Case cases[] = {
        {{0x1111, 0x2222}, 0x4444, "#str_107145"},
        {{0x2222, 0x1111}, 0x3333, "pak missing ( 0x1111 - pak001.pk4 )\n"},
        {{0x1111, 0x2222, 0x5555}, 0x3333, "extra pak file referenced ( 0x5555 )\n"},
    };
    for (const Case& c : cases) {
        client.SendOutOfBand("pureClient", [&](hxBitMsg& m) {
            m.WriteBits(challenge, 32);
            m.WriteBits(client.clientId, -16);
            WritePaks(m, c.paks, c.gamePak);
        });
        answer = client.ReceiveOutOfBand();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->msg.ReadBits(32), PRINT_REFUSAL);
        EXPECT_EQ(Text(*answer), c.reason);
    }
    client.SendOutOfBand("pureClient", [&](hxBitMsg& m) {
        m.WriteBits(challenge, 32);
        m.WriteBits(client.clientId, -16);
        WritePaks(m, {0x1111, 0x2222}, 0x3333);
    });
    EXPECT_FALSE(client.ReceiveOutOfBand(3));
    ASSERT_EQ(client.Connect(challenge), 0);
    client.SendEmpty();
    Frames(4);
    ASSERT_EQ(server->GetClientState(0), SCS_INGAME);

    // A map change: a new game initialisation, the pure wait and the reliable pure list.
    const int oldInit = server->GetGameInitId();
    server->ExecuteMapChange();
    ASSERT_NE(server->GetGameInitId(), oldInit);
    EXPECT_EQ(server->GetClientState(0), SCS_PUREWAIT);
    const std::vector<uint8_t> pure = WaitReliable(client, SERVER_REL_PURE_LIST);
    ASSERT_GE(pure.size(), 5u);
    EXPECT_EQ(std::string(pure.begin() + 5, pure.end()), list);
    client.gameInitId = server->GetGameInitId();

    // The reliable pure reply puts the slot back, and the same message's unreliable part brings
    // it into the game.
    std::vector<uint8_t> reply = {CLIENT_REL_PURE_REPLY};
    for (int32_t v : {server->GetGameInitId(), 0x1111, 0x2222, 0, 0x3333}) {
        for (int b = 0; b < 4; b++) reply.push_back(uint8_t(uint32_t(v) >> (8 * b)));
    }
    client.SendReliable(reply);
    client.SendEmpty();
    Frames(4);
    EXPECT_EQ(server->GetClientState(0), SCS_INGAME);
}

namespace {

// Offers every requested pak at the address "u".
class OfferingGame final : public hxNullGame {
public:
    void Init(hxGameAllocFn, hxGameFreeFn, hxGameBlockSizeFn) override {}
    void Shutdown() override {}
    bool IsMapCompatibleWithGameType(const char*, const char*) override { return true; }
    bool HandleDownloadRequest(const char*, const char*, const char* paks, char* reply) override {
        std::string answer = "2";
        for (const char* c = paks; ; c++) {
            if (*c == ';' || *c == '\0') answer += ";u";
            if (*c == '\0') break;
        }
        std::snprintf(reply, 1024, "%s", answer.c_str());
        return true;
    }
};

}  // namespace

// An answer too long for one packet ends early; the log line counts what it offers.
// A client's checksums and their 0 fit in 127 values; a relay's viewer may send 128 before its 0.
// Each list is the pure list as far as the pure list goes.
TEST_F(AsyncServerPureTest, EachRoleHasItsOwnLongestChecksumList) {
    struct Case {
        const char* role;
        int count;
        const char* reason;   // empty when the list passes
    } cases[] = {
        {"client", 126, ""},
        {"client", 127, "#str_107144"},
        {"viewer", 127, ""},
        // Within the limit, one more than a pure list holds.
        {"viewer", 128, "extra pak file referenced ( 0x107f )\n"},
        {"viewer", 129, "#str_107144"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.role) + " " + std::to_string(c.count));
        std::vector<int32_t> paks;
        for (int i = 0; i < c.count; i++) paks.push_back(0x1000 + i);
        TestFileSystem().pureChecksums.assign(paks.begin(), paks.begin() + std::min(c.count, FS_MAX_PURE_PAKS - 1));
        uint8_t buffer[1024];
        hxBitMsg msg;
        msg.Init(buffer, sizeof(buffer));
        WritePaks(msg, paks, 0x3333);
        msg.BeginReading();
        hxStr reason;
        EXPECT_EQ(hxAsyncServer::VerifyChecksumMessage("1", msg, reason, 0, c.role), c.reason[0] == '\0');
        EXPECT_STREQ(reason.Text(), c.reason);
    }
}

TEST_F(AsyncServerPureTest, TheDownloadLogCountsOnlyThePaksThatFit) {
    const std::string longName = std::string(240, 'p') + ".pk4";
    TestFileSystem().paksByChecksum[0x6666] = {longName, 1000};
    OfferingGame offering;
    hxGame* const savedGame = game;
    game = &offering;
    TestClient client(server->GetPort(), Pump(), Now(), Checksum());
    int challenge = 0;
    ASSERT_NO_FATAL_FAILURE(ReachPureWait(client, challenge));
    SendDownloadRequest(client, challenge, std::vector<int32_t>(127, 0x6666));
    auto answer = client.ReceiveOutOfBand();
    game = savedGame;
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->command, "downloadInfo");
    EXPECT_EQ(answer->msg.ReadBits(32), 9);
    ASSERT_EQ(answer->msg.ReadBits(8), 2);
    int offered = 0;
    int bytes = 0;
    char text[2048];
    for (int kind = answer->msg.ReadBits(8); kind != 2 && kind != -1; kind = answer->msg.ReadBits(8)) {
        answer->msg.ReadString(text, sizeof(text));
        if (kind == 1) {
            answer->msg.ReadString(text, sizeof(text));
            bytes += answer->msg.ReadBits(32);
            offered++;
        }
    }
    EXPECT_GT(offered, 0);
    EXPECT_LT(offered, 127);
    EXPECT_NE(TestCommon().printed.find("download request: download " + std::to_string(offered) + " paks, " +
                                        std::to_string(bytes) + " bytes\n"),
              std::string::npos)
        << TestCommon().printed;
}

// The built-in download server admits the sender of an answer that offers a download, and only
// that: a list of paks nobody can download from here admits nobody.
TEST_F(AsyncServerPureTest, OnlyAnAnswerWithADownloadAdmitsItsSender) {
    TestFileSystem().paksByChecksum[0x6667] = {"known.pk4", 1000};
    OfferingGame offering;
    hxGame* const savedGame = game;
    game = &offering;
    TestClient client(server->GetPort(), Pump(), Now(), Checksum());
    int challenge = 0;
    ASSERT_NO_FATAL_FAILURE(ReachPureWait(client, challenge));
    const struct {
        int32_t checksum;
        int admitted;
    } cases[] = {{0x7777, 0}, {0x6667, 1}};
    for (const auto& c : cases) {
        const int before = downloadServer.AllowedCount();
        SendDownloadRequest(client, challenge, {c.checksum});
        const auto answer = client.ReceiveOutOfBand();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->command, "downloadInfo");
        EXPECT_EQ(downloadServer.AllowedCount() - before, c.admitted) << std::hex << c.checksum;
    }
    game = savedGame;
}

TEST_F(AsyncServerClientsTest, StaleGameInitIsAnsweredOnceSeenPast) {
    TestClient client(server->GetPort(), Pump(), Now(), Checksum());
    ASSERT_EQ(client.Connect(), 0);
    // A client that has seen nothing newer than the connection is ignored.
    client.lastSequence = 0;
    client.Send([](hxBitMsg& m) { m.WriteBits(CLIENT_UNREL_EMPTY, 8); }, client.gameInitId ^ 0x55);
    Frames(2);
    EXPECT_EQ(server->GetClientState(0), SCS_CONNECTED);
    // One that reports a later message than the game initialisation gets it again.
    client.lastSequence = 5;
    client.Send([](hxBitMsg& m) { m.WriteBits(CLIENT_UNREL_EMPTY, 8); }, client.gameInitId ^ 0x55);
    bool gameInit = false;
    for (int i = 0; i < 10 && !gameInit; i++) {
        auto packet = client.Receive(1);
        if (!packet || packet->outOfBand) continue;
        packet->msg.ReadBits(32);
        gameInit = packet->msg.ReadBits(8) == SERVER_UNREL_GAME_INIT;
    }
    EXPECT_TRUE(gameInit);
    EXPECT_EQ(server->GetClientState(0), SCS_CONNECTED);
}

TEST_F(AsyncServerClientsTest, RateDuplicatesAndBots) {
    TestClient client(server->GetPort(), Pump(), Now(), Checksum());
    ASSERT_EQ(client.Connect(), 0);
    client.SendEmpty();
    Frames(3);
    ASSERT_EQ(server->GetClientState(0), SCS_INGAME);
    EXPECT_EQ(server->Client(0)->channel.GetMaxOutgoingRate(), 10000);
    // A lowered server limit reaches the channel in the next frame.
    hxRealCVars::Set("net_serverMaxClientRate", "3000");
    Frames(1);
    EXPECT_EQ(server->Client(0)->channel.GetMaxOutgoingRate(), 3000);
    hxRealCVars::Set("net_serverMaxClientRate", "10000");

    // Without commands, every game frame duplicates the last one.
    const int before = server->Client(0)->numDuplicatedUsercmds;
    fakeNow += 64;
    hxRealCVars::Set("net_serverSnapshotDelay", "100000");
    server->RunFrame();
    hxRealCVars::Set("net_serverSnapshotDelay", "80");
    EXPECT_EQ(server->Client(0)->numDuplicatedUsercmds, before + 4);   // one per game frame
    EXPECT_EQ(server->UserCmd(server->GetGameFrame(), 0).gameTime, server->GetGameTime());

    // A bot takes the next slot and enters the game in a frame; dropped, it frees after the
    // zombie time-out.
    const int bot = server->AllocateBot();
    ASSERT_EQ(bot, 1);
    Frames(1);
    EXPECT_EQ(server->GetClientState(bot), SCS_INGAME);
    server->DropClient(bot, "#str_107135");
    EXPECT_EQ(server->GetClientState(bot), SCS_ZOMBIE);
    Run(5200);
    EXPECT_EQ(server->GetClientState(bot), SCS_FREE);
}

TEST_F(AsyncServerClientsTest, AsyncStatsPrintRatesOncePerSecond) {
    TestClient client(server->GetPort(), Pump(), Now(), Checksum());
    ASSERT_EQ(client.Connect(), 0);
    client.SendEmpty();
    Frames(3);
    hxRealCVars::Set("com_showAsyncStats", "1");
    TestCommon().Clear();
    Run(1100);
    hxRealCVars::Set("com_showAsyncStats", "0");
    const std::string& printed = TestCommon().printed;
    size_t count = 0;
    for (size_t at = printed.find("delay = "); at != std::string::npos; at = printed.find("delay = ", at + 1)) count++;
    EXPECT_EQ(count, 2u);   // at once, then a second later
    EXPECT_NE(printed.find("client 0: out rate = "), std::string::npos);
    const int out = server->GetOutgoingRate();
    EXPECT_GT(out, 0);
    EXPECT_NE(printed.find("avrg out: "), std::string::npos);
    EXPECT_NE(std::string(server->GetRateHistoryText().Text()).find(" ( over 4800 ms )"), std::string::npos);
}

TEST_F(AsyncServerClientsTest, HeartbeatsToTheMasters) {
    hxUdpPort master;
    ASSERT_TRUE(master.Open(-1));
    hxRealCVars::Set("net_master0", ("127.0.0.1:" + std::to_string(master.GetPort())).c_str());
    auto heartbeats = [&] {
        int count = 0;
        uint8_t buffer[MAX_MESSAGE_SIZE];
        hxNetAddress from;
        int size = 0;
        while (master.ReceivePacketBlocking(from, buffer, size, sizeof(buffer), 20)) {
            const std::string bytes(reinterpret_cast<char*>(buffer), size_t(size));
            if (bytes.compare(0, 12, std::string("\xFF\xFFheartbeat\0", 12)) == 0) count++;
        }
        return count;
    };
    Frames(1);
    EXPECT_EQ(heartbeats(), 1);   // the first frame sends one
    Run(2000);
    EXPECT_EQ(heartbeats(), 0);   // then not for 300 s
    server->Queries().Heartbeat(true);
    server->Queries().Heartbeat(true);
    EXPECT_EQ(heartbeats(), 2);
    hxRealCVars::Set("net_LANServer", "1");
    server->Queries().Heartbeat(true);
    EXPECT_EQ(heartbeats(), 0);
    hxRealCVars::Set("net_LANServer", "0");
    hxRealCVars::Set("net_master0", "");
}

// A client's packets that print a line each are sent as fast as a hostile client likes: a burst
// of lines shows in each window, and the next line shown tells how many were held back.
TEST_F(AsyncServerClientsTest, LinesAPeersPacketsPrintComeInBurstsWithACount) {
    struct Case {
        const char* line;
        std::function<void(TestClient&, int challenge)> send;
    };
    const Case cases[] = {
        {"unknown unreliable message 99 from client 0",
         [](TestClient& c, int) { c.Send([](hxBitMsg& m) { m.WriteBits(99, 8); }); }},
        // Within 2000 ms of its connect, the same client connecting again.
        {"reconnect rejected : too soon", [](TestClient& c, int challenge) { c.SendConnect(challenge); }},
    };
    auto count = [](const std::string& text, const std::string& needle) {
        int n = 0;
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) n++;
        return n;
    };
    constexpr int sent = 20;
    static_assert(sent > PEER_REPORT_BURST, "the flood must pass the burst");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        server->Kill();
        server = std::make_unique<hxAsyncServer>();
        server->Spawn();
        TestClient client(server->GetPort(), Pump(), Now(), Checksum());
        ASSERT_EQ(client.Connect(), 0);
        const int challenge = client.Challenge();
        TestCommon().Clear();
        const int start = fakeNow;
        for (int i = 0; i < sent; i++) {
            c.send(client, challenge);
            Frames(1);
        }
        EXPECT_EQ(count(TestCommon().printed, c.line), PEER_REPORT_BURST);

        // The next window: a fresh connect for the reconnect, whose quiet time begins again.
        fakeNow = start + PEER_REPORT_WINDOW_MS;
        Run(2100);
        while (client.Poll()) {
        }
        ASSERT_EQ(client.Connect(), 0);
        c.send(client, client.Challenge());
        Frames(2);
        EXPECT_EQ(count(TestCommon().printed, c.line), PEER_REPORT_BURST + 1);
        EXPECT_NE(TestCommon().printed.find(std::to_string(sent - PEER_REPORT_BURST) + " more lines of clients not shown\n"),
                  std::string::npos);
    }
}

namespace {

// What record 32's channel sent into the demo: each reliable message goes in once.
std::vector<std::vector<uint8_t>> demoPackets;
void CaptureDemoPacket(int, const uint8_t* data, int size) { demoPackets.emplace_back(data, data + size); }

}  // namespace

// A server demo recorded from the middle of a match holds what changes after it started: a
// player's new name (whole, as the demo has no base for a delta), the synced variables and the
// GUID of a player who joins.
TEST_F(AsyncServerClientsTest, AServerDemoKeepsTheBroadcastsMadeWhileItRecords) {
    TestClient client(server->GetPort(), Pump(), Now(), Checksum());
    ASSERT_EQ(client.Connect(), 0);
    client.SendEmpty();
    Frames(3);
    ASSERT_EQ(server->GetClientState(0), SCS_INGAME);

    ASSERT_TRUE(netDemo.StartRecording("copies", true, "server side"));
    server->WriteDemoState(netDemo.File());
    auto* savedWriter = hxMsgChannel::demoPacketWriter;
    hxMsgChannel::demoPacketWriter = CaptureDemoPacket;
    demoPackets.clear();

    hxDict info;
    info.Set("ui_name", "first");
    server->SendUserInfoBroadcast(0, info, false);
    info.Set("ui_name", "renamed");
    server->SendUserInfoBroadcast(0, info, false);
    hxDict synced;
    synced.Set("test_demoSynced", "7");
    server->SendSyncedCvarsBroadcast(synced);
    server->SendGuids(0);
    Run(200);
    hxMsgChannel::demoPacketWriter = savedWriter;
    netDemo.Stop();
    ASSERT_FALSE(demoPackets.empty());

    // Read as a playback's channel reads them.
    hxMsgChannel reader;
    hxNetAddress from{};
    ASSERT_TRUE(Sys_TextToAddress("127.0.0.1:27666", from, false));
    reader.Init(from, 0);
    std::vector<int> ids;
    std::vector<std::string> names;
    for (std::vector<uint8_t>& bytes : demoPackets) {
        hxBitMsg packet;
        packet.Init(bytes.data(), int(bytes.size()));
        packet.curSize = int(bytes.size());
        packet.BeginReading();
        packet.ReadBits(-16);   // the channel's id
        int sequence = 0;
        ASSERT_TRUE(reader.Process(from, 0, packet, sequence));
        uint8_t buffer[MAX_MESSAGE_SIZE];
        hxBitMsg r;
        r.Init(buffer, sizeof(buffer));
        while (reader.GetReliableMessage(r)) {
            const int id = r.ReadBits(8);
            ids.push_back(id);
            if (id != SERVER_REL_USER_INFO) continue;
            EXPECT_EQ(r.ReadBits(8), 0);
            EXPECT_EQ(r.ReadBits(1), 0);   // whole
            r.ReadBits(32);
            hxDict read;
            r.ReadDictDelta(read, nullptr);
            names.push_back(read.GetString("ui_name"));
        }
    }
    EXPECT_EQ(ids, (std::vector<int>{SERVER_REL_USER_INFO, SERVER_REL_USER_INFO, SERVER_REL_SYNCED_VARS,
                                     SERVER_REL_GUID_LIST}));
    EXPECT_EQ(names, (std::vector<std::string>{"first", "renamed"}));
}
