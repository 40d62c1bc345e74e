// hxCurve_UniformCubicBSpline: the curve playbacks keep their positions and angles in. Keys are
// samples at a fixed rate; the four samples around a time are weighted by the uniform cubic
// basis, so a path passes near its samples, smoothly, with velocity and acceleration at hand.
#pragma once

#include "baselib/math/Angles.h"
#include "baselib/math/CurveSpline.h"

template <class T>
class hxCurve_UniformCubicBSpline : public hxCurve_BSpline<T> {
public:
    hxCurve_UniformCubicBSpline() = default;
    ~hxCurve_UniformCubicBSpline() override {}

    T GetCurrentValue(const float time) const override { return Evaluate(time, 0); }
    T GetCurrentFirstDerivative(const float time) const override { return Evaluate(time, 1); }
    T GetCurrentSecondDerivative(const float time) const override { return Evaluate(time, 2); }

    // The growth step of both key lists; a held allocation shrinks or grows onto the new step.
    void SetGranularity(int n) {
        this->keyTimes.SetGranularity(n);
        this->keyValues.SetGranularity(n);
    }

private:
    T Evaluate(const float time, int derivative) const;
};

template <class T>
T hxCurve_UniformCubicBSpline<T>::Evaluate(const float time, int derivative) const {
    const int n = this->keyTimes.Num();
    // An empty curve has no value to give: zero, and no motion.
    if (n == 0) return T{};
    if (n == 1) return derivative == 0 ? this->keyValues.Ptr()[0] : T{};
    const float t = this->EvaluationTime(time);
    const int i = this->KeyIndexForTime(t);
    const float t0 = this->ExtendedKeyTime(i - 1);
    const float span = this->ExtendedKeyTime(i) - t0;
    if (!(span > 0.0f)) {
        // keys on one time: the value of the key, standing still
        return derivative == 0 ? this->ExtendedKeyValue(i) : T{};
    }
    const float s = (t - t0) / span;
    float b[4];
    float scale = 1.0f;
    if (derivative == 0) {
        const float r = 1.0f - s;
        b[0] = r * r * r / 6.0f;
        b[1] = (3.0f * s * s * s - 6.0f * s * s + 4.0f) / 6.0f;
        b[2] = (-3.0f * s * s * s + 3.0f * s * s + 3.0f * s + 1.0f) / 6.0f;
        b[3] = s * s * s / 6.0f;
    } else if (derivative == 1) {
        const float r = 1.0f - s;
        b[0] = -(r * r) / 2.0f;
        b[1] = (3.0f * s * s - 4.0f * s) / 2.0f;
        b[2] = (-3.0f * s * s + 2.0f * s + 1.0f) / 2.0f;
        b[3] = s * s / 2.0f;
        scale = 1.0f / span;
    } else {
        b[0] = 1.0f - s;
        b[1] = 3.0f * s - 2.0f;
        b[2] = 1.0f - 3.0f * s;
        b[3] = s;
        scale = 1.0f / (span * span);
    }
    T sum{};
    for (int k = 0; k < 4; k++) {
        sum += this->ExtendedKeyValue(i - 2 + k) * b[k];
    }
    return derivative == 0 ? sum : sum * scale;
}
