// The built-in HTTP download server over loopback: admission, request shapes and refusals, the
// request limit, pacing by credit, the watch-list limit, and whole transfers by curl and wget.
// Time is the test's own clock, stepped 10 ms a frame.
#include "framework/async/AsyncNetwork.h"
#include "framework/async/DownloadServer.h"
#include "framework/async/NetworkSystem.h"
#include "framework/GameBinding.h"
#include "tests/support/NullGame.h"
#include "tests/support/RealCVars.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <signal.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr char PAK_PATH[] = "/base/zvbase/maps_test.pk4";
constexpr char PAK_URL_PATH[] = "/zvbase/maps_test.pk4";
const std::string BAD_REQUEST = "HTTP/1.1 400 Bad Request\r\nServer: hxDownloadServer/1.0\r\nConnection: close\r\n\r\n";

int32_t fakeNow = 0;
int32_t FakeClock() { return fakeNow; }

class hxHttpTestGame final : public hxNullGame {
public:
    void Init(hxGameAllocFn, hxGameFreeFn, hxGameBlockSizeFn) override {}
    void Shutdown() override {}
    bool AllowHttpDownload(const char* ip, const char* file) override {
        askedIp = ip;
        askedFile = file;
        return allow;
    }
    bool allow = true;
    std::string askedIp;
    std::string askedFile;
};

std::string Payload(size_t size) {
    std::string bytes(size, '\0');
    uint32_t seed = 12345;
    for (char& c : bytes) {
        seed = seed * 69069u + 1u;
        c = char(seed >> 24);
    }
    return bytes;
}

std::string SuccessHeader(size_t size) {
    return "HTTP/1.1 200 OK\r\nServer: hxDownloadServer/1.0\r\nContent-Encoding: application/octet-stream\r\n"
           "Content-Length: " + std::to_string(size) + "\r\nConnection: close\r\n\r\n";
}

hxNetAddress HostAddress(int last) {
    if (last == 1) return hxNetAddress{HX_ADDRESS_LOOPBACK, {127, 0, 0, 1}, 0};
    return hxNetAddress{HX_ADDRESS_IP, {127, 0, 0, uint8_t(last)}, 0};
}

// A plain TCP client on loopback, read without blocking.
class Peer {
public:
    // A receive buffer of some bytes makes a slow reader: the server's socket fills at once.
    explicit Peer(int port, int sourceLast = 1, int receiveBuffer = 0) {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
        sockaddr_in source{};
        source.sin_family = AF_INET;
        source.sin_addr.s_addr = htonl(0x7F000000u | uint32_t(sourceLast));
        bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof(source));
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(uint16_t(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == 0;
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    ~Peer() { close(fd); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    void Send(const std::string& bytes) const { ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size())); }
    void Drain() {
        char buffer[65536];
        for (;;) {
            ssize_t got = recv(fd, buffer, sizeof(buffer), 0);
            if (got > 0) {
                received.append(buffer, size_t(got));
                continue;
            }
            if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) closed = true;
            return;
        }
    }

    int fd = -1;
    bool connected = false;
    bool closed = false;
    std::string received;
};

class DownloadServerTest : public testing::Test {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() { hxRealCVars::Stop(); }

    void SetUp() override {
        hxRealCVars::Set("net_ip", "127.0.0.1");
        hxRealCVars::Set("net_httpServerPort", "65535");   // the system picks a free port
        hxRealCVars::Set("net_httpServerGlobalBW", "0");
        hxRealCVars::Set("net_httpServerPlayerBW", "0");
        TestCommon().Clear();
        TestFileSystem().Clear();
        TestFileSystem().Put(PAK_PATH, pak);
        TestFileSystem().Put("/base/zvbase/pak000.pk4", "base pak");
        savedGame = game;
        game = &testGame;
        fakeNow = 1000;
        hxDownloadServer::clock = FakeClock;
        hxAsyncNetwork::serverActive = true;
        server = std::make_unique<hxDownloadServer>();
    }
    void TearDown() override {
        server->Close();
        server.reset();
        EXPECT_EQ(TestFileSystem().openFiles, 0);
        hxAsyncNetwork::serverActive = false;
        hxDownloadServer::clock = nullptr;
        game = savedGame;
        TestFileSystem().Clear();
    }

