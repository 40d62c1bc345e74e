// The engine's effects manager: each running effect walks its declaration's timeline every
// update and keeps, per segment, the render entities, light, decal or sound that segment shows;
// stopping lets what shows finish, freeing releases it all. Classes are counted for the game.
#include "renderer/BSEManagerLocal.h"

#include "baselib/Lib.h"
#include "baselib/geometry/Winding.h"
#include "framework/console/CVar.h"
#include "framework/decl/DeclEffect.h"
#include "framework/decl/DeclManager.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/model/ModelManager.h"
#include "renderer/world/RenderDefs.h"
#include "renderer/world/RenderWorld.h"
#include "sound/SoundEmitter.h"
#include "sound/SoundSystem.h"

#include <algorithm>
#include <cmath>

wzBSEManagerLocal bseManagerLocal;
wzBSEManager* bseManager = &bseManagerLocal;

hxCVar bse_maxEffectsPerClass("bse_maxEffectsPerClass", "128", CVF_STATIC | CVF_RENDERER | CVF_INTEGER,
                              "effects of one class alive at once; the game starts no more of that class");

namespace {

constexpr int GAME_SOUND_WORLD = 1;
// A loop shorter than this would begin its timeline again every frame.
constexpr float MIN_LOOP_PERIOD = 0.05f;
constexpr float DECAL_DEPTH = 8.0f;
constexpr const char* DEFAULT_SPRITE = "effects/sprites/glow";
constexpr const char* DEFAULT_BEAM = "effects/sprites/beam";

// A direction of the unit sphere for one particle, the same for the same numbers.
hxVec3 ParticleDirection(uint32_t seed) {
    uint32_t h = seed * 2654435761u + 0x9E3779B9u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    const float u = static_cast<float>(h & 0xFFFF) / 65535.0f;            // 0..1
    const float v = static_cast<float>((h >> 16) & 0xFFFF) / 65535.0f;    // 0..1
    const float z = 2.0f * u - 1.0f;
    const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
    const float a = 6.28318530717958647692f * v;
    return hxVec3(r * std::cos(a), r * std::sin(a), z);
}

}  // namespace

// What one segment shows now, and for which turn of the loop.
struct hxBSEPiece {
    int cycle = -1;      // the turn whose instance shows; -1 none
    int fired = -1;      // the last turn whose sound or decal was started
    std::vector<int> entities;
    int light = -1;
    const hxMaterial* material = nullptr;
    hxRenderModel* model = nullptr;
    const hxSoundShader* sound = nullptr;
};

namespace {

// What a segment shows, found by name: its quads' material (a default one for glowing quads and
// beams), its model and its sound. Looking them up during a level load keeps them for the level.
void LookUpSegment(const hxEffectSegment& segment, hxBSEPiece& piece) {
    const char* material = segment.material.Text();
    if (segment.material.Length() == 0) {
        if (segment.kind == EFFECT_SEGMENT_SPRITE || segment.kind == EFFECT_SEGMENT_PARTICLES) material = DEFAULT_SPRITE;
        if (segment.kind == EFFECT_SEGMENT_BEAM) material = DEFAULT_BEAM;
    }
    if (declManager != nullptr && material[0] != '\0') piece.material = declManager->FindMaterial(material, true);
    switch (segment.kind) {
        case EFFECT_SEGMENT_SPRITE:
        case EFFECT_SEGMENT_PARTICLES:
            piece.model = renderModelManager != nullptr ? renderModelManager->LookupModel("_SPRITE") : nullptr;
            break;
        case EFFECT_SEGMENT_BEAM:
            piece.model = renderModelManager != nullptr ? renderModelManager->LookupModel("_BEAM") : nullptr;
            break;
        case EFFECT_SEGMENT_MODEL:
            piece.model = renderModelManager != nullptr ? renderModelManager->LookupModel(segment.resource.Text()) : nullptr;
            break;
        case EFFECT_SEGMENT_SOUND:
            piece.sound = declManager != nullptr ? declManager->FindSound(segment.resource.Text(), true) : nullptr;
            break;
        default:
            break;
    }
}

}  // namespace

