// Loading an articulated figure: the declaration's bodies and constraints built in the pose of
// the anim "af_pose", and the maps between the bodies and the skeleton's joints.
#include "matchmod/af/AF.h"

#include "baselib/geometry/TraceModel.h"
#include "baselib/math/Angles.h"
#include "baselib/math/Rotation.h"
#include "baselib/geometry/Joint.h"
#include "framework/decl/DeclAF.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/anim/Anim.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/physics/ClipModel.h"
#include "renderer/ModelManager.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Builds or refreshes a ragdoll from a declaration. Load checks its inputs, samples the reference
// pose into a scratch frame, resolves the declaration's joint-relative vectors against it, prunes
// what the declaration no longer names, then runs BuildBody and BuildConstraint over the rest.
// BuildBody fills two shared maps: bodyJoints says which joint a body follows and with what
// offset, jointBodies says which body contains a joint. Constraints look bodies up by name, so
// bodies have to exist first. A figure can also be put together by hand with AddBodyOnJoint and
// finished with LoadAssembled, which needs no declaration.
constexpr int LIST_GRANULARITY = 16;
// The time into "af_pose" the reference pose is sampled at.
constexpr int REFERENCE_POSE_TIME = 1;

// A joint matrix's origin is its fourth column; its axis the transpose of the stored 3x3.
hxVec3 JointOrigin(const hxJointMat& m) { return hxVec3(m(0, 3), m(1, 3), m(2, 3)); }
hxMat3 JointAxis(const hxJointMat& m) {
    // The stored columns become rows here, which suits the row-vector products below: v * axis
    // turns a joint-space vector into model space, and v * axis.Transpose() turns it back.
    return hxMat3(m(0, 0), m(1, 0), m(2, 0), m(0, 1), m(1, 1), m(2, 1), m(0, 2), m(1, 2), m(2, 2));
}

// The hinge limit's zero direction, normal to the axis a.
hxVec3 HingeNormal(const hxVec3& a) {
    // The split keeps InvSqrt away from zero. Above 0.7 the y-z sum is more than 0.49; below it a
    // unit axis still has at least 0.51 in x and y, whereas a vertical axis would leave that sum
    // at 0.
    if (std::fabs(a.z) > 0.7f) {
        const float n2 = a.y * a.y + a.z * a.z;
        const float inv = hxMath::InvSqrt(n2);
        const float n = n2 * inv;
        const hxVec3 q(0.0f, a.z * inv, -a.y * inv);
        return hxVec3(n, -a.x * q.z, a.x * q.y);
    }
    const float inv = hxMath::InvSqrt(a.x * a.x + a.y * a.y);
    return hxVec3(-a.y * inv, a.x * inv, 0.0f);
}

hxVec3 Turned(const hxVec3& v, const hxVec3& axis, float degrees) {
    const hxRotation rotation(hxVec3(0.0f, 0.0f, 0.0f), axis, degrees);
    return v * rotation.ToMat3();
}

// The pyramid frame of a limit: the axis' pitch and yaw with the third limit angle as roll.
hxMat3 PyramidFrame(const hxDeclAFConstraint& d) {
    // The vector supplies only pitch and yaw, so the roll has to be set before the conversion.
    // Callers then pass rows 0 and 1 of the result with the first two limit angles.
    hxAngles angles = d.limitAxis.vec.ToAngles();
    angles.roll = d.limitAngles[2];
    return angles.ToMat3();
}

// The solver's kind number of a declared kind: the two count sliders and springs differently.
int PhysicsKindOf(int declaredKind) {
    switch (declaredKind) {
        case DECLAF_CONSTRAINT_FIXED: return CONSTRAINT_FIXED;
        case DECLAF_CONSTRAINT_BALLANDSOCKETJOINT: return CONSTRAINT_BALLANDSOCKETJOINT;
        case DECLAF_CONSTRAINT_UNIVERSALJOINT: return CONSTRAINT_UNIVERSALJOINT;
        case DECLAF_CONSTRAINT_HINGE: return CONSTRAINT_HINGE;
        case DECLAF_CONSTRAINT_SLIDER: return CONSTRAINT_SLIDER;
        case DECLAF_CONSTRAINT_SPRING: return CONSTRAINT_SPRING;
        default: return CONSTRAINT_INVALID;
    }
}

}  // namespace

