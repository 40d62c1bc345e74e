// The sound shader's body as far as it is read yet: "minDistance" and "maxDistance".
#include "sound/SoundShader.h"

#include "baselib/text/Lexer.h"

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
        }
    }
    return true;
}
