// Scores, ranks and kill lines: the clamps, ranks with ties against a brute-force count, place
// texts, each game type's scoring of a death, the kill line's bits and how it is shown, and the
// client score line.
#include "tests/matchmod/mp/MatchPlayersFixture.h"

#include "baselib/msg/BitMsg.h"
#include "matchmod/GameConstants.h"
#include "matchmod/game/GameLanguageText.h"
#include "matchmod/mp/GameState.h"
#include "matchmod/mp/TourneyArena.h"

#include <climits>

// Drives the match's scoring calls directly and checks what they leave behind: the score table,
// the ranked list, the messages sent and the HUD and console texts. Most tests run a table of
// cases through one loop, where each pass resets the state it depends on, makes one call and
// compares. Deaths go in through ScoreFrag, whose message is read back from net.sent, while
// ShowKillLine and ReceiveDeathLine are called directly for the display side. The match, gameLocal
// and the players are shared by the passes of a test, so anything not reset at the head of a loop
// carries over into the next case.
class MultiplayerGameScoresTest : public MatchPlayersFixture {};

TEST_F(MultiplayerGameScoresTest, SettersKeepScoresAndWinsInsideTheirRanges) {
    Players({"alpha"});
    hxPlayer* p = players[0];
    // A member pointer lets the Add and Set calls share one table. The start value goes into the
    // frags alone, so the team frag and win cases begin at 0 and also prove that the frags stay
    // untouched.
    const struct {
        const char* what;
        void (hxMultiplayerGame::*change)(hxPlayer*, int);
        int start, amount, frags, teamFrags, wins;
    } cases[] = {
        {"997 + 5 stops at 999", &hxMultiplayerGame::AddPlayerScore, 997, 5, 999, 0, 0},
        {"set -500 stops at -100", &hxMultiplayerGame::SetPlayerScore, 0, -500, -100, 0, 0},
        {"a huge add neither wraps nor escapes", &hxMultiplayerGame::AddPlayerScore, 999, INT_MAX, 999, 0, 0},
        {"a huge loss stops at -100", &hxMultiplayerGame::AddPlayerScore, -100, INT_MIN, -100, 0, 0},
        {"team frags clamp too", &hxMultiplayerGame::AddPlayerTeamScore, 0, -150, 0, -100, 0},
        {"set team frags 1200 stops at 999", &hxMultiplayerGame::SetPlayerTeamScore, 0, 1200, 0, 999, 0},
        {"set wins 150 stops at 100", &hxMultiplayerGame::SetPlayerWin, 0, 150, 0, 0, 100},
        {"wins never go below 0", &hxMultiplayerGame::AddPlayerWin, 0, -3, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Wipes what the last case left. Without it the 999 team frags of one row would still be
        // there in the wins rows, which expect 0.
        match().playerState[0] = hxMultiplayerGame::mpPlayerState{};
        // The start is written past the setters, so any clamping seen comes from the call under
        // test: 997 + 5 would be 1002 and must read 999.
        match().playerState[0].fragCount = c.start;
        (match().*c.change)(p, c.amount);
        EXPECT_EQ(match().GetPlayerScore(p), c.frags);
        EXPECT_EQ(match().GetPlayerTeamScore(p), c.teamFrags);
        EXPECT_EQ(match().GetPlayerWins(p), c.wins);
    }
    // The dead-zone time is not clamped, only truncated; beyond the int range it is held at it.
    match().SetPlayerDeadZoneScore(p, 12345.9f);
    EXPECT_EQ(match().GetPlayerDeadZoneScore(p), 12345.0f);
    // 1e20 does not fit an int, and C++ leaves such a conversion undefined, so the limit has to be
    // applied before the value is converted.
    match().SetPlayerDeadZoneScore(p, 1e20f);
    // Comparing the stored integer keeps this exact: 2147483647 has no float of its own and would
    // round to 2147483648.
    EXPECT_EQ(match().playerState[0].deadZoneScore, INT_MAX);
}

TEST_F(MultiplayerGameScoresTest, BadPlayersAreWarnedOfAndChangeNothing) {
    Players({"alpha"});
    TestCommon().Clear();
    match().AddPlayerScore(nullptr, 3);
    match().SetPlayerWin(nullptr, 3);
    hxPlayer* p = players[0];
    const int number = p->entityNumber;
    // The number is wrong only for the one call and is put back at once, so that later code finds
    // the player under its real slot again.
    p->entityNumber = 40;
    match().SetPlayerTeamScore(p, 7);
    p->entityNumber = number;
    std::string warnings;
    // Joined into one string, the warnings can be searched in any order and printed whole when the
    // first check fails.
    for (const std::string& warning : TestCommon().warnings) warnings += warning + "|";
    EXPECT_NE(warnings.find("hxMultiplayerGame::AddPlayerScore() - NULL player specified"), std::string::npos)
        << warnings;
    EXPECT_NE(warnings.find("hxMultiplayerGame::SetPlayerWin() - NULL player specified"), std::string::npos);
    EXPECT_NE(warnings.find("hxMultiplayerGame::SetPlayerTeamScore() - Bad player entityNumber '40'"),
              std::string::npos);
    // Looks at the whole table rather than slot 0, so a write that landed in another player's slot
    // would show too.
    for (const auto& state : match().playerState) {
        EXPECT_EQ(state.teamFragCount, 0);
        EXPECT_EQ(state.wins, 0);
    }
}

// Ranks and ties checked against a plain count: a player's rank is the number of distinct
// higher scores, and it ties when anyone else has its score.
TEST_F(MultiplayerGameScoresTest, EqualScoresShareARankAndTheNextScoreTakesTheNextNumber) {
    // Ranks count from 0 and leave no gap after a tie: {10, 10, 5} gives 0, 0, 1, not 0, 0, 2. In
    // {-4, 0, 2, 2, 9, 0} the 9 is rank 0, both 2s rank 1, both 0s rank 2 and the -4 rank 3.
    const std::vector<std::vector<int>> tables = {
        {10, 10, 5}, {10, 5, 5}, {3, 2, 1}, {7, 7, 7}, {10, 10, 10, 5, 5}, {-4, 0, 2, 2, 9, 0}, {5},
    };
    for (const std::vector<int>& frags : tables) {
        SCOPED_TRACE(::testing::PrintToString(frags));
        std::vector<std::string> names(frags.size(), "p");
        Players(names);
        Frags(frags);
        match().UpdatePlayerRanks();
        ASSERT_EQ(match().rankedPlayers.Num(), static_cast<int>(frags.size()));
        for (size_t i = 0; i < frags.size(); i++) {
            std::vector<int> higher;
            bool shared = false;
            for (size_t j = 0; j < frags.size(); j++) {
                // The search keeps a score from being counted twice. For a 5 in {10, 10, 10, 5, 5}
                // the list ends as just {10}, so the expected rank is 1 and not 3.
                if (frags[j] > frags[i] && std::find(higher.begin(), higher.end(), frags[j]) == higher.end()) {
                    higher.push_back(frags[j]);
                }
                if (j != i && frags[j] == frags[i]) shared = true;
            }
            // Starts as the opposite of the expected answer, so the check below passes only if
            // GetPlayerRank really writes the flag.
            bool tie = !shared;
            EXPECT_EQ(match().GetPlayerRank(players[i], tie), static_cast<int>(higher.size())) << "slot " << i;
            EXPECT_EQ(players[i]->rank, static_cast<int>(higher.size())) << "slot " << i;
            EXPECT_EQ(tie, shared) << "slot " << i;
        }
        // The list must run from the highest score down. Neighbours may be equal, hence no strict
        // comparison.
        for (int i = 1; i < match().rankedPlayers.Num(); i++) {
            EXPECT_GE(match().rankedPlayers[i - 1].score, match().rankedPlayers[i].score);
        }
        // The tables differ in size, so each pass drops its own players. The lists are emptied
        // straight after the deletes because they would otherwise keep dangling pointers, and
        // players[i] must again stand for row i of the next table.
        for (hxPlayer* player : players) delete player;
        players.clear();
        huds.clear();
        mpHuds.clear();
        match().Clear();
    }
}

TEST_F(MultiplayerGameScoresTest, SpectatorsAndPlayersNotInGameAreUnrankedAndModesPickTheScore) {
    Players({"a", "b", "c", "d"}, {0, 1, 0, 1});
    players[2]->wantSpectate = true;
    match().inGame[3] = false;
    // The two players who must stay unranked have the highest frags, 30 and 40, so ranking either
    // by mistake would put it first in the frag cases.
    Frags({1, 2, 30, 40});
    match().playerState[0].teamFragCount = 5;
    match().playerState[1].wins = 9;
    bool tie = true;
    const struct {
        int gameType;
        int mode;
        const hxPlayer* first;
        int firstScore;
    } cases[] = {
        {1, 0, players[1], 2},   // deathmatch ranks by frags
        {3, 0, players[0], 6},   // team games by frags and team frags
        {2, 0, players[1], 9},   // the tourney by wins
        {1, 2, players[0], 5},   // team frags asked for
    };
    for (const auto& c : cases) {
        gameLocal.gameType = c.gameType;
        // Mode 0 leaves the choice of score to the game type, while mode 2 overrides it. Player 0
        // has 1 frag and 5 team frags, player 1 has 2 frags and 9 wins: type 3 puts player 0 first
        // with 1 + 5 = 6, and mode 2 in type 1 puts it first with 5.
        match().UpdatePlayerRanks(c.mode);
        ASSERT_EQ(match().rankedPlayers.Num(), 2);
        EXPECT_EQ(match().rankedPlayers[0].player, c.first) << c.gameType << " " << c.mode;
        EXPECT_EQ(match().rankedPlayers[0].score, c.firstScore);
    }
    EXPECT_EQ(match().unrankedPlayers.Num(), 2);
    EXPECT_EQ(players[2]->rank, -1);
    EXPECT_EQ(players[3]->rank, -1);
    // An unranked player yields -1 and no answer about ties, so a caller has to look at the rank
    // before it uses the flag.
    EXPECT_EQ(match().GetPlayerRank(players[3], tie), -1);
    EXPECT_TRUE(tie);   // left as it was
    gameLocal.gameType = 3;
    match().UpdatePlayerRanks();
    // The totals leave out the unranked players: team 0 has 1 and not 1 + 30, team 1 has 2 and not
    // 2 + 40. A team index beyond the two gives 0.
    EXPECT_EQ(match().TeamFragTotal(0), 1);
    EXPECT_EQ(match().TeamTeamFragTotal(0), 5);
    EXPECT_EQ(match().TeamFragTotal(1), 2);
    EXPECT_EQ(match().TeamFragTotal(2), 0);
}

TEST_F(MultiplayerGameScoresTest, PlaceTextsColourTheTopThreeAndNameTies) {
    // The texts for second and third place are left undefined on purpose of the table below: a
    // missing string comes back as its own key, so those rows expect "#str_107690" and
    // "#str_107691" in the result.
    TestCommon().languageStrings = {{"#str_107689", "1st place with"}, {"#str_107692", "th place with"},
                                    {"#str_107693", "Tied for"}};
    const struct {
        int rank;
        bool tie;
        int score;
        const char* text;
    } cases[] = {
        {0, false, 10, "^41st place with 10"},
        {1, false, 4, "^1#str_107690 4"},
        {2, false, -3, "^3#str_107691 -3"},
        {4, false, 2, "5th place with 2"},
        {0, true, 10, "Tied for ^41st place with 10"},
    };
    // The rank passed in counts from 0, so 4 reads "5th". In "^41st" the colour code is "^4" and
    // the text "1st" follows it; the words for a tie go in front of the colour code.
    for (const auto& c : cases) EXPECT_STREQ(hxMultiplayerGame::BuildRankText(c.rank, c.tie, c.score).Text(), c.text);
}

// Each game type's scoring of a death: attacker "self", "mate", "enemy" or "world".
TEST_F(MultiplayerGameScoresTest, ADeathIsScoredByTheGameTypesRules) {
    const struct {
        const char* what;
        int gameType;
        const char* attacker;
        bool victimCarriesAttackersFlag;
        int attackerFrags, attackerTeamFrags, victimFrags, victimTeamFrags, team0, team1;
    } cases[] = {
        {"DM kill", 1, "enemy", false, 1, 0, 0, 0, 0, 0},
        {"DM suicide costs a frag", 1, "self", false, 0, 0, -1, 0, 0, 0},
        {"DM death by the world", 1, "world", false, 0, 0, -1, 0, 0, 0},
        {"tourney kill counts twice", 2, "enemy", false, 1, 1, 0, 0, 0, 0},
        {"tourney death by the world", 2, "world", false, 0, 0, -1, -1, 0, 0},
        {"team DM kill scores for the team", 3, "enemy", false, 1, 0, 0, 0, 0, 1},
        {"team DM team kill", 3, "mate", false, -1, 0, 0, 0, -1, 0},
        {"team DM death by the world", 3, "world", false, 0, 0, -1, 0, -1, 0},
        {"CTF suicide costs a team point, no frag", 4, "self", false, 0, 0, 0, -1, 0, 0},
        {"CTF kill of the carrier of one's flag", 4, "enemy", true, 1, 2, 0, 0, 0, 0},
        {"CTF team kill", 4, "mate", false, 0, -1, 0, 0, 0, 0},
        {"CTF death by the world", 4, "world", false, 0, 0, 0, -1, 0, 0},
        {"one-flag arena (no team game) kill", 7, "enemy", false, 1, 0, 0, 0, 0, 0},
    };
    // Slot 0 the victim of team 0, slot 1 a mate, slot 2 an enemy; the attacker of "self" is 0.
    Players({"victim", "mate", "enemy"}, {0, 0, 1});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gameLocal.gameType = c.gameType;
        // Player scores and team scores are stored apart, so both are cleared for each row;
        // otherwise the deaths of earlier rows would add up.
        for (auto& state : match().playerState) state = hxMultiplayerGame::mpPlayerState{};
        match().ClearTeamScores();
        hxPlayer* victim = players[0];
        // Held as a std::string so that the comparisons below compare the text and not the
        // addresses of two literals.
        const std::string who = c.attacker;
        hxPlayer* attacker = who == "self" ? victim : who == "mate" ? players[1] : who == "enemy" ? players[2] : nullptr;
        // The mask is emptied before the flag bit is set, since the rows after the carrier's need
        // a victim without a flag.
        victim->inventory.powerups = 0;
        // The enemy's own flag is team 1's, powerup 5.
        if (c.victimCarriesAttackersFlag) victim->inventory.powerups |= 1 << 5;
        match().ScoreFrag(victim, attacker, 3);
        const hxMultiplayerGame::mpPlayerState& v = match().playerState[0];
        EXPECT_EQ(v.fragCount, c.victimFrags);
        EXPECT_EQ(v.teamFragCount, c.victimTeamFrags);
        // For a suicide or the world the attacker columns are not read: the loss is then expected
        // in the victim's columns.
        if (attacker != nullptr && attacker != victim) {
            const hxMultiplayerGame::mpPlayerState& a = match().playerState[attacker->entityNumber];
            EXPECT_EQ(a.fragCount, c.attackerFrags);
            EXPECT_EQ(a.teamFragCount, c.attackerTeamFrags);
        }
        // Only the team deathmatch rows move a team score: +1 for the enemy's team, -1 for team 0
        // on a team kill or a death by the world. The CTF rows book their changes in the players'
        // team frags and leave both team scores at 0.
        EXPECT_EQ(match().teamScore[0], c.team0);
        EXPECT_EQ(match().teamScore[1], c.team1);
    }
}

