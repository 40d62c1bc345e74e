// The entity's event table (the events of entities and animated entities), its type record,
// its construction, spawning and teardown, its name and its handle.
#include "matchmod/entity/Entity.h"

#include "framework/Common.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "gui/UserInterface.h"
#include "matchmod/EventFamilies.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/entity/ClientEntity.h"
#include "matchmod/physics/Clip.h"
#include "matchmod/script/Thread.h"
#include "renderer/world/RenderWorld.h"
#include "sound/SoundSystem.h"

// Answered by the view weapon as well.
extern const hxEventDef EV_CallFunction;
extern const hxEventDef EV_HideSurface;

constinit const hxEventDef EV_PostSpawn(FAMILY_EVENT, "<postspawn>");
constinit const hxEventDef EV_FindTargets(FAMILY_EVENT, "<findTargets>");
constinit const hxEventDef EV_Touch(FAMILY_EVENT, "<touch>", "et");
constinit const hxEventDef EV_GetName(FAMILY_EVENT, "getName", nullptr, 's');
constinit const hxEventDef EV_SetName(FAMILY_EVENT, "setName", "s");
constinit const hxEventDef EV_Activate(FAMILY_EVENT, "activate", "e");
constinit const hxEventDef EV_ActivateTargets(FAMILY_EVENT, "activateTargets", "e");
constinit const hxEventDef EV_NumTargets(FAMILY_EVENT, "numTargets", nullptr, 'f');
constinit const hxEventDef EV_GetTarget(FAMILY_EVENT, "getTarget", "f", 'e');
constinit const hxEventDef EV_RandomTarget(FAMILY_EVENT, "randomTarget", "s", 'e');
constinit const hxEventDef EV_Bind(FAMILY_EVENT, "bind", "e");
constinit const hxEventDef EV_BindPosition(FAMILY_EVENT, "bindPosition", "e");
constinit const hxEventDef EV_BindToJoint(FAMILY_EVENT, "bindToJoint", "esf");
constinit const hxEventDef EV_Unbind(FAMILY_EVENT, "unbind");
constinit const hxEventDef EV_RemoveBinds(FAMILY_EVENT, "removeBinds");
constinit const hxEventDef EV_Spawnbind(FAMILY_EVENT, "<spawnbind>");
constinit const hxEventDef EV_SetOwner(FAMILY_EVENT, "setOwner", "e");
constinit const hxEventDef EV_SetModel(FAMILY_EVENT, "setModel", "s");
constinit const hxEventDef EV_SetSkin(FAMILY_EVENT, "setSkin", "s");
constinit const hxEventDef EV_GetWorldOrigin(FAMILY_EVENT, "getWorldOrigin", nullptr, 'v');
constinit const hxEventDef EV_SetWorldOrigin(FAMILY_EVENT, "setWorldOrigin", "v");
constinit const hxEventDef EV_GetOrigin(FAMILY_EVENT, "getOrigin", nullptr, 'v');
constinit const hxEventDef EV_SetOrigin(FAMILY_EVENT, "setOrigin", "v");
constinit const hxEventDef EV_GetAngles(FAMILY_EVENT, "getAngles", nullptr, 'v');
constinit const hxEventDef EV_SetAngles(FAMILY_EVENT, "setAngles", "v");
constinit const hxEventDef EV_GetLinearVelocity(FAMILY_EVENT, "getLinearVelocity", nullptr, 'v');
constinit const hxEventDef EV_SetLinearVelocity(FAMILY_EVENT, "setLinearVelocity", "v");
constinit const hxEventDef EV_GetAngularVelocity(FAMILY_EVENT, "getAngularVelocity", nullptr, 'v');
constinit const hxEventDef EV_SetAngularVelocity(FAMILY_EVENT, "setAngularVelocity", "v");
constinit const hxEventDef EV_GetSize(FAMILY_EVENT, "getSize", nullptr, 'v');
constinit const hxEventDef EV_SetSize(FAMILY_EVENT, "setSize", "vv");
constinit const hxEventDef EV_GetMins(FAMILY_EVENT, "getMins", nullptr, 'v');
constinit const hxEventDef EV_GetMaxs(FAMILY_EVENT, "getMaxs", nullptr, 'v');
constinit const hxEventDef EV_IsHidden(FAMILY_EVENT, "isHidden", nullptr, 'd');
constinit const hxEventDef EV_Hide(FAMILY_EVENT, "hide");
constinit const hxEventDef EV_Show(FAMILY_EVENT, "show");
constinit const hxEventDef EV_Touches(FAMILY_EVENT, "touches", "E", 'd');
constinit const hxEventDef EV_ClearSignal(FAMILY_EVENT, "clearSignal", "d");
constinit const hxEventDef EV_GetShaderParm(FAMILY_EVENT, "getShaderParm", "d", 'f');
constinit const hxEventDef EV_SetShaderParm(FAMILY_EVENT, "setShaderParm", "df");
constinit const hxEventDef EV_SetShaderParms(FAMILY_EVENT, "setShaderParms", "ffff");
constinit const hxEventDef EV_SetColor(FAMILY_EVENT, "setColor", "fff");
constinit const hxEventDef EV_GetColor(FAMILY_EVENT, "getColor", nullptr, 'v');
constinit const hxEventDef EV_CacheSoundShader(FAMILY_EVENT, "cacheSoundShader", "s");
constinit const hxEventDef EV_StartSoundShader(FAMILY_EVENT, "startSoundShader", "sd", 'f');
constinit const hxEventDef EV_StartSound(FAMILY_EVENT, "startSound", "sdd", 'f');
constinit const hxEventDef EV_StopSound(FAMILY_EVENT, "stopSound", "dd");
constinit const hxEventDef EV_FadeSound(FAMILY_EVENT, "fadeSound", "dff");
constinit const hxEventDef EV_SetGuiParm(FAMILY_EVENT, "setGuiParm", "ss");
constinit const hxEventDef EV_SetGuiFloat(FAMILY_EVENT, "setGuiFloat", "sf");
constinit const hxEventDef EV_GetNextKey(FAMILY_EVENT, "getNextKey", "ss", 's');
constinit const hxEventDef EV_SetKey(FAMILY_EVENT, "setKey", "ss");
constinit const hxEventDef EV_GetKey(FAMILY_EVENT, "getKey", "s", 's');
constinit const hxEventDef EV_GetIntKey(FAMILY_EVENT, "getIntKey", "s", 'f');
constinit const hxEventDef EV_GetFloatKey(FAMILY_EVENT, "getFloatKey", "s", 'f');
constinit const hxEventDef EV_GetVectorKey(FAMILY_EVENT, "getVectorKey", "s", 'v');
constinit const hxEventDef EV_GetEntityKey(FAMILY_EVENT, "getEntityKey", "s", 'e');
constinit const hxEventDef EV_RestorePosition(FAMILY_EVENT, "restorePosition");
constinit const hxEventDef EV_UpdateCameraTarget(FAMILY_EVENT, "<updateCameraTarget>");
constinit const hxEventDef EV_DistanceTo(FAMILY_EVENT, "distanceTo", "E", 'f');
constinit const hxEventDef EV_DistanceToPoint(FAMILY_EVENT, "distanceToPoint", "v", 'f');
constinit const hxEventDef EV_StartFx(FAMILY_EVENT, "startFx", "s");
constinit const hxEventDef EV_HasFunction(FAMILY_EVENT, "hasFunction", "s", 'd');
constinit const hxEventDef EV_CallFunction(FAMILY_EVENT, "callFunction", "s");
constinit const hxEventDef EV_SetNeverDormant(FAMILY_EVENT, "setNeverDormant", "d");
constinit const hxEventDef EV_ClearSkin(FAMILY_EVENT, "clearSkin");
constinit const hxEventDef EV_SetContents(FAMILY_EVENT, "setContents", "d");
constinit const hxEventDef EV_GetLastBlocker(FAMILY_EVENT, "getLastBlocker", nullptr, 'e');
constinit const hxEventDef EV_Earthorvan(FAMILY_EVENT, "earthorvan", "f");
constinit const hxEventDef EV_PlayAnimNoChannel(FAMILY_EVENT, "playAnimNoChannel", "s");
constinit const hxEventDef EV_PlayAnimXTimes(FAMILY_EVENT, "playAnimXTimes", "sf");
constinit const hxEventDef EV_PlayEffect(FAMILY_EVENT, "playEffect", "ssd");
constinit const hxEventDef EV_StopEffect(FAMILY_EVENT, "stopEffect", "s");
constinit const hxEventDef EV_StopAllEffects(FAMILY_EVENT, "stopAllEffects");
constinit const hxEventDef EV_GetHealth(FAMILY_EVENT, "getHealth", nullptr, 'f');
constinit const hxEventDef EV_HideSurface(FAMILY_EVENT, "hideSurface", "s");
constinit const hxEventDef EV_ShowSurface(FAMILY_EVENT, "showSurface", "s");
constinit const hxEventDef EV_GuiEvent(FAMILY_EVENT, "guiEvent", "s");
constinit const hxEventDef EV_PlaybackCallback(FAMILY_EVENT, "playbackCallback", "ddd");
constinit const hxEventDef EV_GetBindMaster(FAMILY_EVENT, "getBindMaster", nullptr, 'e');
constinit const hxEventDef EV_ApplyImpulse(FAMILY_EVENT, "applyImpulse", "evv");
constinit const hxEventDef EV_RemoveNullTargets(FAMILY_EVENT, "removeNullTargets");
constinit const hxEventDef EV_IsA(FAMILY_EVENT, "isA", "s", 'f');
constinit const hxEventDef EV_IsSameTypeAs(FAMILY_EVENT, "isSameTypeAs", "e", 'f');
constinit const hxEventDef EV_MatchPrefix(FAMILY_EVENT, "matchPrefix", "ss", 's');
constinit const hxEventDef EV_ClearTargetList(FAMILY_EVENT, "clearTargetList", "f");
constinit const hxEventDef EV_AppendTarget(FAMILY_EVENT, "appendTarget", "E", 'f');
constinit const hxEventDef EV_RemoveTarget(FAMILY_EVENT, "removeTarget", "e");
constinit const hxEventDef EV_SetHealth(FAMILY_EVENT, "setHealth", "f");
constinit const hxEventDef EV_GetJointHandle(FAMILY_EVENT, "getJointHandle", "s", 'd');
constinit const hxEventDef EV_ClearAllJoints(FAMILY_EVENT, "clearAllJoints");
constinit const hxEventDef EV_ClearJoint(FAMILY_EVENT, "clearJoint", "d");
constinit const hxEventDef EV_SetJointPos(FAMILY_EVENT, "setJointPos", "ddv");
constinit const hxEventDef EV_SetJointAngle(FAMILY_EVENT, "setJointAngle", "ddv");
constinit const hxEventDef EV_GetJointPos(FAMILY_EVENT, "getJointPos", "d", 'v');
constinit const hxEventDef EV_GetJointAngle(FAMILY_EVENT, "getJointAngle", "d", 'v');
constinit const hxEventDef EV_SetJointAngularVelocity(FAMILY_EVENT, "setJointAngularVelocity", "sfffd");
constinit const hxEventDef EV_CollapseJoints(FAMILY_EVENT, "collapseJoints", "ss");
constinit const hxEventDef EV_ClearAnims(FAMILY_EVENT, "clearAnims");

