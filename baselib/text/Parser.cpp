// The parser's core: loading, the source and token stacks, the raw and preprocessed token
// readers, string joining, options, the text mark and reporting.
#include "baselib/text/Parser.h"

#include "baselib/text/ParserLocal.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

using namespace hxParserLocal;

// Turns a stack of lexers and a stack of pushed-back tokens into one preprocessed token stream.
// ReadToken joins strings on top of ReadPreprocessedToken, which handles directives, "$" and
// defines on top of ReadSourceToken, and that one empties the token stack before it reads the top
// lexer. The condition stack and skip decide which tokens are passed on. A parser holds one loaded
// text at a time, so FreeSource must come before another load, and it can keep the define table
// for that next text.
hxDefine* hxParser::globalDefines = nullptr;

hxParser::hxParser()
    : loaded(0), osPath(false), punctuations(nullptr), flags(0), sources(nullptr), tokens(nullptr), spareToken(nullptr),
      defineTable(nullptr), defineChains(0), numDefines(0), conditions(nullptr), skip(0), mark(nullptr), expansionNesting(0),
      pendingTokens(0), pendingBytes(0), expandedTokens(0), expandedBytes(0), includes(0),
      includedBytes(0), defineNesting(0), lastDefine(nullptr) {}

hxParser::hxParser(int flags_) : hxParser() { flags = flags_; }

// A constructor can't return the result of the load, so IsLoaded has to be asked afterwards.
hxParser::hxParser(const char* name, int flags_, bool osPath_) : hxParser() {
    flags = flags_;
    loadFile(name, osPath_);
}

hxParser::hxParser(const char* ptr, int length, const char* name, int flags_) : hxParser() {
    flags = flags_;
    loadMemory(ptr, length, name);
}

hxParser::~hxParser() {
    FreeSource(false);
    // FreeSource leaves the spare token alone, so it is released here.
    delete spareToken;
}

hxLexer* hxParser::NewSourceLexer() {
    hxLexer* lexer = new hxLexer();
    return lexer;
}

// A loaded lexer becomes the parser's only source, with its flags and punctuation; the define
// table is made, with the global defines, on the first load.
void hxParser::StartFirstSource(hxLexer* lexer, const char* name) {
    // The lexer takes the parser's flags and punctuation at this point, so both should be set
    // before loading.
    lexer->SetFlags(flags);
    lexer->SetPunctuations(punctuations);
    fileName.Assign(name);
    lexer->next = nullptr;
    sources = lexer;
    FreeTokenStack();
    FreeConditions();
    // The expansion and include counts belong to one loaded text and start again with each load.
    expandedTokens = 0;
    expandedBytes = 0;
    includes = 0;
    includedBytes = 0;
    loaded = 1;
    // A table kept by FreeSource(true) is used again, and the global defines aren't added to it a
    // second time.
    if (!defineTable) {
        defineTable = static_cast<hxDefine**>(ClearedAlloc(DEFINE_HASH_SIZE * sizeof(hxDefine*)));
        defineChains = DEFINE_HASH_SIZE;
        numDefines = 0;
        AddGlobalDefinesToTable();
    }
}

bool hxParser::loadFile(const char* name, bool osPath_) {
    if (loaded) {
        hxLib::commonService->FatalError("hxParser::loadFile: another source already loaded");
        return false;
    }
    hxLexer* lexer = NewSourceLexer();
    if (!lexer->LoadFile(name, osPath_)) {
        // A failed load leaves the parser unloaded, so another load may be tried.
        delete lexer;
        return false;
    }
    osPath = osPath_;
    StartFirstSource(lexer, name);
    return true;
}

bool hxParser::loadMemory(const char* ptr, int length, const char* name) {
    if (loaded) {
        hxLib::commonService->FatalError("hxParser::loadMemory: another source already loaded");
        return false;
    }
    hxLexer* lexer = NewSourceLexer();
    if (!lexer->LoadMemory(ptr, length, name, 1)) {
        delete lexer;
        return false;
    }
    StartFirstSource(lexer, name);
    return true;
}

void hxParser::FreeTokenStack() {
    FreeTokenList(tokens);
    tokens = nullptr;
    // The two pending counts describe the token stack and must change together with it.
    pendingTokens = 0;
    pendingBytes = 0;
}

void hxParser::FreeConditions() {
    while (conditions) {
        hxParserCondition* c = conditions;
        conditions = c->next;
        Free(c);
    }
    skip = 0;
}

void hxParser::FreeDefineTable() {
    if (!defineTable) {
        return;
    }
    for (int i = 0; i < defineChains; i++) {
        while (defineTable[i]) {
            hxDefine* d = defineTable[i];
            // The chain moves on first, because FreeDefine releases the record that holds
            // hashNext.
            defineTable[i] = d->hashNext;
            FreeDefine(d);
        }
    }
    Free(defineTable);
    defineTable = nullptr;
    defineChains = 0;
    numDefines = 0;
    // The define it pointed to may just have been freed.
    lastDefine = nullptr;
}

