// The key table: names to numbers and back, bindings and their button numbers, the binding
// commands, running a binding, the menu's key names and the configuration lines.
#include "framework/console/KeyInput.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystemLocal.h"
#include "framework/files/File.h"
#include "framework/UsercmdGen.h"
#include "baselib/Exception.h"
#include "baselib/Lib.h"
#include "baselib/containers/CmdArgs.h"
#include "baselib/text/Str.h"
#include "tests/support/NullCommon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Records prints and answers a small language table; unknown keys answer themselves.
class hxKeysCommon final : public hxNullCommon {
public:
    std::string printed;
    // Only these three ids have a text. An id that is missing here comes back unchanged, so a test
    // can see which id a key asked for without listing the whole language.
    std::map<std::string, std::string> language = {
        {"#str_107183", " OR "}, {"#str_107133", "UNBOUND"}, {"#str_107054", "Mouse Button 1"}};

    // Forwards to VPrintf so that both entry points end up in the same record.
    void Printf(const char* fmt, ...) override HX_PRINTF_LIKE(2, 3) {
        va_list args;
        va_start(args, fmt);
        VPrintf(fmt, args);
        va_end(args);
    }
    void VPrintf(const char* fmt, va_list args) override {
        // One print longer than 4095 characters is cut here, so expected texts have to stay below
        // that.
        char text[4096];
        vsnprintf(text, sizeof(text), fmt, args);
        printed += text;
    }
    void DeveloperPrintf(const char*, ...) override {}
    void DeveloperWarning(const char*, ...) override {}
    void Warning(const char*, ...) override {}
    // Throwing keeps the caller from running on after an error. The exception carries the raw
    // format string; the arguments are not expanded.
    void Error(const char* fmt, ...) override { throw hxException(fmt); }
    void FatalError(const char* fmt, ...) override { throw hxException(fmt); }
    // The result points either into the language table or at the caller's own string, so it stays
    // good only as long as that one does.
    const char* GetLocalizedString(const char* name, int = -1) override {
        auto found = language.find(name);
        return found != language.end() ? found->second.c_str() : name;
    }
};

// A generator that knows two buttons and counts how often it was told to release them.
class hxKeysUsercmdGen final : public hxUsercmdGen {
public:
    // Setup and binding may clear too, so tests take this count just before a step and compare
    // with the difference.
    int clears = 0;

    void Init() override {}
    void ResetForMap() override {}
    void Shutdown() override {}
    void Clear() override { clears++; }
    void ResetViewAngles() override {}
    void SetInputBlocked(int, bool) override {}
    hxUserCmd TicCmd(int) override { return hxUserCmd{}; }
    void SampleTic() override {}
    // Zero means the text is no button, and the key table then treats the binding as a command.
    // The match ignores case.
    int ButtonForCommand(const char* text) override {
        if (hxStr::CompareNoCase(text, "_attack") == 0) return 20;
        if (hxStr::CompareNoCase(text, "_forward") == 0) return 3;
        return 0;
    }
    int ButtonCount() override { return 120; }
    const char* ButtonName(int) override { return ""; }
    void ReadMouseState(int*, int*, int*, bool*) override {}
    int ButtonState(int) override { return 0; }
    int KeyState(int) override { return 0; }
    hxUserCmd BuildCommand() override { return hxUserCmd{}; }
    void SetPendingImpulse(int) override {}
    void SetNamedButton(const char*, bool) override {}
};

// A command handler is a plain function without a context pointer, so the record has to live
// outside the fixture, and SetUp empties it before each test.
std::vector<std::string> ran;
// Args(0) joins from the command name onward, so "rec fire now" is recorded whole, with "rec" in
// front.
void Record(const hxCmdArgs& args) { ran.push_back(args.Args(0)); }

std::vector<std::string> received;
void Collect(const char* text) { received.push_back(text); }

class KeyInputTest : public testing::Test {
protected:
    hxKeysCommon common;
    hxKeysUsercmdGen gen;
    std::unique_ptr<hxCmdSystemLocal> cmds = std::make_unique<hxCmdSystemLocal>();
    hxCommon* savedCommon = nullptr;
    hxCmdSystem* savedCmds = nullptr;
    hxUsercmdGen* savedGen = nullptr;

