// Console variables: value rules, flag gates, registration of handles and the registry's
// collective operations (info strings, archiving, the binary form).
#include "baselib/containers/CmdArgs.h"
#include "baselib/containers/Dict.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/files/File.h"
#include "framework/session/Session.h"
#include "framework/async/AsyncNetwork.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Declared at static initialisation, before any system exists: they wait in the static list.
hxCVar staticCounter("cvt_staticCounter", "4", CVF_INTEGER, "a counter declared in code", 0.0f, 10.0f);
// StaticHandlesRegisterTogetherAndReadTheRecord expects this variable to hold "default" still, so
// a test that sets it has to put the value back.
hxCVar staticName("cvt_staticName", "default", CVF_ARCHIVE, "a name declared in code");
// Category 64 belongs to this entry alone: EditEntriesAreCopiedAndChainedByCategory expects a
// chain of one there, so an entry added to these tests needs another number.
hxCVarHelp staticEntry("cvt_staticName", "Static", "Off;On", "0;1", 64);

// Stands in for a running network game: a test points the global session at one of these on its
// own stack, and TearDown clears that pointer before the next test can read it.
class hxFakeSession final : public hxSession {
public:
    // This answer is what switches on the refusals of cheat variables, and with
    // hxAsyncNetwork::clientActive those of synced ones.
    bool IsNetworkGame() const override { return true; }
};

// One variable system serves the whole suite, so a record made by one test is still there in the
// next. That is why the tests use names of their own, and flag bits of their own where a
// collective operation would pick up strangers.
class CVarTest : public testing::Test {
protected:
    // Runs once before the first test. The service has to point at the real system before the
    // static lists are registered, because the tests read the static handles and the static entry
    // back through that system.
    static void SetUpTestSuite() {
        // Kept so that TearDownTestSuite can hand back whatever service was in place before this
        // suite.
        savedService = hxLib::cvarService;
        hxLib::cvarService = cvarSystem;
        // An earlier suite may have left the system running, so Init() is called just when it is
        // needed.
        if (!cvarSystem->IsInitialized()) cvarSystem->Init();
        // Handles made by the tests register at once from here on.
        hxCVar::RegisterStaticVars();
        hxCVarHelp::RegisterStaticEntries();
        // The static lists register once per process: a system restarted since (by an earlier
        // suite, or this one's last run) holds no record of their handles and no copy of their
        // entry. A handle registered again finds its record; a new copy replaces an old one.
        hxCVar::RegisterStaticVarsAgain();
        // Registering the entry a second time does not lengthen its chain: category 64 still holds
        // one entry afterwards.
        cvarSystem->RegisterCVarEditEntry(&staticEntry);
    }
    // The records go with the system; the static handles above are not read after this.
    static void TearDownTestSuite() {
        cvarSystem->Shutdown();
        cmdSystem->Shutdown();
        hxLib::cvarService = savedService;
    }
    // Runs before each test: the texts, warnings and errors gathered so far are dropped, since
    // many tests compare the whole printed text and not a part of it.
    void SetUp() override {
        hxLib::cvarService = cvarSystem;
        TestCommon().Clear();
    }
    // Runs also after a failed ASSERT has left a test body early. The lines at the end of a body
    // that reset the session and the network state are skipped then, and without this the next
    // test would start inside a network game.
    void TearDown() override {
        session = nullptr;
        hxAsyncNetwork::clientActive = false;
        hxAsyncNetwork::demoState = 0;
        hxLib::cvarService = cvarSystem;
    }

    // Static because the suite functions that use it are static, and gtest makes a new fixture
    // object for each test.
    static hxCVarSystem* savedService;
};

hxCVarSystem* CVarTest::savedService = nullptr;

// The mode runs the text during the call, so a test can check the outcome on its next line. The
// buffered way, append and then RunBuffer, is used where a saved configuration is read back.
void RunNow(const char* text) { cmdSystem->BufferCommandText(CMDMODE_NOW, text); }
// Returns a reference so that a test can clear the printed text between two commands. Clearing it
// this way leaves the gathered warnings alone, which the toggle test relies on when it checks them
// at its end.
std::string& Printed() { return TestCommon().printed; }

// One row of the value table: how a variable is declared, what is set, and the text and readings
// expected back. A min above max, written 1 and -1, means no range: -17 passes unchanged there,
// while -4 in a range of 0 to 3 becomes 0.
struct ValueCase {
    int flags;
    float min, max;
    const char* input;
    const char* text;
    int intReading;
    float floatReading;
};

// Each row goes through a handle's SetString, and all four readings are compared, so a text that
// was rewritten without its numbers, or the reverse, shows up.
TEST_F(CVarTest, TypedValuesAreParsedClampedAndRewritten) {
    // A number in plain decimal form keeps its spelling, as "0.50" does, while "0x10" and "12abc"
    // are rewritten to "16" and "12". A nan becomes 0 without a range and the minimum with one, so
    // -2 to 2 gives -2. The integer 2147483647 reads back as 2147483648.0f because a float has 24
    // bits of precision and the nearest value it can hold is 2 to the 31st. A variable with no
    // type flag keeps its text whatever it says, and just the readings are made finite.
    const ValueCase cases[] = {
        {CVF_BOOL, 1, -1, "yes", "0", 0, 0.0f},
        {CVF_BOOL, 1, -1, "2", "1", 1, 1.0f},
        {CVF_BOOL, 1, -1, "1", "1", 1, 1.0f},
        {CVF_INTEGER, 0, 3, "7", "3", 3, 3.0f},
        {CVF_INTEGER, 0, 3, "2.5", "2", 2, 2.0f},
        {CVF_INTEGER, 0, 3, "word", "0", 0, 0.0f},
        {CVF_INTEGER, 0, 3, "-4", "0", 0, 0.0f},
        {CVF_INTEGER, 1, -1, "-17", "-17", -17, -17.0f},
        // Too large for an int: the reading saturates instead of overflowing.
        {CVF_INTEGER, 1, -1, "99999999999", "2147483647", 2147483647, 2147483648.0f},
        {CVF_FLOAT, 1, -1, "0.50", "0.50", 0, 0.5f},
        {CVF_FLOAT, 0, 1, "5", "1", 1, 1.0f},
        {CVF_FLOAT, 0, 1, "-0.25", "0", 0, 0.0f},
        {CVF_FLOAT, 1, -1, "-2.75", "-2.75", -2, -2.75f},
        {CVF_FLOAT, 1, -1, "x1", "0", 0, 0.0f},
        {CVF_FLOAT, -2, 2, "nan", "-2", -2, -2.0f},
        // Far beyond int range: the int reading is clamped.
        {CVF_FLOAT, 1, -1, "1e30", "1000000015047466219876688855040", 2147483647, 1e30f},
        // The C library reads these as non-finite numbers; no variable may hold one.
        {CVF_FLOAT, 1, -1, "nan", "0", 0, 0.0f},
        {CVF_FLOAT, 1, -1, "-nan", "0", 0, 0.0f},
        {CVF_FLOAT, 1, -1, "inf", "340282346638528859811704183484516925440", 2147483647, FLT_MAX},
        {CVF_FLOAT, 1, -1, "-inf", "-340282346638528859811704183484516925440", -2147483647 - 1, -FLT_MAX},
        {CVF_FLOAT, 1, -1, "1e999", "340282346638528859811704183484516925440", 2147483647, FLT_MAX},
        {CVF_FLOAT, 0, 1, "1e999", "1", 1, 1.0f},
        {CVF_FLOAT, 0, 1, "-inf", "0", 0, 0.0f},
        {CVF_FLOAT, 1, -1, "-0", "-0", 0, 0.0f},
        {CVF_FLOAT, 1, -1, "0x10", "16", 16, 16.0f},
        {CVF_FLOAT, 1, -1, "12abc", "12", 12, 12.0f},
        {CVF_FLOAT, 0, 1, "", "", 0, 0.0f},
        {0, 1, -1, "nan", "nan", 0, 0.0f},
        {0, 1, -1, "inf", "inf", 2147483647, FLT_MAX},
        {0, 1, -1, "3.7", "3.7", 3, 3.7f},
        {0, 1, -1, "0123456789012345678901234567890123", "0123456789012345678901234567890123", 0, 0.0f},
    };
    int n = 0;
    for (const ValueCase& c : cases) {
        // A fresh name for each row: a second declaration of one name would join the first record,
        // keep its value and warn about the differences, so the rows would disturb each other.
        const std::string name = "cvt_value" + std::to_string(n++);
        hxCVar handle(name.c_str(), "0", c.flags, "", c.min, c.max);
        handle.SetString(c.input);
        SCOPED_TRACE(name + " <- " + c.input);
        EXPECT_STREQ(handle.StringValue(), c.text);
        EXPECT_EQ(handle.IntegerValue(), c.intReading);
        EXPECT_FLOAT_EQ(handle.FloatValue(), c.floatReading);
        // The bool reading follows the integer one and not the float: "0.50" reads as 0.5f but as
        // integer 0, and so as false.
        EXPECT_EQ(handle.BoolValue(), c.intReading != 0);
    }
}

// A default is held to the same rules as a value set later, so a declaration cannot bring in a
// value that a set would have changed.
TEST_F(CVarTest, DefaultsAreDerivedAndClampedAtRegistration) {
    // The default 12 lies above the range of 0 to 10 and is stored as 10, in the text as well as
    // in the integer reading.
    hxCVar clamped("cvt_defaultClamped", "12", CVF_INTEGER, "", 0.0f, 10.0f);
    EXPECT_STREQ(clamped.StringValue(), "10");
    EXPECT_EQ(clamped.IntegerValue(), 10);
    // The bool type reads its text as a number; "on" is none, so the default becomes "0" and not
    // "1".
    hxCVar boolean("cvt_defaultBool", "on", CVF_BOOL, "");
    EXPECT_STREQ(boolean.StringValue(), "0");
}

