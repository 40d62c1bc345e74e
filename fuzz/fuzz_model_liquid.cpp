// Arbitrary text as a liquid model file through its load, then snapshots of its surface.
#include "baselib/Exception.h"
#include "baselib/Lib.h"
#include "framework/decl/DeclManager.h"
#include "fuzz/support/FuzzServices.h"
#include "renderer/RenderDefs.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/model/ModelLocal.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/TriSurface.h"
#include "tests/support/TestDeclManager.h"
#include "tests/support/TestFileSystem.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    if (size > (1 << 18)) return 0;
    static hxTestDeclManager decls;
    static bool started = false;
    if (!started) {
        hxLib::fileService = &TestFileSystem();
        declManager = &decls;
        R_InitFrameData();
        R_InitSurfacePools();
        started = true;
    }
    TestFileSystem().Put("models/fuzz.liquid", std::string(reinterpret_cast<const char*>(data), size));
    try {
        hxRenderModelLiquid model;
        model.InitFromFile("models/fuzz.liquid");
        model.GetBounds(nullptr);
        // Two views a second apart: the second steps the simulation.
        for (int time : {0, 1000}) {
            hxViewDef view;
            view.renderView.time = time;
            delete model.InstantiateDynamicModel(nullptr, &view, nullptr, 0);
        }
    } catch (const hxException&) {
    }
    R_FlushDeferredTriSurfs(R_CurrentFrameDataRecord());
    return 0;
}
