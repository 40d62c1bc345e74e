// The script interpreter: call frames over a fixed locals stack, the run loop with its budget,
// the opcodes, event calls with typed argument cells, the error and warning reports with the
// call-stack listing, and the save-game form.
#include "matchmod/script/Interpreter.h"

#include "baselib/math/Vector.h"
#include "framework/Common.h"
#include "framework/Tools.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/script/Event.h"
#include "matchmod/script/FastStatements.h"
#include "matchmod/script/Opcodes.h"
#include "matchmod/script/Program.h"
#include "matchmod/script/ScriptObject.h"
#include "matchmod/script/Thread.h"

#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

int lastDebugLine = -1;   // shared by every interpreter
hxFastCode fastCode;      // the program's decoded statements, shared likewise

// Turns a script number into an integer by dropping the fraction, so 3.9 gives 3 and -2.7 gives
// -2. The range test comes first because the cast is undefined in C++ for NaN and for values
// outside 32 bits. All of those give INT32_MIN, and since the test is negated, NaN fails both
// comparisons and lands there too.
int32_t Trunc(float value) {
    if (!(value > -2147483649.0f && value < 2147483648.0f)) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The remainder with the sign of the dividend; the lowest value by -1 gives 0.
int32_t Remainder(int32_t a, int32_t b) { return b == -1 ? 0 : a % b; }

// The truth test for script floats. Both zeros are false and NaN is true, and the logic, NOT and
// float-to-boolean opcodes share this one rule.
bool NonZero(float f) { return f != 0.0f || std::isnan(f); }

// The operation of a decoded arithmetic step (FAST_MUL_F, FAST_ADD_F or FAST_SUB_F).
float Arith(uint8_t kind, float x, float y) { return kind == FAST_MUL_F ? x * y : kind == FAST_ADD_F ? x + y : x - y; }

// Flips the sign bit instead of subtracting from zero, so 0 becomes -0 and the payload of a NaN
// stays as it was. The result of negating 0 still compares equal to 0.
float FlipSign(float f) { return std::bit_cast<float>(std::bit_cast<uint32_t>(f) ^ 0x80000000u); }

// The destination must hold MAX_SCRIPT_STRING_LEN bytes. The text goes through a local buffer in
// the callers, then into a string slot or onto the stack.
void VectorText(const float* v, char* out) {
    const hxVec3 vec(v[0], v[1], v[2]);
    hxStr::Copynz(out, vec.ToString(2), MAX_SCRIPT_STRING_LEN);
}

// Script strings live in fixed slots of MAX_SCRIPT_STRING_LEN bytes, so the destination must have
// the whole slot and longer text is cut. The source must be terminated within the range that
// Copynz reads, which is why callers that read raw slots go through str in ExecuteStatement or
// CopyStringSlot.
void CopyString(uint8_t* to, const char* from) { hxStr::Copynz(reinterpret_cast<char*>(to), from, MAX_SCRIPT_STRING_LEN); }

// One string slot into another with the bytes CopyString leaves (at most 127 characters, zeros
// to the end) without a library call, in 16-byte pieces up to the one with the first zero and
// zero pieces after it. Each piece is read before it is written, so a slot may be copied onto
// itself.
void CopyStringSlot(uint8_t* to, const uint8_t* from) {
#if defined(__SSE2__)
    constexpr int CHUNKS = MAX_SCRIPT_STRING_LEN / 16;
    const __m128i zero = _mm_setzero_si128();
    int c = 0;
    for (;; c++) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16 * c));
        // One bit for each zero byte in the piece, bit 0 for the first byte. The lowest set bit is
        // therefore the position of the terminator.
        uint32_t zeros = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, zero)));
        if (c == CHUNKS - 1) zeros |= 0x8000u;   // the last byte is a zero whatever the source holds
        if (zeros != 0) {
            // Keeps the bytes before the first zero and clears the rest of the piece. For "abc"
            // the lowest set bit is 3, so indexes 0, 1 and 2 are below the limit and stay, and
            // bytes 3 to 15 become zero whatever stood there.
            const __m128i limit = _mm_set1_epi8(static_cast<char>(std::countr_zero(zeros)));
            const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16 * c), _mm_and_si128(chunk, _mm_cmpgt_epi8(limit, index)));
            break;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16 * c), chunk);
    }
    // The loop above ends at the latest in the last piece, where bit 15 is forced. Pieces after
    // the one with the terminator are cleared so that no old text stays behind it in the slot.
    for (c++; c < CHUNKS; c++) _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16 * c), zero);
#else
    // The local copy supplies a terminator the source slot may lack, and it keeps the source apart
    // from the destination when both are the same slot.
    char copy[MAX_SCRIPT_STRING_LEN];
    std::memcpy(copy, from, MAX_SCRIPT_STRING_LEN - 1);
    copy[MAX_SCRIPT_STRING_LEN - 1] = '\0';
    CopyString(to, copy);
#endif
}

// The data block of the object a reference word names, with its size; null when none.
uint8_t* ObjectData(int32_t word, int* size) {
    // An entity may exist without script data, so both are tested. The size is written only when a
    // block is returned, and callers compare their offset and length against it before they touch
    // the block.
    hxEntity* entity = ScriptEntityOfWord(word);
    if (entity == nullptr || entity->scriptObject.Data() == nullptr) return nullptr;
    *size = entity->scriptObject.Type()->Size();
    return entity->scriptObject.Data();
}

// The storage an ADDRESS word points at when n bytes fit there; null otherwise.
uint8_t* AddressTarget(int32_t word, int n) {
    // An ADDRESS word holds the entity word in its high bits and a byte offset into the object's
    // data in its low bits, as OP_ADDRESS packs it. The unsigned type makes the shift bring in
    // zeros, so a word with its top bit set does not turn negative. Word 0 yields entity word 0
    // and so null. The entity is looked up here at the time of the store, not when the address was
    // made.
    const uint32_t w = static_cast<uint32_t>(word);
    const int32_t entityWord = static_cast<int32_t>(w >> ADDRESS_OFFSET_BITS);
    const int offset = static_cast<int>(w & ADDRESS_OFFSET_MASK);
    int size = 0;
    uint8_t* data = ObjectData(entityWord, &size);
    if (data == nullptr || offset + n > size) return nullptr;
    return data + offset;
}

// Unlike ObjectData this asks only for a type, not for a data block. Null covers a word that names
// no entity as well as an entity without a script object type, and callers treat both as no
// object.
hxTypeDef* ObjectTypeOf(int32_t word) {
    hxEntity* entity = ScriptEntityOfWord(word);
    if (entity == nullptr || !entity->scriptObject.HasType()) return nullptr;
    return entity->scriptObject.Type();
}

}  // namespace

// An entity word is the entity number plus one, so 0 can stand for no entity: word 1 is slot 0 and
// word MAX_GENTITIES is the last slot. Words outside that range give null, and so does an empty
// slot, so each caller must be ready for null.
hxEntity* ScriptEntityOfWord(int32_t word) {
    if (word < 1 || word > MAX_GENTITIES) return nullptr;
    return gameLocal.entities[word - 1];
}

// Whole numbers are written without a fraction: 3.0 gives "3", 2.5 gives "2.500000" and -0.0 gives
// "0". A value beyond 32 bits fails the round trip, because Trunc answers INT32_MIN, and takes the
// %f form. The buffer itself is returned, so the call can stand as an argument.
const char* ScriptFloatToText(float value, char* buffer, int size) {
    const int32_t i = Trunc(value);
    if (static_cast<float>(i) == value) {
        hxStr::snPrintf(buffer, size, "%d", i);
    } else {
        hxStr::snPrintf(buffer, size, "%f", static_cast<double>(value));
    }
    return buffer;
}

// The two stacks are cleared only here. Reset just rewinds the counters, so after a restart old
// bytes remain above localStackUsed. EnterCall copes with that by clearing each function's locals.
hxInterpreter::hxInterpreter() {
    std::memset(callStack, 0, sizeof(callStack));
    std::memset(localStack, 0, sizeof(localStack));
    Reset();
}

// Brings the interpreter to the state before any call: no frames, no event in progress and no
// current statement. The index is -1 because the run loop steps forward before it fetches.
// doneProcessing stays true until Execute starts a run. The thread pointer is left alone, so a
// reset interpreter still belongs to its thread.
void hxInterpreter::Reset() {
    callDepth = 0;
    localStackUsed = 0;
    localStackBase = 0;
    maxLocalStackUsed = 0;
    maxCallDepth = 0;
    pendingPop = 0;
    multiFrameEvent = nullptr;
    eventEntity = nullptr;
    currentFunction = nullptr;
    statementIndex = -1;
    threadDying = false;
    doneProcessing = true;
}

// Gives 0 when no statement is current, as after Reset, so it can be called from error reports at
// any time. CurrentFile answers an empty string in the same case.
int hxInterpreter::CurrentLine() const {
    const hxProgram& program = gameLocal.program;
    if (statementIndex < 0 || statementIndex >= program.NumStatements()) return 0;
    return program.StatementAt(statementIndex).line;
}

const char* hxInterpreter::CurrentFile() const {
    const hxProgram& program = gameLocal.program;
    if (statementIndex < 0 || statementIndex >= program.NumStatements()) return "";
    const int file = program.StatementAt(statementIndex).file;
    return file < program.NumFileNames() ? program.FileName(file) : "";
}

// Stack variables are offsets from the running function's frame, so the same definition names
// different bytes at each level of a recursion. The others carry a direct pointer. The result is
// right only for the current localStackBase, so operands must be resolved before a call or return
// moves it.
inline uint8_t* hxInterpreter::Storage(const hxVarDef* def) {
    if (def->storage == DEF_STACK) return localStack + localStackBase + def->value.offset;
    return def->value.bytes;
}

// The overflow test can stand without a return after it because Error always throws. The word is
// copied bytewise, so floats, booleans and entity words all travel through here unchanged.
void hxInterpreter::PushWord(int32_t word) {
    if (localStackUsed + 4 > LOCALSTACK_SIZE) Error("Push: locals stack overflow\n");
    std::memcpy(localStack + localStackUsed, &word, 4);
    localStackUsed += 4;
}

