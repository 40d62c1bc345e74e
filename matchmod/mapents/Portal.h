// The entities that set the blocking bits of the render world's area portals: hxFuncPortal
// (view, location and air together, switched by activation), the vacuum, location and gravity
// separators, hxVacuumEntity (the map's one vacuum area) and hxLocationEntity (names its area
// and every area joined to it through portals without the location bit).
#pragma once

#include "baselib/geometry/Bounds.h"
#include "matchmod/entity/Entity.h"

// The first portal, by number, whose winding bounds meet the box; 0 for none.
int FindPortalByBounds(const hxBounds& bounds);

class hxFuncPortal : public hxEntity {
    HX_CLASS_PROTOTYPE(hxFuncPortal)

public:
    static constexpr int CLOSED_STATE = 7;   // view, location and air (PS_BLOCK_ALL)

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    int32_t portalNumber = 0;
    bool portalClosed = false;

protected:
    void Event_Activate(hxEntity* activator);
};

class hxVacuumSeparatorEntity : public hxEntity {
    HX_CLASS_PROTOTYPE(hxVacuumSeparatorEntity)

public:
    static constexpr int CLOSED_STATE = 6;   // location and air

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    int32_t portalNumber = 0;

protected:
    void Event_Activate(hxEntity* activator);
};

class hxLocationSeparatorEntity : public hxEntity {
    HX_CLASS_PROTOTYPE(hxLocationSeparatorEntity)

public:
    void Spawn();
};

class wzGravitySeparatorEntity : public hxEntity {
    HX_CLASS_PROTOTYPE(wzGravitySeparatorEntity)

public:
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    int32_t portalNumber = 0;

protected:
    void Event_Activate(hxEntity* activator);
};

class hxVacuumEntity : public hxEntity {
    HX_CLASS_PROTOTYPE(hxVacuumEntity)

public:
    void Spawn();
};

// Leaves the game-local location table when deleted, so no area names a location of a cleared map.
class hxLocationEntity : public hxEntity {
    HX_CLASS_PROTOTYPE(hxLocationEntity)

public:
    ~hxLocationEntity() override;
    void Spawn();

    // The name players are shown.
    const char* LocationName() const { return spawnArgs.GetString("location", ""); }
    const char* GetLocation() const { return LocationName(); }
};
