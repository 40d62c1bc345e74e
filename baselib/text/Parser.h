// hxParser: the preprocessing reader over a stack of lexers: #include, conditional groups,
// defines with parameters, "$" and #if evaluation, string joining and the typed reading helpers.
#pragma once

#include "baselib/text/Lexer.h"
#include "baselib/text/Str.h"
#include "baselib/text/Token.h"

#include <cstdint>

// One define: the record is followed in the same block by its name and the name's NUL.
struct hxDefine {
    char* name;
    int flags;       // DEFINE_FIXED: neither redefined nor undefined
    int builtin;     // 0 ordinary, else one of the BUILTIN_* numbers
    int numparms;
    hxToken* parms;  // parameter names, linked through next
    hxToken* tokens; // the body, linked through next
    hxDefine* next;     // global define list
    hxDefine* hashNext; // chain of a define table
};

// One entry of the conditional stack.
struct hxParserCondition {
    int type;  // one of the CONDITION_* values
    int skip;  // 1 when this entry switches its group off
    hxLexer* source;
    hxParserCondition* next;
};

class hxParser {
public:
    // Chains of a new define table. The table doubles whenever it holds more than two defines
    // a chain, so that lookups stay short however many defines a text makes.
    static constexpr int DEFINE_HASH_SIZE = 2048;
    static constexpr int MAX_DEFINE_PARMS = 128;
    static constexpr int DEFINE_FIXED = 0x0001;
    // Marks of a define whose parameter list is being read, and of one undefined meanwhile.
    static constexpr int DEFINE_BUILDING = 0x0100;
    static constexpr int DEFINE_REMOVED = 0x0200;
    // Token flag: a name that must not be expanded (a define's own name in its body).
    static constexpr int TOKEN_FLAG_NO_EXPAND = 0x0001;

    enum { BUILTIN_LINE = 1, BUILTIN_FILE, BUILTIN_DATE, BUILTIN_TIME, BUILTIN_STDC };
    enum { CONDITION_IF = 1, CONDITION_ELSE = 2, CONDITION_ELIF = 4, CONDITION_IFDEF = 8,
           CONDITION_IFNDEF = 16 };

    hxParser();
    explicit hxParser(int flags);
    hxParser(const char* fileName, int flags = 0, bool osPath = false);
    hxParser(const char* ptr, int length, const char* name, int flags = 0);
    ~hxParser();

    hxParser(const hxParser&) = delete;
    hxParser& operator=(const hxParser&) = delete;

    bool loadFile(const char* fileName, bool osPath = false);
    bool loadMemory(const char* ptr, int length, const char* name);
    void FreeSource(bool keepDefines = false);
    bool IsLoaded() const { return loaded != 0; }

    // Preprocessed and raw token readers.
    bool ReadToken(hxToken* token);
    void UnreadToken(const hxToken* token);
    bool ReadSourceToken(hxToken* token);
    bool UnreadSourceToken(const hxToken* token);
    bool ReadLineToken(hxToken* token);
    void PushSource(hxLexer* lexer);

    // Reading operations.
    bool ReadTokenSameLine(hxToken* token);
    const char* ReadLineAsText(hxStr& out);
    bool SkipRestOfLine();
    bool SkipPastString(const char* string);
    bool SkipBlock(bool takeOpening = true);
    bool TryString(const char* string);
    bool TryTokenType(int type, int subtype, hxToken* token);
    bool ExpectAnyToken(hxToken* token);
    bool ExpectTokenType(int type, int subtype, hxToken* token);
    bool RequireString(const char* string);
    int ParseInt();
    bool ParseBool();
    float ParseFloat();
    bool ParseFloatArray(int x, float* m);
    bool ParseFloatMatrix(int y, int x, float* m);
    bool ParseFloatMatrix3(int z, int y, int x, float* m);
    const char* ParseBracedSection(hxStr& out, int tabs = -1);
    const char* ParseBracedSectionExact(hxStr& out, int tabs = -1);

    // Options.
    void SetFlags(int flags);
    int GetFlags() const { return flags; }
    void SetPunctuations(const hxPunctuation* table);
    const char* GetPunctuationFromId(int id) const;
    int GetPunctuationId(const char* text) const;
    void SetIncludePath(const char* path);
    const char* GetIncludePath() const { return includePath.Text(); }
    const char* GetFileName() const { return fileName.Text(); }
    // The name of the source tokens come from now (an included file inside its include); empty
    // when no source is loaded.
    const char* CurrentSourceName() const;
    void SetMark();
    void GetTextFromMark(hxStr& out, bool clean);
    int GetLastWhiteSpace(hxStr& whiteSpace) const;