// A string takes a full slot of MAX_SCRIPT_STRING_LEN bytes whatever its length. Argument sizes
// are fixed when the script is compiled into statements, so an empty string must occupy as much as
// a long one.
void hxInterpreter::PushString(const char* text) {
    if (localStackUsed + MAX_SCRIPT_STRING_LEN > LOCALSTACK_SIZE) Error("PushString: locals stack overflow\n");
    CopyString(localStack + localStackUsed, text);
    localStackUsed += MAX_SCRIPT_STRING_LEN;
}

// Only lowers the mark; the bytes stay in place until something is pushed over them. A negative
// count is refused since it would raise the mark over stale bytes.
void hxInterpreter::Pop(int bytes) {
    if (bytes > localStackUsed || bytes < 0) Error("locals stack underflow\n");
    localStackUsed -= bytes;
}

// Opens a frame for a function whose arguments the caller has already pushed. The arguments become
// the low end of the new frame and the locals follow them, so nothing is copied. LeaveFunction
// later drops the arguments together with the locals, and the caller must not pop them again.
void hxInterpreter::EnterCall(hxScriptFunction* function) {
    // An event handler may enter a script function while the event's own arguments still lie on
    // the stack. They are dropped here first and pendingPop is cleared, which tells CallEvent and
    // CallSysEvent that there is nothing left for them to pop.
    if (pendingPop != 0) {
        Pop(pendingPop);
        pendingPop = 0;
    }
    if (callDepth >= MAX_STACK_DEPTH) Error("call stack overflow");
    // The saved index is the statement after the call. For the first call after Reset it is 0 with
    // a null function and base 0; that bottom frame marks the end of the thread.
    callStack[callDepth] = {statementIndex + 1, currentFunction, localStackBase};
    callDepth++;
    if (callDepth > maxCallDepth) maxCallDepth = callDepth;
    if (function == nullptr) Error("NULL function");
    currentFunction = function;
    // One before the first statement, since the run loop increments the index before it fetches.
    statementIndex = function->firstStatement - 1;
    // stackBytes counts parameters and locals together. With parmBytes 8, stackBytes 20 and 100
    // bytes in use, 12 bytes of locals are cleared at 100, the mark goes to 112 and the base
    // becomes 92, which is where the first argument was pushed.
    const int locals = function->stackBytes - function->parmBytes;
    if (localStackUsed + locals > LOCALSTACK_SIZE) Error("EnterFuncton: locals stack overflow\n");
    std::memset(localStack + localStackUsed, 0, static_cast<size_t>(locals));
    localStackUsed += locals;
    localStackBase = localStackUsed - function->stackBytes;
    // A negative base means fewer bytes were on the stack than the function takes as parameters.
    if (localStackBase < 0) Error("locals stack underflow\n");
    if (localStackUsed > maxLocalStackUsed) maxLocalStackUsed = localStackUsed;
}

// With clearStack every frame and any event in progress is forgotten and the function starts a
// fresh run. Without it the function is stacked on top of what is running, which goes on when it
// returns.
void hxInterpreter::EnterFunction(hxScriptFunction* function, bool clearStack) {
    if (clearStack) Reset();
    EnterCall(function);
}

// Closes the current frame and points the index back at the caller. The return value goes into
// slots that belong to the program and are shared by all interpreters, so the caller's next
// statements have to pick it up before another call overwrites it. Strings have a slot of their
// own; a vector takes 12 bytes and everything else one word.
void hxInterpreter::LeaveFunction(const hxVarDef* returnDef) {
    if (callDepth <= 0) Error("prog stack underflow");
    hxProgram& program = gameLocal.program;
    if (returnDef != nullptr) {
        if (returnDef->Kind() == TYPE_STRING) {
            CopyString(program.ReturnStringDef()->value.bytes, reinterpret_cast<const char*>(Storage(returnDef)));
        } else if (returnDef->Kind() == TYPE_VECTOR) {
            std::memcpy(program.ReturnValueDef()->value.bytes, Storage(returnDef), 12);
        } else {
            std::memcpy(program.ReturnValueDef()->value.bytes, Storage(returnDef), 4);
        }
    }
    // The value has been copied by now. It had to be read first, because Storage resolves a stack
    // variable against localStackBase, which the lines below set back to the caller's frame.
    Pop(currentFunction->stackBytes);
    callDepth--;
    const hxCallFrame& frame = callStack[callDepth];
    currentFunction = frame.function;
    localStackBase = frame.stackBase;
    // A call at statement 40 saved 41; the index becomes 40 and the run loop's increment then
    // fetches 41.
    statementIndex = frame.resumeStatement - 1;
    // Leaving the bottom frame means there is no caller to go on with, so the run ends and the
    // thread is marked as dying.
    if (callDepth == 0) {
        doneProcessing = true;
        threadDying = true;
        currentFunction = nullptr;
    }
}

// Starts this interpreter on a function with arguments that another interpreter has pushed. The
// top argBytes of the source stack are copied to the bottom of this one, and the source keeps its
// own copy, which its OP_THREAD or OP_OBJTHREAD statement pops afterwards.
void hxInterpreter::ThreadCall(const hxInterpreter& source, hxScriptFunction* function, int argBytes) {
    Reset();
    if (argBytes < 0 || argBytes > source.localStackUsed) Error("locals stack underflow\n");
    std::memcpy(localStack, source.localStack + source.localStackUsed - argBytes, static_cast<size_t>(argBytes));
    localStackUsed = argBytes;
    localStackBase = 0;
    maxLocalStackUsed = argBytes;
    EnterCall(function);
    if (thread != nullptr) thread->SetThreadName(function->Name());
}

void hxInterpreter::EnterObjectFunction(const hxEntity* self, hxScriptFunction* function, bool clearStack) {
    if (clearStack) Reset();
    // This must happen before the object word is pushed. If it were left to EnterCall, its pop
    // would take the new word off the top along with part of the event's arguments.
    if (pendingPop != 0) {
        Pop(pendingPop);
        pendingPop = 0;
    }
    // The object is the hidden first parameter of an object function, so its word lies at the very
    // base of the frame. GetVariableText relies on that place when it reads member fields.
    PushWord(self != nullptr ? self->entityNumber + 1 : 0);
    EnterCall(function);
}

// Lets an event handler last over several frames. It returns true on the first call, when the
// handler sets up its work, and false on later calls for the same event. While the event is
// pending, CallEvent leaves the arguments on the stack and Execute steps back one statement, so
// the same call runs again in the next run until EndMultiFrameEvent clears the mark.
bool hxInterpreter::BeginMultiFrameEvent(const hxEntity* entity, const hxEventDef* event) {
    if (entity != eventEntity) Error("hxInterpreter::BeginMultiFrameEvent called with wrong entity");
    if (multiFrameEvent != nullptr) {
        if (multiFrameEvent != event) Error("hxInterpreter::BeginMultiFrameEvent called with wrong event");
        return false;
    }
    multiFrameEvent = event;
    return true;
}

// Only clears the mark. The handler is still running inside CallEvent, which then finds no pending
// event and pops the arguments as usual.
void hxInterpreter::EndMultiFrameEvent(const hxEntity*, const hxEventDef* event) {
    if (multiFrameEvent != event) Error("hxInterpreter::EndMultiFrameEvent called with wrong event");
    multiFrameEvent = nullptr;
}

// ---- Errors, warnings and listings ---------------------------------------------------------

void hxInterpreter::PrintFunctionLine(const hxScriptFunction* function) const {
    const hxProgram& program = gameLocal.program;
    if (function == nullptr) {
        gameLocal.Printf("<NO FUNCTION>\n");
        return;
    }
    const char* file = function->fileIndex >= 0 && function->fileIndex < program.NumFileNames()
                           ? program.FileName(function->fileIndex)
                           : "";
    gameLocal.Printf("%12s : %s\n", file, function->Name());
}

void hxInterpreter::StackTrace() const {
    if (callDepth == 0) {
        gameLocal.Printf("<NO STACK>\n");
        return;
    }
    PrintFunctionLine(currentFunction);
    // The saved frames hold the callers, so the listing goes from the innermost function outwards.
    // The bottom frame of a freshly started thread has no function and prints as <NO FUNCTION>.
    for (int i = callDepth - 1; i >= 0; i--) PrintFunctionLine(callStack[i].function);
}

void hxInterpreter::DisplayInfo() const {
    gameLocal.Printf(" Stack depth: %d bytes, %d max\n", localStackUsed, maxLocalStackUsed);
    gameLocal.Printf("  Call depth: %d, %d max\n", callDepth, maxCallDepth);
    gameLocal.Printf("  Call Stack: ");
    if (callDepth == 0) {
        gameLocal.Printf("<NO STACK>\n");
        return;
    }
    PrintFunctionLine(currentFunction);
    for (int i = callDepth - 1; i >= 0; i--) {
        gameLocal.Printf("              ");
        PrintFunctionLine(callStack[i].function);
    }
}

// Reports a script error with the call stack and never returns to its caller: it ends in a throw.
// The rest of the interpreter depends on that, as its range checks are followed directly by the
// access they guard. File and line come from statementIndex, so code that keeps the index in a
// local must write it back before calling this.
void hxInterpreter::Error(const char* fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    hxStr::FormatBounded(text, sizeof(text), fmt, args);
    va_end(args);
    StackTrace();
    const char* name = thread != nullptr ? thread->GetThreadName() : "";
    char message[2048];
    if (statementIndex >= 0 && statementIndex < gameLocal.program.NumStatements()) {
        hxStr::snPrintf(message, sizeof(message), "%s(%d): Thread '%s': %s\n", CurrentFile(), CurrentLine(), name, text);
    } else {
        hxStr::snPrintf(message, sizeof(message), "Thread '%s': %s\n", name, text);
    }
    common->Error("%s", message);
    // The engine's error leaves the frame; should it come back, the script stops here anyway.
    threadDying = true;
    doneProcessing = true;
    throw hxException(message);
}

