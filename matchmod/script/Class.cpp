// The type records, their hierarchy and numbering, creation by name and the Spawn chain.
#include "matchmod/script/Class.h"

#include "baselib/text/Str.h"
#include "matchmod/GameLocal.h"
#include "matchmod/script/Event.h"

namespace {

hxClassType* typeList = nullptr;
int numTypes = 0;
bool initialized = false;

// Children in the order of their names, so that the numbering is the same in every build.
int NumberTypes(hxClassType* type, int num) {
    type->typeNum = num++;
    for (;;) {
        hxClassType* nextChild = nullptr;
        for (hxClassType* t = typeList; t != nullptr; t = t->next) {
            if (t->super != type || t->typeNum >= 0) continue;
            if (nextChild == nullptr || hxStr::Compare(t->classname, nextChild->classname) < 0) nextChild = t;
        }
        if (nextChild == nullptr) break;
        num = NumberTypes(nextChild, num);
    }
    type->lastChild = num - 1;
    return num;
}

}  // namespace

hxClassType::hxClassType(const char* classname_, const char* superclassName_, hxClass* (*create_)(),
                         void (hxClass::*spawn_)())
    : classname(classname_), superclassName(superclassName_), create(create_), spawn(spawn_) {
    next = typeList;
    typeList = this;
}

hxClassType hxClass::Type("hxClass", nullptr, &hxClass::CreateInstance, &hxClass::Spawn);
hxClass* hxClass::CreateInstance() { return new hxClass; }

hxClass::~hxClass() { hxEvent::CancelEvents(this); }

void hxClass::Init() {
    numTypes = 0;
    for (hxClassType* t = typeList; t != nullptr; t = t->next) {
        t->super = t->superclassName != nullptr ? GetClass(t->superclassName) : nullptr;
        t->typeNum = -1;
        t->lastChild = -2;
        numTypes++;
    }
    NumberTypes(&hxClass::Type, 0);
    initialized = true;
}

void hxClass::Shutdown() {
    for (hxClassType* t = typeList; t != nullptr; t = t->next) {
        t->super = nullptr;
        t->typeNum = 0;
        t->lastChild = -1;
    }
    initialized = false;
}

bool hxClass::IsInitialized() { return initialized; }
int hxClass::NumTypes() { return numTypes; }

hxClassType* hxClass::GetClass(const char* name) {
    for (hxClassType* t = typeList; t != nullptr; t = t->next) {
        if (hxStr::Compare(t->classname, name) == 0) return t;
    }
    return nullptr;
}

hxClass* hxClass::CreateInstance(const char* name) {
    const hxClassType* type = GetClass(name);
    return type != nullptr && type->create != nullptr ? type->create() : nullptr;
}

void hxClass::CallSpawn() { CallSpawnFunc(GetType()); }

void hxClass::CallSpawnFunc(const hxClassType* type) {
    const hxClassType* super = type->super;
    if (super != nullptr) CallSpawnFunc(super);
    // A level whose Spawn is its superclass's has none of its own.
    if (type->spawn != nullptr && (super == nullptr || type->spawn != super->spawn)) (this->*type->spawn)();
}

void hxClass::PostEventAfterMs(const hxEventDef* event, int delay) {
    hxEvent::Post(this, event, gameLocal.gameTime + delay);
}

void hxClass::PostEventAfterSec(const hxEventDef* event, float seconds) {
    float ms = seconds * 1000.0f;
    if (!(ms > -1e9f)) ms = -1e9f;
    if (ms > 1e9f) ms = 1e9f;
    PostEventAfterMs(event, static_cast<int>(ms));
}

void hxClass::ProcessEvent(const hxEventDef* event) {
    if (event == &EV_Remove) delete this;
}
