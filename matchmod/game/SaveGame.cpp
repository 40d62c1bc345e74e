// The save-game writer and reader: little-endian integers and floats, strings as a length and
// their bytes, object references as indices into the object list. The reader checks every count
// and length against what is left of the file before it allocates or copies, and a damaged file
// ends the load with a game error.
#include "matchmod/game/SaveGame.h"

#include "matchmod/physics/ClipModel.h"

#include "baselib/containers/Dict.h"
#include "framework/Common.h"
#include "framework/files/File.h"
#include "framework/UsercmdGen.h"
#include "renderer/Material.h"
#include "renderer/ModelManager.h"
#include "renderer/RenderDefs.h"
#include "baselib/geometry/TraceModel.h"
#include "framework/decl/DeclSkin.h"
#include "framework/decl/DeclMatType.h"
#include "framework/decl/DeclManager.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/script/Class.h"
#include "matchmod/script/Event.h"

#include "sound/SoundSystem.h"

#include <bit>
#include <cstdarg>
#include <cstring>
#include <memory>

namespace {

// The game's own sound world, the one saves carry.
constexpr int GAME_SOUND_WORLD = 1;

// Shifts fix the byte order whatever the host's own: SAVE_SYNC_ID, 0x1EE7D00D, goes out as 0D D0
// E7 1E.
inline void PutU32(uint8_t* bytes, uint32_t u) {
    bytes[0] = static_cast<uint8_t>(u);
    bytes[1] = static_cast<uint8_t>(u >> 8);
    bytes[2] = static_cast<uint8_t>(u >> 16);
    bytes[3] = static_cast<uint8_t>(u >> 24);
}

// Each byte is widened to unsigned before its shift; left as a promoted signed int, a top byte of
// 0x80 or more would be shifted into the sign bit.
inline uint32_t GetU32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

// A class level has a save (restore) of its own when it differs from its superclass's.
bool OwnsSave(const hxClassType* type) {
    // The root has no superclass to compare with, so it counts as owning its save. A level whose
    // pointer equals its parent's is skipped by CallSave_r, or the parent's fields would be
    // written twice.
    return type->superType == nullptr || type->save != type->superType->save;
}
// Has to answer as OwnsSave does for the same class: if one side sees a level the other skips, its
// markers and fields put the reader out of step.
bool OwnsRestore(const hxClassType* type) {
    return type->superType == nullptr || type->restore != type->superType->restore;
}

}  // namespace

// ---- Writer ------------------------------------------------------------------------------------

hxSaveGame::hxSaveGame(hxFile* file_) : file(file_) {
    objects.SetGranularity(16);
    // Takes index 0 so that the first real object gets 1 and a written 0 can mean no object.
    objects.Append(nullptr);
}

hxSaveGame::~hxSaveGame() {
    // Entry 0 counts here, so a writer that was not closed still has at least one entry and is
    // closed even if no object was added. Close empties the list, which makes this test true
    // afterwards.
    if (objects.Num() <= 0) return;
    // An error leaves a destructor only as a lost save, never as a second exception.
    try {
        Close();
    } catch (...) {
        objects.Clear();
        indices.clear();
    }
}

void hxSaveGame::AddObject(const hxClass* object) {
    if (object == nullptr) return;
    // The index stored is the list length before the append, hence the slot the object then takes:
    // the first object gets 1, the second 2. Adding the first again inserts nothing and keeps its
    // 1.
    if (indices.emplace(object, objects.Num()).second) objects.Append(object);
}

// To be called after the last AddObject and before Close, which empties the list. The names go out
// in index order, since the reader gives its objects their indices by position alone.
void hxSaveGame::WriteObjectList() {
    WriteInt(objects.Num() - 1);
    for (int i = 1; i < objects.Num(); i++) WriteString(objects[i]->GetClassname());
}

// RestoreObjects reads these parts in the same order, so a change here needs the same change
// there. The object list is not written here; WriteObjectList has to come first.
void hxSaveGame::Close() {
    WriteSoundWorld();
    // The trace-model cache goes before every object, whose clip models name its entries.
    hxClipModel::SaveTraceModelCache(this);
    for (int i = 1; i < objects.Num(); i++) {
        // One marker ahead of each object lets the reader name the class at which it lost step.
        WriteSyncId();
        CallSave_r(objects[i]->GetClassType(), objects[i]);
    }
    // Brings the count to 0, so the destructor does not write everything a second time. From here
    // on WriteObject finds no index for any object and writes 0.
    objects.Clear();
    indices.clear();
}