// Unlike Error this returns, so the caller has to go on with a fallback value, as the division
// opcodes do. The message names the current statement and therefore needs statementIndex to be up
// to date as well.
void hxInterpreter::Warning(const char* fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    hxStr::FormatBounded(text, sizeof(text), fmt, args);
    va_end(args);
    const char* name = thread != nullptr ? thread->GetThreadName() : "";
    if (statementIndex >= 0 && statementIndex < gameLocal.program.NumStatements()) {
        common->DeveloperWarning("%s(%d): Thread '%s': %s", CurrentFile(), CurrentLine(), name, text);
    } else {
        common->DeveloperWarning("Thread '%s' : %s", name, text);
    }
}

bool hxInterpreter::GetVariableText(const char* name, hxStr& out, int depth) const {
    out.SetEmpty();
    if (depth == -1) depth = callDepth;
    if (depth < 0 || depth > callDepth) return false;
    const hxScriptFunction* function = depth == callDepth ? currentFunction : callStack[depth].function;
    const int base = depth == callDepth ? localStackBase : callStack[depth].stackBase;
    if (function == nullptr) return false;
    const hxProgram& program = gameLocal.program;

    char functionName[1024];
    hxStr::Copynz(functionName, function->Name(), sizeof(functionName));
    const hxVarDef* objectScope = nullptr;
    const hxVarDef* functionScope = nullptr;
    // An object's function is named "type::function", so the name is split in two: the type is
    // looked up first and then the function inside it. With no colons the function is looked up in
    // the global namespace.
    if (char* colons = std::strstr(functionName, "::")) {
        *colons = '\0';
        objectScope = program.LookupDef(nullptr, functionName, &defNamespace);
        if (objectScope == nullptr) return false;
        functionScope = program.LookupDef(nullptr, colons + 2, objectScope);
    } else {
        functionScope = program.LookupDef(nullptr, functionName, &defNamespace);
    }
    if (functionScope == nullptr) return false;

    const hxVarDef* def = program.LookupDef(nullptr, name, functionScope);
    if (def == nullptr && objectScope != nullptr) {
        // A name that the function itself does not know may be a member, so the object type and
        // then its superclasses are tried in turn. The nearest type wins when a name is declared
        // more than once.
        for (const hxVarDef* scope = objectScope; scope != nullptr && scope->TypeDef()->Kind() == TYPE_OBJECT &&
                                                  scope->TypeDef()->SuperClass() != nullptr;
             scope = scope->TypeDef()->SuperClass()->Definition()) {
            def = program.LookupDef(nullptr, name, scope);
            if (def != nullptr) break;
        }
    }
    if (def == nullptr) {
        out = "???";
        return false;
    }
    // Uses the base of the requested level rather than Storage, which would read the running
    // function's frame.
    const uint8_t* storage = def->storage == DEF_STACK ? localStack + base + def->value.offset : def->value.bytes;
    const auto readFloat = [](const uint8_t* p) {
        float f;
        std::memcpy(&f, p, 4);
        return static_cast<double>(f);
    };
    const auto readInt = [](const uint8_t* p) {
        int32_t i;
        std::memcpy(&i, p, 4);
        return i;
    };
    switch (def->Kind()) {
    case TYPE_STRING:
        FormatToStr(out, "\"%s\"", storage != nullptr ? reinterpret_cast<const char*>(storage) : "");
        return true;
    case TYPE_FLOAT:
        if (storage == nullptr) out = "0"; else FormatToStr(out, "%g", readFloat(storage));
        return true;
    case TYPE_VECTOR:
        if (storage == nullptr) out = "0,0,0";
        else FormatToStr(out, "%g,%g,%g", readFloat(storage), readFloat(storage + 4), readFloat(storage + 8));
        return true;
    case TYPE_BOOLEAN:
        if (storage == nullptr) out = "0"; else FormatToStr(out, "%d", readInt(storage));
        return true;
    case TYPE_FIELD: {
        if (functionScope == &defNamespace) return false;
        const hxTypeDef* valueType = def->TypeDef()->FieldType();
        // A field's value lies in the object's data, not on the stack. The object is found through
        // the word at the frame's base, the hidden first parameter, so that word must lie within
        // the used stack.
        if (valueType == nullptr || base < 0 || base + 4 > localStackUsed) return false;
        int size = 0;
        const uint8_t* data = ObjectData(readInt(localStack + base), &size);
        if (data == nullptr || def->value.offset + valueType->Size() > size) return false;
        const uint8_t* field = data + def->value.offset;
        switch (valueType->Kind()) {
        case TYPE_FLOAT: FormatToStr(out, "%g", readFloat(field)); return true;
        case TYPE_BOOLEAN: FormatToStr(out, "%d", readInt(field)); return true;
        case TYPE_STRING: FormatToStr(out, "\"%s\"", reinterpret_cast<const char*>(field)); return true;
        default: return false;
        }
    }
    default:
        return false;
    }
}

// ---- Event calls ---------------------------------------------------------------------------

bool hxInterpreter::ConvertArgs(const hxScriptFunction* function, const hxEventDef* event, int start, int argBytes,
                                hxArgCell* cells) {
    // Turns the top argBytes of the stack into one cell per format character. start is 4 for
    // entity events, which skips the entity word, and 0 for thread events.
    const uint8_t* block = localStack + localStackUsed - argBytes;
    const char* format = event->GetArgFormat() != nullptr ? event->GetArgFormat() : "";
    int position = start;
    // The loop goes on while either bytes or format characters remain, so a mismatch on either
    // side is caught. For "ff" with start 0, 8 bytes pass; with 4 bytes the second argument does
    // not fit, and with 12 bytes the third pass finds the format at its end.
    for (int i = 0; position < argBytes || format[i] != '\0'; i++) {
        if (i >= D_EVENT_MAXARGS || format[i] == '\0' || i >= function->parmSizes.Num()) {
            Error("Invalid arg format string for '%s' event.", event->GetName());
        }
        const int size = function->parmSizes[i];
        if (position + size > argBytes) Error("Invalid arg format string for '%s' event.", event->GetName());
        const uint8_t* at = block + position;
        int32_t word;
        std::memcpy(&word, at, 4);
        switch (format[i]) {
        case 'f': std::memcpy(&cells[i].f, at, 4); break;
        // Script numbers are floats, so an integer argument arrives as a float and is truncated
        // here; 3.9 is handed over as 3.
        case 'd': {
            float f;
            std::memcpy(&f, at, 4);
            cells[i].i = Trunc(f);
            break;
        }
        // Strings and vectors are passed as pointers into the locals stack. They hold only while
        // the arguments stay there, which is why the callers keep the pop pending until the
        // handler is done.
        case 's':
        case 'v': cells[i].p = at; break;
        case 'E': cells[i].p = ScriptEntityOfWord(word); break;
        // 'E' accepts no entity and passes null; 'e' demands one. When it is absent the thread is
        // marked as dying and the arguments are popped here, so after a false result the caller
        // must neither call the handler nor pop.
        case 'e': {
            hxEntity* entity = ScriptEntityOfWord(word);
            if (entity == nullptr) {
                Warning("Entity not found for event '%s'. Terminating thread.", event->GetName());
                threadDying = true;
                Pop(argBytes);
                return false;
            }
            cells[i].p = entity;
            break;
        }
        case 't': Error("trace type not supported from script for '%s' event.", event->GetName());
        default: Error("Invalid arg format string for '%s' event.", event->GetName());
        }
        position += size;
    }
    return true;
}

// Calls an event on the entity whose word lies lowest among the arguments; argBytes includes that
// word and so is at least 4. Whichever way it ends, the arguments are popped, except when the
// handler has begun a multi-frame event.
void hxInterpreter::CallEvent(const hxScriptFunction* function, int argBytes) {
    if (function == nullptr) Error("NULL function");
    if (argBytes > localStackUsed || argBytes < 4) Error("locals stack underflow\n");
    const hxEventDef* event = function->eventDef;
    int32_t word;
    std::memcpy(&word, localStack + localStackUsed - argBytes, 4);
    hxEntity* entity = ScriptEntityOfWord(word);
    // Set before the handler runs, as BeginMultiFrameEvent compares the entity against it. It
    // stays set while a multi-frame event is pending.
    eventEntity = entity;
    hxProgram& program = gameLocal.program;

    if (entity != nullptr && entity->RespondsTo(*event)) {
        hxArgCell cells[D_EVENT_MAXARGS] = {};
        if (!ConvertArgs(function, event, 4, argBytes, cells)) {
            eventEntity = nullptr;
            return;
        }
        // Announces the arguments as still on the stack during the handler. Should the handler
        // enter a script function, EnterCall pops them and sets this to 0, and the test after the
        // call then skips the second pop.
        pendingPop = argBytes;
        entity->ProcessEventWithArgBuffer(event, cells);
        // The event goes on in a later run: this run stops, and the arguments stay on the stack
        // although pendingPop is cleared below. The repeated statement finds them there again and
        // pops them once the event has ended.
        if (multiFrameEvent != nullptr) {
            doneProcessing = true;
        } else {
            if (pendingPop != 0) Pop(pendingPop);
            eventEntity = nullptr;
        }
        pendingPop = 0;
        return;
    }

    // No handler can run. The warning names the variable that OP_PUSH_ENT pushed last, as the word
    // itself says nothing about where it came from. A push of $null_entity is deliberate in the
    // script's own terms and stays quiet.
    if (entity != nullptr) {
        if (developer.BoolValue()) Warning("Function '%s' not supported on entity '%s'", event->GetName(), entity->NameText());
    } else if (lastPushedEntityDef != nullptr) {
        if (std::strcmp(lastPushedEntityDef->Name(), "$null_entity") != 0) {
            Warning("Entity '%s' is a null entity", lastPushedEntityDef->Name());
        }
    } else {
        Warning("Null entity referenced -- check entity name spelling.");
    }
    // The script goes on and may read a result, so a neutral one is stored; otherwise it would see
    // what an earlier call left in the shared slot. Integers are written as floats because the
    // script holds its numbers that way.
    switch (event->GetReturnType()) {
    case 'e':
    case 'E': program.SetReturnedEntity(nullptr); break;
    case 'd':
    case 'f': program.ReturnValueDef()->WriteFloat(0.0f); break;
    case 's': program.ReturnStringDef()->StoreString("", false); break;
    case 'v':
        for (int i = 0; i < 3; i++) program.ReturnValueDef()->WriteFloat(0.0f, i);
        break;
    default: break;
    }
    Pop(argBytes);
    eventEntity = nullptr;
}

