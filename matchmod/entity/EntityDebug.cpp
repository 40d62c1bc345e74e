// The entity's debug values as key and value texts, and its debug drawing in the render world.
#include "baselib/Lib.h"
#include "baselib/geometry/Bounds.h"
#include "collision/CollisionModel.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/entity/Entity.h"
#include "renderer/world/RenderWorld.h"

namespace {

// Both contents masks are used only to pick the box colour in DrawEntityDebug.
constexpr int CONTENTS_DEBUG_TRIGGER = 0x1000;
constexpr int CONTENTS_DEBUG_BODY = 0x100;
// A point or flat entity gets a box this much larger on every side, so it can be seen.
constexpr float DEBUG_FLAT_GROWTH = 8.0f;

const char* YesNo(bool value) { return value ? "true" : "false"; }

const char* NameOrNone(const hxEntity* entity) { return entity != nullptr ? entity->NameText() : "<none>"; }

// True unless the box has a positive extent on all three axes, so a point, a flat sheet and
// inverted bounds all count. The volume test also catches a box so thin that the product of its
// sides rounds to zero.
bool EmptyOrFlat(const hxBounds& b) {
    return !(b[0].x < b[1].x && b[0].y < b[1].y && b[0].z < b[1].z) || b.GetVolume() == 0.0f;
}

// Moves both corners outward: a flat box from (0,0,0) to (32,32,0) grown by 8 runs from (-8,-8,-8)
// to (40,40,8).
hxBounds Grown(const hxBounds& b, float by) {
    const hxVec3 d(by, by, by);
    return hxBounds(b[0] - d, b[1] + d);
}

}  // namespace

void hxEntity::EnumDebugValues(void (*callback)(const char*, const char*, const char*, void*), void* data) const {
    hxClass::EnumDebugValues(callback, data);
    const char* label = "hxEntity";
    callback(label, "health", FormatTemp("%d", health), data);
    callback(label, "name", NameText(), data);
    callback(label, "entityNumber", FormatTemp("%d", entityNumber), data);
    // This is the render entity's origin, while DrawEntityDebug places its axes at the physics
    // origin.
    callback(label, "origin", renderEntity.origin.ToString(2), data);
    callback(label, "notarget", YesNo(HasFlag(EF_NOTARGET)), data);
    callback(label, "takedamage", YesNo(HasFlag(EF_TAKEDAMAGE)), data);
    callback(label, "hidden", YesNo(HasFlag(EF_HIDDEN)), data);
    callback(label, "bindOrientated", YesNo(HasFlag(EF_BIND_ORIENTATED)), data);
    callback(label, "isDormant", YesNo(HasFlag(EF_IS_DORMANT)), data);
    callback(label, "neverDormant", YesNo(HasFlag(EF_NEVER_DORMANT)), data);
    callback(label, "isAIObstacle", YesNo(HasFlag(EF_IS_AI_OBSTACLE)), data);
    callback(label, "forwardDamageEnt", NameOrNone(forwardDamageEnt.GetEntity()), data);
    callback(label, "bindMaster", NameOrNone(bindMaster.GetEntity()), data);
    callback(label, "bindJoint", FormatTemp("%d", bindJoint), data);
    callback(label, "bindBody", FormatTemp("%d", bindBody), data);
    callback(label, "teamMaster", NameOrNone(teamMaster), data);
    callback(label, "teamChain", NameOrNone(teamChain), data);
}

// A null area or textArea switches off that culling test, and a null color lets the physics
// contents choose the colour. Text and axes are reached only by an entity that has passed both
// tests.
void hxEntity::DrawEntityDebug(const hxBounds* area, const hxBounds* textArea, const hxVec4* color) {
    const hxPlayer* player = gameLocal.GetLocalPlayer();
    hxRenderWorld* world = gameLocal.renderWorld;
    if (player == nullptr || world == nullptr) return;
    // The text takes the local player's view axes so that it faces the viewer, and up follows the
    // same view, keeping the number above the name at any pitch.
    const hxMat3 textAxis = player->viewAngles.ToMat3();
    const hxVec3 up = textAxis[2] * 5.0f;

    const hxBounds bounds = PhysicsWorldBounds();
    if (area != nullptr && !bounds.IntersectsBounds(*area)) return;

    // The bounds are already in world space, so the boxes are drawn with no further offset.
    const hxVec3 zero(0.0f, 0.0f, 0.0f);
    if (color != nullptr) {
        world->DrawDebugBounds(*color, EmptyOrFlat(bounds) ? Grown(bounds, DEBUG_FLAT_GROWTH) : bounds, zero, 0, false);
    } else {
        const int contents = physics->ContentsOf(-1);
        // The first match wins: contents of 0x1100 hold both debug bits and draw cyan, not orange.
        if (contents & CONTENTS_DEBUG_BODY) {
            world->DrawDebugBounds(cyanColor, bounds, zero, 0, false);
        } else if (contents & CONTENTS_DEBUG_TRIGGER) {
            world->DrawDebugBounds(orangeColor, bounds, zero, 0, false);
        } else if (contents & CONTENTS_SOLID) {
            world->DrawDebugBounds(greenColor, bounds, zero, 0, false);
        } else {
            world->DrawDebugBounds(mediumGreyColor, EmptyOrFlat(bounds) ? Grown(bounds, DEBUG_FLAT_GROWTH) : bounds, zero,
                                   0, false);
        }
    }

    if (textArea != nullptr && !bounds.IntersectsBounds(*textArea)) return;
    const hxVec3 centre = bounds.GetCenter();
    world->DrawDebugText(NameText(), centre, 0.1f, whiteColor, textAxis, 1, 0, false);
    world->DrawDebugText(FormatTemp("#%d", entityNumber), centre + up, 0.1f, whiteColor, textAxis, 1, 0, false);

    // The local player and members of a team the player heads get no axes. The player is compared
    // separately because teamMaster is null for an entity in no team.
    if (this == player || teamMaster == player) return;
    const hxVec3 origin = physics->OriginOf(0);
    const hxMat3 axis = physics->AxisOf(0);
    // The rows of the axis matrix are drawn 50 units long from the physics origin: red for the
    // first, green for the second, blue for the third.
    world->DrawDebugLine(redColor, origin, origin + axis[0] * 50.0f, 0, false);
    world->DrawDebugLine(greenColor, origin, origin + axis[1] * 50.0f, 0, false);
    world->DrawDebugLine(blueColor, origin, origin + axis[2] * 50.0f, 0, false);
}