// Recursing before writing puts the root's fields first. A level with an inherited save adds
// nothing, not even markers: if A and C have their own save and B, between them, does not, the
// stream is marker, A, marker, marker, C, marker.
void hxSaveGame::CallSave_r(const hxClassType* type, const hxClass* object) {
    if (type->superType != nullptr) CallSave_r(type->superType, object);
    if (!OwnsSave(type)) return;
    WriteSyncId();
    (object->*(type->save))(this);
    WriteSyncId();
}

void hxSaveGame::Write(const void* buffer, int length) {
    if (length > 0) file->Write(buffer, length);
}

void hxSaveGame::WriteInt(int32_t value) {
    uint8_t bytes[4];
    // The cast keeps the two's complement bits, so -1 is stored as FF FF FF FF and comes back as
    // -1.
    PutU32(bytes, static_cast<uint32_t>(value));
    file->Write(bytes, 4);
}

void hxSaveGame::WriteShort(int16_t value) {
    const uint16_t u = static_cast<uint16_t>(value);
    const uint8_t bytes[2] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8)};
    file->Write(bytes, 2);
}

void hxSaveGame::WriteByte(uint8_t value) { file->Write(&value, 1); }
void hxSaveGame::WriteChar(int8_t value) { file->Write(&value, 1); }
// Stores the bit pattern rather than a converted number, so each value, negative zero and NaN
// included, keeps its exact bits.
void hxSaveGame::WriteFloat(float value) { WriteInt(std::bit_cast<int32_t>(value)); }

void hxSaveGame::WriteBool(bool value) { WriteByte(value ? 1 : 0); }

// The text must not be null, as strlen reads it at once. No terminator is stored: an empty string
// is four zero bytes, and "abc" takes seven bytes.
void hxSaveGame::WriteString(const char* text) {
    const size_t length = strlen(text);
    if (length > static_cast<size_t>(SAVE_MAX_STRING_LENGTH)) {
        // The message prints an int, so a length beyond its range is capped instead of wrapping to
        // a negative number.
        const int shown = length > 0x7fffffff ? 0x7fffffff : static_cast<int>(length);
        common->Error("hxSaveGame::WriteString invalid string length (%d)", shown);
        return;
    }
    WriteInt(static_cast<int32_t>(length));
    Write(text, static_cast<int>(length));
}

namespace {
// Packs N floats into one buffer and one file write; the bytes are the same as N calls of
// WriteFloat would give, 12 for a vector of three.
template <int N>
void WriteFloats(hxSaveGame& save, const float* values) {
    uint8_t bytes[4 * N];
    for (int i = 0; i < N; i++) PutU32(bytes + 4 * i, std::bit_cast<uint32_t>(values[i]));
    save.Write(bytes, 4 * N);
}
// After a failed Read the buffer holds zeros, so the values come out as 0.0 rather than as
// leftover stack contents.
template <int N>
void ReadFloats(hxRestoreGame& restore, float* values) {
    uint8_t bytes[4 * N];
    restore.Read(bytes, 4 * N);
    for (int i = 0; i < N; i++) values[i] = std::bit_cast<float>(GetU32(bytes + 4 * i));
}
}  // namespace

// This and the next three pass the address of x and walk on from it, which relies on the
// components lying one after another in memory.
void hxSaveGame::WriteVec2(const hxVec2& v) { WriteFloats<2>(*this, &v.x); }
void hxSaveGame::WriteVec3(const hxVec3& v) { WriteFloats<3>(*this, &v.x); }
void hxSaveGame::WriteVec4(const hxVec4& v) { WriteFloats<4>(*this, &v.x); }
void hxSaveGame::WriteVec5(const hxVec5& v) { WriteFloats<5>(*this, &v.x); }
void hxSaveGame::WriteVec6(const hxVec6& v) { WriteFloats<6>(*this, v.p); }
void hxSaveGame::WriteMat3(const hxMat3& m) {
    for (int i = 0; i < 3; i++) WriteVec3(m[i]);
}
void hxSaveGame::WriteBounds(const hxBounds& b) {
    WriteVec3(b[0]);
    WriteVec3(b[1]);
}
void hxSaveGame::WriteAngles(const hxAngles& a) {
    // Copied by name, so the order in the file is pitch, yaw, roll whatever the layout of the
    // struct.
    const float values[3] = {a.pitch, a.yaw, a.roll};
    WriteFloats<3>(*this, values);
}

