// The parser's defines: #define and #undef, define tables and the global define list,
// expansion with arguments, stringizing, token merging and the standard defines.
#include "baselib/text/Parser.h"

#include "baselib/text/ParserLocal.h"

#include <cstdio>
#include <cstring>
#include <ctime>

using namespace hxParserLocal;

// FNV-1a. A sum of characters weighted by position would let a text make any number of names
// of one chain (raise one character, lower the next by two, raise the third), and a text of
// such defines would cost the square of their number.
uint32_t hxParser::DefineHash(const char* name) {
    // The arithmetic wraps modulo 2^32, and an empty name hashes to this start value. The cast to
    // unsigned char below gives bytes above 127 the same hash whether plain char is signed or not.
    uint32_t h = 2166136261u;
    for (int i = 0; name[i]; i++) {
        h = (h ^ static_cast<unsigned char>(name[i])) * 16777619u;
    }
    return h;
}

// Struct and name share one block, with the name right behind the struct, so the single Free in
// FreeDefine releases both. The caller gets a define with no parameters, no body and no links.
hxDefine* hxParser::AllocDefine(const char* name, bool cleared) {
    int size = static_cast<int>(sizeof(hxDefine) + std::strlen(name) + 1);
    hxDefine* d = static_cast<hxDefine*>(cleared ? ClearedAlloc(size) : Alloc(size));
    if (!cleared) {
        std::memset(d, 0, sizeof(hxDefine));
    }
    d->name = reinterpret_cast<char*>(d + 1);
    std::strcpy(d->name, name);
    return d;
}

// The chain comes from masking the hash, so the number of chains must be a power of two: with 1024
// chains the mask is 1023. A chain mixes different names, hence the full compare. The first match
// is the define added last.
hxDefine* hxParser::FindDefineInTable(hxDefine** table, int chains, const char* name) {
    if (!table) {
        return nullptr;
    }
    for (hxDefine* d = table[DefineHash(name) & static_cast<uint32_t>(chains - 1)]; d; d = d->hashNext) {
        if (std::strcmp(d->name, name) == 0) {
            return d;
        }
    }
    return nullptr;
}

hxDefine* hxParser::FindDefine(const char* name) const {
    if (numDefines == 0) {
        return nullptr;   // most texts define nothing: no hash for every name
    }
    return FindDefineInTable(defineTable, defineChains, name);
}

// Pushing at the head lets a new define hide an older one of the same name. The count is left
// alone here, because AddDefine also uses this to move defines it has already counted.
void hxParser::AddDefineToTable(hxDefine* define, hxDefine** table, int chains) {
    const uint32_t h = DefineHash(define->name) & static_cast<uint32_t>(chains - 1);
    define->hashNext = table[h];
    table[h] = define;
}

// The table must already exist. It doubles once it holds two defines per chain on average: with
// 1024 chains, the add that finds 2048 defines moves them to 2048 chains first.
void hxParser::AddDefine(hxDefine* define) {
    if (numDefines >= 2 * defineChains && defineChains <= INT32_MAX / 4) {
        const int chains = 2 * defineChains;
        hxDefine** table = static_cast<hxDefine**>(ClearedAlloc(chains * static_cast<int>(sizeof(hxDefine*))));
        for (int i = 0; i < defineChains; i++) {
            // Reversed first, so that pushing each onto its new chain keeps the order of
            // defines of one name (the first found is the one added last).
            hxDefine* reversed = nullptr;
            while (hxDefine* d = defineTable[i]) {
                defineTable[i] = d->hashNext;
                d->hashNext = reversed;
                reversed = d;
            }
            // For a chain B2, B1 of one name, the first loop leaves B1, B2. Pushing B1 and then B2
            // puts B2 in front again.
            while (hxDefine* d = reversed) {
                reversed = d->hashNext;
                AddDefineToTable(d, table, chains);
            }
        }
        Free(defineTable);
        defineTable = table;
        defineChains = chains;
    }
    AddDefineToTable(define, defineTable, defineChains);
    numDefines++;
}

