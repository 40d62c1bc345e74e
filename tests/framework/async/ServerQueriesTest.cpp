// The server's out-of-band answers over 127.0.0.1: info queries, refusals of the handshake
// before a map runs, the remote console with its password, silence and long output, and the
// limits on answers and on remote-console guessing.
#include "framework/async/ServerQueries.h"

#include "baselib/Exception.h"
#include "baselib/msg/BitMsg.h"
#include "framework/console/CmdSystem.h"
#include "framework/CommonLocal.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/async/MsgChannel.h"
#include "sys/Net.h"
#include "tests/support/OutOfBand.h"
#include "tests/support/RealCVars.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Answer {
    std::string command;
    std::vector<uint8_t> bytes;
    hxBitMsg msg;   // positioned after the command
};

// "line NNN " and a run of o's to the given width, a line count's times.
std::string LongOutputLine(int i, int width) {
    return "line " + std::string(i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i) + " " + std::string(size_t(width), 'o') + "\n";
}
void LongOutput_f(const hxCmdArgs& args) {
    const int count = atoi(args.Argv(1));
    const int width = atoi(args.Argv(2));
    for (int i = 0; i < count; i++) hxLib::commonService->Printf("%s", LongOutputLine(i, width).c_str());
}
void Silent_f(const hxCmdArgs&) {}
void Drop_f(const hxCmdArgs&) {
    hxLib::commonService->Printf("before the error\n");
    hxLib::commonService->Error("a remote drop");
}

class ServerQueriesTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        hxRealCVars::Start();
        cmdSystem->AddCommand("sqt_long", LongOutput_f, CMDFLAG_SYSTEM, "");
        cmdSystem->AddCommand("sqt_silent", Silent_f, CMDFLAG_SYSTEM, "");
        cmdSystem->AddCommand("sqt_drop", Drop_f, CMDFLAG_SYSTEM, "");
    }
    static void TearDownTestSuite() { hxRealCVars::Stop(); }

    hxUdpPort serverPort, clientPort;
    hxUdpPort* asker = &clientPort;   // the port questions go from and answers come to
    std::unique_ptr<hxServerQueries> queries;
    int now = 100000;
    hxNetAddress lastFrom{};   // the sender of the last question, as the server saw it

    void SetUp() override {
        hxRealCVars::Set("net_ip", "127.0.0.1");
        hxRealCVars::Set("net_serverRemoteConsolePassword", "");
        ASSERT_TRUE(serverPort.Open(-1));
        ASSERT_TRUE(clientPort.Open(-1));
        queries = std::make_unique<hxServerQueries>(serverPort);
        queries->serverInfo.Set("si_name", "test server");
        TestCommon().Clear();
    }

    hxNetAddress Server() const { return hxNetAddress{HX_ADDRESS_LOOPBACK, {127, 0, 0, 1}, uint16_t(serverPort.GetPort())}; }

    // Sends an out-of-band packet built by fill, lets the server handle what arrived, returns
    // what the dispatcher said.
    template <class Fill> bool Ask(const char* command, Fill fill) {
        uint8_t buffer[MAX_MESSAGE_SIZE];
        hxBitMsg msg;
        BeginOutOfBand(msg, buffer, sizeof(buffer), command);
        fill(msg);
        asker->SendPacket(Server(), buffer, msg.curSize);
        uint8_t in[MAX_MESSAGE_SIZE];
        hxNetAddress& from = lastFrom;
        int size = 0;
        if (!serverPort.ReceivePacketBlocking(from, in, size, sizeof(in), 500)) return false;
        hxBitMsg packet;
        packet.Init(in, sizeof(in));
        packet.curSize = size;
        packet.BeginReading();
        EXPECT_EQ(packet.ReadBits(-16), -1);
        return queries->ProcessConnectionlessMessage(from, packet, now);
    }
    bool Ask(const char* command) {
        return Ask(command, [](hxBitMsg&) {});
    }
    bool Rcon(const char* password, const char* text) {
        return Ask("rcon", [&](hxBitMsg& msg) {
            msg.WriteString(password);
            msg.WriteString(text);
        });
    }

    std::vector<Answer> Answers(int waitMs = 100) {
        std::vector<Answer> answers;
        for (;;) {
            Answer a;
            a.bytes.resize(MAX_MESSAGE_SIZE);
            hxNetAddress from;
            int size = 0;
            if (!asker->ReceivePacketBlocking(from, a.bytes.data(), size, MAX_MESSAGE_SIZE, answers.empty() ? waitMs : 20))
                break;
            a.bytes.resize(size_t(size));
            answers.push_back(std::move(a));
        }
        for (Answer& a : answers) {
            a.msg.Init(a.bytes.data(), int(a.bytes.size()));
            a.msg.curSize = int(a.bytes.size());
            a.msg.BeginReading();
            EXPECT_EQ(a.msg.ReadBits(-16), -1);
            char command[64];
            a.msg.ReadString(command, sizeof(command));
            a.command = command;
        }
        return answers;
    }
    // The kind and text of a "print".
    static std::pair<int, std::string> Print(Answer& a) {
        EXPECT_EQ(a.command, "print");
        const int kind = a.msg.ReadBits(32);
        char text[MAX_MESSAGE_SIZE];
        a.msg.ReadString(text, sizeof(text));
        return {kind, text};
    }
};

}  // namespace

