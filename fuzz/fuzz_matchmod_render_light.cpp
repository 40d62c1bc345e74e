// Arbitrary spawn dictionaries through the render light parse (origin, projection vectors,
// radius, rotation or angle, colour and parms, flags, texture). Nothing crashes, and the record
// holds what the render world relies on: a light reported good has no zero radius when it is a
// point light, and no axis row lies on an axis without being of unit length along it.
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/Game.h"
#include "renderer/RenderDefs.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

bool AxisRowSnapped(const hxVec3& row) {
    if (row.x == 0.0f && row.y == 0.0f) return std::fabs(row.z) == 1.0f;
    if (row.x == 0.0f && row.z == 0.0f) return std::fabs(row.y) == 1.0f;
    if (row.y == 0.0f && row.z == 0.0f) return std::fabs(row.x) == 1.0f;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    FuzzStartGame();
    TestCommon().Clear();

    hxDict args;
    FuzzReadPairs(data, size, args);
    hxRenderLightParms light;
    bool good = false;
    FuzzStep([&] { good = GameEditLocal()->RenderLightFromSpawnArgs(&args, &light); });

    if (!good) return 0;
    if (light.pointLight &&
        (light.lightRadius.x == 0.0f || light.lightRadius.y == 0.0f || light.lightRadius.z == 0.0f)) {
        __builtin_trap();
    }
    for (int row = 0; row < 3; row++) {
        if (!AxisRowSnapped(light.axis[row])) __builtin_trap();
    }
    if (light.suppressInViewId != 0 || light.allowInViewId != 0 || light.prelightModel != nullptr) __builtin_trap();
    return 0;
}