// This walks the links in next, whereas the tables use hashNext, so the two kinds of chain never
// disturb each other.
hxDefine* hxParser::FindDefineInList(hxDefine* list, const char* name) {
    for (hxDefine* d = list; d; d = d->next) {
        if (std::strcmp(d->name, name) == 0) {
            return d;
        }
    }
    return nullptr;
}

// The result counts from zero and is also the index of the matching argument list in
// BuildExpansion: for parameters a and b, the name b gives 1. A name that is no parameter gives
// -1.
int hxParser::FindDefineParam(const hxDefine* define, const char* name) {
    int i = 0;
    for (const hxToken* p = define->parms; p; p = p->next, i++) {
        if (std::strcmp(p->Text(), name) == 0) {
            return i;
        }
    }
    return -1;
}

static hxToken* CopyTokenList(const hxToken* list) {
    hxToken* first = nullptr;
    hxToken* last = nullptr;
    for (const hxToken* t = list; t; t = t->next) {
        hxToken* c = new hxToken(*t);
        // The link is cut so that the last copy ends the new list instead of leading into the
        // source list.
        c->next = nullptr;
        if (last) {
            last->next = c;
        } else {
            first = c;
        }
        last = c;
    }
    return first;
}

// The copy gets token lists of its own, so either define can be freed without touching the other.
// It is in no table or list until the caller puts it there.
hxDefine* hxParser::CopyDefine(const hxDefine* define) {
    hxDefine* d = AllocDefine(define->name, false);
    d->flags = define->flags;
    d->builtin = define->builtin;
    d->numparms = define->numparms;
    d->parms = CopyTokenList(define->parms);
    d->tokens = CopyTokenList(define->tokens);
    d->next = nullptr;
    d->hashNext = nullptr;
    return d;
}

// Nothing is unlinked here. The define must already be out of every table and list, or they would
// keep a pointer to freed memory.
void hxParser::FreeDefine(hxDefine* define) {
    FreeTokenList(define->parms);
    FreeTokenList(define->tokens);
    Free(define);
}

void hxParser::DumpDefine(const hxDefine* define) {
    hxLib::commonService->Printf("define->name = %s\n", define->name);
    hxLib::commonService->Printf("define->flags = %d\n", define->flags);
    hxLib::commonService->Printf("define->builtin = %d\n", define->builtin);
    hxLib::commonService->Printf("define->numparms = %d\n", define->numparms);
}

// The white space is the range between the two pointers, and an empty range means none. DoDefine
// uses it to tell "f(a)", which has a parameter, from "f (a)", whose body starts with the
// parenthesis.
static bool HasWhiteSpaceBefore(const hxToken& t) {
    return reinterpret_cast<uintptr_t>(t.whiteSpaceEnd) > reinterpret_cast<uintptr_t>(t.whiteSpaceStart);
}

