// Event definitions and the event queue. A queued event's arguments live in a block laid out by
// its definition, without padding, with entities as handles and traces field by field with the
// name of their material, so that blocks survive entity deletion and save games.
#include "matchmod/script/Event.h"

#include "baselib/heap/BlockHeap.h"
#include "baselib/math/Vector.h"
#include "baselib/text/Str.h"
#include "collision/CollisionModel.h"
#include "framework/decl/DeclManager.h"
#include "renderer/Material.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/script/Class.h"

#include <cstring>

// ---- Definitions ------------------------------------------------------------------------------

namespace {

// Static storage, filled while the module's static objects construct.
const hxEventDef* eventDefs[MAX_EVENTS];
// Entries below this count are filled without gaps, and a definition's index in eventDefs is its
// event number.
int eventDefCount = 0;
// Set by HoldError and never cleared, so a fault met during static construction stays until Init
// reads it through HeldError.
bool eventError = false;
// Holds one message: a later fault writes over an earlier one, and vsnprintf cuts text beyond 127
// characters.
char eventErrorText[128];

void HoldError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void HoldError(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    vsnprintf(eventErrorText, sizeof(eventErrorText), fmt, args);
    va_end(args);
    eventError = true;
}

// Constant-initialized, so it already reads false when the first static constructor of the module
// asks for it.
bool familiesRegistered = false;

}  // namespace

// The families register before this definition does, so their numbers do not depend on which
// static object happens to construct first.
hxEventDef::hxEventDef(const char* name_, const char* format_, char returnType)
    : hxEventDef(FAMILY_EVENT, name_, format_, returnType) {
    RegisterFamilies();
    Register();
}

// Gives the definition its number, or holds an error. Definitions of the same name, format and
// return type share one number, and the table keeps the first of them.
void hxEventDef::Register() const {
    if (layoutFault == LAYOUT_TOO_MANY_ARGS) {
        HoldError("hxEventDef::hxEventDef : Too many args for '%s' event.", name);
        return;
    }
    if (layoutFault == LAYOUT_BAD_LETTER) {
        HoldError("hxEventDef::hxEventDef : Invalid arg format '%s' string for '%s' event.", format, name);
        return;
    }

    // Takes the next free index unless the loop finds the name. With 3 definitions registered, a
    // new name gets 3; a matching repeat of the name at index 1 gets 1 and the count stays 3.
    eventNumber = eventDefCount;
    for (int i = 0; i < eventDefCount; i++) {
        const hxEventDef* other = eventDefs[i];
        if (hxStr::Compare(name, other->name) != 0) continue;
        if (hxStr::Compare(format, other->format) != 0) {
            HoldError("hxEvent '%s' defined twice with same name but differing format strings ('%s'!='%s').", name,
                      format, other->format);
            return;
        }
        if (returnLetter != other->returnLetter) {
            HoldError("hxEvent '%s' defined twice with same name but differing return types ('%c'!='%c').", name,
                      static_cast<char>(returnLetter), static_cast<char>(other->returnLetter));
            return;
        }
        eventNumber = other->eventNumber;
        return;
    }
    // Tested after the search for the name, so a matching repeat still succeeds when the table is
    // full.
    if (eventDefCount >= MAX_EVENTS) {
        HoldError("numEventDefs >= MAX_EVENTS");
        return;
    }
    eventDefs[eventDefCount++] = this;
}

// Enters the family definitions once, in the order of eventFamilyOrder, which fixes their numbers.
// The queries below call it too, so they see the families even during static construction.
void hxEventDef::RegisterFamilies() {
    if (familiesRegistered) return;
    familiesRegistered = true;
    for (int32_t f = 0; f < eventFamilyCount; f++) {
        const hxEventFamily* family = eventFamilyOrder[f];
        for (int32_t i = 0; i < family->count; i++) family->defs[i]->Register();
    }
}

int hxEventDef::EventCount() {
    RegisterFamilies();
    return eventDefCount;
}

// A number outside the registered range gives null.
const hxEventDef* hxEventDef::EventAt(int number) {
    RegisterFamilies();
    return number >= 0 && number < eventDefCount ? eventDefs[number] : nullptr;
}

