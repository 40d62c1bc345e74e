// The type records and their registry: the class tree and its depth-first numbers, the handler
// slots, creation by name, the spawn chain, object memory counts, and event posting and
// processing on objects.
#include "matchmod/script/Class.h"

#include "baselib/containers/CmdArgs.h"
#include "baselib/containers/HashIndex.h"
#include "baselib/containers/List.h"
#include "baselib/heap/Heap.h"
#include "baselib/text/Str.h"
#include "framework/Common.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/EventFamilies.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/script/Program.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

// Constant-initialised, so records of any source file may register before this file's statics.
hxClassType* typeList = nullptr;
// Decides how GetClass and TypeByNumber search: the sorted arrays while it is true, the linked
// list of records before Init and after Shutdown.
bool initialized = false;
// The root node stands for no type itself. Records without a superclass hang directly below it,
// which is why the numbering in Init starts at its first child.
hxHierarchy<hxClassType> classTree;
// The bytes ever allocated for handler arrays: it only grows, so a module that rebuilds its
// hierarchy often (each test fixture does) wraps it, as a 32-bit count does.
uint32_t eventHandlerBytes = 0;
// Counts the header in front of each object as well as the object, and goes down again on delete,
// unlike the handler byte count.
int32_t objectBytes = 0;
int32_t objectCount = 0;
// Looked up once in Init so that the trigger trace can compare pointers instead of names on each
// event.
const hxEventDef* activateEvent = nullptr;

// The state-function indexes of the types, dropped when the types shut down.
void ForgetStateIndexes();

// A static inside a function is built on first use, so the list exists whichever source file's
// initialisers run first. The same holds for the list by number below.
hxList<hxClassType*>& TypesByName() {
    static hxList<hxClassType*> list;
    return list;
}

hxList<hxClassType*>& TypesByNumber() {
    static hxList<hxClassType*> list;
    return list;
}

// The letter a handler parameter takes for a format letter.
char HandlerLetter(char formatLetter) { return formatLetter == 'E' ? 'e' : formatLetter; }

// Both strings must agree letter by letter and end together. Format "Ef" fits the letters "ef",
// because 'E' is taken as 'e'; format "d" does not fit "df", because one string ends while the
// other still has a letter.
bool HandlerMatches(const hxEventCallback& entry) {
    const char* format = entry.event->GetArgFormat();
    const char* letters = entry.letters;
    size_t i = 0;
    for (; format[i] != '\0' && letters[i] != '\0'; i++) {
        if (HandlerLetter(format[i]) != letters[i]) return false;
    }
    return format[i] == '\0' && letters[i] == '\0';
}

}  // namespace

// ---- Type records -----------------------------------------------------------------------------

hxClassType::hxClassType(const char* className_, const char* superclassName_, const hxEventCallback* eventTable_,
                         hxClass* (*create_)(), void (hxClass::*spawn_)(), const hxStateCallback* stateTable_,
                         void (hxClass::*save_)(hxSaveGame*) const, void (hxClass::*restore_)(hxRestoreGame*))
    : className(className_),
      superclassName(superclassName_),
      create(create_),
      spawn(spawn_),
      save(save_),
      restore(restore_),
      stateTable(stateTable_),
      eventTable(eventTable_) {
    // A superclass that registers later adopts this record below.
    for (hxClassType* t = typeList; t != nullptr; t = t->nextByName) {
        // Only records that are already in the list can be found here. If the superclass's record
        // is constructed later, superType stays null until that constructor's second loop fills it
        // in, so the link is made in either order of construction.
        if (superclassName != nullptr && hxStr::Compare(t->className, superclassName) == 0) {
            superType = t;
            break;
        }
    }
    for (hxClassType* t = typeList; t != nullptr; t = t->nextByName) {
        // The root class is left out, so its placeholder superclass name can never link it below
        // another record.
        if (t->superType == nullptr && t->superclassName != nullptr &&
            hxStr::Compare(t->superclassName, className) == 0 && hxStr::Compare(t->className, "hxClass") != 0) {
            t->superType = this;
        }
    }
    // Walking the address of the link instead of the record lets one assignment insert at the
    // head, middle or end. The list stays sorted by the same compare that GetClass uses for its
    // binary search, so the two must change together. Equal names go behind the ones already
    // there.
    hxClassType** insert = &typeList;
    while (*insert != nullptr && hxStr::Compare((*insert)->className, className) <= 0) insert = &(*insert)->nextByName;
    nextByName = *insert;
    *insert = this;
}

