// Window expressions: operators, state-driven visibility, division by zero, remainders, bound
// variables and the register limit.
#include "tests/gui/GuiFixture.h"

#include "framework/files/File.h"

namespace {

using RegistersTest = GuiTest;

// Each expression becomes the initial value of a float defined on the desktop. Loading parses it,
// ComputeRegisters evaluates it, and the result is read back from the variable, so a wrong value
// can come from any of these steps.
TEST_F(RegistersTest, OperatorsEvaluateLikeTheirArithmetic) {
    // A remainder takes the sign of the dividend: -7 % 3 is -1 and 7 % -3 is 1. Logical operators
    // yield 1 or 0, so 0 || 3 is 1 and not 3. Some rows tell groupings apart: 9 - 4 - 2 is 3 from
    // the left but would be 7 from the right, and 1 || 0 && 0 would be 0 if || bound tighter.
    const struct {
        const char* expression;
        float value;
    } cases[] = {
        {"1 + 2 * 3", 7.0f},   {"(1 + 2) * 3", 9.0f}, {"7 % -3", 1.0f},   {"-7 % 3", -1.0f},
        {"5 % 0.5", 0.0f},     {"7.5 % 0.5", 0.0f},   {"9 - 4 - 2", 3.0f}, {"2 > 1", 1.0f},
        {"2 <= 1", 0.0f},      {"1 == 1 && 0", 0.0f}, {"0 || 3", 1.0f},    {"1 ? 4 : 5", 4.0f},
        {"0 ? 4 : 5", 5.0f},   {"-2 * 3", -6.0f},     {"8 / 2 / 2", 2.0f},  {"3 != 3", 0.0f},
        // Priorities that fall back after a tighter operator, and chained selects.
        {"2 * 3 + 4 * 5", 26.0f}, {"3 - 2 * 2 - 1", -2.0f}, {"4 / 2 * 3", 6.0f}, {"1 || 0 && 0", 1.0f},
        {"1 < 2 == 1", 1.0f},     {"1 + 2 * 3 == 7 && 2 < 3", 1.0f}, {"1 + 1 ? 5 : 6", 5.0f},
        {"0 ? 1 : 0 ? 2 : 3", 3.0f}, {"(1 ? 2 : 3) * 4 - 1", 7.0f},
    };
    for (const auto& c : cases) {
        const std::string text = std::string("windowDef Desktop { definefloat v ") + c.expression + " }";
        hxUserInterfaceLocal* gui = Load("guis/expr.gui", text);
        gui->Desktop()->ComputeRegisters(-1, true);
        hxWinVar* v = gui->Desktop()->FindVariable("v", false);
        ASSERT_NE(v, nullptr) << c.expression;
        // Exact comparison is fine here because the expected results are small whole numbers,
        // which a float holds without rounding.
        EXPECT_EQ(v->FloatValue(), c.value) << c.expression;
    }
}

TEST_F(RegistersTest, VisibilityFollowsAStateKey) {
    hxUserInterfaceLocal* gui = Load("guis/vis.gui",
                                     "windowDef Desktop { rect 0,0,640,480 windowDef badge { rect 0,0,1,1 visible \"gui::count\" > 0 } }");
    hxWindow* badge = Child(gui, "badge");
    // The order matters: the missing key follows "3", so the badge has to drop from visible to
    // hidden. A missing key counts as 0, which is not greater than 0, just like the explicit "0"
    // after it.
    const struct {
        const char* count;
        bool visible;
    } cases[] = {{"3", true}, {nullptr, false}, {"0", false}};
    for (const auto& c : cases) {
        if (c.count != nullptr) gui->SetStateText("count", c.count);
        else gui->RemoveStateKey("count");
        // The window's visible variable is read only after its registers have been computed from
        // the changed state.
        badge->ComputeRegisters(-1, true);
        EXPECT_EQ(badge->visible.Value(), c.visible) << (c.count != nullptr ? c.count : "missing");
    }
}

TEST_F(RegistersTest, DivisionByZeroGivesTheDividendAndOneWarning) {
    // The key "zero" is never set and reads as 0, so 6 / 0 yields the dividend 6.
    hxUserInterfaceLocal* gui = Load("guis/div.gui", "windowDef Desktop { definefloat v 6 / \"gui::zero\" }");
    // Cleared after the load, so the count of 1 belongs to the single evaluation that follows.
    TestCommon().warnings.clear();
    gui->Desktop()->ComputeRegisters(-1, true);
    EXPECT_EQ(gui->Desktop()->FindVariable("v", false)->FloatValue(), 6.0f);
    EXPECT_EQ(WarnCount("Divide by zero in window 'Desktop' in guis/div.gui"), 1);
}

TEST_F(RegistersTest, BoundVariablesAreNeverOverwritten) {
    hxUserInterfaceLocal* gui = Load("guis/bound.gui", "windowDef Desktop { rect 0,0,640,480 windowDef w { rect 0,0,1,1 notime 0 onTrigger { } } }");
    hxWindow* w = Child(gui, "w");
    gui->SetStateText("colour", "0.5 0.5 0.5 1");
    // From here on the colour's value comes from the state key. The register entry is filled in by
    // hand to exercise both copy directions without a parsed expression.
    w->foreColor.Bind("gui::colour", w);
    hxRegister entry;
    entry.type = HX_REG_VEC4;
    entry.count = 4;
    entry.variable = &w->foreColor;
    // The four components use registers 100 to 103, well away from index 0, so a slot mix-up would
    // show.
    for (int i = 0; i < 4; i++) entry.indexes[i] = static_cast<uint16_t>(100 + i);
    float regs[GUI_EXPRESSION_REGISTERS] = {};
    entry.SetToRegs(regs);
    // The array starts zeroed and the bound colour's x is 0.5, so a 0 here proves that nothing was
    // copied out of the variable.
    EXPECT_EQ(regs[100], 0.0f);
    // A marker for the other direction: if the registers were written back, x would become 9 and
    // the state text would change with it.
    regs[100] = 9.0f;
    entry.GetFromRegs(regs);
    EXPECT_STREQ(gui->StateText("colour"), "0.5 0.5 0.5 1");
    EXPECT_EQ(w->foreColor.Value().x, 0.5f);
}

TEST_F(RegistersTest, ARegisterBeyondTheArrayReadsZero) {
    hxUserInterfaceLocal* gui = Load("guis/big.gui", "windowDef Desktop { definefloat v 3 }");
    // The index asked for lies past the register array. The call answers 0 instead of reading
    // there, and v still gets its own value of 3.
    EXPECT_EQ(gui->Desktop()->ComputeRegisters(5000, false), 0.0f);
    EXPECT_EQ(gui->Desktop()->FindVariable("v", false)->FloatValue(), 3.0f);
}

TEST_F(RegistersTest, VariableOperationsKeepPointersApartFromOperands) {
    hxUserInterfaceLocal* gui = Load("guis/ops.gui",
                                     "windowDef Desktop { definefloat v later::size * 2 windowDef later { float size 2 * 2 } }");
    hxWindow* desktop = gui->Desktop();
    // Without this flag the loop would pass even if no variable operation existed.
    bool sawVariable = false;
    for (int i = 0; i < desktop->OpCount(); i++) {
        const hxExprOp& op = desktop->OpAt(i);
        if (op.kind == HX_OP_VAR_FLOAT) {
            sawVariable = true;
            EXPECT_NE(op.var, nullptr);
            // The pointer has a field of its own; the integer operands keep 0 and -1 and carry no
            // part of it.
            EXPECT_EQ(op.a, 0);
            EXPECT_EQ(op.b, -1);
            EXPECT_EQ(op.pendingName, nullptr);
        }
    }
    EXPECT_TRUE(sawVariable);
    desktop->ComputeRegisters(-1, true);
    // size is 2 * 2 = 4, and v doubles it to 8.
    EXPECT_EQ(desktop->FindVariable("v", false)->FloatValue(), 8.0f);
    EXPECT_EQ(EXPR_OP_REPORT_SIZE, 20);
    // Memory is reported at a fixed 20 bytes per operation. With that taken off, the strings and
    // the variable v must account for the rest exactly, so anything else this window comes to
    // count has to be added to the sum.
    EXPECT_EQ(desktop->MemoryUsed() - desktop->OpCount() * EXPR_OP_REPORT_SIZE,
              HeapBytes(desktop->name) + desktop->text.ByteSize() + desktop->backGroundName.ByteSize() +
                  desktop->FindVariable("v", false)->ByteSize());
}

TEST_F(RegistersTest, SavedRegisterIndexesOutsideTheArrayAreRefused) {
    hxUserInterfaceLocal* gui = Load("guis/reg.gui", "windowDef Desktop { definefloat v 3 }");
    hxRegisterTable& table = gui->Desktop()->Registers();
    hxFile_Memory saved("regs");
    table.SaveToSaveGame(&saved);
    std::string bytes(saved.GetDataPtr(), static_cast<size_t>(saved.Length()));
    // count (4), active (1), type (2), count (4), then the first index.
    for (uint16_t index : {uint16_t(4096), uint16_t(65535)}) {
        // Each round damages a fresh copy, so the index is the only thing wrong with the data.
        std::string damaged = bytes;
        // The fields before the index take 4 + 1 + 2 + 4 = 11 bytes, hence offset 11. A change to
        // the saved layout has to move this offset too.
        std::memcpy(&damaged[11], &index, 2);
        hxFile_Memory file("damaged");
        file.Write(damaged.data(), static_cast<int>(damaged.size()));
        // Writing leaves the position at the end. Without the rewind the load would find no data
        // and fail for the wrong reason, and the check would still pass.
        file.Rewind();
        EXPECT_FALSE(table.LoadFromSaveGame(&file)) << index;
    }
    // The untouched bytes must load, which shows that the index caused the refusals, and that the
    // same table still accepts good data after them.
    hxFile_Memory file("good");
    file.Write(bytes.data(), static_cast<int>(bytes.size()));
    file.Rewind();
    EXPECT_TRUE(table.LoadFromSaveGame(&file));
}

}  // namespace
