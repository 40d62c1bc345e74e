// The game frame: one tic of the server's clock. The clock follows the engine's frame counter,
// the clients' PVSs are built, the active entities think, due events run, and the record tells
// the engine what to do after the frame.
#include "baselib/Timer.h"
#include "baselib/geometry/Bounds.h"
#include "baselib/simd/Simd.h"
#include "baselib/text/Str.h"
#include "framework/Common.h"
#include "framework/console/CVar.h"
#include "collision/CollisionModel.h"
#include "framework/BSEManager.h"
#include "matchmod/af/AFEntity.h"
#include "matchmod/entity/ClientEntity.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/ThinkOrder.h"
#include "matchmod/edit/DebugHud.h"
#include "matchmod/mapents/Activator.h"
#include "matchmod/edit/EntitySelector.h"
#include "matchmod/player/Player.h"
#include "matchmod/ai/AAS.h"
#include "matchmod/physics/Clip.h"
#include "matchmod/physics/Physics_Actor.h"
#include "matchmod/physics/Physics_Parametric.h"
#include "matchmod/physics/Physics_Spline.h"
#include "matchmod/script/Event.h"
#include "matchmod/ai/AI.h"
#include "matchmod/ai/AIPredict.h"
#include "matchmod/ai/AI_pathing.h"
#include "matchmod/mapents/ForceField.h"
#include "matchmod/mapents/Trigger.h"
#include "renderer/world/RenderWorld.h"
#include "sound/SoundSystem.h"

#include <cstring>
#include <vector>

namespace {

// Milliseconds of a timer that ran only when one of the timing variables asked for it.
double TimerMs(const hxTimer& timer) { return timer.ClockTicks() > 0.0 ? timer.Milliseconds() : 0.0; }

// Whose view a client's PVS is built from: the player's own camera, else the cinematic camera,
// else the client a spectator follows, else the client's own entity (which the caller knows is
// there).
const hxEntity* ClientViewEntity(const hxGameLocal& game, int client) {
    hxEntity* own = game.entities[client];
    if (own->IsType(hxPlayer::Type)) {
        if (const hxEntity* camera = static_cast<const hxPlayer*>(own)->cameraViewEntity.GetEntity()) return camera;
    }
    if (game.GetCamera() != nullptr) return game.GetCamera();
    return game.FollowedView(own);
}

// Moves the active entity to the front of the list, so that it thinks before the others.
void MoveToFront(hxLinkNode<hxEntity>& list, hxEntity* entity) {
    entity->activeNode.Remove();
    entity->activeNode.InsertBefore(*list.Next());
}

// Whether a member of the entity's bind team (the entity included) moves with physics of a type.
template <typename Test>
bool TeamHasPhysics(const hxEntity* entity, Test&& test) {
    for (const hxEntity* member = entity; member != nullptr; member = member->NextTeamMember()) {
        if (member->physics != nullptr && test(*member->physics)) return true;
    }
    return false;
}

// How long a slow think stays highlighted.
constexpr int DEBUG_THINK_HIGHLIGHT_MSEC = 2000;

}  // namespace

hxVec4 SlowThinkColor(double ms, float limit) {
    if (ms >= 3.0 * double(limit)) return hxVec4(1.0f, 0.0f, 0.0f, 1.0f);
    return hxVec4(1.0f, 2.0f - (float(ms) - limit) / limit, 0.0f, 1.0f);
}

