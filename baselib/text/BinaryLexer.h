// hxBinaryLexer: the front end that readers create instead of a plain hxLexer. With binary
// reading on it reads the token file beside a text and falls back to the text when there is
// none; otherwise it owns an hxLexer and forwards every operation to it.
#pragma once

#include "baselib/text/Lexer.h"

#include <cstdint>

class hxFile;

class hxBinaryLexer {
public:
    // The flags that com_binaryRead and com_binaryWrite ask for.
    static uint32_t ReadModeFlags();
    static uint32_t WriteModeFlags();
    // New front ends with the console variables' modes added; the caller deletes them.
    static hxBinaryLexer* Create(uint32_t flags);
    static hxBinaryLexer* Create(const char* fileName, uint32_t flags, bool osPath);
    static hxBinaryLexer* Create(const char* ptr, int32_t length, const char* name, uint32_t flags);

    explicit hxBinaryLexer(uint32_t flags);
    hxBinaryLexer(const char* fileName, uint32_t flags, bool osPath);
    hxBinaryLexer(const char* ptr, int32_t length, const char* name, uint32_t flags);
    ~hxBinaryLexer();
    hxBinaryLexer(const hxBinaryLexer&) = delete;
    hxBinaryLexer& operator=(const hxBinaryLexer&) = delete;

    bool LoadFile(const char* fileName, bool osPath = false);
    bool LoadMemory(const char* ptr, int32_t length, const char* name, int32_t startLine = 1);
    void FreeSource();
    void Reset();

    bool ReadToken(hxToken* token);
    void unreadToken(const hxToken* token);

    bool ExpectAnyToken(hxToken* token);
    bool ExpectTokenType(int32_t type, int32_t subtype, hxToken* token);
    bool RequireString(const char* string);
    bool TryString(const char* string);
    bool TryTokenType(int32_t type, int32_t subtype, hxToken* token);
    bool SkipPastString(const char* string);
    bool SkipRestOfLine();
    bool ReadTokenSameLine(hxToken* token);
    const char* ReadLineAsText(hxStr& out);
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
    void ParseRecords(int32_t fields, const int32_t* descriptors, int32_t records, void* values);

    void SetPunctuations(const hxPunctuation* table);
    const char* GetPunctuationFromId(int32_t id) const;
    int32_t GetPunctuationId(const char* text) const;

    void Error(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void Warning(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void WriteBinaryToken(hxToken* token);

    bool IsLoaded() const;
    bool EndOfFile() const;
    bool HadError() const;
    int32_t GetLastWhiteSpaceStart() const;
    int32_t GetLastWhiteSpaceEnd() const;
    int32_t GetLastWhiteSpace(hxStr& out) const;
    uint32_t GetFlags() const;
    void SetFlags(uint32_t newFlags);
    const char* GetFileName() const;
    uint32_t GetFileTime() const;
    int32_t GetFileOffset() const;
    int32_t GetLineNum() const;

private:
    hxFile* tokenFile = nullptr;
    int32_t offset = 0;          // record bytes consumed, less those of an unread token
    hxToken heldToken;
    int32_t lastSize = 0;        // payload bytes of the last record
    bool tokenAvailable = false;
    hxLexer* lexer = nullptr;    // set: every operation forwards to it
    uint32_t flags = 0;

    bool ReadRecord(hxToken* token);
    bool ReadBytes(void* bytes, int32_t count);
    bool ReadTerminatedText(hxToken* token, int32_t* size);
    void CloseTokenFile();
    void ReportError(const char* text);
    void ReportWarning(const char* text);
    // The default table's number of punctuation code 1 to 41.
    static int32_t CodedPunctuationId(int code);
};
