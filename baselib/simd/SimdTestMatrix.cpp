// SIMD checks of the arbitrary-size matrix operations and of the joint operations.
#include "baselib/geometry/Joint.h"
#include "baselib/math/Angles.h"
#include "baselib/math/MatX.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/VecX.h"
#include "baselib/simd/SimdTestCase.h"

#include <cstring>
#include <vector>

using namespace hxSIMDTestDetail;

namespace {

// The length is taken from a, so b must hold at least as many values.
bool DiffersVec(const hxVecX& a, const hxVecX& b, float tolerance) {
    return DiffersAny(a.ToFloatPtr(), b.ToFloatPtr(), a.GetSize(), tolerance);
}

// Compares rows * columns floats as one flat run, so both matrices need the same shape for element
// i to mean the same place in each.
bool DiffersMat(const hxMatX& a, const hxMatX& b, float tolerance) {
    return DiffersAny(a.ToFloatPtr(), b.ToFloatPtr(), a.GetNumRows() * a.GetNumColumns(), tolerance);
}

// The rows and columns of a block's matrix for size N: a fixed 6 or N itself.
struct Shape {
    int rows;  // 0 means N
    int columns;
    // For n = 4, a Shape of {0, 6} gives 4 rows and 6 columns, while {6, 0} gives 6 rows and 4
    // columns.
    int Rows(int n) const { return rows == 0 ? n : rows; }
    int Columns(int n) const { return columns == 0 ? n : columns; }
};

// One group of six sizes, N = 1 to 6, printed under a common banner.
struct VectorBlock {
    const char* banner;
    Shape m;
    const char* word;  // formatted with N for every conversion
};

using MatVecOp = void (hxSIMDProcessor::*)(hxVecX&, const hxMatX&, const hxVecX&);

// Runs one matrix-by-vector member of the processor over the blocks. The member pointer lets the
// plain, adding and transposed forms share this loop, with the same v and the same seed for each
// matrix.
void CheckMatrixVector(MatVecOp op, const VectorBlock* blocks, int numBlocks) {
    hxVecX v(6);
    for (int i = 0; i < 6; i++) {
        v[i] = static_cast<float>(i + 1);
    }
    // Both vectors keep six entries whatever N is, and the comparison covers all six. Entries that
    // an operation does not write are zero on both sides.
    hxVecX dst(6);
    hxVecX ref;
    hxMatX m;
    for (int b = 0; b < numBlocks; b++) {
        Print(blocks[b].banner);
        for (int n = 1; n <= 6; n++) {
            // The fixed seed makes the matrix of a given shape repeatable from one test run to the
            // next.
            m.Random(blocks[b].m.Rows(n), blocks[b].m.Columns(n), RANDOM_SEED, -10.0f, 10.0f);
            // Clearing dst before each run matters for the adding forms, where the runs would
            // otherwise pile up products. For the tested processor it also wipes the reference
            // result, so ref = dst has to come first, in the step between the two timings. The
            // format gets n three times, and a word with fewer conversions ignores the rest.
            RunCase(FormatTemp(blocks[b].word, n, n, n), 1, [&](int) { dst.Zero(); },
                    [&](hxSIMDProcessor* s, int) { (s->*op)(dst, m, v); }, [&] { ref = dst; },
                    [&] { return DiffersVec(dst, ref, 1e-5f); });
        }
    }
}

// Two operand shapes and the largest N of the block, which differs from block to block.
struct MatrixBlock {
    const char* banner;
    Shape a;
    Shape b;
    int lastN;
    const char* word;
};

// Multiplies a by b, or the transpose of a by b, for N from 1 to lastN. Both processors write to
// the one dst, so the reference result is copied to ref before the tested runs start.
void CheckMatrixMatrix(bool transposeFirst, const MatrixBlock* blocks, int numBlocks) {
    hxMatX a, b, dst, ref;
    for (int k = 0; k < numBlocks; k++) {
        const MatrixBlock& block = blocks[k];
        Print(block.banner);
        for (int n = 1; n <= block.lastN; n++) {
            a.Random(block.a.Rows(n), block.a.Columns(n), RANDOM_SEED, -10.0f, 10.0f);
            b.Random(block.b.Rows(n), block.b.Columns(n), RANDOM_SEED, -10.0f, 10.0f);
            // Transposing a swaps its sides, so the result takes its rows from the columns of a.
            // For Nx6 * NxN with n = 2, a is 2x6, b is 2x2 and dst must be 6x2.
            dst.SetSize(transposeFirst ? a.GetNumColumns() : a.GetNumRows(), b.GetNumColumns());
            RunCase(FormatTemp(block.word, n, n, n), 1, [](int) {},
                    [&](hxSIMDProcessor* s, int) {
                        if (transposeFirst) {
                            s->MatX_TransMultiplyMatX(dst, a, b);
                        } else {
                            s->MatX_MultiplyMatX(dst, a, b);
                        }
                    },
                    [&] { ref = dst; }, [&] { return DiffersMat(dst, ref, 1e-4f); });
        }
    }
}

// In these shapes a 0 stands for N, so N_BY_6 is {0, 6} and not a matrix without rows.
const Shape N_BY_N = {0, 0};
const Shape N_BY_6 = {0, 6};
const Shape SIX_BY_N = {6, 0};
const Shape SIX_BY_6 = {6, 6};

}  // namespace

