// The game's console variables: the rule, single-player and debug families as they register,
// the editor's help entries, and the completions that must not outlive the module.
#include "baselib/containers/Completion.h"
#include "framework/CVar.h"
#include "framework/CVarSystem.h"
#include "matchmod/GameCvars.h"
#include "tests/matchmod/GameFixture.h"
#include "tests/support/NullCVarSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Takes note of every handle it is handed, in order.
class RecordingCVarSystem : public hxNullCVarSystem {
public:
    // Only the pointer is stored and the call goes no further, so the index in handles is the
    // order of the calls, and a handle passed twice shows up twice.
    void RegisterCVar(hxCVar* handle) override { handles.push_back(handle); }
    std::vector<hxCVar*> handles;
};

// One expected variable. The test needs the rows in declaration order, because each is checked
// against the position of the row before it.
struct Row {
    const char* name;
    // Compared by address with the recorded pointers, so each row must name the global object
    // itself and not a copy.
    const hxCVar* handle;
    const char* value;
    // Bits that must be set. The record may carry others as well, since the test masks with this
    // value before it compares.
    int flags;
    // A minimum of 1 with a maximum of -1, an inverted pair, goes with a variable that is not
    // clamped: g_debugAnim keeps 4000 in the clamp test, while g_showPVS with 0 to 2 turns 9 into
    // 2.
    float min;
    float max;
};

