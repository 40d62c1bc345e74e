// The parser's reading operations: expected tokens, typed values, float arrays, braced
// sections, lines and skipping, all on preprocessed tokens.
#include "baselib/text/Parser.h"

#include "baselib/text/ParserLocal.h"

#include <cstring>

using namespace hxParserLocal;

// A token that starts on a later line is pushed back, so the next read returns it again;
// ReadLineAsText and SkipRestOfLine stop the same way. The caller's token may have been written
// even when this returns false, so the result must be tested first.
bool hxParser::ReadTokenSameLine(hxToken* token) {
    if (!ReadToken(token)) {
        return false;
    }
    if (token->linesCrossed > 0) {
        UnreadSourceToken(token);
        return false;
    }
    return true;
}

// Joins the tokens with one space each, whatever spacing the script had. If the next token already
// starts a new line, the result is empty and that token stays unread. The returned pointer is
// out's own buffer and lasts until out changes.
const char* hxParser::ReadLineAsText(hxStr& out) {
    out.SetEmpty();
    hxToken token;
    bool first = true;
    while (ReadToken(&token)) {
        if (token.linesCrossed > 0) {
            UnreadSourceToken(&token);
            break;
        }
        if (!first) {
            AppendAmortized(out, ' ');
        }
        AppendAmortized(out, token);
        first = false;
    }
    return out.Text();
}

bool hxParser::SkipRestOfLine() {
    hxToken token;
    while (ReadToken(&token)) {
        if (token.linesCrossed > 0) {
            UnreadSourceToken(&token);
            return true;
        }
    }
    return false;
}

// The match itself is consumed. Without a match all remaining tokens are used up, unlike
// TryString, which gives back the one it read.
bool hxParser::SkipPastString(const char* string) {
    hxToken token;
    while (ReadToken(&token)) {
        if (TextIs(token, string)) {
            return true;
        }
    }
    return false;
}

bool hxParser::SkipBlock(bool takeOpening) {
    int depth = takeOpening ? 0 : 1;
    hxToken token;
    // The test follows the body because depth is 0 while the opening brace is still unread; a test
    // at the top would end at once. For "{ a { b } }" depth goes 1, 2, 1, 0.
    do {
        if (!ReadToken(&token)) {
            return false;
        }
        // A brace inside a quoted string has another type and leaves the depth alone.
        if (token.type == TOKEN_PUNCTUATION) {
            if (TextIs(token, "{")) {
                depth++;
            } else if (TextIs(token, "}")) {
                depth--;
            }
        }
    } while (depth != 0);
    return true;
}

bool hxParser::TryString(const char* string) {
    hxToken token;
    if (!ReadToken(&token)) {
        return false;
    }
    if (TextIs(token, string)) {
        return true;
    }
    UnreadSourceToken(&token);
    return false;
}

bool hxParser::TryTokenType(int type, int subtype, hxToken* token) {
    hxToken t;
    if (!ReadToken(&t)) {
        return false;
    }
    if (t.type == type && (t.subtype & subtype) == subtype) {
        // The copy of the whole token would replace the caller's next pointer with that of the
        // local t, so a token linked in a list would lose its place; the pointer is saved and put
        // back.
        hxToken* keepNext = token->next;
        *token = t;
        token->next = keepNext;
        return true;
    }
    UnreadSourceToken(&t);
    return false;
}

bool hxParser::ExpectAnyToken(hxToken* token) {
    if (!ReadToken(token)) {
        Error("couldn't read expected token");
        return false;
    }
    return true;
}

static const char* TypeWord(int type) {
    switch (type) {
    case TOKEN_STRING:
        return "string";
    case TOKEN_LITERAL:
        return "literal";
    case TOKEN_NUMBER:
        return "number";
    case TOKEN_NAME:
        return "name";
    case TOKEN_PUNCTUATION:
        return "punctuation";
    default:
        return "unknown type";
    }
}

