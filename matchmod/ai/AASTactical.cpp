// The tactical sensor: creation, per-frame near and look features, reservation, save and the
// debug display. The searches are in AASTacticalSearch.cpp.
#include "matchmod/ai/AASTactical.h"

#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/ai/AAS.h"
#include "matchmod/ai/AI.h"
#include "matchmod/ai/SameBits.h"
#include "renderer/world/RenderWorld.h"

#include <cmath>
#include <cstdint>

namespace {

// Ranges are compared squared: the square root need not be exact at the boundaries.
constexpr float NEAR_FEATURE_RANGE = 112.0f;
// Closer than this Update takes no look feature, which also keeps a near-zero offset from being
// normalised into a direction.
constexpr float LOOK_MIN_DISTANCE = 16.0f;
constexpr int LOOK_RETAKE_MS = 3000;
constexpr float TEAMMATE_COVER_RANGE = 150.0f;
// A cosine: the line from teammate to feature may stray about 32 degrees from the feature's normal
// and still count as covering it.
constexpr float TEAMMATE_COVER_DOT = 0.85f;

// DrawDebug pairs the first four colours by position with the target, tether, self and line
// references.
const hxVec4 colourTarget(1.0f, 0.0f, 0.0f, 1.0f);
const hxVec4 colourTether(0.0f, 1.0f, 1.0f, 1.0f);
const hxVec4 colourSelf(0.0f, 1.0f, 0.0f, 1.0f);
const hxVec4 colourLine(0.0f, 0.0f, 1.0f, 1.0f);
const hxVec4 colourExtra(1.0f, 0.0f, 1.0f, 1.0f);
const hxVec4 colourFeature(1.0f, 1.0f, 0.0f, 1.0f);
const hxVec4 colourFeatureMarked(1.0f, 0.5f, 0.0f, 1.0f);
const hxVec4 colourNear(1.0f, 1.0f, 1.0f, 1.0f);

// The switch must be on and the filter must be empty or equal the owner's whole name, ignoring
// case; a partial name does not match.
bool DebugPasses(const hxEntity* owner, const hxCVar& cvar) {
    if (!cvar.BoolValue()) return false;
    const char* filter = ai_debugFilterString.StringValue();
    return filter == nullptr || filter[0] == '\0' || hxStr::CompareNoCase(filter, owner->NameText()) == 0;
}

}  // namespace

// An inactive factor accepts everything and leaves value as it was, and so does a refusal. With
// min 0.2 and max 0.6, x = 0.3 gives 0.1 / 0.4, so value becomes 0.25; x = 0.7 gives 1.25 and is
// refused.
bool wzTacticalFactor::Test(float x) {
    if (!Active()) return true;
    const float range = max - min;
    // An empty range would divide by zero, so it accepts only x equal to min, as 0; the -1 makes
    // the next test refuse everything else.
    const float v = range != 0.0f ? (x - min) / range : (x == min ? 0.0f : -1.0f);
    // Written as a negation so that a NaN, for which both comparisons fail, is refused too.
    if (!(v >= 0.0f && v <= 1.0f)) return false;
    value = v;
    return true;
}

wzAASTacticalSensor* wzAASTacticalSensor::Create(hxEntity* owner) { return new wzAASTacticalSensorLocal(owner); }

// ownerAI stays null for an owner that is not an hxAI, and the methods use that to pick their path
// for players and other entities.
wzAASTacticalSensorLocal::wzAASTacticalSensorLocal(hxEntity* sensorOwner) : owner(sensorOwner) {
    if (owner != nullptr && owner->IsType(hxAI::Type)) ownerAI = static_cast<hxAI*>(owner);
    features.SetGranularity(16);
}

// With a restored number still pending, Reserve looks up the owner's navigation object, so the
// owner must still exist when its sensor is deleted.
wzAASTacticalSensorLocal::~wzAASTacticalSensorLocal() { Reserve(nullptr); }

