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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    FuzzStartGame();
    if (size > 1 << 16) return 0;
    hxDict args;
    FuzzReadPairs(data, size, args);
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
