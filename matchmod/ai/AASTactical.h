// wzAASTacticalSensor: what an actor learns of the tactical features of the navigation file
// around it: searches for cover and other spots, the one it has reserved, the feature nearest it
// and a corner it has just passed. Every actor, players included, owns one.
#pragma once

#include "baselib/containers/List.h"
#include "baselib/math/Vector.h"
#include "baselib/text/Str.h"
#include "framework/aas/AASFile.h"
#include "matchmod/entity/Entity.h"

#include <cstdint>
#include <vector>

class hxAI;
class hxAAS;
class hxSaveGame;
class hxRestoreGame;

inline constexpr int FEATURE_LEFT = 0x02;
inline constexpr int FEATURE_RIGHT = 0x04;
inline constexpr int FEATURE_OVER = 0x08;
inline constexpr int FEATURE_LOW_LEFT = 0x10;
inline constexpr int FEATURE_LOW_RIGHT = 0x20;
// Path cost limit of the search flood and the unit of every distance factor.
inline constexpr float TACTICAL_DISTANCE_UNIT = 650.0f;

// The record's four bytes: the normal's x and y, the cover height, the last score.
inline constexpr int FEATURE_BYTE_NORMAL_X = 0;
inline constexpr int FEATURE_BYTE_NORMAL_Y = 1;
inline constexpr int FEATURE_BYTE_HEIGHT = 2;
inline constexpr int FEATURE_BYTE_SCORE = 3;

inline hxVec3 FeatureOrigin(const hxAASFeature& feature) {
    return hxVec3(static_cast<float>(feature.x), static_cast<float>(feature.y), static_cast<float>(feature.z));
}
inline hxVec3 FeatureNormal(const hxAASFeature& feature) {
    return hxVec3(feature.bytes[FEATURE_BYTE_NORMAL_X] / 127.0f - 1.0f,
                  feature.bytes[FEATURE_BYTE_NORMAL_Y] / 127.0f - 1.0f, 0.0f);
}

struct wzTacticalFactor {
    float min = -1.0f;
    float max = 1.0f;
    float weight = 0.0f;
    float value = 0.0f;
    bool Active() const { return min > -1.0f || max < 1.0f || weight != 0.0f; }
    void Reset() { *this = wzTacticalFactor{}; }
    // Normalises x into the range; an active factor refuses a value outside it (bounds inclusive).
    bool Test(float x);
};

struct wzTacticalReference {
    bool lineMode = false;
    hxVec3 origin{0.0f, 0.0f, 0.0f};
    hxVec3 facing{0.0f, 0.0f, 0.0f};
    wzTacticalFactor distance;
    wzTacticalFactor facingFactor;
    wzTacticalFactor bearing;
    hxVec3 offset{0.0f, 0.0f, 0.0f};
    void ResetFactors() {
        distance.Reset();
        facingFactor.Reset();
        bearing.Reset();
    }
};

class wzAASTacticalSensor {
public:
    static wzAASTacticalSensor* Create(hxEntity* owner);
    virtual ~wzAASTacticalSensor() = default;
    wzAASTacticalSensor(const wzAASTacticalSensor&) = delete;
    wzAASTacticalSensor& operator=(const wzAASTacticalSensor&) = delete;

    virtual void Update() = 0;
    virtual void Save(hxSaveGame* save) const = 0;
    virtual void Restore(hxRestoreGame* save) = 0;
    virtual void Clear() = 0;
    virtual void SearchRadius(const hxVec3& origin, float minRange, float maxRange) = 0;
    virtual void SearchCover(float minRange, float maxRange) = 0;
    virtual void SearchHide(hxEntity* threat) = 0;
    virtual void SearchFlank() = 0;
    virtual void SearchAdvance() = 0;
    virtual void SearchRetreat() = 0;
    virtual void SearchAmbush() = 0;
    virtual void SearchCover() = 0;
    virtual bool TestFeature(hxAASFeature* feature, float pathDistance) = 0;
    virtual bool RevalidateFeature(hxAASFeature* feature) = 0;
    virtual void Reserve(hxAASFeature* feature) = 0;
    virtual hxEntity* Owner() const = 0;
    // The small queries close the table, in this order.
    virtual int NumFeatures() const = 0;
    // No range check: the index is the caller's to keep below NumFeatures.
    virtual hxAASFeature* GetFeature(int index) const = 0;
    virtual hxAASFeature* NearestFeature() const = 0;
    virtual hxAASFeature* FeatureAhead() const = 0;
    virtual hxAASFeature* ReservedFeature() const = 0;
    virtual const hxVec3& ReservedPosition() const = 0;
    // The reserved feature's number in the navigation file, -1 for none; the owner's save keeps
    // it. Restoring it refuses a number past the file's features (false); the feature is taken
    // once the owner's navigation file is known.
    virtual int32_t ReservedNumber() const = 0;
    virtual bool RestoreReservation(int32_t number, const hxVec3& origin) = 0;

    // The older names of the queries, kept for their callers.
    hxAASFeature* FeatureAt(int index) const { return GetFeature(index); }
    hxAASFeature* NearFeature() const { return NearestFeature(); }
    hxAASFeature* LookFeature() const { return FeatureAhead(); }
    const hxVec3& ReservedOrigin() const { return ReservedPosition(); }
    bool HasReserved() const { return ReservedFeature() != nullptr; }
    // Whether the reserved feature still suits the last search, measured from where the owner is.
    bool TestValid() { return RevalidateFeature(nullptr); }

protected:
    wzAASTacticalSensor() = default;
};

