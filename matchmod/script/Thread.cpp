// hxThread: the script thread, whose system events are the built-in functions of the script
// language.
#include "matchmod/script/Thread.h"

#include "baselib/containers/CmdArgs.h"
#include "baselib/math/Vector.h"
#include "framework/Common.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/EventFamilies.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/script/Program.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <functional>

// Defines the events that scripts call as built-in functions, binds them to handler methods, and
// runs each script thread through its own interpreter. Init lists and numbers a thread, a
// constructor enters its function, and Execute or StartAfter sets it going. A handler that waits
// only records what it waits for and raises the interpreter's doneProcessing. When the interpreter
// then returns, Run posts the next wake-up, or posts none if another thread or an entity has to
// wake this one. The thread list, the current thread and the last number given are shared by all
// threads, so nested runs must put the current thread back.
constinit const hxEventDef EV_Execute(FAMILY_EVENT, "<execute>");
// Sent to entities by Event_WaitFor and not handled by the thread itself, which is why the class
// table below has no entry for it.
constinit const hxEventDef EV_Script_setcallback(FAMILY_EVENT, "<script_setcallback>");
// The string after the name gives the argument types, one letter for each argument, and has to
// agree with the handler's parameters: Event_WaitForThread takes an int for "d", Event_WaitFor an
// entity for "e", Event_Print a text for "s".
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
// The character after the argument string is the type of the answer. An event without one gives
// the script no value.
constinit const hxEventDef EV_Getcvar(FAMILY_EVENT, "getcvar", "s", 's');
constinit const hxEventDef EV_Random(FAMILY_EVENT, "random", "f", 'f');
// An event with an answer but no arguments passes nullptr for the argument string, so that the
// return type still lands in its own position.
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
// Holds the addresses of the events defined above, in the same order. A new event needs its
// definition, a line here and, if the thread handles it, an HX_EVENT line in the class table.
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

// constinit makes the compiler refuse anything but constant initialization, so the events and this
// family are complete before any dynamic initializer of the program can run.
constinit const hxEventFamily hxThreadEvents("hxThread", threadEventList);

