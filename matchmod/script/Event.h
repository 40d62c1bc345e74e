// Script events: event definitions, numbered in the fixed order of the module's event families,
// and the one queue of events posted for a later game time.
#pragma once

#include "matchmod/LinkList.h"

#include <cstdint>

class hxClass;
struct hxClassType;
class hxEntity;
class hxVec3;
struct hxTrace;
class hxSaveGame;
class hxRestoreGame;

constexpr int D_EVENT_MAXARGS = 8;
constexpr int MAX_EVENTS = 8192;              // event definitions, and events in the pool
constexpr int MAX_EVENTSPERFRAME = 8192;
constexpr int MAX_EVENT_STRING_LEN = 128;     // a text slot: 127 characters and the zero
constexpr int EVENT_TRACE_RECORD_BYTES = 116; // a trace stored field by field
constexpr int EVENT_TRACE_SLOT_BYTES = 1 + EVENT_TRACE_RECORD_BYTES + MAX_EVENT_STRING_LEN;

// One argument as a handler receives it: a pointer-wide cell. The letter of the definition says
// which member is live.
union hxArgCell {
    int32_t i;
    float f;
    const void* p;
};

// An argument as game code passes it: a kind letter and its value.
struct hxTaggedArg {
    hxTaggedArg(int value) : kind('d') { cell.i = value; }
    hxTaggedArg(float value) : kind('f') { cell.f = value; }
    hxTaggedArg(const hxEntity* entity) : kind('e') { cell.p = entity; }
    hxTaggedArg(const hxVec3* vector) : kind('v') { cell.p = vector; }
    hxTaggedArg(const hxVec3& vector) : kind('v') { cell.p = &vector; }
    hxTaggedArg(const char* text) : kind('s') { cell.p = text; }
    hxTaggedArg(const hxTrace* trace) : kind('t') { cell.p = trace; }

    int32_t kind;
    hxArgCell cell;
};

// Marks a definition of one of the module's event families (see hxEventFamily).
struct hxFamilyEventTag {};
inline constexpr hxFamilyEventTag FAMILY_EVENT{};

class hxEventDef {
public:
    // A format of at most 8 letters (e, E, d, f, v, s, t), null for none. Nothing here raises
    // or prints: the module is still loading, so an error is held for hxEvent::Init.
    //
    // A family definition is constant-initialised and takes its number when its family
    // registers, so its number never depends on the order in which source files were linked.
    constexpr hxEventDef(hxFamilyEventTag, const char* name_, const char* format_ = nullptr, char returnType = 0)
        : name(name_), format(format_ != nullptr ? format_ : ""), returnLetter(returnType) {
        Layout();
    }
    // Any other definition registers as it constructs, after the families.
    hxEventDef(const char* name, const char* format = nullptr, char returnType = 0);

    const char* GetName() const { return name; }
    const char* GetArgFormat() const { return format; }
    char GetReturnType() const { return static_cast<char>(returnLetter); }
    int GetNumArgs() const { return argCount; }
    int GetArgSize() const { return argBytes; }
    int GetArgOffset(int arg) const { return argOffsets[arg]; }
    int GetEventNum() const { return eventNumber; }

    static int EventCount();
    static const hxEventDef* EventAt(int eventNumber);
    // The first definition of that name, with case; null when none.
    static const hxEventDef* FindEvent(const char* name);
    // The message of the last definition that failed to construct; null when none failed.
    static const char* HeldError();
    // Numbers the module's families in their fixed order, once; runs while the module loads and
    // before any other definition or lookup, so the families hold the first numbers.
    static void RegisterFamilies();

private:
    enum : int32_t { LAYOUT_OK, LAYOUT_TOO_MANY_ARGS, LAYOUT_BAD_LETTER };

