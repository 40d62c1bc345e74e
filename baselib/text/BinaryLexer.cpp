// hxBinaryLexer: creation by the console variables' modes, the token-file reader, and the
// lexer interface forwarded to an owned text lexer or answered from the token file.
#include "baselib/text/BinaryLexer.h"

#include "baselib/Lib.h"
#include "baselib/text/LexerParse.h"
#include "baselib/text/TokenFile.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "framework/files/FileSystem.h"

#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// The text "%d" (or "%u") prints, followed by a suffix; the formatter is slow for so simple a job.
void FormatInteger(char* out, uint32_t bits, bool isSigned, const char* suffix) {
    // Room for the ten digits of the largest 32-bit value; the digits are collected last one first
    // and copied out in reverse. The output buffer must hold a sign, ten digits, the suffix and
    // its zero byte, as no size is passed in.
    char digits[12];
    int n = 0;
    bool negative = isSigned && static_cast<int32_t>(bits) < 0;
    // Negating in unsigned arithmetic keeps the lowest value defined: bits 0x80000000 give the
    // magnitude 2147483648, which a signed negation could not hold.
    uint32_t magnitude = negative ? 0u - bits : bits;
    // The test comes after the first digit, so a value of 0 still prints "0".
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (negative) *out++ = '-';
    while (n) *out++ = digits[--n];
    // The terminator is copied along with the suffix, so an empty suffix still ends the text.
    while ((*out++ = *suffix++) != '\0') {
    }
}

}  // namespace

// The code must lie in 1 to kTokenFilePunctuationCodes - 1, as there is no range check here;
// ReadRecord makes one before it calls. Entry 0 is not filled, since code 0 marks punctuation
// spelled out in the file.
int32_t hxBinaryLexer::CodedPunctuationId(int code) {
    static int32_t ids[kTokenFilePunctuationCodes];
    static bool built = false;
    // The table is filled on the first call, so later records cost an array access instead of a
    // search by text.
    if (!built) {
        for (int c = 1; c < kTokenFilePunctuationCodes; ++c) ids[c] = hxLexer::DefaultPunctuationId(tokenFilePunctuation[c]);
        built = true;
    }
    return ids[code];
}

uint32_t hxBinaryLexer::ReadModeFlags() {
    hxCVarSystem* cvars = hxLib::cvarService;
    // Without a console variable service neither mode is added, so a front end created that early
    // reads plain text unless the caller passes the flag itself.
    return cvars && cvars->GetCVarBool("com_binaryRead") ? LEXF_READ_TOKEN_FILE : 0;
}

uint32_t hxBinaryLexer::WriteModeFlags() {
    hxCVarSystem* cvars = hxLib::cvarService;
    // Values other than 1 and 2 turn writing off, and the swap flag is set only together with the
    // write flag.
    switch (cvars ? cvars->GetCVarInteger("com_binaryWrite") : 0) {
        case 1: return LEXF_WRITE_TOKEN_FILE;
        case 2: return LEXF_WRITE_TOKEN_FILE | LEXF_SWAP_TOKEN_FILE;
        default: return 0;
    }
}

hxBinaryLexer* hxBinaryLexer::Create(uint32_t newFlags) {
    // The modes are or-ed in, so the console variables can add a mode but cannot take away one
    // that the caller passed.
    return new hxBinaryLexer(newFlags | ReadModeFlags() | WriteModeFlags());
}

hxBinaryLexer* hxBinaryLexer::Create(const char* fileName, uint32_t newFlags, bool osPath) {
    return new hxBinaryLexer(fileName, newFlags | ReadModeFlags() | WriteModeFlags(), osPath);
}

hxBinaryLexer* hxBinaryLexer::Create(const char* ptr, int32_t length, const char* name, uint32_t newFlags) {
    return new hxBinaryLexer(ptr, length, name, newFlags | ReadModeFlags() | WriteModeFlags());
}

hxBinaryLexer::hxBinaryLexer(uint32_t newFlags) : flags(newFlags) {
    // In token-file mode no lexer is made yet. A null lexer is what sends every operation down the
    // token-file path, until a load puts a text lexer in place.
    if (!(flags & LEXF_READ_TOKEN_FILE)) lexer = new hxLexer(flags);
}

hxBinaryLexer::hxBinaryLexer(const char* fileName, uint32_t newFlags, bool osPath) : flags(newFlags) {
    if (!(flags & LEXF_READ_TOKEN_FILE)) {
        lexer = new hxLexer(fileName, flags, osPath);
    } else {
        // The result is dropped because a constructor cannot return it; callers learn of a failure
        // through IsLoaded.
        LoadFile(fileName, osPath);
    }
}

