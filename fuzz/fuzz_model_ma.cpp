// Arbitrary text as a Maya ASCII file through the static model's load: read, converted into surfaces
// and completed, or refused with an error.
#include "baselib/Exception.h"
#include "baselib/Lib.h"
#include "framework/decl/DeclManager.h"
#include "fuzz/support/FuzzServices.h"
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
    TestFileSystem().Put("models/fuzz.ma", std::string(reinterpret_cast<const char*>(data), size));
    try {
        hxRenderModelStatic model;
        model.InitFromFile("models/fuzz.ma");
        model.GetBounds(nullptr);
    } catch (const hxException&) {
    }
    R_FlushDeferredTriSurfs(R_CurrentFrameDataRecord());
    return 0;
}
