// Frame commands: every keyword parsed with its arguments and checks, the console-text names
// refused at parse, the frames run between two frame indexes (order, wrap, the debug line, the
// editor-tool filter) and what the command kinds send to the entity that plays the anim.
#include "baselib/Exception.h"
#include "baselib/containers/CmdArgs.h"
#include "baselib/text/Lexer.h"
#include "framework/console/CmdSystem.h"
#include "framework/Tools.h"
#include "matchmod/actor/Actor.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/anim/Anim.h"
#include "matchmod/anim/AnimBlend.h"
#include "matchmod/anim/AnimManager.h"
#include "matchmod/anim/DeclModelDef.h"
#include "matchmod/anim/FrameCommand.h"
#include "matchmod/entity/ClientEffect.h"
#include "matchmod/script/Program.h"
#include "tests/matchmod/anim/ClipText.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "sound/SoundEmitter.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/RenderDecls.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// The same names and formats as the game's definitions, so they share their numbers.
const hxEventDef EV_TestFootstep("footstep");
const hxEventDef EV_TestLeftFoot("leftFoot");
const hxEventDef EV_TestRightFoot("rightFoot");
const hxEventDef EV_TestEnableClip("enableClip");
// The format letters give the arguments in order and must match the handler's parameters: "s" is
// one text, "es" an entity and then a text, "d" an int. "dfse" below therefore pairs with
// Event_FrameArgs(int, float, const char*, hxEntity*).
const hxEventDef EV_TestSpeak("speak", "s");
const hxEventDef EV_TestSpeakRandom("speakRandom", "s");
const hxEventDef EV_TestDirectDamage("directDamage", "es");
const hxEventDef EV_TestAttack("attack", "ss");
const hxEventDef EV_TestEnableLegIK("EnableLegIK", "d");
// An event of the test's own, for the typed arguments of eventArgs.
const hxEventDef EV_TestFrameArgs("frameTestArgs", "dfse");

// Lives at file scope because the entity handlers that fill it cannot reach the fixture. Tests
// compare the whole vector, so an extra, missing or reordered event fails. It outlives a single
// test, which is why SetUp clears it, and a test that runs commands in several rounds clears it
// between them.
std::vector<std::string> heard;
void Hear(const std::string& line) { heard.push_back(line); }

// Writes down each event the frame commands send it.
class FramePuppet : public hxEntity {
    HX_CLASS_PROTOTYPE(FramePuppet)

public:
    void Spawn() {}
    void Event_Footstep() { Hear("footstep"); }
    void Event_LeftFoot() { Hear("leftFoot"); }
    void Event_RightFoot() { Hear("rightFoot"); }
    void Event_EnableClip() { Hear("enableClip"); }
    void Event_Speak(const char* name) { Hear(std::string("speak ") + name); }
    void Event_SpeakRandom(const char* name) { Hear(std::string("speakRandom ") + name); }
    // A missing target is written as the word "null", so the log can show it without reading a
    // name through a null pointer.
    void Event_DirectDamage(hxEntity* target, const char* def) {
        Hear(std::string("directDamage ") + (target != nullptr ? target->NameText() : "null") + " " + def);
    }
    void Event_Attack(const char* name, const char* joint) { Hear(std::string("attack ") + name + " " + joint); }
    void Event_EnableLegIK(int leg) { Hear("EnableLegIK " + std::to_string(leg)); }
    // std::to_string prints a float with six decimals, so 2.5 is logged as "2.500000". An empty
    // text still keeps the blanks on both its sides, so it shows up as two blanks in a row in the
    // expected strings.
    void Event_FrameArgs(int number, float value, const char* text, hxEntity* ent) {
        Hear("frameTestArgs " + std::to_string(number) + " " + std::to_string(value) + " " + text + " " +
             (ent != nullptr ? ent->NameText() : "null"));
    }
};

// Counts the activations a trigger command sends.
class FrameDoor : public hxEntity {
    HX_CLASS_PROTOTYPE(FrameDoor)

public:
    void Spawn() {}
    void Event_Activate(hxEntity* activator) { Hear(std::string("activate by ") + activator->NameText()); }
};

}  // namespace

// Binds each event number to the handler that logs it. A command whose event is not listed here
// leaves no trace in heard, so a new event kind under test needs both a handler and a line in this
// table.
HX_CLASS_DECLARATION_EVENTS(hxEntity, FramePuppet)
HX_EVENT(EV_TestFootstep, FramePuppet::Event_Footstep)
HX_EVENT(EV_TestLeftFoot, FramePuppet::Event_LeftFoot)
HX_EVENT(EV_TestRightFoot, FramePuppet::Event_RightFoot)
HX_EVENT(EV_TestEnableClip, FramePuppet::Event_EnableClip)
HX_EVENT(EV_TestSpeak, FramePuppet::Event_Speak)
HX_EVENT(EV_TestSpeakRandom, FramePuppet::Event_SpeakRandom)
HX_EVENT(EV_TestDirectDamage, FramePuppet::Event_DirectDamage)
HX_EVENT(EV_TestAttack, FramePuppet::Event_Attack)
HX_EVENT(EV_TestEnableLegIK, FramePuppet::Event_EnableLegIK)
HX_EVENT(EV_TestFrameArgs, FramePuppet::Event_FrameArgs)
HX_END_CLASS

HX_CLASS_DECLARATION_EVENTS(hxEntity, FrameDoor)
HX_EVENT(EV_Activate, FrameDoor::Event_Activate)
HX_END_CLASS