TEST_F(ServerQueriesTest, InfoQueriesAnswerOnlyWhileAMapRuns) {
    auto challenge = [](hxBitMsg& msg) { msg.WriteBits(0x12345678, 32); };
    Ask("getInfo", challenge);
    EXPECT_TRUE(Answers().empty());

    queries->mapRunning = true;
    std::vector<std::vector<uint8_t>> bodies;
    for (const char* command : {"getInfo", "GETINFOVERBOSE"}) {
        Ask(command, challenge);
        auto answers = Answers();
        ASSERT_EQ(answers.size(), 1u) << command;
        Answer& a = answers[0];
        EXPECT_EQ(a.command, command == std::string("getInfo") ? "infoResponse" : "infoResponseVerbose");
        EXPECT_EQ(a.msg.ReadBits(32), 0x12345678);
        EXPECT_EQ(uint32_t(a.msg.ReadBits(32)), ASYNC_PROTOCOL_VERSION);
        hxDict info;
        a.msg.ReadDictDelta(info, nullptr);
        EXPECT_STREQ(info.GetString("si_name"), "test server");
        EXPECT_EQ(a.msg.ReadBits(8), 32);   // no clients: the list ends at once
        a.msg.ReadBits(32);                 // OS mask
        a.msg.ReadBits(32);                 // net_port
        EXPECT_EQ(a.msg.ReadBits(8), 1);
        EXPECT_EQ(a.msg.GetRemainingReadBits(), 0);
        bodies.emplace_back(a.bytes.begin() + 4 + long(a.command.size()), a.bytes.end());
    }
    EXPECT_EQ(bodies[0], bodies[1]);

    Ask("print");
    Ask("whatever");
    EXPECT_TRUE(Answers().empty());
}

// The last byte of the information block says whether master server 0's game-code pak list
// was read; only that master's "getInfo" carries one, and one without it changes nothing.
TEST_F(ServerQueriesTest, OnlyMasterZeroHandsOverTheGamePakList) {
    hxFileSystem* saved = fileSystem;
    hxTestFileSystem& files = TestFileSystem();
    fileSystem = &files;
    files.gamePakReferenceReads = 0;
    queries->mapRunning = true;
    auto lastByte = [&](bool withList) {
        Ask("getInfo", [&](hxBitMsg& msg) {
            msg.WriteBits(7, 32);
            if (withList) msg.WriteBits(0, -16);
        });
        auto answers = Answers();
        EXPECT_EQ(answers.size(), 1u);
        if (answers.empty()) return -1;
        return int(answers[0].bytes.back());
    };
    struct Case {
        const char* master;
        bool withList;
        int reads;
        int lastByte;
    } cases[] = {
        {"", true, 0, 1},                  // no master: nobody's list is taken
        {"10.20.30.40", true, 0, 1},       // the list from another address
        {"127.0.0.1:27650", false, 0, 1},  // master 0 without a list
        {"127.0.0.1:27650", true, 1, 0},
    };
    for (const Case& c : cases) {
        hxRealCVars::Set("net_master0", c.master);
        now += 1000;
        EXPECT_EQ(lastByte(c.withList), c.lastByte) << c.master << " " << c.withList;
        EXPECT_EQ(files.gamePakReferenceReads, c.reads) << c.master << " " << c.withList;
    }
    hxRealCVars::Set("net_master0", "");
    files.gamePakReferenceReads = 0;
    fileSystem = saved;
}

TEST_F(ServerQueriesTest, HandshakeBeforeAMapIsRefused) {
    for (const char* command : {"challenge", "connect", "pureClient", "downloadRequest"}) {
        EXPECT_FALSE(Ask(command));
        auto answers = Answers();
        ASSERT_EQ(answers.size(), 1u) << command;
        EXPECT_EQ(Print(answers[0]), std::make_pair(0, std::string("#str_104849"))) << command;
    }
}

TEST_F(ServerQueriesTest, AConnectWhileTheMapStartsIsRefusedAndAQueryAnswered) {
    queries->mapRunning = true;
    queries->mapLoading = true;
    EXPECT_FALSE(Ask("connect"));
    auto answers = Answers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(Print(answers[0]), std::make_pair(0, std::string("#str_104849")));
    now += 1000;
    Ask("getInfo", [](hxBitMsg& msg) { msg.WriteBits(1, 32); });
    answers = Answers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].command, "infoResponse");
}

TEST_F(ServerQueriesTest, RefusalsBeforeAMapAreLimitedPerAddress) {
    for (int i = 0; i < 12; i++) Ask("connect");
    EXPECT_EQ(Answers().size(), size_t(hxAnswerLimiter::PER_ADDRESS));
    now += 1000;
    Ask("pureClient");
    EXPECT_EQ(Answers().size(), 1u);
}

