// A fixture for suites that draw on a real context (SDL's offscreen driver on Mesa) with the
// declaration and image managers of the material suites, and a solid-colour material.
#pragma once

#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/GLConfig.h"
#include "tests/renderer/image/MaterialTestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <vector>

// A solid material: one stage drawing its colour parameters unblended, no texture.
inline const char* const SOLID_MATERIALS =
    "textures/solid\n{\n{\nblend gl_one, gl_zero\nmap _white\ncolored\n}\n}\n";

inline void PinDriverLibraries() {
    for (const char* name : {"libEGL_mesa.so.0", "libglapi.so.0", "libLLVM-15.so.1", "libLLVM-14.so.1",
                             "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "libEGL.so.1", "libGLdispatch.so.0"}) {
        dlopen(name, RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
    }
}

class GLMaterialFixture : public MaterialFixture {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        setenv("LP_NUM_THREADS", "2", 0);
        PinDriverLibraries();
        MaterialFixture::SetUpTestSuite();
    }
    void SetUp() override {
        MaterialFixture::SetUp();
        Load(SOLID_MATERIALS);
        solid = declManagerLocal.FindMaterial("textures/solid", false);
        ASSERT_NE(solid, nullptr);
        hxRealCVars::Set("r_fullscreen", "0");
        hxRealCVars::Set("r_mode", "3");
        hxRealCVars::Set("r_clear", "0 0 1");
        backEndOwnsContext.store(false);
        R_InitOpenGL();
        ASSERT_TRUE(glConfig.isInitialized);
        tr.StartFrame(640, 480);
    }
    void TearDown() override {
        R_ClearCommandChain();
        tr.guiModel.Clear();
        tr.StopOpenGL();
        hxRealCVars::Set("r_clear", "2");
        backEndOwnsContext.store(false);
        MaterialFixture::TearDown();
    }
    // The RGBA pixels of the current crop after what was drawn so far.
    static std::vector<uint8_t> Read() {
        const hxRenderCrop& crop = tr.renderCrops[tr.currentRenderCrop];
        std::vector<uint8_t> rgba(static_cast<size_t>(crop.width + 3) * crop.height * 4, 0);
        tr.ReadRenderToBuffer(rgba.data());
        return rgba;
    }
    // A pixel counted from the bottom left of the crop, as GL reads them.
    static const uint8_t* At(const std::vector<uint8_t>& rgba, int width, int x, int y) {
        return &rgba[(static_cast<size_t>(y) * width + x) * 4];
    }

    const hxMaterial* solid = nullptr;
};

