// hxSaveGame and hxRestoreGame: the save-game writer and reader over an open file. The game's
// part of a save is one flat stream of typed values with no tags: every reader operation reads
// exactly the bytes its writer operation wrote. Objects are referred to by their index in the
// save's object list, entry 0 standing for none.
#pragma once

#include "baselib/containers/List.h"
#include "baselib/geometry/Bounds.h"
#include "baselib/geometry/Frustum.h"
#include "baselib/math/Angles.h"
#include "baselib/math/Interpolate.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "baselib/text/Str.h"
#include "matchmod/physics/Extrapolate.h"

#include <cstdint>
#include <unordered_map>

class hxClass;
class hxDict;
class hxFile;
struct hxClassType;

// The value every marker writes; a reader that finds anything else is out of step.
constexpr int32_t SAVE_SYNC_ID = 0x1EE7D00D;
// The build number a save starts with.
constexpr int32_t SAVE_BUILD_NUMBER = 1283;
// Longest string the writer takes.
constexpr int SAVE_MAX_STRING_LENGTH = 4095;

class hxClipModel;
class hxTraceModel;
struct hxRenderEntityParms;
struct hxRenderViewParms;
struct hxContactInfo;
struct hxTrace;
struct hxUserCmd;
struct hxRenderLightParms;
struct hxRefSoundParms;
class hxDeclSkin;
class hxMaterial;
class hxDeclTable;
class wzDeclMatType;
class hxSoundShader;
class hxDeclModelDef;
class hxRenderModel;
struct hxRenderEffectParms;
class hxUserInterface;

class hxSaveGame {
public:
    explicit hxSaveGame(hxFile* file);
    // Closes the writer when its object list still holds objects.
    ~hxSaveGame();
    hxSaveGame(const hxSaveGame&) = delete;
    hxSaveGame& operator=(const hxSaveGame&) = delete;

    // Appends the object unless it is listed already.
    void AddObject(const hxClass* object);
    int NumObjects() const { return objects.Num(); }
    // The count of entries after entry 0, then their class names.
    void WriteObjectList();
    // The sound world, the trace-model cache and every listed object's class chain; empties the list.
    void Close();

    void WriteInt(int32_t value);
    void WriteJoint(int32_t value) { WriteInt(value); }
    void WriteShort(int16_t value);
    void WriteByte(uint8_t value);
    void WriteChar(int8_t value);
    void WriteFloat(float value);
    void WriteBool(bool value);
    void WriteString(const char* text);
    void Write(const void* buffer, int length);
    void WriteVec2(const hxVec2& v);
    void WriteVec3(const hxVec3& v);
    void WriteVec4(const hxVec4& v);
    void WriteVec5(const hxVec5& v);
    void WriteVec6(const hxVec6& v);
    void WriteMat3(const hxMat3& m);
    void WriteBounds(const hxBounds& b);
    void WriteAngles(const hxAngles& a);
    void WriteSyncId();

    void WriteObject(const hxClass* object);
    // A marker, then the object's class chain.
    void WriteStaticObject(const hxClass& object);
    // A marker and the count (-1 for no dictionary), then the key and value of every pair.
    void WriteDict(const hxDict* dict);
    void WriteVec5List(const hxList<hxVec5>& list);
    void WriteFrustum(const hxFrustum& frustum);
    void WriteSoundWorld();
    // A trace record field by field, its material and material type by name.
    void WriteTrace(const hxTrace& trace);
    // Field by field, in the record's order.
    void WriteUserCmd(const hxUserCmd& cmd);
    // A contact alone, as the trace writes its own (no marker).
    void WriteContact(const hxContactInfo& contact);
    // A presence flag, then the clip model's own record.
    void WriteClipModel(const hxClipModel* clipModel);
    // The render and sound records hold pointers to engine-owned objects: they are written field
    // by field, naming models, materials, skins, sound shaders and GUIs (with their state).
    void WriteRenderEntity(const hxRenderEntityParms& renderEntity);
    // Everything but the prelight model, which its owner flags and finds again by name.
    void WriteRenderLight(const hxRenderLightParms& renderLight);
    void WriteRefSound(const hxRefSoundParms& refSound);
    // The whole trace-model record as raw bytes: its size is pinned where it is declared.
    void WriteTraceModel(const hxTraceModel& trm);
    // Declarations by name (empty for none); a GUI as a presence flag, its source name and its
    // state dictionary.
    void WriteSkin(const hxDeclSkin* skin);
    void WriteMaterial(const hxMaterial* material);
    void WriteMaterialType(const wzDeclMatType* materialType);
    void WriteTable(const hxDeclTable* table);
    void WriteSoundShader(const hxSoundShader* shader);
    void WriteModelDef(const hxDeclModelDef* modelDef);
    // A render model by its name.
    void WriteModel(const hxRenderModel* model);
    // A marker, the record field by field, then its effect declaration by name.
    void WriteRenderEffect(const hxRenderEffectParms& renderEffect);
    // The render view field by field, its global material by name.
    void WriteRenderView(const hxRenderViewParms& view);
    // A marker, the GUI's name ("" for none), its unique flag and its own state.
    void WriteUserInterface(const hxUserInterface* gui, bool unique);
    // The same with the flag the GUI manager gave the GUI.
    void WriteUserInterface(const hxUserInterface* gui);

