// The facial animation system: phoneme tokens read by position, the frame sets and their
// buckets, viseme files whole, truncated and reloaded, and a head speaking a line: emotions,
// phrase markers and visemes on its channels, the end of the line and a phoneme that is missing.
#include "matchmod/anim/LipSync.h"

#include "baselib/containers/CmdArgs.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/anim/DeclModelDef.h"
#include "matchmod/ai/AI.h"
#include "tests/matchmod/TestMaps.h"
#include "tests/matchmod/af/AFFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char* const VISEMES = "visemes {\n"
                            "\tAA, 3, 100, 80\n"
                            "\tAA, 4, 100, 40\n"
                            "\tAA, 5, 100, 10\n"
                            "\tp, 7, 40, 100\n"
                            "\tm, 0, 0, 10\n"
                            "\tz, 130, 0, 10\n"
                            "}\n";

class LipSyncTest : public AFFixture {
protected:
    void SetUp() override {
        AFFixture::SetUp();
        lipSyncData.CreateTables();
        TestFileSystem().Put("lipsync/test.viseme", VISEMES);
        fas_threshhold0.SetInteger(60);
        fas_threshhold1.SetInteger(30);
        fas_intensityBias.SetInteger(0);
        fas_timeOffset.SetInteger(50);
        fas_blendBias.SetFloat(1.5f);
    }
    void TearDown() override {
        fas_threshhold0.SetInteger(60);
        fas_timeOffset.SetInteger(50);
        FAS_Shutdown();
        lipSyncData.FreeTables();
        AFFixture::TearDown();
    }
    static bool Printed(const std::string& text) { return TestCommon().printed.find(text) != std::string::npos; }
    // A head of the figure skeleton with a 130-frame "lipsync" anim and two emotions.
    hxAFAttachment* Head() {
        TestFileSystem().Put("anim/fig_lips.md5anim", FigureClip(130, 0.0f).Text());
        skeleton->Add("talker", FigureJoints(),
                      "anim lipsync anim/fig_lips.md5anim\nanim emotion_idle anim/fig_rise.md5anim\n"
                      "anim emotion_happy anim/fig_pose.md5anim\n");
        return Spawn<hxAFAttachment>({{"name", "talker"}, {"model", "talker"}, {"uses_lip_syncing", "1"}});
    }
    static int ChannelAnim(hxAFAttachment* head, int channel) {
        const hxAnimBlend* blend = head->AnimatorOf()->CurrentAnim(channel);
        return blend != nullptr ? blend->AnimIndex() : 0;
    }
};

