// The render world's definition objects: one per entity, light and effect the game adds by
// handle, behind three abstract handles whose operation order both sides keep.
#pragma once

#include "baselib/geometry/Bounds.h"
#include "baselib/geometry/Plane.h"
#include "baselib/math/Vector.h"
#include "renderer/RenderDefs.h"
#include "renderer/world/ShadowVolume.h"

class hxDemoFile;
class hxRenderModel;
class hxWinding;
struct hxTriangleSurface;

// An entity as the animation level of detail sees it: its distance from the view and the share
// of the screen it covers (0 to 1).
struct hxModelLodSource {
    float distance = 0.0f;
    float coverage = 0.0f;
};
class hxRenderWorld;
struct hxAreaReference;
struct hxInteraction;
struct hxInterAreaPortal;

class hxRenderEntity {
public:
    virtual ~hxRenderEntity() = default;
    virtual void EmptyHook1() {}
    virtual void FreeRenderEntity() = 0;   // the world's
    virtual void EmptyHook2(int) {}
    virtual void EmptyHook3() {}
    virtual int GetIndex() = 0;
    virtual void ForceUpdate() = 0;   // the world's
    virtual void EmptyHook4() {}
};

class hxRenderLight {
public:
    virtual ~hxRenderLight() = default;
    virtual void EmptyHook1() {}
    virtual void FreeRenderLight() = 0;   // the world's
    virtual void EmptyHook2(int) {}
    virtual void EmptyHook3() {}
    virtual int GetIndex() = 0;
    virtual void FreeDerivedData(bool keepAreaRefs) = 0;
    virtual void DeriveData() = 0;
    virtual const hxRenderLightParms* GetParms() const = 0;
    virtual const void* GetProjectionData() const = 0;
    virtual void GetGlobalLightOrigin(hxVec3& origin) const = 0;
    virtual int GetAreaReferenceCount() const = 0;
    virtual int GetViewCount() const = 0;
};

class wzRenderEffect {
public:
    virtual ~wzRenderEffect() = default;
    virtual void EmptyHook1() {}
    virtual void FreeRenderEffect() = 0;   // the world's
    virtual void EmptyHook2() {}
    virtual int GetIndex() = 0;
};

class hxRenderEntityLocal final : public hxRenderEntity {
public:
    hxRenderEntityLocal();
    void FreeRenderEntity() override;
    int GetIndex() override { return index; }
    void ForceUpdate() override;

    hxRenderEntityParms parms;
    float modelMatrix[16] = {};
    hxRenderWorld* world = nullptr;
    int index = 0;
    hxRenderModel* dynamicModel = nullptr;
    // The render frame the instance was made in; continuous models are made again each frame.
    int dynamicModelFrameCount = 0;
    int lastModifiedFrameNum = 0;
    bool archived = false;
    hxBounds referenceBounds;
    hxModelLodSource lodSource;   // what the last instantiation was told of this entity
    int viewCount = 0;
    bool needsPortalSky = false;
    bool archivedFree = false;
    // The instance a dynamic model made for this entity, handed back at its next instantiation.
    hxRenderModel* cachedDynamicModel = nullptr;
    // The instance of only the collision surfaces, and the one kept for its next instantiation.
    hxRenderModel* collisionInstance = nullptr;
    hxRenderModel* cachedCollisionInstance = nullptr;
    class hxRenderModelDecal* decals = nullptr;     // the head of the chain, owned
    class hxRenderModelOverlay* overlay = nullptr;  // owned
    hxAreaReference* entityRefs = nullptr;   // newest first, through ownerNext
    hxInteraction* firstInteraction = nullptr;
    hxInteraction* lastInteraction = nullptr;
    // The view entity made for the view numbered viewCount.
    struct hxViewEntity* viewEntity = nullptr;
};

class hxRenderLightLocal final : public hxRenderLight {
public:
    hxRenderLightLocal();
    ~hxRenderLightLocal() override;
    void FreeRenderLight() override;
    int GetIndex() override { return index; }
    void FreeDerivedData(bool keepAreaRefs) override;
    void DeriveData() override;
    const hxRenderLightParms* GetParms() const override { return &parms; }
    const void* GetProjectionData() const override { return lightProject; }
    void GetGlobalLightOrigin(hxVec3& origin) const override { origin = globalLightOrigin; }
    int GetAreaReferenceCount() const override { return areaReferenceCount; }
    int GetViewCount() const override { return viewCount; }

    hxRenderLightParms parms;
    float lightProject[4][4] = {};
    hxVec3 globalLightOrigin{0.0f, 0.0f, 0.0f};
    hxRenderWorld* world = nullptr;
    int index = 0;
    int areaReferenceCount = 0;
    int viewCount = 0;
    const hxMaterial* lightShader = nullptr;
    bool derived = false;
    bool lightHasMoved = false;
    int lastModifiedFrameNum = 0;
    bool archived = false;
    bool archivedFree = false;
    int areaNum = -1;   // the area of the light's origin
    // Light-local s, t, the divisor q and the falloff, then in world space; the six outward
    // bounding planes in world space.
    hxPlane lightProjection[4] = {};
    hxPlane frustum[6] = {};
    float modelMatrix[16] = {};
    hxAreaReference* references = nullptr;
    int numAreaReferences = 0;
    hxInterAreaPortal* foggedPortals = nullptr;
    // The frustum polytope of the six planes, made with the derived data: its triangles (the
    // references' points, the fog pass's volume) and its faces. Owned.
    hxTriangleSurface* frustumTris = nullptr;
    hxWinding* frustumWindings[6] = {};
    hxInteraction* firstInteraction = nullptr;
    hxInteraction* lastInteraction = nullptr;
    // In world space, made with the derived data; the shadow volumes clip to them.
    int32_t numShadowFrustums = 0;
    hxShadowFrustum shadowFrustums[6]{};
};

// Frees the light's frustum triangles and faces.
void R_FreeLightFrustum(hxRenderLightLocal* light);

class wzRenderEffectLocal final : public wzRenderEffect {
public:
    // An owned piece of the effect's state, deleted with the definition. A render demo keeps
    // its bounds after each effect record that names a declaration, so that playback places the
    // effect without running it (what it showed comes back as the demo's own entities and lights).
    struct hxEffectState {
        virtual ~hxEffectState() = default;
        virtual void WriteToDemo(hxDemoFile& demo) const;
        virtual void ReadFromDemo(hxDemoFile& demo);
        hxBounds bounds = hxBounds::ZERO;   // local to the effect
    };

    wzRenderEffectLocal();
    ~wzRenderEffectLocal() override;
    void FreeRenderEffect() override;
    int GetIndex() override { return index; }

    hxRenderEffectParms parms;
    hxRenderModel* model = nullptr;
    void* owner = nullptr;
    hxBounds referenceBounds;
    hxEffectState* state = nullptr;
    int index = 0;
    hxRenderWorld* world = nullptr;
    hxBounds bounds = hxBounds::ZERO;   // local to the effect, as the effects manager sizes it
    float modelMatrix[16] = {};
    int lastModifiedFrameNum = 0;
    bool archived = false;
    bool archivedFree = false;
    // The effects manager has begun showing it; a definition made while updates were refused
    // only holds its handle until the first update that is accepted begins it.
    bool begun = false;
    hxAreaReference* references = nullptr;
};
