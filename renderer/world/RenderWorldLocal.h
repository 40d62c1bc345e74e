// hxRenderWorldLocal: the render world of a loaded map: the entity, light and effect
// definitions by handle (RenderWorldDefs.cpp), the map's areas, portals, area tree and area
// models (RenderWorldLoad.cpp) and the queries on them (RenderWorldPortals.cpp).
#pragma once

#include "baselib/geometry/Box.h"
#include "baselib/geometry/Frustum.h"
#include "baselib/geometry/Sphere.h"
#include "baselib/geometry/Joint.h"
#include "baselib/geometry/Plane.h"
#include "baselib/geometry/Winding.h"
#include "baselib/heap/BTree.h"
#include "baselib/text/Str.h"
#include "renderer/world/Interaction.h"
#include "renderer/world/RenderDefs.h"
#include "renderer/world/RenderWorld.h"

#include <memory>
#include <string>
#include <vector>

class hxImage;
struct hxPortalArea;
struct hxLightPortalStack;
struct hxViewDef;

// Block sizes of the world's three pools: references and area numbers are made and dropped many
// times a frame, interactions once per entity and light that meet.
constexpr int AREA_REFERENCES_PER_BLOCK = 1024;
constexpr int INTERACTIONS_PER_BLOCK = 256;
constexpr int AREA_NUMBERS_PER_BLOCK = 1024;

// One link of a definition into one area: on the area's circular list and its owner's chain.
struct hxAreaReference {
    hxAreaReference* areaNext = nullptr;
    hxAreaReference* areaPrev = nullptr;
    hxAreaReference* ownerNext = nullptr;
    hxRenderEntityLocal* entity = nullptr;
    hxRenderLightLocal* light = nullptr;
    wzRenderEffectLocal* effect = nullptr;
    hxPortalArea* area = nullptr;
};

// One side of a portal, in the list of the area it leads out of.
struct hxPortal {
    int32_t intoArea = 0;
    float fadeDistanceNear = 0.0f;
    float fadeDistanceFar = 0.0f;
    hxImage* fadeImage = nullptr;
    hxWinding winding;
    hxPlane plane;
    hxPortal* next = nullptr;
    hxInterAreaPortal* interAreaPortal = nullptr;
};

struct hxInterAreaPortal {
    hxPortal* portals[2] = {nullptr, nullptr};   // [0] in the positive-side area, [1] the negative
    int32_t blockingBits = 0;
    hxRenderLightLocal* fogLight = nullptr;
    hxInterAreaPortal* nextFoggedPortal = nullptr;
};

struct hxPortalArea {
    int32_t areaNum = 0;
    int32_t connectedAreaNum[4] = {};   // per portal attribute bit: the flood that last reached it
    int32_t viewCount = 0;
    int32_t numPortals = 0;
    hxPortal* portals = nullptr;        // the last side read first
    // Heads of circular lists; an empty head links to itself.
    hxAreaReference entityRefs;
    hxAreaReference lightRefs;
    hxAreaReference effectRefs;
    bool connectedToSky = false;
};

struct hxAreaNode {
    hxPlane plane;
    int32_t children[2] = {0, 0};   // > 0 a node, 0 the solid, < 0 the area -1 - child
    int32_t commonChildrenArea = 0;   // the one area below; -1 only solid, -2 several
};

// A node as the point query reads it. For a finite point a plane on one axis adds only zeros
// beside that axis's term, and a rounded sum of two floats is above zero exactly when the first
// is above minus the second: its side is scale * p[axis] > -d, as the full plane value gives it.
struct hxAreaLookupNode {
    int32_t children[2] = {0, 0};
    int32_t below[2] = {0, 0};   // the children that are nodes, 0 for solid or an area
    int32_t axis = 3;   // 0, 1 or 2 for a plane on that axis, 3 for any other
    float scale = 0.0f;
    float threshold = 0.0f;
    int32_t unused = 0;   // a power of two apart
};

