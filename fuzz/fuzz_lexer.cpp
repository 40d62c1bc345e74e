// The text lexer and its parse operations over arbitrary text held in a buffer of exactly its
// length (no NUL after it), under flags chosen by the input.
#include "baselib/Exception.h"
#include "baselib/text/Lexer.h"
#include "fuzz/support/FuzzServices.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Every flag the text lexer reads; the token-file bits stay off, a memory text has none.
constexpr uint32_t kTextFlags = 0x3FFF;

void ReadAll(hxLexer& lex, size_t size) {
    hxToken t;
    int32_t lastLine = 0;
    while (lex.ReadToken(&t)) {
        // A token never holds more than the text, and lines only go forward.
        if (static_cast<size_t>(t.Length()) > size || t.line < lastLine) __builtin_trap();
        lastLine = t.line;
        if (t.type == TOKEN_NUMBER) {
            t.GetFloatValue();
            t.GetIntValue();
        }
    }
}

void ParseOperations(hxLexer& lex, uint8_t choice) {
    hxToken t;
    hxStr s;
    float values[8];
    for (int step = 0; step < 16 && !lex.EndOfFile(); ++step) {
        switch ((choice + step * 7) % 12) {
            case 0: lex.ParseInt(); break;
            case 1: lex.ParseFloat(); break;
            case 2: lex.ParseFloatList(8, values); break;
            case 3: lex.ParseBracedSectionExact(s, choice % 3 - 1); break;
            case 4: lex.ParseBracedSection(s); break;
            case 5: lex.ReadRestOfLine(s); break;
            case 6: lex.ReadLineAsText(s); break;
            case 7: lex.SkipBracedSection(choice & 1); break;
            case 8: lex.ReadTokenSameLine(&t); break;
            case 9: lex.TryTokenType(TOKEN_NUMBER, NUMBER_INTEGER, &t); break;
            case 10: lex.ExpectTokenType(TOKEN_PUNCTUATION, PUNCT_OPEN_BRACE, &t); break;
            case 11: lex.ParseFloatMatrix(2, 2, values); break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    TestCommon().Clear();
    if (size < 3) return 0;
    const uint32_t flags = (uint32_t{data[0]} | uint32_t{data[1]} << 8) & kTextFlags;
    const uint8_t choice = data[2];
    std::vector<char> text(data + 3, data + size);   // exact size: overreads are caught
    static char none[1];
    char* ptr = text.empty() ? none : text.data();

    try {
        hxLexer lex(ptr, static_cast<int32_t>(text.size()), "fuzz", flags);
        ReadAll(lex, text.size());
    } catch (const hxException&) {
    }
    try {
        hxLexer lex(ptr, static_cast<int32_t>(text.size()), "fuzz", flags);
        ParseOperations(lex, choice);
    } catch (const hxException&) {
    }
    return 0;
}
