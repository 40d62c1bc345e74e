// The tether entities: their flags and location, handing a tether to the AI characters among
// their targets, the inside tests of each shape and the goal search inside a tether.
#include "matchmod/ai/AITether.h"
#include "matchmod/EventFamilies.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mapents/Misc.h"
#include "matchmod/mover/Mover.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/ai/AAS.h"
#include "matchmod/ai/AASGoals.h"
#include "matchmod/ai/AI.h"
#include "matchmod/physics/Physics.h"
#include "renderer/world/RenderWorld.h"

#include <cmath>
#include <cstdio>

// The location events belong to the helper entities' family, which numbers them.
extern const hxEventDef EV_TetherSetupLocation;
extern const hxEventDef EV_TetherGetLocation;

// The location is settled in steps: Spawn posts the setup event for 100 ms later, setup posts the
// get event another 100 ms on, and each activation looks the location up again before the tether
// is handed out.
HX_CLASS_DECLARATION_EVENTS(hxEntity, wzAITether)
HX_EVENT(EV_TetherSetupLocation, wzAITether::Event_TetherSetupLocation)
HX_EVENT(EV_TetherGetLocation, wzAITether::Event_TetherGetLocation)
HX_EVENT(EV_Activate, wzAITether::Event_Activate)
HX_END_CLASS

HX_CLASS_DECLARATION(wzAITether, wzAITetherBehind)
HX_CLASS_DECLARATION(wzAITether, wzAITetherRadius)
HX_CLASS_DECLARATION(wzAITether, wzAITetherClear)

// ---- Spawn and save ------------------------------------------------------------------------------------

void wzAITether::ReadFlags() {
    // Restore calls this method as well, so the flags start from zero and are rebuilt from the
    // spawn keys instead of being saved.
    flags = 0;
    const struct {
        const char* key;
        const char* defaultText;
        wzAITetherFlag flag;
    } keys[] = {
        {"allowBreak", "1", TETHER_ALLOW_BREAK},
        {"autoBreak", "0", TETHER_AUTO_BREAK},
        {"forceRun", "0", TETHER_FORCE_RUN},
        {"forceWalk", "0", TETHER_FORCE_WALK},
        {"becomeAggressive", "0", TETHER_BECOME_AGGRESSIVE},
        {"becomePassive", "0", TETHER_BECOME_PASSIVE},
    };
    // With none of the keys set, only allowBreak is on, as its default text is "1".
    for (const auto& k : keys) {
        if (spawnArgs.GetBool(k.key, k.defaultText)) flags |= k.flag;
    }
    if (HasFlag(TETHER_FORCE_RUN) && HasFlag(TETHER_FORCE_WALK)) {
        gameLocal.Warning("both forceRun and forceWalk were specified for tether '%s', forceRun will take precedence",
                          name.Text());
        // The complement is computed as an int, hence the cast back to uint8_t. Allow break, run
        // and walk together are 1 + 4 + 8 = 13; clearing walk leaves 5.
        flags &= static_cast<uint8_t>(~TETHER_FORCE_WALK);
    }
    if (HasFlag(TETHER_BECOME_AGGRESSIVE) && HasFlag(TETHER_BECOME_PASSIVE)) {
        gameLocal.Warning(
            "both becomePassive and becomeAggressive were specified for tether '%s', becomeAggressive will take "
            "precedence",
            name.Text());
        // After this at most one of the two stance flags is set, which fits the either-or choice
        // in Event_Activate.
        flags &= static_cast<uint8_t>(~TETHER_BECOME_PASSIVE);
    }
}

void wzAITether::Spawn() {
    ReadFlags();
    // Until the event runs the location handle is empty, and the base IsInside then accepts every
    // point.
    PostEventAfterMs(&EV_TetherSetupLocation, 100);
}

// Only the location's spawn identifier is written. Restore must read exactly this one integer, and
// takes the rest from the spawn keys.
void wzAITether::Save(hxSaveGame* savefile) const { savefile->WriteInt(location.GetSpawnId()); }

void wzAITether::Restore(hxRestoreGame* savefile) {
    int32_t id = 0;
    savefile->ReadInt(id);
    location.SetSpawnId(id);
    ReadFlags();
}

void wzAITetherRadius::ReadRadius() {
    // A tetherRadius key wins whenever it is present, even with the value 0. Without it radius is
    // used, and its default of 128 is stored as 16384.
    const float radius = spawnArgs.FindKey("tetherRadius") != nullptr ? spawnArgs.GetFloat("tetherRadius", "0")
                                                                       : spawnArgs.GetFloat("radius", "128");
    // Keeping the square lets the inside tests compare squared distances without a root; only the
    // debug circle takes the root again.
    radiusSquared = radius * radius;
}

// ---- Location ----------------------------------------------------------------------------------------