// With a list of value strings the text is matched without regard to case, stored in the list's
// own spelling, and the numeric readings give its index in the list.
TEST_F(CVarTest, ValueStringsSelectTheListsSpelling) {
    // The list is passed without a count, so the closing nullptr is what marks its end.
    static const char* modes[] = {"none", "all", nullptr};
    hxCVar handle("cvt_mode", "none", 0, "", modes);
    EXPECT_NE(handle.GetValueStrings(), modes);   // the record keeps its own copy
    handle.SetString("ALL");
    EXPECT_STREQ(handle.StringValue(), "all");
    EXPECT_EQ(handle.IntegerValue(), 1);
    EXPECT_FLOAT_EQ(handle.FloatValue(), 1.0f);
    // A text that is not in the list selects the first entry, index 0.
    handle.SetString("some");
    EXPECT_STREQ(handle.StringValue(), "none");
    EXPECT_EQ(handle.IntegerValue(), 0);
}

// The variables here are not declared: the first set by name creates each of them, and the later
// ones replace the text.
TEST_F(CVarTest, FloatsAreWrittenWithoutTrailingZeros) {
    const struct {
        float value;
        const char* text;
    } cases[] = {{1.5f, "1.5"}, {2.0f, "2"}, {-0.25f, "-0.25"}, {0.0f, "0"}, {100.0f, "100"}};
    // Zeros go only from behind the decimal point, and a point left bare goes with them: 2.0f
    // becomes "2", while 100.0f keeps both its zeros.
    for (const auto& c : cases) {
        cvarSystem->SetCVarFloat("cvt_floatText", c.value, 0);
        EXPECT_STREQ(cvarSystem->GetCVarString("cvt_floatText"), c.text);
    }
    cvarSystem->SetCVarInteger("cvt_intText", -42, 0);
    EXPECT_STREQ(cvarSystem->GetCVarString("cvt_intText"), "-42");
    cvarSystem->SetCVarBool("cvt_boolText", true, 0);
    EXPECT_STREQ(cvarSystem->GetCVarString("cvt_boolText"), "1");
    EXPECT_TRUE(cvarSystem->GetCVarBool("cvt_boolText"));
}

// Without CVF_CASE_SENSITIVE a text that differs just in case counts as the same value, so neither
// the text nor the modified mark changes.
TEST_F(CVarTest, ChangesDifferingOnlyInCaseNeedTheCaseFlag) {
    hxCVar plain("cvt_casePlain", "Alpha", 0, "");
    hxCVar exact("cvt_caseExact", "Alpha", CVF_CASE_SENSITIVE, "");
    // A new record starts out modified, so the mark is cleared first; otherwise the checks below
    // could not tell whether the set made a change.
    plain.ClearModified();
    exact.ClearModified();
    plain.SetString("ALPHA");
    exact.SetString("ALPHA");
    EXPECT_STREQ(plain.StringValue(), "Alpha");
    EXPECT_FALSE(plain.IsModified());
    EXPECT_STREQ(exact.StringValue(), "ALPHA");
    EXPECT_TRUE(exact.IsModified());
}

// Two marks are kept: one on the variable, and one in the system that gathers the flags of the
// variables that changed. A set to the value already held touches neither.
TEST_F(CVarTest, ModifiedFlagsAccumulateTheChangedVariablesFlags) {
    hxCVar handle("cvt_modified", "1", CVF_ARCHIVE | CVF_SOUND, "");
    EXPECT_TRUE(handle.IsModified());   // set at construction of the record
    handle.ClearModified();
    // -1 has all bits set, so the flags gathered by earlier tests and by the declaration above are
    // gone and the comparison with 0 below can be exact.
    cvarSystem->ClearModifiedFlags(-1);
    handle.SetString("1");
    EXPECT_FALSE(handle.IsModified());
    EXPECT_EQ(cvarSystem->GetModifiedFlags(), 0);
    handle.SetString("2");
    EXPECT_TRUE(handle.IsModified());
    // Masked to the two declared flags, since the record may carry bits of its own besides them,
    // such as CVF_STATIC.
    EXPECT_EQ(cvarSystem->GetModifiedFlags() & (CVF_ARCHIVE | CVF_SOUND), CVF_ARCHIVE | CVF_SOUND);
    // Clearing takes out the named bits alone: the sound bit has to stay for whoever reads it
    // next.
    cvarSystem->ClearModifiedFlags(CVF_ARCHIVE);
    EXPECT_EQ(cvarSystem->GetModifiedFlags() & (CVF_ARCHIVE | CVF_SOUND), CVF_SOUND);
}

// A typed line is refused by both flags, whereas the handle setters and SetCVarString force the
// change through. Code can therefore still set a variable that the user may not.
TEST_F(CVarTest, ReadOnlyAndInitRefuseTypedChangesButNotForcedOnes) {
    hxCVar readOnly("cvt_readOnly", "1", CVF_READ_ONLY, "");
    hxCVar init("cvt_init", "1", CVF_INIT, "");
    // Command() answers whether the name belongs to a variable, not whether the change was made,
    // so a refused line still returns true.
    EXPECT_TRUE(cvarSystem->Command(hxCmdArgs("cvt_readOnly 5", false)));
    EXPECT_TRUE(cvarSystem->Command(hxCmdArgs("cvt_init 5", false)));
    EXPECT_STREQ(readOnly.StringValue(), "1");
    EXPECT_STREQ(init.StringValue(), "1");
    EXPECT_EQ(TestCommon().printed, "cvt_readOnly is read only.\ncvt_init is write protected.\n");
    readOnly.SetString("2");   // handle setters force
    cvarSystem->SetCVarString("cvt_init", "3", 0);
    EXPECT_STREQ(readOnly.StringValue(), "2");
    EXPECT_STREQ(init.StringValue(), "3");
}

// One argument shows the variable and more arguments set it. The name is matched in any case, but
// the printed line uses the registered spelling.
TEST_F(CVarTest, CommandShowsOrSetsAndReportsUnknownNames) {
    hxCVar handle("cvt_shown", "abc", 0, "what it is");
    // False tells the caller that no variable has this name, so the line can be reported as
    // unknown or tried elsewhere.
    EXPECT_FALSE(cvarSystem->Command(hxCmdArgs("cvt_notThere 1", false)));
    EXPECT_TRUE(cvarSystem->Command(hxCmdArgs("CVT_SHOWN", false)));
    EXPECT_EQ(TestCommon().printed, "\"cvt_shown\" is:\"abc\"^7 default:\"abc\"\n^7what it is\n");
    // The words after the name are joined by a space into one value, so the quotes can be left
    // out.
    EXPECT_TRUE(cvarSystem->Command(hxCmdArgs("cvt_shown two words", false)));
    EXPECT_STREQ(handle.StringValue(), "two words");
}

// The cheat bit is worked out from the name and the other flags and not taken from the
// declaration. Archive, user info, repeater info and read-only each keep it off, as does the UA_
// prefix; a variable with none of these, or with CVF_GAME alone, gets it.
TEST_F(CVarTest, CheatRuleFollowsProtectingFlagsAndTheUaPrefix) {
    const struct {
        const char* name;
        int flags;
        bool cheat;
    } cases[] = {
        {"cvt_cheat", 0, true},
        {"UA_cvtNoCheat", 0, false},
        {"cvt_archived", CVF_ARCHIVE, false},
        {"cvt_userInfo", CVF_USER_INFO, false},
        {"cvt_repeater", CVF_REPEATER_INFO, false},
        {"cvt_declaredCheat", CVF_CHEAT | CVF_READ_ONLY, false},
        {"cvt_game", CVF_GAME, true},
    };
    // In the cvt_declaredCheat row the declaration asks for the cheat bit itself, and the
    // read-only flag beside it still takes the bit away.
    for (const auto& c : cases) {
        hxCVar handle(c.name, "0", c.flags, "");
        EXPECT_EQ((handle.GetFlags() & CVF_CHEAT) != 0, c.cheat) << c.name;
    }
    // Flags added by a later set are weighed again.
    cvarSystem->SetCVarString("cvt_laterArchived", "1", 0);
    EXPECT_NE(cvarSystem->FindCVar("cvt_laterArchived")->GetFlags() & CVF_CHEAT, 0);
    // The value stays "1", so this set changes nothing but the flags: they are added, and the
    // cheat bit is dropped, even when the text is the same.
    cvarSystem->SetCVarString("cvt_laterArchived", "1", CVF_ARCHIVE);
    EXPECT_EQ(cvarSystem->FindCVar("cvt_laterArchived")->GetFlags() & CVF_CHEAT, 0);
}

