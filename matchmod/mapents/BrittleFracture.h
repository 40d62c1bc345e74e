// hxBrittleFracture, a pane of breakable glass: its model's first surface is cut into convex
// shards at spawn, held still by one static multi-body physics until damage, a touch or an
// impulse shatters the pane around a point and releases shards as falling rigid bodies, which
// fade and are deleted. Bullet holes are decals on the shards. The visible model is rebuilt from
// the shards and decals whenever they change. Server and clients each cut their own copy; two
// entity events carry shatters and decals to the clients.
#pragma once

#include "baselib/containers/List.h"
#include "baselib/geometry/Bounds.h"
#include "baselib/geometry/Winding.h"
#include "baselib/text/Str.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/physics/Physics_RigidBody.h"
#include "matchmod/physics/Physics_StaticMulti.h"

class hxClipModel;
class hxMaterial;
class hxRenderModel;

constexpr int GLASS_EVENT_DECAL = 5;
constexpr int GLASS_EVENT_SHATTER = 6;

struct hxGlassShard {
    hxGlassShard();
    ~hxGlassShard();
    hxGlassShard(const hxGlassShard&) = delete;
    hxGlassShard& operator=(const hxGlassShard&) = delete;

    // Held by the pane's physics while intact, by bodyPhysics once released.
    hxClipModel* clipModel = nullptr;
    // Points relative to the shard's centre, with the surface's texture coordinates.
    hxFixedWinding shardWinding;
    hxList<hxFixedWinding*> decalWindings;   // owned
    hxList<bool> edgeShared;                 // edge k runs from point k to point k + 1
    hxList<hxGlassShard*> neighbourShards;   // intact shards sharing an edge; not owned
    hxPhysics_RigidBody bodyPhysics;
    int32_t releaseTime = -1;                // -1 while intact
    bool touchesBorder = false;
    int32_t islandMark = 0;
};

class hxBrittleFracture : public hxEntity {
    HX_CLASS_PROTOTYPE(hxBrittleFracture)

public:
    static constexpr int RELEASED_LIFE_MS = 5000;
    static constexpr int FADE_START_MS = 2000;
    static constexpr int CRACKED_CONTENTS = 6144;
    static constexpr int MAX_SHARDS = 10000;
    static constexpr const char* SNAPSHOT_MODEL_NAME = "_BrittleFracture_Snapshot_";

    hxBrittleFracture();
    ~hxBrittleFracture() override;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void FrameUpdate() override;
    void SubmitVisuals() override;
    void ApplyImpulseAt(hxEntity* other, int id, const hxVec3& point, const hxVec3& impulse) override;
    void ApplyForceAt(hxEntity* other, int id, const hxVec3& point, const hxVec3& force) override;
    void ShowDamageEffect(const hxTrace& collision, const hxVec3& direction, const char* damageDefName,
                          hxEntity* attacker) override;
    void OnKilled(hxEntity* inflictor, hxEntity* attacker, int damage, const hxVec3& direction,
                  int location) override;
    void PredictOnClient() override;
    bool HandleClientEvent(int event, int time, const hxBitMsg& msg) override;

    // Cuts the model's first surface into shards; other surfaces are ignored.
    void FractureModel(const hxRenderModel* model);
    void SplitIntoShards(hxFixedWinding& winding);
    void AppendShard(hxClipModel* clipModel, const hxFixedWinding& winding);
    void LinkNeighbourShards();
    void DeleteShard(int index);
    bool IsCracked() const { return !HasFlag(EF_TAKEDAMAGE); }
    void Crack();

    void ShatterAt(const hxVec3& point, const hxVec3& impulse, int time);
    void ReleaseShard(hxGlassShard* shard, const hxVec3& point, const hxVec3& dir, float magnitude, int time);
    void ReleaseLooseIslands(const hxVec3& point, const hxVec3& impulse, int time);
    void StampDecal(const hxVec3& point, const hxVec3& direction, int time, const char* damageDefName);

    static bool ModelCallback(hxRenderEntityParms* renderEntity, const hxRenderViewParms* view);
    bool RebuildSnapshotModel(hxRenderEntityParms* renderEntity, const hxRenderViewParms* view);
    // How opaque a shard is drawn now: 1 until 2 s after its release, then down to 0 at 5 s.
    static float ShardFade(const hxGlassShard& shard, int now);

    const hxMaterial* surfaceMaterial = nullptr;
    const hxMaterial* holeMaterial = nullptr;
    float holeSize = 0.0f;
    float shardAreaLimit = 0.0f;
    float shatterRadiusMax = 0.0f;
    float shatterRadiusMin = 0.0f;
    float linearScale = 0.0f;
    float angularScale = 0.0f;
    float pieceMass = 0.0f;
    float pieceDensity = 0.0f;
    float pieceFriction = 0.0f;
    float pieceBounce = 0.0f;
    hxStr fractureEffectName;
    hxPhysics_StaticMulti intactPhysics;
    hxList<hxGlassShard*> shardList;   // owned; index = the shard's clip-model identifier
    hxBounds shardBounds;
    bool fractureDisabled = false;
    int32_t lastSnapshotTime = -1;
    bool snapshotDirty = false;
    // The glass's own model, rebuilt by the callback; owned.
    hxRenderModel* snapshotModel = nullptr;

protected:
    void OnActivate(hxEntity* activator);
    void OnTouch(hxEntity* other, const hxTrace* trace);

private:
    // A fresh empty model under the callback, as spawn and restore both set it up.
    void StartSnapshotModel();
    void RecomputeShardBounds();
    void SendGlassEvent(int event, const hxVec3& a, const hxVec3& b) const;
    void FreeShards();
};
