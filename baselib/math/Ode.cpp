// The four ODE integrators; the multi-stage forms keep step multipliers and sums in double.
#include "baselib/math/Ode.h"

#include <cmath>

namespace {

// Allocates at least one float, so a zero or negative size never reaches new[] as a count. The
// contents are uninitialised, and the caller must release them with delete[].
float* NewState(int size) { return new float[size > 0 ? size : 1]; }

}  // namespace

// The client data pointer is kept, not copied, so what it points to must stay valid for as long as
// deriveFunc uses it.
hxODE_Euler::hxODE_Euler(int size, hxDeriveFunction dr, const void* ud) {
    stateSize = size;
    deriveFunc = dr;
    clientData = ud;
    rates = NewState(size);
}

hxODE_Euler::~hxODE_Euler() { delete[] rates; }

// Takes one slope at t0 and follows it for the whole step: for a rate equal to the state, 1
// becomes 1.1 over a step of 0.1. The slopes are complete before the first write, so newState may
// be the same array as state.
float hxODE_Euler::Evaluate(const float* state, float* newState, float t0, float t1) {
    float delta = t1 - t0;
    deriveFunc(t0, clientData, state, rates);
    for (int i = 0; i < stateSize; i++) {
        newState[i] = state[i] + delta * rates[i];
    }
    return delta;
}

hxODE_Midpoint::hxODE_Midpoint(int size, hxDeriveFunction dr, const void* ud) {
    stateSize = size;
    deriveFunc = dr;
    clientData = ud;
    trialState = NewState(size);
    rates = NewState(size);
}

hxODE_Midpoint::~hxODE_Midpoint() {
    delete[] trialState;
    delete[] rates;
}

// Uses the slope at t0 only to reach a trial state halfway, then takes the whole step from the
// original state with the slope found there. With rate equal to state and a step of 0.1, 1 gives a
// trial of 1.05 and a result of 1.105.
float hxODE_Midpoint::Evaluate(const float* state, float* newState, float t0, float t1) {
    double delta = static_cast<double>(t1) - static_cast<double>(t0);
    double half = delta * 0.5;
    deriveFunc(t0, clientData, state, rates);
    for (int i = 0; i < stateSize; i++) {
        trialState[i] = static_cast<float>(state[i] + rates[i] * half);
    }
    // Overwrites the first slopes, which are no longer needed once trialState is built.
    deriveFunc(static_cast<float>(t0 + half), clientData, trialState, rates);
    for (int i = 0; i < stateSize; i++) {
        newState[i] = static_cast<float>(state[i] + rates[i] * delta);
    }
    return static_cast<float>(delta);
}

hxODE_RK4::hxODE_RK4(int size, hxDeriveFunction dr, const void* ud) {
    stateSize = size;
    deriveFunc = dr;
    clientData = ud;
    trialState = NewState(size);
    k1 = NewState(size);
    k2 = NewState(size);
    k3 = NewState(size);
    k4 = NewState(size);
}

hxODE_RK4::~hxODE_RK4() {
    delete[] trialState;
    delete[] k1;
    delete[] k2;
    delete[] k3;
    delete[] k4;
}

// Takes four slopes: one at the start, two at the middle and one at the end, each trial starting
// again from state. newState is written only after the last slope, so it may be the same array as
// state.
float hxODE_RK4::Evaluate(const float* state, float* newState, float t0, float t1) {
    double delta = static_cast<double>(t1) - static_cast<double>(t0);
    double half = delta * 0.5;
    deriveFunc(t0, clientData, state, k1);
    for (int i = 0; i < stateSize; i++) {
        trialState[i] = static_cast<float>(state[i] + k1[i] * half);
    }
    deriveFunc(static_cast<float>(t0 + half), clientData, trialState, k2);
    for (int i = 0; i < stateSize; i++) {
        trialState[i] = static_cast<float>(state[i] + k2[i] * half);
    }
    deriveFunc(static_cast<float>(t0 + half), clientData, trialState, k3);
    for (int i = 0; i < stateSize; i++) {
        // The last trial spans the full step, unlike the two half-step trials before it.
        trialState[i] = static_cast<float>(state[i] + k3[i] * delta);
    }
    deriveFunc(static_cast<float>(t0 + delta), clientData, trialState, k4);
    double sixth = delta / 6.0;
    for (int i = 0; i < stateSize; i++) {
        // Weights are 1, 2, 2, 1 over 6. For rate equal to state, from 1 with step 0.1, the slopes
        // are 1, 1.05, 1.0525 and 1.10525, giving about 1.10517.
        newState[i] = static_cast<float>(
            state[i] + sixth * (static_cast<double>(k1[i]) + 2.0 * (static_cast<double>(k2[i]) + k3[i]) + k4[i]));
    }
    return static_cast<float>(delta);
}

hxODE_RK4Adaptive::hxODE_RK4Adaptive(int size, hxDeriveFunction dr, const void* ud) {
    stateSize = size;
    deriveFunc = dr;
    clientData = ud;
    // Limit on the relative error that Evaluate tolerates, here one percent.
    maxError = 0.01f;
    trialState = NewState(size);
    k1 = NewState(size);
    // Separate from k1 because the slopes at t0 are needed again for the full step and the error
    // scale, after the second half step has run.
    k1Mid = NewState(size);
    k2 = NewState(size);
    k3 = NewState(size);
    k4 = NewState(size);
}

