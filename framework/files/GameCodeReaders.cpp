// The readers of outside input behind the game-code pak operations: binary.conf, a server's
// game pak references and a network demo's pak state. Every count and length is checked against
// what remains before it is used.
#include "framework/files/GameCodeReaders.h"

#include "baselib/msg/BitMsg.h"
#include "baselib/text/Lexer.h"
#include "framework/files/File.h"

namespace {

const char kBinaryConf[] = "binary.conf";

// Bytes a reader still has in the message, never negative.
int RemainingBytes(const hxBitMsg& msg) {
    const int bits = msg.GetRemainingReadBits();
    return bits > 0 ? bits / 8 : 0;
}

int RemainingBytes(hxFile* file) {
    const int left = file->Length() - file->Tell();
    return left > 0 ? left : 0;
}

// A length-prefixed string, refused when it claims more than the cap or than the file holds.
bool ReadBoundedString(hxFile* file, hxStr& out, int maxLength) {
    int32_t length = 0;
    if (file->ReadInt(length) != 4 || length < 0 || length > maxLength || length > RemainingBytes(file)) {
        return false;
    }
    char buffer[FS_MAX_DEMO_STRING + 1];
    if (file->Read(buffer, length) != length) return false;
    buffer[length] = '\0';
    out = buffer;
    return true;
}

bool ReadBoundedInt(hxFile* file, int32_t& value) { return file->ReadInt(value) == 4; }

}  // namespace

void FS_ParseBinaryConf(const char* text, int length, hxList<int32_t>& osIds) {
    osIds.Clear();
    if (text == nullptr || length <= 0) return;
    hxLexer src(text, length, kBinaryConf, LEXF_ERRORS_AS_WARNINGS | LEXF_NO_STRING_JOINING);
    hxToken token;
    bool minus = false;   // the token before was a '-' right in front of this one
    const char* minusEnd = nullptr;
    while (src.ReadToken(&token)) {
        if (token.type == TOKEN_PUNCTUATION && token.subtype == PUNCT_MINUS) {
            minus = true;
            minusEnd = token.whiteSpaceEnd + 1;
            continue;
        }
        const bool negative = minus && token.whiteSpaceEnd == minusEnd;
        minus = false;
        if (token.type != TOKEN_NUMBER) continue;
        // Digits with at most one '.', read as the integer part; anything else is no number here.
        const char* p = token.Text();
        int dots = 0;
        int64_t value = 0;
        bool numeric = *p != '\0';
        for (; *p != '\0'; p++) {
            if (*p == '.') {
                if (++dots > 1) numeric = false;
            } else if (*p < '0' || *p > '9') {
                numeric = false;
            } else if (dots == 0 && value <= FS_MAX_GAME_OS) {
                value = value * 10 + (*p - '0');
            }
        }
        if (!numeric || negative || value >= FS_MAX_GAME_OS) continue;
        osIds.Append(static_cast<int32_t>(value));
    }
}

bool FS_ReadGamePakReferenceList(hxBitMsg& msg, hxList<hxGamePakReference>& references, hxStr& lines) {
    references.Clear();
    lines.SetEmpty();
    // The least each element takes: a reference its name's terminator and a row count, a row its
    // value count, a value four bytes.
    constexpr int kReferenceBytes = 3;
    constexpr int kRowBytes = 2;
    constexpr int kValueBytes = 4;

    if (RemainingBytes(msg) < 2) return false;
    const int count = msg.ReadBits(-16);
    if (count < 0 || count > RemainingBytes(msg) / kReferenceBytes) return false;
    for (int r = 0; r < count; r++) {
        hxGamePakReference reference;
        char name[FS_MAX_REFERENCE_NAME + 1];
        msg.ReadString(name, sizeof(name));
        reference.name = name;
        if (RemainingBytes(msg) < 2) {
            references.Clear();
            lines.SetEmpty();
            return false;
        }
        const int rows = msg.ReadBits(-16);
        bool fits = rows >= 0 && rows <= RemainingBytes(msg) / kRowBytes;
        for (int row = 0; fits && row < rows; row++) {
            const int places = RemainingBytes(msg) >= 2 ? msg.ReadBits(-16) : -1;
            if (places < 0 || places > RemainingBytes(msg) / kValueBytes) {
                fits = false;
                break;
            }
            for (int place = 0; place < places; place++) {
                const int32_t value = msg.ReadBits(32);
                if (row < FS_MAX_GAME_OS && place < FS_MAX_GAMEPAK_CHECKSUMS) {
                    reference.checksums[row][place] = value;
                    hxStr line;
                    FormatToStr(line, "%s %d %d: %X\n", name, row, place, static_cast<uint32_t>(value));
                    lines.AppendString(line);
                }
            }
        }
        if (!fits) {
            references.Clear();
            lines.SetEmpty();
            return false;
        }
        references.Append(reference);
    }
    return true;
}

bool FS_ReadDemoPakStateRecord(hxFile* file, hxDemoPakState& state) {
    state = hxDemoPakState();
    // A pak takes at least its name's length and its checksum; a game pak place as much.
    constexpr int kPairBytes = 8;

    if (!ReadBoundedString(file, state.gameBase, FS_MAX_DEMO_STRING) ||
        !ReadBoundedString(file, state.game, FS_MAX_DEMO_STRING) || !ReadBoundedInt(file, state.pakCount)) {
        return false;
    }
    if (state.pakCount == 0) return true;
    if (state.pakCount < 0 || state.pakCount > RemainingBytes(file) / kPairBytes) return false;
    for (int i = 0; i < state.pakCount; i++) {
        hxStr name;
        int32_t checksum = 0;
        if (!ReadBoundedString(file, name, FS_MAX_DEMO_STRING) || !ReadBoundedInt(file, checksum)) return false;
        if (i < FS_MAX_DEMO_PAKS) {
            state.pakNames.Append(name);
            state.pakChecksums.Append(checksum);
        }
    }
    if (!ReadBoundedInt(file, state.recordOS)) return false;
    for (int os = 0; os < FS_MAX_GAME_OS; os++) {
        for (int place = 0; place < FS_MAX_GAMEPAK_CHECKSUMS; place++) {
            if (!ReadBoundedString(file, state.gamePakNames[os][place], FS_MAX_DEMO_STRING) ||
                !ReadBoundedInt(file, state.gamePakChecksums[os][place])) {
                return false;
            }
        }
    }
    return true;
}

