// The figure's debug drawing: highlighted constraint and body, body outlines, names, masses and
// inertias, velocities, constraints and trees, each behind its console variable.
#include "baselib/text/Str.h"
#include "baselib/geometry/TraceModel.h"
#include "collision/CollisionModel.h"
#include "framework/console/CVarSystem.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/physics/Physics_AF.h"
#include "renderer/world/RenderWorld.h"

namespace {

// Yellow marks the highlighted constraint and body, cyan the first constrained body and the texts,
// blue the second constrained body. Red is the colour outlines go back to and the colour of the
// silhouette arrows.
const hxVec4 YELLOW(1.0f, 1.0f, 0.0f, 1.0f);
const hxVec4 CYAN(0.0f, 1.0f, 1.0f, 1.0f);
const hxVec4 BLUE(0.0f, 0.0f, 1.0f, 1.0f);
const hxVec4 RED(1.0f, 0.0f, 0.0f, 1.0f);

// The colour goes into a console variable, so it holds for later outlines until it is set again.
void SetOutlineColour(const hxVec4& colour) {
    if (cvarSystem != nullptr) cvarSystem->SetCVarString("cm_drawColor", colour.ToString(0));
}

// A body without a clip model is skipped. The outline takes its place from the clip model's own
// origin and axis, not from the body's current state.
void DrawOutline(const hxAFBody* body) {
    if (collisionModelManager == nullptr || body == nullptr || body->clipModel == nullptr) return;
    const hxClipModel* model = body->clipModel;
    collisionModelManager->DrawModel(model->GetCollisionModel(), model->origin, model->axis, hxVec3(0, 0, 0),
                                     hxMat3::IDENTITY, 0.0f);
}

// Texts face the local player; a server without one draws them along the world's axes.
hxMat3 ViewAxis() {
    const hxPlayer* player = gameLocal.GetLocalPlayer();
    return player != nullptr ? player->viewAngles.ToMat3() : hxMat3::IDENTITY;
}

// Uses the render world unchecked; DrawDebug returns early when there is none.
void Text(const char* text, const hxVec3& origin, float scale, const hxMat3& viewAxis) {
    gameLocal.renderWorld->DrawDebugText(text, origin, scale, CYAN, viewAxis, 1, 0, false);
}

}  // namespace

