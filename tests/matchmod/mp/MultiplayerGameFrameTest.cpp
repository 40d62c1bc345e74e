// Match frames and the announcer: the queue's order, refusals and interruption, the time-limit
// warnings and their drop in review, lead and frag-limit announcements, the limit helpers, the
// readiness texts, the settings the common frame reacts to and who is put into play.
#include "tests/matchmod/mp/MatchPlayersFixture.h"

#include "baselib/containers/CmdArgs.h"
#include "framework/console/CmdSystem.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/mapents/Item.h"
#include "matchmod/mp/GameState.h"
#include "matchmod/mp/TourneyArena.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/LightDefRenderWorld.h"
#include "tests/support/MediaRecorders.h"

#include <string>
#include <vector>

namespace {

// Steps a three-player match by hand and checks which announcer sounds it queues or plays and how
// it reacts to limits, settings and requests to play. Tests set the game state, frags and clock
// directly, then call a frame or a single helper, so no real time passes. Sounds go through a
// queue sorted by time, and one due sound is started at each step if nothing that must finish is
// still playing. Tables run against a single match, so the queue, the current sound and often its
// end time are cleared between rows.
constexpr int GAMEON = 3;
// The tables write the remaining states as plain numbers: 1 is warmup, 2 countdown, 4 sudden death
// and 6 the next game.
constexpr int REVIEW = 5;

// Kept at file level because a console command is a plain function, which cannot capture a test's
// local list. A test empties it before it looks for new commands.
std::vector<std::string> ranCommands;
void RecordCommand(const hxCmdArgs& args) { ranCommands.emplace_back(args.Argv(0)); }

}  // namespace

class MultiplayerGameFrameTest : public MatchPlayersFixture {
protected:
    // The slots follow the order of the names, so alpha is slot 0. He is also the local player,
    // the one whom the lead announcements concern.
    void SetUp() override {
        MatchPlayersFixture::SetUp();
        Players({"alpha", "bravo", "charlie"});
    }
    // The queue is emptied while the match still exists, before the base class takes the fixture
    // down.
    void TearDown() override {
        match().announcerQueue.Clear();
        MatchPlayersFixture::TearDown();
    }
    // The sounds in the queue, in queue order.
    std::vector<int> Queued() const {
        std::vector<int> sounds;
        for (int i = 0; i < match().announcerQueue.Num(); i++) sounds.push_back(match().announcerQueue[i].sound);
        return sounds;
    }
    // The sound shaders started, one announcer step a frame until the queue is empty.
    std::vector<std::string> PlayAll() {
        playerDecls.sounds.clear();
        // At most 20 frames, so a sound that can never start ends the loop and does not hang the
        // test. That covers 320 ms of game time, and sounds due later than that would not be
        // heard.
        for (int frame = 0; frame < 20 && match().announcerQueue.Num() > 0; frame++) {
            gameLocal.gameTime += 16;
            match().PlayAnnouncerSounds();
        }
        return playerDecls.sounds;
    }
    // Queue times are floats while the game clock is an integer.
    float Now() const { return static_cast<float>(gameLocal.gameTime); }
};

TEST_F(MultiplayerGameFrameTest, AnnouncementsPlayByTimeAndEqualTimesInSchedulingOrder) {
    // The first sound scheduled is not the first due: 15 at 50 ms goes ahead of the three at 100
    // ms, and those keep the order of their calls, 5, 2, 6.
    match().ScheduleAnnouncerSound(5, Now() + 100);      // fight
    match().ScheduleAnnouncerSound(2, Now() + 100);      // three
    match().ScheduleAnnouncerSound(15, Now() + 50);      // prepare to fight
    match().ScheduleAnnouncerSound(6, Now() + 100, -1, true);
    EXPECT_EQ(Queued(), (std::vector<int>{15, 5, 2, 6}));
    EXPECT_EQ(PlayAll(), (std::vector<std::string>{"announce_general_prepare_to_fight", "announce_general_fight",
                                                   "announce_general_three", "announce_general_sudden_death"}));
    // The last sound stays the current one although the queue is empty.
    EXPECT_EQ(match().currentAnnouncerSound, 6);
}

TEST_F(MultiplayerGameFrameTest, SoundsBeyondTheTablePastTimesAndNoLocalPlayerAreRefused) {
    // 57 is the first number past the table and 56, accepted below, the last one in it.
    match().ScheduleAnnouncerSound(57, Now());
    match().ScheduleAnnouncerSound(-1, Now());
    // One millisecond ago is already refused, whereas a sound due exactly now is taken, as the
    // last call shows.
    match().ScheduleAnnouncerSound(3, Now() - 1);
    gameLocal.localClientNum = -1;   // a dedicated server
    match().ScheduleAnnouncerSound(3, Now());
    EXPECT_TRUE(Queued().empty());
    // The local player has to be back, or the valid sound would be refused for the same reason as
    // the one before.
    gameLocal.localClientNum = 0;
    match().ScheduleAnnouncerSound(56, Now());
    EXPECT_EQ(Queued(), std::vector<int>{56});
}

