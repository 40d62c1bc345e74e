// The GUI tests' fixture: a recording render system and a declaration manager that records
// look-ups stand in for the engine's, GUI files are put into the test file system.
#pragma once

#include "framework/decl/DeclManager.h"
#include "gui/SimpleWindow.h"
#include "gui/UserInterfaceLocal.h"
#include "renderer/RenderSystem.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/MediaRecorders.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedDecls = declManager;
        savedRender = renderSystem;
        declManager = &decls;
        renderSystem = &render;
        TestCommon().Clear();
        TestCVars().Clear();
        UiManagerLocal().Init();
    }
    void TearDown() override {
        UiManagerLocal().Shutdown();
        declManager = savedDecls;
        renderSystem = savedRender;
        TestCVars().Clear();
    }

    // The GUI of that text, loaded as a file of that name; a private copy.
    hxUserInterfaceLocal* Load(const std::string& name, const std::string& text) {
        TestFileSystem().Put(name, text);
        return static_cast<hxUserInterfaceLocal*>(uiManager->LookupGui(name.c_str(), true, true));
    }
    // A GUI file of the project's default data, as it stands in the source tree.
    static std::string ReadDataGui(const std::string& name) {
        std::ifstream in(std::string(ORVAN_TEST_DATA) + "/../../data/zvbase/" + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    hxWindow* Child(hxUserInterfaceLocal* gui, const char* name) {
        hxChildEntry* entry = gui->Desktop()->FindChild(name);
        return entry != nullptr ? entry->win : nullptr;
    }
    hxSimpleWindow* Simple(hxUserInterfaceLocal* gui, const char* name) {
        hxChildEntry* entry = gui->Desktop()->FindChild(name);
        return entry != nullptr ? entry->simple : nullptr;
    }
    bool Warned(const std::string& text) const {
        for (const std::string& w : TestCommon().warnings) {
            if (w.find(text) != std::string::npos) return true;
        }
        return false;
    }
    int WarnCount(const std::string& text) const {
        int n = 0;
        for (const std::string& w : TestCommon().warnings) n += w.find(text) != std::string::npos ? 1 : 0;
        return n;
    }

    hxMediaDeclManager decls;
    hxRecordingRenderSystem render;
    hxDeclManager* savedDecls = nullptr;
    hxRenderSystem* savedRender = nullptr;
};
