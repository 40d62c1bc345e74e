// hxEditField: one line of editable text with a cursor and a horizontal scroll, the console's
// input line and history entries, with Tab completion over command and variable names and
// their arguments.
#pragma once

constexpr int MAX_EDIT_LINE = 256;

struct hxAutoComplete {
    bool valid = false;
    int length = 0;
    char completionPrefix[MAX_EDIT_LINE] = {};
    char candidateText[MAX_EDIT_LINE] = {};
    int candidateCount = 0;
    int candidateIndex = 0;
    int wantedCandidate = 0;
};

class hxEditField {
public:
    hxEditField() = default;

    void Clear();
    void SetVisibleChars(int n) { visibleChars = n; }
    void SetCursor(int n);
    int GetCursor() const { return cursor; }
    int CompletionLength() const { return completion.length; }
    bool CompletionValid() const { return completion.valid; }
    const char* GetBuffer() const { return buffer; }
    void SetBuffer(const char* text);
    void ClearCompletion();

    void CharEvent(int character);
    void KeyDownEvent(int key);
    void Paste();
    void CompleteText();
    // Small white text from the scroll position, and a blinking cursor; nothing without a renderer.
    void Draw(int x, int y, int width, bool showCursor, const void* font);

private:
    int cursor = 0;
    int scroll = 0;
    int visibleChars = 0;
    char buffer[MAX_EDIT_LINE] = {};
    hxAutoComplete completion;

    int Length() const;
    void FollowCursorRight();
};
