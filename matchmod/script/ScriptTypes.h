// The script language's types and definitions. A type is a kind, a name, a value size and, by
// kind, a linked type with parameter or field lists; a definition is a typed name in a scope with
// the place its value lives. The fifteen basic types and their basic definitions are statics; the
// compiler's own types and definitions belong to the program.
#pragma once

#include "baselib/Exception.h"
#include "baselib/containers/List.h"
#include "baselib/text/Str.h"

#include <cstdint>
#include <cstring>

class hxProgram;
class hxScriptFunction;
class hxThread;
class hxVarDef;
class hxDefName;
class hxFile;

// Faults of the type system, the program store and the compiler; the compile entry points catch it.
class __attribute__((visibility("default"))) hxCompileError : public hxException {
public:
    using hxException::hxException;
};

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

    // Text of the value the last script call returned.
    virtual hxStr ReturnValueText(const hxProgram& program) const;
    // Parses the text as a value of the type onto the thread's stack; nothing for a null thread.
    virtual void PushText(hxThread* thread, const char* text) const;
    virtual bool IsValidText(const char* text) const;
    virtual const char* TextFormat() const;

    hxTypeKind Kind() const { return kind; }
    const char* Name() const { return name.Text(); }
    void SetName(const char* newName) { name = newName; }
    int Size() const { return size; }
    hxTypeDef* AuxiliaryType() const { return auxiliaryType; }
    hxVarDef* Definition() const { return definition; }
    void SetDefinition(hxVarDef* def) { definition = def; }
    int NumParameters() const { return parameterTypes.Num(); }
    hxTypeDef* ParameterType(int index) const { return parameterTypes[index]; }
    const char* ParameterName(int index) const { return parameterNames[index].Text(); }
    int NumFunctions() const { return functions.Num(); }
    hxScriptFunction* Function(int index) const { return functions[index]; }

    // Links checked against the kind; the wrong kind throws hxCompileError.
    void SetPointerType(hxTypeDef* type);
    hxTypeDef* PointerType() const;
    void SetFieldType(hxTypeDef* type);
    hxTypeDef* FieldType() const;
    void SetReturnType(hxTypeDef* type);
    hxTypeDef* ReturnType() const;
    hxTypeDef* SuperClass() const;

    void AddFunctionParm(hxTypeDef* type, const char* parmName);
    void AddField(hxTypeDef* fieldType, const char* fieldName);
    // Replaces the first same-named function whose type this one overrides, else appends.
    void AddMemberFunction(hxScriptFunction* function);
    int IndexOfFunction(const hxScriptFunction* function) const;
    // Removes the methods whose records lie in [first, end).
    void DropFunctionsFrom(const hxScriptFunction* first, const hxScriptFunction* end);

    // Heap bytes of the name and the lists, for the program's memory figures.
    int32_t HeapBytes() const;

    bool IsDerivedFrom(const hxTypeDef* base) const;
    bool EqualsType(const hxTypeDef& other) const;
    bool OverridesFunction(const hxTypeDef& other) const;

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

// The classes that convert values of a basic type to and from text.
class wzTypeDefInt : public hxTypeDef {
public:
    using hxTypeDef::hxTypeDef;
    hxStr ReturnValueText(const hxProgram& program) const override;
    void PushText(hxThread* thread, const char* text) const override;
    bool IsValidText(const char* text) const override;
    const char* TextFormat() const override { return "%d"; }
};
class wzTypeDefFloat : public hxTypeDef {
public:
    using hxTypeDef::hxTypeDef;
    hxStr ReturnValueText(const hxProgram& program) const override;
    void PushText(hxThread* thread, const char* text) const override;
    bool IsValidText(const char* text) const override;
    const char* TextFormat() const override { return "%f"; }
};
class wzTypeDefVec3 : public hxTypeDef {
public:
    using hxTypeDef::hxTypeDef;
    hxStr ReturnValueText(const hxProgram& program) const override;
    void PushText(hxThread* thread, const char* text) const override;
    bool IsValidText(const char* text) const override;
    const char* TextFormat() const override { return "%f %f %f"; }
};
class wzTypeDefString : public hxTypeDef {
public:
    using hxTypeDef::hxTypeDef;
    hxStr ReturnValueText(const hxProgram& program) const override;
    void PushText(hxThread* thread, const char* text) const override;
    bool IsValidText(const char*) const override { return true; }
    const char* TextFormat() const override { return ""; }
};
class wzTypeDefBool : public hxTypeDef {
public:
    using hxTypeDef::hxTypeDef;
    hxStr ReturnValueText(const hxProgram& program) const override;
    void PushText(hxThread* thread, const char* text) const override;
    bool IsValidText(const char* text) const override;
    const char* TextFormat() const override { return "%u"; }
};
class wzTypeDefEntity : public hxTypeDef {
public:
    using hxTypeDef::hxTypeDef;
    hxStr ReturnValueText(const hxProgram& program) const override;
    void PushText(hxThread* thread, const char* text) const override;
    bool IsValidText(const char* text) const override;
    const char* TextFormat() const override { return ""; }
};

