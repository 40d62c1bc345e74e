// What the model suites share: the file system, materials and variables the models read, the
// surface pools and frame records they allocate from.
#pragma once

#include "baselib/Lib.h"
#include "framework/decl/DeclManager.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/TriSurface.h"
#include "tests/support/RealCVars.h"
#include "tests/support/TestDeclManager.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

// Gives each test its own file system contents, declaration manager and frame data by swapping the
// globals in SetUp and putting them back in TearDown. The saved pointers must go back, since
// declManager would otherwise point into a destroyed fixture. A derived fixture calls the base
// SetUp first and the base TearDown last, after freeing its models.
class ModelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() { hxRealCVars::Stop(); }
    void SetUp() override {
        savedFiles = hxLib::fileService;
        hxLib::fileService = &TestFileSystem();
        TestFileSystem().Clear();
        savedDecls = declManager;
        declManager = &decls;
        R_InitFrameData();
        R_InitSurfacePools();
        TestCommon().Clear();
    }
    void TearDown() override {
        R_ShutdownFrameData();
        TestFileSystem().Clear();
        hxLib::fileService = savedFiles;
        declManager = savedDecls;
    }
    // Matches any part of a message, in the warnings first and then in the printed text, gathered
    // since the last TestCommon().Clear().
    bool Warned(const std::string& text) const {
        for (const std::string& w : TestCommon().warnings) {
            if (w.find(text) != std::string::npos) return true;
        }
        return TestCommon().printed.find(text) != std::string::npos;
    }
    hxTestDeclManager decls;
    hxFileSystem* savedFiles = nullptr;
    hxDeclManager* savedDecls = nullptr;
};