constexpr int MAX_RENDER_DEF_HANDLE = 10000;

// The command byte after a render record's stream byte.
enum hxRenderDemoCommand : uint8_t {
    DC_BAD = 0,
    DC_RENDERVIEW,
    DC_PORTALSKY_RENDERVIEW,
    DC_UPDATE_ENTITYDEF,
    DC_DELETE_ENTITYDEF,
    DC_ENTITYDEF,
    DC_UPDATE_LIGHTDEF,
    DC_DELETE_LIGHTDEF,
    DC_LIGHTDEF,
    DC_UPDATE_EFFECTDEF,
    DC_STOP_EFFECTDEF,
    DC_DELETE_EFFECTDEF,
    DC_EFFECTDEF,
    DC_LOADMAP,
    DC_CROP_RENDER,
    DC_UNCROP,
    DC_CAPTURE_RENDER,
    DC_END_FRAME,
    DC_DEFINE_MODEL,
    DC_SET_PORTAL_STATE,
    DC_GUI_MODEL,
};
// The load-map header's name field: at most 255 characters and a zero.
constexpr int DEMO_MAP_NAME_BYTES = 256;
// The fade distance of a portal whose file gives none.
constexpr float DEFAULT_PORTAL_FADE = 262144.0f;

class hxRenderWorldLocal final : public hxRenderWorld {
public:
    hxRenderWorldLocal();
    ~hxRenderWorldLocal() override;