enum hxDefStorage : int32_t {
    DEF_UNSET = 0,
    DEF_VARIABLE = 1,
    DEF_CONSTANT = 2,
    DEF_STACK = 3,
};

// A value as the compiler hands it to a definition: words, a text or a function.
union hxEvalValue {
    float f;
    float vector[3];
    int32_t i;
    const char* text;
    hxScriptFunction* function;
};

// Where a definition's value lives, read by its kind and storage state.
union hxDefValue {
    uint8_t* bytes;                  // in the global area
    int32_t offset;                  // object field, stack slot, virtual index, jump or argument bytes
    hxScriptFunction* function;      // a bound function
};

class hxVarDef {
public:
    explicit hxVarDef(hxTypeDef* type);
    ~hxVarDef();
    hxVarDef(const hxVarDef&) = delete;
    hxVarDef& operator=(const hxVarDef&) = delete;

    hxTypeDef* TypeDef() const { return typeDef; }
    void SetTypeDef(hxTypeDef* type) { typeDef = type; }
    hxTypeKind Kind() const { return typeDef->Kind(); }
    const char* Name() const;
    hxStr QualifiedName() const;
    int ScopeDistance(const hxVarDef* otherScope) const;
    // The text of the definition as an operand of the statement at that index, in disassembly.
    void DescribeOperand(hxFile* file, int statementIndex) const;

    // Values of definitions in the global area; the constant flag picks DEF_CONSTANT.
    void StoreValue(const hxEvalValue& given, bool constant);
    void StoreString(const char* text, bool constant);
    // As StoreString(text, false) where the text's length (no zero in it) is known.
    void StoreStringPart(const char* text, size_t length);
    void StoreObject(int32_t word);
    void BindFunction(hxScriptFunction* function);

    // Reads and writes of the value bytes in the global area (storage pointer).
    float ReadFloat(int word = 0) const { float f; std::memcpy(&f, value.bytes + 4 * word, 4); return f; }
    int32_t ReadInt(int word = 0) const { int32_t i; std::memcpy(&i, value.bytes + 4 * word, 4); return i; }
    const char* ReadString() const { return reinterpret_cast<const char*>(value.bytes); }
    void WriteFloat(float f, int word = 0) { std::memcpy(value.bytes + 4 * word, &f, 4); }
    void WriteInt(int32_t i, int word = 0) { std::memcpy(value.bytes + 4 * word, &i, 4); }

    int32_t number = 0;
    hxDefValue value{};
    hxVarDef* scope = nullptr;
    int32_t useCount = 0;
    int32_t compileGeneration = 0;
    hxDefStorage storage = DEF_UNSET;

private:
    friend class hxDefName;
    hxTypeDef* typeDef;
    hxDefName* nameEntry = nullptr;
    hxVarDef* nextSameName = nullptr;

public:
    hxVarDef* NextSameName() const { return nextSameName; }
};

// One record per distinct definition name, its definitions newest first.
class hxDefName {
public:
    explicit hxDefName(const char* text) : name(text) {}
    const char* Name() const { return name.Text(); }
    hxVarDef* Defs() const { return defs; }
    void LinkDef(hxVarDef* def);
    void UnlinkDef(hxVarDef* def);

private:
    hxStr name;
    hxVarDef* defs = nullptr;
};

extern wzTypeDefFloat typeFloat;
extern wzTypeDefVec3 typeVector;
extern wzTypeDefString typeString;
extern wzTypeDefEntity typeEntity;
extern wzTypeDefBool typeBoolean;
extern hxTypeDef typeVoid, typeScriptEvent, typeNamespace, typeField, typeFunction, typeVirtualFunction, typePointer,
    typeObject, typeJump, typeArgSize;
extern hxVarDef defVoid, defScriptEvent, defNamespace, defString, defFloat, defVector, defEntity, defField, defFunction,
    defVirtualFunction, defPointer, defObject, defJump, defArgSize, defBoolean;
