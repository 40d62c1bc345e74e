// wzAIRegistry: the one place where actors and AI characters find each other: the two team lists,
// the think queue that spreads full thinking over frames, shots relayed to the other side, taken
// destinations and avoid spheres, reachabilities blocked for a while, and the speed statistics.
#include "matchmod/DebugHud.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/ai/AAS.h"
#include "matchmod/ai/AI.h"
#include "matchmod/ai/AIHelper.h"
#include "matchmod/ai/AI_moveDestinations.h"
#include "matchmod/physics/Physics.h"
#include "renderer/world/RenderWorld.h"
#include "sys/Sys.h"

wzAIRegistry aiRegistry;

bool wzAIRegistry::IsActive() { return !gameLocal.isMultiplayer; }

// Returns the registry to its starting state except for the team lists, which Shutdown empties.
// The blocked links are forgotten without being enabled again in their AAS; UnblockAllReaches is
// what does that.
void wzAIRegistry::Clear() {
    for (hxTimer* timer : {&thinkTimer, &tacticalTimer, &enemyTimer, &moveTimer}) timer->Clear();
    thinkCount = 0;
    secondCount = 0;
    blockedReaches.clear();
    // Clearing a vector keeps its storage; this asks for the memory to be given back too.
    blockedReaches.shrink_to_fit();
    thinkQueue.Clear();
    avoids.Clear();
    for (auto& team : chatterTimes) {
        for (int32_t& time : team) time = 0;
    }
    for (int32_t& time : nextTalkTime) time = 0;
    helpers.Clear();
}

void wzAIRegistry::Shutdown() {
    Clear();
    for (hxLinkNode<hxActor>& team : teams) team.Clear();
    // The destination search may hold a table of the actors' boxes, which CheckDestinationFree
    // trusts in place of the team lists. Every change to those lists in this file is therefore
    // followed by Forget, or actors that have left would go on taking up room and new ones would
    // be overlooked.
    wzDestinationSearch::Forget();
}

// ---- Teams ------------------------------------------------------------------------------------------

void wzAIRegistry::AddToTeam(hxActor* actor) {
    // An actor that is already linked stays in its list even if its team number has changed since,
    // so switching sides takes Remove first and then this call.
    if (actor == nullptr || actor->teamNode.InList()) return;
    // There are just two lists, so an actor of any other team stays unlisted and none of the team
    // queries find it.
    if (actor->team != 0 && actor->team != 1) return;
    actor->teamNode.AddToEnd(teams[actor->team]);
    wzDestinationSearch::Forget();
}

void wzAIRegistry::Remove(hxActor* actor) {
    if (actor == nullptr) return;
    actor->teamNode.Remove();
    wzDestinationSearch::Forget();
    // An AI leaves the think queue as well. Left at the head, it would hold the full think for
    // that frame while the others got simple ones. If it asks IsSimpleThink again later, it is
    // queued anew.
    if (actor->IsType(hxAI::Type)) static_cast<hxAI*>(actor)->registryNode.Remove();
}

hxActor* wzAIRegistry::FirstOfTeam(int team) const {
    return team == 0 || team == 1 ? teams[team].First() : nullptr;
}

hxActor* wzAIRegistry::FirstEnemyOfTeam(int team) const {
    if (team != 0 && team != 1) return nullptr;
    // With teams 0 and 1, 1 - team is the other side.
    return teams[1 - team].First();
}

// ---- Queries -------------------------------------------------------------------------------------------

