// The fixture of the declaration tests: the engine's manager over the memory file system, shut
// down after each test, and the warnings the test common object collected.
#pragma once

#include "framework/decl/DeclManagerLocal.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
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
    // The decl's text as it stands now.
    static std::string Text(const hxDecl* decl) {
        std::string text(static_cast<size_t>(decl->GetTextLength()) + 1, '\0');
        decl->GetText(text.data());
        text.resize(static_cast<size_t>(decl->GetTextLength()));
        return text;
    }

    // The project's default data into the memory file system, read from the source folder its pak
    // is packed from.
    static void PutDefaultData() {
        const std::filesystem::path root =
            std::filesystem::path(ORVAN_TEST_DATA).parent_path().parent_path() / "data" / "zvbase";
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            fs().Put(std::filesystem::relative(entry.path(), root).generic_string(), bytes);
        }
    }

    hxDeclManagerLocal& dm = declManagerLocal;
    hxDeclManager* savedManager = nullptr;
};