void hxSaveGame::WriteSyncId() { WriteInt(SAVE_SYNC_ID); }

// The object has to be listed through AddObject beforehand. One that is not gets a developer
// message and a 0, and so reads back as null, like a null pointer.
void hxSaveGame::WriteObject(const hxClass* object) {
    if (object == nullptr) {
        WriteInt(0);
        return;
    }
    const auto found = indices.find(object);
    if (found == indices.end()) {
        gameLocal.DeveloperPrintf("hxSaveGame::WriteObject - WriteObject FindIndex failed\n");
        WriteInt(0);
        return;
    }
    WriteInt(found->second);
}

// Neither a class name nor an index is written, so ReadStaticObject needs an existing object of
// the same class to fill.
void hxSaveGame::WriteStaticObject(const hxClass& object) {
    WriteSyncId();
    CallSave_r(object.GetClassType(), &object);
}

void hxSaveGame::WriteDict(const hxDict* dict) {
    WriteSyncId();
    if (dict == nullptr) {
        // A missing dictionary is -1 and an empty one 0, so the reader can tell them apart: -1
        // leaves its target alone, 0 empties it.
        WriteInt(-1);
        return;
    }
    WriteInt(dict->Count());
    for (int i = 0; i < dict->Count(); i++) {
        const hxKeyValue* pair = dict->PairAt(i);
        WriteString(pair->Key().Text());
        WriteString(pair->Value().Text());
    }
}

void hxSaveGame::WriteVec5List(const hxList<hxVec5>& list) {
    WriteInt(list.Num());
    for (int i = 0; i < list.Num(); i++) WriteVec5(list[i]);
}

// The inverse far distance is left out, as ReadFrustum works it out again from farDistance.
void hxSaveGame::WriteFrustum(const hxFrustum& frustum) {
    WriteSyncId();
    WriteVec3(frustum.origin);
    WriteMat3(frustum.axis);
    WriteFloat(frustum.nearDistance);
    WriteFloat(frustum.farDistance);
    WriteFloat(frustum.farLeft);
    WriteFloat(frustum.farUp);
}

// Sound world 1's listener, emitters and playing channels, in the sound system's own format.
void hxSaveGame::WriteSoundWorld() {
    // Without a sound system nothing is written, not even a flag, and ReadSoundWorld then reads
    // nothing either; saving and loading must agree on whether there is one.
    if (soundSystem != nullptr) soundSystem->SaveSoundWorld(GAME_SOUND_WORLD, file);
}

// ---- Reader ------------------------------------------------------------------------------------

hxRestoreGame::hxRestoreGame(hxFile* file_) : file(file_) {
    objects.SetGranularity(16);
    objects.Append(nullptr);
}

hxRestoreGame::~hxRestoreGame() {
    // The index is negative before CreateObjects starts making objects and again after
    // RestoreObjects succeeds; in both cases the reader owns nothing to delete.
    if (firstCreated < 0) return;
    // An exception leaving a destructor would end the program, so it stops here.
    try {
        DeleteObjects();
    } catch (...) {
    }
}

// Duplicates are not filtered out as the writer does. CreateObjects cuts the list back to entry 0,
// so objects added before it lose their index.
void hxRestoreGame::AddObject(hxClass* object) { objects.Append(object); }

int hxRestoreGame::Remaining() const { return file->Length() - file->Tell(); }

void hxRestoreGame::Read(void* buffer, int length) {
    if (length <= 0) return;
    // Failure sticks: once set, the file is not touched again and each later read yields zeros.
    // That lets callers read a run of fields and test the flag once at the end.
    if (failed || length > Remaining() || file->Read(buffer, length) != length) {
        // Cleared before the error is raised, because Error may throw and the caller's buffer
        // should be defined by then.
        memset(buffer, 0, static_cast<size_t>(length));
        if (!failed) Error("hxRestoreGame::Read : unexpected end of file");
    }
}