namespace {

// Each face moves out by the amount, so a box 32 wide grown by 16 becomes 64 wide.
hxBounds Grown(const hxBounds& bounds, float by) {
    return hxBounds(bounds[0] - hxVec3(by, by, by), bounds[1] + hxVec3(by, by, by));
}

// Shifts the box without turning it, so local bounds put at a point keep their axes.
hxBounds MovedTo(const hxBounds& bounds, const hxVec3& point) { return hxBounds(bounds[0] + point, bounds[1] + point); }

// Where a sphere that decides a destination test is drawn: nowhere unless move or tactical
// debugging is on.
hxRenderWorld* SphereDrawWorld() {
    return (ai_debugMove.BoolValue() || ai_debugTactical.BoolValue()) ? gameLocal.renderWorld : nullptr;
}

// The last sphere of the team (or of every team) holding the point, drawn for one frame when a
// world is given.
bool InAvoidSphere(const hxList<wzAIAvoidSphere>& avoids, int team, const hxVec3& point, hxRenderWorld* world) {
    // Runs from the newest sphere to the oldest and stops at the first hit, so at most one sphere
    // is drawn per test even where several overlap.
    for (int i = avoids.Num() - 1; i >= 0; i--) {
        const wzAIAvoidSphere& sphere = avoids[i];
        if (sphere.team != -1 && sphere.team != team) continue;
        // Compares squares to save the root. The rim is outside: with radius 100, a point 60 and
        // 80 units off along two axes gives 10000 < 10000, which is false. A sphere of radius 0
        // holds no point.
        if ((sphere.origin - point).LengthSqr() < sphere.radius * sphere.radius) {
            if (world != nullptr) {
                world->DrawDebugCircle(redColor, sphere.origin, hxVec3(0, 0, 1), sphere.radius, 25, 0, false);
            }
            return true;
        }
    }
    return false;
}

// A kept blocked link: a post 40 units up from where it starts, an arrow from each blocker to it.
void DrawBlockedReach(hxRenderWorld& world, const wzAIBlockedReach& entry) {
    const hxVec3& start = entry.reach->start;
    world.DrawDebugLine(redColor, start, start + hxVec3(0, 0, 40), 0, false);
    for (const hxEntityHandle& handle : entry.blockers) {
        const hxEntity* blocker = handle.GetEntity();
        if (blocker != nullptr && blocker->physics != nullptr) {
            world.DrawDebugArrow(yellowColor, blocker->physics->OriginOf(0), start, 8, 0);
        }
    }
}

}  // namespace

bool wzAIRegistry::CheckDestinationFree(const hxActor* actor, const hxVec3& point, bool includeSelf,
                                        const hxActor* ignoreActor) const {
    // Without a body there is no box to place at the point, so the point counts as free.
    if (actor == nullptr || actor->physics == nullptr) return true;
    // The answer is the same whichever is asked first, so the cheaper goes first: a search's table
    // of bodies, then the spheres in their one array, then the bodies behind a list and virtual
    // calls; but a drawn sphere must be one reached after the bodies, so with the drawing on the
    // spheres come last.
    const hxBounds box = Grown(MovedTo(actor->physics->LocalBoundsOf(-1), point), 16.0f);
    // While a search has its table, the bodies come from there and the team lists are not walked.
    // The box tested is the actor's own, moved to the point and grown by 16, so a body 10 units
    // away from the unenlarged box blocks the spot and one 20 units away does not.
    if (const std::vector<wzDestinationBody>* bodies = wzDestinationSearch::BodiesOf(*this)) {
        for (const wzDestinationBody& body : *bodies) {
            // The actor's present position blocks the point only when includeSelf is set;
            // ignoreActor never blocks it, not even with includeSelf.
            if (box.IntersectsBounds(body.box) && (body.actor != actor || includeSelf) && body.actor != ignoreActor) {
                return false;
            }
        }
        return !InAvoidSphere(avoids, actor->team, point, SphereDrawWorld());
    }
    hxRenderWorld* world = SphereDrawWorld();
    if (world == nullptr && InAvoidSphere(avoids, actor->team, point, nullptr)) return false;
    for (const hxLinkNode<hxActor>& list : teams) {
        for (const hxActor* other = list.First(); other != nullptr; other = other->teamNode.NextOwner()) {
            if ((other == actor && !includeSelf) || other == ignoreActor) continue;
            hxBounds taken;
            // An actor for which DestinationBodyBox returns false has no box to compare and does
            // not block the point.
            if (DestinationBodyBox(other, taken) && box.IntersectsBounds(taken)) return false;
        }
    }
    // With no world to draw in, the spheres were already tested before the bodies, so reaching
    // this line means the point is free. With one, this is their first and only test.
    return world == nullptr || !InAvoidSphere(avoids, actor->team, point, world);
}