class wzAASTacticalSensorLocal final : public wzAASTacticalSensor {
public:
    explicit wzAASTacticalSensorLocal(hxEntity* owner);
    ~wzAASTacticalSensorLocal() override;

    void Update() override;
    void Save(hxSaveGame* save) const override;
    void Restore(hxRestoreGame* save) override;
    void Clear() override;
    void SearchRadius(const hxVec3& origin, float minRange, float maxRange) override;
    void SearchCover(float minRange, float maxRange) override;
    void SearchHide(hxEntity* threat) override;
    void SearchFlank() override;
    void SearchAdvance() override;
    void SearchRetreat() override;
    void SearchAmbush() override;
    void SearchCover() override { SearchCover(0.0f, 1.0f); }
    bool TestFeature(hxAASFeature* feature, float pathDistance) override;
    bool RevalidateFeature(hxAASFeature* feature) override;
    void Reserve(hxAASFeature* feature) override;
    hxEntity* Owner() const override { return owner; }
    int NumFeatures() const override;
    hxAASFeature* GetFeature(int index) const override;
    hxAASFeature* NearestFeature() const override;
    hxAASFeature* FeatureAhead() const override;
    hxAASFeature* ReservedFeature() const override;
    int32_t ReservedNumber() const override;
    bool RestoreReservation(int32_t number, const hxVec3& origin) override;
    const hxVec3& ReservedPosition() const override;
    // The search's order: -1 when b scores below a, else 1, so higher scores come first and no
    // two features compare equal.
    static int CompareFeatureScores(const hxAASFeature* a, const hxAASFeature* b);

    // The navigation object the sensor reads: the AI's own, else the game's first; null when it
    // has no file or the file has no features.
    hxAAS* SensorAAS() const;
    // Turns a restored feature number into the file's feature once a file is there; a number
    // past the file's features is dropped.
    void ResolvePendingReservation() const;
    const hxStr& SearchName() const { return searchName; }
    int KeepCount() const { return keepCount; }
    int NoneFlags() const { return noneFlags; }
    int LookTime() const { return lookTime; }
    float LookKeepDistance() const { return lookKeepDistance; }
    // Areas the last flood expanded.
    static int LastExpandedAreas();

private:
    void CommonSetup(hxEntity* target, float minRange, float maxRange);
    void UpdateReferences();
    void Flood();
    // The AI owner's reachable area at the point, from the cache while it still holds.
    int CachedReachableArea(const hxAASFile* file, const hxVec3& p, bool& unchanged);
    // Every test of TestFeature but the owner's distance to the feature, tested last by the
    // caller; the straight distance comes back.
    bool TestFeatureApartFromDistance(hxAASFeature* feature, float& straight);
    // Whether a straight walk from the flood's start reaches the feature at the slot of the
    // area's feature list; remembered while the start stays where it is.
    bool WalkReaches(hxAAS* aas, int startArea, int areaNum, int slot, const hxVec3& at);
    // Writes the score byte; false for a score that is not a number.
    bool ScoreFeature(hxAASFeature& feature) const;
    bool TeammateCoversFeature(const hxAASFeature& feature) const;
    void DrawDebug() const;
    void DrawFeature(const hxAASFeature& feature, int index, float tick) const;
    bool LookFeatureShown() const;

    hxEntity* owner = nullptr;
    hxAI* ownerAI = nullptr;
    hxStr searchName;
    int anyFlags = 0;
    int allFlags = 0;
    int noneFlags = 0;
    int maxFeatures = 0;
    int keepCount = 0;
    wzTacticalReference refSelf;
    wzTacticalReference refTarget;
    wzTacticalReference refTether;
    wzTacticalReference refLine;
    wzTacticalFactor approachFactor;
    wzTacticalFactor directionFactor;
    wzTacticalFactor sideFactor;
    hxVec3 preferredDir{0.0f, 0.0f, 0.0f};
    bool preferredDirEnabled = false;
    hxEntityHandle targetEntity;
    hxList<hxAASFeature*> features;
    hxVec3 reservedOrigin{0.0f, 0.0f, 0.0f};
    // A restored reservation is a feature number until the owner's navigation file is at hand.
    mutable hxAASFeature* reservedFeature = nullptr;
    mutable int32_t pendingReserved = -1;
    hxAASFeature* nearFeature = nullptr;
    hxAASFeature* lookFeature = nullptr;
    int lookTime = 0;
    float lookKeepDistance = 0.0f;
    // The AI owner's reachable area at the last update, kept while its position, navigation
    // file and area flags stay and no area has been switched on or off since (the generation);
    // and the near feature the scan of that area left, which a scan from the same point with
    // the same near feature would find again.
    struct AreaCache {
        bool valid = false;
        const hxAASFile* file = nullptr;
        hxVec3 origin{0.0f, 0.0f, 0.0f};
        int areaFlags = 0;
        uint32_t generation = 0;
        int areaNum = 0;
        bool scanned = false;
        const hxAASFeature* nearAfterScan = nullptr;
    } areaCache;
    // The walk tests of the last start, by feature slot: state 0 unknown, 1 reaches, 2 does not.
    struct WalkCache {
        struct Result {
            int areaNum = 0;
            uint8_t state = 0;
        };
        const hxAAS* aas = nullptr;
        int startArea = 0;
        hxVec3 origin{0.0f, 0.0f, 0.0f};
        std::vector<Result> results;
    } walkCache;
};