TEST_F(MultiplayerGameFrameTest, OnlyAnInterruptibleAnnouncementIsCutByTheNextDueOne) {
    for (bool interruptible : {false, true}) {
        SCOPED_TRACE(interruptible ? "interruptible" : "not interruptible");
        match().announcerQueue.Clear();
        // Pretends that sound 20 is playing for another two seconds, without having started it
        // through the queue.
        match().currentAnnouncerSound = 20;
        match().announcerEndTime = Now() + 2000;
        match().announcerInterruptible = interruptible;
        match().ScheduleAnnouncerSound(21, Now());
        playerDecls.sounds.clear();
        match().PlayAnnouncerSounds();
        EXPECT_EQ(match().currentAnnouncerSound, interruptible ? 21 : 20);
        // A sound that may not cut in is not lost, it stays queued until the playing one has
        // ended.
        EXPECT_EQ(Queued().size(), interruptible ? 0u : 1u);
    }
    // Once the announcement has ended the next plays in any case.
    match().announcerQueue.Clear();
    match().currentAnnouncerSound = 20;
    match().announcerInterruptible = false;
    // An end time equal to the current time counts as ended, so not even one more frame is waited.
    match().announcerEndTime = Now();
    match().ScheduleAnnouncerSound(22, Now());
    match().PlayAnnouncerSounds();
    EXPECT_EQ(match().currentAnnouncerSound, 22);
}

// An announcement of 200 ms is heard from a mix block after its start: the next one due waits
// for its end, not for the 200 ms alone.
TEST_F(MultiplayerGameFrameTest, TheNextAnnouncementWaitsForTheHeardEndOfThePlayingOne) {
    hxRecordingSoundSystem sound;
    hxMediaDeclManager shaders;
    hxSoundSystem* saved = soundSystem;
    hxDeclManager* savedDecls = declManager;
    soundSystem = &sound;
    // The two announcements need declarations of their own, since the declaration manager is
    // replaced as well for this test.
    shaders.DefineSound("announce_team_join_marine", "{ sound/announcer/team_join_marine.wav }");
    shaders.DefineSound("announce_team_teams_tied", "{ sound/announcer/team_teams_tied.wav }");
    declManager = &shaders;
    gameLocal.isListenServer = true;
    gameLocal.newFrame = true;
    hxPlayer* local = players[0];
    local->refSound.emitterHandle = sound.AllocSoundEmitter(1);
    // The length that the emitter reports when the sound starts, from which the match works out
    // when the next may follow.
    sound.Emitter(1, local->refSound.emitterHandle)->startLength = 200;
    match().ScheduleAnnouncerSound(28, Now());
    match().ScheduleAnnouncerSound(25, Now());
    const float started = Now();
    match().PlayAnnouncerSounds();
    EXPECT_EQ(match().currentAnnouncerSound, 28);
    EXPECT_FLOAT_EQ(match().announcerEndTime, started + 200.0f + hxMultiplayerGame::ANNOUNCER_START_LEAD_MSEC);
    // Its reported length is over, its last notes are still mixed.
    gameLocal.gameTime += 240;
    // At 240 ms the sound must still hold the next one back, and at 304 ms it must not. Together
    // the two steps need a start lead of more than 40 and at most 104 ms.
    match().PlayAnnouncerSounds();
    EXPECT_EQ(match().currentAnnouncerSound, 28);
    gameLocal.gameTime += 64;
    match().PlayAnnouncerSounds();
    EXPECT_EQ(match().currentAnnouncerSound, 25);
    // The emitter belongs to the recorder, which goes out of scope here, so the player must not
    // keep its handle. The globals go back for the same reason.
    local->refSound.emitterHandle = 0;
    gameLocal.isListenServer = false;
    soundSystem = saved;
    declManager = savedDecls;
}

TEST_F(MultiplayerGameFrameTest, RemovingTheSoundThatPlaysStopsIt) {
    match().ScheduleAnnouncerSound(13, Now() + 10);
    match().ScheduleAnnouncerSound(13, Now() + 20);
    match().ScheduleAnnouncerSound(40, Now() + 30);
    match().ScheduleAnnouncerSound(44, Now() + 40);
    // Marks 13 as playing while two more wait in the queue, so one call has to stop the sound and
    // remove an entry.
    match().currentAnnouncerSound = 13;
    match().RemoveAnnouncerSound(13);
    EXPECT_EQ(Queued(), (std::vector<int>{13, 40, 44}));   // the first only
    EXPECT_EQ(match().currentAnnouncerSound, hxMultiplayerGame::ANNOUNCER_SOUND_NONE);
    // 41 is not queued but lies within 38 to 45, so the range call has to check the playing sound
    // apart from the queue. It also takes out 40 and 44 and leaves 13.
    match().currentAnnouncerSound = 41;
    match().RemoveAnnouncerSoundRange(38, 45);
    EXPECT_EQ(Queued(), std::vector<int>{13});
    EXPECT_EQ(match().currentAnnouncerSound, hxMultiplayerGame::ANNOUNCER_SOUND_NONE);
    match().announcerEndTime = 500.0f;
    // Clearing also takes back the end time. Otherwise the next sound would wait for one that no
    // longer plays.
    match().ClearAnnouncerSounds();
    EXPECT_TRUE(Queued().empty());
    EXPECT_EQ(match().announcerEndTime, 0.0f);
}