// Tells whether other stands at the back of actor and less than 200 units away. Facing +x from the
// origin, another at (-30, 40) is 50 units off, in direction (-0.6, 0.8); the dot product with the
// view is -0.6, so it is behind. One exactly to the side gives 0 and is not.
bool wzAIRegistry::IsBehind(const hxActor* other, const hxActor* actor) const {
    if (other == nullptr || actor == nullptr || other->physics == nullptr || actor->physics == nullptr) return false;
    hxVec3 delta = other->physics->OriginOf(0) - actor->physics->OriginOf(0);
    const float distance = delta.Length();
    // Two actors at the same origin have no direction between them, and the division below would
    // be by zero.
    if (distance == 0.0f || distance >= 200.0f) return false;
    delta *= 1.0f / distance;
    return delta * actor->viewAxis[0] < 0.0f;
}

namespace {

bool Alive(const hxEntity* entity) { return entity != nullptr && entity->health > 0; }

// Reads through physics without a test, so callers must rule out an entity without physics first,
// as the loops below do.
const hxVec3& OriginOf(const hxEntity* entity) { return entity->physics->OriginOf(0); }

}  // namespace

// Lets an AI borrow an enemy: of the living, unconcealed teammates who have a living enemy, the
// one nearest to the AI supplies it. The enemy is returned and the teammate comes back through
// ally; both are null when nobody qualifies.
hxEntity* wzAIRegistry::FindAllyEnemy(const hxAI* ai, float range, bool requireInFov, bool requireVisible,
                                      hxActor*& ally) const {
    ally = nullptr;
    if (ai == nullptr || ai->physics == nullptr || (ai->team != 0 && ai->team != 1)) return nullptr;
    hxEntity* found = nullptr;
    // The range is kept squared and shrinks with each find. With a range of 500 it starts at
    // 250000; a teammate at 400 lowers it to 160000, and one at 300 then replaces the first. One
    // at exactly the range is too far.
    float best = range * range;
    for (hxActor* member = teams[ai->team].First(); member != nullptr; member = member->teamNode.NextOwner()) {
        if (member == ai || member->IsConcealed() || !Alive(member) || member->physics == nullptr) continue;
        hxEntity* offered = nullptr;
        if (member->IsType(hxAI::Type)) {
            const auto* memberAI = static_cast<const hxAI*>(member);
            // An AI that has its enemy marked dead offers nothing, even if the handle still leads
            // to an entity.
            if (memberAI->enemy.fl.dead) continue;
            offered = memberAI->enemy.ent.GetEntity();
        } else {
            offered = member->HealthiestEnemy();
        }
        if (!Alive(offered)) continue;
        const float d = (OriginOf(member) - OriginOf(ai)).LengthSqr();
        if (d >= best) continue;
        // Both optional tests look at the teammate and not at the enemy offered, so the AI can be
        // given an enemy it cannot see itself. They come after the distance test so that they run
        // just for a teammate nearer than the best so far.
        if (requireInFov && !ai->PointInFieldOfView(OriginOf(member))) continue;
        if (requireVisible && !ai->CanSeeEntity(member, false)) continue;
        best = d;
        found = offered;
        ally = member;
    }
    return found;
}

// Picks the living, unconcealed teammate closest to the point, which need not be near the actor:
// the actor supplies the team and is itself left out. Null means that nobody passed every test
// within maxDistance.
hxActor* wzAIRegistry::NearestTeammate(const hxActor* actor, const hxVec3& point, bool excludePlayers,
                                       float maxDistance, bool requireFov, bool requireVisible) const {
    if (actor == nullptr || (actor->team != 0 && actor->team != 1)) return nullptr;
    hxActor* found = nullptr;
    float best = maxDistance;
    for (hxActor* member = teams[actor->team].First(); member != nullptr; member = member->teamNode.NextOwner()) {
        if (member == actor || member->IsConcealed() || !Alive(member) || member->physics == nullptr) continue;
        if (excludePlayers && member->IsType(hxPlayer::Type)) continue;
        const float d = (OriginOf(member) - point).Length();
        if (d >= best) continue;
        // It is the teammate that must have the point in its field of view, not the actor.
        if (requireFov && !member->PointInFieldOfView(point)) continue;
        if (requireVisible && !member->PointVisibleFrom(actor->EyePoint(), point, false)) continue;
        best = d;
        found = member;
    }
    return found;
}

