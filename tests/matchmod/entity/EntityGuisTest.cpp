// The commands of a GUI's text: activating a named entity or the GUI entity's targets, running a
// function of the map's program (and nothing else), closing and printing, setting shader parms,
// and words nobody handles.
#include "baselib/Exception.h"
#include "baselib/text/Lexer.h"
#include "baselib/text/Token.h"
#include "matchmod/script/Program.h"
#include "tests/matchmod/entity/EntityFixture.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Feeds command strings to HandleGuiCommands on one entity, with another as the GUI entity, and
// checks what they leave behind: activations, script variables, shader parms, spawn args and
// captured console text. Door records who activated it and answers one word of its own, so the
// tests can follow both activation and the offering of an unknown word to the GUI entity's
// targets. SetUp has to compile the script before a runScript command can find its functions, and
// to spawn the back door before the panel's target name is resolved.
class Door : public hxEntity {
    HX_CLASS_PROTOTYPE(Door)

public:
    void Spawn() {}
    void Event_Activate(hxEntity* activator) { activators.push_back(activator); }
    // Returning false hands the word on, so a token that is not "knock" is pushed back and the
    // next reader sees the text unchanged.
    bool HandleGuiWord(hxEntity*, hxLexer* lex) override {
        hxToken token;
        if (!lex->ReadToken(&token)) return false;
        if (token.CompareNoCase("knock") == 0) {
            knocks++;
            return true;
        }
        lex->unreadToken(&token);
        return false;
    }
    // One entry per activation in order of arrival, so a test can check the count and the
    // activator together.
    std::vector<hxEntity*> activators;
    int knocks = 0;
};

}  // namespace

// Routes EV_Activate to the recording method, so posted and immediate activations both end up in
// activators.
HX_CLASS_DECLARATION_EVENTS(hxEntity, Door)
HX_EVENT(EV_Activate, Door::Event_Activate)
HX_END_CLASS

namespace {

class EntityGuisTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        // open_door counts only if its argument is the entity named panel, so a count of 1 proves
        // the argument as well as the call.
        ASSERT_TRUE(program().CompileText("guis",
                                          "float opened;\n"
                                          "float plain;\n"
                                          "namespace map_script {\n"
                                          "  void open_door(entity panel) { if (panel == $panel) { opened = opened + 1; } }\n"
                                          "}\n"
                                          "void plain_call(entity panel) { plain = plain + 1; }\n",
                                          false))
            << TestCommon().printed;
        door = Spawn<Door>({{"name", "door1"}});
        back = Spawn<Door>({{"name", "backdoor"}});
        user = Thing({{"name", "user"}});
        panel = Thing({{"name", "panel"}, {"target", "backdoor"}});
        ASSERT_TRUE(door && back && user && panel);
        // The target key is only a name until this call, which needs "backdoor" to exist already.
        panel->ResolveTargets();
        TestCommon().Clear();
    }
    // The user carries out the text and the panel is the GUI entity. In the tests here the result
    // is true only for texts that contain "close".
    bool Run(const char* text) { return user->HandleGuiCommands(panel, text); }

    Door* door = nullptr;
    Door* back = nullptr;
    hxEntity* user = nullptr;
    hxEntity* panel = nullptr;
};

TEST_F(EntityGuisTest, ActivateNamesAnEntityOrFallsBackToTheGuiEntitysTargets) {
    EXPECT_FALSE(Run("activate door1; activate"));
    // The named entity's activation is posted; the targets are fired at once.
    EXPECT_TRUE(door->activators.empty());
    // The activator is the user who worked the GUI, not the panel whose targets fire.
    EXPECT_EQ(back->activators, (std::vector<hxEntity*>{user}));
    Frames(1);
    EXPECT_EQ(door->activators, (std::vector<hxEntity*>{user}));
    EXPECT_EQ(panel->renderEntity.shaderParms[7], 1.0f);
    // A name of no entity does nothing but still marks the GUI entity.
    panel->renderEntity.shaderParms[7] = 0.0f;
    EXPECT_FALSE(Run("activate nobody"));
    Frames(1);
    // Still the one activation from the first text.
    EXPECT_EQ(door->activators.size(), 1u);
    EXPECT_EQ(panel->renderEntity.shaderParms[7], 1.0f);
}

TEST_F(EntityGuisTest, RunScriptCallsOnlyAFunctionOfTheProgramWithTheGuiEntity) {
    Run("runScript map_script::open_door");
    EXPECT_EQ(Float("opened"), 1.0f);
    Run("runScript plain_call");
    EXPECT_EQ(Float("plain"), 1.0f);
    // Not a function of the program, or not a plain name: nothing runs.
    const char* refused[] = {
        "runScript map_script::close_door",
        "runScript \"opened plain_call\"",
        "runScript sys::print",
    };
    // The counters are not reset, so they must stay at 1. The quoted text ends in the name of a
    // real function: splitting it into words could raise plain to 2.
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        Run(text);
        EXPECT_EQ(Float("opened"), 1.0f);
        EXPECT_EQ(Float("plain"), 1.0f);
        EXPECT_FALSE(panel->spawnArgs.FindKey("opened") != nullptr);
    }
    // A scope with no name after it raises an error, unlike the refusals above, which pass
    // quietly.
    EXPECT_THROW(Run("runScript map_script::"), hxException);
    ASSERT_FALSE(TestCommon().errors.empty());
    EXPECT_EQ(TestCommon().errors.back(), "Expecting function name following '::' in gui for entity 'panel'");
}

TEST_F(EntityGuisTest, CloseAndPrintJoinTheirWords) {
    // "close" does not end the text: the print after it still runs, and the result stays true.
    EXPECT_TRUE(Run("close; print done"));
    char expected[64];
    std::snprintf(expected, sizeof(expected), "ent gui 0x%x 'user': done\n", user->entityNumber);
    EXPECT_NE(TestCommon().printed.find(expected), std::string::npos) << TestCommon().printed;
    TestCommon().Clear();
    EXPECT_FALSE(Run("print a b c; print d"));
    // Words are joined without spaces up to the semicolon, so "a b c" prints as "abc".
    std::snprintf(expected, sizeof(expected), "ent gui 0x%x 'user': abc\n", user->entityNumber);
    EXPECT_NE(TestCommon().printed.find(expected), std::string::npos) << TestCommon().printed;
    EXPECT_FALSE(Run(""));
    // Without a GUI entity even "close" reports false.
    EXPECT_FALSE(user->HandleGuiCommands(nullptr, "close"));
}

TEST_F(EntityGuisTest, ShaderParmsKeysAndOtherWords) {
    Run("setshaderparm 5 0.25; setshaderparm 12 1; setkeyval door1 lockedState open");
    EXPECT_EQ(panel->renderEntity.shaderParms[5], 0.25f);
    // Only index 12 warns, and the setkeyval after it still runs.
    ASSERT_EQ(TestCommon().warnings.size(), 1u);
    EXPECT_NE(TestCommon().warnings[0].find("shader parm index (12) out of range"), std::string::npos);
    EXPECT_STREQ(door->spawnArgs.GetString("lockedState"), "open");
    // The GUI entity's targets may know words of their own; other words are skipped, never run.
    EXPECT_TRUE(Run("knock; quit; knock; close"));
    // The second knock counts only because the unknown "quit" between them is skipped without
    // ending the text.
    EXPECT_EQ(back->knocks, 2);
}

}  // namespace