hxGameReturn hxGameLocal::RunFrame(const hxUserCmd* cmds, int tools, bool lastFrame, int serverFrame) {
    hxGameReturn ret;
    std::memset(&ret, 0, sizeof(ret));

    toolsInput = tools;
    isLastFrame = lastFrame;

    // The engine's count of game frames is the call's; a repeated pass of a skipped cinematic
    // runs frames of its own and is not compared again. A negative count is an engine that keeps
    // none (a map's settling frames, a game tic with no network role): nothing to compare, and
    // the frame runs.
    if (serverFrame >= 0 && serverFrame != frameNum) {
        Warning("core and game frame counters are out of sync: %d/%d", serverFrame, frameNum);
        if (frameNum > serverFrame) return ret;
        gameTime += (serverFrame - frameNum) * frameMsec;
        frameNum = serverFrame;
    }

    const bool timing = g_frametime.IntegerValue() != 0;
    const float timeEntities = g_timeEntities.FloatValue();
    hxTimer totalTimer;
    hxTimer thinkTimer;
    hxTimer eventTimer;
    hxTimer miscTimer;
    hxTimer misc2Timer;
    int thinkingCount = 0;

    for (;;) {
        if (timing) {
            totalTimer.Clear();
            thinkTimer.Clear();
            eventTimer.Clear();
            miscTimer.Clear();
            misc2Timer.Clear();
            totalTimer.Start();
        }
        thinkingCount = 0;
        previousTime = gameTime;

        frameNum++;
        gameTime += frameMsec;
        realClientTime = gameTime;
        debugHud.Update();
        gameLogLocal.SyncWithCvar(gameTime);

        // The engine's frame clears the flag; the module's copy of the processor follows here.
        if (com_forceGenericSIMD.IsModified()) hxSIMD::SelectProcessor("game", com_forceGenericSIMD.BoolValue());

        random.RandomInt();

        if (const hxPlayer* local = GetLocalPlayer(); local != nullptr && renderWorld != nullptr)
            renderWorld->StoreRenderView(local->renderView.get());

        common->RunToolsFrame();
        common->SetGuiTime(gameTime);

        frameUserCmds = cmds;

        // Each client's view areas, then one PVS that all the clients see together.
        int viewAreas[MAX_CLIENTS][hxPVS::MAX_VIEW_AREAS];
        int viewAreaCounts[MAX_CLIENTS] = {};
        for (int i = 0; i < numClients; i++) {
            if (entities[i] == nullptr) continue;
            const hxBounds viewBounds = ClientViewEntity(*this, i)->PhysicsWorldBounds();
            viewAreaCounts[i] = gamePVS.AreasOfBounds(viewBounds, viewAreas[i], hxPVS::MAX_VIEW_AREAS);
            clientPVS[i] = gamePVS.AllocCurrentPVS(viewAreas[i], viewAreaCounts[i], PVS_DEFAULT);
        }
        playerPVS = hxPVSHandle{};
        freePlayerPVS = false;
        auto mergeIntoPlayerPVS = [this](hxPVSHandle other) {
            const hxPVSHandle merged = gamePVS.MergeCurrentPVS(playerPVS, other);
            if (freePlayerPVS) gamePVS.FreeCurrentPVS(playerPVS);
            playerPVS = merged;
            freePlayerPVS = true;
        };
        for (int i = 0; i < numClients; i++) {
            if (entities[i] == nullptr) continue;
            if (playerPVS.index < 0) {
                playerPVS = clientPVS[i];
                freePlayerPVS = false;
            } else {
                mergeIntoPlayerPVS(clientPVS[i]);
            }
            portalSkyVisible = CheckPortalSkyVisible(entities[i]);
            if (portalSkyVisible && portalSkyEntity != nullptr) {
                const hxPVSHandle sky = gamePVS.AllocViewPVS(portalSkyEntity->PhysicsWorldBounds());
                mergeIntoPlayerPVS(sky);
                gamePVS.FreeCurrentPVS(sky);
            }
            // Where the players could walk to: the areas joined to theirs through open portals.
            const hxPVSHandle connected =
                gamePVS.AllocCurrentPVS(viewAreas[i], viewAreaCounts[i], PVS_REACHABLE_AREAS);
            if (playerConnectedAreas.index < 0) {
                playerConnectedAreas = connected;
            } else {
                const hxPVSHandle merged = gamePVS.MergeCurrentPVS(playerConnectedAreas, connected);
                gamePVS.FreeCurrentPVS(playerConnectedAreas);
                gamePVS.FreeCurrentPVS(connected);
                playerConnectedAreas = merged;
            }
        }

        // The events that fell due reach the clients before the thinks post the frame's own.
        if (isServer) ServerProcessEntityNetworkEventQueue();

        // A gravity of 0 would leave bodies without a down.
        hxCVar& gravityVar = isMultiplayer ? g_mp_gravity : g_gravity;
        if (gravityVar.IsModified()) {
            if (gravityVar.FloatValue() == 0.0f) gravityVar.SetFloat(1.0f);
            gravity.Set(0.0f, 0.0f, -gravityVar.FloatValue());
            gravityVar.ClearModified();
            for (hxEntity* e = spawnedEntities.First(); e != nullptr; e = e->spawnNode.NextOwner()) {
                if (e->IsType(hxAFEntity_Generic::Type) && e->physics != nullptr) e->physics->AssignGravity(gravity);
            }
            wzJumpPad::AimAllAgain();
        }

        if (isLastFrame && bse != nullptr) bse->StartFrame();

        // The misc timings are the two sorting and bookkeeping stretches around the thinks.
        if (timing) miscTimer.Start();
        SortActiveEntities();

        // The AI registry's work is single-player only, but for its blocked links: a server's
        // monsters block them too, and a link that never came back would end every route through it.
        if (wzAIRegistry::IsActive()) {
            aiRegistry.RunFrame();
        } else {
            aiRegistry.ReleaseBlockedReach();
        }
        if (timing) miscTimer.Stop();

        if (timing) thinkTimer.Start();
        const bool frozen = g_cinematic.BoolValue() && inCinematic;
        // The think may take the entity off the list.
        const auto think = [&](hxEntity* entity) __attribute__((always_inline)) {
            if (frozen && !entity->cinematic) {
                // Only its physics' time keeps up with the game.
                entity->physics->SyncToTime(gameTime);
                return;
            }
            currentThinkingEntity = entity;
            if (timeEntities != 0.0f) {
                hxTimer entityTimer;
                // The think may remove the entity: only one that is still there is reported.
                const hxEntityHandle thinking(entity);
                entityTimer.Start();
                entity->FrameUpdate();
                entityTimer.Stop();
                const double ms = entityTimer.Milliseconds();
                if (ms >= timeEntities && thinking.GetEntity() == entity) {
                    const hxVec3 origin =
                        entity->physics != nullptr ? entity->physics->OriginOf(0) : hxVec3(0.0f, 0.0f, 0.0f);
                    char place[96];
                    hxStr::snPrintf(place, sizeof(place), "%.2f %.2f %.2f", origin.x, origin.y, origin.z);
                    Printf("%d: entity '%s' [%s]: %.1f ms\n", gameTime, entity->NameText(), place, ms);
                    entity->debugThinkUntil = gameTime + DEBUG_THINK_HIGHLIGHT_MSEC;
                    entity->debugThinkColor = SlowThinkColor(ms, timeEntities);
                }
                if (thinking.GetEntity() == entity && entity->debugThinkUntil > gameTime) DrawSlowThink(entity);
            } else {
                entity->FrameUpdate();
            }
            currentThinkingEntity = nullptr;
            thinkingCount++;
        };
        if (!frozen && timeEntities == 0.0f) {
            // The usual frame, with nothing to test an entity for. Nothing runs between two
            // thinks, so the thinking entity is cleared once, after the last: a store fewer an
            // entity in a walk whose stores wait on cold lines.
            thinkOrder.WalkByClass(activeEntities, [&](hxEntity* entity) __attribute__((always_inline)) {
                currentThinkingEntity = entity;
                entity->FrameUpdate();
                thinkingCount++;
            });
            currentThinkingEntity = nullptr;
        } else {
            thinkOrder.Walk(activeEntities, think);
        }
        if (timing) thinkTimer.Stop();

        if (timing) misc2Timer.Start();
        RunPendingFrontMoves();
        SweepInactiveEntities();
        // On a server the client entities step once an engine frame, in its last game frame.
        if (isLastFrame) RunClientEntityFrames();

        if (timing) misc2Timer.Stop();

        if (timing) eventTimer.Start();
        hxEvent::ServiceEvents();
        if (isLastFrame && bse != nullptr) bse->EndFrame();
        if (isMultiplayer && isServer) multiplayerGame.RunFrame();
        if (isMultiplayer) multiplayerGame.ranAFrame = true;
        if (timing) eventTimer.Stop();

        FreePlayerPVS();

        if (timing) {
            totalTimer.Stop();
            Printf("game %d: all:%.1f th:%.1f ev:%.1f %d ents \n", gameTime, TimerMs(totalTimer), TimerMs(thinkTimer),
                   TimerMs(eventTimer), thinkingCount);
        }
        ret.sessionCommand[0] = '\0';
        ret.consistencyHash = 0;

        if (sessionCommand.Length() > 0) {
            hxStr::Copynz(ret.sessionCommand, sessionCommand.Text(), sizeof(ret.sessionCommand));
            sessionCommand.SetEmpty();
            break;
        }
        if (skipCinematic && cinematicMaxSkipTime < gameTime) {
            Warning("Exceeded maximum cinematic skip length.  Cinematic may be looping infinitely.");
            skipCinematic = false;
            break;
        }
        if (g_frametime.IntegerValue() > 1) Printf("misc:%.1f misc2:%.1f\n", TimerMs(miscTimer), TimerMs(misc2Timer));
        // A pass that ends the loop for the session's command or a cinematic skip past its limit
        // is not recorded: the map changes or the skip stops there.
        debugHud.EndFrame();
        gameLogLocal.RunFrame();
        if (!(skipCinematic && (inCinematic || gameTime < cinematicStopTime))) break;
    }

    ret.syncNextGameFrame = skipCinematic;
    if (skipCinematic) {
        if (soundSystem != nullptr) {
            soundSystem->StopAllEmitterSounds();
            soundSystem->SetMute(false);
        }
        skipCinematic = false;
    }

    RunDebugInfo();

    // Items see a change of the variable during exactly one frame.
    g_simpleItems.ClearModified();
    return ret;
}

