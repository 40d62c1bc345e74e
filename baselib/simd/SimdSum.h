// The four-sum accumulation that the generic float dot product and the generic solvers share:
// four double partial sums, so that consecutive additions do not wait on each other.
#pragma once

// Sums the products a[k]*b[k] (each rounded to float) for k < count, count >= 4, taking whole
// blocks of blockSize products after the first four and the rest from the last down.
inline double hxFourSumProducts(const float* a, const float* b, int count, int blockSize) {
    double s[4] = {a[0] * b[0], a[1] * b[1], a[2] * b[2], a[3] * b[3]};
    int k = 4;
    for (; k + blockSize <= count; k += blockSize) {
        for (int j = 0; j < blockSize; j++) {
            s[(k + j) & 3] += static_cast<double>(a[k + j] * b[k + j]);
        }
    }
    // The j-th remaining product from the lowest goes to S2, S1, S0, S3, S2, S1, S0.
    static const int tailSum[7] = {2, 1, 0, 3, 2, 1, 0};
    for (int j = count - k - 1; j >= 0; j--) {
        s[tailSum[j]] += static_cast<double>(a[k + j] * b[k + j]);
    }
    return s[0] + (s[1] + (s[2] + s[3]));
}
