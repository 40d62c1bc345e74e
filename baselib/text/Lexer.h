// hxLexer: turns a text held in memory into tokens (strings, literals, numbers, names and
// punctuation), skipping white space and comments, counting lines and reporting problems with
// the file name and line. The parse operations built on ReadToken live beside it.
#pragma once

#include "baselib/text/Token.h"

#include <cstdint>

class hxFile;

// The flag word, shared with the parser.
constexpr uint32_t LEXF_SUPPRESS_ERRORS = 0x0001;
constexpr uint32_t LEXF_SUPPRESS_WARNINGS = 0x0002;
constexpr uint32_t LEXF_ERRORS_AS_WARNINGS = 0x0004;
constexpr uint32_t LEXF_NO_STRING_JOINING = 0x0008;
constexpr uint32_t LEXF_NO_ESCAPES = 0x0010;
constexpr uint32_t LEXF_NO_DOLLAR_EVAL = 0x0020;      // read by the parser
constexpr uint32_t LEXF_NO_ANGLE_INCLUDES = 0x0040;   // read by the parser
constexpr uint32_t LEXF_PATH_NAMES = 0x0080;          // names may hold . / : and backslash
constexpr uint32_t LEXF_NUMBER_NAMES = 0x0100;        // 123abc is one name
constexpr uint32_t LEXF_IP_ADDRESSES = 0x0200;
constexpr uint32_t LEXF_FLOAT_SPECIALS = 0x0400;      // 1.#INF and friends without an error
constexpr uint32_t LEXF_LONG_LITERALS = 0x0800;
constexpr uint32_t LEXF_BACKSLASH_JOINING = 0x1000;   // with NO_STRING_JOINING: join across '\'
constexpr uint32_t LEXF_WORDS_ONLY = 0x2000;          // all but strings and literals are names
constexpr uint32_t LEXF_READ_TOKEN_FILE = 0x20000000;
constexpr uint32_t LEXF_SWAP_TOKEN_FILE = 0x40000000;
constexpr uint32_t LEXF_WRITE_TOKEN_FILE = 0x80000000;

// Numbers of the default punctuation table: an entry's number is its position.
enum : int32_t {
    PUNCT_SHIFT_RIGHT_EQUALS = 1,
    PUNCT_SHIFT_LEFT_EQUALS,
    PUNCT_ELLIPSIS,
    PUNCT_DOUBLE_HASH,
    PUNCT_AND_AND,
    PUNCT_OR_OR,
    PUNCT_GREATER_EQUALS,
    PUNCT_LESS_EQUALS,
    PUNCT_EQUALS_EQUALS,
    PUNCT_NOT_EQUALS,
    PUNCT_STAR_EQUALS,
    PUNCT_SLASH_EQUALS,
    PUNCT_PERCENT_EQUALS,
    PUNCT_PLUS_EQUALS,
    PUNCT_MINUS_EQUALS,
    PUNCT_PLUS_PLUS,
    PUNCT_MINUS_MINUS,
    PUNCT_AMP_EQUALS,
    PUNCT_BAR_EQUALS,
    PUNCT_CARET_EQUALS,
    PUNCT_SHIFT_RIGHT,
    PUNCT_SHIFT_LEFT,
    PUNCT_ARROW,
    PUNCT_SCOPE,
    PUNCT_DOT_STAR,
    PUNCT_STAR,
    PUNCT_SLASH,
    PUNCT_PERCENT,
    PUNCT_PLUS,
    PUNCT_MINUS,
    PUNCT_EQUALS,
    PUNCT_AMP,
    PUNCT_BAR,
    PUNCT_CARET,
    PUNCT_TILDE,
    PUNCT_BANG,
    PUNCT_GREATER,
    PUNCT_LESS,
    PUNCT_DOT,
    PUNCT_COMMA,
    PUNCT_SEMICOLON,
    PUNCT_COLON,
    PUNCT_QUESTION,
    PUNCT_OPEN_PAREN,
    PUNCT_CLOSE_PAREN,
    PUNCT_OPEN_BRACE,
    PUNCT_CLOSE_BRACE,
    PUNCT_OPEN_BRACKET,
    PUNCT_CLOSE_BRACKET,
    PUNCT_BACKSLASH,
    PUNCT_HASH,
    PUNCT_DOLLAR,
    PUNCT_INVERTED_BANG,       // the byte 0xA1
    PUNCT_INVERTED_QUESTION,   // the byte 0xBF, which the lexer reads as a letter
};

// One entry of a punctuation table; a table ends with an entry whose text is null.
struct hxPunctuation {
    const char* text;   // not empty
    int32_t number;     // the subtype of the punctuation token
};

class hxLexer {
public:
    hxLexer();
    explicit hxLexer(uint32_t flags);
    hxLexer(const char* fileName, uint32_t flags, bool osPath);
    hxLexer(const char* ptr, int32_t length, const char* name, uint32_t flags);
    ~hxLexer();
    hxLexer(const hxLexer&) = delete;
    hxLexer& operator=(const hxLexer&) = delete;

