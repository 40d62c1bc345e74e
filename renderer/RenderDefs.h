// The records the game fills and hands to the render world by handle: the render entity, the
// render light, the effect parameters and the render view.
#pragma once

#include "baselib/geometry/Bounds.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"

#include <cstdint>
#include <memory>
#include <vector>

class hxMaterial;
class hxRenderModel;
class hxUserInterface;
class hxDeclSkin;
class hxJointMat;
class wzDeclEffect;

constexpr int MAX_ENTITY_SHADER_PARMS = 12;
constexpr int MAX_GLOBAL_SHADER_PARMS = 12;
constexpr int MAX_RENDERENTITY_GUI = 3;
constexpr int MAX_RENDERENTITY_VIEW_SELECTORS = 4;

// What a view of the world is: its number, rectangle, fields of view, eye and time.
struct hxRenderViewParms {
    int viewId = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    float fovX = 0.0f;
    float fovY = 0.0f;
    hxVec3 viewOrigin{0.0f, 0.0f, 0.0f};
    hxMat3 viewAxis = hxMat3::IDENTITY;
    bool cramZNear = false;
    int time = 0;
    float shaderParms[MAX_GLOBAL_SHADER_PARMS] = {};
    const hxMaterial* globalMaterial = nullptr;
};

struct hxRenderEntityParms;
// Called before the world needs the model's dynamic geometry; true when the joints were rebuilt.
using hxRenderEntityCallback = bool (*)(hxRenderEntityParms* renderEntity, const hxRenderViewParms* view);

// In the order the render world reads it. The record borrows its model, materials, skin, GUIs
// and joints: they are pointers to engine-owned objects, so a save or a message names them (by
// name or declaration index) and never copies the record's bytes.
struct hxRenderEntityParms {
    const hxRenderModel* model = nullptr;   // null draws nothing
    int entityNum = 0;                      // the owner; the model callback finds it by this
    int bodyId = 0;
    hxBounds bounds = hxBounds::ZERO;       // model space, as the model reports them for this record
    hxRenderEntityCallback callback = nullptr;
    void* callbackData = nullptr;
    // Render-view numbers (a player's entity number + 1; 0 none) that keep the model or its
    // shadow out of, or only in, particular views.
    int viewSelectors[MAX_RENDERENTITY_VIEW_SELECTORS] = {};
    uint32_t hideSurfaceMask = 0;           // bit i hides surface i (of the first 32)
    hxVec3 origin{0.0f, 0.0f, 0.0f};
    hxMat3 axis = hxMat3::IDENTITY;
    const hxMaterial* customShader = nullptr;
    const hxMaterial* material2 = nullptr;
    const hxMaterial* material3 = nullptr;
    const hxDeclSkin* customSkin = nullptr;
    // The sound emitter whose amplitude the materials may read; -1 for none.
    int selector = -1;
    float shaderParms[MAX_ENTITY_SHADER_PARMS] = {};   // 0-2 colour, 3 alpha, 4-11 free
    hxUserInterface* guis[MAX_RENDERENTITY_GUI] = {};
    // The view a camera target shows on the entity's GUIs; not owned.
    const hxRenderViewParms* remoteRenderView = nullptr;
    hxJointMat* joints = nullptr;           // the animator's posed joints
    int numJoints = 0;
    float modelDepthOffset = 0.0f;          // the render world's own
    bool noSelfShadow = false;
    bool noShadow = false;
    bool noDynamicInteractions = false;
    bool forceUpdate = false;
    // The entity belongs to the player this machine views (its body, head or world weapon).
    bool localView = false;
    int viewSelector5 = 0;
    // Beyond this squared distance the model's shadow is simplified.
    float shadowLodDistanceSq = 0.0f;
    int last = 0;
};

// In the order the render world reads it. The material and prelight model are borrowed from the
// declaration and model managers, so saves name them and never copy the record's bytes.
struct hxRenderLightParms {
    hxMat3 axis = hxMat3::IDENTITY;
    hxVec3 origin{0.0f, 0.0f, 0.0f};
    int suppressInViewId = 0;               // that view (entity number + 1) does not show it
    int allowInViewId = 0;                  // only that view shows it; 0 every view
    float detailLevel = 0.0f;
    bool noShadows = false;
    bool noSpecular = false;
    bool noDynamicShadows = false;
    bool pointLight = false;                // clear: projected by target, right, up, start, end
    bool parallel = false;
    bool globalLight = false;
    hxVec3 lightRadius{0.0f, 0.0f, 0.0f};
    hxVec3 lightCenter{0.0f, 0.0f, 0.0f};   // offset from origin
    hxVec3 target{0.0f, 0.0f, 0.0f};
    hxVec3 right{0.0f, 0.0f, 0.0f};
    hxVec3 up{0.0f, 0.0f, 0.0f};
    hxVec3 start{0.0f, 0.0f, 0.0f};
    hxVec3 end{0.0f, 0.0f, 0.0f};
    const hxRenderModel* prelightModel = nullptr;
    int lightId = 0;                        // render entities naming it stay out of its interactions
    const hxMaterial* material = nullptr;
    // 0-2 colour, 3 alpha, 4 time offset in seconds, 7 set by a broken light.
    float shaderParms[MAX_ENTITY_SHADER_PARMS] = {};
    int soundEmitter = 0;                   // -1 none
};

// What the game hands the render world's effect calls, in the design's member order.
struct hxRenderEffectParms {
    const wzDeclEffect* declEffect = nullptr;
    float startTime = 0.0f;       // seconds of game time; negative: not (or no longer) playing
    int hideInViewId = 0;         // the three view numbers come from the bind master
    int showOnlyInViewId = 0;
    int ownerEntityId = 0;        // bind master's entity number + 1; 0 unbound
    hxVec3 origin{0.0f, 0.0f, 0.0f};
    hxMat3 axis = hxMat3::IDENTITY;
    hxVec3 auxVector{0.0f, 0.0f, 0.0f};   // gravity at the effect, for entity effects
    hxVec3 endOrigin{0.0f, 0.0f, 0.0f};
    float attenuation = 0.0f;
    bool hasEndOrigin = false;
    bool loop = false;
    bool fromEffectEntity = false;
    bool inConnectedPvs = false;
    int depthHackViewId = 0;
    float auxValue = 0.0f;
    int soundEmitter = 0;         // 0 or less: none
    float shaderParms[MAX_ENTITY_SHADER_PARMS] = {};
    // The 8-bit class the game played it in; the effects manager counts the live ones per class.
    int effectClass = 0;
};
