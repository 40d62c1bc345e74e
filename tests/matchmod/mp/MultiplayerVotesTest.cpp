// Votes: calls and their refusals, casting, the tally with its deadline and the 2000 ms delay,
// the announcement and status messages, and multi-field votes with their three layouts.
#include "tests/matchmod/mp/MatchTestFixture.h"
#include "baselib/containers/CmdArgs.h"
#include "framework/console/CmdSystem.h"
#include "tests/support/StateGui.h"
#include "tests/support/TestFileSystem.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using Match = hxMultiplayerGame;

// Runs votes from call to result against a server match, feeding it encoded client messages and
// decoding its answers. Call, CallMulti and Cast go through the reliable message handler, Frame
// advances the clock and runs CheckVote, and Replies and Statuses sort what landed in net.sent. A
// vote passes in one frame and is carried out in a later one, so tests of a result need two Frame
// calls after the last cast. Votes change global settings, the server info and the file system's
// map list, so the fixture resets much of that around a test. Client display, console calls and
// the three data layouts are covered as well.
struct Reply {
    int target;
    std::string text, suffix;
};

// Writes the fields with their bit widths and then the text. A null text writes no string, whereas
// "" writes an empty one, which a restart call needs as its value. The buffer is cut to curSize so
// that a reader finds no unused bytes behind the message.
std::vector<uint8_t> Message(std::initializer_list<std::pair<int, int>> fields, const char* text = nullptr,
                             bool textAfterFirst = false) {
    std::vector<uint8_t> bytes(1024);
    hxBitMsg msg;
    msg.Init(bytes.data(), int(bytes.size()));
    bool first = true;
    for (const auto& [value, bits] : fields) {
        msg.WriteBits(value, bits);
        if (first && textAfterFirst && text != nullptr) msg.WriteString(text);
        first = false;
    }
    if (!textAfterFirst && text != nullptr) msg.WriteString(text);
    bytes.resize(size_t(msg.curSize));
    return bytes;
}

// Console commands are registered as plain functions, which cannot capture a test's locals, so the
// kicked client numbers are collected here. A test has to clear the list before each run.
std::vector<std::string> kicks;
void RecordKick(const hxCmdArgs& args) { kicks.push_back(args.Argv(1)); }

}  // namespace

class MatchVoteTest : public MatchNetFixture {
protected:
    void SetUp() override {
        MatchNetFixture::SetUp();
        // The limits are set to 10 in the server info and in the cvars alike. Calls for the value
        // already in force are refused, so tests pick 10 to be refused and another number to start
        // a vote.
        gameLocal.serverInfo.Set("si_allowVoting", "1");
        gameLocal.serverInfo.Set("si_fragLimit", "10");
        gameLocal.serverInfo.Set("si_timeLimit", "10");
        gameLocal.serverInfo.Set("si_map", "mp/zvdm1");
        gameLocal.localClientNum = -1;
        gameLocal.gameTime = 1000;
        si_fragLimit.SetInteger(10);
        si_timeLimit.SetInteger(10);
    }
    void TearDown() override {
        // A passed vote leaves its mark on globals: maps may be declared, a vote may still run,
        // and the limits may have changed. These go back before the base fixture is torn down.
        TestFileSystem().mapDecls.clear();
        gameLocal.multiplayerGame.Clear();
        si_fragLimit.SetInteger(10);
        si_timeLimit.SetInteger(10);
        MatchNetFixture::TearDown();
    }
    static Match& M() { return gameLocal.multiplayerGame; }
    // Each call comes after the caller's ten seconds between calls, unless soon is set.
    void Call(int client, int kind, const char* value, bool soon = false) {
        // The clock moves by the full interval before the message is built, so a refusal in a test
        // comes from the call itself and not from its timing.
        if (!soon) gameLocal.gameTime += Match::VOTE_CALL_INTERVAL;
        // Older messages are dropped first, so Replies and Statuses report what this call caused.
        net.sent.clear();
        std::vector<uint8_t> bytes = Message({{GAMEMSG_CALL_VOTE, 8}, {kind, 8}}, value);
        hxBitMsg msg = Reader(bytes);
        gameLocal.ServerProcessClientReliableMessage(client, &msg);
    }
    // Unlike Call, this leaves net.sent alone, so the count a cast sends can be read together with
    // the messages of the next frame.
    void Cast(int client, bool yes) {
        std::vector<uint8_t> bytes = Message({{GAMEMSG_CAST_VOTE, 8}, {yes ? 1 : 0, 8}});
        hxBitMsg msg = Reader(bytes);
        gameLocal.ServerProcessClientReliableMessage(client, &msg);
    }
    // Decodes the chat lines in sending order and keeps whom each was addressed to, which is how
    // tests tell a private refusal from one sent to somebody else. The name is read just to get
    // past it.
    std::vector<Reply> Replies() const {
        std::vector<Reply> out;
        for (const auto& sent : net.sent) {
            hxBitMsg msg = Reader(sent.bytes);
            if (msg.ReadBits(8) != GAMEMSG_CHAT_LINE) continue;
            char name[256], text[1024], suffix[256];
            msg.ReadString(name, sizeof(name));
            msg.ReadString(text, sizeof(text));
            msg.ReadString(suffix, sizeof(suffix));
            out.push_back({sent.target, text, suffix});
        }
        return out;
    }
    // The status messages sent: status, yes, no.
    std::vector<std::vector<int>> Statuses() const {
        std::vector<std::vector<int>> out;
        for (const auto& sent : net.sent) {
            hxBitMsg msg = Reader(sent.bytes);
            if (msg.ReadBits(8) != GAMEMSG_VOTE_STATUS) continue;
            const int status = msg.ReadBits(8);
            const int yes = msg.ReadBits(8);
            const int no = msg.ReadBits(8);
            out.push_back({status, yes, no});
        }
        return out;
    }
    // The time advances before the check, so Frame(16) judges the vote at the new time, 16 ms
    // later.
    void Frame(int ms) {
        gameLocal.gameTime += ms;
        M().CheckVote();
    }
};

