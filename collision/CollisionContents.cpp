// What a placed trace model or point touches: the contents query with its position tests of
// brushes and polygons, the point-contents lookup, and the gathering of contacts.
#include "collision/CollisionModelLocal.h"

#include <algorithm>
#include <cmath>

namespace {

// Scratch state for ContentsFull, kept at file scope and refilled by each query that carries a
// trace model. BrushPositionTest and PolygonPositionTest read the model-space vertices, edges and
// polygons from it and leave the contact in its trace member. Since a single copy serves all
// calls, a second query must not start while one is still running.
hxTraceWork contentsWork;

// Boxes that merely touch count as overlapping: a maximum x of 8 against a minimum x of 8 passes,
// because the comparisons are strict.
bool BoundsOverlap(const hxBounds& a, const hxBounds& b) {
    return !(a[1].x < b[0].x || a[1].y < b[0].y || a[1].z < b[0].z || a[0].x > b[1].x || a[0].y > b[1].y ||
             a[0].z > b[1].z);
}

// Maps an index onto one of 32 cache bits by its low five bits. Trace-model edges are numbered
// from 1, so edge 32 lands on bit 0, which edges 1 to 31 leave free. Two edges 32 apart would
// share a bit and read each other's cached side.
uint32_t Bit(int n) { return 1u << (n & 31); }

}  // namespace

int hxCollisionModelManagerLocal::ContentsInVolume(const hxVec3& start, const hxTraceModel* trm, const hxMat3& trmAxis,
                                                   int contentMask, hxCollisionModelHandle model,
                                                   const hxVec3& modelOrigin, const hxMat3& modelAxis) {
    // A missing model means nothing is touched, so the query ends before any work state is set up.
    if (model == nullptr) return 0;
    hxTrace results;
    return ContentsFull(&results, start, trm, trmAxis, contentMask, model, modelOrigin, modelAxis);
}

// Works in the model's own space and returns the contents of the first brush found to hold the
// point. Where brushes overlap, the flags are not combined, so the order of leaf, parents and list
// decides which brush answers.
int hxCollisionModelManagerLocal::ContentsAtPoint(const hxVec3& p, const hxCollisionModelLocal* model) const {
    // The descent follows one child per split. A point exactly on the split value is not greater
    // than it and therefore goes to children[1].
    const hxCollisionNode* node = model->root;
    if (node == nullptr) return 0;
    while (node->splitAxis != -1) node = p[node->splitAxis] > node->splitValue ? node->children[0] : node->children[1];
    // The leaf first, then the nodes above it: a brush that straddles every split below a node is
    // referenced only from that node, and a point inside it must still find it.
    for (; node != nullptr; node = node->parent) {
        for (const hxCollisionBrushRef* r = node->brushes; r != nullptr; r = r->next) {
            const hxCollisionBrush* b = r->b;
            bool outside = false;
            // The box test is inclusive and cheap, and spares the plane loop for brushes that are
            // nowhere near the point.
            for (int k = 0; k < 3 && !outside; k++) outside = p[k] < b->bounds[0][k] || p[k] > b->bounds[1][k];
            if (outside) continue;
            int i = 0;
            while (i < b->numPlanes && b->planes[i].Distance(p) < 0.0f) i++;
            // The loop got past the last plane, so the point lies strictly behind them all. A
            // distance of exactly 0 stops it early, which makes a point on the brush surface count
            // as outside.
            if (i >= b->numPlanes) return b->contents;
        }
    }
    return 0;
}

int hxCollisionModelManagerLocal::ContentsAtWorldPoint(const hxVec3& point, const hxCollisionModelLocal* model,
                                                       const hxVec3& modelOrigin, const hxMat3& modelAxis) const {
    // The origin must come off before the rotation is undone, because the model turns about its
    // own origin. The transpose serves as the inverse of a pure rotation matrix.
    hxVec3 p = point - modelOrigin;
    if (CMIsRotated(modelAxis)) p *= modelAxis.Transpose();
    return ContentsAtPoint(p, model);
}

