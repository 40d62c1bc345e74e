// hxSession: the session that runs maps, menus and demos, as the engine core reaches it. It holds
// only what the core asks of it so far and grows with the session itself; the operations other
// than IsNetworkGame do nothing unless a session overrides them.
#pragma once

struct hxSysEvent;

class hxSession {
public:
    virtual ~hxSession() = default;

    // True while the network server or the network client is active.
    virtual bool IsNetworkGame() const = 0;

    virtual void Init() {}
    virtual void Shutdown() {}
    virtual void Frame() {}
    virtual void RefreshScreen(bool /*outOfSequence*/) {}
    // Acts only while a map loads, at most every 100 ms.
    virtual void PacifierUpdate() {}
    // Ends the running map, demo or game state.
    virtual void Stop() {}
    // The game tic rate of the running network game, in Hz.
    virtual int GameFrameRate() const { return 60; }
    // Applies the named event to a main menu that is already up; false when none is.
    virtual bool ApplyMenuEvent(const char* /*eventName*/) { return false; }
    // Starts the main menu and applies the named event to it.
    virtual void StartMenu(const char* /*eventName*/) {}
    // Every system event other than a console line.
    virtual void ProcessEvent(const hxSysEvent& /*event*/) {}
    // Refreshes the settings the main menu shows.
    virtual void FillMainMenuGuiState() {}
    // The per-frame step of the network menus on a listen server.
    virtual void ApplyMultiplayerSettings() {}
};

// Null until the session starts, and again after it stops.
extern hxSession* session;

// The engine's session: Init makes it the session, Shutdown forgets it.
hxSession& SessionLocal();

// The loading screen's progress update while a map loads; it draws nothing until the session
// shows a loading screen.
void SessionUpdateLoadingScreen();

// The console's "PROC" mark: a compiled map file older than its map was used.
void SetProcOutOfDate(bool outOfDate);
bool ProcOutOfDate();
