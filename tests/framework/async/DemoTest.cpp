// The network demo file: recording and reading back messages and user commands, the numbered
// names, header refusals, dictionaries and damaged records, over the memory file system.
#include "baselib/containers/CmdArgs.h"
#include "baselib/containers/Dict.h"
#include "framework/GameBinding.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/async/Demo.h"
#include "framework/console/CmdSystemLocal.h"
#include "framework/files/FileSystemLocal.h"
#include "tests/support/NullGame.h"
#include "tests/support/RealCVars.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Stands in for the game so a test can choose which demo protocols pass and see the last state the
// demo reported.
class hxDemoTestGame final : public hxNullGame {
public:
    void Init(hxGameAllocFn, hxGameFreeFn, hxGameBlockSizeFn) override {}
    void Shutdown() override {}
    // Minor 86 passes at all times, and acceptedMinor admits one more, such as 85. The major
    // number is ignored here, so a refusal of 3.86 has to come from the demo itself.
    bool ValidateDemoProtocol(int, int demoMinor) override { return demoMinor == 86 || demoMinor == acceptedMinor; }
    bool SetDemoState(int state, bool, bool) override {
        lastState = state;
        return true;
    }
    int acceptedMinor = 86;
    // Stays -1 until the demo first reports a state, so a 0 read later proves that a call was
    // made.
    int lastState = -1;
};

// Lays a value out low byte first, whatever the host's byte order: Word(12) is 0C 00 00 00, and
// Word(0x4F4D444E) spells "NDMO". The shift is done unsigned, so -1 gives four FF bytes.
std::string Word(int32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; i++) s[size_t(i)] = char(uint32_t(v) >> (8 * i));
    return s;
}

// The inverse of Word. Each byte goes through uint8_t first, since a signed char of 0xFF would
// extend and set all the higher bits. The caller must make sure that four bytes exist from that
// position.
int32_t WordAt(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) v |= uint32_t(uint8_t(s[at + size_t(i)])) << (8 * i);
    return int32_t(v);
}

// The times derive from the frame, so commands differ from each other: frame 12 gives gameTime 192
// and realTime 193. The other values are fixed, with negatives and bits in both bytes of buttons,
// so a lost sign or a dropped byte shows up in the comparison.
hxUserCmd Command(int frame) {
    hxUserCmd cmd{};
    cmd.gameFrame = frame;
    cmd.gameTime = frame * 16;
    cmd.realTime = frame * 16 + 1;
    cmd.duplicateCount = 2;
    cmd.buttons = 0x8101;
    cmd.forwardmove = -127;
    cmd.rightmove = 5;
    cmd.upmove = -1;
    cmd.angles[0] = -32768;
    cmd.angles[1] = 1234;
    cmd.angles[2] = -2;
    cmd.impulse = 40;
    cmd.flags = 0xFE;
    return cmd;
}

class DemoTest : public testing::Test {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() { hxRealCVars::Stop(); }
    void SetUp() override {
        // Printed searches all text since the last Clear, so output of an earlier test must not be
        // left to match.
        TestCommon().Clear();
        TestFileSystem().Clear();
        savedGame = game;
        game = &testGame;
        hxRealCVars::Set("demo_debug", "1");
    }
    void TearDown() override {
        // Runs while game still points at testGame, so any call the demo makes on the game during
        // its reset reaches the stub.
        demo.Reset();
        // testGame dies with the fixture; without this the global would be left pointing at a
        // destroyed object.
        game = savedGame;
        EXPECT_EQ(TestFileSystem().openFiles, 0);
        TestFileSystem().Clear();
        hxRealCVars::Set("demo_debug", "0");
    }
    bool Printed(const std::string& text) const { return TestCommon().printed.find(text) != std::string::npos; }

    hxDemo demo;
    hxDemoTestGame testGame;
    hxGame* savedGame = nullptr;
};

}  // namespace

