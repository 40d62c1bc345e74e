// The server: its port choice, its clock under stalls, game frames per tic, the twelve-hour map
// restart, and the built program serving queries on 127.0.0.1 through a flood of junk.
#include "framework/async/AsyncServer.h"

#include "baselib/msg/BitMsg.h"
#include "framework/files/FileSystem.h"
#include "framework/async/AsyncClient.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/session/SessionLocal.h"
#include "sys/Platform.h"
#include "tests/framework/async/AsyncServerFixture.h"
#include "tests/framework/async/AsyncTestClient.h"
#include "framework/async/MsgChannel.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/EnglishTexts.h"
#include "tests/support/RealCVars.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

hxCVar si_map("si_map", "testroom", CVF_SERVER_INFO, "map the server tests run");
hxCVar si_pure("si_pure", "0", CVF_SERVER_INFO, "the server tests' pure mark");

class AsyncServerTest : public AsyncServerFixture {
protected:
    void SetUp() override {
        AsyncServerFixture::SetUp();
        hxRealCVars::Set("com_syncGameFrame", "0");
    }
};

// The built program's cases open ports of this process too, which read "net_ip" through its static
// handle: the suite starts a variable system of its own, as one run before it in a shuffled order
// may have shut its system down under the handle.
class AsyncServerProgram : public testing::Test {
protected:
    static void SetUpTestSuite() {
        hxRealCVars::Start();
        hxRealCVars::Set("net_ip", "127.0.0.1");
    }
    static void TearDownTestSuite() { hxRealCVars::ShutDown(); }
};

}  // namespace

TEST_F(AsyncServerTest, PortChoice) {
    const int free = FreePort();
    hxRealCVars::Set("net_port", std::to_string(free).c_str());
    {
        auto server = std::make_unique<hxAsyncServer>();
        ASSERT_TRUE(server->InitPort());
        EXPECT_EQ(server->GetPort(), free);
        auto second = std::make_unique<hxAsyncServer>();
        EXPECT_FALSE(second->InitPort());
        EXPECT_NE(TestCommon().printed.find("Unable to open server on port " + std::to_string(free) + " (net_port)\n"),
                  std::string::npos);
    }
    // With every port of the default range taken (by us or by anyone else).
    hxRealCVars::Set("net_port", "0");
    std::vector<std::unique_ptr<hxUdpPort>> taken;
    for (int p = SERVER_FIRST_PORT; p < SERVER_FIRST_PORT + SERVER_PORT_COUNT; p++) {
        taken.push_back(std::make_unique<hxUdpPort>());
        taken.back()->Open(p);
    }
    auto server = std::make_unique<hxAsyncServer>();
    EXPECT_FALSE(server->InitPort());
    EXPECT_NE(TestCommon().printed.find("Unable to open server network port.\n"), std::string::npos);
}

TEST_F(AsyncServerTest, ClockFramesAndTheTwelveHourRestart) {
    hxRealCVars::Set("net_port", std::to_string(FreePort()).c_str());
    auto server = std::make_unique<hxAsyncServer>();
    server->Spawn();
    ASSERT_TRUE(server->IsActive());
    EXPECT_NE(TestCommon().printed.find("Server spawned on port " + std::to_string(server->GetPort()) + ".\n"),
              std::string::npos);
    EXPECT_EQ(server->GetServerTime(), 0);

    // A stall of five seconds moves the server on by 100 ms only.
    fakeNow += 5000;
    server->RunFrame();
    EXPECT_EQ(server->GetServerTime(), 100);
    EXPECT_EQ(server->GetGameFrame(), 100 / 16);
    EXPECT_EQ(server->GetGameTime(), (100 / 16) * 16);

    // One game frame per server frame when asked, with no time passing.
    hxRealCVars::Set("com_syncGameFrame", "1");
    const int frame = server->GetGameFrame();
    for (int i = 0; i < 3; i++) server->RunFrame();
    EXPECT_EQ(server->GetGameFrame(), frame + 3);
    hxRealCVars::Set("com_syncGameFrame", "0");

    const int initId = server->GetGameInitId();
    server->SetServerTime(SERVER_MAP_RESTART_TIME - 150);
    fakeNow += 100;
    server->RunFrame();
    EXPECT_EQ(server->GetServerTime(), SERVER_MAP_RESTART_TIME - 50);
    EXPECT_EQ(server->GetGameInitId(), initId);
    fakeNow += 100;
    server->RunFrame();
    EXPECT_EQ(server->GetServerTime(), 0);
    EXPECT_EQ(server->GetGameFrame(), 0);
    EXPECT_NE(server->GetGameInitId(), initId);
}

