// The game-edit interface: the one way the engine and its tools inspect and edit the running
// game (entities, selection, the local player, the script program, the map file).
#include "framework/MemInfo.h"
#include "baselib/map/MapFile.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "framework/files/PathValidator.h"
#include "matchmod/player/Player.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/anim/AnimBlend.h"
#include "matchmod/anim/MD5Anim.h"
#include "matchmod/edit/EntitySelector.h"
#include "matchmod/edit/GameEditServices.h"
#include "matchmod/edit/PlaybackRecorder.h"
#include "matchmod/entity/ClientEffect.h"
#include "matchmod/script/Interpreter.h"
#include "matchmod/script/Program.h"
#include "matchmod/script/Thread.h"
#include "matchmod/anim/AnimManager.h"
#include "matchmod/anim/Anim.h"
#include "matchmod/anim/DeclModelDef.h"
#include "renderer/model/Model.h"
#include "baselib/simd/Simd.h"
#include "matchmod/Game.h"
#include "matchmod/mapents/Camera.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mapents/Light.h"
#include "matchmod/ai/AAS.h"
#include "matchmod/ai/AI.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/script/Class.h"

#include "baselib/math/Angles.h"
#include "framework/Common.h"
#include "framework/decl/DeclEffect.h"
#include "framework/decl/DeclManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Rows within rounding of an axis direction come out as that direction exactly.
void SnapLightAxisRow(hxVec3& row) {
    // With two components exactly 0 the third becomes 1 or -1 by its sign: (0, 0, -0.9999) becomes
    // (0, 0, -1). A row of three zeros also ends here, as (0, 0, -1), because 0 is not greater
    // than 0.
    if (row.x == 0.0f && row.y == 0.0f) {
        row.z = row.z > 0.0f ? 1.0f : -1.0f;
    } else if (row.x == 0.0f && row.z == 0.0f) {
        row.y = row.y > 0.0f ? 1.0f : -1.0f;
    } else if (row.y == 0.0f && row.z == 0.0f) {
        // These first three cases need exact zeros; the three below take the rows where one
        // component is exactly 1 or -1 and the others hold a small remainder, such as (1,
        // 0.00000004, 0), which becomes (1, 0, 0).
        row.x = row.x > 0.0f ? 1.0f : -1.0f;
    } else if (std::fabs(row.x) == 1.0f) {
        row.y = row.z = 0.0f;
    } else if (std::fabs(row.y) == 1.0f) {
        row.x = row.z = 0.0f;
    } else if (std::fabs(row.z) == 1.0f) {
        row.x = row.y = 0.0f;
    }
}

}  // namespace

