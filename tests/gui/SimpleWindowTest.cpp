// Simple windows: which children become one, what they draw, their lookups and their size.
#include "tests/gui/GuiFixture.h"

#include "framework/Tools.h"
#include "framework/files/File.h"

#include <string>
#include <utility>

namespace {

using SimpleWindowTest = GuiTest;

// Each body after the first adds one thing that keeps a child a full window: an event handler, a
// timeline, a "visible" bound to GUI state, a nested windowDef or forceaspectwidth. The first has
// drawn properties only and turns simple.
TEST_F(SimpleWindowTest, PlainChildrenBecomeSimple) {
    const struct {
        const char* body;
        bool simple;
    } cases[] = {
        {"rect 0,0,10,10 backcolor 1,0,0,1 text \"hi\" label x", true},
        {"rect 0,0,10,10 onAction { set \"cmd\" \"x\"; }", false},
        {"rect 0,0,10,10 onTime 0 { evalRegs; }", false},
        {"rect 0,0,10,10 onNamedEvent go { evalRegs; }", false},
        {"rect 0,0,10,10 visible \"gui::on\"", false},
        {"rect 0,0,10,10 windowDef inner { }", false},
        {"rect 0,0,10,10 forceaspectwidth 320", false},
    };
    for (const auto& c : cases) {
        hxUserInterfaceLocal* gui = Load("guis/s.gui", std::string("windowDef Desktop { windowDef w { ") + c.body + " } }");
        // The two lookups must disagree. A child that came out as neither kind gives null for both
        // and fails one of these checks.
        EXPECT_EQ(Simple(gui, "w") != nullptr, c.simple) << c.body;
        EXPECT_EQ(Child(gui, "w") != nullptr, !c.simple) << c.body;
    }
    // While the GUI editor is open every child stays full; another tool changes nothing.
    class OpenTools final : public wzToolsStub {
    public:
        int IsToolActive(int flags) override { return flags & open; }
        int open = 0;
    } tools;
    // The stub lives on this function's stack, so the global must get its old pointer back before
    // the test returns. The checks in between are EXPECTs, which don't leave the function early.
    wzTools* const saved = editorTools;
    editorTools = &tools;
    // The second entry sets other tool bits and still expects a simple child, so being non-zero is
    // not enough: the GUI editor's own flag has to be asked for.
    const std::pair<int, bool> openFull[] = {{TOOL_GUI_EDITOR, true}, {TOOL_EDITOR_MASK | TOOL_LEVEL_EDITOR, false}};
    for (const auto& [open, full] : openFull) {
        // Set before the load, because the kind of window is already settled when Load returns.
        tools.open = open;
        hxUserInterfaceLocal* gui = Load("guis/s.gui", "windowDef Desktop { windowDef w { rect 0,0,10,10 } }");
        EXPECT_EQ(Child(gui, "w") != nullptr, full) << open;
    }
    editorTools = saved;
}

TEST_F(SimpleWindowTest, DrawingFollowsVisibilityAndPositiveAlpha) {
    const struct {
        const char* body;
        size_t calls;
    } cases[] = {
        {"rect 10,20,30,40 backcolor 1,0,0,1", 2u},
        {"rect 10,20,30,40 backcolor 1,0,0,1 visible 0", 0u},
        {"rect 10,20,30,40 backcolor 1,0,0,-1", 0u},
    };
    for (const auto& c : cases) {
        hxUserInterfaceLocal* gui = Load("guis/d.gui", std::string("windowDef Desktop { rect 0,0,640,480 windowDef w { ") + c.body + " } }");
        ASSERT_NE(Simple(gui, "w"), nullptr);
        // A copy by value, so the comparison after the frame notices a rectangle that drawing left
        // changed.
        const hxRectangle before = Simple(gui, "w")->placedRect;
        // Drops calls recorded earlier, so the size counted below belongs to this single frame.
        render.calls.clear();
        gui->DrawFrame(0);
        EXPECT_EQ(render.calls.size(), c.calls) << c.body;
        EXPECT_EQ(Simple(gui, "w")->placedRect.ToVec4(), before.ToVec4());
    }
    // The full window draws a negative alpha.
    hxUserInterfaceLocal* gui = Load("guis/f.gui", "windowDef Desktop { rect 0,0,640,480 backcolor 1,0,0,-1 }");
    render.calls.clear();
    gui->DrawFrame(0);
    EXPECT_EQ(render.calls.size(), 2u);
}

TEST_F(SimpleWindowTest, LookupsKnowOnlyTheDrawnVariables) {
    hxUserInterfaceLocal* gui = Load("guis/l.gui", "windowDef Desktop { windowDef w { rect 1, 2, 30, 40 } }");
    hxSimpleWindow* w = Simple(gui, "w");
    ASSERT_NE(w, nullptr);
    hxWinVar* z = w->FindVariable("rect_z");
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->FloatValue(), 30.0f);   // component 2, the width
    // A component suffix is exactly one letter of "xyzw", so "rect_zz" fails although it starts
    // like "rect_z". "backGroundName" is refused too, even though the simple window has a member
    // of that name.
    for (const char* missing : {"rect_q", "rect_zz", "hoverColor", "notime", "backGroundName"}) {
        EXPECT_EQ(w->FindVariable(missing), nullptr) << missing;
    }
    // Names match regardless of case, and the result is the window's own member, so writing
    // through it changes what is drawn.
    EXPECT_EQ(w->FindVariable("SHEAR"), &w->shear);
    // "set" reaches it through the desktop.
    gui->Desktop()->SetChildVariable("w", "backcolor", "0 1 0 1");
    EXPECT_EQ(w->backColor.Value(), hxVec4(0.0f, 1.0f, 0.0f, 1.0f));
}

