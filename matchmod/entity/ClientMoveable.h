// wzClientMoveable: a moveable that lives on the client only, such as ejected brass. The least
// form keeps its place and velocities and fades out when told to.
#pragma once

#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "matchmod/entity/ClientEntity.h"

// "<fadeOut>" (milliseconds)
extern const hxEventDef EV_FadeOut;

class wzClientMoveable : public wzClientEntity {
    HX_CLASS_PROTOTYPE(wzClientMoveable)

public:
    // Fades over the time, then removes itself.
    void Event_FadeOut(int duration);

    hxVec3 origin{0.0f, 0.0f, 0.0f};
    hxMat3 axis = hxMat3::IDENTITY;
    hxVec3 linearVelocity{0.0f, 0.0f, 0.0f};
    hxVec3 angularVelocity{0.0f, 0.0f, 0.0f};
    int fadeStart = -1;   // game time the fade began, -1 before
    int fadeDuration = 0;
};

// The polygon of the trace model of a client moveable (and of ejected brass) whose clip model is
// "simpletri".
extern const hxVec3 simpleTriPoints[3];
