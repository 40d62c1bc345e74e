// The AI's movers, one per move type, and the per-frame dispatch that picks among them: the
// static turn in place, the walk by the legs animation, flight by velocity, the ground slide, the
// dead settle and the recorded playback, with the flight steering steps they share.
#include "baselib/math/Math.h"
#include "framework/decl/DeclPlayback.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AI.h"
#include "matchmod/ai/AIPredict.h"
#include "matchmod/ai/ObstacleTracker.h"
#include "matchmod/mapents/Moveable.h"
#include "renderer/world/RenderWorld.h"

#include <algorithm>
#include <cmath>

namespace {

const hxVec4 COLOR_RED(1.0f, 0.0f, 0.0f, 1.0f);
const hxVec4 COLOR_GREEN(0.0f, 1.0f, 0.0f, 1.0f);
const hxVec4 COLOR_BLUE(0.0f, 0.0f, 1.0f, 1.0f);
const hxVec4 COLOR_YELLOW(1.0f, 1.0f, 0.0f, 1.0f);
const hxVec4 COLOR_MAGENTA(1.0f, 0.0f, 1.0f, 1.0f);
const hxVec4 COLOR_CYAN(0.0f, 1.0f, 1.0f, 1.0f);
const hxVec4 COLOR_ORANGE(1.0f, 0.5f, 0.0f, 1.0f);

// The contents of the move prediction's traces: solid, body and the monster clip.
constexpr int FLY_TRACE_MASK = 0x111;
// The physics' move result of a step that stayed blocked after its slide attempts.
constexpr int MOVE_RESULT_BLOCKED = 2;
// Longest goal-height correction of one frame.
constexpr float FLY_HEIGHT_STEP_MAX = 1024.0f;

// The frame's length in seconds, 0.016 for a frame of 16 ms. The flight steps multiply by it so
// that their rates are per second and do not depend on the frame rate.
float FrameSeconds() { return static_cast<float>(gameLocal.frameMsec) * 0.001f; }

hxRenderWorld* DebugWorld() { return gameLocal.renderWorld; }

// The commands that keep the AI in place; the walk and the slide forget their last move origin
// under them.
bool IsFaceOrNone(int command) {
    return command == MOVE_NONE || command == MOVE_FACE_ENEMY || command == MOVE_FACE_ENTITY;
}

// An exact comparison without tolerance: the smallest shift counts as movement and makes the
// movers check triggers.
bool OriginMoved(const hxVec3& a, const hxVec3& b) { return a.x != b.x || a.y != b.y || a.z != b.z; }

// "alwaysBob" is read anew each time: a script may set it between frames.
bool AlwaysBob(const hxDict& spawnArgs) {
    // A missing key and text that does not start with a number both count as off, since atoi gives
    // 0 for such text.
    const hxKeyValue* kv = spawnArgs.FindKey("alwaysBob");
    return kv != nullptr && atoi(kv->Value().Text()) != 0;
}

}  // namespace

const char* AI_MoveCommandName(int command);

// Debug output needs a living AI and the given variable switched on. An empty filter string lets
// every AI through; otherwise the whole name has to match, upper and lower case alike.
bool hxAI::DebugFilter(const hxCVar& var) const {
    if (health <= 0 || !var.BoolValue()) return false;
    const char* filter = ai_debugFilterString.StringValue();
    return filter == nullptr || filter[0] == '\0' || hxStr::CompareNoCase(filter, NameText()) == 0;
}

// =============================================================================================
// Dispatch
// =============================================================================================

void hxAI::Move() {
    // Read once, so that the timer's Start and Stop stay paired even if the variable changes while
    // the mover runs.
    const bool timing = ai_speeds.BoolValue();
    if (timing) aiRegistry.moveTimer.Start();
    switch (move.moveType) {
        case MOVETYPE_DEAD: DeadMove(); break;
        case MOVETYPE_ANIM:
            // Walkers steer round what moved since the last batch.
            obstacleTracker.UpdatePending();
            AnimMove();
            break;
        case MOVETYPE_SLIDE: SlideMove(); break;
        case MOVETYPE_FLY: FlyMove(); break;
        case MOVETYPE_STATIC: StaticMove(); break;
        case MOVETYPE_PLAYBACK: PlaybackMove(); break;
        case MOVETYPE_VEHICLE: MoveCustom(); break;
        default: break;
    }
    // A recorded aim steps with the movement frame whatever the mover, so its script state ends.
    if (playbackAim.IsRunning()) {
        // The sample is only a place for Advance to write to; nothing here reads it afterwards.
        wzPlaybackFrame sample{};
        playbackAim.Advance(this, sample);
    }
    if (timing) aiRegistry.moveTimer.Stop();
}

