// hxLCP: solvers of the bounded linear complementarity problem A x - b = w with lo <= x <= hi,
// one for any square matrix and one for symmetric matrices, behind one abstract class.
#pragma once

class hxCVar;
class hxMatX;
class hxVecX;

// Whether the solvers report the variables they gave up and the iteration limit: the library's
// one console variable, a static record registered with those of the deliverable it is linked into.
extern hxCVar lcp_showFailures;

// Rows a solve asks for once their bounds are known: the rows of the variables with a box index
// and a bound. Their bounds scale with the force of another variable, and one whose bounds come
// out both zero takes no force, so its row is never read: the caller builds only the rows asked
// for. The matrix must be symmetric, each row standing for its column.
class hxLCP_RowSource {
public:
    virtual ~hxLCP_RowSource() = default;
    // Row rows[i] (rising, on-demand) added into out[i] (n floats, caller's columns), zero but in
    // the later asked rows' columns: those entries are taken from the later rows, and may be left.
    virtual void FillRows(const int* rows, int count, float* const* out, int n) = 0;
};

class hxLCP {
public:
    // The caller owns the solver and deletes it through the virtual destructor.
    static hxLCP* AllocSquare();
    static hxLCP* AllocSymmetric();

    virtual ~hxLCP() = default;

    // Every variable ends at its lower bound (w >= 0), its upper bound (w <= 0) or clamped in
    // between (w = 0). A bound of exactly -1e30 or +1e30 is no bound; a variable with neither is
    // solved directly. boxIndex (n ints or null): a value k >= 0 makes this variable's bounds
    // factors of |x[k]|, k naming a variable without a box index.
    //
    // The matrix (n rows, at least n columns) is used in place: its columns are reordered while
    // solving and put back before Solve returns. x must hold n elements; b, lo and hi too.
    // True: x holds the solution (also when the iteration limit stopped the solve). False: the
    // factorisation of the unbounded variables met a zero pivot (x is untouched), an update of
    // it did (x then holds the partial solution, 0 from the stopped variable on), or a box index
    // was outside 0..n-1 (nothing is touched).
    virtual bool Solve(hxMatX& matrix, hxVecX& x, const hxVecX& b, const hxVecX& lo, const hxVecX& hi,
                       const int* boxIndex = nullptr) = 0;
    // As Solve, the on-demand rows (those of box-indexed variables with a bound) taken from
    // rows: the caller leaves their columns in the other rows zero; the rows themselves may hold
    // anything, as each is either written from rows wherever it is read or never read. The
    // matrix is scratch then: its columns are not put back.
    virtual bool Solve(hxMatX& matrix, hxVecX& x, const hxVecX& b, const hxVecX& lo, const hxVecX& hi,
                       const int* boxIndex, hxLCP_RowSource& rows) = 0;

    virtual void SetMaxIterations(int max) { maxIterations = max; }
    virtual int GetMaxIterations() { return maxIterations; }

protected:
    hxLCP() = default;

    // Pivoting steps that one bounded variable may take within one solve.
    int maxIterations = 32;
};