// True as soon as one living, unconcealed member of the team has an enemy within enemyRange of
// itself. The actor counts as a member too and is exempt from teamRange, so its own fight is
// enough.
bool wzAIRegistry::TeamEngagedNear(const hxActor* actor, float teamRange, float enemyRange, bool usePvs) const {
    if (actor == nullptr || actor->physics == nullptr || (actor->team != 0 && actor->team != 1)) return false;
    for (hxActor* member = teams[actor->team].First(); member != nullptr; member = member->teamNode.NextOwner()) {
        if (member->IsConcealed() || !Alive(member) || member->physics == nullptr) continue;
        if (member->IsType(hxAI::Type)) {
            hxEntity* memberEnemy = static_cast<const hxAI*>(member)->enemy.ent.GetEntity();
            // An AI without a current enemy is not engaged, however close an enemy may be. Other
            // actors, such as players, skip this block and are judged by the search below alone.
            if (memberEnemy == nullptr) continue;
            if (usePvs) {
                const hxPVSHandle pvs =
                    gameLocal.gamePVS.AllocCurrentPVS(member->PvsAreaList(), member->PvsAreaCount(), PVS_DEFAULT);
                const bool seen = gameLocal.gamePVS.InCurrentPVS(pvs, memberEnemy->PvsAreaList(), memberEnemy->PvsAreaCount());
                // The answer is kept in seen so that the handle is freed before the continue;
                // otherwise every unseen enemy would leave one allocated.
                gameLocal.gamePVS.FreeCurrentPVS(pvs);
                if (!seen) continue;
            }
        }
        if (member != actor && (OriginOf(member) - OriginOf(actor)).Length() > teamRange) continue;
        // The search starts from the member and accepts any enemy it finds, which need not be the
        // one the AI is currently holding.
        if (member->ClosestEnemyWithin(OriginOf(member), enemyRange, true, usePvs) != nullptr) return true;
    }
    return false;
}

void wzAIRegistry::AddAvoid(const hxVec3& origin, float radius, int team) {
    // Makes the list grow 16 spheres at a time. RunFrame does not remove spheres, so those added
    // stay until Clear, which Restore calls as well.
    if (avoids.GetGranularity() != 16) avoids.SetGranularity(16);
    avoids.Append(wzAIAvoidSphere{origin, radius, team});
}

// ---- Shots and thinking -----------------------------------------------------------------------------

void wzAIRegistry::ReactToShot(hxActor* shooter, const hxVec3& start, const hxVec3& dir) {
    // Besides null, this shuts out teams other than 0 and 1, for which 1 - team would index
    // outside the two lists.
    if (shooter == nullptr || (shooter->team != 0 && shooter->team != 1)) return;
    hxLinkNode<hxActor>& others = teams[1 - shooter->team];
    for (hxActor* actor = others.First(); actor != nullptr;) {
        // The reaction may take the AI off its list.
        hxActor* next = actor->teamNode.NextOwner();
        if (actor->IsType(hxAI::Type) && actor->physics != nullptr) {
            // Both keys belong to the AI that may react and not to the shooter, so each AI can
            // have its own reach and sensitivity. The distance is in world units only if dir has
            // unit length.
            const float range = actor->spawnArgs.GetFloat("visRange", "2048");
            const float margin = actor->spawnArgs.GetFloat("shotAtReactionRange", "16");
            const hxBounds near = Grown(actor->physics->WorldBoundsOf(-1), margin);
            // Tests a straight segment against the enlarged box and nothing else: walls are not
            // considered here. With the defaults, a shot passing 10 units beside the AI's box is
            // noticed, provided that it comes within 2048 units of the start.
            if (near.LineIntersection(start, start + dir * range)) {
                static_cast<hxAI*>(actor)->ReactToShot(shooter, start, dir);
            }
        }
        actor = next;
    }
}

