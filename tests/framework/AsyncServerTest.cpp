// The server: its port choice, its clock under stalls, game frames per tic, the twelve-hour map
// restart, and the built program serving queries on 127.0.0.1 through a flood of junk.
#include "framework/async/AsyncServer.h"

#include "baselib/msg/BitMsg.h"
#include "framework/FileSystem.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/async/MsgChannel.h"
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

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Milliseconds handed out by FakeClock through hxAsyncServer::clock. The value stands still until
// a test adds to it, so the time a server frame sees is exactly what the test added since the
// frame before. The program test at the end talks to a separate process and runs on real time.
int fakeNow = 0;
int FakeClock() { return fakeNow; }

hxCVar si_map("si_map", "testroom", CVF_SERVER_INFO, "map the server tests run");

class AsyncServerTest : public testing::Test {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() { hxRealCVars::Stop(); }
    void SetUp() override {
        hxRealCVars::Set("net_ip", "127.0.0.1");
        // Port 0 leaves the choice to the server, which then searches the default range;
        // PortChoice depends on this in its second half.
        hxRealCVars::Set("net_port", "0");
        hxRealCVars::Set("com_syncGameFrame", "0");
        savedClock = hxAsyncServer::clock;
        // The clock is a static pointer shared by all servers, so it is swapped before a test
        // creates one, and TearDown puts the saved one back.
        hxAsyncServer::clock = FakeClock;
        fakeNow = 1000;
        TestCommon().Clear();
        savedFileSystem = fileSystem;
        fileSystem = &TestFileSystem();
        // The file name has to match the default value of si_map above.
        TestFileSystem().Put("maps/testroom.map", "{\n}\n");
    }
    void TearDown() override {
        fileSystem = savedFileSystem;
        hxAsyncServer::clock = savedClock;
        // This flag is static and outlives the server object, so it is cleared here for the next
        // test.
        hxAsyncNetwork::serverActive = false;
    }
    int (*savedClock)() = nullptr;
    hxFileSystem* savedFileSystem = nullptr;
};

// A port on 127.0.0.1 the system gives out, closed again for the server to take.
int FreePort() {
    hxUdpPort probe;
    // Zero means no port was found; ServesQueriesThroughJunk checks for it before it starts the
    // program.
    if (!probe.Open(-1)) return 0;
    return probe.GetPort();
}

}  // namespace

TEST_F(AsyncServerTest, PortChoice) {
    const int free = FreePort();
    hxRealCVars::Set("net_port", std::to_string(free).c_str());
    {
        auto server = std::make_unique<hxAsyncServer>();
        ASSERT_TRUE(server->InitPort());
        EXPECT_EQ(server->GetPort(), free);
        // The first server still holds the port. A port that was set by name has no fallback, so
        // the second server fails instead of moving to another one.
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
        // The result is ignored on purpose: if the open fails, someone else has the port and it is
        // just as unavailable. The vector keeps our own sockets open until the test ends.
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
    // 100 / 16 gives 6 whole frames, so game time is 96 and 4 ms are left that do not yet make a
    // frame.
    EXPECT_EQ(server->GetGameFrame(), 100 / 16);
    EXPECT_EQ(server->GetGameTime(), (100 / 16) * 16);

    // One game frame per server frame when asked, with no time passing.
    hxRealCVars::Set("com_syncGameFrame", "1");
    // The clock is not moved in this part, so the three extra frames can come only from the
    // setting.
    const int frame = server->GetGameFrame();
    for (int i = 0; i < 3; i++) server->RunFrame();
    EXPECT_EQ(server->GetGameFrame(), frame + 3);
    hxRealCVars::Set("com_syncGameFrame", "0");

    const int initId = server->GetGameInitId();
    // Starting 150 ms short, the first 100 ms step ends 50 ms before the limit and keeps the init
    // id. The second step crosses it, which puts time and frame back to 0 and changes the id.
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

TEST(AsyncServerProgram, ServesQueriesThroughJunk) {
    hxTestTempFolder data("asyncserver");
    const std::string home = "XDG_DATA_HOME=" + data.Folder();
    const int port = FreePort();
    ASSERT_NE(port, 0);
    const std::string spawned = "Server spawned on port " + std::to_string(port) + ".";

    std::string infoAnswer, afterJunk, disconnect;
    bool done = false;
    // Gets the program's output and returns the text to send to it. It returns nothing until the
    // spawn line appears, then runs the whole exchange once, guarded by done, and ends with quit.
    auto client = [&](const std::string& output) -> std::string {
        if (done || output.find(spawned) == std::string::npos) return "";
        done = true;
        int s = socket(AF_INET, SOCK_DGRAM, 0);
        // With a one second limit a missing answer makes ask return an empty string, which fails
        // the comparisons below instead of hanging the test.
        timeval timeout{1, 0};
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
        // Two 0xFF bytes, the zero-terminated command, then the number 7 in four bytes, lowest
        // first. The expected answer carries the same four bytes back.
        const std::vector<uint8_t> getInfo = {0xFF, 0xFF, 'g', 'e', 't', 'I', 'n', 'f', 'o', 0, 7, 0, 0, 0};
        infoAnswer = ask(getInfo);
        // This packet lacks the two leading 0xFF bytes, and the server is expected to answer it
        // with disconnect.
        disconnect = ask({0x12, 0x34, 1, 0, 0, 0});

        // Random and truncated datagrams, out-of-band ones among them; answers are not read.
        std::mt19937 rng(11);
        const std::string commands[] = {"getInfo", "rcon", "challenge", "connect", "getInfoVerbose", "print"};
        for (int i = 0; i < 20000; i++) {
            std::vector<uint8_t> junk(rng() % 64);
            for (auto& b : junk) b = uint8_t(rng());
            if (i % 3 == 0 && junk.size() >= 2) {
                junk[0] = junk[1] = 0xFF;
                const std::string& c = commands[rng() % 6];
                // Between none and all of the command's characters go in after the marker, so both
                // cut and whole names occur.
                junk.insert(junk.begin() + 2, c.begin(), c.begin() + long(rng() % (c.size() + 1)));
            }
            sendto(s, junk.data(), junk.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
        }
        sleep(2);   // past the answer limits' window
        char drain[MAX_MESSAGE_SIZE];
        timeval quick{0, 1000};
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &quick, sizeof(quick));
        // Answers still queued from the flood would otherwise be taken for the reply to the next
        // getInfo. The 1 ms limit ends the loop once the queue is empty.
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
    // The length is given because the text contains zero bytes: 2 + 12 + 1 + 4 + 4 = 23.
    const std::string head("\xFF\xFFinfoResponse\0\x07\0\0\0\x56\0\x02\0", 23);
    EXPECT_EQ(infoAnswer.substr(0, head.size()), head);
    EXPECT_EQ(afterJunk.substr(0, head.size()), head);
    EXPECT_EQ(disconnect, std::string("\xFF\xFF" "disconnect\0", 13));
    // The port the server reports sits before the last byte.
    ASSERT_GE(infoAnswer.size(), 5u);
    const uint8_t* tail = reinterpret_cast<const uint8_t*>(infoAnswer.data() + infoAnswer.size() - 5);
    // The four bytes are joined lowest first: port 40000 is 0x9C40 and arrives as 40 9C 00 00.
    EXPECT_EQ(int(tail[0] | tail[1] << 8 | tail[2] << 16 | tail[3] << 24), port);
}