namespace {

// The yellow line of the way the AI faces, from its eye point.
void DrawFacingLine(hxAI& ai) {
    hxRenderWorld* world = DebugWorld();
    if (world == nullptr) return;
    const hxVec3 eye = ai.EyePoint();
    // The view axis is relative to gravity, so its forward row is turned by the gravity axis to
    // get a world direction, drawn 16 units long.
    world->DrawDebugLine(COLOR_YELLOW, eye, eye + (ai.viewAxis[0] * ai.physicsObj.GravityAxis()) * 16.0f,
                         gameLocal.frameMsec, true);
}

// A blocker that gives way: a moveable whose physics can be pushed.
hxEntity* KickableBlocker(hxPhysics_Monster& physics) {
    // Null covers every case in which there is nothing to kick: no blocker, one that is not a
    // moveable, or one whose physics is absent or cannot be pushed. The movers can therefore use
    // the result as their whole test.
    hxEntity* blocker = physics.LastBlocker();
    if (blocker == nullptr || !blocker->IsType(hxMoveable::Type)) return nullptr;
    if (blocker->physics == nullptr || !blocker->physics->CanBePushed()) return nullptr;
    return blocker;
}

}  // namespace

// =============================================================================================
// Static move
// =============================================================================================

void hxAI::StaticMove() {
    if (aifl.dead) return;
    hxEntity* enemyEntity = enemy.ent.GetEntity();
    hxEntity* goal = move.goalEntity.GetEntity();
    // A facing command whose enemy or entity is gone falls through to the last branch and faces
    // moveDest. Only MOVE_NONE leaves the ideal yaw untouched.
    if ((move.command == MOVE_FACE_ENEMY || move.command == MOVE_TO_ENEMY) && enemyEntity != nullptr) {
        FacePoint(enemy.lastKnownPosition);
    } else if (move.command == MOVE_FACE_ENTITY && goal != nullptr && goal->physics != nullptr) {
        FacePoint(goal->physics->OriginOf(0));
    } else if (move.command != MOVE_NONE) {
        FacePoint(move.moveDest);
    }
    Turn();
    physicsObj.AssignForceDeltaMove(true);
    RunPhysicsStep();
    // A static AI never counts as standing on ground, whatever the physics step found.
    move.fl.onGround = false;

    if (DebugFilter(ai_debugMove) && DebugWorld() != nullptr) {
        const int frame = gameLocal.frameMsec;
        const hxVec3 origin = physicsObj.OriginOf(0);
        DebugWorld()->DrawDebugBounds(COLOR_MAGENTA, physicsObj.LocalBoundsOf(-1), origin, frame, false);
        DebugWorld()->DrawDebugLine(COLOR_BLUE, origin, move.moveDest, frame, true);
        DrawFacingLine(*this);
    }
}

// =============================================================================================
// Animation delta and the walk
// =============================================================================================

void hxAI::MoveDeltaFromAnim(const hxMat3& oldAxis, const hxMat3& newAxis, hxVec3& delta) const {
    hxVec3 d(0.0f, 0.0f, 0.0f);
    // Asks for the movement between the last frame's time and now, so consecutive frames join
    // without a gap or an overlap. The result is in the model's own space and is turned by the
    // axis after the turn.
    animator.MovementDelta(gameLocal.gameTime - gameLocal.frameMsec, gameLocal.gameTime, d);
    delta = newAxis[0] * d.x + newAxis[1] * d.y + newAxis[2] * d.z;
    if (modelOffset.x != 0.0f || modelOffset.y != 0.0f || modelOffset.z != 0.0f) {
        // Turning pivots about the offset point rather than the origin.
        delta += modelOffset * oldAxis - modelOffset * newAxis;
    }
    delta = delta * physicsObj.GravityAxis();
}

