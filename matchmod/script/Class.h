// hxClass: the root of the game's object model. Every class has one type record: its name, its
// superclass, how to create an instance and its Spawn function; the records are numbered so that
// a class and all its subclasses form one range, which answers is-a tests.
#pragma once

class hxClass;
class hxEventDef;

struct hxClassType {
    hxClassType(const char* classname, const char* superclassName, hxClass* (*create)(),
                void (hxClass::*spawn)());

    // True when this type is other or one of its subclasses.
    bool IsType(const hxClassType& other) const { return typeNum >= other.typeNum && typeNum <= other.lastChild; }

    const char* classname;
    const char* superclassName;
    hxClass* (*create)();
    void (hxClass::*spawn)();
    hxClassType* super = nullptr;   // null at the root
    int typeNum = 0;
    int lastChild = -1;             // empty range until the hierarchy is built
    hxClassType* next = nullptr;    // every type record of the module
};

// In a class body: the type record and what reaches it.
#define HX_CLASS_PROTOTYPE(nameofclass)                                  \
public:                                                                  \
    static hxClassType Type;                                             \
    static hxClass* CreateInstance();                                    \
    const hxClassType* GetType() const override { return &Type; }

// In one source file per class.
#define HX_CLASS_DECLARATION(nameofsuperclass, nameofclass)                                            \
    hxClassType nameofclass::Type(#nameofclass, #nameofsuperclass, &nameofclass::CreateInstance,      \
                                  static_cast<void (hxClass::*)()>(&nameofclass::Spawn));              \
    hxClass* nameofclass::CreateInstance() { return new nameofclass; }

class hxClass {
public:
    static hxClassType Type;
    static hxClass* CreateInstance();
    virtual const hxClassType* GetType() const { return &Type; }

    hxClass() = default;
    hxClass(const hxClass&) = delete;
    hxClass& operator=(const hxClass&) = delete;
    // Drops the events still queued for the object.
    virtual ~hxClass();

    void Spawn() {}
    // Runs the Spawn functions of the class chain, base class first, each level once.
    void CallSpawn();

    const char* GetClassname() const { return GetType()->classname; }
    bool IsType(const hxClassType& type) const { return GetType()->IsType(type); }

    // Queues the event for the object, to run delay milliseconds of game time from now.
    void PostEventAfterMs(const hxEventDef* event, int delay);
    void PostEventAfterSec(const hxEventDef* event, float seconds);
    // Runs the event now; the root knows only "<immediateremove>", which deletes the object.
    virtual void ProcessEvent(const hxEventDef* event);

    // Links the type records into one hierarchy and numbers them; ConstructTypes does nothing
    // more here, as the records construct themselves with the module.
    static void ConstructTypes() {}
    static void Init();
    static void Shutdown();
    static bool IsInitialized();
    static hxClassType* GetClass(const char* name);
    // A new object of the named class, or null when no class has that name.
    static hxClass* CreateInstance(const char* name);
    static int NumTypes();

private:
    void CallSpawnFunc(const hxClassType* type);
};