TEST_F(ServerQueriesTest, AnswersAreLimitedPerAddressAndInAll) {
    queries->mapRunning = true;
    for (int i = 0; i < 12; i++) Ask("getInfo", [](hxBitMsg& msg) { msg.WriteBits(1, 32); });
    EXPECT_EQ(Answers().size(), size_t(hxAnswerLimiter::PER_ADDRESS));
    now += 1000;
    Ask("getInfo", [](hxBitMsg& msg) { msg.WriteBits(1, 32); });
    EXPECT_EQ(Answers().size(), 1u);

    // The total, over many senders (no packet is sent here).
    hxAnswerLimiter limiter;
    int allowed = 0;
    for (int host = 0; host < 100; host++) {
        hxNetAddress from{HX_ADDRESS_IP, {10, 0, uint8_t(host / 256), uint8_t(host)}, 1};
        for (int i = 0; i < 5; i++) allowed += limiter.Allow(from, 5000) ? 1 : 0;
    }
    EXPECT_EQ(allowed, hxAnswerLimiter::TOTAL);
    EXPECT_TRUE(limiter.Allow(hxNetAddress{HX_ADDRESS_IP, {10, 0, 0, 1}, 1}, 6000));
}

TEST_F(ServerQueriesTest, RemoteConsolePasswordsAndAnswers) {
    EXPECT_FALSE(Rcon("", "sqt_silent"));
    auto answers = Answers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(Print(answers[0]), std::make_pair(2, std::string("#str_104846")));

    hxRealCVars::Set("net_serverRemoteConsolePassword", "Secret");
    EXPECT_FALSE(Rcon("secret", "sqt_silent"));   // exact, case included
    answers = Answers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(Print(answers[0]), std::make_pair(2, std::string("#str_104847")));

    EXPECT_FALSE(Rcon("Secret", "VERIFYRCONPASS"));
    answers = Answers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(Print(answers[0]), std::make_pair(2, std::string("#str_107250")));

    hxCommon* saved = hxLib::commonService;
    hxLib::commonService = &CommonLocal();
    const bool silentRan = Rcon("Secret", "sqt_silent");
    auto silent = Answers();
    EXPECT_TRUE(silentRan);
    ASSERT_EQ(silent.size(), 1u);
    EXPECT_EQ(Print(silent[0]), std::make_pair(2, std::string("#str_104848")));

    // Many short lines, and lines of the longest print, four of which fill a capture to within a
    // few bytes of its end: every line comes back whole and in order.
    const struct {
        int count, width;
    } outputs[] = {{400, 90}, {12, 4085}};
    for (const auto& output : outputs) {
        const std::string command = "sqt_long " + std::to_string(output.count) + " " + std::to_string(output.width);
        EXPECT_TRUE(Rcon("Secret", command.c_str())) << command;
        auto loud = Answers(300);
        EXPECT_GT(loud.size(), 1u) << command;
        std::string all, expected;
        for (Answer& a : loud) {
            auto [kind, text] = Print(a);
            EXPECT_EQ(kind, 2);
            all += text;
        }
        for (int i = 0; i < output.count; i++) expected += LongOutputLine(i, output.width);
        EXPECT_EQ(all, expected) << command;
    }
    hxLib::commonService = saved;
}

TEST_F(ServerQueriesTest, RemoteConsoleGuessingIsShutOut) {
    hxRealCVars::Set("net_serverRemoteConsolePassword", "Secret");
    for (int i = 0; i < 3; i++) {
        EXPECT_FALSE(Rcon("guess", "sqt_silent"));
        EXPECT_EQ(Answers().size(), 1u) << i;
        now += 1000;
    }
    // A fourth try within ten seconds gets nothing, even with the right password.
    EXPECT_FALSE(Rcon("guess", "sqt_silent"));
    EXPECT_TRUE(Answers().empty());
    EXPECT_FALSE(Rcon("Secret", "verifyRconPass"));
    EXPECT_TRUE(Answers().empty());
    now += hxRemoteConsoleGuard::LOCKOUT_MS;
    EXPECT_FALSE(Rcon("Secret", "verifyRconPass"));
    EXPECT_EQ(Answers().size(), 1u);

    // Failures spread wider than the window never shut an address out.
    hxRemoteConsoleGuard guard;
    const hxNetAddress from{HX_ADDRESS_IP, {10, 1, 2, 3}, 5};
    int t = 0;
    for (int i = 0; i < 10; i++, t += 6000) {
        EXPECT_FALSE(guard.Blocked(from, t)) << i;
        guard.Failed(from, t);
    }
    EXPECT_TRUE(ConstantTimeEquals("abc", "abc"));
    EXPECT_FALSE(ConstantTimeEquals("abc", "abcd"));
    EXPECT_FALSE(ConstantTimeEquals("abc", "ABC"));
    EXPECT_FALSE(ConstantTimeEquals("", "x"));
}

