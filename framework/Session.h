// hxSession: the session that runs maps, menus and demos, as the engine core reaches it. It holds
// only what the core asks of it so far and grows with the session itself; the operations other
// than IsNetworkGame do nothing unless a session overrides them.
#pragma once

#include "baselib/containers/Dict.h"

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

constexpr int SESSION_MAX_CLIENTS = 32;

// Message box kinds.
enum hxMessageBoxType : int {
    MSG_BOX_OK = 0,
    MSG_BOX_ABORT = 1,
    MSG_BOX_YESNO = 3,
    MSG_BOX_PROMPT = 4,
    MSG_BOX_WAIT = 7,
};

// The engine's session. It holds the server information and the clients' user information,
// runs the network server's map through the game, and prints its message boxes: there is no
// screen to show them on.
class hxSessionLocal final : public hxSession {
public:
    bool IsNetworkGame() const override;
    void Init() override;
    void Shutdown() override;
    void Stop() override;

    // Ends the running map; the game forgets it.
    void HaltSession();
    // Stores the server information and hands it to the game.
    void StoreServerInfo(const hxDict& info);
    // Loads mapName through the game as the server's map, or as the network client's when
    // asClient; false when the game raised an error.
    bool ChangeMap(const char* mapName, bool asClient = false);
    bool MapRunning() const { return mapRunning; }
    // Prints the box; nobody can answer it, so it returns null (dismissed).
    const char* MessageBox(int type, const char* message, const char* title = nullptr, bool wait = false,
                           const char* fire = nullptr);

    hxDict& ServerInfo() { return Dicts().serverInfo; }
    // n in 0..31.
    hxDict& UserInfo(int n) { return Dicts().userInfo[n]; }

private:
    struct hxSessionDicts {
        hxDict serverInfo;
        hxDict userInfo[SESSION_MAX_CLIENTS];
    };
    // Made on first use and never freed: a static's dictionaries would be destroyed after the
    // base library's string pools.
    hxSessionDicts& Dicts() {
        if (dicts == nullptr) dicts = new hxSessionDicts;
        return *dicts;
    }
    hxSessionDicts* dicts = nullptr;
    bool mapRunning = false;
};

// The engine's session: Init makes it the session, Shutdown forgets it.
hxSessionLocal& SessionLocal();

// The loading screen's progress update while a map loads; it draws nothing until the session
// shows a loading screen.
void SessionUpdateLoadingScreen();

// The console's "PROC" mark: a compiled map file older than its map was used.
void SetProcOutOfDate(bool outOfDate);
bool ProcOutOfDate();
