// hxPolynomial: storage, the closed-form real roots of degrees 1 to 4, Laguerre's method
// for all complex roots, and the start-up self check.
#include "baselib/math/Polynomial.h"

#include "baselib/heap/Heap.h"
#include "baselib/text/Str.h"

#include <cstring>
#include <memory>

namespace {

// Memory tag of the math library's storage.
constexpr int MEMORY_TAG_MATH = 21;

// Signed cube root through the platform's power function with the float exponent 1/3.
float CubeRoot(float v) {
    const float third = 1.0f / 3.0f;
    // The sign is taken off first because pow gives not-a-number for a negative base with a
    // fractional exponent; -8 becomes -pow(8, third), about -2.
    return v < 0.0f ? -std::pow(-v, third) : std::pow(v, third);
}

// A local array of complex values, on the stack for the small degrees.
class ComplexScratch {
public:
    explicit ComplexScratch(int count) {
        // Counts up to 16 use the local array, 17 and more the heap. Get may point into this
        // object, so the pointer must not outlive it.
        if (count > kInline) {
            heap.reset(new hxComplex[count]);
        }
    }
    hxComplex* Get() { return heap ? heap.get() : local; }

private:
    static constexpr int kInline = 16;
    hxComplex local[kInline];
    std::unique_ptr<hxComplex[]> heap;
};

}  // namespace

// Dividing by the larger part first keeps r within -1 to 1. For (1 + 2i) / (3 + 4i) the second
// branch gives r = 0.75, s = 1 / 6.25 and the result 0.44 + 0.08i. The divisor must not be zero.
hxComplex hxComplex::operator/(const hxComplex& a) const {
    if (hxMath::Fabs(a.re) >= hxMath::Fabs(a.im)) {
        float r = a.im / a.re;
        float s = 1.0f / (a.re + r * a.im);
        return hxComplex((re + r * im) * s, (im - r * re) * s);
    }
    float r = a.re / a.im;
    float s = 1.0f / (a.im + r * a.re);
    return hxComplex((r * re + im) * s, (r * im - re) * s);
}

float hxComplex::Abs() const {
    float x = hxMath::Fabs(re);
    float y = hxMath::Fabs(im);
    // The two early returns also keep a zero value from reaching a 0 / 0 below. Otherwise the
    // larger part is factored out, so its square cannot overflow: 3 + 4i gives 4 * 1.25 = 5.
    if (y == 0.0f) {
        return x;
    }
    if (x == 0.0f) {
        return y;
    }
    if (x > y) {
        float t = y / x;
        return x * hxMath::Sqrt(1.0f + t * t);
    }
    float t = x / y;
    return y * hxMath::Sqrt(1.0f + t * t);
}

// w is the square root of (|z| + |re|) / 2, computed without squaring the parts. It is the real
// part of the result when re is not negative, else the size of the imaginary part, which takes the
// sign of im. For -3 + 4i, w is 2 and the result 1 + 2i.
hxComplex hxComplex::Sqrt() const {
    if (re == 0.0f && im == 0.0f) {
        return hxComplex(0.0f, 0.0f);
    }
    float x = hxMath::Fabs(re);
    float y = hxMath::Fabs(im);
    float w;
    if (x >= y) {
        float t = y / x;
        w = hxMath::Sqrt(x) * hxMath::Sqrt(0.5f * (1.0f + hxMath::Sqrt(1.0f + t * t)));
    } else {
        float t = x / y;
        w = hxMath::Sqrt(y) * hxMath::Sqrt(0.5f * (t + hxMath::Sqrt(1.0f + t * t)));
    }
    if (w == 0.0f) {
        return hxComplex(0.0f, 0.0f);
    }
    if (re >= 0.0f) {
        return hxComplex(w, 0.5f * im / w);
    }
    return hxComplex(0.5f * y / w, im >= 0.0f ? w : -w);
}

// ---------------------------------------------------------------------------------------
// Storage: whole multiples of four floats from the aligned allocator, never shrinking.