    // Loading. A memory text stays the caller's and ends at its length (or at a NUL before it).
    bool LoadFile(const char* fileName, bool osPath = false);
    bool LoadMemory(const char* ptr, int32_t length, const char* name, int32_t startLine = 1);
    void FreeSource();
    void Reset();
    static void SetBaseFolder(const char* folder);
    static bool OpenScriptFile(hxFile** file, const char* name, bool osPath);

    // Reading: false at the end of the text or after an error.
    bool ReadToken(hxToken* token);
    void unreadToken(const hxToken* token);

    // Parse operations on ReadToken.
    bool ExpectAnyToken(hxToken* token);
    bool ExpectTokenType(int32_t type, int32_t subtype, hxToken* token);
    bool RequireString(const char* string);
    bool TryString(const char* string);
    bool TryTokenType(int32_t type, int32_t subtype, hxToken* token);
    bool SkipPastString(const char* string);
    bool SkipRestOfLine();
    bool ReadTokenSameLine(hxToken* token);
    const char* ReadLineAsText(hxStr& out);
    const char* ReadRestOfLine(hxStr& out);
    bool SkipBracedSection(bool parseFirstBrace = true);
    const char* ParseBracedSection(hxStr& out);
    const char* ParseBracedSectionExact(hxStr& out, int32_t tabs = -1);
    int32_t ParseInt();
    bool ParseBool();
    float ParseFloat(bool* errorFlag = nullptr);
    bool ParseFloatArray(int32_t count, float* values);
    int32_t ParseFloatList(int32_t maximum, float* values);
    bool ParseFloatMatrix(int32_t rows, int32_t columns, float* values);
    bool ParseFloatMatrix3(int32_t planes, int32_t rows, int32_t columns, float* values);
    // Each field is a float when bit 7 of its descriptor is set, else an integer; one 32-bit
    // word per field.
    void ParseRecords(int32_t fields, const int32_t* descriptors, int32_t records, void* values);

    // Punctuation; a null table selects the default one.
    void SetPunctuations(const hxPunctuation* table);
    void BuildPunctuationTables(const hxPunctuation* table);
    const char* GetPunctuationFromId(int32_t id) const;
    int32_t GetPunctuationId(const char* text) const;

    // Reporting, with the file name and line; the flag word decides what is printed.
    void Error(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void Warning(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    // The binary token file (written while reading when LEXF_WRITE_TOKEN_FILE is set).
    void WriteBinaryToken(hxToken* token);
    static void WriteBinaryFile(const char* fileName);

    bool IsLoaded() const { return loaded != 0; }
    bool HadError() const { return hadError; }
    bool EndOfFile() const { return readPos >= endPos; }
    int32_t GetLinesCrossed() const { return line - lastLine; }
    int32_t GetLastWhiteSpaceStart() const;
    int32_t GetLastWhiteSpaceEnd() const;
    int32_t GetLastWhiteSpace(hxStr& out) const;
    uint32_t GetFlags() const { return flags; }
    void SetFlags(uint32_t newFlags) { flags = newFlags; }
    const char* GetFileName() const { return fileName.Text(); }
    uint32_t GetFileTime() const { return fileTime; }
    int32_t GetFileOffset() const { return static_cast<int32_t>(readPos - buffer); }
    int32_t GetLineNum() const { return line; }

private:
    friend class hxParser;
    friend class hxBinaryLexer;

    int32_t loaded;
    hxStr fileName;
    bool allocated;
    const char* buffer;
    const char* readPos;
    const char* endPos;
    const char* lastReadPos;
    const char* whiteSpaceStart;
    const char* whiteSpaceEnd;
    uint32_t fileTime;
    int32_t length;
    int32_t line;
    int32_t lastLine;
    int32_t tokenAvailable;
    uint32_t flags;
    const hxPunctuation* punctuations;
    int32_t* punctuationTable;
    int32_t* nextPunctuation;
    hxToken heldToken;
    hxLexer* next;     // the parser's source stack
    bool hadError;
    hxFile* tokenFile;

    static char baseFolder[256];

    void Clear(uint32_t newFlags);
    // The character at p, or NUL at and beyond the end of the text.
    char At(const char* p) const { return p < endPos ? *p : '\0'; }
    void StepBack() {
        readPos = lastReadPos;
        line = lastLine;
    }

    bool ReadWhiteSpace();
    bool ReadEscapeCharacter(char* ch);
    bool ReadString(hxToken* token, int quote);
    bool ReadName(hxToken* token);
    void ContinueName(hxToken* token);
    bool ReadNumber(hxToken* token);
    bool ReadPunctuation(hxToken* token);
    void ReleaseOwnedPunctuationTables();

    // The default table's number for a punctuation text, 0 when there is none.
    static int32_t DefaultPunctuationId(const char* text);
};
