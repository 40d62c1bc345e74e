// World effects: choosing an effect for a key of a definition (its chance, surface-type and
// multiplayer variants), playing it here and broadcasting it, short-lived client debris from a
// definition, decals projected onto the world, and the near-miss whizz of a shot.
#include "baselib/geometry/TraceModel.h"
#include "baselib/geometry/Winding.h"
#include "baselib/math/Quat.h"
#include "baselib/msg/BitMsg.h"
#include "framework/BSEManager.h"
#include "framework/decl/DeclEffect.h"
#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclManager.h"
#include "framework/decl/DeclMatType.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SpawnNames.h"
#include "matchmod/game/GameNetwork.h"
#include "matchmod/player/Player.h"
#include "matchmod/entity/ClientEffect.h"
#include "matchmod/entity/ClientMoveable.h"
#include "matchmod/physics/Clip.h"
#include "matchmod/script/Event.h"
#include "renderer/Material.h"
#include "renderer/world/RenderWorld.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <strings.h>

namespace {

// Counts the terminating zero, so a key holds at most 255 characters.
constexpr int MAX_EFFECT_KEY = 256;

// The parts one after another into out, cut to its size; no formatting, as shots ask often.
void Join(char (&out)[MAX_EFFECT_KEY], std::initializer_list<const char*> parts) {
    size_t used = 0;
    for (const char* part : parts) {
        // One byte stays reserved for the zero: with 250 bytes used, a part of 10 characters is
        // cut to 5.
        const size_t length = std::min(std::strlen(part), sizeof(out) - 1 - used);
        std::memcpy(out + used, part, length);
        used += length;
    }
    out[used] = '\0';
}

bool StartsWithNoCase(const char* text, const char* prefix) {
    return strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

// Without a render world each point is given area 0.
int PointArea(const hxVec3& point) {
    return gameLocal.renderWorld != nullptr ? gameLocal.renderWorld->PointInArea(point) : 0;
}

// Sends the float's exact bits, so nothing is rounded on the way.
void WriteFloat(hxBitMsg& msg, float value) { msg.WriteBits(std::bit_cast<int32_t>(value), 32); }

// The player whose view a near miss is heard from: the relay viewer's for client 32.
hxPlayer* ListeningPlayer() { return gameLocal.GetLocalPlayer(); }

}  // namespace

// =============================================================================================
// Choosing
// =============================================================================================

const wzDeclEffect* hxGameLocal::GetEffect(const hxDict& def, const char* key, const wzDeclMatType* surfaceType) {
    // After the chance roll the most specific name wins. For key "fx_impact" and surface "metal"
    // the order is "fx_impact_metal_mp", "fx_impact_metal", "fx_impact_mp", "fx_impact". Null
    // means that nothing is to be played.
    if (key == nullptr) return nullptr;
    // Keys are built on the stack: shots ask for several effects each.
    char buffer[MAX_EFFECT_KEY];
    Join(buffer, {"effectchance ", key});
    // Most definitions give no chance: then it is 1, without parsing the default every shot.
    const hxKeyValue* chance = def.FindKey(buffer);
    // A number is drawn even when no chance is given, so the random sequence advances alike for
    // every definition. With a chance of 0.25, a draw of 0.4 gives no effect.
    if (random.RandomFloat() > (chance != nullptr ? float(std::atof(chance->Value().Text())) : 1.0f)) return nullptr;

    const char* name = nullptr;
    if (surfaceType != nullptr) {
        Join(buffer, {key, "_", surfaceType->GetName(), "_mp"});
        const char* value = def.GetString(buffer);
        if (value[0] == '\0') {
            Join(buffer, {key, "_", surfaceType->GetName()});
            value = def.GetString(buffer);
        }
        // A surface variant settles the name, so the trail settings below are not consulted.
        if (value[0] != '\0') name = value;
    }
    if (name == nullptr) {
        Join(buffer, {key, "_mp"});
        // Only the key "fx_fly" gets here. With its trail setting at 0 a grenade gets no effect at
        // all, while nails, rockets and napalm change to "fx_fly_mp_low".
        if (hxStr::CompareNoCase(buffer, "fx_fly_mp") == 0) {
            const char* classname = def.GetString("classname");
            if (g_grenadeTrail.IntegerValue() == 0 && StartsWithNoCase(classname, "projectile_grenade")) return nullptr;
            if ((g_nailTrail.IntegerValue() == 0 && StartsWithNoCase(classname, "projectile_nail")) ||
                (g_rocketTrail.IntegerValue() == 0 && StartsWithNoCase(classname, "projectile_rocket")) ||
                (g_napalmTrail.IntegerValue() == 0 && StartsWithNoCase(classname, "projectile_napalm"))) {
                Join(buffer, {key, "_mp_low"});
            }
        } else if (hxStr::CompareNoCase(buffer, "fx_path_mp") == 0) {
            // The rail gun's path effect follows the same scheme and changes to "fx_path_mp_low".
            if (g_railTrail.IntegerValue() == 0 && StartsWithNoCase(def.GetString("classname"), "hitscan_railgun")) {
                Join(buffer, {key, "_mp_low"});
            }
        }
        const char* value = def.GetString(buffer);
        // The fallback is the plain key: a definition without "fx_fly_mp_low" gets "fx_fly", even
        // if it has "fx_fly_mp".
        if (value[0] == '\0') value = def.GetString(key);
        if (value[0] == '\0') return nullptr;
        name = value;
    }
    return declManager != nullptr ? declManager->FindEffect(name, true) : nullptr;
}

// =============================================================================================
// Playing
// =============================================================================================

wzClientEffect* hxGameLocal::PlayEffect(const wzDeclEffect* effect, const hxVec3& origin, const hxMat3& axis, bool loop,
                                        const hxVec3& endOrigin, bool broadcast, bool predicted, int category,
                                        const hxVec4& tint) {
    // Broadcasts first, then plays locally. Null can also come back after the message went out, as
    // on a dedicated server, so a caller must not take it to mean that nobody sees the effect.
    if (effect == nullptr || !newFrame) return nullptr;

    if (isServer && broadcast) {
        // The message names the effect by its index alone, and an implicit declaration is refused
        // for that.
        if (effect->IsImplicit()) {
            Error("WriteDecl: %s decl %s ( index %d ) is implicit", "effect", effect->GetName(), effect->Index());
            return nullptr;
        }
        // The receiver must read the same fields in the same order and widths. Tint is not among
        // them; it is applied only to the local effect.
        uint8_t buffer[MAX_UNRELIABLE_MESSAGE];
        hxBitMsg msg;
        msg.Init(buffer, sizeof(buffer));
        msg.BeginWriting();
        msg.WriteBits(UNRELIABLE_EFFECT, 8);
        msg.WriteBits(effect->Index(), 32);
        for (int i = 0; i < 3; i++) WriteFloat(msg, origin[i]);
        hxQuat q = axis.ToQuat();
        // A quaternion and its negative are the same rotation. With w made non-negative, x, y and
        // z are enough, since w follows from the unit length: (0, 0, -0.6, -0.8) is sent as 0, 0,
        // 0.6.
        if (q.w < 0.0f) q = hxQuat(-q.x, -q.y, -q.z, -q.w);
        WriteFloat(msg, q.x);
        WriteFloat(msg, q.y);
        WriteFloat(msg, q.z);
        for (int i = 0; i < 3; i++) WriteFloat(msg, endOrigin[i]);
        msg.WriteBits(category, 8);
        msg.WriteBits(loop ? 1 : 0, 1);
        msg.WriteBits(predicted ? 1 : 0, 1);
        // The areas of both ends are passed, as a long effect may start in one area and end in
        // another.
        SendUnreliableMessagePVS(msg, currentThinkingEntity, PointArea(origin), PointArea(endOrigin));
    }

    // A dedicated server shows nothing.
    if (isServer && !isListenServer) return nullptr;
    // The filter comes after the broadcast, so it affects only what is shown here.
    if (bse != nullptr && bse->IsEffectFiltered(effect->GetName(), category)) return nullptr;
    // The local player of a listen server does not see effects raised by an entity of another
    // instance.
    if (isListenServer && currentThinkingEntity != nullptr) {
        const hxPlayer* local = GetLocalPlayer();
        if (local != nullptr && currentThinkingEntity->CurrentInstance() != local->CurrentInstance()) return nullptr;
    }

    // spawnArgs is shared by all spawning code; clearing it keeps an earlier spawn's arguments
    // away from this effect.
    spawnArgs.Clear();
    wzClientEffect* clientEffect = new wzClientEffect(effect);
    // An entity number of -1 marks an effect that could not be spawned. No caller receives it, so
    // it is deleted here.
    if (clientEffect->entityNumber == -1) {
        DeveloperWarning("Failed to spawn effect '%s'\n", effect->GetName());
        delete clientEffect;
        return nullptr;
    }
    clientEffect->PlaceOrigin(origin);
    clientEffect->PlaceAxis(axis);
    clientEffect->renderEffect.auxVector = GetGravityAtPoint(&origin, -1);
    clientEffect->category = category;
    if (!clientEffect->Play(gameTime, loop, endOrigin)) {
        delete clientEffect;
        return nullptr;
    }
    // The tint goes into shader parms 0 to 3, once Play has succeeded.
    for (int i = 0; i < 4; i++) clientEffect->renderEffect.shaderParms[i] = tint[i];
    return clientEffect;
}

// =============================================================================================
// Client debris
// =============================================================================================

void hxGameLocal::SpawnClientEntityFromDef(const char* definitionName, int lifetime, const hxVec3& origin,
                                           const hxMat3& axis, const hxVec3& velocity,
                                           const hxVec3& angularVelocity) {
    if (definitionName == nullptr) return;
    const hxDict* def = FindEntityDefDict(definitionName, false);
    if (def == nullptr) return;

    // lifetime is in milliseconds and the definition's times are in seconds. Anything below 1
    // takes "duration", by default 5000 ms.
    if (lifetime < 1) lifetime = int(std::lround(def->GetFloat("duration", "5") * 1000.0f));
    int burn = int(std::lround(def->GetFloat("burn_time", "2.5") * 1000.0f));
    // The fade cannot outlast the lifetime: with 1000 ms to live, a burn time of 2500 becomes
    // 1000. The inner max keeps the upper bound from falling below 0, which std::clamp does not
    // allow.
    burn = std::clamp(burn, 0, std::max(lifetime, 0));

    wzClientMoveable* moveable = SpawnClientMoveable(*def);
    if (moveable == nullptr) return;
    moveable->PlaceOrigin(origin);
    moveable->PlaceAxis(axis);
    moveable->rigidBody.AssignLinearVelocity(velocity);
    moveable->rigidBody.AssignAngularVelocity(angularVelocity);
    if (burn > 0) {
        // With a lifetime of 5000 and a burn of 2500, the fade is posted for 2500 ms from now and
        // given 2500 ms to run.
        moveable->PostEventAfterMs(&EV_FadeOut, lifetime - burn, burn);
    } else {
        moveable->PostEventAfterMs(&EV_Remove, lifetime);
    }
}

wzClientMoveable* hxGameLocal::SpawnClientMoveable(const hxDict& def) {
    // The definition is copied into the shared spawnArgs, where CallSpawn finds it.
    spawnArgs = def;
    if (spawnArgs.GetInt("nospawn") != 0) {
        spawnArgs.Clear();
        return nullptr;
    }
    const hxStr suffix = SpawnNameSuffix(spawnArgs);
    const hxStr classname(spawnArgs.GetString("classname"));
    if (classname.Length() > 0) {
        if (const hxDict* classDef = FindEntityDefDict(classname.Text(), false)) {
            spawnArgs.SetDefaults(*classDef);
        } else {
            // An unknown classname only brings a warning here and the spawn goes on with the
            // definition's own values; SpawnClassDef gives up in that case.
            Warning("Unknown classname '%s'%s.", classname.Text(), suffix.Text());
        }
    }
    // The type is fixed, whatever spawnclass the definition names. The unchecked cast below relies
    // on this.
    hxClassType* type = hxClass::GetClass("wzClientMoveable");
    if (type == nullptr) {
        Warning("Could not spawn '%s'.  Class '%s' not found%s.", classname.Text(), "wzClientMoveable", suffix.Text());
        spawnArgs.Clear();
        return nullptr;
    }
    hxClass* object = type->create != nullptr ? type->create() : nullptr;
    if (object == nullptr) {
        Warning("Could not spawn '%s'. Instance could not be created%s.", classname.Text(), suffix.Text());
        spawnArgs.Clear();
        return nullptr;
    }
    auto* moveable = static_cast<wzClientMoveable*>(object);
    // The spawn registers it, taking the spawn arguments.
    moveable->CallSpawn();
    return moveable;
}

// =============================================================================================
// Decals
// =============================================================================================

void hxGameLocal::ProjectDecal(const hxVec3& origin, const hxVec3& direction, float depth, bool parallel, float size,
                               const char* material, float angle) {
    if (g_decals.IntegerValue() == 0) return;
    // In multiplayer only clients and listen servers draw decals.
    if (isMultiplayer && !isClient && !isListenServer) return;
    if (renderWorld == nullptr) return;

    constexpr float TWO_PI = 6.28318530717958647692f;
    // An angle of exactly 0 asks for a random turn. A caller that wants no turn can pass a full
    // circle, which the next line wraps to 0.
    if (angle == 0.0f) angle = random.RandomFloat() * TWO_PI;
    // Brings the angle into 0 to TWO_PI, negative ones too: minus a quarter turn has a floor of -1
    // and becomes three quarters.
    angle -= std::floor(angle / TWO_PI) * TWO_PI;

    hxVec3 d = direction;
    d.Normalize();
    // a is horizontal and at right angles to d. For a vertical d it has no length, so the x axis
    // stands in: d = (0, 0, -1) gives a = (1, 0, 0) and b = (0, 1, 0).
    hxVec3 a(-d.y, d.x, 0.0f);
    if (a.Normalize() == 0.0f) a.Set(1.0f, 0.0f, 0.0f);
    const hxVec3 b = a.Cross(d);
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // a and b turned by the angle within the decal's plane; the two results stay perpendicular.
    const hxVec3 axis1 = a * c - b * s;
    const hxVec3 axis2 = a * -s - b * c;

    // Both tables run in the same corner order, with -1 to 1 mapped to 0 to 1, so corner (-1, 1)
    // gets texture coordinate (0, 1).
    static const float corners[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    static const float texCoords[4][2] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
    const hxVec3 centre = origin + d * depth;
    hxFixedWinding winding;
    winding.SetNumPoints(4);
    for (int i = 0; i < 4; i++) {
        const hxVec3 corner = centre + (axis1 * corners[i][0] + axis2 * corners[i][1]) * (size * 0.5f);
        winding[i] = hxVec5(corner.x, corner.y, corner.z, texCoords[i][0], texCoords[i][1]);
    }
    // With a depth of 8 the winding lies 8 units ahead of origin. A parallel projection starts 8
    // units behind it, any other at origin itself, and 4 is passed on as the depth.
    const hxVec3 projectionOrigin = parallel ? origin - d * depth : origin;
    const hxMaterial* mat = declManager != nullptr ? declManager->FindMaterial(material, true) : nullptr;
    renderWorld->ProjectWorldDecal(winding, projectionOrigin, parallel, depth * 0.5f, mat, gameTime);
}

void hxGameLocal::SplatDecal(const hxEntity* entity, const hxVec3& origin, const hxVec3& direction, float size,
                             const char* material) {
    if (g_decals.IntegerValue() == 0) return;
    // Between half the size and the full size: a size of 16 gives 8 to 16.
    const float radius = size * 0.5f * (1.0f + random.RandomFloat());
    // Mostly downward, with a tenth of the horizontal direction: (1, 0, 0) becomes (0.1, 0, -1)
    // before normalising, so the 72-unit trace drifts about 7 units sideways.
    hxVec3 splat(0.1f * direction.x, 0.1f * direction.y, -1.0f);
    splat.Normalize();

    const hxVec3 end = origin + splat * 72.0f;
    hxTrace trace{};
    // Preset to a trace that hits nothing, so without a clip world the decal is projected at the
    // far end.
    trace.fraction = 1.0f;
    trace.endPosition = end;
    if (hxClip* clip = GetEntityClipWorld(entity)) {
        const float half = size * 0.5f;
        // A square with sides of size, standing in the y-z plane; the trace moves it without
        // turning it.
        const hxVec3 square[4] = {{0.0f, -half, -half}, {0.0f, half, -half}, {0.0f, half, half}, {0.0f, -half, half}};
        hxTraceModel trm;
        trm.SetupPolygon(square, 4);
        hxClipModel& temporary = clip->TemporaryClipModel();
        temporary.UseTraceModel(trm, nullptr, true);
        clip->TraceTranslation(trace, origin, end, &temporary, hxMat3::IDENTITY, CONTENTS_SOLID, nullptr, nullptr);
    }
    // The random radius serves as the decal's size and twice that as its depth. The angle of 0
    // makes ProjectDecal pick a random turn.
    ProjectDecal(trace.endPosition, splat, 2.0f * radius, true, radius, material, 0.0f);
}

// =============================================================================================
// Near misses
// =============================================================================================

void hxGameLocal::PlayWhizbyEffect(const hxVec3& start, const hxVec3& end, const hxEntity* owner,
                                   const hxEntity* hitEntity) {
    if (isMultiplayer) return;
    hxPlayer* player = ListeningPlayer();
    // Neither the shooter nor the one who was hit hears a near miss.
    if (player == nullptr || player->hidden || player == owner || player == hitEntity) return;
    const hxVec3 view = player->viewOrigin;
    // Shots that end within 64 units of the view are left out. Distances are compared squared,
    // which saves the roots.
    if ((end - view).LengthSqr() < 64.0f * 64.0f) return;
    const hxVec3 segment = end - start;
    const float lengthSqr = segment.LengthSqr();
    // A shot without length would divide by zero below.
    if (lengthSqr <= 0.0f) return;
    // t is the place along the shot nearest to the view. For a shot from x = 0 to x = 1000 and a
    // view at (400, 30, 0), t is 0.4 and the distance 30, inside the limit of 48.
    const float t = ((view - start) * segment) / lengthSqr;
    if (t < 0.0f || t > 1.0f) return;
    const hxVec3 closest = start + segment * t;
    if ((view - closest).LengthSqr() >= 48.0f * 48.0f) return;
    hxVec3 d = segment;
    d.Normalize();
    const hxDict* playerDef = FindEntityDefDict(player->DefNameOf(), false);
    if (playerDef == nullptr) return;
    const wzDeclEffect* effect = GetEffect(*playerDef, "fx_whizby", nullptr);
    // The effect runs along the shot from 32 units before the nearest point to 32 after it, x =
    // 368 to 432 in that example. It is not broadcast.
    player->PlayEffectAt(effect, closest - d * 32.0f, player->viewAxis, false, closest + d * 32.0f, false, false, 0,
                         hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
}

// A given className takes precedence over the definition's spawnclass. Every way out clears
// spawnArgs, and null means that nothing was spawned.
hxClass* hxGameLocal::SpawnClassDef(const hxDict& def, const char* className) {
    spawnArgs = def;
    if (spawnArgs.GetInt("nospawn") != 0) {
        spawnArgs.Clear();
        return nullptr;
    }
    const hxStr suffix = SpawnNameSuffix(spawnArgs);
    const hxStr classname(spawnArgs.GetString("classname"));
    const hxDict* classDef = FindEntityDefDict(classname.Text(), false);
    if (classDef == nullptr) {
        if (classname.Length() > 0) Warning("Unknown classname '%s'%s.", classname.Text(), suffix.Text());
        spawnArgs.Clear();
        return nullptr;
    }
    // Merged before the type is looked up, so spawnclass may come from the classname's definition.
    spawnArgs.SetDefaults(*classDef);

    const hxStr typeName(className != nullptr ? className : spawnArgs.GetString("spawnclass"));
    if (typeName.Length() == 0) {
        Warning("%s doesn't include a spawnfunc%s.", classname.Text(), suffix.Text());
        spawnArgs.Clear();
        return nullptr;
    }
    hxClassType* type = hxClass::GetClass(typeName.Text());
    if (type == nullptr) {
        Warning("Could not spawn '%s'.  Class '%s' not found%s.", classname.Text(), typeName.Text(), suffix.Text());
        spawnArgs.Clear();
        return nullptr;
    }
    hxClass* object = type->create != nullptr ? type->create() : nullptr;
    if (object == nullptr) {
        Warning("Could not spawn '%s'. Instance could not be created%s.", classname.Text(), suffix.Text());
        spawnArgs.Clear();
        return nullptr;
    }
    // The spawn reads spawnArgs, so they may be cleared only after it.
    object->CallSpawn();
    spawnArgs.Clear();
    return object;
}