// Fills out from nothing, so no value of an earlier light remains. False has two meanings: with
// incomplete target keys the filling stops early, while with a zero radius component the whole
// light is still filled in.
bool RenderLightFromSpawnArgs(const hxDict& args, hxRenderLightParms& out) {
    out = hxRenderLightParms{};
    // The axis stays zero on the early return below; on the normal path it is replaced once the
    // rotation is known.
    out.axis = hxMat3::ZERO;

    // "light_origin" comes first and "origin" is read only in its absence, so a light can sit
    // apart from its entity's origin.
    if (!args.GetVector("light_origin", "", out.origin)) args.GetVector("origin", "", out.origin);
    const bool gotTarget = args.GetVector("light_target", "", out.target);
    const bool gotUp = args.GetVector("light_up", "", out.up);
    const bool gotRight = args.GetVector("light_right", "", out.right);
    args.GetVector("light_start", "0 0 0", out.start);
    // A projected light without its own end reaches as far as its target.
    if (!args.GetVector("light_end", "", out.end)) out.end = out.target;

    bool result = true;
    // The three target keys must be all present or all absent. Target and up without right, for
    // example, give gotTarget != gotRight, and the light is refused.
    if (gotTarget != gotUp || gotTarget != gotRight) {
        gameLocal.Warning("Light at (%f,%f,%f) has bad target info\n", out.origin.x, out.origin.y, out.origin.z);
        return false;
    }
    // All three are absent here, which makes it a point light.
    if (!gotTarget) {
        out.pointLight = true;
        args.GetVector("light_center", "0 0 0", out.lightCenter);
        // Without "light_radius" the single number "light" is used for all three components, so
        // "light" "200" gives a radius of (200, 200, 200) and no key at all gives 320.
        if (!args.GetVector("light_radius", "320 320 320", out.lightRadius)) {
            float radius = 0.0f;
            args.GetFloat("light", "320", radius);
            out.lightRadius = hxVec3(radius, radius, radius);
        }
        if (out.lightRadius.x == 0.0f || out.lightRadius.y == 0.0f || out.lightRadius.z == 0.0f) {
            // Truncated as the message has always shown them; clamped so a far origin stays defined.
            auto whole = [](float value) {
                // Only NaN is unequal to itself; it is shown as 0. The tests for the two ends must
                // come before the cast, because converting a float outside the range of int is
                // undefined in C++.
                if (!(value == value)) return 0;
                if (value >= 2147483647.0f) return 2147483647;
                // Written as a subtraction because 2147483648 does not fit an int, so the lowest
                // int has no literal of its own.
                if (value <= -2147483648.0f) return -2147483647 - 1;
                return int(value);
            };
            gameLocal.Warning("PointLight at ( %d, %d, %d ) has at least one radius component of 0!",
                              whole(out.origin.x), whole(out.origin.y), whole(out.origin.z));
            // No return here: the caller gets false together with a filled light, with axis,
            // colour and material.
            result = false;
        }
    }

    hxMat3 axis;
    // The rotation is looked for in the order "light_rotation", "rotation", "angle"; the && stops
    // at the first one found, so a later key never overrides an earlier one.
    if (!args.GetMatrix("light_rotation", "1 0 0 0 1 0 0 0 1", axis) &&
        !args.GetMatrix("rotation", "1 0 0 0 1 0 0 0 1", axis)) {
        float angle = 0.0f;
        args.GetFloat("angle", "0", angle);
        // Brings the yaw into 0 to 360: -90 / 360 rounds down to -1, which gives 270, and 725 /
        // 360 rounds down to 2, which gives 5.
        if (angle >= 360.0f || angle < 0.0f) angle -= std::floor(angle / 360.0f) * 360.0f;
        axis = hxAngles(0.0f, angle, 0.0f).ToMat3();
    }
    // Turning angles into a matrix leaves small remainders, as the cosine of 90 degrees is not
    // exactly 0 in floats. Every source of the axis goes through this, so right-angled lights get
    // exact axes.
    for (int row = 0; row < 3; row++) SnapLightAxisRow(axis[row]);
    out.axis = axis;

    hxVec3 color;
    args.GetVector("_color", "1 1 1", color);
    // The first three shader parameters carry the colour, so they are set from "_color" and not
    // from keys of their own.
    out.shaderParms[0] = color.x;
    out.shaderParms[1] = color.y;
    out.shaderParms[2] = color.z;
    args.GetFloat("shaderParm3", "1", out.shaderParms[3]);
    if (!args.GetFloat("shaderParm4", "0", out.shaderParms[4])) {
        // Without the key the parameter is minus the current time in seconds, so that time plus
        // the parameter is 0 at this moment: at gameTime 2500 it is -2.5. Two lights built at
        // different times therefore differ here even with equal arguments.
        out.shaderParms[4] = -(float(gameLocal.gameTime) * 0.001f);
    }
    args.GetFloat("shaderParm5", "0", out.shaderParms[5]);
    args.GetFloat("shaderParm6", "0", out.shaderParms[6]);
    args.GetFloat("shaderParm7", "0", out.shaderParms[7]);

    args.GetBool("noshadows", "0", out.noShadows);
    args.GetFloat("detailLevel", "10", out.detailLevel);
    args.GetBool("noDynamicShadows", "0", out.noDynamicShadows);
    args.GetBool("nospecular", "0", out.noSpecular);
    args.GetBool("parallel", "0", out.parallel);

    const char* texture = args.GetString("texture", "lights/squarelight1");
    // The material stays null when there is no declaration manager; the result does not tell this,
    // so a user of the light has to allow for it.
    out.material = declManager != nullptr ? declManager->FindMaterial(texture, false) : nullptr;
    return result;
}

namespace {

// Keeps little of its own: two text buffers and the handle of the playback camera. The rest is
// read from the running game or from the object passed in at each call, so nothing here has to be
// refreshed when the map changes.
class hxGameEditLocal final : public hxGameEdit {
public:
    // Adds to the area figures and does not reset them, so the caller has to start from a cleared
    // structure. Empty area slots are skipped and not counted.
    void GetGameMemoryStats(hxMemInfo* stats) override {
        for (int i = 0; i < gameLocal.aasList.Num(); i++) {
            const hxAAS* aas = gameLocal.GetAAS(i);
            if (aas == nullptr) continue;
            stats->aasBytes += aas->MemoryUsed();
            stats->aasItemCount++;
        }
        animationLib.WriteMemoryReport(*stats);
    }

    int PrintScriptMemory(const hxCmdArgs&) override { return gameLocal.program.MemoryReport(); }

    int PrintClassMemory(const hxCmdArgs&) override {
        // The division drops the remainder, so 2047 bytes count as 1K. The printed number is also
        // the result, which lets a caller add up several reports.
        const int kilobytes = hxClass::ObjectBytes() / 1024;
        common->Printf("Classes         - %dK\n", kilobytes);
        return kilobytes;
    }

    int PrintEntityMemory(const hxCmdArgs&) override {
        const int kilobytes = gameLocal.EntityMemoryEstimate() / 1024;
        common->Printf("CL & SV ents    - %dK\n", kilobytes);
        return kilobytes;
    }

    bool RenderLightFromSpawnArgs(const hxDict* args, hxRenderLightParms* out) override {
        // The leading :: picks the free function above; inside the class the plain name would find
        // this method. Null arguments give false before anything is written.
        return args != nullptr && out != nullptr && ::RenderLightFromSpawnArgs(*args, *out);
    }

    void RenderEntityFromSpawnArgs(hxRenderEntityParms* out, const hxDict* args) override {
        if (out != nullptr && args != nullptr) ::RenderEntityFromSpawnArgs(*args, *out);
    }

    void ParseSpawnArgsToRefSound(const hxDict* args, hxRefSoundParms* out) override {
        if (args != nullptr && out != nullptr) RefSoundFromSpawnArgs(*args, *out);
    }

