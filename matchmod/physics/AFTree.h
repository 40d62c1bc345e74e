// hxAFTree: the bodies of one constraint tree in solving order (every body after its parent),
// and the tree operations of the linear-time primary solve.
#pragma once

#include "baselib/containers/List.h"
#include "baselib/math/MatX.h"
#include "baselib/math/Vector.h"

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
    void CalculateForces(float timeStep) const;
    void UpdateSubtreeAuxiliaryIndex() const;
    void DebugDraw(const hxVec4& color) const;

    hxList<hxAFBody*> sortedBodies;

private:
    void SortSubtree(hxAFBody* body);

    // The factoring's products, kept from step to step so a step allocates nothing.
    mutable hxMatX childIJ, K, KJ, reduction, product;
};
