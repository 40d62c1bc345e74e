// The game log: what a frame writes, the frame rate, the file's name and number, and the end.
#include "framework/console/CVarSystem.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/mp/GameLog.h"
#include "tests/matchmod/game/GameFixture.h"
#include "tests/support/FakeClockSys.h"

#include <string>

namespace {

class GameLogTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        TestFileSystem().Clear();
        gameLocal.isMultiplayer = true;
        // Frame() counts up before it writes, so the first line of a test reads ":1016 11": time
        // 1000 + 16, frame 10 + 1.
        gameLocal.gameTime = 1000;
        gameLocal.frameNum = 10;
        gameLocal.serverInfo.Set("si_map", "m.map");
        cvarSystem->SetCVarString("win_username", "u");
        hxLib::systemService = &clock;
        g_gamelog.SetInteger(1);
        wzGameLogLocal::fpsSampleCount = 0;
        log().Shutdown();
    }
    void TearDown() override {
        // Closing still writes an end line, so it comes before the file system is cleared.
        log().Shutdown();
        g_gamelog.SetInteger(0);
        gameLocal.serverInfo.Clear();
        TestFileSystem().Clear();
        GameFixture::TearDown();
    }
    static wzGameLogLocal& log() { return gameLogLocal; }
    // One game frame: the clock moves, the log follows the variable, the frame's keys are set
    // and the frame is written.
    template <typename Keys>
    void Frame(Keys keys, double ms = 16.0) {
        // Time and frame number move before SyncWithCvar(), so an end line written there carries
        // the new frame's stamp. gameTime moves by 16 whatever ms is; ms only moves the clock
        // behind the frame rate.
        gameLocal.frameNum++;
        gameLocal.gameTime += 16;
        clock.AdvanceMs(ms);
        log().SyncWithCvar(gameLocal.gameTime);
        keys();
        log().RunFrame();
    }
    void Frame() {
        Frame([] {});
    }
    static std::string File(const char* path) { return TestFileSystem().Get(path); }

    hxFakeClockSys clock{hxSysInstance()->ProcessorSpeedTicks()};
};

}  // namespace

TEST_F(GameLogTest, OnlyChangedValuesAreWrittenWithTheirHeaders) {
    // A key gets its number and header when first used, and AddInt sums within the frame: 3 + 4
    // writes "7". In the next frame b is not set and falls back to "", which counts as a change,
    // while the repeated 5 of a does not. The third frame changes nothing and leaves no line.
    Frame([] {
        gameLogLocal.SetInt("a", 5);
        gameLogLocal.AddInt("b", 3);
        gameLogLocal.AddInt("b", 4);
    });
    Frame([] { gameLogLocal.SetInt("a", 5); });
    Frame([] { gameLogLocal.SetInt("a", 5); });
    Frame([] {
        gameLogLocal.AddInt("b", 1);
        gameLogLocal.SetFloat("c", 0.5f);
        gameLogLocal.SetBool("d", true);
    });
    // Values follow their headers with the highest key number first. Four frames are one too few
    // for the frame rate, which would otherwise add a key of its own.
    EXPECT_EQ(File("logs/m/u_000000.log"),
              "#0 a\r\n#1 b\r\n"
              ":1016 11 1 \"7\" 0 \"5\"\r\n"
              ":1032 12 1 \"\"\r\n"
              "#2 c\r\n#3 d\r\n"
              ":1064 14 3 \"1\" 2 \"0.5\" 1 \"1\" 0 \"\"\r\n");
    EXPECT_EQ(TestFileSystem().lastWriteBase, "fs_savepath");
    log().Shutdown();
    const std::string text = File("logs/m/u_000000.log");
    // The end line is just time and frame, with no line break after it; the 10 characters include
    // the break of the line before.
    EXPECT_EQ(text.substr(text.size() - 10), "\r\n:1064 14");
    EXPECT_EQ(TestFileSystem().openFiles, 0);
}

TEST_F(GameLogTest, LineBreaksInKeysAndValuesBecomeBlanks) {
    // Each break character becomes one blank, so "\r\n" leaves two. Unreplaced, the rest of the
    // key would stand in the file as a record line of its own.
    Frame([] { gameLogLocal.SetString("player0_damage_x\r\n:1 2 0", "v\nw"); });
    EXPECT_EQ(File("logs/m/u_000000.log"), "#0 player0_damage_x  :1 2 0\r\n:1016 11 0 \"v w\"\r\n");
}

TEST_F(GameLogTest, AddFloatSumsInTheFrame) {
    Frame([] {
        gameLogLocal.AddFloat("f", 1.25f);
        gameLogLocal.AddFloat("f", 2.5f);
        EXPECT_STREQ(gameLogLocal.FrameValue("f"), "3.75");
    });
    EXPECT_STREQ(log().FrameValue("f"), "");
    EXPECT_EQ(log().FrameValue("never"), nullptr);
}

