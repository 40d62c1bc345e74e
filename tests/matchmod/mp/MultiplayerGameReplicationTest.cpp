// Match replication: the snapshot block, message 16 and its demo record.
#include "tests/matchmod/mp/MatchTestFixture.h"

#include "baselib/msg/DeltaBitMsg.h"
#include "framework/files/File.h"
#include "matchmod/mp/GameState.h"
#include "matchmod/mp/MessageSenders.h"
#include "matchmod/player/PlayerRules.h"

#include <bit>
#include <cmath>
#include <string>
#include <vector>

// Write and Read make a round trip through the same delta buffer, with one gameLocal playing both
// server and client. A test fills the match, calls Write, resets the match to what a client would
// hold, and then calls Read. Without that reset the checks would only see the values left over
// from the sending side.
class MatchReplicationTest : public MatchNetFixture {
protected:
    // The block written against no base; full holds the plain fields, delta what travels.
    void Write() {
        // Both messages are started afresh, so a second Write in the same test doesn't append to
        // the first. A curSize of 0 after Write therefore means that this call wrote nothing.
        full.Init(fullBytes, sizeof(fullBytes));
        full.BeginWriting();
        delta.Init(deltaBytes, sizeof(deltaBytes));
        delta.BeginWriting();
        hxDeltaBitMsg writer;
        writer.Init(nullptr, &full, &delta, nullptr);
        gameLocal.multiplayerGame.WriteNetworkInfo(writer);
    }
    void Read() {
        // Reading starts again from the first bit, whether Write or the test itself filled delta.
        delta.BeginReading();
        hxDeltaBitMsg reader;
        // The message to read from goes in the last argument; Write leaves that one null and
        // passes its two targets in the middle.
        reader.Init(nullptr, nullptr, nullptr, &delta);
        gameLocal.multiplayerGame.ReadNetworkInfo(reader);
    }
    hxMultiplayerGame& Match() { return gameLocal.multiplayerGame; }

    // The messages work on these arrays and keep no storage of their own, so the arrays have to
    // live as long as the messages do.
    uint8_t fullBytes[1024];
    uint8_t deltaBytes[1024];
    hxBitMsg full;
    hxBitMsg delta;
};

TEST_F(MatchReplicationTest, NobodyInGameLeavesFourZeroMaskBytesAndNothingMore) {
    Write();
    full.BeginReading();
    // The reads follow the order of writing, and a negative bit count marks a signed value. Ahead
    // of the mask come 1 + 16 + 32 + 32 bits, then 16 + 32 for each of two teams: 177 bits.
    full.ReadBits(1);
    full.ReadBits(-16);
    full.ReadBits(32);
    full.ReadBits(32);
    for (int team = 0; team < 2; team++) {
        full.ReadBits(-16);
        full.ReadBits(32);
    }
    // The mask has one bit per client slot, 32 in four bytes. With nobody in the game no player
    // fields follow it.
    for (int byte = 0; byte < 4; byte++) EXPECT_EQ(full.ReadBits(8), 0) << byte;
    // 177 bits and the 32 of the mask make 209, which fill 27 bytes with 7 bits to spare. Eight or
    // more left over would mean that something else was written.
    EXPECT_LT(full.GetRemainingReadBits(), 8);
}

