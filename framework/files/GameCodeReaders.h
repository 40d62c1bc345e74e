// The readers behind the game-code pak operations, kept apart from the file system's state so
// that tests and fuzzing reach them: a pak's binary.conf, a server's game pak references and the
// pak state recorded at the start of a network demo. Each reads outside input.
#pragma once

#include "baselib/containers/List.h"
#include "baselib/text/Str.h"
#include "framework/files/FileSystemLocal.h"

#include <cstdint>

class hxBitMsg;
class hxFile;

// A reference's folder name is at most this many characters.
constexpr int FS_MAX_REFERENCE_NAME = 1023;
// Strings of a demo's pak state (folder names, pak paths) are at most this many characters.
constexpr int FS_MAX_DEMO_STRING = FS_MAX_OSPATH - 1;
// Paks of a demo's pure list that are kept; the rest are read and dropped.
constexpr int FS_MAX_DEMO_PAKS = FS_MAX_PURE_PAKS - 1;

// The operating-system identifiers (0-5) that a binary.conf names, in the order they stand.
// A numeric token is an optional '-', digits and at most one '.'; it counts as its integer part.
void FS_ParseBinaryConf(const char* text, int length, hxList<int32_t>& osIds);

// The references of a server message (count, then per reference a name, a row count and per
// row a value count and the values; rows past 6 and places past 10 are read and dropped).
// lines receives one "%s %d %d: %X\n" line per stored value. False, with both emptied, when a
// count is negative or runs past the message.
bool FS_ReadGamePakReferenceList(hxBitMsg& msg, hxList<hxGamePakReference>& references, hxStr& lines);

// The file-system state a network demo starts from.
struct hxDemoPakState {
    hxStr gameBase;                  // fs_game_base when it was recorded
    hxStr game;                      // fs_game
    int32_t pakCount = 0;            // pure paks recorded; 0 for a demo recorded without a pure list
    hxList<hxStr> pakNames;          // at most FS_MAX_DEMO_PAKS kept
    hxList<int32_t> pakChecksums;    // as many as pakNames
    int32_t recordOS = 0;
    hxStr gamePakNames[FS_MAX_GAME_OS][FS_MAX_GAMEPAK_CHECKSUMS];
    int32_t gamePakChecksums[FS_MAX_GAME_OS][FS_MAX_GAMEPAK_CHECKSUMS] = {};
};

// Reads what WriteDemoPakState wrote. False when a count is negative or runs past the file, or
// a string is longer than FS_MAX_DEMO_STRING or than what remains.
bool FS_ReadDemoPakStateRecord(hxFile* file, hxDemoPakState& state);