void hxParser::FreeSource(bool keepDefines) {
    while (sources) {
        hxLexer* s = sources;
        sources = s->next;
        delete s;
    }
    FreeTokenStack();
    FreeConditions();
    if (!keepDefines) {
        FreeDefineTable();
    }
    // The mark points into the text of a lexer, and those are gone now.
    mark = nullptr;
    loaded = 0;
}

hxToken* hxParser::CopyToken(const hxToken* token) {
    hxToken* t = new hxToken(*token);
    // The copy must not stay linked to the list its original came from.
    t->next = nullptr;
    return t;
}

void hxParser::FreeTokenList(hxToken* list) {
    while (list) {
        hxToken* t = list;
        list = t->next;
        delete t;
    }
}

// Pushed-back tokens come first, the last one pushed before the others. After them the top lexer
// is read, and when it has no more tokens it is deleted and reading goes on in the one below.
bool hxParser::ReadSourceToken(hxToken* token) {
    if (!sources) {
        hxLib::commonService->FatalError("hxParser::ReadSourceToken: not loaded");
        return false;
    }
    int changed = 0;
    while (!tokens) {
        if (sources->ReadToken(token)) {
            // The first token after an ended source counts as one line further on, even if that
            // source had no final line feed, so a directive line can't run over from one file into
            // the next.
            token->linesCrossed += changed;
            // An unset mark is placed at the start of the next token that comes from a lexer;
            // tokens from the stack don't set it.
            if (!mark) {
                mark = token->whiteSpaceEnd;
            }
            return true;
        }
        if (sources->EndOfFile()) {
            // Conditions still open must be closed in the source that opened them. This has to
            // happen before the lexer is deleted, because entries are matched by its address.
            while (conditions && conditions->source == sources) {
                Warning("missing #endif");
                int type, skipped;
                PopCondition(&type, &skipped);
            }
            changed = 1;
        }
        // The last lexer stays on the stack at its end, so that flags, file name and messages
        // still have a source.
        if (!sources->next) {
            return false;
        }
        hxLexer* ended = sources;
        sources = ended->next;
        delete ended;
    }
    hxToken* t = tokens;
    tokens = t->next;
    pendingTokens--;
    pendingBytes -= t->Length();
    // The caller's token may itself be part of a list, so its own link is put back after the
    // assignment.
    hxToken* keepNext = token->next;
    *token = *t;
    token->next = keepNext;
    if (spareToken) {
        delete t;
    } else {
        spareToken = t;
    }
    return true;
}

bool hxParser::UnreadSourceToken(const hxToken* token) {
    hxToken* t = spareToken;
    if (t) {
        spareToken = nullptr;
        *t = *token;
    } else {
        t = CopyToken(token);
    }
    t->next = tokens;
    tokens = t;
    pendingTokens++;
    pendingBytes += t->Length();
    return true;
}

void hxParser::UnreadToken(const hxToken* token) { UnreadSourceToken(token); }

// Reads a token only if it is still on the directive's line; one from a later line is given back
// and ends the line. After a backslash the next token may cross one line, so a following line
// continues the directive, but an empty line in between counts 2 and ends it.
bool hxParser::ReadLineToken(hxToken* token) {
    int crossLine = 0;
    for (;;) {
        if (!ReadSourceToken(token)) {
            return false;
        }
        if (token->linesCrossed > crossLine) {
            UnreadSourceToken(token);
            return false;
        }
        crossLine = 1;
        if (!TextIs(*token, "\\")) {
            return true;
        }
    }
}

// Takes ownership of the lexer in both cases: it is stacked, or deleted if a source of the same
// name, ignoring case, is already being read. The caller must not use it after a refusal.
void hxParser::PushSource(hxLexer* lexer) {
    for (hxLexer* s = sources; s; s = s->next) {
        if (hxStr::CompareNoCase(s->GetFileName(), lexer->GetFileName()) == 0) {
            Warning("'%s' recursively included", lexer->GetFileName());
            delete lexer;
            return;
        }
    }
    lexer->next = sources;
    sources = lexer;
}

// One token with directives, "$" evaluation and define expansion applied, but no joining.
bool hxParser::ReadPreprocessedToken(hxToken* token) {
    for (;;) {
        if (!ReadSourceToken(token)) {
            return false;
        }
        // Directives are handled before the skip test, since the #else or #endif that ends a
        // skipped group would otherwise be dropped with it.
        if (IsPunct(*token, "#")) {
            if (!HandleDirective()) {
                return false;
            }
            continue;
        }
        if (skip > 0) {
            continue;
        }
        if (token->type == TOKEN_PUNCTUATION && !(sources->GetFlags() & LEXF_NO_DOLLAR_EVAL) &&
            TextIs(*token, "$")) {
            // If HandleDollar declines, the "$" is passed on as an ordinary token.
            if (HandleDollar()) {
                continue;
            }
        }
        if (token->type == TOKEN_NAME && !(token->flags & TOKEN_FLAG_NO_EXPAND)) {
            hxDefine* define = FindDefine(token->Text());
            if (define) {
                if (!PushExpansion(token, define)) {
                    return false;
                }
                // Reading again, rather than returning, lets names that come out of an expansion
                // be looked up in turn.
                continue;
            }
        }
        return true;
    }
}