// Sound 14 is due five minutes before the end and 13 one minute before. With a limit of 10 that is
// 600000 - 300000 = 300000 and 600000 - 60000 = 540000. A warning that would fall on the match
// start itself is left out, so a limit of 5 has just the 13 and a limit of 1 has none.
TEST_F(MultiplayerGameFrameTest, TimeLimitWarningsFollowTheLimit) {
    const struct {
        int state;
        int limit;
        std::vector<int> sounds;   // in queue order
        std::vector<float> at;     // ms after the match start
    } cases[] = {
        {GAMEON, 10, {14, 13}, {300000.0f, 540000.0f}},
        {GAMEON, 6, {14, 13}, {60000.0f, 300000.0f}},
        {GAMEON, 5, {13}, {240000.0f}},
        {GAMEON, 2, {13}, {60000.0f}},
        {GAMEON, 1, {}, {}},
        {GAMEON, 0, {}, {}},
        {1, 10, {}, {}},   // warmup
        {2, 10, {}, {}},   // countdown
    };
    // The match starts now, so the warnings lie ahead and are not refused as past.
    match().matchStartTime = gameLocal.gameTime;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + " " + std::to_string(c.limit));
        match().GameState()->currentState = c.state;
        gameLocal.serverInfo.SetInt("si_timeLimit", c.limit);
        // Scheduling again replaces the earlier warnings.
        match().ScheduleTimeLimitWarnings();
        match().ScheduleTimeLimitWarnings();
        EXPECT_EQ(Queued(), c.sounds);
        // Bounded by both lengths, so a queue that is too short fails the check above without
        // being read past its end.
        for (size_t i = 0; i < c.at.size() && i < static_cast<size_t>(match().announcerQueue.Num()); i++) {
            EXPECT_EQ(match().announcerQueue[int(i)].time, c.at[i] + static_cast<float>(match().matchStartTime));
        }
        match().announcerQueue.Clear();
    }
}

// The server info again, with a time limit: on a client or a listen server in play a changed
// limit drops what was queued and warns for the new end; anything else leaves the queue alone.
TEST_F(MultiplayerGameFrameTest, ATimeLimitChangedInPlayMovesTheWarnings) {
    const struct {
        const char* what;
        bool client;
        int state;
        int limit;
        std::vector<int> sounds;
    } cases[] = {
        {"listen server in play", false, GAMEON, 5, {13}},
        {"client in play", true, GAMEON, 1, {}},
        {"same limit", true, GAMEON, 10, {21, 14, 13}},
        {"warmup", true, 1, 5, {21, 14, 13}},
    };
    // The role flags are global and the rows change them, so the server flag is kept to be put
    // back at the end.
    const bool wasServer = gameLocal.isServer;
    match().matchStartTime = gameLocal.gameTime;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gameLocal.isServer = !c.client;
        gameLocal.isClient = c.client;
        gameLocal.isListenServer = !c.client;
        match().GameState()->currentState = GAMEON;
        gameLocal.serverInfo.SetInt("si_timeLimit", 10);
        // Scheduled in play with a limit of 10, which queues 14 and 13. Sound 21, due after one
        // second, then goes in front of them.
        match().ScheduleTimeLimitWarnings();
        match().ScheduleAnnouncerSound(21, Now() + 1000);
        // The row's state is set after the scheduling, because a warmup would have queued no
        // warnings to be kept.
        match().GameState()->currentState = c.state;
        // A copy, so the match still holds the old limit when the new dictionary arrives and can
        // tell that it changed.
        hxDict info = gameLocal.serverInfo;
        info.SetInt("si_timeLimit", c.limit);
        gameLocal.SetServerInfoDict(&info);
        EXPECT_EQ(Queued(), c.sounds);
        if (c.sounds == std::vector<int>{13}) {
            // The new limit of five minutes puts the one-minute warning at 300000 - 60000 = 240000
            // after the match start.
            EXPECT_EQ(match().announcerQueue[0].time, static_cast<float>(match().matchStartTime) + 240000.0f);
        }
        match().announcerQueue.Clear();
    }
    gameLocal.isServer = wasServer;
    gameLocal.isClient = false;
    gameLocal.isListenServer = false;
}

