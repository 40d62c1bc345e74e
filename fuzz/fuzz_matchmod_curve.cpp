// Arbitrary spawn dictionaries through the curve reader: the first "curve_" key's value is read
// as a count and that many points. A bad count or a bad text gives no curve, a curve never holds
// more points than its text has room for, and its keys sit at 0, 100, 200, ...
#include "baselib/math/CurveSpline.h"
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/entity/Entity.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr int MAX_PAIRS = 64;

// NUL-separated texts, taken as key, value, key, value, ...
void ReadPairs(const uint8_t* data, size_t size, hxDict& out) {
    std::string texts[2 * MAX_PAIRS];
    int count = 0;
    std::string current;
    for (size_t i = 0; i < size && count < 2 * MAX_PAIRS; i++) {
        if (data[i] == 0) {
            texts[count++] = current;
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    if (count < 2 * MAX_PAIRS && !current.empty()) texts[count++] = current;
    for (int i = 0; i + 1 < count; i += 2) {
        if (!texts[i].empty()) out.Set(texts[i].c_str(), texts[i + 1].c_str());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    FuzzStartGame();
    if (size > 1 << 16) return 0;
    hxDict args;
    ReadPairs(data, size, args);
    std::unique_ptr<hxCurve_Spline<hxVec3>> curve(hxEntity::CurveFromSpawnArgs(args));
    const hxKeyValue* kv = args.MatchPrefix("curve_");
    if (kv == nullptr) {
        if (curve != nullptr) std::abort();
        return 0;
    }
    if (curve == nullptr) return 0;
    // Each point is five tokens of at least one character.
    if (curve->keyTimes.Num() * 5 > kv->Value().Length()) std::abort();
    if (curve->keyTimes.Num() != curve->keyValues.Num()) std::abort();
    for (int i = 0; i < curve->keyTimes.Num(); i++) {
        if (curve->keyTimes[i] != 100.0f * static_cast<float>(i)) std::abort();
    }
    return 0;
}