TEST_F(MatchReplicationTest, TheBlockArrivesClampedAndSkipsSlotsWithoutTheirPlayer) {
    Players(3);
    Match().buyingActive = true;
    Match().deadZoneControlFactor = -1234;
    Match().marinePulse = 0.1f;
    // A negative NaN and 0.1f show that the pulses travel as raw 32-bit floats. A NaN compares
    // unequal even to itself, so the checks below compare bit patterns.
    Match().vornakPulse = -std::nanf("");
    Match().teamScore[0] = -7;
    Match().teamScore[1] = 12;
    Match().teamControlTime[1] = 123456789;
    struct Row {
        int frags, teamFrags, deadZone, wins, ping;
    };
    const Row sent[3] = {{1500, -500, 77, 150, 1500}, {-5, 998, -1, -3, -20}, {42, 0, 0, 100, 999}};
    // Frags and team frags are held to -100..999, wins to 0..100 and ping to 0..999. For example,
    // 1500 frags arrive as 999, 150 wins as 100 and a ping of -20 as 0. The dead zone score has no
    // such limits in these rows: -1 arrives as -1.
    const Row arrives[3] = {{999, -100, 77, 100, 999}, {-5, 998, -1, 0, 0}, {42, 0, 0, 100, 999}};
    for (int i = 0; i < 3; i++) {
        Match().inGame[i] = true;
        auto& state = Match().playerState[i];
        state = {};
        state.fragCount = sent[i].frags;
        state.teamFragCount = sent[i].teamFrags;
        state.deadZoneScore = sent[i].deadZone;
        state.wins = sent[i].wins;
        state.ping = sent[i].ping;
    }
    // Slot 5 is in the game on the server, but its player is not known here.
    Match().inGame[5] = true;
    Match().playerState[5] = {};
    // The values differ from zero so that it would show if they were stored on arrival, or if the
    // reader left their bits unread.
    Match().playerState[5].fragCount = Match().playerState[5].teamFragCount = 300;
    Match().playerState[5].deadZoneScore = Match().playerState[5].ping = 300;
    Match().playerState[5].wins = 30;
    Write();

    // The bits are saved now because the sending side's value is zeroed a few lines below.
    const uint32_t vornakBits = std::bit_cast<uint32_t>(Match().vornakPulse);
    for (auto& state : Match().playerState) state = {};
    Match().buyingActive = false;
    Match().deadZoneControlFactor = 0;
    Match().marinePulse = Match().vornakPulse = 0.0f;
    Match().teamScore[0] = Match().teamScore[1] = 0;
    Match().teamControlTime[1] = 0;
    Match().playerState[1].scoreBoardUp = true;   // this client's own, not the server's
    Read();

    EXPECT_TRUE(Match().buyingActive);
    EXPECT_EQ(Match().deadZoneControlFactor, -1234);
    EXPECT_EQ(std::bit_cast<uint32_t>(Match().marinePulse), std::bit_cast<uint32_t>(0.1f));
    EXPECT_EQ(std::bit_cast<uint32_t>(Match().vornakPulse), vornakBits);
    EXPECT_EQ(Match().teamScore[0], -7);
    EXPECT_EQ(Match().teamScore[1], 12);
    EXPECT_EQ(Match().teamControlTime[1], 123456789);
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        const auto& state = Match().playerState[i];
        EXPECT_EQ(state.fragCount, arrives[i].frags);
        EXPECT_EQ(state.teamFragCount, arrives[i].teamFrags);
        EXPECT_EQ(state.deadZoneScore, arrives[i].deadZone);
        EXPECT_EQ(state.wins, arrives[i].wins);
        EXPECT_EQ(state.ping, arrives[i].ping);
        // Only slot 1 had its scoreboard up before Read, and it must still be the only one: the
        // block neither sets nor clears this field.
        EXPECT_EQ(state.scoreBoardUp, i == 1);
    }
    EXPECT_TRUE(Match().inGame[5]);
    // The mask is taken over even for a slot without a player, but the scores are not. Their bits
    // still have to be consumed, which the check on the remaining bits confirms.
    EXPECT_EQ(Match().playerState[5].fragCount, 0);
    EXPECT_EQ(delta.GetRemainingReadBits() < 8, true);
}

TEST_F(MatchReplicationTest, WithoutAMatchStateNothingIsWrittenOrRead) {
    Players(1);
    Match().inGame[0] = true;
    gameLocal.gameType = 1;
    Write();
    const int written = delta.curSize;
    // This proves that there was a block to read; otherwise a read count of 0 below would mean
    // nothing.
    ASSERT_GT(written, 0);
    Match().Shutdown();   // a client that knew no such game type has no match state
    Match().matchStartTime = 55;
    Read();
    EXPECT_EQ(delta.readCount, 0);
    hxBitMsg states;
    uint8_t bytes[64];
    states.Init(bytes, sizeof(bytes));
    states.BeginWriting();
    states.WriteBits(1234, 32);
    // Client numbers end at 31, so 32 marks the end of the list. The message is complete and well
    // formed, and it is left alone only because there is no match state: the time stays 55 and
    // doesn't become 1234.
    states.WriteBits(32, -16);
    states.BeginReading();
    Match().ClientReadPlayerStates(states);
    EXPECT_EQ(Match().matchStartTime, 55);
    Write();
    EXPECT_EQ(delta.curSize, 0);
}

