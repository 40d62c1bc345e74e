// The server browser: queries in flight and their time-outs, the end of scans, answers it drops,
// the master list's cap, favorites, the friends list text and the machine's player limit.
#include "baselib/msg/BitMsg.h"
#include "framework/console/CVar.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/GameBinding.h"
#include "tests/framework/async/ServerBrowserFixture.h"
#include "tests/support/FakeNetworkRoles.h"
#include "tests/support/NullGame.h"

#include <string>

namespace {

using ServerBrowserTest = ServerBrowserFixture;

// The listed servers take ports from 30000 up in list order, so a port tells a server's place:
// 30031 is the 32nd query and 30032 the first that has to wait for room.
TEST_F(ServerBrowserTest, FortyListedServersKeepThirtyTwoQueriesInFlight) {
    MasterLists(40);
    EXPECT_EQ(browser->ServersListed(), 40);
    browser->RunFrame();
    ASSERT_EQ(queries.sent.size(), 32u);
    EXPECT_EQ(queries.sent[0], Address(30000));
    EXPECT_EQ(queries.sent[31], Address(30031));
    EXPECT_EQ(browser->NumInFlight(), 32);

    // An answer between frames makes room for the next query in the following frame.
    now += 100;
    // AddActiveServer returns the new entry's index among the servers found, or -1 for an answer
    // it drops. The ping is the clock now minus the clock when the query went out, here the 100 ms
    // just added.
    EXPECT_EQ(browser->AddActiveServer(Answer(Address(30005))), 0);
    EXPECT_EQ(browser->Server(0)->ping, 100);
    EXPECT_EQ(browser->ServersDone(), 1);
    // Taking an answer sends nothing by itself. Only RunFrame sends queries, so the count stays at
    // 32 until the next frame.
    EXPECT_EQ(queries.sent.size(), 32u);
    browser->RunFrame();
    ASSERT_EQ(queries.sent.size(), 33u);
    EXPECT_EQ(queries.sent[32], Address(30032));

    // At the deadline a query is still waiting; past it, every timed-out query makes room in the
    // same frame's walk.
    now = 10000 + SCAN_QUERY_TIMEOUT_MS;
    browser->RunFrame();
    EXPECT_EQ(queries.sent.size(), 33u);
    now++;
    // 31 queries from the first frame time out here. The 33rd went out 100 ms later and still
    // waits. The seven servers left (40 - 33) are sent, which gives 1 + 7 = 8 in flight and 1
    // answered + 31 timed out = 32 done.
    browser->RunFrame();
    EXPECT_EQ(queries.sent.size(), 40u);
    EXPECT_EQ(browser->ServersDone(), 32);
    EXPECT_EQ(browser->NumInFlight(), 8);

    // A query that timed out is never sent again; its late answer is dropped.
    EXPECT_EQ(browser->AddActiveServer(Answer(Address(30000))), -1);
    // NumServers counts only servers that answered, while ServersDone counts time-outs as well.
    // That is why they part here, at 1 and 32.
    EXPECT_EQ(browser->NumServers(), 1);

    // Long enough for the eight remaining queries to time out. With nothing pending and nothing in
    // flight the scan goes idle by itself.
    now += 2000;
    browser->RunFrame();
    EXPECT_EQ(browser->GetState(), SCAN_IDLE);
    EXPECT_EQ(browser->ServersDone(), 40);
    EXPECT_EQ(queries.sent.size(), 40u);
}

TEST_F(ServerBrowserTest, AMasterListThatNeverArrivesEndsTheScanAfterItsWait) {
    browser->StartInternetScan("", "");
    EXPECT_EQ(queries.serverListRequests, 1);
    EXPECT_EQ(browser->GetState(), SCAN_INTERNET);
    // Exactly at the wait the scan still runs. It takes one more millisecond to end it, so the
    // comparison is strict, as it is for query time-outs.
    now += SCAN_MASTER_WAIT_MS;
    browser->RunFrame();
    EXPECT_EQ(browser->GetState(), SCAN_INTERNET);
    now++;
    browser->RunFrame();
    EXPECT_EQ(browser->GetState(), SCAN_IDLE);
    EXPECT_EQ(browser->NumServers(), 0);
}

TEST_F(ServerBrowserTest, OneMasterListAddsAtMost4096Servers) {
    MasterLists(5000);
    // No frame has run, so nothing has left the pending list and both counts show the cap: 5000 -
    // 4096 = 904 entries were turned away.
    EXPECT_EQ(browser->NumPending(), SCAN_MAX_MASTER_SERVERS);
    EXPECT_EQ(browser->ServersListed(), SCAN_MAX_MASTER_SERVERS);
    // A new scan takes a new list.
    MasterLists(10);
    // Ten and not 4106: starting a scan throws away what the last one still had pending.
    EXPECT_EQ(browser->NumPending(), 10);
}

TEST_F(ServerBrowserTest, MasterEntriesParseWithDefaultPortOrAreDropped) {
    browser->StartInternetScan("", "");
    browser->AddServer("10.0.0.2");
    browser->AddServer("10.0.0.3:40000");
    // 300 does not fit in an address byte, so this entry is dropped and not counted as listed.
    browser->AddServer("300.1.1.1:5");
    EXPECT_EQ(browser->ServersListed(), 2);
    browser->RunFrame();
    EXPECT_EQ(queries.sent, (std::vector<std::string>{"10.0.0.2:28004", "10.0.0.3:40000"}));
}

TEST_F(ServerBrowserTest, AnswersOutsideTheScanAreDroppedWithoutCounting) {
    EXPECT_EQ(browser->AddActiveServer(Answer(Address(1))), -1);   // not scanning

    MasterLists(2);
    browser->RunFrame();
    wzServerEntry old = Answer(Address(30000));
    // Refresh raises the scan number by one, so a number one too low is what a late answer to the
    // previous scan would carry.
    old.challenge--;
    EXPECT_EQ(browser->AddActiveServer(old), -1);
    wzServerEntry otherOS = Answer(Address(30000));
    otherOS.OSMask = 2;
    EXPECT_EQ(browser->AddActiveServer(otherOS), -1);
    EXPECT_EQ(browser->AddActiveServer(Answer(Address(29999))), -1);   // never queried
    // A dropped answer must not count as done. If it did, stray packets could bring the scan to
    // its end while real queries were still waiting.
    EXPECT_EQ(browser->ServersDone(), 0);
    EXPECT_EQ(browser->NumServers(), 0);
    EXPECT_EQ(browser->AddActiveServer(Answer(Address(30001))), 0);
    EXPECT_EQ(browser->AddActiveServer(Answer(Address(30001))), -1);   // answered already
    EXPECT_EQ(browser->ServersDone(), 1);
}

TEST_F(ServerBrowserTest, LanScanTakesEachServerOnceAndEndsAfterItsTime) {
    browser->StartLANScan();
    EXPECT_EQ(queries.broadcasts, 1);
    now += 40;
    // A LAN scan has no list to start from: one broadcast goes out, and each new address that
    // answers is counted as listed and done at once. Its ping runs from the start of the scan, so
    // both answers here have 40.
    EXPECT_EQ(browser->AddActiveServer(Answer(Address(28004))), 0);
    EXPECT_EQ(browser->AddActiveServer(Answer(Address(28005))), 1);
    // A repeated address is refused, which keeps a server that answers the broadcast twice from
    // showing up twice.
    EXPECT_EQ(browser->AddActiveServer(Answer(Address(28004))), -1);
    EXPECT_EQ(browser->Server(0)->ping, 40);
    EXPECT_EQ(browser->ServersListed(), 2);
    EXPECT_EQ(browser->ServersDone(), 2);
    now = 10000 + SCAN_LAN_TIME_MS + 1;
    browser->RunFrame();
    EXPECT_EQ(browser->GetState(), SCAN_IDLE);
    EXPECT_NE(TestCommon().printed.find("Lan scan complete\n"), std::string::npos);
}

TEST_F(ServerBrowserTest, RefreshQueriesTheSameServersUnderANewScanNumber) {
    MasterLists(3);
    browser->RunFrame();
    for (int port : {30000, 30002}) browser->AddActiveServer(Answer(Address(port)));
    const int before = browser->GetChallenge();
    // Emptied so that the last check sees only the queries the refresh sends.
    queries.sent.clear();
    browser->Refresh();
    EXPECT_EQ(browser->GetChallenge(), before + 1);
    EXPECT_EQ(browser->NumServers(), 0);
    // Refresh lists again the servers that had answered, not the whole master list. Port 30001
    // never answered and is left out.
    EXPECT_EQ(browser->ServersListed(), 2);
    EXPECT_EQ(browser->ServersDone(), 0);
    browser->RunFrame();
    EXPECT_EQ(queries.sent, (std::vector<std::string>{Address(30000), Address(30002)}));
}

TEST_F(ServerBrowserTest, FavoritesAreStoredAsBracketedAddresses) {
    browser->StartLANScan();
    for (int port : {28010, 28011, 28012}) {
        wzServerEntry entry = Answer("127.0.0.1:" + std::to_string(port));
        browser->AddActiveServer(entry);
    }
    browser->AddToFavoritesList(0);
    browser->AddToFavoritesList(0);   // already a favorite
    EXPECT_STREQ(cvarSystem->GetCVarString("g_favoritesList"), "[127.0.0.1:28010]");
    browser->AddToFavoritesList(1);
    browser->AddToFavoritesList(2);
    // The argument is an index into the servers found, not into the stored text. Index 1 is port
    // 28011, and its brackets go with it so that the neighbours stay joined.
    browser->RemoveFromFavoritesList(1);
    EXPECT_STREQ(cvarSystem->GetCVarString("g_favoritesList"), "[127.0.0.1:28010][127.0.0.1:28012]");
    EXPECT_FALSE(browser->Server(1)->favorite);
    // Only three servers were found, so index 7 names none and the text stays as it was.
    browser->AddToFavoritesList(7);
    EXPECT_STREQ(cvarSystem->GetCVarString("g_favoritesList"), "[127.0.0.1:28010][127.0.0.1:28012]");

    // A new scan flags the stored ones.
    browser->StartLANScan();
    // The answers come in another order than the stored text, so the flag has to be matched by
    // address and not by position. 28011 was removed above and comes back unflagged.
    for (int port : {28012, 28011}) browser->AddActiveServer(Answer("127.0.0.1:" + std::to_string(port)));
    EXPECT_TRUE(browser->Server(0)->favorite);
    EXPECT_FALSE(browser->Server(1)->favorite);
}

// Builds a GUID of the full 11 characters: four letters and seven digits, so 7 gives
// "GUID0000007". The width holds up to 9999999; a longer number would no longer fit the entry
// layout.
std::string Guid(int n) {
    char text[16];
    std::snprintf(text, sizeof(text), "GUID%07d", n);
    return text;
}

// An entry is an 11-character GUID, a 63-character name and a 63-character clan with nothing
// between them: 11 + 63 + 63 = 137. Since there is no separator, short fields must be padded with
// blanks, or every later entry would be read from the wrong place.
TEST_F(ServerBrowserTest, FriendsEntriesAre137CharactersAndFieldsAreCutToFit) {
    EXPECT_TRUE(browser->AddToFriendsList(Guid(1).c_str(), std::string(70, 'n').c_str(), "clan"));
    const std::string stored = cvarSystem->GetCVarString("g_friendsList");
    ASSERT_EQ(stored.size(), 137u);
    EXPECT_EQ(stored.substr(0, 11), Guid(1));
    EXPECT_EQ(stored.substr(11, 63), std::string(63, 'n'));
    EXPECT_EQ(stored.substr(74), "clan" + std::string(59, ' '));
    wzFriend one;
    ASSERT_TRUE(browser->GetFriendFromFriendsList(0, one));
    EXPECT_STREQ(one.guid, Guid(1).c_str());
    EXPECT_EQ(std::string(one.clan), "clan" + std::string(59, ' '));   // blanks kept as stored
    EXPECT_EQ(browser->FriendCount(), 1);
}

TEST_F(ServerBrowserTest, FiftyFriendsLoadIntoAFriendsScan) {
    for (int i = 0; i < 50; i++) ASSERT_TRUE(browser->AddToFriendsList(Guid(i).c_str(), "name", "clan"));
    EXPECT_EQ(browser->FriendCount(), 50);
    // Loads the stored text into the friends array in its order, which is why Friend(49) is the
    // last one added, and asks the master once where they are.
    browser->StartFriendsScan();
    EXPECT_EQ(browser->NumFriends(), 50);
    EXPECT_EQ(queries.friendsRequests, 1);
    EXPECT_STREQ(browser->Friend(49)->guid, Guid(49).c_str());

    // The master names one of them on a server: it is queried and the friend goes online.
    browser->AddFriend(Guid(7).c_str(), "new name", "new clan", "10.0.0.9:27000");
    // This GUID is not in the friends list, so the server named with it is not listed and the
    // count stays at one.
    browser->AddFriend("GUIDnobody0", "x", "y", "10.0.0.8:27000");
    EXPECT_EQ(browser->ServersListed(), 1);
    browser->RunFrame();
    EXPECT_EQ(queries.sent, (std::vector<std::string>{"10.0.0.9:27000"}));
    EXPECT_EQ(browser->AddActiveServer(Answer("10.0.0.9:27000")), 0);
    EXPECT_TRUE(browser->Friend(7)->online);
    EXPECT_FALSE(browser->Friend(8)->online);
    // The update moved the friend to the end of the stored text under its new name.
    wzFriend last;
    // Index 49 is still the last, so the update took the old entry out and did not leave 51
    // behind.
    ASSERT_TRUE(browser->GetFriendFromFriendsList(49, last));
    EXPECT_STREQ(last.guid, Guid(7).c_str());
    // Only the first eight characters are compared, as the stored name may be followed by its
    // padding.
    EXPECT_EQ(std::string(last.name).substr(0, 8), "new name");
}

TEST_F(ServerBrowserTest, FriendUpdatesAndRemovalsCheckWhatTheyAreGiven) {
    ASSERT_TRUE(browser->AddToFriendsList(Guid(1).c_str(), "one", "c1"));
    ASSERT_TRUE(browser->AddToFriendsList(Guid(2).c_str(), "two", "c2"));
    const std::string before = cvarSystem->GetCVarString("g_friendsList");
    // A GUID of 10 characters, an unknown one, a name too long: nothing changes.
    browser->UpdateFriend("GUID000000", "x", "y");
    browser->UpdateFriend("GUIDnobody0", "x", "y");
    // 64 characters is one more than the name field holds. AddToFriendsList cuts such a name to
    // 63, while UpdateFriend refuses it.
    browser->UpdateFriend(Guid(1).c_str(), std::string(64, 'x').c_str(), "y");
    EXPECT_EQ(cvarSystem->GetCVarString("g_friendsList"), before);
    EXPECT_FALSE(browser->RemoveFromFriendsList("GUIDnobody0"));

    EXPECT_TRUE(browser->RemoveFromFriendsList(Guid(1).c_str()));
    // Exactly the first 137 characters are gone, so the second entry now starts the text and is
    // found at index 0.
    EXPECT_EQ(cvarSystem->GetCVarString("g_friendsList"), before.substr(137));
    char guid[FRIEND_GUID_LENGTH + 1];
    EXPECT_TRUE(browser->GetFriendGUID(0, guid));
    EXPECT_STREQ(guid, Guid(2).c_str());
    EXPECT_FALSE(browser->GetFriendGUID(1, guid));

    // Adding past the length limit is refused.
    std::string full(FRIENDS_LIST_MAX_LENGTH - 20, 'A');
    // The text is written straight into the variable. It leaves 20 characters below the limit, too
    // few for an entry of 137, and the refusal must leave it untouched.
    hxRealCVars::Set("g_friendsList", full.c_str());
    EXPECT_FALSE(browser->AddToFriendsList(Guid(3).c_str(), "n", "c"));
    EXPECT_EQ(cvarSystem->GetCVarString("g_friendsList"), full);
}

// Stands in for the game: it gives the same user info for every client slot and records each
// SetFriend call in order, so a test can see what the game was told.
class hxFriendsGame final : public hxNullGame {
public:
    hxDict info;
    std::vector<std::pair<int, bool>> friends;
    void Init(hxGameAllocFn, hxGameFreeFn, hxGameBlockSizeFn) override {}
    void Shutdown() override {}
    const hxDict* GetClientUserInfo(int) override { return &info; }
    void SetFriend(int clientNum, bool isFriend) override { friends.emplace_back(clientNum, isFriend); }
};

TEST_F(ServerBrowserTest, FriendsByClientSlotNeedAConnectionATakenSlotAndAGuid) {
    hxFakeServerRole server;
    server.active = false;
    hxScopedNetworkRoles roles(&server);
    hxFriendsGame friendsGame;
    hxGame* savedGame = game;
    // The global points at a local object until the end of the test, where it is put back. An
    // ASSERT in between could return early and leave it dangling, so the checks here are all
    // EXPECT.
    game = &friendsGame;
    friendsGame.info.Set("ui_name", std::string(70, 'n').c_str());
    friendsGame.info.Set("ui_clan", "clan");
    server.slots[3].state = 3;
    server.slots[3].guid = "GUIDslot003";
    // Slot 4 is taken like slot 3 but has no GUID, which leaves nothing to store a friend under.
    server.slots[4].state = 3;

    EXPECT_FALSE(browser->AddToFriendsList(3));   // no server runs
    server.active = true;
    EXPECT_FALSE(browser->AddToFriendsList(5));   // nobody in the slot
    EXPECT_FALSE(browser->AddToFriendsList(32));
    EXPECT_FALSE(browser->AddToFriendsList(4));   // no GUID
    EXPECT_STREQ(cvarSystem->GetCVarString("g_friendsList"), "");
    EXPECT_TRUE(friendsGame.friends.empty());

    EXPECT_FALSE(browser->IsAFriend(3));
    EXPECT_TRUE(browser->AddToFriendsList(3));
    const std::string stored = cvarSystem->GetCVarString("g_friendsList");
    EXPECT_EQ(stored, "GUIDslot003" + std::string(63, 'n') + "clan" + std::string(59, ' '));
    EXPECT_TRUE(browser->IsAFriend(3));
    EXPECT_FALSE(browser->AddToFriendsList(3));   // a duplicate
    EXPECT_EQ(cvarSystem->GetCVarString("g_friendsList"), stored);
    EXPECT_TRUE(browser->RemoveFromFriendsList(3));
    EXPECT_FALSE(browser->IsAFriend(3));
    // The game hears of the one add and the one removal that succeeded. The refused adds, the
    // duplicate among them, tell it nothing.
    EXPECT_EQ(friendsGame.friends, (std::vector<std::pair<int, bool>>{{3, true}, {3, false}}));
    game = savedGame;
}

TEST_F(ServerBrowserTest, AMalformedFriendsListIsDumpedAndCleared) {
    // The lengths decide which field is missing: 11 + 40 = 51 ends inside the name (11 to 73), and
    // 11 + 100 = 111 ends inside the clan (74 to 136). The third text is two whole entries, 137 +
    // 11 + 126 = 274, with the first GUID blank.
    const struct {
        std::string text;
        int index;
    } cases[] = {
        {Guid(1) + std::string(40, ' '), 0},                  // no room for the name
        {Guid(1) + std::string(100, ' '), 0},                 // no room for the clan
        {std::string(137, ' ') + Guid(2) + std::string(126, ' '), 0},   // a blank GUID
    };
    for (const auto& c : cases) {
        hxRealCVars::Set("g_friendsList", c.text.c_str());
        wzFriend one;
        char guid[FRIEND_GUID_LENGTH + 1];
        // A text shorter than one entry is read as a whole friend, to run into the missing field.
        // The two-entry text is asked only for its GUID, so both readers are shown to reject and
        // clear.
        const bool read = c.text.size() < 137 ? browser->GetFriendFromFriendsList(c.index, one)
                                               : browser->GetFriendGUID(c.index, guid);
        EXPECT_FALSE(read);
        EXPECT_STREQ(cvarSystem->GetCVarString("g_friendsList"), "") << c.text;
    }
    // Each dump is appended as four length-prefixed strings, the list's text third.
    ASSERT_TRUE(files.Has("friends_dump.txt"));
    EXPECT_EQ(files.lastWriteBase, "fs_basepath");
    const std::vector<uint8_t>& dump = *files.files["friends_dump.txt"].data;
    // Built from the byte range and not as a C string, because the length prefixes contain zero
    // bytes that would end it early.
    const std::string text(dump.begin(), dump.end());
    EXPECT_NE(text.find("-- START DUMP --\n"), std::string::npos);
    const std::string first = cases[0].text;
    const size_t at = text.find(first);
    ASSERT_NE(at, std::string::npos);
    // The four bytes before the text hold its length, low byte first. The first case is 51
    // characters long, so that one byte is enough to check.
    EXPECT_EQ(uint8_t(text[at - 4]), first.size());
    size_t dumps = 0;
    for (size_t p = text.find("-- END DUMP --\n"); p != std::string::npos; p = text.find("-- END DUMP --\n", p + 1)) dumps++;
    // One end marker for each case: a later dump does not overwrite an earlier one.
    EXPECT_EQ(dumps, 3u);
}

// The limit is the value of the highest key not above the clock in GHz: 2.5 GHz takes "2.0" and
// gives 11, and 4.0 GHz meets its key exactly and gives 32. A renderer other than ARB2 lowers 16
// to 12, and developer mode gives 16 even at a clock that would otherwise give 4.
TEST_F(ServerBrowserTest, PlayerLimitFollowsTheClockTableRendererAndDeveloper) {
    hxDict table;
    table.Set("classname", "MPCPUIntelPlayerLimit");
    table.Set("1.0", "6");
    table.Set("2.0", "11");
    table.Set("3.0", "16");
    table.Set("4.0", "32");
    const struct {
        // 64 bits wide, since 3500000000 kept in a 32-bit int would turn into -794967296 and fall
        // below every key.
        int64_t hz;
        const char* renderer;
        bool developer;
        int limit;
    } cases[] = {
        {500000000, "ARB2", false, 4},      // below every key
        {2500000000, "ARB2", false, 11},    // past 2^31 Hz
        {2500000000, "other", false, 11},   // under 12 nothing is taken off
        {3500000000, "ARB2", false, 16},    // an int would have held a negative clock
        {3500000000, "arb2", false, 16},
        {3500000000, "other", false, 12},
        {4000000000, "ARB2", false, 32},
        {500000000, "other", true, 16},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wzServerScan::PlayerLimit(&table, c.hz, c.renderer, c.developer), c.limit)
            << c.hz << " " << c.renderer;
    }
    // Without a table the limit is the same 4 as for a clock below every key, however fast the
    // machine is.
    EXPECT_EQ(wzServerScan::PlayerLimit(nullptr, 3500000000, "ARB2", false), 4);
}