void hxRestoreGame::ReadInt(int32_t& value) {
    uint8_t bytes[4];
    Read(bytes, 4);
    value = static_cast<int32_t>(GetU32(bytes));
}

void hxRestoreGame::ReadShort(int16_t& value) {
    uint8_t bytes[2];
    Read(bytes, 2);
    // The two bytes are joined as unsigned and only then made signed: FE FF becomes 0xFFFE, which
    // is -2.
    value = static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)));
}

void hxRestoreGame::ReadByte(uint8_t& value) { Read(&value, 1); }
void hxRestoreGame::ReadChar(int8_t& value) { Read(&value, 1); }

void hxRestoreGame::ReadFloat(float& value) {
    int32_t bits = 0;
    ReadInt(bits);
    value = std::bit_cast<float>(bits);
}

void hxRestoreGame::ReadBool(bool& value) {
    uint8_t byte = 0;
    ReadByte(byte);
    // Read as a byte first, since a bool object holding a byte other than 0 or 1 is not valid; any
    // nonzero byte counts as true.
    value = byte != 0;
}

// Callers test the result before using it as a size, because -1 means either a failure or, with
// allowNone, a stored "none"; the failed flag tells which.
int hxRestoreGame::ReadCount(const char* what, int itemBytes, bool allowNone) {
    int32_t count = 0;
    ReadInt(count);
    if (failed) return -1;
    if (allowNone && count == -1) return -1;
    // Dividing what is left avoids the overflow that count * itemBytes could have. With 100 bytes
    // left and 8 per item, 12 passes and 13 is refused. An itemBytes of 0 skips this upper limit.
    if (count < 0 || (itemBytes > 0 && count > Remaining() / itemBytes)) {
        Error("hxRestoreGame: invalid count %d in %s", count, what);
        return -1;
    }
    return count;
}

void hxRestoreGame::ReadString(hxStr& text) {
    int32_t length = 0;
    ReadInt(length);
    if (failed || length < 0) {
        if (failed) text.SetEmpty();
        return;
    }
    // The limit is the rest of the file, not SAVE_MAX_STRING_LENGTH. It is tested before the
    // buffer is sized, so a damaged length cannot ask for a huge allocation.
    if (length > Remaining()) {
        text.SetEmpty();
        Error("hxRestoreGame::ReadString : invalid string length %d", length);
        return;
    }
    char stackBytes[256];
    hxList<char> heapBytes;
    char* bytes = stackBytes;
    // The terminator needs a byte of its own: 255 characters still fit the stack buffer, while 256
    // go to a heap buffer of 257.
    if (length >= static_cast<int>(sizeof(stackBytes))) {
        heapBytes.SetNum(length + 1);
        bytes = heapBytes.Ptr();
    }
    Read(bytes, length);
    bytes[length] = '\0';
    text = bytes;
}

void hxRestoreGame::ReadVec2(hxVec2& v) { ReadFloats<2>(*this, &v.x); }
void hxRestoreGame::ReadVec3(hxVec3& v) { ReadFloats<3>(*this, &v.x); }
void hxRestoreGame::ReadVec4(hxVec4& v) { ReadFloats<4>(*this, &v.x); }
void hxRestoreGame::ReadVec5(hxVec5& v) { ReadFloats<5>(*this, &v.x); }
void hxRestoreGame::ReadVec6(hxVec6& v) { ReadFloats<6>(*this, v.p); }
void hxRestoreGame::ReadMat3(hxMat3& m) {
    for (int i = 0; i < 3; i++) ReadVec3(m[i]);
}
void hxRestoreGame::ReadBounds(hxBounds& b) {
    ReadVec3(b[0]);
    ReadVec3(b[1]);
}
void hxRestoreGame::ReadAngles(hxAngles& a) {
    float values[3];
    ReadFloats<3>(*this, values);
    a.pitch = values[0];
    a.yaw = values[1];
    a.roll = values[2];
}