bool wzAIRegistry::IsSimpleThink(hxAI* ai) {
    // The queue turns in the registry's frame step, which a multiplayer server never runs: there
    // every AI thinks fully, or only the first in the queue would ever look for an enemy.
    if (ai == nullptr || ai_disableSimpleThink.BoolValue() || !IsActive()) return false;
    // An AI joins at the tail the first time it asks, and again after RunFrame has taken it off
    // the head. With A, B and C asking every frame, A thinks fully in the first, B in the second,
    // C in the third, and then A again.
    if (!ai->registryNode.InList()) ai->registryNode.AddToEnd(thinkQueue);
    // The head of the queue gets false and thus a full think. An AI that finds the queue empty has
    // just become the head, so it thinks fully at once.
    return thinkQueue.First() != ai;
}

// ---- Blocked reachabilities -------------------------------------------------------------------------

void wzAIRegistry::MarkReachBlocked(hxAAS* aas, hxAASReachability* reach, const std::vector<hxEntity*>& blockers) {
    // A reachability that is already disabled is left alone. That keeps it from being entered
    // twice, and one switched off for another reason is not switched on when an entry here ends.
    if (aas == nullptr || reach == nullptr || (reach->travelType & TFL_DISABLED) != 0) return;
    wzAIBlockedReach entry;
    entry.aas = aas;
    entry.reach = reach;
    for (hxEntity* blocker : blockers) {
        if (blocker == nullptr || blocker->physics == nullptr) continue;
        // 2500 is 50 squared: a blocker that is not at rest and moves at 50 units a second or more
        // is not recorded. At 60 the square is 3600, so it is skipped.
        if (!blocker->physics->IsResting() && blocker->physics->LinearVelocityOf(0).LengthSqr() >= 2500.0f) continue;
        entry.blockers.emplace_back(blocker);
        // The two vectors grow together, since StillBlocked looks up handle and origin with the
        // same index.
        entry.blockerOrigins.push_back(blocker->physics->OriginOf(0));
    }
    // With nothing to watch, StillBlocked would end the entry at its first check, so the link is
    // left enabled and no entry is made.
    if (entry.blockers.empty()) return;
    aas->SetReachabilityEnabled(reach, false);
    entry.expireTime = gameLocal.gameTime + AI_BLOCKED_REACH_MSEC;
    blockedReaches.push_back(std::move(entry));
}

// The entries themselves stay in the list, so ReblockAllReaches can afterwards disable the same
// links again.
void wzAIRegistry::UnblockAllReaches() {
    for (wzAIBlockedReach& entry : blockedReaches) entry.aas->SetReachabilityEnabled(entry.reach, true);
}

void wzAIRegistry::ReblockAllReaches() {
    for (wzAIBlockedReach& entry : blockedReaches) entry.aas->SetReachabilityEnabled(entry.reach, false);
}

// A link stays blocked only while its time runs and every recorded blocker stays put. One blocker
// gone, shifted or about to leave is enough to release it, even if others remain.
bool wzAIRegistry::StillBlocked(const wzAIBlockedReach& entry) const {
    // The comparison is strict, so an entry is still good in the frame whose time equals
    // expireTime.
    if (entry.blockers.empty() || entry.expireTime < gameLocal.gameTime) return false;
    for (size_t i = 0; i < entry.blockers.size(); i++) {
        const hxEntity* blocker = entry.blockers[i].GetEntity();
        if (blocker == nullptr || blocker->physics == nullptr) return false;
        const hxVec3& recorded = entry.blockerOrigins[i];
        // 100 is 10 squared, so a blocker may drift up to 10 units from its recorded origin,
        // height included.
        if ((blocker->physics->OriginOf(0) - recorded).LengthSqr() > 100.0f) return false;
        if (blocker->IsType(hxAI::Type)) {
            // An AI that still stands there but has a move destination more than 10 units away is
            // taken to be leaving. Height is ignored: a destination 6 and 9 units off along x and
            // y gives 36 + 81 = 117, which releases the link.
            const hxVec3 d = static_cast<const hxAI*>(blocker)->move.moveDest - recorded;
            if (d.x * d.x + d.y * d.y > 100.0f) return false;
        }
    }
    return true;
}

