// Spawn spots and locations: the map's player starts sorted into a general list and two team
// lists, the choice of a spot away from the killer and free of other players, and the location
// entities spread over the render world's areas.
#include "baselib/math/Math.h"
#include "framework/Common.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mapents/Misc.h"
#include "matchmod/player/Player.h"
#include "matchmod/physics/Clip.h"
#include "renderer/world/RenderWorld.h"

#include <algorithm>
#include <vector>

namespace {

// Sorts the player starts into lists after the map's entities have spawned, then picks from them
// when a player needs a place. In multiplayer InitializeSpawns has to run before SelectSpawnPoint,
// which reads only the lists; single player searches the entities directly. The current team
// spots, filled and cleared by their own two methods, go ahead of the map's team lists while they
// hold anything. Locations are separate: an array with one pointer per render-world area, built by
// SpreadLocations, extended by AddLocation and read by LocationForPoint.
const char kNoSpawnSpot[] = "InitializeSpawns() - Map must have a spawn spot.";

// Where the entity's physics puts it.
hxVec3 PhysicsOrigin(const hxEntity* entity) { return entity->physics->OriginOf(0); }

}  // namespace

// Walks the entities twice, so the general list holds the team starts ahead of the deathmatch
// ones. Clearing first lets it run again without keeping old pointers in these three lists.
void hxGameLocal::InitializeSpawns() {
    if (!isMultiplayer) return;
    spawnSpots.Clear();
    teamSpawnSpots[0].Clear();
    teamSpawnSpots[1].Clear();

    for (hxEntity* entity = spawnedEntities.First(); entity != nullptr; entity = entity->spawnNode.NextOwner()) {
        if (hxStr::CompareNoCase(entity->DefNameOf(), "info_player_team") != 0) continue;
        // The definition name does not prove the class, so the type is checked before the cast.
        if (!entity->IsType(hxPlayerStart::Type)) continue;
        auto* spot = static_cast<hxPlayerStart*>(entity);
        const char* team = spot->spawnArgs.GetString("team");
        if (hxStr::CompareNoCase(team, "vornak") == 0) {
            teamSpawnSpots[1].Append(spot);
        } else if (hxStr::CompareNoCase(team, "marine") == 0) {
            teamSpawnSpots[0].Append(spot);
        }
        // A team start joins the general list whatever its team key says. Two marine, one vornak
        // and three deathmatch starts give 6 general, 2 marine and 1 vornak spot.
        spawnSpots.Append(spot);
    }
    for (hxEntity* entity = spawnedEntities.First(); entity != nullptr; entity = entity->spawnNode.NextOwner()) {
        if (!entity->IsType(hxPlayerStart::Type)) continue;
        if (hxStr::CompareNoCase(entity->DefNameOf(), "info_player_deathmatch") != 0) continue;
        spawnSpots.Append(static_cast<hxPlayerStart*>(entity));
    }

    // Types 4 to 7 need spots for both teams. Type 8 is not held to this, because SelectSpawnPoint
    // can fall back to the general list.
    if (gameType >= 4 && gameType <= 7 && (teamSpawnSpots[0].Num() == 0 || teamSpawnSpots[1].Num() == 0)) {
        Error("InitializeSpawns() - Map must have at least one Marine and one Vornak spawn for CTF gametype.");
        return;
    }
    if (spawnSpots.Num() == 0) {
        Error("%s", kNoSpawnSpot);
        return;
    }
    Printf("%d general spawns\n", spawnSpots.Num());
    Printf("%d team spawns (%d vornak/%d marine)\n", teamSpawnSpots[0].Num() + teamSpawnSpots[1].Num(),
           teamSpawnSpots[1].Num(), teamSpawnSpots[0].Num());
}

