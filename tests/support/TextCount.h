// How often a text stands in another, for tests that count what a program or console printed.
#pragma once

#include <cstddef>
#include <string>

// Occurrences that do not overlap, counted from the start.
inline int CountOccurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) n++;
    return n;
}
