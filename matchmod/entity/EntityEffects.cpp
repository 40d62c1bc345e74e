// The entity's client effects: started at an offset from it or on one of its joints (mirrored to
// clients by entity events 2 and 3), stopped by declaration or all at once, and the damage
// effects: the entity base's impact sound and wound decal on its own model, and the animated
// entity's event 5, blood splat on the world and wound.
#include "matchmod/entity/Entity.h"

#include "baselib/Lib.h"
#include "baselib/math/Math.h"
#include "baselib/geometry/Plane.h"
#include "baselib/math/Quat.h"
#include "baselib/msg/BitMsg.h"
#include "framework/BSEManager.h"
#include "framework/decl/DeclEffect.h"
#include "framework/decl/DeclManager.h"
#include "framework/decl/DeclMatType.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/GameReliable.h"
#include "matchmod/player/Player.h"
#include "matchmod/ai/AI.h"
#include "matchmod/entity/AnimatedEntity.h"
#include "matchmod/entity/ClientEffect.h"
#include "renderer/Material.h"
#include "renderer/ModelManager.h"
#include "renderer/world/RenderWorld.h"
#include "sound/SoundShader.h"

#include <bit>
#include <cmath>
#include <cstdio>

namespace {

// Both effect payloads write the category in this many bits, so code reading those events has to
// use the same width or every field after it shifts.
constexpr int EFFECT_CLASS_BITS = 8;
// The wound decal's and the world splat's widths in world units.
constexpr float WOUND_DECAL_SIZE = 20.0f;
constexpr float SPLAT_DECAL_SIZE = 48.0f;
constexpr int DAMAGE_DIRECTION_BITS = 24;
constexpr int IMPACT_SOUND_CHANNEL = 3;

// Indexed by the masked surface type, so the table needs an entry for every value the mask lets
// through. The names also form dictionary keys such as "snd_metal" and "mtr_wound_flesh", so
// renaming one changes which spawn arguments are found.
const char* const surfaceTypeNames[16] = {"none",       "metal",      "stone",      "flesh",      "wood",      "cardboard",
                                          "liquid",     "glass",      "plastic",    "ricochet",   "surftype10", "surftype11",
                                          "surftype12", "surftype13", "surftype14", "surftype15"};

// Sends the float's own 32 bits, so the value arrives without rounding or range limits.
void WritePayloadFloat(hxBitMsg& msg, float value) { msg.WriteBits(std::bit_cast<int32_t>(value), 32); }

void WritePayloadVec3(hxBitMsg& msg, const hxVec3& v) {
    for (int i = 0; i < 3; i++) WritePayloadFloat(msg, v[i]);
}

// A dedicated server presents nothing.
bool NoLocalView() { return gameLocal.isMultiplayer && gameLocal.isServer && !gameLocal.isClient && !gameLocal.isListenServer; }

// A listen server's local player in another instance sees nothing of the entity.
bool LocalPlayerElsewhere(const hxEntity* entity) {
    // The instance test applies to listen servers alone; any other machine gets false here.
    if (!gameLocal.isListenServer) return false;
    const hxPlayer* local = gameLocal.GetLocalPlayer();
    // With no local player yet the answer is false, so the effect is still created.
    return local != nullptr && local->CurrentInstance() != entity->CurrentInstance();
}

// The effects bound to the entity that match (null: every one), stopped; each member's successor
// is taken first, since a stopped effect may leave the list.
void StopBoundEffects(hxLinkNode<wzClientEntity>& bound, const wzDeclEffect* only, bool immediate) {
    const hxLinkNode<wzClientEntity>* next = nullptr;
    // The list is a ring whose head is the entity's own node, so the walk ends on coming back to
    // the head, and an empty list ends at once.
    for (const hxLinkNode<wzClientEntity>* node = bound.NextNode(); node != &bound; node = next) {
        next = node->NextNode();
        wzClientEntity* entity = node->Owner();
        // The list holds every kind of client entity bound here; those that are not effects are
        // left alone.
        if (entity == nullptr || !entity->IsType(wzClientEffect::Type)) continue;
        wzClientEffect* effect = static_cast<wzClientEffect*>(entity);
        // Declarations are compared by index, and the walk goes on after a match, so every running
        // copy of the effect stops.
        if (only == nullptr || effect->EffectDeclIndex() == only->Index()) effect->Stop(immediate);
    }
}

}  // namespace

