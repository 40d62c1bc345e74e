// hxToken: one token handed out by the lexers and the parser: its text (the hxStr it is), kind,
// subtype, position in the source and the number values, computed on first use.
#pragma once

#include "baselib/text/Str.h"

#include <cstdint>

// Token types.
constexpr int32_t TOKEN_STRING = 1;        // double quotes, removed
constexpr int32_t TOKEN_LITERAL = 2;       // single quotes, removed
constexpr int32_t TOKEN_NUMBER = 3;        // never signed: a minus is punctuation
constexpr int32_t TOKEN_NAME = 4;
constexpr int32_t TOKEN_PUNCTUATION = 5;

// Subtype bits of a number.
constexpr int32_t NUMBER_INTEGER = 0x00001;
constexpr int32_t NUMBER_DECIMAL = 0x00002;
constexpr int32_t NUMBER_HEX = 0x00004;
constexpr int32_t NUMBER_OCTAL = 0x00008;
constexpr int32_t NUMBER_BINARY = 0x00010;
constexpr int32_t NUMBER_LONG = 0x00020;
constexpr int32_t NUMBER_UNSIGNED = 0x00040;
constexpr int32_t NUMBER_FLOAT = 0x00080;
constexpr int32_t NUMBER_SINGLE = 0x00100;
constexpr int32_t NUMBER_DOUBLE = 0x00200;
constexpr int32_t NUMBER_EXTENDED = 0x00400;
constexpr int32_t NUMBER_INFINITE = 0x00800;
constexpr int32_t NUMBER_INDEFINITE = 0x01000;
constexpr int32_t NUMBER_NAN = 0x02000;
constexpr int32_t NUMBER_IP_ADDRESS = 0x04000;
constexpr int32_t NUMBER_IP_PORT = 0x08000;
constexpr int32_t NUMBER_VALUES_VALID = 0x10000;

class hxToken : public hxStr {
public:
    int32_t type = 0;
    // String and name: the length; literal: the first character; number: NUMBER_* bits;
    // punctuation: the punctuation number.
    int32_t subtype = 0;
    int32_t line = 0;
    int32_t linesCrossed = 0;      // line ends between the previous token and this one
    uint32_t flags = 0;            // the parser's marks; the lexer clears it
    uint32_t intValue = 0;
    double floatValue = 0.0;
    const char* whiteSpaceStart = nullptr;   // into the lexer's text
    const char* whiteSpaceEnd = nullptr;     // where the token text starts
    hxToken* next = nullptr;                 // for the users' token lists

    hxToken() = default;
    hxToken(const hxToken& other) = default;
    hxToken& operator=(const hxToken& other) = default;
    hxToken& operator=(const char* text) { Assign(text); return *this; }
    hxToken& operator=(const hxStr& text) { Assign(text); return *this; }

    // Fills intValue and floatValue from the text and subtype; only for number tokens.
    void NumberValue();
    int32_t GetIntValue() {
        if (!(subtype & NUMBER_VALUES_VALID)) NumberValue();
        return static_cast<int32_t>(intValue);
    }
    double GetFloatValue() {
        if (!(subtype & NUMBER_VALUES_VALID)) NumberValue();
        return floatValue;
    }
    void ClearTokenWhiteSpace() {
        whiteSpaceStart = nullptr;
        whiteSpaceEnd = nullptr;
        linesCrossed = 0;
    }
};
