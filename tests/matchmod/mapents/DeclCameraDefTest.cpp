// The camera definition and the md5camera file: the file's table and its count checks, the
// definition's names and failures, frame commands stored, copied and run across the wrap, the
// console commands that frame commands may run, and the record's sizes.
#include "baselib/containers/CmdArgs.h"
#include "framework/console/CmdSystem.h"
#include "matchmod/mapents/Camera.h"
#include "matchmod/mapents/DeclCameraDef.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/GameCvars.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "tests/matchmod/mapents/CameraFiles.h"
#include "tests/matchmod/TestMaps.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The command system calls a plain function, which has no fixture to write to, so the lines it
// receives are collected here. SetUp empties the list for each test.
std::vector<std::string> executed;
// Joins the arguments with single spaces, the command's own name first, so a recorded line can be
// compared with the expected text as a whole.
void RecordCommand(const hxCmdArgs& args) {
    std::string line;
    for (int i = 0; i < args.Argc(); i++) line += (i ? " " : "") + std::string(args.Argv(i));
    executed.push_back(line);
}

// The tests parse definition or camera file text and inspect the tables it leaves, or run frame
// commands and watch their effects. Warnings, errors and prints are kept by the test's common
// object and pile up until cleared, so a test that loops over cases clears what it is about to
// check.
class DeclCameraDefTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        // "walk" has 30 frames at rate 24 with a cut at 10, and "short" has 4 frames and no cuts.
        // Definitions load these files while they are parsed, so the files must be in place first.
        TestFileSystem().Put("cams/walk.md5camera", CameraFile(30, 24, {10}));
        TestFileSystem().Put("cams/short.md5camera", CameraFile(4, 24, {}));
        executed.clear();
    }
    // Looks for the text anywhere inside any warning kept since the last clear, not only in the
    // newest one.
    bool Warned(const std::string& text) const {
        for (const std::string& w : TestCommon().warnings) {
            if (w.find(text) != std::string::npos) return true;
        }
        return false;
    }
    // The frame numbers the debug print shows while the commands of (from, to] run.
    std::vector<int> FramesRun(const hxMD5CameraAnim& anim, int from, int to) {
        g_showFrameCmds.SetInteger(1);
        // Earlier output would otherwise be counted as frames of this run.
        TestCommon().printed.clear();
        if (self == nullptr) self = Thing({{"name", "self"}});
        anim.CallFrameCommands(self, from, to);
        g_showFrameCmds.SetInteger(0);
        std::vector<int> frames;
        const std::string& out = TestCommon().printed;
        // The number starts 6 characters after the match, the length of "frame=", and stoi stops
        // at the first character that is not a digit.
        for (size_t at = out.find("frame="); at != std::string::npos; at = out.find("frame=", at + 1)) {
            frames.push_back(std::stoi(out.substr(at + 6)));
        }
        return frames;
    }
    // The entity is made on first use and then reused, here and in FramesRun, so a test has at
    // most one "self".
    hxEntity* Self() {
        if (self == nullptr) self = Thing({{"name", "self"}});
        return self;
    }
    hxEntity* self = nullptr;
};

TEST_F(DeclCameraDefTest, TheFileTableFillsFramesInMemoryOrder) {
    hxMD5CameraAnim anim;
    // The temporary string lives until the whole expression ends, so the pointer stays valid
    // during the call. The length works out as the plain size of the text.
    anim.LoadText(CameraFile(30, 24, {10}).c_str(), -1 + int(CameraFile(30, 24, {10}).size()) + 1, "walk");
    ASSERT_EQ(anim.NumFrames(), 30);
    EXPECT_EQ(anim.frameRate, 24);
    ASSERT_EQ(anim.NumCuts(), 1);
    EXPECT_EQ(anim.cameraCuts[0], 10);
    // Position first in the file, orientation first in memory.
    EXPECT_EQ(anim.frames[3].t, hxVec3(30, 6, 64));
    EXPECT_FLOAT_EQ(anim.frames[3].q.z, 0.03f);
    EXPECT_FLOAT_EQ(anim.frames[3].fov, 87.0f);

    hxMD5CameraAnim noCuts;
    const std::string text = CameraFile(3, 30, {});
    noCuts.LoadText(text.c_str(), int(text.size()), "nocuts");
    EXPECT_EQ(noCuts.NumFrames(), 3);
    EXPECT_EQ(noCuts.NumCuts(), 0);
}