// A token of the wrong kind is reported but not pushed back. It stays in *token, where ParseInt
// and ParseFloat check its type to see whether there is still a number to use. For numbers a
// subtype of 0 accepts every kind.
bool hxParser::ExpectTokenType(int type, int subtype, hxToken* token) {
    if (!ReadToken(token)) {
        Error("couldn't read expected token");
        return false;
    }
    if (token->type != type) {
        Error("expected a %s but found '%s'", TypeWord(type), token->Text());
        return false;
    }
    if (token->type == TOKEN_NUMBER) {
        if ((token->subtype & subtype) == subtype) {
            return true;
        }
        hxStr what;
        // The base words use Assign, so at most one survives, and the others are appended after
        // it: the hex and integer bits give "hex integer ", whose last space is then cut.
        if (subtype & NUMBER_DECIMAL) {
            what.Assign("decimal ");
        }
        if (subtype & NUMBER_HEX) {
            what.Assign("hex ");
        }
        if (subtype & NUMBER_OCTAL) {
            what.Assign("octal ");
        }
        if (subtype & NUMBER_BINARY) {
            what.Assign("binary ");
        }
        if (subtype & NUMBER_UNSIGNED) {
            what.AppendText("unsigned ");
        }
        if (subtype & NUMBER_LONG) {
            what.AppendText("long ");
        }
        if (subtype & NUMBER_FLOAT) {
            what.AppendText("float ");
        }
        if (subtype & NUMBER_INTEGER) {
            what.AppendText("integer ");
        }
        what.RemoveTrailingChar(' ');
        Error("expected %s but found '%s'", what.Text(), token->Text());
        return false;
    }
    if (token->type == TOKEN_PUNCTUATION) {
        // For punctuation, subtype is an id compared for equality, not a mask of bits as it is for
        // numbers.
        if (subtype < 0) {
            Error("BUG: wrong punctuation subtype");
            return false;
        }
        if (token->subtype != subtype) {
            Error("expected '%s' but found '%s'", sources->GetPunctuationFromId(subtype), token->Text());
            return false;
        }
    }
    return true;
}

bool hxParser::RequireString(const char* string) {
    hxToken token;
    if (!ReadToken(&token)) {
        Error("couldn't find expected '%s'", string);
        return false;
    }
    if (!TextIs(token, string)) {
        Error("expected '%s' but found '%s'", string, token.Text());
        return false;
    }
    return true;
}

int hxParser::ParseInt() {
    hxToken token;
    if (!ReadToken(&token)) {
        Error("couldn't read expected integer");
        return 0;
    }
    if (token.type == TOKEN_PUNCTUATION && TextIs(token, "-")) {
        ExpectTokenType(TOKEN_NUMBER, NUMBER_INTEGER, &token);
        if (token.type != TOKEN_NUMBER) {
            return 0;
        }
        // Negating in unsigned arithmetic wraps instead of overflowing, so 2147483648 after a
        // minus sign gives the lowest int32_t, and 5 gives -5.
        return static_cast<int32_t>(0u - token.GetIntValue());
    }
    // A number whose subtype is just NUMBER_FLOAT is reported, yet still converted by the last
    // return; a token that is no number gives 0.
    if (token.type != TOKEN_NUMBER || token.subtype == NUMBER_FLOAT) {
        Error("expected integer value, found '%s'", token.Text());
    }
    if (token.type != TOKEN_NUMBER) {
        return 0;
    }
    return static_cast<int32_t>(token.GetIntValue());
}

bool hxParser::ParseBool() {
    hxToken token;
    if (!ExpectTokenType(TOKEN_NUMBER, 0, &token)) {
        Error("couldn't read expected boolean");
        return false;
    }
    return token.GetIntValue() != 0;
}

float hxParser::ParseFloat() {
    hxToken token;
    if (!ReadToken(&token)) {
        Error("couldn't read expected floating point number");
        return 0.0f;
    }
    if (token.type == TOKEN_PUNCTUATION && TextIs(token, "-")) {
        ExpectTokenType(TOKEN_NUMBER, 0, &token);
        if (token.type != TOKEN_NUMBER) {
            return 0.0f;
        }
        return -ToSingle(token.GetFloatValue());
    }
    if (token.type != TOKEN_NUMBER) {
        Error("expected float value, found '%s'", token.Text());
        return 0.0f;
    }
    return ToSingle(token.GetFloatValue());
}