// Undoes what the constructor and Prepare did: the handler array goes first, then the tree node,
// the list entry and the links of subclasses that named this record as their superclass.
hxClassType::~hxClassType() {
    Shutdown();
    hierarchyNode.DetachAll();
    for (hxClassType** t = &typeList; *t != nullptr; t = &(*t)->nextByName) {
        if (*t == this) {
            *t = nextByName;
            break;
        }
    }
    for (hxClassType* t = typeList; t != nullptr; t = t->nextByName) {
        if (t->superType == this) t->superType = nullptr;
    }
}

void hxClassType::Shutdown() {
    // A type that added no handlers points at its superclass's array, and deleting that here would
    // free it twice. Setting the pointer to null below also lets a later Prepare build the type
    // again.
    if (ownsEventHandlers) delete[] eventHandlers;
    eventHandlers = nullptr;
    typeNumber = 0;
    lastSubclassNumber = 0;
}

void hxClassType::Prepare() {
    // A set pointer marks the type as prepared. This matters beyond speed: a second pass would
    // count the type twice in its ancestors' lastSubclassNumber.
    if (eventHandlers != nullptr) return;
    // The superclass has to come first, since its tree node becomes the parent and its handler
    // array may be shared below.
    if (superType != nullptr && superType->eventHandlers == nullptr) superType->Prepare();

    hierarchyNode.AttachTo(superType != nullptr ? superType->hierarchyNode : classTree);
    hierarchyNode.SetOwner(this);
    // Until Init adds the type's own number, lastSubclassNumber is a plain count of descendants.
    // Each newly prepared type adds one to its ancestors up to the root.
    for (hxClassType* t = superType; t != nullptr; t = t->superType) t->lastSubclassNumber++;

    // With no events of its own the type would get an identical array, so it borrows the
    // superclass's. ownsEventHandlers is not set on this path.
    if ((eventTable == nullptr || eventTable[0].event == nullptr) && superType != nullptr) {
        eventHandlers = superType->eventHandlers;
        return;
    }

    const int numEvents = hxEventDef::EventCount();
    ownsEventHandlers = true;
    // The trailing parentheses zero the array, so an event that no class in the chain handles
    // keeps a null slot.
    eventHandlers = new hxEventFunc[numEvents > 0 ? numEvents : 1]();
    eventHandlerBytes += static_cast<uint32_t>(numEvents) * static_cast<uint32_t>(sizeof(hxEventFunc));

    // Marks event numbers that already have a handler, so that less derived classes cannot replace
    // them.
    hxList<bool> done;
    done.SetNum(numEvents);
    for (int i = 0; i < numEvents; i++) done[i] = false;
    // Goes from the type up to the root, so the most derived handler wins. If a subclass lists
    // "remove" itself, its entry fills the slot first and the one from hxClass is skipped when the
    // walk gets there.
    for (const hxClassType* t = this; t != nullptr; t = t->superType) {
        if (t->eventTable == nullptr) continue;
        for (const hxEventCallback* entry = t->eventTable; entry->event != nullptr; entry++) {
            const int num = entry->event->GetEventNum();
            // A definition no family registered keeps number 0 and would bind its handler to
            // whatever event holds that number. A repeat of a name shares the first's number.
            const hxEventDef* numbered = hxEventDef::EventAt(num);
            if (numbered == nullptr || std::strcmp(numbered->GetName(), entry->event->GetName()) != 0) {
                common->Error("hxClass::Init : %s's event table names '%s', which no event family registered",
                              t->className, entry->event->GetName());
                return;
            }
            if (num < 0 || num >= numEvents || done[num]) continue;
            // The handler is later called through an untyped array of cells, where a wrong
            // parameter kind would go unnoticed, so the letters are compared here once. Entries
            // that were overridden have already been skipped and are not compared.
            if (!HandlerMatches(*entry)) {
                common->Error("hxClass::Init : the handler of %s for '%s' takes '%s', the event passes '%s'",
                              t->className, entry->event->GetName(), entry->letters, entry->event->GetArgFormat());
                return;
            }
            done[num] = true;
            eventHandlers[num] = entry->function;
        }
    }
}

