// md5camera parsing in MB/s next to std::strtof over the same numbers, and the spline's Romberg
// arc length of order 5 next to Boost.Math's 15-point Gauss-Kronrod rule on the same segments.
#include "baselib/math/CurveSpline.h"
#include "matchmod/mapents/DeclCameraDef.h"

#include <benchmark/benchmark.h>
#include <boost/math/quadrature/gauss_kronrod.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// About 1 MB of camera path: 16000 frames at 24 frames a second.
const std::string& CameraText() {
    // The lambda runs on the first call only, so building the text falls before the timed loop,
    // and both parsers read the same string.
    static const std::string text = [] {
        constexpr int frames = 16000;
        std::string s = "MD5Version 10\ncommandline \"bench\"\nnumFrames " + std::to_string(frames) +
                        "\nframeRate 24\nnumCuts 2\ncuts {\n\t4000\n\t9000\n}\ncamera {\n";
        // Much longer than a line gets: the largest number, 12.5 * 15999, prints as 199987.500000,
        // 13 characters.
        char line[256];
        for (int i = 0; i < frames; i++) {
            // Seven numbers a frame. The last one falls by 0.5 a frame from 90 to 75.5 and starts
            // again at every 30th frame.
            std::snprintf(line, sizeof(line), "\t( %.6f %.6f %.6f ) ( %.6f %.6f %.6f ) %.4f\n", 12.5 * i,
                          -3.25 * i + 0.125, 64.0 + std::sin(i * 0.01), 0.001 * (i % 100), -0.002 * (i % 50),
                          0.3 * std::sin(i * 0.003), 90.0 - (i % 30) * 0.5);
            s += line;
        }
        return s + "}\n";
    }();
    return text;
}

void BM_CameraFileParse(benchmark::State& state) {
    const std::string& text = CameraText();
    for (auto _ : state) {
        // A new object each round, so that no parse starts from the frames of the one before.
        hxMD5CameraAnim anim;
        anim.LoadText(text.data(), static_cast<int>(text.size()), "bench.md5camera");
        benchmark::DoNotOptimize(anim.frames.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_CameraFileParse)->Unit(benchmark::kMillisecond);

// The peer: every number of the same text through std::strtof, skipping what is not a number.
void BM_CameraFileStrtof(benchmark::State& state) {
    const std::string& text = CameraText();
    for (auto _ : state) {
        const char* p = text.c_str();
        float sum = 0.0f;
        while (*p != '\0') {
            // Digits inside words count too: "MD5Version 10" yields 5 and then 10.
            if ((*p >= '0' && *p <= '9') || *p == '-') {
                char* end = nullptr;
                sum += std::strtof(p, &end);
                // strtof leaves end at p when it converts nothing, as for a lone minus sign; the
                // step of one character then keeps the loop moving.
                p = end > p ? end : p + 1;
            } else {
                p++;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_CameraFileStrtof)->Unit(benchmark::kMillisecond);

hxCurve_CatmullRomSpline<hxVec3>& BenchCurve() {
    static hxCurve_CatmullRomSpline<hxVec3> curve = [] {
        hxCurve_CatmullRomSpline<hxVec3> c;
        // 65 knots at times 0 to 64 bound the 64 one-second segments that both arc length
        // benchmarks sum.
        for (int i = 0; i < 65; i++) {
            c.AddValue(static_cast<float>(i), hxVec3(40.0f * i, 30.0f * std::sin(0.7f * i), 20.0f * std::cos(0.5f * i)));
        }
        return c;
    }();
    return curve;
}

void BM_ArcLengthRomberg5(benchmark::State& state) {
    const auto& curve = BenchCurve();
    for (auto _ : state) {
        float total = 0.0f;
        for (int i = 0; i < 64; i++) total += curve.ArcLength(float(i), float(i + 1), 5);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_ArcLengthRomberg5);

void BM_ArcLengthGaussKronrod15(benchmark::State& state) {
    const auto& curve = BenchCurve();
    // Arc length is the integral of speed over time, speed being the length of the first
    // derivative.
    auto speed = [&curve](float t) { return curve.GetCurrentFirstDerivative(t).Length(); };
    for (auto _ : state) {
        float total = 0.0f;
        for (int i = 0; i < 64; i++) {
            // The final 0 is the maximum depth: the 15-point rule is applied once to each segment,
            // without adaptive subdivision.
            total += boost::math::quadrature::gauss_kronrod<float, 15>::integrate(speed, float(i), float(i + 1), 0);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_ArcLengthGaussKronrod15);

}  // namespace
