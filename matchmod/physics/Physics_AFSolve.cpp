// hxPhysics_AF: solving one step. The world spatial inertias of the bodies, the contact
// constraints of the step's contacts, the primary constraints tree by tree, and the auxiliary
// constraints (limits, friction, contacts, loops, world constraints) as one LCP built from the
// trees' responses.
#include "matchmod/physics/Physics_AF.h"

#include "baselib/math/MatX.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/physics/ClipModel.h"

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace {

constexpr float CENTER_OF_MASS_EPSILON = 1e-4f;
constexpr int CONTACT_POOL_GRANULARITY = 16;

// Floats from a 16-byte boundary, at least as many as last asked for; what they held is not
// kept when they grow.
class AlignedFloats {
public:
    float* Reserve(size_t count) {
        if (data.size() < count + 3) data.assign(count + 3, 0.0f);
        const size_t misaligned = (reinterpret_cast<uintptr_t>(data.data()) / sizeof(float)) % 4;
        return data.data() + (misaligned == 0 ? 0 : 4 - misaligned);
    }

private:
    std::vector<float> data;
};

// The auxiliary solve's working storage, one set for every figure: the solve runs on the game
// thread only, one figure at a time, and a set per figure is swept out of the cache by a frame
// of many figures. It only grows, so a step allocates only when its system is the largest yet.
struct AuxiliaryRow {
    hxAFConstraint* constraint;
    int row;
};
std::vector<AuxiliaryRow> auxRows;
std::vector<int> auxBoxIndex;
AlignedFloats auxMatrixData;
AlignedFloats auxVectorData;
// Response slots of 8 floats, so every slot starts on a 16-byte boundary.
AlignedFloats responseSlotData;
std::vector<int> responseIndexData;

// A force (6) that rows scaled by their multipliers are added to, element by element: one
// product and one sum each, as the plain loop rounds them, the sums kept in registers until
// Store writes them back. Nothing is read or written for a null force.
class ScaledRowSum {
public:
    explicit ScaledRowSum(float* force) : force(force) {
        if (force == nullptr) return;
#if defined(__SSE2__)
        lo = _mm_loadu_ps(force);
        hi = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(force + 4));
#else
        for (int n = 0; n < 6; n++) sum[n] = force[n];
#endif
    }
    void Add(float scale, const float* row) {
#if defined(__SSE2__)
        const __m128 f = _mm_set1_ps(scale);
        lo = _mm_add_ps(lo, _mm_mul_ps(f, _mm_loadu_ps(row)));
        hi = _mm_add_ps(hi, _mm_mul_ps(f, _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(row + 4))));
#else
        for (int n = 0; n < 6; n++) sum[n] += scale * row[n];
#endif
    }
    void Store() const {
        if (force == nullptr) return;
#if defined(__SSE2__)
        _mm_storeu_ps(force, lo);
        _mm_storel_pi(reinterpret_cast<__m64*>(force + 4), hi);
#else
        for (int n = 0; n < 6; n++) force[n] = sum[n];
#endif
    }

private:
    float* force;
#if defined(__SSE2__)
    __m128 lo = _mm_setzero_ps();
    __m128 hi = _mm_setzero_ps();
#else
    float sum[6] = {};
#endif
};

float RowDot(const float* row, const float* v) {
    float sum = 0.0f;
    for (int k = 0; k < 6; k++) sum += row[k] * v[k];
    return sum;
}

#if !defined(__SSE2__)
// RowDot of w with four consecutive response slots.
void RowDot4(const float* w, const float* slots, float* out) {
    for (int n = 0; n < 4; n++) out[n] = RowDot(w, slots + n * AF_RESPONSE_SLOT_FLOATS);
}
#endif

