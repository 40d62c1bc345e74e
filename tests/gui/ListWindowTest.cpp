// List windows: rows read from the state, selection by click, keys and type-ahead, tab columns
// and the scroll bar.
#include "tests/gui/GuiFixture.h"

#include "framework/console/KeyInput.h"
#include "gui/ListWindow.h"
#include "gui/SliderWindow.h"
#include "sys/Sys.h"

#include <cstdio>

namespace {

// Loads a GUI with one list, whose rows live in state keys beginning with "rows", and checks how
// it reads, selects, scrolls and draws them. A test writes the keys, lets the list read them
// through NotifyStateChanged, and mostly draws a frame before it sends clicks and keys. Results
// are read from the window's members and from the state. Event times are passed in by hand, so
// double clicks and type-ahead need no real clock.
class ListWindowTest : public GuiTest {
protected:
    // Key states live outside the fixture: key 6, which the control-click test holds, would stay
    // down for later tests, above all when an assertion ends that test early.
    void TearDown() override {
        hxKeyInput::SetKeyDown(6, false);
        GuiTest::TearDown();
    }
    // A list at (0, 0) 200 wide whose rows are 10 high; 94 high shows 9 rows.
    hxListWindow* MakeList(const std::string& extra = "", float height = 94.0f) {
        // Replaces gui, so rows must be put after this call. The height is cut to an integer,
        // which writes 94.0 as "94".
        gui = Load("guis/list.gui", "windowDef Desktop { rect 0,0,640,480\n listDef l { rect 0,0,200," +
                                        std::to_string(static_cast<int>(height)) + " itemHeight 10 listname \"rows\" " + extra +
                                        " onEnter { set \"cmd\" \"entered\" ; } }\n}\n");
        return dynamic_cast<hxListWindow*>(Child(gui, "l"));
    }
    // Writes the keys from "from" up to count - 1, so count is an end index and not a number of
    // rows: PutItems(5, 3) writes rows 3 and 4.
    void PutItems(int count, int from = 0) {
        for (int i = from; i < count; i++) {
            char key[32], value[32];
            std::snprintf(key, sizeof(key), "rows_item_%i", i);
            std::snprintf(value, sizeof(value), "row %i", i);
            gui->SetStateText(key, value);
        }
    }
    const char* Send(int type, int value, int value2, int time) {
        const hxSysEvent ev{type, value, value2, 0, nullptr};
        return gui->ProcessEvent(&ev, time);
    }
    // Sends the press alone, without a release; the selection and the "entered" answer already
    // come from the press.
    const char* Click(float x, float y, int time) {
        gui->PlaceCursor(x, y);
        return Send(SE_KEY, 319, 1, time);
    }
    hxUserInterfaceLocal* gui = nullptr;
};

TEST_F(ListWindowTest, HighIndexDecidesHowManyItemsAreRead) {
    const struct {
        // With 0 the reading stops at 1024 items, so the last 476 of the 1500 are left out. 1500
        // reads them all, and 2000 finds nothing more past the end.
        int highIndex;
        int rows;
    } cases[] = {{0, 1024}, {1500, 1500}, {2000, 1500}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.highIndex);
        hxListWindow* list = MakeList();
        ASSERT_NE(list, nullptr);
        PutItems(1500);
        gui->SetStateInteger("rows_high_index", c.highIndex);
        gui->NotifyStateChanged(0);
        EXPECT_EQ(static_cast<int>(list->listItems.size()), c.rows);
        EXPECT_EQ(gui->State().GetInt("rows_num"), c.rows);
    }
}

TEST_F(ListWindowTest, EmptyItemsAreSkippedAndHighlightsKeepTheirIndex) {
    hxListWindow* list = MakeList();
    ASSERT_NE(list, nullptr);
    gui->SetStateText("rows_item_0", "zero");
    gui->SetStateText("rows_item_1", "one");
    gui->SetStateText("rows_item_2", "");
    gui->SetStateText("rows_item_3", "three");
    gui->SetStateText("rows_item_3_highlight", "1 0 0 1");
    gui->SetStateText("rows_item_3_greyed", "1");
    gui->NotifyStateChanged(0);
    // Item 2 is empty and takes no row, so "three" sits in row 2. The greyed flags go by row
    // position, while the highlight keeps the item number 3 from its key.
    ASSERT_EQ(list->listItems.size(), 3u);
    EXPECT_STREQ(list->listItems[2].Text(), "three");
    ASSERT_EQ(list->itemColors.size(), 1u);
    EXPECT_EQ(list->itemColors[0].index, 3);
    EXPECT_EQ(list->itemColors[0].colour.x, 1.0f);
    EXPECT_EQ(list->itemGreyed, (std::vector<bool>{false, false, true}));
    // The highlight's index 3 matches no row position, so no row is filled in red.
    render.calls.clear();
    gui->DrawFrame(0);
    for (const std::string& call : render.calls) EXPECT_NE(call, "color 1 0 0 1");
}