namespace {

// One entry per console command that ran, with its arguments joined by a bar. The bar shows where
// arguments were split: a quoted name gives "aviGame|two words", while the same name without
// quotes would give "aviGame|two|words".
std::vector<std::string> executed;
void RecordCommand(const hxCmdArgs& args) {
    std::string line;
    // Argument 0 is the command's own name, so the bar is written only from index 1 on, and a
    // command without arguments is logged as its bare name.
    for (int i = 0; i < args.Argc(); i++) line += (i ? "|" : "") + std::string(args.Argv(i));
    executed.push_back(line);
}

// Used by both the clip and the test mesh, always with parent i - 1, so the two skeletons agree:
// origin has parent -1 and is the root, Hips hangs on 0, Head on 1, LHand on 2. Renaming a joint
// here also affects the command lines that name Head and LHand.
const char* const JOINTS[] = {"origin", "Hips", "Head", "LHand"};

// An 11-frame clip of the four joints that moves nothing.
std::string StillClip(int numFrames) {
    ClipText c;
    for (int i = 0; i < 4; i++) c.joints.push_back({JOINTS[i], i - 1, 0, 0, {0, 0, 0}, {0, 0, 0}});
    // The caller's count alone sets the length, as each frame entry is empty: SetUp asks for 11
    // frames, the looping test for 25.
    c.frames.assign(size_t(numFrames), {});
    return c.Text();
}

// Replaces the global render model, decl and sound managers with test ones for the length of a
// test, and supplies a four-joint model "char", a still clip, a damage definition and a small
// script. Tests either load a whole option block with Walk and run the resulting anim, or parse a
// single line with ParseLine.
class FrameCommandTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        // Clips are released at both ends of a test because the looping test puts a different clip
        // under the same file name, and a clip kept from another test would carry the wrong frame
        // count.
        animationLib.FreeAll();
        savedModels = renderModelManager;
        savedDecls = declManager;
        savedSound = soundSystem;
        // From here to TearDown the globals point at members of this fixture. They have to be set
        // back before the fixture is destroyed, or later tests would use dangling pointers.
        renderModelManager = &models;
        declManager = &renderDecls;
        soundSystem = &sound;
        gameLocal.newFrame = true;
        hxTestRenderModel& mesh = models.Define("models/char.md5mesh");
        for (int i = 0; i < 4; i++) {
            mesh.jointNames.push_back(JOINTS[i]);
            mesh.jointParents.push_back(i - 1);
        }
        // With 11 frames, commands may sit on frames 1 to 10, which are indexes 0 to 9. The range
        // test and the wrap test both depend on this count.
        TestFileSystem().Put("anim/walk.md5anim", StillClip(11));
        // direct_damage looks its definition up while parsing, so damage_kick has to exist before
        // any line naming it is read.
        decls.DefineEntity("damage_kick", {{"damage", "5"}});
        // The call command resolves its function at parse, so bump must be compiled first. It adds
        // 1 to the script global ran, which lets a test read back how often it was called.
        ASSERT_TRUE(program().CompileText("frames", "float ran;\nvoid bump() { ran = ran + 1; }\n", false))
            << TestCommon().printed;
        // Cleared last, so whatever the setup itself printed or logged is not counted as a test's
        // result.
        heard.clear();
        executed.clear();
        TestCommon().Clear();
    }
    void TearDown() override {
        // Reset here and not at the end of the tests that set them, since a failed ASSERT leaves a
        // test early but still passes through TearDown.
        g_showFrameCmds.SetInteger(0);
        gameLocal.toolsInput = 0;
        // The definitions go first, as their anims refer to the clips that the next line frees.
        renderDecls.ClearModelDefs();
        animationLib.FreeAll();
        renderModelManager = savedModels;
        declManager = savedDecls;
        soundSystem = savedSound;
        EntityFixture::TearDown();
    }
    // The walk anim of a definition whose walk carries the lines as its option block.
    const hxAnim* Walk(const std::string& block) {
        // The closing brace is put on a line of its own because commands read their arguments up
        // to the end of the line. A block ending in "recordDemo" with its optional name left out
        // must not meet the brace there. Each call redefines "char", so tests use only the anim
        // returned by the latest call.
        renderDecls.DefineModel("char", "{\n\tmesh models/char.md5mesh\n\tanim walk anim/walk.md5anim {\n" + block + "\n\t}\n}");
        const hxDeclModelDef* def = renderDecls.ModelDef("char");
        // A refused command leaves the definition unparsed and gives null here, which is how tests
        // see the refusal. Anims are numbered from 1, so 1 is the walk, the only one defined.
        return def->GetState() == DECL_STATE_PARSED ? def->AnimAt(1) : nullptr;
    }
    // One command line parsed against the definition (its joints), as the anim block hands it on.
    const char* ParseLine(const std::string& line, hxFrameCommand& command) {
        // Joint arguments are looked up in the model, so an empty walk is loaded first if the test
        // has not defined "char" yet.
        if (renderDecls.ModelDef("char") == nullptr) Walk("");
        hxLexer src(0x189C);
        src.LoadMemory(line.c_str(), int(line.size()), "line");
        return ParseFrameCommandLine(src, renderDecls.ModelDef("char"), command, message);
    }
    // Matches a part of any warning, because the parse message arrives inside a longer warning
    // text.
    static bool Warned(const std::string& text) {
        for (const std::string& w : TestCommon().warnings) {
            if (w.find(text) != std::string::npos) return true;
        }
        return false;
    }
    // Spawned at first use and then reused, so state such as a custom skin carries over between
    // runs within a test. The name "puppet" appears in expected log lines and warnings.
    FramePuppet* Self() {
        if (self == nullptr) self = Spawn<FramePuppet>({{"name", "puppet"}});
        return self;
    }

    hxTestModelManager models;
    hxRenderDeclManager renderDecls{&decls};
    hxRecordingSoundSystem sound;
    hxRenderModelManager* savedModels = nullptr;
    hxDeclManager* savedDecls = nullptr;
    hxSoundSystem* savedSound = nullptr;
    // Handed to the parser for its message text. As a member it outlives ParseLine, so the
    // returned failure can still be compared by the caller, up to the next parse.
    hxStr message;
    FramePuppet* self = nullptr;
};