// Two gates are tested: synced variables on a client, and cheat variables in a network game. The
// ways past them are values that come from the server, demo playback, net_allowCheats, and having
// no session at all.
TEST_F(CVarTest, NetworkGamesGateSyncedAndCheatVariables) {
    hxCVar synced("cvt_synced", "1", CVF_NET_SYNC, "");
    hxCVar cheat("cvt_netCheat", "1", 0, "");
    hxFakeSession fake;
    session = &fake;
    // The synced rule applies to clients, so the session alone would not be enough for the first
    // refusal.
    hxAsyncNetwork::clientActive = true;

    synced.SetString("2");   // even forced
    EXPECT_STREQ(synced.StringValue(), "1");
    cheat.SetString("2");
    EXPECT_STREQ(cheat.StringValue(), "1");
    EXPECT_EQ(TestCommon().printed,
              "cvt_synced is a synced over the network and cannot be changed on a multiplayer client.\n"
              "cvt_netCheat cannot be changed in multiplayer.\n");

    // The dictionary path passes both gates, as the server's values must reach the client. A name
    // the client does not know is dropped and makes no variable.
    hxDict fromServer;
    fromServer.Set("cvt_synced", "7");
    fromServer.Set("cvt_netCheat", "8");
    fromServer.Set("cvt_unknownFromServer", "9");
    cvarSystem->SetCVarsFromDict(fromServer);
    EXPECT_STREQ(synced.StringValue(), "7");
    EXPECT_STREQ(cheat.StringValue(), "8");
    EXPECT_EQ(cvarSystem->FindCVar("cvt_unknownFromServer"), nullptr);

    // While a demo plays, a cheat variable can be changed although the session still says it is a
    // network game.
    hxAsyncNetwork::demoState = DEMO_PLAYING;
    cheat.SetString("3");
    EXPECT_STREQ(cheat.StringValue(), "3");
    hxAsyncNetwork::demoState = 0;
    // net_allowCheats is synced itself: only the server's side sets it.
    hxAsyncNetwork::clientActive = false;
    cvarSystem->SetCVarString("net_allowCheats", "1", 0);
    hxAsyncNetwork::clientActive = true;
    cheat.SetString("4");
    EXPECT_STREQ(cheat.StringValue(), "4");
    // The client flag has to come off again, or this set would be refused like any synced change.
    // The variable outlives the test, and a "1" left in it would let cheat changes through in the
    // network tests that follow.
    hxAsyncNetwork::clientActive = false;
    cvarSystem->SetCVarString("net_allowCheats", "0", 0);
    hxAsyncNetwork::clientActive = true;

    // clientActive is still true here: without a session the synced rule does not hold.
    session = nullptr;
    synced.SetString("5");
    EXPECT_STREQ(synced.StringValue(), "5");
}

// The engine sets its own variables back to what they hold (a screenshot restores what it
// changed, a renderer start on a connected client): such a set is no change and says nothing.
TEST_F(CVarTest, NetworkGamesRefuseOnlyRealChanges) {
    // A bool with no protecting flag, so the cheat rule makes it a cheat variable without the flag
    // being written here.
    hxCVar cheat("cvt_sameCheat", "1", CVF_BOOL, "");
    hxCVar synced("cvt_sameSynced", "abc", CVF_NET_SYNC, "");
    hxCVar path("cvt_samePath", "base", CVF_STRIP_TRAILING_SLASHES | CVF_NET_SYNC, "");
    hxFakeSession fake;
    session = &fake;
    hxAsyncNetwork::clientActive = true;
    // An empty printed text marks a set that must pass quietly. In the last row "base//" loses its
    // slashes first and then equals the stored "base", so no refusal is printed.
    const struct {
        hxCVar* cvar;
        const char* text;
        const char* printed;
    } cases[] = {
        {&cheat, "1", ""},
        {&cheat, "0", "cvt_sameCheat cannot be changed in multiplayer.\n"},
        {&synced, "ABC", ""},   // without the case flag the same value
        {&synced, "abd", "cvt_sameSynced is a synced over the network and cannot be changed on a multiplayer client.\n"},
        {&path, "base//", ""},   // the stored form is what counts
    };
    for (const auto& c : cases) {
        // A copy and not the pointer: comparing the variable's text with a pointer to that same
        // text could hide a change.
        const std::string before = c.cvar->StringValue();
        TestCommon().printed.clear();
        c.cvar->SetString(c.text);
        EXPECT_EQ(TestCommon().printed, c.printed) << c.cvar->GetName() << " " << c.text;
        // The value is the same after each row, either because the set was refused or because it
        // named the value already held.
        EXPECT_EQ(c.cvar->StringValue(), before) << c.cvar->GetName() << " " << c.text;
    }
    // Typed by name, the same value is just as quiet.
    TestCommon().printed.clear();
    // The set by name goes through the same comparison, so true on a stored "1" prints no refusal.
    cvarSystem->SetCVarBool("cvt_sameCheat", true);
    EXPECT_EQ(TestCommon().printed, "");
    hxAsyncNetwork::clientActive = false;
    session = nullptr;
}

TEST_F(CVarTest, NewValuesAreNormalisedByTheStripFlags) {
    // With this flag the spaces that follow a caret are removed: "^ 1red^ ^ x" becomes "^1red^^x".
    hxCVar name("cvt_playerName", "", CVF_STRIP_CARET_SPACE | CVF_ARCHIVE, "");
    hxCVar path("cvt_path", "", CVF_STRIP_TRAILING_SLASHES | CVF_INIT, "");
    name.SetString("^ 1red^ ^ x");
    EXPECT_STREQ(name.StringValue(), "^1red^^x");
    // The text ends in two slashes and then two backslashes. One pass takes a run of slashes from
    // the end and then a run of backslashes: no slash comes last here, so just the backslashes go
    // and the slashes before them stay.
    path.SetString("base/dir//\\\\");
    EXPECT_STREQ(path.StringValue(), "base/dir//");
    // Here the two slashes come last and go first, then the backslash before them. The backslash
    // between a and b is not at the end and stays.
    path.SetString("a\\b\\//");
    EXPECT_STREQ(path.StringValue(), "a\\b");
}

// A reset by flags touches just the variables that carry one of them. The second variable has no
// CVF_GUI and keeps its "9".
TEST_F(CVarTest, ResetRestoresTheDefaultWithoutMarkingAChange) {
    hxCVar handle("cvt_reset", "5", CVF_INTEGER | CVF_GUI, "");
    hxCVar other("cvt_resetOther", "6", CVF_INTEGER, "");
    handle.SetString("8");
    other.SetString("9");
    handle.ClearModified();
    // The integer reading has to be worked out anew together with the text, which is why both are
    // checked below.
    cvarSystem->ResetFlaggedCVars(CVF_GUI);
    EXPECT_STREQ(handle.StringValue(), "5");
    EXPECT_EQ(handle.IntegerValue(), 5);
    EXPECT_STREQ(other.StringValue(), "9");
    // A set without a value falls back to the default as well.
    EXPECT_STREQ(cvarSystem->GetCVarString("cvt_reset"), "5");
}

// A handle and its record are two objects: the system looks up the record, and the handle reads
// and writes through it. A set by name is therefore seen through the handle, and a set through the
// handle is seen in the record.
TEST_F(CVarTest, StaticHandlesRegisterTogetherAndReadTheRecord) {
    hxCVar* record = cvarSystem->FindCVar("CVT_STATICCOUNTER");
    ASSERT_NE(record, nullptr);
    // The system makes a record of its own, so code that compares a found variable with a static
    // handle by address gets no match.
    EXPECT_NE(record, &staticCounter);
    EXPECT_EQ(staticCounter.IntegerValue(), 4);
    EXPECT_STREQ(staticCounter.GetDescription(), "a counter declared in code");
    EXPECT_EQ(staticCounter.GetFlags() & (CVF_STATIC | CVF_INTEGER), CVF_STATIC | CVF_INTEGER);
    cvarSystem->SetCVarString("cvt_staticCounter", "6", 0);
    EXPECT_EQ(staticCounter.IntegerValue(), 6);
    // The range of 0 to 10 belongs to the record, so 20 is stored as 10 even though the handle
    // asked for it.
    staticCounter.SetInteger(20);   // through the record, so clamped
    EXPECT_EQ(record->IntegerValue(), 10);
    // Puts back the default, because the record is shared by the rest of the suite.
    staticCounter.SetInteger(4);
    EXPECT_STREQ(staticName.StringValue(), "default");
}

// A configuration or command line may set a variable before the code that declares it has run. The
// declaration then adds the type, range, flags and description and keeps the value; its own
// default is used just by a later reset.
TEST_F(CVarTest, DeclaringAVariableMadeByACommandKeepsItsValue) {
    cvarSystem->SetCVarString("cvt_early", "7.5", 0);
    // A variable made without flags is a cheat variable; the archive flag in the declaration below
    // takes that bit away again.
    ASSERT_NE(cvarSystem->FindCVar("cvt_early")->GetFlags() & CVF_CHEAT, 0);
    // The stored "7.5" is read under the new type at once and becomes "7", without waiting for the
    // next set.
    hxCVar handle("cvt_early", "3", CVF_INTEGER | CVF_ARCHIVE, "declared later", 0.0f, 100.0f);
    EXPECT_STREQ(handle.GetDescription(), "declared later");
    EXPECT_EQ(handle.GetFlags() & CVF_CHEAT, 0);
    EXPECT_EQ(handle.GetMaxValue(), 100.0f);
    // The readings follow the declared type at once.
    EXPECT_STREQ(handle.StringValue(), "7");
    EXPECT_EQ(handle.IntegerValue(), 7);
    EXPECT_FLOAT_EQ(handle.FloatValue(), 7.0f);
    // The reset gives the declared "3", not the "7.5" that first created the variable.
    cvarSystem->ResetFlaggedCVars(CVF_ARCHIVE);
    EXPECT_STREQ(handle.StringValue(), "3");
    // The declaration of a name that a command made counts as the first one, so none of the
    // warnings about repeated declarations appear.
    EXPECT_TRUE(TestCommon().warnings.empty());
}