    // An entity that is not a light is ignored without a message.
    void LightSetParms(hxEntity* object, int maxLevel, int currentLevel, float radius) override {
        if (object == nullptr || !object->IsType(hxLight::Type)) return;
        hxLight* light = static_cast<hxLight*>(object);
        // The three values go in as events looked up by name, and ApplyLevel comes last so that it
        // works with all of them.
        light->ProcessEvent(hxEventDef::FindEvent("setMaxLightLevel"), maxLevel);
        light->ProcessEvent(hxEventDef::FindEvent("setCurrentLightLevel"), currentLevel);
        light->ProcessEvent(hxEventDef::FindEvent("setRadius"), radius);
        light->ApplyLevel();
    }

    // ---- Models and animations for the tools -------------------------------------------------
    hxRenderModel* AnimModelFromEntityDefName(const char* defName) override {
        // This and the following model and animation calls pass their arguments on unchanged and
        // keep nothing, so their handling of null or unknown names is that of hxEditAnimServices.
        return hxEditAnimServices::ModelFromEntityDefName(defName);
    }
    hxVec3 AnimModelOffsetFromEntityDef(const char* defName) override {
        return hxEditAnimServices::ModelOffsetFromEntityDef(defName);
    }
    hxRenderModel* AnimModelFromSpawnArgs(const hxDict* args) override {
        return hxEditAnimServices::ModelFromSpawnArgs(args);
    }
    hxRenderModel* AnimModelFromModelDefName(const char* name) override {
        return hxEditAnimServices::ModelFromModelDefName(name);
    }
    // What a GUI's render window animates its models with.
    const hxMD5Anim* AnimFromEntityDef(const char* defName, const char* animName) override {
        return hxEditAnimServices::AnimFromEntityDef(defName, animName);
    }
    const hxMD5Anim* AnimFromModelDefObject(const hxDeclModelDef* modelDef, int animNum) override {
        return hxEditAnimServices::AnimFromModelDef(modelDef, animNum);
    }
    float AnimRate(const hxDeclModelDef* modelDef, int animNum) override {
        return hxEditAnimServices::AnimRate(modelDef, animNum);
    }
    const char* AnimFileNameByIndex(const hxDeclModelDef* modelDef, int animNum) override {
        return hxEditAnimServices::AnimFullName(modelDef, animNum);
    }
    const hxDeclModelDef* AnimModelDefFromSpawnArgs(const hxDict* args) override {
        return hxEditAnimServices::ModelDefFromSpawnArgs(args);
    }
    const char* AnimNameFromSpawnArgs(const hxDict* args, int animNum) override {
        return hxEditAnimServices::AnimNameFromSpawnArgs(args, animNum);
    }
    const hxMD5Anim* AnimFindAnim(const char* fileName) override { return hxEditAnimServices::FindClip(fileName); }
    int AnimLength(const hxMD5Anim* clip) override { return hxEditAnimServices::ClipLength(clip); }
    int AnimNumFrames(const hxMD5Anim* clip) override { return hxEditAnimServices::ClipFrameCount(clip); }
    const char* AnimName(const hxMD5Anim* clip) override { return hxEditAnimServices::ClipName(clip); }
    int AnimFrameTime(const hxMD5Anim* clip, int frame) override {
        return hxEditAnimServices::ClipFrameTime(clip, frame);
    }
    int AnimTimeToFrame(const hxMD5Anim* clip, int time) override {
        return hxEditAnimServices::ClipTimeToFrame(clip, time);
    }
    void ANIM_CreateAnimFrame(const hxRenderModel* model, const hxMD5Anim* clip, int numJoints, hxJointMat* joints,
                              int time, const hxVec3& offset, bool removeOriginOffset) override {
        hxEditAnimServices::CreateAnimFrame(model, clip, numJoints, joints, time, offset, removeOriginOffset);
    }
    hxRenderModel* AnimCreateMeshForAnim(hxRenderModel* model, const char* defName, const char* animName, int frame,
                                         bool removeOriginOffset) override {
        return hxEditAnimServices::CreateMeshForAnim(model, defName, animName, frame, removeOriginOffset);
    }

    void FlushUnusedAnims() override { animationLib.FlushUnused(); }

    // ---- Articulated figures under edit -------------------------------------------------------
    bool ArticulatedFigureSpawnEntity(const char* afName) override { return hxEditFigureHooks::SpawnEntity(afName); }
    void ArticulatedFigureUpdateEntities(const char* afName) override { hxEditFigureHooks::UpdateEntities(afName); }
    void ArticulatedFigureUndoChanges() override { hxEditFigureHooks::UndoChanges(); }
    hxRenderModel* ArticulatedFigureCreateMesh(const hxDict* args, hxVec3& meshOrigin, hxMat3& meshAxis,
                                               bool& poseIsSet) override {
        return hxEditFigureHooks::CreateMesh(args, meshOrigin, meshAxis, poseIsSet);
    }

    // ---- The selection ------------------------------------------------------------------------
    void ClearEntitySelection() override {
        // The flag is cleared on every spawned entity, not only on those in the selector's list,
        // because GetSelectedEntities and TriggerSelected go by the flag. The list is emptied
        // afterwards, so flags and list agree again.
        for (hxEntity* entity = gameLocal.spawnedEntities.First(); entity != nullptr;
             entity = entity->spawnNode.NextOwner()) {
            entity->SetFlag(EF_EDITOR_SELECTED, false);
        }
        EntitySelector().ClearSelectedEntities();
    }

    // Goes by the flag and not by the selector's list, in the order of the spawn list. It stops at
    // max entries without saying that there were more, and list gets no closing null, so the
    // caller must use the returned count.
    int GetSelectedEntities(hxEntity** list, int max) override {
        int count = 0;
        for (hxEntity* entity = gameLocal.spawnedEntities.First(); entity != nullptr && count < max;
             entity = entity->spawnNode.NextOwner()) {
            if (entity->HasFlag(EF_EDITOR_SELECTED)) list[count++] = entity;
        }
        return count;
    }