// The default walk: settle the goal and seek points for the command, turn, take a delta from the
// slide timing or the animation, then step the physics. ai_useWZMasterMove hands the whole frame
// to MasterMove instead, before any state is touched.
void hxAI::AnimMove() {
    if (ai_useWZMasterMove.BoolValue()) {
        MasterMove();
        return;
    }
    const hxVec3 oldOrigin = physicsObj.OriginOf(0);
    const hxMat3 oldAxis = viewAxis;
    // The handle describes this frame only, so the last frame's obstacle is forgotten before
    // avoidance runs.
    move.obstacle = hxEntityHandle();
    if (IsFaceOrNone(move.command)) move.lastMoveOrigin.Zero();

    hxEntity* enemyEntity = enemy.ent.GetEntity();
    hxEntity* goal = move.goalEntity.GetEntity();
    if (move.command == MOVE_FACE_ENEMY) {
        if (enemyEntity != nullptr) {
            FacePoint(enemy.lastKnownPosition);
            // The AI's own position becomes both goal and seek point. The distance to seek is then
            // zero, and an animation moving along the path gives no step while the AI just faces
            // its target.
            move.pathGoalPos = oldOrigin;
            move.seekPos.pos = oldOrigin;
        }
    } else if (move.command == MOVE_FACE_ENTITY) {
        if (goal != nullptr && goal->physics != nullptr) {
            FacePoint(goal->physics->OriginOf(0));
            move.pathGoalPos = oldOrigin;
            move.seekPos.pos = oldOrigin;
        }
    } else if (move.command != MOVE_NONE) {
        if (ReachedPos(move.moveDest, move.command, move.range)) {
            HaltMove(MOVE_STATUS_DONE);
        } else {
            move.status = MOVE_STATUS_MOVING;
            // An AI in simple thinking skips the path and obstacle work and goes on toward the
            // seek point it already has.
            if (!aifl.simpleThink) {
                const hxAASReachability* reach = nullptr;
                if (ComputeSeekPos(move.pathGoalPos, &reach)) {
                    // Wandering goes straight for the path's goal. Other moves pass through
                    // obstacle avoidance, which gets the goal and the reachability and fills in
                    // the seek point.
                    if (move.command == MOVE_WANDER) {
                        move.seekPos.pos = move.pathGoalPos;
                    } else {
                        CheckObstacleAvoidance(move.pathGoalPos, move.seekPos.pos, reach);
                    }
                    FacePointDirectional(move.seekPos.pos);
                }
            }
        }
    }
    Turn();

    const hxVec3 toSeek = move.seekPos.pos - oldOrigin;
    const float seekDist = toSeek.Length();
    hxVec3 delta(0.0f, 0.0f, 0.0f);
    if (move.command == MOVE_SLIDE_TO_POSITION) {
        const int end = move.startTime + move.duration;
        if (gameLocal.gameTime < end) {
            // moveDir works as a velocity per second: the point for now lies as far before the
            // destination as the remaining time covers. With moveDir (100, 0, 0) and 500 ms left
            // it is 50 units short of moveDest. Aiming at this point each frame makes up for a
            // step that fell behind.
            move.pathGoalPos = move.moveDest - move.moveDir * (static_cast<float>(end - gameLocal.gameTime) * 0.001f);
            delta = hxVec3(move.pathGoalPos.x - oldOrigin.x, move.pathGoalPos.y - oldOrigin.y, 0.0f);
        } else {
            // Once the time is up, the last step covers whatever is left horizontally, and
            // movement goes back to the animation before the move is closed.
            delta = hxVec3(move.moveDest.x - oldOrigin.x, move.moveDest.y - oldOrigin.y, 0.0f);
            move.fl.animMove = true;
            move.fl.animMoveAlongPath = false;
            HaltMove(MOVE_STATUS_DONE);
        }
    } else if (move.fl.animMove) {
        MoveDeltaFromAnim(oldAxis, viewAxis, delta);
    } else if (move.fl.animMoveAlongPath) {
        hxVec3 d;
        MoveDeltaFromAnim(oldAxis, viewAxis, d);
        // Only the length of the animation's movement is used; the direction comes from the seek
        // point. At a distance of zero the direction stays a zero vector, so there is neither a
        // division by zero nor a step.
        hxVec3 dir = toSeek;
        if (seekDist > 0.0f) dir = toSeek * (1.0f / seekDist);
        delta = dir * d.Length();
    }
    // Keeps a step from overshooting: one of 5 units with 3 left becomes the 3 units to the seek
    // point. MOVE_TO_ENEMY and the commands ordered before it are not cut.
    if (move.command > MOVE_TO_ENEMY && delta.Length() > seekDist) delta = toSeek;

    physicsObj.AssignDelta(delta);
    physicsObj.AssignForceDeltaMove(move.fl.animateZ);
    RunPhysicsStep();
    if (hxEntity* blocker = KickableBlocker(physicsObj)) KickObstacles(viewAxis[0], move.kickForce, blocker);
    move.fl.onGround = physicsObj.OnGround();
    const hxVec3 newOrigin = physicsObj.OriginOf(0);
    if (OriginMoved(newOrigin, oldOrigin)) FireTouchedTriggers();

    if (DebugFilter(ai_debugMove) && DebugWorld() != nullptr) {
        hxRenderWorld* world = DebugWorld();
        const int frame = gameLocal.frameMsec;
        const hxVec4& color = team == 0 ? COLOR_GREEN : COLOR_RED;
        const hxBounds& bounds = physicsObj.LocalBoundsOf(-1);
        world->DrawDebugLine(COLOR_CYAN, oldOrigin, newOrigin, 5000, false);
        world->DrawDebugBounds(color, bounds, newOrigin, frame, false);
        if (!ReachedPos(move.moveDest, move.command, move.range)) {
            world->DrawDebugBounds(color, bounds, move.moveDest, frame, false);
            world->DrawDebugArrow(color, newOrigin, move.moveDest, 4, frame);
        }
        DrawMoveDebug();
    }
}

