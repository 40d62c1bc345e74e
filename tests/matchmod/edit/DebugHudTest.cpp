// The debug HUD: a page number past 32 switches it off, the map, version and view position
// written with nothing under the crosshair, an empty page for a missing file, list items, the
// scratch page's pairs, published values, and the jump points walked one after another.
#include "framework/console/CVarSystem.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/edit/DebugHud.h"
#include "tests/matchmod/player/PlayerFixture.h"

#include <algorithm>
#include <string>

namespace {

// Runs a debug HUD against the player fixture's GUI manager and reads back what reaches the pages.
// A test puts a page number in g_showDebugHud and calls Update, which chooses the page and opens a
// frame. Writes made inside the frame land on the page at once, while those made after EndFrame or
// ClearMapState collect in PendingState until Draw passes them on. The console variable is shared
// between tests, so tear-down sets it back to 0.
class DebugHudTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
        hud.Reset();
        hud.ClearMapState();
    }
    void TearDown() override {
        g_showDebugHud.SetInteger(0);
        PlayerFixture::TearDown();
    }
    // Page 7 becomes "guis/debug/hud7.gui". The two fallback texts differ so that a failed check
    // tells a GUI that doesn't exist from a key that was not written.
    std::string Page(int number, const char* key) {
        const std::string name = "guis/debug/hud" + std::to_string(number) + ".gui";
        hxStateGui* gui = guis.Gui(name);
        return gui != nullptr ? gui->state.GetString(key, "unset") : "no page";
    }

    wzDebugHud hud;
};

}  // namespace

TEST_F(DebugHudTest, APageNumberPastThirtyTwoSwitchesTheHudOff) {
    // 33 is the first number past the last page, which is the scratch page, 32.
    g_showDebugHud.SetInteger(33);
    hud.Update();
    // Update itself writes the 0 back to the variable, and the checks below show that it neither
    // chose a page nor loaded one.
    EXPECT_EQ(g_showDebugHud.IntegerValue(), 0);
    EXPECT_EQ(hud.CurrentPage(), nullptr);
    EXPECT_EQ(guis.Gui("guis/debug/hud33.gui"), nullptr);
    // Nothing is checked after this: with no current page, Draw only has to return.
    hud.Draw();
}

TEST_F(DebugHudTest, LookingAtNothingStillWritesMapVersionAndViewPosition) {
    hxPlayer* player = SpawnPlayer(hxVec3(1, 2, 3), 0);
    ASSERT_NE(player, nullptr);
    gameLocal.localClientNum = 0;
    gameLocal.mapFileName = "maps/arena.map";
    player->viewAngles = hxAngles(-90.0f, 0.0f, 0.0f);   // up, into the open
    g_showDebugHud.SetInteger(1);
    hud.Update();
    ASSERT_NE(hud.CurrentPage(), nullptr);
    EXPECT_EQ(guis.lookups.back(), "guis/debug/hud1.gui");
    EXPECT_EQ(Page(1, "mapname"), "maps/arena.map");
    EXPECT_NE(Page(1, "version"), "unset");
    // The position is written with up to two decimals and no trailing zeros, so (1, 2, 3) reads "1
    // 2 3".
    EXPECT_EQ(Page(1, "viewpos"), player->physics->OriginOf(0).ToString(2));
    EXPECT_EQ(Page(1, "viewpos"), "1 2 3");
    // With no entity in view its keys are left out altogether, not written as empty text.
    EXPECT_EQ(Page(1, "entityNumber"), "unset");
    EXPECT_EQ(hud.ShownEntity(), nullptr);
    delete player;
}

TEST_F(DebugHudTest, AMissingPageFileGivesAnEmptyPageThatIsKeptAndNotLookedUpAgain) {
    guis.missing.insert("guis/debug/hud7.gui");
    gameLocal.mapFileName = "maps/arena.map";
    g_showDebugHud.SetInteger(7);
    hud.Update();
    hxUserInterface* page = hud.CurrentPage();
    ASSERT_NE(page, nullptr);
    // newGuis counts the blank GUI made in place of the missing file. It takes state like a loaded
    // one, as the map name and the list item show.
    EXPECT_EQ(guis.newGuis, 1);
    EXPECT_STREQ(page->StateText("mapname"), "maps/arena.map");
    hud.AddListItem("enemies", "grunt");
    EXPECT_STREQ(page->StateText("enemiesCount"), "1");
    hud.Draw();
    hud.EndFrame();

    // Further frames, and coming back from another page, reuse it without a new look-up.
    hud.Update();
    g_showDebugHud.SetInteger(1);
    hud.Update();
    g_showDebugHud.SetInteger(7);
    hud.Update();
    EXPECT_EQ(hud.CurrentPage(), page);
    EXPECT_EQ(guis.newGuis, 1);
    // Page 7 was shown in three of the four updates so far, yet its file was asked for once.
    EXPECT_EQ(std::count(guis.lookups.begin(), guis.lookups.end(), "guis/debug/hud7.gui"), 1);

    // A new map drops the empty page: the file is looked for again.
    hud.ClearMapState();
    // The file now exists, so the update after the map change can load it in place of the blank
    // page.
    guis.missing.clear();
    hud.Update();
    EXPECT_EQ(guis.lookups.back(), "guis/debug/hud7.gui");
    EXPECT_EQ(hud.CurrentPage(), guis.Gui("guis/debug/hud7.gui"));
}

