// Script objects: typing by name, member lookup up the superclass chain, field addresses by the
// data block layout, and the save-game record.
#include "matchmod/script/ScriptObject.h"

#include "baselib/heap/Heap.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/script/Program.h"

#include <cstring>

namespace {

// Whether the type is an object type whose superclasses reach the root object type.
bool IsUsableObjectType(const hxTypeDef* type) {
    // The walk to the root matters because FieldStorage climbs the same chain and relies on ending
    // at typeObject, not at null.
    return type->Kind() == TYPE_OBJECT && type->IsDerivedFrom(&typeObject);
}

// Bytes a field takes in the data block: a reference for an object, else the value's size.
int FieldBytes(const hxTypeDef* valueType) {
    // This has to agree with the size AddField adds for a field, or the offsets found here would
    // drift from the size of the block.
    return valueType->IsDerivedFrom(&typeObject) ? typeObject.Size() : valueType->Size();
}

}  // namespace

void hxScriptObject::Free() {
    if (data != nullptr) MemoryFree(data);
    data = nullptr;
    // Going back to the root type along with the null block makes HasType false, so calling this
    // twice is harmless.
    type = &typeObject;
}

void hxScriptObject::ClearObject() {
    if (HasType() && data != nullptr) std::memset(data, 0, static_cast<size_t>(type->Size()));
}

// A change of type gives up the old block before the new name is checked, so a failed call leaves
// the object untyped, not with its former type. Naming the type it already has keeps the block and
// only zeroes it.
bool hxScriptObject::SetType(const char* typeName) {
    hxTypeDef* newType = gameLocal.program.TypeNamed(typeName);
    if (newType != type) {
        Free();
        if (newType == nullptr) {
            gameLocal.Warning("hxScriptObject::SetType: Unknown type '%s'", typeName);
            return false;
        }
        if (!IsUsableObjectType(newType)) {
            gameLocal.Warning("hxScriptObject::SetType: Can't create object of type '%s'.  Must be an object type.",
                              newType->Name());
            return false;
        }
        type = newType;
        // A type without bytes gets no block, so Data can be null for an object that has a type.
        data = type->Size() > 0 ? static_cast<uint8_t*>(MemoryAlloc(static_cast<size_t>(type->Size()), 0)) : nullptr;
    }
    ClearObject();
    return true;
}

hxScriptFunction* hxScriptObject::GetFunction(const char* name) const {
    if (!HasType()) return nullptr;
    return gameLocal.program.FindFunction(name, type);
}

// Searches from the object's own type upwards, so a field hides one of the same name in a
// superclass. The first match decides: if its kind is wrong the result is null, and the search
// does not go on.
uint8_t* hxScriptObject::FieldStorage(const char* fieldName, hxTypeKind kind) const {
    if (!HasType()) return nullptr;
    for (const hxTypeDef* t = type; t != &typeObject && t != nullptr; t = t->SuperClass()) {
        const hxTypeDef* super = t->SuperClass();
        // A type's own fields lie behind those of its superclass. If the superclass holds a float
        // and a vector, 4 + 12 bytes, the first field of the derived type is at offset 16. The
        // root counts as 0 here, although its size is 4, because it adds nothing to the block.
        int offset = super == &typeObject ? 0 : super->Size();
        for (int i = 0; i < t->NumParameters(); i++) {
            const hxTypeDef* valueType = t->ParameterType(i)->FieldType();
            if (std::strcmp(t->ParameterName(i), fieldName) == 0) {
                return valueType->Kind() == kind ? data + offset : nullptr;
            }
            offset += FieldBytes(valueType);
        }
    }
    return nullptr;
}

void hxScriptObject::Save(hxSaveGame* savefile) const {
    // An untyped object is saved as an empty name with nothing after it, and Restore returns as
    // soon as it reads one.
    if (type == &typeObject && data == nullptr) {
        savefile->WriteString("");
        return;
    }
    savefile->WriteString(type->Name());
    savefile->WriteInt(type->Size());
    savefile->Write(data, type->Size());
}

void hxScriptObject::Restore(hxRestoreGame* savefile) {
    hxStr typeName;
    savefile->ReadString(typeName);
    if (typeName.Length() == 0) return;

    hxTypeDef* newType = gameLocal.program.TypeNamed(typeName.Text());
    if (newType != type) {
        Free();
        if (newType == nullptr || !IsUsableObjectType(newType)) {
            if (newType == nullptr) {
                gameLocal.Warning("hxScriptObject::SetType: Unknown type '%s'", typeName.Text());
            } else {
                gameLocal.Warning("hxScriptObject::SetType: Can't create object of type '%s'.  Must be an object type.",
                                  newType->Name());
            }
            // A missing type is an error here and not just a warning, since the bytes that follow
            // in the save could not be placed.
            savefile->Error("hxScriptObject::Restore: failed to restore object of type '%s'.", typeName.Text());
            return;
        }
        type = newType;
        data = type->Size() > 0 ? static_cast<uint8_t*>(MemoryAlloc(static_cast<size_t>(type->Size()), 0)) : nullptr;
    }
    ClearObject();

    int32_t size = 0;
    savefile->ReadInt(size);
    if (savefile->Failed()) return;
    // The size must match before the block is read, because the bytes are copied in whole, without
    // field names: a type that gained a field would no longer fit.
    if (size != type->Size()) {
        savefile->Error("hxScriptObject::Restore: size of object '%s' doesn't match size in save game.", typeName.Text());
        return;
    }
    if (size > 0) savefile->Read(data, size);
}
