// hxRenderWorldLocal: the render world of a loaded map as far as the game needs it: the areas
// and portals of the map's render-geometry file (".proc"), and the area tree that places a point
// or a box in areas. Without that file the world is one area holding the whole map.
#pragma once

#include "baselib/geometry/Plane.h"
#include "baselib/geometry/Winding.h"
#include "renderer/RenderWorld.h"

#include <string>
#include <vector>

class hxRenderWorldLocal final : public hxRenderWorld {
public:
    // mapName with or without ".map"; reads the file of that name with ".proc". False when the
    // file exists but cannot be read whole (the world is then one area, as without it).
    bool InitFromMap(const char* mapName) override;
    void FreeWorld();
    // The entity and light definitions go; the areas stay until the next map.
    void FreeWorldDefs() override;
    // The load-map record: the token, the command and the map's name (RenderWorldDemo.cpp).
    void WriteWorldToDemo(hxDemoFile* demo) override;
    bool PlayDemoCommand(hxDemoFile* demo, hxRenderViewParms* view, hxRenderViewParms* skyView, int* time) override;
    const char* MapName() const { return loadedMap.c_str(); }

    // The definitions the game hands over (RenderWorldDefs.cpp). No renderer runs, so effects
    // are refused and end at once.
    int CreateEntityDef(const hxRenderEntityParms& parms) override { return entityDefs.Create(parms); }
    void UpdateEntityDef(int handle, const hxRenderEntityParms& parms) override;
    void FreeEntityDef(int handle) override;
    const hxRenderEntityParms* EntityDefRecord(int handle) const override { return entityDefs.Get(handle); }
    int CreateLightDef(const hxRenderLightParms& parms) override { return lightDefs.Create(parms); }
    void UpdateLightDef(int handle, const hxRenderLightParms& parms) override;
    void FreeLightDef(int handle) override;
    const hxRenderLightParms* LightDefRecord(int handle) const override { return lightDefs.Get(handle); }
    int NumEntityDefs() const { return entityDefs.NumLive(); }
    int NumLightDefs() const { return lightDefs.NumLive(); }

    int NumAreas() const override { return numAreas; }
    int PointInArea(const hxVec3& point) const override;
    bool AreAreasConnected(int areaA, int areaB, int connection) const override;
    int NumPortals() const override { return static_cast<int>(portals.size()); }
    void SetPortalState(int portal, int blockingBits) override;
    int GetPortalState(int portal) const override;
    int NumPortalsInArea(int area) const override;
    hxAreaPortal GetPortalInto(int area, int index) const override;
    int CollectAreasInBounds(const hxBounds& bounds, int* areas, int maxAreas) const override;
    int FindPortalByBounds(const hxBounds& bounds) const override;

private:
    hxRenderDefTable<hxRenderEntityParms> entityDefs;
    hxRenderDefTable<hxRenderLightParms> lightDefs;

    struct Node {
        hxPlane plane;
        int children[2];   // > 0 a node, 0 the solid, < 0 the area -1 - child
    };
    struct Portal {
        int areas[2];
        int blockingBits;
        // As read, facing into areas[0]; reversed, facing into areas[1].
        hxWinding windings[2];
    };
    // One entry of an area's portal list: the portal and the side the area is on.
    struct AreaPortal {
        int portal;
        int side;
    };

    bool ParseProc(const char* fileName, int fileLength);
    void ListAreaPortals();

    int numAreas = 1;
    std::string loadedMap;   // as InitFromMap was given it
    std::vector<Node> nodes;
    std::vector<Portal> portals;
    // Each area's portals in file order.
    std::vector<std::vector<AreaPortal>> areaPortals;
};
