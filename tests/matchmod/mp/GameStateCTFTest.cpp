// The flag games' match state: how the capture limit ends a match, the tagged flag and assault
// point items of message 21, and a client's flag notices and announcements.
#include "tests/matchmod/mp/MatchFixture.h"
#include "tests/support/StateGui.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int ON = GAMESTATE_GAMEON;
constexpr int SD = GAMESTATE_SUDDENDEATH;
constexpr int REVIEW = GAMESTATE_GAMEREVIEW;

// The tests work from both ends: as the server they run the state and read the bytes it sent, as a
// client they hand it a message built here and look at flags, sounds and HUD events.
class GameStateCTFTest : public MatchFixture {
protected:
    // The cast is unchecked, so SetGameType() must have chosen a flag game first.
    wzCTFGameState* CTF() { return static_cast<wzCTFGameState*>(State()); }
    bool PrintEvent(int type, int first, int second) const {
        const std::vector<uint8_t> wanted{uint8_t(GAMEMSG_PRINT_EVENT), uint8_t(type), uint8_t(first), uint8_t(second)};
        for (const auto& sent : net.sent) {
            if (sent.bytes.size() >= 4 && std::equal(wanted.begin(), wanted.end(), sent.bytes.begin())) return true;
        }
        return false;
    }
    // Message 21 after its number: the CTF header, then the mode bytes given.
    static std::vector<uint8_t> Message(int state, std::vector<uint8_t> mode) {
        // Three 8-bit fields and one of 32 bits make 56 bits, exactly 7 bytes, so the mode bytes
        // can be appended as they are. The first field comes from gameLocal: choose the game type
        // before building a message.
        std::vector<uint8_t> bytes(7);
        hxBitMsg msg;
        msg.Init(bytes.data(), int32_t(bytes.size()));
        msg.BeginWriting();
        msg.WriteBits(gameLocal.gameType, 8);
        msg.WriteBits(state, 8);
        msg.WriteBits(0, 8);
        msg.WriteBits(0, 32);
        bytes.insert(bytes.end(), mode.begin(), mode.end());
        return bytes;
    }
    void Receive(std::vector<uint8_t> bytes) {
        hxBitMsg msg;
        msg.Init(bytes.data(), int32_t(bytes.size()));
        // curSize is the length of the list given, so a list with its last byte left out reaches
        // the reader as a message that ends early.
        msg.curSize = int32_t(bytes.size());
        msg.BeginReading();
        State()->ReceiveState(msg);
    }
    // The mode bytes of the last broadcast (after the number and the 7-byte header).
    std::vector<uint8_t> LastModeBytes() const {
        auto states = MatchMessages();
        // No broadcast and one without mode data both give an empty list; the checks that nothing
        // was sent at all ask MatchMessages() instead.
        if (states.empty()) return {};
        return std::vector<uint8_t>(states.back().bytes.begin() + 8, states.back().bytes.end());
    }
    std::vector<int> Sounds() const {
        std::vector<int> out;
        for (int i = 0; i < Match().announcerQueue.Num(); i++) out.push_back(Match().announcerQueue[i].sound);
        return out;
    }
};

// A printEvent of -1 skips the message check, and then parameter is unused. A parameter of -1 is
// looked for as byte 255.
struct Step {
    int advance;
    int s0, s1;
    int state;
    bool timer;
    int printEvent;   // message event sent in the frame (-1 none)
    int parameter;
};