#if defined(__SSE2__)
// Lane n of the result: w . (response n of four consecutive ones), the responses given as six
// runs (one per float of a slot) of the body's responses in order; the same sum as RowDot.
// w is given as its six floats broadcast, once per row and body rather than per group.
inline __m128 RowDotColumns(const __m128* w, const float* columns, size_t stride, int n) {
    __m128 sum = _mm_setzero_ps();
#pragma GCC unroll 6
    for (int q = 0; q < 6; q++) {
        sum = _mm_add_ps(sum, _mm_mul_ps(w[q], _mm_loadu_ps(columns + q * stride + size_t(n))));
    }
    return sum;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ORVAN_AF_FILL_AVX512 1
// fillRow's products of w with a body's responses sixteen at a time where the processor has
// AVX-512: lane by lane RowDotColumns' sum, so A is the same either way. The responses from
// the n-th, while their indexes stay below limit; the tail of fewer than sixteen goes through
// a lane mask. The index it stopped at is returned.
[[gnu::target("avx512f"), gnu::always_inline]] inline __m512 RowDotsWidest(const __m512* w, const float* columns,
                                                                            size_t stride, int at, __mmask16 mask) {
    __m512 sum = _mm512_setzero_ps();
#pragma GCC unroll 6
    for (int q = 0; q < 6; q++) {
        sum = _mm512_add_ps(sum, _mm512_mul_ps(w[q], _mm512_maskz_loadu_ps(mask, columns + q * stride + size_t(at))));
    }
    return sum;
}

// rowK[index[at + q]] += lane q of sum for the first lanes (those of mask): one masked sum
// where the indexes are a run.
[[gnu::target("avx512f"), gnu::always_inline]] inline void AddLanesWidest(float* rowK, const int* index, int at,
                                                                         int lanes, __mmask16 mask, __m512 sum) {
    if (index[at + lanes - 1] == index[at] + lanes - 1) {
        float* to = rowK + index[at];
        _mm512_mask_storeu_ps(to, mask, _mm512_add_ps(_mm512_maskz_loadu_ps(mask, to), sum));
        return;
    }
    alignas(64) float lane[16];
    _mm512_store_ps(lane, sum);
    for (int q = 0; q < lanes; q++) rowK[index[at + q]] += lane[q];
}

[[gnu::target("avx512f")]] int AddRowDotsWidest(const float* w, const float* columns, size_t stride, const int* index,
                                                int n, int count, int limit, float* rowK) {
    __m512 wide[6];
#pragma GCC unroll 6
    for (int q = 0; q < 6; q++) wide[q] = _mm512_set1_ps(w[q]);
    for (; n + 16 <= count && index[n + 15] < limit; n += 16) {
        AddLanesWidest(rowK, index, n, 16, 0xffff, RowDotsWidest(wide, columns, stride, n, 0xffff));
    }
    const int rest = std::min(16, count - n);
    if (rest <= 0) return n;
    // The indexes rise, so those below the limit are the first lanes: counted at once.
    const __mmask16 present = __mmask16((1u << rest) - 1u);
    const __m512i next = _mm512_maskz_loadu_epi32(present, index + n);
    const int lanes = __builtin_popcount(_mm512_mask_cmplt_epi32_mask(present, next, _mm512_set1_epi32(limit)));
    if (lanes == 0) return n;
    const __mmask16 mask = __mmask16((1u << lanes) - 1u);
    AddLanesWidest(rowK, index, n, lanes, mask, RowDotsWidest(wide, columns, stride, n, mask));
    return n + lanes;
}
#endif

// dst = transpose(src) for the 4 x 4 block at (row, column) of A, rows of length stride.
inline void MirrorBlock(float* a, int stride, int row, int column) {
    const float* src = a + size_t(column) * size_t(stride) + size_t(row);
    __m128 r0 = _mm_loadu_ps(src);
    __m128 r1 = _mm_loadu_ps(src + stride);
    __m128 r2 = _mm_loadu_ps(src + 2 * stride);
    __m128 r3 = _mm_loadu_ps(src + 3 * stride);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    float* dst = a + size_t(row) * size_t(stride) + size_t(column);
    _mm_storeu_ps(dst, r0);
    _mm_storeu_ps(dst + stride, r1);
    _mm_storeu_ps(dst + 2 * stride, r2);
    _mm_storeu_ps(dst + 3 * stride, r3);
}
#endif

// Points every body at its block of the figure's response storage for one auxiliary solve; the
// pointers are cleared when the solve ends.
class ResponseBlocks {
public:
    ResponseBlocks(const hxList<hxAFBody*>& bodies, float* slots, int* indexes, int rows) : bodies(bodies) {
        const size_t perBody = static_cast<size_t>(rows);
        for (int i = 0; i < bodies.Num(); i++) {
            hxAFBody* b = bodies[i];
            b->response = slots + static_cast<size_t>(i) * perBody * AF_RESPONSE_SLOT_FLOATS;
            b->responseIndex = indexes + static_cast<size_t>(i) * perBody;
            b->numResponses = 0;
            b->maxAuxiliaryIndex = 0;
        }
    }
    ~ResponseBlocks() {
        for (int i = 0; i < bodies.Num(); i++) {
            bodies[i]->response = nullptr;
            bodies[i]->responseColumns = nullptr;
            bodies[i]->responseIndex = nullptr;
        }
    }
    ResponseBlocks(const ResponseBlocks&) = delete;
    ResponseBlocks& operator=(const ResponseBlocks&) = delete;

private:
    const hxList<hxAFBody*>& bodies;
};

// r^T t r: a body tensor t in the world for the body's axis r. A diagonal t (a body's tensor is
// made diagonal where its off-diagonal part is negligible) skips the products with its zeros:
// each element is the same sum of the same products in the same order.
hxMat3 TensorInWorld(const hxMat3& r, const hxMat3& t) {
    if (t[0][1] != 0.0f || t[0][2] != 0.0f || t[1][0] != 0.0f || t[1][2] != 0.0f || t[2][0] != 0.0f ||
        t[2][1] != 0.0f) {
        return r.Transpose() * t * r;
    }
    // scaled[m][k] is (r^T t)[k][m].
    const hxVec3 scaled[3] = {r[0] * t[0][0], r[1] * t[1][1], r[2] * t[2][2]};
    hxMat3 w;
    for (int k = 0; k < 3; k++) {
        for (int l = 0; l < 3; l++) w[k][l] = scaled[0][k] * r[0][l] + scaled[1][k] * r[1][l] + scaled[2][k] * r[2][l];
    }
    return w;
}

// m = the 6 x 6 spatial matrix of a body at its centre of mass: linear on the first three
// diagonal entries, angular in the last three rows and columns, zero elsewhere; written whole,
// row by row, instead of cleared and then set.
void SpatialBlocks(hxMatX& m, float linear, const hxMat3& angular) {
    m.SetSize(6, 6);
    float* p = m.ToFloatPtr();
    for (int k = 0; k < 3; k++) {
        float* top = p + 6 * k;
        float* bottom = p + 6 * (3 + k);
        for (int l = 0; l < 6; l++) top[l] = 0.0f;
        top[k] = linear;
        for (int l = 0; l < 3; l++) bottom[l] = 0.0f;
        for (int l = 0; l < 3; l++) bottom[3 + l] = angular[k][l];
    }
}

}  // namespace

