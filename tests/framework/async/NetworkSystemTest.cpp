// The engine's network interface for the game: with no role running every query gives its
// not-available answer and every send does nothing; with roles it forwards, with the fixed
// answers for slots that are not connected and the relay and demo copies of reliable messages.
#include "baselib/Exception.h"
#include "baselib/msg/BitMsg.h"
#include "framework/async/NetworkSystem.h"
#include "sys/Net.h"
#include "tests/support/FakeNetworkRoles.h"
#include "tests/support/TestServices.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

// Calls the network interface through the global networkSystem pointer and judges it by two
// things: the values it returns, and what the fake roles behind it have recorded. The first two
// tests install no roles. The fixture installs a server and a relay whose slots stand in different
// connection states, and the client test builds its own pair. The fakes keep adding to their
// recordings, so a test clears them before it checks the next send.
TEST(NetworkSystemTest, WithNoRoleRunningEveryAnswerIsTheNotAvailableOne) {
    hxNetworkSystem* net = networkSystem;
    uint8_t buffer[16];
    hxBitMsg msg;
    msg.Init(buffer, sizeof(buffer));
    net->ServerSendReliableMessage(-1, msg, false);
    net->ServerSendReliableMessageExcluding(-1, msg, false);
    net->RepeaterSendReliableMessage(0, msg, false, 1);
    net->RepeaterRelayReliableMessage(1, msg, false, 0);
    net->ClientSendReliableMessage(msg);
    // Each answer is taken while the array is being initialised, so the calls have all been made
    // before the loop compares anything. The trace index in the loop is then what tells which row
    // failed.
    const struct {
        int answer;
        int expected;
    } cases[] = {
        {net->ServerGetClientPing(3), 0},
        {net->ServerGetClientTimeSinceLastPacket(3), 0},
        {net->ServerGetClientTimeSinceLastInput(3), 0},
        {net->ServerGetClientOutgoingRate(3), 0},
        {net->ServerGetClientIncomingRate(3), 0},
        {net->ServerFindClientByKey(77), -1},
        {net->ServerGetTime(), 0},
        {net->ServerAllocateBot(), -1},
        {net->RepeaterFindViewerByKey(77), -1},
        {net->ClientGetPrediction(), 0},
        {net->ClientGetTimeSinceLastPacket(), 0},
        {net->ClientGetOutgoingRate(), 0},
        {net->ClientGetIncomingRate(), 0},
        {net->GetNumScannedServers(), 0},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].answer, cases[i].expected);
    }
    EXPECT_EQ(net->ServerGetClientIncomingPacketLoss(3), 0.0f);
    EXPECT_EQ(net->ClientGetIncomingPacketLoss(), 0.0f);
    // EXPECT_STREQ tells an empty string from a null pointer, so these two lines also fix that a
    // caller gets text it can print and never null.
    EXPECT_STREQ(net->GetServerAddress(), "");
    EXPECT_STREQ(net->ServerGetClientAddress(3), "");
    EXPECT_FALSE(net->AddToFriendsList(3));
    EXPECT_FALSE(net->RemoveFromFriendsList(3));
    EXPECT_EQ(net->GetScannedServer(0), nullptr);
    EXPECT_EQ(net->GetScannedServerPlayer(0, 0), nullptr);
    // Adding is accepted silently but nothing keeps the record, so the same filter is neither
    // active nor there to be removed afterwards.
    const hxServerFilter filter{10, nullptr, nullptr, "#str_123006"};
    net->AddServerFilter(filter);
    EXPECT_FALSE(net->IsServerFilterActive(filter));
    EXPECT_FALSE(net->RemoveServerFilter(filter));
    // The counters start at 1, so a call that left them untouched would give a sum of 4 and not 0.
    int counters[4] = {1, 1, 1, 1};
    net->GetPortStatistics(counters[0], counters[1], counters[2], counters[3]);
    EXPECT_EQ(counters[0] + counters[1] + counters[2] + counters[3], 0);
    net->ClearScannedServerCache();
}

TEST(NetworkSystemTest, GUIDsOfNumbersOutsideTheTablesAreRefusedWithAWarning) {
    TestCommon().Clear();
    // 31 is the last number inside the table: without a GUID it gives empty text and no warning.
    // 32 and -1 are outside, and give null with one warning each.
    EXPECT_STREQ(networkSystem->GetClientGUID(31), "");
    EXPECT_TRUE(TestCommon().warnings.empty());
    EXPECT_EQ(networkSystem->GetClientGUID(32), nullptr);
    EXPECT_EQ(networkSystem->GetClientGUID(-1), nullptr);
    EXPECT_EQ(networkSystem->GetViewerGUID(0), nullptr);
    // An assertion and not an expectation, because the lines below index into the warnings and
    // must not run on a shorter list.
    ASSERT_EQ(TestCommon().warnings.size(), 3u);
    EXPECT_EQ(TestCommon().warnings[0], "hxNetworkSystem::GetClientGUID() - Invalid clientNum '32'\n");
    EXPECT_EQ(TestCommon().warnings[2], "hxNetworkSystem::GetViewerGUID() - repeater isn't active\n");
}

