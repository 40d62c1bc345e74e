// hxRenderWindow: the scene's spawn keys, its build through the game's editing interface, the
// per-draw updates and the fixed 90-degree camera.
#include "gui/RenderWindow.h"

#include "baselib/Lib.h"
#include "baselib/geometry/Joint.h"
#include "baselib/heap/Heap.h"
#include "baselib/math/Angles.h"
#include "baselib/text/Parser.h"
#include "baselib/text/Token.h"
#include "framework/Common.h"
#include "framework/GameBinding.h"
#include "framework/decl/DeclManager.h"
#include "gui/UserInterfaceLocal.h"
#include "matchmod/Game.h"
#include "renderer/RenderSystem.h"
#include "renderer/model/Model.h"
#include "renderer/world/RenderWorld.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// The memory tag of posed joints.
constexpr int JOINT_MEMORY_TAG = 22;

// The posed joints handed to the renderer: 48 bytes each, 16-byte aligned.
static_assert(sizeof(hxJointMat) == 48, "joint records are 48 bytes");
static_assert(alignof(hxJointMat) == 16, "joint records are 16-byte aligned");

namespace {

// The number a name gives after its prefix (compared without case), written as "%d" writes it.
bool NumberAfter(const char* name, const char* prefix, int limit, int& number) {
    // The rest of the name must equal a number below the limit exactly as printed. With a limit of
    // 5, "lightOrigin3" gives 3, while "lightOrigin", "lightOrigin03" and "lightOrigin5" all fail.
    // On failure number is left untouched.
    const size_t n = std::strlen(prefix);
    if (hxStr::CompareNoCaseLimited(name, prefix, static_cast<int32_t>(n)) != 0) return false;
    const char* rest = name + n;
    for (int i = 0; i < limit; i++) {
        char text[16];
        std::snprintf(text, sizeof(text), "%d", i);
        if (std::strcmp(rest, text) == 0) {
            number = i;
            return true;
        }
    }
    return false;
}

// The text lives in one static buffer that the next call overwrites, so two results cannot be held
// at once. Each part is rounded to two decimals (0.333 becomes "0.33") and w is dropped.
const char* Vec3Text(const hxVec4& v) {
    static char text[96];
    std::snprintf(text, sizeof(text), "%.2f %.2f %.2f", static_cast<double>(v.x), static_cast<double>(v.y),
                  static_cast<double>(v.z));
    return text;
}

}  // namespace

