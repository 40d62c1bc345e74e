// hxFuncPortal, the three separators, hxVacuumEntity and hxLocationEntity.
#include "matchmod/mapents/Portal.h"

#include "baselib/geometry/Winding.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "renderer/RenderWorld.h"

namespace {

// Finds the render world portals that map entities touch and sets their blocking bits, and keeps
// the map's vacuum area and location names. Each portal entity searches once in Spawn and, except
// for the location separator, keeps the portal number for later activations and saved games; 0
// stands for no portal. SetPortalState takes a complete state, so code that wants to change one
// bit must first read the current state.
constexpr float SEPARATOR_REACH = 16.0f;
constexpr float FUNC_PORTAL_REACH = 32.0f;
constexpr int LOCATION_STATE = PS_BLOCK_LOCATION;
// Gravity areas do not reach past a portal with this bit.
constexpr int GRAVITY_BIT = 8;

// The portal a separator's origin finds.
int SeparatorPortal(const hxDict& args) {
    hxVec3 origin(0.0f, 0.0f, 0.0f);
    args.GetVector("origin", "0 0 0", origin);
    // The search box reaches 16 units each way: an origin at x 100 covers 84 to 116.
    const hxVec3 reach(SEPARATOR_REACH, SEPARATOR_REACH, SEPARATOR_REACH);
    return FindPortalByBounds(hxBounds(origin - reach, origin + reach));
}

int PortalState(int portal) {
    // Without a render world every portal reads as open.
    return gameLocal.renderWorld != nullptr ? gameLocal.renderWorld->GetPortalState(portal) : 0;
}

}  // namespace

int FindPortalByBounds(const hxBounds& bounds) {
    const hxRenderWorld* world = gameLocal.renderWorld;
    if (world == nullptr) return 0;
    int found = 0;
    // Each portal joins two areas: visiting every area's list sees it twice, which does no harm.
    for (int area = 0; area < world->NumAreas(); area++) {
        const int count = world->NumPortalsInArea(area);
        for (int i = 0; i < count; i++) {
            const hxAreaPortal portal = world->GetPortalInto(area, i);
            // Handles of 0 or less are skipped, which keeps 0 free to mean that nothing was found.
            if (portal.w == nullptr || portal.portalHandle <= 0) continue;
            // A handle that cannot beat the best so far is dropped before its bounds are computed.
            // Handles 7, 3 and 5, all touching the box, leave 3.
            if (found != 0 && portal.portalHandle >= found) continue;
            hxBounds windingBounds;
            portal.w->GetBounds(windingBounds);
            // Compares boxes, not the winding itself, so a slanted portal can match where only its
            // bounding box meets the search box.
            if (windingBounds.IntersectsBounds(bounds)) found = portal.portalHandle;
        }
    }
    return found;
}

HX_CLASS_DECLARATION_EVENTS(hxEntity, hxFuncPortal)
HX_EVENT(EV_Activate, hxFuncPortal::Event_Activate)
HX_END_CLASS

HX_CLASS_DECLARATION_EVENTS(hxEntity, hxVacuumSeparatorEntity)
HX_EVENT(EV_Activate, hxVacuumSeparatorEntity::Event_Activate)
HX_END_CLASS

HX_CLASS_DECLARATION(hxEntity, hxLocationSeparatorEntity)

HX_CLASS_DECLARATION_EVENTS(hxEntity, wzGravitySeparatorEntity)
HX_EVENT(EV_Activate, wzGravitySeparatorEntity::Event_Activate)
HX_END_CLASS

HX_CLASS_DECLARATION(hxEntity, hxVacuumEntity)
HX_CLASS_DECLARATION(hxEntity, hxLocationEntity)

// ---- hxFuncPortal ----------------------------------------------------------------------------

void hxFuncPortal::Spawn() {
    // From the local bounds and the pose: the world bounds are known only once the model is linked.
    hxBounds bounds;
    bounds.FromTransformedBounds(physics->LocalBoundsOf(-1), physics->OriginOf(0), physics->AxisOf(0));
    const hxVec3 reach(FUNC_PORTAL_REACH, FUNC_PORTAL_REACH, FUNC_PORTAL_REACH);
    // The bounds grow by 32 units on every side, so the entity's model need not touch the portal.
    bounds[0] -= reach;
    bounds[1] += reach;
    portalNumber = FindPortalByBounds(bounds);
    if (portalNumber > 0) {
        // A nonzero "start_on" means the portal starts closed, not open.
        portalClosed = spawnArgs.GetInt("start_on", "0") != 0;
        gameLocal.SetPortalState(portalNumber, portalClosed ? CLOSED_STATE : 0);
    }
}

void hxFuncPortal::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(portalNumber);
    savefile->WriteBool(portalClosed);
}