// =============================================================================================
// Flight steering
// =============================================================================================

hxVec3 hxAI::SeekVelocityDelta(const hxVec3& velocity, const hxVec3& origin, const hxVec3& goal, float lead) const {
    // Compares the goal with where the velocity would bring the body after lead seconds, so the
    // pull weakens before arrival and then reverses. At 100 units a second with a lead of 0.3, a
    // goal 200 ahead leaves a gap of 170, or 2.72 for a 16 ms frame; a goal 20 ahead leaves -10
    // and brakes.
    return (goal - (velocity * lead + origin)) * FrameSeconds();
}

void hxAI::FlySeekGoal(hxVec3& velocity, const hxVec3& goal) const {
    velocity += SeekVelocityDelta(velocity, physicsObj.OriginOf(0), goal, 0.3f) * move.fly_seek_scale;
}

void hxAI::AddFlyBob(hxVec3& vector) const {
    if (move.fly_bob_strength == 0.0f) return;
    // The entity number staggers the phase, so two fliers never bob in step.
    const float t = static_cast<float>(entityNumber * 497 + gameLocal.gameTime) * 0.001f;
    // As used here, fly_bob_horz sets the rate of the motion along the up axis and fly_bob_vert
    // the rate of the sideways one. Tuning either value has to go by this use.
    const float up = hxMath::Sin16(t * move.fly_bob_horz);
    const float side = hxMath::Sin16(t * move.fly_bob_vert);
    const hxVec3 bob = (viewAxis[2] * up + viewAxis[1] * side) * move.fly_bob_strength;
    // The vector may be a velocity or, for a flier moved by its animation, the frame's delta;
    // either way the bob is scaled by the frame's length.
    vector += bob * FrameSeconds();
    if (DebugFilter(ai_debugMove) && DebugWorld() != nullptr) {
        const hxVec3 origin = physicsObj.OriginOf(0);
        DebugWorld()->DrawDebugArrow(COLOR_ORANGE, origin, origin + bob, 0, 0);
    }
}

