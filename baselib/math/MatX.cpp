// hxMatX storage, the temporary pool, products, row and column surgery, plain updates and the
// property tests.
#include "baselib/math/MatX.h"

#include "baselib/math/Math.h"
#include "baselib/math/MatXRowSums.h"
#include "baselib/math/MatXTestSeam.h"
#include "baselib/simd/Simd.h"
#include "baselib/text/Str.h"

#include <cmath>
#include <cstring>

// Manages the storage of a run-time sized matrix and computes on it. A block is owned, borrowed
// from a caller or a slice of one static pool, and the release code tells these apart by address
// and by alloced. Products and transposes put their results in the pool when they fit, and the
// move constructor passes such a slice on without copying. The pool and its counters are shared by
// every matrix and have no lock, so temporaries must not be made on two threads at once. Rows are
// packed numColumns apart, so a change of width has to move the elements.
alignas(16) float hxMatX::tempPool[hxMatX::TEMP_POOL_FLOATS];
// First pool float not yet handed out. It only moves forward while temporaries live, so a slice
// given back early is not reused until the pool starts over.
int hxMatX::tempIndex = 0;
// Number of matrices whose mat points into the pool. A move leaves it alone, because one matrix
// gives up the slice as another takes it.
int hxMatX::tempLiveCount = 0;

namespace {
bool allowWideLanes = true;
}  // namespace

void hxMatXAllowWideLanes(bool allow) { allowWideLanes = allow; }
// The switch can only turn the wide loops off: without AVX the answer stays false whatever was
// allowed.
bool hxMatXWideLanes() { return allowWideLanes && hxHasAVX(); }

// The members start at their defaults, so SetSize allocates an owned block, and the copy of a pool
// temporary or of borrowed storage can outlive its source.
hxMatX::hxMatX(const hxMatX& other) {
    SetSize(other.numRows, other.numColumns);
    int n = numRows * numColumns;
    if (n > 0) std::memcpy(mat, other.mat, static_cast<size_t>(n) * sizeof(float));
}

hxMatX::hxMatX(hxMatX&& other) noexcept
    : numRows(other.numRows), numColumns(other.numColumns), alloced(other.alloced), mat(other.mat) {
    // The source is emptied so that its destructor finds a null mat and returns; otherwise the
    // block would be freed, or the pool slice counted down, twice.
    other.numRows = other.numColumns = other.alloced = 0;
    other.mat = nullptr;
}

// Owned blocks go back to the heap; a pool temporary only stops counting as live, and when the
// last one goes the pool starts over, so a live temporary is never handed out twice.
void hxMatX::ReleaseStorage() {
    if (mat == nullptr) return;
    // The address is tested first because a pool slice carries a positive alloced just as a heap
    // block does, and must not reach hxFreeFloats.
    if (InTempPool(mat)) {
        if (--tempLiveCount <= 0) {
            tempLiveCount = 0;
            tempIndex = 0;
        }
    } else if (alloced != -1) {
        hxFreeFloats(mat);
    }
    mat = nullptr;
    alloced = 0;
}


// When this matrix borrows its storage, SetSize keeps the pointer and the elements are written
// into the caller's block, which must have room for them.
hxMatX& hxMatX::operator=(const hxMatX& other) {
    if (this != &other) {
        SetSize(other.numRows, other.numColumns);
        int n = numRows * numColumns;
        if (n > 0) std::memcpy(mat, other.mat, static_cast<size_t>(n) * sizeof(float));
    }
    if (tempLiveCount == 0) tempIndex = 0;
    return *this;
}

// The old block goes first, so the two are never held together. SetSize, the caller, sets the
// dimensions afterwards.
void hxMatX::Reallocate(int c) {
    ReleaseStorage();
    mat = hxAllocFloats(c);
    alloced = c;
}

