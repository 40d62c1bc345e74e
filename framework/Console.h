// hxConsole: the engine's console as the common object reaches it. On the dedicated server the
// terminal shows every printed line (through the platform's debug output), so this console
// only takes the text; it grows with the console itself.
#pragma once

class hxConsole {
public:
    virtual ~hxConsole() = default;

    virtual void Init() = 0;
    virtual void Shutdown() = 0;
    // The graphics that depend on the language (the font); nothing to load without a renderer.
    virtual void LoadGraphics() = 0;
    // Takes one printed message, colour escapes and all.
    virtual void Print(const char* text) = 0;
    virtual void ClearNotifyLines() = 0;
    virtual void Close() = 0;
};

// The engine's console; always set.
extern hxConsole* console;