// Pairs each event with its handler by name, so the order may differ from the event list.
// EV_SetShaderParm and EV_CacheSoundShader are handled here but belong to no definition above, and
// the two manual streaming events share Event_Nothing.
HX_CLASS_DECLARATION_EVENTS(hxClass, hxThread)
HX_EVENT(EV_Execute, hxThread::Event_Execute)
HX_EVENT(EV_Terminate, hxThread::Event_Terminate)
HX_EVENT(EV_Pause, hxThread::Event_Pause)
HX_EVENT(EV_Wait, hxThread::Event_Wait)
HX_EVENT(EV_WaitFrame, hxThread::Event_WaitFrame)
HX_EVENT(EV_WaitFor, hxThread::Event_WaitFor)
HX_EVENT(EV_WaitForThread, hxThread::Event_WaitForThread)
HX_EVENT(EV_Print, hxThread::Event_Print)
HX_EVENT(EV_Println, hxThread::Event_Println)
HX_EVENT(EV_Killthread, hxThread::Event_Killthread)
HX_EVENT(EV_Threadname, hxThread::Event_Threadname)
HX_EVENT(EV_GetTime, hxThread::Event_GetTime)
HX_EVENT(EV_Say, hxThread::Event_Say)
HX_EVENT(EV_Assert, hxThread::Event_Assert)
HX_EVENT(EV_Trigger, hxThread::Event_Trigger)
HX_EVENT(EV_Setcvar, hxThread::Event_Setcvar)
HX_EVENT(EV_Getcvar, hxThread::Event_Getcvar)
HX_EVENT(EV_Random, hxThread::Event_Random)
HX_EVENT(EV_GetEntity, hxThread::Event_GetEntity)
HX_EVENT(EV_Spawn, hxThread::Event_Spawn)
HX_EVENT(EV_CopySpawnArgs, hxThread::Event_CopySpawnArgs)
HX_EVENT(EV_SetSpawnArg, hxThread::Event_SetSpawnArg)
HX_EVENT(EV_SpawnString, hxThread::Event_SpawnString)
HX_EVENT(EV_SpawnFloat, hxThread::Event_SpawnFloat)
HX_EVENT(EV_SpawnVector, hxThread::Event_SpawnVector)
HX_EVENT(EV_ClearPersistantArgs, hxThread::Event_ClearPersistantArgs)
HX_EVENT(EV_SetPersistantArg, hxThread::Event_SetPersistantArg)
HX_EVENT(EV_GetPersistantString, hxThread::Event_GetPersistantString)
HX_EVENT(EV_GetPersistantFloat, hxThread::Event_GetPersistantFloat)
HX_EVENT(EV_GetPersistantVector, hxThread::Event_GetPersistantVector)
HX_EVENT(EV_AngToForward, hxThread::Event_AngToForward)
HX_EVENT(EV_AngToRight, hxThread::Event_AngToRight)
HX_EVENT(EV_AngToUp, hxThread::Event_AngToUp)
HX_EVENT(EV_Sin, hxThread::Event_Sin)
HX_EVENT(EV_Cos, hxThread::Event_Cos)
HX_EVENT(EV_Sqrt, hxThread::Event_Sqrt)
HX_EVENT(EV_VecNormalize, hxThread::Event_VecNormalize)
HX_EVENT(EV_VecLength, hxThread::Event_VecLength)
HX_EVENT(EV_DotProduct, hxThread::Event_DotProduct)
HX_EVENT(EV_CrossProduct, hxThread::Event_CrossProduct)
HX_EVENT(EV_VecToAngles, hxThread::Event_VecToAngles)
HX_EVENT(EV_OnSignal, hxThread::Event_OnSignal)
HX_EVENT(EV_ClearSignalThread, hxThread::Event_ClearSignalThread)
HX_EVENT(EV_SetCamera, hxThread::Event_SetCamera)
HX_EVENT(EV_FirstPerson, hxThread::Event_FirstPerson)
HX_EVENT(EV_Trace, hxThread::Event_Trace)
HX_EVENT(EV_TracePoint, hxThread::Event_TracePoint)
HX_EVENT(EV_GetTraceFraction, hxThread::Event_GetTraceFraction)
HX_EVENT(EV_GetTraceEndPos, hxThread::Event_GetTraceEndPos)
HX_EVENT(EV_GetTraceNormal, hxThread::Event_GetTraceNormal)
HX_EVENT(EV_GetTraceEntity, hxThread::Event_GetTraceEntity)
HX_EVENT(EV_GetTraceJoint, hxThread::Event_GetTraceJoint)
HX_EVENT(EV_GetTraceBody, hxThread::Event_GetTraceBody)
HX_EVENT(EV_FadeIn, hxThread::Event_FadeIn)
HX_EVENT(EV_FadeOut, hxThread::Event_FadeOut)
HX_EVENT(EV_FadeTo, hxThread::Event_FadeTo)
HX_EVENT(EV_Music, hxThread::Event_Music)
HX_EVENT(EV_Error, hxThread::Event_Error)
HX_EVENT(EV_Warning, hxThread::Event_Warning)
HX_EVENT(EV_StrLength, hxThread::Event_StrLength)
HX_EVENT(EV_StrLeft, hxThread::Event_StrLeft)
HX_EVENT(EV_StrRight, hxThread::Event_StrRight)
HX_EVENT(EV_StrSkip, hxThread::Event_StrSkip)
HX_EVENT(EV_StrMid, hxThread::Event_StrMid)
HX_EVENT(EV_StrToFloat, hxThread::Event_StrToFloat)
HX_EVENT(EV_RadiusDamage, hxThread::Event_RadiusDamage)
HX_EVENT(EV_IsClient, hxThread::Event_IsClient)
HX_EVENT(EV_IsMultiplayer, hxThread::Event_IsMultiplayer)
HX_EVENT(EV_GetFrameTime, hxThread::Event_GetFrameTime)
HX_EVENT(EV_GetTicsPerSecond, hxThread::Event_GetTicsPerSecond)
HX_EVENT(EV_DebugLine, hxThread::Event_DebugLine)
HX_EVENT(EV_DebugArrow, hxThread::Event_DebugArrow)
HX_EVENT(EV_DebugCircle, hxThread::Event_DebugCircle)
HX_EVENT(EV_DebugBounds, hxThread::Event_DebugBounds)
HX_EVENT(EV_DrawText, hxThread::Event_DrawText)
HX_EVENT(EV_InfluenceActive, hxThread::Event_InfluenceActive)
HX_EVENT(EV_SetSpawnVector, hxThread::Event_SetSpawnVector)
HX_EVENT(EV_Asin, hxThread::Event_Asin)
HX_EVENT(EV_Acos, hxThread::Event_Acos)
HX_EVENT(EV_VecRotate, hxThread::Event_VecRotate)
HX_EVENT(EV_ClearSignalAllThreads, hxThread::Event_ClearSignalAllThreads)
HX_EVENT(EV_PlayWorldEffect, hxThread::Event_PlayWorldEffect)
HX_EVENT(EV_RefProxy, hxThread::Event_RefProxy)
HX_EVENT(EV_ReleaseProxy, hxThread::Event_ReleaseProxy)
HX_EVENT(EV_ClampFloat, hxThread::Event_ClampFloat)
HX_EVENT(EV_MinFloat, hxThread::Event_MinFloat)
HX_EVENT(EV_MaxFloat, hxThread::Event_MaxFloat)
HX_EVENT(EV_StrFind, hxThread::Event_StrFind)
HX_EVENT(EV_RandomInt, hxThread::Event_RandomInt)
HX_EVENT(EV_SetSpecialEffect, hxThread::Event_SetSpecialEffect)
HX_EVENT(EV_SetSpecialEffectParm, hxThread::Event_SetSpecialEffectParm)
HX_EVENT(EV_AwardAchievement, hxThread::Event_AwardAchievement)
HX_EVENT(EV_Ceil, hxThread::Event_Ceil)
HX_EVENT(EV_Floor, hxThread::Event_Floor)
HX_EVENT(EV_IntVal, hxThread::Event_IntVal)
HX_EVENT(EV_SendNamedEvent, hxThread::Event_SendNamedEvent)
HX_EVENT(EV_BeginManualStreaming, hxThread::Event_Nothing)
HX_EVENT(EV_EndManualStreaming, hxThread::Event_Nothing)
HX_EVENT(EV_SetMatSort, hxThread::Event_SetMatSort)
HX_EVENT(EV_SetShaderParm, hxThread::Event_SetShaderParm)
HX_EVENT(EV_CacheSoundShader, hxThread::Event_CacheSoundShader)
HX_END_CLASS