    // The globals are swapped before anything is initialised, because the key table reaches the
    // console, the command system and the generator through them. The old pointers are kept for
    // TearDown.
    void SetUp() override {
        savedCommon = hxLib::commonService;
        savedCmds = cmdSystem;
        savedGen = usercmdGen;
        hxLib::commonService = &common;
        cmdSystem = cmds.get();
        usercmdGen = &gen;
        ran.clear();
        received.clear();
        cmds->Init();
        cmds->AddCommand("rec", Record, CMDFLAG_SYSTEM, "records its arguments");
        // Has to follow the command system's Init, since this is where the binding commands get
        // registered.
        hxKeyInput::InitKeys();
        // The cvar system is shared between tests, and a binding set by an earlier one leaves the
        // archive flag up. Without this the check that bad keys leave the flag alone would depend
        // on test order.
        cvarSystem->ClearModifiedFlags(CVF_ARCHIVE);
    }
    void TearDown() override {
        hxKeyInput::ShutdownKeys();
        cmds->Shutdown();
        hxLib::commonService = savedCommon;
        cmdSystem = savedCmds;
        usercmdGen = savedGen;
    }

    // Queues the text and runs the buffer at once, so the effects can be checked on the next line.
    void Run(const char* text) {
        cmds->BufferCommandText(CMDMODE_APPEND, text);
        cmds->RunBuffer();
    }
    // Saves into a memory file and returns exactly the bytes written, line endings included.
    std::string Written() {
        hxFile_Memory file("config");
        hxKeyInput::WriteBindings(&file);
        return std::string(file.GetDataPtr(), file.Length());
    }
};

