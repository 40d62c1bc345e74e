// hxThread: a numbered script thread with its interpreter, its wait state and the list of all
// threads; its events are the built-in functions of the script language.
#pragma once

#include "baselib/containers/Dict.h"
#include "baselib/containers/List.h"
#include "baselib/text/Str.h"
#include "matchmod/script/Class.h"
#include "matchmod/script/Interpreter.h"

#include <functional>

// Gives the script language its threads and its built-in functions. A thread object holds its
// interpreter, the spawn arguments it has gathered and the state of its wait; the static members
// hold what threads share, namely the list, the number counter, the current thread and the nesting
// depth. A built-in function arrives as a call of an Event_ member on a thread, with the script's
// arguments as parameters, and hands its result back through the static Return functions instead
// of a C++ return value. Error does not return, so code after a failed check can rely on the check
// having passed.
class hxEntity;
class hxVec3;
struct hxTrace;
class hxScriptFunction;

extern const hxEventDef EV_Execute;
// Entities answer these two as well.
extern const hxEventDef EV_Wait;
extern const hxEventDef EV_WaitFrame;
// Asked of an entity by "waitFor": a non-zero answer makes the thread wait for its report.
extern const hxEventDef EV_Script_setcallback;

class hxThread : public hxClass {
    HX_CLASS_PROTOTYPE(hxThread)

public:
    hxThread();
    hxThread(hxEntity* self, hxScriptFunction* function);
    // With one argument this constructor could act as a conversion; explicit keeps a function
    // pointer from silently becoming a temporary thread.
    explicit hxThread(hxScriptFunction* function);
    hxThread(const hxInterpreter& source, hxScriptFunction* function, int argBytes);
    hxThread(const hxInterpreter& source, hxEntity* self, hxScriptFunction* function, int argBytes);
    ~hxThread() override;

    bool Run();
    bool Execute();
    void StartAfter(int ms);
    void CallFunction(hxScriptFunction* function, bool clearStack);
    void CallFunction(hxEntity* self, hxScriptFunction* function, bool clearStack);
    void ClearStack() { interpreter.Reset(); }
    void SetThreadName(const char* name) { threadName = name; }
    void KeepWhenDone() { interpreter.terminateOnExit = false; }
    // The pointer leads into the thread's own name, so it must not be kept past a call of
    // SetThreadName or past the life of the thread.
    const char* GetThreadName() const { return threadName.Text(); }
    int GetThreadNum() const { return threadNum; }
    // A reference to the member itself, not a copy: changes made through it act on this thread,
    // and it ends with the thread.
    hxInterpreter& Interpreter() { return interpreter; }

    void ClearWaitFor();
    void Pause();
    void End();
    void WaitMS(int ms);
    void WaitSec(float seconds);
    void WaitFrame();
    bool IsWaiting() const;
    bool IsWaitingFor(const hxEntity* entity) const;
    void ObjectMoveDone(const hxEntity* entity);
    void ThreadEnded(const hxThread* ended);