namespace {

// A wake-up after ms, one more while the game time has not begun.
int WakeDelay(int ms) { return gameLocal.gameTime <= 0 ? ms + 1 : ms; }

}  // namespace

// Common start of all constructors. It has to come first in them, because the default name and the
// debug line use the thread number, and the interpreter needs its thread before a function is
// entered.
void hxThread::Init() {
    // Looks for a number no listed thread holds. After a wrap, old threads may still own low
    // numbers: with 1 to 3 in use and the index back at 0, the loop tries 1, 2 and 3 and settles
    // on 4.
    do {
        // Counting in unsigned keeps the step from the largest int32 defined; signed overflow
        // would not be. The numbers then go on through the negative ones.
        threadIndex = static_cast<int32_t>(static_cast<uint32_t>(threadIndex) + 1u);   // numbers wrap
        // Number 0 is left out because ObjectMoveDone takes it as no thread. An index of -1 steps
        // to 0 and so becomes 1.
        if (threadIndex == 0) threadIndex = 1;
    } while (GetThread(threadIndex) != nullptr);
    threadNum = threadIndex;
    threadList.SetGranularity(16);
    // Appended only after the number is chosen, so the search above never meets this thread's own
    // unset number.
    threadList.Append(this);
    creationTime = gameLocal.gameTime;
    lastExecuteTime = 0;
    manualControl = false;
    ClearWaitFor();
    interpreter.SetThread(this);
}

// Makes an idle thread with no function entered. CallFunction gives it work later, and the name is
// built from the number that Init has just chosen.
hxThread::hxThread() {
    Init();
    FormatToStr(threadName, "thread_%d", threadNum);
    if (g_debugScript.BoolValue()) gameLocal.Printf("%d: create thread (%d) '%s'\n", gameLocal.gameTime, threadNum, threadName.Text());
}

// Enters a function on an object and names the thread after that object, or with an empty name
// when self is null. Nothing runs yet: the creator has to call Execute or StartAfter.
hxThread::hxThread(hxEntity* self, hxScriptFunction* function) {
    Init();
    SetThreadName(self != nullptr ? self->NameText() : "");
    Enter([&] { interpreter.EnterObjectFunction(self, function, false); });
    if (g_debugScript.BoolValue()) gameLocal.Printf("%d: create thread (%d) '%s'\n", gameLocal.gameTime, threadNum, threadName.Text());
}

hxThread::hxThread(hxScriptFunction* function) {
    Init();
    SetThreadName(function != nullptr ? function->Name() : "");
    Enter([&] { interpreter.EnterFunction(function, false); });
    if (g_debugScript.BoolValue()) gameLocal.Printf("%d: create thread (%d) '%s'\n", gameLocal.gameTime, threadNum, threadName.Text());
}

