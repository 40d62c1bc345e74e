// The script virtual machine of one thread: its call frames, its locals stack and the run loop
// over the program's statements.
#pragma once

#include "baselib/text/Str.h"

#include <cstdint>
#include <cstring>

class hxEntity;
class hxEventDef;
class hxScriptFunction;
class hxThread;
class hxVarDef;
class hxSaveGame;
class hxRestoreGame;
struct hxStatement;
struct hxFastBlock;
struct hxFastStep;
struct hxFastCall;

constexpr int MAX_STACK_DEPTH = 64;
constexpr int LOCALSTACK_SIZE = 6144;
constexpr int SCRIPT_RUN_BUDGET = 5000000;   // statements of one run, the last one an error

// A pointer that ADDRESS makes: the entity's reference word and the field's offset in its data
// block, in one 32-bit word, so the pointer type keeps its 4 bytes.
constexpr int ADDRESS_OFFSET_BITS = 19;
constexpr uint32_t ADDRESS_OFFSET_MASK = (1u << ADDRESS_OFFSET_BITS) - 1;

struct hxCallFrame {
    int32_t resumeStatement;
    hxScriptFunction* function;
    int32_t stackBase;
};

class hxInterpreter {
public:
    hxInterpreter();
    hxInterpreter(const hxInterpreter&) = delete;
    hxInterpreter& operator=(const hxInterpreter&) = delete;

    void Reset();
    void SetThread(hxThread* owner) { thread = owner; }
    hxThread* Thread() const { return thread; }
    int CallDepth() const { return callDepth; }
    const hxCallFrame* CallStack() const { return callStack; }
    hxScriptFunction* CurrentFunction() const { return currentFunction; }
    bool MultiFrameEventInProgress() const { return multiFrameEvent != nullptr; }
    int CurrentLine() const;
    const char* CurrentFile() const;
    int LocalStackUsed() const { return localStackUsed; }
    const uint8_t* LocalStack() const { return localStack; }

    void EnterFunction(hxScriptFunction* function, bool clearStack);
    void LeaveFunction(const hxVarDef* returnDef);
    void ThreadCall(const hxInterpreter& source, hxScriptFunction* function, int argBytes);
    void EnterObjectFunction(const hxEntity* self, hxScriptFunction* function, bool clearStack);
    bool BeginMultiFrameEvent(const hxEntity* entity, const hxEventDef* event);
    void EndMultiFrameEvent(const hxEntity* entity, const hxEventDef* event);

    // Runs statements until the thread waits or ends; true when the thread is dead.
    bool Execute();

    // Pushes for the thread's parameter helpers.
    void PushWord(int32_t word);
    void PushFloat(float value) {
        int32_t w;
        std::memcpy(&w, &value, 4);
        PushWord(w);
    }
    void PushString(const char* text);
    void Pop(int bytes);

    [[noreturn]] void Error(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void Warning(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void StackTrace() const;
    void DisplayInfo() const;
    bool GetVariableText(const char* name, hxStr& out, int depth) const;

    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    bool doneProcessing = true;
    bool threadDying = false;
    bool terminateOnExit = true;
    bool traceCalls = false;

private:
    uint8_t* Storage(const hxVarDef* def);
    float F(const hxVarDef* def) {
        float f;
        std::memcpy(&f, Storage(def), 4);
        return f;
    }
    int32_t I(const hxVarDef* def) {
        int32_t i;
        std::memcpy(&i, Storage(def), 4);
        return i;
    }
    void SetF(const hxVarDef* def, float f) { std::memcpy(Storage(def), &f, 4); }
    void SetI(const hxVarDef* def, int32_t i) { std::memcpy(Storage(def), &i, 4); }
    void EnterCall(hxScriptFunction* function);
    void CallEvent(const hxScriptFunction* function, int argBytes);
    void CallSysEvent(const hxScriptFunction* function, int argBytes);
    void CallSysEvent(const hxFastCall& call);
    bool ConvertArgs(const hxScriptFunction* function, const hxEventDef* event, int start, int argBytes,
                     union hxArgCell* cells);
    void PrintFunctionLine(const hxScriptFunction* function) const;
    void ExecuteStatement(const hxStatement& st);
    int RunFast(const hxFastBlock* blocks, const hxFastStep* steps, int count, int at, int& budget, uint8_t* frame);

    hxCallFrame callStack[MAX_STACK_DEPTH];
    int32_t callDepth = 0;
    int32_t maxCallDepth = 0;
    alignas(16) uint8_t localStack[LOCALSTACK_SIZE];
    int32_t localStackUsed = 0;
    int32_t localStackBase = 0;
    int32_t maxLocalStackUsed = 0;
    hxScriptFunction* currentFunction = nullptr;
    int32_t statementIndex = -1;
    int32_t pendingPop = 0;
    const hxEventDef* multiFrameEvent = nullptr;
    hxEntity* eventEntity = nullptr;
    hxThread* thread = nullptr;
    const hxVarDef* lastPushedEntityDef = nullptr;
};

// The entity a reference word (entity number + 1) names, null for none.
hxEntity* ScriptEntityOfWord(int32_t word);
// FloatToText: an integral value as "%d", any other as "%f"; never longer than the buffer.
const char* ScriptFloatToText(float value, char* buffer, int size);