// A memory text has no token file, so it is read as text in either mode.
hxBinaryLexer::hxBinaryLexer(const char* ptr, int32_t length, const char* name, uint32_t newFlags)
    : flags(newFlags) {
    lexer = new hxLexer(ptr, length, name, flags);
}

hxBinaryLexer::~hxBinaryLexer() {
    // The two sources are released independently, and each may be null.
    CloseTokenFile();
    delete lexer;
}

void hxBinaryLexer::CloseTokenFile() {
    if (tokenFile) {
        hxLib::fileService->CloseFile(tokenFile);
        // Clearing the pointer makes a second call harmless, as when FreeSource is followed by the
        // destructor, and makes IsLoaded answer false.
        tokenFile = nullptr;
    }
}

void hxBinaryLexer::FreeSource() {
    CloseTokenFile();
    delete lexer;
    // With the pointer null again, the next LoadFile tries the token file first rather than
    // forwarding to a lexer.
    lexer = nullptr;
}

bool hxBinaryLexer::LoadFile(const char* fileName, bool osPath) {
    // Once a text lexer is owned, later loads stay with it; only FreeSource brings the search for
    // a token file back.
    if (lexer) return lexer->LoadFile(fileName, osPath);
    CloseTokenFile();
    // The position and the held token belong to the previous file, so they are cleared before the
    // new one is opened.
    offset = 0;
    lastSize = 0;
    tokenAvailable = false;

    // The token file's name is the text's name with a "c" added: "a.txt" is looked for as
    // "a.txtc".
    hxStr tokenName = hxStr(fileName) + "c";
    // The base folder is put in front only for game paths, and only when one is set; an OS path is
    // taken as given.
    hxStr path = (osPath || hxLexer::baseFolder[0] == '\0')
                     ? tokenName
                     : hxStr(FormatTemp("%s/%s", hxLexer::baseFolder, tokenName.Text()));
    hxFileSystem* fs = hxLib::fileService;
    tokenFile = osPath ? fs->OpenExplicitFileRead(path.Text()) : fs->OpenFileRead(path.Text(), true, nullptr);
    if (tokenFile) return true;

    // The fallback receives the name as the caller gave it, without the "c" and without the folder
    // joined above.
    hxLexer* text = new hxLexer(fileName, flags, osPath);
    // A failed text is deleted before it becomes the member, so the object stays unloaded and a
    // later LoadFile can try both forms again.
    if (!text->IsLoaded()) {
        delete text;
        return false;
    }
    lexer = text;
    // Reported once the text lexer is owned, so it carries the text's name and line.
    if (flags & LEXF_READ_TOKEN_FILE) Warning("%s not found, loading ascii version", tokenName.Text());
    return true;
}

bool hxBinaryLexer::LoadMemory(const char* ptr, int32_t length, const char* name, int32_t startLine) {
    if (!lexer) {
        // Nothing was ever loaded as "success": a memory text is read as text.
        CloseTokenFile();
        // The new lexer takes over from the token file for good: reads, reports and state queries
        // all go to it from here on.
        lexer = new hxLexer(flags);
    }
    return lexer->LoadMemory(ptr, length, name, startLine);
}

void hxBinaryLexer::Reset() {
    if (lexer) {
        lexer->Reset();
        return;
    }
    // Rewinding the file, zeroing the offset and dropping the held token belong together; a token
    // left held would come out ahead of the first record.
    if (tokenFile) tokenFile->Seek(0, FS_SEEK_SET);
    offset = 0;
    tokenAvailable = false;
}

// ---------------------------------------------------------------------------------------------
// Reading the token file

void hxBinaryLexer::ReportError(const char* text) {
    // The offset moves on only after a whole record is read, so a report from inside ReadRecord
    // gives the place where the bad record starts.
    hxLib::commonService->Error("Lexer: offset: %d '%s'", offset, text);
}

void hxBinaryLexer::ReportWarning(const char* text) {
    hxLib::commonService->DeveloperWarning("Lexer: '%s'", text);
}

// Every read is checked, so a file that ends inside a record is refused, not half-read.
bool hxBinaryLexer::ReadBytes(void* bytes, int32_t count) {
    if (tokenFile->Read(bytes, count) == count) return true;
    ReportError("token file ends inside a record");
    return false;
}