void hxGameLocal::RepeaterRunFrame(const hxPlayerViewPoint* viewPoints, bool, int serverFrame) {
    UpdateViewerViews(viewPoints);
    if (serverFrame == frameNum) {
        if (repeaterFrameOffset != 0) Warning("repeater in sync with game frame at %d", frameNum);
        repeaterFrameOffset = 0;
    } else if (serverFrame - frameNum != repeaterFrameOffset) {
        if (frameNum != 0) Warning("repeater frame and game frame out of sync: %d/%d", serverFrame, frameNum);
        repeaterFrameOffset = serverFrame - frameNum;
    }
}

void hxGameLocal::SweepInactiveEntities() {
    if (numEntitiesToDeactivate == 0) return;
    for (hxLinkNode<hxEntity>* node = activeEntities.Next(); node != &activeEntities;) {
        hxLinkNode<hxEntity>* next = node->Next();
        if (node->Owner()->thinkFlags == 0) node->Remove();
        node = next;
    }
    numEntitiesToDeactivate = 0;
}

void hxGameLocal::MoveToFrontOfActive(hxEntity* entity) {
    if (entity == nullptr) return;
    if (currentThinkingEntity != nullptr) {
        pendingFrontMoves.Append(hxEntityHandle(entity));
        return;
    }
    // Only an entity that thinks has a place in the order; a front move does not start it.
    if (entity->activeNode.InList()) MoveToFront(activeEntities, entity);
}