hxVec3 wzAITether::ProbePoint() const {
    const hxVec3 origin = physics != nullptr ? physics->OriginOf(0) : hxVec3(0.0f, 0.0f, 0.0f);
    const hxVec3 down = physics != nullptr ? physics->GravityDirection() : hxVec3(0.0f, 0.0f, -1.0f);
    // The probe lies 32 units against gravity from the origin: with gravity along (0, 0, -1), an
    // origin at height 100 is probed at 132. IsInside raises its points by the same 32 units, so
    // the tether and the points it judges are looked up alike.
    return origin - down * 32.0f;
}

void wzAITether::Event_TetherSetupLocation() {
    location = hxEntityHandle();
    // A "location" key of 0 leaves the handle empty, which turns the room test off and leaves only
    // the test of the shape.
    if (spawnArgs.GetInt("location", "1") != 0) {
        const hxVec3 probe = ProbePoint();
        hxEntity* found = gameLocal.LocationForPoint(probe);
        // If no location covers the probe, one is added there, so that the tether has a location
        // to compare against.
        if (found == nullptr) found = gameLocal.AddLocation(probe, "tether_location");
        location.Set(found);
    }
    // The second lookup replaces the result of this one with whatever location covers the probe by
    // then. With "location" at 0 it returns without touching the handle.
    PostEventAfterMs(&EV_TetherGetLocation, 100);
}

void wzAITether::Event_TetherGetLocation() {
    if (spawnArgs.GetInt("location", "1") == 0) return;
    location.Set(gameLocal.LocationForPoint(ProbePoint()));
}

// ---- Handing the tether out ----------------------------------------------------------------------------

void wzAITether::Event_Activate(hxEntity* activator) {
    if (spawnArgs.GetInt("location", "1") != 0) Event_TetherGetLocation();
    // Through the AI's own "activate": it takes the tether there and wakes as any activation wakes it.
    if (activator != nullptr && activator->IsType(hxAI::Type)) activator->ProcessEvent(&EV_Activate, this);
    for (int i = 0; i < targets.Num(); i++) {
        hxEntity* target = targets[i].GetEntity();
        // Targets that are gone or are not AI characters are skipped, so a tether may share its
        // target list with other entities.
        if (target == nullptr || !target->IsType(hxAI::Type)) continue;
        // The tether passes itself as the activator, which is how the AI learns which tether to
        // take. The stance events below go to the targets alone, not to the activator handled
        // above.
        target->ProcessEvent(&EV_Activate, this);
        // The AI's stance events, by their registered definitions.
        if (HasFlag(TETHER_BECOME_AGGRESSIVE)) {
            // The event is looked up by name, and if no such definition is registered the stance
            // is left as it is.
            if (const hxEventDef* aggressive = hxEventDef::FindEvent("becomeAggressive")) target->ProcessEvent(aggressive);
        } else if (HasFlag(TETHER_BECOME_PASSIVE)) {
            if (const hxEventDef* passive = hxEventDef::FindEvent("becomePassive")) target->ProcessEvent(passive, 0);
        }
    }
}

// The base rule asks only for an AAS, not for a position; SetTether turns a refusal into a message
// and leaves the AI untethered.
bool wzAITether::CanTether(const hxAI* ai) const { return ai != nullptr && ai->aas != nullptr; }

// ---- Inside tests ------------------------------------------------------------------------------------------

bool wzAITether::IsInside(const hxActor* actor, const hxVec3& point) const {
    const hxEntity* own = location.GetEntity();
    // No location means no room limit, so the shapes that call this test first go on to their own.
    if (own == nullptr) return true;
    const hxVec3 down =
        actor != nullptr && actor->physics != nullptr ? actor->physics->GravityDirection() : hxVec3(0.0f, 0.0f, -1.0f);
    // Up is taken from the actor's own gravity, or from the z axis if there is no actor. The test
    // compares location entities, so a point in a neighbouring location is outside however near it
    // is.
    return gameLocal.LocationForPoint(point - down * 32.0f) == own;
}

bool wzAITetherBehind::IsInside(const hxActor* actor, const hxVec3& point) const {
    if (!wzAITether::IsInside(actor, point) || physics == nullptr) return false;
    // s is the signed distance along the facing: positive in front of the tether, negative behind
    // it.
    const float s = (point - physics->OriginOf(0)) * physics->AxisOf(0)[0];
    if (s > -GoalRange()) return false;
    // With a GoalRange of 16 and a range of 128, points with s from -112 to -16 are inside, which
    // keeps 16 units clear of both planes. A range below twice GoalRange leaves no point inside,
    // while 0 sets no rear limit.
    return range == 0.0f || s >= GoalRange() - range;
}