void hxPhysics_AF::EvaluateBodies() {
    for (int i = 0; i < bodies.Num(); i++) {
        hxAFBody* b = bodies[i];
        const hxMat3& r = b->current->worldAxis;
        SpatialBlocks(b->I, b->mass, TensorInWorld(r, b->inertiaTensor));
        const hxVec3& c = b->centerOfMass;
        if (std::fabs(c.x) <= CENTER_OF_MASS_EPSILON && std::fabs(c.y) <= CENTER_OF_MASS_EPSILON &&
            std::fabs(c.z) <= CENTER_OF_MASS_EPSILON) {
            SpatialBlocks(b->inverseWorldSpatialInertia, b->inverseMass, TensorInWorld(r, b->inverseInertiaTensor));
            b->SetFlag(AF_BODY_SPATIAL_INERTIA_SPARSE, true);
        } else {
            // The mass moment of a centre of mass off the reference point couples both halves.
            const float moment[3][3] = {{0.0f, -c.z, c.y}, {c.z, 0.0f, -c.x}, {-c.y, c.x, 0.0f}};
            for (int k = 0; k < 3; k++) {
                for (int l = 0; l < 3; l++) {
                    b->I[k][3 + l] = b->mass * moment[k][l];
                    b->I[3 + l][k] = b->mass * moment[k][l];
                }
            }
            b->inverseWorldSpatialInertia = b->I;
            b->inverseWorldSpatialInertia.InverseFastSelf();
            b->SetFlag(AF_BODY_SPATIAL_INERTIA_SPARSE, false);
        }
        hxAFZero(b->auxForce, 6);
    }
}

namespace {

constexpr int MAX_CONTACTS_PER_BODY = 10;
constexpr float CONTACT_DEPTH = 2.0f;
// A new contact this close to a kept one of the same pair is the same contact.
constexpr float SAME_CONTACT_DISTANCE_SQR = 4.0f;
// Normals this alike count as one direction; three of a pair in one direction are enough.
constexpr float ALIKE_NORMAL_DOT = 0.9f;
constexpr int MAX_ALIKE_CONTACTS = 3;

void NormaliseHalf(hxVec3& v) { v = hxAFNormalized(v); }

// RefreshContacts' earlier contacts against the body at hand, kept so a step allocates nothing
// (the game thread only refreshes contacts).
std::vector<int> pairCandidates;

}  // namespace