// A client whose game type differs from the server's still reads the block as the server wrote it
// (the type of the server's match state), so the players' commands after it keep their place.
TEST_F(MatchReplicationTest, TheBlockIsReadForTheGameTypeOfTheServersMatchState) {
    // Tourney stands on the server's side in one row and on the client's in the other, so a reader
    // that went by its own game type would be tried in both directions.
    const struct {
        const char* server;
        int serverType;
        int clientType;
    } cases[] = {
        {"Tourney", hxMultiplayerGame::GAME_TOURNEY, 8},
        {"DM", 1, hxMultiplayerGame::GAME_TOURNEY},
    };
    Players(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        // Cleared for each row, so that the "out of sync" warning found below belongs to this row.
        TestCommon().warnings.clear();
        gameLocal.serverInfo.Set("si_gameType", c.server);
        Match().SetGameType();
        ASSERT_EQ(gameLocal.gameType, c.serverType);
        for (int i = 0; i < 3; i++) {
            Match().inGame[i] = true;
            Match().playerState[i] = {};
            Match().playerState[i].fragCount = 10 + i;
            Match().playerState[i].ping = 100 + i;
        }
        Write();
        for (auto& state : Match().playerState) state = {};

        // Only the number changes; the match state object stays the one made for the server's
        // type. It plays a client that believes in another game type.
        gameLocal.gameType = c.clientType;
        // The state body takes 8 + 8 + 8 + 32 bits, exactly seven bytes. The message id is not
        // part of it, since ReceiveState is called directly.
        uint8_t bytes[7];
        hxBitMsg header;
        header.Init(bytes, sizeof(bytes));
        header.BeginWriting();
        header.WriteBits(c.serverType, 8);
        header.WriteBits(GAMESTATE_GAMEON, 8);
        header.WriteBits(0, 8);
        header.WriteBits(0, 32);
        header.BeginReading();
        ASSERT_NE(Match().GameState(), nullptr);
        // This has to come before Read, because it is what tells the match state the server's game
        // type. The mismatch brings a warning but doesn't stop the message from being taken.
        Match().GameState()->ReceiveState(header);
        EXPECT_TRUE(Warned("out of sync"));
        Read();
        // Each slot has its own numbers, 10 to 12 and 100 to 102, so a block read out of step
        // would give wrong values even if the length happened to fit.
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(Match().playerState[i].fragCount, 10 + i) << i;
            EXPECT_EQ(Match().playerState[i].ping, 100 + i) << i;
        }
        EXPECT_LT(delta.GetRemainingReadBits(), 8);
    }
}

TEST_F(MatchReplicationTest, MessageSixteenForTheOnlyClientHoldsNoPlayers) {
    Players(1);
    // Four different bytes make the byte order visible: the low byte 0x04 is sent first. After the
    // time comes the end marker 32 as a 16-bit value, the bytes 32 and 0. The receiving client is
    // not listed, so no entry stands between them.
    Match().matchStartTime = 0x01020304;
    Match().SendInitialMessages(ServerSenderToClient(0), 0);
    // The players come first of what an entering client is sent.
    ASSERT_FALSE(net.sent.empty());
    EXPECT_EQ(net.sent[0].target, 0);
    const std::vector<uint8_t> expected = {GAMEMSG_PLAYER_STATES, 0x04, 0x03, 0x02, 0x01, 32, 0};
    EXPECT_EQ(net.sent[0].bytes, expected);
}

namespace {

// The fields stand in the order in which they are sent. On the wire an entry takes 16 + 16 + 4 + 1
// = 37 bits.
struct Entry {
    int client, powerups, instance, spectating;
};

// Builds the body of message 16 without its id: the time, the entries and, if end is set, the
// marker 32. The bytes belong to the caller and must outlive msg, which is left ready for reading.
void WriteStates(hxBitMsg& msg, uint8_t* bytes, int size, const std::vector<Entry>& entries, bool end) {
    msg.Init(bytes, size);
    msg.BeginWriting();
    msg.WriteBits(777, 32);
    for (const Entry& e : entries) {
        msg.WriteBits(e.client, -16);
        msg.WriteBits(e.powerups, -16);
        // Four bits hold 0 to 15, so instance 9 reaches the reader unchanged and has to be refused
        // there.
        msg.WriteBits(e.instance, 4);
        msg.WriteBits(e.spectating, 1);
    }
    if (end) msg.WriteBits(32, -16);
    msg.BeginReading();
}

}  // namespace