TEST_F(MatchVoteTest, TwoVotersWaitThenANoFailsAndAYesPassesAndIsCarriedOut) {
    Players(2);
    // The caller's own yes is counted at once, which is why the first status already reads 1 yes
    // and 0 no.
    Call(0, Match::VOTEKIND_FRAG_LIMIT, "5");
    ASSERT_EQ(M().voteKind, Match::VOTEKIND_FRAG_LIMIT);
    EXPECT_EQ(M().voteDeadline, gameLocal.gameTime + 20000);
    // Message 11 names the caller, then the first count.
    ASSERT_GE(net.sent.size(), 2u);
    hxBitMsg started = Reader(net.sent[0].bytes);
    EXPECT_EQ(started.ReadBits(8), GAMEMSG_VOTE_STARTED);
    EXPECT_EQ(started.ReadBits(8), 0);
    EXPECT_EQ(Statuses(), (std::vector<std::vector<int>>{{0, 1, 0}}));

    net.sent.clear();
    Frame(16);   // 1 of 2 is not more than half
    EXPECT_TRUE(Statuses().empty());
    EXPECT_EQ(M().voteKind, Match::VOTEKIND_FRAG_LIMIT);

    // The cast itself sends the new count, status 0 with 2 yes. The frame after it finds 2 of 2 in
    // favour and sends status 2, passed.
    Cast(1, true);
    Frame(16);
    EXPECT_EQ(Statuses(), (std::vector<std::vector<int>>{{0, 2, 0}, {2, 2, 0}}));
    // Passing merely schedules the change. The frame at exactly 2000 ms does nothing yet because
    // the time must be later than voteActionTime; the next one, 16 ms on, applies the limit.
    EXPECT_EQ(M().voteActionTime, gameLocal.gameTime + 2000);
    net.sent.clear();
    Frame(2000);   // not yet later than the action time
    EXPECT_TRUE(Statuses().empty());
    EXPECT_EQ(si_fragLimit.IntegerValue(), 10);
    Frame(16);
    // Carried out: status 4 with counts 0 and 0 goes out before the setting changes.
    EXPECT_EQ(Statuses(), (std::vector<std::vector<int>>{{4, 0, 0}}));
    EXPECT_EQ(si_fragLimit.IntegerValue(), 5);
    EXPECT_EQ(M().voteKind, Match::VOTEKIND_NONE);

    // Again with a no: 1 yes and 1 no fail at once.
    gameLocal.serverInfo.Set("si_fragLimit", "5");
    Call(0, Match::VOTEKIND_FRAG_LIMIT, "7");
    Cast(1, false);
    net.sent.clear();
    // With both voters heard at 1 to 1, a majority is out of reach, so status 1 goes out without
    // waiting for the deadline.
    Frame(16);
    EXPECT_EQ(Statuses(), (std::vector<std::vector<int>>{{1, 1, 1}}));
    EXPECT_EQ(M().voteKind, Match::VOTEKIND_NONE);
}

// A restart alone is refused on a map without the voted game type, which then stayed asked for
// and reached the server info of the match that still ran the old one: the vote moves to a map
// that has the type, as a multi-field vote does, or falls back to deathmatch.
TEST_F(MatchVoteTest, APassedGameTypeVoteEndsOnAMapThatHasIt) {
    // Declares a map with the game types it takes and gives it empty .map and .proc files. Their
    // presence is what counts here, not their contents.
    const auto declare = [](const char* path, std::vector<const char*> types) {
        hxDict d;
        d.Set("path", path);
        for (const char* type : types) d.Set(type, "1");
        TestFileSystem().mapDecls.push_back(d);
        TestFileSystem().files[std::string("maps/") + path + ".map"] =
            hxTestFileSystem::Entry{std::make_shared<std::vector<uint8_t>>(), 0};
        TestFileSystem().files[std::string("maps/") + path + ".proc"] =
            hxTestFileSystem::Entry{std::make_shared<std::vector<uint8_t>>(), 0};
    };
    declare("mp/zvdm1", {"DM", "Team DM"});
    declare("mp/bases", {"DM", "CTF"});
    // Type 3 is missing on mp/zvdm1, so the vote moves to mp/bases through nextMap. Type 2 is
    // there, so the map stays and no session command is left. Type 1 is on neither map and ends in
    // the fallback to DM with a warning.
    const struct {
        const char* value;     // the game type's number
        const char* type;      // si_gameType after the vote
        const char* map;       // si_map after it
        const char* session;   // the session command it leaves
        bool warned;
    } cases[] = {
        {"3", "CTF", "mp/bases", "nextMap", false},
        {"2", "Team DM", "mp/zvdm1", "", false},
        {"1", "DM", "mp/zvdm1", "", true},
    };
    Players(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // An earlier case may have changed map and type, so each starts again from DM on mp/zvdm1
        // with no session command pending.
        si_map.SetString("mp/zvdm1");
        si_gameType.SetString("DM");
        gameLocal.serverInfo.Set("si_gameType", "DM");
        gameLocal.sessionCommand = "";
        TestCommon().Clear();
        Call(0, Match::VOTEKIND_GAME_TYPE, c.value);
        ASSERT_EQ(M().voteKind, Match::VOTEKIND_GAME_TYPE);
        Cast(1, true);
        // The first frame sees 2 of 2 and sets the action time 2000 ms ahead; 2017 ms is just past
        // it, so the second frame carries the vote out.
        Frame(16);
        Frame(2017);
        EXPECT_EQ(M().voteKind, Match::VOTEKIND_NONE);
        EXPECT_STREQ(si_gameType.StringValue(), c.type);
        EXPECT_STREQ(si_map.StringValue(), c.map);
        EXPECT_EQ(std::string(gameLocal.sessionCommand.Text()), c.session);
        EXPECT_EQ(Warned("server voted to gametype with no maps; resetting gametype to DM."), c.warned);
    }
    for (const char* name : {"maps/mp/zvdm1.map", "maps/mp/bases.map"}) TestFileSystem().files.erase(name);
    si_map.SetString("");
    si_gameType.SetString("DM");
    gameLocal.sessionCommand = "";
}

