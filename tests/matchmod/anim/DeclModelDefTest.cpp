// Model definitions and their named anims, parsed from text against a test skeleton and clips
// made to match it.
#include "matchmod/anim/DeclModelDef.h"

#include "baselib/Exception.h"
#include "matchmod/anim/Anim.h"
#include "matchmod/anim/MD5Anim.h"
#include "matchmod/script/Program.h"
#include "tests/matchmod/anim/ClipText.h"
#include "tests/support/RenderDecls.h"

#include <cstring>
#include <vector>

namespace {

// Each parent is an index into the same table, -1 for the root, and stands before its children.
// The test mesh and the clips are both built from this table, so their joint names and parents
// agree; a new row changes the indices the channel tests expect.
struct SkeletonJoint {
    const char* name;
    int parent;
};

// Hips and everything above them: Spine's subtree holds Chest, Neck, Head and the arms.
const SkeletonJoint SKELETON[] = {
    {"origin", -1}, {"Hips", 0},  {"Spine", 1}, {"Chest", 2}, {"Neck", 3},
    {"Head", 4},    {"LArm", 3},  {"RArm", 3},  {"LLeg", 1},  {"RLeg", 1},
};
// Must equal the number of rows in SKELETON; nothing derives it. The range tests use it as the
// first joint handle past the end.
constexpr int NUM_JOINTS = 10;

// A clip of the skeleton with n frames that moves nothing.
std::string SkeletonClip(int numFrames, int rate = 24) {
    // Components stays 0 to match joints whose animation bits are 0 and frames that hold no
    // values. The frame blocks come out empty, the bounds fall back to the unit box, and only the
    // frame count and rate tell two such clips apart.
    ClipText c;
    c.rate = rate;
    for (const SkeletonJoint& j : SKELETON) c.joints.push_back({j.name, j.parent, 0, 0, {0, 0, 0}, {0, 0, 0}});
    c.frames.assign(size_t(numFrames), {});
    return c.Text();
}

class DeclModelDefTest : public AnimClipFixture {
protected:
    // The base SetUp goes first because it clears the test file system and the animation library;
    // clips put there earlier would be lost. The global managers are read after it, so TearDown
    // puts back what was in place at that point.
    void SetUp() override {
        AnimClipFixture::SetUp();
        savedModels = renderModelManager;
        savedDecls = declManager;
        renderModelManager = &models;
        declManager = &renderDecls;
        hxTestRenderModel& mesh = models.Define("models/char.md5mesh");
        mesh.name = "models/char.md5mesh";
        for (const SkeletonJoint& j : SKELETON) {
            mesh.jointNames.push_back(j.name);
            mesh.jointParents.push_back(j.parent);
        }
        // Gives the tests a mesh that can be found but counts as defaulted, which is a different
        // failure from a wrong file extension.
        models.Define("models/broken.md5mesh").isDefault = true;
        // Clips of equal length can be listed together in one anim. Eleven frames also fix the
        // numbers the frame command test expects: eleven lookup entries and a highest command
        // frame of 10.
        for (const char* name : {"idle", "idle2", "idle3", "walk", "run", "fire"}) {
            Put(std::string("anim/") + name + ".md5anim", SkeletonClip(11));
        }
        // Five frames instead of eleven, so listing it beside any of the others gives the length
        // mismatch.
        Put("anim/short.md5anim", SkeletonClip(5));
        // The script functions that its frame commands call.
        Put("scripts/defs.script", "");
        // The functions are compiled before any definition is parsed, so that "call footstep" and
        // "call x" name functions the program already has. The ASSERT ends the set-up here if the
        // script fails to compile.
        gameLocal.program.BeginCompile();
        ASSERT_TRUE(gameLocal.program.CompileText("anims", "void footstep() {}\nvoid x() {}\n", false));
    }
    // Undoes SetUp in reverse. The definitions go first, while the test managers are still
    // installed, because they hold references on clips that the base TearDown then frees from the
    // animation library.
    void TearDown() override {
        renderDecls.ClearModelDefs();
        gameLocal.program.Clear();
        renderModelManager = savedModels;
        declManager = savedDecls;
        AnimClipFixture::TearDown();
    }
    // The definition parsed from the body under that name.
    hxDeclModelDef* Define(const std::string& name, const std::string& body) {
        // The text is registered first and then looked up by name. An error raised while the body
        // is handled leaves through this helper as an exception, which the tests for bad frame
        // numbers rely on. Names should differ within a test, as earlier definitions stay
        // registered.
        renderDecls.DefineModel(name, body);
        return renderDecls.ModelDef(name);
    }
    // The mesh comes first because anims and channels are refused without one. The newline before
    // the closing brace ends the last statement's line, so a body that stops in the middle of a
    // statement is not joined to the brace.
    static std::string WithMesh(const std::string& statements) {
        return "{\n\tmesh models/char.md5mesh\n" + statements + "\n}";
    }