    int Port() const { return server->ListenSocket().address.port; }
    void Frame(int ms = 10) {
        fakeNow += ms;
        server->RunFrame();
    }
    // Runs frames until every peer's connection closed, at most `frames` of them.
    void Pump(std::vector<Peer*> peers, int frames = 2000) {
        for (int i = 0; i < frames; i++) {
            Frame();
            bool open = false;
            for (Peer* p : peers) {
                p->Drain();
                open = open || !p->closed;
            }
            if (!open) return;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
    // Frames until the peer holds the pak's response header and nothing more.
    void AwaitHeader(Peer& peer) {
        const size_t header = SuccessHeader(pak.size()).size();
        for (int i = 0; i < 20 && peer.received.size() < header; i++) {
            Frame();
            peer.Drain();
        }
        ASSERT_EQ(peer.received.size(), header);
    }
    // Runs 40 frames after the header, noting the frames on which a whole chunk came; at 1000
    // bytes of credit a frame a chunk goes every 8 or 9 frames.
    void ExpectPacedChunks(Peer& peer, std::vector<int>& sendFrames) {
        ASSERT_NO_FATAL_FAILURE(AwaitHeader(peer));
        size_t seen = peer.received.size();
        for (int frame = 1; frame <= 40; frame++) {
            Frame();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            peer.Drain();
            if (peer.received.size() != seen) {
                EXPECT_EQ(peer.received.size() - seen, 8192u);
                sendFrames.push_back(frame);
                seen = peer.received.size();
            }
        }
        ASSERT_GE(sendFrames.size(), 3u);
        for (size_t i = 1; i < sendFrames.size(); i++) {
            const int gap = sendFrames[i] - sendFrames[i - 1];
            EXPECT_TRUE(gap == 8 || gap == 9) << gap;
        }
    }
    std::string Fetch(const std::string& request) {
        Peer peer(Port());
        EXPECT_TRUE(peer.connected);
        peer.Send(request);
        Pump({&peer});
        EXPECT_TRUE(peer.closed);
        return peer.received;
    }

    const std::string pak = Payload(100000);
    hxHttpTestGame testGame;
    hxGame* savedGame = nullptr;
    std::unique_ptr<hxDownloadServer> server;
};

}  // namespace

TEST_F(DownloadServerTest, StartPublishesTheBaseURLAndShutdownClearsIt) {
    EXPECT_STREQ(hxLib::cvarService->GetCVarString("net_httpServerBaseURL"), "");
    server->Start();
    ASSERT_TRUE(server->IsActive());
    const std::string url = "http://localhost:" + std::to_string(Port()) + "/";
    EXPECT_EQ(hxLib::cvarService->GetCVarString("net_httpServerBaseURL"), url);
    server->Shutdown();
    EXPECT_FALSE(server->IsActive());
    EXPECT_STREQ(hxLib::cvarService->GetCVarString("net_httpServerBaseURL"), "");
    // The socket stays open, so the next start reuses the port.
    const int port = Port();
    server->Start();
    EXPECT_EQ(Port(), port);
    // Without a local server the frame switches the download server off.
    hxAsyncNetwork::serverActive = false;
    Frame();
    EXPECT_FALSE(server->IsActive());
    EXPECT_STREQ(hxLib::cvarService->GetCVarString("net_httpServerBaseURL"), "");
}

TEST_F(DownloadServerTest, NetworkInterfaceSwitchesTheProcessServer) {
    hxAsyncNetwork::serverActive = true;
    EXPECT_TRUE(networkSystem->SetDownloadServerActive(true));
    EXPECT_TRUE(downloadServer.IsActive());
    EXPECT_NE(hxLib::cvarService->GetCVarString("net_httpServerBaseURL")[0], '\0');
    EXPECT_FALSE(networkSystem->SetDownloadServerActive(false));
    EXPECT_FALSE(downloadServer.IsActive());
    downloadServer.Close();
}

TEST_F(DownloadServerTest, UnadmittedAddressGetsNoReply) {
    server->Start();
    EXPECT_EQ(Fetch("GET /zvbase/maps_test.pk4 HTTP/1.1\r\n\r\n"), "");
    // An admission for another host does not let this one in.
    server->AllowClient(HostAddress(9));
    EXPECT_EQ(Fetch("GET /zvbase/maps_test.pk4 HTTP/1.1\r\n\r\n"), "");
}

TEST_F(DownloadServerTest, AdmittedAddressFetchesThePak) {
    server->Start();
    server->AllowClient(HostAddress(1));
    EXPECT_EQ(Fetch("GET /zvbase/maps_test.pk4 HTTP/1.1\r\nHost: x\r\n\r\n"), SuccessHeader(pak.size()) + pak);
    EXPECT_EQ(testGame.askedIp, "localhost");
    EXPECT_EQ(testGame.askedFile, PAK_URL_PATH);
    // The record went back to the allowed list and serves the next connection too.
    EXPECT_EQ(server->AllowedCount(), 1);
    EXPECT_EQ(Fetch("GET /zvbase/maps%5Ftest.pk4 HTTP/1.0\n\n"), SuccessHeader(pak.size()) + pak);
}

TEST_F(DownloadServerTest, TheFrameThatSendsTheLastByteFreesTheRecord) {
    server->Start();
    server->AllowClient(HostAddress(1));
    Peer peer(Port());
    peer.Send("GET /zvbase/maps_test.pk4 HTTP/1.1\r\n\r\n");
    const std::string whole = SuccessHeader(pak.size()) + pak;
    for (int i = 0; i < 200 && peer.received.size() < whole.size(); i++) {
        Frame();
        for (int k = 0; k < 20 && peer.received.size() < whole.size(); k++) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            peer.Drain();
        }
    }
    // No further frame: once the peer holds the whole pak it may connect for its next one.
    EXPECT_EQ(server->SendingCount(), 0);
    EXPECT_EQ(server->AllowedCount(), 1);
    for (int i = 0; i < 50 && !peer.closed; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        peer.Drain();
    }
    EXPECT_EQ(peer.received, whole);
    EXPECT_TRUE(peer.closed);
}