// A non-null result promises a file with at least one feature, so callers use AreaFile() without a
// check. An AI without its own object gets null, not the game's.
hxAAS* wzAASTacticalSensorLocal::SensorAAS() const {
    hxAAS* aas = ownerAI != nullptr ? ownerAI->aas : gameLocal.GetAAS(0);
    if (aas == nullptr || aas->AreaFile() == nullptr || aas->AreaFile()->FeatureCount() == 0) return nullptr;
    return aas;
}

// Const because queries and Save-side callers need it, hence the mutable members. Without a file
// the number stays and the next call tries again; with one it is used up, whether or not it was in
// range.
void wzAASTacticalSensorLocal::ResolvePendingReservation() const {
    if (pendingReserved < 0) return;
    hxAAS* aas = SensorAAS();
    if (aas == nullptr) return;
    hxAASFile* file = aas->AreaFile();
    if (pendingReserved < file->FeatureCount()) reservedFeature = &file->FeatureAt(pendingReserved);
    pendingReserved = -1;
}

// The feature does not know its own number, so it is found by comparing addresses through the
// file. While a restored number is still pending that number is returned, so saving again before
// the file is at hand does not lose the reservation.
int32_t wzAASTacticalSensorLocal::ReservedNumber() const {
    ResolvePendingReservation();
    if (reservedFeature == nullptr) return pendingReserved;
    hxAAS* aas = SensorAAS();
    if (aas == nullptr) return -1;
    hxAASFile* file = aas->AreaFile();
    for (int i = 0; i < file->FeatureCount(); i++) {
        if (&file->FeatureAt(i) == reservedFeature) return i;
    }
    return -1;
}

// With 40 features in the file, 39 is taken, 40 and -2 are refused, and -1 means no reservation. A
// refusal leaves the sensor with nothing reserved and the old reservedOrigin.
bool wzAASTacticalSensorLocal::RestoreReservation(int32_t number, const hxVec3& origin) {
    reservedFeature = nullptr;
    pendingReserved = -1;
    if (number < -1) return false;
    if (number >= 0) {
        // Checked at once when the file is known; otherwise once the owner has its file.
        if (hxAAS* aas = SensorAAS(); aas != nullptr && number >= aas->AreaFile()->FeatureCount()) return false;
        pendingReserved = number;
    }
    // Resolving sets only the feature pointer, so the position given here is kept and not
    // recomputed from the feature.
    reservedOrigin = origin;
    ResolvePendingReservation();
    return true;
}

// Drops whatever points into the navigation file or was computed from it, together with the search
// name. The flags, factors, references, target and look timer of the last search stay.
void wzAASTacticalSensorLocal::Clear() {
    pendingReserved = -1;
    reservedFeature = nullptr;
    nearFeature = nullptr;
    lookFeature = nullptr;
    searchName.SetEmpty();
    features.Clear();
    walkCache = WalkCache();
    areaCache = AreaCache();
}

// The pending number is resolved before the comparison: otherwise releasing a restored reservation
// would compare null with null, return early, and the number would bring the reservation back
// later. Releasing keeps the last reservedOrigin.
void wzAASTacticalSensorLocal::Reserve(hxAASFeature* feature) {
    ResolvePendingReservation();
    if (feature == reservedFeature || owner == nullptr) return;
    reservedFeature = feature;
    if (feature != nullptr) reservedOrigin = FeatureOrigin(*feature);
}

// Null means the reserved feature. A target that was set but no longer exists fails the test,
// while a search without a target (spawn id 0) goes on. The references must be brought up to date
// before TestFeature reads them; the path distance is passed as 0, not measured.
bool wzAASTacticalSensorLocal::RevalidateFeature(hxAASFeature* feature) {
    if (targetEntity.GetSpawnId() != 0 && targetEntity.GetEntity() == nullptr) return false;
    ResolvePendingReservation();
    hxAASFeature* tested = feature != nullptr ? feature : reservedFeature;
    if (tested == nullptr) return false;
    UpdateReferences();
    return TestFeature(tested, 0.0f);
}

