// hxEntityDragger: the editor's dragging of an entity (or one of its bodies or joints) with the
// player's view while attack is held, and hxCursor3D, the small entity that carries the drag force.
#pragma once

#include "baselib/math/Vector.h"
#include "baselib/text/Str.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/physics/Force_Drag.h"

class hxPlayer;

class hxCursor3D : public hxEntity {
    HX_CLASS_PROTOTYPE(hxCursor3D)

public:
    hxCursor3D() = default;
    ~hxCursor3D() override;

    void Spawn() {}
    // Runs the drag force while the cursor thinks (think flag 1), then submits its visuals.
    void FrameUpdate() override;
    // Two arrows: one pointing at the cursor, one from it to the marked position.
    void SubmitVisuals() override;

    hxForce_Drag drag;
    hxVec3 markedPosition{0.0f, 0.0f, 0.0f};
};

class hxEntityDragger {
public:
    hxEntityDragger() = default;
    ~hxEntityDragger();
    hxEntityDragger(const hxEntityDragger&) = delete;
    hxEntityDragger& operator=(const hxEntityDragger&) = delete;

    // All fields back to their constructed values except the cursor, which stays (a restored
    // player keeps the cursor it made).
    void Reset();
    // The per-frame drag with the player's view while "g_dragEntity" is set.
    void Update(hxPlayer* player);
    // The entity becomes the selection (null: none); a drag in progress stops.
    void SetSelected(hxEntity* entity);
    void DeleteSelected();
    // "bindRagdoll": binds the dragged figure to the world at the dragged body.
    void BindSelected();
    // "unbindRagdoll": frees the selected figure and drops its binding keys.
    void UnbindSelected();
    void StopDrag();
    // The keys "saveSelected" writes for the selection: a moveable's origin and rotation, a
    // ragdoll's pose and binding keys; false for other classes.
    bool StateForMapFile(hxDict& out) const;

    hxEntity* Selected() const { return selected.GetEntity(); }
    hxCursor3D* Cursor() const;

    hxEntityHandle dragEntity;
    int joint = -1;
    int body = 0;
    hxVec3 localEntityPoint{0.0f, 0.0f, 0.0f};
    hxVec3 localPlayerPoint{0.0f, 0.0f, 0.0f};
    hxStr bodyName;
    // Held by handle: a map's end may destroy the cursor with every other entity before the
    // player, and a stale handle is never deleted twice.
    hxEntityHandle cursor;
    hxEntityHandle selected;

private:
    void BeginDrag(hxPlayer* player, const hxVec3& eye, const hxMat3& view);
    void Drag(hxPlayer* player, const hxVec3& eye, const hxMat3& view);
};