// Linear search by name, null when there is none. Restore relies on that null to recognize an
// event that is no longer defined.
const hxEventDef* hxEventDef::FindEvent(const char* name) {
    RegisterFamilies();
    for (int i = 0; i < eventDefCount; i++) {
        if (hxStr::Compare(eventDefs[i]->name, name) == 0) return eventDefs[i];
    }
    return nullptr;
}

// Null means that no registration has failed; otherwise the text lives in the static buffer.
const char* hxEventDef::HeldError() { return eventError ? eventErrorText : nullptr; }

namespace {
// The registry is complete once the module has loaded.
const struct hxFamilyRegistration {
    hxFamilyRegistration() { hxEventDef::RegisterFamilies(); }
} familyRegistration;
}  // namespace

// ---- The pool and the queue -------------------------------------------------------------------

namespace {

// The fixed supply of events. An event moves between freeEvents and eventQueue through its single
// link, so it is on one of them at most.
hxEvent eventPool[MAX_EVENTS];
hxLinkNode<hxEvent> freeEvents;
// Kept in ascending order of time, and in order of posting among equal times. ServiceEvents stops
// at the first event not yet due and so depends on this order.
hxLinkNode<hxEvent> eventQueue;
bool eventsInitialized = false;
// The last queued event of each due time (by its low bits), so that events of a time already in
// the queue go in without a walk. A hint is used only while it is queued with that time.
hxEvent* lastAtTime[256];
// Constructed on first use. It serves argument blocks larger than LOCAL_ARG_BYTES; smaller ones
// sit in the event itself.
hxBlockHeap<uint8_t, 16 * 1024, 256>& ArgHeap() {
    static hxBlockHeap<uint8_t, 16 * 1024, 256> heap;
    return heap;
}

// Field by field, in the order of the record; pointers as a 0/1 word.
class hxTraceWriter {
public:
    explicit hxTraceWriter(uint8_t* out_) : out(out_) {}
    void Int(int32_t v) { Put(&v); }
    void Float(float v) { Put(&v); }
    void Vec(const hxVec3& v) {
        Float(v.x);
        Float(v.y);
        Float(v.z);
    }

private:
    // Copies bytes rather than assigning through a typed pointer, because the record starts one
    // byte into its slot and is not aligned. The caller provides the room; nothing is checked
    // here.
    void Put(const void* v) {
        memcpy(out, v, 4);
        out += 4;
    }
    uint8_t* out;
};

// The counterpart of hxTraceWriter. The record carries no field names, so reads must follow the
// order of StoreTrace exactly.
class hxTraceReader {
public:
    explicit hxTraceReader(const uint8_t* in_) : in(in_) {}
    int32_t Int() {
        int32_t v;
        Get(&v);
        return v;
    }
    float Float() {
        float v;
        Get(&v);
        return v;
    }
    hxVec3 Vec() {
        // Read into named locals because C++ leaves the evaluation order of constructor arguments
        // open; three Float() calls inside the parentheses could swap the components.
        const float x = Float();
        const float y = Float();
        const float z = Float();
        return hxVec3(x, y, z);
    }

private:
    void Get(void* v) {
        memcpy(v, in, 4);
        in += 4;
    }
    const uint8_t* in;
};

// Slot layout: one presence byte, the record, then the material name. The record is 29 words of 4
// bytes, 116 in all: 13 for fraction, end position and orientation, 16 for the contact. A null
// trace writes nothing and relies on Alloc having zeroed the slot, so its presence byte stays 0.
void StoreTrace(uint8_t* slot, const hxTrace* trace) {
    if (trace == nullptr) return;
    slot[0] = 1;
    hxTraceWriter w(slot + 1);
    w.Float(trace->fraction);
    w.Vec(trace->endPosition);
    for (int i = 0; i < 3; i++) w.Vec(trace->endOrientation[i]);
    const hxContactInfo& c = trace->contact;
    w.Int(c.kind);
    w.Vec(c.point);
    w.Vec(c.normal);
    w.Float(c.dist);
    w.Float(c.separation);
    w.Int(c.contents);
    // Only the presence of a material goes into the record; the name behind the record identifies
    // it.
    w.Int(c.material != nullptr ? 1 : 0);
    w.Int(c.modelPart);
    w.Int(c.trmPart);
    w.Int(c.entityNumber);
    w.Int(c.clipId);
    w.Int(0);   // the material type is found again from the material, never kept as an address
    if (c.material != nullptr) {
        hxStr::Copynz(reinterpret_cast<char*>(slot + 1 + EVENT_TRACE_RECORD_BYTES), c.material->GetName(),
                      MAX_EVENT_STRING_LEN);
    }
}

// Back into an aligned record; a material is found by its stored name.
void LoadTrace(const uint8_t* slot, hxTrace& trace) {
    // Skips the presence byte, which ServiceEvents has already tested.
    hxTraceReader r(slot + 1);
    trace.fraction = r.Float();
    trace.endPosition = r.Vec();
    for (int i = 0; i < 3; i++) trace.endOrientation[i] = r.Vec();
    hxContactInfo& c = trace.contact;
    c.kind = static_cast<hxContactKind>(r.Int());
    c.point = r.Vec();
    c.normal = r.Vec();
    c.dist = r.Float();
    c.separation = r.Float();
    c.contents = r.Int();
    const bool hasMaterial = r.Int() != 0;
    c.modelPart = r.Int();
    c.trmPart = r.Int();
    c.entityNumber = r.Int();
    c.clipId = r.Int();
    // Consumes the zero word that StoreTrace writes last, keeping reads and writes paired.
    r.Int();
    c.materialType = nullptr;
    c.material = nullptr;
    if (hasMaterial && declManager != nullptr) {
        char name[MAX_EVENT_STRING_LEN];
        memcpy(name, slot + 1 + EVENT_TRACE_RECORD_BYTES, sizeof(name));
        // Ends the string whatever the last stored byte holds, so the lookup cannot run past the
        // buffer.
        name[sizeof(name) - 1] = '\0';
        c.material = declManager->FindMaterial(name, true);
    }
}

// Decides whether an argument of the given kind may fill a format letter. A known entity 'e' may
// go where 'E' allows null, but not the reverse. Integer 0 passes as a null entity, while 5 is
// refused. For a trace, 0 passes only with traceFromZero, which Alloc sets and CopyArgs does not.
bool KindAccepted(int32_t kind, const hxArgCell& cell, char letter, bool traceFromZero) {
    if (kind == letter) return true;
    if (letter == 'E' && kind == 'e') return true;
    if (kind == 'd' && cell.i == 0 && (letter == 'E' || letter == 'e' || (traceFromZero && letter == 't'))) return true;
    return false;
}

// A pointer argument; the integer 0 stands for none.
const void* PointerOf(const hxTaggedArg& arg) { return arg.kind == 'd' ? nullptr : arg.cell.p; }

}  // namespace