struct hxBSEEffectState final : wzRenderEffectLocal::hxEffectState {
    ~hxBSEEffectState() override {
        // Released by FreeEffect before the definition goes; here only the manager's lists.
        bseManagerLocal.Forget(this);
    }

    hxRenderWorld* world = nullptr;
    wzRenderEffectLocal* effect = nullptr;
    const wzDeclEffect* decl = nullptr;
    int effectClass = 0;
    float begin = 0.0f;       // seconds of game time
    float stopAt = -1.0f;     // seconds of game time; negative while it emits
    float lastTime = 0.0f;
    std::vector<hxBSEPiece> pieces;

    void Hide(hxBSEPiece& piece) {
        for (int handle : piece.entities) world->FreeEntityDef(handle);
        piece.entities.clear();
        if (piece.light != -1) world->FreeLightDef(piece.light);
        piece.light = -1;
        piece.cycle = -1;
    }
};

// =============================================================================================
// The game's interface
// =============================================================================================

bool wzBSEManagerLocal::IsEffectFiltered(const char*, int) const { return false; }

void wzBSEManagerLocal::StartFrame() {
    // A frame left open (the game's frame ended by an error) is closed by the next start.
    frameCount++;
    inFrame = true;
}

void wzBSEManagerLocal::EndFrame() { inFrame = false; }

// A dedicated server's game creates no effects, so there the manager only answers durations and
// classes; a process that becomes a client by connecting needs nothing started again.
void wzBSEManagerLocal::Init() { running = true; }

void wzBSEManagerLocal::Shutdown() {
    // The worlds free their effects themselves; only the counts start again.
    running = false;
}

// The declaration manager's level load left parsed only what is kept outside levels and what the
// map's entities found: those effects' materials, models and sounds are looked up now, so that
// the render system's end of the load keeps them and loads their images, and the first shot of
// a level does not wait for them.
void wzBSEManagerLocal::FinishLevelLoad() {
    if (!running || declManager == nullptr) return;
    // A dedicated server shows and plays none of it.
    if (hxLib::cvarService != nullptr && hxLib::cvarService->GetCVarInteger("net_serverDedicated") != 0) return;
    const int count = declManager->GetNumDecls(DECL_EFFECT);
    for (int i = 0; i < count; i++) {
        const wzDeclEffect* decl = declManager->EffectByIndex(i, false);
        if (decl == nullptr || decl->GetState() != DECL_STATE_PARSED) continue;
        const hxList<hxEffectSegment>& segments = decl->Segments();
        for (int s = 0; s < segments.Num(); s++) {
            hxBSEPiece piece;
            LookUpSegment(segments[s], piece);
        }
    }
}

bool wzBSEManagerLocal::CanPlayEffect(int effectClass) {
    const int limit = bse_maxEffectsPerClass.IntegerValue();
    return LiveEffectsOfClass(effectClass & 0xFF) < limit;
}

float wzBSEManagerLocal::EffectDuration(const wzRenderEffectLocal* effect) const {
    if (effect == nullptr || effect->parms.declEffect == nullptr) return 0.0f;
    return effect->parms.declEffect->Length();
}

int wzBSEManagerLocal::LiveEffectsOfClass(int effectClass) const {
    return effectClass >= 0 && effectClass < NUM_EFFECT_CLASSES ? classCounts[effectClass] : 0;
}

bool wzBSEManagerLocal::NeedsSound(const hxRenderEffectParms& parms) const {
    return running && parms.declEffect != nullptr && parms.declEffect->NeedsSound();
}