bool wzAITetherBehind::AreaMayBeInside(const hxBounds& bounds) const {
    // This is a coarse filter, so it answers yes when it cannot tell; a no would rule out the
    // whole area.
    if (physics == nullptr) return true;
    const hxVec3& f = physics->AxisOf(0)[0];
    // The plane passes through the tether's origin, with the facing as its normal.
    const hxPlane plane(f, -(f * physics->OriginOf(0)));
    const int side = bounds.PlaneSide(plane, 0.1f);
    // Bounds that merely cross the plane are kept, because part of them lies behind it. GoalRange
    // and range are ignored here, so an area that passes may still hold no point that IsInside
    // accepts.
    return side == PLANESIDE_BACK || side == PLANESIDE_CROSS;
}

bool wzAITetherRadius::IsInside(const hxActor* actor, const hxVec3& point) const {
    if (!wzAITether::IsInside(actor, point) || physics == nullptr) return false;
    float reach = 0.0f;
    if (actor != nullptr && actor->IsType(hxAI::Type)) reach = static_cast<const hxAI*>(actor)->move.range;
    // An AI's own move.range tightens the limit: a radius of 128 and a move.range of 32 give 16384
    // - 1024 = 15360, so the point must be nearer than about 123.9 units. Other actors get the
    // full radius, and a point exactly on the limit is outside.
    return radiusSquared - reach * reach > (point - physics->OriginOf(0)).LengthSqr();
}

bool wzAITetherRadius::AreaMayBeInside(const hxBounds& bounds) const {
    if (physics == nullptr) return true;
    // The nearest point of the bounds decides, without move.range, so this filter is wider than
    // IsInside.
    const float d = bounds.ShortestDistance(physics->OriginOf(0));
    return radiusSquared > d * d;
}

// ---- Debug drawing -----------------------------------------------------------------------------------------

namespace {

constexpr int DEBUG_ONE_FRAME = 0;
constexpr float DEBUG_NAME_SCALE = 0.1f;
// The behind tether's plane is drawn this far to each side of its origin.
constexpr float DEBUG_PLANE_HALF_WIDTH = 1024.0f;

hxVec3 UpOf(const hxPhysics* physics) { return -physics->GravityDirection(); }

// The line across the facing through the point, level against gravity.
void DrawCrossLine(hxRenderWorld* world, const hxPhysics* physics, const hxVec3& at) {
    hxVec3 side = physics->AxisOf(0)[0].Cross(UpOf(physics));
    // A facing parallel to gravity gives a zero cross product. It is then not normalised, and the
    // line shrinks to a point.
    if (side.LengthSqr() != 0.0f) side.Normalize();
    world->DrawDebugLine(yellowColor, at - side * DEBUG_PLANE_HALF_WIDTH, at + side * DEBUG_PLANE_HALF_WIDTH,
                         DEBUG_ONE_FRAME, false);
}

}  // namespace

void wzAITether::DrawDebug() const {
    hxRenderWorld* world = gameLocal.renderWorld;
    if (world == nullptr || physics == nullptr) return;
    hxBounds box = physics->WorldBoundsOf(-1);
    box = hxBounds(box[0] - hxVec3(8.0f, 8.0f, 8.0f), box[1] + hxVec3(8.0f, 8.0f, 8.0f));
    world->DrawDebugBounds(whiteColor, box, hxVec3(0.0f, 0.0f, 0.0f), DEBUG_ONE_FRAME, false);
    const hxVec3 centre = box.GetCenter();
    world->DrawDebugArrow(whiteColor, centre, centre + physics->AxisOf(0)[0] * 16.0f, 8, DEBUG_ONE_FRAME);
    const hxPlayer* player = gameLocal.GetLocalPlayer();
    // The text is turned to the local player's view; without a player it keeps the world axes.
    const hxMat3 facing = player != nullptr ? player->viewAxis : hxMat3::IDENTITY;
    world->DrawDebugText(name.Text(), centre, DEBUG_NAME_SCALE, whiteColor, facing, 1, DEBUG_ONE_FRAME, false);
    char number[24];
    std::snprintf(number, sizeof(number), "#%d", entityNumber);
    world->DrawDebugText(number, centre + UpOf(physics) * 5.0f, DEBUG_NAME_SCALE, whiteColor, facing, 1,
                         DEBUG_ONE_FRAME, false);
}

void wzAITetherBehind::DrawDebug() const {
    wzAITether::DrawDebug();
    hxRenderWorld* world = gameLocal.renderWorld;
    // The checks are repeated because the return inside the base DrawDebug ends only that call.
    if (world == nullptr || physics == nullptr) return;
    const hxVec3 origin = physics->OriginOf(0);
    DrawCrossLine(world, physics, origin);
    if (range == 0.0f) return;
    const hxVec3 back = origin - physics->AxisOf(0)[0] * range;
    world->DrawDebugArrow(yellowColor, origin, back, 5, DEBUG_ONE_FRAME);
    DrawCrossLine(world, physics, back);
}