void hxPolynomial::Resize(int newDegree, bool keep) {
    // Room for newDegree + 1 coefficients, rounded up to a multiple of four: degree 3 takes 4
    // floats, degree 4 takes 8. Coefficients not copied from the old storage stay unset, so the
    // caller has to write them.
    int needed = (newDegree + 1 + 3) & ~3;
    if (needed > allocated) {
        float* storage = static_cast<float*>(MemoryAllocAligned(static_cast<size_t>(needed) * sizeof(float),
                                                                MEMORY_TAG_MATH));
        if (keep && coefficient != nullptr && degree >= 0) {
            std::memcpy(storage, coefficient, static_cast<size_t>(degree + 1) * sizeof(float));
        }
        MemoryFreeAligned(coefficient);
        coefficient = storage;
        allocated = needed;
    }
    degree = newDegree;
}

hxPolynomial::hxPolynomial(int d) {
    Resize(d, false);
    for (int i = 0; i <= d; i++) {
        coefficient[i] = 0.0f;
    }
}

hxPolynomial::hxPolynomial(float a, float b) {
    Resize(1, false);
    coefficient[0] = a;
    coefficient[1] = b;
}

hxPolynomial::hxPolynomial(float a, float b, float c) {
    Resize(2, false);
    coefficient[0] = a;
    coefficient[1] = b;
    coefficient[2] = c;
}

hxPolynomial::hxPolynomial(float a, float b, float c, float d) {
    Resize(3, false);
    coefficient[0] = a;
    coefficient[1] = b;
    coefficient[2] = c;
    coefficient[3] = d;
}

hxPolynomial::hxPolynomial(float a, float b, float c, float d, float e) {
    Resize(4, false);
    coefficient[0] = a;
    coefficient[1] = b;
    coefficient[2] = c;
    coefficient[3] = d;
    coefficient[4] = e;
}

// The member initialisers have already set degree -1 and no storage, so assignment finds a valid
// empty object to fill.
hxPolynomial::hxPolynomial(const hxPolynomial& p) { *this = p; }

hxPolynomial& hxPolynomial::operator=(const hxPolynomial& p) {
    if (this == &p) {
        return *this;
    }
    // An empty source may have no array to copy from. The storage held here is kept for a later
    // Resize.
    if (p.degree < 0) {
        degree = p.degree;
        return *this;
    }
    Resize(p.degree, false);
    std::memcpy(coefficient, p.coefficient, static_cast<size_t>(degree + 1) * sizeof(float));
    return *this;
}

hxPolynomial::~hxPolynomial() { MemoryFreeAligned(coefficient); }

const char* hxPolynomial::ToString(int precision) const {
    if (degree < 0) {
        return "";
    }
    return hxStr::FormatFloatArray(coefficient, degree + 1, precision);
}

// ---------------------------------------------------------------------------------------
// Closed forms