TEST_F(DownloadServerTest, RequestShapes) {
    struct Case {
        const char* request;
        bool served;
    } cases[] = {
        {"GET /zvbase/maps_test.pk4 HTTP/1.1\r\n\r\n", true},
        {"GET /zvbase/maps_test.pk4 HTTP/1.1\n\n", true},            // bare line feeds
        {"GET /zvbase/maps_test.pk4 HTTP/1.1\nHost: a\r\n\r\n", true},
        {"GET /maps_test.pk4 X\r\n\r\n", true},                        // any version text
        {"get /zvbase/maps_test.pk4 HTTP/1.1\r\n\r\n", false},         // the method is case-sensitive
        {"HEAD /zvbase/maps_test.pk4 HTTP/1.1\r\n\r\n", false},
        {"GET\r\n\r\n", false},
        {"GET /zvbase/maps_test.pk4\r\n\r\n", false},                  // no version
        {"GET /zvbase/maps_test.pk4 HTTP/1.1 x\r\n\r\n", false},       // a space ends the version
        {"GET  /zvbase/maps_test.pk4 HTTP/1.1\r\n\r\n", false},        // empty path
        {"GET /zvbase/nothing.pk4 HTTP/1.1\r\n\r\n", false},           // no such pak
        {"GET /zvbase/pak000.pk4 HTTP/1.1\r\n\r\n", false},            // not downloadable
        {"GET zvbase/maps_test.pk4 HTTP/1.1\r\n\r\n", false},          // not from the root
        {"GET /../zvbase/maps_test.pk4 HTTP/1.1\r\n\r\n", false},
        {"GET /%2e%2e/zvbase/maps_test.pk4 HTTP/1.1\r\n\r\n", false},  // ".." after decoding
        {"GET /zvbase/maps_test.pk4%00.txt HTTP/1.1\r\n\r\n", false},  // NUL after decoding
        {"GET //base/zvbase/maps_test.pk4 HTTP/1.1\r\n\r\n", false},   // absolute after the root
    };
    server->Start();
    server->AllowClient(HostAddress(1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        TestCommon().Clear();
        const std::string reply = Fetch(c.request);
        if (c.served) {
            EXPECT_EQ(reply, SuccessHeader(pak.size()) + pak);
        } else {
            EXPECT_EQ(reply, BAD_REQUEST);
            EXPECT_NE(TestCommon().printed.find("HTTP: Bad request from localhost:"), std::string::npos);
        }
    }
    // One record served them all, one connection at a time.
    EXPECT_EQ(server->AllowedCount(), 1);
}

TEST_F(DownloadServerTest, GameRefusalIsABadRequest) {
    testGame.allow = false;
    server->Start();
    server->AllowClient(HostAddress(1));
    EXPECT_EQ(Fetch("GET /zvbase/maps_test.pk4 HTTP/1.1\r\n\r\n"), BAD_REQUEST);
    EXPECT_EQ(BAD_REQUEST.size(), 77u);
}

TEST_F(DownloadServerTest, RequestReaching4096BytesIsDroppedWithoutReply) {
    server->Start();
    server->AllowClient(HostAddress(1));
    std::string request = "GET /zvbase/maps_test.pk4 HTTP/1.1\r\n\r\n";
    request.resize(4096, 'x');   // complete, but the bytes reach the limit in one read
    EXPECT_EQ(Fetch(request), "");
    std::string headers = "GET /zvbase/maps_test.pk4 HTTP/1.1\r\nX: ";
    headers.resize(4094, 'x');
    headers += "\r\n\r\n";
    EXPECT_EQ(Fetch(headers), "");
    // 4095 bytes are still a request.
    request = "GET /zvbase/maps_test.pk4 HTTP/1.1\r\nX: ";
    request.resize(4091, 'x');
    request += "\r\n\r\n";
    EXPECT_EQ(Fetch(request), SuccessHeader(pak.size()) + pak);
}

TEST_F(DownloadServerTest, AdmissionWindowAndRecordCaps) {
    server->Start();
    server->AllowClient(HostAddress(1));
    fakeNow += 599900;   // the window is 600000 ms after admission; each frame adds 10
    EXPECT_EQ(Fetch("GET /zvbase/nothing HTTP/1.1\r\n\r\n"), BAD_REQUEST);
    // After the last activity the record lives another 30000 ms.
    fakeNow += 29000;
    EXPECT_EQ(Fetch("GET /zvbase/nothing HTTP/1.1\r\n\r\n"), BAD_REQUEST);
    fakeNow += 31000;
    Frame();
    EXPECT_EQ(server->AllowedCount(), 0);   // purged by the frame, with no connection needed
    EXPECT_EQ(Fetch("GET /zvbase/nothing HTTP/1.1\r\n\r\n"), "");

    // At most 4 per address: a fifth admission replaces the oldest.
    for (int i = 0; i < 6; i++) server->AllowClient(HostAddress(1));
    EXPECT_EQ(server->AllowedCount(), 4);
    // At most 256 in all.
    for (int i = 0; i < 300; i++) {
        server->AllowClient(hxNetAddress{HX_ADDRESS_IP, {10, uint8_t(i >> 8), uint8_t(i), 1}, 0});
    }
    EXPECT_EQ(server->AllowedCount(), 256);
    // Expired records make room again.
    fakeNow += 600000;
    Frame();
    EXPECT_EQ(server->AllowedCount(), 0);
}

TEST_F(DownloadServerTest, TwoRecordsHoldTwoConnectionsAndAThirdIsClosed) {
    server->Start();
    server->AllowClient(HostAddress(1));
    server->AllowClient(HostAddress(1));
    Peer a(Port()), b(Port()), c(Port());
    Pump({&c}, 50);
    EXPECT_TRUE(c.closed);
    EXPECT_EQ(c.received, "");
    EXPECT_EQ(server->ReadingCount(), 2);
    a.Send("GET /zvbase/maps_test.pk4 HTTP/1.1\r\n\r\n");
    b.Send("GET /zvbase/maps_test.pk4 HTTP/1.1\r\n\r\n");
    Pump({&a, &b});
    EXPECT_EQ(a.received, SuccessHeader(pak.size()) + pak);
    EXPECT_EQ(b.received, SuccessHeader(pak.size()) + pak);
}

TEST_F(DownloadServerTest, PlayerLimitPacesTheChunks) {
    hxRealCVars::Set("net_httpServerPlayerBW", "100");   // 1000 bytes of credit per 10 ms frame
    server->Start();
    server->AllowClient(HostAddress(1));
    Peer peer(Port());
    peer.Send("GET /zvbase/maps_test.pk4 HTTP/1.1\r\n\r\n");
    std::vector<int> sendFrames;
    ASSERT_NO_FATAL_FAILURE(ExpectPacedChunks(peer, sendFrames));
    EXPECT_EQ(sendFrames[0], 9);
}

TEST_F(DownloadServerTest, GlobalLimitPacesTheChunksWithoutStarving) {
    hxRealCVars::Set("net_httpServerGlobalBW", "100");   // 1000 bytes of shared credit per 10 ms
    server->Start();
    server->AllowClient(HostAddress(1));
    Peer peer(Port());
    peer.Send("GET /zvbase/maps_test.pk4 HTTP/1.1\r\n\r\n");
    std::vector<int> sendFrames;
    ASSERT_NO_FATAL_FAILURE(ExpectPacedChunks(peer, sendFrames));
}

TEST_F(DownloadServerTest, GlobalCreditNeverWrapsAndItsCapHoldsAChunk) {
    // 1 kB/s: one second's worth is under a chunk, so the cap must still reach 8192.
    hxRealCVars::Set("net_httpServerGlobalBW", "1");
    server->Start();
    server->AllowClient(HostAddress(1));
    Peer peer(Port());
    peer.Send("GET /zvbase/maps_test.pk4 HTTP/1.1\r\n\r\n");
    const size_t header = SuccessHeader(pak.size()).size();
    ASSERT_NO_FATAL_FAILURE(AwaitHeader(peer));
    // Over many frames the credit stays within its cap: a wrap below zero would send everything.
    size_t sent = 0;
    for (int i = 0; i < 200; i++) {
        Frame(100);
        EXPECT_LE(server->GlobalBudget(), 8192u);
        peer.Drain();
        sent = peer.received.size() - header;
    }
    EXPECT_LE(sent, 8192u * 3);
    // Credit earned over a long quiet frame is capped, and the chunk then goes.
    Frame(9000);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    peer.Drain();
    EXPECT_GT(peer.received.size() - header, sent);
}

TEST_F(DownloadServerTest, ShutdownEndsTransfersAndKeepsAdmissions) {
    hxRealCVars::Set("net_httpServerPlayerBW", "100");
    server->Start();
    server->AllowClient(HostAddress(1));
    Peer peer(Port());
    peer.Send("GET /zvbase/maps_test.pk4 HTTP/1.1\r\n\r\n");
    Pump({&peer}, 5);
    EXPECT_EQ(server->SendingCount(), 1);
    server->Shutdown();
    EXPECT_EQ(server->SendingCount(), 0);
    EXPECT_EQ(TestFileSystem().openFiles, 0);
    // The record was removed with its transfer; a second admission is still there after Start.
    server->AllowClient(HostAddress(1));
    server->Start();
    hxRealCVars::Set("net_httpServerPlayerBW", "0");
    EXPECT_EQ(Fetch("GET /zvbase/maps_test.pk4 HTTP/1.1\r\n\r\n"), SuccessHeader(pak.size()) + pak);
}

TEST_F(DownloadServerTest, ConnectionBeyondTheWatchListIsClosedAtOnce) {
    server->Start();
    // 16 hosts of 127/8, 4 records each: 64 admissions, but the listening socket takes one slot.
    for (int host = 2; host < 18; host++) {
        for (int i = 0; i < 4; i++) server->AllowClient(HostAddress(host));
    }
    // One connection a frame keeps the listen backlog short.
    std::vector<std::unique_ptr<Peer>> peers;
    for (int host = 2; host < 18; host++) {
        for (int i = 0; i < 4; i++) {
            peers.push_back(std::make_unique<Peer>(Port(), host));
            Frame();
        }
    }
    EXPECT_EQ(server->ReadingCount(), 63);
    int closed = 0;
    for (auto& p : peers) {
        p->Drain();
        if (p->closed) closed++;
    }
    EXPECT_EQ(closed, 1);
    // The 63 watched connections are all served.
    std::vector<Peer*> open;
    for (auto& p : peers) {
        if (p->closed) continue;
        p->Send("GET /zvbase/nothing HTTP/1.1\r\n\r\n");
        open.push_back(p.get());
    }
    Pump(open);
    for (Peer* p : open) EXPECT_EQ(p->received, BAD_REQUEST);
}

TEST_F(DownloadServerTest, PollErrorSkipsTheFrame) {
    server->Start();
    server->AllowClient(HostAddress(1));
    Peer peer(Port());
    rlimit saved{};
    getrlimit(RLIMIT_NOFILE, &saved);
    rlimit none = saved;
    none.rlim_cur = 0;   // poll refuses more descriptors than the limit
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    Frame();
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_NE(TestCommon().printed.find("hxDownloadServer::RunFrame: Poll returned < 0"), std::string::npos);
    EXPECT_TRUE(TestCommon().errors.empty());
    EXPECT_TRUE(server->IsActive());
    peer.Send("GET /zvbase/maps_test.pk4 HTTP/1.1\r\n\r\n");
    Pump({&peer});
    EXPECT_EQ(peer.received, SuccessHeader(pak.size()) + pak);
}

TEST_F(DownloadServerTest, UnlimitedTransferSendsWhatTheSocketTakesEachFrame) {
    server->Start();
    server->AllowClient(HostAddress(1));
    Peer peer(Port());
    peer.Send("GET /zvbase/maps_test.pk4 HTTP/1.1\r\n\r\n");
    const std::string whole = SuccessHeader(pak.size()) + pak;
    // A chunk a frame would take 13 frames for the 100000 bytes; the peer reads between frames.
    int frames = 0;
    for (; frames < 200 && peer.received.size() < whole.size(); frames++) {
        Frame();
        for (int k = 0; k < 20 && server->SendingCount() == 1; k++) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            peer.Drain();
        }
        peer.Drain();
    }
    EXPECT_EQ(peer.received, whole);
    EXPECT_LE(frames, 6);
}