// Reads the rest of a #define line: name, optional parameter list, body. A name with nothing
// behind it is a valid define with an empty body.
bool hxParser::DoDefine() {
    hxToken token;
    if (!ReadLineToken(&token)) {
        Error("#define without name");
        return false;
    }
    if (token.type != TOKEN_NAME) {
        UnreadSourceToken(&token);
        Error("expected name after #define, found '%s'", token.Text());
        return false;
    }
    hxDefine* define = FindDefine(token.Text());
    if (define) {
        // This has to be tested before DoUndef is called, since DoUndef only warns about a fixed
        // define and returns true, and the new define would then hide it.
        if (define->flags & DEFINE_FIXED) {
            Error("can't redefine '%s'", token.Text());
            return false;
        }
        Warning("redefinition of '%s'", token.Text());
        // DoUndef reads the name from the source itself, so the token goes back first.
        UnreadSourceToken(&token);
        if (!DoUndef()) {
            return false;
        }
    }
    define = AllocDefine(token.Text(), true);
    AddDefine(define);
    // DefineFromText picks up its result through this pointer. DoUndef clears it when the define
    // is removed, so it does not outlast the define.
    lastDefine = define;

    if (!ReadLineToken(&token)) {
        return true;
    }
    if (TextIs(token, "(") && !HasWhiteSpaceBefore(token)) {
        if (defineNesting >= MAX_DEFINE_NESTING) {
            Error("define '%s' inside more than %d parameter lists", define->name, MAX_DEFINE_NESTING);
            return false;
        }
        // The full reader may run a directive that undefines this very define; it is then
        // unlinked but kept alive until the read returns, and the definition fails.
        hxStr name(define->name);
        hxToken first;
        bool empty = false;
        bool read;
        bool removed;
        {
            // While an object of this type lives, DoUndef must not free the define, only mark it
            // as removed. The destructor ends that state and then does the freeing that was put
            // off. The nesting count falls on the same path, so it stays balanced however the
            // block is left.
            struct Building {
                hxDefine* d;
                int& nesting;
                Building(hxDefine* building, int& count) : d(building), nesting(count) {
                    d->flags |= DEFINE_BUILDING;
                    nesting++;
                }
                ~Building() {
                    nesting--;
                    d->flags &= ~DEFINE_BUILDING;
                    if (d->flags & DEFINE_REMOVED) {
                        FreeDefine(d);
                    }
                }
            } building(define, defineNesting);
            read = ReadToken(&first);
            // The flag has to be read inside the block, because closing it may free the define.
            // After that only this copy and the saved name may be used until removal is ruled out.
            removed = (define->flags & DEFINE_REMOVED) != 0;
        }
        if (removed) {
            Error("define '%s' removed inside its parameter list", name.Text());
            return false;
        }
        // Only a closing parenthesis right after the opening one means an empty list. Any other
        // token goes back to be read as the first parameter, and a failed read is reported by the
        // loop below.
        if (read) {
            if (TextIs(first, ")")) {
                empty = true;
            } else {
                UnreadSourceToken(&first);
            }
        }
        if (!empty) {
            hxToken* lastParm = nullptr;
            for (;;) {
                if (!ReadLineToken(&token)) {
                    Error("expected define parameter");
                    return false;
                }
                if (token.type != TOKEN_NAME) {
                    Error("invalid define parameter");
                    return false;
                }
                // Arguments are matched to parameters by the first equal name, so a second
                // parameter of that name could never be reached.
                if (FindDefineParam(define, token.Text()) >= 0) {
                    Error("two the same define parameters");
                    return false;
                }
                hxToken* p = CopyToken(&token);
                // The depth bits describe how a token came out of an expansion. Stored tokens
                // carry none, and BuildExpansion sets the depth afresh for each use.
                p->flags &= ~kDepthMask;
                if (lastParm) {
                    lastParm->next = p;
                } else {
                    define->parms = p;
                }
                lastParm = p;
                define->numparms++;
                if (!ReadLineToken(&token)) {
                    Error("define parameters not terminated");
                    return false;
                }
                if (TextIs(token, ")")) {
                    break;
                }
                if (!TextIs(token, ",")) {
                    Error("define not terminated");
                    return false;
                }
            }
        }
        if (!ReadLineToken(&token)) {
            return true;
        }
    }
    hxToken* lastBody = nullptr;
    // The token already holds the first part of the body, so the loop tests at its end. The body
    // therefore has at least one token when the check for ## below looks at both its ends.
    do {
        hxToken* t = CopyToken(&token);
        t->ClearTokenWhiteSpace();
        t->flags &= ~kDepthMask;
        // With "#define A A + 1", the inner A is marked, and name lookup that honours the mark
        // leaves it as plain text. Defines that reach themselves through another define are not
        // caught here but by the depth limit in BuildExpansion.
        if (t->type == TOKEN_NAME && std::strcmp(t->Text(), define->name) == 0) {
            t->flags |= TOKEN_FLAG_NO_EXPAND;
            Warning("recursive define (removed recursion)");
        }
        if (lastBody) {
            lastBody->next = t;
        } else {
            define->tokens = t;
        }
        lastBody = t;
    } while (ReadLineToken(&token));

    // A merge needs a token on each side, so the operator can neither open nor close a body.
    if (TextIs(*define->tokens, "##") || TextIs(*lastBody, "##")) {
        Error("define with misplaced ##");
        return false;
    }
    return true;
}

