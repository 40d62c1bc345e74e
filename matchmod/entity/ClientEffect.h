// wzClientEffect: an effect played on this machine only. The least effect shows nothing; it
// records what it was asked to play, and one that does not loop is gone after the frame.
#pragma once

#include "baselib/containers/List.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "baselib/text/Str.h"
#include "matchmod/entity/ClientEntity.h"

class hxEntity;
class wzDeclEffect;

class wzClientEffect : public wzClientEntity {
    HX_CLASS_PROTOTYPE(wzClientEffect)

public:
    wzClientEffect() = default;
    explicit wzClientEffect(const wzDeclEffect* effect) : effect(effect) {}

    // Starts it at the time; false when it cannot play.
    bool Play(int time, bool loop, const hxVec3& endOrigin);

    struct Record {
        hxStr name;
        hxVec3 origin;
        hxVec3 endOrigin;
        hxMat3 axis;
        int category = 0;
        bool loop = false;
        int time = 0;
        int boundTo = -1;   // entity number, -1 in the world
    };
    // What was played, oldest first; the last 1024 are kept.
    static hxList<Record>& Played();

    const wzDeclEffect* effect = nullptr;
    hxVec3 origin{0.0f, 0.0f, 0.0f};
    hxMat3 axis = hxMat3::IDENTITY;
    hxVec3 gravity{0.0f, 0.0f, 0.0f};
    hxVec4 color{1.0f, 1.0f, 1.0f, 1.0f};
    int category = 0;
    int boundTo = -1;
};
