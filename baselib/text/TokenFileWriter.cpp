// The token-file writer of hxLexer: one record per token read from a text, and the whole-file
// form that writes the token file of a text at once.
#include "baselib/Lib.h"
#include "baselib/text/Lexer.h"
#include "baselib/text/TokenFile.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "framework/files/FileSystem.h"

#include <cmath>
#include <cstring>
#include <limits>

// Turns tokens into the compact records of the token file. WriteBinaryToken picks the shortest
// record that holds a token and sends it through the small byte and payload helpers, while
// WriteBinaryFile reads a whole text with a lexer opened for writing. The index of a text in this
// table is the code stored in the file, so moving an entry changes the meaning of files already
// written. The swap choice comes from the lexer's flags and affects only payloads of more than one
// byte.
const char* const tokenFilePunctuation[kTokenFilePunctuationCodes] = {
    nullptr, ")",  "{",  "}",  "-",  "+",  ",",  "++", "[",  "]",  "=",  "==", "!=", "%",
    "<",     ">",  "&&", "&",  "--", "#",  "<=", ">=", "/",  "<<", ">>", "(",  ";",  "*",
    ".",     "$",  "+=", "-=", "~",  "!",  "|",  "\\", "##", "::", "*=", "||", "\xA1", "\xBF",
};

int TokenFilePunctuationCodeOf(const char* text) {
    // Starts at 1 because entry 0 is null and must not be dereferenced. Code 0 is thereby free to
    // mean that no entry matched, and the caller then writes the text itself.
    for (int code = 1; code < kTokenFilePunctuationCodes; ++code) {
        const char* p = tokenFilePunctuation[code];
        if (p[0] == text[0] && std::strcmp(p, text) == 0) return code;
    }
    return 0;
}

void WriteTokenFileByte(uint8_t byte, hxFile* file, bool) {
    if (file) file->Write(&byte, 1);
}

namespace {

// Multi-byte payloads in the machine's order, or reversed one byte at a time when swapping.
void WritePayload(hxFile* file, const void* bytes, int size, bool swap) {
    // Unlike WriteTokenFileByte this does not test the file for null; WriteBinaryToken has
    // returned before this point when there is none.
    if (!swap) {
        file->Write(bytes, size);
        return;
    }
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    // Going from the last byte to the first reverses the order: 0x1234, held as 34 12 on a
    // little-endian machine, is written as 12 34.
    for (int i = size - 1; i >= 0; --i) file->Write(&b[i], 1);
}

// The value must already lie within -32768..32767, because the wider branch keeps just 16 bits;
// both callers check that first. With them, -5 takes header8 and the byte 0xFB, while 300 takes
// header16 and two bytes.
void WriteSmallInteger(hxFile* file, int32_t value, uint8_t header8, uint8_t header16, bool swap) {
    if (value >= -128 && value <= 127) {
        WriteTokenFileByte(header8, file, swap);
        WriteTokenFileByte(static_cast<uint8_t>(static_cast<int8_t>(value)), file, swap);
    } else {
        int16_t v16 = static_cast<int16_t>(value);
        WriteTokenFileByte(header16, file, swap);
        WritePayload(file, &v16, 2, swap);
    }
}

float ToSingle(double value) {
    // Written out so an out-of-range double becomes an infinity by rule, not by accident.
    if (value > static_cast<double>(std::numeric_limits<float>::max())) return std::numeric_limits<float>::infinity();
    if (value < -static_cast<double>(std::numeric_limits<float>::max())) return -std::numeric_limits<float>::infinity();
    // NaN also arrives here, since both comparisons above are false for it, and it stays NaN in
    // single precision.
    return static_cast<float>(value);
}

}  // namespace

