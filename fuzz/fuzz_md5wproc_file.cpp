// Arbitrary text as a map's render-mesh geometry file: a damaged file ends the load with an
// engine error; what a good file accepts is queried by area and portal.
#include "baselib/Exception.h"
#include "framework/decl/DeclManager.h"
#include "fuzz/support/FuzzServices.h"
#include "renderer/model/BufferObjects.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/support/TestDeclManager.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    // The meshes of the area models take their materials from the declarations.
    static hxTestDeclManager decls;
    declManager = &decls;
    R_BindCpuBufferObjects();
    TestFileSystem().Put("maps/f.MD5WProc", std::string(reinterpret_cast<const char*>(data), size));
    {
        hxRenderWorldLocal world;
        try {
            world.InitFromMap("maps/f");
            const int areas = world.NumAreas();
            for (float x : {-1e9f, -1.0f, 0.0f, 0.5f, 1e9f}) {
                const int area = world.PointInArea(hxVec3(x, 0.0f, x));
                if (area < -1 || area >= areas) __builtin_trap();
            }
            for (int a = -1; a < areas && a < 16; a++) world.AreAreasConnected(a, 0, PS_BLOCK_LOCATION);
        } catch (const hxException&) {
        }
    }
    R_FreeCpuBufferObjects();
    TestFileSystem().Clear();
    TestCommon().Clear();
    return 0;
}
