// The HUD's clock text: the countdown by the real client time with its label, else the time left
// of the limit (or the time gone without one) as minutes, tens and seconds.
#include "matchmod/mp/GameState.h"
#include "matchmod/mp/MultiplayerGame.h"
#include "tests/matchmod/mp/MatchTestFixture.h"

#include <cstring>
#include <string>

namespace {

// Each test sets the match state, the times and the limit by hand and then reads
// GetTimeLeftText(), so no frame has to run in between. The fixture only adds the two countdown
// labels.
class TimeLeftTest : public MatchNetFixture {
protected:
    void SetUp() override {
        MatchNetFixture::SetUp();
        // This replaces the whole string table. Game type 2 takes the second label, the other
        // types in the cases take the first.
        TestCommon().languageStrings = {{"#str_107706", "Starts in"}, {"#str_107721", "Round in"}};
    }
    static hxMultiplayerGame& Match() { return gameLocal.multiplayerGame; }
};

}  // namespace

TEST_F(TimeLeftTest, CountdownAndClockTexts) {
    // A countdown shows the whole seconds left plus one while any time is left: 4000 ms gives 5,
    // 1000 ms gives 2, 1 ms gives 1, and 0 or less gives "--". The clock drops the fraction
    // instead: 60000 - 30500 = 29500 ms reads 0:29, and 755500 - 1000 = 754500 ms is 754 s, so
    // 12:34.
    const struct {
        const char* what;
        int gameType;
        int state;
        int nextStateTime;
        int realClientTime;
        const char* timeLimit;
        int matchStartTime;
        int gameTime;
        const char* text;
    } cases[] = {
        {"countdown, 4 s to go", 1, GAMESTATE_COUNTDOWN, 5000, 1000, "10", 0, 0, "Starts in 5"},
        {"countdown, 1 ms to go", 1, GAMESTATE_COUNTDOWN, 5000, 4999, "10", 0, 0, "Starts in 1"},
        {"countdown, 1 s to go", 1, GAMESTATE_COUNTDOWN, 5000, 4000, "10", 0, 0, "Starts in 2"},
        {"countdown at its end", 1, GAMESTATE_COUNTDOWN, 5000, 5000, "10", 0, 0, "Starts in --"},
        {"countdown past its end", 1, GAMESTATE_COUNTDOWN, 5000, 9000, "10", 0, 0, "Starts in --"},
        {"tourney countdown", 2, GAMESTATE_COUNTDOWN, 3000, 1000, "10", 0, 0, "Round in 3"},
        {"game on, nothing gone", 1, GAMESTATE_GAMEON, 0, 0, "10", 1000, 1000, "10:00"},
        {"game on, 30.5 s gone of 1 min", 1, GAMESTATE_GAMEON, 0, 0, "1", 1000, 31500, "0:29"},
        {"game on past the limit", 1, GAMESTATE_GAMEON, 0, 0, "1", 1000, 90000, "0:00"},
        {"no limit: the time gone", 1, GAMESTATE_GAMEON, 0, 0, "0", 1000, 755500, "12:34"},
        {"warmup, no limit", 1, GAMESTATE_WARMUP, 0, 0, "0", 0, 9000, "0:09"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gameLocal.gameType = c.gameType;
        Match().GameState()->currentState = c.state;
        Match().GameState()->nextStateTime = c.nextStateTime;
        gameLocal.realClientTime = c.realClientTime;
        gameLocal.serverInfo.Set("si_timeLimit", c.timeLimit);
        Match().matchStartTime = c.matchStartTime;
        gameLocal.gameTime = c.gameTime;
        EXPECT_STREQ(Match().GetTimeLeftText(), c.text);
    }
}

TEST_F(TimeLeftTest, TheTextStaysWithinItsBufferWhateverTheValues) {
    // A long label is cut, and a limit of any size gives a clock without overflow.
    const std::string label(80, 'x');
    // The 31 characters that fit are used up by the label, so the number is cut off with its tail.
    TestCommon().languageStrings["#str_107706"] = label;
    Match().GameState()->currentState = GAMESTATE_COUNTDOWN;
    Match().GameState()->nextStateTime = 5000;
    gameLocal.realClientTime = 1000;
    EXPECT_EQ(std::string(Match().GetTimeLeftText()), std::string(31, 'x'));

    Match().GameState()->currentState = GAMESTATE_GAMEON;
    // This many minutes in milliseconds is far beyond 32 bits, yet the minutes must come out
    // whole.
    gameLocal.serverInfo.Set("si_timeLimit", "2147483647");
    Match().matchStartTime = 0;
    gameLocal.gameTime = 0;
    const char* text = Match().GetTimeLeftText();
    EXPECT_LE(std::strlen(text), 31u);
    EXPECT_STREQ(text, "2147483647:00");
}
