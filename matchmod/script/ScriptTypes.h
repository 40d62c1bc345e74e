// The script language's types: a kind, a name, a value size and, by kind, a linked type with
// parameter or field lists. The fifteen basic types and their basic definitions are statics; the
// compiler's own types belong to the program.
#pragma once

#include "baselib/containers/List.h"
#include "baselib/text/Str.h"

#include <cstdint>

class hxScriptFunction;
class hxVarDef;

enum hxTypeKind : int32_t {
    TYPE_VOID = 0,
    TYPE_SCRIPTEVENT = 1,
    TYPE_NAMESPACE = 2,
    TYPE_STRING = 3,
    TYPE_FLOAT = 4,
    TYPE_VECTOR = 5,
    TYPE_ENTITY = 6,
    TYPE_FIELD = 7,
    TYPE_FUNCTION = 8,
    TYPE_VIRTUALFUNCTION = 9,
    TYPE_POINTER = 10,
    TYPE_OBJECT = 11,
    TYPE_JUMP = 12,
    TYPE_ARGSIZE = 13,
    TYPE_BOOLEAN = 14,
};

constexpr int MAX_SCRIPT_STRING_LEN = 128;   // a string value: 127 characters and the zero

class hxTypeDef {
public:
    hxTypeDef(hxTypeKind kind, hxVarDef* definition, const char* name, int size, hxTypeDef* auxiliaryType);
    hxTypeDef(const hxTypeDef& other);
    hxTypeDef& operator=(const hxTypeDef& other);
    virtual ~hxTypeDef() = default;

    hxTypeKind Kind() const { return kind; }
    const char* Name() const { return name.Text(); }
    void SetName(const char* newName) { name = newName; }
    int Size() const { return size; }
    hxTypeDef* AuxiliaryType() const { return auxiliaryType; }
    hxVarDef* Definition() const { return definition; }
    int NumParameters() const { return parameterTypes.Num(); }
    hxTypeDef* ParameterType(int index) const { return parameterTypes[index]; }
    const char* ParameterName(int index) const { return parameterNames[index].Text(); }
    int NumFunctions() const { return functions.Num(); }
    hxScriptFunction* Function(int index) const { return functions[index]; }

private:
    hxTypeKind kind;
    hxStr name;
    int32_t size;
    hxTypeDef* auxiliaryType;
    hxList<hxTypeDef*> parameterTypes;
    hxList<hxStr> parameterNames;
    hxList<hxScriptFunction*> functions;
    hxVarDef* definition;
};

// A definition: here only what the basic definitions carry, their type.
class hxVarDef {
public:
    explicit hxVarDef(hxTypeDef* type) : typeDef(type) {}
    hxTypeDef* TypeDef() const { return typeDef; }
    hxTypeKind Kind() const { return typeDef->Kind(); }

private:
    hxTypeDef* typeDef;
};

extern hxTypeDef typeVoid, typeScriptEvent, typeNamespace, typeString, typeFloat, typeVector, typeEntity, typeField,
    typeFunction, typeVirtualFunction, typePointer, typeObject, typeJump, typeArgSize, typeBoolean;
extern hxVarDef defVoid, defScriptEvent, defNamespace, defString, defFloat, defVector, defEntity, defField, defFunction,
    defVirtualFunction, defPointer, defObject, defJump, defArgSize, defBoolean;