// List walks get from a node back to its event through Owner(), so the link must know its event
// from the start.
hxEvent::hxEvent() { link.SetOwner(this); }

// At unload the argument heap releases its chunks itself.
hxEvent::~hxEvent() {
    args = nullptr;
    link.Remove();
}

bool hxEvent::IsInitialized() { return eventsInitialized; }

void hxEvent::Init() {
    gameLocal.Printf("Initializing event system\n");
    // Definition faults found while the module loaded are reported here, before anything is set
    // up.
    if (const char* held = hxEventDef::HeldError()) {
        gameLocal.Error("%s", held);
        return;
    }
    // A repeated Init drops the pending events but keeps the argument heap as it is.
    if (eventsInitialized) {
        gameLocal.Printf("...already initialized\n");
        ClearEventList();
        return;
    }
    ClearEventList();
    ArgHeap().Init();
    gameLocal.Printf("...%i event definitions\n", hxEventDef::EventCount());
    eventsInitialized = true;
}

void hxEvent::Shutdown() {
    gameLocal.Printf("Shutdown event system\n");
    if (!eventsInitialized) {
        gameLocal.Printf("...not started\n");
        return;
    }
    // Events return their blocks while the heap still exists; the heap must not shut down first.
    ClearEventList();
    ArgHeap().Shutdown();
    eventsInitialized = false;
}

