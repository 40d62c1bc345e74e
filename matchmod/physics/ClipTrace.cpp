// The clip world's collision questions: translations, rotations and motions, contacts and
// contents. The world is asked first; then the clip models the sector grid finds near the path,
// the nearest answer winning and, on equal fractions, the one asked first.
#include "matchmod/physics/Clip.h"

#include "baselib/geometry/Winding.h"
#include "baselib/math/Rotation.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/physics/Physics.h"
#include "matchmod/player/Player.h"
#include "renderer/Material.h"
#include "renderer/world/RenderWorld.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Answers collision queries by resolving the moving clip model to its trace model, asking the
// collision model manager about the world, then gathering the clip models near the path and asking
// them one by one. In a translation the world's answer shortens the box the candidates are
// gathered from, and each nearer answer lets later ones be culled. Candidate lists lie in storage
// of the clip world, and a gather can be held so that a contact query after a motion narrows it
// instead of walking the sectors again. A null clip model stands for a point.
const hxVec3 ORIGIN(0.0f, 0.0f, 0.0f);

// The moving shape of a clip model; null for a point (or when the model has no shape and the
// game error returned).
const hxTraceModel* MovingShape(const hxClipModel* mdl) {
    const hxTraceModelCacheEntry* entry = TraceModelForClipModel(mdl);
    return entry != nullptr ? &entry->traceModel : nullptr;
}

bool IsWorld(const hxEntity* entity) { return entity != nullptr && entity->entityNumber == WORLD_ENTITY_NUM; }

int EntityNumberOf(const hxClipModel* model) {
    return model->entity != nullptr ? model->entity->entityNumber : NO_ENTITY_NUM;
}

void ClearedResult(hxTrace& results, const hxVec3& endPosition, const hxMat3& endAxis) {
    // The whole trace is reset first, so a contact left by an earlier query in the same object
    // does not survive into an answer of no hit.
    results = hxTrace{};
    results.fraction = 1.0f;
    results.endPosition = endPosition;
    results.endOrientation = endAxis;
}

// Reach beyond a shape's own extent within which the collision model can report anything: its
// clip margin (0.25) and in-range tests, with room to spare for rounding.
constexpr float CULL_MARGIN = 1.0f;

bool IsIdentity(const hxMat3& m) {
    return m[0].x == 1.0f && m[0].y == 0.0f && m[0].z == 0.0f && m[1].x == 0.0f && m[1].y == 1.0f && m[1].z == 0.0f &&
           m[2].x == 0.0f && m[2].y == 0.0f && m[2].z == 1.0f;
}

// Whether the box of the moving shape (its bounds at start and axis, grown by reach on every
// side) and a trace-model candidate's box are separated along one of the fifteen axes of two
// boxes. Then no trace or contact query against that candidate can find anything, and it is
// not asked. Only trace-model candidates are judged: their bounds are their whole shape.
bool FarFromCandidate(const hxTraceModel* trm, const hxVec3& start, const hxMat3& trmAxis, float reach,
                      const hxClipModel* model) {
    // False means the candidate has to be asked, so every doubtful case ends there: a point, a
    // candidate without a trace model, and bounds whose minimum lies above their maximum, which
    // enclose nothing.
    if (trm == nullptr || model->traceModelIndex == -1 || model->renderModelHandle != -1) return false;
    const hxBounds& ab = trm->bounds;
    const hxBounds& bb = model->bounds;
    if (ab[0].x > ab[1].x || bb[0].x > bb[1].x) return false;
    // The reach widens the moving box alone, in its own axes, and so stands for all the places the
    // shape can get to in the query. Two boxes of half-size 16 with a reach of 1 give 17 here and
    // 16 for the candidate.
    const hxVec3 ha = (ab[1] - ab[0]) * 0.5f + hxVec3(reach, reach, reach);
    const hxVec3 hb = (bb[1] - bb[0]) * 0.5f;
    // A vector times a matrix goes from model space to world space, while a vector times a single
    // row is its length along that axis; d * a[0] below is thus the distance of the centres along
    // the moving box's first axis.
    const hxVec3 ca = start + ab.GetCenter() * trmAxis;
    const hxVec3 cb = model->origin + bb.GetCenter() * model->axis;
    const hxMat3& a = trmAxis;
    const hxMat3& b = model->axis;
    const hxVec3 d = cb - ca;
    // r[i][j] = |a_i . b_j| with a little slack for nearly parallel axes. Two unturned boxes, as
    // players' are, have the products of exact ones and zeros: the same floats without the
    // multiplications, while d is finite (an infinite coordinate times zero is not zero).
    float r[3][3];
    hxVec3 t;
    if (IsIdentity(a) && IsIdentity(b) && std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z)) {
        for (int i = 0; i < 3; i++) {
            for (int j = 0; j < 3; j++) r[i][j] = (i == j ? 1.0f : 0.0f) + 1e-5f;
        }
        t = d;
    } else {
        for (int i = 0; i < 3; i++) {
            for (int j = 0; j < 3; j++) r[i][j] = std::fabs(a[i] * b[j]) + 1e-5f;
        }
        t.Set(d * a[0], d * a[1], d * a[2]);
    }
    // First come the moving box's own axes. For unturned boxes, half-sizes of 17 and 16 give a
    // limit just over 33: centres 40 apart along x are separated, centres 30 apart are not by this
    // axis. A NaN fails the comparison, so such a pair goes on to the full query.
    for (int i = 0; i < 3; i++) {
        if (std::fabs(t[i]) > ha[i] + hb.x * r[i][0] + hb.y * r[i][1] + hb.z * r[i][2]) return true;
    }
    // Then the candidate's axes: here its half-size counts whole and the moving box is the one
    // projected.
    for (int j = 0; j < 3; j++) {
        const float tb = d * b[j];
        if (std::fabs(tb) > ha.x * r[0][j] + ha.y * r[1][j] + ha.z * r[2][j] + hb[j]) return true;
    }
    // Last come the nine cross products of one axis from each box, which part boxes that pass edge
    // to edge. They are not normalised, as both sides of the comparison scale alike. Where the two
    // axes are nearly parallel the product shrinks to nothing, and the slack in r keeps rounding
    // noise in dist from counting as a gap.
    for (int i = 0; i < 3; i++) {
        const int i1 = (i + 1) % 3;
        const int i2 = (i + 2) % 3;
        for (int j = 0; j < 3; j++) {
            const int j1 = (j + 1) % 3;
            const int j2 = (j + 2) % 3;
            const float dist = std::fabs(t[i2] * (a[i1] * b[j]) - t[i1] * (a[i2] * b[j]));
            const float ra = ha[i1] * r[i2][j] + ha[i2] * r[i1][j];
            const float rb = hb[j1] * r[i][j2] + hb[j2] * r[i][j1];
            if (dist > ra + rb) return true;
        }
    }
    return false;
}

