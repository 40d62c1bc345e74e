// hxRenderWorld: the render world as the engine's other services and the game reach it. Its 72
// virtual operations keep the order both deliverables rely on; the bodies here are what a world
// without a map's geometry answers, so small worlds of the tests override only what they need.
#pragma once

#include "baselib/Lib.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "framework/Common.h"
#include "renderer/RenderDefs.h"

class hxBounds;
class hxBox;
class hxDemoFile;
class hxFixedWinding;
class hxFrustum;
class hxMaterial;
class hxPlane;
class hxRenderModel;
class hxSphere;
class hxWinding;
class wzDeclMatType;
class wzRenderEffectLocal;

// Portal states: the bits of what a closed portal blocks.
enum hxPortalConnection : int {
    PS_BLOCK_NONE = 0,
    PS_BLOCK_VIEW = 1,
    PS_BLOCK_LOCATION = 2,
    PS_BLOCK_AIR = 4,
    PS_BLOCK_ALL = 7,
};

// One side of a portal as an area sees it: areas[0] the area asked for, areas[1] the area on
// the other side. The winding belongs to the render world and faces into areas[0], so a point of
// that area lies in front of its plane.
struct hxAreaPortal {
    int areas[2];
    const hxWinding* w;
    int blockingBits;
    int portalHandle;   // the portal's number, from 1
};
using hxPortalInfo = hxAreaPortal;

// What a trace against one render entity's model found.
struct hxModelTraceResult {
    float fraction = 1.0f;   // 1 when nothing was hit
    hxVec3 point{0.0f, 0.0f, 0.0f};
    hxVec3 normal{0.0f, 0.0f, 0.0f};
    const hxMaterial* material = nullptr;
    const hxRenderEntityParms* entity = nullptr;
    int32_t jointNumber = 0;
    const wzDeclMatType* materialType = nullptr;
};

// A segment's hit on an entity's GUI surface: the texture coordinates of the point (-1 and -1
// for none) and the entity GUI number of the surface, 1-3 (0 for none).
struct hxGuiHit {
    float x = -1.0f;
    float y = -1.0f;
    int32_t guiId = 0;
};

class hxRenderWorld {
public:
    virtual ~hxRenderWorld() = default;   // 1

    // The session's map load. False when the map's world cannot be read.
    virtual bool InitFromMap(const char*) { return true; }

    // Entity, light and effect definitions: the world keeps its own copy of each record by
    // handle. A world that keeps none gives -1; an effect gives -1 while no renderer runs.
    virtual int CreateEntityDef(const hxRenderEntityParms&) { return -1; }
    virtual void UpdateEntityDef(int, const hxRenderEntityParms&) {}
    virtual void FreeEntityDef(int) {}
    // The world's copy; null for a handle that names nothing.
    virtual const hxRenderEntityParms* GetRenderEntity(int) const { return nullptr; }
    virtual int CreateLightDef(const hxRenderLightParms&) { return -1; }
    virtual void UpdateLightDef(int, const hxRenderLightParms&) {}
    virtual void FreeLightDef(int) {}
    virtual const hxRenderLightParms* GetRenderLight(int) const { return nullptr; }   // 10
    virtual void SaveRenderLightToFile(hxDemoFile*, const hxRenderLightParms&) const {}
    virtual void LoadRenderLightFromFile(hxDemoFile*, hxRenderLightParms&) const {}
    virtual int CreateEffectDef(const hxRenderEffectParms&, int) { return -1; }
    // True when the effect has ended, at once while no renderer runs.
    virtual bool UpdateEffectDef(int, const hxRenderEffectParms&, int) { return true; }
    virtual void StopEffectDef(int) {}
    virtual const wzRenderEffectLocal* GetEffectDef(int) const { return nullptr; }
    virtual void FreeEffectDef(int) {}
    // Whether the effects manager wants a sound emitter for the parameters.
    virtual bool CheckEffectWithManager(const hxRenderEffectParms&) { return false; }
    virtual void PushEntityDefs() {}
    virtual void ClearPushLists() {}   // 20
    virtual void FreeWorldDefs() {}
    virtual void ForgetLocalModel(const hxRenderModel*) {}
    virtual void GenerateAllInteractions() {}

