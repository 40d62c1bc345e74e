// hxLexer: loading, the token scanner, the punctuation lookup tables and reporting.
#include "baselib/text/Lexer.h"

#include "baselib/Lib.h"
#include "baselib/heap/Heap.h"
#include "framework/Common.h"
#include "framework/files/FileSystem.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

constexpr int kLexerMemoryTag = 3;

// The lookup tables hold places in this array, while a token's subtype comes from number. The
// order of entries with different lengths does not matter for matching, because
// FillPunctuationTables sorts each chain by length.
const hxPunctuation defaultPunctuations[] = {
    {">>=", PUNCT_SHIFT_RIGHT_EQUALS}, {"<<=", PUNCT_SHIFT_LEFT_EQUALS}, {"...", PUNCT_ELLIPSIS},
    {"##", PUNCT_DOUBLE_HASH},         {"&&", PUNCT_AND_AND},            {"||", PUNCT_OR_OR},
    {">=", PUNCT_GREATER_EQUALS},      {"<=", PUNCT_LESS_EQUALS},        {"==", PUNCT_EQUALS_EQUALS},
    {"!=", PUNCT_NOT_EQUALS},          {"*=", PUNCT_STAR_EQUALS},        {"/=", PUNCT_SLASH_EQUALS},
    {"%=", PUNCT_PERCENT_EQUALS},      {"+=", PUNCT_PLUS_EQUALS},        {"-=", PUNCT_MINUS_EQUALS},
    {"++", PUNCT_PLUS_PLUS},           {"--", PUNCT_MINUS_MINUS},        {"&=", PUNCT_AMP_EQUALS},
    {"|=", PUNCT_BAR_EQUALS},          {"^=", PUNCT_CARET_EQUALS},       {">>", PUNCT_SHIFT_RIGHT},
    {"<<", PUNCT_SHIFT_LEFT},          {"->", PUNCT_ARROW},              {"::", PUNCT_SCOPE},
    {".*", PUNCT_DOT_STAR},            {"*", PUNCT_STAR},                {"/", PUNCT_SLASH},
    {"%", PUNCT_PERCENT},              {"+", PUNCT_PLUS},                {"-", PUNCT_MINUS},
    {"=", PUNCT_EQUALS},               {"&", PUNCT_AMP},                 {"|", PUNCT_BAR},
    {"^", PUNCT_CARET},                {"~", PUNCT_TILDE},               {"!", PUNCT_BANG},
    {">", PUNCT_GREATER},              {"<", PUNCT_LESS},                {".", PUNCT_DOT},
    {",", PUNCT_COMMA},                {";", PUNCT_SEMICOLON},           {":", PUNCT_COLON},
    {"?", PUNCT_QUESTION},             {"(", PUNCT_OPEN_PAREN},          {")", PUNCT_CLOSE_PAREN},
    {"{", PUNCT_OPEN_BRACE},           {"}", PUNCT_CLOSE_BRACE},         {"[", PUNCT_OPEN_BRACKET},
    {"]", PUNCT_CLOSE_BRACKET},        {"\\", PUNCT_BACKSLASH},          {"#", PUNCT_HASH},
    {"$", PUNCT_DOLLAR},               {"\xA1", PUNCT_INVERTED_BANG},    {"\xBF", PUNCT_INVERTED_QUESTION},
    {nullptr, 0},
};
constexpr int kDefaultPunctuationSlots = sizeof(defaultPunctuations) / sizeof(defaultPunctuations[0]);
// That is 54 punctuations plus the null entry that ends the table; adding one means raising this
// number as well.
static_assert(kDefaultPunctuationSlots == 55);

// Built the first time a lexer selects the default table, then shared by all.
int32_t defaultPunctuationTable[256];
// For entry i, the place of the next entry that starts with the same byte, or -1 at the end of the
// chain.
int32_t defaultNextPunctuation[kDefaultPunctuationSlots];
// BuildPunctuationTables and DefaultPunctuationId both test this, and whichever runs first fills
// the tables.
bool defaultTablesBuilt = false;

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
inline bool IsLetter(char c) { return hxStr::UpperCaseTable[static_cast<unsigned char>(c)] != 0; }
inline bool IsNameChar(char c) { return IsLetter(c) || IsDigit(c) || c == '_'; }
inline bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Builds one linked chain for each first byte: first holds the heads and nextEntry the links, both
// as places in table, with -1 as the end. In the default table '>' gives >>=, then >=, then >>,
// then >. Entries of equal length keep their table order, since the walk also passes those that
// are just as long.
void FillPunctuationTables(const hxPunctuation* table, int32_t* first, int32_t* nextEntry, int slots) {
    for (int i = 0; i < 256; ++i) first[i] = -1;
    for (int i = 0; i < slots; ++i) nextEntry[i] = -1;
    for (int i = 0; table[i].text; ++i) {
        const char* text = table[i].text;
        size_t len = std::strlen(text);
        // Pointing at the slot rather than the entry lets the same code insert at the head and
        // further down the chain.
        int32_t* link = &first[static_cast<unsigned char>(text[0])];
        // Longest first, so the first whole match in a chain is the answer.
        while (*link >= 0 && std::strlen(table[*link].text) >= len) link = &nextEntry[*link];
        // Entry i takes over the rest of the chain before the slot is overwritten; the other way
        // round the rest would be lost.
        nextEntry[i] = *link;
        *link = i;
    }
}