// Starts from another interpreter's call. ThreadCall gets the source interpreter together with the
// size of the arguments in bytes, and it runs inside Enter so that a failure also takes the thread
// off the list.
hxThread::hxThread(const hxInterpreter& source, hxScriptFunction* function, int argBytes) {
    Init();
    Enter([&] { interpreter.ThreadCall(source, function, argBytes); });
    if (g_debugScript.BoolValue()) gameLocal.Printf("%d: create thread (%d) '%s'\n", gameLocal.gameTime, threadNum, threadName.Text());
}

hxThread::hxThread(const hxInterpreter& source, hxEntity* self, hxScriptFunction* function, int argBytes) {
    Init();
    SetThreadName(self != nullptr ? self->NameText() : "");
    Enter([&] { interpreter.ThreadCall(source, function, argBytes); });
    if (g_debugScript.BoolValue()) gameLocal.Printf("%d: create thread (%d) '%s'\n", gameLocal.gameTime, threadNum, threadName.Text());
}

// Leaves the list before telling the others, so the loop does not reach the thread being
// destroyed. The notice goes out here and not in End, so waiting threads go on only once this one
// is really deleted.
hxThread::~hxThread() {
    if (g_debugScript.BoolValue()) gameLocal.Printf("%d: end thread (%d) '%s'\n", gameLocal.gameTime, threadNum, threadName.Text());
    threadList.Remove(this);
    // ThreadEnded only posts wake-ups and runs no script, so the list keeps its length and order
    // during the loop.
    for (int i = 0; i < threadList.Num(); i++) threadList[i]->ThreadEnded(this);
    // Without this, currentThread would point at freed memory when a thread is deleted during its
    // own run.
    if (currentThread == this) currentThread = nullptr;
}

// Wraps the step of a constructor that can throw. C++ does not run the destructor of an object
// whose constructor threw, so the clean-up the destructor would do for the list has to be done
// here.
void hxThread::Enter(const std::function<void()>& enter) {
    try {
        enter();
    } catch (...) {
        // A refused entry ends the construction: the thread must not stay listed.
        threadList.Remove(this);
        if (currentThread == this) currentThread = nullptr;
        throw;
    }
}

// Wakes the thread through the event queue instead of running it on the spot, so the caller can
// finish first. Cancelling before posting leaves a single pending wake-up however many reports
// come in.
void hxThread::Reschedule() {
    CancelEvents(&EV_Execute);
    PostEventAfterMs(&EV_Execute, WakeDelay(0));
}

// Runs the interpreter until it finishes or stops for a wait, then plans the next run. The answer
// is true once the function is done, and false while it is paused or held back.
bool hxThread::Run() {
    // A manually controlled thread gets no posted wake-ups, so its driver may call at any time.
    // Calls before the wait is over are turned away here without touching the wait.
    if (manualControl && gameLocal.gameTime < waitingUntil) return false;
    // A started thread runs at once inside its starter's run: a function that starts itself would
    // nest without end and overrun the program's own stack. The starter reports it.
    if (nestedRuns >= MAX_NESTED_RUNS && currentThread != nullptr) {
        currentThread->Error("threads started inside one another nest too deep");
    }
    // Runs nest when a script starts another thread, so the starter is remembered here and put
    // back on both ways out, normal and by exception.
    hxThread* previous = currentThread;
    currentThread = this;
    lastExecuteTime = gameLocal.gameTime;
    // The old wait is used up. Clearing it before the interpreter runs means that whatever
    // waitingUntil holds afterwards was asked for by this run.
    ClearWaitFor();
    bool done;
    nestedRuns++;
    try {
        done = interpreter.Execute();
    } catch (...) {
        // The same undoing as after a normal run. Without it each script error would use up one
        // nesting level for good and leave currentThread on the failed thread.
        nestedRuns--;
        currentThread = previous;
        throw;
    }
    nestedRuns--;
    if (done) {
        // A finished thread waits for nothing. With threadDying set, ThreadEnded will not schedule
        // it again either.
        ClearWaitFor();
        interpreter.doneProcessing = true;
        interpreter.threadDying = true;
        // Removal is posted and not done at once, because this method and its callers still use
        // the object. Without terminateOnExit the thread stays listed and can be given another
        // function.
        if (interpreter.terminateOnExit) PostEventAfterMs(&EV_Remove, 0);
    } else if (!manualControl) {
        // Only a timed wait passes this test. A run at 1000 that called WaitMS(50) has
        // waitingUntil 1051 and posts a wake-up 51 ms ahead. After Pause, or a wait for an entity
        // or thread, waitingUntil is 0 and nothing is posted here.
        if (waitingUntil > lastExecuteTime) {
            PostEventAfterMs(&EV_Execute, waitingUntil - lastExecuteTime);
        } else if (interpreter.MultiFrameEventInProgress()) {
            // A multi-frame event has no end time of its own, so the thread is run again each
            // frame until the event is no longer in progress.
            PostEventAfterMs(&EV_Execute, gameLocal.frameMsec);
        }
    }
    currentThread = previous;
    return done;
}