    // The test framework builds a new fixture object for each test, so both managers start out
    // empty every time. The globals point into this object between SetUp and TearDown and must not
    // keep doing so afterwards.
    hxTestModelManager models;
    hxRenderDeclManager renderDecls;
    hxRenderModelManager* savedModels = nullptr;
    hxDeclManager* savedDecls = nullptr;
};

}  // namespace

// Each body fails with its message (and the definition is left empty) or parses.
TEST_F(DeclModelDefTest, StatementsThatFailMakeTheDefinitionDefault) {
    // The warning is matched as a substring, so an entry needs only the telling part of the
    // message and not the file and line in front of it.
    const struct {
        std::string body;
        const char* warning;   // null: parses
    } cases[] = {
        {"{ anim idle anim/idle.md5anim mesh models/char.md5mesh }", "Must specify mesh before defining anims"},
        {"{ channel torso ( Spine ) }", "Must specify mesh before defining channels"},
        {"{ mesh models/char.MD5MESH }", "Invalid model for MD5 mesh"},
        {"{ mesh models/broken.md5mesh }", "Model 'models/broken.md5mesh' defaulted"},
        {WithMesh("anim ab anim/idle.md5anim, anim/walk.md5anim, anim/run.md5anim, anim/fire.md5anim"),
         "Exceeded max synced anims (3)"},
        {WithMesh("anim ab anim/idle.md5anim, anim/walk.md5anim, anim/run.md5anim, anim/short.md5anim"),
         "Anim 'anim/short.md5anim' does not match length of anim 'anim/idle.md5anim'"},
        {WithMesh("anim walk anim/walk.md5anim\nanim walk anim/run.md5anim"), "Duplicate anim 'walk'"},
        {WithMesh("anim a1 anim/walk.md5anim"), "Invalid animation name 'a1'"},
        {WithMesh("anim x12 anim/walk.md5anim"), "Invalid animation name 'x12'"},
        {WithMesh("anim walk anim/missing.md5anim"), "Couldn't load anim 'anim/missing.md5anim'"},
        {WithMesh("anim walk anim/walk.md5anim { dance }"), "Unknown command 'dance'"},
        {WithMesh("anim walk anim/walk.md5anim { frame\n }"), "Missing frame # after 'frame'"},
        {WithMesh("anim walk anim/walk.md5anim { frame -5 sound x\n }"), "Invalid frame # after 'frame'"},
        {WithMesh("anim walk anim/walk.md5anim { frame 3\n }"), "Unexpected end of line"},
        {WithMesh("channel all ( Spine )"), "Unknown channel 'all'"},
        {WithMesh("remove walk"), "Couldn't find anim 'walk' to remove"},
        {WithMesh("anim walk anim/walk.md5anim\nremove walk"), "Anim 'walk' was not inherited."},
        {WithMesh("offset ( 1 2 )"), "Expected vector following 'offset'"},
        {WithMesh("dance"), "unknown token 'dance'"},
        {WithMesh("channel TORSO ( Spine )\noffset ( 1 2 3 )"), nullptr},
        // The closing brace is not needed.
        {"{ mesh models/char.md5mesh anim walk anim/walk.md5anim", nullptr},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Drops the warnings of the case before, so a match can only come from this body. The
        // counter gives each case its own definition name, from case0 upwards.
        TestCommon().Clear();
        const std::string name = "case" + std::to_string(n++);
        hxDeclModelDef* def = Define(name, c.body);
        ASSERT_NE(def, nullptr);
        if (c.warning == nullptr) {
            EXPECT_NE(def->RenderModel(), nullptr) << c.body;
            EXPECT_EQ(def->GetState(), DECL_STATE_PARSED) << c.body;
            continue;
        }
        EXPECT_TRUE(HasWarning(c.warning)) << c.body << "\nwanted: " << c.warning << "\ngot: "
                                           << (TestCommon().warnings.empty() ? "" : TestCommon().warnings.back());
        // A failed parse must also say where in the definition text it stopped, whatever the
        // message itself is.
        EXPECT_TRUE(HasWarning("file def/test.def, line ")) << c.body;
        EXPECT_EQ(def->GetState(), DECL_STATE_DEFAULTED) << c.body;
        EXPECT_EQ(def->RenderModel(), nullptr) << c.body;
        // Anims are numbered from 1 and slot 0 is reserved, so a count of 1 means that there are
        // no anims at all.
        EXPECT_EQ(def->AnimCount(), 1) << c.body;
        EXPECT_EQ(def->JointCount(), 0) << c.body;
    }
    // The length is tested before the count.
    EXPECT_EQ(WarningCount("Exceeded max synced anims"), 0);
}

