// The binary token reader over arbitrary token files held in memory, and the round trip of
// arbitrary text through the token-file writer and back.
#include "baselib/Exception.h"
#include "baselib/text/BinaryLexer.h"
#include "baselib/text/Lexer.h"
#include "fuzz/support/FuzzServices.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The bytes are stored as "f.txtc" while the reader is opened on "f.txt", so they are taken as
// that text's token file. An exception ends the read and counts as a proper refusal; only an
// overlong token traps.
void ReadTokenFile(const std::string& bytes, uint8_t choice) {
    TestFileSystem().Put("f.txtc", bytes);
    try {
        hxBinaryLexer lex("f.txt", LEXF_READ_TOKEN_FILE, false);
        hxToken t;
        float values[4];
        for (int step = 0; lex.ReadToken(&t); ++step) {
            if (static_cast<size_t>(t.Length()) > bytes.size() + 64) __builtin_trap();
            // The first byte shifts where the cycle of calls begins. With choice 4, steps 0 and 1
            // only consume their token, and step 2 gives 6 % 6 = 0, the float parse.
            switch ((choice + step) % 6) {
                // Unreading first makes the parse meet the token just read, whatever its type,
                // instead of the one after it.
                case 0: lex.unreadToken(&t); lex.ParseFloat(); break;
                case 1: lex.unreadToken(&t); lex.ParseInt(); break;
                case 2: lex.TryString("{"); break;
                case 3: lex.ParseFloatList(4, values); break;
                default: break;
            }
        }
    } catch (const hxException&) {
    }
}

// Both values are narrowed to float first, so 0.1 held as a double matches 0.1f widened back. Two
// NaNs count as equal, which a plain comparison would deny.
bool SameFloat(double a, double b) {
    float fa = static_cast<float>(a), fb = static_cast<float>(b);
    return (std::isnan(fa) && std::isnan(fb)) || fa == fb;
}

// Text that lexes cleanly must read back from its token file as the same tokens.
void RoundTrip(const std::string& text) {
    hxTestFileSystem& fs = TestFileSystem();
    fs.Put("r.txt", text);
    std::vector<hxToken> fromText;
    try {
        hxLexer lex("r.txt", LEXF_WRITE_TOKEN_FILE, false);
        hxToken t;
        while (lex.ReadToken(&t)) {
            if (t.type == TOKEN_NUMBER && !(t.subtype & NUMBER_INTEGER) && !(t.subtype & (NUMBER_SINGLE | NUMBER_DOUBLE))) {
                return;   // IP addresses and "l" floats have no record
            }
            if (t.type != TOKEN_NUMBER && t.type != TOKEN_PUNCTUATION &&
                std::memchr(t.Text(), '\0', static_cast<size_t>(t.Length())) && (t.Length() > 31)) {
                return;   // a zero byte cannot travel in the terminated form
            }
            fromText.push_back(t);
        }
        // Errors that the lexer records without throwing also end the check, because only cleanly
        // lexed text is held to the round trip.
        if (lex.HadError()) return;
    } catch (const hxException&) {
        return;
    }
    std::vector<hxToken> fromFile;
    try {
        hxBinaryLexer lex("r.txt", LEXF_READ_TOKEN_FILE, false);
        hxToken t;
        while (lex.ReadToken(&t)) fromFile.push_back(t);
    } catch (const hxException&) {
        __builtin_trap();   // the writer's own file must read back
    }
    // The counts must agree before the loop, which indexes both lists by the size of the first.
    if (fromFile.size() != fromText.size()) __builtin_trap();
    for (size_t i = 0; i < fromText.size(); ++i) {
        hxToken& a = fromText[i];
        hxToken& b = fromFile[i];
        if (a.type != b.type) __builtin_trap();
        if (a.type == TOKEN_NUMBER) {
            // Numbers are compared by value, not by spelling; the other token types must match
            // byte for byte, embedded zeros included.
            if ((a.subtype & NUMBER_INTEGER) ? a.GetIntValue() != b.GetIntValue()
                                             : !SameFloat(a.GetFloatValue(), b.GetFloatValue())) {
                __builtin_trap();
            }
        } else if (a.Length() != b.Length() || std::memcmp(a.Text(), b.Text(), static_cast<size_t>(a.Length())) != 0) {
            __builtin_trap();
        }
    }
}

}  // namespace

// An odd first byte selects the round trip and an even one the raw token file, so the choice
// handed to ReadTokenFile is even. The files are cleared at the end to keep one input's from
// reaching the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    TestCommon().Clear();
    if (size < 1) return 0;
    std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        RoundTrip(rest);
    } else {
        ReadTokenFile(rest, data[0]);
    }
    TestFileSystem().Clear();
    return 0;
}