    bool InitFromMap(const char* mapName) override;
    // Prepares the view in frame memory (RenderWorldView.cpp) and queues it for the back end.
    void RenderScene(const hxRenderViewParms* renderView, int flags) override;
    // The ray questions and screen projections (RenderWorldTraces.cpp).
    hxGuiHit GuiTrace(int handle, const hxVec3& start, const hxVec3& end) const override;
    bool TraceEntityModel(hxModelTraceResult& result, int handle, const hxVec3& start, const hxVec3& end,
                          float radius) const override;
    bool TraceAllEntities(hxModelTraceResult& result, const hxVec3& start, const hxVec3& end, float radius,
                          bool skipDynamic, bool skipPlayer) const override;
    bool TraceWorldAreas(const hxVec3& start, const hxVec3& end) const override;
    // The first solid leaf of the area tree along the segment, with the plane that was hit.
    bool TraceWorldAreas(hxModelTraceResult& result, const hxVec3& start, const hxVec3& end) const;
    void ProjectPointToScreen(const hxRenderViewParms* view, const hxVec3& point, hxVec3& out) const override;
    // Decals and overlays (RenderWorldDecals.cpp).
    void ProjectWorldDecal(const hxFixedWinding& winding, const hxVec3& origin, bool parallel, float fadeDepth,
                           const hxMaterial* material, int startTime) override;
    void ProjectEntityDecal(int handle, const hxFixedWinding& winding, const hxVec3& origin, bool parallel,
                            float fadeDepth, const hxMaterial* material, int startTime) override;
    void ProjectOverlay(int handle, const hxPlane* localTextureAxis, const hxMaterial* material) override;
    void ClearEntityDecals(int handle) override;
    // r_showSurfaceInfo on the primary view: traces this world under the crosshair, names the
    // hit's model, material and stages in debug text and marks the hit in the view.
    void ShowSurfaceInfo(hxViewDef& view);
    // Debug drawing (RenderWorldDebug.cpp): every shape becomes line, polygon and text records
    // that live until a clear at or past their time.
    void ClearDebugOlderThan(int time) override;
    void DrawDebugLine(const hxVec4& colour, const hxVec3& start, const hxVec3& end, int lifetime,
                       bool depthTest) override;
    void DrawDebugArrow(const hxVec4& colour, const hxVec3& start, const hxVec3& end, int size, int lifetime) override;
    void DrawDebugWinding(const hxVec4& colour, const hxWinding& winding, const hxVec3& origin, const hxMat3& axis,
                          int lifetime, bool depthTest) override;
    void DrawDebugCircle(const hxVec4& colour, const hxVec3& origin, const hxVec3& dir, float radius, int steps,
                         int lifetime, bool depthTest) override;
    void DrawDebugSphere(const hxVec4& colour, const hxSphere& sphere, int lifetime, bool depthTest) override;
    void DrawDebugBounds(const hxVec4& colour, const hxBounds& bounds, const hxVec3& origin, int lifetime,
                         bool depthTest) override;
    void DrawDebugFrustumShape(const hxVec4& colour, const hxVec3& origin, const hxMat3& axis, float innerCos,
                               float innerRadius, float outerCos, float outerRadius, float alpha, int lifetime) override;
    void DrawDebugBox(const hxVec4& colour, const hxBox& box, int lifetime) override;
    void DrawDebugScreenRect(const hxVec4& colour, const hxFrustum& frustum, bool showFromOrigin, int lifetime) override;
    void DrawDebugCone(const hxVec4& colour, const hxVec3& apex, const hxVec3& dir, float radius1, float radius2,
                       int lifetime) override;
    void DrawDebugAxis(const hxVec3& origin, const hxMat3& axis) override;
    void DrawDebugPolygon(const hxVec4& colour, const hxWinding& winding, int lifetime, bool depthTest) override;
    // The portal drawings of the back end (renderer/backend/DebugPortals.cpp), over the areas the
    // back end's view reached.
    void DrawPortalOutlines();
    void DrawPortalDebug() override;
    // Frees the debug sphere's cached points; the next debug sphere builds them at the current
    // r_debugSphereSubdivision.
    void ForgetDebugSphere() { std::vector<hxVec3>().swap(debugSphereTriangles); }
    size_t DebugSpherePointCount() const { return debugSphereTriangles.size(); }
    void DrawDebugText(const char* text, const hxVec3& origin, float scale, const hxVec4& colour, const hxMat3& viewAxis,
                       int align, int lifetime, bool depthTest) override;
    size_t SpareDebugWindingCount() const { return spareDebugWindings.size(); }
    size_t ReferenceBlockCount() const {
        return static_cast<size_t>(areaReferencePool.GetTotalCount() / AREA_REFERENCES_PER_BLOCK);
    }
    struct hxDebugLine {
        hxVec4 colour;
        hxVec3 start, end;
        bool depthTest;
        int32_t lifeTime;
    };
    // A polygon record's own copy of its points, always on the heap, so the record list can
    // hand the storage over when it grows or closes gaps instead of copying every polygon.
    class hxDebugWinding : public hxWinding {
    public:
        explicit hxDebugWinding(const hxWinding& winding) : hxWinding(winding) {}
        hxDebugWinding(const hxDebugWinding& winding) = default;
        hxDebugWinding& operator=(const hxDebugWinding& winding) = default;
        hxDebugWinding(hxDebugWinding&& winding) noexcept { Take(winding); }
        hxDebugWinding& operator=(hxDebugWinding&& winding) noexcept {
            if (this != &winding) {
                hxWinding::Clear();
                Take(winding);
            }
            return *this;
        }
        ~hxDebugWinding() override = default;

    private:
        void Take(hxDebugWinding& from) noexcept {
            numPoints = from.numPoints;
            p = from.p;
            allocedSize = from.allocedSize;
            from.numPoints = 0;
            from.p = nullptr;
            from.allocedSize = 0;
        }
    };
    struct hxDebugPolygon {
        hxVec4 colour;
        hxDebugWinding winding;
        bool depthTest;
        int32_t lifeTime;
    };
    struct hxDebugText {
        std::string text;
        hxVec3 origin;
        float scale;
        hxVec4 colour;
        hxMat3 viewAxis;
        int32_t align;
        int32_t lifeTime;
        bool depthTest;
    };
    // Drawn by the back end after a 3D view's debug tools (renderer/backend/DebugGeometry.cpp).
    void RenderDebugLines() override;
    void RenderDebugPolygons() override;
    void RenderDebugText() override;
    const std::vector<hxDebugLine>& DebugLines() const { return debugLines; }
    const std::vector<hxDebugPolygon>& DebugPolygons() const { return debugPolygons; }
    const std::vector<hxDebugText>& DebugTexts() const { return debugTexts; }
    void ProjectBoundsToScreen(const hxRenderViewParms* view, const hxBounds& bounds, hxBounds& out) const override;

