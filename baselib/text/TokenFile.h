// The binary token file: one header byte per token, then its payload. Shared by the writer in
// hxLexer and the reader in hxBinaryLexer.
//
// Header H, low three bits: 0 string, 1 literal, 2 number, 3 name, 4 and 5 punctuation.
//   Texts: H >> 3 is the length L; 1..31 bytes follow bare, L = 0 means a zero-terminated text.
//   Numbers: bits 3-5 the value kind (0 signed, 1 unsigned, 4 single, 5 double), bits 6-7 the
//   payload size (1, 2 or 4 bytes) in the writing machine's byte order.
//   Punctuation: code (H & 1) + ((H >> 2) & 0x3E); 1..41 name a text, 0 is followed by the
//   text and a zero byte.
#pragma once

#include <cstdint>

class hxFile;

constexpr int kTokenFileStringKind = 0;
constexpr int kTokenFileLiteralKind = 1;
constexpr int kTokenFileNumberKind = 2;
constexpr int kTokenFileNameKind = 3;
constexpr int kTokenFilePunctuationKind = 4;   // and 5 for odd codes

constexpr int kTokenFileSignedValue = 0;
constexpr int kTokenFileUnsignedValue = 1;
constexpr int kTokenFileSingleValue = 4;
constexpr int kTokenFileDoubleValue = 5;

constexpr int kTokenFilePunctuationCodes = 42;   // 0 (text follows) and 1..41

// Texts of punctuation codes 1 to 41; entry 0 is null.
extern const char* const tokenFilePunctuation[kTokenFilePunctuationCodes];

constexpr uint8_t TokenFilePunctuationHeader(int code) {
    return static_cast<uint8_t>(((code >> 1) << 3) + 4 + (code & 1));
}
constexpr int TokenFilePunctuationCode(uint8_t header) { return (header & 1) + ((header >> 2) & 0x3E); }

// The code of a punctuation text, 0 when it has none.
int TokenFilePunctuationCodeOf(const char* text);

// Writes one byte when the file is not null; byte order does not touch a single byte.
void WriteTokenFileByte(uint8_t byte, hxFile* file, bool swap);