// A plain name takes one joint, a star takes its whole subtree and a minus takes joints out again.
// Torso: Spine's subtree is 2 to 7, less Neck's 4 and 5, which leaves 2, 3, 6, 7. Legs: Hips'
// subtree is 1 to 9, less 2 to 7, which leaves 1, 8, 9.
TEST_F(DeclModelDefTest, ChannelsTakeSubtreesAndRefuseJointsTwice) {
    hxDeclModelDef* def = Define("char", WithMesh("channel torso ( *Spine -*Neck )\n"
                                                  "channel head ( Neck )\n"
                                                  "channel legs ( *Hips -*Spine nope )\n"
                                                  "channel eyelids ( Spine )"));
    ASSERT_NE(def->RenderModel(), nullptr);
    // The definition hands out a bare pointer and a separate count; copying them into a vector
    // lets a whole channel be compared at once, order included.
    auto channel = [&](int c) {
        return std::vector<int>(def->GetChannelJoints(c), def->GetChannelJoints(c) + def->NumJointsOnChannel(c));
    };
    EXPECT_EQ(channel(ANIMCHANNEL_ALL), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(channel(ANIMCHANNEL_TORSO), (std::vector<int>{2, 3, 6, 7}));
    EXPECT_EQ(channel(ANIMCHANNEL_HEAD), (std::vector<int>{4}));
    EXPECT_EQ(channel(ANIMCHANNEL_LEGS), (std::vector<int>{1, 8, 9}));
    // Spine already belongs to the torso, so the later channel is refused the joint and ends up
    // empty. The definition itself still parses.
    EXPECT_EQ(channel(ANIMCHANNEL_EYELIDS), (std::vector<int>{}));
    // Neck was named without a star, so its child Head was not taken along. A joint that no
    // channel claims stays on the channel for all joints.
    EXPECT_EQ(def->GetJoint(5)->channel, ANIMCHANNEL_ALL);
    EXPECT_EQ(def->GetJoint(4)->channel, ANIMCHANNEL_HEAD);
    EXPECT_TRUE(HasWarning("Joint 'Spine' assigned to multiple channels"));
    // The message repeats the joint list with a space after every token, hence the one before the
    // closing quote. The unknown name is skipped and the rest of the list still counts.
    EXPECT_TRUE(HasWarning("Unknown joint 'nope' in '*Hips -*Spine nope ' for model 'char'"));
    // Joint names are found whatever their case: "head" gives the joint called "Head".
    EXPECT_EQ(def->JointByName("head"), def->GetJoint(5));
    EXPECT_EQ(def->JointParentList()[6], 3);
}

TEST_F(DeclModelDefTest, JointAndChannelQueriesOutOfRangeAreErrorsAndAnswerNeutralValues) {
    hxDeclModelDef* def = Define("char", WithMesh(""));
    EXPECT_THROW(def->GetJoint(NUM_JOINTS), hxException);
    EXPECT_EQ(TestCommon().errors.back(), "hxDeclModelDef::GetJoint : joint handle out of range");
    EXPECT_THROW(def->NumJointsOnChannel(5), hxException);
    // With the editor active the same range errors turn into warnings and the call returns, so the
    // neutral answers can be seen. Without it they throw, as the calls above show.
    TestCommon().editorActive = true;
    EXPECT_EQ(def->GetJoint(-1), nullptr);
    EXPECT_STREQ(def->GetJointName(NUM_JOINTS), "");
    EXPECT_EQ(def->NumJointsOnChannel(-1), 0);
    EXPECT_EQ(def->GetChannelJoints(5), nullptr);
    EXPECT_TRUE(HasWarning("hxDeclModelDef::GetChannelJoints : channel out of range"));
    // The flag belongs to the shared test object and not to this fixture, so it is switched off
    // again here. The queries on the empty definition below therefore have to answer without
    // raising an error.
    TestCommon().editorActive = false;
    hxDeclModelDef empty;
    // Without a model the name is null, whereas an out-of-range handle on a loaded model gives an
    // empty string. Callers have to allow for both.
    EXPECT_EQ(empty.GetJointName(0), nullptr);
    EXPECT_EQ(empty.DefaultPose(), nullptr);
    EXPECT_STREQ(empty.ModelName(), "");
}

TEST_F(DeclModelDefTest, InheritedAnimsKeepTheirNumbersWhenRedefinedAndMoveDownWhenRemoved) {
    hxDeclModelDef* parent = Define("parent", WithMesh("anim idle anim/idle.md5anim { rate 0.5 }\n"
                                                       "anim walk anim/walk.md5anim\n"
                                                       "anim run anim/run.md5anim\n"
                                                       "channel torso ( *Spine )"));
    ASSERT_EQ(parent->AnimCount(), 4);
    hxMD5Anim* walk = animationLib.GetClip("anim/walk.md5anim");
    EXPECT_EQ(walk->RefCount(), 1);
    // The inherited list is idle 1, walk 2, run 3. Redefining idle replaces it in place at 1,
    // removing walk moves run from 3 to 2, and fire is appended at 3. With the reserved slot the
    // count is 4 again.
    hxDeclModelDef* child = Define("child", "{ inherit parent\n"
                                            "anim idle anim/fire.md5anim\n"
                                            "remove walk\n"
                                            "anim fire anim/fire.md5anim }");
    ASSERT_EQ(child->GetState(), DECL_STATE_PARSED);
    ASSERT_EQ(child->AnimCount(), 4);
    EXPECT_STREQ(child->AnimAt(1)->FullName(), "idle");
    EXPECT_STREQ(child->AnimAt(1)->MD5AnimAt(0)->FileName(), "anim/fire.md5anim");
    // The redefined anim keeps the rate it inherited.
    EXPECT_EQ(child->AnimAt(1)->Rate(), 0.5f);
    EXPECT_STREQ(child->AnimAt(2)->FullName(), "run");
    EXPECT_STREQ(child->AnimAt(3)->FullName(), "fire");
    EXPECT_EQ(child->AnimAt(3)->Owner(), child);
    // Run was not touched by the child's text, yet its copy belongs to the child and not to the
    // parent it came from.
    EXPECT_EQ(child->AnimAt(2)->Owner(), child);
    // Channels are inherited along with the anims: Spine and everything below it are joints 2 to
    // 7, six in all.
    EXPECT_EQ(child->NumJointsOnChannel(ANIMCHANNEL_TORSO), 6);
    // The copy of walk went with its removal; run is held by both.
    EXPECT_EQ(walk->RefCount(), 1);
    EXPECT_EQ(animationLib.GetClip("anim/run.md5anim")->RefCount(), 2);

    // An inherit after other statements replaces what they set.
    hxDeclModelDef* late = Define("late", WithMesh("anim fire anim/fire.md5anim\ninherit parent\nremove fire"));
    EXPECT_EQ(late->GetState(), DECL_STATE_DEFAULTED);
    EXPECT_TRUE(HasWarning("Couldn't find anim 'fire' to remove"));
    // An unknown parent only gives a warning, and the definition stands on its own mesh. A parent
    // that exists but defaulted is worse: it makes the heir default too.
    Define("unknown", WithMesh("inherit nobody"));
    EXPECT_TRUE(HasWarning("Unknown model definition 'nobody'"));
    EXPECT_EQ(renderDecls.ModelDef("unknown")->GetState(), DECL_STATE_PARSED);
    Define("bad", "{ mesh models/broken.md5mesh }");
    Define("heir", "{ inherit bad }");
    EXPECT_TRUE(HasWarning("inherited model definition 'bad' defaulted"));
    EXPECT_EQ(renderDecls.ModelDef("heir")->GetState(), DECL_STATE_DEFAULTED);
}

TEST_F(DeclModelDefTest, AnimLookupByBaseNamePicksAmongAlternativesWithTheGameGenerator) {
    hxDeclModelDef* def = Define("char", WithMesh("anim idle anim/idle.md5anim\n"
                                                  "anim idle2 anim/idle2.md5anim\n"
                                                  "anim idle3 anim/idle3.md5anim\n"
                                                  "anim run1 anim/run.md5anim\nanim run2 anim/walk.md5anim"));
    EXPECT_STREQ(def->AnimAt(4)->BaseName(), "run");
    EXPECT_STREQ(def->AnimAt(5)->BaseName(), "run");
    EXPECT_EQ(def->AnimByName("idle2"), 2);
    // A name that ends in a digit is taken as a full name and does not fall back to the base name,
    // so idle4 gives 0, the answer for not found, although three idles exist.
    EXPECT_EQ(def->AnimByName("idle4"), 0);
    EXPECT_EQ(def->AnimByName("jump"), 0);
    EXPECT_TRUE(def->HasAnimNamed("run"));
    // This query compares base names, and both run1 and run2 have the base name "run". The full
    // name does not match.
    EXPECT_FALSE(def->HasAnimNamed("run1"));
    gameLocal.random.SetSeed(1234);
    // A second generator with the same seed predicts each pick. The idles are numbers 1 to 3, so
    // the expected anim is 1 plus the draw modulo 3. Equal seeds at the end show that each look-up
    // drew exactly one number.
    hxRandom oracle(1234);
    bool seen[4] = {};
    for (int i = 0; i < 40; i++) {
        const int want = 1 + oracle.RandomInt() % 3;
        const int got = def->AnimByName("idle");
        EXPECT_EQ(got, want);
        if (got >= 1 && got <= 3) seen[got] = true;
    }
    EXPECT_TRUE(seen[1] && seen[2] && seen[3]);
    EXPECT_EQ(gameLocal.random.GetSeed(), oracle.GetSeed());
    // A full name draws nothing.
    def->AnimByName("idle3");
    EXPECT_EQ(gameLocal.random.GetSeed(), oracle.GetSeed());
}

// The base-name look-up against a walk over the numbered anims, on definitions whose lists were
// changed after an inherit: the same anim for every name and seed, drawing the same numbers.
TEST_F(DeclModelDefTest, AnimLookupByBaseNameAgreesWithAWalkOverTheList) {
    // The numbers here are idle 1, idle2 2, walk 3, run1 4. After the changes below, "removed" has
    // its idles at 1 and 5 and its walks at 2 and 4, while "grown" has idles at 1, 2 and 7, so the
    // candidates are not always neighbours.
    Define("base", WithMesh("anim idle anim/idle.md5anim\nanim idle2 anim/idle2.md5anim\n"
                            "anim walk anim/walk.md5anim\nanim run1 anim/run.md5anim"));
    const struct {
        const char* name;
        const char* body;
    } defs[] = {
        {"plain", "{ inherit base }"},
        {"removed", "{ inherit base\nremove idle2\nanim walk2 anim/walk.md5anim\nanim idle5 anim/idle3.md5anim }"},
        {"grown", "{ inherit base\nanim run2 anim/walk.md5anim\nanim fire anim/fire.md5anim\nanim idle7 anim/idle.md5anim }"},
    };
    // Names ending in a digit are full names, looked up apart.
    const char* names[] = {"idle", "walk", "run", "fire", "idl", "idlex", "", "Idle"};
    for (const auto& d : defs) {
        const hxDeclModelDef* def = Define(d.name, d.body);
        ASSERT_EQ(def->GetState(), DECL_STATE_PARSED) << d.name;
        for (const char* name : names) {
            // Both generators restart for every name, so a wrong number of draws for one name
            // cannot upset the next.
            gameLocal.random.SetSeed(77);
            hxRandom oracle(77);
            for (int draw = 0; draw < 6; draw++) {
                std::vector<int> candidates;
                for (int anim = 1; anim < def->AnimCount(); anim++) {
                    if (std::strcmp(def->AnimAt(anim)->BaseName(), name) == 0) candidates.push_back(anim);
                }
                // Candidates are held in rising anim order, and the draw picks by position. No
                // candidate means 0 and no draw; a single candidate still costs one draw, although
                // its result cannot matter. The seed check below holds the look-up to both rules.
                const int want = candidates.empty() ? 0 : candidates[size_t(oracle.RandomInt() % int(candidates.size()))];
                EXPECT_EQ(def->AnimByName(name), want) << d.name << " " << name;
            }
            EXPECT_EQ(gameLocal.random.GetSeed(), oracle.GetSeed()) << d.name << " " << name;
        }
    }
}

TEST_F(DeclModelDefTest, OptionsSetFlagsRateAndFrameCommandsInOrder) {
    hxDeclModelDef* def = Define("char", WithMesh("anim walk anim/walk.md5anim { ai_no_turn rate 0.5 }\n"
                                                  "anim idle anim/idle.md5anim { }\n"
                                                  "anim run anim/run.md5anim {\n"
                                                  "\tframe 5, 10 sound_voice step\n"
                                                  "\tframe 5 call footstep\n"
                                                  "\tframe 2.5 event footstep\n"
                                                  "\tsync_cycle random_cycle_start sync_cycle\n"
                                                  "}"));
    ASSERT_EQ(def->GetState(), DECL_STATE_PARSED);
    const hxAnim* walk = def->AnimAt(1);
    EXPECT_EQ(walk->OptionFlags().bits, ANIMFLAG_AI_NO_TURN);
    EXPECT_EQ(walk->Rate(), 0.5f);
    EXPECT_EQ(walk->ClipCount(), 1);
    EXPECT_EQ(walk->MD5AnimAt(1), nullptr);
    // A recognisable non-null value, compared but never dereferenced. It shows that a search that
    // finds nothing returns -1 and leaves the output pointer as it was.
    const hxFrameCommand* untouched = reinterpret_cast<const hxFrameCommand*>(&walk);
    EXPECT_EQ(walk->FindFrameOfCommand(FC_SCRIPTFUNCTION, &untouched), -1);
    EXPECT_EQ(untouched, reinterpret_cast<const hxFrameCommand*>(&walk));
    EXPECT_EQ(def->AnimAt(2)->OptionFlags().bits, 0);

    const hxAnim* run = def->AnimAt(3);
    // Naming sync_cycle twice sets the same bit once; a repeated option does not switch it off.
    EXPECT_EQ(run->OptionFlags().bits, ANIMFLAG_SYNC_CYCLE | ANIMFLAG_RANDOM_CYCLE_START);
    // "2.5" is warned about and read as frame 2.
    EXPECT_TRUE(HasWarning("expected integer value, found '2.5'"));
    // There is one lookup entry per clip frame, counted from 0, while the text counts from 1.
    // Frames 2, 5 and 10 are therefore entries 1, 4 and 9, each with its number of commands and
    // the index of the first.
    ASSERT_EQ(run->FrameLookup().size(), 11u);
    const auto& lookup = run->FrameLookup();
    EXPECT_EQ(lookup[1].num, 1);
    EXPECT_EQ(lookup[4].num, 2);
    EXPECT_EQ(lookup[9].num, 1);
    const auto& commands = run->FrameCommands();
    // "frame 5, 10" stores its sound once for each frame, which with the call and the event makes
    // four commands. Those of one frame lie next to each other in text order, so at frame 5 the
    // sound comes before the call, even though frame 10 was written in between.
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[size_t(lookup[1].firstCommand)].Type(), FC_EVENTFUNCTION);
    EXPECT_EQ(commands[size_t(lookup[4].firstCommand)].Type(), FC_SOUND_VOICE);
    EXPECT_EQ(commands[size_t(lookup[4].firstCommand + 1)].Type(), FC_SCRIPTFUNCTION);
    EXPECT_EQ(*commands[size_t(lookup[4].firstCommand + 1)].string, "footstep");
    EXPECT_EQ(commands[size_t(lookup[9].firstCommand)].Type(), FC_SOUND_VOICE);
    const hxFrameCommand* found = nullptr;
    // The frame returned is the lookup index, counted from 0: text frame 2 comes back as 1.
    EXPECT_EQ(run->FindFrameOfCommand(FC_EVENTFUNCTION, &found), 1);
    EXPECT_EQ(found, &commands[size_t(lookup[1].firstCommand)]);

    // The last frame carries no commands; frame 0 none either.
    for (const char* frame : {"11", "0"}) {
        TestCommon().Clear();
        // Unlike the parse failures above, this is an error that throws out of the definition
        // instead of a warning that leaves it defaulted. With eleven frames the accepted numbers
        // are 1 to 10.
        EXPECT_THROW(Define(std::string("bad") + frame, WithMesh(std::string("anim run anim/run.md5anim { frame ") + frame + " call x\n }")),
                     hxException);
        ASSERT_FALSE(TestCommon().errors.empty());
        EXPECT_EQ(TestCommon().errors.back(),
                  std::string("Frame command out of range: ") + frame + " on  anim 'anim/run.md5anim'. Max 10.");
    }
}

