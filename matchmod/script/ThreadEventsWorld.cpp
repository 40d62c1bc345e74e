// The built-in functions that reach the game world: output and console variables, spawn
// arguments and spawning, persistent arguments, signals and script traces.
#include "baselib/geometry/Bounds.h"
#include "baselib/math/Vector.h"
#include "baselib/text/Str.h"
#include "collision/CollisionModel.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "matchmod/af/AFEntity.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/script/Program.h"
#include "matchmod/script/Thread.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// The result of the last script trace, read by the getters until the next trace.
hxTrace scriptTrace;

// Zeroing by memset requires hxTrace to remain plain data. The entity number is set afterwards
// because 0 would name entity slot 0. The fraction is left at 0, which the getters read as a hit,
// so the "no entity" number matters here.
void ClearScriptTrace() {
    std::memset(&scriptTrace, 0, sizeof(scriptTrace));
    scriptTrace.contact.entityNumber = NO_ENTITY_NUM;
}

// A trace that reaches nothing: what the getters read when no clip world answered.
void OpenTrace(const hxVec3& end) {
    ClearScriptTrace();
    scriptTrace.fraction = 1.0f;
    scriptTrace.endPosition = end;
}

// The entity in the slot of the last trace's contact, null when it hit nothing.
hxEntity* TraceContactEntity() {
    // A fraction of 1 means the trace ran its whole way, and the contact fields then say nothing.
    if (scriptTrace.fraction >= 1.0f) return nullptr;
    const int n = scriptTrace.contact.entityNumber;
    // The range test keeps a number outside the table from being used as an index. The slot is
    // read when the script asks, not when the trace was made, so the answer is its present content
    // and can be null.
    return n >= 0 && n < MAX_GENTITIES ? gameLocal.entities[n] : nullptr;
}

// The figure entity whose joint or body the last trace struck, null when there is none.
hxAFEntity_Base* TraceContactFigure() {
    // Parts of a figure carry negative clip numbers, so 0 and above is ruled out before the entity
    // is looked up.
    if (scriptTrace.fraction >= 1.0f || scriptTrace.contact.clipId >= 0) return nullptr;
    hxEntity* entity = TraceContactEntity();
    // The type test is what makes the static_cast below valid; a null entity has to be ruled out
    // before it.
    if (entity == nullptr || !entity->IsType(hxAFEntity_Base::Type)) return nullptr;
    auto* figure = static_cast<hxAFEntity_Base*>(entity);
    return figure->IsActiveAF() ? figure : nullptr;
}

}  // namespace

// Returns a reference to the one shared record, so a caller that needs the values past the next
// trace must copy them.
const hxTrace& hxThread::LastTrace() { return scriptTrace; }
void hxThread::ClearTrace() { ClearScriptTrace(); }

// ---- Output and console variables ----------------------------------------------------------

// The text goes inside one quoted argument: a quote or a line break of its own could end the
// argument or the command and append commands of the script's choosing, so they are dropped.
void hxThread::Event_Say(const char* text) {
    hxStr clean;
    for (const char* c = text; *c != '\0'; c++) {
        if (*c != '"' && *c != '\n' && *c != '\r') clean.AppendChar(*c);
    }
    // The mode runs the command at once instead of queuing it. The text he said "go" is sent as
    // say "he said go", and an empty text still sends say with an empty argument.
    cmdSystem->BufferCommandText(CMDMODE_NOW, FormatTemp("say \"%s\"", clean.Text()));
}

// The script's text is passed as a value for "%s" and not as the format, so a percent sign in it
// is printed as it stands.
void hxThread::Event_Warning(const char* text) { Warning("%s", text); }
void hxThread::Event_Error(const char* text) { Error("%s", text); }

void hxThread::Event_Setcvar(const char* name, const char* value) { cvarSystem->SetCVarString(name, value, 0); }
void hxThread::Event_Getcvar(const char* name) { ReturnString(cvarSystem->GetCVarString(name)); }

// ---- Spawn arguments and spawning -------------------------------------------------------------

void hxThread::Event_SetSpawnArg(const char* key, const char* value) { spawnArgs.Set(key, value); }

void hxThread::Event_SetSpawnVector(const char* key, const hxVec3* vector) {
    // The dictionary holds text, so the vector is stored in text form and turned back into numbers
    // by whoever reads the key.
    spawnArgs.Set(key, vector->ToString(2));
}

void hxThread::Event_CopySpawnArgs(hxEntity* entity) {
    // A null entity leaves the arguments gathered so far as they are. Otherwise the entity's pairs
    // are added to them, and the dictionary is not emptied first.
    if (entity == nullptr) return;
    for (int i = 0; i < entity->spawnArgs.Count(); i++) {
        const hxKeyValue* kv = entity->spawnArgs.PairAt(i);
        spawnArgs.Set(kv->Key().Text(), kv->Value().Text());
    }
}