// ---- The root class ---------------------------------------------------------------------------

const hxStateCallback hxClass::noStates[] = {{nullptr, nullptr}};

// constinit guarantees that these definitions are complete before any dynamic initialiser runs, so
// static type records elsewhere may refer to them.
constinit const hxEventDef EV_PostRestore(FAMILY_EVENT, "<postRestore>");
constinit const hxEventDef EV_Remove(FAMILY_EVENT, "<immediateremove>");
constinit const hxEventDef EV_SafeRemove(FAMILY_EVENT, "remove");

namespace {
const hxEventDef* const classEventList[] = {
    &EV_PostRestore,
    &EV_Remove,
    &EV_SafeRemove,
};
}  // namespace

constinit const hxEventFamily hxClassEvents("hxClass", classEventList);

// The superclass text "NULL" is the one Init accepts without a matching record. Any other name
// that finds no record makes Init report an error.
hxClassType hxClass::Type("hxClass", "NULL", hxClass::eventCallbacks, &hxClass::CreateInstance, &hxClass::Spawn,
                          hxClass::noStates, &hxClass::Save, &hxClass::Restore);

const hxEventCallback hxClass::eventCallbacks[] = {
    hxMakeEventCallback<&hxClass::PostRestore>(&EV_PostRestore),
    hxMakeEventCallback<&hxClass::DeleteInstance>(&EV_Remove),
    hxMakeEventCallback<&hxClass::RemoveLater>(&EV_SafeRemove),
    {nullptr, nullptr, nullptr},
};

// Fills the create slot of the root record, so asking for this class by name ends in an error and
// a null result instead of an object.
hxClass* hxClass::CreateInstance() {
    gameLocal.Error("Cannot instanciate abstract class %s.", "hxClass");
    return nullptr;
}

// Events still queued for this object would otherwise reach it after its memory is gone.
hxClass::~hxClass() { hxEvent::CancelEvents(this); }

void hxClass::EnumDebugValues(void (*)(const char*, const char*, const char*, void*), void*) const {}

// The object no longer exists when this returns, so whoever processes this event on it must not
// touch it afterwards.
void hxClass::DeleteInstance() { delete this; }

// Posts the deleting event instead of deleting here, so the code that asked for the removal can
// finish its work on the object first.
void hxClass::RemoveLater() { PostEventAfterMs(&EV_Remove, 0); }

// ---- Object memory ----------------------------------------------------------------------------

void* hxClass::operator new(size_t size) {
    // The block's full size is written in front of the object, because operator delete receives
    // only the pointer and needs that size to lower the count. A 100-byte object adds 100 plus the
    // header size to objectBytes, and the caller gets the address just past the header.
    const size_t total = size + CLASS_ALLOC_HEADER_BYTES;
    auto* block = static_cast<uint8_t*>(MemoryAlloc(total, 0));
    const int32_t word = static_cast<int32_t>(total);
    memcpy(block, &word, sizeof(word));
    objectBytes += word;
    objectCount++;
    return block + CLASS_ALLOC_HEADER_BYTES;
}

// A whole array is one block with one header and counts as a single object.
void* hxClass::operator new[](size_t size) { return operator new(size); }

void hxClass::operator delete(void* ptr) {
    if (ptr == nullptr) return;
    // Steps back to the start of the block. Both directions must use the same header size, or the
    // size read and the address freed would be wrong.
    uint8_t* block = static_cast<uint8_t*>(ptr) - CLASS_ALLOC_HEADER_BYTES;
    int32_t word = 0;
    memcpy(&word, block, sizeof(word));
    objectBytes -= word;
    objectCount--;
    MemoryFree(block);
}