void wzAITetherRadius::DrawDebug() const {
    wzAITether::DrawDebug();
    hxRenderWorld* world = gameLocal.renderWorld;
    if (world == nullptr || physics == nullptr) return;
    world->DrawDebugCircle(yellowColor, physics->OriginOf(0), UpOf(physics), std::sqrt(radiusSquared), 25,
                           DEBUG_ONE_FRAME, false);
}

// ---- Goal search -----------------------------------------------------------------------------------------

bool wzAITether::FindGoal(hxAI* ai, hxAASGoal& goal) {
    // Each of these pointers is used below, and a missing one counts as no goal found.
    if (ai == nullptr || ai->aas == nullptr || ai->physics == nullptr || physics == nullptr) return false;
    wzAASFindGoalForTether callback(ai, this);
    const hxVec3 origin = ai->physics->OriginOf(0);
    const int area = ai->ReachableAreaAt(origin, 2.0f);
    // Area 0 means there is no reachable area at the AI's origin, so the search has nowhere to
    // start.
    if (area == 0) return false;
    // The search starts from the AI's area and origin and is also given the tether's origin; the
    // callback, built from this AI and this tether, ties it to them.
    return ai->aas->FindNearestGoal(goal, area, origin, physics->OriginOf(0), ai->travelFlags, 0.0f, 0.0f, nullptr,
                                    0, callback);
}

// ---- The AI's side -------------------------------------------------------------------------------------------

void hxAI::SetTether(wzAITether* newTether) {
    // Only the upkeep below takes a tether from the leader's mover; any other setting is its own.
    aifl.tetherFromLeaderMover = false;
    // The old tether is kept for the comparison at the end, so setting the same tether again does
    // not throw away a goal search in progress.
    const hxEntity* before = tether.GetEntity();
    if (newTether == nullptr || newTether->IsType(wzAITetherClear::Type)) {
        tether = hxEntityHandle();
    } else if (!newTether->CanTether(this)) {
        // A refused tether also removes the one held before, so the AI ends up with none. The base
        // CanTether refuses only when there is no AAS, which leads to the warning; the error is
        // for a refusal despite having one.
        tether = hxEntityHandle();
        if (aas != nullptr) {
            const char* text =
                "tether entity '%s' does no link into the aas for ai '%s'. (try moving it closer to the floor where the aas is)";
            gameLocal.Error(text, newTether->NameText(), name.Text());
        } else {
            gameLocal.Warning("tether entity '%s' does no link into the aas for ai '%s'. (there is no aas available)",
                              newTether->NameText(), name.Text());
        }
    } else if (before != newTether) {
        tether.Set(newTether);
    }
    // A changed tether re-plans: a search spanning frames was for the old one.
    if (tether.GetEntity() != before) ClearGoalSearch();
}

void hxAI::UpdateHelperAndTether() {
    if (move.fl.moving) UpdateCombatHelpers();
    hxEntity* leaderEntity = leader.GetEntity();
    if (leaderEntity == nullptr) {
        // Without a leader, only a tether that came from the leader's mover is dropped; one set in
        // any other way stays.
        if (tether.GetEntity() != nullptr && aifl.tetherFromLeaderMover) SetTether(nullptr);
        return;
    }
    // A tether of the AI's own takes precedence, and the leader's mover is not even looked at.
    if (tether.GetEntity() != nullptr && !aifl.tetherFromLeaderMover) return;
    hxEntity* ground = leaderEntity->IsActor() ? static_cast<hxActor*>(leaderEntity)->StandingOn() : nullptr;
    // A leader standing on nothing, as in a jump, leaves the current tether in place.
    if (ground == nullptr) return;
    if (!ground->IsType(hxMover::Type)) {
        // Any tether still held here came from a mover, as the check above returned for the
        // others, so stepping off onto something else may drop it.
        SetTether(nullptr);
        return;
    }
    // Starting at the team's master walks the whole chain, including members ahead of the ground
    // entity.
    hxEntity* first = ground->TeamMaster() != nullptr ? ground->TeamMaster() : ground;
    for (hxEntity* part = first; part != nullptr; part = part->NextTeamMember()) {
        // Only a tether attached directly to the mover underfoot counts, not one attached to
        // another member of its team.
        if (part->AttachMaster() != ground || !part->IsType(wzAITether::Type)) continue;
        SetTether(static_cast<wzAITether*>(part));
        // SetTether clears this flag, so it must be set afterwards, and only if the AI now holds a
        // tether: a clear tether or a refusal leaves none.
        aifl.tetherFromLeaderMover = tether.GetEntity() != nullptr;
        return;
    }
}
