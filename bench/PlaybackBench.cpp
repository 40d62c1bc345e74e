// Playback curves evaluated at increasing times (the cached key index) next to Eigen's cubic
// spline over the same control points, and a hit-material map built from a 1024 x 1024 image
// next to reading the same map from its ".hit" cache.
#include "framework/decl/DeclManagerLocal.h"
#include "framework/decl/DeclMatType.h"
#include "framework/PlaybackCurve.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <benchmark/benchmark.h>
#include <unsupported/Eigen/Splines>

#include <string>

namespace {

// Compares two ways of evaluating one cubic B-spline, then two ways of getting one hit-material
// map. The spline pair shares a single curve, from which the Eigen benchmark copies its control
// points, and both sum the same sample times. The map pair generates the same types and image
// before its loops; the cache benchmark also does one untimed load with cache writing switched on.
// Each map benchmark shuts the declaration manager down at its end, to match the Init in the
// shared setup.
constexpr int KEYS = 2000;
constexpr float STEP = 1.0f / 15.0f;
constexpr int SAMPLES = 8192;

const hxCurve_UniformCubicBSpline<hxVec3>& Curve() {
    static const hxCurve_UniformCubicBSpline<hxVec3> curve = [] {
        hxCurve_UniformCubicBSpline<hxVec3> c;
        for (int i = 0; i < KEYS; i++) {
            const float t = static_cast<float>(i) * STEP;
            c.AddValue(t, hxVec3(100.0f * t, 30.0f * std::sin(t), 5.0f * std::cos(2.0f * t)));
        }
        return c;
    }();
    return curve;
}

void BM_PlaybackCurveIncreasingTimes(benchmark::State& state) {
    const auto& curve = Curve();
    // The last key's time, 1999 / 15 or about 133.3. With 8192 samples about four fall between two
    // keys, so the key index seldom moves; it goes back to the start once per iteration.
    const float span = static_cast<float>(KEYS - 1) * STEP;
    for (auto _ : state) {
        hxVec3 sum(0.0f, 0.0f, 0.0f);
        for (int i = 0; i < SAMPLES; i++) sum += curve.GetCurrentValue(span * static_cast<float>(i) / SAMPLES);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * SAMPLES);
}
BENCHMARK(BM_PlaybackCurveIncreasingTimes);

void BM_EigenSplineIncreasingTimes(benchmark::State& state) {
    const auto& curve = Curve();
    // Two extra control points at each end, keys -2 to 2001, give the curve its neighbours beyond
    // the first and last key.
    const int m = KEYS + 4;
    Eigen::Matrix<float, 3, Eigen::Dynamic> points(3, m);
    for (int j = 0; j < m; j++) {
        const hxVec3 v = curve.ExtendedKeyValue(j - 2);
        points.col(j) << v.x, v.y, v.z;
    }
    Eigen::Array<float, 1, Eigen::Dynamic> knots(m + 4);
    // A cubic needs four more knots than points, here 2008 for 2004. Point j weighs most at knot j
    // + 2, which is (j - 2) * STEP, the time of the key it was copied from. Shifting the knots
    // would make the two sides evaluate different curves.
    for (int j = 0; j < m + 4; j++) knots(j) = static_cast<float>(j - 4) * STEP;
    const Eigen::Spline<float, 3, 3> spline(knots, points);
    const float span = static_cast<float>(KEYS - 1) * STEP;
    for (auto _ : state) {
        Eigen::Array3f sum = Eigen::Array3f::Zero();
        for (int i = 0; i < SAMPLES; i++) sum += spline(span * static_cast<float>(i) / SAMPLES);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * SAMPLES);
}
BENCHMARK(BM_EigenSplineIncreasingTimes);

// Eight material types and an image of 32 x 32 blocks in their colours, a few texels off colour.
void PutHitImage() {
    TestFileSystem().Clear();
    std::string types;
    for (int i = 0; i < 8; i++) {
        types += "materialType t" + std::to_string(i) + " { rgb " + std::to_string(i * 30) + "," +
                 std::to_string(255 - i * 30) + "," + std::to_string((i * 70) % 256) + " }\n";
    }
    TestFileSystem().Put("materials/types/bench.mtt", types);
    const int size = 1024;
    // An 18-byte TGA header: type 2 is uncompressed true colour, the sizes are little-endian (1024
    // is 0x00, 0x04), and 0x28 means 8 alpha bits with the top row first.
    std::string tga(18, '\0');
    tga[2] = 2;
    tga[12] = static_cast<char>(size & 0xFF);
    tga[13] = static_cast<char>(size >> 8);
    tga[14] = static_cast<char>(size & 0xFF);
    tga[15] = static_cast<char>(size >> 8);
    tga[16] = 32;
    tga[17] = 0x28;
    for (int y = 0; y < size; y++) {
        for (int x = 0; x < size; x++) {
            const int i = ((x / 32) + (y / 32)) % 8;
            // About one texel in 97 gets 3 added to its red. The types' reds are multiples of 30,
            // so such a texel equals no type's colour exactly.
            const int off = (x * 7 + y * 13) % 97 == 0 ? 3 : 0;
            // TGA stores blue, green, red, alpha, the reverse of the rgb order in the type text.
            // Block 4 is written as 24, 135, 120 for the type with rgb 120,135,24.
            tga.push_back(static_cast<char>((i * 70) % 256));
            tga.push_back(static_cast<char>(255 - i * 30));
            tga.push_back(static_cast<char>(i * 30 + off));
            tga.push_back(static_cast<char>(255));
        }
    }
    TestFileSystem().Put("textures/bench_hit.tga", tga);
    declManager = &declManagerLocal;
    declManagerLocal.Init();
}

void BM_HitMapFromImage(benchmark::State& state) {
    PutHitImage();
    for (auto _ : state) {
        int w = 0;
        int h = 0;
        uint8_t* map = LoadHitMaterialImage("textures/bench_hit.tga", &w, &h);
        benchmark::DoNotOptimize(map);
        delete[] map;
    }
    declManagerLocal.Shutdown();
}
BENCHMARK(BM_HitMapFromImage)->Unit(benchmark::kMillisecond);

void BM_HitMapFromCache(benchmark::State& state) {
    PutHitImage();
    TestCVars().Set("mat_writeHitMaterials", "1");
    int w = 0;
    int h = 0;
    // This load is there for the cache it leaves behind, so its map is freed at once. Setting the
    // variable back to 0 afterwards also keeps the setting from carrying over into later
    // benchmarks.
    delete[] LoadHitMaterialImage("textures/bench_hit.tga", &w, &h);
    TestCVars().Set("mat_writeHitMaterials", "0");
    for (auto _ : state) {
        uint8_t* map = LoadHitMaterialImage("textures/bench_hit.tga", &w, &h);
        benchmark::DoNotOptimize(map);
        delete[] map;
    }
    declManagerLocal.Shutdown();
}
BENCHMARK(BM_HitMapFromCache)->Unit(benchmark::kMillisecond);

}  // namespace
