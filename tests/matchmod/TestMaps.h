// The maps the build generates (scripts/make_test_maps.py and the default box room), read from
// the build folder into the test file system under the names the game asks for.
#pragma once

#include "tests/support/TestFileSystem.h"

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// The file's bytes; empty (and a test failure) when the build did not write it.
inline std::string TestMapText(const std::string& relative) {
    const std::string path = std::string(ORVAN_TEST_MAPS) + "/" + relative;
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file) << path;
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A map of the default pak as the build staged it, as "maps/mp/<name>" with each extension;
// the text of the last file put.
inline std::string PutDefaultPakMap(const std::string& name, std::initializer_list<const char*> extensions) {
    std::string folder(ORVAN_DEFAULT_MAP);
    folder.erase(folder.rfind('/') + 1);
    std::string text;
    for (const char* extension : extensions) {
        const std::string path = folder + name + extension;
        std::ifstream file(path, std::ios::binary);
        EXPECT_TRUE(file) << path;
        std::stringstream bytes;
        bytes << file.rdbuf();
        text = bytes.str();
        TestFileSystem().Put("maps/mp/" + name + extension, text);
    }
    return text;
}

// The default box room as the default pak holds it, as "maps/mp/boxroom.map" and ".proc".
inline void PutDefaultBoxRoom() { PutDefaultPakMap("boxroom", {".map", ".proc"}); }

// "maps/pvs/<name>.proc", and its ".map" unless the test writes a map of its own.
inline void PutTestMap(const std::string& name, bool withMap = true) {
    const std::string base = "maps/pvs/" + name;
    TestFileSystem().Put(base + ".proc", TestMapText(base + ".proc"));
    if (withMap) TestFileSystem().Put(base + ".map", TestMapText(base + ".map"));
}

// A file of the default pak as the build staged it (the pak's root, "def/npcs.def" say).
inline std::string StagedPakText(const std::string& relative) {
    std::string folder(ORVAN_DEFAULT_MAP);
    folder.erase(folder.rfind("/maps/mp/") + 1);
    std::ifstream file(folder + relative, std::ios::binary);
    EXPECT_TRUE(file) << folder + relative;
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// The body of "<kind> <name> { ... }" in a declaration file's text, braces included; empty when
// it is not there. The brace may stand on the next line.
inline std::string DeclBody(const std::string& file, const std::string& head) {
    size_t open = std::string::npos;
    for (size_t at = file.find(head); at != std::string::npos && open == std::string::npos; at = file.find(head, at + 1)) {
        const size_t next = file.find_first_not_of(" \t\r\n", at + head.size());
        if (next != std::string::npos && file[next] == '{' && next > at + head.size()) open = next;
    }
    if (open == std::string::npos) return "";
    int depth = 0;
    for (size_t i = open; i < file.size(); i++) {
        depth += file[i] == '{' ? 1 : file[i] == '}' ? -1 : 0;
        if (depth == 0) return file.substr(open, i - open + 1);
    }
    return "";
}

using TestMapPairs = std::vector<std::pair<std::string, std::string>>;

// The quoted key/value pairs of a block at its own level (nested blocks, a map's brushes, skipped).
inline TestMapPairs QuotedPairs(const std::string& block) {
    TestMapPairs pairs;
    int depth = 0;
    std::vector<std::string> quoted;
    for (size_t i = 0; i < block.size(); i++) {
        const char c = block[i];
        if (c == '{') depth++;
        if (c == '}') depth--;
        if (c == '/' && i + 1 < block.size() && block[i + 1] == '/') {
            i = block.find('\n', i);
            if (i == std::string::npos) break;
            continue;
        }
        if (c != '"') continue;
        const size_t end = block.find('"', i + 1);
        if (end == std::string::npos) break;
        if (depth == 1) quoted.push_back(block.substr(i + 1, end - i - 1));
        i = end;
    }
    for (size_t i = 0; i + 1 < quoted.size(); i += 2) pairs.emplace_back(quoted[i], quoted[i + 1]);
    return pairs;
}

// The pairs of the map entity with that "name"; empty when the map has none.
inline TestMapPairs MapEntityPairs(const std::string& mapText, const std::string& name) {
    for (size_t at = mapText.find("// entity "); at != std::string::npos; at = mapText.find("// entity ", at + 1)) {
        const size_t open = mapText.find('{', at);
        if (open == std::string::npos) break;
        int depth = 0;
        size_t close = open;
        for (; close < mapText.size(); close++) {
            depth += mapText[close] == '{' ? 1 : mapText[close] == '}' ? -1 : 0;
            if (depth == 0) break;
        }
        const TestMapPairs pairs = QuotedPairs(mapText.substr(open, close - open + 1));
        for (const auto& [key, value] : pairs) {
            if (key == "name" && value == name) return pairs;
        }
    }
    return {};
}