    int CreateEntityDef(const hxRenderEntityParms& parms) override;
    void UpdateEntityDef(int handle, const hxRenderEntityParms& parms) override;
    void FreeEntityDef(int handle) override;
    const hxRenderEntityParms* GetRenderEntity(int handle) const override;
    int CreateLightDef(const hxRenderLightParms& parms) override;
    void UpdateLightDef(int handle, const hxRenderLightParms& parms) override;
    void FreeLightDef(int handle) override;
    const hxRenderLightParms* GetRenderLight(int handle) const override;
    int CreateEffectDef(const hxRenderEffectParms& parms, int time) override;
    bool UpdateEffectDef(int handle, const hxRenderEffectParms& parms, int time) override;
    void StopEffectDef(int handle) override;
    const wzRenderEffectLocal* GetEffectDef(int handle) const override;
    void FreeEffectDef(int handle) override;
    bool CheckEffectWithManager(const hxRenderEffectParms& parms) override;
    void PushEntityDefs() override;
    void ClearPushLists() override;
    void FreeWorldDefs() override;
    void ForgetLocalModel(const hxRenderModel* model) override;
    // Builds every light's interactions with the entities of its areas once the map is loaded.
    void GenerateAllInteractions() override;
    void StoreRenderView(const hxRenderViewParms* view) override;
    // The light record of render demos, field by field with the model and material by name.
    void SaveRenderLightToFile(hxDemoFile* file, const hxRenderLightParms& light) const override;
    void LoadRenderLightFromFile(hxDemoFile* file, hxRenderLightParms& light) const override;
    // Drops and rebuilds the derived data of every world (RenderWorldCommands.cpp).
    void RegenerateWorld() override;
    void ReleaseDerivedData();
    // Frees the derived data of the entities showing the model and takes the model from them.
    void ReleaseEntityDefsUsingModel(const hxRenderModel* model);
    void RecreateReferences();
    // Scales shader parameters 0-2 of every light in place; returns the number of lights.
    int ModulateLights(float red, float green, float blue);
    void ListEntityDefs() const;
    void ListLightDefs() const;
    void ListEffectDefs() const;

    bool IsAreaConnectedToSky(int area) const override;
    void FindAreaVisibility(hxVec3 origin, int area, uint8_t* areas) const override;
    int NumPortals() const override { return static_cast<int>(interAreaPortals.size()); }
    int FindPortalByBounds(const hxBounds& bounds) const override;
    void SetPortalState(int portal, int blockingBits) override;
    int GetPortalState(int portal) const override;
    bool AreAreasConnected(int areaA, int areaB, int connection) const override;
    int NumAreas() const override { return static_cast<int>(portalAreas.size()); }
    int PointInArea(const hxVec3& point) const override;
    int CollectAreasInBounds(const hxBounds& bounds, int* areas, int maxAreas) const override;
    int NumPortalsInArea(int area) const override;
    int GetPortalsOfArea(int area, hxPortalInfo* portals, int maxPortals) const override;
    hxAreaPortal GetPortal(int area, int index) const override;
    hxAreaPortal GetPortalInto(int area, int index) const override;
    // The walk-position form: a null info forgets the remembered position.
    void GetPortalInto(int area, int index, hxPortalInfo* info) const;

    // Starts a recording: the load-map record, the portal states and every definition made so far.
    void WriteWorldToDemo(hxDemoFile* demo) override;
    bool PlayDemoCommand(hxDemoFile* demo, hxRenderViewParms* view, hxRenderViewParms* skyView, int* skyTime) override;