// Runs now. A wake-up still pending is cancelled first, as it would otherwise run the thread a
// second time.
bool hxThread::Execute() {
    CancelEvents(&EV_Execute);
    return Run();
}

// Replaces any pending wake-up by one after ms milliseconds and returns without running anything.
void hxThread::StartAfter(int ms) {
    CancelEvents(&EV_Execute);
    PostEventAfterMs(&EV_Execute, WakeDelay(ms));
}

// Only enters the function and drops the old wait. The caller still has to run the thread with
// Execute or schedule it with StartAfter.
void hxThread::CallFunction(hxScriptFunction* function, bool clearStack) {
    ClearWaitFor();
    interpreter.EnterFunction(function, clearStack);
}

void hxThread::CallFunction(hxEntity* self, hxScriptFunction* function, bool clearStack) {
    ClearWaitFor();
    interpreter.EnterObjectFunction(self, function, clearStack);
}

void hxThread::ClearWaitFor() {
    // 4095 is the mark for waiting on no entity; 0 cannot serve, since it is a valid entity
    // number. IsWaiting and DisplayInfo test for the same value, so the three have to change
    // together.
    waitingFor = 4095;
    waitingForThread = nullptr;
    waitingUntil = 0;
}

// Stops without a wake-up time. The thread stays stopped until ObjectMoveDone, ThreadEnded or a
// direct call starts it again, so callers that wait for something must record it after this call.
void hxThread::Pause() {
    ClearWaitFor();
    interpreter.doneProcessing = true;
}

// Marks the thread as dying but neither deletes it nor takes it off the list, so it can be called
// on the running thread and from loops over the list.
void hxThread::End() {
    ClearWaitFor();
    interpreter.doneProcessing = true;
    interpreter.threadDying = true;
}

// A negative time waits as 0 does: a wake-up time in the past posts no run, and the thread would
// stay stopped for good.
void hxThread::WaitMS(int ms) {
    ClearWaitFor();
    interpreter.doneProcessing = true;
    // The extra millisecond makes a wait of 0 work: at 500 it gives 501, which Run sees as later
    // than the run's start. With 500 it would post no wake-up.
    waitingUntil = gameLocal.gameTime + std::max(ms, 0) + 1;
}

// Rounds instead of cutting off: 0.7 as a float is slightly below 0.7 and gives 699.99999 ms,
// which becomes 700 and not 699.
void hxThread::WaitSec(float seconds) {
    // Seconds to whole milliseconds, held inside what an int32 holds.
    double ms = std::nearbyint(static_cast<double>(seconds) * 1000.0);
    // Written as a negated comparison so that a NaN, for which every ordered comparison is false,
    // also ends up as 0. Converting it to int would be undefined.
    if (!(ms > -2147483648.0)) ms = 0.0;
    // Leaves room for the game time and the 1 that WaitMS adds. At game time 1000 the limit is
    // 2147482646, and the sum is then exactly 2147483647.
    if (ms > 2147483647.0 - gameLocal.gameTime - 1.0) ms = 2147483647.0 - gameLocal.gameTime - 1.0;
    WaitMS(static_cast<int>(ms));
}

void hxThread::WaitFrame() {
    ClearWaitFor();
    interpreter.doneProcessing = true;
    // At 1000 with frames of 16 ms this gives 1016. A manually controlled thread gets no time,
    // since Run would turn its driver away until then; it simply goes on at the next call.
    if (!manualControl) waitingUntil = gameLocal.gameTime + gameLocal.frameMsec;
}

bool hxThread::IsWaiting() const {
    // A time that has been reached no longer counts: waiting until 1016, the answer is false at
    // 1016. A thread stopped by Pause alone is not waiting in this sense.
    return waitingForThread != nullptr || waitingFor != 4095 || (waitingUntil != 0 && waitingUntil > gameLocal.gameTime);
}