// The counterpart of CallEvent for events the thread itself handles. There is no entity word, so
// argBytes may be 0 and conversion starts at the first byte.
void hxInterpreter::CallSysEvent(const hxScriptFunction* function, int argBytes) {
    if (function == nullptr) Error("NULL function");
    if (argBytes > localStackUsed || argBytes < 0) Error("locals stack underflow\n");
    hxArgCell cells[D_EVENT_MAXARGS] = {};
    if (!ConvertArgs(function, function->eventDef, 0, argBytes, cells)) return;
    pendingPop = argBytes;
    thread->ProcessEventWithArgBuffer(function->eventDef, cells);
    if (pendingPop != 0) Pop(pendingPop);
    pendingPop = 0;
}

// A built-in's call decoded in advance: ConvertArgs' checks of its format and sizes held once,
// so only the stack's depth is left to check.
void hxInterpreter::CallSysEvent(const hxFastCall& call) {
    const int argBytes = call.argBytes;
    if (argBytes > localStackUsed) Error("locals stack underflow\n");
    const uint8_t* block = localStack + localStackUsed - argBytes;
    hxArgCell cells[D_EVENT_MAXARGS] = {};
    // The offsets and kinds were fixed at decoding, so no format string is read here. Kinds other
    // than 'f' and 'd' are passed as a pointer into the stack, valid until the arguments are
    // popped below.
    for (int i = 0; i < call.numArgs; i++) {
        const uint8_t* at = block + call.offset[i];
        if (call.kind[i] == 'f') {
            std::memcpy(&cells[i].f, at, 4);
        } else if (call.kind[i] == 'd') {
            float f;
            std::memcpy(&f, at, 4);
            cells[i].i = Trunc(f);
        } else {
            cells[i].p = at;
        }
    }
    pendingPop = argBytes;
    thread->ProcessEventWithArgBuffer(call.function->eventDef, cells);
    if (pendingPop != 0) Pop(pendingPop);
    pendingPop = 0;
}

// ---- Running -------------------------------------------------------------------------------

// The run loops start on a cache line of their own: where they fall otherwise follows the size of
// every file linked before them, and a few bytes more there cost the float loop some 6%.
__attribute__((aligned(64))) bool hxInterpreter::Execute() {
    // The return value tells whether the thread is finished; one without a function counts as
    // finished. False means the script has only paused and can be run again from statementIndex.
    if (threadDying || currentFunction == nullptr) return true;
    // The event call that is still pending is the current statement. Stepping back one makes the
    // loop fetch it again, so its handler gets another turn.
    if (multiFrameEvent != nullptr) statementIndex--;
    doneProcessing = false;
    // Counts down over the whole run, and RunFast draws on the same count. It is renewed with each
    // call of Execute, so only a script that never pauses runs into the limit.
    int budget = SCRIPT_RUN_BUDGET;
    const hxProgram& program = gameLocal.program;
    // Read once a run: a lookup of the variable per statement would cost as much as the statement.
    const bool debugLines = g_debugScript.BoolValue();
    // The engine hands the tool flags over once a frame, so once a run reads them all.
    const bool debugger = (gameLocal.toolsInput & TOOL_SCRIPT_DEBUGGER) != 0;
    const int numStatements = program.NumStatements();
    const hxStatement* statements = numStatements > 0 ? &program.StatementAt(0) : nullptr;
    // The plain float, store and jump statements run here on a local statement index and frame
    // pointer, without the call and the frame of the general statement; both are written back
    // before anything else runs or reports.
    int index = statementIndex;
    // A cached address of the current frame. It must be set again after each call, return or
    // general statement, as all of these can move localStackBase.
    uint8_t* frame = localStack + localStackBase;
    const auto at = [&frame](const hxVarDef* d) { return d->storage == DEF_STACK ? frame + d->value.offset : d->value.bytes; };
    const auto getF = [&at](const hxVarDef* d) {
        float f;
        std::memcpy(&f, at(d), 4);
        return f;
    };
    const auto getI = [&at](const hxVarDef* d) {
        int32_t i;
        std::memcpy(&i, at(d), 4);
        return i;
    };
    const auto setF = [&at](const hxVarDef* d, float f) { std::memcpy(at(d), &f, 4); };
    const auto setI = [&at](const hxVarDef* d, int32_t i) { std::memcpy(at(d), &i, 4); };
    // Printing the lines, or the debugger, wants every statement here one by one.
    int fastCount = 0;
    const hxFastBlock* fast = debugLines || debugger ? nullptr : fastCode.For(program, fastCount);
    while (!doneProcessing && !threadDying) {
        if (fast != nullptr) {
            // RunFast takes the statement to run next and returns the one to run after it, while
            // index names the last one run; hence the +1 and the -1. The statement it hands back
            // is fetched below by the common increment.
            index = RunFast(fast, fastCode.Steps(), fastCount, index + 1, budget, frame) - 1;
            frame = localStack + localStackBase;
            if (doneProcessing || threadDying) break;
            // A built-in run there may have changed the statements.
            statements = &program.StatementAt(0);
            fast = fastCode.For(program, fastCount);
        }
        index++;
        // The limit is tested before the statement runs: with 3 left, two more statements run and
        // the third reports the loop.
        if (--budget <= 0) {
            statementIndex = index;
            Error("runaway loop error");
        }
        if (index < 0 || index >= numStatements) {
            statementIndex = index;
            Error("Bad opcode %i", -1);
        }
        const hxStatement& st = statements[index];
        if (debugger) {
            statementIndex = index;
            common->NotifyTools(statementIndex, this, &program);
        } else if (debugLines && st.line != lastDebugLine) {
            // Prints only when the line differs from the last one printed, so the several
            // statements of one source line show up once.
            statementIndex = index;
            gameLocal.Printf("%s (%d)\n", st.file < program.NumFileNames() ? program.FileName(st.file) : "", st.line);
            lastDebugLine = st.line;
        }
        const hxVarDef* a = st.a;
        const hxVarDef* b = st.b;
        const hxVarDef* c = st.c;
        switch (st.op) {
        case OP_UINC_F: setF(a, getF(a) + 1.0f); break;
        case OP_UDEC_F: setF(a, getF(a) - 1.0f); break;
        case OP_MUL_F: setF(c, getF(a) * getF(b)); break;
        case OP_ADD_F: setF(c, getF(a) + getF(b)); break;
        case OP_SUB_F: setF(c, getF(a) - getF(b)); break;
        case OP_EQ_F: setF(c, getF(a) == getF(b) ? 1.0f : 0.0f); break;
        case OP_NE_F: setF(c, !(getF(a) == getF(b)) ? 1.0f : 0.0f); break;
        case OP_LE: setF(c, getF(a) <= getF(b) ? 1.0f : 0.0f); break;
        case OP_GE: setF(c, getF(a) >= getF(b) ? 1.0f : 0.0f); break;
        case OP_LT: setF(c, getF(a) < getF(b) ? 1.0f : 0.0f); break;
        case OP_GT: setF(c, getF(a) > getF(b) ? 1.0f : 0.0f); break;
        case OP_STORE_F:
        case OP_STORE_ENT:
        case OP_STORE_BOOL:
        case OP_STORE_OBJ:
        // The word is copied as an integer whatever its type, so the bits of a float, NaN
        // included, arrive unchanged.
        case OP_STORE_OBJENT_56: setI(b, getI(a)); break;
        case OP_UMUL_F: setF(b, getF(b) * getF(a)); break;
        case OP_UADD_F: setF(b, getF(b) + getF(a)); break;
        case OP_USUB_F: setF(b, getF(b) - getF(a)); break;
        case OP_IF:
            // The offset is relative to this statement, and the loop adds one afterwards. At
            // statement 10 with offset 5 the index becomes 14, and 15 is fetched next.
            if (getI(a) != 0) index += b->value.offset - 1;
            break;
        case OP_IFNOT:
            if (getI(a) == 0) index += b->value.offset - 1;
            break;
        case OP_GOTO: index += a->value.offset - 1; break;
        case OP_PUSH_F:
        case OP_PUSH_OBJ:
        case OP_PUSH_OBJENT: {
            if (localStackUsed + 4 > LOCALSTACK_SIZE) {
                statementIndex = index;
                Error("Push: locals stack overflow\n");
            }
            const int32_t word = getI(a);
            std::memcpy(localStack + localStackUsed, &word, 4);
            localStackUsed += 4;
            break;
        }
        case OP_CALL:
        case OP_RETURN:
            // EnterCall saves statementIndex + 1 as the place to resume, so the local index must
            // be written back first. Afterwards the index and the frame pointer are read again,
            // since both have moved.
            statementIndex = index;
            if (st.op == OP_CALL) {
                EnterCall(a->value.function);
            } else {
                LeaveFunction(a);
            }
            index = statementIndex;
            frame = localStack + localStackBase;
            break;
        default:
            statementIndex = index;
            // OP_BITOR is the highest opcode that ExecuteStatement is given; anything above it is
            // refused before the dispatch.
            if (st.op > OP_BITOR) Error("Bad opcode %i", st.op);
            ExecuteStatement(st);
            index = statementIndex;
            frame = localStack + localStackBase;
            statements = &program.StatementAt(0);
            if (fast != nullptr) fast = fastCode.For(program, fastCount);
            break;
        }
    }
    // The place where the next Execute goes on if the script has only paused.
    statementIndex = index;
    return threadDying;
}