void hxFuncPortal::Restore(hxRestoreGame* savefile) {
    savefile->ReadInt(portalNumber);
    savefile->ReadBool(portalClosed);
    // The render world's state is set again from the restored flag.
    if (portalNumber > 0) gameLocal.SetPortalState(portalNumber, portalClosed ? CLOSED_STATE : 0);
}

void hxFuncPortal::Event_Activate(hxEntity*) {
    if (portalNumber <= 0) return;
    portalClosed = !portalClosed;
    // Writes the complete state, 7 or 0, so bits that other entities set on this portal do not
    // survive a switch.
    gameLocal.SetPortalState(portalNumber, portalClosed ? CLOSED_STATE : 0);
}

// ---- the separators --------------------------------------------------------------------------

void hxVacuumSeparatorEntity::Spawn() {
    portalNumber = SeparatorPortal(spawnArgs);
    if (portalNumber != 0) {
        // The constant is this class's own, 6, so view is not blocked, unlike the 7 of
        // hxFuncPortal.
        gameLocal.SetPortalState(portalNumber, CLOSED_STATE);
    } else {
        gameLocal.Warning("VacuumSeparator '%s' didn't contact a portal", spawnArgs.GetString("name", ""));
    }
}

void hxVacuumSeparatorEntity::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(portalNumber);
    // Saves the portal's live state instead of a flag, so Restore brings back whatever it was at
    // the time of saving.
    savefile->WriteInt(PortalState(portalNumber));
}

void hxVacuumSeparatorEntity::Restore(hxRestoreGame* savefile) {
    int32_t state = 0;
    savefile->ReadInt(portalNumber);
    savefile->ReadInt(state);
    if (portalNumber != 0) gameLocal.SetPortalState(portalNumber, state);
}

void hxVacuumSeparatorEntity::Event_Activate(hxEntity*) {
    // Activation only opens the portal; activating again changes nothing, and no path here closes
    // it.
    if (portalNumber != 0) gameLocal.SetPortalState(portalNumber, 0);
}

void hxLocationSeparatorEntity::Spawn() {
    // The number is not kept, as this class neither reacts to activation nor saves the portal.
    const int portal = SeparatorPortal(spawnArgs);
    if (portal != 0) {
        gameLocal.SetPortalState(portal, LOCATION_STATE);
    } else {
        gameLocal.Warning("LocationSeparator '%s' didn't contact a portal", spawnArgs.GetString("name", ""));
    }
}

void wzGravitySeparatorEntity::Spawn() {
    portalNumber = SeparatorPortal(spawnArgs);
    if (portalNumber != 0) {
        // Adds the gravity bit to whatever is already set: a state of 7 becomes 15.
        gameLocal.SetPortalState(portalNumber, PortalState(portalNumber) | GRAVITY_BIT);
    } else {
        gameLocal.Warning("GravitySeparator '%s' didn't contact a portal", spawnArgs.GetString("name", ""));
    }
}

void wzGravitySeparatorEntity::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(portalNumber);
    savefile->WriteInt(PortalState(portalNumber));
}

void wzGravitySeparatorEntity::Restore(hxRestoreGame* savefile) {
    int32_t state = 0;
    savefile->ReadInt(portalNumber);
    savefile->ReadInt(state);
    // The saved state is complete, so it replaces the current bits instead of being merged with
    // them.
    if (portalNumber != 0) gameLocal.SetPortalState(portalNumber, state);
}

void wzGravitySeparatorEntity::Event_Activate(hxEntity*) {
    if (portalNumber == 0) return;
    // Flips the gravity bit alone: 15 becomes 7, and the next activation makes it 15 again.
    gameLocal.SetPortalState(portalNumber, PortalState(portalNumber) ^ GRAVITY_BIT);
}

// ---- vacuum and location ---------------------------------------------------------------------

void hxVacuumEntity::Spawn() {
    // An area of -1 means none is set yet. The first vacuum entity to find an area wins, and later
    // ones only warn.
    if (gameLocal.vacuumAreaNum != -1) {
        gameLocal.Warning("hxVacuumEntity::Spawn: multiple hxVacuumEntity in level");
        return;
    }
    hxVec3 origin(0.0f, 0.0f, 0.0f);
    spawnArgs.GetVector("origin", "0 0 0", origin);
    gameLocal.vacuumAreaNum = gameLocal.renderWorld != nullptr ? gameLocal.renderWorld->PointInArea(origin) : -1;
}

void hxLocationEntity::Spawn() {
    // Without a "location" key the entity's own name is stored, so LocationName has something to
    // return.
    if (spawnArgs.FindKey("location") == nullptr) spawnArgs.Set("location", name.Text());
}

hxLocationEntity::~hxLocationEntity() {
    if (gameLocal.locationEntities == nullptr) return;
    // One location can own many areas, so the whole table is searched instead of stopping at the
    // first match.
    for (int i = 0; i < gameLocal.numLocationAreas; i++) {
        if (gameLocal.locationEntities[i] == this) gameLocal.locationEntities[i] = nullptr;
    }
}