bool hxParser::ReadToken(hxToken* token) {
    if (!ReadPreprocessedToken(token)) {
        return false;
    }
    // A run of adjacent strings is joined in a loop, so its length costs no stack.
    if (token->type == TOKEN_STRING) {
        hxToken following;
        // The flag is read anew for each string, because the top source may have changed since the
        // last one.
        while (!(sources->GetFlags() & LEXF_NO_STRING_JOINING)) {
            if (!ReadPreprocessedToken(&following)) {
                // The end of the input ends the run, but the strings joined so far are still
                // returned.
                break;
            }
            if (following.type != TOKEN_STRING) {
                // For "a" "b" c the result is ab, and c goes back for the next read.
                UnreadSourceToken(&following);
                break;
            }
            AppendAmortized(*token, following);
        }
    }
    // The kDepthMask bits are cleared only on the token handed out; tokens from the two lower
    // readers still carry them.
    token->flags &= ~kDepthMask;
    return true;
}

void hxParser::SetFlags(int flags_) {
    flags = flags_;
    for (hxLexer* s = sources; s; s = s->next) {
        s->SetFlags(flags_);
    }
}

// Only the pointer is kept, so the table must outlive its use here. Unlike SetFlags, this doesn't
// reach lexers that are already stacked.
void hxParser::SetPunctuations(const hxPunctuation* table) { punctuations = table; }

const char* hxParser::GetPunctuationFromId(int id) const {
    if (!punctuations) {
        hxLexer lexer;
        return lexer.GetPunctuationFromId(id);
    }
    // A table ends at the entry whose text is null. Without a table, a temporary lexer answers
    // from its own.
    for (int i = 0; punctuations[i].text; i++) {
        if (punctuations[i].number == id) {
            return punctuations[i].text;
        }
    }
    return "unkown punctuation";
}

int hxParser::GetPunctuationId(const char* text) const {
    if (!punctuations) {
        hxLexer lexer;
        return lexer.GetPunctuationId(text);
    }
    for (int i = 0; punctuations[i].text; i++) {
        if (std::strcmp(punctuations[i].text, text) == 0) {
            return punctuations[i].number;
        }
    }
    return 0;
}

void hxParser::SetIncludePath(const char* path) {
    includePath.Assign(path ? path : "");
    // An empty path stays empty, so that an include path is never the root folder.
    int n = includePath.Length();
    if (n > 0 && includePath[n - 1] != '/' && includePath[n - 1] != '\\') {
        includePath.AppendChar('/');
    }
}

// Clearing the mark is enough, as ReadSourceToken sets it at the next token it takes from a lexer.
void hxParser::SetMark() { mark = nullptr; }

static bool WithinText(const char* p, const char* begin, const char* end) {
    // The pointers may belong to different buffers, where a direct order comparison isn't
    // reliable, so their addresses are compared as integers. The end counts as inside.
    auto v = reinterpret_cast<uintptr_t>(p);
    return p && v >= reinterpret_cast<uintptr_t>(begin) && v <= reinterpret_cast<uintptr_t>(end);
}

void hxParser::GetTextFromMark(hxStr& out, bool clean) {
    if (!sources) {
        return;
    }
    const char* begin = sources->buffer;
    const char* end = sources->readPos;
    // The mark and a pushed-back token may point into an included file that has ended, or
    // into no source at all; only positions inside the top source's text are used.
    const char* from = WithinText(mark, begin, end) ? mark : begin;
    const char* to = end;
    // A pushed-back token has been read but not used, so the text stops before the white space in
    // front of it.
    if (tokens && WithinText(tokens->whiteSpaceStart, from, end)) {
        to = tokens->whiteSpaceStart;
    }
    hxStr text;
    text.AppendCounted(from, static_cast<int>(to - from));
    if (!clean) {
        out = text;
        return;
    }
    // The marked text is read again by a parser of its own, which starts with the global defines.
    // Names defined earlier in this parser's text are therefore not expanded unless the marked
    // text defines them itself.
    hxParser temp(flags);
    if (!temp.loadMemory(text.Text(), text.Length(), "temp")) {
        return;
    }
    hxToken token;
    while (temp.ReadToken(&token)) {
        AppendAmortized(out, token);
    }
}

int hxParser::GetLastWhiteSpace(hxStr& whiteSpace) const {
    if (!sources) {
        whiteSpace.SetEmpty();
        return 0;
    }
    return sources->GetLastWhiteSpace(whiteSpace);
}

const char* hxParser::CurrentSourceName() const { return sources != nullptr ? sources->GetFileName() : ""; }

// Without a source the message is dropped. Longer messages are cut to 1023 characters.
void hxParser::Error(const char* fmt, ...) const {
    if (!sources) {
        return;
    }
    char text[1024];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    // The finished text goes through "%s", so a percent sign quoted from the file isn't taken as a
    // format.
    sources->Error("%s", text);
}

void hxParser::Warning(const char* fmt, ...) const {
    if (!sources) {
        return;
    }
    char text[1024];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    sources->Warning("%s", text);
}
