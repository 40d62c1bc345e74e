// Shared helpers of the hxMatX factorisation tests: random test matrices and conversions to the
// Eigen types that serve as the reference.
#pragma once

#include "baselib/math/MatX.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <random>

namespace matx_oracle {

inline void FillRandom(hxMatX& m, int rows, int columns, uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    m.SetSize(rows, columns);
    for (int i = 0; i < rows * columns; i++) m.mat[i] = dist(gen);
}

inline void FillRandom(hxVecX& v, int n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    v.SetSize(n);
    for (int i = 0; i < n; i++) v.p[i] = dist(gen);
}

inline Eigen::MatrixXd ToEigen(const hxMatX& m) {
    Eigen::MatrixXd e(m.numRows, m.numColumns);
    for (int r = 0; r < m.numRows; r++)
        for (int c = 0; c < m.numColumns; c++) e(r, c) = m[r][c];
    return e;
}

inline Eigen::VectorXd ToEigen(const hxVecX& v) {
    Eigen::VectorXd e(v.size);
    for (int i = 0; i < v.size; i++) e(i) = v.p[i];
    return e;
}

inline hxMatX FromEigen(const Eigen::MatrixXd& e) {
    hxMatX m(static_cast<int>(e.rows()), static_cast<int>(e.cols()));
    for (int r = 0; r < m.numRows; r++)
        for (int c = 0; c < m.numColumns; c++) m[r][c] = static_cast<float>(e(r, c));
    return m;
}

// Symmetric positive definite: B B' / n plus the identity, comfortably conditioned.
inline hxMatX RandomSpd(int n, uint32_t seed) {
    hxMatX b;
    FillRandom(b, n, n, seed);
    Eigen::MatrixXd e = ToEigen(b);
    Eigen::MatrixXd a = e * e.transpose() / std::max(n, 1) + Eigen::MatrixXd::Identity(n, n);
    return FromEigen(a);
}

// Symmetric with eigenvalues of both signs, bounded away from zero (pivots stay moderate).
inline hxMatX RandomSymmetricIndefinite(int n, uint32_t seed) {
    hxMatX b;
    FillRandom(b, n, n, seed);
    Eigen::MatrixXd e = ToEigen(b);
    Eigen::MatrixXd a = (e + e.transpose()) * 0.25;
    for (int i = 0; i < n; i++) a(i, i) += (i % 2 == 0 ? 2.0 + n * 0.1 : -2.0 - n * 0.1);
    return FromEigen(a);
}

inline double MaxAbsDiff(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b) {
    if (a.size() == 0) return 0.0;
    return (a - b).cwiseAbs().maxCoeff();
}

// Copy with the strict upper triangle cleared: the factors there keep whatever A had.
inline Eigen::MatrixXd LowerPart(const hxMatX& m) {
    Eigen::MatrixXd e = ToEigen(m);
    return e.triangularView<Eigen::Lower>();
}

}  // namespace matx_oracle