TEST_F(GameLogTest, TheFrameRateComesAfterFourSamplesAndStaysAtMostSixty) {
    // 9 ms would be 111 frames a second and is held at 60. 24 ms is about 41.7 and 99 ms about
    // 10.1, yet 40 and 10 are expected: the written figure is coarser than the plain quotient.
    const struct {
        double ms;
        const char* fps;
    } cases[] = {{9.0, "60"}, {1.0, "60"}, {24.0, "40"}, {99.0, "10"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        TestFileSystem().Clear();
        wzGameLogLocal::fpsSampleCount = 0;
        log().Shutdown();
        Frame([] {}, c.ms);   // opens the file: no sample
        for (int i = 0; i < 3; i++) Frame([] {}, c.ms);
        EXPECT_EQ(File("logs/m/u_000000.log").find("fps"), std::string::npos);
        Frame([] {}, c.ms);
        const std::string text = File("logs/m/u_000000.log");
        EXPECT_EQ(text.rfind("#0 fps\r\n", 0), 0u) << text;
        EXPECT_NE(text.find(std::string(" 0 \"") + c.fps + "\"\r\n"), std::string::npos) << text;
    }
}

TEST_F(GameLogTest, EachFileTakesTheNextFreeNumber) {
    // A file with content uses up its number, an empty one does not. A map that climbs out or a
    // user name that starts at the root is dropped whole, leaving "logs//" or a file name that
    // begins with the underscore.
    const struct {
        const char* what;
        const char* existing;
        const char* map;
        const char* user;
        const char* expected;
    } cases[] = {
        {"nothing there", nullptr, "m.map", "u", "logs/m/u_000000.log"},
        {"a non-empty file there", "x", "m.map", "u", "logs/m/u_000001.log"},
        {"an empty file there", "", "m.map", "u", "logs/m/u_000000.log"},
        {"a map that climbs out", nullptr, "../../etc/x", "u", "logs//u_000000.log"},
        {"an absolute user name", nullptr, "mp/duel", "/root/x", "logs/mp/duel/_000000.log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log().Shutdown();
        TestFileSystem().Clear();
        if (c.existing != nullptr) TestFileSystem().Put("logs/m/u_000000.log", c.existing);
        gameLocal.serverInfo.Set("si_map", c.map);
        cvarSystem->SetCVarString("win_username", c.user);
        Frame([] { gameLogLocal.SetInt("k", 1); });
        EXPECT_NE(File(c.expected).find("#0 k\r\n"), std::string::npos) << File(c.expected);
    }
}

TEST_F(GameLogTest, TurningTheLogOffAndOnStartsANewFile) {
    Frame([] { gameLogLocal.SetInt("k", 1); });
    g_gamelog.SetInteger(0);
    // SyncWithCvar() sees the switch before the key is set, so the 2 reaches no file.
    Frame([] { gameLogLocal.SetInt("k", 2); });
    EXPECT_FALSE(log().IsActive());
    EXPECT_EQ(TestFileSystem().openFiles, 0);
    const std::string first = File("logs/m/u_000000.log");
    EXPECT_EQ(first.substr(first.size() - 8), ":1032 12") << "the end line of the frame it closed in";
    g_gamelog.SetInteger(1);
    Frame([] { gameLogLocal.SetInt("k", 3); });
    // The new file numbers its keys from 0 again and repeats the header, while time and frame run
    // on.
    EXPECT_EQ(File("logs/m/u_000001.log"), "#0 k\r\n:1048 13 0 \"3\"\r\n");
}

TEST_F(GameLogTest, AFileThatCannotOpenIsTriedAgain) {
    TestFileSystem().refuseWrites = true;
    Frame([] { gameLogLocal.SetInt("k", 1); });
    EXPECT_FALSE(TestFileSystem().Has("logs/m/u_000000.log"));
    TestFileSystem().refuseWrites = false;
    // The refused frame's value is lost; this frame opens the file under the same number, as
    // nothing was left there.
    Frame([] { gameLogLocal.SetInt("k", 2); });
    EXPECT_EQ(File("logs/m/u_000000.log"), "#0 k\r\n:1032 12 0 \"2\"\r\n");
}

namespace {

// Integers as "%d" writes them, and values of every length: short ones go into the frame's line
// directly, the longest through the file's Printf, which cuts a part at 4094 characters.
TEST_F(GameLogTest, ValuesOfEveryLengthAndSignKeepTheirBytes) {
    const std::string v1023(1023, 'x');
    const std::string v1024(1024, 'y');
    const std::string v5000(5000, 'z');
    Frame([&] {
        // 2147483648 does not fit an int, so the lowest value is written as a subtraction.
        log().SetInt("a", -2147483647 - 1);
        log().SetInt("b", 2147483647);
        log().SetInt("c", -7);
        log().SetString("d", v1023.c_str());
        log().SetString("e", v1024.c_str());
        log().SetString("f", v5000.c_str());
        log().SetString("g", "last");
    });
    // Printf formats " %d \"%s\"" into 4095 bytes: 4094 characters of the part survive.
    const std::string cut = (" 5 \"" + v5000 + "\"").substr(0, 4094);
    // The part for f loses its end: its number, blanks and opening quote take 4 characters, so
    // 4090 of the 5000 z remain and the closing quote is gone. The part for e follows at once.
    EXPECT_EQ(File("logs/m/u_000000.log"),
              "#0 a\r\n#1 b\r\n#2 c\r\n#3 d\r\n#4 e\r\n#5 f\r\n#6 g\r\n"
              ":1016 11 6 \"last\"" + cut + " 4 \"" + v1024 + "\" 3 \"" + v1023 +
                  "\" 2 \"-7\" 1 \"2147483647\" 0 \"-2147483648\"\r\n");
}

}  // namespace
