// hxCurve_NonUniformBSpline: all basis weights of a time in one triangular pass, for unevenly
// spaced keys, and the smooth join onto a following curve; hxCurve_NURBS adds a weight per key.
#pragma once

#include "baselib/math/CurveSpline.h"

// Evaluates B-splines over unevenly spaced keys, plain or with a weight per key. A query turns its
// time into a key segment, fills a small stack array with that segment's basis weights, and sums
// the neighbouring key values by them. The derivative forms reuse the weights of a lower order,
// left one slot to the right in the same array. The weighted curve divides its sum by the summed
// weights, and falls back to the plain evaluation when those cancel. It keeps a third list
// parallel to the key times and values, so keys must be added and removed through its own methods.
template <class T>
class hxCurve_NonUniformBSpline : public hxCurve_BSpline<T> {
public:
    hxCurve_NonUniformBSpline() = default;
    ~hxCurve_NonUniformBSpline() override {}

    T GetCurrentValue(const float time) const override { return Evaluate(time, 0); }
    T GetCurrentFirstDerivative(const float time) const override { return Evaluate(time, 1); }
    T GetCurrentSecondDerivative(const float time) const override { return Evaluate(time, 2); }

    // Bends the first two keys of a following curve of this family so that it leaves where this
    // one ends, in the direction this one ends. Both curves need two keys; otherwise false.
    bool MakeContinuousWith(hxCurve<T>* curve) override;

    // The order basis functions that are not zero on the segment from key b to key b + 1; a
    // zero-length knot span counts as weight 0, so the weights still sum to 1.
    void BasisWeights(const int index, const int order, const float t, float* bvals) const;
    void BasisWeightsFirstDerivative(const int index, const int order, const float t, float* bvals) const;
    void BasisWeightsSecondDerivative(const int index, const int order, const float t, float* bvals) const;

protected:
    // One of the three basis forms into bvals (order floats).
    void Basis(const int index, const int order, const float t, int derivative, float* bvals) const;
    // The differentiation step shared by both derivative forms; zero denominators give 0.
    void DerivativeStep(const int index, const int order, float* bvals) const;
    T Evaluate(const float time, int derivative) const;
};

// Builds the weights in place from order 1 up to the wanted order, right-aligned in bvals: after
// pass r the last r entries hold the weights of order r. With keys at 0, 1, 2, 3, index 1, order 3
// and t = 1.5, pass 2 leaves 0.5, 0.5 and pass 3 gives 0.125, 0.75, 0.125. Orders below 1 write
// nothing.
template <class T>
void hxCurve_NonUniformBSpline<T>::BasisWeights(const int index, const int order, const float t, float* bvals) const {
    if (order < 1) {
        return;
    }
    bvals[order - 1] = 1.0f;
    for (int r = 2; r <= order; r++) {
        bvals[order - r] = 0.0f;
        for (int m = 0; m <= r - 2; m++) {
            const float tl = this->ExtendedKeyTime(index - r + 2 + m);
            const float span = this->ExtendedKeyTime(index + 1 + m) - tl;
            const float w = span != 0.0f ? (t - tl) / span : 0.0f;
            // The old weight is split between two neighbours: its left share is added here before
            // the next line scales the entry itself, so the two lines cannot be swapped.
            bvals[order - r + m] += (1.0f - w) * bvals[order - r + m + 1];
            bvals[order - r + m + 1] = w * bvals[order - r + m + 1];
        }
    }
}

// Expects the weights of the next lower order in bvals[1] onwards and 0 in bvals[0]. Going
// upwards, each entry reads its right neighbour before that one is overwritten. For order 3 with
// keys one apart, 0, 0.5, 0.5 becomes -0.5, 0, 0.5.
template <class T>
void hxCurve_NonUniformBSpline<T>::DerivativeStep(const int index, const int order, float* bvals) const {
    for (int j = 0; j < order; j++) {
        const float next = j + 1 < order ? bvals[j + 1] : 0.0f;
        const float d = this->ExtendedKeyTime(index + j + order - 3) - this->ExtendedKeyTime(index + j - 2);
        bvals[j] = d != 0.0f ? (order - 1) / d * (bvals[j] - next) : 0.0f;
    }
}

template <class T>
void hxCurve_NonUniformBSpline<T>::BasisWeightsFirstDerivative(const int index, const int order, const float t,
                                                             float* bvals) const {
    if (order < 1) {
        return;
    }
    // Starting one slot in leaves bvals[0] free for the zero the step needs. With order 1 the
    // inner call writes nothing and the result is a single 0.
    BasisWeights(index, order - 1, t, bvals + 1);
    bvals[0] = 0.0f;
    DerivativeStep(index, order, bvals);
}