TEST_F(ListWindowTest, NoListUpdateSkipsOneRefreshAndAppendAppends) {
    hxListWindow* list = MakeList();
    ASSERT_NE(list, nullptr);
    PutItems(2);
    gui->NotifyStateChanged(0);
    EXPECT_EQ(list->listItems.size(), 2u);
    PutItems(3);
    // The flag makes one refresh leave the list alone and is then reset to "0", so the third row
    // appears only at the next notification.
    gui->SetStateInteger("rows_nolistupdate", 1);
    gui->NotifyStateChanged(0);
    EXPECT_EQ(list->listItems.size(), 2u);
    EXPECT_STREQ(gui->StateText("rows_nolistupdate"), "0");
    gui->NotifyStateChanged(0);
    EXPECT_EQ(list->listItems.size(), 3u);
    PutItems(5);
    // Appending takes up only the items the list does not hold yet: 3 rows plus items 3 and 4 make
    // 5, not 3 + 5 = 8.
    gui->SetStateInteger("rows_listappend", 1);
    gui->NotifyStateChanged(0);
    EXPECT_EQ(list->listItems.size(), 5u);
    EXPECT_STREQ(gui->StateText("rows_listappend"), "0");
}

TEST_F(ListWindowTest, ClicksSelectAndADoubleClickEnters) {
    hxListWindow* list = MakeList();
    ASSERT_NE(list, nullptr);
    PutItems(4);
    gui->NotifyStateChanged(0);
    gui->DrawFrame(0);
    Click(10.0f, 25.0f, 1000);   // row (25 - 3) / 10 = 2
    EXPECT_EQ(list->GetCurrentSel(), 2);
    EXPECT_EQ(gui->State().GetInt("rows_sel_0"), 2);
    EXPECT_STREQ(Click(10.0f, 25.0f, 1200), "entered");   // the selected row again within 300 ms
    EXPECT_STREQ(Click(10.0f, 25.0f, 2000), "");
    EXPECT_STREQ(Click(10.0f, 25.0f, 2400), "");   // 400 ms later: a single click again
    Click(10.0f, 80.0f, 3000);   // below the last row
    // (80 - 3) / 10 gives row 7, which is held to the last row, 3. Such a click leaves clickTime
    // at 0 and not at 3000.
    EXPECT_EQ(list->GetCurrentSel(), 3);
    EXPECT_EQ(list->clickTime, 0);
}

