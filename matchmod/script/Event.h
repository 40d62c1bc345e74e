// Script events: event definitions, and the queue of events posted for later game time.
#pragma once

class hxClass;

class hxEventDef {
public:
    // Format letters of the arguments (e, E, d, f, v, s, t), at most 8; the return letter.
    hxEventDef(const char* name, const char* formatSpec = "", char returnType = 0);

    const char* GetName() const { return name; }
    const char* GetArgFormat() const { return formatSpec; }
    char GetReturnType() const { return returnType; }

private:
    const char* name;
    const char* formatSpec;
    char returnType;
};

// Deletes the receiving object when serviced.
extern const hxEventDef EV_Remove;
// Posted to every map entity of an instance once it is populated.
extern const hxEventDef EV_FindTargets;
extern const hxEventDef EV_PostSpawn;

class hxEvent {
public:
    static constexpr int MAX_EVENTS = 8192;

    static void Init();
    static void Shutdown();
    // Queues an event for the object at the game time given; "Event overflow" past MAX_EVENTS.
    static void Post(hxClass* object, const hxEventDef* event, int time);
    // Drops every queued event of the object.
    static void CancelEvents(const hxClass* object);
    // Runs, in time order, every event whose time has come.
    static void ServiceEvents();
    // Frees every pending event.
    static void ClearEventList();
    static int NumQueued();
};