    // (winding, projection origin, parallel, fade depth, material, start time)
    virtual void ProjectWorldDecal(const hxFixedWinding&, const hxVec3&, bool, float, const hxMaterial*, int) {}
    virtual void ProjectEntityDecal(int, const hxFixedWinding&, const hxVec3&, bool, float, const hxMaterial*, int) {}
    // Projects a decal onto an entity definition's model through the two texture planes.
    virtual void ProjectOverlay(int, const hxPlane*, const hxMaterial*) {}
    virtual void ClearEntityDecals(int) {}
    virtual void StoreRenderView(const hxRenderViewParms*) {}
    // Renders the view with the flags the caller passes; a world without a renderer draws nothing.
    virtual void RenderScene(const hxRenderViewParms*, int) {}
    virtual bool IsAreaConnectedToSky(int) const { return false; }   // 30
    // Marks with 1 the areas seen from the origin in the area; -1 marks every area.
    virtual void FindAreaVisibility(hxVec3, int, uint8_t*) const {}
    virtual void DrawPortalDebug() {}
    virtual void ProjectBoundsToScreen(const hxRenderViewParms*, const hxBounds&, hxBounds&) const {}
    virtual void ProjectPointToScreen(const hxRenderViewParms*, const hxVec3&, hxVec3&) const {}

    // Areas are numbered from 0, portals from 1. A world without the map's render geometry is one
    // area that holds everything, without portals.
    virtual int NumPortals() const { return 0; }
    // The portal (1-based) whose winding the box touches, the first of several; 0 for none.
    virtual int FindPortalByBounds(const hxBounds&) const { return 0; }
    virtual void SetPortalState(int, int) {}
    virtual int GetPortalState(int) const { return PS_BLOCK_NONE; }
    // Whether b can be reached from a through portals that do not block the connection bit;
    // false when either area is -1.
    virtual bool AreAreasConnected(int areaA, int areaB, int) const { return areaA == 0 && areaB == 0; }
    virtual int NumAreas() const { return 1; }   // 40
    // -1 outside every area (in the solid or the void).
    virtual int PointInArea(const hxVec3&) const { return 0; }
    // The areas the box touches, at most maxAreas of them written to areas; the count written.
    virtual int CollectAreasInBounds(const hxBounds&, int* areas, int maxAreas) const {
        if (maxAreas < 1) return 0;
        areas[0] = 0;
        return 1;
    }
    // The portals of an area, in a fixed order; a bad area warns (developer) and has none.
    virtual int NumPortalsInArea(int area) const {
        if (area < 0 || area >= NumAreas()) BadPortalArea(area);
        return 0;
    }
    // Up to maxPortals of the area's portals into the array; the count written.
    virtual int GetPortalsOfArea(int, hxPortalInfo*, int) const { return 0; }
    // The index-th portal of an area; a bad area or index is an error, which does not return.
    virtual hxAreaPortal GetPortal(int area, int index) const { return GetPortalInto(area, index); }
    virtual hxAreaPortal GetPortalInto(int area, int) const {
        PortalError(area < 0 || area >= NumAreas());
        return hxAreaPortal{};
    }
    // Where the segment meets a GUI surface of the entity definition's model.
    virtual hxGuiHit GuiTrace(int, const hxVec3&, const hxVec3&) const { return hxGuiHit{}; }
    // Traces the segment, widened by the radius, against a render entity's model; false when
    // nothing is hit.
    virtual bool TraceEntityModel(hxModelTraceResult& result, int, const hxVec3&, const hxVec3&, float) const {
        result = hxModelTraceResult{};
        return false;
    }
    // (result, start, end, radius, skip dynamic models, skip the player's)
    virtual bool TraceAllEntities(hxModelTraceResult& result, const hxVec3&, const hxVec3&, float, bool, bool) const {
        result = hxModelTraceResult{};
        return false;
    }
    // True when the map's world geometry blocks the line.
    virtual bool TraceWorldAreas(const hxVec3&, const hxVec3&) const { return false; }   // 50
    // Render-demo records: the world's current state, and one command read back (true when it
    // ended a frame); the views and the time are what the command sets.
    virtual void WriteWorldToDemo(hxDemoFile*) {}
    virtual void EndWorldDemo() {}
    virtual bool PlayDemoCommand(hxDemoFile*, hxRenderViewParms*, hxRenderViewParms*, int*) { return false; }
    virtual void RegenerateWorld() {}

