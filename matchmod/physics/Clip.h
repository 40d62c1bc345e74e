// hxClip: the clip world of one game instance. Clip models are filed into a 64 x 64 grid of
// sectors over the world's x and y; area queries walk the sectors a box covers, and traces ask
// the collision model manager about the world first and then about the models found near the path.
#pragma once

#include "baselib/heap/BlockAlloc.h"
#include "matchmod/physics/ClipModel.h"

#include <cstdint>

class hxEntity;
class hxFixedWinding;
class hxPlayer;
class hxRotation;
struct hxClassType;

// Absolute bounds of linked models and the bounds of touch queries grow by this on every side.
inline constexpr hxVec3 CLIP_BOUNDS_MARGIN(1.0f, 1.0f, 1.0f);

inline constexpr int CLIP_SECTORS_PER_AXIS = 64;
inline constexpr int CLIP_SECTOR_COUNT = CLIP_SECTORS_PER_AXIS * CLIP_SECTORS_PER_AXIS;
// Candidates one touch query gathers at most.
inline constexpr int MAX_CLIP_QUERY_MODELS = 4096;
// Translations longer than this (squared) are refused.
inline constexpr float MAX_CLIP_TRANSLATION_SQUARED = 16777216.0f;

// The link pool all clip worlds share.
inline constexpr int CLIP_LINK_BLOCK_SIZE = 1024;
using hxClipLinkAllocator = hxBlockAlloc<hxClipLink, CLIP_LINK_BLOCK_SIZE>;
extern hxClipLinkAllocator clipLinkAllocator;

struct hxClipSector {
    int contents = 0;   // the OR of the contents of the models linked here
    hxClipLink* links = nullptr;
};

// Inclusive sector range of a box on x and y.
struct hxClipSectorRange {
    int minX, minY, maxX, maxY;
};

class hxClip {
public:
    hxClip();
    hxClip(const hxClip&) = delete;
    hxClip& operator=(const hxClip&) = delete;
    ~hxClip();

    // Loads the map's world model and lays the grid over its bounds.
    void Init(const char* mapName = nullptr);
    // Unlinks what is still linked here; the shared link pool goes with the last clip world.
    void Shutdown();

    bool TraceTranslation(hxTrace& results, const hxVec3& start, const hxVec3& end, const hxClipModel* mdl,
                          const hxMat3& trmAxis, int contentMask, const hxEntity* passEntity,
                          const hxEntity* passEntity2 = nullptr);
    void TraceTranslationEntitiesOnly(hxTrace& results, const hxVec3& start, const hxVec3& end,
                                      const hxClipModel* mdl, const hxMat3& trmAxis, int contentMask,
                                      const hxEntity* passEntity, const hxEntity* passEntity2);
    bool TraceRotation(hxTrace& results, const hxVec3& start, const hxRotation& rotation, const hxClipModel* mdl,
                       const hxMat3& trmAxis, int contentMask, const hxEntity* passEntity);
    bool TraceMotion(hxTrace& results, const hxVec3& start, const hxVec3& end, const hxRotation& rotation,
                     const hxClipModel* mdl, const hxMat3& trmAxis, int contentMask, const hxEntity* passEntity);
    // sinceOwnMotion: a motion passing passEntity was this clip world's last query, and nothing but
    // passEntity's own models has moved since; the motion's gather then serves the contacts' box.
    int CollectContacts(hxContactInfo* contacts, int maxContacts, const hxVec3& start, const hxVec3& direction,
                        float depth, const hxClipModel* mdl, const hxMat3& trmAxis, int contentMask,
                        const hxEntity* passEntity, bool sinceOwnMotion = false);
    int ContentsAt(const hxVec3& start, const hxClipModel* mdl, const hxMat3& trmAxis, int contentMask,
                   const hxEntity* passEntity, hxEntity** touchedEntity = nullptr);

