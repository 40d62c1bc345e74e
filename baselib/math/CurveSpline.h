// hxCurve_Spline: boundary types and the extension of the keys beyond their ends; the
// Catmull-Rom spline through the keys and the uniform B-spline that approximates them.
#pragma once

#include "baselib/math/Curve.h"

#include <cmath>

template <class T>
class hxCurve_Spline : public hxCurve<T> {
public:
    enum boundary_t { BOUNDARY_FREE, BOUNDARY_CLAMPED, BOUNDARY_CLOSED };

    hxCurve_Spline() = default;
    ~hxCurve_Spline() override {}

    bool IsDone(const float time) const override;

    virtual void SetBoundaryType(const int bt) {
        boundaryType = bt;
        this->changed = true;
    }
    virtual int GetBoundaryType() const { return boundaryType; }
    virtual void SetCloseTime(const float t) {
        closeTime = t;
        this->changed = true;
    }
    virtual float GetCloseTime() const { return boundaryType == BOUNDARY_CLOSED ? closeTime : 0.0f; }

    // Key times and values continued past both ends: periodically for a closed curve, along
    // the first and last spacing otherwise. Without keys both answer zero.
    float ExtendedKeyTime(const int index) const;
    T ExtendedKeyValue(const int index) const;

    // Least form of the curve length: Gauss-Legendre quadrature of the speed over [t0, t1]
    // with `order` points (1 to 5), and the time at which the length from the first key reaches
    // a given length (bisection to the tolerance, held within the keys).
    float ArcLength(const float t0, const float t1, const int order) const;
    float TimeForArcLength(const float length, const float tolerance) const;

    int boundaryType = BOUNDARY_FREE;
    float closeTime = 0.0f;

protected:
    // The asked time, held inside the key range for a clamped curve.
    float EvaluationTime(const float time) const;
    // Periodic split of an index: q whole periods and the remainder m (see ExtendedKeyTime).
    static void SplitIndex(int index, int n, int& q, int& m) {
        q = index / n;
        m = index - q * n;
    }
};

template <class T>
bool hxCurve_Spline<T>::IsDone(const float time) const {
    if (boundaryType == BOUNDARY_CLOSED) {
        return false;
    }
    return hxCurve<T>::IsDone(time);
}

template <class T>
float hxCurve_Spline<T>::ArcLength(const float t0, const float t1, const int order) const {
    static const float nodes[5][5] = {{0.0f},
                                      {-0.57735027f, 0.57735027f},
                                      {-0.77459667f, 0.0f, 0.77459667f},
                                      {-0.86113631f, -0.33998104f, 0.33998104f, 0.86113631f},
                                      {-0.90617985f, -0.53846931f, 0.0f, 0.53846931f, 0.90617985f}};
    static const float weights[5][5] = {{2.0f},
                                        {1.0f, 1.0f},
                                        {0.55555556f, 0.88888889f, 0.55555556f},
                                        {0.34785485f, 0.65214515f, 0.65214515f, 0.34785485f},
                                        {0.23692689f, 0.47862867f, 0.56888889f, 0.47862867f, 0.23692689f}};
    const int n = order < 1 ? 1 : (order > 5 ? 5 : order);
    const float half = (t1 - t0) * 0.5f;
    const float mid = (t1 + t0) * 0.5f;
    float sum = 0.0f;
    for (int i = 0; i < n; i++) {
        const T d = this->GetCurrentFirstDerivative(mid + half * nodes[n - 1][i]);
        sum += weights[n - 1][i] * std::sqrt(d.LengthSqr());
    }
    return sum * half;
}

template <class T>
float hxCurve_Spline<T>::TimeForArcLength(const float length, const float tolerance) const {
    const int n = this->keyTimes.Num();
    if (n == 0) return 0.0f;
    const float* times = this->keyTimes.Ptr();
    if (length <= 0.0f || n == 1) return times[0];
    float covered = 0.0f;
    int i = 1;
    for (; i < n; i++) {
        const float piece = ArcLength(times[i - 1], times[i], 5);
        if (covered + piece >= length) break;
        covered += piece;
    }
    if (i >= n) return times[n - 1];
    float lo = times[i - 1];
    float hi = times[i];
    // Bounded: enough halvings for any float interval.
    for (int step = 0; step < 64 && hi - lo > 0.0f; step++) {
        const float t = (lo + hi) * 0.5f;
        const float at = covered + ArcLength(times[i - 1], t, 5);
        if (std::fabs(at - length) <= tolerance) return t;
        if (at < length) {
            lo = t;
        } else {
            hi = t;
        }
    }
    return (lo + hi) * 0.5f;
}

