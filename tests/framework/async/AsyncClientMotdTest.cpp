// The message of the day: the "motdStats" request to the message-of-the-day server, sent once
// and only when the rules allow it, and its "motdReply", taken only from where the request went
// and kept as plain text.
#include "framework/async/AsyncClient.h"

#include "baselib/msg/BitMsg.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/session/SessionLocal.h"
#include "framework/async/ServerBrowser.h"
#include "framework/decl/DeclManager.h"
#include "tests/support/ClientServerLink.h"
#include "tests/support/LoopbackUdpPeer.h"
#include "tests/support/NullDecl.h"
#include "tests/support/RealCVars.h"
#include "tests/support/StateGui.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

hxCVar test_motdFigure("test_motdFigure", "42", CVF_MOTD_STATS | CVF_SYSTEM, "a usage figure");

class AsyncClientMotdTest : public testing::Test {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() { hxRealCVars::Stop(); }

    void SetUp() override {
        hxRealCVars::Restart();
        hxRealCVars::Set("net_ip", "127.0.0.1");
        hxRealCVars::Set("net_motd", peer.Address().c_str());
        hxRealCVars::Set("net_reportUsageStatistics", "2");
        savedDecls = declManager;
        declManager = &noDecls;
        SessionLocal().SetStatsPromptPending(true);
        TestCommon().Clear();
    }
    void TearDown() override {
        SessionLocal().guiMainMenu = nullptr;
        SessionLocal().SetStatsPromptPending(true);
        asyncClient.Clear();
        asyncClient.ClosePort();
        declManager = savedDecls;
    }
    // The statistics the peer was sent, or false when what came was no "motdStats".
    bool ReceiveStats(hxDict& stats) {
        const std::string packet = peer.Receive();
        if (packet.empty()) return false;
        std::vector<uint8_t> bytes(packet.begin(), packet.end());
        hxBitMsg msg;
        msg.Init(bytes.data(), int(bytes.size()));
        msg.curSize = int(bytes.size());
        msg.BeginReading();
        char command[64];
        if (msg.ReadBits(-16) != -1 || msg.ReadString(command, sizeof(command)) < 0) return false;
        if (std::string(command) != "motdStats") return false;
        msg.ReadDictDelta(stats, nullptr);
        // Nothing follows the dictionary.
        return msg.GetRemainingReadBits() == 0;
    }
    hxNetAddress PeerAddress(int portOffset = 0) const {
        hxNetAddress address{};
        const std::string text = "127.0.0.1:" + std::to_string(peer.port + portOffset);
        EXPECT_TRUE(Sys_TextToAddress(text.c_str(), address, false));
        return address;
    }

    hxLoopbackUdpPeer peer;
    hxNullDeclManager noDecls;
    hxDeclManager* savedDecls = nullptr;
};

}  // namespace

TEST_F(AsyncClientMotdTest, TheRequestGoesOnceAndTheReplyIsStoredAsText) {
    // The main menu's word asks for it.
    hxSessionLocal menuSession;
    menuSession.HandleMainMenuCommands("getMOTD");
    hxDict stats;
    ASSERT_TRUE(ReceiveStats(stats));
    EXPECT_STREQ(stats.GetString("test_motdFigure", "missing"), "42");
    EXPECT_EQ(stats.FindKey("net_motd"), nullptr);   // not a usage figure
    EXPECT_FALSE(SessionLocal().StatsPromptPending());
    asyncClient.RequestMOTD();
    EXPECT_EQ(peer.Receive(), "");

    // Another port of the same machine is not the server the request went to.
    ClientOutOfBand(PeerAddress(1), "motdReply", [](hxBitMsg& m) { m.WriteString("forged"); });
    EXPECT_STREQ(hxLib::cvarService->GetCVarString("net_motdMessage"), "");

    hxStateGui menu;
    SessionLocal().guiMainMenu = &menu;
    // The message reader turns each '%' into '.'; the rest is kept as it came.
    ClientOutOfBand(PeerAddress(), "MOTDREPLY", [](hxBitMsg& m) { m.WriteString("%s%n 50% off \"quoted\"; quit"); });
    const char* text = ".s.n 50. off \"quoted\"; quit";
    EXPECT_STREQ(hxLib::cvarService->GetCVarString("net_motdMessage"), text);
    EXPECT_EQ(menu.StateText("motdMessage"), std::string(text));
    EXPECT_NE(TestCommon().printed.find(std::string("Master Message of the Day: ") + text + "\n"), std::string::npos);

    // A text past 1023 characters is cut there.
    const std::string longText(1500, 'm');
    ClientOutOfBand(PeerAddress(), "motdReply", [&](hxBitMsg& m) { m.WriteString(longText.c_str()); });
    EXPECT_EQ(std::string(hxLib::cvarService->GetCVarString("net_motdMessage")), longText.substr(0, 1023));
}

TEST_F(AsyncClientMotdTest, NothingIsSentUnlessEveryRuleAllowsIt) {
    struct Case {
        const char* what;
        bool pending;
        const char* report;
        const char* message;
        const char* dedicated;
    };
    const Case cases[] = {
        {"already sent this session", false, "2", "", "1"},
        {"reporting off", true, "0", "", "1"},
        {"a message already held", true, "2", "hello", "1"},
        // The question cannot be put on a dedicated program: it counts as dismissed.
        {"the question unanswered", true, "1", "", "1"},
    };
    for (const Case& c : cases) {
        SessionLocal().SetStatsPromptPending(c.pending);
        hxRealCVars::Set("net_reportUsageStatistics", c.report);
        hxRealCVars::Set("net_motdMessage", c.message);
        hxRealCVars::Set("net_serverDedicated", c.dedicated);
        asyncClient.SendMotdRequest();
        EXPECT_EQ(peer.Receive(), "") << c.what;
        EXPECT_EQ(SessionLocal().StatsPromptPending(), c.pending) << c.what;
        EXPECT_STREQ(hxLib::cvarService->GetCVarString("net_reportUsageStatistics"), c.report) << c.what;
    }
    // A reply nobody asked for is dropped.
    hxRealCVars::Set("net_motdMessage", "");
    ClientOutOfBand(PeerAddress(), "motdReply", [](hxBitMsg& m) { m.WriteString("unasked"); });
    EXPECT_STREQ(hxLib::cvarService->GetCVarString("net_motdMessage"), "");
}

TEST_F(AsyncClientMotdTest, TheConsoleCommandAsksToo) {
    RegisterServerBrowserCommands();
    cmdSystem->BufferCommandText(CMDMODE_NOW, "getMOTD");
    hxDict stats;
    EXPECT_TRUE(ReceiveStats(stats));
    EXPECT_FALSE(SessionLocal().StatsPromptPending());
}