// Removes the newest define of the name. An unknown name is no error, and a fixed define gives a
// warning and stays, also with a true result. False means that the name itself was missing or
// malformed.
bool hxParser::DoUndef() {
    hxToken token;
    if (!ReadLineToken(&token)) {
        Error("undef without name");
        return false;
    }
    if (token.type != TOKEN_NAME) {
        UnreadSourceToken(&token);
        Error("expected name but found '%s'", token.Text());
        return false;
    }
    if (!defineTable) {
        return true;
    }
    const uint32_t h = DefineHash(token.Text()) & static_cast<uint32_t>(defineChains - 1);
    hxDefine* prev = nullptr;
    for (hxDefine* d = defineTable[h]; d; prev = d, d = d->hashNext) {
        if (std::strcmp(d->name, token.Text()) != 0) {
            continue;
        }
        if (d->flags & DEFINE_FIXED) {
            Warning("can't undef '%s'", token.Text());
            return true;
        }
        // The predecessor is tracked because the chain is singly linked. Without one, the define
        // was the head and the table slot itself must change.
        if (prev) {
            prev->hashNext = d->hashNext;
        } else {
            defineTable[h] = d->hashNext;
        }
        numDefines--;
        if (lastDefine == d) {
            lastDefine = nullptr;
        }
        if (d->flags & DEFINE_BUILDING) {
            d->flags |= DEFINE_REMOVED; // its DoDefine frees it
        } else {
            FreeDefine(d);
        }
        return true;
    }
    return true;
}

// False, with the error, when what an expansion of the define makes or holds has outgrown
// the limits.
static bool ExpansionFits(const hxParser& parser, const ListSize& size, int maxTokens, int64_t maxBytes,
                          const hxDefine* define) {
    // A size equal to a limit still fits; only going past it fails.
    if (size.tokens > maxTokens) {
        parser.Error("define '%s' expands to too many tokens", define->name);
        return false;
    }
    if (size.bytes > maxBytes) {
        parser.Error("define '%s' expands to too much text", define->name);
        return false;
    }
    return true;
}

// Replaces a use of a define by its expansion, placed in front of the tokens still waiting. The
// reader meets the new tokens next, so names among them can be expanded in turn. An empty
// expansion pushes nothing and still succeeds.
bool hxParser::PushExpansion(const hxToken* use, hxDefine* define) {
    // Once the defines of the loaded text have produced their budget, every further use fails
    // at once, so that reading on after the error costs nothing more.
    if (expandedTokens >= MAX_LOADED_EXPANSION_TOKENS) {
        Error("define '%s': the defines of one text expand to more than %d tokens", define->name,
              MAX_LOADED_EXPANSION_TOKENS);
        return false;
    }
    if (expandedBytes >= MAX_LOADED_EXPANSION_BYTES) {
        Error("define '%s': the defines of one text expand to more than %lld bytes", define->name,
              static_cast<long long>(MAX_LOADED_EXPANSION_BYTES));
        return false;
    }
    hxToken* first;
    hxToken* last;
    if (!BuildExpansion(use, define, &first, &last)) {
        return false;
    }
    if (first) {
        ListSize size;
        for (const hxToken* t = first; t; t = t->next) {
            size.Add(*t);
        }
        // The running totals for the loaded text are charged before the pending check, so an
        // expansion that is then thrown away counts too. The pending totals grow only once the
        // tokens are really queued.
        expandedTokens += size.tokens;
        expandedBytes += size.bytes;
        const ListSize pending{pendingTokens + size.tokens, pendingBytes + size.bytes};
        if (!ExpansionFits(*this, pending, MAX_PENDING_TOKENS, MAX_PENDING_BYTES, define)) {
            FreeTokens(first);
            return false;
        }
        // The use itself vanishes, so its first replacement takes over the line breaks that stood
        // before it.
        first->linesCrossed += use->linesCrossed;
        last->next = tokens;
        tokens = first;
        pendingTokens += size.tokens;
        pendingBytes += size.bytes;
    }
    return true;
}

