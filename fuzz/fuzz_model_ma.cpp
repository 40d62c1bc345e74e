// Arbitrary text as a Maya ASCII file through the static model's load: read, converted into
// surfaces and completed, or refused with an error.
#include "fuzz/support/FuzzModel.h"
#include "renderer/model/ModelLocal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzModelFile("models/fuzz.ma", data, size, 1 << 18, [](const char* name) {
        hxRenderModelStatic model;
        model.InitFromFile(name);
        model.GetBounds(nullptr);
    });
    return 0;
}