// Whether the moving shape's path up to the fraction (a point, or the box of its bounds turned
// by its axis) stays outside a trace-model candidate's box grown by the cull margin. A candidate
// can then answer only a fraction at least that large, which the strictly-nearer rule would not
// take: a long shot does not ask the bodies behind the nearest one it has struck.
bool MissesCandidateAlong(const hxTraceModel* trm, const hxVec3& start, const hxVec3& end, float fraction,
                          const hxMat3& trmAxis, const hxClipModel* model) {
    if (model->traceModelIndex == -1 || model->renderModelHandle != -1) return false;
    const hxBounds& bb = model->bounds;
    if (bb[0].x > bb[1].x) return false;
    hxBounds box;
    box.FromTransformedBounds(bb, model->origin, model->axis);
    if (trm != nullptr) {
        const hxBounds& ab = trm->bounds;
        if (ab[0].x > ab[1].x) return false;
        hxBounds moving;
        moving.FromTransformedBounds(ab, hxVec3(0.0f, 0.0f, 0.0f), trmAxis);
        // Widening the candidate's box by the moving shape's extent turns the moving box into a
        // point travelling from start. A candidate spanning 100 to 132 in x and a shape reaching
        // 16 either way give 84 to 148.
        box[0] -= moving[1];
        box[1] -= moving[0];
    }
    const hxVec3 dir = end - start;
    // Between lo and hi lies the part of the path inside the box on the axes done so far, as
    // fractions of the full move. With the margin, the span 84 to 148 becomes 83 to 149; a move
    // from 0 by 200 is inside it from 0.415 to 0.745. A best answer of 0.4 leaves lo above hi, and
    // the candidate is skipped.
    float lo = 0.0f;
    float hi = fraction;
    for (int i = 0; i < 3; i++) {
        const float a = box[0][i] - CULL_MARGIN;
        const float b = box[1][i] + CULL_MARGIN;
        // Anything not finite (or a box inside out) is left to the full test.
        if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(start[i]) || !std::isfinite(dir[i]) || !(a <= b)) {
            return false;
        }
        // Without motion on this axis there is no crossing to work out, and the division below
        // would be by zero. A start outside the slab stays outside for the whole move.
        if (dir[i] == 0.0f) {
            if (start[i] < a || start[i] > b) return true;
            continue;
        }
        float t0 = (a - start[i]) / dir[i];
        float t1 = (b - start[i]) / dir[i];
        if (t0 > t1) std::swap(t0, t1);
        lo = std::max(lo, t0);
        hi = std::min(hi, t1);
        if (lo > hi) return true;
    }
    return false;
}

// How far any point of the shape can move in a turn: the chord bound r·θ, with r the distance
// from the rotation's origin to the far corner of the shape's bounds; -1 for turns too large
// to bound that way.
float TurnReach(const hxTraceModel* trm, const hxVec3& start, const hxMat3& trmAxis, const hxRotation& rotation) {
    const float angle = std::fabs(rotation.GetAngle()) * hxMath::DEG_TO_RAD;
    // A negative result tells the callers that no bound is known; they then cull nothing by
    // distance. It does not mean that the shape stays still.
    if (trm == nullptr || angle > hxMath::HALF_PI) return -1.0f;
    const hxBounds& ab = trm->bounds;
    // The distance to the centre plus half the diagonal reaches past the farthest corner. A centre
    // 12 units from the rotation's origin and a half diagonal of 8 give r = 20, and a turn of 45
    // degrees (0.785 radians) a reach of about 15.7.
    const float r = (start + ab.GetCenter() * trmAxis - rotation.GetOrigin()).Length() + ((ab[1] - ab[0]) * 0.5f).Length();
    return r * angle;
}

// The candidate's answer replaces the result when it is strictly nearer.
bool TakeNearer(hxTrace& results, const hxTrace& candidate, const hxClipModel* model) {
    // Written as a negated less-than, so a NaN fraction is refused too, and of two equal fractions
    // the one asked earlier stays.
    if (!(candidate.fraction < results.fraction)) return false;
    results = candidate;
    // The copy brings the candidate's own contact with it, so the entity number and clip id have
    // to be filled in afterwards.
    results.contact.entityNumber = EntityNumberOf(model);
    results.contact.clipId = model->clipId;
    return true;
}

void AddWindingPoint(hxFixedWinding& winding, const hxVec3& point) {
    const int n = winding.GetNumPoints();
    if (!winding.SetNumPoints(n + 1)) return;
    winding[n].x = point.x;
    winding[n].y = point.y;
    winding[n].z = point.z;
    winding[n].s = 0.0f;
    winding[n].t = 0.0f;
}

}  // namespace