// A connection whose request came with it is accepted, answered and sent to in one frame: at a
// server's frame rate each frame waited for costs a whole frame.
TEST_F(DownloadServerTest, RequestThatCameWithItsConnectionIsAnsweredAndSentInOneFrame) {
    server->Start();
    server->AllowClient(HostAddress(1));
    Peer peer(Port());
    peer.Send("GET /zvbase/maps_test.pk4 HTTP/1.1\r\n\r\n");
    Frame();
    const std::string whole = SuccessHeader(pak.size()) + pak;
    const size_t header = SuccessHeader(pak.size()).size();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (peer.received.size() <= header && !peer.closed && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        peer.Drain();
    }
    EXPECT_GT(peer.received.size(), header);
    EXPECT_EQ(peer.received, whole.substr(0, peer.received.size()));
}

// The pak on disk, as the file system opens it, sent by copies as to a peer on this host, or from
// the file in the kernel as to a peer across the network.
class DownloadServerDiskTest : public DownloadServerTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        DownloadServerTest::SetUp();
        std::filesystem::create_directories(folder.Folder() + "/base/zvbase");
        WritePak(pak);
        TestFileSystem().diskRoot = folder.Folder();
        hxDownloadServer::kernelSendsToLocalPeers = GetParam();
    }
    void TearDown() override {
        hxDownloadServer::kernelSendsToLocalPeers = false;
        DownloadServerTest::TearDown();
    }
    void WritePak(const std::string& bytes) {
        std::ofstream out(folder.Folder() + PAK_PATH, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }

    hxTestTempFolder folder{"httpdisk"};
};