// Free tells the two sources apart by comparing args with localArgs, so args must not be pointed
// anywhere else. A block of exactly LOCAL_ARG_BYTES still fits in the event.
void hxEvent::TakeArgs(int size) {
    args = size <= LOCAL_ARG_BYTES ? localArgs : ArgHeap().Alloc(size);
}

// Returns an event to the pool from whatever state it is in. It may still be linked in the queue,
// as when CancelEvents calls this, or already detached, as after delivery.
void hxEvent::Free() {
    if (args != nullptr) {
        if (args != localArgs) ArgHeap().Free(args);
        args = nullptr;
    }
    definition = nullptr;
    time = 0;
    target = nullptr;
    targetType = nullptr;
    // This also retires a hint in lastAtTime that points here, since Schedule ignores hints whose
    // event is not queued.
    queued = false;
    link.SetOwner(this);
    link.AddToEnd(freeEvents);
}

// Empties both lists and then frees the whole pool, which rebuilds the free list and releases the
// argument blocks. The entries of lastAtTime may stay, because their events are no longer marked
// queued.
void hxEvent::ClearEventList() {
    freeEvents.Clear();
    eventQueue.Clear();
    for (hxEvent& e : eventPool) e.Free();
}

// Takes a free event and packs the arguments into its block. The result is on neither list and has
// no target or time until Schedule supplies them. A refusal gives null.
hxEvent* hxEvent::Alloc(const hxEventDef* event, int numArgs, const hxTaggedArg* tagged) {
    if (!freeEvents.InList()) {
        DumpEventList();
        gameLocal.Error("hxEvent::Alloc : No more free events for '%s' event.", event->GetName());
        return nullptr;
    }
    hxEvent* ev = freeEvents.First();
    ev->link.Remove();
    ev->definition = event;

    // A refused post gives its event back before the error, which may not return.
    if (numArgs != event->GetNumArgs()) {
        ev->Free();
        gameLocal.Error("hxEvent::Alloc : Wrong number of args for '%s' event.", event->GetName());
        return nullptr;
    }
    if (event->GetArgSize() != 0) {
        ev->TakeArgs(event->GetArgSize());
        // The zeros are meaningful: a null vector arrives as 0 0 0, a null string as empty and a
        // null trace as a slot whose presence byte is 0.
        memset(ev->args, 0, static_cast<size_t>(event->GetArgSize()));
    }

    const char* format = event->GetArgFormat();
    for (int i = 0; i < numArgs; i++) {
        const hxTaggedArg& arg = tagged[i];
        const char letter = format[i];
        if (!KindAccepted(arg.kind, arg.cell, letter, true)) {
            ev->Free();
            gameLocal.Error("hxEvent::Alloc : Wrong type passed in for arg # %d on '%s' event.", i, event->GetName());
            return nullptr;
        }
        uint8_t* slot = ev->args + event->GetArgOffset(i);
        switch (letter) {
            case 'e':
            case 'E': {
                const auto* entity = static_cast<const hxEntity*>(PointerOf(arg));
                // A null for 'e' only warns here; the event is still posted, and ServiceEvents
                // warns again on delivery.
                if (entity == nullptr && letter == 'e') {
                    gameLocal.Warning("hxEvent::Alloc : NULL entity passed in to event function that expects a "
                                      "non-NULL pointer on arg # %d on '%s' event.",
                                      i, event->GetName());
                }
                // Stores the spawn id, not the address, so the entity is looked up afresh on
                // delivery and may be gone by then.
                const int32_t handle = hxEntityHandle(entity).GetSpawnId();
                memcpy(slot, &handle, 4);
                break;
            }
            case 'd':
                memcpy(slot, &arg.cell.i, 4);
                break;
            case 'f':
                memcpy(slot, &arg.cell.f, 4);
                break;
            case 'v':
                if (const auto* v = static_cast<const hxVec3*>(PointerOf(arg))) {
                    const float xyz[3] = {v->x, v->y, v->z};
                    memcpy(slot, xyz, 12);
                }
                break;
            case 's':
                if (const auto* text = static_cast<const char*>(PointerOf(arg))) {
                    // The text is copied, so the caller's string need not outlive the post. Longer
                    // text is cut to the fixed slot size.
                    hxStr::Copynz(reinterpret_cast<char*>(slot), text, MAX_EVENT_STRING_LEN);
                }
                break;
            case 't':
                StoreTrace(slot, static_cast<const hxTrace*>(PointerOf(arg)));
                break;
            default:
                ev->Free();
                gameLocal.Error("hxEvent::Alloc : Invalid arg format '%s' string for '%s' event.", format,
                                event->GetName());
                return nullptr;
        }
    }
    return ev;
}