void hxRestoreGame::ReadSyncId(const char* detail, const char* className) {
    int32_t value = 0;
    ReadInt(value);
    // After a failure the value is a made-up zero; returning here keeps that from raising a second
    // error over the first.
    if (failed || value == SAVE_SYNC_ID) return;
    if (className != nullptr) {
        Error("File synchronisation problem: %s in class %s", detail, className);
    } else {
        Error("File synchronisation problem: %s", detail);
    }
}

// CreateObjects has made every object before the first is restored, so an index may name one
// further down the list. The pointer is then valid, but the object's own fields may not have been
// read yet.
void hxRestoreGame::ReadObject(hxClass*& object) {
    int32_t index = 0;
    ReadInt(index);
    // Set before the checks, so a failed read or a bad index leaves null and not the caller's old
    // pointer.
    object = nullptr;
    if (failed) return;
    if (index < 0 || index >= objects.Num()) {
        Error("hxRestoreGame::ReadObject: invalid object index");
        return;
    }
    object = objects[index];
}

void hxRestoreGame::ReadStaticObject(hxClass& object) {
    ReadSyncId("ReadStaticObject", object.GetClassname());
    if (failed) return;
    CallRestore_r(object.GetClassType(), &object);
    if (failed) return;
    // Queued only after the whole chain has been read without failure. RestoreObjects posts no
    // such event for the listed objects.
    object.PostEventAfterMs(&EV_PostRestore, 0);
}

void hxRestoreGame::ReadDict(hxDict* dict) {
    ReadSyncId("ReadDict");
    // A pair takes at least 8 bytes, the two string lengths, which bounds the count.
    const int count = ReadCount("ReadDict", 8, true);
    if (failed || count < 0) return;
    // Filled aside, so a damaged pair leaves the target as it was.
    hxDict read;
    hxStr key;
    hxStr value;
    for (int i = 0; i < count && !failed; i++) {
        // ReadString leaves its target alone on a negative length, so without this a pair could
        // take over the text of the one before.
        key.SetEmpty();
        value.SetEmpty();
        ReadString(key);
        ReadString(value);
        read.Set(key.Text(), value.Text());
    }
    // With a null target the pairs have still been read, which keeps the stream in step for
    // whatever follows.
    if (failed || dict == nullptr) return;
    *dict = read;
}

void hxRestoreGame::ReadVec5List(hxList<hxVec5>& list) {
    // 20 bytes is five floats of four bytes each.
    const int count = ReadCount("ReadVec5List", 20);
    // The count is -1 after a failure and must not reach SetNum.
    if (failed) return;
    list.SetNum(count);
    for (int i = 0; i < count; i++) ReadVec5(list[i]);
}

void hxRestoreGame::ReadFrustum(hxFrustum& frustum) {
    ReadSyncId("ReadFrustum");
    hxVec3 origin;
    hxMat3 axis;
    float values[4];
    ReadVec3(origin);
    ReadMat3(axis);
    for (float& value : values) ReadFloat(value);
    // All fields are read into locals first, so a short file leaves the caller's frustum
    // unchanged.
    if (failed) return;
    frustum.origin = origin;
    frustum.axis = axis;
    frustum.nearDistance = values[0];
    frustum.farDistance = values[1];
    frustum.farLeft = values[2];
    frustum.farUp = values[3];
    // Not in the file but derived: a far distance of 4 gives 0.25.
    frustum.invFarDistance = 1.0f / values[1];
}

void hxRestoreGame::ReadSoundWorld() {
    if (failed || soundSystem == nullptr) return;
    // The sounds of the map just loaded give way to the ones the save had playing.
    soundSystem->StopEmittersByIndex(GAME_SOUND_WORLD);
    soundSystem->ReadFromSaveGame(GAME_SOUND_WORLD, file);
}

void hxRestoreGame::ReadBuildNumber() { ReadInt(buildNumber); }