// As "+set s_volume nan" on the command line does, before the sound system declares the variable.
TEST_F(CVarTest, ANonFiniteValueSetBeforeTheDeclarationReadsFinite) {
    cvarSystem->SetCVarString("cvt_earlyNan", "nan", 0);
    // Without a type the text stays as it was given, but the float reading is already finite.
    EXPECT_FLOAT_EQ(cvarSystem->GetCVarFloat("cvt_earlyNan"), 0.0f);
    EXPECT_STREQ(cvarSystem->GetCVarString("cvt_earlyNan"), "nan");   // a text keeps its words
    constexpr int PACK_ONLY = 0x20000000;   // no named flag, so only this variable is packed
    // The early value still wins over the default: the text reads as 0 under the float type, and
    // 0.5 is not used.
    hxCVar handle("cvt_earlyNan", "0.5", CVF_FLOAT | PACK_ONLY, "declared later");
    EXPECT_STREQ(handle.StringValue(), "0");
    EXPECT_FLOAT_EQ(handle.FloatValue(), 0.0f);
    // Saved and restored through the binary form, the reading stays what it was.
    unsigned char buffer[64];
    // Stored as FLT_MAX, which the binary form has to carry without loss.
    handle.SetString("inf");
    ASSERT_GT(cvarSystem->PackFlaggedCVars(PACK_ONLY, 0, buffer, sizeof(buffer)), 0);
    handle.SetString("1");
    // The whole buffer is passed and not the packed length. The packed form ends in a 0, which
    // reads as an empty name and stops the reader before the bytes that were not written.
    cvarSystem->UnpackCVars(buffer, sizeof(buffer));
    EXPECT_FLOAT_EQ(handle.FloatValue(), FLT_MAX);
}

// Both handles share one record. The second declaration replaces the description but keeps the
// value set in between, and each difference is reported by a warning of its own: the default 1
// against 3, integer against float, and the maximum 5 against 9.
TEST_F(CVarTest, InconsistentDeclarationsOnlyWarn) {
    hxCVar first("cvt_twice", "1", CVF_INTEGER, "first", 0.0f, 5.0f);
    first.SetString("2");
    hxCVar second("cvt_twice", "3", CVF_FLOAT, "second", 0.0f, 9.0f);
    EXPECT_EQ(TestCommon().warnings,
              (std::vector<std::string>{"CVar 'cvt_twice' declared multiple times with different initial value",
                                        "CVar 'cvt_twice' declared multiple times with different type",
                                        "CVar 'cvt_twice' declared multiple times with different minimum/maximum"}));
    // Read through the first handle, to show that it sees what the second declaration did to the
    // record.
    EXPECT_STREQ(first.GetDescription(), "second");
    EXPECT_STREQ(first.StringValue(), "2");
}

// The info string is a run of a backslash, a name, a backslash and a value, and it holds just the
// variables with the asked flag, in the order they were registered.
TEST_F(CVarTest, InfoStringsAndDictionariesCollectFlaggedVariablesInOrder) {
    cvarSystem->SetCVarString("cvt_si1", "one", CVF_SERVER_INFO);
    cvarSystem->SetCVarString("cvt_ui", "me", CVF_USER_INFO);
    cvarSystem->SetCVarString("cvt_si2", "two words", CVF_SERVER_INFO);
    std::string info = cvarSystem->BuildInfoString(CVF_SERVER_INFO);
    // The engine's own server-info variables (the version, the game folders) may come first.
    const std::string own = "\\cvt_si1\\one\\cvt_si2\\two words";
    // Checked before the tails are compared: a shorter string would make the subtraction of the
    // two sizes wrap around, and substr would throw instead of giving a readable failure.
    ASSERT_GE(info.size(), own.size());
    EXPECT_EQ(info.substr(info.size() - own.size()), own);
    EXPECT_EQ(info.find("cvt_ui"), std::string::npos);

    // The system fills one dictionary of its own and returns it, so the result holds good just
    // until the next call.
    const hxDict* dict = cvarSystem->MoveCVarsToDict(CVF_USER_INFO);
    ASSERT_NE(dict->FindKey("cvt_ui"), nullptr);
    EXPECT_EQ(dict->FindKey("cvt_si1"), nullptr);
    // Copied because the next call refills the same dictionary. The copy must keep cvt_ui and must
    // not gain cvt_si2.
    hxDict copy(*dict);
    const hxDict* again = cvarSystem->MoveCVarsToDict(CVF_SERVER_INFO);
    EXPECT_EQ(again, dict);
    EXPECT_EQ(again->FindKey("cvt_ui"), nullptr);
    EXPECT_STREQ(again->GetString("cvt_si2"), "two words");
    EXPECT_EQ(copy.FindKey("cvt_si2"), nullptr);
    EXPECT_STREQ(copy.GetString("cvt_ui"), "me");
}

// Each variable becomes one line: the given command word, the name, the value in double quotes,
// and a carriage return with a line feed. An empty value is written as a pair of quotes, so that
// reading the line back sets an empty text.
TEST_F(CVarTest, ArchivedVariablesAreWrittenAsSetaLines) {
    cvarSystem->SetCVarString("cvt_arch1", "a b", CVF_TOOL);
    cvarSystem->SetCVarString("cvt_arch2", "", CVF_TOOL);
    hxFile_Memory file("config");
    cvarSystem->WriteFlaggedCVars(CVF_TOOL, "seta", &file);
    // Built from the pointer and the length, so the text does not depend on a 0 after the file's
    // data.
    const std::string written(file.GetDataPtr(), static_cast<size_t>(file.Length()));
    // Other cases' variables of the flag ("sett" makes them) may be written too: the case reads
    // its own lines.
    std::vector<std::string> mine;
    // Walks the text line by line; a last line without its line break ends the test here, as find
    // then returns npos.
    for (size_t at = 0; at < written.size();) {
        const size_t end = written.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << written;
        const std::string line = written.substr(at, end - at);
        // rfind with position 0 can match at the start of the line alone, so this is a test for a
        // prefix.
        if (line.rfind("seta cvt_arch", 0) == 0) mine.push_back(line);
        // Steps over both characters of the line break.
        at = end + 2;
    }
    EXPECT_EQ(mine, (std::vector<std::string>{"seta cvt_arch1 \"a b\"", "seta cvt_arch2 \"\""})) << written;
}