    // The noreturn attribute carries weight: Event_SetCamera, for one, dereferences its entity
    // right after a null test that ends in Error, with no return statement between. In the format
    // attribute the object counts as argument 1, so fmt is 2 and the values start at 3.
    [[noreturn]] void Error(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    // Unlike Error this comes back to its caller, so a function that warns still has to produce
    // its result, as Event_VecRotate does.
    void Warning(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    void PushInt(int value);
    void PushFloat(float value);
    void PushBool(bool value);
    void PushEntity(const hxEntity* entity);
    void PushVector(const hxVec3& vector);
    void PushString(const char* text);

    // Static, so a result can be handed over without naming a thread. A built-in function calls
    // one of these where ordinary C++ would return a value.
    static void ReturnFloat(float value);
    static void ReturnInt(int value);
    static void ReturnVector(const hxVec3& vector);
    static void ReturnEntity(const hxEntity* entity);
    static void ReturnString(const char* text);

    // Runs of threads started inside the runs of others, one in another, at most.
    static constexpr int MAX_NESTED_RUNS = 64;

    static hxThread* CurrentThread() { return currentThread; }
    // Answers 0 when no thread is current, which spares callers a null test. For that answer to be
    // unambiguous, no thread may carry the number 0.
    static int CurrentThreadNum() { return currentThread != nullptr ? currentThread->threadNum : 0; }
    static hxThread* GetThread(int number);
    // The counterpart of the member function of the same name for callers that hold a thread's
    // number. A number, unlike a pointer, can be kept after the thread has gone without dangling.
    static void ObjectMoveDone(int threadNumber, const hxEntity* entity);
    static void KillThread(int number);
    static void KillThread(const char* name);
    static bool BeginMultiFrameEvent(const hxEntity* entity, const hxEventDef* event);
    static void EndMultiFrameEvent(const hxEntity* entity, const hxEventDef* event);
    static void Restart();
    static void ListThreadsCommand(const hxCmdArgs& args);
    // The program's function list.
    static void ListStates();
    static int NumThreads() { return threadList.Num(); }
    // The index is a position in the list, from 0 to NumThreads() - 1, and not a thread number;
    // GetThread is the one that takes a number. A position may name another thread once the list
    // has changed.
    static hxThread* ThreadAt(int index) { return threadList[index]; }
    // Reads the shared counter as it stands; it is not worked out from the list, whose last
    // position is NumThreads() - 1.
    static int LastThreadIndex() { return threadIndex; }
    static void SetThreadIndex(int index) { threadIndex = index; }
    void DisplayInfo() const;

    void Save(hxSaveGame* savefile) const;
    // Counterpart of Save: a new field that has to survive a saved game needs handling in both
    // functions.
    void Restore(hxRestoreGame* savefile);

    // The built-in functions this thread class answers.
    void Event_Execute() { Run(); }
    // Takes a thread's number, while Event_Killthread takes a name; the two reach different
    // overloads of KillThread.
    void Event_Terminate(int number) { KillThread(number); }
    void Event_Pause() { Pause(); }
    void Event_Wait(float seconds) { WaitSec(seconds); }
    void Event_WaitFrame() { WaitFrame(); }
    void Event_WaitFor(hxEntity* entity);
    void Event_WaitForThread(int number);
    void Event_Print(const char* text);
    void Event_Println(const char* text);
    void Event_Killthread(const char* name) { KillThread(name); }
    void Event_Threadname(const char* name) { SetThreadName(name); }
    void Event_GetTime();

    // Output, diagnostics and console variables (ThreadEventsWorld.cpp).
    void Event_Say(const char* text);
    void Event_Warning(const char* text);
    void Event_Error(const char* text);
    void Event_Assert(float) {}
    void Event_Setcvar(const char* name, const char* value);
    void Event_Getcvar(const char* name);
    void Event_Nothing() {}
    void Event_AwardAchievement(const char*) {}

    // Numbers, time and texts (ThreadEventsMath.cpp).
    void Event_Random(float max);
    void Event_RandomInt(float max);
    void Event_GetFrameTime();
    void Event_GetTicsPerSecond();
    void Event_IsClient();
    void Event_IsMultiplayer();
    void Event_Sin(float degrees);
    void Event_Cos(float degrees);
    void Event_Asin(float value);
    void Event_Acos(float value);
    void Event_Sqrt(float value);
    // Vector arguments come as pointers and the bodies read through them directly, so the caller
    // must supply a vector. Entity arguments can be null, and the functions that use the entity
    // themselves test for that first.
    void Event_VecLength(const hxVec3* vector);
    void Event_VecNormalize(const hxVec3* vector);
    void Event_DotProduct(const hxVec3* a, const hxVec3* b);
    void Event_CrossProduct(const hxVec3* a, const hxVec3* b);
    void Event_AngToForward(const hxVec3* angles);
    void Event_AngToRight(const hxVec3* angles);
    void Event_AngToUp(const hxVec3* angles);
    void Event_VecToAngles(const hxVec3* vector);
    void Event_VecRotate(const hxVec3* a, const hxVec3* b);
    void Event_ClampFloat(float min, float max, float value);
    void Event_MinFloat(float a, float b);
    void Event_MaxFloat(float a, float b);
    void Event_Ceil(float value);
    void Event_Floor(float value);
    void Event_IntVal(float value);
    void Event_StrLength(const char* text);
    void Event_StrLeft(const char* text, int n);
    void Event_StrRight(const char* text, int n);
    void Event_StrSkip(const char* text, int n);
    void Event_StrMid(const char* text, int start, int n);
    void Event_StrToFloat(const char* text);
    void Event_StrFind(const char* text, const char* part);

    // Spawn arguments, spawning, persistent arguments, signals and traces (ThreadEventsWorld.cpp).
    void Event_SetSpawnArg(const char* key, const char* value);
    void Event_SetSpawnVector(const char* key, const hxVec3* vector);
    void Event_CopySpawnArgs(hxEntity* entity);
    // The SpawnString, SpawnFloat and SpawnVector functions read this thread's own spawnArgs, the
    // same dictionary that Event_Spawn empties, so what was set before a spawn cannot be read back
    // after it.
    void Event_SpawnString(const char* key, const char* defaultValue);
    void Event_SpawnFloat(const char* key, float defaultValue);
    void Event_SpawnVector(const char* key, const hxVec3* defaultValue);
    void Event_Spawn(const char* className);
    void Event_GetEntity(const char* name);
    void Event_RefProxy(const char* text);
    void Event_ReleaseProxy(const char* name);
    void Event_Trigger(hxEntity* entity);
    void Event_RadiusDamage(const hxVec3* origin, hxEntity* inflictor, hxEntity* attacker, hxEntity* ignore,
                            const char* damageDefName, float power);
    void Event_ClearPersistantArgs();
    void Event_SetPersistantArg(const char* key, const char* value);
    void Event_GetPersistantString(const char* key);
    void Event_GetPersistantFloat(const char* key);
    void Event_GetPersistantVector(const char* key);
    void Event_OnSignal(int signal, hxEntity* entity, const char* functionName);
    void Event_ClearSignalThread(int signal, hxEntity* entity);
    void Event_ClearSignalAllThreads(int signal, hxEntity* entity);
    void Event_Trace(const hxVec3* start, const hxVec3* end, const hxVec3* mins, const hxVec3* maxs, int contentsMask,
                     hxEntity* passEntity);
    void Event_TracePoint(const hxVec3* start, const hxVec3* end, int contentsMask, hxEntity* passEntity);
    void Event_GetTraceFraction();
    void Event_GetTraceEndPos();
    void Event_GetTraceNormal();
    void Event_GetTraceEntity();
    void Event_GetTraceJoint();
    void Event_GetTraceBody();

    // View, screen, sound, materials and debug drawing (ThreadEventsView.cpp).
    void Event_SetCamera(hxEntity* entity);
    void Event_FirstPerson();
    void Event_FadeIn(const hxVec3* colour, float seconds);
    void Event_FadeOut(const hxVec3* colour, float seconds);
    void Event_FadeTo(const hxVec3* colour, float alpha, float seconds);
    void Event_SetShaderParm(int index, float value);
    void Event_Music(const char* shaderName);
    void Event_CacheSoundShader(const char* name);
    void Event_SetSpecialEffect(int effect, int enabled);
    void Event_SetSpecialEffectParm(int effect, int parameter, float value);
    void Event_SendNamedEvent(int target, const char* eventName);
    void Event_InfluenceActive();
    void Event_PlayWorldEffect(const char* effectName, const hxVec3* origin, const hxVec3* direction);
    void Event_SetMatSort(const char* materialName, const char* sortName);
    void Event_DebugLine(const hxVec3* colour, const hxVec3* start, const hxVec3* end, float seconds);
    void Event_DebugArrow(const hxVec3* colour, const hxVec3* start, const hxVec3* end, int size, float seconds);
    void Event_DebugCircle(const hxVec3* colour, const hxVec3* origin, const hxVec3* direction, float radius, int steps,
                           float seconds);
    void Event_DebugBounds(const hxVec3* colour, const hxVec3* mins, const hxVec3* maxs, float seconds);
    void Event_DrawText(const char* text, const hxVec3* origin, float scale, const hxVec3* colour, int alignment,
                        float seconds);

    // The result of the last script trace; Restart clears it.
    static const hxTrace& LastTrace();
    // The record itself lives in ThreadEventsWorld.cpp outside the class, so code elsewhere
    // reaches it through this function and LastTrace.
    static void ClearTrace();

private:
    void Init();
    void Enter(const std::function<void()>& enter);
    void Reschedule();

    // A plain pointer that owns nothing: it has to be dropped before the thread it names is
    // destroyed.
    hxThread* waitingForThread = nullptr;
    int32_t waitingFor = 4095;
    int32_t waitingUntil = 0;
    hxInterpreter interpreter;
    // Filled by Event_SetSpawnArg, Event_SetSpawnVector and Event_CopySpawnArgs, then used and
    // emptied by Event_Spawn. As it belongs to one thread, two threads can prepare spawns side by
    // side without mixing their keys.
    hxDict spawnArgs;
    int32_t threadNum = 0;
    hxStr threadName;
    int32_t lastExecuteTime = 0;
    int32_t creationTime = 0;
    bool manualControl = false;

    // The inline keyword lets these statics be defined in the header with a single instance for
    // the whole program, however many source files include it.
    static inline int32_t threadIndex = 0;
    static inline hxList<hxThread*> threadList;
    // Null while no thread is current, so users of CurrentThread have to test the result.
    static inline hxThread* currentThread = nullptr;
    // Shared by the threads and not kept per thread, because the nesting that MAX_NESTED_RUNS
    // limits passes from one thread into another.
    static inline int nestedRuns = 0;
};