template <class T>
float hxCurve_Spline<T>::EvaluationTime(const float time) const {
    const int n = this->keyTimes.Num();
    if (boundaryType == BOUNDARY_CLAMPED && n > 0) {
        const float* times = this->keyTimes.Ptr();
        if (time < times[0]) return times[0];
        if (time >= times[n - 1]) return times[n - 1];
    }
    return time;
}

template <class T>
float hxCurve_Spline<T>::ExtendedKeyTime(const int index) const {
    const int n = this->keyTimes.Num();
    if (n == 0) {
        return 0.0f;
    }
    const float* times = this->keyTimes.Ptr();
    if (index >= 0 && index < n) {
        return times[index];
    }
    if (boundaryType == BOUNDARY_CLOSED) {
        const float period = times[n - 1] + closeTime;
        int q, m;
        SplitIndex(index, n, q, m);
        if (index > n - 1) {
            return q * period + times[m];
        }
        if (m < 0) {
            return q * period - (period - times[n + m]);
        }
        return q * period + times[0];
    }
    if (n == 1) {
        // no spacing to repeat
        return times[0];
    }
    if (index < 0) {
        return times[0] + index * (times[1] - times[0]);
    }
    return times[n - 1] + (index - (n - 1)) * (times[n - 1] - times[n - 2]);
}

template <class T>
T hxCurve_Spline<T>::ExtendedKeyValue(const int index) const {
    const int n = this->keyValues.Num();
    if (n == 0) {
        return T{};
    }
    const T* values = this->keyValues.Ptr();
    if (index >= 0 && index < n) {
        return values[index];
    }
    if (boundaryType == BOUNDARY_CLOSED) {
        int q, m;
        SplitIndex(index, n, q, m);
        if (index > n - 1) {
            return values[m];
        }
        return m < 0 ? values[n + m] : values[0];
    }
    if (n == 1) {
        return values[0];
    }
    if (index < 0) {
        return values[0] + (values[1] - values[0]) * static_cast<float>(index);
    }
    return values[n - 1] + (values[n - 1] - values[n - 2]) * static_cast<float>(index - (n - 1));
}

// ---------------------------------------------------------------------------------------

template <class T>
class hxCurve_CatmullRomSpline : public hxCurve_Spline<T> {
public:
    hxCurve_CatmullRomSpline() = default;
    ~hxCurve_CatmullRomSpline() override {}

    T GetCurrentValue(const float time) const override { return Evaluate(time, 0); }
    T GetCurrentFirstDerivative(const float time) const override { return Evaluate(time, 1); }
    T GetCurrentSecondDerivative(const float time) const override { return Evaluate(time, 2); }

private:
    T Evaluate(const float time, int derivative) const;
};

template <class T>
T hxCurve_CatmullRomSpline<T>::Evaluate(const float time, int derivative) const {
    const int n = this->keyTimes.Num();
    if (n == 0) {
        return T{};
    }
    if (n == 1) {
        return derivative == 0 ? this->keyValues.Ptr()[0] : T{};
    }
    const float t = this->EvaluationTime(time);
    const int i = this->KeyIndexForTime(t);
    const float t0 = this->ExtendedKeyTime(i - 1);
    const float t1 = this->ExtendedKeyTime(i);
    const float span = t1 - t0;
    if (!(span > 0.0f)) {
        // coincident keys: the segment is a jump onto key i, with no slope
        return derivative == 0 ? this->ExtendedKeyValue(i) : T{};
    }
    const float s = (t - t0) / span;
    float w[4];
    float factor = 1.0f;
    if (derivative == 0) {
        w[0] = ((2.0f - s) * s - 1.0f) * s * 0.5f;
        w[1] = ((3.0f * s - 5.0f) * s * s + 2.0f) * 0.5f;
        w[2] = ((-3.0f * s + 4.0f) * s + 1.0f) * s * 0.5f;
        w[3] = (s - 1.0f) * s * s * 0.5f;
    } else if (derivative == 1) {
        w[0] = (-1.5f * s + 2.0f) * s - 0.5f;
        w[1] = (4.5f * s - 5.0f) * s;
        w[2] = (-4.5f * s + 4.0f) * s + 0.5f;
        w[3] = 1.5f * s * s - s;
        factor = 1.0f / span;
    } else {
        w[0] = -3.0f * s + 2.0f;
        w[1] = 9.0f * s - 5.0f;
        w[2] = -9.0f * s + 4.0f;
        w[3] = 3.0f * s - 1.0f;
        factor = 1.0f / (span * span);
    }
    T sum{};
    for (int j = 0; j < 4; j++) {
        sum += this->ExtendedKeyValue(i - 2 + j) * w[j];
    }
    return derivative == 0 ? sum : sum * factor;
}