void hxGameLocal::RunPendingFrontMoves() {
    for (int i = 0; i < pendingFrontMoves.Num(); i++) {
        hxEntity* entity = pendingFrontMoves[i].GetEntity();
        if (entity != nullptr && entity->activeNode.InList()) MoveToFront(activeEntities, entity);
    }
    pendingFrontMoves.Clear();
}

void hxGameLocal::SortActiveEntities() {
    // Masters think before what is bound to them: each one up a bind chain moves to the front,
    // so the one moved last (the top master) thinks first.
    if (sortBindTeams) {
        for (hxLinkNode<hxEntity>* node = activeEntities.Next(); node != &activeEntities;) {
            hxEntity* entity = node->Owner();
            node = node->Next();
            for (hxEntity* master = entity->AttachMaster(); master != nullptr; master = master->AttachMaster()) {
                if (!master->activeNode.InList()) continue;
                if (node == &master->activeNode) node = node->Next();
                MoveToFront(activeEntities, master);
            }
        }
    }
    if (sortBindTeams) {
        for (hxLinkNode<hxEntity>* node = activeEntities.Next(); node != &activeEntities;) {
            hxEntity* entity = node->Owner();
            node = node->Next();
            if (entity->TeamMaster() == entity) MoveToFront(activeEntities, entity);
        }
    }
    // Pushers move before what they push: actors' teams first, then, in front of them, movers'.
    if (sortPushers) {
        auto moveTeams = [this](auto&& test) {
            for (hxLinkNode<hxEntity>* node = activeEntities.Next(); node != &activeEntities;) {
                hxEntity* entity = node->Owner();
                node = node->Next();
                const hxEntity* master = entity->TeamMaster();
                if (master != nullptr && master != entity) continue;
                if (TeamHasPhysics(entity, test)) MoveToFront(activeEntities, entity);
            }
        };
        moveTeams([](const hxPhysics& p) { return p.IsType(hxPhysics_Actor::Type); });
        moveTeams([](const hxPhysics& p) {
            return p.IsType(hxPhysics_Parametric::Type) || p.IsType(wzPhysics_Spline::Type);
        });
    }
    sortBindTeams = false;
    sortPushers = false;
}