TEST_F(MatchVoteTest, ThreeVotersFailAtTheDeadlineAndTheLastVoterLeavingAbandons) {
    // One yes of three is no majority, and two voters could still decide it, so the vote has to
    // run its time.
    Players(3);
    Call(0, Match::VOTEKIND_RESTART, "");
    // This lands exactly on the deadline, where the vote is still open; it fails 16 ms later, with
    // status 1.
    Frame(20000);
    EXPECT_EQ(M().voteKind, Match::VOTEKIND_RESTART);
    net.sent.clear();
    Frame(16);
    EXPECT_EQ(Statuses(), (std::vector<std::vector<int>>{{1, 1, 0}}));
    EXPECT_EQ(M().voteKind, Match::VOTEKIND_NONE);

    Call(1, Match::VOTEKIND_RESTART, "");
    // With nobody left to vote the next frame ends the vote with status 3, well ahead of its
    // deadline and with the counts as they stood.
    for (int i = 0; i < 3; i++) delete players[i];
    net.sent.clear();
    Frame(16);
    EXPECT_EQ(Statuses(), (std::vector<std::vector<int>>{{3, 1, 0}}));
    EXPECT_EQ(M().voteKind, Match::VOTEKIND_NONE);
}

TEST_F(MatchVoteTest, CastsThatMayNotCountAreRefusedToTheCaster) {
    Players(2);
    // No vote is running yet, so this cast gets a different answer from the ones below, which meet
    // a running vote that does not admit the caster.
    Cast(1, true);
    ASSERT_EQ(Replies().size(), 1u);
    EXPECT_EQ(Replies()[0].text, "#str_104275");
    EXPECT_EQ(Replies()[0].target, 1);

    Call(0, Match::VOTEKIND_RESTART, "");
    // A player who joins after the start takes no part.
    players[2] = Spawn<hxPlayer>({{"spawn_entnum", "2"}});
    // The new slot has to lie inside the client count, or the late player would not be among the
    // clients considered.
    gameLocal.numClients = 3;
    net.sent.clear();
    Cast(2, true);
    Cast(0, true);   // the caller has voted already
    const std::vector<Reply> replies = Replies();
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].text, "#str_104274");
    EXPECT_EQ(replies[0].target, 2);
    EXPECT_EQ(replies[1].target, 0);
    // Still 1 from the caller's own yes: neither the late player's cast nor the repeated one was
    // added.
    EXPECT_EQ(M().yesCount, 1);
}

TEST_F(MatchVoteTest, RefusedCallsAnswerOnlyTheCallerAndStartNothing) {
    Players(2);
    // The two maps differ in their compiled world: mp/duel has both files and can be voted for,
    // mp/half lacks its .proc and is refused like a map that does not exist.
    TestFileSystem().mapDecls.resize(2);
    TestFileSystem().mapDecls[0].Set("path", "mp/duel");
    TestFileSystem().mapDecls[0].Set("name", "Duel");
    TestFileSystem().Put("maps/mp/duel.map", "");
    TestFileSystem().Put("maps/mp/duel.proc", "");
    // Declared, its source there, its compiled world not.
    TestFileSystem().mapDecls[1].Set("path", "mp/half");
    TestFileSystem().Put("maps/mp/half.map", "");
    struct Case {
        const char* what;
        int kind;
        const char* value;
        const char* reply;   // null: no reply at all
        const char* suffix;
    };
    // Kind 9 is dropped silently, while 11 and 13 are answered with their own number as the
    // suffix. "zvdm1" is recognised as the running mp/zvdm1 without its folder. A map that is not
    // found comes back by name in the suffix.
    const Case cases[] = {
        {"reserved kind", 9, "", nullptr, ""},
        {"multi-field kind", 11, "", "#str_104297", "11"},
        {"beyond the kinds", 13, "", "#str_104297", "13"},
        {"the time limit it has", Match::VOTEKIND_TIME_LIMIT, "10", "#str_104270", ""},
        {"a time limit out of range", Match::VOTEKIND_TIME_LIMIT, "61", "#str_104269", ""},
        {"a frag limit out of range", Match::VOTEKIND_FRAG_LIMIT, "1000", "#str_104266", ""},
        {"the map it runs", Match::VOTEKIND_MAP, "zvdm1", "#str_104295", ""},
        {"a map the server lacks", Match::VOTEKIND_MAP, "mp/none", "#str_104296", "mp/none"},
        {"a map without its compiled world", Match::VOTEKIND_MAP, "mp/half", "#str_104296", "mp/half"},
        {"a kick of an empty slot", Match::VOTEKIND_KICK, "5", "#str_104297", "4"},
        {"a kick that is no number", Match::VOTEKIND_KICK, "p1", "#str_104297", "4"},
        {"buying other than 0 or 1", Match::VOTEKIND_BUYING, "2", "#str_104297", "6"},
        {"the buying it has", Match::VOTEKIND_BUYING, "0", "#str_122013", ""},
        {"a capture limit out of range", Match::VOTEKIND_CAPTURE_LIMIT, "1000", "#str_104402", ""},
        {"the capture limit it has", Match::VOTEKIND_CAPTURE_LIMIT, "0", "#str_104401", ""},
        {"the game type it plays", Match::VOTEKIND_GAME_TYPE, "0", "#str_104259", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Client 1 makes these calls, so a reply addressed to target 1 proves that the answer went
        // to the caller, not to client 0.
        Call(1, c.kind, c.value);
        EXPECT_EQ(M().voteKind, Match::VOTEKIND_NONE);
        const std::vector<Reply> replies = Replies();
        if (c.reply == nullptr) {
            // Not even a status or start message may go out, so the raw list is checked instead of
            // the decoded replies.
            EXPECT_TRUE(net.sent.empty());
            continue;
        }
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].target, 1);
        // The text is searched for the key, not compared with it, so a reply may carry more than
        // the key.
        EXPECT_NE(replies[0].text.find(c.reply), std::string::npos) << replies[0].text;
        EXPECT_EQ(replies[0].suffix, c.suffix);
    }

    // A map the server has starts; a second call while it runs is refused.
    Call(1, Match::VOTEKIND_MAP, "MP/DUEL");
    EXPECT_EQ(M().voteKind, Match::VOTEKIND_MAP);
    // The argument is stored in lower case, so the map is looked up under one spelling however it
    // was typed.
    EXPECT_STREQ(M().voteArgument.Text(), "mp/duel");
    Call(0, Match::VOTEKIND_RESTART, "");
    ASSERT_EQ(Replies().size(), 1u);
    EXPECT_EQ(Replies()[0].text, "#str_104273");

    // A caller's next call within ten seconds is refused, whatever it asks.
    M().Clear();
    // This call is refused for its range, 61 being out of bounds, yet it still starts the caller's
    // ten seconds: the valid restart right after it is turned away.
    Call(1, Match::VOTEKIND_TIME_LIMIT, "61");
    Call(1, Match::VOTEKIND_RESTART, "", true);
    ASSERT_EQ(Replies().size(), 1u);
    EXPECT_EQ(Replies()[0].text, "#str_104273");
    EXPECT_EQ(M().voteKind, Match::VOTEKIND_NONE);
    Call(0, Match::VOTEKIND_RESTART, "", true);   // another client is not held back
    EXPECT_EQ(M().voteKind, Match::VOTEKIND_RESTART);

    // Voting switched off: nothing is read and nothing answered.
    M().Clear();
    gameLocal.serverInfo.Set("si_allowVoting", "0");
    Call(0, Match::VOTEKIND_RESTART, "");
    EXPECT_TRUE(net.sent.empty());
    EXPECT_EQ(M().voteKind, Match::VOTEKIND_NONE);
}

