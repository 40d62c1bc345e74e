// Arbitrary bytes typed on stdin, cut into reads at places the input chooses: the lines the
// console hands over stay within their sizes and carry no control characters but their line ends.
#include "fuzz/support/FuzzServices.h"
#include "sys/Platform.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

void CheckTaken(const char* text) {
    if (text == nullptr) return;
    size_t length = std::strlen(text);
    Check(length > 0 && length <= 507 && text[length - 1] == '\n');
    size_t lineLength = 0;
    for (size_t i = 0; i < length; i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            Check(lineLength > 0 && lineLength <= 256);
            lineLength = 0;
            continue;
        }
        Check(c >= 0x20 && c != 0x7F && c != 0x1B);
        lineLength++;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    // Echoed lines would only fill the fuzzer's output.
    platformState.outputEditString = false;
    Sys_ConsoleReset();
    if (size == 0) return 0;
    const size_t step = 1 + data[0] % 64;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    size_t left = size - 1;
    while (left > 0) {
        size_t n = left < step ? left : step;
        Sys_ConsoleFeed(bytes, static_cast<int>(n));
        bytes += n;
        left -= n;
        // Every other read leaves the text waiting, so lines pile up against the limit.
        if ((left / step) % 2 == 0) CheckTaken(Sys_ConsoleInput());
    }
    CheckTaken(Sys_ConsoleInput());
    Check(Sys_ConsoleInput() == nullptr);
    return 0;
}
