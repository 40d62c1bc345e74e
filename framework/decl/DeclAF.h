// hxDeclAF: an articulated figure (type 11): settings, rigid bodies on the joints of a skeleton
// and the constraints joining them. The game module reads these records in place: the order
// and types of their fields are part of the module contract.
#pragma once

#include "baselib/containers/List.h"
#include "baselib/math/Angles.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "framework/decl/DeclManager.h"

class hxFile;
class hxLexer;

// Answers a joint's origin (and axis, unused here) for a model and frame; false for an unknown joint.
typedef bool (*hxGetJointTransform)(void* model, const void* frame, const char* jointName, hxVec3& origin,
                                    hxMat3& axis);

enum hxDeclAFConstraintType {
    DECLAF_CONSTRAINT_INVALID = 0,
    DECLAF_CONSTRAINT_FIXED = 1,
    DECLAF_CONSTRAINT_BALLANDSOCKETJOINT = 2,
    DECLAF_CONSTRAINT_UNIVERSALJOINT = 3,
    DECLAF_CONSTRAINT_HINGE = 4,
    DECLAF_CONSTRAINT_SLIDER = 5,
    DECLAF_CONSTRAINT_SPRING = 6,
};

enum hxDeclAFJointMod {
    DECLAF_JOINTMOD_AXIS = 0,
    DECLAF_JOINTMOD_ORIGIN = 1,
    DECLAF_JOINTMOD_BOTH = 2,
};

class hxDeclAFVector {
public:
    enum { VEC_COORDS = 0, VEC_JOINT = 1, VEC_BONECENTER = 2, VEC_BONEDIR = 3 };

    int kind = VEC_COORDS;
    hxStr joint1;
    hxStr joint2;
    hxVec3 vec{0.0f, 0.0f, 0.0f};
    bool negate = false;

    // A number form written with '-' keeps the negated numbers, so resolving never flips it again.
    bool Parse(hxLexer& src);
    // Joint forms take the value of the pose into vec; the joint names stay.
    bool Finish(const char* declName, hxGetJointTransform getJointTransform, const void* frame, void* model);
    void Write(hxFile* f) const;
};

class hxDeclAFBody {
public:
    hxStr name;
    hxStr jointName;
    int jointMod;
    int modelType;
    hxDeclAFVector point1;
    hxDeclAFVector point2;
    int numSides;
    float width;
    float density;
    hxDeclAFVector origin;
    hxAngles angles;
    int contents;
    int clipMask;
    bool selfCollision;
    hxMat3 inertiaScale;
    float linearFriction;
    float angularFriction;
    float contactFriction;
    hxStr containedJoints;
    hxDeclAFVector frictionDirection;
    hxDeclAFVector contactMotorDirection;

    // The defaults of a new body, some of them the figure's settings of the moment.
    void SetDefault(const class hxDeclAF* file);
};

class hxDeclAFConstraint {
public:
    hxStr name;
    hxStr body1;
    hxStr body2;
    int type;
    float friction;
    float stretch;
    float compress;
    float damping;
    float restLength;
    float minLength;
    float maxLength;
    hxDeclAFVector anchor;
    hxDeclAFVector anchor2;
    hxDeclAFVector shaft[2];
    hxDeclAFVector axis;
    enum { LIMIT_NONE = -1, LIMIT_CONE = 0, LIMIT_PYRAMID = 1 };
    int limit;
    hxDeclAFVector limitAxis;
    float limitAngles[3];

    void SetDefault(const class hxDeclAF* file);
};

class hxDeclAF : public hxDecl {
public:
    hxDeclAF();
    ~hxDeclAF() override;

    const char* DefaultDefinition() const override;
    bool Parse(const char* text, int textLength, bool noCaching) override;
    void FreeData() override;
    int Size() const override;
    bool RebuildText() override;
    bool TestText(const char* text, int textLength, hxStr& report) override;
    virtual bool ResolveJointVectors(hxGetJointTransform getJointTransform, const void* frame, void* model);

    static int ContentsFromString(const char* str);
    static const char* ContentsToString(const int contents, hxStr& str);
    static int JointModFromString(const char* str);
    static const char* JointModToString(int jointMod);

    bool modified = false;
    hxStr model;
    hxStr skin;
    float defaultLinearFriction;
    float defaultAngularFriction;
    float defaultContactFriction;
    float defaultConstraintFriction;
    float totalMass;
    hxVec2 suspendVelocity;
    hxVec2 suspendAcceleration;
    float noMoveTime;
    float noMoveTranslation;
    float noMoveRotation;
    float minMoveTime;
    float maxMoveTime;
    int contents;
    int clipMask;
    bool selfCollision;
    bool fastEval = false;
    hxList<hxDeclAFBody*> bodies;
    hxList<hxDeclAFConstraint*> constraints;

private:
    void InitDefaults();
    bool ParseContents(hxLexer& src, int& c) const;
    bool ParseBody(hxLexer& src);
    bool ParseFixed(hxLexer& src);
    bool ParseBallAndSocketJoint(hxLexer& src);
    bool ParseUniversalJoint(hxLexer& src);
    bool ParseHinge(hxLexer& src);
    bool ParseSlider(hxLexer& src);
    bool ParseSpring(hxLexer& src);
    bool ParseSettings(hxLexer& src);
    hxDeclAFConstraint* NewConstraintFromText(hxLexer& src, int type);
    bool WriteBody(hxFile* f, const hxDeclAFBody& body) const;
    bool WriteConstraint(hxFile* f, const hxDeclAFConstraint& c) const;
};

// The tools' edit interface over figures; nothing in the engine or the game calls it.
class wzDeclAFEdit {
public:
    virtual ~wzDeclAFEdit() = default;
    virtual bool Save(hxDeclAF* decl) = 0;
    virtual int NewBody(hxDeclAF* decl, const char* name) = 0;
    virtual void RenameBody(hxDeclAF* decl, const char* oldName, const char* newName) = 0;
    virtual void DeleteBody(hxDeclAF* decl, const char* name) = 0;
    virtual int NewConstraint(hxDeclAF* decl, const char* name) = 0;
    virtual void RenameConstraint(hxDeclAF* decl, const char* oldName, const char* newName) = 0;
    virtual void DeleteConstraint(hxDeclAF* decl, const char* name) = 0;
};

class wzDeclAFEditLocal final : public wzDeclAFEdit {
public:
    bool Save(hxDeclAF* decl) override;
    int NewBody(hxDeclAF* decl, const char* name) override;
    void RenameBody(hxDeclAF* decl, const char* oldName, const char* newName) override;
    void DeleteBody(hxDeclAF* decl, const char* name) override;
    int NewConstraint(hxDeclAF* decl, const char* name) override;
    void RenameConstraint(hxDeclAF* decl, const char* oldName, const char* newName) override;
    void DeleteConstraint(hxDeclAF* decl, const char* name) override;
};

// The program's one figure edit interface, for tools.
extern wzDeclAFEdit* declAFEdit;
