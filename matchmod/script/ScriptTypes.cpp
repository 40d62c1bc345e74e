// The script types and definitions: the kind-checked links, building object and function types,
// the relations the compiler asks for, the text forms of values, and the basic types built in
// the order of their kinds with their basic definitions.
#include "matchmod/script/ScriptTypes.h"

#include "matchmod/entity/Entity.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/script/Program.h"
#include "matchmod/script/Thread.h"
#include "baselib/math/Vector.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

namespace {

// Truncates toward zero; what an int32 cannot hold (NaN too) gives its lowest value.
int32_t TruncateToInt(float value) {
    // The test is written so that NaN fails it too, as its comparisons are false. As a float the
    // lower bound rounds to -2147483648, so that very value takes this branch and still gives the
    // right result. Casting a value outside the range would be undefined.
    if (!(value > -2147483649.0f && value < 2147483648.0f)) return INT32_MIN;
    return static_cast<int32_t>(value);
}

}  // namespace

hxTypeDef::hxTypeDef(hxTypeKind kind_, hxVarDef* definition_, const char* name_, int size_, hxTypeDef* auxiliaryType_)
    : kind(kind_), name(name_), size(size_), auxiliaryType(auxiliaryType_), definition(definition_) {
    // The three lists grow one entry at a time, which keeps the heap bytes that HeapBytes reports
    // close to what is used.
    parameterTypes.SetGranularity(1);
    parameterNames.SetGranularity(1);
    functions.SetGranularity(1);
}

hxTypeDef::hxTypeDef(const hxTypeDef& other)
    : kind(other.kind), name(other.name), size(other.size), auxiliaryType(other.auxiliaryType),
      definition(other.definition) {
    // The granularity is set before the assignment below fills the lists, so that a copy grows
    // them in the same steps as a new type.
    parameterTypes.SetGranularity(1);
    parameterNames.SetGranularity(1);
    functions.SetGranularity(1);
    *this = other;
}

hxTypeDef& hxTypeDef::operator=(const hxTypeDef& other) {
    // Without this test, assigning a type to itself would clear its lists before copying from
    // them.
    if (this == &other) return *this;
    kind = other.kind;
    definition = other.definition;
    name = other.name;
    size = other.size;
    auxiliaryType = other.auxiliaryType;
    parameterTypes.Clear();
    // Only the pointers are copied: both types then refer to the same parameter types and function
    // records, which a type does not own.
    for (int i = 0; i < other.parameterTypes.Num(); i++) parameterTypes.Append(other.parameterTypes[i]);
    parameterNames.Clear();
    for (int i = 0; i < other.parameterNames.Num(); i++) parameterNames.Append(other.parameterNames[i]);
    functions.Clear();
    for (int i = 0; i < other.functions.Num(); i++) functions.Append(other.functions[i]);
    return *this;
}

void hxTypeDef::SetPointerType(hxTypeDef* type) {
    // One link, auxiliaryType, serves as pointer target, field type, return type or superclass,
    // depending on the kind. The accessors check the kind and throw a compile error, so that a
    // link is not read in the wrong sense.
    if (kind != TYPE_POINTER) throw hxCompileError("hxTypeDef::SetPointerType: tried to set type on non-pointer");
    auxiliaryType = type;
}

hxTypeDef* hxTypeDef::PointerType() const {
    if (kind != TYPE_POINTER) throw hxCompileError("hxTypeDef::PointerType: tried to get pointer type on non-pointer");
    return auxiliaryType;
}

void hxTypeDef::SetFieldType(hxTypeDef* type) {
    if (kind != TYPE_FIELD) throw hxCompileError("hxTypeDef::SetFieldType: tried to set type on non-field type");
    auxiliaryType = type;
}

hxTypeDef* hxTypeDef::FieldType() const {
    if (kind != TYPE_FIELD) throw hxCompileError("hxTypeDef::FieldType: tried to get field type on non-field type");
    return auxiliaryType;
}

void hxTypeDef::SetReturnType(hxTypeDef* type) {
    if (kind != TYPE_FUNCTION) {
        throw hxCompileError("hxTypeDef::SetReturnType: tried to set return type on non-function type");
    }
    auxiliaryType = type;
}

hxTypeDef* hxTypeDef::ReturnType() const {
    if (kind != TYPE_FUNCTION) {
        throw hxCompileError("hxTypeDef::ReturnType: tried to get return type on non-function type");
    }
    return auxiliaryType;
}

