// Tactical feature searches: each kind sets up the references and factors, floods the areas
// outward by walking cost, tests and scores the features it meets and keeps the best.
#include "matchmod/ai/AASTactical.h"

#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AAS.h"
#include "matchmod/ai/AI.h"
#include "matchmod/ai/AITether.h"
#include "matchmod/ai/AI_moveDestinations.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <queue>
#include <vector>

namespace {

// Looks through the navigation areas around an owner for features that fit a purpose and leaves
// the best of them, highest score first, in the features list. Each Search method runs
// CommonSetup, then narrows the factors it cares about and calls Flood, so its changes have to
// stay between those two calls. Flood expands areas from a cost-ordered heap, puts their features
// through the flag, reference and distance tests and has ScoreFeature write a byte into the
// feature itself. The heap, the queue and the visited bits live in one static scratch object, so
// one flood must end before another begins.
constexpr int MAX_EXPANDED_AREAS = 450;
constexpr int KEEP_FEATURES = 20;
constexpr int MAX_FEATURES = 100;

// Cheapest first; equal costs by area, then first queued: the order never hangs on the heap's
// layout, so entries that could never be taken are left out without changing what is. The
// heap holds only the key; what the entry came through lies in the queued list by sequence.
// Cost and area share one word whose unsigned order is theirs (the cost's bits made to sort as
// the float does, -0 as 0; the area's sign bit flipped), so the heap compares integers.
struct OpenEntry {
    uint64_t order;
    uint32_t sequence;