// A tourney warns by the clock of the local player's arena, scheduled again when that player
// changes instance; the waiting room and an arena not playing get no warning.
TEST_F(MultiplayerGameFrameTest, TourneyTimeWarningsFollowTheLocalPlayersArena) {
    gameLocal.serverInfo.Set("si_gameType", "Tourney");
    match().SetGameType();
    // The game type number is set by hand along with the name in the server info.
    gameLocal.gameType = 2;
    wzTourneyGameState* tourney = match().TourneyState();
    ASSERT_NE(tourney, nullptr);
    tourney->currentState = GAMEON;
    gameLocal.serverInfo.SetInt("si_timeLimit", 10);
    match().matchStartTime = gameLocal.gameTime;
    const struct {
        const char* what;
        int arena;
        int arenaState;
        int mover;   // the slot that changes instance
        std::vector<int> sounds;
    } cases[] = {
        {"arena in play", 2, ARENA_STATE_GAMEON, 0, {14, 13}},
        {"arena in sudden death", 2, ARENA_STATE_SUDDENDEATH, 0, {14, 13}},
        {"arena not set up", 2, ARENA_STATE_NONE, 0, {}},
        {"arena done", 2, ARENA_STATE_DONE, 0, {}},
        {"waiting room", 8, ARENA_STATE_GAMEON, 0, {}},
        {"another player moves", 2, ARENA_STATE_GAMEON, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        match().announcerQueue.Clear();
        // Just arena 2 gets a state, so a warning can come from no other arena.
        for (int i = 0; i < wzTourneyGameState::MAX_ARENAS; i++) tourney->arenas[i].state = ARENA_STATE_NONE;
        tourney->arenas[2].state = c.arenaState;
        // The arena starts five seconds after the match, so the times checked below show whose
        // clock was used.
        tourney->arenas[2].matchStartTime = gameLocal.gameTime + 5000;
        players[0]->arena = c.mover == 0 ? c.arena : 0;
        players[1]->arena = c.mover == 1 ? c.arena : 0;
        // The change of instance is what schedules the warnings. When slot 1 moves, the local
        // player's clock is unchanged and the queue stays empty.
        players[c.mover]->SetInstance(c.arena);
        EXPECT_EQ(Queued(), c.sounds);
        if (Queued().size() == 2) {
            const float start = static_cast<float>(tourney->arenas[2].matchStartTime);
            EXPECT_EQ(match().announcerQueue[0].time, start + 300000.0f);
            EXPECT_EQ(match().announcerQueue[1].time, start + 540000.0f);
        }
        // Goes back to instance 0, so that the next row's move is a change again.
        players[c.mover]->SetInstance(0);
    }
}

TEST_F(MultiplayerGameFrameTest, InReviewTheTimeWarningsAreDroppedWithoutSound) {
    match().GameState()->currentState = REVIEW;
    match().ScheduleAnnouncerSound(14, Now());
    match().ScheduleAnnouncerSound(13, Now());
    match().ScheduleAnnouncerSound(3, Now());   // "you win" still plays
    EXPECT_EQ(PlayAll(), std::vector<std::string>{"announce_general_you_win"});
    EXPECT_EQ(match().currentAnnouncerSound, 3);
}

// The local player (slot 0) against its rivals, before and after, in game on.
TEST_F(MultiplayerGameFrameTest, DeathmatchLeadChangesAreAnnouncedToTheLocalPlayer) {
    const struct {
        const char* what;
        std::vector<int> before, after;
        int sound;   // -1 none
    } cases[] = {
        {"takes the lead", {1, 2, 0}, {3, 2, 0}, 21},
        {"breaks a tie at the top", {2, 2, 0}, {3, 2, 0}, 21},
        {"is tied at the top", {3, 2, 0}, {3, 3, 0}, 20},
        {"catches up to a tie", {1, 2, 0}, {2, 2, 0}, 20},
        {"loses the lead", {3, 2, 0}, {3, 4, 0}, 22},
        {"loses a shared lead", {2, 2, 0}, {2, 3, 0}, 22},
        {"stays behind", {0, 2, 0}, {1, 2, 0}, -1},
        {"stays ahead", {3, 2, 0}, {4, 2, 0}, -1},
    };
    match().GameState()->currentState = GAMEON;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Frags(c.before);
        // Lets the match take note of the standings before the change. Whatever this announces is
        // thrown away below, along with its end time, so the second frame starts without a playing
        // sound.
        match().CommonFrame();
        match().announcerQueue.Clear();
        match().currentAnnouncerSound = hxMultiplayerGame::ANNOUNCER_SOUND_NONE;
        match().announcerEndTime = 0.0f;
        Frags(c.after);
        // The announcement comes from the difference between this frame's standings and those of
        // the frame before.
        match().CommonFrame();
        EXPECT_EQ(match().currentAnnouncerSound, c.sound < 0 ? hxMultiplayerGame::ANNOUNCER_SOUND_NONE : c.sound);
    }
}