// The process clock wraps after 24.8 days: a lockout and an answer window that straddle the wrap
// last as long as any other.
TEST(RemoteConsoleGuardTest, LockoutsAndAnswerWindowsLastTheirTimeAcrossTheClocksWrap) {
    const hxNetAddress from{HX_ADDRESS_IP, {10, 1, 2, 3}, 5};
    const auto at = [](int start, int ms) { return int32_t(uint32_t(start) + uint32_t(ms)); };
    const int beforeWrap = INT32_MAX - 1000;
    hxRemoteConsoleGuard guard;
    // Only the failure that starts the lock-out says so, for the one line the operator reads.
    for (int i = 0; i < hxRemoteConsoleGuard::MAX_FAILURES; i++) {
        EXPECT_EQ(guard.Failed(from, at(beforeWrap, 100 * i)), i == hxRemoteConsoleGuard::MAX_FAILURES - 1) << i;
    }
    const int lastFailure = at(beforeWrap, 100 * (hxRemoteConsoleGuard::MAX_FAILURES - 1));
    EXPECT_TRUE(guard.Blocked(from, at(lastFailure, 1)));
    EXPECT_TRUE(guard.Blocked(from, at(lastFailure, 30000)));
    EXPECT_TRUE(guard.Blocked(from, at(lastFailure, hxRemoteConsoleGuard::LOCKOUT_MS - 1)));
    EXPECT_FALSE(guard.Blocked(from, at(lastFailure, hxRemoteConsoleGuard::LOCKOUT_MS)));

    hxAnswerLimiter limiter;
    const int windowStart = INT32_MAX - 10;
    int allowed = 0;
    for (int i = 0; i < 2 * hxAnswerLimiter::PER_ADDRESS; i++) allowed += limiter.Allow(from, at(windowStart, i)) ? 1 : 0;
    EXPECT_EQ(allowed, hxAnswerLimiter::PER_ADDRESS);
    EXPECT_FALSE(limiter.Allow(from, at(windowStart, hxAnswerLimiter::WINDOW_MS - 1)));
    EXPECT_TRUE(limiter.Allow(from, at(windowStart, hxAnswerLimiter::WINDOW_MS)));
}

// Forged guesses in the admin's name shut out neither an address that gave the right password
// nor a connected player's; a sender that never proved itself is still shut out.
TEST(RemoteConsoleGuardTest, ForgedFailuresShutOutOnlyUnprovenSenders) {
    const hxNetAddress admin{HX_ADDRESS_IP, {10, 0, 0, 1}, 27666};
    const hxNetAddress samePlaceOtherPort{HX_ADDRESS_IP, {10, 0, 0, 1}, 5000};
    const hxNetAddress elsewhere{HX_ADDRESS_IP, {10, 0, 0, 2}, 27666};
    const struct {
        const char* what;
        bool adminPassed;
        bool passwordChanged;
        hxNetAddress forgedFrom;
        bool adminBlocked;
        bool forgedBlocked;
    } cases[] = {
        {"forged from another port of the admin's address", true, false, samePlaceOtherPort, false, true},
        {"forged from the admin's very address", true, false, admin, false, false},
        {"the admin never passed", false, false, samePlaceOtherPort, true, true},
        {"trust ends with the password", true, true, samePlaceOtherPort, true, true},
        {"another address", false, false, elsewhere, false, true},
    };
    for (const auto& c : cases) {
        hxRemoteConsoleGuard guard;
        guard.SetPassword("first");
        if (c.adminPassed) guard.Passed(admin);
        if (c.passwordChanged) guard.SetPassword("second");
        for (int i = 0; i < 2 * hxRemoteConsoleGuard::MAX_FAILURES; i++) guard.Failed(c.forgedFrom, 1000 + i);
        EXPECT_EQ(guard.Blocked(admin, 2000), c.adminBlocked) << c.what;
        EXPECT_EQ(guard.Blocked(c.forgedFrom, 2000), c.forgedBlocked) << c.what;
        EXPECT_FALSE(guard.Blocked(c.forgedFrom, 2000 + hxRemoteConsoleGuard::LOCKOUT_MS + 10)) << c.what;
    }
}

