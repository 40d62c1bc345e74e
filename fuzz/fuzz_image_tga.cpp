// Arbitrary bytes as a TGA file; a damaged header is the error that ends the map.
#include "fuzz/support/FuzzImage.h"
#include "fuzz/support/FuzzServices.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    if (size > (1 << 22)) return 0;
    FuzzLoadImageFile("textures/fuzz.tga", data, size);
    return 0;
}
