// hxKeywordTable: case-blind keywords found by one hash look-up of their lower-case text, so the
// GUI parser tells a token apart without comparing it with every keyword in turn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

class hxKeywordTable {
public:
    // The first value given for a name is the one kept, as a search in list order finds it.
    void Add(const char* name, int value) {
        std::string lower(name);
        for (char& c : lower) c = Fold(c);
        if (lower.size() >= MAX_KEYWORD || map.count(lower) != 0) return;
        shapes[static_cast<unsigned char>(lower[0])] |= uint64_t{1} << lower.size();
        names.push_back(std::move(lower));
        map.emplace(names.back(), value);
        if (names.back().size() > longest) longest = names.back().size();
    }
    // The value of the keyword, or -1 when the text is none.
    int Find(const char* text) const {
        char lower[MAX_KEYWORD];
        size_t n = 0;
        for (; text[n] != '\0'; n++) {
            if (n >= longest) return -1;
            lower[n] = Fold(text[n]);
        }
        const unsigned char first = n != 0 ? static_cast<unsigned char>(lower[0]) : 0;
        if ((shapes[first] & (uint64_t{1} << n)) == 0) return -1;
        const auto it = map.find(std::string_view(lower, n));
        return it != map.end() ? it->second : -1;
    }

private:
    static constexpr size_t MAX_KEYWORD = 64;
    // Only A-Z fold, as in the case-blind comparison of texts.
    static char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
    // Bit n of a character's word: some keyword of n characters starts with it. Most look-ups
    // miss (a token is tried against several tables in turn) and end here without a hash.
    uint64_t shapes[256] = {};
    std::deque<std::string> names;   // stable storage of the map's keys
    std::unordered_map<std::string_view, int> map;
    size_t longest = 0;
};
