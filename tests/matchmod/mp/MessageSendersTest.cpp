// Where each sender puts a message, as configured by its caller.
#include "baselib/msg/BitMsg.h"
#include "matchmod/mp/MessageSenders.h"
#include "tests/support/RecordingNetworkSystem.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Checks which network call and which target each configured sender ends up using. SetUp swaps the
// global networkSystem for a recording one and prepares a message of a single byte, and TearDown
// puts the old pointer back. The tests fetch a sender by reference, adjust its fields where
// needed, send the message and look at what was recorded.
class MessageSendersTest : public testing::Test {
protected:
    void SetUp() override {
        saved = networkSystem;
        networkSystem = &net;
        msg.Init(buffer, sizeof(buffer));
        msg.BeginWriting();
        msg.WriteBits(21, 8);
    }
    void TearDown() override { networkSystem = saved; }

    hxRecordingNetworkSystem net;
    hxNetworkSystem* saved = nullptr;
    uint8_t buffer[16];
    hxBitMsg msg;
};

TEST_F(MessageSendersTest, EachConfigurationReachesItsDestination) {
    const struct {
        const char* what;
        // The lambdas return std::cref because a plain return would deduce a value and copy the
        // sender; the wrapper converts to the base reference that this signature promises.
        std::function<const hxMessageSender&()> configure;
        int type;
        const char* kind;   // nullptr: nothing sent
        int target;
    } cases[] = {
        {"null", [] { return std::cref(nullMessageSender); }, 0, nullptr, 0},
        {"server to client 3", [] { return std::cref(ServerSenderToClient(3)); }, 1, "server", 3},
        {"server to all", [] { return std::cref(ServerSenderToAll()); }, 1, "server", -1},
        {"server excluding 5",
         [] {
             hxServerReliableMessageSender& sender = ServerSenderToAll();
             sender.excludeClient = 5;
             return std::cref(sender);
         },
         1, "excluding", 5},
        // The exclusion of the case before does not stay with the next caller that sets it up.
        {"server to client 2 after an exclusion", [] { return std::cref(ServerSenderToClient(2)); }, 1, "server", 2},
        {"repeater to every viewer", [] { return std::cref(RepeaterSenderToViewer(-1)); }, 2, "repeater", -1},
        {"repeater to viewer 4", [] { return std::cref(RepeaterSenderToViewer(4)); }, 2, "repeater", 4},
        {"repeater relaying client 6",
         [] {
             hxRepeaterReliableMessageSender& sender = RepeaterSenderToViewer(-1);
             sender.relayClient = 6;
             return std::cref(sender);
         },
         2, "relay", 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        net.Clear();
        // Configuring happens here and not when the table is built, so each setup follows the send
        // of the case before it. That is what lets the case for client 2 notice an exclusion of 5
        // left behind.
        const hxMessageSender& sender = c.configure();
        EXPECT_EQ(sender.Type(), c.type);
        sender.Send(msg);
        if (c.kind == nullptr) {
            EXPECT_TRUE(net.sent.empty());
            continue;
        }
        // Fatal, because the lines below index sent[0].
        ASSERT_EQ(net.sent.size(), 1u);
        EXPECT_EQ(net.sent[0].kind, c.kind);
        EXPECT_EQ(net.sent[0].target, c.target);
        EXPECT_EQ(net.sent[0].bytes, std::vector<uint8_t>{21});
    }
}

TEST_F(MessageSendersTest, TheConfigurationOfOneClientKeepsTheRepeaterCopyOff) {
    hxServerReliableMessageSender& sender = ServerSenderToClient(3);
    EXPECT_EQ(sender.clientNum, 3);
    // Here -1 stands for no client, as client numbers start at 0.
    EXPECT_EQ(sender.excludeClient, -1);
    EXPECT_TRUE(sender.inhibitRepeater);
    hxRepeaterReliableMessageSender& viewer = RepeaterSenderToViewer(7);
    EXPECT_EQ(viewer.headerClient, -1);
    EXPECT_EQ(viewer.relayClient, -1);
    EXPECT_FALSE(viewer.inhibitHeader);
}

TEST_F(MessageSendersTest, NoNetworkSendsNothingAndDoesNotCrash) {
    networkSystem = nullptr;
    // Getting past both sends is the main check; net is detached meanwhile and must stay empty.
    ServerSenderToAll().Send(msg);
    RepeaterSenderToViewer(-1).Send(msg);
    networkSystem = &net;
    EXPECT_TRUE(net.sent.empty());
}

}  // namespace
