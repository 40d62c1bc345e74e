// The relative-path check shared by every file operation that takes outside names.
#include "framework/files/PathValidator.h"

#include <cstring>

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

bool hxIsSafeRelativePath(const char* path, size_t length) {
    if (path == nullptr) return false;
    if (length == 0) return true;
    if (std::memchr(path, '\0', length) != nullptr) return false;
    if (IsSeparator(path[0])) return false;
    // A drive letter, or any "::" (stream names and device prefixes), reaches outside the tree.
    if (length >= 2 && path[1] == ':') return false;
    for (size_t i = 0; i + 1 < length; i++) {
        if (path[i] == ':' && path[i + 1] == ':') return false;
    }
    // Components are split at either separator; only ".." climbs.
    size_t start = 0;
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

bool hxIsPlainGameFolder(const char* text) {
    if (text == nullptr) return false;
    const size_t length = std::strlen(text);
    if (length > size_t(MAX_GAME_FOLDER_NAME)) return false;
    if (std::strcmp(text, ".") == 0) return false;
    if (std::strstr(text, "..") != nullptr) return false;
    return std::strpbrk(text, "/\\:") == nullptr;
}