// Prepares arguments without queueing. Pointer cells refer to the caller's own data, so they are
// good only as long as that data is; vectors, strings and traces are not copied.
bool hxEvent::CopyArgs(const hxEventDef* event, int numArgs, const hxTaggedArg* tagged,
                       hxArgCell cells[D_EVENT_MAXARGS]) {
    // The second test keeps the loop within the cells array.
    if (numArgs != event->GetNumArgs() || numArgs > D_EVENT_MAXARGS) {
        gameLocal.Error("hxEvent::CopyArgs : Wrong number of args for '%s' event.", event->GetName());
        return false;
    }
    const char* format = event->GetArgFormat();
    for (int i = 0; i < numArgs; i++) {
        if (!KindAccepted(tagged[i].kind, tagged[i].cell, format[i], false)) {
            gameLocal.Error("hxEvent::Alloc : Wrong type passed in for arg # %d on '%s' event.", i, event->GetName());
            return false;
        }
        // A number is copied as the 4 bytes it was stored as, so the handler's read of it is
        // served from that store rather than waiting on a wider copy.
        if (format[i] == 'd' || format[i] == 'f') {
            cells[i].i = tagged[i].cell.i;
        } else if (tagged[i].kind == 'd') {
            cells[i].p = nullptr;   // the integer 0 standing for an entity arrives as a null pointer
        } else {
            cells[i].p = tagged[i].cell.p;
        }
    }
    return true;
}

// Places an event in the queue for the current game time plus delay. Among events due at the same
// time, the new one goes last, so they run in the order they were posted.
void hxEvent::Schedule(hxClass* object, const hxClassType* type, int delay) {
    if (!eventsInitialized) return;
    target = object;
    targetType = type;
    // Added as unsigned because signed overflow is undefined in C++.
    time = static_cast<int32_t>(static_cast<uint32_t>(gameLocal.gameTime) + static_cast<uint32_t>(delay));
    // An event that is already queued leaves its old place first. Clearing queued also keeps it
    // from serving as its own hint below.
    link.Remove();
    queued = false;
    // Times 1000 and 1256 both fall on entry 232, so the time itself is compared before the hint
    // is trusted. The unsigned cast keeps the index within 0 to 255 for negative times too.
    hxEvent*& slot = lastAtTime[static_cast<uint32_t>(time) & 255u];
    hxLinkNode<hxEvent>* node;
    if (slot != nullptr && slot->queued && slot->time == time) {
        // Starting at the hint, moves past later neighbours due no later than this event.
        node = &slot->link;
        while (node->Next() != &eventQueue && node->Next()->Owner()->time <= time) node = node->Next();
    } else {
        // From the tail: most events are due after those already queued.
        node = eventQueue.Prev();
        while (node != &eventQueue && node->Owner()->time > time) node = node->Prev();
    }
    // The event goes right after node. With 100, 200, 200 queued, a new 200 follows the second
    // 200; a new 50 walks back to the list head, whose next is the 100, and so becomes first.
    link.InsertBefore(*node->Next());
    queued = true;
    slot = this;
}

// Removes the object's pending events, either those of one definition or, with a null event, those
// of every definition.
void hxEvent::CancelEvents(const hxClass* object, const hxEventDef* event) {
    if (!eventsInitialized) return;
    hxLinkNode<hxEvent>* node = eventQueue.Next();
    while (node != &eventQueue) {
        // Read before the event may be freed, because Free moves the link to the free list and the
        // walk would continue there.
        hxLinkNode<hxEvent>* next = node->Next();
        hxEvent* ev = node->Owner();
        if (ev->target == object && (event == nullptr || ev->definition == event)) ev->Free();
        node = next;
    }
}