// A saved value comes back from the configuration as it was written, quotes and ';' included, and
// no part of a value ever runs as a command of its own.
TEST_F(CVarTest, ArchivedValuesReadBackAsWrittenAndRunNothingElse) {
    // A bit no named flag uses, so the file holds this test's variable alone.
    constexpr int SAVE_ONLY = 0x08000000;
    // A null readBack means that no line is written; an empty warned means that nothing at all may
    // be printed.
    struct Case {
        const char* value;
        const char* readBack;  // what the line sets when read; none: no line, the value is left out
        const char* warned;    // the warning when no form keeps the value whole
    };
    const char* const leftOut = "WARNING: cvt_saved cannot be written so that it sets only itself when read";
    // A value with double quotes is saved inside single quotes, and so comes back whole. With both
    // kinds of quote neither form holds. Inside double quotes the last row splits into "it's ",
    // then x, then an empty word, and joining them by spaces gives two spaces before x and one
    // after it. In the row before it the ';' would fall outside the quotes and start a second
    // command, so the value is left out.
    const Case cases[] = {
        {"plain words", "plain words", ""},
        {"a;b", "a;b", ""},
        {"The \"Boss\"", "The \"Boss\"", ""},
        {"a\"b", "a\"b", ""},
        {"x\"; set cvt_injected 1; \"", "x\"; set cvt_injected 1; \"", ""},
        {"one\nset cvt_injected 1", nullptr, leftOut},
        {"it's \"x; set cvt_injected 1", nullptr, leftOut},
        {"it's \"x\"", "it's  x ",
         "WARNING: cvt_saved holds both kinds of quote or a line break: it is saved as it reads back, [it's  x ]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        cvarSystem->SetCVarString("cvt_saved", c.value, SAVE_ONLY);
        // The canary: if part of a value ran as a command when the line is read, this variable
        // would become 1.
        cvarSystem->SetCVarString("cvt_injected", "0");
        hxFile_Memory file("config");
        TestCommon().Clear();
        cvarSystem->WriteFlaggedCVars(SAVE_ONLY, "seta", &file);
        const std::string written(file.GetDataPtr(), static_cast<size_t>(file.Length()));
        if (c.warned[0] == '\0') {
            EXPECT_EQ(TestCommon().printed, "");
        } else {
            // Searched for and not compared in full, as the expected text of the left-out rows is
            // just the start of the printed warning.
            EXPECT_NE(TestCommon().printed.find(c.warned), std::string::npos) << TestCommon().printed;
        }

        // A different value is put in before reading back. For a left-out value it has to survive,
        // which shows that no line set the variable.
        cvarSystem->SetCVarString("cvt_saved", "before");
        // The text goes through the command buffer, where it is split at line breaks and at ';'.
        // This is the place where a badly quoted value would come apart.
        cmdSystem->BufferCommandText(CMDMODE_APPEND, written.c_str());
        cmdSystem->RunBuffer();
        EXPECT_STREQ(cvarSystem->GetCVarString("cvt_saved"), c.readBack != nullptr ? c.readBack : "before");
        EXPECT_STREQ(cvarSystem->GetCVarString("cvt_injected"), "0");
    }
    // Double quotes in a value are kept by single quotes around it.
    cvarSystem->SetCVarString("cvt_saved", "The \"Boss\"");
    hxFile_Memory file("config");
    cvarSystem->WriteFlaggedCVars(SAVE_ONLY, "seta", &file);
    // Compared to the last byte, so the quoting and the line end are fixed here, and not merely
    // the value that comes back.
    EXPECT_EQ(std::string(file.GetDataPtr(), static_cast<size_t>(file.Length())), "seta cvt_saved 'The \"Boss\"'\r\n");
}

TEST_F(CVarTest, PackedVariablesRoundTripAndOverflowIsAnError) {
    // A bit no named flag uses, so neither the engine's own variables (r_allowSMP keeps over
    // restarts) nor the tests before carry it.
    constexpr int PACK_ONLY = 0x40000000;
    // One variable for each form a value takes in the buffer: a bool as one byte, an integer and a
    // float as four bytes each, a text with its closing 0.
    hxCVar b("cvt_packBool", "1", CVF_BOOL | PACK_ONLY, "");
    hxCVar i("cvt_packInt", "-3", CVF_INTEGER | PACK_ONLY, "");
    hxCVar f("cvt_packFloat", "0.25", CVF_FLOAT | PACK_ONLY, "");
    hxCVar t("cvt_packText", "hi", PACK_ONLY, "");
    unsigned char buffer[256];
    const int used = cvarSystem->PackFlaggedCVars(PACK_ONLY, 0, buffer, sizeof(buffer));
    // Each variable is its name with a 0 and then its value, with no type or length stored, and
    // one more 0 ends the whole. The four take 14, 16, 18 and 16 bytes, so with the last 0 the
    // size is 65.
    const unsigned char expected[] = {
        'c', 'v', 't', '_', 'p', 'a', 'c', 'k', 'B', 'o', 'o', 'l', 0, 1,
        'c', 'v', 't', '_', 'p', 'a', 'c', 'k', 'I', 'n', 't', 0, 0xfd, 0xff, 0xff, 0xff,
        'c', 'v', 't', '_', 'p', 'a', 'c', 'k', 'F', 'l', 'o', 'a', 't', 0, 0x00, 0x00, 0x80, 0x3e,
        'c', 'v', 't', '_', 'p', 'a', 'c', 'k', 'T', 'e', 'x', 't', 0, 'h', 'i', 0, 0};
    ASSERT_EQ(used, static_cast<int>(sizeof(expected)));
    EXPECT_EQ(memcmp(buffer, expected, sizeof(expected)), 0);

    // All four are moved away from their packed values first, so each check below needs a real
    // restore.
    b.SetBool(false);
    i.SetInteger(9);
    f.SetFloat(2.0f);
    t.SetString("x");
    cvarSystem->UnpackCVars(buffer, used);
    EXPECT_STREQ(b.StringValue(), "1");
    EXPECT_EQ(i.IntegerValue(), -3);
    EXPECT_FLOAT_EQ(f.FloatValue(), 0.25f);
    EXPECT_STREQ(t.StringValue(), "hi");

    // One byte short: the final 0 no longer fits.
    EXPECT_THROW(cvarSystem->PackFlaggedCVars(PACK_ONLY, 0, buffer, used - 1), hxException);
    // The error text is recorded before the exception leaves the call, so it can be checked
    // afterwards.
    EXPECT_EQ(TestCommon().errors.back(), "cvar save buffer exceeded");
}

// The reader has to end quietly on a buffer that is cut off or holds a name it does not know:
// variables read whole before that point keep their new values, and the others are not touched.
TEST_F(CVarTest, UnpackStopsAtUnknownNamesAndAtTheBuffersEnd) {
    hxCVar i("cvt_unpackInt", "1", CVF_INTEGER, "");
    hxCVar t("cvt_unpackText", "old", 0, "");
    // Each cut is a fresh heap block of exactly that size, so a read past it is caught.
    static const char fullBytes[] = "cvt_unpackInt\0\x05\0\0\0cvt_unpackText\0new\0";   // and the final 0
    // Taken with its size because the bytes hold zeros inside, at which a plain C string would
    // end. sizeof also counts the 0 that the compiler adds, and that one serves as the final 0.
    const std::string full(fullBytes, sizeof(fullBytes));
    // The cuts fall inside the first name, just after its 0, inside the integer, just after the
    // integer, just after the second name, and inside the text "new" before its 0.
    const int cuts[] = {5, 14, 16, 18, 33, 35};
    for (int cut : cuts) {
        std::unique_ptr<unsigned char[]> block(new unsigned char[static_cast<size_t>(cut)]);
        memcpy(block.get(), full.data(), static_cast<size_t>(cut));
        // Both values are set back for each cut, since a longer cut before may have changed them.
        i.SetInteger(1);
        t.SetString("old");
        cvarSystem->UnpackCVars(block.get(), cut);
        // The integer is whole from 18 bytes on: 13 for the name, 1 for its 0 and 4 for the value.
        // The text is not taken in any of the cuts, because its closing 0 is missing even at 35.
        EXPECT_EQ(i.IntegerValue(), cut >= 18 ? 5 : 1) << cut;
        EXPECT_STREQ(t.StringValue(), "old") << cut;
    }
    cvarSystem->UnpackCVars(reinterpret_cast<const unsigned char*>(full.data()), static_cast<int>(full.size()));
    EXPECT_STREQ(t.StringValue(), "new");

    // The reader learns a value's length from the type of the named variable. For an unknown name
    // it cannot tell where the value ends, so it stops there, and the valid entry that follows is
    // not applied.
    static const char unknownBytes[] = "cvt_notKnown\0\x07\0\0\0cvt_unpackText\0later\0";
    const std::string unknown(unknownBytes, sizeof(unknownBytes));
    cvarSystem->UnpackCVars(reinterpret_cast<const unsigned char*>(unknown.data()), static_cast<int>(unknown.size()));
    EXPECT_STREQ(t.StringValue(), "new");
}

// The entries of a category are linked through next in the order they were registered, and the two
// categories used here are mixed on purpose to show that the chains stay apart.
TEST_F(CVarTest, EditEntriesAreCopiedAndChainedByCategory) {
    // Constructed after the static list was registered: each registers at once.
    hxCVarHelp entries[] = {
        {"cvt_e1", "One", "Off;On", "0;1", 1},
        {"cvt_e2", "Two", "Off;On", "0;1", 4},
        {"cvt_e3", "Three", "Off;On", "0;1", 1},
        {"cvt_e4", "Four", "Off;On", "0;1", 4},
    };
    // Changed after the registration, so the label "Two" expected below can come just from the
    // system's copy.
    entries[1].label = "changed";   // the system keeps copies
    std::vector<std::string> labels;
    for (hxCVarHelp* e = cvarSystem->GetCVarEditEntries(4); e != nullptr; e = e->next) labels.push_back(e->label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Two", "Four"}));
    labels.clear();
    for (hxCVarHelp* e = cvarSystem->GetCVarEditEntries(1); e != nullptr; e = e->next) labels.push_back(e->label);
    EXPECT_EQ(labels, (std::vector<std::string>{"One", "Three"}));
    const hxCVarHelp* statics = cvarSystem->GetCVarEditEntries(64);
    ASSERT_NE(statics, nullptr);
    EXPECT_STREQ(statics->label, "Static");
    // staticEntry was registered twice by the suite's setup, and the chain still has one link.
    EXPECT_EQ(statics->next, nullptr);
}

// Collect receives nothing but the text, so the results gather in this shared list. A test has to
// clear it before each use.
std::vector<std::string> collected;
// Stores a copy of the text, as OfferTwo passes pointers into temporary strings that end with the
// call.
void Collect(const char* text) { collected.push_back(text); }

// Repeats the name as it was typed in front of each offer, so a completion keeps the user's
// spelling and not the registered one.
void OfferTwo(const hxCmdArgs& args, hxCompletionCallback callback) {
    callback((std::string(args.Argv(0)) + " a").c_str());
    callback((std::string(args.Argv(0)) + " b").c_str());
}

// The settings that take 0, 1 or 2 offer those values, whatever their type.
TEST_F(CVarTest, SettingsOfZeroToTwoCompleteTheirValues) {
    for (const char* name : {"com_timestampPrints", "logFile", "com_showFPS", "com_journal", "fs_debug"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(cvarSystem->FindCVar(name), nullptr);
        collected.clear();
        // The typed "5" fits none of the offers and they still come back in full: the function
        // lists what is possible and does not filter by what stands there.
        cvarSystem->CompleteVariableArguments((std::string(name) + " 5").c_str(), Collect);
        const std::string n(name);
        EXPECT_EQ(collected, (std::vector<std::string>{n + " 0", n + " 1", n + " 2"}));
    }
}

// The engine's true/false settings offer their two values.
TEST_F(CVarTest, TheEnginesBooleanSettingsCompleteTheirTwoValues) {
    for (const char* name : {"com_purgeAll", "com_skipRenderer", "com_uniqueWarnings", "subliminal"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(cvarSystem->FindCVar(name), nullptr);
        collected.clear();
        // Here just the name and a space are typed, and the values are offered as well.
        cvarSystem->CompleteVariableArguments((std::string(name) + " ").c_str(), Collect);
        const std::string n(name);
        EXPECT_EQ(collected, (std::vector<std::string>{n + " 0", n + " 1"}));
    }
}

// The typed name is looked up without regard to case, and the completion of the variable found
// does the rest.
TEST_F(CVarTest, CompletionGoesToTheNamedVariableAndCanBeRemoved) {
    hxCVar handle("cvt_completed", "a", CVF_GAME, "", OfferTwo);
    collected.clear();
    cvarSystem->CompleteVariableArguments("CVT_completed x", Collect);
    EXPECT_EQ(collected, (std::vector<std::string>{"CVT_completed a", "CVT_completed b"}));
    // Takes the completion function off the variables with this flag; the variable itself stays
    // and is still listed by name below.
    cvarSystem->RemoveFlaggedCompletions(CVF_GAME);
    EXPECT_EQ(handle.GetCompletion(), nullptr);
    collected.clear();
    cvarSystem->CompleteVariableArguments("cvt_completed", Collect);
    EXPECT_TRUE(collected.empty());

    cvarSystem->ListVariableNames(Collect);
    // Searched for and not compared as a whole, since the engine's own variables are in the list
    // too.
    EXPECT_NE(std::find(collected.begin(), collected.end(), "cvt_completed"), collected.end());
    EXPECT_NE(std::find(collected.begin(), collected.end(), "cvt_staticName"), collected.end());
}

// A read by an unknown name gives an empty text, false or 0.
TEST_F(CVarTest, UnknownNamesReadAsEmpty) {
    EXPECT_STREQ(cvarSystem->GetCVarString("cvt_none"), "");
    EXPECT_FALSE(cvarSystem->GetCVarBool("cvt_none"));
    EXPECT_EQ(cvarSystem->GetCVarInteger("cvt_none"), 0);
    EXPECT_EQ(cvarSystem->GetCVarFloat("cvt_none"), 0.0f);
    // Checked last, to show that none of the reads above created the variable.
    EXPECT_EQ(cvarSystem->FindCVar("cvt_none"), nullptr);
}

// A console line whose first word names a variable is handed to it, in any case of letters. It
// goes the typed way, so the read-only flag holds.
TEST_F(CVarTest, TypedLinesNamingAVariableShowOrSetIt) {
    hxCVar handle("cvt_typed", "1", CVF_INTEGER, "");
    hxCVar readOnly("cvt_typedReadOnly", "1", CVF_READ_ONLY, "");
    RunNow("CVT_TYPED 3");
    EXPECT_EQ(handle.IntegerValue(), 3);
    RunNow("cvt_typedReadOnly 3");
    EXPECT_STREQ(readOnly.StringValue(), "1");
    // The whole text is compared, so the successful change before it must have printed nothing.
    EXPECT_EQ(Printed(), "cvt_typedReadOnly is read only.\n");
}

// A typed value kept other than as typed is said, by the variable's line and by "set"; a value
// kept as typed passes without a word.
TEST_F(CVarTest, TypedValuesKeptOtherwiseSayWhatTheyBecame) {
    // The ranges are part of the messages below. The minimum of 1 for cvt_saidPlayers turns
    // "0x10", which reads as 0, into 1.
    hxCVar frags("cvt_saidFrags", "0", CVF_INTEGER, "", 0.0f, 999.0f);
    hxCVar players("cvt_saidPlayers", "8", CVF_INTEGER, "", 1.0f, 16.0f);
    hxCVar pure("cvt_saidPure", "1", CVF_BOOL, "");
    hxCVar scale("cvt_saidScale", "1", CVF_FLOAT, "");
    hxCVar words("cvt_saidWords", "", 0, "");
    // Which message is printed depends on the typed text: "5000" and "-5.5" are plain numbers
    // outside the range and get the range message, while "1e10" is no whole number, is read up to
    // the e, and becomes 1. An empty text means silence, as for "0.50", which a float keeps as
    // typed.
    const struct {
        const char* typed;
        const char* said;
    } cases[] = {
        {"cvt_saidFrags 1e10", "cvt_saidFrags: \"1e10\" is not a whole number: it is 1\n"},
        {"cvt_saidFrags abc", "cvt_saidFrags: \"abc\" is not a whole number: it is 0\n"},
        {"cvt_saidFrags 5.7", "cvt_saidFrags: \"5.7\" is not a whole number: it is 5\n"},
        {"set cvt_saidFrags 5.7", "cvt_saidFrags: \"5.7\" is not a whole number: it is 5\n"},
        {"cvt_saidFrags 5000", "cvt_saidFrags: 5000 is outside 0 to 999: it is 999\n"},
        {"cvt_saidFrags -5.5", "cvt_saidFrags: -5.5 is outside 0 to 999: it is 0\n"},
        {"cvt_saidPlayers 0x10", "cvt_saidPlayers: \"0x10\" is not a whole number: it is 1\n"},
        {"cvt_saidPure yes", "cvt_saidPure: \"yes\" is not 0 or 1: it is 0\n"},
        {"cvt_saidPure 2", "cvt_saidPure: \"2\" is not 0 or 1: it is 1\n"},
        {"cvt_saidScale 1e3", "cvt_saidScale: \"1e3\" is not a plain number: it is 1000\n"},
        {"cvt_saidScale nan", "cvt_saidScale: \"nan\" is not a plain number: it is 0\n"},
        {"cvt_saidFrags 12", ""},
        {"cvt_saidFrags -0", ""},
        {"cvt_saidPure 0", ""},
        {"cvt_saidScale 0.50", ""},
        {"cvt_saidWords 1e10", ""},
    };
    for (const auto& c : cases) {
        Printed().clear();
        RunNow(c.typed);
        EXPECT_EQ(Printed(), c.said) << c.typed;
    }
    // The last rows for these two variables typed "-0" and "1e10", and both texts must be stored
    // as they were typed.
    EXPECT_STREQ(frags.StringValue(), "-0");
    EXPECT_STREQ(words.StringValue(), "1e10");
}

TEST_F(CVarTest, SetCommandsCreateJoinForceAndFlag) {
    // The double space is lost, because the words are split first and then joined by a single
    // space.
    RunNow("set cvt_setJoined two  words");
    EXPECT_STREQ(cvarSystem->GetCVarString("cvt_setJoined"), "two words");
    // A name alone creates the variable with an empty value.
    RunNow("set cvt_setEmpty");
    ASSERT_NE(cvarSystem->FindCVar("cvt_setEmpty"), nullptr);
    EXPECT_STREQ(cvarSystem->GetCVarString("cvt_setEmpty"), "");
    const struct {
        const char* command;
        int flags;
    } cases[] = {{"set", 0},
                 {"sets", CVF_SERVER_INFO | CVF_ARCHIVE},
                 {"setr", CVF_REPEATER_INFO | CVF_ARCHIVE},
                 {"setu", CVF_USER_INFO | CVF_ARCHIVE},
                 {"sett", CVF_TOOL},
                 {"seta", CVF_ARCHIVE}};
    // Just the flags that the commands add are compared: a variable made by a plain "set" carries
    // the cheat bit, which would spoil the comparison with 0.
    constexpr int kAddedFlags = CVF_SERVER_INFO | CVF_REPEATER_INFO | CVF_USER_INFO | CVF_TOOL | CVF_ARCHIVE;
    for (const auto& c : cases) {
        const std::string name = std::string("cvt_") + c.command + "Made";
        RunNow((std::string(c.command) + " " + name + " 1").c_str());
        const hxCVar* record = cvarSystem->FindCVar(name.c_str());
        ASSERT_NE(record, nullptr) << c.command;
        EXPECT_EQ(record->GetFlags() & kAddedFlags, c.flags) << c.command;
        // CVF_STATIC marks the variables declared in code, and one made by a command must not
        // carry it.
        EXPECT_EQ(record->GetFlags() & CVF_STATIC, 0);
    }
    // The set commands force the change past both flags, unlike a line that starts with the
    // variable's name, and the archive flag is added as well.
    hxCVar readOnly("cvt_setReadOnly", "1", CVF_READ_ONLY | CVF_INIT, "");
    RunNow("seta cvt_setReadOnly 2");
    EXPECT_STREQ(readOnly.StringValue(), "2");
    EXPECT_EQ(readOnly.GetFlags() & CVF_ARCHIVE, CVF_ARCHIVE);
}

// In a network game a cheat variable refuses toggle, inc and dec, and a read-only or write-protected
// one refuses inc and dec: only the refusal is printed, not a "set" line that says the change was made.
TEST_F(CVarTest, RefusedChangesAreNotReportedAsMade) {
    hxCVar cheat("cvt_refusedCheat", "0", CVF_INTEGER, "");
    hxFakeSession fake;
    session = &fake;
    // clientActive stays false here: the cheat refusal needs just a network game, so it holds on
    // the server's side too.
    for (const char* line : {"toggle cvt_refusedCheat", "toggle cvt_refusedCheat 5", "toggle cvt_refusedCheat 0 1 2",
                             "inc cvt_refusedCheat", "dec cvt_refusedCheat 2 3"}) {
        TestCommon().Clear();
        RunNow(line);
        EXPECT_STREQ(cheat.StringValue(), "0") << line;
        // Compared in full, so an added "set" line would fail the check.
        EXPECT_EQ(TestCommon().printed, "cvt_refusedCheat cannot be changed in multiplayer.\n") << line;
    }
    // Ends the network game, so the refusals below come from the variables' own flags.
    session = nullptr;
    // Stepped as typed, a protected variable refuses as it refuses a typed value.
    hxCVar readOnly("cvt_refusedReadOnly", "1", CVF_INTEGER | CVF_READ_ONLY, "");
    hxCVar init("cvt_refusedInit", "1", CVF_INTEGER | CVF_INIT, "");
    for (const char* line : {"dec cvt_refusedReadOnly", "inc cvt_refusedReadOnly 5 7", "dec cvt_refusedInit",
                             "inc cvt_refusedInit"}) {
        TestCommon().Clear();
        RunNow(line);
        EXPECT_STREQ(readOnly.StringValue(), "1") << line;
        EXPECT_STREQ(init.StringValue(), "1") << line;
        // Each line steps one of the two variables, and its text tells which refusal to expect.
        const std::string refused = std::string(line).find("ReadOnly") != std::string::npos
                                        ? "cvt_refusedReadOnly is read only.\n"
                                        : "cvt_refusedInit is write protected.\n";
        EXPECT_EQ(TestCommon().printed, refused) << line;
    }
    TestCommon().Clear();
    // The same cheat variable takes a step once the session is gone: 0 and 4 give 4, and the "set"
    // line is printed this time.
    RunNow("inc cvt_refusedCheat 4");
    EXPECT_STREQ(cheat.StringValue(), "4");
    EXPECT_EQ(TestCommon().printed, "set cvt_refusedCheat = 4\n");
}

TEST_F(CVarTest, SetsWithoutANameMakeNoVariable) {
    // Covers the command alone and an empty name in quotes, with and without values after it.
    for (const char* line : {"set", "seta", "sets \"\" value", "setu \"\"", "set \"\" x y"}) {
        TestCommon().Clear();
        RunNow(line);
        EXPECT_EQ(cvarSystem->FindCVar(""), nullptr) << line;
        // Takes the first word of the line; for "set" without a space strcspn gives the whole
        // length. The usage line names the command that was typed.
        const std::string command(line, strcspn(line, " "));
        EXPECT_EQ(TestCommon().printed, "usage: " + command + " <variable> <value>\n") << line;
    }
}

// A name the console would split could never be typed again, and its "seta" line would read
// back as another variable.
TEST_F(CVarTest, SetsOfNamesTheConsoleSplitsMakeNoVariable) {
    // Inside quotes these names arrive as one word, so it is the set command that has to turn them
    // down.
    const struct {
        const char* line;
        const char* name;
    } cases[] = {{"set \"cvt_a b\" 2", "cvt_a b"},
                 {"seta \"cvt_tab\tname\" 2", "cvt_tab\tname"},
                 {"sets \"cvt_semi;colon\" 2", "cvt_semi;colon"},
                 {"setu \" cvt_lead\" 2", " cvt_lead"}};
    for (const auto& c : cases) {
        TestCommon().Clear();
        RunNow(c.line);
        EXPECT_EQ(cvarSystem->FindCVar(c.name), nullptr) << c.line;
        const std::string command(c.line, strcspn(c.line, " "));
        EXPECT_EQ(TestCommon().printed, "usage: " + command + " <variable> <value>\n") << c.line;
    }
    // A dot and a slash do not split a word on the console, so such a name is accepted.
    RunNow("set cvt_dotted.name/x 2");
    EXPECT_STREQ(cvarSystem->GetCVarString("cvt_dotted.name/x"), "2");
}

// A server operator's "seta" of a new name can be typed again during the match, and the
// configuration is written with it; a name registered as a cheat stays one.
TEST_F(CVarTest, FlaggingSetsOfNewNamesStayChangeableInANetworkGame) {
    hxFakeSession fake;
    session = &fake;
    const struct {
        const char* command;
        int modified;
    } cases[] = {{"seta", CVF_ARCHIVE},
                 {"sets", CVF_SERVER_INFO | CVF_ARCHIVE},
                 {"setu", CVF_USER_INFO | CVF_ARCHIVE},
                 {"setr", CVF_REPEATER_INFO | CVF_ARCHIVE}};
    for (const auto& c : cases) {
        const std::string name = std::string("cvt_") + c.command + "InGame";
        // Clears what the row before has gathered, so that the flags checked below come from this
        // command.
        cvarSystem->ClearModifiedFlags(~0);
        // The flags have to be in place when the variable is made. Created without them it would
        // get the cheat bit, and the second set below would be refused.
        RunNow((std::string(c.command) + " " + name + " one").c_str());
        EXPECT_EQ(cvarSystem->GetModifiedFlags() & c.modified, c.modified) << c.command;
        EXPECT_EQ(cvarSystem->FindCVar(name.c_str())->GetFlags() & CVF_CHEAT, 0) << c.command;
        TestCommon().Clear();
        RunNow((std::string(c.command) + " " + name + " two").c_str());
        EXPECT_STREQ(cvarSystem->GetCVarString(name.c_str()), "two") << c.command;
        EXPECT_EQ(TestCommon().printed, "") << c.command;
    }
    // A plain "set" adds no protecting flag, so the new variable is a cheat variable as it would
    // be outside a network game.
    RunNow("set cvt_plainInGame one");
    EXPECT_NE(cvarSystem->FindCVar("cvt_plainInGame")->GetFlags() & CVF_CHEAT, 0);
    hxCVar registeredCheat("cvt_registeredCheat", "1", 0, "");
    // Here the variable existed as a cheat before the command. The value is refused, and the
    // archive flag does not lift the cheat bit, although it does in
    // CheatRuleFollowsProtectingFlagsAndTheUaPrefix, where there is no session.
    RunNow("seta cvt_registeredCheat 2");
    EXPECT_STREQ(registeredCheat.StringValue(), "1");
    EXPECT_NE(registeredCheat.GetFlags() & CVF_CHEAT, 0);
    session = nullptr;
}

TEST_F(CVarTest, ToggleCyclesStringsAndFlipsNumbers) {
    hxCVar cycled("cvt_cycled", "B", 0, "");
    // The value is matched without regard to case and the next word of the list is taken: B gives
    // c, the last word c goes round to a, and a value that is not in the list starts at a.
    const struct {
        const char* from;
        const char* to;
    } strings[] = {{"B", "c"}, {"c", "a"}, {"zzz", "a"}};
    for (const auto& c : strings) {
        cycled.SetString(c.from);
        Printed().clear();
        RunNow("toggle cvt_cycled a b c");
        EXPECT_STREQ(cycled.StringValue(), c.to) << c.from;
        EXPECT_EQ(Printed(), std::string("set cvt_cycled = ") + c.to + "\n");
    }
    // Without a list a value other than 0 becomes 0, and 0 becomes 1 or the number given. So 0.5
    // goes to 0, and 3 with "toggle cvt_flipped 5" goes to 0 and not to 5.
    hxCVar number("cvt_flipped", "0.5", CVF_FLOAT, "");
    const struct {
        const char* from;
        const char* command;
        const char* to;
    } numbers[] = {{"0.5", "toggle cvt_flipped", "0"}, {"0", "toggle cvt_flipped", "1"},
                   {"0", "toggle cvt_flipped 5", "5"}, {"3", "toggle cvt_flipped 5", "0"}};
    for (const auto& c : numbers) {
        number.SetString(c.from);
        RunNow(c.command);
        EXPECT_STREQ(number.StringValue(), c.to) << c.command << " from " << c.from;
    }
    Printed().clear();
    number.SetString("0");
    RunNow("toggle cvt_flipped");
    // The printed line has six decimals, while the stored text is "1".
    EXPECT_EQ(Printed(), "set cvt_flipped = 1.000000\n");

    hxCVar readOnly("cvt_toggleReadOnly", "0", CVF_READ_ONLY, "");
    RunNow("toggle cvt_toggleReadOnly");
    EXPECT_STREQ(readOnly.StringValue(), "0");   // not forced

    Printed().clear();
    RunNow("toggle");
    EXPECT_EQ(Printed().rfind("usage:\n   toggle <variable>  - toggles between 0 and 1\n", 0), 0u);
    number.SetString("0");
    Printed().clear();
    // nan is no number to switch to: the variable keeps its 0 and the usage is printed.
    RunNow("toggle cvt_flipped nan");
    EXPECT_STREQ(number.StringValue(), "0");
    EXPECT_EQ(Printed().rfind("usage:\n   toggle <variable>  - toggles between 0 and 1\n", 0), 0u);
    RunNow("toggle cvt_noSuchToggle");
    EXPECT_EQ(TestCommon().warnings, (std::vector<std::string>{"Toggle_f: cvar \"cvt_noSuchToggle\" not found"}));
}

// The step is added first, and then the remainder by the modulus is taken if one is given: 10 and
// 5 are 15, and the remainder by 12 is 3.
TEST_F(CVarTest, IncAndDecAddThenTakeTheRemainder) {
    cvarSystem->SetCVarString("cvt_counter", "10", 0);
    RunNow("inc cvt_counter 5 12");
    EXPECT_STREQ(cvarSystem->GetCVarString("cvt_counter"), "3");
    RunNow("dec cvt_counter");
    EXPECT_STREQ(cvarSystem->GetCVarString("cvt_counter"), "2");
    // 2 minus 7 is -5, whose remainder by 5 is a zero with a minus sign, and it is stored as "-0".
    RunNow("dec cvt_counter 7 5");   // the remainder keeps the sign of the sum
    EXPECT_STREQ(cvarSystem->GetCVarString("cvt_counter"), "-0");
    Printed().clear();
    // A name that does not exist yet is created and counts from 0.
    RunNow("inc cvt_counterMade 2.5");
    EXPECT_EQ(Printed(), "set cvt_counterMade = 2.5\n");
    EXPECT_STREQ(cvarSystem->GetCVarString("cvt_counterMade"), "2.5");
    RunNow("inc cvt_counterMade 1 0");   // no remainder by 0
    EXPECT_STREQ(cvarSystem->GetCVarString("cvt_counterMade"), "3.5");
    Printed().clear();
    RunNow("dec");
    EXPECT_EQ(Printed().rfind("usage:\n   dec <variable>                  - subtracts 1 to variable\n", 0), 0u);
}

// A step past the float range saturates toward its side, and the printed line is the value the
// variable holds, clamped by its range and read by its type.
TEST_F(CVarTest, StepsPastTheFloatRangeSaturateAndPrintWhatIsStored) {
    hxCVar ranged("cvt_stepRanged", "4", CVF_INTEGER, "", 1.0f, 32.0f);
    hxCVar bounded("cvt_stepBounded", "0", CVF_FLOAT, "", 0.0f, 100.0f);
    hxCVar wide("cvt_stepWide", "0", CVF_FLOAT, "");
    // 1e40 is beyond the largest float, about 3.4e38, so the step is held at that limit and the
    // variable's range then takes it to 32, 1 or 100. A step of 0.5 on the integer 4 stores "4",
    // and the line prints that and not 4.5.
    const struct {
        hxCVar* var;
        const char* from;
        const char* command;
        const char* stored;
        const char* printed;
    } cases[] = {
        {&ranged, "4", "inc cvt_stepRanged 1e40", "32", "set cvt_stepRanged = 32\n"},
        {&ranged, "4", "dec cvt_stepRanged 1e40", "1", "set cvt_stepRanged = 1\n"},
        {&ranged, "4", "inc cvt_stepRanged 100", "32", "set cvt_stepRanged = 32\n"},
        {&ranged, "4", "inc cvt_stepRanged 0.5", "4", "set cvt_stepRanged = 4\n"},
        {&bounded, "0", "toggle cvt_stepBounded 1e40", "100", "set cvt_stepBounded = 100.000000\n"},
        {&bounded, "0", "toggle cvt_stepBounded -1e40", "0", "set cvt_stepBounded = 0.000000\n"},
        {&wide, "0", "inc cvt_stepWide 1e40", "340282346638528859811704183484516925440",
         "set cvt_stepWide = 3.40282e+38\n"},
        {&wide, "0", "dec cvt_stepWide inf", "-340282346638528859811704183484516925440",
         "set cvt_stepWide = -3.40282e+38\n"},
    };
    for (const auto& c : cases) {
        // Each row sets its own start, since the rows before have moved the variable.
        c.var->SetString(c.from);
        Printed().clear();
        RunNow(c.command);
        EXPECT_STREQ(c.var->StringValue(), c.stored) << c.command;
        EXPECT_EQ(Printed(), c.printed) << c.command;
    }
}

// An amount or modulus that is no number, or a new name that could never be typed again, changes
// and makes nothing: the line gets the usage.
TEST_F(CVarTest, IncAndDecRefuseWhatIsNoNumberOrNoName) {
    hxCVar ranged("cvt_stepNan", "12", CVF_INTEGER, "", 1.0f, 32.0f);
    // The first three lines have no usable amount or modulus. The others name no variable, or one
    // that the console would split.
    for (const char* line : {"inc cvt_stepNan nan", "dec cvt_stepNan 1 nan", "inc cvt_stepNan -nan 5", "inc \"\"",
                             "dec \"cvt_a b\"", "inc \"cvt_semi;colon\" 2"}) {
        Printed().clear();
        RunNow(line);
        EXPECT_STREQ(ranged.StringValue(), "12") << line;
        EXPECT_EQ(Printed().rfind("usage:\n   ", 0), 0u) << line << ": " << Printed();
        // inc creates a name it does not know, so for the bad names the check is that no variable
        // came into being.
        EXPECT_EQ(cvarSystem->FindCVar(""), nullptr) << line;
        EXPECT_EQ(cvarSystem->FindCVar("cvt_a b"), nullptr) << line;
        EXPECT_EQ(cvarSystem->FindCVar("cvt_semi;colon"), nullptr) << line;
    }
    // A proper step still works on the same variable afterwards: 12 and 1 are 13, and the
    // remainder by 100 leaves it so.
    RunNow("inc cvt_stepNan 1 100");
    EXPECT_STREQ(ranged.StringValue(), "13");
}

TEST_F(CVarTest, ResetCommandTakesExactlyOneName) {
    hxCVar handle("cvt_resetCmd", "4", CVF_INTEGER, "");
    handle.SetString("9");
    // An extra word gives the usage line and leaves the value alone.
    RunNow("reset cvt_resetCmd extra");
    EXPECT_EQ(Printed(), "usage: reset <variable>\n");
    EXPECT_EQ(handle.IntegerValue(), 9);
    RunNow("reset cvt_resetCmd");
    EXPECT_EQ(handle.IntegerValue(), 4);
    RunNow("reset cvt_noSuchReset");
}

// The variables are declared out of order and in mixed case, so the listing has to sort them
// itself without regard to case. cvt_other shows that the pattern filters.
TEST_F(CVarTest, ListCvarsFiltersSortsAndFormats) {
    static const char* levels[] = {"low", "high", nullptr};
    hxCVar b("cvt_lsB", "1", CVF_BOOL, "");
    hxCVar a("CVT_lsA", "2", CVF_INTEGER | CVF_ARCHIVE | CVF_SYSTEM, "", 0.0f, 9.0f);
    hxCVar c("cvt_lsC", "0.5", CVF_FLOAT, "", 0.0f, 1.5f);
    hxCVar d("cvt_lsD", "low", CVF_USER_INFO, "", levels);
    hxCVar other("cvt_other", "x", 0, "");
    Printed().clear();
    // The dash may stand apart from its word: "- type" is read as "-type".
    RunNow("listCvars - type cvt_ls*");
    const std::string usage =
        "listCvar [search string]          = list cvar values\n"
        "listCvar -help [search string]    = list cvar descriptions\n"
        "listCvar -type [search string]    = list cvar types\n"
        "listCvar -flags [search string]   = list cvar flags\n";
    char expected[1024];
    // The names are padded to 32 columns. The integer and float ranges are printed without
    // trailing zeros, and the list of value strings stands in place of a range.
    snprintf(expected, sizeof(expected),
             "%-32s ^2int ^7[0, 9]\n%-32s ^5bool\n%-32s ^1float ^7[0, 1.5]\n%-32s ^7string ^7[^7low^7, high^7]\n"
             "\n4 cvars listed\n\n",
             "CVT_lsA", "cvt_lsB", "cvt_lsC", "cvt_lsD");
    // The usage text follows each listing, so it is part of the full comparison.
    EXPECT_EQ(Printed(), expected + usage);

    Printed().clear();
    RunNow("listCvars cvt_ls [a-b]");   // spaces of the search string are removed
    snprintf(expected, sizeof(expected), "%-32s ^7\"2\"\n%-32s ^7\"1\"\n\n2 cvars listed\n\n", "CVT_lsA", "cvt_lsB");
    EXPECT_EQ(Printed(), expected + usage);

    Printed().clear();
    RunNow("listCvars -flags cvt_lsA");
    // As wide as one entry such as "ST ": a flag that is not set leaves its column blank, which
    // keeps the columns lined up.
    const std::string blank = "   ";
    snprintf(expected, sizeof(expected), "%-32s ^2I ^7SYS  %sST %sAR MO \n", "CVT_lsA",
             (blank + blank + blank).c_str(), (blank + blank + blank).c_str());
    // Just the start is compared, as the count and the usage text come after it.
    EXPECT_EQ(Printed().substr(0, strlen(expected)), expected);
}

TEST_F(CVarTest, HelpListingWrapsDescriptionsUnderTheirColumn) {
    // A continued line starts under the description: 32 columns for the name and one space make
    // 33.
    const std::string indent = "\n" + std::string(33, ' ');
    hxCVar words("cvt_helpWords", "", 0,
                 "one two three four five six seven eight nine ten eleven twelve thirteen");
    // No break character at all: the line is cut at the width.
    hxCVar solid("cvt_helpSolid", "", 0, "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghij");
    Printed().clear();
    RunNow("listCvars -help cvt_helpWords");
    char expected[512];
    // The first piece has 44 characters and ends before "ten"; the space at the break is dropped
    // and not carried to the next line.
    snprintf(expected, sizeof(expected), "%-32s ^7%s%s%s\n", "cvt_helpWords",
             "one two three four five six seven eight nine", indent.c_str(), "ten eleven twelve thirteen");
    EXPECT_EQ(Printed().substr(0, strlen(expected)), expected);
    Printed().clear();
    RunNow("listCvars -help cvt_helpSolid");
    // The same 44 characters fit here, and the remaining 18 go to the next line with none lost at
    // the cut.
    snprintf(expected, sizeof(expected), "%-32s ^7%s%s%s\n", "cvt_helpSolid",
             "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqr", indent.c_str(), "stuvwxyzabcdefghij");
    EXPECT_EQ(Printed().substr(0, strlen(expected)), expected);
}

// What a restart does depends on where the variable comes from: one made by a command goes, a
// declared one returns to its default, and CVF_INIT or CVF_KEEP_ON_RESTART keep the variable with
// its value.
TEST_F(CVarTest, RestartRemovesMadeVariablesAndResetsDeclaredOnes) {
    hxCVar declared("cvt_restartDeclared", "1", 0, "");
    hxCVar kept("cvt_restartKept", "1", CVF_KEEP_ON_RESTART, "");
    cvarSystem->SetCVarString("cvt_restartMadeA", "x", 0);
    cvarSystem->SetCVarString("cvt_restartInit", "y", CVF_INIT);
    // The archive flag does not save a made variable from removal.
    cvarSystem->SetCVarString("cvt_restartMadeB", "z", CVF_ARCHIVE);
    declared.SetString("5");
    kept.SetString("6");
    // The restart is not limited to the names above: variables that earlier tests made by command
    // fall under the same rule, so a test placed after this one cannot count on them.
    RunNow("cvar_restart");
    EXPECT_EQ(cvarSystem->FindCVar("cvt_restartMadeA"), nullptr);
    EXPECT_EQ(cvarSystem->FindCVar("cvt_restartMadeB"), nullptr);
    EXPECT_STREQ(cvarSystem->GetCVarString("cvt_restartInit"), "y");
    EXPECT_STREQ(declared.StringValue(), "1");
    EXPECT_STREQ(kept.StringValue(), "6");
    // Lookups still find every remaining record after the removals renumbered them.
    EXPECT_EQ(cvarSystem->FindCVar("cvt_restartKept"), cvarSystem->FindCVar("CVT_RESTARTKEPT"));
    EXPECT_STREQ(cvarSystem->FindCVar("cvt_restartKept")->StringValue(), "6");
    // A removed name is free again, and the lookup has to find the new record and nothing left
    // from the old one.
    cvarSystem->SetCVarString("cvt_restartMadeA", "again", 0);
    EXPECT_STREQ(cvarSystem->GetCVarString("cvt_restartMadeA"), "again");
}

}  // namespace