// Light 0 starts enabled and needRebuild starts true, so the first draw builds the scene. Unless
// the GUI sets other values, a white light then sits at (-128, 0, 0), the same point as the eye.
hxRenderWindow::hxRenderWindow(hxDeviceContext* context, hxUserInterfaceLocal* owner) : hxWindow(context, owner) {
    for (int i = 0; i < NUM_LIGHTS; i++) {
        lightOrigin[i].SetVector(hxVec4(-128.0f, 0.0f, 0.0f, 1.0f));
        lightColor[i].SetVector(hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
    }
    modelOrigin.SetVector(hxVec4(0.0f, 0.0f, 0.0f, 0.0f));
    modelRotate.SetVector(hxVec4(0.0f, 0.0f, 0.0f, 0.0f));
    viewOffset.SetVector(hxVec4(-128.0f, 0.0f, 0.0f, 1.0f));
    // "NONE" is the word BuildSlot tests for; while it stands, no material override is looked up.
    customShader.SetText("NONE");
    // Without a render system world stays null, so the code below tests it before each use.
    world = renderSystem != nullptr ? renderSystem->CreateRenderWorld() : nullptr;
}

hxRenderWindow::~hxRenderWindow() {
    // The world goes before the joint blocks, since the entity records it was given point at them.
    if (world != nullptr && renderSystem != nullptr) renderSystem->DestroyRenderWorld(world);
    for (int slot = 0; slot < NUM_SLOTS; slot++) FreeJoints(slot);
}

// Clearing the pointer and the count together keeps a second call from freeing the same block, and
// makes AnimateSlot skip the slot until SetupAnimations allocates again.
void hxRenderWindow::FreeJoints(int slot) {
    MemoryFreeAligned(entities[slot].joints);
    entities[slot].joints = nullptr;
    entities[slot].numJoints = 0;
}

// Names are compared whole and without case; whatever matches nothing here goes to the base
// window. The lookup has a side effect: asking for a light's origin or colour enables that light,
// which is how lights 1 to 4 get switched on.
hxWinVar* hxRenderWindow::FindVariable(const char* varName, bool fixup, hxChildEntry** owner) {
    struct Named {
        const char* name;
        hxWinVar* var;
    };
    const Named named[] = {
        {"model", &modelName[0]},     {"model1", &modelName[1]},       {"model2", &modelName[2]},
        {"joint1", &jointName[1]},    {"joint2", &jointName[2]},       {"anim", &animName[0]},
        {"anim1", &animName[1]},      {"anim2", &animName[2]},         {"animClass", &animClass[0]},
        {"animClass1", &animClass[1]}, {"animClass2", &animClass[2]},  {"skin", &skinName[0]},
        {"skin1", &skinName[1]},      {"skin2", &skinName[2]},         {"_color", &colors[0]},
        {"_color1", &colors[1]},      {"_color2", &colors[2]},         {"modelOrigin", &modelOrigin},
        {"modelRotate", &modelRotate}, {"viewOffset", &viewOffset},    {"customShader", &customShader},
    };
    for (const Named& n : named) {
        if (hxStr::CompareNoCase(varName, n.name) == 0) return n.var;
    }
    int number = 0;
    if (NumberAfter(varName, "lightOrigin", NUM_LIGHTS, number)) {
        // Enabling has no visible effect until BuildWorld next runs, because UpdateEntities passes
        // over a light whose definition handle is still -1.
        lightEnabled[number] = true;
        return &lightOrigin[number];
    }
    if (NumberAfter(varName, "lightColor", NUM_LIGHTS, number)) {
        lightEnabled[number] = true;
        return &lightColor[number];
    }
    // The digit before the underscore is the slot: "shaderParm2_4" is parameter 4 of slot 2, while
    // "shaderParm4" belongs to the main model. The plain prefix cannot swallow the longer names,
    // since "2_4" is not a printed number.
    if (NumberAfter(varName, "shaderParm1_", MAX_ENTITY_SHADER_PARMS, number)) return &shaderParms[1][number];
    if (NumberAfter(varName, "shaderParm2_", MAX_ENTITY_SHADER_PARMS, number)) return &shaderParms[2][number];
    if (NumberAfter(varName, "shaderParm", MAX_ENTITY_SHADER_PARMS, number)) return &shaderParms[0][number];
    return hxWindow::FindVariable(varName, fixup, owner);
}

// The token read is the name of a GUI state flag, which DrawContents polls to rebuild the scene. A
// missing token fails the parse.
bool hxRenderWindow::ParseBuiltinKeyword(const char* keyword, hxParser* src) {
    if (hxStr::CompareNoCase(keyword, "needUpdate") == 0) {
        hxToken token;
        if (!src->ReadToken(&token)) return false;
        needUpdate = token.Text();
        return true;
    }
    return hxWindow::ParseBuiltinKeyword(keyword, src);
}

// Turns the slot's variables into spawn arguments, lets the game fill the entity record from them
// and adds the result to the world. The record must be freshly reset, as BuildWorld leaves it.
// Attachments start at the origin because UpdateEntities moves them onto their joint.
bool hxRenderWindow::BuildSlot(int slot) {
    hxDict spawn;
    spawn.Set("classname", "func_static");
    spawn.Set("model", modelName[slot].Text());
    spawn.Set("skin", skinName[slot].Text());
    spawn.Set("origin", slot == 0 ? modelOrigin.Text() : "0 0 0");
    if (colors[slot].Text()[0] != '\0') spawn.Set("_color", colors[slot].Text());
    for (int i = 0; i < MAX_ENTITY_SHADER_PARMS; i++) {
        // An empty parameter leaves its key out instead of passing an empty value. The key carries
        // no slot number: shaderParms[2][4] is written as "shaderParm4".
        if (shaderParms[slot][i].Text()[0] == '\0') continue;
        char key[32];
        std::snprintf(key, sizeof(key), "shaderParm%d", i);
        spawn.Set(key, shaderParms[slot][i].Text());
    }
    if (gameEdit != nullptr) gameEdit->RenderEntityFromSpawnArgs(&entities[slot], &spawn);
    // A slot without a model keeps the handle -1, and UpdateEntities skips it.
    if (entities[slot].model == nullptr) return false;
    const hxVec4 r = modelRotate.Value();
    // The main model's axis is computed again on each update, but an attachment whose joint is not
    // found keeps this one.
    entities[slot].axis = hxAngles(r.x, r.y, r.z).ToMat3();
    if (hxStr::CompareNoCase(customShader.Text(), "NONE") != 0 && declManager != nullptr) {
        entities[slot].customShader = declManager->FindMaterial(customShader.Text());
    }
    if (world != nullptr) {
        entityDefs[slot] = world->CreateEntityDef(entities[slot]);
        world->PushEntityDefs();
    }
    return true;
}

// Starts over from an empty world, so all earlier handles are replaced. It drops the animations
// without asking for new ones: whoever requests a rebuild must also set updateAnimation, as
// DrawContents does, or the models stay unposed.
void hxRenderWindow::BuildWorld() {
    buildCount++;
    if (world != nullptr) world->InitFromMap(nullptr);
    for (int i = 0; i < NUM_LIGHTS; i++) {
        lightDefs[i] = -1;
        if (!lightEnabled[i]) continue;
        hxDict spawn;
        char lightName[32];
        std::snprintf(lightName, sizeof(lightName), "light_%d", i);
        spawn.Set("classname", "light");
        spawn.Set("name", lightName);
        spawn.Set("origin", Vec3Text(lightOrigin[i].Value()));
        spawn.Set("_color", Vec3Text(lightColor[i].Value()));
        if (gameEdit != nullptr) gameEdit->RenderLightFromSpawnArgs(&spawn, &lightParms[i]);
        if (world != nullptr) lightDefs[i] = world->CreateLightDef(lightParms[i]);
    }
    // A missing main model only causes a warning; the lights and the attachments are still built.
    if (modelName[0].Text()[0] == '\0') {
        hxLib::commonService->DeveloperWarning("Window '%s' in gui '%s': no model set", name.Text(),
                                               gui != nullptr ? gui->SourceName() : "");
    }
    for (int slot = 0; slot < NUM_SLOTS; slot++) {
        // The joints must be freed before the record is overwritten, or the pointer to their block
        // would be lost.
        FreeJoints(slot);
        entities[slot] = hxRenderEntityParms();
        entityDefs[slot] = -1;
        anims[slot] = nullptr;
    }
    BuildSlot(0);
    for (int slot = 1; slot < NUM_SLOTS; slot++) {
        if (modelName[slot].Text()[0] != '\0') BuildSlot(slot);
    }
    if (world != nullptr) world->PushEntityDefs();
    needRebuild = false;
}

// Prepares each slot that has a model, an animation name and an animation class. UpdateEntities
// calls it only when the main model exists, so without one the attachments are not animated either
// and the request stays pending.
void hxRenderWindow::SetupAnimations(int time) {
    for (int slot = 0; slot < NUM_SLOTS; slot++) {
        const hxRenderModel* model = entities[slot].model;
        anims[slot] = nullptr;
        if (model == nullptr || gameEdit == nullptr || animName[slot].Text()[0] == '\0' ||
            animClass[slot].Text()[0] == '\0') {
            continue;
        }
        FreeJoints(slot);
        const int count = model->JointCount();
        if (count > 0) {
            entities[slot].joints = static_cast<hxJointMat*>(
                MemoryAllocAligned(static_cast<size_t>(count) * sizeof(hxJointMat), JOINT_MEMORY_TAG));
            entities[slot].numJoints = count;
        }
        if (const hxDict* def = gameEdit->FindEntityDefDict(animClass[slot].Text(), true)) {
            for (int i = 0; i < def->Count(); i++) {
                const hxKeyValue* kv = def->PairAt(i);
                // Eleven characters are compared, so "hidesurface" and "hidesurface2" both count.
                // Each value names a material, and the masks of the surfaces using it are
                // combined.
                if (hxStr::CompareNoCaseLimited(kv->Key().Text(), "hidesurface", 11) == 0) {
                    entities[slot].hideSurfaceMask |= model->SurfaceUsesMaterial(kv->Value().Text());
                }
            }
        }
        anims[slot] = gameEdit->AnimFromEntityDef(animClass[slot].Text(), animName[slot].Text());
        if (anims[slot] != nullptr) {
            animLength[slot] = gameEdit->AnimLength(anims[slot]);
            animEndTime[slot] = time + animLength[slot];
        }
    }
    updateAnimation = false;
}

// The pose time is the length less what remains until the end time. With length 1000 set up at
// 5000, the end is 6000, and a draw at 5250 poses at 1000 + 5250 - 6000 = 250. A draw at 6016
// moves the end to 7016 and poses at 0.
void hxRenderWindow::AnimateSlot(int slot, int time) {
    if (anims[slot] == nullptr || entities[slot].joints == nullptr || gameEdit == nullptr) return;
    if (animEndTime[slot] < time) animEndTime[slot] = time + animLength[slot];
    gameEdit->ANIM_CreateAnimFrame(entities[slot].model, anims[slot], entities[slot].numJoints, entities[slot].joints,
                                  animLength[slot] + time - animEndTime[slot], hxVec3(0.0f, 0.0f, 0.0f), false);
}

// Copies the current variable values into the render records. The main model must come before the
// attachments, which read its joints and axis of this same draw. modelOrigin is not read here, so
// a change to it shows only after a rebuild.
void hxRenderWindow::UpdateEntities(int time) {
    for (int i = 0; i < NUM_LIGHTS; i++) {
        if (!lightEnabled[i]) continue;
        const hxVec4 o = lightOrigin[i].Value();
        const hxVec4 c = lightColor[i].Value();
        lightParms[i].origin = hxVec3(o.x, o.y, o.z);
        lightParms[i].shaderParms[0] = c.x;
        lightParms[i].shaderParms[1] = c.y;
        lightParms[i].shaderParms[2] = c.z;
        if (world != nullptr && lightDefs[i] >= 0) world->UpdateLightDef(lightDefs[i], lightParms[i]);
    }
    hxRenderEntityParms& main = entities[0];
    if (main.model != nullptr) {
        if (updateAnimation) SetupAnimations(time);
        AnimateSlot(0, time);
        const hxVec4 r = modelRotate.Value();
        main.axis = hxAngles(r.x, r.y, r.z).ToMat3();
        if (world != nullptr && entityDefs[0] >= 0) world->UpdateEntityDef(entityDefs[0], main);
    }
    for (int slot = 1; slot < NUM_SLOTS; slot++) {
        hxRenderEntityParms& attached = entities[slot];
        if (attached.model == nullptr) continue;
        AnimateSlot(slot, time);
        // The main model has joints only once it is animated. Without them, or with an unknown
        // joint name, the attachment keeps the place and axis it was built with.
        const int joint = main.model != nullptr ? main.model->FindJoint(jointName[slot].Text()) : -1;
        if (joint >= 0 && joint < main.numJoints && main.joints != nullptr) {
            // The joint matrix holds its rotation transposed: its columns are the rows here.
            const hxJointMat& m = main.joints[joint];
            const hxMat3 rotation(m(0, 0), m(1, 0), m(2, 0), m(0, 1), m(1, 1), m(2, 1), m(0, 2), m(1, 2), m(2, 2));
            // The joint's position is turned by the main model's axis before being added to its
            // origin. With an unturned model at (10, 0, 0), a joint at (0, 0, 40) puts the
            // attachment at (10, 0, 40).
            attached.origin = main.origin + m.GetTranslation() * main.axis;
            attached.axis = rotation * main.axis;
        }
        if (world != nullptr && entityDefs[slot] >= 0) world->UpdateEntityDef(entityDefs[slot], attached);
    }
    if (world != nullptr) world->PushEntityDefs();
}

void hxRenderWindow::DrawContents(int time, float x, float y) {
    // Clearing the flag makes one setting of it cause one rebuild.
    if (gui != nullptr && needUpdate.Length() > 0 && gui->State().GetBool(needUpdate.Text(), "0")) {
        needRebuild = true;
        updateAnimation = true;
        gui->SetStateFlag(needUpdate.Text(), false);
    }
    // The rebuild has to precede the update, which uses the handles it creates.
    if (needRebuild) BuildWorld();
    UpdateEntities(time);
    renderView = hxRenderViewParms();
    const hxVec4 eye = viewOffset.Value();
    renderView.viewOrigin = hxVec3(eye.x, eye.y, eye.z);
    renderView.viewAxis = hxMat3::IDENTITY;
    renderView.fovX = 90.0f;
    const float rx = placedRect.x + x;
    const float ry = placedRect.y + y;
    renderView.x = static_cast<int>(rx);
    renderView.y = static_cast<int>(ry);
    renderView.width = static_cast<int>(placedRect.w);
    renderView.height = static_cast<int>(placedRect.h);
    // A zero width is replaced by 1 to avoid dividing by zero.
    const float w = placedRect.w != 0.0f ? placedRect.w : 1.0f;
    // At 90 degrees across, the tangent of the half angle is 1, so the vertical one is height over
    // width. A 640 by 480 window gives 2 * atan(0.75), about 73.7 degrees.
    renderView.fovY = 2.0f * std::atan2(placedRect.h / w, 1.0f) * (180.0f / static_cast<float>(M_PI));
    renderView.time = time;
    for (int i = 0; i < 4; i++) renderView.shaderParms[i] = 1.0f;
    if (world != nullptr) world->RenderScene(&renderView, 0);
}
