// hxPushSolver: moves a pusher and every entity in its way. Each entity it moves is remembered,
// with its physics state stashed, so that a bind team that turns out blocked puts it back.
#pragma once

#include "baselib/math/Angles.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Rotation.h"
#include "baselib/math/Vector.h"
#include "collision/CollisionModel.h"
#include "matchmod/entity/Entity.h"

class hxClipModel;

enum hxPushFlags : int {
    PUSH_MOVEABLES_ONLY = 1,   // only hxMoveable and its kinds
    PUSH_SKIP_GROUND = 2,      // not what the pusher stands on
    PUSH_CLIP_MOVE = 4,        // the pusher's own move is first shortened to what is free
    PUSH_CRUSH = 8,            // a blocker is damaged and the push goes on
    PUSH_IMPULSE = 16,         // translation pushes give each pushed entity an impulse
};

enum hxPushResult : int {
    PUSH_RESULT_NONE = 0,      // the pusher does not reach the entity
    PUSH_RESULT_MOVED = 1,
    PUSH_RESULT_BLOCKED = 2,
};

struct hxPushedEntity {
    // By handle, so an entity removed during the step is simply skipped.
    hxEntityHandle entity;
    hxAngles viewAngleDelta{0.0f, 0.0f, 0.0f};   // an actor's, when first moved
};

class hxPushSolver {
public:
    // Pushes for the move from the old to the new pose, translation first; on a block the new
    // pose is set back to the old one. Returns the summed mass of what was pushed.
    float Push(hxTrace& results, hxEntity* pusher, int flags, const hxVec3& oldOrigin, const hxMat3& oldAxis,
               hxVec3& newOrigin, hxMat3& newAxis);
    float PushTranslation(hxTrace& results, hxEntity* pusher, int flags, const hxVec3& newOrigin,
                          const hxVec3& translation);
    float PushRotation(hxTrace& results, hxEntity* pusher, int flags, const hxMat3& newAxis,
                       const hxRotation& rotation);

    hxPushResult TryTranslateEntity(hxTrace& results, hxEntity* entity, hxClipModel* pusherModel, int flags,
                                    const hxVec3& newOrigin, const hxVec3& move);
    hxPushResult TryRotateEntity(hxTrace& results, hxEntity* entity, hxClipModel* pusherModel, int flags,
                                 const hxMat3& newAxis, const hxRotation& rotation);
    // The entity's clip test against the model (null: the whole clip world) with skip switched
    // off meanwhile.
    void ClipEntityTranslation(hxTrace& results, const hxEntity* entity, const hxClipModel* model,
                               hxClipModel* skip, const hxVec3& translation) const;
    void ClipEntityRotation(hxTrace& results, const hxEntity* entity, const hxClipModel* model, hxClipModel* skip,
                            const hxRotation& rotation) const;
    // Turns a pushed actor's clip model back upright about the point; false when it cannot.
    bool RotatePushedAxis(hxEntity* entity, const hxVec3& point);
    // Keeps, in order, the candidates the pusher may push; the new count.
    int FilterPushable(hxEntity** entities, int count, int flags, const hxEntity* pusher) const;

    // Remembers the entity once per step and stashes its physics state; false (after the game
    // error) when the table is full, and then the entity must not be moved: a blocked push puts
    // every moved entity back, and one never stashed could not be.
    bool SaveEntityPosition(hxEntity* entity);
    void ClearSavedPositions() { savedCount = 0; }
    // Puts every remembered entity that still exists back; the table stays.
    void RestoreSavedPositions();
    int SavedCount() const { return savedCount; }
    // Null once the entity is gone.
    hxEntity* SavedEntityAt(int index) const;

private:
    // What a candidate that cannot make room does; true when the push stops there.
    bool BlockStopsPush(hxEntity* entity, hxClipModel* pusherModel, const hxTrace& entityTrace, int flags,
                        bool translation);

    hxPushedEntity saved[MAX_GENTITIES];
    int savedCount = 0;
};