TEST_F(MatchReplicationTest, PlayerStatesStopAtABadClientAndIgnoreHighInstances) {
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        bool end;
        int instance1;       // slot 1's instance after
        bool spectating1;
        int powerups1;
        bool warned;
    };
    // A bad client number ends the list, so the good entry for slot 1 behind it has no effect. A
    // refused instance costs only that field: with instance 9 the spectating bit is still applied.
    // Instance 8 is accepted, and powerups of -1 arrive as 0xffff because the 16 bits are stored
    // unsigned.
    const Case cases[] = {
        {"one entry", {{1, 0x5, 3, 1}}, true, 3, true, 0x5, false},
        {"a client number of 40 ends the list", {{40, 0, 0, 0}, {1, 0x5, 3, 1}}, true, 0, false, 0, true},
        {"a negative client number ends the list", {{-3, 0, 0, 0}, {1, 0x5, 3, 1}}, true, 0, false, 0, true},
        {"instance 9 is ignored", {{1, 0, 9, 1}}, true, 0, true, 0, false},
        {"a slot without its player is read past", {{6, 0x1, 2, 0}, {1, -1, 8, 0}}, true, 8, false, 0xffff, false},
        {"no end marker", {{1, 0x2, 1, 0}}, false, 1, false, 0x2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestCommon().Clear();
        // New players for each case, deleted at its end, so slot 1 starts from instance 0 and no
        // powerups and nothing carries over from the case before.
        Players(2);
        uint8_t bytes[256];
        hxBitMsg msg;
        WriteStates(msg, bytes, sizeof(bytes), c.entries, c.end);
        Match().ClientReadPlayerStates(msg);
        // The time is read ahead of the entries, so it is set even when the list turns out to be
        // bad.
        EXPECT_EQ(Match().matchStartTime, 777);
        EXPECT_EQ(players[1]->CurrentInstance(), c.instance1);
        EXPECT_EQ(players[1]->spectating, c.spectating1);
        EXPECT_EQ(players[1]->inventory.powerups, c.powerups1);
        EXPECT_EQ(!TestCommon().warnings.empty(), c.warned);
        delete players[0];
        delete players[1];
    }
}

// A client that joins while a player holds a powerup grants it, so what the powerup does to the
// holder (here the guard's raised limits) shows too, not only its bit.
TEST_F(MatchReplicationTest, AJoiningClientGrantsThePowerupsHeldNow) {
    Players(2);
    // The starting limit is pinned first, so that the 200 below can only come from the grant.
    ASSERT_EQ(players[1]->inventory.maxHealth, 100);
    uint8_t bytes[64];
    hxBitMsg msg;
    // The powerups field is a bit mask with the kind as the bit number, hence the shift.
    WriteStates(msg, bytes, sizeof(bytes), {{1, 1 << POWERUP_KIND_GUARD, 0, 0}}, true);
    Match().ClientReadPlayerStates(msg);
    EXPECT_EQ(players[1]->inventory.powerups, 1 << POWERUP_KIND_GUARD);
    EXPECT_EQ(players[1]->inventory.maxHealth, 200);
    EXPECT_EQ(players[1]->inventory.maxArmor, 200);
    EXPECT_EQ(players[0]->inventory.powerups, 0);
}

