// hxListGUI: the game module's way to fill a list window of a user interface: rows of text, a
// numeric identifier and a greyed flag, published as the interface's state keys under a list
// name. The slot order is part of the contract with the game module.
#pragma once

class hxUserInterface;

class hxListGUI {
public:
    virtual ~hxListGUI() = default;
    // Binds the list to the interface under the name; publishes nothing.
    virtual void Configure(hxUserInterface* gui, const char* name) = 0;
    // Replaces the text of the row with that identifier (its greyed flag stays), else appends one.
    virtual void AddItem(int id, const char* text, bool greyed = false) = 0;
    // Appends a row whose identifier is the number of rows before it.
    virtual void PushItem(const char* text, bool greyed = false) = 0;
    // Removes the first row with that identifier; false when there is none.
    virtual bool RemoveItem(int id) = 0;
    virtual void ClearItems() = 0;
    virtual int ItemCount() const = 0;
    // The identifier of the n-th selected row, -1 for none; its published text goes to the buffer.
    virtual int SelectedItem(char* text = nullptr, int size = 0, int n = 0) = 0;
    virtual void SelectItem(int position) = 0;
    virtual int SelectionCount() const = 0;
    virtual bool HasGui() const = 0;
    // Off, changes wait; on again, they are published at once.
    virtual void SetUpdatesEnabled(bool enabled) = 0;
    // Unbinds the interface and empties the rows without publishing.
    virtual void ShutdownList() = 0;
};
