// hxThread: a numbered script thread with its interpreter, its wait state and the list of all
// threads; its events are the built-in functions of the script language.
#pragma once

#include "baselib/containers/Dict.h"
#include "baselib/containers/List.h"
#include "baselib/text/Str.h"
#include "matchmod/script/Class.h"
#include "matchmod/script/Interpreter.h"

#include <functional>

class hxEntity;
class hxVec3;
class hxScriptFunction;

extern const hxEventDef EV_Execute;

class hxThread : public hxClass {
    HX_CLASS_PROTOTYPE(hxThread)

public:
    hxThread();
    hxThread(hxEntity* self, hxScriptFunction* function);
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
    const char* GetThreadName() const { return threadName.Text(); }
    int GetThreadNum() const { return threadNum; }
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

    [[noreturn]] void Error(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void Warning(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    void PushInt(int value);
    void PushFloat(float value);
    void PushBool(bool value);
    void PushEntity(const hxEntity* entity);
    void PushVector(const hxVec3& vector);
    void PushString(const char* text);

    static void ReturnFloat(float value);
    static void ReturnInt(int value);
    static void ReturnVector(const hxVec3& vector);
    static void ReturnEntity(const hxEntity* entity);
    static void ReturnString(const char* text);

    static hxThread* CurrentThread() { return currentThread; }
    static int CurrentThreadNum() { return currentThread != nullptr ? currentThread->threadNum : 0; }
    static hxThread* GetThread(int number);
    static void ObjectMoveDone(int threadNumber, const hxEntity* entity);
    static void KillThread(int number);
    static void KillThread(const char* name);
    static bool BeginMultiFrameEvent(const hxEntity* entity, const hxEventDef* event);
    static void EndMultiFrameEvent(const hxEntity* entity, const hxEventDef* event);
    static void Restart();
    static void ListThreadsCommand(const hxCmdArgs& args);
    static int NumThreads() { return threadList.Num(); }
    static hxThread* ThreadAt(int index) { return threadList[index]; }
    static int LastThreadIndex() { return threadIndex; }
    static void SetThreadIndex(int index) { threadIndex = index; }
    void DisplayInfo() const;

    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    // The built-in functions this thread class answers.
    void Event_Execute() { Run(); }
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

private:
    void Init();
    void Enter(const std::function<void()>& enter);
    void Reschedule();

    hxThread* waitingForThread = nullptr;
    int32_t waitingFor = 4095;
    int32_t waitingUntil = 0;
    hxInterpreter interpreter;
    hxDict spawnArgs;
    int32_t threadNum = 0;
    hxStr threadName;
    int32_t lastExecuteTime = 0;
    int32_t creationTime = 0;
    bool manualControl = false;

    static inline int32_t threadIndex = 0;
    static inline hxList<hxThread*> threadList;
    static inline hxThread* currentThread = nullptr;
};