// Row 2 is the unit direction and row 0 is a horizontal vector at right angles to it. From (0,0,0)
// to (0,3,4) the length is 5, row 2 is (0, 0.6, 0.8), row 0 is (-1, 0, 0) and row 1 is (0, -0.8,
// 0.6). A vertical bone has no horizontal part to turn, so row 0 becomes the x axis. Equal points
// skip the division and report length 0.
hxMat3 AF_BoneAxis(const hxVec3& from, const hxVec3& to, float* length) {
    hxVec3 d = to - from;
    const float lengthSqr = d.LengthSqr();
    float size = 0.0f;
    if (lengthSqr != 0.0f) {
        size = std::sqrt(lengthSqr);
        d = d * (1.0f / size);
    }
    if (length != nullptr) *length = size;
    hxMat3 axis;
    axis[2] = d;
    const float planar = d.x * d.x + d.y * d.y;
    if (planar != 0.0f) {
        const float inv = 1.0f / std::sqrt(planar);
        axis[0] = hxVec3(-d.y * inv, d.x * inv, 0.0f);
    } else {
        axis[0] = hxVec3(1.0f, 0.0f, 0.0f);
    }
    axis[1] = axis[2].Cross(axis[0]);
    return axis;
}

hxAF::hxAF() {
    bodyJoints.SetGranularity(LIST_GRANULARITY);
    jointBodies.SetGranularity(LIST_GRANULARITY);
}

// Falls back to the zero vector when there is no owner or the owner has no physics yet, so the
// load warnings can print a position at any stage.
const char* hxAF::OwnerPosition() const {
    static const hxVec3 zero(0.0f, 0.0f, 0.0f);
    const hxVec3& at = owner != nullptr && owner->physics != nullptr ? owner->physics->OriginOf(0) : zero;
    return at.ToString(0);
}

const char* hxAF::OwnerName() const { return owner != nullptr ? owner->NameText() : ""; }

// Callback for the declaration's vector resolving: userData is the animator and frame is the
// sampled joint array, which must hold JointCount() matrices. The results are in model space. On
// an unknown joint it returns false and leaves origin and axis as they were.
bool hxAF::JointFrameLookup(void* userData, const void* frame, const char* jointName, hxVec3& origin, hxMat3& axis) {
    const hxAnimator* anim = static_cast<const hxAnimator*>(userData);
    if (anim == nullptr || frame == nullptr) return false;
    const int joint = anim->FindJoint(jointName);
    if (joint < 0 || joint >= anim->JointCount()) return false;
    const hxJointMat& m = static_cast<const hxJointMat*>(frame)[joint];
    origin = JointOrigin(m);
    axis = JointAxis(m);
    return true;
}

// Takes the bodies as AddBodyOnJoint left them, so it has to be called after them: with no body,
// or a null entity, the figure stays unloaded. The animator is optional here, unlike in Load;
// without one poseAnim is 0, the value that stands for no animation.
bool hxAF::LoadAssembled(hxEntity* ent, const char* figureName) {
    owner = ent;
    physics.SetOwnerEntity(ent);
    name = figureName != nullptr ? figureName : "";
    loaded = ent != nullptr && physics.BodyCount() > 0;
    poseAnim = animator != nullptr ? animator->FindAnim("af_pose") : 0;
    lastPoseTime = -1;
    return loaded;
}

// The record keeps its default zero offset and identity axis. A negative joint still gets a record
// but claims no joint. If two bodies name the same joint, both records stay and the later body
// takes the jointBodies entry.
int hxAF::AddBodyOnJoint(hxAFBody* body, int joint, int mode) {
    const int id = physics.AddBody(body);
    if (id < 0) return id;
    hxAFBodyJoint record;
    record.body = id;
    record.joint = joint;
    record.mode = mode;
    bodyJoints.Append(record);
    if (joint >= 0) {
        if (jointBodies.Num() <= joint) {
            const int old = jointBodies.Num();
            jointBodies.SetNum(joint + 1);
            // Slots opened by the growth are marked as uncontained. With 2 entries and joint 5 the
            // list grows to 6, entries 2 to 4 become -1, and entry 5 gets the id just below.
            for (int i = old; i < joint; i++) jointBodies[i] = -1;
        }
        jointBodies[joint] = id;
    }
    return id;
}

