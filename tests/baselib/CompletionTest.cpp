// Completion functions: whole candidate lines in order, and the forwarding to the engine services.
#include "baselib/containers/Completion.h"

#include "tests/support/NullDecl.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

namespace {

// Runs the completion functions and compares the lines they offer, then checks that engine-backed
// ones reach the right service with the right arguments. Candidates arrive one at a time through a
// callback and collect in this vector. For the engine part, two stub services write each call into
// a string, and the global cmdSystem and declManager pointers are directed at them for the length
// of one test.
std::vector<std::string> received;
void Collect(const char* text) { received.push_back(text); }

// Clears the shared vector first and returns a copy, so an earlier result stays valid after the
// next call.
std::vector<std::string> Complete(void (*complete)(const hxCmdArgs&, hxCompletionCallback), const char* line) {
    received.clear();
    hxCmdArgs args(line, false);
    complete(args, Collect);
    return received;
}

// Records the three completion calls that the tests need and ignores everything else. The log is
// one string, so it fixes the order of the calls as well as their arguments.
class hxTestCmdSystem final : public hxCmdSystem {
public:
    std::string calls;
    void Init() override {}
    void Shutdown() override {}
    void AddCommand(const char*, hxCmdFunction, int32_t, const char*, hxArgCompletion) override {}
    void RemoveCommand(const char*) override {}
    void RemoveFlaggedCommands(int32_t) override {}
    void ListCommandNames(hxCompletionCallback) override {}
    void CompleteArguments(const char*, hxCompletionCallback) override {}
    void BufferCommandText(hxCmdExecMode, const char*) override {}
    void RunBuffer() override {}
    void BufferCommandArgs(hxCmdExecMode, const hxCmdArgs&) override {}
    void KeepReloadVariables(const hxDict&) override {}
    void QueueEngineReload(const hxCmdArgs&) override {}
    bool ReplayAfterReload() override { return false; }
    void ResetCompletion() override {}
    void CompleteFileName(const hxCmdArgs& args, hxCompletionCallback callback, const char* folder, int stripFolder,
                          ...) override {
        calls += std::string("file ") + args.Argv(0) + " " + folder + (stripFolder ? " strip" : " keep");
        va_list list;
        // va_start needs the last named parameter, and that must not be of a type which changes
        // when passed through "...". An int meets this; a bool would not.
        va_start(list, stripFolder);
        // The extensions carry no count: reading goes on until a null pointer, so the caller must
        // end the list with one.
        for (const char* ext = va_arg(list, const char*); ext != nullptr; ext = va_arg(list, const char*)) {
            calls += std::string(" ") + ext;
        }
        va_end(list);
        // A fixed line, whatever was asked for; finding it in the result shows that the caller's
        // callback was passed on.
        callback("si_map test");
    }
    void CompletePlayerModelName(const hxCmdArgs&, hxCompletionCallback, bool vornak, bool marine) override {
        // The flags are logged as two digits, so "10" means vornak without marine.
        calls += std::string("model ") + (vornak ? "1" : "0") + (marine ? "1" : "0") + ";";
    }
    void CompleteDeclName(const hxCmdArgs&, hxCompletionCallback, int declType) override {
        calls += "decl " + std::to_string(declType) + ";";
    }
};

// Overrides just the two calls that the console commands forward to, and logs the first argument
// after the command name with the type number.
class hxTestDeclManager final : public hxNullDeclManager {
public:
    std::string calls;
    void ListType(const hxCmdArgs& args, int declType) override {
        calls += std::string("list ") + args.Argv(1) + " " + std::to_string(declType) + ";";
    }
    void PrintType(const hxCmdArgs& args, int declType) override {
        calls += std::string("print ") + args.Argv(1) + " " + std::to_string(declType) + ";";
    }
};

}  // namespace

// The game core defines this one; the test stands in for it. The engine defines cmdSystem.
hxDeclManager* declManager = nullptr;

TEST(CompletionTest, FixedCandidateLines) {
    const std::vector<std::string> types = Complete(CompleteStringList<gameTypeNames>, "si_gameType");
    ASSERT_EQ(types.size(), 7u);
    EXPECT_EQ(types.front(), "si_gameType singleplayer");
    EXPECT_EQ(types.back(), "si_gameType DeadZone");
    // Each candidate is the command name, a blank and the value. An empty line has an empty name,
    // which leaves the leading blank.
    EXPECT_EQ(Complete(CompleteBoolean, ""), (std::vector<std::string>{" 0", " 1"}));
    // Both ends of the range are included, so 0 to 8 gives nine lines. The "3" already typed
    // doesn't narrow the list, nor does the "M" in the team example below.
    EXPECT_EQ(Complete(CompleteIntegerRange<0, 8>, "g_editEntityMode 3").size(), 9u);
    EXPECT_EQ(Complete(CompleteIntegerRange<0, 2>, "x"), (std::vector<std::string>{"x 0", "x 1", "x 2"}));
    EXPECT_EQ(Complete(CompleteStringList<teamNames>, "ui_team M"), (std::vector<std::string>{"ui_team Marine", "ui_team Vornak"}));
    EXPECT_EQ(Complete(CompleteStringList<readyNames>, "ui_ready").back(), "ui_ready Ready");
    EXPECT_EQ(Complete(CompleteStringList<spectateNames>, "ui_spectate").front(), "ui_spectate Play");
}

TEST(CompletionTest, DelegatesToTheEngine) {
    // The stubs are locals of this test, so the globals must be set back before it returns or they
    // would point to dead objects.
    hxCmdSystem* const engineCmds = cmdSystem;
    cmdSystem = nullptr;
    EXPECT_TRUE(Complete(CompleteMapName, "si_map").empty());  // no engine yet: nothing, no crash
    hxTestCmdSystem cmds;
    hxTestDeclManager decls;
    cmdSystem = &cmds;
    declManager = &decls;
    EXPECT_EQ(Complete(CompleteMapName, "si_map"), (std::vector<std::string>{"si_map test"}));
    Complete(CompletePlayerModel<true, true>, "g_forceModel");
    Complete(CompletePlayerModel<true, false>, "g_forceVornakModel");
    Complete(CompletePlayerModel<false, true>, "g_forceMarineModel");
    Complete(CompleteDeclOfType<DECL_TYPE_MODELDEF>, "printModelDefs");
    Complete(CompleteDeclOfType<DECL_TYPE_ENTITYDEF>, "spawn");
    Complete(CompleteDeclOfType<DECL_TYPE_SKIN>, "testSkin");
    // File entries are logged without a closing semicolon, which is why ".map" runs straight into
    // "model". The numbers 5, 4 and 2 also pin the values of the three declaration types.
    EXPECT_EQ(cmds.calls, "file si_map maps/ strip .mapmodel 11;model 10;model 01;decl 5;decl 4;decl 2;");
    ListModelDefsCommand(hxCmdArgs("listModelDefs all", false));
    PrintModelDefsCommand(hxCmdArgs("printModelDefs monster_x", false));
    // The commands supply the declaration type themselves and pass the arguments on as typed.
    EXPECT_EQ(decls.calls, "list all 5;print monster_x 5;");
    cmdSystem = engineCmds;
    declManager = nullptr;
}