// Runs blocks from statement at while they are plain ones and the budget covers them; returns
// the statement to run next, which Execute then runs itself (the steps write nothing else).
__attribute__((aligned(64))) int hxInterpreter::RunFast(const hxFastBlock* blocks, const hxFastStep* steps,
                                                       int count, int at, int& budget, uint8_t* frame) {
    // Blocks are indexed by statement, so a jump or return can go straight to the block of its
    // target. The steps of a block lie one after another in the steps array.
    uintptr_t base = reinterpret_cast<uintptr_t>(frame);
    // The budget, the used stack and the call depth live in locals while blocks run: the steps'
    // byte stores could alias the members, and each push, call and return would wait on the
    // last one's store. They are written back before anything else reads them.
    int left = budget;
    int32_t used = localStackUsed;
    int32_t depth = callDepth;
    const auto store = [&]() {
        budget = left;
        localStackUsed = used;
        callDepth = depth;
    };
    const auto load = [&]() {
        used = localStackUsed;
        depth = callDepth;
        base = reinterpret_cast<uintptr_t>(localStack + localStackBase);
    };
    // A block is entered only while the budget exceeds what one block can cover, so no step needs
    // a test of its own. The last statements before the limit are left to Execute, which counts
    // them singly and reports the loop at the right one. The unsigned comparison also refuses a
    // negative index.
    while (left > FAST_MAX_COVER && static_cast<uint32_t>(at) < static_cast<uint32_t>(count)) {
        const hxFastBlock& block = blocks[at];
        if (block.num == 0) {
            store();
            return at;
        }
        const hxFastStep* r = steps + block.first;
        const hxFastStep* const end = r + block.num;
        for (; r != end; ++r) {
            const auto p = [r, base](int k) {
                // An operand is either a full address or an offset into the frame; bit k of stack
                // tells which. With stack 5, operands 0 and 2 are taken from the frame and operand
                // 1 is used as it stands. base must therefore follow localStackBase.
                return reinterpret_cast<uint8_t*>(r->operand[k] + (((r->stack >> k) & 1) != 0 ? base : 0));
            };
            const auto getF = [&p](int k) {
                float f;
                std::memcpy(&f, p(k), 4);
                return f;
            };
            const auto getI = [&p](int k) {
                int32_t i;
                std::memcpy(&i, p(k), 4);
                return i;
            };
            const auto setF = [&p](int k, float f) { std::memcpy(p(k), &f, 4); };
            const auto setI = [&p](int k, int32_t i) { std::memcpy(p(k), &i, 4); };
            // The compare steps write their result as the compare statement does, then branch.
            const auto branch = [&](bool result) {
                setF(2, result ? 1.0f : 0.0f);
                // One step serves both kinds of jump: it is taken when the outcome matches
                // jumpIfTrue. The 1 or 0 is stored even when the jump is taken, as a later
                // statement may read it.
                return result == (r->jumpIfTrue != 0);
            };
            bool taken = false;
            switch (r->op) {
            case FAST_UINC_F: setF(0, getF(0) + 1.0f); break;
            case FAST_UDEC_F: setF(0, getF(0) - 1.0f); break;
            case FAST_MUL_F: setF(2, getF(0) * getF(1)); break;
            case FAST_ADD_F: setF(2, getF(0) + getF(1)); break;
            case FAST_SUB_F: setF(2, getF(0) - getF(1)); break;
            case FAST_EQ_F: setF(2, getF(0) == getF(1) ? 1.0f : 0.0f); break;
            case FAST_NE_F: setF(2, !(getF(0) == getF(1)) ? 1.0f : 0.0f); break;
            case FAST_LE: setF(2, getF(0) <= getF(1) ? 1.0f : 0.0f); break;
            case FAST_GE: setF(2, getF(0) >= getF(1) ? 1.0f : 0.0f); break;
            case FAST_LT: setF(2, getF(0) < getF(1) ? 1.0f : 0.0f); break;
            case FAST_GT: setF(2, getF(0) > getF(1) ? 1.0f : 0.0f); break;
            case FAST_STORE: setI(1, getI(0)); break;
            case FAST_STORE2: {
                // Read once before either write, so the second target gets the same word even if
                // the first is the source itself.
                const int32_t word = getI(0);
                setI(1, word);
                setI(2, word);
                break;
            }
            case FAST_UMUL_F: setF(1, getF(1) * getF(0)); break;
            case FAST_UADD_F: setF(1, getF(1) + getF(0)); break;
            case FAST_USUB_F: setF(1, getF(1) - getF(0)); break;
            case FAST_IF: taken = getI(0) != 0; break;
            case FAST_IFNOT: taken = getI(0) == 0; break;
            case FAST_PUSH: {
                // An overflow is reported by the statement itself.
                if (used + 4 > LOCALSTACK_SIZE) {
                    // Only the statements before this step are charged, since Execute charges the
                    // push itself when it runs it. If two statements of the block came before it,
                    // the budget drops by 2 and the push is handed back.
                    left -= r->before;
                    store();
                    return r->statement;
                }
                const int32_t word = getI(0);
                std::memcpy(localStack + used, &word, 4);
                used += 4;
                break;
            }
            case FAST_PUSH_V:
            case FAST_PUSH_S: {
                const int size = r->op == FAST_PUSH_V ? 12 : MAX_SCRIPT_STRING_LEN;
                if (used + size > LOCALSTACK_SIZE) {
                    left -= r->before;
                    store();
                    return r->statement;
                }
                if (r->op == FAST_PUSH_V) {
                    std::memcpy(localStack + used, p(0), 12);
                } else {
                    CopyStringSlot(localStack + used, p(0));
                }
                used += size;
                break;
            }
            case FAST_STORE_S: CopyStringSlot(p(1), p(0)); break;
            case FAST_MUL_F_STORE: {
                // The product goes to the arithmetic statement's own result and to the variable
                // stored to, so the temporary holds what it would have held after two separate
                // statements.
                const float v = getF(0) * getF(1);
                setF(2, v);
                setF(3, v);
                break;
            }
            case FAST_ADD_F_STORE: {
                const float v = getF(0) + getF(1);
                setF(2, v);
                setF(3, v);
                break;
            }
            case FAST_SUB_F_STORE: {
                const float v = getF(0) - getF(1);
                setF(2, v);
                setF(3, v);
                break;
            }
            // A call whose frame fits and a return to a caller run here from the decoded frame;
            // any other runs as Execute runs it, on the statement index, so the interpreter's
            // own entry and exit report what is wrong. A return that ends the run hands back.
            case FAST_CALL: {
                // Charges the statements before the call and the call itself. Control leaves the
                // block here, so the charge for a whole block at the end of the loop does not
                // apply.
                left -= r->before + 1;
                auto* function = reinterpret_cast<hxScriptFunction*>(r->operand[0]);
                const auto locals = static_cast<int32_t>(r->operand[2]);
                const auto frameBytes = static_cast<int32_t>(r->operand[3]);
                // These are the cases EnterCall treats specially or refuses: arguments still
                // pending, a full call stack, and a frame that does not fit above or below. A step
                // whose first is 0 was not prepared for the short way.
                if (r->first == 0 || pendingPop != 0 || depth >= MAX_STACK_DEPTH || used + locals > LOCALSTACK_SIZE ||
                    used + locals < frameBytes) {
                    // The members must be current before EnterCall reads them, and the locals must
                    // be loaded again after it has changed them.
                    store();
                    statementIndex = r->statement;
                    EnterCall(function);
                    load();
                    at = statementIndex + 1;
                } else {
                    // Does the same bookkeeping as EnterCall and has to stay in line with it, for
                    // LeaveFunction, the stack listing and the save form read these frames without
                    // knowing which way they were made.
                    callStack[depth] = {r->statement + 1, currentFunction, localStackBase};
                    depth++;
                    if (depth > maxCallDepth) maxCallDepth = depth;
                    currentFunction = function;
                    // A small frame is cleared in one store: the stack above its used part is
                    // written before it is read.
                    if (locals <= 16 && used + 16 <= LOCALSTACK_SIZE) {
                        std::memset(localStack + used, 0, 16);
                    } else {
                        // Locals start at zero on this way too; a script variable without an
                        // initial value depends on it. The 16-byte form may clear beyond the
                        // locals, which is why it asks for that much room.
                        std::memset(localStack + used, 0, static_cast<size_t>(locals));
                    }
                    used += locals;
                    localStackBase = used - frameBytes;
                    if (used > maxLocalStackUsed) maxLocalStackUsed = used;
                    at = static_cast<int>(r->operand[1]);
                    base = reinterpret_cast<uintptr_t>(localStack + localStackBase);
                }
                taken = true;
                break;
            }
            case FAST_RETURN: {
                left -= r->before + 1;
                // The arithmetic statement of the step runs first, as it would alone.
                float result = 0.0f;
                if (r->second != 0) {
                    result = Arith(r->second, getF(3), getF(4));
                    setF(1, result);
                }
                const hxScriptFunction* function = currentFunction;
                // At depth 1 the return ends the thread, which LeaveFunction has to record. The
                // unsigned comparison also sends a negative frame size to it, as well as one
                // larger than the used stack, so Pop can report the underflow.
                if (r->first == 0 || depth <= 1 || function == nullptr ||
                    static_cast<uint32_t>(function->stackBytes) > static_cast<uint32_t>(used)) {
                    store();
                    statementIndex = r->statement;
                    LeaveFunction(reinterpret_cast<const hxVarDef*>(r->operand[0]));
                    // No store is needed here: the budget was written back above, and
                    // LeaveFunction has left the other members current.
                    if (doneProcessing || threadDying) return statementIndex + 1;
                    load();
                    at = statementIndex + 1;
                } else {
                    auto* slot = reinterpret_cast<uint8_t*>(r->operand[2]);
                    switch (r->first) {
                    case FAST_RETURN_WORD:
                        if (r->second != 0) {
                            std::memcpy(slot, &result, 4);
                        } else {
                            // The variable returned may be the return slot itself, so the copy has
                            // to allow for the two being the same bytes.
                            std::memmove(slot, p(1), 4);
                        }
                        break;
                    case FAST_RETURN_VECTOR: std::memmove(slot, p(1), 12); break;
                    case FAST_RETURN_STRING: CopyString(slot, reinterpret_cast<const char*>(p(1))); break;
                    default: break;
                    }
                    used -= function->stackBytes;
                    depth--;
                    const hxCallFrame& caller = callStack[depth];
                    currentFunction = caller.function;
                    localStackBase = caller.stackBase;
                    // The saved index is already the statement after the call. It is used as it is
                    // because at names the next statement, unlike statementIndex.
                    at = caller.resumeStatement;
                    base = reinterpret_cast<uintptr_t>(localStack + localStackBase);
                }
                taken = true;
                break;
            }
            // The handler may wait, end the thread or change the program: past any of these
            // the interpreter goes on, as the steps read so far may be stale.
            case FAST_SYSCALL: {
                left -= r->before + 1;
                // The handler may push, enter a function or report an error through the
                // interpreter, so the members must be up to date before it runs.
                store();
                statementIndex = r->statement;
                // Taken before the call and compared after it. A different number means the
                // decoded blocks were made anew, and then blocks, steps and r must not be used any
                // more.
                const uint32_t generation = fastCode.Generation();
                CallSysEvent(fastCode.Calls()[r->operand[0]]);
                if (doneProcessing || threadDying || generation != fastCode.Generation() ||
                    !fastCode.Current(gameLocal.program)) {
                    return statementIndex + 1;
                }
                load();
                at = statementIndex + 1;
                taken = true;
                break;
            }
            case FAST_ARITH2:
            case FAST_ARITH2_STORE: {
                const float v1 = Arith(r->first, getF(0), getF(1));
                setF(2, v1);
                // Read after the first result is written, as the second statement reads it.
                const float other = getF(3);
                // resultRight tells on which side the first result stands in the second operation.
                // This matters for a subtraction: with a first result of 5 and another operand of
                // 2 the answer is -3 when it is set and 3 when it is not.
                const float v2 = r->resultRight != 0 ? Arith(r->second, other, v1) : Arith(r->second, v1, other);
                setF(4, v2);
                if (r->op == FAST_ARITH2_STORE) setF(5, v2);
                break;
            }
            case FAST_EQ_F_BRANCH: taken = branch(getF(0) == getF(1)); break;
            case FAST_NE_F_BRANCH: taken = branch(!(getF(0) == getF(1))); break;
            case FAST_LE_BRANCH: taken = branch(getF(0) <= getF(1)); break;
            case FAST_GE_BRANCH: taken = branch(getF(0) >= getF(1)); break;
            case FAST_LT_BRANCH: taken = branch(getF(0) < getF(1)); break;
            case FAST_GT_BRANCH: taken = branch(getF(0) > getF(1)); break;
            default: break;
            }
            if (taken) {
                // Steps from FAST_CALL to FAST_RETURN in the numbering have set the next statement
                // and charged the budget themselves. A taken jump gets both here, with the count
                // up to and including the jump.
                if (r->op < FAST_CALL || r->op > FAST_RETURN) {
                    left -= r->takenCount;
                    at = r->taken;
                }
                break;
            }
        }
        // Reached only when no step left the loop, as a break leaves r on the step that caused it.
        // The block is then charged as a whole.
        if (r == end) {
            left -= block.count;
            at = block.next;
        }
    }
    store();
    return at;
}

