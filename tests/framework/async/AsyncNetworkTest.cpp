// The network layer's front: master-server and message-of-the-day addresses, and the commands
// that answer without a running server or refuse bad arguments.
#include "framework/async/AsyncNetwork.h"

#include "framework/UsercmdGenLocal.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/ConsoleLocal.h"
#include "framework/console/KeyInput.h"
#include "framework/console/CmdSystem.h"
#include "framework/async/ServerBrowser.h"
#include "sys/Net.h"
#include "tests/support/FakeNetworkRoles.h"
#include "tests/support/RealCVars.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Key events for the engine's generator: each command takes the queued ones once.
std::vector<std::pair<int, bool>> queuedKeys;
const hxUsercmdInput queuedKeyInput = {
    [] { return static_cast<int>(queuedKeys.size()); },
    [](int i, int& key, bool& down) {
        key = queuedKeys[i].first;
        down = queuedKeys[i].second;
        return true;
    },
    [] { return 0; },
    [](int, int&, int&) { return false; },
    [] { return 0; },
    [](int, int&, int&) { return false; },
    [] { return 0; },
    [](const char*) {},
};

class AsyncNetworkTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        hxRealCVars::Start();
        hxAsyncNetwork::Init();
    }
    static void TearDownTestSuite() { hxRealCVars::Stop(); }
    void SetUp() override { TestCommon().Clear(); }
    void TearDown() override { hxAsyncNetwork::serverActive = false; }

    static std::string Run(const char* text) {
        TestCommon().Clear();
        cmdSystem->BufferCommandText(CMDMODE_NOW, text);
        return TestCommon().printed;
    }
};

}  // namespace

TEST_F(AsyncNetworkTest, MasterAddressesResolveWithTheirDefaultPort) {
    hxNetAddress address{};
    EXPECT_FALSE(hxAsyncNetwork::GetMasterAddress(0, address));   // nothing by default
    EXPECT_EQ(hxAsyncNetwork::GetMOTDAddress().type, HX_ADDRESS_BAD);

    hxRealCVars::Set("net_master1", "127.0.0.1");
    ASSERT_TRUE(hxAsyncNetwork::GetMasterAddress(1, address));
    EXPECT_STREQ(Sys_AddressToText(address), "localhost:27650");
    hxRealCVars::Set("net_master1", "127.0.0.1:999");
    ASSERT_TRUE(hxAsyncNetwork::GetMasterAddress(1, address));
    EXPECT_EQ(address.port, 999);
    hxRealCVars::Set("net_master1", "");
    EXPECT_FALSE(hxAsyncNetwork::GetMasterAddress(1, address));

    hxRealCVars::Set("net_master2", "no-such-host.invalid");
    EXPECT_FALSE(hxAsyncNetwork::GetMasterAddress(2, address));
    EXPECT_NE(TestCommon().printed.find("Failed to resolve master2: no-such-host.invalid\n"), std::string::npos);
    TestCommon().Clear();
    EXPECT_FALSE(hxAsyncNetwork::GetMasterAddress(2, address));
    EXPECT_EQ(TestCommon().printed, "");   // reported once until the variable changes
    hxRealCVars::Set("net_master2", "");

    hxRealCVars::Set("net_motd", "127.0.0.1");
    EXPECT_EQ(hxAsyncNetwork::GetMOTDAddress().port, MOTD_SERVER_PORT);
    hxRealCVars::Set("net_motd", "");
}

TEST_F(AsyncNetworkTest, CommandsWithoutAServerAndWithBadArguments) {
    EXPECT_EQ(Run("kick 3"), "server is not running\n");
    EXPECT_EQ(Run("heartbeat"), "server is not running\n");
    EXPECT_EQ(Run("listClients"), "server is not running\n");
    EXPECT_EQ(Run("listViewers"), "repeater is not running\n");
    hxAsyncNetwork::serverActive = true;
    for (const char* text : {"kick", "kick -1", "kick 32", "kick 33", "kick x1", "kick 99999999999"}) {
        EXPECT_EQ(Run(text), "usage: kick <client number> [ban]\n") << text;
    }
    EXPECT_EQ(Run("WriteServerConfig"), "USAGE: WriteServerConfig <filename>\n");
    for (const char* text : {"WriteServerConfig ../escape.cfg", "WriteServerConfig /etc/passwd"}) {
        EXPECT_NE(Run(text).find("Couldn't write"), std::string::npos) << text;
    }
}