// The checks come first, and a failed one returns before bodies, constraints or joint maps are
// touched. The owner is replaced even then, and so may be the name and poseAnim, while loaded
// keeps its earlier value. With purge the figure is built anew; without it, bodies and constraints
// the declaration still names are kept and updated in place, so pointers to them survive a reload.
bool hxAF::Load(hxEntity* ent, const char* fileName, bool purge) {
    owner = ent;
    physics.SetOwnerEntity(ent);
    if (animator == nullptr) {
        gameLocal.Warning("Couldn't load af '%s' for entity '%s' at (%s): NULL animator\n",
                          fileName != nullptr ? fileName : "", OwnerName(), OwnerPosition());
        return false;
    }
    name = fileName != nullptr ? fileName : "";
    name.RemoveExtension();

    hxDeclAF* file = declManager != nullptr
                         ? static_cast<hxDeclAF*>(declManager->FindType(DECL_AF, name.Text(), true, false))
                         : nullptr;
    if (file == nullptr) {
        gameLocal.Warning("Couldn't load af '%s' for entity '%s' at (%s)\n", name.Text(), OwnerName(), OwnerPosition());
        return false;
    }
    // The first declared body must be the one on "origin", because BuildBody gives that body index
    // 0 and takes the figure's base frame from it.
    if (file->bodies.Num() == 0 || file->bodies[0]->jointName != "origin") {
        gameLocal.Warning("hxAF::Load: articulated figure '%s' for entity '%s' at (%s) has no body which modifies "
                          "the origin joint.",
                          name.Text(), OwnerName(), OwnerPosition());
        return false;
    }
    const hxDeclModelDef* modelDef = animator->ModelDef();
    if (modelDef == nullptr || modelDef->GetState() == DECL_STATE_DEFAULTED) {
        gameLocal.Warning("hxAF::Load: articulated figure '%s' for entity '%s' at (%s) has no or defaulted modelDef "
                          "'%s'",
                          name.Text(), OwnerName(), OwnerPosition(), modelDef != nullptr ? modelDef->GetName() : "");
        return false;
    }
    hxRenderModel* model = animator->RenderModel();
    if (model == nullptr || model->IsDefaulted()) {
        gameLocal.Warning("hxAF::Load: articulated figure '%s' for entity '%s' at (%s) has no or defaulted model '%s'",
                          name.Text(), OwnerName(), OwnerPosition(), model != nullptr ? model->Name() : "");
        return false;
    }
    poseAnim = animator->FindAnim("af_pose");
    if (poseAnim == 0) {
        gameLocal.Warning("hxAF::Load: articulated figure '%s' for entity '%s' at (%s) has no modified animation '%s'",
                          name.Text(), OwnerName(), OwnerPosition(), "af_pose");
        return false;
    }

    // The reference pose, scratch for this load only.
    const int numJoints = animator->JointCount();
    // At least one matrix is allocated, so frame.data() points at real storage even for a skeleton
    // without joints.
    std::vector<hxJointMat> frame(static_cast<size_t>(numJoints > 0 ? numJoints : 1));
    for (hxJointMat& m : frame) {
        // Indices 0, 5 and 10 are the diagonal of the 3x4 matrix, so each joint starts as identity
        // with a zero origin.
        for (int i = 0; i < 12; i++) m.mat[i] = i % 5 == 0 ? 1.0f : 0.0f;
    }
    animator->CreateAnimFrame(animator->AnimAt(poseAnim), numJoints, frame.data(), REFERENCE_POSE_TIME);

    // Has to run before the build loops: BuildBody and BuildConstraint read the resolved .vec
    // members and do not look joints up for them.
    file->ResolveJointVectors(&hxAF::JointFrameLookup, frame.data(), animator);

    physics.AssignGravity(gameLocal.GetGravity());
    physics.AssignClipMask(file->clipMask, -1);
    physics.AssignDefaultFriction(file->defaultLinearFriction, file->defaultAngularFriction,
                                  file->defaultContactFriction);
    physics.AssignSuspendLimits(file->suspendVelocity, file->suspendAcceleration);
    physics.AssignNoMoveTolerances(file->noMoveTime, file->noMoveTranslation, file->noMoveRotation);
    physics.AssignMoveTimeLimits(file->minMoveTime, file->maxMoveTime);
    physics.selfCollision = file->selfCollision;
    physics.fastEval = file->fastEval;

    // Both maps are rebuilt from nothing, also when bodies are kept, since BuildBody binds kept
    // bodies again and would otherwise leave a second record for each.
    bodyJoints.SetNum(0, false);
    jointBodies.SetNum(numJoints);
    for (int i = 0; i < numJoints; i++) jointBodies[i] = -1;

    if (purge) {
        while (physics.BodyCount() > 0) physics.DeleteBody(0);
        while (physics.ConstraintCount() > 0) physics.DeleteConstraint(0);
    } else {
        // Runs backwards because a deletion moves the later bodies down by one; going forwards
        // would skip the body after a deleted one. Names are compared without regard to case.
        for (int i = physics.BodyCount() - 1; i >= 0; i--) {
            const hxAFBody* body = physics.GetBody(i);
            bool declared = false;
            for (int j = 0; j < file->bodies.Num() && !declared; j++) {
                declared = file->bodies[j]->name.CompareNoCase(body->name.Text()) == 0;
            }
            if (!declared) physics.DeleteBody(i);
        }
        for (int i = physics.ConstraintCount() - 1; i >= 0; i--) {
            const hxAFConstraint* constraint = physics.GetConstraint(i);
            bool declared = false;
            for (int j = 0; j < file->constraints.Num() && !declared; j++) {
                // The kind has to match as well as the name, because BuildConstraint casts a kept
                // constraint to its declared class. A "neck" that changed from hinge to ball and
                // socket is deleted here and created again below.
                declared = file->constraints[j]->name.CompareNoCase(constraint->name.Text()) == 0 &&
                           PhysicsKindOf(file->constraints[j]->type) == constraint->type;
            }
            if (!declared) physics.DeleteConstraint(i);
        }
    }

    for (int i = 0; i < file->bodies.Num(); i++) BuildBody(*file->bodies[i], frame.data());
    for (int i = 0; i < file->constraints.Num(); i++) BuildConstraint(*file->constraints[i]);
    // A kept body with an unchanged shape had its origin and axis overwritten by BuildBody without
    // its clip model being linked again, so the links are refreshed once the build is done.
    physics.RelinkAllBodies();

    // A joint without a body only draws a warning and the load goes on; BodyOfJoint answers -1 for
    // it.
    for (int i = 0; i < jointBodies.Num(); i++) {
        if (jointBodies[i] != -1) continue;
        gameLocal.Warning("hxAF::Load: articulated figure '%s' for entity '%s' at (%s) joint '%s' is not contained by "
                          "a body",
                          name.Text(), OwnerName(), OwnerPosition(), animator->JointNameOf(i));
    }

    // Comes after the build, because BuildBody sets masses from the densities and would undo a
    // total assigned earlier.
    physics.AssignMass(file->totalMass, -1);
    physics.SetChanged();
    physics.ClipOff();
    loaded = true;
    lastPoseTime = -1;
    return true;
}