    void AddSelectedEntity(hxEntity* entity) override {
        if (entity != nullptr) EntitySelector().AddSelectedEntity(entity);
    }

    void TriggerSelected() override {
        hxPlayer* player = gameLocal.GetLocalPlayer();
        for (hxEntity* entity = gameLocal.spawnedEntities.First(); entity != nullptr;
             entity = entity->spawnNode.NextOwner()) {
            // The local player is passed as the activator, and may be null when there is none. The
            // cast gives the event an entity pointer, whatever the player's own class.
            if (entity->HasFlag(EF_EDITOR_SELECTED)) entity->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(player));
        }
    }

    const hxDict* FindEntityDefDict(const char* name, bool makeDefault) override {
        return name != nullptr ? gameLocal.FindEntityDefDict(name, makeDefault) : nullptr;
    }

    bool SpawnEntityDef(const hxDict* args, hxEntity** out) override {
        // Null arguments give false and leave out untouched.
        return args != nullptr && gameLocal.SpawnEntityDef(*args, out);
    }

    hxEntity* FindEntity(const char* name) override { return gameLocal.FindEntity(name); }

    // Counts up from 0 to the first free name: with "light_0" and "light_1" taken, the prefix
    // "light" gives "light_2". The result points into a member buffer that the next call
    // overwrites, so the caller has to copy it to keep it.
    const char* GetUniqueEntityName(const char* prefix) override {
        for (int n = 0; n < MAX_GENTITIES; n++) {
            std::snprintf(uniqueName, sizeof(uniqueName), "%s_%d", prefix, n);
            if (gameLocal.FindEntity(uniqueName) == nullptr) return uniqueName;
        }
        // Reached only when every number below MAX_GENTITIES is taken; this last name is given
        // back without a lookup.
        std::snprintf(uniqueName, sizeof(uniqueName), "%s_%d", prefix, MAX_GENTITIES);
        return uniqueName;
    }

    // ---- Entities -----------------------------------------------------------------------------
    void EntityGetOrigin(hxEntity* entity, hxVec3& out) override {
        // For a null entity out keeps what the caller had in it, so it should be set beforehand.
        if (entity != nullptr) out = entity->physics->OriginOf(0);
    }
    void EntityGetAxis(hxEntity* entity, hxMat3& out) override {
        if (entity != nullptr) out = entity->physics->AxisOf(0);
    }
    void EntitySetOrigin(hxEntity* entity, const hxVec3& origin) override {
        if (entity != nullptr) entity->PlaceAt(origin);
    }
    void EntitySetAxis(hxEntity* entity, const hxMat3& axis) override {
        if (entity != nullptr) entity->OrientTo(axis);
    }
    void EntityTranslate(hxEntity* entity, const hxVec3& delta) override {
        if (entity != nullptr) entity->physics->ShiftBy(delta, -1);
    }
    const hxDict* EntityGetSpawnArgs(hxEntity* entity) override {
        // Points at the entity's live arguments: later changes show through it, and it is valid
        // only as long as the entity is.
        return entity != nullptr ? &entity->spawnArgs : nullptr;
    }
    void EntityUpdateChangeableSpawnArgs(hxEntity* entity, const hxDict* args) override {
        if (entity != nullptr) entity->ApplySpawnArgChanges(args);
    }
    // Merges the changes into the stored arguments: a pair with a value is set, one with an empty
    // value removes the key, and keys not named stay. Only the dictionary changes here; the entity
    // does not react until another call, such as EntityUpdateChangeableSpawnArgs.
    void EntityChangeSpawnArgs(hxEntity* entity, const hxDict* changes) override {
        if (entity == nullptr || changes == nullptr) return;
        // The loop walks changes by index while spawnArgs is edited, so changes must be a
        // different dictionary from the entity's own.
        for (int i = 0; i < changes->Count(); i++) {
            const hxKeyValue* kv = changes->PairAt(i);
            if (kv->Value().Length() != 0) {
                entity->spawnArgs.Set(kv->Key().Text(), kv->Value().Text());
            } else {
                entity->spawnArgs.Delete(kv->Key().Text());
            }
        }
    }
    void EntityUpdateVisuals(hxEntity* entity) override {
        if (entity != nullptr) entity->RefreshVisualsAndSound();
    }
    void EntitySetModel(hxEntity* entity, const char* modelName) override {
        if (entity == nullptr) return;
        // The argument is stored along with the model, so spawn arguments read back later name the
        // model that is shown.
        entity->spawnArgs.Set("model", modelName);
        entity->AssignModel(modelName);
    }
    void EntityStopSound(hxEntity* entity) override {
        if (entity != nullptr) entity->HaltSoundChannel(0, false);
    }
    // Null is allowed, as deleting null does nothing. Any raw pointer to the entity that a tool
    // still holds is invalid after this.
    void EntityDelete(hxEntity* entity) override { delete entity; }
    void EntitySetColor(hxEntity* entity, const hxVec3& color) override {
        if (entity != nullptr) entity->AssignColorVec3(color);
    }
    const char* EntityGetName(hxEntity* entity) override { return entity != nullptr ? entity->NameText() : ""; }
    int EntityGetHandle(hxEntity* entity) override {
        // 0 stands for no entity. EntityFromHandle takes the same number back through SetSpawnId.
        return entity != nullptr ? hxEntityHandle(entity).GetSpawnId() : 0;
    }
    hxEntity* EntityFromHandle(int handle) override {
        hxEntityHandle found;
        found.SetSpawnId(handle);
        return found.GetEntity();
    }
    void EntitySetSkin(hxEntity* entity, const char* skinName) override {
        // Unlike the calls above, this one needs a real entity, as do most of the following entity
        // calls; it also needs the declaration manager.
        entity->AssignSkin(declManager->FindSkin(skinName, true));
    }
    // The model definition's own skin again, then the refreshed visuals.
    void EntityRefreshModel(hxEntity* entity) override { entity->RestoreDefaultSkin(); }
    void EntityShow(hxEntity* entity) override { entity->Reveal(); }
    void EntityHide(hxEntity* entity) override { entity->Conceal(); }
    void EntityGetBounds(hxEntity* entity, hxVec3* corners) override {
        // The caller provides room for two vectors: the low corner goes to the first and the high
        // corner to the second. They come from the render entity and not from the physics.
        corners[0] = entity->renderEntity.bounds[0];
        corners[1] = entity->renderEntity.bounds[1];
    }