// Every statement that Execute does not run itself.
void hxInterpreter::ExecuteStatement(const hxStatement& st) {
    // Execute has written statementIndex before this call and reads it again afterwards, so a
    // statement here may report errors by line and may enter a function. The operands are resolved
    // through Storage each time, against the current frame.
    hxProgram& program = gameLocal.program;
    char text[MAX_SCRIPT_STRING_LEN];
    char number[64];
    const hxVarDef* a = st.a;
    const hxVarDef* b = st.b;
    const hxVarDef* c = st.c;
    const auto vec = [this](const hxVarDef* d, float out[3]) { std::memcpy(out, Storage(d), 12); };
    const auto setVec = [this](const hxVarDef* d, const float v[3]) { std::memcpy(Storage(d), v, 12); };
    // A string slot restored from a save may lack its terminator: read at most 127 characters.
    char strA[MAX_SCRIPT_STRING_LEN], strB[MAX_SCRIPT_STRING_LEN];
    const auto str = [&](const hxVarDef* d) {
        const char* p = reinterpret_cast<const char*>(Storage(d));
        if (std::memchr(p, 0, MAX_SCRIPT_STRING_LEN) != nullptr) return p;
        // There are two buffers because a statement can read two strings at once, as OP_EQ_S does;
        // one for operand a and one for the other.
        char* copy = d == a ? strA : strB;
        std::memcpy(copy, p, MAX_SCRIPT_STRING_LEN - 1);
        copy[MAX_SCRIPT_STRING_LEN - 1] = '\0';
        return static_cast<const char*>(copy);
    };
    float va[3], vb[3], vr[3];

    switch (st.op) {
    case OP_UINCP_F:
    case OP_UDECP_F: {
        int size = 0;
        uint8_t* data = ObjectData(I(a), &size);
        // Reading and writing through no object does nothing, and the script goes on.
        if (data != nullptr && b->value.offset + 4 <= size) {
            float f;
            std::memcpy(&f, data + b->value.offset, 4);
            f += st.op == OP_UINCP_F ? 1.0f : -1.0f;
            std::memcpy(data + b->value.offset, &f, 4);
        }
        break;
    }
    // The complement is taken on the truncated integer: 5.7 becomes 5 and then -6.
    case OP_COMP_F: SetF(c, static_cast<float>(~Trunc(F(a)))); break;
    case OP_MUL_V:
        vec(a, va);
        vec(b, vb);
        SetF(c, va[0] * vb[0] + va[1] * vb[1] + va[2] * vb[2]);
        break;
    case OP_MUL_FV:
        vec(b, vb);
        for (int i = 0; i < 3; i++) vr[i] = F(a) * vb[i];
        setVec(c, vr);
        break;
    case OP_MUL_VF:
        vec(a, va);
        for (int i = 0; i < 3; i++) vr[i] = va[i] * F(b);
        setVec(c, vr);
        break;
    case OP_DIV:
        // Division by either zero does not stop the script: it warns and stores 1e30, a large
        // finite number, in place of an infinity or NaN.
        if (F(b) == 0.0f) {
            Warning("Divide by zero");
            SetF(c, 1e30f);
        } else {
            SetF(c, F(a) / F(b));
        }
        break;
    case OP_MOD_F: {
        // The remainder works on truncated operands, so 7.9 by 3.2 is 7 by 3 and gives 1, and -7
        // by 3 gives -1. A divisor such as 0.5 truncates to 0 and must be caught as well, since an
        // integer remainder by zero is undefined; the dividend is kept then.
        const int32_t d = Trunc(F(b));
        if (F(b) == 0.0f || d == 0) {
            Warning("Divide by zero");
            SetF(c, F(a));
        } else {
            SetF(c, static_cast<float>(Remainder(Trunc(F(a)), d)));
        }
        break;
    }
    case OP_ADD_V:
        vec(a, va);
        vec(b, vb);
        for (int i = 0; i < 3; i++) vr[i] = va[i] + vb[i];
        setVec(c, vr);
        break;
    case OP_ADD_S:
        // The joined text is built aside and then copied, so the result slot may be the same
        // variable as an operand. Text beyond the slot length is cut.
        hxStr::Copynz(text, str(a), sizeof(text));
        hxStr::Append(text, sizeof(text), str(b));
        CopyString(Storage(c), text);
        break;
    case OP_ADD_FS:
        hxStr::Copynz(text, ScriptFloatToText(F(a), number, sizeof(number)), sizeof(text));
        hxStr::Append(text, sizeof(text), str(b));
        CopyString(Storage(c), text);
        break;
    case OP_ADD_SF:
        hxStr::Copynz(text, str(a), sizeof(text));
        hxStr::Append(text, sizeof(text), ScriptFloatToText(F(b), number, sizeof(number)));
        CopyString(Storage(c), text);
        break;
    case OP_ADD_VS:
        vec(a, va);
        VectorText(va, text);
        hxStr::Append(text, sizeof(text), str(b));
        CopyString(Storage(c), text);
        break;
    case OP_ADD_SV: {
        char vt[MAX_SCRIPT_STRING_LEN];
        vec(b, vb);
        VectorText(vb, vt);
        hxStr::Copynz(text, str(a), sizeof(text));
        hxStr::Append(text, sizeof(text), vt);
        CopyString(Storage(c), text);
        break;
    }
    case OP_SUB_V:
        vec(a, va);
        vec(b, vb);
        for (int i = 0; i < 3; i++) vr[i] = va[i] - vb[i];
        setVec(c, vr);
        break;
    case OP_EQ_V:
        vec(a, va);
        vec(b, vb);
        SetF(c, va[0] == vb[0] && va[1] == vb[1] && va[2] == vb[2] ? 1.0f : 0.0f);
        break;
    case OP_EQ_S: SetF(c, std::strcmp(str(a), str(b)) == 0 ? 1.0f : 0.0f); break;
    case OP_EQ_E:
    case OP_EQ_EO:
    case OP_EQ_OE:
    // References are compared by their words, without a look at the entities, so two words that
    // name no entity are equal only if the words are.
    case OP_EQ_OO: SetF(c, I(a) == I(b) ? 1.0f : 0.0f); break;
    case OP_NE_V:
        vec(a, va);
        vec(b, vb);
        SetF(c, !(va[0] == vb[0] && va[1] == vb[1] && va[2] == vb[2]) ? 1.0f : 0.0f);
        break;
    case OP_NE_S: SetF(c, std::strcmp(str(a), str(b)) != 0 ? 1.0f : 0.0f); break;
    case OP_NE_E:
    case OP_NE_EO:
    case OP_NE_OE:
    case OP_NE_OO: SetF(c, I(a) != I(b) ? 1.0f : 0.0f); break;
    case OP_INDIRECT_F:
    case OP_INDIRECT_E:
    case OP_INDIRECT_BOOL:
    case OP_INDIRECT_OBJ:
    case OP_INDIRECT_V:
    case OP_INDIRECT_S: {
        const int n = st.op == OP_INDIRECT_V ? 12 : st.op == OP_INDIRECT_S ? MAX_SCRIPT_STRING_LEN : 4;
        int size = 0;
        uint8_t* data = ObjectData(I(a), &size);
        uint8_t* out = Storage(c);
        // With no object, or a field outside its data, the result is zero or an empty string. For
        // a string a zero in the first byte is enough.
        if (data == nullptr || b->value.offset + n > size) {
            std::memset(out, 0, static_cast<size_t>(n == MAX_SCRIPT_STRING_LEN ? 1 : n));
        } else if (st.op == OP_INDIRECT_S) {
            CopyString(out, reinterpret_cast<const char*>(data + b->value.offset));
        } else {
            std::memcpy(out, data + b->value.offset, static_cast<size_t>(n));
        }
        break;
    }
    case OP_ADDRESS: {
        const int32_t word = I(a);
        int size = 0;
        // Packs the entity word above the offset for AddressTarget to take apart. Where there is
        // no object or the offset does not fit its bits the word is 0, and the store that follows
        // is skipped.
        const bool fits = ObjectData(word, &size) != nullptr && b->value.offset >= 0 &&
                          static_cast<uint32_t>(b->value.offset) <= ADDRESS_OFFSET_MASK;
        SetI(c, fits ? static_cast<int32_t>((static_cast<uint32_t>(word) << ADDRESS_OFFSET_BITS) |
                                            static_cast<uint32_t>(b->value.offset))
                     : 0);
        break;
    }
    case OP_EVENTCALL: CallEvent(a->value.function, b->value.offset); break;
    case OP_OBJECTCALL: {
        // The function is taken by index from the type the object has at run time, not from the
        // type of the variable, so a derived type can supply its own.
        hxTypeDef* type = ObjectTypeOf(I(a));
        const int index = b->value.offset;
        if (type != nullptr && index >= 0 && index < type->NumFunctions()) {
            EnterCall(type->Function(index));
        } else {
            // With no object to call, the shared return slots are cleared so that no earlier
            // result is read, and the arguments are popped here because no frame was opened to
            // take them along. c holds their size.
            for (int i = 0; i < 3; i++) program.ReturnValueDef()->WriteInt(0, i);
            program.ReturnStringDef()->StoreString("", false);
            Pop(c->value.offset);
        }
        break;
    }
    case OP_SYSCALL: CallSysEvent(a->value.function, b->value.offset); break;
    case OP_STORE_V: std::memmove(Storage(b), Storage(a), 12); break;
    case OP_STORE_S: CopyString(Storage(b), str(a)); break;
    case OP_STORE_OBJENT: {
        const hxTypeDef* type = ObjectTypeOf(I(a));
        // The reference is stored only if the object's type is the variable's type or derived from
        // it; any other becomes 0, no object. Field offsets are then valid for what the variable
        // refers to.
        SetI(b, type != nullptr && type->IsDerivedFrom(b->TypeDef()) ? I(a) : 0);
        break;
    }
    case OP_STORE_FTOS: CopyString(Storage(b), ScriptFloatToText(F(a), number, sizeof(number))); break;
    case OP_STORE_BTOS: CopyString(Storage(b), I(a) != 0 ? "true" : "false"); break;
    case OP_STORE_VTOS:
        vec(a, va);
        VectorText(va, text);
        CopyString(Storage(b), text);
        break;
    case OP_STORE_FTOBOOL: SetI(b, NonZero(F(a)) ? 1 : 0); break;
    case OP_STORE_BOOLTOF: SetF(b, static_cast<float>(I(a))); break;
    case OP_STOREP_F:
    case OP_STOREP_ENT:
    case OP_STOREP_FLD:
    case OP_STOREP_BOOL:
    case OP_STOREP_OBJ:
    case OP_STOREP_FTOBOOL:
    case OP_STOREP_BOOLTOF:
    case OP_STOREP_OBJENT: {
        // The address is in b and the value in a. A target that cannot be resolved makes the store
        // do nothing, without a warning.
        uint8_t* to = AddressTarget(I(b), 4);
        if (to == nullptr) break;
        int32_t word = I(a);
        if (st.op == OP_STOREP_FTOBOOL) {
            word = NonZero(F(a)) ? 1 : 0;
        } else if (st.op == OP_STOREP_BOOLTOF) {
            const float f = static_cast<float>(I(a));
            std::memcpy(&word, &f, 4);
        } else if (st.op == OP_STOREP_OBJENT) {
            const hxTypeDef* type = ObjectTypeOf(word);
            // An address carries no type, so the one to check against comes with operand c. An
            // object that does not match is stored as 0, as in OP_STORE_OBJENT.
            if (type == nullptr || c == nullptr || !type->IsDerivedFrom(c->TypeDef())) word = 0;
        }
        std::memcpy(to, &word, 4);
        break;
    }
    case OP_STOREP_V: {
        uint8_t* to = AddressTarget(I(b), 12);
        if (to != nullptr) std::memmove(to, Storage(a), 12);
        break;
    }
    case OP_STOREP_S:
    case OP_STOREP_FTOS:
    case OP_STOREP_BTOS:
    case OP_STOREP_VTOS: {
        // The whole slot has to fit in the object's data, not just the text, since CopyString
        // fills it to the end.
        uint8_t* to = AddressTarget(I(b), MAX_SCRIPT_STRING_LEN);
        if (to == nullptr) break;
        if (st.op == OP_STOREP_S) {
            hxStr::Copynz(text, str(a), sizeof(text));
        } else if (st.op == OP_STOREP_FTOS) {
            hxStr::Copynz(text, ScriptFloatToText(F(a), number, sizeof(number)), sizeof(text));
        } else if (st.op == OP_STOREP_BTOS) {
            hxStr::Copynz(text, I(a) != 0 ? "true" : "false", sizeof(text));   // a boolean word
        } else {
            vec(a, va);
            VectorText(va, text);
        }
        CopyString(to, text);
        break;
    }
    case OP_UMUL_V:
        vec(b, vb);
        for (float& x : vb) x *= F(a);
        setVec(b, vb);
        break;
    case OP_UDIV_F:
        if (F(a) == 0.0f) {
            Warning("Divide by zero");
            SetF(b, 1e30f);
        } else {
            SetF(b, F(b) / F(a));
        }
        break;
    case OP_UDIV_V:
        vec(b, vb);
        if (F(a) == 0.0f) {
            Warning("Divide by zero");
            for (float& x : vb) x = 1e30f;
        } else {
            // Multiplies by the reciprocal, which can differ in the last bit from dividing each
            // component as OP_UDIV_F does. Changing it to a division could alter results.
            const float inverse = 1.0f / F(a);
            for (float& x : vb) x *= inverse;
        }
        setVec(b, vb);
        break;
    case OP_UMOD_F: {
        const int32_t d = Trunc(F(a));
        if (F(a) == 0.0f || d == 0) {
            Warning("Divide by zero");
            SetF(b, F(a));
        } else {
            SetF(b, static_cast<float>(Remainder(Trunc(F(b)), d)));
        }
        break;
    }
    case OP_UADD_V:
        vec(a, va);
        vec(b, vb);
        for (int i = 0; i < 3; i++) vb[i] += va[i];
        setVec(b, vb);
        break;
    case OP_USUB_V:
        vec(a, va);
        vec(b, vb);
        for (int i = 0; i < 3; i++) vb[i] -= va[i];
        setVec(b, vb);
        break;
    // Bitwise operations go through integers and back: 6 and 3 give 2. A result above 2 to the
    // 24th may be rounded when it becomes a float again.
    case OP_UAND_F: SetF(b, static_cast<float>(Trunc(F(b)) & Trunc(F(a)))); break;
    case OP_UOR_F: SetF(b, static_cast<float>(Trunc(F(b)) | Trunc(F(a)))); break;
    case OP_NOT_BOOL: SetF(c, I(a) == 0 ? 1.0f : 0.0f); break;
    case OP_NOT_F: SetF(c, !NonZero(F(a)) ? 1.0f : 0.0f); break;
    case OP_NOT_V:
        vec(a, va);
        SetF(c, va[0] == 0.0f && va[1] == 0.0f && va[2] == 0.0f ? 1.0f : 0.0f);
        break;
    case OP_NOT_S: SetF(c, str(a)[0] == '\0' ? 1.0f : 0.0f); break;
    // Tests the entity rather than the word, so a word whose entity slot is empty by now counts as
    // none.
    case OP_NOT_ENT: SetF(c, ScriptEntityOfWord(I(a)) == nullptr ? 1.0f : 0.0f); break;
    case OP_NEG_F: SetF(c, FlipSign(F(a))); break;
    case OP_NEG_V:
        vec(a, va);
        for (int i = 0; i < 3; i++) vr[i] = FlipSign(va[i]);
        setVec(c, vr);
        break;
    case OP_INT_F: SetF(c, static_cast<float>(Trunc(F(a)))); break;
    case OP_THREAD: {
        hxThread* created = new hxThread(*this, a->value.function, b->value.offset);
        // Read before the new thread runs, so that nothing is asked of it afterwards.
        const int created_number = created->GetThreadNum();
        created->Execute();
        // Written after the new thread has run, because its own calls and returns use the same
        // return slot and would overwrite the number. The arguments stay on this stack until then
        // and are popped last.
        program.ReturnValueDef()->WriteFloat(static_cast<float>(created_number));
        Pop(b->value.offset);
        break;
    }
    case OP_OBJTHREAD: {
        const int32_t word = I(a);
        hxTypeDef* type = ObjectTypeOf(word);
        const int index = b->value.offset;
        // The function comes from the object's run-time type as in OP_OBJECTCALL. With no such
        // function no thread starts and the script gets 0 as its number, while the arguments are
        // popped either way.
        if (type != nullptr && index >= 0 && index < type->NumFunctions()) {
            hxScriptFunction* function = type->Function(index);
            hxThread* created = new hxThread(*this, ScriptEntityOfWord(word), function, function->parmBytes);
            const int created_number = created->GetThreadNum();
            created->Execute();
            program.ReturnValueDef()->WriteFloat(static_cast<float>(created_number));
        } else {
            program.ReturnValueDef()->WriteFloat(0.0f);
        }
        Pop(c->value.offset);
        break;
    }
    case OP_PUSH_ENT:
        PushWord(I(a));
        // Remembered only so that CallEvent can name the variable when the entity turns out to be
        // absent.
        lastPushedEntityDef = a;
        break;
    case OP_PUSH_V:
        vec(a, va);
        // Pushed from the first component up, so the three words lie in memory in the order in
        // which a vector argument is read.
        for (float x : va) PushFloat(x);
        break;
    case OP_PUSH_S: PushString(str(a)); break;
    case OP_PUSH_FTOS: PushString(ScriptFloatToText(F(a), number, sizeof(number))); break;
    case OP_PUSH_BTOF: PushFloat(static_cast<float>(I(a))); break;
    case OP_PUSH_FTOB: PushWord(NonZero(F(a)) ? 1 : 0); break;
    case OP_PUSH_VTOS:
        vec(a, va);
        VectorText(va, text);
        PushString(text);
        break;
    case OP_PUSH_BTOS: PushString(I(a) != 0 ? "true" : "false"); break;
    case OP_AND: SetF(c, NonZero(F(a)) && NonZero(F(b)) ? 1.0f : 0.0f); break;
    case OP_AND_BOOLF: SetF(c, I(a) != 0 && NonZero(F(b)) ? 1.0f : 0.0f); break;
    case OP_AND_FBOOL: SetF(c, NonZero(F(a)) && I(b) != 0 ? 1.0f : 0.0f); break;
    case OP_AND_BOOLBOOL: SetF(c, I(a) != 0 && I(b) != 0 ? 1.0f : 0.0f); break;
    case OP_OR: SetF(c, NonZero(F(a)) || NonZero(F(b)) ? 1.0f : 0.0f); break;
    case OP_OR_BOOLF: SetF(c, I(a) != 0 || NonZero(F(b)) ? 1.0f : 0.0f); break;
    case OP_OR_FBOOL: SetF(c, NonZero(F(a)) || I(b) != 0 ? 1.0f : 0.0f); break;
    case OP_OR_BOOLBOOL: SetF(c, I(a) != 0 || I(b) != 0 ? 1.0f : 0.0f); break;
    case OP_BITAND: SetF(c, static_cast<float>(Trunc(F(a)) & Trunc(F(b)))); break;
    case OP_BITOR: SetF(c, static_cast<float>(Trunc(F(a)) | Trunc(F(b)))); break;
    default: Error("Bad opcode %i", st.op);
    }
}