namespace {

// The monic coefficients a[0] .. a[n - 1] of a polynomial of degree n.
void MakeMonic(const float* coefficient, int n, float* a) {
    float lead = coefficient[n];
    if (lead == 1.0f) {
        for (int i = 0; i < n; i++) {
            a[i] = coefficient[i];
        }
        return;
    }
    // The leading coefficient must not be 0. For 3 + 4x - 5x^2 the inverse is -0.2, giving a[0] =
    // -0.6 and a[1] = -0.8.
    float inverse = 1.0f / lead;
    for (int i = 0; i < n; i++) {
        a[i] = coefficient[i] * inverse;
    }
}

// Solves x^2 + a1 x + a0, the smaller root first. A double root is reported once, whereas
// CubicRoots writes a repeated root again.
int QuadraticRoots(float a1, float a0, float* roots) {
    float disc = a1 * a1 - 4.0f * a0;
    if (disc > 0.0f) {
        float s = hxMath::Sqrt(disc);
        roots[0] = (-a1 - s) * 0.5f;
        roots[1] = (s - a1) * 0.5f;
        return 2;
    }
    if (disc < 0.0f) {
        return 0;
    }
    // Exactly 0 (or not a number): one root.
    roots[0] = -a1 * 0.5f;
    return 1;
}

// x^3 + a x^2 + b x + c; with firstOnly, stops after the first root.
int CubicRoots(float a, float b, float c, float* roots, bool firstOnly) {
    // Substituting x = t - a / 3 removes the square term and leaves t^3 + p t + q. Each root of
    // that is moved back by offset.
    float offset = a / 3.0f;
    float q = (2.0f * a * a * a - 9.0f * a * b + 27.0f * c) * 0.037037037f;
    float p = (3.0f * b - a * a) / 3.0f;
    float disc = q * q / 4.0f + p * p * p / 27.0f;
    float h = q / 2.0f;
    if (disc < 0.0f) {
        // Three real roots.
        float r = hxMath::Sqrt(-p / 3.0f);
        // The angle form avoids complex cube roots. theta lies between 0 and a third of pi, so the
        // first root is the largest. For x^3 + 4x^2 + 3x - 2 the roots come out as about 0.414,
        // -2.414 and -2, which is not sorted.
        float theta = std::atan2(hxMath::Sqrt(-disc), -h) / 3.0f;
        float ct = std::cos(theta);
        float st = std::sin(theta);
        roots[0] = 2.0f * r * ct - offset;
        if (firstOnly) {
            return 1;
        }
        roots[1] = -r * (ct + hxMath::SQRT_THREE * st) - offset;
        roots[2] = -r * (ct - hxMath::SQRT_THREE * st) - offset;
        return 3;
    }
    if (disc > 0.0f) {
        float s = hxMath::Sqrt(disc);
        // Cardano's formula for the single real root. With p = 0 and q = -8, h is -4 and s is 4,
        // so the cube roots of 8 and 0 add up to 2.
        roots[0] = CubeRoot(s - h) + CubeRoot(-h - s) - offset;
        return 1;
    }
    // A repeated root: x^3 - 3x + 2 has h = 1 and f = -1, giving -2, 1 and 1. A triple root has f
    // = 0 and all three equal -offset.
    float f = h >= 0.0f ? -CubeRoot(h) : CubeRoot(-h);
    roots[0] = 2.0f * f - offset;
    if (firstOnly) {
        return 1;
    }
    roots[1] = -f - offset;
    roots[2] = -f - offset;
    return 3;
}

// x^4 + a x^3 + b x^2 + c x + d through the resolvent cubic.
int QuarticRoots(float a, float b, float c, float d, float* roots) {
    float r2 = -b;
    float r1 = a * c - 4.0f * d;
    float r0 = 4.0f * b * d - a * a * d - c * c;
    float y;
    // y is a single float, so firstOnly must stay true; the full solve would write two more roots
    // past it.
    CubicRoots(r2, r1, r0, &y, true);

    // The resolvent root splits the quartic into two quadratics whose root pairs are centred R / 2
    // either side of -a / 4. For x^4 - 5x^2 + 4, y is 4 and R is 3, D and E are 1, and the roots
    // are 2, 1, -1 and -2.
    float R2 = a * a / 4.0f - b + y;
    if (R2 < 0.0f) {
        return 0;
    }
    int count = 0;
    float quarterA = -a / 4.0f;
    if (R2 > 0.0f) {
        float R = hxMath::Sqrt(R2);
        float T = 3.0f * a * a / 4.0f - R2 - 2.0f * b;
        float U = (4.0f * a * b - 8.0f * c - a * a * a) / (4.0f * R);
        float D2 = T + U;
        float E2 = T - U;
        if (D2 >= 0.0f) {
            float D = hxMath::Sqrt(D2);
            roots[count++] = quarterA + (R + D) / 2.0f;
            roots[count++] = quarterA + (R - D) / 2.0f;
        }
        if (E2 >= 0.0f) {
            float E = hxMath::Sqrt(E2);
            roots[count++] = quarterA + (E - R) / 2.0f;
            roots[count++] = quarterA - (R + E) / 2.0f;
        }
        return count;
    }
    // U divides by R, so R2 equal to 0 needs this separate form. For x^4 - 1, y is 0, V is 4 and W
    // is 4; D2 = 4 gives 1 and -1, while E2 = -4 adds nothing.
    float V = y * y - 4.0f * d;
    if (V < 0.0f) {
        return 0;
    }
    float W = 2.0f * hxMath::Sqrt(V);
    float D2 = 3.0f * a * a / 4.0f - 2.0f * b + W;
    float E2 = 3.0f * a * a / 4.0f - 2.0f * b - W;
    if (D2 >= 0.0f) {
        float D = hxMath::Sqrt(D2);
        roots[count++] = quarterA + D / 2.0f;
        roots[count++] = quarterA - D / 2.0f;
    }
    if (E2 >= 0.0f) {
        float E = hxMath::Sqrt(E2);
        roots[count++] = quarterA + E / 2.0f;
        roots[count++] = quarterA - E / 2.0f;
    }
    return count;
}

}  // namespace