const char* SurfaceTypeName(int surfaceType) { return surfaceTypeNames[surfaceType & hxMaterial::SURF_TYPE_MASK]; }

// =============================================================================================
// Playing
// =============================================================================================

wzClientEffect* hxEntity::PresentBoundEffect(const wzDeclEffect* effect, const hxVec3& localOrigin,
                                             const hxMat3& localAxis, int joint, bool loop, const hxVec3& endOrigin,
                                             int startTime, int category, const hxVec4& tint) {
    // The filter and instance tests come before anything is allocated. Without an effect manager
    // no filter applies.
    if (bse != nullptr && bse->IsEffectFiltered(effect->GetName(), category)) return nullptr;
    if (LocalPlayerElsewhere(this)) return nullptr;
    // This empties the game's shared spawn arguments, so a caller must not rely on their contents
    // after playing an effect.
    gameLocal.spawnArgs.Clear();
    auto* clientEffect = new wzClientEffect(effect);
    // An entity number of -1 means the new effect was not registered; it is deleted here and the
    // caller gets null.
    if (clientEffect->entityNumber == -1) {
        gameLocal.DeveloperWarning("Failed to spawn effect '%s'\n", effect->GetName());
        delete clientEffect;
        return nullptr;
    }
    // Origin and axis are offsets in the space of the entity or joint, not world values. A joint
    // of -1 binds to the entity itself.
    clientEffect->PlaceOrigin(localOrigin);
    clientEffect->PlaceAxis(localAxis);
    clientEffect->Bind(this, joint, true);
    // Gravity, category and the owner's number are filled in before Play, so they are already set
    // when the effect starts.
    clientEffect->renderEffect.auxVector = gameLocal.GetCurrentGravity(this);
    clientEffect->category = category;
    clientEffect->boundTo = entityNumber;
    // A refused effect is already bound but has no other owner, so it is deleted here instead of
    // being returned.
    if (!clientEffect->Play(startTime, loop, endOrigin)) {
        delete clientEffect;
        return nullptr;
    }
    for (int i = 0; i < 4; i++) clientEffect->renderEffect.shaderParms[i] = tint[i];
    return clientEffect;
}

wzClientEffect* hxEntity::PlayEffectAt(const wzDeclEffect* effect, const hxVec3& origin, const hxMat3& axis, bool loop,
                                       const hxVec3& endOrigin, bool broadcast, bool predicted, int category,
                                       const hxVec4& tint) {
    if (effect == nullptr || !gameLocal.newFrame) return nullptr;
    // Effects on the world are not bound to it; the game plays them at the given world position.
    if (entityNumber == WORLD_ENTITY_NUM) {
        return gameLocal.PlayEffect(effect, origin, axis, loop, endOrigin, broadcast, predicted, category, tint);
    }

    // Turns the world position into an offset along the entity's axes. With the entity at (100, 0,
    // 0) turned 90 degrees, its forward axis is (0, 1, 0); an effect at (100, 10, 0) has delta (0,
    // 10, 0) and local origin (10, 0, 0).
    const hxVec3& frameOrigin = renderEntity.origin;
    const hxMat3& frameAxis = renderEntity.axis;
    const hxVec3 delta = origin - frameOrigin;
    const hxVec3 localOrigin(delta * frameAxis[0], delta * frameAxis[1], delta * frameAxis[2]);
    // The transpose undoes the entity's rotation. Passing the entity's own render axis, as
    // Event_PlayEffect does, gives the identity.
    const hxMat3 localAxis = axis * frameAxis.Transpose();

    // An explicit broadcast always asks for an event; the entity flag asks only for declared
    // effects. An implicit effect on a flagged entity is therefore just played locally.
    if (!gameLocal.isClient && (broadcast || (HasFlag(EF_EVENTS_TO_CLIENTS) && !effect->IsImplicit()))) {
        // Only an explicit broadcast can get here with an implicit effect. It is an error because
        // clients are told the declaration by index.
        if (effect->IsImplicit()) {
            gameLocal.Error("WriteDecl: %s decl %s ( index %d ) is implicit", "effect", effect->GetName(),
                            effect->Index());
            return nullptr;
        }
        uint8_t buffer[MAX_EVENT_PARAM_SIZE];
        hxBitMsg payload;
        payload.Init(buffer, sizeof(buffer));
        payload.BeginWriting();
        // The field order is the wire format: index 32 bits, origin 96, rotation 96, loop 1, end
        // point 96 and category 8, 329 bits or 42 bytes in all.
        payload.WriteBits(effect->Index(), 32);
        WritePayloadVec3(payload, localOrigin);
        // Three quaternion components are enough because the fourth follows from unit length, so
        // the axis must be a pure rotation.
        const hxCQuat quat = localAxis.ToCompactQuat();
        for (int i = 0; i < 3; i++) WritePayloadFloat(payload, quat[i]);
        payload.WriteBits(loop ? 1 : 0, 1);
        WritePayloadVec3(payload, endOrigin);
        payload.WriteBits(category, EFFECT_CLASS_BITS);
        ServerSendEvent(ENTITY_EVENT_EFFECT, &payload, false, -1);
    }
    // Tested after the event is sent, so a dedicated server still informs its clients. Null here
    // does not mean the effect failed.
    if (NoLocalView()) return nullptr;
    return PresentBoundEffect(effect, localOrigin, localAxis, -1, loop, endOrigin, gameLocal.gameTime, category, tint);
}