// Reads text such as "( 1 2 3 )" for x = 3; m must hold x floats. An element that is no number
// becomes 0.0f and the loop goes on, so the result tells only whether both parentheses were found.
bool hxParser::ParseFloatArray(int x, float* m) {
    if (!RequireString("(")) {
        return false;
    }
    for (int i = 0; i < x; i++) {
        m[i] = ParseFloat();
    }
    return RequireString(")");
}

bool hxParser::ParseFloatMatrix(int y, int x, float* m) {
    if (!RequireString("(")) {
        return false;
    }
    for (int j = 0; j < y; j++) {
        if (!ParseFloatArray(x, m + j * x)) {
            return false;
        }
    }
    return RequireString(")");
}

bool hxParser::ParseFloatMatrix3(int z, int y, int x, float* m) {
    if (!RequireString("(")) {
        return false;
    }
    for (int i = 0; i < z; i++) {
        // Values lie row after row and block after block: for z = 2, y = 2, x = 3 the second block
        // starts at m + 6, and m must hold 12 floats.
        if (!ParseFloatMatrix(y, x, m + i * y * x)) {
            return false;
        }
    }
    return RequireString(")");
}

// Rebuilds the section from its tokens, keeping line breaks and putting a space after each token
// but the first brace. With tabs = 1, a lone name a on its own line gives "{", a line break, a
// tab, "a ", a line break and "} ". A negative tabs turns indenting off. After an error, out keeps
// what was built so far.
const char* hxParser::ParseBracedSection(hxStr& out, int tabs) {
    out.SetEmpty();
    if (!RequireString("{")) {
        return out.Text();
    }
    out.Assign("{");
    int depth = 1;
    bool doTabs = tabs >= 0;
    hxToken token;
    while (depth > 0) {
        if (!ReadToken(&token)) {
            Error("missing closing brace");
            break;
        }
        // Only a token that starts a line is indented. A closing brace goes one tab less deep,
        // because tabs itself drops only further down, after the indent is written.
        int n = doTabs && token.linesCrossed > 0 ? tabs : 0;
        if (n > 0 && token.Text()[0] == '}') {
            n--;
        }
        // Each line repeats the tabs of its depth, so a deep text could grow the section to
        // the square of its own length.
        const int64_t grown = out.Length() + 2 * static_cast<int64_t>(token.linesCrossed) + n + token.Length() + 3;
        // The sum counts two bytes for each line break, the tabs, the token, and three more for
        // two quotes and the trailing space. Testing it before anything is appended keeps out
        // within the limit.
        if (grown > MAX_BRACED_SECTION_BYTES) {
            Error("braced section longer than %lld bytes", static_cast<long long>(MAX_BRACED_SECTION_BYTES));
            break;
        }
        for (int i = 0; i < token.linesCrossed; i++) {
            AppendAmortized(out, '\r');
            AppendAmortized(out, '\n');
        }
        for (; n > 0; n--) {
            AppendAmortized(out, '\t');
        }
        if (token.type == TOKEN_PUNCTUATION) {
            if (token.Text()[0] == '{') {
                depth++;
                if (doTabs) {
                    tabs++;
                }
            } else if (token.Text()[0] == '}') {
                depth--;
                if (doTabs) {
                    tabs--;
                }
            }
        }
        if (token.type == TOKEN_STRING) {
            AppendAmortized(out, '"');
            AppendAmortized(out, token);
            AppendAmortized(out, '"');
        } else {
            AppendAmortized(out, token);
        }
        AppendAmortized(out, ' ');
    }
    return out.Text();
}

const char* hxParser::ParseBracedSectionExact(hxStr& out, int tabs) {
    // This path goes to sources directly instead of through ReadToken, so it makes its own null
    // check.
    if (!sources) {
        hxLib::commonService->FatalError("hxParser::ReadSourceToken: not loaded");
        out.SetEmpty();
        return out.Text();
    }
    return sources->ParseBracedSectionExact(out, tabs);
}