void wzBSEManagerLocal::StartRenderFrame(const hxRenderViewParms* view) {
    if (view == nullptr) return;
    viewOrigin = view->viewOrigin;
    viewAxis = view->viewAxis;
}

void wzBSEManagerLocal::ForgetDeclaration(const wzDeclEffect* decl) {
    for (hxBSEEffectState* state : live) {
        if (state->decl != decl) continue;
        for (hxBSEPiece& piece : state->pieces) state->Hide(piece);
        state->decl = nullptr;
    }
}

void wzBSEManagerLocal::Forget(hxBSEEffectState* state) {
    auto it = std::find(live.begin(), live.end(), state);
    if (it == live.end()) return;
    live.erase(it);
    classCounts[state->effectClass]--;
}

// =============================================================================================
// The render world's side
// =============================================================================================

bool wzBSEManagerLocal::BeginEffect(hxRenderWorld& world, wzRenderEffectLocal& effect, int time) {
    const wzDeclEffect* decl = effect.parms.declEffect;
    if (!running || decl == nullptr || effect.parms.startTime < 0.0f) return false;
    delete effect.state;
    auto* state = new hxBSEEffectState;
    effect.state = state;
    state->world = &world;
    state->effect = &effect;
    state->decl = decl;
    state->effectClass = effect.parms.effectClass & 0xFF;
    state->begin = effect.parms.startTime;
    state->lastTime = static_cast<float>(time) * 0.001f;
    const hxList<hxEffectSegment>& segments = decl->Segments();
    state->pieces.resize(static_cast<size_t>(segments.Num()));
    for (int i = 0; i < segments.Num(); i++) LookUpSegment(segments[i], state->pieces[static_cast<size_t>(i)]);
    // The bounds the world places the effect's own definition by: the farthest a burst reaches.
    float reach = 8.0f;
    for (int i = 0; i < segments.Num(); i++) {
        reach = std::max(reach, segments[i].spread + std::max(segments[i].size[0], segments[i].size[1]));
    }
    state->bounds = hxBounds(hxVec3(-reach, -reach, -reach), hxVec3(reach, reach, reach));
    effect.bounds = state->bounds;
    live.push_back(state);
    classCounts[state->effectClass]++;
    return true;
}

void wzBSEManagerLocal::StopEffect(wzRenderEffectLocal& effect) {
    auto* state = dynamic_cast<hxBSEEffectState*>(effect.state);
    if (state != nullptr && state->stopAt < 0.0f) state->stopAt = state->lastTime;
}

void wzBSEManagerLocal::FreeEffect(wzRenderEffectLocal& effect) {
    auto* state = dynamic_cast<hxBSEEffectState*>(effect.state);
    if (state == nullptr) {
        // A state of another owner holds nothing of the manager's.
        delete effect.state;
        effect.state = nullptr;
        return;
    }
    for (hxBSEPiece& piece : state->pieces) state->Hide(piece);
    if (effect.parms.soundEmitter > 0 && soundSystem != nullptr) {
        if (hxSoundEmitter* emitter = soundSystem->EmitterForIndex(GAME_SOUND_WORLD, effect.parms.soundEmitter)) {
            emitter->StopSound(0);
        }
    }
    delete state;
    effect.state = nullptr;
}