wzClientEffect* hxEntity::PlayEffectOnJoint(const wzDeclEffect* effect, int joint, const hxVec3& originOffset,
                                            const hxMat3& axisOffset, bool loop, const hxVec3& endOrigin,
                                            bool broadcast, bool predicted, int category, const hxVec4& tint) {
    // Joint -1 is rejected because PresentBoundEffect would take it as the entity itself.
    if (effect == nullptr || joint == -1 || !gameLocal.newFrame) return nullptr;
    if (!gameLocal.isClient && (broadcast || (HasFlag(EF_EVENTS_TO_CLIENTS) && !effect->IsImplicit()))) {
        if (effect->IsImplicit()) {
            gameLocal.Error("WriteDecl: %s decl %s ( index %d ) is implicit", "effect", effect->GetName(),
                            effect->Index());
            return nullptr;
        }
        uint8_t buffer[MAX_EVENT_PARAM_SIZE];
        hxBitMsg payload;
        payload.Init(buffer, sizeof(buffer));
        payload.BeginWriting();
        // This layout differs from the unjointed event: the joint follows the index, and the
        // category comes before the loop bit. It takes 170 bits, or 22 bytes.
        payload.WriteBits(effect->Index(), 32);
        payload.WriteBits(joint, 32);
        WritePayloadVec3(payload, endOrigin);
        payload.WriteBits(category, EFFECT_CLASS_BITS);
        payload.WriteBits(loop ? 1 : 0, 1);
        payload.WriteBits(predicted ? 1 : 0, 1);
        ServerSendEvent(ENTITY_EVENT_EFFECT_ON_JOINT, &payload, false, -1);
    }
    if (NoLocalView()) return nullptr;
    return PresentBoundEffect(effect, originOffset, axisOffset, joint, loop, endOrigin, gameLocal.gameTime, category,
                              tint);
}

// =============================================================================================
// Stopping
// =============================================================================================

void hxEntity::StopEffectByKey(const char* key, bool immediate) {
    StopEffectByDecl(gameLocal.GetEffect(spawnArgs, key, nullptr), immediate);
}

void hxEntity::StopEffectByDecl(const wzDeclEffect* effect, bool immediate) {
    // The null test matters: StopBoundEffects takes null to mean every effect, so an unresolved
    // key would otherwise stop them all.
    if (effect != nullptr) StopBoundEffects(clientEntities, effect, immediate);
}

void hxEntity::StopAllClientEffects(bool immediate) { StopBoundEffects(clientEntities, nullptr, immediate); }

void hxEntity::DeleteClientEntities() {
    // Takes the first client afresh on each pass, so no saved successor can dangle. Unlike the
    // stop methods, this removes client entities of every kind.
    while (wzClientEntity* client = clientEntities.First()) {
        client->Unbind();
        delete client;
    }
    clientEntities.Clear();
}

// =============================================================================================
// Damage effects
// =============================================================================================

