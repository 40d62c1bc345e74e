// How deathmatch and team deathmatch end: the frag limit with its 2000 ms grace, the time
// limit, and sudden death after a tie. Each case is a run of frames with the scores of that
// frame and what must hold after it.
#include "tests/matchmod/mp/MatchFixture.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Step {
    int advance;   // ms before the frame
    int a, b;      // team scores (team DM) or the frags of players 0 and 1 (DM; b -1: one player)
    int state;
    bool timer;             // a grace time is pending after the frame (the review keeps the last)
    const char* printed;    // a text the frame printed, or nullptr
};

// The limits are text because they go into serverInfo unchanged. In the tables "0" switches a
// limit off, and a time limit of "1" runs out after 60000 ms.
struct RulesCase {
    const char* name;
    const char* type;
    int startState;
    const char* fragLimit;
    const char* timeLimit;
    std::vector<Step> steps;
};

class DeathmatchRulesTest : public MatchFixture {
protected:
    // "message event T (A, B)": the match sent that print event (message 4, bytes unsigned).
    bool Printed(const std::string& text) const {
        // Text with all three numbers is looked for in the sent messages, other text through the
        // fixture's own check. "message event 11 (0, -1)" becomes the bytes 4, 11, 0, 255, as -1
        // wraps to 255 in uint8_t.
        int type = 0, first = 0, second = 0;
        if (std::sscanf(text.c_str(), "message event %d (%d, %d)", &type, &first, &second) != 3) {
            return MatchFixture::Printed(text);
        }
        const std::vector<uint8_t> wanted{uint8_t(GAMEMSG_PRINT_EVENT), uint8_t(type), uint8_t(first), uint8_t(second)};
        for (const auto& sent : net.sent) {
            // The length test must come first, or std::equal would read past a shorter message.
            // Bytes after the fourth are ignored.
            if (sent.bytes.size() >= 4 && std::equal(wanted.begin(), wanted.end(), sent.bytes.begin())) return true;
        }
        return false;
    }
    void RunCase(const RulesCase& c) {
        SCOPED_TRACE(c.name);
        SetGameType(c.type);
        gameLocal.serverInfo.Set("si_fragLimit", c.fragLimit);
        gameLocal.serverInfo.Set("si_timeLimit", c.timeLimit);
        // Team DM keeps its map in sudden death, so the frames stay on the players' scores.
        gameLocal.serverInfo.Set("si_suddenDeathRestart", "0");
        State()->currentState = c.startState;
        // The copy starts in the same state, so the first Run() finds no difference between the
        // two that the case did not ask for.
        State()->previousState->currentState = c.startState;
        // Cases of one test share a clock that runs on, so the time limit has to count from here
        // and not from an earlier case.
        Match().matchStartTime = gameLocal.gameTime;
        const bool team = gameLocal.gameType == 3;
        int frame = 0;
        for (const Step& step : c.steps) {
            SCOPED_TRACE("frame " + std::to_string(frame++));
            // Both outputs are emptied for each frame, so a text left by an earlier frame can't
            // satisfy this one.
            TestCommon().Clear();
            net.sent.clear();
            Advance(step.advance);
            if (team) {
                Match().teamScore[0] = step.a;
                Match().teamScore[1] = step.b;
            } else if (step.b < 0) {
                Score({step.a});
            } else {
                Score({step.a, step.b});
            }
            State()->Run();
            EXPECT_EQ(State()->currentState, step.state);
            // fragLimitTimeout is 0 while no grace runs. The review does not reset it, so rows
            // that reach REVIEW through a grace expect true.
            EXPECT_EQ(State()->fragLimitTimeout != 0, step.timer);
            if (step.printed != nullptr) {
                EXPECT_TRUE(Printed(step.printed)) << TestCommon().printed;
            }
        }
    }
};

constexpr int ON = GAMESTATE_GAMEON;
constexpr int SD = GAMESTATE_SUDDENDEATH;
constexpr int REVIEW = GAMESTATE_GAMEREVIEW;

