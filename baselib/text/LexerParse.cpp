// hxLexer parse operations: expecting strings and types, signed numbers, float arrays and
// matrices, skipping sections and reading lines, all on ReadToken and its stepping back.
#include "baselib/text/Lexer.h"
#include "baselib/text/LexerParse.h"

// Parses typed values, expected text and whole sections out of the token stream of hxLexer. The
// expecting and number readers pass the lexer to the hxLexerParse templates, which report failures
// through it. The Try and line readers are written here and hand back a token that isn't theirs
// with unreadToken or StepBack. ReadRestOfLine and the body loop of ParseBracedSectionExact work
// below the tokens, on the characters at readPos, so they must move readPos themselves.
bool hxLexer::ExpectAnyToken(hxToken* token) { return hxLexerParse::ExpectAnyToken(*this, token); }

bool hxLexer::ExpectTokenType(int32_t type, int32_t subtype, hxToken* token) {
    return hxLexerParse::ExpectTokenType(*this, type, subtype, token);
}

bool hxLexer::RequireString(const char* string) { return hxLexerParse::RequireString(*this, string); }

// Consumes the next token only on a match. The comparison is on text alone and doesn't look at the
// token's type.
bool hxLexer::TryString(const char* string) {
    hxToken token;
    if (!ReadToken(&token)) return false;
    if (token == string) return true;
    unreadToken(&token);
    return false;
}

bool hxLexer::TryTokenType(int32_t type, int32_t subtype, hxToken* token) {
    hxToken read;
    if (!ReadToken(&read)) return false;
    // Each bit asked for must be set, but further bits are allowed: asking for NUMBER_INTEGER
    // accepts a number marked both decimal and integer, and a subtype of 0 accepts every token of
    // the type.
    if (read.type == type && (read.subtype & subtype) == subtype) {
        *token = read;
        return true;
    }
    // The caller's token stays untouched here, because the read went into a local one.
    StepBack();
    return false;
}

bool hxLexer::SkipPastString(const char* string) {
    hxToken token;
    while (ReadToken(&token)) {
        if (token == string) return true;
    }
    return false;
}

bool hxLexer::SkipRestOfLine() {
    hxToken token;
    while (ReadToken(&token)) {
        // linesCrossed above 0 marks a token that starts on a later line. It is given back, so the
        // next read returns it; if the very next token is already on a later line, nothing is
        // skipped.
        if (token.linesCrossed > 0) {
            StepBack();
            return true;
        }
    }
    return false;
}

bool hxLexer::ReadTokenSameLine(hxToken* token) {
    if (!ReadToken(token)) {
        StepBack();
        return false;
    }
    if (token->linesCrossed > 0) {
        StepBack();
        // The caller's token already holds text from the later line and is emptied, so that it
        // can't be taken for a result.
        token->SetEmpty();
        return false;
    }
    return true;
}

const char* hxLexer::ReadLineAsText(hxStr& out) {
    out.SetEmpty();
    hxToken token;
    // Every token after the first gets its blank, even after an empty string.
    for (bool first = true; ReadToken(&token); first = false) {
        if (token.linesCrossed > 0) {
            StepBack();
            break;
        }
        if (!first) out.AppendChar(' ');
        out.AppendString(token);
    }
    return out.Text();
}

const char* hxLexer::ReadRestOfLine(hxStr& out) {
    // The line feed is left for the next read, which counts it as it passes.
    for (char c; (c = At(readPos)) != '\0' && c != '\n'; ++readPos) {
        // Without the unsigned cast, a byte of 0x80 or more could be negative where char is
        // signed. Tabs, carriage returns and bytes above 0x7F all become blanks.
        unsigned char u = static_cast<unsigned char>(c);
        out.AppendChar(u >= 0x21 && u <= 0x7F ? c : ' ');
    }
    out.RemoveLeadingChar(' ');
    out.RemoveTrailingChar(' ');
    return out.Text();
}

bool hxLexer::SkipBracedSection(bool parseFirstBrace) { return hxLexerParse::SkipBracedSection(*this, parseFirstBrace); }