// A vote's value is printed on the server's console and log: a newline there forged a line of its
// own. Its control characters are dropped before anything reads it.
TEST_F(MatchVoteTest, AVoteValueForgesNoConsoleLine) {
    Players(2);
    TestCommon().Clear();
    // The newline and the escape byte are removed but the printable text around them stays, so
    // "mp/none" runs into the next word and "[2J" remains. The hex escape ends at the bracket,
    // which is no hex digit.
    Call(1, Match::VOTEKIND_MAP, "mp/none\nrcon from 10.0.0.1:27000: quit\x1b[2J");
    EXPECT_EQ(M().voteKind, Match::VOTEKIND_NONE);
    EXPECT_NE(TestCommon().printed.find("client 1: map not found: mp/nonercon from 10.0.0.1:27000: quit[2J\n"),
              std::string::npos)
        << TestCommon().printed;
    ASSERT_EQ(Replies().size(), 1u);
    // The reply to the caller carries the same stripped value as the console, so the clean-up
    // happens before either of them is written.
    EXPECT_EQ(Replies()[0].suffix, "mp/nonercon from 10.0.0.1:27000: quit[2J");
}

// The restart that carries a map vote out refuses a map without the running game type; the
// vote is refused at its call instead of passing to nothing.
TEST_F(MatchVoteTest, AMapVoteNeedsAMapThatTakesTheGameType) {
    Players(2);
    TestFileSystem().mapDecls.resize(1);
    TestFileSystem().mapDecls[0].Set("path", "mp/duel");
    TestFileSystem().Put("maps/mp/duel.map", "");
    TestFileSystem().Put("maps/mp/duel.proc", "");
    // A team type needs its own key on the map: CTF and Team DM are refused on a map that has just
    // DM, while DM starts on one that has just Tourney.
    const struct {
        const char* gameType;
        const char* mapTakes;   // the game type key the map has
        bool starts;
    } cases[] = {
        {"CTF", "DM", false},
        {"CTF", "CTF", true},
        {"Team DM", "DM", false},
        {"DM", "Tourney", true},   // deathmatch runs on any map
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.gameType) + " on a map for " + c.mapTakes);
        // Ends a vote the previous case may have started; a running vote would refuse this call
        // for another reason.
        M().Clear();
        gameLocal.serverInfo.Set("si_gameType", c.gameType);
        // A fresh dictionary is needed because Set adds keys: the type of the previous case would
        // otherwise still be on the map and let a refused case start.
        TestFileSystem().mapDecls[0] = hxDict();
        TestFileSystem().mapDecls[0].Set("path", "mp/duel");
        TestFileSystem().mapDecls[0].Set(c.mapTakes, "1");
        Call(1, Match::VOTEKIND_MAP, "mp/duel");
        EXPECT_EQ(M().voteKind, c.starts ? Match::VOTEKIND_MAP : Match::VOTEKIND_NONE);
        if (!c.starts) {
            ASSERT_EQ(Replies().size(), 1u);
            EXPECT_EQ(Replies()[0].text, "map incompatible with gametype");
            EXPECT_EQ(Replies()[0].target, 1);
        }
    }
    gameLocal.serverInfo.Set("si_gameType", "DM");
}

