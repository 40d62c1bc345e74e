// Arbitrary text through the key-value target's splitter: a split happens exactly when a ';'
// follows at least one character, the key is the text before the first ';' and the value all
// after it, so key, separator and value put back together give the text again.
#include "fuzz/support/FuzzServices.h"
#include "matchmod/mapents/TargetKeys.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    if (size > 4096) return 0;
    // A dictionary value ends at its first NUL, as the map parser gives it.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string value = text.substr(0, text.find('\0'));
    hxStr key;
    hxStr rest;
    const bool split = hxTarget_SetKeyVal::SplitKeyVal(value.c_str(), key, rest);
    const size_t cut = value.find(';');
    if (split != (cut != std::string::npos && cut > 0)) std::abort();
    if (!split) return 0;
    if (std::string(key.Text()) != value.substr(0, cut)) std::abort();
    if (std::string(key.Text()) + ";" + rest.Text() != value) std::abort();
    return 0;
}