    // The entity record of render demos: the handle and the record field by field in its order,
    // pointers as presence words, the model, materials and skin by name, the joints as 3x4
    // matrices. GUIs are not carried: their words are 0. Reading checks the handle and the joint
    // count before anything is made, then updates the definition.
    void WriteRenderEntity(hxDemoFile* demo, int handle, const hxRenderEntityParms& parms) const;
    void ReadRenderEntity(hxDemoFile* demo);
    void WriteRenderEffect(hxDemoFile* demo, int handle, const hxRenderEffectParms& parms) const;
    // Playback sets the effect going at the primary view's time.
    void ReadRenderEffect(hxDemoFile* demo, int time);
    void WriteDemoLoadMap(hxDemoFile* demo) const;
    // The session's demo when it records this world, else null.
    hxDemoFile* RecordingDemo() const;
    // The demo PlayDemoCommand reads while it drives this world, else null.
    hxDemoFile* PlaybackDemo() const { return playbackDemo; }
    // A definition record: the stream byte, the command and the handle.
    void WriteHandleRecord(hxRenderDemoCommand command, int category, int handle) const;
    void WriteHandleRecordTo(hxDemoFile* demo, hxRenderDemoCommand command, int category, int handle) const;
    // The definitions the handle records name, each a whole record that playback rebuilds it
    // from; an entity's model that playback cannot load by name goes before it.
    void WriteEntityDefRecord(hxDemoFile* demo, int handle, const hxRenderEntityParms& parms) const;
    void WriteLightDefRecord(hxDemoFile* demo, int handle, const hxRenderLightParms& parms) const;
    // The effect's record, followed by its state's bounds when the record names a declaration.
    void WriteEffectDefRecord(hxDemoFile* demo, const wzRenderEffectLocal& effect) const;
    void WriteDemoModel(hxDemoFile* demo, const hxRenderModel* model) const;
    // The view record of a scene this world renders: the primary view's, or the portal sky's.
    void WriteRenderView(hxDemoFile* demo, hxRenderDemoCommand command, const hxRenderViewParms& view) const;

    // The world's own operations that the references and the loader use.
    void FreeWorld();
    void PushEntityDef(int handle);
    void PushLightDef(int handle);
    // Frees every entity's interactions; a change of draw path makes them anew.
    void FreeAllInteractions();
    void PushEffectDef(int handle);
    void QueueEntityPush(int value) { QueuePush(entityPushList, value, &hxRenderWorldLocal::PushEntityDef); }
    void QueueLightPush(int value) { QueuePush(lightPushList, value, &hxRenderWorldLocal::PushLightDef); }
    void QueueEffectPush(int value) { QueuePush(effectPushList, value, &hxRenderWorldLocal::PushEffectDef); }
    void AddEntityRefToArea(hxRenderEntityLocal* def, hxPortalArea* area);
    void AddLightRefToArea(hxRenderLightLocal* light, hxPortalArea* area);
    void PushVolumeIntoTree(hxRenderEntityLocal* def, hxRenderLightLocal* light, wzRenderEffectLocal* effect,
                            const hxBox& box, int numPoints, const hxVec3* points);
    // The light's references by flooding its frustum through the open and closed portals alike.
    void FlowLightThroughPortals(hxRenderLightLocal* light);
    void FloodPortalConnectivity(int area, int bit);
    void ResetPortalStates();
    int ComputeNodeAreas(int node);