// A slow thinker's debug view, near the local player, in the colour its think time gave it.
void hxGameLocal::DrawSlowThink(hxEntity* entity) {
    const hxPlayer* player = GetLocalPlayer();
    if (player == nullptr || player->physics == nullptr) return;
    const hxVec3 origin = player->physics->OriginOf(0);
    const hxBounds textArea(origin - hxVec3(128.0f, 128.0f, 128.0f), origin + hxVec3(128.0f, 128.0f, 128.0f));
    entity->DrawEntityDebug(nullptr, &textArea, &entity->debugThinkColor);
}

bool hxGameLocal::CheckPortalSkyVisible(const hxEntity* viewer) const {
    // The area list is kept up to date on use, which is no change of the entity's own.
    auto* entity = const_cast<hxEntity*>(viewer);
    if (portalSkyEntity == nullptr || entity == nullptr || renderWorld == nullptr || entity->physics == nullptr)
        return false;
    const int areas = renderWorld->NumAreas();
    if (areas <= 0) return false;
    std::vector<uint8_t> seen(size_t(areas), 0);
    const int count = entity->PvsAreaCount();
    const int* list = entity->PvsAreaList();
    for (int i = 0; i < count; i++) renderWorld->FindAreaVisibility(entity->physics->OriginOf(0), list[i], seen.data());
    for (int area = 0; area < areas; area++)
        if (seen[size_t(area)] != 0 && renderWorld->IsAreaConnectedToSky(area)) return true;
    return false;
}

// The first clip world's collision rows of the debug drawing: its models near the eye, and its
// trace counters printed or published, then started afresh for the next frame.
void hxGameLocal::RunClipStatistics() {
    hxClip* clip = GetEntityClipWorld(nullptr);
    if (clip == nullptr) return;
    const hxPlayer* player = GetLocalPlayer();
    const int showModels = g_showCollisionModels.IntegerValue();
    if (player != nullptr && (showModels == 1 || showModels == 2)) {
        clip->DrawModelsNear(player->EyePoint(), g_maxShowDistance.FloatValue(),
                             pm_thirdPerson.BoolValue() ? nullptr : player, showModels == 2 ? &hxPlayer::Type : nullptr);
    }
    if (player != nullptr && g_showCollisionTraces.IntegerValue() != 0) clip->PrintStatistics();
    if (player != nullptr && g_showDebugHud.IntegerValue() == 2) clip->PublishStatistics();
    clip->ResetStatistics();
}

