// A fixture for the material suites: the image manager's fixture with the engine's declaration
// manager over the same memory file system, and helpers that parse one material and evaluate it.
#pragma once

#include "framework/decl/DeclManagerLocal.h"
#include "renderer/backend/ARBProgramIndex.h"
#include "renderer/image/Material.h"
#include "renderer/world/ViewDef.h"
#include "tests/renderer/image/ImageTestSupport.h"

#include <string>
#include <vector>

class MaterialFixture : public ImageManagerFixture {
protected:
    void SetUp() override {
        ImageManagerFixture::SetUp();
        savedDecls = declManager;
        declManager = &declManagerLocal;
    }
    void TearDown() override {
        declManagerLocal.Shutdown();
        // The program rows its materials added go with them: a later suite that loads the whole
        // table would look for their files.
        R_ResetARBProgramTable();
        declManager = savedDecls;
        ImageManagerFixture::TearDown();
    }

    // Starts the declaration manager again over "materials/test.mtr" holding the text.
    void Load(const std::string& text) {
        declManagerLocal.Shutdown();
        TestFileSystem().Put("materials/test.mtr", text);
        // Images the suites' stages name; a missing file would load as the default pattern.
        for (const char* name : {"a", "b", "c", "d", "s", "d1", "d2", "s1", "b1", "b2", "h", "ed"}) {
            TestFileSystem().Put(std::string("textures/") + name + ".tga", Tga(4, 4));
        }
        TestCommon().Clear();
        declManagerLocal.Init();
    }
    // One material of the given body (and any other declarations before it).
    const hxMaterial* Parse(const std::string& body, const std::string& name = "textures/t",
                            const std::string& before = "") {
        Load(before + "\n" + name + "\n" + body + "\n");
        return declManagerLocal.FindMaterial(name.c_str(), false);
    }
    static bool Defaulted(const hxMaterial* m) { return m->GetState() == DECL_STATE_DEFAULTED; }
    static bool Warned(const std::string& part) {
        for (const std::string& w : TestCommon().warnings) {
            if (w.find(part) != std::string::npos) return true;
        }
        return TestCommon().printed.find(part) != std::string::npos;
    }

    // The registers at a time (seconds) with the given entity parameters.
    static std::vector<float> Evaluate(const hxMaterial* m, float time = 0.0f, std::vector<float> parms = {}) {
        parms.resize(MAX_ENTITY_PARMS, 0.0f);
        hxViewDef view;
        view.floatTime = time;
        std::vector<float> registers(static_cast<size_t>(m->GetNumRegisters()));
        R_EvaluateExpression(m, registers.data(), parms.data(), &view, 0, nullptr);
        return registers;
    }

    hxDeclManager* savedDecls = nullptr;
};