// Failures forged from many sources cannot make the table forget a guesser: while every entry
// still counts, a stranger waits instead; once entries go stale they make room again.
TEST(RemoteConsoleGuardTest, AFullTableForgetsNoLiveEntry) {
    const hxNetAddress guesser{HX_ADDRESS_IP, {192, 0, 2, 1}, 27666};
    const hxNetAddress stranger{HX_ADDRESS_IP, {192, 0, 2, 2}, 27666};
    const hxNetAddress admin{HX_ADDRESS_IP, {192, 0, 2, 3}, 27666};
    auto forged = [](int i) { return hxNetAddress{HX_ADDRESS_IP, {10, 9, uint8_t(i >> 8), uint8_t(i)}, 1}; };
    const int window = hxRemoteConsoleGuard::FAILURE_WINDOW_MS;
    const int lockout = hxRemoteConsoleGuard::LOCKOUT_MS;
    const struct {
        const char* what;
        int forgedFailuresEach;   // per forged source, right after the guesser's
        int guesserFailures;
        int later;                // ms after the flood that the checks are made
        bool guesserBlocked;
        bool strangerBlocked;
    } cases[] = {
        {"one forged failure each, inside the window", 1, 2, 1, false, true},
        {"two forged failures each", 2, 2, 1, false, true},
        {"a locked guesser stays locked", 3, 3, 1, true, true},
        {"stale entries make room", 1, 2, window + 10, false, false},
        {"the lockout ends in its time", 3, 3, lockout + window + 10, false, false},
    };
    for (const auto& c : cases) {
        hxRemoteConsoleGuard guard;
        guard.SetPassword("pw");
        guard.Passed(admin);
        int now = 1000;
        for (int i = 0; i < c.guesserFailures; i++) guard.Failed(guesser, now++);
        for (int i = 0; i < 2 * hxRemoteConsoleGuard::MAX_ADDRESSES; i++) {
            for (int k = 0; k < c.forgedFailuresEach; k++) guard.Failed(forged(i), now);
        }
        now += c.later;
        EXPECT_EQ(guard.Blocked(guesser, now), c.guesserBlocked) << c.what;
        EXPECT_EQ(guard.Blocked(stranger, now), c.strangerBlocked) << c.what;
        EXPECT_FALSE(guard.Blocked(admin, now)) << c.what;
        // The guesser's next failure still counts: one more shuts it out when two were there.
        if (!c.guesserBlocked && c.guesserFailures == 2 && c.later < window) {
            guard.Failed(guesser, now);
            EXPECT_TRUE(guard.Blocked(guesser, now)) << c.what;
        }
    }
}

namespace {

// Says that one address holds a connected slot.
class OneConnectedAddress : public hxHandshakeHandler {
public:
    hxNetAddress connected{};
    void ProcessConnect(const hxNetAddress&, hxBitMsg&) override {}
    void ProcessPureMessage(const hxNetAddress&, hxBitMsg&) override {}
    void ProcessDownloadRequest(const hxNetAddress&, hxBitMsg&) override {}
    void WriteClientList(hxBitMsg& msg) override { msg.WriteBits(32, 8); }
    bool IsConnectedAddress(const hxNetAddress& from) const override {
        return from.type == connected.type && Sys_CompareNetAdrBase(from, connected) && from.port == connected.port;
    }
};

}  // namespace

TEST_F(ServerQueriesTest, GuessesFromAnotherPortLeaveTheConnectedAdminIn) {
    hxRealCVars::Set("net_serverRemoteConsolePassword", "Secret");
    hxUdpPort guesser, stranger;
    ASSERT_TRUE(guesser.Open(-1));
    ASSERT_TRUE(stranger.Open(-1));
    OneConnectedAddress slots;
    queries->handshake = &slots;
    // The admin's address as the server sees it.
    EXPECT_FALSE(Ask("getInfo"));
    slots.connected = lastFrom;

    asker = &guesser;
    for (int i = 0; i < hxRemoteConsoleGuard::MAX_FAILURES; i++) {
        EXPECT_FALSE(Rcon("guess", "sqt_silent"));
        Answers();
    }
    EXPECT_FALSE(Rcon("Secret", "verifyRconPass"));
    EXPECT_TRUE(Answers().empty()) << "the guesser is shut out";
    asker = &stranger;
    EXPECT_FALSE(Rcon("Secret", "verifyRconPass"));
    EXPECT_TRUE(Answers().empty()) << "so is every unproven port of that address";

    asker = &clientPort;
    EXPECT_FALSE(Rcon("Secret", "verifyRconPass"));
    auto answers = Answers();
    ASSERT_EQ(answers.size(), 1u) << "the connected admin is answered";
    EXPECT_EQ(Print(answers[0]), std::make_pair(2, std::string("#str_107250")));
    // Once it gave the password the admin's address stays trusted off the server too.
    slots.connected = hxNetAddress{};
    asker = &guesser;
    EXPECT_FALSE(Rcon("guess", "sqt_silent"));
    asker = &clientPort;
    EXPECT_FALSE(Rcon("Secret", "verifyRconPass"));
    EXPECT_EQ(Answers().size(), 1u);
    queries->handshake = nullptr;
}

// A connected player guessing from its own address is shut out after as many wrong passwords as
// an outsider, and cannot go on guessing from another port of its host.
TEST_F(ServerQueriesTest, AConnectedPlayerIsLockedOutAfterAsManyWrongGuessesAsAnOutsider) {
    hxRealCVars::Set("net_serverRemoteConsolePassword", "Secret");
    OneConnectedAddress slots;
    queries->handshake = &slots;
    EXPECT_FALSE(Ask("getInfo"));
    slots.connected = lastFrom;
    for (int i = 0; i < hxRemoteConsoleGuard::MAX_FAILURES; i++) {
        EXPECT_FALSE(Rcon("guess", "sqt_silent"));
        auto answers = Answers();
        ASSERT_EQ(answers.size(), 1u) << i;
        EXPECT_EQ(Print(answers[0]), std::make_pair(2, std::string("#str_104847")));
    }
    EXPECT_FALSE(Rcon("Secret", "verifyRconPass"));
    EXPECT_TRUE(Answers().empty()) << "the connected guesser is shut out";
    hxUdpPort second;
    ASSERT_TRUE(second.Open(-1));
    asker = &second;
    EXPECT_FALSE(Rcon("Secret", "verifyRconPass"));
    EXPECT_TRUE(Answers().empty()) << "and so is another port of its host";
    asker = &clientPort;
    queries->handshake = nullptr;
}