namespace {
const hxEventDef* const entityEventList[] = {
    &EV_PostSpawn,
    &EV_FindTargets,
    &EV_Touch,
    &EV_GetName,
    &EV_SetName,
    &EV_Activate,
    &EV_ActivateTargets,
    &EV_NumTargets,
    &EV_GetTarget,
    &EV_RandomTarget,
    &EV_Bind,
    &EV_BindPosition,
    &EV_BindToJoint,
    &EV_Unbind,
    &EV_RemoveBinds,
    &EV_Spawnbind,
    &EV_SetOwner,
    &EV_SetModel,
    &EV_SetSkin,
    &EV_GetWorldOrigin,
    &EV_SetWorldOrigin,
    &EV_GetOrigin,
    &EV_SetOrigin,
    &EV_GetAngles,
    &EV_SetAngles,
    &EV_GetLinearVelocity,
    &EV_SetLinearVelocity,
    &EV_GetAngularVelocity,
    &EV_SetAngularVelocity,
    &EV_GetSize,
    &EV_SetSize,
    &EV_GetMins,
    &EV_GetMaxs,
    &EV_IsHidden,
    &EV_Hide,
    &EV_Show,
    &EV_Touches,
    &EV_ClearSignal,
    &EV_GetShaderParm,
    &EV_SetShaderParm,
    &EV_SetShaderParms,
    &EV_SetColor,
    &EV_GetColor,
    &EV_CacheSoundShader,
    &EV_StartSoundShader,
    &EV_StartSound,
    &EV_StopSound,
    &EV_FadeSound,
    &EV_SetGuiParm,
    &EV_SetGuiFloat,
    &EV_GetNextKey,
    &EV_SetKey,
    &EV_GetKey,
    &EV_GetIntKey,
    &EV_GetFloatKey,
    &EV_GetVectorKey,
    &EV_GetEntityKey,
    &EV_RestorePosition,
    &EV_UpdateCameraTarget,
    &EV_DistanceTo,
    &EV_DistanceToPoint,
    &EV_StartFx,
    &EV_HasFunction,
    &EV_CallFunction,
    &EV_SetNeverDormant,
    &EV_ClearSkin,
    &EV_SetContents,
    &EV_GetLastBlocker,
    &EV_Earthorvan,
    &EV_PlayAnimNoChannel,
    &EV_PlayAnimXTimes,
    &EV_PlayEffect,
    &EV_StopEffect,
    &EV_StopAllEffects,
    &EV_GetHealth,
    &EV_HideSurface,
    &EV_ShowSurface,
    &EV_GuiEvent,
    &EV_PlaybackCallback,
    &EV_GetBindMaster,
    &EV_ApplyImpulse,
    &EV_RemoveNullTargets,
    &EV_IsA,
    &EV_IsSameTypeAs,
    &EV_MatchPrefix,
    &EV_ClearTargetList,
    &EV_AppendTarget,
    &EV_RemoveTarget,
    &EV_SetHealth,
    &EV_GetJointHandle,
    &EV_ClearAllJoints,
    &EV_ClearJoint,
    &EV_SetJointPos,
    &EV_SetJointAngle,
    &EV_GetJointPos,
    &EV_GetJointAngle,
    &EV_SetJointAngularVelocity,
    &EV_CollapseJoints,
    &EV_ClearAnims,
};
}  // namespace