// The order depends on the degree: ascending for 2 and from 5 up, but in formula order for 3 and
// 4. Callers must use the returned count and not expect sorted or distinct values.
int hxPolynomial::GetRealRoots(float* roots) const {
    float a[4];
    switch (degree) {
        case -1:
        case 0:
            return 0;
        case 1:
            roots[0] = -coefficient[0] / coefficient[1];
            return 1;
        case 2:
            MakeMonic(coefficient, 2, a);
            return QuadraticRoots(a[1], a[0], roots);
        case 3:
            MakeMonic(coefficient, 3, a);
            return CubicRoots(a[2], a[1], a[0], roots, false);
        case 4:
            MakeMonic(coefficient, 4, a);
            return QuarticRoots(a[3], a[2], a[1], a[0], roots);
        default: {
            ComplexScratch scratch(degree);
            hxComplex* complexRoots = scratch.Get();
            GetComplexRoots(complexRoots);
            int count = 0;
            for (int i = 0; i < degree; i++) {
                // The root finder sets small imaginary parts to exactly 0.
                if (complexRoots[i].im == 0.0f) {
                    roots[count++] = complexRoots[i].re;
                }
            }
            return count;
        }
    }
}

int hxPolynomial::GetComplexRoots(hxComplex* roots) const {
    int m = degree;
    if (m <= 0) {
        return m < 0 ? 0 : m;
    }
    ComplexScratch scratch(m + 1);
    hxComplex* a = scratch.Get();
    for (int i = 0; i <= m; i++) {
        a[i] = hxComplex(coefficient[i], 0.0f);
    }
    // Deflation: find a root, divide it out, go on with the lower degree.
    for (int j = m; j >= 1; j--) {
        hxComplex x(0.0f, 0.0f);
        LaguerreRoot(a, j, x);
        // Dropping a relatively tiny imaginary part lets a real root leave a real quotient real
        // when it is divided out.
        if (hxMath::Fabs(x.im) < 2e-6f * hxMath::Fabs(x.re)) {
            x.im = 0.0f;
        }
        roots[j - 1] = x;
        // Synthetic division in place: a[0] to a[j - 1] become the quotient and the remainder left
        // in b is dropped. Dividing 2 - 3x + x^2 by the root 1 leaves -2 and 1, that is x - 2.
        hxComplex b = a[j];
        for (int k = j - 1; k >= 0; k--) {
            hxComplex t = a[k];
            a[k] = b;
            b = x * b + t;
        }
    }
    // Polishing against the undeflated polynomial.
    for (int i = 0; i <= m; i++) {
        // The division overwrote a, so it is loaded again. Each deflated root carries the rounding
        // of those before it, and starting from it on the full polynomial removes that drift.
        a[i] = hxComplex(coefficient[i], 0.0f);
    }
    for (int j = 0; j < m; j++) {
        LaguerreRoot(a, m, roots[j]);
    }
    // Insertion sort by real part; equal real parts keep their order.
    for (int j = 1; j < m; j++) {
        hxComplex x = roots[j];
        int i = j - 1;
        while (i >= 0 && roots[i].re > x.re) {
            roots[i + 1] = roots[i];
            i--;
        }
        roots[i + 1] = x;
    }
    return m;
}

