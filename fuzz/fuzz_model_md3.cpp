// Arbitrary bytes as an MD3 file through its load, then instantiated for frames the last 12
// bytes choose (frame, previous frame, back-lerp), in range or not.
#include "fuzz/support/FuzzModel.h"
#include "renderer/RenderDefs.h"
#include "renderer/model/ModelLocal.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 12) return 0;
    hxRenderEntityParms ent;
    std::memcpy(&ent.shaderParms[8], data + size - 12, 12);
    FuzzModelFile("models/fuzz.md3", data, size - 12, (1 << 18) - 12, [&ent](const char* name) {
        hxRenderModelMD3 model;
        model.InitFromFile(name);
        model.GetBounds(&ent);
        delete model.InstantiateDynamicModel(&ent, nullptr, nullptr, 0);
    });
    return 0;
}