void hxLexer::WriteBinaryToken(hxToken* token) {
    if (!(flags & LEXF_WRITE_TOKEN_FILE) || !tokenFile) return;
    hxFile* file = tokenFile;
    const bool swap = (flags & LEXF_SWAP_TOKEN_FILE) != 0;

    switch (token->type) {
        case TOKEN_STRING:
        case TOKEN_LITERAL:
        case TOKEN_NAME: {
            int kind = token->type == TOKEN_STRING    ? kTokenFileStringKind
                       : token->type == TOKEN_LITERAL ? kTokenFileLiteralKind
                                                      : kTokenFileNameKind;
            int32_t len = token->Length();
            // The header has five bits for the length, hence the limit of 31. The name "abc" gets
            // (3 << 3) + 3 = 0x1B and three bytes without a terminator. An empty text needs the
            // long form, because length 0 in the header announces a zero-terminated text.
            if (len >= 1 && len <= 31) {
                WriteTokenFileByte(static_cast<uint8_t>((len << 3) + kind), file, swap);
                file->Write(token->Text(), len);
            } else {
                // The long form ends at a zero byte, so a text holding one (a "\0" escape) is cut
                // there: written whole, its rest would be read as records.
                const int32_t stored = static_cast<int32_t>(strnlen(token->Text(), static_cast<size_t>(len)));
                if (stored < len) {
                    hxLib::commonService->DeveloperWarning("token file: '%s' cut at its zero byte", token->Text());
                }
                WriteTokenFileByte(static_cast<uint8_t>(kind), file, swap);
                file->Write(token->Text(), stored);
                WriteTokenFileByte(0, file, swap);
            }
            break;
        }
        case TOKEN_NUMBER: {
            if (token->subtype & NUMBER_INTEGER) {
                // intValue is read directly below, not through GetIntValue, so the lazy
                // computation has to be triggered here.
                if (!(token->subtype & NUMBER_VALUES_VALID)) token->NumberValue();
                uint32_t u = token->intValue;
                if (token->subtype & NUMBER_UNSIGNED) {
                    // The three headers differ only in the size bits: 0x0A is kind 2 with value
                    // kind 1 in bits 3-5, and adding 0x40 or 0x80 marks two or four bytes. 200 is
                    // written as 0x0A 0xC8.
                    if (u <= 0xFF) {
                        WriteTokenFileByte(0x0A, file, swap);
                        WriteTokenFileByte(static_cast<uint8_t>(u), file, swap);
                    } else if (u <= 0xFFFF) {
                        uint16_t v16 = static_cast<uint16_t>(u);
                        WriteTokenFileByte(0x4A, file, swap);
                        WritePayload(file, &v16, 2, swap);
                    } else {
                        WriteTokenFileByte(0x8A, file, swap);
                        WritePayload(file, &u, 4, swap);
                    }
                } else {
                    // The same bits read as signed, so 0xFFFFFFFF becomes -1 and fits the one-byte
                    // form.
                    int32_t i = static_cast<int32_t>(u);
                    if (i >= -32768 && i <= 32767) {
                        WriteSmallInteger(file, i, 0x02, 0x42, swap);
                    } else {
                        WriteTokenFileByte(0x82, file, swap);
                        WritePayload(file, &i, 4, swap);
                    }
                }
            } else if (token->subtype & NUMBER_FLOAT) {
                uint8_t base;
                if (token->subtype & NUMBER_SINGLE) {
                    // 0x22 is the number kind 2 plus 4 << 3 for single; 0x2A below has 5 << 3 for
                    // double. The size bits are still zero and are added when the payload is
                    // chosen.
                    base = 0x22;
                } else if (token->subtype & NUMBER_DOUBLE) {
                    base = 0x2A;
                } else {
                    break;   // the "l" suffix has no record
                }
                if (!(token->subtype & NUMBER_VALUES_VALID)) token->NumberValue();
                float f = ToSingle(token->floatValue);
                int32_t i = static_cast<int32_t>(token->intValue);
                // Whole floats in the 16-bit range are stored as integers: 2.0 takes a header and
                // one byte. 2.5 truncates to 2, the comparison fails, and the four-byte float is
                // written. NaN equals nothing, so it takes the float form too. A double is also
                // stored in single precision.
                if (f == static_cast<float>(i) && i >= -32768 && i <= 32767) {
                    WriteSmallInteger(file, i, base, static_cast<uint8_t>(base + 0x40), swap);
                } else {
                    WriteTokenFileByte(static_cast<uint8_t>(base + 0x80), file, swap);
                    WritePayload(file, &f, 4, swap);
                }
            }
            // IP addresses have no record.
            break;
        }
        case TOKEN_PUNCTUATION: {
            int code = TokenFilePunctuationCodeOf(token->Text());
            if (code) {
                // The code is split around the kind bits: "==" has code 11, giving (5 << 3) + 4 +
                // 1 = 0x2D, from which TokenFilePunctuationCode gets 1 + 10 back.
                WriteTokenFileByte(TokenFilePunctuationHeader(code), file, swap);
            } else {
                hxLib::commonService->DeveloperWarning("Unsupported punctuation: '%s'", token->Text());
                WriteTokenFileByte(TokenFilePunctuationHeader(0), file, swap);
                // The extra byte is the string's closing zero, which marks the end of this record.
                file->Write(token->Text(), token->Length() + 1);
            }
            break;
        }
        default:
            break;
    }
}

void hxLexer::WriteBinaryFile(const char* name) {
    hxCVarSystem* cvars = hxLib::cvarService;
    if (cvars && cvars->GetCVarBool("com_BinaryRead")) return;
    uint32_t writeFlags = LEXF_WRITE_TOKEN_FILE;
    // A com_BinaryWrite of 2 asks for reversed payloads; any other value, or no cvar system,
    // leaves the machine's order.
    if (cvars && cvars->GetCVarInteger("com_BinaryWrite") == 2) writeFlags |= LEXF_SWAP_TOKEN_FILE;
    hxLexer lexer(name, writeFlags, false);
    if (!lexer.IsLoaded()) return;
    hxToken token;
    // The body is empty because the records are written as the tokens are read; the loop only has
    // to drive the lexer to the end of the text.
    while (lexer.ReadToken(&token)) {
    }
}