namespace {

class NetworkSystemServerTest : public testing::Test {
protected:
    void SetUp() override {
        TestCommon().Clear();
        payload.Init(payloadBytes, sizeof(payloadBytes));
        payload.BeginWriting();
        payload.WriteBits('A', 8);
        payload.WriteBits('B', 8);
        payload.BeginReading();
        // One slot for each case the sends tell apart: 1 is in game and remote, 2 is in game but
        // local, 3 is connected only. A test that needs another recipient sets up a further slot.
        server.slots[1].state = 4;   // in game
        server.slots[2].state = 4;   // in game, the local client
        server.slots[3].state = 3;   // connected
        server.localClient = 2;
    }

    uint8_t payloadBytes[8];
    hxBitMsg payload;
    hxFakeServerRole server;
    hxFakeRelayRole relay;
    // Declared last because it is given the addresses of server and relay. Members are built in
    // order of declaration and destroyed in reverse, so the roles are taken down while both fakes
    // still exist.
    hxScopedNetworkRoles roles{&server, nullptr, &relay};
};

using Sent = std::vector<std::pair<int, std::string>>;

TEST_F(NetworkSystemServerTest, ReliableSendsReachInGameRemoteClientsAndClientThirtyTwoOnlyTheRelayAndDemo) {
    relay.active = false;
    networkSystem->ServerSendReliableMessage(-1, payload, false);
    networkSystem->ServerSendReliableMessage(3, payload, false);   // connected, not yet in game
    networkSystem->ServerSendReliableMessage(1, payload, false);
    // Of the three sends, the broadcast and the one to slot 1 arrive; slot 2 is local and slot 3
    // not yet in game. The literal is split after \x06 because A and B are hex digits and would
    // otherwise be read as part of the escape.
    EXPECT_EQ(server.sent, (Sent{{1, "\x06" "AB"}, {1, "\x06" "AB"}}));
    EXPECT_TRUE(server.demo.empty());

    server.sent.clear();
    server.recordingDemo = true;
    relay.active = true;
    networkSystem->ServerSendReliableMessage(32, payload, false);
    EXPECT_TRUE(server.sent.empty());
    // The prefix is 6, target mode 0 and target 0x20, which is 32, followed by the payload. The
    // length is given because the mode byte is zero and would end the string early.
    EXPECT_EQ(server.demo, std::vector<std::string>{std::string("\x06\x00\x20" "AB", 5)});
    EXPECT_EQ(relay.relayed, server.demo);

    // 33 and above: nothing at all; an inhibited copy still goes to the demo.
    networkSystem->ServerSendReliableMessage(33, payload, false);
    networkSystem->ServerSendReliableMessage(40, payload, false);
    EXPECT_EQ(server.demo.size(), 1u);
    networkSystem->ServerSendReliableMessage(1, payload, true);
    EXPECT_EQ(server.demo.size(), 2u);
    // With the last argument true the relay gets no copy and stays at one, while the demo has
    // grown to two.
    EXPECT_EQ(relay.relayed.size(), 1u);
}

TEST_F(NetworkSystemServerTest, ExcludingSendsSkipTheClientAndTheLocalOneAndMinusOneIsAnOrdinaryBroadcast) {
    server.recordingDemo = true;
    // With slot 1 excluded and slot 2 local, slot 4 is the one recipient left that can show the
    // message was sent at all.
    server.slots[4].state = 4;
    networkSystem->ServerSendReliableMessageExcluding(1, payload, true);
    EXPECT_EQ(server.sent, (Sent{{4, "\x06" "AB"}}));
    // Mode 1 means everybody but the target, here client 1, so playback can make the same
    // exclusion.
    EXPECT_EQ(server.demo, std::vector<std::string>{std::string("\x06\x01\x01" "AB", 5)});

    server.sent.clear();
    server.demo.clear();
    networkSystem->ServerSendReliableMessageExcluding(-1, payload, true);
    // The local client 2 is skipped although nobody named it. In the demo the target -1 becomes
    // the single byte 0xff.
    EXPECT_EQ(server.sent, (Sent{{1, "\x06" "AB"}, {4, "\x06" "AB"}}));
    // Target mode 0, not 1, for everybody (-1).
    EXPECT_EQ(server.demo, std::vector<std::string>{std::string("\x06\x00\xff" "AB", 5)});
}

TEST_F(NetworkSystemServerTest, SlotQueriesAnswerFromConnectedOnAndFixedValuesOtherwise) {
    server.serverTime = 5000;
    // The times are absolute and the answers are ages: at server time 5000, a last packet at 4900
    // gives 100 and a last input at 1000 gives 4000.
    server.slots[3] = {3, 77, 45, 4900, 1000, 2500, 3500, 12.5f, {}, "G3"};
    server.slots[5].state = 2;   // waiting for the pure check
    server.slots[5].clientId = 88;
    EXPECT_EQ(networkSystem->ServerGetClientPing(3), 45);
    EXPECT_EQ(networkSystem->ServerGetClientTimeSinceLastPacket(3), 100);
    EXPECT_EQ(networkSystem->ServerGetClientTimeSinceLastInput(3), 4000);
    EXPECT_EQ(networkSystem->ServerGetClientOutgoingRate(3), 2500);
    EXPECT_EQ(networkSystem->ServerGetClientIncomingRate(3), 3500);
    EXPECT_EQ(networkSystem->ServerGetClientIncomingPacketLoss(3), 12.5f);
    EXPECT_EQ(networkSystem->ServerFindClientByKey(77), 3);
    // The lookup by key already finds a client in state 2, although the other queries still give
    // that slot their fixed answers.
    EXPECT_EQ(networkSystem->ServerFindClientByKey(88), 5);
    EXPECT_EQ(networkSystem->ServerFindClientByKey(99), -1);
    EXPECT_EQ(networkSystem->ServerGetTime(), 5000);
    EXPECT_STREQ(networkSystem->GetClientGUID(3), "G3");
    // Covers a slot below the connected state (5), an unused one (31), and numbers outside the
    // table on both sides (32, 33, -1). Here the rates are -1 and the times 99999, not the zeros
    // given when no server runs.
    for (int client : {5, 31, 32, 33, -1}) {
        SCOPED_TRACE(client);
        EXPECT_EQ(networkSystem->ServerGetClientPing(client), 99999);
        EXPECT_EQ(networkSystem->ServerGetClientTimeSinceLastPacket(client), 99999);
        EXPECT_EQ(networkSystem->ServerGetClientTimeSinceLastInput(client), 99999);
        EXPECT_EQ(networkSystem->ServerGetClientOutgoingRate(client), -1);
        EXPECT_EQ(networkSystem->ServerGetClientIncomingRate(client), -1);
        EXPECT_EQ(networkSystem->ServerGetClientIncomingPacketLoss(client), 0.0f);
    }
    server.slots[1].address = hxNetAddress{HX_ADDRESS_IP, {10, 0, 0, 7}, 27000};
    // Slot 3 gets the same address as slot 1 but is only connected, so its address still reads as
    // the empty one. Addresses need state 4, while ping and rates answer from state 3.
    server.slots[3].address = server.slots[1].address;
    EXPECT_STREQ(networkSystem->ServerGetClientAddress(1), "10.0.0.7:27000");
    EXPECT_STREQ(networkSystem->ServerGetClientAddress(3), Sys_AddressToText(hxNetAddress{}));
    EXPECT_STREQ(networkSystem->ServerGetClientAddress(32), Sys_AddressToText(hxNetAddress{}));
    int counters[4] = {};
    networkSystem->GetPortStatistics(counters[0], counters[1], counters[2], counters[3]);
    EXPECT_EQ(counters[3], 4);
}

TEST_F(NetworkSystemServerTest, ClientReliableMessagesGoToTheServerAsTheLocalClientsWithoutARunningClient) {
    networkSystem->ClientSendReliableMessage(payload);
    // The local client's message reaches the server as the bare payload, without the type byte
    // that a running client puts in front.
    EXPECT_EQ(server.local, std::vector<std::string>{"AB"});
    server.localClient = -1;   // a dedicated server
    networkSystem->ClientSendReliableMessage(payload);
    EXPECT_EQ(server.local.size(), 1u);
    EXPECT_NE(TestCommon().printed.find("LocalClientSendReliableMessage: no local client\n"), std::string::npos);

    hxFakeClientRole client;
    // A second set of roles on top of the fixture's. Being a local, it is destroyed before the
    // fixture's own set.
    hxScopedNetworkRoles withClient(&server, &client);
    networkSystem->ClientSendReliableMessage(payload);   // not in game yet: dropped
    client.inGame = true;
    networkSystem->ClientSendReliableMessage(payload);
    EXPECT_EQ(client.sent, std::vector<std::string>{"\x03" "AB"});
    EXPECT_EQ(server.local.size(), 1u);
    client.queueFull = true;
    // A full queue is not a silent drop like the one before the game starts: the send raises an
    // error, which leaves the call as an exception.
    EXPECT_THROW(networkSystem->ClientSendReliableMessage(payload), hxException);
    EXPECT_EQ(TestCommon().errors.back(), "client->server reliable messages overflow\n");
}

TEST(NetworkSystemClientTest, ClientQueriesAnswerMinusOneUntilConnectedAndLossIsAShareOfAllPackets) {
    hxFakeClientRole client;
    client.serverAddress = hxNetAddress{HX_ADDRESS_IP, {127, 0, 0, 1}, 28004};
    hxFakeServerRole server;
    server.serverAddress = hxNetAddress{HX_ADDRESS_IP, {127, 0, 0, 1}, 28010};
    hxScopedNetworkRoles roles(&server, &client);
    // A client that runs but is not connected answers -1, which keeps it apart from the 0 given
    // when no client runs.
    EXPECT_EQ(networkSystem->ClientGetPrediction(), -1);
    EXPECT_EQ(networkSystem->ClientGetTimeSinceLastPacket(), -1);
    EXPECT_EQ(networkSystem->ClientGetOutgoingRate(), -1);
    EXPECT_EQ(networkSystem->ClientGetIncomingRate(), -1);
    client.connected = true;
    EXPECT_EQ(networkSystem->ClientGetPrediction(), 40);
    EXPECT_EQ(networkSystem->ClientGetTimeSinceLastPacket(), 17);
    // No packets have been counted yet, so the total is zero; the answer must be 0 and not the
    // result of a division by zero.
    EXPECT_EQ(networkSystem->ClientGetIncomingPacketLoss(), 0.0f);
    client.received = 3;
    client.dropped = 1;
    // One packet lost out of 3 + 1 is 25 percent. Measured against the received ones alone it
    // would be 33.
    EXPECT_EQ(networkSystem->ClientGetIncomingPacketLoss(), 25.0f);
    // The client's server wins over the process's own.
    EXPECT_STREQ(networkSystem->GetServerAddress(), "127.0.0.1:28004");
    // An inactive client counts as none, even with connected still set: the address falls back to
    // the server's and the prediction to 0, not -1.
    client.active = false;
    EXPECT_STREQ(networkSystem->GetServerAddress(), "127.0.0.1:28010");
    EXPECT_EQ(networkSystem->ClientGetPrediction(), 0);
}

TEST_F(NetworkSystemServerTest, RelaySendsPrefixTheTargetAndReachOneViewerOrEveryViewerInGame) {
    relay.viewerStates = {4, 3, 4};
    // 7 names none of the three viewers, and the message goes to the two in game, 0 and 2. The
    // last argument, 5, is the target in the prefix and does not choose the viewer.
    networkSystem->RepeaterSendReliableMessage(7, payload, false, 5);
    EXPECT_EQ(relay.sent, (Sent{{0, std::string("\x06\x00\x05" "AB", 5)}, {2, std::string("\x06\x00\x05" "AB", 5)}}));
    relay.sent.clear();
    networkSystem->RepeaterSendReliableMessage(1, payload, true, 5);   // viewer 1 is not in game
    networkSystem->RepeaterSendReliableMessage(2, payload, true, 5);
    // These sends pass true for the third argument, and the viewer gets the payload without the
    // three prefix bytes.
    EXPECT_EQ(relay.sent, (Sent{{2, "AB"}}));
    relay.sent.clear();
    networkSystem->RepeaterRelayReliableMessage(4, payload, false, 0);
    networkSystem->RepeaterRelayReliableMessage(-3, payload, false, 0);
    // Relaying with 4 excludes that client (mode 1). A negative number means everybody and is
    // written as -1: -3 gives 0xff, not its own low byte 0xfd.
    EXPECT_EQ(relay.sent, (Sent{{0, std::string("\x06\x01\x04" "AB", 5)}, {0, std::string("\x06\x00\xff" "AB", 5)}}));
    EXPECT_EQ(networkSystem->RepeaterFindViewerByKey(101), 1);

    EXPECT_EQ(networkSystem->GetViewerGUID(3), nullptr);
    // This number is in range, so null comes back without a warning; that is why a single warning
    // is expected below.
    EXPECT_EQ(networkSystem->GetViewerGUID(0), nullptr);   // a slot without a record
    EXPECT_STREQ(networkSystem->GetViewerGUID(1), "VIEWER");
    ASSERT_EQ(TestCommon().warnings.size(), 1u);
    EXPECT_EQ(TestCommon().warnings[0], "hxNetworkSystem::GetViewerGUID() - Invalid clientNum '3'\n");
}

}  // namespace
