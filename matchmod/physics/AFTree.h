// hxAFTree: the bodies of one constraint tree in solving order (every body after its parent),
// and the tree operations of the linear-time primary solve.
#pragma once

#include "baselib/containers/List.h"
#include "baselib/math/MatX.h"
#include "baselib/math/Vector.h"

#include <cstdint>
#include <vector>

class hxAFBody;
class hxAFConstraint;

class hxAFTree {
public:
    // The root first, then each body's children in order before the children's own subtrees.
    void SortBodies();
    void Factor() const;
    // Solves the primary system for the right-hand sides in the solutions; auxiliaryIndex is 0
    // unless the solve is for that auxiliary row.
    void Solve(int auxiliaryIndex = 0) const;
    void Solve(int auxiliaryIndex, bool symmetry) const;
    // Records in the response slots the force a unit force along row of the constraint puts on
    // every body of the tree it reaches.
    void Response(const hxAFConstraint* constraint, int row, int auxiliaryIndex) const;
    // Response for up to RESPONSE_BATCH rows of rising auxiliary indexes in one sweep of the
    // tree, each row in its own lane: the same sums in the same order as Response, so the same
    // slots. Falls back to Response row by row where the factored blocks are not at hand.
    static constexpr int RESPONSE_BATCH = 16;
    // The rows a batch should take: sixteen where the processor has AVX-512 (one register),
    // eight elsewhere, where wider batches only cost more registers than they save sweeps.
    static int ResponseBatch();
    // A test may turn the sixteen-lane registers off, to see that narrower ones give the same
    // slots to the bit; on everywhere else.
    static void AllowWidestLanes(bool allow);
    void Responses(const hxAFConstraint* const* constraints, const int* rows, const int* auxiliaryIndexes,
                   int count) const;
    void CalculateForces(float timeStep) const;
    void UpdateSubtreeAuxiliaryIndex() const;
    void DebugDraw(const hxVec4& color) const;

    hxList<hxAFBody*> sortedBodies;

private:
    void SortSubtree(hxAFBody* body);

    // The factoring's products, kept from step to step so a step allocates nothing.
    mutable hxMatX reduction, product;

    // The factored blocks of each sorted body, transposed into rows of eight floats, so the
    // solve's products run four rows at a time in column order (see Solve).
    struct TransposedBlocks {
        alignas(16) float bodyInvI[6][8];   // the body's invI (6 x 6), for a body with children
        alignas(16) float bodyJ[6][8];      // the body's J (6 x n): n rows of 6
        alignas(16) float invI[6][8];       // its primary constraint's invI (n x n)
        alignas(16) float J[6][8];          // its primary constraint's J (n x 6): 6 rows of n
    };
    void TransposeBlocks() const;
    void SolveDownTransposed(int auxiliaryIndex, bool symmetry) const;
    mutable hxList<TransposedBlocks> transposed;
    mutable bool blocksValid = false;

    // For the batched responses: each sorted body's parent and children as sorted positions.
    int SortedIndex(const hxAFBody* body) const;
    mutable hxList<int> parentIndex, childFirst, childIndex;
    // The count of sorted bodies the places above were found for; -1 until they are.
    mutable int placesFor = -1;
};