// Every keyword, with each of its argument rules: the kind and texts filed, or the message.
TEST_F(FrameCommandTest, EveryKeywordParsesItsArgumentsOrAnswersItsMessage) {
    struct Case {
        const char* line;
        const char* failure;   // null: parsed
        // Not compared for a refused line, where the loop stops after the message; those rows hold
        // a plain 0.
        int kind;
        const char* text;      // null: none
        const char* joint;
        const char* endJoint;
        bool resolved;         // the command's word names what the text resolved to
    };
    // Several rows fix less obvious rules. Keywords are case-sensitive ("Footstep" is unknown),
    // but joints are not: "head" finds Head and keeps its spelling. "event speak" is refused
    // because that event takes arguments. A "snd_" name and a trigger target stay unresolved at
    // parse, since they depend on the entities present when the command runs. "skin none" parses
    // without a skin, and an empty muzzle_flash joint is accepted while an unknown one is not.
    const Case cases[] = {
        {"call bump", nullptr, FC_SCRIPTFUNCTION, "bump", nullptr, nullptr, true},
        {"call nowhere", "Function 'nowhere' not found", 0, nullptr, nullptr, nullptr, false},
        {"call", "Unexpected end of line", 0, nullptr, nullptr, nullptr, false},
        {"object_call helper", nullptr, FC_SCRIPTFUNCTIONOBJECT, "helper", nullptr, nullptr, false},
        {"event footstep", nullptr, FC_EVENTFUNCTION, "footstep", nullptr, nullptr, true},
        {"event kick", "Event 'kick' not found", 0, nullptr, nullptr, nullptr, false},
        {"event speak", "Event 'speak' has arguments", 0, nullptr, nullptr, nullptr, false},
        {"eventArgs frameTestArgs 1 2 x", nullptr, FC_EVENTFUNCTION_ARGS, "frameTestArgs", nullptr, nullptr, true},
        {"eventArgs kick 1", "Event 'kick' not found", 0, nullptr, nullptr, nullptr, false},
        {"eventArgs", "Unexpected end of line", 0, nullptr, nullptr, nullptr, false},
        {"sound snd_step", nullptr, FC_SOUND, "snd_step", nullptr, nullptr, false},
        {"sound_voice growl", nullptr, FC_SOUND_VOICE, "growl", nullptr, nullptr, true},
        {"sound_voice2 growl", nullptr, FC_SOUND_VOICE2, "growl", nullptr, nullptr, true},
        {"sound_body thud", nullptr, FC_SOUND_BODY, "thud", nullptr, nullptr, true},
        {"sound_body2 thud", nullptr, FC_SOUND_BODY2, "thud", nullptr, nullptr, true},
        {"sound_body3 thud", nullptr, FC_SOUND_BODY3, "thud", nullptr, nullptr, true},
        {"sound_weapon bang", nullptr, FC_SOUND_WEAPON, "bang", nullptr, nullptr, true},
        {"sound_item clink", nullptr, FC_SOUND_ITEM, "clink", nullptr, nullptr, true},
        {"sound_global horn", nullptr, FC_SOUND_GLOBAL, "horn", nullptr, nullptr, true},
        {"sound_chatter SND_Talk", nullptr, FC_SOUND_CHATTER, "SND_Talk", nullptr, nullptr, true},
        {"sound_chatter", "Unexpected end of line", 0, nullptr, nullptr, nullptr, false},
        {"skin skins/red", nullptr, FC_SKIN, "skins/red", nullptr, nullptr, true},
        {"skin none", nullptr, FC_SKIN, "none", nullptr, nullptr, false},
        {"trigger door", nullptr, FC_TRIGGER, "door", nullptr, nullptr, false},
        {"direct_damage damage_kick", nullptr, FC_DIRECTDAMAGE, "damage_kick", nullptr, nullptr, false},
        {"direct_damage damage_none", "Unknown entityDef 'damage_none'", 0, nullptr, nullptr, nullptr, false},
        {"muzzle_flash head", nullptr, FC_MUZZLEFLASH, "head", nullptr, nullptr, false},
        {"muzzle_flash \"\"", nullptr, FC_MUZZLEFLASH, "", nullptr, nullptr, false},
        {"muzzle_flash tail", "Joint 'tail' not found", 0, nullptr, nullptr, nullptr, false},
        {"footstep", nullptr, FC_FOOTSTEP, nullptr, nullptr, nullptr, false},
        {"leftfoot", nullptr, FC_LEFTFOOT, nullptr, nullptr, nullptr, false},
        {"rightfoot", nullptr, FC_RIGHTFOOT, nullptr, nullptr, nullptr, false},
        {"enableEyeFocus", nullptr, FC_ENABLE_EYE_FOCUS, nullptr, nullptr, nullptr, false},
        {"disableEyeFocus", nullptr, FC_DISABLE_EYE_FOCUS, nullptr, nullptr, nullptr, false},
        {"fx sparks Head LHand", nullptr, FC_FX, "sparks", "Head", "LHand", true},
        {"fx FX_muzzle Head", nullptr, FC_FX, "FX_muzzle", "Head", nullptr, false},
        {"fx", "missing effect name", 0, nullptr, nullptr, nullptr, false},
        {"disableGravity", nullptr, FC_DISABLE_GRAVITY, nullptr, nullptr, nullptr, false},
        {"enableGravity", nullptr, FC_ENABLE_GRAVITY, nullptr, nullptr, nullptr, false},
        {"jump", nullptr, FC_JUMP, nullptr, nullptr, nullptr, false},
        {"enableClip", nullptr, FC_ENABLE_CLIP, nullptr, nullptr, nullptr, false},
        {"disableClip", nullptr, FC_DISABLE_CLIP, nullptr, nullptr, nullptr, false},
        {"enableWalkIK", nullptr, FC_ENABLE_WALK_IK, nullptr, nullptr, nullptr, false},
        {"disableWalkIK", nullptr, FC_DISABLE_WALK_IK, nullptr, nullptr, nullptr, false},
        {"enableLegIK 2", nullptr, FC_ENABLE_LEG_IK, nullptr, nullptr, nullptr, true},
        {"disableLegIK 3", nullptr, FC_DISABLE_LEG_IK, nullptr, nullptr, nullptr, true},
        {"disableLegIK", "Unexpected end of line", 0, nullptr, nullptr, nullptr, false},
        {"recordDemo demos/take1", nullptr, FC_RECORDDEMO, "demos/take1", nullptr, nullptr, false},
        {"recordDemo", nullptr, FC_RECORDDEMO, nullptr, nullptr, nullptr, false},
        {"aviGame movie", nullptr, FC_AVIGAME, "movie", nullptr, nullptr, false},
        {"guievent", nullptr, FC_GUIEVENT, nullptr, nullptr, nullptr, false},
        {"guievent opened", nullptr, FC_GUIEVENT, "opened", nullptr, nullptr, false},
        {"ai_enablePain", nullptr, FC_AI_ENABLE_PAIN, nullptr, nullptr, nullptr, false},
        {"ai_disablePain", nullptr, FC_AI_DISABLE_PAIN, nullptr, nullptr, nullptr, false},
        {"ai_enableDamage", nullptr, FC_AI_ENABLE_DAMAGE, nullptr, nullptr, nullptr, false},
        {"ai_disableDamage", nullptr, FC_AI_DISABLE_DAMAGE, nullptr, nullptr, nullptr, false},
        {"ai_lockEnemyOrigin", nullptr, FC_AI_LOCK_ENEMY_ORIGIN, nullptr, nullptr, nullptr, false},
        {"ai_attack shot Head", nullptr, FC_AI_ATTACK, "shot", "Head", nullptr, false},
        {"ai_attack", "Unexpected end of line while looking for attack Name", 0, nullptr, nullptr, nullptr, false},
        {"ai_attack shot", "Unexpected end of line while looking for attack joint", 0, nullptr, nullptr, nullptr, false},
        {"ai_attack_melee bite", nullptr, FC_AI_ATTACK_MELEE, "bite", nullptr, nullptr, false},
        {"ai_attack_melee", "Unexpected end of line while looking for melee attack name", 0, nullptr, nullptr, nullptr,
         false},
        {"speak hello", nullptr, FC_SPEAK, "hello", nullptr, nullptr, false},
        {"speak", nullptr, FC_SPEAK, nullptr, nullptr, nullptr, false},
        {"speak_random lines", nullptr, FC_SPEAK_RANDOM, "lines", nullptr, nullptr, false},
        {"attachment_hide hat", nullptr, FC_ATTACHMENT_HIDE, "hat", nullptr, nullptr, false},
        {"attachment_show", nullptr, FC_ATTACHMENT_SHOW, nullptr, nullptr, nullptr, false},
        {"enableBlinking", nullptr, FC_ENABLE_BLINKING, nullptr, nullptr, nullptr, false},
        {"disableBlinking", nullptr, FC_DISABLE_BLINKING, nullptr, nullptr, nullptr, false},
        {"enableAutoBlink", nullptr, FC_ENABLE_AUTO_BLINK, nullptr, nullptr, nullptr, false},
        {"disableAutoBlink", nullptr, FC_DISABLE_AUTO_BLINK, nullptr, nullptr, nullptr, false},
        {"", "Unexpected end of line", 0, nullptr, nullptr, nullptr, false},
        {"dance", "Unknown command 'dance'", 0, nullptr, nullptr, nullptr, false},
        {"Footstep", "Unknown command 'Footstep'", 0, nullptr, nullptr, nullptr, false},
    };
    // Being a set, it counts a kind with several accepted rows, such as FC_FX, once. Its final
    // size equals FC_NUM_TYPES only if every kind has at least one accepted line, so a new kind
    // without a row makes the test fail.
    std::set<int> parsedKinds;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        hxFrameCommand command;
        const char* failure = ParseLine(c.line, command);
        if (c.failure != nullptr) {
            ASSERT_NE(failure, nullptr);
            EXPECT_STREQ(failure, c.failure);
            continue;
        }
        ASSERT_EQ(failure, nullptr) << failure;
        parsedKinds.insert(command.Type());
        EXPECT_EQ(command.Type(), c.kind);
        // EXPECT_STREQ takes two null pointers as equal but null and "" as different. That
        // separates "speak", which files no text, from a quoted empty joint, which files an empty
        // one.
        EXPECT_STREQ(command.string ? command.string->Text() : nullptr, c.text);
        EXPECT_STREQ(command.joint ? command.joint->Text() : nullptr, c.joint);
        EXPECT_STREQ(command.joint2 ? command.joint2->Text() : nullptr, c.endJoint);
        // Anything the parser looked up or converted counts as resolved. For the leg commands that
        // is the number, so their rows use 2 and 3: a leg of 0 would read as unresolved.
        const bool resolved = command.Function() != nullptr || command.Event() != nullptr ||
                              command.Sound() != nullptr || command.Skin() != nullptr || command.Effect() != nullptr ||
                              command.Integer() != 0;
        EXPECT_EQ(resolved, c.resolved);
    }
    EXPECT_EQ(int(parsedKinds.size()), FC_NUM_TYPES);
    EXPECT_EQ(FC_NUM_TYPES, 51);

    // The leg number and the eventArgs words, split at blanks with ' grouping.
    hxFrameCommand leg;
    ASSERT_EQ(ParseLine("enableLegIK 2", leg), nullptr);
    EXPECT_EQ(leg.Integer(), 2);
    hxFrameCommand args;
    // The list leaves out the event's name, so three words remain: 7, two words, x. They are kept
    // as text here and converted to the event's types only when the command runs.
    ASSERT_EQ(ParseLine("eventArgs frameTestArgs 7 'two words' x", args), nullptr);
    ASSERT_TRUE(args.parmList);
    ASSERT_EQ(args.parmList->size(), 3u);
    EXPECT_EQ((*args.parmList)[1], "two words");
}