// One rule for both kinds of window: the letter's place in "xyzw", so rect_z is the width and
// rect_w the height, read or written, whether or not its window was made simple.
TEST_F(SimpleWindowTest, RectangleComponentsNameTheSameInBothKinds) {
    // The last column is the whole rectangle after 9 is written to one component, which also
    // catches a write that spills into a neighbour: rect_z turns 1,2,30,40 into 1,2,9,40.
    const struct {
        const char* component;
        float value;
        hxRectangle written;
    } cases[] = {{"rect_x", 1.0f, {9.0f, 2.0f, 30.0f, 40.0f}},
                 {"rect_y", 2.0f, {1.0f, 9.0f, 30.0f, 40.0f}},
                 {"rect_z", 30.0f, {1.0f, 2.0f, 9.0f, 40.0f}},
                 {"rect_w", 40.0f, {1.0f, 2.0f, 30.0f, 9.0f}}};
    for (const bool simple : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.component) + (simple ? " simple" : " full"));
            // The event handler is the only difference between the two kinds. Loading afresh for
            // every case keeps the 9 written by the previous one out of the value read next.
            hxUserInterfaceLocal* gui = Load("guis/r.gui", std::string("windowDef Desktop { windowDef w { rect 1, 2, 30, 40 ") +
                                                               (simple ? "" : "onNamedEvent go { evalRegs; }") + " } }");
            hxSimpleWindow* s = Simple(gui, "w");
            hxWindow* f = Child(gui, "w");
            ASSERT_EQ(s != nullptr, simple);
            ASSERT_EQ(f != nullptr, !simple);
            hxWinVar* v = simple ? s->FindVariable(c.component) : f->FindVariable(c.component, false);
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(v->FloatValue(), c.value);
            v->SetFloat(9.0f);
            EXPECT_EQ((simple ? s->rect : f->rect).Value().ToVec4(), c.written.ToVec4());
        }
    }
}

TEST_F(SimpleWindowTest, MemoryStartsFromTheRecordSize) {
    hxUserInterfaceLocal* gui = Load("guis/m.gui", "windowDef Desktop { windowDef w { rect 0,0,1,1 } }");
    hxSimpleWindow* w = Simple(gui, "w");
    ASSERT_NE(w, nullptr);
    // The expected base is a constant rather than a sizeof, and both strings add the bytes they
    // report themselves.
    EXPECT_EQ(w->MemoryUsed(), 928 + w->text.ByteSize() + w->backGroundName.ByteSize());
}

TEST_F(SimpleWindowTest, AStateDrivenSimpleWindowSavesAndRestores) {
    // Text bound to "gui::t" leaves the child simple, unlike a bound "visible". The event handler
    // sits on the desktop because on "w" it would make that window full.
    hxUserInterfaceLocal* gui = Load("guis/r.gui",
                                     "windowDef Desktop { rect 0,0,640,480 windowDef w { rect 0,0,10,10 text \"gui::t\" } "
                                     "onNamedEvent go { transition \"w::backcolor\" \"0 0 0 0\" \"1 1 1 1\" 100; } }");
    gui->SetStateText("t", "hello");
    gui->DrawFrame(0);
    EXPECT_STREQ(Simple(gui, "w")->text.Text(), "hello");
    gui->ForwardNamedEvent("go");
    hxFile_Memory saved("s");
    gui->SaveStateToSaveGame(&saved);
    // Empties the running list, so the one transition found after loading can only come from the
    // save.
    gui->Desktop()->StopTransitions();
    saved.Rewind();
    ASSERT_TRUE(gui->LoadStateFromSaveGame(&saved));
    ASSERT_EQ(gui->Desktop()->transitions.size(), 1u);
    // The restored transition has to target the live window's own member, or it would animate
    // something that is never drawn.
    EXPECT_EQ(gui->Desktop()->transitions[0].variable, &Simple(gui, "w")->backColor);
}

}  // namespace