// A drop error in a remote command unwinds past the remote console: the operator still gets
// what it printed, the error included, and the server's console gets its prints back.
TEST_F(ServerQueriesTest, ADropErrorInARemoteCommandEndsItsCapture) {
    hxRealCVars::Set("net_serverRemoteConsolePassword", "Secret");
    const std::string dedicated = hxLib::cvarService->GetCVarString("net_serverDedicated");
    hxRealCVars::Set("net_serverDedicated", "1");   // an error there drops the map, not the process
    hxCommon* saved = hxLib::commonService;
    hxLib::commonService = &CommonLocal();
    CommonLocal().ResetForTests();
    bool threw = false;
    try {
        Rcon("Secret", "sqt_drop");
    } catch (const hxException&) {
        threw = true;
    }
    const bool stillCapturing = CommonLocal().IsPrintCaptureFlagged();
    auto answers = Answers();
    CommonLocal().Printf("a later console line\n");
    auto later = Answers(100);
    hxLib::commonService = saved;
    hxRealCVars::Set("net_serverDedicated", dedicated.c_str());

    EXPECT_TRUE(threw);
    EXPECT_FALSE(stillCapturing);
    std::string all;
    for (Answer& a : answers) all += Print(a).second;
    EXPECT_NE(all.find("before the error\n"), std::string::npos) << all;
    EXPECT_NE(all.find("Error ERP_DROP: a remote drop"), std::string::npos) << all;
    EXPECT_TRUE(later.empty());
}

TEST_F(ServerQueriesTest, LongPrintsAreCutToTheMessage) {
    const std::string huge(20000, 'p');
    queries->PrintOOB(hxNetAddress{HX_ADDRESS_LOOPBACK, {127, 0, 0, 1}, uint16_t(clientPort.GetPort())}, 2, huge.c_str());
    auto answers = Answers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].bytes.size(), size_t(MAX_MESSAGE_SIZE - 1));
}

TEST_F(ServerQueriesTest, ChallengesRepeatForTheSameAskerAndRefuseRelays) {
    queries->mapRunning = true;
    queries->serverId = 0x1234;
    auto ask = [&](int clientId, int relay) {
        Ask("challenge", [&](hxBitMsg& msg) {
            msg.WriteBits(clientId, 32);
            msg.WriteBits(relay, 8);
        });
        return Answers();
    };
    auto first = ask(77, 0);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].command, "challengeResponse");
    const int number = first[0].msg.ReadBits(32);
    EXPECT_EQ(first[0].msg.ReadBits(-16), 0x1234);
    now += 1000;
    auto second = ask(77, 0);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].msg.ReadBits(32), number);
    EXPECT_EQ(queries->Challenge(0).state, CHALLENGE_OK);   // loopback is on the LAN
    auto other = ask(78, 0);
    ASSERT_EQ(other.size(), 1u);

    now += 1000;
    auto relay = ask(79, 1);
    ASSERT_EQ(relay.size(), 1u);
    EXPECT_EQ(relay[0].command, "print");
    EXPECT_EQ(relay[0].msg.ReadBits(32), 3);
    EXPECT_EQ(relay[0].msg.ReadBits(32), 3);
    char text[64];
    relay[0].msg.ReadString(text, sizeof(text));
    EXPECT_STREQ(text, "#str_123003");

    // Challenge answers count against the same limit as info answers.
    now += 1000;
    for (int i = 0; i < 12; i++) {
        Ask("challenge", [&](hxBitMsg& msg) {
            msg.WriteBits(100 + i, 32);
            msg.WriteBits(0, 8);
        });
    }
    EXPECT_EQ(Answers().size(), size_t(hxAnswerLimiter::PER_ADDRESS));
}