TEST_F(DeclModelDefTest, CopiesForAnInheritingDefinitionShareClipsAndOwnTheirTexts) {
    hxDeclModelDef* parent = Define("parent", WithMesh("anim run anim/run.md5anim { frame 3 call footstep\n }"));
    hxMD5Anim* clip = animationLib.GetClip("anim/run.md5anim");
    EXPECT_EQ(clip->RefCount(), 1);
    Define("a", "{ inherit parent }");
    hxDeclModelDef* b = Define("b", "{ inherit parent }");
    // One reference each for the parent, a and b. The clip is shared, but the text of a frame
    // command is copied for each definition, so freeing one cannot take it from another.
    EXPECT_EQ(clip->RefCount(), 3);
    const hxFrameCommand& mine = b->AnimAt(1)->FrameCommands()[0];
    const hxFrameCommand& theirs = parent->AnimAt(1)->FrameCommands()[0];
    EXPECT_NE(mine.string.get(), theirs.string.get());
    EXPECT_EQ(*mine.string, *theirs.string);
    // The reference to b's command must not be used after this, since the command goes with b's
    // data.
    b->FreeData();
    EXPECT_EQ(clip->RefCount(), 2);
    // Unreferenced clips survive until the flush; referenced ones survive it.
    parent->FreeData();
    renderDecls.ModelDef("a")->FreeData();
    EXPECT_EQ(clip->RefCount(), 0);
    // At zero references the clip is still in the library, and asking for it by name gives the
    // same object instead of a fresh load.
    EXPECT_EQ(animationLib.GetClip("anim/run.md5anim"), clip);
    animationLib.FlushUnused();
    EXPECT_EQ(animationLib.ClipCount(), 0);
}

