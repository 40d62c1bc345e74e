// The parser's directives after "#": the conditional stack with #if, #ifdef, #ifndef, #elif,
// #else and #endif, and #include, #line, #error, #warning, #pragma, #eval and #evalfloat.
#include "baselib/text/Parser.h"

#include "baselib/text/ParserLocal.h"

#include <cstring>

using namespace hxParserLocal;

// Opens one conditional. skip is the sum of the skip_ values on the stack, so it stays above zero
// while an enclosing condition is false, and a true #if nested in a false one does not turn
// reading back on.
void hxParser::PushCondition(int type, int skip_) {
    hxParserCondition* c = static_cast<hxParserCondition*>(Alloc(sizeof(hxParserCondition)));
    c->type = type;
    c->skip = skip_;
    // The current lexer is kept with the entry, so that an #else or #endif in an included file
    // cannot touch a condition opened by the file that included it.
    c->source = sources;
    c->next = conditions;
    conditions = c;
    skip += skip_;
}

// Gives type 0 when no condition is open in the current source, which the callers report as a
// misplaced directive. Otherwise the entry's share is taken back out of skip before the entry is
// freed.
void hxParser::PopCondition(int* type, int* skip_) {
    if (!conditions || conditions->source != sources) {
        *type = 0;
        *skip_ = 0;
        return;
    }
    hxParserCondition* c = conditions;
    *type = c->type;
    *skip_ = c->skip;
    skip -= c->skip;
    conditions = c->next;
    Free(c);
}

void hxParser::SkipDirectiveLine() {
    hxToken token;
    while (ReadLineToken(&token)) {
    }
}

bool hxParser::DirectiveIf(bool elif) {
    if (elif) {
        int type, skipped;
        // An #elif replaces the entry before it instead of nesting, so a single #endif closes the
        // whole chain.
        PopCondition(&type, &skipped);
        if (type == 0 || type == CONDITION_ELSE) {
            Error("misplaced #elif");
            return false;
        }
    }
    int32_t value;
    if (!EvalDirectiveLine(&value, nullptr, true)) {
        return false;
    }
    PushCondition(elif ? CONDITION_ELIF : CONDITION_IF, value == 0 ? 1 : 0);
    return true;
}

bool hxParser::DirectiveIfdef(int type) {
    hxToken token;
    if (!ReadLineToken(&token)) {
        Error("#ifdef without name");
        return false;
    }
    if (token.type != TOKEN_NAME) {
        UnreadSourceToken(&token);
        Error("expected name after #ifdef, found '%s'", token.Text());
        return false;
    }
    bool defined = FindDefine(token.Text()) != nullptr;
    // Skips when the wanted state and the actual one differ: #ifdef on a defined name compares
    // true with true and pushes 0, while #ifndef on the same name compares false with true and
    // pushes 1.
    PushCondition(type, (type == CONDITION_IFDEF) != defined ? 1 : 0);
    return true;
}

bool hxParser::DirectiveElse() {
    int type, skipped;
    PopCondition(&type, &skipped);
    if (type == 0) {
        Error("misplaced #else");
        return false;
    }
    if (type == CONDITION_ELSE) {
        Error("#else after #else");
        return false;
    }
    // The branch is turned over: after a false #if the popped share is 1, so 0 is pushed and the
    // text is read. Inside an outer false block the outer entry still keeps skip above zero.
    PushCondition(CONDITION_ELSE, skipped == 0 ? 1 : 0);
    return true;
}

bool hxParser::DirectiveEndif() {
    int type, skipped;
    PopCondition(&type, &skipped);
    if (type == 0) {
        Error("misplaced #endif");
        return false;
    }
    return true;
}

// A reported string counts as a handled directive, even for #error; the result is false only when
// no string follows.
bool hxParser::DirectiveMessage(bool error) {
    hxToken token;
    if (ReadLineToken(&token) && token.type == TOKEN_STRING) {
        if (error) {
            Error("#error: %s", token.Text());
        } else {
            Warning("#warning: %s", token.Text());
        }
        return true;
    }
    if (error) {
        Error("#error without string");
    } else {
        Warning("#warning without string");
    }
    return false;
}

bool hxParser::DirectiveEval(bool integer) {
    int32_t intValue;
    double floatValue;
    if (!EvalDirectiveLine(&intValue, &floatValue, integer)) {
        return false;
    }
    // The result goes back into the source as tokens, so the next read sees the number as if it
    // had been written there.
    PushResultTokens(intValue, floatValue, integer, false);
    return true;
}