// The operator's si_voteFlags forbid single-kind calls as they forbid the fields of a
// multi-field vote; the kinds without a flag stay open.
TEST_F(MatchVoteTest, ForbiddenKindsAreRefusedAsNothingToVoteOn) {
    Players(2);
    // Each refused row sets the flag for its kind, such as 0x10 for a kick or 0x400 for the frag
    // limit. The second row shows that the kick's flag leaves the frag limit open. With all eleven
    // low bits set, 0x7FF, next map and control time still start, so neither has a flag.
    const struct {
        int kind;
        const char* value;
        int voteFlags;
        bool starts;
    } cases[] = {
        {Match::VOTEKIND_KICK, "1", 0x10, false},
        {Match::VOTEKIND_FRAG_LIMIT, "5", 0x10, true},
        {Match::VOTEKIND_FRAG_LIMIT, "5", 0x400, false},
        {Match::VOTEKIND_RESTART, "", 0x1, false},
        {Match::VOTEKIND_TIME_LIMIT, "5", 0x80, false},
        {Match::VOTEKIND_AUTOBALANCE, "0", 0x4, false},
        {Match::VOTEKIND_NEXT_MAP, "", 0x7FF, true},
        {Match::VOTEKIND_CONTROL_TIME, "60", 0x7FF, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " flags " << c.voteFlags);
        M().Clear();
        gameLocal.serverInfo.SetInt("si_voteFlags", c.voteFlags);
        Call(0, c.kind, c.value);
        EXPECT_EQ(M().voteKind, c.starts ? c.kind : Match::VOTEKIND_NONE);
        // The answer is the one for a call with nothing to vote on, and it goes to client 0, who
        // called.
        if (!c.starts) {
            ASSERT_EQ(Replies().size(), 1u);
            EXPECT_EQ(Replies()[0].text, "#str_104400");
            EXPECT_EQ(Replies()[0].target, 0);
        }
    }
    gameLocal.serverInfo.SetInt("si_voteFlags", 0);
}

TEST_F(MatchVoteTest, ClientsFollowTheVoteFromItsMessages) {
    Players(1);
    // From here the match acts as a client: it starts no vote itself and learns of one solely from
    // the messages decoded below.
    gameLocal.isServer = false;
    gameLocal.isClient = true;
    gameLocal.localClientNum = 0;
    // Both GUIs live on the stack while the player and the match keep pointers to them. The
    // pointers are cleared at the end, before these objects go, because teardown runs later and
    // could follow them.
    hxStateGui hud;
    hxStateGui menu;
    players[0]->hud = &hud;
    M().mainGui = &menu;

    // The message carries the caller's number and the question, but no kind, so the client marks
    // the vote as running with kind 0, which is not VOTEKIND_NONE.
    std::vector<uint8_t> started = Message({{GAMEMSG_VOTE_STARTED, 8}, {0, 8}}, "restart?");
    hxBitMsg msg = Reader(started);
    gameLocal.ClientHandleReliableMessage(0, &msg);
    EXPECT_EQ(M().voteKind, 0);
    EXPECT_EQ(hud.state.GetInt("voteNotice"), 1);
    // The local player is client 0, the caller, and a caller has voted yes by calling.
    EXPECT_TRUE(M().localPlayerVoted);
    EXPECT_NE(std::string(hud.state.GetString("voteNoticeText")).find(": 1"), std::string::npos);

    std::vector<uint8_t> status = Message({{GAMEMSG_VOTE_STATUS, 8}, {2, 8}, {2, 8}, {0, 8}, {0, 8}});
    msg = Reader(status);
    gameLocal.ClientHandleReliableMessage(0, &msg);
    // Passed: the kind stays until carried out, the notices go.
    EXPECT_EQ(M().voteKind, 0);
    EXPECT_EQ(M().yesCount, 2);
    EXPECT_EQ(hud.state.GetInt("voteNotice"), 0);
    // Status 4 says the vote was carried out. Its counts are zero, and it is this message, not the
    // passed one before it, that returns the client to no vote.
    std::vector<uint8_t> done = Message({{GAMEMSG_VOTE_STATUS, 8}, {4, 8}, {0, 8}, {0, 8}, {0, 8}});
    msg = Reader(done);
    gameLocal.ClientHandleReliableMessage(0, &msg);
    EXPECT_EQ(M().voteKind, Match::VOTEKIND_NONE);
    EXPECT_EQ(menu.state.GetInt("vote_going"), 0);

    players[0]->hud = nullptr;
    M().mainGui = nullptr;
    gameLocal.isClient = false;
    gameLocal.isServer = true;
}