TEST_F(MatchReplicationTest, DemoRecordsReadBackOrRefuseTheDemo) {
    Players(2);
    players[1]->spectating = true;
    Match().matchStartTime = 4242;
    hxFile_Memory file("demo");
    Match().WriteDemoPlayerStates(&file);
    // The count is 32-bit little-endian: 4 bytes of time, two entries of 37 bits, the end marker.
    const int expectedBytes = (32 + 2 * 37 + 16 + 7) / 8;
    // The match state's record follows in the same form: its count, then its bytes.
    ASSERT_GE(file.Length(), 4 + expectedBytes + 4);
    file.Rewind();
    uint8_t head[4];
    ASSERT_EQ(file.Read(head, 4), 4);
    // The count is put together byte by byte, so the check does not depend on the byte order of
    // the machine running it.
    EXPECT_EQ(head[0] | head[1] << 8 | head[2] << 16 | head[3] << 24, expectedBytes);
    std::vector<uint8_t> skipped(static_cast<size_t>(expectedBytes));
    ASSERT_EQ(file.Read(skipped.data(), expectedBytes), expectedBytes);
    ASSERT_EQ(file.Read(head, 4), 4);
    // What remains after the two counts, 8 bytes, and the first record must be exactly the second
    // record's length.
    EXPECT_EQ(head[0] | head[1] << 8 | head[2] << 16 | head[3] << 24, file.Length() - 8 - expectedBytes);

    file.Rewind();
    // Both values are changed after writing, so finding the old ones again shows that they came
    // from the file.
    Match().matchStartTime = 0;
    players[1]->spectating = false;
    hxStr refusal;
    EXPECT_TRUE(Match().ReadDemoPlayerStates(&file, refusal));
    EXPECT_EQ(Match().matchStartTime, 4242);
    EXPECT_TRUE(players[1]->spectating);

    struct Case {
        const char* what;
        int32_t count;
        int body;            // bytes after the count
        int position;        // where reading stops
        const char* reason;
    };
    // The count is checked against the rest of the file before any of the body is read, so reading
    // stops at position 4. A count of 100 fails because only 16 bytes follow it.
    const Case cases[] = {
        {"a negative count", -1, 16, 4, "do not fit the file"},
        {"a count beyond the file", 100, 16, 4, "do not fit the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hxFile_Memory bad("bad");
        bad.WriteInt(c.count);
        const std::vector<uint8_t> body(size_t(c.body), 0);
        bad.Write(body.data(), c.body);
        bad.Rewind();
        hxStr why;
        EXPECT_FALSE(Match().ReadDemoPlayerStates(&bad, why));
        EXPECT_NE(std::string(why.Text()).find(c.reason), std::string::npos) << why.Text();
        EXPECT_EQ(bad.Tell(), c.position);
    }

    // A record above 8192 bytes is read whole and its first 8192 parsed: the same states, padded.
    file.Rewind();
    std::vector<uint8_t> whole(static_cast<size_t>(file.Length()));
    ASSERT_EQ(file.Read(whole.data(), file.Length()), file.Length());
    hxFile_Memory padded("padded");
    padded.WriteInt(9000);
    std::vector<uint8_t> states(whole.begin() + 4, whole.begin() + 4 + expectedBytes);
    // The zeros come after the end marker, where the parser has already stopped, so they don't
    // change the result.
    states.resize(9000, 0);
    padded.Write(states.data(), 9000);
    // The match state's record follows unchanged, because ReadDemoPlayerStates reads it next. If
    // only the parsed 8192 bytes were consumed, it would look for that record's count 808 bytes
    // too early; the final position check covers this.
    padded.Write(whole.data() + 4 + expectedBytes, int(whole.size()) - 4 - expectedBytes);
    padded.Rewind();
    Match().matchStartTime = 0;
    players[1]->spectating = false;
    EXPECT_TRUE(Match().ReadDemoPlayerStates(&padded, refusal)) << refusal.Text();
    EXPECT_EQ(Match().matchStartTime, 4242);
    EXPECT_TRUE(players[1]->spectating);
    EXPECT_EQ(padded.Tell(), padded.Length());
}

// A block cut short after its mask: what is read past the end stays within the wire ranges.
TEST_F(MatchReplicationTest, ABlockCutShortLeavesScoresInRange) {
    Players(1);
    // The message is written by hand in the order Write uses: 177 bits of match and team values,
    // then the mask. Read needs nothing from Write beyond a filled delta.
    delta.Init(deltaBytes, sizeof(deltaBytes));
    delta.BeginWriting();
    delta.WriteBits(0, 1);
    delta.WriteBits(0, -16);
    delta.WriteBits(0, 32);
    delta.WriteBits(0, 32);
    for (int team = 0; team < 2; team++) {
        delta.WriteBits(0, -16);
        delta.WriteBits(0, 32);
    }
    delta.WriteBits(1, 8);   // client 0 in the game, and nothing of it follows
    for (int byte = 1; byte < 4; byte++) delta.WriteBits(0, 8);
    Read();
    const auto& state = Match().playerState[0];
    // The bounds are the same as for a complete block. What a read past the end yields is not
    // pinned down here, only that it is brought into range before it is stored.
    EXPECT_GE(state.fragCount, -100);
    EXPECT_LE(state.fragCount, 999);
    EXPECT_GE(state.wins, 0);
    EXPECT_LE(state.wins, 100);
    EXPECT_GE(state.ping, 0);
    EXPECT_LE(state.ping, 999);
}