TEST_F(DeclModelDefTest, AnAnimWithoutClipsAnswersNeutralValues) {
    hxAnim anim;
    EXPECT_EQ(anim.Duration(), 0);
    EXPECT_EQ(anim.FrameCount(), 0);
    EXPECT_EQ(anim.TotalDelta(), hxVec3(0, 0, 0));
    EXPECT_EQ(anim.MD5AnimAt(0), nullptr);
    // Starts away from zero so that the write can be seen: the call returns false and still sets
    // the offset to zero. The rotation below does the same with the identity, whose w comes last.
    hxVec3 offset(1, 1, 1);
    EXPECT_FALSE(anim.RootOffset(offset, 0, 100, 0));
    EXPECT_EQ(offset, hxVec3(0, 0, 0));
    hxQuat rotation(1, 0, 0, 0);
    EXPECT_FALSE(anim.RootRotation(rotation, 2, 100, 0));
    EXPECT_EQ(rotation, hxQuat(0, 0, 0, 1));
    EXPECT_FALSE(anim.HasCommands());
}

TEST_F(DeclModelDefTest, TheModelKeyOfSpawnArgsFindsOnlyDefinitionsWithAMesh) {
    Define("char", WithMesh(""));
    // This one exists and can be looked up, but it has no mesh. The search answers null for it
    // just as for a name that nobody defined, so callers cannot tell the two apart.
    Define("empty", "{ }");
    hxDict args;
    args.Set("model", "char");
    EXPECT_EQ(hxDeclModelDef::FindForSpawnArgs(args), renderDecls.ModelDef("char"));
    args.Set("model", "empty");
    EXPECT_EQ(hxDeclModelDef::FindForSpawnArgs(args), nullptr);
    args.Set("model", "none");
    EXPECT_EQ(hxDeclModelDef::FindForSpawnArgs(args), nullptr);
}