bool hxThread::IsWaitingFor(const hxEntity* entity) const { return entity != nullptr && waitingFor == entity->entityNumber; }

// Reports for an entity this thread is not waiting for are ignored, so a late report cannot cut
// short a newer wait.
void hxThread::ObjectMoveDone(const hxEntity* entity) {
    if (IsWaitingFor(entity)) {
        ClearWaitFor();
        Reschedule();
    }
}

// Called from the destructor of the ended thread, so the pointer is only compared and then
// cleared, never followed. A dying thread is left alone, as a wake-up would run it again.
void hxThread::ThreadEnded(const hxThread* ended) {
    if (!interpreter.threadDying && waitingForThread == ended) {
        ClearWaitFor();
        Reschedule();
    }
}

void hxThread::Error(const char* fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    hxStr::FormatBounded(text, sizeof(text), fmt, args);
    va_end(args);
    // The finished text goes through "%s", so a percent sign that came in with an argument is not
    // read as a format a second time. Warning does the same.
    interpreter.Error("%s", text);
}

void hxThread::Warning(const char* fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    hxStr::FormatBounded(text, sizeof(text), fmt, args);
    va_end(args);
    interpreter.Warning("%s", text);
}

void hxThread::PushInt(int value) { interpreter.PushWord(value); }
void hxThread::PushFloat(float value) { interpreter.PushFloat(value); }
void hxThread::PushBool(bool value) { interpreter.PushWord(value ? 1 : 0); }
// Scripts see an entity as its number plus one, which leaves 0 for no entity: entity 0 is pushed
// as 1 and a null pointer as 0.
void hxThread::PushEntity(const hxEntity* entity) { interpreter.PushWord(entity != nullptr ? entity->entityNumber + 1 : 0); }
// A vector takes three pushes, x first.
void hxThread::PushVector(const hxVec3& vector) {
    interpreter.PushFloat(vector.x);
    interpreter.PushFloat(vector.y);
    interpreter.PushFloat(vector.z);
}
void hxThread::PushString(const char* text) { interpreter.PushString(text); }

// Answers go to one return slot of the program that all threads share, so a later call overwrites
// the value. With no slot defined the value is dropped.
void hxThread::ReturnFloat(float value) {
    if (hxVarDef* def = gameLocal.program.ReturnValueDef()) def->WriteFloat(value);
}
// Integers travel as floats, so they are exact only up to 16777216; 16777217 would arrive as
// 16777216.
void hxThread::ReturnInt(int value) { ReturnFloat(static_cast<float>(value)); }
void hxThread::ReturnVector(const hxVec3& vector) {
    if (hxVarDef* def = gameLocal.program.ReturnValueDef()) {
        def->WriteFloat(vector.x, 0);
        def->WriteFloat(vector.y, 1);
        def->WriteFloat(vector.z, 2);
    }
}
void hxThread::ReturnEntity(const hxEntity* entity) { gameLocal.program.SetReturnedEntity(entity); }
// Texts have a definition of their own, separate from the one for numbers and vectors.
void hxThread::ReturnString(const char* text) {
    if (hxVarDef* def = gameLocal.program.ReturnStringDef()) def->StoreString(text, false);
}

// Searches the whole list, which still holds threads that were ended but not yet deleted. An
// unknown number gives nullptr.
hxThread* hxThread::GetThread(int number) {
    for (int i = 0; i < threadList.Num(); i++) {
        if (threadList[i]->threadNum == number) return threadList[i];
    }
    return nullptr;
}

// For callers that keep a thread number instead of a pointer: the thread may be gone by the time
// the entity reports, and the report is then ignored.
void hxThread::ObjectMoveDone(int threadNumber, const hxEntity* entity) {
    if (threadNumber == 0) return;
    if (hxThread* thread = GetThread(threadNumber)) thread->ObjectMoveDone(entity);
}

void hxThread::KillThread(int number) {
    if (hxThread* thread = GetThread(number)) thread->End();
}

void hxThread::KillThread(const char* name) {
    const char* star = std::strchr(name, '*');
    // Only the characters before the star, or the whole name without one, are compared with the
    // start of each thread name. "door*" compares 4 characters and matches "door_1"; "*" compares
    // none and so ends every listed thread.
    const size_t length = star != nullptr ? static_cast<size_t>(star - name) : std::strlen(name);
    for (int i = 0; i < threadList.Num(); i++) {
        if (std::strncmp(threadList[i]->threadName.Text(), name, length) == 0) threadList[i]->End();
    }
}