// Voice chat runs with the server: the spawn starts it once the server counts as a network game
// (the sound system refuses otherwise), the kill stops it after the server is no longer one, and
// a second spawn or kill of the same state does nothing.
TEST_F(AsyncServerTest, VoiceInputRunsFromSpawnToKill) {
    hxRecordingSoundSystem sound;
    sound.networkGame = [] { return SessionLocal().IsNetworkGame(); };
    hxSoundSystem* const savedSound = soundSystem;
    soundSystem = &sound;
    hxRealCVars::Set("net_port", std::to_string(FreePort()).c_str());
    {
        auto server = std::make_unique<hxAsyncServer>();
        server->Spawn();
        ASSERT_TRUE(server->IsActive());
        EXPECT_EQ(sound.voiceInput, std::vector<std::string>{"start net"});
        server->Spawn();
        EXPECT_EQ(sound.voiceInput, std::vector<std::string>{"start net"});
        server->Kill();
        server->Kill();
    }
    soundSystem = savedSound;
    EXPECT_EQ(sound.voiceInput, (std::vector<std::string>{"start net", "stop"}));
}

// A spawn halts the session first, so a connection this program made elsewhere ends before the
// server starts; the map it then loads has its sound world woken again after the map change
// silenced it.
TEST_F(AsyncServerTest, ASpawnHaltsTheSessionAndItsMapWakesTheSoundWorld) {
    hxRecordingSoundSystem sound;
    hxSoundSystem* const savedSound = soundSystem;
    soundSystem = &sound;
    const std::string dedicated = hxLib::cvarService->GetCVarString("net_serverDedicated");
    hxNetAddress elsewhere{};
    ASSERT_TRUE(Sys_TextToAddress("127.0.0.1:9", elsewhere, false));
    asyncClient.ConnectToServer(elsewhere);
    ASSERT_TRUE(asyncClient.IsActive());
    hxRealCVars::Set("net_serverDedicated", "1");
    hxRealCVars::Set("net_port", std::to_string(FreePort()).c_str());
    {
        auto server = std::make_unique<hxAsyncServer>();
        server->Spawn();
        ASSERT_TRUE(server->IsActive());
        EXPECT_FALSE(asyncClient.IsActive());
        EXPECT_FALSE(hxAsyncNetwork::clientActive);
        ASSERT_FALSE(sound.worldActivations.empty());
        EXPECT_TRUE(sound.worldActivations.back());
        EXPECT_NE(std::find(sound.worldActivations.begin(), sound.worldActivations.end(), false),
                  sound.worldActivations.end());
        server->Kill();
    }
    asyncClient.ClosePort();
    hxRealCVars::Set("net_serverDedicated", dedicated.c_str());
    soundSystem = savedSound;
}