// =============================================================================================
// Shared steps
// =============================================================================================

bool hxClip::HugeTranslation(hxTrace& results, const hxVec3& start, const hxVec3& end, const hxClipModel* mdl,
                             const hxMat3& trmAxis) const {
    // The limit holds for clip models; a point may travel any distance. True makes the caller stop
    // with a result that reads as blocked by the world at the start, so the shape stays where it
    // is.
    if (mdl == nullptr || !((end - start).LengthSqr() > MAX_CLIP_TRANSLATION_SQUARED)) return false;
    results = hxTrace{};
    results.fraction = 0.0f;
    results.endPosition = start;
    results.endOrientation = trmAxis;
    results.contact.point = start;
    results.contact.entityNumber = WORLD_ENTITY_NUM;
    if (mdl->entity != nullptr) {
        gameLocal.Printf("huge translation for clip model %d on entity %d '%s'\n", mdl->clipId,
                         mdl->entity->entityNumber, mdl->entity->NameText());
    } else {
        gameLocal.Printf("huge translation for clip model %d\n", mdl->clipId);
    }
    return true;
}

bool hxClip::WorldTrace(hxTrace& results, const hxVec3& start, const hxVec3& end, const hxRotation* rotation,
                        const hxTraceModel* trm, const hxMat3& trmAxis, int contentMask, const hxEntity* passEntity) {
    // Passing the world entity leaves the world out of the query: the result is the full motion,
    // with the end axis turned for a rotation, and candidates can still shorten it.
    if (IsWorld(passEntity)) {
        if (rotation != nullptr) {
            ClearedResult(results, start, trmAxis * rotation->ToMat3());
        } else {
            ClearedResult(results, end, trmAxis);
        }
        return false;
    }
    if (collisionModelManager == nullptr) {
        ClearedResult(results, rotation != nullptr ? start : end, trmAxis);
    } else if (rotation != nullptr) {
        rotationCount++;
        collisionModelManager->TraceRotation(&results, start, *rotation, trm, trmAxis, contentMask, worldModel, ORIGIN,
                                             hxMat3::IDENTITY);
    } else {
        translationCount++;
        collisionModelManager->Translation(&results, start, end, trm, trmAxis, contentMask, worldModel, ORIGIN,
                                           hxMat3::IDENTITY);
    }
    results.contact.entityNumber = results.fraction == 1.0f ? NO_ENTITY_NUM : WORLD_ENTITY_NUM;
    // No candidate can be nearer than a fraction of 0, so a caller may return at once on true.
    return results.fraction == 0.0f;
}

int hxClip::TraceCandidates(const hxBounds& sweep, int contentMask, const hxEntity* passEntity,
                            const hxEntity* passEntity2, hxClipModel**& out) const {
    // The gather writes to the storage that Candidates() returns, and the pass entities are
    // squeezed out in place. The list is then held together with the box, mask and pass entities
    // it was made for, so that ContactCandidates can ask whether it answers a later question.
    out = Candidates();
    const int count = DropPassEntities(out, GatherCandidates(sweep, contentMask), passEntity, passEntity2);
    HoldGather(sweep, contentMask, passEntity, passEntity2, count);
    return count;
}

int hxClip::ContactCandidates(const hxBounds& box, int contentMask, const hxEntity* passEntity, bool sinceOwnMotion,
                              hxClipModel**& out) const {
    // A negative count says the held gather does not serve this box, mask and pass entity, and a
    // new walk is made. Zero is a full answer: no candidate is near.
    if (sinceOwnMotion) {
        const int within = HeldGatherWithin(box, contentMask, passEntity);
        if (within >= 0) {
            out = Candidates();
            NarrowHeldGather(box, within);
            return within;
        }
    }
    return TraceCandidates(box, contentMask, passEntity, nullptr, out);
}

int hxClip::TranslationCandidates(const hxBounds& sweep, const hxVec3& start, const hxVec3& delta,
                                  const hxTraceModel* trm, const hxMat3& trmAxis, float reach, int contentMask,
                                  const hxEntity* passEntity, const hxEntity* passEntity2,
                                  hxClipModel**& out) const {
    // The shape is placed at the origin because start and delta are handed over separately: this
    // box carries the extent around the moving point alone, and has no size for a point. Unlike
    // the gather of TraceCandidates, this one is not held here.
    hxBounds shape(ORIGIN, ORIGIN);
    if (trm != nullptr) shape.FromTransformedBounds(trm->bounds, ORIGIN, trmAxis);
    out = Candidates();
    return DropPassEntities(out, GatherSweptCandidates(sweep, start, delta, shape, reach, contentMask), passEntity,
                            passEntity2);
}

namespace {

// How far inside the placed box the turn's candidates take it: many times the rounding of a
// coordinate of any map, and small beside a sector.
constexpr float PLACED_SHRINK = 0.125f;

bool IsFinite(const hxBounds& b) {
    return std::isfinite(b[0].x) && std::isfinite(b[0].y) && std::isfinite(b[0].z) && std::isfinite(b[1].x) &&
           std::isfinite(b[1].y) && std::isfinite(b[1].z);
}

void ExtendByTravel(hxBounds& bounds, const hxVec3& travel) {
    // On each axis the side the travel heads for moves, so the box covers the start, the end and
    // all between. A travel of (-8, 0, 4) lowers the minimum x by 8 and raises the maximum z by 4.
    for (int i = 0; i < 3; i++) {
        if (travel[i] < 0.0f) {
            bounds[0][i] += travel[i];
        } else {
            bounds[1][i] += travel[i];
        }
    }
}

}  // namespace

