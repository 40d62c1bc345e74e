// hxFieldWindow: the start offset that keeps the text's end in view, and its drawing.
#include "gui/FieldWindow.h"

#include "baselib/text/Parser.h"
#include "baselib/text/Token.h"
#include "gui/DeviceContext.h"
#include "gui/UserInterfaceLocal.h"

#include <algorithm>

bool hxFieldWindow::ParseBuiltinKeyword(const char* keyword, hxParser* src) {
    if (hxStr::CompareNoCase(keyword, "cursorvar") == 0) {
        hxToken token;
        if (!src->ReadToken(&token)) return false;
        cursorVar = token.Text();
        return true;
    }
    if (hxStr::CompareNoCase(keyword, "showcursor") == 0) {
        showCursor = src->ParseBool();
        return true;
    }
    return hxWindow::ParseBuiltinKeyword(keyword, src);
}

void hxFieldWindow::CalcPaintOffset(int len) {
    lastCursorPos = cursorPos;
    lastTextLength = len;
    paintOffset = 0;
    if (dc == nullptr) return;
    const float spacing = static_cast<float>(static_cast<int>(textSpacing));
    // The width of the first n characters, with the window's spacing after each; colour escapes
    // are not drawn, so they take no room.
    auto widthOf = [&](int n) { return dc->TextWidth(text.Text(), textScale.Value(), n, spacing); };
    if (static_cast<float>(widthOf(len)) <= textArea.w) return;
    for (int n = len - 1; n >= 0; n--) {
        paintOffset++;
        if (static_cast<float>(widthOf(n)) <= textArea.w) break;
    }
}

void hxFieldWindow::DrawContents(int, float x, float y) {
    const int len = text.Length();
    // A field without a cursor key reads as 0, as a missing key does; looking the empty name up
    // would warn on every frame the field is drawn.
    cursorPos = gui != nullptr && cursorVar.Length() > 0 ? gui->State().GetInt(cursorVar.Text(), "0") : 0;
    if (len != lastTextLength || cursorPos != lastCursorPos) CalcPaintOffset(len);
    if (paintOffset >= len) paintOffset = 0;
    if (cursorPos > len) cursorPos = len;
    if (dc == nullptr) return;
    SelectFont();
    const hxRectangle area(textArea.x + x, textArea.y + y, textArea.w, textArea.h);
    const bool cursorShown = (flags & HX_WIN_HASFOCUS) != 0 || showCursor;
    // Drawn with the spacing its start offset was measured with, so the text's end stays in view.
    dc->DrawText(text.Text() + paintOffset, textScale.Value(), 0, foreColor.Value(), area, false,
                 cursorShown ? cursorPos - paintOffset : -1, false, nullptr, 0, static_cast<int>(textSpacing), textStyle);
}
