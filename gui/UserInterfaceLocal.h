// hxUserInterfaceLocal and hxUserInterfaceManagerLocal: a loaded ".gui" file with its desktop
// window tree, state, cursor and command texts, and the manager that loads, shares and frees them.
#pragma once

#include "gui/DeviceContext.h"
#include "gui/UserInterface.h"
#include "gui/Window.h"

#include <vector>

class hxDemoFile;
class hxFile_Memory;
class hxUserInterfaceManagerLocal;

class hxUserInterfaceLocal final : public hxUserInterface {
public:
    hxUserInterfaceLocal();
    ~hxUserInterfaceLocal() override;

    const char* SourceName() const override { return source.Text(); }
    void SetStateText(const char* key, const char* value) override { state.Set(key, value); }
    void SetStateFlag(const char* key, bool value) override { state.Set(key, value ? "1" : "0"); }
    void SetStateInteger(const char* key, int value) override { state.SetInt(key, value); }
    void SetStateReal(const char* key, float value) override;
    void RemoveStateKey(const char* key) override { state.Delete(key); }
    const char* StateText(const char* key) const override { return state.GetString(key); }
    const hxDict& State() const override { return state; }
    void ForwardNamedEvent(const char* eventName) override;
    // The state changed: the desktop hears of it; "noninteractive" decides the input flag again.
    void SetActive(int time, bool redraw) override { NotifyStateChangedAt(time, redraw); }
    void NotifyStateChanged(int time) override { NotifyStateChangedAt(time, false); }
    bool IsInteractive() const override { return acceptsInput; }
    int StateTime() const override { return time; }
    const char* ProcessEvent(const hxSysEvent* event, int time, bool* updateVisuals = nullptr) override;
    void RefreshBindNames() override;
    void FindTextBreak(const char* window, const char* text, int& lastSpace, int& lastFit) override;
    void DrawFrame(int time) override;
    hxVec4 DesktopRect() const override { return LightColor(); }
    void SetActivated(bool activate, int time) override;
    void PlaceCursor(float x, float y) override {
        cursorX = x;
        cursorY = y;
    }

    const char* DesktopComment() const { return desktop != nullptr ? desktop->Comment() : ""; }
    bool AcceptsInput() const { return acceptsInput; }
    void SetAcceptsInput(bool value) { acceptsInput = value; }
    bool IsExclusiveGui() const { return uniqued; }
    bool IsUniqueGui() const override { return uniqued; }
    void AddDesktopFlags(uint32_t flags) override;
    void SetExclusiveGui(bool value) { uniqued = value; }
    bool LoadFromFile(const char* name, bool rebuild = true, bool cache = true);
    // Loads the GUI from text already in memory, as a file of that name would.
    bool LoadFromText(const char* name, const char* text, int length, bool rebuild = true);
    const char* Activate(bool activate, int time) override;
    void DrawMouseCursor();
    hxDict& StateDict() { return state; }
    hxVec4 LightColor() const;
    hxWindow* Desktop() const { return desktop; }
    void NotifyStateChangedAt(int t, bool redraw);
    void Trigger(int t) override;
    float CursorPosX() const { return cursorX; }
    float CursorPosY() const { return cursorY; }
    bool MeasureWindowText(const char* window, const char* text, int* out);
    bool SaveStateToSaveGame(hxFile* file) const override;
    // False, with nothing of the record kept, when the record is damaged.
    bool LoadStateFromSaveGame(hxFile* file) override;
    void SaveStateToDemo(hxDemoFile* file);
    // False, with the GUI as it was, when the record is damaged or not of this GUI's tree.
    bool LoadStateFromDemo(hxDemoFile* file);
    int Size() const;
    int Time() const { return time; }
    void SetTime(int t) { time = t; }
    bool IsActive() const { return active; }
    void AppendPendingCommands(const char* text);
    void SetLightColorVar(hxWinVec4* v) { lightColor = v; }
    int Refs() const { return refs; }
    void AddRef() { refs++; }
    void ClearRefs() { refs = 0; }
    // The window that waits for the next key press (a key-binding window); null for none.
    void SetBindHandler(hxWindow* w) { bindHandler = w; }
    hxWindow* BindHandler() const { return bindHandler; }
    // Handed out outside a level load: its holders keep it over maps without counting.
    bool persistent = false;

private:
    friend class hxUserInterfaceManagerLocal;
    bool FinishLoad(hxParser* src, const char* name, bool loaded, bool rebuild);
    bool LoadRecord(hxFile* file);
    // Back to a copy of this GUI's own state taken before a damaged record was read.
    void RestoreExactly(hxFile_Memory& backup);

    bool active = false;
    bool loading = false;
    bool acceptsInput = false;
    bool uniqued = false;
    hxDict state;
    hxWindow* desktop = nullptr;
    hxWindow* bindHandler = nullptr;
    hxStr source;
    hxStr activateCommands;
    hxStr pendingCommands;
    hxStr returnCommands;
    int timeStamp = 0;
    bool initDone = false;
    float cursorX = 0.0f;
    float cursorY = 0.0f;
    int time = 0;
    int refs = 1;
    hxWinVec4* lightColor = nullptr;
};

class hxUserInterfaceManagerLocal final : public hxUserInterfaceManager {
public:
    ~hxUserInterfaceManagerLocal() override;

    void Init() override;
    void Shutdown() override;
    void SetTime(int milliseconds) override { guiTime = milliseconds; }
    int Time() const override { return guiTime; }
    hxUserInterface* LookupGui(const char* name, bool autoLoad = false, bool needUnique = false,
                               bool forceShared = false) override;
    void DrawGuiText(const char* iconName, const char* materialName, int a, int b, int c, int d) override {
        DefineIcon(iconName, materialName, a, b, c, d);
    }
    void StartGuiLevelLoad() override;
    void FinishGuiLevelLoad() override;
    void ReloadGuis(bool all) override;
    void WriteGuiList(hxFile* file) override;

    void TouchGui(const char* name) override;
    void SetScreenSize(int w, int h) { dc.SetSize(static_cast<float>(w), static_cast<float>(h)); }
    void ListGuis() const;
    bool GuiFileExists(const char* name) const;
    hxUserInterfaceLocal* NewGui() override { return new hxUserInterfaceLocal; }
    void DiscardGui(hxUserInterface* gui);
    int GuiIndex(const hxUserInterface* gui) const;
    hxUserInterface* GuiAt(int index);
    void DeleteUnusedGuis();
    void SetAllGuiTime(int t);
    void DefineIcon(const char* name, const char* materialName, int x, int y, int w, int h);

    hxDeviceContext& Dc() { return dc; }
    int GuiCount() const { return static_cast<int>(guis.size()); }
    void Enter(hxUserInterfaceLocal* gui);
    bool Holds(const hxUserInterfaceLocal* gui) const;
    // A material that carries this GUI on its surface keeps it over a level load.
    bool (*materialHoldsGui)(const hxUserInterface* gui) = nullptr;

private:
    void PruneThinking();

    hxRectangle screenRect;
    hxDeviceContext dc;
    std::vector<hxUserInterfaceLocal*> guis;
    std::vector<hxUserInterfaceLocal*> thinkingGuis;
    int guiTime = 0;
    bool initialized = false;
    bool inLevelLoad = false;
};

hxUserInterfaceManagerLocal& UiManagerLocal();