const hxEntity* hxPhysics_AF::SetupCollisionForBody(int id) {
    hxAFBody* body = bodies[id];
    const bool selfTest = selfCollision && !af_skipSelfCollision.BoolValue() && body->HasFlag(AF_BODY_SELF_COLLISION);
    const auto standing = [selfTest](const hxAFBody* other) { return selfTest && other->HasFlag(AF_BODY_SELF_COLLISION); };
    if (collisionSetupValid && collisionSetupSelfTest == selfTest) {
        for (int j = 0; j < collisionSetupSwitched.Num(); j++) {
            hxAFBody* other = collisionSetupSwitched[j];
            if (other->clipModel != nullptr) other->clipModel->enabled = standing(other);
        }
    } else {
        for (int j = 0; j < bodies.Num(); j++) {
            hxAFBody* other = bodies[j];
            if (other->clipModel != nullptr) other->clipModel->enabled = standing(other);
        }
    }
    collisionSetupValid = true;
    collisionSetupSelfTest = selfTest;
    collisionSetupSwitched.SetNum(0, false);
    if (selfTest && body->clipModel != nullptr) {
        body->clipModel->enabled = false;
        collisionSetupSwitched.Append(body);
    }
    if (changed || !collisionExclusionsValid || collisionExclusionFirst.size() != size_t(bodies.Num()) + 1) {
        GatherCollisionExclusions();
    }
    if (selfTest) {
        const size_t end = collisionExclusionFirst[size_t(id) + 1];
        for (size_t j = collisionExclusionFirst[size_t(id)]; j < end; j++) {
            hxAFBody* other = collisionExcluded[j];
            if (other->clipModel != nullptr) {
                other->clipModel->enabled = false;
                collisionSetupSwitched.Append(other);
            }
        }
    }
    return collisionExclusionPassesWorld[size_t(id)] != 0 ? gameLocal.world : nullptr;
}

void hxPhysics_AF::GatherCollisionExclusions() {
    const size_t count = size_t(bodies.Num());
    collisionExclusionFirst.resize(count + 1);
    collisionExclusionPassesWorld.assign(count, 0);
    collisionExcluded.clear();
    for (size_t i = 0; i < count; i++) {
        const hxAFBody* body = bodies[int(i)];
        collisionExclusionFirst[i] = collisionExcluded.size();
        for (int j = 0; j < body->constraints.Num(); j++) {
            const hxAFConstraint* c = body->constraints[j];
            if (!c->flags.noCollision) continue;
            if (c->body2 == nullptr) {
                collisionExclusionPassesWorld[i] = 1;
            } else {
                collisionExcluded.push_back(c->body1 == body ? c->body2 : c->body1);
            }
        }
    }
    collisionExclusionFirst[count] = collisionExcluded.size();
    // A figure changed since its trees were built may change again before its next step.
    collisionExclusionsValid = !changed;
}

bool hxPhysics_AF::RefreshContacts() {
    EvaluateBodies();
    DropContacts();
    contactBodies.SetNum(0, false);
    // Without an owner there is no clip world to ask.
    if (!enableCollision || fastEval || owner == nullptr) return false;

    StartCollisionSetup();
    for (int i = 0; i < bodies.Num(); i++) {
        hxAFBody* body = bodies[i];
        if (body->clipMask == 0 || body->clipModel == nullptr) continue;

        const hxEntity* passEntity = SetupCollisionForBody(i);

        // Where the body is heading: its velocity and what its external force adds over a step.
        float push[6];
        body->InverseWorldSpatialInertiaMultiply(push, body->current->externalForce.ToFloatPtr());
        hxVec3 linear, angular;
        for (int k = 0; k < 3; k++) {
            linear[k] = body->current->spatialVelocity[k] + current.lastTimeStep * push[k];
            angular[k] = body->current->spatialVelocity[3 + k] + current.lastTimeStep * push[3 + k];
        }
        NormaliseHalf(linear);
        NormaliseHalf(angular);

        hxContactInfo found[MAX_CONTACTS_PER_BODY];
        const int n = gameLocal.Contacts(owner, found, MAX_CONTACTS_PER_BODY, body->current->worldOrigin, linear,
                                         CONTACT_DEPTH, body->clipModel, body->current->worldAxis, body->clipMask,
                                         passEntity);
        // A kept contact of the same pair is this body's own with the same clip, or an earlier
        // body's against this one: those are listed once for all of this body's contacts
        // instead of every kept contact being looked at for each.
        const int ownFirst = contacts.Num();
        pairCandidates.clear();
        for (int e = 0; e < ownFirst; e++) {
            if (contacts[e].clipId == i) pairCandidates.push_back(e);
        }
        for (int f = 0; f < n; f++) {
            const hxContactInfo& fresh = found[f];
            bool dropped = false;
            int alike = 0;
            // Which kept contact ends the look-up does not matter: a close one drops the new
            // contact whatever the count of alike normals.
            const auto compare = [&](const hxContactInfo& kept) {
                if (kept.entityNumber != fresh.entityNumber) return;
                if ((kept.point - fresh.point).LengthSqr() < SAME_CONTACT_DISTANCE_SQR) {
                    dropped = true;
                } else if (std::fabs(kept.normal * fresh.normal) > ALIKE_NORMAL_DOT) {
                    alike++;
                }
            };
            for (size_t q = 0; q < pairCandidates.size() && !dropped; q++) {
                const int e = pairCandidates[q];
                if (fresh.clipId == contactBodies[e]) compare(contacts[e]);
            }
            for (int e = ownFirst; e < contacts.Num() && !dropped; e++) {
                if (contacts[e].clipId == fresh.clipId) compare(contacts[e]);
            }
            if (!dropped && alike < MAX_ALIKE_CONTACTS) {
                contacts.Append(fresh);
                contactBodies.Append(i);
            }
        }
    }
    NoteContactEntitiesOfContacts();
    return contacts.Num() > 0;
}