void hxClass::operator delete[](void* ptr) { operator delete(ptr); }

// ---- Spawning ---------------------------------------------------------------------------------

namespace {

// Runs the chain up to type and hands back the spawn function it ended with.
void (hxClass::*SpawnChain(hxClass* object, const hxClassType* type))() {
    // Superclasses run first, so a class's spawn function can rely on what its base has set up.
    if (type->superType != nullptr) {
        auto super = SpawnChain(object, type->superType);
        // A class that declares no spawn function of its own carries its superclass's pointer, and
        // running it again would spawn the object twice. With a base, a class A that has its own
        // function and a class B that inherits A's, the calls are the base's, then A's once; B
        // only passes the pointer on.
        if (super == type->spawn) return type->spawn;
    }
    if (type->spawn != nullptr) (object->*type->spawn)();
    return type->spawn;
}

}  // namespace

void hxClass::CallSpawn() { SpawnChain(this, GetClassType()); }

// ---- The registry -----------------------------------------------------------------------------

void hxClass::Init() {
    gameLocal.Printf("Initializing class hierarchy\n");
    if (initialized) {
        gameLocal.Printf("...already initialized\n");
        return;
    }

    for (hxClassType* t = typeList; t != nullptr; t = t->nextByName) {
        // Checked before the type is prepared, since it would otherwise be attached at the top of
        // the tree as if it had no superclass.
        if (t->superType == nullptr && t->superclassName != nullptr && hxStr::Compare(t->superclassName, "NULL") != 0) {
            common->Error("Superclass %s of %s was never registered!", t->superclassName, t->className);
            return;
        }
        // Types reached earlier as somebody's superclass are already prepared.
        if (t->eventHandlers != nullptr) continue;
        t->Prepare();
    }

    int num = 0;
    // Numbering in preorder gives a type and its descendants one unbroken range, from typeNumber
    // to lastSubclassNumber. Say the root has the children A and B, and A has the child A1.
    // Visited as root, A, A1, B they get 0, 1, 2, 3. The counts 3, 1, 0, 0 from Prepare then
    // become the range ends 3, 2, 2, 3.
    for (hxHierarchy<hxClassType>* node = classTree.FirstChild(); node != nullptr; node = node->NextInPreorder()) {
        hxClassType* t = node->Owner();
        t->typeNumber = num;
        t->lastSubclassNumber += num;
        num++;
    }

    hxList<hxClassType*>& byName = TypesByName();
    hxList<hxClassType*>& byNumber = TypesByNumber();
    byName.SetGranularity(1);
    byNumber.SetGranularity(1);
    if (num == 0) {
        byName.Clear();
        byNumber.Clear();
    } else {
        byName.SetNum(num);
        byNumber.SetNum(num);
    }
    int j = 0;
    // The linked list is already sorted, so copying it in order gives GetClass an array it can
    // halve. The second array holds the same records at the index of their number.
    for (hxClassType* t = typeList; t != nullptr && j < num; t = t->nextByName) {
        byName[j++] = t;
        if (t->typeNumber >= 0 && t->typeNumber < num) byNumber[t->typeNumber] = t;
    }

    activateEvent = hxEventDef::FindEvent("activate");
    initialized = true;
    gameLocal.Printf("...%i classes, %i bytes for event callbacks\n", num, static_cast<int32_t>(eventHandlerBytes));
}

void hxClass::Shutdown() {
    // Only the derived data goes. The records stay in the linked list with null handler pointers,
    // so Init can run again and build everything anew.
    for (hxClassType* t = typeList; t != nullptr; t = t->nextByName) t->Shutdown();
    TypesByName().Clear();
    TypesByNumber().Clear();
    ForgetStateIndexes();
    initialized = false;
}