// The texts are joined with nothing between them, and an empty list gives an empty string. The
// other fields are reset because the token may hold old values; BuildExpansion sets the line
// afterwards.
void hxParser::TokensToString(const hxToken* list, hxToken* out) {
    out->SetEmpty();
    for (const hxToken* t = list; t; t = t->next) {
        AppendAmortized(*out, *t);
    }
    out->type = TOKEN_STRING;
    out->subtype = 0;
    out->line = 0;
    out->linesCrossed = 0;
    out->flags = 0;
    out->intValue = 0;
    out->floatValue = 0.0;
    out->whiteSpaceStart = nullptr;
    out->whiteSpaceEnd = nullptr;
    out->next = nullptr;
}

// Appends the text of u to t when the kinds allow it, and otherwise leaves t unchanged. A name
// takes a name or a whole number, so x and 1 make x1, while 1 and x are refused. Two numbers join
// if neither is hexadecimal or binary and at most one is a float: 1.5 and 2 make 1.52, but 1.5 and
// 2.5 are refused.
bool hxParser::JoinTokens(hxToken* t, const hxToken* u) {
    bool ok = false;
    switch (t->type) {
    case TOKEN_NAME:
        ok = u->type == TOKEN_NAME || (u->type == TOKEN_NUMBER && !(u->subtype & NUMBER_FLOAT));
        break;
    case TOKEN_STRING:
        ok = u->type == TOKEN_STRING;
        break;
    case TOKEN_NUMBER:
        ok = u->type == TOKEN_NUMBER && !((t->subtype | u->subtype) & (NUMBER_HEX | NUMBER_BINARY)) &&
             !((t->subtype & NUMBER_FLOAT) && (u->subtype & NUMBER_FLOAT));
        break;
    default:
        break;
    }
    if (ok) {
        AppendAmortized(*t, *u);
    }
    return ok;
}

bool hxParser::ExpandBuiltin(const hxToken* use, hxDefine* define, hxToken** first, hxToken** last) {
    *first = nullptr;
    *last = nullptr;
    // The test relies on the constants from BUILTIN_LINE to BUILTIN_TIME being consecutive.
    // Anything outside that range expands to nothing, which is a success and not an error.
    if (define->builtin < BUILTIN_LINE || define->builtin > BUILTIN_TIME) {
        if (define->builtin == BUILTIN_STDC) {
            Warning("__STDC__ not supported\n");
        }
        return true;
    }
    // Starting from a copy of the use keeps its place in the source. Its flags are dropped, and
    // text, type and subtype are replaced below.
    hxToken* t = CopyToken(use);
    t->flags = 0;
    char text[64];
    switch (define->builtin) {
    case BUILTIN_LINE:
        std::snprintf(text, sizeof(text), "%d", use->line);
        t->Assign(text);
        t->type = TOKEN_NUMBER;
        t->subtype = NUMBER_INTEGER | NUMBER_DECIMAL | NUMBER_VALUES_VALID;
        t->intValue = static_cast<uint32_t>(use->line);
        t->floatValue = use->line;
        break;
    case BUILTIN_FILE:
        t->Assign(sources->GetFileName());
        t->type = TOKEN_NAME;
        t->subtype = t->Length();
        break;
    default: {
        // The system library's time text: weekday, month, day, time of day, year.
        time_t now = time(nullptr);
        char stamp[32];
        struct tm local;
        localtime_r(&now, &local);
        // The cuts below depend on fixed columns, with three-letter day and month names as in the
        // C locale. Month and day fill columns 4 to 10, the time 11 to 18 and the year 20 to 23.
        // The day is padded with a blank to two places, so later columns do not shift.
        strftime(stamp, sizeof(stamp), "%a %b %e %H:%M:%S %Y", &local);
        if (define->builtin == BUILTIN_DATE) {
            std::snprintf(text, sizeof(text), "\"%.7s%.4s\"", stamp + 4, stamp + 20);
        } else {
            std::snprintf(text, sizeof(text), "\"%.8s\"", stamp + 11);
        }
        t->Assign(text);
        t->type = TOKEN_STRING;
        t->subtype = t->Length();
        break;
    }
    }
    *first = t;
    *last = t;
    return true;
}

