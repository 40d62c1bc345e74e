// The list GUI: rows published as state keys, identifiers that repeat after a removal, stale
// keys of vanished rows, the selection clamp and the selected row's text and identifier.
#include "gui/ListGUILocal.h"
#include "gui/UserInterfaceLocal.h"
#include "tests/support/StateGui.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks what a list publishes into its GUI's state after each change. SetUp binds the list to a
// recording GUI under the prefix "maps"; a test then changes the list and reads the "maps_..."
// keys back, or counts the activations that publishing leaves behind. Selections travel the other
// way too: a test writes them as keys and the list reads them.
class ListGUITest : public ::testing::Test {
protected:
    void SetUp() override { list.Configure(&gui, "maps"); }
    std::string Key(const char* key) const {
        return gui.state.FindKey(key) != nullptr ? gui.state.GetString(key) : "<none>";
    }

    // Declared before the list that is given its address, so it is destroyed after it.
    hxStateGui gui;
    hxListGUILocal list;
};

TEST_F(ListGUITest, ConfigurePublishesNothingAndEveryChangePublishes) {
    EXPECT_EQ(gui.state.Count(), 0);
    EXPECT_TRUE(gui.activations.empty());
    list.PushItem("alpha");
    list.PushItem("beta", true);
    EXPECT_EQ(Key("maps_item_0"), "alpha");
    EXPECT_EQ(Key("maps_item_1"), "beta");
    EXPECT_EQ(Key("maps_item_0_greyed"), "<none>");
    EXPECT_EQ(Key("maps_item_1_greyed"), "1");
    ASSERT_EQ(gui.activations.size(), 2u);
    EXPECT_NE(gui.activations[0].find(" quiet"), std::string::npos);
}

TEST_F(ListGUITest, IdentifiersRepeatAfterARemovalAndActOnTheFirstRow) {
    list.PushItem("a");
    list.PushItem("b");
    list.PushItem("c");
    // Leaves "b" with identifier 1 and "c" with 2, so the row count is 2 when "d" is pushed.
    EXPECT_TRUE(list.RemoveItem(0));
    list.PushItem("d");   // identifier 2, as "c" has
    EXPECT_EQ(list.ItemCount(), 3);
    // Finds the first row with identifier 2, which is "c" in row 1, and replaces its text; "d" in
    // row 2 is left alone.
    list.AddItem(2, "C", true);
    EXPECT_EQ(Key("maps_item_1"), "C");
    EXPECT_EQ(Key("maps_item_2"), "d");
    // The existing row kept its flag whatever was passed.
    EXPECT_EQ(Key("maps_item_1_greyed"), "<none>");
    // Takes out only the first of the two rows with identifier 2, so "d" moves up to row 1.
    EXPECT_TRUE(list.RemoveItem(2));
    EXPECT_EQ(Key("maps_item_0"), "b");
    EXPECT_EQ(Key("maps_item_1"), "d");
    EXPECT_FALSE(list.RemoveItem(7));
    EXPECT_EQ(list.ItemCount(), 2);
}

TEST_F(ListGUITest, VanishedRowsAreBlankedAndStaleGreyedKeysStay) {
    list.PushItem("a");
    list.PushItem("b");
    list.PushItem("c", true);
    EXPECT_TRUE(list.RemoveItem(0));
    EXPECT_EQ(Key("maps_item_0"), "b");
    EXPECT_EQ(Key("maps_item_1"), "c");
    EXPECT_EQ(Key("maps_item_2"), "");
    EXPECT_EQ(Key("maps_item_1_greyed"), "1");
    EXPECT_EQ(Key("maps_item_2_greyed"), "1");   // beyond the last row: not touched
    list.ClearItems();
    EXPECT_EQ(Key("maps_item_0"), "");
    EXPECT_EQ(Key("maps_item_1"), "");
}

TEST_F(ListGUITest, PublicationClampsTheSelectionOnlyWhenRowsExist) {
    gui.state.Set("maps_sel_0", "5");
    // With no rows there is no last index to clamp to, so the 5 stays.
    list.ClearItems();
    EXPECT_EQ(Key("maps_sel_0"), "5");
    list.PushItem("a");
    list.PushItem("b");
    list.PushItem("c");
    // Set again because the pushes clamped the earlier 5. Replacing a row's text publishes too,
    // and brings 5 down to the last of three rows, 2.
    gui.state.Set("maps_sel_0", "5");
    list.AddItem(0, "A");   // three rows still
    EXPECT_EQ(Key("maps_sel_0"), "2");
    list.SelectItem(1);
    EXPECT_EQ(Key("maps_sel_0"), "1");
}

TEST_F(ListGUITest, SelectedItemCopiesThePublishedTextAndRecordsTheIdentifier) {
    list.AddItem(40, "forty");
    list.AddItem(41, "100%");
    const struct {
        const char* selection;
        int n;
        // The size counts the terminator: "100%" with size 3 becomes "10", and size 1 leaves an
        // empty string.
        int size;
        int id;
        const char* text;
    } cases[] = {{"1", 0, 16, 41, "100%"}, {"1", 0, 3, 41, "10"}, {"0", 0, 1, 40, ""},
                 {"7", 0, 16, -1, ""},     {"-1", 0, 16, -1, ""}, {nullptr, 1, 16, -1, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selection != nullptr ? c.selection : "missing");
        // Otherwise an identifier recorded by an earlier case would pass for this one's.
        gui.state.Delete("maps_selid_0");
        if (c.selection != nullptr) gui.state.Set("maps_sel_0", c.selection);
        char text[16] = "junk";
        EXPECT_EQ(list.SelectedItem(text, c.size, c.n), c.id);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(Key("maps_selid_0"), c.id >= 0 ? std::to_string(c.id) : "<none>");
    }
}

TEST_F(ListGUITest, SelectionCountReadsWhatTheListWindowWrote) {
    EXPECT_EQ(list.SelectionCount(), 0);
    gui.state.Set("maps_numsel", "3");
    EXPECT_EQ(list.SelectionCount(), 3);
}

TEST_F(ListGUITest, HeldUpdatesPublishOnceWhenEnabledAgain) {
    list.SetUpdatesEnabled(false);
    list.PushItem("a");
    list.PushItem("b");
    EXPECT_EQ(Key("maps_item_0"), "<none>");
    EXPECT_TRUE(gui.activations.empty());
    list.SetUpdatesEnabled(true);
    EXPECT_EQ(Key("maps_item_1"), "b");
    EXPECT_EQ(gui.activations.size(), 1u);
}

TEST_F(ListGUITest, WithoutAnInterfaceNothingIsPublished) {
    hxListGUILocal unbound;
    unbound.ClearItems();
    unbound.PushItem("a");   // skipped publication instead of a null interface
    EXPECT_FALSE(unbound.HasGui());
    EXPECT_EQ(unbound.SelectedItem(), -1);
    list.PushItem("a");
    const size_t published = gui.activations.size();
    // Drops the interface and the rows without publishing, so the activation count and the old row
    // text stay as they were.
    list.ShutdownList();
    EXPECT_FALSE(list.HasGui());
    EXPECT_EQ(list.ItemCount(), 0);
    EXPECT_EQ(gui.activations.size(), published);
    EXPECT_EQ(Key("maps_item_0"), "a");
}

TEST(ListGUIManagerTest, TheManagerHandsOutEngineLists) {
    hxListGUI* list = UiManagerLocal().NewListGui();
    ASSERT_NE(dynamic_cast<hxListGUILocal*>(list), nullptr);
    EXPECT_FALSE(list->HasGui());
    UiManagerLocal().FreeListGui(list);
}

}  // namespace
