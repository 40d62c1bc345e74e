// wzScriptFuncUtility: binding a script function named in data, checking its parameter texts,
// calling it in a new thread, and its save-game form.
#include "matchmod/script/ScriptFuncUtility.h"

#include "baselib/containers/CmdArgs.h"
#include "baselib/containers/Dict.h"
#include "baselib/math/Vector.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/script/Program.h"
#include "matchmod/script/Thread.h"

#include <algorithm>

namespace {

// A function of that name in the object type of that name, else the (namespaced) function.
hxScriptFunction* LookupFunction(const char* name) {
    const hxTypeDef* objectType = gameLocal.program.TypeNamed(name);
    // A name can also belong to a type that is no object, such as "float"; it then goes on to the
    // plain function lookup.
    if (objectType != nullptr && objectType->Kind() == TYPE_OBJECT) {
        return gameLocal.program.FindFunction(name, objectType);
    }
    return gameLocal.program.FindFunction(name);
}

// The function's type when it is one a call can read parameters and a result from.
const hxTypeDef* FunctionType(const hxScriptFunction* function) {
    // The query methods below go through this check, so an unbound utility answers them with zero,
    // false, null or void.
    if (function == nullptr || function->type == nullptr) return nullptr;
    const hxTypeKind kind = function->type->Kind();
    return kind == TYPE_FUNCTION || kind == TYPE_VIRTUALFUNCTION ? function->type : nullptr;
}

// A saved text is at least its length.
constexpr int SAVED_TEXT_MIN_BYTES = 4;

}  // namespace

wzScriptFuncUtility::wzScriptFuncUtility() { parms.SetGranularity(16); }

wzScriptFuncUtility::wzScriptFuncUtility(const char* text) : wzScriptFuncUtility() { Init(text); }

wzScriptFuncUtility::wzScriptFuncUtility(const hxCmdArgs& args) : wzScriptFuncUtility() { InitFromArgs(args); }

// Starts from the default constructor so that the list gets its granularity before the assignment
// fills it.
wzScriptFuncUtility::wzScriptFuncUtility(const wzScriptFuncUtility& other) : wzScriptFuncUtility() { *this = other; }

wzScriptFuncUtility& wzScriptFuncUtility::operator=(const wzScriptFuncUtility& other) {
    if (this != &other) {
        // Both copies point at the same function record, which the utility does not own or free;
        // the texts and the key are held separately by each.
        boundFunction = other.boundFunction;
        parms = other.parms;
        resultKey = other.resultKey;
    }
    return *this;
}

int wzScriptFuncUtility::Init(const char* text) {
    boundFunction = nullptr;
    parms.Clear();
    if (text == nullptr || text[0] == '\0') return -1;
    // The text is cut at blanks, with the apostrophe as the quote character, and Bind then sorts
    // the pieces into key, name and parameters.
    hxStr::Split(text, parms, ' ', '\'');
    return Bind();
}

bool wzScriptFuncUtility::InitFromArgs(const hxCmdArgs& args) {
    Clear();
    // Each argument becomes one text as it stands, without another split, so blanks within an
    // argument are kept.
    for (int i = 1; i < args.Argc(); i++) parms.Append(hxStr(args.Argv(i)));
    return Bind() == 1;
}

// Tries the first text as a function, and only when there is none takes it for the result key.
// With a function "damage", the texts "damage 3" leave one parameter text, "3", and no key; "hp
// damage 3" leaves the same text with the key "hp". A key that is also a function's name is
// therefore bound as the function.
int wzScriptFuncUtility::Bind() {
    if (parms.Num() == 0) return 0;
    boundFunction = LookupFunction(parms[0].Text());
    if (boundFunction != nullptr) {
        parms.RemoveIndex(0);
        resultKey.SetEmpty();
        return 1;
    }
    // A lone text that names no function cannot be a key either, as no name follows it. It stays
    // in the list.
    if (parms.Num() < 2) {
        gameLocal.Warning("Unable to find function %s in wzScriptFuncUtility::Init\n", parms[0].Text());
        return 0;
    }
    resultKey = parms[0];
    parms.RemoveIndex(0);
    boundFunction = LookupFunction(parms[0].Text());
    // The name is taken out whether or not it was found, so only parameter texts remain in the
    // list.
    parms.RemoveIndex(0);
    return boundFunction != nullptr ? 1 : 0;
}

void wzScriptFuncUtility::Clear() {
    boundFunction = nullptr;
    parms.Clear();
}

bool wzScriptFuncUtility::Verify() const {
    if (boundFunction == nullptr) return false;
    // An event has no script statements for a new thread to run, so it is refused before its
    // parameters are looked at.
    if (boundFunction->eventDef != nullptr) {
        gameLocal.Warning("Function, %s, is an event\n", boundFunction->Name());
        return false;
    }
    const hxTypeDef* type = FunctionType(boundFunction);
    // The type is null only when NumParms gives 0, so the loop body can use it without a test.
    // Texts beyond the function's own parameters are not examined, and CallFunc does not push
    // them.
    for (int i = 0; i < NumParms(); i++) {
        // A parameter without a text would be read past the texts held: refused as a mismatch.
        const char* text = i < parms.Num() ? parms[i].Text() : "";
        if (i >= parms.Num() || !type->ParameterType(i)->IsValidText(text)) {
            gameLocal.Warning("(Func: %s) Parm '%s' doesn't match expected type '%s'\n", boundFunction->Name(), text,
                              type->ParameterType(i)->Name());
            return false;
        }
    }
    // A key asks for a result to be stored, so a function returning void cannot be bound to one.
    if (resultKey.Length() > 0 && !ReturnsValue()) {
        gameLocal.Warning("Expecting return val from function %s which doesn't return one\n", boundFunction->Name());
        return false;
    }
    return true;
}