bool hxClass::IsInitialized() { return initialized; }
// Gives 0 before Init and after Shutdown, as the array is empty then even though records are
// registered.
int hxClass::NumTypes() { return TypesByName().Num(); }
int hxClass::EventHandlerBytes() { return static_cast<int32_t>(eventHandlerBytes); }
int hxClass::ObjectBytes() { return objectBytes; }
int hxClass::ObjectCount() { return objectCount; }

hxClassType* hxClass::GetClass(const char* name) {
    // A binary search over the sorted array. With five names and the wanted one at index 3, the
    // first probe is 2, low becomes 3 and the next probe hits.
    if (initialized) {
        const hxList<hxClassType*>& byName = TypesByName();
        int low = 0;
        int high = byName.Num() - 1;
        while (low <= high) {
            const int middle = (low + high) / 2;
            const int order = hxStr::Compare(byName[middle]->className, name);
            if (order == 0) return byName[middle];
            if (order > 0) {
                high = middle - 1;
            } else {
                low = middle + 1;
            }
        }
        return nullptr;
    }
    // Without the array the records are compared one after another, so a class can be found by
    // name even while the registry is down.
    for (hxClassType* t = typeList; t != nullptr; t = t->nextByName) {
        if (hxStr::Compare(t->className, name) == 0) return t;
    }
    return nullptr;
}

hxClassType* hxClass::TypeByNumber(int typeNumber) {
    if (initialized) {
        const hxList<hxClassType*>& byNumber = TypesByNumber();
        // Numbers outside the array give null, so a number from elsewhere may be passed in
        // unchecked.
        return typeNumber >= 0 && typeNumber < byNumber.Num() ? byNumber[typeNumber] : nullptr;
    }
    // Shutdown sets the numbers back to 0, so a type is identified by its number only between Init
    // and Shutdown.
    for (hxClassType* t = typeList; t != nullptr; t = t->nextByName) {
        if (t->typeNumber == typeNumber) return t;
    }
    return nullptr;
}

hxClass* hxClass::CreateInstanceByName(const char* name) {
    const hxClassType* type = GetClass(name);
    // Null covers both an unknown name and a type without a create function; callers cannot tell
    // them apart from the result.
    return type != nullptr && type->create != nullptr ? type->create() : nullptr;
}

void hxClass::ListClassesCommand(const hxCmdArgs&) {
    gameLocal.Printf("%-24s %-24s %-6s %-6s\n", "Classname", "Superclass", "Type", "Subclasses");
    gameLocal.Printf("----------------------------------------------------------------------\n");
    const hxList<hxClassType*>& byName = TypesByName();
    for (int i = 0; i < byName.Num(); i++) {
        const hxClassType* t = byName[i];
        // The difference is the number of descendants, direct or not: a type numbered 1 whose
        // range ends at 2 shows 1.
        gameLocal.Printf("%-24s %-24s %6d %6d\n", t->className, t->superclassName, t->typeNumber,
                         t->lastSubclassNumber - t->typeNumber);
    }
    gameLocal.Printf("...%d classes", byName.Num());
}

void hxClass::DisplayInfoCommand(const hxCmdArgs&) {
    gameLocal.Printf("Class memory status: %i bytes allocated in %i objects\n", objectBytes, objectCount);
}

// ---- Posting and processing events ------------------------------------------------------------

int hxClass::SecondsToMs(float seconds) {
    float ms = seconds * 1000.0f;
    // The largest floats on either side that an int32 holds.
    constexpr float kMax = 2147483520.0f;
    // This bound is exactly the smallest int32. On the other side 2147483647 has no float of its
    // own and would round up to 2147483648, which no longer fits, so the upper bound is the next
    // float below.
    constexpr float kMin = -2147483648.0f;
    // NaN fails both comparisons below and would reach the cast, whose result is undefined for it.
    if (std::isnan(ms)) return 0;
    // 3,000,000 seconds would be 3,000,000,000 ms and is held at 2147483520, a little under 25
    // days.
    if (ms > kMax) ms = kMax;
    if (ms < kMin) ms = kMin;
    // Rounds to the nearest millisecond, with halves going to the even number in the default
    // rounding mode: 0.0625 s is 62.5 ms and gives 62, 0.1875 s is 187.5 ms and gives 188.
    return static_cast<int>(std::nearbyint(ms));
}