// Covered means a living, unconcealed teammate within 150 units stands behind the feature, on the
// side its normal points away from. With the feature at x = 100 and normal +x, a teammate at x = 0
// gives a dot of 1 and covers it; one at x = 200 gives -1 and does not. The owner must not be
// null.
bool wzAASTacticalSensorLocal::TeammateCoversFeature(const hxAASFeature& feature) const {
    const auto* actor = owner->IsType(hxActor::Type) ? static_cast<const hxActor*>(owner) : nullptr;
    if (actor == nullptr) return false;
    const hxVec3 at = FeatureOrigin(feature);
    const hxVec3 normal = FeatureNormal(feature);
    for (hxActor* member = aiRegistry.FirstOfTeam(actor->team); member != nullptr;
         member = member->teamNode.NextOwner()) {
        if (member == owner || member->IsConcealed() || member->health <= 0 || member->physics == nullptr) continue;
        hxVec3 toFeature = at - member->physics->OriginOf(0);
        if (!(toFeature.LengthSqr() < TEAMMATE_COVER_RANGE * TEAMMATE_COVER_RANGE)) continue;
        toFeature.Normalize();
        if (toFeature * normal > TEAMMATE_COVER_DOT) return true;
    }
    return false;
}

// Needs an AI owner. The caller may rely on the remembered feature scan only when unchanged comes
// back true.
int wzAASTacticalSensorLocal::CachedReachableArea(const hxAASFile* file, const hxVec3& p, bool& unchanged) {
    const int areaFlags = ownerAI->MoveAreaFlags();
    const uint32_t generation = AAS_AreaStateGeneration();
    AreaCache& c = areaCache;
    unchanged = c.valid && c.file == file && SameBits(c.origin, p) && c.areaFlags == areaFlags &&
                c.generation == generation;
    if (unchanged) return c.areaNum;
    // A miss voids the scan mark even if the lookup then returns the same area number, so Update
    // goes through the area's features again.
    c.scanned = false;
    c.areaNum = ownerAI->ReachableAreaAt(p, 2.0f);
    c.file = file;
    c.origin = p;
    c.areaFlags = areaFlags;
    c.generation = generation;
    c.valid = true;
    return c.areaNum;
}