// Only chooses a spot; it does not move the player. A null player, an empty list or a game type
// with no list gives null, so callers must be ready for it.
hxPlayerStart* hxGameLocal::SelectSpawnPoint(hxPlayer* player) {
    if (!isMultiplayer) {
        for (hxEntity* entity = spawnedEntities.First(); entity != nullptr; entity = entity->spawnNode.NextOwner()) {
            if (hxStr::CompareNoCase(entity->DefNameOf(), "info_player_start") == 0 &&
                entity->IsType(hxPlayerStart::Type)) {
                return static_cast<hxPlayerStart*>(entity);
            }
        }
        Error("No info_player_start on map.\n");
        return nullptr;
    }
    if (player == nullptr) return nullptr;

    // Every random pick below divides by the list's size: an empty list is the map's error.
    if ((player->team != 0 && player->team != 1) || player->spectating) {
        // Taking spectators and teamless players out here also keeps player->team at 0 or 1, a
        // valid index into the team lists below.
        DeveloperPrintf("Returning a random spot\n");
        if (spawnSpots.Num() == 0) {
            Error("%s", kNoSpawnSpot);
            return nullptr;
        }
        return spawnSpots[random.RandomInt() % spawnSpots.Num()];
    }

    const hxList<hxPlayerStart*>* list = nullptr;
    if (gameType >= 1 && gameType <= 3) {
        list = &spawnSpots;
    } else if (gameType >= 4 && gameType <= 8) {
        // Current spots replace the map's team spots as a whole; the two lists are not mixed.
        list = currentTeamSpawnSpots[player->team].Num() > 0 ? &currentTeamSpawnSpots[player->team]
                                                             : &teamSpawnSpots[player->team];
        // A team without spots of its own (possible in the dead-zone type) uses the general ones.
        if (list->Num() == 0) list = &spawnSpots;
    } else {
        Error("SelectSpawnPoint() - invalid spawn list.");
        return nullptr;
    }
    if (list->Num() == 0) {
        Error("%s", kNoSpawnSpot);
        return nullptr;
    }

    // Distances are measured from where the player is now, unless a killer gives a better point to
    // stay away from.
    hxVec3 reference = PhysicsOrigin(player);
    if (const hxEntity* killer = player->lastKiller.GetEntity()) {
        const bool spectating = killer->IsType(hxPlayer::Type) && static_cast<const hxPlayer*>(killer)->spectating;
        // A killer who is spectating or in another instance is no threat near a spot, so the
        // player's own position stays the reference.
        if (!spectating && killer->CurrentInstance() == player->CurrentInstance()) reference = PhysicsOrigin(killer);
    }

    struct Candidate {
        hxPlayerStart* spot;
        float key;
    };
    std::vector<Candidate> candidates;
    for (int i = 0; i < list->Num(); i++) {
        hxPlayerStart* spot = (*list)[i];
        if (spot->CurrentInstance() != player->CurrentInstance()) continue;
        if (SpotIsOccupied(player, spot)) continue;
        const hxVec3 delta = PhysicsOrigin(spot) - reference;
        // The squared distance sorts the same as the distance and saves a square root: an offset
        // of (30, 40, 0) gives 2500.
        candidates.push_back({spot, delta.x * delta.x + delta.y * delta.y + delta.z * delta.z});
    }

    if (candidates.empty()) {
        DeveloperPrintf("no spawns avaialable, spawn randomly\n");
        // This draw is from the whole list, without the instance and occupancy tests above.
        return (*list)[random.RandomInt() % list->Num()];
    }
    // A single candidate must leave here: half would be 0 and the clamp's upper bound -1, below
    // its lower bound, which std::clamp does not allow.
    if (candidates.size() == 1) return candidates[0].spot;
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.key > b.key; });
    // Picks at random from the farther half, which the sort put first. With 5 candidates half is
    // 2, and f = 0.7 gives 1.4, so index 1. The clamp matters when f is 1.0, which would give
    // index 2.
    const int half = static_cast<int>(candidates.size()) / 2;
    const float f = RandomFloatRange(0.0f, 1.0f);
    const int pick = std::clamp(static_cast<int>(static_cast<float>(half) * f), 0, half - 1);
    return candidates[static_cast<size_t>(pick)].spot;
}

// The array belongs to the game, the entities in it do not, so only the array is deleted. The null
// pointer makes LocationForPoint answer null afterwards.
void hxGameLocal::FreeLocations() {
    delete[] locationEntities;
    locationEntities = nullptr;
    numLocationAreas = 0;
}