// An event whose handler is running no longer counts, since ServiceEvents takes it off the queue
// before the call.
bool hxEvent::EventIsPosted(const hxClass* object, const hxEventDef* event) {
    if (!eventsInitialized) return false;
    for (hxLinkNode<hxEvent>* node = eventQueue.Next(); node != &eventQueue; node = node->Next()) {
        const hxEvent* ev = node->Owner();
        if (ev->target == object && ev->definition == event) return true;
    }
    return false;
}

// Delivers events until the first one not yet due. The head is fetched anew each round because a
// handler may post or cancel events; one posted without delay runs within this same call.
void hxEvent::ServiceEvents() {
    int serviced = 0;
    while (eventQueue.InList()) {
        hxEvent* ev = eventQueue.First();
        // An event due exactly now is delivered.
        if (ev->time > gameLocal.gameTime) return;

        const hxEventDef* event = ev->definition;
        const char* format = event->GetArgFormat();
        hxArgCell cells[D_EVENT_MAXARGS] = {};
        // Slots sit unaligned in the block: vectors and traces are copied out for the handler.
        hxVec3 vectors[D_EVENT_MAXARGS];
        // These and the vectors last for one round of the loop, so a handler must copy what it
        // wants to keep.
        hxTrace traces[D_EVENT_MAXARGS];
        bool refused = false;
        for (int i = 0; i < event->GetNumArgs() && !refused; i++) {
            const uint8_t* slot = ev->args + event->GetArgOffset(i);
            switch (format[i]) {
                case 'e':
                case 'E': {
                    int32_t spawnId = 0;
                    memcpy(&spawnId, slot, 4);
                    hxEntityHandle handle;
                    handle.SetSpawnId(spawnId);
                    // Id 0 stands for no entity and skips the lookup.
                    hxEntity* entity = spawnId != 0 ? handle.GetEntity() : nullptr;
                    if (entity == nullptr && format[i] == 'e') {
                        gameLocal.Warning("hxEvent::ServiceEvents : NULL entity passed in to event function that "
                                          "expects a non-NULL pointer on arg # %d on '%s' event.",
                                          i, event->GetName());
                    }
                    cells[i].p = entity;
                    break;
                }
                case 'd':
                    memcpy(&cells[i].i, slot, 4);
                    break;
                case 'f':
                    memcpy(&cells[i].f, slot, 4);
                    break;
                case 'v': {
                    float xyz[3];
                    memcpy(xyz, slot, 12);
                    vectors[i].Set(xyz[0], xyz[1], xyz[2]);
                    cells[i].p = &vectors[i];
                    break;
                }
                case 's':
                    // Points straight into the argument block, which is why the event is freed
                    // only after the handler returns.
                    cells[i].p = slot;
                    break;
                case 't':
                    if (slot[0] == 0) {
                        cells[i].p = nullptr;
                    } else {
                        LoadTrace(slot, traces[i]);
                        cells[i].p = &traces[i];
                    }
                    break;
                default:
                    refused = true;
                    break;
            }
        }

        // Unlinked before the handler runs: if the handler cancels its object's events, this one
        // must not be freed while its arguments are in use.
        ev->link.Remove();
        ev->queued = false;
        hxClass* object = ev->target;
        if (refused) {
            ev->Free();
            gameLocal.Error("hxEvent::ServiceEvents : Invalid arg format '%s' string for '%s' event.", format,
                            event->GetName());
            return;
        }
        // An event without a target is dropped without a message.
        if (object != nullptr) object->ProcessEventWithArgBuffer(event, cells);
        ev->Free();

        serviced++;
        // Counts deliveries within one call, which stops handlers that keep reposting events
        // without delay. The error comes after delivery number MAX_EVENTSPERFRAME + 1.
        if (serviced > MAX_EVENTSPERFRAME) {
            gameLocal.Error("Event overflow.  Possible infinite loop in script.");
            return;
        }
    }
}

int hxEvent::NumQueued() { return eventQueue.Num(); }