// The two families in declaration order.
const Row rows[] = {
    {"developer", &developer, "0", 0x1081, 1.0f, -1.0f},
    {"com_forceGenericSIMD", &com_forceGenericSIMD, "0", 0x1009, 1.0f, -1.0f},
    {"g_cinematic", &g_cinematic, "1", 0x1081, 1.0f, -1.0f},
    {"g_cinematicMaxSkipTime", &g_cinematicMaxSkipTime, "600", 0x1084, 0.0f, 3600.0f},
    {"g_monsters", &g_monsters, "1", 0x1081, 1.0f, -1.0f},
    {"g_knockback", &g_knockback, "1000", 0x1082, 1.0f, -1.0f},
    {"g_skill", &g_skill, "1", 0x1082, 0.0f, 3.0f},
    {"g_nightmare", &g_nightmare, "0", 0x21081, 1.0f, -1.0f},
    {"g_gravity", &g_gravity, "1066", 0x1084, 1.0f, -1.0f},
    {"g_mp_gravity", &g_mp_gravity, "800", 0x1084, 1.0f, -1.0f},
    {"g_skipFX", &g_skipFX, "0", 0x1081, 1.0f, -1.0f},
    {"g_skipParticles", &g_skipParticles, "0", 0x1081, 1.0f, -1.0f},
    {"g_armorProtection", &g_armorProtection, "0.66667", 0x21084, 1.0f, -1.0f},
    {"g_armorProtectionMP", &g_armorProtectionMP, "0.66667", 0x21084, 1.0f, -1.0f},
    {"g_useDynamicProtection", &g_useDynamicProtection, "1", 0x21081, 1.0f, -1.0f},
    {"g_healthTakeTime", &g_healthTakeTime, "5", 0x21082, 1.0f, -1.0f},
    {"g_healthTakeAmt", &g_healthTakeAmt, "5", 0x21082, 1.0f, -1.0f},
    {"g_healthTakeLimit", &g_healthTakeLimit, "25", 0x21082, 1.0f, -1.0f},
    {"g_vehicleMode", &g_vehicleMode, "1", 0x1082, 1.0f, -1.0f},
    {"g_allowVehicleGunOverheat", &g_allowVehicleGunOverheat, "1", 0x1081, 1.0f, -1.0f},
    {"g_vehicleVelocity", &g_vehicleVelocity, "1000", 0x1084, 1.0f, -1.0f},
    {"g_vehicleForce", &g_vehicleForce, "50000", 0x1084, 1.0f, -1.0f},
    {"g_dvTime", &g_dvTime, "1", 0x1084, 1.0f, -1.0f},
    {"g_dvAmplitude", &g_dvAmplitude, "0.001", 0x1084, 1.0f, -1.0f},
    {"g_dvFrequency", &g_dvFrequency, "0.5", 0x1084, 1.0f, -1.0f},
    {"g_kickTime", &g_kickTime, "1", 0x1084, 1.0f, -1.0f},
    {"g_kickAmplitude", &g_kickAmplitude, "0.0001", 0x1084, 1.0f, -1.0f},
    {"g_blobTime", &g_blobTime, "1", 0x1084, 1.0f, -1.0f},
    {"g_blobSize", &g_blobSize, "1", 0x1084, 1.0f, -1.0f},
    {"g_dropItemRotation", &g_dropItemRotation, "", 0x1080, 1.0f, -1.0f},
    {"g_flushSave", &g_flushSave, "0", 0x1081, 1.0f, -1.0f},
    {"g_stopTime", &g_stopTime, "0", 0x1081, 1.0f, -1.0f},
    {"g_disasm", &g_disasm, "0", 0x1081, 1.0f, -1.0f},
    {"g_debugBounds", &g_debugBounds, "0", 0x1081, 1.0f, -1.0f},
    {"g_debugAnim", &g_debugAnim, "-1", 0x1082, 1.0f, -1.0f},
    {"g_debugMove", &g_debugMove, "0", 0x1081, 1.0f, -1.0f},
    {"g_debugDamage", &g_debugDamage, "0", 0x1081, 1.0f, -1.0f},
    {"g_debugWeapon", &g_debugWeapon, "0", 0x1081, 1.0f, -1.0f},
    {"g_debugScript", &g_debugScript, "0", 0x1081, 1.0f, -1.0f},
    {"g_debugMover", &g_debugMover, "0", 0x1081, 1.0f, -1.0f},
    {"g_debugTriggers", &g_debugTriggers, "0", 0x1081, 1.0f, -1.0f},
    {"g_debugCinematic", &g_debugCinematic, "0", 0x1080, 1.0f, -1.0f},
    {"g_debugState", &g_debugState, "0", 0x1080, 1.0f, -1.0f},
    {"g_showPVS", &g_showPVS, "0", 0x1082, 0.0f, 2.0f},
    {"g_showTargets", &g_showTargets, "0", 0x1081, 1.0f, -1.0f},
    {"g_showTriggers", &g_showTriggers, "0", 0x1081, 1.0f, -1.0f},
    {"g_showCollisionWorld", &g_showCollisionWorld, "0", 0x1081, 1.0f, -1.0f},
    {"g_showCollisionModels", &g_showCollisionModels, "0", 0x1082, 1.0f, -1.0f},
    {"g_showCollisionTraces", &g_showCollisionTraces, "0", 0x1082, 0.0f, 2.0f},
    {"g_showClipSectors", &g_showClipSectors, "0", 0x1081, 1.0f, -1.0f},
    {"g_showClipSectorFilter", &g_showClipSectorFilter, "0", 0x1080, 1.0f, -1.0f},
    {"g_showAreaClipSectors", &g_showAreaClipSectors, "0", 0x1084, 1.0f, -1.0f},
    {"g_maxShowDistance", &g_maxShowDistance, "128", 0x1084, 1.0f, -1.0f},
    {"g_showEntityInfo", &g_showEntityInfo, "0", 0x1081, 1.0f, -1.0f},
    {"g_showviewpos", &g_showviewpos, "0", 0x1081, 1.0f, -1.0f},
    {"g_showcamerainfo", &g_showcamerainfo, "0", 0x21080, 1.0f, -1.0f},
    {"g_showTestModelFrame", &g_showTestModelFrame, "0", 0x1081, 1.0f, -1.0f},
    {"g_showActiveEntities", &g_showActiveEntities, "0", 0x1081, 1.0f, -1.0f},
    {"g_showEnemies", &g_showEnemies, "0", 0x1081, 1.0f, -1.0f},
    {"g_frametime", &g_frametime, "0", 0x1081, 1.0f, -1.0f},
    {"g_timeEntities", &g_timeEntities, "0", 0x1084, 1.0f, -1.0f},
    {"g_showFrameCmds", &g_showFrameCmds, "0", 0x1081, 1.0f, -1.0f},
    {"g_showGodDamage", &g_showGodDamage, "0", 0x1081, 1.0f, -1.0f},
    {"g_debugVehicle", &g_debugVehicle, "0", 0x1082, 1.0f, -1.0f},
    {"g_debugVehicleDriver", &g_debugVehicleDriver, "0", 0x1082, 1.0f, -1.0f},
    {"g_debugVehicleAI", &g_debugVehicleAI, "0", 0x1082, 1.0f, -1.0f},
    {"g_showRange", &g_showRange, "0", 0x3081, 1.0f, -1.0f},
    {"g_showDebugHud", &g_showDebugHud, "0", 0x1082, 1.0f, -1.0f},
    {"cl_showEntityInfo", &cl_showEntityInfo, "0", 0x1081, 1.0f, -1.0f},
    {"g_keepEntityStats", &g_keepEntityStats, "0", 0x3081, 1.0f, -1.0f},
};