void hxRestoreGame::CreateObjects() {
    // Each entry needs at least its name's length.
    const int count = ReadCount("CreateObjects", 4);
    if (failed) return;
    objects.SetNum(1);
    objects[0] = nullptr;
    // Set before the first object is made, so that DeleteObjects or the destructor can clean up
    // wherever the loop stops.
    firstCreated = 1;
    hxStr className;
    for (int i = 1; i <= count; i++) {
        ReadString(className);
        if (failed) break;
        hxClassType* type = hxClass::GetClass(className.Text());
        if (type == nullptr) {
            // Cleaned up before the error, since Error may throw and skip anything after it.
            DeleteObjects();
            Error("hxRestoreGame::CreateObjects: Unknown class '%s'", className.Text());
            return;
        }
        // The object is only made here; its fields stay unrestored until RestoreObjects reaches
        // it.
        hxClass* object = type->create();
        if (object == nullptr) {
            DeleteObjects();
            Error("hxRestoreGame::CreateObjects: could not create '%s'", className.Text());
            return;
        }
        objects.Append(object);
    }
    // Reached with the flag set when a name could not be read and the error returned; had it
    // thrown, the destructor would do this work.
    if (failed) DeleteObjects();
}

// Needs the list CreateObjects built and follows the order in which Close wrote: sounds,
// trace-model cache, then each object in index order.
void hxRestoreGame::RestoreObjects() {
    ReadSoundWorld();
    if (!failed) hxClipModel::RestoreTraceModelCache(this);
    for (int i = 1; i < objects.Num() && !failed; i++) {
        ReadSyncId("Restore objects", objects[i]->GetClassname());
        if (failed) break;
        CallRestore_r(objects[i]->GetClassType(), objects[i]);
    }
    // Leaves firstCreated as it is, so the half-restored objects are still deleted by the
    // destructor or by DeleteObjects.
    if (failed) return;
    // An idle entity never thinks again, so its model, areas and sound position are placed now
    // from the restored physics rather than waiting for a think.
    for (int i = 1; i < objects.Num(); i++) {
        // A second pass, so that every object in the list has its restored state before any entity
        // is placed. The type test is what makes the cast below valid.
        if (!objects[i]->IsType(hxEntity::Type)) continue;
        hxEntity* entity = static_cast<hxEntity*>(objects[i]);
        entity->RefreshVisualsAndSound();
        entity->SubmitVisuals();
    }
    // Hands the objects over: from now on neither the destructor nor DeleteObjects deletes them.
    firstCreated = -1;
}

void hxRestoreGame::CallRestore_r(const hxClassType* type, hxClass* object) {
    if (type->superType != nullptr) CallRestore_r(type->superType, object);
    // Checked after the recursion, so a failure in a base level also stops every level derived
    // from it.
    if (failed || !OwnsRestore(type)) return;
    ReadSyncId("Callrestore_r start ", type->className);
    if (failed) return;
    (object->*(type->restore))(this);
    if (failed) return;
    // Catches a restore that read more or less than its save wrote. If it left one integer unread,
    // that integer turns up here in place of the marker and the error names this class.
    ReadSyncId("Callrestore_r end ", type->className);
}

void hxRestoreGame::DeleteObjects() {
    // Nothing here is the reader's to delete, so the list is just cut back to entry 0.
    if (firstCreated < 0) {
        objects.SetNum(1);
        return;
    }
    // Runs from the last object made back to the first and stops above entry 0.
    for (int i = objects.Num() - 1; i >= firstCreated; i--) delete objects[i];
    objects.SetNum(1);
    objects[0] = nullptr;
    firstCreated = -1;
}

void hxRestoreGame::Error(const char* fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    hxStr::FormatBounded(text, sizeof(text), fmt, args);
    va_end(args);
    // Set before the game error, which may throw, so the reader counts as failed whichever way
    // control leaves.
    failed = true;
    // Passed as an argument, not as the format: the text can hold a class name from the file, and
    // a percent sign in it must not be read as a format code.
    gameLocal.Error("%s", text);
}

// =============================================================================================
// Traces and clip models
// =============================================================================================

void hxSaveGame::WriteContact(const hxContactInfo& c) {
    WriteInt(c.kind);
    WriteVec3(c.point);
    WriteVec3(c.normal);
    WriteFloat(c.dist);
    WriteInt(c.contents);
    // An empty name stands for no material; ReadContact skips the lookup for it and leaves null.
    WriteString(c.material != nullptr ? c.material->GetName() : "");
    WriteInt(c.modelPart);
    WriteInt(c.trmPart);
    WriteInt(c.entityNumber);
    WriteInt(c.clipId);
    WriteString(c.materialType != nullptr ? c.materialType->GetName() : "");
}