TEST_F(KeyInputTest, KeyNumberReadsCharactersHexAndNames) {
    // Hex takes a lowercase "0x" and exactly two digits, so "0x4" and "0x411" are no keys. A digit
    // that is not 0-9 or a-f counts as zero: "0xG1" gives 0 * 16 + 1 = 1 and "0xFF" gives 0. A
    // single character is its own code, so "1" is key 49, not key 1. Longer names ignore case.
    const struct {
        const char* text;
        int key;
    } cases[] = {
        {"0x41", 65}, {"0X41", -1},  {"0xG1", 1},    {"0xff", 255},    {"0xFF", 0},     {"0x4", -1},
        {"0x411", -1}, {"mouse1", 319}, {"MOUSE1", 319}, {"a", 97},      {"1", 49},       {"", -1},
        {"TAB", 9},    {"backslash", 92}, {"button_a", 274}, {"JOY1", 272}, {"aux16", 271}, {"kp_minus", 364},
        {"f12", 315},  {"printscreen", 365}, {"mwheelup", 328}, {"nosuchkey", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(hxKeyInput::KeyNumber(c.text), c.key) << c.text;
    // A null name is answered like an unknown one.
    EXPECT_EQ(hxKeyInput::KeyNumber(nullptr), -1);
}

TEST_F(KeyInputTest, KeyNameGivesCharactersNamesOrHex) {
    // A quote is named in hex because names are written between quotes, and a semicolon by word
    // because it separates commands. Keys above 255 without a name show just their low byte: 316
    // is 0x13c and gives "0x3c". Here -1 means no key was found, while other numbers outside 0 to
    // 365 are out of range.
    const struct {
        int key;
        const char* name;
    } cases[] = {
        {92, "BACKSLASH"}, {97, "a"},      {34, "0x22"},        {59, "SEMICOLON"}, {39, "APOSTROPHE"},
        {366, "<OUT OF RANGE>"}, {-1, "<KEY NOT FOUND>"}, {-7, "<OUT OF RANGE>"}, {32, "SPACE"},
        {9, "TAB"},        {1, "0x01"},     {272, "JOY1"},       {287, "JOY16"},    {303, "JOY32"},
        {327, "MWHEELDOWN"}, {365, "PRINTSCREEN"}, {0, "0x00"}, {316, "0x3c"}, {318, "0x3e"}, {332, "0x4c"},
        {130, "0x82"}, {200, "\xc8"}, {127, "BACKSPACE"},
    };
    for (const auto& c : cases) EXPECT_STREQ(hxKeyInput::KeyName(c.key), c.name) << c.key;
}

TEST_F(KeyInputTest, EveryNamedKeyRoundTripsThroughItsName) {
    // Every key the writer names must read back as the same key, or a saved binding moves.
    for (int key = 0; key < hxKeyInput::NUM_KEYS; key++) {
        // Their two hex digits lose the high byte, so 316 would be written as "0x3c" and read back
        // as key 60.
        if ((key >= 316 && key <= 318) || key == 332) continue;  // keys without a name
        EXPECT_EQ(hxKeyInput::KeyNumber(hxKeyInput::KeyName(key)), key) << hxKeyInput::KeyName(key);
    }
}

TEST_F(KeyInputTest, LocalizedNamesComeFromTheLanguage) {
    EXPECT_STREQ(hxKeyInput::KeyName(319, true), "Mouse Button 1");
    EXPECT_STREQ(hxKeyInput::KeyName(9, true), "#str_107018");
    EXPECT_STREQ(hxKeyInput::KeyName(346, true), "#str_107053");
    EXPECT_STREQ(hxKeyInput::KeyName(2, true), "#str_107651");
    EXPECT_STREQ(hxKeyInput::KeyName(365, true), "#str_107179");
    EXPECT_STREQ(hxKeyInput::KeyName(303, true), "#str_107093");
    EXPECT_STREQ(hxKeyInput::KeyName(363, true), "#str_107127");
    EXPECT_STREQ(hxKeyInput::KeyName(92, true), "#str_107650");
    EXPECT_STREQ(hxKeyInput::KeyName(97, true), "a");
}

TEST_F(KeyInputTest, ButtonBindingIsLeftToTheGenerator) {
    const int clearsBefore = gen.clears;
    hxKeyInput::SetBinding(319, "_attack");
    // Setting a binding tells the generator once to let go of its buttons.
    EXPECT_EQ(gen.clears, clearsBefore + 1);
    EXPECT_EQ(hxKeyInput::GetButtonNumber(319), 20);
    // Bindings are saved in the configuration with the archived cvars, so a changed binding raises
    // the same flag although no cvar changed.
    EXPECT_NE(cvarSystem->GetModifiedFlags() & CVF_ARCHIVE, 0);
    // False tells the caller that the key was not handled as a command. The buffer is run
    // afterwards to show that nothing was queued either.
    EXPECT_FALSE(hxKeyInput::RunKeyBinding(319));
    cmds->RunBuffer();
    EXPECT_TRUE(ran.empty());

    hxKeyInput::SetBinding(319, "rec fire now");
    // The button number has to fall back to zero with the new text, or the key would still be
    // taken for a button and its command would not run.
    EXPECT_EQ(hxKeyInput::GetButtonNumber(319), 0);
    EXPECT_TRUE(hxKeyInput::RunKeyBinding(319));
    EXPECT_TRUE(hxKeyInput::RunKeyBinding(320));  // unbound: nothing queued, still handled
    // RunKeyBinding just queues the text, so the command shows up in the record after the buffer
    // has run.
    cmds->RunBuffer();
    EXPECT_EQ(ran, std::vector<std::string>{"rec fire now"});
}

TEST_F(KeyInputTest, OutOfRangeKeyNumbersTouchNothing) {
    // -1 is what KeyNumber gives for an unknown name, so it can easily reach these calls; 366 is
    // the first number past the table.
    for (int key : {-1, -2, 366, 400, 1 << 20}) {
        hxKeyInput::SetKeyDown(key, true);
        EXPECT_FALSE(hxKeyInput::IsKeyDown(key));
        hxKeyInput::SetBinding(key, "_attack");
        // Reading a bad key gives an empty text, not null, so callers can use the result directly.
        EXPECT_STREQ(hxKeyInput::GetBinding(key), "");
        EXPECT_EQ(hxKeyInput::GetButtonNumber(key), 0);
        // Although its binding reads as empty, a bad key does not count as bound to the empty
        // text.
        EXPECT_FALSE(hxKeyInput::IsKeyBoundTo(key, ""));
        EXPECT_FALSE(hxKeyInput::RunKeyBinding(key));
    }
    EXPECT_EQ(hxKeyInput::BindCount("_attack"), 0);
    // Relies on SetUp having cleared the flag: a refused binding must not cause the configuration
    // to be saved.
    EXPECT_EQ(cvarSystem->GetModifiedFlags() & CVF_ARCHIVE, 0);
}

TEST_F(KeyInputTest, ShutdownForgetsEveryBinding) {
    // 365 is the last key, so a loop that stops one short would leave it bound or held.
    hxKeyInput::SetBinding(365, "rec");
    hxKeyInput::SetKeyDown(365, true);
    // TearDown calls this a second time, so shutting down twice has to work, and the getters below
    // must still answer in between.
    hxKeyInput::ShutdownKeys();
    EXPECT_STREQ(hxKeyInput::GetBinding(365), "");
    EXPECT_FALSE(hxKeyInput::IsKeyDown(365));
    EXPECT_EQ(hxKeyInput::BindCount("rec"), 0);
}

TEST_F(KeyInputTest, KeyStatesAndOverstrike) {
    hxKeyInput::SetKeyDown(65, true);
    hxKeyInput::SetKeyDown(365, true);
    EXPECT_TRUE(hxKeyInput::IsKeyDown(65));
    const int clearsBefore = gen.clears;
    hxKeyInput::ClearKeyStates();
    EXPECT_FALSE(hxKeyInput::IsKeyDown(65));
    EXPECT_FALSE(hxKeyInput::IsKeyDown(365));
    // Forgetting the held keys also releases the generator's buttons, once for the whole table and
    // not once per key.
    EXPECT_EQ(gen.clears, clearsBefore + 1);

    EXPECT_FALSE(hxKeyInput::GetOverstrikeMode());
    hxKeyInput::SetOverstrikeMode(true);
    EXPECT_TRUE(hxKeyInput::GetOverstrikeMode());
}

TEST_F(KeyInputTest, BindCommandReportsAndJoins) {
    Run("bind\n");
    EXPECT_EQ(common.printed, "bind <key> [command] : attach a command to a key\n");
    common.printed.clear();
    Run("bind nosuchkey rec\n");
    EXPECT_EQ(common.printed, "\"nosuchkey\" isn't a valid key\n");
    common.printed.clear();
    // The messages repeat the name as it was typed, here "F1", though the key is the same one that
    // "f1" binds below.
    Run("bind F1\n");
    EXPECT_EQ(common.printed, "\"F1\" is not bound\n");
    common.printed.clear();
    // The words after the key are joined again with single spaces, so the double space is lost.
    // Nothing is printed when a binding is set, which the next exact comparison relies on.
    Run("bind f1 rec  one two\n");
    EXPECT_STREQ(hxKeyInput::GetBinding(304), "rec one two");
    Run("bind F1\n");
    EXPECT_EQ(common.printed, "\"F1\" = \"rec one two\"\n");
    // Quotes keep the semicolon inside one argument; bare, it would end the bind command after
    // "rec a".
    Run("bind x \"rec a; rec b\"\n");
    EXPECT_STREQ(hxKeyInput::GetBinding('x'), "rec a; rec b");
    EXPECT_STREQ(hxKeyInput::GetBindingForKeyName("X"), "");  // 'X' is its own key
    EXPECT_STREQ(hxKeyInput::GetBindingForKeyName("x"), "rec a; rec b");
    // Null means there is no such key, while a known key without a binding gives an empty text.
    EXPECT_EQ(hxKeyInput::GetBindingForKeyName("nosuchkey"), nullptr);
}

TEST_F(KeyInputTest, OverlongBindingIsCutAtTheLimit) {
    hxCmdArgs args;
    args.AppendArg("bind");
    args.AppendArg("k");
    const std::string word(600, 'w');
    args.AppendArg(word.c_str());
    args.AppendArg(word.c_str());
    // The arguments are handed over ready made and run immediately, so there is no text to split
    // and no buffer to run.
    cmds->BufferCommandArgs(CMDMODE_NOW, args);
    // The joined text is 600 + 1 + 600 = 1201 characters, so this shows a cut as long as the limit
    // is lower than that.
    const std::string expected = (word + " " + word).substr(0, hxKeyInput::MAX_BINDING_LENGTH);
    EXPECT_EQ(hxKeyInput::GetBinding('k'), expected);
}

TEST_F(KeyInputTest, UnbindByKeyOrByCommand) {
    Run("unbind\n");
    EXPECT_EQ(common.printed, "unbind <key> : remove commands from a key\n");
    common.printed.clear();
    hxKeyInput::SetBinding(304, "rec");
    hxKeyInput::SetBinding(305, "REC");
    hxKeyInput::SetBinding(306, "other");
    Run("unbind F3\n");
    EXPECT_STREQ(hxKeyInput::GetBinding(306), "");
    EXPECT_EQ(hxKeyInput::BindCount("Rec"), 2);
    // "rec" is no key name, so it is taken as a command and removed from every key that holds it,
    // whatever the case.
    Run("unbind rec\n");
    EXPECT_EQ(hxKeyInput::BindCount("rec"), 0);
    EXPECT_TRUE(common.printed.empty());
    Run("unbind nothingbound\n");
    EXPECT_EQ(common.printed, "\"nothingbound\" isn't a valid key\n");
    // Unbound keys hold an empty text, so an empty command would match nearly the whole table. It
    // is refused, and the count below follows the same rule.
    EXPECT_FALSE(hxKeyInput::UnbindCommand(""));
    EXPECT_FALSE(hxKeyInput::UnbindCommand(nullptr));
    EXPECT_EQ(hxKeyInput::BindCount(""), 0);
}

TEST_F(KeyInputTest, UnbindCommandAcceptsAKeysOwnBindingText) {
    hxKeyInput::SetBinding(304, "rec");
    hxKeyInput::SetBinding(305, "rec");
    // The argument is the key's own stored text. If clearing key 304 emptied the text still being
    // searched for, key 305 would stay bound.
    EXPECT_TRUE(hxKeyInput::UnbindCommand(hxKeyInput::GetBinding(304)));
    EXPECT_EQ(hxKeyInput::BindCount("rec"), 0);
}

TEST_F(KeyInputTest, BindUnbindTwoKeepsAtMostTwoKeys) {
    hxKeyInput::SetBinding(304, "rec");
    hxKeyInput::SetBinding(305, "rec");
    // Takes a key number, not a name. Two keys already hold the command, so both are released
    // first and the new key ends up alone.
    Run("bindunbindtwo 319 rec\n");
    EXPECT_EQ(hxKeyInput::BindCount("rec"), 1);
    EXPECT_TRUE(hxKeyInput::IsKeyBoundTo(319, "rec"));

    Run("unbindall\n");
    // With one key holding the command there is room for a second, so nothing is released.
    hxKeyInput::SetBinding(304, "rec");
    Run("bindunbindtwo 319 rec\n");
    EXPECT_TRUE(hxKeyInput::IsKeyBoundTo(304, "rec"));
    EXPECT_TRUE(hxKeyInput::IsKeyBoundTo(319, "rec"));

    // Binding again a key that already holds the command leaves both.
    Run("bindunbindtwo 304 rec\n");
    EXPECT_EQ(hxKeyInput::BindCount("rec"), 2);

    common.printed.clear();
    Run("bindunbindtwo 319\n");
    EXPECT_EQ(common.printed, "bindunbindtwo <keynum> [command]\n");
    common.printed.clear();
    Run("bindunbindtwo 9999 rec\n");
    EXPECT_EQ(common.printed, "\"9999\" isn't a valid key\n");
    Run("bindunbindtwo -1 rec\n");
    EXPECT_EQ(hxKeyInput::BindCount("rec"), 2);
    // Texts that are no key number bind nothing (read as 0 they bound key 0).
    for (const char* line : {"bindunbindtwo abc rec\n", "bindunbindtwo 3.5 rec\n", "bindunbindtwo \"\" rec\n",
                             "bindunbindtwo 99999999999 rec\n"}) {
        // Cleared for each line, so that every bad number has to produce its own message.
        common.printed.clear();
        Run(line);
        // A refused line must not release the two keys that already hold the command either.
        EXPECT_EQ(hxKeyInput::BindCount("rec"), 2) << line;
        EXPECT_EQ(hxKeyInput::GetBinding(0), std::string()) << line;
        EXPECT_NE(common.printed.find("isn't a valid key"), std::string::npos) << line;
    }
}

TEST_F(KeyInputTest, WrittenBindingsReadBackThroughTheCommands) {
    Run("unbindall\n");
    // The leading unbindall is written even with nothing bound, so that reading the file also
    // removes bindings made since.
    EXPECT_EQ(Written(), "unbindall\r\n");

    hxKeyInput::SetBinding(';', "rec semi");
    hxKeyInput::SetBinding('a', "_attack");
    hxKeyInput::SetBinding(319, "rec fire");
    const std::string written = Written();
    // Lines follow the key numbers, 59, 97 and 319, and use the names that KeyNumber can read
    // back.
    EXPECT_EQ(written,
              "unbindall\r\n"
              "bind \"SEMICOLON\" \"rec semi\"\r\n"
              "bind \"a\" \"_attack\"\r\n"
              "bind \"MOUSE1\" \"rec fire\"\r\n");

    // Bound after the text was written, so it must be gone once that text has run.
    Run("bind b rec\n");
    Run(written.c_str());
    EXPECT_STREQ(hxKeyInput::GetBinding('b'), "");
    EXPECT_STREQ(hxKeyInput::GetBinding(';'), "rec semi");
    // The button number is not in the file; running the bind command works it out again.
    EXPECT_EQ(hxKeyInput::GetButtonNumber('a'), 20);
    EXPECT_STREQ(hxKeyInput::GetBinding(319), "rec fire");

    common.printed.clear();
    Run("listBinds\n");
    EXPECT_EQ(common.printed, "SEMICOLON \"rec semi\"\na \"_attack\"\nMOUSE1 \"rec fire\"\n");
}

TEST_F(KeyInputTest, KeyNamesForBindingJoinLowercaseAndRotate) {
    EXPECT_STREQ(hxKeyInput::KeyNamesForBinding("rec"), "unbound");
    hxKeyInput::SetBinding(319, "rec");
    // Bound second but listed first, since keys are joined by number: 'q' is 113 and the mouse
    // button 319. The " OR " between them is lowercased along with the names.
    hxKeyInput::SetBinding('q', "REC");
    const char* first = hxKeyInput::KeyNamesForBinding("rec");
    EXPECT_STREQ(first, "q or mouse button 1");
    // The first result and these seven fill the eight buffers. The next call comes round to the
    // first buffer and writes "unbound" over it.
    for (int i = 0; i < 7; i++) hxKeyInput::KeyNamesForBinding("other");
    EXPECT_STREQ(first, "q or mouse button 1");  // eight results stay valid
    hxKeyInput::KeyNamesForBinding("other");
    EXPECT_STRNE(first, "q or mouse button 1");

    // Many keys: the text is cut to the buffer, never past it.
    for (int key = 272; key < 304; key++) hxKeyInput::SetBinding(key, "many");
    // The separators between 32 names take 31 * 4 = 124 characters by themselves, so the names
    // cannot fit. What remains is 127 characters and the terminator.
    EXPECT_EQ(strlen(hxKeyInput::KeyNamesForBinding("many")), 127u);
}

TEST_F(KeyInputTest, CompletionOffersCharactersThenNames) {
    // The key already typed does not narrow the list; the command name is kept in front of each
    // offer.
    hxKeyInput::KeyArgCompletion(hxCmdArgs("bind x", false), Collect);
    // Stops here on a wrong count, because the checks below index into the list: 44 single
    // characters at 0 to 43, then 136 names.
    ASSERT_EQ(received.size(), 44u + 136u);
    EXPECT_EQ(received[0], "bind *");
    EXPECT_EQ(received[43], "bind z");
    EXPECT_EQ(received[44], "bind TAB");
    EXPECT_EQ(received.back(), "bind BACKSLASH");

    received.clear();
    cmds->ListCommandNames(Collect);
    for (const char* name : {"bind", "bindunbindtwo", "unbind", "unbindall", "listBinds"}) {
        EXPECT_NE(std::find(received.begin(), received.end(), name), received.end()) << name;
    }
}

}  // namespace