// Corrects the height in one of two ways. A flier above its goal first tries to sink toward the
// predicted stop position; if that is not lower than the flier, or it is not above its goal at
// all, it heads for the goal height as far as a vertical trace allows.
void hxAI::AdjustFlyHeight(hxVec3& velocity, const hxVec3& goal) {
    const hxVec3 origin = physicsObj.OriginOf(0);
    const float dt = FrameSeconds();
    if (origin.z > goal.z) {
        hxMovePrediction prediction;
        // The horizontal part is the whole way from the flier to the goal, with 128 added upward;
        // the prediction is handed this together with the goal point.
        const hxVec3 probe(goal.x - origin.x, goal.y - origin.y, 128.0f);
        PredictMovePath(this, aas, goal, probe, 1000, 1000, MOVESTOP_BLOCKED, prediction, move.goalEntity.GetEntity());
        const bool below = prediction.stopPos.z < origin.z;
        if (below) {
            float target = prediction.stopPos.z;
            if ((move.command == MOVE_TO_ENEMY || move.command == MOVE_TO_ATTACK) && move.fly_offset != 0 && aas != nullptr &&
                aas->HasFile()) {
                const int area = ReachableAreaAt(prediction.stopPos, 2.0f);
                if (area != 0 && (aas->AreaFlagsOf(area) & 1) != 0) {
                    // The lower of two heights wins: the area's lowest point plus the flying
                    // offset, and the ceiling less the top of the body. With a floor at 0, an
                    // offset of 80, a ceiling at 128 and a body reaching 72 up, the target is 56,
                    // so the head stays below the ceiling.
                    target = std::min(aas->AreaBoundsOf(area)[0].z + static_cast<float>(move.fly_offset),
                                      aas->AreaCeiling(area) - physicsObj.LocalBoundsOf(-1)[1].z);
                }
            }
            // The same rule as SeekVelocityDelta with a lead of 0.3, applied to the height alone
            // so that horizontal speed is not changed on this path.
            velocity.z += (target - (velocity.z * 0.3f + origin.z)) * dt;
        }
        if (DebugFilter(ai_debugMove) && DebugWorld() != nullptr) {
            DebugWorld()->DrawDebugBounds(below ? COLOR_RED : COLOR_GREEN, physicsObj.LocalBoundsOf(-1), prediction.stopPos,
                                          gameLocal.frameMsec, false);
        }
        if (below) return;
    }
    // An approached enemy is met at the flying offset above its last known position; other
    // commands use the goal's height as it is.
    const float targetZ =
        move.command == MOVE_TO_ENEMY ? enemy.lastKnownPosition.z + static_cast<float>(move.fly_offset) : goal.z;
    hxVec3 offset(0.0f, 0.0f, targetZ - origin.z);
    if (offset.z > FLY_HEIGHT_STEP_MAX) offset.z = FLY_HEIGHT_STEP_MAX;
    if (offset.z < -FLY_HEIGHT_STEP_MAX) offset.z = -FLY_HEIGHT_STEP_MAX;
    // Taken from the fraction: a trace of no length may leave its end point unset.
    hxVec3 end = origin;
    if (offset.z != 0.0f) {
        hxTrace trace{};
        gameLocal.Translation(this, trace, origin, origin + offset, physicsObj.ClipModelAt(0), hxMat3::IDENTITY,
                              FLY_TRACE_MASK, this);
        // A trace stopped halfway through a 100 unit climb gives a point 50 units up, so the flier
        // is not pulled into what stopped it.
        end = origin + offset * std::clamp(trace.fraction, 0.0f, 1.0f);
    }
    // The end point shares the flier's x and y, so this also slows horizontal motion a little, by
    // 0.3 of the velocity per second, besides correcting the height.
    velocity += SeekVelocityDelta(velocity, origin, end, 0.3f);
}

// Sets the speed and leaves the direction alone, so it belongs after the steps that steer the
// velocity. Speed rises gradually but is cut at once when above a target other than zero.
void hxAI::RampFlySpeed(hxVec3& velocity) const {
    const float dt = FrameSeconds();
    float target = move.speed;
    // A walkRange of 0 or below keeps full speed to the goal (and never divides).
    if (move.walkRange > 0.0f) {
        // The squared distance over the squared range, so the slowdown is steep near the goal.
        // With a walkRange of 100, half speed is not reached at 50 units but a quarter is; at 10
        // units the ratio 0.01 is raised to 0.1, which keeps the flier moving.
        const float f = (physicsObj.OriginOf(0) - move.moveDest).LengthSqr() / (move.walkRange * move.walkRange);
        target *= std::clamp(f, 0.1f, 1.0f);
    }
    velocity -= velocity * (0.15f * dt);
    const float cur = velocity.Length();
    // A velocity of zero has no direction and stays zero here whatever the target, so the seek,
    // bob or height steps have to start the movement.
    const hxVec3 dir = cur > 0.0f ? velocity * (1.0f / cur) : hxVec3(0.0f, 0.0f, 0.0f);
    // Closes the gap at a rate of one per second: from 100 toward 200, a 16 ms frame gives 101.6.
    // From 200 toward 100 it gives 198.4, which the cap below brings straight to 100. A target of
    // 0 is exempt from the cap, so the flier coasts to a stop.
    float next = cur + (target - cur) * dt;
    if (next < 0.0f) {
        next = 0.0f;
    } else if (target != 0.0f && next > target) {
        next = target;
    }
    velocity = dir * next;
}

// =============================================================================================
// Fly move
// =============================================================================================