TEST_F(LipSyncTest, PhonemeTokensAreReadByPosition) {
    struct Case {
        const char* token;
        int bias;
        const char* name;
        int durationMs;
        int intensity;
    };
    const Case cases[] = {
        {"AA5m", 0, "AA", 50, 48},  {"p12z", 0, "p", 120, 100}, {"AA5m", 7, "AA", 50, 55},
        {"m3", 0, "m", 30, -388},   {"A", 0, "A", 0, -388},     {"", 0, "", 0, -388},
        {"kxa", 0, "k", 0, 0},      {"e99b", 0, "e", 990, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        const wzPhonemeToken t = ParsePhonemeToken(c.token, c.bias);
        EXPECT_STREQ(t.name, c.name);
        EXPECT_EQ(t.durationMs, c.durationMs);
        EXPECT_EQ(t.intensity, c.intensity);
    }
}

TEST_F(LipSyncTest, FrameSetsKeepChainsSortedAndReplaceByName) {
    // The bucket: signed character codes times 119 plus their position, low eight bits.
    EXPECT_EQ(wzVisemeSet::Bucket("ab"), ('a' * 119 + 'b' * 120) & 255);
    EXPECT_EQ(wzVisemeSet::Bucket(""), 0);
    EXPECT_EQ(wzVisemeSet::Bucket("\xff"), (-1 * 119) & 255);
    wzVisemeSet set;
    // Names of one bucket, given out of order, found all the same.
    std::vector<std::string> same;
    const int bucket = wzVisemeSet::Bucket("aa");
    for (char a = 'a'; a <= 'z' && same.size() < 3; a++) {
        for (char b = 'a'; b <= 'z' && same.size() < 3; b++) {
            const std::string name{a, b};
            if (wzVisemeSet::Bucket(name.c_str()) == bucket) same.push_back(name);
        }
    }
    ASSERT_GE(same.size(), 2u);
    for (auto it = same.rbegin(); it != same.rend(); ++it) set.Set(it->c_str(), 1, 2);
    for (const std::string& name : same) EXPECT_NE(set.Find(name.c_str()), nullptr) << name;
    set.Set(same[0].c_str(), 9, 10);
    EXPECT_EQ(set.Num(), int(same.size()));
    EXPECT_EQ(set.Find(same[0].c_str())->frame, 9);
    // Names compare with case.
    EXPECT_EQ(set.Find("AA"), nullptr);
}

TEST_F(LipSyncTest, AVisemeFileFillsTheSetsByIntensityAndReloadsWithNewThresholds) {
    ASSERT_TRUE(FAS_Init("test"));
    EXPECT_STREQ(hxVisemeSetName.Text(), "test");
    EXPECT_TRUE(Printed("Loading viseme file: test"));
    // 80 above 60: set 0; 40 above 30: set 1; 10 and exactly 60 nowhere higher: set 2, set 1.
    EXPECT_EQ(lipSyncData.Find("AA", 80)->frame, 3);
    EXPECT_EQ(lipSyncData.Find("AA", 60)->frame, 4);
    EXPECT_EQ(lipSyncData.Find("AA", 5)->frame, 5);
    EXPECT_EQ(lipSyncData.Find("p", 100)->blendTime, 40);
    EXPECT_EQ(lipSyncData.Find("p", 10), nullptr);

    fas_threshhold0.SetInteger(90);
    FAS_ReloadCommand(hxCmdArgs());
    // The 80 entry falls to set 1 now, where the 40 entry after it replaces it.
    EXPECT_EQ(lipSyncData.FrameSet(0).Find("AA"), nullptr);
    EXPECT_EQ(lipSyncData.FrameSet(1).Find("AA")->frame, 4);
    EXPECT_EQ(lipSyncData.FrameSet(0).Find("p")->frame, 7);

    // A file cut short keeps what it read; one that is missing or opens wrongly loads nothing.
    TestFileSystem().Put("lipsync/cut.viseme", "visemes {\n\tp, 7, 40, 100\n\tm, 2");
    EXPECT_FALSE(FAS_LoadVisemes("cut"));
    EXPECT_NE(lipSyncData.FrameSet(0).Find("p"), nullptr);
    EXPECT_FALSE(FAS_LoadVisemes("none"));
    EXPECT_EQ(lipSyncData.FrameSet(0).Num(), 0);
    TestFileSystem().Put("lipsync/bad.viseme", "phonemes {\n}\n");
    EXPECT_FALSE(FAS_LoadVisemes("bad"));
    FAS_Shutdown();
    EXPECT_STREQ(hxVisemeSetName.Text(), "");
    // The tables go with the command; the next game's Init makes them again.
    EXPECT_FALSE(lipSyncData.TablesExist());
}

TEST_F(LipSyncTest, AHeadSpeaksALineAndReturnsToIdle) {
    ASSERT_TRUE(FAS_LoadVisemes("test"));
    hxAFAttachment* head = Head();
    ASSERT_NE(head, nullptr);
    hxAnimator* animator = head->AnimatorOf();
    const int idle = animator->FindAnim("emotion_idle");
    const int happy = animator->FindAnim("emotion_happy");
    ASSERT_NE(head->LipSyncAnim(), 0);
    skeleton->decls.DefineLipSync("line", "english", "{ happy } < intro > AA9m p5z", "Hello.");

    gameLocal.gameTime = 1000;
    EXPECT_EQ(head->BeginLipSyncPhrase("line"), 0);   // the test sounds have no length
    ASSERT_NE(head->LipSyncPhrase(), nullptr);
    EXPECT_EQ(ChannelAnim(head, ANIMCHANNEL_HEAD), idle);

    head->UpdateLipSync();
    const wzLipSyncPhrase* phrase = head->LipSyncPhrase();
    ASSERT_NE(phrase, nullptr);
    EXPECT_EQ(phrase->events, LIPSYNC_EMOTION | LIPSYNC_PHRASE | LIPSYNC_PHONEME);
    EXPECT_STREQ(phrase->phraseName.Text(), "intro");
    // Intensity 48 ('m') is above 30 but not 60: frame set 1.
    EXPECT_EQ(phrase->visemeFrame, 4);
    // AA9m: 90 ms from the start; the blend is 100 x 1.5.
    EXPECT_EQ(phrase->cursorTime, 1090);
    EXPECT_EQ(phrase->blendTime, 150);
    EXPECT_EQ(ChannelAnim(head, ANIMCHANNEL_HEAD), happy);
    EXPECT_EQ(ChannelAnim(head, ANIMCHANNEL_EYELIDS), happy);
    EXPECT_EQ(ChannelAnim(head, ANIMCHANNEL_TORSO), head->LipSyncAnim());

    // p5z starts at 1090, read once the game time is 50 before it.
    gameLocal.gameTime = 1039;
    head->UpdateLipSync();
    EXPECT_EQ(head->LipSyncPhrase()->events, 0);
    gameLocal.gameTime = 1040;
    head->UpdateLipSync();
    EXPECT_EQ(head->LipSyncPhrase()->events, LIPSYNC_PHONEME);
    EXPECT_EQ(head->LipSyncPhrase()->previousFrame, 4);
    EXPECT_EQ(head->LipSyncPhrase()->visemeFrame, 7);

    // Past its end the line is over: frame 0 and the idle emotion.
    gameLocal.gameTime = 1200;
    head->UpdateLipSync();
    EXPECT_EQ(head->LipSyncPhrase(), nullptr);
    EXPECT_EQ(ChannelAnim(head, ANIMCHANNEL_HEAD), idle);
    EXPECT_EQ(ChannelAnim(head, ANIMCHANNEL_EYELIDS), idle);

    // An empty name resets and answers 0.
    EXPECT_EQ(head->BeginLipSyncPhrase(""), 0);
    EXPECT_EQ(head->LipSyncPhrase(), nullptr);
}

TEST_F(LipSyncTest, AMissingPhonemeOrAMarkerAtTheEndEndsTheLine) {
    ASSERT_TRUE(FAS_LoadVisemes("test"));
    hxAFAttachment* head = Head();
    ASSERT_NE(head, nullptr);
    struct Case {
        const char* phonemes;
        const char* message;
    };
    const Case cases[] = {
        {"AA5m q5m", "FAS: Failed to find phoneme q intensity 48"},
        {"AA5m <", "Failed to parse phrase from phoneme string"},
        {"AA5m {", "Failed to parse emotion from phoneme string"},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phonemes);
        TestCommon().Clear();
        skeleton->decls.DefineLipSync("broken", "english", c.phonemes);
        gameLocal.gameTime = 2000;
        head->BeginLipSyncPhrase("broken");
        gameLocal.gameTime = 2100;
        head->UpdateLipSync();
        EXPECT_EQ(head->LipSyncPhrase(), nullptr);
        if (c.message != nullptr) {
            EXPECT_TRUE(Printed(c.message));
        }
    }
}

}  // namespace

