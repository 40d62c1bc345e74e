// The key-value, shader-parameter, shader-time and object-function targets: the splitter's
// table, GUI state on two GUIs, the toggle, both time stamps and the script call's checks.
#include "tests/matchmod/mapents/TriggerFixture.h"

#include "matchmod/mapents/Light.h"
#include "matchmod/mapents/TargetKeys.h"
#include "tests/support/StateGui.h"

#include <string>

namespace {

// Exercises the targets that change keys, shader parameters and shader times or call script
// functions on other entities. A test creates the entities to be acted on, then a target that
// names them, activates it directly and inspects the result on the entities, the GUIs or the
// script log. The script text here adds an object whose functions append their name to the log,
// which shows whether a call ran. It does not declare log itself, so it has to be compiled after
// the trigger script that the fixture puts in front of it.
const char* const kObjectScript =
    "object crate { void poke(); void two(float a); };\n"
    "void crate::poke() { log = log + \"poke;\"; }\n"
    "void crate::two(float a) { log = log + \"two;\"; }\n";

class TargetKeysTest : public TriggerFixture {
protected:
    void SetUp() override {
        TriggerFixture::SetUp();
        // The base setup comes first, then the program is emptied and compiled again from the
        // replaced file. The file has to be in place before Startup reads it, and the messages are
        // cleared last so that tests start with none from setup.
        gameLocal.program.Clear();
        TestFileSystem().Put("scripts/main.script", std::string(kTriggerScript) + kObjectScript);
        gameLocal.program.Startup("scripts/main.script");
        TestCommon().Clear();
    }
    // Target names are resolved here, so the entities they refer to must be created first.
    template <typename T>
    T* Target(const Pairs& pairs) {
        T* target = Make<T>(pairs);
        if (target != nullptr) target->ResolveTargets();
        return target;
    }
    // The event is handled before this returns, so tests can read its effects, or catch its error,
    // without running a frame.
    static void Activate(hxEntity* target) { target->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr)); }
};

