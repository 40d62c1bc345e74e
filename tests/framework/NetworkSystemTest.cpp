// The engine's network interface for the game while no network role runs: every query gives
// its not-available answer and every send does nothing.
#include "baselib/msg/BitMsg.h"
#include "framework/async/NetworkSystem.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

// Calls the game's network interface with no server, client or repeater running and pins down the
// idle answers: 0 for figures, -1 for searches and bots, empty text for addresses and null for
// scanned entries. The second test covers the GUID lookups, where a refused number also leaves a
// warning in the shared test log.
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
    // The queries run while the table is filled, in the order written; the loop then only
    // compares, and its trace gives the index of a wrong row.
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
    EXPECT_STREQ(net->GetServerAddress(), "");
    EXPECT_STREQ(net->ServerGetClientAddress(3), "");
    EXPECT_FALSE(net->AddToFriendsList(3));
    EXPECT_FALSE(net->RemoveFromFriendsList(3));
    EXPECT_EQ(net->GetScannedServer(0), nullptr);
    EXPECT_EQ(net->GetScannedServerPlayer(0, 0), nullptr);
    // The filter is handed over and still reported as not active, so adding it while idle leaves
    // nothing behind to remove.
    const hxServerFilter filter{10, nullptr, nullptr, "#str_123006"};
    net->AddServerFilter(filter);
    EXPECT_FALSE(net->IsServerFilterActive(filter));
    EXPECT_FALSE(net->RemoveServerFilter(filter));
    // Starting at 1 makes the zero sum prove that the call wrote to the counters.
    int counters[4] = {1, 1, 1, 1};
    net->GetPortStatistics(counters[0], counters[1], counters[2], counters[3]);
    EXPECT_EQ(counters[0] + counters[1] + counters[2] + counters[3], 0);
    net->ClearScannedServerCache();
}

TEST(NetworkSystemTest, GUIDsOfNumbersOutsideTheTablesAreRefusedWithAWarning) {
    // The warning log is shared between tests, and the counts below need it empty.
    TestCommon().Clear();
    // 31 is the last number accepted: it gives empty text without a warning, while 32 and -1 give
    // null and one warning each.
    EXPECT_STREQ(networkSystem->GetClientGUID(31), "");
    EXPECT_TRUE(TestCommon().warnings.empty());
    EXPECT_EQ(networkSystem->GetClientGUID(32), nullptr);
    EXPECT_EQ(networkSystem->GetClientGUID(-1), nullptr);
    // Number 0 is refused too, for another reason: viewers need an active repeater.
    EXPECT_EQ(networkSystem->GetViewerGUID(0), nullptr);
    ASSERT_EQ(TestCommon().warnings.size(), 3u);
    EXPECT_EQ(TestCommon().warnings[0], "hxNetworkSystem::GetClientGUID() - Invalid clientNum '32'\n");
    EXPECT_EQ(TestCommon().warnings[2], "hxNetworkSystem::GetViewerGUID() - repeater isn't active\n");
}
