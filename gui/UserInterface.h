// hxUserInterfaceManager and hxUserInterface: the GUI manager as the engine core and the game
// reach it: start, stop, the GUI time, GUIs loaded from ".gui" files and found by name with their
// state dictionaries, the state changes and input they are told of, their drawing, and the HUD
// icons that GUI texts draw inline. List windows keep their rows in the state (gui/ListGUI.h).
#pragma once

#include "baselib/containers/Dict.h"
#include "baselib/containers/List.h"
#include "baselib/math/Vector.h"
#include "baselib/text/Str.h"
#include "gui/ListGUI.h"

#include <cstdint>
#include <cstdio>

class hxFile;
struct hxSysEvent;

class hxUserInterface {
public:
    virtual ~hxUserInterface() = default;

    // The GUI's file name.
    virtual const char* SourceName() const = 0;
    virtual void SetStateText(const char* key, const char* value) = 0;
    virtual void SetStateFlag(const char* key, bool value) = 0;
    virtual void SetStateInteger(const char* key, int value) = 0;
    virtual void SetStateReal(const char* key, float value) = 0;
    virtual void RemoveStateKey(const char* key) = 0;
    // "" for a key the state does not hold.
    virtual const char* StateText(const char* key) const = 0;
    virtual const hxDict& State() const = 0;
    // Hands the named event to the GUI's desktop window.
    virtual void ForwardNamedEvent(const char* eventName) = 0;
    // The state changed at that time: the windows hear of it (the desktop takes the redraw
    // flag), and the "noninteractive" key decides the interactive flag again.
    virtual void SetActive(int time, bool redraw) = 0;
    // Sets the GUI time and tells the desktop that the state changed.
    virtual void NotifyStateChanged(int time) = 0;
    virtual bool IsInteractive() const = 0;
    // The time of the last state change it heard of.
    virtual int StateTime() const = 0;
    // An input event at that time; the command it asks the caller to run, "" for none. When
    // `updateVisuals` is given it tells whether the GUI's look changed, so that the entity that
    // shows it can present it again.
    virtual const char* ProcessEvent(const hxSysEvent*, int, bool* updateVisuals = nullptr) {
        if (updateVisuals != nullptr) *updateVisuals = false;
        return "";
    }
    // Fills the key names of the GUI's binding windows.
    virtual void RefreshBindNames() {}

    // Where the text breaks in the named window: the index of the last space before the break
    // and of the last character that fits, both left at -1 when the whole text fits. The base
    // measures nothing and lets everything fit.
    virtual void FindTextBreak(const char* window, const char* text, int& lastSpace, int& lastFit) {
        (void)window;
        (void)text;
        lastSpace = -1;
        lastFit = -1;
    }

    // Draws the GUI at that time.
    virtual void DrawFrame(int) {}

    // The state changed at that time: the same notice as SetActive, under the name the match uses.
    void ApplyStateChange(int time, bool redraw) { SetActive(time, redraw); }
    // The light colour the GUI's desktop casts: red, green, blue and a scale; white without one.
    virtual hxVec4 DesktopRect() const { return hxVec4(1.0f, 1.0f, 1.0f, 1.0f); }
    // The GUI opens (true) or closes at that time; the base keeps only whether it is open.
    virtual void SetActivated(bool activate, int time) {
        (void)time;
        activated = activate;
    }
    // The same, answering the commands the GUI's activation scripts produced ("" for none).
    virtual const char* Activate(bool activate, int time) {
        SetActivated(activate, time);
        return "";
    }
    bool IsActivated() const { return activated; }

    // The cursor in the 640 x 480 virtual screen.
    virtual void PlaceCursor(float, float) {}
    // The GUI's own state in a save game; false when it could not be written or read. A GUI
    // without state of its own writes and reads nothing.
    virtual bool SaveStateToSaveGame(hxFile*) const { return true; }
    virtual bool LoadStateFromSaveGame(hxFile*) { return true; }
    // Whether the manager made it a GUI of its own rather than the shared one of its name.
    virtual bool IsUniqueGui() const { return false; }
    // Sets window flags on the desktop (a loading screen made a menu GUI while it waits).
    virtual void AddDesktopFlags(uint32_t flags) { (void)flags; }
    // Something the GUI's entity targets fired it at that time: its windows run their
    // onTrigger scripts. A GUI without windows has none to run.
    virtual void Trigger(int time) { (void)time; }
    // The key's value as a decimal number, the default text's when the key is missing.
    int StateInteger(const char* key, const char* defaultText = "0") const { return State().GetInt(key, defaultText); }
    // Four components with two decimals.
    void SetStateVector4(const char* key, const hxVec4& v) {
        char text[128];
        std::snprintf(text, sizeof(text), "%.2f %.2f %.2f %.2f", v.x, v.y, v.z, v.w);
        SetStateText(key, text);
    }
    // Removes every state key.
    void ClearState() {
        while (State().Count() > 0) {
            const hxStr key(State().PairAt(0)->Key());
            RemoveStateKey(key.Text());
        }
    }

private:
    bool activated = false;
};

class hxUserInterfaceManager {
public:
    virtual ~hxUserInterfaceManager() = default;

    virtual void Init() = 0;
    virtual void Shutdown() = 0;
    virtual void SetTime(int milliseconds) = 0;
    virtual int Time() const = 0;

    // The GUI of that file name, made on its first look-up and kept by the manager. needUnique
    // asks for a GUI of its own with its own state (one that takes input or is exclusive is never
    // handed out again); forceShared hands out a loaded one of that name whatever it is, and
    // never marks a new one exclusive.
    virtual hxUserInterface* LookupGui(const char* name, bool autoLoad = false, bool needUnique = false,
                                       bool forceShared = false) = 0;
    // Registers the HUD icon of that name: its material and four integers (-1 when not given).
    virtual void DrawGuiText(const char* iconName, const char* materialName, int a, int b, int c, int d) = 0;
    // A list object for a list window, and its return; the caller configures it (gui/ListGUI.cpp).
    virtual hxListGUI* NewListGui();
    virtual void FreeListGui(hxListGUI* list);

    // Level loads: the used marks are cleared at the start and GUIs not used are freed at the
    // end; reloading re-reads GUI files (all of them, or the changed ones).
    virtual void StartGuiLevelLoad() {}
    virtual void FinishGuiLevelLoad() {}
    virtual void ReloadGuis(bool /*all*/) {}
    // Loads a GUI file into a new GUI kept by the manager, so a precache list warms it.
    virtual void TouchGui(const char* /*name*/) {}
    // Writes "touchGui %s" for each GUI in use, for a precache file.
    virtual void WriteGuiList(hxFile* /*file*/) {}
    // A new empty GUI in no list of the manager: the caller owns it and deletes it.
    virtual hxUserInterface* NewGui() = 0;
};

// The engine's GUI manager; always set.
extern hxUserInterfaceManager* uiManager;