    void WriteValue(int32_t v) { WriteInt(v); }
    void WriteValue(float v) { WriteFloat(v); }
    void WriteValue(const hxVec3& v) { WriteVec3(v); }

    template <class T>
    void WriteInterpolate(const hxInterpolate<T>& record) {
        WriteFloat(record.startTime);
        WriteFloat(record.duration);
        WriteValue(record.startValue);
        WriteValue(record.endValue);
    }
    template <class T>
    void WriteAccelDecelInterpolation(const hxAccelDecelInterpolation<T>& record) {
        WriteFloat(record.startTime);
        WriteFloat(record.Duration());
        WriteFloat(record.accelTime);
        WriteFloat(record.decelTime);
        WriteValue(record.startValue);
        WriteValue(record.endValue);
    }
    template <class T>
    void WriteExtrapolation(const hxExtrapolation<T>& record) {
        WriteInt(record.type);
        WriteFloat(record.startTime);
        WriteFloat(record.duration);
        WriteValue(record.startValue);
        WriteValue(record.baseSpeed);
        WriteValue(record.speed);
    }

    // Writes the save levels of the class chain from the root down, each between two markers.
    void CallSave_r(const hxClassType* type, const hxClass* object);

private:
    hxFile* file;
    hxList<const hxClass*> objects;
    // Each listed object's index, so references cost no search of the list.
    std::unordered_map<const hxClass*, int> indices;
};

class hxRestoreGame {
public:
    explicit hxRestoreGame(hxFile* file);
    // A load that did not get through RestoreObjects leaves no created object behind.
    ~hxRestoreGame();
    hxRestoreGame(const hxRestoreGame&) = delete;
    hxRestoreGame& operator=(const hxRestoreGame&) = delete;

    void AddObject(hxClass* object);
    int NumObjects() const { return objects.Num(); }
    hxClass* ObjectAt(int index) const { return objects[index]; }

    void ReadBuildNumber();
    int GetBuildNumber() const { return buildNumber; }
    // Reads the object list and makes one object of each class; a failure deletes the ones made.
    void CreateObjects();
    // The sound world, the trace-model cache and the class chain of every created object; once
    // through, the objects belong to the game world.
    void RestoreObjects();
    // Deletes every created object and empties the list (a load given up).
    void DeleteObjects();

    // Short reads give zeros and mark the reader failed, so a broken file ends in a clear
    // error rather than in values read past its end.
    void ReadInt(int32_t& value);
    void ReadJoint(int32_t& value) { ReadInt(value); }
    void ReadShort(int16_t& value);
    void ReadByte(uint8_t& value);
    void ReadChar(int8_t& value);
    void ReadFloat(float& value);
    void ReadBool(bool& value);
    // A negative length reads as no string and leaves the text as it was.
    void ReadString(hxStr& text);
    void Read(void* buffer, int length);
    void ReadVec2(hxVec2& v);
    void ReadVec3(hxVec3& v);
    void ReadVec4(hxVec4& v);
    void ReadVec5(hxVec5& v);
    void ReadVec6(hxVec6& v);
    void ReadMat3(hxMat3& m);
    void ReadBounds(hxBounds& b);
    void ReadAngles(hxAngles& a);
    // Checks a marker; the text (and class name) names the place in the error.
    void ReadSyncId(const char* detail, const char* className = nullptr);