int hxClip::TurnCandidates(const hxTraceModel* trm, const hxVec3& start, const hxMat3& trmAxis,
                           const hxRotation& rotation, const hxVec3* travel, int contentMask,
                           const hxEntity* passEntity, hxClipModel**& out) const {
    // The cheaper answers are tried first: the list for a box grown by the turn's reach, then that
    // list narrowed to the exact sweep, and last a second walk. Travel, when given, is the slide
    // that goes before the turn, so that one list serves both halves of a motion.
    hxBounds sweep;
    if (trm == nullptr) {
        sweep.FromPointRotation(start, rotation);
    } else {
        // Every point of the shape stays within the turn's reach of where it starts, and the
        // sweep's arcs are worked to far less than the margin; a larger box meets a superset.
        const hxBounds& ab = trm->bounds;
        const float reach = TurnReach(trm, start, trmAxis, rotation);
        // A turn without a bound, a reach or travel that is not finite, and bounds that are inside
        // out all go to the exact sweep at the end.
        if (reach >= 0.0f && std::isfinite(reach) && ab[0].x <= ab[1].x && ab[0].y <= ab[1].y && ab[0].z <= ab[1].z &&
            (travel == nullptr || (std::isfinite(travel->x) && std::isfinite(travel->y) && std::isfinite(travel->z)))) {
            hxBounds hold;
            hold.FromTransformedBounds(ab, start, trmAxis);
            // The box at the start (a hair inside it, for the rounding of the two ways of
            // placing it), carried along the travel: the sweep holds it.
            const hxVec3 shrink(PLACED_SHRINK, PLACED_SHRINK, PLACED_SHRINK);
            hxBounds placed(hold[0] + shrink, hold[1] - shrink);
            if (travel != nullptr) ExtendByTravel(placed, *travel);
            const hxVec3 grow(reach + CULL_MARGIN, reach + CULL_MARGIN, reach + CULL_MARGIN);
            hold[0] -= grow;
            hold[1] += grow;
            if (travel != nullptr) ExtendByTravel(hold, *travel);
            const int held = TraceCandidates(hold, contentMask, passEntity, nullptr, out);
            // The hold encloses the sweep, so finding nothing in it settles the question.
            if (held == 0) return 0;
            // Where the sweep's gather would walk the hold's sectors (the box inside the sweep
            // walks them already), the hold's candidates are the sweep's in the same order, with
            // at most some more that the sweep does not reach, well clear of every place the shape
            // passes: their traces answer no hit, and the nearest answer is the same. Most turns
            // are small and far from a sector edge: the turn's exact bounds are not worked then.
            if (IsFinite(placed) && SameSectors(placed, hold)) return held;
            sweep.FromBoundsRotation(ab, start, trmAxis, rotation);
            if (travel != nullptr) ExtendByTravel(sweep, *travel);
            // Most often the sweep lies in the same sectors as the hold: its candidates are then
            // those of the hold that reach it, with no second walk.
            const int within = CandidatesWithin(sweep, hold, out, held);
            // A negative count means the hold's list cannot answer for the sweep. Otherwise the
            // held gather is narrowed too, so that what is held matches the list returned.
            if (within >= 0) {
                NarrowHeldGather(sweep, within);
                return within;
            }
            return TraceCandidates(sweep, contentMask, passEntity, nullptr, out);
        }
        sweep.FromBoundsRotation(ab, start, trmAxis, rotation);
    }
    if (travel != nullptr) ExtendByTravel(sweep, *travel);
    return TraceCandidates(sweep, contentMask, passEntity, nullptr, out);
}

int hxClip::DropPassEntities(hxClipModel** out, int count, const hxEntity* passEntity, const hxEntity* passEntity2) {
    // Without a passEntity the list is returned whole, and passEntity2 is not looked at.
    if (passEntity == nullptr) return count;
    const hxEntity* passOwner = nullptr;
    // The owner is read from the passing entity's first clip model, so that an entity also ignores
    // the one that owns it.
    if (passEntity->physics != nullptr && passEntity->physics->ClipModelCount() > 0) {
        if (const hxClipModel* first = passEntity->physics->ClipModelAt(0)) passOwner = first->owner;
    }
    int kept = 0;
    for (int i = 0; i < count; i++) {
        const hxClipModel* model = out[i];
        if (model->entity == passEntity || (passEntity2 != nullptr && model->entity == passEntity2)) continue;
        if (passOwner != nullptr && model->entity == passOwner) continue;
        // The null test matters because passOwner may be null as well: two nulls would match and
        // drop every model without an owner. Models owned by the passing entity go, and so do
        // models that share its owner.
        if (model->owner != nullptr && (model->owner == passEntity || model->owner == passOwner)) continue;
        // Compacting in place keeps the order of the gather, on which the choice between equal
        // fractions rests.
        out[kept++] = out[i];
    }
    return kept;
}