    void TraceTranslationVsModel(hxTrace& results, const hxVec3& start, const hxVec3& end, const hxClipModel* mdl,
                                 const hxMat3& trmAxis, int contentMask, hxCollisionModelHandle model,
                                 const hxVec3& modelOrigin, const hxMat3& modelAxis);
    void TraceRotationVsModel(hxTrace& results, const hxVec3& start, const hxRotation& rotation,
                              const hxClipModel* mdl, const hxMat3& trmAxis, int contentMask,
                              hxCollisionModelHandle model, const hxVec3& modelOrigin, const hxMat3& modelAxis);
    int ContactsVsModel(hxContactInfo* contacts, int maxContacts, const hxVec3& start, const hxVec3& direction,
                        float depth, const hxClipModel* mdl, const hxMat3& trmAxis, int contentMask,
                        hxCollisionModelHandle model, const hxVec3& modelOrigin, const hxMat3& modelAxis);
    int ContentsVsModel(const hxVec3& start, const hxClipModel* mdl, const hxMat3& trmAxis, int contentMask,
                        hxCollisionModelHandle model, const hxVec3& modelOrigin, const hxMat3& modelAxis);
    bool ContactFeatureWinding(const hxContactInfo& contact, const hxClipModel* clipModel,
                               hxFixedWinding& winding) const;
    // A debug aid: the contact's feature drawn with its material's name beside it, for 5 s.
    bool DrawContactFeature(const hxContactInfo& contact, const hxClipModel* clipModel, int lifetime = 5000) const;

    int ClipModelsTouchingBounds(const hxBounds& bounds, int contentMask, hxClipModel** list, int maxCount) const;
    int EntitiesTouchingBounds(const hxBounds& bounds, int contentMask, hxEntity** entityList, int maxCount) const;
    int PlayersTouchingBounds(const hxBounds& bounds, int contentMask, hxPlayer** entityList, int maxCount) const;

    void PrintStatistics();
    void PublishStatistics();
    void ResetStatistics();
    void DrawModelsNear(const hxVec3& center, float radius, const hxEntity* passEntity, const hxClassType* classFilter);
    void DrawClipSectors();
    void DrawClipModels(float radius);

    const hxBounds& GetWorldBounds() const { return worldBounds; }
    hxCollisionModelHandle WorldModel() const { return worldModel; }
    // The clip world's own model, given box shapes by the game core's bounds traces.
    hxClipModel& TemporaryClipModel() { return temporaryModel; }
    // Clip models linked into this world.
    int NumLinked() const { return linkedCount; }
    hxClipSectorRange SectorRange(const hxBounds& box) const;
    const hxClipSector* SectorAt(int x, int y) const {
        return sectors != nullptr ? &sectors[x + CLIP_SECTORS_PER_AXIS * y] : nullptr;
    }

    hxVec3 sectorScale{0.0f, 0.0f, 0.0f};
    hxVec3 sectorOffset{0.0f, 0.0f, 0.0f};
    hxVec3 worldMinimum{0.0f, 0.0f, 0.0f};
    int translationCount = 0;
    int rotationCount = 0;
    int motionCount = 0;
    int renderModelTraceCount = 0;
    int contentsCount = 0;
    int contactsCount = 0;

private:
    friend class hxClipModel;

