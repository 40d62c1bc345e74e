// hxThread: the script thread, whose system events are the built-in functions of the script
// language.
#include "matchmod/EventFamilies.h"

constinit const hxEventDef EV_Execute(FAMILY_EVENT, "<execute>");
constinit const hxEventDef EV_Script_setcallback(FAMILY_EVENT, "<script_setcallback>");
constinit const hxEventDef EV_Terminate(FAMILY_EVENT, "terminate", "d");
constinit const hxEventDef EV_Pause(FAMILY_EVENT, "pause");
constinit const hxEventDef EV_Wait(FAMILY_EVENT, "wait", "f");
constinit const hxEventDef EV_WaitFrame(FAMILY_EVENT, "waitFrame");
constinit const hxEventDef EV_WaitFor(FAMILY_EVENT, "waitFor", "e");
constinit const hxEventDef EV_WaitForThread(FAMILY_EVENT, "waitForThread", "d");
constinit const hxEventDef EV_Print(FAMILY_EVENT, "print", "s");
constinit const hxEventDef EV_Println(FAMILY_EVENT, "println", "s");
constinit const hxEventDef EV_Say(FAMILY_EVENT, "say", "s");
constinit const hxEventDef EV_Assert(FAMILY_EVENT, "assert", "f");
constinit const hxEventDef EV_Trigger(FAMILY_EVENT, "trigger", "e");
constinit const hxEventDef EV_Setcvar(FAMILY_EVENT, "setcvar", "ss");
constinit const hxEventDef EV_Getcvar(FAMILY_EVENT, "getcvar", "s", 's');
constinit const hxEventDef EV_Random(FAMILY_EVENT, "random", "f", 'f');
constinit const hxEventDef EV_GetTime(FAMILY_EVENT, "getTime", nullptr, 'f');
constinit const hxEventDef EV_Killthread(FAMILY_EVENT, "killthread", "s");
constinit const hxEventDef EV_Threadname(FAMILY_EVENT, "threadname", "s");
constinit const hxEventDef EV_GetEntity(FAMILY_EVENT, "getEntity", "s", 'e');
constinit const hxEventDef EV_Spawn(FAMILY_EVENT, "spawn", "s", 'e');
constinit const hxEventDef EV_CopySpawnArgs(FAMILY_EVENT, "copySpawnArgs", "e");
constinit const hxEventDef EV_SetSpawnArg(FAMILY_EVENT, "setSpawnArg", "ss");
constinit const hxEventDef EV_SpawnString(FAMILY_EVENT, "SpawnString", "ss", 's');
constinit const hxEventDef EV_SpawnFloat(FAMILY_EVENT, "SpawnFloat", "sf", 'f');
constinit const hxEventDef EV_SpawnVector(FAMILY_EVENT, "SpawnVector", "sv", 'v');
constinit const hxEventDef EV_ClearPersistantArgs(FAMILY_EVENT, "clearPersistantArgs");
constinit const hxEventDef EV_SetPersistantArg(FAMILY_EVENT, "setPersistantArg", "ss");
constinit const hxEventDef EV_GetPersistantString(FAMILY_EVENT, "getPersistantString", "s", 's');
constinit const hxEventDef EV_GetPersistantFloat(FAMILY_EVENT, "getPersistantFloat", "s", 'f');
constinit const hxEventDef EV_GetPersistantVector(FAMILY_EVENT, "getPersistantVector", "s", 'v');
constinit const hxEventDef EV_AngToForward(FAMILY_EVENT, "angToForward", "v", 'v');
constinit const hxEventDef EV_AngToRight(FAMILY_EVENT, "angToRight", "v", 'v');
constinit const hxEventDef EV_AngToUp(FAMILY_EVENT, "angToUp", "v", 'v');
constinit const hxEventDef EV_Sin(FAMILY_EVENT, "sin", "f", 'f');
constinit const hxEventDef EV_Cos(FAMILY_EVENT, "cos", "f", 'f');
constinit const hxEventDef EV_Sqrt(FAMILY_EVENT, "sqrt", "f", 'f');
constinit const hxEventDef EV_VecNormalize(FAMILY_EVENT, "vecNormalize", "v", 'v');
constinit const hxEventDef EV_VecLength(FAMILY_EVENT, "vecLength", "v", 'f');
constinit const hxEventDef EV_DotProduct(FAMILY_EVENT, "DotProduct", "vv", 'f');
constinit const hxEventDef EV_CrossProduct(FAMILY_EVENT, "CrossProduct", "vv", 'v');
constinit const hxEventDef EV_VecToAngles(FAMILY_EVENT, "VecToAngles", "v", 'v');
constinit const hxEventDef EV_OnSignal(FAMILY_EVENT, "onSignal", "des");
constinit const hxEventDef EV_ClearSignalThread(FAMILY_EVENT, "clearSignalThread", "de");
constinit const hxEventDef EV_SetCamera(FAMILY_EVENT, "setCamera", "e");
constinit const hxEventDef EV_FirstPerson(FAMILY_EVENT, "firstPerson");
constinit const hxEventDef EV_Trace(FAMILY_EVENT, "trace", "vvvvde", 'f');
constinit const hxEventDef EV_TracePoint(FAMILY_EVENT, "tracePoint", "vvde", 'f');
constinit const hxEventDef EV_GetTraceFraction(FAMILY_EVENT, "getTraceFraction", nullptr, 'f');
constinit const hxEventDef EV_GetTraceEndPos(FAMILY_EVENT, "getTraceEndPos", nullptr, 'v');
constinit const hxEventDef EV_GetTraceNormal(FAMILY_EVENT, "getTraceNormal", nullptr, 'v');
constinit const hxEventDef EV_GetTraceEntity(FAMILY_EVENT, "getTraceEntity", nullptr, 'e');
constinit const hxEventDef EV_GetTraceJoint(FAMILY_EVENT, "getTraceJoint", nullptr, 's');
constinit const hxEventDef EV_GetTraceBody(FAMILY_EVENT, "getTraceBody", nullptr, 's');
constinit const hxEventDef EV_FadeIn(FAMILY_EVENT, "fadeIn", "vf");
constinit const hxEventDef EV_FadeOut(FAMILY_EVENT, "fadeOut", "vf");
constinit const hxEventDef EV_FadeTo(FAMILY_EVENT, "fadeTo", "vff");
constinit const hxEventDef EV_Music(FAMILY_EVENT, "music", "s");
constinit const hxEventDef EV_Error(FAMILY_EVENT, "error", "s");
constinit const hxEventDef EV_Warning(FAMILY_EVENT, "warning", "s");
constinit const hxEventDef EV_StrLength(FAMILY_EVENT, "strLength", "s", 'd');
constinit const hxEventDef EV_StrLeft(FAMILY_EVENT, "strLeft", "sd", 's');
constinit const hxEventDef EV_StrRight(FAMILY_EVENT, "strRight", "sd", 's');
constinit const hxEventDef EV_StrSkip(FAMILY_EVENT, "strSkip", "sd", 's');
constinit const hxEventDef EV_StrMid(FAMILY_EVENT, "strMid", "sdd", 's');
constinit const hxEventDef EV_StrToFloat(FAMILY_EVENT, "strToFloat", "s", 'f');
constinit const hxEventDef EV_RadiusDamage(FAMILY_EVENT, "radiusDamage", "vEEEsf");
constinit const hxEventDef EV_IsClient(FAMILY_EVENT, "isClient", nullptr, 'f');
constinit const hxEventDef EV_IsMultiplayer(FAMILY_EVENT, "isMultiplayer", nullptr, 'f');
constinit const hxEventDef EV_GetFrameTime(FAMILY_EVENT, "getFrameTime", nullptr, 'f');
constinit const hxEventDef EV_GetTicsPerSecond(FAMILY_EVENT, "getTicsPerSecond", nullptr, 'f');
constinit const hxEventDef EV_DebugLine(FAMILY_EVENT, "debugLine", "vvvf");
constinit const hxEventDef EV_DebugArrow(FAMILY_EVENT, "debugArrow", "vvvdf");
constinit const hxEventDef EV_DebugCircle(FAMILY_EVENT, "debugCircle", "vvvfdf");
constinit const hxEventDef EV_DebugBounds(FAMILY_EVENT, "debugBounds", "vvvf");
constinit const hxEventDef EV_DrawText(FAMILY_EVENT, "drawText", "svfvdf");
constinit const hxEventDef EV_InfluenceActive(FAMILY_EVENT, "influenceActive", nullptr, 'd');
constinit const hxEventDef EV_SetSpawnVector(FAMILY_EVENT, "setSpawnVector", "sv");
constinit const hxEventDef EV_Asin(FAMILY_EVENT, "asin", "f", 'f');
constinit const hxEventDef EV_Acos(FAMILY_EVENT, "acos", "f", 'f');
constinit const hxEventDef EV_VecRotate(FAMILY_EVENT, "vecRotate", "vv", 'v');
constinit const hxEventDef EV_ClearSignalAllThreads(FAMILY_EVENT, "clearSignalAllThreads", "de");
constinit const hxEventDef EV_PlayWorldEffect(FAMILY_EVENT, "playWorldEffect", "svv");
constinit const hxEventDef EV_RefProxy(FAMILY_EVENT, "refProxy", "s", 'e');
constinit const hxEventDef EV_ReleaseProxy(FAMILY_EVENT, "releaseProxy", "s");
constinit const hxEventDef EV_ClampFloat(FAMILY_EVENT, "clampFloat", "fff", 'f');
constinit const hxEventDef EV_MinFloat(FAMILY_EVENT, "minFloat", "ff", 'f');
constinit const hxEventDef EV_MaxFloat(FAMILY_EVENT, "maxFloat", "ff", 'f');
constinit const hxEventDef EV_StrFind(FAMILY_EVENT, "strFind", "ss", 'f');
constinit const hxEventDef EV_RandomInt(FAMILY_EVENT, "randomInt", "f", 'f');
constinit const hxEventDef EV_SetSpecialEffect(FAMILY_EVENT, "setSpecialEffect", "dd");
constinit const hxEventDef EV_SetSpecialEffectParm(FAMILY_EVENT, "setSpecialEffectParm", "ddf");
constinit const hxEventDef EV_AwardAchievement(FAMILY_EVENT, "awardAchievement", "s");
constinit const hxEventDef EV_Ceil(FAMILY_EVENT, "ceil", "f", 'f');
constinit const hxEventDef EV_Floor(FAMILY_EVENT, "floor", "f", 'f');
constinit const hxEventDef EV_IntVal(FAMILY_EVENT, "intVal", "f", 'f');
constinit const hxEventDef EV_SendNamedEvent(FAMILY_EVENT, "sendNamedEvent", "ds");
constinit const hxEventDef EV_BeginManualStreaming(FAMILY_EVENT, "beginManualStreaming");
constinit const hxEventDef EV_EndManualStreaming(FAMILY_EVENT, "endManualStreaming");
constinit const hxEventDef EV_SetMatSort(FAMILY_EVENT, "setMatSort", "ss");