    // Debug drawing, which a dedicated server never shows.
    virtual void ClearDebugOlderThan(int) {}
    virtual void DrawDebugLine(const hxVec4&, const hxVec3&, const hxVec3&, int, bool) {}
    virtual void DrawDebugArrow(const hxVec4&, const hxVec3&, const hxVec3&, int, int) {}
    virtual void DrawDebugWinding(const hxVec4&, const hxWinding&, const hxVec3&, const hxMat3&, int, bool) {}
    // (colour, origin, direction, radius, steps, lifetime, depth test)
    virtual void DrawDebugCircle(const hxVec4&, const hxVec3&, const hxVec3&, float, int, int, bool) {}
    virtual void DrawDebugSphere(const hxVec4&, const hxSphere&, int, bool) {}   // 60
    // (colour, bounds, origin, lifetime, depth test)
    virtual void DrawDebugBounds(const hxVec4&, const hxBounds&, const hxVec3&, int, bool) {}
    virtual int NullDebugQuery() { return 0; }
    virtual void RenderDebugLines() {}
    virtual void RenderDebugPolygons() {}
    virtual void RenderDebugText() {}
    // (colour, origin, axis, near cosine, near radius, far cosine, far radius, alpha, lifetime)
    virtual void DrawDebugFrustumShape(const hxVec4&, const hxVec3&, const hxMat3&, float, float, float, float, float,
                                       int) {}
    virtual void DrawDebugBox(const hxVec4&, const hxBox&, int) {}
    virtual void DrawDebugScreenRect(const hxVec4&, const hxFrustum&, bool, int) {}
    // (colour, apex, direction to the base, apex radius, base radius, lifetime)
    virtual void DrawDebugCone(const hxVec4&, const hxVec3&, const hxVec3&, float, float, int) {}
    virtual void DrawDebugAxis(const hxVec3&, const hxMat3&) {}   // 70
    virtual void DrawDebugPolygon(const hxVec4&, const hxWinding&, int, bool) {}
    virtual void DrawDebugText(const char*, const hxVec3&, float, const hxVec4&, const hxMat3&, int, int, bool) {}

protected:
    void BadPortalArea(int area) const {
        hxLib::commonService->DeveloperWarning("hxRenderWorld::NumPortalsInArea: bad areanum %i (min: 0, max: %d)", area,
                                               NumAreas() - 1);
    }
    static void PortalError(bool badArea) {
        hxLib::Error(badArea ? "hxRenderWorld::GetPortal: areaNum > numAreas"
                             : "hxRenderWorld::GetPortal: portalNum > numPortals");
    }
};

class hxCmdArgs;
// The world's memory report: prints its definitions, areas and portals, and answers kilobytes.
int R_PrintRenderWorldMemory(hxRenderWorld* world, const hxCmdArgs& args);

// The session's render world; null while no map is shown.
hxRenderWorld* SessionRenderWorld();
// The session (or a test) names the world it shows.
void SetSessionRenderWorld(hxRenderWorld* world);