INSTANTIATE_TEST_SUITE_P(CopiesAndKernel, DownloadServerDiskTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Kernel" : "Copies"; });

// Only the copies read the pak through the file: the kernel's sends leave the read count alone.
// 127.0.0.1 and any other address of the loopback network are this host.
TEST_P(DownloadServerDiskTest, PeerOnThisHostGetsThePakByCopies) {
    server->Start();
    for (const int last : {1, 2}) {
        SCOPED_TRACE(last);
        TestFileSystem().readCounter = 0;
        server->AllowClient(HostAddress(last));
        Peer peer(Port(), last);
        peer.Send("GET /zvbase/maps_test.pk4 HTTP/1.1\r\n\r\n");
        Pump({&peer});
        EXPECT_EQ(peer.received, SuccessHeader(pak.size()) + pak);
        EXPECT_EQ(TestFileSystem().readCounter, GetParam() ? 0 : int(pak.size()));
    }
}

TEST_P(DownloadServerDiskTest, SlowAndFastPeersGetEveryByteOnce) {
    for (const int receiveBuffer : {0, 2048}) {
        SCOPED_TRACE(receiveBuffer);
        server->Start();
        server->AllowClient(HostAddress(1));
        Peer peer(Port(), 1, receiveBuffer);
        peer.Send("GET /zvbase/maps_test.pk4 HTTP/1.1\r\n\r\n");
        Pump({&peer}, 5000);
        EXPECT_TRUE(peer.closed);
        EXPECT_EQ(peer.received, SuccessHeader(pak.size()) + pak);
        EXPECT_EQ(server->SendingCount(), 0);
        EXPECT_EQ(TestFileSystem().openFiles, 0);
        server->Close();
    }
}

TEST_F(DownloadServerTest, SlowPeerGetsEveryByteOnceFromAFileRead) {
    server->Start();
    server->AllowClient(HostAddress(1));
    Peer peer(Port(), 1, 2048);
    peer.Send("GET /zvbase/maps_test.pk4 HTTP/1.1\r\n\r\n");
    Pump({&peer}, 5000);
    EXPECT_EQ(peer.received, SuccessHeader(pak.size()) + pak);
}

TEST_P(DownloadServerDiskTest, PlayerLimitPacesWholeChunks) {
    hxRealCVars::Set("net_httpServerPlayerBW", "100");
    server->Start();
    server->AllowClient(HostAddress(1));
    Peer peer(Port());
    peer.Send("GET /zvbase/maps_test.pk4 HTTP/1.1\r\n\r\n");
    std::vector<int> sendFrames;
    ASSERT_NO_FATAL_FAILURE(ExpectPacedChunks(peer, sendFrames));
    EXPECT_EQ(sendFrames[0], 9);
    EXPECT_EQ(peer.received, SuccessHeader(pak.size()) + pak.substr(0, 8192 * sendFrames.size()));
}

// This process's end of the peer's connection: the socket whose far end is the peer's own.
int ServerSideOf(const Peer& peer) {
    sockaddr_in near{};
    socklen_t length = sizeof(near);
    if (getsockname(peer.fd, reinterpret_cast<sockaddr*>(&near), &length) != 0) return -1;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::atoi(entry.path().filename().c_str());
        sockaddr_in far{};
        length = sizeof(far);
        if (fd == peer.fd || getpeername(fd, reinterpret_cast<sockaddr*>(&far), &length) != 0) continue;
        if (far.sin_family == AF_INET && far.sin_port == near.sin_port && far.sin_addr.s_addr == near.sin_addr.s_addr)
            return fd;
    }
    return -1;
}

