// Arbitrary md5camera files and camera-definition texts. The first byte chooses which: an
// md5camera text read on its own, or a definition whose animations load a fixed small file and
// whose frame commands are parsed and run across every frame. Counts are checked before they
// allocate, so the frames held never outnumber what the text has room for.
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/mapents/DeclCameraDef.h"
#include "matchmod/entity/Entity.h"
#include "tests/support/NullDecl.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

class FuzzCameraBase final : public hxNullDeclBase {
public:
    explicit FuzzCameraBase(hxDecl* owner) : decl(owner) {}
    int GetType() const override { return DECL_CAMERADEF; }
    const char* GetFileName() const override { return "fuzz.camera"; }
    void MakeDefault() override {
        decl->FreeData();
        decl->Parse("{ }", 3, false);
    }

private:
    hxDecl* decl;
};

const char* const kSmallCamera =
    "MD5Version 10\ncommandline \"\"\nnumFrames 6\nframeRate 24\nnumCuts 1\ncuts {\n3\n}\ncamera {\n"
    "( 0 0 0 ) ( 0 0 0 ) 90\n( 1 0 0 ) ( 0 0 0.1 ) 90\n( 2 0 0 ) ( 0 0 0.2 ) 80\n"
    "( 3 0 0 ) ( 0 0 0.3 ) 80\n( 4 0 0 ) ( 0 0 0.4 ) 70\n( 5 0 0 ) ( 0 0 0.5 ) 70\n}\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    if (FuzzStartGame()) TestFileSystem().Put("cams/small.md5camera", kSmallCamera);
    if (size < 1 || size > 1 << 16) return 0;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const int length = static_cast<int>(size - 1);
    TestCommon().Clear();
    if (data[0] & 1) {
        hxMD5CameraAnim anim;
        const bool read = FuzzStep([&] { anim.LoadText(text, length, "fuzz.md5camera"); });
        // The smallest frame takes 15 characters of text; a whole read has no more cuts than
        // frames (a failed one stops wherever the error was).
        if (anim.NumFrames() * 15 > length) std::abort();
        if (read && anim.NumCuts() > anim.NumFrames()) std::abort();
        return 0;
    }
    hxDeclCameraDef def;
    FuzzCameraBase base(&def);
    def.base = &base;
    bool parsed = false;
    // A missing file or a frame out of range is a map error: the parse ends there.
    const bool ended = !FuzzStep([&] { parsed = def.Parse(text, length, false); });
    static hxEntity* self = nullptr;
    if (self == nullptr) self = new hxEntity;
    for (int i = 0; i < def.anims.Num(); i++) {
        const hxMD5CameraAnim* anim = def.anims[i];
        if (parsed && !ended && anim->NumFrames() != 6) std::abort();
        if (!anim->frameLookup.empty() && anim->frameLookup.size() != 6) std::abort();
        // Every frame, wrapping, and ends outside the frames.
        FuzzStep([&] {
            anim->CallFrameCommands(self, -1, 5);
            anim->CallFrameCommands(self, 4, 1);
            anim->CallFrameCommands(self, 100, -100);
        });
    }
    def.FreeData();
    return 0;
}