// Reads byte by byte up to a zero byte and appends the text to the token. The size handed back
// counts the zero byte: "abc" appends three characters and gives 4. On failure the token keeps
// what was appended and the size is not set.
bool hxBinaryLexer::ReadTerminatedText(hxToken* token, int32_t* size) {
    // The text cannot be longer than what is left of the file; a missing zero byte is refused.
    int32_t left = tokenFile->Length() - tokenFile->Tell();
    for (int32_t n = 0; n < left; ++n) {
        char c;
        // A failed read ends the loop and shares the error report below with a text that has no
        // terminator.
        if (tokenFile->Read(&c, 1) != 1) break;
        if (c == '\0') {
            *size = n + 1;
            return true;
        }
        token->AppendChar(c);
    }
    ReportError("token file text runs past the end of the file");
    return false;
}

// Decodes one record: a header byte whose low three bits give the kind, then a payload whose size
// follows from the other bits or from a zero byte. On false the token may be partly filled and the
// file stands past the bytes already read, while the offset has not moved.
bool hxBinaryLexer::ReadRecord(hxToken* token) {
    uint8_t header;
    if (!ReadBytes(&header, 1)) return false;
    // The cases below append to the token, so text from an earlier use has to go first.
    token->SetEmpty();
    const int kind = header & 7;
    char message[64];

    switch (kind) {
        case kTokenFileStringKind:
        case kTokenFileLiteralKind:
        case kTokenFileNameKind: {
            // For these three kinds the token type is the kind plus one, so the two sets of
            // constants must keep the same order.
            token->type = kind + 1;
            // The upper five bits hold a length of 1 to 31, which is why 32 bytes are enough
            // below. Length 0 means that a zero-terminated text follows instead.
            int32_t len = header >> 3;
            if (len) {
                char text[32];
                if (!ReadBytes(text, len)) return false;
                // Texts holding a zero byte go in character by character; the rest take the single
                // counted append.
                if (std::memchr(text, '\0', static_cast<size_t>(len))) {
                    for (int32_t i = 0; i < len; ++i) token->AppendChar(text[i]);   // keeps zero bytes
                } else {
                    token->AppendCounted(text, len);
                }
                lastSize = len;
            } else {
                int32_t size = 0;
                if (!ReadTerminatedText(token, &size)) return false;
                // The terminator is part of the payload: a text of 40 characters gives 41 here and
                // moves the offset by 42 with its header.
                lastSize = size;
            }
            token->subtype = token->Length();
            break;
        }
        case kTokenFileNumberKind: {
            // Bits 3 to 5 tell how to read the value and bits 6 and 7 its width: classes 0, 1 and
            // 2 mean 1, 2 and 4 bytes. Class 3 would mean 8 bytes and overrun the four-byte
            // buffer, so it is refused before anything is read.
            const int valueKind = (header >> 3) & 7;
            const int sizeClass = header >> 6;
            if (sizeClass == 3 || (valueKind != kTokenFileSignedValue && valueKind != kTokenFileUnsignedValue &&
                                   valueKind != kTokenFileSingleValue && valueKind != kTokenFileDoubleValue)) {
                std::snprintf(message, sizeof(message), "unknown number record 0x%02x", header);
                ReportError(message);
                return false;
            }
            const int32_t size = 1 << sizeClass;
            uint8_t raw[4];
            if (!ReadBytes(raw, size)) return false;
            int32_t s;   // the payload as a signed value of its own width
            uint32_t u;  // the same, zero-extended
            // Both readings are prepared whatever the value kind: a single byte 0xff gives s = -1
            // and u = 255. The wider payloads are copied with memcpy in the processor's own byte
            // order, which also avoids an unaligned access.
            if (size == 1) {
                s = static_cast<int8_t>(raw[0]);
                u = raw[0];
            } else if (size == 2) {
                int16_t v16;
                uint16_t u16;
                std::memcpy(&v16, raw, 2);
                std::memcpy(&u16, raw, 2);
                s = v16;
                u = u16;
            } else {
                std::memcpy(&u, raw, 4);
                s = static_cast<int32_t>(u);
            }
            char text[100];
            if (valueKind == kTokenFileSignedValue || valueKind == kTokenFileUnsignedValue) {
                const bool isUnsigned = valueKind == kTokenFileUnsignedValue;
                // A negative value keeps its bits: signed -1 is stored as 4294967295, while the
                // text below reads "-1".
                token->intValue = isUnsigned ? u : static_cast<uint32_t>(s);
                token->floatValue = static_cast<double>(token->intValue);
                FormatInteger(text, token->intValue, !isUnsigned, "");
                token->subtype = isUnsigned ? 0x10043 : 0x10003;
            } else {
                // Only a four-byte payload holds the bits of a float. The shorter ones hold a
                // whole number, so a byte of 5 stands for 5.0 and prints as "5.000000".
                double value = size == 4 ? static_cast<double>(std::bit_cast<float>(u)) : static_cast<double>(s);
                token->floatValue = value;
                // Truncated toward zero into the unsigned range, NaN as 0.
                if (!(value > 0.0)) {
                    // The test is written as a negation so that NaN lands here too. Converting a
                    // NaN or an out-of-range double to an integer is undefined, so both ends are
                    // cut off first: -2.5 gives 0, 3.9 gives 3 and 1e10 gives 4294967295.
                    token->intValue = 0;
                } else if (value >= 4294967295.0) {
                    token->intValue = 4294967295u;
                } else {
                    token->intValue = static_cast<uint32_t>(value);
                }
                if (size == 4) {
                    hxStr::snPrintf(text, sizeof(text), "%f", value);
                } else {
                    FormatInteger(text, static_cast<uint32_t>(s), true, ".000000");   // what "%f" prints
                }
                token->subtype = valueKind == kTokenFileSingleValue ? 0x10182 : 0x10282;
            }
            token->type = TOKEN_NUMBER;
            token->AppendText(text);
            lastSize = size;
            break;
        }
        case kTokenFilePunctuationKind:
        // Two values of the low three bits mean punctuation, so the code is worked out from the
        // whole header rather than from the bits above the kind.
        case kTokenFilePunctuationKind + 1: {
            token->type = TOKEN_PUNCTUATION;
            const int code = TokenFilePunctuationCode(header);
            // This check guards both tables indexed below, the spellings here and the numbers in
            // CodedPunctuationId.
            if (code >= kTokenFilePunctuationCodes) {
                std::snprintf(message, sizeof(message), "unknown punctuation record 0x%02x", header);
                ReportError(message);
                return false;
            }
            if (code) {
                token->AppendText(tokenFilePunctuation[code]);
                // A coded punctuation is the header byte alone, so the offset moves by just 1.
                lastSize = 0;
            } else {
                int32_t size = 0;
                if (!ReadTerminatedText(token, &size)) return false;
                lastSize = size;
            }
            // Records carry no number; the default table's keeps ExpectTokenType working.
            token->subtype = code ? CodedPunctuationId(code) : hxLexer::DefaultPunctuationId(token->Text());
            break;
        }
        default:
            std::snprintf(message, sizeof(message), "unknown record 0x%02x", header);
            ReportError(message);
            return false;
    }
    // The 1 is the header byte: a five-letter name with its length in the header moves the offset
    // by 6. unreadToken takes off the same sum, so lastSize must be set in every case that gets
    // here.
    offset += lastSize + 1;
    return true;
}

