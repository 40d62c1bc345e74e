// The built-in functions of the view, the screen, sound, materials and debug drawing; they reach
// the engine through the interfaces of the import record.
#include "baselib/geometry/Bounds.h"
#include "baselib/math/Math.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "baselib/text/Str.h"
#include "framework/decl/DeclManager.h"
#include "gui/UserInterface.h"
#include "matchmod/mapents/Camera.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/script/Thread.h"
#include "renderer/Material.h"
#include "renderer/RenderSystem.h"
#include "renderer/world/RenderWorld.h"
#include "sound/SoundSystem.h"

namespace {

// The common end of the three fade functions. Without a local player there is no view to fade and
// the call does nothing. SecondsToMs needs its class name here because this is a free function,
// not an hxClass member.
void FadeLocalView(const hxVec3& colour, float alpha, float seconds) {
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player == nullptr) return;
    player->playerView.StartFade(colour.x, colour.y, colour.z, alpha, hxClass::SecondsToMs(seconds));
}

// Debug colours carry alpha 0.
hxVec4 DebugColour(const hxVec3& colour) { return hxVec4(colour.x, colour.y, colour.z, 0.0f); }

// Pairs a sort name that scripts write with the number stored in a material's sort field.
struct hxSortName {
    const char* name;
    float sort;
};

// The numbers are given outright, so the order of the entries does not affect the result;
// SortForName stops at the first name that matches.
constexpr hxSortName sortNames[] = {
    {"SS_MIN", -10000.0f},   {"SS_SUBVIEW", -4.0f},      {"SS_PREGUI", -3.0f},      {"SS_GUI", -2.0f},
    {"SS_BAD", -1.0f},       {"SS_OPAQUE", 0.0f},        {"SS_PORTAL_SKY", 1.0f},   {"SS_DECAL", 2.0f},
    {"SS_FAR", 3.0f},        {"SS_MEDIUM", 4.0f},        {"SS_CLOSE", 5.0f},        {"SS_ALMOST_NEAREST", 6.0f},
    {"SS_NEAREST", 7.0f},    {"SS_POST_PROCESS", 100.0f},
};

// A name outside the list sorts as a decal.
float SortForName(const char* name) {
    for (const hxSortName& entry : sortNames) {
        // The comparison ignores case, so "ss_gui" finds SS_GUI and gives -2.
        if (hxStr::CompareNoCase(name, entry.name) == 0) return entry.sort;
    }
    // The same number as the SS_DECAL entry, written out a second time: if that entry changes,
    // this line has to change with it.
    return 2.0f;
}

}  // namespace

void hxThread::Event_SetCamera(hxEntity* entity) {
    // The null test must stand before the type test, which already calls through the pointer.
    // Error leaves the function, so neither needs an else.
    if (entity == nullptr) Error("Entity not found");
    if (!entity->IsType(hxCamera::Type)) Error("Entity is not a camera");
    gameLocal.SetCamera(entity);
}

// A null camera takes away the one Event_SetCamera put in place.
void hxThread::Event_FirstPerson() { gameLocal.SetCamera(nullptr); }

// The fades differ in the alpha they ask for: 0 here, 1 in Event_FadeOut, and the script's own
// value in Event_FadeTo.
void hxThread::Event_FadeIn(const hxVec3* colour, float seconds) { FadeLocalView(*colour, 0.0f, seconds); }
void hxThread::Event_FadeOut(const hxVec3* colour, float seconds) { FadeLocalView(*colour, 1.0f, seconds); }
void hxThread::Event_FadeTo(const hxVec3* colour, float alpha, float seconds) { FadeLocalView(*colour, alpha, seconds); }

// The index is compared without sign, so negative indexes are out of range too.
void hxThread::Event_SetShaderParm(int index, float value) {
    // Valid indexes are 0 to 11. Cast to unsigned, -1 becomes 4294967295 and fails the same single
    // test as 12 does, and Error keeps the write below from being reached.
    if (static_cast<unsigned>(index) >= 12u) Error("shader parm index (%d) out of range", index);
    // These parameters belong to the game and not to the thread, so a value set here is seen by
    // other threads and remains after this one ends.
    gameLocal.globalShaderParms[index] = value;
}

// Without a sound system the request is dropped and the script simply goes on; the declaration and
// render calls below are guarded in the same way.
void hxThread::Event_Music(const char* shaderName) {
    if (soundSystem != nullptr) soundSystem->PlayLocalSound(1, shaderName, -1);
}

void hxThread::Event_CacheSoundShader(const char* name) {
    // The lookup is made for its own effect: the declaration it returns is not used.
    if (declManager != nullptr) declManager->FindSound(name, true);
}