// Appends the queue to a text file; Alloc calls it when the pool runs out. If the file cannot be
// opened, it does nothing.
void hxEvent::DumpEventList() {
    if (fileSystem == nullptr) return;
    hxFile* file = fileSystem->OpenFileAppend("hxEvents.txt", false, "fs_basepath");
    if (file == nullptr) return;
    file->Printf("Num Events = %d\n", NumQueued());
    int position = 1;
    for (hxLinkNode<hxEvent>* node = eventQueue.Next(); node != &eventQueue; node = node->Next(), position++) {
        const hxEvent* ev = node->Owner();
        file->Printf("%d. %d - %s - %s - %s\n", position, ev->time, ev->definition->GetName(),
                     ev->targetType != nullptr ? ev->targetType->className : "",
                     ev->target != nullptr ? ev->target->GetClassname() : "");
    }
    file->Printf("\n\n");
    fileSystem->CloseFile(file);
}

// Writes the events in queue order, which lets Restore append them without sorting. Definitions
// and classes go by name, since addresses do not carry over to another run.
void hxEvent::Save(hxSaveGame* savefile) {
    savefile->WriteInt(NumQueued());
    for (hxLinkNode<hxEvent>* node = eventQueue.Next(); node != &eventQueue; node = node->Next()) {
        const hxEvent* ev = node->Owner();
        savefile->WriteInt(ev->time);
        savefile->WriteString(ev->definition->GetName());
        savefile->WriteString(ev->targetType->className);
        savefile->WriteObject(ev->target);
        // Stored so that Restore can notice a definition whose argument layout has changed size.
        savefile->WriteInt(ev->definition->GetArgSize());
        if (ev->definition->GetArgSize() > 0) savefile->Write(ev->args, ev->definition->GetArgSize());
    }
}

// Rebuilds the queue by reading the fields in the order Save wrote them. Each step checks for
// failure before its value is used.
void hxEvent::Restore(hxRestoreGame* savefile) {
    int32_t num = 0;
    savefile->ReadInt(num);
    hxStr name;
    hxStr className;
    for (int i = 0; i < num && !savefile->Failed(); i++) {
        if (!freeEvents.InList()) {
            gameLocal.Error("hxEvent::Restore : No more free events");
            return;
        }
        hxEvent* ev = freeEvents.First();
        // Queued before its fields are read, so the cleanup at the end also finds an event that
        // was only partly read.
        ev->link.AddToEnd(eventQueue);
        // No hint is recorded in lastAtTime; a later Schedule for the same time finds its place
        // from the tail.
        ev->queued = true;

        savefile->ReadInt(ev->time);
        savefile->ReadString(name);
        if (savefile->Failed()) break;
        ev->definition = hxEventDef::FindEvent(name.Text());
        if (ev->definition == nullptr) {
            savefile->Error("hxEvent::Restore: unknown event '%s'", name.Text());
            break;
        }
        savefile->ReadString(className);
        if (savefile->Failed()) break;
        ev->targetType = hxClass::GetClass(className.Text());
        if (ev->targetType == nullptr) {
            savefile->Error("hxEvent::Restore: unknown class '%s' on event '%s'", className.Text(), name.Text());
            break;
        }
        savefile->ReadObject(ev->target);
        int32_t size = 0;
        savefile->ReadInt(size);
        if (savefile->Failed()) break;
        // The block is raw bytes addressed by the definition's offsets, so a block of another size
        // would be read at the wrong places.
        if (size != ev->definition->GetArgSize()) {
            savefile->Error("hxEvent::Restore: arg size (%d) doesn't match saved arg size(%d) on event '%s'",
                            ev->definition->GetArgSize(), size, name.Text());
            break;
        }
        if (size > 0) {
            ev->TakeArgs(size);
            savefile->Read(ev->args, size);
        }
    }
    // A restore that stopped keeps nothing half-read in the queue.
    if (savefile->Failed()) {
        // Events that were read completely are freed as well, so a failed restore leaves the queue
        // empty.
        hxLinkNode<hxEvent>* node = eventQueue.Next();
        while (node != &eventQueue) {
            hxLinkNode<hxEvent>* next = node->Next();
            node->Owner()->Free();
            node = next;
        }
    }
}
