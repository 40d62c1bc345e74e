// hxCurve_Spline: boundary types and the extension of the keys beyond their ends; the
// Catmull-Rom spline through the keys and the uniform B-spline that approximates them.
#pragma once

#include "baselib/math/Curve.h"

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

    // Distance along the curve between two times: Romberg integration of the speed with
    // that many rows (callers pass 5; below 1 counts as 1).
    float ArcLength(const float t0, const float t1, const int order) const;
    // The time at which the distance from the first key reaches length; the first key time
    // for a length of 0 or below, the last one for a length beyond the curve.
    float TimeForArcLength(const float length, const float epsilon) const;
    // Key times from 0 to totalTime in proportion to the segments' arc lengths. A curve of no
    // length has nothing to be proportional to and keeps its times.
    void RetimeByArcLength(const float totalTime);

    int boundaryType = BOUNDARY_FREE;
    float closeTime = 0.0f;

protected:
    // One key interval's first derivative as a quadratic: c0 + u (c1 + u c2) with
    // u = (t - start) * invSpan, for every evaluation time t in (lo, hi].
    struct DerivativePiece {
        float lo = 0.0f;
        float hi = 0.0f;
        float start = 0.0f;
        float invSpan = 0.0f;
        T c0{};
        T c1{};
        T c2{};
    };
    // Kinds whose derivative is such a quadratic fill the piece holding the evaluation time and
    // answer true, so that ArcLength samples the speed without a key search and a basis per
    // sample. A kind that answers true must keep GetCurrentFirstDerivative from being overridden.
    virtual bool DerivativePieceAt(const float evaluationTime, DerivativePiece& piece) const {
        (void)evaluationTime;
        (void)piece;
        return false;
    }

    // The length of the first derivative at the time.
    float SpeedAt(const float time) const;
    static float LengthOf(const T& d);
    // The asked time, held inside the key range for a clamped curve.
    float EvaluationTime(const float time) const;
    // Periodic split of an index: q whole periods and the remainder m (see ExtendedKeyTime).
    static void SplitIndex(int index, int n, int& q, int& m) {
        q = index / n;
        m = index - q * n;
    }

    template <class U>
    friend class hxCurve_SpeedSampler;
};