hxTypeDef* hxTypeDef::SuperClass() const {
    if (kind != TYPE_OBJECT) throw hxCompileError("hxTypeDef::SuperClass : tried to get superclass of a non-object type");
    return auxiliaryType;
}

void hxTypeDef::AddFunctionParm(hxTypeDef* type, const char* parmName) {
    // Types and names are appended in pairs, so one index finds both. AddField uses the same two
    // lists for the fields of an object.
    if (kind != TYPE_FUNCTION) throw hxCompileError("hxTypeDef::AddFunctionParm : tried to add parameter on non-function type");
    parameterTypes.Append(type);
    parameterNames.Append(parmName);
}

void hxTypeDef::AddField(hxTypeDef* fieldType, const char* fieldName) {
    if (kind != TYPE_OBJECT) throw hxCompileError("hxTypeDef::AddField : tried to add field to non-object type");
    // FieldType throws when it is not given a field type, so nothing has been added to the lists
    // by then.
    hxTypeDef* valueType = fieldType->FieldType();
    parameterTypes.Append(fieldType);
    parameterNames.Append(fieldName);
    // A field of an object type holds a reference.
    size += valueType->IsDerivedFrom(&typeObject) ? typeObject.Size() : valueType->Size();
}

// A function that overrides one already held takes its place in the list, so the index that
// IndexOfFunction reports stays the same for both; another is appended and gets the next index. If
// "init" sits at index 2, its override is found at 2 as well.
void hxTypeDef::AddMemberFunction(hxScriptFunction* function) {
    for (int i = 0; i < functions.Num(); i++) {
        hxScriptFunction* held = functions[i];
        if (std::strcmp(held->def->Name(), function->def->Name()) == 0 && function->type->OverridesFunction(*held->type)) {
            functions[i] = function;
            return;
        }
    }
    functions.Append(function);
}

int hxTypeDef::IndexOfFunction(const hxScriptFunction* function) const {
    for (int i = 0; i < functions.Num(); i++) {
        if (functions[i] == function) return i;
    }
    return -1;
}

// Removes the functions whose records lie from first up to, but not including, end. Pointers left
// in the list would refer to records that are being given up.
void hxTypeDef::DropFunctionsFrom(const hxScriptFunction* first, const hxScriptFunction* end) {
    // Runs from the back because a removal moves the later entries down, and going forwards would
    // step over the one after it.
    for (int i = functions.Num() - 1; i >= 0; i--) {
        // The standard function objects give pointers a total order, which the plain operators do
        // not promise for pointers into different arrays.
        if (std::less_equal<const hxScriptFunction*>()(first, functions[i]) &&
            std::less<const hxScriptFunction*>()(functions[i], end)) {
            functions.RemoveIndex(i);
        }
    }
}

// A type counts as derived from itself, since the walk starts at the type and not at its
// superclass. A type that is no object gives false even against itself.
bool hxTypeDef::IsDerivedFrom(const hxTypeDef* base) const {
    if (kind != TYPE_OBJECT) return false;
    for (const hxTypeDef* t = this; t != nullptr; t = t->auxiliaryType) {
        if (t == base) return true;
    }
    return false;
}

bool hxTypeDef::EqualsType(const hxTypeDef& other) const {
    if (this == &other) return true;
    // The linked types are compared by address, not by structure, and the names of the type and
    // its parameters play no part.
    if (kind != other.kind || auxiliaryType != other.auxiliaryType) return false;
    if (parameterTypes.Num() != other.parameterTypes.Num()) return false;
    for (int i = 0; i < parameterTypes.Num(); i++) {
        if (parameterTypes[i] != other.parameterTypes[i]) return false;
    }
    return true;
}

// The same test as EqualsType except for the first parameter, which may be of a derived object
// type. A function taking (monster, float) overrides one taking (actor, float) if monster derives
// from actor, but one taking (monster, vector) does not.
bool hxTypeDef::OverridesFunction(const hxTypeDef& other) const {
    if (this == &other) return true;
    if (kind != other.kind || auxiliaryType != other.auxiliaryType) return false;
    if (parameterTypes.Num() != other.parameterTypes.Num()) return false;
    if (parameterTypes.Num() == 0) return true;
    // A first parameter that is no object type fails here even when both are the same, because
    // IsDerivedFrom is false for such types.
    if (!parameterTypes[0]->IsDerivedFrom(other.parameterTypes[0])) return false;
    for (int i = 1; i < parameterTypes.Num(); i++) {
        if (parameterTypes[i] != other.parameterTypes[i]) return false;
    }
    return true;
}