// The highlights come first because they record which bodies they have outlined, and the plain
// body pass then leaves those out. Nothing here changes the figure.
void hxPhysics_AF::DrawDebug() const {
    if (gameLocal.renderWorld == nullptr) return;
    const hxMat3 viewAxis = ViewAxis();
    const hxAFBody* constrained1 = nullptr;
    const hxAFBody* constrained2 = nullptr;
    const hxAFBody* highlighted = nullptr;

    // An empty name switches the highlight off, and a name that matches no constraint draws
    // nothing.
    if (af_highlightConstraint.StringValue()[0] != '\0') {
        if (hxAFConstraint* c = FindConstraintByName(af_highlightConstraint.StringValue())) {
            hxVec3 centre;
            c->GetCenter(centre);
            // The direction is a diagonal of two view axes, so the cone stays clear of the line of
            // sight. With unit axes it is 4 * sqrt(2), about 5.7 units long.
            gameLocal.renderWorld->DrawDebugCone(YELLOW, centre, (viewAxis[2] - viewAxis[1]) * 4.0f, 0.0f, 1.0f, 0);
            if (af_showConstrainedBodies.BoolValue()) {
                SetOutlineColour(CYAN);
                constrained1 = c->body1;
                DrawOutline(constrained1);
                // A constraint may have no second body; constrained2 then stays null and excludes
                // no body below.
                if (c->body2 != nullptr) {
                    SetOutlineColour(BLUE);
                    constrained2 = c->body2;
                    DrawOutline(constrained2);
                }
                // Without this the plain outlines further down would come out cyan or blue.
                SetOutlineColour(RED);
            }
        }
    }

    // Runs after the constraint highlight, so a body picked by both is drawn again in yellow.
    if (af_highlightBody.StringValue()[0] != '\0') {
        if (const hxAFBody* b = FindBodyByName(af_highlightBody.StringValue())) {
            highlighted = b;
            SetOutlineColour(YELLOW);
            DrawOutline(b);
            SetOutlineColour(RED);
        }
    }

    if (af_showBodies.BoolValue()) {
        for (int i = 0; i < bodies.Num(); i++) {
            const hxAFBody* b = bodies[i];
            // Skipping these keeps a red outline from being drawn over a highlight colour.
            if (b == constrained1 || b == constrained2 || b == highlighted) continue;
            DrawOutline(b);
        }
    }

    if (af_showBodyNames.BoolValue()) {
        for (int i = 0; i < bodies.Num(); i++) Text(bodies[i]->name.Text(), bodies[i]->current->worldOrigin, 0.08f, viewAxis);
    }
    if (af_showMass.BoolValue()) {
        for (int i = 0; i < bodies.Num(); i++) {
            const hxAFBody* b = bodies[i];
            // The mass is worked out from the inverse mass: 0.05 prints as 20.00. The leading
            // newline puts it below the name, which is drawn at the same origin.
            Text(FormatTemp("\n%1.2f", 1.0f / b->inverseMass), b->current->worldOrigin, 0.08f, viewAxis);
        }
    }
    if (af_showTotalMass.BoolValue() && bodies.Num() > 0) {
        // Drawn at the first body, raised 8 units along the viewer's third axis to keep it apart
        // from that body's own texts.
        Text(FormatTemp("\n%1.2f", totalMass), bodies[0]->current->worldOrigin + viewAxis[2] * 8.0f, 0.15f, viewAxis);
    }
    if (af_showInertia.BoolValue()) {
        for (int i = 0; i < bodies.Num(); i++) {
            const hxAFBody* b = bodies[i];
            const hxMat3& I = b->inertiaTensor;
            // Three newlines leave room for the name and mass drawn at the same point.
            Text(FormatTemp("\n\n\n( %.1f %.1f %.1f )\n( %.1f %.1f %.1f )\n( %.1f %.1f %.1f )", I[0].x, I[0].y, I[0].z,
                            I[1].x, I[1].y, I[1].z, I[2].x, I[2].y, I[2].z),
                 b->current->worldOrigin, 0.05f, viewAxis);
        }
    }
    if (af_showVelocity.BoolValue()) {
        for (int i = 0; i < bodies.Num(); i++) {
            // The clip model's id is preferred; the list index stands in when the body has no clip
            // model.
            const int id = bodies[i]->clipModel != nullptr ? bodies[i]->clipModel->clipId : i;
            DrawVelocityArrows(id, 0.1f, 4.0f);
        }
    }

    // Applies to both the constraint shapes and their names.
    const bool auxiliaryToo = !af_showPrimaryOnly.BoolValue();
    if (af_showConstraints.BoolValue()) {
        for (int i = 0; i < primaryConstraints.Num(); i++) primaryConstraints[i]->DebugDraw();
        if (auxiliaryToo) {
            for (int i = 0; i < auxiliaryConstraints.Num(); i++) auxiliaryConstraints[i]->DebugDraw();
        }
    }
    if (af_showConstraintNames.BoolValue()) {
        const auto name = [&](hxAFConstraint* c) {
            hxVec3 centre;
            c->GetCenter(centre);
            Text(c->name.Text(), centre, 0.08f, viewAxis);
        };
        for (int i = 0; i < primaryConstraints.Num(); i++) name(primaryConstraints[i]);
        if (auxiliaryToo) {
            for (int i = 0; i < auxiliaryConstraints.Num(); i++) name(auxiliaryConstraints[i]);
        }
    }

    // With af_showActive alone the trees appear only while the figure is awake, which a negative
    // rest time marks.
    if (af_showTrees.BoolValue() || (af_showActive.BoolValue() && current.restTime < 0)) {
        for (int i = 0; i < trees.Num(); i++) trees[i]->DebugDraw(hxStr::ColorOfCode(i + 3));
    }
}

// The view point is moved into the model's space, where the trace model's vertices live, before
// the edges are sought. The edge numbers come back signed: -7 means edge 7 walked from its second
// vertex to its first.
void hxPhysics_AF::DrawSilhouette(const hxVec3& viewPoint, const hxClipModel* model) const {
    if (gameLocal.renderWorld == nullptr || model == nullptr) return;
    const hxTraceModel* trm = model->GetTraceModel();
    if (trm == nullptr) return;
    int edges[TRACE_MAX_EDGES];
    const int count = trm->SilhouetteEdgesSeenFrom((viewPoint - model->origin) * model->axis.Transpose(), edges);
    for (int i = 0; i < count; i++) {
        const int e = edges[i];
        const hxTraceModelEdge& edge = trm->edges[e < 0 ? -e : e];
        const hxVec3& a = trm->verts[edge.v[e < 0 ? 1 : 0]];
        const hxVec3& b = trm->verts[edge.v[e < 0 ? 0 : 1]];
        gameLocal.renderWorld->DrawDebugArrow(RED, model->origin + a * model->axis, model->origin + b * model->axis, 1, 0);
    }
}