void hxSaveGame::WriteTrace(const hxTrace& trace) {
    WriteSyncId();
    WriteFloat(trace.fraction);
    WriteVec3(trace.endPosition);
    WriteMat3(trace.endOrientation);
    WriteContact(trace.contact);
}

void hxRestoreGame::ReadContact(hxContactInfo& c) {
    int32_t kind = 0;
    hxStr material;
    hxStr materialType;
    ReadInt(kind);
    // The kind travels as a plain integer and is cast back without a range check.
    c.kind = static_cast<hxContactKind>(kind);
    ReadVec3(c.point);
    ReadVec3(c.normal);
    ReadFloat(c.dist);
    ReadInt(c.contents);
    ReadString(material);
    ReadInt(c.modelPart);
    ReadInt(c.trmPart);
    ReadInt(c.entityNumber);
    ReadInt(c.clipId);
    ReadString(materialType);
    // Nulled before the failure test, so a broken record does not keep the caller's old pointers.
    // The lookups wait until all fields are in.
    c.material = nullptr;
    c.materialType = nullptr;
    if (failed || declManager == nullptr) return;
    if (material.Length() > 0) c.material = declManager->FindMaterial(material.Text(), true);
    if (materialType.Length() > 0) c.materialType = declManager->FindMaterialType(materialType.Text(), true);
}

void hxRestoreGame::ReadTrace(hxTrace& trace) {
    ReadSyncId("ReadTrace");
    if (failed) return;
    ReadFloat(trace.fraction);
    ReadVec3(trace.endPosition);
    ReadMat3(trace.endOrientation);
    ReadContact(trace.contact);
}

void hxSaveGame::WriteUserCmd(const hxUserCmd& cmd) {
    WriteSyncId();
    WriteInt(cmd.gameFrame);
    WriteInt(cmd.gameTime);
    WriteInt(cmd.duplicateCount);
    // The unsigned button bits pass through a signed short unchanged: 0x8001 is written as -32767,
    // and the cast in ReadUserCmd makes it 0x8001 again.
    WriteShort(int16_t(cmd.buttons));
    WriteChar(cmd.forwardmove);
    WriteChar(cmd.rightmove);
    WriteChar(cmd.upmove);
    for (int16_t angle : cmd.angles) WriteShort(angle);
    WriteShort(cmd.mx);
    WriteShort(cmd.my);
    WriteChar(cmd.impulse);
    WriteByte(cmd.flags);
    WriteInt(cmd.sampleTic);
}

void hxRestoreGame::ReadUserCmd(hxUserCmd& cmd) {
    int16_t buttons = 0;
    ReadSyncId("ReadUsercmd");
    ReadInt(cmd.gameFrame);
    ReadInt(cmd.gameTime);
    // The real time is the engine's clock, not the game's: it is not kept.
    cmd.realTime = 0;
    ReadInt(cmd.duplicateCount);
    ReadShort(buttons);
    cmd.buttons = uint16_t(buttons);
    ReadChar(cmd.forwardmove);
    ReadChar(cmd.rightmove);
    ReadChar(cmd.upmove);
    for (int16_t& angle : cmd.angles) ReadShort(angle);
    ReadShort(cmd.mx);
    ReadShort(cmd.my);
    ReadChar(cmd.impulse);
    ReadByte(cmd.flags);
    ReadInt(cmd.sampleTic);
}

void hxSaveGame::WriteClipModel(const hxClipModel* clipModel) {
    // A null model is a single zero byte, with no marker before it.
    WriteBool(clipModel != nullptr);
    if (clipModel != nullptr) clipModel->Save(this);
}

void hxRestoreGame::ReadClipModel(hxClipModel*& clipModel) {
    bool present = false;
    // The old pointer is overwritten, not deleted, so the caller must have dealt with any clip
    // model it held. The new one belongs to the caller.
    clipModel = nullptr;
    ReadBool(present);
    if (failed || !present) return;
    // Handed out only once restored: a refused record (whose error may throw) leaves nothing behind.
    auto restored = std::make_unique<hxClipModel>();
    restored->Restore(this);
    if (!failed) clipModel = restored.release();
}

