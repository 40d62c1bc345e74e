// The socket layer: address texts and comparisons, the interface table, error names, UDP ports
// with the loss and latency simulator, TCP connections and the watch list. Loopback only.
#include "sys/Net.h"

#include "sys/Platform.h"
#include "sys/PrintLimit.h"
#include "tests/support/RealCVars.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Fixture for the socket tests. The variable system starts once for the suite, and before and
// after each test the settings go back to loopback, no loss and no latency with an empty print
// log, so values forced in one body do not leak into the next.
class NetTest : public testing::Test {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() { hxRealCVars::Stop(); }
    void SetUp() override {
        hxRealCVars::Set("net_ip", "127.0.0.1");
        hxRealCVars::Set("net_forceDrop", "0");
        hxRealCVars::Set("net_forceLatency", "0");
        TestCommon().Clear();
    }
    // Also runs after a test whose ASSERT left the body early, with loss or latency still forced.
    void TearDown() override { SetUp(); }

    // The port is cut to 16 bits, so a value outside 0 to 65535 would wrap rather than fail.
    static hxNetAddress Loopback(int port) { return hxNetAddress{HX_ADDRESS_LOOPBACK, {127, 0, 0, 1}, uint16_t(port)}; }

    // Waits up to 300 ms for a datagram on the port.
    static bool Receive(hxUdpPort& port, std::vector<uint8_t>& data, int maxSize = 16384) {
        // Success shrinks the vector to the datagram's length; a failed wait leaves it at maxSize,
        // so its size means something only when the result is true.
        data.assign(size_t(maxSize), 0);
        hxNetAddress from;
        int size = 0;
        // Up to thirty waits of 10 ms. A refused or dropped datagram also gives false and the loop
        // goes on, so a false result means that no datagram was delivered, not that none arrived.
        for (int i = 0; i < 30; i++) {
            if (port.ReceivePacketBlocking(from, data.data(), size, maxSize, 10)) {
                data.resize(size_t(size));
                return true;
            }
        }
        return false;
    }