namespace {
const hxEventDef* const threadEventList[] = {
    &EV_Execute,
    &EV_Script_setcallback,
    &EV_Terminate,
    &EV_Pause,
    &EV_Wait,
    &EV_WaitFrame,
    &EV_WaitFor,
    &EV_WaitForThread,
    &EV_Print,
    &EV_Println,
    &EV_Say,
    &EV_Assert,
    &EV_Trigger,
    &EV_Setcvar,
    &EV_Getcvar,
    &EV_Random,
    &EV_GetTime,
    &EV_Killthread,
    &EV_Threadname,
    &EV_GetEntity,
    &EV_Spawn,
    &EV_CopySpawnArgs,
    &EV_SetSpawnArg,
    &EV_SpawnString,
    &EV_SpawnFloat,
    &EV_SpawnVector,
    &EV_ClearPersistantArgs,
    &EV_SetPersistantArg,
    &EV_GetPersistantString,
    &EV_GetPersistantFloat,
    &EV_GetPersistantVector,
    &EV_AngToForward,
    &EV_AngToRight,
    &EV_AngToUp,
    &EV_Sin,
    &EV_Cos,
    &EV_Sqrt,
    &EV_VecNormalize,
    &EV_VecLength,
    &EV_DotProduct,
    &EV_CrossProduct,
    &EV_VecToAngles,
    &EV_OnSignal,
    &EV_ClearSignalThread,
    &EV_SetCamera,
    &EV_FirstPerson,
    &EV_Trace,
    &EV_TracePoint,
    &EV_GetTraceFraction,
    &EV_GetTraceEndPos,
    &EV_GetTraceNormal,
    &EV_GetTraceEntity,
    &EV_GetTraceJoint,
    &EV_GetTraceBody,
    &EV_FadeIn,
    &EV_FadeOut,
    &EV_FadeTo,
    &EV_Music,
    &EV_Error,
    &EV_Warning,
    &EV_StrLength,
    &EV_StrLeft,
    &EV_StrRight,
    &EV_StrSkip,
    &EV_StrMid,
    &EV_StrToFloat,
    &EV_RadiusDamage,
    &EV_IsClient,
    &EV_IsMultiplayer,
    &EV_GetFrameTime,
    &EV_GetTicsPerSecond,
    &EV_DebugLine,
    &EV_DebugArrow,
    &EV_DebugCircle,
    &EV_DebugBounds,
    &EV_DrawText,
    &EV_InfluenceActive,
    &EV_SetSpawnVector,
    &EV_Asin,
    &EV_Acos,
    &EV_VecRotate,
    &EV_ClearSignalAllThreads,
    &EV_PlayWorldEffect,
    &EV_RefProxy,
    &EV_ReleaseProxy,
    &EV_ClampFloat,
    &EV_MinFloat,
    &EV_MaxFloat,
    &EV_StrFind,
    &EV_RandomInt,
    &EV_SetSpecialEffect,
    &EV_SetSpecialEffectParm,
    &EV_AwardAchievement,
    &EV_Ceil,
    &EV_Floor,
    &EV_IntVal,
    &EV_SendNamedEvent,
    &EV_BeginManualStreaming,
    &EV_EndManualStreaming,
    &EV_SetMatSort,
};
}  // namespace

constinit const hxEventFamily hxThreadEvents("hxThread", threadEventList);