    // Returns the time at which the animation ends, read from channel 0 after it was started
    // there. 0 means that the entity has no animator or that no animation is current.
    int EntityPlayAnim(hxEntity* entity, int anim, int time, int blendTime) override {
        hxAnimator* animator = entity->AnimatorOf();
        if (animator == nullptr) return 0;
        animator->PlayAnim(0, anim, time, blendTime);
        animator->RunFrameCommands(time, time);
        const hxAnimBlend* current = animator->CurrentAnim(0);
        return current != nullptr ? current->FinishTime() : 0;
    }

    void EntitySetAnimFrame(hxEntity* entity, int anim, int frame, int time) override {
        hxAnimator* animator = entity->AnimatorOf();
        if (animator == nullptr) return;
        // All channels are cleared first, so that no animation still playing or blending out mixes
        // into the posed frame.
        animator->ClearAllChannels(time, time);
        hxFrameBlend blend;
        blend.cycles = 0;
        // Both ends of the blend are the same frame with weights 1 and 0, so the pose is exactly
        // that frame and nothing is interpolated.
        blend.frame = frame;
        blend.nextFrame = frame;
        blend.frameWeight = 1.0f;
        blend.nextWeight = 0.0f;
        animator->SetFrame(0, anim, blend);
        // The joints are marked after the frame is set, so that the pose is worked out anew from
        // it.
        animator->MarkJointsDirty();
    }

    void EntityStopEffectsAndSound(hxEntity* entity) override {
        entity->StopAllClientEffects(false);
        entity->HaltSoundChannel(0, false);
    }

    bool EntityGetAnimDelta(hxEntity* entity, int fromTime, int toTime, hxVec3& delta) override {
        hxAnimator* animator = entity->AnimatorOf();
        // False means that delta was not written.
        if (animator == nullptr) return false;
        animator->MovementDelta(fromTime, toTime, delta);
        return true;
    }

    void EntitySetRemoveOriginOffset(hxEntity* entity, bool remove) override {
        if (hxAnimator* animator = entity->AnimatorOf()) animator->SetStripOriginOffset(remove);
    }

    const char* EntityGetClassname(hxClass* object) override { return object->GetClassname(); }

    bool EntityIsOfType(hxClass* object, const char* typeName) override {
        const hxClassType* type = hxClass::GetClass(typeName);
        // An unknown type name finds no type and gives false, the same as an object of another
        // type.
        return type != nullptr && object->IsType(*type);
    }

    hxRenderEntityParms* EntityGetRenderEntity(hxEntity* entity) override { return &entity->renderEntity; }
    hxEntity* EntityGetNextTeamMember(hxEntity* entity) override { return entity->NextTeamMember(); }

    bool GameGetClientView(hxVec3* origin, hxMat3* axis, int clientNum, int angleDelta) override {
        (void)angleDelta;
        // The angle delta has no effect on the result; the last two arguments are fixed.
        return gameLocal.GetClientView(origin, axis, clientNum, nullptr, -1);
    }
    void GameSetClientView(const hxVec3* origin, const hxMat3* axis, int clientNum) override {
        gameLocal.SetClientView(origin, axis, clientNum);
    }
    void EntitySetName(hxEntity* entity, const char* name) override { entity->SetName(name); }

    // ---- The local player ---------------------------------------------------------------------
    bool PlayerIsValid() override { return gameLocal.GetLocalPlayer() != nullptr; }
    void PlayerGetOrigin(hxVec3& out) override { out = gameLocal.GetLocalPlayer()->physics->OriginOf(0); }
    void PlayerGetAxis(hxMat3& out) override { out = gameLocal.GetLocalPlayer()->physics->AxisOf(0); }
    void PlayerGetViewAngles(hxAngles& out) override { out = gameLocal.GetLocalPlayer()->viewAngles; }
    void PlayerGetEyePosition(hxVec3& out) override { out = gameLocal.GetLocalPlayer()->EyePoint(); }

    bool PlayerTraceFromEye(hxTrace& results, float distance, int contentsMask) override {
        hxPlayer* player = gameLocal.GetLocalPlayer();
        const hxVec3 start = player->EyePoint();
        // The trace runs along the view angles and not along the body's axis, so it follows where
        // the player looks. The forward vector has length 1, which makes distance the length of
        // the trace in units.
        const hxVec3 end = start + player->viewAngles.ToForward() * distance;
        return gameLocal.TracePoint(player, results, start, end, contentsMask, player);
    }