int CountPunctuationSlots(const hxPunctuation* table) {
    int n = 0;
    while (table[n].text) ++n;
    // The terminator is counted, so even a table without entries gives one slot.
    return n + 1;
}

}  // namespace

// Static, so one SetBaseFolder call changes where every lexer looks for files that are not given
// as OS paths.
char hxLexer::baseFolder[256] = "";

// Gives the fields their starting values without freeing what they held, so it suits only an
// object under construction; FreeSource does the releasing.
void hxLexer::Clear(uint32_t newFlags) {
    loaded = 0;
    fileName.SetEmpty();
    allocated = false;
    buffer = nullptr;
    readPos = nullptr;
    endPos = nullptr;
    lastReadPos = nullptr;
    whiteSpaceStart = nullptr;
    whiteSpaceEnd = nullptr;
    fileTime = 0;
    length = 0;
    line = 1;
    lastLine = 1;
    tokenAvailable = 0;
    flags = newFlags;
    punctuations = nullptr;
    punctuationTable = nullptr;
    nextPunctuation = nullptr;
    next = nullptr;
    hadError = false;
    tokenFile = nullptr;
    // Must come after the pointers are nulled, because it frees own tables it finds in them, and
    // in a new object they hold garbage until then.
    SetPunctuations(nullptr);
}

hxLexer::hxLexer() { Clear(0); }

hxLexer::hxLexer(uint32_t newFlags) { Clear(newFlags); }

hxLexer::hxLexer(const char* name, uint32_t newFlags, bool osPath) {
    Clear(newFlags);
    // A constructor returns no result, so the caller learns from IsLoaded whether the file could
    // be loaded.
    LoadFile(name, osPath);
}

hxLexer::hxLexer(const char* ptr, int32_t len, const char* name, uint32_t newFlags) {
    Clear(newFlags);
    LoadMemory(ptr, len, name, 1);
}

hxLexer::~hxLexer() { FreeSource(); }

void hxLexer::SetBaseFolder(const char* folder) { hxStr::Copynz(baseFolder, folder, sizeof(baseFolder)); }

// Sets *file in both cases, to null when the open fails. The base folder is put in front of the
// name unless osPath is set, as in LoadFile.
bool hxLexer::OpenScriptFile(hxFile** file, const char* name, bool osPath) {
    const char* path = (osPath || baseFolder[0] == '\0') ? name : FormatTemp("%s/%s", baseFolder, name);
    hxFileSystem* fs = hxLib::fileService;
    *file = osPath ? fs->OpenExplicitFileRead(path) : fs->OpenFileRead(path, true, nullptr);
    return *file != nullptr;
}