    void Error(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));
    void Warning(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));

    // Defines.
    bool AddDefineText(const char* text);
    void AddStandardDefines();
    void AddGlobalDefinesToTable();
    static bool AddGlobalDefineText(const char* text);
    static bool DropGlobalDefine(const char* name);
    static void DropAllGlobalDefines();
    static void DumpDefine(const hxDefine* define);
    static hxDefine* FindDefineInTable(hxDefine** table, int chains, const char* name);
    static void AddDefineToTable(hxDefine* define, hxDefine** table, int chains);
    static hxDefine* FindDefineInList(hxDefine* list, const char* name);
    static int FindDefineParam(const hxDefine* define, const char* name);
    static hxDefine* CopyDefine(const hxDefine* define);
    static void FreeDefine(hxDefine* define);
    static uint32_t DefineHash(const char* name);
    hxDefine* DefineFromText(const char* text);
    hxDefine* FindDefine(const char* name) const;

    // Evaluation.
    static int PriorityOf(int punctuation);
    bool EvalTokenList(hxToken* list, int32_t* intValue, double* floatValue, bool integer);
    bool EvalDirectiveLine(int32_t* intValue, double* floatValue, bool integer);
    bool EvalDollarGroup(int32_t* intValue, double* floatValue, bool integer);

    // Directives, conditions and expansion steps.
    bool HandleDirective();
    bool HandleDollar();
    void PushCondition(int type, int skip);
    void PopCondition(int* type, int* skip);
    bool DoInclude();
    bool DoDefine();
    bool DoUndef();
    bool PushExpansion(const hxToken* use, hxDefine* define);
    bool BuildExpansion(const hxToken* use, hxDefine* define, hxToken** first, hxToken** last);
    bool ExpandBuiltin(const hxToken* use, hxDefine* define, hxToken** first, hxToken** last);
    bool ReadDefineArgs(hxDefine* define, hxToken** parms, int maxParms);
    static bool JoinTokens(hxToken* t, const hxToken* u);
    static void TokensToString(const hxToken* list, hxToken* out);
    void UnreadMinusToken();

    // Limits that stop defines which expand into each other without end: the nesting of
    // uses inside define arguments, and the chain of expansions a single token came from.
    static constexpr int MAX_EXPANSION_NESTING = 128;
    static constexpr int MAX_EXPANSION_DEPTH = 256;
    // Limits on the tokens and the text of one use's arguments and of one expansion, which
    // doubling defines nested in arguments would otherwise grow beyond any memory.
    static constexpr int MAX_EXPANSION_TOKENS = 16384;
    static constexpr int64_t MAX_EXPANSION_BYTES = 1 << 20;
    // Limits on what waits on the token stack: expansions stacked on the first tokens of
    // expansions (up to the depth above) would otherwise hold millions of tokens at once.
    static constexpr int MAX_PENDING_TOKENS = 4 * MAX_EXPANSION_TOKENS;
    static constexpr int64_t MAX_PENDING_BYTES = 4 * MAX_EXPANSION_BYTES;
    // Limits on what one loaded text may cost, since a text from a pak is outside input: what
    // all its expansions produce (defines that multiply each other would otherwise run for
    // ever, and strings they make would join without end), the files stacked by #include,
    // and the includes of the whole text (files that include each other again once off the
    // stack would otherwise cycle without end), by count and by size. Real texts stay far
    // below each.
    static constexpr int MAX_LOADED_EXPANSION_TOKENS = 1 << 20;
    static constexpr int64_t MAX_LOADED_EXPANSION_BYTES = 64 << 20;
    static constexpr int MAX_INCLUDE_DEPTH = 64;
    static constexpr int MAX_LOADED_INCLUDES = 1024;
    static constexpr int64_t MAX_LOADED_INCLUDE_BYTES = 64 << 20;
    // Limit on the text ParseBracedSection builds, whose tabs grow with the depth on every line.
    static constexpr int64_t MAX_BRACED_SECTION_BYTES = 64 << 20;
    // Limit on #define parameter lists open at once: the first token of a list is read with
    // the full reader, whose directive may be another #define, and so on down the stack.
    static constexpr int MAX_DEFINE_NESTING = 32;

private:
    int loaded;
    hxStr fileName;
    hxStr includePath;
    bool osPath;
    const hxPunctuation* punctuations;
    int flags;
    hxLexer* sources;
    hxToken* tokens;
    // The last token taken off the stack, kept for the next unread: an expression reads and
    // unreads the token after every operand, and each of those cost an allocation.
    hxToken* spareToken;
    hxDefine** defineTable;
    int defineChains;     // chains of the table, a power of two
    int numDefines;       // defines in the table
    hxParserCondition* conditions;
    int skip;
    const char* mark;
    int expansionNesting; // active BuildExpansion calls
    int pendingTokens;    // tokens on the token stack, and their text
    int64_t pendingBytes;
    int expandedTokens;   // tokens all expansions of the loaded text have produced, and their text
    int64_t expandedBytes;
    int includes;         // files the loaded text has included, and their text
    int64_t includedBytes;
    int defineNesting;    // #define parameter lists being read
    hxDefine* lastDefine; // the define that the last DoDefine created

    bool ReadPreprocessedToken(hxToken* token);
    bool IncludeAllowed();
    bool DirectiveIf(bool elif);
    bool DirectiveIfdef(int type);
    bool DirectiveElse();
    bool DirectiveEndif();
    bool DirectiveMessage(bool error);
    bool DirectiveEval(bool integer);
    void SkipDirectiveLine();
    void PushResultTokens(int32_t intValue, double floatValue, bool integer, bool dollar);
    bool CollectEvalName(const hxToken* token, bool dollar, bool* definedState, hxToken** last,
                         hxToken** list);
    void FreeConditions();
    void FreeTokenStack();
    void FreeDefineTable();
    hxLexer* NewSourceLexer();
    void StartFirstSource(hxLexer* lexer, const char* name);
    static hxToken* CopyToken(const hxToken* token);
    static void FreeTokenList(hxToken* list);
    static hxDefine* AllocDefine(const char* name, bool cleared);
    void AddDefine(hxDefine* define);

    static hxDefine* globalDefines;
};