// ---- Save game -----------------------------------------------------------------------------

void hxInterpreter::Save(hxSaveGame* savefile) const {
    // Pointers mean nothing in another session, so functions are written as indexes into the
    // program, with -1 for none, and the event by its name. The order of the fields is the format:
    // Restore reads them one after another and must be changed together with this.
    const hxProgram& program = gameLocal.program;
    const auto index = [&](const hxScriptFunction* f) { return f != nullptr ? program.FunctionIndex(f) : -1; };
    savefile->WriteInt(callDepth);
    for (int i = 0; i < callDepth; i++) {
        savefile->WriteInt(callStack[i].resumeStatement);
        savefile->WriteInt(index(callStack[i].function));
        savefile->WriteInt(callStack[i].stackBase);
    }
    savefile->WriteInt(maxCallDepth);
    savefile->WriteInt(localStackUsed);
    // Only the used part is written. The bytes above it carry nothing that is still needed, and
    // the size written before tells Restore how much to read.
    savefile->Write(localStack, localStackUsed);
    savefile->WriteInt(localStackBase);
    savefile->WriteInt(maxLocalStackUsed);
    savefile->WriteInt(index(currentFunction));
    savefile->WriteInt(statementIndex);
    savefile->WriteInt(pendingPop);
    savefile->WriteString(multiFrameEvent != nullptr ? multiFrameEvent->GetName() : "");
    savefile->WriteObject(eventEntity);
    savefile->WriteObject(thread);
    const uint8_t flags[4] = {doneProcessing, threadDying, terminateOnExit, traceCalls};
    savefile->Write(flags, 4);
}