void hxGameLocal::RunDebugInfo() {
    const hxPlayer* player = GetLocalPlayer();
    if (player == nullptr) {
        // Nobody looks, but the trace counters still start afresh every frame.
        RunClipStatistics();
        return;
    }
    const hxVec3 origin = player->physics != nullptr ? player->physics->OriginOf(0) : hxVec3(0.0f, 0.0f, 0.0f);
    DrawEntityInfo();
    if (g_showActiveEntities.IntegerValue() != 0 && renderWorld != nullptr) {
        for (hxLinkNode<hxEntity>* node = activeEntities.Next(); node != &activeEntities; node = node->Next()) {
            const hxEntity* entity = node->Owner();
            hxBounds bounds = entity->physics->LocalBoundsOf(-1);
            if (bounds[0].x >= bounds[1].x || bounds[0].y >= bounds[1].y || bounds[0].z >= bounds[1].z) {
                bounds = hxBounds(hxVec3(-8.0f, -8.0f, -8.0f), hxVec3(8.0f, 8.0f, 8.0f));
            }
            renderWorld->DrawDebugBounds(entity->HasFlag(EF_IS_DORMANT) ? yellowColor : greenColor, bounds,
                                         entity->physics->OriginOf(0), 0, false);
        }
    }
    if (cl_showEntityInfo.IntegerValue() != 0) {
        for (hxLinkNode<wzClientEntity>* node = clientSpawnedEntities.Next(); node != &clientSpawnedEntities;
             node = node->Next()) {
            node->Owner()->DrawDebug();
        }
    }
    if (g_showTargets.IntegerValue() != 0) DrawTargetLinks(origin, player->viewAngles.ToMat3());
    if (g_showTriggers.IntegerValue() != 0) hxTrigger::DrawDebugInfo();
    if (ai_showPaths.IntegerValue() != 0) hxPathCorner::DrawPaths();
    if (g_editEntityMode.IntegerValue() != 0 && isMultiplayer) {
        g_editEntityMode.SetInteger(0);
        Printf("Not allowed in multiplayer.\n");
    } else if (g_editEntityMode.IntegerValue() != 0) {
        EntitySelector().DisplayEntities();
    }
    if (g_showCollisionWorld.IntegerValue() != 0 && collisionModelManager != nullptr) {
        if (const hxClip* clip = GetEntityClipWorld(nullptr); clip != nullptr && clip->WorldModel() != nullptr) {
            collisionModelManager->DrawModel(clip->WorldModel(), hxVec3(0.0f, 0.0f, 0.0f), hxMat3::IDENTITY, origin,
                                             hxMat3::IDENTITY, g_maxShowDistance.FloatValue());
        }
    }
    if (g_showPVS.IntegerValue() != 0) {
        gamePVS.DrawPointPVS(origin,
                             g_showPVS.IntegerValue() == 2 ? PVS_IGNORE_PORTAL_STATE : PVS_DEFAULT);
    }
    RunClipStatistics();
    if (hxAAS* aas = GetAAS(aas_test.IntegerValue()); aas != nullptr && aas->HasFile() && player->physics != nullptr) {
        aas->DebugTest(player->physics->OriginOf(0));
        if (ai_testPredictPath.BoolValue()) {
            // A second's walk at 100 units a second along the player's yaw, drawn as it is predicted.
            const hxVec3 velocity = hxAngles(0.0f, player->viewAngles.yaw, 0.0f).ToForward() * 100.0f;
            hxMovePrediction prediction;
            hxAI::PredictMovePath(player, aas, player->physics->OriginOf(0), velocity, 1000, 100,
                                  MOVESTOP_BLOCKED | MOVESTOP_LEDGE | MOVESTOP_OBSTACLE, prediction);
        }
    }
    // The value 3 asks every navigation set, not only the tested one.
    const bool allAreas = aas_showAreas.IntegerValue() == 3;
    const bool allProblems = aas_showProblemAreas.IntegerValue() == 3;
    if ((allAreas || allProblems) && player->physics != nullptr) {
        for (int i = 0; i < NumAAS(); i++) {
            hxAAS* aas = GetAAS(i);
            if (aas == nullptr || !aas->HasFile()) continue;
            if (allAreas) aas->DebugShowAreas(player->physics->OriginOf(0), 0);
            if (allProblems) aas->DebugShowAreas(player->physics->OriginOf(0), 1);
        }
    }
    if (ai_showObstacleAvoidance.IntegerValue() == 2 && player->physics != nullptr) {
        const hxVec3 origin = player->physics->OriginOf(0);
        wzObstacleRoute route;
        hxAI::RouteAroundObstacles(player->physics, GetAAS(0), nullptr, origin, origin + player->viewAxis[0] * 200.0f,
                                   route);
    }
    // The collision models' own timing harness and drawing follow the player's eye.
    if (collisionModelManager != nullptr) collisionModelManager->DebugOutput(player->EyePoint(), player->viewAxis);
    if (g_showPlayback.IntegerValue() != 0) {
        if (hxGameEdit* edit = GameEditLocal(); edit != nullptr) edit->DrawCurrentPlayback();
    }
    if (hxClip* clip = GetEntityClipWorld(nullptr)) {
        if (g_showClipSectors.IntegerValue() != 0) clip->DrawClipSectors();
        if (g_showAreaClipSectors.FloatValue() != 0.0f) clip->DrawClipModels(g_showAreaClipSectors.FloatValue());
    }
}