// The near feature is settled first because the look feature can only be taken from it. An early
// return leaves both as they were and draws nothing.
void wzAASTacticalSensorLocal::Update() {
    ResolvePendingReservation();
    if (owner == nullptr || owner->IsConcealed() || owner->physics == nullptr) return;
    hxAAS* aas = SensorAAS();
    if (aas == nullptr) return;
    hxAASFile* file = aas->AreaFile();
    const hxVec3 p = owner->physics->OriginOf(0);
    const hxVec3 v = owner->physics->LinearVelocityOf(0);
    bool unchanged = false;
    // Owners other than an AI have no cache: unchanged stays false for them, so their area is
    // looked up and scanned on every update.
    const int areaNum = ownerAI != nullptr
                            ? CachedReachableArea(file, p, unchanged)
                            : aas->ReachableAreaAtPoint(p, owner->physics->LocalBoundsOf(-1),
                                                        AREA_REACHABLE_WALK | AREA_REACHABLE_FLY);

    float best = 0.0f;
    // The current near feature is kept up to and including 112 units, even if it belongs to
    // another area, and gives way only to a strictly nearer one. At 90 units best is 8100, so a
    // feature at 80 (6400) replaces it and one at 95 (9025) does not.
    if (nearFeature != nullptr) {
        best = (FeatureOrigin(*nearFeature) - p).LengthSqr();
        if (best > NEAR_FEATURE_RANGE * NEAR_FEATURE_RANGE) nearFeature = nullptr;
    }
    // Compared after the range check above, so a near feature just dropped, or changed since the
    // last scan, brings on a new scan.
    const bool scanAgain = !(unchanged && areaCache.scanned && areaCache.nearAfterScan == nearFeature);
    if (scanAgain && areaNum > 0 && areaNum < file->AreaCount()) {
        const hxAASArea& area = file->AreaAt(areaNum);
        // The area's features are a run in the file's index list, and each entry there gives the
        // feature's number; an entry outside the file is skipped.
        for (int k = 0; k < area.numFeatures; k++) {
            const int number = file->FeatureIndexAt(area.firstFeature + k);
            if (number < 0 || number >= file->FeatureCount()) continue;
            hxAASFeature* feature = &file->FeatureAt(number);
            if (feature == nearFeature) continue;
            const float t = (FeatureOrigin(*feature) - p).LengthSqr();
            if (t < NEAR_FEATURE_RANGE * NEAR_FEATURE_RANGE && (nearFeature == nullptr || t < best)) {
                nearFeature = feature;
                best = t;
            }
        }
    }
    // Marked even when there was no valid area to scan, so an AI standing still outside the areas
    // does not repeat the attempt.
    if (ownerAI != nullptr) {
        areaCache.scanned = true;
        areaCache.nearAfterScan = nearFeature;
    }

    if (v.LengthSqr() > 1.0f) {
        hxVec3 u = v;
        u.Normalize();
        // Points to the left of the horizontal motion: moving along +x gives +y. Purely vertical
        // motion leaves no horizontal part, and the x axis then stands in so that side keeps unit
        // length.
        hxVec3 side(-u.y, u.x, 0.0f);
        if (side.Normalize() == 0.0f) side = hxVec3(1.0f, 0.0f, 0.0f);
        // The allowed distance was drawn at random between 48 and 80 units when the feature was
        // taken.
        if (lookFeature != nullptr &&
            (FeatureOrigin(*lookFeature) - p).LengthSqr() > lookKeepDistance * lookKeepDistance) {
            lookFeature = nullptr;
        }
        if (lookFeature != nullptr && TeammateCoversFeature(*lookFeature)) lookFeature = nullptr;
        // The delay runs from the moment the last look feature was taken, not from when it was
        // dropped.
        if (nearFeature != nullptr && nearFeature != lookFeature && gameLocal.gameTime - lookTime > LOOK_RETAKE_MS) {
            hxVec3 d = FeatureOrigin(*nearFeature) - p;
            const hxVec3 n = FeatureNormal(*nearFeature);
            if (d.LengthSqr() > LOOK_MIN_DISTANCE * LOOK_MIN_DISTANCE) {
                d.Normalize();
                // The sign tells which end of the feature lies in the direction of travel. Moving
                // along +x past a feature with normal +y, g is 1 and the feature's right is +x, so
                // FEATURE_RIGHT is required; with normal -y, g is -1 and its left is +x.
                const float g = n * side;
                const bool open = (g > 0.0f && (nearFeature->flags & FEATURE_RIGHT) != 0) ||
                                  (g < 0.0f && (nearFeature->flags & FEATURE_LEFT) != 0);
                // The feature must lie behind the motion, the owner must not be within about 37
                // degrees of straight in front of it, and its normal must be more than 30 degrees
                // off the line of travel.
                if (u * d < 0.0f && d * n > -0.8f && std::fabs(g) > 0.5f && open) {
                    // Leaves the current look feature and the timer alone, so the next update can
                    // try again. This return skips the drawing at the end, hence the call here.
                    if (TeammateCoversFeature(*nearFeature)) {
                        DrawDebug();
                        return;
                    }
                    lookFeature = nearFeature;
                    lookTime = gameLocal.gameTime;
                    lookKeepDistance = RandomFloatRange(48.0f, 80.0f);
                }
            }
        }
    } else if (ownerAI == nullptr || !ownerAI->move.fl.moving) {
        // An AI whose move is still under way keeps its look feature through a moment of standing
        // still; other owners lose it as soon as they slow down to 1 unit per second.
        lookFeature = nullptr;
    }
    DrawDebug();
}

namespace {

// value is left out because Test writes it. ReadFactor must read these fields in the same order.
void WriteFactor(hxSaveGame* save, const wzTacticalFactor& factor) {
    save->WriteFloat(factor.min);
    save->WriteFloat(factor.max);
    save->WriteFloat(factor.weight);
}

void ReadFactor(hxRestoreGame* save, wzTacticalFactor& factor) {
    save->ReadFloat(factor.min);
    save->ReadFloat(factor.max);
    save->ReadFloat(factor.weight);
}

// offset is not written, so after a restore it keeps whatever the sensor held until something sets
// it again.
void WriteReference(hxSaveGame* save, const wzTacticalReference& ref) {
    save->WriteBool(ref.lineMode);
    save->WriteVec3(ref.origin);
    save->WriteVec3(ref.facing);
    WriteFactor(save, ref.distance);
    WriteFactor(save, ref.facingFactor);
    WriteFactor(save, ref.bearing);
}

void ReadReference(hxRestoreGame* save, wzTacticalReference& ref) {
    save->ReadBool(ref.lineMode);
    save->ReadVec3(ref.origin);
    save->ReadVec3(ref.facing);
    ReadFactor(save, ref.distance);
    ReadFactor(save, ref.facingFactor);
    ReadFactor(save, ref.bearing);
}

}  // namespace