// The kernel refuses to send a file onto a socket in append mode, as it refuses a file system
// without the support: the transfer goes on by copies from the byte where the kernel stopped.
TEST_P(DownloadServerDiskTest, FileTheKernelStopsSendingGoesOnByCopies) {
    hxRealCVars::Set("net_httpServerPlayerBW", "1000");   // a chunk goes in the frame after the header
    server->Start();
    server->AllowClient(HostAddress(1));
    Peer peer(Port());
    peer.Send("GET /zvbase/maps_test.pk4 HTTP/1.1\r\n\r\n");
    Frame();
    Frame();
    const size_t header = SuccessHeader(pak.size()).size();
    for (int i = 0; i < 2000 && peer.received.size() < header + 8192; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        peer.Drain();
    }
    ASSERT_EQ(peer.received.size(), header + 8192);
    const int side = ServerSideOf(peer);
    ASSERT_GE(side, 0);
    ASSERT_EQ(fcntl(side, F_SETFL, fcntl(side, F_GETFL) | O_APPEND), 0);
    hxRealCVars::Set("net_httpServerPlayerBW", "0");
    TestFileSystem().readCounter = 0;
    Pump({&peer});
    EXPECT_TRUE(peer.received == SuccessHeader(pak.size()) + pak);
    EXPECT_EQ(TestFileSystem().readCounter, int(pak.size()) - 8192);   // the rest, read once
    EXPECT_EQ(TestCommon().printed.find("ERROR"), std::string::npos);
}

