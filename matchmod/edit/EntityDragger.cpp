// The entity dragger and its 3D cursor: grabbing what is under the crosshair while attack is
// held, pulling the grabbed point with the view, and binding dragged ragdolls to the world.
#include "matchmod/edit/EntityDragger.h"

#include "baselib/geometry/Box.h"
#include "baselib/text/Lexer.h"
#include "matchmod/af/AFEntity.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/mapents/Moveable.h"
#include "matchmod/mapents/Worldspawn.h"
#include "matchmod/physics/AFBody.h"
#include "matchmod/physics/Physics_AF.h"
#include "matchmod/physics/Physics_Monster.h"
#include "matchmod/physics/Physics_RigidBody.h"
#include "renderer/model/Model.h"
#include "renderer/world/RenderWorld.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const hxVec4 WHITE(1.0f, 1.0f, 1.0f, 1.0f);
const hxVec4 RED(1.0f, 0.0f, 0.0f, 1.0f);
const hxVec4 YELLOW(1.0f, 1.0f, 0.0f, 1.0f);

// What the grab trace stops at: solid, bodies and the corpse contents.
constexpr int DRAG_TRACE_CONTENTS = 0x901;
constexpr float DRAG_TRACE_DISTANCE = 2048.0f;
// The trailing space belongs to the prefix: stripping it from "bindConstraint bind3" leaves
// "bind3", the form BindSelected scans for a number.
constexpr const char* BIND_CONSTRAINT_PREFIX = "bindConstraint ";

bool AttackHeld(const hxPlayer* player) { return (player->usercmd.buttons & 1) != 0; }

// The figure entity with a loaded figure, or null.
hxAFEntity_Base* LoadedFigure(hxEntity* entity) {
    // The type is tested before the cast, so any entity, null included, can be passed in.
    if (entity == nullptr || !entity->IsType(hxAFEntity_Base::Type)) return nullptr;
    auto* figure = static_cast<hxAFEntity_Base*>(entity);
    return figure->GetAF()->IsLoaded() ? figure : nullptr;
}

// World direction to local coordinates, one dot product per axis. With axis[0] = (0, 1, 0) and
// axis[1] = (-1, 0, 0), the vector (0, 5, 0) becomes (5, 0, 0).
hxVec3 IntoSpace(const hxVec3& v, const hxMat3& axis) { return hxVec3(v * axis[0], v * axis[1], v * axis[2]); }

// The inverse of IntoSpace as long as the axes are perpendicular unit vectors: (5, 0, 0) in the
// same example turns back into (0, 5, 0).
hxVec3 OutOfSpace(const hxVec3& v, const hxMat3& axis) { return axis[0] * v.x + axis[1] * v.y + axis[2] * v.z; }

// Every leading and then every trailing repetition of the prefix removed.
hxStr StripRepeated(const char* key, const char* text) {
    std::string rest = key;
    // An empty prefix would match forever without removing anything, so both loops require a
    // length above zero.
    const size_t length = std::strlen(text);
    while (length != 0 && rest.compare(0, length, text) == 0) rest.erase(0, length);
    // The size test comes first because the subtraction is unsigned and would wrap for a remainder
    // shorter than the prefix.
    while (length != 0 && rest.size() >= length && rest.compare(rest.size() - length, length, text) == 0) {
        rest.erase(rest.size() - length);
    }
    return hxStr(rest.c_str());
}