// Moves the trace model into the collision model's space, builds its edge lines, planes and bounds
// there, and lets SweepModel run in placement mode. The answer is a yes or no placement: fraction
// is 0 when something was touched and 1 when nothing was, with no values between.
int hxCollisionModelManagerLocal::ContentsFull(hxTrace* results, const hxVec3& start, const hxTraceModel* trm,
                                               const hxMat3& trmAxis, int contentMask, hxCollisionModelHandle handle,
                                               const hxVec3& modelOrigin, const hxMat3& modelAxis) {
    hxCollisionModelLocal* model = static_cast<hxCollisionModelLocal*>(handle);
    // On this path and on the point path below, contents is the one contact field written. The
    // caller must not read a normal, point or material from the result there.
    if (model == nullptr || model->root == nullptr) {
        results->fraction = 1.0f;
        results->endPosition = start;
        results->endOrientation = trmAxis;
        results->contact.contents = 0;
        return 0;
    }
    if (trm == nullptr) {
        // The mask is applied after the lookup, so a brush with contents 5 and a mask of 4 yields
        // 4.
        const int contents = ContentsAtWorldPoint(start, model, modelOrigin, modelAxis) & contentMask;
        results->contact.contents = contents;
        results->fraction = contents == 0 ? 1.0f : 0.0f;
        results->endPosition = start;
        results->endOrientation = trmAxis;
        return contents;
    }
    hxTraceWork* tw = &contentsWork;
    // Brushes, polygons, edges and vertices compare their stamp with the current one to tell
    // whether this query has met them. Without a fresh stamp, items met by the previous query
    // would be skipped and their cached side bits taken as valid.
    NextVisitStamp();
    CMResetTrace(tw);
    tw->contents = contentMask;
    tw->convexTrm = trm->isConvex;
    tw->model = model;
    tw->rotation = false;
    tw->pointSweep = false;
    tw->stopNow = false;
    tw->placeTest = true;
    tw->axisThroughTrm = false;
    tw->collecting = false;
    tw->numContacts = 0;
    tw->maxContacts = 0;
    tw->contacts = nullptr;
    const bool modelRotated = CMIsRotated(modelAxis);
    const hxMat3 invModelAxis = modelAxis.Transpose();
    // The reference point is the trace model's offset, turned by its axis, rather than its origin.
    // The vertices further down are placed from the origin instead, as they do not have the offset
    // subtracted.
    tw->start = start - modelOrigin + (CMIsRotated(trmAxis) ? trm->offset * trmAxis : trm->offset);
    hxMat3 vertexAxis = trmAxis;
    hxVec3 vertexOrigin = start - modelOrigin;
    if (modelRotated) {
        tw->start *= invModelAxis;
        // Vectors multiply from the left, so this product applies the trace model's rotation first
        // and then undoes the model's. One matrix then carries vertices and normals straight into
        // model space.
        vertexAxis = trmAxis * invModelAxis;
        vertexOrigin *= invModelAxis;
    }
    tw->end = tw->start;
    tw->dir.Zero();
    // The work arrays have fixed sizes, so the counts are clamped before any loop fills them. The
    // later loops rely on the clamped counts, not on those in trm.
    tw->numVerts = std::clamp(trm->numVerts, 0, TRACE_MAX_VERTICES);
    tw->numEdges = std::clamp(trm->numEdges, 0, TRACE_MAX_EDGES);
    tw->numPolys = std::clamp(trm->numPolys, 0, TRACE_MAX_POLYGONS);
    tw->size.Clear();
    for (int i = 0; i < tw->numVerts; i++) {
        hxTraceWorkVertex& v = tw->vertices[i];
        v.used = 1;
        v.p = trm->verts[i] * vertexAxis + vertexOrigin;
        tw->size.AddPoint(v.p);
    }
    // Turns the absolute box into one relative to start. With start x at 100 and vertices from 90
    // to 116, size becomes -10 to 16.
    tw->size[0] -= tw->start;
    tw->size[1] -= tw->start;
    // Edge 0 stays unused, because polygons store an edge number with a minus sign when they run
    // along it backwards, and zero cannot carry a sign.
    for (int i = 1; i <= tw->numEdges; i++) {
        hxTraceWorkEdge& e = tw->edges[i];
        e.used = 1;
        e.vertexIndex[0] = std::clamp(trm->edges[i].v[0], 0, TRACE_MAX_VERTICES - 1);
        e.vertexIndex[1] = std::clamp(trm->edges[i].v[1], 0, TRACE_MAX_VERTICES - 1);
        e.sideBit = static_cast<uint16_t>(i);
        e.line.FromLine(tw->vertices[e.vertexIndex[0]].p, tw->vertices[e.vertexIndex[1]].p);
    }
    for (int i = 0; i < tw->numPolys; i++) {
        hxTraceWorkPolygon& wp = tw->polys[i];
        wp.used = 1;
        wp.numEdges = std::clamp(trm->polys[i].numEdges, 0, TRACE_MAX_POLYGON_EDGES);
        for (int j = 0; j < wp.numEdges; j++) wp.edges[j] = trm->polys[i].edges[j];
        const hxVec3 normal = trm->polys[i].normal * vertexAxis;
        // Any vertex of the polygon will do to place its plane, so the first edge's stored start
        // serves whichever way the polygon runs along that edge.
        const int first = wp.numEdges > 0 ? std::min(std::abs(wp.edges[0]), tw->numEdges) : 0;
        wp.plane = hxPlane(normal, -(normal * tw->vertices[tw->edges[first].vertexIndex[0]].p));
    }
    for (int k = 0; k < 3; k++) {
        tw->bounds[0][k] = tw->start[k] + tw->size[0][k] - CM_BOX_EPSILON;
        tw->bounds[1][k] = tw->start[k] + tw->size[1][k] + CM_BOX_EPSILON;
        // The larger reach on either side of start: a size of -10 to 16 gives 16 plus the epsilon.
        tw->extents[k] = std::max(std::fabs(tw->size[0][k]), std::fabs(tw->size[1][k])) + CM_BOX_EPSILON;
    }
    SweepModel(tw);
    *results = tw->trace;
    results->fraction = results->contact.contents == 0 ? 1.0f : 0.0f;
    // The caller gets back its own position and axis, since tw->start has been shifted by the
    // offset and moved into model space.
    results->endPosition = start;
    results->endOrientation = trmAxis;
    return results->contact.contents;
}