// The kill line's fields as the client's reader takes them.
TEST_F(MultiplayerGameScoresTest, TheKillLineNamesNobodyAs255AndCarriesScoresAndTheQuadFlag) {
    Players({"alpha", "bravo"}, {0, 1});
    gameLocal.gameType = 3;
    const struct {
        const char* what;
        bool world;
        bool quad;
        int method;
    } cases[] = {
        {"a kill with quad", false, true, 2},
        {"a kill without", false, false, 5},
        {"death by the world", true, false, 19},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        net.sent.clear();
        // The frags sit near the ends of the range, so the score field is tried with both a large
        // positive and a negative value. In the world case the victim would lose a frag at -100
        // and must stay there.
        Frags({-100, 998});
        // Quad is bit 0 of the attacker's powerups. ScoreFrag gets no argument for it and has to
        // read it from the inventory.
        players[1]->inventory.powerups = c.quad ? 1 : 0;
        match().ScoreFrag(players[0], c.world ? nullptr : players[1], c.method);
        ASSERT_FALSE(net.sent.empty());
        // The reader is handed a pointer into this copy, so the vector has to live as long as msg
        // is read.
        std::vector<uint8_t> bytes = net.sent[0].bytes;
        hxBitMsg msg;
        msg.Init(bytes.data(), static_cast<int32_t>(bytes.size()));
        msg.curSize = static_cast<int32_t>(bytes.size());
        msg.BeginReading();
        EXPECT_EQ(msg.ReadBits(8), GAMEMSG_KILL_LINE);
        // The fields carry no markers, so they must be read in the order and width they were
        // written; one wrong width shifts all that follow. The attacker's score is there only if a
        // player killed, so this number decides whether to read it before the victim.
        const int attacker = msg.ReadBits(8);
        if (c.world) {
            EXPECT_EQ(attacker, 255);
        } else {
            EXPECT_EQ(attacker, 1);
            EXPECT_EQ(msg.ReadBits(MP_SCORE_BITS), 999);   // 998 + 1, clamped
        }
        EXPECT_EQ(msg.ReadBits(8), 0);
        EXPECT_EQ(msg.ReadBits(MP_SCORE_BITS), -100);
        EXPECT_EQ(msg.ReadBits(8), c.method);
        EXPECT_EQ(msg.ReadBits(1), c.quad ? 1 : 0);
        // Fewer than 8 bits may be left, which is the filling of the last byte. Another whole
        // field would show here.
        EXPECT_EQ(msg.GetRemainingReadBits() < 8, true);
    }
}