void hxClip::TraceTranslationCandidates(hxTrace& results, hxClipModel** candidates, int count, const hxVec3& start,
                                        const hxVec3& end, const hxTraceModel* trm, const hxMat3& trmAxis,
                                        int contentMask, float renderRadius, bool replaceContents) {
    hxTrace trace;
    // Candidates are traced over the whole way from start to end, not the way shortened by the
    // world, so that their fractions can be compared with results.fraction directly.
    for (int i = 0; i < count; i++) {
        hxClipModel* model = candidates[i];
        if (model->renderModelHandle != -1) {
            renderModelTraceCount++;
            // One trace object serves all candidates. A render model that is missed must read as
            // fraction 1, which TakeNearer refuses, and not as the previous model's hit.
            trace = hxTrace{};
            trace.fraction = 1.0f;
            const hxVec3 grow(renderRadius, renderRadius, renderRadius);
            // A line test against the box grown by the radius comes before the costlier trace of
            // the render model. The moving shape counts here as a line with that radius; its exact
            // form is not used.
            const hxBounds reach(model->absoluteBounds[0] - grow, model->absoluteBounds[1] + grow);
            hxModelTraceResult hit;
            if (gameLocal.renderWorld != nullptr && reach.LineIntersection(start, end) &&
                gameLocal.renderWorld->TraceEntityModel(hit, model->renderModelHandle, start, end, renderRadius)) {
                trace.fraction = hit.fraction;
                trace.endPosition = hit.point;
                trace.endOrientation = trmAxis;
                trace.contact.kind = CONTACT_TRMVERTEX;
                trace.contact.point = hit.point;
                trace.contact.normal = hit.normal;
                trace.contact.dist = hit.point * hit.normal;
                trace.contact.modelPart = 0;
                trace.contact.trmPart = 0;
                trace.contact.material = hit.material;
                trace.contact.contents = hit.material != nullptr ? hit.material->GetContentFlags() : 0;
                trace.contact.materialType = hit.materialType;
                // The joint travels in the model's identifier into the contact.
                model->clipId = ~hit.jointNumber;
            }
        } else {
            // Both tests spare a collision query. The first follows the path up to the best
            // fraction so far, so it rules out more with each nearer hit, but uses upright boxes.
            // The second compares the boxes as they are turned, with the whole length of the move
            // as reach.
            if (MissesCandidateAlong(trm, start, end, results.fraction, trmAxis, model)) continue;
            if (FarFromCandidate(trm, start, trmAxis, (end - start).Length() + CULL_MARGIN, model)) continue;
            translationCount++;
            TraceTranslationVsShape(trace, start, end, trm, trmAxis, contentMask, model->GetCollisionModel(),
                                    model->origin, model->axis);
        }
        if (TakeNearer(results, trace, model)) {
            // A cached trace model is shared and its entry keeps no contents, so the contact takes
            // those of the clip model struck. TraceTranslation asks for this; the entities-only
            // trace and the slide of TraceMotion keep what the collision model reported.
            if (replaceContents && model->renderModelHandle == -1 && model->traceModelIndex != -1) {
                results.contact.contents = model->contents;
            }
            if (results.fraction == 0.0f) return;
        }
    }
}

void hxClip::TraceRotationCandidates(hxTrace& results, hxClipModel** candidates, int count, const hxVec3& start,
                                     const hxRotation& rotation, const hxTraceModel* trm, const hxMat3& trmAxis,
                                     int contentMask) {
    hxTrace trace;
    // Worked out for the first candidate that asks: most turns have none.
    float turnReach = 0.0f;
    bool haveTurnReach = false;
    for (int i = 0; i < count; i++) {
        const hxClipModel* model = candidates[i];
        // Render models take no part in turns; they are met by translations alone.
        if (model->renderModelHandle != -1) continue;
        if (!haveTurnReach) {
            turnReach = TurnReach(trm, start, trmAxis, rotation);
            haveTurnReach = true;
        }
        // A negative reach means the turn has no bound, so no candidate is ruled out by distance.
        if (turnReach >= 0.0f && FarFromCandidate(trm, start, trmAxis, turnReach + CULL_MARGIN, model)) continue;
        rotationCount++;
        TraceRotationVsShape(trace, start, rotation, trm, trmAxis, contentMask, model->GetCollisionModel(),
                             model->origin, model->axis);
        if (TakeNearer(results, trace, model) && results.fraction == 0.0f) return;
    }
}

void hxClip::TraceTranslationVsShape(hxTrace& results, const hxVec3& start, const hxVec3& end,
                                     const hxTraceModel* trm, const hxMat3& trmAxis, int contentMask,
                                     hxCollisionModelHandle model, const hxVec3& modelOrigin,
                                     const hxMat3& modelAxis) {
    // With no manager the shape moves freely; the candidate loop then sees a fraction of 1 and
    // takes nothing.
    if (collisionModelManager == nullptr) {
        ClearedResult(results, end, trmAxis);
        return;
    }
    collisionModelManager->Translation(&results, start, end, trm, trmAxis, contentMask, model, modelOrigin, modelAxis);
}

void hxClip::TraceRotationVsShape(hxTrace& results, const hxVec3& start, const hxRotation& rotation,
                                  const hxTraceModel* trm, const hxMat3& trmAxis, int contentMask,
                                  hxCollisionModelHandle model, const hxVec3& modelOrigin, const hxMat3& modelAxis) {
    if (collisionModelManager == nullptr) {
        ClearedResult(results, start, trmAxis);
        return;
    }
    collisionModelManager->TraceRotation(&results, start, rotation, trm, trmAxis, contentMask, model, modelOrigin,
                                         modelAxis);
}

// =============================================================================================
// Translations, rotations, motions
// =============================================================================================

bool hxClip::TraceTranslation(hxTrace& results, const hxVec3& start, const hxVec3& end, const hxClipModel* mdl,
                              const hxMat3& trmAxis, int contentMask, const hxEntity* passEntity,
                              const hxEntity* passEntity2) {
    if (g_showCollisionTraces.IntegerValue() > 1 && g_stopTime.IntegerValue() == 0 && gameLocal.renderWorld != nullptr) {
        gameLocal.renderWorld->DrawDebugLine(hxVec4(0.0f, 1.0f, 1.0f, 1.0f), start, end, 1000, false);
    }
    // The length is checked before the shape is looked up or anything is traced. This return and
    // the one after the world trace both report a shape that cannot leave its start.
    if (HugeTranslation(results, start, end, mdl, trmAxis)) return true;
    const hxTraceModelCacheEntry* shape = mdl != nullptr ? TraceModelForClipModel(mdl) : nullptr;
    const hxTraceModel* trm = shape != nullptr ? &shape->traceModel : nullptr;
    if (WorldTrace(results, start, end, nullptr, trm, trmAxis, contentMask, passEntity)) return true;

    hxBounds sweep;
    float renderRadius = 0.0f;
    if (trm != nullptr) {
        // The sweep ends where the world stopped the shape, since a candidate beyond that point
        // cannot be nearer. A wall halfway along a move of 200 units leaves 100 units to gather
        // from.
        sweep.FromBoundsTranslation(trm->bounds, start, trmAxis, results.endPosition - start);
        renderRadius = shape->boundsRadius;
    } else {
        sweep.FromPointTranslation(start, results.endPosition - start);
    }
    hxClipModel** candidates = nullptr;
    const int count = TranslationCandidates(sweep, start, results.endPosition - start, trm, trmAxis, renderRadius,
                                            contentMask, passEntity, passEntity2, candidates);
    TraceTranslationCandidates(results, candidates, count, start, end, trm, trmAxis, contentMask, renderRadius, true);
    return results.fraction < 1.0f;
}