void hxEntity::ShowDamageEffect(const hxTrace& collision, const hxVec3& direction, const char* damageDefName,
                                hxEntity*) {
    const hxDict* def = gameLocal.FindEntityDefDict(damageDefName, false);
    // Only the damage definition has to allow bleeding here; the animated entity's version also
    // asks the entity's own key.
    if (def == nullptr || def->GetInt("bleed", "0") == 0) return;
    // A collision without a material counts as the surface "none".
    const hxMaterial* material = collision.contact.material;
    const char* surface = SurfaceTypeName(material != nullptr ? material->GetSurfaceType() : 0);

    char key[64];
    std::snprintf(key, sizeof(key), "snd_%s", surface);
    // The entity's own sound wins, and the damage definition fills in when it has none.
    const char* sound = spawnArgs.GetString(key);
    if (sound[0] == '\0') sound = def->GetString(key);
    if (sound[0] != '\0' && declManager != nullptr) {
        StartSoundShaderOnChannel(declManager->FindSound(sound, true), IMPACT_SOUND_CHANNEL, 0, false, nullptr);
    }
    // Tested after the sound, so turning decals off does not silence the impact.
    if (!g_decals.BoolValue()) return;

    std::snprintf(key, sizeof(key), "mtr_wound_%s", surface);
    const char* wound = spawnArgs.RandomPrefixValue(key, gameLocal.random, "");
    if (wound[0] == '\0') wound = def->RandomPrefixValue(key, gameLocal.random, "");
    if (wound[0] == '\0') return;
    hxVec3 dir = direction;
    // A zero direction cannot be normalized and is passed on as zero.
    if (dir.LengthSqr() > 0.0f) dir.Normalize();
    ProjectDecalOnModel(collision.endPosition, dir, WOUND_DECAL_SIZE, wound);
}

void hxAnimatedEntity::ShowDamageEffect(const hxTrace& collision, const hxVec3& direction, const char* damageDefName,
                                        hxEntity*) {
    // The declaration itself is needed to write the event, its dictionary to read the keys.
    const hxDecl* defDecl = gameLocal.FindEntityDef(damageDefName, false);
    const hxDict* def = gameLocal.FindEntityDefDict(damageDefName, false);
    if (defDecl == nullptr || def == nullptr || def->GetInt("bleed", "0") == 0) return;
    if (spawnArgs.GetInt("bleed", "0") == 0) return;
    hxVec3 dir = direction;
    if (dir.LengthSqr() > 0.0f) dir.Normalize();
    const hxMaterial* material = collision.contact.material;

    // Clients learn of it by the surface's material, so a collision without one stays on the
    // server's side (its index would name nothing).
    if (gameLocal.isServer && material != nullptr) {
        uint8_t buffer[MAX_EVENT_PARAM_SIZE];
        hxBitMsg payload;
        payload.Init(buffer, sizeof(buffer));
        payload.BeginWriting();
        WritePayloadVec3(payload, collision.endPosition);
        payload.WriteBits(hxBitMsg::PackDirection(dir, DAMAGE_DIRECTION_BITS), DAMAGE_DIRECTION_BITS);
        // If either declaration cannot be written, the call ends with no event and no local
        // decals.
        if (!WriteDecl(payload, DECL_ENTITYDEF, defDecl) || !WriteDecl(payload, DECL_MATERIAL, material)) return;
        ServerSendEvent(ENTITY_EVENT_DAMAGE_EFFECT, &payload, false, -1);
    }

    // Clients have been told by now; from here on the work is only for a local view.
    if (NoLocalView() || g_decals.IntegerValue() == 0) return;
    if (const hxPlayer* local = gameLocal.GetLocalPlayer(); local != nullptr && local->CurrentInstance() != CurrentInstance()) {
        return;
    }

    // Keys here use the material type's own name, not the surface table the base version uses.
    // Without a type, the plain "mtr_splat" and "mtr_wound" prefixes are used.
    const wzDeclMatType* type = material != nullptr ? material->GetMaterialType() : nullptr;
    char key[80];
    const char* splat = "";
    if (type != nullptr) {
        std::snprintf(key, sizeof(key), "mtr_splat_%s", type->GetName());
        splat = spawnArgs.RandomPrefixValue(key, gameLocal.random, "");
    }
    if (splat[0] == '\0') splat = spawnArgs.RandomPrefixValue("mtr_splat", gameLocal.random, "");
    if (splat[0] != '\0') gameLocal.SplatDecal(this, collision.endPosition, dir, SPLAT_DECAL_SIZE, splat);

    // Outside multiplayer the player and living allies keep a clean skin.
    const bool isPlayer = IsType(hxPlayer::Type);
    if (!gameLocal.isMultiplayer) {
        if (isPlayer) return;
        const hxEntity* self = this;
        // Health is part of the test, so a dead ally does take wounds.
        if (IsType(hxAI::Type) && health > 0 && static_cast<const hxAI*>(self)->team == 0) return;
    }
    const char* wound = "";
    if (type != nullptr) {
        std::snprintf(key, sizeof(key), "mtr_wound_%s", type->GetName());
        wound = spawnArgs.RandomPrefixValue(key, gameLocal.random, "");
    }
    if (wound[0] == '\0') wound = spawnArgs.RandomPrefixValue("mtr_wound", gameLocal.random, "");
    if (wound[0] == '\0') return;
    ProjectDecalOnModel(collision.endPosition, dir, WOUND_DECAL_SIZE, wound);
    // Single-player players returned above, so this second projection happens only in multiplayer.
    if (isPlayer) ProjectDecalOnClientModel(collision.endPosition, dir, WOUND_DECAL_SIZE, wound);
}