class GameCvarsTest : public GameFixture {};

// Registers the static variables again into a recorder, then finds each row's handle in the
// recorded list. Each later row must sit at a lower index than the one before. Handles that are
// not in the table may lie between them, because only the relative order is compared.
TEST_F(GameCvarsTest, TheRuleAndDebugFamiliesRegisterInReverseDeclarationOrder) {
    RecordingCVarSystem recorder;
    hxCVarSystem* saved = hxLib::cvarService;
    hxLib::cvarService = &recorder;
    hxCVar::RegisterStaticVarsAgain();
    // The recorder is a local object, so the real service goes back before any ASSERT can leave
    // the function and leave the global pointing at a dead one.
    hxLib::cvarService = saved;

    // Ties the table to a fixed count: when a row is added or removed, this number has to change
    // with it.
    ASSERT_EQ(std::size(rows), 70u);
    // Starts one past the last index, so the first row passes wherever it is found. With 100
    // handles recorded it may be at 99, and the next row must then be at 98 or lower.
    int previous = static_cast<int>(recorder.handles.size());
    for (const Row& row : rows) {
        int at = -1;
        for (size_t i = 0; i < recorder.handles.size(); i++) {
            // The scan does not stop at a match. A second match finds the index already set, which
            // is how a double registration is reported.
            if (recorder.handles[i] == row.handle) {
                EXPECT_EQ(at, -1) << row.name << " registered twice";
                at = static_cast<int>(i);
            }
        }
        // Must end the test: an index of -1 would pass the order check below, become the previous
        // position and make every later row fail too.
        ASSERT_GE(at, 0) << row.name;
        EXPECT_LT(at, previous) << row.name;
        previous = at;
        // The handle now reads the system's record: compare what the declaration gave it.
        const hxCVar* record = cvarSystem->FindCVar(row.name);
        ASSERT_NE(record, nullptr) << row.name;
        EXPECT_STREQ(record->StringValue(), row.value) << row.name;
        // Missing bits fail and extra bits pass: a row with 0x1081 also accepts a record holding
        // 0x21081.
        EXPECT_EQ(record->GetFlags() & row.flags, row.flags) << row.name;
        // Exact comparison is fine here, as the bounds in the table are small whole numbers that a
        // float holds without rounding.
        EXPECT_EQ(record->GetMinValue(), row.min) << row.name;
        EXPECT_EQ(record->GetMaxValue(), row.max) << row.name;
        // Checks both directions: a boolean variable must complete with CompleteBoolean, and any
        // other must not. The functions are compared by address.
        EXPECT_EQ(record->GetCompletion() == &CompleteBoolean, (row.flags & CVF_BOOL) != 0) << row.name;
    }
}

