// 200 spline movers stepped in one frame: each advances its distance, looks the curve time up
// through the path's distance table and evaluates point and tangent; beside the same work on
// Eigen's Spline<float, 3> with a std::lower_bound arc-length table (aim: at most 1.5x).
#include "baselib/math/CurveSpline.h"
#include "matchmod/mover/SplinePath.h"

#include <unsupported/Eigen/Splines>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Times 200 movers travelling along a curve, once with hxSplinePath and once with Eigen. Both
// start from PathPoints, measure their own curve's length and give it to a Movers. Each step then
// turns a mover's distance into a curve parameter and evaluates point and first derivative there.
// Distances carry over between iterations, so the lookups wander along the whole path.
constexpr int MOVERS = 200;
constexpr int KEYS = 12;
constexpr float STEP = 1.0f / 60.0f;

// A winding path of KEYS points, 512 units between the first and the last along x.
std::vector<hxVec3> PathPoints() {
    std::vector<hxVec3> points;
    for (int i = 0; i < KEYS; i++) {
        // Dividing by KEYS - 1 makes f reach exactly 1 at the last of the 12 points, which puts
        // its x at 512.
        const float f = float(i) / float(KEYS - 1);
        points.emplace_back(512.0f * f, 96.0f * std::sin(6.0f * f), 16.0f * std::cos(4.0f * f));
    }
    return points;
}

// Writes the count, then each point in its own parentheses inside an outer pair. The text starts
// "12 ( ( 0.000000 0.000000 16.000000 )".
std::string CurveText(const std::vector<hxVec3>& points) {
    std::string text = std::to_string(points.size()) + " (";
    for (const hxVec3& p : points) {
        text += " ( " + std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z) + " )";
    }
    return text + " )";
}

struct Movers {
    std::vector<float> distance;
    std::vector<float> speed;
    explicit Movers(float length) {
        for (int i = 0; i < MOVERS; i++) {
            // Spreads the starts evenly, with mover 100 halfway along. The seven speeds, 50 to
            // 200, then keep the movers from advancing in lockstep.
            distance.push_back(length * float(i) / float(MOVERS));
            speed.push_back(50.0f + float(i % 7) * 25.0f);
        }
    }
    float Advance(int i, float length) {
        float d = distance[size_t(i)] + speed[size_t(i)] * STEP;
        // One subtraction is enough: the fastest step is 200 / 60, about 3.3 units, against a path
        // of over 500. A distance equal to length is kept, so the result stays within 0 to length.
        if (d > length) d -= length;
        distance[size_t(i)] = d;
        return d;
    }
};

void BM_SplineMovers200_Orvan(benchmark::State& state) {
    const std::vector<hxVec3> points = PathPoints();
    hxSplinePath path;
    // The curve is described by this spawn argument, so it has to be set before the samples and
    // the curve are built.
    path.spawnArgs.Set("curve_CatmullRomSpline", CurveText(points).c_str());
    path.BuildTimeSamples();
    std::unique_ptr<hxCurve_Spline<hxVec3>> curve(path.CurveFromSpawnArgs());
    // With fewer than two samples there is no gap to measure, and the length below would not be
    // positive.
    if (curve == nullptr || path.timeSampleCount < 2) {
        state.SkipWithError("no curve");
        return;
    }
    // Samples are evenly spaced in distance, and n of them enclose n - 1 gaps: 5 samples 10 apart
    // span 40.
    const float length = path.timeSampleSpacing * float(path.timeSampleCount - 1);
    Movers movers(length);
    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = 0; i < MOVERS; i++) {
            const float t = path.TimeForDistance(movers.Advance(i, length));
            const hxVec3 p = curve->GetCurrentValue(t);
            const hxVec3 d = curve->GetCurrentFirstDerivative(t);
            // Using one component of each result keeps both evaluations alive.
            sum += p.x + d.y;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * MOVERS);
}
BENCHMARK(BM_SplineMovers200_Orvan);

void BM_SplineMovers200_Eigen(benchmark::State& state) {
    using Spline3 = Eigen::Spline<float, 3>;
    const std::vector<hxVec3> points = PathPoints();
    Eigen::Matrix<float, 3, Eigen::Dynamic> m(3, KEYS);
    for (int i = 0; i < KEYS; i++) m.col(i) << points[size_t(i)].x, points[size_t(i)].y, points[size_t(i)].z;
    const Spline3 spline = Eigen::SplineFitting<Spline3>::Interpolate(m, 3);
    // Arc length against the parameter, sampled finely once.
    constexpr int SAMPLES = 256;
    std::vector<float> lengths(SAMPLES + 1, 0.0f);
    std::vector<float> params(SAMPLES + 1, 0.0f);
    Eigen::Vector3f last = spline(0.0f);
    for (int i = 1; i <= SAMPLES; i++) {
        params[size_t(i)] = float(i) / float(SAMPLES);
        const Eigen::Vector3f p = spline(params[size_t(i)]);
        // Adds up straight chords, so the table never decreases, which lower_bound relies on.
        lengths[size_t(i)] = lengths[size_t(i - 1)] + (p - last).norm();
        last = p;
    }
    const float length = lengths.back();
    Movers movers(length);
    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = 0; i < MOVERS; i++) {
            const float d = movers.Advance(i, length);
            const auto it = std::lower_bound(lengths.begin(), lengths.end(), d);
            // A distance of 0 finds entry 0, and the lower limit of 1 keeps k - 1 valid; the upper
            // limit holds k inside the table if the search returns the end.
            const size_t k = std::clamp<size_t>(size_t(it - lengths.begin()), 1, SAMPLES);
            const float span = lengths[k] - lengths[k - 1];
            // Interpolates within the segment: between lengths 10 and 14, a distance of 11 gives
            // 0.25. A segment of zero length gives 0 instead of a division by zero.
            const float f = span > 0.0f ? (d - lengths[k - 1]) / span : 0.0f;
            const float u = params[k - 1] + (params[k] - params[k - 1]) * f;
            const auto ders = spline.derivatives(u, 1);
            // Column 0 holds the point and column 1 the first derivative, so this adds the same x
            // and y components as the other benchmark.
            sum += ders(0, 0) + ders(1, 1);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * MOVERS);
}
BENCHMARK(BM_SplineMovers200_Eigen);

}  // namespace
