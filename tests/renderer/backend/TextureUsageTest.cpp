// Texture-usage tracking: start only when asked, updates in increasing time only, the runs of
// the log with their eight-digit starts and lengths, a run to the last update, and the names.
#include "framework/console/CVar.h"
#include "renderer/backend/TextureUsage.h"
#include "tests/renderer/image/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <string>

// Drives the shared textureUsage tracker through Track, whose first argument picks the step: 0
// starts a run, 1 records an update, 2 stops it and writes the log. Tests raise bindCount on two
// loaded images between updates, then read the log back from the test file system and the messages
// from the printed text. The tracker outlives each fixture, so SetUp sets the variable that
// permits a start and TearDown ends a run left open before clearing it.
extern hxCVar r_trackTextureUsage;

namespace {

class TextureUsageTest : public ImageManagerFixture {
protected:
    void SetUp() override {
        ImageManagerFixture::SetUp();
        TestFileSystem().Put("textures/one.tga", Tga(4, 4));
        TestFileSystem().Put("textures/two.tga", Tga(4, 4));
        one = manager->LoadImageFile("textures/one", TF_DEFAULT, true, TR_REPEAT, TD_DEFAULT, CF_2D, 0);
        two = manager->LoadImageFile("textures/two", TF_DEFAULT, true, TR_REPEAT, TD_DEFAULT, CF_2D, 0);
        for (int i = 0; i < manager->NumImages(); i++) {
            if (manager->ImageAt(i) == one) oneIndex = i;
            if (manager->ImageAt(i) == two) twoIndex = i;
        }
        r_trackTextureUsage.SetInteger(1);
    }
    void TearDown() override {
        // A test such as the one on ignored times ends with its run still open; stopping it here,
        // before the fixture goes, keeps it out of the next test.
        if (textureUsage.Tracking()) textureUsage.Track(2, 0, nullptr);
        r_trackTextureUsage.SetInteger(0);
        ImageManagerFixture::TearDown();
    }
    // Updates at times 1.. with image one bound before the listed ones.
    void Run(int updates, std::initializer_list<int> oneUsed, std::initializer_list<int> twoUsed) {
        for (int u = 0; u < updates; u++) {
            // Adds 1 when this update is listed, else 0. Updates count from 0 but times from 1, so
            // a listed 3 binds the image just before the call with time 4.
            for (int used : oneUsed) one->bindCount += used == u;
            for (int used : twoUsed) two->bindCount += used == u;
            textureUsage.Track(1, u + 1, nullptr);
        }
    }
    hxImage* one = nullptr;
    hxImage* two = nullptr;
    int oneIndex = -1, twoIndex = -1;
};

TEST_F(TextureUsageTest, NothingStartsWithoutTheVariable) {
    r_trackTextureUsage.SetInteger(0);
    textureUsage.Track(0, 1, "intro");
    EXPECT_FALSE(textureUsage.Tracking());
}

TEST_F(TextureUsageTest, TimesNotAfterTheLastAreIgnored) {
    textureUsage.Track(0, 1, "intro");
    ASSERT_TRUE(textureUsage.Tracking());
    EXPECT_NE(TestCommon().printed.find("Starting texture tracking: intro\n"), std::string::npos);
    // Of these six times 5, 6 and 7 are taken; the second 5, the 4 and the -3 do not lie after the
    // last one taken, so the count is 3.
    for (int time : {5, 5, 4, 6, -3, 7}) textureUsage.Track(1, time, nullptr);
    EXPECT_EQ(textureUsage.UpdateCount(), 3);
    EXPECT_NE(TestCommon().printed.find("Update @ 7\n"), std::string::npos);
    EXPECT_EQ(TestCommon().printed.find("Update @ 4\n"), std::string::npos);
    // Length 1 allows (240 >> 5) * 32 - 1 updates.
    EXPECT_EQ(hxTextureUsageTracker::AllowedUpdates(1), 7 * 32 - 1);
    EXPECT_EQ(hxTextureUsageTracker::AllowedUpdates(-5), -1);
}

TEST_F(TextureUsageTest, RunsAreWrittenWithStartLengthAndIndex) {
    textureUsage.Track(0, 1, "intro");
    // Image one in updates 3-5; image two from update 4 to the last.
    Run(8, {3, 4, 5}, {4, 5, 6, 7});
    textureUsage.Track(2, 99, nullptr);
    EXPECT_FALSE(textureUsage.Tracking());
    const std::string log = TestFileSystem().Get("_intro.cinlog");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.substr(0, log.find('\n')), std::to_string(manager->NumImages()));
    char line[64];
    // The leading line break pins the match to a whole line. Image one runs over updates 3, 4 and
    // 5: start 3, length 3. Image two is still in use at update 7, so its run ends there with
    // length 4.
    std::snprintf(line, sizeof(line), "\n00000003 00000003 %d\n", oneIndex);
    EXPECT_NE(log.find(line), std::string::npos) << log;
    std::snprintf(line, sizeof(line), "\n00000004 00000004 %d\n", twoIndex);
    EXPECT_NE(log.find(line), std::string::npos) << log;
    std::snprintf(line, sizeof(line), "%04d ", oneIndex);
    EXPECT_NE(log.find(line), std::string::npos);
    EXPECT_NE(log.find("textures/one.dds"), std::string::npos);
    EXPECT_NE(log.find("\n99\n"), std::string::npos);
    EXPECT_NE(TestCommon().printed.find("Stopped texture tracking: intro\n"), std::string::npos);
}

TEST_F(TextureUsageTest, AnUnnamedRunIsUnknownAndABadNameWritesNothing) {
    textureUsage.Track(0, 1, nullptr);
    textureUsage.Track(2, 1, nullptr);
    EXPECT_TRUE(TestFileSystem().Has("_unknown.cinlog"));
    textureUsage.Track(0, 1, "../../outside");
    // The bad name passes at the start and fails at the stop, when the log is written; tracking
    // has ended all the same.
    EXPECT_THROW(textureUsage.Track(2, 1, nullptr), hxException);
    EXPECT_FALSE(textureUsage.Tracking());
    EXPECT_EQ(std::string(TestCommon().LastErrorText()), "Couldn't write ../../outside.");
}

}  // namespace