constinit const hxEventFamily hxEntityEvents("hxEntity", entityEventList);


// =============================================================================================
// The type records
// =============================================================================================

HX_CLASS_TYPE(hxClass, hxEntity, hxEntity::eventCallbacks, hxClass::noStates)

// The class is abstract: only its subclasses are made by name.
hxClass* hxEntity::CreateInstance() {
    gameLocal.Error("Cannot instanciate abstract class %s.", "hxEntity");
    return nullptr;
}

const hxEventCallback hxEntity::eventCallbacks[] = {
    HX_EVENT(EV_FindTargets, hxEntity::Event_FindTargets)
    HX_EVENT(EV_UpdateCameraTarget, hxEntity::Event_UpdateCameraTarget)
    HX_EVENT(EV_Hide, hxEntity::Event_Hide)
    HX_EVENT(EV_Show, hxEntity::Event_Show)
    HX_EVENT(EV_Spawnbind, hxEntity::Event_SpawnBind)
    HX_EVENT(EV_SetContents, hxEntity::Event_SetContents)
    HX_EVENT(EV_SetLinearVelocity, hxEntity::Event_SetLinearVelocity)
    HX_EVENT(EV_GetLinearVelocity, hxEntity::Event_GetLinearVelocity)
    HX_EVENT(EV_SetAngularVelocity, hxEntity::Event_SetAngularVelocity)
    HX_EVENT(EV_GetAngularVelocity, hxEntity::Event_GetAngularVelocity)
    HX_EVENT(EV_GetMins, hxEntity::Event_GetMins)
    HX_EVENT(EV_GetMaxs, hxEntity::Event_GetMaxs)
    HX_EVENT(EV_GetSize, hxEntity::Event_GetSize)
    HX_EVENT(EV_SetSize, hxEntity::Event_SetSize)
    HX_EVENT(EV_ApplyImpulse, hxEntity::Event_ApplyImpulse)
    HX_EVENT(EV_Touches, hxEntity::Event_Touches)
    HX_EVENT(EV_GetLastBlocker, hxEntity::Event_GetLastBlocker)
    HX_EVENT(EV_SetOrigin, hxEntity::Event_SetOrigin)
    HX_EVENT(EV_SetWorldOrigin, hxEntity::Event_SetWorldOrigin)
    HX_EVENT(EV_GetOrigin, hxEntity::Event_GetOrigin)
    HX_EVENT(EV_GetWorldOrigin, hxEntity::Event_GetWorldOrigin)
    HX_EVENT(EV_SetAngles, hxEntity::Event_SetAngles)
    HX_EVENT(EV_GetAngles, hxEntity::Event_GetAngles)
    HX_EVENT(EV_RestorePosition, hxEntity::Event_RestorePosition)
    // The script interface (EntityEvents.cpp).
    HX_EVENT(EV_GetName, hxEntity::Event_GetName)
    HX_EVENT(EV_SetName, hxEntity::Event_SetName)
    HX_EVENT(EV_ActivateTargets, hxEntity::Event_ActivateTargets)
    HX_EVENT(EV_NumTargets, hxEntity::Event_NumTargets)
    HX_EVENT(EV_GetTarget, hxEntity::Event_GetTarget)
    HX_EVENT(EV_RandomTarget, hxEntity::Event_RandomTarget)
    HX_EVENT(EV_BindToJoint, hxEntity::Event_BindToJoint)
    HX_EVENT(EV_RemoveBinds, hxEntity::Event_RemoveBinds)
    HX_EVENT(EV_Bind, hxEntity::Event_Bind)
    HX_EVENT(EV_BindPosition, hxEntity::Event_BindPosition)
    HX_EVENT(EV_Unbind, hxEntity::Event_Unbind)
    HX_EVENT(EV_SetOwner, hxEntity::Event_SetOwner)
    HX_EVENT(EV_SetModel, hxEntity::Event_SetModel)
    HX_EVENT(EV_SetSkin, hxEntity::Event_SetSkin)
    HX_EVENT(EV_GetShaderParm, hxEntity::Event_GetShaderParm)
    HX_EVENT(EV_SetShaderParm, hxEntity::Event_SetShaderParm)
    HX_EVENT(EV_SetShaderParms, hxEntity::Event_SetShaderParms)
    HX_EVENT(EV_SetColor, hxEntity::Event_SetColor)
    HX_EVENT(EV_GetColor, hxEntity::Event_GetColor)
    HX_EVENT(EV_IsHidden, hxEntity::Event_IsHidden)
    HX_EVENT(EV_CacheSoundShader, hxEntity::Event_CacheSoundShader)
    HX_EVENT(EV_StartSoundShader, hxEntity::Event_StartSoundShader)
    HX_EVENT(EV_StartSound, hxEntity::Event_StartSound)
    HX_EVENT(EV_StopSound, hxEntity::Event_StopSound)
    HX_EVENT(EV_FadeSound, hxEntity::Event_FadeSound)
    HX_EVENT(EV_SetGuiParm, hxEntity::Event_SetGuiParm)
    HX_EVENT(EV_SetGuiFloat, hxEntity::Event_SetGuiFloat)
    HX_EVENT(EV_GetNextKey, hxEntity::Event_GetNextKey)
    HX_EVENT(EV_SetKey, hxEntity::Event_SetKey)
    HX_EVENT(EV_GetKey, hxEntity::Event_GetKey)
    HX_EVENT(EV_GetIntKey, hxEntity::Event_GetIntKey)
    HX_EVENT(EV_GetFloatKey, hxEntity::Event_GetFloatKey)
    HX_EVENT(EV_GetVectorKey, hxEntity::Event_GetVectorKey)
    HX_EVENT(EV_GetEntityKey, hxEntity::Event_GetEntityKey)
    HX_EVENT(EV_DistanceTo, hxEntity::Event_DistanceTo)
    HX_EVENT(EV_DistanceToPoint, hxEntity::Event_DistanceToPoint)
    HX_EVENT(EV_StartFx, hxEntity::Event_StartFx)
    HX_EVENT(EV_WaitFrame, hxEntity::Event_WaitFrame)
    HX_EVENT(EV_Wait, hxEntity::Event_Wait)
    HX_EVENT(EV_HasFunction, hxEntity::Event_HasFunction)
    HX_EVENT(EV_CallFunction, hxEntity::Event_CallFunction)
    HX_EVENT(EV_SetNeverDormant, hxEntity::Event_SetNeverDormant)
    HX_EVENT(EV_ClearSkin, hxEntity::Event_ClearSkin)
    HX_EVENT(EV_PlayEffect, hxEntity::Event_PlayEffect)
    HX_EVENT(EV_StopEffect, hxEntity::Event_StopEffect)
    HX_EVENT(EV_StopAllEffects, hxEntity::Event_StopAllEffects)
    HX_EVENT(EV_GetHealth, hxEntity::Event_GetHealth)
    HX_EVENT(EV_HideSurface, hxEntity::Event_HideSurface)
    HX_EVENT(EV_ShowSurface, hxEntity::Event_ShowSurface)
    HX_EVENT(EV_GuiEvent, hxEntity::Event_GuiEvent)
    HX_EVENT(EV_PlaybackCallback, hxEntity::Event_PlaybackCallback)
    HX_EVENT(EV_GetBindMaster, hxEntity::Event_GetBindMaster)
    HX_EVENT(EV_RemoveNullTargets, hxEntity::Event_RemoveNullTargets)
    HX_EVENT(EV_IsA, hxEntity::Event_IsA)
    HX_EVENT(EV_IsSameTypeAs, hxEntity::Event_IsSameTypeAs)
    HX_EVENT(EV_MatchPrefix, hxEntity::Event_MatchPrefix)
    HX_EVENT(EV_ClearTargetList, hxEntity::Event_ClearTargetList)
    HX_EVENT(EV_AppendTarget, hxEntity::Event_AppendTarget)
    HX_EVENT(EV_RemoveTarget, hxEntity::Event_RemoveTarget)
    HX_EVENT(EV_SetHealth, hxEntity::Event_SetHealth)
    HX_END_CLASS

// =============================================================================================
// Construction
// =============================================================================================

namespace {

// The frames after its spawn an entity that may sleep from the start waits.
constexpr int DORMANT_SPAWN_FRAMES = 5;

}  // namespace

hxEntity::hxEntity() {
    spawnNode.SetOwner(this);
    activeNode.SetOwner(this);
    snapshotNode.SetOwner(this);
    targets.SetGranularity(16);
    SetFlag(EF_NEVER_DORMANT, true);
    // The embedded static physics from the start rather than none until the spawn: an entity
    // whose spawn ends part-way, or one used before it spawns, still has a physics object.
    defaultPhysicsObj.SetOwnerEntity(this);
    physics = &defaultPhysicsObj;
    if (gameLocal.isServer) hxEntity::AssignClipWorld(0);
    clipWorld = 0;
}

// =============================================================================================
// Spawning
// =============================================================================================

void hxEntity::Spawn() {
    gameLocal.RegisterEntity(this);

    if (spawnArgs.FindKey("classname") != nullptr) {
        if (const hxDecl* def = gameLocal.FindEntityDef(spawnArgs.GetString("classname"), false)) {
            entityDefNumber = def->Index();
        }
    }
    // A persona's keys win over the entity's own.
    if (const hxDict* persona = gameLocal.FindEntityDefDict(spawnArgs.GetString("def_persona"), false)) {
        spawnArgs.Copy(*persona);
    }

    GameEditLocal()->RenderEntityFromSpawnArgs(&renderEntity, &spawnArgs);
    for (const hxKeyValue* kv = spawnArgs.MatchPrefix("hidesurface"); kv != nullptr;
         kv = spawnArgs.MatchPrefix("hidesurface", kv)) {
        if (renderEntity.model != nullptr && kv->Value().Length() > 0) HideSurfaceNamed(kv->Value().Text());
    }
    renderEntity.entityNum = entityNumber;
    const float lodDistance = spawnArgs.GetFloat("shadow_lod_distance", "768.0");
    renderEntity.shadowLodDistanceSq = lodDistance * lodDistance;

    SetInstance(spawnArgs.GetInt("instance", "0"));
    dormantStart = gameLocal.gameTime + DORMANT_SPAWN_FRAMES * gameLocal.frameMsec - DELAY_DORMANT_TIME;

    const hxVec3 origin = renderEntity.origin;
    const hxMat3 axis = renderEntity.axis;

    GameEditLocal()->ParseSpawnArgsToRefSound(&spawnArgs, &refSound);
    refSound.listenerId = entityNumber + 1;

    cameraTarget = hxEntityHandle();
    if (spawnArgs.GetString("cameraTarget")[0] != '\0') PostEventAfterMs(&EV_UpdateCameraTarget, 0);

    for (hxUserInterface* gui : renderEntity.guis) {
        if (gui != nullptr) ApplyGuiKeys(gui, spawnArgs);
    }

    SetFlag(EF_SOLID_FOR_TEAM, spawnArgs.GetInt("solidForTeam", "0") != 0);
    SetFlag(EF_USABLE, spawnArgs.GetInt("usable", "0") != 0);
    SetFlag(EF_NEVER_DORMANT, spawnArgs.GetInt("neverDormant", "0") != 0);
    SetFlag(EF_HIDDEN, spawnArgs.GetInt("hide", "0") != 0);
    if (HasFlag(EF_HIDDEN)) PostEventAfterMs(&EV_Hide, 0);
    cinematic = spawnArgs.GetInt("cinematic", "0") != 0;
    // Only a present key decides: a class may have set the flag before.
    if (spawnArgs.FindKey("networkSync") != nullptr) SetFlag(EF_NETWORK_SYNC, spawnArgs.GetInt("networkSync") != 0);

    const hxStr defaultName(FormatTemp("%s_%s_%d", GetClassname(), spawnArgs.GetString("classname"), entityNumber));
    SetName(spawnArgs.GetString("name", defaultName.Text()));

    if (spawnArgs.MatchPrefix("target") != nullptr || spawnArgs.MatchPrefix("guiTarget") != nullptr) {
        // During the map's spawn the targets may not exist yet.
        if (gameLocal.GameState() == GAMESTATE_STARTUP) {
            PostEventAfterMs(&EV_FindTargets, 0);
        } else {
            ResolveTargets();
        }
    }
    health = spawnArgs.GetInt("health", "0");

    ClipModelFromSpawnArgs(origin, axis);
    PlaceAt(origin);
    OrientTo(axis);

    const char* modelName = spawnArgs.GetString("model");
    if (modelName[0] != '\0') AssignModel(modelName);
    if (spawnArgs.FindKey("bind") != nullptr) PostEventAfterMs(&EV_Spawnbind, 0);
    if (refSound.shader != nullptr && !refSound.waitForTrigger) {
        StartSoundShaderOnChannel(refSound.shader, SND_CHANNEL_ANY, 0, false, nullptr);
    }

    if (WantsScriptObjectOnSpawn() && spawnArgs.FindKey("scriptobject") != nullptr) {
        const char* typeName = spawnArgs.GetString("scriptobject");
        if (!scriptObject.SetType(typeName)) {
            gameLocal.Error("Script object '%s' not found on entity '%s'.", typeName, name.Text());
            return;
        }
        BuildScriptObject();
    }

    SetFlag(EF_KEEP_ON_CLEAR, false);
    SetFlag(EF_TRIGGER_ANIM, spawnArgs.GetInt("trigger_anim", "0") != 0);
    // Loaded now, so that the first crush does not load it mid-frame.
    if (declManager != nullptr) declManager->FindType(DECL_ENTITYDEF, "damage_crush", false, false);
}

// =============================================================================================
// Teardown
// =============================================================================================

namespace {

// The entity goes whatever its scripts do on the way: a destructor cannot pass an error on, so a
// script error raised in the teardown stays the error it printed.
template <typename F>
void RunTeardownScript(F&& run) {
    try {
        run();
    } catch (const hxException&) {
    }
}

}  // namespace

hxEntity::~hxEntity() {
    RunTeardownScript([this] { TearDownScriptObject(); });
    FreeScriptObject();

    DisableThinking(TH_ALL);
    activeNode.Remove();

    RunTeardownScript([this] { RaiseSignal(SIG_REMOVED); });
    physics->DropContacts();
    InstallPhysics(nullptr);

    RemoveBinds();
    Detach();
    QuitTeam();

    if (name.Length() > 0) {
        gameLocal.RemoveEntityFromHash(name.Text(), this);
        gameLocal.program.SetEntity(name.Text(), nullptr);
    }
    renderView.reset();
    signals.reset();

    if (gameLocal.newFrame) {
        const hxPlayer* local = gameLocal.GetLocalPlayer();
        const bool elsewhere =
            gameLocal.isMultiplayer && local != nullptr && local->CurrentInstance() != CurrentInstance();
        if (!elsewhere && soundSystem != nullptr) {
            if (hxSoundEmitter* emitter = soundSystem->EmitterForIndex(1, refSound.emitterHandle)) {
                emitter->StopSound(SND_CHANNEL_ANY);
            }
        }
    }

    DeleteClientEntities();

    if (modelDefHandle != -1) {
        if (gameLocal.renderWorld != nullptr) gameLocal.renderWorld->FreeEntityDef(modelDefHandle);
        modelDefHandle = -1;
    }
    FreeSoundEmitter(false);

    gameLocal.UnregisterEntity(this);
    if (gameLocal.objectBeingSpawned == this) gameLocal.objectBeingSpawned = nullptr;
    // The embedded physics must not ask an entity that is going away to install anything.
    defaultPhysicsObj.SetOwnerEntity(nullptr);
}

// =============================================================================================
// The script object
// =============================================================================================

hxThread* hxEntity::BuildScriptObject() {
    scriptObject.ClearObject();
    hxScriptFunction* constructor = scriptObject.GetConstructor();
    if (constructor == nullptr) {
        scriptObject.ClearObject();
        return nullptr;
    }
    hxThread* thread = new hxThread();
    thread->SetThreadName(name.Text());
    thread->CallFunction(this, constructor, true);
    // It runs once the spawning is over.
    thread->StartAfter(0);
    scriptObject.ClearObject();
    return thread;
}

void hxEntity::TearDownScriptObject() {
    if (gameLocal.GameState() == GAMESTATE_SHUTDOWN) return;
    hxScriptFunction* destructor = scriptObject.GetDestructor();
    if (destructor == nullptr) return;
    hxThread* thread = new hxThread();
    thread->SetThreadName(name.Text());
    thread->CallFunction(this, destructor, true);
    try {
        thread->Execute();
    } catch (...) {
        delete thread;
        throw;
    }
    delete thread;
}

// =============================================================================================
// Names, instances and clip worlds
// =============================================================================================

void hxEntity::SetName(const char* newName) {
    if (newName == nullptr) newName = "";
    if (name.Length() > 0) {
        if (hxStr::Compare(name.Text(), newName) == 0) return;
        gameLocal.RemoveEntityFromHash(name.Text(), this);
        gameLocal.program.SetEntity(name.Text(), nullptr);
        name.SetEmpty();
    }
    if (newName[0] == '\0') return;
    if (hxStr::Compare(newName, "NULL") == 0 || hxStr::Compare(newName, "null_entity") == 0) {
        gameLocal.Error("Cannot name entity '%s'.  '%s' is reserved for script.", newName, newName);
        return;
    }
    // A second entity of the name ends the map before the name is taken.
    gameLocal.AddEntityToHash(newName, this);
    name = newName;
    gameLocal.program.SetEntity(name.Text(), this);
}

const char* hxEntity::DefNameOf() const {
    if (entityDefNumber < 0 || declManager == nullptr) return "*unknown*";
    const hxDecl* def = declManager->DeclByIndex(DECL_ENTITYDEF, entityDefNumber, false);
    return def != nullptr ? def->GetName() : "*unknown*";
}

void hxEntity::SetInstance(int newInstance) {
    instance = newInstance;
    if (gameLocal.isServer) AssignClipWorld(newInstance);
}

void hxEntity::AssignClipWorld(int id) {
    clipWorld = id;
    if (physics != nullptr) {
        physics->UnlinkClipModels();
        physics->LinkClipModels();
    }
}

// =============================================================================================
// Targets
// =============================================================================================

void hxEntity::Event_FindTargets() { ResolveTargets(); }

void hxEntity::Event_UpdateCameraTarget() {
    const char* targetName = spawnArgs.GetString("cameraTarget");
    hxEntity* camera = gameLocal.FindEntity(targetName);
    cameraTarget.Set(camera);
    if (camera != nullptr) {
        // The camera looks at the first "target_null" among its targets.
        for (const hxKeyValue* kv = camera->spawnArgs.MatchPrefix("target"); kv != nullptr;
             kv = camera->spawnArgs.MatchPrefix("target", kv)) {
            hxEntity* aim = gameLocal.FindEntity(kv->Value().Text());
            if (aim == nullptr || hxStr::CompareNoCase(aim->DefNameOf(), "target_null") != 0) continue;
            if (aim->physics != nullptr && camera->physics != nullptr) {
                hxVec3 direction = aim->physics->OriginOf(0) - camera->physics->OriginOf(0);
                if (direction.LengthSqr() > 0.0f) direction.Normalize();
                camera->OrientTo(direction.ToMat3());
            }
            camera->RefreshVisualsAndSound();
            break;
        }
    }
    // The GUIs that show the remote view pick up the new camera.
    RefreshVisualsAndSound();
}

void hxEntity::ApplySpawnArgChanges(const hxDict* source) {
    const hxDict& args = source != nullptr ? *source : spawnArgs;
    // The camera is looked up once the changed map's entities exist.
    cameraTarget = hxEntityHandle();
    if (args.GetString("cameraTarget")[0] != '\0') {
        const hxStr name = args.GetString("cameraTarget");
        spawnArgs.Set("cameraTarget", name.Text());
        PostEventAfterMs(&EV_UpdateCameraTarget, 0);
    }
    for (hxUserInterface* gui : renderEntity.guis) {
        if (gui != nullptr) ApplyGuiKeys(gui, args);
    }
}

// =============================================================================================
// Small defaults
// =============================================================================================

hxEntity* hxEntity::DamageForwardTarget() {
    hxEntity* forward = forwardDamageEnt.GetEntity();
    return forward != nullptr ? forward : this;
}

void hxEntity::PackSnapshot(hxDeltaBitMsg&) const {}
void hxEntity::UnpackSnapshot(hxDeltaBitMsg&) {}

// =============================================================================================
// Handles
// =============================================================================================

void hxEntityHandle::Set(const hxEntity* entity) {
    spawnId = entity != nullptr && entity->entityNumber != NO_ENTITY_NUM ? gameLocal.GetSpawnId(entity) : 0;
}

hxEntity* hxEntityHandle::GetEntity() const {
    const int num = spawnId & (MAX_GENTITIES - 1);
    // Shifted as unsigned: identifiers of 0x80000 and above set the handle's sign bit, and the
    // -1 of a free slot never equals a 20-bit identifier.
    const int id = static_cast<int>(static_cast<uint32_t>(spawnId) >> GENTITYNUM_BITS);
    if (gameLocal.spawnIds[num] == id) return gameLocal.entities[num];
    return nullptr;
}