TEST_F(GameStateCTFTest, CaptureLimitEndsTheMatchAfterItsGrace) {
    Players(2);
    struct Case {
        const char* name;
        int start;
        const char* captureLimit;
        const char* timeLimit;
        std::vector<Step> steps;
    };
    // The grace is 750 ms: 740 leaves the match on, 740 + 20 = 760 ends it, and 751 in a single
    // frame does too. In the last case 3 to 3 clears the timer 100 ms in and prints 15; 3 to 4
    // then starts a new one, which team 1 wins.
    const Case cases[] = {
        {"a team at the limit wins 750 ms later", ON, "3", "0",
         {{16, 3, 1, ON, true, -1, 0}, {740, 3, 1, ON, true, -1, 0}, {20, 3, 1, REVIEW, true, 12, 0}}},
        {"team 1 at the limit is reported as leader", ON, "3", "0",
         {{16, 1, 3, ON, true, -1, 0}, {751, 1, 3, REVIEW, true, 12, 1}}},
        {"a tie at the limit goes to sudden death the frame after", ON, "3", "0",
         {{16, 3, 3, ON, true, -1, 0}, {16, 3, 3, SD, false, -1, 0}}},
        {"no limit leaves the time limit", ON, "0", "1",
         {{16, 40, 2, ON, false, -1, 0}, {60000, 40, 2, REVIEW, false, 10, -1}}},
        {"the time limit with a tie goes to sudden death", ON, "5", "1",
         {{60000, 2, 2, SD, false, 10, -1}}},
        {"sudden death: a lead lost again prints 15", SD, "5", "0",
         {{16, 3, 2, SD, true, -1, 0}, {100, 3, 3, SD, false, 15, -1}, {16, 3, 4, SD, true, -1, 0},
          {751, 3, 4, REVIEW, true, 12, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetGameType("CTF");
        gameLocal.serverInfo.Set("si_captureLimit", c.captureLimit);
        gameLocal.serverInfo.Set("si_timeLimit", c.timeLimit);
        gameLocal.serverInfo.Set("si_suddenDeathRestart", "0");
        State()->currentState = c.start;
        // Both states start alike and the match time starts anew, so a case doesn't inherit a
        // state change or a used-up time limit from the one before.
        State()->previousState->currentState = c.start;
        Match().matchStartTime = gameLocal.gameTime;
        int frame = 0;
        for (const Step& step : c.steps) {
            SCOPED_TRACE("frame " + std::to_string(frame++));
            // Only the sent messages are emptied per frame. The console text is left alone, and
            // the check after the loop relies on that.
            net.sent.clear();
            Advance(step.advance);
            Match().teamScore[0] = step.s0;
            Match().teamScore[1] = step.s1;
            State()->Run();
            EXPECT_EQ(State()->currentState, step.state);
            EXPECT_EQ(State()->fragLimitTimeout != 0, step.timer);
            if (step.printEvent >= 0) {
                EXPECT_TRUE(PrintEvent(step.printEvent, uint8_t(step.parameter), 255));
            }
        }
    }
    EXPECT_TRUE(Printed("enter sudden death FragLeader timeout, team 1 is leader"));
}

TEST_F(GameStateCTFTest, OnlyChangedFlagsAndPointsAreSentAndTheCopyCatchesUp) {
    SetGameType("Arena CTF");
    State()->currentState = ON;
    // The cleared state sends no mode data at all: nobody's points are not sent.
    CTF()->SendInitialState(ServerSenderToClient(2), 2);
    EXPECT_TRUE(LastModeBytes().empty());

    CTF()->SetFlagState(1, wzCTFGameState::FLAGSTATE_TAKEN);
    CTF()->SetFlagCarrier(1, 3);
    CTF()->apState[1] = 0;
    net.Clear();
    CTF()->SendState(ServerSenderToAll(), -1);
    // Tags 0 and 1 are flags, followed by state and carrier; a tag from 2 up is assault point tag
    // - 2, followed by its owner. So 1, 2, 3 is flag 1 taken by client 3, and 3, 0 is point 1
    // owned by 0.
    EXPECT_EQ(LastModeBytes(), (std::vector<uint8_t>{1, 2, 3, 3, 0}));
    // Nothing changed since: nothing goes out.
    net.Clear();
    // The call before brought previousState up to date and just differences are sent, so this one
    // sends not even the header.
    CTF()->SendState(ServerSenderToAll(), -1);
    EXPECT_TRUE(MatchMessages().empty());

    // A carrier of -1 goes out as 255 and comes back as 255 on both sides; unchanged after.
    CTF()->SetFlagState(1, wzCTFGameState::FLAGSTATE_DROPPED);
    CTF()->SetFlagCarrier(1, -1);
    net.Clear();
    CTF()->SendState(ServerSenderToAll(), -1);
    EXPECT_EQ(LastModeBytes(), (std::vector<uint8_t>{1, 1, 255}));
    // State and copy must agree on one number for nobody. If one kept -1 against the other's 255,
    // the flag would still differ at the next call.
    EXPECT_EQ(CTF()->flagStatus[1].clientNum, 255);
    EXPECT_EQ(static_cast<wzCTFGameState*>(CTF()->previousState)->flagStatus[1].clientNum, 255);
    net.Clear();
    CTF()->SendState(ServerSenderToAll(), -1);
    EXPECT_TRUE(MatchMessages().empty());
    // The HUD's view follows and reads no carrier.
    EXPECT_EQ(Match().flagState[1], wzCTFGameState::FLAGSTATE_DROPPED);
    EXPECT_EQ(Match().flagCarrier[1], -1);

    // A client only mirrors: setting a flag state there does nothing.
    gameLocal.isServer = false;
    CTF()->SetFlagState(0, wzCTFGameState::FLAGSTATE_TAKEN);
    EXPECT_EQ(CTF()->flagStatus[0].state, wzCTFGameState::FLAGSTATE_AT_BASE);
}

TEST_F(GameStateCTFTest, ModeDataFromAServerIsCheckedTagByTag) {
    SetGameType("CTF");
    gameLocal.isServer = false;
    gameLocal.isClient = true;
    // Tag 6 is the fifth point, index 4. State 9 is out of range and becomes 0, but its carrier 2
    // is kept. Two refused rows break off: a flag lacks its carrier, a point its owner. The last
    // three columns of a refused row are not looked at.
    const struct {
        const char* name;
        std::vector<uint8_t> mode;
        bool refused;
        int flag0State, flag0Carrier, ap4;
    } cases[] = {
        {"both flags and the fifth point", {0, 4, 7, 1, 0, 255, 6, 1}, false, 4, 7, 1},
        {"a flag state beyond 4 is at base", {0, 9, 2}, false, 0, 2, 2},
        {"a tag beyond 6", {7, 0}, true, 0, -1, 2},
        {"a flag item cut short", {0, 1}, true, 0, -1, 2},
        {"an assault point item cut short", {5}, true, 0, -1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Values from the case before must go: the 2 expected for ap4 in the second row is the
        // cleared value, as that message doesn't mention the point.
        State()->Clear();
        if (c.refused) {
            EXPECT_THROW(Receive(Message(ON, c.mode)), hxException);
            continue;
        }
        Receive(Message(ON, c.mode));
        EXPECT_EQ(CTF()->flagStatus[0].state, c.flag0State);
        EXPECT_EQ(CTF()->flagStatus[0].clientNum, c.flag0Carrier);
        EXPECT_EQ(CTF()->apState[4], c.ap4);
    }
}

TEST_F(GameStateCTFTest, ClientFlagReactions) {
    Players(2);
    hxStateGui hud;
    players[0]->mpHud = &hud;
    // The local player is client 0 on team 0, so flag 0 is ours and a carrier of 0 means this
    // player.
    players[0]->team = 0;
    gameLocal.isServer = false;
    gameLocal.isClient = true;
    gameLocal.localClientNum = 0;
    using H = hxMultiplayerGame;
    struct Case {
        const char* name;
        const char* type;
        bool spectating;
        int previousMatch, match;      // match state before and with the message
        int team, previousFlag, flag, carrier;
        std::vector<int> sounds;
        std::vector<std::string> events;
        const char* hudTeam;
    };
    // The sound depends on the step from old to new state: flag 1 going from 2 (taken) to 0 is a
    // capture, from 1 (dropped) to 0 a return. Coming from INACTIVE the HUD is updated without a
    // flag sound; coming from COUNTDOWN the flag is passed over entirely. A spectator's HUD gets
    // the flag event but no notice and no sound.
    const Case cases[] = {
        {"our flag taken", "CTF", false, ON, ON, 0, 0, 2, 1, {H::AS_ENEMY_HAS_FLAG}, {"main_notice", "flagTaken"}, "0"},
        {"we took theirs", "CTF", false, ON, ON, 1, 0, 2, 0, {H::AS_YOU_HAVE_FLAG}, {"main_notice", "flagTaken"}, "1"},
        {"a team mate took theirs", "CTF", false, ON, ON, 1, 0, 2, 5, {H::AS_YOUR_TEAM_HAS_FLAG}, {"flagTaken"}, "1"},
        {"our flag dropped", "CTF", false, ON, ON, 0, 2, 1, 255, {H::AS_ENEMY_DROPS_FLAG}, {"flagDrop", "main_notice"}, "0"},
        {"their flag returned", "CTF", false, ON, ON, 1, 1, 0, 255, {H::AS_ENEMY_RETURNS_FLAG}, {"flagReturn"}, "1"},
        {"we captured theirs", "CTF", false, ON, ON, 1, 2, 0, 255, {H::AS_YOU_SCORE}, {"flagReturn"}, "1"},
        {"a one-flag carry ends without a sound", "One Flag CTF", false, ON, ON, 0, 4, 0, 255, {}, {"flagReturn"}, "0"},
        {"a one-flag take by the Vornak team", "One Flag CTF", false, ON, ON, 0, 0, 3, 1,
         {H::AS_YOUR_TEAM_HAS_FLAG}, {"flagTaken"}, "1"},
        {"the first message is quiet", "CTF", false, GAMESTATE_INACTIVE, ON, 0, 0, 2, 1, {}, {"main_notice", "flagTaken"}, "0"},
        {"a flag with a match-state change says nothing", "CTF", false, GAMESTATE_COUNTDOWN, ON, 0, 0, 2, 1, {}, {}, ""},
        {"a spectator hears and reads nothing", "CTF", true, ON, ON, 0, 0, 2, 1, {}, {"flagTaken"}, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetGameType(c.type);
        players[0]->spectating = c.spectating;
        Match().announcerQueue.Clear();
        hud.namedEvents.clear();
        // An emptied state makes "team" read as "", which is what the case without a flag event
        // expects.
        hud.state.Clear();
        auto* previous = static_cast<wzCTFGameState*>(CTF()->previousState);
        previous->currentState = c.previousMatch;
        // The reaction compares the message with this copy, so the old flag state is planted here.
        previous->flagStatus[c.team] = {c.previousFlag, 255};
        CTF()->currentState = c.previousMatch;
        std::vector<uint8_t> mode{uint8_t(c.team), uint8_t(c.flag), uint8_t(c.carrier)};
        Receive(Message(c.match, mode));
        // The match state's own reactions may add theirs; the flag's come from this list.
        std::vector<int> flagSounds;
        for (int s : Sounds()) {
            // This relies on the order of the enum: a flag sound placed outside these two ends
            // would be missed by the check.
            if (s >= H::AS_ENEMY_SCORE && s <= H::AS_ENEMY_RETURNS_FLAG) flagSounds.push_back(s);
        }
        EXPECT_EQ(flagSounds, c.sounds);
        std::vector<std::string> events;
        for (const std::string& e : hud.namedEvents) {
            if (e == "flagTaken" || e == "flagDrop" || e == "flagReturn" || e == "main_notice") events.push_back(e);
        }
        // Entering game on clears the main notice first; that one is not a flag notice.
        if (c.previousMatch != c.match && !events.empty() && events.front() == "main_notice") {
            // From INACTIVE the events are main_notice, main_notice, flagTaken and the first goes;
            // from COUNTDOWN a lone main_notice goes and nothing remains.
            events.erase(events.begin());
        }
        EXPECT_EQ(events, c.events);
        EXPECT_STREQ(hud.state.GetString("team"), c.hudTeam);
        // The copy took what arrived.
        EXPECT_EQ(previous->flagStatus[c.team].state, c.flag);
    }
    // hud is a local object, so the player must let go of it before the test returns.
    players[0]->mpHud = nullptr;
}

TEST_F(GameStateCTFTest, ACaptureSoundNeedsTheChainToAllowIt) {
    Players(1);
    hxStateGui hud;
    players[0]->mpHud = &hud;
    players[0]->team = 0;
    gameLocal.isServer = false;
    gameLocal.localClientNum = 0;
    SetGameType("Arena CTF");
    // Two points, the marine end marine and the Vornak end nobody's: the marines can not score.
    Match().assaultPoints.Append(1);
    Match().assaultPoints.Append(2);
    // The team that scores is the other one, 1 - team. Team 1 needs the first point to be 1, team
    // 0 the last point to be 0.
    const struct {
        int ap0, ap1, team;
        bool sound;
    } cases[] = {
        {0, 2, 0, false},   // the Vornak team captured our flag? they need ap0 == 1
        {1, 2, 0, true},
        {0, 0, 1, true},    // the marines captured theirs: the last point is marine
        {0, 1, 1, false},
    };
    for (const auto& c : cases) {
        Match().announcerQueue.Clear();
        auto* previous = static_cast<wzCTFGameState*>(CTF()->previousState);
        previous->currentState = CTF()->currentState = ON;
        previous->flagStatus[c.team] = {wzCTFGameState::FLAGSTATE_TAKEN, 3};
        // State and copy get the same owners, so the flag coming home is the only change to react
        // to.
        CTF()->apState[0] = previous->apState[0] = c.ap0;
        CTF()->apState[1] = previous->apState[1] = c.ap1;
        Receive(Message(ON, {uint8_t(c.team), 0, 255}));
        const std::vector<int> sounds = Sounds();
        // Either sound counts: the local player is on team 0, so a capture by team 1 is heard as
        // the enemy's score.
        const bool scored = std::find(sounds.begin(), sounds.end(), hxMultiplayerGame::AS_YOU_SCORE) != sounds.end() ||
                            std::find(sounds.begin(), sounds.end(), hxMultiplayerGame::AS_ENEMY_SCORE) != sounds.end();
        EXPECT_EQ(scored, c.sound) << c.ap0 << " " << c.ap1 << " " << c.team;
        EXPECT_EQ(Match().CanCapture(1 - c.team), c.sound);
    }
    // With no assault points there is no chain to hold, so the capture is allowed.
    Match().assaultPoints.Clear();
    EXPECT_TRUE(Match().CanCapture(0));
    players[0]->mpHud = nullptr;
}

}  // namespace
