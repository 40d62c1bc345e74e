// Calling script functions named in data: binding from a text with an optional result key,
// checking the parameter texts, calls that finish or wait, inserted parameters, and the save form.
#include "tests/matchmod/script/ScriptFixture.h"
#include "tests/matchmod/SavedBytes.h"

#include "baselib/containers/CmdArgs.h"
#include "baselib/containers/Dict.h"
#include "baselib/math/Vector.h"
#include "framework/files/File.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/script/Event.h"
#include "matchmod/script/Program.h"
#include "matchmod/script/ScriptFuncUtility.h"
#include "matchmod/script/Thread.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Each test binds functions of one small script program, written below as text, through
// wzScriptFuncUtility and checks what comes back. Control runs from a text such as `sum add 2 3.5`
// through Init, which picks key, function and texts, to Verify and CallFunc, which check the texts
// against the parameter types and run the function on a thread. Results land in an hxDict under
// the key, and the script's globals show whether a function body ran. The save tests compare the
// written bytes and then restore them into a utility.
const char* const kDefs = "scriptEvent void wait(float time);\n";

// The globals are the tests' view into the script. `calls` goes up only when the body of `add`
// runs, so a refused call can be told from one that ran. `slow` sets `afterWait` only after its
// wait, and `named` gives -1 unless it is handed the hero entity.
const char* const kMain =
    "float calls; string lastText; float afterWait;\n"
    "float add(float a, float b) { calls = calls + 1; return a + b; }\n"
    "void note(string text) { lastText = text; }\n"
    "string join(string a, string b) { return a + \"|\" + b; }\n"
    "float slow(float a) { sys.wait(0.1); afterWait = a; return a; }\n"
    "float named(entity who, float x) { if (who == $hero) { return x; } return -1; }\n"
    "namespace ns { float twice(float x) { return 2 * x; } }\n"
    "boolean same(boolean b) { return b; }\n"
    "boolean above(float x) { return x > 1; }\n";

class ScriptFuncUtilityTest : public ScriptFixture {
protected:
    // Both script files must be in the test file system before Startup compiles the program. The
    // frame length of 16 set here also decides how many frames a waiting script needs.
    void SetUp() override {
        GameFixture::SetUp();
        gameLocal.gameTime = 1000;
        gameLocal.frameMsec = 16;
        TestFileSystem().Put("scripts/defs.script", kDefs);
        TestFileSystem().Put("scripts/main.script", kMain);
        ASSERT_NO_THROW(program().Startup("scripts/main.script"));
        hxThread::Restart();
        // Drops whatever start-up reported, so the warnings a test compares were raised by the
        // test itself.
        TestCommon().Clear();
    }
    // Copies the texts into strings, so that they compare by content and stay valid after the
    // utility changes.
    static std::vector<std::string> Texts(const wzScriptFuncUtility& utility) {
        std::vector<std::string> texts;
        for (int i = 0; i < utility.NumParmTexts(); i++) texts.emplace_back(utility.ParmText(i));
        return texts;
    }
    // Joins the warnings with nothing between them, as each expected text carries its own line
    // end. An empty result means that nothing was warned.
    static std::string Warnings() {
        std::string all;
        for (const std::string& warning : TestCommon().warnings) all += warning;
        return all;
    }
};