// Keeps the elements common to the old and new shape at their row and column. Without makeZero the
// added elements hold whatever the storage held.
void hxMatX::Resize(int rows, int columns, bool makeZero) {
    int n = rows * columns;
    int c = hxRoundFloatCount(n);
    // Borrowed storage takes the in-place path whatever the size, as it cannot be replaced here;
    // the caller's block must already be large enough for the new shape.
    if (alloced >= c || alloced == -1) {
        int keepRows = numRows < rows ? numRows : rows;
        if (columns < numColumns) {
            // The new stride is shorter, so moving forward never overwrites an unread element.
            for (int j = 0; j < keepRows; j++) {
                std::memmove(mat + j * columns, mat + j * numColumns, static_cast<size_t>(columns) * sizeof(float));
            }
        } else if (columns > numColumns) {
            // A wider stride moves elements towards the end, so rows and columns run backwards.
            // From 2x2 to 2x3, the second row moves from floats 2 and 3 to floats 3 and 4: float 3
            // must be moved to 4 before float 2 lands on it.
            for (int j = keepRows - 1; j >= 0; j--) {
                if (makeZero) {
                    for (int k = columns - 1; k >= numColumns; k--) mat[j * columns + k] = 0.0f;
                }
                for (int k = numColumns - 1; k >= 0; k--) mat[j * columns + k] = mat[j * numColumns + k];
            }
        }
        // The added rows start at numRows * columns, already in the new stride, because the kept
        // rows have been moved by now.
        if (makeZero && rows > numRows) {
            std::memset(mat + numRows * columns, 0, static_cast<size_t>((rows - numRows) * columns) * sizeof(float));
        }
    } else {
        float* block = hxAllocFloats(c);
        if (makeZero) std::memset(block, 0, static_cast<size_t>(c) * sizeof(float));
        int keepRows = numRows < rows ? numRows : rows;
        int keepColumns = numColumns < columns ? numColumns : columns;
        for (int j = 0; j < keepRows; j++) {
            std::memcpy(block + j * columns, mat + j * numColumns, static_cast<size_t>(keepColumns) * sizeof(float));
        }
        // Released only after the copy, which still reads the old block.
        ReleaseStorage();
        mat = block;
        alloced = c;
    }
    numRows = rows;
    numColumns = columns;
    ZeroSpare();
}

// The -1 in alloced marks the block as the caller's, so it is never freed here. ZeroSpare may
// write up to three floats past the last element: a 3x3 matrix needs room for 12 floats, not 9.
void hxMatX::SetData(int rows, int columns, float* data) {
    ReleaseStorage();
    mat = data;
    alloced = -1;
    numRows = rows;
    numColumns = columns;
    ZeroSpare();
}

// Takes the next free slice of the pool. The elements are not cleared, and the size taken is the
// rounded count, so that the next slice starts on a rounded boundary too.
void hxMatX::SetTempSize(int rows, int columns) {
    int c = hxRoundFloatCount(rows * columns);
    // Giving back the matrix's own slice first may empty the pool and so make room for the new
    // one.
    ReleaseStorage();
    if (tempLiveCount == 0) tempIndex = 0;
    if (c > 0 && c <= TEMP_POOL_FLOATS - tempIndex) {
        mat = tempPool + tempIndex;
        tempIndex += c;
        tempLiveCount++;
    } else {
        // Too large for the pool or no room beside the live temporaries: an owned block.
        mat = hxAllocFloats(c);
    }
    alloced = c;
    numRows = rows;
    numColumns = columns;
    ZeroSpare();
}

void hxMatX::Zero() {
    int n = numRows * numColumns;
    if (n > 0) std::memset(mat, 0, static_cast<size_t>(n) * sizeof(float));
}

const char* hxMatX::ToString(int precision) const {
    return hxStr::FormatFloatArray(mat, numRows * numColumns, precision);
}

void hxMatX::Random(int seed, float lower, float upper) {
    hxRandom rnd(seed);
    float range = upper - lower;
    int n = numRows * numColumns;
    for (int i = 0; i < n; i++) mat[i] = lower + range * rnd.RandomFloat();
}

// A matrix that is not square gets ones until its shorter side ends.
void hxMatX::Identity() {
    Zero();
    for (int k = 0; k < numRows && k < numColumns; k++) mat[k * numColumns + k] = 1.0f;
}

// Needs numColumns equal to b.numRows, which is not checked. The result has the rows of this
// matrix and the columns of b.
hxMatX hxMatX::operator*(const hxMatX& b) const {
    hxMatX dst;
    dst.SetTempSize(numRows, b.numColumns);
    // Through the vector processor, whose long products sum in double: the same bits as every
    // other product of the same matrices. Before a processor is chosen, the plain loop.
    if (activeSIMD != nullptr) {
        activeSIMD->MatX_MultiplyMatX(dst, *this, b);
        return dst;
    }
    for (int i = 0; i < numRows; i++) {
        const float* row = mat + i * numColumns;
        for (int j = 0; j < b.numColumns; j++) {
            float sum = 0.0f;
            for (int k = 0; k < numColumns; k++) sum += row[k] * b.mat[k * b.numColumns + j];
            dst.mat[i * b.numColumns + j] = sum;
        }
    }
    return dst;
}

hxMatX hxMatX::Transpose() const {
    hxMatX dst;
    dst.SetTempSize(numColumns, numRows);
    for (int r = 0; r < numRows; r++) {
        for (int c = 0; c < numColumns; c++) dst.mat[c * numRows + r] = mat[r * numColumns + c];
    }
    // The local is returned by move or built in place, so the pool slice reaches the caller
    // without a copy.
    return dst;
}

