// hxRenderWorld: the render world as the engine's other services and the game reach it: the
// map's areas and the portals between them, and debug drawing, which a dedicated server never
// shows, so every drawing operation draws nothing.
#pragma once

#include "baselib/Lib.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "framework/Common.h"
#include "renderer/RenderDefs.h"

class hxPlane;

class hxBounds;
class hxDemoFile;
class hxFixedWinding;
class hxMaterial;
class hxPlane;
class hxWinding;
class wzDeclMatType;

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

// What a trace against one render entity's model found.
struct hxModelTraceResult {
    float fraction = 1.0f;   // 1 when nothing was hit
    hxVec3 point{0.0f, 0.0f, 0.0f};
    hxVec3 normal{0.0f, 0.0f, 0.0f};
    const hxMaterial* material = nullptr;
    const hxRenderEntityParms* entity = nullptr;
    int jointNumber = 0;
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
    virtual ~hxRenderWorld() = default;

    // Entity, light and effect definitions: the world keeps its own copy of each record by
    // handle. A world that keeps none gives -1; an effect gives -1 while no renderer runs.
    virtual int CreateEntityDef(const hxRenderEntityParms&) { return -1; }
    virtual void UpdateEntityDef(int, const hxRenderEntityParms&) {}
    virtual void FreeEntityDef(int) {}
    // The world's copy; null for a handle that names nothing.
    virtual const hxRenderEntityParms* EntityDefRecord(int) const { return nullptr; }
    virtual int CreateLightDef(const hxRenderLightParms&) { return -1; }
    virtual void UpdateLightDef(int, const hxRenderLightParms&) {}
    virtual void FreeLightDef(int) {}
    virtual const hxRenderLightParms* LightDefRecord(int) const { return nullptr; }
    virtual int CreateEffectDef(const hxRenderEffectParms&, int) { return -1; }
    // True when the effect has ended, at once while no renderer runs.
    virtual bool UpdateEffectDef(int, const hxRenderEffectParms&, int) { return true; }
    virtual void StopEffectDef(int) {}
    virtual void FreeEffectDef(int) {}
    // Whether the effects manager wants a sound emitter for the parameters.
    virtual bool CheckEffectWithManager(const hxRenderEffectParms&) { return false; }

    virtual void DrawDebugArrow(const hxVec4&, const hxVec3&, const hxVec3&, int, int) {}
    virtual void DrawDebugLine(const hxVec4&, const hxVec3&, const hxVec3&, int, bool) {}
    virtual void DrawDebugText(const char*, const hxVec3&, float, const hxVec4&, const hxMat3&, int, int, bool) {}
    virtual void DrawDebugWinding(const hxVec4&, const hxWinding&, const hxVec3&, const hxMat3&, int, bool) {}

    // Areas are numbered from 0, portals from 1. A world without the map's render geometry is one
    // area that holds everything, without portals.
    virtual int NumAreas() const { return 1; }
    // -1 outside every area (in the solid or the void).
    virtual int PointInArea(const hxVec3&) const { return 0; }
    // Whether b can be reached from a through portals that do not block the connection bits;
    // false when either area is not one of the map's.
    virtual bool AreAreasConnected(int areaA, int areaB, int) const { return areaA == 0 && areaB == 0; }
    virtual int NumPortals() const { return 0; }
    virtual void SetPortalState(int, int) {}
    virtual int GetPortalState(int) const { return PS_BLOCK_NONE; }
    // True when the map's world geometry blocks the line; a world without the map's render
    // geometry blocks nothing.
    virtual bool TraceWorldAreas(const hxVec3&, const hxVec3&) const { return false; }
    // Projects the winding onto the world's surfaces behind it; the least world draws no decals.
    virtual void ProjectWorldDecal(const hxFixedWinding&, const hxVec3&, bool, float, const hxMaterial*, int) {}
    // (colour, origin, direction, radius, steps, lifetime, depth test)
    virtual void DrawDebugCircle(const hxVec4&, const hxVec3&, const hxVec3&, float, int, int, bool) {}
    // (colour, bounds, origin, lifetime, depth test)
    virtual void DrawDebugBounds(const hxVec4&, const hxBounds&, const hxVec3&, int, bool) {}
    // (colour, apex, direction to the base, apex radius, base radius, lifetime)
    virtual void DrawDebugCone(const hxVec4&, const hxVec3&, const hxVec3&, float, float, int) {}

    // The portals of an area, in a fixed order; a bad area warns (developer) and has none.
    virtual int NumPortalsInArea(int area) const {
        if (area < 0 || area >= NumAreas()) BadPortalArea(area);
        return 0;
    }
    // The index-th portal of an area (index below NumPortalsInArea); a bad area or index is an
    // error, which does not return.
    virtual hxAreaPortal GetPortalInto(int area, int) const {
        PortalError(area < 0 || area >= NumAreas());
        return hxAreaPortal{};
    }
    // The portal (1-based) whose winding the box touches, the first of several; 0 for none.
    virtual int FindPortalByBounds(const hxBounds&) const { return 0; }
    // The areas the box touches (a box on an area's boundary touches it), at most maxAreas of
    // them written to areas; the count written.
    virtual int CollectAreasInBounds(const hxBounds&, int* areas, int maxAreas) const {
        if (maxAreas < 1) return 0;
        areas[0] = 0;
        return 1;
    }
    // Traces the segment, widened by the radius, against a render entity's model; false when
    // nothing is hit. No model geometry is kept here yet, so nothing is.
    virtual bool TraceEntityModel(hxModelTraceResult& result, int, const hxVec3&, const hxVec3&, float) const {
        result = hxModelTraceResult{};
        return false;
    }
    // Projects a decal onto an entity definition's model through the two texture planes; a
    // world without model geometry keeps none.
    virtual void ProjectOverlay(int, const hxPlane*, const hxMaterial*) {}
    // Renders the view with the flags the caller passes; a world without a renderer draws nothing.
    virtual void RenderScene(const hxRenderViewParms*, int) {}
    // Where the segment meets a GUI surface of the entity definition's model; a world without
    // model geometry finds none.
    virtual hxGuiHit GuiTrace(int, const hxVec3&, const hxVec3&) const { return hxGuiHit{}; }

    // The session's map operations. InitFromMap is false when the map's world cannot be read.
    virtual bool InitFromMap(const char*) { return true; }
    virtual void FreeWorldDefs() {}
    virtual void PushEntityDefs() {}
    virtual void GenerateAllInteractions() {}
    // Render-demo records: the world's current state, and one command read back (true when it
    // ended a frame); the views and the time are what the command sets.
    virtual void WriteWorldToDemo(hxDemoFile*) {}
    virtual bool PlayDemoCommand(hxDemoFile*, hxRenderViewParms*, hxRenderViewParms*, int*) { return false; }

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

// The session's render world; null while no map is shown.
hxRenderWorld* SessionRenderWorld();
// The session (or a test) names the world it shows.
void SetSessionRenderWorld(hxRenderWorld* world);