void hxAI::FlyMove() {
    move.fl.blocked = false;
    if (move.command > MOVE_FACE_ENTITY && ReachedPos(move.moveDest, move.command, move.range)) HaltMove(MOVE_STATUS_DONE);
    const bool debug = DebugFilter(ai_debugMove);
    if (debug) {
        gameLocal.Printf("%d: %s: %s, vel = %.2f, sp = %.2f, maxsp = %.2f\n", gameLocal.gameTime, NameText(),
                         AI_MoveCommandName(move.command), physicsObj.LinearVelocityOf(0).Length(), move.speed,
                         move.fly_speed);
    }

    const bool legsDisabled = GetAnimState(ANIMCHANNEL_LEGS).disabled;
    if (!CanMoveNow() || legsDisabled) {
        // Kept from before UpdateFacing, since the animation's delta needs the axis on both sides
        // of the turn.
        const hxMat3 oldAxis = viewAxis;
        UpdateFacing();
        const bool bob = AlwaysBob(spawnArgs);
        // During an action or script that has taken over the legs, the animation itself carries
        // the body, so flying is switched off for the step and the delta is forced. Without that,
        // only an AI that always bobs gets a physics step here.
        if ((aifl.action || aifl.scripted) && legsDisabled && move.fl.animMove) {
            hxVec3 delta;
            MoveDeltaFromAnim(oldAxis, viewAxis, delta);
            physicsObj.AssignFlying(false);
            if (bob) AddFlyBob(delta);
            physicsObj.AssignDelta(delta);
            physicsObj.AssignForceDeltaMove(true);
            RunPhysicsStep();
        } else if (bob) {
            hxVec3 vel = physicsObj.LinearVelocityOf(0);
            AddFlyBob(vel);
            physicsObj.AssignLinearVelocity(vel);
            physicsObj.AssignFlying(true);
            physicsObj.AssignUseVelocityMove(false);
            physicsObj.AssignDelta(hxVec3(0.0f, 0.0f, 0.0f));
            physicsObj.AssignForceDeltaMove(move.fl.animateZ);
            RunPhysicsStep();
        }
        DriveJointControllers();
        return;
    }

    // A straight move keeps the velocity it already has: no seeking, bobbing, height correction or
    // speed ramp touches it.
    if (move.command != MOVE_STRAIGHT_TO_POSITION) {
        hxVec3 vel = physicsObj.LinearVelocityOf(0);
        if (ComputeSeekPos(move.seekPos.pos, nullptr)) {
            hxVec3 steer = move.seekPos.pos;
            CheckObstacleAvoidance(move.seekPos.pos, steer, nullptr);
            // Avoidance may only shift the seek point sideways. Its height stays that of the path,
            // because AdjustFlyHeight takes its goal height from it.
            move.seekPos.pos.x = steer.x;
            move.seekPos.pos.y = steer.y;
        }
        if (move.speed != 0.0f) FlySeekGoal(vel, move.seekPos.pos);
        AddFlyBob(vel);
        if (move.command != MOVE_TO_POSITION) AdjustFlyHeight(vel, move.seekPos.pos);
        RampFlySpeed(vel);
        // Added after the ramp, so the outside push is not cut to the flying speed in this frame.
        // It is cleared at once and therefore acts a single time.
        vel += move.addVelocity;
        move.addVelocity.Zero();
        physicsObj.AssignLinearVelocity(vel);
    }
    UpdateFacing();

    const hxVec3 oldOrigin = physicsObj.OriginOf(0);
    physicsObj.AssignFlying(true);
    physicsObj.AssignUseVelocityMove(false);
    physicsObj.AssignDelta(hxVec3(0.0f, 0.0f, 0.0f));
    physicsObj.AssignForceDeltaMove(move.fl.animateZ);
    RunPhysicsStep();
    // A moveable in the way is kicked and does not count as a block. Any other step that stayed
    // blocked sets the flag and holds blockTime for half a second.
    if (hxEntity* blocker = KickableBlocker(physicsObj)) {
        KickObstacles(viewAxis[0], move.kickForce, blocker);
    } else if (physicsObj.LastMoveResult() == MOVE_RESULT_BLOCKED) {
        move.blockTime = gameLocal.gameTime + 500;
        move.fl.blocked = true;
    }
    const hxVec3 newOrigin = physicsObj.OriginOf(0);
    if (OriginMoved(newOrigin, oldOrigin)) FireTouchedTriggers();

    if (debug && DebugWorld() != nullptr) {
        hxRenderWorld* world = DebugWorld();
        const int frame = gameLocal.frameMsec;
        const hxBounds& bounds = physicsObj.LocalBoundsOf(-1);
        world->DrawDebugLine(COLOR_CYAN, oldOrigin, newOrigin, 4000, false);
        world->DrawDebugBounds(COLOR_ORANGE, bounds, newOrigin, frame, false);
        world->DrawDebugBounds(COLOR_MAGENTA, bounds, move.moveDest, frame, false);
        world->DrawDebugLine(COLOR_RED, newOrigin, newOrigin + physicsObj.LinearVelocityOf(0), frame, true);
        world->DrawDebugLine(COLOR_BLUE, newOrigin, move.seekPos.pos, frame, true);
        DrawFacingLine(*this);
        DrawMoveDebug();
    }
}