// With a limit of 10 a leader at 7 has three to go and gets sound 12, at 8 sound 11 and at 9 sound
// 10. At 6 it is too early, and staying at 9 does not repeat the warning.
TEST_F(MultiplayerGameFrameTest, NearingTheFragLimitIsAnnouncedAtThreeTwoAndOneToGo) {
    gameLocal.serverInfo.SetInt("si_fragLimit", 10);
    match().GameState()->currentState = GAMEON;
    const struct {
        int leaderBefore, leaderAfter;
        int warning;
    } cases[] = {{5, 6, -1}, {6, 7, 12}, {7, 8, 11}, {8, 9, 10}, {9, 9, -1}};
    for (const auto& c : cases) {
        // The local player keeps 0 frags and slot 1 leads before and after, so no change of lead
        // adds a sound of its own.
        Frags({0, c.leaderBefore, 0});
        match().CommonFrame();
        match().announcerQueue.Clear();
        match().currentAnnouncerSound = hxMultiplayerGame::ANNOUNCER_SOUND_NONE;
        Frags({0, c.leaderAfter, 0});
        match().CommonFrame();
        EXPECT_EQ(match().currentAnnouncerSound, c.warning < 0 ? hxMultiplayerGame::ANNOUNCER_SOUND_NONE : c.warning)
            << c.leaderBefore << " -> " << c.leaderAfter;
    }
    // Nothing is announced outside game on.
    match().GameState()->currentState = 1;
    // The same step from 6 to 7 that gave sound 12 above, now during warmup.
    Frags({0, 6, 0});
    match().CommonFrame();
    match().currentAnnouncerSound = hxMultiplayerGame::ANNOUNCER_SOUND_NONE;
    Frags({0, 7, 0});
    match().CommonFrame();
    EXPECT_EQ(match().currentAnnouncerSound, hxMultiplayerGame::ANNOUNCER_SOUND_NONE);
}

// Sound 27 is for team 0 taking the lead, 26 for team 1 and 25 for a tie. From 1:2 to 3:2 the lead
// changes hands without a tie in between and 27 is due. Extending a lead or moving from one tie to
// another is silent.
TEST_F(MultiplayerGameFrameTest, TeamLeadsAndTiesAreAnnounced) {
    gameLocal.gameType = 3;
    match().GameState()->currentState = GAMEON;
    const struct {
        int before0, before1, after0, after1;
        int sound;
    } cases[] = {
        {0, 0, 1, 0, 27}, {0, 0, 0, 1, 26}, {2, 1, 2, 2, 25}, {1, 2, 3, 2, 27}, {3, 2, 4, 2, -1}, {2, 2, 3, 3, -1},
    };
    for (const auto& c : cases) {
        match().teamScore[0] = c.before0;
        match().teamScore[1] = c.before1;
        match().CommonFrame();
        match().announcerQueue.Clear();
        match().currentAnnouncerSound = hxMultiplayerGame::ANNOUNCER_SOUND_NONE;
        match().teamScore[0] = c.after0;
        match().teamScore[1] = c.after1;
        match().CommonFrame();
        EXPECT_EQ(match().currentAnnouncerSound, c.sound < 0 ? hxMultiplayerGame::ANNOUNCER_SOUND_NONE : c.sound)
            << c.before0 << ":" << c.before1 << " -> " << c.after0 << ":" << c.after1;
    }
}

TEST_F(MultiplayerGameFrameTest, ATieAtTheTopHasNoFragLeaderAndHitsNoLimit) {
    gameLocal.serverInfo.SetInt("si_fragLimit", 10);
    const struct {
        std::vector<int> frags;
        int leader;   // slot, -1 none
        int limitHit;
        // Qualified are the players who share the top score: both at 10 in the first row, one
        // alone in the others.
        std::vector<bool> qualified;
    } cases[] = {
        {{10, 10, 5}, -1, -1, {true, true, false}},
        {{11, 10, 5}, 0, 0, {true, false, false}},
        {{4, 9, 5}, 1, -1, {false, true, false}},
    };
    for (const auto& c : cases) {
        Frags(c.frags);
        // Setting the frags does not sort the players. The leader and limit checks use the ranks,
        // so these are brought up to date first.
        match().UpdatePlayerRanks();
        hxPlayer* leader = match().FragLeader();
        EXPECT_EQ(leader, c.leader < 0 ? nullptr : players[c.leader]);
        // The limit needs a leader, so two players at 10 of 10 do not end the match and it goes on
        // until one is ahead.
        hxPlayer* hit = match().FragLimitHit();
        EXPECT_EQ(hit, c.limitHit < 0 ? nullptr : players[c.limitHit]);
        for (size_t i = 0; i < c.qualified.size(); i++) EXPECT_EQ(players[i]->suddenDeathQualified, c.qualified[i]);
    }
    // Team games look for the best player of the other team.
    gameLocal.gameType = 3;
    // The two best players are team mates, so their tie at 10 does not count and the 5 of the
    // other team is what they are compared with.
    players[0]->team = 0;
    players[1]->team = 0;
    players[2]->team = 1;
    Frags({10, 10, 5});
    match().UpdatePlayerRanks();
    EXPECT_NE(match().FragLeader(), nullptr);
    // No new ranking is needed after this. The team is read when the leader is asked for, and the
    // tie at 10 is now between teams.
    players[1]->team = 1;
    EXPECT_EQ(match().FragLeader(), nullptr);
}