void CheckMatXMultiplyVecX() {
    const VectorBlock blocks[3] = {
        {"================= NxN * Nx1 ===================\n", N_BY_N, "MatX_MultiplyVecX %dx%d*%dx1"},
        {"================= Nx6 * 6x1 ===================\n", N_BY_6, "MatX_MultiplyVecX %dx6*6x1"},
        {"================= 6xN * Nx1 ===================\n", SIX_BY_N, "MatX_MultiplyVecX 6x%d*%dx1"},
    };
    CheckMatrixVector(&hxSIMDProcessor::MatX_MultiplyVecX, blocks, 3);
}

void CheckMatXMultiplyAddVecX() {
    const VectorBlock blocks[3] = {
        {"================= NxN * Nx1 ===================\n", N_BY_N, "MatX_MultiplyAddVecX %dx%d*%dx1"},
        {"================= Nx6 * 6x1 ===================\n", N_BY_6, "MatX_MultiplyAddVecX %dx6*6x1"},
        {"================= 6xN * Nx1 ===================\n", SIX_BY_N, "MatX_MultiplyAddVecX 6x%d*%dx1"},
    };
    CheckMatrixVector(&hxSIMDProcessor::MatX_MultiplyAddVecX, blocks, 3);
}

// The matrix is applied transposed: an Nx6 matrix takes N values of v and gives six results, a 6xN
// matrix takes six values and gives N.
void CheckMatXTransposeMulVecX() {
    const VectorBlock blocks[2] = {
        {"================= Nx6 * Nx1 ===================\n", N_BY_6, "MatX_TransposeMulVecX %dx6*%dx1"},
        {"================= 6xN * 6x1 ===================\n", SIX_BY_N, "MatX_TransposeMulVecX 6x%d*6x1"},
    };
    CheckMatrixVector(&hxSIMDProcessor::MatX_TransposeMulVecX, blocks, 2);
}

void CheckMatXTransposeMulAddVecX() {
    const VectorBlock blocks[2] = {
        {"================= Nx6 * Nx1 ===================\n", N_BY_6, "MatX_TransposeMulAddVecX %dx6*%dx1"},
        {"================= 6xN * 6x1 ===================\n", SIX_BY_N, "MatX_TransposeMulAddVecX 6x%d*6x1"},
    };
    CheckMatrixVector(&hxSIMDProcessor::MatX_TransposeMulAddVecX, blocks, 2);
}