bool hxLexer::LoadFile(const char* name, bool osPath) {
    // A second load would overwrite the pointer to a buffer still to be freed, so FreeSource has
    // to come first.
    if (loaded) {
        hxLib::commonService->Error("hxLexer::LoadFile: another script already loaded");
        return false;
    }
    // The path is kept apart from FormatTemp's rotating buffers, which the open may reuse.
    hxStr path = (osPath || baseFolder[0] == '\0') ? hxStr(name) : hxStr(FormatTemp("%s/%s", baseFolder, name));
    hxFileSystem* fs = hxLib::fileService;
    hxFile* fp = osPath ? fs->OpenExplicitFileRead(path.Text()) : fs->OpenFileRead(path.Text(), true, nullptr);
    if (!fp) return false;

    int32_t fileLength = fp->Length();
    if (fileLength < 0) fileLength = 0;
    // The extra byte is for the closing NUL and keeps the request above zero for an empty file.
    char* text = static_cast<char*>(MemoryAlloc(static_cast<size_t>(fileLength) + 1, kLexerMemoryTag));
    if (!text) {
        fs->CloseFile(fp);
        hxLib::commonService->FatalError("Memory system failure : out of memory");
        return false;
    }
    // A short read ends the text at what arrived, so nothing unread is ever scanned.
    int32_t got = fileLength > 0 ? fp->Read(text, fileLength) : 0;
    // A negative result counts as no bytes, and the load then succeeds with an empty text.
    if (got < 0) got = 0;
    text[got] = '\0';
    // Time and full path are asked of fp, so both must be taken before CloseFile.
    fileTime = fp->Timestamp();
    fileName = fp->GetFullPath();
    fs->CloseFile(fp);

    buffer = text;
    readPos = text;
    lastReadPos = text;
    // From here on At returns NUL, which is how the scanner notices the end.
    endPos = text + got;
    whiteSpaceStart = nullptr;
    whiteSpaceEnd = nullptr;
    length = got;
    tokenAvailable = 0;
    line = 1;
    lastLine = 1;
    // Tells FreeSource that the buffer is its own to free; LoadMemory clears this for the caller's
    // text.
    allocated = true;
    loaded = 1;

    if (flags & LEXF_WRITE_TOKEN_FILE) {
        // The path gains one letter: the tokens of maps/a.script go to maps/a.scriptc.
        hxStr tokenName = path + "c";
        tokenFile = osPath ? fs->OpenExplicitFileWrite(tokenName.Text())
                           : fs->OpenFileWrite(tokenName.Text(), "fs_savepath", false);
    }
    return true;
}

bool hxLexer::LoadMemory(const char* ptr, int32_t len, const char* name, int32_t startLine) {
    if (loaded) {
        hxLib::commonService->Error("hxLexer::LoadMemory: another script already loaded");
        return false;
    }
    // A null text or a negative length becomes an empty text. The length is settled first, because
    // once ptr is replaced the null can no longer be seen.
    if (!ptr || len < 0) len = 0;
    if (!ptr) ptr = "";
    fileName = name;
    buffer = ptr;
    readPos = ptr;
    lastReadPos = ptr;
    endPos = ptr + len;
    whiteSpaceStart = nullptr;
    whiteSpaceEnd = nullptr;
    length = len;
    fileTime = 0;
    tokenAvailable = 0;
    line = startLine;
    lastLine = startLine;
    allocated = false;
    loaded = 1;
    return true;
}

// The shared default tables stay in place; own ones are gone until SetPunctuations again.
void hxLexer::ReleaseOwnedPunctuationTables() {
    // The default tables are static arrays that did not come from MemoryAlloc, so they must never
    // be freed. Nulling the pointer lets this run again, as it does when the destructor follows an
    // explicit FreeSource.
    if (punctuationTable && punctuationTable != defaultPunctuationTable) {
        MemoryFree(punctuationTable);
        punctuationTable = nullptr;
    }
    if (nextPunctuation && nextPunctuation != defaultNextPunctuation) {
        MemoryFree(nextPunctuation);
        nextPunctuation = nullptr;
    }
}

// Called by the destructor, and earlier to make room for another load. The flags, hadError and the
// punctuations pointer survive it.
void hxLexer::FreeSource() {
    ReleaseOwnedPunctuationTables();
    if (allocated) {
        // The const is there for LoadMemory's texts; a buffer with allocated set was made writable
        // by LoadFile.
        MemoryFree(const_cast<char*>(buffer));
        allocated = false;
    }
    buffer = nullptr;
    readPos = nullptr;
    endPos = nullptr;
    lastReadPos = nullptr;
    whiteSpaceStart = nullptr;
    whiteSpaceEnd = nullptr;
    length = 0;
    tokenAvailable = 0;
    heldToken.SetEmpty();
    loaded = 0;
    // Closed whatever the flags say now, so a flag change after loading cannot leak it.
    if (tokenFile) {
        hxLib::fileService->CloseFile(tokenFile);
        tokenFile = nullptr;
    }
}

// Goes back to the start of the same text and drops a token held by unreadToken, which would
// otherwise come out first. Tables, flags and hadError stay as they are.
void hxLexer::Reset() {
    readPos = buffer;
    lastReadPos = buffer;
    whiteSpaceStart = nullptr;
    whiteSpaceEnd = nullptr;
    tokenAvailable = 0;
    line = 1;
    lastLine = 1;
    heldToken.SetEmpty();
}

int32_t hxLexer::GetLastWhiteSpaceStart() const {
    // An offset into the text; 0 also stands for nothing read yet.
    return whiteSpaceStart ? static_cast<int32_t>(whiteSpaceStart - buffer) : 0;
}

