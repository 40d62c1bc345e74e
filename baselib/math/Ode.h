// hxODE: integrators of ordinary differential equations over a state vector of floats: explicit
// Euler, midpoint, classic Runge-Kutta and a Runge-Kutta that checks itself by step doubling.
#pragma once

// Fills rates with the time derivative of state at time t; clientData is passed through untouched.
typedef void (*hxDeriveFunction)(const float t, const void* clientData, const float* state, float* rates);

class hxODE {
public:
    virtual ~hxODE() {}
    // Advances state from t0 to t1 into newState. The fixed-step forms return t1 - t0 and allow
    // newState == state; the adaptive form reads state after writing newState, so it needs two arrays.
    virtual float Evaluate(const float* state, float* newState, float t0, float t1) = 0;

protected:
    int stateSize = 0;
    hxDeriveFunction deriveFunc = nullptr;
    const void* clientData = nullptr;
};

class hxODE_Euler : public hxODE {
public:
    hxODE_Euler(int size, hxDeriveFunction dr, const void* ud);
    ~hxODE_Euler() override;
    float Evaluate(const float* state, float* newState, float t0, float t1) override;

protected:
    float* rates;
};

class hxODE_Midpoint : public hxODE {
public:
    hxODE_Midpoint(int size, hxDeriveFunction dr, const void* ud);
    ~hxODE_Midpoint() override;
    float Evaluate(const float* state, float* newState, float t0, float t1) override;

protected:
    float* trialState;
    float* rates;
};

class hxODE_RK4 : public hxODE {
public:
    hxODE_RK4(int size, hxDeriveFunction dr, const void* ud);
    ~hxODE_RK4() override;
    float Evaluate(const float* state, float* newState, float t0, float t1) override;

protected:
    float* trialState;
    float* k1;
    float* k2;
    float* k3;
    float* k4;
};

class hxODE_RK4Adaptive : public hxODE {
public:
    hxODE_RK4Adaptive(int size, hxDeriveFunction dr, const void* ud);
    ~hxODE_RK4Adaptive() override;
    // An accepted step returns four times the step used; a rejected one, the reduced step.
    float Evaluate(const float* state, float* newState, float t0, float t1) override;
    // Only a positive tolerance is taken.
    void SetMaxError(float err) {
        if (err > 0.0f) maxError = err;
    }
    float GetMaxError() const { return maxError; }

protected:
    float maxError;
    float* trialState;
    float* k1;
    float* k1Mid;
    float* k2;
    float* k3;
    float* k4;
};
