// An animator bound to a six-joint skeleton whose clips the fixture writes: the root moving on x
// and the spine turning, with torso, legs and eyelids channels, and the plain double-precision
// pose chain the frame tests compare built frames with.
#pragma once

#include "matchmod/anim/Animator.h"
#include "tests/matchmod/anim/ClipText.h"
#include "tests/support/TestSkeleton.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

// origin - hips - spine - head - lid, and a leg below the hips.
inline const std::vector<hxTestSkeleton::Joint>& AnimatorJoints() {
    static const std::vector<hxTestSkeleton::Joint> joints = {
        {"origin", -1, {0, 0, 0}}, {"hips", 0, {0, 0, 1}},   {"spine", 1, {0, 0, 2}},
        {"head", 2, {0, 0, 3}},    {"lid", 3, {0, 0, 3.5f}}, {"leg", 1, {0.5f, 0, 0.5f}}};
    return joints;
}
constexpr int ANIMATOR_JOINTS = 6;

// A clip of the skeleton: frame f puts the root at x = rootX * f and turns the spine by
// (spinX * f, 0, spinZ * f) as quaternion x and z.
inline ClipText SkeletonClip(int numFrames, float rootX, float spinX, float spinZ, int rate = 24) {
    ClipText c;
    c.rate = rate;
    c.components = 3;
    const auto& joints = AnimatorJoints();
    for (size_t i = 0; i < joints.size(); i++) {
        const auto& j = joints[i];
        const hxVec3 t = j.parent >= 0 ? j.origin - joints[size_t(j.parent)].origin : j.origin;
        ClipJointText cj{j.name, j.parent, 0, 0, {t.x, t.y, t.z}, {0, 0, 0}};
        if (i == 0) cj.bits = ANIM_TX;
        if (i == 2) {
            cj.bits = ANIM_QX | ANIM_QZ;
            cj.first = 1;
        }
        c.joints.push_back(cj);
    }
    for (int f = 0; f < numFrames; f++) c.frames.push_back({rootX * float(f), spinX * float(f), spinZ * float(f)});
    return c;
}

class AnimatorFixture : public AnimClipFixture {
protected:
    void SetUp() override {
        AnimClipFixture::SetUp();
        Put("anim/walk.md5anim", SkeletonClip(11, 1.0f, 0.0f, 0.05f).Text());
        Put("anim/run.md5anim", SkeletonClip(11, 2.0f, 0.0f, -0.04f).Text());
        Put("anim/fire.md5anim", SkeletonClip(5, 0.0f, 0.1f, 0.0f).Text());
        Put("anim/idle.md5anim", SkeletonClip(11, 0.0f, 0.02f, 0.02f).Text());
        Put("anim/pose.md5anim", SkeletonClip(1, 0.0f, 0.0f, 0.0f).Text());
        skeleton = std::make_unique<hxTestSkeleton>(AnimatorJoints(), "char", Statements());
        ASSERT_NE(skeleton->Bind(animator), nullptr);
    }
    void TearDown() override {
        animator.ReleaseData();
        skeleton.reset();
        AnimClipFixture::TearDown();
    }
    static std::string Statements() {
        return "channel torso ( spine head )\n"
               "channel legs ( leg )\n"
               "channel eyelids ( lid )\n"
               "anim walk anim/walk.md5anim { sync_cycle }\n"
               "anim run anim/run.md5anim { sync_cycle }\n"
               "anim fire anim/fire.md5anim\n"
               "anim idle anim/idle.md5anim { random_cycle_start }\n"
               "anim af_pose anim/pose.md5anim\n";
    }
    int Anim(const char* name) const { return animator.FindAnim(name); }
    const hxAnimBlend& Slot(int channel, int slot) const { return *animator.Slot(channel, slot); }

    std::unique_ptr<hxTestSkeleton> skeleton;
    hxAnimator animator;
};

// ---- The double-precision reference ------------------------------------------------------------

struct RefQuat {
    double x, y, z, w;
};

struct RefJoint {
    RefQuat q{0, 0, 0, 1};
    double t[3] = {0, 0, 0};
};

// A rotation matrix as the model-space axis rows, and a translation.
struct RefFrame {
    double axis[3][3];
    double t[3];
};

inline RefQuat RefFromXYZ(double x, double y, double z) {
    const double w = 1.0 - x * x - y * y - z * z;
    return {x, y, z, w > 0.0 ? std::sqrt(w) : 0.0};
}

inline RefQuat RefSlerp(const RefQuat& a, RefQuat b, double t) {
    if (t <= 0.0) return a;
    if (t >= 1.0) return b;
    double c = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    if (c < 0.0) {
        c = -c;
        b = {-b.x, -b.y, -b.z, -b.w};
    }
    double s0 = 1.0 - t;
    double s1 = t;
    if (1.0 - c > 1e-9) {
        const double omega = std::acos(c);
        s0 = std::sin((1.0 - t) * omega) / std::sin(omega);
        s1 = std::sin(t * omega) / std::sin(omega);
    }
    return {s0 * a.x + s1 * b.x, s0 * a.y + s1 * b.y, s0 * a.z + s1 * b.z, s0 * a.w + s1 * b.w};
}

inline RefJoint RefBlend(const RefJoint& a, const RefJoint& b, double t) {
    RefJoint r;
    r.q = RefSlerp(a.q, b.q, t);
    for (int i = 0; i < 3; i++) r.t[i] = a.t[i] + (b.t[i] - a.t[i]) * t;
    return r;
}

// The quaternion's axis rows (the matrix of the row-vector convention).
inline void RefAxis(const RefQuat& q, double m[3][3]) {
    const double x2 = q.x + q.x, y2 = q.y + q.y, z2 = q.z + q.z;
    const double xx = q.x * x2, xy = q.x * y2, xz = q.x * z2, yy = q.y * y2, yz = q.y * z2, zz = q.z * z2;
    const double wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    const double r[3][3] = {{1.0 - (yy + zz), xy - wz, xz + wy}, {xy + wz, 1.0 - (xx + zz), yz - wx},
                            {xz - wy, yz + wx, 1.0 - (xx + yy)}};
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) m[i][j] = r[i][j];
    }
}

// Parent-relative joints into model space: axis = own x parent, origin = parent + t x parent.
inline std::vector<RefFrame> RefChain(const std::vector<RefJoint>& joints, const std::vector<int>& parents,
                                      const double offset[3]) {
    std::vector<RefFrame> out(joints.size());
    for (size_t i = 0; i < joints.size(); i++) {
        double own[3][3];
        RefAxis(joints[i].q, own);
        if (parents[i] < 0) {
            for (int r = 0; r < 3; r++) {
                for (int c = 0; c < 3; c++) out[i].axis[r][c] = own[r][c];
                out[i].t[r] = joints[i].t[r] + offset[r];
            }
            continue;
        }
        const RefFrame& p = out[size_t(parents[i])];
        for (int r = 0; r < 3; r++) {
            for (int c = 0; c < 3; c++) {
                out[i].axis[r][c] = own[r][0] * p.axis[0][c] + own[r][1] * p.axis[1][c] + own[r][2] * p.axis[2][c];
            }
        }
        for (int c = 0; c < 3; c++) {
            out[i].t[c] = p.t[c] + joints[i].t[0] * p.axis[0][c] + joints[i].t[1] * p.axis[1][c] +
                          joints[i].t[2] * p.axis[2][c];
        }
    }
    return out;
}