int32_t hxLexer::GetLastWhiteSpaceEnd() const {
    return whiteSpaceEnd ? static_cast<int32_t>(whiteSpaceEnd - buffer) : 0;
}

int32_t hxLexer::GetLastWhiteSpace(hxStr& out) const {
    out.SetEmpty();
    // When ReadToken runs into the end of the text it has moved the start but not the end. For
    // "ab" followed by a space, the second read leaves start 2 and end 0, and the result is empty.
    if (!whiteSpaceStart || !whiteSpaceEnd || whiteSpaceEnd < whiteSpaceStart) return 0;
    int32_t n = static_cast<int32_t>(whiteSpaceEnd - whiteSpaceStart);
    for (int32_t i = 0; i < n; ++i) out.AppendChar(whiteSpaceStart[i]);
    return n;
}

// ---------------------------------------------------------------------------------------------
// Punctuation

void hxLexer::SetPunctuations(const hxPunctuation* table) {
    // The lookup tables hold places in the table they were built from, so they and punctuations
    // must change together. Only a pointer to table is kept, so it has to live as long as it is
    // selected.
    BuildPunctuationTables(table);
    punctuations = table ? table : defaultPunctuations;
}

void hxLexer::BuildPunctuationTables(const hxPunctuation* table) {
    if (!table || table == defaultPunctuations) {
        // Own tables go first, since the pointers to them are overwritten below.
        ReleaseOwnedPunctuationTables();
        if (!defaultTablesBuilt) {
            FillPunctuationTables(defaultPunctuations, defaultPunctuationTable, defaultNextPunctuation,
                                  kDefaultPunctuationSlots);
            defaultTablesBuilt = true;
        }
        punctuationTable = defaultPunctuationTable;
        nextPunctuation = defaultNextPunctuation;
        return;
    }
    // The 256 heads have a fixed size, so an array from an earlier own table is filled again. The
    // links depend on the number of entries and are allocated anew.
    if (!punctuationTable || punctuationTable == defaultPunctuationTable) {
        punctuationTable = static_cast<int32_t*>(MemoryAlloc(256 * sizeof(int32_t), kLexerMemoryTag));
    }
    if (nextPunctuation && nextPunctuation != defaultNextPunctuation) MemoryFree(nextPunctuation);
    int slots = CountPunctuationSlots(table);
    nextPunctuation = static_cast<int32_t*>(MemoryAlloc(static_cast<size_t>(slots) * sizeof(int32_t), kLexerMemoryTag));
    FillPunctuationTables(table, punctuationTable, nextPunctuation, slots);
}

const char* hxLexer::GetPunctuationFromId(int32_t id) const {
    for (int i = 0; punctuations && punctuations[i].text; ++i) {
        if (punctuations[i].number == id) return punctuations[i].text;
    }
    // Never null, so the result can be printed without a test.
    return "unkown punctuation";
}

int32_t hxLexer::GetPunctuationId(const char* text) const {
    for (int i = 0; punctuations && punctuations[i].text; ++i) {
        if (std::strcmp(punctuations[i].text, text) == 0) return punctuations[i].number;
    }
    // Default numbers start at 1, so 0 is free to mean a miss; an own table that numbers an entry
    // 0 gives up that distinction.
    return 0;
}

