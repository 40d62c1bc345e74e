// hxConsoleLocal: the console's text ring of 5041 lines of 78 cells, its input line and 64
// lines of history. A server draws nothing, but keeps, dumps and takes input the same way.
#pragma once

#include "baselib/text/Str.h"
#include "framework/console/Console.h"
#include "framework/console/EditField.h"

#include <cstdint>

class hxFile;
class hxMaterial;

class hxConsoleLocal final : public hxConsole {
public:
    static constexpr int CONSOLE_LINES = 5041;
    static constexpr int CONSOLE_COLUMNS = 78;
    static constexpr int TEXT_STORAGE = 393216;
    static constexpr int COMMAND_HISTORY = 64;
    static constexpr int NOTIFY_TIMES = 4;
    static constexpr int DEFAULT_COLOR = 10;
    static constexpr uint16_t EMPTY_CELL = (DEFAULT_COLOR << 8) | ' ';

    hxConsoleLocal();

    void Init() override;
    void Shutdown() override;
    void LoadGraphics() override;
    bool ProcessEvent(const hxSysEvent* event, bool force) override;
    bool Active() override { return takingInput; }
    void ClearNotifyText() override;
    void Close() override;
    void Draw(bool forceFullScreen) override;
    void Print(const char* text) override;
    void SetProcOutOfDate(bool outOfDate) override { procOutOfDate = outOfDate; }
    void SetAasOutOfDate(bool outOfDate) override { aasOutOfDate = outOfDate; }
    bool ProcOutOfDate() const { return procOutOfDate; }
    const void* GetFontMaterial() override { return charSetMaterial; }
    void SetInputText(const char* text) override { inputField.SetBuffer(text); }
    const char* GetInputText() override { return inputField.GetBuffer(); }
    void CompleteInputLine() override { inputField.CompleteText(); }

    // Every cell blank; the view goes to the newest line.
    void ClearText();
    // Writes the text from its first non-blank line on, one CR LF line per ring line.
    void Dump(const char* fileName);
    void KeyDownEvent(int key);

    // For tests and the reports.
    uint16_t Cell(int line, int column) const { return text[(line % CONSOLE_LINES) * CONSOLE_COLUMNS + column]; }
    int CurrentLine() const { return currentLine; }
    int Column() const { return column; }
    int BottomLine() const { return bottomLine; }
    const hxEditField& HistoryField(int n) const { return historyFields[n % COMMAND_HISTORY]; }
    const char* FontName() const { return fontName.Text(); }
    void PageUp();
    void PageDown();
    // Moves the shown height toward the target by con_speed per second of frame time.
    void MoveFraction(int now);
    float ShownFraction() const { return shownFraction; }
    float TargetFraction() const { return targetFraction; }
    // The lines the closed console shows at the top at time now, oldest first; their count.
    int NotifyLines(int now, int lines[NOTIFY_TIMES]) const;
    // Opens or closes the console as its key does.
    void Toggle();

private:
    bool takingInput = false;
    uint16_t text[TEXT_STORAGE];
    int currentLine = 0;
    int column = 0;
    int bottomLine = 0;
    int lastPageKeyTime = -1;
    float shownFraction = 0.0f;
    float targetFraction = 0.0f;
    int fractionTime = 0;
    int visibleHeight = 0;
    int lineTimes[NOTIFY_TIMES] = {};
    hxEditField historyFields[COMMAND_HISTORY];
    int historyNext = 0;
    int historyCursor = 0;
    hxEditField inputField;
    bool procOutOfDate = false;
    bool aasOutOfDate = false;
    hxStr fontName;
    const hxMaterial* charSetMaterial = nullptr;
    const hxMaterial* whiteMaterial = nullptr;
    const hxMaterial* consoleMaterial = nullptr;
    // The frame-rate overlay's ring of frame durations.
    int previousFrameTimes[4] = {};
    int previousFrameIndex = 0;
    int previousFrameTime = 0;

    void LineFeed();
    void DrawRow(int line, int y) const;
    void DrawSolidConsole(float fraction);
    void DrawNotifyLines();
    float DrawFps(float y);
    float DrawMemoryUsage(float y);
    float DrawAsyncStats(float y);
    float DrawSoundDecoders(float y);
    float DrawRightText(float y, const char* text);
};

hxConsoleLocal& ConsoleLocal();
