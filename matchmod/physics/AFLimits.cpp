// Cone and pyramid limits: owned by a joint, they bound body1's axis to a cone or a pyramid
// about an axis of body2 (or of the world) and join the frame constraints when they act.
#include "matchmod/physics/AFConstraint.h"

#include "baselib/math/Math.h"
#include "matchmod/SaveGame.h"

#include <cmath>

namespace {

struct HalfAndQuarter {
    float cosHalf, sinQuarter, cosQuarter;
};

// The terms of a limit's opening angle in degrees, each in single precision.
HalfAndQuarter AngleTerms(float degrees) {
    return {std::cos(hxMath::DEG_TO_RAD * degrees * 0.5f), std::sin(hxMath::DEG_TO_RAD * degrees * 0.25f),
            std::cos(hxMath::DEG_TO_RAD * degrees * 0.25f)};
}

}  // namespace

// =============================================================================================
// Cone
// =============================================================================================

hxAFConstraint_ConeLimit::hxAFConstraint_ConeLimit() {
    type = CONSTRAINT_CONELIMIT;
    name = "coneLimit";
    ResizeRows(1);
    flags.primaryAllowed = false;
    flags.frameConstraint = true;
}

void hxAFConstraint_ConeLimit::Setup(hxAFBody* b1, hxAFBody* b2, const hxVec3& coneAnchor2, const hxVec3& coneAxis2,
                                     float coneAngle, const hxVec3& body1Axis1) {
    body1 = b1;
    body2 = b2;
    coneAxis = hxAFNormalized(coneAxis2);
    coneAnchor = coneAnchor2;
    body1Axis = hxAFNormalized(body1Axis1);
    const HalfAndQuarter terms = AngleTerms(coneAngle);
    cosAngle = terms.cosHalf;
    sinHalfAngle = terms.sinQuarter;
    cosHalfAngle = terms.cosQuarter;
}

void hxAFConstraint_ConeLimit::Save(hxSaveGame* savefile) const {
    hxAFConstraint::Save(savefile);
    savefile->WriteVec3(coneAnchor);
    savefile->WriteVec3(coneAxis);
    savefile->WriteVec3(body1Axis);
    savefile->WriteFloat(cosAngle);
    savefile->WriteFloat(sinHalfAngle);
    savefile->WriteFloat(cosHalfAngle);
    savefile->WriteFloat(epsilon);
}

void hxAFConstraint_ConeLimit::Restore(hxRestoreGame* savefile) {
    hxAFConstraint::Restore(savefile);
    savefile->ReadVec3(coneAnchor);
    savefile->ReadVec3(coneAxis);
    savefile->ReadVec3(body1Axis);
    savefile->ReadFloat(cosAngle);
    savefile->ReadFloat(sinHalfAngle);
    savefile->ReadFloat(cosHalfAngle);
    savefile->ReadFloat(epsilon);
}

// =============================================================================================
// Pyramid
// =============================================================================================

hxAFConstraint_PyramidLimit::hxAFConstraint_PyramidLimit() {
    type = CONSTRAINT_PYRAMIDLIMIT;
    name = "pyramidLimit";
    ResizeRows(1);
    flags.primaryAllowed = false;
    flags.frameConstraint = true;
}

void hxAFConstraint_PyramidLimit::Setup(hxAFBody* b1, hxAFBody* b2, const hxVec3& pyramidAnchor2,
                                        const hxVec3& pyramidAxis, const hxVec3& baseAxis, float angle1, float angle2,
                                        const hxVec3& body1Axis1) {
    body1 = b1;
    body2 = b2;
    pyramidBasis[2] = hxAFNormalized(pyramidAxis);
    pyramidBasis[0] = hxAFNormalized(baseAxis - pyramidBasis[2] * (pyramidBasis[2] * baseAxis));
    pyramidBasis[1] = pyramidBasis[0].Cross(pyramidBasis[2]);
    pyramidAnchor = pyramidAnchor2;
    body1Axis = body1Axis1;
    const float angles[2] = {angle1, angle2};
    for (int i = 0; i < 2; i++) {
        const HalfAndQuarter terms = AngleTerms(angles[i]);
        cosAngle[i] = terms.cosHalf;
        sinHalfAngle[i] = terms.sinQuarter;
        cosHalfAngle[i] = terms.cosQuarter;
    }
}

void hxAFConstraint_PyramidLimit::Save(hxSaveGame* savefile) const {
    hxAFConstraint::Save(savefile);
    savefile->WriteVec3(pyramidAnchor);
    savefile->WriteMat3(pyramidBasis);
    savefile->WriteVec3(body1Axis);
    for (float v : cosAngle) savefile->WriteFloat(v);
    for (float v : sinHalfAngle) savefile->WriteFloat(v);
    for (float v : cosHalfAngle) savefile->WriteFloat(v);
    savefile->WriteFloat(epsilon);
}

void hxAFConstraint_PyramidLimit::Restore(hxRestoreGame* savefile) {
    hxAFConstraint::Restore(savefile);
    savefile->ReadVec3(pyramidAnchor);
    savefile->ReadMat3(pyramidBasis);
    savefile->ReadVec3(body1Axis);
    for (float& v : cosAngle) savefile->ReadFloat(v);
    for (float& v : sinHalfAngle) savefile->ReadFloat(v);
    for (float& v : cosHalfAngle) savefile->ReadFloat(v);
    savefile->ReadFloat(epsilon);
}