// A client that asks again from a new port with its old id gets a number its connect from that
// port is taken with; the number sent to one port is still refused from the other.
TEST_F(ServerQueriesTest, AChallengeAskedAgainFromAnotherPortHoldsForThatPort) {
    queries->mapRunning = true;
    hxUdpPort movedPort;
    ASSERT_TRUE(movedPort.Open(-1));
    auto ask = [&](hxUdpPort* from) {
        asker = from;
        Ask("challenge", [&](hxBitMsg& msg) {
            msg.WriteBits(77, 32);
            msg.WriteBits(0, 8);
        });
        auto answers = Answers();
        EXPECT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].command, "challengeResponse");
        return std::pair<hxNetAddress, int>{lastFrom, answers[0].msg.ReadBits(32)};
    };
    queries->serverTime = 5000;   // records made now are newer than the empty ones
    const auto [first, firstNumber] = ask(&clientPort);
    now += 1000;
    queries->serverTime += 1000;
    const auto [moved, movedNumber] = ask(&movedPort);
    ASSERT_NE(first.port, moved.port);
    EXPECT_NE(movedNumber, firstNumber);
    now += 1000;
    queries->serverTime += 1000;
    EXPECT_EQ(ask(&movedPort).second, movedNumber);   // the same port keeps its number

    const int record = queries->FindChallenge(moved, movedNumber);
    ASSERT_GE(record, 0);
    EXPECT_EQ(queries->Challenge(record).address.port, moved.port);
    EXPECT_EQ(queries->Challenge(record).clientId, 77);
    EXPECT_GE(queries->FindChallenge(first, firstNumber), 0);
    asker = &clientPort;
    EXPECT_EQ(queries->FindChallenge(moved, firstNumber), -1);
    EXPECT_EQ(queries->FindChallenge(first, movedNumber), -1);
}

// Every challenge is answered within the answer limits, but the console shows a burst of them
// per window and then how many it held back.
TEST_F(ServerQueriesTest, AFloodOfChallengesPrintsABurstAndACount) {
    queries->mapRunning = true;
    constexpr int windowMs = hxServerQueries::CHALLENGE_REPORT_WINDOW_MS;
    constexpr int burst = hxServerQueries::CHALLENGE_REPORT_BURST;
    constexpr int perSecond = hxAnswerLimiter::PER_ADDRESS;
    constexpr int seconds = windowMs / 1000;
    static_assert(perSecond * seconds > burst, "the flood must pass the burst within one window");
    int answered = 0;
    auto count = [](const std::string& text, const std::string& needle) {
        int n = 0;
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) n++;
        return n;
    };
    const int start = now;
    for (int s = 0; s < seconds; s++, now += 1000) {
        for (int i = 0; i < perSecond; i++) {
            Ask("challenge", [&](hxBitMsg& msg) {
                msg.WriteBits(1000 + s * perSecond + i, 32);
                msg.WriteBits(0, 8);
            });
        }
        answered += int(Answers().size());
    }
    EXPECT_EQ(answered, perSecond * seconds);
    EXPECT_EQ(count(TestCommon().printed, "sending challenge 0x"), burst);
    EXPECT_EQ(count(TestCommon().printed, "more challenges not shown"), 0);

    now = start + windowMs;
    Ask("challenge", [&](hxBitMsg& msg) {
        msg.WriteBits(5000, 32);
        msg.WriteBits(0, 8);
    });
    Answers();
    EXPECT_EQ(count(TestCommon().printed, "sending challenge 0x"), burst + 1);
    EXPECT_NE(TestCommon().printed.find(std::to_string(perSecond * seconds - burst) + " more challenges not shown\n"),
              std::string::npos)
        << TestCommon().printed.substr(TestCommon().printed.size() > 400 ? TestCommon().printed.size() - 400 : 0);
}

TEST_F(ServerQueriesTest, AnAddressThatPassedVerifyRconPassIsRemembered) {
    hxRealCVars::Set("net_serverRemoteConsolePassword", "Secret");
    Rcon("Secret", "sqt_silent");
    Answers();
    EXPECT_FALSE(queries->PassedRemoteConsoleCheck(lastFrom));
    Rcon("Secret", "verifyRconPass");
    Answers();
    const hxNetAddress verified = lastFrom;
    EXPECT_TRUE(queries->PassedRemoteConsoleCheck(verified));
    // Another port of the same host is another sender.
    hxNetAddress otherPort = verified;
    otherPort.port = uint16_t(verified.port + 1);
    EXPECT_FALSE(queries->PassedRemoteConsoleCheck(otherPort));
    EXPECT_FALSE(queries->PassedRemoteConsoleCheck(hxNetAddress{}));
    // A wrong password from it takes the right away.
    Rcon("wrong", "verifyRconPass");
    Answers();
    EXPECT_FALSE(queries->PassedRemoteConsoleCheck(verified));
}