// Restore must read in exactly this order. The found list and the near and look features are left
// out, being pointers into the navigation file, and the reservation goes separately through
// ReservedNumber.
void wzAASTacticalSensorLocal::Save(hxSaveGame* save) const {
    save->WriteString(searchName.Text());
    save->WriteInt(anyFlags);
    save->WriteInt(allFlags);
    save->WriteInt(noneFlags);
    save->WriteInt(maxFeatures);
    save->WriteInt(keepCount);
    WriteReference(save, refSelf);
    WriteReference(save, refTarget);
    WriteReference(save, refTether);
    WriteReference(save, refLine);
    WriteFactor(save, approachFactor);
    WriteFactor(save, directionFactor);
    WriteFactor(save, sideFactor);
    save->WriteVec3(preferredDir);
    save->WriteBool(preferredDirEnabled);
    save->WriteInt(targetEntity.GetSpawnId());
    save->WriteInt(lookTime);
    save->WriteFloat(lookKeepDistance);
}

// Clears the reservation along with the other pointers and caches, so RestoreReservation has to be
// called after this, not before.
void wzAASTacticalSensorLocal::Restore(hxRestoreGame* save) {
    features.Clear();
    walkCache = WalkCache();
    areaCache = AreaCache();
    reservedFeature = nullptr;
    pendingReserved = -1;
    nearFeature = nullptr;
    lookFeature = nullptr;
    save->ReadString(searchName);
    save->ReadInt(anyFlags);
    save->ReadInt(allFlags);
    save->ReadInt(noneFlags);
    save->ReadInt(maxFeatures);
    save->ReadInt(keepCount);
    ReadReference(save, refSelf);
    ReadReference(save, refTarget);
    ReadReference(save, refTether);
    ReadReference(save, refLine);
    ReadFactor(save, approachFactor);
    ReadFactor(save, directionFactor);
    ReadFactor(save, sideFactor);
    save->ReadVec3(preferredDir);
    save->ReadBool(preferredDirEnabled);
    int32_t handle = 0;
    save->ReadInt(handle);
    // An id of 0 restores as no target; any other id whose entity is gone makes RevalidateFeature
    // fail.
    targetEntity.SetSpawnId(handle);
    int32_t time = 0;
    save->ReadInt(time);
    lookTime = time;
    save->ReadFloat(lookKeepDistance);
}

