// The game-edit interface: what the engine's memory reports read of the game, the render light,
// render entity and sound reference built from spawn arguments, the playback camera and the
// navigation files of the game's navigation sets.
#include "framework/MemInfo.h"
#include "matchmod/anim/Anim.h"
#include "matchmod/anim/AnimManager.h"
#include "matchmod/anim/DeclModelDef.h"
#include "matchmod/anim/MD5Anim.h"
#include "renderer/model/Model.h"
#include "matchmod/Game.h"
#include "matchmod/Camera.h"
#include "matchmod/GameCvars.h"
#include "matchmod/GameLocal.h"
#include "matchmod/Light.h"
#include "matchmod/ai/AAS.h"
#include "matchmod/ai/AI.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/script/Class.h"

#include "baselib/math/Angles.h"
#include "baselib/simd/Simd.h"
#include "framework/Common.h"
#include "framework/decl/DeclManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Rows within rounding of an axis direction come out as that direction exactly.
void SnapLightAxisRow(hxVec3& row) {
    // The tests are exact. A row with two zero components becomes a unit axis with the sign of the
    // third, so (0, 0, 0.9999) gives (0, 0, 1); an all-zero row fails the > 0 test and gives (0,
    // 0, -1). A row with one component of exactly 1 or -1 has the others cleared, so (1, 1e-8, 0)
    // gives (1, 0, 0). Other rows are left alone.
    if (row.x == 0.0f && row.y == 0.0f) {
        row.z = row.z > 0.0f ? 1.0f : -1.0f;
    } else if (row.x == 0.0f && row.z == 0.0f) {
        row.y = row.y > 0.0f ? 1.0f : -1.0f;
    } else if (row.y == 0.0f && row.z == 0.0f) {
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

// A false result has two forms: inconsistent target keys return at once with axis still zero and
// no material, while a zero radius only marks the result and the rest of the record is still
// filled in.
bool RenderLightFromSpawnArgs(const hxDict& args, hxRenderLightParms& out) {
    out = hxRenderLightParms{};
    out.axis = hxMat3::ZERO;

    if (!args.GetVector("light_origin", "", out.origin)) args.GetVector("origin", "", out.origin);
    const bool gotTarget = args.GetVector("light_target", "", out.target);
    const bool gotUp = args.GetVector("light_up", "", out.up);
    const bool gotRight = args.GetVector("light_right", "", out.right);
    args.GetVector("light_start", "0 0 0", out.start);
    // Without its own end point the light ends at its target, so the target has to be read first.
    if (!args.GetVector("light_end", "", out.end)) out.end = out.target;

    bool result = true;
    // The three vectors describe a projected light together, so all or none must be given. Target
    // and up without right makes gotTarget differ from gotRight and is refused.
    if (gotTarget != gotUp || gotTarget != gotRight) {
        gameLocal.Warning("Light at (%f,%f,%f) has bad target info\n", out.origin.x, out.origin.y, out.origin.z);
        return false;
    }
    // No target means a point light. Its radius comes from light_radius per axis, or else from the
    // single "light" number, so 300 gives (300, 300, 300); with neither key it is 320 on each
    // axis.
    if (!gotTarget) {
        out.pointLight = true;
        args.GetVector("light_center", "0 0 0", out.lightCenter);
        if (!args.GetVector("light_radius", "320 320 320", out.lightRadius)) {
            float radius = 0.0f;
            args.GetFloat("light", "320", radius);
            out.lightRadius = hxVec3(radius, radius, radius);
        }
        if (out.lightRadius.x == 0.0f || out.lightRadius.y == 0.0f || out.lightRadius.z == 0.0f) {
            // Truncated as the message has always shown them; clamped so a far origin stays defined.
            auto whole = [](float value) {
                // NaN is the one value unequal to itself. It has to be caught here because it
                // would fail both range tests and reach the cast, which is undefined for it.
                if (!(value == value)) return 0;
                // As a float this constant rounds up to 2147483648, so >= catches the first value
                // that no longer fits an int.
                if (value >= 2147483647.0f) return 2147483647;
                // Written as a subtraction because 2147483648 does not fit an int: the plain
                // literal would have a wider type, and the lambda's returns must all deduce to
                // int.
                if (value <= -2147483648.0f) return -2147483647 - 1;
                return int(value);
            };
            gameLocal.Warning("PointLight at ( %d, %d, %d ) has at least one radius component of 0!",
                              whole(out.origin.x), whole(out.origin.y), whole(out.origin.z));
            result = false;
        }
    }

    hxMat3 axis;
    // First match wins: light_rotation, then rotation, then the single angle. The && keeps
    // "rotation" from overwriting a light_rotation already read.
    if (!args.GetMatrix("light_rotation", "1 0 0 0 1 0 0 0 1", axis) &&
        !args.GetMatrix("rotation", "1 0 0 0 1 0 0 0 1", axis)) {
        float angle = 0.0f;
        args.GetFloat("angle", "0", angle);
        // Wraps into one turn. For -90, floor(-0.25) is -1, so 360 is added and 270 results; for
        // 725, floor gives 2 and 5 is left.
        if (angle >= 360.0f || angle < 0.0f) angle -= std::floor(angle / 360.0f) * 360.0f;
        axis = hxAngles(0.0f, angle, 0.0f).ToMat3();
    }
    for (int row = 0; row < 3; row++) SnapLightAxisRow(axis[row]);
    out.axis = axis;

    hxVec3 color;
    args.GetVector("_color", "1 1 1", color);
    out.shaderParms[0] = color.x;
    out.shaderParms[1] = color.y;
    out.shaderParms[2] = color.z;
    args.GetFloat("shaderParm3", "1", out.shaderParms[3]);
    // When the key is absent the default is replaced by the negated game time in seconds: at
    // gameTime 2500 the parameter becomes -2.5. An explicit 0 stays 0.
    if (!args.GetFloat("shaderParm4", "0", out.shaderParms[4])) {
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
    // Without a declaration manager the material stays null, and the return value does not reflect
    // that.
    out.material = declManager != nullptr ? declManager->FindMaterial(texture, false) : nullptr;
    return result;
}

namespace {

// Adapts the engine's pointer-based calls to the game's own functions. The only state it keeps
// between calls is playbackCamera; the rest is read from gameLocal and the other managers each
// time.
class hxGameEditLocal final : public hxGameEdit {
public:
    // Adds to the counters without clearing them, so the caller must pass a valid record that
    // starts from zero; reusing one would count the sets twice.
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
        // Integer division drops the remainder, so 2047 bytes are reported as 1K.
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
        // The leading :: is needed because this member hides the free function of the same name. A
        // null argument gives false before either pointer is dereferenced.
        return args != nullptr && out != nullptr && ::RenderLightFromSpawnArgs(*args, *out);
    }

    void RenderEntityFromSpawnArgs(hxRenderEntityParms* out, const hxDict* args) override {
        if (out != nullptr && args != nullptr) ::RenderEntityFromSpawnArgs(*args, *out);
    }

    void ParseSpawnArgsToRefSound(const hxDict* args, hxRefSoundParms* out) override {
        if (args != nullptr && out != nullptr) RefSoundFromSpawnArgs(*args, *out);
    }

    void LightSetParms(hxEntity* object, int maxLevel, int currentLevel, float radius) override {
        // The type test must precede the cast, since static_cast checks nothing at run time. Null
        // and other entities are ignored.
        if (object == nullptr || !object->IsType(hxLight::Type)) return;
        hxLight* light = static_cast<hxLight*>(object);
        light->ProcessEvent(hxEventDef::FindEvent("setMaxLightLevel"), maxLevel);
        light->ProcessEvent(hxEventDef::FindEvent("setCurrentLightLevel"), currentLevel);
        light->ProcessEvent(hxEventDef::FindEvent("setRadius"), radius);
        // Comes after the three events so that the level is applied once, with the maximum,
        // current level and radius already sent.
        light->ApplyLevel();
    }

    // One call handles starting, restarting and stopping, depending on the two playback variables.
    // It returns true whenever a camera was there to work on, including the call that ends the
    // playback.
    bool StartPlaybackPlay() override {
        if (g_playPlayback.IntegerValue() != 0 && playbackCamera.GetEntity() == nullptr) {
            playbackCamera.Set(gameLocal.SpawnEntityType(wzCameraPlayback::Type, nullptr));
            gameLocal.SetCamera(playbackCamera.GetEntity());
            common->Printf("Starting playback play\n");
        }
        hxEntity* camera = playbackCamera.GetEntity();
        // Covers both no playback running and a spawn that gave no camera, and guards the cast
        // below.
        if (camera == nullptr || !camera->IsType(wzCameraPlayback::Type)) return false;
        // Another playback chosen: the camera starts again on it.
        if (g_currentPlayback.IsModified()) {
            static_cast<wzCameraPlayback*>(camera)->Spawn();
            g_currentPlayback.ClearModified();
        }
        if (g_playPlayback.IntegerValue() == 0) {
            // The removal is posted as an event, not done here. The handle and the game's camera
            // are cleared at once, so the next call with the variable set spawns a new camera.
            camera->PostEventAfterMs(&EV_Remove, 0);
            playbackCamera.Set(nullptr);
            gameLocal.SetCamera(nullptr);
        }
        return true;
    }

    hxAASFile* AASGetFile(int index) override {
        const hxAAS* aas = gameLocal.GetAAS(index);
        return aas != nullptr ? aas->AreaFile() : nullptr;
    }

    const hxDict* FindEntityDefDict(const char* name, bool makeDefault) override {
        return name != nullptr ? gameLocal.FindEntityDefDict(name, makeDefault) : nullptr;
    }

    // Goes from class name to spawn arguments, to model definition, to named animation, and
    // returns that animation's first clip. A null result at the checked steps ends the search with
    // null.
    const hxMD5Anim* AnimFromEntityDef(const char* classname, const char* animName) override {
        const hxDict* args = FindEntityDefDict(classname, false);
        if (args == nullptr || animName == nullptr) return nullptr;
        const hxDeclModelDef* modelDef = hxDeclModelDef::FindForSpawnArgs(*args);
        if (modelDef == nullptr) return nullptr;
        const hxAnim* anim = modelDef->AnimAt(modelDef->AnimByName(animName));
        return anim != nullptr ? anim->MD5AnimAt(0) : nullptr;
    }

    int AnimLength(const hxMD5Anim* anim) override { return anim != nullptr ? anim->Duration() : 0; }

    // Fills joints in stages: rest pose, clip blended over it, root moved, quaternions turned into
    // matrices, then each joint combined with its parent. On a null model, clip or array, joints
    // is left untouched.
    void AnimCreateAnimFrame(const hxRenderModel* model, const hxMD5Anim* anim, int numJoints, hxJointMat* joints,
                             int time, const hxVec3& offset, bool removeOriginOffset) override {
        if (model == nullptr || anim == nullptr || joints == nullptr) return;
        // The smaller count bounds both the reads from the model and the writes to joints: with
        // room for 20 and a model of 15, only 15 are written.
        const int n = std::min(numJoints, model->JointCount());
        if (n <= 0) return;
        // The rest pose for the joints the clip does not move.
        std::vector<hxJointQuat> pose(static_cast<size_t>(n));
        const hxJointQuat* rest = model->DefaultPose();
        for (int i = 0; i < n; i++) {
            if (rest != nullptr) {
                pose[size_t(i)] = rest[i];
            } else {
                pose[size_t(i)].rotation = hxQuat(0.0f, 0.0f, 0.0f, 1.0f);
                pose[size_t(i)].translation = hxVec3(0.0f, 0.0f, 0.0f);
            }
        }
        // An identity map: clip joint i drives model joint i. It stops at the shorter count, so
        // model joints beyond the clip keep their rest pose.
        std::vector<int> index(static_cast<size_t>(std::min(n, anim->JointCount())));
        for (size_t i = 0; i < index.size(); i++) index[i] = int(i);
        hxFrameBlend blend;
        anim->TimeToFrameBlend(time, 0, blend);
        anim->BlendedPose(blend, pose.data(), index.data(), int(index.size()));
        // Must come before the parent transforms so that the shift reaches the whole skeleton.
        // With an animated root at (0, 0, 40) and offset (10, 0, 0), the result is (10, 0, 0) when
        // the origin is removed and (10, 0, 40) otherwise.
        pose[0].translation = removeOriginOffset ? offset : pose[0].translation + offset;
        activeSIMD->ConvertJointQuatsToJointMats(joints, pose.data(), n);
        std::vector<int> parents(static_cast<size_t>(n));
        for (int i = 0; i < n; i++) parents[size_t(i)] = model->JointParent(i);
        // Starts at joint 1 because joint 0 is the root and has no parent to be combined with. For
        // a single joint the range is 1 to 0, which is empty.
        TransformJointRuns(joints, parents.data(), 1, n - 1);
    }

private:
    // By handle: the map's end removes the camera with every other entity.
    hxEntityHandle playbackCamera;
};

hxGameEditLocal gameEditLocal;

}  // namespace

hxGameEdit* GameEditLocal() { return &gameEditLocal; }