    static constexpr int32_t LetterBytes(char letter) {
        switch (letter) {
            case 'e':
            case 'E':
            case 'd':
            case 'f':
                return 4;
            case 'v':
                return 12;
            case 's':
                return MAX_EVENT_STRING_LEN;
            case 't':
                return EVENT_TRACE_SLOT_BYTES;
            default:
                return 0;
        }
    }
    constexpr void Layout() {
        while (format[argCount] != '\0') argCount++;
        if (argCount > D_EVENT_MAXARGS) {
            layoutFault = LAYOUT_TOO_MANY_ARGS;
            return;
        }
        for (int32_t i = 0; i < argCount; i++) {
            const int32_t bytes = LetterBytes(format[i]);
            if (bytes == 0) {
                layoutFault = LAYOUT_BAD_LETTER;
                return;
            }
            argOffsets[i] = argBytes;
            argBytes += bytes;
        }
    }
    // Takes the next number, or that of an earlier definition of the name; holds the error of a
    // faulty definition instead.
    void Register() const;

    const char* name;
    const char* format;
    int32_t returnLetter;
    int32_t argCount = 0;
    int32_t argBytes = 0;
    int32_t argOffsets[D_EVENT_MAXARGS] = {};
    int32_t layoutFault = LAYOUT_OK;
    mutable int32_t eventNumber = 0;   // set once, at registration
};

// The definitions of one source file, in their order of definition, named for the class whose
// source file defines them.
struct hxEventFamily {
    template <int N>
    constexpr hxEventFamily(const char* className_, const hxEventDef* const (&defs_)[N])
        : className(className_), defs(defs_), count(N) {}

    const char* className;
    const hxEventDef* const* defs;
    int32_t count;
};

// The module's families in their order of construction (matchmod/EventFamilies.cpp).
extern const hxEventFamily* const eventFamilyOrder[];
extern const int32_t eventFamilyCount;

// The class system's own events.
extern const hxEventDef EV_PostRestore;
extern const hxEventDef EV_Remove;       // "<immediateremove>": deletes the object
extern const hxEventDef EV_SafeRemove;   // "remove": posts "<immediateremove>"
// Posted to every map entity of an instance once it is populated.
extern const hxEventDef EV_FindTargets;
extern const hxEventDef EV_PostSpawn;

class hxEvent {
public:
    static constexpr int MAX_EVENTS = ::MAX_EVENTS;
    // Argument blocks up to this size are kept in the event itself.
    static constexpr int LOCAL_ARG_BYTES = 32;

    hxEvent();
    ~hxEvent();
    hxEvent(const hxEvent&) = delete;
    hxEvent& operator=(const hxEvent&) = delete;

    static void Init();
    static void Shutdown();
    static bool IsInitialized();

    // A free event holding the definition and a copy of the arguments, not yet queued; null
    // when the pool is empty or an argument is refused (the error is raised).
    static hxEvent* Alloc(const hxEventDef* event, int numArgs, const hxTaggedArg* args);
    // Checks the arguments of immediate processing and copies their values into the cells;
    // false after raising the error.
    static bool CopyArgs(const hxEventDef* event, int numArgs, const hxTaggedArg* args,
                         hxArgCell cells[D_EVENT_MAXARGS]);
    // Queues the event delay milliseconds of game time from now.
    void Schedule(hxClass* object, const hxClassType* type, int delay);
    // Back to the pool.
    void Free();

    // Frees the queued events of the object, only those of the definition when one is given.
    static void CancelEvents(const hxClass* object, const hxEventDef* event = nullptr);
    static bool EventIsPosted(const hxClass* object, const hxEventDef* event);
    static void ClearEventList();
    // Runs, in time order, every event whose time has come.
    static void ServiceEvents();
    static void Save(hxSaveGame* savefile);
    static void Restore(hxRestoreGame* savefile);
    // Appends the queue to "hxEvents.txt" in the base folder.
    static void DumpEventList();
    static int NumQueued();

    const hxEventDef* GetEventDef() const { return definition; }
    hxClass* GetObject() const { return target; }
    const uint8_t* GetData() const { return args; }

private:
    const hxEventDef* definition = nullptr;
    // Points into localArgs when the definition's arguments fit there, else into the argument
    // heap: most events carry a few numbers, and they then cost no heap block.
    void TakeArgs(int size);

    uint8_t* args = nullptr;
    int32_t time = 0;
    hxClass* target = nullptr;
    const hxClassType* targetType = nullptr;
    hxLinkNode<hxEvent> link;
    bool queued = false;   // on the queue, not being serviced
    uint8_t localArgs[LOCAL_ARG_BYTES];
};