// Takes the token from the text lexer, else from the held slot, else from the next record. False
// stands for the end of the file as well as for a refused record; the plain end is not reported.
bool hxBinaryLexer::ReadToken(hxToken* token) {
    if (lexer) return lexer->ReadToken(token);
    // The held token comes before the end-of-file test, so the last token of a file can be unread
    // and read again.
    if (tokenAvailable) {
        tokenAvailable = false;
        *token = heldToken;
        // Undoes the subtraction made in unreadToken; lastSize still describes the held token
        // because no record was read in between.
        offset += lastSize + 1;
        return true;
    }
    if (!tokenFile) {
        hxLib::commonService->Error("hxBinaryLexer::ReadToken: no file loaded");
        return false;
    }
    if (tokenFile->Tell() >= tokenFile->Length()) return false;
    return ReadRecord(token);
}

// Holds one token to be handed out by the next ReadToken. It should be the token read last,
// because the offset is moved back by the size of the last record: with lastSize 5, offset 20
// becomes 14 and returns to 20 on the next read.
void hxBinaryLexer::unreadToken(const hxToken* token) {
    if (lexer) {
        lexer->unreadToken(token);
        return;
    }
    // There is a single slot, so a second unread would overwrite a token not yet delivered.
    if (tokenAvailable) {
        hxLib::commonService->FatalError("Lexer::unreadToken, unread token twice\n");
        return;
    }
    heldToken = *token;
    tokenAvailable = true;
    offset -= lastSize + 1;
}

// ---------------------------------------------------------------------------------------------
// Parse operations