int32_t hxLexer::DefaultPunctuationId(const char* text) {
    // Being static, this can run before any lexer exists, so it may have to build the tables
    // itself.
    if (!defaultTablesBuilt) {
        FillPunctuationTables(defaultPunctuations, defaultPunctuationTable, defaultNextPunctuation,
                              kDefaultPunctuationSlots);
        defaultTablesBuilt = true;
    }
    // Only the chain of the first byte is walked. An empty text looks up byte 0, where no entry
    // starts, and gives 0.
    for (int32_t i = defaultPunctuationTable[static_cast<unsigned char>(text[0])]; i >= 0; i = defaultNextPunctuation[i]) {
        if (std::strcmp(defaultPunctuations[i].text, text) == 0) return defaultPunctuations[i].number;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Reporting

void hxLexer::Error(const char* fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof(text), fmt, args);   // a longer message is cut, never overrun
    va_end(args);
    // Set before the flags are looked at, so HadError also tells of errors that were not printed.
    // Stopping is left to the caller.
    hadError = true;
    if (flags & LEXF_SUPPRESS_ERRORS) return;
    if (flags & LEXF_ERRORS_AS_WARNINGS) {
        hxLib::commonService->DeveloperWarning("file %s, line %d: %s", fileName.Text(), line, text);
    } else {
        hxLib::commonService->Error("file %s, line %d: %s", fileName.Text(), line, text);
    }
}

void hxLexer::Warning(const char* fmt, ...) {
    // Unlike Error, this leaves hadError alone.
    if (flags & LEXF_SUPPRESS_WARNINGS) return;
    char text[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    hxLib::commonService->DeveloperWarning("file %s, line %d: %s", fileName.Text(), line, text);
}

// ---------------------------------------------------------------------------------------------
// Scanning

bool hxLexer::ReadWhiteSpace() {
    // Each round skips blanks and at most one comment, then starts over, since more of either may
    // follow. True means readPos is on a real character that may be read directly; false means the
    // text ended, also within a comment.
    for (;;) {
        char c;
        // Every byte up to the space counts as blank. The cast keeps bytes from 0x80 up out of
        // that range where char is signed.
        while (static_cast<unsigned char>(c = At(readPos)) <= ' ') {
            if (c == '\0') return false;
            if (c == '\n') ++line;
            ++readPos;
        }
        if (c != '/') return true;
        // A slash followed by neither a slash nor a star is no comment and stays unread, as in a /
        // b.
        char d = At(readPos + 1);
        if (d == '/') {
            readPos += 2;
            for (;;) {
                c = At(readPos);
                if (c == '\0') return false;
                ++readPos;
                if (c == '\n') {
                    ++line;
                    break;
                }
            }
        } else if (d == '*') {
            readPos += 2;
            for (;;) {
                c = At(readPos);
                if (c == '\0') return false;
                if (c == '\n') {
                    ++line;
                } else if (c == '/' && At(readPos + 1) == '*') {
                    // Comments do not nest: the opening sign is passed over, and the first star
                    // and slash close the whole comment.
                    Warning("nested comment");
                } else if (c == '*' && At(readPos + 1) == '/') {
                    readPos += 2;
                    break;
                }
                ++readPos;
            }
        } else {
            return true;
        }
    }
}

// Called with readPos on the backslash; after a known escape readPos is just behind it. A numeric
// escape takes as many digits as follow, so \x41 and \65 both give 65, the letter A.
bool hxLexer::ReadEscapeCharacter(char* ch) {
    ++readPos;   // the backslash
    char c = At(readPos);
    uint32_t value;
    switch (c) {
        case '\\': value = '\\'; ++readPos; break;
        case 'n': value = '\n'; ++readPos; break;
        case 'r': value = '\r'; ++readPos; break;
        case 't': value = '\t'; ++readPos; break;
        case 'v': value = '\v'; ++readPos; break;
        case 'b': value = '\b'; ++readPos; break;
        case 'f': value = '\f'; ++readPos; break;
        case 'a': value = '\a'; ++readPos; break;
        case '\'': case '"': case '?': value = static_cast<unsigned char>(c); ++readPos; break;
        case 'x':
            // Every letter counts as a digit here (g is 16), as long as letters and digits come.
            value = 0;
            for (++readPos;; ++readPos) {
                c = At(readPos);
                uint32_t digit;
                if (IsDigit(c)) {
                    digit = static_cast<uint32_t>(c - '0');
                } else if (c >= 'A' && c <= 'Z') {
                    digit = static_cast<uint32_t>(c - 'A') + 10;
                } else if (c >= 'a' && c <= 'z') {
                    digit = static_cast<uint32_t>(c - 'a') + 10;
                } else {
                    break;
                }
                value = value * 16 + digit;
                if (value > 255) value = 256;   // saturates, so a long run cannot wrap back below 256
            }
            break;
        default:
            if (IsDigit(c)) {
                value = 0;
                // The digits are decimal even after a leading zero, so \101 is 101 and not the
                // octal 65.
                for (; IsDigit(c = At(readPos)); ++readPos) {
                    value = value * 10 + static_cast<uint32_t>(c - '0');
                    if (value > 255) value = 256;
                }
                break;
            }
            Error("unknown escape char");
            *ch = '\0';   // the character after the backslash is then read as an ordinary one
            return false;
    }
    // Both loops hold a number that is too large at 256, so \x1FF and \999 arrive here and become
    // 255.
    if (value > 255) {
        Warning("too large value in escape character");
        value = 255;
    }
    *ch = static_cast<char>(static_cast<unsigned char>(value));
    return true;
}

// Collects runs of plain characters, broken by escapes. The outer loop comes round again after an
// escape or a joined string, and ends once nothing more can be joined. On an error the token keeps
// the part read so far.
bool hxLexer::ReadString(hxToken* token, int quote) {
    token->type = quote == '"' ? TOKEN_STRING : TOKEN_LITERAL;
    ++readPos;   // the opening quote
    for (;;) {
        const char* run = readPos;
        char c;
        for (;;) {
            c = At(readPos);
            if (c == quote || c == '\\' || c == '\n' || c == '\0') break;
            ++readPos;
        }
        // A string grows run by run and escape by escape, and joined strings add to it.
        token->ReserveToAppend(static_cast<int32_t>(readPos - run) + 1);
        if (readPos > run) token->AppendCounted(run, static_cast<int32_t>(readPos - run));

        if (c == '\\') {
            if (flags & LEXF_NO_ESCAPES) {
                // With escapes off a backslash becomes a slash and protects nothing, so a quote
                // right after it ends the string.
                token->AppendChar('/');
                ++readPos;
            } else {
                char ch;
                ReadEscapeCharacter(&ch);
                // An escaped backslash comes out as a slash too: a\\b in the text gives a/b.
                token->AppendChar(ch == '\\' ? '/' : ch);
            }
            continue;
        }
        if (c == '\0') {
            Error("missing trailing quote");
            return false;
        }
        if (c == '\n') {
            Error("newline inside string");
            return false;
        }

        ++readPos;   // the closing quote
        // The search for a string to join moves readPos and line over blanks and comments. If none
        // follows, both return to these values, so that the next ReadToken skips the same stretch
        // itself and gets its white space and line counts right.
        const char* afterQuote = readPos;
        int32_t lineAfterQuote = line;
        if (!(flags & LEXF_NO_STRING_JOINING)) {
            // "ab" "cd" becomes abcd, provided both have the same kind of quote. ReadWhiteSpace is
            // tested first because readPos may be at the end of the text when it fails.
            if (ReadWhiteSpace() && *readPos == quote) {
                ++readPos;
                continue;
            }
        } else if (quote == '"' && (flags & LEXF_BACKSLASH_JOINING)) {
            if (ReadWhiteSpace() && *readPos == '\\') {
                ++readPos;
                // After a joining backslash a string is required, so anything else is an error and
                // not a reason to go back.
                if (!ReadWhiteSpace() || *readPos != '"') {
                    Error("expecting string after '' terminated line");
                    return false;
                }
                ++readPos;
                continue;
            }
        } else {
            break;
        }
        readPos = afterQuote;
        line = lineAfterQuote;
        break;
    }

    if (token->type == TOKEN_LITERAL) {
        if (!(flags & LEXF_LONG_LITERALS) && token->Length() != 1) Warning("literal is not one character long");
        // A literal's subtype is its first character, so 'A' gives 65; the signed cast makes bytes
        // from 0x80 up negative.
        token->subtype = static_cast<signed char>((*token)[0]);
    } else {
        token->subtype = token->Length();
    }
    return true;
}

void hxLexer::ContinueName(hxToken* token) {
    // Adds to what the token already holds: the first character from ReadName, or the digits from
    // ReadNumber.
    const char* run = readPos;
    const bool pathNames = (flags & LEXF_PATH_NAMES) != 0;
    const bool wordsOnly = (flags & LEXF_WORDS_ONLY) != 0;
    for (;;) {
        char c = At(readPos);
        if (IsNameChar(c) || (wordsOnly && c == '-') ||
            (pathNames && (c == '.' || c == '/' || c == '\\' || c == ':'))) {
            ++readPos;
        } else {
            break;
        }
    }
    // Marks where the new characters begin, so only those are converted. With path names on,
    // textures\wall.tga comes out as textures/wall.tga.
    int32_t start = token->Length();
    if (readPos > run) token->AppendCounted(run, static_cast<int32_t>(readPos - run));
    if (pathNames || wordsOnly) {
        for (int32_t i = start; i < token->Length(); ++i) {
            if ((*token)[i] == '\\') (*token)[i] = '/';
        }
    }
    token->type = TOKEN_NAME;
    token->subtype = token->Length();
}

bool hxLexer::ReadName(hxToken* token) {
    // The first character is taken whatever it is (words-only mode starts names with anything).
    char first = *readPos++;
    // ContinueName converts only the characters it adds, so a leading backslash has to be changed
    // here.
    token->AppendChar(first == '\\' ? '/' : first);
    ContinueName(token);
    return true;
}

// Finds the extent and kind of a number and stores its text; intValue and floatValue are only
// zeroed. The start picks the branch: 0x, 0b, another leading zero, or decimal, which also covers
// floats and addresses.
bool hxLexer::ReadNumber(hxToken* token) {
    token->type = TOKEN_NUMBER;
    token->subtype = 0;
    token->intValue = 0;
    token->floatValue = 0.0;
    const char* start = readPos;
    char c = *readPos;
    char c2 = At(readPos + 1);
    int32_t subtype;

    if (c == '0' && (c2 == 'x' || c2 == 'X')) {
        readPos += 2;
        while (IsHexDigit(At(readPos))) ++readPos;
        subtype = NUMBER_HEX | NUMBER_INTEGER;
    } else if (c == '0' && (c2 == 'b' || c2 == 'B')) {
        readPos += 2;
        while (At(readPos) == '0' || At(readPos) == '1') ++readPos;
        subtype = NUMBER_BINARY | NUMBER_INTEGER;
    } else if (c == '0' && c2 != '.') {
        ++readPos;
        while (At(readPos) >= '0' && At(readPos) <= '7') ++readPos;
        // A lone 0 also comes through here and is marked octal; 0.5 goes to the decimal branch.
        subtype = NUMBER_OCTAL | NUMBER_INTEGER;
    } else {
        int dots = 0;
        for (;; ++readPos) {
            c = At(readPos);
            if (c == '.') {
                ++dots;
            } else if (!IsDigit(c)) {
                break;
            }
        }
        // Only a small e starts an exponent: 1e5 is one float, while for 1E5 the digits stop after
        // the 1.
        if (dots == 1 || (dots == 0 && c == 'e')) {
            subtype = NUMBER_FLOAT | NUMBER_DECIMAL;
            if (c == 'e') {
                ++readPos;
                c = At(readPos);
                if (c == '-' || c == '+') ++readPos;
                while (IsDigit(At(readPos))) ++readPos;
            } else if (c == '#') {
                // In 1.#INF the three letters after # pick the kind; four are taken only for QNAN
                // and SNAN. Digits that follow belong to the text, so 1.#QNAN0 is one number.
                const char* special = readPos + 1;
                char s[4];
                int avail = 0;
                while (avail < 4 && (s[avail] = At(special + avail)) != '\0') ++avail;
                int take = 3;
                if (avail == 4 && (std::memcmp(s, "QNAN", 4) == 0 || std::memcmp(s, "SNAN", 4) == 0)) take = 4;
                // Near the end of the text fewer letters may be left; cutting take keeps the
                // comparisons within the bytes of s that were filled.
                if (take > avail) take = avail;
                if (take == 3 && std::memcmp(s, "INF", 3) == 0) {
                    subtype |= NUMBER_INFINITE;
                } else if (take == 3 && std::memcmp(s, "IND", 3) == 0) {
                    subtype |= NUMBER_INDEFINITE;
                } else if ((take == 3 && std::memcmp(s, "NAN", 3) == 0) || take == 4) {
                    subtype |= NUMBER_NAN;
                }
                readPos = special + take;
                while (IsDigit(At(readPos))) ++readPos;
                // Stored early so that Error can print it. Moving start along keeps the append
                // below from adding the text twice.
                token->AppendCounted(start, static_cast<int32_t>(readPos - start));
                start = readPos;
                if (!(flags & LEXF_FLOAT_SPECIALS)) Error("parsed %s", token->Text());
            }
        } else if (dots == 0) {
            subtype = NUMBER_DECIMAL | NUMBER_INTEGER;
        } else if (!(flags & LEXF_IP_ADDRESSES)) {
            Error("more than one dot in number");
            return false;
        } else if (dots != 3) {
            Error("ip address should have three dots");
            return false;
        } else {
            subtype = NUMBER_IP_ADDRESS;
        }
    }
    // The text is stored before suffixes are read, so 1.5f is kept as 1.5 and the f shows only in
    // subtype.
    if (readPos > start) token->AppendCounted(start, static_cast<int32_t>(readPos - start));

    c = At(readPos);
    if (subtype & NUMBER_FLOAT) {
        if (c == 'f' || c == 'F') {
            subtype |= NUMBER_SINGLE;
            ++readPos;
        } else if (c == 'l' || c == 'L') {
            subtype |= NUMBER_EXTENDED;
            ++readPos;
        } else {
            subtype |= NUMBER_DOUBLE;
        }
    } else if (subtype & NUMBER_INTEGER) {
        // Takes up to two letters in either order, so 10ul and 10LU are both read whole.
        for (int i = 0; i < 2; ++i) {
            c = At(readPos);
            if (c == 'l' || c == 'L') {
                subtype |= NUMBER_LONG;
            } else if (c == 'u' || c == 'U') {
                subtype |= NUMBER_UNSIGNED;
            } else {
                break;
            }
            ++readPos;
        }
    } else if (c == ':') {
        const char* port = readPos;
        ++readPos;
        while (IsDigit(At(readPos))) ++readPos;
        token->AppendCounted(port, static_cast<int32_t>(readPos - port));
        subtype |= NUMBER_IP_PORT;
    }
    token->subtype = subtype;

    // 123abc becomes a name with subtype 6, its length: ContinueName replaces both the type and
    // the number bits set just above.
    if ((flags & LEXF_NUMBER_NAMES) && IsNameChar(At(readPos))) ContinueName(token);
    return true;
}

bool hxLexer::ReadPunctuation(hxToken* token) {
    if (!punctuationTable || !punctuations) return false;   // own tables released by FreeSource
    // For >>1 the entry >>= fails at its third character and >= at its second, then >> matches, so
    // the input is not split into two single signs.
    for (int32_t i = punctuationTable[static_cast<unsigned char>(*readPos)]; i >= 0; i = nextPunctuation[i]) {
        const char* p = punctuations[i].text;
        int32_t l = 0;
        while (p[l] && At(readPos + l) == p[l]) ++l;
        if (p[l] == '\0') {
            token->AppendCounted(p, l);
            readPos += l;
            token->type = TOKEN_PUNCTUATION;
            token->subtype = punctuations[i].number;
            return true;
        }
    }
    return false;
}

namespace {

// Stepping back and reading again copy a token each time. A short text into a token that holds
// no heap block is the common case: rebuilding the token copies the fixed inline buffer with no
// calls, where assignment goes through the string's general copy.
void CopyToken(hxToken* to, const hxToken& from) {
    // Without this test a token copied onto itself would be destroyed before it was read.
    if (to == &from) return;
    if (to->Allocated() == hxStr::kInternalSize && from.Length() < hxStr::kInternalSize) {
        to->~hxToken();
        new (to) hxToken(from);
    } else {
        *to = from;
    }
}

}  // namespace

bool hxLexer::ReadToken(hxToken* token) {
    if (!loaded) {
        hxLib::commonService->Error("hxLexer::ReadToken: no file loaded");
        return false;
    }
    if (tokenAvailable) {
        // The held token comes back without scanning: readPos and line stay put, and it is not
        // passed to WriteBinaryToken again.
        tokenAvailable = 0;
        CopyToken(token, heldToken);
        return true;
    }
    // StepBack returns to this point, ahead of the white space, so the same token can be scanned
    // again.
    lastReadPos = readPos;
    lastLine = line;
    token->SetEmpty();
    whiteSpaceStart = readPos;
    token->whiteSpaceStart = readPos;
    if (!ReadWhiteSpace()) return false;
    whiteSpaceEnd = readPos;
    token->whiteSpaceEnd = readPos;
    token->line = line;
    // Newlines skipped before the token: with two of them between a and b, reading b gives 2.
    token->linesCrossed = line - lastLine;
    token->flags = 0;

    // ReadWhiteSpace stopped on a character inside the text that is not NUL.
    char c = *readPos;
    bool ok;
    // ReadName takes any first character here, so a+b gives a and then +b.
    if (flags & LEXF_WORDS_ONLY) {
        ok = (c == '"' || c == '\'') ? ReadString(token, c) : ReadName(token);
    } else if (IsDigit(c) || (c == '.' && IsDigit(At(readPos + 1)))) {
        // Tested before punctuation, so .5 is a number, while a dot without a digit after it falls
        // through.
        ok = ReadNumber(token);
    } else if (c == '"' || c == '\'') {
        ok = ReadString(token, c);
    } else if (IsLetter(c) || c == '_') {
        ok = ReadName(token);
    } else if ((flags & LEXF_PATH_NAMES) && (c == '.' || c == '/' || c == '\\')) {
        // A colon may continue a path name but not start one, so it is left to the punctuation
        // table.
        ok = ReadName(token);
    } else if (ReadPunctuation(token)) {
        ok = true;
    } else {
        Error("unknown punctuation %c", c);
        ok = false;
    }
    if (!ok) return false;
    // Reached only by complete tokens; the end of the text and errors have returned before.
    WriteBinaryToken(token);
    return true;
}

void hxLexer::unreadToken(const hxToken* token) {
    // There is room for one token, so a ReadToken must come between two calls.
    if (tokenAvailable) {
        hxLib::commonService->FatalError("hxLexer::unreadToken, unread token twice\n");
        return;
    }
    // The held token is a copy, so the caller may reuse its own at once.
    CopyToken(&heldToken, *token);
    tokenAvailable = 1;
}
