// hxSession: the session that runs maps, menus, demos and the loading screen, as every engine
// subsystem reaches it. The operations are in the order of the interface contract; the session
// itself is hxSessionLocal (SessionLocal.h); an operation a session does not override does
// nothing and answers its empty value.
#pragma once

#include "baselib/containers/Dict.h"

class hxDemoFile;
class hxRenderWorld;
class hxStr;
class hxUserInterface;
struct hxSysEvent;
struct hxBackgroundDownload;

// The handler of a GUI without one of its own: non-zero when it took the command.
using hxGuiCommandHandler = int (*)(const char* command);

// Message box kinds.
enum hxMsgBoxKind : int {
    MSGBOX_SINGLE_A = 0,
    MSGBOX_SINGLE_B = 1,
    MSGBOX_PAIR_A = 2,
    MSGBOX_PAIR_B = 3,
    MSGBOX_PROMPT = 4,
    MSGBOX_NOBUTTON = 6,
    MSGBOX_WAIT = 7,
};

class hxSession {
public:
    virtual ~hxSession() = default;

    virtual void Init() {}
    virtual void Shutdown() {}
    // Stops the running map, the demos and the network roles.
    virtual void HaltSession() {}
    virtual void RefreshScreen(bool /*outOfSequence*/) {}
    // Keeps the loading screen and the network alive while a map loads, at most every 100 ms.
    virtual void LoadPacifier() {}
    virtual void BeginNewGame(const char* /*mapName*/) {}
    virtual bool IsMapSpawned() const { return false; }
    virtual bool IsRestoringSave() const { return false; }
    virtual hxRenderWorld* RenderWorld() const { return nullptr; }
    virtual void Frame() {}
    // True while the network server or the network client is active.
    virtual bool IsNetworkGame() const = 0;
    virtual int GameFrameRate() const { return 60; }
    // Every system event other than a console line; true when something took it.
    virtual bool DispatchSysEvent(const hxSysEvent* /*event*/) { return false; }
    virtual void StartMultiplayerMenu(const char* /*eventName*/) {}
    // Opens the warning screen; false when there is none (the caller opens the main menu).
    virtual bool StartMultiplayerMenuAlt(const char* /*eventName*/) { return false; }
    virtual void SetGUI(hxUserInterface* /*gui*/, hxGuiCommandHandler /*handler*/) {}
    virtual hxUserInterface* ActiveGui() const { return nullptr; }
    // The sound world to make current: 0 none, 1 the game's, 2 the main menu's, 3 an editor's.
    virtual int ChooseSoundWorld(bool /*wanted*/, bool* /*mainMenuActive*/) { return 0; }
    virtual const char* KeysForBinding(const char* /*commandText*/) { return nullptr; }
    virtual void GuiFrameEvents() {}
    // The text or command of the button that closed a waiting box; null when it was refused,
    // stopped or does not wait. Valid until the next box.
    virtual const char* MessageBox(int /*kind*/, const char* /*message*/, const char* /*title*/ = nullptr, bool /*wait*/ = false,
                                   const char* /*fireFirst*/ = nullptr, const char* /*fireSecond*/ = nullptr,
                                   bool /*network*/ = false) { return nullptr; }
    virtual void CloseMessageBox() {}
    virtual void DownloadProgressBox(hxBackgroundDownload* /*download*/, const char* /*title*/, int /*progressFrom*/,
                                     int /*progressTo*/) {}
    // Milliseconds of stall that the next frame skips instead of catching up.
    virtual void AddTimeOffset(int /*ms*/) {}
    virtual void SetStatsPromptPending(bool /*pending*/) {}
    virtual bool StatsPromptPending() const { return false; }
    virtual void ComposeMapTitle(hxStr& /*out*/) {}
    virtual int DemoCounter() const { return 0; }
    virtual void InitMpSettingsGui() {}
    virtual void SetLoadingInfo(const char* /*text*/) {}
    virtual void UpdateLoadIcons(const char* /*image*/) {}
    virtual void FillMainMenuGuiState() {}
    virtual void StoreServerInfo(const hxDict* /*serverInfo*/) {}
    virtual void ExitGuiChat() {}
    virtual void LoadUberMessageGui() {}

    // The per-frame step the common frame runs in place of Frame while a network game runs on a
    // process with a window (a listen server or a connected client).
    virtual void ApplyMultiplayerSettings() {}
    // The render demo being recorded, of the session's render world; null while none is.
    virtual hxDemoFile* RenderDemoBeingWritten() const { return nullptr; }

    // The name image loads and prints know the pacifier by.
    void PacifierUpdate() { LoadPacifier(); }
};

// Null until the session starts, and again after it stops.
extern hxSession* session;

constexpr int SESSION_MAX_CLIENTS = 32;

// The loading screen's progress update while a map loads (the collision loader's calls).
void SessionUpdateLoadingScreen();