bool wzBSEManagerLocal::UpdateEffect(wzRenderEffectLocal& effect, int time) {
    auto* state = dynamic_cast<hxBSEEffectState*>(effect.state);
    if (state == nullptr || state->decl == nullptr) return true;
    hxRenderWorld& world = *state->world;
    const hxRenderEffectParms& parms = effect.parms;
    const float now = static_cast<float>(time) * 0.001f;
    state->lastTime = now;
    // A stop the game made through the parameters counts from the first update that shows it.
    if (parms.startTime < 0.0f && state->stopAt < 0.0f) state->stopAt = now;

    const wzDeclEffect* decl = state->decl;
    const hxList<hxEffectSegment>& segments = decl->Segments();
    const float period = std::max(decl->Length(), MIN_LOOP_PERIOD);
    const float t = now - state->begin;
    const float stopLocal = state->stopAt >= 0.0f ? state->stopAt - state->begin : 1e30f;
    const hxMat3& axis = parms.axis;
    const hxVec3& origin = parms.origin;
    bool showing = false;

    // Sprites face the eye: their quad lies across the entity's first axis.
    hxMat3 facing;
    facing[0] = -viewAxis[0];
    facing[1] = -viewAxis[1];
    facing[2] = viewAxis[2];

    const int count = std::min(segments.Num(), static_cast<int>(state->pieces.size()));
    for (int i = 0; i < count; i++) {
        const hxEffectSegment& segment = segments[i];
        hxBSEPiece& piece = state->pieces[static_cast<size_t>(i)];
        // The turn of the loop whose instance of the segment runs now; a turn never overlaps the next.
        const float duration = parms.loop ? std::min(segment.duration, period) : segment.duration;
        int cycle = -1;
        if (t >= segment.start) {
            cycle = parms.loop ? static_cast<int>(std::min(std::floor((t - segment.start) / period), 1e6f)) : 0;
        }
        const float instanceStart = static_cast<float>(std::max(cycle, 0)) * period + segment.start;
        const float u = t - instanceStart;
        // What began before the stop finishes; nothing begins after it.
        const bool active = cycle >= 0 && u < duration && instanceStart <= stopLocal;
        if (!active) {
            if (piece.cycle != -1) state->Hide(piece);
            continue;
        }
        showing = true;
        const float f = duration > 0.0f ? std::clamp(u / duration, 0.0f, 1.0f) : 1.0f;
        float alpha = segment.fade > 0.0f ? std::clamp((duration - u) / segment.fade, 0.0f, 1.0f) : 1.0f;
        // The game's 0..1 intensity: 0 (a still projectile, an empty tube) shows nothing. The
        // game gives a new effect 1 as it creates it; NaN reads as 0.
        alpha *= parms.attenuation > 0.0f ? std::min(parms.attenuation, 1.0f) : 0.0f;
        const float size = segment.size[0] + (segment.size[1] - segment.size[0]) * f;
        const hxVec3 at = origin + axis[0] * segment.offset.x + axis[1] * segment.offset.y + axis[2] * segment.offset.z;
        float rgb[3];
        for (int c = 0; c < 3; c++) rgb[c] = segment.color[c] * parms.shaderParms[c] * alpha;

        if (piece.cycle != cycle && piece.cycle != -1) state->Hide(piece);
        piece.cycle = cycle;
        switch (segment.kind) {
            case EFFECT_SEGMENT_SPRITE:
            case EFFECT_SEGMENT_PARTICLES:
            case EFFECT_SEGMENT_BEAM:
            case EFFECT_SEGMENT_MODEL: {
                if (piece.model == nullptr) break;
                const int n = segment.kind == EFFECT_SEGMENT_PARTICLES ? segment.count : 1;
                hxRenderEntityParms ent;
                ent.model = piece.model;
                ent.customShader = piece.material;
                ent.noShadow = true;
                ent.noSelfShadow = true;
                ent.viewSelectors[0] = parms.hideInViewId;
                ent.viewSelectors[3] = parms.showOnlyInViewId;
                ent.viewSelector5 = parms.depthHackViewId;
                for (int c = 0; c < 3; c++) ent.shaderParms[c] = rgb[c];
                ent.shaderParms[3] = alpha;
                if (segment.kind == EFFECT_SEGMENT_BEAM) {
                    const hxVec3 end = parms.hasEndOrigin ? parms.endOrigin : at + axis[0] * segment.spread;
                    ent.origin = at;
                    ent.axis = hxMat3::IDENTITY;
                    ent.shaderParms[8] = end.x;
                    ent.shaderParms[9] = end.y;
                    ent.shaderParms[10] = end.z;
                    ent.shaderParms[11] = size;
                } else if (segment.kind == EFFECT_SEGMENT_MODEL) {
                    ent.origin = at;
                    ent.axis = axis;
                } else {
                    ent.axis = facing;
                    ent.shaderParms[8] = size;
                    ent.shaderParms[9] = size;
                }
                for (int j = 0; j < n; j++) {
                    if (segment.kind == EFFECT_SEGMENT_SPRITE || segment.kind == EFFECT_SEGMENT_PARTICLES) {
                        hxVec3 out(0.0f, 0.0f, 0.0f);
                        if (segment.kind == EFFECT_SEGMENT_PARTICLES) {
                            const uint32_t seed = (static_cast<uint32_t>(effect.index) * 7919u) ^
                                                  (static_cast<uint32_t>(i) * 131u) ^ (static_cast<uint32_t>(j) * 31u) ^
                                                  (static_cast<uint32_t>(cycle) * 104729u);
                            const hxVec3 d = ParticleDirection(seed);
                            out = (axis[0] * d.x + axis[1] * d.y + axis[2] * d.z) * (segment.spread * f);
                        }
                        ent.origin = at + out;
                    }
                    ent.bounds = piece.model->GetBounds(&ent);
                    if (static_cast<int>(piece.entities.size()) <= j) {
                        piece.entities.push_back(world.CreateEntityDef(ent));
                    } else {
                        world.UpdateEntityDef(piece.entities[static_cast<size_t>(j)], ent);
                    }
                }
                break;
            }
            case EFFECT_SEGMENT_LIGHT: {
                hxRenderLightParms light;
                light.origin = at;
                light.pointLight = true;
                light.noShadows = true;
                light.lightRadius.Set(size, size, size);
                light.material = piece.material;
                for (int c = 0; c < 3; c++) light.shaderParms[c] = rgb[c];
                light.shaderParms[3] = 1.0f;
                light.suppressInViewId = parms.hideInViewId;
                light.allowInViewId = parms.showOnlyInViewId;
                if (piece.light == -1) {
                    piece.light = world.CreateLightDef(light);
                } else {
                    world.UpdateLightDef(piece.light, light);
                }
                break;
            }
            case EFFECT_SEGMENT_SOUND: {
                if (piece.fired == cycle || piece.sound == nullptr || parms.soundEmitter <= 0 || soundSystem == nullptr) break;
                piece.fired = cycle;
                if (hxSoundEmitter* emitter = soundSystem->EmitterForIndex(GAME_SOUND_WORLD, parms.soundEmitter)) {
                    emitter->UpdateEmitter(at, hxVec3(0.0f, 0.0f, 0.0f), 0, nullptr);
                    emitter->StartSound(piece.sound, 0);
                }
                break;
            }
            case EFFECT_SEGMENT_DECAL: {
                if (piece.fired == cycle || piece.material == nullptr) break;
                piece.fired = cycle;
                // Laid on the surface the effect faces away from, as an impact's axis is its normal.
                const hxVec3 normal = axis[0];
                hxFixedWinding winding;
                winding.SetNumPoints(4);
                static const float corners[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
                static const float st[4][2] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
                const hxVec3 centre = at - normal * DECAL_DEPTH;
                for (int c = 0; c < 4; c++) {
                    const hxVec3 p = centre + (axis[1] * corners[c][0] + axis[2] * corners[c][1]) * (size * 0.5f);
                    winding[c] = hxVec5(p.x, p.y, p.z, st[c][0], st[c][1]);
                }
                world.ProjectWorldDecal(winding, at + normal * DECAL_DEPTH, true, DECAL_DEPTH, piece.material, time);
                break;
            }
        }
    }

    if (state->stopAt >= 0.0f) return !showing && t >= stopLocal;
    if (parms.loop) return false;
    return t >= decl->Length() && !showing;
}