// Writes one set of fields through the call, display and block layouts and reads each back. Values
// too large for their field are clamped at the ends of its range instead of wrapping: 200 becomes
// 127 and -40000 becomes -32768.
TEST(MatchVoteData, TheThreeLayoutsClampAndReadBackByTheirRules) {
    wzVoteData v;
    v.flags = wzVoteData::VOTEFLAG_KICK | wzVoteData::VOTEFLAG_MAP | wzVoteData::VOTEFLAG_TIME_LIMIT |
              wzVoteData::VOTEFLAG_FRAG_LIMIT | wzVoteData::VOTEFLAG_TOURNEY_LIMIT | wzVoteData::VOTEFLAG_CONTROL_TIME;
    v.kickClient = 3;
    v.map = "mp/duel";
    v.timeLimit = 200;      // s8: 127
    v.fragLimit = 40000;    // s16: 32767
    v.tourneyLimit = -5;
    v.controlTime = -40000; // s16: -32768
    uint8_t buffer[512];
    for (int layout = 0; layout < 3; layout++) {
        SCOPED_TRACE(layout);
        hxBitMsg out;
        out.Init(buffer, sizeof(buffer));
        if (layout == 0) v.WriteCall(out);
        if (layout == 1) v.WriteDisplay(out);
        if (layout == 2) v.WriteBlock(out);
        // Cut to what was written, so that zero bits remaining proves the reader took exactly the
        // fields the writer put in.
        const std::vector<uint8_t> bytes(buffer, buffer + out.curSize);
        hxBitMsg in = MatchNetFixture::Reader(bytes);
        wzVoteData r;
        if (layout == 0) {
            // In the call layout the flags are read separately and then passed in, which lets the
            // server read fields it is about to drop. The other two readers take the flags
            // themselves.
            r.flags = in.ReadBits(-16);
            r.ReadCallFields(in, r.flags);
        }
        if (layout == 1) r.ReadDisplay(in);
        if (layout == 2) r.ReadBlock(in);
        EXPECT_EQ(in.GetRemainingReadBits(), 0);
        EXPECT_EQ(r.flags, v.flags);
        EXPECT_EQ(r.kickClient, 3);
        EXPECT_STREQ(r.map.Text(), "mp/duel");
        EXPECT_EQ(r.timeLimit, 127);
        EXPECT_EQ(r.fragLimit, 32767);
        EXPECT_EQ(r.tourneyLimit, -5);
        EXPECT_EQ(r.controlTime, -32768);
    }
    // The call puts the frag limit after the capture limit; the display before the tourney limit.
    wzVoteData two;
    two.flags = wzVoteData::VOTEFLAG_FRAG_LIMIT | wzVoteData::VOTEFLAG_CAPTURE_LIMIT;
    two.fragLimit = 1;
    two.captureLimit = 2;
    hxBitMsg out;
    out.Init(buffer, sizeof(buffer));
    two.WriteCall(out);
    const std::vector<uint8_t> bytes(buffer, buffer + out.curSize);
    hxBitMsg in = MatchNetFixture::Reader(bytes);
    in.ReadBits(-16);
    // The first value after the flags is 2, the capture limit, although the frag limit was set
    // first. A reader that went by the display order would swap the two.
    EXPECT_EQ(in.ReadBits(-16), 2);
    // Names match without regard to case, and a number outside the known types, such as 9, falls
    // back to DM.
    EXPECT_EQ(wzVoteData::GameTypeNumber("team dm"), 2);
    EXPECT_STREQ(wzVoteData::GameTypeName(9), "DM");
}

class MatchMultiVoteTest : public MatchVoteTest {
protected:
    // The multi-field counterpart of Call: it also moves past the caller's interval and empties
    // net.sent. The fields are written by WriteCall, so the test sends the same layout a client
    // does.
    void CallMulti(int client, const wzVoteData& data) {
        gameLocal.gameTime += Match::VOTE_CALL_INTERVAL;
        net.sent.clear();
        std::vector<uint8_t> bytes(1024);
        hxBitMsg out;
        out.Init(bytes.data(), int(bytes.size()));
        out.WriteBits(GAMEMSG_CALL_MULTI_VOTE, 8);
        data.WriteCall(out);
        bytes.resize(size_t(out.curSize));
        hxBitMsg msg = Reader(bytes);
        gameLocal.ServerProcessClientReliableMessage(client, &msg);
    }
};