hxStr hxTypeDef::ReturnValueText(const hxProgram&) const { return hxStr(); }
// Kinds without a text form push nothing at all, not even a placeholder, and by default give an
// empty text as their result.
void hxTypeDef::PushText(hxThread*, const char*) const {}

// Unread components are zero.
void wzTypeDefInt::PushText(hxThread* thread, const char* text) const {
    if (thread == nullptr) return;
    int value = 0;
    // The format comes from the type's own TextFormat and has to match the variable passed, as
    // sscanf does not check it. A text with no number leaves the zero set above.
    std::sscanf(text, TextFormat(), &value);
    thread->PushInt(value);
}
void wzTypeDefFloat::PushText(hxThread* thread, const char* text) const {
    if (thread == nullptr) return;
    float value = 0.0f;
    std::sscanf(text, TextFormat(), &value);
    thread->PushFloat(value);
}
void wzTypeDefVec3::PushText(hxThread* thread, const char* text) const {
    if (thread == nullptr) return;
    hxVec3 v(0, 0, 0);
    std::sscanf(text, TextFormat(), &v.x, &v.y, &v.z);
    thread->PushVector(v);
}
void wzTypeDefString::PushText(hxThread* thread, const char* text) const {
    if (thread != nullptr) thread->PushString(text);
}
void wzTypeDefBool::PushText(hxThread* thread, const char* text) const {
    if (thread == nullptr) return;
    // The words are tried first, in upper or lower case, and any other text is read as a number,
    // where each value but 0 is true.
    if (hxStr::CompareNoCase(text, "true") == 0) {
        thread->PushBool(true);
    } else if (hxStr::CompareNoCase(text, "false") == 0) {
        thread->PushBool(false);
    } else {
        unsigned value = 0;
        std::sscanf(text, TextFormat(), &value);
        thread->PushBool(value != 0);
    }
}
void wzTypeDefEntity::PushText(hxThread* thread, const char* text) const {
    // The entity is searched by name at the moment of the call, so the name must be valid then,
    // not when it was bound.
    if (thread != nullptr) thread->PushEntity(gameLocal.FindEntity(text));
}
bool hxTypeDef::IsValidText(const char*) const { return true; }
const char* hxTypeDef::TextFormat() const { return ""; }

hxStr wzTypeDefInt::ReturnValueText(const hxProgram& program) const {
    hxStr text;
    // The number is read as a float and cut toward zero, so a returned 3.7 gives "3" and -3.7
    // gives "-3".
    FormatToStr(text, "%d", TruncateToInt(program.ReturnValueDef()->ReadFloat()));
    return text;
}
bool wzTypeDefInt::IsValidText(const char* text) const { return hxStr::IsNumeric(text); }

hxStr wzTypeDefFloat::ReturnValueText(const hxProgram& program) const {
    hxStr text;
    FormatToStr(text, "%f", static_cast<double>(program.ReturnValueDef()->ReadFloat()));
    return text;
}
bool wzTypeDefFloat::IsValidText(const char* text) const { return hxStr::IsNumeric(text); }

hxStr wzTypeDefVec3::ReturnValueText(const hxProgram& program) const {
    const hxVarDef* def = program.ReturnValueDef();
    hxStr text;
    FormatToStr(text, "%f %f %f", static_cast<double>(def->ReadFloat(0)), static_cast<double>(def->ReadFloat(1)),
                static_cast<double>(def->ReadFloat(2)));
    return text;
}
bool wzTypeDefVec3::IsValidText(const char* text) const {
    int spaces = 0;
    // Counts blanks instead of parsing numbers: "1 2 3" has two and passes, "1 2" has one and is
    // refused.
    for (const char* c = text; *c != '\0'; c++) spaces += *c == ' ';
    return spaces >= 2;
}

hxStr wzTypeDefString::ReturnValueText(const hxProgram& program) const {
    // Strings have a return definition of their own, apart from the one the numeric and vector
    // types read.
    return hxStr(program.ReturnStringDef()->ReadString());
}