void hxThread::Event_SetSpecialEffect(int effect, int enabled) {
    // A script passes a number as the switch: any value but 0 turns the effect on.
    if (renderSystem != nullptr) renderSystem->SetPostProcessEffect(effect, enabled != 0);
}

void hxThread::Event_SetSpecialEffectParm(int effect, int parameter, float value) {
    if (renderSystem != nullptr) renderSystem->SetPostProcessParm(effect, parameter, value);
}

void hxThread::Event_SendNamedEvent(int target, const char* eventName) {
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player == nullptr) return;
    // Stays null for a target outside 0 to 3, and may also be null when the chosen member has no
    // interface at the moment. The one test after the switch covers both cases, and the event is
    // then dropped.
    hxUserInterface* gui = nullptr;
    switch (target) {
    case 0: gui = player->hud; break;
    case 1: gui = player->cinematicHud; break;
    case 2: gui = player->vehicleSeat.GetVehicleHud(); break;
    case 3: gui = player->CursorGui(); break;
    default: break;
    }
    if (gui != nullptr) gui->ForwardNamedEvent(eventName);
}

void hxThread::Event_InfluenceActive() {
    const hxPlayer* player = gameLocal.GetLocalPlayer();
    // Always stores a result, also without a local player, so the script reads 0 and not whatever
    // an earlier call left behind.
    ReturnInt(player != nullptr && player->influenceLevel != 0 ? 1 : 0);
}

void hxThread::Event_PlayWorldEffect(const char* effectName, const hxVec3* origin, const hxVec3* direction) {
    const wzDeclEffect* effect = declManager != nullptr ? declManager->FindEffect(effectName, true) : nullptr;
    // The script gives a direction vector, but PlayEffect takes an orientation, so ToMat3 builds a
    // full matrix from it.
    gameLocal.PlayEffect(effect, *origin, direction->ToMat3(), false, hxVec3(0.0f, 0.0f, 0.0f), false, false, 0,
                         hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
}

// The material is the engine's shared declaration: its sort field is the one value a script
// may change on it.
void hxThread::Event_SetMatSort(const char* materialName, const char* sortName) {
    const hxMaterial* material = declManager != nullptr ? declManager->FindMaterial(materialName, true) : nullptr;
    // The cast is needed because the lookup hands out a const declaration. The change reaches
    // whatever else uses this material, and nothing here puts the former value back.
    if (material != nullptr) const_cast<hxMaterial*>(material)->sort = SortForName(sortName);
}

void hxThread::Event_DebugLine(const hxVec3* colour, const hxVec3* start, const hxVec3* end, float seconds) {
    // Debug drawing needs a render world; without one the function returns before it reads its
    // vectors. The other debug functions begin the same way. Scripts give the duration in seconds
    // and the renderer receives milliseconds.
    if (gameLocal.renderWorld == nullptr) return;
    gameLocal.renderWorld->DrawDebugLine(DebugColour(*colour), *start, *end, SecondsToMs(seconds), false);
}

void hxThread::Event_DebugArrow(const hxVec3* colour, const hxVec3* start, const hxVec3* end, int size,
                                float seconds) {
    if (gameLocal.renderWorld == nullptr) return;
    gameLocal.renderWorld->DrawDebugArrow(DebugColour(*colour), *start, *end, size, SecondsToMs(seconds));
}

void hxThread::Event_DebugCircle(const hxVec3* colour, const hxVec3* origin, const hxVec3* direction, float radius,
                                 int steps, float seconds) {
    if (gameLocal.renderWorld == nullptr) return;
    gameLocal.renderWorld->DrawDebugCircle(DebugColour(*colour), *origin, *direction, radius, steps,
                                           SecondsToMs(seconds), false);
}

void hxThread::Event_DebugBounds(const hxVec3* colour, const hxVec3* mins, const hxVec3* maxs, float seconds) {
    if (gameLocal.renderWorld == nullptr) return;
    gameLocal.renderWorld->DrawDebugBounds(DebugColour(*colour), hxBounds(*mins, *maxs), hxVec3(0.0f, 0.0f, 0.0f),
                                           SecondsToMs(seconds), false);
}

// The text faces the local player's view; without a local player it faces along the world axes.
void hxThread::Event_DrawText(const char* text, const hxVec3* origin, float scale, const hxVec3* colour, int alignment,
                              float seconds) {
    if (gameLocal.renderWorld == nullptr) return;
    const hxPlayer* player = gameLocal.GetLocalPlayer();
    // The player is tested apart from the render world because one can exist without the other.
    // The identity matrix stands in when there are no view angles to take.
    const hxMat3 axis = player != nullptr ? player->viewAngles.ToMat3() : hxMat3::IDENTITY;
    gameLocal.renderWorld->DrawDebugText(text, *origin, scale, DebugColour(*colour), axis, alignment,
                                         SecondsToMs(seconds), false);
}