// Reads the parenthesised arguments of a use into one token list per parameter. The caller owns
// the lists even on failure, when some may be partly filled. The define must have at least one
// parameter, because the check at the closing parenthesis looks at the last one.
bool hxParser::ReadDefineArgs(hxDefine* define, hxToken** parms, int maxParms) {
    hxToken token;
    if (!ReadSourceToken(&token)) {
        Error("define '%s' missing parameters", define->name);
        return false;
    }
    // This must come before the lists are touched, since the parameter count is used as an index
    // into them.
    if (define->numparms > maxParms) {
        Error("define with more than %d parameters", maxParms);
        return false;
    }
    for (int i = 0; i < define->numparms; i++) {
        FreeTokens(parms[i]);
        parms[i] = nullptr;
    }
    if (!TextIs(token, "(")) {
        UnreadSourceToken(&token);
        Error("define '%s' missing parameters", define->name);
        return false;
    }
    int depth = 1;
    ListSize argSize;
    // The loop runs to the size of the array and not to the parameter count, so that surplus
    // arguments are read past with a warning instead of being left in the text.
    for (int i = 0; i < maxParms; i++) {
        // True while the current argument has no token yet; a comma met in that state follows an
        // empty argument.
        bool begun = true;
        hxToken* last = nullptr;
        for (;;) {
            if (!ReadSourceToken(&token)) {
                Error("define '%s' incomplete", define->name);
                return false;
            }
            // Only a comma at the outermost level separates arguments: f((a,b),c) has the two
            // arguments (a,b) and c. Inner commas and parentheses fall through and are stored like
            // other tokens.
            if (depth == 1 && TextIs(token, ",")) {
                if (begun) {
                    Warning("too many comma's");
                }
                if (i >= define->numparms) {
                    Warning("too many define parameters");
                }
                break;
            }
            if (TextIs(token, "(")) {
                depth++;
            } else if (TextIs(token, ")")) {
                if (--depth == 0) {
                    if (!parms[define->numparms - 1]) {
                        Warning("too few define parameters");
                    }
                    return true;
                }
            } else if (token.type == TOKEN_NAME && !(token.flags & TOKEN_FLAG_NO_EXPAND)) {
                hxDefine* inner = FindDefine(token.Text());
                if (inner) {
                    // The expansion goes in front of the source and the loop reads it from there,
                    // so the argument stores the replacement and not the name. Arguments of the
                    // inner define are read by a nested call of this method, which BuildExpansion
                    // limits.
                    if (!PushExpansion(&token, inner)) {
                        return false;
                    }
                    continue;
                }
            }
            // Tokens of surplus arguments are neither stored nor counted. The size is shared by
            // all arguments of the use and is checked before the token is copied.
            if (i < define->numparms) {
                argSize.Add(token);
                if (!ExpansionFits(*this, argSize, MAX_EXPANSION_TOKENS, MAX_EXPANSION_BYTES, define)) {
                    return false;
                }
                hxToken* c = CopyToken(&token);
                if (last) {
                    last->next = c;
                } else {
                    parms[i] = c;
                }
                last = c;
            }
            begun = false;
        }
    }
    Error("define '%s' with too many parameters", define->name);
    return false;
}

