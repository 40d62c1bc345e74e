// The maps the build generates (scripts/make_test_maps.py and the default box room), read from
// the build folder into the test file system under the names the game asks for.
#pragma once

#include "tests/support/TestFileSystem.h"

#include <gtest/gtest.h>

#include <fstream>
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

// The default box room as the default pak holds it, as "maps/mp/boxroom.map" and ".proc".
inline void PutDefaultBoxRoom() {
    for (const char* extension : {".map", ".proc"}) {
        std::string path(ORVAN_DEFAULT_MAP);
        path.replace(path.size() - 4, 4, extension);
        std::ifstream file(path, std::ios::binary);
        EXPECT_TRUE(file) << path;
        std::stringstream text;
        text << file.rdbuf();
        TestFileSystem().Put(std::string("maps/mp/boxroom") + extension, text.str());
    }
}

// "maps/pvs/<name>.proc", and its ".map" unless the test writes a map of its own.
inline void PutTestMap(const std::string& name, bool withMap = true) {
    const std::string base = "maps/pvs/" + name;
    TestFileSystem().Put(base + ".proc", TestMapText(base + ".proc"));
    if (withMap) TestFileSystem().Put(base + ".map", TestMapText(base + ".map"));
}