    // Candidates into the shared buffer, in sector order; the count gathered.
    int GatherCandidates(const hxBounds& bounds, int contentMask) const;
    // Of the models listed (in order), those whose bounds reach the box grown by the links'
    // margin, as the gather keeps them; the count kept.
    static int KeepReaching(hxClipModel** list, int count, const hxBounds& box);
    // The candidates of the box inner, taken from those just gathered for the box outer (with the
    // pass entities dropped) where the gather of inner would walk the same sectors and meet a subset
    // of them: the same models in the same order. -1 where it would not, and inner is gathered.
    int CandidatesWithin(const hxBounds& inner, const hxBounds& outer, hxClipModel** list, int count) const;
    // Whether gathers of the two boxes walk the same sectors.
    bool SameSectors(const hxBounds& a, const hxBounds& b) const;
    // The same candidates, in the same order, for a shape (its box relative to start) swept from
    // start by delta, less those the sweep passes by: only the sectors along the path are walked,
    // not the whole box around it. reach widens the path for shapes that test beyond their box
    // (render models).
    int GatherSweptCandidates(const hxBounds& sweep, const hxVec3& start, const hxVec3& delta, const hxBounds& shape,
                              float reach, int contentMask) const;
    // The shared buffer the last query gathered into.
    static hxClipModel** Candidates();
    // Notes that the buffer holds the count candidates of the box, gathered whole with the pass
    // entities dropped; any later gather forgets it.
    void HoldGather(const hxBounds& box, int contentMask, const hxEntity* passEntity, const hxEntity* passEntity2,
                    int count) const;
    // The held candidates were narrowed in place to those of a box inside the held one.
    static void NarrowHeldGather(const hxBounds& box, int count);
    static void ForgetHeldGather();
    // The candidates of the box taken from the held gather of this clip world with the same mask
    // and pass entity (the one alone), as a fresh gather would give them while nothing but the pass
    // entity's models has moved; -1 where it cannot serve.
    int HeldGatherWithin(const hxBounds& box, int contentMask, const hxEntity* passEntity) const;
    // The candidates of a trace's sweep with the pass entities' models dropped; the count kept.
    int TraceCandidates(const hxBounds& sweep, int contentMask, const hxEntity* passEntity,
                        const hxEntity* passEntity2, hxClipModel**& out) const;
    // The same for a translation's sweep, gathered along its path.
    int TranslationCandidates(const hxBounds& sweep, const hxVec3& start, const hxVec3& delta,
                              const hxTraceModel* trm, const hxMat3& trmAxis, float reach, int contentMask,
                              const hxEntity* passEntity, const hxEntity* passEntity2, hxClipModel**& out) const;
    // The same for a shape's turn from start (its sweep moved on by travel when given). A box
    // sure to hold the turn's sweep is asked first: when it meets none, neither would the sweep,
    // and the sweep's arcs are not worked out.
    int TurnCandidates(const hxTraceModel* trm, const hxVec3& start, const hxMat3& trmAxis, const hxRotation& rotation,
                       const hxVec3* travel, int contentMask, const hxEntity* passEntity, hxClipModel**& out) const;
    // The candidates of a contact query's box: from the motion's gather where sinceOwnMotion
    // allows and the box lies within the gathered one, else gathered.
    int ContactCandidates(const hxBounds& box, int contentMask, const hxEntity* passEntity, bool sinceOwnMotion,
                          hxClipModel**& out) const;
    // Drops the pass entities' models from the gathered candidates; the count kept.
    static int DropPassEntities(hxClipModel** candidates, int count, const hxEntity* passEntity,
                                const hxEntity* passEntity2);
    // Traces the candidates of a translation into results, nearest winning.
    void TraceTranslationCandidates(hxTrace& results, hxClipModel** candidates, int count, const hxVec3& start,
                                    const hxVec3& end, const hxTraceModel* trm, const hxMat3& trmAxis,
                                    int contentMask, float renderRadius, bool replaceContents);
    void TraceRotationCandidates(hxTrace& results, hxClipModel** candidates, int count, const hxVec3& start,
                                 const hxRotation& rotation, const hxTraceModel* trm, const hxMat3& trmAxis,
                                 int contentMask);
    // The world's part of a translation (rotation null) or rotation; true when it stops the shape at once.
    bool WorldTrace(hxTrace& results, const hxVec3& start, const hxVec3& end, const hxRotation* rotation,
                    const hxTraceModel* trm, const hxMat3& trmAxis, int contentMask, const hxEntity* passEntity);
    void TraceTranslationVsShape(hxTrace& results, const hxVec3& start, const hxVec3& end, const hxTraceModel* trm,
                                 const hxMat3& trmAxis, int contentMask, hxCollisionModelHandle model,
                                 const hxVec3& modelOrigin, const hxMat3& modelAxis);
    void TraceRotationVsShape(hxTrace& results, const hxVec3& start, const hxRotation& rotation,
                              const hxTraceModel* trm, const hxMat3& trmAxis, int contentMask,
                              hxCollisionModelHandle model, const hxVec3& modelOrigin, const hxMat3& modelAxis);
    // A sector's contents set, its bits in the occupancy rows kept to match.
    void SetSectorContents(hxClipSector& sector, int contents);
    // True (with the stopped result and the printed line) for a translation too long to trace.
    bool HugeTranslation(hxTrace& results, const hxVec3& start, const hxVec3& end, const hxClipModel* mdl,
                         const hxMat3& trmAxis) const;

    hxClipSector* sectors = nullptr;
    // Which sectors have any contents, as bit y of occupiedAtX[x] and bit x of occupiedAtY[y]:
    // the queries step over the empty ones of a row a word at a time.
    static_assert(CLIP_SECTORS_PER_AXIS == 64, "a row of sectors is one 64-bit word");
    uint64_t occupiedAtX[CLIP_SECTORS_PER_AXIS] = {};
    uint64_t occupiedAtY[CLIP_SECTORS_PER_AXIS] = {};
    hxCollisionModelHandle worldModel = nullptr;
    hxBounds worldBounds = hxBounds::ZERO;
    hxClipModel temporaryModel;
    int linkedCount = 0;
    bool initialized = false;
};
