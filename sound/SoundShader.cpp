// The sound shader's body as far as it is read yet: "minDistance", "maxDistance", "shakes" and
// the sound files.
#include "sound/SoundShader.h"

#include "baselib/text/Lexer.h"

namespace {

bool IsSoundFileName(const hxStr& text) {
    const int32_t length = text.Length();
    if (length < 5) return false;
    const char* extension = text.Text() + length - 4;
    return hxStr::CompareNoCase(extension, ".wav") == 0 || hxStr::CompareNoCase(extension, ".ogg") == 0;
}

}  // namespace

bool hxSoundShader::Parse(const char* text, int textLength, bool) {
    hxLexer src;
    src.LoadMemory(text, textLength, GetFileName(), GetLineNumber());
    src.SetFlags(0x189C);
    src.SkipPastString("{");
    Clear();
    hxToken token;
    int depth = 1;
    while (depth > 0 && src.ReadToken(&token)) {
        if (token == "{") {
            depth++;
        } else if (token == "}") {
            depth--;
        } else if (depth == 1 && token.CompareNoCase("minDistance") == 0) {
            minDistance = src.ParseFloat();
        } else if (depth == 1 && token.CompareNoCase("maxDistance") == 0) {
            maxDistance = src.ParseFloat();
        } else if (depth == 1 && token.CompareNoCase("shakes") == 0) {
            shakes = src.ParseFloat();
        } else if (depth == 1 && IsSoundFileName(token)) {
            sounds.Append(hxStr(token.Text()));
        }
    }
    return true;
}
