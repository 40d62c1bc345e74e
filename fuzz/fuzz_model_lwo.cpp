// Arbitrary bytes as an LWO file through the static model's load: read, converted into surfaces
// and completed, or refused.
#include "fuzz/support/FuzzModel.h"
#include "renderer/model/ModelLocal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Smoothing visits every polygon around each corner's point; inputs stay small enough for
    // that to finish quickly even when all polygons share one point.
    FuzzModelFile("models/fuzz.lwo", data, size, 1 << 16, [](const char* name) {
        hxRenderModelStatic model;
        model.InitFromFile(name);
        model.GetBounds(nullptr);
    });
    return 0;
}