// The second token of a constraint's value names the body it holds.
hxStr ConstraintBody(const char* value) {
    // The first token, the constraint's type, is read and overwritten: "ballAndSocket chest Spine"
    // gives "chest". A value with fewer than two tokens gives an empty name.
    hxLexer lexer;
    lexer.LoadMemory(value, static_cast<int32_t>(std::strlen(value)), "bindConstraint");
    hxToken token;
    if (!lexer.ReadToken(&token) || !lexer.ReadToken(&token)) return hxStr();
    return hxStr(token.Text());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The cursor
// ---------------------------------------------------------------------------------------------

HX_CLASS_DECLARATION(hxEntity, hxCursor3D)

hxCursor3D::~hxCursor3D() = default;

// BeginDrag sets the think flag and StopDrag clears it, so the force acts only during a drag,
// while the visuals are submitted either way.
void hxCursor3D::FrameUpdate() {
    if ((thinkFlags & TH_THINK) != 0) drag.ActOnPhysics(gameLocal.gameTime);
    SubmitVisuals();
}

// The flag is cleared before the render world is checked, so a request is used up even when
// nothing can be drawn.
void hxCursor3D::SubmitVisuals() {
    if ((thinkFlags & TH_UPDATEVISUALS) == 0) return;
    thinkFlags &= ~TH_UPDATEVISUALS;
    hxRenderWorld* world = gameLocal.renderWorld;
    if (world == nullptr) return;
    const hxVec3& at = physics->OriginOf(0);
    const hxMat3& axis = physics->AxisOf(0);
    world->DrawDebugArrow(YELLOW, at - axis[1] * 5.0f + axis[2] * 5.0f, at, 2, 0);
    world->DrawDebugArrow(RED, at, markedPosition, 2, 0);
}

// ---------------------------------------------------------------------------------------------
// The dragger
// ---------------------------------------------------------------------------------------------

hxEntityDragger::~hxEntityDragger() {
    // The drag is stopped while the cursor still exists, since StopDrag reaches it to end its
    // thinking. The cursor is the only entity deleted here; the selected one is merely forgotten.
    StopDrag();
    selected = hxEntityHandle();
    delete Cursor();
    cursor = hxEntityHandle();
}

// A client's entity slots follow the server's snapshots, which can put another entity under the
// cursor's number and spawn id.
hxCursor3D* hxEntityDragger::Cursor() const {
    hxEntity* entity = cursor.GetEntity();
    return entity != nullptr && entity->IsType(hxCursor3D::Type) ? static_cast<hxCursor3D*>(entity) : nullptr;
}

void hxEntityDragger::Reset() {
    dragEntity = hxEntityHandle();
    joint = -1;
    body = 0;
    localEntityPoint = hxVec3(0.0f, 0.0f, 0.0f);
    localPlayerPoint = hxVec3(0.0f, 0.0f, 0.0f);
    bodyName = "";
    selected = hxEntityHandle();
}

// Selection, joint, body and cursor all survive, so the selection box and UnbindSelected keep
// working after attack is released. BindSelected does not, as it needs the drag entity.
void hxEntityDragger::StopDrag() {
    dragEntity = hxEntityHandle();
    if (hxCursor3D* shown = Cursor()) shown->DisableThinking(TH_THINK);
}

void hxEntityDragger::SetSelected(hxEntity* entity) {
    selected.Set(entity);
    StopDrag();
}

// Attack held with no drag entity starts a drag, and the pulling begins with the next call. A
// dragged entity that no longer resolves through its handle counts as no drag, so holding attack
// then grabs anew.
void hxEntityDragger::Update(hxPlayer* player) {
    hxVec3 eye;
    hxMat3 view;
    player->EyePositionAndAxis(eye, view);

    if (dragEntity.GetEntity() == nullptr) {
        if (AttackHeld(player)) BeginDrag(player, eye, view);
    } else {
        if (!AttackHeld(player)) {
            StopDrag();
            return;
        }
        Drag(player, eye, view);
    }

    hxEntity* shown = selected.GetEntity();
    if (shown != nullptr && g_dragShowSelection.IntegerValue() != 0 && gameLocal.renderWorld != nullptr) {
        const hxRenderEntityParms& render = shown->renderEntity;
        // The bounds are local to the entity, so their middle is rotated into the world and the
        // half size is taken from it. Bounds of (-8, -8, 0) to (8, 8, 64) give a middle of (0, 0,
        // 32) and extents of (8, 8, 32).
        const hxVec3 middle = (render.bounds[0] + render.bounds[1]) * 0.5f;
        const hxVec3 centre = render.origin + OutOfSpace(middle, render.axis);
        gameLocal.renderWorld->DrawDebugBox(YELLOW, hxBox(centre, render.bounds[1] - middle, render.axis), 0);
    }
}

// Nothing is stored in the drag or selection handles until the trace has hit something that can be
// dragged, so a miss keeps the earlier selection.
void hxEntityDragger::BeginDrag(hxPlayer* player, const hxVec3& eye, const hxMat3& view) {
    hxTrace trace;
    gameLocal.TracePoint(player, trace, eye, eye + view[0] * DRAG_TRACE_DISTANCE, DRAG_TRACE_CONTENTS, player);
    if (trace.fraction >= 1.0f) return;
    const int number = trace.contact.entityNumber;
    if (number < 0 || number >= MAX_GENTITIES) return;
    hxEntity* entity = gameLocal.entities[number];
    if (entity == nullptr) return;
    // A negative clip id carries a joint as its bitwise complement, and other ids name a body: -6
    // stands for joint 5.
    int clipId = trace.contact.clipId;

    // A bound entity is dragged through its master, at the joint or body it hangs from.
    if (hxEntity* master = entity->AttachMaster()) {
        // The bind joint is encoded the same way, 5 as -6, so the code below decodes it like a
        // direct hit. A bind joint of -1 means there is none, and the bind body is used.
        clipId = entity->BindJointOf() != -1 ? ~entity->BindJointOf() : entity->BindBodyOf();
        entity = master;
    }

    if (hxAFEntity_Base* figure = LoadedFigure(entity)) {
        // A figure keeps both: the joint, if the id carried one, for the marker and label, and the
        // body the id resolves to for the force.
        joint = clipId < 0 ? ~clipId : -1;
        body = figure->ResolveBodyId(clipId);
        const hxAFBody* grabbed = figure->GetAFPhysics()->GetBody(body);
        bodyName = grabbed != nullptr ? grabbed->name.Text() : "";
    } else if (entity->IsType(hxWorldspawn::Type)) {
        // The world can be hit by the trace but not dragged.
        return;
    } else {
        joint = clipId < 0 ? ~clipId : -1;
        body = clipId;
        bodyName = "";
    }

    dragEntity.Set(entity);
    selected.Set(entity);
    // The local pointer hides the member handle of the same name, hence the "this->cursor" below.
    // An existing cursor is reused for each new drag.
    hxCursor3D* cursor = Cursor();
    if (cursor == nullptr) {
        cursor = static_cast<hxCursor3D*>(gameLocal.SpawnEntityType(hxCursor3D::Type, nullptr));
        if (cursor == nullptr) {
            // Without a cursor there is nothing to pull with, so the drag is taken back; the
            // entity stays selected.
            dragEntity = hxEntityHandle();
            return;
        }
        this->cursor.Set(cursor);
    }

    const hxVec3& point = trace.endPosition;
    // The grabbed point in the view's own coordinates. Drag turns it back with the current view,
    // so the point keeps its distance and its place on the screen while the player moves or turns.
    localPlayerPoint = IntoSpace(point - eye, view);
    hxPhysics* physics = entity->physics;
    // The same point relative to the grabbed body, which is where the force takes hold.
    localEntityPoint = IntoSpace(point - physics->OriginOf(body), physics->AxisOf(body));

    // Read at each grab, so a changed damping value applies from the next drag on.
    cursor->drag.AssignDamping(g_dragDamping.FloatValue());
    cursor->drag.Attach(physics, body, localEntityPoint);
    cursor->Reveal();
    // Only bodies that move under forces are pulled; other physics just have their point marked.
    if (physics->IsType(hxPhysics_AF::Type) || physics->IsType(hxPhysics_RigidBody::Type) ||
        physics->IsType(hxPhysics_Monster::Type)) {
        cursor->EnableThinking(TH_THINK);
    }
}

void hxEntityDragger::Drag(hxPlayer* player, const hxVec3& eye, const hxMat3& view) {
    (void)player;
    // Not checked for null: Update calls this only after the handle has resolved to an entity.
    hxEntity* entity = dragEntity.GetEntity();
    hxCursor3D* cursor = Cursor();
    if (cursor == nullptr) return;
    // Reverses the conversion made in BeginDrag. With the eye at (0, 0, 64), an unrotated view and
    // a stored point of (100, 0, 0), the cursor goes to (100, 0, 64).
    const hxVec3 at = eye + OutOfSpace(localPlayerPoint, view);
    cursor->PlaceAt(at);
    cursor->OrientTo(view);
    // Taken from the cursor's physics, so it must follow PlaceAt or the force would pull towards
    // the previous position.
    cursor->drag.AssignDragPosition(cursor->physics->OriginOf(0));

    char label[1024];
    hxAnimator* animator = entity->AnimatorOf();
    if (joint != -1 && animator != nullptr) {
        hxVec3 offset;
        hxMat3 axis;
        animator->JointTransformAt(joint, gameLocal.gameTime, offset, axis);
        // The joint's offset is relative to the model, so it is rotated by the render axis and
        // moved to the render origin. The red arrow then shows how far the joint trails the
        // cursor.
        cursor->markedPosition = entity->renderEntity.origin + OutOfSpace(offset, entity->renderEntity.axis);
        std::snprintf(label, sizeof(label), "%s\n%s\n%s, %s", entity->NameText(), entity->GetClassname(),
                      animator->JointNameOf(joint), bodyName.Text());
    } else {
        // With no joint to mark, the red arrow shrinks to no length and the label leaves out the
        // joint name.
        cursor->markedPosition = cursor->physics->OriginOf(0);
        std::snprintf(label, sizeof(label), "%s\n%s\n%s", entity->NameText(), entity->GetClassname(), bodyName.Text());
    }
    if (gameLocal.renderWorld != nullptr) {
        gameLocal.renderWorld->DrawDebugText(label, cursor->physics->OriginOf(0), 0.1f, WHITE, view, 1, 0, false);
    }
}

// Works on the entity being dragged, not on the selection, so attack must still be held when it is
// called.
void hxEntityDragger::BindSelected() {
    hxAFEntity_Base* figure = LoadedFigure(dragEntity.GetEntity());
    if (figure == nullptr) return;
    const hxAFBody* grabbed = figure->GetAFPhysics()->GetBody(body);
    const hxStr constrained = grabbed != nullptr ? grabbed->name : hxStr();

    // The new constraint takes a number above every existing one, also above those it replaces.
    int number = 1;
    hxDict& args = figure->spawnArgs;
    const hxKeyValue* kv = args.MatchPrefix(BIND_CONSTRAINT_PREFIX);
    while (kv != nullptr) {
        const hxStr rest = StripRepeated(kv->Key().Text(), BIND_CONSTRAINT_PREFIX);
        int found = 0;
        // "bind3" raises the next number to 4 at least; a constraint with another kind of name
        // does not affect it.
        if (std::sscanf(rest.Text(), "bind%d", &found) == 1) number = std::max(number, found + 1);
        if (hxStr::CompareNoCase(ConstraintBody(kv->Value().Text()).Text(), constrained.Text()) == 0) {
            args.Delete(kv->Key().Text());
            // The pair the search stood on has just been deleted, so the search restarts from the
            // beginning. It still ends, as each restart has one matching key fewer.
            kv = args.MatchPrefix(BIND_CONSTRAINT_PREFIX);
            continue;
        }
        kv = args.MatchPrefix(BIND_CONSTRAINT_PREFIX, kv);
    }

    char key[64];
    std::snprintf(key, sizeof(key), "bindConstraint bind%d", number);
    // The body name must come second, because ConstraintBody looks for it there when a later call
    // replaces this constraint.
    hxStr value = "ballAndSocket ";
    value.AppendText(constrained.Text());
    value.AppendText(" ");
    // The model's own text, also for the -1 of a body grabbed directly.
    const hxRenderModel* model = figure->GetAnimator()->RenderModel();
    value.AppendText(model != nullptr ? model->JointNameAt(joint) : "");
    args.Set(key, value.Text());
    args.Set("bind", "worldspawn");
    figure->AttachTo(gameLocal.world, true);
}

// Works on the selection, so unlike BindSelected it needs no drag in progress.
void hxEntityDragger::UnbindSelected() {
    hxAFEntity_Base* figure = LoadedFigure(selected.GetEntity());
    if (figure == nullptr) return;
    figure->Detach();
    hxDict& args = figure->spawnArgs;
    // Each pass deletes the match it found, so every search starts from the front instead of
    // continuing from a deleted pair.
    for (const hxKeyValue* kv = args.MatchPrefix(BIND_CONSTRAINT_PREFIX); kv != nullptr;
         kv = args.MatchPrefix(BIND_CONSTRAINT_PREFIX)) {
        args.Delete(kv->Key().Text());
    }
    args.Delete("bind");
    // BindSelected never writes these two; they are removed so that a joint or body binding from
    // the figure's spawn arguments goes as well.
    args.Delete("bindToJoint");
    args.Delete("bindToBody");
}

// Deleting with nothing selected is harmless. StopDrag touches only the drag handle and the
// cursor, so it can follow the deletion.
void hxEntityDragger::DeleteSelected() {
    delete selected.GetEntity();
    selected = hxEntityHandle();
    StopDrag();
}

bool hxEntityDragger::StateForMapFile(hxDict& out) const {
    hxEntity* entity = selected.GetEntity();
    if (entity == nullptr) return false;
    // Cleared only once there is a selection: with none the caller's dictionary is left as it was,
    // while an unsupported class returns false with it emptied.
    out.Clear();
    if (entity->IsType(hxMoveable::Type)) {
        out.Set("origin", entity->physics->OriginOf(0).ToString(8));
        out.Set("rotation", entity->physics->AxisOf(0).ToString(8));
        return true;
    }
    if (entity->IsType(hxAFEntity_Generic::Type) || entity->IsType(hxAFEntity_WithAttachedHead::Type)) {
        static_cast<hxAFEntity_Base*>(entity)->WriteStateToDict(out);
        return true;
    }
    return false;
}
