// The GUI editor's view into window trees (wzWindowEdit) and the one binding routine every
// window variable shares (wzVarEdit); each has one object for the whole run.
#pragma once

class hxWinVar;
class hxWindow;

class wzWindowEdit {
public:
    virtual ~wzWindowEdit() = default;
    // The full child at that entry, null for a simple one; the caller keeps the index in range.
    virtual hxWindow* ChildAt(hxWindow* window, int index) = 0;
    // The entry holding the child, -1 when none.
    virtual int ChildIndex(hxWindow* window, const hxWindow* child) = 0;
    // Full and simple children.
    virtual int ChildCount(hxWindow* window) = 0;
    // Operations of the editor itself; nothing in the program calls them.
    virtual void EditorHookA() {}
    virtual void EditorHookB() {}
    virtual void EditorHookC() {}
    virtual void EditorHookD() {}
    // The event script's keyword; the caller keeps the index within 0 to 28.
    virtual const char* ScriptName(int index) = 0;
    virtual void EditorHookE() {}
    virtual void EditorHookF() {}
};

class wzVarEdit {
public:
    virtual ~wzVarEdit() = default;
    // "gui::key" makes the variable a view of the owner GUI's state key; any other text is its value.
    virtual void Bind(hxWinVar* var, const char* text, hxWindow* owner) = 0;
};

extern wzWindowEdit* windowEdit;
extern wzVarEdit* varEdit;