namespace {
// The argument lists of one use, freed however the expansion ends.
struct ArgLists {
    hxToken* lists[hxParser::MAX_DEFINE_PARMS] = {};
    ArgLists() = default;
    // The lists have one owner; a copied object would free the same tokens a second time.
    ArgLists(const ArgLists&) = delete;
    ArgLists& operator=(const ArgLists&) = delete;
    ~ArgLists() {
        for (hxToken* p : lists) {
            FreeTokens(p);
        }
    }
};
} // namespace

// Builds the replacement of one use as a list that the caller owns. It substitutes arguments and
// stringizes in one pass over the body, then merges around ## in a second, so merging sees the
// arguments and not the parameter names. Both results are null for an empty expansion or a
// failure.
bool hxParser::BuildExpansion(const hxToken* use, hxDefine* define, hxToken** first, hxToken** last) {
    *first = nullptr;
    *last = nullptr;
    if (define->builtin) {
        return ExpandBuiltin(use, define, first, last);
    }
    // Defines that expand into each other would otherwise read (or recurse) for ever.
    int depth = DepthOf(*use);
    // Two limits are needed. The depth travels in the tokens: if A expands to B and B to A, each
    // round yields a token one deeper until the limit stops it. The nesting count covers uses
    // inside the arguments of other uses, where the calls themselves recurse.
    if (depth >= MAX_EXPANSION_DEPTH || expansionNesting >= MAX_EXPANSION_NESTING) {
        Error("define '%s' nested too deeply", define->name);
        return false;
    }
    ArgLists args;
    if (define->numparms > 0) {
        // Only the reading of arguments can re-enter this method, so the count is held just for
        // that call.
        struct Nesting {
            int& n;
            explicit Nesting(int& count) : n(count) { n++; }
            ~Nesting() { n--; }
        } nesting(expansionNesting);
        if (!ReadDefineArgs(define, args.lists, MAX_DEFINE_PARMS)) {
            return false;
        }
    }
    TokenList out;
    ListSize outSize;
    auto append = [&](hxToken* t) {
        out.Append(t);
        outSize.Add(*t);
    };
    // Both loops below stop as soon as the output is too large, so a long argument used many times
    // is not copied in full before the error is reported.
    auto fits = [&]() { return outSize.Within(MAX_EXPANSION_TOKENS, MAX_EXPANSION_BYTES); };
    for (const hxToken* dt = define->tokens; dt && fits(); dt = dt->next) {
        if (TextIs(*dt, "#")) {
            // The parameter name after the operator is consumed together with it. If no parameter
            // follows, the operator alone is dropped and the next token is treated as ordinary
            // body text.
            int parm = dt->next ? FindDefineParam(define, dt->next->Text()) : -1;
            if (parm < 0) {
                Warning("stringizing operator without define parameter");
                continue;
            }
            dt = dt->next;
            hxToken* s = new hxToken();
            TokensToString(args.lists[parm], s);
            s->line = use->line;
            append(s);
            continue;
        }
        int parm = dt->type == TOKEN_NAME ? FindDefineParam(define, dt->Text()) : -1;
        if (parm >= 0) {
            // The argument is copied and not moved, because the body may name the same parameter
            // several times.
            for (const hxToken* a = args.lists[parm]; a && fits(); a = a->next) {
                append(CopyToken(a));
            }
            continue;
        }
        hxToken* t = CopyToken(dt);
        t->line = use->line;
        // Body tokens are one level deeper than the use they replace, which is what makes the
        // depth test above end a cycle.
        SetDepth(*t, depth + 1);
        append(t);
    }
    if (!ExpansionFits(*this, outSize, MAX_EXPANSION_TOKENS, MAX_EXPANSION_BYTES, define)) {
        return false;
    }
    // After a merge t stays where it is, so chains join from the left: a ## b ## c becomes ab and
    // then abc.
    for (hxToken* t = out.head; t;) {
        hxToken* op = t->next;
        if (op && TextIs(*op, "##") && op->next) {
            hxToken* u = op->next;
            if (!JoinTokens(t, u)) {
                Error("can't merge '%s' with '%s'", t->Text(), u->Text());
                return false;
            }
            t->next = u->next;
            // If the merged token was the last one, the tail must move back to t. PushExpansion
            // links the waiting tokens behind the tail, which would otherwise be freed memory.
            if (out.tail == u) {
                out.tail = t;
            }
            delete op;
            delete u;
            continue;
        }
        t = op;
    }
    *last = out.tail;
    *first = out.Release();
    return true;
}