bool hxBinaryLexer::ExpectAnyToken(hxToken* token) {
    // Without a lexer the shared parse helper gets this object to read from, so held tokens and
    // records reach it through the same calls a reader uses. The other forwarded parse operations
    // follow this pattern.
    return lexer ? lexer->ExpectAnyToken(token) : hxLexerParse::ExpectAnyToken(*this, token);
}

bool hxBinaryLexer::ExpectTokenType(int32_t type, int32_t subtype, hxToken* token) {
    return lexer ? lexer->ExpectTokenType(type, subtype, token)
                 : hxLexerParse::ExpectTokenType(*this, type, subtype, token);
}

bool hxBinaryLexer::RequireString(const char* string) {
    return lexer ? lexer->RequireString(string) : hxLexerParse::RequireString(*this, string);
}

bool hxBinaryLexer::TryString(const char* string) {
    if (lexer) return lexer->TryString(string);
    hxToken token;
    if (!ReadToken(&token)) return false;
    if (token == string) return true;
    // A token that does not match goes back, so the caller can try other strings against it in
    // turn.
    unreadToken(&token);
    return false;
}

bool hxBinaryLexer::TryTokenType(int32_t type, int32_t subtype, hxToken* token) {
    if (lexer) return lexer->TryTokenType(type, subtype, token);
    hxToken read;
    if (!ReadToken(&read)) return false;
    // The subtype is a mask: every bit asked for must be set, and more may be. Asking for 0x3
    // accepts 0x10003 but not 0x10001, and asking for 0 accepts any subtype. The caller's token is
    // left alone on a mismatch.
    if (read.type != type || (read.subtype & subtype) != subtype) return false;   // stays consumed
    *token = read;
    return true;
}

// On a token file this answers false and consumes nothing, as does SkipRestOfLine.
bool hxBinaryLexer::SkipPastString(const char* string) { return lexer ? lexer->SkipPastString(string) : false; }

bool hxBinaryLexer::SkipRestOfLine() { return lexer ? lexer->SkipRestOfLine() : false; }

bool hxBinaryLexer::ReadTokenSameLine(hxToken* token) {
    return lexer ? lexer->ReadTokenSameLine(token) : ReadToken(token);   // records carry no lines
}

const char* hxBinaryLexer::ReadLineAsText(hxStr& out) {
    if (lexer) return lexer->ReadLineAsText(out);
    // The caller's string is cleared so that older text is not mistaken for a line; the reading
    // position stays where it was.
    out.SetEmpty();
    return "";
}

bool hxBinaryLexer::SkipBracedSection(bool parseFirstBrace) {
    return lexer ? lexer->SkipBracedSection(parseFirstBrace) : hxLexerParse::SkipBracedSection(*this, parseFirstBrace);
}

const char* hxBinaryLexer::ParseBracedSection(hxStr& out) {
    if (lexer) return lexer->ParseBracedSection(out);
    // Nothing is consumed here, so the section is still ahead; SkipBracedSection is the call that
    // moves past it.
    out.SetEmpty();
    return "";
}

const char* hxBinaryLexer::ParseBracedSectionExact(hxStr& out, int32_t tabs) {
    if (lexer) return lexer->ParseBracedSectionExact(out, tabs);
    out.SetEmpty();
    return "";
}

int32_t hxBinaryLexer::ParseInt() { return lexer ? lexer->ParseInt() : hxLexerParse::ParseInt(*this); }

bool hxBinaryLexer::ParseBool() { return lexer ? lexer->ParseBool() : hxLexerParse::ParseBool(*this); }

float hxBinaryLexer::ParseFloat(bool* errorFlag) {
    // EndOfFile looks at the file position alone, hence the separate test for a held token. At the
    // true end the result is 0 with no report.
    if (lexer) return lexer->ParseFloat(errorFlag);
    // A held token still counts at the end of the file.
    if (!tokenAvailable && EndOfFile()) return 0.0f;
    // The helper reports through a callback of fixed form, which the lambda joins to the variadic
    // Warning.
    return hxLexerParse::ParseFloat(*this, [&](const char* fmt, const char* text) { Warning(fmt, text); });
}

bool hxBinaryLexer::ParseFloatArray(int32_t count, float* values) {
    return lexer ? lexer->ParseFloatArray(count, values) : hxLexerParse::ParseFloatArray(*this, count, values);
}

int32_t hxBinaryLexer::ParseFloatList(int32_t maximum, float* values) {
    return lexer ? lexer->ParseFloatList(maximum, values) : hxLexerParse::ParseFloatList(*this, maximum, values);
}

