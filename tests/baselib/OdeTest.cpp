// hxODE integrators: the harmonic oscillator against its closed form (error order of each
// method), constant rates, zero steps and the adaptive integrator's accept/reject answers.
#include "baselib/math/Ode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// x' = v, v' = -x: x = cos(t), v = -sin(t) from (1, 0) at 0.
void Oscillator(const float, const void*, const float* state, float* rates) {
    rates[0] = state[1];
    rates[1] = -state[0];
}

void Constant(const float, const void* data, const float* state, float* rates) {
    const float* c = static_cast<const float*>(data);
    (void)state;
    rates[0] = c[0];
    rates[1] = c[1];
}

// Depends on time only and is 0 at t = 0, so k1 is 0 there while the state moves.
void QuarticInTime(const float t, const void*, const float*, float* rates) {
    rates[0] = 1e6f * t * t * t * t;
}

enum Kind { EULER, MIDPOINT, RK4, ADAPTIVE };

std::unique_ptr<hxODE> Make(Kind kind, int size, hxDeriveFunction f, const void* data) {
    switch (kind) {
        case EULER: return std::make_unique<hxODE_Euler>(size, f, data);
        case MIDPOINT: return std::make_unique<hxODE_Midpoint>(size, f, data);
        case RK4: return std::make_unique<hxODE_RK4>(size, f, data);
        default: return std::make_unique<hxODE_RK4Adaptive>(size, f, data);
    }
}

// Global error at t = 2 after the given number of fixed steps.
double OscillatorError(Kind kind, int steps) {
    auto ode = Make(kind, 2, Oscillator, nullptr);
    float state[2] = {1.0f, 0.0f};
    const float end = 2.0f;
    for (int i = 0; i < steps; i++) {
        float t0 = end * i / steps;
        float t1 = end * (i + 1) / steps;
        ode->Evaluate(state, state, t0, t1);  // fixed-step forms allow in-place
    }
    return std::hypot(state[0] - std::cos(2.0), state[1] + std::sin(2.0));
}

TEST(OdeTest, OscillatorErrorOrder) {
    struct Case {
        Kind kind;
        int steps;
        double order;
    } cases[] = {{EULER, 200, 1.0}, {MIDPOINT, 40, 2.0}, {RK4, 8, 4.0}};
    for (const Case& c : cases) {
        double e1 = OscillatorError(c.kind, c.steps);
        double e2 = OscillatorError(c.kind, c.steps * 2);
        double observed = std::log2(e1 / e2);
        EXPECT_NEAR(observed, c.order, 0.3) << "kind " << c.kind << " errors " << e1 << " " << e2;
        EXPECT_LT(e2, 0.02) << "kind " << c.kind;
    }
}

TEST(OdeTest, ConstantRatesAndZeroStep) {
    const float c[2] = {3.0f, -0.5f};
    for (Kind kind : {EULER, MIDPOINT, RK4}) {
        auto ode = Make(kind, 2, Constant, c);
        float state[2] = {1.0f, 2.0f};
        float out[2];
        EXPECT_FLOAT_EQ(ode->Evaluate(state, out, 1.0f, 1.5f), 0.5f);
        EXPECT_FLOAT_EQ(out[0], 2.5f);
        EXPECT_FLOAT_EQ(out[1], 1.75f);
        EXPECT_EQ(ode->Evaluate(state, out, 4.0f, 4.0f), 0.0f);
        EXPECT_EQ(out[0], 1.0f);
        EXPECT_EQ(out[1], 2.0f);
    }
    hxODE_RK4Adaptive adaptive(2, Constant, c);
    float state[2] = {1.0f, 2.0f};
    float out[2];
    EXPECT_FLOAT_EQ(adaptive.Evaluate(state, out, 1.0f, 1.5f), 2.0f);  // accepted at once: 4 * delta
    EXPECT_FLOAT_EQ(out[0], 2.5f);
    EXPECT_FLOAT_EQ(out[1], 1.75f);
}

TEST(OdeTest, AdaptiveAcceptsSmoothStep) {
    hxODE_RK4Adaptive ode(2, Oscillator, nullptr);
    const float t0 = 0.5f;
    float state[2] = {std::cos(t0), -std::sin(t0)};
    float out[2];
    float answer = ode.Evaluate(state, out, t0, t0 + 0.1f);
    EXPECT_NEAR(answer, 0.4f, 1e-6f);
    EXPECT_NEAR(out[0], std::cos(t0 + 0.1), 1e-6);
    EXPECT_NEAR(out[1], -std::sin(t0 + 0.1), 1e-6);
}

TEST(OdeTest, AdaptiveRejectsFourTimes) {
    hxODE_RK4Adaptive ode(1, QuarticInTime, nullptr);
    float state[1] = {0.0f};
    float out[1];
    // every try meets k1 = 0 with a moving state: the error is huge each time
    float answer = ode.Evaluate(state, out, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(answer, 1.0f / 256.0f);
    double h = 1.0 / 64.0;
    // two RK4 half steps over h = 1/64: within 1% of the integral, far from the larger steps
    EXPECT_NEAR(out[0], 1e6 * std::pow(h, 5) / 5.0, 1e-2 * 1e6 * std::pow(h, 5) / 5.0);
}

TEST(OdeTest, SetMaxErrorKeepsPositiveOnly) {
    hxODE_RK4Adaptive ode(2, Oscillator, nullptr);
    EXPECT_FLOAT_EQ(ode.GetMaxError(), 0.01f);
    ode.SetMaxError(0.0f);
    ode.SetMaxError(-1.0f);
    EXPECT_FLOAT_EQ(ode.GetMaxError(), 0.01f);
    ode.SetMaxError(0.5f);
    EXPECT_FLOAT_EQ(ode.GetMaxError(), 0.5f);
}

}  // namespace
