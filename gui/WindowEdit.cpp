// The editing interfaces' one implementation each, made statically so that they exist before
// any window or variable does.
#include "gui/WindowEdit.h"

#include "gui/Window.h"

#include <cstring>

// Each call goes straight to the window it is handed, so the object keeps no state and one serves
// every tree.
class wzWindowEditLocal final : public wzWindowEdit {
public:
    hxWindow* ChildAt(hxWindow* window, int index) override {
        // An entry for a simple child has a null win, so null means either that or no entry.
        hxChildEntry* entry = window->ChildAt(index);
        return entry != nullptr ? entry->win : nullptr;
    }
    int ChildIndex(hxWindow* window, const hxWindow* child) override { return window->ChildIndex(child); }
    int ChildCount(hxWindow* window) override { return window->ChildCount(); }
    const char* ScriptName(int index) override {
        // Any index outside the table, such as -1, gives an empty string instead of a read past
        // its ends.
        return index >= 0 && index < HX_SCRIPT_COUNT ? WINDOW_EVENT_NAMES[index] : "";
    }
};

class wzVarEditLocal final : public wzVarEdit {
public:
    void Bind(hxWinVar* var, const char* text, hxWindow* owner) override { var->BindBase(text, owner); }
};

namespace {
wzWindowEditLocal windowEditLocal;
wzVarEditLocal varEditLocal;
}  // namespace

wzWindowEdit* windowEdit = &windowEditLocal;
wzVarEdit* varEdit = &varEditLocal;