TEST(ServerQueriesPrint, RemoteConsolePasswordIsHiddenFromTheConsole) {
    const struct {
        const char* command;
        const char* shown;
    } cases[] = {
        {"set net_serverRemoteConsolePassword NewOne", "set net_serverRemoteConsolePassword ********"},
        // The remote command is one line: what follows a ';' or a line end is part of the value
        // (the new password was "a ; echo done" and "x say hi"), and none of it is shown.
        {"NET_SERVERREMOTECONSOLEPASSWORD \"a;b\"; echo done", "NET_SERVERREMOTECONSOLEPASSWORD ********"},
        {"seta net_serverRemoteConsolePassword x\nsay hi", "seta net_serverRemoteConsolePassword ********"},
        {"net_serverRemoteConsolePassword", "net_serverRemoteConsolePassword"},      // only asks for it
        {"net_serverRemoteConsolePassword \t\n ", "net_serverRemoteConsolePassword"},
        {"net_serverRemoteConsolePassword  ;kick 2", "net_serverRemoteConsolePassword ********"},
        {"set a 1; set net_serverRemoteConsolePassword p; set b 2",
         "set a 1; set net_serverRemoteConsolePassword ********"},
        {"say net_serverRemoteConsole", "say net_serverRemoteConsole"},
        // The join, viewer and download passwords are as secret as the console's own.
        {"g_password join1", "g_password ********"},
        {"set g_privateViewerPassword v; kick 1", "set g_privateViewerPassword ********"},
        {"seta net_httpProxyPassword=x", "seta net_httpProxyPassword ********"},   // "=" splits a word
        {"say my PASSWORD is swordfish", "say my PASSWORD ********"},
        {"si_usePass 1", "si_usePass 1"},
        {"", ""},
    };
    for (const auto& c : cases) {
        char out[128];
        HideRemoteConsolePassword(c.command, out, sizeof(out));
        EXPECT_STREQ(out, c.shown) << c.command;
    }
    char small[8];
    HideRemoteConsolePassword("set net_serverRemoteConsolePassword p", small, sizeof(small));
    EXPECT_STREQ(small, "set net");
}

namespace {
int countedRuns = 0;
void Counted_f(const hxCmdArgs&) { countedRuns++; }
}  // namespace

// The right password grants commands, not all of the server's time: past a few in a second an
// address is refused in so many words, runs nothing and ends no frame, and the log names a few.
TEST_F(ServerQueriesTest, RemoteCommandsAreLimitedPerAddress) {
    hxRealCVars::Set("net_serverRemoteConsolePassword", "Secret");
    cmdSystem->AddCommand("sqt_counted", Counted_f, CMDFLAG_SYSTEM, "");
    countedRuns = 0;
    constexpr int allowed = hxServerQueries::REMOTE_COMMANDS_PER_ADDRESS;
    constexpr int sent = allowed + 12;
    int ran = 0, refused = 0;
    for (int i = 0; i < sent; i++) {
        if (Rcon("Secret", "sqt_counted")) ran++;
        for (Answer& a : Answers(50)) {
            if (Print(a).second.find("too many remote console commands") != std::string::npos) refused++;
        }
    }
    EXPECT_EQ(ran, allowed);
    EXPECT_EQ(countedRuns, allowed);
    EXPECT_EQ(refused, hxAnswerLimiter::PER_ADDRESS) << "refusals go out no faster than other refusals";
    auto count = [](const std::string& text, const std::string& needle) {
        int n = 0;
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) n++;
        return n;
    };
    EXPECT_EQ(count(TestCommon().printed, "refused, too many commands: sqt_counted\n"),
              hxServerQueries::REMOTE_REFUSAL_REPORT_BURST);

    // verifyRconPass runs nothing, so it is never refused.
    EXPECT_FALSE(Rcon("Secret", "verifyRconPass"));
    auto answers = Answers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(Print(answers[0]), std::make_pair(2, std::string("#str_107250")));

    // The next second runs commands again, and the next report names what was held back.
    now += hxAnswerLimiter::WINDOW_MS;
    EXPECT_TRUE(Rcon("Secret", "sqt_counted"));
    Answers();
    EXPECT_EQ(countedRuns, allowed + 1);
    now += hxServerQueries::REMOTE_REFUSAL_REPORT_WINDOW_MS;
    for (int i = 0; i < allowed; i++) Rcon("Secret", "sqt_counted");
    Answers();
    EXPECT_FALSE(Rcon("Secret", "sqt_counted"));
    Answers();
    const int heldBack = sent - allowed - hxServerQueries::REMOTE_REFUSAL_REPORT_BURST;
    EXPECT_NE(TestCommon().printed.find(std::to_string(heldBack) + " more refused rcon commands not shown\n"),
              std::string::npos);
    EXPECT_EQ(countedRuns, 2 * allowed + 1);
    cmdSystem->RemoveCommand("sqt_counted");
}

// A remote command's line end or escape would forge a line of the operator's log, or drive the
// terminal: the log line shows the command without them.
TEST_F(ServerQueriesTest, RemoteCommandsAreLoggedOnOneLine) {
    hxRealCVars::Set("net_serverRemoteConsolePassword", "Secret");
    Rcon("Secret", "sqt_silent\nrcon from 10.9.8.7:28004: kick all\x1b[2J\r");
    Answers();
    const std::string& printed = TestCommon().printed;
    const size_t at = printed.find("rcon from ");
    ASSERT_NE(at, std::string::npos) << printed;
    const std::string line = printed.substr(at, printed.find('\n', at) - at);
    EXPECT_NE(line.find(": sqt_silentrcon from 10.9.8.7:28004: kick all[2J"), std::string::npos) << line;
    EXPECT_EQ(printed.find("\nrcon from 10.9.8.7"), std::string::npos);
    EXPECT_EQ(printed.find('\x1b'), std::string::npos);
    EXPECT_EQ(printed.find('\r'), std::string::npos);
}