    void RemoveEffectsOfDecl(const wzDeclEffect* effect) override {
        if (effect == nullptr) return;
        wzClientEntity* next = nullptr;
        for (wzClientEntity* client = gameLocal.clientSpawnedEntities.First(); client != nullptr; client = next) {
            // The next entity is fetched before Stop, because stopping can take this one out of
            // the list and its node could then no longer lead on.
            next = client->spawnNode.NextOwner();
            if (!client->IsType(wzClientEffect::Type)) continue;
            auto* played = static_cast<wzClientEffect*>(client);
            // Freeing the render effect alone would bring it back on the effect's next frame (and a
            // restart plays a looping one again): the effect drops its declaration and goes.
            if (played->EffectDeclIndex() == effect->Index()) played->Stop(true);
        }
    }

    int GetGameTime(int* previous) override {
        if (previous != nullptr) *previous = gameLocal.previousTime;
        return gameLocal.gameTime;
    }
    // Both times get the same value, so the difference between this frame and the previous one is
    // 0 and a jump of the clock is not taken for a long frame.
    void SetGameTime(int time) override {
        gameLocal.gameTime = time;
        gameLocal.previousTime = time;
    }

    bool TracePoint(hxTrace& results, const hxVec3& start, const hxVec3& end, int contentsMask) override {
        return gameLocal.TracePoint(gameLocal.GetLocalPlayer(), results, start, end, contentsMask, nullptr);
    }

    void PrecacheDictMedia(const hxDict* dict) override { gameLocal.PrecacheDictMedia(dict); }

    void SetCamera(hxClass* object) override {
        if (object != nullptr && object->IsType(hxCamera::Type)) {
            gameLocal.SetCamera(static_cast<hxCamera*>(object));
        } else {
            // Null, or an object that is not a camera, takes the current camera away, so this call
            // is also the way to end a camera view.
            gameLocal.SetCamera(nullptr);
        }
    }

    int GetEntityListChangeTime() override { return gameLocal.entityListChangeTime; }
    hxEntity* GetFirstSpawnedEntity() override { return gameLocal.spawnedEntities.First(); }
    hxEntity* GetNextSpawnedEntity(hxEntity* entity) override {
        return entity != nullptr ? entity->spawnNode.NextOwner() : nullptr;
    }

    // Meant to be called repeatedly: each call compares g_playPlayback with the camera that exists
    // and starts, restarts or ends the playback. The result tells whether there was a playback
    // camera in this call.
    bool StartPlaybackPlay() override {
        // The handle is tested too, so repeated calls while the playback runs do not spawn a
        // second camera.
        if (g_playPlayback.IntegerValue() != 0 && playbackCamera.GetEntity() == nullptr) {
            playbackCamera.Set(gameLocal.SpawnEntityType(wzCameraPlayback::Type, nullptr));
            gameLocal.SetCamera(playbackCamera.GetEntity());
            common->Printf("Starting playback play\n");
        }
        hxEntity* camera = playbackCamera.GetEntity();
        // Ends here when playback is off and no camera is left, and also when the spawn above gave
        // none.
        if (camera == nullptr || !camera->IsType(wzCameraPlayback::Type)) return false;
        // Another playback chosen: the camera starts again on it.
        if (g_currentPlayback.IsModified()) {
            static_cast<wzCameraPlayback*>(camera)->Spawn();
            // Without this the camera would start over on every call after a single change of the
            // cvar.
            g_currentPlayback.ClearModified();
        }
        // Switching off still returns true in this call; the next one finds the handle empty and
        // returns false.
        if (g_playPlayback.IntegerValue() == 0) {
            // The removal is posted as an event and not done on the spot. The handle is emptied at
            // once all the same, so a new playback can start without waiting for the old camera to
            // go.
            camera->PostEventAfterMs(&EV_Remove, 0);
            playbackCamera.Set(nullptr);
            gameLocal.SetCamera(nullptr);
        }
        return true;
    }
    void RecordPlaybackFrame(const hxUserCmd& cmd, hxEntity* entity) override {
        wzPlaybackRecorder::RecordFrame(cmd, entity);
    }
    void DrawCurrentPlayback() override { wzPlaybackRecorder::DrawCurrent(); }
    void StopPlayback() override {
        // Both cvars are set to 0 before the clean-up; with g_playPlayback still on, the next
        // StartPlaybackPlay would find the handle empty and spawn a new camera.
        g_recordPlayback.SetInteger(0);
        g_playPlayback.SetInteger(0);
        wzPlaybackRecorder::Finish();
        // The same steps as at the end of StartPlaybackPlay, skipped when no playback was running,
        // so a camera set by something else stays in place.
        if (hxEntity* camera = playbackCamera.GetEntity(); camera != nullptr) {
            camera->PostEventAfterMs(&EV_Remove, 0);
            playbackCamera.Set(nullptr);
            gameLocal.SetCamera(nullptr);
        }
    }