// The caller must have checked that there is a render world. A negative index leaves out the two
// numbers, the list index and above it the score byte.
void wzAASTacticalSensorLocal::DrawFeature(const hxAASFeature& feature, int index, float tick) const {
    hxRenderWorld* world = gameLocal.renderWorld;
    const hxVec3 at = FeatureOrigin(feature);
    const hxVec3 normal = FeatureNormal(feature);
    const hxVec3 bottom = at + hxVec3(0.0f, 0.0f, 1.0f);
    // A height byte of 64 puts the top 65 units above the feature's origin, since the bottom is
    // raised by 1.
    const hxVec3 top = bottom + hxVec3(0.0f, 0.0f, static_cast<float>(feature.bytes[FEATURE_BYTE_HEIGHT]));
    const hxVec4& colour = (feature.flags & 0x01) != 0 ? colourFeatureMarked : colourFeature;
    world->DrawDebugLine(colour, bottom, top, 0, false);
    world->DrawDebugLine(colour, bottom, bottom + normal * tick, 0, false);
    if (index >= 0) {
        const hxPlayer* player = gameLocal.GetLocalPlayer();
        const hxMat3 axis = player != nullptr ? player->viewAxis : hxMat3::IDENTITY;
        const hxVec3 middle = (at + top) * 0.5f;
        char text[16];
        hxStr::snPrintf(text, sizeof(text), "%d", index);
        world->DrawDebugText(text, middle, 0.1f, colour, axis, 1, 0, false);
        hxStr::snPrintf(text, sizeof(text), "%d", feature.bytes[FEATURE_BYTE_SCORE]);
        world->DrawDebugText(text, middle + hxVec3(0.0f, 0.0f, 15.0f), 0.1f, colour, axis, 1, 0, false);
    }
    // The normal turned a quarter counterclockwise: normal +x gives left +y, and right is its
    // negative. A low flag is drawn at the bottom and hides the plain flag of the same side, which
    // would be drawn at the top.
    const hxVec3 left = hxVec3(-normal.y, normal.x, 0.0f) * tick;
    if ((feature.flags & FEATURE_LOW_LEFT) != 0) {
        world->DrawDebugLine(colour, bottom, bottom + left, 0, false);
    } else if ((feature.flags & FEATURE_LEFT) != 0) {
        world->DrawDebugLine(colour, top, top + left, 0, false);
    }
    if ((feature.flags & FEATURE_LOW_RIGHT) != 0) {
        world->DrawDebugLine(colour, bottom, bottom - left, 0, false);
    } else if ((feature.flags & FEATURE_RIGHT) != 0) {
        world->DrawDebugLine(colour, top, top - left, 0, false);
    }
    if ((feature.flags & FEATURE_OVER) != 0) world->DrawDebugLine(colour, top, top + normal * tick, 0, false);
}

// Decides only whether DrawDebug shows the look arrow; the look feature itself is not changed.
// Owners other than an AI pass at once.
bool wzAASTacticalSensorLocal::LookFeatureShown() const {
    ResolvePendingReservation();
    if (ownerAI == nullptr) return true;
    const hxAI& ai = *ownerAI;
    // Hidden while the AI has finished its move to reserved cover and is either in an action or
    // within 4 units of the reserved position.
    if (AI_IsCoverKind(ai.combat.tacticalCurrent) && reservedFeature != nullptr && ai.move.fl.done &&
        (ai.aifl.action || ai.DistanceAcrossGravity(reservedOrigin) < 4.0f)) {
        return false;
    }
    if (ai.aifl.action || !ai.move.fl.moving) return false;
    if (!ai.combat.fl.aware) return false;
    if (ai.combat.tacticalCurrent == AITACTICAL_MELEE || ai.combat.tacticalCurrent == AITACTICAL_HIDE) return false;
    // Hidden while the enemy was seen within the last fifth of maxLostVisTime: with 5000, until
    // 1000 ms have gone by.
    if (ai.enemy.ent.GetEntity() != nullptr && ai.combat.fl.seenEnemyDirectly &&
        gameLocal.gameTime - ai.enemy.lastVisibleTime < ai.combat.maxLostVisTime / 5) {
        return false;
    }
    return true;
}

namespace {

void DrawRangeCircles(hxRenderWorld* world, const hxVec4& colour, const hxVec3& at, const wzTacticalFactor& f) {
    if (f.max < 1.0f) world->DrawDebugCircle(colour, at, hxVec3(0, 0, -1), f.max * TACTICAL_DISTANCE_UNIT, 25, 0, false);
    if (f.min > 0.0f) world->DrawDebugCircle(colour, at, hxVec3(0, 0, -1), f.min * TACTICAL_DISTANCE_UNIT, 25, 0, false);
}

void DrawFan(hxRenderWorld* world, const hxVec4& colour, const hxVec3& at, const hxVec3& facing,
             const wzTacticalFactor& f) {
    hxVec3 forward = facing;
    // A zero facing has no direction to build the axes from.
    if (forward.Normalize() == 0.0f) return;
    const hxVec3 left(-forward.y, forward.x, 0.0f);
    const hxMat3 axis(forward, left, hxVec3(0.0f, 0.0f, 1.0f));
    world->DrawDebugFrustumShape(colour, at, axis, f.min, f.max, 20.0f, 10.0f, 20.0f, 0);
}

}  // namespace