bool hxEntity::WoundDecalPlanes(const hxVec3& point, const hxVec3& direction, float size, float angle,
                                hxPlane planes[2]) const {
    // The axes are divided by size below, so zero is refused and the caller projects nothing.
    if (size == 0.0f) return false;
    const hxVec3 normal = -direction;
    hxVec3 tangent0(1.0f, 0.0f, 0.0f);
    // Picks a horizontal tangent at right angles to the direction: (1, 0, 0) gives (0, -1, 0). A
    // vertical direction would give a zero vector, so the world x axis stands in for it.
    if (direction.x != 0.0f || direction.y != 0.0f) {
        tangent0 = hxVec3(direction.y, -direction.x, 0.0f);
        tangent0.Normalize();
    }
    const hxVec3 tangent1 = tangent0.Cross(normal);
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // Turns both tangents by the angle within the decal's plane; the two results stay
    // perpendicular.
    const hxVec3 axis0 = tangent0 * c - tangent1 * s;
    const hxVec3 axis1 = tangent0 * -s - tangent1 * c;
    const hxMat3& frame = renderEntity.axis;
    const hxVec3 delta = point - renderEntity.origin;
    const hxVec3 local(delta * frame[0], delta * frame[1], delta * frame[2]);
    // Dividing by size makes one texture unit span that many world units.
    const hxVec3 b0 = hxVec3(axis0 * frame[0], axis0 * frame[1], axis0 * frame[2]) / size;
    const hxVec3 b1 = hxVec3(axis1 * frame[0], axis1 * frame[1], axis1 * frame[2]) / size;
    // The constant puts the hit point at texture coordinate 0.5, the decal's middle. At size 20, a
    // point 10 units along the axis gets 10 / 20 + 0.5 = 1, and one 10 units the other way gets 0.
    planes[0] = hxPlane(b0, 0.5f - b0 * local);
    planes[1] = hxPlane(b1, 0.5f - b1 * local);
    return true;
}

void hxEntity::ProjectDecalOnModel(const hxVec3& point, const hxVec3& direction, float size, const char* materialName) {
    // Needs a model registered with the renderer and of the cached dynamic kind; any other entity
    // is left unmarked.
    if (modelDefHandle < 0 || renderEntity.model == nullptr || renderEntity.model->DynamicKind() != DM_CACHED) return;
    const float angle = gameLocal.random.RandomFloat() * hxMath::TWO_PI;
    hxPlane planes[2];
    if (!WoundDecalPlanes(point, direction, size, angle, planes)) return;
    const hxMaterial* material = declManager != nullptr ? declManager->FindMaterial(materialName, true) : nullptr;
    if (gameLocal.renderWorld != nullptr) gameLocal.renderWorld->ProjectOverlay(modelDefHandle, planes, material);
    RefreshVisualsAndSound();
}