TEST_F(ListWindowTest, ControlClickTogglesWithMultipleSelection) {
    hxListWindow* list = MakeList("multipleSel 1");
    ASSERT_NE(list, nullptr);
    PutItems(5);
    gui->NotifyStateChanged(0);
    gui->DrawFrame(0);
    Click(10.0f, 5.0f, 100);   // row 0
    hxKeyInput::SetKeyDown(6, true);
    // The clicks are at least 900 ms apart, so none of them counts as a double click.
    Click(10.0f, 25.0f, 1000);
    Click(10.0f, 35.0f, 2000);
    EXPECT_EQ(list->currentSel, (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(gui->State().GetInt("rows_numsel"), 3);
    // A second control-click on row 2 takes it out again. The state keys close the gap, so row 3
    // is now under "rows_sel_1".
    Click(10.0f, 25.0f, 3000);
    EXPECT_EQ(list->currentSel, (std::vector<int>{0, 3}));
    EXPECT_EQ(gui->State().GetInt("rows_numsel"), 2);
    EXPECT_EQ(gui->State().GetInt("rows_sel_0"), 0);
    EXPECT_EQ(gui->State().GetInt("rows_sel_1"), 3);
}

TEST_F(ListWindowTest, TypeAheadWithinASecond) {
    hxListWindow* list = MakeList();
    ASSERT_NE(list, nullptr);
    const char* texts[] = {"apple", "Abacus", "abide", "banana"};
    for (int i = 0; i < 4; i++) gui->SetStateText(("rows_item_" + std::to_string(i)).c_str(), texts[i]);
    gui->NotifyStateChanged(0);
    gui->DrawFrame(0);
    Click(10.0f, 35.0f, 100);   // focus the list on "banana"
    Send(SE_CHAR, 'a', 0, 5000);
    EXPECT_EQ(list->GetCurrentSel(), 0);
    // Only 500 ms after the "a", so the letters join to "ab". "Abacus" and "abide" both match, and
    // the first row wins.
    Send(SE_CHAR, 'B', 0, 5500);
    EXPECT_EQ(list->GetCurrentSel(), 1);   // "ab" in any case
    Send(SE_CHAR, 'b', 0, 7000);           // more than a second later: a new search
    // Had the letter joined the old text, "abb" would match no row and "banana" would not be
    // reached.
    EXPECT_EQ(list->GetCurrentSel(), 3);
}

TEST_F(ListWindowTest, PageKeysMoveByHalfTheVisibleRows) {
    hxListWindow* list = MakeList("scrollbar 1");
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->scroller, nullptr);
    EXPECT_EQ(list->scroller->Buddy(), list);
    PutItems(30);
    gui->NotifyStateChanged(0);
    gui->DrawFrame(0);
    // 94 / 10 gives 9 whole rows. The scroll bar ends at the highest top row that still fills the
    // window, 30 - 9 = 21.
    EXPECT_EQ(list->VisibleRows(), 9);
    EXPECT_EQ(list->scroller->High(), 21.0f);
    Click(10.0f, 5.0f, 100);
    Send(SE_KEY, 343, 1, 200);   // PGDN
    // Half of 9 visible rows is 4 in whole numbers, so one page goes from row 0 to 4, and three
    // more reach 4 + 3 * 4 = 16.
    EXPECT_EQ(list->GetCurrentSel(), 4);
    for (int i = 0; i < 3; i++) Send(SE_KEY, 343, 1, 300 + i);
    EXPECT_EQ(list->GetCurrentSel(), 16);
    // The top row follows the selection and the scroll bar follows the top.
    EXPECT_EQ(list->top, 16 - 9 + 2);
    EXPECT_EQ(list->scroller->Value(), static_cast<float>(list->top));
    Send(SE_KEY, 327, 1, 400);   // the wheel moves like DOWNARROW
    EXPECT_EQ(list->GetCurrentSel(), 17);
    Send(SE_KEY, 344, 1, 500);
    EXPECT_EQ(list->GetCurrentSel(), 13);
}

TEST_F(ListWindowTest, TabStopsMakeColumns) {
    hxListWindow* list = MakeList("tabstops \"0, 20, 40, 60, 80\" tabaligns \"1, 2, 1, 2\" tabTypes \"0,0,0,0,1\" "
                                  "tabIconSizes \"8,8, 8,8, 8,8, 8,8, 16,12\" tabTextScales \"0.2, 0.3\"");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->tabInfo.size(), 5u);
    for (const hxTabInfo& t : list->tabInfo) EXPECT_EQ(t.align, 0);   // four aligns for five stops
    // Stops 0 and 20 are 20 apart and the column is 16 wide, 4 less. The last stop has no next one
    // to end at, so its width is -1.
    EXPECT_EQ(list->tabInfo[0].w, 16);
    EXPECT_EQ(list->tabInfo[4].w, -1);
    EXPECT_EQ(list->tabInfo[4].type, 1);
    EXPECT_EQ(list->tabInfo[4].iconSize.x, 16.0f);
    EXPECT_EQ(list->tabInfo[4].iconSize.y, 12.0f);
    EXPECT_EQ(list->tabInfo[1].textScale, 0.3f);
    // Two scales are given for five stops. Unlike the aligns, the given ones still count, and the
    // stops after them fall back to the window's own text scale.
    EXPECT_EQ(list->tabInfo[2].textScale, list->textScale.Value());
    gui->SetStateText("rows_item_0", "a\tb\tc\td\ticon\textra");
    gui->NotifyStateChanged(0);
    gui->DrawFrame(0);
    EXPECT_EQ(WarnCount("hxListWindow::Draw: gui 'guis/list.gui' window 'l' tabInfo.Num() exceeded"), 1);
}