// Makes the collision shape, centres it on its mass, then updates the body of that name or creates
// one, and finally binds it to its joint and claims the contained joints. The return value is true
// on each path, even when the physics refuses the body. The declaration's vectors must be resolved
// already, and frame must be the pose they were resolved in.
bool hxAF::BuildBody(const hxDeclAFBody& d, const hxJointMat* frame) {
    hxVec3 origin = d.origin.vec;
    hxMat3 axis = d.angles.ToMat3();
    const hxVec3& p1 = d.point1.vec;
    const hxVec3& p2 = d.point2.vec;
    hxBounds bounds(p1, p2);

    hxTraceModel trm;
    switch (d.modelType) {
        case 1: trm.SetupBox(bounds); break;
        case 2: trm.SetupOctahedron(bounds); break;
        case 3: trm.SetupDodecahedron(bounds); break;
        case 4: trm.SetupCylinder(bounds, d.numSides, false); break;
        // With point1.z at 4 and point2.z at 36 the cone runs from z -32 to 0. Only the difference
        // of the two heights counts; x and y keep the declared bounds.
        case 5:
            // The cone hangs below its origin: its tip at 0, its base as far down as declared high.
            bounds[0].z = p1.z - p2.z;
            bounds[1].z = 0.0f;
            trm.SetupCone(bounds, d.numSides);
            break;
        case 6: {
            float length = 0.0f;
            // A bone takes its axis from its two end points, which replaces the declared angles.
            // Its origin is still the declared one.
            axis = AF_BoneAxis(p1, p2, &length);
            trm.SetupBone(length, d.width);
            break;
        }
        default: break;
    }

    float mass = 0.0f;
    hxVec3 centerOfMass(0.0f, 0.0f, 0.0f);
    hxMat3 inertia;
    // Density 1 is enough here, as only the centre of mass is used. The shape moves back by it and
    // the origin moves forward by the same amount turned into model space, so the surface stays
    // put. With origin (10,0,0), an unrotated axis and a centre at (0,0,5), the shape drops by 5
    // and the origin becomes (10,0,5).
    trm.GetMassProperties(1.0f, mass, centerOfMass, inertia);
    trm.Translate(-centerOfMass);
    origin += centerOfMass * axis;

    // Called only where a clip model is really needed, so an unchanged body allocates none. It
    // reads the shape, origin and axis by reference and must therefore run after the centring
    // above.
    const auto newClipModel = [&]() {
        auto* clip = new hxClipModel(trm);
        clip->SetContents(d.contents);
        // A figure without an owner has no clip world to link into.
        if (owner != nullptr) clip->LinkIntoSectors(owner, 0, origin, axis);
        return clip;
    };

    hxAFBody* body = physics.FindBodyByName(d.name.Text());
    int id;
    if (body != nullptr) {
        const hxTraceModel* cached = body->GetClipModel() != nullptr ? body->GetClipModel()->GetTraceModel() : nullptr;
        // An equal shape keeps its clip model. The contents are set again afterwards, because a
        // kept clip model still carries those of the previous load.
        if (cached == nullptr || !cached->Equals(trm)) body->SetClipModel(newClipModel());
        body->GetClipModel()->SetContents(d.contents);
        body->SetDensity(d.density, d.inertiaScale);
        body->current->worldOrigin = origin;
        body->current->worldAxis = axis;
        id = physics.GetBodyId(body);
    } else {
        body = new hxAFBody(d.name, newClipModel(), d.density);
        if (d.inertiaScale != hxMat3::IDENTITY) body->SetDensity(d.density, d.inertiaScale);
        body->current->worldOrigin = origin;
        body->current->worldAxis = axis;
        id = physics.AddBody(body);
        // A refused body still belongs to this method, so it is freed here. The load continues
        // without it, and joints it would have contained can turn up in Load's warnings.
        if (id < 0) {
            delete body;
            return true;
        }
    }
    // A linear friction of -1 means none was declared and leaves the body's friction as it stands.
    // Only the linear value is tested; the other two go along with it.
    if (d.linearFriction != -1.0f) body->SetFriction(d.linearFriction, d.angularFriction, d.contactFriction);
    body->clipMask = d.clipMask;
    body->SetFlag(AF_BODY_CLIP_MASK_SET, true);
    body->SetFlag(AF_BODY_SELF_COLLISION, d.selfCollision);

    if (d.jointName != "origin") {
        // Modes other than 1 and 2 fall back to 0, which follows the orientation only.
        const int mode = d.jointMod == 1 || d.jointMod == 2 ? d.jointMod : 0;
        BindBodyToJoint(body, frame, d.jointName.Text(), mode);
    } else {
        // The index has to be settled before the binding, because the record made by
        // BindBodyToJoint stores the body's index at that moment.
        physics.ForceBodyId(body, 0);
        id = 0;
        baseOrigin = body->current->worldOrigin;
        baseAxis = body->current->worldAxis;
        // The base body is tied to the first child of "origin" and not to "origin" itself, always
        // in mode 0.
        BindBodyToJoint(body, frame, animator->JointNameOf(animator->FirstChildJointByName("origin")), 0);
    }

    const hxVec3 zero(0.0f, 0.0f, 0.0f);
    // A zero vector stands for a direction that was not declared.
    if (d.frictionDirection.vec != zero) body->SetFrictionDirection(d.frictionDirection.vec);
    if (d.contactMotorDirection.vec != zero) body->SetContactMotorDirection(d.contactMotorDirection.vec);

    std::vector<int> contained;
    animator->GetJointList(d.containedJoints.Text(), contained);
    for (int joint : contained) {
        if (joint < 0 || joint >= jointBodies.Num()) continue;
        // An overlap is reported but not refused: the later body wins. If bodies 1 and 3 both list
        // joint 7, its entry ends as 3.
        if (jointBodies[joint] != -1) {
            const hxAFBody* earlier = physics.GetBody(jointBodies[joint]);
            gameLocal.Warning("%s: body '%s': joint '%s' is already contained by body '%s'", name.Text(),
                              d.name.Text(), animator->JointNameOf(joint),
                              earlier != nullptr ? earlier->name.Text() : "");
        }
        jointBodies[joint] = physics.GetBodyId(body);
    }
    return true;
}