TEST_F(MultiplayerGameScoresTest, KillLinesOnTheHudTheConsoleAndTheFragNotice) {
    Players({"alpha", "^1bravo"}, {0, 1});
    TestCommon().languageStrings = {{"#str_107295", "You fragged %s"}, {"#str_107296", "Fragged by %s"}};
    // The HUD line is killer, cause and victim with blanks between, so without a killer it starts
    // with a blank while the console says "world". The cause follows from the method: 2 gives w02,
    // 19 gives dm3, and quad adds its own mark in front.
    const struct {
        const char* what;
        int gameType;
        int attacker, victim;   // slots, -1 nobody
        int method;
        bool quad;
        const char* hudLine;
        const char* console;
        const char* fragNotice;   // of the local player, slot 0; "" none
    } cases[] = {
        {"the local player frags", 1, 0, 1, 2, true, "alpha ^r^iqad^iw02 ^1bravo", "alpha killed ^1bravo\n",
         "You fragged ^1bravo"},
        {"the local player is fragged", 1, 1, 0, 4, false, "^1bravo ^r^iw04 alpha", "^1bravo killed alpha\n",
         "Fragged by ^1bravo"},
        {"the world kills: no killer on the HUD", 1, -1, 1, 19, false, " ^r^idm3 ^1bravo", "world killed ^1bravo\n", ""},
        {"the world kills in a team game", 3, -1, 1, 19, false, " ^r^idm3 ^c950bravo", "world killed ^1bravo\n",
         ""},
        {"a suicide shows no notice", 1, 0, 0, 2, false, "alpha ^r^iw02 alpha", "alpha killed alpha\n", ""},
        {"other kinds of death give no notice", 1, 1, 0, 17, false, "^1bravo ^r^idm1 alpha",
         "^1bravo killed alpha\n", ""},
        {"team colours replace the names' own", 3, 1, 0, 2, false, "^c950bravo ^r^iw02 ^c683alpha",
         "^1bravo killed alpha\n", "Fragged by ^1bravo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gameLocal.gameType = c.gameType;
        // Both HUD states are emptied for each row, or the notice of an earlier row would still
        // stand where a later one expects none.
        Hud(0)->state.Clear();
        MpHud(0)->state.Clear();
        Hud(0)->namedEvents.clear();
        TestCommon().printed.clear();
        hxPlayer* attacker = c.attacker >= 0 ? players[c.attacker] : nullptr;
        hxPlayer* victim = c.victim >= 0 ? players[c.victim] : nullptr;
        // In a team game the HUD line drops a name's own colour for the team's, so "^1bravo"
        // becomes "^c950bravo". The console line and the notice keep the name as the player set
        // it.
        match().ShowKillLine(attacker, 3, victim, 4, c.method, c.quad);
        EXPECT_STREQ(Hud(0)->state.GetString("deathinfo"), c.hudLine);
        EXPECT_NE(std::find(Hud(0)->namedEvents.begin(), Hud(0)->namedEvents.end(), "addDeathLine"),
                  Hud(0)->namedEvents.end());
        EXPECT_EQ(TestCommon().printed, c.console);
        EXPECT_STREQ(MpHud(0)->state.GetString("frag_notice_text"), c.fragNotice);
    }
}

// Texts of the language file and of the player definition are data: their conversions other than
// the slots filled are printed as they stand, never read as arguments.
TEST_F(MultiplayerGameScoresTest, LanguageAndDeathTextsAreNeverFormats) {
    Players({"alpha", "bravo"});
    // Only the %s is filled. With no number to hand over, %d stays as it is, as do %n and %x, and
    // %% becomes a single sign, which gives "%n%x got bravo %d %".
    TestCommon().languageStrings = {{"#str_107295", "%n%x got %s %d %%"}};
    // The text is looked up on the attacker under the method's key, w02_text for method 2. The
    // first %s takes the victim and the second the attacker; the third finds no value left and
    // stays.
    players[0]->spawnArgs.Set("w02_text", "%s %p was hit by %s %s");
    TestCommon().printed.clear();
    match().ShowKillLine(players[0], 1, players[1], 0, 2, false);
    EXPECT_STREQ(MpHud(0)->state.GetString("frag_notice_text"), "%n%x got bravo %d %");
    EXPECT_EQ(TestCommon().printed, "bravo %p was hit by alpha %s\n");
    // A slot takes a value of its kind only: a text never fills %d, nor a number %s.
    const struct {
        const char* text;
        const char* filled;
    } slots[] = {{"%d:%s", "7:x"}, {"%s:%d", "%s:7"}, {"%d%d%s%s", "7%dxy"}, {"100%% %d", "100% 7"}};
    // Values are used up in order, and a slot that does not match the next value's kind stays
    // unfilled without using it up. In "%s:%d" the %s meets the 7 and stays, then %d takes the 7.
    // In "%d%d%s%s" the second %d meets "x" and stays, and the texts go to the two %s.
    for (const auto& c : slots) EXPECT_STREQ(FillLanguageText(c.text, {7, "x", "y"}).Text(), c.filled) << c.text;
}

// A monster's kill scores as the world's but names the monster, on the wire by its entity number
// (without a score) and on the line by what it is; a player still without a name reads "Player".
TEST_F(MultiplayerGameScoresTest, MonsterKillersAndNamelessPlayersAreNamedOnTheLine) {
    // The line names a monster by its definition.
    decls.DefineEntity("monster_vornak_marine", {});
    Players({"alpha", ""});
    hxEntity* grunt = Spawn<hxEntity>({{"classname", "monster_vornak_marine"}});
    ASSERT_NE(grunt, nullptr);
    // The killer's 8 bits serve three meanings: a player's slot, a monster's entity number, or 255
    // for nobody. The monster's number must lie between the other two to be told apart.
    ASSERT_GE(grunt->entityNumber, MAX_CLIENTS);
    ASSERT_LT(grunt->entityNumber, 255);
    net.sent.clear();
    Frags({0, 0});
    // The monster goes in as a fourth argument while the attacker stays null, which is why the
    // victim loses a frag as in a death by the world.
    match().ScoreFrag(players[0], nullptr, 19, grunt);
    EXPECT_EQ(match().playerState[0].fragCount, -1);
    ASSERT_FALSE(net.sent.empty());
    std::vector<uint8_t> bytes = net.sent[0].bytes;
    hxBitMsg msg;
    msg.Init(bytes.data(), static_cast<int32_t>(bytes.size()));
    msg.curSize = static_cast<int32_t>(bytes.size());
    msg.BeginReading();
    EXPECT_EQ(msg.ReadBits(8), GAMEMSG_KILL_LINE);
    EXPECT_EQ(msg.ReadBits(8), grunt->entityNumber);
    // The victim's slot comes directly after the monster's number; a reader that expected a score
    // there would misread the rest.
    EXPECT_EQ(msg.ReadBits(8), 0);
    EXPECT_EQ(msg.ReadBits(MP_SCORE_BITS), -1);
    EXPECT_EQ(msg.ReadBits(8), 19);

    // The monster's name is made from its definition's: "monster_vornak_marine" loses the prefix
    // and its underscore turns into a blank.
    const struct {
        const char* what;
        hxEntity* killer;
        hxPlayer* victim;
        const char* hudLine;
        const char* console;
    } cases[] = {
        {"a monster", grunt, players[0], "vornak marine ^r^idm3 alpha", "vornak marine killed alpha\n"},
        {"a nameless player", players[1], players[0], "Player ^r^idm3 alpha", "Player killed alpha\n"},
        {"the world", nullptr, players[1], " ^r^idm3 Player", "world killed Player\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestCommon().printed.clear();
        match().ReceiveDeathLine(c.killer, -1, c.victim, 0, 19, false);
        EXPECT_STREQ(Hud(0)->state.GetString("deathinfo"), c.hudLine);
        EXPECT_EQ(TestCommon().printed, c.console);
    }
    delete grunt;
}

TEST_F(MultiplayerGameScoresTest, DeathmatchClientsTakeTheLinesScoresAndNoteWhosePlaceToShow) {
    Players({"alpha", "bravo"});
    gameLocal.isServer = false;
    gameLocal.isClient = true;
    // On a client the scores in the line are taken over as they are, 7 for the attacker and -2 for
    // the victim, rather than counted from the kill.
    match().ShowKillLine(players[1], 7, players[0], -2, 3, false);
    EXPECT_EQ(match().playerState[1].fragCount, 7);
    EXPECT_EQ(match().playerState[0].fragCount, -2);
    EXPECT_EQ(match().rankNoticeEntity.GetEntity(), players[0]);
    gameLocal.isClient = false;
}

TEST_F(MultiplayerGameScoresTest, TheClientScoreLineIsExactForEveryValue) {
    Players({"alpha", "bravo"}, {0, 1});
    gameLocal.numClients = 2;
    match().playerState[1].fragCount = -100;
    match().playerState[1].teamFragCount = 999;
    char buffer[64];
    // Asked through gameLocal, the line comes from the same match scores. The "tks" field carries
    // the team frag count, here the upper limit 999.
    gameLocal.FormatClientScore(1, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "team=1 score=-100 tks=999");
    match().FormatClientScore(0, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "team=0 score=0 tks=0");
    // A size of 12 leaves room for 11 characters and the terminator, so the line is cut after
    // "team=1 scor" and still ends properly.
    match().FormatClientScore(1, buffer, 12);
    EXPECT_STREQ(buffer, "team=1 scor");
    // The slot at the client count is beyond the connected ones.
    match().FormatClientScore(2, buffer, sizeof(buffer));
    // The buffer still held the cut line, so this shows that a slot out of range writes an empty
    // string and does not leave the old text.
    EXPECT_STREQ(buffer, "");
}

TEST_F(MultiplayerGameScoresTest, AListenServerShowsItsOwnKillLineAndTellsAFlagCarrierItDroppedTheFlag) {
    Players({"alpha", "bravo"}, {0, 1});
    gameLocal.gameType = 4;
    gameLocal.isListenServer = true;
    players[0]->inventory.powerups = 1 << 5;   // alpha of team 0 carries team 1's flag
    TestCommon().printed.clear();
    match().ScoreFrag(players[0], players[1], 2);
    EXPECT_NE(TestCommon().printed.find("bravo killed alpha\n"), std::string::npos) << TestCommon().printed;
    // No language strings are set in this test, so the notice appears as its key.
    EXPECT_STREQ(MpHud(0)->state.GetString("main_notice_text"), "#str_104420");
    EXPECT_STREQ(Hud(0)->state.GetString("deathinfo"), "^c950bravo ^r^iw02 ^c683alpha");
    // A dedicated server shows nothing of its own.
    gameLocal.isListenServer = false;
    // With no local client there is no HUD or console of its own to write to, while the messages
    // to the players must still go out.
    gameLocal.localClientNum = -1;
    TestCommon().printed.clear();
    match().ScoreFrag(players[1], players[0], 2);
    EXPECT_EQ(TestCommon().printed.find("killed"), std::string::npos);
    // Both lines went to both players of the victims' instance.
    for (int client : {0, 1}) {
        int lines = 0;
        // Each comparison adds 1 when true. The list is not cleared between the two deaths, so
        // each client must have one message from each, and any other server message to it would be
        // counted as well.
        for (const auto& sent : net.sent) lines += sent.kind == "server" && sent.target == client;
        EXPECT_EQ(lines, 2) << client;
    }
}

// A tourney scores nothing of a kill in an arena still counting down; once it plays, a kill and a
// suicide change the frags and the arena score alike.
TEST_F(MultiplayerGameScoresTest, ATourneyArenasWarmupScoresNoKill) {
    gameLocal.serverInfo.Set("si_gameType", "Tourney");
    // Sets up the game type from the server info, so the info has to be filled in first and the
    // tourney state asked for only afterwards.
    match().SetGameType();
    gameLocal.gameType = 2;
    wzTourneyGameState* tourney = match().TourneyState();
    ASSERT_NE(tourney, nullptr);
    Players({"alpha", "bravo"});
    tourney->arenas[0].AddPlayers(players[0], players[1]);
    // The link has two sides, both made by hand here: the arena knows its players and each player
    // carries the arena's number.
    players[0]->arena = players[1]->arena = 0;
    const struct {
        const char* what;
        int arenaState;
        bool suicide;
        int frags, arenaScore;
    } cases[] = {
        {"kill in warmup", ARENA_STATE_WARMUP, false, 0, 0},
        {"suicide in warmup", ARENA_STATE_WARMUP, true, 0, 0},
        {"kill in play", ARENA_STATE_GAMEON, false, 1, 1},
        {"suicide in play", ARENA_STATE_GAMEON, true, -1, -1},
        {"kill in sudden death", ARENA_STATE_SUDDENDEATH, false, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto& state : match().playerState) state = hxMultiplayerGame::mpPlayerState{};
        tourney->arenas[0].state = c.arenaState;
        // Player 0 is the attacker in all rows and only the victim changes, so slot 0 holds the
        // result for kills and suicides alike.
        match().ScoreFrag(c.suicide ? players[0] : players[1], players[0], 3);
        EXPECT_EQ(match().playerState[0].fragCount, c.frags);
        // In a tourney the team frag count serves as the arena score, so a kill in play gives 1 in
        // both fields and a suicide -1 in both.
        EXPECT_EQ(match().playerState[0].teamFragCount, c.arenaScore);
    }
}