TEST_F(ScriptFuncUtilityTest, TextsBindAFunctionWithAnOptionalResultKey) {
    struct Case {
        const char* text;
        // The value of Init: -1 for no text at all, 0 when no function was found, 1 when one is
        // bound.
        int result;
        const char* function;   // null: unbound
        const char* key;
        std::vector<std::string> parms;
        const char* warning;
    };
    // The first word is the function if it names one, otherwise the key, with the second word as
    // the function. So `add 5 'a b'` has no key, while `sum add 5 'a b'` has the key `sum`. A lone
    // `missing` stays as a text and warns, but `missing other` takes `missing` as the key and
    // fails silently. The double blank in `add  7` yields an empty first text. Types are not
    // checked yet: `a b` binds to a float parameter.
    const Case cases[] = {
        {"", -1, nullptr, "", {}, ""},
        {"add 5 'a b'", 1, "add", "", {"5", "a b"}, ""},
        {"sum add 5 'a b'", 1, "add", "sum", {"5", "a b"}, ""},
        {"add 'a b' 5", 1, "add", "", {"a b", "5"}, ""},
        {"add  7", 1, "add", "", {"", "7"}, ""},
        {"ns::twice 4", 1, "ns::twice", "", {"4"}, ""},
        {"missing", 0, nullptr, "", {"missing"}, "Unable to find function missing in wzScriptFuncUtility::Init\n"},
        {"missing other", 0, nullptr, "missing", {}, ""},
        {"key missing 1", 0, nullptr, "key", {"1"}, ""},
    };
    for (const Case& c : cases) {
        // Warnings pile up across the loop, so each case has to start from an empty list.
        TestCommon().Clear();
        wzScriptFuncUtility utility;
        EXPECT_EQ(utility.Init(c.text), c.result) << c.text;
        if (c.function == nullptr) {
            EXPECT_EQ(utility.FunctionName(), nullptr) << c.text;
            // NumParms counts the parameters of the bound function, not the texts held: `key
            // missing 1` holds one text and still gives 0.
            EXPECT_EQ(utility.NumParms(), 0) << c.text;
            EXPECT_EQ(utility.ParmType(0), nullptr) << c.text;
            EXPECT_EQ(utility.ReturnType(), &typeVoid) << c.text;
            EXPECT_FALSE(utility.ReturnsValue()) << c.text;
        } else {
            ASSERT_NE(utility.FunctionName(), nullptr) << c.text;
            EXPECT_STREQ(utility.FunctionName(), c.function) << c.text;
            EXPECT_TRUE(utility.ReturnsValue()) << c.text;
        }
        // After -1 neither the key nor the texts are compared; only the two other results fix
        // them.
        if (c.result >= 0) {
            EXPECT_STREQ(utility.ResultKey(), c.key) << c.text;
            EXPECT_EQ(Texts(utility), c.parms) << c.text;
        }
        EXPECT_EQ(Warnings(), c.warning) << c.text;
    }
    wzScriptFuncUtility none;
    EXPECT_EQ(none.Init(nullptr), -1);

    // A console command's arguments after its name.
    const hxCmdArgs args("call add 1 2", false);
    wzScriptFuncUtility fromArgs(args);
    EXPECT_STREQ(fromArgs.FunctionName(), "add");
    EXPECT_EQ(Texts(fromArgs), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(fromArgs.NumParms(), 2);
    EXPECT_EQ(fromArgs.ParmType(1), &typeFloat);
    EXPECT_EQ(fromArgs.ReturnType(), &typeFloat);
    // The command name alone leaves nothing to bind.
    EXPECT_FALSE(fromArgs.InitFromArgs(hxCmdArgs("call", false)));

    // Copies hold the same binding.
    wzScriptFuncUtility copy(fromArgs);
    wzScriptFuncUtility assigned;
    assigned = copy;
    EXPECT_EQ(assigned.BoundFunction(), fromArgs.BoundFunction());
    EXPECT_EQ(Texts(assigned), Texts(fromArgs));
}

TEST_F(ScriptFuncUtilityTest, TextsThatDoNotFitTheParametersFailWithoutAThread) {
    struct Case {
        const char* text;
        const char* warning;
    };
    // All of these bind, so the refusal has to come from the later check. A missing text is
    // reported as an empty one, a key demands a function that returns a value, and an entity
    // parameter must name an entity that exists, which `nobody` does not.
    const Case cases[] = {
        {"add 1 x", "(Func: add) Parm 'x' doesn't match expected type 'float'\n"},
        // Fewer texts than parameters: the missing one is refused, never read.
        {"add 1", "(Func: add) Parm '' doesn't match expected type 'float'\n"},
        {"add", "(Func: add) Parm '' doesn't match expected type 'float'\n"},
        {"key note text", "Expecting return val from function note which doesn't return one\n"},
        {"named nobody 1", "(Func: named) Parm 'nobody' doesn't match expected type 'entity'\n"},
    };
    for (const Case& c : cases) {
        TestCommon().Clear();
        wzScriptFuncUtility utility(c.text);
        ASSERT_NE(utility.FunctionName(), nullptr) << c.text;
        // Counted before the checks, to show that a refused call leaves no thread behind.
        const int threads = hxThread::NumThreads();
        hxDict results;
        EXPECT_FALSE(utility.Verify()) << c.text;
        EXPECT_FALSE(utility.CallFunc(&results)) << c.text;
        EXPECT_EQ(hxThread::NumThreads(), threads) << c.text;
        EXPECT_EQ(results.Count(), 0) << c.text;
        ASSERT_FALSE(TestCommon().warnings.empty()) << c.text;
        // Verify and CallFunc both check the texts, so the list may hold more than one warning;
        // only the first is compared.
        EXPECT_EQ(TestCommon().warnings.front(), c.warning) << c.text;
    }
    // Three of the cases name `add`, and its body ran for none of them.
    EXPECT_EQ(Float("calls"), 0.0f);
    wzScriptFuncUtility unbound;
    EXPECT_FALSE(unbound.Verify());
    EXPECT_FALSE(unbound.CallFunc(nullptr));
}

TEST_F(ScriptFuncUtilityTest, AFinishedCallStoresItsResultAndAWaitingOneNothing) {
    hxDict results;
    wzScriptFuncUtility sum("sum add 2 3.5");
    EXPECT_TRUE(sum.CallFunc(&results));
    // A float is stored as text with six decimals: 2 + 3.5 gives 5.500000.
    EXPECT_STREQ(results.GetString("sum"), "5.500000");
    // Without a dictionary the result is dropped even though a key is set, yet the function still
    // runs, which makes `calls` 2.
    EXPECT_TRUE(sum.CallFunc(nullptr));
    EXPECT_EQ(Float("calls"), 2.0f);

    wzScriptFuncUtility join("joined join c 'a b'");
    EXPECT_TRUE(join.CallFunc(&results));
    EXPECT_STREQ(results.GetString("joined"), "c|a b");
    // A quoted text before the last parameter leaves that parameter in its place.
    wzScriptFuncUtility quotedFirst("joined join 'a b' c");
    EXPECT_TRUE(quotedFirst.CallFunc(&results));
    EXPECT_STREQ(results.GetString("joined"), "a b|c");

    wzScriptFuncUtility note("note 'said it'");
    // A function without a return value passes as long as no key asks for one.
    EXPECT_TRUE(note.CallFunc(&results));
    EXPECT_EQ(String("lastText"), "said it");

    // The thread waits: no result, and it finishes later by itself.
    wzScriptFuncUtility slow("late slow 4");
    // False here does not mean refused: the call was accepted but had not finished. The return
    // value alone does not tell the two apart.
    EXPECT_FALSE(slow.CallFunc(&results));
    // The default `none` shows that the key is absent, which an empty text would not.
    EXPECT_STREQ(results.GetString("late", "none"), "none");
    EXPECT_EQ(Float("afterWait"), 0.0f);
    // Ten frames of 16 ms move the clock on by 160 ms, past the wait of 0.1 s, so the rest of
    // `slow` runs within them.
    Frames(10);
    EXPECT_EQ(Float("afterWait"), 4.0f);
    // Every finished thread, the waiting one too, has removed itself.
    EXPECT_EQ(hxThread::NumThreads(), 0);
    // The late return of 4 is not written to the dictionary, even after the thread has ended.
    EXPECT_STREQ(results.GetString("late", "none"), "none");
}

// A boolean result is held as a word of 0 or 1, not as a float: its text is 1 for true.
TEST_F(ScriptFuncUtilityTest, ABooleanResultIsOneWhenTrueAndZeroWhenFalse) {
    const struct {
        const char* text;
        const char* result;
    } cases[] = {{"r same 1", "1"}, {"r same true", "1"}, {"r same 0", "0"}, {"r above 2", "1"}, {"r above 0.5", "0"}};
    for (const auto& c : cases) {
        // A new dictionary for each case, so that a result left from the case before cannot pass
        // for this one.
        hxDict results;
        wzScriptFuncUtility call(c.text);
        EXPECT_TRUE(call.CallFunc(&results)) << c.text;
        EXPECT_STREQ(results.GetString("r", "none"), c.result) << c.text;
    }
}

TEST_F(ScriptFuncUtilityTest, InsertedParametersAndTheCallerAsTheFirst) {
    hxEntity* hero = Spawn<hxEntity>({{"name", "hero"}});
    ASSERT_NE(hero, nullptr);
    // Lets `$hero` in the script stand for the spawned entity. Without it the comparison in
    // `named` would not hold and the result would be -1.
    program().SetEntity("hero", hero);
    wzScriptFuncUtility named("got named 6");
    const std::vector<std::string> before = Texts(named);
    // The bound text holds only `6` for two parameters. Inserting at 0 moves it to the second
    // place, where `x` expects it.
    named.InsertEntity(hero, 0);
    hxDict results;
    EXPECT_TRUE(named.CallFunc(&results));
    EXPECT_STREQ(results.GetString("got"), "6.000000");
    // Taking the entity out again leaves the utility as it was bound, ready for another call.
    named.RemoveIndex(0);
    EXPECT_EQ(Texts(named), before);

    wzScriptFuncUtility texts;
    texts.InsertParm("b", 0);
    // An insert position out of range is clamped: -3 goes to the front, ahead of `b`, and 99 goes
    // to the end.
    texts.InsertParm("a", -3);
    texts.InsertParm("z", 99);
    texts.InsertFloat(1.5f, 3);
    texts.InsertInt(-7, 4);
    texts.InsertBool(true, 5);
    texts.InsertVec3(hxVec3(1, 2.5f, -3), 6);
    EXPECT_EQ(Texts(texts), (std::vector<std::string>{"a", "b", "z", "1.500000", "-7", "1", "1 2.5 -3"}));
    // Removal does not clamp. With seven texts the valid indices are 0 to 6, so -1 and 7 change
    // nothing.
    texts.RemoveIndex(-1);
    texts.RemoveIndex(7);
    EXPECT_EQ(texts.NumParmTexts(), 7);
    texts.RemoveIndex(6);
    EXPECT_EQ(texts.NumParmTexts(), 6);
    // Reading past the end gives an empty text, not null.
    EXPECT_STREQ(texts.ParmText(9), "");
}

// ---- Save games ---------------------------------------------------------------------------------

bool RestoreInto(wzScriptFuncUtility& into, const std::vector<uint8_t>& bytes) {
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    // Damage can show in two ways, as an exception or as the failed flag, and both come back as
    // false.
    try {
        into.Restore(&restore);
    } catch (const hxException&) {
        return false;
    }
    return !restore.Failed();
}

TEST_F(ScriptFuncUtilityTest, ASavedUtilityComesBackBoundWithItsKeyAndTextsUnchanged) {
    wzScriptFuncUtility sum("sum add 1 2");
    const std::vector<uint8_t> bytes = Saved([&sum](hxSaveGame& save) { sum.Save(&save); });
    // The save form: bound, key, name, count and the texts.
    const std::vector<uint8_t> form = Saved([](hxSaveGame& save) {
        save.WriteBool(true);
        save.WriteString("sum");
        save.WriteString("add");
        save.WriteInt(2);
        save.WriteString("1");
        save.WriteString("2");
    });
    // Comparing the bytes pins the order and type of each field, so a change to the save layout
    // shows up here.
    EXPECT_EQ(bytes, form);
    wzScriptFuncUtility back;
    hxDict results;
    ASSERT_TRUE(RestoreInto(back, bytes));
    EXPECT_EQ(back.BoundFunction(), sum.BoundFunction());
    EXPECT_STREQ(back.ResultKey(), "sum");
    EXPECT_EQ(Texts(back), (std::vector<std::string>{"1", "2"}));

    // A function in a namespace binds again by its qualified name.
    wzScriptFuncUtility twice("doubled ns::twice 4");
    // `back` still holds the earlier binding; the restore must replace its function, key and
    // texts, not add to them.
    ASSERT_TRUE(RestoreInto(back, Saved([&twice](hxSaveGame& save) { twice.Save(&save); })));
    EXPECT_EQ(back.BoundFunction(), twice.BoundFunction());
    EXPECT_STREQ(back.ResultKey(), "doubled");
    EXPECT_TRUE(back.CallFunc(&results));
    EXPECT_STREQ(results.GetString("doubled"), "8.000000");

    // Texts with blanks and quotes, and a key that is itself a function's name.
    wzScriptFuncUtility join("join");
    // Inserted directly, so that the blanks and quotes are not split or stripped by the parsing of
    // a text.
    join.InsertParm("a  b", 0);
    join.InsertParm("it's \"quoted\"", 1);
    const std::vector<uint8_t> joined = Saved([&join](hxSaveGame& save) { join.Save(&save); });
    ASSERT_TRUE(RestoreInto(back, joined));
    EXPECT_STREQ(back.FunctionName(), "join");
    EXPECT_STREQ(back.ResultKey(), "");
    EXPECT_EQ(Texts(back), (std::vector<std::string>{"a  b", "it's \"quoted\""}));
    // Written by hand because the text `note join` would bind `note` as the function. The save
    // keeps key and name apart, so the key is not looked up as a function.
    const std::vector<uint8_t> keyed = Saved([](hxSaveGame& save) {
        save.WriteBool(true);
        save.WriteString("note");
        save.WriteString("join");
        save.WriteInt(2);
        save.WriteString("");
        save.WriteString(" ");
    });
    ASSERT_TRUE(RestoreInto(back, keyed));
    EXPECT_STREQ(back.FunctionName(), "join");
    EXPECT_STREQ(back.ResultKey(), "note");
    EXPECT_EQ(Texts(back), (std::vector<std::string>{"", " "}));
    EXPECT_TRUE(back.CallFunc(&results));
    // An empty text, the bar and one blank, joined in that order.
    EXPECT_STREQ(results.GetString("note"), "| ");

    // Unbound: the flag alone, and the restore leaves the utility as it was made.
    wzScriptFuncUtility unbound;
    const std::vector<uint8_t> none = Saved([&unbound](hxSaveGame& save) { unbound.Save(&save); });
    EXPECT_EQ(none, Saved([](hxSaveGame& save) { save.WriteBool(false); }));
    wzScriptFuncUtility fresh;
    ASSERT_TRUE(RestoreInto(fresh, none));
    EXPECT_EQ(fresh.FunctionName(), nullptr);

    // A saved count beyond the file is refused.
    const std::vector<uint8_t> huge = Saved([](hxSaveGame& save) {
        save.WriteBool(true);
        save.WriteString("");
        save.WriteString("add");
        // The count claims 2^30 texts while the data ends right after it. The restore must fail
        // and leave no texts behind.
        save.WriteInt(1 << 30);
    });
    wzScriptFuncUtility damaged;
    EXPECT_FALSE(RestoreInto(damaged, huge));
    EXPECT_EQ(damaged.NumParmTexts(), 0);
}

TEST_F(ScriptFuncUtilityTest, AShortUtilityIsSavedWithTheTextsItHolds) {
    wzScriptFuncUtility shortOne("add 1");
    const std::vector<uint8_t> bytes = Saved([&shortOne](hxSaveGame& save) { shortOne.Save(&save); });
    wzScriptFuncUtility back;
    hxDict results;
    ASSERT_TRUE(RestoreInto(back, bytes));
    // The save writes the number of texts held, 1, not the two parameters of `add`. The restored
    // utility is therefore still one text short and fails Verify as before.
    EXPECT_EQ(Texts(back), std::vector<std::string>{"1"});
    EXPECT_FALSE(back.Verify());
}

}  // namespace