void hxThread::Event_SpawnString(const char* key, const char* defaultValue) {
    ReturnString(spawnArgs.GetString(key, defaultValue));
}

void hxThread::Event_SpawnFloat(const char* key, float defaultValue) {
    float value = 0.0f;
    // GetFloat takes its default as text, so the number is printed first: 0.5 becomes "0.500000".
    // Six decimals survive, and a default such as 0.0000001 arrives as 0.
    spawnArgs.GetFloat(key, FormatTemp("%f", static_cast<double>(defaultValue)), value);
    ReturnFloat(value);
}

void hxThread::Event_SpawnVector(const char* key, const hxVec3* defaultValue) {
    hxVec3 value(0.0f, 0.0f, 0.0f);
    spawnArgs.GetVector(key,
                        FormatTemp("%f %f %f", static_cast<double>(defaultValue->x),
                                   static_cast<double>(defaultValue->y), static_cast<double>(defaultValue->z)),
                        value);
    ReturnVector(value);
}

void hxThread::Event_Spawn(const char* className) {
    // Set last, after whatever the script gathered, so the requested class replaces a "classname"
    // that Event_CopySpawnArgs brought along.
    spawnArgs.Set("classname", className);
    hxEntity* entity = nullptr;
    gameLocal.SpawnEntityDef(spawnArgs, &entity);
    // The pointer starts as null, so a spawn that yields no entity hands the script a null entity.
    ReturnEntity(entity);
    // Emptied whether or not the spawn worked, so keys meant for this entity do not reach the next
    // one.
    spawnArgs.Clear();
}

// "*n" names entity slot n; the number is compared without sign, so negative numbers are out of
// range too.
void hxThread::Event_GetEntity(const char* name) {
    if (name[0] == '*') {
        // strtoll sets errno on overflow but does not reset it on success, so an old ERANGE would
        // make a good number fail.
        errno = 0;
        const long long number = std::strtoll(name + 1, nullptr, 10);
        // The number is kept as a long long until it has been checked, so a large value cannot
        // wrap into the valid range. "*12" reads slot 12, and Error keeps a bad number from
        // indexing the table.
        if (errno == ERANGE || number < 0 || number >= MAX_GENTITIES) Error("Entity number in string out of range.");
        ReturnEntity(gameLocal.entities[number]);
        return;
    }
    ReturnEntity(gameLocal.FindEntity(name));
}

void hxThread::Event_RefProxy(const char* text) {
    // The result is stored first and the thread is put to wait afterwards.
    ReturnEntity(gameLocal.SpawnEntityFromMapText(text));
    WaitFrame();
}

void hxThread::Event_ReleaseProxy(const char* name) {
    gameLocal.RemoveEntitiesByName(name);
    WaitFrame();
}

void hxThread::Event_Trigger(hxEntity* entity) {
    if (entity == nullptr) return;
    // The order is fixed: the signal is raised first, then the activation event is processed, and
    // the entity's interfaces are told last, when both have had their effect.
    entity->RaiseSignal(SIG_TRIGGER);
    // The activator is the local player whichever script made the call, and null where there is no
    // local player.
    const hxEntity* activator = gameLocal.GetLocalPlayer();
    entity->ProcessEvent(&EV_Activate, activator);
    entity->NotifyGuisChanged();
}

void hxThread::Event_RadiusDamage(const hxVec3* origin, hxEntity* inflictor, hxEntity* attacker, hxEntity* ignore,
                                  const char* damageDefName, float power) {
    // The one entity that the script names to be ignored fills two parameters of the call.
    gameLocal.RadiusDamage(*origin, inflictor, attacker, ignore, ignore, damageDefName, power);
}

// ---- Persistent arguments --------------------------------------------------------------------

void hxThread::Event_ClearPersistantArgs() { gameLocal.persistentLevelInfo.Clear(); }

void hxThread::Event_SetPersistantArg(const char* key, const char* value) {
    // Kept by the game and not by the thread, unlike spawnArgs, so one thread can read what
    // another has set.
    gameLocal.persistentLevelInfo.Set(key, value);
}

void hxThread::Event_GetPersistantString(const char* key) {
    ReturnString(gameLocal.persistentLevelInfo.GetString(key, ""));
}

void hxThread::Event_GetPersistantFloat(const char* key) {
    float value = 0.0f;
    // A missing key reads as 0 through the text default; Event_GetPersistantVector does the same
    // with "0 0 0".
    gameLocal.persistentLevelInfo.GetFloat(key, "0", value);
    ReturnFloat(value);
}

void hxThread::Event_GetPersistantVector(const char* key) {
    hxVec3 value(0.0f, 0.0f, 0.0f);
    gameLocal.persistentLevelInfo.GetVector(key, "0 0 0", value);
    ReturnVector(value);
}