// Multi-frame events are tracked by the interpreter of the running thread, so this works only
// during a Run, which sets currentThread.
bool hxThread::BeginMultiFrameEvent(const hxEntity* entity, const hxEventDef* event) {
    if (currentThread == nullptr) {
        gameLocal.Error("hxThread::BeginMultiFrameEvent called without a current thread");
        return false;
    }
    return currentThread->interpreter.BeginMultiFrameEvent(entity, event);
}

void hxThread::EndMultiFrameEvent(const hxEntity* entity, const hxEventDef* event) {
    if (currentThread == nullptr) {
        gameLocal.Error("hxThread::EndMultiFrameEvent called without a current thread");
        return;
    }
    currentThread->interpreter.EndMultiFrameEvent(entity, event);
}

// Deletes every thread for a fresh start. Each destructor takes its thread off the list, which is
// what ends the loop, and going from the end avoids moving the remaining entries.
void hxThread::Restart() {
    // The next thread is numbered 1 again, because Init counts up before it uses the index.
    threadIndex = 0;
    currentThread = nullptr;
    while (threadList.Num() > 0) delete threadList[threadList.Num() - 1];
    threadList.Clear();
    ClearTrace();
}

void hxThread::ListThreadsCommand(const hxCmdArgs&) {
    for (int i = 0; i < threadList.Num(); i++) {
        const hxThread* t = threadList[i];
        gameLocal.Printf("%3i: %-20s : %s(%d)\n", t->threadNum, t->threadName.Text(), t->interpreter.CurrentFile(),
                         t->interpreter.CurrentLine());
    }
    gameLocal.Printf("%d active threads\n\n", threadList.Num());
}

void hxThread::ListStates() { gameLocal.program.ListFunctionNames(); }

void hxThread::DisplayInfo() const {
    gameLocal.Printf("%12i: '%s'\n        File: %s(%d)\n     Created: %d (%d ms ago)\n      Status: ", threadNum,
                     threadName.Text(), interpreter.CurrentFile(), interpreter.CurrentLine(), creationTime,
                     gameLocal.gameTime - creationTime);
    // Tested before doneProcessing, because End sets both flags and a dying thread would otherwise
    // be shown as paused.
    if (interpreter.threadDying) {
        gameLocal.Printf("Dying\n");
    } else if (interpreter.doneProcessing) {
        gameLocal.Printf("Paused since %d (%d ms)\n      Reason: ", lastExecuteTime, gameLocal.gameTime - lastExecuteTime);
        // The range is checked before the array is read. The entity may also be gone by now, so a
        // null entry falls through to the later branches.
        const hxEntity* entity = waitingFor >= 0 && waitingFor < MAX_GENTITIES ? gameLocal.entities[waitingFor] : nullptr;
        if (waitingForThread != nullptr) {
            gameLocal.Printf("Waiting for thread #%3i '%s'\n", waitingForThread->threadNum, waitingForThread->threadName.Text());
        } else if (waitingFor != 4095 && entity != nullptr) {
            gameLocal.Printf("Waiting for entity #%3i '%s'\n", waitingFor, entity->NameText());
        } else if (waitingUntil != 0) {
            // The total counts from the last run, not from now: stopped at 1000 until 1051 shows
            // 51 ms.
            gameLocal.Printf("Waiting until %d (%d ms total wait time)\n", waitingUntil, waitingUntil - lastExecuteTime);
        } else {
            gameLocal.Printf("None\n");
        }
    } else {
        gameLocal.Printf("Processing\n");
    }
    interpreter.DisplayInfo();
}

// Restore reads the values in exactly this order, so a change here needs the same change there.
// The current thread and the last number given are shared, yet they are written with each thread.
void hxThread::Save(hxSaveGame* savefile) const {
    savefile->WriteObject(currentThread);
    savefile->WriteObject(waitingForThread);
    savefile->WriteInt(waitingFor);
    savefile->WriteInt(waitingUntil);
    interpreter.Save(savefile);
    savefile->WriteInt(spawnArgs.Count());
    for (int i = 0; i < spawnArgs.Count(); i++) {
        const hxKeyValue* kv = spawnArgs.PairAt(i);
        savefile->WriteString(kv->Key().Text());
        savefile->WriteString(kv->Value().Text());
    }
    savefile->WriteInt(threadNum);
    savefile->WriteString(threadName.Text());
    savefile->WriteInt(lastExecuteTime);
    savefile->WriteInt(creationTime);
    // Written as one byte of fixed meaning, as the size of a bool is up to the compiler.
    const uint8_t manual = manualControl ? 1 : 0;
    savefile->Write(&manual, 1);
    savefile->WriteInt(threadIndex);
}