TEST_P(DownloadServerDiskTest, PakCutShortEndsTheTransferAtItsEnd) {
    hxRealCVars::Set("net_httpServerPlayerBW", "100");   // nothing goes before the cut
    server->Start();
    server->AllowClient(HostAddress(1));
    Peer peer(Port());
    peer.Send("GET /zvbase/maps_test.pk4 HTTP/1.1\r\n\r\n");
    ASSERT_NO_FATAL_FAILURE(AwaitHeader(peer));
    WritePak(pak.substr(0, 20000));
    hxRealCVars::Set("net_httpServerPlayerBW", "0");
    Pump({&peer}, 200);
    EXPECT_TRUE(peer.closed);
    EXPECT_EQ(peer.received, SuccessHeader(pak.size()) + pak.substr(0, 20000));
    EXPECT_EQ(server->SendingCount(), 0);
    EXPECT_EQ(server->AllowedCount(), 1);
}

TEST_P(DownloadServerDiskTest, PeerGoneMidTransferEndsItWithoutABrokenPipe) {
    // The default action of a broken pipe ends the process: this test would not come back.
    struct sigaction saved {};
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &fallback, &saved);
    server->Start();
    server->AllowClient(HostAddress(1));
    {
        Peer peer(Port(), 1, 2048);
        peer.Send("GET /zvbase/maps_test.pk4 HTTP/1.1\r\n\r\n");
        for (int i = 0; i < 50 && peer.received.size() <= SuccessHeader(pak.size()).size(); i++) {
            Frame();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            peer.Drain();
        }
        ASSERT_GT(peer.received.size(), SuccessHeader(pak.size()).size());
    }
    for (int i = 0; i < 200 && server->SendingCount() != 0; i++) {
        Frame();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    sigaction(SIGPIPE, &saved, nullptr);
    EXPECT_EQ(server->SendingCount(), 0);
    EXPECT_EQ(server->AllowedCount(), 1);
    EXPECT_EQ(TestFileSystem().openFiles, 0);
}

