// A walking or reaching IK record over arbitrary bytes (the first byte picks which): the restore
// either ends in a game error or leaves no more legs or arms than the object holds, and what it
// restored saves and restores again to the same record. No owner is in the save's object list,
// so the restored IK is never usable and its evaluation does nothing.
#include "baselib/Exception.h"
#include "framework/files/File.h"
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/IK.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

template <typename IK>
bool RestoreFrom(IK& ik, const char* bytes, int length) {
    hxFile_Memory file("save");
    file.SetData(bytes, length);
    hxRestoreGame restore(&file);
    try {
        ik.Restore(&restore);
        return !restore.Failed();
    } catch (const hxException&) {
        return false;
    }
}

template <typename IK>
std::string SavedText(const IK& ik) {
    hxFile_Memory file("save");
    hxSaveGame save(&file);
    ik.Save(&save);
    // The record alone, before the writer's close appends the rest of a save.
    return std::string(file.GetDataPtr(), size_t(file.Length()));
}

template <typename IK>
void Check(const IK& ik) {
    if (ik.IsUsable()) std::abort();
}

void Check(const hxIK_Walk& ik) {
    if (ik.IsUsable() || ik.NumLegs() < 0 || ik.NumLegs() > hxIK_Walk::MAX_LEGS) std::abort();
}

void Check(const hxIK_Reach& ik) {
    if (ik.IsUsable() || ik.NumArms() < 0 || ik.NumArms() > hxIK_Reach::MAX_ARMS) std::abort();
}

template <typename IK>
void Run(const char* bytes, int length) {
    IK ik;
    if (!RestoreFrom(ik, bytes, length)) return;
    Check(ik);
    ik.Evaluate();
    ik.ResetJointMods();
    const std::string once = SavedText(ik);
    IK again;
    if (!RestoreFrom(again, once.data(), int(once.size()))) std::abort();
    if (SavedText(again) != once) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    FuzzStartGame();
    if (size < 1) return 0;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const int length = static_cast<int>(size - 1);
    if (data[0] & 1) {
        Run<hxIK_Reach>(bytes, length);
    } else {
        Run<hxIK_Walk>(bytes, length);
    }
    return 0;
}