void hxPhysics_AF::AddContactForBody(const hxContactInfo& contact, int bodyId) {
    contacts.Append(contact);
    contactBodies.Append(bodyId);
}

void hxPhysics_AF::SetupContactConstraints() {
    // Only contacts whose body is one of the figure's can become constraints.
    const int count = std::min(contacts.Num(), contactBodies.Num());
    while (contactConstraints.Num() < count) {
        contactBlocks.push_back(std::make_unique<hxAFConstraint_Contact[]>(CONTACT_POOL_GRANULARITY));
        hxAFConstraint_Contact* block = contactBlocks.back().get();
        contactConstraints.Resize(contactConstraints.Num() + CONTACT_POOL_GRANULARITY);
        for (int i = 0; i < CONTACT_POOL_GRANULARITY; i++) contactConstraints.Append(block + i);
    }
    contactConstraintCount = 0;
    const float invTimeStep = current.lastTimeStep > 0.0f ? 1.0f / current.lastTimeStep : 0.0f;
    for (int i = 0; i < count; i++) {
        const hxContactInfo& contact = contacts[i];
        const int bodyId = contactBodies[i];
        if (bodyId < 0 || bodyId >= bodies.Num()) continue;
        hxAFBody* body2 = nullptr;
        // A contact with the figure's own entity is one between two of its bodies.
        if (owner != nullptr && contact.entityNumber == owner->entityNumber && contact.clipId >= 0 &&
            contact.clipId < bodies.Num()) {
            body2 = bodies[contact.clipId];
        }
        hxAFConstraint_Contact* c = contactConstraints[contactConstraintCount++];
        c->physics = this;
        c->Setup(bodies[bodyId], body2, contact, invTimeStep);
    }
}

void hxPhysics_AF::PrimaryFactor() {
    for (int i = 0; i < trees.Num(); i++) trees[i]->Factor();
}

void hxPhysics_AF::PrimaryForces(float timeStep) {
    for (int i = 0; i < trees.Num(); i++) trees[i]->CalculateForces(timeStep);
}

namespace {

// The solver's on-demand rows through a callable.
template <typename F>
class RowsFrom final : public hxLCP_RowSource {
public:
    explicit RowsFrom(F& fill) : fill(fill) {}
    void FillRows(const int* rows, int count, float* const* out, int n) override { fill(rows, count, out, n); }

private:
    F& fill;
};

#if defined(__SSE2__)
// Each body's responses as six runs of their floats (the bodies' responseColumns), so a row's
// products with four of them are the four lanes of one register. A run is as long as the solve
// has rows, and sixteen floats more: the batched responses write their lanes whole. Shared by
// every figure (the solve runs on the game thread only) and kept, so a step allocates only
// when the system grows.
std::vector<float> responseColumns;
size_t columnStride = 0;

// Points every body at its runs for a solve of m rows.
void StartColumns(const hxList<hxAFBody*>& bodies, int m) {
    columnStride = size_t(hxRoundFloatCount(m)) + size_t(hxAFTree::RESPONSE_BATCH);
    const size_t columnFloats = 6 * columnStride * size_t(bodies.Num());
    if (responseColumns.size() < columnFloats) responseColumns.resize(columnFloats);
    for (int i = 0; i < bodies.Num(); i++) {
        bodies[i]->responseColumns = responseColumns.data() + 6 * columnStride * size_t(i);
        bodies[i]->responseColumnStride = int(columnStride);
    }
}

#endif

}  // namespace