TEST_F(DemoTest, RecordingPlaysBackMessagesAndUserCommands) {
    ASSERT_TRUE(demo.StartRecording("match", false));
    EXPECT_STREQ(demo.FileName(), "demos/match.ndmo86");
    EXPECT_TRUE(Printed("start recording client side network demo to 'demos/match.ndmo86'"));
    demo.WriteMessage(100, "abc", 3);
    demo.WriteMessage(200, "hello", 5);
    for (int frame : {8, 9, 12}) demo.WriteUserCmd(Command(frame));
    demo.Stop();
    EXPECT_EQ(testGame.lastState, 0);
    EXPECT_EQ(demo.State(), 0);
    EXPECT_TRUE(Printed("stopped network demo recording. 'demos/match.ndmo86' is "));

    const std::string bytes = TestFileSystem().Get("demos/match.ndmo86");
    EXPECT_EQ(bytes.substr(0, 4), "NDMO");
    EXPECT_EQ(WordAt(bytes, 4), 12);
    EXPECT_EQ(WordAt(bytes, 8), 0x00020056);
    // Four header words, one byte for the server flag, then for each message a time word, a size
    // word and its bytes, and a closing word: 16 + 1 + 11 + 13 + 4 = 45. The fourth header word
    // holds this offset, where the user commands begin.
    const size_t streamEnd = 16 + 1 + (8 + 3) + (8 + 5) + 4;
    EXPECT_EQ(WordAt(bytes, 12), int32_t(streamEnd));
    // Each command takes 29 bytes and one word ends the stream, so 45 + 87 + 4 = 136. It is an
    // ASSERT because the next check indexes back from the end.
    ASSERT_EQ(bytes.size(), streamEnd + 3 * 29 + 4);
    EXPECT_EQ(WordAt(bytes, bytes.size() - 4), -1);

    // The bare name is enough: playback adds the folder and extension just as recording did.
    ASSERT_TRUE(demo.StartPlayback("match"));
    EXPECT_FALSE(demo.IsServerDemo());
    // Frame 10 with 8, 9 and 12 in the stream: two skipped, 12 kept for its own request.
    hxUserCmd cmd{};
    EXPECT_FALSE(demo.GetUserCmd(10, cmd));
    EXPECT_TRUE(Printed("skipped 2 ucmds from the stream, to 12 in request for 10"));
    ASSERT_TRUE(demo.GetUserCmd(12, cmd));
    const hxUserCmd expected = Command(12);
    EXPECT_EQ(std::memcmp(&cmd, &expected, 28), 0);   // gameFrame .. angles
    EXPECT_EQ(cmd.impulse, expected.impulse);
    EXPECT_EQ(cmd.flags, expected.flags);
    EXPECT_FALSE(demo.GetUserCmd(13, cmd));
    EXPECT_TRUE(Printed("reached end of usercmd stream"));

    char buffer[16384];
    int size = -1;
    // The last argument is added to the requested time: 85 + 15 = 100 leaves the message of time
    // 100 waiting, while 86 + 15 = 101 releases it. A refused call must not consume the message,
    // as the next one still gets "abc".
    EXPECT_FALSE(demo.PlayMessage(85, buffer, size, sizeof(buffer), 15));   // 100 is not below 100
    ASSERT_TRUE(demo.PlayMessage(86, buffer, size, sizeof(buffer), 15));
    EXPECT_EQ(std::string(buffer, size_t(size)), "abc");
    // A time far past both messages still yields just one message per call.
    ASSERT_TRUE(demo.PlayMessage(500, buffer, size, sizeof(buffer), 15));
    EXPECT_EQ(std::string(buffer, size_t(size)), "hello");
    EXPECT_FALSE(demo.PlayMessage(500, buffer, size, sizeof(buffer), 15));   // the stream's end stops it
    EXPECT_EQ(demo.State(), 0);
    EXPECT_TRUE(Printed("stopped demo playback of 'demos/match.ndmo86'"));
}

TEST_F(DemoTest, NamelessRecordingsTakeNumberedSlots) {
    for (int i = 0; i < 2; i++) {
        ASSERT_TRUE(demo.StartRecording(nullptr, true));
        demo.Stop();
    }
    EXPECT_TRUE(TestFileSystem().Has("demos/demo000.ndmo86"));
    EXPECT_TRUE(TestFileSystem().Has("demos/demo001.ndmo86"));
    // A taken name numbers from its own base.
    TestFileSystem().Put("demos/duel.ndmo86", "x");
    EXPECT_STREQ(hxDemo::RecordingName("duel").Text(), "demos/duel000.ndmo86");
    // Fills every numbered slot, writing over the two real recordings, so that no free name is
    // left.
    for (int i = 0; i < DEMO_FILE_SLOTS; i++) {
        char name[64];
        std::snprintf(name, sizeof(name), "demos/demo%03d.ndmo86", i);
        TestFileSystem().Put(name, "x");
    }
    // An empty name is the sign that all slots are taken; StartRecording turns it into an
    // exception and must leave the demo idle.
    EXPECT_STREQ(hxDemo::RecordingName(nullptr).Text(), "");
    EXPECT_THROW(demo.StartRecording(nullptr, false), hxException);
    EXPECT_EQ(demo.State(), 0);
}

