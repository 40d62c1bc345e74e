// Arbitrary text as an MD5W model file: a file that does not read gives the default model; one
// that reads is walked and written back without leaving its buffers.
#include "baselib/geometry/DrawVert.h"
#include "framework/files/File.h"
#include "fuzz/support/FuzzServices.h"
#include "renderer/model/BufferObjects.h"
#include "renderer/model/ModelMD5W.h"
#include "framework/decl/DeclManager.h"
#include "tests/support/TestDeclManager.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    // The default model a refused file gives takes its material from the declarations.
    static hxTestDeclManager decls;
    declManager = &decls;
    hxTestFileSystem& fs = TestFileSystem();
    fs.Clear();
    TestCommon().Clear();
    R_BindCpuBufferObjects();
    fs.Put("models/fuzz.md5w", std::string(reinterpret_cast<const char*>(data), size));
    {
        wzRenderModelMD5W model;
        model.InitFromFile("models/fuzz.md5w");
        if (!model.IsDefaulted()) {
            for (const auto& mesh : model.meshes) {
                std::vector<hxDrawVert> verts(static_cast<size_t>(mesh->drawVertexCount) + 1);
                std::vector<int32_t> indexes(static_cast<size_t>(mesh->drawIndexCount) + 1);
                mesh->WriteDrawSurface(verts.data(), indexes.data(), 0);
            }
            for (int j = -1; j <= model.JointCount(); j++) model.JointNameAt(j);
            model.ChooseLevel(1e6f);
            hxFile_Memory out("out");
            model.WriteMD5W(&out, "", false);
        }
    }
    R_FreeCpuBufferObjects();
    if (fs.openFiles != 0) __builtin_trap();
    fs.Clear();
    return 0;
}