// A boolean return stores its word 0 or 1, not a float: read as a float, 1 is a denormal that
// truncates to 0 and every true result would read false.
hxStr wzTypeDefBool::ReturnValueText(const hxProgram& program) const {
    hxStr text;
    FormatToStr(text, "%u", program.ReturnValueDef()->ReadInt() != 0 ? 1u : 0u);
    return text;
}
bool wzTypeDefBool::IsValidText(const char* text) const {
    return hxStr::CompareNoCase(text, "true") == 0 || hxStr::CompareNoCase(text, "false") == 0 || std::strcmp(text, "1") == 0 ||
           std::strcmp(text, "0") == 0;
}

hxStr wzTypeDefEntity::ReturnValueText(const hxProgram& program) const {
    const hxEntity* entity = program.ReturnedEntity();
    // With no entity returned the text is empty, which a caller can tell from a name.
    return entity != nullptr ? hxStr(entity->NameText()) : hxStr();
}
bool wzTypeDefEntity::IsValidText(const char* text) const { return gameLocal.FindEntity(text) != nullptr; }

hxVarDef::hxVarDef(hxTypeDef* type) : typeDef(type) {}

hxVarDef::~hxVarDef() {
    // Takes the definition off its name's list, which would otherwise keep pointing at freed
    // memory.
    if (nameEntry != nullptr) nameEntry->UnlinkDef(this);
}

const char* hxVarDef::Name() const { return nameEntry != nullptr ? nameEntry->Name() : ""; }

hxStr hxVarDef::QualifiedName() const {
    // The recursion ends at the global namespace, which is not written out: "init" in the object
    // "monster" gives "monster::init", and a function directly in the namespace gives its bare
    // name.
    if (scope == nullptr || scope == &defNamespace) return hxStr(Name());
    hxStr text;
    FormatToStr(text, "%s::%s", scope->QualifiedName().Text(), Name());
    return text;
}

// Tells how many steps outwards from otherScope this definition's scope lies, counted from 1: the
// same scope gives 1, its parent 2. Zero means it cannot be seen from there, so a smaller result
// is nearer only when it is not 0.
int hxVarDef::ScopeDistance(const hxVarDef* otherScope) const {
    if (otherScope == nullptr) return 0;
    int distance = 1;
    for (const hxVarDef* s = otherScope; s != nullptr; s = s->scope, distance++) {
        if (s == scope) return distance;
    }
    return 0;
}

// The type's kind decides which form of the given value is read and where it goes. Data kinds are
// written through value.bytes, which must already point at storage for them, while functions,
// jumps and argument sizes are kept in the definition itself.
void hxVarDef::StoreValue(const hxEvalValue& given, bool constant) {
    storage = constant ? DEF_CONSTANT : DEF_VARIABLE;
    switch (typeDef->Kind()) {
    case TYPE_STRING:
        hxStr::Copynz(reinterpret_cast<char*>(value.bytes), given.text != nullptr ? given.text : "", MAX_SCRIPT_STRING_LEN);
        break;
    case TYPE_FLOAT:
    case TYPE_ENTITY:
    case TYPE_FIELD:
    case TYPE_POINTER:
    case TYPE_OBJECT:
    case TYPE_BOOLEAN:
        // The four bytes are copied as they are, with no conversion, so a float keeps its exact
        // bits.
        std::memcpy(value.bytes, &given.i, 4);
        break;
    case TYPE_VECTOR:
        std::memcpy(value.bytes, given.vector, 12);
        break;
    case TYPE_FUNCTION:
        value.function = given.function;
        break;
    case TYPE_VIRTUALFUNCTION:
    case TYPE_JUMP:
    case TYPE_ARGSIZE:
        value.offset = given.i;
        break;
    default:
        throw hxCompileError(FormatTemp("weird type on '%s'", Name()));
    }
}

void hxVarDef::StoreString(const char* text, bool constant) {
    storage = constant ? DEF_CONSTANT : DEF_VARIABLE;
    hxStr::Copynz(reinterpret_cast<char*>(value.bytes), text, MAX_SCRIPT_STRING_LEN);
}