bool hxParser::HandleDirective() {
    hxToken token;
    if (!ReadSourceToken(&token)) {
        Error("found '#' without name");
        return false;
    }
    // Reading a source token can run on to the next line. Such a token does not belong to this
    // '#', so it is put back before the error.
    if (token.linesCrossed > 0) {
        UnreadSourceToken(&token);
        Error("found '#' at end of line");
        return false;
    }
    if (token.type != TOKEN_NAME) {
        Error("unknown precompiler directive '%s'", token.Text());
        return false;
    }
    const char* name = token.Text();
    // The conditional directives are matched before the skip test, because nested ones must be
    // pushed and popped even in skipped text; otherwise an inner #endif would close the outer
    // condition.
    if (!std::strcmp(name, "if")) {
        return DirectiveIf(false);
    }
    if (!std::strcmp(name, "ifdef")) {
        return DirectiveIfdef(CONDITION_IFDEF);
    }
    if (!std::strcmp(name, "ifndef")) {
        return DirectiveIfdef(CONDITION_IFNDEF);
    }
    if (!std::strcmp(name, "elif")) {
        return DirectiveIf(true);
    }
    if (!std::strcmp(name, "else")) {
        return DirectiveElse();
    }
    if (!std::strcmp(name, "endif")) {
        return DirectiveEndif();
    }
    // In skipped text the other directives are dropped with their line, so a false block loads no
    // files, changes no defines and reports no unknown names.
    if (skip > 0) {
        SkipDirectiveLine();
        return true;
    }
    if (!std::strcmp(name, "include")) {
        return DoInclude();
    }
    if (!std::strcmp(name, "define")) {
        return DoDefine();
    }
    if (!std::strcmp(name, "undef")) {
        return DoUndef();
    }
    if (!std::strcmp(name, "line")) {
        Error("#line directive not supported");
        SkipDirectiveLine();
        return true;
    }
    if (!std::strcmp(name, "error")) {
        return DirectiveMessage(true);
    }
    if (!std::strcmp(name, "warning")) {
        return DirectiveMessage(false);
    }
    if (!std::strcmp(name, "pragma")) {
        Warning("#pragma directive not supported");
        SkipDirectiveLine();
        return true;
    }
    if (!std::strcmp(name, "eval")) {
        return DirectiveEval(true);
    }
    if (!std::strcmp(name, "evalfloat")) {
        return DirectiveEval(false);
    }
    Error("unknown precompiler directive '%s'", name);
    return false;
}

// An include that would load one more file: counted against the text's budget, and refused
// past it or past the depth of stacked files.
bool hxParser::IncludeAllowed() {
    int depth = 0;
    // The count starts below the current source, so it is 0 in the outermost text and 1 inside a
    // file which that text includes.
    for (const hxLexer* s = sources->next; s; s = s->next) {
        depth++;
    }
    if (depth >= MAX_INCLUDE_DEPTH) {
        Error("#include nested more than %d deep", MAX_INCLUDE_DEPTH);
        return false;
    }
    // Counted before the load is tried, so a file that turns out to be missing uses up budget too.
    // An include refused for its depth does not.
    if (++includes > MAX_LOADED_INCLUDES) {
        Error("more than %d includes in one text", MAX_LOADED_INCLUDES);
        return false;
    }
    return true;
}

bool hxParser::DoInclude() {
    hxToken token;
    if (!ReadSourceToken(&token) || token.linesCrossed > 0) {
        Error("#include without file name");
        return false;
    }
    hxLexer* lexer = nullptr;
    hxStr path;
    if (token.type == TOKEN_STRING) {
        if (!IncludeAllowed()) {
            return false;
        }
        lexer = NewSourceLexer();
        // A quoted name is tried beside the including file, then as written, then under
        // includePath. From "defs/a.def", "b.h" is looked for as "defs/b.h", then "b.h", then
        // includePath followed by "b.h".
        path = sources->GetFileName();
        path.RemoveFileName();
        // Without a directory part no slash is added, since a leading one would turn the name into
        // a path from the root.
        if (path.Length() > 0) {
            path.AppendChar('/');
        }
        path.AppendString(token);
        if (!lexer->LoadFile(path.Text(), osPath)) {
            path = token;
            if (!lexer->LoadFile(path.Text(), osPath)) {
                path = includePath;
                path.AppendString(token);
                if (!lexer->LoadFile(path.Text(), osPath)) {
                    delete lexer;
                    Error("file '%s' not found", path.Text());
                    return false;
                }
            }
        }
    } else if (IsPunct(token, "<")) {
        path = includePath;
        bool closed = false;
        // The name is joined from its tokens, so white space between them is lost. The end of the
        // line also ends it, with a warning, and the token already read from the next line is put
        // back.
        while (ReadSourceToken(&token)) {
            if (token.linesCrossed > 0) {
                UnreadSourceToken(&token);
                break;
            }
            if (IsPunct(token, ">")) {
                closed = true;
                break;
            }
            AppendAmortized(path, token);
        }
        if (!closed) {
            Warning("#include missing trailing >");
        }
        if (path.Length() == 0) {
            Error("#include without file name between < >");
            return false;
        }
        // With this flag an angle include is read and accepted but loads nothing; it returns
        // before the budget is charged and before a lexer exists.
        if (flags & LEXF_NO_ANGLE_INCLUDES) {
            return true;
        }
        if (!IncludeAllowed()) {
            return false;
        }
        lexer = NewSourceLexer();
        if (!lexer->LoadFile(path.Text(), osPath)) {
            delete lexer;
            Error("file '%s' not found", path.Text());
            return false;
        }
    } else {
        Error("#include without file name");
        return false;
    }
    // The total runs over all included files, so a file included twice counts twice. The lexer
    // still belongs to this method until PushSource, hence the delete on refusal.
    includedBytes += lexer->length;
    if (includedBytes > MAX_LOADED_INCLUDE_BYTES) {
        delete lexer;
        Error("included files of one text pass %lld bytes", static_cast<long long>(MAX_LOADED_INCLUDE_BYTES));
        return false;
    }
    // The included text must be split into tokens by the same rules as the text that includes it.
    lexer->SetFlags(flags);
    lexer->SetPunctuations(punctuations);
    PushSource(lexer);
    return true;
}