    // ---- The script program ---------------------------------------------------------------
    int ProgramGetStatementLine(hxProgram* program, int index) override { return program->StatementAt(index).line; }
    const char* ProgramGetStatementFile(hxProgram* program, int index) override {
        return program->FileName(program->StatementAt(index).file);
    }
    int ProgramGetStatementOpcode(hxProgram* program, int index) override { return program->StatementAt(index).op; }
    const hxScriptFunction* InterpreterGetCurrentFunction(hxInterpreter* interpreter) override {
        return interpreter->CurrentFunction();
    }
    const char* InterpreterGetCurrentFunctionName(hxInterpreter* interpreter) override {
        // There may be no current function; the name is then an empty string and never null, so a
        // tool can print it as it is.
        const hxScriptFunction* function = interpreter->CurrentFunction();
        return function != nullptr ? function->Name() : "";
    }
    int InterpreterGetCallStackDepth(hxInterpreter* interpreter) override { return interpreter->CallDepth(); }
    const hxScriptFunction* InterpreterGetFrameFunction(hxInterpreter* interpreter, int frame) override {
        // The frame is used directly as an index into the call stack, so the caller must pass one
        // that exists; InterpreterGetCallStackDepth tells how deep it goes.
        return interpreter->CallStack()[frame].function;
    }
    const char* InterpreterGetFrameFunctionName(hxInterpreter* interpreter, int frame) override {
        const hxScriptFunction* function = interpreter->CallStack()[frame].function;
        return function != nullptr ? function->Name() : "";
    }
    int InterpreterGetFrameStatement(hxInterpreter* interpreter, int frame) override {
        return interpreter->CallStack()[frame].resumeStatement;
    }

    // Looks the variable up as seen from the given frame. The result points into a member buffer
    // that the next call overwrites, so two values cannot be compared without copying the first.
    const char* InterpreterGetVariableValue(hxInterpreter* interpreter, const char* name, int frame) override {
        // Emptied first, so a name that is not found gives an empty text and not the value of the
        // previous call.
        valueText[0] = '\0';
        hxStr text;
        if (interpreter->GetVariableText(name, text, frame)) {
            // 4094 characters at most, as the buffer always has.
            std::snprintf(valueText, sizeof(valueText) - 1, "%s", text.Text());
        }
        return valueText;
    }

    hxThread* InterpreterGetThread(hxInterpreter* interpreter) override { return interpreter->Thread(); }
    int ThreadGetNumThreads() override { return hxThread::NumThreads(); }
    hxThread* ThreadGetThread(int index) override { return hxThread::ThreadAt(index); }
    const char* ThreadGetName(hxThread* thread) override { return thread->GetThreadName(); }
    int ThreadGetNumber(hxThread* thread) override { return thread->GetThreadNum(); }

    const char* ThreadGetStateName(hxThread* thread) override {
        // The order of the tests decides when several hold: a waiting thread whose interpreter has
        // also stopped processing reads "Waiting", and a dying one reads "Dying" whatever else is
        // true.
        const hxInterpreter& interpreter = thread->Interpreter();
        if (interpreter.threadDying) return "Dying";
        if (thread->IsWaiting()) return "Waiting";
        if (interpreter.doneProcessing) return "Stopped";
        return "Running";
    }

    void ObjectEnumDebugValues(hxClass* object, hxDebugValueFn callback, void* data) override {
        object->EnumDebugValues(callback, data);
    }

    // ---- The map file -------------------------------------------------------------------------
    const hxDict* MapGetEntityDict(const char* name) override {
        hxMapEntity* entity = MapEntityNamed(name);
        // The dictionary is the one inside the map file, so changes to it are saved with the map.
        // MapRemoveEntity on the same name makes the pointer invalid.
        return entity != nullptr ? &entity->epairs : nullptr;
    }

    // Takes one of three ways: a map with exports writes those and nothing else, a given path is
    // written as it is named, and without a path the map goes back to the file it came from.
    // Without a loaded map nothing happens.
    void MapSave(const char* path) override {
        hxMapFile* map = gameLocal.GetLevelMap();
        if (map == nullptr) return;
        // A name from a tool or a remote console never leads outside the game's folders.
        if (path != nullptr && !SafeMapName(path)) {
            gameLocal.Warning("map not saved: invalid map name '%s'", path);
            return;
        }
        if (map->HasExports()) {
            map->ExportEntities(path != nullptr ? path : map->GetName(), true);
            return;
        }
        if (path != nullptr) {
            map->Write(path, ".map", true);
            return;
        }
        hxStr name = map->GetName();
        hxStr extension;
        name.ExtensionOf(extension);
        // The extension is added only when there is none: "maps/test" becomes "maps/test.map",
        // while "maps/test.map" stays as it is.
        if (extension.Length() == 0) name.AppendText(".map");
        // The map's own name has to pass the same test as a name given by the caller.
        if (!SafeMapName(name.Text())) {
            gameLocal.Warning("map not saved: invalid map name '%s'", name.Text());
            return;
        }
        // Opened only to learn where the file really lies, so that the save replaces that file and
        // not another of the same relative name elsewhere.
        hxFile* file = fileSystem != nullptr ? fileSystem->OpenFileRead(name.Text(), true, nullptr) : nullptr;
        if (file != nullptr) {
            // The path is copied into a string of its own because the file object is gone after
            // CloseFile, and the file is closed before Write opens it again for writing.
            const hxStr fullPath = file->GetFullPath();
            fileSystem->CloseFile(file);
            // The last argument goes with the kind of name: false for the full path found here,
            // true for the relative names in the other two calls.
            map->Write(fullPath.Text(), ".map", false);
        } else {
            map->Write(name.Text(), ".map", true);
        }
    }