    void ReadObject(hxClass*& object);
    void ReadStaticObject(hxClass& object);
    // A count of -1 leaves the dictionary untouched; otherwise it ends up holding the stored pairs.
    void ReadDict(hxDict* dict);
    void ReadVec5List(hxList<hxVec5>& list);
    void ReadFrustum(hxFrustum& frustum);
    void ReadSoundWorld();
    // The contact's separation is not saved and stays as it was.
    void ReadTrace(hxTrace& trace);
    void ReadUserCmd(hxUserCmd& cmd);
    void ReadContact(hxContactInfo& contact);
    // Null when the flag is clear; else a new clip model that restores (and relinks) itself.
    void ReadClipModel(hxClipModel*& clipModel);
    // GUIs are looked up again as the spawn arguments would make them (shared or private). The
    // model callback and its data, the remote view and the joints come back null and 0: each
    // owner's restore sets its own again.
    void ReadRenderEntity(hxRenderEntityParms& renderEntity, const hxDict* spawnArgs = nullptr);
    // The prelight model comes back null.
    void ReadRenderLight(hxRenderLightParms& renderLight);
    void ReadRefSound(hxRefSoundParms& refSound);
    // A record whose counts, edge or vertex numbers do not fit its arrays is a damaged file: the
    // error, and an empty trace model.
    void ReadTraceModel(hxTraceModel& trm);
    // Looked up again by name; null for an empty one. A GUI comes back as a private copy whose
    // state is exactly the saved one.
    void ReadSkin(const hxDeclSkin*& skin);
    void ReadMaterial(const hxMaterial*& material);
    void ReadMaterialType(const wzDeclMatType*& materialType);
    void ReadTable(const hxDeclTable*& table);
    void ReadSoundShader(const hxSoundShader*& shader);
    // No default is made: a definition gone since the save reads as none.
    void ReadModelDef(const hxDeclModelDef*& modelDef);
    // Loaded again, or the default model when it cannot be.
    void ReadModel(const hxRenderModel*& model);
    void ReadRenderEffect(hxRenderEffectParms& renderEffect);
    void ReadRenderView(hxRenderViewParms& view);
    // The GUI, then the parameters and non-interactive flag of the owner's arguments when given.
    void ReadUserInterface(hxUserInterface*& gui, const hxDict* args = nullptr);

    void ReadValue(int32_t& v) { ReadInt(v); }
    void ReadValue(float& v) { ReadFloat(v); }
    void ReadValue(hxVec3& v) { ReadVec3(v); }

    template <class T>
    void ReadInterpolate(hxInterpolate<T>& record) {
        float start = 0.0f;
        float length = 0.0f;
        T from{};
        T to{};
        ReadFloat(start);
        ReadFloat(length);
        ReadValue(from);
        ReadValue(to);
        if (failed) return;
        record.Init(start, length, from, to);
    }
    template <class T>
    void ReadAccelDecelInterpolation(hxAccelDecelInterpolation<T>& record) {
        float start = 0.0f;
        float length = 0.0f;
        float accel = 0.0f;
        float decel = 0.0f;
        T from{};
        T to{};
        ReadFloat(start);
        ReadFloat(length);
        ReadFloat(accel);
        ReadFloat(decel);
        ReadValue(from);
        ReadValue(to);
        if (failed) return;
        record.Assign(start, accel, decel, length, from, to);
    }
    template <class T>
    void ReadExtrapolation(hxExtrapolation<T>& record) {
        int32_t type = 0;
        float start = 0.0f;
        float length = 0.0f;
        T from{};
        T base{};
        T speed{};
        ReadInt(type);
        ReadFloat(start);
        ReadFloat(length);
        ReadValue(from);
        ReadValue(base);
        ReadValue(speed);
        if (failed) return;
        record.Assign(start, length, from, base, speed, type);
    }

    void CallRestore_r(const hxClassType* type, hxClass* object);

    // Bytes left to read.
    int Remaining() const;
    // Reads a count of items of at least itemBytes each; -1 (and the reader failed) when the
    // count is negative or more than the rest of the file can hold. allowNone lets -1 through.
    int ReadCount(const char* what, int itemBytes, bool allowNone = false);

    // Ends the restore with a game error; callers leave at once, as the error returns while an
    // editor tool is active.
    void Error(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    bool Failed() const { return failed; }

private:
    hxFile* file;
    hxList<hxClass*> objects;
    int32_t buildNumber = 0;
    // Objects made by CreateObjects, which DeleteObjects may delete.
    int firstCreated = -1;
    bool failed = false;
};