template <class T>
bool hxCurve_Spline<T>::IsDone(const float time) const {
    if (boundaryType == BOUNDARY_CLOSED) {
        return false;
    }
    return hxCurve<T>::IsDone(time);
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

// Romberg rows are kept on the stack; more rows than this would take 2^31 evaluations anyway.
constexpr int CURVE_MAX_ROMBERG_ORDER = 32;

template <class T>
float hxCurve_Spline<T>::LengthOf(const T& d) {
    const float s = d.LengthSqr();
    if (s == 0.0f) {
        return 0.0f;
    }
    return s * hxMath::InvSqrt(s);
}

template <class T>
float hxCurve_Spline<T>::SpeedAt(const float time) const {
    return LengthOf(this->GetCurrentFirstDerivative(time));
}

// The speed samples of one integration. The samples mostly fall in one key interval, so the
// interval's derivative polynomial is kept and reused while the samples stay inside it.
template <class T>
class hxCurve_SpeedSampler {
public:
    explicit hxCurve_SpeedSampler(const hxCurve_Spline<T>& c) : curve(c) {}

    float operator()(const float time) {
        if (!usePieces) {
            return curve.SpeedAt(time);
        }
        const float t = curve.EvaluationTime(time);
        if (!(havePiece && t > piece.lo && t <= piece.hi)) {
            if (!curve.DerivativePieceAt(t, piece)) {
                usePieces = false;
                return curve.SpeedAt(time);
            }
            havePiece = true;
        }
        const float u = (t - piece.start) * piece.invSpan;
        return hxCurve_Spline<T>::LengthOf(piece.c0 + (piece.c1 + piece.c2 * u) * u);
    }

private:
    const hxCurve_Spline<T>& curve;
    typename hxCurve_Spline<T>::DerivativePiece piece;
    bool usePieces = true;
    bool havePiece = false;
};

template <class T>
float hxCurve_Spline<T>::ArcLength(const float t0, const float t1, const int order) const {
    const int rows = order < 1 ? 1 : (order > CURVE_MAX_ROMBERG_ORDER ? CURVE_MAX_ROMBERG_ORDER : order);
    float p[CURVE_MAX_ROMBERG_ORDER];
    float q[CURVE_MAX_ROMBERG_ORDER];
    hxCurve_SpeedSampler<T> speed(*this);
    float h = t1 - t0;
    p[0] = (speed(t0) + speed(t1)) * (h * 0.5f);
    int m = 1;
    for (int i = 2; i <= rows; i++) {
        float sum = 0.0f;
        for (int j = 1; j <= m; j++) {
            sum += speed(t0 + (static_cast<float>(j) - 0.5f) * h);
        }
        q[0] = 0.5f * (p[0] + h * sum);
        float n = 4.0f;
        for (int k = 1; k < i; k++) {
            q[k] = (n * q[k - 1] - p[k - 1]) / (n - 1.0f);
            n *= 4.0f;
        }
        for (int k = 0; k < i; k++) {
            p[k] = q[k];
        }
        m *= 2;
        h *= 0.5f;
    }
    return p[rows - 1];
}

template <class T>
float hxCurve_Spline<T>::TimeForArcLength(const float length, const float epsilon) const {
    const int n = this->keyTimes.Num();
    if (n == 0) {
        return 0.0f;
    }
    const float* times = this->keyTimes.Ptr();
    if (!(length > 0.0f)) {
        return times[0];
    }
    // Only the running total before the segment found is needed, not the whole list.
    float before = 0.0f;
    float total = 0.0f;
    int segment = -1;
    float segmentLength = 0.0f;
    for (int i = 0; i + 1 < n; i++) {
        segmentLength = ArcLength(times[i], times[i + 1], 5);
        before = total;
        total += segmentLength;
        if (total > length) {
            segment = i;
            break;
        }
    }
    if (segment < 0) {
        return times[n - 1];
    }
    const float start = times[segment];
    const float remaining = length - before;
    float u = (times[segment + 1] - start) * remaining / segmentLength;
    for (int i = 0; i < 32; i++) {
        const float e = ArcLength(start, start + u, 5) - remaining;
        if (hxMath::Fabs(e) <= epsilon) {
            break;
        }
        const float speed = SpeedAt(start + u);
        // The curve stands still here: no step can be taken from this time.
        if (speed == 0.0f) {
            break;
        }
        u -= e / speed;
    }
    return start + u;
}

template <class T>
void hxCurve_Spline<T>::RetimeByArcLength(const float totalTime) {
    const int n = this->keyTimes.Num();
    if (n < 2) {
        return;
    }
    // Every length is measured on the old times before any is moved. Usual paths fit the
    // stack buffer; only very long ones spill to the heap.
    constexpr int STACK_SEGMENTS = 128;
    float stackLengths[STACK_SEGMENTS];
    hxList<float> heapLengths;
    float* lengths = stackLengths;
    if (n - 1 > STACK_SEGMENTS) {
        heapLengths.SetNum(n - 1);
        lengths = heapLengths.Ptr();
    }
    float* times = this->keyTimes.Ptr();
    float total = 0.0f;
    for (int i = 0; i + 1 < n; i++) {
        lengths[i] = ArcLength(times[i], times[i + 1], 5);
        total += lengths[i];
    }
    if (!(total > 0.0f)) {
        return;
    }
    const float scale = totalTime / total;
    times[0] = 0.0f;
    for (int i = 1; i + 1 < n; i++) {
        times[i] = times[i - 1] + scale * lengths[i - 1];
    }
    times[n - 1] = totalTime;
    this->changed = true;
}

// ---------------------------------------------------------------------------------------

template <class T>
class hxCurve_CatmullRomSpline : public hxCurve_Spline<T> {
public:
    hxCurve_CatmullRomSpline() = default;
    ~hxCurve_CatmullRomSpline() override {}

    T GetCurrentValue(const float time) const override { return Evaluate(time, 0); }
    // final: ArcLength reads the same derivative from DerivativePieceAt.
    T GetCurrentFirstDerivative(const float time) const final { return Evaluate(time, 1); }
    T GetCurrentSecondDerivative(const float time) const override { return Evaluate(time, 2); }

protected:
    using typename hxCurve_Spline<T>::DerivativePiece;
    bool DerivativePieceAt(const float evaluationTime, DerivativePiece& piece) const override;

private:
    T Evaluate(const float time, int derivative) const;
};

template <class T>
bool hxCurve_CatmullRomSpline<T>::DerivativePieceAt(const float t, DerivativePiece& piece) const {
    const int n = this->keyTimes.Num();
    piece = DerivativePiece{};
    if (n < 2) {
        // no slope anywhere
        piece.lo = -HUGE_VALF;
        piece.hi = HUGE_VALF;
        return true;
    }
    const int i = this->KeyIndexForTime(t);
    const float* times = this->keyTimes.Ptr();
    // Before the first key and past the last one the outer interval's polynomial continues.
    piece.lo = i > 0 ? times[i - 1] : -HUGE_VALF;
    piece.hi = i < n ? times[i] : HUGE_VALF;
    const float t0 = this->ExtendedKeyTime(i - 1);
    const float span = this->ExtendedKeyTime(i) - t0;
    if (!(span > 0.0f)) {
        // coincident keys: no slope, as in Evaluate
        return true;
    }
    // Built on the differences of the four keys rather than the keys themselves: far from the
    // origin the keys' own magnitude would cancel in the sums.
    const T d0 = this->ExtendedKeyValue(i - 1) - this->ExtendedKeyValue(i - 2);
    const T d1 = this->ExtendedKeyValue(i) - this->ExtendedKeyValue(i - 1);
    const T d2 = this->ExtendedKeyValue(i + 1) - this->ExtendedKeyValue(i);
    const float inv = 1.0f / span;
    piece.start = t0;
    piece.invSpan = inv;
    piece.c0 = (d0 + d1) * (0.5f * inv);
    piece.c1 = (d1 * 3.0f - d0 * 2.0f - d2) * inv;
    piece.c2 = (d0 + d2 - d1 * 2.0f) * (1.5f * inv);
    return true;
}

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