// Records where the body stands relative to the joint in the reference pose. The body must already
// be in the physics and have its origin and axis set, since its index and both values are read
// here.
bool hxAF::BindBodyToJoint(hxAFBody* body, const hxJointMat* frame, const char* jointName, int mode) {
    const int joint = animator != nullptr ? animator->FindJoint(jointName) : -1;
    // Without an animator the joint is -1, so the first test settles it before the animator is
    // dereferenced.
    if (joint < 0 || joint >= animator->JointCount()) {
        gameLocal.Error("hxAF for entity '%s' at (%s) modifies unknown joint '%s'", OwnerName(), OwnerPosition(),
                        jointName != nullptr ? jointName : "");
        // Where the error returns (editor mode) the body stays unbound.
        return false;
    }
    const hxMat3 jointT = JointAxis(frame[joint]).Transpose();
    hxAFBodyJoint record;
    record.body = physics.GetBodyId(body);
    record.joint = joint;
    record.mode = mode;
    // The transpose inverts the joint's rotation, giving joint-space values. Take a joint at
    // (10,0,0) whose x axis points along model y, and a body at (10,5,0): the difference (0,5,0)
    // becomes the offset (5,0,0). The way back is joint origin + offset * joint axis.
    record.offset = (body->current->worldOrigin - JointOrigin(frame[joint])) * jointT;
    record.axis = body->current->worldAxis * jointT;
    bodyJoints.Resize(bodyJoints.Num() + 1);
    bodyJoints.Append(record);
    return true;
}