TEST_F(TargetKeysTest, TheSplitterCutsAtTheFirstSemicolonOnly) {
    const struct {
        const char* text;
        bool split;
        const char* key;
        const char* value;
    } cases[] = {
        {"gui_status;open", true, "gui_status", "open"},
        {"health;", true, "health", ""},
        {"message;a;b", true, "message", "a;b"},
        {";x", false, "", ""},
        {"plain", false, "", ""},
        {"", false, "", ""},
        {";", false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        hxStr key;
        hxStr value;
        ASSERT_EQ(hxTarget_SetKeyVal::SplitKeyVal(c.text, key, value), c.split);
        // On failure only the return value matters; the two output strings are not checked. An
        // empty key is a failure, as in the fourth row, while an empty value is accepted, as in
        // the second.
        if (!c.split) continue;
        EXPECT_STREQ(key.Text(), c.key);
        EXPECT_STREQ(value.Text(), c.value);
    }
}

TEST_F(TargetKeysTest, AGuiKeyReachesTheSpawnKeysAndBothGuis) {
    hxTestWitness* victim = Witness("victim");
    auto* first = static_cast<hxStateGui*>(guis.LookupGui("guis/one.gui", true, true, false));
    auto* second = static_cast<hxStateGui*>(guis.LookupGui("guis/two.gui", true, true, false));
    victim->renderEntity.guis[0] = first;
    // Slot 1 stays empty between the two GUIs, so the target must pass over a gap instead of
    // stopping at the first null.
    victim->renderEntity.guis[2] = second;
    victim->spawnArgs.Set("health", "50");
    gameLocal.gameTime = 4200;
    auto* setter = Target<hxTarget_SetKeyVal>({{"name", "setter"},
                                               {"target", "victim"},
                                               {"keyval1", "gui_status;open"},
                                               {"KEYVAL2", "health;"},
                                               {"keyval3", ";x"},
                                               {"keyval4", "message;a;b"},
                                               {"other", "skip;me"}});
    Activate(setter);
    EXPECT_STREQ(victim->spawnArgs.GetString("gui_status"), "open");
    EXPECT_TRUE(victim->spawnArgs.FindKey("health") != nullptr);
    // The default text would come back if the key had been deleted. Getting an empty string shows
    // that the key is kept with an empty value.
    EXPECT_STREQ(victim->spawnArgs.GetString("health", "missing"), "");
    EXPECT_STREQ(victim->spawnArgs.GetString("message"), "a;b");
    EXPECT_EQ(victim->spawnArgs.FindKey("skip"), nullptr);
    // The entry with nothing before its semicolon must be dropped, not stored under an empty name.
    EXPECT_EQ(victim->spawnArgs.FindKey(""), nullptr);
    for (hxStateGui* gui : {first, second}) {
        EXPECT_STREQ(gui->StateText("gui_status"), "open");
        // Only the key beginning with gui_ was passed on to the GUI state; the health key stays on
        // the entity. The state change carries the game time of 4200.
        EXPECT_EQ(gui->State().FindKey("health"), nullptr);
        EXPECT_EQ(gui->StateTime(), 4200);
    }
    // The GUIs came from the shared manager, so the entity gives up its pointers before teardown.
    victim->renderEntity.guis[0] = nullptr;
    victim->renderEntity.guis[2] = nullptr;
}

TEST_F(TargetKeysTest, ShaderParmsToggleOnlyExactZeroAndOne) {
    hxTestWitness* a = Witness("a");
    hxTestWitness* b = Witness("b", "0 200 16");
    auto* toggler = Target<hxTarget_SetShaderParm>(
        {{"name", "toggler"}, {"target", "a"}, {"target2", "b"}, {"shaderParm7", "1"}, {"shaderParm5", "0.5"}, {"toggle", "1"}});
    // The target's own key holds the toggle state. The first activation applies 1 and rewrites the
    // key to 0, the next applies 0 and rewrites it to 1. Both entities get the same value in a
    // step, so the flip must happen once per activation and not once per entity.
    const struct {
        float parm7;
        const char* key7;
    } steps[] = {{1.0f, "0.000000"}, {0.0f, "1.000000"}, {1.0f, "0.000000"}};
    for (const auto& step : steps) {
        Activate(toggler);
        EXPECT_EQ(a->renderEntity.shaderParms[7], step.parm7);
        EXPECT_EQ(b->renderEntity.shaderParms[7], step.parm7);
        EXPECT_EQ(a->renderEntity.shaderParms[5], 0.5f);
        EXPECT_STREQ(toggler->spawnArgs.GetString("shaderParm7"), step.key7);
        // A value of 0.5 is neither 0 nor 1, so its key keeps the original text and is not even
        // reformatted.
        EXPECT_STREQ(toggler->spawnArgs.GetString("shaderParm5"), "0.5");
    }
    // Without "_color" the colour is left alone; with it all three change.
    EXPECT_EQ(a->renderEntity.shaderParms[0], 1.0f);
    auto* painter = Target<hxTarget_SetShaderParm>({{"name", "painter"}, {"target", "a"}, {"_color", "0.25 0.5 0.75"}});
    Activate(painter);
    EXPECT_EQ(a->renderEntity.shaderParms[0], 0.25f);
    EXPECT_EQ(a->renderEntity.shaderParms[1], 0.5f);
    EXPECT_EQ(a->renderEntity.shaderParms[2], 0.75f);
}

TEST_F(TargetKeysTest, ShaderTimeIsTheNegatedGameSeconds) {
    hxTestWitness* a = Witness("a");
    hxLight* lamp = Spawn<hxLight>({{"name", "lamp"}});
    ASSERT_NE(lamp, nullptr);
    auto* stamp = Target<hxTarget_SetShaderTime>({{"name", "stamp"}, {"target", "a"}, {"target2", "lamp"}});
    gameLocal.gameTime = 2500;
    Activate(stamp);
    // 2500 milliseconds give -2.5, which a float holds exactly, so plain equality is enough.
    EXPECT_EQ(a->renderEntity.shaderParms[4], -2.5f);
    EXPECT_EQ(lamp->renderEntity.shaderParms[4], -2.5f);
    // A light has a second set of parameters in its render light, and both have to be stamped.
    EXPECT_EQ(lamp->renderLight.shaderParms[4], -2.5f);

    const struct {
        const char* parm;   // nullptr: no key
        // There are twelve global parameters, so 11 is the last valid index and 12 the first
        // invalid one. A missing key means index 0.
        int index;          // -1: nothing changes
    } cases[] = {{nullptr, 0}, {"11", 11}, {"12", -1}, {"-1", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parm != nullptr ? c.parm : "none");
        // Filling with 7 before each round makes any stray write visible and wipes the stamp of
        // the round before.
        for (float& parm : gameLocal.globalShaderParms) parm = 7.0f;
        Pairs pairs = {{"name", "global"}};
        if (c.parm != nullptr) pairs.emplace_back("globalParm", c.parm);
        auto* global = Target<hxTarget_SetGlobalShaderTime>(pairs);
        Activate(global);
        for (int i = 0; i < 12; i++) EXPECT_EQ(gameLocal.globalShaderParms[i], i == c.index ? -2.5f : 7.0f) << i;
        delete global;
    }
}

TEST_F(TargetKeysTest, TheObjectFunctionRunsOnEachScriptedTarget) {
    // This entity has no script object. It comes first in the target list, so the call must skip
    // it quietly and still reach the box.
    Make<hxTestWitness>({{"name", "plain"}, {"origin", "0 100 16"}});
    Make<hxTestWitness>({{"name", "box"}, {"origin", "0 200 16"}, {"scriptobject", "crate"}});
    auto* caller = Target<hxTarget_CallObjectFunction>({{"name", "caller"}, {"target", "plain"}, {"target2", "box"}, {"call", "poke"}});
    Activate(caller);
    Activate(caller);
    // One entry for each activation, both from the box.
    EXPECT_EQ(Log(), "poke;poke;");
}

TEST_F(TargetKeysTest, AWrongFunctionIsAGameErrorNamingBothEntities) {
    Make<hxTestWitness>({{"name", "box"}, {"origin", "0 200 16"}, {"scriptobject", "crate"}});
    const struct {
        const char* call;
        // The function named two exists but takes a float, so it is found and then refused for its
        // parameter count; absent fails earlier, at the lookup.
        const char* error;
    } cases[] = {
        {"two", "Function 'two' on entity 'box' has the wrong number of parameters for function call from 'caller'"},
        {"absent", "Function 'absent' not found on entity 'box' for function call from 'caller'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        auto* caller = Target<hxTarget_CallObjectFunction>({{"name", "caller"}, {"target", "box"}, {"call", c.call}});
        // Stays empty if nothing is thrown, and the search below then fails the test.
        std::string error;
        try {
            Activate(caller);
        } catch (const hxException& e) {
            error = e.GetError();
        }
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // The error has to come before any script code runs, so the log is still empty.
        EXPECT_EQ(Log(), "");
        delete caller;
    }
}

}  // namespace