void hxGameLocal::SpreadLocations() {
    if (renderWorld == nullptr) {
        common->Error("GameRenderWorld is NULL!");
        return;
    }
    FreeLocations();
    numLocationAreas = renderWorld->NumAreas();
    // The trailing parentheses set the pointers to null, which marks an area as unclaimed. At
    // least one element is allocated, even for a world without areas.
    locationEntities = new hxLocationEntity*[static_cast<size_t>(numLocationAreas > 0 ? numLocationAreas : 1)]();

    for (hxEntity* entity = spawnedEntities.First(); entity != nullptr; entity = entity->spawnNode.NextOwner()) {
        if (!entity->IsType(hxLocationEntity::Type)) continue;
        auto* location = static_cast<hxLocationEntity*>(entity);
        hxVec3 origin;
        location->spawnArgs.GetVector("origin", "0 0 0", origin);
        const int area = renderWorld->PointInArea(origin);
        if (area < 0) {
            Printf("SpreadLocations: location '%s' is not in a valid area\n", location->spawnArgs.GetString("name"));
            continue;
        }
        if (area >= numLocationAreas) {
            Error("hxGameLocal::SpreadLocations: areaNum >= gameRenderWorld->NumAreas()");
            return;
        }
        // The first location in entity order keeps the area, whether it stands there or reached it
        // by spreading; a later one is dropped whole and spreads nowhere.
        if (locationEntities[area] != nullptr) {
            Warning("location entity '%s' overlaps '%s'", location->NameText(), locationEntities[area]->NameText());
            continue;
        }
        locationEntities[area] = location;
        // The location also covers the areas that PS_BLOCK_LOCATION portals do not cut off from
        // its own.
        for (int other = 0; other < numLocationAreas; other++) {
            if (other == area) continue;
            if (renderWorld->AreAreasConnected(area, other, PS_BLOCK_LOCATION)) locationEntities[other] = location;
        }
    }
}

// Names an unclaimed area after the map is spread. All tests come before the spawn, so a refused
// point leaves no stray entity behind.
hxLocationEntity* hxGameLocal::AddLocation(const hxVec3& point, const char* name) {
    if (renderWorld == nullptr || locationEntities == nullptr) return nullptr;
    const int area = renderWorld->PointInArea(point);
    if (area < 0) {
        Warning("hxGameLocal::AddLocation: cannot add location entity '%s' at '%g %g %g'\n", name, point.x, point.y,
                point.z);
        return nullptr;
    }
    if (area >= numLocationAreas) {
        Error("hxGameLocal::AddLocation: areaNum >= gameRenderWorld->NumAreas()");
        return nullptr;
    }
    if (locationEntities[area] != nullptr) {
        Warning("hxGameLocal::AddLocation: location '%s' already exists at '%g %g %g'\n",
                locationEntities[area]->NameText(), point.x, point.y, point.z);
        return nullptr;
    }
    hxDict args;
    // The point only selects the area; it is not put into the spawn arguments.
    args.Set("location", name);
    hxEntity* entity = SpawnEntityType(hxLocationEntity::Type, &args);
    if (entity == nullptr) return nullptr;
    auto* location = static_cast<hxLocationEntity*>(entity);
    locationEntities[area] = location;
    for (int other = numLocationAreas - 1; other >= 0; other--) {
        if (other == area) continue;
        if (renderWorld->AreAreasConnected(area, other, PS_BLOCK_LOCATION)) locationEntities[other] = location;
    }
    return location;
}

// Null means either no array, a point outside the areas or an area that no location claimed.
hxLocationEntity* hxGameLocal::LocationForPoint(const hxVec3& point) const {
    if (locationEntities == nullptr || renderWorld == nullptr) return nullptr;
    const int area = renderWorld->PointInArea(point);
    if (area < 0) return nullptr;
    if (area >= numLocationAreas) {
        Error("hxGameLocal::LocationForPoint: areaNum >= gameRenderWorld->NumAreas()");
        return nullptr;
    }
    return locationEntities[area];
}

// Appends without looking for duplicates, so a spot added twice is also twice in the draw. One
// spot is enough to make SelectSpawnPoint ignore the map's list for that team.
void hxGameLocal::AddCurrentTeamSpawnSpot(hxPlayerStart* spot, int team) {
    if (spot == nullptr || team < 0 || team > 1) return;
    currentTeamSpawnSpots[team].Append(spot);
}

// Sends both teams back to the map's own team spots.
void hxGameLocal::ClearCurrentTeamSpawnSpots() {
    currentTeamSpawnSpots[0].Clear();
    currentTeamSpawnSpots[1].Clear();
}