// Rebuilds the section from its tokens, so the original spacing is lost: {a "b"} comes back as {a
// "b" } with a blank after each token that follows the opening brace.
const char* hxLexer::ParseBracedSection(hxStr& out) {
    out.SetEmpty();
    if (!RequireString("{")) return out.Text();
    out = "{";
    int depth = 1;
    hxToken token;
    do {
        if (!ReadToken(&token)) {
            Error("missing closing brace");
            // The text gathered so far is returned without its closing brace; the error message is
            // what tells the caller.
            return out.Text();
        }
        for (int32_t i = 0; i < token.linesCrossed; ++i) out.AppendText("\r\n");
        // The type test keeps a quoted brace from changing the depth.
        if (token.type == TOKEN_PUNCTUATION) {
            if (token[0] == '{') {
                ++depth;
            } else if (token[0] == '}') {
                --depth;
            }
        }
        if (token.type == TOKEN_STRING) {
            out.AppendChar('"');
            out.AppendString(token);
            out.AppendChar('"');
        } else {
            out.AppendString(token);
        }
        out.AppendChar(' ');
    } while (depth);
    return out.Text();
}

// Copies the section character by character. A negative tabs keeps the line starts as they are;
// otherwise the blanks and tabs there are replaced by tabs that follow the brace level. With tabs
// at 1, a first body line indented by two blanks gets one tab, and the closing brace on its own
// line gets none.
const char* hxLexer::ParseBracedSectionExact(hxStr& out, int32_t tabs) {
    out.SetEmpty();
    if (!RequireString("{")) return out.Text();
    out = "{";
    int depth = 1;
    int32_t level = tabs;
    const bool indent = tabs >= 0;
    bool skipWhite = false;
    while (depth) {
        char c = At(readPos);
        // A section cut off by the end of the text is returned as far as it goes, with no message.
        if (c == '\0') break;
        ++readPos;
        switch (c) {
            case '\t':
            case ' ':
                if (skipWhite) continue;
                break;
            case '\n':
                // These characters bypass ReadToken, so the line count is kept up by hand.
                ++line;
                if (indent) {
                    skipWhite = true;
                    out.AppendChar(c);
                    continue;
                }
                break;
            case '{':
                ++depth;
                ++level;
                break;
            case '}':
                --depth;
                --level;
                break;
            default:
                break;
        }
        // Tabs are written only once a line shows its first other character, so an empty line gets
        // none.
        if (skipWhite) {
            skipWhite = false;
            // The switch has already raised the level for an opening brace, which belongs with the
            // line outside it; a closing brace has already lowered it.
            int32_t n = c == '{' ? level - 1 : level;
            for (int32_t i = 0; i < n; ++i) out.AppendChar('\t');
        }
        out.AppendChar(c);
    }
    return out.Text();
}

int32_t hxLexer::ParseInt() { return hxLexerParse::ParseInt(*this); }

bool hxLexer::ParseBool() { return hxLexerParse::ParseBool(*this); }

float hxLexer::ParseFloat(bool* errorFlag) {
    if (errorFlag) *errorFlag = false;
    // A caller that passes errorFlag gets a warning and the flag for a missing or wrong token;
    // without one, the same message is issued as an error.
    return hxLexerParse::ParseFloat(*this, [&](const char* fmt, const char* text) {
        if (errorFlag) {
            Warning(fmt, text);
            *errorFlag = true;
        } else {
            Error(fmt, text);
        }
    });
}

bool hxLexer::ParseFloatArray(int32_t count, float* values) {
    return hxLexerParse::ParseFloatArray(*this, count, values);
}

int32_t hxLexer::ParseFloatList(int32_t maximum, float* values) {
    return hxLexerParse::ParseFloatList(*this, maximum, values);
}

bool hxLexer::ParseFloatMatrix(int32_t rows, int32_t columns, float* values) {
    return hxLexerParse::ParseFloatMatrix(*this, rows, columns, values);
}

bool hxLexer::ParseFloatMatrix3(int32_t planes, int32_t rows, int32_t columns, float* values) {
    return hxLexerParse::ParseFloatMatrix3(*this, planes, rows, columns, values);
}

void hxLexer::ParseRecords(int32_t fields, const int32_t* descriptors, int32_t records, void* values) {
    hxLexerParse::ParseRecords(*this, fields, descriptors, records, values);
}