    // Cost 1.0 has the bits 0x3F800000 and sorts as 0xBF800000; area 5 becomes 0x80000005 in the
    // low half. Negative costs are inverted whole, so a larger magnitude sorts lower and every
    // negative stays below every positive. Cost() and AreaNum() undo exactly these steps, so the
    // three must change together.
    static OpenEntry Make(float cost, int areaNum, uint32_t sequence) {
        uint32_t bits = std::bit_cast<uint32_t>(cost);
        if (bits == 0x80000000u) bits = 0;
        const uint32_t sortable = (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
        return {uint64_t(sortable) << 32 | (static_cast<uint32_t>(areaNum) ^ 0x80000000u), sequence};
    }
    float Cost() const {
        const auto sortable = static_cast<uint32_t>(order >> 32);
        return std::bit_cast<float>((sortable & 0x80000000u) != 0 ? sortable & 0x7fffffffu : ~sortable);
    }
    int AreaNum() const { return static_cast<int>(static_cast<uint32_t>(order) ^ 0x80000000u); }
    // Used through std::greater, this turns the standard library's max-heap into one that yields
    // the smallest key. The sequence decides between entries with the same cost and area, so the
    // first queued comes out first.
    bool operator>(const OpenEntry& other) const {
        return order != other.order ? order > other.order : sequence > other.sequence;
    }
};

struct QueuedStep {
    const hxAASReachability* reach;
    int reachNumber;   // the navigation's number of reach, -1 without one
};

// Shared by every sensor: one search runs at a time, on the game thread.
struct SearchScratch {
    // The vectors are cleared or reassigned at the start of a flood rather than freed, so later
    // searches reuse their memory.
    std::vector<OpenEntry> open;
    std::vector<QueuedStep> queued;   // by sequence
    std::vector<uint32_t> visited;
    // The lowest cost queued for each area this flood.
    std::vector<float> queuedCost;
    int expanded = 0;
};

SearchScratch& Scratch() {
    static SearchScratch scratch;
    return scratch;
}

// An actor faces where it looks, anything else where its physics axis points. Dropping z before
// normalizing keeps the result horizontal, so looking up or down does not weaken the dot products
// taken with it. A null entity gives the zero vector.
hxVec3 FlatForward(const hxEntity* entity) {
    if (entity == nullptr) return hxVec3(0.0f, 0.0f, 0.0f);
    hxVec3 forward(0.0f, 0.0f, 0.0f);
    if (entity->IsType(hxActor::Type)) {
        forward = static_cast<const hxActor*>(entity)->viewAxis[0];
    } else if (entity->physics != nullptr) {
        forward = entity->physics->AxisOf(0)[0];
    }
    forward.z = 0.0f;
    forward.Normalize();
    return forward;
}

hxVec3 PhysicsOrigin(const hxEntity* entity) {
    return entity != nullptr && entity->physics != nullptr ? entity->physics->OriginOf(0) : hxVec3(0.0f, 0.0f, 0.0f);
}

}  // namespace

int wzAASTacticalSensorLocal::LastExpandedAreas() { return Scratch().expanded; }

// The self, target and tether references are refreshed first because the line is built from two of
// them. Without a target, refTarget keeps its previous origin and facing; the same holds for
// refTether without a tether.
void wzAASTacticalSensorLocal::UpdateReferences() {
    if (owner == nullptr) {
        refSelf.origin = hxVec3(0.0f, 0.0f, 0.0f);
        refSelf.facing = hxVec3(0.0f, 0.0f, 0.0f);
    } else {
        refSelf.origin = PhysicsOrigin(owner);
        refSelf.facing = FlatForward(owner);
    }
    if (ownerAI != nullptr) {
        hxEntity* target = targetEntity.GetEntity();
        // A target given to the search wins over the current enemy.
        if (target == nullptr) target = ownerAI->enemy.ent.GetEntity();
        if (target != nullptr) {
            // The enemy is placed where it was last known to be, not where it stands now; any
            // other target is placed at its physics origin.
            refTarget.origin =
                target == ownerAI->enemy.ent.GetEntity() ? ownerAI->enemy.lastKnownPosition : PhysicsOrigin(target);
            refTarget.facing = FlatForward(target);
        }
        if (ownerAI->IsTethered()) {
            hxEntity* tether = ownerAI->GetTether();
            refTether.origin = PhysicsOrigin(tether);
            refTether.facing = FlatForward(tether);
        }
    }
    refLine.lineMode = true;
    refLine.origin = refSelf.origin;
    // The line runs flat from the owner toward the target, so refLine.facing is the direction that
    // approachFactor measures movement against.
    hxVec3 line = refTarget.origin - refSelf.origin;
    line.z = 0.0f;
    line.Normalize();
    refLine.facing = line;
}

// Puts back every setting that an earlier search may have narrowed, then refreshes the references.
// Factors are written as min, max, weight and value; a negative weight favours small values, so
// refSelf.distance with -1 prefers features that are near. Ranges are in multiples of
// TACTICAL_DISTANCE_UNIT.
void wzAASTacticalSensorLocal::CommonSetup(hxEntity* target, float minRange, float maxRange) {
    if (owner == nullptr) return;
    anyFlags = FEATURE_LEFT | FEATURE_RIGHT | FEATURE_OVER;
    allFlags = 0;
    noneFlags = 0xC0;
    maxFeatures = MAX_FEATURES;
    keepCount = KEEP_FEATURES;
    preferredDirEnabled = false;
    preferredDir = hxVec3(0.0f, 0.0f, 0.0f);
    targetEntity = hxEntityHandle();
    if (target != nullptr) targetEntity.Set(target);
    sideFactor = {-0.2f, 1.0f, 0.0f, 0.0f};

    refSelf.lineMode = false;
    refSelf.ResetFactors();
    refSelf.distance = {minRange, maxRange, -1.0f, 0.0f};

    refTarget.lineMode = false;
    refTarget.ResetFactors();
    if (ownerAI != nullptr && ownerAI->enemy.ent.GetEntity() != nullptr) {
        const wzAICombatState& combat = ownerAI->combat;
        refTarget.distance.max = combat.attackRange.y / TACTICAL_DISTANCE_UNIT;
        // The nearer limit is the larger of the two ranges: with attackRange.x at 64 and
        // awareRange at 100, features closer than 100 to the target are out.
        refTarget.distance.min = std::max(combat.attackRange.x, combat.awareRange) / TACTICAL_DISTANCE_UNIT;
        const int lost = ownerAI->enemy.lastVisibleTime;
        // Once the enemy has been out of sight for more than half of maxLostVisTime, the lower
        // limit falls away and features near its last known position count too. With a maximum of
        // 4000 that begins at 2001, not at 2000.
        if (lost != 0 && static_cast<float>(gameLocal.gameTime - lost) > combat.maxLostVisTime * 0.5f) {
            refTarget.distance.min = 0.0f;
        }
        // Bearing is the feature's normal dotted with the direction from the target to the
        // feature, so values near -1 mean the normal points back at the target. The range up to
        // -0.7 allows about 45 degrees either side.
        refTarget.bearing = {-1.0f, -0.7f, -0.3f, 0.0f};
    }

    refTether.lineMode = false;
    refTether.ResetFactors();
    if (ownerAI != nullptr && ownerAI->IsTethered()) {
        refTether.facingFactor = {0.5f, 1.0f, 0.3f, 0.0f};
        // A tethered AI gives up the distance range set above; limits that a Search method sets
        // afterwards still apply.
        refSelf.lineMode = false;
        refSelf.ResetFactors();
    }

    refLine.ResetFactors();
    approachFactor.Reset();
    directionFactor.Reset();
    // Has to follow the assignment of targetEntity, which it reads to choose the target.
    UpdateReferences();
}

// An origin of exactly (0, 0, 0) means the owner's own position. The given origin is stored after
// CommonSetup because UpdateReferences would overwrite it, and refTarget's factors are cleared so
// that the enemy's range and bearing do not limit the search.
void wzAASTacticalSensorLocal::SearchRadius(const hxVec3& origin, float minRange, float maxRange) {
    CommonSetup(nullptr, minRange, maxRange);
    searchName = "Radius";
    refTarget.ResetFactors();
    if (owner != nullptr && !(origin.x == 0.0f && origin.y == 0.0f && origin.z == 0.0f)) refSelf.origin = origin;
    Flood();
}

void wzAASTacticalSensorLocal::SearchCover(float minRange, float maxRange) {
    CommonSetup(nullptr, minRange, maxRange);
    searchName = "Cover";
    Flood();
}

void wzAASTacticalSensorLocal::SearchHide(hxEntity* threat) {
    CommonSetup(threat, 0.0f, 1.0f);
    searchName = "Hide";
    if (owner != nullptr) {
        noneFlags |= FEATURE_OVER;
        // Tighter than the common -0.7: the normal must point within about 37 degrees of the
        // threat.
        refTarget.bearing.max = -0.8f;
        refSelf.distance.min = 0.4f;
        refSelf.distance.max = 2.0f;
        refSelf.bearing.Reset();
    }
    Flood();
}

void wzAASTacticalSensorLocal::SearchFlank() {
    CommonSetup(nullptr, 0.0f, 1.0f);
    searchName = "Flank";
    if (owner != nullptr) {
        refSelf.distance.min = 0.35f;
        refTarget.facingFactor.min = -0.2f;
        // The approach value is the cosine between the way to the feature and the way to the
        // target. From -0.5 to 0.8 leaves out features within about 37 degrees of straight ahead
        // and those more than 120 degrees off it.
        approachFactor.min = -0.5f;
        approachFactor.max = 0.8f;
    }
    Flood();
}

void wzAASTacticalSensorLocal::SearchAdvance() {
    CommonSetup(nullptr, 0.0f, 1.0f);
    searchName = "Advance";
    if (owner != nullptr) {
        refSelf.distance.min = 0.15f;
        // Keeps features whose direction lies within about 72 degrees of the line to the target.
        approachFactor.min = 0.3f;
    }
    Flood();
}

void wzAASTacticalSensorLocal::SearchRetreat() {
    CommonSetup(nullptr, 0.0f, 1.0f);
    searchName = "Retreat";
    if (owner != nullptr) {
        refSelf.distance.min = 0.1f;
        // The mirror of the advance: the way to the feature must lead at least about 107 degrees
        // away from the target.
        approachFactor.max = -0.3f;
    }
    Flood();
}

void wzAASTacticalSensorLocal::SearchAmbush() {
    CommonSetup(nullptr, 0.0f, 1.0f);
    searchName = "Ambush";
    if (owner != nullptr) {
        refSelf.distance.min = 0.35f;
        // Here the target's facing has an upper limit where the flank search sets a lower one, so
        // features whose normal runs along the target's view are left out.
        refTarget.facingFactor.max = 0.2f;
        approachFactor.min = -0.5f;
        approachFactor.max = 0.8f;
    }
    Flood();
}

// A path distance of 0 stands for a direct walk, so the straight distance measured by the other
// tests is used instead.
bool wzAASTacticalSensorLocal::TestFeature(hxAASFeature* feature, float pathDistance) {
    float straight = 0.0f;
    if (!TestFeatureApartFromDistance(feature, straight)) return false;
    return refSelf.distance.Test((pathDistance != 0.0f ? pathDistance : straight) / TACTICAL_DISTANCE_UNIT);
}

// Runs the tests that need no path and hands back the straight distance from refSelf. It is not a
// pure query: it moves a line reference's origin and rewrites the offsets and factor values that
// ScoreFeature reads afterwards, so scoring must follow directly for the same feature.
bool wzAASTacticalSensorLocal::TestFeatureApartFromDistance(hxAASFeature* feature, float& straight) {
    if (feature == nullptr) return false;
    const int flags = feature->flags;
    if ((flags & anyFlags) == 0 || (flags & allFlags) != allFlags || (flags & noneFlags) != 0) return false;
    const hxVec3 at = FeatureOrigin(*feature);
    const hxVec3 normal = FeatureNormal(*feature);
    wzTacticalReference* refs[4] = {&refSelf, &refTarget, &refTether, &refLine};
    for (wzTacticalReference* ref : refs) {
        if (ref->lineMode) {
            const float lengthSqr = ref->facing.LengthSqr();
            // Slides the origin to the point on the line nearest the feature. From (0, 0, 0)
            // facing (1, 0, 0), a feature at (30, 40, 0) moves it to (30, 0, 0), leaving a
            // distance of 40. The origin stays on the same line, so the next feature can start
            // from there. A zero facing is skipped to avoid dividing by zero.
            if (lengthSqr != 0.0f) ref->origin += ref->facing * ((ref->facing * (at - ref->origin)) / lengthSqr);
        }
        ref->offset = at - ref->origin;
        const float length = ref->offset.Normalize();
        if (ref == &refSelf) {
            straight = length;
        } else if (!ref->distance.Test(length / TACTICAL_DISTANCE_UNIT)) {
            return false;
        }
        if (!ref->facingFactor.Test(normal * ref->facing)) return false;
        if (!ref->bearing.Test(normal * ref->offset)) return false;
    }
    // Needs the normalized refSelf.offset that the loop has just written.
    if (!approachFactor.Test(refSelf.offset * refLine.facing)) return false;
    if (!directionFactor.Test(refSelf.offset * preferredDir)) return false;
    if (ownerAI == nullptr) return true;
    if (ownerAI->IsTethered()) {
        const auto* tether = static_cast<const wzAITether*>(ownerAI->GetTether());
        if (!tether->IsInside(ownerAI, at)) return false;
    }
    if (targetEntity.GetEntity() != nullptr || ownerAI->enemy.ent.GetEntity() != nullptr) {
        // Features that skip the side test below would otherwise keep the previous feature's
        // value.
        sideFactor.value = 0.0f;
        if ((flags & FEATURE_OVER) == 0 && (flags & (FEATURE_LEFT | FEATURE_RIGHT)) != 0) {
            float s = hxVec3(normal.y, -normal.x, 0.0f) * refTarget.offset;
            // A feature open to the right alone flips the sign, and one open to both sides takes
            // whichever is positive. With s at -0.43, a left feature falls below the minimum of
            // -0.2, while a right one tests 0.43.
            if ((flags & FEATURE_LEFT) == 0 || ((flags & FEATURE_RIGHT) != 0 && s < 0.0f)) s = -s;
            if (!sideFactor.Test(s)) return false;
        }
    }
    return aiRegistry.CheckDestinationFree(ownerAI, at, false, nullptr);
}

// Remembers walk tests by the slot in the file's feature index list. State 0 is untested, 1
// reachable and 2 not; a change of navigation set, start area or origin empties the results. Slots
// outside 0 to 2^20 - 1 are tested without being stored, which bounds the table's size.
bool wzAASTacticalSensorLocal::WalkReaches(hxAAS* aas, int startArea, int areaNum, int slot, const hxVec3& at) {
    // The test reads only the navigation file: the same start gives the same answers.
    if (walkCache.aas != aas || walkCache.startArea != startArea || walkCache.origin != refSelf.origin) {
        walkCache.aas = aas;
        walkCache.startArea = startArea;
        walkCache.origin = refSelf.origin;
        walkCache.results.clear();
    }
    hxVec3 endPos;
    int endArea = 0;
    if (slot < 0 || slot >= (1 << 20)) return aas->TestWalkPath(startArea, refSelf.origin, areaNum, at, TFL_WALK, endPos, endArea);
    if (static_cast<size_t>(slot) >= walkCache.results.size()) walkCache.results.resize(static_cast<size_t>(slot) + 1);
    // Slots of a sound file belong to one area each; an odd file sharing them just tests again.
    WalkCache::Result& known = walkCache.results[static_cast<size_t>(slot)];
    if (known.state == 0 || known.areaNum != areaNum) {
        known.areaNum = areaNum;
        known.state = aas->TestWalkPath(startArea, refSelf.origin, areaNum, at, TFL_WALK, endPos, endArea) ? 1 : 2;
    }
    return known.state == 1;
}

// Maps the weighted sum onto a byte. Subtracting the negative weights lifts the lowest sum to 0
// for values in 0..1: a lone distance factor with weight -1 and value 0.25 gives (-0.25 + 1) / 1 *
// 255 = 191.25, stored as 191. Adding a bearing of -1 with weight -0.3 gives about 264, which is
// clamped to 255.
bool wzAASTacticalSensorLocal::ScoreFeature(hxAASFeature& feature) const {
    const wzTacticalFactor* factors[15] = {
        &refSelf.distance,   &refSelf.facingFactor,   &refSelf.bearing,   &refTarget.distance,
        &refTarget.facingFactor, &refTarget.bearing, &refTether.distance, &refTether.facingFactor,
        &refTether.bearing,  &refLine.distance,       &refLine.facingFactor, &refLine.bearing,
        &approachFactor,     &directionFactor,        &sideFactor};
    float total = 0.0f;
    float negative = 0.0f;
    float sum = 0.0f;
    for (const wzTacticalFactor* f : factors) {
        total += std::fabs(f->weight);
        if (f->weight < 0.0f) negative += f->weight;
        if (f->weight != 0.0f) sum += f->weight * f->value;
    }
    // With no weights there is nothing to rank by, so every such feature gets the same middle
    // score.
    if (!(total > 0.0f)) {
        feature.bytes[FEATURE_BYTE_SCORE] = 128;
        return true;
    }
    const float score = (sum - negative) / total * 255.0f;
    if (std::isnan(score)) return false;
    // Clamped before the conversion: a value outside 0..255 would not convert soundly.
    feature.bytes[FEATURE_BYTE_SCORE] = static_cast<uint8_t>(std::clamp(score, 0.0f, 255.0f));
    return true;
}

void wzAASTacticalSensorLocal::Flood() {
    if (owner == nullptr) return;
    hxAAS* aas = SensorAAS();
    if (aas == nullptr) return;
    hxAASFile* file = aas->AreaFile();
    SearchScratch& scratch = Scratch();

    features.Clear();
    scratch.open.clear();
    scratch.queued.clear();
    const int numAreas = file->AreaCount();
    // Sized for at least 32000 areas, which takes 1000 words; 32001 areas take 1001.
    const size_t words = static_cast<size_t>(std::max(numAreas, 32000) + 31) / 32;
    scratch.visited.assign(words, 0u);
    // The starting value equals the cost limit below, so the first route within the limit to an
    // area counts as cheaper.
    scratch.queuedCost.assign(static_cast<size_t>(std::max(numAreas, 0)), TACTICAL_DISTANCE_UNIT);
    scratch.expanded = 0;
    uint32_t sequence = 0;
    if (!preferredDirEnabled) directionFactor.Reset();

    const int startArea = ownerAI != nullptr ? ownerAI->ReachableAreaAt(refSelf.origin, 2.0f)
                                             : aas->ReachableAreaAtPoint(refSelf.origin, owner->physics != nullptr
                                                                                            ? owner->physics->LocalBoundsOf(-1)
                                                                                            : hxBounds(),
                                                                         AREA_REACHABLE_WALK);
    const auto later = std::greater<OpenEntry>();
    // The steps between reachabilities' ends, measured once with the file.
    const auto* tables = dynamic_cast<const hxAASLocal*>(aas);
    // The two lists grow in step: an entry's sequence is its index in queued. A heap of one
    // element needs no push_heap.
    scratch.open.push_back(OpenEntry::Make(0.0f, startArea, sequence++));
    scratch.queued.push_back({nullptr, -1});
    int accepted = 0;
    // The features are tested against the bodies as they stand at the start: nothing moves meanwhile.
    const wzDestinationSearch destinations;
    // The feature limit is checked between areas, so the last area may carry the count past
    // maxFeatures.
    while (!scratch.open.empty() && scratch.expanded < MAX_EXPANDED_AREAS && accepted < maxFeatures) {
        std::pop_heap(scratch.open.begin(), scratch.open.end(), later);
        const OpenEntry top = scratch.open.back();
        scratch.open.pop_back();
        const struct {
            float cost;
            int areaNum;
            uint32_t sequence;
        } entry = {top.Cost(), top.AreaNum(), top.sequence};
        if (entry.areaNum < 0 || entry.areaNum >= numAreas) continue;
        uint32_t& word = scratch.visited[static_cast<size_t>(entry.areaNum) / 32];
        // Area 70 is bit 6 of word 2.
        const uint32_t bit = 1u << (static_cast<uint32_t>(entry.areaNum) % 32);
        if ((word & bit) != 0) continue;
        word |= bit;
        scratch.expanded++;
        const hxAASArea& area = file->AreaAt(entry.areaNum);
        const QueuedStep step = scratch.queued[entry.sequence];
        const hxVec3 entryPoint = step.reach != nullptr ? step.reach->end : refSelf.origin;
        for (int k = 0; k < area.numFeatures; k++) {
            const int number = file->FeatureIndexAt(area.firstFeature + k);
            if (number < 0 || number >= file->FeatureCount()) continue;
            hxAASFeature* feature = &file->FeatureAt(number);
            // The walk test only for a feature that passes the rest: it costs the most.
            float straight = 0.0f;
            if (!TestFeatureApartFromDistance(feature, straight)) continue;
            const hxVec3 at = FeatureOrigin(*feature);
            // When no direct walk exists, the distance is the cost of reaching this area plus the
            // straight leg from its entry point to the feature.
            const float pathDistance = WalkReaches(aas, startArea, entry.areaNum, area.firstFeature + k, at)
                                           ? 0.0f
                                           : (entryPoint - at).Length() + entry.cost;
            const float d = pathDistance != 0.0f ? pathDistance : straight;
            if (!refSelf.distance.Test(d / TACTICAL_DISTANCE_UNIT) || !ScoreFeature(*feature)) continue;
            features.Append(feature);
            accepted++;
        }
        const float* steps = tables != nullptr && step.reach != nullptr ? tables->ReachEndDistances(step.reachNumber) : nullptr;
        const int firstNumber = tables != nullptr ? tables->FirstReachNumber(entry.areaNum) : -1;
        int listed = 0;
        // listed advances for skipped reachabilities as well, because it indexes the distance
        // table and numbers the reachabilities by their place in the list.
        for (const hxAASReachability* r = area.reach; r != nullptr; r = r->next, listed++) {
            if ((r->travelType & TFL_WALK) == 0) continue;
            const float cost = entry.cost + (steps != nullptr ? steps[listed] : (entryPoint - r->end).Length());
            // Written as a negation so that a NaN cost is refused too.
            if (!(cost < TACTICAL_DISTANCE_UNIT)) continue;
            // An expanded area, or one already queued as cheap, would be passed over when it came up.
            const int to = r->toAreaNum;
            if (to >= 0 && to < numAreas) {
                if ((scratch.visited[static_cast<size_t>(to) / 32] & (1u << (static_cast<uint32_t>(to) % 32))) != 0) continue;
                float& queued = scratch.queuedCost[static_cast<size_t>(to)];
                // An equal cost is dropped as well, since the entry queued earlier would come out
                // first.
                if (!(cost < queued)) continue;
                queued = cost;
            }
            scratch.open.push_back(OpenEntry::Make(cost, to, sequence++));
            scratch.queued.push_back({r, firstNumber >= 0 ? firstNumber + listed : -1});
            std::push_heap(scratch.open.begin(), scratch.open.end(), later);
        }
    }
    // Equal scores stay in the order they were found, which puts features of cheaper areas first.
    std::stable_sort(features.Ptr(), features.Ptr() + features.Num(), [](const hxAASFeature* a, const hxAASFeature* b) {
        return CompareFeatureScores(a, b) < 0;
    });
    if (features.Num() > keepCount) features.SetNum(keepCount, false);
    // Clears the minimum that this kind of search set, so later calls to TestFeature do not reject
    // features for being too near.
    refSelf.distance.min = 0.0f;
    if (ai_showTacticalFeatures.IntegerValue() == 3) {
        gameLocal.Printf("[%10d] Search%s Found %d Features For %s\n", gameLocal.gameTime, searchName.Text(),
                         features.Num(), owner->NameText());
    }
}