// The inner sides must agree for each n: 6xN goes with Nx6, and Nx6 or 6x6 goes with 6xN. The last
// block runs up to 6, the others to 5.
void CheckMatXMultiplyMatX() {
    const MatrixBlock blocks[4] = {
        {"================= NxN * Nx6 ===================\n", N_BY_N, N_BY_6, 5, "MatX_MultiplyMatX %dx%d*%dx6"},
        {"================= 6xN * Nx6 ===================\n", SIX_BY_N, N_BY_6, 5, "MatX_MultiplyMatX 6x%d*%dx6"},
        {"================= Nx6 * 6xN ===================\n", N_BY_6, SIX_BY_N, 5, "MatX_MultiplyMatX %dx6*6x%d"},
        {"================= 6x6 * 6xN ===================\n", SIX_BY_6, SIX_BY_N, 6, "MatX_MultiplyMatX 6x6*6x%d"},
    };
    CheckMatrixMatrix(false, blocks, 4);
}

// Here the row counts of the two operands must agree, since the first one is transposed: Nx6 goes
// with NxN, and 6xN with 6x6.
void CheckMatXTransMultiplyMatX() {
    const MatrixBlock blocks[2] = {
        {"================= Nx6 * NxN ===================\n", N_BY_6, N_BY_N, 5, "MatX_TransMultiplyMatX %dx6*%dx%d"},
        {"================= 6xN * 6x6 ===================\n", SIX_BY_N, SIX_BY_6, 6, "MatX_TransMultiplyMatX 6x%d*6x6"},
    };
    CheckMatrixMatrix(true, blocks, 2);
}

namespace {

// Solves with the leading n x n part of one fixed matrix for n from 1 to 99, either as it stands
// or transposed. L and b stay the same for all sizes; x is resized to n, so the comparison covers
// exactly the n unknowns.
void CheckLowerTriangular(bool transposed) {
    Print(SEPARATOR);
    hxMatX L;
    L.Random(100, 100, 0, -1.0f, 1.0f);
    hxVecX b(100);
    b.Random(0, -1.0f, 1.0f);
    hxVecX x, ref;
    for (int n = 1; n < 100; n++) {
        x.SetSize(n);
        x.Zero();
        RunCase(FormatTemp(transposed ? "MatX_LowerTriangularSolveT %dx%d" : "MatX_LowerTriangularSolve %dx%d", n, n), 1,
                [](int) {},
                [&](hxSIMDProcessor* s, int) {
                    if (transposed) {
                        s->MatX_LowerTriangularSolveT(L, x.ToFloatPtr(), b.ToFloatPtr(), n);
                    } else {
                        s->MatX_LowerTriangularSolve(L, x.ToFloatPtr(), b.ToFloatPtr(), n, 0);
                    }
                },
                [&] {
                    // The copy must come before the clearing. Zeroing x gives the tested processor
                    // the same starting vector as the reference had and keeps the reference answer
                    // from being left in place as its result.
                    ref = x;
                    x.Zero();
                },
                [&] { return DiffersVec(x, ref, 1.0f); });
    }
}

}  // namespace

void CheckMatXLowerTriangularSolve() { CheckLowerTriangular(false); }

void CheckMatXLowerTriangularSolveT() { CheckLowerTriangular(true); }

// Factors the leading n x n part of one symmetric matrix for n from 1 to 63. Each processor has
// its own matrix and inverse diagonal, so no step is needed between the two timings.
void CheckMatXLDLTFactor() {
    Print(SEPARATOR);
    hxMatX b;
    b.Random(64, 64, 0, -1.0f, 1.0f);
    hxMatX a(64, 64);
    // The product of the transpose of b with b is symmetric, as an LDLT factorization needs. It is
    // formed once, by whichever processor is active, so both sides factor the same numbers.
    activeSIMD->MatX_TransMultiplyMatX(a, b, b);
    hxMatX work[2];
    hxVecX invDiag[2];
    for (int n = 1; n < 64; n++) {
        RunCase(FormatTemp("MatX_LDLTFactor %dx%d", n, n), 1,
                [&](int k) {
                    // The factorization works in place, so a second run without this copy would
                    // start from factors instead of from a. The copy is made outside the timed
                    // interval.
                    work[k] = a;
                    invDiag[k].Zero(64);
                },
                [&](hxSIMDProcessor* s, int k) { s->MatX_LDLTFactor(work[k], invDiag[k], n); }, [] {},
                [&] { return DiffersMat(work[0], work[1], 0.1f) || DiffersVec(invDiag[0], invDiag[1], 0.1f); });
    }
}

