// The relative-path check shared by every file operation that takes outside names.
#include "framework/files/PathValidator.h"

#include "baselib/Lib.h"
#include "baselib/text/Str.h"
#include "framework/console/CVarSystem.h"
#include "framework/files/FileSystem.h"

#include <cstring>

namespace {

// Judges path text without changing it: whether a path stays inside its tree, whether its names
// and joined length fit, and whether it may name a game folder or one of the program's own files.
// A null path gets false from every test. Only the save-path and own-file tests ask a service, and
// both still answer when that service is not set.
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

bool hxIsSafeRelativePath(const char* path, size_t length) {
    if (path == nullptr) return false;
    if (length == 0) return true;
    // A NUL inside the counted length would make C string calls see a shorter path than the one
    // checked here.
    if (std::memchr(path, '\0', length) != nullptr) return false;
    if (IsSeparator(path[0])) return false;
    // A drive letter, or any "::" (stream names and device prefixes), reaches outside the tree.
    if (length >= 2 && path[1] == ':') return false;
    for (size_t i = 0; i + 1 < length; i++) {
        if (path[i] == ':' && path[i + 1] == ':') return false;
    }
    // Components are split at either separator; only ".." climbs.
    size_t start = 0;
    // The loop runs one step past the last character so that the final component is tested too:
    // "a/.." has length 4, and at i = 4 with start = 2 the two dots are found. A name such as
    // "..b" is three long and passes.
    for (size_t i = 0; i <= length; i++) {
        if (i == length || IsSeparator(path[i])) {
            if (i - start == 2 && path[start] == '.' && path[start + 1] == '.') return false;
            start = i + 1;
        }
    }
    return true;
}

bool hxIsSafeRelativePath(const char* path) {
    if (path == nullptr) return false;
    return hxIsSafeRelativePath(path, std::strlen(path));
}

bool hxPathComponentsFit(const char* path) {
    if (path == nullptr) return false;
    size_t run = 0;
    for (const char* c = path; *c != '\0'; c++) {
        run = IsSeparator(*c) ? 0 : run + 1;
        if (run > MAX_PATH_COMPONENT) return false;
    }
    return true;
}

bool hxFitsUnderSavePath(const char* relativePath) {
    // This runs first because it also turns away null; without a file service, its verdict is the
    // whole answer.
    if (!hxPathComponentsFit(relativePath)) return false;
    if (hxLib::fileService == nullptr) return true;
    const char* osPath = hxLib::fileService->RelativePathToOSPath(relativePath, "fs_savepath");
    return osPath != nullptr && osPath[0] != '\0';
}

bool hxIsPlainGameFolder(const char* text) {
    if (text == nullptr) return false;
    const size_t length = std::strlen(text);
    if (length > size_t(MAX_GAME_FOLDER_NAME)) return false;
    if (std::strcmp(text, ".") == 0) return false;
    // Two dots anywhere are refused, so "a..b" fails here although hxIsSafeRelativePath accepts
    // it.
    if (std::strstr(text, "..") != nullptr) return false;
    return std::strpbrk(text, "/\\:") == nullptr;
}

bool hxIsProgramDataFile(const char* relativePath) {
    if (relativePath == nullptr) return false;
    // "./banlist.txt" is the same file.
    while (relativePath[0] == '.' && IsSeparator(relativePath[1])) relativePath += 2;
    static const char* const kept[] = {"banlist.txt", "qconsole.log", "journal.dat", "journaldata.dat", "config.spec"};
    for (const char* name : kept) {
        if (hxStr::ComparePaths(relativePath, name) == 0) return true;
    }
    if (hxLib::cvarService == nullptr) return false;
    const char* logName = hxLib::cvarService->GetCVarString("logFileName");
    return logName != nullptr && logName[0] != '\0' && hxStr::ComparePaths(relativePath, logName) == 0;
}