// The console command sends one field by its name, or nothing when the field lacks its value or
// names nobody; a kick of an unknown name is a developer warning.
TEST_F(MatchMultiVoteTest, TheConsoleCallSendsTheNamedFieldOrNothing) {
    Players(2);
    // The warning for an unknown name is a developer one and would not be recorded with this off.
    // It is a global, so it is switched back at the end.
    developer.SetInteger(1);
    // The first four lines send nothing: no field, no value, an unknown field, an unknown player.
    // Quotes keep "team dm" one argument, which becomes type 2, and P1 becomes client 1. Restart
    // takes no value and is still sent.
    const struct {
        const char* line;
        int flags;   // -1: nothing sent
        int value;   // the field's value as the call reads it back
    } cases[] = {
        {"clientCallVote", -1, 0},
        {"clientCallVote fraglimit", -1, 0},
        {"clientCallVote bogus 3", -1, 0},
        {"clientCallVote kick nobody", -1, 0},
        {"clientCallVote FragLimit 20", wzVoteData::VOTEFLAG_FRAG_LIMIT, 20},
        {"clientCallVote kick P1", wzVoteData::VOTEFLAG_KICK, 1},
        {"clientCallVote gametype \"team dm\"", wzVoteData::VOTEFLAG_GAME_TYPE, 2},
        {"clientCallVote controltime -5", wzVoteData::VOTEFLAG_CONTROL_TIME, -5},
        {"clientCallVote restart", wzVoteData::VOTEFLAG_RESTART, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        net.sent.clear();
        TestCommon().Clear();
        Match::ClientCallVote_f(hxCmdArgs(c.line, false));
        if (c.flags < 0) {
            EXPECT_TRUE(net.sent.empty());
            continue;
        }
        ASSERT_EQ(net.sent.size(), 1u);
        EXPECT_EQ(net.sent[0].kind, "client");
        hxBitMsg in = Reader(net.sent[0].bytes);
        EXPECT_EQ(in.ReadBits(8), GAMEMSG_CALL_MULTI_VOTE);
        wzVoteData read;
        read.flags = in.ReadBits(-16);
        // The flags decide which fields follow, so they have to be read before the fields can be.
        read.ReadCallFields(in, read.flags);
        EXPECT_EQ(read.flags, c.flags);
        // Picks the field that belongs to the flag sent; restart has none and compares as 0.
        const int value = c.flags == wzVoteData::VOTEFLAG_FRAG_LIMIT     ? read.fragLimit
                          : c.flags == wzVoteData::VOTEFLAG_KICK         ? read.kickClient
                          : c.flags == wzVoteData::VOTEFLAG_GAME_TYPE    ? read.gameType
                          : c.flags == wzVoteData::VOTEFLAG_CONTROL_TIME ? read.controlTime
                                                                         : 0;
        EXPECT_EQ(value, c.value);
    }
    TestCommon().Clear();
    // The loop clears the output before each line, so the failing kick is run once more on its own
    // to look at its warning.
    Match::ClientCallVote_f(hxCmdArgs("clientCallVote kick nobody", false));
    ASSERT_EQ(TestCommon().warnings.size(), 1u);
    EXPECT_NE(TestCommon().warnings[0].find("unknown player 'nobody'"), std::string::npos);
    developer.SetInteger(0);
}

TEST_F(MatchMultiVoteTest, ForbiddenFieldsAreReadThenDroppedAndRefusalsAnswered) {
    Players(2);
    // A multi-field vote is taken from a client who has entered the game, so both do so first;
    // otherwise the calls would be ignored without these replies.
    for (int i = 0; i < 2; i++) M().EnterGame(i);
    // 16 is 0x10, the flag that forbids kicks, so of the two fields asked for below just the frag
    // limit may survive.
    gameLocal.serverInfo.Set("si_voteFlags", "16");   // no kicks
    wzVoteData call;
    call.flags = wzVoteData::VOTEFLAG_KICK | wzVoteData::VOTEFLAG_FRAG_LIMIT;
    call.kickClient = 1;
    call.fragLimit = 5;
    CallMulti(0, call);
    // The kick's byte was read past: the frag limit arrived whole.
    ASSERT_EQ(M().voteKind, Match::VOTEKIND_MULTI);
    EXPECT_EQ(M().multiVote.flags, wzVoteData::VOTEFLAG_FRAG_LIMIT);
    EXPECT_EQ(M().multiVote.fragLimit, 5);
    // A multi-field vote runs for 30000 ms, longer than the 20000 ms of a single one.
    EXPECT_EQ(M().voteDeadline, gameLocal.gameTime + 30000);
    EXPECT_TRUE(Replies().empty());
    M().Clear();

    struct Case {
        const char* what;
        int flags;
        int voteFlags;
        std::vector<std::string> replies;
    };
    // Asking for nothing gets the same answer as asking for something forbidden. When fields are
    // refused for their values, their own replies stand alone, and the time limit's comes before
    // the frag limit's whatever the order of the flags.
    const Case cases[] = {
        {"everything forbidden: told so", wzVoteData::VOTEFLAG_KICK, 16, {"#str_104400"}},
        {"nothing asked", 0, 0, {"#str_104400"}},
        {"refused fields: only their replies", wzVoteData::VOTEFLAG_FRAG_LIMIT | wzVoteData::VOTEFLAG_TIME_LIMIT, 0,
         {"#str_104269", "#str_104267"}},
        {"a map the server lacks", wzVoteData::VOTEFLAG_MAP, 0, {"Selected map does not exist on the server"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gameLocal.serverInfo.SetInt("si_voteFlags", c.voteFlags);
        wzVoteData data;
        // The values are the same in all cases and just the flags change, so a value without its
        // flag must have no effect on the replies.
        data.flags = c.flags;
        data.kickClient = 1;
        data.fragLimit = 10;    // the limit it has
        data.timeLimit = 100;   // out of range
        data.map = "mp/none";
        CallMulti(1, data);
        EXPECT_EQ(M().voteKind, Match::VOTEKIND_NONE);
        std::vector<std::string> texts;
        for (const Reply& r : Replies()) texts.push_back(r.text);
        EXPECT_EQ(texts, c.replies);
    }
}

// A game type refused at the call leaves the map to be played with the running game type, so the
// map is checked against that one too.
TEST_F(MatchMultiVoteTest, AMapWhoseGameTypeIsRefusedMustTakeTheRunningOne) {
    Players(2);
    for (int i = 0; i < 2; i++) M().EnterGame(i);
    TestFileSystem().mapDecls.resize(1);
    TestFileSystem().mapDecls[0] = hxDict();
    TestFileSystem().mapDecls[0].Set("path", "mp/duel");
    // The map takes DM alone while the server runs CTF, so it would be unplayable without a change
    // of type.
    TestFileSystem().mapDecls[0].Set("DM", "1");
    TestFileSystem().Put("maps/mp/duel.map", "");
    gameLocal.serverInfo.Set("si_gameType", "CTF");
    wzVoteData data;
    data.flags = wzVoteData::VOTEFLAG_MAP | wzVoteData::VOTEFLAG_GAME_TYPE;
    data.map = "mp/duel";
    data.gameType = wzVoteData::GameTypeNumber("CTF");   // the running one
    CallMulti(1, data);
    EXPECT_EQ(M().voteKind, Match::VOTEKIND_NONE);
    std::vector<std::string> texts;
    for (const Reply& r : Replies()) texts.push_back(r.text);
    // The type is refused first, as the one already running, and the map is then measured against
    // CTF, which it lacks. With both fields gone no vote starts.
    EXPECT_EQ(texts, (std::vector<std::string>{"#str_104259", "map incompatible with gametype"}));
    gameLocal.serverInfo.Set("si_gameType", "DM");
}

TEST_F(MatchMultiVoteTest, SevenFieldsFillSixHudLinesAndTheWholeMenuList) {
    Players(2);
    // A local player is needed because the HUD lines are written to that player's GUI.
    gameLocal.localClientNum = 0;
    hxStateGui hud;
    hxStateGui menu;
    players[0]->hud = &hud;
    M().mainGui = &menu;
    wzVoteData data;
    // Seven flags are one more than the HUD has lines for, which is the case under test.
    data.flags = wzVoteData::VOTEFLAG_RESTART | wzVoteData::VOTEFLAG_BUYING | wzVoteData::VOTEFLAG_AUTOBALANCE |
                 wzVoteData::VOTEFLAG_SHUFFLE | wzVoteData::VOTEFLAG_TIME_LIMIT | wzVoteData::VOTEFLAG_CAPTURE_LIMIT |
                 wzVoteData::VOTEFLAG_FRAG_LIMIT;
    data.fragLimit = 42;
    ASSERT_EQ(gameLocal.GetLocalPlayer(), players[0]);
    // A dedicated server shows nothing.
    M().ShowMultiVote(1, data);
    EXPECT_EQ(hud.state.FindKey("voteNotice"), nullptr);
    // The same call is repeated with the server no longer dedicated, so the difference in the HUD
    // comes from this setting.
    cvarSystem->SetCVarInteger("net_serverDedicated", 0);
    M().voteKind = Match::VOTEKIND_MULTI;   // as the server started it
    ASSERT_EQ(cvarSystem->GetCVarInteger("net_serverDedicated"), 0);
    TestCommon().Clear();
    M().ShowMultiVote(1, data);
    // Put back before the checks below, since a failing ASSERT returns from the test at once and
    // would leave the global changed.
    cvarSystem->SetCVarInteger("net_serverDedicated", 1);
    // The chat line after the caller's says what is asked, every field in the HUD's order.
    const std::string& chat = TestCommon().printed;
    const size_t asked = chat.find("\n#str_104423 ");
    ASSERT_NE(asked, std::string::npos) << chat;
    // The search starts at the question's heading, so it proves that the last field is part of
    // that list and not of an earlier chat line.
    EXPECT_NE(chat.find("#str_104434\n", asked), std::string::npos) << chat;
    for (int i = 1; i <= 6; i++) {
        EXPECT_STRNE(hud.state.GetString(("voteInfo_" + std::to_string(i)).c_str()), "") << i;
    }
    // The seventh field (the frag limit, last of the order) overwrote line 6.
    EXPECT_STREQ(hud.state.GetString("voteInfo_6"), "#str_104434");
    EXPECT_STREQ(hud.state.GetString("voteInfo_7"), "...");
    // The menu counts from 0, so seven fields are items 0 to 6 and there is no item 7. It has room
    // for the whole list where the HUD marks the overflow with "...".
    EXPECT_STRNE(menu.state.GetString("voteData_item_6"), "");
    EXPECT_EQ(menu.state.FindKey("voteData_item_7"), nullptr);
    EXPECT_EQ(menu.state.GetInt("vote_going"), 1);
    // The caller was client 1 and the local player is client 0, who therefore still has to vote.
    EXPECT_FALSE(M().localPlayerVoted);
    players[0]->hud = nullptr;
    M().mainGui = nullptr;
}

TEST_F(MatchMultiVoteTest, APassedFragLimitAndACallerNotInGame) {
    Players(2);
    M().EnterGame(0);
    M().EnterGame(1);
    wzVoteData data;
    data.flags = wzVoteData::VOTEFLAG_FRAG_LIMIT;
    data.fragLimit = 3;
    CallMulti(1, data);
    // The caller's yes and this one make 2 of 2. The two frames then pass the vote and carry it
    // out.
    Cast(0, true);
    Frame(16);
    Frame(2017);
    EXPECT_EQ(si_fragLimit.IntegerValue(), 3);
    EXPECT_EQ(M().voteKind, Match::VOTEKIND_NONE);

    // Client 1 gets a new player but does not enter the game again, so the slot is occupied while
    // the match does not count it as playing. The call is then ignored, with a note on the
    // console.
    M().DisconnectClient(1);
    players[1] = Spawn<hxPlayer>({{"spawn_entnum", "1"}});
    data.fragLimit = 4;
    CallMulti(1, data);
    EXPECT_EQ(M().voteKind, Match::VOTEKIND_NONE);
    EXPECT_NE(TestCommon().printed.find("ignore vote called by client 1: not in game"), std::string::npos);
}

// A kick names the player the caller saw: one who leaves before the vote is carried out takes
// the kick along, and a newcomer in the freed slot stays.
TEST_F(MatchMultiVoteTest, APassedKickSparesANewcomerInTheKickedPlayersSlot) {
    // Puts a recorder in the place of the kick command, so the test sees whom the vote would
    // remove without disconnecting anybody.
    cmdSystem->AddCommand("kick", RecordKick, 0, "test");
    // A recorded "2" is the argument of the kick command. Single and multi-field votes carry the
    // target differently, so each is tried with the target staying and with the slot refilled.
    const struct {
        const char* what;
        bool multi;
        bool targetLeaves;
        std::vector<std::string> kicked;
    } cases[] = {
        {"single, target stays", false, false, {"2"}},
        {"single, target replaced", false, true, {}},
        {"multi, target stays", true, false, {"2"}},
        {"multi, target replaced", true, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Players(3);
        for (int i = 0; i < 3; i++) M().EnterGame(i);
        kicks.clear();
        if (c.multi) {
            wzVoteData data;
            data.flags = wzVoteData::VOTEFLAG_KICK;
            data.kickClient = 2;
            CallMulti(0, data);
        } else {
            Call(0, Match::VOTEKIND_KICK, "2");
        }
        ASSERT_NE(M().voteKind, Match::VOTEKIND_NONE);
        if (c.targetLeaves) {
            // The target leaves while the vote is open and another player takes the same slot. The
            // client number is still 2, so the number alone cannot tell the two apart.
            M().DisconnectClient(2);
            players[2] = Spawn<hxPlayer>({{"spawn_entnum", "2"}});
            players[2]->spectating = false;
            M().EnterGame(2);
        }
        // With the caller's yes this makes two, more than half of three voters, so client 2 need
        // not vote.
        Cast(1, true);
        Frame(16);
        Frame(2017);
        // The kick goes through the command buffer, so nothing is recorded until the buffer runs.
        // Without this the cases that expect a kick would find the list empty.
        cmdSystem->RunBuffer();
        // The vote ends in all four cases: a kick whose target has gone is still finished, it just
        // does nothing.
        EXPECT_EQ(M().voteKind, Match::VOTEKIND_NONE);
        EXPECT_EQ(kicks, c.kicked);
        // Clients are taken out and the match cleared so that the next case can enter three new
        // players and call its vote afresh.
        for (int i = 0; i < 3; i++) M().DisconnectClient(i);
        M().Clear();
    }
    // The command table outlives the test, so the recorder must not stay behind in it.
    cmdSystem->RemoveCommand("kick");
}
