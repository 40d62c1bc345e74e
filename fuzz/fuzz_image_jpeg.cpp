// Arbitrary bytes as a JPEG file: libjpeg's errors come back as no pixels, never as a jump
// out of the loader.
#include "fuzz/support/FuzzImage.h"
#include "fuzz/support/FuzzServices.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    if (size > (1 << 22)) return 0;
    FuzzLoadImageFile("textures/fuzz.jpg", data, size);
    return 0;
}