// dst must not share storage with v: the plain loop stores dst.p[i] before later rows have read v.
void hxMatX::Multiply(hxVecX& dst, const hxVecX& v) const {
    if (activeSIMD != nullptr) {
        activeSIMD->MatX_MultiplyVecX(dst, *this, v);
        return;
    }
    for (int i = 0; i < numRows; i++) {
        const float* row = mat + i * numColumns;
        float sum = 0.0f;
        for (int j = 0; j < numColumns; j++) sum += row[j] * v.p[j];
        dst.p[i] = sum;
    }
}

// Multiplies by the transpose without forming it, walking down column j for element j of dst. Thus
// v needs numRows elements, and dst must again be separate storage.
void hxMatX::TransposeMultiply(hxVecX& dst, const hxVecX& v) const {
    if (activeSIMD != nullptr) {
        activeSIMD->MatX_TransposeMulVecX(dst, *this, v);
        return;
    }
    for (int j = 0; j < numColumns; j++) {
        float sum = 0.0f;
        for (int i = 0; i < numRows; i++) sum += mat[i * numColumns + j] * v.p[i];
        dst.p[j] = sum;
    }
}

hxMatX& hxMatX::SwapRows(int r1, int r2) {
    if (r1 != r2 && numColumns > 0) {
        size_t bytes = static_cast<size_t>(numColumns) * sizeof(float);
        // Room for one row on the stack; r1 equal to r2 is left out above, as memcpy must not be
        // given overlapping ranges.
        float* buffer = static_cast<float*>(HX_ALLOCA16(bytes));
        std::memcpy(buffer, mat + r1 * numColumns, bytes);
        std::memcpy(mat + r1 * numColumns, mat + r2 * numColumns, bytes);
        std::memcpy(mat + r2 * numColumns, buffer, bytes);
    }
    return *this;
}

// Moves the later rows up by one stride. The last row has nothing after it and only drops out of
// the count; the block keeps its size.
hxMatX& hxMatX::RemoveRow(int r) {
    int after = (numRows - r - 1) * numColumns;
    if (after > 0) {
        std::memmove(mat + r * numColumns, mat + (r + 1) * numColumns, static_cast<size_t>(after) * sizeof(float));
    }
    numRows--;
    ZeroSpare();
    return *this;
}

hxMatX& hxMatX::RemoveColumn(int c) {
    int stride = numColumns - 1;
    // Each stretch runs from after column c of one row to before column c of the next.
    for (int i = 0; i < numRows; i++) {
        float* dst = mat + i * stride;
        const float* src = mat + i * numColumns;
        // In row 0 the part before column c is already in place. Removing column 1 of a 2x3 matrix
        // moves float 2 to 1, then 3 to 2 and 5 to 3; going forward, no float is overwritten
        // before it is read.
        if (i > 0 && c > 0) std::memmove(dst, src, static_cast<size_t>(c) * sizeof(float));
        if (stride - c > 0) {
            std::memmove(dst + c, src + c + 1, static_cast<size_t>(stride - c) * sizeof(float));
        }
    }
    numColumns = stride;
    ZeroSpare();
    return *this;
}

hxMatX& hxMatX::RemoveRowColumn(int r) {
    RemoveRow(r);
    RemoveColumn(r);
    return *this;
}

// Each pass clears an element and its mirror image, so the matrix must be square.
void hxMatX::ZeroOutsideTriDiagonal() {
    for (int r = 0; r < numRows - 2; r++) {
        for (int j = r + 2; j < numColumns; j++) {
            mat[r * numColumns + j] = 0.0f;
            mat[j * numColumns + r] = 0.0f;
        }
    }
}

// Adds alpha * v * w' to the matrix; v has numRows elements and w numColumns.
void hxMatX::UpdateRankOne(const hxVecX& v, const hxVecX& w, float alpha) {
    for (int i = 0; i < numRows; i++) {
        float s = alpha * v.p[i];
        for (int j = 0; j < numColumns; j++) mat[i * numColumns + j] += s * w.p[j];
    }
}

void hxMatX::UpdateRankOneSymmetric(const hxVecX& v, float alpha) {
    for (int i = 0; i < numRows; i++) {
        float s = alpha * v.p[i];
        for (int j = 0; j < numColumns; j++) mat[i * numColumns + j] += s * v.p[j];
    }
}