// Creates the constraint or updates the one of the same name, and returns true even when it builds
// nothing. A body name that is not found yields a null body; a null second body is how a
// constraint to the world is expressed.
bool hxAF::BuildConstraint(const hxDeclAFConstraint& d) {
    hxAFBody* body1 = physics.FindBodyByName(d.body1.Text());
    hxAFBody* body2 = physics.FindBodyByName(d.body2.Text());
    hxAFConstraint* existing = physics.FindConstraintByName(d.name.Text());
    if (d.type < DECLAF_CONSTRAINT_FIXED || d.type > DECLAF_CONSTRAINT_SPRING) return true;
    // A name the figure holds for another kind (declared twice) is left to that one.
    if (existing != nullptr && existing->type != PhysicsKindOf(d.type)) return true;

    // The argument is a null pointer that only carries the class to make. A kept constraint gets
    // its bodies assigned again, since those may have been recreated. The cast down to T relies on
    // the kind check above.
    const auto make = [&](auto* created) {
        using T = std::remove_pointer_t<decltype(created)>;
        if (existing != nullptr) {
            existing->SetBody1(body1);
            existing->SetBody2(body2);
            return static_cast<T*>(existing);
        }
        T* c = new T(d.name, body1, body2);
        physics.AddConstraint(c);
        return c;
    };

    switch (d.type) {
        case DECLAF_CONSTRAINT_FIXED: make(static_cast<hxAFConstraint_Fixed*>(nullptr)); break;
        case DECLAF_CONSTRAINT_BALLANDSOCKETJOINT: {
            auto* c = make(static_cast<hxAFConstraint_BallAndSocketJoint*>(nullptr));
            c->SetAnchor(d.anchor.vec);
            c->friction = d.friction;
            if (d.limit == hxDeclAFConstraint::LIMIT_CONE) {
                c->SetConeLimit(d.limitAxis.vec, d.limitAngles[0], d.shaft[0].vec);
            } else if (d.limit == hxDeclAFConstraint::LIMIT_PYRAMID) {
                const hxMat3 p = PyramidFrame(d);
                c->SetPyramidLimit(p[0], p[1], d.limitAngles[0], d.limitAngles[1], d.shaft[0].vec);
            } else {
                c->SetNoLimit();
            }
            break;
        }
        case DECLAF_CONSTRAINT_UNIVERSALJOINT: {
            auto* c = make(static_cast<hxAFConstraint_UniversalJoint*>(nullptr));
            c->SetAnchor(d.anchor.vec);
            c->SetShafts(d.shaft[0].vec, d.shaft[1].vec);
            c->friction = d.friction;
            if (d.limit == hxDeclAFConstraint::LIMIT_CONE) {
                c->SetConeLimit(d.limitAxis.vec, d.limitAngles[0]);
            } else if (d.limit == hxDeclAFConstraint::LIMIT_PYRAMID) {
                const hxMat3 p = PyramidFrame(d);
                c->SetPyramidLimit(p[0], p[1], d.limitAngles[0], d.limitAngles[1]);
            } else {
                c->SetNoLimit();
            }
            break;
        }
        case DECLAF_CONSTRAINT_HINGE: {
            auto* c = make(static_cast<hxAFConstraint_Hinge*>(nullptr));
            c->SetAnchor(d.anchor.vec);
            c->SetAxis(d.axis.vec);
            c->friction = d.friction;
            if (d.limit != 0) {
                c->SetNoLimit();
            } else {
                // Limit angles 0 and 2 become directions by turning v about the hinge axis, while
                // angle 1 is passed on as an angle. For the axis (0,0,1), v is (1,0,0), and a
                // first angle of 0 leaves it there.
                const hxVec3& a = d.axis.vec;
                const hxVec3 v = HingeNormal(a);
                c->SetLimit(Turned(v, a, d.limitAngles[0]), d.limitAngles[1], Turned(v, a, d.limitAngles[2]));
            }
            break;
        }
        case DECLAF_CONSTRAINT_SLIDER: {
            auto* c = make(static_cast<hxAFConstraint_Slider*>(nullptr));
            c->SetAxis(d.axis.vec);
            break;
        }
        case DECLAF_CONSTRAINT_SPRING: {
            auto* c = make(static_cast<hxAFConstraint_Spring*>(nullptr));
            c->SetAnchor(d.anchor.vec, d.anchor2.vec);
            c->SetSpring(d.stretch, d.compress, d.damping, d.restLength);
            c->SetLimit(d.minLength, d.maxLength);
            break;
        }
        default: break;
    }
    return true;
}

int hxAF::FindBodyByName(const char* bodyName) const {
    const hxAFBody* body = physics.FindBodyByName(bodyName);
    return body != nullptr ? physics.GetBodyId(body) : -1;
}

// Returns the joint of the first record for the body. The answer -1 also covers a body that was
// added with a negative joint.
int hxAF::JointOfBody(int body) const {
    for (int i = 0; i < bodyJoints.Num(); i++) {
        if (bodyJoints[i].body == body) return bodyJoints[i].joint;
    }
    return -1;
}

// Containing is not the same as following: a body can contain many joints while its record names a
// single one, so this is not the inverse of JointOfBody.
int hxAF::BodyOfJoint(int joint) const {
    if (joint < 0 || joint >= jointBodies.Num()) return -1;
    return jointBodies[joint];
}