void hxPhysics_AF::AuxiliaryForces(float timeStep) {
    using Row = AuxiliaryRow;
    std::vector<Row>& rows = auxRows;
    rows.clear();
    for (int i = 0; i < auxiliaryConstraints.Num(); i++) {
        hxAFConstraint* c = auxiliaryConstraints[i];
        for (int j = 0; j < c->J1.GetNumRows(); j++) rows.push_back({c, j});
    }
    const int m = static_cast<int>(rows.size());
    if (m == 0) return;

    const bool symmetry = af_useSymmetry.BoolValue();
    const size_t slotCount = static_cast<size_t>(m) * static_cast<size_t>(bodies.Num());
    float* const responseSlots = responseSlotData.Reserve(slotCount * AF_RESPONSE_SLOT_FLOATS);
    if (responseIndexData.size() < slotCount) responseIndexData.resize(slotCount);
    const ResponseBlocks blocks(bodies, responseSlots, responseIndexData.data(), m);
    if (symmetry) {
        for (int k = 0; k < m; k++) {
            const hxAFConstraint* c = rows[size_t(k)].constraint;
            if (c->body1->maxAuxiliaryIndex < k) c->body1->maxAuxiliaryIndex = k;
            if (c->body2 != nullptr && c->body2->maxAuxiliaryIndex < k) c->body2->maxAuxiliaryIndex = k;
        }
        for (int i = 0; i < trees.Num(); i++) trees[i]->UpdateSubtreeAuxiliaryIndex();
    }

    // A step of no length has no velocity term to divide by.
    const float invStep = timeStep > 0.0f ? 1.0f / timeStep : 0.0f;
    for (int i = 0; i < bodies.Num(); i++) {
        hxAFBody* b = bodies[i];
        b->InverseWorldSpatialInertiaMultiply(b->acceleration.ToFloatPtr(), b->totalForce.ToFloatPtr());
        for (int k = 0; k < 6; k++) b->acceleration[k] += invStep * b->current->spatialVelocity[k];
    }
    for (int k = 0, first = 0; k < m; first = k) {
        hxAFConstraint* c = rows[size_t(k)].constraint;
        c->firstIndex = first;
        while (k < m && rows[size_t(k)].constraint == c) k++;
    }

    const size_t vectorFloats = static_cast<size_t>(hxRoundFloatCount(m));
    float* const vectors = auxVectorData.Reserve(4 * vectorFloats);
    hxVecX x(m, vectors);
    hxVecX b(m, vectors + vectorFloats);
    hxVecX lower(m, vectors + 2 * vectorFloats);
    hxVecX upper(m, vectors + 3 * vectorFloats);
    x.Zero();
    std::vector<int>& boxIndex = auxBoxIndex;
    boxIndex.assign(size_t(m), -1);
    for (int k = 0; k < m; k++) {
        const Row& r = rows[size_t(k)];
        const hxAFConstraint* c = r.constraint;
        const int j = r.row;
        float rhs = RowDot(c->J1[j], c->body1->acceleration.ToFloatPtr()) + invStep * c->c1[j];
        if (c->body2 != nullptr) rhs += RowDot(c->J2[j], c->body2->acceleration.ToFloatPtr()) + invStep * c->c2[j];
        b[k] = -rhs;
        lower[k] = c->lo[j];
        upper[k] = c->hi[j];
        if (c->boxIndex[j] >= 0 && c->boxConstraint != nullptr) {
            if (c->boxConstraint->flags.isPrimary) {
                gameLocal.Error("cannot reference primary constraints for the box index");
                return;
            }
            boxIndex[size_t(k)] = c->boxConstraint->firstIndex + c->boxIndex[j];
        }
    }

    // With symmetry the rows of bounded box-indexed variables (the contacts' friction, after all
    // the others) wait until the solve knows their bounds: friction whose contact pushes nothing
    // takes no force, so its response and row are never needed.
    int eager = m;
    if (symmetry) {
        const auto onDemand = [&](int k) {
            return boxIndex[size_t(k)] >= 0 && !(lower[k] == -hxMath::INFINITE && upper[k] == hxMath::INFINITE);
        };
        while (eager > 0 && onDemand(eager - 1)) eager--;
        for (int k = 0; k < eager && eager < m; k++) {
            if (onDemand(k)) eager = m;
        }
    }

    // The rows' responses, consecutive ones on one tree together, a lane each; every tree sees
    // its rows in rising order.
    const auto respond = [&](const int* ks, int count) {
        constexpr int BATCH = hxAFTree::RESPONSE_BATCH;
        const int batchLimit = hxAFTree::ResponseBatch();
        const hxAFTree* batchTree = nullptr;
        const hxAFConstraint* batchConstraints[BATCH];
        int batchRows[BATCH];
        int batchIndexes[BATCH];
        int batched = 0;
        const auto flush = [&]() {
            if (batched > 0) batchTree->Responses(batchConstraints, batchRows, batchIndexes, batched);
            batched = 0;
        };
        const auto queue = [&](const hxAFTree* tree, const hxAFConstraint* c, int row, int k) {
            if (tree != batchTree || batched == batchLimit) flush();
            batchTree = tree;
            batchConstraints[batched] = c;
            batchRows[batched] = row;
            batchIndexes[batched] = k;
            batched++;
        };
        for (int i = 0; i < count; i++) {
            const int k = ks != nullptr ? ks[i] : i;
            const Row& r = rows[size_t(k)];
            queue(r.constraint->body1->tree, r.constraint, r.row, k);
            if (r.constraint->body2 != nullptr && r.constraint->body2->tree != r.constraint->body1->tree) {
                queue(r.constraint->body2->tree, r.constraint, r.row, k);
            }
        }
        flush();
    };

    // Row k of A (its columns up to limit): the row's force on each body times the responses
    // that body keeps, added into rowK.
    const size_t perBody = static_cast<size_t>(m) * AF_RESPONSE_SLOT_FLOATS;
#if defined(ORVAN_AF_FILL_AVX512)
    // The widest responses and the widest products go together (a test turns both off).
    const bool widestFill = hxAFTree::ResponseBatch() == hxAFTree::RESPONSE_BATCH;
#endif
    const auto fillRow = [&](int k, float* rowK, int limit) {
        const Row& r = rows[size_t(k)];
        alignas(16) float w[8];
        const auto accumulate = [&](const hxAFBody* body, const hxMatX& J) {
            body->InverseWorldSpatialInertiaMultiply(w, J[r.row]);
            // Response indexes rise, so a group of four whose last is below the limit is whole,
            // and one whose last is three past its first is a run of A's row.
            int n = 0;
            const int* index = body->responseIndex;
#if defined(__SSE2__)
            (void)perBody;
            const size_t stride = columnStride;
            const float* columns = body->responseColumns;
#if defined(ORVAN_AF_FILL_AVX512)
            if (widestFill) n = AddRowDotsWidest(w, columns, stride, index, 0, body->numResponses, limit, rowK);
#endif
            __m128 wide[6];
#pragma GCC unroll 6
            for (int q = 0; q < 6; q++) wide[q] = _mm_set1_ps(w[q]);
            for (; n + 4 <= body->numResponses && index[n + 3] < limit; n += 4) {
                const __m128 dots = RowDotColumns(wide, columns, stride, n);
                if (index[n + 3] == index[n] + 3) {
                    float* at = rowK + index[n];
                    _mm_storeu_ps(at, _mm_add_ps(_mm_loadu_ps(at), dots));
                } else {
                    alignas(16) float lanes[4];
                    _mm_store_ps(lanes, dots);
                    for (int q = 0; q < 4; q++) rowK[index[n + q]] += lanes[q];
                }
            }
            for (; n < body->numResponses; n++) {
                if (index[n] >= limit) break;
                // RowDot's sum, from the runs.
                float sum = 0.0f;
                for (int q = 0; q < 6; q++) sum += w[q] * columns[size_t(q) * stride + size_t(n)];
                rowK[index[n]] += sum;
            }
#else
            (void)perBody;
            alignas(16) float dots[4];
            for (; n + 4 <= body->numResponses && index[n + 3] < limit; n += 4) {
                RowDot4(w, body->response + n * AF_RESPONSE_SLOT_FLOATS, dots);
                for (int q = 0; q < 4; q++) rowK[index[n + q]] += dots[q];
            }
            for (; n < body->numResponses; n++) {
                if (index[n] >= limit) break;
                rowK[index[n]] += RowDot(w, body->response + n * AF_RESPONSE_SLOT_FLOATS);
            }
#endif
        };
        accumulate(r.constraint->body1, r.constraint->J1);
        if (r.constraint->body2 != nullptr) accumulate(r.constraint->body2, r.constraint->J2);
    };
    const auto regularise = [&](int k, float* rowK) {
        const Row& r = rows[size_t(k)];
        rowK[k] += invStep * r.constraint->e[r.row];
    };

#if defined(__SSE2__)
    StartColumns(bodies, m);
#endif
    respond(nullptr, eager);

    // A from the responses. The eager rows are cleared where the responses add to them, and the
    // on-demand rows' columns stay zero until asked for (the solver writes those rows whole or
    // never reads them). With symmetry the upper triangle is copied from the lower one below, so
    // a row is cleared only up to its diagonal (in whole groups of four) and from the on-demand
    // columns on: the rest is written over.
    const int paddedColumns = hxRoundFloatCount(m);
    hxMatX A(m, paddedColumns,
             auxMatrixData.Reserve(static_cast<size_t>(hxRoundFloatCount(m * paddedColumns))));
    if (symmetry) {
        for (int k = 0; k < eager; k++) {
            float* rowK = A[k];
            const int lowerEnd = std::min(hxRoundFloatCount(k + 1), eager);
            std::fill(rowK, rowK + lowerEnd, 0.0f);
            std::fill(rowK + eager, rowK + paddedColumns, 0.0f);
        }
    } else {
        std::fill(A.ToFloatPtr(), A.ToFloatPtr() + size_t(eager) * size_t(paddedColumns), 0.0f);
    }
    for (int k = 0; k < eager; k++) fillRow(k, A[k], symmetry ? k + 1 : m);
    if (symmetry) {
        int i = 0;
#if defined(__SSE2__)
        // Whole 4 x 4 blocks above the diagonal at once; what is left by the element.
        float* a = A.ToFloatPtr();
        const int stride = paddedColumns;
        for (; i + 4 <= eager; i += 4) {
            for (int j = i + 1; j < i + 4; j++) {
                for (int c = j; c < i + 4; c++) A[j - 1][c] = A[c][j - 1];
            }
            int j = i + 4;
            for (; j + 4 <= eager; j += 4) MirrorBlock(a, stride, i, j);
            for (; j < eager; j++) {
                for (int row = i; row < i + 4; row++) A[row][j] = A[j][row];
            }
        }
#endif
        for (; i < eager; i++) {
            for (int j = i + 1; j < eager; j++) A[i][j] = A[j][i];
        }
    }
    for (int k = 0; k < eager; k++) regularise(k, A[k]);

    // The on-demand rows: their responses, then their lower triangles (the solver takes the
    // rest of each from the later rows, the matrix being symmetric).
    auto fillAsked = [&](const int* asked, int count, float* const* out, int) {
        respond(asked, count);
        for (int i = 0; i < count; i++) {
            fillRow(asked[i], out[i], asked[i] + 1);
            regularise(asked[i], out[i]);
        }
    };
    RowsFrom<decltype(fillAsked)> source(fillAsked);

    if (af_showTimings.BoolValue()) timer_lcp.Start();
    const bool solved = eager < m ? lcp->Solve(A, x, b, lower, upper, boxIndex.data(), source)
                                  : lcp->Solve(A, x, b, lower, upper, boxIndex.data());
    if (af_showTimings.BoolValue()) timer_lcp.Stop();
    if (!solved) return;

    // A constraint's rows are consecutive and its two bodies differ: each body's force is summed
    // over the constraint's rows in registers and written back once, where adding in place made
    // every row wait on the store of the one before. The same sums in the same order.
    for (int k = 0; k < m;) {
        hxAFConstraint* c = rows[size_t(k)].constraint;
        ScaledRowSum force1(c->body1->auxForce.ToFloatPtr());
        ScaledRowSum force2(c->body2 != nullptr ? c->body2->auxForce.ToFloatPtr() : nullptr);
        for (; k < m && rows[size_t(k)].constraint == c; k++) {
            const int j = rows[size_t(k)].row;
            c->lm[j] = x[k];
            force1.Add(x[k], c->J1[j]);
            if (c->body2 != nullptr) force2.Add(x[k], c->J2[j]);
        }
        force1.Store();
        force2.Store();
    }
    for (int i = 0; i < trees.Num(); i++) trees[i]->CalculateForces(timeStep);
}
