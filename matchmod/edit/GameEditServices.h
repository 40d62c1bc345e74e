// What the game-edit interface forwards its model and animation look-ups and its articulated-
// figure hooks to: the tools reach models, clips and posed frames without spawning entities,
// and spawn, reload, undo and pose figures under edit.
#pragma once

#include "baselib/geometry/Joint.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"

class hxDeclModelDef;
class hxDict;
class hxMD5Anim;
class hxRenderModel;

// The animation services keep no state: what they return belongs to the declaration, anim and
// render-model managers, except the posed mesh, which the caller receives. Missing definitions,
// anims or clips answer null, 0, "" or the zero vector.
class hxEditAnimServices {
public:
    static hxRenderModel* ModelFromEntityDefName(const char* defName);
    static hxVec3 ModelOffsetFromEntityDef(const char* defName);
    // Null for a name that only gives the default model.
    static hxRenderModel* ModelFromSpawnArgs(const hxDict* args);
    // The manager's model, the default one included, when no definition has that name.
    static hxRenderModel* ModelFromModelDefName(const char* modelDefName);
    // A name ending in a digit is a full name; any other picks at random among the anims of that
    // base name.
    static const hxMD5Anim* AnimFromEntityDef(const char* defName, const char* animName);
    static const hxMD5Anim* AnimFromModelDef(const hxDeclModelDef* modelDef, int animNum);
    static float AnimRate(const hxDeclModelDef* modelDef, int animNum);
    static const char* AnimFullName(const hxDeclModelDef* modelDef, int animNum);
    // Its anim count answers the anims + 1: numbers run 1 .. count - 1.
    static const hxDeclModelDef* ModelDefFromSpawnArgs(const hxDict* args);
    static const char* AnimNameFromSpawnArgs(const hxDict* args, int animNum);
    static const hxMD5Anim* FindClip(const char* fileName);
    static int ClipLength(const hxMD5Anim* clip);
    static int ClipFrameCount(const hxMD5Anim* clip);
    static const char* ClipName(const hxMD5Anim* clip);
    // The middle of the frame, looping; 0 for no clip or a clip of one frame.
    static int ClipFrameTime(const hxMD5Anim* clip, int frame);
    // The frame a time falls in, looping; 0 for no clip or a clip of one frame.
    static int ClipTimeToFrame(const hxMD5Anim* clip, int time);
    // Model-space joints of the clip at the time, held at the last frame past the end.
    static void CreateAnimFrame(const hxRenderModel* model, const hxMD5Anim* clip, int numJoints, hxJointMat* joints,
                                int time, const hxVec3& offset, bool removeOriginOffset);
    // The model posed at frame / 24 s of the definition's anim; null when anything is missing.
    static hxRenderModel* CreateMeshForAnim(hxRenderModel* model, const char* defName, const char* animName,
                                            int frame, bool removeOriginOffset);
};

// The figure editor's hooks; each missing piece ends an operation with false or null and no
// message of its own.
class hxEditFigureHooks {
public:
    // A generic figure 80 units ahead of the local player and 1 up, facing it, becomes the
    // dragger's selection.
    static bool SpawnEntity(const char* afName);
    // Every spawned figure entity of that figure (extension and case aside) reloads and rests.
    static void UpdateEntities(const char* afName);
    // Modified figure declarations read their files again; their entities reload.
    static void UndoChanges();
    // The figure's model posed by "af_pose" and the "body " keys of the arguments.
    static hxRenderModel* CreateMesh(const hxDict* args, hxVec3& meshOrigin, hxMat3& meshAxis, bool& poseIsSet);
};