    bool MapHasExportEntities() override {
        hxMapFile* map = gameLocal.GetLevelMap();
        return map != nullptr && map->HasExports();
    }

    const char* MapGetName() override {
        // Null, not an empty string, means that no map name is set.
        return gameLocal.mapFileName.Length() != 0 ? gameLocal.mapFileName.Text() : nullptr;
    }

    hxAASFile* AASGetFile(int index) override {
        const hxAAS* aas = gameLocal.GetAAS(index);
        return aas != nullptr ? aas->AreaFile() : nullptr;
    }

    void MapSetEntityKeyVal(const char* name, const char* key, const char* value) override {
        // An unknown name is ignored without a message; an existing key is overwritten.
        if (hxMapEntity* entity = MapEntityNamed(name)) entity->epairs.Set(key, value);
    }

    void MapCopyDictToEntity(const char* name, const hxDict* dict) override {
        hxMapEntity* entity = MapEntityNamed(name);
        if (entity == nullptr || dict == nullptr) return;
        // Adds to the entity's pairs: equal keys are overwritten and the others stay. An empty
        // value is stored as such and does not remove the key, unlike in EntityChangeSpawnArgs.
        for (int i = 0; i < dict->Count(); i++) {
            entity->epairs.Set(dict->PairAt(i)->Key().Text(), dict->PairAt(i)->Value().Text());
        }
    }

    int MapGetMatchingValues(const char* key, const char** list, int max) override {
        hxMapFile* map = gameLocal.GetLevelMap();
        int count = 0;
        // The map is tested in the loop condition, so without one the result is simply 0.
        for (int i = 0; map != nullptr && i < map->GetNumEntities() && count < max; i++) {
            const char* value = map->GetEntity(i)->epairs.GetString(key, "");
            // The pointers lead into the map entities' own pairs and hold only until those change.
            // Values are not compared with each other, so two entities with the same value give it
            // twice.
            if (value[0] != '\0') list[count++] = value;
        }
        return count;
    }

    void MapAddEntity(const hxDict* dict) override {
        hxMapFile* map = gameLocal.GetLevelMap();
        if (map == nullptr || dict == nullptr) return;
        // The pairs are copied, so the caller keeps his dictionary. The new entity belongs to the
        // map file from AddEntity on and must not be deleted here.
        auto* entity = new hxMapEntity;
        entity->epairs = *dict;
        map->AddEntity(entity);
    }

    // Lists the "name" values of the entities of a class, ignoring case. A null or empty sound
    // group means any group; otherwise an entity without the "soundgroup" key does not match.
    int MapGetEntitiesOfClass(const char* className, const char* soundGroup, const char** list, int max) override {
        hxMapFile* map = gameLocal.GetLevelMap();
        if (map == nullptr) return 0;
        const bool byGroup = soundGroup != nullptr && soundGroup[0] != '\0';
        int count = 0;
        for (int i = 0; i < map->GetNumEntities(); i++) {
            const hxDict& pairs = map->GetEntity(i)->epairs;
            if (hxStr::CompareNoCase(pairs.GetString("classname", ""), className) != 0) continue;
            if (byGroup && hxStr::CompareNoCase(pairs.GetString("soundgroup", ""), soundGroup) != 0) continue;
            // An entity without a name is listed as an empty string. Past max nothing more is
            // stored or counted, so a result equal to max may mean that there were more.
            if (count < max) list[count++] = pairs.GetString("name", "");
        }
        return count;
    }

    void MapRemoveEntity(const char* name) override {
        hxMapEntity* entity = MapEntityNamed(name);
        if (entity == nullptr) return;
        // The map file deletes the entity it removes.
        gameLocal.GetLevelMap()->RemoveEntity(entity);
    }

    void MapEntityTranslate(const char* name, const hxVec3& delta) override {
        hxMapEntity* entity = MapEntityNamed(name);
        if (entity == nullptr) return;
        hxVec3 origin;
        // A missing "origin" counts as 0 0 0, so the entity gets the key with just the delta as
        // its value. Only the map file is changed; the spawned entity is moved by EntityTranslate.
        entity->epairs.GetVector("origin", "0 0 0", origin);
        origin += delta;
        entity->epairs.Set("origin", origin.ToString(2));
    }

private:
    // The map entity of that "name"; none for a null or empty name or without a map file.
    static hxMapEntity* MapEntityNamed(const char* name) {
        if (name == nullptr || name[0] == '\0') return nullptr;
        hxMapFile* map = gameLocal.GetLevelMap();
        return map != nullptr ? map->FindEntity(name) : nullptr;
    }

    // Tests the name both as given and with ".map" added, because Write is handed that extension
    // separately: the name that reaches the disk has to pass as well as the one that was typed.
    static bool SafeMapName(const char* name) {
        hxStr withExtension = name;
        withExtension.AppendText(".map");
        return hxIsSafeRelativePath(name) && hxIsSafeRelativePath(withExtension.Text());
    }

    // GetUniqueEntityName and InterpreterGetVariableValue return pointers into these two buffers.
    // They are separate, so a call of one does not disturb the result of the other.
    char uniqueName[1024] = {};
    char valueText[4096] = {};
    // By handle: the map's end removes the camera with every other entity.
    hxEntityHandle playbackCamera;
};

hxGameEditLocal gameEditLocal;

}  // namespace

// The object exists for the whole run of the program and belongs to this module: callers use the
// pointer but never delete it.
hxGameEdit* GameEditLocal() { return &gameEditLocal; }