// ---- The frame step ------------------------------------------------------------------------------------

void wzAIRegistry::ReleaseBlockedReach() {
    hxRenderWorld* world = ai_debugMove.BoolValue() ? gameLocal.renderWorld : nullptr;
    for (size_t i = 0; i < blockedReaches.size(); i++) {
        if (StillBlocked(blockedReaches[i])) {
            if (world != nullptr) DrawBlockedReach(*world, blockedReaches[i]);
            continue;
        }
        // The link is enabled while the entry still exists; erasing it loses the AAS and
        // reachability pointers.
        blockedReaches[i].aas->SetReachabilityEnabled(blockedReaches[i].reach, true);
        blockedReaches.erase(blockedReaches.begin() + static_cast<std::ptrdiff_t>(i));
        // One link is released per call. Stopping also keeps the loop correct, because the erase
        // moves the next entry into index i and the increment would skip it. Further expired
        // entries wait for later frames.
        break;
    }
}

void wzAIRegistry::RunFrame() {
    // Ends the turn of the AI that could think fully. It comes back at the tail when it next calls
    // IsSimpleThink, which is what makes the queue rotate.
    if (hxAI* first = thinkQueue.First()) first->registryNode.Remove();

    if (ai_speeds.BoolValue() && thinkCount > 0) {
        // Ticks per second times 0.001 gives ticks per millisecond: at 3000000000 a second that is
        // 3000000, so a timer holding 6000000 prints as 2.00.
        const double ticksPerMs = (sys != nullptr ? sys->ProcessorSpeedTicks() : 1000.0) * 0.001;
        const auto ms = [ticksPerMs](const hxTimer& timer) { return ticksPerMs > 0.0 ? timer.ClockTicks() / ticksPerMs : 0.0; };
        gameLocal.Printf("ai:%6i  n:%2i s:%2i all:%5.2f t:%5.2f e:%5.2f m:%5.f\n", gameLocal.frameNum, thinkCount,
                         secondCount, ms(thinkTimer), ms(tacticalTimer), ms(enemyTimer), ms(moveTimer));
    }

    ReleaseBlockedReach();

    if (ai_debugHelpers.BoolValue()) {
        for (wzAIHelper* helper = helpers.First(); helper != nullptr; helper = helper->helperNode.NextOwner()) {
            helper->DrawEntityDebug();
        }
        if (hxRenderWorld* world = gameLocal.renderWorld) {
            for (int i = 0; i < avoids.Num(); i++) {
                world->DrawDebugCircle(orangeColor, avoids[i].origin, hxVec3(0, 0, 1), avoids[i].radius, 10, 0, false);
            }
        }
    }

    // Timers and counters are reset after the print and the debug value, so what is shown covers
    // the time since the previous call.
    for (hxTimer* timer : {&thinkTimer, &tacticalTimer, &enemyTimer, &moveTimer}) timer->Clear();
    debugHud.SetValueInt("ai_thinkCount", thinkCount);
    thinkCount = 0;
    secondCount = 0;
}

// ---- Save and restore ----------------------------------------------------------------------------------

