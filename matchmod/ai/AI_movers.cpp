// The AI's movers of the move types; the static move turns in place and never translates.
#include "matchmod/GameCvars.h"
#include "matchmod/GameLocal.h"
#include "matchmod/ai/AI.h"
#include "renderer/world/RenderWorld.h"

void hxAI::StaticMove() {
    if (aifl.dead) return;
    hxEntity* enemyEntity = enemy.ent.GetEntity();
    hxEntity* goal = move.goalEntity.GetEntity();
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
    move.fl.onGround = false;

    const char* filter = ai_debugFilterString.StringValue();
    const bool debug = ai_debugMove.BoolValue() && health > 0 &&
                       (filter == nullptr || filter[0] == '\0' || hxStr::CompareNoCase(filter, NameText()) == 0);
    if (debug && gameLocal.renderWorld != nullptr) {
        const int frame = gameLocal.frameMsec;
        const hxVec3 origin = physicsObj.OriginOf(0);
        gameLocal.renderWorld->DrawDebugBounds(hxVec4(1, 0, 1, 1), physicsObj.LocalBoundsOf(-1), origin, frame, false);
        gameLocal.renderWorld->DrawDebugLine(hxVec4(0, 0, 1, 1), origin, move.moveDest, frame, true);
        const hxVec3 eye = EyePoint();
        gameLocal.renderWorld->DrawDebugLine(hxVec4(1, 1, 0, 1), eye, eye + (viewAxis[0] * physicsObj.GravityAxis()) * 16.0f,
                                             frame, true);
    }
}