namespace {

// Three draws in the order pitch, yaw, roll, each in [-180, 180) degrees.
hxAngles RandomAngles(hxRandom& random) {
    hxAngles a;
    a.pitch = RandomSigned(random, 180.0f);
    a.yaw = RandomSigned(random, 180.0f);
    a.roll = RandomSigned(random, 180.0f);
    return a;
}

// Draws the rotation first and then the translation, six numbers for a joint. Changing the order
// changes the data of all later joints.
hxJointQuat RandomJointQuat(hxRandom& random) {
    hxJointQuat j;
    j.rotation = RandomAngles(random).ToQuat();
    for (int k = 0; k < 3; k++) {
        j.translation[k] = RandomSigned(random, 10.0f);
    }
    // Set so that the whole record has a defined value; the comparisons read just the rotation and
    // the translation.
    j.unused = 0.0f;
    return j;
}

// Row r holds column r of the angles' rotation, then translation r.
hxJointMat RandomJointMat(hxRandom& random, float translationScale) {
    hxMat3 m = RandomAngles(random).ToMat3();
    hxJointMat j;
    for (int r = 0; r < 3; r++) {
        // The first index of m becomes the column of j, so the rotation is stored transposed:
        // m[0][2] goes to j(2, 0).
        j(r, 0) = m[0][r];
        j(r, 1) = m[1][r];
        j(r, 2) = m[2][r];
    }
    for (int r = 0; r < 3; r++) {
        j(r, 3) = RandomSigned(random, translationScale);
    }
    return j;
}

// Compares joints first to last, both included, over the 12 floats of each 3x4 matrix.
bool DiffersJointMats(const std::vector<hxJointMat>& a, const std::vector<hxJointMat>& b, int first, int last) {
    for (int i = first; i <= last; i++) {
        if (DiffersAny(a[i].mat, b[i].mat, 12, 1e-4f)) {
            return true;
        }
    }
    return false;
}

// Runs the joint hierarchy operation, or its inverse, over a single chain in which each joint is
// the child of the one before. Joint 1024 thus depends on all the joints above it, which tests
// that parents are finished in the right order.
void CheckHierarchy(bool untransform) {
    // One more than COUNT because joint 0 is the root: the calls cover joints 1 to 1024, which are
    // the COUNT joints reported in the timing lines.
    constexpr int NUM = COUNT + 1;
    hxRandom random(RANDOM_SEED);
    std::vector<hxJointMat> joints(NUM);
    std::vector<int> parents(NUM);
    for (int j = 0; j < NUM; j++) {
        joints[j] = RandomJointMat(random, 2.0f);
        // The root gets parent -1. It lies outside the range passed to the processor, so that -1
        // does not have to serve as an index there.
        parents[j] = j - 1;
    }
    std::vector<hxJointMat> work[2] = {joints, joints};
    RunCase(untransform ? "UntransformJoints()" : "TransformJoints()", COUNT,
            [&](int k) { std::memcpy(work[k].data(), joints.data(), sizeof(hxJointMat) * NUM); },
            [&](hxSIMDProcessor* s, int k) {
                if (untransform) {
                    s->UntransformJoints(work[k].data(), parents.data(), 1, COUNT);
                } else {
                    s->TransformJoints(work[k].data(), parents.data(), 1, COUNT);
                }
            },
            [] {}, [&] { return DiffersJointMats(work[0], work[1], 1, COUNT); });
}

}  // namespace