void hxThread::Restore(hxRestoreGame* savefile) {
    hxClass* current = nullptr;
    hxClass* waited = nullptr;
    savefile->ReadObject(current);
    savefile->ReadObject(waited);
    // ReadObject hands back a plain hxClass pointer, so the type is checked before the casts
    // below. Null is allowed for both: no thread was running, or none was waited for.
    if ((current != nullptr && !current->IsType(Type)) || (waited != nullptr && !waited->IsType(Type))) {
        savefile->Error("hxThread::Restore: object of the wrong class");
        return;
    }
    currentThread = static_cast<hxThread*>(current);
    waitingForThread = static_cast<hxThread*>(waited);
    savefile->ReadInt(waitingFor);
    savefile->ReadInt(waitingUntil);
    interpreter.Restore(savefile);
    // After a failed read the values that follow cannot be relied on, so nothing more is taken
    // from the file.
    if (savefile->Failed()) return;
    int32_t count = 0;
    savefile->ReadInt(count);
    // Counts each pair as at least 8 bytes, so a damaged count is refused before the loop starts:
    // with 80 bytes left, 10 pairs pass and 11 do not.
    if (count < 0 || count > savefile->Remaining() / 8) {
        savefile->Error("hxThread::Restore: %d spawn arguments", count);
        return;
    }
    spawnArgs.Clear();
    for (int i = 0; i < count; i++) {
        hxStr key, value;
        savefile->ReadString(key);
        savefile->ReadString(value);
        spawnArgs.Set(key.Text(), value.Text());
    }
    savefile->ReadInt(threadNum);
    hxStr name;
    savefile->ReadString(name);
    threadName = name;
    savefile->ReadInt(lastExecuteTime);
    savefile->ReadInt(creationTime);
    uint8_t manual = 0;
    savefile->Read(&manual, 1);
    manualControl = manual != 0;
    // Each restored thread sets the shared number again. Threads saved together carry the same
    // value, so their order does not matter.
    savefile->ReadInt(threadIndex);
}

// Asks the entity to call back when it is done, and stops the thread only if the entity agrees. A
// null entity, one that lacks the event or one that declines lets the script go straight on.
void hxThread::Event_WaitFor(hxEntity* entity) {
    // An entity that reports the end of what it does answers the callback request.
    if (entity != nullptr && entity->RespondsTo(EV_Script_setcallback)) {
        ReturnFloat(0.0f);   // a handler that answers nothing does not leave an older value
        entity->ProcessEvent(&EV_Script_setcallback);
        // The answer counts truncated to an integer: 0.5 does not make the thread wait.
        const hxVarDef* ret = gameLocal.program.ReturnValueDef();
        const float answer = ret != nullptr ? ret->ReadFloat() : 0.0f;
        if (answer >= 1.0f || answer <= -1.0f) {
            // Pause has to come first, because it clears waitingFor. The other way round the
            // thread would stop with nothing recorded, and ObjectMoveDone would not wake it.
            Pause();
            waitingFor = entity->entityNumber;
        }
    }
}

void hxThread::Event_WaitForThread(int number) {
    hxThread* thread = GetThread(number);
    // A thread that is already gone counts as finished, so the script goes on at once. The number
    // is mentioned only when script debugging is on.
    if (thread == nullptr) {
        if (g_debugScript.BoolValue()) Warning("Thread %d not running", number);
        return;
    }
    // Pause resets waitingForThread, so the pointer is stored after it. ThreadEnded compares
    // against that pointer when the other thread is deleted.
    Pause();
    waitingForThread = thread;
}

// The script's text is passed as an argument and not as the format, so percent signs in it are
// printed as they are.
void hxThread::Event_Print(const char* text) { gameLocal.Printf("%s", text); }
void hxThread::Event_Println(const char* text) { gameLocal.Printf("%s\n", text); }
// The latest time the game reached: a client replaying predicted frames is behind it.
void hxThread::Event_GetTime() {
    const int latest = gameLocal.realClientTime > gameLocal.gameTime ? gameLocal.realClientTime : gameLocal.gameTime;
    // Scripts count in seconds, the game in milliseconds: 2500 is answered as 2.5.
    ReturnFloat(static_cast<float>(latest) * 0.001f);
}