template <class T>
void hxCurve_NonUniformBSpline<T>::BasisWeightsSecondDerivative(const int index, const int order, const float t,
                                                              float* bvals) const {
    if (order < 1) {
        return;
    }
    // The step thus runs twice, first for order - 1 inside this call and then for the full order.
    BasisWeightsFirstDerivative(index, order - 1, t, bvals + 1);
    bvals[0] = 0.0f;
    DerivativeStep(index, order, bvals);
}

template <class T>
void hxCurve_NonUniformBSpline<T>::Basis(const int index, const int order, const float t, int derivative,
                                        float* bvals) const {
    if (derivative == 0) {
        BasisWeights(index, order, t, bvals);
    } else if (derivative == 1) {
        BasisWeightsFirstDerivative(index, order, t, bvals);
    } else {
        // Any derivative other than 0 or 1 ends here.
        BasisWeightsSecondDerivative(index, order, t, bvals);
    }
}

template <class T>
T hxCurve_NonUniformBSpline<T>::Evaluate(const float time, int derivative) const {
    const int n = this->keyTimes.Num();
    const int order = this->order;
    if (n == 0 || order < 1) {
        return T{};
    }
    // A single key is a constant curve, so its derivatives are zero.
    if (n == 1) {
        return derivative == 0 ? this->keyValues.Ptr()[0] : T{};
    }
    const float t = this->EvaluationTime(time);
    const int i = this->KeyIndexForTime(t);
    // The array lives on the stack until this function returns, so bvals must not be kept.
    float* bvals = static_cast<float*>(__builtin_alloca(static_cast<size_t>(order) * sizeof(float)));
    // Key i is the first at or after t, so the segment begins at i - 1. That is -1 when t is at
    // the first key, which is why times and values are read through the Extended forms.
    Basis(i - 1, order, t, derivative, bvals);
    T sum{};
    for (int j = 0; j < order; j++) {
        // Centres the values on the segment: for i = 5, order 4 reads keys 3 to 6 and order 3
        // reads keys 4 to 6.
        sum += this->ExtendedKeyValue(i + j - (order >> 1)) * bvals[j];
    }
    return sum;
}

// Only the other curve is changed. If this one ends with (8, 0, 0), (10, 0, 0) and the other
// starts with (0, 0, 0), (0, 3, 0), the other's first two keys become (10, 0, 0) and (13, 0, 0). A
// weighted curve is accepted too, and its weights stay as they are.
template <class T>
bool hxCurve_NonUniformBSpline<T>::MakeContinuousWith(hxCurve<T>* curve) {
    auto* other = dynamic_cast<hxCurve_NonUniformBSpline<T>*>(curve);
    if (other == nullptr) {
        return false;
    }
    const int n = this->keyValues.Num();
    if (n < 2 || other->keyValues.Num() < 2) {
        return false;
    }
    const T end = this->keyValues[n - 1];
    T dir = end - this->keyValues[n - 2];
    const T f0 = other->keyValues[0];
    const T f1 = other->keyValues[1];
    // The distance between the other curve's first two keys is kept; only their place and
    // direction change.
    const float len = hxMath::Sqrt((f0 - f1).LengthSqr());
    const bool same = f0 == end;
    other->keyValues[0] = end;
    const float dirLengthSqr = dir.LengthSqr();
    // When the last two keys here coincide there is no direction; dir stays zero and both keys of
    // the other curve land on the end point.
    if (dirLengthSqr != 0.0f) {
        dir = dir * hxMath::InvSqrt(dirLengthSqr);
    }
    const T next = end + dir * len;
    // False therefore also means that the keys already fitted exactly, not just that the join was
    // impossible.
    const bool unchanged = next == f1 && same;
    other->keyValues[1] = next;
    return !unchanged;
}

// ---------------------------------------------------------------------------------------

template <class T>
class hxCurve_NURBS : public hxCurve_NonUniformBSpline<T> {
public:
    hxCurve_NURBS() = default;
    ~hxCurve_NURBS() override {}

    // With every weight at 1 the result is that of the unweighted curve.
    int AddValue(const float time, const T& value) override { return AddValue(time, value, 1.0f); }
    void RemoveIndex(const int index) override;
    void Clear() override;
    // Overridden again so that queries reach the weighted Evaluate of this class.
    T GetCurrentValue(const float time) const override { return Evaluate(time, 0); }
    T GetCurrentFirstDerivative(const float time) const override { return Evaluate(time, 1); }
    T GetCurrentSecondDerivative(const float time) const override { return Evaluate(time, 2); }

    virtual int AddValue(const float time, const T& value, const float weight);

    // Weights continued past the ends as the values are; 1 without keys.
    float ExtendedKeyWeight(const int index) const;

    // Holds one weight for each key, at the same index as its time and value.
    hxList<float> keyWeights;

private:
    T Evaluate(const float time, int derivative) const;
};

