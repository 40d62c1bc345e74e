// The portable joint operations: pose blending, conversions between the quaternion and
// matrix forms, and the hierarchy transforms of skeletal animation.
#include "baselib/simd/SimdGeneric.h"

#include "baselib/geometry/Joint.h"

namespace {

// a * b, b applied first; the fourth rows are (0, 0, 0, 1).
inline void MultiplyJoint(hxJointMat& out, const hxJointMat& a, const hxJointMat& b) {
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            out(r, c) = a(r, 0) * b(0, c) + a(r, 1) * b(1, c) + a(r, 2) * b(2, c);
        }
        out(r, 3) = a(r, 0) * b(0, 3) + a(r, 1) * b(1, 3) + a(r, 2) * b(2, 3) + a(r, 3);
    }
}

}  // namespace

void hxSIMD_Generic::BlendJoints(hxJointQuat* joints, const hxJointQuat* blendJoints, const float lerp,
                                 const int* index, const int numJoints) {
    for (int e = 0; e < numJoints; e++) {
        const int j = index[e];
        joints[j].rotation.Slerp(joints[j].rotation, blendJoints[j].rotation, lerp);
        joints[j].translation.Lerp(joints[j].translation, blendJoints[j].translation, lerp);
    }
}

void hxSIMD_Generic::ConvertJointQuatsToJointMats(hxJointMat* jointMats, const hxJointQuat* jointQuats,
                                                  const int numJoints) {
    for (int i = 0; i < numJoints; i++) {
        jointMats[i].SetRotation(jointQuats[i].rotation);
        jointMats[i].SetTranslation(jointQuats[i].translation);
    }
}

void hxSIMD_Generic::ConvertJointMatsToJointQuats(hxJointQuat* jointQuats, const hxJointMat* jointMats,
                                                  const int numJoints) {
    for (int i = 0; i < numJoints; i++) {
        jointQuats[i] = jointMats[i].ToJointQuat();
    }
}

// Ascending, so that parents numbered below their children are in model space first.
void hxSIMD_Generic::TransformJoints(hxJointMat* jointMats, const int* parents, const int firstJoint,
                                     const int lastJoint) {
    for (int i = firstJoint; i <= lastJoint; i++) {
        hxJointMat result;
        MultiplyJoint(result, jointMats[parents[i]], jointMats[i]);
        jointMats[i] = result;
    }
}

// Descending, so that every parent stays in model space until its children are done. The
// transposed rotation stands for the inverse, exact only for orthonormal rotations.
void hxSIMD_Generic::UntransformJoints(hxJointMat* jointMats, const int* parents, const int firstJoint,
                                       const int lastJoint) {
    for (int i = lastJoint; i >= firstJoint; i--) {
        const hxJointMat& p = jointMats[parents[i]];
        const hxJointMat& j = jointMats[i];
        const float d[3] = {j(0, 3) - p(0, 3), j(1, 3) - p(1, 3), j(2, 3) - p(2, 3)};
        hxJointMat result;
        for (int r = 0; r < 3; r++) {
            for (int c = 0; c < 3; c++) {
                result(r, c) = p(0, r) * j(0, c) + p(1, r) * j(1, c) + p(2, r) * j(2, c);
            }
            result(r, 3) = p(0, r) * d[0] + p(1, r) * d[1] + p(2, r) * d[2];
        }
        jointMats[i] = result;
    }
}

void hxSIMD_Generic::MultiplyJoints(hxJointMat* result, const hxJointMat* joints1, const hxJointMat* joints2,
                                    const int numJoints) {
    for (int i = 0; i < numJoints; i++) {
        MultiplyJoint(result[i], joints1[i], joints2[i]);
    }
}