// Element (r, r) lies on both the column and the row, so it receives v[r] + w[r].
void hxMatX::UpdateRowColumn(const hxVecX& v, const hxVecX& w, int r) {
    for (int i = 0; i < numRows; i++) mat[i * numColumns + r] += v.p[i];
    for (int j = 0; j < numColumns; j++) mat[r * numColumns + j] += w.p[j];
}

// Unlike the general form, the diagonal element receives v[r] once, which is why the loop leaves
// out i == r.
void hxMatX::UpdateRowColumnSymmetric(const hxVecX& v, int r) {
    for (int i = 0; i < numRows; i++) {
        if (i == r) continue;
        mat[i * numColumns + r] += v.p[i];
        mat[r * numColumns + i] += v.p[i];
    }
    mat[r * numColumns + r] += v.p[r];
}

// Resize has already raised the counts, so numRows - 1 is the new row. The corner comes from the
// last element of v; the last element of w, if there is one, is not read.
void hxMatX::UpdateIncrement(const hxVecX& v, const hxVecX& w) {
    Resize(numRows + 1, numColumns + 1, false);
    for (int i = 0; i < numRows; i++) mat[i * numColumns + numColumns - 1] = v.p[i];
    for (int j = 0; j < numColumns - 1; j++) mat[(numRows - 1) * numColumns + j] = w.p[j];
}

void hxMatX::UpdateIncrementSymmetric(const hxVecX& v) {
    Resize(numRows + 1, numColumns + 1, false);
    for (int i = 0; i < numRows - 1; i++) mat[i * numColumns + numColumns - 1] = v.p[i];
    for (int j = 0; j < numColumns; j++) mat[(numRows - 1) * numColumns + j] = v.p[j];
}

// An orthogonal matrix has orthonormal columns: the product of its transpose with itself is the
// identity, which is what the column dot products below compare.
bool hxMatX::IsOrthogonal(float epsilon) const {
    if (!IsSquare()) return false;
    for (int i = 0; i < numColumns; i++) {
        for (int j = 0; j < numColumns; j++) {
            // Starting at -1 on the diagonal makes the sum the deviation from the identity, so one
            // comparison serves both cases.
            float sum = (i == j) ? -1.0f : 0.0f;
            for (int k = 0; k < numRows; k++) sum += mat[k * numColumns + i] * mat[k * numColumns + j];
            if (std::fabs(sum) > epsilon) return false;
        }
    }
    return true;
}

bool hxMatX::IsOrthonormal(float epsilon) const {
    if (!IsOrthogonal(epsilon)) return false;
    for (int j = 0; j < numColumns; j++) {
        float sum = 0.0f;
        for (int k = 0; k < numRows; k++) sum += mat[k * numColumns + j] * mat[k * numColumns + j];
        if (std::fabs(sum - 1.0f) > epsilon) return false;
    }
    return true;
}

// True when no element off the diagonal exceeds epsilon; the diagonal itself may have any sign.
bool hxMatX::IsZMatrix(float epsilon) const {
    if (!IsSquare()) return false;
    for (int i = 0; i < numRows; i++) {
        for (int j = 0; j < numColumns; j++) {
            if (i != j && mat[i * numColumns + j] > epsilon) return false;
        }
    }
    return true;
}

// Tests that every principal minor is positive. Those without row 0 are minors of the submatrix;
// those with it are mat[0] times a minor of the Schur complement. Each size makes up to two calls
// of the next smaller size, so the cost doubles with every row.
bool hxMatX::IsPMatrix(float epsilon) const {
    if (!IsSquare()) return false;
    if (numRows == 0) return true;
    if (mat[0] <= epsilon) return false;
    if (numRows == 1) return true;

    int m = numRows - 1;
    // Heap, not stack: every level of the recursion keeps its minor alive, so stack blocks would
    // add up as n^3 floats.
    hxMatX sub;
    sub.SetSize(m, m);
    for (int i = 1; i < numRows; i++) {
        for (int j = 1; j < numColumns; j++) sub.mat[(i - 1) * m + j - 1] = mat[i * numColumns + j];
    }
    if (!sub.IsPMatrix(epsilon)) return false;

    // The Schur complement of the leading element holds the remaining principal minors.
    for (int i = 1; i < numRows; i++) {
        // For rows (1, 2) and (2, 1) the submatrix 1 passes, but f = 2 gives 1 - 2 * 2 = -3 here,
        // so the answer is false. The division is sound as mat[0] was found above epsilon, for an
        // epsilon of zero or more.
        float f = mat[i * numColumns] / mat[0];
        for (int j = 1; j < numColumns; j++) {
            sub.mat[(i - 1) * m + j - 1] = mat[i * numColumns + j] - f * mat[j];
        }
    }
    return sub.IsPMatrix(epsilon);
}