TEST_F(FrameCommandTest, DebugNamesAndToolModeFollowTheTable) {
    // These four kinds have a debug name that differs from the keyword written in the block, so
    // looking for the keyword in the debug output will not find them. The loop below holds all
    // other kinds to one shared name.
    EXPECT_STREQ(FrameCommandDisplayName(FC_FX), "effect");
    EXPECT_STREQ(FrameCommandDisplayName(FC_DISABLE_GRAVITY), "disable_gravity");
    EXPECT_STREQ(FrameCommandDisplayName(FC_ENABLE_GRAVITY), "enable_gravity");
    EXPECT_STREQ(FrameCommandDisplayName(FC_DISABLE_LEG_IK), "disableLegID");
    int toolKinds = 0;
    for (int kind = 0; kind < FC_NUM_TYPES; kind++) {
        const std::string keyword = FrameCommandKeyword(kind);
        if (kind != FC_FX && kind != FC_DISABLE_GRAVITY && kind != FC_ENABLE_GRAVITY && kind != FC_DISABLE_LEG_IK) {
            EXPECT_EQ(keyword, FrameCommandDisplayName(kind));
        }
        // Keyword and kind must lead back to each other for each entry, which would fail if two
        // kinds shared a keyword or the table's order drifted from the enum.
        EXPECT_EQ(FrameCommandTypeOf(keyword.c_str()), kind);
        toolKinds += FrameCommandRunsInToolMode(kind) ? 1 : 0;
    }
    // The ten sounds, skin, fx and speak.
    EXPECT_EQ(toolKinds, 13);
    EXPECT_TRUE(FrameCommandRunsInToolMode(FC_SPEAK));
    EXPECT_FALSE(FrameCommandRunsInToolMode(FC_SPEAK_RANDOM));
    // FC_NUM_TYPES is one past the last kind and must get a plain false.
    EXPECT_FALSE(FrameCommandRunsInToolMode(FC_NUM_TYPES));
}