void hxClip::TraceTranslationEntitiesOnly(hxTrace& results, const hxVec3& start, const hxVec3& end,
                                          const hxClipModel* mdl, const hxMat3& trmAxis, int contentMask,
                                          const hxEntity* passEntity, const hxEntity* passEntity2) {
    if (HugeTranslation(results, start, end, mdl, trmAxis)) return;
    const hxTraceModelCacheEntry* shape = mdl != nullptr ? TraceModelForClipModel(mdl) : nullptr;
    const hxTraceModel* trm = shape != nullptr ? &shape->traceModel : nullptr;
    // The world is not asked, so the path begins as free and the sweep takes its full length.
    results.fraction = 1.0f;
    results.endPosition = end;
    results.endOrientation = trmAxis;

    hxBounds sweep;
    float renderRadius = 0.0f;
    if (trm != nullptr) {
        sweep.FromBoundsTranslation(trm->bounds, start, trmAxis, end - start);
        renderRadius = shape->boundsRadius;
    } else {
        sweep.FromPointTranslation(start, end - start);
    }
    hxClipModel** candidates = nullptr;
    const int count = TranslationCandidates(sweep, start, end - start, trm, trmAxis, renderRadius, contentMask,
                                            passEntity, passEntity2, candidates);
    TraceTranslationCandidates(results, candidates, count, start, end, trm, trmAxis, contentMask, renderRadius,
                               false);
}

bool hxClip::TraceRotation(hxTrace& results, const hxVec3& start, const hxRotation& rotation, const hxClipModel* mdl,
                           const hxMat3& trmAxis, int contentMask, const hxEntity* passEntity) {
    const hxTraceModel* trm = mdl != nullptr ? MovingShape(mdl) : nullptr;
    // A turn keeps its position, so the same point is passed as start and end. A shape blocked
    // here at once needs no gather.
    if (WorldTrace(results, start, start, &rotation, trm, trmAxis, contentMask, passEntity)) return true;
    hxClipModel** candidates = nullptr;
    const int count = TurnCandidates(trm, start, trmAxis, rotation, nullptr, contentMask, passEntity, candidates);
    TraceRotationCandidates(results, candidates, count, start, rotation, trm, trmAxis, contentMask);
    return results.fraction < 1.0f;
}

bool hxClip::TraceMotion(hxTrace& results, const hxVec3& start, const hxVec3& end, const hxRotation& rotation,
                         const hxClipModel* mdl, const hxMat3& trmAxis, int contentMask, const hxEntity* passEntity) {
    // A gather held from before the motion is not the motion's: a contact query after it may not
    // take it.
    ForgetHeldGather();
    if (mdl != nullptr && HugeTranslation(results, start, end, mdl, trmAxis)) return true;
    // A turn by no angle or about a zero vector counts as none. A null clip model is a point, for
    // which the rotation is ignored and the motion traced as a plain translation.
    const bool rotates = rotation.GetAngle() != 0.0f && rotation.GetVec() != ORIGIN;
    if (mdl != nullptr && rotates && start != end) {
        const hxTraceModelCacheEntry* shape = TraceModelForClipModel(mdl);
        const hxTraceModel* trm = shape != nullptr ? &shape->traceModel : nullptr;

        hxTrace translation;
        // The slide is traced first and the turn is made where it ends: the two are separate
        // traces, not one blended movement.
        WorldTrace(translation, start, end, nullptr, trm, trmAxis, contentMask, passEntity);
        hxClipModel** candidates = nullptr;
        int count = -1;
        // A slide the world blocks at once needs no candidates; count then stays -1 and tells the
        // turn below to gather its own. A count of 0 is different: that gather was made and found
        // nothing.
        if (translation.fraction != 0.0f) {
            const hxVec3 travel = translation.endPosition - start;
            count = TurnCandidates(trm, start, trmAxis, rotation, &travel, contentMask, passEntity, candidates);
            // Only a render-model candidate reads it.
            const float renderRadius = count > 0 && trm != nullptr ? shape->boundsRadius : 0.0f;
            TraceTranslationCandidates(translation, candidates, count, start, end, trm, trmAxis, contentMask,
                                       renderRadius, false);
        }

        hxRotation endRotation = rotation;
        // The centre of the turn moves to where the slide really ended, with the candidates' hits
        // taken into account.
        endRotation.SetOrigin(translation.endPosition);
        hxTrace turn;
        WorldTrace(turn, translation.endPosition, translation.endPosition, &endRotation, trm, trmAxis, contentMask,
                   passEntity);
        if (turn.fraction != 0.0f) {
            if (count < 0) {
                count = TurnCandidates(trm, translation.endPosition, trmAxis, endRotation, nullptr, contentMask,
                                       passEntity, candidates);
            }
            TraceRotationCandidates(turn, candidates, count, translation.endPosition, endRotation, trm, trmAxis,
                                    contentMask);
        }

        // The larger of the two fractions is reported. A slide stopped at 0.5 followed by a free
        // turn gives 1, so the return value, not the fraction, tells whether something was in the
        // way.
        const float larger = translation.fraction > turn.fraction ? translation.fraction : turn.fraction;
        // A blocked turn supplies the contact and end placement, being the later of the two
        // traces. After a free turn the slide's result stands and takes over the turned axis.
        if (turn.fraction < 1.0f) {
            results = turn;
        } else {
            results = translation;
            results.endOrientation = turn.endOrientation;
        }
        results.fraction = larger;
        return translation.fraction < 1.0f || turn.fraction < 1.0f;
    }
    if (mdl != nullptr && rotates) {
        return TraceRotation(results, start, rotation, mdl, trmAxis, contentMask, passEntity);
    }
    // A motion with neither slide nor turn asks no collision model and reports a free path where
    // the shape stands.
    if (start == end) {
        results.fraction = 1.0f;
        results.endPosition = start;
        results.endOrientation = trmAxis;
        return false;
    }
    return TraceTranslation(results, start, end, mdl, trmAxis, contentMask, passEntity, nullptr);
}

