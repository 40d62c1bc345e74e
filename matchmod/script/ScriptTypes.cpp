// The basic script types, built in the order of their kinds, and their basic definitions.
#include "matchmod/script/ScriptTypes.h"

hxTypeDef::hxTypeDef(hxTypeKind kind_, hxVarDef* definition_, const char* name_, int size_, hxTypeDef* auxiliaryType_)
    : kind(kind_), name(name_), size(size_), auxiliaryType(auxiliaryType_), definition(definition_) {
    parameterTypes.SetGranularity(1);
    parameterNames.SetGranularity(1);
    functions.SetGranularity(1);
}

hxTypeDef::hxTypeDef(const hxTypeDef& other)
    : kind(other.kind), name(other.name), size(other.size), auxiliaryType(other.auxiliaryType),
      definition(other.definition) {
    parameterTypes.SetGranularity(1);
    parameterNames.SetGranularity(1);
    functions.SetGranularity(1);
    *this = other;
}

hxTypeDef& hxTypeDef::operator=(const hxTypeDef& other) {
    if (this == &other) return *this;
    kind = other.kind;
    definition = other.definition;
    name = other.name;
    size = other.size;
    auxiliaryType = other.auxiliaryType;
    parameterTypes.Clear();
    for (int i = 0; i < other.parameterTypes.Num(); i++) parameterTypes.Append(other.parameterTypes[i]);
    parameterNames.Clear();
    for (int i = 0; i < other.parameterNames.Num(); i++) parameterNames.Append(other.parameterNames[i]);
    functions.Clear();
    for (int i = 0; i < other.functions.Num(); i++) functions.Append(other.functions[i]);
    return *this;
}

hxTypeDef typeVoid(TYPE_VOID, &defVoid, "void", 0, nullptr);
hxTypeDef typeScriptEvent(TYPE_SCRIPTEVENT, &defScriptEvent, "scriptevent", 4, nullptr);
hxTypeDef typeNamespace(TYPE_NAMESPACE, &defNamespace, "namespace", 4, nullptr);
hxTypeDef typeString(TYPE_STRING, &defString, "string", MAX_SCRIPT_STRING_LEN, nullptr);
hxTypeDef typeFloat(TYPE_FLOAT, &defFloat, "float", 4, nullptr);
hxTypeDef typeVector(TYPE_VECTOR, &defVector, "vector", 12, nullptr);
hxTypeDef typeEntity(TYPE_ENTITY, &defEntity, "entity", 4, nullptr);
hxTypeDef typeField(TYPE_FIELD, &defField, "field", 4, nullptr);
hxTypeDef typeFunction(TYPE_FUNCTION, &defFunction, "function", 4, &typeVoid);
hxTypeDef typeVirtualFunction(TYPE_VIRTUALFUNCTION, &defVirtualFunction, "virtual function", 4, nullptr);
hxTypeDef typePointer(TYPE_POINTER, &defPointer, "pointer", 4, nullptr);
hxTypeDef typeObject(TYPE_OBJECT, &defObject, "object", 4, nullptr);
hxTypeDef typeJump(TYPE_JUMP, &defJump, "<jump>", 4, nullptr);
hxTypeDef typeArgSize(TYPE_ARGSIZE, &defArgSize, "<argsize>", 4, nullptr);
hxTypeDef typeBoolean(TYPE_BOOLEAN, &defBoolean, "boolean", 4, nullptr);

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