// ---- Speech starting the phrase ------------------------------------------------------------------

class LipSyncSpeechTest : public LipSyncTest {
protected:
    void SetUp() override {
        LipSyncTest::SetUp();
        ASSERT_TRUE(FAS_LoadVisemes("test"));
        TestFileSystem().Put("anim/fig_lips.md5anim", FigureClip(130, 0.0f).Text());
        skeleton->Add("talker", FigureJoints(),
                      "anim lipsync anim/fig_lips.md5anim\nanim emotion_idle anim/fig_rise.md5anim\n");
        decls.DefineEntity("head_talker", {{"spawnclass", "hxAFAttachment"}, {"model", "talker"},
                                           {"uses_lip_syncing", "1"}});
        skeleton->decls.DefineLipSync("line_hello", "english", "AA9m p5z", "Hello.");
        gameLocal.gameTime = 2000;
    }
    static hxAFAttachment* HeadOf(hxActor* actor) {
        hxEntity* head = actor != nullptr ? actor->Head() : nullptr;
        return head != nullptr && head->IsType(hxAFAttachment::Type) ? static_cast<hxAFAttachment*>(head) : nullptr;
    }
};

TEST_F(LipSyncSpeechTest, AnAIsVoiceLineMovesItsHeadsMouth) {
    hxAI* ai = Spawn<hxAI>({{"name", "speaker"}, {"model", "fig"}, {"joint_head", "head"},
                            {"def_head", "head_talker"}, {"lipsync_hello", "line_hello"}});
    ASSERT_NE(ai, nullptr) << TestCommon().LastErrorText();
    hxAFAttachment* head = HeadOf(ai);
    ASSERT_NE(head, nullptr);
    ASSERT_NE(head->LipSyncAnim(), 0);
    EXPECT_EQ(head->LipSyncPhrase(), nullptr);

    ASSERT_TRUE(ai->Speak("lipsync_hello", false));
    ASSERT_NE(head->LipSyncPhrase(), nullptr);
    // The line ends when its sound does: the test sounds have no length.
    EXPECT_EQ(ai->speakTime, 2000);
    head->UpdateLipSync();
    EXPECT_EQ(ChannelAnim(head, ANIMCHANNEL_TORSO), head->LipSyncAnim());

    // The actor's own entry point speaks through the same head; no head, no phrase.
    EXPECT_EQ(ai->BeginLipSyncPhrase(""), 0);
    EXPECT_EQ(head->LipSyncPhrase(), nullptr);
    hxActor* headless = Spawn<hxActor>({{"name", "mute"}});
    ASSERT_NE(headless, nullptr);
    EXPECT_EQ(headless->BeginLipSyncPhrase("line_hello"), 0);
}

TEST_F(LipSyncTest, ReloadingReadsTheTestCharactersGeneratedVisemes) {
    TestFileSystem().Put("lipsync/testchar.viseme", TestMapText("lipsync/testchar.viseme"));
    ASSERT_TRUE(FAS_Init("testchar"));
    const wzViseme* strong = lipSyncData.FrameSet(0).Find("AA");
    ASSERT_NE(strong, nullptr);
    const int frame = strong->frame;
    EXPECT_NE(lipSyncData.FrameSet(2).Find("AA"), nullptr);
    // With the first threshold above every entry, the strong entries land in the middle set.
    fas_threshhold0.SetInteger(100);
    FAS_ReloadCommand(hxCmdArgs());
    EXPECT_STREQ(hxVisemeSetName.Text(), "testchar");
    EXPECT_EQ(lipSyncData.FrameSet(0).Num(), 0);
    ASSERT_NE(lipSyncData.FrameSet(1).Find("AA"), nullptr);
    EXPECT_EQ(lipSyncData.FrameSet(1).Find("AA")->frame, frame);
}