TEST_F(DeathmatchRulesTest, TeamDeathmatchGraceCases) {
    Players(2);
    // The grace ends only past 2000 ms: in the first case 1000 + 1000 leaves the match on and 16
    // more end it. The winner is read at that moment, so team 0 with 11 is reported though team 1
    // started the timer. In the second, the pending timer holds off the one-minute limit through
    // the 70000 ms frame; the tie at 9 clears it, and the next frame goes to sudden death.
    const RulesCase cases[] = {
        {"team 1 reaches the limit first, team 0 passes it within the grace: team 0 is reported",
         "Team DM", ON, "10", "0",
         {{16, 5, 10, ON, true, "enter FragLimit timeout, team 1 is leader"},
          {1000, 11, 10, ON, true, nullptr},
          {1000, 11, 10, ON, true, nullptr},
          {16, 11, 10, REVIEW, true, "message event 11 (0, -1)"}}},
        {"a fallen score keeps the timer and the time limit waits for a tie",
         "Team DM", ON, "10", "1",
         {{16, 5, 10, ON, true, "team 1 is leader"},
          {16, 5, 9, ON, true, nullptr},
          {70000, 5, 9, ON, true, nullptr},
          {16, 9, 9, ON, false, nullptr},
          {16, 9, 9, SD, false, "message event 10 (-1, -1)"}}},
        {"a limit of 0 leaves the time limit", "Team DM", ON, "0", "1",
         {{16, 50, 3, ON, false, nullptr}, {60000, 50, 3, REVIEW, false, "message event 10 (-1, -1)"}}},
        {"a tie at the limit goes to sudden death the frame after", "Team DM", ON, "10", "0",
         {{16, 10, 10, ON, true, nullptr}, {16, 10, 10, SD, false, nullptr}}},
        {"a tie at the time limit goes to sudden death", "Team DM", ON, "10", "1",
         {{60000, 4, 4, SD, false, "message event 10 (-1, -1)"}}},
        {"sudden death: a lead that is lost again restarts the grace", "Team DM", SD, "10", "0",
         {{16, 11, 10, SD, true, "enter sudden death FragLeader timeout, team 0 is leader"},
          {1000, 11, 11, SD, false, "message event 15 (-1, -1)"},
          {16, 11, 12, SD, true, "enter sudden death FragLeader timeout, team 1 is leader"},
          {2000, 11, 12, SD, true, nullptr},
          {16, 11, 12, REVIEW, true, "message event 11 (1, -1)"}}},
    };
    for (const RulesCase& c : cases) RunCase(c);
}

TEST_F(DeathmatchRulesTest, DeathmatchGraceCases) {
    Players(2);
    // A tie during the grace is judged by the limit: 10 to 10 goes to sudden death in the same
    // frame, while 9 to 9 merely clears the timer. A frame exactly 2000 ms later is still in play;
    // the 2001 ms of the last case are enough.
    const RulesCase cases[] = {
        {"the leader at the limit wins 2000 ms later", "DM", ON, "10", "0",
         {{16, 10, 5, ON, true, "enter FragLimit timeout, player 0 is leader"},
          {2000, 10, 5, ON, true, nullptr},
          {16, 10, 5, REVIEW, true, "message event 11 (0, -1)"}}},
        {"a draw within the grace enters sudden death", "DM", ON, "10", "0",
         {{16, 5, 10, ON, true, "player 1 is leader"}, {1000, 10, 10, SD, false, nullptr}}},
        {"a draw below the limit within the grace only ends the grace", "DM", ON, "10", "0",
         {{16, 10, 5, ON, true, nullptr}, {16, 9, 9, ON, false, nullptr}}},
        {"the time limit without a tie ends the match", "DM", ON, "10", "1",
         {{60000, 3, 2, REVIEW, false, "message event 10 (-1, -1)"}}},
        {"sudden death: a lead lost again prints 15, a new one starts the grace again", "DM", SD, "10", "0",
         {{16, 11, 10, SD, true, "enter sudden death FragLeader timeout, player 0 is leader"},
          {1000, 11, 11, SD, false, "message event 15 (-1, -1)"},
          {16, 11, 12, SD, true, "enter sudden death FragLeader timeout, player 1 is leader"},
          {2001, 11, 12, REVIEW, true, "message event 11 (1, -1)"}}},
    };
    for (const RulesCase& c : cases) RunCase(c);
}

TEST_F(DeathmatchRulesTest, OneRankedPlayerEndsOnlyByTheTimeLimit) {
    Players(1);
    // With a single ranked player, 30 frags against a limit of 10 never start the timer. The
    // frames add up to 16 + 10000 + 50000 = 60016 ms, just past the one-minute limit, and that
    // ends the match.
    RunCase({"one player far past the limit", "DM", ON, "10", "1",
             {{16, 30, -1, ON, false, nullptr},
              {10000, 30, -1, ON, false, nullptr},
              {50000, 30, -1, REVIEW, false, "message event 10 (-1, -1)"}}});
}

TEST_F(DeathmatchRulesTest, SuddenDeathKeepsOnlyTheLeadersInPlay) {
    Players(3);
    SetGameType("DM");
    State()->currentState = ON;
    // Two players share the lead at 7, so both must stay in and only the third drops out.
    Score({7, 7, 3});
    // Set to true beforehand, so the false at the end shows that the change of state cleared it.
    players[2]->ready = true;
    State()->NewState(SD);
    EXPECT_TRUE(Printed("message event 7 (-1, -1)"));
    // The leaders brought back into play are marked again by the next look for a leader.
    Match().FragLeader();
    EXPECT_TRUE(players[0]->suddenDeathQualified);
    EXPECT_TRUE(players[1]->suddenDeathQualified);
    EXPECT_FALSE(players[2]->suddenDeathQualified);
    EXPECT_FALSE(players[0]->spectating);
    EXPECT_TRUE(players[2]->spectating);
    EXPECT_FALSE(players[2]->ready);
}

}  // namespace