// =============================================================================================
// Slide move
// =============================================================================================

void hxAI::SlideMove() {
    const hxVec3 oldOrigin = physicsObj.OriginOf(0);
    move.fl.blocked = false;
    if (IsFaceOrNone(move.command)) {
        move.lastMoveOrigin.Zero();
        move.lastMoveTime = gameLocal.gameTime;
    }
    move.obstacle = hxEntityHandle();

    hxEntity* enemyEntity = enemy.ent.GetEntity();
    hxEntity* goal = move.goalEntity.GetEntity();
    const bool atEnemy = (move.command == MOVE_FACE_ENEMY || move.command == MOVE_TO_ENEMY) && enemyEntity != nullptr;
    const bool atEntity = move.command == MOVE_FACE_ENTITY && goal != nullptr && goal->physics != nullptr;
    // With a live enemy or entity to face, the seek point is the move's destination itself,
    // without path or avoidance. Only the remaining commands ask for a path point and steer it
    // round obstacles.
    if (atEnemy) {
        FacePoint(enemy.lastKnownPosition);
        move.seekPos.pos = move.moveDest;
    } else if (atEntity) {
        FacePoint(goal->physics->OriginOf(0));
        move.seekPos.pos = move.moveDest;
    } else if (ComputeSeekPos(move.seekPos.pos, nullptr)) {
        hxVec3 steer = move.seekPos.pos;
        CheckObstacleAvoidance(move.seekPos.pos, steer, nullptr);
        FacePoint(steer);
        move.seekPos.pos = steer;
    }

    if (move.command == MOVE_SLIDE_TO_POSITION) {
        const int end = move.startTime + move.duration;
        if (gameLocal.gameTime < end) {
            // The same timed point as in AnimMove, but here it becomes the seek point and the
            // velocity below follows it, so the body trails it instead of being set on it.
            move.seekPos.pos = move.moveDest - move.moveDir * (static_cast<float>(end - gameLocal.gameTime) * 0.001f);
        } else {
            move.seekPos.pos = move.moveDest;
            move.fl.animMove = true;
            move.fl.animMoveAlongPath = false;
            HaltMove(MOVE_STATUS_DONE);
        }
    }

    const float dt = FrameSeconds();
    const hxVec3 before = physicsObj.LinearVelocityOf(0);
    // Two effects in one frame: a drag of 15 percent a second, and a pull toward the seek point
    // measured from where the old velocity would lead in 0.3 seconds. That prediction damps the
    // approach as in SeekVelocityDelta.
    hxVec3 vel = before - before * (0.15f * dt) + (move.seekPos.pos - (oldOrigin + before * 0.3f)) * dt;
    // fly_speed is the upper limit for sliding too, and a value of zero stops the horizontal
    // motion altogether.
    if (move.fly_speed != 0.0f) {
        const float len = vel.Length();
        if (len > move.fly_speed) vel *= move.fly_speed / len;
    } else {
        vel.x = 0.0f;
        vel.y = 0.0f;
    }
    // The vertical speed is put back last, so neither the pull nor the limit changes a fall or a
    // rise in progress.
    vel.z = before.z;
    physicsObj.AssignLinearVelocity(vel);
    physicsObj.AssignUseVelocityMove(true);
    RunPhysicsStep();

    // Both handles are read again, so the facing below goes by what they hold after the physics
    // step.
    enemyEntity = enemy.ent.GetEntity();
    goal = move.goalEntity.GetEntity();
    if ((move.command == MOVE_FACE_ENEMY || move.command == MOVE_TO_ENEMY) && enemyEntity != nullptr) {
        FacePoint(enemy.lastKnownPosition);
    } else if (move.command == MOVE_FACE_ENTITY && goal != nullptr && goal->physics != nullptr) {
        FacePoint(goal->physics->OriginOf(0));
    } else if (vel.x * vel.x + vel.y * vel.y > 0.1f) {
        move.yaw_ideal = AI_NormalizeYaw180(vel.ToYaw());
        IsFacingIdealYaw();
    }
    // Unlike the walk, the slide turns after its step: the motion does not depend on the view
    // axis, while the facing may depend on the velocity.
    Turn();

    const hxVec3 newOrigin = physicsObj.OriginOf(0);
    const bool debug = DebugFilter(ai_debugMove) && DebugWorld() != nullptr;
    if (debug) DebugWorld()->DrawDebugLine(COLOR_CYAN, oldOrigin, newOrigin, 5000, false);
    if (hxEntity* blocker = KickableBlocker(physicsObj)) KickObstacles(viewAxis[0], move.kickForce, blocker);
    move.fl.onGround = physicsObj.OnGround();
    if (OriginMoved(newOrigin, oldOrigin)) FireTouchedTriggers();
    if (debug) {
        const int frame = gameLocal.frameMsec;
        const hxBounds& bounds = physicsObj.LocalBoundsOf(-1);
        DebugWorld()->DrawDebugBounds(COLOR_MAGENTA, bounds, newOrigin, frame, false);
        DebugWorld()->DrawDebugBounds(COLOR_MAGENTA, bounds, move.moveDest, frame, false);
        DrawFacingLine(*this);
        DrawMoveDebug();
    }
}

