// Arbitrary triangle surfaces through every surface deform: the first byte picks the deform, the
// next two the vertex and index counts, the rest fill positions, normals, texture coordinates and
// indexes. Whatever the surface, a deform reads only its own vertexes and writes a surface whose
// indexes stay inside its vertexes.
#include "baselib/Exception.h"
#include "framework/decl/DeclManagerLocal.h"
#include "fuzz/support/FuzzServices.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/Deform.h"
#include "renderer/image/ImageManager.h"
#include "renderer/image/Material.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/RenderTransforms.h"
#include "renderer/world/TriSurface.h"
#include "tests/support/TestFileSystem.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace {

const char* const MATERIALS[] = {
    "{ deform sprite { blend add map _white } }",     "{ deform rectsprite { blend add map _white } }",
    "{ deform tube { blend add map _white } }",       "{ deform flare 4 { blend add map _white } }",
    "{ deform expand 2 { blend add map _white } }",   "{ deform move 3 { blend add map _white } }",
    "{ deform eyeBall { blend add map _white } }",    "{ deform turbulent sinTable 0.1 2 3 { blend add map _white } }",
    "{ deform sprite { blend diffusemap map _white } }",
};
constexpr int NUM_MATERIALS = static_cast<int>(sizeof(MATERIALS) / sizeof(MATERIALS[0]));

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    float Float() {
        // Small integers and halves keep most values finite; any bit pattern may still arrive.
        const uint8_t b = Byte();
        if (b == 255) {
            uint32_t bits = 0;
            for (int i = 0; i < 4; i++) bits = (bits << 8) | Byte();
            float f;
            std::memcpy(&f, &bits, sizeof(f));
            return f;
        }
        return (static_cast<float>(b) - 128.0f) * 0.5f;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    static bool started = false;
    static hxImageManagerLocal images;
    // Kept for the whole run: a vector destroyed at exit left the materials unreachable.
    static std::vector<hxDecl*>& decls = *new std::vector<hxDecl*>;
    hxDeclManagerLocal& dm = declManagerLocal;
    declManager = &dm;
    imageManager = &images;
    if (!started) {
        TestFileSystem().Clear();
        TestFileSystem().Put("materials/tables.mtr", "table sinTable { { 0, 1 } }\n");
        images.Init();
        dm.Init();
        R_InitFrameData();
        for (const char* text : MATERIALS) {
            hxDecl* decl = dm.AllocateDecl(DECL_MATERIAL);
            decl->Parse(text, static_cast<int>(std::strlen(text)), false);
            decls.push_back(decl);
        }
        started = true;
    }
    if (size < 3 || size > 4096) return 0;
    Reader in{data, size};
    const auto* material = static_cast<const hxMaterial*>(decls[static_cast<size_t>(in.Byte() % NUM_MATERIALS)]);
    const int numVerts = in.Byte();
    const int numIndexes = in.Byte();

    std::vector<hxDrawVert> verts(static_cast<size_t>(numVerts) + 1);
    for (int i = 0; i < numVerts; i++) {
        hxDrawVert& v = verts[static_cast<size_t>(i)];
        std::memset(&v, 0, sizeof(v));
        v.position = hxVec3(in.Float(), in.Float(), in.Float());
        v.normal = hxVec3(in.Float(), in.Float(), in.Float());
        v.texCoords = hxVec2(in.Float(), in.Float());
    }
    std::vector<int32_t> indexes(static_cast<size_t>(numIndexes) + 1);
    for (int i = 0; i < numIndexes; i++) {
        // Mostly valid vertex numbers, sometimes any.
        const uint8_t b = in.Byte();
        indexes[static_cast<size_t>(i)] = b < 250 && numVerts > 0 ? b % numVerts : static_cast<int32_t>(b) - 252;
    }
    hxTriangleSurface tri{};
    tri.numVerts = numVerts;
    tri.verts = verts.data();
    tri.numIndexes = numIndexes;
    tri.indexes = indexes.data();

    auto* view = new (R_FrameAllocZeroed(sizeof(hxViewDef))) hxViewDef();
    view->renderView.viewOrigin = hxVec3(in.Float(), in.Float(), in.Float());
    view->isMirror = (in.Byte() & 1) != 0;
    R_BuildViewMatrix(view->renderView, view->worldSpace.modelMatrix, view->worldSpace.modelViewMatrix);
    tr.viewDef = view;

    hxDrawSurf surf;
    surf.geo = &tri;
    surf.material = material;
    surf.shaderRegisters = material->ConstantRegisters();
    try {
        R_ApplyDeform(&surf);
    } catch (const hxException&) {
    }
    // A surface left alone is the input as it came, bad vertex numbers and all; a deformed one
    // names only its own vertexes.
    const hxTriangleSurface* out = surf.geo;
    for (int i = 0; out != &tri && i < out->numIndexes; i++) {
        if (out->indexes[i] < 0 || out->indexes[i] >= out->numVerts) __builtin_trap();
    }
    volatile float keep = 0.0f;
    for (int i = 0; i < out->numVerts; i++) keep = keep + out->verts[i].position.x;
    tr.viewDef = nullptr;
    R_SwapFrameDataRecords();
    return 0;
}
