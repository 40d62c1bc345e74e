// The fixture of the declaration tests: the engine's manager over the memory file system, shut
// down after each test, and the warnings the test common object collected.
#pragma once

#include "framework/DeclManagerLocal.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

inline bool AnyContains(const std::vector<std::string>& texts, const std::string& part) {
    for (const std::string& text : texts) {
        if (text.find(part) != std::string::npos) return true;
    }
    return false;
}

class DeclManagerTest : public testing::Test {
protected:
    void SetUp() override {
        TestCommon().Clear();
        TestCVars().Clear();
        fs().Clear();
        savedManager = declManager;
        declManager = &dm;
    }
    void TearDown() override {
        dm.Shutdown();
        declManager = savedManager;
        EXPECT_EQ(fs().openFiles, 0);
    }
    static hxTestFileSystem& fs() { return TestFileSystem(); }
    static const std::vector<std::string>& warnings() { return TestCommon().warnings; }
    static const std::string& printed() { return TestCommon().printed; }

    static hxDeclLocal* Local(const hxDecl* decl) { return static_cast<hxDeclLocal*>(decl->base); }

    hxDeclManagerLocal& dm = declManagerLocal;
    hxDeclManager* savedManager = nullptr;
};