// ---- Signals ---------------------------------------------------------------------------------

namespace {

// The checks every signal event makes first; signals compare without sign.
void CheckSignalArguments(hxThread* thread, int signal, const hxEntity* entity) {
    // A free function cannot call Error on its own, so the thread is passed in. Error does not
    // return, which lets the callers use the entity without a further test.
    if (entity == nullptr) thread->Error("Entity not found");
    // Valid signals are 0 to MAX_SIGNAL - 1; cast to unsigned, -1 becomes 4294967295 and fails the
    // same test.
    if (static_cast<unsigned>(signal) >= static_cast<unsigned>(MAX_SIGNAL)) thread->Error("Signal out of range");
}

}  // namespace

void hxThread::Event_OnSignal(int signal, hxEntity* entity, const char* functionName) {
    CheckSignalArguments(this, signal, entity);
    // The name is resolved when the script registers the signal, so a misspelt function is
    // reported here and not when the signal is raised.
    hxScriptFunction* function = gameLocal.program.FindFunction(functionName);
    if (function == nullptr) Error("Function '%s' not found", functionName);
    entity->SetSignal(signal, this, function);
}

void hxThread::Event_ClearSignalThread(int signal, hxEntity* entity) {
    CheckSignalArguments(this, signal, entity);
    // Passes this thread along, so the call concerns its own entries, while
    // Event_ClearSignalAllThreads names no thread.
    entity->ClearSignalThread(signal, this);
}

void hxThread::Event_ClearSignalAllThreads(int signal, hxEntity* entity) {
    CheckSignalArguments(this, signal, entity);
    entity->DropSignalThreads(signal);
}

// ---- Traces ----------------------------------------------------------------------------------

void hxThread::Event_Trace(const hxVec3* start, const hxVec3* end, const hxVec3* mins, const hxVec3* maxs,
                           int contentsMask, hxEntity* passEntity) {
    // The record is reset before the trace, so nothing of an earlier contact can be read as part
    // of this one.
    OpenTrace(*end);
    const hxVec3 zero(0.0f, 0.0f, 0.0f);
    // A box without size is traced as a point; both corners must be zero for that.
    if (*mins == zero && *maxs == zero) {
        gameLocal.TracePoint(nullptr, scriptTrace, *start, *end, contentsMask, passEntity);
    } else {
        gameLocal.TraceBounds(nullptr, scriptTrace, *start, *end, hxBounds(*mins, *maxs), contentsMask, passEntity);
    }
    // The fraction is the part of the way covered: a trace from x = 0 to x = 100 stopped at 25
    // gives 0.25, and 1 means nothing was hit. The record is shared by the threads, so a script
    // should read the other getters before another thread can trace.
    ReturnFloat(scriptTrace.fraction);
}

void hxThread::Event_TracePoint(const hxVec3* start, const hxVec3* end, int contentsMask, hxEntity* passEntity) {
    OpenTrace(*end);
    gameLocal.TracePoint(nullptr, scriptTrace, *start, *end, contentsMask, passEntity);
    ReturnFloat(scriptTrace.fraction);
}

void hxThread::Event_GetTraceFraction() { ReturnFloat(scriptTrace.fraction); }
void hxThread::Event_GetTraceEndPos() { ReturnVector(scriptTrace.endPosition); }

void hxThread::Event_GetTraceNormal() {
    // Without a hit the script gets a zero vector, which it can tell from a real normal because
    // that has length 1.
    ReturnVector(scriptTrace.fraction < 1.0f ? scriptTrace.contact.normal : hxVec3(0.0f, 0.0f, 0.0f));
}

void hxThread::Event_GetTraceEntity() { ReturnEntity(TraceContactEntity()); }

// Negative clip-model numbers of a figure encode joint -1 - number.
void hxThread::Event_GetTraceJoint() {
    hxAFEntity_Base* figure = TraceContactFigure();
    // Clip number -1 gives joint 0 and -6 gives joint 5. Without a struck figure the result is an
    // empty text.
    ReturnString(figure != nullptr ? figure->GetAnimator()->JointNameOf(-1 - scriptTrace.contact.clipId) : "");
}

void hxThread::Event_GetTraceBody() {
    hxAFEntity_Base* figure = TraceContactFigure();
    // The -1 carries a missing figure on to the next line, where the id test then also guarantees
    // that figure is not null before it is used.
    const int id = figure != nullptr ? figure->ResolveBodyId(scriptTrace.contact.clipId) : -1;
    const hxAFBody* body = id >= 0 ? figure->GetAFPhysics()->GetBody(id) : nullptr;
    ReturnString(body != nullptr ? body->name.Text() : "");
}
