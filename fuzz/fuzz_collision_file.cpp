// The collision-model file reader over arbitrary text, then queries on whatever it accepted.
#include "baselib/Exception.h"
#include "fuzz/support/FuzzCollision.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Stores the input as models/f.cm, asks the loader for models/f.lwo, and queries each model whose
// sourceStamp is not -1 only when the load succeeds.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hxCollisionModelManagerLocal& cm = FuzzCollisionStart();
    TestFileSystem().Put("models/f.cm", std::string(reinterpret_cast<const char*>(data), size));
    try {
        if (cm.LoadCollisionModelFile("models/f.lwo", 0)) {
            for (int i = 0; i < cm.NumModels(); i++) {
                if (cm.ModelAt(i)->sourceStamp != -1) FuzzCollisionQueries(cm, cm.ModelAt(i));
            }
        }
    } catch (const hxException&) {
    }
    // Placed after the try, so models are dropped even when a load or query throws.
    cm.Shutdown();
    return 0;
}