void wzAASTacticalSensorLocal::DrawDebug() const {
    // Nothing to draw on, as on a dedicated server, settles it before the sensor's areas are asked.
    hxRenderWorld* world = gameLocal.renderWorld;
    if (world == nullptr) return;
    hxAAS* aas = SensorAAS();
    if (aas == nullptr || owner == nullptr || owner->IsConcealed() || owner->physics == nullptr) return;
    const int mode = ai_showTacticalFeatures.IntegerValue();
    // Mode 2 and above ignores the name filter. With only ai_debugTactical on, mode is 0 and just
    // the reserved, near and look features are drawn.
    if (mode < 2 && !DebugPasses(owner, ai_showTacticalFeatures) && !DebugPasses(owner, ai_debugTactical)) return;
    const hxAASSettings* settings = aas->AreaSettings();
    const float tick = settings != nullptr ? settings->boundingBoxes[0][1].x : 16.0f;
    const hxVec3 from = owner->physics->OriginOf(0);

    if (mode == 1) {
        // Midway between self and target; it also stands in for the origin of references in line
        // mode.
        const hxVec3 label = (refSelf.origin + refTarget.origin) * 0.5f;
        if (searchName.Length() > 0) {
            world->DrawDebugText(searchName.Text(), label + hxVec3(0.0f, 0.0f, 25.0f), 0.5f, colourExtra,
                                 hxMat3::IDENTITY, 1, 0, false);
        }
        const wzTacticalReference* refs[4] = {&refTarget, &refTether, &refSelf, &refLine};
        const hxVec4* colours[4] = {&colourTarget, &colourTether, &colourSelf, &colourLine};
        for (int i = 0; i < 4; i++) {
            const wzTacticalReference& ref = *refs[i];
            const hxVec3 at = ref.lineMode ? label : ref.origin;
            world->DrawDebugArrow(*colours[i], at, at + ref.facing * 25.0f, 8, 0);
            DrawFan(world, *colours[i], at, ref.facing, ref.facingFactor);
            DrawRangeCircles(world, *colours[i], at, ref.distance);
        }
        DrawRangeCircles(world, colourExtra, label, directionFactor);
        DrawFan(world, colourExtra, refSelf.origin, refLine.facing, approachFactor);
        DrawRangeCircles(world, colourExtra, label, sideFactor);
        for (int i = 0; i < features.Num(); i++) DrawFeature(*features[i], i, tick);
    }
    // The reserved and near features stand alone unless the found list above already drew them.
    const auto drawnInList = [&](hxAASFeature* feature) { return mode == 1 && features.FindIndex(feature) >= 0; };
    // Limited to the local player's sensor so that the features around are drawn once, not again
    // by every sensor that updates.
    if (mode > 1 && owner == gameLocal.GetLocalPlayer()) {
        hxAASFile* file = aas->AreaFile();
        for (int i = 0; i < file->FeatureCount(); i++) {
            const hxAASFeature& feature = file->FeatureAt(i);
            if ((FeatureOrigin(feature) - from).Length() < 600.0f) DrawFeature(feature, -1, tick);
        }
    }
    if (reservedFeature != nullptr) {
        if (!drawnInList(reservedFeature)) DrawFeature(*reservedFeature, -1, tick);
        world->DrawDebugArrow(colourSelf, from, FeatureOrigin(*reservedFeature), 8, 0);
    }
    // A near feature that is also the reserved one was already drawn above, with its own arrow.
    if (nearFeature != nullptr && nearFeature != reservedFeature) {
        if (!drawnInList(nearFeature)) DrawFeature(*nearFeature, -1, tick);
        world->DrawDebugArrow(colourNear, from, FeatureOrigin(*nearFeature), 8, 0);
    }
    if (lookFeature != nullptr && LookFeatureShown()) {
        const hxVec3 start = from + hxVec3(0.0f, 0.0f, 32.0f);
        world->DrawDebugArrow(colourTether, start, start + FeatureNormal(*lookFeature) * 64.0f, 8, 0);
    }
}