TEST_F(DemoTest, HeaderRefusals) {
    struct Case {
        int32_t ident, version, protocol;
        int acceptedMinor;
        bool accepted;
        const char* message;
    } cases[] = {
        {0x4F4D444E, 12, 0x00020056, 86, true, "start network demo playback"},
        {0x12345678, 12, 0x00020056, 86, false, "expected DEMO_IDENT 1330463822, got 305419896"},
        {0x4F4D444E, 11, 0x00020056, 86, false, "expected DEMO_VERSION 12, got 11"},
        {0x4F4D444E, 12, 0x00030056, 86, false, "expected protocol 2.86, got 3.86"},
        {0x4F4D444E, 12, 0x00020055, 86, false, "incompatible demo protocol 2.85 ( this build is 2.86 )"},
        {0x4F4D444E, 12, 0x00020055, 85, true, "start network demo playback"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Two cases expect the same text, so each round needs an empty log to prove its own
        // message.
        TestCommon().Clear();
        testGame.acceptedMinor = c.acceptedMinor;
        // The trailing byte is the server flag, which is why an accepted case reports a server
        // demo.
        TestFileSystem().Put("demos/h.ndmo86", Word(c.ident) + Word(c.version) + Word(c.protocol) + Word(0) + "\x01");
        EXPECT_EQ(demo.StartPlayback("h"), c.accepted);
        EXPECT_TRUE(Printed(c.message));
        if (c.accepted) {
            EXPECT_TRUE(demo.IsServerDemo());
            demo.Stop();
        }
        EXPECT_EQ(demo.State(), 0);
    }
}

TEST_F(DemoTest, HeadersCutShortAreRefusedAsSuch) {
    const std::string header = Word(0x4F4D444E) + Word(12) + Word(0x00020056) + Word(0);
    // Cut inside each of the four words, and before the first.
    for (size_t length : {size_t(0), size_t(2), size_t(6), size_t(9), size_t(12), size_t(15)}) {
        SCOPED_TRACE(length);
        TestCommon().Clear();
        TestFileSystem().Put("demos/cut.ndmo86", header.substr(0, length));
        EXPECT_FALSE(demo.StartPlayback("cut"));
        EXPECT_TRUE(Printed("hxDemo::ReadHeader: the file ends inside its header"));
        // A word that could not be read in full must not be compared and then reported as a wrong
        // ident or version.
        EXPECT_FALSE(Printed("expected DEMO_"));
        EXPECT_EQ(demo.State(), 0);
    }
}

TEST_F(DemoTest, DamagedRecordsAndNamesAreRefused) {
    // A record larger than the caller's buffer ends playback without writing past it.
    TestFileSystem().Put("demos/big.ndmo86", Word(0x4F4D444E) + Word(12) + Word(0x00020056) + Word(0) + std::string(1, '\0') +
                                                 Word(10) + Word(64) + std::string(64, 'z'));
    // The header is sound, so playback starts; the oversized record is met only when a message is
    // asked for.
    ASSERT_TRUE(demo.StartPlayback("big"));
    char buffer[32];
    int size = -1;
    EXPECT_FALSE(demo.PlayMessage(100, buffer, size, sizeof(buffer), 0));
    // The refusal overwrites the -1 with 0, so a caller that ignores the result sees no bytes to
    // use.
    EXPECT_EQ(size, 0);
    EXPECT_EQ(demo.State(), 0);

    // Names leading out of the demo folder are not opened or written.
    TestFileSystem().Put("/etc/x", "NDMO");
    // The file was put there first, so this refusal is due to the path and not to a missing file.
    EXPECT_FALSE(demo.StartPlayback("/etc/x"));
    EXPECT_FALSE(demo.StartRecording("../outside", false));
    EXPECT_FALSE(TestFileSystem().Has("demos/../outside.ndmo86"));
    EXPECT_FALSE(demo.StartPlayback("missing"));
    EXPECT_TRUE(Printed("file not found: missing"));
}

TEST_F(DemoTest, DictionariesRoundTripAndDamagedCountsFail) {
    hxDict dict;
    dict.Set("si_name", "arena");
    dict.Set("g_gameType", "dm");
    hxFile* out = TestFileSystem().OpenFileWrite("d.bin", "fs_savepath", false);
    hxDemo::WriteDict(out, dict);
    TestFileSystem().CloseFile(out);
    hxFile* in = TestFileSystem().OpenFileRead("d.bin", true, nullptr);
    hxDict read;
    EXPECT_TRUE(hxDemo::ReadDict(in, read));
    TestFileSystem().CloseFile(in);
    EXPECT_EQ(read.Count(), 2);
    EXPECT_STREQ(read.GetString("si_name"), "arena");

    // A dictionary is a count of pairs, then each key and value as a length word followed by its
    // bytes. Each entry breaks one of these numbers.
    const std::string damaged[] = {
        Word(-1),                                  // negative count
        Word(0x10000000),                          // more pairs than the file holds
        Word(1) + Word(1000) + "key",              // a string past the end
        Word(1) + Word(3) + "key" + Word(-5),      // a negative value length
    };
    for (const std::string& bytes : damaged) {
        TestFileSystem().Put("bad.bin", bytes);
        hxFile* f = TestFileSystem().OpenFileRead("bad.bin", true, nullptr);
        EXPECT_FALSE(hxDemo::ReadDict(f, read));
        // ReadDict leaves the file open even when it fails; closing it is the caller's part.
        TestFileSystem().CloseFile(f);
    }
}

namespace {

// Global because the completion takes a plain function pointer, which cannot carry a list of its
// own.
std::vector<std::string> offeredDemos;
void OfferDemo(const char* text) { offeredDemos.push_back(text); }

// The demo names the console offers after "playNetDemo ".
std::vector<std::string> CompleteDemoNames() {
    offeredDemos.clear();
    cmdSystemLocal.CompleteFileName(hxCmdArgs("playNetDemo ", false), OfferDemo, "demos", 1, hxDemo::Extension(),
                                    static_cast<const char*>(nullptr));
    // Returned as a copy, so a later call that clears the shared list leaves earlier results
    // intact.
    return offeredDemos;
}

bool Offers(const std::vector<std::string>& names, const std::string& part) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return n.find(part) != std::string::npos; });
}

}  // namespace

