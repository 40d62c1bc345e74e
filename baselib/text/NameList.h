// A space-separated list of names, as an OpenGL driver gives its extensions.
#pragma once

#include <cstring>

// Whether the list holds the whole name: a list of only "GL_ARB_sync_foo" does not hold
// "GL_ARB_sync". A null list or an empty name holds nothing.
inline bool ListHasName(const char* list, const char* name) {
    const size_t length = std::strlen(name);
    if (list == nullptr || length == 0) return false;
    for (const char* p = list; *p != '\0';) {
        while (*p == ' ') p++;
        const char* end = p;
        while (*end != '\0' && *end != ' ') end++;
        if (static_cast<size_t>(end - p) == length && std::strncmp(p, name, length) == 0) return true;
        p = end;
    }
    return false;
}