TEST_F(AsyncServerProgram, ServesQueriesThroughJunk) {
    hxTestTempFolder data("asyncserver");
    const std::string home = "XDG_DATA_HOME=" + data.Folder();
    const int port = FreePort();
    ASSERT_NE(port, 0);
    const std::string spawned = "Server spawned on port " + std::to_string(port) + ".";

    std::string infoAnswer, afterJunk, disconnect;
    bool done = false;
    auto client = [&](const std::string& output) -> std::string {
        if (done || output.find(spawned) == std::string::npos) return "";
        done = true;
        int s = socket(AF_INET, SOCK_DGRAM, 0);
        timeval timeout{2, 0};
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(uint16_t(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        auto ask = [&](const std::vector<uint8_t>& packet) {
            sendto(s, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
            char buffer[MAX_MESSAGE_SIZE];
            const ssize_t got = recv(s, buffer, sizeof(buffer), 0);
            return got > 0 ? std::string(buffer, size_t(got)) : std::string();
        };
        const std::vector<uint8_t> getInfo = {0xFF, 0xFF, 'g', 'e', 't', 'I', 'n', 'f', 'o', 0, 7, 0, 0, 0};
        // A client's datagram that comes while the map still loads goes unanswered: ask again,
        // as a client does.
        auto askAgain = [&](const std::vector<uint8_t>& packet) {
            std::string answer;
            for (int tries = 0; tries < 8 && answer.empty(); tries++) answer = ask(packet);
            return answer;
        };
        infoAnswer = askAgain(getInfo);
        disconnect = askAgain({0x12, 0x34, 1, 0, 0, 0});

        // Random and truncated datagrams, out-of-band ones among them; answers are not read.
        std::mt19937 rng(11);
        const std::string commands[] = {"getInfo", "rcon", "challenge", "connect", "getInfoVerbose", "print"};
        for (int i = 0; i < 20000; i++) {
            std::vector<uint8_t> junk(rng() % 64);
            for (auto& b : junk) b = uint8_t(rng());
            if (i % 3 == 0 && junk.size() >= 2) {
                junk[0] = junk[1] = 0xFF;
                const std::string& c = commands[rng() % 6];
                junk.insert(junk.begin() + 2, c.begin(), c.begin() + long(rng() % (c.size() + 1)));
            }
            sendto(s, junk.data(), junk.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
        }
        sleep(2);   // past the answer limits' window
        char drain[MAX_MESSAGE_SIZE];
        timeval quick{0, 1000};
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &quick, sizeof(quick));
        while (recv(s, drain, sizeof(drain), 0) > 0) {
        }
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        afterJunk = ask(getInfo);
        close(s);
        return "quit\n";
    };
    hxProgramRun run = hxRunProgram(ORVAN_PROGRAM,
                                    {"+set", "net_ip", "127.0.0.1", "+set", "net_port", std::to_string(port), "+set",
                                     "si_pure", "0", "+spawnServer"},
                                    {home}, "", 60, client);
    EXPECT_EQ(run.status, 0) << run.output;
    ASSERT_TRUE(done) << run.output;
    const std::string head("\xFF\xFFinfoResponse\0\x07\0\0\0\x56\0\x02\0", 23);
    EXPECT_EQ(infoAnswer.substr(0, head.size()), head);
    EXPECT_EQ(afterJunk.substr(0, head.size()), head);
    EXPECT_EQ(disconnect, std::string("\xFF\xFF" "disconnect\0", 13));
    // The port the server reports sits before the last byte.
    ASSERT_GE(infoAnswer.size(), 5u);
    const uint8_t* tail = reinterpret_cast<const uint8_t*>(infoAnswer.data() + infoAnswer.size() - 5);
    EXPECT_EQ(int(tail[0] | tail[1] << 8 | tail[2] << 16 | tail[3] << 24), port);
}

namespace {

int RealNow() { return int(Sys_ElapsedMs()); }

void Wait() { usleep(10000); }

// The declaration checksum a spawned server printed with "developer" set.
uint32_t PrintedChecksum(const std::string& output) {
    const size_t at = output.find("declaration checksum 0x");
    return at == std::string::npos ? 0 : uint32_t(std::stoul(output.substr(at + 23, 8), nullptr, 16));
}

}  // namespace

// The built program with its game: a client enters the game and gets the game's snapshots,
// through a flood of junk, and leaves.
TEST_F(AsyncServerProgram, ClientPlaysThroughJunk) {
    hxTestTempFolder data("asyncclient");
    const std::string home = "XDG_DATA_HOME=" + data.Folder();
    const int port = FreePort();
    ASSERT_NE(port, 0);
    const std::string spawned = "Server spawned on port " + std::to_string(port) + ".";

    int slot = -2, snapshotsBefore = 0, snapshotsAfter = 0, enterGamePort = 0;
    bool done = false;
    auto feed = [&](const std::string& output) -> std::string {
        if (done || output.find("Processing events") == std::string::npos) return "";
        done = true;
        TestClient client(port, Wait, RealNow, PrintedChecksum(output));
        // The map load's end can still be running: a client asks again, as a real one does.
        const int deadline = RealNow() + 20000;
        do {
            slot = client.Connect();
        } while (slot < 0 && RealNow() < deadline);
        if (slot < 0) return "quit\n";
        auto play = [&](int rounds, bool junk) {
            int snapshots = 0;
            std::mt19937 rng(5);
            for (int i = 0; i < rounds; i++) {
                client.SendEmpty();
                if (junk) {
                    for (int k = 0; k < 200; k++) {
                        std::vector<uint8_t> bytes(rng() % 48);
                        for (auto& b : bytes) b = uint8_t(rng());
                        // Nothing stands between a packet with the client's channel number and its
                        // channel: junk must not carry it.
                        if (bytes.size() >= 2 && (bytes[0] | bytes[1] << 8) == client.clientId) bytes[0] ^= 1;
                        client.port.SendPacket(client.ServerAddress(), bytes.data(), int(bytes.size()));
                    }
                }
                // The answers to the junk ("disconnect") come first.
                std::unique_ptr<Packet> packet;
                for (int k = 0; k < 400; k++) {
                    packet = client.Receive(1);
                    if (!packet || !packet->outOfBand) break;
                }
                if (!packet) continue;
                for (auto& r : packet->reliable) {
                    if (r.size() == 5 && r[0] == SERVER_REL_ENTER_GAME) enterGamePort = r[1] | r[2] << 8;
                }
                hxBitMsg& m = packet->msg;
                m.ReadBits(32);
                if (m.ReadBits(8) == SERVER_UNREL_SNAPSHOT) {
                    snapshots++;
                    client.snapshotAck = m.ReadBits(32);
                }
            }
            return snapshots;
        };
        snapshotsBefore = play(60, false);
        play(100, true);   // 20,000 junk datagrams
        snapshotsAfter = play(60, false);
        client.SendReliable({CLIENT_REL_DISCONNECT, 0});
        client.SendEmpty();
        usleep(100000);
        return "listClients\nquit\n";
    };
    hxProgramRun run = hxRunProgram(ORVAN_PROGRAM,
                                    {"+set", "developer", "1", "+set", "net_ip", "127.0.0.1", "+set", "net_port",
                                     std::to_string(port), "+set", "si_pure", "0", "+spawnServer"},
                                    {home}, "", 90, feed);
    EXPECT_EQ(run.status, 0) << run.output;
    ASSERT_TRUE(done) << run.output;
    EXPECT_EQ(slot, 0) << run.output;
    EXPECT_EQ(enterGamePort, port);
    EXPECT_GT(snapshotsBefore, 3);
    EXPECT_GT(snapshotsAfter, 3);
    EXPECT_NE(run.output.find("client 0 " + EnglishText("#str_107138") + "\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(" 0  zombie"), std::string::npos) << run.output;
}

// A pure server asks for the client's paks first; a client that names them connects.
TEST_F(AsyncServerProgram, PureServerChecksThePaks) {
    hxTestTempFolder data("asyncpure");
    const std::string home = "XDG_DATA_HOME=" + data.Folder();
    const int port = FreePort();
    ASSERT_NE(port, 0);

    std::string first, afterPure, wrongPak;
    int slot = -2;
    bool done = false;
    auto feed = [&](const std::string& output) -> std::string {
        if (done || output.find("Processing events") == std::string::npos) return "";
        done = true;
        // A pure server admits nobody before the match has run its first frame: until then the
        // client asks again, as a real one does.
        // Each answer is waited for long enough (about 5 s) that none comes late, after the next
        // question, where it would be read as that one's answer.
        constexpr int ANSWER_FRAMES = 400;
        TestClient client(port, Wait, RealNow, PrintedChecksum(output));
        int challenge = 0;
        std::unique_ptr<Packet> answer;
        const int deadline = RealNow() + 30000;
        // Each read takes only the answers its question can have: a late challenge answer is
        // not a connect's, nor a connect's refusal the pak check's.
        do {
            challenge = client.Challenge(ANSWER_FRAMES);
            if (challenge == 0) continue;
            client.SendConnect(challenge);
            answer = client.ReceiveCommand({"pureServer", "print", "connectResponse"}, ANSWER_FRAMES);
        } while ((!answer || answer->command != "pureServer") && RealNow() < deadline);
        if (!answer) return "quit\n";
        first = answer->command;
        std::vector<int32_t> paks;
        for (int i = 0; i < 200; i++) {
            const int32_t checksum = answer->msg.ReadBits(32);
            if (checksum == 0 || checksum == -1) break;
            paks.push_back(checksum);
            char name[1024];
            answer->msg.ReadString(name, sizeof(name));
        }
        const int32_t gamePak = answer->msg.ReadBits(32);
        auto pureClient = [&](int32_t code) {
            client.SendOutOfBand("pureClient", [&](hxBitMsg& m) {
                m.WriteBits(challenge, 32);
                m.WriteBits(client.clientId, -16);
                for (int32_t c : paks) m.WriteBits(c, 32);
                m.WriteBits(0, 32);
                m.WriteBits(code, 32);
            });
        };
        // A connect refused while the map started may still answer late ("#str_107139"): that
        // refusal is not the pak check's.
        pureClient(gamePak ^ 0x5A5A);
        std::unique_ptr<Packet> refusal;
        do {
            refusal = client.ReceiveCommand({"print"}, ANSWER_FRAMES);
            if (refusal) {
                refusal->msg.ReadBits(32);
                wrongPak = ReadText(refusal->msg);
            }
        } while (refusal && wrongPak == "#str_107139");
        pureClient(gamePak);
        client.SendConnect(challenge);
        answer = client.ReceiveCommand({"connectResponse", "print", "pureServer"}, ANSWER_FRAMES);
        if (answer) afterPure = answer->command;
        if (answer && afterPure == "connectResponse") slot = answer->msg.ReadBits(32);
        return "quit\n";
    };
    hxProgramRun run = hxRunProgram(ORVAN_PROGRAM,
                                    {"+set", "developer", "1", "+set", "net_ip", "127.0.0.1", "+set", "net_port",
                                     std::to_string(port), "+spawnServer"},
                                    {home}, "", 90, feed);
    EXPECT_EQ(run.status, 0) << run.output;
    ASSERT_TRUE(done) << run.output;
    EXPECT_EQ(first, "pureServer") << run.output;
    EXPECT_EQ(wrongPak, "#str_107145");
    EXPECT_EQ(afterPure, "connectResponse") << run.output;
    EXPECT_EQ(slot, 0);
}

// With every port of the default range taken, the built program says so and serves nothing.
TEST_F(AsyncServerProgram, NoFreePortOfTheRange) {
    hxTestTempFolder data("asyncnoport");
    const std::string home = "XDG_DATA_HOME=" + data.Folder();
    // The ports are held by this test itself: one held by another test's server could be freed
    // while the program looks for one.
    std::vector<std::unique_ptr<hxUdpPort>> taken;
    for (int p = SERVER_FIRST_PORT; p < SERVER_FIRST_PORT + SERVER_PORT_COUNT; p++) {
        taken.push_back(std::make_unique<hxUdpPort>());
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        bool held = false;
        while (!(held = taken.back()->Open(p)) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!held) GTEST_SKIP() << "port " << p << " stays taken by another program";
    }
    bool done = false;
    auto feed = [&](const std::string& output) -> std::string {
        if (done || output.find("Unable to open server network port.") == std::string::npos) return "";
        done = true;
        return "quit\n";
    };
    hxProgramRun run = hxRunProgram(ORVAN_PROGRAM, {"+set", "net_ip", "127.0.0.1", "+spawnServer"}, {home}, "", 60, feed);
    // A dedicated server with no port ends by itself, a failure a supervisor sees, after saying why.
    EXPECT_GT(run.status, 0) << run.output;
    EXPECT_TRUE(done) << run.output;
    EXPECT_NE(run.output.find("cannot open its port"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Server spawned"), std::string::npos);
}