void wzAIRegistry::Save(hxSaveGame* savefile) const {
    for (const hxLinkNode<hxActor>& list : teams) {
        // The count goes first, because Restore has no other way to know where the list ends.
        savefile->WriteInt(list.Num());
        for (const hxActor* actor = list.First(); actor != nullptr; actor = actor->teamNode.NextOwner()) {
            savefile->WriteObject(actor);
        }
    }
    for (const auto& team : chatterTimes) {
        for (int32_t time : team) savefile->WriteInt(time);
    }
    savefile->WriteInt(avoids.Num());
    // A sphere takes 12 + 4 + 4 = 20 bytes, the number Restore passes to ReadCount for these
    // records, so a field added here changes that number too.
    for (int i = 0; i < avoids.Num(); i++) {
        savefile->WriteVec3(avoids[i].origin);
        savefile->WriteFloat(avoids[i].radius);
        savefile->WriteInt(avoids[i].team);
    }
    // The think queue's order decides which AI thinks fully each frame. It goes into the record
    // after the avoids, though the record would otherwise end there: without it a loaded game
    // hands out the full thinks in another order from its first frame, and a fight saved halfway
    // goes on differently from the one that was saved.
    savefile->WriteInt(thinkQueue.Num());
    for (const hxAI* ai = thinkQueue.First(); ai != nullptr; ai = ai->registryNode.NextOwner()) savefile->WriteObject(ai);
}

void wzAIRegistry::Restore(hxRestoreGame* savefile) {
    // Starts from an empty state, so a record that turns out to be malformed leaves no half-filled
    // queue or avoid list. The talk times are not in the record and stay at the 0 set here.
    Clear();
    // Nothing is linked until the whole record has been read.
    std::vector<hxActor*> restored[2];
    for (std::vector<hxActor*>& list : restored) {
        const int count = savefile->ReadCount("AI registry team", 4);
        for (int i = 0; i < count && !savefile->Failed(); i++) {
            hxClass* object = nullptr;
            savefile->ReadObject(object);
            // An object that comes back null is passed over, so a list can end up shorter than its
            // count.
            if (object == nullptr) continue;
            // Tested before the static_cast, which does no checking of its own and would treat any
            // other object as an actor.
            if (!object->IsType(hxActor::Type)) {
                savefile->Error("wzAIRegistry::Restore: a team member is not an actor");
                return;
            }
            list.push_back(static_cast<hxActor*>(object));
        }
    }
    // Read into a local array like the rest, so that a failure further on leaves the registry's
    // own times alone.
    int32_t times[2][AI_CHATTER_LINES] = {};
    for (auto& team : times) {
        for (int32_t& time : team) savefile->ReadInt(time);
    }
    const int numAvoids = savefile->ReadCount("AI registry avoids", 20);
    hxList<wzAIAvoidSphere> restoredAvoids;
    restoredAvoids.SetGranularity(16);
    for (int i = 0; i < numAvoids && !savefile->Failed(); i++) {
        wzAIAvoidSphere sphere;
        savefile->ReadVec3(sphere.origin);
        savefile->ReadFloat(sphere.radius);
        savefile->ReadInt(sphere.team);
        restoredAvoids.Append(sphere);
    }
    const int queued = savefile->ReadCount("AI registry think queue", 4);
    std::vector<hxAI*> queue;
    for (int i = 0; i < queued && !savefile->Failed(); i++) {
        hxClass* object = nullptr;
        savefile->ReadObject(object);
        if (object == nullptr) continue;
        if (!object->IsType(hxAI::Type)) {
            savefile->Error("wzAIRegistry::Restore: a queued thinker is not an AI");
            return;
        }
        queue.push_back(static_cast<hxAI*>(object));
    }
    // The last point at which to give up: everything above went into local variables, and from
    // here on the registry itself is changed.
    if (savefile->Failed()) return;
    for (int team = 0; team < 2; team++) {
        // The list an actor was saved in decides where it goes, not its team field. Appending in
        // the order read brings back the order of the list.
        for (hxActor* actor : restored[team]) actor->teamNode.AddToEnd(teams[team]);
    }
    wzDestinationSearch::Forget();
    for (hxAI* ai : queue) {
        // Each AI is taken from any place it may hold and appended in the order read, so the one
        // that was at the head when saving gets the first full think.
        ai->registryNode.Remove();
        ai->registryNode.AddToEnd(thinkQueue);
    }
    for (int team = 0; team < 2; team++) {
        for (int i = 0; i < AI_CHATTER_LINES; i++) chatterTimes[team][i] = times[team][i];
    }
    if (restoredAvoids.Num() > 0) {
        avoids = restoredAvoids;
    } else {
        avoids.Clear();
    }
}