TEST_F(DebugHudTest, ListItemsCountUpOnThePage) {
    g_showDebugHud.SetInteger(4);
    hud.Update();
    hud.AddListItem("enemies", "grunt");
    hud.AddListItem("enemies", "tank");
    // Items are numbered from 0 while the count is a total, so two calls give items 0 and 1 and a
    // count of 2.
    EXPECT_EQ(Page(4, "enemies_item_0"), "grunt");
    EXPECT_EQ(Page(4, "enemies_item_1"), "tank");
    EXPECT_EQ(Page(4, "enemiesCount"), "2");
}

TEST_F(DebugHudTest, TheScratchPageShowsItsPairsAsNumberedKeysAndValues) {
    g_showDebugHud.SetInteger(wzDebugHud::SCRATCH_PAGE);
    hud.Update();
    hxStateGui* page = guis.Gui("guis/debug/hud32.gui");
    ASSERT_NE(page, nullptr);
    // Starts from an empty state, so that no key already on the page shifts the numbering of the
    // two pairs.
    page->state.Clear();
    page->state.Set("alpha", "1");
    page->state.Set("beta", "two");
    hud.Draw();
    EXPECT_EQ(Page(32, "scratchKey_item_0"), "alpha");
    EXPECT_EQ(Page(32, "scratchValue_item_0"), "1");
    EXPECT_EQ(Page(32, "scratchKey_item_1"), "beta");
    EXPECT_EQ(Page(32, "scratchValue_item_1"), "two");
    // Draw replaces the raw pairs with the numbered entries, so the key itself is gone from the
    // page.
    EXPECT_EQ(Page(32, "alpha"), "unset");
}

TEST_F(DebugHudTest, WritesBetweenFramesWaitForTheDrawAndPublishedValuesReadBack) {
    g_showDebugHud.SetInteger(5);
    hud.Update();
    // Closes the frame, which sends the next write to the pending state and not to the page.
    hud.EndFrame();
    hud.SetStateInt("frames", 12);
    EXPECT_EQ(Page(5, "frames"), "unset");
    EXPECT_STREQ(hud.PendingState().GetString("frames"), "12");
    hud.Draw();
    EXPECT_EQ(Page(5, "frames"), "12");

    // Reading a name nobody has published is allowed and gives 0 or an empty string.
    EXPECT_EQ(hud.GetInt("never_published"), 0);
    EXPECT_STREQ(hud.GetString("never_published"), "");
    // Published values can be read straight away, with no Update or Draw in between.
    hud.SetScratchInt("ai_thinkCount", 3);
    hud.SetScratchFloat("ms", 1.5f);
    EXPECT_EQ(hud.GetInt("ai_thinkCount"), 3);
    EXPECT_FLOAT_EQ(hud.GetFloat("ms"), 1.5f);
}

TEST_F(DebugHudTest, WritesAfterTheMapIsClearedWaitForTheNextFrame) {
    g_showDebugHud.SetInteger(5);
    // A frame that never reached its end, as a game error leaves it.
    hud.Update();
    // Clearing the map also closes the open frame. Otherwise the write below would still go
    // straight to a page of the old map.
    hud.ClearMapState();
    hud.SetStateInt("snap_ents", 12);
    EXPECT_STREQ(hud.PendingState().GetString("snap_ents"), "12");
}

TEST_F(DebugHudTest, NextJumpPointWalksTheWholeListAndPreviousWalksBack) {
    hxPlayer* player = SpawnPlayer(hxVec3(0, 0, 1), 0);
    ASSERT_NE(player, nullptr);
    gameLocal.localClientNum = 0;
    const float xs[] = {100, 200, 300};
    hud.AddJumpPoint("first", hxVec3(xs[0], 0, 1), hxAngles(0, 0, 0));
    hud.AddJumpPoint("second", hxVec3(xs[1], 0, 1), hxAngles(0, 0, 0));
    hud.AddJumpPoint("third", hxVec3(xs[2], 0, 1), hxAngles(0, 0, 0));
    // Four steps over three points give the indices 0, 1, 2, 0: the first step lands on the first
    // point, and the fourth wraps round to it.
    for (int step = 0; step < 4; step++) {
        SCOPED_TRACE(step);
        hud.JumpToNext();
        EXPECT_EQ(hud.CurrentJumpPoint(), step % 3);
        EXPECT_NEAR(player->physics->OriginOf(0).x, xs[step % 3], 0.01f);
    }
    // The loop ended on index 0, so going back wraps to the last point, 2.
    hud.JumpToPrevious();
    EXPECT_EQ(hud.CurrentJumpPoint(), 2);
    // Names are matched without regard to case.
    hud.JumpToNamed("SECOND");
    EXPECT_EQ(hud.CurrentJumpPoint(), 1);
    // An index past the end and an unknown name are both ignored, so the current point stays at 1.
    hud.JumpTo(7);
    hud.JumpToNamed("nowhere");
    EXPECT_EQ(hud.CurrentJumpPoint(), 1);
    delete player;
}