    const char* MapName() const { return mapName.c_str(); }
    // The render-mesh form of the geometry (RenderWorldMD5W.cpp).
    bool InitFromMD5WProcFile(class hxBinaryLexer& src, int fileLength);
    void ConvertAreaModelsToMD5W();
    bool WriteMD5WProcFile(bool compress);
    bool ConvertedToMD5W() const { return convertedToMD5W; }
    const class wzMD5WBufferSet* MD5WBuffers() const { return md5wBuffers.get(); }
    int NumEntityDefs() const;
    int NumLightDefs() const;
    int ProcVersion() const { return procVersion; }
    const std::vector<hxAreaNode>& AreaNodes() const { return areaNodes; }
    const hxPortalArea& Area(int area) const { return portalAreas[static_cast<size_t>(area)]; }
    const std::vector<hxRenderModel*>& LocalModels() const { return localModels; }
    const std::vector<int>& EntityPushList() const { return entityPushList; }
    const std::vector<int>& LightPushList() const { return lightPushList; }
    const std::vector<int>& EffectPushList() const { return effectPushList; }
    hxRenderEntityLocal* EntityDef(int handle) const;
    hxRenderLightLocal* LightDef(int handle) const;
    int ActiveAreaReferences() const { return areaReferencePool.GetAllocCount(); }
    // The pools the world's interactions and their area lists come from and go back to.
    using hxInteractionPool = hxBlockPool<hxInteraction, INTERACTIONS_PER_BLOCK>;
    using hxAreaNumberPool = hxBlockPool<hxAreaNumRef, AREA_NUMBERS_PER_BLOCK>;
    hxInteractionPool& InteractionPool() { return interactionPool; }
    hxAreaNumberPool& AreaNumberPool() { return areaNumberPool; }
    const hxInteractionPool& InteractionPool() const { return interactionPool; }
    const hxAreaNumberPool& AreaNumberPool() const { return areaNumberPool; }
    bool GenerateAllInteractionsCalled() const { return generateAllInteractionsCalled; }
    // Bytes held by the world's own records, and the counts the memory report prints.
    int PrintMemoryReport() const;
    int EntityDefSlots() const { return static_cast<int>(entityDefs.size()); }
    int LightDefSlots() const { return static_cast<int>(lightDefs.size()); }
    // Counted for the tests and the statistics.
    int suppressedUpdates = 0;
    int viewCount = 0;   // every area accepts one reference per push of a new value

private:
    // A light lets go of its own area references when its derived data goes.
    friend class hxRenderLightLocal;
    using PushFunction = void (hxRenderWorldLocal::*)(int);
    void QueuePush(std::vector<int>& list, int value, PushFunction push);

    // Loading (RenderWorldLoad.cpp).
    // The text form is read as text or, when com_binaryRead asks for it, as its binary token form.
    bool ParseProcFile(class hxBinaryLexer& src, const char* fileName, int fileLength);
    hxRenderModel* ParseModel(hxBinaryLexer& src, int maxCount);
    hxRenderModel* ParseShadowModel(hxBinaryLexer& src, int maxCount);
    bool ParseMD5WModels(hxBinaryLexer& src, int maxCount);
    // What every form of the file ends with: the one-area world when it gave no areas, the
    // tree's checks and common areas, the area model entities and the portal states.
    // The load screen is updated between these steps when progress is asked for.
    void FinishMapLoad(const char* fileName, bool progress);
    // Both forms end with these sections.
    void ParseInterAreaPortals(hxBinaryLexer& src, int maxCount);
    void ParseNodes(hxBinaryLexer& src, int maxCount);
    // The point query's copy of the checked tree.
    void BuildAreaLookup();
    void ResetPortalAreas();
    void SetupEmptyWorld();
    void CreateAreaModelEntities(bool progress = true);
    void TouchAreaModels();

    // Derived data of the definitions (RenderWorldDefs.cpp).
    hxAreaReference* AllocReference();
    void FreeReference(hxAreaReference* ref);
    void FreeEntityDerivedData(hxRenderEntityLocal* def, bool keepDecals, bool keepCachedDynamicModel);
    void FreeEntityAreaRefs(hxRenderEntityLocal* def);
    void FreeLightAreaRefs(hxRenderLightLocal* light);
    void FreeEffectAreaRefs(wzRenderEffectLocal* effect);
    void CreateEntityAreaRefs(hxRenderEntityLocal* def);
    void CreateLightRefs(hxRenderLightLocal* light);
    void PushVolumeNode(int node, hxRenderEntityLocal* def, hxRenderLightLocal* light, wzRenderEffectLocal* effect,
                        const hxBox& box, int numPoints, const hxVec3* points);
    void FloodLightThroughArea(hxRenderLightLocal* light, int area, const hxLightPortalStack& stack,
                               const hxLightPortalStack& root);
    void FloodVisibility(int area, const hxVec3& origin, uint8_t* areas) const;
    void TraceAreaNode(hxModelTraceResult& result, int parent, int node, float f1, float f2, const hxVec3& p1,
                       const hxVec3& p2) const;