hxODE_RK4Adaptive::~hxODE_RK4Adaptive() {
    delete[] trialState;
    delete[] k1;
    delete[] k1Mid;
    delete[] k2;
    delete[] k3;
    delete[] k4;
}

// Compares two half steps with one full step and retries with a quarter of the step if they differ
// too much. newState must not overlap state: it is written in the first half step, while state is
// read again later.
float hxODE_RK4Adaptive::Evaluate(const float* state, float* newState, float t0, float t1) {
    double delta = static_cast<double>(t1) - static_cast<double>(t0);
    const double start = t0;
    // At most four passes, each calling deriveFunc 11 times. A step of 0.1 that keeps failing is
    // tried as 0.1, 0.025, 0.00625 and 0.0015625.
    for (int n = 0; n < 4; n++) {
        double half = delta * 0.5;
        double quarter = delta * 0.25;

        // first half step, from state at t0; newState holds the mid state meanwhile
        deriveFunc(t0, clientData, state, k1);
        for (int i = 0; i < stateSize; i++) trialState[i] = static_cast<float>(state[i] + k1[i] * quarter);
        deriveFunc(static_cast<float>(start + quarter), clientData, trialState, k2);
        for (int i = 0; i < stateSize; i++) trialState[i] = static_cast<float>(state[i] + k2[i] * quarter);
        deriveFunc(static_cast<float>(start + quarter), clientData, trialState, k3);
        for (int i = 0; i < stateSize; i++) trialState[i] = static_cast<float>(state[i] + k3[i] * half);
        deriveFunc(static_cast<float>(start + half), clientData, trialState, k4);
        for (int i = 0; i < stateSize; i++) {
            newState[i] = static_cast<float>(
                state[i] + (half / 6.0) * (static_cast<double>(k1[i]) + 2.0 * (static_cast<double>(k2[i]) + k3[i]) + k4[i]));
        }

        // second half step, from the mid state
        deriveFunc(static_cast<float>(start + half), clientData, newState, k1Mid);
        for (int i = 0; i < stateSize; i++) trialState[i] = static_cast<float>(newState[i] + k1Mid[i] * quarter);
        deriveFunc(static_cast<float>(start + half + quarter), clientData, trialState, k2);
        for (int i = 0; i < stateSize; i++) trialState[i] = static_cast<float>(newState[i] + k2[i] * quarter);
        deriveFunc(static_cast<float>(start + half + quarter), clientData, trialState, k3);
        for (int i = 0; i < stateSize; i++) trialState[i] = static_cast<float>(newState[i] + k3[i] * half);
        deriveFunc(static_cast<float>(start + delta), clientData, trialState, k4);
        // Updating newState in place works because all four slopes of this half step are already
        // computed.
        for (int i = 0; i < stateSize; i++) {
            newState[i] = static_cast<float>(
                newState[i] + (half / 6.0) * (static_cast<double>(k1Mid[i]) + 2.0 * (static_cast<double>(k2[i]) + k3[i]) + k4[i]));
        }

        // one full step, reusing k1
        for (int i = 0; i < stateSize; i++) trialState[i] = static_cast<float>(state[i] + k1[i] * half);
        deriveFunc(static_cast<float>(start + half), clientData, trialState, k2);
        for (int i = 0; i < stateSize; i++) trialState[i] = static_cast<float>(state[i] + k2[i] * half);
        deriveFunc(static_cast<float>(start + half), clientData, trialState, k3);
        for (int i = 0; i < stateSize; i++) trialState[i] = static_cast<float>(state[i] + k3[i] * delta);
        deriveFunc(static_cast<float>(start + delta), clientData, trialState, k4);
        // trialState ends up holding the full-step result, used only for comparison; newState
        // keeps the result of the two half steps.
        for (int i = 0; i < stateSize; i++) {
            trialState[i] = static_cast<float>(
                state[i] + (delta / 6.0) * (static_cast<double>(k1[i]) + 2.0 * (static_cast<double>(k2[i]) + k3[i]) + k4[i]));
        }

        // error relative to the first-stage move; 1e-10 keeps a resting component finite
        double error = 0.0;
        for (int i = 0; i < stateSize; i++) {
            // Results of 1.1052 and 1.1051 with a first-stage move of 0.1 give an error of 0.001,
            // a tenth of the default limit.
            double e = std::fabs((static_cast<double>(newState[i]) - trialState[i]) / (k1[i] * delta + 1e-10));
            // Keeps the worst component. A NaN is taken explicitly, because e > error is false for
            // it; once stored, no ordinary value can replace it.
            if (e > error || std::isnan(e)) error = e;
        }
        double ratio = error / maxError;
        // A NaN ratio fails this test, so such a step is not accepted. On success the return value
        // is four times the step just accepted: 0.1 after a step of 0.025.
        if (ratio <= 1.0) {
            return static_cast<float>(delta * 4.0);
        }
        // Stops the shrinking at very small steps. Zero and negative steps also meet this test, so
        // they get a single pass.
        if (delta <= 1e-7) {
            return static_cast<float>(delta);
        }
        delta *= 0.25;
    }
    return static_cast<float>(delta);
}
