// A player talking to an AI: the follow toggle with its lines, the talk lines in stages with the
// per-team pause, the busy lines up to the first missing one, and what keeps the AI silent.
#include "matchmod/player/Player.h"
#include "matchmod/ai/AI.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "tests/support/MediaRecorders.h"

#include <string>

namespace {

class AITalkTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        aiRegistry.Clear();
        gameLocal.gameTime = 10000;
        for (const char* line : {"line_follow", "line_stop", "line_primary", "line_calm_primary", "line_loop1",
                                 "line_busy1", "line_busy2"}) {
            media.DefineSound(line, "{ sound/vo/line.wav }");
        }
        savedDecls = declManager;
        gameLocal.spawnArgs.Set("name", "player1");
        user = Spawn<hxPlayer>();
    }
    void TearDown() override {
        declManager = savedDecls;
        aiRegistry.Shutdown();
        EntityFixture::TearDown();
    }
    hxAI* Talker(const char* name, int state, std::initializer_list<std::pair<const char*, const char*>> pairs = {}) {
        gameLocal.spawnArgs.Set("name", name);
        hxAI* ai = Spawn<hxAI>(pairs);
        if (ai == nullptr) return nullptr;
        ai->team = 0;
        ai->talkState = state;
        return ai;
    }
    // The line the talk spoke, "" for none.
    std::string Talk(hxAI* ai) {
        media.finds.clear();
        declManager = &media;
        ai->SetLeaderAndSpeak(user);
        declManager = savedDecls;
        for (const std::string& find : media.finds) {
            if (find.rfind("sound ", 0) == 0) return find.substr(6);
        }
        return "";
    }

    hxMediaDeclManager media;
    hxDeclManager* savedDecls = nullptr;
    hxPlayer* user = nullptr;
};

TEST_F(AITalkTest, TalkingTwiceTogglesTheLeaderEachWithItsLine) {
    hxAI* ai = Talker("buddy", TALKSTATE_FOLLOW, {{"lipsync_follow1", "line_follow"}, {"lipsync_stopfollow1", "line_stop"}});
    ASSERT_TRUE(ai && user);
    EXPECT_EQ(Talk(ai), "line_follow");
    EXPECT_EQ(ai->leader.GetEntity(), user);
    EXPECT_EQ(Talk(ai), "line_stop");
    EXPECT_EQ(ai->leader.GetEntity(), nullptr);
    // Scripted, a follower answers as a busy AI: without busy lines it says nothing, ever again.
    ai->aifl.scripted = true;
    EXPECT_EQ(Talk(ai), "");
    EXPECT_EQ(ai->leader.GetEntity(), nullptr);
    EXPECT_EQ(ai->busyCount, 999);
}

TEST_F(AITalkTest, TalkLinesGoByStageAndOnlyOneAITeamAnswersInTwoSeconds) {
    // Only "primary": the first talk answers, the second climbs to 3 past the missing stages.
    hxAI* ai = Talker("talker", TALKSTATE_TALK, {{"lipsync_talk_primary", "line_primary"}});
    hxAI* other = Talker("other", TALKSTATE_TALK, {{"lipsync_talk_primary", "line_primary"}});
    ASSERT_TRUE(ai && other && user);
    EXPECT_EQ(Talk(ai), "line_primary");
    EXPECT_EQ(ai->talkCount, 1);
    EXPECT_EQ(ai->talkTarget.GetEntity(), user);
    EXPECT_EQ(aiRegistry.nextTalkTime[0], gameLocal.gameTime + 2000);
    gameLocal.gameTime += 1999;
    EXPECT_EQ(Talk(other), "");
    EXPECT_EQ(other->talkCount, 0);
    gameLocal.gameTime += 1;
    EXPECT_EQ(Talk(ai), "");
    EXPECT_EQ(ai->talkCount, 3);
    gameLocal.gameTime += 2000;
    EXPECT_EQ(Talk(ai), "");   // the counts never go back
    EXPECT_EQ(ai->talkCount, 3);

    // The passive prefix's key wins over the plain one; the loop line has the loop number.
    hxAI* calm = Talker("calm", TALKSTATE_TALK, {{"lipsync_calm_talk_primary", "line_calm_primary"},
                                                 {"lipsync_talk_primary", "line_primary"},
                                                 {"lipsync_talk_loop1", "line_loop1"}});
    ASSERT_NE(calm, nullptr);
    calm->passive.prefix = "calm_";
    gameLocal.gameTime += 2000;
    EXPECT_EQ(Talk(calm), "line_calm_primary");
    gameLocal.gameTime += 2000;
    EXPECT_EQ(Talk(calm), "line_loop1");
    EXPECT_EQ(calm->talkCount, 3);
}

TEST_F(AITalkTest, BusyLinesStopAtTheFirstMissingOneAndSilenceHoldsEveryAnswer) {
    hxAI* ai = Talker("busy", TALKSTATE_BUSY, {{"lipsync_busy_1", "line_busy1"}, {"lipsync_busy_2", "line_busy2"}});
    ASSERT_TRUE(ai && user);
    EXPECT_EQ(Talk(ai), "line_busy1");
    EXPECT_EQ(Talk(ai), "line_busy2");
    EXPECT_EQ(Talk(ai), "");
    EXPECT_EQ(ai->busyCount, 999);

    hxAI* quiet = Talker("quiet", TALKSTATE_BUSY, {{"lipsync_busy_1", "line_busy1"}});
    ASSERT_NE(quiet, nullptr);
    const struct {
        const char* what;
        void (*set)(hxAI*, bool);
    } holds[] = {
        {"dead", [](hxAI* a, bool on) { a->aifl.dead = on; }},
        {"in an action", [](hxAI* a, bool on) { a->aifl.action = on; }},
        {"speaking", [](hxAI* a, bool on) { a->speakTime = on ? gameLocal.gameTime + 1 : 0; }},
        {"hidden", [](hxAI* a, bool on) { a->SetFlag(EF_HIDDEN, on); }},
    };
    for (const auto& hold : holds) {
        hold.set(quiet, true);
        EXPECT_EQ(Talk(quiet), "") << hold.what;
        EXPECT_EQ(quiet->busyCount, 0) << hold.what;
        hold.set(quiet, false);
    }
    EXPECT_EQ(Talk(quiet), "line_busy1");
}

// A line naming no sound plays the default one and counts as spoken.
TEST_F(AITalkTest, ALineNamingNoSoundPlaysTheDefaultOne) {
    hxAI* ai = Talker("mute", TALKSTATE_TALK, {{"snd_line", "no_such_line"}});
    ASSERT_NE(ai, nullptr);
    media.makesDefaults = true;
    declManager = &media;
    const bool spoke = ai->Speak("snd_line", false);
    declManager = savedDecls;
    EXPECT_TRUE(spoke);
    EXPECT_TRUE(media.Found("sound no_such_line"));
    EXPECT_EQ(ai->speakTime, gameLocal.gameTime);
}

}  // namespace