// ---------------------------------------------------------------------------------------

template <class T>
class hxCurve_BSpline : public hxCurve_Spline<T> {
public:
    hxCurve_BSpline() = default;
    ~hxCurve_BSpline() override {}

    T GetCurrentValue(const float time) const override { return Evaluate(time, 0); }
    T GetCurrentFirstDerivative(const float time) const override { return Evaluate(time, 1); }
    T GetCurrentSecondDerivative(const float time) const override { return Evaluate(time, 2); }

    virtual int GetOrder() const { return order; }
    virtual void SetOrder(const int i) { order = i; }

    // The basis on the extended key times; each key interval is open below, closed above.
    float BasisWeight(const int index, const int order, const float t) const;
    // One denominator over order - 1 knot intervals (exact for even spacing); a zero one gives 0.
    float BasisWeightFirstDerivative(const int index, const int order, const float t) const;
    float BasisWeightSecondDerivative(const int index, const int order, const float t) const;

    int order = 4;

private:
    T Evaluate(const float time, int derivative) const;
};

template <class T>
float hxCurve_BSpline<T>::BasisWeight(const int index, const int order, const float t) const {
    if (order <= 1) {
        return (this->ExtendedKeyTime(index) < t && t <= this->ExtendedKeyTime(index + 1)) ? 1.0f : 0.0f;
    }
    float sum = 0.0f;
    const float ti = this->ExtendedKeyTime(index);
    const float d1 = this->ExtendedKeyTime(index + order - 1) - ti;
    if (d1 != 0.0f) {
        sum += (t - ti) * BasisWeight(index, order - 1, t) / d1;
    }
    const float tEnd = this->ExtendedKeyTime(index + order);
    const float d2 = tEnd - this->ExtendedKeyTime(index + 1);
    if (d2 != 0.0f) {
        sum += (tEnd - t) * BasisWeight(index + 1, order - 1, t) / d2;
    }
    return sum;
}

template <class T>
float hxCurve_BSpline<T>::BasisWeightFirstDerivative(const int index, const int order, const float t) const {
    const float d = this->ExtendedKeyTime(index + order - 3) - this->ExtendedKeyTime(index - 2);
    if (d == 0.0f) {
        return 0.0f;
    }
    return (order - 1) * (BasisWeight(index, order - 1, t) - BasisWeight(index + 1, order - 1, t)) / d;
}

template <class T>
float hxCurve_BSpline<T>::BasisWeightSecondDerivative(const int index, const int order, const float t) const {
    const float d = this->ExtendedKeyTime(index + order - 3) - this->ExtendedKeyTime(index - 2);
    if (d == 0.0f) {
        return 0.0f;
    }
    return (order - 1) *
           (BasisWeightFirstDerivative(index, order - 1, t) - BasisWeightFirstDerivative(index + 1, order - 1, t)) / d;
}

template <class T>
T hxCurve_BSpline<T>::Evaluate(const float time, int derivative) const {
    const int n = this->keyTimes.Num();
    if (n == 0 || order < 1) {
        return T{};
    }
    if (n == 1) {
        return derivative == 0 ? this->keyValues.Ptr()[0] : T{};
    }
    const float t = this->EvaluationTime(time);
    const int i = this->KeyIndexForTime(t);
    T sum{};
    for (int j = 0; j < order; j++) {
        const int k = i + j - (order >> 1);
        float weight;
        if (derivative == 0) {
            weight = BasisWeight(k - 2, order, t);
        } else if (derivative == 1) {
            weight = BasisWeightFirstDerivative(k - 2, order, t);
        } else {
            weight = BasisWeightSecondDerivative(k - 2, order, t);
        }
        sum += this->ExtendedKeyValue(k) * weight;
    }
    return sum;
}
