// The maps the build generates (scripts/make_test_maps.py and the default box room), read from
// the build folder into the test file system under the names the game asks for.
#pragma once

#include "tests/support/TestFileSystem.h"

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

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