// Console text from model data: only a plain name, quoted, ever reaches the command system.
TEST_F(FrameCommandTest, DemoNamesAreCheckedAtParseAndQuotedWhenRun) {
    // "quit" is registered too, although no case expects it to run: if a name broke out of its
    // quotes, the second command would show up in executed.
    for (const char* name : {"recordDemo", "stoprecording", "aviGame", "quit"}) {
        cmdSystem->AddCommand(name, RecordCommand, 0, "test");
    }
    struct Case {
        const char* line;
        const char* run;       // null: refused at parse
        const char* refusal;   // then the warning
    } cases[] = {
        {"recordDemo demos/take1", "recordDemo|demos/take1", nullptr},
        {"recordDemo", "stoprecording", nullptr},
        {"aviGame", "aviGame", nullptr},
        {"aviGame \"two words\"", "aviGame|two words", nullptr},
        {"recordDemo \"x; quit\"", nullptr, "Invalid demo name 'x; quit'"},
        {"aviGame \"it's\"", nullptr, "Invalid demo name 'it's'"},
        {"aviGame ../../etc/x", nullptr, "Invalid demo name '../../etc/x'"},
        {"recordDemo /abs", nullptr, "Invalid demo name '/abs'"},
        // The lexer itself refuses a line break inside the name.
        {"recordDemo \"x\nquit\"", nullptr, "newline inside string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        executed.clear();
        TestCommon().Clear();
        // Goes through the whole definition and not just the line parser, so it shows that a bad
        // name costs the entire model definition.
        const hxAnim* walk = Walk(std::string("frame 2 ") + c.line);
        if (c.run == nullptr) {
            EXPECT_EQ(walk, nullptr);
            EXPECT_TRUE(Warned(c.refusal)) << (TestCommon().warnings.empty() ? "" : TestCommon().warnings[0]);
            EXPECT_TRUE(executed.empty());
            continue;
        }
        ASSERT_NE(walk, nullptr);
        // Frames in the text count from 1 and indexes from 0, so "frame 2" is index 1. The range
        // leaves out its start and includes its end, so 0 to 1 runs that frame exactly once. Most
        // tests below use this pair.
        walk->ExecuteFrameCommands(Self(), 0, 1);
        // Comparing with a one-entry list also proves that nothing else was executed.
        EXPECT_EQ(executed, std::vector<std::string>{c.run});
    }
    hxFrameCommand refused;
    EXPECT_STREQ(ParseLine("recordDemo \"x; quit\"", refused), "Invalid demo name 'x; quit'");
    for (const char* name : {"recordDemo", "stoprecording", "aviGame", "quit"}) cmdSystem->RemoveCommand(name);
}

TEST_F(FrameCommandTest, FramesRunInOrderAfterFromUpToToAcrossTheWrap) {
    // By index this gives rightfoot on 0, footstep then leftfoot on 1, rightfoot on 2 and
    // enableClip on 9. "frame 1, 3" files one command on both frames, and commands on the same
    // frame keep the order they were written in, even with other lines between them.
    const hxAnim* walk = Walk("frame 2 footstep\n"
                              "frame 1, 3 rightfoot\n"
                              "frame 2 leftfoot\n"
                              "frame 10 enableClip\n");
    ASSERT_NE(walk, nullptr);
    // from is excluded and to included. From 8 to 1 the run takes 9, wraps, then takes 0 and 1.
    // Equal indexes run nothing, not a full cycle. An end of 40 is pulled back to the clip, so 7
    // to 40 reaches index 9 and stops without wrapping to 0; a start of -9 acts like -1 and still
    // includes index 0.
    struct Case {
        int from, to;
        std::vector<std::string> events;
    } cases[] = {
        // An anim that starts runs frame index 0 as well.
        {-1, 2, {"rightFoot", "footstep", "leftFoot", "rightFoot"}},
        {0, 1, {"footstep", "leftFoot"}},
        {8, 1, {"enableClip", "rightFoot", "footstep", "leftFoot"}},
        {5, 5, {}},
        {3, 8, {}},
        // Ends outside the frames are brought inside, so the wrapping index meets the end.
        {7, 40, {"enableClip"}},
        {-9, 0, {"rightFoot"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        heard.clear();
        walk->ExecuteFrameCommands(Self(), c.from, c.to);
        EXPECT_EQ(heard, c.events);
    }
    heard.clear();
    // The same range gave four events above; without an entity it must run none and return
    // normally.
    walk->ExecuteFrameCommands(nullptr, -1, 2);
    EXPECT_TRUE(heard.empty());
}

// A looping blend stepped in game frames runs frame 0's commands once per cycle, also when a step
// ends exactly on a cycle's start and the next one begins there.
TEST_F(FrameCommandTest, ALoopingBlendRunsEachFrameOncePerCycleWhateverTheStep) {
    // 25 frames span 24 intervals in 1000 ms, so the last frame falls together with the next
    // cycle's first. Frame 13 is index 12, halfway through at 500 ms.
    TestFileSystem().Put("anim/walk.md5anim", StillClip(25));  // one cycle: 1000 ms
    const hxAnim* walk = Walk("frame 1 footstep\nframe 13 leftfoot\n");
    ASSERT_NE(walk, nullptr);
    ASSERT_EQ(walk->Duration(), 1000);
    // The steps meet the cycle starts differently: 10 ends on each of them, 16 passes over 1000
    // (992 to 1008) but lands on 2000, and 7 lands on none of them up to 4000.
    for (int step : {16, 10, 7}) {
        SCOPED_TRACE("step " + std::to_string(step));
        hxAnimBlend blend;
        blend.StartLooping(renderDecls.ModelDef("char"), 1, 0, 0, 1.0f);
        heard.clear();
        // Each step begins at the time the previous one ended, so a frame lying exactly on that
        // time must be run by one of the two steps and not by both.
        for (int t = 0; t + step <= 4000; t += step) blend.RunFrameCommands(Self(), t, t + step);
        // Frame 0 at the start and at each of the cycles' starts up to 4000 that a step reached.
        const long footsteps = std::count(heard.begin(), heard.end(), "footstep");
        const long leftFeet = std::count(heard.begin(), heard.end(), "leftFoot");
        EXPECT_EQ(leftFeet, 4);
        // Steps 16 and 10 divide 4000 and so reach the starts at 0, 1000, 2000, 3000 and 4000,
        // giving 5. With 7 the last step ends at 3997, before the fifth start, giving 4. The left
        // foot falls at 500, 1500, 2500 and 3500 for every step size.
        EXPECT_EQ(footsteps, 4000 % step == 0 ? 5 : 4);
    }
}

TEST_F(FrameCommandTest, TheDebugLineNamesAnimFrameCommandAndParameter) {
    const hxAnim* walk = Walk("frame 3 trigger nobody\nframe 3 fx sparks\nframe 4 footstep\n");
    ASSERT_NE(walk, nullptr);
    // Without a local client the fx command does not try to play, yet its debug line is still
    // expected below.
    gameLocal.localClientNum = -1;
    walk->ExecuteFrameCommands(Self(), 0, 3);
    EXPECT_EQ(TestCommon().printed.find("framecmd:"), std::string::npos);
    g_showFrameCmds.SetInteger(1);
    walk->ExecuteFrameCommands(Self(), 0, 3);
    EXPECT_NE(TestCommon().printed.find("framecmd: anim=walk frame=3 cmd=trigger parm=nobody\n"
                                        "framecmd: anim=walk frame=3 cmd=effect parm=sparks\n"
                                        "framecmd: anim=walk frame=4 cmd=footstep parm=???\n"),
              std::string::npos)
        << TestCommon().printed;
    EXPECT_TRUE(Warned("Framecommand 'trigger' on entity 'puppet', anim 'walk', frame 3: Could not find entity 'nobody'"));
}

// While the model viewer runs, only the commands marked for it run; the debug line shows all.
TEST_F(FrameCommandTest, EditorToolsRunOnlyTheToolModeKinds) {
    const hxAnim* walk = Walk("frame 2 footstep\nframe 2 speak hi\nframe 2 speak_random lines\n");
    ASSERT_NE(walk, nullptr);
    // The filter acts when commands run, not when they load: the same anim runs all three commands
    // once toolsInput is back to 0.
    gameLocal.toolsInput = TOOL_MODEL_VIEWER;
    g_showFrameCmds.SetInteger(1);
    walk->ExecuteFrameCommands(Self(), 0, 1);
    EXPECT_EQ(heard, std::vector<std::string>{"speak hi"});
    EXPECT_NE(TestCommon().printed.find("cmd=speak_random parm=lines"), std::string::npos);
    gameLocal.toolsInput = 0;
    heard.clear();
    walk->ExecuteFrameCommands(Self(), 0, 1);
    EXPECT_EQ(heard, (std::vector<std::string>{"footstep", "speak hi", "speakRandom lines"}));
}

TEST_F(FrameCommandTest, EventCommandsSendTheirArgumentsToTheAnimatingEntity) {
    // The last word of the eventArgs line names this entity, and the name is turned into an entity
    // when the command runs, so it has to exist by then.
    Spawn<hxStaticEntity>({{"name", "crate"}});
    const hxAnim* walk = Walk("frame 2 direct_damage damage_kick\n"
                              "frame 2 ai_attack shot Head\n"
                              "frame 2 enableLegIK 3\n"
                              "frame 2 eventArgs frameTestArgs -7 2.5 'two words' crate\n"
                              "frame 2 event footstep\n"
                              "frame 2 speak\n"
                              "frame 2 speak_random\n"
                              "frame 2 speak_random lines\n"
                              "frame 2 call bump\n");
    ASSERT_NE(walk, nullptr);
    // direct_damage carries only a definition name, so the animating entity itself is the target,
    // hence "puppet" in the log.
    walk->ExecuteFrameCommands(Self(), 0, 1);
    // Speech without a name says nothing.
    EXPECT_EQ(heard, (std::vector<std::string>{"directDamage puppet damage_kick", "attack shot Head", "EnableLegIK 3",
                                                "frameTestArgs -7 2.500000 two words crate", "footstep",
                                                "speakRandom lines"}));
    EXPECT_EQ(Float("ran"), 1.0f);

    // Missing words arrive as empty: an integer that does not parse (-1), 0.0, "" and no entity.
    heard.clear();
    // The event's name alone is enough to load; the missing words are filled in at run time from
    // the event's format.
    const hxAnim* few = Walk("frame 2 eventArgs frameTestArgs\n");
    ASSERT_NE(few, nullptr);
    few->ExecuteFrameCommands(Self(), 0, 1);
    EXPECT_EQ(heard, std::vector<std::string>{"frameTestArgs -1 0.000000  null"});
}

// An integer word is a whole decimal number in int range, else -1 (an index that names nothing).
TEST_F(FrameCommandTest, AnIntegerWordThatDoesNotParseArrivesAsMinusOne) {
    // The whole word has to be a number: "3x" and "2.5" are not cut to 3 and 2, and 99999999999
    // does not fit an int. "0" must stay 0, so failure can be told apart from a real zero.
    const struct {
        const char* word;
        int expected;
    } cases[] = {
        {"12", 12}, {"-7", -7}, {"+4", 4}, {"0", 0}, {"x", -1}, {"3x", -1}, {"2.5", -1}, {"99999999999", -1},
    };
    for (const auto& c : cases) {
        heard.clear();
        // "1" and "t" fill the float and the text, and the entity is left out, so each log line
        // ends in null.
        const hxAnim* walk = Walk(std::string("frame 2 eventArgs frameTestArgs ") + c.word + " 1 t\n");
        ASSERT_NE(walk, nullptr) << c.word;
        walk->ExecuteFrameCommands(Self(), 0, 1);
        EXPECT_EQ(heard, std::vector<std::string>{"frameTestArgs " + std::to_string(c.expected) + " 1.000000 t null"})
            << c.word;
    }
}

// Channel = kind - 4; a "snd_" name is the entity's key, and the jump key never plays.
TEST_F(FrameCommandTest, SoundsPlayOnTheirChannelsByShaderOrKeyButNeverTheJumpKey) {
    // The entity's keys turn snd_horn into horn and snd_Jump into thud. snd_Jump thus names a
    // sound that exists, so its silence comes from the key itself; snd_none is silent because the
    // entity has no such key.
    FramePuppet* singer = Spawn<FramePuppet>({{"name", "singer"}, {"snd_horn", "horn"}, {"snd_Jump", "thud"}});
    const hxAnim* walk = Walk("frame 2 sound_voice growl\n"
                              "frame 2 sound_global snd_horn\n"
                              "frame 2 sound_body snd_Jump\n"
                              "frame 2 sound_item snd_none\n");
    ASSERT_NE(walk, nullptr);
    walk->ExecuteFrameCommands(singer, 0, 1);
    hxRecordingSoundEmitter* emitter = sound.Emitter(1, singer->refSound.emitterHandle);
    ASSERT_NE(emitter, nullptr);
    // The sound kinds must stay consecutive from FC_SOUND in the order of the channels, because
    // the difference of the two is the channel number.
    EXPECT_EQ(emitter->channels[FC_SOUND_VOICE - FC_SOUND], renderDecls.FindSound("growl", true));
    EXPECT_EQ(emitter->channels[FC_SOUND_GLOBAL - FC_SOUND], renderDecls.FindSound("horn", true));
    EXPECT_EQ(emitter->startFlags[FC_SOUND_VOICE - FC_SOUND], 0);
    // Only whether flags are set is compared: the global sound starts with some, the voice with
    // none.
    EXPECT_NE(emitter->startFlags[FC_SOUND_GLOBAL - FC_SOUND], 0);
    EXPECT_FALSE(emitter->IsChannelPlaying(FC_SOUND_BODY - FC_SOUND));
    EXPECT_FALSE(emitter->IsChannelPlaying(FC_SOUND_ITEM - FC_SOUND));
}

TEST_F(FrameCommandTest, TriggerActivatesTheNamedEntityWithTheAnimatingOne) {
    Spawn<FrameDoor>({{"name", "door"}});
    const hxAnim* walk = Walk("frame 2 trigger door\n");
    ASSERT_NE(walk, nullptr);
    walk->ExecuteFrameCommands(Self(), 0, 1);
    EXPECT_EQ(heard, std::vector<std::string>{"activate by puppet"});
    EXPECT_FALSE(Warned("Could not find"));
}

TEST_F(FrameCommandTest, SkinCommandsSetOrClearTheCustomSkin) {
    const hxAnim* red = Walk("frame 2 skin skins/red\nframe 3 skin none\n");
    ASSERT_NE(red, nullptr);
    red->ExecuteFrameCommands(Self(), 0, 1);
    ASSERT_NE(Self()->SkinOf(), nullptr);
    EXPECT_STREQ(Self()->SkinOf()->GetName(), "skins/red");
    // Starting at index 1 leaves out the skin command already run there, so only "skin none" on
    // index 2 runs and clears what the first run set.
    red->ExecuteFrameCommands(Self(), 1, 2);
    EXPECT_EQ(Self()->SkinOf(), nullptr);
}

TEST_F(FrameCommandTest, AttachmentsOfAnActorHideAndShowByNameOnly) {
    hxActor* actor = Spawn<hxActor>({{"name", "soldier"}});
    hxEntity* helmet = Thing({{"name", "hxAFAttachment_helmet_1"}});
    hxEntity* hat = Thing({{"name", "hxAFAttachment_hat_1"}});
    hxEntity* hat2 = Thing({{"name", "hxAFAttachment_hat_2"}});
    // The order matters: the helmet comes first, so an empty name that matched anything would hide
    // it, and hat_1 precedes hat_2, so the test shows that only the first match for "hat" is
    // hidden.
    for (hxEntity* e : {helmet, hat, hat2}) actor->attachments.push_back({hxEntityHandle(e), 0});
    const hxAnim* walk = Walk("frame 2 attachment_hide\nframe 2 attachment_hide hat\nframe 3 attachment_show hat\n");
    ASSERT_NE(walk, nullptr);
    walk->ExecuteFrameCommands(actor, 0, 1);
    // Without a name nothing is hidden, not the first attachment of all.
    EXPECT_FALSE(helmet->IsConcealed());
    EXPECT_TRUE(hat->IsConcealed());
    EXPECT_FALSE(hat2->IsConcealed());
    walk->ExecuteFrameCommands(actor, 1, 2);
    EXPECT_FALSE(hat->IsConcealed());

    // Only actors have attachments: another entity ignores the commands.
    walk->ExecuteFrameCommands(Self(), 0, 1);
    // The show command had just made the hat visible, so a hide that took effect through the
    // puppet would be noticed here.
    EXPECT_FALSE(hat->IsConcealed());
}

TEST_F(FrameCommandTest, EffectsPlayOnlyWhereThereIsALocalClient) {
    // The effect does not exist on purpose: the failure warning is the evidence that playing it
    // was tried at all.
    const hxAnim* walk = Walk("frame 2 fx fx_missing\n");
    ASSERT_NE(walk, nullptr);
    gameLocal.localClientNum = -1;
    walk->ExecuteFrameCommands(Self(), 0, 1);
    EXPECT_FALSE(Warned("Failed to play effect"));
    gameLocal.localClientNum = 0;
    walk->ExecuteFrameCommands(Self(), 0, 1);
    EXPECT_TRUE(Warned("Failed to play effect 'fx_missing'"));
    // Drops the warning of the run before, so the next check can only be met by the bone variant.
    TestCommon().Clear();
    const hxAnim* onBone = Walk("frame 2 fx fx_missing Head\n");
    ASSERT_NE(onBone, nullptr);
    onBone->ExecuteFrameCommands(Self(), 0, 1);
    EXPECT_TRUE(Warned("Failed to play effect 'fx_missing' on bone 'Head'"));
}

// The frame numbers count from 1 and the clip's last frame takes none: 0 and the frame count
// end the load naming the clip.
TEST_F(FrameCommandTest, FramesOutsideTheClipEndTheLoad) {
    for (const char* frame : {"0", "11", "12"}) {
        SCOPED_TRACE(frame);
        TestCommon().Clear();
        // An out-of-range frame throws out of the load, unlike a refused command, which gives a
        // warning and a null anim.
        EXPECT_THROW(Walk(std::string("frame ") + frame + " footstep"), hxException);
        ASSERT_FALSE(TestCommon().errors.empty());
        EXPECT_EQ(TestCommon().errors.back(),
                  std::string("Frame command out of range: ") + frame + " on  anim 'anim/walk.md5anim'. Max 10.");
    }
    const hxAnim* last = Walk("frame 10 footstep\n");
    ASSERT_NE(last, nullptr);
    // Frame 10 is the highest one allowed and lands in entry 9 of the lookup, whose num is the
    // count of commands on that frame.
    EXPECT_EQ(last->FrameLookup()[9].num, 1);
}

}  // namespace