// =============================================================================================
// Trace models
// =============================================================================================

void hxSaveGame::WriteTraceModel(const hxTraceModel& trm) { Write(&trm, static_cast<int>(sizeof(hxTraceModel))); }

namespace {

// Copies the bytes because the buffer has no int alignment to rely on. The host's byte order
// applies, matching WriteTraceModel, which writes the record straight from memory.
int32_t RawInt(const uint8_t* bytes, size_t offset) {
    int32_t value = 0;
    std::memcpy(&value, bytes + offset, sizeof(value));
    return value;
}

// Whether the raw record is one the trace-model code can walk: counts within the arrays, edges
// naming vertices that exist, polygons naming edges that exist, a known shape and a plain flag.
bool TraceModelBytesFit(const uint8_t* bytes) {
    // Works on raw bytes, so a bad shape or flag is refused before it is ever read as an enum or a
    // bool.
    const int32_t type = RawInt(bytes, offsetof(hxTraceModel, type));
    const int32_t numVerts = RawInt(bytes, offsetof(hxTraceModel, numVerts));
    const int32_t numEdges = RawInt(bytes, offsetof(hxTraceModel, numEdges));
    const int32_t numPolys = RawInt(bytes, offsetof(hxTraceModel, numPolys));
    if (type < SHAPE_INVALID || type > SHAPE_CUSTOM) return false;
    if (bytes[offsetof(hxTraceModel, isConvex)] > 1) return false;
    // The counts are checked ahead of the loops, which use them to step through the buffer.
    if (numVerts < 0 || numVerts > TRACE_MAX_VERTICES) return false;
    if (numEdges < 0 || numEdges > TRACE_MAX_EDGES) return false;
    if (numPolys < 0 || numPolys > TRACE_MAX_POLYGONS) return false;
    // Edges are numbered from 1, as polygons name them by signed numbers and 0 has no sign.
    // Vertices and polygons count from 0.
    for (int32_t e = 1; e <= numEdges; e++) {
        const size_t edge = offsetof(hxTraceModel, edges) + static_cast<size_t>(e) * sizeof(hxTraceModelEdge);
        for (int k = 0; k < 2; k++) {
            const int32_t v = RawInt(bytes, edge + offsetof(hxTraceModelEdge, v) + static_cast<size_t>(k) * 4);
            if (v < 0 || v >= numVerts) return false;
        }
    }
    for (int32_t p = 0; p < numPolys; p++) {
        const size_t poly = offsetof(hxTraceModel, polys) + static_cast<size_t>(p) * sizeof(hxTraceModelPoly);
        const int32_t count = RawInt(bytes, poly + offsetof(hxTraceModelPoly, numEdges));
        // Without this limit the loop below could read past the polygon's edge array.
        if (count < 0 || count > TRACE_MAX_POLYGON_EDGES) return false;
        for (int32_t i = 0; i < count; i++) {
            // With 12 edges, 1 to 12 and -12 to -1 are accepted, while 0, 13 and -13 are refused.
            const int32_t e = RawInt(bytes, poly + offsetof(hxTraceModelPoly, edges) + static_cast<size_t>(i) * 4);
            // INT32_MIN has no magnitude: compared before negating.
            if (e == 0 || e < -TRACE_MAX_EDGES || e > numEdges || -e > numEdges) return false;
        }
    }
    return true;
}

}  // namespace

void hxRestoreGame::ReadTraceModel(hxTraceModel& trm) {
    uint8_t bytes[sizeof(hxTraceModel)];
    std::memset(bytes, 0, sizeof(bytes));
    Read(bytes, static_cast<int>(sizeof(bytes)));
    // Emptied before either check, so a short or refused record leaves an empty model instead of
    // the caller's old one.
    trm = hxTraceModel();
    if (failed) return;
    if (!TraceModelBytesFit(bytes)) {
        Error("hxRestoreGame::ReadTraceModel: trace model counts or numbers out of range");
        return;
    }
    std::memcpy(static_cast<void*>(&trm), bytes, sizeof(bytes));
}
