// Arbitrary text through the material parser with the image manager running, so that stages load
// images; the parser's limits of registers, ops and stages must hold whatever the text says.
#include "baselib/Exception.h"
#include "framework/decl/DeclManagerLocal.h"
#include "fuzz/support/FuzzServices.h"
#include "renderer/image/ImageManager.h"
#include "renderer/image/Material.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The two managers are static and survive from one input to the next, while the declaration is
// allocated, parsed and freed within one call. An hxException from parsing or evaluation just ends
// the work on that input; a count over its limit traps.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    static bool started = false;
    static hxImageManagerLocal images;
    hxDeclManagerLocal& dm = declManagerLocal;
    declManager = &dm;
    imageManager = &images;
    // Done once per process. The table file is stored before either Init, so it already exists
    // when the managers start.
    if (!started) {
        TestFileSystem().Clear();
        TestFileSystem().Put("materials/tables.mtr", "table sinTable { { 0, 1 } }\ntable cosTable { { 1, 0 } }\n");
        images.Init();
        dm.Init();
        started = true;
    }
    TestCommon().Clear();
    const std::string text(reinterpret_cast<const char*>(data), size);
    hxDecl* decl = dm.AllocateDecl(DECL_MATERIAL);
    const hxMaterial* material = static_cast<const hxMaterial*>(decl);
    try {
        decl->Parse(text.c_str(), static_cast<int>(text.size()), false);
        // A count equal to its limit passes; only a larger one traps.
        if (material->GetNumRegisters() > MAX_EXPRESSION_REGISTERS || material->GetNumOps() > MAX_EXPRESSION_OPS ||
            material->GetNumStages() > MAX_SHADER_STAGES) {
            __builtin_trap();
        }
        if (material->GetNumRegisters() > 0) {
            // Sized for exactly the registers counted: 10 registers give 40 bytes with a 4-byte
            // float.
            std::string registers(static_cast<size_t>(material->GetNumRegisters()) * sizeof(float), '\0');
            const float parms[MAX_ENTITY_PARMS] = {};
            R_EvaluateExpression(material, reinterpret_cast<float*>(registers.data()), parms, nullptr, 0, nullptr);
        }
    } catch (const hxException&) {
    }
    // Also reached after a caught error. The base is found through decl, so it must be deleted
    // first.
    decl->FreeData();
    delete decl->base;
    delete decl;
    return 0;
}
