// hxCmdArgs: splitting a command line through the lexer, joining arguments, copying the record.
#include "baselib/containers/CmdArgs.h"

#include "baselib/Lib.h"
#include "baselib/text/Lexer.h"
#include "baselib/text/Str.h"
#include "baselib/text/Token.h"
#include "framework/console/CVarSystem.h"

#include <algorithm>
#include <cstring>

bool hxCmdArgs::TokenizeString(const char* text, bool keepAsStrings, bool expandVariables, uint64_t* joined) {
    argc = 0;
    if (joined != nullptr) *joined = 0;
    if (text == nullptr) return true;
    size_t length = strnlen(text, INT32_MAX);
    // A quote left open (a typo at the console, a cut line in a script) runs to the end of the
    // line: the lexer would drop that argument and all after it, and "set name \"My server"
    // would empty the variable.
    hxStr closed;
    if (std::count(text, text + length, '"') % 2 != 0) {
        closed = text;
        closed.AppendChar('"');
        text = closed.Text();
        length = static_cast<size_t>(closed.Length());
    }
    uint32_t flags = LEXF_SUPPRESS_ERRORS | LEXF_SUPPRESS_WARNINGS | LEXF_NO_STRING_JOINING | LEXF_NO_ESCAPES |
                     LEXF_PATH_NAMES | LEXF_IP_ADDRESSES;
    if (keepAsStrings) flags |= LEXF_WORDS_ONLY;
    hxLexer lex(flags);
    lex.LoadMemory(text, static_cast<int32_t>(length), "hxCmdSystemLocal::TokenizeString", 1);
    lex.SetFlags(flags);

    int used = 0;
    hxToken token, next;
    hxStr arg;
    int32_t lastEnd = -1;   // the offset in the text where the previous argument ended
    while (argc < MAX_COMMAND_ARGS && lex.ReadToken(&token)) {
        const bool touching = lastEnd >= 0 && lex.GetLastWhiteSpaceStart() == lastEnd &&
                              lex.GetLastWhiteSpaceEnd() == lastEnd;
        arg = token;
        if (!keepAsStrings && token == "-" && lex.TryTokenType(TOKEN_NUMBER, 0, &next)) {
            arg.AppendString(next);
        }
        if (token == "$" && expandVariables) {
            if (!lex.ReadToken(&next)) break;
            const char* value = "<unknown>";
            if (hxLib::cvarService != nullptr) value = hxLib::cvarService->GetCVarString(next.Text());
            arg = value != nullptr ? value : "";
        }
        // This token and everything after it are dropped once the text area would overflow.
        if (used + arg.Length() + 1 > MAX_COMMAND_STRING) return false;
        argv[argc] = tokenized + used;
        hxStr::Copynz(argv[argc], arg.Text(), MAX_COMMAND_STRING - used);
        if (touching && joined != nullptr) *joined |= uint64_t{1} << argc;
        argc++;
        used += arg.Length() + 1;
        lastEnd = lex.GetFileOffset();
    }
    return argc < MAX_COMMAND_ARGS || !lex.ReadToken(&token);
}

hxCmdArgs& hxCmdArgs::operator=(const hxCmdArgs& other) {
    if (this == &other) return *this;
    argc = other.argc;
    memcpy(tokenized, other.tokenized, sizeof(tokenized));
    for (int i = 0; i < argc; i++) argv[i] = tokenized + (other.argv[i] - other.tokenized);
    return *this;
}

int hxCmdArgs::Used() const {
    if (argc == 0) return 0;
    const char* last = argv[argc - 1];
    return static_cast<int>(last - tokenized) + static_cast<int>(strlen(last)) + 1;
}

namespace {

// Appends within the buffer, always leaving room for the terminating NUL.
class hxBoundedText {
public:
    hxBoundedText(char* buffer, int size) : buffer(buffer), size(size) { buffer[0] = '\0'; }
    void Put(char c) {
        if (used + 1 < size) {
            buffer[used++] = c;
            buffer[used] = '\0';
        }
    }
    void Put(const char* text) {
        while (*text != '\0') Put(*text++);
    }

private:
    char* buffer;
    int size;
    int used = 0;
};

}  // namespace

// Quoting can make the result longer than any command line; it is cut at the buffer's end.
const char* hxCmdArgs::Args(int first, int last, bool quoting) const {
    static char result[MAX_COMMAND_STRING];
    if (last < 0 || last >= argc) last = argc - 1;
    if (first < 0) first = 0;
    hxBoundedText out(result, sizeof(result));
    if (quoting) out.Put('"');
    for (int i = first; i <= last; i++) {
        if (i > first) out.Put(quoting ? "\" \"" : " ");
        if (quoting) {
            for (const char* c = argv[i]; *c != '\0'; c++) {
                if (*c == '\\') out.Put('\\');
                out.Put(*c);
            }
        } else {
            out.Put(argv[i]);
        }
    }
    if (quoting) out.Put('"');
    return result;
}

// A refused text (null, no room left, or all 64 arguments held) adds no argument, so
// argv never points past the text area.
void hxCmdArgs::AppendArg(const char* text) {
    if (argc >= MAX_COMMAND_ARGS) return;
    const int used = Used();
    char* place = tokenized + used;
    const int room = MAX_COMMAND_STRING - used;
    hxStr::Copynz(place, text, room);
    if (text == nullptr || room < 1) return;
    argv[argc++] = place;
}
