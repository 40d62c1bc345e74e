// The save-game reader over arbitrary bytes: the object list and its class chains, then every
// kind of record a class reads. Counts, lengths and indices are checked against what remains;
// a damaged input ends in a game error and leaves no created object behind.
#include "baselib/Exception.h"
#include "baselib/containers/Dict.h"
#include "framework/files/File.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/script/Class.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>

// Outside an unnamed namespace: the class records declare members only their own tables use.
class FuzzSaved : public hxClass {
    HX_CLASS_PROTOTYPE(FuzzSaved)

public:
    void Save(hxSaveGame*) const {}
    void Restore(hxRestoreGame* savefile) {
        int32_t number = 0;
        savefile->ReadInt(number);
        savefile->ReadObject(other);
        savefile->ReadString(name);
        savefile->ReadDict(&args);
        savefile->ReadVec5List(points);
        savefile->ReadAccelDecelInterpolation(ramp);
        savefile->ReadExtrapolation(drift);
        savefile->ReadInterpolate(line);
        savefile->ReadFrustum(frustum);
        hxMat3 axis;
        savefile->ReadMat3(axis);
        bool flag = false;
        savefile->ReadBool(flag);
    }

    hxClass* other = nullptr;
    hxStr name;
    hxDict args;
    hxList<hxVec5> points;
    hxAccelDecelInterpolation<hxVec3> ramp;
    hxExtrapolation<float> drift;
    hxInterpolate<int32_t> line;
    hxFrustum frustum;
};

// A second level with a restore of its own, so chains have more than one level to check.
class FuzzSavedLeaf : public FuzzSaved {
    HX_CLASS_PROTOTYPE(FuzzSavedLeaf)

public:
    void Save(hxSaveGame*) const {}
    void Restore(hxRestoreGame* savefile) { savefile->ReadStaticObject(inner); }
    FuzzSaved inner;
};

HX_CLASS_DECLARATION(hxClass, FuzzSaved)
HX_CLASS_DECLARATION(FuzzSaved, FuzzSavedLeaf)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    static bool started = false;
    if (!started) {
        // The game's errors reach the engine through its common object: here they throw.
        common = &TestCommon();
        hxEvent::Init();
        hxClass::Init();
        started = true;
    }
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    hxList<hxClass*> restored;
    {
        hxRestoreGame restore(&file);
        try {
            restore.ReadBuildNumber();
            restore.CreateObjects();
            restore.RestoreObjects();
            if (!restore.Failed()) {
                for (int i = 1; i < restore.NumObjects(); i++) restored.Append(restore.ObjectAt(i));
            }
        } catch (const hxException&) {
        }
    }
    for (int i = 0; i < restored.Num(); i++) delete restored[i];
    hxEvent::ClearEventList();
    return 0;
}
