// Articulated figures built in code: a body per box trace model, posed where the test wants it.
#pragma once

#include "baselib/geometry/Bounds.h"
#include "baselib/geometry/TraceModel.h"
#include "matchmod/physics/AFBody.h"
#include "matchmod/physics/AFConstraint.h"
#include "matchmod/physics/Physics_AF.h"
#include "matchmod/physics/ClipModel.h"

// A new body of a box with the half size about its origin; the caller hands it to a figure.
inline hxAFBody* BoxBody(const char* name, const hxVec3& origin = hxVec3(0.0f, 0.0f, 0.0f), float half = 4.0f,
                         float density = 1.0f, const hxMat3& axis = hxMat3::IDENTITY) {
    hxTraceModel trm;
    trm.SetupBox(hxBounds(hxVec3(-half, -half, -half), hxVec3(half, half, half)));
    auto* model = new hxClipModel(trm);
    model->origin = origin;
    model->axis = axis;
    return new hxAFBody(name, model, density);
}

// A new body of a box with the half extents about its origin.
inline hxAFBody* BoxBodyOf(const char* name, const hxVec3& origin, const hxVec3& half, float density,
                           const hxMat3& axis = hxMat3::IDENTITY) {
    hxTraceModel trm;
    trm.SetupBox(hxBounds(-half, half));
    auto* model = new hxClipModel(trm);
    model->origin = origin;
    model->axis = axis;
    return new hxAFBody(name, model, density);
}

