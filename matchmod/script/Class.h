// hxClass: the root of the game's object model. Every class has one type record: its name, its
// superclass, how to create an instance, its spawn, save and restore functions and its tables of
// event handlers and state functions. The records are numbered depth-first so that a class and
// all its subclasses form one range, which answers is-a tests, and every class gets one handler
// slot per event definition with the inherited handlers filled in.
#pragma once

#include "baselib/Exception.h"
#include "matchmod/script/Event.h"
#include "matchmod/script/Hierarchy.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

class hxClass;
class hxSaveGame;
class hxRestoreGame;
struct hxStateParms;
class hxCmdArgs;

// A handler as the slots hold it: a trampoline that turns the cells into the handler's own
// parameter types and calls it on the object.
using hxEventFunc = void (*)(hxClass* object, const hxArgCell* cells);

struct hxEventCallback {
    const hxEventDef* event;
    hxEventFunc function;
    const char* letters;   // the handler's parameters as format letters, entities as 'e'
};

using hxStateFunc = int (hxClass::*)(const hxStateParms& parms);

struct hxStateCallback {
    const char* name;
    hxStateFunc function;
};

// The parameter types a handler may take, with their letters.
template <typename T>
struct hxEventArg;
template <>
struct hxEventArg<int> {
    static constexpr char letter = 'd';
    static int From(const hxArgCell& c) { return c.i; }
};
template <>
struct hxEventArg<float> {
    static constexpr char letter = 'f';
    static float From(const hxArgCell& c) { return c.f; }
};
template <>
struct hxEventArg<const hxVec3*> {
    static constexpr char letter = 'v';
    static const hxVec3* From(const hxArgCell& c) { return static_cast<const hxVec3*>(c.p); }
};
template <>
struct hxEventArg<const char*> {
    static constexpr char letter = 's';
    static const char* From(const hxArgCell& c) { return static_cast<const char*>(c.p); }
};
template <>
struct hxEventArg<hxEntity*> {
    static constexpr char letter = 'e';
    static hxEntity* From(const hxArgCell& c) { return const_cast<hxEntity*>(static_cast<const hxEntity*>(c.p)); }
};
template <>
struct hxEventArg<const hxTrace*> {
    static constexpr char letter = 't';
    static const hxTrace* From(const hxArgCell& c) { return static_cast<const hxTrace*>(c.p); }
};

template <typename F>
struct hxEventHandlerTraits;
template <typename C, typename... A>
struct hxEventHandlerTraits<void (C::*)(A...)> {
    static_assert(sizeof...(A) <= D_EVENT_MAXARGS, "an event handler takes at most 8 arguments");
    static_assert(std::is_base_of_v<hxClass, C>, "an event handler is a member of a game class");
    static constexpr char letters[] = {hxEventArg<A>::letter..., '\0'};
    static constexpr size_t count = sizeof...(A);
};

template <auto Handler, typename C, typename... A, size_t... I>
void hxCallEventHandler(hxClass* object, const hxArgCell* cells, void (C::*)(A...), std::index_sequence<I...>) {
    (static_cast<C*>(object)->*Handler)(hxEventArg<A>::From(cells[I])...);
}

template <auto Handler>
void hxEventTrampoline(hxClass* object, const hxArgCell* cells) {
    hxCallEventHandler<Handler>(object, cells, Handler,
                                std::make_index_sequence<hxEventHandlerTraits<decltype(Handler)>::count>());
}

template <auto Handler>
constexpr hxEventCallback hxMakeEventCallback(const hxEventDef* event) {
    return hxEventCallback{event, &hxEventTrampoline<Handler>, hxEventHandlerTraits<decltype(Handler)>::letters};
}

// Every object made by hxClass::operator new is preceded by a word holding the allocation's
// size; the header stays 16 bytes so that objects keep their alignment.
constexpr int CLASS_ALLOC_HEADER_BYTES = 16;

struct hxClassType {
    hxClassType(const char* className, const char* superclassName, const hxEventCallback* eventTable,
                hxClass* (*create)(), void (hxClass::*spawn)(), const hxStateCallback* stateTable,
                void (hxClass::*save)(hxSaveGame*) const, void (hxClass::*restore)(hxRestoreGame*));
    ~hxClassType();
    hxClassType(const hxClassType&) = delete;
    hxClassType& operator=(const hxClassType&) = delete;