// =============================================================================================
// Contacts and contents
// =============================================================================================

int hxClip::CollectContacts(hxContactInfo* contacts, int maxContacts, const hxVec3& start, const hxVec3& direction,
                            float depth, const hxClipModel* mdl, const hxMat3& trmAxis, int contentMask,
                            const hxEntity* passEntity, bool sinceOwnMotion) {
    const hxTraceModel* trm = mdl != nullptr ? MovingShape(mdl) : nullptr;
    int count = 0;
    if (!IsWorld(passEntity) && collisionModelManager != nullptr) {
        contactsCount++;
        count = collisionModelManager->ContactsInVolume(contacts, maxContacts, start, direction, depth, trm, trmAxis,
                                                        contentMask, worldModel, ORIGIN, hxMat3::IDENTITY);
        for (int i = 0; i < count; i++) {
            contacts[i].entityNumber = WORLD_ENTITY_NUM;
            contacts[i].clipId = 0;
        }
    }
    // World contacts come first in the array; when they fill it, the query ends before any gather
    // is made.
    if (count >= maxContacts) return count;

    hxBounds bounds;
    if (trm != nullptr) {
        bounds.FromTransformedBounds(trm->bounds, start, trmAxis);
    } else {
        bounds = hxBounds(start, start);
    }
    const hxVec3 grow(depth, depth, depth);
    bounds[0] -= grow;
    bounds[1] += grow;
    hxClipModel** candidates = nullptr;
    const int candidateCount = ContactCandidates(bounds, contentMask, passEntity, sinceOwnMotion, candidates);
    for (int i = 0; i < candidateCount; i++) {
        const hxClipModel* model = candidates[i];
        if (model->renderModelHandle != -1 || collisionModelManager == nullptr) continue;
        // The length of direction scales the depth, so a vector that is not of unit length widens
        // the reach in step: length 2 and depth 0.25 give 0.5, plus the margin of 1.
        if (FarFromCandidate(trm, start, trmAxis, direction.Length() * std::fabs(depth) + CULL_MARGIN, model)) continue;
        contactsCount++;
        // Each model writes behind the contacts already found and may fill what is left: with room
        // for 10 and 4 taken, it starts at index 4 and has 6 places.
        const int n = collisionModelManager->ContactsInVolume(contacts + count, maxContacts - count, start, direction,
                                                              depth, trm, trmAxis, contentMask,
                                                              model->GetCollisionModel(), model->origin, model->axis);
        for (int j = 0; j < n; j++) {
            contacts[count + j].entityNumber = EntityNumberOf(model);
            contacts[count + j].clipId = model->clipId;
        }
        count += n;
        if (count >= maxContacts) return count;
    }
    return count;
}

int hxClip::ContentsAt(const hxVec3& start, const hxClipModel* mdl, const hxMat3& trmAxis, int contentMask,
                       const hxEntity* passEntity, hxEntity** touchedEntity) {
    const hxTraceModel* trm = mdl != nullptr ? MovingShape(mdl) : nullptr;
    int contents = 0;
    if (!IsWorld(passEntity) && collisionModelManager != nullptr) {
        contentsCount++;
        contents = collisionModelManager->ContentsInVolume(start, trm, trmAxis, contentMask, worldModel, ORIGIN,
                                                           hxMat3::IDENTITY);
    }
    hxBounds bounds;
    if (trm == nullptr) {
        // The rows of a rotation have unit length, so three ones on the diagonal mean no turn, and
        // the bounds can be shifted instead of transformed.
        bounds = hxBounds(start, start);
    } else if (trmAxis[0][0] == 1.0f && trmAxis[1][1] == 1.0f && trmAxis[2][2] == 1.0f) {
        bounds = trm->bounds + start;
    } else {
        bounds.FromTransformedBounds(trm->bounds, start, trmAxis);
    }
    hxClipModel** candidates = nullptr;
    // The gather is made with all mask bits set; the caller's mask is tested in the loop against
    // each clip model's own contents.
    const int count = TraceCandidates(bounds, -1, passEntity, nullptr, candidates);
    for (int i = 0; i < count; i++) {
        const hxClipModel* model = candidates[i];
        if (model->renderModelHandle != -1) continue;
        // A model is asked if it shares a bit with the mask and has a bit not yet found. With 1
        // found already, a model of contents 1 is passed over, while one of contents 3 is asked if
        // the mask lets it through.
        if ((model->contents & contentMask) == 0 || (model->contents & ~contents) == 0) continue;
        contentsCount++;
        // The mask of -1 makes any overlap count, and the bits added are those of the clip model,
        // not those the collision model answers with.
        if (collisionModelManager != nullptr &&
            collisionModelManager->ContentsInVolume(start, trm, trmAxis, -1, model->GetCollisionModel(),
                                                    model->origin, model->axis) != 0) {
            contents |= contentMask & model->contents;
        }
        if (touchedEntity != nullptr) *touchedEntity = model->entity;
    }
    return contents;
}

