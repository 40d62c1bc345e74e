// hxCurve: values keyed by time with a cached key search; the base answers a step function.
// The spline families in CurveSpline.h and CurveNURBS.h derive from it.
#pragma once

#include "baselib/containers/List.h"
#include "baselib/math/Math.h"
#include "baselib/math/Vector.h"

// T needs +, -, scaling by a float, == and LengthSqr(); T{} is its zero.
template <class T>
class hxCurve {
public:
    hxCurve() = default;
    virtual ~hxCurve() {}

    virtual int AddValue(const float time, const T& value);
    virtual void RemoveIndex(const int index);
    virtual void Clear();
    virtual T GetCurrentValue(const float time) const;
    virtual T GetCurrentFirstDerivative(const float time) const;
    virtual T GetCurrentSecondDerivative(const float time) const;
    virtual bool IsDone(const float time) const;
    // Only the non-uniform B-spline family joins another curve.
    virtual bool MakeContinuousWith(hxCurve<T>* curve) {
        (void)curve;
        return false;
    }

    // Index of the first key at or after time; the number of keys when time is past the last.
    int KeyIndexForTime(const float time) const;

    hxList<float> keyTimes;
    hxList<T> keyValues;
    mutable int cachedIndex = -1;
    bool changed = false;
};

template <class T>
int hxCurve<T>::KeyIndexForTime(const float time) const {
    const int n = keyTimes.Num();
    if (n == 0) {
        // nothing to compare with, whatever the cache holds
        cachedIndex = 0;
        return 0;
    }
    const float* times = keyTimes.Ptr();
    const int c = cachedIndex;
    if (c >= 0 && c <= n) {
        if (c == 0) {
            if (time <= times[0]) return 0;
        } else if (c == n) {
            if (time > times[n - 1]) return n;
        } else if (time > times[c - 1] && time <= times[c]) {
            return c;
        } else if (time > times[c] && (c + 1 == n || time <= times[c + 1])) {
            cachedIndex = c + 1;
            return c + 1;
        }
    }

    int len = n;
    int offset = 0;
    int mid = n >> 1;
    int res = 0;
    for (;;) {
        const int p = offset + mid;
        if (time == times[p]) {
            return p;
        }
        len -= mid;
        if (time > times[p]) {
            offset = p;
            res = 1;
        } else {
            res = 0;
        }
        if (mid == 0) {
            cachedIndex = offset + res;
            return cachedIndex;
        }
        mid = len >> 1;
    }
}

template <class T>
int hxCurve<T>::AddValue(const float time, const T& value) {
    const int i = KeyIndexForTime(time);
    keyTimes.Insert(time, i);
    keyValues.Insert(value, i);
    changed = true;
    return i;
}

template <class T>
void hxCurve<T>::RemoveIndex(const int index) {
    keyValues.RemoveIndex(index);
    keyTimes.RemoveIndex(index);
    changed = true;
}

template <class T>
void hxCurve<T>::Clear() {
    keyValues.Clear();
    keyTimes.Clear();
    cachedIndex = -1;
    changed = true;
}

template <class T>
T hxCurve<T>::GetCurrentValue(const float time) const {
    const int n = keyTimes.Num();
    if (n == 0) {
        return T{};
    }
    const int i = KeyIndexForTime(time);
    return i >= n ? keyValues.Ptr()[n - 1] : keyValues.Ptr()[i];
}

template <class T>
T hxCurve<T>::GetCurrentFirstDerivative(const float) const {
    return T{};
}

template <class T>
T hxCurve<T>::GetCurrentSecondDerivative(const float) const {
    return T{};
}

template <class T>
bool hxCurve<T>::IsDone(const float time) const {
    const int n = keyTimes.Num();
    return n == 0 || time >= keyTimes.Ptr()[n - 1];
}