    void Shutdown();
    // True when this class is other or derives from it; valid while the registry is built.
    bool IsSubclassOf(const hxClassType& other) const {
        return typeNumber >= other.typeNumber && typeNumber <= other.lastSubclassNumber;
    }
    bool IsType(const hxClassType& other) const { return IsSubclassOf(other); }
    // True when the class answers the event.
    bool RespondsTo(const hxEventDef& event) const {
        return eventHandlers != nullptr && eventHandlers[event.GetEventNum()] != nullptr;
    }
    void Prepare();

    const char* className;
    const char* superclassName;
    hxClass* (*create)();
    void (hxClass::*spawn)();
    void (hxClass::*save)(hxSaveGame*) const;
    void (hxClass::*restore)(hxRestoreGame*);
    const hxStateCallback* stateTable;
    const hxEventCallback* eventTable;
    hxEventFunc* eventHandlers = nullptr;
    hxClassType* superType = nullptr;
    hxClassType* nextByName = nullptr;
    bool ownsEventHandlers = false;
    int32_t typeNumber = 0;
    int32_t lastSubclassNumber = 0;
    hxHierarchy<hxClassType> hierarchyNode;
};

// In a class body: the type record and what reaches it.
#define HX_CLASS_PROTOTYPE(nameofclass)                                    \
public:                                                                    \
    static hxClassType Type;                                               \
    static const hxEventCallback eventCallbacks[];                         \
    static hxClass* CreateInstance();                                      \
    const hxClassType* GetClassType() const override { return &Type; }

#define HX_CLASS_CREATE(nameofclass)                   \
    hxClass* nameofclass::CreateInstance() {           \
        try {                                          \
            nameofclass* object = new nameofclass;     \
            object->AfterConstruct();                  \
            return object;                             \
        } catch (const hxAllocError&) {                \
            return nullptr;                            \
        }                                              \
    }

#define HX_CLASS_TYPE(nameofsuperclass, nameofclass, events, states)                                      \
    hxClassType nameofclass::Type(#nameofclass, #nameofsuperclass, events, &nameofclass::CreateInstance,  \
                                  static_cast<void (hxClass::*)()>(&nameofclass::Spawn), states,          \
                                  static_cast<void (hxClass::*)(hxSaveGame*) const>(&nameofclass::Save),  \
                                  static_cast<void (hxClass::*)(hxRestoreGame*)>(&nameofclass::Restore));

// In one source file per class, for a class that answers no events of its own.
#define HX_CLASS_DECLARATION(nameofsuperclass, nameofclass)                         \
    HX_CLASS_TYPE(nameofsuperclass, nameofclass, nullptr, hxClass::noStates)        \
    HX_CLASS_CREATE(nameofclass)