int hxPolynomial::LaguerreRoot(const hxComplex* a, int m, hxComplex& x) {
    // Fractional steps that break limit cycles every tenth iteration.
    static const float frac[] = {0.0f, 0.5f, 0.25f, 0.75f, 0.13f, 0.38f, 0.62f, 0.88f, 1.0f};
    const int maxIterations = 80;
    for (int iter = 1; iter <= maxIterations; iter++) {
        hxComplex b = a[m];
        float err = b.Abs();
        hxComplex d(0.0f, 0.0f);
        hxComplex f(0.0f, 0.0f);
        float abx = x.Abs();
        // One Horner pass yields the value in b, the first derivative in d and half the second
        // derivative in f, hence the factor 2 in h. err tracks the rounding to expect in b, so the
        // stop test scales with the terms.
        for (int k = m - 1; k >= 0; k--) {
            f = x * f + d;
            d = x * d + b;
            b = x * b + a[k];
            err = b.Abs() + abx * err;
        }
        if (b.Abs() < err * 1e-6f) {
            return iter;
        }
        hxComplex g = d / b;
        hxComplex g2 = g * g;
        hxComplex h = g2 - (f * 2.0f) / b;
        hxComplex sq = ((h * static_cast<float>(m) - g2) * static_cast<float>(m - 1)).Sqrt();
        hxComplex gp = g + sq;
        hxComplex gm = g - sq;
        float abp = gp.Abs();
        float abm = gm.Abs();
        // Of the two possible denominators the larger is kept, which gives the shorter step and
        // avoids cancellation.
        if (abp < abm) {
            gp = gm;
        }
        hxComplex dx;
        if ((abp > abm ? abp : abm) > 0.0f) {
            dx = static_cast<float>(m) / gp;
        } else {
            // Both denominators vanish, as for z^3 + 1 at x = 0, so no Laguerre step exists. The
            // substitute has length 1 + |x| and a direction that turns with iter.
            float step = std::exp(std::log(1.0f + abx));
            dx = hxComplex(std::cos(static_cast<float>(iter)), std::sin(static_cast<float>(iter))) * step;
        }
        hxComplex x1 = x - dx;
        if (x == x1) {
            return iter;
        }
        // Iteration 10 takes half the step through frac[1], and iteration 80 reads frac[8], the
        // last entry. Raising maxIterations needs a longer table.
        if (iter % 10) {
            x = x1;
        } else {
            x = x - dx * frac[iter / 10];
        }
    }
    return maxIterations + 1;
}

void hxPolynomial::Test() {
    // Both arrays have room for four roots, so a polynomial tried here may not exceed degree 4.
    float roots[4];
    hxComplex complexRoots[4];
    hxPolynomial(4.0f, -5.0f).GetRealRoots(roots);
    hxPolynomial(3.0f, 4.0f, -5.0f).GetRealRoots(roots);
    hxPolynomial(-2.0f, 3.0f, 4.0f, 1.0f).GetRealRoots(roots);
    hxPolynomial(-2.0f, 3.0f, 4.0f, 5.0f).GetRealRoots(roots);
    hxPolynomial(1.0f, 2.0f, 3.0f, 4.0f, -5.0f).GetRealRoots(roots);
    hxPolynomial(-2.0f, 3.0f, 4.0f, 1.0f).GetComplexRoots(complexRoots);
    hxPolynomial(-2.0f, 3.0f, 4.0f, 5.0f).GetComplexRoots(complexRoots);
}