// These defines are fixed, so a text can neither redefine nor remove them. Without a table nothing
// is added.
void hxParser::AddStandardDefines() {
    static const char* const names[] = {"__LINE__", "__FILE__", "__DATE__", "__TIME__", "__STDC__"};
    if (!defineTable) {
        return;
    }
    for (int i = 0; i < 5; i++) {
        hxDefine* d = AllocDefine(names[i], false);
        d->flags = DEFINE_FIXED;
        // The order of the names must match the order of the builtin constants, as the index alone
        // connects them.
        d->builtin = BUILTIN_LINE + i;
        AddDefine(d);
    }
}

// The text is what would follow #define on its line, such as "LIMIT 8". A temporary parser does
// the reading, so the state of this one is untouched, and the result is null if the text does not
// load or is no valid define.
hxDefine* hxParser::DefineFromText(const char* text) {
    hxParser temp;
    if (!temp.loadMemory(text, static_cast<int>(std::strlen(text)), "*defineString")) {
        return nullptr;
    }
    if (!temp.DoDefine() || !temp.lastDefine) {
        return nullptr;
    }
    // The define found belongs to the temporary parser, which ends with this method, so the caller
    // is given a copy of its own.
    return CopyDefine(temp.lastDefine);
}

// Affects only this parser and needs its table to exist. The new define hides an earlier one of
// the same name without a warning, since the lookup in DoDefine is made in the temporary parser's
// table.
bool hxParser::AddDefineText(const char* text) {
    if (!defineTable) {
        return false;
    }
    hxDefine* d = DefineFromText(text);
    if (!d) {
        return false;
    }
    AddDefine(d);
    return true;
}

bool hxParser::AddGlobalDefineText(const char* text) {
    hxParser maker;
    hxDefine* d = maker.DefineFromText(text);
    if (!d) {
        return false;
    }
    // The global list takes over the define, which stays there until one of the two drop methods
    // frees it.
    d->next = globalDefines;
    globalDefines = d;
    return true;
}

// Removes one define, the newest of that name, and returns false if there is none. An older global
// define of the same name stays in the list.
bool hxParser::DropGlobalDefine(const char* name) {
    hxDefine* prev = nullptr;
    for (hxDefine* d = globalDefines; d; prev = d, d = d->next) {
        if (std::strcmp(d->name, name) == 0) {
            if (prev) {
                prev->next = d->next;
            } else {
                globalDefines = d->next;
            }
            FreeDefine(d);
            return true;
        }
    }
    return false;
}

void hxParser::DropAllGlobalDefines() {
    while (globalDefines) {
        hxDefine* d = globalDefines;
        // The head moves on before the define is freed, because the link is stored inside it.
        globalDefines = d->next;
        FreeDefine(d);
    }
}

// The table receives copies, so an #undef in a text frees only the parser's own define, and
// dropping a global define leaves tables that are already filled intact.
void hxParser::AddGlobalDefinesToTable() {
    for (hxDefine* d = globalDefines; d; d = d->next) {
        AddDefine(CopyDefine(d));
    }
}