// A class with an event table: HX_EVENT lines follow, then HX_END_CLASS.
#define HX_CLASS_DECLARATION_EVENTS(nameofsuperclass, nameofclass)                                  \
    HX_CLASS_TYPE(nameofsuperclass, nameofclass, nameofclass::eventCallbacks, hxClass::noStates)    \
    HX_CLASS_CREATE(nameofclass)                                                                    \
    const hxEventCallback nameofclass::eventCallbacks[] = {
// The same with a state table of the class's own, looked up before its superclasses'.
#define HX_CLASS_DECLARATION_STATES(nameofsuperclass, nameofclass, states)   \
    HX_CLASS_TYPE(nameofsuperclass, nameofclass, nullptr, states)           \
    HX_CLASS_CREATE(nameofclass)
#define HX_CLASS_DECLARATION_EVENTS_STATES(nameofsuperclass, nameofclass, states)                    \
    HX_CLASS_TYPE(nameofsuperclass, nameofclass, nameofclass::eventCallbacks, states)                \
    HX_CLASS_CREATE(nameofclass)                                                                    \
    const hxEventCallback nameofclass::eventCallbacks[] = {
#define HX_EVENT(eventdef, function) hxMakeEventCallback<&function>(&eventdef),
#define HX_END_CLASS {nullptr, nullptr, nullptr}};

class hxClass {
public:
    static hxClassType Type;
    static const hxEventCallback eventCallbacks[];
    static const hxStateCallback noStates[];
    // The class is abstract: refuses with a game error.
    static hxClass* CreateInstance();
    static const hxClassType* TypeRecord() { return &Type; }

    virtual const hxClassType* GetClassType() const { return &Type; }
    // Cancels the events still queued for the object.
    virtual ~hxClass();
    virtual bool IsClientSideObject() const { return false; }
    // Reports (class name, key, value) triples; overrides call their superclass's first.
    virtual void EnumDebugValues(void (*callback)(const char* className, const char* key, const char* value, void* data),
                                 void* data) const;

    hxClass() = default;
    hxClass(const hxClass&) = delete;
    hxClass& operator=(const hxClass&) = delete;

    static void* operator new(size_t size);
    static void* operator new[](size_t size);
    static void operator delete(void* ptr);
    static void operator delete[](void* ptr);

    void AfterConstruct() {}
    void Spawn() {}
    void Save(hxSaveGame*) const {}
    void Restore(hxRestoreGame*) {}
    // Runs the spawn functions of the class chain, base class first, each distinct one once.
    void CallSpawn();

    const char* GetClassname() const { return GetClassType()->className; }
    const char* GetSuperclassName() const { return GetClassType()->superclassName; }
    bool IsOfType(const hxClassType& type) const { return GetClassType()->IsSubclassOf(type); }
    bool IsType(const hxClassType& type) const { return IsOfType(type); }
    bool RespondsTo(const hxEventDef& event) const { return GetClassType()->RespondsTo(event); }

    // Posting: false when the event system is down or the class does not answer the event.
    bool PostEventArgs(const hxEventDef* event, int delayMs, int numArgs, const hxTaggedArg* args);
    template <typename... A>
    bool PostEventAfterMs(const hxEventDef* event, int delayMs, const A&... a) {
        static_assert(sizeof...(A) <= D_EVENT_MAXARGS, "at most 8 event arguments");
        if constexpr (sizeof...(A) == 0) {
            return PostEventArgs(event, delayMs, 0, nullptr);
        } else {
            const hxTaggedArg args[] = {hxTaggedArg(a)...};
            return PostEventArgs(event, delayMs, static_cast<int>(sizeof...(A)), args);
        }
    }
    template <typename... A>
    bool PostEventAfterSec(const hxEventDef* event, float seconds, const A&... a) {
        return PostEventAfterMs(event, SecondsToMs(seconds), a...);
    }
    // Seconds to milliseconds, rounded to nearest even, clamped to what an int32 holds.
    static int SecondsToMs(float seconds);

    // Processing at once: true when the class answers the event and the handler ran.
    bool ProcessEventArgs(const hxEventDef* event, int numArgs, const hxTaggedArg* args);
    template <typename... A>
    bool ProcessEvent(const hxEventDef* event, const A&... a) {
        static_assert(sizeof...(A) <= D_EVENT_MAXARGS, "at most 8 event arguments");
        if constexpr (sizeof...(A) == 0) {
            return ProcessEventArgs(event, 0, nullptr);
        } else {
            const hxTaggedArg args[] = {hxTaggedArg(a)...};
            return ProcessEventArgs(event, static_cast<int>(sizeof...(A)), args);
        }
    }
    bool ProcessEventWithArgBuffer(const hxEventDef* event, const hxArgCell cells[D_EVENT_MAXARGS]);

    void CancelEvents(const hxEventDef* event);
    bool EventIsPosted(const hxEventDef* event) const;

    const hxStateCallback* FindStateFunction(const char* name) const;
    int CallStateFunction(const hxStateCallback& state, const hxStateParms& parms);
    // The result of the named state function; 1 when the class chain has none of that name.
    int InvokeStateFunction(const char* name, const hxStateParms& parms);

    // The registry.
    static void ConstructTypes() {}
    static void Init();
    static void Shutdown();
    static bool IsInitialized();
    static hxClassType* GetClass(const char* name);
    static hxClassType* TypeByNumber(int typeNumber);
    // A new object of the named class, or null when no class has that name or it refuses.
    static hxClass* CreateInstanceByName(const char* name);
    static int NumTypes();
    static int EventHandlerBytes();
    static int ObjectBytes();
    static int ObjectCount();

    static void ListClassesCommand(const hxCmdArgs& args);
    static void DisplayInfoCommand(const hxCmdArgs& args);

private:
    void DeleteInstance();
    void RemoveLater();
    void PostRestore() {}
};