TEST_F(MultiplayerGameFrameTest, TheTimeLimitCountsFromTheMatchStart) {
    match().matchStartTime = 5000;
    const struct {
        int limit, time;
        bool hit;
    } cases[] = {{0, 100000000, false}, {1, 64999, false}, {1, 65000, true}, {3, 185000, true}};
    for (const auto& c : cases) {
        gameLocal.serverInfo.SetInt("si_timeLimit", c.limit);
        gameLocal.gameTime = c.time;
        EXPECT_EQ(match().TimeLimitHit(), c.hit) << c.limit << " " << c.time;
    }
}

TEST_F(MultiplayerGameFrameTest, WarmupTextsSayWhatKeepsTheMatchFromStarting) {
    // Just these two texts are known to the language table, so the other messages come back as
    // their own identifiers.
    TestCommon().languageStrings = {{"#str_107732", "Waiting for %d more %s"}, {"#str_107710", "Press %s %d"}};
    gameLocal.serverInfo.SetInt("si_useReady", 1);
    const struct {
        const char* what;
        int gameType, minPlayers, inGame;
        bool allReady;
        bool result;
        // Two of a minimum of five leave three to wait for. With the minimum at 0 a single player
        // still has to wait for a second.
        const char* text;
    } cases[] = {
        {"one player of two", 1, 0, 1, true, false, "#str_107674"},
        {"two of five", 1, 5, 2, true, false, "Waiting for 3 more %s"},
        {"an empty team", 3, 0, 3, true, false, "#str_107675"},
        {"not everybody ready", 1, 0, 3, false, false, "Press  %d"},
        {"everybody ready", 1, 0, 3, true, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gameLocal.gameType = c.gameType;
        gameLocal.serverInfo.SetInt("si_minPlayers", c.minPlayers);
        for (int i = 0; i < 3; i++) {
            match().inGame[i] = i < c.inGame;
            // When not everybody is ready, slot 1 alone is, so one ready player must not be
            // enough.
            players[i]->ready = c.allReady || i == 1;
            // Everybody is on team 0, which in the team game type leaves the other team empty,
            // however many are in the game.
            players[i]->team = 0;
        }
        // Starts with a text, so the last row shows that a ready match empties it and does not
        // just leave it alone.
        hxStr text("stale");
        EXPECT_EQ(match().AllPlayersReady(&text), c.result);
        EXPECT_STREQ(text.Text(), c.text);
    }
}

TEST_F(MultiplayerGameFrameTest, AServerWhoseDedicatedSettingChangedRestartsItself) {
    cmdSystem->RunBuffer();   // what earlier frames left
    // Takes the place of the real command for this test, so a restart is noted down and not
    // carried out.
    cmdSystem->AddCommand("spawnServer", RecordCommand, CMDFLAG_SYSTEM, "test");
    cvarSystem->SetCVarInteger("net_serverDedicated", 0);
    ranCommands.clear();
    // The server info now says 1 while the console variable says 0, and this difference is what
    // asks for the restart.
    gameLocal.serverInfo.Set("net_serverDedicated", "1");
    match().CommonFrame();
    // The frame just buffers the command. It runs, and is recorded, when the buffer is worked off.
    cmdSystem->RunBuffer();
    EXPECT_EQ(ranCommands, std::vector<std::string>{"spawnServer"});
    gameLocal.serverInfo.Set("net_serverDedicated", "0");
    ranCommands.clear();
    match().CommonFrame();
    cmdSystem->RunBuffer();
    EXPECT_TRUE(ranCommands.empty());
    cmdSystem->RemoveCommand("spawnServer");
}

TEST_F(MultiplayerGameFrameTest, ThePlaceNoticeShowsOnceOnTheLocalHud) {
    TestCommon().languageStrings = {{"#str_107690", "2nd place with"}};
    Frags({3, 5, 1});
    match().rankNoticeEntity.Set(players[0]);
    match().CommonFrame();
    // The result is ^1 followed by the text that starts with 2nd, not a ^12. The 3 at the end is
    // the player's own frag count, which puts him behind the 5 of slot 1.
    EXPECT_STREQ(MpHud(0)->state.GetString("main_notice_text"), "^12nd place with 3");
    // Showing the notice clears the entity, so the next frame has nothing to show.
    EXPECT_EQ(match().rankNoticeEntity.GetEntity(), nullptr);
}

TEST_F(MultiplayerGameFrameTest, SimpleItemsSwitchEveryItemButTheFlags) {
    hxItem* item = Spawn<hxItem>({{"mtr_simple_icon", "icons/armor"}});
    wzItemCTFFlag* flag = Spawn<wzItemCTFFlag>();
    hxItem* dropped = Spawn<hxItem>({{"dropped", "1"}});
    ASSERT_NE(item, nullptr);
    ASSERT_NE(flag, nullptr);
    ASSERT_NE(dropped, nullptr);
    // An unusual value, so finding it in both shader parameters shows that they were filled from
    // this field.
    item->simpleIconScale = 12.0f;
    // Setting the variable marks it as modified. The frame acts on that mark and clears it, so the
    // items are switched once and not every frame.
    g_simpleItems.SetInteger(1);
    match().CommonFrame();
    EXPECT_FALSE(g_simpleItems.IsModified());
    EXPECT_TRUE(item->simpleItem);
    EXPECT_EQ(item->renderEntity.shaderParms[8], 12.0f);
    EXPECT_EQ(item->renderEntity.shaderParms[9], 12.0f);
    EXPECT_TRUE(item->renderEntity.noShadow);
    EXPECT_TRUE(item->itemPhysics.DropToFloorPending());
    // An item that was dropped in play is not sent to the floor again by the switch.
    EXPECT_FALSE(dropped->itemPhysics.DropToFloorPending());
    EXPECT_FALSE(flag->simpleItem);
    g_simpleItems.SetInteger(0);
    match().CommonFrame();
    EXPECT_FALSE(item->simpleItem);
    // The test spawned these three itself and removes them itself.
    delete item;
    delete flag;
    delete dropped;
}

TEST_F(MultiplayerGameFrameTest, TheServerFrameMarksThePureFlagAndRefreshesPingsEachSecond) {
    // The warmup holds (too few players), so the match does not restart the map under the test.
    gameLocal.serverInfo.Set("si_minPlayers", "32");
    match().pureReady = false;
    // A next update at time 0 is already due, so the first frame refreshes the pings.
    match().nextPingUpdateTime = 0;
    // A value that the refresh has to overwrite. Setting it again further down shows that a frame
    // half a second later leaves the pings alone.
    match().playerState[1].ping = 77;
    match().RunFrame();
    EXPECT_TRUE(match().pureReady);
    EXPECT_EQ(match().playerState[1].ping, 0);   // as the network reports it
    EXPECT_EQ(match().nextPingUpdateTime, gameLocal.gameTime + 1000);
    match().playerState[1].ping = 77;
    gameLocal.gameTime += 500;
    match().RunFrame();
    EXPECT_EQ(match().playerState[1].ping, 77);
}

// Each light follows the last carrier in slot order of the first powerup it shows; a light
// without a carrier leaves the render world.
TEST_F(MultiplayerGameFrameTest, CarrierLightsFollowTheirCarriersAndGoWithThem) {
    hxLightDefRenderWorld world;
    // The render world has to be in place before the reset and the update, so that the lights are
    // created in the recorder.
    gameLocal.renderWorld = &world;
    gameLocal.isLastFrame = true;
    match().Reset();
    // This player carries two powerups but gets one light, for the flag. The haste light therefore
    // belongs to slot 2 and is created in third place.
    players[0]->inventory.powerups = (1 << 4) | (1 << 1);   // team 0's flag wins over haste
    players[1]->inventory.powerups = 1 << 15;                // damage boost: light 2
    players[2]->inventory.powerups = 1 << 1;                 // haste: light 3
    match().UpdatePowerupLights();
    EXPECT_EQ(world.calls, (std::vector<std::string>{"create 0", "create 1", "create 2"}));
    // The index is the kind of light, the value its handle in the render world. Handles are given
    // out in the order of creation, so light 2 has handle 1, and -1 means that the light does not
    // exist.
    EXPECT_EQ(match().powerupLightHandles[0], 0);
    EXPECT_EQ(match().powerupLightHandles[2], 1);
    EXPECT_EQ(match().powerupLightHandles[3], 2);
    EXPECT_EQ(match().powerupLightHandles[1], -1);
    // The light stands 20 units above its carrier's origin.
    EXPECT_EQ(world.lights[2].origin, players[2]->physics->OriginOf() + hxVec3(0, 0, 20));
    EXPECT_EQ(world.lights[1].shaderParms[1], 128.0f / 255.0f);
    world.calls.clear();
    // Without its carrier the damage light is freed in the same update in which the other two are
    // moved.
    players[1]->inventory.powerups = 0;
    match().UpdatePowerupLights();
    EXPECT_EQ(world.calls, (std::vector<std::string>{"update 0", "free 1", "update 2"}));
    EXPECT_EQ(match().powerupLightHandles[2], -1);
    // Only the frame that is drawn moves them.
    world.calls.clear();
    gameLocal.isLastFrame = false;
    match().UpdatePowerupLights();
    EXPECT_TRUE(world.calls.empty());
    // The map's end frees what is left.
    match().Clear();
    // Handle 1 was freed before and must not be freed a second time.
    EXPECT_EQ(world.calls, (std::vector<std::string>{"free 0", "free 2"}));
    // The recorder is a local of this test, so the game must not be left pointing at it.
    gameLocal.renderWorld = nullptr;
}

// With fewer than two players a started match goes to review, but not before its time is up. Two
// players keep it going even past the limit, and a tourney's countdown falls back to warmup at any
// time.
TEST_F(MultiplayerGameFrameTest, AStartedMatchWithoutEnoughPlayersEndsOnlyPastItsTimeLimit) {
    gameLocal.serverInfo.SetInt("si_timeLimit", 1);
    match().matchStartTime = 0;
    const struct {
        const char* type;
        int state, inGame;
        bool pastLimit;
        int expected;
    } cases[] = {
        {"DM", GAMEON, 1, true, REVIEW},
        {"DM", GAMEON, 1, false, GAMEON},
        {"DM", GAMEON, 2, true, GAMEON},
        {"DM", 4, 1, true, REVIEW},    // sudden death
        {"DM", 2, 1, true, REVIEW},    // countdown
        {"DM", 1, 1, true, 1},         // warmup waits anyway
        {"Tourney", 2, 1, false, 1},   // back to warmup, limit or not
        {"Tourney", GAMEON, 2, true, GAMEON},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " state " + std::to_string(c.state) + " in game " +
                     std::to_string(c.inGame) + (c.pastLimit ? " past" : " before") + " the limit");
        gameLocal.serverInfo.Set("si_gameType", c.type);
        match().SetGameType();
        ASSERT_NE(match().GameState(), nullptr);
        match().GameState()->currentState = c.state;
        for (int i = 0; i < 3; i++) match().inGame[i] = i < c.inGame;
        // With a start at 0 and a limit of one minute, 60000 is the first moment that counts as
        // past the limit.
        gameLocal.gameTime = c.pastLimit ? 60000 : 1000;
        match().CheckAbortGame();
        EXPECT_EQ(match().GameState()->currentState, c.expected);
    }
}

