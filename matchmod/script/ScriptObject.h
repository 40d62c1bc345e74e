// The script-side half of a game object: an instance of a script object type with the data
// block that holds its fields.
#pragma once

#include "matchmod/script/ScriptTypes.h"

#include <cstdint>

class hxScriptFunction;
class hxSaveGame;
class hxRestoreGame;

class hxScriptObject {
public:
    hxScriptObject() = default;
    ~hxScriptObject() { Free(); }
    hxScriptObject(const hxScriptObject&) = delete;
    hxScriptObject& operator=(const hxScriptObject&) = delete;

    void Free();
    bool HasType() const { return type != &typeObject; }
    hxTypeDef* Type() const { return type; }
    const char* TypeName() const { return type->Name(); }
    uint8_t* Data() const { return data; }
    void ClearObject();
    // Gives the object the named type with a zeroed block; false (with a warning) when no
    // object type has that name.
    bool SetType(const char* typeName);
    hxScriptFunction* GetFunction(const char* name) const;
    hxScriptFunction* GetConstructor() const { return GetFunction("init"); }
    hxScriptFunction* GetDestructor() const { return GetFunction("destroy"); }
    // The named field's bytes when its value type is of that kind; null otherwise.
    uint8_t* FieldStorage(const char* fieldName, hxTypeKind kind) const;

    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

private:
    hxTypeDef* type = &typeObject;
    uint8_t* data = nullptr;
};