// =============================================================================================
// Against one given model
// =============================================================================================

void hxClip::TraceTranslationVsModel(hxTrace& results, const hxVec3& start, const hxVec3& end,
                                     const hxClipModel* mdl, const hxMat3& trmAxis, int contentMask,
                                     hxCollisionModelHandle model, const hxVec3& modelOrigin,
                                     const hxMat3& modelAxis) {
    // The caller gives the model and its placement, so the world, the sectors and pass entities
    // play no part. The contact's entity number and clip id are left as the collision query wrote
    // them.
    const hxTraceModel* trm = mdl != nullptr ? MovingShape(mdl) : nullptr;
    translationCount++;
    TraceTranslationVsShape(results, start, end, trm, trmAxis, contentMask, model, modelOrigin, modelAxis);
}

void hxClip::TraceRotationVsModel(hxTrace& results, const hxVec3& start, const hxRotation& rotation,
                                  const hxClipModel* mdl, const hxMat3& trmAxis, int contentMask,
                                  hxCollisionModelHandle model, const hxVec3& modelOrigin, const hxMat3& modelAxis) {
    const hxTraceModel* trm = mdl != nullptr ? MovingShape(mdl) : nullptr;
    rotationCount++;
    TraceRotationVsShape(results, start, rotation, trm, trmAxis, contentMask, model, modelOrigin, modelAxis);
}

int hxClip::ContactsVsModel(hxContactInfo* contacts, int maxContacts, const hxVec3& start, const hxVec3& direction,
                            float depth, const hxClipModel* mdl, const hxMat3& trmAxis, int contentMask,
                            hxCollisionModelHandle model, const hxVec3& modelOrigin, const hxMat3& modelAxis) {
    const hxTraceModel* trm = mdl != nullptr ? MovingShape(mdl) : nullptr;
    if (collisionModelManager == nullptr) return 0;
    contactsCount++;
    return collisionModelManager->ContactsInVolume(contacts, maxContacts, start, direction, depth, trm, trmAxis,
                                                   contentMask, model, modelOrigin, modelAxis);
}

int hxClip::ContentsVsModel(const hxVec3& start, const hxClipModel* mdl, const hxMat3& trmAxis, int contentMask,
                            hxCollisionModelHandle model, const hxVec3& modelOrigin, const hxMat3& modelAxis) {
    const hxTraceModel* trm = mdl != nullptr ? MovingShape(mdl) : nullptr;
    if (collisionModelManager == nullptr) return 0;
    contentsCount++;
    return collisionModelManager->ContentsInVolume(start, trm, trmAxis, contentMask, model, modelOrigin, modelAxis);
}

bool hxClip::ContactFeatureWinding(const hxContactInfo& contact, const hxClipModel* clipModel,
                                   hxFixedWinding& winding) const {
    // The winding is emptied first, and an empty one is how a caller learns that there is nothing
    // to show; the return value is true on all paths.
    winding.Clear();
    if (clipModel == nullptr) return true;
    if (clipModel->renderModelHandle != -1) {
        // The contact point of a render model is in world space already, so this returns before
        // the transform at the end, which is meant for points in model space.
        AddWindingPoint(winding, contact.point);
        return true;
    }
    hxCollisionModelHandle model = clipModel->GetCollisionModel();
    if (model == nullptr) return true;
    // The kind decides what modelPart indexes: a vertex, an edge or, when a corner of the moving
    // shape struck the model, a polygon. Other kinds leave the winding empty.
    switch (contact.kind) {
        case CONTACT_MODELVERTEX: {
            hxVec3 point;
            if (model->GetModelVertex(contact.modelPart, point)) AddWindingPoint(winding, point);
            break;
        }
        case CONTACT_EDGE: {
            hxVec3 a;
            hxVec3 b;
            if (model->GetModelEdge(contact.modelPart, a, b)) {
                AddWindingPoint(winding, a);
                AddWindingPoint(winding, b);
            }
            break;
        }
        case CONTACT_TRMVERTEX:
            model->GetModelPolygon(contact.modelPart, winding);
            break;
        default:
            break;
    }
    for (int i = 0; i < winding.GetNumPoints(); i++) {
        // The features come in model space. A point at x = 8 on an unturned model standing at x =
        // 100 ends up at 108.
        const hxVec3 p = winding[i].ToVec3() * clipModel->axis + clipModel->origin;
        winding[i].x = p.x;
        winding[i].y = p.y;
        winding[i].z = p.z;
    }
    return true;
}

bool hxClip::DrawContactFeature(const hxContactInfo& contact, const hxClipModel* clipModel, int lifetime) const {
    hxFixedWinding winding;
    if (!ContactFeatureWinding(contact, clipModel, winding)) return false;
    hxRenderWorld* world = gameLocal.renderWorld;
    if (world == nullptr || winding.GetNumPoints() == 0) return true;
    const hxVec4 red(1.0f, 0.0f, 0.0f, 1.0f);
    world->DrawDebugWinding(red, winding, hxVec3(0.0f, 0.0f, 0.0f), hxMat3::IDENTITY, lifetime, false);
    if (contact.material != nullptr) {
        const hxPlayer* local = gameLocal.GetLocalPlayer();
        // The text is turned with the local player's view so that it can be read; without a player
        // it keeps the world axes.
        const hxMat3 facing = local != nullptr ? local->viewAngles.ToMat3() : hxMat3::IDENTITY;
        world->DrawDebugText(contact.material->GetName(), winding.GetCenter(), 0.1f, red, facing, 1, lifetime, false);
    }
    return true;
}