// The rows differ in how the request is made: as a pending respawn that the check finds itself, or
// as a player handed to it. Warmup, countdown and play let a player in who is in the game and on a
// team. A deathmatch in sudden death also asks for the qualification, a team game does not, and
// review and next game take nobody.
TEST_F(MultiplayerGameFrameTest, ARequestToPlayIsGrantedOnlyWhereTheMatchStateHasRoomForIt) {
    const struct {
        const char* type;
        int state;
        int team;
        bool qualified, inGame, given;
        bool plays;
    } cases[] = {
        {"DM", 1, 0, false, true, false, true},        // warmup
        {"DM", 2, 0, false, true, false, true},        // countdown
        {"DM", GAMEON, 0, false, true, false, true},
        {"DM", GAMEON, 0, false, false, false, false},  // not yet in the game
        {"DM", 4, 0, true, true, false, true},          // sudden death keeps its leaders
        {"DM", 4, 0, false, true, false, false},        // and only them
        {"Team DM", 4, 1, false, true, false, true},    // a team's sudden death takes everyone
        {"Team DM", GAMEON, -1, false, true, false, false},
        {"DM", REVIEW, 0, false, true, false, false},
        {"DM", 6, 0, false, true, false, false},        // next game
        {"DM", 1, 0, false, true, true, true},          // a new game's player, asked or not
        {"Tourney", GAMEON, 0, false, true, false, false},  // its arena is not playing
    };
    hxPlayer* charlie = players[2];
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " state " + std::to_string(c.state) + " team " + std::to_string(c.team) +
                     (c.qualified ? " qualified" : "") + (c.inGame ? "" : " not in game") + (c.given ? " given" : ""));
        gameLocal.serverInfo.Set("si_gameType", c.type);
        match().SetGameType();
        ASSERT_NE(match().GameState(), nullptr);
        match().GameState()->currentState = c.state;
        // The other two players get no pending request, so the outcome depends on slot 2 alone.
        for (int i = 0; i < 3; i++) {
            match().inGame[i] = true;
            players[i]->respawnPending = false;
            players[i]->wantSpectate = false;
        }
        // After the loop, which has just put everybody in the game.
        match().inGame[2] = c.inGame;
        charlie->spectating = true;
        // A player who is handed over has no request pending, so the last deathmatch row shows
        // that being passed in is enough.
        charlie->respawnPending = !c.given;
        charlie->team = c.team;
        charlie->arena = 0;
        charlie->suddenDeathQualified = c.qualified;
        match().CheckRespawns(c.given ? charlie : nullptr);
        // Being let in shows as the end of spectating, which was set above for each row.
        EXPECT_EQ(!charlie->spectating, c.plays);
    }
}