// A stopped recording is offered by the name completion at once, though the listing was taken
// before it; the game-code pak checksums it left are forgotten, except while this program serves,
// whose pure lists and server information carry them to every client.
TEST_F(DemoTest, AStoppedRecordingIsOfferedAndForgetsTheGameCodePaksUnlessServing) {
    // This first call also makes the file system take its listing before the recordings exist,
    // which the final checks depend on.
    EXPECT_FALSE(Offers(CompleteDemoNames(), "fresh"));
    for (const bool serving : {false, true}) {
        // Planted anew each round, since the round that does not serve is expected to wipe it.
        fileSystemLocal.gamePakForOS[2][0] = 0x1234;
        hxAsyncNetwork::serverActive = serving;
        ASSERT_TRUE(demo.StartRecording(serving ? "served" : "fresh", serving));
        demo.Stop();
        // The planted entry at index 2 gives the mask 1 << 2 = 4 while it is kept, and -1 once no
        // record is left. The last << only adds the round to a failure message.
        EXPECT_EQ(fileSystemLocal.GetGamePakOSMask(), serving ? 1 << 2 : -1) << serving;
    }
    // The serving round leaves its flag and the planted checksum in globals, so both are put back
    // for later tests.
    hxAsyncNetwork::serverActive = false;
    fileSystemLocal.ResetGamePakRecords();
    const std::vector<std::string> names = CompleteDemoNames();
    EXPECT_TRUE(Offers(names, "fresh"));
    EXPECT_TRUE(Offers(names, "served"));
}