TEST_F(ServerBrowserTest, TheInfoAnswerIsReadIntoAnEntry) {
    uint8_t buffer[2048];
    hxBitMsg msg;
    msg.Init(buffer, sizeof(buffer));
    msg.BeginWriting();
    // The order of the writes is the format: scan number, protocol, server info, then for each
    // player the slot, ping, rate, name and clan, then 32 as the end of the list and the OS mask.
    // ReadInfoAnswer has to read in the same order and widths.
    msg.WriteBits(77, 32);
    msg.WriteBits(int32_t(ASYNC_PROTOCOL_VERSION), 32);
    hxDict info;
    info.Set("si_name", "named");
    msg.WriteDictDelta(info, nullptr);
    for (int n : {3, 9}) {
        msg.WriteBits(n, 8);
        // A negative bit count marks a signed field, so -5 comes back as -5 and not as 65531.
        msg.WriteBits(-5, -16);
        msg.WriteBits(25000, 32);
        msg.WriteString(std::string(40, 'p').c_str());   // longer than a name can be
        msg.WriteString("clan");
    }
    msg.WriteBits(32, 8);
    msg.WriteBits(1, 32);
    msg.BeginReading();
    wzServerEntry entry;
    uint32_t protocol = 0;
    ASSERT_TRUE(ReadInfoAnswer(msg, entry, protocol));
    EXPECT_EQ(entry.challenge, 77);
    EXPECT_STREQ(entry.serverInfo.GetString("si_name"), "named");
    EXPECT_EQ(entry.numPlayers, 2);
    // The second player's fields come out right only if the first player's 40-character name was
    // read to its end, though just 31 characters of it are kept.
    EXPECT_EQ(entry.players[1].ping, -5);
    EXPECT_EQ(entry.players[1].rate, 25000);
    EXPECT_EQ(entry.players[1].clientNum, 9);
    EXPECT_EQ(std::string(entry.players[0].name), std::string(31, 'p'));
    EXPECT_EQ(entry.OSMask, 1);

    // What a server says of itself is shown without control characters; colour escapes stay.
    msg.BeginWriting();
    msg.WriteBits(78, 32);
    msg.WriteBits(int32_t(ASYNC_PROTOCOL_VERSION), 32);
    info.Clear();
    info.Set("si_name", "\x1b[2J^2green\nfake line\r");
    // Keys are stripped as well as values, so this one is found below as plain "si_map".
    info.Set("si_map\x1b", "arena");
    msg.WriteDictDelta(info, nullptr);
    msg.WriteBits(4, 8);
    msg.WriteBits(0, -16);
    msg.WriteBits(25000, 32);
    // The literal is split because a hex escape takes every hex digit that follows: "\x07bob"
    // would swallow the first b.
    msg.WriteString("\x1b]0;x\x07" "bob");
    msg.WriteString("c\tlan");
    msg.WriteBits(32, 8);
    msg.WriteBits(1, 32);
    msg.BeginReading();
    ASSERT_TRUE(ReadInfoAnswer(msg, entry, protocol));
    EXPECT_STREQ(entry.serverInfo.GetString("si_name"), "[2J^2greenfake line");
    EXPECT_STREQ(entry.serverInfo.GetString("si_map"), "arena");
    // The same entry is read into again, so the count must start over: one player and not three.
    ASSERT_EQ(entry.numPlayers, 1);
    EXPECT_STREQ(entry.players[0].name, "]0;xbob");
    EXPECT_STREQ(entry.players[0].clan, "clan");

    // Another protocol stops the reading.
    msg.BeginWriting();
    msg.WriteBits(1, 32);
    msg.WriteBits(0x00020055, 32);
    msg.BeginReading();
    EXPECT_FALSE(ReadInfoAnswer(msg, entry, protocol));
    // The protocol is handed back even though the read failed, so the caller can tell which
    // version the server speaks. The message ends right after it, so nothing further could be
    // read.
    EXPECT_EQ(protocol, 0x00020055u);
}

}  // namespace