// Sets values by name and reads them back as text and as a number. A value outside a declared
// range becomes the nearest bound, and the text changes with it: g_skill set to 7 reads "3", and
// set to -2 reads "0".
TEST_F(GameCvarsTest, DeclaredRangesClampAndTextsReadAsNumbers) {
    struct Case {
        const char* name;
        const char* set;
        const char* text;
        int integer;
    };
    // The cases run in order on the same variables, so the last value set stays. The 4000 given to
    // g_debugAnim is read again after the loop, and the empty text must count as 0.
    const Case cases[] = {
        {"g_skill", "7", "3", 3},         {"g_skill", "-2", "0", 0},
        {"g_cinematicMaxSkipTime", "5000", "3600", 3600},
        {"g_showPVS", "9", "2", 2},       {"g_showCollisionModels", "9", "9", 9},
        {"g_debugAnim", "4000", "4000", 4000},
        {"g_dropItemRotation", "", "", 0},
    };
    for (const Case& c : cases) {
        cvarSystem->SetCVarString(c.name, c.set);
        EXPECT_STREQ(cvarSystem->GetCVarString(c.name), c.text) << c.name;
        EXPECT_EQ(cvarSystem->GetCVarInteger(c.name), c.integer) << c.name;
    }
    EXPECT_STREQ(g_armorProtection.StringValue(), "0.66667");
    EXPECT_FLOAT_EQ(g_armorProtection.FloatValue(), 0.66667f);
    // The integer reading drops the fraction and does not round, so 0.66667 gives 0 and not 1.
    EXPECT_EQ(g_armorProtection.IntegerValue(), 0);
    // The value was set by name through the system and is read here through the static handle, so
    // both must reach the same record.
    EXPECT_EQ(g_debugAnim.IntegerValue(), 4000);
}

// Follows the next links until null and copies each name into a string, so an earlier result stays
// valid after the entry list has changed. An empty list gives an empty vector.
std::vector<std::string> EditorNames() {
    std::vector<std::string> names;
    for (const hxCVarHelp* e = cvarSystem->GetCVarEditEntries(-1); e != nullptr; e = e->next) names.push_back(e->cvarName);
    return names;
}

TEST_F(GameCvarsTest, HelpEntriesRegisterOnceInDeclarationOrder) {
    // Called twice on purpose: if the second call appended the entries again, the count below
    // would be 60 and not 30.
    hxCVarHelp::RegisterStaticEntries();
    hxCVarHelp::RegisterStaticEntries();
    const std::vector<std::string> names = EditorNames();
    // Must end the test on a wrong count, because the lines below read the first, sixth and last
    // elements.
    ASSERT_EQ(names.size(), 30u);
    EXPECT_EQ(names.front(), "g_showHud");
    EXPECT_EQ(names[5], "g_timeentities");
    EXPECT_EQ(names.back(), "ai_useWZMasterMove");
    // An entry declared once registration has happened goes in at once, and a second entry for
    // the same variable replaces the first.
    char label[] = "Show Player HUD, again";
    {
        // The name differs from the first entry's "g_showHud" only in case, so the entry counts as
        // a replacement only if names are matched without regard to case. Its scope ends before
        // the list is read, so the system cannot depend on this object still existing.
        const hxCVarHelp late("g_showhud", label, "Off;On", "0;1", 1);
    }
    // Changes the caller's buffer after registration. A system that had kept the pointer would now
    // show a label starting with X.
    label[0] = 'X';
    const std::vector<std::string> again = EditorNames();
    // Would be 31 if the late entry had been taken for a new variable.
    EXPECT_EQ(again.size(), 30u);
    const hxCVarHelp* first = cvarSystem->GetCVarEditEntries(1);
    // strcmp respects case, so this finds the entry only under its new lower-case spelling. If the
    // old spelling had been kept, the loop would end on null and the next check would fail.
    for (; first != nullptr && strcmp(first->cvarName, "g_showhud") != 0; first = first->next) {}
    ASSERT_NE(first, nullptr);
    // The system's copy keeps its own text.
    EXPECT_STREQ(first->label, "Show Player HUD, again");
}

}  // namespace