// The remote console names the file: never one of the server's own (its bans, its log, its
// whole configuration).
TEST_F(AsyncNetworkTest, WriteServerConfigRefusesTheServersOwnFiles) {
    hxRealCVars::Set("logFileName", "server7.log");
    for (const char* name : {"banlist.txt", "./banlist.txt", "BANLIST.TXT", "qconsole.log", "server7.log",
                             "OrvanConfig.cfg", "journal.dat"}) {
        EXPECT_EQ(Run((std::string("WriteServerConfig ") + name).c_str()),
                  std::string("Couldn't write ") + name + ": the program keeps its own data in it.\n");
    }
    for (const char* name : {"server.cfg", "bans/banlist.txt.cfg"}) {
        EXPECT_EQ(Run((std::string("WriteServerConfig ") + name).c_str()), "") << name;
    }
    hxRealCVars::Set("logFileName", "qconsole.log");
}

// "addFriend" and "removeFriend" need a client connected to a server, a map loading included, or
// a listen server; otherwise they warn and go no further than the warning.
TEST_F(AsyncNetworkTest, FriendCommandsNeedAConnectionOrAListenServer) {
    hxFakeServerRole server;
    hxFakeClientRole client;
    hxScopedNetworkRoles roles(&server, &client);
    const std::string notInitialized = "hxAsyncNetwork::AddFriend_f() - Network not initialized\n";
    const std::string notConnected =
        "hxAsyncNetwork::AddFriend_f() - Can only be called when connected to a server or running a listen server\n";
    const struct {
        bool serving;
        int localClient;
        bool clientActive;
        bool connected;
        bool inGame;
        std::string warning;   // empty: the usage line is printed instead
    } cases[] = {
        {false, -1, false, false, false, notInitialized},
        {false, -1, true, false, false, notConnected},   // still challenging
        {false, -1, true, true, false, ""},              // connected, the map loading
        {false, -1, true, true, true, ""},
        {true, -1, false, false, false, notConnected},   // a dedicated server has no player
        {true, 0, false, false, false, ""},
    };
    for (const auto& c : cases) {
        server.active = c.serving;
        server.localClient = c.localClient;
        client.active = c.clientActive;
        client.connected = c.connected;
        client.inGame = c.inGame;
        TestCommon().Clear();
        const std::string printed = Run("addFriend");
        if (c.warning.empty()) {
            EXPECT_EQ(printed, "hxAsyncNetwork::AddFriend_f() - Usage: addFriend <clientNum>\n");
            EXPECT_TRUE(TestCommon().warnings.empty());
        } else {
            EXPECT_EQ(printed, "");
            EXPECT_EQ(TestCommon().warnings, std::vector<std::string>{c.warning});
        }
    }
    client.active = true;
    client.connected = true;
    server.active = false;
    EXPECT_EQ(Run("removeFriend"), "hxAsyncNetwork::RemoveFriend_f() - Usage: removeFriend <clientNum>\n");
}

// With the console open, keys typed into it do not move the player of a network game: the
// network frame blocks the generator while the console is open and lifts the block once it closes.
TEST_F(AsyncNetworkTest, OpenConsoleBlocksMovementKeys) {
    constexpr int KEY_W = 'w';
    hxKeyInput::InitKeys();
    hxKeyInput::SetBinding(KEY_W, "_forward");
    auto& gen = static_cast<hxUsercmdGenLocal&>(UsercmdGenLocal());
    gen.SetInput(&queuedKeyInput);
    gen.Clear();
    auto build = [&gen] {
        const hxUserCmd cmd = gen.BuildCommand();
        queuedKeys.clear();
        return cmd;
    };
    queuedKeys = {{KEY_W, true}};
    hxAsyncNetwork::RunFrame();
    EXPECT_EQ(build().forwardmove, 127);

    ConsoleLocal().Toggle();
    ASSERT_TRUE(console->Active());
    hxAsyncNetwork::RunFrame();
    EXPECT_EQ(build().forwardmove, 0);
    EXPECT_EQ(build().forwardmove, 0);   // held on, still blocked

    console->Close();
    hxAsyncNetwork::RunFrame();
    EXPECT_EQ(build().forwardmove, 127);

    gen.SetInput(nullptr);
    gen.Clear();
    hxKeyInput::ShutdownKeys();
}

// The browser's lists go with the network layer: a friends scan running at the end leaves
// nothing behind.
TEST_F(AsyncNetworkTest, ShutdownClearsTheBrowsersLists) {
    const std::string saved = cvarSystem->GetCVarString("g_friendsList");
    const std::string entry = std::string("GUIDaaaaaa1") + std::string(FRIEND_NAME_LENGTH, 'n') +
                              std::string(FRIEND_CLAN_LENGTH, 'c');
    hxRealCVars::Set("g_friendsList", entry.c_str());
    ServerScan().StartFriendsScan();
    ASSERT_EQ(ServerScan().NumFriends(), 1);
    ASSERT_EQ(ServerScan().GetState(), SCAN_FRIENDS);
    hxAsyncNetwork::Shutdown();
    EXPECT_EQ(ServerScan().NumFriends(), 0);
    EXPECT_EQ(ServerScan().GetState(), SCAN_IDLE);
    hxRealCVars::Set("g_friendsList", saved.c_str());
}