// Blends 30 percent of the way from base towards blend, in place, and compares translations and
// rotations with separate tolerances.
void CheckBlendJoints() {
    hxRandom random(RANDOM_SEED);
    std::vector<hxJointQuat> base(COUNT), blend(COUNT);
    std::vector<int> index(COUNT);
    for (int i = 0; i < COUNT; i++) {
        base[i] = RandomJointQuat(random);
        blend[i] = RandomJointQuat(random);
        // The identity list selects each joint exactly once, in order.
        index[i] = i;
    }
    std::vector<hxJointQuat> work[2] = {base, base};
    // Restores the joints before each run, since a second run on blended joints would move them
    // further towards blend.
    RunCase("BlendJoints()", COUNT, [&](int k) { std::memcpy(work[k].data(), base.data(), sizeof(hxJointQuat) * COUNT); },
            [&](hxSIMDProcessor* s, int k) { s->BlendJoints(work[k].data(), blend.data(), 0.3f, index.data(), COUNT); },
            [] {},
            [&] {
                for (int i = 0; i < COUNT; i++) {
                    const hxJointQuat& a = work[0][i];
                    const hxJointQuat& b = work[1][i];
                    // Reads x, y, z and x, y, z, w as consecutive floats, which relies on the
                    // members lying next to each other in that order.
                    if (DiffersAny(&a.translation.x, &b.translation.x, 3, 0.001f) ||
                        DiffersAny(&a.rotation.x, &b.rotation.x, 4, 0.01f)) {
                        return true;
                    }
                }
                return false;
            });
}

// The input is shared and the outputs are separate, so the short form of RunCase, without a
// restore step, is enough.
void CheckConvertJointQuatsToJointMats() {
    hxRandom random(RANDOM_SEED);
    std::vector<hxJointQuat> joints(COUNT);
    for (int i = 0; i < COUNT; i++) {
        joints[i] = RandomJointQuat(random);
    }
    std::vector<hxJointMat> mats[2] = {std::vector<hxJointMat>(COUNT), std::vector<hxJointMat>(COUNT)};
    RunCase("ConvertJointQuatsToJointMats()", COUNT,
            [&](hxSIMDProcessor* s, int k) { s->ConvertJointQuatsToJointMats(mats[k].data(), joints.data(), COUNT); },
            [&] { return DiffersJointMats(mats[0], mats[1], 0, COUNT - 1); });
}

// Converts rotation matrices back to quaternions. As q and -q describe the same rotation but fail
// this comparison, a processor has to pick the same sign as the reference, not just an equivalent
// rotation.
void CheckConvertJointMatsToJointQuats() {
    hxRandom random(RANDOM_SEED);
    std::vector<hxJointMat> mats(COUNT);
    for (int i = 0; i < COUNT; i++) {
        mats[i] = RandomJointMat(random, 10.0f);
    }
    std::vector<hxJointQuat> quats[2] = {std::vector<hxJointQuat>(COUNT), std::vector<hxJointQuat>(COUNT)};
    RunCase("ConvertJointMatsToJointQuats()", COUNT,
            [&](hxSIMDProcessor* s, int k) { s->ConvertJointMatsToJointQuats(quats[k].data(), mats.data(), COUNT); },
            [&] {
                for (int i = 0; i < COUNT; i++) {
                    const hxJointQuat& a = quats[0][i];
                    const hxJointQuat& b = quats[1][i];
                    if (DiffersAny(&a.rotation.x, &b.rotation.x, 4, 1e-4f) ||
                        DiffersAny(&a.translation.x, &b.translation.x, 3, 1e-4f)) {
                        return true;
                    }
                }
                return false;
            });
}

void CheckTransformJoints() { CheckHierarchy(false); }

void CheckUntransformJoints() { CheckHierarchy(true); }