void hxInterpreter::Restore(hxRestoreGame* savefile) {
    // Most values are read into locals and checked before the members change, so a rejected save
    // leaves the frames and indexes as they were. The locals stack is the exception, as its bytes
    // are read straight into place.
    const hxProgram& program = gameLocal.program;
    const auto function = [&](int32_t index, hxScriptFunction** out) {
        // -1 is accepted and means no function; other negative numbers and indexes past the
        // program's last function are refused.
        if (index < -1 || index >= program.NumFunctions()) return false;
        *out = index >= 0 ? const_cast<hxScriptFunction*>(&program.FunctionAt(index)) : nullptr;
        return true;
    };
    int32_t depth = 0;
    savefile->ReadInt(depth);
    // Checked before the loop, since the depth decides how many entries of a fixed array are
    // written.
    if (depth < 0 || depth > MAX_STACK_DEPTH) {
        savefile->Error("hxInterpreter::Restore: call depth %d out of range", depth);
        return;
    }
    hxCallFrame frames[MAX_STACK_DEPTH];
    for (int i = 0; i < depth; i++) {
        int32_t f = 0;
        savefile->ReadInt(frames[i].resumeStatement);
        savefile->ReadInt(f);
        savefile->ReadInt(frames[i].stackBase);
        if (!function(f, &frames[i].function) || frames[i].resumeStatement < 0 ||
            frames[i].resumeStatement > program.NumStatements()) {
            savefile->Error("hxInterpreter::Restore: frame %d out of range", i);
            return;
        }
    }
    int32_t maxDepth = 0, used = 0;
    savefile->ReadInt(maxDepth);
    savefile->ReadInt(used);
    // The size must be known to fit before that many bytes are read into the stack. A read that
    // already failed is caught here too.
    if (used < 0 || used > LOCALSTACK_SIZE || savefile->Failed()) {
        savefile->Error("hxInterpreter::Restore: stack size %d out of range", used);
        return;
    }
    savefile->Read(localStack, used);
    int32_t base = 0, maxUsed = 0, current = 0, statement = 0, pop = 0;
    savefile->ReadInt(base);
    savefile->ReadInt(maxUsed);
    savefile->ReadInt(current);
    savefile->ReadInt(statement);
    savefile->ReadInt(pop);
    hxScriptFunction* currentRecord = nullptr;
    bool bad = !function(current, &currentRecord) || base < 0 || base > used || pop < 0 || pop > used ||
               statement < -1 || statement >= program.NumStatements();
    // Each level's frame lies inside the used stack and its statement inside its function, so
    // no operand of a running statement reaches past the stack.
    const auto fits = [&](const hxScriptFunction* f, int frameBase, int statementAt) {
        if (f == nullptr) return true;
        // firstStatement - 1 is allowed because that is where EnterCall leaves the index before
        // the first statement runs. For a function with first statement 50 and 10 statements, 49
        // to 59 pass.
        return frameBase >= 0 && f->stackBytes >= 0 && frameBase + f->stackBytes <= used &&
               statementAt >= f->firstStatement - 1 && statementAt < f->firstStatement + f->numStatements;
    };
    bad = bad || !fits(currentRecord, base, statement);
    for (int i = 0; i < depth && !bad; i++) {
        bad = frames[i].stackBase < 0 || frames[i].stackBase > used ||
              !fits(frames[i].function, frames[i].stackBase, frames[i].resumeStatement - 1);
    }
    if (bad) {
        savefile->Error("hxInterpreter::Restore: interpreter state out of range");
        return;
    }
    hxStr eventName;
    savefile->ReadString(eventName);
    const hxEventDef* event = nullptr;
    // An empty name means no multi-frame event was pending. A name that is not registered ends the
    // load, because the statement could not be continued.
    if (eventName.Length() > 0) {
        event = hxEventDef::FindEvent(eventName.Text());
        if (event == nullptr) {
            savefile->Error("hxInterpreter::Restore: unknown event '%s'", eventName.Text());
            return;
        }
    }
    hxClass* entityObject = nullptr;
    hxClass* threadObject = nullptr;
    savefile->ReadObject(entityObject);
    savefile->ReadObject(threadObject);
    uint8_t flags[4] = {};
    savefile->Read(flags, 4);
    if (savefile->Failed()) return;
    // The class is checked before the pointers are cast below; null is fine for both.
    if ((entityObject != nullptr && !entityObject->IsType(hxEntity::Type)) ||
        (threadObject != nullptr && !threadObject->IsType(hxThread::Type))) {
        savefile->Error("hxInterpreter::Restore: object of the wrong class");
        return;
    }

    std::memcpy(callStack, frames, sizeof(hxCallFrame) * static_cast<size_t>(depth));
    callDepth = depth;
    maxCallDepth = maxDepth;
    localStackUsed = used;
    localStackBase = base;
    maxLocalStackUsed = maxUsed;
    currentFunction = currentRecord;
    statementIndex = statement;
    pendingPop = pop;
    multiFrameEvent = event;
    eventEntity = static_cast<hxEntity*>(entityObject);
    thread = static_cast<hxThread*>(threadObject);
    doneProcessing = flags[0] != 0;
    threadDying = flags[1] != 0;
    terminateOnExit = flags[2] != 0;
    traceCalls = flags[3] != 0;
    // Not part of the save and possibly pointing at something from before the load, so it is
    // dropped. A null entity warning then uses its general wording until the next entity push.
    lastPushedEntityDef = nullptr;
}