bool hxClass::PostEventArgs(const hxEventDef* event, int delayMs, int numArgs, const hxTaggedArg* args) {
    // False means that the event was not accepted: the queue is not up, the class has no handler,
    // or no queue entry could be had.
    if (!hxEvent::IsInitialized()) return false;
    const hxClassType* type = GetClassType();
    if (!type->RespondsTo(*event)) return false;
    // On a client, events for objects that are not client-side are dropped, except for threads and
    // during startup or restart. The result is still true, so true does not prove that the event
    // was queued.
    if (!IsClientSideObject() && gameLocal.isClient && gameLocal.gameState != GAMESTATE_STARTUP &&
        gameLocal.gameState != GAMESTATE_RESTART && !IsOfType(hxThread::Type)) {
        return true;
    }
    hxEvent* queued = hxEvent::Alloc(event, numArgs, args);
    if (queued == nullptr) return false;
    queued->Schedule(this, type, delayMs);
    return true;
}

namespace {

// The trigger trace: "activate" reaching an entity while g_debugTriggers is set.
inline void TraceActivation(hxClass* object, const hxEventDef* event, const hxArgCell cells[D_EVENT_MAXARGS]) {
    // The pointer compare comes first because this runs for each processed event. The null check
    // keeps a null event from matching while activateEvent has not been looked up yet.
    if (event == activateEvent && activateEvent != nullptr && g_debugTriggers.IntegerValue() != 0 &&
        object->IsOfType(hxEntity::Type)) {
        // Relies on "activate" passing the activating entity as its first argument; a null one is
        // printed as "NULL".
        const auto* activator = static_cast<const hxEntity*>(cells[0].p);
        gameLocal.Printf("%d: '%s' activated by '%s'\n", gameLocal.frameNum, static_cast<hxEntity*>(object)->NameText(),
                         activator != nullptr ? activator->NameText() : "NULL");
    }
}

// Runs the handler of an event the class answers.
inline bool CallHandler(hxClass* object, const hxClassType* type, const hxEventDef* event,
                        const hxArgCell cells[D_EVENT_MAXARGS]) {
    // The cell array has room for D_EVENT_MAXARGS values and no more. The event still counts as
    // answered, so the result is true although no handler ran.
    if (event->GetNumArgs() > D_EVENT_MAXARGS) {
        gameLocal.Warning("Invalid formatspec on event '%s'", event->GetName());
        return true;
    }
    // The slot is not tested here; callers must have asked RespondsTo first. The handler may
    // delete the object, so nothing after this call may use it.
    type->eventHandlers[event->GetEventNum()](object, cells);
    return true;
}

}  // namespace

bool hxClass::ProcessEventArgs(const hxEventDef* event, int numArgs, const hxTaggedArg* args) {
    // The class is looked up once: nothing before the handler changes it.
    const hxClassType* type = GetClassType();
    if (!type->RespondsTo(*event)) return false;
    hxArgCell cells[D_EVENT_MAXARGS] = {};
    // Arguments of exactly the definition's letters copy here; any other (an entity as 0, an
    // entity for an 'E', a count or kind that does not fit) goes through the full check.
    const char* format = event->GetArgFormat();
    // The second condition keeps the loop below inside the cell array.
    bool exact = numArgs == event->GetNumArgs() && numArgs <= D_EVENT_MAXARGS;
    for (int i = 0; exact && i < numArgs; i++) {
        if (args[i].kind != format[i]) {
            exact = false;
        } else if (format[i] == 'd' || format[i] == 'f') {
            // Copies a float's bits through the integer member without converting the value. The
            // other kinds below copy just the pointer, which is enough because the handler runs
            // before the caller's arguments go away.
            cells[i].i = args[i].cell.i;
        } else {
            cells[i].p = args[i].cell.p;
        }
    }
    // If the full check cannot fit the arguments to the event either, the handler is not called
    // and the caller gets false.
    if (!exact && !hxEvent::CopyArgs(event, numArgs, args, cells)) return false;
    TraceActivation(this, event, cells);
    return CallHandler(this, type, event, cells);
}

