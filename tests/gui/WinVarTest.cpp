// Window variables: text forms, state-key views and their indirection.
#include "gui/WinVar.h"

#include <gtest/gtest.h>

namespace {

// Exercises window variables without loading a GUI: each takes text, gives back its value and,
// when bound to a state key, reads and writes through the dictionary. Commas in a vector are
// optional on input; the text that comes back has blanks and two decimals.
TEST(WinVarTest, VectorTextsWithAndWithoutCommas) {
    for (const char* text : {"1,0,0,1", "1 0 0 1"}) {
        hxWinVec4 v;
        v.SetText(text);
        EXPECT_EQ(v.Value(), hxVec4(1.0f, 0.0f, 0.0f, 1.0f)) << text;
        EXPECT_STREQ(v.Text(), "1.00 0.00 0.00 1.00");
    }
    hxWinVec4 partial;
    partial.SetVector(hxVec4(5.0f, 6.0f, 7.0f, 8.0f));
    // Two numbers replace only the first two parts; 7 and 8 stay as they were.
    partial.SetText("1 2");
    EXPECT_EQ(partial.Value(), hxVec4(1.0f, 2.0f, 7.0f, 8.0f));
}

TEST(WinVarTest, FloatViews) {
    hxWinInt i;
    i.SetText("42");
    hxWinBool b;
    b.SetText("7");
    hxWinStr s;
    s.SetText("x");
    hxWinFloat f;
    f.SetText("2.5");
    // Only the float variable gives its number. An integer of 42 reads as 0, the text "x" as 1,
    // and a boolean set from "7" as 1.
    const struct {
        const hxWinVar* var;
        float value;
    } cases[] = {{&i, 0.0f}, {&b, 1.0f}, {&s, 1.0f}, {&f, 2.5f}};
    for (const auto& c : cases) EXPECT_EQ(c.var->FloatValue(), c.value);
}

TEST(WinVarTest, IndirectKeysFollowTheirPointer) {
    hxDict state;
    // A stand-alone view: bound by hand to the dictionary as a window's "gui::" text would.
    struct View : hxWinStr {
        // Deriving from the variable gives access to the members that tie it to a dictionary.
        void BindTo(hxDict* dict, const char* key) {
            stateDict = dict;
            name = key;
        }
    } view;
    view.BindTo(&state, "*sel");
    view.SetText("lost");   // sel is missing: nothing is written
    EXPECT_EQ(state.Count(), 0);
    state.Set("sel", "row2");
    state.Set("row2", "picked");
    // The star sends the view through sel to row2, and Refresh fetches the text found there.
    view.Refresh();
    EXPECT_STREQ(view.Text(), "picked");
    view.SetText("changed");
    EXPECT_STREQ(state.GetString("row2"), "changed");
}

TEST(WinVarTest, AnEmptyBackgroundHasNoMaterial) {
    hxWinBackground background;
    // Any address that is not null will do; it is never followed and only shows that SetText
    // clears the slot.
    const hxMaterial* material = reinterpret_cast<const hxMaterial*>(&background);
    background.SetMaterialSlot(&material);
    background.SetText("");
    EXPECT_EQ(material, nullptr);
}

}  // namespace