void hxGameLocal::DrawEntityInfo() {
    const hxPlayer* player = GetLocalPlayer();
    if (player == nullptr || player->physics == nullptr || g_showEntityInfo.IntegerValue() == 0) return;
    const hxVec3 origin = player->physics->OriginOf(0);
    const hxBounds area(origin - hxVec3(512.0f, 512.0f, 512.0f), origin + hxVec3(512.0f, 512.0f, 512.0f));
    const hxBounds textArea(origin - hxVec3(128.0f, 128.0f, 128.0f), origin + hxVec3(128.0f, 128.0f, 128.0f));
    for (hxLinkNode<hxEntity>* node = spawnedEntities.Next(); node != &spawnedEntities; node = node->Next()) {
        hxEntity* entity = node->Owner();
        if (entity != world) entity->DrawEntityDebug(&area, &textArea);
    }
}

void hxGameLocal::DrawTargetLinks(const hxVec3& origin, const hxMat3& textAxis) {
    if (renderWorld == nullptr) return;
    constexpr float REACH = 512.0f;
    constexpr float TEXT_REACH = 128.0f;
    const hxVec4 hiddenGrey(0.75f, 0.75f, 0.75f, 1.0f);
    const hxVec3 zero(0.0f, 0.0f, 0.0f);
    const hxBounds targetBox(hxVec3(-4.0f, -4.0f, -4.0f), hxVec3(4.0f, 4.0f, 4.0f));
    for (hxLinkNode<hxEntity>* node = spawnedEntities.Next(); node != &spawnedEntities; node = node->Next()) {
        const hxEntity* entity = node->Owner();
        const hxBounds own = entity->PhysicsWorldBounds();
        hxBounds all = own;
        for (int i = 0; i < entity->targets.Num(); i++) {
            if (const hxEntity* target = entity->targets[i].GetEntity()) all.AddBounds(target->PhysicsWorldBounds());
        }
        const float distance = all.ShortestDistance(origin);
        if (distance >= REACH) continue;
        // Fainter with distance, alpha included.
        const float fade = (REACH - distance) / REACH;
        renderWorld->DrawDebugBounds((entity->IsConcealed() ? hiddenGrey : orangeColor) * fade, own, zero, 0, false);
        if (distance < TEXT_REACH) {
            const hxVec3 centre = own.GetCenter();
            const hxVec3 down = textAxis[2] * -5.0f;
            renderWorld->DrawDebugText(entity->NameText(), centre, 0.1f, whiteColor * fade, textAxis, 1, 0, false);
            renderWorld->DrawDebugText(entity->GetClassname(), centre + down, 0.1f, whiteColor * fade, textAxis, 1, 0,
                                       false);
            char number[16];
            hxStr::snPrintf(number, sizeof(number), "#%d", entity->entityNumber);
            renderWorld->DrawDebugText(number, centre + down * 2.0f, 0.1f, whiteColor * fade, textAxis, 1, 0, false);
        }
        for (int i = 0; i < entity->targets.Num(); i++) {
            const hxEntity* target = entity->targets[i].GetEntity();
            if (target == nullptr) continue;
            const hxVec3 to = target->physics->OriginOf(0);
            renderWorld->DrawDebugArrow(yellowColor * fade, own.GetCenter(), to, 10, 0);
            renderWorld->DrawDebugBounds(greenColor * fade, targetBox, to, 0, false);
        }
    }
}
