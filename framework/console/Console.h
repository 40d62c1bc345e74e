// hxConsole: the engine's console: the scroll-back text of everything printed, the input line
// with its history, and (with a renderer) its drawing. The order of the virtual operations is
// fixed.
#pragma once

struct hxSysEvent;

class hxConsole {
public:
    virtual ~hxConsole() = default;

    virtual void Init() = 0;
    virtual void Shutdown() = 0;
    // The graphics that depend on the language (the font).
    virtual void LoadGraphics() = 0;
    // True when the console consumed the event.
    virtual bool ProcessEvent(const hxSysEvent* event, bool force) = 0;
    virtual bool Active() = 0;
    virtual void ClearNotifyText() = 0;
    virtual void Close() = 0;
    virtual void Draw(bool forceFullScreen) = 0;
    // Takes one printed message, colour escapes and all.
    virtual void Print(const char* text) = 0;
    virtual void SetProcOutOfDate(bool outOfDate) = 0;
    virtual void SetAasOutOfDate(bool outOfDate) = 0;
    virtual const void* GetFontMaterial() = 0;
    virtual void SetInputText(const char* text) = 0;
    virtual const char* GetInputText() = 0;
    virtual void CompleteInputLine() = 0;
};

// The engine's console; always set.
extern hxConsole* console;
