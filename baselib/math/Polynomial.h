// hxPolynomial: a polynomial of one real variable with root finding (closed forms up to
// degree 4, Laguerre's method with deflation and polishing above), and hxComplex.
#pragma once

#include "baselib/math/Math.h"

class hxComplex {
public:
    float re;
    float im;

    hxComplex() = default;
    constexpr hxComplex(float re, float im) : re(re), im(im) {}

    hxComplex operator-() const { return hxComplex(-re, -im); }
    hxComplex operator+(const hxComplex& a) const { return hxComplex(re + a.re, im + a.im); }
    hxComplex operator-(const hxComplex& a) const { return hxComplex(re - a.re, im - a.im); }
    hxComplex operator*(const hxComplex& a) const { return hxComplex(re * a.re - im * a.im, im * a.re + re * a.im); }
    hxComplex operator*(float s) const { return hxComplex(re * s, im * s); }
    friend hxComplex operator*(float s, const hxComplex& a) { return a * s; }
    // Scaled by the larger part of the divisor, so that the squares cannot overflow.
    hxComplex operator/(const hxComplex& a) const;
    friend hxComplex operator/(float s, const hxComplex& a) { return hxComplex(s, 0.0f) / a; }

    bool operator==(const hxComplex& a) const { return re == a.re && im == a.im; }
    bool operator!=(const hxComplex& a) const { return !(*this == a); }

    float Abs() const;
    hxComplex Sqrt() const;  // the principal root, real part not negative
};

class hxPolynomial {
public:
    hxPolynomial() = default;  // empty: degree -1, no storage
    // A polynomial of the given degree with every coefficient 0.
    explicit hxPolynomial(int degree);
    // Coefficients from the constant term up.
    hxPolynomial(float a, float b);
    hxPolynomial(float a, float b, float c);
    hxPolynomial(float a, float b, float c, float d);
    hxPolynomial(float a, float b, float c, float d, float e);
    hxPolynomial(const hxPolynomial& p);
    hxPolynomial& operator=(const hxPolynomial& p);
    ~hxPolynomial();

    int GetDegree() const { return degree; }
    // coefficient[i] multiplies x to the power i.
    float operator[](int index) const { return coefficient[index]; }
    float& operator[](int index) { return coefficient[index]; }

    // The number of real roots found, stored from roots[0]; roots has room for degree values.
    int GetRealRoots(float* roots) const;
    // All degree roots, by ascending real part; returns degree.
    int GetComplexRoots(hxComplex* roots) const;
    // Refines x towards a root of a[0] + a[1] z + ... + a[m] z^m; returns the iterations
    // used, 81 when it did not converge (x then holds the last estimate).
    static int LaguerreRoot(const hxComplex* a, int m, hxComplex& x);

    const char* ToString(int precision = 2) const;

    // The start-up self check: finds the roots of a few polynomials and discards them.
    static void Test();

private:
    void Resize(int newDegree, bool keep);

    int32_t degree = -1;
    int32_t allocated = 0;  // floats of storage
    float* coefficient = nullptr;
};