TEST_F(DeclCameraDefTest, BadFileTablesAreLexerErrorsBeforeAnythingIsAllocated) {
    const std::string good = CameraFile(5, 24, {2});
    // Changes the first match in a copy of the good text. If the searched words are absent,
    // replace throws out_of_range, so a case cannot pass by testing unchanged text.
    auto replaced = [&good](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // The good file has 5 frames and one cut at 2, and each case breaks one thing. The count of
    // cuts may be neither negative nor 6, more than the frames, and a cut at 0 or at 5 is refused,
    // as neither lies strictly between the start and the end.
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {CameraFile(5, 24, {2}, 9), "Invalid version 9.  Should be version 10"},
        {replaced("numFrames 5", "numFrames 0"), "Invalid number of frames: 0"},
        // More frames than the rest of the text can hold is refused before the list grows.
        {replaced("numFrames 5", "numFrames 2000000000"), "Invalid number of frames: 2000000000"},
        {replaced("frameRate 24", "frameRate 0"), "Invalid framerate: 0"},
        {replaced("numCuts 1", "numCuts 6"), "Invalid number of camera cuts: 6"},
        {replaced("numCuts 1", "numCuts -1"), "Invalid number of camera cuts: -1"},
        {replaced("\t2\n", "\t0\n"), "Invalid camera cut"},
        {replaced("\t2\n", "\t5\n"), "Invalid camera cut"},
        {replaced("camera {", "kamera {"), "expected 'camera' but found 'kamera'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Makes sure that the last error belongs to this case.
        TestCommon().errors.clear();
        hxMD5CameraAnim anim;
        EXPECT_THROW(anim.LoadText(c.text.c_str(), int(c.text.size()), "bad"), hxException);
        ASSERT_FALSE(TestCommon().errors.empty());
        EXPECT_NE(TestCommon().errors.back().find(c.message), std::string::npos) << TestCommon().errors.back();
        // A capacity of at most 5 shows that a count such as 2000000000 was refused before any
        // memory was set aside for it.
        EXPECT_LE(anim.frames.capacity(), 5u);
    }
}

// Trailing digits come off the full name to give the base name, so "walk2" is an anim of "walk".
// The file's extension is replaced, which is why "cams/walk.abc" still loads the md5camera file.
TEST_F(DeclCameraDefTest, AnimationNamesGiveTheBaseNameAndTheFile) {
    ParsedDef walk;
    ASSERT_TRUE(walk.Parse("{ anim walk2 cams/walk.abc }"));
    ASSERT_EQ(walk.def.anims.Num(), 1);
    EXPECT_STREQ(walk.def.anims[0]->baseName.Text(), "walk");
    EXPECT_STREQ(walk.def.anims[0]->fullName.Text(), "walk2");
    EXPECT_EQ(walk.def.anims[0]->NumFrames(), 30);
    // Anim numbers start at 1 and 0 means not found, so one anim gives a count of 2.
    // GetSpecificAnim compares full names only and finds no "walk", while GetAnimNumber goes by
    // the base name and returns 1.
    EXPECT_EQ(walk.def.NumAnims(), 2);
    EXPECT_EQ(walk.def.GetSpecificAnim("walk2"), 1);
    EXPECT_EQ(walk.def.GetSpecificAnim("walk"), 0);
    EXPECT_TRUE(walk.def.HasAnim("walk"));
    EXPECT_EQ(walk.def.GetAnimNumber("walk"), 1);

    // The base must keep at least two characters: "ab" passes, while "a1" and "b12" shrink to one
    // and fail. Only digits at the end are cut, so "r2d2" gives "r2d". The literal with the \xe9
    // byte is split in two because a hex escape would otherwise swallow the 1 as another digit.
    struct Case {
        const char* name;
        const char* base;   // null: invalid
    } cases[] = {{"ab", "ab"}, {"a1", nullptr}, {"x", nullptr}, {"b12", nullptr}, {"r2d2", "r2d"}, {"\xe9" "1", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParsedDef def;
        const bool parsed = def.Parse(std::string("{ anim ") + c.name + " cams/short }");
        if (c.base == nullptr) {
            EXPECT_FALSE(parsed);
            EXPECT_TRUE(def.base.defaulted);
            EXPECT_EQ(def.def.anims.Num(), 0);
            EXPECT_TRUE(Warned(std::string("Invalid animation name '") + c.name + "'"));
        } else {
            ASSERT_TRUE(parsed);
            EXPECT_STREQ(def.def.anims[0]->baseName.Text(), c.base);
        }
    }
}

// Any of these faults makes Parse return false and leaves the declaration defaulted with no anims,
// even where an earlier anim in the same text was good, as in the duplicate case. A frame number
// must stand on the same line as "frame", and an event that takes arguments cannot be a frame
// command.
TEST_F(DeclCameraDefTest, BrokenDefinitionsWarnAndBecomeTheEmptyDefault) {
    struct Case {
        const char* text;
        const char* warning;
    } cases[] = {
        {"{ anim walk2 cams/walk anim walk2 cams/walk }", "file def/test.camera, line 1: Duplicate anim 'walk2'"},
        {"{ camera x }", "unknown token 'camera'"},
        {"{ anim walk2 cams/walk { frame 2 teleport } }", "Unknown command 'teleport'"},
        {"{ anim walk2 cams/walk { frame\n call x } }", "Missing frame # after 'frame'"},
        {"{ anim walk2 cams/walk { frame -2 sound x } }", "Invalid frame # after 'frame'"},
        {"{ anim walk2 cams/walk { frame 2 call nowhere } }", "Function 'nowhere' not found"},
        {"{ anim walk2 cams/walk { frame 2 event noSuchEvent } }", "Event 'noSuchEvent' not found"},
        {"{ anim walk2 cams/walk { frame 2 event setFOV } }", "Event 'setFOV' has arguments"},
        {"{ anim walk2 cams/walk { frame 2 trigger", "Unexpected end of line"},
        {"{ anim walk2", "Unexpected end of file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TestCommon().warnings.clear();
        ParsedDef def;
        EXPECT_FALSE(def.Parse(c.text));
        EXPECT_TRUE(def.base.defaulted);
        EXPECT_EQ(def.def.anims.Num(), 0);
        EXPECT_TRUE(Warned(c.warning)) << (TestCommon().warnings.empty() ? "" : TestCommon().warnings.back());
    }
}

// The lookup has one entry per frame, at the frame number less one, and gives the start and length
// of that frame's run of commands. Frame 3 is entry 2 with a run of two, "a3" and then "both", in
// the order of the text.
TEST_F(DeclCameraDefTest, FrameCommandsAreStoredPerFrameAndCopiedForEachListedFrame) {
    ParsedDef def;
    ASSERT_TRUE(def.Parse("{ anim walk2 cams/walk {\n"
                          "  frame 1 trigger first\n"
                          "  frame 3 trigger a3\n"
                          "  frame 3, 5 trigger both\n"
                          "} }"));
    const hxMD5CameraAnim& anim = *def.def.anims[0];
    ASSERT_EQ(anim.frameLookup.size(), 30u);
    EXPECT_EQ(anim.frameLookup[0].num, 1);
    EXPECT_EQ(anim.frameLookup[2].num, 2);
    EXPECT_EQ(anim.frameLookup[4].num, 1);
    EXPECT_STREQ(anim.frameCommands[anim.frameLookup[2].firstCommand].string->Text(), "a3");
    EXPECT_STREQ(anim.frameCommands[anim.frameLookup[2].firstCommand + 1].string->Text(), "both");
    const hxFrameCommand& copy = anim.frameCommands[anim.frameLookup[4].firstCommand];
    EXPECT_STREQ(copy.string->Text(), "both");
    // "3, 5" stores the command twice, each with its own string, so neither frame's command
    // depends on the other's lifetime.
    EXPECT_NE(copy.string.get(), anim.frameCommands[anim.frameLookup[2].firstCommand + 1].string.get());

    // The last frame cannot carry commands: a map error naming the highest allowed.
    ParsedDef late;
    // Here Parse throws, unlike the broken definitions above, which only warn and fall back to the
    // default. Of 30 frames the highest that may carry a command is 29.
    EXPECT_THROW(late.Parse("{ anim walk2 cams/walk { frame 30 trigger x } }"), hxException);
    ASSERT_FALSE(TestCommon().errors.empty());
    // The text is compared whole, double space included, and it names the anim by its base name
    // "walk", not "walk2".
    EXPECT_EQ(TestCommon().errors.back(), "Frame command out of range: 30 on  anim 'walk'. Max 29.");
}

TEST_F(DeclCameraDefTest, RunningWrapsAtTheEndAndBringsBothEndsIntoRange) {
    std::string commands;
    // Each frame that may carry a command gets one. Its target does not exist, so running it
    // changes nothing but still prints the frame.
    for (int f = 1; f <= 29; f++) commands += "frame " + std::to_string(f) + " trigger nobody\n";
    ParsedDef def;
    ASSERT_TRUE(def.Parse("{ anim walk2 cams/walk {\n" + commands + "} }"));
    const hxMD5CameraAnim& anim = *def.def.anims[0];
    // Frame numbers print from 1: indexes 28, 29, 0, 1, 2 of a 27-to-2 run. Frame index 29
    // carries nothing.
    EXPECT_EQ(FramesRun(anim, 27, 2), (std::vector<int>{29, 1, 2, 3}));
    // The start is excluded, so -1 is how a caller includes the very first frame: only index 0
    // runs, printed as 1.
    EXPECT_EQ(FramesRun(anim, -1, 0), (std::vector<int>{1}));
    // Equal ends mean that no time has passed, not a full turn through the animation.
    EXPECT_EQ(FramesRun(anim, 5, 5), (std::vector<int>{}));
    // A target past the end used to be skipped over by the wrapping index for ever.
    EXPECT_EQ(FramesRun(anim, 26, 31), (std::vector<int>{28, 29}));
    // The start 40 becomes the last index, 29, so the run wraps at once and visits 0 and 1.
    EXPECT_EQ(FramesRun(anim, 40, 1), (std::vector<int>{1, 2}));
    // A missing target is only a warning, and this message uses the full name "walk2".
    EXPECT_TRUE(Warned("Framecommand 'trigger' on entity 'self', anim 'walk2', frame 1: Could not find entity 'nobody'"));
}

TEST_F(DeclCameraDefTest, TriggerActivatesTheNamedEntity) {
    // Puts the player at entity number 0, to match the local client number set below.
    gameLocal.spawnArgs.Set("spawn_entnum", "0");
    ASSERT_NE(Spawn<hxPlayer>(), nullptr);
    gameLocal.numClients = 1;
    gameLocal.localClientNum = 0;
    ParsedDef def;
    ASSERT_TRUE(def.Parse("{ anim walk2 cams/walk { frame 2 trigger door } }"));
    // A switchable view camera shows the activation: it becomes the current camera.
    hxCameraView* door = Spawn<hxCameraView>({{"name", "door"}, {"trigger", "1"}});
    ASSERT_NE(door, nullptr);
    // Running from 0 to 1 visits index 1 alone, which is frame 2 of the definition.
    def.def.anims[0]->CallFrameCommands(Self(), 0, 1);
    EXPECT_EQ(gameLocal.GetCamera(), door);
    EXPECT_FALSE(Warned("Could not find"));
}

// An effect without a joint plays at the camera; one named for a joint plays on it, and a camera
// has no joints, so nothing plays.
TEST_F(DeclCameraDefTest, AnEffectOnAJointPlaysOnlyWhereSelfHasThatJoint) {
    gameLocal.isServer = false;
    gameLocal.newFrame = true;
    ParsedDef def;
    ASSERT_TRUE(def.Parse("{ anim walk2 cams/walk { frame 2 fx spark\nframe 3 fx spark origin\n"
                          "frame 4 fx spark origin origin } }"));
    const hxMD5CameraAnim& anim = *def.def.anims[0];
    struct Case {
        int frame;
        int played;
    } cases[] = {{2, 1}, {3, 0}, {4, 0}};
    for (const Case& c : cases) {
        // Effects of earlier cases may still be in the list, so only the growth during this case
        // is compared.
        const int before = gameLocal.clientSpawnedEntities.Num();
        // Frame f has index f - 1 and the start is excluded, so this runs that frame alone: frame
        // 3 is the run from 1 to 2.
        anim.CallFrameCommands(Self(), c.frame - 2, c.frame - 1);
        EXPECT_EQ(gameLocal.clientSpawnedEntities.Num() - before, c.played) << c.frame;
    }
}

TEST_F(DeclCameraDefTest, DemoAndMovieCommandsTakeOnlyOnePlainName) {
    // The recorder stands in for the real commands, so nothing is recorded to disk.
    // "stoprecording" is needed too, because a recordDemo without a name runs that instead.
    cmdSystem->AddCommand("recordDemo", RecordCommand, 0, "test");
    cmdSystem->AddCommand("stoprecording", RecordCommand, 0, "test");
    cmdSystem->AddCommand("aviGame", RecordCommand, 0, "test");
    // A name may contain a slash, as in demos/intro. Refused are a semicolon, which would start a
    // second command, a space, a quote, a path that climbs with "..", and one that starts at the
    // root.
    struct Case {
        const char* line;
        const char* run;   // null: refused
    } cases[] = {
        {"recordDemo demos/intro", "recordDemo demos/intro"},
        {"recordDemo", "stoprecording"},
        {"aviGame", "aviGame"},
        {"aviGame movie", "aviGame movie"},
        {"recordDemo \"x;quit\"", nullptr},
        {"recordDemo \"two words\"", nullptr},
        {"aviGame ../../etc/x", nullptr},
        {"aviGame /abs", nullptr},
        {"recordDemo \"it's\"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        executed.clear();
        TestCommon().warnings.clear();
        ParsedDef def;
        // Even a refused name parses without failure: the check comes when the command runs, so
        // the definition itself stays usable.
        ASSERT_TRUE(def.Parse(std::string("{ anim walk2 cams/walk { frame 2 ") + c.line + "\n} }"));
        def.def.anims[0]->CallFrameCommands(Self(), 0, 1);
        if (c.run != nullptr) {
            // Comparing the whole list also shows that exactly one command was run.
            EXPECT_EQ(executed, std::vector<std::string>{c.run});
        } else {
            // A refused command must leave a trace: nothing is run, but a warning is given.
            EXPECT_TRUE(executed.empty());
            EXPECT_FALSE(TestCommon().warnings.empty());
        }
    }
    // The command system outlives this test, so the names are taken out again for the tests that
    // follow.
    cmdSystem->RemoveCommand("recordDemo");
    cmdSystem->RemoveCommand("stoprecording");
    cmdSystem->RemoveCommand("aviGame");
}

// A frame command has one word of storage, and its type decides which kind of value the word
// holds. Setting another kind is ignored and reading another kind gives 0 or null, so a number can
// never be read as a pointer.
TEST_F(DeclCameraDefTest, TheWordHoldsOnlyTheKindOfItsTypeAndSizesCountPointers) {
    hxFrameCommand leg(FC_ENABLE_LEG_IK);
    leg.SetInteger(7);
    // Any non-null address will do here, as the call has to leave the stored 7 alone.
    leg.SetFunction(reinterpret_cast<const hxScriptFunction*>(&leg));
    EXPECT_EQ(leg.Integer(), 7);
    EXPECT_EQ(leg.Function(), nullptr);
    hxFrameCommand sound(FC_SOUND_GLOBAL);
    EXPECT_EQ(sound.WordKind(), hxFrameWordKind::SOUND);
    EXPECT_EQ(sound.Integer(), 0);
    EXPECT_EQ(hxFrameCommand(FC_FX).WordKind(), hxFrameWordKind::EFFECT);
    EXPECT_EQ(hxFrameCommand(FC_SPEAK).WordKind(), hxFrameWordKind::NONE);
    EXPECT_STREQ(FrameCommandKeyword(FC_FX), "fx");
    EXPECT_STREQ(FrameCommandDisplayName(FC_DISABLE_LEG_IK), "disableLegID");
    EXPECT_STREQ(FrameCommandKeyword(43), "speak");

    ParsedDef def;
    ASSERT_TRUE(def.Parse("{ anim walk2 cams/walk anim run2 cams/short }"));
    // Room is kept for exactly the two anims parsed. Size counts the two pointers to them, not the
    // frames and commands behind those pointers.
    EXPECT_EQ(def.def.anims.NumAllocated(), 2);
    EXPECT_EQ(def.def.Size(), int(sizeof(hxDeclCameraDef) + 2 * sizeof(void*)));
}

}  // namespace

namespace {

// The body of one "camera <name> { ... }" of a declaration file's text.
std::string CameraBody(const std::string& file, const std::string& name) {
    // The " {" in the search text keeps a name from matching a longer one that begins the same
    // way.
    const size_t at = file.find("camera " + name + " {");
    if (at == std::string::npos) return "";
    const size_t open = file.find('{', at);
    // The scan starts on the opening brace, so the depth is 1 after the first step and returns to
    // 0 at its partner. For "{ a { b } }" the whole text comes back, both outer braces included.
    // Braces are counted wherever they stand, even inside quotes.
    int depth = 0;
    for (size_t i = open; i < file.size(); i++) {
        depth += file[i] == '{' ? 1 : file[i] == '}' ? -1 : 0;
        if (depth == 0) return file.substr(open, i - open + 1);
    }
    // The braces never balanced, so there is no complete body to return.
    return "";
}

TEST_F(DeclCameraDefTest, TheTestMapsCamerasParseAndFailAsTheyShould) {
    // The files are stored under the paths that the definitions name, before any of them is
    // parsed.
    TestFileSystem().Put("cameras/path.md5camera", TestMapText("cameras/path.md5camera"));
    TestFileSystem().Put("cameras/old.md5camera", TestMapText("cameras/old.md5camera"));
    const std::string defs = TestMapText("def/test_cameras.def");

    ParsedDef path;
    ASSERT_TRUE(path.Parse(CameraBody(defs, "test_path")));
    const hxMD5CameraAnim& anim = *path.def.anims[0];
    EXPECT_EQ(anim.NumFrames(), 30);
    EXPECT_EQ(anim.frameRate, 24);
    ASSERT_EQ(anim.NumCuts(), 1);
    EXPECT_EQ(anim.cameraCuts[0], 10);
    EXPECT_EQ(anim.frameLookup[0].num, 1);

    ParsedDef duplicate;
    EXPECT_FALSE(duplicate.Parse(CameraBody(defs, "test_duplicate")));
    EXPECT_TRUE(Warned("Duplicate anim 'path1'"));
    EXPECT_EQ(duplicate.def.anims.Num(), 0);

    ParsedDef old;
    // A bad camera file throws right through the definition's Parse, whereas the duplicate name
    // above only makes it return false.
    EXPECT_THROW(old.Parse(CameraBody(defs, "test_old_version")), hxException);
    EXPECT_NE(TestCommon().errors.back().find("Invalid version 9.  Should be version 10"), std::string::npos);

    ParsedDef late;
    EXPECT_THROW(late.Parse(CameraBody(defs, "test_late_command")), hxException);
    EXPECT_EQ(TestCommon().errors.back(), "Frame command out of range: 30 on  anim 'path'. Max 29.");
}

}  // namespace