// =============================================================================================
// Dead and playback moves
// =============================================================================================

void hxAI::DeadMove() { RunMovePhysics(); }

// Dead bodies are moved by pushes and by their animation, without any turning or steering.
void hxAI::RunMovePhysics() {
    ApplyTimedPush();
    hxVec3 delta;
    // The same axis is passed as old and new, so the model offset cancels out and only the
    // animation's own movement remains.
    MoveDeltaFromAnim(viewAxis, viewAxis, delta);
    physicsObj.AssignDelta(delta);
    RunPhysicsStep();
    move.fl.onGround = physicsObj.OnGround();
}

// The recording places the body directly. The physics step that follows has no velocity and no
// delta of its own; it brings ground contact and the blocker up to date at the new place.
void hxAI::PlaybackMove() {
    const hxVec3 oldOrigin = physicsObj.OriginOf(0);
    move.fl.blocked = false;
    move.obstacle = hxEntityHandle();
    if (playbackMove.IsRunning()) {
        // Cleared before Advance, so a sample that is not filled in holds zeros rather than stray
        // values.
        wzPlaybackFrame sample{};
        playbackMove.Advance(this, sample);
        // A playback that ended without a blend left an empty sample: the AI stays where it is.
        if (playbackMove.IsRunning()) {
            PlaceAt(sample.origin);
            viewAxis = sample.angles.ToMat3();
            // Both yaws are taken from the recorded angles, so later turning starts from the pose
            // shown and does not swing back to an older ideal yaw.
            move.yaw_current = (viewAxis[0] * physicsObj.GravityAxis()).ToYaw();
            move.yaw_ideal = AI_NormalizeYaw180(move.yaw_current);
            OnPlaybackStep(sample);
        }
    }
    const bool debug = DebugFilter(ai_debugMove) && DebugWorld() != nullptr;
    if (debug) DebugWorld()->DrawDebugLine(COLOR_CYAN, oldOrigin, physicsObj.OriginOf(0), 5000, false);
    physicsObj.AssignFlying(true);
    physicsObj.AssignUseVelocityMove(false);
    physicsObj.AssignLinearVelocity(hxVec3(0.0f, 0.0f, 0.0f));
    physicsObj.AssignDelta(hxVec3(0.0f, 0.0f, 0.0f));
    physicsObj.AssignForceDeltaMove(true);
    RunPhysicsStep();
    // Read after the step but compared with the origin from before the playback, so a move made by
    // the recording alone also touches triggers.
    const hxVec3 newOrigin = physicsObj.OriginOf(0);
    if (hxEntity* blocker = KickableBlocker(physicsObj)) {
        KickObstacles(viewAxis[0], move.kickForce, blocker);
    } else {
        move.fl.blocked = true;
    }
    move.fl.onGround = physicsObj.OnGround();
    if (OriginMoved(newOrigin, oldOrigin)) FireTouchedTriggers();
    if (debug) {
        const int frame = gameLocal.frameMsec;
        const hxBounds& bounds = physicsObj.LocalBoundsOf(-1);
        DebugWorld()->DrawDebugBounds(COLOR_MAGENTA, bounds, newOrigin, frame, false);
        DebugWorld()->DrawDebugBounds(COLOR_MAGENTA, bounds, move.moveDest, frame, false);
        DrawFacingLine(*this);
        DrawMoveDebug();
    }
}
