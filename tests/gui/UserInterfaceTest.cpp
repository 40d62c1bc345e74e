// The GUI manager: GUI files found by name, shared or private, kept over level loads, and the
// user interface's state, cursor, drawing of a missing file and save record.
#include "tests/gui/GuiFixture.h"

#include "framework/files/File.h"
#include "sys/Sys.h"

namespace {

// Feeds small GUI texts to the manager through a test file system and checks which objects it
// hands out, shares, keeps or frees, and then how a loaded interface handles state, input, drawing
// and saving. The shared texts differ in what the manager looks at: this one takes no input, the
// next has an action script and the last is marked as a menu. Results are read from the manager's
// counts, the state keys and the recorded warnings, printed text and render calls. Those records
// add up, so a test clears them just before the step it measures.
const char* const PLAIN = "windowDef Desktop { rect 0, 0, 640, 480 backcolor 0, 0, 0, 1 }";
// The action script on the child makes the whole GUI interactive, and so private to whoever looks
// it up.
const char* const ACTIVE = "windowDef Desktop { rect 0, 0, 640, 480 windowDef b { rect 0,0,10,10 onAction { set \"cmd\" \"go\"; } } }";
// The menugui mark keeps this GUI over level loads and gives it the smaller cursor.
const char* const MENU = "windowDef Desktop { rect 0, 0, 640, 480 menugui 1 }";

using UserInterfaceTest = GuiTest;

// Two lookups of the plain GUI give one object with 2 references. The interactive one, or any
// asked for as unique, gives two objects with 1 reference each.
TEST_F(UserInterfaceTest, LookupsShareOnlyGuisWithoutInput) {
    TestFileSystem().Put("guis/plain.gui", PLAIN);
    TestFileSystem().Put("guis/active.gui", ACTIVE);
    struct Case {
        const char* name;
        bool needUnique;
        bool forceShared;
        bool sameObject;
        int refs;
    };
    const Case cases[] = {
        {"guis/plain.gui", false, false, true, 2},
        {"guis/active.gui", false, false, false, 1},
        {"guis/plain.gui", true, false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hxUserInterface* first = uiManager->LookupGui(c.name, true, c.needUnique, c.forceShared);
        hxUserInterface* second = uiManager->LookupGui(c.name, true, c.needUnique, c.forceShared);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first == second, c.sameObject);
        EXPECT_EQ(static_cast<hxUserInterfaceLocal*>(second)->Refs(), c.refs);
        // Restarting the manager drops the GUIs of this case; the third case uses the same name as
        // the first and must not meet its object.
        UiManagerLocal().Shutdown();
        UiManagerLocal().Init();
    }
}

TEST_F(UserInterfaceTest, ForceSharedHandsOutEvenAPrivateCopy) {
    hxUserInterface* unique = Load("guis/active.gui", ACTIVE);
    // The second argument is false, so nothing is loaded: an ordinary lookup passes over the
    // private copy and finds nothing, though its name matches.
    EXPECT_EQ(uiManager->LookupGui("guis/active.gui", false, false, false), nullptr);
    EXPECT_EQ(uiManager->LookupGui("guis/active.gui", false, false, true), unique);
}

// Four GUIs exist after the first level. The second level looks up none of them, and only b goes:
// kept was made outside any level, menu is a menu, and a is reported as held by a material.
TEST_F(UserInterfaceTest, ALevelLoadKeepsMenusAndMaterialGuis) {
    TestFileSystem().Put("guis/menu.gui", MENU);
    TestFileSystem().Put("guis/a.gui", PLAIN);
    TestFileSystem().Put("guis/b.gui", PLAIN);
    TestFileSystem().Put("guis/kept.gui", PLAIN);
    hxUserInterface* kept = uiManager->LookupGui("guis/kept.gui", true);   // outside any level
    uiManager->StartGuiLevelLoad();
    hxUserInterface* menu = uiManager->LookupGui("guis/menu.gui", true);
    hxUserInterface* a = uiManager->LookupGui("guis/a.gui", true);
    uiManager->LookupGui("guis/b.gui", true);
    uiManager->FinishGuiLevelLoad();
    EXPECT_EQ(UiManagerLocal().GuiCount(), 4);
    // A static can be used in the lambda below without a capture.
    static hxUserInterface* held = nullptr;
    held = a;
    UiManagerLocal().materialHoldsGui = [](const hxUserInterface* gui) { return gui == held; };
    uiManager->StartGuiLevelLoad();
    uiManager->FinishGuiLevelLoad();
    // Taken out before the checks, so that the hook does not outlive this test.
    UiManagerLocal().materialHoldsGui = nullptr;
    EXPECT_EQ(UiManagerLocal().GuiCount(), 3);
    EXPECT_GE(UiManagerLocal().GuiIndex(kept), 0);
    EXPECT_GE(UiManagerLocal().GuiIndex(menu), 0);
    EXPECT_GE(UiManagerLocal().GuiIndex(a), 0);
}

// Three unused GUIs lie side by side because a loop that removes an entry and then steps on would
// skip its neighbour. The menu comes last and must move down to index 0.
TEST_F(UserInterfaceTest, DeleteUnusedGuisRemovesConsecutiveOnes) {
    TestFileSystem().Put("guis/menu.gui", MENU);
    for (const char* name : {"guis/1.gui", "guis/2.gui", "guis/3.gui"}) TestFileSystem().Put(name, PLAIN);
    uiManager->LookupGui("guis/1.gui", true);
    uiManager->LookupGui("guis/2.gui", true);
    uiManager->LookupGui("guis/3.gui", true);
    hxUserInterface* menu = uiManager->LookupGui("guis/menu.gui", true);
    UiManagerLocal().DeleteUnusedGuis();
    ASSERT_EQ(UiManagerLocal().GuiCount(), 1);
    EXPECT_EQ(UiManagerLocal().GuiIndex(menu), 0);
}

// Moves add up from 0,0, and each axis is limited on its own: after 700,900 a move of -710,10
// gives 0,910. The desktop's 640 by 480 does not hold the cursor back.
TEST_F(UserInterfaceTest, TheCursorStopsAtZeroWithNoUpperLimit) {
    hxUserInterfaceLocal* gui = Load("guis/plain.gui", PLAIN);
    const struct {
        int dx, dy;
        float x, y;
    } moves[] = {{-20, -5, 0.0f, 0.0f}, {700, 900, 700.0f, 900.0f}, {-710, 10, 0.0f, 910.0f}};
    for (const auto& m : moves) {
        hxSysEvent event{SE_MOUSE, m.dx, m.dy, 0, nullptr};
        gui->ProcessEvent(&event, 0);
        EXPECT_EQ(gui->CursorPosX(), m.x);
        EXPECT_EQ(gui->CursorPosY(), m.y);
    }
}

TEST_F(UserInterfaceTest, TheCursorIsSmallerOverMenus) {
    const struct {
        const char* text;
        const char* size;
    } cases[] = {{MENU, "32"}, {PLAIN, "64"}};
    for (const auto& c : cases) {
        hxUserInterfaceLocal* gui = Load("guis/c.gui", c.text);
        render.calls.clear();
        gui->DrawMouseCursor();
        ASSERT_FALSE(render.calls.empty());
        // The cursor is the last thing drawn. The blanks around both sizes keep 32 or 64 from
        // matching inside a longer number.
        EXPECT_NE(render.calls.back().find(std::string(" ") + c.size + " " + c.size + " "), std::string::npos)
            << render.calls.back();
    }
}

// A failed load still returns a usable GUI, not null, whose desktop carries the error as its text.
TEST_F(UserInterfaceTest, AMissingFileDrawsItsName) {
    hxUserInterface* gui = uiManager->LookupGui("guis/missing.gui", true, true);
    ASSERT_NE(gui, nullptr);
    EXPECT_TRUE(Warned("Couldn't load gui: 'guis/missing.gui'"));
    auto* local = static_cast<hxUserInterfaceLocal*>(gui);
    EXPECT_STREQ(local->Desktop()->text.Text(), "Invalid GUI: guis/missing.gui");
    EXPECT_STREQ(local->Desktop()->Name(), "Desktop");
    render.calls.clear();
    gui->DrawFrame(0);
    ASSERT_FALSE(render.calls.empty());
    EXPECT_EQ(render.calls[0], "color 0 0 0 1");
    // Only the start of the call is compared: an image over the full 640 by 480, drawn after the
    // colour is set to black.
    EXPECT_EQ(render.calls[1].rfind("image 0 0 640 480 ", 0), 0u) << render.calls[1];
}

// A file of other words than window definitions (a misspelt "windowDef", a stray word between
// two definitions) says which word it skipped, once; a clean file says nothing.
TEST_F(UserInterfaceTest, WordsOutsideAWindowDefAreNamed) {
    // A misspelt outer word costs everything inside its braces, so the first case has no children
    // even though a correct windowDef is nested there. In the second, "more words" follows "stray"
    // without a second warning.
    const struct {
        const char* text;
        const char* warning;
        int children;
    } cases[] = {
        {"windwDef Desktop { rect 0, 0, 640, 480 windowDef b { rect 0,0,10,10 } }",
         "line 1: 'windwDef' outside a windowDef is ignored", 0},
        {"windowDef Desktop { rect 0,0,640,480 windowDef a { rect 0,0,1,1 } }\nstray\nmore words",
         "line 2: 'stray' outside a windowDef", 1},
        {ACTIVE, nullptr, 1},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TestCommon().Clear();
        // The counter gives every case a file name of its own.
        auto* gui = static_cast<hxUserInterfaceLocal*>(Load("guis/stray" + std::to_string(n++) + ".gui", c.text));
        ASSERT_NE(gui, nullptr);
        EXPECT_EQ(WarnCount("outside a windowDef"), c.warning != nullptr ? 1 : 0);
        if (c.warning != nullptr) {
            EXPECT_TRUE(Warned(c.warning));
        }
        EXPECT_EQ(gui->Desktop()->ChildCount(), c.children);
    }
}

// Reals are written with six decimals but vector parts with only two, so a vector read back from
// the state keeps hundredths at best.
TEST_F(UserInterfaceTest, StateSettersUseTheirTextForms) {
    hxUserInterfaceLocal* gui = Load("guis/plain.gui", PLAIN);
    gui->SetStateFlag("f", true);
    gui->SetStateInteger("i", -3);
    gui->SetStateReal("r", 0.5f);
    gui->SetStateVector4("v", hxVec4(1.0f, 0.5f, 0.25f, 0.0f));
    EXPECT_STREQ(gui->StateText("f"), "1");
    EXPECT_STREQ(gui->StateText("i"), "-3");
    EXPECT_STREQ(gui->StateText("r"), "0.500000");
    EXPECT_STREQ(gui->StateText("v"), "1.00 0.50 0.25 0.00");
    // No setter wrote this key; the load stores the GUI's own name there.
    EXPECT_STREQ(gui->StateText("name"), "guis/plain.gui");
}

// Setting the key alone changes nothing. The GUI looks at it again when SetActive or
// NotifyStateChanged reports a change, and SetActive also records its time as the state time.
TEST_F(UserInterfaceTest, NoninteractiveStateRefusesInputAtTheNextChange) {
    hxUserInterfaceLocal* gui = Load("guis/active.gui", ACTIVE);
    EXPECT_TRUE(gui->IsInteractive());
    gui->SetStateFlag("noninteractive", true);
    EXPECT_TRUE(gui->IsInteractive());
    gui->SetActive(480, false);
    EXPECT_FALSE(gui->IsInteractive());
    EXPECT_EQ(gui->StateTime(), 480);
    gui->SetStateFlag("noninteractive", false);
    gui->NotifyStateChanged(516);
    EXPECT_TRUE(gui->IsInteractive());
}

// A trigger runs the onTrigger scripts of the desktop and of every window below it, at the
// trigger's time; a named event or a state change runs none of them.
TEST_F(UserInterfaceTest, ATriggerRunsTheOnTriggerScriptsOfEveryWindow) {
    hxUserInterfaceLocal* gui = Load("guis/door.gui",
                                     "windowDef Desktop { rect 0,0,640,480 onTrigger { set \"gui::opened\" \"1\"; }\n"
                                     "  windowDef panel { rect 0,0,10,10 windowDef light { rect 0,0,1,1\n"
                                     "    onTrigger { set \"gui::lit\" \"1\"; } } } }");
    // An event that happens to be named "trigger" is still a named event and does not start
    // onTrigger.
    gui->ForwardNamedEvent("trigger");
    gui->NotifyStateChanged(100);
    EXPECT_STREQ(gui->StateText("opened"), "");
    EXPECT_STREQ(gui->StateText("lit"), "");
    // Called through the base type, which is what the manager hands out.
    hxUserInterface* shown = gui;
    shown->Trigger(2500);
    EXPECT_STREQ(gui->StateText("opened"), "1");
    EXPECT_STREQ(gui->StateText("lit"), "1");
    EXPECT_EQ(gui->Time(), 2500);
}

// A damaged count or string in a saved state ends the restore with the GUI as it was.
TEST_F(UserInterfaceTest, ADamagedSaveLeavesTheStateAsItWas) {
    hxUserInterfaceLocal* gui = Load("guis/plain.gui", PLAIN);
    gui->SetStateText("kept", "yes");
    hxFile_Memory good("good");
    ASSERT_TRUE(gui->SaveStateToSaveGame(&good));
    const std::string bytes(good.GetDataPtr(), static_cast<size_t>(good.Length()));
    // Each case overwrites four bytes of a good record. The record starts with the pair count at
    // offset 0, followed at offset 4 by the length of the first key.
    struct Case {
        const char* what;
        size_t offset;
        int32_t value;
    };
    const Case cases[] = {
        {"pair count beyond the record", 0, 0x7fffffff},
        {"negative pair count", 0, -1},
        {"negative key length", 4, -5},
        {"key longer than the record", 4, 1 << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string damaged = bytes;
        std::memcpy(&damaged[c.offset], &c.value, 4);
        // Differs from the saved "yes", so that even a partly applied restore would show.
        gui->SetStateText("kept", "now");
        hxFile_Memory file("damaged");
        file.Write(damaged.data(), static_cast<int>(damaged.size()));
        // Writing leaves the position at the end; reading has to start from the front.
        file.Rewind();
        EXPECT_FALSE(gui->LoadStateFromSaveGame(&file));
        EXPECT_STREQ(gui->StateText("kept"), "now");
    }
    // The same bytes without damage do restore, which shows that the refusals above came from the
    // changed values.
    hxFile_Memory file("good");
    file.Write(bytes.data(), static_cast<int>(bytes.size()));
    file.Rewind();
    EXPECT_TRUE(gui->LoadStateFromSaveGame(&file));
    EXPECT_STREQ(gui->StateText("kept"), "yes");
}

TEST_F(UserInterfaceTest, ListAndReloadReportEveryGui) {
    TestFileSystem().Put("guis/plain.gui", PLAIN);
    Load("guis/active.gui", ACTIVE);
    uiManager->LookupGui("guis/plain.gui", true);
    TestCommon().printed.clear();
    UiManagerLocal().ListGuis();
    // A reference to the live text, not a copy: the clear further down empties it too, so the list
    // has to be checked first.
    const std::string& out = TestCommon().printed;
    EXPECT_NE(out.find("\n   size   refs   name\n"), std::string::npos);
    EXPECT_NE(out.find("(unique) guis/active.gui ( 0 transitions )"), std::string::npos) << out;
    EXPECT_NE(out.find("(copy) guis/plain.gui"), std::string::npos);
    EXPECT_NE(out.find("2 total Guis ( 1 copies, 1 unique )"), std::string::npos);
    TestCommon().printed.clear();
    // Neither file has changed since it was loaded, yet with true both are read again.
    uiManager->ReloadGuis(true);
    EXPECT_NE(TestCommon().printed.find("reloading guis/active.gui.\n"), std::string::npos);
    EXPECT_NE(TestCommon().printed.find("reloading guis/plain.gui.\n"), std::string::npos);
}

// A declaration the load looks up may raise an error (here every material does); the half-loaded
// GUI and the file's buffer are freed on the way out (the sanitizer's leak check holds that) and
// no GUI of that name is left behind.
class hxRaisingMaterials final : public hxNullDeclManager {
public:
    // Error leaves by throwing, which the test below catches as hxException, so the return only
    // completes the signature.
    const hxMaterial* FindMaterial(const char* name, bool) override {
        hxLib::commonService->Error("material %s raised", name);
        return nullptr;
    }
};

TEST_F(UserInterfaceTest, ALoadThatRaisesAnErrorLeavesNothingBehind) {
    hxRaisingMaterials raising;
    declManager = &raising;
    // The background keyword is what makes the load ask for a material, and it sits in a child so
    // that the error comes with the desktop already begun.
    TestFileSystem().Put("guis/bad.gui",
                         "windowDef Desktop { rect 0, 0, 640, 480 windowDef b { rect 0,0,10,10 "
                         "background \"guis/assets/b\" } }");
    for (bool touch : {false, true}) {
        SCOPED_TRACE(touch ? "touch" : "lookup");
        if (touch) {
            EXPECT_THROW(UiManagerLocal().TouchGui("guis/bad.gui"), hxException);
        } else {
            EXPECT_THROW(uiManager->LookupGui("guis/bad.gui", true, true), hxException);
        }
        // Looked up without loading and with sharing forced, so even a private copy left in the
        // manager would be found.
        EXPECT_EQ(uiManager->LookupGui("guis/bad.gui", false, false, true), nullptr);
    }
    // The raising manager is a local object; the pointer must go back to the fixture's own before
    // that object ends.
    declManager = &decls;
}

}  // namespace
