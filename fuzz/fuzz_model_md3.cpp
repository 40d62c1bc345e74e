// Arbitrary bytes as an MD3 file through its load, then instantiated for frames the last 12
// bytes choose (frame, previous frame, back-lerp), in range or not.
#include "baselib/Exception.h"
#include "baselib/Lib.h"
#include "framework/decl/DeclManager.h"
#include "fuzz/support/FuzzServices.h"
#include "renderer/RenderDefs.h"
#include "renderer/model/ModelLocal.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/TriSurface.h"
#include "tests/support/TestDeclManager.h"
#include "tests/support/TestFileSystem.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    if (size < 12 || size > (1 << 18)) return 0;
    static hxTestDeclManager decls;
    static bool started = false;
    if (!started) {
        hxLib::fileService = &TestFileSystem();
        declManager = &decls;
        R_InitFrameData();
        R_InitSurfacePools();
        started = true;
    }
    hxRenderEntityParms ent;
    std::memcpy(&ent.shaderParms[8], data + size - 12, 12);
    TestFileSystem().Put("models/fuzz.md3", std::string(reinterpret_cast<const char*>(data), size - 12));
    try {
        hxRenderModelMD3 model;
        model.InitFromFile("models/fuzz.md3");
        model.GetBounds(&ent);
        delete model.InstantiateDynamicModel(&ent, nullptr, nullptr, 0);
    } catch (const hxException&) {
    }
    R_FlushDeferredTriSurfs(R_CurrentFrameDataRecord());
    return 0;
}