bool hxBinaryLexer::ParseFloatMatrix(int32_t rows, int32_t columns, float* values) {
    return lexer ? lexer->ParseFloatMatrix(rows, columns, values)
                 : hxLexerParse::ParseFloatMatrix(*this, rows, columns, values);
}

bool hxBinaryLexer::ParseFloatMatrix3(int32_t planes, int32_t rows, int32_t columns, float* values) {
    return lexer ? lexer->ParseFloatMatrix3(planes, rows, columns, values)
                 : hxLexerParse::ParseFloatMatrix3(*this, planes, rows, columns, values);
}

void hxBinaryLexer::ParseRecords(int32_t fields, const int32_t* descriptors, int32_t records, void* values) {
    if (lexer) {
        lexer->ParseRecords(fields, descriptors, records, values);
    } else {
        hxLexerParse::ParseRecords(*this, fields, descriptors, records, values);
    }
}

// ---------------------------------------------------------------------------------------------
// Punctuation, reporting and state

void hxBinaryLexer::SetPunctuations(const hxPunctuation* table) {
    // A table set while a token file is read has no effect: record numbers come from the default
    // table.
    if (lexer) lexer->SetPunctuations(table);
}

const char* hxBinaryLexer::GetPunctuationFromId(int32_t id) const {
    // The answer without a lexer is an empty string rather than null, so callers can use it as
    // text directly.
    return lexer ? lexer->GetPunctuationFromId(id) : "";
}

int32_t hxBinaryLexer::GetPunctuationId(const char* text) const { return lexer ? lexer->GetPunctuationId(text) : 0; }

void hxBinaryLexer::Error(const char* fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    // The arguments are formatted here because a variadic list cannot be passed on to another
    // "..." function. The text is cut at 1023 characters.
    std::vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    if (lexer) {
        // The finished text goes through "%s", so a percent sign in it is not taken for a format
        // again.
        lexer->Error("%s", text);
    } else {
        ReportError(text);
    }
}

void hxBinaryLexer::Warning(const char* fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    // The choice is made at the time of the call, which is why LoadFile stores the text lexer
    // before it warns.
    if (lexer) {
        lexer->Warning("%s", text);
    } else {
        ReportWarning(text);
    }
}

void hxBinaryLexer::WriteBinaryToken(hxToken* token) {
    // Tokens that came from a token file are not written out again.
    if (lexer) lexer->WriteBinaryToken(token);
}

bool hxBinaryLexer::IsLoaded() const { return lexer ? lexer->IsLoaded() : tokenFile != nullptr; }

bool hxBinaryLexer::EndOfFile() const {
    if (lexer) return lexer->EndOfFile();
    // A held token is not counted: after the last record is unread this is still true, although
    // ReadToken has one more token to give.
    return !tokenFile || tokenFile->Tell() >= tokenFile->Length();
}

bool hxBinaryLexer::HadError() const { return lexer ? lexer->HadError() : false; }

int32_t hxBinaryLexer::GetLastWhiteSpaceStart() const { return lexer ? lexer->GetLastWhiteSpaceStart() : 0; }

int32_t hxBinaryLexer::GetLastWhiteSpaceEnd() const { return lexer ? lexer->GetLastWhiteSpaceEnd() : 0; }

int32_t hxBinaryLexer::GetLastWhiteSpace(hxStr& out) const { return lexer ? lexer->GetLastWhiteSpace(out) : 0; }

// While a lexer is owned its flags are the ones in force; the member keeps the value it had before
// and is used again for the next lexer made here.
uint32_t hxBinaryLexer::GetFlags() const { return lexer ? lexer->GetFlags() : flags; }

void hxBinaryLexer::SetFlags(uint32_t newFlags) {
    if (lexer) {
        lexer->SetFlags(newFlags);
    } else {
        // Changing the read flag here does not switch sources; which path is taken depends on the
        // lexer pointer alone.
        flags = newFlags;
    }
}

const char* hxBinaryLexer::GetFileName() const { return lexer ? lexer->GetFileName() : ""; }

uint32_t hxBinaryLexer::GetFileTime() const { return lexer ? lexer->GetFileTime() : 0; }

// The record offset kept by this class is not given out; without a lexer it shows only in error
// reports.
int32_t hxBinaryLexer::GetFileOffset() const { return lexer ? lexer->GetFileOffset() : 0; }

int32_t hxBinaryLexer::GetLineNum() const { return lexer ? lexer->GetLineNum() : 1; }