bool hxClass::ProcessEventWithArgBuffer(const hxEventDef* event, const hxArgCell cells[D_EVENT_MAXARGS]) {
    // The cells are taken as they are, so they must already be in the layout of the event's
    // format. The trace comes before the handler check here, so an activation is printed even for
    // an entity that does not answer it.
    TraceActivation(this, event, cells);
    const hxClassType* type = GetClassType();
    if (!type->RespondsTo(*event)) return false;
    return CallHandler(this, type, event, cells);
}

void hxClass::CancelEvents(const hxEventDef* event) { hxEvent::CancelEvents(this, event); }

bool hxClass::EventIsPosted(const hxEventDef* event) const { return hxEvent::EventIsPosted(this, event); }

namespace {

// The key of a name as the case-insensitive compare sees it.
int StateNameKey(const char* name) {
    // Names that differ only in case must get the same key, or Find would look in the wrong chain
    // and miss them.
    return static_cast<int>(hxHashIndex::TextHash(name, std::strlen(name), false));
}

// The state functions a type answers to, by name: the first entry of that name (in any case)
// walking its own table, then its supertypes' in order. States are posted by name every frame
// and the tables are constant, so each type's index is built on its first search.
struct hxStateIndex {
    // The hash index stores positions in this vector. The pointers lead into the types' own
    // tables, so an entry that was found stays valid when the indexes are dropped.
    std::vector<const hxStateCallback*> entries;
    hxHashIndex byName;

    const hxStateCallback* Find(const char* name) const {
        const int i = byName.FindFirst(StateNameKey(name), [&](int k) {
            // Different names can share a key, so the name itself decides.
            return hxStr::CompareNoCase(entries[size_t(k)]->name, name) == 0;
        });
        return i >= 0 ? entries[size_t(i)] : nullptr;
    }

    explicit hxStateIndex(const hxClassType* type) : byName(64, 64) {
        for (const hxClassType* t = type; t != nullptr; t = t->superType) {
            for (const hxStateCallback* e = t->stateTable; e != nullptr && e->function != nullptr; e++) {
                // Find is used on the half-built index to keep the first entry of a name. A
                // subclass's "Idle" thus hides an "IDLE" of its supertype, which is reached later
                // in the walk.
                if (Find(e->name) != nullptr) continue;
                byName.Add(StateNameKey(e->name), static_cast<int>(entries.size()));
                entries.push_back(e);
            }
        }
    }
};

std::unordered_map<const hxClassType*, hxStateIndex>& StateIndexes() {
    static std::unordered_map<const hxClassType*, hxStateIndex> indexes;
    return indexes;
}

void ForgetStateIndexes() { StateIndexes().clear(); }

}  // namespace

const hxStateCallback* hxClass::FindStateFunction(const char* name) const {
    const hxClassType* type = GetClassType();
    if (type == nullptr || name == nullptr) return nullptr;
    auto& indexes = StateIndexes();
    auto found = indexes.find(type);
    // Built from the object's own type, so objects of one class share an index while a subclass
    // gets a separate one with its overrides.
    if (found == indexes.end()) found = indexes.emplace(type, hxStateIndex(type)).first;
    return found->second.Find(name);
}

int hxClass::CallStateFunction(const hxStateCallback& state, const hxStateParms& parms) {
    // Calls without a null check. Entries from FindStateFunction always have a function, because a
    // null one ends the table when the index is built.
    return (this->*state.function)(parms);
}

int hxClass::InvokeStateFunction(const char* name, const hxStateParms& parms) {
    const hxStateCallback* state = FindStateFunction(name);
    // An unknown name gives 1 without calling anything. A state function may return the same
    // number, so a caller that must know the difference has to ask FindStateFunction.
    return state != nullptr ? CallStateFunction(*state, parms) : 1;
}