    // A peer socket connected to the server and the accepted connection; the peer's receive
    // buffer is set first when asked; -1 when it did not connect.
    static int AcceptedPeer(hxTCPServer& server, hxTCP& connection, int receiveBuffer = 0) {
        // A plain blocking socket, so the test plays the remote side without the code under test.
        // The caller closes it.
        const int peer = socket(AF_INET, SOCK_STREAM, 0);
        // Must come before connect: TCP settles its window scaling during the handshake.
        if (receiveBuffer > 0) setsockopt(peer, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(server.address.port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(peer, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0) {
            close(peer);
            return -1;
        }
        // The kernel completes the handshake before the server accepts, and Accept does not wait,
        // hence up to 100 tries 1 ms apart. The peer is returned even if none succeeds, so callers
        // also check that connection.socket is not 0.
        for (int i = 0; i < 100 && !server.Accept(connection); i++) usleep(1000);
        return peer;
    }
};

}  // namespace

TEST_F(NetTest, AddressTextsParseAndPrint) {
    struct {
        const char* text;
        bool ok;
        hxNetAddressType type;
        const char* printed;
    } cases[] = {
        {"127.0.0.1:4321", true, HX_ADDRESS_LOOPBACK, "localhost:4321"},
        {"127.0.0.1", true, HX_ADDRESS_LOOPBACK, "localhost"},
        {"10.0.0.5", true, HX_ADDRESS_IP, "10.0.0.5:0"},
        {"192.168.7.9:28004", true, HX_ADDRESS_IP, "192.168.7.9:28004"},
        {"1.2.3.4:65536", false, HX_ADDRESS_BAD, ""},
        {"1.2.3.4:port", false, HX_ADDRESS_BAD, ""},
        {"1.2.3", false, HX_ADDRESS_BAD, ""},
        {"somehost:80", true, HX_ADDRESS_IP, "0.0.0.0:0"},   // not resolved
    };
    for (const auto& c : cases) {
        // Zeroed for each row, so a field the parser leaves alone cannot carry over from the row
        // before.
        hxNetAddress address{};
        ASSERT_EQ(Sys_TextToAddress(c.text, address, false), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(address.type, c.type) << c.text;
        EXPECT_STREQ(Sys_AddressToText(address), c.printed) << c.text;
    }
    hxNetAddress resolved{};
    // With lookup allowed the name becomes a loopback address and its port 99 survives, unlike the
    // "somehost" row.
    ASSERT_TRUE(Sys_TextToAddress("localhost:99", resolved, true));
    EXPECT_EQ(resolved.type, HX_ADDRESS_LOOPBACK);
    EXPECT_EQ(resolved.port, 99);
}

TEST_F(NetTest, AddressTextBuffersRotateByFour) {
    hxNetAddress a{HX_ADDRESS_IP, {1, 1, 1, 1}, 1};
    // The pointer leads into shared storage, not to a text of its own: it outlasts three more
    // calls and the fourth overwrites it. Copy a text that has to live longer.
    const char* first = Sys_AddressToText(a);
    a.port = 2;
    Sys_AddressToText(a);
    Sys_AddressToText(a);
    Sys_AddressToText(a);
    EXPECT_STREQ(first, "1.1.1.1:1");
    Sys_AddressToText(a);   // the fifth reuses the first
    EXPECT_STREQ(first, "1.1.1.1:2");
}

TEST_F(NetTest, BaseComparisonIgnoresPortsAndRefusesBadTypes) {
    hxNetAddress a{HX_ADDRESS_IP, {10, 0, 0, 1}, 1000};
    hxNetAddress b{HX_ADDRESS_IP, {10, 0, 0, 1}, 2000};
    hxNetAddress c{HX_ADDRESS_IP, {10, 0, 0, 2}, 1000};
    EXPECT_TRUE(Sys_CompareNetAdrBase(a, b));
    EXPECT_FALSE(Sys_CompareNetAdrBase(a, c));
    // Ports 1 and 2 differ, yet loopback matches loopback.
    EXPECT_TRUE(Sys_CompareNetAdrBase(Loopback(1), Loopback(2)));
    // The equal port 1000 does not help, since type and address bytes both differ.
    EXPECT_FALSE(Sys_CompareNetAdrBase(a, Loopback(1000)));
    hxNetAddress bot{HX_ADDRESS_BOT, {}, 0};
    // A bot address does not even match itself: a type the comparison cannot handle gives false
    // and a printed message.
    EXPECT_FALSE(Sys_CompareNetAdrBase(bot, bot));
    EXPECT_NE(TestCommon().printed.find("Sys_CompareNetAdrBase: bad address type\n"), std::string::npos);
}

TEST_F(NetTest, LocalNetworkAddressesNeedAnInterface) {
    const hxNetAddress privateAddress{HX_ADDRESS_IP, {192, 168, 3, 4}, 0};
    const hxNetAddress inSubnet{HX_ADDRESS_IP, {81, 2, 3, 77}, 0};
    const hxNetAddress outside{HX_ADDRESS_IP, {81, 2, 4, 77}, 0};
    Sys_SetLocalInterfaces(nullptr, nullptr, 0);
    EXPECT_FALSE(Sys_IsLocalNetworkAddress(privateAddress));
    EXPECT_TRUE(Sys_IsLocalNetworkAddress(Loopback(0)));
    const uint32_t ips[] = {0x51020301u};
    const uint32_t masks[] = {0xFFFFFF00u};
    Sys_SetLocalInterfaces(ips, masks, 1);
    // Now local although it lies outside the interface's subnet: private ranges count as soon as
    // the table has an entry.
    EXPECT_TRUE(Sys_IsLocalNetworkAddress(privateAddress));
    EXPECT_TRUE(Sys_IsLocalNetworkAddress((hxNetAddress{HX_ADDRESS_IP, {172, 31, 0, 1}, 0})));
    // The private block that starts at 172.16 ends with 172.31, so 172.32 is the first address
    // past it.
    EXPECT_FALSE(Sys_IsLocalNetworkAddress((hxNetAddress{HX_ADDRESS_IP, {172, 32, 0, 1}, 0})));
    EXPECT_TRUE(Sys_IsLocalNetworkAddress(inSubnet));
    EXPECT_FALSE(Sys_IsLocalNetworkAddress(outside));
    hxNetAddress first = Sys_LocalAddress(0);
    EXPECT_STREQ(Sys_AddressToText(first), "81.2.3.1:0");

    // The machine's own table always ends up with the loopback interface.
    Sys_InitNetworking();
    // The position is left open, as the order and number of interfaces depend on the machine.
    bool loopback = false;
    for (int i = 0; i < Sys_LocalAddressCount(); i++) loopback |= Sys_LocalAddress(i).type == HX_ADDRESS_LOOPBACK;
    EXPECT_TRUE(loopback);
}

TEST_F(NetTest, ErrorNamesFollowTheErrorNumber) {
    // POSIX error numbers give Winsock names. A number without a name, such as ENOENT, gives the
    // same "NO ERROR" as 0, so that text is no proof of success.
    EXPECT_STREQ(Net_ErrorText(EWOULDBLOCK), "WSAEWOULDBLOCK");
    EXPECT_STREQ(Net_ErrorText(EADDRINUSE), "WSAEADDRINUSE");
    EXPECT_STREQ(Net_ErrorText(ECONNABORTED), "WSAECONNABORTED");
    EXPECT_STREQ(Net_ErrorText(ECONNREFUSED), "WSAECONNREFUSED");
    EXPECT_STREQ(Net_ErrorText(0), "NO ERROR");
    EXPECT_STREQ(Net_ErrorText(ENOENT), "NO ERROR");
}

TEST_F(NetTest, ProxyComesFromTheEnvironment) {
    const char* old = std::getenv("http_proxy");
    // Copied at once because setenv may invalidate the pointer getenv returned; afterwards old
    // serves only to tell whether the variable existed.
    std::string saved = old != nullptr ? old : "";
    char out[128];
    setenv("http_proxy", "http://user:pw@proxy.example:3128/", 1);
    ASSERT_TRUE(Sys_GetProxyServer(out, sizeof(out)));
    // The scheme, the user and password up to the "@" and the closing slash are cut; host and port
    // remain.
    EXPECT_STREQ(out, "proxy.example:3128");
    setenv("http_proxy", "", 1);
    unsetenv("HTTP_PROXY");
    EXPECT_FALSE(Sys_GetProxyServer(out, sizeof(out)));
    // The environment is shared by the whole process, so the old value goes back, and a variable
    // that was not set is removed again instead of being left empty.
    if (old != nullptr) setenv("http_proxy", saved.c_str(), 1);
    else unsetenv("http_proxy");
}

TEST_F(NetTest, PortsExchangeDatagramsAndRefuseOversizedOnes) {
    hxUdpPort a, b;
    // With -1 no port number is asked for, so the tests read the real one from GetPort afterwards.
    ASSERT_TRUE(a.Open(-1));
    ASSERT_TRUE(b.Open(-1));
    ASSERT_NE(a.GetPort(), 0);
    sockaddr_in bound{};
    socklen_t length = sizeof(bound);
    ASSERT_EQ(getsockname(a.GetSocket(), reinterpret_cast<sockaddr*>(&bound), &length), 0);
    // The kernel's record is the reference: it keeps the port in network byte order, hence ntohs.
    EXPECT_EQ(a.GetPort(), ntohs(bound.sin_port));

    const uint8_t hello[5] = {'h', 'e', 'l', 'l', 'o'};
    a.SendPacket(Loopback(b.GetPort()), hello, 5);
    std::vector<uint8_t> got;
    ASSERT_TRUE(Receive(b, got));
    EXPECT_EQ(std::string(got.begin(), got.end()), "hello");
    EXPECT_EQ(b.receivedPackets, 1);
    EXPECT_EQ(b.receivedBytes, 5);
    EXPECT_EQ(a.sentPackets, 1);

    // Exactly the buffer's size counts as too large.
    a.SendPacket(Loopback(b.GetPort()), hello, 5);
    // A plain socket read cut at 5 bytes also returns 5, the same as one that just fits. The
    // refused datagram is used up, so the 4 byte one sent next is the one received.
    EXPECT_FALSE(Receive(b, got, 5));
    a.SendPacket(Loopback(b.GetPort()), hello, 4);
    EXPECT_TRUE(Receive(b, got, 5));

    a.SetMuted(true);
    a.SendPacket(Loopback(b.GetPort()), hello, 5);
    // Two more sends of 5 and 4 bytes followed the first, and the muted one makes four: muting
    // stops the delivery, not the counting.
    EXPECT_EQ(a.sentPackets, 4);
    EXPECT_FALSE(Receive(b, got));
    a.Close();
    EXPECT_EQ(a.GetPort(), 0);
    // Socket 0 counts as no socket here, so the wait reports no packet.
    EXPECT_FALSE(Net_WaitForUPDPacket(0, 10));
}

TEST(PrintLimit, LetsABurstThroughEachWindowAndCountsTheRest) {
    // Burst 2 in a window of 100 ms: {time, allowed, suppressed count handed back}.
    struct Step {
        int32_t now;
        bool allowed;
        int suppressed;
    };
    // One limiter runs through all the steps, so their order matters. The wrap row in numbers: the
    // window opens at INT32_MAX - 40; INT32_MIN + 20 is 61 ms later and is the third call, so it
    // is held back; INT32_MIN + 59 is exactly 100 ms later, opens a new window and hands back the
    // 1.
    const Step steps[] = {
        {1000, true, 0}, {1000, true, 0}, {1001, false, 0}, {1099, false, 0},
        // The window opened at 1000 ends at 1100: the two held back are named once.
        {1100, true, 2}, {1150, true, 0}, {1199, false, 0}, {1300, true, 1},
        // A long quiet gap, then a clock that went back: each opens a new window.
        {50000, true, 0}, {50001, true, 0}, {50002, false, 0}, {20, true, 1},
        // Across the clock's wrap the window still runs its 100 ms.
        {INT32_MAX - 40, true, 0}, {INT32_MAX - 30, true, 0}, {INT32_MIN + 20, false, 0}, {INT32_MIN + 59, true, 1},
    };
    hxPrintLimit limit(2, 100);
    for (const Step& step : steps) {
        // Starts at -1 because Allow has to write the count on each call, 0 included, even when it
        // refuses.
        int suppressed = -1;
        EXPECT_EQ(limit.Allow(step.now, suppressed), step.allowed) << step.now;
        EXPECT_EQ(suppressed, step.suppressed) << step.now;
    }
}

TEST_F(NetTest, OversizedDatagramReportsAreLimited) {
    hxUdpPort a, b;
    ASSERT_TRUE(a.Open(-1));
    ASSERT_TRUE(b.Open(-1));
    const uint8_t junk[64] = {};
    // Four bursts' worth of 64 byte datagrams for a 16 byte buffer: enough to use up the limit and
    // still have many reports held back.
    const int count = 4 * OVERSIZE_REPORT_BURST;
    uint8_t got[16];
    hxNetAddress from;
    int size = 0;
    // The reports are looked for on stderr, not in the TestCommon log, so the capture has to cover
    // the whole loop.
    testing::internal::CaptureStderr();
    int refused = 0;
    for (int i = 0; i < count; i++) {
        a.SendPacket(Loopback(b.GetPort()), junk, sizeof(junk));
        // Well inside one window: the refusal is read at once.
        if (Net_WaitForUPDPacket(b.GetSocket(), 200) && !b.ReceivePacket(from, got, size, sizeof(got))) refused++;
    }
    std::string text = testing::internal::GetCapturedStderr();
    // The limit applies to the printed reports only; each datagram is still refused.
    EXPECT_EQ(refused, count);
    int lines = 0;
    for (size_t at = text.find("oversize packet from localhost:"); at != std::string::npos;
         at = text.find("oversize packet from localhost:", at + 1))
        lines++;
    // The port test above may have used one line of this window.
    EXPECT_GE(lines, OVERSIZE_REPORT_BURST - 1) << text;
    // The limit is shared by the ports and outlives them, which is why an earlier test can take a
    // line. This bound holds while the loop stays in one window: a later window would allow
    // another burst and would also name the number held back, which the next check rules out.
    EXPECT_LE(lines, OVERSIZE_REPORT_BURST) << text;
    EXPECT_EQ(text.find("oversize packets not shown"), std::string::npos) << text;
}

TEST_F(NetTest, ForcedDropLosesEveryPacketBothWays) {
    hxUdpPort a, b;
    ASSERT_TRUE(a.Open(-1));
    ASSERT_TRUE(b.Open(-1));
    const uint8_t byte = 7;
    hxRealCVars::Set("net_forceDrop", "100");
    for (int i = 0; i < 10; i++) a.SendPacket(Loopback(b.GetPort()), &byte, 1);
    // Packets lost on the sending side still count as sent.
    EXPECT_EQ(a.sentPackets, 10);
    std::vector<uint8_t> got;
    EXPECT_FALSE(Receive(b, got));
    // Sent with no loss, lost on receipt.
    hxRealCVars::Set("net_forceDrop", "0");
    a.SendPacket(Loopback(b.GetPort()), &byte, 1);
    // The datagram is already waiting in b's socket when loss is switched on, so only the
    // receiving side can lose it.
    usleep(20000);
    hxRealCVars::Set("net_forceDrop", "100");
    EXPECT_FALSE(Receive(b, got));
    // Unlike the sender's count, the receiver's leaves out what the simulator dropped.
    EXPECT_EQ(b.receivedPackets, 0);
}

TEST_F(NetTest, ForcedLatencyHoldsWholePacketsUntilTheirTime) {
    hxUdpPort a, b;
    ASSERT_TRUE(a.Open(-1));
    ASSERT_TRUE(b.Open(-1));
    std::vector<uint8_t> big(3000);
    // The pattern repeats only every 256 bytes, so a shifted or damaged copy does not compare
    // equal.
    for (size_t i = 0; i < big.size(); i++) big[i] = uint8_t(i * 7);
    a.SendPacket(Loopback(b.GetPort()), big.data(), int(big.size()));
    usleep(20000);
    // Set after the send, so a sends at once and only b's receiving side delays.
    hxRealCVars::Set("net_forceLatency", "200");
    const int start = Sys_ElapsedMs();
    std::vector<uint8_t> buffer(16384);
    hxNetAddress from;
    int size = 0;
    // This first read takes the datagram from the socket and holds it. The 200 ms count from here
    // and not from the send, which was already 20 ms earlier.
    EXPECT_FALSE(b.ReceivePacket(from, buffer.data(), size, 16384));
    bool got = false;
    // The 1000 ms bound makes a packet that is never released fail the test instead of hanging it.
    while (!got && Sys_ElapsedMs() - start < 1000) {
        got = b.ReceivePacket(from, buffer.data(), size, 16384);
        if (!got) usleep(5000);
    }
    ASSERT_TRUE(got);
    // 195 rather than 200 leaves 5 ms for the rounding of the clock.
    EXPECT_GE(Sys_ElapsedMs() - start, 195);
    ASSERT_EQ(size, 3000);
    EXPECT_EQ(std::memcmp(buffer.data(), big.data(), 3000), 0);
    // The sender's address is held along with the bytes.
    EXPECT_EQ(from.port, a.GetPort());

    // Sent packets wait for a later send on the same port.
    a.SendPacket(Loopback(b.GetPort()), big.data(), 2000);
    hxRealCVars::Set("net_forceLatency", "0");
    // This waits about 300 ms, longer than the latency, and still nothing comes: a due packet does
    // not leave on its own.
    EXPECT_FALSE(Receive(b, buffer));
    usleep(210000);
    hxRealCVars::Set("net_forceLatency", "200");
    // Holds its own 10 bytes for 200 ms and, in passing, lets out the 2000 byte packet that is
    // due.
    a.SendPacket(Loopback(b.GetPort()), big.data(), 10);
    // Back to 0 before reading, or b would hold the packet for another 200 ms.
    hxRealCVars::Set("net_forceLatency", "0");
    ASSERT_TRUE(Receive(b, buffer));
    EXPECT_EQ(buffer.size(), 2000u);
}

TEST_F(NetTest, TcpListenAcceptReadWriteAndClose) {
    hxTCPServer server;
    ASSERT_TRUE(server.Listen(nullptr, 65535));
    // Without a host the server listens on all interfaces, shown as 0.0.0.0. The port is read back
    // from the server, not assumed.
    EXPECT_STREQ(Sys_AddressToText(server.address), (std::string("0.0.0.0:") + std::to_string(server.address.port)).c_str());
    hxTCP connection;
    EXPECT_FALSE(server.Accept(connection));   // nothing pending

    int peer = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(server.address.port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Succeeds although the server has not accepted yet: the kernel queues the finished
    // connection.
    ASSERT_EQ(connect(peer, reinterpret_cast<sockaddr*>(&to), sizeof(to)), 0);

    hxSocketWatchList watch;
    watch.Change(server, 1);
    // A listening socket becomes readable when a connection is waiting, so Accept can follow a
    // Poll without guessing.
    EXPECT_EQ(watch.Poll(1000), 1);
    EXPECT_EQ(watch.Status(server), 1);
    ASSERT_TRUE(server.Accept(connection));
    EXPECT_EQ(connection.address.type, HX_ADDRESS_LOOPBACK);

    char buffer[16];
    // Nothing has been sent yet: 0 means "no data now", while a closed or failed connection gives
    // -1.
    EXPECT_EQ(connection.Read(buffer, sizeof(buffer)), 0);
    EXPECT_EQ(connection.Write("ping", 4), 4);
    ASSERT_EQ(recv(peer, buffer, sizeof(buffer), 0), 4);
    ASSERT_EQ(send(peer, "pong", 4, 0), 4);
    watch.Change(connection, 1);
    // At least 1, not exactly 1, because the server is still on the list as well.
    EXPECT_GE(watch.Poll(1000), 1);
    EXPECT_EQ(watch.Status(connection), 1);
    EXPECT_EQ(connection.Read(buffer, sizeof(buffer)), 4);

    close(peer);
    // A close by the peer also makes the socket readable; the next Read turns that into -1.
    watch.Poll(1000);
    EXPECT_EQ(connection.Read(buffer, sizeof(buffer)), -1);
    EXPECT_NE(TestCommon().printed.find("hxTCP::Read: read 0 bytes - assume connection closed\n"), std::string::npos);
    // Writing to a closed peer reports an error; it never raises SIGPIPE.
    for (int i = 0; i < 10 && connection.Write("x", 1) >= 0; i++) usleep(10000);
    // The loop before this is needed because the kernel may still take a first write after the
    // peer has closed; only the peer's reset makes later ones fail.
    EXPECT_EQ(connection.Write("x", 1), -1);
    // Taken off the list before the close, since the system may give the same descriptor number to
    // another socket.
    watch.Change(connection, 0);
    connection.Close();
    EXPECT_EQ(connection.Read(buffer, 1), -1);
    EXPECT_NE(TestCommon().printed.find("hxTCP::Read: not initialized\n"), std::string::npos);
}

TEST_F(NetTest, TcpFullSocketWritesNothingAndFileWritesResumeAtTheirOffset) {
    hxTCPServer server;
    ASSERT_TRUE(server.Listen("127.0.0.1", 65535));
    hxTCP connection;
    // A small receive buffer on the peer limits what the kernel can take before the socket is
    // full.
    const int peer = AcceptedPeer(server, connection, 4096);
    ASSERT_GE(peer, 0);
    ASSERT_NE(connection.socket, 0);

    // A file of 4 MB the peer reads only at the end: the socket fills long before.
    std::string bytes(size_t(4) << 20, '\0');
    // Takes bits 24 to 31 of the product, so byte 1 is 0x9E and byte 2 is 0x3C. Blocks that are
    // skipped, repeated or swapped then show up in the comparison.
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = char(i * 2654435761u >> 24);
    char name[] = "/tmp/orvan-nettest-XXXXXX";
    const int file = mkstemp(name);
    ASSERT_GE(file, 0);
    // The open descriptor keeps the file alive without its name, so nothing stays in /tmp even
    // when an ASSERT leaves early.
    unlink(name);
    // Leaves the descriptor's own position at the end of the file, so the sends below work only if
    // they go by the offset argument.
    ASSERT_EQ(write(file, bytes.data(), bytes.size()), ssize_t(bytes.size()));

    int64_t offset = 0;
    int sent = 0;
    int full = -1;
    for (int i = 0; i < 1000 && full != 0; i++) {
        // Returns the bytes taken and moves offset on by the same number; 0 means the socket is
        // full and ends the loop.
        full = connection.WriteFile(file, offset, 1 << 20);
        ASSERT_GE(full, 0);
        sent += full;
    }
    EXPECT_EQ(full, 0);                 // full, not failed
    EXPECT_EQ(offset, int64_t(sent));
    // Shows that the socket filled up, not that the file ran out.
    EXPECT_LT(offset, int64_t(bytes.size()));
    EXPECT_EQ(connection.Write("x", 1), 0);

    // The peer reads; the rest goes from where the file writes stopped, every byte once.
    std::string received;
    char buffer[65536];
    for (int i = 0; i < 20000 && received.size() < bytes.size(); i++) {
        const int left = int(int64_t(bytes.size()) - offset);
        // Skipped once the whole file is sent, as asking for more at its end gives -1. Until then
        // 0 is fine: the socket may still be full.
        if (left > 0) {
            ASSERT_GE(connection.WriteFile(file, offset, left), 0);
        }
        // One thread plays both ends, so a read that waited for data would keep the loop from
        // sending any.
        const ssize_t got = recv(peer, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (got > 0) received.append(buffer, size_t(got));
        else usleep(100);
    }
    // Compared as a bool, so a failure does not print 4 MB of bytes.
    EXPECT_TRUE(received == bytes);
    // Past the file's end nothing can go: that is a failure, not a full socket.
    EXPECT_EQ(connection.WriteFile(file, offset, 1), -1);
    close(file);
    close(peer);
    connection.Close();
}

// A descriptor the kernel cannot send from is told apart from a failed connection: nothing
// went, nothing is printed as an error, and the connection still carries plain writes.
TEST_F(NetTest, TcpFileWriteFromADescriptorTheKernelCannotSendAsksForReads) {
    hxTCPServer server;
    ASSERT_TRUE(server.Listen("127.0.0.1", 65535));
    hxTCP connection;
    const int peer = AcceptedPeer(server, connection);
    ASSERT_GE(peer, 0);
    ASSERT_NE(connection.socket, 0);

    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    // Ten bytes are ready in the pipe, so the refusal of 5 comes from the kind of descriptor and
    // not from a lack of data.
    ASSERT_EQ(write(pipeEnds[1], "pipe bytes", 10), 10);
    const int folder = open("/tmp", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    const struct {
        const char* what;
        int descriptor;
    } cases[] = {{"a pipe", pipeEnds[0]}, {"a folder", folder}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each case, so an error from one cannot be counted against the next.
        TestCommon().Clear();
        int64_t offset = 0;
        EXPECT_EQ(connection.WriteFile(c.descriptor, offset, 5), hxTCP::FILE_NOT_SENDABLE);
        // The offset stays put, so a caller can read the bytes itself from the same place and pass
        // them to Write.
        EXPECT_EQ(offset, 0);
        EXPECT_EQ(TestCommon().printed.find("ERROR"), std::string::npos) << TestCommon().printed;
    }
    EXPECT_EQ(connection.Write("x", 1), 1);
    char got = 0;
    EXPECT_EQ(recv(peer, &got, 1, 0), 1);
    EXPECT_EQ(got, 'x');
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    close(folder);
    close(peer);
    connection.Close();
}

TEST_F(NetTest, WatchListLimitsAndHighestSocket) {
    hxSocketWatchList watch;
    // These are 65 numbers and need not be open sockets: Change only records them.
    for (int s = 100; s < 165; s++) watch.Change(s, 1);
    EXPECT_EQ(watch.Count(0), 64);
    EXPECT_EQ(watch.MaxSocket(), 164);   // raised even though the 65th did not fit
    watch.Change(164, 0);
    watch.Change(163, 0);
    // 164 never had a slot. Taking out 163 leaves 63 entries, 100 to 162, and the highest is
    // worked out again from those.
    EXPECT_EQ(watch.MaxSocket(), 162);
    watch.Change(200, 1);
    EXPECT_EQ(watch.Count(0), 64);
    // 200 takes the one free slot, so this time it is both stored and the highest.
    EXPECT_EQ(watch.MaxSocket(), 200);
    watch.Change(200, 0);
    EXPECT_EQ(watch.MaxSocket(), 162);
    for (int s = 100; s < 163; s++) watch.Change(s, 0);
    // An empty list has no highest socket and reports -1.
    EXPECT_EQ(watch.MaxSocket(), -1);
    EXPECT_EQ(watch.Count(0), 0);

    hxUdpPort port;
    ASSERT_TRUE(port.Open(-1));
    watch.Change(port.GetSocket(), 1);
    const int start = Sys_ElapsedMs();
    // A timeout of 0 only looks and returns; the 50 ms below is slack for a busy machine.
    EXPECT_EQ(watch.Poll(0), 0);
    EXPECT_LT(Sys_ElapsedMs() - start, 50);
}
