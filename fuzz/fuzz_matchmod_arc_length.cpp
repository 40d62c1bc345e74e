// The time for an arc length over arbitrary keys: up to 32 keys of any float times and values on
// a Catmull-Rom, B-spline or NURBS curve, with any length and epsilon, then a retiming. The
// search ends after a bounded number of steps whatever the keys (zero, infinite or NaN speeds
// included), and no value of the input makes either operation crash.
#include "baselib/math/CurveNURBS.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

float FloatAt(const uint8_t* data, size_t size, size_t& at) {
    uint32_t bits = 0;
    for (int i = 0; i < 4; i++) bits = (bits << 8) | (at < size ? data[at++] : 0u);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 10) return 0;
    std::unique_ptr<hxCurve_Spline<hxVec3>> curve;
    switch (data[0] % 3) {
        case 0: curve = std::make_unique<hxCurve_CatmullRomSpline<hxVec3>>(); break;
        case 1: curve = std::make_unique<hxCurve_BSpline<hxVec3>>(); break;
        default: curve = std::make_unique<hxCurve_NURBS<hxVec3>>(); break;
    }
    curve->SetBoundaryType(data[1] % 3);
    size_t at = 2;
    const float length = FloatAt(data, size, at);
    const float epsilon = FloatAt(data, size, at);
    for (int k = 0; k < 32 && at + 16 <= size; k++) {
        const float t = FloatAt(data, size, at);
        const hxVec3 v(FloatAt(data, size, at), FloatAt(data, size, at), FloatAt(data, size, at));
        curve->AddValue(t, v);
    }
    const float answer = curve->TimeForArcLength(length, epsilon);
    // With keys and a length of 0 or below the answer is the first key time exactly.
    if (curve->keyTimes.Num() > 0 && length <= 0.0f && !(answer == curve->keyTimes[0])) {
        if (!std::isnan(curve->keyTimes[0])) std::abort();
    }
    if (curve->keyTimes.Num() > 1) curve->RetimeByArcLength(std::fabs(length));
    return 0;
}