bool wzScriptFuncUtility::CallFunc(hxDict* returnDict) const {
    // The steps below lean on this: it proves that a function is bound and that a text exists for
    // each parameter, so parms[i] stays in range.
    if (!Verify()) return false;
    auto* thread = new hxThread();
    thread->ClearStack();
    const hxTypeDef* type = FunctionType(boundFunction);
    // The values go on the stack in the order of the parameters, after it was cleared and before
    // the call, which finds its arguments there.
    for (int i = 0; i < NumParms(); i++) type->ParameterType(i)->PushText(thread, parms[i].Text());
    thread->CallFunction(boundFunction, false);
    // A thread that waits goes on later by itself; a finished one removes itself.
    if (!thread->Run()) return false;
    if (returnDict != nullptr && ReturnsValue()) {
        // The result is read from definitions that belong to the program and not to the thread, so
        // it has to be fetched at once, before another script returns a value.
        returnDict->Set(resultKey.Text(), ReturnType()->ReturnValueText(gameLocal.program).Text());
    }
    return true;
}

bool wzScriptFuncUtility::ReturnsValue() const {
    const hxTypeDef* type = FunctionType(boundFunction);
    return type != nullptr && type->ReturnType() != nullptr && type->ReturnType()->Kind() != TYPE_VOID;
}

int wzScriptFuncUtility::NumParms() const {
    const hxTypeDef* type = FunctionType(boundFunction);
    return type != nullptr ? type->NumParameters() : 0;
}

const hxTypeDef* wzScriptFuncUtility::ParmType(int index) const {
    const hxTypeDef* type = FunctionType(boundFunction);
    if (type == nullptr || index < 0 || index >= type->NumParameters()) return nullptr;
    return type->ParameterType(index);
}

const hxTypeDef* wzScriptFuncUtility::ReturnType() const {
    const hxTypeDef* type = FunctionType(boundFunction);
    // Gives the void type instead of null, so a caller can use the result without a test.
    if (type == nullptr || type->ReturnType() == nullptr) return &typeVoid;
    return type->ReturnType();
}

const char* wzScriptFuncUtility::FunctionName() const {
    return boundFunction != nullptr ? boundFunction->Name() : nullptr;
}

const char* wzScriptFuncUtility::ParmText(int index) const {
    return index >= 0 && index < parms.Num() ? parms[index].Text() : "";
}

void wzScriptFuncUtility::InsertParm(const char* text, int index) {
    // Null becomes an empty text and a negative index the front: inserting "x" at -3 into "a b"
    // gives "x a b".
    parms.Insert(hxStr(text != nullptr ? text : ""), index < 0 ? 0 : index);
}

void wzScriptFuncUtility::InsertEntity(const hxEntity* entity, int index) {
    // An entity is passed by name and looked up again when the call pushes it, so it must still
    // exist under that name then.
    InsertParm(entity != nullptr ? entity->NameText() : "", index);
}

void wzScriptFuncUtility::InsertVec3(const hxVec3& value, int index) { InsertParm(value.ToString(2), index); }

void wzScriptFuncUtility::InsertFloat(float value, int index) {
    // The value travels as text with six decimals: 0.1234567 becomes "0.123457".
    InsertParm(FormatTemp("%f", static_cast<double>(value)), index);
}

void wzScriptFuncUtility::InsertInt(int value, int index) { InsertParm(FormatTemp("%d", value), index); }

void wzScriptFuncUtility::InsertBool(bool value, int index) {
    // Writes "1" or "0", two of the texts the boolean type accepts in Verify.
    InsertParm(FormatTemp("%d", static_cast<int>(static_cast<uint8_t>(value))), index);
}

void wzScriptFuncUtility::RemoveIndex(int index) { parms.RemoveIndex(index); }

void wzScriptFuncUtility::Save(hxSaveGame* savefile) const {
    savefile->WriteBool(boundFunction != nullptr);
    // An unbound utility is saved as the flag alone, and Restore stops at the same point.
    if (boundFunction == nullptr) return;
    savefile->WriteString(resultKey.Text());
    savefile->WriteString(boundFunction->Name());
    // Only texts that exist: a utility holding fewer than the function takes comes back as short.
    const int count = std::min(NumParms(), parms.Num());
    savefile->WriteInt(count);
    for (int i = 0; i < count; i++) savefile->WriteString(parms[i].Text());
}

void wzScriptFuncUtility::Restore(hxRestoreGame* savefile) {
    bool bound = false;
    savefile->ReadBool(bound);
    // A false flag or a failed read leaves the utility as it was before the call.
    if (!bound || savefile->Failed()) return;
    hxStr key;
    hxStr functionName;
    savefile->ReadString(key);
    savefile->ReadString(functionName);
    const int count = savefile->ReadCount("wzScriptFuncUtility parms", SAVED_TEXT_MIN_BYTES);
    // The old binding is dropped only after the header has been read, so a failure up to here
    // keeps it whole.
    if (savefile->Failed()) return;
    boundFunction = nullptr;
    parms.Clear();
    // The texts come back as they were saved, never joined and split again, so blanks and
    // quotes inside a text survive; the name binds on its own, so a key is never taken for it.
    for (int i = 0; i < count; i++) {
        hxStr text;
        savefile->ReadString(text);
        if (savefile->Failed()) return;
        parms.Append(text);
    }
    resultKey = key;
    if (functionName.Length() == 0) return;
    boundFunction = LookupFunction(functionName.Text());
    // A script function that no longer exists is not an error of the save: the texts and the key
    // stay, and CallFunc returns false because nothing is bound.
    if (boundFunction == nullptr) {
        gameLocal.Warning("wzScriptFuncUtility::Restore: Unable to find function %s\n", functionName.Text());
    }
}