// The well-known clients against the server, which runs its frames on this thread.
class DownloadServerClientTest : public DownloadServerTest {
protected:
    // Runs the command while the frames go on; its exit status.
    int RunWhileServing(const std::string& command) {
        std::atomic<bool> done{false};
        int status = -1;
        std::thread runner([&] {
            status = std::system(command.c_str());
            done = true;
        });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done && std::chrono::steady_clock::now() < until) {
            Frame();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        runner.join();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(Port()) + PAK_URL_PATH; }
};

TEST_F(DownloadServerClientTest, CurlAndWgetFetchThePakByteIdentical) {
    if (std::system("command -v curl >/dev/null && command -v wget >/dev/null") != 0) GTEST_SKIP() << "no curl/wget";
    hxTestTempFolder folder("http");
    server->Start();
    // Before admission the connection closes with nothing: curl says "Empty reply from server"
    // (52), or, when the close beats its request under load, that the peer reset (56).
    const int refused = RunWhileServing("curl -s --max-time 20 -o " + folder.Path("none") + " " + Url());
    EXPECT_TRUE(refused == 52 || refused == 56) << refused;
    const std::string nothing = folder.Contents("none");
    EXPECT_TRUE(nothing.empty() || nothing == "<missing>") << nothing.size();

    server->AllowClient(HostAddress(1));
    EXPECT_EQ(RunWhileServing("curl -s --max-time 20 -D " + folder.Path("headers") + " -o " + folder.Path("curl.pk4") +
                              " " + Url()),
              0);
    EXPECT_EQ(folder.Contents("curl.pk4"), pak);
    EXPECT_EQ(folder.Contents("headers"), SuccessHeader(pak.size()));

    EXPECT_EQ(RunWhileServing("wget -q --tries=1 --timeout=20 -O " + folder.Path("wget.pk4") + " " + Url()), 0);
    EXPECT_EQ(folder.Contents("wget.pk4"), pak);

    // "get" answers the fixed 77-byte refusal.
    EXPECT_EQ(RunWhileServing("curl -s --max-time 20 -X get -D " + folder.Path("bad") + " -o /dev/null " + Url()), 0);
    EXPECT_EQ(folder.Contents("bad"), BAD_REQUEST);
}