    std::string mapName;
    int32_t mapTimeStamp = -1;
    int32_t procVersion = 0;
    uint32_t mapFileCRC = 0;
    std::string procFileName;
    std::vector<hxAreaNode> areaNodes;
    std::vector<hxAreaLookupNode> areaLookup;   // one for each node once the load has checked them
    std::vector<hxPortalArea> portalAreas;
    int32_t connectedAreaNum = 0;
    std::vector<hxInterAreaPortal> interAreaPortals;
    std::vector<std::unique_ptr<hxPortal>> portalSides;
    std::vector<hxRenderModel*> localModels;
    // The buffers and edges the MD5W area models share; freed after the models.
    std::shared_ptr<class wzMD5WBufferSet> md5wBuffers;
    bool convertedToMD5W = false;
    std::vector<hxRenderEntityLocal*> entityDefs;
    std::vector<hxRenderLightLocal*> lightDefs;
    std::vector<wzRenderEffectLocal*> effectDefs;
    // Handles given out while updates were refused: their slots stay empty until the first
    // accepted update fills them, and no other definition is handed them meanwhile.
    std::vector<int> heldEntityHandles;
    std::vector<int> heldLightHandles;
    std::vector<int> entityPushList;
    std::vector<int> lightPushList;
    std::vector<int> effectPushList;
    hxBlockPool<hxAreaReference, AREA_REFERENCES_PER_BLOCK> areaReferencePool;
    hxInteractionPool interactionPool;
    hxAreaNumberPool areaNumberPool;
    bool generateAllInteractionsCalled = false;
    // Where the last GetPortalInto walk stopped; per world, forgotten with the world's portals.
    // Joints read from a demo, by entity handle: the record only borrows them.
    std::vector<std::unique_ptr<hxJointMat[]>> demoJoints;
    hxDemoFile* playbackDemo = nullptr;
    mutable int portalWalkArea = -1;
    std::vector<hxDebugLine> debugLines;
    std::vector<hxDebugPolygon> debugPolygons;
    // The point storage of dropped polygons, taken by the next ones instead of allocating anew:
    // a display drawn every frame adds about as many polygons as the clear dropped.
    std::vector<hxDebugWinding> spareDebugWindings;
    std::vector<hxDebugText> debugTexts;
    int32_t debugLineTime = 0;
    int32_t debugPolygonTime = 0;
    int32_t debugTextTime = 0;
    std::vector<hxVec3> debugSphereTriangles;   // three points per triangle, built on first use
    mutable int portalWalkIndex = -1;
    mutable const hxPortal* portalWalkSide = nullptr;
};

// The world commands, over the render system's worlds or its primary one.
class hxCmdArgs;
// Links a fog light to the portals that lie wholly inside its volume (none for other lights).
void R_CreateLightFogPortals(hxRenderLightLocal* light);
void R_ReleaseDerivedWorldData();
void R_RecreateWorldReferences();
void R_ReleaseEntityDefsUsingModel(const hxRenderModel* model);
void R_RegenerateWorld(const hxCmdArgs& args);
void R_ModulateLights(const hxCmdArgs& args);
void R_ListRenderEntityDefs(const hxCmdArgs& args);
void R_ListRenderLightDefs(const hxCmdArgs& args);
void R_ListRenderEffectDefs(const hxCmdArgs& args);
// Reloads the material and images of the surface the primary view looks at.
void R_ReloadSurface(const hxCmdArgs& args);
