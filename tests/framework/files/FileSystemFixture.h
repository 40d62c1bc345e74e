// A file system over fresh base and save folders: the engine's own object and console
// variables, started with the folders the test fills.
#pragma once

#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/files/FileSystemLocal.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestServices.h"
#include "tests/support/ZipMaker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Gives each test its own temporary base and save folders, with the global file system and console
// variables pointed at them. SetUp writes only a default.cfg and starts nothing: a test adds its
// files with Put or PutZip and then calls Start, which scans them. The suite hooks lend the
// engine's variable system to hxLib::cvarService and hand the earlier one back. Because
// fileSystemLocal, cvarSystem and TestCommon() are global, SetUp resets what an earlier test may
// have changed.
class FileSystemTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        savedCVars = hxLib::cvarService;
        hxLib::cvarService = cvarSystem;
        if (!cvarSystem->IsInitialized()) cvarSystem->Init();
        // The list ends at a null pointer. Registration runs once per suite, since
        // TearDownTestSuite shuts the variable system down again.
        for (hxCVar* const* v = hxFileSystemLocal::variables; *v != nullptr; v++) cvarSystem->RegisterCVar(*v);
    }
    static void TearDownTestSuite() {
        fileSystemLocal.Shutdown(false);
        cvarSystem->Shutdown();
        hxLib::cvarService = savedCVars;
    }

    void SetUp() override {
        hxLib::cvarService = cvarSystem;
        temp = std::make_unique<hxTestTempFolder>("fs");
        base = temp->Path("base");
        save = temp->Path("save");
        std::filesystem::create_directories(base + "/zvbase");
        std::filesystem::create_directories(save);
        Set("fs_basepath", base);
        Set("fs_savepath", save);
        Set("fs_devpath", save);
        // Variables keep their values between tests of a suite, so even the empty ones are set
        // here.
        Set("fs_cdpath", "");
        Set("fs_game", "");
        Set("fs_game_base", "");
        Set("fs_debug", "0");
        Set("fs_copyfiles", "0");
        Set("fs_caseSensitiveOS", "0");
        Set("fs_searchAddons", "0");
        Set("developer", "0");
        Put(base + "/zvbase/default.cfg", "// defaults\n");
        // The game-code table outlives a shutdown; other tests may have filled it.
        std::memset(fileSystemLocal.gamePakForOS, 0, sizeof(fileSystemLocal.gamePakForOS));
        TestCommon().Clear();
    }
    void TearDown() override {
        // Shut down before the folders are deleted, so that no started file system still refers to
        // them.
        fileSystemLocal.Shutdown(false);
        temp.reset();
    }

    static void Set(const char* name, const std::string& value) { cvarSystem->SetCVarString(name, value.c_str()); }
    static void Put(const std::string& path, const std::string& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        hxWriteBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
    static void PutZip(const std::string& path, const std::vector<hxZipMakerEntry>& entries) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        hxWriteBytes(path, hxMakeZip(entries).bytes);
    }
    // Zip method 8 is deflate and 0 is stored; folder entries such as "maps/" pass 0.
    static hxZipMakerEntry Entry(const std::string& name, const std::string& text, int method = 8) {
        hxZipMakerEntry e;
        e.name = name;
        e.data.assign(text.begin(), text.end());
        e.method = method;
        return e;
    }
    // Reads the disk directly, past fileSystemLocal, so its result can serve as the expected
    // value.
    static std::string Slurp(const std::string& path) {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (f == nullptr) return "<missing>";
        std::string out;
        for (int c; (c = std::fgetc(f)) != EOF;) out += static_cast<char>(c);
        std::fclose(f);
        return out;
    }

    // The file's bytes through ReadFile, "<missing>" for -1.
    static std::string Read(const char* relativePath) {
        void* buffer = nullptr;
        const int length = fileSystemLocal.ReadFile(relativePath, &buffer, nullptr);
        if (length < 0) return "<missing>";
        // The explicit length keeps zero bytes in the content, and the copy is made before the
        // buffer is freed.
        std::string text(static_cast<const char*>(buffer), static_cast<size_t>(length));
        fileSystemLocal.FreeFile(buffer);
        return text;
    }
    // Also called in mid-test to pick up files changed since the last start. Printed() then begins
    // with this restart's output.
    static void Start() {
        TestCommon().Clear();
        fileSystemLocal.Restart();
    }
    static std::string& Printed() { return TestCommon().printed; }

    std::unique_ptr<hxTestTempFolder> temp;
    std::string base;
    std::string save;

    static hxCVarSystem* savedCVars;
};

inline hxCVarSystem* FileSystemTest::savedCVars = nullptr;
