// The parse operations that hxLexer and hxBinaryLexer share, written once over any reader with
// ReadToken, unreadToken, Error, ExpectTokenType, ParseFloat and GetPunctuationFromId, so both
// front ends read data files with the same steps and messages. Internal to the lexers.
#pragma once

#include "baselib/text/Token.h"

#include <bit>
#include <cstring>

namespace hxLexerParse {

// Reads expected tokens, numbers, arrays and records from a lexer type given as a template
// parameter. The larger readers are built from the smaller: a 3D matrix reads matrices, a matrix
// reads arrays, and an array reads its numbers between two RequireString calls. Floats inside
// arrays, lists and records go through the lexer's own ParseFloat, so its way of reporting applies
// there too. Number readers return 0 on failure and the token they rejected stays consumed.
inline bool IsPunctuation(const hxToken& token, char c) {
    return token.type == TOKEN_PUNCTUATION && token[0] == c && token[1] == '\0';
}

inline const char* TypeName(int32_t type) {
    switch (type) {
        case TOKEN_STRING: return "string";
        case TOKEN_LITERAL: return "literal";
        case TOKEN_NUMBER: return "number";
        case TOKEN_NAME: return "name";
        case TOKEN_PUNCTUATION: return "punctuation";
        default: return "unknown type";
    }
}

// "decimal integer", "hex unsigned long integer", ...
inline void DescribeNumber(int32_t subtype, hxStr& out) {
    out.SetEmpty();
    // The base words are assigned and the others appended, so if several base bits are set, the
    // last one tested gives the word.
    if (subtype & NUMBER_DECIMAL) out = "decimal ";
    if (subtype & NUMBER_HEX) out = "hex ";
    if (subtype & NUMBER_OCTAL) out = "octal ";
    if (subtype & NUMBER_BINARY) out = "binary ";
    if (subtype & NUMBER_UNSIGNED) out.AppendText("unsigned ");
    if (subtype & NUMBER_LONG) out.AppendText("long ");
    if (subtype & NUMBER_FLOAT) out.AppendText("float ");
    if (subtype & NUMBER_INTEGER) out.AppendText("integer ");
    out.RemoveTrailingChar(' ');
}

template <class L>
bool RequireString(L& lex, const char* string) {
    hxToken token;
    if (!lex.ReadToken(&token)) {
        lex.Error("couldn't find expected '%s'", string);
        return false;
    }
    // Only the text counts, not the token's type. A token that doesn't match stays consumed,
    // unlike in TryString.
    if (hxStr::Compare(token.Text(), string) != 0) {
        lex.Error("expected '%s' but found '%s'", string, token.Text());
        return false;
    }
    return true;
}

template <class L>
bool ExpectAnyToken(L& lex, hxToken* token) {
    if (!lex.ReadToken(token)) {
        lex.Error("couldn't read expected token");
        return false;
    }
    return true;
}

// The meaning of subtype depends on the type: a set of required bits for a number, one exact id
// for punctuation, and ignored for strings, literals and names. On a mismatch the token stays
// consumed and remains in the caller's variable.
template <class L>
bool ExpectTokenType(L& lex, int32_t type, int32_t subtype, hxToken* token) {
    if (!lex.ReadToken(token)) {
        lex.Error("couldn't read expected token");
        return false;
    }
    if (token->type != type) {
        lex.Error("expected a %s but found '%s'", TypeName(type), token->Text());
        return false;
    }
    if (token->type == TOKEN_NUMBER) {
        // Extra bits are accepted, and a subtype of 0 lets every number through.
        if ((token->subtype & subtype) != subtype) {
            hxStr description;
            DescribeNumber(subtype, description);
            lex.Error("expected %s but found '%s'", description.Text(), token->Text());
            return false;
        }
    } else if (token->type == TOKEN_PUNCTUATION) {
        if (subtype < 0) {
            lex.Error("BUG: wrong punctuation subtype");
            return false;
        }
        if (token->subtype != subtype) {
            lex.Error("expected '%s' but found '%s'", lex.GetPunctuationFromId(subtype), token->Text());
            return false;
        }
    }
    return true;
}

template <class L>
bool SkipBracedSection(L& lex, bool parseFirstBrace) {
    // With parseFirstBrace, the next token must be the opening brace, which takes the depth from 0
    // to 1; without it, the caller has already read that brace. For { a { b } } the depth runs 1,
    // 1, 2, 2, 1, 0. The test comes after the read, since a depth of 0 at the start must not end
    // the loop.
    int depth = parseFirstBrace ? 0 : 1;
    hxToken token;
    do {
        // Input that ends inside the section gives false with no message from here.
        if (!lex.ReadToken(&token)) return false;
        if (token.type == TOKEN_PUNCTUATION) {
            if (IsPunctuation(token, '{')) {
                ++depth;
            } else if (IsPunctuation(token, '}')) {
                --depth;
            }
        }
    } while (depth);
    return true;
}

template <class L>
int32_t ParseInt(L& lex) {
    hxToken token;
    if (!lex.ReadToken(&token)) {
        lex.Error("couldn't read expected integer");
        return 0;
    }
    // The sign arrives as a punctuation token of its own, so a negative number takes two reads.
    if (IsPunctuation(token, '-')) {
        if (!lex.ExpectTokenType(TOKEN_NUMBER, NUMBER_INTEGER, &token)) return 0;
        // Negating as unsigned avoids signed overflow: 5 becomes 4294967291, which converts to -5,
        // and the bits 0x80000000 map to themselves.
        return static_cast<int32_t>(0u - static_cast<uint32_t>(token.GetIntValue()));
    }
    if (token.type != TOKEN_NUMBER) {
        lex.Error("expected integer value, found '%s'", token.Text());
        return 0;
    }
    return token.GetIntValue();
}

template <class L>
bool ParseBool(L& lex) {
    hxToken token;
    // A number is required, so the words true and false are rejected as names.
    if (!lex.ExpectTokenType(TOKEN_NUMBER, 0, &token)) {
        lex.Error("couldn't read expected boolean");
        return false;
    }
    return token.GetIntValue() != 0;
}

// report(message, text) issues the front end's message for a missing or non-number token.
template <class L, class Report>
float ParseFloat(L& lex, Report report) {
    hxToken token;
    if (!lex.ReadToken(&token)) {
        report("couldn't read expected floating point number", nullptr);
        return 0.0f;
    }
    if (IsPunctuation(token, '-')) {
        // A subtype of 0 takes integers as well, so -3 reads as -3.0.
        if (!lex.ExpectTokenType(TOKEN_NUMBER, 0, &token)) return 0.0f;
        return -static_cast<float>(token.GetFloatValue());
    }
    if (token.type != TOKEN_NUMBER) {
        report("expected float value, found '%s'", token.Text());
        return 0.0f;
    }
    return static_cast<float>(token.GetFloatValue());
}

template <class L>
bool ParseFloatArray(L& lex, int32_t count, float* values) {
    if (!RequireString(lex, "(")) return false;
    // Values are separated by white space alone; a comma token would be read as a value and
    // rejected. A rejected value is stored as 0 and the loop goes on, so the result tells only
    // whether both parentheses were found.
    for (int32_t i = 0; i < count; ++i) values[i] = lex.ParseFloat();
    return RequireString(lex, ")");
}

// Returns how many values were read. With a maximum of 3, (1 2) gives 2 and (1 2 3) gives 3, while
// (1 2 3 4) gives 0 although three values have been written. An empty list also gives 0.
template <class L>
int32_t ParseFloatList(L& lex, int32_t maximum, float* values) {
    if (!RequireString(lex, "(")) return 0;
    if (maximum < 1) {
        RequireString(lex, ")");
        return 0;
    }
    hxToken token;
    for (int32_t i = 0; i < maximum;) {
        if (!lex.ReadToken(&token)) return 0;
        if (IsPunctuation(token, ')')) return i;
        // The token was read only to look for the closing parenthesis, so it goes back for
        // ParseFloat, which may need it as a minus sign.
        lex.unreadToken(&token);
        values[i++] = lex.ParseFloat();
    }
    return RequireString(lex, ")") ? maximum : 0;
}

template <class L>
bool ParseFloatMatrix(L& lex, int32_t rows, int32_t columns, float* values) {
    if (!RequireString(lex, "(")) return false;
    for (int32_t r = 0; r < rows; ++r) {
        // Rows lie one after another in values: with 3 columns, row 1 starts at index 3.
        if (!ParseFloatArray(lex, columns, values + r * columns)) return false;
    }
    return RequireString(lex, ")");
}

template <class L>
bool ParseFloatMatrix3(L& lex, int32_t planes, int32_t rows, int32_t columns, float* values) {
    if (!RequireString(lex, "(")) return false;
    for (int32_t p = 0; p < planes; ++p) {
        // Planes follow each other in the same way: with 2 rows of 3 columns, plane 1 starts at
        // index 6.
        if (!ParseFloatMatrix(lex, rows, columns, values + p * rows * columns)) return false;
    }
    return RequireString(lex, ")");
}

// Each field takes four bytes, so values must have room for records * fields * 4. No brackets or
// separators are expected between fields.
template <class L>
void ParseRecords(L& lex, int32_t fields, const int32_t* descriptors, int32_t records, void* values) {
    uint8_t* out = static_cast<uint8_t*>(values);
    for (int32_t r = 0; r < records; ++r) {
        for (int32_t f = 0; f < fields; ++f) {
            uint32_t word;
            if (descriptors[f] & 0x80) {
                // The float's bits are kept as they are, so 1.0 is stored as 0x3F800000 and not
                // converted to the integer 1.
                word = std::bit_cast<uint32_t>(lex.ParseFloat());
            } else {
                word = static_cast<uint32_t>(lex.ParseInt());
            }
            // Copying bytes lets values have any alignment.
            std::memcpy(out, &word, sizeof(word));
            out += sizeof(word);
        }
    }
}

}  // namespace hxLexerParse
