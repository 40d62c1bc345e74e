// A dictionary read from an arbitrary byte buffer, then written back and read again: the
// second image must give the same pairs.
#include "baselib/Exception.h"
#include "baselib/containers/Dict.h"
#include "fuzz/support/FuzzServices.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    if (size > (1u << 20)) {
        return 0;
    }
    // An exactly sized copy, so that a read past the input is caught.
    std::vector<uint8_t> input(data, data + size);
    hxDict dict;
    dict.ReadFromBuffer(input.empty() ? nullptr : input.data(), static_cast<int>(input.size()));

    int needed = dict.WriteToBuffer(nullptr, 1 << 30);
    std::vector<uint8_t> image(static_cast<size_t>(needed));
    if (dict.WriteToBuffer(image.data(), needed) != needed) {
        abort();
    }
    hxDict back;
    back.ReadFromBuffer(image.data(), needed);
    if (back.Count() != dict.Count()) {
        abort();
    }
    for (int i = 0; i < dict.Count(); i++) {
        if (std::strcmp(back.PairAt(i)->Key().Text(), dict.PairAt(i)->Key().Text()) != 0 ||
            std::strcmp(back.PairAt(i)->Value().Text(), dict.PairAt(i)->Value().Text()) != 0) {
            abort();
        }
    }
    TestCommon().Clear();
    return 0;
}
