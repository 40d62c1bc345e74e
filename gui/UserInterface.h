// hxUserInterfaceManager and hxUserInterface: the GUI manager as the engine core and the game
// reach it: start, stop, the GUI time, GUIs found by name with their state dictionaries and the
// state changes they are told of, and the HUD icons that GUI texts draw inline. No GUI file is
// read or drawn yet.
#pragma once

#include "baselib/containers/Dict.h"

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
    // An input event at that time (the interactive cursor's moves); the command it asks the
    // caller to run, "" for none. No window reads input yet, so the base asks none.
    virtual const char* ProcessEvent(const hxSysEvent*, int) { return ""; }
    // Where the text breaks in the named window: the index of the last space before the break
    // and of the last character that fits, both left at -1 when the whole text fits. No window
    // measures text yet, so the base lets everything fit.
    virtual void FindTextBreak(const char* window, const char* text, int& lastSpace, int& lastFit) {
        (void)window;
        (void)text;
        lastSpace = -1;
        lastFit = -1;
    }
};

class hxUserInterfaceManager {
public:
    virtual ~hxUserInterfaceManager() = default;

    virtual void Init() = 0;
    virtual void Shutdown() = 0;
    virtual void SetTime(int milliseconds) = 0;
    virtual int Time() const = 0;

    // The GUI of that file name, made on its first look-up and kept by the manager; a unique one
    // (needUnique or forceUnique) is a GUI of its own with its own state.
    virtual hxUserInterface* LookupGui(const char* name, bool autoLoad = false, bool needUnique = false,
                                       bool forceUnique = false) = 0;
    // Registers the HUD icon of that name: its material and four integers (-1 when not given).
    virtual void DrawGuiText(const char* iconName, const char* materialName, int a, int b, int c, int d) = 0;
};

// The engine's GUI manager; always set.
extern hxUserInterfaceManager* uiManager;
