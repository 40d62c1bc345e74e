// Conversions between the two joint pose forms.
#include "baselib/geometry/Joint.h"

#include "baselib/math/Math.h"
#include "baselib/math/Matrix.h"

// Converts a joint's rotation and translation between a quaternion pose and a 3x4 matrix.
// SetRotation writes the nine rotation elements transposed and leaves column 3 alone, so it can
// run before or after SetTranslation. ToJointQuat reads the same transposed layout, which fixes
// the sign of its off-diagonal differences.
void hxJointMat::SetRotation(const hxQuat& q) {
    hxMat3 r = q.ToMat3();
    for (int row = 0; row < 3; row++) {
        for (int column = 0; column < 3; column++) {
            mat[row * 4 + column] = r[column][row];
        }
    }
}

hxJointQuat hxJointMat::ToJointQuat() const {
    static const int next[3] = {1, 2, 0};
    const hxJointMat& m = *this;
    hxJointQuat jq;
    float q[4];
    float trace = (m(0, 0) + m(1, 1)) + m(2, 2);
    if (trace > 0.0f) {
        float t = trace + 1.0f;
        float s = hxMath::InvSqrt(t) * 0.5f;
        q[3] = s * t;
        q[0] = (m(1, 2) - m(2, 1)) * s;
        q[1] = (m(2, 0) - m(0, 2)) * s;
        q[2] = (m(0, 1) - m(1, 0)) * s;
    } else {
        // Strict comparisons: ties keep the lower axis.
        int i = m(1, 1) > m(0, 0) ? 1 : 0;
        if (m(2, 2) > m(i, i)) {
            i = 2;
        }
        // The largest diagonal element leads so that t stays well above zero. A half turn about x
        // has the diagonal (1, -1, -1): i = 0, t = 1 + 2 + 1 = 4, s = 0.25 and q[0] = 1.
        int j = next[i];
        int k = next[j];
        float t = (m(i, i) - (m(j, j) + m(k, k))) + 1.0f;
        float s = hxMath::InvSqrt(t) * 0.5f;
        q[i] = s * t;
        q[3] = (m(j, k) - m(k, j)) * s;
        q[j] = (m(i, j) + m(j, i)) * s;
        q[k] = (m(i, k) + m(k, i)) * s;
    }
    jq.rotation.Set(q[0], q[1], q[2], q[3]);
    jq.translation.Set(m(0, 3), m(1, 3), m(2, 3));
    jq.unused = 0.0f;
    return jq;
}