// Looks for a trace-model vertex inside the brush and returns true at the first one. A brush that
// pokes into the trace model without swallowing one of its vertices passes here and is left to the
// polygon test.
bool hxCollisionModelManagerLocal::BrushPositionTest(hxTraceWork* tw, hxCollisionBrush* b) {
    if (b->visitStamp == visitStamp) return false;
    // Stamped before the filters, so a brush referenced from several nodes is rejected just once
    // per query.
    b->visitStamp = visitStamp;
    if ((b->contents & tw->contents) == 0 || !BoundsOverlap(b->bounds, tw->bounds)) return false;
    for (int i = 0; i < tw->numVerts; i++) {
        const hxVec3& p = tw->vertices[i].p;
        float bestDist = -hxMath::INFINITE;
        int bestPlane = 0;
        int j = 0;
        for (; j < b->numPlanes; j++) {
            const float d = b->planes[j].Distance(p);
            if (d >= 0.0f) break;
            // Inside distances are negative, so the largest is the nearest face: of -5, -1 and -3
            // the plane at -1 wins. Its normal gives the shortest way out through a face.
            if (d > bestDist) {
                bestDist = d;
                bestPlane = j;
            }
        }
        if (j < b->numPlanes) continue;
        tw->trace.fraction = 0.0f;
        hxContactInfo& c = tw->trace.contact;
        c.kind = CONTACT_TRMVERTEX;
        c.normal = b->planes[bestPlane].Normal();
        // A plane stores d as the negated dot product, while a contact stores the dot product
        // itself. A floor at z = 64 has d = -64 and dist = 64.
        c.dist = -b->planes[bestPlane].d;
        c.contents = b->contents;
        c.material = b->material;
        c.point = p;
        c.trmPart = i;
        c.modelPart = 0;
        CMSetContactMaterialType(tw, nullptr);
        return true;
    }
    return false;
}