// The match writes every scoreboard row with a tab after its last column: a row of as many
// columns as tab stops fills them without a word, however many frames it is drawn.
TEST_F(ListWindowTest, ATabAfterTheLastColumnIsNoFurtherColumn) {
    // With two stops, one tab at the very end opens no column, so "a\tb\t" has two. "a\tb\t\t" has
    // an empty third one, which warns once in each of the three frames.
    const struct {
        const char* row;
        int warnings;   // over three frames
    } cases[] = {{"a\tb\t", 0}, {"a\tb", 0}, {"a\t\t", 0}, {"a\tb\tc", 3}, {"a\tb\t\t", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        hxListWindow* list = MakeList("tabstops \"0, 20\"");
        ASSERT_NE(list, nullptr);
        gui->SetStateText("rows_item_0", c.row);
        gui->NotifyStateChanged(0);
        TestCommon().warnings.clear();
        for (int frame = 0; frame < 3; frame++) gui->DrawFrame(frame * 16);
        EXPECT_EQ(WarnCount("tabInfo.Num() exceeded"), c.warnings);
    }
}

TEST_F(ListWindowTest, HoverRowIsReported) {
    MakeList();
    PutItems(3);
    gui->NotifyStateChanged(0);
    gui->PlaceCursor(10.0f, 16.0f);
    gui->DrawFrame(0);
    EXPECT_EQ(gui->State().GetInt("rows_hover"), 1);
    gui->PlaceCursor(300.0f, 16.0f);
    gui->DrawFrame(0);
    // At x 300 the cursor is outside the list, which is 200 wide, so the row becomes -1 and does
    // not stay at 1.
    EXPECT_EQ(gui->State().GetInt("rows_hover"), -1);
}

}  // namespace

namespace {

// A definition cut short after "scrollbar 1" leaves no scroll bar behind (the leak checker says so).
TEST_F(ListWindowTest, UnfinishedDefinitionFreesItsScrollBar) {
    hxUserInterfaceLocal* cut = Load("guis/cut.gui", "windowDef Desktop { rect 0,0,640,480\n listDef l { scrollbar 1 ");
    ASSERT_NE(cut, nullptr);
}

// The materials a list, a marker or a slider finds draw in order with the text around them: each
// takes the GUI sort, as the device context's own do.
TEST_F(ListWindowTest, MaterialsOfListsMarkersAndSlidersTakeTheGuiSort) {
    hxRecordingDeclManager materials;
    // The global now points at a local and must be set back before the test returns. The checks
    // below use EXPECT, which does not leave the test early.
    declManager = &materials;
    Load("guis/sorts.gui",
         "windowDef Desktop { rect 0,0,640,480\n"
         " listDef l { rect 0,0,200,94 listname \"rows\" backgroundFocus \"gfx/focus\" backgroundLine \"gfx/line\""
         " backgroundHover \"gfx/hover\" backgroundGreyed \"gfx/greyed\" mtr_star \"gfx/star\" scrollbar 1 }\n"
         " markerDef m { rect 0,100,200,40 markerMat \"gfx/marker\" markerStop \"gfx/stop\" }\n"
         " sliderDef s { rect 0,200,200,20 thumbShader \"gfx/thumb\" }\n}\n");
    for (const char* name : {"gfx/focus", "gfx/line", "gfx/hover", "gfx/greyed", "gfx/star", "gfx/guis/scrollbarv.tga",
                             "gfx/marker", "gfx/stop", "gfx/thumb"}) {
        EXPECT_EQ(materials.SortOf(name), recorders::F(-2.0f)) << name;
    }
    UiManagerLocal().Shutdown();   // the windows go before the materials they point at
    UiManagerLocal().Init();
    declManager = &decls;
}

TEST_F(ListWindowTest, AMaterialThatFailedToParseKeepsItsSort) {
    hxRecordingDeclManager materials;
    declManager = &materials;
    for (const char* name : {"gfx/broken", "gfx/brokenGrey"}) {
        // Made before the load, so the list meets materials already marked as failed. The cast is
        // needed because the lookup returns a const pointer.
        hxMaterial* broken = const_cast<hxMaterial*>(materials.FindMaterial(name, true));
        broken->SetMaterialFlag(hxMaterial::MATERIAL_FLAG_DEFAULTED);
        broken->sort = 4.0f;
    }
    Load("guis/broken.gui", "windowDef Desktop { rect 0,0,640,480\n"
                            " listDef l { rect 0,0,200,94 listname \"rows\" backgroundLine \"gfx/broken\""
                            " backgroundGreyed \"gfx/brokenGrey\" backgroundHover \"gfx/fine\" }\n}\n");
    EXPECT_EQ(materials.SortOf("gfx/broken"), recorders::F(4.0f));
    EXPECT_EQ(materials.SortOf("gfx/brokenGrey"), recorders::F(4.0f));
    // A material without the flag in the same list still gets the GUI sort, so the flag alone
    // makes the difference.
    EXPECT_EQ(materials.SortOf("gfx/fine"), recorders::F(-2.0f));
    // The same order as in the test above: the windows go first, then declManager returns to the
    // fixture's own, before the local materials are destroyed.
    UiManagerLocal().Shutdown();
    UiManagerLocal().Init();
    declManager = &decls;
}

}  // namespace