void hxVarDef::StoreStringPart(const char* text, size_t length) {
    storage = DEF_VARIABLE;
    // One byte is kept back for the closing zero, so a longer text is cut to the limit less one.
    if (length > MAX_SCRIPT_STRING_LEN - 1) length = MAX_SCRIPT_STRING_LEN - 1;
    // memmove allows the source to overlap the destination, as when a string is assigned a part of
    // itself.
    std::memmove(value.bytes, text, length);
    // Clears the whole rest of the buffer, which ends the text and leaves no bytes of an earlier,
    // longer one behind.
    std::memset(value.bytes + length, 0, MAX_SCRIPT_STRING_LEN - length);
}

void hxVarDef::StoreObject(int32_t word) { std::memcpy(value.bytes, &word, 4); }

void hxVarDef::BindFunction(hxScriptFunction* function) {
    storage = DEF_CONSTANT;
    value.function = function;
}

// Puts the definition at the head of the list, so the newest one of a name is met first. It must
// not be on another name's list, because its link to the next entry is overwritten.
void hxDefName::LinkDef(hxVarDef* def) {
    def->nameEntry = this;
    def->nextSameName = defs;
    defs = def;
}

void hxDefName::UnlinkDef(hxVarDef* def) {
    // Walks the links themselves and not the entries, so removing the head needs no case of its
    // own.
    for (hxVarDef** link = &defs; *link != nullptr; link = &(*link)->nextSameName) {
        if (*link == def) {
            *link = def->nextSameName;
            break;
        }
    }
    // Cleared even when the definition was not on the list, so its destructor does not unlink it
    // again.
    def->nameEntry = nullptr;
    def->nextSameName = nullptr;
}

// Each type takes the address of its definition, and each definition below the address of its
// type. Only the addresses are stored while they are built, so it does not matter that the other
// half of a pair is not constructed yet.
hxTypeDef typeVoid(TYPE_VOID, &defVoid, "void", 0, nullptr);
hxTypeDef typeScriptEvent(TYPE_SCRIPTEVENT, &defScriptEvent, "scriptevent", 4, nullptr);
hxTypeDef typeNamespace(TYPE_NAMESPACE, &defNamespace, "namespace", 4, nullptr);
wzTypeDefString typeString(TYPE_STRING, &defString, "string", MAX_SCRIPT_STRING_LEN, nullptr);
wzTypeDefFloat typeFloat(TYPE_FLOAT, &defFloat, "float", 4, nullptr);
wzTypeDefVec3 typeVector(TYPE_VECTOR, &defVector, "vector", 12, nullptr);
wzTypeDefEntity typeEntity(TYPE_ENTITY, &defEntity, "entity", 4, nullptr);
hxTypeDef typeField(TYPE_FIELD, &defField, "field", 4, nullptr);
// The void return type is the link set here, so ReturnType gives a usable type for the basic
// function type too.
hxTypeDef typeFunction(TYPE_FUNCTION, &defFunction, "function", 4, &typeVoid);
hxTypeDef typeVirtualFunction(TYPE_VIRTUALFUNCTION, &defVirtualFunction, "virtual function", 4, nullptr);
hxTypeDef typePointer(TYPE_POINTER, &defPointer, "pointer", 4, nullptr);
// The root of all object types has no superclass, which ends the walk in IsDerivedFrom. Its size
// of 4 is what a field holding an object reference takes up.
hxTypeDef typeObject(TYPE_OBJECT, &defObject, "object", 4, nullptr);
hxTypeDef typeJump(TYPE_JUMP, &defJump, "<jump>", 4, nullptr);
hxTypeDef typeArgSize(TYPE_ARGSIZE, &defArgSize, "<argsize>", 4, nullptr);
wzTypeDefBool typeBoolean(TYPE_BOOLEAN, &defBoolean, "boolean", 4, nullptr);

hxVarDef defVoid(&typeVoid);
hxVarDef defScriptEvent(&typeScriptEvent);
hxVarDef defNamespace(&typeNamespace);
hxVarDef defString(&typeString);
hxVarDef defFloat(&typeFloat);
hxVarDef defVector(&typeVector);
hxVarDef defEntity(&typeEntity);
hxVarDef defField(&typeField);
hxVarDef defFunction(&typeFunction);
hxVarDef defVirtualFunction(&typeVirtualFunction);
hxVarDef defPointer(&typePointer);
hxVarDef defObject(&typeObject);
hxVarDef defJump(&typeJump);
hxVarDef defArgSize(&typeArgSize);
hxVarDef defBoolean(&typeBoolean);