// Runs three tests from cheap to costly: model vertices inside the trace model, trace-model edges
// through the polygon, and polygon edges through the trace model's faces. Side results are cached
// in the model's edges and vertices, so neighbouring polygons reuse them within one query.
bool hxCollisionModelManagerLocal::PolygonPositionTest(hxTraceWork* tw, hxCollisionPolygon* poly) {
    if (poly->visitStamp == visitStamp) return false;
    poly->visitStamp = visitStamp;
    if ((poly->contents & tw->contents) == 0 || !BoundsOverlap(poly->bounds, tw->bounds)) return false;
    hxCollisionModelLocal* model = tw->model;
    const int side = CMBoundsPlaneSide(tw->bounds, poly->plane, 0.1f);
    if (side == PLANESIDE_FRONT) {
        // A convex model lies wholly behind each of its faces, so a trace model in front of one
        // face cannot touch any part of it. True is returned to end the search, with no contact
        // recorded.
        if (model->convexHull) {
            tw->stopNow = true;
            return true;
        }
        return false;
    }
    if (side != PLANESIDE_CROSS) return false;
    hxContactInfo& c = tw->trace.contact;
    auto hit = [&](hxContactKind kind) {
        tw->trace.fraction = 0.0f;
        c.kind = kind;
        c.contents = poly->contents;
        c.material = poly->material;
    };
    const int numEdges = std::min(poly->numEdges, CM_MAX_POLYGON_EDGES);

    // Model vertices inside a convex trace model.
    if (tw->convexTrm) {
        for (int i = 0; i < numEdges; i++) {
            const hxCollisionEdge& e = model->edges[std::abs(poly->edges[i])];
            // Stamps are read here but set further down. Stamping at this point would make the
            // reset loop below keep side bits left over from an earlier query.
            if (e.visitStamp == visitStamp) continue;
            for (int k = 0; k < 2; k++) {
                hxCollisionVertex& v = model->vertices[e.vertexIndex[k]];
                if (v.visitStamp == visitStamp) continue;
                float bestDist = -hxMath::INFINITE;
                int bestPlane = 0;
                int j = 0;
                for (; j < tw->numPolys; j++) {
                    const float d = tw->polys[j].plane.Distance(v.position);
                    if (d >= 0.0f) break;
                    if (d > bestDist) {
                        bestDist = d;
                        bestPlane = j;
                    }
                }
                if (j < tw->numPolys) continue;
                hit(CONTACT_MODELVERTEX);
                // The face normal points out of the trace model, so it is flipped to point away
                // from the collision model. Flipping the plane negates its dist too, which makes
                // it d instead of -d.
                c.normal = -tw->polys[bestPlane].plane.Normal();
                c.dist = tw->polys[bestPlane].plane.d;
                c.point = v.position;
                c.modelPart = e.vertexIndex[k];
                c.trmPart = 0;
                CMSetContactMaterialType(tw, poly);
                return true;
            }
        }
    }

    for (int i = 0; i < numEdges; i++) {
        const int en = poly->edges[i];
        hxCollisionEdge& e = model->edges[std::abs(en)];
        // The first visit in a query clears the edge's cached sides. Later polygons sharing the
        // edge keep them, because the line is built in the edge's stored direction whichever way
        // the polygon runs.
        if (e.visitStamp != visitStamp) e.sideBitsSet = 0;
        tw->edgeLineCache[i].FromLine(model->vertices[e.vertexIndex[0]].position, model->vertices[e.vertexIndex[1]].position);
        hxCollisionVertex& v = model->vertices[model->EdgeStart(en)];
        if (v.visitStamp != visitStamp) v.sideBitsSet = 0;
        v.visitStamp = visitStamp;
    }

    // Trace-model edges through the polygon.
    int vertexSide[TRACE_MAX_VERTICES];
    // A vertex on the plane counts as in front. An edge with distances 0 and 2 does not cross,
    // while one with 0 and -2 does.
    for (int j = 0; j < tw->numVerts; j++) vertexSide[j] = poly->plane.Distance(tw->vertices[j].p) >= 0.0f ? 1 : -1;
    for (int i = 1; i <= tw->numEdges; i++) {
        const hxTraceWorkEdge& te = tw->edges[i];
        const int s0 = vertexSide[te.vertexIndex[0]];
        if (s0 == vertexSide[te.vertexIndex[1]]) continue;
        // The expected side depends on which way the edge pierces the plane. Starting in front
        // gives flip 0, so a polygon edge used backwards needs its bit set: 1 ^ 1 = 0.
        const uint32_t flip = s0 == -1 ? 1u : 0u;
        const uint32_t bit = Bit(i);
        int j = 0;
        for (; j < numEdges; j++) {
            const int en = poly->edges[j];
            hxCollisionEdge& e = model->edges[std::abs(en)];
            if ((e.sideBitsSet & bit) == 0) {
                e.sideBits = (e.sideBits & ~bit) | (hxPlueckerSide(tw->edgeLineCache[j].PermutedInnerProduct(te.line)) ? bit : 0u);
                e.sideBitsSet |= bit;
            }
            // The edge passes through the polygon when it runs by all the boundary edges on the
            // same side. One mismatch proves that it misses.
            if ((((e.sideBits & bit) != 0 ? 1u : 0u) ^ (en < 0 ? 1u : 0u)) != flip) break;
        }
        if (j < numEdges) continue;
        hit(CONTACT_EDGE);
        c.normal = poly->plane.Normal();
        c.dist = -poly->plane.d;
        // Reports the end of the edge that lies behind the polygon, not the piercing point.
        c.point = tw->vertices[te.vertexIndex[vertexSide[te.vertexIndex[0]] == -1 ? 0 : 1]].p;
        c.modelPart = CMPolygonIndex(model, poly);
        c.trmPart = i;
        CMSetContactMaterialType(tw, poly);
        return true;
    }

    // Polygon edges through the trace model.
    for (int i = 0; i < numEdges; i++) {
        const int en = poly->edges[i];
        hxCollisionEdge& e = model->edges[std::abs(en)];
        // An edge stamped by an earlier polygon has already been tested against the trace model's
        // faces.
        if (e.visitStamp == visitStamp) continue;
        e.visitStamp = visitStamp;
        for (int j = 0; j < tw->numPolys; j++) {
            const hxTraceWorkPolygon& tp = tw->polys[j];
            const uint32_t pbit = Bit(j);
            hxCollisionVertex* ends[2] = {&model->vertices[e.vertexIndex[0]], &model->vertices[e.vertexIndex[1]]};
            for (hxCollisionVertex* v : ends) {
                if ((v->sideBitsSet & pbit) == 0) {
                    v->sideBits = (v->sideBits & ~pbit) | (tp.plane.Distance(v->position) < 0.0f ? pbit : 0u);
                    v->sideBitsSet |= pbit;
                }
            }
            // Both ends on one side of the face plane means no crossing, so the edge loop is
            // skipped.
            if (((ends[0]->sideBits ^ ends[1]->sideBits) & pbit) == 0) continue;
            const uint32_t flip = (ends[0]->sideBits & pbit) != 0 ? 1u : 0u;
            int t = 0;
            for (; t < tp.numEdges; t++) {
                const int te = tp.edges[t];
                const int ti = std::min(std::abs(te), tw->numEdges);
                const uint32_t bit = Bit(ti);
                if ((e.sideBitsSet & bit) == 0) {
                    // Uses the same bit and the same operand order as the trace-model edge loop
                    // above, so sides computed there are valid here.
                    e.sideBits = (e.sideBits & ~bit) | (hxPlueckerSide(tw->edgeLineCache[i].PermutedInnerProduct(tw->edges[ti].line)) ? bit : 0u);
                    e.sideBitsSet |= bit;
                }
                if ((((e.sideBits & bit) != 0 ? 1u : 0u) ^ (te < 0 ? 1u : 0u)) != flip) break;
            }
            if (t < tp.numEdges) continue;
            hit(CONTACT_EDGE);
            c.normal = -tp.plane.Normal();
            c.dist = tp.plane.d;
            // Picks the end of the model edge that lies behind the trace-model face.
            c.point = tp.plane.Distance(ends[0]->position) < 0.0f ? ends[0]->position : ends[1]->position;
            c.modelPart = en;
            c.trmPart = j;
            CMSetContactMaterialType(tw, poly);
            return true;
        }
    }
    return false;
}

// Gathers contacts by running a short translation with the manager in contact mode. The trace
// result is dropped; what counts is numContacts and the caller's array.
int hxCollisionModelManagerLocal::ContactsInVolume(hxContactInfo* contactsOut, int maxContactsOut, const hxVec3& start,
                                                   const hxVec3& dir, float depth, const hxTraceModel* trm,
                                                   const hxMat3& trmAxis, int contentMask, hxCollisionModelHandle model,
                                                   const hxVec3& modelOrigin, const hxMat3& modelAxis) {
    // The output array, its capacity and the zeroed count must be in place before Translation
    // runs, as they reach it through members and not through arguments.
    getContacts = true;
    contacts = contactsOut;
    maxContacts = maxContactsOut;
    numContacts = 0;
    const hxVec3 end = start + dir * depth;
    hxTrace results;
    Translation(&results, start, end, trm, trmAxis, contentMask, model, modelOrigin, modelAxis);
    // Contact mode must end here, or the next ordinary trace would still run in it. The contacts
    // member keeps pointing at the caller's array, so the capacity is set back to zero.
    getContacts = false;
    maxContacts = 0;
    return numContacts;
}