// The test character's ragdoll, as af/testchar.af declares it: 15 boxes on the biped's joints,
// ball-and-socket joints with cone and pyramid limits, hinged knees and elbows and a universal
// neck. Numbers are model space with the feet on z = 0, x forward, y left; every body starts
// with the identity axis, so directions are the same in every body's frame.
namespace testragdoll {

inline constexpr float DENSITY = 0.1f;

struct BodyDef {
    const char* name;
    hxVec3 center;
    hxVec3 half;
};

inline const BodyDef BODIES[] = {
    {"pelvis", {0, 0, 40}, {3, 6, 3}},
    {"waist", {0, 0, 45.5f}, {2.5f, 5.5f, 2}},
    {"spine", {0, 0, 50}, {2.5f, 6, 2}},
    {"chest", {0, 0, 56.75f}, {3, 7, 4.25f}},
    {"head", {0, 0, 68}, {3.5f, 3, 4}},
    {"luparm", {0, 13.5f, 60}, {1.5f, 5, 1.5f}},
    {"lloarm", {0, 23.5f, 60}, {1.25f, 4.5f, 1.25f}},
    {"ruparm", {0, -13.5f, 60}, {1.5f, 5, 1.5f}},
    {"rloarm", {0, -23.5f, 60}, {1.25f, 4.5f, 1.25f}},
    {"lthigh", {0, 5, 29}, {2, 2, 8}},
    {"lcalf", {0, 5, 12}, {1.75f, 1.75f, 7.5f}},
    {"lfoot", {2, 5, 2}, {4, 2, 1.5f}},
    {"rthigh", {0, -5, 29}, {2, 2, 8}},
    {"rcalf", {0, -5, 12}, {1.75f, 1.75f, 7.5f}},
    {"rfoot", {2, -5, 2}, {4, 2, 1.5f}},
};
inline constexpr int BODY_COUNT = int(sizeof(BODIES) / sizeof(BODIES[0]));

enum Kind { BALL_CONE, BALL_PYRAMID, UNIVERSAL_CONE, HINGE };

// axis: the cone or pyramid axis (hinge: its limit cone's axis); base: the pyramid's base axis or
// the hinge axis; shaft: body 1's limited direction (universal: body 1's shaft).
struct JointDef {
    const char* name;
    Kind kind;
    const char* body1;
    const char* body2;
    hxVec3 anchor;
    hxVec3 axis;
    hxVec3 base;
    hxVec3 shaft;
    float angle1;
    float angle2;
};

inline constexpr float H = 0.70710678f;

inline const JointDef JOINTS[] = {
    {"waist", BALL_PYRAMID, "waist", "pelvis", {0, 0, 43.25f}, {0, 0, 1}, {1, 0, 0}, {0, 0, 1}, 60, 40},
    {"spine", BALL_PYRAMID, "spine", "waist", {0, 0, 47.75f}, {0, 0, 1}, {1, 0, 0}, {0, 0, 1}, 60, 40},
    {"chest", BALL_CONE, "chest", "spine", {0, 0, 52.25f}, {0, 0, 1}, {0, 0, 0}, {0, 0, 1}, 60, 0},
    {"neck", UNIVERSAL_CONE, "head", "chest", {0, 0, 62.5f}, {0, 0, 1}, {0, 0, -1}, {0, 0, 1}, 70, 0},
    {"lshoulder", BALL_CONE, "luparm", "chest", {0, 8, 60}, {0, 1, 0}, {0, 0, 0}, {0, 1, 0}, 160, 0},
    {"rshoulder", BALL_CONE, "ruparm", "chest", {0, -8, 60}, {0, -1, 0}, {0, 0, 0}, {0, -1, 0}, 160, 0},
    {"lelbow", HINGE, "lloarm", "luparm", {0, 18.75f, 60}, {H, H, 0}, {0, 0, 1}, {0, 1, 0}, 100, 0},
    {"relbow", HINGE, "rloarm", "ruparm", {0, -18.75f, 60}, {H, -H, 0}, {0, 0, 1}, {0, -1, 0}, 100, 0},
    {"lhip", BALL_PYRAMID, "lthigh", "pelvis", {0, 5, 37}, {0, 0, -1}, {1, 0, 0}, {0, 0, -1}, 120, 60},
    {"rhip", BALL_PYRAMID, "rthigh", "pelvis", {0, -5, 37}, {0, 0, -1}, {1, 0, 0}, {0, 0, -1}, 120, 60},
    {"lknee", HINGE, "lcalf", "lthigh", {0, 5, 20.25f}, {-H, 0, -H}, {0, 1, 0}, {0, 0, -1}, 100, 0},
    {"rknee", HINGE, "rcalf", "rthigh", {0, -5, 20.25f}, {-H, 0, -H}, {0, 1, 0}, {0, 0, -1}, 100, 0},
    {"lankle", BALL_CONE, "lfoot", "lcalf", {0, 5, 4}, {1, 0, 0}, {0, 0, 0}, {1, 0, 0}, 60, 0},
    {"rankle", BALL_CONE, "rfoot", "rcalf", {0, -5, 4}, {1, 0, 0}, {0, 0, 0}, {1, 0, 0}, 60, 0},
};
inline constexpr int JOINT_COUNT = int(sizeof(JOINTS) / sizeof(JOINTS[0]));

// Lying on its back, head towards -x, face up: model up becomes -x and model forward +z.
inline const hxMat3 ON_ITS_BACK(hxVec3(0, 0, 1), hxVec3(0, 1, 0), hxVec3(-1, 0, 0));

// Adds the ragdoll to the figure, posed by p * axis + origin (row vectors). The figure's clip mask
// is to be set before, so the bodies take it.
inline void Build(hxPhysics_AF& figure, const hxVec3& origin = hxVec3(0, 0, 0),
                  const hxMat3& axis = hxMat3::IDENTITY) {
    const auto at = [&](const hxVec3& p) { return p * axis + origin; };
    const auto dir = [&](const hxVec3& d) { return d * axis; };
    for (const BodyDef& b : BODIES) figure.AddBody(BoxBodyOf(b.name, at(b.center), b.half, DENSITY, axis));
    for (const JointDef& j : JOINTS) {
        hxAFBody* b1 = figure.FindBodyByName(j.body1);
        hxAFBody* b2 = figure.FindBodyByName(j.body2);
        switch (j.kind) {
            case BALL_CONE:
            case BALL_PYRAMID: {
                auto* c = new hxAFConstraint_BallAndSocketJoint(j.name, b1, b2);
                figure.AddConstraint(c);
                c->SetAnchor(at(j.anchor));
                if (j.kind == BALL_CONE) {
                    c->SetConeLimit(dir(j.axis), j.angle1, dir(j.shaft));
                } else {
                    c->SetPyramidLimit(dir(j.axis), dir(j.base), j.angle1, j.angle2, dir(j.shaft));
                }
                break;
            }
            case UNIVERSAL_CONE: {
                auto* c = new hxAFConstraint_UniversalJoint(j.name, b1, b2);
                figure.AddConstraint(c);
                c->SetAnchor(at(j.anchor));
                c->SetShafts(dir(j.shaft), dir(j.base));
                c->SetConeLimit(dir(j.axis), j.angle1);
                break;
            }
            case HINGE: {
                auto* c = new hxAFConstraint_Hinge(j.name, b1, b2);
                figure.AddConstraint(c);
                c->SetAnchor(at(j.anchor));
                c->SetAxis(dir(j.base));
                c->SetLimit(dir(j.axis), j.angle1, dir(j.shaft));
                break;
            }
        }
    }
}

}  // namespace testragdoll