template <class T>
int hxCurve_NURBS<T>::AddValue(const float time, const T& value, const float weight) {
    // The position must be found before any insertion, and all three lists use it, so that they
    // stay aligned.
    const int i = this->KeyIndexForTime(time);
    this->keyTimes.Insert(time, i);
    this->keyValues.Insert(value, i);
    keyWeights.Insert(weight, i);
    this->changed = true;
    return i;
}

template <class T>
void hxCurve_NURBS<T>::RemoveIndex(const int index) {
    this->keyValues.RemoveIndex(index);
    this->keyTimes.RemoveIndex(index);
    keyWeights.RemoveIndex(index);
    this->changed = true;
}

template <class T>
void hxCurve_NURBS<T>::Clear() {
    this->keyValues.Clear();
    this->keyTimes.Clear();
    keyWeights.Clear();
    this->cachedIndex = -1;
    this->changed = true;
}

template <class T>
float hxCurve_NURBS<T>::ExtendedKeyWeight(const int index) const {
    const int n = keyWeights.Num();
    if (n == 0) {
        return 1.0f;
    }
    const float* w = keyWeights.Ptr();
    if (index >= 0 && index < n) {
        return w[index];
    }
    if (this->boundaryType == hxCurve_Spline<T>::BOUNDARY_CLOSED) {
        int q, m;
        this->SplitIndex(index, n, q, m);
        if (index > n - 1) {
            return w[m];
        }
        // Negative indices wrap from the back: with four keys, m = -1 takes w[3], and m = 0 takes
        // w[0].
        return m < 0 ? w[n + m] : w[0];
    }
    if (n == 1) {
        return w[0];
    }
    // Open ends continue the line through the two outermost weights. Weights starting 1, 2 give 0
    // at index -1 and -1 at index -2, so an extended weight can be zero or negative.
    if (index < 0) {
        return w[0] + (w[1] - w[0]) * index;
    }
    return w[n - 1] + (w[n - 1] - w[n - 2]) * (index - (n - 1));
}

template <class T>
T hxCurve_NURBS<T>::Evaluate(const float time, int derivative) const {
    const int n = this->keyTimes.Num();
    const int order = this->order;
    if (n == 0 || order < 1) {
        return T{};
    }
    if (n == 1) {
        return derivative == 0 ? this->keyValues.Ptr()[0] : T{};
    }
    const float t = this->EvaluationTime(time);
    const int i = this->KeyIndexForTime(t);
    const size_t bytes = static_cast<size_t>(order) * sizeof(float);
    float* b0 = static_cast<float*>(__builtin_alloca(bytes));
    float* b1 = static_cast<float*>(__builtin_alloca(bytes));
    float* b2 = static_cast<float*>(__builtin_alloca(bytes));
    // The plain weights are needed for derivatives too, since the quotient rule uses the
    // undifferentiated sums.
    this->BasisWeights(i - 1, order, t, b0);
    // b1 and b2 stay unfilled when not asked for; the loop below reads them under the same
    // conditions.
    if (derivative >= 1) this->BasisWeightsFirstDerivative(i - 1, order, t, b1);
    if (derivative >= 2) this->BasisWeightsSecondDerivative(i - 1, order, t, b2);

    float w = 0.0f, w1 = 0.0f, w2 = 0.0f;
    T a{}, a1{}, a2{};
    for (int j = 0; j < order; j++) {
        const int k = i + j - (order >> 1);
        const float kw = ExtendedKeyWeight(k);
        const T p = this->ExtendedKeyValue(k);
        // With order 2, basis weights 0.5 and 0.5, key values 10 and 20 and key weights 1 and 3, w
        // is 2 and a is 35, so the value is 17.5, drawn towards the heavier key.
        float bw = b0[j] * kw;
        w += bw;
        a += p * bw;
        if (derivative >= 1) {
            bw = b1[j] * kw;
            w1 += bw;
            a1 += p * bw;
        }
        if (derivative >= 2) {
            bw = b2[j] * kw;
            w2 += bw;
            a2 += p * bw;
        }
    }
    if (w == 0.0f) {
        // weights that cancel leave no weighted average: answer as the unweighted curve does
        return hxCurve_NonUniformBSpline<T>::Evaluate(time, derivative);
    }
    if (derivative == 0) {
        return a * (1.0f / w);
    }
    // The curve is a / w, so its slope follows the quotient rule: a = 6, a1 = 5, w = 2, w1 = 1
    // gives (10 - 6) / 4 = 1.
    if (derivative == 1) {
        return (a1 * w - a * w1) * (1.0f / (w * w));
    }
    // The quotient rule applied once more, to the numerator and w * w of the first derivative;
    // hence the fourth power of w.
    return ((a2 * w - a * w2) * w * w - (a1 * w - a * w1) * (2.0f * w * w1)) * (1.0f / (w * w * w * w));
}
