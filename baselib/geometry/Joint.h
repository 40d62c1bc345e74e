// hxJointQuat and hxJointMat: one skeleton joint's pose as quaternion and translation or as
// a 3x4 matrix, and hxJointWeight, one joint's influence on a skinned vertex.
#pragma once

#include "baselib/math/Quat.h"
#include "baselib/math/Vector.h"

#include <cstddef>
#include <cstdint>

// Both forms are 16-byte aligned: vector code reads whole joints at a time.
class alignas(16) hxJointQuat {
public:
    hxQuat rotation;
    hxVec3 translation;
    // Keeps arrays at an eight-float stride for vector code; read by nothing.
    float unused;
};

// Three rows of four, row after row: columns 0 to 2 hold the transpose of hxQuat::ToMat3,
// column 3 the translation; the fourth row is taken as (0, 0, 0, 1).
class alignas(16) hxJointMat {
public:
    float mat[12];

    float operator()(int row, int column) const { return mat[row * 4 + column]; }
    float& operator()(int row, int column) { return mat[row * 4 + column]; }

    void SetRotation(const hxQuat& q);
    void SetTranslation(const hxVec3& t) { mat[3] = t.x; mat[7] = t.y; mat[11] = t.z; }
    hxVec3 GetTranslation() const { return hxVec3(mat[3], mat[7], mat[11]); }
    // Transforms a point (each row dotted with (x, y, z, 1)).
    hxVec3 operator*(const hxVec3& p) const {
        return hxVec3(mat[0] * p.x + mat[1] * p.y + mat[2] * p.z + mat[3],
                      mat[4] * p.x + mat[5] * p.y + mat[6] * p.z + mat[7],
                      mat[8] * p.x + mat[9] * p.y + mat[10] * p.z + mat[11]);
    }

    // The rotation part must be orthonormal for a unit quaternion; the rotation has w > 0
    // when the trace is positive, otherwise its largest component is positive.
    hxJointQuat ToJointQuat() const;
};

// Written by the mesh loader; a vertex's records are consecutive.
struct hxJointWeight {
    float weight;
    int32_t jointOffset;       // joint number * sizeof(hxJointMat)
    int32_t nextVertexOffset;  // bytes to the next vertex's first record; 12 on a vertex's last
};

// Arrays of these go to vector code and the skinning loops by fixed strides and offsets.
static_assert(sizeof(hxJointQuat) == 32 && offsetof(hxJointQuat, translation) == 16);
static_assert(sizeof(hxJointMat) == 48);
static_assert(alignof(hxJointQuat) == 16 && alignof(hxJointMat) == 16);
static_assert(sizeof(hxJointWeight) == 12 && offsetof(hxJointWeight, jointOffset) == 4 &&
              offsetof(hxJointWeight, nextVertexOffset) == 8);
